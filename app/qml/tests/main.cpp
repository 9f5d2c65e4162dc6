// Qt Quick Test runner of the QML pages and controls: each tst_*.qml file
// runs in an engine of its own, with the program's resources, its import
// path and test stand-ins of the program's singletons.
#include "harness.h"

#include <QApplication>
#include <QtQml>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        registerTestTypes();
        // A recording stand-in of the camera controller: no camera is opened.
        qmlRegisterSingletonType(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/FakeCamera.qml")),
                                 "Vyrnos.Camera", 1, 0, "DSCamera");
    }
    void qmlEngineAvailable(QQmlEngine* engine) { TestHarness::attach(engine); }
};

// A widgets application, as the program is: file dialogs fall back to Qt
// Widgets where the desktop offers no native one.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "vyrnos_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "main.moc"
