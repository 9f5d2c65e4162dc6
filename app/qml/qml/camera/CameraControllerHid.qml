import QtQuick 2.15

// The arrow cross whose presses travel as the device's pad codes.
CameraController {
    jsonMode: true
}
