#include "cloud/upgradecoordinator.h"

#include "abstractdevice.h"
#include "cloud/sessionmanager.h"
#include "devicelist.h"
#include "logtext.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kStateOffline = AbstractDevice::Offline;
constexpr int kStateOnline = AbstractDevice::Online;
constexpr int kStateFlashing = AbstractDevice::Updating;
constexpr int kStateDownloading = AbstractDevice::Downloading;
constexpr int kUpdateSuccess = 3;
constexpr int kUpdateFailed = 4;

const char* const kDisconnected = "device disconnected";

// File-check workers running in the process.
std::atomic<int> g_checkWorkers{0};

bool isWebSource(const QString& source)
{
    return source.startsWith(QLatin1String("http"));
}

QList<AbstractDevice*> unitsOf(AbstractDevice* dev)
{
    QList<AbstractDevice*> units;
    if (const DeviceListPtr list = dev->getCascades())
        units = list->snapshot();
    if (units.isEmpty())
        units.append(dev);
    units.removeAll(nullptr);
    return units;
}

}  // namespace

UpgradeCoordinator::UpgradeCoordinator(QObject* parent) : QObject(parent) {}

UpgradeCoordinator::~UpgradeCoordinator()
{
    // A worker still checking is not waited for (the program may be
    // quitting): it is told to stop, reports to no one and drops what it
    // made.
    for (auto& c : m_checks) {
        std::lock_guard<std::mutex> lock(c.second->lock);
        c.second->owner = nullptr;
        c.second->cancel.store(true);
    }
    m_checks.clear();
    for (Run& r : m_runs)
        for (const auto& c : r.connections)
            QObject::disconnect(c);
}

void UpgradeCoordinator::setSessionManager(SessionManager* session)
{
    QObject::disconnect(m_downloadConnection);
    m_session = session;
    if (session)
        m_downloadConnection = connect(session, &SessionManager::downLoadFirmFinish, this,
                                       [this](QString url, QString path) { onDownloadFinished(url, path); });
}

QString UpgradeCoordinator::takeSnapshot(const QString& file, const QString& folder, const QString& md5,
                                         const AbstractDevice::FileCheck& check, const std::atomic_bool& cancel,
                                         QString* why, bool* mismatch, bool* refusedByCheck)
{
    *mismatch = false;
    *refusedByCheck = false;
    const QString stopped = QStringLiteral("the check of the firmware file was stopped");
    // Opened once: whatever the path names later, the kind, the size, the
    // check and the copy are of this file. Without blocking, as a FIFO or a
    // device node opened for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = QStringLiteral("the firmware file cannot be read");
        return QString();
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = QStringLiteral("the firmware file is not a regular file");
        return QString();
    }
    // The size and the head first: nothing is copied of a file no loader takes.
    if (st.st_size > kMaxFirmwareBytes) {
        *why = QStringLiteral("the firmware file is too large (%1 bytes; no firmware package has more than %2)")
                   .arg(qint64(st.st_size))
                   .arg(kMaxFirmwareBytes);
        return QString();
    }
    const QString opened = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (check && QFileInfo::exists(opened)) {
        const QString problem = check(opened);
        if (!problem.isEmpty()) {
            *refusedByCheck = true;
            *why = problem;
            return QString();
        }
    }
    if (cancel.load()) {
        *why = stopped;
        return QString();
    }
    // A name of our own: the file's name (an address's, a user's) is no
    // part of it.
    const QString part = folder + QStringLiteral("/firmware.part");
    QFile out(part);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = QStringLiteral("no private copy of the firmware file can be made: %1").arg(out.errorString());
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    int readError = 0;
    bool ok = true;
    for (;;) {
        if (cancel.load()) {
            out.close();
            dropSnapshot(part);
            *why = stopped;
            return QString();
        }
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            readError = errno;
            break;
        }
        if (n == 0)
            break;
        total += n;
        // Grown since it was measured: no more than any loader takes.
        if (total > kMaxFirmwareBytes) {
            out.close();
            dropSnapshot(part);
            *why = QStringLiteral("the firmware file is too large (no firmware package has more than %1 bytes)")
                       .arg(kMaxFirmwareBytes);
            return QString();
        }
        hash.addData(chunk.constData(), int(n));
        if (out.write(chunk.constData(), n) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && readError == 0 && out.flush();
    out.close();
    if (!ok) {
        *why = readError != 0 ? QStringLiteral("the firmware file cannot be read")
                              : QStringLiteral("no private copy of the firmware file can be made: %1")
                                    .arg(out.errorString());
        dropSnapshot(part);
        return QString();
    }
    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (!md5.isEmpty() && digest.compare(md5.trimmed(), Qt::CaseInsensitive) != 0) {
        *mismatch = true;
        *why = QStringLiteral("the file does not match its MD5");
        dropSnapshot(part);
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + digest + QStringLiteral(".bin");
    if (!QFile::rename(part, path)) {
        *why = QStringLiteral("no private copy of the firmware file can be made");
        dropSnapshot(part);
        return QString();
    }
    // The bytes handed over are checked, whatever the file held before.
    if (check && !cancel.load()) {
        const QString problem = check(path);
        if (!problem.isEmpty()) {
            *refusedByCheck = true;
            *why = problem;
            dropSnapshot(path);
            return QString();
        }
    }
    return path;
}

void UpgradeCoordinator::dropSnapshot(const QString& snapshot)
{
    if (snapshot.isEmpty())
        return;
    const QString folder = QFileInfo(snapshot).absolutePath();
    QDir(folder).removeRecursively();
    // The private folder itself goes when its last copy does and its
    // coordinator has gone (it is removed only while empty).
    QDir().rmdir(QFileInfo(folder).absolutePath());
}

int UpgradeCoordinator::checkWorkers()
{
    return g_checkWorkers.load();
}

QString UpgradeCoordinator::privateFolder() const
{
    return m_snapshots && m_snapshots->isValid() ? m_snapshots->path() : QString();
}

UpgradeCoordinator::Run* UpgradeCoordinator::findRun(const AbstractDevice* dev)
{
    for (Run& r : m_runs)
        if (r.key == dev)
            return &r;
    return nullptr;
}

UpgradeCoordinator::Run* UpgradeCoordinator::findRunById(quint64 id)
{
    for (Run& r : m_runs)
        if (r.id == id)
            return &r;
    return nullptr;
}

bool UpgradeCoordinator::isRunning(const AbstractDevice* dev) const
{
    for (const Run& r : m_runs)
        if (r.key == dev)
            return true;
    return false;
}

HeldUnits UpgradeCoordinator::runningUnits(const QString& sn) const
{
    for (const Run& r : m_runs)
        if (r.sn == sn)
            return r.held;
    return {};
}

bool UpgradeCoordinator::runningFor(const QString& sn, int* dst, QString* source) const
{
    for (const Run& r : m_runs) {
        if (r.sn != sn)
            continue;
        if (dst)
            *dst = r.dst;
        if (source)
            *source = r.source;
        return true;
    }
    return false;
}

QList<AbstractDevice*> UpgradeCoordinator::runningDevices() const
{
    QList<AbstractDevice*> out;
    for (const Run& r : m_runs)
        if (r.dev)
            out.append(r.dev.data());
    return out;
}

UpgradeCoordinator::Outcome UpgradeCoordinator::outcome(const QString& sn) const
{
    return m_outcomes.value(sn);
}

bool UpgradeCoordinator::interruptedRun(const QString& sn, Abandoned* out) const
{
    const auto it = m_cut.constFind(sn);
    if (it == m_cut.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

void UpgradeCoordinator::progressAnswer(const QString& sn, int* schedule, QString* state) const
{
    const Outcome o = m_outcomes.value(sn);
    const Progress p = progressOfRecord(o.phase, o.progress, o.reason);
    if (schedule)
        *schedule = p.schedule;
    if (state)
        *state = p.state;
}

UpgradeCoordinator::Progress UpgradeCoordinator::progressOfRecord(Phase phase, int progress, const QString& reason)
{
    Progress p;
    switch (phase) {
    case Phase::Idle:
        p.state = QStringLiteral("idle");
        break;
    case Phase::Downloading:
        p.state = QStringLiteral("downloading");
        break;
    case Phase::Flashing:
        // All data sent is not a success yet: 100 is kept for the end.
        p.schedule = qBound(0, progress, 99);
        p.state = QStringLiteral("updating");
        break;
    case Phase::Succeeded:
        p.schedule = 100;
        p.state = QStringLiteral("success");
        break;
    case Phase::Failed:
        p.schedule = -1;
        p.state = QStringLiteral("failed");
        p.reason = reason;
        break;
    }
    return p;
}

UpgradeCoordinator::Progress UpgradeCoordinator::progressOf(const QString& sn, int dst, const QString& source) const
{
    for (int i = m_orders.size() - 1; i >= 0; --i) {
        const OrderRecord& r = m_orders[i];
        // A request refused before it ran may not know its source; an
        // order merged into another ran with it (its units among theirs).
        const bool units = dst < 0 || r.dst == dst || (dst > 0 && (r.dst & dst) == dst);
        if (r.sn != sn || !units || (!source.isEmpty() && !r.source.isEmpty() && r.source != source))
            continue;
        return progressOfRecord(r.phase, r.progress, r.reason);
    }
    return progressOfRecord(Phase::Idle, 0, QString());
}

void UpgradeCoordinator::recordOrder(const OrderRecord& record)
{
    constexpr int kKept = 256;
    m_orders.append(record);
    while (m_orders.size() > kKept)
        m_orders.removeFirst();
}

UpgradeCoordinator::OrderRecord* UpgradeCoordinator::orderOf(quint64 id)
{
    for (int i = m_orders.size() - 1; i >= 0; --i)
        if (m_orders[i].id == id)
            return &m_orders[i];
    return nullptr;
}

void UpgradeCoordinator::setState(AbstractDevice* dev, int state)
{
    if (!dev)
        return;
    if (m_setState)
        m_setState(dev, state);
    else
        dev->setState(state);
}

int UpgradeCoordinator::refuse(AbstractDevice* dev, int dst, int code, const QString& why, bool record,
                               const QString& unitMask, bool ultra, const QString& source, quint64 order)
{
    const QString sn = dev->getSerialNumber();
    qWarning().noquote() << "Upgrade of" << sn << QStringLiteral("(destination 0x%1)").arg(dst, 0, 16)
                         << "refused:" << why;
    if (record) {
        Outcome o;
        o.phase = Phase::Failed;
        o.dst = dst;
        o.reason = why;
        o.notStarted = true;
        dev->markUpgradeFailed(dst, unitMask, ultra);
        for (AbstractDevice* unit : unitsOf(dev))
            if (unit->getUpdateState() == kUpdateFailed)
                o.unitStates.insert(unit->getSerialNumber(), kUpdateFailed);
        m_outcomes.insert(sn, o);
        OrderRecord entry;
        entry.sn = sn;
        entry.dst = dst;
        entry.source = source;
        entry.phase = Phase::Failed;
        entry.reason = why;
        recordOrder(entry);
        emit outcomeChanged(sn);
    }
    ended(sn, dst, order, false);
    return code;
}

void UpgradeCoordinator::ended(const QString& sn, int dst, quint64 order, bool ok)
{
    emit requestEnded(sn, dst, order, ok);
}

int UpgradeCoordinator::refuseStart(AbstractDevice* dev, const QString& source, const QString& why)
{
    if (!dev)
        return kRefused;
    if (findRun(dev))
        return refuse(dev, 0, kBusy, QStringLiteral("an upgrade of this device is already running"), false, QString(),
                      false, source, 0);
    return refuse(dev, 0, kRefused, why, true, QString(), false, source, 0);
}

int UpgradeCoordinator::startOrder(AbstractDevice* dev, quint64 order, const QString& source, int dst,
                                   const QString& md5, const HeldUnits& held)
{
    if (!dev)
        return kRefused;
    const int named = dst;
    if (!held.isEmpty()) {
        QString why;
        const int now = heldunits::destinationOf(dev, held, &why);
        if (now == 0) {
            // Nothing reaches whichever unit sits in the row now.
            OrderRecord entry;
            entry.sn = dev->getSerialNumber();
            entry.dst = named;
            entry.source = source;
            entry.phase = Phase::Failed;
            entry.reason = QStringLiteral("nothing was sent: %1").arg(why);
            recordOrder(entry);
            emit outcomeChanged(entry.sn);
            return refuse(dev, named, kRefused, entry.reason, false, QString(), false, source, order);
        }
        if (now != dst)
            qInfo().noquote() << "Order for" << dev->getSerialNumber() << "follows its units to destination"
                              << QStringLiteral("0x%1").arg(now, 0, 16) << QStringLiteral("(named 0x%1)").arg(dst, 0, 16);
        dst = now;
    }
    m_orderDevice = dev;
    m_order = order;
    m_orderDst = named;
    const int rc = dev->startUpgrade(source, static_cast<ushort>(dst), md5);
    // A device whose start never reached us leaves nothing to take.
    m_orderDevice = nullptr;
    m_order = 0;
    return rc;
}

QString UpgradeCoordinator::targetRefusal(AbstractDevice* dev, int dst, const QString& unitMask, bool ultra)
{
    if (!dev)
        return QStringLiteral("no such device");
    if (!dev->flashSupported())
        return QStringLiteral("this kind of device cannot be upgraded");
    if (dst < 0 || dst > 0xFFFF)
        return QStringLiteral("the destination does not fit 16 bits");
    return dev->flashRefusal(dst, unitMask, ultra);
}

void UpgradeCoordinator::wire(AbstractDevice* dev)
{
    if (m_wired.contains(dev))
        return;
    m_wired.append(dev);
    // A device that comes back (or rebuilds its units) shows its last result again.
    connect(dev, &AbstractDevice::postCascadesChanged, this, [this, dev] { reapply(dev); });
    // Unplugged while its package downloads, or while a back-end that
    // cannot tell flashes: the upgrade ends here, not when a late answer comes.
    connect(dev, &AbstractDevice::stateChanged, this, [this, dev] {
        Run* r = findRun(dev);
        if (r && dev->getState() == kStateOffline)
            finish(r->id, false, QString::fromLatin1(kDisconnected));
    });
    // Back after restarting into its new firmware: its version is read again.
    connect(dev, &AbstractDevice::stateChanged, this, [this, dev] {
        if (dev->getState() != kStateOnline || findRun(dev) || !m_rereadOnReturn.contains(dev))
            return;
        m_rereadOnReturn.removeAll(dev);
        dev->getDeviceInfo();
    });
    connect(dev, &QObject::destroyed, this, [this, dev] {
        m_wired.removeAll(dev);
        for (int i = 0; i < m_runs.size(); ++i) {
            if (m_runs[i].key != dev)
                continue;
            Run run = m_runs.takeAt(i);
            for (const auto& c : run.connections)
                QObject::disconnect(c);
            stopCheck(run.id);
            dropSnapshot(run.snapshot);
            releaseDownload(run);
            Outcome& o = m_outcomes[run.sn];
            o.phase = Phase::Failed;
            o.reason = QString::fromLatin1(kDisconnected);
            if (OrderRecord* order = orderOf(run.id)) {
                order->phase = Phase::Failed;
                order->reason = o.reason;
            }
            // Told once, as the interruption it is (or as abandoned at quit).
            noteInterrupted(run, o);
            ended(run.sn, run.dst, run.order, false);
            emit runningChanged();
            break;
        }
    });
}

int UpgradeCoordinator::startUpgrade(AbstractDevice* dev, const QString& source, int dst, const QString& md5,
                                     const QString& unitMask, bool ultra)
{
    if (!dev)
        return kRefused;
    if (QThread::currentThread() != thread()) {
        // The upgrade-ready handler may ask from a library thread.
        QPointer<AbstractDevice> held(dev);
        QMetaObject::invokeMethod(
            this,
            [this, held, source, dst, md5, unitMask, ultra] {
                if (held)
                    startUpgrade(held.data(), source, dst, md5, unitMask, ultra);
            },
            Qt::QueuedConnection);
        return 0;
    }
    wire(dev);
    const QString sn = dev->getSerialNumber();
    // The room order startOrder is starting, when this is it.
    quint64 order = 0;
    int named = dst;
    if (m_orderDevice == dev) {
        order = m_order;
        named = m_orderDst;
        m_orderDevice = nullptr;
        m_order = 0;
    }
    const auto no = [&](int code, const QString& why, bool record) {
        return refuse(dev, dst, code, why, record, unitMask, ultra, source, order);
    };

    // The running upgrade keeps going and its result stands.
    if (findRun(dev))
        return no(kBusy, QStringLiteral("an upgrade of this device is already running"), false);
    if (!dev->flashSupported())
        return no(kRefused, targetRefusal(dev, dst, unitMask, ultra), true);
    if (dev->getState() != kStateOnline)
        return no(kRefused, QStringLiteral("the device is not connected"), true);
    const QString target = targetRefusal(dev, dst, unitMask, ultra);
    if (!target.isEmpty())
        return no(kRefused, target, true);
    const bool web = isWebSource(source);
    if (!web) {
        if (source.isEmpty())
            return no(kRefused, QStringLiteral("no firmware file was given"), true);
        // Named, and told apart: a file gone since it was chosen (an upgrade
        // offered again) is not one that cannot be read.
        const QFileInfo file(source);
        if (!file.exists())
            return no(kRefused, QStringLiteral("firmware file \"%1\" is missing (deleted or moved)").arg(source), true);
        if (!file.isFile() || !file.isReadable())
            return no(kRefused, QStringLiteral("firmware file \"%1\" cannot be read").arg(source), true);
    } else if (!m_session) {
        return no(kRefused, QStringLiteral("no download service"), true);
    }

    Run run;
    run.id = m_nextId++;
    run.dev = dev;
    run.key = dev;
    run.sn = sn;
    run.dst = dst;
    run.unitMask = unitMask;
    run.ultra = ultra;
    run.source = source;
    run.md5 = md5;
    run.downloading = web;
    run.checking = !web;
    run.name = dev->getProductName();
    if (run.name.isEmpty())
        run.name = dev->getDeviceModel();
    if (m_versionOf)
        run.version = m_versionOf(source, md5);
    run.before = ultra ? QString() : reportedVersion(dev, dst);
    // Who the chosen rows hold now: the rows are read again when the file
    // is handed over, as the chain may change while it downloads.
    if (!ultra)
        run.held = heldunits::addressed(dev, dst);
    run.order = order;
    m_rereadOnReturn.removeAll(dev);
    const quint64 id = run.id;
    run.connections << connect(dev, &AbstractDevice::upgradeProgress, this, [this, id](int percent) {
        Run* r = findRunById(id);
        if (!r || r->downloading)
            return;
        r->progress = percent;
        Outcome& o = m_outcomes[r->sn];
        o.progress = percent;
        if (OrderRecord* order = orderOf(id))
            order->progress = percent;
    });
    run.connections << connect(dev, &AbstractDevice::upgradeEnded, this, [this, id](int result, QString reason) {
        Run* r = findRunById(id);
        if (!r || r->downloading)
            return;
        finish(id, result == 0,
               result == 0 ? QString() : (reason.isEmpty() ? QStringLiteral("error %1").arg(result) : reason));
    });
    m_runs.append(run);

    Outcome o;
    o.phase = web ? Phase::Downloading : Phase::Flashing;
    o.dst = dst;
    o.source = source;
    o.name = run.name;
    m_outcomes.insert(sn, o);
    OrderRecord record;
    record.id = id;
    record.sn = sn;
    record.dst = named;
    record.source = source;
    record.phase = o.phase;
    recordOrder(record);
    emit outcomeChanged(sn);
    emit runningChanged();

    if (web) {
        setState(dev, kStateDownloading);
        emit m_session->downLoadFirmStart(source, md5, QStringLiteral("firmware"));
        return 0;
    }
    // Checked like a downloaded package, off this thread: nothing is sent
    // for a file the device would take damaged; a refusal ends the request.
    // The check is part of the upgrade: the device shows it as upgrading,
    // and what would cut the flash (a reboot) is refused meanwhile.
    setState(dev, kStateFlashing);
    startCheck(id, source, source, md5, dev->firmwareFileCheck(dst, unitMask, ultra), false);
    return 0;
}

void UpgradeCoordinator::onDownloadFinished(const QString& url, const QString& path)
{
    QList<quint64> waiting;
    for (const Run& r : m_runs)
        if (r.downloading && r.source == url)
            waiting.append(r.id);
    for (quint64 id : waiting) {
        Run* r = findRunById(id);
        if (!r)
            continue;
        r->downloading = false;
        if (path.isEmpty()) {
            finish(id, false, QStringLiteral("the download failed or did not match its MD5"));
            continue;
        }
        if (!r->dev || r->dev->getState() == kStateOffline) {
            finish(id, false, QString::fromLatin1(kDisconnected));
            continue;
        }
        // The session's file is shared with other orders and may change
        // under us: this order's MD5 is checked on the private copy that
        // is then checked and flashed. The MD5 covers the whole file, not
        // the blocks inside it.
        r->checking = true;
        startCheck(id, path, QUrl(r->source).fileName(), r->md5,
                   r->dev->firmwareFileCheck(r->dst, r->unitMask, r->ultra), true);
    }
}

void UpgradeCoordinator::startCheck(quint64 id, const QString& file, const QString& name, const QString& md5,
                                    AbstractDevice::FileCheck check, bool downloaded)
{
    if (!m_snapshots || !m_snapshots->isValid())
        m_snapshots = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vyrnos-firmware-XXXXXX"));
    if (!m_snapshots->isValid()) {
        finish(id, false,
               QStringLiteral("no private copy of the firmware file can be made: %1").arg(m_snapshots->errorString()));
        return;
    }
    const QString folder = m_snapshots->path() + QLatin1Char('/') + QString::number(m_nextSnapshot++);
    auto state = std::make_shared<CheckState>();
    state->owner = this;
    m_checks.emplace(id, state);
    ++g_checkWorkers;
    std::thread([state, id, file, folder, name, md5, check = std::move(check), downloaded] {
        QString why;
        bool mismatch = false;
        bool refused = false;
        QString snapshot = takeSnapshot(file, folder, md5, check, state->cancel, &why, &mismatch, &refused);
        if (snapshot.isEmpty()) {
            if (mismatch)
                why = downloaded ? QStringLiteral("the downloaded file does not match its MD5")
                                 : QStringLiteral("the file does not match its MD5");
            else if (refused)
                why = QStringLiteral("firmware file \"%1\" is not usable: %2").arg(QFileInfo(name).fileName(), why);
        }
        {
            std::lock_guard<std::mutex> lock(state->lock);
            if (state->owner) {
                UpgradeCoordinator* owner = state->owner;
                QMetaObject::invokeMethod(
                    owner, [owner, id, snapshot, why] { owner->checkDone(id, snapshot, why); }, Qt::QueuedConnection);
            } else {
                dropSnapshot(snapshot);
            }
        }
        --g_checkWorkers;
    }).detach();
}

void UpgradeCoordinator::stopCheck(quint64 id)
{
    const auto it = m_checks.find(id);
    if (it != m_checks.end())
        it->second->cancel.store(true);
}

void UpgradeCoordinator::checkDone(quint64 id, const QString& snapshot, const QString& why)
{
    m_checks.erase(id);
    Run* r = findRunById(id);
    // Ended meanwhile (unplugged, gone): its copy is not wanted.
    if (!r || !r->checking) {
        dropSnapshot(snapshot);
        return;
    }
    r->checking = false;
    if (snapshot.isEmpty()) {
        finish(id, false, why);
        return;
    }
    r->snapshot = snapshot;
    if (!r->dev || r->dev->getState() == kStateOffline) {
        finish(id, false, QString::fromLatin1(kDisconnected));
        return;
    }
    m_outcomes[r->sn].phase = Phase::Flashing;
    if (OrderRecord* order = orderOf(id))
        order->phase = Phase::Flashing;
    handToDevice(id, snapshot);
}

int UpgradeCoordinator::handToDevice(quint64 id, const QString& file)
{
    Run* r = findRunById(id);
    if (!r || !r->dev)
        return kRefused;
    AbstractDevice* dev = r->dev.data();
    // The units it is for, where the chain last reported them: nothing is
    // sent when one is not there or cannot be told apart.
    if (!r->held.isEmpty()) {
        QString why;
        const int now = heldunits::destinationOf(dev, r->held, &why);
        if (now == 0) {
            finish(id, false, QStringLiteral("nothing was sent: %1").arg(why));
            return kRefused;
        }
        if (now != r->dst)
            qInfo().noquote() << "Upgrade of" << r->sn << "follows its units to destination"
                              << QStringLiteral("0x%1").arg(now, 0, 16) << QStringLiteral("(was 0x%1)").arg(r->dst, 0, 16);
        r->dst = now;
    }
    setState(dev, kStateFlashing);
    const int dst = r->dst;
    const QString mask = r->unitMask;
    const bool ultra = r->ultra;
    r->handed = true;
    const QString sn = r->sn;
    // Said once the file is the device's: a file refused before this
    // (its check) is logged as refused only. Which firmware went to which
    // unit is told here, not left to what the device reports later; a
    // package address is named by its file only (its query may hold a key).
    const QString fileName = isWebSource(r->source) ? QUrl(r->source).fileName() : r->source;
    QStringList named;
    for (const HeldUnit& u : qAsConst(r->held))
        named << heldunits::label(u);
    const QString units = ultra ? QStringLiteral(", units %1").arg(mask)
        : named.isEmpty()       ? QString()
                                : QStringLiteral(", %1").arg(vyrnos::outsideValue(named.join(QStringLiteral(", "))));
    qInfo().noquote() << "Upgrade of" << sn << QStringLiteral("(destination 0x%1%2)").arg(dst, 0, 16).arg(units)
                      << "started:" << r->name << "gets" << QStringLiteral("\"%1\"").arg(vyrnos::outsideValue(fileName))
                      << "version" << (r->version.isEmpty() ? QStringLiteral("unknown") : r->version);
    const int rc = dev->flashFirmware(file, dst, mask, ultra);
    if (rc == 0)
        emit upgradeSending(sn);
    // A back-end may have reported the end from inside the call.
    if (rc != 0) {
        if (Run* still = findRunById(id)) {
            still->handed = false;
            finish(id, false, QStringLiteral("the device did not start the upgrade (%1)").arg(rc));
        }
    }
    return rc;
}

void UpgradeCoordinator::finish(quint64 id, bool ok, const QString& reason)
{
    int index = -1;
    for (int i = 0; i < m_runs.size(); ++i)
        if (m_runs[i].id == id)
            index = i;
    if (index < 0)
        return;
    Run run = m_runs.takeAt(index);
    for (const auto& c : run.connections)
        QObject::disconnect(c);
    stopCheck(run.id);
    dropSnapshot(run.snapshot);
    releaseDownload(run);

    Outcome& o = m_outcomes[run.sn];
    o.phase = ok ? Phase::Succeeded : Phase::Failed;
    o.reason = reason;
    o.progress = ok ? 100 : run.progress;
    o.notStarted = !ok && !run.handed;
    o.unitStates.clear();
    if (OrderRecord* order = orderOf(run.id)) {
        order->phase = o.phase;
        order->progress = o.progress;
        order->reason = reason;
    }
    AbstractDevice* dev = run.dev.data();
    if (dev) {
        // Shown on its own units where they are now, never on a unit that
        // has taken one's row.
        int shown = run.dst;
        if (!run.held.isEmpty()) {
            shown = 0;
            for (const HeldUnit& u : run.held) {
                const int row = heldunits::rowOf(dev, u, nullptr);
                if (row >= 0)
                    shown |= 0x02 << row;
            }
        }
        if (!ok)
            dev->markUpgradeFailed(shown, run.unitMask, run.ultra);
        for (AbstractDevice* unit : unitsOf(dev)) {
            const int st = unit->getUpdateState();
            if (st == kUpdateSuccess || st == kUpdateFailed)
                o.unitStates.insert(unit->getSerialNumber(), st);
        }
        const bool gone = reason == QLatin1String(kDisconnected);
        setState(dev, gone ? kStateOffline : kStateOnline);
    }
    const bool cut = !ok && reason == QLatin1String(kDisconnected);
    // A cut is told once, as the interruption it is (noteInterrupted), or
    // as abandoned when the program quit.
    if (ok)
        qInfo().noquote() << "Upgrade of" << run.sn << QStringLiteral("(destination 0x%1)").arg(run.dst, 0, 16)
                          << "ended: success";
    else if (!cut && !run.handed)
        qWarning().noquote() << "Upgrade of" << run.sn << QStringLiteral("(destination 0x%1)").arg(run.dst, 0, 16)
                             << "not started:" << reason;
    else if (!cut)
        qWarning().noquote() << "Upgrade of" << run.sn << QStringLiteral("(destination 0x%1)").arg(run.dst, 0, 16)
                             << "ended: failed:" << reason;
    if (cut)
        noteInterrupted(run, o);
    // The card and Device Info show the version the device reports now;
    // read again when it comes back from restarting into it.
    if (ok && dev) {
        m_rereadOnReturn.append(dev);
        if (dev->getState() == kStateOnline)
            dev->getDeviceInfo();
    }
    emit outcomeChanged(run.sn);
    ended(run.sn, run.dst, run.order, ok);
    emit runningChanged();
}

void UpgradeCoordinator::releaseDownload(const Run& run)
{
    if (!run.downloading || !m_session)
        return;
    for (const Run& r : m_runs)
        if (r.downloading && r.source == run.source)
            return;  // another order waits for the same package
    m_session->cancelDownload(run.source);
}

void UpgradeCoordinator::reapply(AbstractDevice* dev)
{
    if (findRun(dev))
        return;
    const auto it = m_outcomes.constFind(dev->getSerialNumber());
    if (it == m_outcomes.constEnd() || it->unitStates.isEmpty())
        return;
    const DeviceListPtr list = dev->getCascades();
    const QList<AbstractDevice*> units = unitsOf(dev);
    for (int i = 0; i < units.size(); ++i) {
        AbstractDevice* unit = units[i];
        const int st = it->unitStates.value(unit->getSerialNumber(), 0);
        // Only a unit that shows nothing yet (made anew on its return).
        if (st == 0 || unit->getUpdateState() != 0)
            continue;
        unit->setUpdateState(st);
        if (list && list->indexOf(unit) >= 0)
            emit list->postUpdateStateChanged(list->indexOf(unit));
    }
}

UpgradeCoordinator::Abandoned UpgradeCoordinator::abandonedOf(const Run& run)
{
    Abandoned a;
    a.sn = run.sn;
    a.name = run.name;
    a.progress = run.progress;
    a.dst = run.dst;
    a.source = run.source;
    a.md5 = run.md5;
    a.unitMask = run.unitMask;
    a.ultra = run.ultra;
    a.version = run.version;
    a.before = run.before;
    a.units = run.held;
    return a;
}

// The versions the units addressed by dst report, by their row's bit
// (0x02 << row); a device that is its own single unit, or whose units
// report no version, by its own.
static QStringList addressedVersions(AbstractDevice* dev, int dst)
{
    QStringList seen;
    const QList<AbstractDevice*> units = unitsOf(dev);
    if (!(units.size() == 1 && units.first() == dev)) {
        for (int i = 0; i < units.size() && i < 15; ++i) {
            if (!(dst & (0x02 << i)))
                continue;
            const QString v = units[i]->getCurrentVersion().trimmed();
            if (!v.isEmpty())
                seen.append(v);
        }
    }
    if (seen.isEmpty())
        seen.append(dev->getCurrentVersion().trimmed());
    return seen;
}

QString UpgradeCoordinator::reportedVersion(AbstractDevice* dev, int dst)
{
    if (!dev)
        return QString();
    QStringList seen = addressedVersions(dev, dst);
    seen.removeDuplicates();
    return seen.size() == 1 ? seen.first() : QString();
}

bool UpgradeCoordinator::reportsVersion(AbstractDevice* dev, int dst, const QString& version)
{
    if (!dev || version.trimmed().isEmpty())
        return false;
    for (const QString& v : addressedVersions(dev, dst))
        if (v != version.trimmed())
            return false;
    return true;
}

void UpgradeCoordinator::tookAfterAll(AbstractDevice* dev)
{
    if (!dev || findRun(dev))
        return;
    const QString sn = dev->getSerialNumber();
    m_cut.remove(sn);
    Outcome& o = m_outcomes[sn];
    o.phase = Phase::Succeeded;
    o.progress = 100;
    o.reason.clear();
    o.interrupted = false;
    o.notStarted = false;
    // The units shown as failed by the cut show the success.
    const DeviceListPtr list = dev->getCascades();
    for (AbstractDevice* unit : unitsOf(dev)) {
        if (unit->getUpdateState() != kUpdateFailed && o.unitStates.value(unit->getSerialNumber()) != kUpdateFailed)
            continue;
        o.unitStates.insert(unit->getSerialNumber(), kUpdateSuccess);
        unit->setUpdateState(kUpdateSuccess);
        if (list && list->indexOf(unit) >= 0)
            emit list->postUpdateStateChanged(list->indexOf(unit));
    }
    for (int i = m_orders.size() - 1; i >= 0; --i) {
        OrderRecord& r = m_orders[i];
        if (r.sn != sn)
            continue;
        if (r.phase == Phase::Failed && r.reason == QLatin1String(kDisconnected)) {
            r.phase = Phase::Succeeded;
            r.progress = 100;
            r.reason.clear();
        }
        break;
    }
    emit outcomeChanged(sn);
}

void UpgradeCoordinator::noteInterrupted(const Run& run, Outcome& o)
{
    // Quitting cut it, not an unplug: that was logged when the program quit.
    if (run.abandoned)
        return;
    o.interrupted = true;
    m_cut.insert(run.sn, abandonedOf(run));
    // Named as the user is told: its units, then the device.
    QString label = run.name.isEmpty() ? run.sn : run.name + QLatin1Char(' ') + run.sn;
    if (!run.held.isEmpty()) {
        QStringList units;
        for (const HeldUnit& u : run.held)
            units.append(heldunits::label(u));
        label = units.join(QStringLiteral(", ")) + QStringLiteral(" of ") + label;
    }
    qWarning().noquote() << "Upgrade of" << label
                         << QStringLiteral("interrupted at %1 %: the device was disconnected").arg(run.progress);
    emit upgradeInterrupted(run.sn, run.name, run.progress);
}

QList<UpgradeCoordinator::Abandoned> UpgradeCoordinator::abandonAll()
{
    QList<Abandoned> out;
    for (Run& r : m_runs) {
        if (r.abandoned)
            continue;
        r.abandoned = true;
        const Abandoned a = abandonedOf(r);
        qWarning().noquote() << "Upgrade of" << (r.name.isEmpty() ? r.sn : r.name + QLatin1Char(' ') + r.sn)
                             << QStringLiteral("(destination 0x%1)").arg(r.dst, 0, 16)
                             << (r.downloading ? QStringLiteral("abandoned while downloading its package")
                                               : QStringLiteral("abandoned at %1 %").arg(r.progress))
                             << "as the program quits";
        out.append(a);
    }
    return out;
}
