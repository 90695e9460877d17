/*
 * Drives an image server that holds its own picture, filled either from a bitmap by SetBuffer or
 * by pulling rows from another server through Build, which can cut out a part and turn or flip it.
 * The tests then read the result back through bounds, levels, format and rows, or as a drawing
 * object from CreateBitmapObject. MakeImage and PatternServer supply sources with known pixels,
 * and the counters of PatternServer show whether rows were pulled at all. Rectangles are left,
 * top, right, bottom, with the right and bottom edges excluded.
 */
#include "OvkEImageServer.h"

#include "EngineTestSupport.h"
#include "OvkFBSBitmap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine_test;
namespace ovke_image_server_tccb_test {

TEST(OvkEImageServerTccb, SetBufferLevelsAndFormats)
{
    // A server that never had a buffer answers format -1 and refuses to begin rows. Once a buffer
    // has been set and cleared, the format is 0 instead, as the end of this test shows.
    OvkEImageServerTccb empty;
    EXPECT_EQ(empty.GetPixelFormat(), -1);
    EXPECT_EQ(empty.GetBytesPerPixel(), 0);
    EXPECT_EQ(empty.BeginRows(nullptr, nullptr), -1);

    auto image = MakeImage(PatternPicture(OvkZRect(2, 3, 12, 8)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixelFormat(), 32);
    OvkELevels white;
    image->GetWhiteLevels(&white);
    EXPECT_EQ(white, OvkELevels::All(255));
    OvkZRect bounds;
    image->GetBounds(&bounds);
    EXPECT_EQ(bounds, OvkZRect(2, 3, 12, 8));

    Picture wide;
    // Eight bytes a pixel are four 16-bit channels, so 3 x 2 pixels take 48 bytes. No levels are
    // given, and the white level then follows the depth: 65535 here, 255 for the 32-bit image
    // above.
    wide.rect = OvkZRect(0, 0, 3, 2);
    wide.pixelSize = 8;
    wide.bytes.assign(3 * 2 * 8, 0x11);
    auto deep = MakeImage(wide);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->GetPixelFormat(), 64);
    deep->GetWhiteLevels(&white);
    EXPECT_EQ(white, OvkELevels::All(65535));

    // A rectangle: a copy of that part, bounds the rectangle.
    const OvkELevels black(1, 2, 3, 4);
    const OvkZRect part(4, 4, 6, 6);
    // The target still holds the 64-bit picture, so format and bounds must both follow the new
    // buffer. The part lies inside the source's bounds and gives a 2 x 2 picture.
    ASSERT_EQ(deep->SetBuffer(image->GetPicture(), &part, &black, nullptr), kOvkOk);
    deep->GetBounds(&bounds);
    EXPECT_EQ(bounds, part);
    EXPECT_EQ(deep->GetPixelFormat(), 32);
    OvkELevels got;
    deep->GetBlackLevels(&got);
    EXPECT_EQ(got, black);
    // A null picture empties the server and counts as success, not as a refused argument.
    ASSERT_EQ(deep->SetBuffer(nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(deep->GetPixelFormat(), 0);
    EXPECT_EQ(deep->GetPicture(), nullptr);
}

TEST(OvkEImageServerTccb, BuildWithOrientationSixTurnsTheSource)
{
    PatternServer source(32, OvkZRect(0, 0, 100, 50), 255);
    source.GetSettings()->SetOrientation(6);
    OvkEImageServerTccb image;
    // The fifth argument is false, so the 6 stored in the source's settings is not combined with
    // the 6 passed here. Two such turns would make a half turn and leave the bounds at 100 x 50
    // instead of 50 x 100. The result's settings then say 1, so that a later reader does not turn
    // the picture again.
    ASSERT_EQ(image.Build(&source, nullptr, true, nullptr, false, 6, false), kOvkOk);
    OvkZRect b;
    image.GetBounds(&b);
    EXPECT_EQ(b, OvkZRect(0, 0, 50, 100));
    ASSERT_NE(image.GetSettings(), nullptr);
    EXPECT_EQ(image.GetSettings()->GetOrientation(), 1);
    // Orientation 6: source row y becomes output column 49 - y, top down.
    Picture out;
    ASSERT_TRUE(ReadRows(&image, &out));
    // Steps of 7 and 9 sample the picture instead of testing all 5000 pixels. Source pixel x 9, y
    // 7, for instance, must be found at output x 42, y 9.
    for (int32_t y = 0; y < 50; y += 7)
        for (int32_t x = 0; x < 100; x += 9)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out.At(49 - y, x)[k], source.Value(x, y, k)) << x << "," << y;
    EXPECT_EQ(source.ends, 1);
}

TEST(OvkEImageServerTccb, BuildComposesTheSettingsOrientation)
{
    PatternServer source(32, OvkZRect(0, 0, 30, 20), 255);
    source.GetSettings()->SetOrientation(6);
    OvkEImageServerTccb image;
    // 6 then 8 is no turn at all.
    ASSERT_EQ(image.Build(&source, nullptr, true, nullptr, true, 8, false), kOvkOk);
    // With the fifth argument true the settings' 6 counts as well. Had it been ignored, the 8
    // alone would have given 20 x 30.
    OvkZRect b;
    image.GetBounds(&b);
    EXPECT_EQ(b, OvkZRect(0, 0, 30, 20));
}

TEST(OvkEImageServerTccb, EmptyRectangleOrNoRenderingReadsNothing)
{
    PatternServer source(32, OvkZRect(0, 0, 40, 40), 255);
    OvkZZoomTransform placement;
    placement.scale = 2.0;
    source.SetPlacement(placement);
    // The first rectangle has no width (5 to 5), the second no height (9 to 9), and the third is a
    // real 10 x 10 area.
    const OvkZRect kRects[] = {OvkZRect(5, 5, 5, 20), OvkZRect(5, 9, 30, 9), OvkZRect(10, 10, 20, 20)};
    for (const OvkZRect& r : kRects) {
        OvkEImageServerTccb image;
        const bool render = r.IsEmpty();  // the non-empty one goes with renderRows false
        // Success without reading still has to leave a usable description: the asked bounds, and
        // the format, white level and placement of the source.
        ASSERT_EQ(image.Build(&source, &r, render, nullptr, false, 1, false), kOvkOk);
        OvkZRect b;
        image.GetBounds(&b);
        EXPECT_EQ(b, r);
        EXPECT_EQ(image.GetPixelFormat(), 32);
        OvkELevels white;
        image.GetWhiteLevels(&white);
        EXPECT_EQ(white, OvkELevels::All(255));
        OvkZZoomTransform t;
        image.GetPlacement(&t);
        EXPECT_EQ(t.scale, 2.0);
    }
    // One source serves the three builds, so zero here covers them together.
    EXPECT_EQ(source.begins, 0);
    EXPECT_EQ(source.rowsDelivered, 0);
}

TEST(OvkEImageServerTccb, FortyEightBitSourceTurnsNotButRendersUpright)
{
    PatternServer source(48, OvkZRect(0, 0, 16, 8), 4087);
    OvkEImageServerTccb turned;
    // A refused turn must also leave the image without a picture, not with a half-built one.
    EXPECT_EQ(turned.Build(&source, nullptr, true, nullptr, false, 6, false), -1);
    EXPECT_EQ(turned.GetPicture(), nullptr);
    OvkEImageServerTccb upright;
    ASSERT_EQ(upright.Build(&source, nullptr, true, nullptr, false, 1, false), kOvkOk);
    // Rows of three 16-bit channels are stored as four, hence format 64. The white level stays at
    // the source's 4087 and does not rise to the 65535 a 64-bit picture gets by default.
    EXPECT_EQ(upright.GetPixelFormat(), 64);
    OvkELevels white;
    upright.GetWhiteLevels(&white);
    EXPECT_EQ(white, OvkELevels::All(4087));
}

TEST(OvkEImageServerTccb, BuildRefusesMissingSourceOrSettings)
{
    OvkEImageServerTccb image;
    EXPECT_EQ(image.Build(nullptr, nullptr, true, nullptr, false, 1, false), -1);
    PatternServer source(32, OvkZRect(0, 0, 4, 4), 255);
    ASSERT_EQ(source.SetSettings(OvkEGetDefaultSettings()), kOvkOk);
    // Exif orientations run from 1 to 8, so 9 is one past the end.
    EXPECT_EQ(image.Build(&source, nullptr, true, nullptr, false, 9, false), -1);
}

TEST(OvkEImageServerTccb, KeepOriginLeavesTheTurnedRectangleInPlace)
{
    PatternServer source(32, OvkZRect(0, 0, 40, 30), 255);
    const OvkZRect part(10, 5, 30, 15);
    OvkEImageServerTccb kept, moved;
    // The part is 20 x 10 and becomes 10 x 20 when turned. With the last argument true it keeps
    // its top-left corner at 10,5; with false it moves to 0,0.
    ASSERT_EQ(kept.Build(&source, &part, true, nullptr, false, 6, true), kOvkOk);
    ASSERT_EQ(moved.Build(&source, &part, true, nullptr, false, 6, false), kOvkOk);
    OvkZRect a, b;
    kept.GetBounds(&a);
    moved.GetBounds(&b);
    EXPECT_EQ(a, OvkZRect(10, 5, 20, 25));
    EXPECT_EQ(b, OvkZRect(0, 0, 10, 20));
}

// The ImageMagick operation that shows a picture stored with an Exif
// orientation upright.
const char* const kMagickOps[9] = {"",           "",           "-flop",       "-rotate 180", "-flip",
                                   "-transpose", "-rotate 90", "-transverse", "-rotate 270"};

// Writes a binary PPM, which wants red, green, blue, while the pictures store blue first; hence
// the order 2, 1, 0. The fourth channel is dropped. At takes picture coordinates, so the loops
// start at the rectangle's corner and not at zero.
bool WritePpm(const std::string& path, const Picture& p)
{
    std::string text = "P6\n" + std::to_string(p.Width()) + " " + std::to_string(p.Height()) + "\n255\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (int32_t y = p.rect.top; y < p.rect.bottom; ++y)
        for (int32_t x = p.rect.left; x < p.rect.right; ++x) {
            const uint8_t* px = p.At(x, y);
            bytes.insert(bytes.end(), {px[2], px[1], px[0]});
        }
    return corvane_test::WriteWholeFile(path, bytes);
}

TEST(OvkEImageServerTccb, AllEightOrientationsMatchImageMagick)
{
    // A machine without the tool skips the comparison, so a missing program does not count as a
    // failure.
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    const OvkZRect rect(0, 0, 37, 23);  // odd sizes, not a tile multiple
    const Picture picture = PatternPicture(rect);
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), picture));
    auto original = MakeImage(picture);
    ASSERT_TRUE(original);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        OvkEImageServerTccb image;
        // The same original is built from eight times, so a build must leave its source ready to
        // be read again.
        ASSERT_EQ(image.Build(original.get(), nullptr, true, nullptr, false, orientation, false), kOvkOk);
        Picture ours;
        ASSERT_TRUE(ReadRows(&image, &ours));
        const std::string in = corvane_test::UnixPath(folder.File("in.ppm"));
        const std::string theirs = corvane_test::UnixPath(folder.File("theirs.rgb"));
        // The rgb: output is bare bytes, three a pixel with red first and no header. The file is
        // overwritten for each orientation, and orientation 1 has an empty operation, which makes
        // it a plain copy.
        ASSERT_EQ(corvane_test::RunHostCommand("convert '" + in + "' " + kMagickOps[orientation] +
                                               " -depth 8 'rgb:" + theirs + "'"),
                  0);
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("theirs.rgb"), &rgb));
        // ImageMagick's size: the turned ones exchange width and height.
        const bool columns = orientation >= 5;
        ASSERT_EQ(ours.Width(), columns ? rect.bottom : rect.right) << orientation;
        // Raw output carries no dimensions, so only its total can be checked: 37 x 23 x 3 is 2553
        // bytes, turned or not. Exchanged sides would show up in the pixel comparison instead.
        ASSERT_EQ(rgb.size(), static_cast<size_t>(ours.Width()) * ours.Height() * 3) << orientation;
        size_t i = 0, differing = 0;
        for (int32_t y = 0; y < ours.Height(); ++y)
            for (int32_t x = 0; x < ours.Width(); ++x, i += 3) {
                const uint8_t* px = ours.At(x, y);
                // The joined comparisons add 0 or 1, so this counts pixels, not channels, and a
                // wrong turn is reported once instead of up to 851 times.
                differing += px[2] != rgb[i] || px[1] != rgb[i + 1] || px[0] != rgb[i + 2];
            }
        EXPECT_EQ(differing, 0u) << "orientation " << orientation;
    }
}

// An engine image may be given its own picture again, with new levels.
TEST(OvkEImageServerTccb, SetBufferTakesItsOwnPicture)
{
    const Picture picture = PatternPicture(OvkZRect(0, 0, 9, 7));
    auto image = MakeImage(picture);
    ASSERT_TRUE(image);
    const OvkELevels black(3, 3, 3, 0);
    // The argument is the very picture the server is about to replace, so it must survive the
    // exchange. Reading the rows back below proves that it did, and that new levels leave the
    // stored bytes alone.
    ASSERT_EQ(image->SetBuffer(image->GetPicture(), nullptr, &black, nullptr), kOvkOk);
    OvkELevels got;
    image->GetBlackLevels(&got);
    EXPECT_EQ(got, black);
    Picture back;
    ASSERT_TRUE(ReadRows(image.get(), &back));
    EXPECT_EQ(back.bytes, picture.bytes);
}

// The drawing object holds the picture (or the asked part of it) with its
// top-left corner at the origin, when the levels allow an 8-bit picture.
TEST(OvkEImageServerTccb, CreateBitmapObjectPlacesThePictureAtTheOrigin)
{
    const Picture picture = PatternPicture(OvkZRect(2, 3, 12, 8));
    auto image = MakeImage(picture);
    ASSERT_TRUE(image);
    struct Case {
        bool withRect;
        OvkZRect part;
    };
    // In the first case part is not passed; it only states the expected result, which is the whole
    // picture.
    for (const Case& c : {Case{false, OvkZRect(2, 3, 12, 8)}, Case{true, OvkZRect(4, 4, 9, 6)}}) {
        // The caller owns the returned object, so it goes straight into a unique_ptr.
        std::unique_ptr<OvkFBSBitmap> object(image->CreateBitmapObject(c.withRect ? &c.part : nullptr));
        ASSERT_TRUE(object);
        OvkZRect placed;
        object->GetRect(&placed, nullptr);
        EXPECT_EQ(placed, OvkZRect(0, 0, c.part.right - c.part.left, c.part.bottom - c.part.top));
        OvkZTccb* held = object->GetTccb(0);
        ASSERT_NE(held, nullptr);
        // The object holds a picture of its own, not the image's.
        EXPECT_NE(held, image->GetPicture());
        // Two coordinate systems meet here: the object is placed at the origin, while the picture
        // inside keeps the image's coordinates. The part 4,4 to 9,6 is placed as 0,0 to 5,2, yet
        // its first pixel is still asked for at 4,4.
        EXPECT_EQ(held->GetRect(), c.part);
        for (int32_t y = c.part.top; y < c.part.bottom; ++y)
            for (int32_t x = c.part.left; x < c.part.right; ++x) {
                uint8_t px[4];
                ASSERT_EQ(held->GetPixel(x, y, px), kOvkOk);
                ASSERT_EQ(memcmp(px, picture.At(x, y), 4), 0) << x << "," << y;
            }
    }
    // Levels other than 0 .. 255 cannot be shown as they are.
    const OvkELevels black(0, 1, 0, 0);
    OvkEImageServerTccb raised;
    ASSERT_EQ(raised.SetBuffer(image->GetPicture(), nullptr, &black, nullptr), kOvkOk);
    EXPECT_EQ(raised.CreateBitmapObject(nullptr), nullptr);
}

TEST(OvkEImageServerTccb, CreateBitmapObjectMapsSixteenBitLevelsToEightBits)
{
    Picture wide;
    wide.rect = OvkZRect(0, 0, 6, 4);
    wide.pixelSize = 8;
    wide.bytes.resize(6 * 4 * 8);
    // The 96 values scatter over 1000 to 60999, inside the colour levels set below, so no colour
    // channel depends on clamping. The second value is 3711 and should map to 2711 x 255 / 60000,
    // about 11.5.
    for (size_t i = 0; i < wide.bytes.size() / 2; ++i) {
        const uint16_t v = static_cast<uint16_t>(1000 + (i * 2711) % 60000);
        memcpy(&wide.bytes[2 * i], &v, 2);
    }
    auto plain = MakeImage(wide);
    ASSERT_TRUE(plain);
    const OvkELevels black(1000, 1000, 1000, 0);
    const OvkELevels white(61000, 61000, 61000, 65535);
    std::unique_ptr<OvkEImageServerTccb> image(new OvkEImageServerTccb);
    // The plain image only lends its picture; narrower levels are attached to it here.
    ASSERT_EQ(image->SetBuffer(plain->GetPicture(), nullptr, &black, &white), kOvkOk);
    std::unique_ptr<OvkFBSBitmap> object(image->CreateBitmapObject(nullptr));
    ASSERT_TRUE(object);
    OvkZTccb* held = object->GetTccb(0);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->GetPixelSize(), 4);
    EXPECT_EQ(held->GetRect(), wide.rect);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            uint8_t px[4];
            ASSERT_EQ(held->GetPixel(x, y, px), kOvkOk);
            for (int k = 0; k < 4; ++k) {
                uint16_t v;
                memcpy(&v, wide.At(x, y) + 2 * k, 2);
                const double expected = (v - black.c[k]) * 255.0 / (white.c[k] - black.c[k]);
                // A difference of 1 is allowed, so the mapping may either round or cut off: 11 and
                // 12 both pass for 11.5.
                EXPECT_NEAR(px[k],
                            expected < 0     ? 0
                            : expected > 255 ? 255
                                             : expected,
                            1.0)
                    << x << "," << y << "," << k;
            }
        }
    // Colour channels with different levels are refused.
    const OvkELevels uneven(1000, 1200, 1000, 0);
    ASSERT_EQ(image->SetBuffer(plain->GetPicture(), nullptr, &uneven, &white), kOvkOk);
    EXPECT_EQ(image->CreateBitmapObject(nullptr), nullptr);
}

}  // namespace ovke_image_server_tccb_test
}  // namespace
