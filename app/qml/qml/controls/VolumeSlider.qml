import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// Slider with labels whose user moves are throttled: the first move arms a
// 500 ms timer; when it fires `value` takes the slider's position at that
// moment and moved() is emitted. Pages send their device command on moved()
// and assign `value` from the device's answers (never bind it).
Row {
    id: root
    property real value: 0
    property real from: 0
    property real to: 100
    property real stepSize: 1
    property font font: Qt.font({ pixelSize: 14 })
    property string text
    readonly property bool pressed: slider.pressed
    property int leftTextWidth: 60
    property int rightTextWidth: font.pixelSize * 2
    // false while the value is not known yet: no handle and no number.
    property bool known: true
    // The labels' look; a page whose other row labels are plain text sets
    // them alike (font and textOpacity 1).
    property real textOpacity: Style.textOpacity
    signal moved()
    // The user let go of the handle, at `position`. Moves keep coming
    // throttled as above; `value` follows only with them.
    signal released()
    // Where the handle is now, also between throttled moves.
    readonly property real position: slider.value

    spacing: 8
    onValueChanged: slider.value = value
    Component.onCompleted: slider.value = value

    Text {
        width: root.leftTextWidth
        height: slider.height
        visible: root.text !== ""
        text: root.text
        font: root.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        opacity: root.enabled ? root.textOpacity : Style.disabledTextOpacity
    }
    Slider {
        id: slider
        objectName: "slider"
        width: root.width > 0 ? Math.max(40, root.width - (root.text !== "" ? root.leftTextWidth + root.spacing : 0) - root.rightTextWidth - root.spacing) : 200
        from: root.from
        to: root.to
        stepSize: root.stepSize
        onMoved: {
            if (!throttle.running)
                throttle.start()
        }
        onPressedChanged: if (!pressed) root.released()
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: Style.sliderGroove
            Rectangle {
                visible: root.known
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: root.enabled ? Style.accent : Style.disabledFill
            }
        }
        handle: Rectangle {
            visible: root.known
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 16
            height: 16
            radius: 8
            color: Style.white
            border.color: root.enabled ? Style.accent : Style.disabledFill
            border.width: 2
        }
    }
    Text {
        width: root.rightTextWidth
        height: slider.height
        text: root.known ? Math.round(slider.value) : Style.noValue
        font: root.font
        verticalAlignment: Text.AlignVCenter
        opacity: root.enabled ? root.textOpacity : Style.disabledTextOpacity
    }
    Timer {
        id: throttle
        interval: Style.sliderThrottle
        onTriggered: {
            root.value = slider.value
            root.moved()
        }
    }
}
