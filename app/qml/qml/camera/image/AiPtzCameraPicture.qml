import QtQuick 2.15
import Vyrnos 1.0
import "../ptz.js" as Ptz
import ".."

PtzImagePage {
    styles: Ptz.aiPtzCameraStyles
}
