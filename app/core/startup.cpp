#include "startup.h"

#include "crashdump.h"
#include "databasemanager.h"
#include "logging.h"
#include "outsidetext.h"
#include "paths.h"
#include "screenscale.h"
#include "singleinstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <thread>

#include <dlfcn.h>

namespace vyrnos {

namespace {

struct LanguageContext
{
    QLocale locale;
    QTranslator* translator = nullptr;
    QString appDir;
    QQmlApplicationEngine* engine = nullptr;
};

LanguageContext* g_language = nullptr;
std::shared_ptr<DatabaseManager> g_database;
FacadeHooks g_facade;

const QUrl kMainUrl(QStringLiteral("qrc:/qml/main.qml"));

// Reads ~/.config/gtk-3.0/settings.ini, where desktop themes keep the user's choice.
QString gtkSetting(const char* key)
{
    const QString ini = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/gtk-3.0/settings.ini");
    if (!QFile::exists(ini))
        return QString();
    QSettings s(ini, QSettings::IniFormat);
    return s.value(QStringLiteral("Settings/") + QLatin1String(key)).toString();
}

bool isSystemDarkMode()
{
    const QString theme = qEnvironmentVariable("GTK_THEME");
    if (theme.endsWith(QLatin1String(":dark")))
        return true;
    const QString prefer = gtkSetting("gtk-application-prefer-dark-theme").toLower();
    if (prefer == QLatin1String("true") || prefer == QLatin1String("1"))
        return true;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool isHighContrast()
{
    const QString theme = qEnvironmentVariable("GTK_THEME") + gtkSetting("gtk-theme-name");
    return theme.contains(QLatin1String("HighContrast"), Qt::CaseInsensitive);
}

void printScreenInfo()
{
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        QScreen* s = screens[i];
        qInfo().nospace() << "Screen " << i << " [" << s->name() << "]"
                          << " Resolution=" << s->size().width() << "x" << s->size().height()
                          << " LogicalDPI=" << s->logicalDotsPerInch() << " PhysicalDPI=" << s->physicalDotsPerInch()
                          << " Scale=" << s->devicePixelRatio() * 100 << "%";
    }
}

// Debian's Noto Sans CJK collection (known to fontconfig) is the text font;
// the icon font is our own, generated at build time.
QString iconFontFile()
{
    return installedDataDir() + QStringLiteral("/fonts/vyrnos-icons.ttf");
}

// `iconFont` is what adding the icon font (iconFontFile) returned.
void loadFonts(QGuiApplication& app, int iconFont)
{
    const QStringList families = QFontDatabase().families();
    const QString cjk = QStringLiteral("Noto Sans CJK SC");
    if (!families.contains(cjk)) {
        qDebug() << "load NotoSansCJK-Regular.ttc fail! ";
    } else {
        QFont font(cjk);
        font.setPixelSize(16);
        app.setFont(font);
    }
    if (iconFont < 0)
        qDebug() << "load icon font fail! " << iconFontFile();
}

// Work the first frame needs anyway, done while the engine's loader thread
// reads the main window's types: the text face is opened and shaped once
// (font engines are kept per thread, so this is the GUI thread's own). At
// the size most texts use (the title bar's buttons among them), so the
// engine made here is one the first frame draws with.
void warmUpFirstFrame(QFont font)
{
    font.setPixelSize(14);
    QFontMetricsF(font).horizontalAdvance(QStringLiteral("Vyrnos"));
}

// Start-up work run on a thread of its own; wait() (or the end of the
// scope) joins it.
class StartupTask
{
public:
    explicit StartupTask(std::function<void()> fn) : m_thread(std::move(fn)) {}
    ~StartupTask() { wait(); }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// The application object comes from a module with Qt Widgets (widgetsapp.cpp),
// so that the tray icon and its menu can fall back to Qt Widgets where the
// desktop offers no native ones. Loading Qt Widgets costs start-up some tens of
// milliseconds: the module is loaded on a thread of its own from the first
// line of start-up while the facade and the crash handler are set up.
class WidgetsModule
{
public:
    WidgetsModule()
    {
        const QString beside = programDir() + QStringLiteral("/libvyrnos_widgetsapp.so");
        const QString installed = programDir() + QStringLiteral("/../lib/vyrnos/libvyrnos_widgetsapp.so");
        const QByteArray path = QFile::encodeName(QFile::exists(beside) ? beside : installed);
        m_thread = std::thread([this, path] {
            m_handle = dlopen(path.constData(), RTLD_NOW | RTLD_GLOBAL);
            if (!m_handle)
                m_error = QString::fromLocal8Bit(dlerror());
        });
    }
    ~WidgetsModule() { join(); }

    // The widgets application, or a plain one (with `error` set) when the
    // module cannot be loaded.
    std::unique_ptr<QGuiApplication> makeApplication(int& argc, char** argv, QString& error)
    {
        join();
        using Make = QGuiApplication* (*)(int*, char**);
        const auto make = m_handle ? reinterpret_cast<Make>(dlsym(m_handle, "vyrnos_make_application")) : nullptr;
        if (make)
            return std::unique_ptr<QGuiApplication>(make(&argc, argv));
        error = m_handle ? QStringLiteral("no vyrnos_make_application") : m_error;
        return std::make_unique<QGuiApplication>(argc, argv);
    }

private:
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::thread m_thread;
    void* m_handle = nullptr;
    QString m_error;
};

// An icon read from its file only when first drawn: the window's icon is
// handed to the window system when a window is made, and offscreen never, so
// start-up does not decode it (QIcon(file) reads the picture at once).
class FileIconEngine : public QIconEngine
{
public:
    FileIconEngine(QString file, QSize size) : m_file(std::move(file)), m_size(size) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) const override { return {m_size}; }
    QIconEngine* clone() const override { return new FileIconEngine(m_file, m_size); }
    QString key() const override { return QStringLiteral("FileIconEngine"); }

private:
    const QIcon& icon()
    {
        if (m_icon.isNull())
            m_icon = QIcon(m_file);
        return m_icon;
    }
    QString m_file;
    QSize m_size;
    QIcon m_icon;
};

// Runs fn once, after the main window's first frame.
void afterFirstFrame(QQmlApplicationEngine& engine, std::function<void()> fn)
{
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, [fn](QObject* obj, const QUrl&) {
        auto* window = qobject_cast<QQuickWindow*>(obj);
        if (!window)
            return;
        auto done = std::make_shared<QMetaObject::Connection>();
        *done = QObject::connect(window, &QQuickWindow::frameSwapped, window, [fn, done] {
            QObject::disconnect(*done);
            fn();
        });
    });
}

void bringToFront(QQmlApplicationEngine& engine)
{
    for (QObject* root : engine.rootObjects()) {
        auto* window = qobject_cast<QWindow*>(root);
        if (!window)
            continue;
        if (window->windowState() & Qt::WindowMinimized)
            window->showNormal();
        else
            window->show();
        window->raise();
        window->requestActivate();
    }
    qInfo() << "SingleInstance: brought to the front by a second start";
}

// For the start-up benchmark: report the first frame of the main window on
// stdout and quit.
void armStartupProbe(QQmlApplicationEngine& engine)
{
    afterFirstFrame(engine, [] {
        std::fputs("first-frame\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

}  // namespace

bool consoleRequested(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        if (argv[i] && qstrcmp(argv[i], "--console") == 0)
            return true;
    return false;
}

QString languageFileName(int language)
{
    switch (language) {
    case QLocale::Chinese:
        return QStringLiteral("/language/Vyrnos_zh.qm");
    case QLocale::Japanese:
        return QStringLiteral("/language/Vyrnos_ja.qm");
    case QLocale::Russian:
        return QStringLiteral("/language/Vyrnos_ru.qm");
    default:
        return QStringLiteral("/language/Vyrnos_en.qm");
    }
}

void setLanguage(int language)
{
    if (!g_language)
        return;
    if (language == 0)
        language = g_language->locale.language();
    g_language->translator->load(g_language->appDir + languageFileName(language));
    if (g_language->engine)
        g_language->engine->retranslate();
}

int readLanguageCode(DatabaseManager& db)
{
    // The user's own choice wins over the installation's default.
    QString code;
    db.getConfigData(QStringLiteral("language_code"), code, false);
    db.getConfigData(QStringLiteral("language_code"), code, true);
    return code.trimmed().toInt();
}

std::shared_ptr<DatabaseManager> appDatabase()
{
    if (!g_database)
        g_database = std::make_shared<DatabaseManager>();
    return g_database;
}

QMap<QString, QString> crashFormFields(DatabaseManager& db)
{
    // Not null: an absent version must still send the field (empty), which
    // the crash service expects in every report.
    QString version = QStringLiteral("");
    db.getConfigData(QStringLiteral("soft_version"), version, false);
    if (version.isNull())
        version = QStringLiteral("");
    return {{QStringLiteral("version"), version},
            {QStringLiteral("fileType"), QStringLiteral("dmp")},
            {QStringLiteral("project"), QStringLiteral("Vyrnos")},
            {QStringLiteral("terminalType"), QStringLiteral("Linux")}};
}

void setFacadeHooks(FacadeHooks hooks)
{
    g_facade = std::move(hooks);
}

int runApplication(int argc, char** argv, RegisterTypesFn registerTypes)
{
    // Only one instance per user: a second start brings the first forward.
    // The lock covers the per-user data folder too (named after the program,
    // as the application object will name it), so starts with different
    // runtime folders but one home never share the databases.
    QCoreApplication::setApplicationName(QStringLiteral("Vyrnos"));
    SingleInstance instance;
    instance.setDataDir(userDataDir());
    if (!instance.tryLock()) {
        instance.activateRunning();
        return 0;
    }
    WidgetsModule widgets;

    // Restores Qt's own message handler after everything below is destroyed,
    // so that nothing logs through spdlog once its registry may be gone.
    struct HandlerGuard
    {
        ~HandlerGuard() { qInstallMessageHandler(nullptr); }
    } handlerGuard;

    const bool console = consoleRequested(argc, argv);
    applyScreenScaleFactors();
    QCoreApplication::setAttribute(Qt::AA_SetPalette, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

    // Crash reporting comes first so that the rest of start-up is covered.
    // The facade and its managers come first; its database manager serves
    // start-up from here on.
    std::shared_ptr<DatabaseManager> ownDb;
    DatabaseManager* db = g_facade.create ? g_facade.create() : nullptr;
    if (!db) {
        ownDb = appDatabase();
        db = ownDb.get();
    }
    db->sysConfigInit();
    {
        QString url;
        db->getConfigData(QStringLiteral("error_report_url"), url, false);
        crash::setCrashUploadUrl(url);
        const QMap<QString, QString> fields = crashFormFields(*db);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            crash::addCrashFormField(it.key(), it.value());
    }

    qputenv("QT_PLATFORM_THEME", "");
    qputenv("QT_HIGH_CONTRAST", "0");

    // A widgets application: where the desktop offers no native tray icon
    // and menu, Qt falls back to Qt Widgets, which needs this application
    // class. (File dialogs are the program's own, in its Qt Quick scene.)
    QString widgetsError;
    const std::unique_ptr<QGuiApplication> application = widgets.makeApplication(argc, argv, widgetsError);
    QGuiApplication& app = *application;
    // Without a display there is no OpenGL; Qt Quick then draws in software.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The installed fonts (fontconfig lists every one) and the image format
    // plugins are read, and the icon font added, while the engine and the
    // logging start; all are shared by all threads and thread-safe. A first
    // picture is decoded too, which loads and binds the picture reader
    // (libpng, zlib) for the whole process, so the main window's pictures
    // decode at once.
    int iconFont = -1;
    StartupTask scan([&iconFont] {
        QFontDatabase().families();
        iconFont = QFontDatabase::addApplicationFont(iconFontFile());
        QImageReader::supportedImageFormats();
        QImage(QStringLiteral(":/image/logo.png"));
    });
    // The engine goes before the facade, the facade before the application.
    struct FacadeRelease
    {
        ~FacadeRelease()
        {
            if (g_facade.release)
                g_facade.release();
            g_facade.release = nullptr;
        }
    } facadeRelease;
    QQmlApplicationEngine engine;
    guardQmlEngine(engine);
    QCoreApplication::setApplicationName(QStringLiteral("Vyrnos"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("Corvanthe"));
    // The window's icon, and the menu entry (Vyrnos.desktop) the desktop
    // matches the window to.
    QGuiApplication::setWindowIcon(QIcon(new FileIconEngine(QStringLiteral(":/image/logo.png"), QSize(64, 64))));
    QGuiApplication::setDesktopFileName(QStringLiteral("Vyrnos"));

    setupLogging(console);
    installMessageHandler();
    for (const QString& problem : instance.lockProblems())
        qWarning().noquote() << "SingleInstance:" << problem;
    qInfo().noquote() << "Data folder:" << installedDataDir();
    if (!widgetsError.isEmpty())
        qWarning().noquote() << "Qt Widgets not loaded (" + widgetsError
                + "): the tray icon shows only where the desktop has a native one";

    printScreenInfo();
    qInfo().noquote() << "Dark Mode:" << (isSystemDarkMode() ? "ON" : "OFF");
    qInfo().noquote() << "High Contrast:" << (isHighContrast() ? "ON" : "OFF");
    qInfo().noquote() << "Current window color:" << QGuiApplication::palette().color(QPalette::Window).name();

    // The per-user databases open (and are checked) on a thread while the
    // engine imports Qt Quick; nothing else uses them until the wait below.
    // After the screen lines, so the log keeps its order.
    StartupTask userDatabases([db] { db->init(); });

    engine.rootContext()->setContextProperty(QStringLiteral("appDir"), installedDataDir());
    engine.rootContext()->setContextProperty(QStringLiteral("documentDir"), userDataDir());

    if (registerTypes)
        registerTypes(engine, *db);
    engine.addImportPath(QStringLiteral("qrc:/qml/import"));

    // The main window's types load on the engine's loader thread from here;
    // the rest of start-up (database, translation, fonts) runs meanwhile,
    // and engine.load() below picks up the loaded types.
    {
        QQmlComponent modules(&engine);
        modules.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nQtObject {}\n", QUrl());
    }
    QQmlComponent typePreload(&engine);
    typePreload.loadUrl(kMainUrl, QQmlComponent::Asynchronous);

    QObject::connect(&instance, &SingleInstance::activateRequested, &engine, [&engine] { bringToFront(engine); });
    instance.listen();

    QTranslator translator;
    LanguageContext language{QLocale(), &translator, installedDataDir(), &engine};
    g_language = &language;

    userDatabases.wait();

    setLanguage(readLanguageCode(*db));
    QCoreApplication::installTranslator(&translator);

    scan.wait();
    loadFonts(app, iconFont);
    warmUpFirstFrame(app.font());

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [](QObject* obj, const QUrl& url) {
            if (!obj && url == kMainUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    if (!qEnvironmentVariableIsEmpty("VYRNOS_STARTUP_PROBE"))
        armStartupProbe(engine);

    engine.load(kMainUrl);
    const int rc = app.exec();
    g_language = nullptr;
    return rc;
}

}  // namespace vyrnos
