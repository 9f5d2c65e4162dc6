import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// Asks what closing the main window should do. Its ticks are kept between
// openings.
Rectangle {
    id: prompt
    radius: 12
    color: "white"
    signal closeClicked()
    signal confirmClicked(bool exit, bool skip)

    readonly property alias minimizeRadio: minimizeRadio
    readonly property alias exitRadio: exitRadio
    readonly property alias skipBox: skipBox
    readonly property alias confirmButton: confirmButton

    Image {
        objectName: "closeButton"
        anchors { right: parent.right; top: parent.top; margins: 20 }
        width: 16
        height: 16
        source: "qrc:/image/btn_close.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: prompt.closeClicked()
        }
    }

    ButtonGroup { id: choice }

    Column {
        anchors.centerIn: parent
        spacing: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Close Prompt")
            font.bold: true
            font.pixelSize: 24
        }
        BaseRadioButton {
            id: minimizeRadio
            text: qsTr("Minimize to system tray")
            ButtonGroup.group: choice
            Component.onCompleted: checked = Global.closeAction === Global.MINIMIZED
        }
        BaseRadioButton {
            id: exitRadio
            text: qsTr("Exit Application")
            ButtonGroup.group: choice
            Component.onCompleted: checked = Global.closeAction === Global.CLOSE
        }
        RouButton {
            id: confirmButton
            anchors.horizontalCenter: parent.horizontalCenter
            width: 176
            height: 40
            clickable: true
            text: qsTr("Confirm")
            onClicked: prompt.confirmClicked(exitRadio.checked, skipBox.checked)
        }
        BaseCheckBox {
            id: skipBox
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Don't show again")
        }
    }
}
