// Raw development settings: the setters' resets and fallbacks, and the tone
// tables built from sampled curves.
#include <gtest/gtest.h>

#include <vector>

#include "OvkRawDevelopParams.h"

TEST(OvkRawDevelopParams, SettersResetAndFallBack)
{
    OvkRawDevelopParams p;
    double red = 0, blue = 0, temperature = 0;
    EXPECT_EQ(p.GetWhiteBalance(&red, &blue, &temperature), 1);
    EXPECT_EQ(temperature, 5500.0);

    // 1000 asks for gains relative to the camera: 3 after 1 (or 3), else 2.
    const double r2 = 2.0, b05 = 0.5, t = 6500.0;
    EXPECT_EQ(p.SetWhiteBalance(1000, &r2, &b05, &t), kOvkOk);
    EXPECT_EQ(p.GetWhiteBalance(&red, &blue, &temperature), 3);
    EXPECT_EQ(red, 2.0);
    EXPECT_EQ(blue, 0.5);
    EXPECT_EQ(temperature, 0.0);
    EXPECT_EQ(p.SetWhiteBalance(6, &r2, &b05, &t), kOvkOk);
    EXPECT_EQ(p.GetWhiteBalance(&red, &blue, &temperature), 6);
    EXPECT_EQ(red, 1.0);
    EXPECT_EQ(temperature, 6500.0);
    EXPECT_EQ(p.SetWhiteBalance(1000, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(p.GetWhiteBalance(nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(p.SetWhiteBalance(7, &r2, &b05, nullptr), kOvkOk);  // 7 never takes gains
    EXPECT_EQ(p.GetWhiteBalance(&red, &blue, nullptr), 7);
    EXPECT_EQ(red, 1.0);

    // Demosaic values missing: 101 becomes 100, 201 becomes 200.
    const int param = 55, dir = 77;
    const uint8_t flag = 1;
    EXPECT_EQ(p.SetDemosaic(101, nullptr, &flag, nullptr, 0), kOvkOk);
    EXPECT_EQ(p.demosaicSetting, 100);
    EXPECT_EQ(p.SetDemosaic(201, &param, nullptr, nullptr, 9), kOvkOk);
    EXPECT_EQ(p.demosaicSetting, 200);
    EXPECT_EQ(p.demosaicParam, 100);
    EXPECT_EQ(p.SetDemosaic(201, &param, nullptr, &dir, 9), kOvkOk);
    EXPECT_EQ(p.demosaicSetting, 201);
    EXPECT_EQ(p.demosaicParam, 55);
    EXPECT_EQ(p.sp0DirParam, 77);
    EXPECT_EQ(p.sp0Param2, 9);

    // Colour matrix: mode 0 without a gamma takes 1.0, others 2.2; only 2
    // and 101-199 take the matrix.
    double gamma = 0;
    OvkZMatrix3 m = OvkZMatrix3::Identity() * 2.0, out;
    EXPECT_EQ(p.SetColorMatrix(0, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(p.GetColorMatrix(&out, &gamma), 0);
    EXPECT_EQ(gamma, 1.0);
    EXPECT_EQ(p.SetColorMatrix(10, &m, nullptr), kOvkOk);
    EXPECT_EQ(p.GetColorMatrix(&out, &gamma), 10);
    EXPECT_EQ(gamma, 2.2);
    EXPECT_TRUE(out.IsIdentity());
    EXPECT_EQ(p.SetColorMatrix(100, &m, nullptr), kOvkOk);
    EXPECT_TRUE(p.GetColorMatrix(&out, nullptr) == 100 && out.IsIdentity());
    EXPECT_EQ(p.SetColorMatrix(150, &m, nullptr), kOvkOk);
    p.GetColorMatrix(&out, nullptr);
    EXPECT_EQ(out.row[1][1], 2.0);

    // A negative saturation is refused and changes nothing.
    int value = 0;
    EXPECT_EQ(p.SetSaturation(2, 50), kOvkOk);
    EXPECT_EQ(p.SetSaturation(2, -5), -1);
    EXPECT_EQ(p.GetSaturation(&value), 2);
    EXPECT_EQ(value, 50);
    EXPECT_EQ(p.SetSaturation(7, -5), kOvkOk);  // stored alone
    EXPECT_EQ(p.GetSaturation(&value), 7);
    EXPECT_EQ(value, 50);

    // Sharpening: defaults, then the values each setting takes.
    int s[7];
    uint8_t sf = 9;
    const int strength = 80, size = 5, v3 = 1, v9 = 99;
    const uint8_t one = 1;
    EXPECT_EQ(p.SetSharpen(3, &strength, &size, &v3, nullptr, nullptr, nullptr, nullptr, &one, nullptr, &v9), kOvkOk);
    EXPECT_EQ(p.GetSharpen(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &sf), 3);
    EXPECT_EQ(s[0], 80);
    EXPECT_EQ(s[1], 5);
    EXPECT_EQ(s[2], 32);  // plain sharpening takes no further value
    EXPECT_EQ(sf, 0);
    EXPECT_EQ(p.SetSharpen(11, &strength, nullptr, &v3, nullptr, nullptr, nullptr, nullptr, &one, nullptr, &v9),
              kOvkOk);
    EXPECT_EQ(p.GetSharpen(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &sf), 11);
    EXPECT_EQ(s[1], 3);
    EXPECT_EQ(s[2], 1);
    EXPECT_EQ(s[3], 112);
    EXPECT_EQ(sf, 1);
    EXPECT_EQ(p.sharpenValues[8], 99);
    EXPECT_EQ(p.sharpenValues[7], -1);

    // TMC values are taken only with setting 2.
    const int mode = 4, coefficient = 100;
    EXPECT_EQ(p.SetTmc(1, &mode, &coefficient, &coefficient), kOvkOk);
    EXPECT_EQ(p.tmcMode, 2);
    EXPECT_EQ(p.tmcCoefficient, 0);
    EXPECT_EQ(p.SetTmc(2, &mode, &coefficient, nullptr), kOvkOk);
    EXPECT_EQ(p.tmcMode, 4);
    EXPECT_EQ(p.tmcRedCoefficient, 0);

    // Exposure: the setting is stored without a gain.
    double gain = 0;
    EXPECT_EQ(p.SetExposure(3, nullptr), kOvkOk);
    EXPECT_EQ(p.GetExposure(&gain), 3);
    EXPECT_EQ(gain, 1.0);
}

TEST(OvkRawDevelopParams, ShadingCurvesAndCopies)
{
    OvkRawDevelopParams p;
    OvkZCurvePoints curve;
    const OvkZPointW points[3] = {{0.0, 1.0}, {0.5, 0.8}, {1.0, 0.6}};
    ASSERT_EQ(curve.SetPoints(points, 3, false), kOvkOk);
    const double strength = 0.5;
    EXPECT_EQ(p.SetShading(2, &strength, &curve, nullptr, &curve), kOvkOk);
    OvkZCurvePoints b, g, r;
    double s = 0;
    EXPECT_EQ(p.GetShading(&s, &b, &g, &r), 2);
    EXPECT_EQ(s, 0.5);
    EXPECT_TRUE(b == curve);
    EXPECT_EQ(g.GetCount(), 0);

    // Copies own their curves and tables.
    OvkRawDevelopParams q(p);
    p.SetShading(0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.GetShading(&s, &b, nullptr, nullptr), 0);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(q.GetShading(nullptr, &b, nullptr, nullptr), 2);
    EXPECT_TRUE(b == curve);
    EXPECT_EQ(p.SetShading(9, &strength, &curve, &curve, &curve), kOvkOk);
    EXPECT_EQ(p.GetShading(&s, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(s, 1.0);
}

TEST(OvkRawDevelopParams, CurveTables)
{
    std::vector<uint16_t> ramp(4088), half(4088), third(4088);
    for (int i = 0; i < 4088; ++i) {
        ramp[size_t(i)] = uint16_t(i);
        half[size_t(i)] = uint16_t(i / 2);
        third[size_t(i)] = uint16_t(4087 - i);
    }
    OvkRawDevelopParams p;
    std::vector<uint16_t> t1(4088), t2(4088), t3(4088);

    // Count 4088: by interpolation, equal to the given arrays.
    EXPECT_EQ(p.SetCurveTables(20001, ramp.data(), half.data(), third.data(), 4087, 4088), kOvkOk);
    EXPECT_EQ(p.GetCurveTables(t1.data(), t2.data(), t3.data()), 20001);
    EXPECT_EQ(t1, ramp);
    EXPECT_EQ(t2, half);
    EXPECT_EQ(t3, third);

    // Count 1: mode 20000, the tables keep their contents.
    EXPECT_EQ(p.SetCurveTables(10000, half.data(), half.data(), half.data(), 4087, 1), kOvkOk);
    EXPECT_EQ(p.GetCurveTables(t1.data(), nullptr, nullptr), 20000);
    EXPECT_EQ(t1, ramp);

    // Count 4087: scaled directly (maximum 8174 halves).
    EXPECT_EQ(p.SetCurveTables(11000, ramp.data(), ramp.data(), third.data(), 8174, 4087), kOvkOk);
    p.GetCurveTables(t1.data(), nullptr, t3.data());
    EXPECT_EQ(t1[4087], 2043);
    EXPECT_EQ(t1[1001], 500);
    EXPECT_EQ(t3[0], 2043);

    // Few samples: the tables interpolate between them.
    const uint16_t two[2] = {0, 1000};
    EXPECT_EQ(p.SetCurveTables(20002, two, two, two, 1000, 2), kOvkOk);
    p.GetCurveTables(t1.data(), nullptr, nullptr);
    EXPECT_EQ(t1[0], 0);
    EXPECT_EQ(t1[2000], 2000);
    EXPECT_EQ(t1[4087], 4087);

    // Modes that build nothing only store the mode; a maximum of 0 and
    // missing arrays are refused.
    EXPECT_EQ(p.SetCurveTables(999, nullptr, nullptr, nullptr, 0, 0), kOvkOk);
    EXPECT_EQ(p.GetCurveTables(nullptr, nullptr, nullptr), 999);
    EXPECT_EQ(p.SetCurveTables(20001, ramp.data(), ramp.data(), ramp.data(), 0, 4088), -1);
    EXPECT_EQ(p.SetCurveTables(20001, ramp.data(), nullptr, ramp.data(), 4087, 4087), -1);
    p.GetCurveTables(t1.data(), nullptr, nullptr);
    EXPECT_EQ(t1[2000], 2000);  // unchanged

    // Samples above the maximum saturate instead of wrapping.
    std::vector<uint16_t> high(4088, 65535);
    EXPECT_EQ(p.SetCurveTables(20001, high.data(), high.data(), high.data(), 100, 4087), kOvkOk);
    p.GetCurveTables(t1.data(), nullptr, nullptr);
    EXPECT_EQ(t1[5], 65535);
}
