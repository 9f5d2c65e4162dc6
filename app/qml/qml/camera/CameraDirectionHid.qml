import QtQuick 2.15
import Vyrnos 1.0

// The direction pad whose buttons travel as the device's pad codes.
CameraDirection {
    jsonMode: true
}
