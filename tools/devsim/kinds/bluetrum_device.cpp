/*
 * Builds the "bluetrum" kind. The registered factory turns a scenario's "collections" into usage
 * page and usage pairs, and describe() turns those pairs into a report descriptor whenever one is
 * asked for. Every open, close, write and feature call is counted or recorded under mu_, and tests
 * read the records back through the accessors. Writes are stored whole unless refuse_writes is
 * set; feature sets and gets are always refused.
 */
#include "bluetrum_device.h"

#include <stdexcept>
#include <string>

namespace devsim {

namespace {

// A collection's usage page or usage, read as the simulator reads ids.
uint16_t number(const nlohmann::json& v, const char* what, const std::string& path)
{
    // Every parse failure becomes one runtime_error that names the device path, which field of
    // "collections" is bad, parseId's reason and the accepted forms.
    const auto bad = [&](const std::string& why) {
        return std::runtime_error("bluetrum " + path + ": \"collections\" " + what + " " + why
                                  + " (a number 0 to 65535, or a text like \"0xFF90\")");
    };
    uint16_t id = 0;
    std::string why;
    if (!parseId(v, id, why))
        throw bad(why);
    return id;
}

// Emits one HID short item: the low two bits of the tag give the data size, 1 for one byte and 2
// for two, and the data follows low byte first. Example: item(d, 0x04, 0xFF90) appends 06 90 FF,
// and item(d, 0x08, 0x01) appends 09 01.
void item(std::vector<uint8_t>& d, uint8_t shortTag, uint16_t value)
{
    // One- or two-byte data, by magnitude.
    if (value <= 0xFF) {
        d.push_back(static_cast<uint8_t>(shortTag | 0x01));
        d.push_back(static_cast<uint8_t>(value));
    } else {
        d.push_back(static_cast<uint8_t>(shortTag | 0x02));
        d.push_back(static_cast<uint8_t>(value & 0xFF));
        d.push_back(static_cast<uint8_t>(value >> 8));
    }
}

}  // namespace

BluetrumSimDevice::BluetrumSimDevice(DeviceIdentity id, std::vector<Collection> collections)
    : SimDevice(std::move(id)), collections_(std::move(collections))
{
}

std::vector<uint8_t> BluetrumSimDevice::describe(const std::vector<Collection>& collections)
{
    std::vector<uint8_t> d;
    // Report ids are numbered only across the non-vendor collections. Example:
    // [[0xFF90,1],[0x000C,1],[0x0001,6]] gets ids 0x55, 1 and 2.
    uint8_t nextId = 1;
    for (const auto& [page, usage] : collections) {
        // Only the exact pair 0xFF90/0x01 gets the fixed reset report id and the output report
        // that carries the reset command.
        const bool vendorReset = page == 0xFF90 && usage == 0x01;
        item(d, 0x04, page);                                            // Usage Page
        item(d, 0x08, usage);                                           // Usage
        d.insert(d.end(), {0xA1, 0x01});                                // Collection (Application)
        item(d, 0x84, vendorReset ? 0x55 : nextId++);                   // Report ID
        d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08});  // 0..255, 8 bits
        if (vendorReset) {
            d.insert(d.end(), {0x95, 0x01, 0x09, 0x01, 0x91, 0x02});  // Output: one byte
            d.insert(d.end(), {0x95, 0x3F, 0x09, 0x02, 0x81, 0x02});  // Input: 63 bytes
        } else {
            // Any other collection declares only a two-byte input report, so the host has no
            // output report to send to it.
            d.insert(d.end(), {0x95, 0x02, 0x09, 0x01, 0x81, 0x02});  // Input: two bytes
        }
        d.push_back(0xC0);  // End Collection
    }
    return d;
}

std::vector<uint8_t> BluetrumSimDevice::reportDescriptor() const
{
    return describe(collections_);
}

int BluetrumSimDevice::onWrite(const uint8_t* data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    // A refused write is not recorded, so writes() and resets() count only writes that were taken.
    if (refuseWrites_)
        return -1;
    writes_.emplace_back(data, data + len);
    return static_cast<int>(len);
}

int BluetrumSimDevice::onSendFeature(const uint8_t* data, size_t len)
{
    std::lock_guard<std::mutex> g(mu_);
    features_.emplace_back(data, data + len);
    // The feature report is kept for featuresSent() and then refused, as the chip declares none.
    return -1;
}

int BluetrumSimDevice::onGetFeature(uint8_t*, size_t)
{
    std::lock_guard<std::mutex> g(mu_);
    ++featureGets_;
    return -1;
}

std::vector<std::vector<uint8_t>> BluetrumSimDevice::featuresSent() const
{
    std::lock_guard<std::mutex> g(mu_);
    return features_;
}

int BluetrumSimDevice::featureGets() const
{
    std::lock_guard<std::mutex> g(mu_);
    return featureGets_;
}

void BluetrumSimDevice::onOpen()
{
    std::lock_guard<std::mutex> g(mu_);
    ++opens_;
}

void BluetrumSimDevice::onClose()
{
    std::lock_guard<std::mutex> g(mu_);
    ++closes_;
}

std::vector<std::vector<uint8_t>> BluetrumSimDevice::writes() const
{
    std::lock_guard<std::mutex> g(mu_);
    return writes_;
}

int BluetrumSimDevice::resets() const
{
    std::lock_guard<std::mutex> g(mu_);
    // Only a write of exactly the two bytes counts; a longer write that starts with them does not.
    int n = 0;
    for (const auto& w : writes_)
        n += w == std::vector<uint8_t>{0x55, 0x43};
    return n;
}

int BluetrumSimDevice::opens() const
{
    std::lock_guard<std::mutex> g(mu_);
    return opens_;
}

int BluetrumSimDevice::closes() const
{
    std::lock_guard<std::mutex> g(mu_);
    return closes_;
}

void BluetrumSimDevice::setRefuseWrites(bool on)
{
    std::lock_guard<std::mutex> g(mu_);
    refuseWrites_ = on;
}

namespace {

// Runs at load time. The factory throws on a bad "collections" value, so the device is refused
// rather than built with a guessed descriptor.
const bool registered = registerKind("bluetrum", [](const DeviceIdentity& given, const nlohmann::json& cfg) {
    std::vector<BluetrumSimDevice::Collection> collections;
    if (cfg.contains("collections")) {
        const auto& list = cfg.at("collections");
        if (!list.is_array() || list.empty())
            throw std::runtime_error("bluetrum " + given.path
                                     + ": \"collections\" must be a non-empty array of [usage_page, usage]");
        for (const auto& c : list) {
            if (!c.is_array() || c.size() != 2)
                throw std::runtime_error("bluetrum " + given.path + ": each collection must be [usage_page, usage]");
            // Each entry must be a two-element array; each element is parsed on its own, so an
            // error names the usage page or the usage.
            collections.emplace_back(number(c[0], "usage page", given.path), number(c[1], "usage", given.path));
        }
    } else {
        // Without "collections" the device has the single vendor reset collection.
        collections.emplace_back(0xFF90, 0x01);
    }
    // Only a key the scenario leaves out takes its value from the first collection; a key it names
    // keeps the value already in the given identity.
    DeviceIdentity id = given;
    if (!cfg.contains("usage_page"))
        id.usagePage = collections.front().first;
    if (!cfg.contains("usage"))
        id.usage = collections.front().second;
    auto dev = std::make_shared<BluetrumSimDevice>(id, std::move(collections));
    // refuse_writes defaults to false, and setRefuseWrites() can switch it later while the device
    // is plugged.
    dev->setRefuseWrites(cfg.value("refuse_writes", false));
    return std::shared_ptr<SimDevice>(dev);
});

}  // namespace

}  // namespace devsim
