import QtQuick 2.15
import QtQuick.Controls 2.15

// The vertical scroll indicator of `view`, made once the view can scroll.
ScrollIndicator {
    id: indicator
    property Flickable view
    Component.onCompleted: view.ScrollIndicator.vertical = indicator
}
