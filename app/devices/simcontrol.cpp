/*
 * Serves the simulator's control socket. The server accepts per-user local connections and reads
 * newline-ended JSON requests, and handle dispatches each one by its "cmd" field. Device commands
 * go to functions the simulator exports, which are looked up by name in the running program at
 * each request. "list" also reports the devices the DeviceManager holds. Every answer is one
 * compact JSON line with an "ok" field; failures add "error".
 */
#include "simcontrol.h"

#include "abstractdevice.h"
#include "devicemanager.h"

#include <orvix/orvix.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PlugJsonFn = int (*)(const char*, char*, size_t);
using UnplugFn = int (*)(const char*);
using ListFn = char* (*)();
using FreeFn = void (*)(char*);
using UnitsFn = char* (*)(const char*);
using RecableFn = int (*)(const char*, const char*, char*, size_t);
using CutFn = int (*)(const char*, int);

template <typename F> F simSymbol(const char* name)
{
    // The library is initialised first so the simulator is loaded before the lookup. Without it
    // the symbol is null and the command reports that the simulator cannot do it.
    orvix::hid::init();  // loads the simulator under VYRNOS_DEVSIM
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

QByteArray answer(const QJsonObject& o)
{
    // Compact JSON has no line breaks, so the added newline makes each answer exactly one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray failure(const QString& why)
{
    return answer(QJsonObject{{"ok", false}, {"error", why}});
}

// A folder only this user can use, made when missing.
QString privateFolder(const QString& dir)
{
    QDir().mkpath(dir);
    struct stat st
    {
    };
    const QByteArray d = QFile::encodeName(dir);
    // lstat does not follow links, so a symlink in place of the folder is refused, as is a folder
    // owned by another user.
    if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    // Access for group or others is removed; if chmod fails, no folder is returned.
    if ((st.st_mode & 077) != 0 && ::chmod(d.constData(), 0700) != 0)
        return QString();
    return dir;
}

}  // namespace

SimControlServer::SimControlServer(DeviceManager* devices, QObject* parent)
    : QObject(parent), m_devices(devices), m_server(new QLocalServer(this))
{
    // Limits who can connect to the socket to the owning user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server, &QLocalServer::newConnection, this, [this] { onConnection(); });
}

SimControlServer::~SimControlServer()
{
    m_server->close();
}

QString SimControlServer::socketPath()
{
    const QString explicitPath = qEnvironmentVariable("VYRNOS_DEVSIM_SOCKET");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder that is set but missing falls back to the private temporary folder, named
    // with the numeric user id.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = privateFolder(QDir::tempPath() + QStringLiteral("/vyrnos-%1").arg(::getuid()));
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/vyrnos-devsim.sock");
}

bool SimControlServer::listen()
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        qWarning() << "Simulator control: no private folder for the control socket";
        return false;
    }
    {
        // Another running program owns a live socket: leave it alone.
        QLocalSocket probe;
        // The probe has to come before removeServer, because removing first would delete the
        // socket of a program that is still listening.
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            qWarning().noquote() << "Simulator control: another program listens on" << path;
            return false;
        }
    }
    // Only a socket file left over with nothing listening is removed here.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qWarning().noquote() << "Simulator control: cannot listen on" << path << ":" << m_server->errorString();
        return false;
    }
    qInfo().noquote() << "Simulator control socket:" << path;
    return true;
}

bool SimControlServer::isListening() const
{
    return m_server->isListening();
}

void SimControlServer::onConnection()
{
    // Drains every pending connection, since one signal can stand for several.
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
            while (s->canReadLine()) {
                // Each complete line gets its answer written and flushed at once, in request
                // order.
                const QByteArray line = s->readLine(1 << 20);
                s->write(handle(line.trimmed()));
                s->flush();
            }
            // A request without a line end that outgrows any device is dropped.
            if (s->bytesAvailable() > (1 << 20)) {
                s->write(failure(QStringLiteral("request too long")));
                s->disconnectFromServer();
            }
        });
    }
}

QByteArray SimControlServer::handle(const QByteArray& request)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(request, &err);
    // The error text and offset from the JSON parser go back to the client.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return failure(
            QStringLiteral("request is not a JSON object: %1 at offset %2").arg(err.errorString()).arg(err.offset));
    const QJsonObject req = doc.object();
    const QString cmd = req.value("cmd").toString();

    if (cmd == QLatin1String("plug")) {
        auto plug = simSymbol<PlugJsonFn>("devsim_plug_json");
        if (!plug)
            return failure(QStringLiteral("the simulator cannot plug devices"));
        if (!req.value("device").isObject())
            return failure(QStringLiteral("plug: \"device\" must be a JSON object"));
        const QByteArray device = QJsonDocument(req.value("device").toObject()).toJson(QJsonDocument::Compact);
        // The zeroed buffer keeps the reason a terminated string even when the simulator writes
        // none.
        char why[512] = {0};
        const int n = plug(device.constData(), why, sizeof why);
        if (n < 0)
            return failure(QStringLiteral("plug: %1").arg(QString::fromUtf8(why)));
        // A non-negative result is returned as the number of devices plugged.
        return answer(QJsonObject{{"ok", true}, {"plugged", n}});
    }
    if (cmd == QLatin1String("unplug")) {
        auto unplug = simSymbol<UnplugFn>("devsim_unplug");
        if (!unplug)
            return failure(QStringLiteral("the simulator cannot unplug devices"));
        const QString path = req.value("path").toString();
        if (path.isEmpty())
            return failure(QStringLiteral("unplug: no \"path\""));
        if (!unplug(path.toUtf8().constData()))
            return failure(QStringLiteral("unplug: no simulated device at '%1'").arg(path));
        return answer(QJsonObject{{"ok", true}});
    }
    if (cmd == QLatin1String("units")) {
        auto units = simSymbol<UnitsFn>("devsim_units_json");
        auto release = simSymbol<FreeFn>("devsim_free");
        if (!units || !release)
            return failure(QStringLiteral("the simulator cannot read units"));
        const QString path = req.value("path").toString();
        // An empty path is passed on as an empty string; a null result is reported as no protocol
        // device at that path.
        char* text = units(path.toUtf8().constData());
        if (!text)
            return failure(QStringLiteral("units: no protocol device at '%1'").arg(path));
        // The text is copied into the QByteArray and parsed before release frees it.
        const QJsonArray list = QJsonDocument::fromJson(QByteArray(text)).object().value("units").toArray();
        release(text);
        return answer(QJsonObject{{"ok", true}, {"units", list}});
    }
    if (cmd == QLatin1String("recable")) {
        auto recable = simSymbol<RecableFn>("devsim_recable_json");
        if (!recable)
            return failure(QStringLiteral("the simulator cannot re-cable devices"));
        const QString path = req.value("path").toString();
        if (path.isEmpty() || !req.value("units").isArray())
            return failure(QStringLiteral("recable: needs \"path\" and a \"units\" array"));
        const QByteArray units = QJsonDocument(req.value("units").toArray()).toJson(QJsonDocument::Compact);
        char why[512] = {0};
        if (!recable(path.toUtf8().constData(), units.constData(), why, sizeof why))
            return failure(QStringLiteral("recable: %1").arg(QString::fromUtf8(why)));
        return answer(QJsonObject{{"ok", true}});
    }
    if (cmd == QLatin1String("cut")) {
        auto cut = simSymbol<CutFn>("devsim_cut_upgrade_at");
        if (!cut)
            return failure(QStringLiteral("the simulator cannot cut upgrades"));
        const QString path = req.value("path").toString();
        // A missing or non-integer percent becomes -1 and is refused with the range message.
        const int percent = req.value("percent").toInt(-1);
        if (percent < 0 || percent > 100)
            return failure(QStringLiteral("cut: \"percent\" must be 0 to 100"));
        if (!cut(path.toUtf8().constData(), percent))
            return failure(QStringLiteral("cut: no protocol device at '%1'").arg(path));
        return answer(QJsonObject{{"ok", true}});
    }
    if (cmd == QLatin1String("list")) {
        auto list = simSymbol<ListFn>("devsim_list_json");
        auto release = simSymbol<FreeFn>("devsim_free");
        QJsonArray simulated;
        // Without the simulator's list functions, "simulated" is an empty array while "listed" is
        // still filled.
        if (list && release) {
            char* text = list();
            // A null text from the simulator is read as an empty object.
            simulated = QJsonDocument::fromJson(QByteArray(text ? text : "{}")).object().value("devices").toArray();
            release(text);
        }
        QJsonArray listed;
        if (m_devices) {
            m_devices->forEach([&listed](AbstractDevice* d) {
                listed.append(QJsonObject{
                    {"path", d->getPath()},
                    {"serial", d->getSerialNumber().isEmpty() ? d->getSerialNumberUsb() : d->getSerialNumber()},
                    {"name", d->getProductName()},
                    {"model", d->getConfig(QStringLiteral("model")).toString()},
                    {"state", d->getState()}});
            });
        }
        return answer(QJsonObject{{"ok", true}, {"simulated", simulated}, {"listed", listed}});
    }
    return failure(QStringLiteral("unknown command '%1' (plug, unplug, list, units, recable, cut)").arg(cmd));
}
