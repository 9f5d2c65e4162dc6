import QtQuick 2.15
import Vyrnos 1.0
import ".."

PtzCameraPage {
    pageName: "PtzCameraSettings"
}
