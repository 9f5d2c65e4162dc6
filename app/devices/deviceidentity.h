// The texts a device is known by, as its back-end was told them (8-bit, read
// up to the first zero byte), and where the room plan puts it. The back-ends
// that keep their own identity hold one of these.
#pragma once

#include <QByteArray>

struct DeviceIdentity
{
    QByteArray product;
    QByteArray productName;
    QByteArray deviceType;
    QByteArray serialNumber;
    QByteArray serialNumberUsb;
    QByteArray currentVersion;
    QByteArray latestVersion;
    QByteArray imagePath;
    QByteArray uniqueId;
    QByteArray deviceModel;
    QByteArray path;
    // Room plan: position in metres, turn, orientation and speaker height.
    QByteArray deviceX = "1.2";
    QByteArray deviceY = "1.2";
    QByteArray deviceZ = "2.74";
    QByteArray rotation;
    QByteArray orientation;
    QByteArray speakerHeight = "1.21";
};
