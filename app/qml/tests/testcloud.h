// The loopback fake cloud for the QML tests, with a real SessionManager
// pointed at it (TestHarness.startCloud()): pages drive the session as in
// the program, tests set the cloud's answers and read what it was sent.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "fakecloud.h"

class SessionManager;

class TestCloud : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* session READ session NOTIFY sessionChanged)
    Q_PROPERTY(QString base READ base CONSTANT)

public:
    explicit TestCloud(QObject* parent = nullptr);
    ~TestCloud() override;

    bool start();
    QMap<QString, QString> config() const { return m_cloud.config(); }
    QObject* session() const;
    QString base() const { return m_cloud.api.base(); }
    // A fresh session reading its configuration through `config`.
    void renewSession(std::function<QString(const QString&)> config);

public slots:
    // The standing answer for a path of the account and room API.
    void answer(const QString& path, const QString& body, int status = 200);
    // A one-time answer, before the standing one.
    void answerOnce(const QString& path, const QString& body, int status = 200);
    // The next request for the path gets no answer.
    void silenceOnce(const QString& path);
    // Bodies of the requests received for a path, oldest first.
    QStringList bodies(const QString& path) const;
    int count(const QString& path) const;
    // The room links opened so far (request paths) and how many are open now.
    QStringList roomLinks() const;
    int openLinks() const;
    void clear();

signals:
    void sessionChanged();

private:
    fake::Cloud m_cloud;
    std::unique_ptr<SessionManager> m_session;
};
