// The maker's raw reader with a scripted raw library over a real .trf
// file: the settings sent (values, corrections, order), library rows in
// bands of four, the delegation to the engine's own development, and the
// development parameters made from the camera's values.
#include <gtest/gtest.h>

#include "OvkERawReader.h"
#include "OvkETalvornRawReader.h"
#include "OvkRawDevelopParams.h"
#include "RawReaderTestSupport.h"
#include "ReaderTestSupport.h"
#include "TalRawScript.h"

namespace {

using namespace reader_test;
using namespace raw_reader_test;
namespace ovke_talvorn_raw_reader_test {
using tal_raw_script::Calls;
using tal_raw_script::S;

// Holds one reader, its settings and the scripted library for each test. Members are destroyed in
// reverse order, so the reader is released while the script is still installed and the folder
// still exists; keep ref declared after both.
class TalvornRaw : public ::testing::Test {
protected:
    // The file is written here and not in a constructor because ASSERT macros need a void
    // function.
    void SetUp() override
    {
        path = folder.File("a.trf");
        TrfPlan plan;
        plan.model = "K7301";
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, TrfFile(plan)));
        // Mode 1 has the library develop the file; the tests of the engine's development change it
        // to 2 or 0.
        develop.SetOutputMode(1);
    }
    // Hands over the settings and then opens, in that order, since the opening is what sends them
    // to the library. A test that changes develop afterwards has to call this again for the change
    // to count.
    OvkZResult Open(int32_t format = 32)
    {
        static_cast<void>(reader->SetDevelopSettings(&develop));
        return reader->OpenPath(path.c_str(), format);
    }
    corvane_test::TempFolder folder;
    std::string path;
    tal_raw_script::Installed script;
    OvkETalvornDevelopParameter develop;
    OvkZObjRef ref{new OvkETalvornRawReader};
    // Borrowed from ref, which owns the object; it must not be released on its own.
    OvkETalvornRawReader* reader = ref.GetAs<OvkETalvornRawReader>();
};

// The value sent is the range's minimum plus the distance of the mode from 10. Mode 16 would give
// -2 + 6 = 4, beyond the maximum of 2, and the minimum goes out instead.
TEST_F(TalvornRaw, SaturationOutsideTheRangeSendsTheMinimum)
{
    develop.SetSaturation(16);
    ASSERT_EQ(Open(), kOvkOk);
    // The filter word also matches saturationmode, so both calls appear in the order they were
    // made.
    EXPECT_EQ(Calls("saturation"), (std::vector<std::string>{"saturationmode 1", "saturation -2"}));
    // A replaced value still counts as applied.
    EXPECT_NE(reader->GetAppliedBits() & kOvkEAppliedSaturation, 0);
}

TEST_F(TalvornRaw, SaturationTable)
{
    // Modes 10, 12 and 14 give -2 + 0, -2 + 2 and -2 + 4. When the range cannot be read no minimum
    // is added, so mode 13 sends 13 - 10 = 3. Mode 21 goes out as a preset, and mode 5 sends
    // nothing at all.
    struct Case {
        int mode;
        bool rangeOk;
        std::vector<std::string> calls;
    } cases[] = {
        {0, true, {"saturationmode 0"}},
        {10, true, {"saturationmode 1", "saturation -2"}},
        {12, true, {"saturationmode 1", "saturation 0"}},
        {14, true, {"saturationmode 1", "saturation 2"}},
        {13, false, {"saturationmode 1", "saturation 3"}},
        {21, true, {"saturationmode 2", "preset 2"}},
        {5, true, {}},
    };
    for (const Case& c : cases) {
        // The log gathers calls over several openings, so it is emptied before each case.
        S().log.clear();
        S().rangeOk = c.rangeOk;
        develop.SetSaturation(c.mode);
        ASSERT_EQ(Open(), kOvkOk) << c.mode;
        std::vector<std::string> calls = Calls("saturation");
        // Preset calls are logged under another word and are appended here, so the list shows them
        // last whatever their place in the log; SettingsAreSentInOrder checks the real order.
        for (const std::string& p : Calls("preset"))
            calls.push_back(p);
        EXPECT_EQ(calls, c.calls) << c.mode;
    }
}

// The range is -2 to 4, with its midpoint at 1. One value lies above it and the other below, and
// both must become 1, unlike saturation, which falls to the minimum.
TEST_F(TalvornRaw, ContrastOutsideTheRangeIsTheMidpointAndIsKept)
{
    develop.SetContrast(1, 5);
    develop.SetSharpness(1, -7);
    S().minimum = -2;
    S().maximum = 4;
    ASSERT_EQ(Open(), kOvkOk);
    EXPECT_EQ(Calls("contrast"), (std::vector<std::string>{"contrastswitch 1", "contrast 1"}));
    EXPECT_EQ(Calls("sharpness"), (std::vector<std::string>{"sharpnessswitch 1", "sharpness 1"}));
    OvkETalvornDevelopParameter back;
    // The settings read back hold what was sent and not what was asked for, so a caller sees the
    // replacement.
    reader->GetDevelopSettings(&back);
    int mode = 0, value = 0;
    back.GetContrast(&mode, &value);
    EXPECT_EQ(value, 1);
    back.GetSharpness(&mode, &value);
    EXPECT_EQ(value, 1);
}

TEST_F(TalvornRaw, ContrastFiveWithRangeMinusTwoToTwoSendsZero)
{
    develop.SetContrast(1, 5);
    ASSERT_EQ(Open(), kOvkOk);
    // The trailing blank in the filter leaves out the contrastswitch call.
    EXPECT_EQ(Calls("contrast "), (std::vector<std::string>{"contrast 0"}));
    OvkETalvornDevelopParameter back;
    reader->GetDevelopSettings(&back);
    // Starts at 9 so that the expected 0 can only come from the call.
    int mode = 0, value = 9;
    back.GetContrast(&mode, &value);
    EXPECT_EQ(value, 0);
}

// Green is sent as 127 and the others as multiples of it: 127 * 2.1 = 266.7 is held at 255, and
// 127 * 1.5 = 190.5 loses its fraction to become 190.
TEST_F(TalvornRaw, WhiteBalanceGainsAreCappedAt255)
{
    develop.SetWhiteBalanceGains(2.1, 1.5);
    ASSERT_EQ(Open(), kOvkOk);
    EXPECT_EQ(Calls("gains"), (std::vector<std::string>{"gains 255 127 190"}));
    EXPECT_EQ(Calls("wbmode"), (std::vector<std::string>{"wbmode 1"}));
}

TEST_F(TalvornRaw, SettingsAreSentInOrder)
{
    // Exposure goes out as a fraction over 1000, so 0.3337 is rounded to 334.
    develop.SetExposure(1, 0.3337);
    // The expected 4464 is 70000 - 65536, what remains of the temperature in sixteen bits.
    develop.SetWhiteBalanceTemperature(70000.0, 3);
    develop.SetSaturation(22);
    develop.SetContrast(1, 1);
    develop.SetSharpness(1, -1);
    develop.SetColorSpace(1);
    develop.SetNoiseReduction(2);
    ASSERT_EQ(Open(), kOvkOk);
    int mode = 0;
    double r, b, t;
    int step;
    develop.GetWhiteBalance(&mode, &r, &b, &t, &step);
    // The list below holds for temperature mode 11 alone; with another mode the white balance
    // calls would differ, so the test steps aside.
    if (mode != 11)
        GTEST_SKIP() << "temperature mode is " << mode;
    const std::vector<std::string> expected = {"exposure 334 1000",
                                               "wbmode 2",
                                               "temperature 4464",
                                               "step 3",
                                               "saturationmode 2",
                                               "preset 3",
                                               "contrastswitch 1",
                                               "contrast 1",
                                               "sharpnessswitch 1",
                                               "sharpness -1",
                                               "conversion 1",
                                               "space 1",
                                               "noise 2"};
    // The whole log is compared, so an extra call fails the test just as a missing or misplaced
    // one does.
    EXPECT_EQ(S().log, expected);
    // Exposure is sent as well but has no bit in this sum; the comparison is exact, so a further
    // bit would fail it.
    EXPECT_EQ(reader->GetAppliedBits(), kOvkEAppliedTemperature | kOvkEAppliedSaturation | kOvkEAppliedContrast |
                                            kOvkEAppliedSharpness | kOvkEAppliedColorSpace | kOvkEAppliedNoise);
}

// Colour space 3 must not merely leave the space call out: conversion is switched off explicitly,
// and the applied bit stays clear so that a caller can tell.
TEST_F(TalvornRaw, CameraColourSpaceThatCannotBeAskedTurnsConversionOff)
{
    develop.SetColorSpace(3);
    ASSERT_EQ(Open(), kOvkOk);
    EXPECT_EQ(Calls("conversion"), (std::vector<std::string>{"conversion 0"}));
    EXPECT_TRUE(Calls("space").empty());
    EXPECT_EQ(reader->GetAppliedBits() & kOvkEAppliedColorSpace, 0);
}

TEST_F(TalvornRaw, FormatsAndFailures)
{
    EXPECT_EQ(Open(24), -1);
    // Format 24 is refused before a single setting reaches the library.
    EXPECT_TRUE(S().log.empty());
    EXPECT_EQ(Open(64), kOvkOk);
    EXPECT_EQ(reader->GetPixelFormat(), 64);
    S().openFails = true;
    EXPECT_EQ(Open(32), -1);
    // A failed opening must not leave the reader in the state of the successful one before it.
    EXPECT_FALSE(reader->IsOpen());
    S().openFails = false;
    EXPECT_EQ(reader->OpenPath(folder.File("missing.trf").c_str(), 32), -1);
    // Closing a reader that is not open is reported as a failure.
    EXPECT_EQ(reader->ClosePath(), -1);
}

// The script records the first row of each band it is asked for, which shows when the reader goes
// back to the library.
TEST_F(TalvornRaw, LibraryRowsComeInBandsOfFour)
{
    ASSERT_EQ(Open(), kOvkOk);
    OvkZRect bounds;
    reader->GetBounds(&bounds);
    EXPECT_EQ(bounds, OvkZRect(0, 0, 16, 10));
    std::vector<uint8_t> row(16 * 4);
    ASSERT_EQ(reader->BeginRows(nullptr, nullptr), kOvkOk);
    for (int y = 0; y < 4; ++y)
        ASSERT_EQ(reader->NextRow(row.data()), kOvkOk);
    // Four rows were read with a single request, the one for row 0; the fifth row then causes the
    // request for row 4.
    EXPECT_EQ(S().bandRows, std::vector<int32_t>{0});
    ASSERT_EQ(reader->NextRow(row.data()), kOvkOk);
    EXPECT_EQ(S().bandRows, (std::vector<int32_t>{0, 4}));
    // The 16-bit sample is scaled to eight bits with an integer division, and row 4 is taken from
    // the start of the new band.
    EXPECT_EQ(row[0], tal_raw_script::Value(0, 4, 0) * 255u / 65535u);
    ASSERT_EQ(reader->EndRows(), kOvkOk);

    S().bandRows.clear();
    const OvkZRect from10(2, 3, 10, 10);
    ASSERT_EQ(reader->BeginRows(&from10, nullptr), kOvkOk);
    ASSERT_EQ(reader->NextRow(row.data()), kOvkOk);
    // Bands are counted from the top of the rectangle, so the first request is for row 3 and not
    // for a multiple of four.
    EXPECT_EQ(S().bandRows, std::vector<int32_t>{3});
    ASSERT_EQ(reader->EndRows(), kOvkOk);
}

TEST_F(TalvornRaw, EightBitRowsTakeTheIntegerQuotient)
{
    ASSERT_EQ(Open(), kOvkOk);
    std::vector<uint8_t> row(16 * 4);
    ASSERT_EQ(reader->BeginRows(nullptr, nullptr), kOvkOk);
    ASSERT_EQ(reader->NextRow(row.data()), kOvkOk);
    EXPECT_EQ(row[0], 255);
    // The sample is 32768: 32768 * 255 / 65535 is about 127.502, cut to 127, where rounding would
    // give 128.
    EXPECT_EQ(row[4], 127);
    // The fourth byte of each pixel is set to full, and so is the fourth 16-bit value at index 7
    // below.
    EXPECT_EQ(row[3], 255);
    ASSERT_EQ(reader->EndRows(), kOvkOk);
    ASSERT_EQ(Open(64), kOvkOk);
    std::vector<uint16_t> wide(16 * 4);
    ASSERT_EQ(reader->BeginRows(nullptr, nullptr), kOvkOk);
    ASSERT_EQ(reader->NextRow(wide.data()), kOvkOk);
    EXPECT_EQ(wide[0], 65535);
    EXPECT_EQ(wide[4], 32768);
    EXPECT_EQ(wide[7], 65535);
    ASSERT_EQ(reader->EndRows(), kOvkOk);
}

TEST_F(TalvornRaw, AWiderRectangleIsCutToTheBounds)
{
    S().width = 64;
    ASSERT_EQ(Open(), kOvkOk);
    // Reaches past the bounds on the left and right; the reader must cut it to columns 0 to 64.
    const OvkZRect wide(-50, 0, 5000, 3);
    ASSERT_EQ(reader->BeginRows(&wide, nullptr), kOvkOk);
    // The row takes 64 * 4 = 256 bytes and the 64 behind it are a guard: byte 256 still holding
    // 0xEE shows that the row was not written at its uncut width.
    std::vector<uint8_t> row(64 * 4 + 64, 0xEE);
    ASSERT_EQ(reader->NextRow(row.data()), kOvkOk);
    EXPECT_EQ(row[64 * 4], 0xEE);  // nothing beyond the bounds' width
    ASSERT_EQ(reader->EndRows(), kOvkOk);
}

// The fixture's reader is never opened here, so rows fail with -1 and the preview leaves its
// holder empty.
TEST_F(TalvornRaw, RowsOfAClosedReaderFail)
{
    std::vector<uint8_t> row(64);
    EXPECT_EQ(reader->BeginRows(nullptr, nullptr), -1);
    EXPECT_EQ(reader->NextRow(row.data()), -1);
    EXPECT_EQ(reader->EndRows(), -1);
    OvkZObjRef preview;
    reader->GetPreview(&preview, kOvkEPreviewThumbnailRequest);
    EXPECT_TRUE(preview.IsEmpty());
}

TEST_F(TalvornRaw, EngineDevelopmentAndTheBoundsByReduction)
{
    S().width = 58;
    S().height = 44;
    develop.SetOutputMode(2);
    ASSERT_EQ(Open(), kOvkOk);
    // A non-null inner reader is the sign that the engine develops the file; ASSERT, as the code
    // below calls through it.
    ASSERT_NE(reader->GetInnerReader(), nullptr);
    EXPECT_NE(reader->GetAppliedBits() & kOvkEAppliedEngine, 0);
    OvkZRect bounds;
    reader->GetBounds(&bounds);
    // At full size the bounds keep the library's 58 x 44, placed at 3, 2: 3 + 58 = 61 and 2 + 44 =
    // 46.
    EXPECT_EQ(bounds, OvkZRect(3, 2, 61, 46));
    Picture all;
    ASSERT_TRUE(ReadAll(reader, &all));
    EXPECT_EQ(all.rect, bounds);

    // With a reduction the bounds are taken from the inner reader instead, so the fixed figures no
    // longer apply.
    develop.SetReduction(2);
    ASSERT_EQ(Open(), kOvkOk);
    ASSERT_NE(reader->GetInnerReader(), nullptr);
    OvkZRect inner;
    reader->GetInnerReader()->GetBounds(&inner);
    reader->GetBounds(&bounds);
    EXPECT_EQ(bounds, inner);
}

TEST_F(TalvornRaw, EngineDevelopmentFallsBackToTheLibrary)
{
    // A file without a camera type cannot be filled for the engine: the
    // library develops it, from its own origin.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, TrfFile(TrfPlan())));
    S().x = 5;
    S().y = 7;
    // Mode 0 tries the engine first and still opens when that fails, with no inner reader and the
    // engine bit clear.
    develop.SetOutputMode(0);
    ASSERT_EQ(Open(), kOvkOk);
    EXPECT_EQ(reader->GetInnerReader(), nullptr);
    EXPECT_EQ(reader->GetAppliedBits() & kOvkEAppliedEngine, 0);
    OvkZRect bounds;
    reader->GetBounds(&bounds);
    // The 5 and 7 set above do not move the bounds, which start at 0, 0.
    EXPECT_EQ(bounds, OvkZRect(0, 0, 16, 10));
    reader->ClosePath();
    // Rows under the delegation rule with no inner reader fail.
    std::vector<uint8_t> row(64);
    EXPECT_EQ(reader->NextRow(row.data()), -1);
}

// ---------------------------------------------------------------- development parameters

class ScriptedProperty : public ITalImgProperty {
public:
    explicit ScriptedProperty(const char* type) : m_type(type) { }
    int32_t QueryInterface(const TalIid&, void** out) override { return *out = nullptr, -1; }
    // The count is fixed because the object lives on the stack in Fill; a Release that deleted it
    // would be fatal.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int32_t GetFileKind(int32_t*) override { return -1; }
    int32_t GetOrientation(int32_t*) override { return -1; }
    int32_t GetImageSize(int32_t*, int32_t*) override { return -1; }
    int32_t GetRational(int32_t, double*) override { return -1; }
    int32_t GetFlag(int32_t*) override { return -1; }
    int32_t GetDistortionTable(int32_t*, int32_t, int32_t*) override { return -1; }
    int32_t GetDistortionChoice(int32_t*) override { return -1; }
    int32_t GetCameraType(char* text, int32_t capacity) override
    {
        // A null type stands for a file that does not name its camera, which makes the whole
        // filling fail.
        if (m_type == nullptr)
            return -1;
        snprintf(text, static_cast<size_t>(capacity), "%s", m_type);
        return 0;
    }
    int32_t GetEmbeddedImage(int32_t, ITalEmbeddedImage**) override { return -1; }
    int32_t GetFileMemory(ITalMemory**) override { return -1; }

private:
    // Not copied, so the text must outlive the object; the tests pass literals.
    const char* m_type;
};

struct Filled {
    // Starts as a failure, so success has to come from the call itself.
    OvkZResult result = -1;
    OvkRawDevelopParams params;
};

// Runs the filling with a scripted property and raw image and returns the parameters by value, so
// they remain usable after the raw image is released. The scripted library must be installed by
// the caller. The parameters start from their defaults, which lets a test see which fields were
// left alone.
Filled Fill(const char* type, const OvkETalvornDevelopParameter& settings)
{
    ScriptedProperty property(type);
    ITalRawImage* raw = nullptr;
    // EXPECT, because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(tal_raw_script::Open(&raw, &property, 0), 0);
    Filled f;
    f.result = OvkETalvornFillDevelopParams(&property, nullptr, raw, &f.params, settings);
    raw->Release();
    return f;
}

OvkETalvornDevelopParameter NoShading()
{
    OvkETalvornDevelopParameter d;
    d.SetShading(2, 0.0);
    return d;
}

// The type is matched by its beginning and without regard to case, so "k7301x" and "mq421 Pro" are
// recognised. "K730" is too short for a match and gets -1, as null does.
TEST(OvkETalvornFillDevelopParams, CameraClasses)
{
    EXPECT_EQ(OvkETalvornCameraClass("k7301x"), 10);
    EXPECT_EQ(OvkETalvornCameraClass("K7302"), 20);
    EXPECT_EQ(OvkETalvornCameraClass("mq421 Pro"), 50);
    EXPECT_EQ(OvkETalvornCameraClass("K7303"), 100);
    EXPECT_EQ(OvkETalvornCameraClass("K730"), -1);
    EXPECT_EQ(OvkETalvornCameraClass(nullptr), -1);
}

TEST(OvkETalvornFillDevelopParams, GainAndStrengthByClass)
{
    struct Case {
        int cameraClass, gain, classGain, strength;
    } cases[] = {{10, 512, 1228, 616},   {20, 512, 1117, 536}, {50, 512, 512, 160}, {-1, 512, 512, 160},
                 {-1, 256, 256, -100},   {-1, 100, 100, -343}, {-1, 0, 0, -500},    {-1, -500, -500, -768},
                 {-1, 4000, 4000, 1024}, {-1, 300, 300, -31}};
    for (const Case& c : cases) {
        const int32_t g = OvkETalvornClassGain(c.cameraClass, c.gain);
        // The two steps are chained: the strength is taken from the class gain, not from the
        // camera's. A gain of 512 becomes 1228 for class 10 and gives 616, while class -1 keeps
        // 512 and gives 160.
        EXPECT_EQ(g, c.classGain) << c.cameraClass;
        EXPECT_EQ(OvkETalvornSharpStrength(g), c.strength) << c.gain;
    }
}

TEST(OvkETalvornFillDevelopParams, SharpeningValues)
{
    tal_raw_script::Installed script;
    Filled f = Fill("K7301", NoShading());
    ASSERT_EQ(f.result, kOvkOk);
    // 616 is the strength of class 10 at gain 512, and the others follow from it with integer
    // division: 3264 / 624 + 2 = 7, 216 / 6 + 100 = 136 and 216 / 3 + 400 = 472.
    EXPECT_EQ(f.params.sharpenSetting, 11);
    EXPECT_EQ(std::vector<int>(f.params.sharpenValues, f.params.sharpenValues + 9),
              (std::vector<int>{616, 3, ((1024 - 616) * 8) / 624 + 2, 80, 0, (616 - 400) / 6 + 100, 200,
                                (616 - 400) / 3 + 400, 192}));
    S().hasGain = true;
    S().gain = 4000;
    f = Fill("other", NoShading());
    // Strength 1024 in the same formulas gives 0 + 2 = 2, 624 / 6 + 100 = 204 and 624 / 3 + 400 =
    // 608.
    EXPECT_EQ(std::vector<int>(f.params.sharpenValues, f.params.sharpenValues + 9),
              (std::vector<int>{1024, 3, 2, 80, 0, 204, 200, 608, 192}));
    S().gain = 512;
    S().noiseFlag = 1;
    f = Fill("other", NoShading());
    // With strength 160 and the noise flag set those formulas no longer hold: the third value
    // would be 6912 / 624 + 2 = 13, not 32.
    EXPECT_EQ(std::vector<int>(f.params.sharpenValues, f.params.sharpenValues + 9),
              (std::vector<int>{160, 3, 32, 102, 128, 40, 50, -1, 0}));
}

TEST(OvkETalvornFillDevelopParams, FastModeOnClass100TurnsTheFirstPassOn)
{
    tal_raw_script::Installed script;
    OvkETalvornDevelopParameter d = NoShading();
    d.SetOutputMode(2);
    Filled f = Fill("K7303", d);
    ASSERT_EQ(f.result, kOvkOk);
    EXPECT_EQ(f.params.tmcSetting, 2);
    EXPECT_EQ(f.params.tmcMode, 4);
    EXPECT_EQ(f.params.tmcCoefficient, 111);
    EXPECT_EQ(f.params.tmcRedCoefficient, 225);
    EXPECT_EQ(f.params.demosaicSetting, 201);
    EXPECT_EQ(f.params.olNoiseCut, 0);
    // The same mode on class 10, and then class 100 in mode 0, must both leave the pass alone, so
    // it takes the class and the mode together.
    f = Fill("K7301", d);
    EXPECT_NE(f.params.tmcSetting, 2);
    d.SetOutputMode(0);
    f = Fill("K7303", d);
    EXPECT_NE(f.params.tmcSetting, 2);
}

TEST(OvkETalvornFillDevelopParams, WhiteBalanceCurveAndTheirFaults)
{
    tal_raw_script::Installed script;
    Filled f = Fill("K7301", NoShading());
    // The gains are relative to green, so a green multiplier of 0 below needs the fallback of 1.0.
    EXPECT_DOUBLE_EQ(f.params.wbGainRed, 2.0);
    EXPECT_DOUBLE_EQ(f.params.wbGainBlue, 1.5);
    EXPECT_DOUBLE_EQ(f.params.exposureGain, 1.0);
    EXPECT_EQ(f.params.curveMode, 20001);
    // The script's default curve is a straight line, so each table entry equals its index.
    EXPECT_EQ(f.params.curveTables[0][4087], 4087);
    EXPECT_EQ(f.params.curveTables[0][2000], 2000);

    // A green multiplier of 0 and a one-value curve divide by nothing.
    S().wb[1] = 0;
    S().curve = {1234};
    f = Fill("K7301", NoShading());
    EXPECT_EQ(f.result, kOvkOk);
    EXPECT_DOUBLE_EQ(f.params.wbGainRed, 1.0);
    EXPECT_DOUBLE_EQ(f.params.wbGainBlue, 1.0);
    EXPECT_DOUBLE_EQ(f.params.exposureGain, 1.0);
    // Compared with a fresh object rather than a number, so the check still holds if the default
    // changes.
    EXPECT_EQ(f.params.curveMode, OvkRawDevelopParams().curveMode);

    EXPECT_EQ(Fill(nullptr, NoShading()).result, -1);
}

TEST(OvkETalvornToneCurvePoints, SamplingAndTooFewValues)
{
    // A straight ramp; the last value, 2047 * 32 = 65504, still fits in sixteen bits.
    std::vector<uint16_t> v(2048);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint16_t>(i * 32);
    OvkZCurvePoints curve;
    ASSERT_EQ(OvkETalvornToneCurvePoints(v.data(), 2048, &curve), kOvkOk);
    // Halfway between index 0 and 2047 lies 1023.5, hence about 0.4998; the tolerance leaves room
    // for a curve through fewer points.
    EXPECT_NEAR(curve.Interpolate(0.5), 1023.5 * 32 / 65535.0, 0.01);
    // A single value has no distance between first and last to spread positions over, so it is
    // refused like an empty curve.
    EXPECT_EQ(OvkETalvornToneCurvePoints(v.data(), 1, &curve), -1);
    EXPECT_EQ(OvkETalvornToneCurvePoints(v.data(), 0, &curve), -1);
}

}  // namespace ovke_talvorn_raw_reader_test
}  // namespace

namespace {
namespace ovke_talvorn_raw_reader_test {

// Damaged .trf files through the real raw library, by the library's and by
// the engine's development: an answer (a picture or a refusal), never a
// crash.
TEST(OvkETalvornRawReaderCorpus, DamagedFilesAreRefusedOrRead)
{
    raw_reader_test::TrfPlan plan;
    plan.width = 32;
    plan.height = 24;
    plan.model = "K7301";
    const std::vector<uint8_t> good = raw_reader_test::TrfFile(plan);
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 16, 32);
    // The cap bounds the running time, as each entry is written to disk and opened.
    if (corpus.size() > 200)
        corpus.resize(200);
    corvane_test::TempFolder folder;
    const std::string path = folder.File("m.trf");
    int opened = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, corpus[i]));
        OvkETalvornDevelopParameter develop;
        // Even entries go through the library and odd ones through the engine, so a given damage
        // is seen by one of the two.
        develop.SetOutputMode(i % 2 == 0 ? 1 : 2);
        // A new reader for each entry keeps one file's damage from affecting the next, and ref
        // releases it on the continue path too.
        OvkZObjRef ref(new OvkETalvornRawReader);
        OvkETalvornRawReader* reader = ref.GetAs<OvkETalvornRawReader>();
        static_cast<void>(reader->SetDevelopSettings(&develop));
        if (reader->OpenPath(path.c_str(), 32) != kOvkOk)
            continue;
        ++opened;
        Picture p;
        // The result is ignored on purpose: a file that opens may still fail in its rows, and both
        // outcomes are acceptable.
        static_cast<void>(ReadAll(reader, &p));
        static_cast<void>(reader->ClosePath());
    }
    // Without this the test would pass with every file refused at opening and no row ever read.
    EXPECT_GT(opened, 0);
}

}  // namespace ovke_talvorn_raw_reader_test
}  // namespace
