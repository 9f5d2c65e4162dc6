// The per-model table: cell kinds, CSV loading, brand ranking and look-ups.
#include "deviceconfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(CellKind, ClassifiesEveryShapeOfCell)
{
    struct Case
    {
        const char* cell;
        int kind;
        QVariant value;
    };
    const std::vector<Case> cases{
        {"", 0, QVariant()},
        {" 42 ", 2, 42},
        {"4 2", 1, QString("4 2")},
        {"-7", 2, -7},
        {"3.0", 6, 3.0},
        {"5.", 6, 5.0},
        {"1e5", 6, 1e5},
        {"1e-5", 6, 1e-5},
        {"1E+3", 6, 1000.0},
        {"1e", 1, QString("1e")},
        {"1e1.5", 1, QString("1e1.5")},
        {"0x10", 1, QString("0x10")},
        {"-", 0, QVariant()},
        {".", 0, QVariant()},
        {"   ", 0, QVariant()},
        {"--1", 1, QString("--1")},
        {"1..2", 1, QString("1..2")},
        {"127", 2, 127},
        {"128", 3, 128},
        {"32767", 3, 32767},
        {"40000", 4, 40000},
        {"2147483647", 4, 2147483647},
        {"2147483648", 5, int(-2147483647 - 1)},  // wraps to 32 bits, defined
        {"-2147483649", 5, 2147483647},
        {"9223372036854775808", 5, -1},
        {"99999999999999999999", 6, 1e20},
        {"00012", 2, 12},
        {"Pellicon", 1, QString("Pellicon")},
        {"\"quoted\"", 1, QString("\"quoted\"")},
        {"JTK477", 1, QString("JTK477")},
        {"+5", 1, QString("+5")},
        {"a|b", 1, QString("a|b")},
        {"1e1e1", 1, QString("1e1e1")},
        {"1e-5e", 1, QString("1e-5e")},
        {"1.e5", 6, 1e5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(DeviceConfig::classifyCell(c.cell), c.kind);
        const QVariant v = DeviceConfig::cellValue(c.cell);
        EXPECT_EQ(v, c.value);
        if (c.kind >= 2 && c.kind <= 5) {
            EXPECT_EQ(v.userType(), QMetaType::Int);
        }
        if (c.kind == 6) {
            EXPECT_EQ(v.userType(), QMetaType::Double);
        }
    }
}

// A cell of alternating digits and exponents was classified on copies of
// its rest, once per exponent: quadratic, and a stack overflow when long.
TEST(CellKind, LongExponentChainIsTextWithoutRecursion)
{
    QByteArray cell;
    for (int i = 0; i < 100000; ++i)
        cell += "1e";
    cell += "1";
    EXPECT_EQ(DeviceConfig::classifyCell(cell), 1);
    EXPECT_EQ(DeviceConfig::cellValue(cell).toString().size(), cell.size());
}

class Table : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    DeviceConfigManager mgr;
    int load(const QByteArray& text)
    {
        const QString path = tmp.path() + "/devices.csv";
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        return mgr.loadFrom(path);
    }
};

TEST_F(Table, LoadsRowsWithTypedCellsInFileOrder)
{
    ASSERT_EQ(load("productId,vendorId,brand,model,name,slug\r\n"
                   "42148,1317,Ostravel,JTK477,\"Room Kit\",slug-a\r\n"
                   "1,2,,M1,,\n"
                   "\n"
                   "7,8,Pellicon,M7,Seven\n"),
              3);
    const auto& rows = mgr.rows();
    ASSERT_EQ(rows.size(), 3);  // the blank line is no row
    EXPECT_EQ(rows[0]->get("productId"), QVariant(42148));
    EXPECT_EQ(rows[0]->get("name"), QVariant(QString("\"Room Kit\"")));  // no quoting in this format
    EXPECT_EQ(rows[0]->get("slug"), QVariant(QString("slug-a")));        // carriage return removed
    EXPECT_FALSE(rows[1]->contains("brand"));
    EXPECT_FALSE(rows[1]->contains("slug"));
    EXPECT_EQ(rows[2]->keys().size(), 5);  // a short row keeps what it has
}

// A trailing comma is the same with CRLF line ends: no column without a
// name, and the cell after the last column is read into none.
TEST_F(Table, ATrailingCommaBeforeACrlfAddsNoColumn)
{
    ASSERT_EQ(load("productId,vendorId,model,\r\n"
                   "1,2,M1,extra\r\n"
                   ",\r\n"),
              1);
    ASSERT_EQ(mgr.rows().size(), 1);  // a line of one comma holds nothing
    QStringList keys = mgr.rows()[0]->keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"model", "productId", "vendorId"}));
}

QStringList g_messages;
void recordMessages(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_messages << msg;
}

struct RecordMessages
{
    QtMessageHandler old;
    RecordMessages()
    {
        g_messages.clear();
        old = qInstallMessageHandler(recordMessages);
    }
    ~RecordMessages() { qInstallMessageHandler(old); }
};

// A row with a cell its column cannot use is kept: that cell is left unset
// and one warning names the line and the cell; the row's other cells load,
// so the model is still found.
TEST_F(Table, OddCellsAreLeftUnsetAndTheRowIsKept)
{
    struct Case
    {
        const char* row;
        const char* reason;    // null: no warning
        const char* missing;   // the key left unset, or null
    };
    // A long cell is named cut, as every outside value in a message is.
    static const std::string longRow = std::string(100, 'y') + ",1317,Ostravel,M";
    static const std::string longReason = "productId \"" + std::string(64, 'y') + "... (100 characters)\" is not a USB id";
    const Case cases[] = {
        {longRow.c_str(), longReason.c_str(), "productId"},
        {"x,1317,Ostravel,M", "productId \"x\" is not a USB id", "productId"},
        {"0x10,1317,Ostravel,M", "productId \"0x10\"", "productId"},
        {"70000,1317,Ostravel,M", "productId \"70000\"", "productId"},
        {"-1,1317,Ostravel,M", "productId \"-1\"", "productId"},
        {"1.5,1317,Ostravel,M", "productId \"1.5\"", "productId"},
        {"5,,Ostravel,M", nullptr, "vendorId"},  // a model of cascades only
        {",,Ostravel,M", nullptr, "productId"},
        {"5,1317,Ostravel,", nullptr, "model"},
        {"5,1317,Ostravel", nullptr, "model"},
        {"5,1317,Ostravel,  ", nullptr, "model"},
        {"5,1317,Ostravel,Room Kit, large", "5 cells for 4 columns, the last 1 not read", nullptr},
        {"garbage", "productId \"garbage\" is not a USB id", "productId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        DeviceConfigManager fresh;
        const QString path = tmp.path() + "/odd.csv";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("productId,vendorId,brand,model\n1,2,Ostravel,Good\n\n") + c.row + "\n3,4,Ostravel,Fine\n");
        f.close();
        RecordMessages rec;
        EXPECT_EQ(fresh.loadFrom(path), 3);
        if (c.reason) {
            ASSERT_EQ(g_messages.size(), 1) << g_messages.join(" | ").toStdString();
            EXPECT_TRUE(g_messages[0].contains(path + " line 4 kept:")) << g_messages[0].toStdString();
            EXPECT_TRUE(g_messages[0].contains(QString::fromUtf8(c.reason))) << g_messages[0].toStdString();
        } else {
            EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(" | ").toStdString();
        }
        ASSERT_EQ(fresh.rows().size(), 3);
        DeviceConfig* odd = fresh.rows()[1];
        if (c.missing) {
            EXPECT_FALSE(odd->contains(c.missing));
        }
        const QList<QByteArray> cells = QByteArray(c.row).split(',');
        const QStringList header{"productId", "vendorId", "brand", "model"};
        for (int j = 0; j < header.size() && j < cells.size(); ++j) {
            if (header[j] != c.missing && !cells[j].trimmed().isEmpty()) {
                EXPECT_TRUE(odd->contains(header[j])) << header[j].toStdString();
            }
        }
        EXPECT_EQ(fresh.rows()[2]->get("model").toString(), "Fine");
        if (odd->contains("model")) {
            EXPECT_EQ(fresh.getConfig(odd->get("model").toString()), odd);
        }
    }
}

// The date gate's column holds a serial date code, "0" or nothing, kept as
// text ("9E8990" is no number); an over-long cell is left unset like any
// other cell its column cannot use, and the row stays.
TEST_F(Table, DateColumnAndOverlongCellsAreReadByTheirColumn)
{
    struct Case
    {
        QByteArray row;
        const char* reason;  // null: the whole row loads
    };
    const Case cases[] = {
        {"5,1317,M,AC9AA7", nullptr},
        {"5,1317,M,9E8990", nullptr},
        {"5,1317,M,", nullptr},
        {"5,1317,M,0", nullptr},
        {"5,1317,M,1", "upgradeEnableBySnDate \"1\" is not a serial date code"},
        {"5,1317,M,20240101", "upgradeEnableBySnDate \"20240101\" is not a serial date code"},
        {"5,1317,M,230115", "upgradeEnableBySnDate \"230115\" is not a serial date code"},
        {"5,1317,M,2.5", "upgradeEnableBySnDate \"2.5\" is not a serial date code"},
        {"5,1317,M,soon", "upgradeEnableBySnDate \"soon\" is not a serial date code"},
        {"5,1317,M,ZZZZZZ", "upgradeEnableBySnDate \"ZZZZZZ\" is not a serial date code"},
        {"5,1317," + QByteArray(2000, 'x') + ",AC9AA7", "model is 2000 bytes long, more than 1024"},
        {"5,1317,M,AC9AA7" + QByteArray(20000, ' '), "upgradeEnableBySnDate is 20006 bytes long, more than 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.left(40).toStdString());
        DeviceConfigManager fresh;
        const QString path = tmp.path() + "/dated.csv";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("productId,vendorId,model,upgradeEnableBySnDate\n1,2,Good,\n" + c.row + "\n3,4,Fine,0\n");
        f.close();
        RecordMessages rec;
        EXPECT_EQ(fresh.loadFrom(path), 3);
        ASSERT_EQ(fresh.rows().size(), 3);
        DeviceConfig* row = fresh.rows()[1];
        // The model's ids are still read.
        EXPECT_EQ(row->get("productId"), QVariant(5));
        EXPECT_EQ(row->get("vendorId"), QVariant(1317));
        const QByteArray code = c.row.mid(c.row.lastIndexOf(',') + 1);
        const QVariant stored = row->get("upgradeEnableBySnDate");
        if (!c.reason) {
            EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(" | ").toStdString();
            // A date code stays the text it was written as.
            if (code.isEmpty())
                EXPECT_FALSE(stored.isValid());
            else
                EXPECT_EQ(stored, QVariant(QString::fromLatin1(code)));
            continue;
        }
        ASSERT_EQ(g_messages.size(), 1) << g_messages.join(" | ").toStdString();
        EXPECT_TRUE(g_messages[0].contains(path + " line 3 kept:")) << g_messages[0].toStdString();
        EXPECT_TRUE(g_messages[0].contains(QString::fromUtf8(c.reason))) << g_messages[0].toStdString();
        EXPECT_TRUE(g_messages[0].contains("left unset")) << g_messages[0].toStdString();
        EXPECT_LT(g_messages[0].size(), 600);  // an over-long cell is not copied into the log
        if (c.reason[0] == 'u') {
            EXPECT_FALSE(stored.isValid());
        }
    }
}

// Generated tables: every column of the catalogue, each cell usable,
// unusable for its column's kind, or empty, and some rows longer than the
// header. Every row is kept; each usable cell reads as its column's kind,
// every other one is unset; a line warns exactly when it has an odd cell,
// naming the line and the column; a row with usable ids is found by them.
TEST_F(Table, GeneratedRowsKeepEveryUsableCell)
{
    enum Kind
    {
        UsbId,
        Integer,
        DateCode,
        Text
    };
    struct Column
    {
        const char* key;
        Kind kind;
    };
    const std::vector<Column> columns{
        {"productId", UsbId},          {"vendorId", UsbId},          {"brand", Text},
        {"model", Text},               {"device_vendor_enum", Integer}, {"settingsEnable", Integer},
        {"isCascadable", Integer},     {"sn_from_usb", Integer},     {"overwrite_sn", Text},
        {"updatePacketInterval", Integer}, {"upgradeEnableBySnDate", DateCode}, {"upgradeEnable", Integer},
        {"update_file_path", Text},    {"slug", Text},               {"delay_init", Integer},
        {"sync_system_time", Integer}, {"a_column_no_code_reads", Text},
    };
    struct Cell
    {
        QByteArray text;
        QVariant value;  // invalid: left unset
        bool odd;
    };
    // Usable and unusable cells per kind; the usable ids are made unique per row below.
    const std::map<Kind, std::vector<Cell>> pools{
        {UsbId,
         {{"x", {}, true}, {"0x10", {}, true}, {"70000", {}, true}, {"-1", {}, true}, {"1.5", {}, true},
          {"1e3", {}, true}, {QByteArray(1500, '7'), {}, true}}},
        {Integer,
         {{"1", 1, false}, {" 15 ", 15, false}, {"-3", -3, false}, {"40000", 40000, false}, {"yes", {}, true},
          {"2.5", {}, true}, {"1e2", {}, true}, {"1 0", {}, true}}},
        {DateCode,
         {{"0", QString("0"), false}, {"AC9AA7", QString("AC9AA7"), false}, {" 9E8990 ", QString("9E8990"), false},
          {"1", {}, true}, {"20240101", {}, true}, {"soon", {}, true}, {"ZZZZZZ", {}, true}}},
        {Text,
         {{"JTK477", QString("JTK477"), false}, {"a|b", QString("a|b"), false}, {"7", 7, false},
          {"\"q\"", QString("\"q\""), false}, {QByteArray(1100, 'w'), {}, true}}},
    };
    QByteArray table;
    for (size_t j = 0; j < columns.size(); ++j)
        table += QByteArray(j ? "," : "") + columns[j].key;
    table += "\n";

    std::mt19937 rng(20261215);
    struct Expected
    {
        std::vector<QVariant> values;
        std::vector<bool> odd;
        bool surplus = false;
    };
    std::vector<Expected> expected;
    const int kRows = 300;
    for (int r = 0; r < kRows; ++r) {
        Expected e;
        QList<QByteArray> cells;
        for (size_t j = 0; j < columns.size(); ++j) {
            const int pick = int(rng() % 8);
            Cell cell;
            if (pick == 0) {
                cell = {QByteArray(), QVariant(), false};
            } else if (pick <= 3 || columns[j].kind != UsbId) {
                const std::vector<Cell>& pool = pools.at(columns[j].kind);
                cell = pool[rng() % pool.size()];
                if (columns[j].kind == UsbId)
                    cell = {QByteArray::number(1000 + r), 1000 + r, false};
            } else {
                const std::vector<Cell>& pool = pools.at(UsbId);
                cell = pool[rng() % pool.size()];
            }
            cells << cell.text;
            e.values.push_back(cell.value);
            e.odd.push_back(cell.odd);
        }
        // A line must hold something besides commas to be a row.
        if (cells[3].isEmpty())
            cells[3] = "M", e.values[3] = QString("M"), e.odd[3] = false;
        e.surplus = rng() % 10 == 0;
        if (e.surplus)
            cells << "extra" << "cells";
        table += cells.join(',') + (rng() % 5 == 0 ? "\r\n" : "\n");
        expected.push_back(e);
    }

    RecordMessages rec;
    ASSERT_EQ(load(table), kRows);
    ASSERT_EQ(mgr.rows().size(), kRows);
    QMap<int, QString> warned;  // line number -> warning
    for (const QString& m : g_messages) {
        const int at = m.indexOf(" line ");
        ASSERT_GE(at, 0) << m.toStdString();
        warned.insert(m.mid(at + 6).section(' ', 0, 0).toInt(), m);
    }
    for (int r = 0; r < kRows; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const Expected& e = expected[size_t(r)];
        DeviceConfig* row = mgr.rows()[r];
        const int line = r + 2;
        bool anyOdd = e.surplus;
        for (size_t j = 0; j < columns.size(); ++j) {
            const char* key = columns[j].key;
            EXPECT_EQ(row->get(key), e.values[j]) << key;
            if (e.odd[j]) {
                anyOdd = true;
                EXPECT_TRUE(warned.value(line).contains(QString("%1 \"").arg(key))
                            || warned.value(line).contains(QString("%1 is ").arg(key)))
                    << key << ": " << warned.value(line).toStdString();
            }
        }
        EXPECT_EQ(warned.contains(line), anyOdd) << warned.value(line).toStdString();
        if (e.surplus) {
            EXPECT_TRUE(warned.value(line).contains("the last 2 not read"));
        }
        if (e.values[0].isValid() && e.values[1].isValid()) {
            EXPECT_EQ(mgr.getConfig(e.values[0].toInt(), e.values[1].toInt(), row->get("brand").toString()),
                      row->contains("brand") && mgr.brandScore(row, row->get("brand").toString()) > -2 ? row
                                                                                                     : nullptr);
        }
    }
}

// A table that is missing, empty, without a model column or without a good
// row is reported loudly (critical), not accepted silently.
TEST_F(Table, MissingOrEmptyTableIsReportedLoudly)
{
    struct Case
    {
        const char* name;
        const char* text;  // nullptr: no file
        int rows;
        const char* says;
    };
    const Case cases[] = {
        {"missing", nullptr, -1, "cannot read device table"},
        {"empty file", "", 0, "is empty"},
        {"not a device table", "name,brand\nA,B\n", 0, "no \"productId\", \"vendorId\" or \"model\" column"},
        {"header only", "productId,vendorId,model\n", 0, "no usable rows"},
        {"only rows nothing can find", "productId,vendorId,model\nx,y,\n", 1, "no usable rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConfigManager fresh;
        const QString path = tmp.path() + "/t.csv";
        QFile::remove(path);
        if (c.text) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        RecordMessages rec;
        EXPECT_EQ(fresh.loadFrom(path), c.rows);
        EXPECT_EQ(fresh.rows().size(), std::max(c.rows, 0));
        ASSERT_FALSE(g_messages.isEmpty());
        EXPECT_TRUE(g_messages.last().contains(QString::fromUtf8(c.says))) << g_messages.join(" | ").toStdString();
        EXPECT_TRUE(g_messages.last().contains(path));
    }
}

// A table saved with a UTF-8 byte-order mark, for every column order and
// line end: every row is found by its USB ids and its model, as without it.
TEST_F(Table, AByteOrderMarkIsReadPast)
{
    std::vector<QByteArray> columns{"productId", "vendorId", "model", "brand"};
    std::sort(columns.begin(), columns.end());
    int tables = 0;
    do {
        for (const char* eol : {"\n", "\r\n"}) {
            for (bool mark : {false, true}) {
                QByteArray text = mark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
                QList<QByteArray> head;
                for (const QByteArray& c : columns)
                    head << c;
                text += head.join(',') + eol;
                for (int r = 1; r <= 3; ++r) {
                    QList<QByteArray> cells;
                    for (const QByteArray& c : columns) {
                        if (c == "productId")
                            cells << QByteArray::number(100 + r);
                        else if (c == "vendorId")
                            cells << QByteArray::number(7000 + r);
                        else if (c == "model")
                            cells << "M" + QByteArray::number(r);
                        else
                            cells << "Ostravel";
                    }
                    text += cells.join(',') + eol;
                }
                DeviceConfigManager fresh;
                const QString path = tmp.path() + "/bom.csv";
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(text);
                f.close();
                SCOPED_TRACE(text.left(60).toStdString());
                ASSERT_EQ(fresh.loadFrom(path), 3);
                for (int r = 1; r <= 3; ++r) {
                    DeviceConfig* byIds = fresh.getConfig(100 + r, 7000 + r);
                    ASSERT_TRUE(byIds) << "row " << r << " not found by its USB ids";
                    EXPECT_EQ(byIds->get("model").toString(), QString("M%1").arg(r));
                    EXPECT_EQ(fresh.getConfig(QString("M%1").arg(r)), byIds);
                }
                ++tables;
            }
        }
    } while (std::next_permutation(columns.begin(), columns.end()));
    EXPECT_EQ(tables, 24 * 4);
}

TEST_F(Table, MissingKeysReadInvalidWithoutBeingAdded)
{
    load("productId,model\n5,M5\n");
    DeviceConfig* row = mgr.rows().first();
    EXPECT_FALSE(row->get("nope").isValid());
    EXPECT_EQ(row->get("nope").toInt(), 0);
    EXPECT_FALSE(row->contains("nope"));
}

TEST_F(Table, UnreadableTableIsEmpty)
{
    EXPECT_EQ(mgr.loadFrom(tmp.path() + "/missing.csv"), -1);
    EXPECT_TRUE(mgr.rows().isEmpty());
    EXPECT_EQ(mgr.getConfig(1, 2), nullptr);
}

TEST_F(Table, LoadingTwiceAppends)
{
    load("productId,vendorId,brand\n1,2,Ostravel\n");
    load("productId,vendorId,brand\n1,2,Ostravel\n");
    EXPECT_EQ(mgr.rows().size(), 2);
}

TEST_F(Table, BrandRanking)
{
    load("productId,vendorId,brand,model\n"
         "10,20,Pellicon,P\n"
         "10,20,Ostravel,O\n"
         "10,20,Tarvolo,T\n"
         "11,20,Sablent,S1\n"
         "11,20,Sablent,S2\n"
         "12,20,Acme,A\n"
         "13,20,,N\n"
         "14,20,Quorisk,Q\n"
         "14,20,Sablent,QS\n");
    auto model = [](DeviceConfig* r) { return r ? r->get("model").toString() : QString("null"); };
    EXPECT_EQ(model(mgr.getConfig(10, 20)), "O");
    EXPECT_EQ(model(mgr.getConfig(10, 20, "Pellicon")), "P");
    EXPECT_EQ(model(mgr.getConfig(10, 20, "Tarvolo")), "T");
    EXPECT_EQ(model(mgr.getConfig(10, 20, "pellicon")), "O");  // exact comparison
    EXPECT_EQ(model(mgr.getConfig(11, 20)), "S1");             // equal score: first wins
    EXPECT_EQ(model(mgr.getConfig(12, 20)), "null");           // unknown brand alone never wins
    EXPECT_EQ(model(mgr.getConfig(13, 20)), "null");           // nor an absent one
    EXPECT_EQ(model(mgr.getConfig(12, 20, "Acme")), "A");
    EXPECT_EQ(model(mgr.getConfig(14, 20)), "Q");
    mgr.setBrand("Sablent");
    EXPECT_EQ(model(mgr.getConfig(14, 20)), "QS");  // the software brand scores 4
    EXPECT_EQ(model(mgr.getConfig(10, 20, "Tarvolo")), "T");
    mgr.setBrand("");
    mgr.setBrand(nullptr);
    EXPECT_STREQ(mgr.getBrand(), "Sablent");
    EXPECT_EQ(model(mgr.getConfig(20, 10)), "null");  // ids are not swapped
}

TEST_F(Table, LookupByIdsFollowsRowsAddedAndIdsChangedAfterALookup)
{
    load("productId,vendorId,brand,model\n10,20,Sablent,A\n");
    auto model = [](DeviceConfig* r) { return r ? r->get("model").toString() : QString("null"); };
    EXPECT_EQ(model(mgr.getConfig(10, 20)), "A");
    EXPECT_EQ(model(mgr.getConfig(11, 20)), "null");

    load("productId,vendorId,brand,model\n11,20,Ostravel,B\n10,20,Ostravel,C\n");
    EXPECT_EQ(model(mgr.getConfig(11, 20)), "B");
    EXPECT_EQ(model(mgr.getConfig(10, 20)), "C");  // a better brand loaded later

    // A row given other ids after the first lookups is found by its new ids only.
    mgr.rows()[1]->set("productId", 12);
    EXPECT_EQ(model(mgr.getConfig(11, 20)), "null");
    EXPECT_EQ(model(mgr.getConfig(12, 20)), "B");

    // Ids held as text still compare as the exact comparison does.
    mgr.rows()[0]->set("productId", QString("13"));
    mgr.rows()[0]->set("vendorId", QString("not a number"));
    EXPECT_EQ(model(mgr.getConfig(13, 20)), "null");
    mgr.rows()[0]->set("vendorId", QString("20"));
    EXPECT_EQ(model(mgr.getConfig(13, 20)), "A");
}

TEST_F(Table, LookupByModelIgnoresCaseAndFollowsRowsAddedAndModelsChanged)
{
    load("model,brand,name\nJTK477,Ostravel,Big\njtk477,Pellicon,Small\n");
    auto name = [](DeviceConfig* r) { return r ? r->get("name").toString() : QString("null"); };
    EXPECT_EQ(name(mgr.getConfig(QString("jtk477"))), "Big");
    EXPECT_EQ(name(mgr.getConfig(QString("JTK477"), "Pellicon")), "Small");
    EXPECT_EQ(name(mgr.getConfig(QString("JTK478"))), "null");

    load("model,brand,name\nJtK478,Sablent,Later\n");
    EXPECT_EQ(name(mgr.getConfig(QString("jtk478"))), "Later");

    // A row renamed after the first lookups is found by its new model only.
    mgr.rows()[0]->set("model", QString("JTK479"));
    EXPECT_EQ(name(mgr.getConfig(QString("JTK477"))), "Small");
    EXPECT_EQ(name(mgr.getConfig(QString("jtk479"))), "Big");
    // A model held as a number reads as its text.
    mgr.rows()[2]->set("model", 4711);
    EXPECT_EQ(name(mgr.getConfig(QString("4711"))), "Later");
}

TEST_F(Table, RowsReadFromManyThreadsWhileAnotherWrites)
{
    load("productId,vendorId,brand,model\n1,2,Ostravel,M\n");
    DeviceConfig* row = mgr.rows().first();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (row->get("model").toString() != "M")
                    ++bad;
                row->get(QString("missing%1").arg(t));
            }
        });
    for (int i = 0; i < 2000; ++i)
        row->set("extra", i);
    for (auto& r : readers)
        r.join();
    stop = true;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(row->keys().size(), 5);
}

// The installed table: every row has the columns the program relies on.
TEST(InstalledTable, LoadsWithIdsModelAndClassForEveryRow)
{
    DeviceConfigManager mgr;
    {
        RecordMessages rec;
        ASSERT_GT(mgr.loadFrom(VYRNOS_DEVICES_CSV), 10);
        EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(" | ").toStdString();
    }
    for (DeviceConfig* row : mgr.rows()) {
        const QString model = row->get("model").toString();
        SCOPED_TRACE(model.toStdString());
        EXPECT_FALSE(model.isEmpty());
        EXPECT_EQ(row->get("productId").userType(), QMetaType::Int);
        EXPECT_EQ(row->get("vendorId").userType(), QMetaType::Int);
        EXPECT_TRUE(row->contains("device_vendor_enum"));
        EXPECT_TRUE(row->contains("brand"));
        EXPECT_EQ(mgr.getConfig(model, row->get("brand").toString()), row);
    }
}

}  // namespace
