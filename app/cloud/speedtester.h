#pragma once
// Races package sources with a small ranged request and reports the first
// one that answers successfully. Lives on a thread of its own.
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class SpeedTester : public QObject
{
    Q_OBJECT
public:
    // bases: origin first; path: the package path appended to each base.
    SpeedTester(const QStringList& bases, const QString& path, int timeoutMs = 10000, QObject* parent = nullptr);

signals:
    // Emitted once: the winning base, or the origin when no probe succeeded
    // in time.
    void fastestUrlFound(QString url);

public slots:
    void start();
    void onTestFinished(QNetworkReply* reply);

private:
    void onMetaData(QNetworkReply* reply);
    void finishWith(const QString& base);

    QStringList m_bases;
    QString m_path;
    int m_timeoutMs;
    QNetworkAccessManager* m_nam = nullptr;
    QTimer* m_timer = nullptr;
    bool m_found = false;
    int m_failed = 0;
};
