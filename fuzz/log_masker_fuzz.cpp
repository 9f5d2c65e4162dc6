// libFuzzer target for the log masker: any text, JSON or not, nested or not.
// A secret planted under a secret key never survives.
#include "secrets.h"

#include <QDebug>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    (void)vyrnos::maskConfigJsonSecrets(text);
    // The same text wrapped beside a password must lose the password.
    const QString wrapped = QStringLiteral(R"({"x":%1,"password":"Zq9-planted-Zq9"})").arg(text);
    if (vyrnos::maskConfigJsonSecrets(wrapped).contains(QStringLiteral("Zq9-planted-Zq9")))
        std::abort();
    return 0;
}
