// Pictures into image buffers and buffers into DIBs: the readers against
// djpeg and ImageMagick, the size modes, 16-bit and offset buffers brought
// to 32 bits at (0, 0), the DIB reduction rule, the key colour, and 1 x 1,
// empty and hostile inputs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseTestApp.h"
#include "EngineHost.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "OvkYTccb.h"
#include "OvkZPixel.h"
#include "TestSupport.h"

namespace {
namespace cbct_calc_picture_test {

using corvane_test::TempFolder;

// A buffer of 4- or 8-byte pixels with the given pixels written over rect.
OvkZTccb* Buffer(int pixelSize, const OvkZRect& rect, const std::vector<uint8_t>& pixels)
{
    // A new buffer has an empty rectangle and takes its extent from what is written, so an empty
    // rect leaves it empty. The caller owns the result and has to release it with DeleteTccb; on a
    // failed write it is released here.
    OvkZTccb* b = CBCT_Calc::CreateWhiteTccb(pixelSize);
    if (b == nullptr)
        return nullptr;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The source rectangle starts at (0, 0) even when rect does not, so the same pixel array can
    // be placed at any offset. It must hold w * h * pixelSize bytes.
    if (w > 0 && h > 0 && b->WriteRect(rect, OvkZRect(0, 0, w, h), pixels.data(), OvkZArraySize(w, h)) != kOvkOk) {
        CBCT_Calc::DeleteTccb(b);
        return nullptr;
    }
    return b;
}

// Pixel (x, y) = (x, y, x ^ y, 255) in bytes.
std::vector<uint8_t> Pattern(int w, int h)
{
    // The cast comes before the multiplication so that the size is computed as size_t and not as
    // int.
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
            // Coordinates are kept modulo 256, so expected values have to be cut to a byte as
            // well: column 260 reads as 4. Pixel (5, 3) becomes 5, 3, 6, 255.
            q[0] = static_cast<uint8_t>(x);
            q[1] = static_cast<uint8_t>(y);
            q[2] = static_cast<uint8_t>(x ^ y);
            q[3] = 255;
        }
    return p;
}

// Returns the pixels of the buffer's own rectangle, packed from its top-left corner, so the offset
// is lost and has to be checked separately. The array has four bytes per pixel, which fits 32-bit
// buffers only. An empty result means either an empty buffer or a failed read.
std::vector<uint8_t> Pixels(OvkZTccb* b)
{
    const OvkZRect r = b->GetRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    if (w > 0 && h > 0 && b->ReadRect(r, OvkZRect(0, 0, w, h), p.data(), OvkZArraySize(w, h)) != kOvkOk)
        p.clear();
    return p;
}

// Buffers go back through CBCT_Calc and not through a plain delete, so each one a test receives is
// put into a Held, which also covers the early return of a failed ASSERT.
struct Deleter {
    void operator()(OvkZTccb* b) const { CBCT_Calc::DeleteTccb(b); }
};
typedef std::unique_ptr<OvkZTccb, Deleter> Held;

// The divisor the DIB members use (kept here as the rule states it).
int Reduction(int w, int h, int factor)
{
    // The larger of the two sides does not help: one side below 100 switches the reduction off
    // completely.
    if (factor <= 1 || w < 100 || h < 100)
        return 1;
    // Tries the requested factor first and then smaller ones until both sides keep at least 100
    // pixels. For 1000 x 380 and factor 4, 380 / 4 = 95 is too small, and 380 / 3 = 126 gives n =
    // 3. A 150 x 150 picture fails at every step and falls through to 1.
    for (int n = factor; n > 1; --n)
        if (w / n >= 100 && h / n >= 100)
            return n;
    return 1;
}

// Holds the engine host for the length of one test. It is a member of the fixture, so the buffers
// held in a test body are released before the host goes away.
class PictureFixture : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a ready
    // engine.
    void SetUp() override { ASSERT_TRUE(m_host.Ready()); }
    EngineHost m_host;
};

TEST_F(PictureFixture, DibReductionRule)
{
    // dw and dh are the expected sides after integer division by the chosen n; a remainder is
    // dropped, as in 251 / 2 = 125.
    struct Case {
        int w, h, factor, dw, dh;
    } cases[] = {
        {1000, 380, 4, 333, 126},  // 380 / 4 is below 100: n = 3
        {90, 2000, 4, 90, 2000},   // a side below 100: n = 1
        {251, 251, 2, 125, 125},  {400, 400, 1, 400, 400}, {400, 400, 4, 100, 100}, {1, 1, 8, 1, 1},
    };
    for (const Case& c : cases) {
        Held b(Buffer(4, OvkZRect(0, 0, c.w, c.h), Pattern(c.w, c.h)));
        ASSERT_TRUE(b);
        // Header and pixels come from two separate calls, and each works out the reduction for
        // itself. Both need the same buffer and factor, or the header would describe other pixels
        // than those returned.
        BITMAPINFO* info = CBCT_Calc::GetBMPInfo(b.get(), c.factor);
        BYTE* bits = CBCT_Calc::GetDIBData(b.get(), c.factor);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(info->bmiHeader.biWidth, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(info->bmiHeader.biHeight, c.dh) << c.w << "x" << c.h;
        EXPECT_EQ(info->bmiHeader.biBitCount, 32);
        // Rows of 32-bit pixels already end on a four-byte boundary, so the size has no padding in
        // it.
        EXPECT_EQ(info->bmiHeader.biSizeImage, static_cast<DWORD>(c.dw * c.dh * 4));
        // For this format the colour table holds three channel masks instead of palette entries.
        // Red in 0xFF0000 and blue in 0xFF means blue, green, red order in memory.
        const DWORD* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
        EXPECT_EQ(masks[0], 0xFF0000u);
        EXPECT_EQ(masks[2], 0xFFu);
        // Rows at a multiple of n from the bottom row and columns at a
        // multiple of n from the left are sampled; the topmost sampled row
        // lies in the block's last row.
        const int n = Reduction(c.w, c.h, c.factor);
        // Pattern stores the source row in byte 1 and the source column in byte 0, so a sampled
        // pixel tells where it came from. For 380 rows and n = 3 the expected top row is 379 % 3 =
        // 1.
        const int topRow = (c.h - 1) % n;
        // A DIB with a positive height is stored bottom row first, so the top row of the picture
        // is the last one in memory.
        const BYTE* top = bits + static_cast<size_t>(c.dh - 1) * c.dw * 4;
        EXPECT_EQ(top[0], 0);
        EXPECT_EQ(top[1], topRow);
        if (c.dw > 1) {
            // The second pixel of the row must come from column n, which shows that columns are
            // skipped by the same step as rows.
            EXPECT_EQ(top[4], static_cast<BYTE>(n));
        }
        if (c.dh > 1) {  // the row below the top sample is n rows down
            // The next lower row lies before the top one in memory, so the offset is negative and
            // must be computed in a signed type.
            EXPECT_EQ(top[-static_cast<ptrdiff_t>(c.dw) * 4 + 1], static_cast<BYTE>(topRow + n));
        }
        // The caller owns both results. The header was handed out as a BITMAPINFO pointer but is
        // released as a BYTE array, like the bits.
        delete[] reinterpret_cast<BYTE*>(info);
        delete[] bits;
    }
    EXPECT_EQ(CBCT_Calc::GetBMPInfo(nullptr, 1), nullptr);
    EXPECT_EQ(CBCT_Calc::GetDIBData(nullptr, 1), nullptr);
}

TEST_F(PictureFixture, EmptyAndOneByOneBuffers)
{
    // Nothing has been written, so the rectangle is empty. The DIB members then answer null, but
    // CopyTccb still gives a buffer, itself empty; a null copy therefore does not stand for an
    // empty source.
    Held empty(CBCT_Calc::CreateWhiteTccb(4));
    ASSERT_TRUE(empty);
    EXPECT_EQ(CBCT_Calc::GetBMPInfo(empty.get(), 1), nullptr);
    EXPECT_EQ(CBCT_Calc::GetDIBData(empty.get(), 1), nullptr);
    Held copy(CBCT_Calc::CopyTccb(empty.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetRect().right - copy->GetRect().left, 0);
    CBCT_Calc::SetAlphaBlend(empty.get(), empty.get(), RGB(0, 0, 0));  // nothing to copy, nothing happens

    Held one(Buffer(4, OvkZRect(0, 0, 1, 1), {1, 2, 3, 4}));
    ASSERT_TRUE(one);
    Held oneCopy(CBCT_Calc::CopyTccb(one.get()));
    ASSERT_TRUE(oneCopy);
    EXPECT_EQ(Pixels(oneCopy.get()), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Null here means that no conversion was needed, not that one failed. A caller has to go on
    // using its own buffer, which is left as it was.
    EXPECT_EQ(CBCT_Calc::ConvertTccb(static_cast<OvkYTccb*>(one.get())), nullptr);  // already 32-bit
    EXPECT_EQ(Pixels(one.get()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(CBCT_Calc::CopyTccb(nullptr), nullptr);
    EXPECT_EQ(CBCT_Calc::ConvertTccb(nullptr), nullptr);
}

TEST_F(PictureFixture, SixteenBitAndOffsetBuffersComeToThirtyTwoBitsAtTheOrigin)
{
    // 8-byte pixels: four 16-bit channels; the high bytes are kept.
    std::vector<uint8_t> wide(2 * 1 * 8);
    // Each channel keeps its high byte without rounding: 0x1234 gives 0x12 and 0x00FF gives 0x00.
    // The fourth channel is not taken over, since 0x0000 in the first pixel comes out as 255.
    const uint16_t values[8] = {0x1234, 0xABCD, 0xFF01, 0x0000, 0x00FF, 0x8000, 0x7FFF, 0xFFFF};
    memcpy(wide.data(), values, sizeof values);
    Held deep(Buffer(8, OvkZRect(0, 0, 2, 1), wide));
    ASSERT_TRUE(deep);
    // The conversion returns a second buffer and leaves the first with its owner, so both are held
    // and released.
    Held converted(CBCT_Calc::ConvertTccb(static_cast<OvkYTccb*>(deep.get())));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->GetPixelSize(), 4);
    EXPECT_EQ(Pixels(converted.get()), (std::vector<uint8_t>{0x12, 0xAB, 0xFF, 255, 0x00, 0x80, 0x7F, 255}));

    // The buffer covers columns 10 to 12 and rows 10 to 11. The copy must have the same 3 x 2
    // pixels with its corner moved to (0, 0).
    Held offset(Buffer(4, OvkZRect(10, 10, 13, 12), Pattern(3, 2)));
    ASSERT_TRUE(offset);
    Held moved(CBCT_Calc::CopyTccb(offset.get()));
    ASSERT_TRUE(moved);
    const OvkZRect r = moved->GetRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(Pixels(moved.get()), Pattern(3, 2));
}

TEST_F(PictureFixture, KeyColourBecomesTransparent)
{
    // The first and the last pixel have the key colour with alpha 200 and 9; both must become 0,
    // so alpha plays no part in the match. The second differs by one in a single channel and must
    // keep its 200, so the match is exact.
    std::vector<uint8_t> p = {255, 0, 255, 200, 254, 0, 255, 200, 0, 0, 0, 77, 255, 0, 255, 9};
    Held source(Buffer(4, OvkZRect(0, 0, 4, 1), p));
    Held target(Buffer(4, OvkZRect(0, 0, 4, 1), std::vector<uint8_t>(16, 1)));
    ASSERT_TRUE(source && target);
    CBCT_Calc::SetAlphaBlend(target.get(), source.get(), RGB(255, 0, 255));
    // The target was filled with 1, and none of these bytes remain: the colours are copied over,
    // not mixed with what was there.
    EXPECT_EQ(Pixels(target.get()),
              (std::vector<uint8_t>{255, 0, 255, 0, 254, 0, 255, 200, 0, 0, 0, 77, 255, 0, 255, 0}));
    // A null target or source must be accepted without effect; there is no result to check, so the
    // test passes if the calls return.
    CBCT_Calc::SetAlphaBlend(nullptr, source.get(), 0);
    CBCT_Calc::SetAlphaBlend(target.get(), nullptr, 0);
}

// ---------------------------------------------------------------------------
// Files

bool Tools()
{
    // One missing tool is enough to answer false, and the caller then skips its test instead of
    // failing it.
    for (const char* t : {"convert", "djpeg", "tiffcp"})
        if (!corvane_test::HostToolAvailable(t))
            return false;
    return true;
}

// Runs the script inside the temporary folder, so it can use bare file names. Steps joined with &&
// stop at the first one that fails, which lets a test check the whole chain by comparing one
// result with 0.
int Shell(const TempFolder& folder, const std::string& script)
{
    return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script);
}

// The picture as blue, green, red bytes (a P6 file's pixels reordered).
std::vector<uint8_t> ReadPpm(const std::string& path, int* w, int* h)
{
    std::vector<uint8_t> file;
    if (!corvane_test::ReadWholeFile(path, &file))
        return {};
    int maxval = 0, consumed = 0;
    // %n stores how many characters the header took but is not counted in the result of sscanf, so
    // a good header gives 3 and not 4.
    if (sscanf(reinterpret_cast<const char*>(file.data()), "P6 %d %d %d%n", w, h, &maxval, &consumed) != 3)
        return {};
    // Exactly one whitespace byte separates the header from the pixels. Skipping further
    // whitespace could swallow a first pixel whose value happens to be that of a blank or a line
    // feed.
    const size_t start = static_cast<size_t>(consumed) + 1;
    std::vector<uint8_t> bgr;
    // Stops at the end of the file or after w * h pixels, whichever comes first. A truncated file
    // gives a short array, which the size checks in the tests catch.
    for (size_t i = start; i + 2 < file.size() + 0 && bgr.size() < static_cast<size_t>(*w) * *h * 3; i += 3) {
        bgr.push_back(file[i + 2]);
        bgr.push_back(file[i + 1]);
        bgr.push_back(file[i]);
    }
    return bgr;
}

TEST_F(PictureFixture, ReadersAgreeWithTheTools)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, djpeg or tiffcp is missing";
    TempFolder folder;
    // JPEG loses detail, so a.jpg is compared with what djpeg makes of the same file and not with
    // src.ppm. The other formats here are lossless and must give back src.ppm.
    ASSERT_EQ(Shell(folder, "convert -size 37x23 gradient:red-blue -swirl 90 -depth 8 src.ppm && "
                            "convert src.ppm -quality 90 a.jpg && djpeg -pnm a.jpg > a.ppm && "
                            "convert src.ppm b.bmp && convert src.ppm c.png && "
                            "convert src.ppm -compress none d.tif && tiffcp -c lzw d.tif e.tif"),
              0);
    int w = 0, h = 0;
    const std::vector<uint8_t> source = ReadPpm(folder.File("src.ppm"), &w, &h);
    const std::vector<uint8_t> decoded = ReadPpm(folder.File("a.ppm"), &w, &h);
    ASSERT_EQ(source.size(), 37u * 23u * 3u);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* expected;
        // Two JPEG decoders may round differently, so a.jpg may be off by up to 6 in a channel;
        // the lossless files get no slack.
        int tolerance;
    } cases[] = {{"a.jpg", &decoded, 6},
                 {"b.bmp", &source, 0},
                 {"c.png", &source, 0},
                 {"d.tif", &source, 0},
                 // LZW: refused by the engine, read by the general loader.
                 {"e.tif", &source, 0}};
    for (const Case& c : cases) {
        Held read(CBCT_Calc::ReadImageFile(folder.File(c.name).c_str(), 0, 0, -1, -1));
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->GetPixelSize(), 4) << c.name;
        const std::vector<uint8_t> p = Pixels(read.get());
        ASSERT_EQ(p.size(), 37u * 23u * 4u) << c.name;
        int worst = 0;
        // The buffer has four bytes per pixel and the reference three, so the two indices advance
        // at different rates and alpha is left out of the comparison.
        for (size_t i = 0, j = 0; i < p.size(); i += 4, j += 3)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, abs(p[i + k] - (*c.expected)[j + k]));
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

// The reads of the picture view, the slide show and the printed page give
// a camera JPEG (Exif with a thumbnail) upright, as ImageMagick's
// -auto-orient shows it: the engine is started as the program starts it.
TEST_F(PictureFixture, CameraPicturesComeUprightByTheirOrientation)
{
    if (!Tools() || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick, djpeg, tiffcp or exiftool is missing";
    TempFolder folder;
    // The yellow box sits near one corner only, so a picture turned the wrong way differs clearly
    // from the reference.
    std::string make = "convert -size 64x48 gradient:red-blue -fill yellow -draw 'rectangle 4,4 20,14' -quality 95 "
                       "src.jpg && convert src.jpg -resize 32x24 t.jpg";
    // These Exif values stand for upright, a half turn and the two quarter turns. With 6 and 8 the
    // sides change places, so the 64 x 48 file must come out as 48 x 64.
    for (int o : {1, 3, 6, 8})
        make += " && exiftool -q -n -Make=Cam -Orientation=" + std::to_string(o) + " '-ThumbnailImage<=t.jpg' -o o" +
                std::to_string(o) + ".jpg src.jpg && convert o" + std::to_string(o) + ".jpg -auto-orient o" +
                std::to_string(o) + ".ppm";
    ASSERT_EQ(Shell(folder, make), 0);
    for (int o : {1, 3, 6, 8}) {
        const std::string name = "o" + std::to_string(o);
        int w = 0, h = 0;
        const std::vector<uint8_t> upright = ReadPpm(folder.File(name + ".ppm"), &w, &h);
        // The byte count is the same for 64 x 48 and 48 x 64, so it proves only that the reference
        // was read; the turn shows in the width and height checked below.
        ASSERT_EQ(upright.size(), 64u * 48u * 3u) << name;
        // Both ways of reading, ReadImageFile and ReadRawImage, must turn the same file alike.
        for (int raw : {0, 1}) {
            Held read(raw != 0 ? CBCT_Calc::ReadRawImage(folder.File(name + ".jpg").c_str(), 1, 0, 0, nullptr, nullptr)
                               : CBCT_Calc::ReadImageFile(folder.File(name + ".jpg").c_str(), 0, 0, -1, -1));
            ASSERT_TRUE(read) << name;
            EXPECT_EQ(read->GetRect().right, w) << name;
            EXPECT_EQ(read->GetRect().bottom, h) << name;
            const std::vector<uint8_t> p = Pixels(read.get());
            ASSERT_EQ(p.size(), static_cast<size_t>(w) * h * 4) << name;
            // The mean difference per channel is limited, not the largest one, so a few pixels at
            // the sharp edges of the box may differ more between the two decoders.
            double sum = 0;
            for (size_t i = 0, j = 0; i < p.size(); i += 4, j += 3)
                for (int k = 0; k < 3; ++k)
                    sum += abs(p[i + k] - upright[j + k]);
            EXPECT_LT(sum / (static_cast<double>(w) * h * 3), 3.0) << name << (raw != 0 ? " raw read" : "");
        }
    }
}

TEST_F(PictureFixture, SixteenBitFileComesAsThirtyTwoBits)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, djpeg or tiffcp is missing";
    TempFolder folder;
    // Uncompressed with 16 bits per channel, so the reduction to four bytes per pixel has to
    // happen in the read.
    ASSERT_EQ(Shell(folder, "convert -size 9x5 gradient:red-blue -type TrueColor -depth 16 -compress none a.tif"), 0);
    Held read(CBCT_Calc::ReadImageFile(folder.File("a.tif").c_str(), 0, 0, -1, -1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPixelSize(), 4);
    EXPECT_EQ(read->GetRect().right, 9);
    EXPECT_EQ(read->GetRect().bottom, 5);
}

TEST_F(PictureFixture, SizeModes)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, djpeg or tiffcp is missing";
    TempFolder folder;
    ASSERT_EQ(Shell(folder, "convert -size 40x20 xc:'rgb(0,0,255)' a.bmp && convert -size 1x1 xc:red one.bmp"), 0);
    const std::string a = folder.File("a.bmp");
    struct Case {
        // Mode 0 keeps 40 x 20, mode 1 halves it and mode 2 quarters it, whatever the requested
        // size. Modes 3 and 4 give exactly the requested size. A width of 0 in mode 3 and the
        // unlisted mode 5 fall back to the full size.
        int mode, w, h, outW, outH;
    } cases[] = {{0, -1, -1, 40, 20}, {1, 0, 0, 20, 10}, {2, 0, 0, 10, 5}, {3, 8, 8, 8, 8},
                 {4, 8, 8, 8, 8},     {3, 0, 5, 40, 20}, {5, 3, 3, 40, 20}};
    for (const Case& c : cases) {
        Held read(CBCT_Calc::ReadImageFile(a.c_str(), 0, c.mode, c.w, c.h));
        ASSERT_TRUE(read) << c.mode;
        const OvkZRect r = read->GetRect();
        EXPECT_EQ(r.left, 0) << c.mode;
        EXPECT_EQ(r.top, 0) << c.mode;
        EXPECT_EQ(r.right, c.outW) << c.mode;
        EXPECT_EQ(r.bottom, c.outH) << c.mode;
    }
    // Mode 3 covers (red everywhere); mode 4 fits, white above and below.
    Held cover(CBCT_Calc::ReadImageFile(a.c_str(), 0, 3, 8, 8));
    // 40 x 20 fitted into 8 x 8 becomes 8 x 4, which leaves two white rows above and two below.
    Held fit(CBCT_Calc::ReadImageFile(a.c_str(), 0, 4, 8, 8));
    ASSERT_TRUE(cover && fit);
    const std::vector<uint8_t> pc = Pixels(cover.get()), pf = Pixels(fit.get());
    ASSERT_EQ(pc.size(), 8u * 8u * 4u);
    ASSERT_EQ(pf.size(), 8u * 8u * 4u);
    EXPECT_EQ(pc[0], 255);  // the blue picture (blue, green, red bytes)
    EXPECT_EQ(pc[2], 0);
    EXPECT_EQ(pf[0], 255);  // white ground at the top-left
    // White and blue both have 255 in the blue byte, so only the green byte tells the ground from
    // the picture.
    EXPECT_EQ(pf[1], 255);
    EXPECT_EQ(pf[(4 * 8 + 4) * 4 + 1], 0);    // the picture at the centre
    EXPECT_EQ(pf[(7 * 8 + 4) * 4 + 1], 255);  // white below it
    // A 1 x 1 picture halves to nothing: no buffer.
    const std::string one = folder.File("one.bmp");
    // One pixel divided by 2 or by 4 is 0, and the reader answers null instead of an empty buffer.
    EXPECT_EQ(CBCT_Calc::ReadImageFile(one.c_str(), 0, 1, -1, -1), nullptr);
    EXPECT_EQ(CBCT_Calc::ReadImageFile(one.c_str(), 0, 2, -1, -1), nullptr);
    Held oneRead(CBCT_Calc::ReadImageFile(one.c_str(), 0, 0, -1, -1));
    ASSERT_TRUE(oneRead);
    EXPECT_EQ(oneRead->GetRect().right, 1);
    EXPECT_EQ(CBCT_Calc::ReadImageFile(folder.File("none.bmp").c_str(), 0, 0, -1, -1), nullptr);
}

TEST_F(PictureFixture, RawPixelOfAFileWithoutOneAnswersZero)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, djpeg or tiffcp is missing";
    TempFolder folder;
    ASSERT_EQ(Shell(folder, "convert -size 8x8 xc:red a.jpg"), 0);
    // The starting bytes are all different and not zero, so the checks below show that a read
    // answering 0 leaves the caller's pixel alone.
    OvkZPixel32 pixel = {{9, 8, 7, 6}};
    EXPECT_EQ(CBCT_Calc::CalcGetPixelRawData(folder.File("a.jpg").c_str(), CPoint(1, 1), pixel), 0);
    EXPECT_EQ(pixel.b[0], 9);
    EXPECT_EQ(pixel.b[3], 6);
    EXPECT_EQ(CBCT_Calc::CalcGetPixelRawData(folder.File("none.trf").c_str(), CPoint(1, 1), pixel), 0);
}

TEST_F(PictureFixture, RecordReadsGiveTheNameAndPicture)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, djpeg or tiffcp is missing";
    TempFolder folder;
    ASSERT_EQ(Shell(folder, "convert -size 12x7 xc:green a.png"), 0);
    CBCT_FileData record;
    Held read(CBCT_Calc::ReadImageAndFileData(folder.File("a.png").c_str(), &record, 0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetRect().right, 12);
    EXPECT_EQ(std::string(record.m_strFileName), "a.png");
    // Without a record the call gives no picture either, although the file itself can be read.
    EXPECT_EQ(CBCT_Calc::ReadImageAndFileData(folder.File("a.png").c_str(), nullptr, 0), nullptr);
    CBCT_FileData other;
    CBCT_Calc::SetImageInfo(folder.File("a.png").c_str(), &other);
    EXPECT_EQ(std::string(other.GetPath()), folder.File("a.png"));
}

}  // namespace cbct_calc_picture_test
}  // namespace
