import QtQuick 2.15
import "../widget"
import "../js/ptz.js" as Ptz

PtzImagePage {
    styles: Ptz.stylesZQ367D
}
