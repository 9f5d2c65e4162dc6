#include "test_support.h"

#include "TeaSdkLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installLogCapture();
    // The SDK log of the process keeps its first folder; give it one that
    // lives as long as the run.
    QTemporaryDir log_dir;
    TeaSdkLog::process().setDataFolder(log_dir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
