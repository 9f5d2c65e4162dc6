#pragma once
// Shared fixture: a fake cloud on loopback and a SessionManager pointed at it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

#include "cloud/cloudutil.h"
#include "routes.h"
#include "cloud/sessionmanager.h"
#include "fakecloud.h"

struct TestHost : SessionHost
{
    QMap<QString, QString> cfg;
    QString folder;
    QList<QUrl> opened;

    QString configValue(const QString& key) override { return cfg.contains(key) ? cfg.value(key) : QString(); }
    QString dataFolder() override { return folder; }
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};

// Runs the event loop until pred holds or ms pass.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Runs the event loop for ms, for checks that something does NOT happen.
inline void settle(int ms)
{
    QTest::qWait(ms);
}

// While it lives, every outgoing connection of the process goes to a
// loopback server as its HTTP proxy: a request that would have left for a
// remote host is recorded there instead of reaching the network.
class ProxyTo
{
public:
    explicit ProxyTo(quint16 port)
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    }
    ~ProxyTo() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
    ProxyTo(const ProxyTo&) = delete;
    ProxyTo& operator=(const ProxyTo&) = delete;
};

// Names resolve as on a computer without DNS: only "localhost", from the
// hosts file, to both loopback addresses.
inline QList<QHostAddress> resolveWithoutDns(const QString& name)
{
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    return {};
}

// While it lives, names resolve by the table (a name not in it resolves to
// nothing), as a hosts file or DNS answer would have them; every name asked
// is counted.
class ResolveAs
{
public:
    explicit ResolveAs(QMap<QString, QList<QHostAddress>> table) : m_state(std::make_shared<State>())
    {
        m_state->table = std::move(table);
        std::shared_ptr<State> state = m_state;
        routes::setHostResolver([state](const QString& name) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->asked.append(name);
            return state->table.value(name);
        });
    }
    ~ResolveAs() { routes::setHostResolver(resolveWithoutDns); }
    ResolveAs(const ResolveAs&) = delete;
    ResolveAs& operator=(const ResolveAs&) = delete;

    QStringList asked() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->asked;
    }

private:
    struct State
    {
        std::mutex mutex;
        QMap<QString, QList<QHostAddress>> table;
        QStringList asked;
    };
    std::shared_ptr<State> m_state;
};

class CloudFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cloud.start());
        ASSERT_TRUE(dir.isValid());
        host = std::make_shared<TestHost>();
        host->cfg = cloud.config();
        host->folder = dir.path();
    }

    std::unique_ptr<SessionManager> makeSession(bool init = true)
    {
        auto s = std::make_unique<SessionManager>(host);
        if (init)
            s->init();
        return s;
    }

    fake::Cloud cloud;
    QTemporaryDir dir;
    std::shared_ptr<TestHost> host;
};

// A field of /proc/self/status in bytes (-1 when it cannot be read).
inline qint64 statusBytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// How far the process's memory rose above where it stood at the start: the
// kernel's high-water mark, reset at the start, and samples taken while
// waiting (should the mark not be resettable here).
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_base = statusBytes("VmRSS:");
        m_sampled = m_base;
    }
    void sample() { m_sampled = qMax(m_sampled, statusBytes("VmRSS:")); }
    qint64 growth()
    {
        sample();
        const qint64 peak = m_reset ? qMax(m_sampled, statusBytes("VmHWM:")) : m_sampled;
        return peak - m_base;
    }

private:
    bool m_reset = false;
    qint64 m_base = 0;
    qint64 m_sampled = 0;
};
