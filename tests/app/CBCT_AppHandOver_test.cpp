// Hand-over of pictures to the outside editor (a stand-in runner records
// the command lines): a JPEG turned by its orientation goes as a read-only
// copy, an upright one as itself, a second hand-over takes the next name,
// 10,000 clashing names skip the file; a missing editor shows text 40010.
// The maker's raw and edit files go as developed read-only TIFFs. And the
// recent-file list with a path longer than its display length.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../base/EngineHost.h"
#include "../engine/readers/RawReaderTestSupport.h"
#include "AppTestApp.h"
#include "CBCT_AppClipboard.h"
#include "OvkEImageServer.h"
#include "OvkETalvornEditFile.h"
#include "OvkETalvornParams.h"
#include "OvkXTccbFile.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include "afxframe.h"

namespace {
namespace cbct_app_hand_over_test {

std::vector<std::string> g_runs;
void Record(const CString& editor, const CString& parameters)
{
    (void)editor;
    g_runs.push_back(static_cast<const char*>(parameters));
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_runs.clear();
        CBCT_SetEditorRunner(&Record);
        AppTestApp& app = TestApp();
        editor = folder.File("editor.exe");
        ASSERT_TRUE(corvane_test::WriteWholeFile(editor, "MZ", 2));
        app.GetOptionData().m_nExtApp = 1;
        app.GetOptionData().m_strOtherApp = editor.c_str();
        handOver = folder.File("handover");
        app.fakeKind = 3;
        app.fakePath = handOver.c_str();
    }
    void TearDown() override
    {
        CBCT_SetEditorRunner(nullptr);
        AppTestApp& app = TestApp();
        app.GetOptionData().m_nExtApp = 0;
        app.GetOptionData().m_strOtherApp.Empty();
        app.fakeKind = -1;
        app.fakePath.Empty();
        app.m_HandOverList.RemoveAll();
        // Read-only copies would keep the folder from going.
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((handOver + "\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                SetFileAttributesA((handOver + "\\" + data.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
            while (FindNextFileA(find, &data));
            FindClose(find);
        }
    }
    corvane_test::TempFolder folder;
    std::string editor, handOver;
};

// The hand-over names' prefix: text 10380 (n -1), else text 10381 with n.
std::string Prefix(int n)
{
    if (n < 0)
        return static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(10380));
    CString text;
    text.Format(CBCT_ApplicationApp::LoadStringData(10381), n);
    return static_cast<const char*>(text);
}

bool ReadOnly(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

}  // namespace cbct_app_hand_over_test
using cbct_app_hand_over_test::HandOverTest;
}  // namespace

TEST_F(HandOverTest, JpegsByOrientation)
{
    using namespace cbct_app_hand_over_test;
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick and exiftool are needed";
    const std::string unix = corvane_test::UnixPath(folder.Path());
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + unix +
                                           "' && convert -size 16x8 xc:red upright.jpg && convert -size 16x8 "
                                           "xc:blue turned.jpg && exiftool -q -overwrite_original -Orientation#=1 "
                                           "upright.jpg && exiftool -q -overwrite_original -Orientation#=6 turned.jpg"),
              0);
    CStringArray paths;
    paths.Add(folder.File("upright.jpg").c_str());
    paths.Add(folder.File("turned.jpg").c_str());
    TestApp().SendApplication(&paths, nullptr);
    const std::string copy = handOver + "\\" + Prefix(-1) + "turned.jpg";
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0], "\"" + folder.File("upright.jpg") + "\"");
    EXPECT_EQ(g_runs[1], "\"" + copy + "\"");
    EXPECT_TRUE(ReadOnly(copy));
    EXPECT_FALSE(ReadOnly(folder.File("upright.jpg")));
    EXPECT_EQ(TestApp().m_HandOverList.GetSize(), 2);

    // A second hand-over of the same file takes text 10381's first name.
    g_runs.clear();
    CStringArray again;
    again.Add(folder.File("turned.jpg").c_str());
    TestApp().SendApplication(&again, nullptr);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0], "\"" + handOver + "\\" + Prefix(0) + "turned.jpg\"");
}

TEST_F(HandOverTest, ClashingNamesAndMissingEditor)
{
    using namespace cbct_app_hand_over_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick and exiftool are needed";
    const std::string unix = corvane_test::UnixPath(folder.Path());
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + unix +
                                           "' && convert -size 8x8 xc:red t.jpg && exiftool -q "
                                           "-overwrite_original -Orientation#=6 t.jpg"),
              0);
    // Every name the hand-over could take is there already.
    ASSERT_TRUE(CreateDirectoryA(handOver.c_str(), nullptr));
    for (int n = -1; n < 10000; ++n) {
        HANDLE f = CreateFileA((handOver + "\\" + Prefix(n) + "t.jpg").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE) << n;
        DWORD written = 0;
        WriteFile(f, "x", 1, &written, nullptr);
        CloseHandle(f);
    }
    CStringArray paths;
    paths.Add(folder.File("t.jpg").c_str());
    {
        corvane_test::DialogAnswerer answer(IDOK);
        TestApp().SendApplication(&paths, nullptr);
        EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), "Text 40010"), answer.Texts().end());
    }
    EXPECT_TRUE(g_runs.empty());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(corvane_test::ReadWholeFile(handOver + "\\" + Prefix(9999) + "t.jpg", &kept));
    EXPECT_EQ(kept.size(), 1u);  // nothing overwritten

    // No editor: text 40010 and nothing started.
    DeleteFileA(editor.c_str());
    {
        corvane_test::DialogAnswerer answer(IDOK);
        TestApp().SendApplication(&paths, nullptr);
        EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), "Text 40010"), answer.Texts().end());
    }
    EXPECT_TRUE(g_runs.empty());
}

// The maker's raw file (.trf) and edit file (.tef) go to the editor as a
// developed, read-only TIFF under the hand-over name; tiffinfo judges it.
// A second hand-over of the edit file takes text 10381's first name.
TEST_F(HandOverTest, RawAndEditFilesGoAsReadOnlyTiffs)
{
    using namespace cbct_app_hand_over_test;
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    const std::string trf = folder.File("shot.trf");
    ASSERT_TRUE(corvane_test::WriteWholeFile(trf, raw_reader_test::TrfFile(raw_reader_test::TrfPlan())));
    const std::string tef = folder.File("edit.tef");
    {
        OvkETalvornDevelopParameter develop;
        OvkETalvornFilterParameter filter;
        OvkETalvornAppSettingParam setting;
        OvkZTccb* thumb = OvkXCreateImageBuffer(8, 6);
        OvkZTccb* preview = OvkXCreateImageBuffer(20, 15);
        ASSERT_EQ(OvkETalvornEditFile::Write(tef.c_str(), &develop, &filter, &setting, trf.c_str(), preview, thumb),
                  kOvkOk);
        OvkEFreeBuffer(thumb);
        OvkEFreeBuffer(preview);
    }
    CStringArray paths;
    paths.Add(trf.c_str());
    paths.Add(tef.c_str());
    paths.Add(folder.File("broken.trf").c_str());  // cannot be read: skipped
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("broken.trf"), "II*\0", 4));
    TestApp().SendApplication(&paths, nullptr);
    const std::string fromRaw = handOver + "\\" + Prefix(-1) + "shot.tif";
    const std::string fromEdit = handOver + "\\" + Prefix(-1) + "edit.tif";
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0], "\"" + fromRaw + "\"");
    EXPECT_EQ(g_runs[1], "\"" + fromEdit + "\"");
    for (const std::string& tif : {fromRaw, fromEdit}) {
        EXPECT_TRUE(ReadOnly(tif)) << tif;
        if (!corvane_test::HostToolAvailable("tiffinfo"))
            continue;
        // tiffinfo judges the picture's directory: the developed 64 x 48
        // samples as 58 x 44 RGB. (The writer's second directory is the
        // Exif-style JPEG thumbnail, which libtiff reports as lacking its
        // size; that directory is not the hand-over's concern.)
        std::string info;
        (void)corvane_test::RunHostCommand("tiffinfo '" + corvane_test::UnixPath(tif) + "' 2>&1", &info);
        EXPECT_NE(info.find("Image Width: 58 Image Length: 44"), std::string::npos) << tif << "\n" << info;
        EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
        EXPECT_NE(info.find("Photometric Interpretation: RGB"), std::string::npos) << info;
    }
    EXPECT_EQ(GetFileAttributesA(folder.File("broken.tif").c_str()), INVALID_FILE_ATTRIBUTES);
    g_runs.clear();
    CStringArray again;
    again.Add(tef.c_str());
    TestApp().SendApplication(&again, nullptr);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0], "\"" + handOver + "\\" + Prefix(0) + "edit.tif\"");
}

TEST(CBCT_AppRecentFiles, LongPathListedByShortName)
{
    AppTestApp& app = TestApp();
    CRecentFileList* saved = app.m_pMyRecentFileList;
    app.m_pMyRecentFileList = new CRecentFileList(5, "My Recent File List", "MyFile%d", 5, 260);
    corvane_test::TempFolder folder;
    // Folders made through the wide calls, which take paths beyond 260.
    std::wstring wide = L"\\\\?\\";
    for (char c : folder.Path())
        wide += static_cast<wchar_t>(c);
    std::string path = folder.Path();
    while (path.size() < 300) {
        wide += L"\\" + std::wstring(40, L'd');
        path += "\\" + std::string(40, 'd');
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    }
    HANDLE file = CreateFileW((wide + L"\\p.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    path += "\\p.jpg";
    ASSERT_GT(path.size(), 300u);
    // A volume may keep no short names (8.3 names off): the system then
    // answers the long form, and the list can only keep the long path.
    wchar_t systemShort[MAX_PATH + 8] = L"";
    const DWORD systemLength = GetShortPathNameW((wide + L"\\p.jpg").c_str(), systemShort, MAX_PATH + 8);
    if (systemLength == 0 || systemLength >= MAX_PATH + 8) {
        delete app.m_pMyRecentFileList;
        app.m_pMyRecentFileList = saved;
        GTEST_SKIP() << "this volume gives the deep folder no short name";
    }
    app.AddToRecentFileList(path.c_str());
    // The entry is a short form: it fits the list, is not the long path,
    // and names the same file (the system turns it back into the long one).
    const CString entry = app.GetRecentFile(0);
    ASSERT_FALSE(entry.IsEmpty());
    EXPECT_LE(entry.GetLength(), 260);
    EXPECT_NE(std::string(entry), path);
    EXPECT_NE(GetFileAttributesA(entry), INVALID_FILE_ATTRIBUTES) << static_cast<const char*>(entry);
    std::wstring shortWide;
    for (const char* c = entry; *c != 0; ++c)
        shortWide += static_cast<wchar_t>(*c);
    wchar_t longWide[1024] = L"";
    ASSERT_GT(GetLongPathNameW(shortWide.c_str(), longWide, 1024), 0u);
    std::wstring expected;
    for (char c : path)
        expected += static_cast<wchar_t>(c);
    EXPECT_EQ(_wcsicmp(longWide, expected.c_str()), 0);
    const std::string shortPath = static_cast<const char*>(entry);
    app.AddToRecentFileList(folder.File("short.jpg").c_str());
    EXPECT_STREQ(app.GetRecentFile(0), folder.File("short.jpg").c_str());
    EXPECT_STREQ(app.GetRecentFile(1), shortPath.c_str());
    EXPECT_STREQ(app.GetRecentFile(7), "");
    delete app.m_pMyRecentFileList;
    app.m_pMyRecentFileList = saved;
    // The deep folders go through the wide calls too (the temporary
    // folder's own clean-up stops at 260 characters).
    DeleteFileW((wide + L"\\p.jpg").c_str());
    while (wide.size() > 4 && RemoveDirectoryW(wide.c_str()) && wide.find(L"\\dddd") != std::wstring::npos)
        wide.erase(wide.rfind(L'\\'));
}
