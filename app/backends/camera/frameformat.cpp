/*
 * Decides which camera pixel formats and frame sizes to use, checks that a captured sample is long
 * enough, and converts samples into RGB24 or RGB32 rows. Size choice runs through offersSize,
 * exactSizeCandidates and nearestSize; subtypeTable sets the order in which formats are tried.
 * Length checks go through minimumSampleSize and sampleLengthOk, which share one rule for padded
 * rows with the converters. convertFrame routes each format either through libyuv, with an ARGB
 * scratch buffer when the output is RGB24, or through libjpeg straight into the output rows.
 */
#include "frameformat.h"

#include <jpeglib.h>
#include <jerror.h>
#include <libyuv.h>

#include <csetjmp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vyrnos::camera {

// Reads the code's four bytes lowest byte first, which is the order fourcc() packs them in, and
// shows any unprintable byte as '?'.
std::string fourccText(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((f >> (8 * i)) & 0xFF);
        s.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return s;
}

// Built once, on first call. The order of this table is the order exactSizeCandidates tries
// formats in after the requested one. A format listed under several names is kept only once there,
// because add() skips formats it already has.
const std::vector<SubtypeEntry>& subtypeTable()
{
    static const std::vector<SubtypeEntry> table = {
        {"RGB24", fmt::RGB24},   {"RGB32", fmt::XBGR32},
        {"RGB555", fmt::RGB555}, {"RGB565", fmt::RGB565},
        {"YUY2", fmt::YUYV},     {"YVYU", fmt::YVYU},
        {"YUYV", fmt::YUYV},     {"IYUV", fmt::YUV420},
        {"UYVY", fmt::UYVY},     {"YV12", fmt::YVU420},
        {"YVU9", fmt::YVU410},   {"Y411", fmt::YUV411P},
        {"Y41P", fmt::Y41P},     {"Y211", 0},
        {"AYUV", fmt::AYUV32},   {"MJPG", fmt::MJPEG},
        {"Y800", fmt::GREY},     {"Y8", fmt::GREY},
        {"GREY", fmt::GREY},     {"I420", fmt::YUV420},
        {"BY8", fmt::SBGGR8},    {"Y16", fmt::Y16},
    };
    return table;
}

// The same set of formats that toArgb has a case for, so a format accepted here always has a
// conversion.
bool canDecode(uint32_t f)
{
    switch (f) {
    case fmt::RGB24:
    case fmt::BGR24:
    case fmt::RGB555:
    case fmt::RGB565:
    case fmt::YUYV:
    case fmt::UYVY:
    case fmt::YUV420:
    case fmt::YVU420:
    case fmt::NV12:
    case fmt::NV21:
    case fmt::MJPEG:
    case fmt::JPEG:
    case fmt::GREY:
    case fmt::Y16:
        return true;
    default:
        return false;
    }
}

bool isGrey(uint32_t f)
{
    return f == fmt::GREY;
}
bool isCompressed(uint32_t f)
{
    return f == fmt::MJPEG || f == fmt::JPEG;
}

int frameBytesPerPixel(uint32_t f, bool convertY16)
{
    if (isGrey(f))
        return 1;
    if (f == fmt::Y16)
        return convertY16 ? 3 : 2;
    return 3;
}

namespace {
// Zero means the format has no fixed bytes-per-pixel single plane. minimumSampleSize then falls
// through to its planar check.
int packedBytesPerPixel(uint32_t f)
{
    switch (f) {
    case fmt::RGB24:
    case fmt::BGR24:
        return 3;
    case fmt::RGB555:
    case fmt::RGB565:
    case fmt::YUYV:
    case fmt::UYVY:
    case fmt::Y16:
        return 2;
    case fmt::GREY:
        return 1;
    default:
        return 0;
    }
}
bool isPlanar420(uint32_t f)
{
    return f == fmt::YUV420 || f == fmt::YVU420 || f == fmt::NV12 || f == fmt::NV21;
}

// The driver's bytesPerLine may be 0 or smaller than the pixel data, so the larger of the two is
// the row stride.
size_t rowBytes(const PixFormat& f, int bpp)
{
    return std::max<size_t>(f.bytesPerLine, static_cast<size_t>(f.width) * static_cast<size_t>(bpp));
}
}  // namespace

// For example, 640x480 YUV420 with bytesPerLine 640 needs 640*480 bytes of luma plus two chroma
// planes of 320*240 each, 460800 in all. Formats with no rule here also give 0, so sampleLengthOk
// refuses them.
size_t minimumSampleSize(const PixFormat& f)
{
    if (f.width <= 0 || f.height <= 0 || isCompressed(f.fourcc))
        return 0;
    const size_t h = static_cast<size_t>(f.height);
    if (int bpp = packedBytesPerPixel(f.fourcc))
        return rowBytes(f, bpp) * h;
    if (isPlanar420(f.fourcc)) {
        size_t y = rowBytes(f, 1);
        size_t ch = (h + 1) / 2;
        return y * h + 2 * ((y + 1) / 2) * ch;
    }
    return 0;
}

bool sampleLengthOk(const PixFormat& f, size_t bytesUsed, size_t bufferLength)
{
    // A zero length, or a length past the buffer, is never read. A compressed sample of any other
    // length passes, because only the JPEG decoder can judge it.
    if (bytesUsed == 0 || bytesUsed > bufferLength)
        return false;
    if (isCompressed(f.fourcc))
        return true;
    size_t need = minimumSampleSize(f);
    return need != 0 && bytesUsed >= need;
}

bool offersSize(const Capability& c, int width, int height)
{
    // A step of 0 or less is refused before the modulo below would divide by it. With min 160,
    // step 16, width 320 passes (160 = 10*16) but 330 does not.
    if (c.stepWidth <= 0 || c.stepHeight <= 0)
        return false;
    if (width < c.minWidth || width > c.maxWidth || height < c.minHeight || height > c.maxHeight)
        return false;
    return (width - c.minWidth) % c.stepWidth == 0 && (height - c.minHeight) % c.stepHeight == 0;
}

std::vector<uint32_t> exactSizeCandidates(const std::vector<Capability>& caps, int width, int height,
                                          uint32_t requested)
{
    // Skips a code of 0, formats that cannot be decoded, and formats already added. A format goes
    // in only if at least one capability of that format offers exactly width x height.
    std::vector<uint32_t> order;
    auto add = [&](uint32_t f) {
        if (!f || !canDecode(f) || std::find(order.begin(), order.end(), f) != order.end())
            return;
        for (const auto& c : caps)
            if (c.fourcc == f && offersSize(c, width, height)) {
                order.push_back(f);
                return;
            }
    };
    add(requested);
    for (const auto& e : subtypeTable())
        add(e.fourcc);
    return order;
}

namespace {
// The value of min + k*step (k >= 0, value <= max) nearest to want; the lower
// one on a tie.
int nearestOnGrid(int minV, int maxV, int step, int want)
{
    // For example, min 100, max 400, step 10. Asking for 237 gives k=13, lo=230, hi=240, so 240.
    // Asking for 235 ties and gives 230. Asking for 500 gives k=40, which is past the last k of
    // 30, so 400. The caller guarantees step > 0.
    if (want <= minV)
        return minV;
    long long span = (static_cast<long long>(maxV) - minV) / step;  // last k
    long long k = (static_cast<long long>(want) - minV) / step;
    if (k >= span)
        return static_cast<int>(minV + span * step);
    long long lo = minV + k * step, hi = lo + step;
    return static_cast<int>((want - lo) <= (hi - want) ? lo : hi);
}
}  // namespace

SizeChoice nearestSize(const std::vector<Capability>& caps, int width, int height)
{
    SizeChoice best;
    long long bestDist = std::numeric_limits<long long>::max();
    // Capabilities with bad ranges or steps are skipped. The strict < keeps the earliest
    // capability on equal distance, and a distance of 0 stops the search.
    for (const auto& c : caps) {
        if (!canDecode(c.fourcc) || c.stepWidth <= 0 || c.stepHeight <= 0 || c.maxWidth < c.minWidth
            || c.maxHeight < c.minHeight || c.minWidth <= 0 || c.minHeight <= 0)
            continue;
        int w = nearestOnGrid(c.minWidth, c.maxWidth, c.stepWidth, width);
        int h = nearestOnGrid(c.minHeight, c.maxHeight, c.stepHeight, height);
        long long d = std::llabs(static_cast<long long>(w) - width) + std::llabs(static_cast<long long>(h) - height);
        if (d < bestDist) {
            bestDist = d;
            best = {true, c.fourcc, w, h};
            if (d == 0)
                break;
        }
    }
    return best;
}

namespace {

// MJPEG through libjpeg(-turbo) straight into the output rows. JPEG carries
// full-range YCbCr, so the studio-swing matrices of the YUV paths do not fit.
struct JpegErrors
{
    // mgr must stay the first member: libjpeg hands the handlers a pointer to mgr, and they cast
    // it back to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated;
};

void jpegFail(j_common_ptr ci)
{
    // Replaces libjpeg's default error exit with a jump back into decodeJpeg, so a corrupt frame
    // returns false and the program keeps running.
    std::longjmp(reinterpret_cast<JpegErrors*>(ci->err)->jump, 1);
}
void jpegMessage(j_common_ptr ci, int level)
{
    // Many cameras send stray bytes between markers; only a cut-off frame counts.
    auto* e = reinterpret_cast<JpegErrors*>(ci->err);
    // A negative level is a warning. Only the premature-end warning marks the frame as bad; other
    // warnings are ignored.
    if (level < 0 && e->mgr.msg_code == JWRN_JPEG_EOF)
        e->truncated = true;
}

bool decodeJpeg(const uint8_t* src, size_t len, int w, int h, uint8_t* dst, int dstStride, bool rgb32)
{
    // The upper bound keeps len within what the cast to unsigned long below can hold.
    if (len < 4 || len > 0xFFFFFFFFu)
        return false;
    jpeg_decompress_struct ci{};
    JpegErrors err{};
    ci.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    // Every later libjpeg error lands here through jpegFail. The decompressor is destroyed before
    // returning false.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&ci);
        return false;
    }
    jpeg_create_decompress(&ci);
    jpeg_mem_src(&ci, src, static_cast<unsigned long>(len));
    // The frame must have exactly the negotiated size, because the caller's output buffer and
    // stride were sized for it.
    if (jpeg_read_header(&ci, TRUE) != JPEG_HEADER_OK || static_cast<int>(ci.image_width) != w
        || static_cast<int>(ci.image_height) != h) {
        jpeg_destroy_decompress(&ci);
        return false;
    }
    // BGRA gives the byte order of libyuv's ARGB, the layout the other RGB32 paths write.
    ci.out_color_space = rgb32 ? JCS_EXT_BGRA : JCS_RGB;
    jpeg_start_decompress(&ci);
    // Decodes up to 16 rows per call, each row pointer aimed straight into dst at its stride, so
    // no intermediate image is needed.
    JSAMPROW rows[16];
    while (ci.output_scanline < ci.output_height && !err.truncated) {
        JDIMENSION n = std::min<JDIMENSION>(16, ci.output_height - ci.output_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = dst + static_cast<size_t>(dstStride) * (ci.output_scanline + i);
        jpeg_read_scanlines(&ci, rows, n);
    }
    // On a truncated frame the loop stops early and jpeg_finish_decompress is skipped. The object
    // is still destroyed and false is returned.
    const bool ok = !err.truncated;
    if (ok)
        jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    return ok;
}

bool toArgb(const uint8_t* src, size_t len, const PixFormat& f, uint8_t* dst, int dstStride)
{
    // Each input stride follows the same rule as rowBytes, so reads stay within the size that
    // minimumSampleSize checked.
    const int w = f.width, h = f.height;
    const int bpl = static_cast<int>(f.bytesPerLine);
    auto stride = [&](int bpp) { return std::max(bpl, w * bpp); };
    switch (f.fourcc) {
    case fmt::YUYV:
        return libyuv::YUY2ToARGB(src, stride(2), dst, dstStride, w, h) == 0;
    case fmt::UYVY:
        return libyuv::UYVYToARGB(src, stride(2), dst, dstStride, w, h) == 0;
    // fmt::RGB24 stores R, G, B in memory, which is libyuv's RAW; libyuv's RGB24 is B, G, R, which
    // is why BGR24 maps to it.
    case fmt::RGB24:
        return libyuv::RAWToARGB(src, stride(3), dst, dstStride, w, h) == 0;
    case fmt::BGR24:
        return libyuv::RGB24ToARGB(src, stride(3), dst, dstStride, w, h) == 0;
    case fmt::RGB565:
        return libyuv::RGB565ToARGB(src, stride(2), dst, dstStride, w, h) == 0;
    case fmt::RGB555:
        return libyuv::ARGB1555ToARGB(src, stride(2), dst, dstStride, w, h) == 0;
    case fmt::GREY:
        return libyuv::J400ToARGB(src, stride(1), dst, dstStride, w, h) == 0;
    case fmt::YUV420:
    case fmt::YVU420: {
        // Planes are read as contiguous: luma, then two chroma planes of half the stride and half
        // the rows, rounded up. YV12 stores V before U, so the two pointers are swapped.
        const int ys = stride(1), cs = (ys + 1) / 2;
        const uint8_t* p1 = src + static_cast<size_t>(ys) * h;
        const uint8_t* p2 = p1 + static_cast<size_t>(cs) * ((h + 1) / 2);
        if (f.fourcc == fmt::YVU420)
            std::swap(p1, p2);
        return libyuv::I420ToARGB(src, ys, p1, cs, p2, cs, dst, dstStride, w, h) == 0;
    }
    case fmt::NV12:
    case fmt::NV21: {
        const int ys = stride(1);
        // The interleaved chroma plane follows the luma rows and uses the same stride as luma.
        const uint8_t* uv = src + static_cast<size_t>(ys) * h;
        return (f.fourcc == fmt::NV12 ? libyuv::NV12ToARGB(src, ys, uv, ys, dst, dstStride, w, h)
                                      : libyuv::NV21ToARGB(src, ys, uv, ys, dst, dstStride, w, h))
            == 0;
    }
    case fmt::MJPEG:
    case fmt::JPEG:
        return decodeJpeg(src, len, w, h, dst, dstStride, true);
    // Keeps only the high byte of each little-endian sample, repeated into B, G and R, with alpha
    // set to 0xFF.
    case fmt::Y16: {
        const int s = stride(2);
        for (int y = 0; y < h; ++y) {
            const uint8_t* in = src + static_cast<size_t>(s) * y;
            uint8_t* out = dst + static_cast<size_t>(dstStride) * y;
            for (int x = 0; x < w; ++x) {
                uint8_t v = in[2 * x + 1];  // little-endian: high byte second
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
                out[4 * x + 3] = 0xFF;
            }
        }
        return true;
    }
    default:
        return false;
    }
}
}  // namespace

// Validates everything before any pixel is written. Uncompressed input shorter than its minimum
// size is refused, so the row loops below never read past src.
bool convertFrame(const uint8_t* src, size_t len, const PixFormat& f, uint8_t* dst, int dstStride, OutLayout layout,
                  bool convertY16, std::vector<uint8_t>* scratch)
{
    if (!src || !dst || f.width <= 0 || f.height <= 0 || !canDecode(f.fourcc))
        return false;
    if (!isCompressed(f.fourcc) && len < minimumSampleSize(f))
        return false;
    if (layout == OutLayout::Rgb32)
        return toArgb(src, len, f, dst, dstStride);

    const int w = f.width, h = f.height;
    // Grey, and Y16 left unconverted, are copied row by row, dropping any driver padding. The
    // output rows are 1 or 2 bytes per pixel.
    if (isGrey(f.fourcc) || (f.fourcc == fmt::Y16 && !convertY16)) {
        const size_t row = static_cast<size_t>(w) * (isGrey(f.fourcc) ? 1 : 2);
        const size_t inStride = std::max<size_t>(f.bytesPerLine, row);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + static_cast<size_t>(dstStride) * y, src + inStride * y, row);
        return true;
    }
    if (f.fourcc == fmt::Y16) {
        const size_t inStride = std::max<size_t>(f.bytesPerLine, static_cast<size_t>(w) * 2);
        for (int y = 0; y < h; ++y) {
            const uint8_t* in = src + inStride * y;
            uint8_t* out = dst + static_cast<size_t>(dstStride) * y;
            for (int x = 0; x < w; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[2 * x + 1];
        }
        return true;
    }
    if (isCompressed(f.fourcc))
        return decodeJpeg(src, len, w, h, dst, dstStride, false);
    // Formats other than grey and JPEG are turned into packed ARGB first and then into R, G, B
    // bytes. Passing a scratch buffer reuses its allocation across frames.
    std::vector<uint8_t> local;
    std::vector<uint8_t>& tmp = scratch ? *scratch : local;
    tmp.resize(static_cast<size_t>(w) * h * 4);
    if (!toArgb(src, len, f, tmp.data(), w * 4))
        return false;
    // RAW is R, G, B in memory, which is the OutLayout::Rgb24 order.
    return libyuv::ARGBToRAW(tmp.data(), w * 4, dst, dstStride, w, h) == 0;
}

}  // namespace vyrnos::camera
