// Hand-over of pictures to the outside editor (a stand-in runner records
// the command lines): a JPEG turned by its orientation goes as a read-only
// copy, an upright one as itself, a second hand-over takes the next name,
// 10,000 clashing names skip the file; a missing editor shows text 40010.
// And the recent-file list with a path longer than its display length.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestApp.h"
#include "CBCT_AppClipboard.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include "afxframe.h"

namespace {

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

}  // namespace

TEST_F(HandOverTest, JpegsByOrientation)
{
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
    char shortPath[260] = "";
    const DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    app.AddToRecentFileList(path.c_str());
    if (length == 0 || length >= sizeof shortPath) {
        delete app.m_pMyRecentFileList;
        app.m_pMyRecentFileList = saved;
        GTEST_SKIP() << "the system gives no short name of this path";
    }
    EXPECT_STREQ(app.GetRecentFile(0), shortPath);
    EXPECT_LE(app.GetRecentFile(0).GetLength(), 260);
    app.AddToRecentFileList(folder.File("short.jpg").c_str());
    EXPECT_STREQ(app.GetRecentFile(0), folder.File("short.jpg").c_str());
    EXPECT_STREQ(app.GetRecentFile(1), shortPath);
    EXPECT_STREQ(app.GetRecentFile(7), "");
    delete app.m_pMyRecentFileList;
    app.m_pMyRecentFileList = saved;
}
