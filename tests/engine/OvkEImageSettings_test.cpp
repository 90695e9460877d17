/*
 * Checks the settings that travel with an image: quality, orientation, distortion curves, metadata
 * and the software text. The curves are worked out on request and kept inside the settings object,
 * and a clone has its own. The software text starts from a name held globally by the engine, so
 * tests that change that name have to put it back.
 */
#include "OvkEImageSettings.h"

#include "OvkZTiffExif.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>

namespace {
namespace ovke_image_settings_test {

TEST(OvkEImageSettings, DefaultsAndQuality)
{
    OvkEImageSettings s;
    EXPECT_EQ(s.GetFormatRequest(), -2);
    EXPECT_EQ(s.GetQuality(), 95);
    EXPECT_EQ(s.GetOrientation(), 1);
    EXPECT_EQ(s.GetColorSpace(), -1);
    // A refused value leaves the old one in place. Zero is a valid quality, so it cannot stand for
    // a missing one.
    EXPECT_EQ(s.SetQuality(101), -1);
    EXPECT_EQ(s.GetQuality(), 95);
    EXPECT_EQ(s.SetQuality(-1), -1);
    EXPECT_EQ(s.SetQuality(0), kOvkOk);
    EXPECT_EQ(s.GetQuality(), 0);
    EXPECT_EQ(s.GetQuantMode(), 1);
}

TEST(OvkEImageSettings, DistortionCurves)
{
    OvkEImageSettings s;
    struct Case {
        double strength, yAtOne;
    };
    // The curves are parabolas, y = a x x squared, with a = 0.4 x (strength - 0.5). Strength 0.5
    // is therefore flat, and 1.5 gives 0.1 at x = 0.5.
    const Case kCases[] = {{0.5, 0.0}, {1.5, 0.4}, {0.0, -0.2}};
    for (const Case& c : kCases) {
        const OvkZCurvePoints* curve = s.GetDistortionCurve(c.strength);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->GetCount(), 10);
        const OvkZPointW* p = curve->GetPoints();
        // The points run from x = 0.1 to 1.0; none is stored for x = 0.
        for (int k = 1; k <= 10; ++k) {
            EXPECT_NEAR(p[k - 1].x, k / 10.0, 1e-12);
            EXPECT_NEAR(p[k - 1].y, c.yAtOne * (k / 10.0) * (k / 10.0), 1e-12) << c.strength;
        }
    }
    // The automatic curve stays empty until the maker's metadata gives one.
    const OvkZCurvePoints* automatic = s.GetDistortionCurve(-1.0);
    // Callers get an empty curve and not null, so they have to look at the count.
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->GetCount(), 0);
}

TEST(OvkEImageSettings, ACloneOwnsItsCurvesAndMetadata)
{
    OvkEImageSettings s;
    (void)s.GetDistortionCurve(1.5);
    OvkZTiffExif exif;
    ASSERT_EQ(s.SetMetadata(&exif), kOvkOk);
    s.SetOrientation(6);
    // The caller owns the clone.
    std::unique_ptr<OvkEImageSettings> clone(s.Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetOrientation(), 6);
    ASSERT_NE(clone->GetMetadata(), nullptr);
    EXPECT_NE(clone->GetMetadata(), s.GetMetadata());
    (void)clone->GetDistortionCurve(0.5);  // rewrites the clone's manual curve
    const OvkZCurvePoints* own = s.GetDistortionCurve(1.5);
    EXPECT_NEAR(own->GetPoints()[9].y, 0.4, 1e-12);
}

TEST(OvkEImageSettings, WriteMetadataRemovesSoftwareForAnEmptyText)
{
    OvkEImageSettings s;
    OvkZTiffExif exif;
    ASSERT_EQ(s.WriteMetadata(&exif), kOvkOk);
    EXPECT_STREQ(exif.GetSoftware(0), OvkEGetSoftwareName());
    s.SetSoftwareText(nullptr);
    EXPECT_EQ(s.GetSoftwareText(), nullptr);
    // The same metadata still carries the name written above, so an empty text has to erase it and
    // not merely skip the field.
    ASSERT_EQ(s.WriteMetadata(&exif), kOvkOk);
    EXPECT_EQ(strlen(exif.GetSoftware(0)), 0u);
    EXPECT_EQ(s.WriteMetadata(nullptr), -1);
    ASSERT_EQ(s.Reset(), kOvkOk);
    EXPECT_STREQ(s.GetSoftwareText(), OvkEGetSoftwareName());
}

TEST(OvkEImageSettings, EngineSoftwareNameAndProfiles)
{
    // The name is copied because the engine's own text is about to be replaced; a null name
    // becomes an empty string.
    const std::string old = OvkEGetSoftwareName() ? OvkEGetSoftwareName() : "";
    OvkESetSoftwareName("Test 1.0");
    EXPECT_STREQ(OvkEGetSoftwareName(), "Test 1.0");
    // Settings take the engine's name when they are built, so this object must come after the
    // change.
    OvkEImageSettings s;
    EXPECT_STREQ(s.GetSoftwareText(), "Test 1.0");
    OvkESetSoftwareName(nullptr);
    EXPECT_EQ(OvkEGetSoftwareName(), nullptr);
    OvkESetSoftwareName(old.c_str());
    // Indexes outside the known profiles give null.
    EXPECT_EQ(OvkEGetIccProfile(3), nullptr);
    EXPECT_EQ(OvkEGetIccProfile(-1), nullptr);
}

}  // namespace ovke_image_settings_test
}  // namespace
