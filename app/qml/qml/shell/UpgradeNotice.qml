import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../controls"

// What became of firmware upgrades the user did not see end: each notice
// stays until dismissed; one that can start again offers it. The notices
// are listed in the order of the device list, and the pop-up grows to
// show as many as the window holds (wantedHeight).
Rectangle {
    id: page
    radius: 12
    color: "white"
    // [{sn, text, offerRetry}], in the device list's order; devices not
    // listed (yet) after them, the newest last.
    property var notices: []
    // A device's place in the device list, -1 when it is not listed.
    property var rankOf: function (sn) { return -1 }
    // The height that shows every notice without scrolling.
    readonly property real wantedHeight: 2 * 24 + heading.height + list.height + closeButton.height + 2 * 16
    signal retryClicked(string sn)
    // The notice's file is gone: another is to be picked for sn.
    signal chooseFileClicked(string sn)
    signal dismissed()

    readonly property alias closeButton: closeButton
    readonly property alias list: list
    readonly property alias view: view

    function add(sn, text, offerRetry, offerFile) {
        var n = notices.filter(function (x) { return x.sn !== sn || x.text !== text })
        n.push({ sn: sn, text: text, offerRetry: offerRetry, offerFile: offerFile === true, news: false })
        notices = ordered(n)
    }
    // What was said of sn's cut upgrade is settled: every notice of sn goes
    // (a question answered, a warning no longer true); text, when given,
    // says how, as news rather than a warning.
    function settle(sn, text) {
        var n = notices.filter(function (x) { return x.sn !== sn })
        if (text !== undefined && text !== null && String(text) !== "")
            n.push({ sn: sn, text: String(text), offerRetry: false, offerFile: false, news: true })
        notices = ordered(n)
    }
    // By place in the device list, stable among equals.
    function ordered(n) {
        var ranked = n.map(function (x, i) {
            var r = page.rankOf ? page.rankOf(x.sn) : -1
            return { notice: x, rank: r >= 0 ? r : Number.MAX_SAFE_INTEGER, at: i }
        })
        ranked.sort(function (a, b) { return a.rank !== b.rank ? a.rank - b.rank : a.at - b.at })
        return ranked.map(function (x) { return x.notice })
    }
    function chooseFile(i) {
        var n = take(i)
        if (n)
            chooseFileClicked(n.sn)
    }
    function count() { return notices.length }
    // The notice's upgrade started again: it goes from the list first.
    function retry(i) {
        var n = take(i)
        if (n)
            retryClicked(n.sn)
    }
    function take(i) {
        var n = notices.slice()
        var taken = n.splice(i, 1)[0]
        notices = n
        return taken
    }
    // The text shown, every notice (tests and the tour read it).
    function shownText() { return notices.map(function (x) { return x.text }).join("\n") }

    Column {
        anchors { fill: parent; margins: 24 }
        spacing: 16
        Text {
            id: heading
            objectName: "messageTitle"
            text: qsTr("Firmware upgrade")
            font.bold: true
            font.pixelSize: 20
            color: Style.text
        }
        // Several devices' notices scroll, with the bar always shown then:
        // an entry below the fold must not look like no entry.
        Flickable {
            id: view
            objectName: "noticeView"
            width: parent.width
            height: parent.height - heading.height - closeButton.height - 2 * parent.spacing
            contentHeight: list.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "noticeScrollBar"
                policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            Column {
                id: list
                width: parent.width - 16
                spacing: 12
                Repeater {
                    model: page.notices
                    Column {
                        width: list.width
                        spacing: 8
                        PlainText {
                            objectName: "noticeText"
                            width: parent.width
                            wrapMode: Text.Wrap
                            font.pixelSize: 15
                            color: modelData.news === true ? Style.text : Style.warning
                            text: modelData.text
                        }
                        RouButton {
                            objectName: "retryButton"
                            visible: modelData.offerRetry
                            width: 160
                            height: 36
                            clickable: true
                            text: qsTr("Upgrade Again")
                            onClicked: page.retry(index)
                        }
                        RouButton {
                            objectName: "chooseFileButton"
                            visible: modelData.offerFile === true
                            width: 200
                            height: 36
                            clickable: true
                            text: qsTr("Choose Another File")
                            onClicked: page.chooseFile(index)
                        }
                    }
                }
            }
        }
        RouButton {
            id: closeButton
            objectName: "noticeCloseButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            height: 40
            clickable: true
            text: qsTr("OK")
            onClicked: {
                page.notices = []
                page.dismissed()
            }
        }
    }
}
