// One running program per user: a lock file in a private runtime folder
// marks the running instance; a local socket beside it lets a second start
// ask that instance to come to the front. The per-user data folder (the
// databases) carries a lock too, so two starts with different runtime
// folders but one home never both run; that lock file names the running
// instance's socket.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vyrnos {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` names the folder under the runtime folder (per program).
    explicit SingleInstance(const QString& name = QStringLiteral("Vyrnos"), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The private (0700, owned by the user) folder for the lock and socket;
    // empty when no safe folder can be had.
    static QString runtimeDir(const QString& name);

    // A folder whose lock is taken with the instance's (the per-user data
    // folder); created when missing. Call before tryLock.
    void setDataDir(const QString& dir) { m_dataDir = dir; }

    // Takes the locks; false only when another instance holds either. A
    // lock that cannot be had otherwise is gone without, and lockProblems()
    // says why. Needs no Qt application object (nor the log, which starts
    // later: the caller logs the problems once it can).
    bool tryLock();
    QStringList lockProblems() const { return m_lockProblems; }
    bool isLocked() const { return m_lockFd >= 0; }

    // Asks the running instance to come to the front; true when it answered.
    bool activateRunning(int timeoutMs = 3000);

    // Serves activation requests (needs the application object).
    bool listen();

    QString lockPath() const;
    QString socketPath() const;
    QString dataLockPath() const;

signals:
    void activateRequested();

private:
    void onNewConnection();

    QString m_dir;
    QString m_dataDir;
    int m_lockFd = -1;
    int m_dataLockFd = -1;
    QStringList m_lockProblems;
    QLocalServer* m_server = nullptr;
};

}  // namespace vyrnos
