#include "outsidetext.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QVector>

#include <mutex>
#include <utility>

namespace vyrnos {

namespace {

// The answer to an address the engine may not fetch: an error at once,
// told the way a failed request tells it, with nothing sent.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, const QString& why,
                 QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied, why);
        setFinished(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(QNetworkReply::ContentAccessDenied);
                emit finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

// A document that reads nothing: parsing an outside note must not open a
// file or an address (an HTML style sheet link is loaded while parsing).
class InertDocument : public QTextDocument
{
public:
    bool asked = false;

protected:
    QVariant loadResource(int, const QUrl&) override
    {
        asked = true;
        return QVariant();
    }
};

bool loadsSomething(const QTextDocument& doc)
{
    for (const QTextFormat& f : doc.allFormats()) {
        if (f.isImageFormat() || f.hasProperty(QTextFormat::BackgroundImageUrl))
            return true;
    }
    return false;
}

void removePictures(QTextDocument& doc)
{
    QVector<std::pair<int, int>> spans;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat())
                spans.append({f.position(), f.length()});
        }
    }
    QTextCursor c(&doc);
    for (int i = spans.size() - 1; i >= 0; --i) {
        c.setPosition(spans[i].first);
        c.setPosition(spans[i].first + spans[i].second, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

// Markdown that reads as the text itself: every ASCII punctuation mark
// escaped, so nothing in it is markup.
QString literalMarkdown(const QString& text)
{
    static const QString marks = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        if (marks.contains(ch))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}

}  // namespace

QString qmlFetchProblem(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("file") || scheme == QLatin1String("data"))
        return QString();
    return QStringLiteral("the pages read only the program's own resources and local files");
}

GuardedNetworkAccess::GuardedNetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* GuardedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data)
{
    const QString problem = qmlFetchProblem(request.url());
    if (!problem.isEmpty())
        return new RefusedReply(op, request, problem, this);
    return QNetworkAccessManager::createRequest(op, request, data);
}

QNetworkAccessManager* GuardedNetworkFactory::create(QObject* parent)
{
    return new GuardedNetworkAccess(parent);
}

QString noteCutNotice()
{
    return QCoreApplication::translate("ReleaseNotes", "(The note goes on: only its first %1 characters are shown.)")
        .arg(kNoteShownChars);
}

namespace {

// The note's first kNoteShownChars characters at most, ended at the last
// line end of its second half, else at its last space, else at the bound
// (never between the two halves of a character).
QString noteHead(const QString& note)
{
    if (note.size() <= kNoteShownChars)
        return note;
    int end = note.lastIndexOf(QLatin1Char('\n'), kNoteShownChars - 1);
    if (end < kNoteShownChars / 2)
        end = note.lastIndexOf(QLatin1Char(' '), kNoteShownChars - 1);
    if (end < kNoteShownChars / 2) {
        end = kNoteShownChars;
        if (note.at(end - 1).isHighSurrogate())
            --end;
    }
    return note.left(end);
}

}  // namespace

QString noteMarkdown(const QString& markdown)
{
    const QString head = noteHead(markdown);
    // Said after the cleaned note, as a paragraph of its own.
    const QString cut = head.size() < markdown.size()
        ? QStringLiteral("\n\n") + literalMarkdown(noteCutNotice()) + QLatin1Char('\n')
        : QString();
    InertDocument doc;
    doc.setMarkdown(head);
    removePictures(doc);
    const QString shown = doc.toMarkdown();
    // What the page will parse is parsed here once more: if it would still
    // load anything (the writer keeps a text's "<" as it is, which can read
    // as HTML the second time), the note is shown literally.
    InertDocument check;
    check.setMarkdown(shown);
    if (check.asked || loadsSomething(check))
        return literalMarkdown(doc.toPlainText()) + cut;
    return shown + cut;
}

namespace {

class ReleaseNotes : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString markdown(const QString& note) const { return noteMarkdown(note); }
};

}  // namespace

void guardQmlEngine(QQmlEngine& engine)
{
    static GuardedNetworkFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
    static std::once_flag registered;
    std::call_once(registered, [] {
        qmlRegisterSingletonType<ReleaseNotes>("Vyrnos", 1, 0, "ReleaseNotes",
                                               [](QQmlEngine*, QJSEngine*) -> QObject* { return new ReleaseNotes; });
    });
}

}  // namespace vyrnos

#include "outsidetext.moc"
