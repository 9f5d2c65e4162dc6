#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The simulator, whatever the environment says: the tests fill it
    // themselves, and a run must never reach a real HID interface.
    setenv("VYRNOS_DEVSIM", "empty", 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
