import QtQuick 2.15
import Vyrnos 1.0
import "symbols.js" as Symbols

// Our drawn symbol of the device's kind over `picture` while no product
// picture is shown (none installed for the model), so the card has no
// empty space. Without a device type or model: a plain device box.
DeviceSymbol {
    property Image picture
    property string deviceType: ""
    property string model: ""
    objectName: "pictureStandIn"
    visible: picture !== null && picture.status !== Image.Ready
    anchors.centerIn: picture
    width: picture ? Math.min(picture.width, picture.height) * 0.6 : 72
    height: width
    kind: Symbols.kindOf(deviceType, model)
}
