// The program's application object with Qt Widgets, in a module of its own:
// start-up loads it on a thread while other work goes on (startup.cpp), so
// Qt Widgets is not loaded before main. Widgets are what the tray icon and
// its menu fall back to where the desktop offers no native ones.
#include <QApplication>

extern "C" __attribute__((visibility("default"))) QGuiApplication* vyrnos_make_application(int* argc, char** argv)
{
    return new QApplication(*argc, argv);
}
