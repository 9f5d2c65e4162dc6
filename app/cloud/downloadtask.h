#pragma once
// One package transfer: streams the reply into a temporary file beside the
// final name and moves it into place only when the MD5 matches. Hashing and
// writing run on a worker thread of the task, in step with the transfer, so
// neither the GUI thread nor the transfer waits for the disk or the digest.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QNetworkReply;

class DownloadTask : public QObject
{
    Q_OBJECT
public:
    DownloadTask(const QString& md5, const QString& url, const QString& path);
    ~DownloadTask() override;

    // The most bytes the package may have: the transfer stops, and fails,
    // beyond it (announced or received).
    void setLimit(qint64 bytes) { m_limit = bytes; }
    qint64 limit() const { return m_limit; }
    // The temporary files of transfers cut off by a killed program are
    // named after their package with this mark and six letters or digits.
    static constexpr const char* kPartialMark = ".part";
    static constexpr int kPartialTail = 6;
    // The package name a temporary file of ours was made for, or an empty
    // text when the name is not one this task makes.
    static QString packageOfPartial(const QString& fileName);
    // Each temporary file is recorded by name, in this file of its folder,
    // from its creation until it is moved into place or removed: what a
    // killed program leaves is known by the record, never guessed from a
    // name (a file of the user's may look the same).
    static constexpr const char* kRecordName = ".unfinished-downloads";
    // The names the record of `folder` holds.
    static QStringList recordedPartials(const QString& folder);
    // Sets the record of `folder` to `names` (none: the record goes).
    static bool writeRecord(const QString& folder, const QStringList& names);

    // Opens the temporary file; false when it cannot be created.
    bool open();
    // Takes the reply of the transfer and follows it.
    void attach(QNetworkReply* reply);

    QString url() const { return m_url; }
    QString md5() const { return m_md5; }
    QString path() const { return m_path; }

signals:
    void sigDownloadfinish(QString url, QString path);

public slots:
    void downloadReadyRead();
    void downloadfinish();

private slots:
    void onWritten(QString digest, bool ok);

private:
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        qint64 size = 0;
    };

    void pump(bool all);
    // Stops a transfer that has gone past the limit.
    void stopTooLarge(qint64 bytes);
    void writerLoop();
    bool writeAll(const char* data, qint64 size);
    void discardTemp();
    // Adds the temporary file's name to its folder's record, or takes it out.
    void record(bool add);

    QString m_md5;
    QString m_path;
    QString m_url;
    QString m_tempPath;
    QPointer<QNetworkReply> m_reply;
    int m_fd = -1;
    int m_writeErrno = 0;
    bool m_done = false;
    bool m_transferOk = false;
    qint64 m_limit = -1;  // no limit
    qint64 m_received = 0;
    bool m_tooLarge = false;

    // Chunks on their way to the writer, and emptied ones coming back, so
    // the same few buffers carry the whole transfer.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Chunk> m_queue;
    std::vector<std::unique_ptr<char[]>> m_spare;
    int m_inFlight = 0;     // buffers handed to the writer and not back yet
    bool m_end = false;     // no more chunks will come
    bool m_stop = false;    // drop everything and leave
    bool m_paused = false;  // reading waits for the writer
    std::atomic<bool> m_writeFailed{false};
    std::thread m_writer;
};
