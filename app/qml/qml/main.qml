import QtQuick 2.15
import QtQuick.Window 2.15

// The program's main window; the shell pages fill it.
Window {
    id: mainWindow
    title: "Vyrnos"
    width: 1280
    height: 800
    visible: true
}
