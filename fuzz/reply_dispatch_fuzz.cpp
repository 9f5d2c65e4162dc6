// libFuzzer target for reply dispatch: the input is cut into frames by the
// frame parser (first byte: report size) and every frame is handed to an
// accessor of each family, with a delegate that takes every callback.
#include "accessor_impl.h"
#include "frame.h"

#include <cstdint>
#include <memory>

namespace {

// A device that is never open: nothing is written anywhere.
class ClosedDevice : public orvix::IODevice
{
public:
    int open() override { return -1; }
    int close() override { return 0; }
    int read(uint8_t*, uint32_t, int) override { return -1; }
    int write(const uint8_t*, uint32_t) override { return -1; }
    bool isOpen() const override { return false; }
};

struct Sink : orvix::EventCallbackDelegateEx
{
};

template <typename Accessor> std::unique_ptr<orvix::DeviceAccessorImpl> make(orvix::ProtocolType protocol)
{
    auto device = std::make_shared<ClosedDevice>();
    return std::unique_ptr<orvix::DeviceAccessorImpl>(
        new Accessor(device, std::make_shared<orvix::CommonSender>(device),
                     std::make_shared<orvix::CommonReceiver>(device), protocol, orvix::EngineTimings{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sink sink;
    static auto alpha = make<orvix::AlphaDeviceAccessor>(orvix::PROTOCOL_ALPHA);
    static auto beta = make<orvix::BetaDeviceAccessor>(orvix::PROTOCOL_BETA);
    static bool ready = false;
    if (!ready) {
        alpha->registerCbDelegate(&sink);
        beta->registerCbDelegate(&sink);
        ready = true;
    }
    if (size < 1)
        return 0;
    const size_t report = 1 + data[0] % 64;
    ++data;
    --size;
    orvix::MessageParser parser;
    auto t = orvix::MessageParser::Clock::time_point{} + std::chrono::seconds(1);
    for (size_t off = 0; off < size; off += report) {
        const size_t n = size - off < report ? size - off : report;
        t += std::chrono::milliseconds(1);
        parser.parseReport(data + off, n, t, [](orvix::MessagePtr f) {
            alpha->handleReceivedInternalProtocolMessage(f);
            beta->handleReceivedInternalProtocolMessage(f);
            return true;
        });
    }
    return 0;
}
