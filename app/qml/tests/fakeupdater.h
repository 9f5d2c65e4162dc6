// The application updater as the QML tests see it (QML singleton Updater):
// the slots are recorded, nothing is run; the test decides whether the
// hand-over to the updater works and announces versions itself.
#pragma once

#include <QObject>
#include <QVariantList>

class FakeUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls NOTIFY called)
    // What updateNowStrapi answers; on false it also reports failReason.
    Q_PROPERTY(bool startWorks MEMBER m_startWorks)
    Q_PROPERTY(QString failReason MEMBER m_failReason)

public:
    using QObject::QObject;
    QVariantList calls() const { return m_calls; }

public slots:
    void checkVersion(QString soft_name, QString current_version, QString soft_brand, QString region);
    void updateNow();
    bool updateNowStrapi();

    // Test side.
    int callCount(const QString& name) const;
    QVariantList lastArgs(const QString& name) const;
    void clearCalls();
    void announce(const QString& version) { emit sigNewVersion(version); }

signals:
    void sigNewVersion(QString last_version);
    void sigUpdaterFailed(QString reason);
    void called(const QString& name, const QVariantList& args);

private:
    void record(const QString& name, const QVariantList& args);

    QVariantList m_calls;
    bool m_startWorks = true;
    QString m_failReason = QStringLiteral("the updater has not been downloaded and verified yet");
};
