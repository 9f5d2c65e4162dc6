#pragma once
// What the QML engine may fetch, and how formatted outside texts (release
// notes) reach the screen. Every other outside text is shown by the pages'
// PlainText, which never reads markup; these two rules cover the rest.
#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

#include "replylimit.h"

class QQmlEngine;

namespace vyrnos {

// Why the QML engine may not fetch this address; empty when it may. Local
// resources (qrc, file, data) are read; http and https follow the program's
// own route for requests (https, or plain http to this computer only).
QString qmlFetchProblem(const QUrl& url);

// The engine's network access: a refused address ends at once with
// ContentAccessDenied and no connection is made; an allowed one connects
// where the route says, and its answer passes the gate every reply of the
// program passes.
class GuardedNetworkAccess : public routes::BoundedNetworkAccess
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

// Gives the engine the guarded network access and registers `ReleaseNotes`
// (noteMarkdown for the pages) in the QML module Vyrnos 1.0. Called for
// every engine that shows the program's pages, before the first is loaded.
void guardQmlEngine(QQmlEngine& engine);

}  // namespace vyrnos
