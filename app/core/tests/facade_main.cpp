#include <QGuiApplication>

#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The facade tests script devices on the simulator, never on real hardware.
    qputenv("VYRNOS_DEVSIM", "empty");
    // Each test process has a control socket of its own.
    qputenv("VYRNOS_DEVSIM_SOCKET",
            QByteArray("/tmp/vyrnos-facade-test-") + QByteArray::number(qint64(getpid())) + ".sock");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
