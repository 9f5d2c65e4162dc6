#include "cloud/downloadtask.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloud/cloudutil.h"
#include "replylimit.h"
#include "routes.h"

namespace {
// Reads go into buffers of this size, reused for the whole transfer.
constexpr qint64 kChunk = 1024 * 1024;
// Buffers that may wait for the writer before reading pauses; the network
// layer then holds back too, so a slow disk cannot fill memory.
constexpr int kMaxInFlight = 16;
constexpr qint64 kReplyBuffer = 4 * 1024 * 1024;

QString sysError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
}  // namespace

DownloadTask::DownloadTask(const QString& md5, const QString& url, const QString& path)
    : m_md5(md5), m_path(path), m_url(url)
{
}

DownloadTask::~DownloadTask()
{
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    // An unfinished transfer leaves nothing behind.
    discardTemp();
}

QString DownloadTask::packageOfPartial(const QString& fileName)
{
    const int at = fileName.size() - kPartialTail - int(std::strlen(kPartialMark));
    if (at <= 0 || !QStringView(fileName).mid(at).startsWith(QLatin1String(kPartialMark)))
        return QString();
    for (const QChar c : QStringView(fileName).right(kPartialTail))
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return QString();
    return fileName.left(at);
}

QStringList DownloadTask::recordedPartials(const QString& folder)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(kRecordName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // A record is a few short lines; anything longer is none of ours.
    const QByteArray text = f.read(1024 * 1024);
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            names << QFile::decodeName(line);
    }
    return names;
}

bool DownloadTask::writeRecord(const QString& folder, const QStringList& names)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(kRecordName);
    if (names.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString& n : names)
        f.write(QFile::encodeName(n) + '\n');
    return f.commit();
}

void DownloadTask::record(bool add)
{
    const QFileInfo temp(m_tempPath);
    const QString folder = temp.absolutePath();
    QStringList names = recordedPartials(folder);
    const bool had = names.contains(temp.fileName());
    if (add == had)
        return;
    if (add)
        names << temp.fileName();
    else
        names.removeAll(temp.fileName());
    if (!writeRecord(folder, names))
        qWarning().noquote() << "DownloadTask: cannot record" << m_tempPath << "in" << folder
                             << "(a program cut off now would leave it behind)";
}

bool DownloadTask::open()
{
    const QFileInfo final(m_path);
    if (final.isDir()) {
        qWarning() << "DownloadTask: cannot create" << m_path << "a folder has that name";
        return false;
    }
    // The temporary file sits beside the final name, so the rename after the
    // MD5 check stays on one file system and is atomic. It is created fresh
    // (never opened through an existing name or link).
    const QByteArray base = QFile::encodeName(m_path) + kPartialMark;
    static const char kAlnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int err = 0;
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        QByteArray name = base;
        for (int i = 0; i < kPartialTail; ++i)
            name += kAlnum[QRandomGenerator::global()->bounded(int(sizeof kAlnum - 1))];
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = errno;
        if (m_fd >= 0)
            m_tempPath = QFile::decodeName(name);
        else if (err != EEXIST)
            break;
    }
    if (m_fd < 0) {
        qWarning() << "DownloadTask: cannot create" << m_path << sysError(err);
        return false;
    }
    record(true);
    // A replaced package keeps the access rights of the old one.
    struct stat old
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    m_writer = std::thread([this] { writerLoop(); });
    return true;
}

void DownloadTask::attach(QNetworkReply* reply)
{
    m_reply = reply;
    // Packages come only over https (plain http only from this computer);
    // a transfer from anywhere else ends as a failed one.
    const QString why = routes::fetchUrlProblem(reply->url());
    if (!why.isEmpty()) {
        qWarning().noquote() << "DownloadTask:"
                             << reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                             << "refused:" << why;
        connect(reply, &QNetworkReply::finished, this, &DownloadTask::downloadfinish);
        reply->abort();
        return;
    }
    // A package announced larger than the limit is not fetched at all: the
    // request carries the limit, and every reply passes its gate
    // (routes::BoundedNetworkAccess). What is read here is counted as well.
    if (reply->readBufferSize() == 0 || reply->readBufferSize() > kReplyBuffer)
        reply->setReadBufferSize(kReplyBuffer);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadTask::downloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownloadTask::downloadfinish);
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError e) {
        qInfo() << "DownloadTask:" << m_reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    });
}

void DownloadTask::downloadReadyRead()
{
    pump(false);
}

void DownloadTask::pump(bool all)
{
    if (!m_reply)
        return;
    if (m_writeFailed) {
        if (!m_reply->isFinished())
            m_reply->abort();
        return;
    }
    for (;;) {
        std::unique_ptr<char[]> buf;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!all && m_inFlight >= kMaxInFlight) {
                m_paused = true;
                return;
            }
            if (!m_spare.empty()) {
                buf = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (!buf)
            buf.reset(new char[kChunk]);
        const qint64 n = m_reply->read(buf.get(), kChunk);
        if (n > 0 && m_limit >= 0 && m_received + n > m_limit) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_spare.push_back(std::move(buf));
            }
            stopTooLarge(m_received + n);
            return;
        }
        if (n > 0)
            m_received += n;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n <= 0) {
            m_spare.push_back(std::move(buf));
            return;
        }
        m_queue.push_back(Chunk{std::move(buf), n});
        ++m_inFlight;
        if (m_queue.size() == 1)
            m_wake.notify_one();
    }
}

void DownloadTask::stopTooLarge(qint64 bytes)
{
    if (m_tooLarge || !m_reply)
        return;
    m_tooLarge = true;
    qWarning().noquote() << "DownloadTask:" << m_reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                         << QStringLiteral("stopped: %1 bytes or more, where the package has at most %2")
                                .arg(bytes)
                                .arg(m_limit);
    // Its end comes through finished, as a failed transfer.
    if (!m_reply->isFinished())
        m_reply->abort();
}

void DownloadTask::downloadfinish()
{
    if (m_done || !m_reply)
        return;
    m_done = true;
    pump(true);
    m_transferOk = m_reply->error() == QNetworkReply::NoError && !m_tooLarge && routes::replyCutAt(m_reply) < 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_end = true;
    }
    m_wake.notify_one();
}

bool DownloadTask::writeAll(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_writeErrno = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void DownloadTask::writerLoop()
{
    cloud::Md5Stream hash;
    bool ok = true;
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_end || !m_queue.empty(); });
            if (m_stop)
                return;
            if (m_queue.empty())  // m_end with everything written
                break;
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (ok) {
            hash.update(chunk.data.get(), std::size_t(chunk.size));
            if (!writeAll(chunk.data.get(), chunk.size)) {
                ok = false;
                m_writeFailed = true;
                QMetaObject::invokeMethod(this, "downloadReadyRead", Qt::QueuedConnection);
            }
        }
        bool resume = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spare.push_back(std::move(chunk.data));
            --m_inFlight;
            if (m_paused && m_inFlight <= kMaxInFlight / 2) {
                m_paused = false;
                resume = true;
            }
        }
        if (resume)
            QMetaObject::invokeMethod(this, "downloadReadyRead", Qt::QueuedConnection);
    }
    const QString digest = QString::fromLatin1(hash.finishHex());
    QMetaObject::invokeMethod(this, "onWritten", Qt::QueuedConnection, Q_ARG(QString, digest), Q_ARG(bool, ok));
}

void DownloadTask::discardTemp()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        record(false);
        m_tempPath.clear();
    }
}

void DownloadTask::onWritten(QString digest, bool ok)
{
    if (m_writer.joinable())
        m_writer.join();
    {
        // The buffers are of no further use.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.clear();
    }
    if (!ok)
        qWarning() << "DownloadTask: write failed" << m_path << sysError(m_writeErrno);
    const bool matches = !m_md5.isEmpty() && digest.compare(m_md5, Qt::CaseInsensitive) == 0;
    if (ok && m_transferOk && !matches)
        qWarning() << "DownloadTask: MD5 mismatch for" << m_path << "got" << digest << "expected" << m_md5;
    if (ok && m_transferOk && matches) {
        // No fsync: the file is only ever used after its MD5 has been checked
        // again (the local copy short-cut), so a copy torn by a power cut is
        // fetched anew, and syncing would add tens of milliseconds per package.
        const int fd = m_fd;
        m_fd = -1;
        bool done = ::close(fd) == 0;
        int err = errno;
        if (done) {
            done = ::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) == 0;
            err = errno;
        }
        if (done) {
            record(false);
            m_tempPath.clear();
            emit sigDownloadfinish(m_url, m_path);
            return;
        }
        qWarning() << "DownloadTask: cannot put" << m_path << "in place:" << sysError(err);
    }
    discardTemp();
    emit sigDownloadfinish(m_url, QString());
}
