#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // No GUI needed: surfaces and frames are plain objects here.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
