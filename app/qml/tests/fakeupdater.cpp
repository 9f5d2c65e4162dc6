/*
 * Records each updater slot as a {name, args} map and emits called, running nothing.
 * updateNowStrapi answers with startWorks, emitting sigUpdaterFailed with failReason first when
 * that is false.
 */
#include "fakeupdater.h"

#include <QVariantMap>

void FakeUpdater::record(const QString& name, const QVariantList& args)
{
    m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
    emit called(name, args);
}

void FakeUpdater::checkVersion(QString soft_name, QString current_version, QString soft_brand, QString region)
{
    record(QStringLiteral("checkVersion"), {soft_name, current_version, soft_brand, region});
}

void FakeUpdater::updateNow()
{
    record(QStringLiteral("updateNow"), {});
}

bool FakeUpdater::updateNowStrapi()
{
    record(QStringLiteral("updateNowStrapi"), {});
    // The failure signal goes out before the return, so QML handlers run during the call itself.
    if (!m_startWorks)
        emit sigUpdaterFailed(m_failReason);
    return m_startWorks;
}

int FakeUpdater::callCount(const QString& name) const
{
    int n = 0;
    for (const QVariant& c : m_calls)
        if (c.toMap().value(QStringLiteral("name")).toString() == name)
            ++n;
    return n;
}

QVariantList FakeUpdater::lastArgs(const QString& name) const
{
    for (int i = m_calls.size() - 1; i >= 0; --i) {
        const QVariantMap c = m_calls.at(i).toMap();
        if (c.value(QStringLiteral("name")).toString() == name)
            return c.value(QStringLiteral("args")).toList();
    }
    return {};
}

void FakeUpdater::clearCalls()
{
    m_calls.clear();
    // The empty name only tells bindings on calls that the list changed.
    emit called(QString(), {});
}
