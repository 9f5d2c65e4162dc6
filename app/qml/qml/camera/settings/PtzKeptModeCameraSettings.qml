import QtQuick 2.15
import ".."

PtzCameraPage {
    pageName: "PtzKeptModeCameraSettings"
    rereadMode: false
}
