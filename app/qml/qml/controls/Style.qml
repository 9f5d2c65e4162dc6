pragma Singleton
import QtQuick 2.15
import Vyrnos 1.0

// Sizes, radii, colours and icon glyphs shared by every page, so no page
// holds a literal code point or colour of its own.
QtObject {
    // Colours; the accent pair follows the configuration ("first_color",
    // "second_color") through Global.
    readonly property color accent: Global.firstColor
    readonly property color light: Global.secondColor
    readonly property color text: "#000000"
    readonly property color white: "#ffffff"
    readonly property color pageBackground: "#f5f6f8"
    readonly property color hoverFill: "#f5f5f5"
    readonly property color border: "#cccccc"
    readonly property color inputBorder: "#bbbbbb"
    readonly property color disabledFill: "#dedede"
    readonly property color disabledButton: "#cccccc"
    readonly property color disabledCheck: "#E1E1E1"
    readonly property color inactiveButton: "#E4E4E4"
    readonly property color plusMinusFill: "#E9E9E9"
    readonly property color sliderGroove: "#EBEDEF"
    readonly property color offlineIcon: "#a0a0a0"
    readonly property color line: "#C4C6C8"
    readonly property color gridLine: "#a2a2a2"
    readonly property color warning: "#FF2947"
    readonly property color success: "#69c03d"
    readonly property color successFill: "#F1F9EC"

    // Geometry.
    readonly property int radius: 4
    readonly property int cardRadius: 12
    readonly property int buttonWidth: 80
    readonly property int buttonHeight: 32
    readonly property int titleHeight: 50
    readonly property int leftPaneWidth: 240
    readonly property int rowHeight: 48
    readonly property int comboEntryHeight: 36

    // Opacities of control texts.
    readonly property real textOpacity: 0.8
    readonly property real disabledTextOpacity: 0.3

    // Shown in place of a value not known yet.
    readonly property string noValue: "\u2013"

    // Icon font (our own font under that family name) and its glyphs.
    readonly property string iconFont: "Segoe Fluent Icons"
    readonly property string glyphPlus: "\ue948"
    readonly property string glyphMinus: "\ue949"
    readonly property string glyphChevron: "\ue70e"
    readonly property string glyphCheck: "\ue73e"
    readonly property string glyphCopy: "\ue8c8"
    readonly property string glyphSettings: "\ue713"
    readonly property string glyphDevice: "\ue7f4"
    readonly property string glyphUpward: "\uf0ad"
    readonly property string glyphLengthwise: "\uf0ae"
    readonly property string glyphCrosswise: "\uf0af"

    // Only 0..255 can be typed in a part of an address entry. One validator
    // serves every entry: building one per entry cost more than the entry.
    readonly property RegularExpressionValidator ipPartValidator: RegularExpressionValidator {
        regularExpression: /^([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])$/
    }

    // Timings the pages rely on.
    readonly property int borderButtonHoldOff: 200
    readonly property int solidButtonHoldOff: 800
    readonly property int sliderThrottle: 500
}
