import QtQuick 2.15
import Vyrnos 1.0

// "Remote Device IP" only when the camera reports a remote device.
JsonNetworkSetting {
    remoteTabAlways: false
}
