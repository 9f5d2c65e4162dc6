// The smallest Qt Quick window, measured against the program's start-up:
// prints "first-frame" once its first frame is on screen, then quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The software backend is chosen only offscreen and only when QT_QUICK_BACKEND does not
    // already name one.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QQmlApplicationEngine engine;
    // Connected before loadData, so the root window's creation is seen.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [](QObject* obj, const QUrl&) {
        auto* window = qobject_cast<QQuickWindow*>(obj);
        if (!window)
            return;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            // The static flag lets only the first swap print; frames swapped before the quit runs
            // are ignored.
            static bool done = false;
            if (done)
                return;
            done = true;
            std::fputs("first-frame\n", stdout);
            // Flushed at once because the measuring process reads the pipe for this marker as it
            // arrives.
            std::fflush(stdout);
            // Quitting is queued, so it runs after this signal handler has returned.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    });
    engine.loadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                    "Window { title: \"Vyrnos\"; width: 1280; height: 800; visible: true }\n");
    return app.exec();
}
