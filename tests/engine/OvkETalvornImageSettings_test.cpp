// The maker's settings object: the default lens-geometry shading curve, the
// distortion sets, and what the maker's metadata library reads from a
// camera-like file (orientation, flags, shading table, coefficients, colour
// space), with the guards on shading values that would divide by zero.
#include "OvkETalvornImageSettings.h"

#include <math.h>
#include <memory>

#include "OutputTestSupport.h"
#include "OvkETalExifLib.h"

using namespace engine_test;

namespace {
namespace ovke_talvorn_image_settings_test {

// Expected falloff at x, a fraction of the half diagonal: the fourth power of the cosine of the
// angle whose tangent is x * d / 2 over f. For x = 1, d = 43.2 and f = 35 the tangent is 0.617,
// cos squared is 0.724 and the result 0.5244.
double LensY(double x, double d, double f)
{
    const double c = cos(atan(x * d * 0.5 / f));
    return c * c * c * c;
}

// Checks a whole curve against LensY. The 32 points are spaced 1/31 apart, so the first lies
// exactly at 0 and the last at 1. The ASSERTs return from this helper before a null or short curve
// is indexed, but they do not end the calling test.
void ExpectLensCurve(const OvkZCurvePoints* curve, double d, double f)
{
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetCount(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_NEAR(curve->GetPoints()[i].x, i / 31.0, 1e-12);
        EXPECT_NEAR(curve->GetPoints()[i].y, LensY(i / 31.0, d, f), 1e-12);
    }
}

}  // namespace ovke_talvorn_image_settings_test
}  // namespace

TEST(OvkETalvornImageSettings, AFreshObjectHasTheLensCurveAndTheBaseDistortion)
{
    OvkETalvornImageSettings s;
    EXPECT_EQ(s.GetKind(), 1);
    EXPECT_EQ(s.GetShadingModel(), 1);
    for (int i = 0; i < 3; ++i)
        ovke_talvorn_image_settings_test::ExpectLensCurve(s.GetShadingCurve(i), 43.2, 35.0);
    // The end point is also held to a literal number, so a mistake in LensY itself would show.
    const OvkZPointW last = s.GetShadingCurve(0)->GetPoints()[31];
    EXPECT_NEAR(last.y, 0.5244, 5e-5);
    EXPECT_DOUBLE_EQ(s.GetShadingCurve(0)->GetPoints()[0].y, 1.0);
    // With no coefficient set acting, the curves must equal those of a plain base object, at
    // strengths below, at and above 0.
    OvkEImageSettings base;
    for (double strength : {-1.0, 0.0, 0.5, 1.5}) {
        SCOPED_TRACE(strength);
        const OvkZCurvePoints* ours = s.GetDistortionCurve(strength);
        const OvkZCurvePoints* theirs = base.GetDistortionCurve(strength);
        ASSERT_EQ(ours->GetCount(), theirs->GetCount());
        for (int i = 0; i < ours->GetCount(); ++i)
            EXPECT_DOUBLE_EQ(ours->GetPoints()[i].y, theirs->GetPoints()[i].y);
    }
    EXPECT_EQ(s.GetExifFile(), nullptr);
}

TEST(OvkETalvornImageSettings, DistortionCurvesFromTheCoefficientSets)
{
    OvkETalvornImageSettings s;
    OvkEDistortionSet a, b, c, none;
    // The first coefficient scales x squared, the third x to the sixth, so each set below stays
    // easy to trace by hand.
    a.Set(0.1, 0, 0);
    b.Set(0.3, 0, 0);
    s.SetSets(a, b, none);
    const OvkZCurvePoints* curve = s.GetDistortionCurve(0.5);
    ASSERT_EQ(curve->GetCount(), 10);
    for (int k = 0; k < 10; ++k) {
        // The points start at 0.1, not 0, and end at 1. At strength 0.5 the factor is 0.2, halfway
        // between A's 0.1 and B's 0.3; at x = 0.5 that gives y = 0.05.
        const double x = (k + 1) * 0.1;
        EXPECT_NEAR(curve->GetPoints()[k].x, x, 1e-12);
        EXPECT_NEAR(curve->GetPoints()[k].y, 0.2 * x * x, 1e-12);
    }
    // Below 0: the mean of A and B while the maker flag is clear, A alone
    // when it is set, C before both.
    EXPECT_NEAR(s.GetDistortionCurve(-1)->GetPoints()[9].y, 0.2, 1e-12);
    s.SetMakerFlag(1);
    EXPECT_NEAR(s.GetDistortionCurve(-1)->GetPoints()[9].y, 0.1, 1e-12);
    c.Set(0, 0, 0.05);
    s.SetSets(a, b, c);
    // The maker flag is still 1 here, so C wins over the choice of A alone as well.
    EXPECT_NEAR(s.GetDistortionCurve(-1)->GetPoints()[9].y, 0.05, 1e-12);
    // At x = 1 every power is 1, so only an inner point can tell the exponent: 0.05 * 0.5^6 =
    // 0.00078125.
    EXPECT_NEAR(s.GetDistortionCurve(-1)->GetPoints()[4].y, 0.05 * pow(0.5, 6), 1e-12);
    // Values of size 1e-11 do not act.
    OvkEDistortionSet tiny;
    tiny.Set(1e-11, -1e-11, 1e-11);
    EXPECT_EQ(tiny.active, 0);
    // One coefficient above the limit is enough to make the set act, here the third.
    tiny.Set(0, 0, 2e-10);
    EXPECT_EQ(tiny.active, 1);
    // Only B acting: strength >= 0 falls back to the base curve.
    OvkETalvornImageSettings onlyB;
    onlyB.SetSets(none, b, none);
    EXPECT_NEAR(onlyB.GetDistortionCurve(1.5)->GetPoints()[9].y, 0.4, 1e-12);
    // The flag is clear, yet the inactive A is not averaged in: the result is B's 0.3, not 0.15.
    EXPECT_NEAR(onlyB.GetDistortionCurve(-1)->GetPoints()[9].y, 0.3, 1e-12);
}

TEST(OvkETalvornImageSettings, AFileTheLibraryDoesNotHandleLeavesNothingHeld)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 8x8 xc:red p.bmp && convert -size 8x8 xc:red p.png"), 0);
    // One object takes all three paths in turn, so a refused file must not leave anything behind
    // for the next.
    OvkETalvornImageSettings s;
    EXPECT_EQ(s.SetSourcePath(folder.File("p.bmp").c_str()), -1);
    EXPECT_EQ(s.GetExifFile(), nullptr);
    EXPECT_EQ(s.SetSourcePath(folder.File("p.png").c_str()), -1);
    EXPECT_EQ(s.SetSourcePath(folder.File("missing.jpg").c_str()), -1);
    EXPECT_EQ(s.GetExifFile(), nullptr);
}

TEST(OvkETalvornImageSettings, ReadsTheMakersNoteThroughTheLibrary)
{
    corvane_test::TempFolder folder;
    MakerNoteValues v;
    v.orientation = 6;
    v.noteOrientation = 3;
    v.flags = {0, 2, 0};  // noise reduced in camera; distortion and shading not corrected
    // With the step 10 / 1 these four values give five points, because the curve starts with an
    // added point of height 1 at x = 0. Value k lands on point k + 1, at height 8192 / value.
    v.shading = {8192, 9000, 10000, 12000};
    v.stepP = 10;
    v.stepQ = 1;
    v.distortionVersion = 2;
    // Three sets of three, A, B and C in that order, in ten-thousandths: 1000 becomes 0.1, 3000
    // becomes 0.3 and 500 becomes 0.05.
    v.coefficients = {1000, 0, 0, 3000, 0, 0, 0, 0, 500};
    v.colorSpace = 0;
    v.colorSpaceEx = 2;
    v.flagBits = 0x20;
    v.makerFlag = 1;
    const std::string path = folder.File("cam.jpg");
    ASSERT_TRUE(WriteMakerJpeg(path, v, 60, 80));
    OvkETalvornImageSettings s;
    ASSERT_EQ(s.SetSourcePath(path.c_str()), kOvkOk);
    EXPECT_NE(s.GetExifFile(), nullptr);
    EXPECT_EQ(s.GetOrientation(), 6);
    // The note's orientation and the Exif one are combined, note first, while GetOrientation gives
    // the Exif value alone.
    EXPECT_EQ(s.GetFileOrientation(), OvkZTiffExif::ComposeOrientation(3, 6));
    EXPECT_EQ(s.GetFlag1(), 0);
    EXPECT_EQ(s.GetFlag2(), 0);
    // The getters do not follow the note's order: its second flag answers here, and its 2 comes
    // back as 1. The first flag answers through GetFlag2.
    EXPECT_EQ(s.GetFlag3(), 1);
    EXPECT_EQ(s.GetShadingModel(), 0);
    const OvkZCurvePoints* shading = s.GetShadingCurve(2);
    ASSERT_EQ(shading->GetCount(), 5);
    // Half the picture's diagonal scales the x values, so point 2 lies at 10 * 2 / 50 = 0.4.
    const double d = sqrt(60.0 * 60 + 80.0 * 80) / 2;  // 50
    EXPECT_DOUBLE_EQ(shading->GetPoints()[0].y, 1.0);
    EXPECT_NEAR(shading->GetPoints()[2].x, 10.0 * 2 / d, 1e-12);
    EXPECT_NEAR(shading->GetPoints()[2].y, 8192.0 / 9000, 1e-12);
    EXPECT_EQ(s.GetSetA().active, 1);
    EXPECT_NEAR(s.GetSetA().c[0], 0.1, 1e-12);
    EXPECT_NEAR(s.GetSetB().c[0], 0.3, 1e-12);
    EXPECT_NEAR(s.GetSetC().c[2], 0.05, 1e-12);
    EXPECT_EQ(s.GetMakerFlag(), 1);
    EXPECT_EQ(s.GetColorSpace(), 2);  // the extended query through bit 0x20
}

TEST(OvkETalvornImageSettings, ShadingValuesThatWouldDivideByZeroTakeTheLensModel)
{
    corvane_test::TempFolder folder;
    struct Case {
        const char* name;
        std::vector<uint16_t> shading;
        int32_t p, q;
        uint32_t focal, diagonal;  // tenths; 0 none
        double expectF, expectD;
    };
    // The first three rows each spoil one part of a table: the step's divisor, a value that 8192
    // is divided by, and the step itself. The last two have no table; "lens" shows that a focal
    // length and diagonal from the file replace the defaults, 500 tenths being 50.0.
    const Case cases[] = {
        {"q0", {8192, 9000}, 10, 0, 0, 0, 35.0, 43.2}, {"v0", {8192, 0}, 10, 1, 0, 0, 35.0, 43.2},
        {"p0", {8192, 9000}, 0, 1, 0, 0, 35.0, 43.2},  {"nofocal", {}, 0, 0, 0, 0, 35.0, 43.2},
        {"lens", {}, 0, 0, 500, 300, 50.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakerNoteValues v;
        v.shading = c.shading;
        v.stepP = c.p;
        v.stepQ = c.q;
        v.focalNum = c.focal;
        v.focalDen = 10;
        v.diagonalNum = c.diagonal;
        v.diagonalDen = 10;
        v.flags = {0, 0, 0};
        const std::string path = folder.File(std::string(c.name) + ".jpg");
        ASSERT_TRUE(WriteMakerJpeg(path, v));
        OvkETalvornImageSettings s;
        ASSERT_EQ(s.SetSourcePath(path.c_str()), kOvkOk);
        EXPECT_EQ(s.GetShadingModel(), 1);
        ovke_talvorn_image_settings_test::ExpectLensCurve(s.GetShadingCurve(0), c.expectD, c.expectF);
    }
    // A focal length of 0 in the file takes the default too.
    OvkZCurvePoints curve;
    // Zero and negative arguments are both replaced by the defaults.
    ASSERT_EQ(OvkETalvorn_LensShadingCurve(&curve, 0.0, -4.0), kOvkOk);
    ovke_talvorn_image_settings_test::ExpectLensCurve(&curve, 43.2, 35.0);
}

TEST(OvkETalvornImageSettings, OldDistortionTablesGiveThreePoints)
{
    corvane_test::TempFolder folder;
    MakerNoteValues v;
    // Six values, of which the first three are expected with macro at 1, in ten-thousandths: 11
    // becomes 0.0011 and 33 becomes 0.0033.
    v.distortion = {11, 22, 33, 44, 55, 66};
    v.macro = 1;
    v.flags = {0, 0, 0};
    const std::string path = folder.File("old.jpg");
    ASSERT_TRUE(WriteMakerJpeg(path, v));
    OvkETalvornImageSettings s;
    ASSERT_EQ(s.SetSourcePath(path.c_str()), kOvkOk);
    const OvkZCurvePoints* curve = s.GetDistortionCurve(-1);
    ASSERT_EQ(curve->GetCount(), 3);
    EXPECT_NEAR(curve->GetPoints()[0].x, 0.6, 1e-12);
    EXPECT_NEAR(curve->GetPoints()[0].y, 0.0011, 1e-12);
    EXPECT_NEAR(curve->GetPoints()[2].y, 0.0033, 1e-12);
    EXPECT_EQ(s.GetSetA().active, 0);
    // A first flag of 1 (distortion corrected in camera) clears the sets.
    v.flags = {1, 0, 0};
    // Each set gets a coefficient of 0.1, large enough to act, so an inactive set below can only
    // come from the flag.
    v.coefficients = {1000, 0, 0, 1000, 0, 0, 1000, 0, 0};
    v.distortionVersion = 2;
    const std::string corrected = folder.File("corrected.jpg");
    ASSERT_TRUE(WriteMakerJpeg(corrected, v));
    OvkETalvornImageSettings t;
    ASSERT_EQ(t.SetSourcePath(corrected.c_str()), kOvkOk);
    EXPECT_EQ(t.GetFlag2(), 1);
    EXPECT_EQ(t.GetSetA().active, 0);
    EXPECT_EQ(t.GetSetC().active, 0);
}

TEST(OvkETalvornImageSettings, AClonesLibraryObjectsOutliveTheOriginal)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("c.jpg");
    ASSERT_TRUE(WriteMakerJpeg(path, MakerNoteValues()));
    std::unique_ptr<OvkETalvornImageSettings> original(new OvkETalvornImageSettings);
    ASSERT_EQ(original->SetSourcePath(path.c_str()), kOvkOk);
    std::unique_ptr<OvkEImageSettings> clone(original->Clone());
    ASSERT_TRUE(clone);
    // This must hold before the static_cast below, which checks nothing at run time.
    ASSERT_EQ(clone->GetKind(), 1);
    ITalUnknown* file = static_cast<OvkETalvornImageSettings*>(clone.get())->GetExifFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file, original->GetExifFile());
    // From here the library object lives only through the clone's own hold on it. A clone that
    // copied the bare pointer would leave the calls below using a freed object.
    original.reset();
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    ITalImgProperty* property = nullptr;
    ASSERT_EQ(lib->getProperty(&property, file, 0, 0, 0, 0, 0), 0);
    int32_t kind = 0;
    EXPECT_EQ(property->GetFileKind(&kind), 0);
    EXPECT_EQ(kind, kTalKindExifJpeg);
    // The property obtained from getProperty is the caller's to release; the pointer from
    // GetExifFile is only borrowed and is not released here.
    property->Release();
    // AssignAll shares them too.
    OvkETalvornImageSettings other;
    other.AssignAll(*static_cast<OvkETalvornImageSettings*>(clone.get()));
    EXPECT_EQ(other.GetExifFile(), file);
}
