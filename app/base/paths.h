// Where the program finds its installed data and keeps its per-user data.
#pragma once

#include <QString>

namespace vyrnos {

// Folder of the running program file, known before any Qt application object
// exists (read from /proc/self/exe).
QString programDir();

// Folder holding the installed data: config/config.db, config/devices.csv,
// language/, fonts/, the desktop entry. <prefix>/share/vyrnos beside an
// installed program's bin/, else the program's own folder (the build folder).
QString installedDataDir();

// Folder of the program's own QML modules (the camera controller): qml/
// beside the program, or <prefix>/lib/vyrnos/qml once installed.
QString qmlModulesDir();

// The per-user data folder (XDG data home, named after the application).
// Empty when the system reports none.
QString userDataDir();

// Creates `path` with its parents; new folders are private to the user.
bool makePrivateDir(const QString& path);

}  // namespace vyrnos
