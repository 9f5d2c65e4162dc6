import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Vyrnos 1.0
import "../controls"

// Upgrade progress of one unit, by its update state: verifying shows the
// bar full in green, success empty, error turns the track red; ready and
// transferring show the progress.
ProgressBar {
    id: bar
    objectName: "progressBar"
    property int updateState: 0
    property int progress: 0
    property int thickness: 4
    from: 0
    to: 100
    value: updateState === 2 ? 100 : (updateState === 3 ? 0 : progress)
    implicitHeight: thickness
    background: Rectangle {
        implicitHeight: bar.thickness
        color: "transparent"
        // One screen pixel at least: at a screen scale below 1 (0.75 at
        // 1280 x 800) a line of one of our pixels lying between two screen
        // pixels is drawn on neither and vanishes.
        Rectangle {
            objectName: "track"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: Math.max(1, 1 / Screen.devicePixelRatio)
            color: bar.updateState === 4 ? Style.warning : Style.line
        }
    }
    contentItem: Item {
        implicitHeight: bar.thickness
        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: bar.updateState === 2 ? "#2EDB00" : Style.accent
        }
    }
}
