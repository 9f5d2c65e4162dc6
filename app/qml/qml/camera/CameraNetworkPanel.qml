import QtQuick 2.15
import Vyrnos 1.0

// Network panel of the camera pages that know both generations: the page
// of single network operations until the camera answers a request for its
// configuration JSON while shown, then the JSON page (`jsonPage`, by
// default ZQ943NetworkSetting) filled from that reply.
Item {
    id: root
    property var device: null
    property Component jsonPage: Component { ZQ943NetworkSetting { device: root.device } }
    property bool jsonShown: false
    // Pages of the single operations only ignore configuration JSON.
    property bool jsonEnabled: true
    readonly property alias single: single
    readonly property var json: jsonLoader.item
    // A configuration JSON arrived while shown (parsed).
    signal configReceived(var config)

    implicitHeight: jsonShown ? jsonLoader.implicitHeight : single.implicitHeight
    height: implicitHeight

    // Starts over with a device: the single operations first.
    function start(dev) {
        device = dev
        jsonShown = false
        single.initUI(dev)
    }

    Connections {
        target: root.device
        ignoreUnknownSignals: true
        function onSigGetConfigJson(str, src) {
            if (!root.jsonEnabled || !root.visible || !jsonLoader.item)
                return
            var config
            try {
                config = JSON.parse(String(str))
            } catch (e) {
                console.warn("Camera network: the configuration JSON reply does not parse; page left as it was")
                return
            }
            if (!jsonLoader.item.initUI(config, src))
                return
            root.jsonShown = true
            root.configReceived(config)
        }
    }

    ZQ978NetworkSetting {
        id: single
        objectName: "networkSetting"
        width: parent.width
        visible: !root.jsonShown
    }
    Loader {
        id: jsonLoader
        objectName: "jsonNetworkLoader"
        width: parent.width
        visible: root.jsonShown
        sourceComponent: root.jsonPage
    }
}
