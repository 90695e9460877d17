/*
 * These tests drive a zoom server through its setters, then check it in three ways: the angle,
 * mirror and orientation it reports, the rectangles it maps between source and output, and the
 * rows it delivers. Row tests attach a source whose value at a position is known, read the server
 * into a Picture and compare positions. The last test does the same for a line filter server, with
 * a small filter that records what the server calls on it. Sources and filters are plain local
 * objects passed by address, so they stay in scope for as long as rows are read.
 */
#include "OvkETransformServer.h"

#include "EngineTestSupport.h"
#include "OvkFBase.h"
#include "OvkZTiffExif.h"

#include <gtest/gtest.h>

namespace {

using namespace engine_test;
namespace ovke_zoom_server_test {

// Sets the maker-mode switch for one scope.
class MakerMode {
public:
    // The old value is read in the initialiser, before the body overwrites it; the other order
    // would save the new value.
    explicit MakerMode(int32_t value) : m_old(OvkEGetMakerMode()) { OvkESetMakerMode(value); }
    // Runs also when an ASSERT returns early from the test, so a failure does not leak the mode
    // into later tests.
    ~MakerMode() { OvkESetMakerMode(m_old); }

private:
    int32_t m_old;
};

TEST(OvkEZoomServer, RotationMirrorFlipAndScaleCases)
{
    // The two effective fields count only where result is 0; a refused row leaves them at 0 as
    // filler.
    struct Case {
        const char* what;
        int32_t angle;
        uint8_t mirror, flip;
        OvkZResult result;
        int32_t effectiveAngle;
        uint8_t effectiveMirror;
    };
    // A flip acts as a half turn plus a mirror. With angle 90, mirror 1 and flip 1, the angle is
    // 90 + 180 = 270 and the two mirrors cancel to 0. Angles are reduced to one turn: -450 + 720 =
    // 270.
    const Case kCases[] = {
        {"minus 90", -90, 0, 0, 0, 270, 0},    {"45 refused", 45, 0, 0, -1, 0, 0},
        {"flip adds 180", 0, 0, 1, 0, 180, 1}, {"flip of a mirror", 90, 1, 1, 0, 270, 0},
        {"450 is 90", 450, 0, 0, 0, 90, 0},    {"minus 450 is 270", -450, 0, 0, 0, 270, 0},
    };
    for (const Case& c : kCases) {
        OvkEZoomServer z;
        (void)z.SetFlip(c.flip);
        (void)z.SetMirror(c.mirror);
        EXPECT_EQ(z.SetRotation(c.angle), c.result) << c.what;
        // A refused angle leaves the rotation at 0, so what remains is the 180 of a flip, or 0
        // without one.
        EXPECT_EQ(z.GetEffectiveAngle(), c.result == 0 ? c.effectiveAngle : c.flip ? 180 : 0) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(z.GetEffectiveMirror(), c.effectiveMirror) << c.what;
            EXPECT_EQ(z.GetAutoOrientation(), 0) << c.what;
        }
    }
    OvkEZoomServer z;
    ASSERT_EQ(z.SetRotation(90), kOvkOk);
    // A refused angle must not disturb the stored one, hence the 90 read back next.
    EXPECT_EQ(z.SetRotation(45), -1);
    EXPECT_EQ(z.GetRotation(), 90);
    EXPECT_EQ(z.SetScale(0), -1);
    // Not zero, yet still refused: the scale needs a minimum magnitude. A negative scale is
    // accepted and keeps its sign.
    EXPECT_EQ(z.SetScale(1e-11), -1);
    EXPECT_EQ(z.SetScale(-0.5), kOvkOk);
    EXPECT_EQ(z.GetScale(), -0.5);
}

TEST(OvkEZoomServer, MakerModeRefusesMirroredOrientations)
{
    {
        // The inner block ends before the mode is set to 1, so the second guard saves the value
        // from before the test, not this 0.
        MakerMode off(0);
        OvkEZoomServer z;
        ASSERT_EQ(z.SetOrientation(2), kOvkOk);
        EXPECT_EQ(z.GetOrientation(), 2);
        // The last argument swaps the two mirrored quarter turns: with 0, 90 gives 7 and 270 gives
        // 5; with 1 it is the reverse.
        EXPECT_EQ(OvkEZoomServer::TurnOrientation(90, true, 0), 7);
        EXPECT_EQ(OvkEZoomServer::TurnOrientation(270, true, 0), 5);
    }
    MakerMode on(1);
    OvkEZoomServer z;
    EXPECT_EQ(z.SetOrientation(2), -1);
    // EXIF orientations run from 1 to 8, so 0 and 9 fall just outside either end.
    EXPECT_EQ(z.SetOrientation(0), -1);
    EXPECT_EQ(z.SetOrientation(9), -1);
    ASSERT_EQ(z.SetOrientation(6), kOvkOk);
    EXPECT_EQ(z.GetOrientation(), 6);
    ASSERT_EQ(z.SetMirror(1), kOvkOk);
    // Orientation 6 was accepted, but adding a mirror makes a mirrored orientation, which this
    // mode reports as -1.
    EXPECT_EQ(z.GetOrientation(), -1);
    EXPECT_EQ(OvkEZoomServer::TurnOrientation(90, true, 1), 5);
    EXPECT_EQ(OvkEZoomServer::TurnOrientation(270, true, 1), 7);
    // A flip carries a mirror of its own, so it gives -1 without any call to SetMirror.
    OvkEZoomServer flipped;
    ASSERT_EQ(flipped.SetFlip(1), kOvkOk);
    EXPECT_EQ(flipped.GetOrientation(), -1);
}

TEST(OvkEZoomServer, AutomaticOrientationTurnsTheSource)
{
    PatternServer source(32, OvkZRect(0, 0, 100, 50), 255);
    source.GetSettings()->SetOrientation(6);
    OvkEZoomServer z;
    ASSERT_EQ(z.AttachSource(&source), kOvkOk);
    EXPECT_EQ(z.GetEffectiveAngle(), 90);
    EXPECT_EQ(z.GetAutoOrientation(), 1);
    OvkZRect b;
    z.GetBounds(&b);
    // Orientation 6 is a quarter turn clockwise, so the 100 x 50 source becomes 50 wide and 100
    // high.
    EXPECT_EQ(b, OvkZRect(0, 0, 50, 100));
    ASSERT_NE(z.GetSettings(), nullptr);
    EXPECT_EQ(z.GetSettings()->GetAppliedOrientation(), 6);
    EXPECT_EQ(z.GetSettings()->GetOrientation(), 6);  // the source's stays
    // The rows come out turned as Build turns them.
    Picture out;
    ASSERT_TRUE(ReadRows(&z, &out));
    EXPECT_EQ(out.rect, OvkZRect(0, 0, 50, 100));
    // Source pixel (x, y) lands at column 49 - y, row x: the top left pixel (0, 0) goes to the top
    // right, (49, 0). The steps of 7 and 9 sample the picture rather than compare it all.
    for (int32_t y = 0; y < 50; y += 7)
        for (int32_t x = 0; x < 100; x += 9)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out.At(49 - y, x)[k], source.Value(x, y, k)) << x << "," << y;
}

TEST(OvkEZoomServer, HalfScaleBoundsAndRows)
{
    PatternServer source(32, OvkZRect(0, 0, 101, 51), 255);
    OvkEZoomServer z;
    (void)z.SetAutoOrientation(0);
    ASSERT_EQ(z.SetScale(0.5), kOvkOk);
    (void)z.AttachSource(&source);
    OvkZRect b;
    z.GetBounds(&b);
    // Odd sizes round down: 101 x 0.5 = 50.5 gives 50 and 51 x 0.5 = 25.5 gives 25.
    EXPECT_EQ(b, OvkZRect(0, 0, 50, 25));
    Picture out;
    ASSERT_TRUE(ReadRows(&z, &out));
    EXPECT_EQ(out.Width(), 50);
    EXPECT_EQ(out.Height(), 25);
}

// Mirrored, the bounds of an odd width keep their place and a rectangle
// maps back to itself (a mirror about an integer centre shifted them by one).
TEST(OvkEZoomServer, MirrorKeepsOddBoundsInPlace)
{
    const OvkZRect bounds(0, 0, 121, 81);
    // The whole area, the two opposite corner pixels and an off-centre block; a shift by one shows
    // most plainly on the single pixels.
    const OvkZRect kRects[] = {OvkZRect(0, 0, 121, 81), OvkZRect(0, 0, 1, 1), OvkZRect(120, 80, 121, 81),
                               OvkZRect(7, 3, 50, 9)};
    for (int angle : {0, 90, 180, 270}) {
        OvkEZoomServer z;
        ASSERT_EQ(z.SetMirror(1), kOvkOk);
        ASSERT_EQ(z.SetRotation(angle), kOvkOk);
        OvkZRect out;
        z.MapRect(&out, bounds, bounds);
        const bool turned = angle == 90 || angle == 270;
        EXPECT_EQ(out, turned ? OvkZRect(0, 0, 81, 121) : bounds) << angle;
        for (const OvkZRect& r : kRects) {
            OvkZRect mapped, back;
            // Both directions take the bounds of the unturned source, also when the mapped
            // rectangle lies in the turned picture.
            z.MapRect(&mapped, r, bounds);
            z.UnmapRect(&back, mapped, bounds);
            EXPECT_EQ(back, r) << "angle " << angle << " rect " << r.left << "," << r.top;
        }
    }
    // Mirrored pixels: column x of the source is column 120 - x.
    PatternServer source(32, bounds, 255);
    OvkEZoomServer z;
    ASSERT_EQ(z.SetMirror(1), kOvkOk);
    (void)z.AttachSource(&source);
    Picture out;
    ASSERT_TRUE(ReadRows(&z, &out));
    EXPECT_EQ(out.rect, bounds);
    for (int32_t y = 0; y < 81; y += 5)
        for (int32_t x = 0; x < 121; x += 3)
            ASSERT_EQ(out.At(120 - x, y)[0], source.Value(x, y, 0)) << x << "," << y;
}

// Halving: each output value lies within the values of its 2 x 2 source
// block, at 8 and at 16 bits a channel (full 16-bit range).
TEST(OvkEZoomServer, HalvingStaysWithinEachSourceBlock)
{
    for (int32_t format : {32, 64}) {
        const uint16_t white = format == 32 ? 255 : 65535;
        PatternServer source(format, OvkZRect(0, 0, 40, 20), white);
        OvkEZoomServer z;
        (void)z.SetAutoOrientation(0);
        ASSERT_EQ(z.SetScale(0.5), kOvkOk);
        (void)z.AttachSource(&source);
        Picture out;
        ASSERT_TRUE(ReadRows(&z, &out)) << format;
        ASSERT_EQ(out.rect, OvkZRect(0, 0, 20, 10));
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Started at the opposite extremes, so the first sample replaces both.
                    uint32_t lo = white, hi = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            // Output pixel (3, 2) covers source columns 6 and 7 of rows 4 and 5.
                            const uint32_t v = source.Value(2 * x + dx, 2 * y + dy, k);
                            lo = v < lo ? v : lo;
                            hi = v > hi ? v : hi;
                        }
                    const uint32_t got = format == 32 ? out.At(x, y)[k]
                                                      : reinterpret_cast<const uint16_t*>(out.At(x, y))[k];
                    // One level of rounding is allowed. The 1 is added to got because lo - 1 would
                    // wrap round in unsigned arithmetic when lo is 0.
                    ASSERT_GE(got + 1, lo) << format << " " << x << "," << y << "," << k;
                    ASSERT_LE(got, hi + 1) << format << " " << x << "," << y << "," << k;
                }
    }
}

TEST(OvkEZoomServer, UnmapOfMapGivesTheRectangleBack)
{
    const OvkZRect bounds(0, 0, 120, 80);
    // Two of these are one pixel thin, so an edge rounded the wrong way would empty or double
    // them. Both scales are whole numbers, because a reduction merges source columns and could not
    // be undone exactly.
    const OvkZRect kRects[] = {OvkZRect(10, 20, 40, 50), OvkZRect(0, 0, 120, 80), OvkZRect(3, 7, 4, 79),
                               OvkZRect(100, 1, 119, 2)};
    for (int angle : {0, 90, 180, 270})
        for (double scale : {1.0, 3.0}) {
            OvkEZoomServer z;
            ASSERT_EQ(z.SetRotation(angle), kOvkOk);
            ASSERT_EQ(z.SetScale(scale), kOvkOk);
            for (const OvkZRect& r : kRects) {
                OvkZRect mapped, back;
                z.MapRect(&mapped, r, bounds);
                z.UnmapRect(&back, mapped, bounds);
                EXPECT_EQ(back, r) << "angle " << angle << " scale " << scale << " rect " << r.left << "," << r.top
                                   << "," << r.right << "," << r.bottom;
            }
        }
}

// A line filter that adds one to every byte and accepts only 32 bits.
class AddOne : public OvkFBase {
public:
    OvkZResult GetParamInfo(int32_t* info) override
    {
        if (info != nullptr)
            info[0] = info[1] = 0;
        return kOvkOk;
    }
    OvkZResult PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t) override
    {
        return kOvkFErrNotSupported;
    }
    OvkZResult GetDefaultParameter(void*) override { return kOvkOk; }
    // Must run before ProcessRow, which needs the pull function and the width kept here. The
    // description is copied, so the caller's need not outlive the call; the output description is
    // left as it came.
    OvkZResult Setup(const OvkFImageDescription* d, OvkFImageDescription*, OvkFPullFunc pull, void* block) override
    {
        m_d = *d;
        m_pull = pull;
        userData = block;
        return kOvkOk;
    }
    // Works in place: the pull function fills the row, then its bytes are raised. A failed pull is
    // passed on with the row unaltered by the filter.
    OvkZResult ProcessRow(void* context, void* row) override
    {
        const OvkZResult status = m_pull(context, row);
        // Four bytes a pixel holds for 32 bits, which is why CheckBitsPerPixel refuses other
        // depths. A byte of 255 wraps to 0.
        if (status == kOvkOk)
            for (int32_t i = 0; i < m_d.width * 4; ++i)
                ++static_cast<uint8_t*>(row)[i];
        return status;
    }
    OvkZResult End() override
    {
        ++ends;
        return kOvkOk;
    }
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bits) override { return bits == 32 ? kOvkOk : kOvkFErrBitsPerPixel; }

    void* userData = nullptr;
    int ends = 0;

private:
    OvkFImageDescription m_d;
    OvkFPullFunc m_pull = nullptr;
};

TEST(OvkELineFilterServer, FiltersRowsAndRefusesADepthItsFilterRefuses)
{
    AddOne filter;
    PatternServer deep(64, OvkZRect(0, 0, 4, 4), 4087);
    // Here the source comes first and the filter is refused; the server below takes them in the
    // other order, so the depth is checked from both sides.
    OvkELineFilterServer refusing;
    ASSERT_EQ(refusing.AttachSource(&deep), kOvkOk);
    EXPECT_EQ(refusing.SetFilter(&filter, nullptr), -1);
    EXPECT_EQ(refusing.GetFilter(), nullptr);
    // A source alone is not enough: without a filter no rows can begin.
    EXPECT_EQ(refusing.BeginRows(nullptr, nullptr), -1);

    const Picture picture = PatternPicture(OvkZRect(0, 0, 9, 5));
    auto image = MakeImage(picture);
    ASSERT_TRUE(image);
    OvkELineFilterServer server;
    int tag = 0;
    ASSERT_EQ(server.SetFilter(&filter, &tag), kOvkOk);
    EXPECT_EQ(server.AttachSource(&deep), -1);
    // The refused source left the filter in place, so a 32-bit one can still be attached.
    ASSERT_EQ(server.AttachSource(image.get()), kOvkOk);
    Picture out;
    ASSERT_TRUE(ReadRows(&server, &out));
    EXPECT_EQ(filter.userData, &tag);
    // One complete read ends the filter once; the refusals before it added nothing to the count.
    EXPECT_EQ(filter.ends, 1);
    // The cast to a byte wraps 256 to 0, as the filter's own increment does.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out.At(x, y)[k], static_cast<uint8_t>(picture.At(x, y)[k] + 1));
}

}  // namespace ovke_zoom_server_test
}  // namespace
