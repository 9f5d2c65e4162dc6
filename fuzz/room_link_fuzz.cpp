// libFuzzer target for the room-link handler: every text the room service
// could send. Answers go to a sink; nothing may crash or recurse without end.
#include "cloud/messagebuilder.h"
#include "cloud/messagehandler.h"

#include <QDebug>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MessageBuilder builder;
    static MessageHandler handler;
    static bool ready = false;
    if (!ready) {
        handler.setMessageBuilder(&builder);
        handler.setSendFunction([](const QString& text) { (void)text.size(); });
        ready = true;
    }
    handler.webSocketMessage(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
