// The QML engine's network access and the release-note cleaner: what the
// engine may fetch follows the program's routes, and a cleaned note names
// nothing the page would load.
#include "outsidetext.h"

#include "routes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextFormat>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A loopback listener that answers nothing and keeps the head of each
// request it takes.
class Recorder
{
public:
    Recorder()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { heads += s->readAll(); });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QTcpServer server;
    int connections = 0;
    QByteArray heads;
};

void spin(int ms, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Fetched
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    qint64 ms = -1;
};

Fetched fetch(const QString& url, int waitMs = 3000)
{
    vyrnos::GuardedNetworkFactory factory;
    std::unique_ptr<QNetworkAccessManager> nam(factory.create(nullptr));
    QElapsedTimer t;
    t.start();
    QNetworkReply* reply = nam->get(QNetworkRequest(QUrl(url)));
    Fetched f;
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        f.finished = true;
        f.error = reply->error();
        f.body = reply->readAll();
        f.ms = t.elapsed();
    });
    spin(waitMs, [&] { return f.finished; });
    return f;
}

}  // namespace

TEST(QmlNetworkAccess, RefusesWhatTheRoutesRefuse)
{
    struct Case
    {
        const char* url;
        bool refused;
    };
    const Case cases[] = {
        {"http://192.0.2.2/x.png", true},
        {"http://example.org/x.png", true},
        {"http://127.0.0.1.example.org/x.png", true},
        {"http://localhost.test/x.png", false},
        {"ftp://127.0.0.1/x.png", true},
        {"gopher://127.0.0.1/x", true},
        {"ws://127.0.0.1/x", true},
        {"https://192.0.2.2/x.png", false},
        {"http://127.0.0.1:9/x.png", false},
        {"http://[::1]:9/x.png", false},
        {"qrc:/outsidetext/resource.txt", false},
        {"file:///tmp/x.png", false},
        {"data:text/plain,abc", false},
    };
    // Names resolve here as a hostile DNS would answer, but for one.
    routes::setHostResolver([](const QString& name) {
        if (name == QLatin1String("localhost.test"))
            return QList<QHostAddress>{QHostAddress::LocalHost};
        return QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.2"))};
    });
    for (const Case& c : cases)
        EXPECT_EQ(!vyrnos::qmlFetchProblem(QUrl(QString::fromLatin1(c.url))).isEmpty(), c.refused) << c.url;
    routes::setHostResolver(nullptr);
}

// Refused at once, told as a denied access, without a connection (one to
// 192.0.2.2 would hang until its time-out).
TEST(QmlNetworkAccess, FarAddressEndsAtOnceWithoutConnecting)
{
    const Fetched f = fetch(QStringLiteral("http://192.0.2.2/x.png"));
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.error, QNetworkReply::ContentAccessDenied);
    EXPECT_LT(f.ms, 1000);
    EXPECT_TRUE(f.body.isEmpty());
}

TEST(QmlNetworkAccess, LoopbackIsReached)
{
    Recorder rec;
    vyrnos::GuardedNetworkFactory factory;
    std::unique_ptr<QNetworkAccessManager> nam(factory.create(nullptr));
    QNetworkReply* reply = nam->get(QNetworkRequest(QUrl(rec.base() + QStringLiteral("/pic.png"))));
    spin(3000, [&] { return rec.heads.contains("\r\n\r\n"); });
    EXPECT_EQ(rec.connections, 1);
    EXPECT_TRUE(rec.heads.startsWith("GET /pic.png HTTP/1.1")) << rec.heads.constData();
    reply->abort();
}

// A name is connected to by the loopback address it resolved to, keeping
// the name in the Host header; one that resolves elsewhere is refused.
TEST(QmlNetworkAccess, NamesGoWhereTheyWereChecked)
{
    Recorder rec;
    routes::setHostResolver([](const QString& name) {
        if (name == QLatin1String("here.test"))
            return QList<QHostAddress>{QHostAddress::LocalHost};
        return QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.2"))};
    });
    const QString port = QString::number(rec.server.serverPort());
    const Fetched far = fetch(QStringLiteral("http://away.test:") + port + QStringLiteral("/x.png"));
    EXPECT_EQ(far.error, QNetworkReply::ContentAccessDenied);
    vyrnos::GuardedNetworkFactory factory;
    std::unique_ptr<QNetworkAccessManager> nam(factory.create(nullptr));
    QNetworkReply* reply = nam->get(QNetworkRequest(QUrl(QStringLiteral("http://here.test:") + port + "/y.png")));
    spin(3000, [&] { return rec.heads.contains("\r\n\r\n"); });
    routes::setHostResolver(nullptr);
    EXPECT_EQ(rec.connections, 1);
    EXPECT_TRUE(rec.heads.contains("Host: here.test:" + port.toLatin1())) << rec.heads.constData();
    reply->abort();
}

TEST(QmlNetworkAccess, LocalResourcesAreRead)
{
    EXPECT_EQ(fetch(QStringLiteral("qrc:/outsidetext/resource.txt")).body, QByteArray("qrc-bytes\n"));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("file-bytes");
    file.flush();
    EXPECT_EQ(fetch(QUrl::fromLocalFile(file.fileName()).toString()).body, QByteArray("file-bytes"));
    EXPECT_EQ(fetch(QStringLiteral("data:text/plain,abc")).body, QByteArray("abc"));
}

namespace {

// Parses Markdown as the page does and tells whether anything would be
// loaded: a resource asked for while parsing, a picture or a background
// waiting for the layout.
class Probe : public QTextDocument
{
public:
    QStringList asked;
    bool loads() const
    {
        if (!asked.isEmpty())
            return true;
        for (const QTextFormat& f : allFormats()) {
            if (f.isImageFormat() || f.hasProperty(QTextFormat::BackgroundImageUrl))
                return true;
        }
        return false;
    }

protected:
    QVariant loadResource(int, const QUrl& name) override
    {
        asked << name.toString();
        return QVariant();
    }
};

}  // namespace

TEST(ReleaseNotes, NothingNamedIsLoaded)
{
    const QString hostile[] = {
        QStringLiteral("![t](http://192.0.2.2/x.png)"),
        QStringLiteral("text ![t](file:///dev/zero) more"),
        QStringLiteral("a <img src=\"http://192.0.2.2/x.png\"> b"),
        QStringLiteral("<img src=x.png>"),
        QStringLiteral("a <link rel=\"stylesheet\" href=\"file:///dev/zero\"> b"),
        QStringLiteral("<table background=\"http://192.0.2.2/t.png\"><tr><td>c</td></tr></table>"),
        QStringLiteral("<p style=\"background-image: url(http://192.0.2.2/b.png)\">p</p>"),
        QStringLiteral("x &lt;img src=\"http://192.0.2.2/e.png\"&gt; y"),
        QStringLiteral("`<img src=\"http://192.0.2.2/c.png\">`"),
        QStringLiteral("    <img src=\"http://192.0.2.2/indented.png\">"),
        QStringLiteral("[![n](http://192.0.2.2/n.png)](https://example.org)"),
        QStringLiteral("\\<img src=\"http://192.0.2.2/escaped.png\"\\>"),
    };
    for (const QString& note : hostile) {
        const QString shown = vyrnos::noteMarkdown(note);
        Probe probe;
        probe.setMarkdown(shown);
        EXPECT_FALSE(probe.loads()) << note.toStdString() << " -> " << shown.toStdString() << " asked "
                                    << probe.asked.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ReleaseNotes, FormattingIsKept)
{
    const QString shown =
        vyrnos::noteMarkdown(QStringLiteral("# 2.0\n\n- **bold** fix\n- *slanted*\n\n[site](https://example.org)"));
    EXPECT_TRUE(shown.contains(QLatin1String("# 2.0"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("**bold**"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("*slanted*"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("(https://example.org)"))) << shown.toStdString();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
