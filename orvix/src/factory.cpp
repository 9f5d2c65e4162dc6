/*
 * Builds device accessors. findInterface walks the hidport enumeration for the one protocol
 * interface of a vendor and product. The serial number or an exact path narrows the choice.
 * protocolFor picks Alpha or Beta from the table. createAccessor shares one OvxHidDevice between a
 * CommonSender and a CommonReceiver, builds the accessor for the family and starts it. If start
 * fails, the accessor is deleted. The hid namespace forwards each call unchanged to hidport.
 */
#include "accessor_impl.h"

#include "hidport/hidport.h"

#include <cwchar>
#include <set>
#include <string>
#include <tuple>

namespace hp = vyrnos::hidport;

namespace orvix {

namespace {

using SupportedDevice = std::tuple<std::string, int, int, int, ProtocolType>;

// Vendor / product pairs of the Alpha family; every other pair is Beta.
const std::set<SupportedDevice>& supportedDevices()
{
    // Built once on first use; lookups compare only the second and third columns.
    static const std::set<SupportedDevice> table = {
        {"zq67", 0x0525, 0xA4AC, 0, PROTOCOL_ALPHA},
        {"qg87", 0x0626, 0xA6CB, 0, PROTOCOL_ALPHA},
        {"qg87new", 0x0627, 0xA6AE, 0, PROTOCOL_ALPHA},
    };
    return table;
}

constexpr unsigned short kProtocolUsagePage = 0x81;
constexpr unsigned short kProtocolUsage = 0x82;

}  // namespace

ProtocolType protocolFor(int vid, int pid)
{
    // Linear scan; the first row with both values equal decides. Every unmatched pair falls to
    // Beta.
    for (const auto& row : supportedDevices())
        if (std::get<1>(row) == vid && std::get<2>(row) == pid)
            return std::get<4>(row);
    return PROTOCOL_BETA;
}

namespace {
// The first protocol interface of vid / pid that `match` accepts, or empty.
template <typename Match> std::string findInterface(int vid, int pid, Match match)
{
    // Initialised before every enumeration.
    hp::init();
    hid_device_info* devs = hp::enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    std::string path;
    for (hid_device_info* d = devs; d; d = d->next) {
        // Checked again here, so only the exact pair passes whatever the enumeration returns.
        if (d->vendor_id != static_cast<unsigned short>(vid) || d->product_id != static_cast<unsigned short>(pid))
            continue;
        // Only the interface with the protocol usage page and usage, and with a path, is eligible.
        if (d->usage_page != kProtocolUsagePage || d->usage != kProtocolUsage || !d->path)
            continue;
        if (!match(*d))
            continue;
        path = d->path;
        break;
    }
    // The path was copied into a std::string, so it outlives the freed list; no match leaves it
    // empty.
    hp::freeEnumeration(devs);
    return path;
}
}  // namespace

std::string findProtocolInterface(int vid, int pid, const wchar_t* serial)
{
    return findInterface(vid, pid, [serial](const hid_device_info& d) {
        // A null serial accepts any interface; a device reporting no serial never matches a given
        // one.
        return !serial || (d.serial_number && std::wcscmp(d.serial_number, serial) == 0);
    });
}

DeviceAccessorImpl* createAccessor(const std::string& path, ProtocolType protocol, const EngineTimings& timings)
{
    // Report id 0 for Alpha, 5 for every other protocol, handed to the device.
    const uint8_t reportId = protocol == PROTOCOL_ALPHA ? 0 : 5;
    auto device = std::make_shared<OvxHidDevice>(path, reportId);
    auto sender = std::make_shared<CommonSender>(device);
    auto receiver = std::make_shared<CommonReceiver>(device);
    DeviceAccessorImpl* accessor;
    if (protocol == PROTOCOL_ALPHA)
        accessor = new AlphaDeviceAccessor(device, sender, receiver, protocol, timings);
    else
        accessor = new BetaDeviceAccessor(device, sender, receiver, protocol, timings);
    // A failed start deletes the accessor, whose destructor runs shutdown, and the caller gets
    // nullptr.
    if (accessor->start() != 0) {
        delete accessor;
        return nullptr;
    }
    return accessor;
}

DeviceAccessor* DeviceAccessor::Create(int vid, int pid, const wchar_t* serial)
{
    std::string path = findProtocolInterface(vid, pid, serial);
    if (path.empty())
        return nullptr;
    // The family comes from vid and pid, not from the interface found.
    return createAccessor(path, protocolFor(vid, pid));
}

DeviceAccessor* DeviceAccessor::CreateByPath(int vid, int pid, const char* path)
{
    // A null or empty path returns before anything is enumerated.
    if (!path || !*path)
        return nullptr;
    const std::string wanted = path;
    // Only a protocol interface of this vendor and product: the family follows from them.
    std::string found = findInterface(vid, pid, [&](const hid_device_info& d) { return wanted == d.path; });
    // A path that is not one of this pair's protocol interfaces is refused.
    if (found.empty())
        return nullptr;
    return createAccessor(found, protocolFor(vid, pid));
}

AlphaDeviceAccessor::~AlphaDeviceAccessor()
{
    shutdown();
}
BetaDeviceAccessor::~BetaDeviceAccessor()
{
    shutdown();
}

namespace hid {
int init()
{
    return hp::init();
}
hid_device_info* enumerate(unsigned short vid, unsigned short pid)
{
    return hp::enumerate(vid, pid);
}
void freeEnumeration(hid_device_info* devs)
{
    hp::freeEnumeration(devs);
}
hid_device* openPath(const char* path)
{
    return hp::openPath(path);
}
int write(hid_device* dev, const unsigned char* data, size_t length)
{
    return hp::write(dev, data, length);
}
int readTimeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    return hp::readTimeout(dev, data, length, milliseconds);
}
int sendFeatureReport(hid_device* dev, const unsigned char* data, size_t length)
{
    return hp::sendFeatureReport(dev, data, length);
}
int getFeatureReport(hid_device* dev, unsigned char* data, size_t length)
{
    return hp::getFeatureReport(dev, data, length);
}
void close(hid_device* dev)
{
    hp::close(dev);
}
const wchar_t* error(hid_device* dev)
{
    return hp::error(dev);
}
const char* versionStr()
{
    return hp::versionStr();
}
}  // namespace hid

}  // namespace orvix
