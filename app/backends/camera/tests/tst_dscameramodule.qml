import QtQuick 2.15
import QtTest 1.15
import QtMultimedia 5.15
import Vyrnos.Camera 1.0

// The program's module "Vyrnos.Camera", loaded from its folder beside the
// program as a camera page loads it: the singleton is the controller and a
// video output takes it as its source.
TestCase {
    name: "DSCameraModule"
    VideoOutput { id: output; source: DSCamera }

    function test_controller_from_the_module() {
        verify(DSCamera)
        compare(DSCamera.deviceId, "")
        compare(typeof DSCamera.getRange, "function")
        compare(DSCamera.getRange("zoom"), [0, 0, 0, 0, 0, 0])    // no camera open
        verify(output.source === DSCamera)
    }
}
