// Simulated Bluetooth-chip HID interface (kind "bluetrum"): a report
// descriptor with one or more top-level collections, and a record of every
// output report it is sent. The vendor collection (usage page 0xFF90, usage
// 0x01) takes the reset command as output report 0x55.
#pragma once

#include "devsim/devsim.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace devsim {

// Scenario keys: "collections": [[usage_page, usage], ...], the interface's
// top-level collections in descriptor order (default [[0xFF90, 1]]); the
// interface's own "usage_page"/"usage" (what an enumeration reports) default
// to the first of them. Fault: "refuse_writes" (every write fails with -1).
class DEVSIM_EXPORT BluetrumSimDevice : public SimDevice
{
public:
    using Collection = std::pair<uint16_t, uint16_t>;

    BluetrumSimDevice(DeviceIdentity id, std::vector<Collection> collections);

    int onWrite(const uint8_t* data, size_t len) override;
    // The chip declares no feature reports: they are recorded and refused.
    int onSendFeature(const uint8_t* data, size_t len) override;
    int onGetFeature(uint8_t* data, size_t len) override;
    std::vector<uint8_t> reportDescriptor() const override;
    void onOpen() override;
    void onClose() override;

    const std::vector<Collection>& collections() const { return collections_; }
    // Every write as sent (report id first).
    std::vector<std::vector<uint8_t>> writes() const;
    std::vector<std::vector<uint8_t>> featuresSent() const;
    int featureGets() const;
    // Writes that were exactly the reset command 55 43.
    int resets() const;
    int opens() const;
    int closes() const;
    void setRefuseWrites(bool on);

    // The descriptor for a list of top-level collections.
    static std::vector<uint8_t> describe(const std::vector<Collection>& collections);

private:
    std::vector<Collection> collections_;
    mutable std::mutex mu_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<std::vector<uint8_t>> features_;
    int featureGets_ = 0;
    int opens_ = 0;
    int closes_ = 0;
    bool refuseWrites_ = false;
};

}  // namespace devsim
