import QtQuick 2.15
import QtQuick.Window 2.15
import VyrnosApp 1.0

// The program's main window; the shell pages fill it.
Window {
    id: mainWindow
    title: "Vyrnos"
    width: 1280
    height: 800
    visible: true

    // The facade joins the window, then wires its managers and scans the devices.
    Component.onCompleted: {
        VyrnosApp_.parent = mainWindow.contentItem
        VyrnosApp_.init()
    }

    // Screenshot tour (scripts/screenshots): only with its two arguments.
    Loader {
        id: tourLoader
        Component.onCompleted: {
            var tourFile = "", dir = ""
            var args = Qt.application.arguments
            for (var i = 0; i < args.length; ++i) {
                if (args[i].indexOf("--screenshot-tour=") === 0)
                    tourFile = args[i].substring(18)
                else if (args[i].indexOf("--screenshot-dir=") === 0)
                    dir = args[i].substring(17)
            }
            if (tourFile !== "" && dir !== "")
                setSource("file://" + tourFile, { window: mainWindow, outDir: dir })
        }
    }
}
