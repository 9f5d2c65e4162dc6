import QtQuick 2.15
import QtMultimedia 5.15
import Vyrnos.Camera 1.0
import Vyrnos 1.0
import "camera.js" as Cam

// Live preview of the selected device's camera through DSCamera.
Rectangle {
    id: root
    // Bound to the controller from creation on most device pages; empty
    // until cameraOpen on the others.
    property bool boundFromStart: true
    readonly property bool running: output.source !== null && output.source !== undefined
    // Size of the camera's picture (0 x 0 until a frame format is known).
    property size frameSize: Qt.size(output.sourceRect.width, output.sourceRect.height)
    // Where the picture is painted inside the preview (letter- or
    // pillar-boxed): drawing on the preview is relative to this.
    readonly property rect videoRect: {
        var r = Cam.fitRect(width, height, frameSize.width, frameSize.height)
        return Qt.rect(r.x, r.y, r.width, r.height)
    }
    color: "black"
    // Why there is no picture (Cam.OpenFailure): the device has no video
    // node this program can see, or the controller could not open it.
    property int failure: Cam.OpenFailure.none
    readonly property string noPicture: Cam.noPictureText(failure) !== "" ? qsTranslate("Camera", Cam.noPictureText(failure)) : ""

    // The camera list the preview searches: the controller's when it offers
    // one, else the device's own V4L2 nodes.
    function cameraIds(usbIds) {
        if (typeof DSCamera.cameraList === "function")
            return DSCamera.cameraList()
        return usbIds
    }
    function cameraOpen(serialNumber) {
        var ids = VyrnosApp.getDeviceUsbPathBySN(serialNumber) || []
        var id = Cam.pickCamera(cameraIds(ids), ids)
        if (id === "") {
            failure = Cam.OpenFailure.notFound
            return false
        }
        failure = Cam.OpenFailure.none
        opening = true
        output.source = DSCamera
        DSCamera.deviceId = id
        return true
    }
    function cameraStop() {
        opening = false
        output.source = null
        DSCamera.stop()
    }
    // Between cameraOpen and cameraStop: the controller's answers are ours.
    property bool opening: false

    Connections {
        target: DSCamera
        ignoreUnknownSignals: true
        function onDeviceOpened() { if (root.opening) root.failure = DSCamera.openFailure || 0 }
        function onOpenFailureChanged() { if (root.opening) root.failure = DSCamera.openFailure || 0 }
    }

    VideoOutput {
        id: output
        anchors.fill: parent
        source: root.boundFromStart ? DSCamera : null
        fillMode: VideoOutput.PreserveAspectFit
    }
    // The page's other controls work without the picture; say why it is missing.
    Text {
        objectName: "noPictureText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: root.noPicture !== ""
        text: root.noPicture
        color: "white"
        font.pixelSize: 16
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
