import QtQuick 2.15
import Vyrnos 1.0

// Makes its page from a file for one device, handing it `device` (and
// `extra`) as initial properties: made again only for another file or
// another device, dropped when `url` is "". `url` is absolute
// (Qt.resolvedUrl in the caller), since relative paths would resolve here.
Loader {
    property var device: null
    property string url: ""
    property var extra: ({})
    property string loadedUrl: ""

    function reload() {
        if (url === loadedUrl && (url === "" || (item && item.device === device)))
            return
        loadedUrl = url
        source = ""
        if (url === "")
            return
        var props = { device: device }
        for (var k in extra)
            props[k] = extra[k]
        setSource(url, props)
    }
    onDeviceChanged: reload()
    onUrlChanged: reload()
    Component.onCompleted: reload()
}
