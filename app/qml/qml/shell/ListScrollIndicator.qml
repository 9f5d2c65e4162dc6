import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// The vertical scroll indicator of `view`, made once the view can scroll.
ScrollIndicator {
    id: indicator
    property Flickable view
    Component.onCompleted: view.ScrollIndicator.vertical = indicator
}
