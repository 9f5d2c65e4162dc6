/*
 * Implements the QML test device. Its setters keep state and emit change signals. record logs
 * every other operation and answers from what script or scriptResult stored. emitQueued looks a
 * signal up by name and argument count and posts it. addUnit appends to the shared cascade list,
 * where the device is row 0; the other unit methods reset that list from an edited snapshot, and
 * all but truncateUnits then emit chainReported.
 */
#include "fakedevice.h"

#include <QDebug>
#include <QMetaMethod>
#include <QQmlEngine>

// The device puts itself at row 0 of its own list, so getCascade(0) returns it.
FakeDevice::FakeDevice(QObject* parent) : AbstractDevice(parent), m_cascade(std::make_shared<DeviceList>())
{
    m_cascade->append(this);
}

void FakeDevice::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
    // Also reports the change per row, using the row this object holds in its own m_cascade.
    if (int i = m_cascade->indexOf(this); i >= 0)
        emit m_cascade->stateChanged(i);
}

void FakeDevice::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged();
}

void FakeDevice::setMuteState(int mute)
{
    m_mute = mute;
    emit muteStateChanged();
}

void FakeDevice::setUpdateState(int state)
{
    m_updateState = state;
    emit updateStateChanged();
}

QVariant FakeDevice::getConfig(QString key)
{
    // An absent cell reads as the base class's "not configured".
    return m_config.contains(key) ? m_config.value(key) : QVariant(int(-1));
}

AbstractDevice* FakeDevice::getCascade(int index)
{
    return index >= 0 && index < m_cascade->size() ? m_cascade->at(index) : nullptr;
}

int FakeDevice::callCount(const QString& name) const
{
    int n = 0;
    for (const QVariant& c : m_calls)
        n += c.toMap().value(QStringLiteral("name")).toString() == name;
    return n;
}

QVariantList FakeDevice::lastArgs(const QString& name) const
{
    // Scans from the newest entry; an operation never called gives an empty list.
    for (int i = m_calls.size() - 1; i >= 0; --i) {
        const QVariantMap c = m_calls[i].toMap();
        if (c.value(QStringLiteral("name")).toString() == name)
            return c.value(QStringLiteral("args")).toList();
    }
    return {};
}

void FakeDevice::clearCalls()
{
    m_calls.clear();
}

void FakeDevice::script(const QString& name, const QString& signal, const QVariantList& args, const QVariant& result)
{
    m_scripts.insert(name, Script{signal, args, result});
}

void FakeDevice::scriptResult(const QString& name, const QVariant& result)
{
    m_scripts.insert(name, Script{QString(), {}, result});
}

bool FakeDevice::emitQueued(const QString& signal, const QVariantList& args)
{
    const QMetaObject* mo = metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // The first signal with this name and argument count is used, so overloads of another
        // arity are skipped.
        if (m.methodType() != QMetaMethod::Signal || m.name() != signal.toUtf8() || m.parameterCount() != args.size())
            continue;
        // Arguments converted to the signal's parameter types; queued
        // invocation copies them before this returns.
        QVariantList values = args;
        QGenericArgument a[10];
        // At most ten arguments are passed, the number QMetaMethod::invoke takes; unused slots
        // stay empty.
        for (int p = 0; p < values.size() && p < 10; ++p) {
            const int type = m.parameterType(p);
            if (type == QMetaType::QVariant) {
                a[p] = QGenericArgument("QVariant", &values[p]);
                continue;
            }
            // A value that cannot convert stops the emission without posting anything.
            if (!values[p].convert(type)) {
                qWarning() << "FakeDevice: cannot pass" << args[p] << "as" << QMetaType::typeName(type);
                return false;
            }
            a[p] = QGenericArgument(QMetaType::typeName(type), values[p].constData());
        }
        return m.invoke(this, Qt::QueuedConnection, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    }
    qWarning() << "FakeDevice: no signal" << signal << "with" << args.size() << "arguments";
    return false;
}

FakeDevice* FakeDevice::addUnit(const QVariantMap& props)
{
    // Parented to this device so it is deleted with it, and kept C++-owned so a QML garbage
    // collection cannot delete it once handed out.
    auto* unit = new FakeDevice(this);
    QQmlEngine::setObjectOwnership(unit, QQmlEngine::CppOwnership);
    for (auto it = props.begin(); it != props.end(); ++it)
        unit->setProperty(it.key().toUtf8().constData(), it.value());
    m_cascade->append(unit);
    return unit;
}

void FakeDevice::truncateUnits(int count)
{
    // A count of 0 or less empties the list, the device included; dropped units stay children of
    // this device.
    m_cascade->reset(m_cascade->snapshot().mid(0, qMax(0, count)));
}

FakeDevice* FakeDevice::insertUnit(int at, const QVariantMap& props)
{
    auto* unit = new FakeDevice(this);
    QQmlEngine::setObjectOwnership(unit, QQmlEngine::CppOwnership);
    for (auto it = props.begin(); it != props.end(); ++it)
        unit->setProperty(it.key().toUtf8().constData(), it.value());
    QList<AbstractDevice*> list = m_cascade->snapshot();
    // at is clamped, so -1 puts the unit first and a row past the end appends it.
    list.insert(qBound(0, at, int(list.size())), unit);
    m_cascade->reset(list);
    emit m_cascade->chainReported();
    return unit;
}

void FakeDevice::removeUnit(int at)
{
    QList<AbstractDevice*> list = m_cascade->snapshot();
    // An out-of-range row leaves the units as they are, but the reset and the report are still
    // emitted.
    if (at >= 0 && at < list.size())
        list.removeAt(at);
    m_cascade->reset(list);
    emit m_cascade->chainReported();
}

void FakeDevice::reportUnits(const QVariantList& units)
{
    // Row 0, the device, is kept. Old row i+1 is reused for units[i] when it is a FakeDevice, so
    // old rows dev,u1,u2 with one entry give dev,u1 rewritten.
    QList<AbstractDevice*> list = m_cascade->snapshot().mid(0, 1);
    const QList<AbstractDevice*> old = m_cascade->snapshot();
    for (int i = 0; i < units.size(); ++i) {
        auto* unit = (i + 1 < old.size()) ? qobject_cast<FakeDevice*>(old[i + 1]) : nullptr;
        if (!unit) {
            unit = new FakeDevice(this);
            QQmlEngine::setObjectOwnership(unit, QQmlEngine::CppOwnership);
        }
        const QVariantMap props = units[i].toMap();
        // Properties not in the map keep their previous values on a reused unit.
        for (auto it = props.begin(); it != props.end(); ++it)
            unit->setProperty(it.key().toUtf8().constData(), it.value());
        list.append(unit);
    }
    m_cascade->reset(list);
    emit m_cascade->chainReported();
}

void FakeDevice::moveUnit(int from, int to)
{
    QList<AbstractDevice*> list = m_cascade->snapshot();
    if (from >= 0 && from < list.size() && to >= 0 && to < list.size())
        list.move(from, to);
    m_cascade->reset(list);
    emit m_cascade->chainReported();
}

QVariant FakeDevice::record(const QString& name, const QVariantList& args)
{
    m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
    emit called(name, args);
    const auto it = m_scripts.constFind(name);
    if (it == m_scripts.constEnd())
        return QVariant();  // 0, false or "" as the operation's result
    // The reply is posted queued, so the caller gets the result before any handler sees the
    // signal.
    if (!it->signal.isEmpty())
        emitQueued(it->signal, it->args);
    return it->result;
}
