// Rotating one image buffer into another: quarter turns judged by
// ImageMagick, the quarter-turn tolerance, targets of another size, the
// nearest and preview qualities, the interpolating qualities, progress, and
// the rectangle tables.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "../../buffer/TccbTestSupport.h"
#include "OvkFRotate.h"
#include "TestSupport.h"

using tccb_test::MakePixels;
using tccb_test::SectionFixture;
using tccb_test::WritePicture;

namespace {
namespace ovkf_rotate_tccb_test {

// The result is tightly packed, row by row from the top left of r, four bytes a pixel; a 12 x 7
// rectangle gives 336 bytes. A failed read is recorded with EXPECT, so the caller still gets a
// vector of the full size and goes on comparing.
std::vector<uint8_t> ReadAll(OvkZTccb* b, const OvkZRect& r)
{
    std::vector<uint8_t> v(size_t(r.Width()) * r.Height() * 4);
    // The second rectangle places the pixels inside the array, whose size comes last. Starting it
    // at (0, 0) moves r's own origin out of the indices, so callers subtract r.left and r.top.
    EXPECT_EQ(b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), v.data(), OvkZArraySize(r.Width(), r.Height())),
              kOvkOk);
    return v;
}

// Packs byte 0 into the lowest bits and byte 3, the alpha, into the highest, so one comparison
// covers colour and alpha. The width must be the row length v was read with, and x and y must lie
// inside; neither is checked here.
uint32_t PixelAt(const std::vector<uint8_t>& v, int32_t width, int32_t x, int32_t y)
{
    const uint8_t* p = &v[(size_t(y) * width + x) * 4];
    // The widening cast matters for the last byte: an alpha of 128 or more shifted by 24 as an int
    // would reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Collects the bands a rotation reports and can ask it to stop. Report gets the object back
// through the context pointer, so it must outlive the call to RotateTccb.
struct Progress {
    std::vector<OvkZRect> bands;
    OvkZResult stopAt = 0;  // answer this on that call (1-based), 0 never
    static OvkZResult Report(void* context, const OvkZRect* band, const OvkZRect*)
    {
        Progress* p = static_cast<Progress*>(context);
        p->bands.push_back(*band);
        // The band is stored before the count is compared, which makes stopAt 1-based. With stopAt
        // 2 the first call answers 0 and the second 7, a value the test can recognise in the
        // result.
        return p->stopAt != 0 && int(p->bands.size()) == p->stopAt ? 7 : 0;
    }
};

}  // namespace ovkf_rotate_tccb_test
}  // namespace

// Edges are turned as plain coordinates, with y pointing down: 90 degrees takes (x, y) to (y, -x),
// so left, top, right, bottom become top, -right, bottom, -left. An angle that is no quarter turn
// gives the empty rectangle.
TEST(OvkFRotateTccb, RotateRectTable)
{
    const OvkZRect r(0, 0, 4, 2);
    EXPECT_EQ(OvkFRotate::RotateRect(r, 0, 0, 0), r);
    EXPECT_EQ(OvkFRotate::RotateRect(r, 0, 0, 90), OvkZRect(0, -4, 2, 0));
    EXPECT_EQ(OvkFRotate::RotateRect(r, 0, 0, 180), OvkZRect(-4, -2, 0, 0));
    EXPECT_EQ(OvkFRotate::RotateRect(r, 0, 0, 270), OvkZRect(-2, 0, 0, 4));
    EXPECT_EQ(OvkFRotate::RotateRect(r, 0, 0, 45), OvkZRect());
    // About another centre.
    const OvkZRect s(10, 20, 30, 25);
    // Spelled out as centre sums: (13, 7, 18, 27). The 20 x 5 rectangle becomes 5 x 20.
    EXPECT_EQ(OvkFRotate::RotateRect(s, 15, 22, 90), OvkZRect(15 - 22 + 20, 15 + 22 - 30, 15 - 22 + 25, 15 + 22 - 10));
    EXPECT_EQ(OvkFRotate::RotateRect(s, 15, 22, 180), OvkZRect(0, 19, 20, 24));
    EXPECT_EQ(OvkFRotate::RotateRect(s, 15, 22, 270), OvkZRect(12, 17, 17, 37));
}

// Checks the unrounded and the whole-pixel bounds against corners turned here by hand. Unlike
// RotateRect, the bounds enclose pixel positions, so the far corners are right - 1 and bottom - 1.
TEST(OvkFRotateTccb, RotatedBoundsTable)
{
    struct Case {
        OvkZRect rect;
        double cx, cy, angle;
    };
    // The angles cover no turn, quarter and half turns, a negative angle and 405, which is 45
    // degrees past a full turn.
    const Case cases[] = {
        {{0, 0, 10, 5}, 5, 2.5, 0},    {{0, 0, 10, 5}, 5, 2.5, 90},       {{0, 0, 10, 5}, 5, 2.5, 45},
        {{-7, 3, 20, 11}, 0, 0, -30},  {{0, 0, 1, 1}, 0.5, 0.5, 180},     {{100, 50, 400, 250}, 250, 150, 12.5},
        {{0, 0, 300, 200}, 0, 0, 270}, {{0, 0, 300, 200}, 150, 100, 405},
    };
    for (const Case& c : cases) {
        // The corner pixels turned directly.
        const double t = OvkFRotate::AngleToRadians(c.angle), co = cos(t), si = sin(t);
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        const double xs[4] = {double(c.rect.left), c.rect.right - 1.0, c.rect.right - 1.0, double(c.rect.left)};
        const double ys[4] = {double(c.rect.top), double(c.rect.top), c.rect.bottom - 1.0, c.rect.bottom - 1.0};
        for (int i = 0; i < 4; ++i) {
            // With y pointing down, this sign pattern turns counter-clockwise: at 90 degrees the
            // offset (1, 0) becomes (0, -1), straight up.
            const double x = c.cx + (xs[i] - c.cx) * co + (ys[i] - c.cy) * si;
            const double y = c.cy - (xs[i] - c.cx) * si + (ys[i] - c.cy) * co;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        const OvkZRectW w = OvkFRotate::GetRotatedBoundsW(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.cx,
                                                          c.cy, c.angle);
        EXPECT_NEAR(w.left, minX, 1e-9);
        EXPECT_NEAR(w.right, maxX, 1e-9);
        EXPECT_NEAR(w.top, minY, 1e-9);
        EXPECT_NEAR(w.bottom, maxY, 1e-9);
        const OvkZRect r = OvkFRotate::GetRotatedBounds(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.cx,
                                                        c.cy, c.angle);
        // The slack of 1e-10 keeps rounding noise from the sine and cosine from pushing a whole
        // number on to the next pixel. The added 1 turns the last pixel into an exclusive edge.
        EXPECT_EQ(r, OvkZRect(int(floor(minX + 1e-10)), int(floor(minY + 1e-10)), int(ceil(maxX - 1e-10)) + 1,
                              int(ceil(maxY - 1e-10)) + 1))
            << c.angle;
    }
    // Exact cases: no turn keeps the rectangle; a quarter turn of a 10 x 5
    // picture about its middle.
    EXPECT_EQ(OvkFRotate::GetRotatedBounds(0, 0, 10, 5, 5, 2.5, 0), OvkZRect(0, 0, 10, 5));
    // The centre (5, 2.5) puts the turned pixels at x 2.5 to 6.5 and y -1.5 to 7.5. Rounded
    // outwards and made exclusive, that is 2 to 8 and -2 to 9, one pixel more each way than the
    // turned 5 x 10.
    EXPECT_EQ(OvkFRotate::GetRotatedBounds(0, 0, 10, 5, 5, 2.5, 90), OvkZRect(2, -2, 8, 9));
    // Huge values saturate.
    EXPECT_EQ(OvkFRotate::GetRotatedBounds(0, 0, 4e9, 1, 0, 0, 0).right, INT32_MAX);
}

TEST(OvkFRotateTccb, QuarterTurnsMatchImageMagick)
{
    using namespace ovkf_rotate_tccb_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    SectionFixture f;
    OvkZTccb* src = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 37, 21);
    ASSERT_EQ(WritePicture(src, 5, area), kOvkOk);
    // The same seed and area as WritePicture, so this is the source's content without reading it
    // back.
    const std::vector<uint8_t> pixels = MakePixels(5, area, 4);
    corvane_test::TempFolder folder;
    std::string ppm = "P6\n37 21\n255\n";
    // PPM wants red, green, blue, while the buffer holds blue first: bytes 2, 1, 0 are written and
    // the alpha is dropped.
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 2; c >= 0; --c)
            ppm.push_back(char(pixels[i + c]));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("in.ppm"), ppm.data(), ppm.size()));
    // Our positive angles turn counter-clockwise; ImageMagick's clockwise.
    for (int angle : {90, 180, 270}) {
        OvkZTccb* dst = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_TRUE(
            OvkFRotate::RotateTccb(src, nullptr, 0, 0, dst, nullptr, 0, 0, angle, 2, nullptr, nullptr, nullptr));
        // No target rectangle was given, so the written area is taken from the buffer itself,
        // wherever the turn about the picture's middle has put it.
        const OvkZRect r = dst->GetRect();
        ASSERT_EQ(r.Width(), angle == 180 ? 37 : 21);
        ASSERT_EQ(r.Height(), angle == 180 ? 21 : 37);
        const std::vector<uint8_t> ours = ReadAll(dst, r);
        const std::string out = "out" + std::to_string(angle) + ".ppm";
        ASSERT_EQ(corvane_test::RunHostCommand("convert '" + corvane_test::UnixPath(folder.File("in.ppm")) +
                                               "' -rotate -" + std::to_string(angle) + " '" +
                                               corvane_test::UnixPath(folder.File(out)) + "'"),
                  0);
        std::vector<uint8_t> theirs;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(out), &theirs));
        // Predicting the header lets the size check below prove where the pixels start. At 90
        // degrees it is 13 bytes, followed by 21 x 37 x 3 = 2331 bytes of colour.
        const std::string header = "P6\n" + std::to_string(r.Width()) + " " + std::to_string(r.Height()) + "\n255\n";
        ASSERT_EQ(theirs.size(), header.size() + size_t(r.Width()) * r.Height() * 3);
        // The index 2 - c swaps red and blue back. No tolerance is allowed, although quality 2
        // interpolates at other angles: a quarter turn has to move the pixels unchanged.
        for (size_t p = 0; p < size_t(r.Width()) * r.Height(); ++p)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(ours[p * 4 + c], theirs[header.size() + p * 3 + 2 - c]) << angle << " pixel " << p;
        // The alpha bytes travel with their pixels: the source's top-right
        // pixel lands top-left at 90 degrees.
        if (angle == 90) {
            // Compares four bytes, so it also covers the alpha that the PPM could not carry.
            EXPECT_EQ(PixelAt(ours, r.Width(), 0, 0), PixelAt(pixels, 37, 36, 0));
        }
        EXPECT_EQ(f.section->DeleteTccb(dst), kOvkOk);
    }
}

// Angles that come within a tiny distance of 90 degrees after whole turns are removed must give
// the same output as 90 itself; a hundredth of a degree off must not.
TEST(OvkFRotateTccb, QuarterTurnTolerance)
{
    using namespace ovkf_rotate_tccb_test;
    SectionFixture f;
    OvkZTccb* src = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 16, 10);
    ASSERT_EQ(WritePicture(src, 9, area), kOvkOk);
    auto turn = [&](double angle) {
        OvkZTccb* dst = f.section->CreateTccb(4, nullptr, 0);
        EXPECT_TRUE(
            OvkFRotate::RotateTccb(src, nullptr, 0, 0, dst, nullptr, 0, 0, angle, 3, nullptr, nullptr, nullptr));
        const OvkZRect r = dst->GetRect();
        std::vector<uint8_t> v = ReadAll(dst, r);
        // The rectangle's bytes go in front of the pixels, so comparing two vectors compares
        // position and size as well as content.
        v.insert(v.begin(), reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
        EXPECT_EQ(f.section->DeleteTccb(dst), kOvkOk);
        return v;
    };
    const std::vector<uint8_t> exact = turn(90);
    EXPECT_EQ(turn(89.9999999995), exact);
    // One full turn added gives 90.0000000005, so the tolerance is tried from above here and from
    // below in the line before.
    EXPECT_EQ(turn(-269.9999999995), exact);
    EXPECT_EQ(turn(450), exact);
    EXPECT_NE(turn(89.99), exact);
}

TEST(OvkFRotateTccb, QuarterTurnIntoATargetOfAnotherSizeWritesOnlyWhatFits)
{
    using namespace ovkf_rotate_tccb_test;
    SectionFixture f;
    OvkZTccb* src = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 12, 7);
    ASSERT_EQ(WritePicture(src, 2, area), kOvkOk);
    // The turned area is 7 x 12. A larger target keeps its other pixels; a
    // smaller one gets the top-left part.
    for (const OvkZRect& target : {OvkZRect(100, 100, 130, 140), OvkZRect(100, 100, 104, 106)}) {
        OvkZTccb* dst = f.section->CreateTccb(4, nullptr, 0);
        const OvkZRect frame(90, 90, 150, 150);
        // A known fill around both targets makes a stray write show up. The 60 x 60 frame encloses
        // the larger target and the smaller one with room on every side.
        std::vector<uint8_t> before(size_t(frame.Width()) * frame.Height() * 4, 0x5A);
        ASSERT_EQ(dst->WriteRect(frame, OvkZRect(0, 0, frame.Width(), frame.Height()), before.data(),
                                 OvkZArraySize(frame.Width(), frame.Height())),
                  kOvkOk);
        // Quality 0 repeats coarse samples at other angles, as the preview test shows; the check
        // below expects exact pixels, so a quarter turn must not take that route.
        ASSERT_TRUE(OvkFRotate::RotateTccb(src, nullptr, 0, 0, dst, &target, 0, 0, 90, 0, nullptr, nullptr, nullptr));
        const std::vector<uint8_t> after = ReadAll(dst, frame);
        const std::vector<uint8_t> pixels = MakePixels(2, area, 4);
        for (int32_t y = frame.top; y < frame.bottom; ++y)
            for (int32_t x = frame.left; x < frame.right; ++x) {
                const int32_t tx = x - target.left, ty = y - target.top;
                // A pixel changes only where the target and the turned 7 x 12 area overlap: 84
                // pixels for the 30 x 40 target, 24 for the 4 x 6 one.
                const bool written = x >= target.left && x < target.right && y >= target.top && y < target.bottom &&
                                     tx < 7 && ty < 12;
                // 90 degrees: target row k is source column 11 - k, top down.
                const uint32_t expected = written ? PixelAt(pixels, 12, 11 - ty, tx) : 0x5A5A5A5Au;
                ASSERT_EQ(PixelAt(after, frame.Width(), x - frame.left, y - frame.top), expected)
                    << x << "," << y << " target " << target.right;
            }
        EXPECT_EQ(f.section->DeleteTccb(dst), kOvkOk);
    }
}

TEST(OvkFRotateTccb, NearestAndPreviewQualities)
{
    using namespace ovkf_rotate_tccb_test;
    SectionFixture f;
    OvkZTccb* src = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 9, 9);
    ASSERT_EQ(WritePicture(src, 4, area), kOvkOk);
    const std::vector<uint8_t> pixels = MakePixels(4, area, 4);
    // Turned by 30 degrees about (4.5, 4.5) into the 9 x 9 square whose
    // middle is the anchor (4, 4).
    const OvkZRect target(0, 0, 9, 9);
    OvkZTccb* full = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* preview = f.section->CreateTccb(4, nullptr, 0);
    // The source point (4.5, 4.5), the middle of pixel 4, lands on target pixel (4, 4). Quality 3
    // is computed for each pixel, quality 0 on a coarse grid.
    ASSERT_TRUE(OvkFRotate::RotateTccb(src, &area, 4.5, 4.5, full, &target, 4, 4, 30, 3, nullptr, nullptr, nullptr));
    ASSERT_TRUE(OvkFRotate::RotateTccb(src, &area, 4.5, 4.5, preview, &target, 4, 4, 30, 0, nullptr, nullptr, nullptr));
    const std::vector<uint8_t> a = ReadAll(full, target), b = ReadAll(preview, target);
    const double t = OvkFRotate::AngleToRadians(30);
    // The expected positions repeat the rotation's integer arithmetic, including the truncation:
    // the cosine of 30 degrees gives 886.8 and is kept as 886. Exact trigonometry could pick a
    // neighbouring pixel.
    const int64_t s1024 = int64_t(sin(-t) * 1024), c1024 = int64_t(cos(-t) * 1024);
    int outside = 0;
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            // The factor 32 times the 1024 of the sine and cosine makes 32768, the scale that the
            // shift by 15 removes.
            const int64_t dx = (x - 4) * 32, dy = (y - 4) * 32;
            const int64_t X = (int64_t(4.5 * 32768) + dx * c1024 + dy * s1024) >> 15;
            // The shift rounds down for negative values too. Target (0, 0) gives about -31,400,
            // which becomes row -1 and thus background; a division would give 0 and count it as
            // inside.
            const int64_t Y = (int64_t(4.5 * 32768) - dx * s1024 + dy * c1024) >> 15;
            const bool in = X >= 0 && X < 9 && Y >= 0 && Y < 9;
            outside += !in;
            // Background is white with alpha 0.
            EXPECT_EQ(PixelAt(a, 9, x, y), in ? PixelAt(pixels, 9, int(X), int(Y)) : 0x00FFFFFFu) << x << "," << y;
            // The preview computes columns and rows 0, 4 and 8 and repeats them.
            EXPECT_EQ(PixelAt(b, 9, x, y), PixelAt(a, 9, x - x % 4, y - y % 4)) << x << "," << y;
        }
    // Makes sure that the background case was really met.
    EXPECT_GT(outside, 0);
}

TEST(OvkFRotateTccb, InterpolatingQualitiesAndRefusals)
{
    using namespace ovkf_rotate_tccb_test;
    SectionFixture f;
    OvkZTccb* src = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 40, 30);
    std::vector<uint8_t> flat(size_t(40) * 30 * 4);
    for (size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = 30;
        flat[i + 1] = 90;
        flat[i + 2] = 150;
        flat[i + 3] = 255;
    }
    ASSERT_EQ(src->WriteRect(area, OvkZRect(0, 0, 40, 30), flat.data(), OvkZArraySize(40, 30)), kOvkOk);
    for (int quality : {1, 2, 5}) {
        OvkZTccb* dst = f.section->CreateTccb(4, nullptr, 0);
        // A start value that is neither success nor a progress answer shows that the call has set
        // the result.
        OvkZResult result = -5;
        ASSERT_TRUE(
            OvkFRotate::RotateTccb(src, nullptr, 0, 0, dst, nullptr, 0, 0, 25, quality, nullptr, nullptr, &result));
        EXPECT_EQ(result, kOvkOk);
        const OvkZRect r = dst->GetRect();
        // The centre passed above is (0, 0), yet the bounds are expected about (20, 15): without a
        // source rectangle the rotation turns about the picture's middle.
        const OvkZRect bounds = OvkFRotate::GetRotatedBounds(0, 0, 40, 30, 20, 15, 25);
        EXPECT_EQ(r, bounds) << quality;
        const std::vector<uint8_t> v = ReadAll(dst, r);
        // The middle is the flat colour (bilinear may lose one level), the corners background.
        const uint32_t middle = PixelAt(v, r.Width(), 20 - r.left, 15 - r.top);
        EXPECT_NEAR(int(middle & 0xFF), 30, 1);
        EXPECT_NEAR(int((middle >> 16) & 0xFF), 150, 1);
        EXPECT_EQ(middle >> 24, 255u);
        EXPECT_EQ(PixelAt(v, r.Width(), 0, 0), 0x00FFFFFFu);
        EXPECT_EQ(f.section->DeleteTccb(dst), kOvkOk);
    }
    OvkZTccb* dst = f.section->CreateTccb(4, nullptr, 0);
    // Made with a different first argument from the other buffers, it is refused both as source
    // and as target.
    OvkZTccb* three = f.section->CreateTccb(2, nullptr, 0);
    EXPECT_FALSE(OvkFRotate::RotateTccb(three, nullptr, 0, 0, dst, nullptr, 0, 0, 25, 2, nullptr, nullptr, nullptr));
    EXPECT_FALSE(OvkFRotate::RotateTccb(src, nullptr, 0, 0, three, nullptr, 0, 0, 25, 2, nullptr, nullptr, nullptr));
    EXPECT_FALSE(OvkFRotate::RotateTccb(nullptr, nullptr, 0, 0, dst, nullptr, 0, 0, 25, 2, nullptr, nullptr, nullptr));
    // An anchor outside the given target rectangle.
    const OvkZRect target(0, 0, 50, 50);
    EXPECT_FALSE(OvkFRotate::RotateTccb(src, &area, 20, 15, dst, &target, 60, 10, 25, 2, nullptr, nullptr, nullptr));
    // A centre the rotation cannot place fails and writes nothing.
    EXPECT_FALSE(OvkFRotate::RotateTccb(src, &area, 4e12, 15, dst, &target, 10, 10, 25, 2, nullptr, nullptr, nullptr));
    // The same target went through the other refused calls as well, so its empty rectangle shows
    // that none of them wrote to it.
    EXPECT_EQ(dst->GetRect(), OvkZRect());
}

// The picture is 200 wide and 8 high so that the turned one is about 200 rows tall and needs
// several bands of 32.
TEST(OvkFRotateTccb, ProgressReportsBandsAndStops)
{
    using namespace ovkf_rotate_tccb_test;
    SectionFixture f;
    OvkZTccb* src = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 200, 8);
    ASSERT_EQ(WritePicture(src, 6, area), kOvkOk);
    for (int quality : {0, 2}) {
        OvkZTccb* dst = f.section->CreateTccb(4, nullptr, 0);
        Progress p;
        OvkZResult result = -5;
        // Exactly 90 degrees takes the quarter-turn path and 89 the interpolating one, so both
        // must report and stop alike.
        const double angle = quality == 0 ? 90.0 : 89.0;
        ASSERT_TRUE(OvkFRotate::RotateTccb(src, nullptr, 0, 0, dst, nullptr, 0, 0, angle, quality, &p, Progress::Report,
                                           &result));
        EXPECT_EQ(result, kOvkOk);
        ASSERT_GE(p.bands.size(), 3u);
        // Only the spacing of the tops is checked here, since the last band may be shorter: 200
        // rows are six bands of 32 and 8 rows more.
        for (size_t i = 1; i < p.bands.size(); ++i)
            EXPECT_EQ(p.bands[i].top, p.bands[i - 1].top + 32);
        EXPECT_EQ(p.bands[0].Height(), 32);
        // Stopped by the second answer.
        Progress q;
        q.stopAt = 2;
        // A stopped rotation still returns true; the callback's answer arrives through the result
        // instead.
        EXPECT_TRUE(OvkFRotate::RotateTccb(src, nullptr, 0, 0, dst, nullptr, 0, 0, angle, quality, &q, Progress::Report,
                                           &result));
        EXPECT_EQ(result, 7);
        // No further band may be reported after the answer that stops the run.
        EXPECT_EQ(q.bands.size(), 2u);
    }
}
