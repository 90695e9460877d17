/*
 * Checks the binary streams of the develop, filter and application-setting parameter sets against
 * byte sequences written out by hand. Stream turns a set into bytes, Bytes builds the expected
 * sequence field by field, and Source feeds bytes back into Read; a round trip passes when the set
 * read back gives the same stream. Shortened streams show which fields a failed Read has already
 * filled, and impossible counts must be refused. The sets' stream sizes and offsets are fixed
 * here, and the edit-file tests rely on the same numbers.
 */
#include "OvkETalvornParams.h"

#include "ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>

using params_test::Bytes;
using params_test::Source;
using params_test::Stream;

namespace {
namespace ovke_talvorn_params_test {

// ---- develop set ----------------------------------------------------------

Bytes DevelopBytes(int exposureMode, double bias, int wbMode, double red, double blue, double temperature, int step,
                   int saturation, int contrastMode, int contrast, int sharpMode, int sharp, int space, int output,
                   int shadingMode, double shading, int noise, int reduction)
{
    // The stream order of the develop set: 13 integers of 4 bytes and 5 doubles of 8, packed
    // without gaps, 52 + 40 = 92 bytes. The parameters stand in the same order, so a field moved
    // here has to move in both places.
    Bytes b;
    b.I(exposureMode).D(bias).I(wbMode).D(red).D(blue).D(temperature).I(step).I(saturation).I(contrastMode);
    b.I(contrast).I(sharpMode).I(sharp).I(space).I(output).I(shadingMode).D(shading).I(noise).I(reduction);
    return b;
}

TEST(OvkETalvornDevelopParameter, ResetStreamIs92BytesOfTheDefaults)
{
    OvkETalvornDevelopParameter p;
    const std::vector<uint8_t> bytes = Stream(p);
    EXPECT_EQ(bytes.size(), 92u);
    // The defaults are zero apart from two ones: the shading mode and, as the last field, the
    // reduction.
    EXPECT_EQ(bytes, DevelopBytes(0, 0.0, 0, 0.0, 0.0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.0, 0, 1).v);
}

TEST(OvkETalvornDevelopParameter, RoundTripKeepsStoredFieldsButNotTheNoiseCutSwitch)
{
    OvkETalvornDevelopParameter p;
    p.SetExposure(1, -1.333);
    p.SetWhiteBalanceGains(2.75, 0.8);  // beyond 2.0 is stored unchanged
    p.SetSaturation(21);
    p.SetContrast(1, -2);
    p.SetSharpness(1, 3);
    p.SetColorSpace(3);
    p.SetOutputMode(2);
    p.SetShading(0, 42.5);
    p.SetNoiseReduction(2);
    p.SetReduction(4);
    p.SetNoiseCutSwitch(0);
    const std::vector<uint8_t> bytes = Stream(p);
    // Setting the gains also sets the white-balance mode to 1; temperature and step keep their
    // zeros.
    EXPECT_EQ(bytes, DevelopBytes(1, -1.333, 1, 2.75, 0.8, 0.0, 0, 21, 1, -2, 1, 3, 3, 2, 0, 42.5, 2, 4).v);

    Source src(bytes);
    OvkETalvornDevelopParameter q;
    // The switch is not in the stream, so Read must leave it. The value 7 differs from the 0 in p,
    // which shows that nothing was carried over.
    q.SetNoiseCutSwitch(7);
    ASSERT_EQ(q.Read(&src.s), kOvkOk);
    EXPECT_EQ(Stream(q), bytes);
    unsigned char noiseCut = 0;
    q.GetNoiseCutSwitch(&noiseCut);
    EXPECT_EQ(noiseCut, 7);
    double bias = 0;
    int mode = 0;
    q.GetExposure(&mode, &bias);
    EXPECT_EQ(mode, 1);
    EXPECT_NEAR(bias, -1.333, 1e-12);
}

TEST(OvkETalvornDevelopParameter, AutoWhiteBalanceKeepsTheGains)
{
    OvkETalvornDevelopParameter p;
    p.SetWhiteBalanceGains(1.5, 0.8);
    // Automatic mode changes the mode number to 10 and nothing else, so gains set earlier can
    // still be read. The getters accept null for values the caller does not want.
    p.SetWhiteBalanceAuto();
    int mode = 0;
    double red = 0, blue = 0;
    EXPECT_EQ(p.GetWhiteBalance(&mode, &red, &blue, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(mode, 10);
    EXPECT_EQ(red, 1.5);
    EXPECT_EQ(blue, 0.8);
    p.SetWhiteBalanceTemperature(5200.0, -3);
    double t = 0;
    int step = 0;
    p.GetWhiteBalance(&mode, nullptr, nullptr, &t, &step);
    EXPECT_EQ(mode, 11);
    EXPECT_EQ(t, 5200.0);
    EXPECT_EQ(step, -3);
}

TEST(OvkETalvornDevelopParameter, StreamCutAt50BytesFailsWithTheFirstFieldsRead)
{
    OvkETalvornDevelopParameter p;
    p.SetExposure(1, 0.5);
    p.SetWhiteBalanceTemperature(6500.0, 2);
    p.SetSaturation(12);
    p.SetContrast(1, 9);  // the contrast mode at offset 48 is cut
    std::vector<uint8_t> bytes = Stream(p);
    // Saturation fills bytes 44 to 47 and is the last whole field. Only two of the four bytes of
    // the contrast mode remain, so Read fails there and keeps what it has.
    bytes.resize(50);
    Source src(bytes);
    OvkETalvornDevelopParameter q;
    EXPECT_NE(q.Read(&src.s), kOvkOk);
    // Starting value at -5 shows that the 0 checked below was written by GetContrast and is not
    // just left over.
    int mode = 0, value = -5, saturation = 0, step = 0;
    double temperature = 0;
    q.GetWhiteBalance(&mode, nullptr, nullptr, &temperature, &step);
    EXPECT_EQ(mode, 11);
    EXPECT_EQ(temperature, 6500.0);
    EXPECT_EQ(step, 2);
    q.GetSaturation(&saturation);
    EXPECT_EQ(saturation, 12);
    q.GetContrast(&mode, &value);
    EXPECT_EQ(mode, 0);  // not reached
    EXPECT_EQ(value, 0);
}

// ---- filter set -----------------------------------------------------------

Bytes FilterResetBytes()
{
    // Up to the tables there are 52 bytes of switches and values, then three tables of 256, then
    // 68 bytes more: 52 + 768 + 68 = 888. Fields are packed, so most integers sit at odd or
    // unaligned offsets.
    Bytes b;
    b.B(0).I(1024).B(0).I(0).I(0).B(0).B(1).D(100.0).B(0).B(1).D(100.0).B(0).B(1).I(0).B(0).I(0).B(0).B(0).I(22);
    b.B(0);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            b.B(i);
    b.B(0).I(0).B(0).I(0).B(0).D(1.0).B(0).I(0).I(0).I(0).B(0).B(0).I(0).B(0).I(0).I(0).I(0).B(0);
    b.I(0).I(0).I(0).I(0);
    return b;
}

TEST(OvkETalvornFilterParameter, ResetStreamIs888BytesWithIdentityTables)
{
    OvkETalvornFilterParameter p;
    const std::vector<uint8_t> bytes = Stream(p);
    ASSERT_EQ(bytes.size(), 888u);
    EXPECT_EQ(bytes, FilterResetBytes().v);
    // Checks the table position without the help of FilterResetBytes: byte 52 is 0, byte 307 is
    // 255, and byte 308 starts the second table at 0 again.
    for (int i = 52; i < 820; ++i)
        ASSERT_EQ(bytes[static_cast<size_t>(i)], (i - 52) % 256) << i;
}

TEST(OvkETalvornFilterParameter, ValuesLandAtTheirOffsetsAndRoundTrip)
{
    OvkETalvornFilterParameter p;
    p.SetResize(1, 500);
    p.SetRotation(1, 270, 2);
    p.SetGamma(1, 2.2);
    p.SetColorBalance(1, -10, 20, 30, 1);
    p.SetHsv(1, -30, 5, -5);
    p.SetTrimming(1, OvkZRect(10, 20, 300, 400));
    const std::vector<uint8_t> bytes = Stream(p);
    ASSERT_EQ(bytes.size(), 888u);
    EXPECT_EQ(bytes[0], 1);
    // Integers are stored lowest byte first: 500 is 0x01F4, so offset 1 holds 0xF4 and offset 2
    // holds 0x01. Offset 0 is the resize switch.
    EXPECT_EQ(bytes[1] | bytes[2] << 8, 500);
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 270);
    EXPECT_EQ(bytes[10], 2);
    unsigned char d[8];
    // The expected bytes come from the storage class's own encoder, so this proves where the gamma
    // value lies rather than how doubles are encoded. Its switch is the byte before, at 830.
    OvkZStorage::EncodeDouble(2.2, d);
    EXPECT_EQ(0, memcmp(&bytes[831], d, 8));
    EXPECT_EQ(bytes[839], 1);
    // Only the lowest byte of the negative integer is looked at: -10 is 0xFFFFFFF6.
    EXPECT_EQ(bytes[840], 0xF6);  // -10
    EXPECT_EQ(bytes[852], 1);
    EXPECT_EQ(bytes[859], 0xE2);  // -30
    EXPECT_EQ(bytes[871], 1);
    // The trimming rectangle is the last field: its four integers start at 872, 876, 880 and 884,
    // and the bottom edge 400 is 0x0190.
    EXPECT_EQ(bytes[884] | bytes[885] << 8, 400);

    Source src(bytes);
    OvkETalvornFilterParameter q;
    ASSERT_EQ(q.Read(&src.s), kOvkOk);
    EXPECT_EQ(Stream(q), bytes);
}

TEST(OvkETalvornFilterParameter, ToneTablesWithNullTablesChangeOnlyTheGivenOne)
{
    OvkETalvornFilterParameter p;
    unsigned char green[256];
    // A reversed table differs from the identity at each index, since i = 255 - i has no whole
    // solution, so any entry left unset would show.
    for (int i = 0; i < 256; ++i)
        green[i] = static_cast<unsigned char>(255 - i);
    // A null table means that the table stays as it was: red and blue remain identities while the
    // switch goes on for all three.
    EXPECT_EQ(p.SetToneTables(1, nullptr, green, nullptr), kOvkOk);
    unsigned char on = 0, r[256], g[256], b[256];
    p.GetToneTables(&on, r, g, b);
    EXPECT_EQ(on, 1);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(r[i], i);
        ASSERT_EQ(g[i], 255 - i);
        ASSERT_EQ(b[i], i);
    }
    EXPECT_EQ(p.GetToneTables(nullptr, nullptr, nullptr, nullptr), kOvkOk);
}

TEST(OvkETalvornFilterParameter, AssignCopiesAndStaysIndependent)
{
    OvkETalvornFilterParameter a, b;
    a.SetTrimming(1, OvkZRect(1, 2, 3, 4));
    a.SetSepia(1, 40);
    b.Assign(a);
    EXPECT_EQ(Stream(b), Stream(a));
    // Changes the original after the copy; b must still show the old rectangle and switch.
    a.SetTrimming(0, OvkZRect(0, 0, 0, 0));
    unsigned char on = 0;
    OvkZRect r;
    b.GetTrimming(&on, &r);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(r, OvkZRect(1, 2, 3, 4));
    // Trimming read without its switch.
    EXPECT_EQ(b.GetTrimming(nullptr, &r), kOvkOk);
    const std::vector<uint8_t> before = Stream(b);
    EXPECT_EQ(b.Assign(b), kOvkOk);
    EXPECT_EQ(Stream(b), before);
}

TEST(OvkETalvornFilterParameter, StreamOf887BytesFailsOnTheLastValue)
{
    OvkETalvornFilterParameter p;
    p.SetTrimming(1, OvkZRect(5, 6, 7, 8));
    p.SetSharpnessLevel(1, 3);
    std::vector<uint8_t> bytes = Stream(p);
    // Takes the final byte of the bottom edge at 884 to 887. The three edges before it are read,
    // while the bottom keeps its default 0 instead of a value made of three bytes.
    bytes.resize(887);
    Source src(bytes);
    OvkETalvornFilterParameter q;
    EXPECT_NE(q.Read(&src.s), kOvkOk);
    unsigned char on = 0;
    int level = 0;
    q.GetSharpnessLevel(&on, &level);
    EXPECT_EQ(level, 3);
    OvkZRect r;
    q.GetTrimming(&on, &r);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(r, OvkZRect(5, 6, 7, 0));
}

// ---- application settings -------------------------------------------------

TEST(OvkETalvornAppSettingParam, ResetStreamIs350Bytes)
{
    OvkETalvornAppSettingParam p;
    const std::vector<uint8_t> bytes = Stream(p);
    EXPECT_EQ(bytes.size(), 350u);
    // Unlike the other two sets, this one has only zeros as defaults. Its empty curves and text
    // list are bare zero counts, and its empty font face takes four zero bytes.
    EXPECT_EQ(bytes, std::vector<uint8_t>(350, 0));
    Source src(bytes);
    OvkETalvornAppSettingParam q;
    ASSERT_EQ(q.Read(&src.s), kOvkOk);
    EXPECT_EQ(Stream(q), bytes);
    EXPECT_EQ(q.GetTextAlpha(), 0);
    EXPECT_EQ(q.GetFontWeight(), 0);
}

// A set with every kind of field filled, and its stream built from the table.
void Fill(OvkETalvornAppSettingParam* p)
{
    // The setters take pointers, so the values need variables of their own. They are non-zero and
    // mostly distinct, which makes a swapped field visible.
    const unsigned char one = 1, alpha = 200, mode = 14;
    const int bright = -12, weight = 700, left = 33;
    p->SetGreyGreen(&alpha);
    p->SetRawApply(&one);
    p->SetTextApply(&one);
    p->SetTextAlpha(&alpha);
    p->SetInsertMode(&mode);
    p->SetBright(&bright);
    p->SetFontWeight(&weight);
    p->SetTextLeft(&left);
    OvkETalvornPointBuffer red(2, 1);
    red[0] = OvkZPoint(0, 0);
    red[1] = OvkZPoint(255, 250);
    p->SetRedCurve(red);
    p->SetFontFace("Arial");
    OvkZStringList lines;
    lines.AddTail("A");
    // An empty line in the middle has to survive as a line of its own: it must neither vanish nor
    // end the list.
    lines.AddTail("");
    lines.AddTail("bc");
    p->SetTextLines(lines);
}

TEST(OvkETalvornAppSettingParam, FilledStreamFollowsTheTable)
{
    OvkETalvornAppSettingParam p;
    Fill(&p);
    Bytes b;
    b.B(0).B(200).B(0).B(1).B(0).B(0).B(0).B(0).B(0).B(0).B(0);  // grey point, apply and batch bytes
    b.I(0).I(0).B(0).I(0).B(0).B(0);
    // Each curve is a count followed by x and y for each point, so the red curve reads 2, 0, 0,
    // 255, 250, while an empty curve is just a 0.
    b.I(0).I(2).I(0).I(0).I(255).I(250).I(0).I(0);  // master, red (two points), green, blue
    b.B(0).I(-12).I(0).B(1).S("Arial").B(0).B(0).B(0);
    b.I(3).S("A").S("").S("bc");
    b.I(0).I(33).I(0).I(0).I(0).B(200).B(0).B(14).I(0).I(0).I(700).B(0);
    // The stream ends with 251 zero bytes, which are part of its fixed length.
    b.v.resize(b.v.size() + 251, 0);
    const std::vector<uint8_t> bytes = Stream(p);
    EXPECT_EQ(bytes, b.v);

    Source src(bytes);
    OvkETalvornAppSettingParam q;
    ASSERT_EQ(q.Read(&src.s), kOvkOk);
    EXPECT_EQ(Stream(q), bytes);
    // The getters for lists and curves hand over an object that the caller must delete, hence the
    // unique_ptr. A curve that was never set comes back as an object with no points, not as null.
    std::unique_ptr<OvkZStringList> got(q.GetTextLines());
    ASSERT_EQ(got->GetCount(), 3);
    EXPECT_STREQ(got->GetAt(2), "bc");
    std::unique_ptr<OvkETalvornPointBuffer> curve(q.GetRedCurve());
    ASSERT_EQ(curve->GetCount(), 2);
    EXPECT_EQ((*curve)[1].y, 250);
    std::unique_ptr<OvkETalvornPointBuffer> master(q.GetMasterCurve());
    EXPECT_EQ(master->GetCount(), 0);
}

TEST(OvkETalvornAppSettingParam, AssignToItselfAndToAnotherSet)
{
    OvkETalvornAppSettingParam p;
    Fill(&p);
    const std::vector<uint8_t> before = Stream(p);
    EXPECT_EQ(p.Assign(p), kOvkOk);
    EXPECT_EQ(Stream(p), before);
    OvkETalvornAppSettingParam q;
    q.Assign(p);
    EXPECT_EQ(Stream(q), before);
    // Emptying p afterwards proves that q holds its own curves and text lines and does not share
    // them with p.
    p.Reset();
    EXPECT_EQ(Stream(q), before);
    EXPECT_EQ(Stream(p).size(), 350u);
}

TEST(OvkETalvornAppSettingParam, CountsThatCannotFitAreRefusedBeforeTakingMemory)
{
    OvkETalvornAppSettingParam p;
    Fill(&p);
    const std::vector<uint8_t> good = Stream(p);
    // The master-curve count sits at offset 11 + 8 + 1 + 4 + 2 = 26.
    for (int32_t count : {0x7FFFFFFF, -1, 1 << 28}) {
        // Overwrites the count lowest byte first. At 8 bytes a point, 1 << 28 points come to 2^31
        // bytes, which a signed 32-bit product cannot hold; the other two values are the largest
        // count and a negative one.
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < 4; ++i)
            bad[26 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
        Source src(bad);
        OvkETalvornAppSettingParam q;
        EXPECT_EQ(q.Read(&src.s), -1) << count;
        EXPECT_EQ(q.GetGreyGreen(), 200);  // read before the count
    }
    // Every cut of the stream fails without a crash.
    for (size_t n = 0; n < good.size(); n += 7) {
        // The cuts start with an empty stream and go on into the zero bytes at the end: those must
        // be present too, even though they carry no values here.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        Source src(cut);
        OvkETalvornAppSettingParam q;
        EXPECT_NE(q.Read(&src.s), kOvkOk) << n;
    }
}

}  // namespace ovke_talvorn_params_test
}  // namespace
