/*
 * Builds each engine's test environment. registerTestTypes exposes the program's types and gives
 * QML the harness's facade, updater and catalogue as singletons, found through the TestHarness
 * stored as a property on the engine. The constructor wires a real DeviceManager and ConfigManager
 * into a FakeFacade. It routes the FirmwareCatalogue's requests and replies through whatever
 * session object the facade holds, rewiring whenever that session changes. resetConfig swaps the
 * configuration store and pushes it to the facade; startCloud builds on it, while other slots
 * drive devices, capture the log, count loopback connections and operate file dialogs found in
 * visible windows.
 */
#include "harness.h"

#include "markupcheck.h"
#include "foldermodel.h"
#include "outsidetext.h"
#include "testcloud.h"

#include "cloud/firmwarecatalogue.h"
#include "cloud/sessionmanager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtQml>

#if __has_include("devicelistmodel.h")
#include "devicelistmodel.h"
// Lets registerTestTypes include the list models only when their header is present.
#define VYRNOS_HAVE_LIST_MODELS 1
#endif

namespace {

// The message handler state is process-wide and shared by every harness; captureMessage fills both
// lists.
QtMessageHandler g_previousHandler = nullptr;
QStringList g_captured;
QStringList g_qmlWarnings;

// What the QML engine warns of itself: a script or binding error, a type
// it cannot make, a picture it cannot open. The pages' own console.warn
// lines carry no document location and are not among them.
bool isQmlWarning(QtMsgType type, const QString& text)
{
    // Debug and info messages never count, even when their text matches.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    // Matches text that starts with a qrc: or file: path ending in .qml or .js, optionally with
    // :line, text that starts with "QML ", or text containing ReferenceError, TypeError or
    // SyntaxError.
    static const QRegularExpression engine(
        QStringLiteral("^(qrc|file):[^ ]*\\.(qml|js)(:\\d+)?|^QML |(Reference|Type|Syntax)Error"));
    return engine.match(text).hasMatch();
}

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Every message is kept before the check, so the QML warnings are always a subset of the
    // captured log.
    g_captured.append(text);
    if (isQmlWarning(type, text))
        g_qmlWarnings.append(text);
    // Chains to the handler installed before, so messages still reach their usual output.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

template <typename T> QObject* fromHarness(QQmlEngine* engine, T* (*pick)(TestHarness*))
{
    // of reads the engine property the constructor sets, so the harness must exist before QML
    // first asks for a singleton.
    QObject* o = pick(TestHarness::of(engine));
    // C++ ownership keeps the QML engine from deleting harness-owned objects when the singleton is
    // released.
    QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    return o;
}

}  // namespace

void registerTestTypes()
{
    registerDeviceMetaTypes();
    qmlRegisterType<DeviceManager>("Vyrnos", 1, 0, "DeviceManager");
    qmlRegisterType<ConfigManager>("Vyrnos", 1, 0, "ConfigManager");
    qmlRegisterType<AbstractDevice>("Vyrnos", 1, 0, "AbstractDevice");
    qmlRegisterType<FolderModel>("Vyrnos", 1, 0, "FolderModel");
    // Exposes AbstractDevice's enums to QML under the name Device without allowing instances.
    qmlRegisterUncreatableMetaObject(AbstractDevice::staticMetaObject, "Vyrnos", 1, 0, "Device",
                                     QStringLiteral("device states and kinds"));
    qmlRegisterUncreatableType<FakeDevice>("VyrnosTest", 1, 0, "FakeDevice", "added through TestHarness");
    qmlRegisterUncreatableType<TestCloud>("VyrnosTest", 1, 0, "TestCloud", "started through TestHarness");
    vyrnos::test::registerMarkupCheck("VyrnosTest");
    qmlRegisterSingletonType<TestHarness>("VyrnosTest", 1, 0, "TestHarness", [](QQmlEngine* e, QJSEngine*) {
        return fromHarness<TestHarness>(e, [](TestHarness* h) { return h; });
    });
    qmlRegisterSingletonType<FakeFacade>("Vyrnos", 1, 0, "VyrnosApp", [](QQmlEngine* e, QJSEngine*) {
        return fromHarness<FakeFacade>(e, [](TestHarness* h) { return h->facade(); });
    });
    qmlRegisterSingletonType<FakeUpdater>("Vyrnos", 1, 0, "Updater", [](QQmlEngine* e, QJSEngine*) {
        return fromHarness<FakeUpdater>(e, [](TestHarness* h) { return h->updater(); });
    });
    qmlRegisterSingletonType<FirmwareCatalogue>("Vyrnos", 1, 0, "FirmwareCatalogue", [](QQmlEngine* e, QJSEngine*) {
        return fromHarness<FirmwareCatalogue>(e, [](TestHarness* h) { return h->catalogue(); });
    });
#ifdef VYRNOS_HAVE_LIST_MODELS
    // The program's own list models, over the harness's device collection.
    registerDeviceListModels();
#endif
}

TestHarness* TestHarness::attach(QQmlEngine* engine)
{
    vyrnos::guardQmlEngine(*engine);
    engine->addImportPath(QStringLiteral("qrc:/qml/import"));
    engine->rootContext()->setContextProperty(QStringLiteral("appDir"), QCoreApplication::applicationDirPath());
    // The harness is the engine's child and is deleted with it.
    auto* harness = new TestHarness(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("documentDir"), harness->tempPath());
    return harness;
}

TestHarness::TestHarness(QQmlEngine* engine) : QObject(engine), m_engine(engine), m_devices(new DeviceManager(this))
{
    // m_facade is still null here, so resetConfig skips replaceConfig; the facade receives the
    // store through its constructor instead.
    resetConfig();
    m_facade = new FakeFacade(m_devices, m_config);
    m_facade->setParent(this);
    m_updater = new FakeUpdater(this);
    QQmlEngine::setObjectOwnership(m_facade, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_devices, QQmlEngine::CppOwnership);
    // The facade's changeLang does nothing on its own; here it drives setLanguage.
    connect(m_facade, &FakeFacade::changeLang, this, &TestHarness::setLanguage);
    m_catalogue = new FirmwareCatalogue(this);
    // The reader looks up m_config at each call, so it follows stores swapped in later by
    // resetConfig.
    m_catalogue->setConfigReader([this](const QString& key) { return m_config->getConfig(key); });
    attachCatalogue();
    // Each new session rewires the catalogue's replies and requests.
    connect(m_facade, &FakeFacade::sessionManagerChanged, this, &TestHarness::attachCatalogue);
    engine->setProperty("vyrnosTestHarness", QVariant::fromValue<QObject*>(this));
}

// The catalogue hears the session a test hands the facade (the real one of
// startCloud or a QML stand-in with the same signals) and asks through it.
void TestHarness::attachCatalogue()
{
    // Connections to the previous session are dropped first, so a replaced session can no longer
    // feed the catalogue.
    for (const QMetaObject::Connection& c : m_catalogueReplies)
        disconnect(c);
    m_catalogueReplies.clear();
    QObject* session = m_facade->sessionmanager();
    FirmwareCatalogue::Requests r;
    if (session) {
        const QMetaObject* from = session->metaObject();
        const QMetaObject* to = m_catalogue->metaObject();
        const auto link = [&](const char* signal, const char* slot) {
            // Signals are looked up by signature at run time, so any object with matching signals
            // works as well as a SessionManager; a missing signal is skipped.
            const int s = from->indexOfSignal(signal);
            if (s >= 0)
                m_catalogueReplies << connect(session, from->method(s), m_catalogue, to->method(to->indexOfSlot(slot)));
        };
        link("getFirmVersionStrApiRep(QString,QString)", "storeReply(QString,QString)");
        link("getFirmVersionRep(QString)", "storeVersions(QString)");
    }
    // Guarded pointers let the closures outlive the session: once it is destroyed both are null
    // and a request does nothing.
    QPointer<QObject> target(session);
    QPointer<SessionManager> real(qobject_cast<SessionManager*>(session));
    r.ask = [target, real](const QString& slug, const QVariantMap& query) {
        // A SessionManager is called directly; any other object is invoked by name with QVariant
        // arguments, the form QML functions take.
        if (real)
            real->httpGetSoftVersionStrApi(slug, query);
        else if (target)
            QMetaObject::invokeMethod(target, "httpGetSoftVersionStrApi", Q_ARG(QVariant, slug),
                                      Q_ARG(QVariant, query));
    };
    r.fetchUpdater = [target, real](const QString& url, const QString& md5) {
        if (real)
            emit real->downLoadFirmStart(url, md5, QStringLiteral("updater"));
        else if (target)
            QMetaObject::invokeMethod(target, "downLoadFirmStart", Q_ARG(QVariant, url), Q_ARG(QVariant, md5),
                                      Q_ARG(QVariant, QStringLiteral("updater")));
    };
    // Installed even with no session, in which case both closures do nothing.
    m_catalogue->setRequests(std::move(r));
}

TestHarness* TestHarness::of(QQmlEngine* engine)
{
    // Null when the engine was never given a harness.
    return qobject_cast<TestHarness*>(engine->property("vyrnosTestHarness").value<QObject*>());
}

FakeDevice* TestHarness::insertDevice(int at, const QVariantMap& props)
{
    FakeDevice* d = addDevice(props);
    QList<AbstractDevice*> list = m_devices->devices()->snapshot();
    list.removeAll(d);
    // qBound clamps the position: with 3 other devices, at 9 puts it last at index 3 and a
    // negative at puts it first.
    list.insert(qBound(0, at, int(list.size())), d);
    // The device has already been appended; the reset moves it, so listeners rebuild rather than
    // seeing it stay at the end.
    emit m_devices->preDeviceReset();
    m_devices->devices()->reset(list);
    emit m_devices->postDeviceReset();
    return d;
}

FakeDevice* TestHarness::addDevice(const QVariantMap& props)
{
    auto* d = new FakeDevice(m_devices);
    QQmlEngine::setObjectOwnership(d, QQmlEngine::CppOwnership);
    for (auto it = props.begin(); it != props.end(); ++it) {
        // state and count go through their setters; other keys are set as Qt properties by name,
        // so an unknown name becomes a dynamic property.
        if (it.key() == QLatin1String("state"))
            d->setState(it.value().toInt());
        else if (it.key() == QLatin1String("count"))
            d->setCount(it.value().toInt());
        else
            d->setProperty(it.key().toUtf8().constData(), it.value());
    }
    // Appended only after every property is set, so listeners see the device complete.
    m_devices->appendDevice(d);
    return d;
}

void TestHarness::setDeviceState(QObject* device, int state)
{
    // Objects that are not devices are ignored.
    if (auto* d = qobject_cast<AbstractDevice*>(device))
        m_devices->setStateByPtr(d, state);
}

void TestHarness::setUpdateProgress(QObject* device, int progress)
{
    auto* d = qobject_cast<AbstractDevice*>(device);
    if (!d)
        return;
    d->setUpdateProgress(progress);
    // As a back-end tells its unit list.
    if (const DeviceListPtr list = d->getCascades())
        if (const int i = list->indexOf(d); i >= 0)
            emit list->postUpdateProgressChanged(i);
}

void TestHarness::clearDevices()
{
    // Each device is set to state 0 before the collection removes disconnected devices.
    m_devices->forEach([](AbstractDevice* d) { d->setState(0); });
    m_devices->removeDisconnected();
}

void TestHarness::resetConfig(const QVariantMap& values)
{
    ConfigManager* old = m_config;
    // deleteLater keeps the old store alive until the event loop runs, so bindings on it can still
    // be re-evaluated during this call.
    m_config = new ConfigManager(this);
    QQmlEngine::setObjectOwnership(m_config, QQmlEngine::CppOwnership);
    // Values go in silently and before the callback is set, so they never appear in written.
    for (auto it = values.begin(); it != values.end(); ++it)
        m_config->setConfigSilently(it.key(), it.value().toString());
    m_written.clear();
    // Each later write appends key=value, e.g. setting lang to 1 adds "lang=1".
    m_config->setChangeCallback([this](const QString& k, const QString& v) { m_written << k + QLatin1Char('=') + v; });
    if (m_facade)
        m_facade->replaceConfig(m_config);
    if (old)
        old->deleteLater();
    // configReset is the notify signal of both config and written.
    emit configReset();
}

void TestHarness::setLanguage(int language)
{
    m_language = language;
    // The previous translation is removed first, so switching to a language without one falls back
    // to the source text.
    if (m_translatorInstalled) {
        QCoreApplication::removeTranslator(&m_translator);
        m_translatorInstalled = false;
    }
    // Only Japanese loads a file; a failed load leaves no translator installed.
    if (language == QLocale::Japanese && m_translator.load(QStringLiteral(VYRNOS_QML_TEST_JA_QM))) {
        QCoreApplication::installTranslator(&m_translator);
        m_translatorInstalled = true;
    }
    // retranslate re-evaluates the translated strings of loaded pages.
    m_engine->retranslate();
    emit languageChanged();
}

QString TestHarness::startRecorder()
{
    // The count and requests start over on every call, even when the server already runs.
    m_recordedConnections = 0;
    m_recordedRequests.clear();
    if (!m_recorder) {
        m_recorder = new QTcpServer(this);
        // listen picks a free port on the loopback; a failure returns an empty string.
        if (!m_recorder->listen(QHostAddress::LocalHost))
            return QString();
        connect(m_recorder, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_recorder->nextPendingConnection()) {
                ++m_recordedConnections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // Each readyRead keeps at most one complete line; for HTTP the first is the
                    // request line, e.g. GET /x HTTP/1.1.
                    if (s->canReadLine())
                        m_recordedRequests << QString::fromLatin1(s->readLine()).trimmed();
                });
                // Sockets delete themselves once the peer disconnects.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(m_recorder->serverPort());
}

void TestHarness::flush()
{
    // Several short rounds also deliver replies queued while earlier replies were handled.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool TestHarness::makeDir(const QString& relative)
{
    // mkpath creates missing parents and is also true when the folder already exists.
    return QDir(m_temp.path()).mkpath(relative);
}

QStringList TestHarness::resourceFiles(const QString& folder) const
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(folder.size() + 1));
    files.sort();
    return files;
}

void TestHarness::startLogCapture()
{
    // Installed once; later calls only start the list over.
    static const bool installed = [] {
        // The static initialiser runs this only on the first call, so captureMessage never becomes
        // its own previous handler.
        g_previousHandler = qInstallMessageHandler(captureMessage);
        return true;
    }();
    Q_UNUSED(installed)
    g_captured.clear();
    g_qmlWarnings.clear();
}

QStringList TestHarness::capturedLog() const
{
    return g_captured;
}

QStringList TestHarness::qmlWarnings() const
{
    return g_qmlWarnings;
}

QObject* TestHarness::startCloud(const QVariantMap& values)
{
    if (!m_cloud) {
        m_cloud = new TestCloud(this);
        QQmlEngine::setObjectOwnership(m_cloud, QQmlEngine::CppOwnership);
        // A failed start is only logged; the cloud object is kept and used.
        if (!m_cloud->start())
            qWarning("TestHarness: the fake cloud cannot listen");
    }
    // The cloud's settings go in first, so entries in values win for the same key.
    QVariantMap all;
    const auto cfg = m_cloud->config();
    for (auto it = cfg.begin(); it != cfg.end(); ++it)
        all.insert(it.key(), it.value());
    for (auto it = values.begin(); it != values.end(); ++it)
        all.insert(it.key(), it.value());
    resetConfig(all);
    // The new session reads settings from the store just made; a missing key gives an empty
    // string.
    m_cloud->renewSession([this](const QString& key) {
        const QVariant v = m_config ? m_config->getConfig(key) : QVariant();
        return v.isValid() ? v.toString() : QString();
    });
    // Setting the session also fires sessionManagerChanged, which attaches the catalogue to it.
    m_facade->setSessionmanager(m_cloud->session());
    return m_cloud;
}

namespace {
// The panels of the file dialogs shown now, in every window.
void collectPanels(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    // Only visible items named fileDialogPanel count, and the walk continues into their children.
    if (item->objectName() == QLatin1String("fileDialogPanel") && item->isVisible())
        out << item;
    for (QQuickItem* child : item->childItems())
        collectPanels(child, out);
}
QList<QQuickItem*> fileDialogsShown()
{
    QList<QQuickItem*> out;
    // Hidden windows and windows without a Quick scene are skipped; the order follows the window
    // list, then depth-first item order.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* qw = qobject_cast<QQuickWindow*>(w); qw && qw->isVisible())
            collectPanels(qw->contentItem(), out);
    return out;
}
QObject* dialogOf(QQuickItem* panel)
{
    return panel ? panel->property("dialog").value<QObject*>() : nullptr;
}
QVariantMap rectMap(const QRect& r)
{
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}
QRect onScreen(const QQuickItem* item)
{
    if (!item || !item->isVisible())
        return QRect();
    // Maps the item's origin to global coordinates and rounds outward to whole pixels; a hidden or
    // missing item gives an empty rect.
    return QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height())).toAlignedRect();
}
}  // namespace

int TestHarness::shownFileDialogs() const
{
    return fileDialogsShown().size();
}

QVariantMap TestHarness::fileDialogPlacement() const
{
    const QList<QQuickItem*> shown = fileDialogsShown();
    if (shown.isEmpty())
        return {};
    // The last panel in walk order counts as the dialog shown now.
    QQuickItem* panel = shown.last();
    QObject* dialog = dialogOf(panel);
    QWindow* window = panel->window();
    // Falls back to the primary screen when the panel's window reports none.
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    auto item = [dialog](const char* name) {
        return dialog ? dialog->property(name).value<QQuickItem*>() : nullptr;
    };
    // frame measures the panel's parent item when there is one, otherwise the panel itself.
    return {{QStringLiteral("screen"), rectMap(screen ? screen->availableGeometry() : QRect())},
            {QStringLiteral("frame"), rectMap(onScreen(panel->parentItem() ? panel->parentItem() : panel))},
            {QStringLiteral("fileName"), rectMap(onScreen(item("nameField")))},
            {QStringLiteral("accept"), rectMap(onScreen(item("acceptButton")))}};
}

QString TestHarness::pickFile(const QString& path)
{
    const QList<QQuickItem*> shown = fileDialogsShown();
    QObject* dialog = shown.isEmpty() ? nullptr : dialogOf(shown.last());
    if (!dialog)
        return QString();
    const QString title = dialog->property("title").toString();
    // choose is invoked by name with a QVariant, the form QML methods take; its result is not
    // checked.
    QMetaObject::invokeMethod(dialog, "choose", Q_ARG(QVariant, path));
    return title.isEmpty() ? QStringLiteral("(untitled)") : title;
}

bool TestHarness::writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    // Success means the whole UTF-8 encoding was written; WriteOnly replaces any earlier content.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}
