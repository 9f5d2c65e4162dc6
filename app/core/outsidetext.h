#pragma once
// What the QML engine may fetch, and how formatted outside texts (release
// notes) reach the screen. Every other text the pages draw is plain: the
// module Vyrnos 1.0 gives them plain Text, Label, fields and controls, and
// the tests' MarkupCheck finds any text item that is not.
#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QStringList>
#include <QUrl>

class QQmlEngine;

namespace vyrnos {

// Why the QML engine may not fetch this address; empty when it may. Only
// local resources (qrc, file, data) are read: the pages show the program's
// own pictures, and every request to a service goes through C++.
QString qmlFetchProblem(const QUrl& url);

// The engine's network access: a refused address ends at once with
// ContentAccessDenied and no connection is made.
class GuardedNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit GuardedNetworkAccess(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;
};

class GuardedNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override;
};

// Release-note Markdown as it may be shown: its formatting kept, every
// picture and every other resource it would load (HTML images, style
// sheets, backgrounds) taken out. When what is left would still ask for one,
// the note's text comes back escaped, to be shown literally.
QString noteMarkdown(const QString& markdown);

// The most of a release note that is shown, in characters: a catalogue's
// note may be megabytes, and laying Markdown out costs the window more than
// its length grows (10,000 characters already take a good part of a
// second). A longer note is cut at a line end (or a space) at or before
// the bound, before anything of it is parsed, and ends with a line saying
// it goes on (noteCutNotice).
constexpr int kNoteShownChars = 6000;
QString noteCutNotice();

// Gives the engine the guarded network access and registers `ReleaseNotes`
// (noteMarkdown for the pages) in the QML module Vyrnos 1.0. Called for
// every engine that shows the program's pages, before the first is loaded.
void guardQmlEngine(QQmlEngine& engine);

}  // namespace vyrnos
