import QtQuick 2.15
import QtQuick.Controls 2.15
import Vyrnos 1.0

// A modal pop-up centred on the window showing one page. Made by the page
// that opens it, when first opened, so the window does not load the
// pop-up controls at start.
Popup {
    id: popup
    // The page shown: a file (relative to this folder) or a component.
    property alias source: loader.source
    property alias sourceComponent: loader.sourceComponent
    readonly property alias page: loader.item
    // A white rounded frame behind the page (else the page draws its own).
    property bool framed: false
    // Escape or a click outside closes it.
    property bool autoClose: true
    // The page is kept between openings (else made on each).
    property bool keepPage: true

    anchors.centerIn: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: autoClose ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    background: Rectangle { visible: popup.framed; radius: 12; color: "white" }
    Loader {
        id: loader
        anchors.fill: parent
        active: popup.keepPage || popup.visible
    }
}
