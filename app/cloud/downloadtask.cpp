#include "cloud/downloadtask.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>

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
    // An unfinished transfer leaves nothing behind.
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool DownloadTask::open()
{
    if (!m_file.open(QIODevice::WriteOnly)) {
        qWarning() << "DownloadTask: cannot create" << m_path << m_file.errorString();
        return false;
    }
    return true;
}

void DownloadTask::attach(QNetworkReply *reply)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &DownloadTask::downloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownloadTask::downloadfinish);
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError e) {
        qInfo() << "DownloadTask:" << m_reply->url().toDisplayString(QUrl::RemoveUserInfo)
                << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    });
}

void DownloadTask::downloadReadyRead()
{
    if (!m_reply || m_writeFailed)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    m_hash.update(chunk.constData(), std::size_t(chunk.size()));
    if (m_file.write(chunk) != chunk.size()) {
        qWarning() << "DownloadTask: write failed" << m_path << m_file.errorString();
        m_writeFailed = true;
        m_reply->abort();
    }
}

void DownloadTask::downloadfinish()
{
    if (m_done || !m_reply)
        return;
    m_done = true;
    downloadReadyRead();
    const bool transferOk = m_reply->error() == QNetworkReply::NoError && !m_writeFailed;
    const QString actual = QString::fromLatin1(m_hash.finishHex());
    const bool matches = !m_md5.isEmpty() && actual.compare(m_md5, Qt::CaseInsensitive) == 0;
    if (transferOk && matches && m_file.commit()) {
        emit sigDownloadfinish(m_url, m_path);
        return;
    }
    if (transferOk && !matches)
        qWarning() << "DownloadTask: MD5 mismatch for" << m_path << "got" << actual << "expected" << m_md5;
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
    }
    emit sigDownloadfinish(m_url, QString());
}
