// A unit of a device's chain held by who it is (serial number and model),
// never by the row it sat in when it was chosen: units join, leave and swap
// rows, and a device coming back may list them in another order. Whatever
// keeps a target for later keeps these, and turns them into a destination
// (row r is bit 0x02 << r) with destinationOf at the moment a byte is sent,
// against the chain the device last reported.
#pragma once

#include <QList>
#include <QString>

class AbstractDevice;

struct HeldUnit
{
    QString sn;
    QString model;
    // The version the unit reported when it was held (empty: none).
    QString version;
    bool operator==(const HeldUnit& o) const { return sn == o.sn && model == o.model; }
};
using HeldUnits = QList<HeldUnit>;

namespace heldunits {

// The units of dev's chain, in their rows; empty when dev is its own single
// unit (its destination names no row).
QList<AbstractDevice*> chainOf(AbstractDevice* dev);
// A unit's model as the program knows it ("" when it has none).
QString modelOf(AbstractDevice* unit);
// The units the row bits of dst address on dev now. Empty when dev's kind
// does not address units by row, when it has no chain of its own, or when
// a bit of dst names no row (an address of the back-end's own, not a
// row): such a destination is kept as it is.
HeldUnits addressed(AbstractDevice* dev, int dst);
// Every row of dev's chain now, in order (empty when dev is its own single
// unit).
HeldUnits unitsOf(AbstractDevice* dev);
// The units the row bits of dst address in a chain kept from an earlier
// report (unitsOf); empty as addressed is.
HeldUnits addressedIn(const HeldUnits& chain, int dst);
// The row of u in dev's chain now: the one unit with its serial number and
// model. -1, with why naming the unit, when it is not there, or when it
// cannot be told apart (no serial number, or several units with it).
int rowOf(AbstractDevice* dev, const HeldUnit& u, QString* why);
// The unit at that row (null when none).
AbstractDevice* unitAt(AbstractDevice* dev, int row);
// The destination of units on dev now; 0 with why (naming the first unit
// missing) when any is not there or cannot be told apart.
int destinationOf(AbstractDevice* dev, const HeldUnits& units, QString* why);
// "JQ37 SN123" (the model, when known, then the serial number).
QString label(const HeldUnit& u);

// As kept in a record: one unit per line, "serial<TAB>model<TAB>version",
// each field percent-encoded. decode takes what encode wrote and skips
// lines it cannot read.
QString encode(const HeldUnits& units);
HeldUnits decode(const QString& text);

}  // namespace heldunits
