// Checks a firmware file before any device is touched.
#include "bin_parser.h"
#include "dfu_helper.h"

#include <orvix/orvix.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace orvix {

namespace {

FirmwareFileReport report(FirmwareFileCheck check, FirmwareFileFault fault = FIRMWARE_FAULT_NONE, int block = -1)
{
    FirmwareFileReport r;
    r.check = check;
    r.fault = fault;
    r.block = block;
    return r;
}

// Why parseContent refused a file whose head matched.
FirmwareFileReport parseFault(const BinParser& parser, int parsed)
{
    if (parsed == BinParser::kErrBlockBounds)
        return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_BLOCK_CUT, parser.badBlock());
    return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_TABLE);
}

}  // namespace

FirmwareFileReport checkFirmwareFileReport(const char* path, UpdateStrategy strategy)
{
    if (!path || !*path)
        return report(FIRMWARE_FILE_MISSING);
    const StrategyRow* row = strategyRow(strategy);
    if (!row)
        return report(FIRMWARE_FILE_BAD_STRATEGY);
    struct stat st
    {
    };
    if (::stat(path, &st) != 0)
        return report(errno == ENOENT || errno == ENOTDIR ? FIRMWARE_FILE_MISSING : FIRMWARE_FILE_UNREADABLE);
    if (!S_ISREG(st.st_mode))
        return report(FIRMWARE_FILE_UNREADABLE);
    if (FILE* f = std::fopen(path, "rb"))
        std::fclose(f);
    else
        return report(FIRMWARE_FILE_UNREADABLE);

    BinParser parser;
    const int loaded = parser.loadLocalFile(path);
    if (loaded == BinParser::kErrNoMemory)
        return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_HEAD);  // too large to be one
    if (loaded < 0)
        return report(FIRMWARE_FILE_UNREADABLE);
    if (loaded == 0)
        return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_EMPTY);

    const int parsed = parser.parseContent();
    const bool head = parsed == 0 || parsed <= BinParser::kErrTable;
    if (row->wholeFile) {
        // Any bytes can be sent whole; a container sent whole is still
        // checked, as the device unpacks it once it is in.
        if (!head)
            return report(FIRMWARE_FILE_OK);
        if (parsed != 0)
            return parseFault(parser, parsed);
        for (int i = 0; i < parser.blockCount(); ++i)
            if (!parser.verifyBlock(i))
                return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_DIGEST, i);
        return report(FIRMWARE_FILE_OK);
    }
    if (!head)
        return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_HEAD);
    if (parsed != 0)
        return parseFault(parser, parsed);
    // The blocks the strategy sends, in its order.
    for (int i = 0; i < row->blockCount; ++i) {
        const int b = row->blocks[i];
        if (!parser.blockBuffer(b) || parser.blockLength(b) == 0)
            return report(FIRMWARE_FILE_NOT_CONTAINER, FIRMWARE_FAULT_NO_BLOCK, b);
    }
    for (int i = 0; i < row->blockCount; ++i)
        if (!parser.verifyBlock(row->blocks[i]))
            return report(FIRMWARE_FILE_DAMAGED, FIRMWARE_FAULT_DIGEST, row->blocks[i]);
    return report(FIRMWARE_FILE_OK);
}

FirmwareFileCheck checkFirmwareFile(const char* path, UpdateStrategy strategy)
{
    return checkFirmwareFileReport(path, strategy).check;
}

std::string firmwareFileProblem(const FirmwareFileReport& r)
{
    const std::string block = std::to_string(r.block);
    switch (r.fault) {
    case FIRMWARE_FAULT_NONE:
        break;
    case FIRMWARE_FAULT_EMPTY:
        return "not a firmware file: it is empty";
    case FIRMWARE_FAULT_NO_HEAD:
        return "not a firmware file";
    case FIRMWARE_FAULT_TABLE:
        return "damaged: its block table is cut short or invalid";
    case FIRMWARE_FAULT_BLOCK_CUT:
        return "damaged: block " + block + " reaches past the end of the file";
    case FIRMWARE_FAULT_NO_BLOCK:
        return "no block for this model's strategy (block " + block + ")";
    case FIRMWARE_FAULT_DIGEST:
        return "damaged: block " + block + " does not match its digest";
    }
    switch (r.check) {
    case FIRMWARE_FILE_OK:
        return {};
    case FIRMWARE_FILE_MISSING:
        return "there is no such file";
    case FIRMWARE_FILE_UNREADABLE:
        return "the file cannot be read";
    case FIRMWARE_FILE_NOT_CONTAINER:
        return "not a firmware file";
    case FIRMWARE_FILE_DAMAGED:
        return "damaged";
    case FIRMWARE_FILE_BAD_STRATEGY:
        return "the model's upgrade strategy is unknown";
    }
    return "not usable";
}

}  // namespace orvix
