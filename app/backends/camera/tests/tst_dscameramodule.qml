import QtQuick 2.15
import QtTest 1.15
import QtMultimedia 5.15
import DSCamera 1.0

// The program's module "DSCamera", loaded from its folder beside the
// program as a camera page loads it: the singleton is the controller and a
// video output takes it as its source.
TestCase {
    name: "DSCameraModule"
    VideoOutput { id: output; source: DSCamera_ }

    function test_controller_from_the_module() {
        verify(DSCamera_)
        compare(DSCamera_.deviceId, "")
        compare(typeof DSCamera_.getRange, "function")
        compare(DSCamera_.getRange("zoom"), [0, 0, 0, 0, 0, 0])    // no camera open
        verify(output.source === DSCamera_)
    }
}
