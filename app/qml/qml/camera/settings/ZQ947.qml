import QtQuick 2.15
import ".."

PtzCameraPage {
    pageName: "ZQ947"
    rereadMode: false
}
