import QtQuick 2.15
import Vyrnos 1.0

// The arrow cross whose presses travel as the device's pad codes.
CameraController {
    jsonMode: true
}
