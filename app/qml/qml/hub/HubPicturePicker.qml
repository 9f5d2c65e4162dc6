import QtQuick 2.15
import Vyrnos 1.0
import "../controls"
import "../shared/destination.js" as Dst

// "Change background" of a hub's HDMI output: pick a picture, let the facade
// convert it, then send the converted file as a parameter file.
Column {
    id: root
    property var device: null
    property string buttonText
    property string hint
    // Where the converted picture goes; one file for every hub page.
    readonly property string outputPath: documentDir + "/tuvik_backgroud_temp.jpg"
    spacing: 8

    function open() {
        dialogLoader.active = true
        dialogLoader.item.open()
    }

    // Returns whether the picture was sent. A picture that does not convert
    // sends nothing: the hub keeps the picture it has.
    function accept(url) {
        if (!device)
            return false
        var path = VyrnosApp.urlToLocalPath(url)
        if (path === "" || !VyrnosApp.convertAndCompressImage(path, outputPath)) {
            Global.showMessageBox(qsTr("Image loading error"))
            return false
        }
        device.setFbfParam(outputPath, Dst.mainUnit)
        return true
    }

    BorderButton {
        objectName: "pictureButton"
        width: 200
        text: root.buttonText
        onClicked: root.open()
    }
    Text {
        text: root.hint
        font.pixelSize: 12
        color: Style.text
        opacity: Style.textOpacity
    }
    Loader {
        id: dialogLoader
        active: false
        sourceComponent: Component {
            FileDialog {
                kind: "picture"
                title: root.buttonText
                nameFilters: ["(*.bmp *.jpeg *.jpg *.png *.webp)"]
                onAccepted: root.accept(file)
            }
        }
    }
}
