// Fixing layers and texts into engine images: the 16-bit blend, refused
// pictures, an empty layer, and real GDI text with its shadow (the result is
// written as a PNG under the build folder's shots).
#include "OvkEFix.h"

#include "../EngineTestSupport.h"
#include "OvkEImageServer.h"
#include "OvkZLayer.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using engine_test::MakeImage;
using engine_test::Picture;
using engine_test::ReadRows;

namespace {
namespace ovke_fix_test {

Picture Filled(int w, int h, int pixelSize, uint16_t value)
{
    Picture p;
    p.rect = OvkZRect(0, 0, w, h);
    p.pixelSize = pixelSize;
    p.bytes.resize(static_cast<size_t>(w) * h * pixelSize);
    for (size_t i = 0; i < p.bytes.size(); i += pixelSize)
        for (int k = 0; k < 4; ++k) {
            const uint16_t v = k == 3 ? static_cast<uint16_t>(pixelSize == 4 ? 255 : 1234) : value;
            if (pixelSize == 4)
                p.bytes[i + k] = static_cast<uint8_t>(v);
            else
                memcpy(&p.bytes[i + static_cast<size_t>(k) * 2], &v, 2);
        }
    return p;
}

void SavePng(const Picture& p, const std::string& name)
{
    corvane_test::WindowPicture shot;
    shot.width = p.Width();
    shot.height = p.Height();
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const uint8_t* q = p.At(x, y);
            shot.pixels.push_back(static_cast<unsigned>(q[2]) << 16 | static_cast<unsigned>(q[1]) << 8 | q[0]);
        }
    EXPECT_FALSE(corvane_test::SavePicturePng(shot, name).empty());
}

// The bounding rectangle of the pixels where two pictures differ; empty
// when none does.
OvkZRect Changed(const Picture& a, const Picture& b)
{
    OvkZRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    bool any = false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
                any = true;
                r.Set(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1));
            }
    return any ? r : OvkZRect();
}

std::unique_ptr<OvkEImageServerTccb> Text(OvkEImageServerTccb* image, const OvkZPoint& at, short red, bool shadow)
{
    OvkZStringList lines;
    lines.AddTail("Corvane");
    OvkZTextStyle style;
    style.SetFaceName("Arial");
    style.SetSize(28);
    style.SetBold(1);
    style.SetValue1(red);
    style.SetValue2(0);
    style.SetValue3(0);
    return std::unique_ptr<OvkEImageServerTccb>(
        OvkEFixText(image, at, lines, style, 255, shadow ? 1 : 0, OvkZPixel24::Make(0, 0, 0), OvkZPoint(2, 2), 0));
}

}  // namespace ovke_fix_test
}  // namespace

TEST(OvkEFixLayer, SixteenBitBlend)
{
    struct Case {
        uint8_t layer, alpha;
        uint16_t source, white, expected;
    };
    const Case cases[] = {
        {255, 128, 0, 65535, 32896},  // 0 + (128 x 65,535 + 254) / 255
        {255, 255, 100, 4087, 4087},  // full alpha: the layer colour at the white level
        {0, 0, 777, 65535, 777},      // no coverage: the source
        {0, 128, 1000, 65535, 498},   // toward a darker layer colour
        {128, 255, 9, 4087, 2051},    // 128 x 4087 / 255
    };
    for (const Case& c : cases) {
        const uint8_t drawn[4] = {c.layer, c.layer, c.layer, c.alpha};
        const uint16_t source[4] = {c.source, c.source, c.source, 4321};
        const uint16_t white[3] = {c.white, c.white, c.white};
        uint16_t out[4] = {};
        OvkEBlendPixel16(drawn, source, white, out);
        EXPECT_EQ(out[0], c.expected) << int(c.layer) << " " << int(c.alpha);
        EXPECT_EQ(out[2], c.expected);
        EXPECT_EQ(out[3], 4321);  // the fourth channel is never changed
    }
}

TEST(OvkEFixLayer, RefusedPicturesAndAnEmptyLayer)
{
    OvkZLayer layer;
    OvkEImageServerTccb none;
    EXPECT_EQ(OvkEFixLayer(&none, &layer, 0), nullptr);
    EXPECT_EQ(OvkEFixLayer(nullptr, &layer, 0), nullptr);
    // A picture of 2-byte pixels is neither 8- nor 16-bit RGBA.
    OvkZTccb* narrow = OvkEGetDefaultSection()->CreateTccb(2, nullptr, 0);
    ASSERT_NE(narrow, nullptr);
    OvkEImageServerTccb odd;
    (void)odd.SetBuffer(narrow, nullptr, nullptr, nullptr);
    OvkEFreeBuffer(narrow);
    EXPECT_EQ(OvkEFixLayer(&odd, &layer, 0), nullptr);

    // An empty layer over a 16-bit picture: the same pixels, default levels.
    const Picture in = ovke_fix_test::Filled(20, 10, 8, 3000);
    const OvkELevels white = OvkELevels::All(4087);
    auto image = MakeImage(in, &white);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(OvkEFixLayer(image.get(), nullptr, 0), nullptr);
    std::unique_ptr<OvkEImageServerTccb> out(OvkEFixLayer(image.get(), &layer, 0));
    ASSERT_NE(out, nullptr);
    Picture got;
    ASSERT_TRUE(ReadRows(out.get(), &got));
    EXPECT_EQ(got.bytes, in.bytes);
    OvkELevels levels;
    out->GetWhiteLevels(&levels);
    EXPECT_EQ(levels, OvkELevels::All(65535));
}

TEST(OvkEFixText, RealTextWithItsShadow)
{
    using namespace ovke_fix_test;
    CORVANE_REQUIRE_DISPLAY();
    const Picture white = Filled(240, 80, 4, 255);
    auto image = MakeImage(white);
    ASSERT_NE(image, nullptr);

    auto plain = Text(image.get(), OvkZPoint(20, 20), 255, false);
    auto shadowed = Text(image.get(), OvkZPoint(20, 20), 255, true);
    auto black = Text(image.get(), OvkZPoint(22, 22), 0, false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(shadowed, nullptr);
    ASSERT_NE(black, nullptr);
    Picture p, s, b;
    ASSERT_TRUE(ReadRows(plain.get(), &p));
    ASSERT_TRUE(ReadRows(shadowed.get(), &s));
    ASSERT_TRUE(ReadRows(black.get(), &b));
    SavePng(s, "OvkEFixText_shadow");
    ASSERT_EQ(p.rect, white.rect);

    // The text changed pixels, and only near its position.
    const OvkZRect bounds = Changed(p, white);
    ASSERT_FALSE(bounds.IsEmpty());
    EXPECT_GE(bounds.left, 20);
    EXPECT_GE(bounds.top, 20);
    EXPECT_LE(bounds.bottom, 80);
    // Red text on white: red stays full where the text is.
    int textPixels = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x) {
            const uint8_t* q = p.At(x, y);
            if (q[1] < 64) {
                ++textPixels;
                EXPECT_GT(q[2], 180) << x << "," << y;
            }
        }
    EXPECT_GT(textPixels, 50);

    // The shadow: where the plain text left white, the shadowed result
    // equals black text drawn two pixels right of and below it.
    const OvkZRect shadowBounds = Changed(s, white);
    EXPECT_EQ(shadowBounds.right, Changed(b, white).right);
    EXPECT_EQ(shadowBounds.bottom, Changed(b, white).bottom);
    int shadowPixels = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x) {
            if (memcmp(p.At(x, y), white.At(x, y), 3) != 0)
                continue;
            EXPECT_EQ(0, memcmp(s.At(x, y), b.At(x, y), 3)) << x << "," << y;
            if (b.At(x, y)[1] < 64)
                ++shadowPixels;
        }
    EXPECT_GT(shadowPixels, 20);
}

TEST(OvkEFixText, SixteenBitPictureBlendsInPlaceOfTheText)
{
    using namespace ovke_fix_test;
    CORVANE_REQUIRE_DISPLAY();
    const Picture light = Filled(200, 70, 8, 4000);
    const OvkELevels white = OvkELevels::All(4087);
    auto image = MakeImage(light, &white);
    ASSERT_NE(image, nullptr);
    auto out = Text(image.get(), OvkZPoint(10, 12), 255, false);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelFormat(), 64);
    Picture got;
    ASSERT_TRUE(ReadRows(out.get(), &got));
    ASSERT_EQ(got.rect, light.rect);
    int text = 0;
    OvkZRect changed(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x) {
            uint16_t v[4];
            memcpy(v, got.At(x, y), sizeof v);
            EXPECT_EQ(v[3], 1234);
            if (memcmp(got.At(x, y), light.At(x, y), 6) == 0)
                continue;
            changed.Set(std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                        std::max(changed.bottom, y + 1));
            // Toward the layer's red at the picture's white level 4087.
            EXPECT_LE(v[0], 4000);
            EXPECT_LE(v[1], 4000);
            EXPECT_GE(v[2], 4000);
            EXPECT_LE(v[2], 4087);
            if (v[1] < 1000)
                ++text;
        }
    EXPECT_GT(text, 50);
    EXPECT_GE(changed.left, 10);
    EXPECT_GE(changed.top, 12);
}
