// Checks a firmware file before any device is touched.
#include "bin_parser.h"
#include "dfu_helper.h"

#include <orvix/orvix.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace orvix {

FirmwareFileCheck checkFirmwareFile(const char* path, UpdateStrategy strategy)
{
    if (!path || !*path)
        return FIRMWARE_FILE_MISSING;
    const StrategyRow* row = strategyRow(strategy);
    if (!row)
        return FIRMWARE_FILE_BAD_STRATEGY;
    struct stat st
    {
    };
    if (::stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FIRMWARE_FILE_MISSING : FIRMWARE_FILE_UNREADABLE;
    if (!S_ISREG(st.st_mode))
        return FIRMWARE_FILE_UNREADABLE;
    if (FILE* f = std::fopen(path, "rb"))
        std::fclose(f);
    else
        return FIRMWARE_FILE_UNREADABLE;

    BinParser parser;
    const int loaded = parser.loadLocalFile(path);
    if (loaded == BinParser::kErrNoMemory)
        return FIRMWARE_FILE_NOT_CONTAINER;  // too large to be one
    if (loaded < 0)
        return FIRMWARE_FILE_UNREADABLE;
    if (loaded == 0)
        return FIRMWARE_FILE_NOT_CONTAINER;
    DfuHelper dfu;
    if (dfu.config(strategy, parser) != DfuHelper::kOk)
        return FIRMWARE_FILE_NOT_CONTAINER;
    // Whole-file strategies send the file as it is; containers carry digests.
    if (!row->wholeFile) {
        for (int i = 0; i < row->blockCount; ++i)
            if (!parser.verifyBlock(row->blocks[i]))
                return FIRMWARE_FILE_DAMAGED;
    }
    return FIRMWARE_FILE_OK;
}

}  // namespace orvix
