#include "deviceconfig.h"

#include <algorithm>
#include <atomic>

#include "abstractdevice.h"
#include "logtext.h"
#include "paths.h"
#include "serialnumber.h"

#include <QFile>
#include <QFileInfo>
#include <QDebug>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Integer conversion as atoi does it (leading blanks, one sign, digits), but
// defined for every input: the value is taken modulo 2^32 like the C library
// does on this platform, instead of being undefined past the int range.
int atoiDefined(const QByteArray& s)
{
    int i = 0;
    const int n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f' || s[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    uint64_t v = 0;
    for (; i < n && isDigit(s[i]); ++i) {
        const uint64_t next = v * 10 + uint64_t(s[i] - '0');
        v = next < v ? std::numeric_limits<uint64_t>::max() : next;  // saturate like strtol's long
        if (v > uint64_t(std::numeric_limits<int64_t>::max()))
            v = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    }
    const uint64_t wrapped = negative ? uint64_t(0) - v : v;
    return int(int32_t(uint32_t(wrapped & 0xffffffffu)));
}

// Floating conversion as atof, independent of the program's locale.
double atofC(const QByteArray& s)
{
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(s.constData(), nullptr, c);
}

}  // namespace

DeviceConfig::DeviceConfig(QObject* parent) : QObject(parent) {}

namespace {

// Classifies cell[from, n). The part after an exponent is classified by the
// same rules, but an exponent there makes the whole cell text: so one level
// of nesting at most, and every character is looked at a bounded number of
// times (no recursion on copies of the cell).
int classifyPart(const char* cell, int from, int n, bool exponentAllowed)
{
    bool seenDigit = false;
    bool spaceAfterDigit = false;
    bool minus = false;
    bool point = false;
    int firstDigit = -1;
    int lastDigit = -1;
    for (int i = from; i < n; ++i) {
        const char c = cell[i];
        if (c == ' ') {
            if (seenDigit) {
                const char prev = cell[i - 1];
                if (!isDigit(prev) && prev != ' ')
                    return 1;
                spaceAfterDigit = true;
            }
            continue;
        }
        if (isDigit(c)) {
            if (spaceAfterDigit)
                return 1;
            if (!seenDigit)
                firstDigit = i;
            lastDigit = i;
            seenDigit = true;
            continue;
        }
        if (c == '-') {
            if (minus)
                return 1;
            minus = true;
            continue;
        }
        if (c == '.') {
            if (point)
                return 1;
            point = true;
            continue;
        }
        if (c == 'e' || c == 'E') {
            if (!exponentAllowed)
                return 1;  // the exponent's part would not be an integer
            if (!point && (i == from || i == n - 1 || !isDigit(cell[i - 1])))
                return 1;
            int rest = i + 1;
            if (rest < n && cell[rest] == '+')
                ++rest;
            const int k = classifyPart(cell, rest, n, false);
            return (k >= 2 && k <= 5) ? 6 : 1;
        }
        return 1;
    }
    if (!seenDigit)
        return 0;
    if (point)
        return 6;
    // Magnitude of the digit run, leading zeros ignored.
    int z = firstDigit;
    while (z < lastDigit && cell[z] == '0')
        ++z;
    if (lastDigit - z + 1 > 19)
        return 6;
    uint64_t m = 0;
    for (int i = z; i <= lastDigit; ++i)
        m = m * 10 + uint64_t(cell[i] - '0');
    if (m <= 127)
        return 2;
    if (m <= 32767)
        return 3;
    if (m <= 2147483647ull)
        return 4;
    if (m <= (uint64_t(1) << 63))
        return 5;
    return 6;
}

}  // namespace

int DeviceConfig::classifyCell(const QByteArray& cell)
{
    return classifyPart(cell.constData(), 0, cell.size(), true);
}

QVariant DeviceConfig::cellValue(const QByteArray& cell)
{
    switch (classifyCell(cell)) {
    case 0:
        return QVariant();
    case 1:
        return QString::fromUtf8(cell);
    case 6:
        return atofC(cell);
    default:
        return atoiDefined(cell);
    }
}

bool DeviceConfig::contains(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_cells.contains(key);
}

QStringList DeviceConfig::keys() const
{
    QReadLocker locker(&m_lock);
    return m_cells.keys();
}

QVariant DeviceConfig::get(QString key)
{
    QReadLocker locker(&m_lock);
    return m_cells.value(key);
}

namespace {
std::atomic<int> g_indexedKeysGeneration{0};
}

int DeviceConfig::indexedKeysGeneration()
{
    return g_indexedKeysGeneration.load(std::memory_order_acquire);
}

void DeviceConfig::set(QString key, QVariant val)
{
    {
        QWriteLocker locker(&m_lock);
        m_cells.insert(key, val);
    }
    if (key == QLatin1String("productId") || key == QLatin1String("vendorId") || key == QLatin1String("model"))
        g_indexedKeysGeneration.fetch_add(1, std::memory_order_acq_rel);
}

DeviceConfigManager::DeviceConfigManager(QObject* parent) : QObject(parent)
{
    registerDeviceMetaTypes();
}

QString DeviceConfigManager::installedTablePath()
{
    // Where the install puts it (share/vyrnos), or beside the program in the
    // build folder: the folder the program reads its other data from.
    return vyrnos::installedDataDir() + QStringLiteral("/config/devices.csv");
}

void DeviceConfigManager::loadConfig()
{
    const QString path = installedTablePath();
    const int rows = loadFrom(path);
    // Without the table no device is ever recognised: say so loudly.
    if (rows == 0)
        qCritical().noquote() << "DeviceConfigManager: device table" << path
                              << "holds no usable rows; no device will be recognised";
}

namespace {

const char* const kDateColumn = "upgradeEnableBySnDate";

// What the program reads a column as; a column it does not read is stored as
// its cells classify.
enum class ColumnKind
{
    Any,
    UsbId,    // 0 to 65535
    Integer,  // a whole number
    DateCode  // a serial-number date code, or "0"
};

ColumnKind columnKind(const QString& key)
{
    static const QHash<QString, ColumnKind> kinds = [] {
        QHash<QString, ColumnKind> k;
        k.insert(QStringLiteral("productId"), ColumnKind::UsbId);
        k.insert(QStringLiteral("vendorId"), ColumnKind::UsbId);
        for (const char* key : {"device_vendor_enum", "settingsEnable", "isCascadable", "sn_from_usb", "showUsbName",
                                "update_customer", "updatePacketInterval", "fwUpdateStrategyId", "upgradeEnable",
                                "delay_init", "sync_system_time"})
            k.insert(QLatin1String(key), ColumnKind::Integer);
        k.insert(QLatin1String(kDateColumn), ColumnKind::DateCode);
        return k;
    }();
    return kinds.value(key, ColumnKind::Any);
}

QString quotedCell(const QByteArray& cell)
{
    // Cut as every outside value in a message is (a cell may be long).
    return QLatin1Char('"') + vyrnos::outsideValue(cell, 64) + QLatin1Char('"');
}

// The value of `cell` in column `key`, read as the column's kind. A cell
// the column cannot use reads as invalid (the row's default: no key) and
// `problem` says why; an empty cell is simply not stored.
QVariant readCell(const QString& key, const QByteArray& cell, QString* problem)
{
    if (cell.size() > DeviceConfigManager::kMaxCellBytes) {
        *problem = QStringLiteral("%1 is %2 bytes long, more than %3")
                       .arg(key)
                       .arg(cell.size())
                       .arg(DeviceConfigManager::kMaxCellBytes);
        return QVariant();
    }
    const int kind = DeviceConfig::classifyCell(cell);
    if (kind == 0)
        return QVariant();
    const bool integer = kind >= 2 && kind <= 5;
    switch (columnKind(key)) {
    case ColumnKind::UsbId: {
        const qint64 v = integer ? DeviceConfig::cellValue(cell).toLongLong() : -1;
        if (integer && v >= 0 && v <= 0xffff)
            return int(v);
        *problem = QStringLiteral("%1 %2 is not a USB id (0 to 65535)").arg(key, quotedCell(cell));
        return QVariant();
    }
    case ColumnKind::Integer:
        if (integer)
            return DeviceConfig::cellValue(cell);
        *problem = QStringLiteral("%1 %2 is not a whole number").arg(key, quotedCell(cell));
        return QVariant();
    case ColumnKind::DateCode: {
        // Kept as written: read as a number, "9E8990" would be infinity
        // and switch the gate off.
        const QByteArray code = cell.trimmed();
        if (code == "0" || !decodeSerialDate(QString::fromLatin1(code)).isEmpty())
            return QString::fromLatin1(code);
        *problem = QStringLiteral("%1 %2 is not a serial date code (six hexadecimal digits)")
                       .arg(key, quotedCell(cell));
        return QVariant();
    }
    case ColumnKind::Any:
        break;
    }
    return DeviceConfig::cellValue(cell);
}

// The line ends with a comma, a CRLF line end's carriage return aside.
bool endsWithComma(const QByteArray& line)
{
    int end = line.size();
    while (end > 0 && line[end - 1] == '\r')
        --end;
    return end > 0 && line[end - 1] == ',';
}

// A row a device can be found by: USB ids, or a model for the units of a cascade.
bool findable(DeviceConfig* row)
{
    return (row->contains(QStringLiteral("productId")) && row->contains(QStringLiteral("vendorId")))
        || !row->get(QStringLiteral("model")).toString().trimmed().isEmpty();
}

}  // namespace

int DeviceConfigManager::loadFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "DeviceConfigManager: cannot read device table" << path << ":" << file.errorString();
        return -1;
    }
    QByteArray text = file.readAll();
    // A table saved by an editor that marks UTF-8: the mark is no part of
    // the first column's name (left there, "productId" is not found and no
    // device is recognised by its USB ids).
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QList<QByteArray> lines = text.split('\n');
    int count = 0;
    int usable = 0;
    QStringList header;
    bool first = true;
    for (int li = 0; li < lines.size(); ++li) {
        // The text after the last line feed is a line only when it holds something.
        if (li == lines.size() - 1 && lines[li].isEmpty())
            break;
        QList<QByteArray> cells = lines[li].split(',');
        if (lines[li].isEmpty())
            cells.clear();
        else if (endsWithComma(lines[li]))
            cells.removeLast();
        // A table saved with CRLF line ends: its carriage returns go.
        if (lines[li].contains('\r')) {
            for (QByteArray& c : cells)
                c.replace('\r', QByteArray());
        }
        if (first) {
            for (const QByteArray& c : cells)
                header << QString::fromLatin1(c);
            first = false;
            if (!header.contains(QStringLiteral("model")) && !header.contains(QStringLiteral("productId"))
                && !header.contains(QStringLiteral("vendorId"))) {
                qCritical().noquote() << "DeviceConfigManager:" << path
                                      << "line 1 has no \"productId\", \"vendorId\" or \"model\" column;"
                                         " table not loaded";
                return 0;
            }
            continue;
        }
        // Blank lines carry nothing.
        if (cells.isEmpty() || (cells.size() == 1 && cells[0].trimmed().isEmpty()))
            continue;
        // Every other line is a row: a cell its column cannot use is left
        // unset and named, the rest of the row is read.
        QStringList problems;
        auto* row = new DeviceConfig(this);
        for (int j = 0; j < cells.size() && j < header.size(); ++j) {
            QString problem;
            const QVariant v = readCell(header[j], cells[j], &problem);
            if (v.isValid())
                row->set(header[j], v);
            if (!problem.isEmpty())
                problems << problem + QStringLiteral(", left unset");
        }
        if (cells.size() > header.size())
            problems << QStringLiteral("%1 cells for %2 columns, the last %3 not read")
                            .arg(cells.size())
                            .arg(header.size())
                            .arg(cells.size() - header.size());
        if (!problems.isEmpty())
            qWarning().noquote() << "DeviceConfigManager:" << path << "line" << li + 1
                                 << "kept:" << problems.join(QStringLiteral("; "));
        m_rows.append(row);
        ++count;
        if (findable(row))
            ++usable;
    }
    if (first)
        qCritical().noquote() << "DeviceConfigManager: device table" << path << "is empty";
    else if (usable == 0)
        qCritical().noquote() << "DeviceConfigManager: device table" << path
                              << "has no usable rows (none with USB ids or a model); no device will be recognised";
    return count;
}

int DeviceConfigManager::brandScore(DeviceConfig* row, const QString& hardwareBrand) const
{
    const QString brand = row->get(QStringLiteral("brand")).toString();
    if (!hardwareBrand.isEmpty() && hardwareBrand == brand)
        return 5;
    if (!m_brand.isEmpty() && QString::fromUtf8(m_brand) == brand)
        return 4;
    static const QHash<QString, int> rank{{QStringLiteral("Ostravel"), 3},
                                          {QStringLiteral("Pellicon"), 2},
                                          {QStringLiteral("Quorisk"), 1},
                                          {QStringLiteral("Sablent"), 0},
                                          {QStringLiteral("Tarvolo"), -1}};
    return rank.value(brand, -2);
}

template <typename Match>
DeviceConfig* DeviceConfigManager::best(const QList<DeviceConfig*>& rows, const QString& hardwareBrand,
                                        Match match) const
{
    int bestScore = -2;
    DeviceConfig* result = nullptr;
    for (DeviceConfig* row : rows) {
        if (!match(row))
            continue;
        const int score = brandScore(row, hardwareBrand);
        if (score > bestScore) {
            bestScore = score;
            result = row;
        }
    }
    return result;
}

void DeviceConfigManager::refreshIndexLocked() const
{
    const int generation = DeviceConfig::indexedKeysGeneration();
    if (m_indexedRows == m_rows.size() && m_indexedGeneration == generation)
        return;
    m_byIds.clear();
    m_unindexed.clear();
    m_byModel.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        bool okP = false, okV = false;
        const int p = m_rows[i]->get(QStringLiteral("productId")).toInt(&okP);
        const int v = m_rows[i]->get(QStringLiteral("vendorId")).toInt(&okV);
        if (okP && okV)
            m_byIds[(quint32(quint16(v)) << 16) | quint16(p)].append(i);
        else
            m_unindexed.append(i);
        m_byModel[m_rows[i]->get(QStringLiteral("model")).toString().toCaseFolded()].append(i);
    }
    m_indexedRows = m_rows.size();
    m_indexedGeneration = generation;
}

QVector<int> DeviceConfigManager::rowsWithIds(int pid, int vid) const
{
    QMutexLocker lock(&m_indexLock);
    refreshIndexLocked();
    QVector<int> out = m_byIds.value((quint32(quint16(vid)) << 16) | quint16(pid));
    if (!m_unindexed.isEmpty()) {
        out += m_unindexed;
        std::sort(out.begin(), out.end());  // table order decides between equal brands
    }
    return out;
}

QVector<int> DeviceConfigManager::rowsWithModel(const QString& model) const
{
    QMutexLocker lock(&m_indexLock);
    refreshIndexLocked();
    return m_byModel.value(model.toCaseFolded());
}

DeviceConfig* DeviceConfigManager::getConfig(int pid, int vid, QString HardwareBrand)
{
    const QVariant p(pid), v(vid);
    // The index narrows the rows; the exact comparison still decides.
    QList<DeviceConfig*> candidates;
    for (int i : rowsWithIds(pid, vid))
        candidates.append(m_rows.at(i));
    return best(candidates, HardwareBrand, [&](DeviceConfig* row) {
        return row->get(QStringLiteral("productId")) == p && row->get(QStringLiteral("vendorId")) == v;
    });
}

DeviceConfig* DeviceConfigManager::getConfig(int pid, int vid)
{
    return getConfig(pid, vid, QString());
}

DeviceConfig* DeviceConfigManager::getConfig(QString product, QString HardwareBrand)
{
    QList<DeviceConfig*> candidates;
    for (int i : rowsWithModel(product))
        candidates.append(m_rows.at(i));
    return best(candidates, HardwareBrand, [&](DeviceConfig* row) {
        return row->get(QStringLiteral("model")).toString().compare(product, Qt::CaseInsensitive) == 0;
    });
}

DeviceConfig* DeviceConfigManager::getConfig(QString product)
{
    return getConfig(product, QString());
}

void DeviceConfigManager::setBrand(const char* brand)
{
    if (!brand || !*brand)
        return;
    m_brand = QByteArray(brand);
}

const char* DeviceConfigManager::getBrand()
{
    return m_brand.constData();
}
