// Pixel formats of the capture layer: which camera formats are tried and in
// what order, how a frame size is picked, how big a frame is, and the
// conversion of every supported layout into RGB.
#pragma once

#include "videodevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyrnos::camera {

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

namespace fmt {
constexpr uint32_t RGB24 = fourcc('R', 'G', 'B', '3');  // R, G, B in memory
constexpr uint32_t BGR24 = fourcc('B', 'G', 'R', '3');
constexpr uint32_t XBGR32 = fourcc('X', 'R', '2', '4');
constexpr uint32_t RGB555 = fourcc('R', 'G', 'B', 'O');
constexpr uint32_t RGB565 = fourcc('R', 'G', 'B', 'P');
constexpr uint32_t YUYV = fourcc('Y', 'U', 'Y', 'V');
constexpr uint32_t YVYU = fourcc('Y', 'V', 'Y', 'U');
constexpr uint32_t UYVY = fourcc('U', 'Y', 'V', 'Y');
constexpr uint32_t YUV420 = fourcc('Y', 'U', '1', '2');
constexpr uint32_t YVU420 = fourcc('Y', 'V', '1', '2');
constexpr uint32_t YVU410 = fourcc('Y', 'V', 'U', '9');
constexpr uint32_t YUV411P = fourcc('4', '1', '1', 'P');
constexpr uint32_t Y41P = fourcc('Y', '4', '1', 'P');
constexpr uint32_t AYUV32 = fourcc('A', 'Y', 'U', 'V');
constexpr uint32_t NV12 = fourcc('N', 'V', '1', '2');
constexpr uint32_t NV21 = fourcc('N', 'V', '2', '1');
constexpr uint32_t MJPEG = fourcc('M', 'J', 'P', 'G');
constexpr uint32_t JPEG = fourcc('J', 'P', 'E', 'G');
constexpr uint32_t GREY = fourcc('G', 'R', 'E', 'Y');
constexpr uint32_t Y16 = fourcc('Y', '1', '6', ' ');
constexpr uint32_t SBGGR8 = fourcc('B', 'A', '8', '1');
}  // namespace fmt

std::string fourccText(uint32_t f);

// The formats tried, in order, when a size is asked for. Names without a V4L2
// equivalent carry 0 and are skipped.
struct SubtypeEntry
{
    const char* name;
    uint32_t fourcc;
};
const std::vector<SubtypeEntry>& subtypeTable();

bool canDecode(uint32_t fourcc);
bool isGrey(uint32_t fourcc);
bool isCompressed(uint32_t fourcc);

// Bytes per pixel of the frame buffer handed out for a camera format: 1 for
// grey, 3 for 16-bit grey turned into RGB (2 when left as it is), else 3.
int frameBytesPerPixel(uint32_t fourcc, bool convertY16);

// The fewest bytes an uncompressed frame of this format must carry; 0 for
// compressed formats. Rows padded by the driver count with their padding.
size_t minimumSampleSize(const PixFormat& f);
// Whether a sample may be read at all: never past the buffer, never short.
bool sampleLengthOk(const PixFormat& f, size_t bytesUsed, size_t bufferLength);

bool offersSize(const Capability& c, int width, int height);

// The formats, in the order to try, that some capability offers at exactly
// width x height: the requested one first, then the table's order.
std::vector<uint32_t> exactSizeCandidates(const std::vector<Capability>& caps, int width, int height,
                                          uint32_t requested);

struct SizeChoice
{
    bool found = false;
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
};
// Over every capability of a decodable format: an exact size wins at once,
// otherwise the stepped size nearest by width plus height difference
// (earlier capabilities, then smaller sizes, win ties).
SizeChoice nearestSize(const std::vector<Capability>& caps, int width, int height);

enum class OutLayout {
    Rgb24,  // R, G, B bytes, rows top-down, no padding
    Rgb32,  // 0xffRRGGBB words (QImage::Format_RGB32)
};
// Converts one sample to width x height pixels. Grey frames are copied 1 byte
// per pixel into Rgb24 output, and 16-bit grey becomes 3 bytes (the high byte
// repeated) or stays 2 bytes with convertY16 off; Rgb32 output always gets
// full pixels. `scratch` is a reusable work buffer. False when the sample
// cannot be decoded; the output is then unspecified.
bool convertFrame(const uint8_t* src, size_t len, const PixFormat& f, uint8_t* dst, int dstStride, OutLayout layout,
                  bool convertY16, std::vector<uint8_t>* scratch);

}  // namespace vyrnos::camera
