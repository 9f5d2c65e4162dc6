import QtQuick 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0

// Eight drag areas (four edges, four corners) that resize `resizeTarget`
// while it keeps its minimum size and stays inside its parent (or the
// available desktop when it has none).
Item {
    id: root
    property int minimumWidth: 50
    property int minimumHeight: 50
    property int mouseRegion: 5
    property var resizeTarget: root

    anchors.fill: resizeTarget === root ? undefined : resizeTarget

    function boundsWidth() {
        var p = resizeTarget.parent
        return p ? p.width : Screen.desktopAvailableWidth
    }
    function boundsHeight() {
        var p = resizeTarget.parent
        return p ? p.height : Screen.desktopAvailableHeight
    }
    // Moves the edges named by the flags by the mouse offset, edge by edge.
    function drag(left, top, right, bottom, dx, dy) {
        var t = resizeTarget
        if (left) {
            var nx = t.x + dx, nw = t.width - dx
            if (nx > 0 && nw > minimumWidth) {
                t.x = nx
                t.width = nw
            }
        }
        if (right) {
            var rw = t.width + dx
            if (rw > minimumWidth && t.x + rw <= boundsWidth())
                t.width = rw
        }
        if (top) {
            var ny = t.y + dy, nh = t.height - dy
            if (ny > 0 && nh > minimumHeight) {
                t.y = ny
                t.height = nh
            }
        }
        if (bottom) {
            var bh = t.height + dy
            if (bh > minimumHeight && t.y + bh <= boundsHeight())
                t.height = bh
        }
    }

    component Grip: MouseArea {
        property bool l: false
        property bool t: false
        property bool r: false
        property bool b: false
        property point last
        hoverEnabled: true
        onPressed: last = mapToItem(null, mouse.x, mouse.y)
        onPositionChanged: {
            if (!pressed)
                return
            var p = mapToItem(null, mouse.x, mouse.y)
            root.drag(l, t, r, b, p.x - last.x, p.y - last.y)
            last = p
        }
    }

    Grip { objectName: "left"; l: true; x: 0; y: root.mouseRegion; width: root.mouseRegion; height: root.height - 2 * root.mouseRegion; cursorShape: Qt.SizeHorCursor }
    Grip { objectName: "right"; r: true; x: root.width - root.mouseRegion; y: root.mouseRegion; width: root.mouseRegion; height: root.height - 2 * root.mouseRegion; cursorShape: Qt.SizeHorCursor }
    Grip { objectName: "top"; t: true; x: root.mouseRegion; y: 0; width: root.width - 2 * root.mouseRegion; height: root.mouseRegion; cursorShape: Qt.SizeVerCursor }
    Grip { objectName: "bottom"; b: true; x: root.mouseRegion; y: root.height - root.mouseRegion; width: root.width - 2 * root.mouseRegion; height: root.mouseRegion; cursorShape: Qt.SizeVerCursor }
    Grip { objectName: "topLeft"; l: true; t: true; x: 0; y: 0; width: root.mouseRegion; height: root.mouseRegion; cursorShape: Qt.SizeFDiagCursor }
    Grip { objectName: "bottomRight"; r: true; b: true; x: root.width - root.mouseRegion; y: root.height - root.mouseRegion; width: root.mouseRegion; height: root.mouseRegion; cursorShape: Qt.SizeFDiagCursor }
    Grip { objectName: "topRight"; r: true; t: true; x: root.width - root.mouseRegion; y: 0; width: root.mouseRegion; height: root.mouseRegion; cursorShape: Qt.SizeBDiagCursor }
    Grip { objectName: "bottomLeft"; l: true; b: true; x: 0; y: root.height - root.mouseRegion; width: root.mouseRegion; height: root.mouseRegion; cursorShape: Qt.SizeBDiagCursor }
}
