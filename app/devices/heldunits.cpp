/*
 * Keeps the units of a device's cascade by serial number and model rather than by row, and
 * converts between them and row-bit destinations. chainOf reads the device's cascade list, and
 * unitsOf, unitAt and rowOf all read rows through it. addressed and addressedIn turn a destination
 * into held units, while destinationOf goes the other way through rowOf, which needs exactly one
 * matching unit per held unit. encode and decode store held units as tab-separated,
 * percent-encoded lines.
 */
#include "heldunits.h"

#include "abstractdevice.h"
#include "devicelist.h"

#include <QUrl>

namespace heldunits {

namespace {
constexpr int kRows = 15;  // bit 15 is the last a 16-bit destination holds
}

QList<AbstractDevice*> chainOf(AbstractDevice* dev)
{
    QList<AbstractDevice*> units;
    if (!dev)
        return units;
    if (const DeviceListPtr list = dev->getCascades())
        units = list->snapshot();
    // A cascade holding only the device itself is reported as empty, so a single-unit device never
    // gets row bits.
    if (units.size() == 1 && units.first() == dev)
        units.clear();
    return units;
}

QString modelOf(AbstractDevice* unit)
{
    if (!unit)
        return {};
    const QString model = unit->getDeviceModel();
    if (!model.isEmpty())
        return model;
    // Used only when the device reports no model, and only if the config value is a string.
    const QVariant row = unit->getConfig(QStringLiteral("model"));
    return row.type() == QVariant::String ? row.toString() : QString();
}

AbstractDevice* unitAt(AbstractDevice* dev, int row)
{
    const QList<AbstractDevice*> units = chainOf(dev);
    return row >= 0 && row < units.size() ? units[row] : nullptr;
}

HeldUnits addressed(AbstractDevice* dev, int dst)
{
    if (!dev || !dev->addressesUnitsByRow())
        return {};
    return addressedIn(unitsOf(dev), dst);
}

HeldUnits unitsOf(AbstractDevice* dev)
{
    HeldUnits chain;
    for (AbstractDevice* u : chainOf(dev))
        chain.append(u ? HeldUnit{u->getSerialNumber(), modelOf(u), u->getCurrentVersion().trimmed()} : HeldUnit{});
    return chain;
}

HeldUnits addressedIn(const HeldUnits& chain, int dst)
{
    HeldUnits held;
    // Row addresses start at bit 1, so a destination with bit 0 set, or one that is zero or
    // negative, is not a row address and yields nothing.
    if (chain.isEmpty() || dst <= 0 || (dst & 0x01))
        return held;
    for (int bit = 1; bit <= kRows; ++bit) {
        if (!(dst & (1 << bit)))
            continue;
        // Bit b is row b-1: dst 0x0A sets bits 1 and 3, which gives rows 0 and 2.
        const int row = bit - 1;
        if (row >= chain.size())
            return {};
        held.append(chain[row]);
    }
    return held;
}

QString label(const HeldUnit& u)
{
    const QString sn = u.sn.isEmpty() ? QStringLiteral("(no serial number)") : u.sn;
    return u.model.isEmpty() ? sn : u.model + QLatin1Char(' ') + sn;
}

int rowOf(AbstractDevice* dev, const HeldUnit& u, QString* why)
{
    const QList<AbstractDevice*> units = chainOf(dev);
    if (u.sn.isEmpty()) {
        if (why)
            *why = QStringLiteral("the unit %1 has no serial number to be told apart by").arg(label(u));
        return -1;
    }
    int found = -1;
    int count = 0;
    // Rows past kRows cannot be put into a destination, so a unit there is treated as not
    // connected.
    for (int i = 0; i < units.size() && i < kRows; ++i) {
        AbstractDevice* unit = units[i];
        if (!unit || unit->getSerialNumber() != u.sn)
            continue;
        // A unit that reports no model yet is not taken for one that had one.
        if (modelOf(unit) != u.model)
            continue;
        ++count;
        found = i;
    }
    // Exactly one match counts; a duplicated serial number and model is refused rather than
    // guessed.
    if (count == 1)
        return found;
    if (why)
        *why = count == 0 ? QStringLiteral("the unit %1 is not connected").arg(label(u))
                          : QStringLiteral("the unit %1 cannot be told apart: %2 units report that serial number")
                                .arg(label(u))
                                .arg(count);
    return -1;
}

int destinationOf(AbstractDevice* dev, const HeldUnits& units, QString* why)
{
    if (units.isEmpty()) {
        if (why)
            *why = QStringLiteral("no unit was chosen");
        return 0;
    }
    int dst = 0;
    for (const HeldUnit& u : units) {
        const int row = rowOf(dev, u, why);
        if (row < 0)
            return 0;
        // Held units at rows 0 and 2 give 0x02 | 0x08 = 0x0A. The first unit that fails returns 0,
        // and why keeps rowOf's reason for that unit.
        dst |= 0x02 << row;
    }
    return dst;
}

QString encode(const HeldUnits& units)
{
    QStringList lines;
    for (const HeldUnit& u : units)
        lines.append(QStringList{QString::fromLatin1(QUrl::toPercentEncoding(u.sn)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(u.model)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(u.version))}
                         .join(QLatin1Char('\t')));
    return lines.join(QLatin1Char('\n'));
}

HeldUnits decode(const QString& text)
{
    HeldUnits units;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // A line without exactly three fields is skipped, so one bad line does not lose the
        // others.
        if (f.size() != 3)
            continue;
        units.append(HeldUnit{QUrl::fromPercentEncoding(f[0].toLatin1()), QUrl::fromPercentEncoding(f[1].toLatin1()),
                              QUrl::fromPercentEncoding(f[2].toLatin1())});
    }
    return units;
}

}  // namespace heldunits
