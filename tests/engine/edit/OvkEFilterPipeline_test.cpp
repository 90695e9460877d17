// The filter pipeline end to end: resize factors and the geometry-only
// path, rotation, trimming, lens corrections that change nothing, the
// 12-bit round trip and automatic shading by the shading model.
#include "OvkEFilterPipeline.h"

#include "../EngineTestSupport.h"
#include "OvkEImageSettings.h"
#include "OvkETalvornImageSettings.h"
#include "OvkETalvornParams.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>

using engine_test::MakeImage;
using engine_test::PatternPicture;
using engine_test::Picture;
using engine_test::ReadRows;

namespace {
namespace ovke_filter_pipeline_test {

// Takes ownership of the raw pointer the pipeline returns, so each result is freed at the end of
// its scope. A null result becomes an empty unique_ptr, which the tests compare with nullptr
// directly.
std::unique_ptr<OvkEImageServerTccb> Filtered(OvkEImageServer* image, const OvkETalvornFilterParameter& p,
                                              uint8_t flag = 0)
{
    return std::unique_ptr<OvkEImageServerTccb>(OvkEFilterPipeline(image, p, flag));
}

// A synthetic 32-bit picture with slow ramps: channel 0 rises with x, channel 1 with y, and
// channel 2 runs from 200 down to 151 and repeats along the diagonals. The colours stay between 40
// and 200, away from both ends of the byte range, so a small shift up or down shows instead of
// being clipped.
Picture Smooth(int w, int h)
{
    Picture p;
    p.rect = OvkZRect(0, 0, w, h);
    p.pixelSize = 4;
    // The cast comes first so that the whole product is computed in size_t rather than int.
    p.bytes.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p.bytes[(static_cast<size_t>(y) * w + x) * 4];
            q[0] = static_cast<uint8_t>(40 + x * 150 / w);
            q[1] = static_cast<uint8_t>(60 + y * 120 / h);
            q[2] = static_cast<uint8_t>(200 - (x + y) % 50);
            q[3] = 255;
        }
    return p;
}

// The largest absolute difference over the three colour bytes of each pixel; the fourth byte is
// skipped. A size mismatch is reported but does not stop the loop, which is why it is bounded by
// both sizes.
int WorstColourDifference(const Picture& a, const Picture& b)
{
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
    int worst = 0;
    for (size_t i = 0; i < a.bytes.size() && i < b.bytes.size(); ++i)
        if (i % 4 != 3)
            worst = std::max(worst, abs(static_cast<int>(a.bytes[i]) - static_cast<int>(b.bytes[i])));
    return worst;
}

// Settings of the maker's kind with a shading model of their own.
class MakerSettings : public OvkEImageSettings {
public:
    int32_t GetKind() const override { return 1; }
    // The copy keeps the derived type and its model, so ModelOf answers for a clone as it does for
    // the original.
    OvkEImageSettings* Clone() const override { return new MakerSettings(*this); }
    uint8_t model = 1;
};

// The shading query installed by the automatic shading test. The kind is checked before the cast
// because only kind 1 may be read as MakerSettings here; null and other kinds give 0.
uint8_t ModelOf(const OvkEImageSettings* s)
{
    return s != nullptr && s->GetKind() == 1 ? static_cast<const MakerSettings*>(s)->model : 0;
}

}  // namespace ovke_filter_pipeline_test
}  // namespace

TEST(OvkEFilterPipeline, ResizeFactorByTheLongSide)
{
    // The longer side decides in either orientation: 500 / 3000 is 1/6 for landscape and portrait
    // alike.
    EXPECT_DOUBLE_EQ(OvkEResizeFactor(3000, 2000, 500), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(OvkEResizeFactor(2000, 3000, 500), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(OvkEResizeFactor(100, 100, 50), 0.5);
    // No resize for a long side below 1 or a picture without size.
    EXPECT_DOUBLE_EQ(OvkEResizeFactor(3000, 2000, 0), 1.0);
    EXPECT_DOUBLE_EQ(OvkEResizeFactor(3000, 2000, -500), 1.0);
    // With both sides 0 there is nothing to divide by, so the factor has to fall back to 1.
    EXPECT_DOUBLE_EQ(OvkEResizeFactor(0, 0, 500), 1.0);
}

TEST(OvkEFilterPipeline, ResizeToLongSide500)
{
    using namespace ovke_filter_pipeline_test;
    struct Case {
        int w, h, rw, rh;
    };
    // The factor is 1/6, so the short side is 2000 / 6 = 333.3, which comes out as 333.
    for (const Case& c : {Case{3000, 2000, 500, 333}, Case{2000, 3000, 333, 500}}) {
        auto image = MakeImage(Smooth(c.w, c.h));
        ASSERT_NE(image, nullptr);
        OvkETalvornFilterParameter p;
        ASSERT_EQ(p.SetResize(1, 500), kOvkOk);
        auto out = Filtered(image.get(), p);
        ASSERT_NE(out, nullptr);
        OvkZRect b;
        out->GetBounds(&b);
        EXPECT_EQ(b.Width(), c.rw) << c.w;
        EXPECT_EQ(b.Height(), c.rh) << c.w;
    }
    // A long side of 0 or below is no resize.
    auto image = MakeImage(Smooth(30, 20));
    OvkETalvornFilterParameter p;
    ASSERT_EQ(p.SetResize(1, -40), kOvkOk);
    auto out = Filtered(image.get(), p);
    ASSERT_NE(out, nullptr);
    OvkZRect b;
    out->GetBounds(&b);
    EXPECT_EQ(b, OvkZRect(0, 0, 30, 20));
}

TEST(OvkEFilterPipeline, GeometryAloneKeepsThePixelFormat)
{
    // A 16-bit picture whose values do not survive a trip through 12 bits.
    Picture wide;
    // The width of 12 equals the long side requested below, so the resize factor is 12 / 12 = 1
    // and the resize stage has to hand back each pixel unchanged.
    wide.rect = OvkZRect(0, 0, 12, 8);
    wide.pixelSize = 8;
    wide.bytes.resize(12 * 8 * 8);
    // The step 37 is odd, so the bytes run through all 256 values before repeating and the low
    // bits of the 16-bit values are in use. Rounding to 12 bits would therefore show.
    for (size_t i = 0; i < wide.bytes.size(); ++i)
        wide.bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    auto image = MakeImage(wide);
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* what;
        bool resize, rotate;
        int angle;
    };
    for (const Case& c :
         {Case{"resize", true, false, 0}, Case{"rotation", false, true, 90}, Case{"both", true, true, 180}}) {
        OvkETalvornFilterParameter p;
        ASSERT_EQ(p.SetResize(c.resize ? 1 : 0, 12), kOvkOk);
        ASSERT_EQ(p.SetRotation(c.rotate ? 1 : 0, c.angle, 0), kOvkOk);
        auto out = ovke_filter_pipeline_test::Filtered(image.get(), p);
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_EQ(out->GetPixelFormat(), 64) << c.what;
        Picture got;
        ASSERT_TRUE(ReadRows(out.get(), &got)) << c.what;
        // Every value is one of the source's: nothing went through 12 bits.
        if (!c.rotate) {
            EXPECT_EQ(got.bytes, wide.bytes) << c.what;
        } else {
            // Rotation moves pixels, so the bytes cannot be compared in place. Sorting both sides
            // checks that the same values occur equally often, wherever they ended up.
            std::vector<uint8_t> a = got.bytes, b = wide.bytes;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << c.what;
        }
    }
}

TEST(OvkEFilterPipeline, Angle45LeavesThePictureUnrotated)
{
    // The sides differ, so a quarter turn would already show in the rectangle, before the bytes
    // are compared.
    const Picture in = PatternPicture(OvkZRect(0, 0, 9, 5));
    auto image = MakeImage(in);
    OvkETalvornFilterParameter p;
    ASSERT_EQ(p.SetRotation(1, 45, 0), kOvkOk);
    auto out = ovke_filter_pipeline_test::Filtered(image.get(), p);
    ASSERT_NE(out, nullptr);
    Picture got;
    ASSERT_TRUE(ReadRows(out.get(), &got));
    EXPECT_EQ(got.rect, in.rect);
    EXPECT_EQ(got.bytes, in.bytes);
}

TEST(OvkEFilterPipeline, TrimmingOutsideThePictureGivesNull)
{
    using namespace ovke_filter_pipeline_test;
    auto image = MakeImage(Smooth(40, 30));
    OvkETalvornFilterParameter p;
    ASSERT_EQ(p.SetTrimming(1, OvkZRect(100, 100, 200, 200)), kOvkOk);
    EXPECT_EQ(Filtered(image.get(), p), nullptr);
    EXPECT_EQ(OvkEFilterPipeline(nullptr, p, 0), nullptr);

    // Inside, unresized coordinates scaled with the flag.
    ASSERT_EQ(p.SetTrimming(1, OvkZRect(10, 10, 30, 20)), kOvkOk);
    auto cut = Filtered(image.get(), p);
    ASSERT_NE(cut, nullptr);
    OvkZRect b;
    cut->GetBounds(&b);
    // The cut keeps its place in the picture's coordinates; it is not moved to the origin.
    EXPECT_EQ(b, OvkZRect(10, 10, 30, 20));
    // The trimming set above is still in p. Long side 20 of 40 gives factor 0.5, and with flag 1
    // the rectangle 10,10,30,20 becomes 5,5,15,10.
    ASSERT_EQ(p.SetResize(1, 20), kOvkOk);
    auto scaled = Filtered(image.get(), p, 1);
    ASSERT_NE(scaled, nullptr);
    scaled->GetBounds(&b);
    EXPECT_EQ(b, OvkZRect(5, 5, 15, 10));
}

TEST(OvkEFilterPipeline, ContrastZeroGammaOneAndFlatDistortionGiveTheInput)
{
    using namespace ovke_filter_pipeline_test;
    const Picture in = Smooth(64, 48);
    auto image = MakeImage(in);
    OvkETalvornFilterParameter p;
    ASSERT_EQ(p.SetContrastOffset(1, 0), kOvkOk);
    ASSERT_EQ(p.SetGamma(1, 1.0), kOvkOk);
    auto out = Filtered(image.get(), p);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelFormat(), 32);
    Picture toned;
    ASSERT_TRUE(ReadRows(out.get(), &toned));
    // Up to 12 bits and back, through identity curves: within 1 level.
    EXPECT_LE(WorstColourDifference(toned, in), 1);

    // Manual distortion of amount 0: strength 0.5, a curve without any
    // displacement, so every pixel is read at its own place.
    ASSERT_EQ(p.SetDistortion(1, 0, 0.0), kOvkOk);
    auto lens = Filtered(image.get(), p);
    ASSERT_NE(lens, nullptr);
    Picture flat;
    ASSERT_TRUE(ReadRows(lens.get(), &flat));
    EXPECT_EQ(flat.rect, in.rect);
    EXPECT_EQ(WorstColourDifference(flat, toned), 0);
}

TEST(OvkEFilterPipeline, ColourStagesChangeThePicture)
{
    using namespace ovke_filter_pipeline_test;
    const Picture in = Smooth(32, 24);
    auto image = MakeImage(in);
    OvkETalvornFilterParameter p;
    ASSERT_EQ(p.SetMonochrome(1), kOvkOk);
    auto mono = Filtered(image.get(), p);
    ASSERT_NE(mono, nullptr);
    Picture grey;
    ASSERT_TRUE(ReadRows(mono.get(), &grey));
    // Grey means equal colour channels; the fourth byte is not looked at.
    for (size_t i = 0; i < grey.bytes.size(); i += 4) {
        EXPECT_EQ(grey.bytes[i], grey.bytes[i + 1]);
        EXPECT_EQ(grey.bytes[i], grey.bytes[i + 2]);
    }
    // p carries its settings from one run to the next, so monochrome is switched off before the
    // colour stages are tried together.
    ASSERT_EQ(p.SetMonochrome(0), kOvkOk);
    ASSERT_EQ(p.SetWhiteBalancePreset(1, 3), kOvkOk);
    ASSERT_EQ(p.SetSepia(1, 22), kOvkOk);
    ASSERT_EQ(p.SetColorBalance(1, 20, 0, -20, 0), kOvkOk);
    ASSERT_EQ(p.SetSharpnessLevel(1, 7), kOvkOk);
    ASSERT_EQ(p.SetHsv(1, 30, 10, 0), kOvkOk);
    ASSERT_EQ(p.SetNoiseCut(1, 1, 0), kOvkOk);
    auto all = Filtered(image.get(), p);
    ASSERT_NE(all, nullptr);
    Picture got;
    ASSERT_TRUE(ReadRows(all.get(), &got));
    EXPECT_EQ(got.rect, in.rect);
    // Well above the 1 level that the 12-bit round trip may cost, so the change must come from the
    // stages themselves.
    EXPECT_GT(WorstColourDifference(got, in), 10);
}

TEST(OvkEFilterPipeline, AutomaticShadingFollowsTheShadingModel)
{
    using namespace ovke_filter_pipeline_test;
    // The query outlives this test's objects and is not tied to one image, so the default is put
    // back at the end.
    OvkESetShadingModelQuery(ModelOf);
    MakerSettings settings;
    // The curve falls from 1.0 to 0.5, so full correction at its far end needs a gain of 1 / 0.5 =
    // 2. Through gamma 2.2 that is a factor of 2^(1/2.2), about 1.37, which takes 100 to 137.
    const OvkZPointW points[2] = {OvkZPointW(0.0, 1.0), OvkZPointW(1.0, 0.5)};
    OvkZCurvePoints falloff;
    ASSERT_EQ(falloff.SetPoints(points, 2, false), kOvkOk);
    settings.SetShadingCurves(&falloff, &falloff, &falloff);
    Picture in;
    in.rect = OvkZRect(0, 0, 40, 30);
    in.pixelSize = 4;
    // A flat picture, so any difference between corner and centre in the result comes from the
    // shading stage.
    in.bytes.assign(40 * 30 * 4, 100);
    OvkETalvornFilterParameter p;
    ASSERT_EQ(p.SetShadingCorrection(1, 1, 100.0), kOvkOk);
    struct Case {
        uint8_t model;
        int low, high;
    };
    // A measured fall-off (model 0) is corrected: the corner's linear light
    // doubles (the working range is linear: 100 of 255 becomes about 137
    // after the settings' gamma 2.2); the lens-geometry model (1) is left
    // alone.
    for (const Case& c : {Case{0, 130, 145}, Case{1, 99, 101}}) {
        // Set before the settings are handed to the image, so the case holds whether the image
        // keeps them or a copy.
        settings.model = c.model;
        auto image = MakeImage(in);
        ASSERT_EQ(image->SetSettings(&settings), kOvkOk);
        // If the kind were lost on the way, ModelOf would answer 0 for both cases and the model 1
        // case would not test what it is meant to.
        ASSERT_EQ(image->GetSettings()->GetKind(), 1);
        auto out = Filtered(image.get(), p);
        ASSERT_NE(out, nullptr);
        Picture got;
        ASSERT_TRUE(ReadRows(out.get(), &got));
        EXPECT_GE(got.At(0, 0)[1], c.low) << int(c.model);
        EXPECT_LE(got.At(0, 0)[1], c.high) << int(c.model);
        // The centre of the 40 x 30 picture lies where the curve is 1.0, so it keeps its level
        // under both models.
        EXPECT_NEAR(got.At(20, 15)[1], 100, 1) << int(c.model);
    }
    OvkESetShadingModelQuery(nullptr);
}

TEST(OvkEFilterPipeline, DefaultShadingQueryAsksTheMakerSettings)
{
    // Null selects the built-in query, so the result does not depend on a query installed by an
    // earlier test.
    OvkESetShadingModelQuery(nullptr);
    // Overrides the model, so that an answer of 0 can be told apart from the 1 that the unmodified
    // maker settings give.
    struct Measured : OvkETalvornImageSettings {
        uint8_t GetShadingModel() const override { return 0; }
    };
    OvkETalvornImageSettings lensGeometry;
    Measured measured;
    OvkEImageSettings other;
    EXPECT_EQ(OvkEGetShadingModel(&lensGeometry), 1);
    EXPECT_EQ(OvkEGetShadingModel(&measured), 0);
    // Settings that are not the maker's have no model to ask for and count as 0, as null does.
    EXPECT_EQ(OvkEGetShadingModel(&other), 0);
    EXPECT_EQ(OvkEGetShadingModel(nullptr), 0);
}
