import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// A tool tip over its parent while `area` is hovered. Made on the first
// hover, so the window does not load the tool tip controls at start.
ToolTip {
    property MouseArea area
    visible: area !== null && area.containsMouse
}
