// Format choice, frame sizes and colour conversion of every layout.
#include "frameformat.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vyrnos::camera;

namespace {

// A capability with equal minimum and maximum and step 1, allowing one size only.
Capability discrete(uint32_t f, int w, int h)
{
    return {f, w, w, 1, h, h, 1};
}
// A stepped range: the allowed widths are minW + k * stepW up to maxW, and heights likewise.
Capability stepwise(uint32_t f, int minW, int maxW, int stepW, int minH, int maxH, int stepH)
{
    return {f, minW, maxW, stepW, minH, maxH, stepH};
}

// bytesPerLine 0 means tightly packed rows. A 4x2 YUYV frame then needs 4 * 2 * 2 = 16 bytes.
PixFormat pix(uint32_t f, int w, int h, uint32_t bpl = 0)
{
    PixFormat p;
    p.fourcc = f;
    p.width = w;
    p.height = h;
    p.bytesPerLine = bpl;
    return p;
}

}  // namespace

// Order matters because exact-size candidates follow the table's order, not the camera's.
TEST(SubtypeTable, TriesTheTwentyTwoNamesInOrder)
{
    const char* names[] = {"RGB24", "RGB32", "RGB555", "RGB565", "YUY2", "YVYU", "YUYV", "IYUV", "UYVY", "YV12", "YVU9",
                           "Y411",  "Y41P",  "Y211",   "AYUV",   "MJPG", "Y800", "Y8",   "GREY", "I420", "BY8",  "Y16"};
    ASSERT_EQ(subtypeTable().size(), 22u);
    for (size_t i = 0; i < 22; ++i)
        EXPECT_STREQ(subtypeTable()[i].name, names[i]);
}

struct CandidateCase
{
    const char* what;
    std::vector<Capability> caps;
    uint32_t requested;
    std::vector<uint32_t> expected;
};

TEST(FormatChoice, ExactSizeCandidates)
{
    // Only capabilities holding exactly 1280x720 qualify, in table order, with the requested
    // format moved to the front. Step 8 reaches 640 + 8*80 = 1280 and 480 + 8*30 = 720. Step 7
    // cannot reach 1280, since 640 is not a multiple of 7.
    const std::vector<CandidateCase> cases = {
        {"MJPEG only at the size",
         {discrete(fmt::YUYV, 640, 480), discrete(fmt::MJPEG, 1280, 720)},
         fmt::RGB24,
         {fmt::MJPEG}},
        {"table order, not the camera's",
         {discrete(fmt::MJPEG, 1280, 720), discrete(fmt::YUYV, 1280, 720)},
         fmt::RGB24,
         {fmt::YUYV, fmt::MJPEG}},
        {"requested format first",
         {discrete(fmt::YUYV, 1280, 720), discrete(fmt::MJPEG, 1280, 720)},
         fmt::MJPEG,
         {fmt::MJPEG, fmt::YUYV}},
        {"formats that cannot be shown are skipped",
         {discrete(fmt::YVYU, 1280, 720), discrete(fmt::GREY, 1280, 720)},
         fmt::RGB24,
         {fmt::GREY}},
        {"a stepped range holding the size",
         {stepwise(fmt::UYVY, 640, 1920, 8, 480, 1080, 8)},
         fmt::RGB24,
         {fmt::UYVY}},
        {"a stepped range missing the size", {stepwise(fmt::UYVY, 640, 1920, 7, 480, 1080, 7)}, fmt::RGB24, {}},
        // Outside the table: found by the nearest-size search instead.
        {"a format the table does not name", {discrete(fmt::NV12, 1280, 720)}, fmt::RGB24, {}},
        {"nothing at the size", {discrete(fmt::YUYV, 640, 480)}, fmt::RGB24, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exactSizeCandidates(c.caps, 1280, 720, c.requested), c.expected) << c.what;
}

struct NearestCase
{
    const char* what;
    std::vector<Capability> caps;
    int w, h;
    SizeChoice expected;
};

TEST(FormatChoice, NearestSize)
{
    // nearestSize picks, across all capabilities it can decode, the grid size closest to the
    // request. Discrete 1280x960 differs only by 240 in height; 1024x768 differs by 256 in width
    // and 48 in height. A range whose minimum is above the request clamps to 1920x1080. Both
    // 1280x700 and 1280x740 are 20 away, so the earlier wins. A zero step and YVYU are skipped,
    // leaving GREY 320x240. An empty list gives found false and zeros.
    const std::vector<NearestCase> cases = {
        {"step that divides the range",
         {stepwise(fmt::YUYV, 640, 1920, 8, 480, 1080, 8)},
         1280,
         720,
         {true, fmt::YUYV, 1280, 720}},
        // 640 + 7k: 1277 is 3 away, 1284 is 4; 480 + 7k: 718 is 2 away, 725 is 5.
        {"step that does not divide",
         {stepwise(fmt::YUYV, 640, 1920, 7, 480, 1080, 7)},
         1280,
         720,
         {true, fmt::YUYV, 1277, 718}},
        // The last reachable width is 640 + 7*51 = 997, not the maximum 1000.
        {"maximum off the grid",
         {stepwise(fmt::MJPEG, 640, 1000, 7, 480, 600, 7)},
         1280,
         720,
         {true, fmt::MJPEG, 997, 599}},
        {"below the minimum",
         {stepwise(fmt::YUYV, 1920, 3840, 16, 1080, 2160, 16)},
         1280,
         720,
         {true, fmt::YUYV, 1920, 1080}},
        {"nearest of discrete sizes",
         {discrete(fmt::YUYV, 1024, 768), discrete(fmt::YUYV, 1280, 960)},
         1280,
         720,
         {true, fmt::YUYV, 1280, 960}},
        {"earlier capability wins a tie",
         {discrete(fmt::MJPEG, 1280, 700), discrete(fmt::YUYV, 1280, 740)},
         1280,
         720,
         {true, fmt::MJPEG, 1280, 700}},
        {"the smaller of two grid sizes at the same distance",
         {stepwise(fmt::YUYV, 1270, 1290, 20, 720, 720, 1)},
         1280,
         720,
         {true, fmt::YUYV, 1270, 720}},
        {"exact size wins over an earlier near one",
         {discrete(fmt::YUYV, 1280, 722), discrete(fmt::MJPEG, 1280, 720)},
         1280,
         720,
         {true, fmt::MJPEG, 1280, 720}},
        {"zero step and undecodable formats are ignored",
         {stepwise(fmt::YUYV, 640, 1920, 0, 480, 1080, 8), discrete(fmt::YVYU, 1280, 720),
          discrete(fmt::GREY, 320, 240)},
         1280,
         720,
         {true, fmt::GREY, 320, 240}},
        {"a format outside the table at the exact size",
         {discrete(fmt::YUYV, 640, 480), discrete(fmt::NV12, 1280, 720)},
         1280,
         720,
         {true, fmt::NV12, 1280, 720}},
        {"no capability", {}, 1280, 720, {false, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SizeChoice got = nearestSize(c.caps, c.w, c.h);
        EXPECT_EQ(got.found, c.expected.found) << c.what;
        // Formats are compared as text so a failure shows readable format names.
        EXPECT_EQ(fourccText(got.fourcc), fourccText(c.expected.fourcc)) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
    }
}

TEST(FrameSize, BufferBytesPerPixelFitWhatIsWritten)
{
    // This is the buffer the converter writes, not the camera's layout. Y16 takes three bytes with
    // the last argument true and two with it false. YUYV and MJPEG both come out as three.
    EXPECT_EQ(frameBytesPerPixel(fmt::GREY, true), 1);
    EXPECT_EQ(frameBytesPerPixel(fmt::Y16, true), 3);  // repeated high byte: three bytes a pixel
    EXPECT_EQ(frameBytesPerPixel(fmt::Y16, false), 2);
    EXPECT_EQ(frameBytesPerPixel(fmt::YUYV, true), 3);
    EXPECT_EQ(frameBytesPerPixel(fmt::MJPEG, true), 3);
}

TEST(FrameSize, SampleLengths)
{
    struct Case
    {
        const char* what;
        PixFormat f;
        size_t used, capacity;
        bool ok;
    };
    // YUYV 4x2 needs 16 bytes, or 12 * 2 = 24 with 12-byte rows. NV12 needs 4 * 2 * 1.5 = 12. GREY
    // needs 8, and Y16 needs 16, so 8 is short. Compressed frames accept any non-zero length that
    // fits the buffer. Zero bytes, or more than the buffer holds, are always refused.
    const Case cases[] = {
        {"whole YUYV frame", pix(fmt::YUYV, 4, 2), 16, 16, true},
        {"short YUYV frame", pix(fmt::YUYV, 4, 2), 15, 16, false},
        {"longer than the frame, inside the buffer", pix(fmt::YUYV, 4, 2), 20, 32, true},
        {"claims more than the buffer holds", pix(fmt::YUYV, 4, 2), 40, 32, false},
        {"empty", pix(fmt::YUYV, 4, 2), 0, 32, false},
        {"padded rows count", pix(fmt::YUYV, 4, 2, 12), 16, 32, false},
        {"padded rows whole", pix(fmt::YUYV, 4, 2, 12), 24, 32, true},
        {"planar 4:2:0", pix(fmt::NV12, 4, 2), 12, 12, true},
        {"planar 4:2:0 short", pix(fmt::NV12, 4, 2), 11, 12, false},
        {"grey", pix(fmt::GREY, 4, 2), 8, 8, true},
        {"16-bit grey short", pix(fmt::Y16, 4, 2), 8, 16, false},
        {"compressed any length", pix(fmt::MJPEG, 640, 480), 1000, 614400, true},
        {"compressed past the buffer", pix(fmt::MJPEG, 640, 480), 614401, 614400, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sampleLengthOk(c.f, c.used, c.capacity), c.ok) << c.what;
}

// ---------------------------------------------------------------------------
// Colour conversion

namespace {

struct Rgb
{
    // Expected output colour, as ints so EXPECT_NEAR works without unsigned wrap.
    int r, g, b;
};

// BT.601 studio-swing YUV of a few colours, as cameras send them.
struct Yuv
{
    uint8_t y, u, v;
};
const Yuv kRedYuv = {81, 90, 240};
const Yuv kWhiteYuv = {235, 128, 128};
const Rgb kRed = {255, 0, 0};
const Rgb kWhite = {255, 255, 255};

// Each row is made of two-pixel groups, 2 * w bytes in all, so 16 bytes for w = 8. YUYV orders a
// group Y U Y V, and UYVY orders it U Y V Y. Groups with x below w / 2 take the left colour.
std::vector<uint8_t> yuyv(int w, int h, Yuv left, Yuv right, bool uyvy)
{
    // Two-pixel groups: the left half of the frame one colour, the right another.
    std::vector<uint8_t> s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            Yuv c = x < w / 2 ? left : right;
            if (uyvy)
                s.insert(s.end(), {c.u, c.y, c.v, c.y});
            else
                s.insert(s.end(), {c.y, c.u, c.y, c.v});
        }
    return s;
}

// An 8x4 frame gives 32 luma bytes and 8 bytes per chroma plane, 48 in all. YUV420 stores U then V
// and YVU420 stores V then U. NV12 interleaves U,V pairs and NV21 interleaves V,U.
std::vector<uint8_t> planar420(int w, int h, Yuv c, uint32_t f)
{
    std::vector<uint8_t> s(static_cast<size_t>(w) * h, c.y);
    const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
    if (f == fmt::YUV420 || f == fmt::YVU420) {
        std::vector<uint8_t> u(chroma, c.u), v(chroma, c.v);
        auto& first = f == fmt::YUV420 ? u : v;
        auto& second = f == fmt::YUV420 ? v : u;
        s.insert(s.end(), first.begin(), first.end());
        s.insert(s.end(), second.begin(), second.end());
    } else {
        for (size_t i = 0; i < chroma; ++i) {
            if (f == fmt::NV12)
                s.insert(s.end(), {c.u, c.v});
            else
                s.insert(s.end(), {c.v, c.u});
        }
    }
    return s;
}

// Encodes a solid-colour image with libjpeg into memory at quality 95, repeating one row for every
// scanline. jpeg_mem_dest allocates the output buffer, which is copied out and then released with
// free after the compressor is destroyed.
std::vector<uint8_t> solidJpeg(int w, int h, Rgb c)
{
    jpeg_compress_struct ci{};
    jpeg_error_mgr jerr{};
    ci.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&ci);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&ci, &out, &size);
    ci.image_width = static_cast<JDIMENSION>(w);
    ci.image_height = static_cast<JDIMENSION>(h);
    ci.input_components = 3;
    ci.in_color_space = JCS_RGB;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, 95, TRUE);
    jpeg_start_compress(&ci, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<uint8_t>(c.r);
        row[3 * x + 1] = static_cast<uint8_t>(c.g);
        row[3 * x + 2] = static_cast<uint8_t>(c.b);
    }
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    std::vector<uint8_t> jpg(out, out + size);
    jpeg_destroy_compress(&ci);
    std::free(out);
    return jpg;
}

// Compares the first three bytes as red, green and blue within tol.
void expectNear(const uint8_t* px, Rgb want, int tol, const std::string& what)
{
    EXPECT_NEAR(px[0], want.r, tol) << what << " red";
    EXPECT_NEAR(px[1], want.g, tol) << what << " green";
    EXPECT_NEAR(px[2], want.b, tol) << what << " blue";
}

struct LayoutCase
{
    const char* what;
    uint32_t f;
    int w, h;
    std::vector<uint8_t> sample;
    Rgb left, right;  // expected colour of the left and right halves
    int tol;
    // Zero means tightly packed rows.
    uint32_t bpl = 0;
};

std::vector<LayoutCase> layoutCases()
{
    // The tolerance is 4 for YUV input to cover rounding, 0 for RGB input that must come through
    // exactly, and 6 for lossy JPEG.
    std::vector<LayoutCase> c;
    c.push_back({"YUYV", fmt::YUYV, 8, 2, yuyv(8, 2, kRedYuv, kWhiteYuv, false), kRed, kWhite, 4});
    c.push_back({"UYVY", fmt::UYVY, 8, 2, yuyv(8, 2, kWhiteYuv, kRedYuv, true), kWhite, kRed, 4});
    for (uint32_t f : {fmt::YUV420, fmt::YVU420, fmt::NV12, fmt::NV21})
        c.push_back({"4:2:0 planar", f, 8, 4, planar420(8, 4, kRedYuv, f), kRed, kRed, 4});
    {
        std::vector<uint8_t> s;
        for (int i = 0; i < 8; ++i)
            s.insert(s.end(), {10, 20, 30});
        c.push_back({"RGB24", fmt::RGB24, 4, 2, s, {10, 20, 30}, {10, 20, 30}, 0});
        // The same bytes read as blue, green, red give 30, 20, 10.
        c.push_back({"BGR24", fmt::BGR24, 4, 2, s, {30, 20, 10}, {30, 20, 10}, 0});
    }
    {
        std::vector<uint8_t> s;
        for (int i = 0; i < 8; ++i)
            s.insert(s.end(), {0x00, 0xF8});  // 5-6-5 red, little-endian
        c.push_back({"RGB565", fmt::RGB565, 4, 2, s, kRed, kRed, 0});
        std::vector<uint8_t> t;
        for (int i = 0; i < 8; ++i)
            t.insert(t.end(), {0x00, 0xFC});  // 1-5-5-5 red
        c.push_back({"RGB555", fmt::RGB555, 4, 2, t, kRed, kRed, 0});
    }
    {
        // Rows padded to 24 bytes: the padding must be skipped.
        std::vector<uint8_t> s;
        // Each row holds 16 pixel bytes followed by 8 padding bytes of 0x55. If the padding were
        // read as pixels, the right half would come out in the wrong colour.
        for (int y = 0; y < 2; ++y) {
            auto row = yuyv(8, 1, kRedYuv, kWhiteYuv, false);
            s.insert(s.end(), row.begin(), row.end());
            s.insert(s.end(), 8, 0x55);
        }
        c.push_back({"YUYV with padded rows", fmt::YUYV, 8, 2, s, kRed, kWhite, 4, 24});
    }
    // A 16x16 solid JPEG, checked with tolerance 6 because the encoding is lossy.
    c.push_back({"MJPEG", fmt::MJPEG, 16, 16, solidJpeg(16, 16, {200, 40, 60}), {200, 40, 60}, {200, 40, 60}, 6});
    return c;
}

}  // namespace

TEST(ColourConversion, EveryLayoutToRgb24AndRgb32)
{
    for (const auto& c : layoutCases()) {
        PixFormat f = pix(c.f, c.w, c.h, c.bpl);
        const std::string what = std::string(c.what) + " " + fourccText(c.f);
        // Sixteen 0xEE guard bytes after the frame reveal any write past its last row.
        std::vector<uint8_t> rgb(static_cast<size_t>(c.w) * c.h * 3 + 16, 0xEE);
        std::vector<uint8_t> scratch;
        ASSERT_TRUE(
            convertFrame(c.sample.data(), c.sample.size(), f, rgb.data(), c.w * 3, OutLayout::Rgb24, true, &scratch))
            << what;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                expectNear(&rgb[(static_cast<size_t>(y) * c.w + x) * 3], x < c.w / 2 ? c.left : c.right, c.tol,
                           what + " rgb24 at " + std::to_string(x) + "," + std::to_string(y));
        for (size_t i = static_cast<size_t>(c.w) * c.h * 3; i < rgb.size(); ++i)
            ASSERT_EQ(rgb[i], 0xEE) << what << ": wrote past the frame";

        std::vector<uint8_t> argb(static_cast<size_t>(c.w) * c.h * 4, 0);
        ASSERT_TRUE(
            convertFrame(c.sample.data(), c.sample.size(), f, argb.data(), c.w * 4, OutLayout::Rgb32, true, nullptr))
            << what;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint8_t* p = &argb[(static_cast<size_t>(y) * c.w + x) * 4];
                // Each RGB32 pixel is 0xffRRGGBB stored little-endian, so memory holds B, G, R, A,
                // and alpha must be 0xFF.
                const uint8_t rgbOrder[3] = {p[2], p[1], p[0]};  // 0xffRRGGBB in memory: B, G, R, A
                expectNear(rgbOrder, x < c.w / 2 ? c.left : c.right, c.tol, what + " rgb32");
                EXPECT_EQ(p[3], 0xFF) << what;
            }
    }
}

TEST(ColourConversion, GreyStaysOneBytePerPixel)
{
    const uint8_t grey[8] = {0, 30, 60, 90, 120, 150, 200, 255};
    std::vector<uint8_t> out(8 + 4, 0xEE);
    // GREY to Rgb24 writes one byte per pixel, and 4 bytes per row for width 4. The output equals
    // the input, and the guard byte after it is untouched.
    ASSERT_TRUE(convertFrame(grey, 8, pix(fmt::GREY, 4, 2), out.data(), 4, OutLayout::Rgb24, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out.data(), grey, 8));
    EXPECT_EQ(out[8], 0xEE);
    std::vector<uint8_t> argb(32);
    ASSERT_TRUE(convertFrame(grey, 8, pix(fmt::GREY, 4, 2), argb.data(), 16, OutLayout::Rgb32, true, nullptr));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(argb[4 * i], grey[i]);  // full range: no studio-swing stretch
        EXPECT_EQ(argb[4 * i + 1], grey[i]);
        EXPECT_EQ(argb[4 * i + 2], grey[i]);
    }
}

// Samples are little-endian, so 0x12AB keeps its high byte 0x12 three times, 0xFF00 gives 0xFF and
// 0x00FF gives 0x00. With false, the 8 raw bytes are copied unchanged at 2 * 2 bytes per row.
TEST(ColourConversion, SixteenBitGreyRepeatsTheHighByteOrStaysRaw)
{
    const uint8_t y16[8] = {0xAB, 0x12, 0xCD, 0x34, 0x00, 0xFF, 0xFF, 0x00};  // little-endian samples
    std::vector<uint8_t> rgb(12 + 3, 0xEE);
    ASSERT_TRUE(convertFrame(y16, 8, pix(fmt::Y16, 2, 2), rgb.data(), 6, OutLayout::Rgb24, true, nullptr));
    const uint8_t want[12] = {0x12, 0x12, 0x12, 0x34, 0x34, 0x34, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(rgb.data(), want, 12));
    EXPECT_EQ(rgb[12], 0xEE);
    std::vector<uint8_t> raw(8 + 2, 0xEE);
    ASSERT_TRUE(convertFrame(y16, 8, pix(fmt::Y16, 2, 2), raw.data(), 4, OutLayout::Rgb24, false, nullptr));
    EXPECT_EQ(0, std::memcmp(raw.data(), y16, 8));
    EXPECT_EQ(raw[8], 0xEE);
}

TEST(ColourConversion, BrokenSamplesAreRefusedWithoutReadingPastThem)
{
    std::vector<uint8_t> out(16 * 16 * 4);
    auto jpg = solidJpeg(16, 16, kRed);
    PixFormat f = pix(fmt::MJPEG, 16, 16);
    // The JPEG is 16x16 but the format claims 32x16, so the sizes disagree.
    EXPECT_FALSE(convertFrame(jpg.data(), jpg.size(), pix(fmt::MJPEG, 32, 16), out.data(), 32 * 4, OutLayout::Rgb32,
                              true, nullptr))
        << "a JPEG of another size";
    // 500 bytes of 0x42 are not a JPEG at all.
    std::vector<uint8_t> garbage(500, 0x42);
    EXPECT_FALSE(convertFrame(garbage.data(), garbage.size(), f, out.data(), 64, OutLayout::Rgb32, true, nullptr));
    EXPECT_FALSE(convertFrame(jpg.data(), 10, f, out.data(), 64, OutLayout::Rgb32, true, nullptr));
    EXPECT_FALSE(convertFrame(jpg.data(), jpg.size() / 2, f, out.data(), 64, OutLayout::Rgb32, true, nullptr))
        << "a frame cut off half way";
    EXPECT_FALSE(convertFrame(jpg.data(), jpg.size() / 2, f, out.data(), 48, OutLayout::Rgb24, true, nullptr));
    // The YUYV sample loses its last byte, leaving 31 of the 32 bytes an 8x2 frame needs.
    auto short_ = yuyv(8, 2, kRedYuv, kRedYuv, false);
    short_.resize(short_.size() - 1);
    EXPECT_FALSE(convertFrame(short_.data(), short_.size(), pix(fmt::YUYV, 8, 2), out.data(), 32, OutLayout::Rgb32,
                              true, nullptr));
    EXPECT_FALSE(convertFrame(garbage.data(), garbage.size(), pix(fmt::YVYU, 8, 2), out.data(), 32, OutLayout::Rgb32,
                              true, nullptr))
        << "a layout without a decoder";
}

TEST(ColourConversion, DamagedJpegStreamsNeverCrashTheDecoder)
{
    // A real frame with bytes flipped or cut at many places: each either
    // decodes or is refused, and nothing is read or written out of bounds.
    // The decoder is handed a length short of the buffer, whose rest still
    // holds the frame: a read past the length would complete a cut frame.
    // The output buffers end in guard bytes a write past the rows would change.
    const auto jpg = solidJpeg(32, 16, {30, 160, 90});
    PixFormat f = pix(fmt::MJPEG, 32, 16);
    const size_t guard = 64;
    std::vector<uint8_t> argb(32 * 16 * 4 + guard), rgb(32 * 16 * 3 + guard);
    int refused = 0;
    // Decodes into both layouts, resetting the guards to 0xA5 first and checking them after. It
    // counts each refusal and returns true only when both layouts succeed.
    auto decode = [&](const std::vector<uint8_t>& src, size_t len) {
        bool all = true;
        for (auto* out : {&argb, &rgb}) {
            const bool is32 = out == &argb;
            std::fill(out->end() - guard, out->end(), 0xA5);
            const bool ok = convertFrame(src.data(), len, f, out->data(), 32 * (is32 ? 4 : 3),
                                         is32 ? OutLayout::Rgb32 : OutLayout::Rgb24, true, nullptr);
            EXPECT_TRUE(std::all_of(out->end() - guard, out->end(), [](uint8_t b) { return b == 0xA5; }))
                << (is32 ? "RGB32" : "RGB24") << " output written past its rows, " << len << " bytes in";
            all = all && ok;
            refused += ok ? 0 : 1;
        }
        return all;
    };
    // Cut anywhere in the entropy-coded data, the frame is refused.
    size_t scan = 0;
    // Finds the start-of-scan marker FF DA; when it appears more than once, the last one is kept.
    for (size_t i = 0; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    // Every length from the scan marker up to, but not including, the final two bytes drops the
    // end-of-image marker. Each such cut must be refused in both layouts.
    for (size_t len = scan; len < jpg.size() - 2; ++len)
        EXPECT_FALSE(decode(jpg, len)) << "cut to " << len << " of " << jpg.size() << " bytes";
    // The count is reset so the check after the damage rounds counts only their refusals.
    refused = 0;

    // A fixed-seed linear congruential generator damages the same frames every run. Each round
    // overwrites 1 to 8 bytes and decodes a length between 1 and the full size.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = jpg;
        const int flips = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < flips; ++i)
            bad[next() % bad.size()] = static_cast<uint8_t>(next() >> 16);
        decode(bad, 1 + next() % bad.size());
    }
    // Some damaged frames must be refused. The intact frame must still decode in both layouts,
    // showing the harness itself does not refuse everything.
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(decode(jpg, jpg.size()));
}
