#pragma once
// The one owner of firmware upgrades, the same rules for every device kind.
// A start (from the update page, the upgrade queue or the upgrade-ready
// handler) names a device, a source (catalogue address or local file), a
// destination and the package's MD5. The coordinator refuses what cannot
// run before anything is fetched, downloads and verifies a catalogue package
// through the session's verified download, and hands the device's back-end a
// private copy of the file whose bytes matched the order's MD5 and passed the
// back-end's file check, so nothing that changes the file later reaches
// the device (a package's MD5 covers the whole file, not the blocks inside
// it; a refused file ends the request with the reason). The copy and the
// checks run on a worker thread per request (a large file takes seconds),
// their result comes back here. Back-ends only flash and report progress
// and one end. Every request, refused or run, ends with exactly one
// requestEnded with the device's serial number and the destination it asked
// for, naming the room order it carried out (if any); a second start while an
// upgrade runs is refused and the running one keeps going. The device's
// state goes through the device manager (3 downloading, 2 flashing, then
// back). The last result per device is kept (until the user starts again)
// for the room service's progress question and the update page's cards,
// also across the device leaving and coming back. GUI thread only, but
// for the file checks' workers, which it stops and joins when it goes.
#include "abstractdevice.h"
#include "cloud/cloudutil.h"
#include "devicecontext.h"
#include "heldunits.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QTemporaryDir;
class QThread;
class SessionManager;

class UpgradeCoordinator : public QObject, public UpgradeOwner
{
    Q_OBJECT
public:
    enum class Phase { Idle, Downloading, Flashing, Succeeded, Failed };
    // What a device's last upgrade came to.
    struct Outcome
    {
        Phase phase = Phase::Idle;
        int progress = 0;
        int dst = 0;
        QString source;
        QString reason;
        // Serial number of a unit -> the update state it ended in (3, 4).
        QHash<QString, int> unitStates;
        // The device's name when it started; whether the device went away mid-upgrade.
        QString name;
        bool interrupted = false;
        // Failed before anything reached the device (refused, or its file was).
        bool notStarted = false;
    };
    // An upgrade left running when the program quits.
    struct Abandoned
    {
        QString sn;
        QString name;
        int progress = 0;
        int dst = 0;
        QString source;
        QString md5;
        QString unitMask;
        bool ultra = false;
        // The version it was flashing, when known.
        QString version;
        // The version the addressed units reported before it started
        // (empty when they reported none, or several).
        QString before;
        // The units it was for, by who they are, each with the version it
        // reported before (empty for a device that is its own unit).
        HeldUnits units;
    };

    // Refusal codes of startUpgrade. A file's own refusal (its MD5, its
    // check) comes after the start returns, as the request's end.
    static constexpr int kBusy = -1;
    static constexpr int kRefused = -1;

    explicit UpgradeCoordinator(QObject* parent = nullptr);
    ~UpgradeCoordinator() override;

    void setSessionManager(SessionManager* session);
    // The device manager's state change; without one the device's own.
    void setStateFunction(std::function<void(AbstractDevice*, int)> setState) { m_setState = std::move(setState); }
    // The version a package (source, md5) holds, when the catalogue says;
    // empty when not known.
    using VersionOf = std::function<QString(const QString& source, const QString& md5)>;
    void setVersionOf(VersionOf versionOf) { m_versionOf = std::move(versionOf); }

    // Whether dev, back after an upgrade was cut, reports version on the
    // units that upgrade addressed (dst; the device itself when those
    // report none).
    static bool reportsVersion(AbstractDevice* dev, int dst, const QString& version);
    // The one version the units addressed by dst report (the device's own
    // when those report none); empty when they report none or differ.
    static QString reportedVersion(AbstractDevice* dev, int dst);
    // The cut upgrade of dev took after all (it came back with the version
    // it was flashing): its result becomes a success, for the cards and
    // the room service, and what was kept of the cut goes.
    void tookAfterAll(AbstractDevice* dev);

    int startUpgrade(AbstractDevice* dev, const QString& source, int dst, const QString& md5, const QString& unitMask,
                     bool ultra) override;
    // A start refused before it reached the owner (its units are not
    // there): ended and shown as failed, not started, with why.
    int refuseStart(AbstractDevice* dev, const QString& source, const QString& why);
    // Starts queued room order `order` on dev (through the device's own
    // start): its end, whatever it comes to, names the order
    // (requestEnded), and so removes that order and no other.
    // held: the units the order was for when it came; they are looked for
    // where they sit now, and the order is refused, naming the unit, when
    // one is not there or cannot be told apart.
    int startOrder(AbstractDevice* dev, quint64 order, const QString& source, int dst, const QString& md5,
                   const HeldUnits& held = {});
    // Why an upgrade of dst (unitMask for an "ultra" one) could never run
    // on dev as it is now: its kind cannot flash, or its back-end refuses
    // the target. Empty when it could (a busy or offline device may still
    // run it later).
    static QString targetRefusal(AbstractDevice* dev, int dst, const QString& unitMask, bool ultra);

    bool isRunning(const AbstractDevice* dev) const;
    bool upgrading(const AbstractDevice* dev) const override { return isRunning(dev); }
    // Whether a file is still being copied and checked on a worker.
    bool checksPending() const { return !m_checks.empty(); }
    // File-check workers still running in the process, also those of a
    // coordinator that has gone (it does not wait for them).
    static int checkWorkers();
    // The largest firmware file taken: the most the device loaders accept.
    static constexpr qint64 kMaxFirmwareBytes = cloud::kMaxPackageBytes;
    // The folder of the private copies (empty until the first check).
    QString privateFolder() const;
    // The running upgrade of serial number sn: its destination and source.
    bool runningFor(const QString& sn, int* dst, QString* source) const;
    // The units the running upgrade of sn is for (empty when none runs, or
    // the device is its own unit).
    HeldUnits runningUnits(const QString& sn) const;
    // Devices whose upgrade runs, in the order they started.
    QList<AbstractDevice*> runningDevices() const;
    Outcome outcome(const QString& sn) const;
    // The run an unplug cut last on sn, to be kept and offered again.
    bool interruptedRun(const QString& sn, Abandoned* out) const;

    // The room service's progress answer for sn: schedule 0..100 (100 only
    // for a finished success, -1 for a failure) and the state's name.
    void progressAnswer(const QString& sn, int* schedule, QString* state) const;

    // The same for one order: the latest upgrade of sn to destination dst
    // (any when negative; one that held those units among others counts)
    // from source (any when empty), with why it failed. An order that never
    // ran is "idle".
    struct Progress
    {
        int schedule = 0;
        QString state;
        QString reason;
    };
    Progress progressOf(const QString& sn, int dst = -1, const QString& source = QString()) const;
    // The program quits with upgrades running: each is logged with its
    // progress and handed back; the devices' own end later is not taken for
    // an unplug.
    QList<Abandoned> abandonAll();

signals:
    void runningChanged();
    void outcomeChanged(QString sn);
    // The device took the file: from here on its firmware is being changed
    // (a request refused before this, by its check too, changed nothing).
    void upgradeSending(QString sn);
    // The device went away in the middle of its upgrade (logged already).
    void upgradeInterrupted(QString sn, QString name, int progress);
    // Every end of a request, refused or run, however it ended: order is
    // the queued room order it carried out (startOrder), 0 for any other.
    void requestEnded(QString sn, int dst, quint64 order, bool ok);

private:
    struct Run
    {
        quint64 id = 0;
        QPointer<AbstractDevice> dev;
        AbstractDevice* key = nullptr;
        QString sn;
        int dst = 0;
        QString unitMask;
        bool ultra = false;
        QString source;
        QString md5;
        bool downloading = false;
        int progress = 0;
        QList<QMetaObject::Connection> connections;
        QString name;
        bool abandoned = false;
        // The private copy handed to the device (removed at the end).
        QString snapshot;
        bool handed = false;  // the back-end was given the file
        bool checking = false;  // its file is being copied and checked
        QString version;  // the package's, when known
        // What the addressed units reported before it started.
        QString before;
        // The units it is for, by who they are: turned into a destination
        // only when the file is handed over (dst then says where they were).
        HeldUnits held;
        quint64 order = 0;  // the room order it carries out, 0 for none
    };

    // What became of each request, newest last (a bounded history): the
    // room service asks per order, and a later order must not answer for
    // an earlier one.
    struct OrderRecord
    {
        quint64 id = 0;  // of the run; 0 for a request refused before it ran
        QString sn;
        int dst = 0;
        QString source;
        Phase phase = Phase::Idle;
        int progress = 0;
        QString reason;
    };
    void recordOrder(const OrderRecord& record);
    OrderRecord* orderOf(quint64 id);
    static Progress progressOfRecord(Phase phase, int progress, const QString& reason);
    // What a file check's worker shares with the coordinator: the worker
    // reports to the owner while there is one (the coordinator clears it,
    // under the lock, when it goes, and never waits for a worker).
    struct CheckState
    {
        std::atomic_bool cancel{false};
        std::mutex lock;
        UpgradeCoordinator* owner = nullptr;
    };
    // Opens file once, without blocking (a FIFO put in its place must not
    // hold the worker), takes its kind and size from the opened file, runs
    // the back-end's check on it (the head is read first), and only then
    // copies it into folder under a name of our own, hashing the very bytes
    // written and checking the copy again: the bytes flashed are the ones
    // checked and matched against md5 (any when empty), whatever later
    // happens to file. Empty with the reason in words when that fails
    // (*refusedByCheck: the back-end's check said it); *mismatch tells an
    // MD5 mismatch apart. Any thread.
    static QString takeSnapshot(const QString& file, const QString& folder, const QString& md5,
                                const AbstractDevice::FileCheck& check, const std::atomic_bool& cancel, QString* why,
                                bool* mismatch, bool* refusedByCheck);
    static void dropSnapshot(const QString& snapshot);

    // Run id's file (local or downloaded) through the copy, its MD5 and the
    // back-end's check on a worker; the result comes back to checkDone.
    void startCheck(quint64 id, const QString& file, const QString& name, const QString& md5,
                    AbstractDevice::FileCheck check, bool downloaded);
    void checkDone(quint64 id, const QString& snapshot, const QString& why);
    // Asks a check to stop; its worker drops what it made.
    void stopCheck(quint64 id);
    std::map<quint64, std::shared_ptr<CheckState>> m_checks;

    Run* findRun(const AbstractDevice* dev);
    Run* findRunById(quint64 id);
    int refuse(AbstractDevice* dev, int dst, int code, const QString& why, bool record, const QString& unitMask,
               bool ultra, const QString& source, quint64 order);
    // The one end of every request: requestEnded.
    void ended(const QString& sn, int dst, quint64 order, bool ok);
    int handToDevice(quint64 id, const QString& file);
    void finish(quint64 id, bool ok, const QString& reason);
    // An ended run was waiting for its package: the download stops when no
    // other run waits for it.
    void releaseDownload(const Run& run);
    void onDownloadFinished(const QString& url, const QString& path);
    void wire(AbstractDevice* dev);
    void reapply(AbstractDevice* dev);
    void setState(AbstractDevice* dev, int state);
    static Abandoned abandonedOf(const Run& run);
    void noteInterrupted(const Run& run, Outcome& o);

    QPointer<SessionManager> m_session;
    QMetaObject::Connection m_downloadConnection;
    std::function<void(AbstractDevice*, int)> m_setState;
    VersionOf m_versionOf;
    QList<Run> m_runs;
    QHash<QString, Outcome> m_outcomes;
    QList<OrderRecord> m_orders;
    QList<AbstractDevice*> m_wired;
    QHash<QString, Abandoned> m_cut;
    quint64 m_nextId = 1;
    // The order startOrder is starting on a device (taken by the start).
    AbstractDevice* m_orderDevice = nullptr;
    quint64 m_order = 0;
    // The destination the room named for that order: its questions name it.
    int m_orderDst = 0;
    // Devices upgraded successfully: read again when they come back (a
    // device restarts into its new firmware).
    QList<QPointer<AbstractDevice>> m_rereadOnReturn;
    std::unique_ptr<QTemporaryDir> m_snapshots;
    quint64 m_nextSnapshot = 1;
};
