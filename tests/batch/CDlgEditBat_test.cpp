/*
 * Drives the batch dialog through its controls with a byte-level picture engine or none, and
 * checks what it refuses, which sources it collects and what it reports to its owner. The tests
 * create the dialog, change controls by message, press OK or close, and then look at message
 * texts, output files and the codes posted to an owner window. Owner, picture engine and edit
 * frame are plain objects on the test's stack that the dialog merely points to, so they are set
 * before Create and must outlast the window. An edit frame also has to be registered with the
 * application before Create, because the dialog's starting choices depend on it.
 */
#include "CDlgEditBat.h"

#include "BatchDialogSupport.h"
#include "BatchRes.h"
#include "BytesPictureIO.h"
#include "FileListData.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>

using namespace batch_test;
using corvane_test::TempFolder;

namespace {
namespace cdlg_edit_bat_test {

// Adds a switch to the folder check. While writable is TRUE the real check decides; FALSE makes
// any folder count as write-protected, so the test needs no folder with special rights.
class TestBatDialog : public CDlgEditBat {
public:
    BOOL writable = TRUE;

protected:
    BOOL IsWritableFolder(const CString& folder) override { return writable && CDlgEditBat::IsWritableFolder(folder); }
};

// The owner: a window whose posted WM_USER+107 codes the test collects.
class Owner {
public:
    Owner() { m_wnd.CreateEx(0, "Static", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
    ~Owner() { m_wnd.DestroyWindow(); }
    CWnd* Wnd() { return &m_wnd; }
    // Takes the waiting end codes out of the queue and returns them in the order of posting. A
    // second call therefore reports just what came in between. It must run on the thread that
    // created the window, since PeekMessage sees that thread's queue alone.
    std::vector<WPARAM> Ends()
    {
        std::vector<WPARAM> codes;
        MSG msg;
        // The filter range holds a single message, so other queued messages stay where they are.
        while (PeekMessageA(&msg, m_wnd.GetSafeHwnd(), WM_BAT_END, WM_BAT_END, PM_REMOVE))
            codes.push_back(msg.wParam);
        return codes;
    }

private:
    CWnd m_wnd;
};

// An edit window with pictures open, as the edit module's frame.
class EditFrame : public CWnd, public CBCT_EditPictures {
public:
    EditFrame() { CreateEx(0, "Static", "edit", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
    ~EditFrame() override { DestroyWindow(); }
    int GetPictureCount() override { return static_cast<int>(paths.size()); }
    CString GetPicturePath(int index) override { return paths[index].c_str(); }
    // The last path is the current picture here, so an answer taken from the current picture can
    // be told from one taken from the top of the list.
    CString GetCurrentPicturePath() override { return paths.empty() ? CString() : CString(paths.back().c_str()); }
    std::vector<std::string> paths;
};

std::vector<std::string> ListEntries(HWND dialog)
{
    std::vector<std::string> entries;
    // The false argument asks for a list box; combo boxes are read with true.
    for (int i = 0; i < ListCount(dialog, IDC_LST_PICTURES, false); ++i)
        entries.push_back(ListText(dialog, IDC_LST_PICTURES, i, false));
    return entries;
}

// BM_CLICK makes the button notify the dialog as a real click does, so the dialog's handlers run.
// Setting the check state alone would skip them.
void Click(HWND dialog, int id)
{
    SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0);
}

}  // namespace cdlg_edit_bat_test
}  // namespace

// One dialog goes through all the refusals and then a successful run. The steps build on each
// other: each mends the cause of the previous refusal and leaves or creates the next one, so their
// order matters.
TEST(BatchDialog, OkRefusesAsATableThenRunsAndEnds)
{
    using namespace cdlg_edit_bat_test;
    TempFolder in, out;
    // The files hold three plain bytes and no picture. That is enough because the run goes through
    // BytesPictureIO.
    corvane_test::WriteWholeFile(in.File("one.jpg"), "one", 3);
    corvane_test::WriteWholeFile(in.File("two.jpg"), "two", 3);
    corvane_test::WriteWholeFile(in.File("set.tsf"), "tsf", 3);
    Owner owner;
    BytesPictureIO io;
    auto* dialog = new TestBatDialog;
    dialog->SetParentWnd(owner.Wnd());
    dialog->SetEditMode(0);
    dialog->SetPictureIO(&io);
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    // From the browse window: no edit-window settings, parameter file mode.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_RD_PROCESS_EDIT)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_RD_BASE_EDIT)));
    EXPECT_TRUE(IsDlgButtonChecked(hwnd, IDC_RD_PROCESS_FILE));

    struct Step {
        std::function<void()> change;
        const char* expected;
    };
    // This path lies inside an existing folder but is never created, which separates "no such
    // folder" from "no folder given".
    const std::string missing = out.File("missing");
    // For example, the second step names a folder that does not exist and gets 40064; the third
    // names a real one but turns writable off and gets 40034; the fourth turns it on again and
    // types a comment of 118 characters, which gets 40029.
    const Step steps[] = {
        {[&] { Type(hwnd, IDC_ED_SAVE_FOLDER, ""); }, "40005"},
        {[&] { Type(hwnd, IDC_ED_SAVE_FOLDER, missing.c_str()); }, "40064"},
        {[&] {
             Type(hwnd, IDC_ED_SAVE_FOLDER, out.Path().c_str());
             dialog->writable = FALSE;
         },
         "40034"},
        {[&] {
             dialog->writable = TRUE;
             Type(hwnd, IDC_ED_COMMENT, std::string(118, 'c').c_str());
         },
         "40029"},
        {[&] {
             // With the comment emptied that check passes again, and the refusal moves on to the
             // naming rule, which this test never sets up.
             Type(hwnd, IDC_ED_COMMENT, "");
             Click(hwnd, IDC_RD_SAVE_RULE);
         },
         "40068"},
        {[&] { Click(hwnd, IDC_RD_SAVE_OWN); }, "40084"},
        {[&] {
             // The parameter file removes the cause of 40084. What remains is a JPEG source
             // combined with format entry 6, the raw copy, and that pair is refused with 40070.
             Type(hwnd, IDC_ED_PARAMETER_FILE, in.File("set.tsf").c_str());
             Click(hwnd, IDC_RD_BASE_LIST);
             SendDlgItemMessageA(hwnd, IDC_LST_PICTURES, LB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(in.File("one.jpg").c_str()));
             SendDlgItemMessageA(hwnd, IDC_CMB_SAVE_FORMAT, CB_SETCURSEL, 6, 0);
             Command(hwnd, IDC_CMB_SAVE_FORMAT, CBN_SELCHANGE);
         },
         "40070"},
    };
    for (const Step& step : steps) {
        step.change();
        // Number and answerer live for one turn of the loop, so each step sees its own messages
        // and none from the step before.
        corvane_test::TextNumbers numbers;  // the message chosen; the dialog keeps its words
        MessageBoxAnswerer answer;
        Command(hwnd, IDOK, BN_CLICKED);
        // Exactly one text means the checks stop at the first failure and do not pile up messages.
        ASSERT_EQ(1u, answer.Texts().size()) << step.expected;
        EXPECT_NE(std::string::npos, answer.Texts()[0].find(step.expected)) << answer.Texts()[0];
        ASSERT_TRUE(IsWindow(hwnd));
    }
    // A refused OK tells the owner nothing; the code is posted when the dialog ends.
    EXPECT_TRUE(owner.Ends().empty());
    Shot(hwnd, "batch_dialog");

    // A valid run: two JPEG outputs, the owner told once with 19, the
    // dialog gone.
    SendDlgItemMessageA(hwnd, IDC_LST_PICTURES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(in.File("two.jpg").c_str()));
    // Entry 1 writes JPEG, which clears the last refusal, since JPEG sources are fine for it.
    SendDlgItemMessageA(hwnd, IDC_CMB_SAVE_FORMAT, CB_SETCURSEL, 1, 0);
    Command(hwnd, IDC_CMB_SAVE_FORMAT, CBN_SELCHANGE);
    Command(hwnd, IDOK, BN_CLICKED);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(std::vector<WPARAM>{19}, owner.Ends());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(corvane_test::ReadWholeFile(out.File("one.jpg"), &bytes));
    EXPECT_TRUE(corvane_test::ReadWholeFile(out.File("two.jpg"), &bytes));
}

// Calls the dialog's drop target directly, with no real drag. The effect it returns shows whether
// a place accepts files, and the list box shows which of them were taken.
TEST(BatchDialog, DropsOnlyInListModeOverTheListAndNeverTwice)
{
    using namespace cdlg_edit_bat_test;
    Owner owner;
    auto* dialog = new CDlgEditBat;
    dialog->SetParentWnd(owner.Wnd());
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    ShowWindow(hwnd, SW_SHOW);
    IDropTarget* target = dialog->DropTarget().GetInterface();
    RECT list = {};
    GetWindowRect(GetDlgItem(hwnd, IDC_LST_PICTURES), &list);
    // Drag positions are screen coordinates, as is the rectangle from GetWindowRect. One point
    // lies 5 pixels inside the list, the other 40 pixels past its right edge.
    POINTL over = {list.left + 5, list.top + 5};
    POINTL outside = {list.right + 40, list.top + 5};

    // The path has 3 + 280 + 4 = 287 characters, more than MAX_PATH, so a fixed buffer of that
    // size could not hold it.
    std::string longName = "C:\\" + std::string(280, 'L') + ".jpg";
    FileListData data;
    // Four names, two of which should be listed: the text file has the wrong type, and the last
    // name equals the first except for case.
    data.files = {"C:\\pics\\a.jpg", "C:\\pics\\notes.txt", longName, "C:\\PICS\\A.JPG"};
    // The effect goes in as what the source allows and comes out as what the target accepts.
    // Leaving again without a drop keeps the list unchanged.
    auto dragOver = [&](POINTL at) {
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->DragEnter(&data, MK_LBUTTON, at, &effect);
        target->DragLeave();
        return effect;
    };
    auto drop = [&](POINTL at) {
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->DragEnter(&data, MK_LBUTTON, at, &effect);
        target->Drop(&data, MK_LBUTTON, at, &effect);
        return effect;
    };
    // Folder mode: refused even over the list.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), dragOver(over));
    Click(hwnd, IDC_RD_BASE_LIST);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), dragOver(over));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), dragOver(outside));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), drop(over));
    drop(over);  // the same files again
    std::vector<std::string> entries = ListEntries(hwnd);
    // Two entries after two drops show that repeats are recognised within one drop as well as
    // across drops.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("C:\\pics\\a.jpg", entries[0]);
    EXPECT_EQ(longName, entries[1]);
    // A shell move/copy hint refuses the drop.
    data.preferred = true;
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), dragOver(over));
    dialog->DestroyWindow();
    // A window destroyed from outside reports 0, while a finished run or the close box reports 19.
    EXPECT_EQ(std::vector<WPARAM>{0}, owner.Ends());  // destroyed by someone else
}

// Collects sources first from the edit window and then from a folder, and finally looks at the
// format controls and the close box. CheckBasePicture is called directly, so m_Sources can be
// examined without a run.
TEST(BatchDialog, EditWindowPicturesAndFolderSearch)
{
    using namespace cdlg_edit_bat_test;
    TempFolder in;
    std::string unix = corvane_test::UnixPath(in.Path());
    // The files are empty because the search goes by name. The link in sub points back to its
    // parent and would send a careless search round in circles.
    ASSERT_EQ(0, corvane_test::RunHostCommand("cd '" + unix +
                                              "' && touch a.jpg b.tiff c.txt && mkdir sub && touch sub/d.png &&"
                                              " ln -s .. sub/loop"));
    EditFrame frame;
    frame.paths = {in.File("a.jpg"), in.File("sub\\d.png")};
    TestApp().SetEditWnd(&frame, 0);
    Owner owner;
    auto* dialog = new CDlgEditBat;
    dialog->SetParentWnd(owner.Wnd());
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    EXPECT_TRUE(IsDlgButtonChecked(hwnd, IDC_RD_BASE_EDIT));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_RD_PROCESS_EDIT)));
    // A result of 0 means the sources were accepted; m_Sources then holds both pictures of the
    // frame.
    EXPECT_EQ(0, dialog->CheckBasePicture());
    EXPECT_EQ(2, dialog->m_Sources.GetSize());
    EXPECT_STREQ(in.File("sub\\d.png").c_str(), dialog->GetFisrtFileName());

    // The folder search: sub folders only with the check, each real folder
    // once (the link back to the parent is not followed again), ".tiff"
    // not found.
    Click(hwnd, IDC_RD_BASE_FOLDER);
    Type(hwnd, IDC_ED_BASE_FOLDER, in.Path().c_str());
    dialog->CheckBasePicture();
    // The list was rebuilt and not added to: the two earlier pictures are gone, and a.jpg alone
    // matches at the top level.
    EXPECT_EQ(1, dialog->m_Sources.GetSize());
    Click(hwnd, IDC_CHK_SUBFOLDER);
    dialog->CheckBasePicture();
    std::vector<std::string> found;
    // The order in which a folder is searched is not fixed, so the names are sorted before
    // comparing.
    for (INT_PTR i = 0; i < dialog->m_Sources.GetSize(); ++i)
        found.push_back(static_cast<const char*>(dialog->m_Sources[i]));
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::string>{in.File("a.jpg"), in.File("sub\\d.png")}), found);
    // The check ignores case and knows the long form ".jpeg", but not ".tiff".
    EXPECT_TRUE(CDlgEditBat::FileFormatCheck("X.JPEG"));
    EXPECT_FALSE(CDlgEditBat::FileFormatCheck("x.tiff"));

    // Format change: raw copy has no compression; the preview follows.
    SetDlgItemTextA(hwnd, IDC_ED_NAME_PREVIEW, "name.jpg");
    // Entry 2 turns the previewed name into ".tif" and disables the compression list; entry 1
    // below enables it again.
    SendDlgItemMessageA(hwnd, IDC_CMB_SAVE_FORMAT, CB_SETCURSEL, 2, 0);
    Command(hwnd, IDC_CMB_SAVE_FORMAT, CBN_SELCHANGE);
    EXPECT_EQ("name.tif", Text(hwnd, IDC_ED_NAME_PREVIEW));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_CMB_COMPRESSION)));
    SendDlgItemMessageA(hwnd, IDC_CMB_SAVE_FORMAT, CB_SETCURSEL, 1, 0);
    Command(hwnd, IDC_CMB_SAVE_FORMAT, CBN_SELCHANGE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_CMB_COMPRESSION)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_CHK_COMMENT)));

    // The close box tells the owner twice.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // Both codes are 19, in contrast to the single 19 after a completed run.
    EXPECT_EQ((std::vector<WPARAM>{19, 19}), owner.Ends());
    // The application must forget the frame before the frame is destroyed at the end of the test.
    TestApp().SetEditWnd(nullptr, 0);
}
