// Main of the flasher's tests: the HID seam is bound to the device simulator
// before any test runs, whatever the environment says, so a run needs no
// set-up from its runner and never reaches a real HID interface.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("VYRNOS_DEVSIM", "empty", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
