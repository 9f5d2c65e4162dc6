import QtQuick 2.15
import "../ptz.js" as Ptz
import ".."

PtzImagePage {
    styles: Ptz.stylesZQT67PRO
    styleAsBox: true
    hdrVisible: false
}
