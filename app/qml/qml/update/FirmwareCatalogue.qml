import QtQuick 2.15
import Vyrnos 1.0
import "update.js" as U

// Keeps the firmware catalogue caches of Global filled from the session's
// replies and announces each fill through the facade, for the title pane
// and the update pages. Lives as long as the main window.
QtObject {
    id: catalogue

    // Stores a catalogue reply; returns the slug stored under, or "".
    function storeCatalogue(result, url) {
        var r = U.catalogueReply(result, url)
        if (!r) {
            if (result !== undefined && result !== null && String(result) !== "")
                console.info("catalogue reply for " + url + " left the cache as it was (empty or not JSON)")
            return ""
        }
        var c = Object.assign({}, Global.firmwareStrApiInfos)
        c[r.slug] = r.items
        Global.firmwareStrApiInfos = c
        VyrnosApp.sigGetFirmwareStrApi(r.slug, String(result))
        return r.slug
    }

    // Stores a version-endpoint reply under its model; returns it, or "".
    function storeVersions(result) {
        if (result === undefined || result === null || String(result) === "")
            return ""
        var reply
        try { reply = JSON.parse(String(result)) } catch (e) {
            console.info("version reply is not JSON; cache left as it was")
            return ""
        }
        if (!reply || String(reply.code) !== "0" || !reply.data)
            return ""
        var list = reply.data.systemUpdates !== undefined ? reply.data.systemUpdates : reply.data.deviceUpdates
        if (!Array.isArray(list) || list.length === 0 || !list[0])
            return ""
        var key = list[0].model !== undefined ? list[0].model : list[0].productModel
        if (key === undefined || key === null)
            return ""
        var c = Object.assign({}, Global.firmwareInfos)
        c[String(key)] = list
        Global.firmwareInfos = c
        VyrnosApp.sigGetFirmware(String(key))
        return String(key)
    }

    property Connections replies: Connections {
        target: VyrnosApp.sessionmanager
        ignoreUnknownSignals: true
        function onGetFirmVersionStrApiRep(result, url) { catalogue.storeCatalogue(result, url) }
        function onGetFirmVersionRep(result) { catalogue.storeVersions(result) }
    }
}
