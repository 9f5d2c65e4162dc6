// libFuzzer target for the per-model table reader: the input is a whole
// devices.csv. Reading must end in time whatever the cells hold, and every
// stored value must come from a classified cell.
#include "deviceconfig.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/vyrnos-fuzz-devices-%1.csv").arg(::getpid());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    DeviceConfigManager mgr;
    const int rows = mgr.loadFrom(path);
    if (rows > 0 && mgr.rows().size() != rows)
        std::abort();
    // The whole input as one cell too.
    const int kind = DeviceConfig::classifyCell(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (kind < 0 || kind > 6)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The table warns about every bad row; the fuzzer needs no log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
