import QtQuick 2.15
import "../widget"

PtzCameraPage {
    pageName: "ZQ947"
    rereadMode: false
}
