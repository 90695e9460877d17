/*
 * Holds the single application object of the test program and checks its services: texts by
 * number, class icons, the registered frames, temporary names, folder sizes and free-space checks.
 * Static initialisation builds g_app first, then calls Folders(), then hooks the icon cleanup to
 * the engine's end, so the order of these definitions matters. Other test sources reach the same
 * object through TestApp(), with TestRoot(), TestMakerKey() and BesideTests() giving the paths
 * around it. Because g_app is shared, tests put back what they change, such as the edition and the
 * main window pointer.
 */
#include "CBCT_ApplicationApp.h"

#include <gtest/gtest.h>

#include "../base/EngineHost.h"
#include "AppTestApp.h"
#include "AppTestFolders.h"

#include <string>

#include "CBCT_TextLibrary.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

using corvane_test::TempFolder;

// The program's application object, made on the main thread before main.
AppTestApp g_app;

namespace {
namespace cbct_application_app_test {

using app_test::Folders;

// The root is in place before any test runs.
const bool g_foldersReady = (Folders(), true);

// The class icons a test made (Options > OK makes them) are buffers of that
// test's engine: they go before it ends.
void DeleteClassIcons()
{
    g_app.DeleteClassIcons();
}
// The comma expression stores the hook during static initialisation, before a test can make an
// EngineHost; the bool exists only to give the assignment a place to run.
const bool g_iconsEndWithTheEngine = (EngineHost::BeforeEnd() = &DeleteClassIcons, true);

// Stands in for the main window and counts the close requests. The handler does not call the base
// class, so the window survives WM_CLOSE and the test must destroy it itself.
class CloseLogWindow : public CWnd {
public:
    int closes = 0;

protected:
    afx_msg void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CloseLogWindow, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

void Touch(const std::string& path, size_t size)
{
    // ASSERT_TRUE returns from the function it stands in, so this helper must return void, and a
    // failed write does not by itself stop the calling test.
    std::string bytes(size, 'b');
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, bytes.data(), bytes.size()));
}

}  // namespace cbct_application_app_test
}  // namespace

AppTestApp& TestApp()
{
    return g_app;
}

const std::string& TestRoot()
{
    using namespace cbct_application_app_test;
    return Folders().root.Path();
}

const std::string& TestMakerKey()
{
    using namespace cbct_application_app_test;
    return Folders().maker;
}

// The folder is asked for on each call, so g_app must already be constructed; the backslash is
// added here.
std::string BesideTests(const char* name)
{
    CString program;
    TestApp().GetCommonFolderPath(5, program);
    return std::string(program) + "\\" + name;
}

TEST(ApplicationApp, IsTheProgramsApplicationObject)
{
    EXPECT_EQ(CBCT_ApplicationApp::GetApp(), &g_app);
    EXPECT_EQ(AfxGetApp(), &g_app);
    EXPECT_EQ(g_app.m_nThreadID, GetCurrentThreadId());
}

// Class icons made under a test's engine are gone once it ends, so no later
// grid draws a buffer of an engine that ended.
TEST(ApplicationApp, ClassIconsEndWithTheTestsEngine)
{
    {
        // The inner scope ends the host before the icons are looked at again; the checks after it
        // would otherwise run with the engine still up.
        EngineHost host;
        ASSERT_TRUE(host.Ready());
        if (!host.Started())
            GTEST_SKIP() << "the engine was started before the test";
        // With i up to 5 the parts stay within a byte: red reaches 200 and green falls to 55.
        for (int i = 0; i < 6; ++i)
            g_app.SetClassIcon(i, RGB(40 * i, 255 - 40 * i, 128));
        ASSERT_NE(g_app.GetClassIcon(0), nullptr);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_app.GetClassIcon(i), nullptr) << i;
}

TEST(ApplicationApp, TextsComeFromTheTextLibraryByNumber)
{
    EXPECT_TRUE(CBCT_TextLibrary::Start("en"));
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(11000), "TALVORN Studio");
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(11001), "TALVORN Viewer");
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(40033), "There is not enough free space on the disk.");
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(12345), "Text 12345") << "the stand-in names other numbers";
    // A number the library does not know leaves the buffer empty.
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(0), "");
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(1000000), "");
    // Eight bytes hold the seven letters of "TALVORN" and the terminator, so the cut falls just
    // before the space.
    char buffer[8];
    EXPECT_TRUE(CBCT_TextLibrary::GetText(11000, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "TALVORN") << "cut to the buffer, always terminated";
    // Texts can still be loaded after Stop(), without another call to Start() here.
    CBCT_TextLibrary::Stop();
    EXPECT_STREQ(CBCT_ApplicationApp::LoadStringData(11000), "TALVORN Studio");
}

TEST(ApplicationApp, FramesAndTheEndOfTheProgram)
{
    cbct_application_app_test::CloseLogWindow main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr));
    g_app.m_pMainWnd = &main;
    CWnd browse;
    ASSERT_TRUE(browse.CreateEx(0, nullptr, "browse", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr));
    CWnd edit;
    ASSERT_TRUE(edit.CreateEx(0, nullptr, "edit", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr));

    g_app.SetBrowseWnd(&browse, 1);
    g_app.SetEditWnd(&edit, 1);
    EXPECT_EQ(g_app.GetBrowseWnd(), &browse);
    EXPECT_EQ(g_app.GetEditFrame(), &edit);
    EXPECT_EQ(g_app.GetEditWnd(), &edit);
    EXPECT_EQ(g_app.GetCaptureFrame(), nullptr);
    EXPECT_TRUE(g_app.IsEnableBrowseWnd());
    EXPECT_TRUE(g_app.IsEnableEditWnd());
    EXPECT_FALSE(g_app.IsEnableCaptureWnd());

    // The CWnd object outlives its window, so the registered pointer is still non-null while its
    // handle is gone; IsEnableBrowseWnd() must tell the two apart.
    browse.DestroyWindow();
    EXPECT_FALSE(g_app.IsEnableBrowseWnd()) << "a pointer without a window";
    g_app.SetBrowseWnd(nullptr, 1);
    // Pumping for a moment lets a wrongly posted close arrive; without it the count would be 0
    // even if one were waiting in the queue.
    corvane_test::PumpUntil([] { return false; }, 30);
    EXPECT_EQ(main.closes, 0) << "the edit frame is still there";
    edit.DestroyWindow();
    g_app.SetEditWnd(nullptr, 1);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return main.closes == 1; }));
    // The pointer is cleared first, as main is a local object and g_app lives on after this test.
    g_app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST(ApplicationApp, TemporaryNamesCarryTheGivenExtension)
{
    for (int edition : {2, 0}) {
        g_app.edition = edition;
        CString folder = g_app.GetTempFolderPath();
        ASSERT_FALSE(folder.IsEmpty());
        EXPECT_EQ(folder.Right(1), "\\");
        EXPECT_NE(std::string(folder).find(edition ? "TALVORN Studio 1" : "TALVORN Viewer 1"), std::string::npos);
        EXPECT_TRUE(corvane_test::PathExists(std::string(folder)));

        CString name = g_app.m_fnGetTempName("C:\\pictures\\photo.tif");
        ASSERT_FALSE(name.IsEmpty());
        EXPECT_EQ(name.Left(folder.GetLength()), folder);
        std::string file = static_cast<const char*>(name.Mid(folder.GetLength()));
        EXPECT_EQ(file.substr(0, 3), "$$$");
        EXPECT_EQ(file.substr(file.size() - 4), ".tif");
        // The seven characters left out are "$$$" and ".tif": in "$$$1A2B.tif", 11 long, substr(3,
        // 4) gives "1A2B".
        for (char c : file.substr(3, file.size() - 7))
            EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c))) << file;
        EXPECT_FALSE(corvane_test::PathExists(std::string(name))) << "the file itself does not exist";

        CString bare = g_app.m_fnGetTempName("README");
        // The search starts behind the folder part, so a dot in the temporary path itself cannot
        // fail the check.
        EXPECT_EQ(bare.Find('.', folder.GetLength()), -1) << static_cast<const char*>(bare);
        CString dotted = g_app.m_fnGetTempName("C:\\a.b\\README");
        EXPECT_EQ(dotted.Find('.', folder.GetLength()), -1) << "a dot in a folder is no extension";
    }
    g_app.edition = 2;
}

TEST(ApplicationApp, FolderSizesCountVisibleFilesOnly)
{
    using namespace cbct_application_app_test;
    TempFolder dir;
    Touch(dir.File("a.jpg"), 10);
    Touch(dir.File("b.jpg"), 20);
    Touch(dir.File("hidden.jpg"), 5);
    SetFileAttributesA(dir.File("hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA(dir.File("sub").c_str(), nullptr);
    Touch(dir.File("sub\\c.jpg"), 7);
    // Starting at 100 shows that sizes are added to the caller's total: 100 + 10 + 20 + 7 from the
    // subfolder is 137, without the hidden file's 5.
    __int64 total = 100;
    EXPECT_EQ(g_app.m_fnGetFilesSize(dir.Path().c_str(), &total), 1);
    EXPECT_EQ(total, 137);
    total = 0;
    EXPECT_EQ(g_app.m_fnGetFilesSize((dir.Path() + "\\").c_str(), &total), 1);
    EXPECT_EQ(total, 37);
    total = 0;
    // A missing folder still returns 1 and adds nothing; only the empty path below returns 0.
    EXPECT_EQ(g_app.m_fnGetFilesSize(dir.File("missing").c_str(), &total), 1);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(g_app.m_fnGetFilesSize("", &total), 0);
    SetFileAttributesA(dir.File("hidden.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ApplicationApp, FreeSpaceChecksShowWhyTheyFail)
{
    TempFolder from, to;
    cbct_application_app_test::Touch(from.File("a.jpg"), 1000);
    // Answers the message boxes with OK, which would otherwise wait for a user. Its texts
    // accumulate, so the sizes 1 and 2 below show one box for each failure.
    corvane_test::DialogAnswerer answer(IDOK);
    EXPECT_TRUE(g_app.m_fnCheckFreeSpace(to.Path().c_str(), from.File("a.jpg").c_str()));
    EXPECT_TRUE(g_app.m_fnCheckFreeSpace(to.Path().c_str(), from.Path().c_str()));
    EXPECT_TRUE(answer.Texts().empty());

    EXPECT_FALSE(g_app.m_fnCheckFreeSpace(to.Path().c_str(), from.File("missing.jpg").c_str()));
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], "The disk cannot be read.");
    EXPECT_EQ(answer.Captions()[0], "TALVORN Studio");
    EXPECT_FALSE(g_app.m_fnCheckFreeSpace("Q:\\no\\such\\drive", from.File("a.jpg").c_str()));
    ASSERT_EQ(answer.Texts().size(), 2u);
    EXPECT_EQ(answer.Texts()[1], "The disk cannot be read.");
}
