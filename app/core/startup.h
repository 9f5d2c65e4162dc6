// Start-up of the desktop program and the helpers only start-up uses.
#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QQmlApplicationEngine;
class DatabaseManager;
class Vyrnos;

namespace vyrnos {

using RegisterTypesFn = void (*)(QQmlApplicationEngine&, DatabaseManager&);

// The whole start-up sequence; `registerTypes` publishes the program's QML
// types (registerAppTypes) while the per-user databases open on another
// thread, so it may use only the system configuration. Returns the event
// loop's exit code, 0 when another instance was asked to come to the front.
int runApplication(int argc, char** argv, RegisterTypesFn registerTypes);

// True when an argument (the program name included) is exactly "--console".
bool consoleRequested(int argc, char** argv);

// Loads the translation for a Qt locale language number (0: the system's)
// into the program's one translator and re-translates the QML. Does nothing
// outside runApplication (tests, before start-up set the translator up).
void setLanguage(int language);

// "language_code" from the system database, then the per-user one (whose
// value wins); 0 (follow the system) when neither holds a number.
int readLanguageCode(DatabaseManager& db);

// File name under the installed data folder for a language number.
QString languageFileName(int language);

// The crash report's form fields: "version" from the system database's
// "soft_version" (an empty text when absent, never left out), "fileType",
// "project" and "terminalType".
QMap<QString, QString> crashFormFields(DatabaseManager& db);

// The record databases of the running program. The facade owns them once it
// exists; start-up asks for them through this function.
std::shared_ptr<DatabaseManager> appDatabase();

// The program's facade as start-up sees it: `create` builds it (before the
// application object, so that crash reporting can read its databases) and
// returns its database manager; `release` destroys it after the QML engine
// and before the application object. Without hooks start-up keeps a
// database manager of its own (appDatabase).
struct FacadeHooks
{
    std::function<DatabaseManager*()> create;
    std::function<void()> release;
};
void setFacadeHooks(FacadeHooks hooks);

// Registers every QML type and singleton and every device kind of the
// program (apptypes.cpp).
void registerAppTypes(QQmlApplicationEngine& engine, DatabaseManager& db);
// Only the device kinds (apptypes.cpp).
void registerDeviceKinds();
// What the device kinds need besides the context every device gets (the
// outside SDK worker's folders; apptypes.cpp).
void installDeviceServices(Vyrnos* facade);

}  // namespace vyrnos
