import QtQuick 2.15
import Vyrnos 1.0

// All four tabs always; without a remote device its tab stays empty and
// refuses to save.
JsonNetworkSetting {
    remoteTabAlways: true
}
