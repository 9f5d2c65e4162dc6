// libFuzzer target for the per-model table reader. The input is read twice:
// - as a whole devices.csv: reading must end in time whatever the cells
//   hold; every stored value comes from a column the header names and has
//   its column's kind;
// - as the choices of a table writer: it writes a table of the real columns
//   in an order of its choosing, each cell a value it chose (a whole number,
//   a USB id, a date code, a word), empty, or a cell of the input's bytes,
//   with the line ends, trailing commas and UTF-8 marks people leave. Every row written
//   is read; every cell written as a value is read back as that value, and
//   every value stored in a column the program reads as a whole number came
//   from that row's own cell in that column.
#include "deviceconfig.h"
#include "serialnumber.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <unistd.h>

namespace {

// The failed property is named, so a finding says what broke.
#define check(ok)                                                                    \
    do {                                                                             \
        if (!(ok)) {                                                                 \
            std::fprintf(stderr, "devices table oracle: %s (line %d)\n", #ok, __LINE__); \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

// The columns the program reads as USB ids, as whole numbers, as a
// serial-number date code, and some it reads as words.
const char* const kUsbIds[] = {"productId", "vendorId"};
const char* const kWholeNumbers[] = {"device_vendor_enum", "settingsEnable",   "isCascadable",
                                     "sn_from_usb",        "showUsbName",      "update_customer",
                                     "updatePacketInterval", "fwUpdateStrategyId", "upgradeEnable",
                                     "delay_init",         "sync_system_time"};
const char* const kDate = "upgradeEnableBySnDate";
const char* const kWords[] = {"model", "brand", "product", "name", "slug", "update_file_path", "notes"};

enum class Kind
{
    UsbId,
    Whole,
    Date,
    Word
};

Kind kindOf(const QString& column)
{
    for (const char* c : kUsbIds)
        if (column == QLatin1String(c))
            return Kind::UsbId;
    for (const char* c : kWholeNumbers)
        if (column == QLatin1String(c))
            return Kind::Whole;
    if (column == QLatin1String(kDate))
        return Kind::Date;
    return Kind::Word;
}

bool isInt(const QVariant& v)
{
    return v.userType() == QMetaType::Int;
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// The input read as a table: what holds whatever the cells are.
void readAsTable(const QString& path, const QByteArray& text)
{
    writeFile(path, text);
    DeviceConfigManager mgr;
    const int rows = mgr.loadFrom(path);
    check(rows == mgr.rows().size() || rows < 0);
    // An editor's UTF-8 mark is no part of the first column's name.
    const QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    QStringList header;
    for (QByteArray c : body.left(body.indexOf('\n') < 0 ? body.size() : body.indexOf('\n')).split(','))
        header << QString::fromLatin1(c.replace('\r', QByteArray()));
    for (DeviceConfig* row : mgr.rows()) {
        for (const QString& key : row->keys()) {
            check(header.contains(key));
            const QVariant v = row->get(key);
            check(v.isValid());
            switch (kindOf(key)) {
            case Kind::UsbId:
                check(isInt(v) && v.toInt() >= 0 && v.toInt() <= 0xffff);
                break;
            case Kind::Whole:
                check(isInt(v));
                break;
            case Kind::Date:
                check(v.toString() == QLatin1String("0") || !decodeSerialDate(v.toString()).isEmpty());
                break;
            case Kind::Word:
                if (v.userType() == QMetaType::QString)
                    // At most one character per byte of the cell: a byte that
                    // starts no UTF-8 character reads as U+FFFD, three bytes long.
                    check(v.toString().size() <= DeviceConfigManager::kMaxCellBytes);
                break;
            }
        }
    }
    // The whole input as one cell too.
    const int kind = DeviceConfig::classifyCell(text);
    check(kind >= 0 && kind <= 6);
}

// The input's bytes as a writer's choices; zeros once they run out.
class Choices
{
public:
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    unsigned next()
    {
        return at_ < size_ ? data_[at_++] : 0u;
    }
    unsigned below(unsigned n)
    {
        if (n == 0)
            return 0;
        return (n > 256 ? ((next() << 8) | next()) : next()) % n;
    }
    // Bytes of the input, none of which ends a cell or a line.
    QByteArray cell(int most)
    {
        QByteArray out;
        const int n = int(below(unsigned(most) + 1));
        while (out.size() < n && at_ < size_) {
            const char c = char(data_[at_++]);
            if (c != ',' && c != '\n' && c != '\r')
                out += c;
        }
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct Cell
{
    QByteArray text;
    QVariant value;     // what it must read as; invalid: not stored
    bool free = false;  // the input's bytes: only the column's rules hold
};

// Digits of a cell, leading zeros left out.
QByteArray digitsOf(const QByteArray& cell)
{
    QByteArray d;
    for (char c : cell)
        if (c >= '0' && c <= '9' && !(d.isEmpty() && c == '0'))
            d += c;
    return d;
}

Cell makeCell(Choices& in, Kind kind, int row, int column)
{
    const unsigned how = in.below(8);
    if (how == 0)
        return Cell{};
    if (how == 1) {
        Cell c;
        // Now and then longer than any cell the table takes.
        c.text = in.cell(in.below(4) == 0 ? 1200 : 24);
        c.free = true;
        return c;
    }
    Cell c;
    const QByteArray blanks(int(in.below(3)), ' ');
    switch (kind) {
    case Kind::UsbId: {
        // Unique to the row and column, so a value read into the wrong
        // place does not pass for the right one.
        const int v = (row * 64 + column) * 10 + int(in.below(10));
        const QByteArray zeros(int(in.below(3)), '0');
        c.text = blanks + zeros + QByteArray::number(v) + blanks;
        c.value = v;
        break;
    }
    case Kind::Whole: {
        qint64 v = qint64(row * 32 + column) * 10007 + in.below(10000);
        if (in.below(2))
            v = -v;
        const unsigned edge = in.below(16);
        if (edge == 0)
            v = INT_MAX;
        else if (edge == 1)
            v = INT_MIN;
        c.text = blanks + QByteArray::number(v) + blanks;
        c.value = int(v);
        break;
    }
    case Kind::Date: {
        if (in.below(4) == 0) {
            c.text = "0";
        } else {
            // Year from 0x88, month 0x89-0x9A, day 0x89-0xB9.
            char code[7];
            std::snprintf(code, sizeof code, in.below(2) ? "%02X%02X%02X" : "%02x%02x%02x", 0x88 + in.below(0x78),
                          0x89 + in.below(18), 0x89 + in.below(49));
            c.text = code;
        }
        c.value = QString::fromLatin1(c.text);
        c.text = blanks + c.text + blanks;
        break;
    }
    case Kind::Word: {
        // A word that starts with a letter reads as text, whatever follows.
        static const char letters[] = "abcdfghijklmnopqrstuvwxyzABCDFGHIJKLMNOPQRSTUVWXYZ";
        static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
        c.text += letters[in.below(sizeof letters - 1)];
        const int n = int(in.below(30));
        for (int i = 0; i < n; ++i)
            c.text += rest[in.below(sizeof rest - 1)];
        c.value = QString::fromLatin1(c.text);
        break;
    }
    }
    return c;
}

// A table written from the input's choices, read back against what was written.
void readWrittenTable(const QString& path, const uint8_t* data, size_t size)
{
    Choices in(data, size);
    QStringList columns;
    for (const char* c : kUsbIds)
        columns << QLatin1String(c);
    for (const char* c : kWholeNumbers)
        columns << QLatin1String(c);
    columns << QLatin1String(kDate);
    for (const char* c : kWords)
        columns << QLatin1String(c);
    // Some columns left out, the rest in an order of the writer's; "model"
    // stays, so the table is one.
    for (int i = columns.size() - 1; i > 0; --i)
        columns.swapItemsAt(i, int(in.below(unsigned(i) + 1)));
    for (int i = columns.size() - 1; i >= 0; --i)
        if (columns[i] != QLatin1String("model") && in.below(6) == 0)
            columns.removeAt(i);
    const int modelAt = columns.indexOf(QStringLiteral("model"));
    const bool crlf = in.below(4) == 0;
    const QByteArray end = crlf ? "\r\n" : "\n";

    // Some editors start the file with a UTF-8 mark.
    QByteArray text = in.below(8) == 0 ? "\xEF\xBB\xBF" : "";
    text += columns.join(QLatin1Char(',')).toLatin1() + (in.below(4) == 0 ? "," : "") + end;
    QVector<QVector<Cell>> written;
    const int rows = int(in.below(24));
    for (int r = 0; r < rows; ++r) {
        if (in.below(8) == 0) {
            text += end;  // an empty line is no row
            continue;
        }
        QVector<Cell> row;
        for (int c = 0; c < columns.size(); ++c) {
            Cell cell = makeCell(in, kindOf(columns[c]), written.size(), c);
            if (c == modelAt && !cell.value.isValid()) {
                // Every row written holds something: its model.
                cell = Cell{};
                cell.text = "M" + QByteArray::number(written.size());
                cell.value = QString::fromLatin1(cell.text);
            }
            row << cell;
        }
        // Cells left out at the end of a row, or more than the columns.
        int cells = row.size();
        const unsigned shape = in.below(8);
        if (shape == 0)
            cells = modelAt + 1 + int(in.below(unsigned(row.size() - modelAt)));
        for (int c = cells; c < row.size(); ++c)
            row[c] = Cell{};
        QList<QByteArray> line;
        for (int c = 0; c < cells; ++c)
            line << row[c].text;
        if (shape == 1)
            for (int extra = int(in.below(3)) + 1; extra > 0; --extra)
                line << "1" + QByteArray::number(extra);
        text += line.join(',') + (in.below(4) == 0 ? "," : "") + end;
        written << row;
    }
    writeFile(path, text);

    DeviceConfigManager mgr;
    const int read = mgr.loadFrom(path);
    check(read == written.size());
    check(mgr.rows().size() == written.size());
    for (int r = 0; r < written.size(); ++r) {
        DeviceConfig* row = mgr.rows()[r];
        for (const QString& key : row->keys())
            check(columns.contains(key));
        for (int c = 0; c < columns.size(); ++c) {
            const Cell& cell = written[r][c];
            const QVariant v = row->get(columns[c]);
            if (!cell.free) {
                // A value is read back as written; an empty cell stores nothing.
                check(v.isValid() == cell.value.isValid());
                if (cell.value.isValid()) {
                    check(v.userType() == cell.value.userType());
                    check(v == cell.value);
                }
                continue;
            }
            if (!v.isValid())
                continue;
            check(cell.text.size() <= DeviceConfigManager::kMaxCellBytes);
            switch (kindOf(columns[c])) {
            case Kind::UsbId:
            case Kind::Whole: {
                // A number read from a cell is made of that cell's digits:
                // the first of them (a number written with something after
                // it is read up to there), negative only with a minus sign.
                check(isInt(v));
                const QByteArray digits = digitsOf(cell.text);
                check(cell.text.contains('0') || !digits.isEmpty());
                check(v.toInt() >= 0 || cell.text.contains('-'));
                if (digits.size() <= 9 && v.toInt() != 0)
                    check(digits.startsWith(QByteArray::number(qAbs(qint64(v.toInt())))));
                if (kindOf(columns[c]) == Kind::UsbId)
                    check(v.toInt() >= 0 && v.toInt() <= 0xffff);
                break;
            }
            case Kind::Date:
                check(v.toString() == QString::fromLatin1(cell.text.trimmed()));
                break;
            case Kind::Word:
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/vyrnos-fuzz-devices-%1.csv").arg(::getpid());
    readAsTable(path, QByteArray(reinterpret_cast<const char*>(data), int(size)));
    readWrittenTable(path, data, size);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The table warns about every odd cell; the fuzzer needs no log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
