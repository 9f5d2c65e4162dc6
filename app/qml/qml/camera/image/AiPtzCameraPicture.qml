import QtQuick 2.15
import "../ptz.js" as Ptz
import ".."

PtzImagePage {
    styles: Ptz.aiPtzCameraStyles
}
