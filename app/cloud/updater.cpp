/*
 * Runs the outside programs that update this program. checkVersion starts one background thread
 * per call, which runs the version probe and emits sigNewVersion when isNewer accepts the probe's
 * answer. updateNow starts the update manager and leaves it running. The updater in the per-user
 * data folder is accepted only through setVerifiedUpdater or onPackageDownloaded, which record its
 * path and MD5. updateNowStrapi starts that updater only if the file still has the recorded MD5,
 * and then quits. The check threads live in m_checks under m_mutex until joinFinishedChecks or the
 * destructor joins them.
 */
#include "cloud/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <memory>

const char* const Updater::kVersionProbeName = "vyrnos-verprobe";
const char* const Updater::kUpdateManagerName = "vyrnos-update-manager";
const char* const Updater::kUpdaterFolder = "updater";
const char* const Updater::kUpdaterName = "vyrnos-updater";

namespace {
// The first Updater constructed becomes the shared instance. It is cleared only when that same
// object is destroyed.
Updater* g_instance = nullptr;

// Gives lowercase hex, or an empty string when the file cannot be opened or read. Callers reject
// that empty result rather than match it.
QString fileMd5(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Md5);
    if (!h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex());
}
}  // namespace

Updater::Updater(QObject* parent) : QObject(parent)
{
    if (!g_instance)
        g_instance = this;
}

Updater::~Updater()
{
    // A check reads this object's fields and emits from it: let every one end
    // (a probe is killed after its wait, so this is bounded).
    QList<QThread*> checks;
    {
        QMutexLocker lock(&m_mutex);
        // The list is taken under the lock, but the waits happen outside it. This way
        // runningChecks and joinFinishedChecks are not blocked for the length of a probe.
        checks.swap(m_checks);
    }
    for (QThread* t : checks) {
        t->wait();
        delete t;
    }
    if (g_instance == this)
        g_instance = nullptr;
}

Updater* Updater::instance()
{
    // Created lazily and parented to the application object, so Qt deletes it along with the
    // application.
    if (!g_instance)
        g_instance = new Updater(QCoreApplication::instance());
    return g_instance;
}

QString Updater::programFolder() const
{
    if (!m_programFolder.isEmpty())
        return m_programFolder;
    return QCoreApplication::applicationDirPath();
}

QString Updater::dataFolder() const
{
    if (!m_dataFolder.isEmpty())
        return m_dataFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Updater::updaterPath() const
{
    const QString data = dataFolder();
    // With no data folder there is no updater path, and every caller treats the empty result as
    // "no updater".
    if (data.isEmpty())
        return QString();
    return data + QLatin1Char('/') + QLatin1String(kUpdaterFolder) + QLatin1Char('/') + QLatin1String(kUpdaterName);
}

int Updater::runProcess(const QString& program, const QStringList& args, QString* output, int waitSeconds,
                        bool terminate)
{
    auto p = std::make_unique<QProcess>();
    // Merged channels, so output also holds what the program writes to standard error.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program, args, QIODevice::ReadOnly);
    if (!p->waitForStarted(5000)) {
        qInfo().noquote() << "Could not start" << program << ":" << p->errorString();
        return -1;
    }
    QByteArray out;
    // Read as it comes so a chatty program never blocks on a full pipe.
    QDeadlineTimer deadline(qMax(0, waitSeconds) * 1000);
    while (p->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Each wait is clamped to 1–100 ms. For example, with 250 ms left it waits 100 ms, and
        // with 40 ms left it waits 40 ms.
        p->waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 100)));
        out += p->readAll();
    }
    // Only a normal exit replaces this value. A killed or crashed process therefore also reports
    // kStillActive.
    int code = kStillActive;
    if (p->state() != QProcess::NotRunning) {
        if (terminate) {
            p->kill();
            p->waitForFinished(2000);
        } else {
            // Not ours to stop: it runs on, and its QProcess goes when it ends.
            out += p->readAll();
            p->closeReadChannel(QProcess::StandardOutput);
            // Ownership leaves the unique_ptr here, so p is null below and the final read is
            // skipped.
            QProcess* left = p.release();
            QObject::connect(left, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), left,
                             &QObject::deleteLater);
        }
    } else if (p->exitStatus() == QProcess::NormalExit) {
        code = p->exitCode();
    }
    if (p)
        out += p->readAll();
    if (output)
        *output += QString::fromUtf8(out);
    return code;
}

QVector<int> Updater::parseVersion(const QString& text)
{
    // Leading whitespace is allowed, and the version must start with a digit. For example,
    // "1.2.3-beta" gives 1,2,3, while "v1.2" gives nothing.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)*)"));
    QVector<int> parts;
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return parts;
    for (const QString& s : m.captured(1).split(QLatin1Char('.'))) {
        bool ok = false;
        // A segment too large for int fails here. Parsing stops at that segment, and the earlier
        // ones are kept.
        const int v = s.toInt(&ok);
        if (!ok)
            break;
        parts.append(v);
    }
    return parts;
}

bool Updater::isNewer(const QString& current, const QString& probeOutput)
{
    if (probeOutput.isEmpty() || probeOutput.contains(QLatin1String("error")) || probeOutput == QLatin1String("0.0"))
        return false;
    const QVector<int> a = parseVersion(current);
    const QVector<int> b = parseVersion(probeOutput);
    if (b.isEmpty())
        return false;
    // Missing segments count as 0. So "1.2" against "1.2.0" is not newer, while "1.2" against
    // "1.10" is, because 2 < 10.
    const int n = qMax(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

int Updater::runningChecks() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (QThread* t : m_checks)
        n += t->isFinished() ? 0 : 1;
    return n;
}

void Updater::joinFinishedChecks()
{
    QMutexLocker lock(&m_mutex);
    for (int i = m_checks.size() - 1; i >= 0; --i) {
        if (m_checks[i]->isFinished()) {
            m_checks[i]->wait();
            delete m_checks.takeAt(i);
        }
    }
}

void Updater::checkVersion(QString soft_name_, QString current_version_, QString soft_brand_, QString region_)
{
    joinFinishedChecks();
    // Stored for updateNow, which passes the same three names to the update manager.
    soft_name = soft_name_;
    current_version = current_version_;
    soft_brand = soft_brand_;
    region = region_;
    const QString program = programFolder() + QLatin1Char('/') + QLatin1String(kVersionProbeName);
    const QStringList args{soft_name, soft_brand, region};
    // A copy of the version goes into the thread, so a later checkVersion changing current_version
    // cannot affect this check.
    const QString current = current_version;
    // The probe gets 3 seconds and is killed after that. sigNewVersion is emitted from the worker
    // thread and carries the probe's whole output.
    QThread* t = QThread::create([this, program, args, current] {
        if (!QFileInfo(program).isExecutable())
            return;
        QString out;
        runProcess(program, args, &out, 3, true);
        if (isNewer(current, out))
            emit sigNewVersion(out);
    });
    {
        QMutexLocker lock(&m_mutex);
        m_checks.append(t);
    }
    // The thread is listed before it starts, so the destructor always finds and waits for it.
    t->start();
}

void Updater::updateNow()
{
    const QString program = programFolder() + QLatin1Char('/') + QLatin1String(kUpdateManagerName);
    if (!QFileInfo(program).isExecutable()) {
        qInfo().noquote() << "No update manager at" << program;
        return;
    }
    QString out;
    // The manager is not killed after its 3 seconds: it keeps running on its own, and its output
    // is discarded.
    runProcess(program, {soft_name, soft_brand, region}, &out, 3, false);
}

void Updater::setVerifiedUpdater(QString path, QString md5)
{
    const QString expected = updaterPath();
    // Only the one expected updater path is accepted, compared as absolute paths.
    if (expected.isEmpty() || QFileInfo(path).absoluteFilePath() != QFileInfo(expected).absoluteFilePath()) {
        qInfo().noquote() << "Not the updater, ignored:" << path;
        return;
    }
    // The MD5 compare ignores case, and an empty MD5 is rejected. This keeps an unreadable file,
    // whose fileMd5 is empty, from ever passing.
    if (fileMd5(path).compare(md5, Qt::CaseInsensitive) != 0 || md5.isEmpty()) {
        qWarning().noquote() << "Updater at" << path << "does not match its MD5; not accepted";
        return;
    }
    m_verifiedUpdater = expected;
    // Stored in lowercase so the exact compare with fileMd5's lowercase hex in updateNowStrapi can
    // match.
    m_verifiedMd5 = md5.toLower();
}

void Updater::onPackageDownloaded(QString url, QString path)
{
    Q_UNUSED(url);
    if (path.isEmpty() || updaterPath().isEmpty()
        || QFileInfo(path).absoluteFilePath() != QFileInfo(updaterPath()).absoluteFilePath())
        return;
    // The file's own current MD5 becomes the expected one. Later changes to the file are caught
    // when updateNowStrapi checks it again.
    setVerifiedUpdater(path, fileMd5(path));
}

bool Updater::updateNowStrapi()
{
    auto fail = [this](const QString& why) {
        qInfo().noquote() << "Failed to start external application:" << why;
        emit sigUpdaterFailed(why);
        return false;
    };
    if (m_upgradeCheck) {
        const QStringList busy = m_upgradeCheck();
        if (!busy.isEmpty())
            return fail(QStringLiteral("a firmware upgrade is running on %1; the update can start once it has ended")
                            .arg(busy.join(QStringLiteral(", "))));
    }
    const QString program = updaterPath();
    if (program.isEmpty())
        return fail(QStringLiteral("no per-user data folder"));
    // Verification is tied to the path, so changing the data folder afterwards makes the recorded
    // updater invalid.
    if (m_verifiedUpdater != program || m_verifiedMd5.isEmpty())
        return fail(QStringLiteral("the updater has not been downloaded and verified yet"));
    // Checked again: the file may have changed since its download.
    if (fileMd5(program) != m_verifiedMd5)
        return fail(QStringLiteral("the updater no longer matches its download"));
    QFile f(program);
    // Owner read and execute are added so the downloaded file can be run.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The updater runs from its own folder and is given this program's file name.
    if (!QProcess::startDetached(program, {QStringLiteral("--name=") + name}, QFileInfo(program).absolutePath()))
        return fail(QStringLiteral("the updater could not be started"));
    // Why the program ends here is in the log, not only that it ended.
    qInfo().noquote() << "Updater" << program << "started (MD5" << m_verifiedMd5 + ");"
                      << "the program quits so that the updater can replace it";
    // The quit is only requested here. The true result means the hand-over succeeded, not that the
    // program has already ended.
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
    return true;
}
