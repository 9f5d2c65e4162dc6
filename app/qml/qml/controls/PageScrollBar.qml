import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// The scroll bar of a page's Flickable (attach as ScrollBar.vertical or
// ScrollBar.horizontal): always drawn while the content is larger than the
// page, so the user sees there is more below or beside.
ScrollBar {
    readonly property bool overflows: parent !== null && parent !== undefined
        && (orientation === Qt.Vertical ? parent.contentHeight > parent.height : parent.contentWidth > parent.width)
    policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
}
