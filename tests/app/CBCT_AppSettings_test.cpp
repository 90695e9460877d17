/*
 * Checks how the application's settings pass between memory and their INI file: defaults, missing
 * or malformed values, a complete save and read back, and saves that are blocked or killed. The
 * tests share the one object from TestApp(), so what a test changes there stays until something
 * puts it back; the fixture does part of this in TearDown. Most tests write keys straight into the
 * file, flush the profile cache, call LoadINIFile and look at the members. The kill test instead
 * runs a second process that saves without end, ends it in mid-save, and looks at the folder
 * before and after one more save.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestApp.h"
#include "OvkEExport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_app_settings_test {

// The settings file of the test root, emptied before each test.
class AppSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = std::string(TestApp().GetINIFilePath());
        ASSERT_FALSE(m_path.empty());
        DeleteFileA(m_path.c_str());
        // With all arguments before the path null, the call writes nothing and drops what Windows
        // has cached for the file, so values from the deleted file cannot come back.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, m_path.c_str());
    }
    void TearDown() override
    {
        DeleteFileA(m_path.c_str());
        // The object's state back to a first start's.
        AppTestApp& app = TestApp();
        app.m_ShortCuts.clear();
        app.m_strLastDir.Empty();
        app.m_PrintLayoutData.SetDefault();
        // Runs after the delete so that it finds no file: that case puts the option data back to
        // its defaults, as FirstStartKeepsTheDefaults checks.
        app.LoadINIFile();
    }
    void Write(const char* section, const char* key, const char* value)
    {
        // A failed assertion here returns from Write only; the calling test is marked as failed
        // but goes on.
        ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, m_path.c_str()));
    }
    void Flush() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, m_path.c_str()); }
    // True when a working copy of the settings file ("<name>.<unique>.tmp.ini")
    // is left in its folder.
    bool WorkingCopyLeft() const
    {
        // For "dir\name.ini" the pattern is "dir\name.*.tmp*", which fits "name.<unique>.tmp.ini"
        // but not the settings file itself.
        const std::string pattern = m_path.substr(0, m_path.rfind('.')) + ".*.tmp*";
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(pattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return false;
        FindClose(find);
        return true;
    }
    std::string m_path;
};

// A state with nothing that depends on the machine (font, program folder).
void SetFixedState(AppTestApp& app)
{
    // The save made from this state is compared byte for byte with app/settings-full.ini, so a
    // changed value here needs the same change in that fixture.
    app.ResetSettingsForTest();
    app.m_OptionData.SetDefault();
    app.m_PrintLayoutData.SetDefault();
    app.m_OptionData.m_strFontName = "Tahoma";
    for (int c = 0; c < 3; ++c) {
        app.m_OptionData.m_ClassBitmaps[c].RemoveAll();
        // The cast keeps the digit a character, since '1' + c is an int: c = 1 gives "A02.bmp",
        // the name expected after reading back.
        app.m_OptionData.m_ClassBitmaps[c].Add(CString("C:\\Talvorn\\bmp\\A0") + static_cast<char>('1' + c) + ".bmp");
    }
    app.m_OptionData.m_strClassText[0] = "Red";
    app.m_OptionData.m_strClassText[1] = "Yellow";
    app.m_OptionData.m_strClassText[2] = "Blue";
    app.m_strLastDir = "C:\\Pictures\\2026";
    app.m_ShortCuts.clear();
    app.m_ShortCuts.push_back({"C:\\Pictures", "Pictures"});
    // Slot 0 gets three texts and contact slot 5 gets one, while index slot 1 is expected to be
    // empty; lengths mixed up between slots would show.
    app.m_PrintLayoutData.m_aIndexSlotText[0].RemoveAll();
    app.m_PrintLayoutData.m_aIndexSlotText[0].Add("Holiday");
    app.m_PrintLayoutData.m_aIndexSlotText[0].Add("2026");
    app.m_PrintLayoutData.m_aIndexSlotText[0].Add("Example");
    app.m_PrintLayoutData.m_aContactSlotText[5].RemoveAll();
    app.m_PrintLayoutData.m_aContactSlotText[5].Add("Footer");
}

}  // namespace cbct_app_settings_test
using cbct_app_settings_test::AppSettings;
}  // namespace

TEST_F(AppSettings, FirstStartKeepsTheDefaults)
{
    AppTestApp& app = TestApp();
    // Any value other than the default 1023 serves here; it proves that the load resets the member
    // even with no file present.
    app.m_OptionData.m_nDisplayFileType = 5;
    app.LoadINIFile();
    EXPECT_EQ(app.m_OptionData.m_nDisplayFileType, 1023);
    EXPECT_EQ(app.m_OptionData.m_ClassColors[0].GetSize(), 7);
    EXPECT_EQ(app.m_OptionData.m_ClassBitmaps[2].GetSize(), 19);
    EXPECT_EQ(app.m_OptionData.m_nPlayInterval, 5);
    EXPECT_FALSE(corvane_test::PathExists(m_path)) << "reading makes no file";
}

TEST_F(AppSettings, MissingKeysTakeTheTablesDefaults)
{
    // One key is enough to make the file exist. Everything else is then a missing key, which gives
    // other results than a missing file: one colour of value 0, for example, where a first start
    // has seven.
    Write("BROWSE", "SortWay", "0");
    Flush();
    AppTestApp& app = TestApp();
    app.m_strLastDir = "C:\\before";
    app.LoadINIFile();
    EXPECT_EQ(app.m_OptionData.m_nDisplayFileType, 0) << "a file without the key gives 0, not 1023";
    ASSERT_EQ(app.m_OptionData.m_ClassColors[0].GetSize(), 1);
    EXPECT_EQ(app.m_OptionData.m_ClassColors[0][0], 0u);
    EXPECT_STREQ(app.m_strLastDir, "0");
    EXPECT_STREQ(app.m_OptionData.m_strStartupDir, "c:\\");
    // Neither -1 is an expected result, so the zeros below must have come from GetThumbSort.
    int type = -1, way = -1;
    app.GetThumbSort(type, way);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(way, 0);
    // The 0xFE is not set in this test. Tests that change mode word 1 have to put it back, as
    // CurrentPaneFollowsTheNewStatus does.
    EXPECT_EQ(app.GetModeStatus(1), 0xFE) << "a missing key keeps the value in memory";
}

TEST_F(AppSettings, NetworkLastFolderIsIgnored)
{
    // Unescaped, this is \\server\share\pictures. The load skips such a path and leaves the folder
    // in memory alone, rather than emptying it.
    Write("BROWSE", "LastDir", "\\\\server\\share\\pictures");
    Flush();
    AppTestApp& app = TestApp();
    app.m_strLastDir = "C:\\kept";
    app.LoadINIFile();
    EXPECT_STREQ(app.m_strLastDir, "C:\\kept");
}

TEST_F(AppSettings, BadNumbersAndHugeListsStartOnSafeValues)
{
    // Text without digits reads as 0, numbers beyond the int range stop at its nearest end, and
    // "42px" reads as 42 with the rest dropped.
    Write("BROWSE", "ThumbItem_View", "banana");
    Write("BROWSE", "ThumbSize_View", "99999999999999999999");
    Write("BROWSE", "ThumbSize_VLB", "-99999999999999999999");
    Write("BROWSE", "PropWidth_View", "  42px");
    // List sizes are limited on both sides: 2147483647 comes out as kMaxListSize and -5 as an
    // empty list, so the file cannot dictate how much is allocated.
    Write("OPTION_CLASS", "ColorSizeR", "2147483647");
    Write("OPTION_CLASS", "BMPSizeY", "-5");
    Write("OPTION_CLASS", "ColorSelectedR", "1000");
    Write("OPTION_CLASS", "BMPSelectedB", "-1");
    Write("OPTION_BROWSE", "PsVersion", "7");
    Write("SHORCUT", "Size", "100000000");
    Flush();
    AppTestApp& app = TestApp();
    app.LoadINIFile();
    EXPECT_EQ(app.GetModeStatus(2), 0);
    EXPECT_EQ(app.m_nThumbSize[1], 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be spelled as one negated int constant.
    EXPECT_EQ(app.m_nThumbSize[2], -2147483647 - 1);
    EXPECT_EQ(app.m_nPropWidth[1], 42);
    EXPECT_EQ(app.m_OptionData.m_ClassColors[0].GetSize(), CBCT_OptionData::kMaxListSize);
    EXPECT_EQ(app.m_OptionData.m_ClassBitmaps[1].GetSize(), 0);
    EXPECT_LE(app.m_ShortCuts.size(), static_cast<size_t>(CBCT_OptionData::kMaxListSize));
    // Indexes outside their lists select nothing.
    COLORREF colour = 12345;
    // The 12345 put in beforehand must survive, which shows that a refused index leaves the
    // caller's colour untouched. For the icons, class 2 has the index -1 and class 1 an empty
    // list.
    EXPECT_FALSE(app.m_OptionData.GetClassColor(0, &colour));
    EXPECT_EQ(colour, 12345u);
    EXPECT_STREQ(app.m_OptionData.GetClassIconFile(2), "");
    EXPECT_STREQ(app.m_OptionData.GetClassIconFile(1), "");
    app.m_OptionData.m_nExtApp = 0;
    EXPECT_STREQ(app.GetApplicationPath(), "");
}

TEST_F(AppSettings, FullWriteMatchesTheFixtureAndReadsBack)
{
    AppTestApp& app = TestApp();
    cbct_app_settings_test::SetFixedState(app);
    app.WriteINIFile();
    std::vector<uint8_t> written, fixture;
    ASSERT_TRUE(corvane_test::ReadWholeFile(m_path, &written));
    ASSERT_TRUE(corvane_test::ReadWholeFile(corvane_test::DataPath("app/settings-full.ini"), &fixture));
    // Compared as a single bool so that a failure prints the two sizes instead of raw bytes. Equal
    // sizes in the message mean that only the content differs.
    EXPECT_TRUE(written == fixture) << "written " << written.size() << " bytes, fixture " << fixture.size();
    EXPECT_FALSE(corvane_test::PathExists(m_path + ".new"));
    EXPECT_FALSE(WorkingCopyLeft());

    // Read back into a changed state: every value returns.
    app.m_OptionData.SetDefault();
    app.m_PrintLayoutData.SetDefault();
    app.m_ShortCuts.clear();
    app.m_strLastDir.Empty();
    app.LoadINIFile();
    EXPECT_STREQ(app.m_strLastDir, "C:\\Pictures\\2026");
    EXPECT_STREQ(app.m_OptionData.m_strFontName, "Tahoma");
    ASSERT_EQ(app.m_OptionData.m_ClassBitmaps[1].GetSize(), 1);
    EXPECT_STREQ(app.m_OptionData.m_ClassBitmaps[1][0], "C:\\Talvorn\\bmp\\A02.bmp");
    ASSERT_EQ(app.m_ShortCuts.size(), 1u);
    EXPECT_STREQ(app.m_ShortCuts[0].m_strName, "Pictures");
    // Each header and footer slot keeps its own list length.
    ASSERT_EQ(app.m_PrintLayoutData.m_aIndexSlotText[0].GetSize(), 3);
    EXPECT_STREQ(app.m_PrintLayoutData.m_aIndexSlotText[0][2], "Example");
    EXPECT_EQ(app.m_PrintLayoutData.m_aIndexSlotText[1].GetSize(), 0);
    ASSERT_EQ(app.m_PrintLayoutData.m_aContactSlotText[5].GetSize(), 1);
    EXPECT_STREQ(app.m_PrintLayoutData.m_aContactSlotText[5][0], "Footer");
}

TEST_F(AppSettings, LockedFileAtExitLeavesTheOldSettingsWhole)
{
    AppTestApp& app = TestApp();
    cbct_app_settings_test::SetFixedState(app);
    app.WriteINIFile();
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(m_path, &before));
    // Another program holds the file open without sharing it.
    HANDLE locked = CreateFileA(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    // The old and new settings must differ, or a save that did get through would leave the same
    // bytes and go unnoticed.
    app.m_strLastDir = "C:\\changed";
    app.WriteINIFile();
    // Has to come before the read: the handle shares nothing, so it would keep ReadWholeFile out
    // as well, and later the delete in TearDown.
    CloseHandle(locked);
    ASSERT_TRUE(corvane_test::ReadWholeFile(m_path, &after));
    EXPECT_TRUE(before == after);
    EXPECT_FALSE(corvane_test::PathExists(m_path + ".new"));
    EXPECT_FALSE(WorkingCopyLeft());
}

TEST_F(AppSettings, UseColorSpaceSetsTheEnginesOutputMethodAtOnce)
{
    AppTestApp& app = TestApp();
    struct Case {
        const char* value;
        int stored;
        int method;
    };
    // The stored value stays as written while the engine's method is 1 for anything but 0,
    // negatives included. The closing "0" follows a method of 1 and so checks that a load also
    // switches it back.
    const Case cases[] = {{"0", 0, 0}, {"1", 1, 1}, {"5", 5, 1}, {"-3", -3, 1}, {"0", 0, 0}};
    for (const Case& c : cases) {
        Write("OPTION_COLOR", "UseColorSpace", c.value);
        Flush();
        app.LoadINIFile();
        EXPECT_EQ(app.m_OptionData.m_nUseColorSpace, c.stored) << c.value;
        EXPECT_EQ(Tal_GetOutputICCMethod(), c.method) << c.value;
    }
    // The last case leaves the method at 0, and it outlives the test; later tests get 1 again.
    Tal_SetOutputICCMethod(1);
}

namespace {
namespace cbct_app_settings_test {

const char kSettingsChild[] = "CORVANE_SETTINGS_CHILD";

// The working copies of the settings file in its folder (a write's own,
// "<name>.<unique>.tmp.ini").
int WorkingCopiesOf(const std::string& path)
{
    const std::string pattern = path.substr(0, path.rfind('.')) + ".*.tmp*";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileA(find, &data));
    FindClose(find);
    return count;
}

// The settings of the test application kept in the folder given, for the
// scope.
class SettingsIn {
public:
    // While the object lives, GetINIFilePath leads into the given folder. The destructor sets
    // fixed values, not the earlier ones, so two of these must not be nested.
    explicit SettingsIn(const std::string& folder)
    {
        TestApp().fakeKind = 1;
        TestApp().fakePath = folder.c_str();
    }
    ~SettingsIn()
    {
        TestApp().fakeKind = -1;
        TestApp().fakePath.Empty();
    }
};

}  // namespace cbct_app_settings_test
}  // namespace

// The other half of AKilledSaveLeavesNothingAfterTheNextOne: saves the
// settings into the folder it is given until killed.
TEST(AppSettingsChild, DISABLED_SavesUntilKilled)
{
    using namespace cbct_app_settings_test;
    char folder[MAX_PATH] = {};
    // Without the variable the call returns 0 and the test ends here, before anything is saved to
    // the normal place. Only the parent test sets it.
    ASSERT_GT(GetEnvironmentVariableA(kSettingsChild, folder, sizeof folder), 0u);
    SettingsIn in(folder);
    // There is no way out of the loop but the kill. The number in the folder name makes each save
    // differ from the one before.
    for (int i = 0;; ++i) {
        TestApp().m_strLastDir.Format("C:\\Pictures\\%d", i);
        TestApp().WriteINIFile();
    }
}

// A program killed while it saves its settings leaves its working copy
// beside the settings file; the next save removes it.
TEST(AppSettingsKill, AKilledSaveLeavesNothingAfterTheNextOne)
{
    using namespace cbct_app_settings_test;
    corvane_test::TempFolder folder;
    std::string path;
    {
        // Needed just to learn the path; the scope ends before the child starts, and the final
        // save below sets up its own.
        SettingsIn in(folder.Path());
        path = std::string(TestApp().GetINIFilePath());
    }
    bool left = false;
    // A copy seen by the polling may be gone again before the kill lands, so one round can end
    // with nothing left over. Up to 20 rounds are tried.
    for (int round = 0; round < 20 && !left; ++round) {
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(corvane_test::StartChildTest("AppSettingsChild.DISABLED_SavesUntilKilled",
                                                 {std::string(kSettingsChild) + "=" + folder.Path()}, &pi));
        // Killed as soon as a working copy is seen.
        for (int wait = 0; wait < 60000 && WorkingCopiesOf(path) == 0; ++wait)
            Sleep(1);
        TerminateProcess(pi.hProcess, 9);
        // TerminateProcess returns before the process is gone. Counting only after its end makes
        // sure that a copy found is a leftover and not a save still running.
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        left = WorkingCopiesOf(path) > 0;
    }
    ASSERT_TRUE(left) << "no kill fell within a save";

    SettingsIn in(folder.Path());
    const CString last = TestApp().m_strLastDir;
    TestApp().m_strLastDir = "C:\\after the kill";
    TestApp().WriteINIFile();
    // The object is shared with the other tests, so the folder from before the save returns once
    // the file is written.
    TestApp().m_strLastDir = last;
    EXPECT_EQ(WorkingCopiesOf(path), 0);
    char value[MAX_PATH] = {};
    // Read straight from the file, so the test also fails if the save cleared the leftovers but
    // did not store the new settings.
    GetPrivateProfileStringA("BROWSE", "LastDir", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "C:\\after the kill");
}
