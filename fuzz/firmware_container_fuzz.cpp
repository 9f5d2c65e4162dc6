// libFuzzer target for the firmware container: head, block table and block
// digests of any image; and, for every strategy, the file check against the
// simulated firmware: a file the check passes is one the device accepts,
// block by block as the engine sends it.
#include "bin_parser.h"
#include "dfu_helper.h"
#include "orvix_sim_upgrade.h"

#include <orvix/orvix.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One in-memory file for the whole run, rewritten for each input.
const std::string& imagePath(int* fd)
{
    static int file = ::memfd_create("firmware", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    *fd = file;
    return path;
}

bool writeImage(const uint8_t* data, size_t size, std::string* path)
{
    int fd = -1;
    *path = imagePath(&fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void checkAgainstDevice(const uint8_t* data, size_t size)
{
    std::string path;
    if (!writeImage(data, size, &path))
        std::abort();
    for (int id = 1; id <= 9; ++id) {
        const auto strategy = static_cast<orvix::UpdateStrategy>(id << 20);
        const orvix::FirmwareFileReport r = orvix::checkFirmwareFileReport(path.c_str(), strategy);
        if (r.check != orvix::FIRMWARE_FILE_OK)
            continue;
        // What the engine would send for this strategy.
        orvix::BinParser parser;
        if (parser.loadMemBuffer(reinterpret_cast<const char*>(data), size) <= 0)
            std::abort();
        orvix::DfuHelper engine;
        if (engine.config(strategy, parser) != orvix::DfuHelper::kOk)
            std::abort();
        for (int i = 0; i < engine.blockCount(); ++i) {
            const orvix::BlockSlot& s = engine.slot(i);
            const std::string why = devsim::orvixBlockProblem(s.data, s.length, s.digest);
            if (!why.empty()) {
                std::fprintf(stderr, "strategy %d passed a file whose block %d the device refuses: %s\n", id, i,
                             why.c_str());
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkAgainstDevice(data, size);

    orvix::BinParser p;
    if (p.loadMemBuffer(reinterpret_cast<const char*>(data), size) < 0)
        return 0;
    if (p.parseContent() != 0)
        return 0;
    const int n = p.blockCount();
    if (n < 0 || n > orvix::BinParser::kMaxBlocks)
        std::abort();
    for (int i = 0; i < n; ++i) {
        const unsigned char* b = p.blockBuffer(i);
        const size_t len = p.blockLength(i);
        if (len && (!b || b < p.data() || b + len > p.data() + p.dataLength()))
            std::abort();
    }
    (void)p.verifyAll();
    return 0;
}
