#include "cloud/downloadtask.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>

#include "cloud/cloudutil.h"

namespace {
// Bytes that may wait for the writer before reading pauses; the network
// layer then holds back too, so a slow disk cannot fill memory.
constexpr qint64 kMaxQueued = 16 * 1024 * 1024;
constexpr qint64 kReplyBuffer = 4 * 1024 * 1024;
} // namespace

DownloadTask::DownloadTask(const QString &md5, const QString &url, const QString &path)
    : m_md5(md5), m_path(path), m_url(url), m_file(path)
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
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit();
    }
}

bool DownloadTask::open()
{
    if (!m_file.open(QIODevice::WriteOnly)) {
        qWarning() << "DownloadTask: cannot create" << m_path << m_file.errorString();
        return false;
    }
    m_writer = std::thread([this] { writerLoop(); });
    return true;
}

void DownloadTask::attach(QNetworkReply *reply)
{
    m_reply = reply;
    reply->setReadBufferSize(kReplyBuffer);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadTask::downloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownloadTask::downloadfinish);
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError e) {
        qInfo() << "DownloadTask:" << m_reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    });
}

void DownloadTask::downloadReadyRead() { pump(false); }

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
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!all && m_queued >= kMaxQueued) {
                m_paused = true;
                return;
            }
        }
        const QByteArray chunk = m_reply->read(kReplyBuffer);
        if (chunk.isEmpty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(chunk);
            m_queued += chunk.size();
        }
        m_wake.notify_one();
    }
}

void DownloadTask::downloadfinish()
{
    if (m_done || !m_reply)
        return;
    m_done = true;
    pump(true);
    m_transferOk = m_reply->error() == QNetworkReply::NoError;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_end = true;
    }
    m_wake.notify_one();
}

void DownloadTask::writerLoop()
{
    cloud::Md5Stream hash;
    bool ok = true;
    for (;;) {
        QByteArray chunk;
        bool resume = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_end || !m_queue.empty(); });
            if (m_stop)
                return;
            if (m_queue.empty()) // m_end with everything written
                break;
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= chunk.size();
            if (m_paused && m_queued < kMaxQueued / 2) {
                m_paused = false;
                resume = true;
            }
        }
        if (resume)
            QMetaObject::invokeMethod(this, "downloadReadyRead", Qt::QueuedConnection);
        if (!ok)
            continue;
        hash.update(chunk.constData(), std::size_t(chunk.size()));
        if (m_file.write(chunk) != chunk.size()) {
            ok = false;
            m_writeFailed = true;
            QMetaObject::invokeMethod(this, "downloadReadyRead", Qt::QueuedConnection);
        }
    }
    const QString digest = QString::fromLatin1(hash.finishHex());
    QMetaObject::invokeMethod(this, "onWritten", Qt::QueuedConnection, Q_ARG(QString, digest), Q_ARG(bool, ok));
}

void DownloadTask::onWritten(QString digest, bool ok)
{
    if (m_writer.joinable())
        m_writer.join();
    if (!ok)
        qWarning() << "DownloadTask: write failed" << m_path << m_file.errorString();
    const bool matches = !m_md5.isEmpty() && digest.compare(m_md5, Qt::CaseInsensitive) == 0;
    if (ok && m_transferOk && !matches)
        qWarning() << "DownloadTask: MD5 mismatch for" << m_path << "got" << digest << "expected" << m_md5;
    if (ok && m_transferOk && matches && m_file.commit()) {
        emit sigDownloadfinish(m_url, m_path);
        return;
    }
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
    }
    emit sigDownloadfinish(m_url, QString());
}
