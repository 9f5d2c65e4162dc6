#pragma once
// One package transfer: streams the reply into a temporary file beside the
// final name, hashing as it goes, and moves it into place only when the MD5
// matches.
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>

#include "cloud/cloudutil.h"

class QNetworkReply;

class DownloadTask : public QObject {
    Q_OBJECT
public:
    DownloadTask(const QString &md5, const QString &url, const QString &path);
    ~DownloadTask() override;

    // Opens the temporary file; false when it cannot be created.
    bool open();
    // Takes the reply of the transfer and follows it.
    void attach(QNetworkReply *reply);

    QString url() const { return m_url; }
    QString path() const { return m_path; }

signals:
    void sigDownloadfinish(QString url, QString path);

public slots:
    void downloadReadyRead();
    void downloadfinish();

private:
    QString m_md5;
    QString m_path;
    QString m_url;
    QPointer<QNetworkReply> m_reply;
    QSaveFile m_file;
    cloud::Md5Stream m_hash;
    bool m_writeFailed = false;
    bool m_done = false;
};
