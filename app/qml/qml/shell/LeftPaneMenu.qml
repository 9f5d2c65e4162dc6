import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// The device list's right-click menu.
Menu {
    MenuItem {
        text: qsTranslate("LeftPane", "Remove Offline Device")
        onTriggered: VyrnosApp.remOfflineDevices()
    }
}
