// The per-file record's formatters and reads through a scripted property
// interface standing in for the maker's metadata library: flash words,
// white balance as shot and adjusted, lens ranges and apertures, drive
// modes, settings, and the walk of hostile ICC profiles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"
#include "OvkETalExifLib.h"
#include "TestSupport.h"

namespace {
namespace cbct_file_data_format_test {

// Expected texts are fetched from the same string table as the code under test, so the tests fix
// which id is chosen and never the wording behind it.
std::string T(UINT n)
{
    return std::string(CBCT_ApplicationApp::LoadStringData(n));
}

// AddRef does not count and Release deletes at once, so each object made by Str must be released
// exactly once. The pointer from GetText dies with that release, so a caller has to copy the text
// first.
class FakeString : public ITalString {
public:
    explicit FakeString(const std::string& t) : text(t) { }
    virtual ~FakeString() { }
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override
    {
        delete this;
        return 0;
    }
    const char* GetText() override { return text.c_str(); }
    std::string text;
};

// Follows the same one-release ownership as FakeString. It holds its own copy of the bytes, so a
// test may change icc afterwards without touching a block already handed out.
class FakeMemory : public ITalMemory {
public:
    explicit FakeMemory(const std::vector<uint8_t>& b) : bytes(b) { }
    virtual ~FakeMemory() { }
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override
    {
        delete this;
        return 0;
    }
    const uint8_t* GetData() override { return bytes.data(); }
    int32_t GetSize() override { return static_cast<int32_t>(bytes.size()); }
    std::vector<uint8_t> bytes;
};

// Scripted answers: a value is answered when the map holds it, else the
// query fails.
class FakeProperty : public ITalImgProperty2 {
public:
    virtual ~FakeProperty() { }
    std::map<int, int> maker;                            // kTalMaker... items
    // Each vector must hold three numbers, because GetShotSetting indexes 0 to 2 without checking.
    std::map<int, std::vector<int>> shot;                // kTalShot... triples
    std::map<int, int> wbPreset, wbTemperature, wbStep;  // by adjusted (0, 1)
    // Key 0 is the first number of a printed range and key 1 the second: {0, 14}, {1, 42} prints
    // as 14-42.
    std::map<int, int> lensAperture, lensFocal;          // by end
    // GetImageSize also looks up "width" and "height" here; while either is absent, the size query
    // fails.
    std::map<std::string, int> exif;                     // flash, iso, orientation, program, macro, kind, bits
    // Keys are "f", "time", "bias", "focal" and "diagonal", each a numerator and denominator. They
    // are stored signed because a bias may be negative.
    std::map<std::string, std::pair<int, int>> rational;
    // An empty text stands for a failed query, so an answered but empty text cannot be scripted; a
    // blank one is written as spaces.
    std::string model, lensName, comment, date;
    // A separate switch is needed because mode 0 with count 0 is a valid answer and cannot double
    // as "not answered".
    bool hasDrive = false;
    int drive = 0, driveCount = 0;
    std::vector<uint8_t> icc;
    int released = 0;

    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return 2; }
    // Only counts, because the object is a member of the fixture and must outlive every release
    // made during a test.
    uint32_t Release() override
    {
        ++released;
        return 1;
    }
    // The property interface.
    int32_t GetFileKind(int32_t* v) override { return Exif("kind", v); }
    int32_t GetOrientation(int32_t* v) override { return Exif("orientation", v); }
    int32_t GetImageSize(int32_t* w, int32_t* h) override
    {
        return Exif("width", w) == 0 && Exif("height", h) == 0 ? 0 : -1;
    }
    int32_t GetRational(int32_t, double*) override { return -1; }
    int32_t GetFlag(int32_t*) override { return -1; }
    int32_t GetDistortionTable(int32_t*, int32_t, int32_t*) override { return -1; }
    int32_t GetDistortionChoice(int32_t*) override { return -1; }
    int32_t GetCameraType(char*, int32_t) override { return -1; }
    int32_t GetEmbeddedImage(int32_t, ITalEmbeddedImage**) override { return -1; }
    int32_t GetFileMemory(ITalMemory**) override { return -1; }
    int32_t GetBitsPerPixel(int32_t* v) override { return Exif("bits", v); }
    int32_t GetExifFlash(int32_t* v) override { return Exif("flash", v); }
    int32_t GetMacroMode(int32_t* v) override { return Exif("macro", v); }
    int32_t GetFNumber(uint32_t* n, uint32_t* d) override { return Rational("f", n, d); }
    int32_t GetExposureTime(uint32_t* n, uint32_t* d) override { return Rational("time", n, d); }
    // Does not go through Rational, whose outputs are unsigned; -7/10 has to arrive with its sign.
    int32_t GetExposureBias(int32_t* n, int32_t* d) override
    {
        auto it = rational.find("bias");
        if (it == rational.end())
            return -1;
        *n = it->second.first;
        *d = it->second.second;
        return 0;
    }
    int32_t GetFocalLength(uint32_t* n, uint32_t* d) override { return Rational("focal", n, d); }
    int32_t GetSensorDiagonal(uint32_t* n, uint32_t* d) override { return Rational("diagonal", n, d); }
    // The caller's buffer must hold 20 bytes: the 19 characters of "2024:02:03 04:05:06" and the
    // closing zero. Longer text is cut.
    int32_t GetShootingDate(char* text) override
    {
        if (date.empty())
            return -1;
        snprintf(text, 20, "%s", date.c_str());
        return 0;
    }
    int32_t GetIsoSpeed(int32_t* v) override { return Exif("iso", v); }
    int32_t GetExposureProgram(int32_t* v) override { return Exif("program", v); }
    int32_t GetModelText(ITalString** out) override { return Str(model, out); }
    int32_t GetUserComment(ITalString** out) override { return Str(comment, out); }
    // Makes a new block per call, owned by the caller. An empty icc gives null and a failure,
    // never a block of size 0.
    int32_t GetIccProfile(ITalMemory** out) override
    {
        *out = icc.empty() ? nullptr : new FakeMemory(icc);
        return icc.empty() ? -1 : 0;
    }
    // The maker's note.
    int32_t GetNoteOrientation(int32_t*) override { return -1; }
    int32_t GetThumbnailOrientation(int32_t*) override { return -1; }
    int32_t GetFlagQuery(int32_t, int32_t*) override { return -1; }
    int32_t GetShadingTable(uint16_t*, int32_t, int32_t*, int32_t*, int32_t*) override { return -1; }
    int32_t GetCoefficients(double*, int32_t, int32_t*) override { return -1; }
    int32_t GetFlags(int32_t*) override { return -1; }
    int32_t GetColorSpace(int32_t*) override { return -1; }
    int32_t GetColorSpaceEx(int32_t*) override { return -1; }
    // This and the Record calls below always fail, so nothing the code writes can alter the
    // scripted answers.
    int32_t SetMark(int32_t, int32_t) override { return -1; }
    int32_t GetNoiseReduction(int32_t*) override { return -1; }
    int32_t SetNoiseReduction(int32_t) override { return -1; }
    int32_t RecordTemperature(int32_t, int32_t) override { return -1; }
    int32_t RecordGains(int32_t, int32_t, int32_t) override { return -1; }
    int32_t RecordSaturation(int32_t, int32_t) override { return -1; }
    int32_t RecordContrast(int32_t) override { return -1; }
    int32_t RecordSharpness(int32_t) override { return -1; }
    int32_t RecordColorSpace(int32_t) override { return -1; }
    int32_t RecordNoise(int32_t) override { return -1; }
    int32_t RecordEngineDevelopment(int32_t) override { return -1; }
    int32_t RecordApplied(int32_t) override { return -1; }
    int32_t GetMakerValue(int32_t item, int32_t* v) override { return From(maker, item, v); }
    int32_t GetShotSetting(int32_t item, int32_t* a, int32_t* b, int32_t* c) override
    {
        auto it = shot.find(item);
        if (it == shot.end())
            return -1;
        *a = it->second[0];
        *b = it->second[1];
        *c = it->second[2];
        return 0;
    }
    int32_t GetWhiteBalancePreset(int32_t adjusted, int32_t* v) override { return From(wbPreset, adjusted, v); }
    int32_t GetWhiteBalanceTemperature(int32_t adjusted, int32_t* v) override
    {
        return From(wbTemperature, adjusted, v);
    }
    int32_t GetWhiteBalanceStep(int32_t adjusted, int32_t* v) override { return From(wbStep, adjusted, v); }
    int32_t GetDriveMode(int32_t* mode, int32_t* count) override
    {
        if (!hasDrive)
            return -1;
        *mode = drive;
        *count = driveCount;
        return 0;
    }
    int32_t GetLensName(ITalString** out) override { return Str(lensName, out); }
    int32_t GetLensAperture(int32_t end, int32_t* v) override { return From(lensAperture, end, v); }
    int32_t GetLensFocalLength(int32_t end, int32_t* v) override { return From(lensFocal, end, v); }

private:
    // On a missing key the output is left untouched, so a caller that ignores the result sees its
    // own old value. A stored 0 is a successful answer and differs from a missing key, which
    // several tests rely on.
    static int32_t From(const std::map<int, int>& m, int key, int32_t* v)
    {
        auto it = m.find(key);
        if (it == m.end())
            return -1;
        *v = it->second;
        return 0;
    }
    int32_t Exif(const char* key, int32_t* v)
    {
        auto it = exif.find(key);
        if (it == exif.end())
            return -1;
        *v = it->second;
        return 0;
    }
    int32_t Rational(const char* key, uint32_t* n, uint32_t* d)
    {
        auto it = rational.find(key);
        if (it == rational.end())
            return -1;
        *n = static_cast<uint32_t>(it->second.first);
        *d = static_cast<uint32_t>(it->second.second);
        return 0;
    }
    // Sets the output to null on failure, unlike From, and otherwise passes a new object to the
    // caller.
    static int32_t Str(const std::string& s, ITalString** out)
    {
        *out = s.empty() ? nullptr : new FakeString(s);
        return s.empty() ? -1 : 0;
    }
};

// A scripted library whose files all answer the one fake property object.
FakeProperty* g_fake = nullptr;

// Serves only as a non-null handle: FakeGetProperty ignores which file it is given. It is a static
// object, so Release must not delete it.
class FakeFile : public ITalUnknown {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};
FakeFile g_file;

// Only mode 7 yields a file; a read that opens with another mode gets null and a failure.
int32_t FakeOpen(ITalUnknown** out, const char*, int32_t mode)
{
    *out = mode == 7 ? &g_file : nullptr;
    return mode == 7 ? 0 : -1;
}
int32_t FakeOpenMemory(ITalUnknown** out, const void*, int32_t)
{
    *out = nullptr;
    return -1;
}
// Hands out the current fixture's object without counting a reference, and reports success
// whatever file or arguments come in.
int32_t FakeGetProperty(ITalImgProperty** out, ITalUnknown*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    *out = g_fake;
    return 0;
}
int32_t FakeCreate(const TalIid*, void** out)
{
    *out = nullptr;
    return -1;
}
// One id can serve every slot of the table because the fakes never look at the id they receive.
const TalIid kNoId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Installs the scripted library for one test; a file to read is made.
class FormatTest : public ::testing::Test {
protected:
    // The library table and the property object are fixture members, so each test starts with
    // empty answers. A fatal failure while writing the file keeps the test body from running.
    void SetUp() override
    {
        g_fake = &fake;
        api.openFile = FakeOpen;
        api.openMemory = FakeOpenMemory;
        api.getProperty = FakeGetProperty;
        api.createObject = FakeCreate;
        api.tiffOperatorId = api.tagId = api.exifFileId = api.exifWriterId = api.property2Id = &kNoId;
        OvkESetTalExifApi(&api);
        path = folder.File("p.jpg");
        // One byte is enough: the file has to exist, but the answers come from the fake and not
        // from its content.
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, "x", 1));
        data.m_path = path.c_str();
    }
    // Must run before the fixture is destroyed, since both global pointers refer to its members.
    // The record itself is destroyed afterwards, with no library installed.
    void TearDown() override
    {
        OvkESetTalExifApi(nullptr);
        g_fake = nullptr;
    }
    // Copies one stored display text. The numbers used here are 4 scaled focal length, 5 exposure
    // time, 6 aperture, 7 exposure bias, 9 white balance, 13 colour space and 27 focal length.
    std::string Item(int n) { return std::string(data.GetExifInfo(n)); }

    FakeProperty fake;
    OvkETalExifApi api;
    corvane_test::TempFolder folder;
    std::string path;
    CBCT_FileData data;
};

// The maker's word is a bit set. Bit 0 gives the "on" text and combinations of bits 1, 2, 3 and 5
// pick the detail in brackets: 0x29 is bits 0, 3 and 5. 0x11 adds only bit 4, which has no detail,
// so no brackets appear.
TEST_F(FormatTest, FlashWords)
{
    const std::string on = T(10018);
    struct Case {
        int word;
        std::string text;
    } cases[] = {
        {0, T(10453)},
        {1, on + "(" + T(30286) + ")"},
        {3, on + "(" + T(30115) + ")"},
        {7, on + "(" + T(30116) + ")"},
        {0x23, on + "(" + T(30117) + ")"},
        {9, on + "(" + T(30113) + ")"},
        {0x29, on + "(" + T(30114) + ")"},
        {0x0D, on + "(" + T(30112) + ")"},
        {0x2D, on + "(" + T(30112) + ")"},  // never an empty detail
        {5, on + "(" + T(30111) + ")"},
        {0x11, on},
    };
    for (const Case& c : cases) {
        fake.maker[kTalMakerFlash] = c.word;
        EXPECT_EQ(std::string(data.GetFlashMode(&fake, &fake)), c.text) << c.word;
    }
    // Without the maker's word the Exif Flash value decides.
    fake.maker.erase(kTalMakerFlash);
    // With neither source answering the result is the dash text, whereas an answered 0 gives a
    // real text.
    EXPECT_EQ(std::string(data.GetFlashMode(&fake, &fake)), "---");
    // 0x10 has bit 0 clear and therefore reads like 0. The values 1, 7, 9 and 0x0F each get a
    // different text once 0x40 is added, so 0x41 must not be folded into 1.
    struct Exif {
        int flash;
        UINT text;
    } exif[] = {{0, 10453},    {0x10, 10453}, {1, 10458},    {7, 10460},    {0x41, 10459},
                {0x47, 10461}, {9, 10454},    {0x0F, 10456}, {0x49, 10455}, {0x4F, 10457}};
    for (const Exif& e : exif) {
        fake.exif["flash"] = e.flash;
        EXPECT_EQ(std::string(data.GetFlashMode(&fake, &fake)), T(e.text)) << e.flash;
    }
}

// The preset is tried first. Preset 99 defers to the temperature and gives dashes if that is 0,
// while 257 ignores a temperature of 0. With no preset the temperature must match a known value:
// 4800 does, 4700 does not. A step of 0 adds no suffix.
TEST_F(FormatTest, WhiteBalanceAsShot)
{
    fake.maker[kTalMakerEditedMask] = 0;
    const std::string step = T(10512);
    struct Case {
        int preset, temperature, fine;  // -1: the query fails
        std::string text;
    } cases[] = {
        {16, -1, -1, T(20260)},
        {35, -1, 2, T(20251) + " +2" + step},
        {0, -1, -3, T(10506) + " -3" + step},
        {258, -1, 0, T(30134)},
        {99, 5500, 1, T(20256) + " +1" + step},
        {99, 0, 1, "---"},
        {257, 0, -1, T(30133)},
        {-1, 4800, -1, T(20254)},
        {-1, 4700, 2, "---"},  // no step after "---"
        {-1, -1, 2, "---"},
    };
    // The maps are cleared on each turn because an entry left by the previous case would still
    // answer and hide a query meant to fail.
    for (const Case& c : cases) {
        fake.wbPreset.clear();
        fake.wbTemperature.clear();
        fake.wbStep.clear();
        if (c.preset >= 0)
            fake.wbPreset[0] = c.preset;
        if (c.temperature >= 0)
            fake.wbTemperature[0] = c.temperature;
        // Compared with -1 rather than tested for being negative, since -3 is a real step. A step
        // of -1 therefore cannot be scripted here; the adjusted test uses one.
        if (c.fine != -1)
            fake.wbStep[0] = c.fine;
        ASSERT_TRUE(data.ReadExifData(0));
        EXPECT_EQ(Item(9), c.text) << c.preset << " " << c.temperature;
        EXPECT_EQ(std::string(data.m_strWhiteBalance), c.text);
    }
}

// The order of preference is reversed for adjusted values: a temperature other than 0 wins, and
// the preset counts only when the temperature is 0. Preset 259 stays set throughout, so the later
// texts prove that it is passed over.
TEST_F(FormatTest, WhiteBalanceAdjusted)
{
    fake.maker[kTalMakerEditedMask] = 1;
    const std::string step = T(10512);
    fake.wbTemperature[1] = 0;
    fake.wbPreset[1] = 259;
    ASSERT_TRUE(data.ReadExifData(0));
    EXPECT_EQ(Item(9), T(30135));
    fake.wbTemperature[1] = 6500;
    fake.wbStep[1] = -1;
    ASSERT_TRUE(data.ReadExifData(0));
    EXPECT_EQ(Item(9), T(20258) + " -1" + step);
    // 6600 + 0x10000 is cut to 6600 and the step 0x10002 to 2, hence the "+2" below.
    fake.wbTemperature[1] = 6600 + 0x10000;  // the low 16 bits count
    fake.wbStep[1] = 0x10002;
    ASSERT_TRUE(data.ReadExifData(0));
    EXPECT_EQ(Item(9), T(20259) + " +2" + step);
    // 2: a fixed text; 3: nothing changes.
    fake.maker[kTalMakerEditedMask] = 2;
    ASSERT_TRUE(data.ReadExifData(0));
    EXPECT_EQ(Item(9), T(20030));
    fake.maker[kTalMakerEditedMask] = 3;
    ASSERT_TRUE(data.ReadExifData(0));
    // The read empties the item list first, so the item is blank, but the member keeps the text of
    // the previous read. The two agree only when a read sets the white balance.
    EXPECT_EQ(Item(9), "");
    EXPECT_EQ(std::string(data.m_strWhiteBalance), T(20030));
    EXPECT_EQ(data.m_nEdited, 1);  // the mask's low bits say so
}

TEST_F(FormatTest, LensRangesAndApertures)
{
    const std::string mm = T(10511), f = T(10505);
    // Starts at a value the getters do not report, so both the 0 and the 1 checked below show that
    // the flag was written.
    int ok = -1;
    EXPECT_EQ(std::string(data.GetFocalLength(&fake, &ok)), "");
    EXPECT_EQ(ok, 0);
    fake.lensFocal = {{0, 14}, {1, 42}};
    // A range carries a trailing space, while a single length does not; the joined text further
    // down depends on it.
    EXPECT_EQ(std::string(data.GetFocalLength(&fake, &ok)), "14-42" + mm + " ");
    EXPECT_EQ(ok, 1);
    // Equal ends collapse to one number.
    fake.lensFocal = {{0, 42}, {1, 42}};
    EXPECT_EQ(std::string(data.GetFocalLength(&fake, &ok)), "42" + mm);
    // An answered 0 spoils the whole range, while a missing end, as in the next case, leaves the
    // other end usable.
    fake.lensFocal = {{0, 14}, {1, 0}};
    EXPECT_EQ(std::string(data.GetFocalLength(&fake, &ok)), "");
    EXPECT_EQ(ok, 0);
    fake.lensFocal = {{0, 14}};
    EXPECT_EQ(std::string(data.GetFocalLength(&fake, &ok)), "14" + mm);
    fake.lensFocal = {{1, 50}};
    EXPECT_EQ(std::string(data.GetFocalLength(&fake, &ok)), "50" + mm);

    // Apertures: 2^(v / 512).
    fake.lensAperture = {{1, 0}};
    // The formula would turn 0 into 1.0, but 0 counts as no aperture.
    EXPECT_EQ(std::string(data.GetLensAperture(&fake, &fake, nullptr, nullptr, &ok)), "");
    EXPECT_EQ(ok, 0);
    // 768 / 512 = 1.5 and 2^1.5 is about 2.83, shown as 2.8; 1024 / 512 = 2 gives 4.0.
    fake.lensAperture = {{0, 768}, {1, 1024}};
    EXPECT_EQ(std::string(data.GetLensAperture(&fake, &fake, nullptr, nullptr, &ok)), f + "2.8-4.0");
    EXPECT_EQ(ok, 1);
    fake.lensAperture = {{0, 1024}, {1, 1024}};
    EXPECT_EQ(std::string(data.GetLensAperture(&fake, &fake, nullptr, nullptr, &ok)), f + "4.0");
    fake.lensAperture = {{1, 1536}};
    EXPECT_EQ(std::string(data.GetLensAperture(&fake, &fake, nullptr, nullptr, &ok)), f + "8.0");
    // Unlike a focal length, the first end alone is not enough: without the second the text is
    // empty, though the second alone gave 8.0 above.
    fake.lensAperture = {{0, 768}};
    EXPECT_EQ(std::string(data.GetLensAperture(&fake, &fake, nullptr, nullptr, &ok)), "");

    // Joined.
    fake.lensName = "Zoom  ";
    fake.lensFocal = {{0, 14}, {1, 42}};
    fake.lensAperture = {{0, 768}, {1, 1024}};
    // The name loses its trailing spaces and gets a single one. The range brings its own trailing
    // space, so two spaces stand before the aperture; without the range there is just one.
    EXPECT_EQ(std::string(data.GetLensInfo(&fake, &fake, nullptr, nullptr)), "Zoom 14-42" + mm + "  " + f + "2.8-4.0");
    fake.lensFocal.clear();
    EXPECT_EQ(std::string(data.GetLensInfo(&fake, &fake, nullptr, nullptr)), "Zoom " + f + "2.8-4.0");
    fake.lensName.clear();
    fake.lensAperture.clear();
    // When no part is found, the file type chooses the text: dashes for 0, a fixed text for 4.
    data.m_nFileType = 0;
    EXPECT_EQ(std::string(data.GetLensInfo(&fake, &fake, nullptr, nullptr)), "---");
    data.m_nFileType = 4;
    EXPECT_EQ(std::string(data.GetLensInfo(&fake, &fake, nullptr, nullptr)), T(10542));
    fake.lensName = "   ";
    EXPECT_EQ(std::string(data.GetLensName(&fake, &ok)), "---");
}

TEST_F(FormatTest, DriveModesAndSettings)
{
    EXPECT_EQ(std::string(data.GetDriveMode(&fake)), "---");
    fake.hasDrive = true;
    fake.drive = 0;
    fake.driveCount = 0;
    EXPECT_EQ(std::string(data.GetDriveMode(&fake)), T(30122));
    fake.drive = 1;
    fake.driveCount = 3;
    EXPECT_EQ(std::string(data.GetDriveMode(&fake)), T(30123) + " (3" + T(10502) + ")");
    // An unknown mode gives dashes even though a count of 3 is still being answered.
    fake.drive = 9;
    EXPECT_EQ(std::string(data.GetDriveMode(&fake)), "---");

    fake.shot[kTalShotContrast] = {2, 0, 4};
    fake.shot[kTalShotSharpness] = {-1, 0, 4};
    // Set before any mask exists, so the next check shows that the adjusted value is ignored while
    // the mask query fails.
    fake.maker[kTalMakerAdjContrast] = -3;
    EXPECT_EQ(std::string(data.GetContrast(&fake, nullptr, nullptr)), "+2");
    EXPECT_EQ(std::string(data.GetSharpness(&fake, nullptr, nullptr)), "-1");
    // Each setting has its own bit in the mask: bit 3 switches contrast to its adjusted value and
    // leaves sharpness as shot.
    fake.maker[kTalMakerEditedMask] = 1 << 3;  // contrast adjusted
    EXPECT_EQ(std::string(data.GetContrast(&fake, nullptr, nullptr)), "-3");
    EXPECT_EQ(std::string(data.GetSharpness(&fake, nullptr, nullptr)), "-1");
    // Once the bit is set there is no falling back to the shot value of -1; an unanswered adjusted
    // value gives dashes.
    fake.maker[kTalMakerEditedMask] = 1 << 4;  // sharpness adjusted, but not answered
    EXPECT_EQ(std::string(data.GetSharpness(&fake, nullptr, nullptr)), "---");

    fake.maker[kTalMakerEditedMask] = 0;
    fake.maker[kTalMakerShotSaturationSet] = 3;
    EXPECT_EQ(std::string(data.GetSaturation(&fake, nullptr, nullptr)), T(30216));
    fake.maker[kTalMakerShotSaturationSet] = 0;
    EXPECT_EQ(std::string(data.GetSaturation(&fake, nullptr, nullptr)), T(30250));
    // The second number is the base that is subtracted: 5 - 3 = 2, shown without a plus sign,
    // unlike contrast.
    fake.shot[kTalShotSaturation] = {5, 3, 10};
    EXPECT_EQ(std::string(data.GetSaturation(&fake, nullptr, nullptr)), T(30250) + "2");
    fake.maker[kTalMakerEditedMask] = 1 << 2;
    fake.maker[kTalMakerAdjSaturationSet] = 0;
    // The base still comes from the shot triple: 1 - 3 = -2.
    fake.maker[kTalMakerAdjSaturation] = 1;
    EXPECT_EQ(std::string(data.GetSaturation(&fake, nullptr, nullptr)), T(30250) + "-2");

    fake.maker[kTalMakerExposureMode] = 3;
    fake.maker[kTalMakerExposureSecond] = 1;
    EXPECT_EQ(std::string(data.GetExposureMode(&fake, &fake)), T(30101) + "+" + T(10497));
    // Without the maker's mode the Exif program supplies the first part; the maker's second part
    // is appended either way.
    fake.maker.erase(kTalMakerExposureMode);
    fake.exif["program"] = 2;
    EXPECT_EQ(std::string(data.GetExposureMode(&fake, &fake)), T(10464) + "+" + T(10497));
    fake.maker[kTalMakerNoise] = 3;
    EXPECT_EQ(std::string(data.GetNoiseReductionMode(&fake)), T(10018));
    // No read has run in this test, so the getter just called must itself have stored the text
    // under item 29.
    EXPECT_EQ(std::string(data.GetExifInfo(29)), T(10018));
    EXPECT_EQ(std::string(CBCT_FileData::RemoveSpace("abc  ")), "abc");
    EXPECT_EQ(std::string(CBCT_FileData::RemoveSpace("   ")), "---");
}

// An ICC profile of one "desc" tag at the given offset.
std::vector<uint8_t> Profile(const std::string& text)
{
    // 128 bytes of header and a 4-byte tag count, then one 12-byte entry of name, offset and size.
    // The header stays zero apart from what is put in below.
    std::vector<uint8_t> p(132 + 12, 0);
    // ICC numbers are stored with the high byte first.
    auto put = [&p](size_t at, uint32_t v) {
        p[at] = static_cast<uint8_t>(v >> 24);
        p[at + 1] = static_cast<uint8_t>(v >> 16);
        p[at + 2] = static_cast<uint8_t>(v >> 8);
        p[at + 3] = static_cast<uint8_t>(v);
    };
    const uint32_t offset = static_cast<uint32_t>(p.size());
    put(128, 1);
    memcpy(&p[132], "desc", 4);
    put(136, offset);
    // The size covers type, reserved word, count, text and closing zero: for "Test RGB" 4 + 4 + 4
    // + 8 + 1 = 21, which makes the profile 165 bytes long.
    put(140, static_cast<uint32_t>(12 + text.size() + 1));
    p.insert(p.end(), {'d', 'e', 's', 'c', 0, 0, 0, 0});
    // Comes to 152 here, the place the hostile cases use to overwrite the text count.
    const size_t countAt = p.size();
    p.insert(p.end(), 4, 0);
    put(countAt, static_cast<uint32_t>(text.size() + 1));
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
    return p;
}

TEST_F(FormatTest, ColorSpaceWalksHostileProfiles)
{
    fake.icc = Profile("Test RGB");
    EXPECT_EQ(std::string(data.GetColorSpace(&fake, &fake, nullptr, nullptr)), "Test RGB");
    // Only the getter has run, not a read, so this shows that it also stores its result as item
    // 13.
    EXPECT_EQ(Item(13), "Test RGB");

    // Gives the getter something to fall back on, T(20042), when a profile yields no name.
    fake.maker[kTalMakerShotColorSpace] = 1;
    const std::vector<uint8_t> good = Profile("Test RGB");
    // One field is broken at a time: 128 is the tag count, 136 the tag's offset, 140 its size and
    // 152 the text count. Offset 140 points back into the tag table, and size 4 is too small for
    // the 12 bytes before the text.
    struct Hostile {
        size_t at;
        uint32_t value;
    } fields[] = {{128, 0xFFFFFFFF}, {128, 0x7FFFFFFF}, {136, 0xFFFFFFF0}, {136, 140},
                  {140, 0xFFFFFFFF}, {140, 4},          {152, 0x7FFFFFFF}};
    for (const Hostile& h : fields) {
        std::vector<uint8_t> p = good;
        p[h.at] = static_cast<uint8_t>(h.value >> 24);
        p[h.at + 1] = static_cast<uint8_t>(h.value >> 16);
        p[h.at + 2] = static_cast<uint8_t>(h.value >> 8);
        p[h.at + 3] = static_cast<uint8_t>(h.value);
        fake.icc = p;
        const std::string s(data.GetColorSpace(&fake, &fake, nullptr, nullptr));
        // The exact text is left open; what counts is that it never exceeds the 8 characters of
        // the real name.
        EXPECT_TRUE(s == T(20042) || s == "Test RGB" || s.size() <= 8) << h.at << " " << s;
    }
    // A text that runs to the end of the profile without its zero.
    std::vector<uint8_t> open = good;
    open.pop_back();
    // Byte 143 is the low byte of the size, so 21 becomes 20 without a borrow. The count at 152
    // still claims 9 characters while only 8 remain.
    open[143] -= 1;  // the tag's size
    fake.icc = open;
    EXPECT_EQ(std::string(data.GetColorSpace(&fake, &fake, nullptr, nullptr)), "Test RGB");
    // Cut profiles: never a read past the end.
    for (size_t n = 0; n < good.size(); n += 7) {
        // Lengths run from 0 to 161. The text starts at 156, so the last cut keeps five of its
        // characters, and a result that is a prefix of the name, even an empty one, is accepted.
        fake.icc.assign(good.begin(), good.begin() + static_cast<long>(n));
        const std::string s(data.GetColorSpace(&fake, &fake, nullptr, nullptr));
        EXPECT_TRUE(s == T(20042) || std::string("Test RGB").compare(0, s.size(), s) == 0) << n << " " << s;
    }
    fake.icc.clear();
    fake.maker.clear();
    data.m_nFileType = 1;
    EXPECT_EQ(std::string(data.GetColorSpace(&fake, &fake, nullptr, nullptr)), "---");
}

// Times below one second are shown as one over the inverse, so 3/10 becomes 1/3.3; longer ones are
// decimals with a trailing ".0" dropped, so 2/1 is "2". A zero on either side gives dashes without
// the unit.
TEST_F(FormatTest, ExposureTextsOfTheRead)
{
    struct Time {
        int n, d;
        std::string text;
    } times[] = {{1, 250, "1/250"}, {10, 4, "2.5"},   {2, 1, "2"},   {1, 1, "1"},
                 {10, 3, "3.3"},    {3, 10, "1/3.3"}, {0, 5, "---"}, {5, 0, "---"}};
    const std::string unit = T(30078);
    for (const Time& t : times) {
        fake.rational["time"] = {t.n, t.d};
        ASSERT_TRUE(data.ReadExifData(0));
        EXPECT_EQ(Item(5), t.text == "---" ? t.text : t.text + " " + unit) << t.n << "/" << t.d;
        EXPECT_EQ(std::string(data.m_strExposureTime), Item(5));
    }
    fake.rational["f"] = {28, 10};
    fake.rational["bias"] = {-7, 10};
    ASSERT_TRUE(data.ReadExifData(1));
    EXPECT_EQ(Item(6), T(10505) + "2.8");
    EXPECT_EQ(Item(7), "-0.7 " + T(30264));
    // 80/10 drops its decimal and shows "8", but the bias keeps one: with a denominator of 0 it
    // becomes "0.0" instead of being divided.
    fake.rational["f"] = {80, 10};
    fake.rational["bias"] = {1, 0};
    ASSERT_TRUE(data.ReadExifData(1));
    EXPECT_EQ(Item(6), T(10505) + "8");
    EXPECT_EQ(Item(7), "0.0 " + T(30264));
    // The diagonal is 21.6, and item 4 scales the focal length by 43.2 / 21.6 = 2, giving 100.0.
    fake.rational["focal"] = {50, 1};
    fake.rational["diagonal"] = {216, 10};
    ASSERT_TRUE(data.ReadExifData(1));
    EXPECT_EQ(Item(27), "50.0" + T(10511));
    EXPECT_EQ(Item(4), "100.0" + T(10511));
    // A date of year 0 leaves the shooting date as it was.
    fake.date = "0000:00:00 00:00:00";
    // Copied first because the read works on the same member that is compared afterwards.
    const std::string before(data.m_strShootDate);
    ASSERT_TRUE(data.ReadExifData(0));
    EXPECT_EQ(std::string(data.m_strShootDate), before);
    EXPECT_EQ(data.m_nHasShootDate, 0);
    fake.date = "2024:02:03 04:05:06";
    ASSERT_TRUE(data.ReadExifData(0));
    EXPECT_EQ(data.m_nHasShootDate, 1);
    EXPECT_EQ(data.m_ShootDate.GetDay(), 3);
    EXPECT_EQ(data.m_ShootDate.GetSecond(), 6);
    // The reads must hand back the property object they obtained; the fake counts this instead of
    // deleting itself.
    EXPECT_GT(fake.released, 0);
}

}  // namespace cbct_file_data_format_test
}  // namespace
