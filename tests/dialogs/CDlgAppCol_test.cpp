// Collections A and B on temporary folders: adding without duplicates,
// the summary and its buttons, the layout at narrow widths, copying and
// moving the collection into a folder through the real shell copy, and the
// double click that opens the strip window.
#include "CBCT_ClassFile.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppCol.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "OvkNThread.h"
#include "TestSupport.h"

#include <algorithm>

using namespace dialogs_test;

namespace {
namespace cdlg_app_col_test {

// A JPEG made by ImageMagick, padded with zeros to the size (decoders stop
// at the end-of-image marker).
bool MakeJpeg(const std::string& path, size_t size = 0)
{
    // Kept between calls, so the converter normally runs once for the whole test program and later
    // pictures are written from these bytes.
    static std::vector<uint8_t> jpeg;
    if (jpeg.empty()) {
        corvane_test::TempFolder temp;
        const std::string file = temp.File("base.jpg");
        // The command runs on the host, which wants its own form of the path, whereas the read
        // that follows uses the Windows form.
        if (corvane_test::RunHostCommand("convert -size 16x16 xc:orange '" + corvane_test::UnixPath(file) + "'") != 0 ||
            !corvane_test::ReadWholeFile(file, &jpeg))
            return false;
    }
    // A copy is padded, so the kept picture stays at its natural size for the next caller.
    std::vector<uint8_t> bytes = jpeg;
    // The size can only grow the file. With 0, or anything below the picture's own size, the
    // picture is written as it is and never cut.
    if (size > bytes.size())
        bytes.resize(size, 0);
    return corvane_test::WriteWholeFile(path, bytes);
}

// Host window with the two pane windows and collection A's strip window.
struct Collections {
    // The application object outlives each test, so both collections are emptied before the
    // windows are made and the counts start from zero.
    Collections()
    {
        DialogsTestApp& app = TestApp();
        app.GetCollection(0).RemoveAll();
        app.GetCollection(1).RemoveAll();
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 760, 420, nullptr, nullptr, nullptr,
                               nullptr);
        a.Create(IDD_APP_COL_A, CWnd::FromHandle(host));
        b.Create(IDD_APP_COL_B, CWnd::FromHandle(host));
        // Set before Create. It makes this second object of collection A's class the strip window,
        // while the first one stays the pane; both are made from the same dialog template.
        strip.SetViewMode(1);
        strip.Create(IDD_APP_COL_A, CWnd::FromHandle(host));
        // Three windows of 250 with gaps of 5: the last starts at 510 and ends at 760, the width
        // of the host.
        a.SetWindowPos(nullptr, 0, 0, 250, 400, SWP_NOZORDER);
        b.SetWindowPos(nullptr, 255, 0, 250, 400, SWP_NOZORDER);
        strip.SetWindowPos(nullptr, 510, 0, 250, 400, SWP_NOZORDER);
        for (CWnd* w : {static_cast<CWnd*>(&a), static_cast<CWnd*>(&b), static_cast<CWnd*>(&strip)})
            w->ShowWindow(SW_SHOW);
    }
    // The windows go first, then their host, and the collections are emptied last, when no window
    // is left that shows them.
    ~Collections()
    {
        strip.DestroyWindow();
        b.DestroyWindow();
        a.DestroyWindow();
        DestroyWindow(host);
        TestApp().GetCollection(0).RemoveAll();
        TestApp().GetCollection(1).RemoveAll();
    }
    HWND host;
    CDlgAppColA a;
    CDlgAppColB b;
    CDlgAppColA strip;
};

// Appends to the array and does not clear it, so pass an empty one to get exactly this list.
void Fill(CStringArray& paths, std::initializer_list<std::string> list)
{
    for (const std::string& p : list)
        paths.Add(p.c_str());
}

// Lists what the window itself holds, in its own order, as plain strings that can be compared
// after the window has changed.
std::vector<std::string> Files(const CDlgAppColA& window)
{
    CStringArray all;
    window.GetAllFiles(&all);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < all.GetSize(); ++i)
        out.push_back(static_cast<const char*>(all[i]));
    return out;
}

// Runs the save button's copy or move into the folder: the folder chooser
// is answered with OK (and the move choice when asked); message boxes with
// OK. Answers the texts of the boxes.
std::vector<std::string> SaveTo(CDlgAppColA& window, const std::string& folder, bool move)
{
    // The collection's remembered save path is set to the target first, so that the chooser opens
    // there and a plain OK is enough to take it.
    DialogsTestApp& app = TestApp();
    (window.GetCollectionIndex() == 0 ? app.m_strSavePath_CollectionA : app.m_strSavePath_CollectionB) = folder.c_str();
    // The callback sees each dialog before it is answered. Only the folder chooser has the move
    // button, so looking for that item keeps the message boxes out. Both buttons are set because
    // the message changes one at a time.
    corvane_test::DialogAnswerer answer(IDOK, [move](HWND dialog) {
        if (move && GetDlgItem(dialog, IDC_RD_SELECT_MOVE) != nullptr) {
            SendDlgItemMessageA(dialog, IDC_RD_SELECT_COPY, BM_SETCHECK, BST_UNCHECKED, 0);
            SendDlgItemMessageA(dialog, IDC_RD_SELECT_MOVE, BM_SETCHECK, BST_CHECKED, 0);
        }
    });
    ClickItem(window.GetSafeHwnd(), IDC_BTN_COL_SAVE);
    // Lets the work that is still queued after the click finish, so that the caller finds the
    // collection and the files in their final state.
    Settle();
    return answer.Texts();
}

}  // namespace cdlg_app_col_test
}  // namespace

// Adds, repeats and removes one file under three spellings that differ in case only, and follows
// the summary and the two buttons through the counts 0, 1 and 0.
TEST(CDlgAppCol, SameFileInAnotherCaseAddsNothingAndButtonsFollowTheCount)
{
    using namespace cdlg_app_col_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder temp;
    ASSERT_TRUE(MakeJpeg(temp.File("one.jpg")));
    Collections c;
    HWND a = c.a.GetSafeHwnd();
    EXPECT_FALSE(ItemEnabled(a, IDC_BTN_COL_SAVE));
    EXPECT_FALSE(ItemEnabled(a, IDC_BTN_COL_SHOW));
    EXPECT_EQ(ItemText(a, IDC_BTN_COL_SAVE), "Text 10247");
    EXPECT_EQ(ItemText(a, IDC_BTN_COL_SHOW), "Text 10199");
    EXPECT_EQ(ItemText(a, IDC_CMB_COL_DATA), "Text 10223: 0 Text 10196");

    CStringArray first;
    Fill(first, {temp.File("one.jpg")});
    c.a.AddThumbnails(&first);
    std::string upper = temp.File("ONE.JPG");
    CStringArray again;
    Fill(again, {upper});
    c.a.AddThumbnails(&again);
    // The application's collection and the thumbnail window keep their own lists, so both are
    // checked for the duplicate.
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 1);
    EXPECT_EQ(c.a.GetThumbWnd()->GetFileCount(), 1);
    EXPECT_EQ(ItemText(a, IDC_CMB_COL_DATA), "Text 10223: 1 Text 10196");
    EXPECT_TRUE(ItemEnabled(a, IDC_BTN_COL_SAVE));
    EXPECT_TRUE(ItemEnabled(a, IDC_BTN_COL_SHOW));
    // The answer tells which collections hold the file: 1 is A, 2 is B and 0 is neither.
    EXPECT_EQ(TestApp().CheckCollection(upper.c_str()), 1);

    // Removing under yet another case empties it again.
    CStringArray remove;
    Fill(remove, {temp.File("One.Jpg")});
    c.a.DeleteThumbnails(&remove);
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 0);
    EXPECT_EQ(c.a.GetThumbWnd()->GetFileCount(), 0);
    EXPECT_FALSE(ItemEnabled(a, IDC_BTN_COL_SAVE));
    EXPECT_FALSE(ItemEnabled(a, IDC_BTN_COL_SHOW));
}

// Switches the summary between the count and the total size, using sizes that give a round number
// of megabytes.
TEST(CDlgAppCol, SizeSummaryReadsMegabytes)
{
    using namespace cdlg_app_col_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder temp;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(MakeJpeg(temp.File(name), 524288));
    // Three files of 524288 bytes make 1572864, and divided by 1048576 that is the 1.5 expected
    // below.
    Collections c;
    CStringArray files;
    Fill(files, {temp.File("a.jpg"), temp.File("b.jpg"), temp.File("c.jpg")});
    c.a.AddThumbnails(&files);
    {
        corvane_test::TextNumbers numbers;  // the texts chosen, while the field is filled
        // A thumbnail worker may be reading the files meanwhile: sizes still count.
        SendMessageA(c.a.GetSafeHwnd(), WM_COMMAND, 50001, 0);
        // Command 50001 shows the total size and 50000 goes back to the count. GetThumbDataText
        // must give the same words as the field.
        EXPECT_EQ(ItemText(c.a.GetSafeHwnd(), IDC_CMB_COL_DATA), "Text 10194: 1.5 Text 10197");
        EXPECT_EQ(std::string(c.a.GetThumbDataText()), "Text 10194: 1.5 Text 10197");
        SendMessageA(c.a.GetSafeHwnd(), WM_COMMAND, 50000, 0);
        EXPECT_EQ(ItemText(c.a.GetSafeHwnd(), IDC_CMB_COL_DATA), "Text 10223: 3 Text 10196");
    }
    SendMessageA(c.a.GetSafeHwnd(), WM_COMMAND, 50000, 0);  // the picture in words
    Settle(300);
    EXPECT_FALSE(Shot(c.host, "collection_panes").empty());
}

// Takes the pane through falling widths around the points where the layout changes, then widens it
// again.
TEST(CDlgAppCol, NarrowWidthsHideTheSaveButtonThenTheDataField)
{
    using namespace cdlg_app_col_test;
    CORVANE_REQUIRE_DISPLAY();
    Collections c;
    HWND a = c.a.GetSafeHwnd();
    RECT add, save;
    GetWindowRect(GetDlgItem(a, IDC_BTN_COL_ADD), &add);
    GetWindowRect(GetDlgItem(a, IDC_BTN_COL_SAVE), &save);
    // The narrowest client width at which the save button still fits beside the add button, made
    // from the real button widths and the spacing, so the test does not depend on font or screen
    // scaling.
    const int needed = (save.right - save.left) + (add.right - add.left) + 6 + 8;
    // The widths below are client widths. AdjustWindowRectEx adds the frame for the window's
    // styles, as SetWindowPos takes the outer size.
    auto resize = [&](int width) {
        RECT client = {0, 0, width, 300};
        AdjustWindowRectEx(&client, GetWindowLongA(a, GWL_STYLE), FALSE, GetWindowLongA(a, GWL_EXSTYLE));
        SetWindowPos(a, nullptr, 0, 0, client.right - client.left, client.bottom - client.top, SWP_NOZORDER);
    };
    resize(needed + GetSystemMetrics(SM_CXVSCROLL) + 4);
    EXPECT_TRUE(ItemVisible(a, IDC_BTN_COL_SAVE));
    EXPECT_TRUE(ItemVisible(a, IDC_CMB_COL_DATA));
    resize(needed);
    EXPECT_TRUE(ItemVisible(a, IDC_BTN_COL_SAVE));  // the field between is too narrow now
    EXPECT_FALSE(ItemVisible(a, IDC_CMB_COL_DATA));
    // One pixel less hides the save button. Its room then goes to the data field, which is why the
    // field comes back at a smaller width than the one that hid it.
    resize(needed - 1);
    EXPECT_FALSE(ItemVisible(a, IDC_BTN_COL_SAVE));
    EXPECT_TRUE(ItemVisible(a, IDC_CMB_COL_DATA));
    // Beside the add button only a scroll bar's width and 2 pixels are left, too little for the
    // field even without the save button.
    resize((add.right - add.left) + 6 + GetSystemMetrics(SM_CXVSCROLL) + 2);
    EXPECT_FALSE(ItemVisible(a, IDC_CMB_COL_DATA));
    // Both return, so the layout follows from the present width and not from what was hidden
    // before.
    resize(250);
    EXPECT_TRUE(ItemVisible(a, IDC_BTN_COL_SAVE));
    EXPECT_TRUE(ItemVisible(a, IDC_CMB_COL_DATA));
}

// The target already has an a.jpg, so the copy must get another name, and the class record must
// follow that new name.
TEST(CDlgAppCol, CopyEmptiesTheCollectionKeepsSourcesAndNumbersAClash)
{
    using namespace cdlg_app_col_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder source, target;
    ASSERT_TRUE(MakeJpeg(source.File("a.jpg")));
    ASSERT_TRUE(MakeJpeg(source.File("b.jpg")));
    // Padded to 900 bytes so that it can be told from the source picture: the size read at the end
    // shows whether it was overwritten.
    ASSERT_TRUE(MakeJpeg(target.File("a.jpg"), 900));  // the clash
    Collections c;
    CStringArray files;
    Fill(files, {source.File("a.jpg"), source.File("b.jpg")});
    c.a.AddThumbnails(&files);
    // a.jpg carries class 2: the copy's record must carry its new name.
    CBCT_FileData record;
    // The record is read, changed in one field and written back, so its other fields stay as they
    // were.
    ASSERT_TRUE(c.a.GetThumbWnd()->GetBCTFileData(&record, CString(source.File("a.jpg").c_str())));
    record.m_nColorClass = 2;
    c.a.GetThumbWnd()->SetBCTFileData(source.File("a.jpg").c_str(), &record, 0);

    const std::vector<std::string> texts = SaveTo(c.a, target.Path(), false);
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 0);
    EXPECT_EQ(c.a.GetThumbWnd()->GetFileCount(), 0);
    EXPECT_TRUE(corvane_test::PathExists(source.File("a.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(source.File("b.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(target.File("a_1.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(target.File("b.jpg")));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(corvane_test::ReadWholeFile(target.File("a.jpg"), &kept));
    EXPECT_EQ(kept.size(), 900u);  // the clashing file is untouched
    std::vector<CBCT_ClassLine> lines;
    // The class file of the target folder. It must list the copy as a_1.jpg with class 2, which
    // the source was given above.
    ASSERT_TRUE(CBCT_ClassFile::Read(CBCT_ClassFile::GetPath(target.Path().c_str()), &lines));
    bool numbered = false;
    for (const CBCT_ClassLine& line : lines) {
        numbered = numbered || (line.name.CompareNoCase("a_1.jpg") == 0 && line.classNo == 2);
        EXPECT_TRUE(line.classNo == 2 || line.classNo == 4 || line.classNo == 8) << line.name << " " << line.classNo;
    }
    EXPECT_TRUE(numbered);
    EXPECT_TRUE(SameNoCase(static_cast<const char*>(TestApp().m_strSavePath_CollectionA), target.Path()));
}

// Each of the three files meets a different rule for a move: one is also in collection B, one is
// read-only and one is free to go.
TEST(CDlgAppCol, MoveKeepsSourcesOfTheOtherCollectionAndReadOnlyFiles)
{
    using namespace cdlg_app_col_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder source, target;
    for (const char* name : {"both.jpg", "locked.jpg", "plain.jpg"})
        ASSERT_TRUE(MakeJpeg(source.File(name)));
    SetFileAttributesA(source.File("locked.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
    Collections c;
    CStringArray files;
    Fill(files, {source.File("both.jpg"), source.File("locked.jpg"), source.File("plain.jpg")});
    c.a.AddThumbnails(&files);
    // From here both.jpg is in both collections, so deleting its source would take it away from B.
    CStringArray inB;
    Fill(inB, {source.File("both.jpg")});
    c.b.AddThumbnails(&inB);

    const std::vector<std::string> texts = SaveTo(c.a, target.Path(), true);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40069"), texts.end());
    // Copied, source kept for collection B; out of A, still in B.
    EXPECT_TRUE(corvane_test::PathExists(target.File("both.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(source.File("both.jpg")));
    // 2 means B alone: the file has left A though its source was kept.
    EXPECT_EQ(TestApp().CheckCollection(source.File("both.jpg").c_str()), 2);
    // Read-only: copied, but the source stays in place and in the collection.
    EXPECT_TRUE(corvane_test::PathExists(target.File("locked.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(source.File("locked.jpg")));
    // Still 1: a source that could not be moved away stays in A, so the collection goes on naming
    // an existing file.
    EXPECT_EQ(TestApp().CheckCollection(source.File("locked.jpg").c_str()), 1);
    // Moved.
    EXPECT_TRUE(corvane_test::PathExists(target.File("plain.jpg")));
    EXPECT_FALSE(corvane_test::PathExists(source.File("plain.jpg")));
    EXPECT_EQ(TestApp().CheckCollection(source.File("plain.jpg").c_str()), 0);
    const std::vector<std::string> left = Files(c.a);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(SameNoCase(left[0], source.File("locked.jpg")));
    // The copy carries the read-only attribute as well. Windows does not delete read-only files,
    // so both are reset to let the temporary folders be removed.
    SetFileAttributesA(source.File("locked.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(target.File("locked.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Sends the same notification first to the strip window and then to the pane. Only the second may
// fill the strip and change the browse status.
TEST(CDlgAppCol, DoubleClickOpensTheStripOnlyFromThePane)
{
    using namespace cdlg_app_col_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder temp;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        ASSERT_TRUE(MakeJpeg(temp.File(name)));
    DialogsTestApp& app = TestApp();
    // Kept for two uses: to see that the strip's own notification changes nothing, and to put the
    // shared application back at the end.
    const int status = app.GetBrowseStatus(0);
    Collections c;
    CStringArray files;
    Fill(files, {temp.File("1.jpg"), temp.File("2.jpg"), temp.File("3.jpg")});
    c.a.AddThumbnails(&files);
    // The middle one of the three, so a strip that selected the first or last file by default
    // would be noticed.
    c.a.GetThumbWnd()->SelectIndex(1, 1);
    const UINT notify = OvkNGetNotifyMessage();
    // The strip window ignores it.
    SendMessageA(c.strip.GetSafeHwnd(), notify, 1133, 0);
    EXPECT_EQ(c.strip.GetThumbWnd()->GetFileCount(), 0);
    EXPECT_EQ(app.GetBrowseStatus(0), status);
    SendMessageA(c.a.GetSafeHwnd(), notify, 1133, 0);
    ASSERT_EQ(c.strip.GetThumbWnd()->GetFileCount(), 3);
    // Both bits, 0x100 and 0x002, must be set; comparing with the mask leaves the other bits free.
    EXPECT_EQ(app.GetBrowseStatus(0) & 0x102, 0x102);
    // The strip remembers the status from before it was opened, not the one it has just set.
    EXPECT_EQ(c.strip.GetBeforeStatus(), status);
    // The selection comes over with the files: index 1 is selected and its neighbours are not.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.strip.GetThumbWnd()->IsSelected(i), i == 1 ? 1 : 0) << i;
    app.SetBrowseStatus(status);
}
