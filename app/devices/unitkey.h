// One key per unit of a chain, the one every page holds a unit by, and the
// rule for finding it again after the chain reports anew.
//
// A unit is who its serial number and model say it is: one whose pair no
// other unit of the chain reports is keyed by it, wherever it moves. Units that report none, or share one, can
// only be told apart by their place among their equals (same serial and
// model); that place holds only while their number does not change:
// when one of them leaves or another joins, every such key stops resolving
// and the page holding it lets its choice go. A key never resolves to a
// unit it cannot be sure of.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace unitkey {

// What a chain report says of one unit. model is "" when it is not known.
struct Unit
{
    QString serial;
    QString model;
};

// The key of each unit, in chain order. Keys of one chain are distinct.
QStringList keys(const QVector<Unit>& chain);

// The row of the unit held by `key` in this chain, or -1 when no unit of it
// has that key, or more than one might be it.
int rowOf(const QVector<Unit>& chain, const QString& key);

}  // namespace unitkey
