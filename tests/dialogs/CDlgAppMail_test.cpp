// The e-mail dialog through the stand-in MAPI32.DLL. The dialog runs in a
// child process (a copy of this program beside the stand-in, which Wine
// loads for that program name by an application default) that records the
// attachments into a log; the child's tests read the log and judge the
// copies with ImageMagick. The parent only starts the child and checks that
// every child test passed.
#include "CBCT_ApplicationApp.h"
#include "CDlgAppMail.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "../base/EngineHost.h"
#include "TestSupport.h"
#include "WindowTextCheck.h"

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace dialogs_test;

namespace {
namespace cdlg_app_mail_test {

// Set in the child's environment. It tells the two roles of this one program apart: with it the
// MailDlgChild tests run, without it they are skipped.
const char kChildFlag[] = "CORVANE_MAILDLG_CHILD";
const char kChildName[] = "maildlgchild.exe";

// An unset variable, an empty one and one too long for the buffer all give an empty string. In the
// last case the call returns the size it needs, which is not below 4096, so the partly filled
// buffer is not used.
std::string Env(const char* name)
{
    char buffer[4096];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

// Cuts the line ends off the tool's output so that it can be compared directly with a text such as
// "JPEG".
std::string Tool(const std::string& command)
{
    std::string out;
    corvane_test::RunHostCommand(command, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The attachment paths of each call the stand-in recorded.
std::vector<std::vector<std::string>> Calls()
{
    // The log is read afresh on each call. If it does not exist yet, the loop ends at once and the
    // result is an empty list, which counts as no calls.
    std::ifstream in(Env("CORVANE_MAPI_LOG"), std::ios::binary);
    std::vector<std::vector<std::string>> calls;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "call ") == 0) {
            calls.emplace_back();
        } else if (!calls.empty()) {
            // The path is what follows the last bar: "b.png|C:\x\b.png" gives "C:\x\b.png". A line
            // without a bar is taken whole.
            const size_t bar = line.rfind('|');
            calls.back().push_back(bar == std::string::npos ? line : line.substr(bar + 1));
        }
    }
    return calls;
}

// Writes the default value of the mail clients key. The length includes the closing zero, as a
// REG_SZ value should, and an empty name leaves no mail program chosen.
void SetMailProgram(const char* name)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(strlen(name) + 1));
    RegCloseKey(key);
}

// The child's fixture: pictures written by ImageMagick, the output folder
// under a temporary root, a mail program and simple MAPI switched on.
struct MailScene {
    MailScene()
    {
        // The root has to be replaced before the folder path is asked for, so that the copies go
        // to the temporary folder.
        CBCT_ApplicationApp::SetFolderRootForTest(root.Path().c_str(), nullptr);
        CString out;
        TestApp().GetCommonFolderPath(3, out);
        output = static_cast<const char*>(out);
        // Without its closing backslashes the folder can be joined with "\\a.jpg" and compared
        // with the logged paths.
        while (!output.empty() && output.back() == '\\')
            output.pop_back();
        CreateDirectoryA(output.c_str(), nullptr);
        SetMailProgram("Stand-in Mail");
        WriteProfileStringA("MAIL", "MAPI", "1");
        big = pictures.File("big.jpg");
        ajpg = pictures.File("a.jpg");
        atif = pictures.File("a.tif");
        png = pictures.File("b.png");
        // The sizes matter to the tests: 4000 by 3000 sets the upper limit of the size field, and
        // a.jpg and a.tif share a base name, so that their JPEG copies collide. The commands are
        // chained, so one failure makes the whole line fail.
        const std::string cmd = "convert -size 4000x3000 xc:white " + Q(big) + " && convert -size 64x48 xc:red " +
                                Q(ajpg) + " && convert -size 48x64 xc:blue " + Q(atif) +
                                " && convert -size 32x24 xc:green " + Q(png);
        ready = corvane_test::HostToolAvailable("convert") && corvane_test::RunHostCommand(cmd) == 0;
    }
    // Takes the test selection back before the array it points to is destroyed, and returns the
    // folders to their usual root.
    ~MailScene()
    {
        CDlgAppMail::SetSelectionForTest(nullptr);
        CBCT_ApplicationApp::SetFolderRootForTest(nullptr, nullptr);
    }
    // The dialog code gets a pointer to the member array, so the scene has to outlive the dialog.
    // The tests declare the dialog after the scene, and it is therefore destroyed first.
    void Select(const std::vector<std::string>& paths)
    {
        selection.RemoveAll();
        for (const std::string& p : paths)
            selection.Add(p.c_str());
        CDlgAppMail::SetSelectionForTest(&selection);
    }
    // All child tests run in one process and write to one log. Each therefore notes the count
    // first and expects before + 1 afterwards.
    size_t CallsBefore() const { return Calls().size(); }
    EngineHost engine;  // the first picture's size may need the engine's reader
    corvane_test::TempFolder root;
    corvane_test::TempFolder pictures;
    std::string output, big, ajpg, atif, png;
    CStringArray selection;
    bool ready = false;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; in a
// helper it would leave the helper and the test would go on.
#define CHILD_ONLY()                                                                                                   \
    do {                                                                                                               \
        if (Env(kChildFlag).empty())                                                                                   \
            GTEST_SKIP() << "run by CDlgAppMail.ChildProcessWithStandInMapi";                                          \
        CORVANE_REQUIRE_DISPLAY();                                                                                     \
    } while (0)

// BM_SETCHECK changes the mark without telling the dialog, so the click follows. The order lets
// the dialog find the new state when it handles the click.
void Check(HWND dialog, int id, bool on)
{
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    ClickItem(dialog, id);
}

}  // namespace cdlg_app_mail_test
}  // namespace

TEST(MailDlgChild, NeitherSwitchAttachesTheFilesThemselves)
{
    using namespace cdlg_app_mail_test;
    CHILD_ONLY();
    MailScene scene;
    ASSERT_TRUE(scene.ready);
    scene.Select({scene.ajpg, scene.png});
    const size_t before = scene.CallsBefore();
    CDlgAppMail dialog;
    std::string program;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        program = ItemText(h, IDC_ST_MAIL_PROGRAM);
        EXPECT_FALSE(Shot(h, "mail_dialog").empty());
        ClickItem(h, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(program, "Stand-in Mail");
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), before + 1);
    // The logged paths are the selected ones in the same order, so no copies were made.
    EXPECT_EQ(calls.back(), (std::vector<std::string>{scene.ajpg, scene.png}));
}

TEST(MailDlgChild, PngWithResizeOnlyIsRefusedAndWithJpegMailedAsJpeg)
{
    using namespace cdlg_app_mail_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    CHILD_ONLY();
    MailScene scene;
    ASSERT_TRUE(scene.ready);
    scene.Select({scene.png});
    const size_t before = scene.CallsBefore();
    CDlgAppMail dialog;
    std::vector<std::string> texts;
    bool stayed = false;
    RunModal(dialog, [&](HWND h) {
        // Resizing alone would keep the PNG format, which the dialog refuses with text 40078. The
        // answerer closes that box with OK, and its texts are copied before it goes out of scope.
        Check(h, IDC_CHK_MAIL_RESIZE, true);
        {
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            texts = answer.Texts();
        }
        // The refusal must leave the dialog open, since the second attempt is made in the same
        // dialog with JPEG switched on.
        stayed = IsWindow(h) != FALSE;
        Check(h, IDC_CHK_MAIL_JPEG, true);
        ClickItem(h, IDOK);
    });
    EXPECT_TRUE(stayed);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40078"), texts.end());
    const auto calls = Calls();
    // One call for two presses of OK: the refused attempt mailed nothing.
    ASSERT_EQ(calls.size(), before + 1);
    ASSERT_EQ(calls.back().size(), 1u);
    EXPECT_TRUE(SameNoCase(calls.back()[0], scene.output + "\\b.jpg")) << calls.back()[0];
    // Looks into the file itself, since a PNG that was merely renamed would pass the check of the
    // name.
    EXPECT_EQ(Tool("identify -format '%m' " + Q(scene.output + "\\b.jpg")), "JPEG");
}

TEST(MailDlgChild, SizeRangeClampingAndTheHeight)
{
    using namespace cdlg_app_mail_test;
    CHILD_ONLY();
    MailScene scene;
    ASSERT_TRUE(scene.ready);
    scene.Select({scene.big});
    CDlgAppMail dialog;
    int lower = -1, upper = -1;
    std::string afterBig, afterSmallAtOnce, afterSmallLater, height, resizeEnabledText;
    bool resizeEnabled = false;
    RunModal(dialog, [&](HWND h) {
        // The spin control writes its limits through the two pointers. The upper one is the long
        // side of the selected picture, 4000.
        SendDlgItemMessageA(h, IDC_SPN_MAIL_SIZE, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                            reinterpret_cast<LPARAM>(&upper));
        resizeEnabled = ItemEnabled(h, IDC_CHK_MAIL_RESIZE);
        Check(h, IDC_CHK_MAIL_RESIZE, true);
        // A value that is too large is cut at once. One that is too small stays for a moment, so
        // that the first digit of 1500 is not replaced while it is being typed; the wait below
        // gives the later correction to 2 its time.
        SetDlgItemTextA(h, IDC_ED_MAIL_SIZE, "5000");
        afterBig = ItemText(h, IDC_ED_MAIL_SIZE);
        SetDlgItemTextA(h, IDC_ED_MAIL_SIZE, "1");
        afterSmallAtOnce = ItemText(h, IDC_ED_MAIL_SIZE);
        corvane_test::PumpUntil([&] { return ItemText(h, IDC_ED_MAIL_SIZE) != "1"; }, 3000);
        afterSmallLater = ItemText(h, IDC_ED_MAIL_SIZE);
        // The height follows the picture's proportions: 2000 * 3000 / 4000 = 1500.
        SetDlgItemTextA(h, IDC_ED_MAIL_SIZE, "2000");
        height = ItemText(h, IDC_ST_MAIL_HEIGHT);
        ClickItem(h, IDCANCEL);
    });
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(upper, 4000);
    EXPECT_TRUE(resizeEnabled);
    EXPECT_EQ(afterBig, "4000");
    EXPECT_EQ(afterSmallAtOnce, "1");
    EXPECT_EQ(afterSmallLater, "2");
    EXPECT_EQ(height, "1500");
}

TEST(MailDlgChild, NothingSelectedOpensTheComposeWindowWithoutAttachments)
{
    using namespace cdlg_app_mail_test;
    CHILD_ONLY();
    MailScene scene;
    // No picture is used here, so the scene's ready flag is not checked. With an empty selection
    // the size range is 0 to 0, and OK still makes one call, without attachments.
    scene.Select({});
    const size_t before = scene.CallsBefore();
    CDlgAppMail dialog;
    int lower = -1, upper = -1;
    RunModal(dialog, [&](HWND h) {
        SendDlgItemMessageA(h, IDC_SPN_MAIL_SIZE, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                            reinterpret_cast<LPARAM>(&upper));
        ClickItem(h, IDOK);
    });
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 0);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_TRUE(calls.back().empty());
}

TEST(MailDlgChild, SameCopyNamesAreNumberedAndResizedToTheLongSide)
{
    using namespace cdlg_app_mail_test;
    CHILD_ONLY();
    MailScene scene;
    ASSERT_TRUE(scene.ready);
    // A source lying in the output folder is never replaced by its copy.
    const std::string inside = scene.output + "\\a.jpg";
    CopyFileA(scene.ajpg.c_str(), inside.c_str(), FALSE);
    // The sum is taken from the standard input, so the tool's output carries no file name and
    // depends on the content alone.
    const std::string insideBefore = Tool("md5sum < " + Q(inside));
    // All three sources lead to the copy name a.jpg, and the third already lies under that name in
    // the output folder. The copies are numbered in the order of the selection, and none may take
    // the plain name.
    scene.Select({scene.ajpg, scene.atif, inside});
    const size_t before = scene.CallsBefore();
    CDlgAppMail dialog;
    RunModal(dialog, [&](HWND h) {
        Check(h, IDC_CHK_MAIL_JPEG, true);
        Check(h, IDC_CHK_MAIL_RESIZE, true);
        SetDlgItemTextA(h, IDC_ED_MAIL_SIZE, "32");
        ClickItem(h, IDOK);
    });
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), before + 1);
    ASSERT_EQ(calls.back().size(), 3u);
    std::vector<std::string> names;
    for (const std::string& path : calls.back())
        names.push_back(path.substr(path.rfind('\\') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"a_1.jpg", "a_2.jpg", "a_3.jpg"}));
    EXPECT_EQ(Tool("md5sum < " + Q(inside)), insideBefore);
    // Long side of 32 pixels: 64 x 48 gives 32 x 24, 48 x 64 gives 24 x 32.
    EXPECT_EQ(Tool("identify -format '%w %h' " + Q(calls.back()[0])), "32 24");
    EXPECT_EQ(Tool("identify -format '%w %h' " + Q(calls.back()[1])), "24 32");
}

TEST(MailDlgChild, UnreadablePicturesAreLeftOutAndAnUnknownSizeDisablesResizing)
{
    using namespace cdlg_app_mail_test;
    CHILD_ONLY();
    MailScene scene;
    ASSERT_TRUE(scene.ready);
    const std::string broken = scene.pictures.File("broken.jpg");
    corvane_test::WriteWholeFile(broken, "nothing", 7);
    // The broken file comes first because the dialog takes the size from the first picture. With
    // that size unknown the resize switch is disabled, while conversion to JPEG still works for
    // the picture that can be read.
    scene.Select({broken, scene.ajpg});
    const size_t before = scene.CallsBefore();
    CDlgAppMail dialog;
    // Starts as true so that the check below fails if the dialog never ran its callback.
    bool resizeEnabled = true;
    RunModal(dialog, [&](HWND h) {
        resizeEnabled = ItemEnabled(h, IDC_CHK_MAIL_RESIZE);
        Check(h, IDC_CHK_MAIL_JPEG, true);
        ClickItem(h, IDOK);
    });
    EXPECT_FALSE(resizeEnabled);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), before + 1);
    ASSERT_EQ(calls.back().size(), 1u);
    // With one readable picture there is no clash of names, so the copy is called a.jpg without a
    // number.
    EXPECT_TRUE(SameNoCase(calls.back()[0], scene.output + "\\a.jpg"));
}

TEST(MailDlgChild, NoMailProgramGives40030)
{
    using namespace cdlg_app_mail_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    CHILD_ONLY();
    MailScene scene;
    // Has to follow the scene, whose constructor enters a program name. The next test's scene
    // enters it again, so the empty name does not spread.
    SetMailProgram("");
    scene.Select({scene.ajpg});
    const size_t before = scene.CallsBefore();
    CDlgAppMail dialog;
    // In place before the dialog runs, because the message box blocks until someone answers it.
    corvane_test::DialogAnswerer answer(IDOK);
    const INT_PTR result = RunModal(dialog, [&](HWND h) { ClickItem(h, IDOK); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), "Text 40030"), answer.Texts().end());
    EXPECT_EQ(Calls().size(), before);
}

// The dialog's texts have words and fit (the text walk of the dialogs,
// DialogTexts_test.cpp, needs the mail program this child has).
TEST(MailDlgChild, TextsHaveWordsAndFit)
{
    using namespace cdlg_app_mail_test;
    CHILD_ONLY();
    MailScene scene;
    ASSERT_TRUE(scene.ready);
    scene.Select({scene.ajpg});
    CDlgAppMail dialog;
    std::vector<std::string> problems;
    RunModal(dialog, [&](HWND h) {
        dialogs_test::Shot(h, "texts_mail");
        problems = corvane_test::WindowTextProblems(h, "mail");
        ClickItem(h, IDCANCEL);
    });
    // The problems are gathered while the dialog is open and reported after it has closed, one
    // failure for each text.
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

TEST(CDlgAppMail, ChildProcessWithStandInMapi)
{
    using namespace cdlg_app_mail_test;
    // The child's filter already leaves this test out. The check also stops a process started by
    // hand with the flag set from launching a further child.
    if (!Env(kChildFlag).empty())
        GTEST_SKIP();
    CORVANE_REQUIRE_DISPLAY();
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    std::string folder = exe;
    // Keeps the closing backslash, so file names can be appended directly.
    folder.resize(folder.rfind('\\') + 1);
    if (!corvane_test::PathExists(folder + "mapi32.dll"))
        GTEST_SKIP() << "the stand-in mapi32.dll is not built";
    // Beside this program, so that the child finds every module it needs.
    const std::string child = folder + kChildName;
    ASSERT_TRUE(CopyFileA(exe, child.c_str(), FALSE));
    // Wine looks up this key by program name, so the setting touches the copy alone and not this
    // program. "native" makes it load the mapi32.dll beside the child instead of its own; the
    // length 7 is six letters and the closing zero.
    const std::string overrides = std::string("Software\\Wine\\AppDefaults\\") + kChildName + "\\DllOverrides";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, overrides.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "mapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>("native"), 7);
    RegCloseKey(key);
    corvane_test::TempFolder temp;
    const std::string log = temp.File("mapi.log");
    const std::string outputFile = temp.File("child.txt");
    // The output handle must be inheritable, and CreateProcessA must be told to pass handles on,
    // or the child's report would not reach the file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    std::string command = "\"" + child + "\" --gtest_filter=MailDlgChild.*";
    // The child gets a copy of this process's environment when it is created. The variables are
    // therefore set just before and removed right after, which the running child does not notice.
    SetEnvironmentVariableA("CORVANE_MAPI_LOG", log.c_str());
    SetEnvironmentVariableA("CORVANE_MAPI_CODES", "0");
    SetEnvironmentVariableA(kChildFlag, "1");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("CORVANE_MAPI_LOG", nullptr);
    SetEnvironmentVariableA("CORVANE_MAPI_CODES", nullptr);
    SetEnvironmentVariableA(kChildFlag, nullptr);
    // 99 stands for a child that did not start or was stopped after four minutes, so either case
    // fails the check for 0 below.
    DWORD code = 99;
    if (started) {
        if (WaitForSingleObject(pi.hProcess, 240000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 99);
            // Waits for the end after stopping the child, because its program file cannot be
            // deleted while it still runs.
            WaitForSingleObject(pi.hProcess, 5000);
        }
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    // The registry key and the copied program are removed before the assertions, since a failing
    // ASSERT_TRUE returns and would leave them behind.
    RegDeleteKeyA(HKEY_CURRENT_USER, overrides.c_str());
    DeleteFileA(child.c_str());
    ASSERT_TRUE(started);
    std::ifstream in(outputFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(code, 0u) << text.str();
    // Skipped tests also give exit code 0, so the number of passed tests is checked as well. It
    // has to be changed whenever a MailDlgChild test is added or removed.
    EXPECT_NE(text.str().find("[  PASSED  ] 8 tests"), std::string::npos) << text.str();
}
