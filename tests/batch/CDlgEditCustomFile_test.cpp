/*
 * Opens the real system file dialog and checks what the customised version adds to it: a changed
 * tool bar, a file name whose extension follows the chosen type, and folder shortcuts. Since
 * DoModal blocks, each test hands its checks to RunFileDialog, which schedules them to run inside
 * the dialog's own message loop and then closes it. Results are copied into local variables there
 * and compared after the dialog has gone. The shortcut list and the dialog's tool bar handle are
 * shared state outside any one dialog, so a test that changes the list clears it again.
 */
#include "CDlgEditCustomFile.h"

#include "BatchRes.h"
#include "BatchDialogSupport.h"
#include "BatchTestApp.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace cdlg_edit_custom_file_test {

struct ToolButton {
    int command;
    bool separator;
};

// The tool bars of the file dialog, in the order of its child windows.
std::vector<HWND> Toolbars(HWND fileDialog)
{
    std::vector<HWND> found;
    // The callback is a lambda without captures, as a C callback must be, so the result vector
    // travels through the LPARAM. Returning TRUE keeps the enumeration going, and nested child
    // windows are visited too.
    EnumChildWindows(
        fileDialog,
        [](HWND child, LPARAM data) -> BOOL {
            char name[64] = "";
            GetClassNameA(child, name, sizeof(name));
            if (_stricmp(name, "ToolbarWindow32") == 0)
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Reads each button's command and whether it is a separator. TB_GETBUTTON fills a structure
// through a pointer, which works here because the tool bar belongs to this same process.
std::vector<ToolButton> Buttons(HWND toolbar)
{
    std::vector<ToolButton> buttons;
    int count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        buttons.push_back({button.idCommand, (button.fsStyle & BTNS_SEP) != 0});
    }
    return buttons;
}

// Builds four pairs of label and pattern, ended by a double bar. Counted from 0, entries 0 and 1
// are JPEG, 2 is TIFF and 3 matches all files; the extension test picks its types by these
// positions.
std::string Filter()
{
    return std::string(CBCT_ApplicationApp::LoadStringData(15000)) + "|*.jpg|" +
           static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(15010)) + "|*.jpg|" +
           static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(15001)) + "|*.tif|Other|*.*||";
}

// The name field may carry either of two ids, so the second is tried when the first is not there.
// With neither present the result is null.
HWND NameField(HWND fileDialog)
{
    HWND field = GetDlgItem(fileDialog, 1152);
    return field != nullptr ? field : GetDlgItem(fileDialog, 1148);
}

std::string WindowText(HWND window)
{
    // Texts longer than 511 characters are cut to fit, with the ending zero kept.
    char text[512] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// Runs the dialog; the body gets the file dialog window once it shows and
// may end it; a dialog still open afterwards is cancelled.
INT_PTR RunFileDialog(CFileDialog& dialog, const std::function<void(HWND)>& body)
{
    // This must be scheduled before DoModal, which does not return until the dialog ends. The
    // delay gives the window time to appear.
    corvane_test::RunLater(400, [&] {
        // The CFileDialog object holds a child window inside the system's dialog, so the dialog
        // the user sees is its parent.
        HWND fileDialog = GetParent(dialog.GetSafeHwnd());
        EXPECT_NE(nullptr, fileDialog) << "the child window was not taken";
        body(fileDialog);
        // The body may already have closed the dialog. Otherwise Cancel is posted, so this
        // callback returns before the dialog starts to close.
        if (IsWindow(fileDialog))
            PostMessageA(fileDialog, WM_COMMAND, IDCANCEL, 0);
    });
    return dialog.DoModal();
}

}  // namespace cdlg_edit_custom_file_test
}  // namespace

// Reads the tool bars of an ordinary file dialog first and uses them as the reference. The
// expected buttons are computed from that, so the test does not depend on one system's particular
// set of buttons.
TEST(CustomFileDialog, ToolbarLosesItsFirstButtonsAndGetsTheShortcutButton)
{
    using namespace cdlg_edit_custom_file_test;
    std::string filter = Filter();
    std::vector<std::vector<ToolButton>> references;
    CFileDialog plain(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter.c_str());
    RunFileDialog(plain, [&](HWND fileDialog) {
        for (HWND toolbar : Toolbars(fileDialog))
            references.push_back(Buttons(toolbar));
    });
    ASSERT_FALSE(references.empty());

    std::vector<ToolButton> changed;
    size_t changedIndex = 0;
    std::string shot;
    CDlgEditCustomFile dialog(TRUE, "jpg", nullptr, OFN_HIDEREADONLY, filter.c_str(), nullptr, 1);
    RunFileDialog(dialog, [&](HWND fileDialog) {
        std::vector<HWND> toolbars = Toolbars(fileDialog);
        // The changed tool bar is identified by its position among the child windows, and the same
        // position is then looked up in the plain dialog.
        for (size_t i = 0; i < toolbars.size(); ++i)
            if (toolbars[i] == CDlgEditCustomFile::m_hWndToolbar)
                changedIndex = i;
        changed = Buttons(CDlgEditCustomFile::m_hWndToolbar);
        shot = batch_test::Shot(fileDialog, "custom_file_dialog");
    });
    // Guards the index below in case the two dialogs differ in their number of tool bars.
    ASSERT_LT(changedIndex, references.size());
    const std::vector<ToolButton>& reference = references[changedIndex];

    // The removal rule over the reference: as many buttons as separators
    // (at most three), deleted at positions 0, 1, 2 in turn.
    std::vector<ToolButton> expected = reference;
    int separators = 0;
    // Counting stops at three even when the bar has more separators.
    for (size_t i = 0; i < reference.size() && separators < 3; ++i)
        separators += reference[i].separator ? 1 : 0;
    // Each deletion shifts the rest to the left, so every other button goes. With A B C D E and
    // three separators, position 0 removes A, position 1 then removes C and position 2 removes E,
    // leaving B and D.
    for (int k = 0; k < separators; ++k)
        expected.erase(expected.begin() + k);
    expected.push_back({ID_CUSTOM_FILE_SHORTCUT, false});
    auto print = [](const std::vector<ToolButton>& list) {
        std::string text;
        for (const ToolButton& b : list)
            text += std::to_string(b.command) + (b.separator ? "s " : " ");
        return text;
    };
    // On a mismatch both button lists are printed, with an "s" after each separator.
    ASSERT_EQ(expected.size(), changed.size()) << print(reference) << "/" << print(changed);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].command, changed[i].command) << i;
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(nullptr, CDlgEditCustomFile::m_hProc);  // hooks gone with the dialog
}

// Changes the file type three times in a save dialog and reads the name field after each: an
// extension is replaced, then added, then left alone.
TEST(CustomFileDialog, ExtensionFollowsTheFileTypeAndTheQualityListWithIt)
{
    using namespace cdlg_edit_custom_file_test;
    std::string filter = Filter();
    CDlgEditCustomFile dialog(FALSE, "jpg", "photo.jpg", OFN_HIDEREADONLY, filter.c_str(), nullptr, 0);
    std::string afterTiff, afterAppend, afterOther;
    // Each flag starts with the opposite of its expected value, so a body that never ran cannot
    // pass unnoticed.
    BOOL qualityAtJpeg = FALSE, qualityAtTiff = TRUE;
    RunFileDialog(dialog, [&](HWND fileDialog) {
        HWND child = dialog.GetSafeHwnd();
        HWND types = GetDlgItem(fileDialog, 1136);
        HWND field = NameField(fileDialog);
        // Setting the selection by message notifies nobody, so the WM_COMMAND that follows plays
        // the user's pick. The condition for PumpUntil is never true, which makes it a plain 100
        // ms of message handling for whatever the change has queued.
        auto choose = [&](int entry) {
            SendMessageA(types, CB_SETCURSEL, entry, 0);
            SendMessageA(types, WM_COMMAND, MAKEWPARAM(1000, 1), 0);
            corvane_test::PumpUntil([] { return false; }, 100);
        };
        qualityAtJpeg = IsWindowEnabled(GetDlgItem(child, IDC_CMB_QUALITY));
        SetWindowTextA(field, "photo.jpg");
        choose(2);
        afterTiff = WindowText(field);
        qualityAtTiff = IsWindowEnabled(GetDlgItem(child, IDC_CMB_QUALITY));
        // This name has no extension to replace, so ".jpg" has to be appended.
        SetWindowTextA(field, "notes");
        choose(0);
        afterAppend = WindowText(field);
        SetWindowTextA(field, "keep.jpg");
        choose(3);  // a type without an extension of its own
        afterOther = WindowText(field);
        batch_test::Shot(fileDialog, "custom_file_dialog_template");
    });
    EXPECT_TRUE(qualityAtJpeg);
    EXPECT_EQ("photo.tif", afterTiff);
    EXPECT_FALSE(qualityAtTiff);
    EXPECT_EQ("notes.jpg", afterAppend);
    EXPECT_EQ("keep.jpg", afterOther);
    EXPECT_EQ(0, dialog.GetCheckAplication());
}

// Two shortcuts are registered, the first to a folder that does not exist. Choosing it must give
// one message and leave the typed file name as it was.
TEST(CustomFileDialog, ADeletedShortcutFolderIsReported)
{
    using namespace cdlg_edit_custom_file_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder kept;
    // The list belongs to the application, so entries left by another test would shift which
    // folder comes first.
    TestApp().m_ShortCuts.clear();
    TestApp().m_ShortCuts.push_back({"C:\\no such folder\\gone", "Gone"});
    TestApp().m_ShortCuts.push_back({kept.Path().c_str(), "Kept"});
    std::string filter = Filter();
    CDlgEditCustomFile dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter.c_str(), nullptr, 1);
    std::vector<std::string> texts;
    std::string typed;
    RunFileDialog(dialog, [&](HWND fileDialog) {
        HWND field = NameField(fileDialog);
        SetWindowTextA(field, "typed.jpg");
        {
            batch_test::MessageBoxAnswerer answer;
            // The command is sent, not posted: the message box opens and is answered within this
            // call, so the texts are complete on the next line.
            SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, ID_CUSTOM_FILE_FIRST_FOLDER, 0);
            texts = answer.Texts();
        }
        typed = WindowText(field);
    });
    // The second entry names a temporary folder that disappears with this test, so the list is
    // emptied.
    TestApp().m_ShortCuts.clear();
    ASSERT_EQ(1u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("40056"));
    EXPECT_EQ("typed.jpg", typed);
}
