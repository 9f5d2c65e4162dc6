import QtQuick 2.15
import QtQuick.Layouts 1.15
import Vyrnos 1.0

// The room wizard: binds this computer to a room of the portal (account,
// team, group and a new room, or a provision code) and unbinds it again.
// The stored room changes only on the service's confirmation.
Item {
    id: guide
    signal skipClicked()

    readonly property var session: VyrnosApp.sessionmanager
    readonly property alias stack: stack
    readonly property alias methodsPage: methods
    readonly property alias accountPage: account
    readonly property alias codePage: codeLogin
    readonly property alias selectionPage: selection
    readonly property alias createPage: creator
    // Step names, by stack index (the screenshot tour names its pictures so).
    readonly property var stepNames: ["methods", "account", "code", "select", "create"]

    function roomConnectFlow() { stack.currentIndex = 0 }
    function roomDisconnectFlow() { stack.currentIndex = 1 }

    function setConfig(key, value) {
        var c = VyrnosApp.configmanager
        if (c)
            c.setConfig(key, value)
    }
    // A room found or created: stored, shown in the title bar, linked.
    function bindTo(roomId, roomName) {
        Global.bindRoom = true
        setConfig("room_id", roomId)
        if (session)
            session.reconnect(roomId)
        setConfig("room_name", roomName)
        Global.roomName = roomName
        skipClicked()
    }
    // The service confirmed leaving (or no room was stored to leave).
    function clearRoom() {
        if (session)
            session.httpDisconnectRoom()
        setConfig("room_id", "")
        setConfig("room_name", "")
        Global.roomName = ""
        Global.bindRoom = false
        skipClicked()
    }

    Rectangle {
        anchors.fill: parent
        color: "#f5f6f8"
    }
    StackLayout {
        id: stack
        anchors.fill: parent
        currentIndex: 0
        RoomConnectMethods {
            id: methods
            onAccountClicked: stack.currentIndex = 1
            onCodeClicked: stack.currentIndex = 2
            onSkipClicked: guide.skipClicked()
        }
        AccountLogin {
            id: account
            onReturnClicked: {
                if (Global.bindRoom)
                    guide.skipClicked()
                else
                    stack.currentIndex = 0
            }
            onSkipClicked: guide.skipClicked()
            onLoggedIn: {
                stack.currentIndex = 3
                selection.loadTeams()
            }
            onRoomLeft: guide.clearRoom()
        }
        RoomCodeLogin {
            id: codeLogin
            onReturnClicked: stack.currentIndex = 0
            onSkipClicked: guide.skipClicked()
            onRoomFound: guide.bindTo(roomId, roomName)
        }
        RoomSuperiorSelection {
            id: selection
            onReturnClicked: stack.currentIndex = 1
            onSkipClicked: guide.skipClicked()
            onGroupChosen: {
                creator.projectId = projectCode
                stack.currentIndex = 4
            }
        }
        RoomCreator {
            id: creator
            onReturnClicked: stack.currentIndex = 1
            onSkipClicked: guide.skipClicked()
            onRoomCreated: guide.bindTo(roomId, roomName)
        }
    }
}
