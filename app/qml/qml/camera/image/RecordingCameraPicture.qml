import QtQuick 2.15
import Vyrnos 1.0
import "../ptz.js" as Ptz
import ".."

// Video Setting of the recording cameras: seven styles in a box, no HDR.
PtzImagePage {
    styles: Ptz.recordingCameraStyles
    styleAsBox: true
    hdrVisible: false
}
