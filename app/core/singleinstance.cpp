#include "singleinstance.h"

#include "paths.h"

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vyrnos {

namespace {

// A folder we own, not a link, with no access for others (tightened when
// it is ours but too open).
bool privateDir(const QByteArray& path, bool create)
{
    if (create)
        ::mkdir(path.constData(), 0700);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

uid_t peerUid(int fd, bool* ok)
{
    struct ucred cred
    {
    };
    socklen_t len = sizeof cred;
    *ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    return cred.uid;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), m_dir(runtimeDir(name)) {}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QFile::remove(socketPath());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_dataLockFd >= 0)
        ::close(m_dataLockFd);
}

QString SingleInstance::runtimeDir(const QString& name)
{
    QByteArray base = qgetenv("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !base.startsWith('/') || !privateDir(base, false)) {
        base = "/tmp/vyrnos-runtime-" + QByteArray::number(uint(::getuid()));
        if (!privateDir(base, true))
            return QString();
    }
    const QByteArray dir = base + '/' + QFile::encodeName(name);
    if (!privateDir(dir, true))
        return QString();
    return QFile::decodeName(dir);
}

QString SingleInstance::lockPath() const
{
    return m_dir.isEmpty() ? QString() : m_dir + QStringLiteral("/instance.lock");
}

QString SingleInstance::socketPath() const
{
    return m_dir.isEmpty() ? QString() : m_dir + QStringLiteral("/instance.sock");
}

QString SingleInstance::dataLockPath() const
{
    return m_dataDir.isEmpty() ? QString() : m_dataDir + QStringLiteral("/instance.lock");
}

namespace {

enum class Lock { Taken, Held, Failed };

// Only a lock another holder has counts as held; any other failure (a file
// that cannot be opened, a file system that cannot lock) is said in `why`.
Lock takeLock(const QString& file, int* fd, QString* why)
{
    const QByteArray path = QFile::encodeName(file);
    const int f = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0) {
        const int error = errno;
        *why = QStringLiteral("%1 cannot be opened (%2)").arg(file, QString::fromLocal8Bit(std::strerror(error)));
        return Lock::Failed;
    }
    int r;
    do
        r = ::flock(f, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int error = errno;
        ::close(f);
        if (error == EWOULDBLOCK)
            return Lock::Held;
        *why = QStringLiteral("%1 cannot be locked (%2)").arg(file, QString::fromLocal8Bit(std::strerror(error)));
        return Lock::Failed;
    }
    *fd = f;  // held until the process ends; the kernel drops it on a crash
    return Lock::Taken;
}

}  // namespace

bool SingleInstance::tryLock()
{
    if (m_lockFd >= 0 || m_dataLockFd >= 0)
        return true;
    m_lockProblems.clear();
    // A lock that cannot be had (no safe folder, a file system without
    // locks) is no other instance: run without it, and say why.
    int runtimeFd = -1;
    QString why;
    if (lockPath().isEmpty()) {
        m_lockProblems << QStringLiteral("no private runtime folder; running without the instance lock");
    } else {
        switch (takeLock(lockPath(), &runtimeFd, &why)) {
        case Lock::Held:
            return false;
        case Lock::Failed:
            m_lockProblems << QStringLiteral("the instance lock %1; running without it").arg(why);
            break;
        case Lock::Taken:
            break;
        }
    }
    if (!m_dataDir.isEmpty()) {
        makePrivateDir(m_dataDir);  // new folders private to the user, as the databases make them
        int dataFd = -1;
        switch (takeLock(dataLockPath(), &dataFd, &why)) {
        case Lock::Held:
            // Another instance, started with another runtime folder, uses the same data.
            if (runtimeFd >= 0)
                ::close(runtimeFd);
            return false;
        case Lock::Failed:
            m_lockProblems << QStringLiteral("the data folder's lock %1; running without it").arg(why);
            break;
        case Lock::Taken: {
            m_dataLockFd = dataFd;
            // Where a second start finds this instance's socket.
            const QByteArray sock = QFile::encodeName(socketPath()) + '\n';
            if (::ftruncate(dataFd, 0) == 0)
                (void)!::pwrite(dataFd, sock.constData(), size_t(sock.size()), 0);
            break;
        }
        }
    }
    m_lockFd = runtimeFd;
    return true;
}

bool SingleInstance::activateRunning(int timeoutMs)
{
    QByteArray path = QFile::encodeName(socketPath());
    // The instance holding the data folder may run with another runtime folder.
    QFile record(dataLockPath());
    if (!m_dataDir.isEmpty() && record.open(QIODevice::ReadOnly)) {
        const QByteArray named = record.readLine(4096).trimmed();
        if (named.startsWith('/') && (path.isEmpty() || !QFile::exists(QFile::decodeName(path))))
            path = named;
    }
    sockaddr_un addr{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));

    // The first instance may hold the lock but not yet listen: retry a while.
    const int step = 50;
    for (int waited = 0; waited <= timeoutMs; waited += step) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            bool ok = false;
            const uid_t uid = peerUid(fd, &ok);
            bool answered = false;
            if (ok && uid == ::getuid()) {
                static const char req[] = "activate\n";
                if (::write(fd, req, sizeof req - 1) == ssize_t(sizeof req - 1)) {
                    pollfd p{fd, POLLIN, 0};
                    char buf[8] = {};
                    answered = ::poll(&p, 1, timeoutMs) > 0 && ::read(fd, buf, sizeof buf) > 0 && buf[0] == 'o';
                }
            }
            ::close(fd);
            return answered;
        }
        ::close(fd);
        ::usleep(step * 1000);
    }
    return false;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    if (m_dir.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here is stale.
    QFile::remove(socketPath());
    if (!m_server->listen(socketPath())) {
        qWarning() << "SingleInstance: cannot listen on" << socketPath() << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    QObject::connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* sock = m_server->nextPendingConnection()) {
        QObject::connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        bool ok = false;
        const uid_t uid = peerUid(int(sock->socketDescriptor()), &ok);
        if (!ok || uid != ::getuid()) {
            qWarning() << "SingleInstance: request from another user refused";
            sock->abort();
            sock->deleteLater();
            continue;
        }
        QObject::connect(sock, &QLocalSocket::readyRead, this, [this, sock] {
            if (!sock->canReadLine()) {
                if (sock->bytesAvailable() > 64)
                    sock->abort();
                return;
            }
            const QByteArray line = sock->readLine(64).trimmed();
            if (line == "activate") {
                sock->write("ok\n");
                sock->flush();
                emit activateRequested();
            }
            sock->disconnectFromServer();
        });
    }
}

}  // namespace vyrnos
