/*
 * Models the simulated device's side of firmware upgrades and parameter-file transfers for the
 * orvix kind. A registered hook gives each new device an OrvixUpgradeModel and binds its command
 * codes to onStart, onInfo, onSlice, onStop and onFbf. Each handler works under mu_, collects its
 * answers per addressed unit and sends them with replyFrom only after the lock is released. A
 * per-unit UnitFlow carries one block from its block info through its slices to a digest verdict,
 * and install records accepted versions on the unit and in a process-wide map so a replugged
 * device gets them back. Scenario knobs and cutAt make units refuse, fall silent, skip a slice or
 * unplug mid-block.
 */
#include "orvix_sim_upgrade.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>

namespace devsim {

namespace {

// Bytes of sub-index header in front of the block info or slice data; a block info payload of
// exactly 38 + 32 bytes carries it, and its unit bitmap starts at byte 6.
constexpr size_t kSubIndexHeader = 38;
// Answer word for a whole block that matched its digest; kRefused is the answer for a refused
// block info, slice or block.
constexpr uint32_t kBlockDone = 0xFFFFFFFFu;
constexpr uint32_t kRefused = 0xFFFFEEEEu;

// Reads four bytes big-endian; callers check the length first.
uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Big-endian four-byte answer payload, e.g. 1 becomes {0, 0, 0, 1}; every upgrade answer is one
// such word.
std::vector<uint8_t> word(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Lowercase hex of n bytes, e.g. {0xAB, 0x01} gives "ab01".
std::string hex(const unsigned char* d, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[d[i] >> 4]);
        s.push_back(digits[d[i] & 15]);
    }
    return s;
}

// Incremental MD5, as the firmware computes it while slices arrive.
class Md5
{
public:
    // Owns its OpenSSL context, so copying is deleted to keep a single free in the destructor.
    Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~Md5() { EVP_MD_CTX_free(ctx_); }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(const uint8_t* p, size_t n)
    {
        if (n)
            EVP_DigestUpdate(ctx_, p, n);
    }
    // Writes the raw 16-byte digest into out and returns it as 32 lowercase hex characters, the
    // form used for comparisons with announced digests.
    std::string finalHex(unsigned char out[16])
    {
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_, out, &n);
        return hex(out, 16);
    }

private:
    EVP_MD_CTX* ctx_;
};

// A missing or non-object entry leaves every knob at its default, which disables it (-1 for the
// frame knobs, 0 meaning any unit).
OrvixFlowKnobs knobsFrom(const nlohmann::json& cfg, const char* key)
{
    OrvixFlowKnobs k;
    if (!cfg.contains(key) || !cfg[key].is_object())
        return k;
    const auto& j = cfg[key];
    const auto path = cfg.find("path");
    // Names the device path and key so range errors from scenarioNumber point at the right
    // scenario entry.
    const std::string who = "'" + (path != cfg.end() && path->is_string() ? path->get<std::string>() : std::string())
        + "' (kind 'orvix', \"" + key + "\")";
    const auto number = [&](const char* name, long long def, long long min, long long max) {
        return static_cast<int>(scenarioNumber(j, name, def, min, max, who));
    };
    constexpr long long kCount = std::numeric_limits<int>::max();
    k.refuseAt = number("refuse_at", -1, -1, kCount);
    k.silentFrom = number("silent_from", -1, -1, kCount);
    k.wrongSliceAt = number("wrong_slice_at", -1, -1, kCount);
    k.refuseUnit = static_cast<uint16_t>(number("refuse_unit", 0, 0, 0xFFFF));
    k.silentUnit = static_cast<uint16_t>(number("silent_unit", 0, 0, 0xFFFF));
    return k;
}

// A block that starts with the stored (inverted) head word of a firmware
// container is an image sent whole; the device unpacks it once it is in.
bool looksLikeContainer(const uint8_t* p, size_t n)
{
    // Needs at least 8 bytes; only bytes 0, 1, 6 and 7 are compared, each after inverting it.
    return n >= 8 && uint8_t(~p[0]) == 'C' && uint8_t(~p[1]) == 'o' && uint8_t(~p[6]) == 't' && uint8_t(~p[7]) == 'h';
}

// What the firmware finds wrong with a whole container image (stored form),
// as it unpacks it: empty when every block matches its digest.
std::string containerProblem(const std::vector<uint8_t>& stored)
{
    // The stored image is inverted byte by byte first; every offset below is into the inverted
    // copy.
    std::vector<uint8_t> b(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        b[i] = uint8_t(~stored[i]);
    // Walks length-prefixed groups from byte 8 until their lengths add up to 8, all inside the
    // first 30 bytes; a zero length adds nothing and only moves p on, so the 30-byte bound ends
    // such a run.
    size_t p = 8;
    int sum = 0;
    while (sum < 8) {
        if (p >= 30 || p >= b.size())
            return "its header is cut short";
        const size_t n = b[p];
        if (p + 1 + n >= 30 || p + 1 + n > b.size())
            return "its header is cut short";
        // Each byte of a group of length n must lie in the n-th band of 32 values, e.g. a group of
        // length 2 only holds bytes 32 to 63.
        for (size_t k = p + 1; k <= p + n; ++k)
            if (size_t(b[k]) / 32 != n - 1)
                return "its header is malformed";
        p += 1 + n;
        sum += int(n);
    }
    if (p >= b.size())
        return "its block table is cut short";
    // The count byte follows the header; the block table starts 8 bytes later, with 44 bytes per
    // entry and at most 8 entries.
    const size_t count = b[p];
    if (count > 8 || p + 8 + 44 * count > b.size())
        return "its block table is cut short";
    // Nothing to install.
    if (count == 0)
        return "it holds no blocks";
    for (size_t j = 0; j < count; ++j) {
        const uint8_t* e = b.data() + p + 8 + 44 * j;
        // Each entry holds a 32-character hex digest, then a big-endian offset and length at bytes
        // 32 and 36; 64-bit values keep offset + length from wrapping.
        const uint64_t offset = be32(e + 32), length = be32(e + 36);
        if (offset + length > b.size())
            return "block " + std::to_string(j) + " reaches past the end";
        unsigned char got[16];
        Md5 m;
        m.update(b.data() + offset, size_t(length));
        std::string want(reinterpret_cast<const char*>(e), 32);
        // Lowercasing lets an uppercase digest in the table equal the lowercase output of
        // finalHex.
        for (char& c : want)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (m.finalHex(got) != want)
            return "block " + std::to_string(j) + " does not match its digest";
    }
    return {};
}

}  // namespace

// Checks data as a whole against the raw digest first; only a block that matches and looks like a
// container is unpacked. Empty means no problem.
std::string orvixBlockProblem(const uint8_t* data, size_t length, const unsigned char digest[16])
{
    unsigned char got[16];
    Md5 m;
    m.update(data, length);
    m.finalHex(got);
    if (std::memcmp(got, digest, 16) != 0)
        return "the block does not match the digest it was given";
    if (!looksLikeContainer(data, length))
        return {};
    return containerProblem(std::vector<uint8_t>(data, data + length));
}

namespace {

// The version a block carries: the text after "fw-version:" in its first
// 64 bytes, up to a NUL, a line end or 32 characters; empty when none.
constexpr size_t kTagWindow = 64;
// For example, a head holding "ab fw-version:2.1\r\n" yields "2.1"; bytes after the 32nd character
// are dropped.
std::string taggedVersion(const std::string& head)
{
    static const std::string tag = "fw-version:";
    const size_t at = head.find(tag);
    if (at == std::string::npos)
        return {};
    std::string v;
    for (size_t i = at + tag.size(); i < head.size() && v.size() < 32; ++i) {
        const char c = head[i];
        if (c == '\0' || c == '\n' || c == '\r')
            break;
        v.push_back(c);
    }
    return v;
}

// Installed firmware versions, kept across unplug and plug of the same
// device (a replug builds a new device object from the same entry) until
// the bus is cleared.
std::mutex& installedLock()
{
    // Function-local statics are built on first use, so hooks registered during static
    // initialisation can use them.
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& installedVersions()
{
    static std::map<std::string, std::string> m;
    return m;
}
// Registered at static initialisation; clearing the bus forgets every installed version.
const bool installedCleared = registerClearHook([] {
    std::lock_guard<std::mutex> g(installedLock());
    installedVersions().clear();
});
// Key is the device path, "#", then the serial, or the address when the serial is empty, e.g.
// address 4 gives path + "#4".
std::string installedKey(const OrvixSimDevice& d, const OrvixSimDevice::Unit& u)
{
    return d.identity().path + "#" + (u.serial.empty() ? std::to_string(u.address) : u.serial);
}

std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}
// Maps each device to its model without keeping the model alive; the device's handlers own it.
std::map<const OrvixSimDevice*, std::weak_ptr<OrvixUpgradeModel>>& registry()
{
    static std::map<const OrvixSimDevice*, std::weak_ptr<OrvixUpgradeModel>> r;
    return r;
}

}  // namespace

// Transfer state of one unit.
struct OrvixUpgradeModel::UnitFlow
{
    uint16_t unit = 0;
    bool active = false;
    // Block info command that opened the block (0x0001, 0x0005 or 0x0011), reported as the block's
    // wireCmd.
    uint16_t infoCmd = 0;
    // Whether slices carry the sub-index header, decided by the size of the block info.
    bool header = false;
    uint32_t target = 0, sliceSize = 0, sliceCount = 0, length = 0;
    unsigned char digest[16] = {};
    // Block infos reset this to 1 for 0x0005 and 0 otherwise, and each accepted slice increments
    // it.
    uint32_t expect = 0;  // next slice index
    size_t received = 0;
    // Set when a non-Beta unit gets a slice out of order; it fails the block's verdict even when
    // the bytes hash right.
    bool corrupt = false;
    // Fresh for each block info, so each block is hashed on its own.
    std::unique_ptr<Md5> md5;
    // Over the whole upgrade (all blocks since the start).
    int okBlocks = 0;
    // Any refusal or bad block sets it, and it stays set until flows_ is cleared, which blocks
    // install for that upgrade.
    bool failed = false;
    bool subIndexed = true;      // the unit's index is set in the sub-index bitmap (or none is used)
    std::string head;            // the current block's first bytes
    bool container = false;      // the block is a whole container image
    std::vector<uint8_t> image;  // kept while it is one
    std::string version;         // the version a block carried
    std::string serial;          // of the unit at that address when the block began
};

// Parameter-file transfer of one unit; parameters keeps the last file that passed its check and
// survives new announcements.
struct OrvixUpgradeModel::FbfFlow
{
    uint16_t unit = 0;
    bool active = false;
    OrvixReceivedFile file;
    std::vector<uint8_t> parameters;
};

// The scenario's "upgrade.version" is the fallback version for blocks that carry no fw-version
// tag.
OrvixUpgradeModel::OrvixUpgradeModel(const nlohmann::json& cfg)
    : upKnobs_(knobsFrom(cfg, "upgrade")), fbfKnobs_(knobsFrom(cfg, "fbf"))
{
    if (cfg.contains("upgrade") && cfg["upgrade"].is_object() && cfg["upgrade"].contains("version")
        && cfg["upgrade"]["version"].is_string())
        scenarioVersion_ = cfg["upgrade"]["version"].get<std::string>();
}

// Installs only when no block failed, at least one block passed and the unit was named in the
// sub-index bitmap; a version tagged in the block wins over the scenario version.
void OrvixUpgradeModel::install(OrvixSimDevice& d, UnitFlow& flow)
{
    // Called with mu_ held; the unit's record is under the device's lock.
    if (flow.failed || flow.okBlocks == 0 || !flow.subIndexed)
        return;
    const std::string v = !flow.version.empty() ? flow.version : scenarioVersion_;
    if (v.empty())
        return;
    // Lock order is mu_, then the device state, then installedLock; restoreInstalled takes the
    // latter two in the same order.
    std::lock_guard<std::mutex> g(d.stateMutex());
    OrvixSimDevice::Unit* u = d.unitByAddress(flow.unit);
    if (!u)
        return;
    u->version = v;
    std::lock_guard<std::mutex> r(installedLock());
    installedVersions()[installedKey(d, *u)] = v;
}

// Runs when a device is built, so a replug of the same path and serial or address reports the
// version installed before.
void OrvixUpgradeModel::restoreInstalled(OrvixSimDevice& d)
{
    std::lock_guard<std::mutex> g(d.stateMutex());
    std::lock_guard<std::mutex> r(installedLock());
    for (auto& u : d.units()) {
        auto it = installedVersions().find(installedKey(d, u));
        if (it != installedVersions().end())
            u.version = it->second;
    }
}

// Negative disables it and values above 100 become 100; 0 unplugs on the next block info, and a
// positive percent unplugs once that share of a block is in, e.g. 50 of 1000 bytes cuts at 500.
void OrvixUpgradeModel::cutAt(int percent)
{
    std::lock_guard<std::mutex> g(mu_);
    cutAt_ = percent < 0 ? -1 : std::min(percent, 100);
}

void OrvixUpgradeModel::setUpgradeKnobs(const OrvixFlowKnobs& k)
{
    std::lock_guard<std::mutex> g(mu_);
    upKnobs_ = k;
}

void OrvixUpgradeModel::setFbfKnobs(const OrvixFlowKnobs& k)
{
    std::lock_guard<std::mutex> g(mu_);
    fbfKnobs_ = k;
}

std::vector<OrvixReceivedBlock> OrvixUpgradeModel::blocks() const
{
    std::lock_guard<std::mutex> g(mu_);
    return blocks_;
}

OrvixCut OrvixUpgradeModel::lastCut() const
{
    std::lock_guard<std::mutex> g(mu_);
    return lastCut_;
}

std::vector<OrvixReceivedFile> OrvixUpgradeModel::files() const
{
    std::lock_guard<std::mutex> g(mu_);
    return files_;
}

int OrvixUpgradeModel::starts() const
{
    std::lock_guard<std::mutex> g(mu_);
    return starts_;
}

int OrvixUpgradeModel::stops() const
{
    std::lock_guard<std::mutex> g(mu_);
    return stops_;
}

std::vector<uint8_t> OrvixUpgradeModel::parameters(uint16_t unit) const
{
    std::lock_guard<std::mutex> g(mu_);
    for (const auto& f : fbfFlows_)
        if (f->unit == unit)
            return f->parameters;
    return {};
}

// Resets only the recorded results; flows, knobs, frame counts and cutAt stay as they are.
void OrvixUpgradeModel::clear()
{
    std::lock_guard<std::mutex> g(mu_);
    blocks_.clear();
    files_.clear();
    starts_ = stops_ = 0;
}

// Called under mu_ once per frame and unit; decides what the unit does.
OrvixUpgradeModel::Step OrvixUpgradeModel::upgradeStep(uint16_t unit, bool isSlice)
{
    const int k = upFrames_;
    const bool silentUnit = upKnobs_.silentUnit == 0 || upKnobs_.silentUnit == unit;
    if (silentUnit && upKnobs_.silentFrom > 0 && k >= upKnobs_.silentFrom)
        return Step::Silent;
    const bool forUnit = upKnobs_.refuseUnit == 0 || upKnobs_.refuseUnit == unit;
    if (forUnit && k == upKnobs_.refuseAt)
        return Step::Refuse;
    if (forUnit && isSlice && k == upKnobs_.wrongSliceAt)
        return Step::WrongSlice;
    return Step::Answer;
}

// Same rules as upgradeStep over the file-transfer frame count, without the wrong-slice case.
OrvixUpgradeModel::Step OrvixUpgradeModel::fbfStep(uint16_t unit)
{
    const int k = fbfFrames_;
    const bool silentUnit = fbfKnobs_.silentUnit == 0 || fbfKnobs_.silentUnit == unit;
    if (silentUnit && fbfKnobs_.silentFrom > 0 && k >= fbfKnobs_.silentFrom)
        return Step::Silent;
    const bool forUnit = fbfKnobs_.refuseUnit == 0 || fbfKnobs_.refuseUnit == unit;
    if (forUnit && k == fbfKnobs_.refuseAt)
        return Step::Refuse;
    return Step::Answer;
}

// Beta destinations are a bit mask of unit addresses, e.g. dst 0x0003 takes units whose address
// shares a bit with it; 0xFFFF and 0x4000 take all units.
std::vector<uint16_t> OrvixUpgradeModel::addressed(OrvixSimDevice& d, uint16_t dst) const
{
    std::vector<uint16_t> out;
    if (d.alpha()) {
        // Alpha devices have one unit that takes every frame.
        out.push_back(d.units().front().address);
        return out;
    }
    // 0x4000 addresses units by the sub-index bitmap; every unit of the
    // simulated cascade takes part then.
    for (const auto& u : d.units())
        if (dst == 0xFFFF || dst == 0x4000 || (dst & u.address))
            out.push_back(u.address);
    return out;
}

// A start resets the frame count and drops every unit's flow, so failures of an earlier upgrade no
// longer block install.
void OrvixUpgradeModel::onStart(OrvixSimDevice& d, const OrvixFrame& f)
{
    std::vector<std::pair<uint16_t, uint32_t>> answers;
    {
        std::lock_guard<std::mutex> g(mu_);
        upFrames_ = 1;
        ++starts_;
        flows_.clear();
        for (uint16_t unit : addressed(d, f.dst)) {
            const Step s = upgradeStep(unit, false);
            if (s == Step::Silent)
                continue;
            // Answer 1 refuses the upgrade and 0 accepts it.
            answers.emplace_back(unit, s == Step::Refuse ? 1u : 0u);
        }
    }
    for (const auto& a : answers)
        d.replyFrom(a.first, f, word(a.second));
}

void OrvixUpgradeModel::onInfo(OrvixSimDevice& d, const OrvixFrame& f)
{
    std::vector<std::pair<uint16_t, uint32_t>> answers;
    {
        std::lock_guard<std::mutex> g(mu_);
        // A cut at 0 percent unplugs before any answer and records a cut with no unit or byte
        // counts.
        if (cutAt_ == 0) {
            cutAt_ = -1;
            lastCut_ = OrvixCut{};
            lastCut_.happened = true;
            d.unplugSoon();
            return;
        }
        // Alpha and the extended sequence start with their block info.
        if (f.cmd == 0x0001 || f.cmd == 0x0011) {
            upFrames_ = 1;
            flows_.clear();
        } else {
            // A Beta block info (0x0005) follows the start, so it counts on from it.
            ++upFrames_;
        }
        const bool header = f.payload.size() == kSubIndexHeader + 32;
        const size_t at = header ? kSubIndexHeader : 0;
        // Only payloads of exactly 32 or 70 bytes are accepted; any other size is refused and
        // marks the unit failed.
        const bool wellFormed = f.payload.size() == at + 32;
        for (uint16_t unit : addressed(d, f.dst)) {
            const Step s = upgradeStep(unit, false);
            if (s == Step::Silent)
                continue;
            std::shared_ptr<UnitFlow> flow;
            for (auto& x : flows_)
                if (x->unit == unit)
                    flow = x;
            // A flow is kept per unit across blocks so okBlocks and failed cover the whole
            // upgrade.
            if (!flow) {
                flow = std::make_shared<UnitFlow>();
                flow->unit = unit;
                flows_.push_back(flow);
            }
            if (!wellFormed || s == Step::Refuse) {
                flow->active = false;
                flow->failed = true;
                answers.emplace_back(unit, 1u);
                continue;
            }
            if (header) {
                // Bit k of the bitmap (byte k / 8) names the unit of index id k.
                const OrvixSimDevice::Unit* u = nullptr;
                for (const auto& x : d.units())
                    if (x.address == unit)
                        u = &x;
                const int id = u ? u->indexId : -1;
                // Ids outside 0..127 count as not named; e.g. id 10 reads bit 2 of payload byte 7.
                flow->subIndexed = id >= 0 && id < 128 && (f.payload[6 + size_t(id / 8)] >> (id % 8)) & 1u;
            }
            flow->head.clear();
            flow->container = false;
            flow->image.clear();
            {
                std::lock_guard<std::mutex> s(d.stateMutex());
                const OrvixSimDevice::Unit* u = d.unitByAddress(unit);
                flow->serial = u ? u->serial : std::string();
            }
            const uint8_t* p = f.payload.data() + at;
            flow->active = true;
            flow->infoCmd = f.cmd;
            flow->header = header;
            // Block info layout: target, slice size, slice count and total length as big-endian
            // words, then the 16-byte raw digest.
            flow->target = be32(p);
            flow->sliceSize = be32(p + 4);
            flow->sliceCount = be32(p + 8);
            flow->length = be32(p + 12);
            std::memcpy(flow->digest, p + 16, 16);
            // Beta numbers its normal sequence from 1, the others from 0.
            flow->expect = f.cmd == 0x0005 ? 1 : 0;
            flow->received = 0;
            flow->corrupt = false;
            // Answer 0 accepts the block info.
            flow->md5 = std::make_unique<Md5>();
            answers.emplace_back(unit, 0u);
        }
    }
    for (const auto& a : answers)
        d.replyFrom(a.first, f, word(a.second));
}

void OrvixUpgradeModel::onSlice(OrvixSimDevice& d, const OrvixFrame& f)
{
    // Beta (0x0006) answers every slice; Alpha (0x0002) and the extended
    // sequence (0x0012) answer only with the verdict on the whole block.
    const bool perSlice = f.cmd == 0x0006;
    std::vector<std::pair<uint16_t, uint32_t>> answers;
    {
        std::lock_guard<std::mutex> g(mu_);
        ++upFrames_;
        for (uint16_t unit : addressed(d, f.dst)) {
            std::shared_ptr<UnitFlow> flow;
            for (auto& x : flows_)
                if (x->unit == unit)
                    flow = x;
            // Units without an open block take no part and give no answer.
            if (!flow || !flow->active)
                continue;
            const Step s = upgradeStep(unit, true);
            if (s == Step::Silent)
                continue;
            if (s == Step::Refuse) {
                flow->active = false;
                flow->failed = true;
                answers.emplace_back(unit, kRefused);
                continue;
            }
            const size_t at = flow->header ? kSubIndexHeader : 0;
            // Too short to hold a slice index: the frame is ignored without an answer.
            if (f.payload.size() < at + 4)
                continue;
            const uint32_t index = be32(f.payload.data() + at);
            const uint8_t* data = f.payload.data() + at + 4;
            const size_t n = f.payload.size() - at - 4;
            // The flow does not advance, so the sender has to resend the expected index.
            if (index != flow->expect) {
                // Not the slice it wants: Beta asks again, the others remember.
                if (perSlice)
                    answers.emplace_back(unit, flow->expect);
                else
                    flow->corrupt = true;
                continue;
            }
            // Empty slices, slices over the announced slice size and data past the announced
            // length refuse the block.
            if (n == 0 || n > flow->sliceSize || flow->received + n > flow->length) {
                flow->active = false;
                flow->failed = true;
                answers.emplace_back(unit, kRefused);
                continue;
            }
            // The first slice decides whether the block is kept whole for unpacking.
            if (flow->received == 0)
                flow->container = looksLikeContainer(data, n);
            if (flow->container)
                flow->image.insert(flow->image.end(), data, data + n);
            // Keeps only the first 64 bytes, where taggedVersion looks for a version.
            if (flow->head.size() < kTagWindow)
                flow->head.append(reinterpret_cast<const char*>(data), std::min(n, kTagWindow - flow->head.size()));
            flow->md5->update(data, n);
            flow->received += n;
            ++flow->expect;
            // E.g. cutAt 50 and length 1000 cut once received reaches 500. Returning here sends no
            // answers at all for this frame, including ones already collected for other units.
            if (cutAt_ > 0 && flow->received * 100 >= size_t(cutAt_) * flow->length) {
                cutAt_ = -1;
                lastCut_.happened = true;
                lastCut_.unit = unit;
                lastCut_.serial = flow->serial;
                lastCut_.taken = flow->received;
                lastCut_.length = flow->length;
                d.unplugSoon();
                return;
            }
            if (flow->received < flow->length) {
                if (perSlice)
                    answers.emplace_back(unit, s == Step::WrongSlice ? flow->expect + 1 : flow->expect);
                continue;
            }
            // Whole block: check it against the digest of the block info.
            unsigned char got[16];
            OrvixReceivedBlock b;
            b.unit = unit;
            b.target = flow->target;
            b.sliceSize = flow->sliceSize;
            b.sliceCount = flow->sliceCount;
            b.md5 = flow->md5->finalHex(got);
            b.length = flow->received;
            b.wireCmd = flow->infoCmd;
            b.subIndexHeader = flow->header;
            b.serial = flow->serial;
            b.digestOk = !flow->corrupt && std::memcmp(got, flow->digest, 16) == 0;
            if (!b.digestOk)
                b.problem = "the block does not match the digest it was given";
            // An image that arrived as sent may still be a damaged container.
            if (b.digestOk && flow->container) {
                b.problem = containerProblem(flow->image);
                b.digestOk = b.problem.empty();
            }
            flow->image.clear();
            blocks_.push_back(b);
            flow->active = false;
            if (b.digestOk) {
                ++flow->okBlocks;
                const std::string v = taggedVersion(flow->head);
                if (!v.empty())
                    flow->version = v;
            } else {
                flow->failed = true;
            }
            // Alpha and the extended sequence end with this verdict: the
            // image is in. Beta waits for the stop.
            if (!perSlice)
                install(d, *flow);
            // Non-Beta senders get this as the only answer to the block.
            answers.emplace_back(unit, b.digestOk ? kBlockDone : kRefused);
        }
    }
    for (const auto& a : answers)
        d.replyFrom(a.first, f, word(a.second));
}

// Each non-silent unit is acknowledged with 0 and installs what it took in; flows of every unit
// are dropped, silent ones included.
void OrvixUpgradeModel::onStop(OrvixSimDevice& d, const OrvixFrame& f)
{
    std::vector<uint16_t> answers;
    {
        std::lock_guard<std::mutex> g(mu_);
        ++upFrames_;
        ++stops_;
        for (uint16_t unit : addressed(d, f.dst)) {
            if (upgradeStep(unit, false) == Step::Silent)
                continue;
            answers.push_back(unit);
            // The stop acknowledged: what the unit took in whole is its firmware now.
            for (auto& x : flows_)
                if (x->unit == unit)
                    install(d, *x);
        }
        flows_.clear();
    }
    for (uint16_t unit : answers)
        d.replyFrom(unit, f, word(0));
}

// Answers are JSON text: errno 0 accepts, errno 1 refuses.
void OrvixUpgradeModel::onFbf(OrvixSimDevice& d, const OrvixFrame& f)
{
    static const std::string okText = "{\"errno\":0}";
    static const std::string refusedText = "{\"errno\":1}";
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> answers;
    {
        std::lock_guard<std::mutex> g(mu_);
        // 0x0111 announces a file and restarts the count; 0x0114 only reads back parameters and
        // neither counts nor consults the knobs.
        if (f.cmd == 0x0111)
            fbfFrames_ = 1;
        else if (f.cmd != 0x0114)
            ++fbfFrames_;
        for (uint16_t unit : addressed(d, f.dst)) {
            std::shared_ptr<FbfFlow> flow;
            for (auto& x : fbfFlows_)
                if (x->unit == unit)
                    flow = x;
            if (!flow) {
                flow = std::make_shared<FbfFlow>();
                flow->unit = unit;
                fbfFlows_.push_back(flow);
            }
            if (f.cmd == 0x0114) {
                answers.emplace_back(unit, flow->parameters);
                continue;
            }
            const Step s = fbfStep(unit);
            if (s == Step::Silent)
                continue;
            // A transfer that was under way is still recorded in files_ before it is dropped.
            auto refuse = [&] {
                if (flow->active)
                    files_.push_back(flow->file);
                flow->active = false;
                answers.emplace_back(unit, std::vector<uint8_t>(refusedText.begin(), refusedText.end()));
            };
            if (s == Step::Refuse) {
                refuse();
                continue;
            }
            if (f.cmd == 0x0111) {
                // {"md5":"<32 hex>","size":<n>}
                const std::string text(f.payload.begin(), f.payload.end());
                // Parsing without exceptions; malformed JSON refuses the announcement instead of
                // throwing.
                nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
                if (j.is_discarded() || !j.is_object() || !j.contains("md5") || !j["md5"].is_string()
                    || !j.contains("size") || !j["size"].is_number_integer()) {
                    flow->active = false;
                    answers.emplace_back(unit, std::vector<uint8_t>(refusedText.begin(), refusedText.end()));
                    continue;
                }
                flow->active = true;
                flow->file = OrvixReceivedFile{};
                flow->file.unit = unit;
                flow->file.announcedMd5 = j["md5"].get<std::string>();
                flow->file.announcedSize = j["size"].get<long long>();
            } else if (!flow->active) {
                continue;  // nothing announced: no answer
            } else if (f.cmd == 0x0112) {
                flow->file.bytes.insert(flow->file.bytes.end(), f.payload.begin(), f.payload.end());
                // Refused once the bytes received exceed the announced size.
                if (static_cast<long long>(flow->file.bytes.size()) > flow->file.announcedSize) {
                    refuse();
                    continue;
                }
            } else {  // 0x0113: end of file, check it
                unsigned char got[16];
                Md5 m;
                m.update(flow->file.bytes.data(), flow->file.bytes.size());
                const std::string md5 = m.finalHex(got);
                // The announced md5 must be in lowercase hex to match, and the size must equal the
                // bytes received.
                flow->file.ok = md5 == flow->file.announcedMd5
                    && static_cast<long long>(flow->file.bytes.size()) == flow->file.announcedSize;
                files_.push_back(flow->file);
                flow->active = false;
                if (!flow->file.ok) {
                    answers.emplace_back(unit, std::vector<uint8_t>(refusedText.begin(), refusedText.end()));
                    continue;
                }
                // Only a file that passed replaces the parameters answered by 0x0114.
                flow->parameters = flow->file.bytes;
            }
            answers.emplace_back(unit, std::vector<uint8_t>(okText.begin(), okText.end()));
        }
    }
    for (const auto& a : answers)
        d.replyFrom(a.first, f, a.second);
}

// Alpha devices get only the block info and slice handlers, Beta devices the start, stop and both
// block sequences; all get the file commands. Each lambda holds a shared_ptr, so the model lives
// as long as the handlers.
void OrvixUpgradeModel::install(const std::shared_ptr<OrvixUpgradeModel>& model, OrvixSimDevice& dev)
{
    const auto& self = model;
    if (dev.alpha()) {
        dev.setHandler(0x0001, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onInfo(d, f); });
        dev.setHandler(0x0002, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onSlice(d, f); });
    } else {
        dev.setHandler(0x0003, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onStart(d, f); });
        dev.setHandler(0x0004, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onStop(d, f); });
        dev.setHandler(0x0005, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onInfo(d, f); });
        dev.setHandler(0x0006, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onSlice(d, f); });
        dev.setHandler(0x0011, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onInfo(d, f); });
        dev.setHandler(0x0012, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onSlice(d, f); });
    }
    for (uint16_t cmd : {0x0111, 0x0112, 0x0113, 0x0114})
        dev.setHandler(cmd, [self](OrvixSimDevice& d, const OrvixFrame& f) { self->onFbf(d, f); });
}

// Null when no model was registered for this device or its model is already gone.
std::shared_ptr<OrvixUpgradeModel> orvixUpgradeModel(const OrvixSimDevice& dev)
{
    std::lock_guard<std::mutex> g(registryLock());
    auto it = registry().find(&dev);
    return it == registry().end() ? nullptr : it->second.lock();
}

// Uses the newest output report with id 3: bit 0 gives offHook and bit 2 muted; fields stay at
// their defaults when no such report exists.
OrvixIndicators orvixIndicators(const OrvixSimDevice& dev)
{
    OrvixIndicators out;
    const auto reports = dev.outputReports();
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        if (it->size() >= 2 && (*it)[0] == 3) {
            out.offHook = ((*it)[1] & 0x01) ? 1 : 0;
            out.muted = ((*it)[1] & 0x04) ? 1 : 0;
            break;
        }
    }
    return out;
}

// Input report id 1 carries the button flags as given.
void orvixPressButtons(OrvixSimDevice& dev, uint8_t flags)
{
    dev.injectInputReport({1, flags});
}

// Input report id 2 carries one volume key byte.
void orvixPressVolume(OrvixSimDevice& dev, uint8_t key)
{
    dev.injectInputReport({2, key});
}

namespace {
// Runs for each new device: builds the model from its config, binds handlers, restores installed
// versions, then registers the model for lookup.
const bool installed = registerOrvixSimHandlers([](OrvixSimDevice& dev) {
    // The handlers own the model; it lives as long as the device.
    auto model = std::make_shared<OrvixUpgradeModel>(dev.config());
    OrvixUpgradeModel::install(model, dev);
    OrvixUpgradeModel::restoreInstalled(dev);
    std::lock_guard<std::mutex> g(registryLock());
    registry()[&dev] = model;
});
}  // namespace

}  // namespace devsim
