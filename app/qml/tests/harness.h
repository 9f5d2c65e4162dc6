// Per-engine state of the QML tests, reached from QML as the singleton
// TestHarness (module VyrnosTest): the fake facade with its real device
// collection and configuration store, devices the tests add, a temporary
// folder, and the language switch.
#pragma once

#include "configmanager.h"
#include "devicemanager.h"
#include "fakedevice.h"
#include "fakefacade.h"
#include "fakeupdater.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTranslator>

class FirmwareCatalogue;
class QQmlEngine;
class QTcpServer;
class TestCloud;

// Registers the program's QML types with test stand-ins for its singletons
// (VyrnosApp is a FakeFacade; the list models are the program's own),
// plus the module VyrnosTest (TestHarness, FakeDevice).
void registerTestTypes();

class TestHarness : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FakeFacade* facade READ facade CONSTANT)
    Q_PROPERTY(ConfigManager* config READ config NOTIFY configReset)
    // Every configuration write since the last reset, as "key=value".
    Q_PROPERTY(QStringList written READ written NOTIFY configReset)
    Q_PROPERTY(QString tempPath READ tempPath CONSTANT)
    Q_PROPERTY(int language READ language NOTIFY languageChanged)

public:
    explicit TestHarness(QQmlEngine* engine);
    static TestHarness* of(QQmlEngine* engine);
    // Prepares an engine as the program does (import path, context
    // properties) and gives it a harness of its own.
    static TestHarness* attach(QQmlEngine* engine);

    FakeFacade* facade() const { return m_facade; }
    FakeUpdater* updater() const { return m_updater; }
    FirmwareCatalogue* catalogue() const { return m_catalogue; }
    DeviceManager* devices() const { return m_devices; }
    ConfigManager* config() const { return m_config; }
    QStringList written() const { return m_written; }
    QString tempPath() const { return m_temp.path(); }
    int language() const { return m_language; }

public slots:
    // The file dialog open now (the program's own, in a window's scene):
    // types `path` into it and accepts, as a user would. Returns the dialog's title ("(untitled)" when it has
    // none), or "" when no file dialog is open.
    QString pickFile(const QString& path);
    // How many file dialogs are shown now.
    int shownFileDialogs() const;
    // Where the file dialog shown now lies, in screen coordinates: "screen"
    // (the screen's available area), "frame" (the dialog),
    // "fileName" (the file-name field) and "accept" (the Open/Save button),
    // each {x, y, width, height}; empty when no file dialog is shown.
    QVariantMap fileDialogPlacement() const;
    // Writes `text` to the file at `path` (absolute); false when it cannot.
    bool writeFile(const QString& path, const QString& text);
    // A device appended to the collection; properties as FakeDevice's
    // (productName, serialNumber, config: {model, settingsEnable, ...}, ...).
    FakeDevice* addDevice(const QVariantMap& props);
    // The same, put at list position `at` (the devices from there on move
    // down one row), as a list changing under an open page.
    FakeDevice* insertDevice(int at, const QVariantMap& props);
    // Changes a device's state the way the back-ends do (through the
    // collection, so the list models hear of it).
    void setDeviceState(QObject* device, int state);
    // The upgrade percentage a back-end reports for a device.
    void setUpdateProgress(QObject* device, int progress);
    // Takes every device off the list (they stay alive: QML may still hold them).
    void clearDevices();
    // Makes a folder under tempPath (parents included).
    bool makeDir(const QString& relative);
    // A fresh configuration store holding `values` (written silently).
    void resetConfig(const QVariantMap& values = {});
    // What the facade's changeLang does in the program: loads the test
    // translation of that language (only Japanese has one) and retranslates.
    void setLanguage(int language);
    // Spins the event loop until queued replies are delivered.
    void flush();
    // Every file under a resource folder (":/qml"), as paths relative to it.
    QStringList resourceFiles(const QString& folder) const;
    // Every message logged (qDebug, console.log, ...) since the last call,
    // so a test can check what reached the log.
    void startLogCapture();
    QStringList capturedLog() const;
    // The warnings of the QML engine itself among them (script and binding
    // errors, "QML Image: Cannot open ..."), not the pages' console.warn.
    QStringList qmlWarnings() const;
    // The fake cloud (started on first use) with a fresh configuration that
    // points at it, plus `values`, and a fresh real session manager as
    // VyrnosApp.sessionmanager. Standing answers are back to their defaults.
    QObject* startCloud(const QVariantMap& values = {});
    // A listener on the loopback that answers nothing and counts what
    // reaches it: "http://127.0.0.1:<port>" (started on first use, its
    // count reset). A page showing an outside text that names it must
    // never connect to it.
    QString startRecorder();
    // Connections the recorder has taken since it was (re)started, and the
    // first line of each request that arrived on them.
    int recordedConnections() const { return m_recordedConnections; }
    QStringList recordedRequests() const { return m_recordedRequests; }

signals:
    void configReset();
    void languageChanged();

private:
    QQmlEngine* m_engine;
    DeviceManager* m_devices;
    ConfigManager* m_config = nullptr;
    FakeFacade* m_facade = nullptr;
    FakeUpdater* m_updater = nullptr;
    QStringList m_written;
    QTemporaryDir m_temp;
    QTranslator m_translator;
    bool m_translatorInstalled = false;
    int m_language = 0;
    TestCloud* m_cloud = nullptr;
    // The program's catalogue, asking and heard through VyrnosApp.sessionmanager.
    FirmwareCatalogue* m_catalogue = nullptr;
    QList<QMetaObject::Connection> m_catalogueReplies;
    void attachCatalogue();
    QTcpServer* m_recorder = nullptr;
    int m_recordedConnections = 0;
    QStringList m_recordedRequests;
};
