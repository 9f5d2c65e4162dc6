// Shows one camera through DSCamera in a QML VideoOutput, the way the camera
// pages do. With VYRNOS_DEVSIM naming a scenario that lists cameras, it shows
// the simulated camera instead, e.g.
//   VYRNOS_DEVSIM=app/backends/camera/sim/cameras.json camera_preview /dev/video0
#include "dscamera.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString path = "/dev/video0";
    int quitAfterMs = 0;
    QString grabFile;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--quit-after" && i + 1 < args.size())
            quitAfterMs = args[++i].toInt();
        else if (args[i] == "--grab" && i + 1 < args.size())
            grabFile = args[++i];
        else
            path = args[i];
    }
    DSCamera::registerQmlType();
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty("cameraPath", path);
    engine.loadData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtMultimedia 5.15
import Vyrnos.Camera 1.0
Window {
    visible: true
    width: 960; height: 540
    title: "Camera preview: " + cameraPath
    color: "black"
    VideoOutput { anchors.fill: parent; source: DSCamera }
    Text {
        id: info
        color: "white"; font.pixelSize: 14
        anchors { left: parent.left; bottom: parent.bottom; margins: 8 }
    }
    Connections {
        target: DSCamera
        function onDeviceOpened() {
            var z = DSCamera.getRange("zoom")
            info.text = cameraPath + "  zoom " + z[0] + ".." + z[1] + " at " + z[2] + "  brightness " + DSCamera.brightness
        }
    }
    Component.onCompleted: DSCamera.deviceId = cameraPath
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    if (quitAfterMs > 0) {
        // --grab FILE saves what the window shows just before quitting.
        QTimer::singleShot(quitAfterMs, &app, [&] {
            if (auto* w = qobject_cast<QQuickWindow*>(engine.rootObjects().first()); w && !grabFile.isEmpty())
                if (!w->grabWindow().save(grabFile))
                    qWarning("cannot save the window picture to %s", qPrintable(grabFile));
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
