// The queue of remote upgrade orders: merge rules, lookups and removals as one
// table, the merge into a running upgrade, and lookups from other threads
// while the GUI thread changes the queue.
#include "cloud/deviceupdatemanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

UpdateTaskPtr task(const QString& sn, int dst, const QString& url, const QString& md5 = QStringLiteral("m"))
{
    return std::make_shared<UpdateTask>(sn, dst, url, md5);
}

struct Op
{
    enum Kind { Add, Remove, RemoveAll, Sort } kind;
    QString sn;
    int dst = 0;
    QString url;
    int expect = 0;  // addTask's result
};

struct QueueCase
{
    const char* name;
    std::vector<Op> ops;
    // What stays queued, in order: (sn, dst, url).
    std::vector<std::tuple<QString, int, QString>> queued;
};

void PrintTo(const QueueCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueueRules : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P(QueueRules, LeavesTheQueueAsExpected)
{
    const QueueCase& c = GetParam();
    DeviceUpdateManager q;
    for (const Op& op : c.ops) {
        switch (op.kind) {
        case Op::Add:
            EXPECT_EQ(q.addTask(task(op.sn, op.dst, op.url)), op.expect) << op.sn.toStdString() << " " << op.dst;
            break;
        case Op::Remove:
            // The end of an upgrade removes its own order: the first task of
            // sn with that destination.
            for (const UpdateTaskPtr& t : q.tasks())
                if (t->sn == op.sn && t->dst == op.dst) {
                    q.removeOrder(q.copyOf(t).order);
                    break;
                }
            break;
        case Op::RemoveAll:
            q.removeTask(op.sn);
            break;
        case Op::Sort:
            q.sort();
            break;
        }
    }
    const QList<UpdateTaskPtr> left = q.tasks();
    ASSERT_EQ(left.size(), int(c.queued.size()));
    for (int i = 0; i < left.size(); ++i) {
        EXPECT_EQ(left[i]->sn, std::get<0>(c.queued[i])) << i;
        EXPECT_EQ(left[i]->dst, std::get<1>(c.queued[i])) << i;
        EXPECT_EQ(left[i]->url, std::get<2>(c.queued[i])) << i;
    }
}

const QString A = QStringLiteral("A"), B = QStringLiteral("B"), U = QStringLiteral("U"), V = QStringLiteral("V");

INSTANTIATE_TEST_SUITE_P(
    Table, QueueRules,
    ::testing::Values(
        QueueCase{"same_package_merges_units", {{Op::Add, A, 0x02, U, 0}, {Op::Add, A, 0x04, U, 0}}, {{A, 0x06, U}}},
        QueueCase{"same_destination_keeps_first_package",
                  {{Op::Add, A, 0x02, U, 0}, {Op::Add, A, 0x02, V, 1}},
                  {{A, 0x02, U}}},
        QueueCase{"other_package_other_destination_queues_two",
                  {{Op::Add, A, 0x02, U, 0}, {Op::Add, A, 0x04, V, 0}},
                  {{A, 0x02, U}, {A, 0x04, V}}},
        QueueCase{"other_serial_never_merges",
                  {{Op::Add, A, 0x02, U, 0}, {Op::Add, B, 0x02, U, 0}},
                  {{A, 0x02, U}, {B, 0x02, U}}},
        QueueCase{"removal_of_an_order_leaves_the_others",
                  {{Op::Add, A, 0x02, U, 0}, {Op::Add, A, 0x04, V, 0}, {Op::Remove, A, 0x02, {}, 0}},
                  {{A, 0x04, V}}},
        QueueCase{"removal_of_a_merged_order", {{Op::Add, A, 0x06, U, 0}, {Op::Remove, A, 0x06, {}, 0}}, {}},
        QueueCase{"removal_by_serial",
                  {{Op::Add, A, 0x06, U, 0}, {Op::Add, B, 0x02, U, 0}, {Op::RemoveAll, A, 0, {}, 0}},
                  {{B, 0x02, U}}},
        QueueCase{"sort_is_stable_by_destination",
                  {{Op::Add, A, 0x08, U, 0},
                   {Op::Add, B, 0x02, U, 0},
                   {Op::Add, B, 0x08, V, 0},
                   {Op::Add, A, 0x04, V, 0},
                   {Op::Sort, {}, 0, {}, 0}},
                  {{B, 0x02, U}, {A, 0x04, V}, {A, 0x08, U}, {B, 0x08, V}}},
        QueueCase{
            "empty_values_are_queued_unchanged", {{Op::Add, QString(), 0, QString(), 0}}, {{QString(), 0, QString()}}}),
    [](const ::testing::TestParamInfo<QueueCase>& i) { return std::string(i.param.name); });

TEST(UpdateQueue, LookupSharesABitOrTakesAnyWithZero)
{
    DeviceUpdateManager q;
    EXPECT_FALSE(q.getTask(A, 0x02));  // empty queue
    q.addTask(task(A, 0x06, U));
    q.addTask(task(A, 0x08, V));
    q.addTask(task(B, 0, U));
    EXPECT_EQ(q.getTask(A, 0x02)->dst, 0x06);
    EXPECT_EQ(q.getTask(A, 0x08)->url, V);
    EXPECT_FALSE(q.getTask(A, 0x01));
    EXPECT_EQ(q.getTask(A)->dst, 0x06);
    // A task for destination 0 matches only a lookup for any destination.
    EXPECT_TRUE(q.getTask(B));
    EXPECT_FALSE(q.getTask(B, 0x02));
}

TEST(UpdateQueue, NoMergeIntoAnUpgradeThatHasStarted)
{
    DeviceUpdateManager q;
    q.addTask(task(A, 0x02, U));
    UpdateTaskPtr running = q.getTask(A, 0x02);
    q.markStarted(running);
    // The device is already flashing 0x02; unit 0x04 needs an order of its own.
    EXPECT_EQ(q.addTask(task(A, 0x04, U)), 0);
    EXPECT_EQ(running->dst, 0x02);
    ASSERT_EQ(q.count(), 2);
    EXPECT_EQ(q.tasks()[1]->dst, 0x04);
    EXPECT_FALSE(q.tasks()[1]->started);
}

TEST(UpdateQueue, TheEndOfAMergedOrderRemovesItWhole)
{
    DeviceUpdateManager q;
    q.addTask(task(A, 0x02, U));
    q.addTask(task(A, 0x04, U));  // merged: 0x06, one order
    q.addTask(task(A, 0x08, V));
    UpdateTaskPtr t = q.getTask(A);
    q.markStarted(t);
    q.removeOrder(q.copyOf(t).order);
    ASSERT_EQ(q.count(), 1);
    EXPECT_EQ(q.getTask(A)->dst, 0x08);
    EXPECT_FALSE(q.getTask(A, 0x02));
}

// Orders that hold the units their rows named merge their units too, and
// never with an order that kept its rows as rows (its units are not known).
TEST(UpdateQueue, HeldUnitsMergeOnlyWithHeldUnits)
{
    DeviceUpdateManager q;
    auto held = [](int dst, const QString& sn) {
        UpdateTaskPtr t = task(A, dst, U);
        t->held = {HeldUnit{sn, QStringLiteral("JQ37"), QString()}};
        return t;
    };
    ASSERT_EQ(q.addTask(held(0x04, "S1")), 0);
    ASSERT_EQ(q.addTask(held(0x08, "S2")), 0);
    ASSERT_EQ(q.count(), 1);
    const UpdateTask merged = q.copyOf(q.getTask(A));
    EXPECT_EQ(merged.dst, 0x0C);
    ASSERT_EQ(merged.held.size(), 2);
    EXPECT_EQ(q.heldOf(merged.order), merged.held);
    // The same unit named again adds nothing.
    ASSERT_EQ(q.addTask(held(0x10, "S1")), 0);
    EXPECT_EQ(q.copyOf(q.getTask(A)).held.size(), 2);
    // Rows kept as rows: an order of their own.
    ASSERT_EQ(q.addTask(task(A, 0x20, U)), 0);
    ASSERT_EQ(q.count(), 2);
    const UpdateTask rows = q.copyOf(q.getTask(A, 0x20));
    EXPECT_TRUE(rows.held.isEmpty());
    EXPECT_TRUE(q.heldOf(rows.order).isEmpty());
    EXPECT_TRUE(q.heldOf(9999).isEmpty());
}

TEST(UpdateQueue, CopyReadsUnderTheLock)
{
    DeviceUpdateManager q;
    q.addTask(task(A, 0x02, U, QStringLiteral("abc")));
    const UpdateTask c = q.copyOf(q.getTask(A));
    EXPECT_EQ(c.sn, A);
    EXPECT_EQ(c.dst, 0x02);
    EXPECT_EQ(c.url, U);
    EXPECT_EQ(c.md5, QStringLiteral("abc"));
    EXPECT_TRUE(q.copyOf(nullptr).sn.isEmpty());
}

// Library threads look tasks up while the GUI thread adds, merges, sorts and
// removes (label facade: run under ThreadSanitizer by scripts/test).
TEST(UpdateQueue, LookupsFromOtherThreadsWhileTheQueueChanges)
{
    DeviceUpdateManager q;
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    const QStringList serials{QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!stop.load()) {
                for (const QString& sn : serials) {
                    if (UpdateTaskPtr t = q.getTask(sn, 0x02 << r)) {
                        const UpdateTask c = q.copyOf(t);
                        if (c.sn == sn)
                            found.fetch_add(1);
                    }
                }
            }
        });
    }
    // At least 300 rounds, and on until the readers have seen a task (a
    // loaded machine may not schedule them at once).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 300 || (found.load() == 0 && std::chrono::steady_clock::now() < until); ++round) {
        for (int i = 0; i < serials.size(); ++i) {
            q.addTask(task(serials[i], 0x02 << (round % 3), QStringLiteral("u%1").arg(round % 2)));
            q.addTask(task(serials[i], 0x04, QStringLiteral("u%1").arg(round % 2)));
        }
        q.sort();
        if (UpdateTaskPtr t = q.getTask(serials[round % serials.size()]))
            q.markStarted(t);
        if (UpdateTaskPtr t = q.getTask(serials[round % serials.size()], 0x02))
            q.removeOrder(q.copyOf(t).order);
        if (round % 7 == 0)
            q.removeTask(serials[(round + 1) % serials.size()]);
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_GT(found.load(), 0);
}

}  // namespace
