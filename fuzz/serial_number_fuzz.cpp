// libFuzzer target for the serial-number parser and its date decoder.
#include "serialnumber.h"

#include <cstdint>
#include <cstdlib>

// Feeds the input as UTF-8 text to both serial parsers and aborts if validity disagrees with
// having a production date, or a decoded date is non-empty yet not eight characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const SerialNumberInfo info = parseSerialNumber(text);
    if (info.valid != !info.productionDate.isEmpty())
        std::abort();
    const QString date = decodeSerialDate(text);
    if (!date.isEmpty() && date.size() != 8)
        std::abort();
    return 0;
}
