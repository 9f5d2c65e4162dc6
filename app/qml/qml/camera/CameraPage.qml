import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos.Camera 1.0
import Vyrnos 1.0
import "../controls"

// Frame of the camera settings pages: the live preview above the page's
// controls (its children), scrolled together with a visible scroll bar when
// the page is taller than the window. Shown: open the camera of `device`,
// send `requests` in order (or once the controller reports the
// camera opened, with `requestOnOpened`). Hidden: stop the preview.
Rectangle {
    id: page
    // The page's device, handed over by whoever makes the page.
    required property var device
    property var requests: []
    property bool requestOnOpened: false
    property bool previewBoundFromStart: true
    property int previewHeight: Math.min(360, Math.max(200, height * 0.42))
    readonly property alias preview: output
    // An item shown beside the controls (the direction pad of the PTZ pages).
    property Item side: null
    default property alias content: controls.data
    // After every refresh: the page's own extra requests.
    signal refreshed(var device)
    // The controller reported the camera open while the page was shown.
    signal cameraOpened()

    color: Style.pageBackground

    function refresh() {
        if (!device)
            return
        output.cameraOpen(device.getSerialNumber())
        if (!requestOnOpened)
            sendRequests()
        refreshed(device)
    }
    function sendRequests() {
        if (!device)
            return
        for (var i = 0; i < requests.length; ++i)
            device[requests[i]]()
    }

    onSideChanged: if (side) side.parent = sideHolder
    onVisibleChanged: visible ? refresh() : output.cameraStop()
    Component.onCompleted: if (visible) refresh()
    Component.onDestruction: output.cameraStop()

    Connections {
        target: DSCamera
        function onDeviceOpened() {
            if (!page.visible)
                return
            if (page.requestOnOpened)
                page.sendRequests()
            page.cameraOpened()
        }
    }

    Flickable {
        id: scroller
        objectName: "cameraPageScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: PageScrollBar { objectName: "cameraPageScrollBar" }
        Item {
            id: body
            x: 16
            y: 16
            width: scroller.width - 32 - (scroller.contentHeight > scroller.height ? 8 : 0)
            height: output.height + 16 + Math.max(controls.implicitHeight, sideHolder.height)
            CameraOutput {
                id: output
                objectName: "cameraOutput"
                boundFromStart: page.previewBoundFromStart
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: page.previewHeight
                radius: Style.radius
            }
            Item {
                id: sideHolder
                anchors { right: parent.right; top: output.bottom; topMargin: 16 }
                width: page.side ? page.side.width : 0
                height: page.side ? page.side.height : 0
            }
            Column {
                id: controls
                anchors { left: parent.left; right: sideHolder.left; top: output.bottom; topMargin: 16
                          rightMargin: page.side ? 16 : 0 }
                spacing: 12
            }
        }
    }
}
