#include "markupcheck.h"

#include "outsidetext.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>

namespace vyrnos::test {

namespace {

// NoteText or NoteArea, or a page's object of one: QML names the class of
// a document's type, and of an object that adds properties, after the type.
bool isNote(const QObject* o)
{
    for (const QMetaObject* mo = o->metaObject(); mo; mo = mo->superClass()) {
        if (qstrncmp(mo->className(), "NoteText_QML", 12) == 0 || qstrncmp(mo->className(), "NoteArea_QML", 12) == 0)
            return true;
    }
    return false;
}

// What a note's item holds once it shows the cleaned note: a text area
// gives its document back as Markdown of its own writing.
QString cleanedAsShown(const QQuickItem* item, const QString& note)
{
    const QString clean = noteMarkdown(note);
    if (!item->inherits("QQuickTextEdit"))
        return clean;
    QTextDocument doc;
    doc.setMarkdown(clean);
    return doc.toMarkdown();
}

QString whereItIs(const QQuickItem* item)
{
    QStringList path;
    for (const QQuickItem* i = item; i && path.size() < 6; i = i->parentItem()) {
        QString name = QString::fromLatin1(i->metaObject()->className());
        if (!i->objectName().isEmpty())
            name += QLatin1Char('"') + i->objectName() + QLatin1Char('"');
        path.prepend(name);
    }
    return path.join(QLatin1String(" > "));
}

void collectMarkup(const QQuickItem* item, QStringList& out)
{
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const int format = item->property("textFormat").toInt();
        const QString text = item->property("text").toString();
        const bool cleanedNote = format == Qt::MarkdownText && isNote(item)
                                 && text == cleanedAsShown(item, item->property("note").toString());
        if (format != Qt::PlainText && !cleanedNote)
            out << QStringLiteral("text format %1 at %2: \"%3\"").arg(format).arg(whereItIs(item), text.left(80));
    }
    const QList<QQuickItem*> children = item->childItems();
    for (const QQuickItem* child : children)
        collectMarkup(child, out);
}

}  // namespace

QStringList markupTextItems(const QQuickItem* root)
{
    QStringList out;
    if (root)
        collectMarkup(root, out);
    return out;
}

QStringList markupTextItems()
{
    QStringList out;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* w : windows) {
        if (auto* quick = qobject_cast<QQuickWindow*>(w))
            out += markupTextItems(quick->contentItem());
    }
    return out;
}

namespace {

class MarkupCheck : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Under `root`, or in every window when it is null.
    Q_INVOKABLE QStringList items(QQuickItem* root = nullptr) const
    {
        return root ? markupTextItems(root) : markupTextItems();
    }
};

}  // namespace

void registerMarkupCheck(const char* uri)
{
    qmlRegisterSingletonType<MarkupCheck>(uri, 1, 0, "MarkupCheck",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new MarkupCheck; });
}

}  // namespace vyrnos::test

#include "markupcheck.moc"
