import QtQuick 2.15
import Vyrnos 1.0

// Network settings of the recording cameras: addresses and the stream
// address only; the RTSP user name and password are kept from the reply
// and saved back with the "Rtsp" tab.
JsonNetworkSetting {
    viscaTabEnabled: false
    remoteTabEnabled: false
    credentialsVisible: false
    missingDhcpOn: true
}
