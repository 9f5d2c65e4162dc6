// The QML engine's network access and the release-note cleaner: the engine
// fetches only local resources, and a cleaned note names nothing the page
// would load.
#include "markupcheck.h"
#include "outsidetext.h"

#include "routes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

// The pages show the program's own pictures: no network address is
// fetched, the service's and this computer's included.
TEST(QmlNetworkAccess, ReadsOnlyLocalResources)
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
        {"http://localhost.test/x.png", true},
        {"ftp://127.0.0.1/x.png", true},
        {"gopher://127.0.0.1/x", true},
        {"ws://127.0.0.1/x", true},
        {"https://192.0.2.2/x.png", true},
        {"https://example.org/x.png", true},
        {"http://127.0.0.1:9/x.png", true},
        {"http://[::1]:9/x.png", true},
        {"HTTPS://LOCALHOST/x.png", true},
        {"qrc:/outsidetext/resource.txt", false},
        {"file:///tmp/x.png", false},
        {"data:text/plain,abc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!vyrnos::qmlFetchProblem(QUrl(QString::fromLatin1(c.url))).isEmpty(), c.refused) << c.url;
}

// Refused at once, told as a denied access, without a connection (one to
// 192.0.2.2 would hang until its time-out).
TEST(QmlNetworkAccess, FarAddressEndsAtOnceWithoutConnecting)
{
    for (const char* url : {"http://192.0.2.2/x.png", "https://192.0.2.2/x.png"}) {
        const Fetched f = fetch(QString::fromLatin1(url));
        ASSERT_TRUE(f.finished) << url;
        EXPECT_EQ(f.error, QNetworkReply::ContentAccessDenied) << url;
        EXPECT_LT(f.ms, 1000) << url;
        EXPECT_TRUE(f.body.isEmpty()) << url;
    }
}

// This computer is not reached either: by address, over https, or by a
// name that resolves to it.
TEST(QmlNetworkAccess, LoopbackIsNotReached)
{
    Recorder rec;
    routes::setHostResolver([](const QString&) { return QList<QHostAddress>{QHostAddress::LocalHost}; });
    const QString port = QString::number(rec.server.serverPort());
    const QString urls[] = {rec.base() + QStringLiteral("/pic.png"),
                            QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/pic.png"),
                            QStringLiteral("http://[::1]:") + port + QStringLiteral("/pic.png"),
                            QStringLiteral("http://here.test:") + port + QStringLiteral("/pic.png")};
    for (const QString& url : urls) {
        const Fetched f = fetch(url, 1000);
        EXPECT_TRUE(f.finished) << url.toStdString();
        EXPECT_EQ(f.error, QNetworkReply::ContentAccessDenied) << url.toStdString();
    }
    spin(300, [] { return false; });
    routes::setHostResolver(nullptr);
    EXPECT_EQ(rec.connections, 0);
    EXPECT_TRUE(rec.heads.isEmpty()) << rec.heads.constData();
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

// However long a note, what is shown of it is bounded: a note longer than
// the bound shows its beginning, up to a line end or a space, and says it
// goes on; one within the bound is shown whole and says nothing of the kind.
// Notes of generated paragraphs, lists and unbroken text, up to the 16 MiB
// a catalogue answer may hold.
TEST(ReleaseNotes, WhatIsShownOfANoteIsBounded)
{
    const QString notice = QStringLiteral("only its first");
    // Plain text of Markdown, as the page reads it.
    const auto plain = [](const QString& md) {
        QTextDocument d;
        d.setMarkdown(md);
        return d.toPlainText();
    };
    uint32_t seed = 12161;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    struct Case
    {
        const char* kind;
        int size;
    };
    const int bound = vyrnos::kNoteShownChars;
    const Case cases[] = {{"words", 1000},          {"words", bound},       {"words", bound + 1},
                          {"list", bound + 3000},   {"words", 100000},      {"list", 1000000},
                          {"unbroken", 200000},     {"words", 16 * 1024 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " of " + std::to_string(c.size));
        QString note;
        note.reserve(c.size + 64);
        int n = 0;
        while (note.size() < c.size) {
            if (std::string(c.kind) == "unbroken")
                note += QChar(u'a' + char16_t(next() % 26));
            else if (std::string(c.kind) == "list")
                note += QStringLiteral("- fix %1 of **part %2**\n").arg(n++).arg(next() % 1000);
            else
                note += QStringLiteral("word%1").arg(n++) + (next() % 12 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" "));
        }
        note.truncate(c.size);
        const QString shown = vyrnos::noteMarkdown(note);
        const QString text = plain(shown);
        const bool cut = c.size > bound;
        EXPECT_EQ(text.contains(notice), cut) << text.right(200).toStdString();
        // The notice is a paragraph of its own, after the note's text.
        const QString body = cut ? text.left(text.lastIndexOf(QLatin1Char('\n'), text.lastIndexOf(notice))) : text;
        EXPECT_LE(body.size(), bound);
        EXPECT_LE(shown.size(), 2 * bound + 200);
        // The beginning is kept.
        EXPECT_EQ(text.left(20), plain(note.left(200)).left(20));
        if (!cut) {
            // Shown whole: the last word is there.
            const QString last = note.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).last();
            EXPECT_TRUE(text.trimmed().endsWith(last))
                << text.right(80).toStdString();
        }
    }
}

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

}  // namespace

// Every text item that could read markup is found, wherever it lies in the
// scene (hidden, deep, inside a control), and only a NoteText showing its
// cleaned note is let through.
TEST(MarkupTextItems, FindsEveryTextThatReadsMarkup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("NoteText.qml")),
              "import QtQuick 2.15\nimport Vyrnos 1.0\n"
              "Text { property string note; text: ReleaseNotes.markdown(note); textFormat: Text.MarkdownText }\n");
    writeFile(dir.filePath(QStringLiteral("NoteArea.qml")),
              "import QtQuick 2.15\nimport Vyrnos 1.0\n"
              "TextEdit { property string note; text: ReleaseNotes.markdown(note); textFormat: TextEdit.MarkdownText }\n");
    writeFile(dir.filePath(QStringLiteral("Page.qml")), R"qml(import QtQuick 2.15
import QtQuick.Controls 2.15
Item {
    Text { objectName: "auto"; text: "<b>x</b>" }
    Text { objectName: "plain"; textFormat: Text.PlainText; text: "<b>x</b>" }
    Text { objectName: "styled"; textFormat: Text.StyledText }
    Text { objectName: "hidden"; visible: false }
    TextEdit { objectName: "edit"; text: "<b>x</b>" }
    TextEdit { objectName: "autoEdit"; textFormat: TextEdit.AutoText }
    TextInput { objectName: "input"; text: "<b>x</b>" }
    Item { Item { Text { objectName: "deep"; textFormat: Text.RichText } } }
    Label { objectName: "label" }
    CheckBox { objectName: "box"; text: "a" }
    NoteText { objectName: "note"; note: "**a** <img src=\"x.png\">\n\n- b\n- [c](https://example.org)" }
    NoteArea { objectName: "area"; note: "# A\n\n**a** <img src=\"x.png\">\n\n1. b\n2. `c`" }
    NoteText { objectName: "forged"; note: "a"; text: "**b**" }
    NoteArea { objectName: "forgedArea"; note: "a"; text: "**b**" }
    NoteText { objectName: "richNote"; note: "a"; textFormat: Text.RichText }
}
)qml");
    QQmlEngine engine;
    vyrnos::guardQmlEngine(engine);
    QQmlComponent component(&engine, QUrl::fromLocalFile(dir.filePath(QStringLiteral("Page.qml"))));
    std::unique_ptr<QObject> page(component.create());
    ASSERT_TRUE(page) << component.errorString().toStdString();
    const QStringList found = vyrnos::test::markupTextItems(qobject_cast<QQuickItem*>(page.get()));
    const QString all = found.join(QLatin1Char('\n'));
    for (const char* name : {"auto", "styled", "hidden", "autoEdit", "deep", "label", "forged", "forgedArea", "richNote"})
        EXPECT_TRUE(all.contains(QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'))) << name << "\n" << all.toStdString();
    for (const char* name : {"plain", "edit", "input", "note", "area"})
        EXPECT_FALSE(all.contains(QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'))) << name << "\n" << all.toStdString();
    // The check box's own label, made by the style.
    EXPECT_TRUE(all.contains(QLatin1String("\"box\" > QQuickCheckLabel"))) << all.toStdString();
    EXPECT_EQ(found.size(), 10) << all.toStdString();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
