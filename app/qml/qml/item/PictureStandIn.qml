import QtQuick 2.15

// The device symbol over `picture` while no product picture is shown (none
// installed for the model), so the card has no empty space.
Text {
    property Image picture
    objectName: "pictureStandIn"
    visible: picture !== null && picture.status !== Image.Ready
    anchors.centerIn: picture
    text: Style.glyphDevice
    font.family: Style.iconFont
    font.pixelSize: 72
    color: Style.offlineIcon
}
