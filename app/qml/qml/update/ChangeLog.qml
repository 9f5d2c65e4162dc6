import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "update.js" as U
import "../controls"

// The change log of the desktop software, asked for each time it is shown.
Rectangle {
    id: log
    width: 800
    height: 700
    radius: Style.cardRadius
    color: Style.white
    signal closeClicked()

    readonly property alias text: area.text
    // "" while nothing has arrived; the reason when a reply was unusable.
    property string failure: ""

    readonly property var session: VyrnosApp.sessionmanager

    // No catalogue address configured: nothing is asked, and the page says
    // so instead of staying empty.
    property bool noService: false

    function request() {
        if (!session)
            return
        noService = session.catalogueConfigured === false
        if (!noService && typeof session.httpGetChangeLog === "function")
            session.httpGetChangeLog()
    }

    // Shows the first item's description in the current language; a reply
    // that is not the expected JSON leaves the text as it was.
    function showReply(result) {
        var reply
        try {
            reply = JSON.parse(result)
        } catch (e) {
            failure = "not JSON"
            return false
        }
        var items = reply && reply.data
        if (!Array.isArray(items) || items.length === 0) {
            failure = "no entries"
            return false
        }
        var lang = 0
        if (Global.languageCode === 0 && typeof VyrnosApp.localeLanguage === "function")
            lang = VyrnosApp.localeLanguage()
        area.note = withoutTitle(U.description(items[0], U.languageKey(Global.languageCode, lang)))
        failure = ""
        return true
    }

    // The dialog has its title: a first heading that only repeats it is dropped.
    function withoutTitle(text) {
        var m = /^\s*#+[ \t]*([^\n]*)\n?/.exec(String(text))
        if (m && m[1].trim().toLowerCase() === title.text.toLowerCase())
            return String(text).slice(m[0].length).replace(/^\s+/, "")
        return text
    }

    onVisibleChanged: if (visible) request()
    Component.onCompleted: if (visible) request()

    Connections {
        target: log.session
        ignoreUnknownSignals: true
        function onChangeLogRep(result) { log.showReply(result) }
    }

    Text {
        id: title
        x: 24; y: 18
        text: qsTr("Change Log")
        font.pixelSize: 20
        color: Style.text
    }

    // The close mark of the other dialogs.
    Image {
        id: closeButton
        objectName: "closeButton"
        anchors { right: parent.right; top: parent.top; margins: 20 }
        width: 16
        height: 16
        source: "qrc:/image/btn_close.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: log.closeClicked()
        }
    }

    Text {
        objectName: "noService"
        visible: log.noService
        anchors.centerIn: parent
        width: parent.width - 96
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("No update service is configured, so there is no change log to show.")
        font.pixelSize: 16
        color: Style.text
    }

    ScrollView {
        id: scroll
        visible: !log.noService
        anchors.fill: parent
        anchors.topMargin: 60
        anchors.margins: 24
        clip: true
        contentWidth: availableWidth
        NoteArea {
            id: area
            width: scroll.availableWidth
            font.pixelSize: 14
        }
    }
}
