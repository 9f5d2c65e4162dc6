// The device list models: role tables, values, notifications, setData,
// index switching and the invokables, with QAbstractItemModelTester watching.
#include "devicelistmodel.h"
#include "devicemanager.h"
#include "fakeunits.h"
#include "modeltestlog.h"
#include "subdevicelistmodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

using Tester = QAbstractItemModelTester;

// Reads argument 2 of the i-th recorded emission; for dataChanged that is the roles vector, after
// the top-left and bottom-right indexes.
QVector<int> rolesOf(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(2).value<QVector<int>>();
}

// Every test starts with a fresh DeviceManager. SetUp drains complaints recorded earlier, so the
// TearDown check fails a test only for complaints raised during it. The testers run in Warning
// mode, so complaints are reported rather than aborting the test.
class Models : public ::testing::Test
{
protected:
    DeviceManager mgr;

    void SetUp() override { takeModelTestComplaints(); }
    void TearDown() override { EXPECT_EQ(takeModelTestComplaints(), QStringList()); }

    // A top-level device with `units` units; the first unit is the main unit.
    FakeTop* addTop(const QString& sn, int units = 1, int state = 1)
    {
        // Example: addTop("A", 3) gives units with serials A-u0, A-u1 and A-u2, product names
        // "unit 0" to "unit 2", and row models U0 to U2.
        auto* top = new FakeTop(&mgr);
        top->serial = sn;
        top->state = state;
        top->row = {{"model", "M-" + sn}, {"settingsEnable", 1}, {"device_vendor_enum", 0}};
        QList<AbstractDevice*> list;
        for (int i = 0; i < units; ++i) {
            auto* u = new FakeUnit(top);
            u->serial = QString("%1-u%2").arg(sn).arg(i);
            u->productName = QString("unit %1").arg(i);
            u->row = {{"model", QString("U%1").arg(i)}, {"name", QString("Unit model %1").arg(i)}};
            list.append(u);
        }
        // The cascade is filled before the top is appended, so a model attached afterwards sees
        // all the units at once.
        top->cascade->reset(list);
        mgr.appendDevice(top);
        return top;
    }
};

// Both tables start at 256 (Qt::UserRole) and are numbered independently. Device role 264 is a
// gap, so device_state at 263 is followed by device_model at 265.
TEST_F(Models, RoleNamesAreTheContractWithThePages)
{
    const QHash<int, QByteArray> deviceRoles{
        {256, "product"},
        {257, "product_name"},
        {258, "device_type"},
        {259, "serial_number"},
        {260, "current_version"},
        {261, "latest_version"},
        {262, "unique_id"},
        {263, "device_state"},
        {265, "device_model"},
        {266, "update_state"},
        {267, "setting_type"},
        {268, "device_ptr"},
        {269, "device_vendor_enum"},
        {270, "device_count"},
        {271, "upgrade_enable"},
        {272, "sn_hidding_keys"},
    };
    // Unit roles run without a gap from 256 to 280. The numbers matter as well as the names,
    // because the tests below address roles by number.
    const QHash<int, QByteArray> unitRoles{
        {256, "product_name"},      {257, "device_type"},     {258, "serial_number"},      {259, "current_version"},
        {260, "latest_version"},    {261, "unique_id"},       {262, "image_path"},         {263, "update_progress"},
        {264, "update_state"},      {265, "mute_state"},      {266, "device_model"},       {267, "device_state"},
        {268, "update_file_block"}, {269, "setting_type"},    {270, "device_vendor_enum"}, {271, "deviceX"},
        {272, "deviceY"},           {273, "deviceZ"},         {274, "rotation"},           {275, "orientation"},
        {276, "speaker_height"},    {277, "sn_hidding_keys"}, {278, "index_id"},           {279, "slug"},
        {280, "unit_key"},
    };
    // QHash equality ignores insertion order, so only the set of role and name pairs is compared.
    EXPECT_EQ(DeviceListModel().roleNames(), deviceRoles);
    EXPECT_EQ(SubDeviceListModel().roleNames(), unitRoles);
}

TEST_F(Models, DeviceListWithoutManagerHasNoRows)
{
    addTop("A");
    // Device A is already in mgr, yet a model with no manager shows no rows, and flags on the
    // invalid index are NoItemFlags.
    DeviceListModel model;
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0), DeviceListModel::SerialNumberRole).isValid());
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Attaching a manager is announced as a single reset, after which A appears editable at row 0.
    // Top-level rows have no children.
    model.setDeviceManager(&mgr);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0), DeviceListModel::SerialNumberRole).toString(), "A");
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);

    // Detaching resets again. Afterwards, appending B to the old manager must not add rows, so the
    // model has to drop its connections to it.
    model.setDeviceManager(nullptr);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    // The old manager no longer reaches the model.
    addTop("B");
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(Models, DeviceRowValues)
{
    // Two units are created so that the cascade's first unit can carry its own settingsEnable.
    FakeTop* top = addTop("SN1", 2);
    top->product = "prod";
    top->productName = "name";
    top->deviceType = "type";
    top->current = "1.0";
    top->latest = "2.0";
    top->uniqueId = "uid";
    top->updateState = 3;
    top->count = 2;
    // Replacing the whole row drops the "M-SN1" model set by addTop, so role 265 reads "JTK477".
    // Role 267 still reads 6 from the first unit rather than this 2.
    top->row = {{"model", "JTK477"},
                {"settingsEnable", 2},
                {"device_vendor_enum", 0},
                {"upgradeEnable", 1},
                {"sn_hidding_keys", "4,8"}};
    // The first unit's settingsEnable wins over the device's own.
    qobject_cast<FakeUnit*>(top->cascade->at(0))->row["settingsEnable"] = 6;

    DeviceListModel model;
    model.setDeviceManager(&mgr);
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    const QModelIndex i = model.index(0, 0);
    // Role 263 reads top->state, left at addTop's default of 1. Role 268 holds a pointer, so it is
    // compared separately below.
    const QList<QPair<int, QVariant>> expected{
        {256, "prod"},   {257, "name"}, {258, "type"}, {259, "SN1"}, {260, "1.0"}, {261, "2.0"}, {262, "uid"}, {263, 1},
        {265, "JTK477"}, {266, 3},      {267, 6},      {269, 0},     {270, 2},     {271, 1},     {272, "4,8"},
    };
    for (const auto& [role, value] : expected)
        EXPECT_EQ(model.data(i, role), value) << role;
    EXPECT_EQ(model.data(i, 268).value<AbstractDevice*>(), top);
    // Role 264 is the gap in the device table and 273 lies past its end. Both give an invalid
    // QVariant, as does DisplayRole, which the model does not serve.
    EXPECT_FALSE(model.data(i, 264).isValid());
    EXPECT_FALSE(model.data(i, 273).isValid());
    EXPECT_FALSE(model.data(i, Qt::DisplayRole).isValid());

    // Without a cascade the device's own row answers.
    top->cascade->clear();
    // With the cascade empty there is no first unit, so setting_type falls back to the device
    // row's settingsEnable of 2.
    EXPECT_EQ(model.data(i, 267), QVariant(2));
}

TEST_F(Models, DeviceListFollowsTheManager)
{
    addTop("A");
    DeviceListModel model;
    model.setDeviceManager(&mgr);
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // B is added offline (state 0) as the second device, so rowsInserted reports first and last
    // both as 1.
    addTop("B", 1, 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0), DeviceListModel::SerialNumberRole).toString(), "B");

    // Positions -1 and 2 lie outside the two rows and produce no dataChanged. Position 1 refreshes
    // device_state and then device_type.
    emit mgr.postDeviceStateChanged(-1);
    emit mgr.postDeviceStateChanged(2);
    EXPECT_EQ(changed.count(), 0);
    emit mgr.postDeviceStateChanged(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(rolesOf(changed, 0), (QVector<int>{263, 258}));

    // Row 0 is refreshed with five roles: product_name, device_type, serial_number, update_state
    // and current_version.
    emit mgr.sigDeviceInfoChanged(0);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(rolesOf(changed, 1), (QVector<int>{257, 258, 259, 266, 260}));

    // freshItem accepts either a serial or a row number. The unknown serial and row 5, past the
    // two rows, are ignored.
    model.freshItem(QString("B"));
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(2).at(0).toModelIndex().row(), 1);
    model.freshItem(QString("nobody"));
    model.freshItem(5);
    EXPECT_EQ(changed.count(), 3);

    // B is offline: removing offline devices resets the model.
    mgr.removeDisconnected();
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0), DeviceListModel::SerialNumberRole).toString(), "A");

    // A reset announced by the manager is passed on as a model reset.
    emit mgr.sigDeviceReset();
    EXPECT_EQ(reset.count(), 2);
}

TEST_F(Models, DeviceListMapsInsertAndRemoveSignals)
{
    FakeTop* a = addTop("A");
    DeviceListModel model;
    model.setDeviceManager(&mgr);
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Insert at the front: the list really gains a device at 0.
    auto* b = new FakeTop(&mgr);
    b->serial = "B";
    emit mgr.preDeviceInsert();
    mgr.devices()->reset({b, a});
    emit mgr.postDeviceInserted();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(model.data(model.index(0, 0), DeviceListModel::SerialNumberRole).toString(), "B");

    // The position is given before the list shrinks, and the model removes that row without
    // falling back to a reset.
    emit mgr.preDeviceRemove(0);
    mgr.devices()->reset({a});
    emit mgr.postDeviceRemoved();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(reset.count(), 0);

    // A removal of a row the model does not have changes nothing.
    emit mgr.preDeviceRemove(7);
    emit mgr.postDeviceRemoved();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(Models, ListChangedWithoutSignalIsCaughtAtTheNextNotification)
{
    FakeTop* a = addTop("A");
    DeviceListModel model;
    model.setDeviceManager(&mgr);
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    auto* b = new FakeTop(&mgr);
    auto* c = new FakeTop(&mgr);
    // Two devices arrive but only one append is announced: the row count
    // follows the notifications, and the difference ends in a reset.
    emit mgr.preDeviceAppend();
    // Between the pre and post signals the list already holds three devices, but rowCount stays 1.
    // After the post signal all three are shown, with c at row 2 through device_ptr (268).
    mgr.devices()->reset({a, b, c});
    EXPECT_EQ(model.rowCount(), 1);
    emit mgr.postDeviceAppended();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0), 268).value<AbstractDevice*>(), c);
}

TEST_F(Models, DeviceListForgetsADestroyedManager)
{
    // The manager is owned here so it can be destroyed while the model still points at it. The
    // model must notice the destruction by itself, reporting no rows and a null manager.
    auto owned = std::make_unique<DeviceManager>();
    auto* top = new FakeTop(owned.get());
    owned->appendDevice(top);
    DeviceListModel model;
    model.setDeviceManager(owned.get());
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), 1);
    owned.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.deviceManager(), nullptr);
}

TEST_F(Models, IndexSelectsTheCascade)
{
    // A has three units and B has two, so each setIndex below can be checked by count.
    addTop("A", 3);
    addTop("B", 2);
    SubDeviceListModel model;
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    QSignalSpy indexChanged(&model, &SubDeviceListModel::indexChanged);
    QSignalSpy countChanged(&model, &SubDeviceListModel::countChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // No manager: nothing happens.
    model.setIndex(0);
    // Without a manager the call is dropped entirely: the index stays at -1 and indexChanged does
    // not fire.
    EXPECT_EQ(model.getIndex(), -1);
    EXPECT_EQ(indexChanged.count(), 0);

    QSignalSpy managerChanged(&model, &SubDeviceListModel::deviceManagerChanged);
    // Setting the same manager twice emits deviceManagerChanged once. No index has been taken yet,
    // so there are no rows.
    model.setDeviceManager(&mgr);
    model.setDeviceManager(&mgr);
    EXPECT_EQ(managerChanged.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);

    // Taking index 0 emits indexChanged and countChanged once each, resets once and shows A's
    // three units, with A-u2 at row 2.
    model.setIndex(0);
    EXPECT_EQ(indexChanged.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(countChanged.count(), 1);
    EXPECT_EQ(model.data(model.index(2, 0), SubDeviceListModel::SerialNumberRole).toString(), "A-u2");

    // The same index: no signal at all.
    model.setIndex(0);
    EXPECT_EQ(indexChanged.count(), 1);
    EXPECT_EQ(reset.count(), 1);

    // Switching to B brings the count from 3 down to 2, with B-u0 at row 0.
    model.setIndex(1);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.data(model.index(0, 0), SubDeviceListModel::SerialNumberRole).toString(), "B-u0");

    // No device there: the rows of B stay, under the new index.
    model.setIndex(-1);
    // The index does change, so indexChanged reaches 3, while the rows stay B's. Index 9 likewise
    // leaves the count at 2.
    EXPECT_EQ(model.getIndex(), -1);
    EXPECT_EQ(indexChanged.count(), 3);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.data(model.index(1, 0), SubDeviceListModel::SerialNumberRole).toString(), "B-u1");
    model.setIndex(9);
    EXPECT_EQ(model.count(), 2);

    // The old cascade no longer reaches the model.
    model.setIndex(1);
    model.setIndex(0);
    auto* old = qobject_cast<FakeTop*>(mgr.getDevice(1));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    emit old->cascade->muteStateChanged(0);
    old->cascade->clear();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.count(), 3);
}

TEST_F(Models, CascadeSignalsBecomeModelChanges)
{
    FakeTop* top = addTop("A", 2);
    SubDeviceListModel model;
    model.setDeviceManager(&mgr);
    model.setIndex(0);
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy mute(&model, &SubDeviceListModel::muteStateChanged);
    QSignalSpy state(&model, &SubDeviceListModel::stateChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy count(&model, &SubDeviceListModel::countChanged);

    // Each case pairs a cascade signal with the exact roles the model must list in dataChanged for
    // the affected row.
    struct Case
    {
        void (DeviceList::*signal)(int);
        QVector<int> roles;
    };
    // An update-state change refreshes six roles: product_name, device_type, serial_number,
    // update_state, current_version and mute_state.
    const Case cases[] = {
        {&DeviceList::muteStateChanged, {265}},
        {&DeviceList::stateChanged, {267}},
        {&DeviceList::postUpdateProgressChanged, {263}},
        {&DeviceList::postUpdateStateChanged, {256, 257, 258, 264, 259, 265}},
    };
    for (const Case& c : cases) {
        changed.clear();
        // Position 1 is the second of the two units. Position 2, emitted next, is past the end.
        emit(top->cascade.get()->*c.signal)(1);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
        EXPECT_EQ(rolesOf(changed, 0), c.roles);
        // A position the model does not show changes nothing.
        emit(top->cascade.get()->*c.signal)(2);
        EXPECT_EQ(changed.count(), 1);
    }
    // The model's own muteStateChanged and stateChanged each fire twice over the loop, although
    // only one emission per signal produced a dataChanged.
    EXPECT_EQ(mute.count(), 2);
    EXPECT_EQ(state.count(), 2);

    auto* extra = new FakeUnit(top);
    extra->serial = "A-x";
    // The position is given up front, so the model inserts row 2 and raises the count from 2 to 3
    // with a single countChanged.
    emit top->cascade->preDeviceAppend(2);
    top->cascade->append(extra);
    emit top->cascade->postDeviceAppended();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(count.count(), 1);

    // The cascade already lacks unit 0, yet the model keeps three rows until postDeviceRemoved. It
    // then shows A-u1 at row 0 and A-x at row 1.
    emit top->cascade->preDeviceRemove(0);
    AbstractDevice* gone = top->cascade->at(0);
    top->cascade->retain([gone](AbstractDevice* d) { return d != gone; });
    EXPECT_EQ(model.count(), 3);
    emit top->cascade->postDeviceRemoved();
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.data(model.index(1, 0), SubDeviceListModel::SerialNumberRole).toString(), "A-x");

    reset.clear();
    // Clearing the cascade is reported as one model reset, bringing the count to 0.
    top->cascade->clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.count(), 0);
}

TEST_F(Models, SetDataTable)
{
    FakeTop* top = addTop("A", 2);
    auto* unit = qobject_cast<FakeUnit*>(top->cascade->at(1));
    SubDeviceListModel model;
    Tester tester(&model, Tester::FailureReportingMode::Warning);

    // No cascade taken yet.
    EXPECT_FALSE(model.setData(model.index(0, 0), "x", 256));
    model.setDeviceManager(&mgr);
    model.setIndex(0);
    const QModelIndex i = model.index(1, 0);

    struct Case
    {
        int role;
        QVariant value;
        bool result;
        // read fetches the unit field that the role should have written. Cases without it check
        // only the returned result.
        std::function<QVariant()> read;  // empty: no setter
    };
    // Roles 256 to 276 write through to the unit. Roles 266, 268 to 270, 277 and 278 are refused.
    // The slug and roles outside the table (255, 300) return true with no field checked.
    const Case cases[] = {
        {256, QString::fromUtf8("Büro ✓"), true, [&] { return QVariant(unit->productName); }},
        {257, "type", true, [&] { return QVariant(unit->deviceType); }},
        {258, "SN9", true, [&] { return QVariant(unit->serial); }},
        {259, "1.2", true, [&] { return QVariant(unit->current); }},
        {260, "1.3", true, [&] { return QVariant(unit->latest); }},
        {261, "uid", true, [&] { return QVariant(unit->uniqueId); }},
        {262, "file:/p.png", true, [&] { return QVariant(unit->imagePath); }},
        {263, 42, true, [&] { return QVariant(int(unit->progress)); }},
        {264, 3, true, [&] { return QVariant(int(unit->updateState)); }},
        {265, 1, true, [&] { return QVariant(int(unit->mute)); }},
        {267, 2, true, [&] { return QVariant(int(unit->state)); }},
        {271, "1.5", true, [&] { return QVariant(unit->x); }},
        {272, "2.5", true, [&] { return QVariant(unit->y); }},
        {273, "3.5", true, [&] { return QVariant(unit->z); }},
        {274, "90", true, [&] { return QVariant(unit->rotation); }},
        {275, "up", true, [&] { return QVariant(unit->orientation); }},
        {276, "1.1", true, [&] { return QVariant(unit->speakerHeight); }},
        {266, "x", false, {}},
        {268, "x", false, {}},
        {269, "x", false, {}},
        {270, "x", false, {}},
        {277, "x", false, {}},
        {278, 5, false, {}},
        {279, "slug", true, {}},
        {255, "x", true, {}},
        {300, "x", true, {}},
    };
    for (const Case& c : cases) {
        // No role may write into the unit's row hash, accepted ones included, so the row is
        // compared before and after each call.
        const QHash<QString, QVariant> rowBefore = unit->row;
        EXPECT_EQ(model.setData(i, c.value, c.role), c.result) << c.role;
        if (c.read) {
            // The comparison is made as strings, so int fields such as progress and state match
            // the ints passed in, and the coordinate fields match their text values.
            EXPECT_EQ(c.read().toString(), c.value.toString()) << c.role;
        }
        EXPECT_EQ(unit->row, rowBefore) << c.role;
    }
    // Roles 263-265 come back as ints from the model too.
    EXPECT_EQ(model.data(i, 263), QVariant(42));

    // An invalid index, row 5 past the two units, and any row once the cascade is cleared are all
    // refused.
    EXPECT_FALSE(model.setData(QModelIndex(), "x", 256));
    EXPECT_FALSE(model.setData(model.index(5, 0), "x", 256));
    top->cascade->clear();
    EXPECT_FALSE(model.setData(model.index(0, 0), "x", 256));
}

TEST_F(Models, UnitRowValues)
{
    FakeTop* top = addTop("A", 1);
    auto* u = qobject_cast<FakeUnit*>(top->cascade->at(0));
    // imagePath, indexId, mute and progress come from unit fields; the remaining expected values
    // come from the row below.
    u->imagePath = "file:/x/X3.png";
    u->indexId = 7;
    u->mute = 1;
    u->progress = 55;
    u->row = {{"model", "JQ97"},         {"update_file_path", "JQ97|fw"}, {"settingsEnable", 4},
              {"device_vendor_enum", 2}, {"sn_hidding_keys", "1"},        {"slug", "jq97-fw"}};
    SubDeviceListModel model;
    model.setDeviceManager(&mgr);
    model.setIndex(0);
    const QModelIndex i = model.index(0, 0);
    // update_file_block (268) returns the row's update_file_path as written, setting_type (269)
    // reads settingsEnable, and index_id (278) reads indexId.
    const QList<QPair<int, QVariant>> expected{
        {262, "file:/x/X3.png"}, {263, 55}, {265, 1}, {266, "JQ97"}, {267, 1},
        {268, "JQ97|fw"},        {269, 4},  {270, 2}, {277, "1"},    {278, 7},
        {279, "jq97-fw"},
    };
    for (const auto& [role, value] : expected)
        EXPECT_EQ(model.data(i, role), value) << role;
    // unit_key returns the same string as unitKey(0). Role 281 lies past the table, and a child of
    // a row has no data.
    EXPECT_EQ(model.data(i, 280), model.unitKey(0));
    EXPECT_FALSE(model.data(i, 281).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0, i), 256).isValid());
}

TEST_F(Models, UnitInvokables)
{
    FakeTop* top = addTop("A", 3);
    auto unit = [&](int i) { return qobject_cast<FakeUnit*>(top->cascade->at(i)); };
    // Units 0 and 2 share the serial S, so calls by serial must reach both.
    unit(0)->serial = "S";
    unit(2)->serial = "S";
    SubDeviceListModel model;
    model.setDeviceManager(&mgr);
    model.setIndex(0);
    Tester tester(&model, Tester::FailureReportingMode::Warning);

    // getDeviceModel reads the row's model and gives an empty string for rows 3 and -1.
    // hasDeviceModel is case-sensitive.
    EXPECT_EQ(model.getDeviceModel(1), QVariant("U1"));
    EXPECT_EQ(model.getDeviceModel(3), QVariant(QString()));
    EXPECT_EQ(model.getDeviceModel(-1), QVariant(QString()));
    EXPECT_TRUE(model.hasDeviceModel("U2"));
    EXPECT_FALSE(model.hasDeviceModel("u2"));
    // getProductName returns the row's name ("Unit model 2"), not the unit's productName ("unit
    // 2"). getDeviceConfig reads any row key.
    EXPECT_EQ(model.getProductName(2), QVariant("Unit model 2"));
    EXPECT_EQ(model.getProductName(9), QVariant(QString()));
    EXPECT_EQ(model.getDeviceConfig(0, "name"), QVariant("Unit model 0"));
    EXPECT_EQ(model.getDeviceConfig(5, "name"), QVariant(QString()));

    {
        // Views of the mute state hear of the change (units store it silently).
        QSignalSpy rows(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy mutes(&model, &SubDeviceListModel::muteStateChanged);
        // The unit stores the value, then the model emits dataChanged for row 1 with role 265 and
        // its own muteStateChanged, once each.
        model.setMuteState(1, 1);
        EXPECT_EQ(unit(1)->mute, 1);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).at(0).value<QModelIndex>().row(), 1);
        EXPECT_EQ(rolesOf(rows, 0), (QVector<int>{265}));
        EXPECT_EQ(mutes.count(), 1);
        model.setMuteState(4, 1);  // no such row: nothing changes, nothing announced
        EXPECT_EQ(rows.count(), 1);
        EXPECT_EQ(mutes.count(), 1);
    }

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Renaming by serial renames every unit with S, here rows 0 and 2, with one dataChanged each,
    // while unit 1 keeps an empty name. The int overload renames by row.
    model.setDeviceName(QString("S"), QString::fromUtf8("Sala ñ"));
    EXPECT_EQ(unit(0)->deviceName, QString::fromUtf8("Sala ñ"));
    EXPECT_EQ(unit(1)->deviceName, QString());
    EXPECT_EQ(unit(2)->deviceName, QString::fromUtf8("Sala ñ"));
    EXPECT_EQ(changed.count(), 2);
    model.setDeviceName(1, "one");
    EXPECT_EQ(unit(1)->deviceName, "one");

    changed.clear();
    // Both rows with serial S are refreshed with the same six roles as an update-state change. Row
    // 8 does not exist and is ignored.
    model.freshItem(QString("S"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(rolesOf(changed, 0), (QVector<int>{256, 257, 258, 264, 259, 265}));
    model.freshItem(8);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Models, InvokablesWithoutCascadeDoNothing)
{
    // With no manager every getter returns an empty string or false, and the setters leave the
    // count at 0.
    SubDeviceListModel model;
    EXPECT_EQ(model.getDeviceModel(0), QVariant(QString()));
    EXPECT_FALSE(model.hasDeviceModel(""));
    model.setMuteState(0, 1);
    model.setDeviceName(0, "x");
    model.setDeviceName(QString("S"), "x");
    model.freshItem(0);
    EXPECT_EQ(model.count(), 0);
}

// A chain reported again with its units rewritten in place (the same
// count, other units in the rows) reaches the model's holders: the report
// is announced after the rows show the new units (their keys with them),
// and each unit's key finds it at its new row; an unchanged report is
// announced all the same.
TEST_F(Models, ReReportedChainIsAnnouncedWhateverItsCount)
{
    FakeTop* top = addTop("A", 3);
    SubDeviceListModel model;
    model.setDeviceManager(&mgr);
    Tester tester(&model, Tester::FailureReportingMode::Warning);
    QSignalSpy reported(&model, &SubDeviceListModel::chainReported);
    QSignalSpy count(&model, &SubDeviceListModel::countChanged);
    // Taking index 0 counts as taking another chain, so chainReported fires once.
    model.setIndex(0);
    EXPECT_EQ(reported.count(), 1);  // another chain taken
    // Keys are non-empty and distinct per unit, and the key role returns the same string. rowOfKey
    // maps each key back to its row; an empty key gives -1, and row 3 gives an empty key.
    const QString k1 = model.unitKey(1), k2 = model.unitKey(2);
    EXPECT_FALSE(k1.isEmpty());
    EXPECT_NE(k1, k2);
    EXPECT_EQ(model.data(model.index(1, 0), SubDeviceListModel::UnitKeyRole).toString(), k1);
    EXPECT_EQ(model.roleNames().value(SubDeviceListModel::UnitKeyRole), "unit_key");
    EXPECT_EQ(model.rowOfKey(k1), 1);
    EXPECT_EQ(model.rowOfKey(k2), 2);
    EXPECT_EQ(model.rowOfKey(""), -1);
    EXPECT_EQ(model.unitKey(3), QString());

    QStringList seen;
    // The slot records row 1's serial at the moment of the announcement. This shows the rows were
    // rewritten before chainReported fired.
    QObject::connect(&model, &SubDeviceListModel::chainReported, &model,
                     [&] { seen << model.data(model.index(1, 0), SubDeviceListModel::SerialNumberRole).toString(); });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto* u1 = qobject_cast<FakeUnit*>(top->cascade->at(1));
    auto* u2 = qobject_cast<FakeUnit*>(top->cascade->at(2));
    // Rows 1 and 2 swap their units: the entries are rewritten in place.
    std::swap(u1->serial, u2->serial);
    std::swap(u1->row, u2->row);
    // The chain keeps its objects and its length of three. Only the data in rows 1 and 2 changes
    // before the pair of reports.
    emit top->cascade->deviceReset();
    emit top->cascade->chainReported();
    // Row 1 now shows A-u2 and model U2, and the key that named A-u1 now finds row 2. countChanged
    // stays at its single emission.
    EXPECT_EQ(reported.count(), 2);
    EXPECT_EQ(count.count(), 1);  // the count never changed after the first take
    EXPECT_EQ(seen, QStringList{"A-u2"});
    EXPECT_EQ(model.rowOfKey(k1), 2);
    EXPECT_EQ(model.rowOfKey(k2), 1);
    EXPECT_EQ(model.getDeviceModel(1).toString(), "U2");
    // The keys of the rows rewritten in place are announced.
    bool keysAnnounced = false;
    // Looks for a dataChanged whose range covers rows 1 and 2 and whose roles include unit_key. A
    // wider range also counts.
    for (const QList<QVariant>& c : changed)
        keysAnnounced = keysAnnounced
            || (c.at(0).toModelIndex().row() <= 1 && c.at(1).toModelIndex().row() >= 2
                && c.at(2).value<QVector<int>>().contains(SubDeviceListModel::UnitKeyRole));
    EXPECT_TRUE(keysAnnounced);

    // Nothing changed: still announced, rows as they were.
    emit top->cascade->chainReported();
    EXPECT_EQ(reported.count(), 3);
    EXPECT_EQ(model.rowOfKey(k2), 1);
    EXPECT_EQ(model.rowOfKey("gone"), -1);
}

}  // namespace
