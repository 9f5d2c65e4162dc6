import QtQuick 2.15
import Vyrnos 1.0
import Qt.labs.platform 1.1

// The tray icon and its menu. Created once the main window is on screen.
SystemTrayIcon {
    id: tray
    signal showMainRequested()
    signal quitRequested()

    onActivated: {
        if (reason === SystemTrayIcon.DoubleClick)
            tray.showMainRequested()
    }
    menu: Menu {
        MenuItem {
            text: qsTr("Main")
            onTriggered: tray.showMainRequested()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Quit")
            onTriggered: tray.quitRequested()
        }
    }
}
