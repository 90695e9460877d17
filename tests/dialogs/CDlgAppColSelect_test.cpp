// The folder chooser driven inside its modal loop: which folders OK takes
// per mode word, what OK does, the hidden copy/move choice, help, new
// folders and their numbering, the in-place name editor, shortcuts and the
// camera check through the camera-detection module.
#include "CDlgAppColSelect.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "OvkNFileTree.h"
#include "TestSupport.h"

#include <cstring>

using namespace dialogs_test;

namespace {
namespace cdlg_app_col_select_test {

// Under HKEY_CURRENT_USER. SetCameraDrives writes the values here that decide which drives count
// as cameras and whether the detection starts.
const char kCameraKey[] = "Software\\TALVORN\\TalCamDetect";

// The drive probe that makes drive Z: (where the temporary folders are) a
// CD-ROM drive with a medium in it.
UINT CdromZ(const char* root, BOOL* medium)
{
    // The caller may pass null when it does not want to know about the medium.
    if (medium != nullptr)
        *medium = TRUE;
    if (root != nullptr && (root[0] == 'z' || root[0] == 'Z'))
        return DRIVE_CDROM;
    // Other drives keep their real type. A null root is caught first, because GetDriveTypeA would
    // take it as the root of the current directory.
    return root != nullptr ? GetDriveTypeA(root) : DRIVE_UNKNOWN;
}

// The probe is one setting for the whole process, so it is tied to a scope: leaving the scope,
// also through a failed ASSERT, puts the default back and later tests see the real drive types
// again.
struct CdromScope {
    CdromScope() { OvkNSetDriveProbe(&CdromZ); }
    ~CdromScope() { OvkNSetDriveProbe(nullptr); }
};

// Sets which drive letters are cameras and whether the module's start fails. An empty string with
// 0 means no cameras, which is how the camera test begins and ends each pass.
void SetCameraDrives(const char* letters, DWORD initFails)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kCameraKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // The size of a REG_SZ value counts the terminating zero, hence the + 1; for "Z" two bytes are
    // written.
    RegSetValueExA(key, "CameraDrives", 0, REG_SZ, reinterpret_cast<const BYTE*>(letters),
                   static_cast<DWORD>(strlen(letters) + 1));
    RegSetValueExA(key, "InitFails", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&initFails), sizeof initFails);
    RegCloseKey(key);
}

// Copies the tree's current path, so the result stays as it was when the tree moves on.
std::string TreePath(CDlgAppColSelect& dialog)
{
    return static_cast<const char*>(dialog.GetTree().m_strCurrentPath);
}

// The tree reaches a folder while messages are being handled, so this pumps them until the path
// matches, for at most 30 seconds, and answers false when the time runs out. Case is ignored in
// the comparison.
bool WaitTreeOn(CDlgAppColSelect& dialog, const std::string& folder)
{
    return corvane_test::PumpUntil([&] { return SameNoCase(TreePath(dialog), folder); }, 30000);
}

}  // namespace cdlg_app_col_select_test
}  // namespace

// Asks IsFolderAcceptable directly, without opening the dialog, so this test needs no display.
// Each row of the table is one kind of folder, tried in modes 0 to 4 with a fresh dialog each
// time.
TEST(CDlgAppColSelect, ModeWordAndFolderDecideWhetherOkIsTaken)
{
    using namespace cdlg_app_col_select_test;
    TestApp();
    corvane_test::TempFolder temp;
    // Just a name inside the temporary folder; nothing creates it.
    const std::string missing = temp.File("gone");
    // The computer and network items have no path of their own, so they are handed over by their
    // display names, 1 and 2.
    const std::string computer = static_cast<const char*>(CBCT_FileTree::GetDisplayName(1));
    const std::string network = static_cast<const char*>(CBCT_FileTree::GetDisplayName(2));
    ASSERT_FALSE(computer.empty());
    struct Case {
        const char* what;
        std::string folder;
        bool cdrom;
        // Indexed by the mode word, so the order of the values matters: the CD-ROM row reads true,
        // true, false, false, true, which means modes 2 and 3 refuse such a drive.
        bool expect[5];  // modes 0, 1, 2, 3, 4
    };
    // The computer item passes in mode 4 alone. When the network item has no display name, a bare
    // server name takes its place, so that the row does not test an empty string.
    const Case cases[] = {
        {"existing folder", temp.Path(), false, {true, true, true, true, true}},
        {"missing folder", missing, false, {false, false, false, false, false}},
        {"folder on a CD-ROM drive", temp.Path(), true, {true, true, false, false, true}},
        {"computer item", computer, false, {false, false, false, false, true}},
        {"network root",
         network.empty() ? std::string("\\\\nowhere") : network,
         false,
         {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode <= 4; ++mode) {
            CDlgAppColSelect dialog;
            dialog.SetDlgMode(mode);
            // The probe is replaced for this one call only. The rows without a CD-ROM use the same
            // temporary folder and must see its real drive type.
            if (c.cdrom) {
                CdromScope cdrom;
                EXPECT_EQ(dialog.IsFolderAcceptable(c.folder.c_str()) != FALSE, c.expect[mode])
                    << c.what << " mode " << mode;
            } else {
                EXPECT_EQ(dialog.IsFolderAcceptable(c.folder.c_str()) != FALSE, c.expect[mode])
                    << c.what << " mode " << mode;
            }
        }
    }
}

// Runs the dialog twice on the same object. The callback works inside the modal loop and gathers
// what it sees in locals; most of the checks follow after the loop, when the dialog has closed and
// its result is known.
TEST(CDlgAppColSelect, CopyMoveModeOpensOnThePresetAndOkCloses)
{
    CORVANE_REQUIRE_DISPLAY();
    DialogsTestApp& app = TestApp();
    corvane_test::TempFolder temp;
    CDlgAppColSelect dialog;
    dialog.SetDlgMode(3);
    dialog.SetSelectedFolder(temp.Path().c_str());
    // Before the dialog has been opened there is no choice yet, which reads as -1; after OK it is
    // 0 for copy and 1 for move.
    EXPECT_EQ(dialog.GetRdState(), -1);
    // A value other than the one expected inside the loop. The dialog must turn it to 0 while it
    // is open and bring back the 1 when it closes, which the reads of motion and GetKeyMotion
    // below tell apart.
    app.SetKeyMotion(1);
    int motion = -1;
    bool okEnabled = false, radiosShown = false, helpShown = false, copyChecked = false, treeOn = false;
    std::string title, message;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        motion = app.GetKeyMotion();
        // The wait has to come before the item states are read, since whether OK is enabled
        // depends on the folder the tree is on.
        treeOn = cdlg_app_col_select_test::WaitTreeOn(dialog, temp.Path());
        Settle();
        okEnabled = ItemEnabled(h, IDOK);
        radiosShown = ItemVisible(h, IDC_RD_SELECT_COPY) && ItemVisible(h, IDC_RD_SELECT_MOVE) &&
                      ItemVisible(h, IDC_GRP_SELECT_CHOICE);
        helpShown = ItemVisible(h, IDC_BTN_HELP);
        copyChecked = IsDlgButtonChecked(h, IDC_RD_SELECT_COPY) == BST_CHECKED;
        char text[128] = "";
        GetWindowTextA(h, text, sizeof text);
        title = text;
        message = ItemText(h, IDC_ST_SELECT_MESSAGE);
        EXPECT_FALSE(Shot(h, "folder_chooser_mode3").empty());
        // Move, then OK.
        SendDlgItemMessageA(h, IDC_RD_SELECT_COPY, BM_SETCHECK, BST_UNCHECKED, 0);
        // BM_SETCHECK changes only the button it is sent to and does not clear its neighbours as a
        // real click would. That is why copy is unchecked separately first.
        SendDlgItemMessageA(h, IDC_RD_SELECT_MOVE, BM_SETCHECK, BST_CHECKED, 0);
        ClickItem(h, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(treeOn);
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(radiosShown);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(copyChecked);
    // The picture shows the real texts: the numbers are told by their wording.
    EXPECT_EQ(title, std::string(CBCT_ApplicationApp::LoadStringData(10383)));
    EXPECT_EQ(message, std::string(CBCT_ApplicationApp::LoadStringData(10270)));
    EXPECT_EQ(motion, 0);
    EXPECT_EQ(app.GetKeyMotion(), 1);
    EXPECT_TRUE(SameNoCase(static_cast<const char*>(dialog.GetSelectedFolder()), temp.Path()));
    EXPECT_EQ(dialog.GetRdState(), 1);

    // Opened again, the choice is copy whatever it was.
    int state = -1;
    RunModal(dialog, [&](HWND h) {
        state = IsDlgButtonChecked(h, IDC_RD_SELECT_COPY) == BST_CHECKED ? 0 : 1;
        ClickItem(h, IDCANCEL);
    });
    EXPECT_EQ(state, 0);
    // The first run left 1 here. The second ended with Cancel and still reads 0, so the old choice
    // does not survive a new opening.
    EXPECT_EQ(dialog.GetRdState(), 0);
}

// Mode 0 and mode 1 differ in the copy/move choice, the help button and the answer to F1, so both
// go through the same steps and the expectations part at the end.
TEST(CDlgAppColSelect, ModeZeroHidesTheChoiceAndHelp)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    DialogsTestApp& app = TestApp();
    corvane_test::TempFolder temp;
    for (int mode : {0, 1}) {
        CDlgAppColSelect dialog;
        dialog.SetDlgMode(mode);
        dialog.SetSelectedFolder(temp.Path().c_str());
        // The application object is shared by the passes; without clearing, a topic recorded
        // earlier would be counted again.
        app.helpTopics.clear();
        bool shown = true;
        std::string title;
        RunModal(dialog, [&](HWND h) {
            // One visible item is enough to make this true. For mode 0 the check is therefore
            // strict, as all four must be hidden; for mode 1 it only says that something is shown.
            shown = ItemVisible(h, IDC_RD_SELECT_COPY) || ItemVisible(h, IDC_RD_SELECT_MOVE) ||
                    ItemVisible(h, IDC_GRP_SELECT_CHOICE) || ItemVisible(h, IDC_BTN_HELP);
            char text[128] = "";
            GetWindowTextA(h, text, sizeof text);
            title = text;
            HELPINFO info = {sizeof(HELPINFO)};
            // The message counts as handled in both modes. Only the recorded topics show that mode
            // 0 opens no help while mode 1 asks for 2212.
            EXPECT_EQ(SendMessageA(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
            ClickItem(h, IDCANCEL);
        });
        if (mode == 0) {
            EXPECT_FALSE(shown);
            // While the TextNumbers object lives, a loaded text reads as "Text" and its number, so
            // this checks which title was picked and not its wording.
            EXPECT_EQ(title, "Text 30027");
            EXPECT_TRUE(app.helpTopics.empty());
        } else {
            EXPECT_TRUE(shown);
            ASSERT_EQ(app.helpTopics.size(), 1u);
            EXPECT_EQ(app.helpTopics[0], 2212);
        }
    }
}

// An empty preset and one that names no existing folder must behave alike: the dialog opens, but
// OK is neither enabled nor effective.
TEST(CDlgAppColSelect, EmptyOrMissingPresetOpensWithOkDisabled)
{
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    corvane_test::TempFolder temp;
    for (const std::string& preset : {std::string(), temp.File("missing")}) {
        CDlgAppColSelect dialog;
        dialog.SetDlgMode(2);
        dialog.SetSelectedFolder(preset.c_str());
        bool enabled = true;
        const INT_PTR result = RunModal(dialog, [&](HWND h) {
            enabled = ItemEnabled(h, IDOK);
            ClickItem(h, IDOK);  // nothing happens for a folder that is not there
            ClickItem(h, IDCANCEL);
        });
        // The loop ends with the first button that closes the dialog. Had the OK click been taken,
        // the result would be IDOK and the Cancel after it would have come too late.
        const bool stayed = result == IDCANCEL;
        EXPECT_FALSE(enabled) << preset;
        EXPECT_TRUE(stayed) << preset;
    }
}

// The same folder is offered to a mode 2 dialog, which must refuse it, and then to a plain one,
// which must take it.
TEST(CDlgAppColSelect, OkOnACdromFolderWarnsAndStays)
{
    using namespace cdlg_app_col_select_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    TestApp();
    corvane_test::TempFolder temp;
    // Lives to the end of the test, because the dialogs ask for the drive type while they run and
    // the second one must see the CD-ROM drive too.
    CdromScope cdrom;
    CDlgAppColSelect dialog;
    dialog.SetDlgMode(2);
    dialog.SetSelectedFolder(temp.Path().c_str());
    bool enabled = true;
    std::vector<std::string> texts;
    const INT_PTR first = RunModal(dialog, [&](HWND h) {
        WaitTreeOn(dialog, temp.Path());
        Settle();
        enabled = ItemEnabled(h, IDOK);
        {
            // The warning box runs its own loop inside the click, so the answerer has to exist
            // before the click or nobody would close the box. The texts are fetched before the
            // block ends it.
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            texts = answer.Texts();
        }
        ClickItem(h, IDCANCEL);
    });
    EXPECT_FALSE(enabled);
    EXPECT_EQ(first, IDCANCEL);  // OK left it open
    // The button was disabled and the click still brought the warning, so the OK handler tests the
    // folder itself and does not rely on the button's state.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40034"), texts.end());

    // Mode 0 takes the same folder.
    CDlgAppColSelect plain;
    plain.SetSelectedFolder(temp.Path().c_str());
    const INT_PTR result = RunModal(plain, [&](HWND h) {
        WaitTreeOn(plain, temp.Path());
        Settle();
        // The variable is still false from the first dialog, so a true below can only come from
        // this one.
        enabled = ItemEnabled(h, IDOK);
        ClickItem(h, IDOK);
    });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(result, IDOK);
}

// Creates two folders in the same parent to see the numbering, and ends the first name editor with
// Enter to see that the key reaches the editor and not the dialog's default button.
TEST(CDlgAppColSelect, TwoNewFoldersGetTheBaseNameThenTheNumberAndEnterKeepsTheDialog)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    TestApp();
    corvane_test::TempFolder temp;
    CDlgAppColSelect dialog;
    dialog.SetSelectedFolder(temp.Path().c_str());
    bool first = false, second = false, editorOpen = false, editorClosed = false;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(cdlg_app_col_select_test::WaitTreeOn(dialog, temp.Path()));
        Settle();
        ClickItem(h, IDC_BTN_SELECT_NEW);
        // The folder is on disk as soon as the click returns, under the base name, before the user
        // has edited anything.
        first = corvane_test::PathExists(temp.File("Text 16004"));
        HWND tree = dialog.GetTree().GetTreeCtrl()->GetSafeHwnd();
        // The tree control answers 0 when no label is being edited, so the same message tells both
        // that the editor opened and that it has closed.
        HWND edit = reinterpret_cast<HWND>(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0));
        editorOpen = edit != nullptr;
        if (edit != nullptr) {
            // Posted, not sent: the key must travel through the modal loop, where a dialog would
            // normally turn Enter into OK. A sent message would go straight to the editor and
            // bypass that.
            PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
            editorClosed = corvane_test::PumpUntil([&] { return SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0) == 0; },
                                                   3000);
        }
        // The tree is on the new folder now: go back to the parent.
        dialog.GetTree().SetDispFolder(temp.Path().c_str(), nullptr);
        cdlg_app_col_select_test::WaitTreeOn(dialog, temp.Path());
        Settle();
        ClickItem(h, IDC_BTN_SELECT_NEW);
        // The base name is taken by now, so the second folder gets a number, which starts at 2.
        second = corvane_test::PathExists(temp.File("Text 16004 (2)"));
        Settle();
        // Closes the second editor before Cancel. TRUE cancels the edit, so the folder keeps the
        // name it was created with.
        if (HWND e = reinterpret_cast<HWND>(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0)))
            SendMessageA(tree, TVM_ENDEDITLABELNOW, TRUE, 0), (void)e;
        ClickItem(h, IDCANCEL);
    });
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(editorOpen);
    EXPECT_TRUE(editorClosed);
    EXPECT_EQ(result, IDCANCEL);                                     // Enter did not close the dialog
    EXPECT_TRUE(corvane_test::PathExists(temp.File("Text 16004")));  // Enter kept the name
}

namespace {
namespace cdlg_app_col_select_test {

// Counts the attempts of one case; the test sets it back to 0 before each.
int g_createCalls = 0;
// The error FailingCreate reports; the test sets it for each case.
DWORD g_createError = ERROR_ACCESS_DENIED;

// Takes the place of the real folder creation and creates nothing. It has to leave the error code
// in the thread's last error, since that is where the cause of a FALSE is looked up. The hook is
// given a plain function, so its settings and its count are globals.
BOOL FailingCreate(const char*)
{
    ++g_createCalls;
    SetLastError(g_createError);
    return FALSE;
}

// The wording Windows has for an error code, or an empty string when it has none. Inserts are
// ignored because there are no arguments to fill them with.
std::string SystemText(DWORD error)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    return text;
}

}  // namespace cdlg_app_col_select_test
}  // namespace

// Makes folder creation fail with a chosen error and checks two things: how many names were tried,
// and that a box showed exactly the system's wording for the error.
TEST(CDlgAppColSelect, NewFolderFailureShowsTheSystemTextAndEndsTheLoop)
{
    using namespace cdlg_app_col_select_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    corvane_test::TempFolder temp;
    struct Case {
        DWORD error;
        int calls;  // creation attempts before the loop ends
    };
    // A name that is taken leads to the next number, so that error is tried again until the
    // numbers run out after 9999 attempts. The other errors would be the same for any name and end
    // the loop at the first one.
    const Case cases[] = {{ERROR_ACCESS_DENIED, 1}, {ERROR_DISK_FULL, 1}, {ERROR_ALREADY_EXISTS, 9999}};
    for (const Case& c : cases) {
        g_createCalls = 0;
        g_createError = c.error;
        CDlgAppColSelect::SetCreateFolderForTest(&FailingCreate);
        CDlgAppColSelect dialog;
        dialog.SetSelectedFolder(temp.Path().c_str());
        std::vector<std::string> texts;
        RunModal(dialog, [&](HWND h) {
            WaitTreeOn(dialog, temp.Path());
            {
                corvane_test::DialogAnswerer answer(IDOK);
                ClickItem(h, IDC_BTN_SELECT_NEW);
                texts = answer.Texts();
            }
            ClickItem(h, IDCANCEL);
        });
        // The hook is static and outlives the dialog; left in place it would make folder creation
        // fail in later tests too.
        CDlgAppColSelect::SetCreateFolderForTest(nullptr);
        EXPECT_EQ(g_createCalls, c.calls) << c.error;
        const std::string expected = SystemText(c.error);
        // The whole text must match. An empty system text is not accepted as a match, since it
        // would prove nothing.
        bool found = false;
        for (const std::string& t : texts)
            found = found || (!expected.empty() && t == expected);
        EXPECT_TRUE(found) << c.error << " " << (texts.empty() ? "(no box)" : texts.back());
    }
}

// Two shortcuts, one to a folder that is not there and one to a folder that is. The first must
// give a message and the second must move the tree, in the same open dialog.
TEST(CDlgAppColSelect, ShortcutToAMissingFolderGivesText40056)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    DialogsTestApp& app = TestApp();
    corvane_test::TempFolder temp;
    CreateDirectoryA(temp.File("there").c_str(), nullptr);
    // The list belongs to the shared application object, so it is kept here and put back after the
    // loop.
    const auto saved = app.m_ShortCuts;
    app.m_ShortCuts = {{temp.File("gone").c_str(), "gone"}, {temp.File("there").c_str(), "there"}};
    CDlgAppColSelect dialog;
    dialog.SetSelectedFolder(temp.Path().c_str());
    std::vector<std::string> texts;
    bool movedOn = false;
    RunModal(dialog, [&](HWND h) {
        cdlg_app_col_select_test::WaitTreeOn(dialog, temp.Path());
        {
            corvane_test::DialogAnswerer answer(IDOK);
            // The command number is 60000 plus the position in the list, so 60000 is "gone" and
            // 60001 below is "there".
            SendMessageA(h, WM_COMMAND, 60000, 0);
            texts = answer.Texts();
        }
        SendMessageA(h, WM_COMMAND, 60001, 0);
        movedOn = cdlg_app_col_select_test::WaitTreeOn(dialog, temp.File("there"));
        ClickItem(h, IDCANCEL);
    });
    app.m_ShortCuts = saved;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40056"), texts.end());
    EXPECT_TRUE(movedOn);
}

// Moves the tree to a folder on a drive that has just become a camera. When the detection module
// works, the move is refused; when its start fails, the same move must go through.
TEST(CDlgAppColSelect, CameraDriveIsRefusedAndTheTreeGoesBack)
{
    using namespace cdlg_app_col_select_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    TestApp();
    corvane_test::TempFolder temp;
    CreateDirectoryA(temp.File("card").c_str(), nullptr);
    for (DWORD initFails : {0u, 1u}) {
        // No camera while the dialog opens, so that the preset is accepted and there is a folder
        // to go back to.
        SetCameraDrives("", 0);
        CDlgAppColSelect dialog;
        dialog.SetDlgMode(8);
        dialog.SetSelectedFolder(temp.Path().c_str());
        std::vector<std::string> texts;
        bool onCard = false;
        std::string tree, chosen;
        RunModal(dialog, [&](HWND h) {
            WaitTreeOn(dialog, temp.Path());
            Settle();
            // The temporary folders' drive becomes a camera.
            SetCameraDrives("Z", initFails);
            {
                corvane_test::DialogAnswerer answer(IDOK);
                dialog.GetTree().SetDispFolder(temp.File("card").c_str(), nullptr);
                // With a working module the card folder is not chosen and this runs its full 1.5
                // seconds, which leaves time for the message and the way back. In the other pass
                // it ends as soon as the folder is taken.
                onCard = corvane_test::PumpUntil(
                    [&] { return SameNoCase(static_cast<const char*>(dialog.GetSelectedFolder()), temp.File("card")); },
                    1500);
                texts = answer.Texts();
            }
            tree = TreePath(dialog);
            chosen = static_cast<const char*>(dialog.GetSelectedFolder());
            ClickItem(h, IDCANCEL);
        });
        // Cleared ahead of the checks, so that the camera letter does not stay in the registry for
        // later tests.
        SetCameraDrives("", 0);
        if (initFails == 0) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40093"), texts.end());
            // The tree and the chosen folder are checked separately: both must be back on the
            // preset, not just one of them.
            EXPECT_TRUE(SameNoCase(tree, temp.Path())) << tree;
            EXPECT_TRUE(SameNoCase(chosen, temp.Path())) << chosen;
            EXPECT_FALSE(onCard);
        } else {
            // The module does not start: no camera check.
            EXPECT_TRUE(texts.empty());
            EXPECT_TRUE(onCard);
        }
    }
}
