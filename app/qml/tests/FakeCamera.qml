pragma Singleton
import QtQuick 2.15

// Test stand-in of the camera controller DSCamera: records what the pages
// do and reports `deviceOpened()` when a device id is set.
QtObject {
    id: cam
    property string deviceId: ""
    property real brightness: 50
    property real contrast: 50
    property real hue: 0
    property real saturation: 60
    property real sharpness: 3
    property real zoom: 100
    property real pan: 0
    property real tilt: 0
    property real frequency: 1
    property real whiteBalance: 4600
    property bool autoWhiteBalance: true
    property int stopCount: 0
    property var cameras: []
    // What the next open reports (0 opened, 1 not found, 2 in use, 3 no picture).
    property int openFailure: 0
    property var ranges: ({
        brightness: [0, 100, 50, 50, 1, 0], contrast: [0, 100, 50, 50, 1, 0], hue: [-180, 180, 0, 0, 1, 0],
        saturation: [0, 100, 60, 64, 1, 0], sharpness: [0, 7, 3, 4, 1, 0], zoom: [100, 400, 100, 100, 10, 0],
        pan: [-36000, 36000, 0, 0, 3600, 0], tilt: [-36000, 36000, 0, 0, 3600, 0],
        whiteBalance: [2800, 6500, 4600, 4600, 0, 0]
    })
    signal deviceOpened()

    onDeviceIdChanged: if (deviceId !== "") deviceOpened()
    function getRange(attr) { return ranges[attr] || [0, 0, 0, 0, 0, 0] }
    function cameraList() { return cameras }
    function stop() { stopCount++ }
    function start() {}
    function reset() {
        deviceId = ""; stopCount = 0; cameras = []; openFailure = 0
        brightness = 50; contrast = 50; hue = 0; saturation = 60; sharpness = 3; zoom = 100
        frequency = 1; whiteBalance = 4600; autoWhiteBalance = true
    }
}
