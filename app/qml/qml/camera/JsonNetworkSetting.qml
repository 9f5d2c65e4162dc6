import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0
import "../shared/network.js" as Net
import "../controls"
import "../shared"
import "../shared/destination.js" as Dst

// Network settings read from the device's configuration JSON and written
// back as partial configuration JSON through the facade, one tab per save.
// The models differ only by the knobs below (ZQ943NetworkSetting,
// NetworkSetting, and the RTSP-less variant of the 4K cameras).
//
// A tab saves only what the device reported and only valid values; the
// outcome shown is the device's answer to the write, never assumed, and
// shown where that write was made: beside Save for a tab's save (each tab
// its own), beside "Enable Auth" for the switch.
Column {
    id: root
    // Which tabs a model offers.
    // The page's device: what the tabs save to and read from.
    required property var device
    property bool viscaTabEnabled: true
    property bool remoteTabEnabled: true
    // Offer "Remote Device IP" even when the reply has no network.remoteDev.
    property bool remoteTabAlways: false
    property bool credentialsVisible: true
    // A reply without network.dhcp counts as DHCP on (else the tab cannot save).
    property bool missingDhcpOn: false
    // How long a write may go unanswered before it counts as failed.
    property int answerTimeout: 5000
    // How long after it was sent an unanswered write still takes a late
    // answer (which then replaces "did not answer" on its tab).
    property int lateAnswerWindow: 30000

    property string streamAddr: ""
    property string username: ""
    property string password: ""
    property int minPort: 1024
    property int maxPort: 65535
    property string viscaRangeDesc: Net.rangeText(minPort, maxPort)
    property bool hasRemote: false
    property string remotePort: ""
    // The reported values the fields of a tab start from when it is built.
    property string portText: ""
    property bool authOn: false
    property string remoteIpText: ""
    // What the last reply held; a tab saves only what was reported.
    property bool configRead: false
    property bool viscaReported: false
    property bool authReported: false
    property bool usernameReported: false
    property bool passwordReported: false
    property bool remoteReported: false
    // Per write (a tab key, or "auth"): { text, failed }, its last outcome.
    property var notices: ({})
    readonly property string notice: notices[currentTab] ? notices[currentTab].text : ""
    readonly property bool noticeFailed: notices[currentTab] ? notices[currentTab].failed : false
    readonly property string authNotice: notices.auth ? notices.auth.text : ""
    readonly property bool authNoticeFailed: notices.auth ? notices.auth.failed : false
    // The writes sent and not answered, oldest first: { key, sent, overdue }.
    // The device answers in order; answers carry nothing else to match.
    property var writes: []

    readonly property var tabKeys: {
        var k = []
        if (viscaTabEnabled)
            k.push("visca")
        k.push("network", "rtsp")
        if (remoteTabEnabled && (remoteTabAlways || hasRemote))
            k.push("remote")
        return k
    }
    readonly property var tabTitles: ({ visca: qsTr("Visca Over IP Port"), network: qsTr("Network"), rtsp: qsTr("Rtsp"),
                                        remote: qsTr("Remote Device IP") })
    readonly property var tabs: tabKeys.map(function (k) { return tabTitles[k] })
    readonly property string currentTab: tabKeys[Math.max(0, Math.min(tabBox.currentIndex, tabKeys.length - 1))]
    readonly property alias panel: panel
    // The fields of the other tabs exist once their tab was first shown
    // (or saved): null before.
    readonly property Item portField: viscaPart.item ? viscaPart.item.port : null
    readonly property Item usernameField: rtspPart.item ? rtspPart.item.user : null
    readonly property Item passwordField: rtspPart.item ? rtspPart.item.pass : null
    readonly property Item authSwitch: rtspPart.item ? rtspPart.item.auth : null
    readonly property Item remoteInput: remotePart.item ? remotePart.item.remoteIp : null
    readonly property bool saving: writes.some(function (w) { return !w.overdue })
    onDeviceChanged: { writes = []; answerTimer.stop() }

    // Fills the page from a configuration JSON (an object, or its text).
    // Every field is read on its own: a missing level empties that field
    // and leaves the others. A text that does not parse changes nothing.
    function initUI(config, src) {
        // A new tab list resets the box: stay on the tab shown (the
        // addresses at first).
        var shownTab = configRead ? currentTab : "network"
        var c = config
        if (typeof c === "string") {
            try {
                c = JSON.parse(c)
            } catch (e) {
                console.warn("Network settings: the configuration JSON reply does not parse; page left as it was")
                return false
            }
        }
        if (c === null || typeof c !== "object" || Array.isArray(c)) {
            console.warn("Network settings: the configuration JSON reply is not an object; page left as it was")
            return false
        }
        var udpPort = Net.valueAt(c, "protocol.visca.udpPort", undefined)
        var lo = Net.valueAt(c, "protocol.visca.minPort", undefined)
        var hi = Net.valueAt(c, "protocol.visca.maxPort", undefined)
        minPort = (typeof lo === "number" && lo >= 1 && lo <= 65535) ? lo : 1024
        maxPort = (typeof hi === "number" && hi >= minPort && hi <= 65535) ? hi : 65535
        viscaReported = typeof udpPort === "number"
        portText = viscaReported ? String(udpPort) : ""
        if (portField)
            portField.fill(portText)

        streamAddr = textAt(c, "protocol.rtsp.streamAddr")
        username = textAt(c, "protocol.rtsp.username")
        password = textAt(c, "protocol.rtsp.password")
        usernameReported = typeof Net.valueAt(c, "protocol.rtsp.username", undefined) === "string"
        passwordReported = typeof Net.valueAt(c, "protocol.rtsp.password", undefined) === "string"
        var enableAuth = Net.valueAt(c, "protocol.rtsp.enableAuth", undefined)
        authReported = typeof enableAuth === "number"
        authOn = authReported && enableAuth !== 0
        if (rtspPart.item)
            rtspPart.item.fill()

        var dhcp = Net.valueAt(c, "network.dhcp", undefined)
        var dhcpKnown = typeof dhcp === "number"
        panel.setTexts(dhcpKnown ? dhcp !== 0 : true, Net.valueAt(c, "network.eth0.ipAddr", ""),
                       Net.valueAt(c, "network.eth0.netMask", ""), Net.valueAt(c, "network.eth0.gateWay", ""))
        panel.reported = dhcpKnown || missingDhcpOn

        hasRemote = Net.valueAt(c, "network.remoteDev", undefined) !== undefined
        var remote = Net.valueAt(c, "network.remoteDev.JTK477.ech0", undefined)
        remoteReported = remote !== null && typeof remote === "object"
        var rip = Net.valueAt(c, "network.remoteDev.JTK477.ech0.ipAddr", "")
        remoteIpText = typeof rip === "string" ? rip : ""
        if (remoteInput)
            panel.fillText(remoteInput, remoteIpText)
        var rp = Net.valueAt(c, "network.remoteDev.JTK477.ech0.port", "")
        remotePort = (typeof rp === "number" || typeof rp === "string") ? String(rp) : ""

        configRead = true
        tabBox.currentIndex = Math.max(0, tabKeys.indexOf(shownTab))
        return true
    }
    function textAt(c, path) {
        var v = Net.valueAt(c, path, "")
        return typeof v === "string" ? v : ""
    }

    // Saves the shown tab; false (and nothing sent) when it cannot.
    function save() {
        return saveTab(currentTab)
    }
    function saveTab(key) {
        if (!configRead)
            return failOn(key, qsTr("The settings have not been read from the device yet"))
        // A tab saves what its fields hold: build them if never shown.
        buildTab(key)
        var write = null
        switch (key) {
        case "visca":
            if (!viscaReported)
                return failOn(key, qsTr("The device reported no VISCA port"))
            var p = Net.portValue(portField.text, minPort, maxPort)
            if (p < 0)
                return failOn(key, qsTr("Port out of range: %1").arg(viscaRangeDesc))
            write = Net.nest({ "protocol.visca.udpPort": p })
            break
        case "network":
            if (!panel.reported)
                return failOn(key, qsTr("The device reported no DHCP setting"))
            if (!panel.valid)
                return failOn(key, qsTr("Invalid address: %1").arg(panel.invalidField))
            write = Net.networkWrite(panel.dhcp, panel.ipText, panel.maskText, panel.gatewayText)
            break
        case "rtsp":
            // Hidden credentials go back as the device reported them: the
            // user cannot see or mend them, so they are not checked.
            if (!credentialsVisible) {
                var kept = {}
                if (usernameReported)
                    kept["protocol.rtsp.username"] = username
                if (passwordReported)
                    kept["protocol.rtsp.password"] = password
                if (!usernameReported && !passwordReported)
                    return failOn(key, qsTr("Nothing to save"))
                write = Net.nest(kept)
                break
            }
            if (!Net.isValidCredential(usernameField.text) || !Net.isValidCredential(passwordField.text))
                return failOn(key, qsTr("User name and password: letters and digits only"))
            write = Net.nest({ "protocol.rtsp.username": usernameField.text, "protocol.rtsp.password": passwordField.text })
            break
        case "remote":
            if (!remoteReported)
                return failOn(key, qsTr("No remote device is connected"))
            if (!remoteInput.valid)
                return failOn(key, qsTr("Invalid address: %1").arg(qsTr("IP ADDR")))
            write = Net.nest({ "network.remoteDev.JTK477.ech0.ipAddr": remoteInput.text })
            break
        default:
            return failOn(key, qsTr("Nothing to save"))
        }
        return send(write, key)
    }
    // Forgets the user's changes of a tab's fields (all tabs without `key`).
    function settleTab(key) {
        if (key === undefined || key === "network")
            panel.settle()
        if ((key === undefined || key === "visca") && portField)
            portField.edited = false
        if ((key === undefined || key === "rtsp") && usernameField) {
            usernameField.edited = false
            passwordField.edited = false
        }
        if ((key === undefined || key === "remote") && remoteInput)
            remoteInput.edited = false
    }
    function setEnableAuth(on) {
        if (!configRead || !authReported) {
            if (authSwitch)
                authSwitch.checked = !on
            return failOn("auth", qsTr("The settings have not been read from the device yet"))
        }
        return send(Net.nest({ "protocol.rtsp.enableAuth": on ? 1 : 0 }), "auth")
    }
    function noteOn(key, text, failed) {
        var n = {}
        for (var k in notices)
            n[k] = notices[k]
        n[key] = { text: text, failed: failed }
        notices = n
    }
    function failOn(key, text) {
        noteOn(key, text, true)
        return false
    }
    // Sends one write to the page's device; its notice waits for the
    // answer. The fields of the tab saved take the device's answers again.
    function send(obj, key) {
        if (!device)
            return failOn(key, qsTr("No device"))
        settleTab(key)
        // A write that stayed unanswered is given up now: a late answer
        // would belong to this one as much as to it.
        var w = writes.filter(function (x) { return !x.overdue })
        w.push({ key: key, sent: Date.now(), overdue: false })
        writes = w
        noteOn(key, "", false)
        armAnswerTimer()
        device.setConfigJson(JSON.stringify(obj), Dst.mainUnit)
        return true
    }
    // The oldest write in time gets its answer (a late one for a write
    // already said unanswered); the next one waits for its own.
    function answered(result) {
        dropStale()
        if (writes.length === 0)
            return
        var w = writes.slice()
        var done = w.shift()
        writes = w
        if (result === 0)
            noteOn(done.key, qsTr("Save successful"), false)
        else
            failOn(done.key, qsTr("Save failed"))
        armAnswerTimer()
    }
    // Forgets the unanswered writes past the late-answer window.
    function dropStale() {
        var now = Date.now()
        var w = writes.filter(function (x) { return !x.overdue || now - x.sent < lateAnswerWindow })
        if (w.length !== writes.length)
            writes = w
    }
    // Times the oldest write not yet said unanswered.
    function armAnswerTimer() {
        answerTimer.stop()
        for (var i = 0; i < writes.length; ++i) {
            if (!writes[i].overdue) {
                answerTimer.interval = Math.max(1, writes[i].sent + answerTimeout - Date.now())
                answerTimer.start()
                return
            }
        }
    }
    function answerOverdue() {
        var w = writes.slice()
        for (var i = 0; i < w.length; ++i) {
            if (!w[i].overdue) {
                w[i] = { key: w[i].key, sent: w[i].sent, overdue: true }
                writes = w
                failOn(w[i].key, qsTr("Save failed: the device did not answer"))
                break
            }
        }
        armAnswerTimer()
    }
    // Builds the fields of a tab (kept from then on).
    function buildTab(key) {
        var part = { visca: viscaPart, rtsp: rtspPart, remote: remotePart }[key]
        if (part)
            part.active = true
    }
    // The user asks for the device's own values: its answer fills every field.
    function refresh() {
        settleTab()
        if (device)
            device.getConfigJson(Dst.mainUnit)
    }

    spacing: 12

    // The page opens on the addresses; the other tabs are built when first shown.
    property bool completed: false
    Component.onCompleted: completed = true
    onCurrentTabChanged: if (completed) buildTab(currentTab)

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigSetConfigJson(result, src) { root.answered(result) }
    }
    Timer {
        id: answerTimer
        onTriggered: root.answerOverdue()
    }

    Text { text: qsTr("Network Setting"); font.pixelSize: 16; font.weight: Font.Medium }
    BaseComboBox {
        id: tabBox
        objectName: "tabBox"
        width: 186
        height: 32
        model: root.tabs.map(function (t, i) { return { text: t, value: i } })
        // The addresses first, as on the page of single operations.
        Component.onCompleted: currentIndex = root.tabKeys.indexOf("network")
    }
    Loader {
        id: viscaPart
        visible: root.currentTab === "visca"
        active: false
        sourceComponent: Row {
            readonly property alias port: port
            spacing: 8
            Component.onCompleted: port.fill(root.portText)
            Text { y: 26; width: 120; height: 30; verticalAlignment: Text.AlignVCenter; text: qsTr("Port"); opacity: Style.textOpacity }
            UserInput {
                id: port
                objectName: "portField"
                width: 220
                height: 64
                input.validator: IntValidator { bottom: root.minPort; top: root.maxPort }
                desc: port.text === "" ? qsTr("input range") + " " + root.viscaRangeDesc : ""
            }
        }
    }
    NetworkAddressPanel {
        id: panel
        visible: root.currentTab === "network"
    }
    Loader {
        id: rtspPart
        visible: root.currentTab === "rtsp"
        active: false
        sourceComponent: Column {
            readonly property alias user: user
            readonly property alias pass: pass
            readonly property alias auth: auth
            // The reported values; an entry the user changed keeps its text.
            function fill() {
                user.fill(root.username)
                pass.fill(root.password)
                auth.checked = root.authOn
            }
            spacing: 8
            Component.onCompleted: fill()
            Row {
                spacing: 8
                Text { width: 120; height: 32; verticalAlignment: Text.AlignVCenter; text: qsTr("Stream Addr"); opacity: Style.textOpacity }
                PlainText { objectName: "streamAddr"; height: 32; verticalAlignment: Text.AlignVCenter; text: root.streamAddr }
            }
            Row {
                visible: root.credentialsVisible
                spacing: 8
                Text { y: 26; width: 120; height: 30; verticalAlignment: Text.AlignVCenter; text: qsTr("Username"); opacity: Style.textOpacity }
                UserInput {
                    id: user
                    objectName: "usernameField"
                    width: 220
                    height: 64
                    input.validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9]+/ }
                }
            }
            Row {
                visible: root.credentialsVisible
                spacing: 8
                Text { y: 26; width: 120; height: 30; verticalAlignment: Text.AlignVCenter; text: qsTr("Password"); opacity: Style.textOpacity }
                UserInput {
                    id: pass
                    objectName: "passwordField"
                    width: 220
                    height: 64
                    input.echoMode: TextInput.Password
                    input.validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9]+/ }
                }
            }
            Row {
                visible: root.credentialsVisible
                spacing: 8
                Text { width: 120; height: 32; verticalAlignment: Text.AlignVCenter; text: qsTr("Enable Auth"); opacity: Style.textOpacity }
                BaseSwitch {
                    id: auth
                    objectName: "authSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    onToggled: root.setEnableAuth(checked)
                }
                PlainText {
                    objectName: "authNotice"
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    text: root.authNotice
                    color: root.authNoticeFailed ? Style.warning : Style.success
                }
            }
        }
    }
    Loader {
        id: remotePart
        visible: root.currentTab === "remote"
        active: false
        sourceComponent: Column {
            readonly property alias remoteIp: remoteIp
            spacing: 8
            Component.onCompleted: root.panel.setText(remoteIp, root.remoteIpText)
            Row {
                spacing: 8
                Text { width: 120; height: 32; verticalAlignment: Text.AlignVCenter; text: qsTr("IP ADDR"); opacity: Style.textOpacity }
                IPInput { id: remoteIp; objectName: "remoteIpInput"; width: 220 }
            }
            Row {
                spacing: 8
                Text { width: 120; height: 32; verticalAlignment: Text.AlignVCenter; text: qsTr("Port"); opacity: Style.textOpacity }
                PlainText { objectName: "remotePort"; height: 32; verticalAlignment: Text.AlignVCenter; text: root.remotePort }
            }
        }
    }
    Row {
        spacing: 16
        BorderButton { objectName: "refreshButton"; text: qsTr("Refresh"); onClicked: root.refresh() }
        SolidButton { objectName: "saveButton"; text: qsTr("Save"); enabled: !root.saving; onClicked: root.save() }
        PlainText {
            objectName: "notice"
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: root.notice
            color: root.noticeFailed ? Style.warning : Style.success
        }
    }
}
