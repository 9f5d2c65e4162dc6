// Firmware model of the simulated orvix device for firmware upgrades and
// parameter files: collects slices per unit, checks each block's MD5 and
// answers success or failure as the device would. Knobs make it refuse a
// step, fall silent or ask for a wrong slice.
//
// Scenario keys of an "orvix" device:
//   "upgrade": {"refuse_at": k, "silent_from": k, "wrong_slice_at": k, "refuse_unit": addr,
//               "silent_unit": addr}
//   "fbf":     {"refuse_at": k, "silent_from": k, "refuse_unit": addr, "silent_unit": addr}
// Steps count the frames of one flow from its first frame (1-based).
//
// A block is refused (0xFFFFEEEE) when its bytes do not match the digest of
// its block info, or when it is a whole firmware container (an image sent
// by a whole-file strategy, or a container block that holds one) and its
// header or table is malformed, it holds no block, or one of the blocks
// inside does not match its own digest, as the firmware unpacks it.
//
// A successful upgrade installs the image: the units that took every block
// whole (and, with a sub-index header, are named in its bitmap) report a new
// version from then on, also after an unplug and plug of the same device
// (until the bus is cleared). The version is the one a block carries, the
// text after "fw-version:" in its first 64 bytes (up to a NUL or line end),
// else "upgrade": {"version": "..."} of the scenario; with neither, the
// version stays. Alpha and the extended sequence install on their verdict,
// Beta when the unit acknowledges the stop.
#pragma once

#include "orvix_device.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

struct DEVSIM_EXPORT OrvixFlowKnobs
{
    int refuseAt = -1;        // this frame of the flow is refused
    int silentFrom = -1;      // from this frame of the flow on, nothing is answered
    int wrongSliceAt = -1;    // this slice is answered with a wrong next index
    uint16_t refuseUnit = 0;  // only this unit refuses (0: every unit)
    uint16_t silentUnit = 0;  // only this unit falls silent (0: every unit)
};

// A block a unit took in completely.
struct DEVSIM_EXPORT OrvixReceivedBlock
{
    uint16_t unit = 0;
    uint32_t target = 0;
    uint32_t sliceSize = 0;
    uint32_t sliceCount = 0;
    std::string md5;  // of the bytes received
    // Taken: it matches the digest it was given and, when it is a whole
    // container image, every block inside matches its own digest.
    bool digestOk = false;
    std::string problem;  // why it was refused, empty when taken
    size_t length = 0;
    uint16_t wireCmd = 0;  // of the block info (0x0001, 0x0005, 0x0011)
    bool subIndexHeader = false;
    // Who the unit at that address was when the block began (its serial
    // number; empty when it has none): which unit the bytes reached.
    std::string serial;
};

// Where a cut upgrade was cut: the unit whose block reached the share and
// how many of that block's bytes it had taken (none for a cut at the first
// block information, which names no unit).
struct DEVSIM_EXPORT OrvixCut
{
    bool happened = false;
    uint16_t unit = 0;
    std::string serial;
    size_t taken = 0;
    size_t length = 0;
};

// A parameter file a unit took in (accepted or not).
struct DEVSIM_EXPORT OrvixReceivedFile
{
    uint16_t unit = 0;
    std::vector<uint8_t> bytes;
    std::string announcedMd5;
    long long announcedSize = -1;
    bool ok = false;
};

class DEVSIM_EXPORT OrvixUpgradeModel
{
public:
    explicit OrvixUpgradeModel(const nlohmann::json& cfg);

    void setUpgradeKnobs(const OrvixFlowKnobs& k);
    // Unplugs the device in the middle of the next upgrade, once a block has
    // taken `percent` % of its bytes (0: at its first block info, before
    // any is taken; 100: once a block is whole, before its verdict is
    // answered). Nothing is answered for the frame that cuts it. Negative:
    // no cut.
    void cutAt(int percent);
    void setFbfKnobs(const OrvixFlowKnobs& k);

    std::vector<OrvixReceivedBlock> blocks() const;
    // The last cut armed by cutAt that struck.
    OrvixCut lastCut() const;
    std::vector<OrvixReceivedFile> files() const;
    // Start and stop frames seen (Beta).
    int starts() const;
    int stops() const;
    // Parameters a unit answers a read with (the last file it accepted).
    std::vector<uint8_t> parameters(uint16_t unit) const;
    void clear();

    // Installs the frame handlers on a device; they keep the model alive.
    static void install(const std::shared_ptr<OrvixUpgradeModel>& model, OrvixSimDevice& dev);
    // Gives a newly plugged device the versions its units were upgraded to.
    static void restoreInstalled(OrvixSimDevice& dev);

private:
    struct UnitFlow;
    struct FbfFlow;
    enum class Step { Answer, Refuse, Silent, WrongSlice };
    Step upgradeStep(uint16_t unit, bool isSlice);
    Step fbfStep(uint16_t unit);

    void onStart(OrvixSimDevice& d, const OrvixFrame& f);
    void onInfo(OrvixSimDevice& d, const OrvixFrame& f);
    void onSlice(OrvixSimDevice& d, const OrvixFrame& f);
    void onStop(OrvixSimDevice& d, const OrvixFrame& f);
    void onFbf(OrvixSimDevice& d, const OrvixFrame& f);
    std::vector<uint16_t> addressed(OrvixSimDevice& d, uint16_t dst) const;
    void install(OrvixSimDevice& d, UnitFlow& flow);

    mutable std::mutex mu_;
    OrvixFlowKnobs upKnobs_, fbfKnobs_;
    int upFrames_ = 0, fbfFrames_ = 0;
    int cutAt_ = -1;
    OrvixCut lastCut_;
    std::vector<std::shared_ptr<UnitFlow>> flows_;
    std::vector<std::shared_ptr<FbfFlow>> fbfFlows_;
    std::vector<OrvixReceivedBlock> blocks_;
    std::vector<OrvixReceivedFile> files_;
    int starts_ = 0, stops_ = 0;
    std::string scenarioVersion_;
};

// Why the simulated firmware refuses a block that arrived whole with this
// digest in its block info; empty when it takes it. The verdict every
// simulated upgrade gives.
DEVSIM_EXPORT std::string orvixBlockProblem(const uint8_t* data, size_t length, const unsigned char digest[16]);

// The model of a simulated device (null when it has none).
DEVSIM_EXPORT std::shared_ptr<OrvixUpgradeModel> orvixUpgradeModel(const OrvixSimDevice& dev);

// Telephony side of the simulated device: what the host's output report 3
// last set (-1 when none came), and button / volume-key presses.
struct DEVSIM_EXPORT OrvixIndicators
{
    int offHook = -1;
    int muted = -1;
};
DEVSIM_EXPORT OrvixIndicators orvixIndicators(const OrvixSimDevice& dev);
// Input report 1 with these flags (bit 0 hook, bit 2 mute held, bits 1 and 3).
DEVSIM_EXPORT void orvixPressButtons(OrvixSimDevice& dev, uint8_t flags);
// Input report 2: 1 volume up, 2 volume down.
DEVSIM_EXPORT void orvixPressVolume(OrvixSimDevice& dev, uint8_t key);

}  // namespace devsim
