/*
 * Tests unitkey's keys and rowOf on a table of small chains, each holding one unit's key across a
 * change of the chain. A seeded generator of random re-cablings then checks that a held key finds
 * the same unit or nothing, and that the keys of an unchanged chain find their own rows.
 */
#include "unitkey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using unitkey::Unit;

namespace {

QVector<Unit> chainOf(std::initializer_list<Unit> units)
{
    return QVector<Unit>(units);
}

}  // namespace

TEST(UnitKey, AUnitIsFoundAgainOnlyWhenItIsCertainWhichOneItIs)
{
    // a and b have unique serials, the none units report no serial, and the dup units share a
    // serial but differ in model.
    const Unit a{"SN-A", "JQ37"}, b{"SN-B", "JQ97"};
    const Unit none37{"", "JQ37"}, none97{"", "JQ97"};
    const Unit dup37{"SN-D", "JQ37"}, dup97{"SN-D", "JQ97"};
    struct Case
    {
        const char* what;
        QVector<Unit> before;
        int held;  // row of the unit held in `before`
        QVector<Unit> after;
        int expected;  // its row in `after`, -1: refused
    } cases[] = {
        {"unique serial, unchanged", chainOf({a, b}), 1, chainOf({a, b}), 1},
        {"unique serial follows a swap", chainOf({a, b}), 0, chainOf({b, a}), 1},
        {"unique serial follows a leave before it", chainOf({b, none37, a}), 2, chainOf({none37, a}), 1},
        {"unique serial that left", chainOf({a, b}), 0, chainOf({b}), -1},
        {"a serial and model that become shared", chainOf({a, b}), 0, chainOf({a, b, a}), -1},
        {"same serial, another model: another unit", chainOf({a}), 0, chainOf({Unit{"SN-A", "JQ97"}}), -1},
        {"no serial, sole of its model, unchanged", chainOf({a, none37}), 1, chainOf({a, none37}), 1},
        {"no serial follows another model's unit leaving", chainOf({a, none37}), 1, chainOf({none37}), 0},
        {"no serial, another model without one is not it", chainOf({none97, none37}), 1, chainOf({none97}), -1},
        {"second of two without serial, first leaves", chainOf({none37, none37}), 1, chainOf({none37}), -1},
        {"first of two without serial, one leaves", chainOf({none37, none37}), 0, chainOf({none37}), -1},
        {"two without serial, a third joins", chainOf({none37, none37}), 0, chainOf({none37, none37, none37}), -1},
        {"second of two without serial, unchanged", chainOf({a, none37, none37}), 2, chainOf({a, none37, none37}), 2},
        {"second of two without serial, another unit leaves", chainOf({a, none37, none37}), 2,
         chainOf({none37, none37}), 1},
        {"shared serial, models tell them apart", chainOf({dup37, dup97}), 1, chainOf({dup97, dup37}), 0},
        {"shared serial and model, one leaves", chainOf({dup37, dup37}), 1, chainOf({dup37}), -1},
        {"a serial text cannot pass for a key of equals", chainOf({Unit{"eq:0/1:0:JQ37", "JQ37"}, none37}), 1,
         chainOf({Unit{"eq:0/1:0:JQ37", "JQ37"}}), -1},
    };
    // In the last case the serial text is keyed as id:13:eq:0/1:0:JQ37JQ37, with its length, so it
    // cannot equal the eq:0/1:0:JQ37 held for none37.
    for (const Case& c : cases) {
        // The key is taken from the chain before the change, as a page holds it, and looked up in
        // the chain after. In the leave-before-it case a keeps id:4:SN-AJQ37 and is found at row
        // 1.
        const QString key = unitkey::keys(c.before).at(c.held);
        EXPECT_EQ(unitkey::rowOf(c.after, key), c.expected) << c.what << " key " << key.toStdString();
    }
    // An empty key is refused even when the chain has units, and an empty chain yields no keys.
    EXPECT_EQ(unitkey::rowOf(chainOf({a}), QString()), -1);
    EXPECT_TRUE(unitkey::keys({}).isEmpty());
}

// Generated re-cablings: each unit carries who it is (`who`), which the
// keys never see. Whatever the chain does, a key held for a unit finds that
// unit or nothing. Two steps are invisible in any report and are left out:
// units the chain cannot tell apart (same serial and model)
// trading places, and one of them leaving while an identical one joins.
TEST(UnitKey, GeneratedRecablingsNeverLeadAKeyToAnotherUnit)
{
    // who is the unit's true identity, kept beside what it reports so the check can tell when a
    // key led elsewhere.
    struct Held
    {
        Unit u;
        int who;
    };
    // The empty serial and SN1 appear twice, so units without a serial, or sharing one, come up
    // often; the empty model stands for an unknown one.
    const QStringList serials = {"", "", "SN1", "SN1", "SN2", "SN3", "SN4"};
    const QStringList models = {"JQ37", "JQ97", "JT47P", ""};
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    int nextWho = 0;
    auto fresh = [&] { return Held{Unit{serials[pick(serials.size())], models[pick(models.size())]}, nextWho++}; };
    auto same = [](const Unit& x, const Unit& y) { return x.serial == y.serial && x.model == y.model; };
    auto units = [](const QVector<Held>& c) {
        QVector<Unit> out;
        for (const Held& h : c)
            out << h.u;
        return out;
    };
    int followed = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QVector<Held> before;
        for (int n = 1 + pick(7); n > 0; --n)
            before << fresh();
        QVector<Held> after = before;
        for (int steps = 1 + pick(3); steps > 0; --steps) {
            switch (pick(4)) {
            case 0:  // a unit leaves
                if (!after.isEmpty())
                    after.remove(pick(after.size()));
                break;
            case 1:  // a unit joins
                after.insert(pick(after.size() + 1), fresh());
                break;
            case 2:  // a unit moves
                if (after.size() > 1)
                    after.move(pick(after.size()), pick(after.size()));
                break;
            default:  // a unit reports another serial (or none) after an upgrade
                if (!after.isEmpty())
                    after[pick(after.size())].u.serial = serials[pick(serials.size())];
                break;
            }
        }
        auto find = [](const QVector<Held>& c, int who) {
            for (int k = 0; k < c.size(); ++k)
                if (c[k].who == who)
                    return k;
            return -1;
        };
        // Rounds containing either step the chain cannot show are skipped. This first loop finds a
        // unit that left or changed its pair while another unit now reports that same pair.
        bool invisible = false;
        for (const Held& y : before) {
            const int now = find(after, y.who);
            const bool gone = now < 0 || !same(after[now].u, y.u);
            for (const Held& x : after)
                invisible = invisible || (gone && x.who != y.who && same(x.u, y.u));
        }
        // This second loop finds two units reporting the same pair that kept their pairs but now
        // stand in the opposite order, a swap of equals.
        for (int i = 0; i < after.size(); ++i)
            for (int j = i + 1; j < after.size(); ++j) {
                const int bi = find(before, after[i].who), bj = find(before, after[j].who);
                invisible = invisible
                    || (same(after[i].u, after[j].u) && bi >= 0 && bj >= 0 && bi > bj && same(before[bi].u, after[i].u)
                        && same(before[bj].u, after[j].u));
            }
        if (invisible)
            continue;
        const QStringList keys = unitkey::keys(units(before));
        for (int i = 0; i < before.size(); ++i) {
            // -1 is an allowed outcome; any row found must hold the same who, whatever happened to
            // the chain.
            const int row = unitkey::rowOf(units(after), keys[i]);
            if (row < 0) {
                ++refused;
                continue;
            }
            ASSERT_LT(row, after.size());
            ASSERT_EQ(after[row].who, before[i].who) << "round " << round << ": key " << keys[i].toStdString();
            ++followed;
        }
        // Nothing changed: every unit is found at its own row.
        const QStringList again = unitkey::keys(units(after));
        for (int i = 0; i < after.size(); ++i)
            ASSERT_EQ(unitkey::rowOf(units(after), again[i]), i);
    }
    // The generator reaches both outcomes.
    EXPECT_GT(followed, 1000);
    EXPECT_GT(refused, 1000);
}
