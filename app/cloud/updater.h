#pragma once
// Hands the program's own update to outside programs: a version probe and an
// update manager beside the program, and an updater fetched into the per-user
// data folder. None of them ships with the program.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QThread;

class Updater : public QObject
{
    Q_OBJECT
public:
    // The outside programs' names, fixed here and nowhere else.
    static const char* const kVersionProbeName;   // beside the program
    static const char* const kUpdateManagerName;  // beside the program
    static const char* const kUpdaterFolder;      // under the per-user data folder
    static const char* const kUpdaterName;        // in that folder

    // Exit code of a process still running when the wait ended.
    static constexpr int kStillActive = 259;

    explicit Updater(QObject* parent = nullptr);
    // Waits for version checks still running (a probe is killed after its wait).
    ~Updater() override;

    static Updater* instance();

    // Where the outside programs are looked for; the program's and the user's
    // folders by default. Tests point them at temporary folders.
    void setProgramFolder(const QString& dir) { m_programFolder = dir; }
    void setDataFolder(const QString& dir) { m_dataFolder = dir; }
    QString programFolder() const;
    QString dataFolder() const;
    QString updaterPath() const;
    // Replaces QCoreApplication::quit after a successful hand-over (tests).
    void setQuitFunction(std::function<void()> quit) { m_quit = std::move(quit); }
    // Names the devices being upgraded right now; the hand-over, which ends
    // the program, is refused while there is any.
    void setUpgradeCheck(std::function<QStringList()> check) { m_upgradeCheck = std::move(check); }

    // Runs program with args, collecting standard output and error (whole)
    // into output. Waits up to waitSeconds; a process still running then is
    // killed when terminate is set and reported as kStillActive either way.
    // Returns the exit code, or -1 when the program could not be started.
    static int runProcess(const QString& program, const QStringList& args, QString* output, int waitSeconds,
                          bool terminate);

    // Leading numeric segments of a dotted version ("1.2.10\n" -> 1,2,10;
    // anything that is not a version -> empty).
    static QVector<int> parseVersion(const QString& text);
    // Whether the probe's answer announces a version newer than current.
    static bool isNewer(const QString& current, const QString& probeOutput);

    int runningChecks() const;

public slots:
    void checkVersion(QString soft_name, QString current_version, QString soft_brand, QString region);
    void updateNow();
    // Records a verified download of the updater; only such a file is started.
    void setVerifiedUpdater(QString path, QString md5);
    // A verified download finished (an empty path is a failed one): when it
    // is the updater, the file as it now stands is the accepted one.
    void onPackageDownloaded(QString url, QString path);
    // Starts the verified updater detached and ends the program; on any
    // failure it says so (sigUpdaterFailed) and the program stays open.
    bool updateNowStrapi();

signals:
    void sigNewVersion(QString last_version);
    void sigUpdaterFailed(QString reason);

private:
    void joinFinishedChecks();

    QString soft_name;
    QString current_version;
    QString soft_brand;
    QString region;

    QString m_programFolder;
    QString m_dataFolder;
    QString m_verifiedUpdater;
    QString m_verifiedMd5;
    std::function<void()> m_quit;
    std::function<QStringList()> m_upgradeCheck;
    mutable QMutex m_mutex;
    QList<QThread*> m_checks;
};
