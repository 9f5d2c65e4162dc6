import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// Horizontal selector of three visible entries with wrap-around arrows.
Item {
    id: root
    property alias model: tumbler.model
    property alias currentIndex: tumbler.currentIndex
    readonly property int count: tumbler.count
    // The user changed the entry (arrows or a drag); not emitted when a page
    // assigns currentIndex.
    signal moved()
    implicitWidth: 300
    implicitHeight: 40

    function stepBack() {
        if (tumbler.count > 0)
            tumbler.currentIndex = (tumbler.currentIndex - 1 + tumbler.count) % tumbler.count
        root.moved()
    }
    function stepForward() {
        if (tumbler.count > 0)
            tumbler.currentIndex = (tumbler.currentIndex + 1) % tumbler.count
        root.moved()
    }

    Image {
        id: leftArrow
        objectName: "leftArrow"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 9
        height: 16
        rotation: 180
        source: "qrc:/image/arrow_big.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            cursorShape: Qt.PointingHandCursor
            onClicked: root.stepBack()
        }
    }
    Item {
        anchors.left: leftArrow.right
        anchors.right: rightArrow.left
        anchors.margins: 8
        height: parent.height
        clip: true
        Tumbler {
            id: tumbler
            // A vertical tumbler turned on its side.
            anchors.centerIn: parent
            width: parent.height
            height: parent.width
            rotation: -90
            visibleItemCount: 3
            onMovingChanged: if (!moving) root.moved()
            delegate: Text {
                text: modelData
                font.family: "Arial"
                font.weight: Font.Thin
                font.pixelSize: 16
                rotation: 90
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                scale: 1.0 - Math.abs(Tumbler.displacement) / 3
            }
        }
    }
    Image {
        id: rightArrow
        objectName: "rightArrow"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 9
        height: 16
        source: "qrc:/image/arrow_big.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            cursorShape: Qt.PointingHandCursor
            onClicked: root.stepForward()
        }
    }
}
