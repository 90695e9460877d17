// Lens correction: curves switched off by one point, shading gains at the
// corners, fitting a barrel-type correction into the frame, exact-position
// sampling, refused curves and the marks on the settings.
#include "OvkELensServer.h"

#include "../EngineTestSupport.h"
#include "OvkEImageSettings.h"
#include "OvkZTccb.h"

#include <gtest/gtest.h>

using engine_test::MakeBuffer;
using engine_test::Picture;

namespace {
namespace ovke_lens_server_test {

Picture Uniform(int w, int h, uint8_t v)
{
    Picture p;
    p.rect = OvkZRect(0, 0, w, h);
    p.pixelSize = 4;
    p.bytes.assign(static_cast<size_t>(w) * h * 4, v);
    return p;
}

Picture ReadBack(OvkZTccb* b, const OvkZRect& rect)
{
    Picture p;
    p.rect = rect;
    p.pixelSize = b->GetPixelSize();
    p.bytes.assign(static_cast<size_t>(p.Width()) * p.Height() * p.pixelSize, 0);
    OvkZArraySize size;
    size.width = p.Width();
    size.height = p.Height();
    EXPECT_EQ(b->ReadRect(rect, OvkZRect(0, 0, p.Width(), p.Height()), p.bytes.data(), size), kOvkOk);
    return p;
}

OvkZCurvePoints Curve(std::initializer_list<OvkZPointW> points)
{
    OvkZCurvePoints c;
    std::vector<OvkZPointW> v(points);
    EXPECT_EQ(c.SetPoints(v.data(), static_cast<int>(v.size()), true), kOvkOk);
    return c;
}

struct Buffer {
    explicit Buffer(OvkZTccb* buffer) : b(buffer) { }
    ~Buffer() { OvkEFreeBuffer(b); }
    OvkZTccb* b;
};

// The lens server's output over a picture through Fill with the server's
// transform.
Picture Corrected(OvkELensServer* lens, const Picture& in)
{
    Buffer source(MakeBuffer(in));
    EXPECT_NE(source.b, nullptr);
    OvkZTccb* made = nullptr;
    EXPECT_EQ(lens->GetTransform()->Fill(source.b, in.rect, nullptr, &in.rect, &made), kOvkOk);
    Buffer out(made);
    return made != nullptr ? ReadBack(made, in.rect) : Picture();
}

}  // namespace ovke_lens_server_test
}  // namespace

TEST(OvkELensServer, OnePointCurveMeansOffAndTheFillCopies)
{
    OvkELensServer lens;
    const OvkZPointW one(0.5, 0.1);
    OvkZCurvePoints single;
    ASSERT_EQ(single.SetPoints(&one, 1, false), kOvkFailed);  // a single point is no curve
    ASSERT_EQ(lens.SetDistortionCurve(&single, 1.0), kOvkOk);
    EXPECT_FALSE(lens.IsDistortionActive());
    // Every destination pixel falls on an exact source position: each reads
    // one pixel and the picture comes back unchanged, edges included.
    const Picture in = engine_test::PatternPicture(OvkZRect(0, 0, 37, 21));
    const Picture out = ovke_lens_server_test::Corrected(&lens, in);
    EXPECT_EQ(out.bytes, in.bytes);
}

TEST(OvkELensServer, ShadingGainAtTheCornersAndItsFactor)
{
    using namespace ovke_lens_server_test;
    // Brightness 0.5 at the corners: gain 2 there, limited to 255.
    const OvkZCurvePoints g = Curve({OvkZPointW(0.0, 1.0), OvkZPointW(1.0, 0.5)});
    OvkELensServer lens;
    ASSERT_EQ(lens.SetShadingCurve(&g, 1.0), kOvkOk);
    EXPECT_TRUE(lens.IsShadingActive());
    Picture out = Corrected(&lens, Uniform(40, 30, 100));
    EXPECT_EQ(out.At(0, 0)[0], 200);
    EXPECT_EQ(out.At(0, 0)[2], 200);
    EXPECT_EQ(out.At(20, 15)[1], 100);  // the centre keeps its value
    out = Corrected(&lens, Uniform(40, 30, 200));
    EXPECT_EQ(out.At(0, 0)[1], 255);

    // Factor 0.5: the excess gain 1 is halved, gain 1.5.
    ASSERT_EQ(lens.SetShadingCurve(&g, 0.5), kOvkOk);
    out = Corrected(&lens, Uniform(40, 30, 100));
    EXPECT_EQ(out.At(0, 0)[0], 150);
}

TEST(OvkELensServer, RefusesCurvesWithoutAFactorOrAGain)
{
    using namespace ovke_lens_server_test;
    OvkELensServer lens;
    const OvkZCurvePoints good = Curve({OvkZPointW(0.0, 0.0), OvkZPointW(1.0, 0.2)});
    ASSERT_EQ(lens.SetDistortionCurve(&good, 1.0), kOvkOk);
    ASSERT_TRUE(lens.IsDistortionActive());
    struct Case {
        const char* what;
        OvkZCurvePoints curve;
        double factor;
    };
    const Case distortions[] = {
        {"1 + d reaches 0", Curve({OvkZPointW(0.0, 0.0), OvkZPointW(1.0, -1.0)}), 1.0},
        {"1 + d below 0 by the factor", Curve({OvkZPointW(0.0, 0.0), OvkZPointW(1.0, -0.4)}), 3.0},
        {"below 0 past the last point", Curve({OvkZPointW(0.0, 0.0), OvkZPointW(0.5, -0.6)}), 1.0},
    };
    for (const Case& c : distortions) {
        ASSERT_EQ(lens.SetDistortionCurve(&good, 1.0), kOvkOk);
        EXPECT_EQ(lens.SetDistortionCurve(&c.curve, c.factor), kOvkFailed) << c.what;
        EXPECT_FALSE(lens.IsDistortionActive()) << c.what;
    }
    const Case shadings[] = {
        {"brightness 0", Curve({OvkZPointW(0.0, 1.0), OvkZPointW(1.0, 0.0)}), 1.0},
        {"negative brightness", Curve({OvkZPointW(0.0, 1.0), OvkZPointW(1.0, -0.5)}), 1.0},
        {"negative after the factor", Curve({OvkZPointW(0.0, 1.0), OvkZPointW(1.0, 0.5)}), -2.0},
    };
    const OvkZCurvePoints goodShading = Curve({OvkZPointW(0.0, 1.0), OvkZPointW(1.0, 0.8)});
    for (const Case& c : shadings) {
        ASSERT_EQ(lens.SetShadingCurve(&goodShading, 1.0), kOvkOk);
        ASSERT_TRUE(lens.IsShadingActive());
        EXPECT_EQ(lens.SetShadingCurve(&c.curve, c.factor), kOvkFailed) << c.what;
        EXPECT_FALSE(lens.IsShadingActive()) << c.what;
    }
    // With the corrections off the fill is a copy.
    const Picture in = engine_test::PatternPicture(OvkZRect(0, 0, 9, 7));
    EXPECT_EQ(Corrected(&lens, in).bytes, in.bytes);
}

TEST(OvkELensServer, FitModeTwoLeavesNoEmptyCorner)
{
    // The manual curve of strength 1.0: displacement 0.2 r^2, a barrel-type
    // correction that reads beyond the frame at the corners.
    OvkEImageSettings settings;
    const OvkZCurvePoints* barrel = settings.GetDistortionCurve(1.0);
    ASSERT_NE(barrel, nullptr);
    ASSERT_EQ(barrel->GetCount(), 10);
    const Picture in = ovke_lens_server_test::Uniform(60, 40, 180);
    for (int fit : {0, 2}) {
        OvkELensServer lens;
        ASSERT_EQ(lens.SetDistortionCurve(barrel, 1.0), kOvkOk);
        lens.GetTransform()->fitMode = fit;
        const Picture out = ovke_lens_server_test::Corrected(&lens, in);
        ASSERT_EQ(out.Width(), 60);
        const uint8_t corners[4] = {out.At(0, 0)[1], out.At(59, 0)[1], out.At(0, 39)[1], out.At(59, 39)[1]};
        for (uint8_t c : corners) {
            if (fit == 2)
                EXPECT_GT(c, 150) << "fit 2";
            else
                EXPECT_EQ(c, 0) << "fit 0";
        }
    }
}

TEST(OvkELensServer, PixelSizesMustMatch)
{
    using namespace ovke_lens_server_test;
    const Picture in = Uniform(8, 8, 50);
    Buffer source(MakeBuffer(in));
    OvkZTccbSection* section = OvkEGetDefaultSection();
    Buffer wide(section->CreateTccb(8, nullptr, 0));
    OvkELensTransform t;
    EXPECT_EQ(t.Fill(source.b, in.rect, wide.b, &in.rect), kOvkFailed);
    Buffer same(section->CreateTccb(4, nullptr, 0));
    EXPECT_EQ(t.Fill(source.b, in.rect, same.b, &in.rect), kOvkOk);
    EXPECT_EQ(ReadBack(same.b, in.rect).bytes, in.bytes);
}

TEST(OvkELensServer, SettingsMarkedOnceCorrected)
{
    using namespace ovke_lens_server_test;
    engine_test::PatternServer source(48, OvkZRect(0, 0, 8, 8), 4087);
    OvkELensServer lens;
    ASSERT_EQ(lens.AttachSource(&source), kOvkOk);
    OvkEImageSettings* plain = lens.GetSettings();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain, source.GetSettings());  // nothing active: the source's own

    const OvkZCurvePoints g = Curve({OvkZPointW(0.0, 1.0), OvkZPointW(1.0, 0.8)});
    ASSERT_EQ(lens.SetShadingCurve(&g, 1.0), kOvkOk);
    OvkEImageSettings* marked = lens.GetSettings();
    ASSERT_NE(marked, nullptr);
    EXPECT_NE(marked, source.GetSettings());
    EXPECT_EQ(marked->GetFlag1(), 1);
    EXPECT_EQ(marked->GetFlag2(), 0);
    EXPECT_EQ(source.GetSettings()->GetFlag1(), 0);

    // Automatic shading takes the settings' curves when the source comes.
    OvkEImageSettings withCurves;
    withCurves.SetShadingCurves(&g, nullptr, nullptr);
    ASSERT_EQ(source.SetSettings(&withCurves), kOvkOk);
    OvkELensServer automatic;
    ASSERT_EQ(automatic.SetAutoShading(1, 1.0), kOvkOk);
    ASSERT_EQ(automatic.AttachSource(&source), kOvkOk);
    // The settings hold one curve: the other two are empty, so only blue
    // carries the gain.
    EXPECT_TRUE(automatic.IsShadingActive());
    uint8_t on = 0;
    automatic.GetAutoShading(&on, nullptr);
    EXPECT_EQ(on, 1);
}
