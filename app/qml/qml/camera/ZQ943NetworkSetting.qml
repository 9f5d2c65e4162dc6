import QtQuick 2.15

// "Remote Device IP" only when the camera reports a remote device.
JsonNetworkSetting {
    remoteTabAlways: false
}
