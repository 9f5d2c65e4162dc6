// Start-up of the desktop program and the helpers only start-up uses.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAbstractNativeEventFilter;
class QObject;
class QQmlApplicationEngine;
class DatabaseManager;

namespace vyrnos {

// The whole start-up sequence; `registerTypes` publishes the program's QML
// types (registerAppTypes). Returns the event loop's exit code, 0 when
// another instance was asked to come to the front instead.
int runApplication(int argc, char** argv, void (*registerTypes)(QQmlApplicationEngine&));

// True when an argument (the program name included) is exactly "--console".
bool consoleRequested(int argc, char** argv);

// Called once by the facade's init with the hot-plug filter: installs the
// filter on the application and lets the facade's changeLang(int) signal
// switch the language. Empty until start-up assigns it.
extern std::function<void(QAbstractNativeEventFilter*)> applicationHook;

// The object whose changeLang(int) signal applicationHook connects (the
// facade registers itself here when it is created).
void setLanguageSource(QObject* source);

// Loads the translation for a Qt locale language number (0: the system's)
// into the program's one translator and re-translates the QML.
void setLanguage(int language);

// "language_code" from the system database, then the per-user one (whose
// value wins); 0 (follow the system) when neither holds a number.
int readLanguageCode(DatabaseManager& db);

// File name under the installed data folder for a language number.
QString languageFileName(int language);

// The record databases of the running program. The facade owns them once it
// exists; start-up asks for them through this function.
std::shared_ptr<DatabaseManager> appDatabase();

// Registers every QML type and singleton of the program (apptypes.cpp).
void registerAppTypes(QQmlApplicationEngine& engine);

}  // namespace vyrnos
