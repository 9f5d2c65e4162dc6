import QtQuick 2.15
import Vyrnos 1.0
import "../item"
import "../js/shell.js" as Shell
import "../js/pagespresent.js" as Present

// Title bar: the program's picture and title, the bound room, and the
// buttons for the change log and the preferences.
Rectangle {
    id: pane
    signal settingsClicked()
    signal changelogClicked()
    color: Style.white

    Image {
        id: logo
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 28
        height: 28
        source: Shell.brandPicture(Global.softwareBrand.trim(), function (f) { return Present.images[f] === true })
        onStatusChanged: if (status === Image.Error) source = "qrc:/image/logo.png"
    }
    Text {
        id: title
        anchors { left: logo.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
        text: Global.titleName
        font.pixelSize: 18
        font.weight: Font.Medium
    }
    Text {
        anchors { left: title.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
        visible: Global.roomName !== ""
        text: Global.roomName
        font.pixelSize: 14
        opacity: 0.6
    }
    Row {
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 16
        Text {
            objectName: "changelogButton"
            visible: Global.showChangelog && Present.files["window/ChangeLog.qml"] === true
            text: qsTr("Change Log")
            font.pixelSize: 14
            color: Style.accent
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: pane.changelogClicked()
            }
        }
        Text {
            objectName: "settingsButton"
            text: Style.glyphSettings
            font.family: Style.iconFont
            font.pixelSize: 20
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: pane.settingsClicked()
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#e6e8eb"
    }
}
