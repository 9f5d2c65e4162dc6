// Qt Quick Test runner of the QML pages and controls: each tst_*.qml file
// runs in an engine of its own, with the program's resources, its import
// path and test stand-ins of the program's singletons.
#include "harness.h"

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
                                 "DSCamera", 1, 0, "DSCamera_");
    }
    void qmlEngineAvailable(QQmlEngine* engine) { TestHarness::attach(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(vyrnos_qml, Setup)

#include "main.moc"
