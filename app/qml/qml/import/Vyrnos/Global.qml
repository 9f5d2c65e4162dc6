pragma Singleton
import QtQuick 2.15
import "../../shell/devicelist.js" as DL

// UI-wide state shared by every page: selection, close behaviour, colours,
// copies of configuration keys and the catalogue caches.
QtObject {
    id: global

    // Read as Global.MINIMIZED, ... Device kinds and states are the
    // registered enums (Device.TEA, Device.Online).
    enum CloseAction { NONE = 0, CLOSE = 1, MINIMIZED = 2 }

    // Any page asks for a modal message; the right pane (or the outside-SDK
    // settings window while it is shown) displays it.
    signal showMessageBox(string msg)

    property int screenHeight: 800
    property int screenWidth: 1280
    property bool enableRoom: false
    property bool enableBeta: false
    property int closeAction: 2 // MINIMIZED
    property bool skipClosePrompt: false
    property bool showChangelog: true
    property bool showOfflineState: true
    // 0 Device Info, 1 Device Setting, 2 Video Setting, 3 Audio Setting,
    // 4 Device Update; -1 none.
    property int rightShowIndex: -1
    // Selected row of DeviceListModel (= index in the device collection).
    property int leftShowIndex: -1
    // Nothing selected: no device either.
    onLeftShowIndexChanged: if (leftShowIndex === -1) curDev.device = null
    property string rightShowTitle: ""
    property string softwareBrand: ""
    property string accessToken: ""
    property string roomName: ""
    property bool shareData: false
    property bool bindRoom: false
    property bool firstOpened: false
    property var jt47pConfigs: ({})
    property int cascadePolling: 0
    property int languageCode: 0
    property color firstColor: "#ff6e00"
    property color secondColor: "#fff0ec"
    property string titleName: " "

    // Configuration writes a page makes by itself (on showing, hiding,
    // entering a drawing state), not on a user's save: their answers bring
    // no save notice. Per serial number, the times of the writes not yet
    // answered; one not answered within 5 s is forgotten.
    property var quietWrites: ({})
    function quietConfigJson(device, text) {
        if (!device)
            return
        var sn = device.getSerialNumber()
        var q = quietWrites[sn] || []
        q.push(Date.now())
        quietWrites[sn] = q
        device.setConfigJson(text)
    }
    // true when the answer of `sn` belongs to such a write (and takes it).
    function takeQuietWrite(sn) {
        var now = Date.now()
        var q = (quietWrites[sn] || []).filter(function (t) { return now - t < 5000 })
        var quiet = q.length > 0
        if (quiet)
            q.shift()
        quietWrites[sn] = q
        return quiet
    }

    // Copy of the selected device row, and its device object: the views
    // hand it to their pages, which keep it whatever the list does.
    property QtObject curDev: QtObject {
        property var device: null
        property string product_name: ""
        property string device_type: ""
        property string serial_number: ""
        property string current_version: ""
        property string unique_id: ""
        property string device_model: ""
        property string cascade_product_name: ""
        property bool is_cascadable: false
        property int device_vendor_enum: 0   // Device.OV
        property int setting_type: 0
        property var settings: null
        function isTeaDevice() {
            return DL.isTea(device_vendor_enum)
        }
    }

    // State of the outside-SDK settings window.
    property QtObject teaSetting: QtObject {
        property int subDeviceIndex: 0
        // Serial number of the unit open at subDeviceIndex ("" for the
        // system itself): a report of the units moves the row with it.
        property string subDeviceSn: ""
        // The unit key of the open unit ("": none).
        property string subDeviceKey: ""
        property int coverageIndex: -1
        // The unit key of the unit the coverage page has selected ("": none).
        property string coverageKey: ""
        property var deviceInfo
        property bool visible: false
        property double roomWidth: 0
        property double roomLength: 0
        property double roomHeight: 0
    }
}
