/*
 * Converts buffers with 16 bits per channel into buffers with 8, first by calling OvkZTccbRaster
 * directly and then through converter objects. A converter creates the destination with a matching
 * fill, holds its own copy of the conversion description and hands both jobs on to its clones. The
 * raster tests fix how values are clamped or scaled and how a requested rectangle is widened to
 * whole tiles. Results are read back as single pixels, with channels in the order blue, green,
 * red, alpha.
 */
#include "OvkZTccbConvert.h"

#include "OvkZConvertParam64to32.h"
#include "OvkZTccbRaster.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
namespace ovkz_tccb_convert_test {

using raster_test::GetPx;
using raster_test::Picture;
using raster_test::Px;
using raster_test::Read;
using raster_test::Write;

class OvkZTccbConvertTest : public raster_test::SectionFixture {
protected:
    // An 8-byte buffer whose pixels hold the 16-bit values given per channel.
    OvkZTccb* Wide(const OvkZRect& r, uint16_t b, uint16_t g, uint16_t red, uint16_t a)
    {
        OvkZTccb* w = Make(8);
        std::vector<uint8_t> px(static_cast<size_t>(r.Width()) * r.Height() * 8);
        const uint16_t one[4] = {b, g, red, a};
        // Stamps the same four 16-bit channels on each pixel, in the byte order the buffer stores
        // them.
        for (size_t i = 0; i < px.size(); i += 8)
            memcpy(&px[i], one, 8);
        Write(w, r, px);
        return w;
    }
};

TEST_F(OvkZTccbConvertTest, NewDescriptionClampsEachChannel)
{
    const OvkZRect r(3, 4, 40, 20);
    // Without curves the values are clamped, not scaled down: 17 and 255 pass through, while 256
    // and 65535 both become 255.
    OvkZTccb* src = Wide(r, 17, 255, 256, 65535);
    OvkZTccb* dst = Make(4);
    OvkZConvertParam64to32 plain;
    ASSERT_EQ(OvkZTccbRaster::ConvertRect64to32(dst, src, r, &plain, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(dst, 3, 4), Px(17, 255, 255, 255));
    // (39, 19) is the last pixel inside, as the right and bottom edges are exclusive; (40, 19)
    // already lies outside.
    EXPECT_EQ(GetPx(dst, 39, 19), Px(17, 255, 255, 255));
    EXPECT_EQ(GetPx(dst, 40, 19), 0u);
    EXPECT_EQ(dst->GetRect(), r);
}

TEST_F(OvkZTccbConvertTest, LevelsThroughABuffer)
{
    const OvkZRect r(0, 0, 5, 5);
    OvkZTccb* src = Wide(r, 4096, 61439, 32767, 65535);
    OvkZTccb* dst = Make(4);
    OvkZConvertParam64to32 d;
    // Inputs 4096 .. 61439 are stretched over 0 .. 255. For red, (32767 - 4096) / 57343 * 255 is
    // just under 127.5, so 127 is expected; blue and green sit exactly on the two ends.
    ASSERT_EQ(d.SetInputCurve(1.0, 4096, 61439, 0, 255), 0);
    ASSERT_EQ(d.SetAlphaCurve(0, 65535, 0, 255), 0);
    ASSERT_EQ(OvkZTccbRaster::ConvertRect64to32(dst, src, r, &d, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(dst, 4, 4), Px(0, 255, 127, 255));
}

TEST_F(OvkZTccbConvertTest, WidenedRectangleCoversWholeTilesOfBothBuffers)
{
    OvkZTccb* src = Wide(OvkZRect(0, 0, 100, 100), 1, 2, 3, 4);
    OvkZTccb* dst = Make(4);
    OvkZConvertParam64to32 plain;
    OvkZRect widened;
    ASSERT_EQ(OvkZTccbRaster::ConvertRect64to32(dst, src, OvkZRect(40, 20, 41, 21), &plain, &widened), kOvkOk);
    // Source tiles 32 x 16: (32, 16, 64, 32); destination tiles 32 x 32: (32, 0, 64, 32).
    EXPECT_EQ(widened, OvkZRect(32, 0, 64, 32));
    // Row 0 belongs to a different source tile than the requested row 20. The destination tile is
    // written whole, so both source tiles above each other must have been converted.
    EXPECT_EQ(GetPx(dst, 32, 0), Px(1, 2, 3, 4));
    EXPECT_EQ(GetPx(dst, 63, 31), Px(1, 2, 3, 4));
    EXPECT_EQ(GetPx(dst, 64, 31), 0u);
}

TEST_F(OvkZTccbConvertTest, WrongBuffersAreRefused)
{
    OvkZTccb* four = Make(4);
    OvkZTccb* eight = Make(8);
    OvkZConvertParam64to32 plain;
    const OvkZRect r(0, 0, 4, 4);
    // The destination must have 4-byte pixels and the source 8-byte ones; this call has them
    // swapped. The next two pass an empty rectangle and no description.
    EXPECT_EQ(OvkZTccbRaster::ConvertRect64to32(eight, four, r, &plain, nullptr), -1);
    EXPECT_EQ(OvkZTccbRaster::ConvertRect64to32(four, eight, OvkZRect(0, 0, 0, 4), &plain, nullptr), -1);
    EXPECT_EQ(OvkZTccbRaster::ConvertRect64to32(four, eight, r, nullptr, nullptr), -1);
}

TEST_F(OvkZTccbConvertTest, BaseConverterCopies)
{
    OvkZTccb* src = Make(4, Px(9, 8, 7, 6));
    // Reaches past the written area on all sides, with negative columns too, so the source's fill
    // must be copied along with its pixels.
    const OvkZRect r(-3, 5, 50, 44);
    Write(src, OvkZRect(0, 10, 30, 30), Picture(1, OvkZRect(0, 10, 30, 30), 4));
    OvkZTccbConvertBase base;
    OvkZTccb* dst = base.CreateDestination(src);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->GetPixelSize(), 4);
    EXPECT_EQ(GetPx(dst, 100, 100), Px(9, 8, 7, 6)) << "blank, with the source's fill";
    // Preset to another rectangle, so the comparison below proves that the call filled it in. The
    // base converter reports the request itself, not whole tiles.
    OvkZRect done(1, 1, 1, 1);
    ASSERT_EQ(base.ConvertRect(dst, src, r, &done), kOvkOk);
    EXPECT_EQ(done, r);
    EXPECT_EQ(Read(dst, r), Read(src, r));
    std::unique_ptr<OvkZTccbConvertBase> clone(base.Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->WriteTo(nullptr), -1);
    EXPECT_EQ(clone->ReadFrom(nullptr), -1);
}

TEST_F(OvkZTccbConvertTest, SixteenToEightConverter)
{
    OvkZTccb* src = Make(8);  // all-zero fill
    OvkZTccbConvert64to32 conv;
    OvkZTccb* dst = conv.CreateDestination(src);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->GetPixelSize(), 4);
    // With no description set, the new buffer's fill is opaque black, although the source's fill
    // has alpha 0.
    EXPECT_EQ(GetPx(dst, 5, 5), Px(0, 0, 0, 255));
    OvkZRect out;
    EXPECT_EQ(conv.ConvertRect(dst, src, OvkZRect(0, 0, 4, 4), &out), -1) << "no description";

    auto d = std::make_unique<OvkZConvertParam64to32>();
    // Maps 0 .. 1000 onto 0 .. 100: 500 gives 50, 1000 gives 100, and 2000 is held at 100. Alpha
    // does not go through this curve, so 77 stays 77.
    ASSERT_EQ(d->SetInputCurve(1.0, 0, 1000, 0, 100), 0);
    ASSERT_EQ(conv.SetParam(d.get()), kOvkOk);
    d.reset();  // the converter keeps its own copy
    OvkZTccb* filled = Make(8);
    const uint16_t fill[4] = {500, 1000, 2000, 77};
    Write(filled, OvkZRect(0, 0, 1, 1),
          std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(fill), reinterpret_cast<const uint8_t*>(fill) + 8));
    OvkZTccb* wideFill = section->CreateTccb(8, fill, 8);
    OvkZTccb* dst2 = conv.CreateDestination(wideFill);
    ASSERT_NE(dst2, nullptr);
    // Nothing was written to `wideFill`, so this pixel can only come from the fill, which was
    // converted with the description.
    EXPECT_EQ(GetPx(dst2, -9, 3), Px(50, 100, 100, 77));

    std::unique_ptr<OvkZTccbConvertBase> clone(conv.Clone());
    ASSERT_TRUE(clone);
    OvkZRect widened;
    // The clone converts with the description set on the original, so Clone must carry it over.
    ASSERT_EQ(clone->ConvertRect(dst, filled, OvkZRect(0, 0, 1, 1), &widened), kOvkOk);
    EXPECT_EQ(widened, OvkZRect(0, 0, 32, 32));
    EXPECT_EQ(GetPx(dst, 0, 0), Px(50, 100, 100, 77));
    // Only pixel (0, 0) was requested, but its whole tile is converted, which replaces the opaque
    // black fill seen above.
    EXPECT_EQ(GetPx(dst, 1, 0), Px(0, 0, 0, 0)) << "the source's zero fill converted";
    EXPECT_EQ(conv.SetParam(nullptr), kOvkOk);
    EXPECT_EQ(conv.GetParam(), nullptr);
}

}  // namespace ovkz_tccb_convert_test
}  // namespace
