// libFuzzer target for the per-model table reader: the input is a whole
// devices.csv. Reading must end in time whatever the cells hold; every line
// after the header that holds something is a row, kept whatever its cells
// hold; every stored value comes from a cell of a named column and has its
// column's kind.
#include "deviceconfig.h"
#include "serialnumber.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The rows the input should give, counted without the reader.
int expectedRows(const QByteArray& text, QStringList* header)
{
    const QList<QByteArray> lines = text.split('\n');
    int rows = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        const QByteArray& line = lines[i];
        if (i == 0) {
            QList<QByteArray> cells = line.split(',');
            if (line.endsWith(','))
                cells.removeLast();
            for (QByteArray c : cells)
                *header << QString::fromLatin1(c.replace('\r', QByteArray()));
            if (line.isEmpty())
                header->clear();
            continue;
        }
        // A blank line (one cell of blanks at most, a trailing comma aside) is no row.
        const int cells = line.isEmpty() ? 0 : int(line.count(',')) + 1 - (line.endsWith(',') ? 1 : 0);
        if (cells == 0)
            continue;
        if (cells == 1) {
            QByteArray only = line.endsWith(',') ? line.left(line.size() - 1) : line;
            if (only.replace('\r', QByteArray()).trimmed().isEmpty())
                continue;
        }
        ++rows;
    }
    return rows;
}

bool isInt(const QVariant& v)
{
    return v.userType() == QMetaType::Int;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/vyrnos-fuzz-devices-%1.csv").arg(::getpid());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    f.write(text);
    f.close();
    DeviceConfigManager mgr;
    const int rows = mgr.loadFrom(path);
    check(rows == mgr.rows().size() || rows < 0);

    QStringList header;
    const int lines = expectedRows(text, &header);
    const bool table = header.contains(QStringLiteral("model")) || header.contains(QStringLiteral("productId"))
        || header.contains(QStringLiteral("vendorId"));
    if (rows >= 0)
        check(rows == (table ? lines : 0));
    for (DeviceConfig* row : mgr.rows()) {
        for (const QString& key : row->keys()) {
            check(header.contains(key));
            const QVariant v = row->get(key);
            check(v.isValid());
            if (key == QLatin1String("productId") || key == QLatin1String("vendorId"))
                check(isInt(v) && v.toInt() >= 0 && v.toInt() <= 0xffff);
            else if (key == QLatin1String("device_vendor_enum") || key == QLatin1String("delay_init")
                     || key == QLatin1String("upgradeEnable") || key == QLatin1String("settingsEnable"))
                check(isInt(v));
            else if (key == QLatin1String("upgradeEnableBySnDate"))
                check(v.toString() == QLatin1String("0") || !decodeSerialDate(v.toString()).isEmpty());
            else if (v.userType() == QMetaType::QString)
                // At most one character per byte of the cell: a byte that
                // starts no UTF-8 character reads as U+FFFD, three bytes long.
                check(v.toString().size() <= DeviceConfigManager::kMaxCellBytes);
        }
    }
    // The whole input as one cell too.
    const int kind = DeviceConfig::classifyCell(text);
    if (kind < 0 || kind > 6)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The table warns about every odd cell; the fuzzer needs no log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
