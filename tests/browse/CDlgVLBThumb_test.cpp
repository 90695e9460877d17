// The strip's rules as tables: the selection into panes and the next action.
#include "BrowseTestSupport.h"

#include "BrowseRes.h"
#include "CDlgVLBThumb.h"
#include "OvkNThread.h"

namespace {
namespace cdlg_vlb_thumb_test {

// A list of items: files "f0".."fN" (or folders), one current selection and
// any number of selected items.
class FakeItems : public CBCT_StripItems {
public:
    // The numbers in folders are indices into the list being built, so they must lie between 0 and
    // count - 1. A file's name carries its index: item 3 is C:\p\f3.jpg, so the expected texts in
    // the tables can be read as item numbers.
    explicit FakeItems(int count, std::vector<int> folders = {})
    {
        for (int i = 0; i < count; ++i) {
            paths.push_back("C:\\p\\f" + std::to_string(i) + ".jpg");
            files.push_back(true);
            selected.push_back(false);
        }
        for (int f : folders)
            files[f] = false;
    }
    int GetCount() override { return static_cast<int>(paths.size()); }
    // An index out of range, -1 for no selection included, answers as neither a file nor selected
    // and has an empty path, so the result of GetSelected() can be passed on unchecked.
    BOOL IsFile(int i) override { return i >= 0 && i < GetCount() && files[i]; }
    CString GetPath(int i) override { return i >= 0 && i < GetCount() ? CString(paths[i].c_str()) : CString(); }
    BOOL IsSelected(int i) override { return i >= 0 && i < GetCount() && selected[i]; }
    int GetSelected() override { return current; }
    // Leaves at most one item selected, since the old flags are cleared first. An index out of
    // range selects nothing but is still stored in current, which is how -1 comes to mean no
    // selection.
    void Select(int i) override
    {
        std::fill(selected.begin(), selected.end(), false);
        if (i >= 0 && i < GetCount())
            selected[i] = true;
        current = i;
    }
    // Fills in only the path and reports success for any index; out of range, the path is empty.
    BOOL GetRecord(int i, CBCT_FileData* out) override
    {
        out->SetPath(GetPath(i));
        return TRUE;
    }
    // The three vectors run parallel, one entry for each item, and must stay the same length. They
    // are public because the tests set flags and read paths directly.
    std::vector<std::string> paths;
    std::vector<bool> files, selected;
    // Kept apart from the selected flags: a test can mark more items as selected without moving
    // the current one.
    int current = -1;
};

// The strip never gets a window here. It works on the items given through SetItems and on the host
// given through SetPaneHost, and the tests read what it did from the host's records.
class StripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        parent.reset(new PaneParent(100, 100));
        strip.SetPaneHost(parent.get());
        // The check belongs to the application object and outlives the test, so it is set back on
        // both sides of each one.
        TestApp().SetVLBOneCheck(0);
    }
    void TearDown() override
    {
        TestApp().SetVLBOneCheck(0);
        parent.reset();
    }
    // Writes the host's record as pane=file pairs in the order they were shown, without the
    // folder: pane 0 with C:\p\f3.jpg gives "0=f3.jpg ". Each pair ends in a space, so the
    // expected texts do too.
    std::string Shown() const
    {
        std::string s;
        for (const auto& p : parent->shown)
            s += std::to_string(p.first) + "=" + p.second.substr(p.second.rfind('\\') + 1) + " ";
        return s;
    }
    std::unique_ptr<PaneParent> parent;
    CDlgVLBThumb strip;
};

TEST_F(StripTest, DisplaySelectionTable)
{
    struct Case {
        const char* what;
        int status, one, count, selected, first;
        // Each number in shownPanes stands for both a pane and a file: 0 means that pane 0 already
        // shows f0.
        std::vector<int> pinned, shownPanes, folders;
        std::string want;
        // In the rows that get as far as the panes, this is the selected item plus the panes
        // stepped through, less one. Pinned panes count and skipped folders do not. With pane 1
        // pinned it is 0 + 4 - 1 = 3, although f2 is the last file placed; with folders 1 and 2 it
        // is 0 + 3 - 1 = 2, although f4 is.
        int lastShown;
    };
    // By these rows 0x404 works on panes 0 to 3, 0x204 on panes 0 and 1, and 0x202 on the view
    // image, pane 4. Filling starts at pane first and wraps: from pane 1 of two, f1 goes to pane 1
    // and f2 to pane 0. It stops when the files run out, so f3 to f5 fill three panes of four.
    const Case kCases[] = {
        {"third-last file with one, four panes", 0x404, 1, 6, 3, 0, {}, {}, {}, "0=f3.jpg 1=f4.jpg 2=f5.jpg ", 5},
        {"pinned pane passed over", 0x404, 1, 6, 0, 0, {1}, {}, {}, "0=f0.jpg 2=f1.jpg 3=f2.jpg ", 3},
        {"shown file not shown twice", 0x204, 0, 4, 0, 0, {}, {0}, {}, "0=f1.jpg ", 0},
        {"two panes wrap from pane 1", 0x204, 1, 5, 1, 1, {}, {}, {}, "1=f1.jpg 0=f2.jpg ", 2},
        {"single picture state", 0x202, 1, 5, 2, 0, {}, {}, {}, "4=f2.jpg ", 2},
        {"a folder selected: nothing", 0x204, 0, 4, 1, 0, {}, {}, {1}, "", -1},
        {"folders passed over", 0x404, 1, 5, 0, 0, {}, {}, {1, 2}, "0=f0.jpg 1=f3.jpg 2=f4.jpg ", 2},
        {"all panes pinned", 0x404, 1, 6, 0, 0, {0, 1, 2, 3}, {}, {}, "", 3},
        {"no selection", 0x204, 0, 4, -1, 0, {}, {}, {}, "", -1},
    };
    for (const Case& c : kCases) {
        TestApp().SetStatusForTest(c.status);
        TestApp().SetVLBOneCheck(c.one);
        FakeItems items(c.count, c.folders);
        items.Select(c.selected);
        // The rows share one host, so pins and paths left by the row before must go before this
        // row's are set.
        for (int i = 0; i < 4; ++i) {
            parent->pinned[i] = FALSE;
            parent->paths[i] = "";
        }
        for (int p : c.pinned)
            parent->pinned[p] = TRUE;
        for (int p : c.shownPanes)
            parent->paths[p] = items.paths[p].c_str();
        parent->shown.clear();
        strip.SetItems(&items);
        // Without this, a row that shows nothing would report the index of the row before instead
        // of the -1 it expects.
        strip.ResetLastShown();
        strip.DisplaySelection(c.first);
        EXPECT_EQ(Shown(), c.want) << c.what;
        EXPECT_EQ(strip.GetLastShown(), c.lastShown) << c.what;
    }
    // No items at all; no selection in state 2 clears the view image.
    FakeItems none(0);
    strip.SetItems(&none);
    parent->shown.clear();
    strip.DisplaySelection(0);
    EXPECT_TRUE(parent->shown.empty());
    // State 2 has a single view image, so having no selection there is an action of its own: pane
    // 4 is cleared, where the light-box row without a selection shows nothing.
    TestApp().SetStatusForTest(0x202);
    FakeItems unselected(3);
    strip.SetItems(&unselected);
    parent->cleared.clear();
    strip.DisplaySelection(0);
    ASSERT_EQ(parent->cleared.size(), 1u);
    EXPECT_EQ(parent->cleared[0], 4);
}

TEST_F(StripTest, NextImagesTable)
{
    struct Case {
        const char* what;
        int status, count;
        // Here the position in shownPanes is the pane and the number is the file, unlike in the
        // table above: {0, 2} puts f0 in pane 0 and f2 in pane 1.
        std::vector<int> selected, shownPanes, pinned;
        int current;
        std::string want;
        // The selection expected afterwards, or -2 to leave it unchecked; -1 would not do for
        // that, as it is the value for no selection.
        int selectedAfter;
    };
    // With up to one item selected, the first file no pane shows goes into the current pane and
    // the selection moves to the item after it, back to 0 past the end: of three files with f0 and
    // f1 shown, f2 goes in and item 0 is selected. With several selected, those files fill the
    // panes from the current one: f0, f2 and f4 from pane 2 go to panes 2, 3 and 0. With pane 0 of
    // two pinned, only f1 finds a place and f3 is left out.
    const Case kCases[] = {
        {"first unshown after the shown", 0x204, 5, {0}, {0, 1}, {}, 0, "0=f2.jpg ", 3},
        {"wraps to the first file", 0x204, 3, {2}, {0, 2}, {}, 1, "1=f1.jpg ", 2},
        {"last shown at the end: back to 0", 0x204, 3, {}, {0, 1}, {}, 0, "0=f2.jpg ", 0},
        {"every file shown", 0x404, 2, {0}, {0, 1}, {}, 0, "", 0},
        {"several selected, pane 0 pinned", 0x204, 5, {1, 3}, {}, {0}, 0, "1=f1.jpg ", -2},
        {"several selected, four panes from 2", 0x404, 6, {0, 2, 4}, {}, {}, 2, "2=f0.jpg 3=f2.jpg 0=f4.jpg ", -2},
        {"one item", 0x204, 1, {0}, {}, {}, 0, "", 0},
    };
    for (const Case& c : kCases) {
        TestApp().SetStatusForTest(c.status);
        FakeItems items(c.count);
        // Select comes before the flags are set below, because it clears them. The first entry
        // becomes the current item and the rest are only marked.
        items.Select(c.selected.empty() ? -1 : c.selected[0]);
        for (int s : c.selected)
            items.selected[s] = true;
        for (int i = 0; i < 4; ++i) {
            parent->pinned[i] = FALSE;
            parent->paths[i] = "";
        }
        for (int p : c.pinned)
            parent->pinned[p] = TRUE;
        for (size_t k = 0; k < c.shownPanes.size(); ++k)
            parent->paths[k] = items.paths[c.shownPanes[k]].c_str();
        parent->currentImage = c.current;
        parent->shown.clear();
        strip.SetItems(&items);
        strip.ResetLastShown();
        strip.NextImages();
        EXPECT_EQ(Shown(), c.want) << c.what;
        if (c.selectedAfter != -2) {
            EXPECT_EQ(items.current, c.selectedAfter) << c.what;
        }
    }
    EXPECT_FALSE(strip.CanSelectionFill());  // the several-selection case leaves it off
}

}  // namespace cdlg_vlb_thumb_test
}  // namespace

// ---- the strip's window

namespace {
namespace cdlg_vlb_thumb_test {

// Gives the child's rectangle in the parent's client coordinates, so that positions can be
// compared with the layout's margins wherever the windows stand on the screen.
CRect RectIn(CWnd* parent, CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

// A strip under a plain parent that answers as the application view, over
// a folder of small pictures made by ImageMagick (plain files without it).
class StripWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        // One host command makes every picture (each start is dear).
        static const char* kColours[] = {"red", "green", "blue", "orange", "purple", "teal"};
        std::string command = "cd '" + corvane_test::UnixPath(folder.Path()) + "'";
        // Joined with &&, so the first picture that fails stops those after it. The loop below
        // then creates an empty file for each name still missing, which keeps the count at kFiles
        // either way.
        for (int i = 0; i < kFiles; ++i)
            command += " && convert -size 64x48 xc:" + std::string(kColours[i % 6]) + " " + Name(i);
        if (corvane_test::HostToolAvailable("convert"))
            corvane_test::RunHostCommand(command);
        for (int i = 0; i < kFiles; ++i)
            if (::GetFileAttributesA(folder.File(Name(i)).c_str()) == INVALID_FILE_ATTRIBUTES) {
                HANDLE f = ::CreateFileA(folder.File(Name(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                         nullptr);
                ::CloseHandle(f);
            }
        savedFolder = TestApp().m_strLastDir;
        // Must be set before CreatePanel, as the strip lists the application's last folder when it
        // is made. The old value is put back in TearDown.
        TestApp().m_strLastDir = folder.Path().c_str();
        TestApp().SetStatusForTest(0x204);
        TestApp().SetBCTCurrentView(0);
        TestApp().SetVLBSelectCheck(0);
        TestApp().SetVLBOneCheck(0);
        parent.reset(new PaneParent(420, 260));
        strip.reset(new CDlgVLBThumb);
        ASSERT_TRUE(strip->CreatePanel(parent.get()));
        strip->MoveWindow(0, 0, 420, 260);
        strip->ShowWindow(SW_SHOW);
        ASSERT_NE(strip->GetGrid(), nullptr);
        // The thumbnails may still be on their way after this; only the file count is waited for.
        ASSERT_TRUE(corvane_test::PumpUntil([&] { return strip->GetGrid()->GetFileCount() >= kFiles; }));
        parent->Pump();
    }
    void TearDown() override
    {
        TestApp().m_strLastDir = savedFolder;
        TestApp().SetFileNameChangingForTest(0);
        TestApp().SetBCTCurrentView(0);
        TestApp().SetVLBSelectCheck(0);
        // StatusSetsSizeAndScrolling changes these application-wide sizes, and a later test would
        // otherwise start with them.
        for (int& size : TestApp().m_nThumbSize)
            size = 0;
        // The strip's window is a child of the parent's, so the strip goes first.
        strip.reset();
        parent.reset();
    }
    void Notify(WPARAM code, LPARAM data = 0)
    {
        // SendMessage returns once the strip has handled the code; the pump then delivers whatever
        // was posted meanwhile, so the host's records can be read straight after.
        strip->SendMessage(OvkNGetNotifyMessage(), code, data);
        parent->Pump();
    }
    std::string Shown() const
    {
        std::string s;
        for (const auto& p : parent->shown)
            s += std::to_string(p.first) + "=" + p.second.substr(p.second.rfind('\\') + 1) + " ";
        return s;
    }
    void ClearPanes()
    {
        // Covers the four light-box panes; currentImage is left alone, so a test that depends on
        // it sets it itself.
        for (int i = 0; i < 4; ++i) {
            parent->paths[i] = "";
            parent->pinned[i] = FALSE;
        }
        parent->shown.clear();
    }
    CString GridPath(int index)
    {
        CBCT_FileData d;
        strip->GetGrid()->GetBCTFileData(&d, index);
        return d.GetPath();
    }

    // Starting at 10 keeps the numbers at two digits, so for the twelve files p10 to p21 the order
    // by name is the order by number.
    static std::string Name(int i) { return "p" + std::to_string(10 + i) + ".bmp"; }

    static const int kFiles = 12;
    corvane_test::TempFolder folder;
    CString savedFolder;
    std::unique_ptr<PaneParent> parent;
    std::unique_ptr<CDlgVLBThumb> strip;
};

TEST_F(StripWindowTest, SetUpAndLayout)
{
    CBCT_ThumbnailWnd* grid = strip->GetGrid();
    EXPECT_EQ(grid->GetDlgCtrlID(), 4661);
    EXPECT_EQ(grid->GetThumbFeather(), 1);
    EXPECT_FALSE(strip->m_chkSelect.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(strip->m_chkOne.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(strip->m_edtFolder.GetStyle() & ES_READONLY);
    CString line;
    strip->m_edtFolder.GetWindowText(line);
    EXPECT_EQ(line, CString(folder.Path().c_str()));
    struct Case {
        int w, h;
    };
    const Case kCases[] = {{420, 260}, {260, 140}, {121, 77}, {600, 90}};
    for (const Case& c : kCases) {
        strip->MoveWindow(0, 0, c.w, c.h);
        parent->Pump();
        const CRect button = RectIn(strip.get(), &strip->m_btnFolder);
        const CRect edit = RectIn(strip.get(), &strip->m_edtFolder);
        const CRect cells = RectIn(strip.get(), grid);
        EXPECT_EQ(button.right, c.w - 5) << c.w;
        EXPECT_EQ(button.top, 3) << c.w;
        EXPECT_GE(button.Width(), 8) << c.w;
        EXPECT_EQ(edit.left, 5) << c.w;
        EXPECT_EQ(edit.top, 3) << c.w;
        // The 13 is the left margin of 5, the gap of 3 and the right margin of 5. With a button 20
        // wide in a strip of 420, the edit is 387 wide and runs from 5 to 392, and the button from
        // 395 to 415.
        EXPECT_EQ(edit.Width(), c.w - button.Width() - 13) << c.w;
        // The grid starts below the button with 3 above and 3 below it, hence height + 6, and
        // takes the rest of the strip down to 3 from the bottom.
        EXPECT_EQ(cells, CRect(5, button.Height() + 6, c.w - 5, c.h - 3)) << c.w;
    }
}

TEST_F(StripWindowTest, StatusSetsSizeAndScrolling)
{
    // Each entry holds its own index, so the size found in the grid tells which entry was used: 1
    // in state 2 and 2 in state 4.
    TestApp().m_nThumbSize[1] = 1;
    TestApp().m_nThumbSize[2] = 2;
    struct Case {
        int status, size;
        bool vertical;
    };
    // State 1 leaves what the state before set.
    const Case kCases[] = {{0x202, 1, true},  {0x404, 2, false}, {0x104, 2, true},
                           {0x204, 2, false}, {0x001, 2, false}, {0x002, 1, true}};
    for (const Case& c : kCases) {
        TestApp().SetStatusForTest(c.status);
        strip->ChangeStatus(c.status);
        parent->Pump();
        CBCT_ThumbnailWnd* grid = strip->GetGrid();
        EXPECT_EQ(grid->GetBCTThumbSize(), c.size) << std::hex << c.status;
        EXPECT_EQ(grid->IsVScrollShown() != FALSE, c.vertical) << std::hex << c.status;
        EXPECT_EQ(grid->IsHScrollShown() != FALSE, !c.vertical) << std::hex << c.status;
        const LONG style = ::GetWindowLongA(grid->GetSafeHwnd(), GWL_STYLE);
        EXPECT_EQ((style & WS_VSCROLL) != 0, c.vertical) << std::hex << c.status;
        EXPECT_EQ((style & WS_HSCROLL) != 0, !c.vertical) << std::hex << c.status;
    }
    // Show and hide take the grid along.
    strip->ShowWindow(SW_HIDE);
    // This is the grid's own style bit, which hiding a parent window would not clear, so the strip
    // has to hide the grid itself.
    EXPECT_FALSE(strip->GetGrid()->GetStyle() & WS_VISIBLE);
    strip->ShowWindow(SW_SHOW);
    EXPECT_TRUE(strip->GetGrid()->GetStyle() & WS_VISIBLE);
}

TEST_F(StripWindowTest, FrameAndBackground)
{
    struct Case {
        int current;
        unsigned rgb;
    };
    const Case kCases[] = {{0, 0x000000}, {5, 0x0000FF}, {6, 0x000000}};
    for (const Case& c : kCases) {
        TestApp().SetBCTCurrentView(c.current);
        // The current view is changed on the application without telling the strip, so a repaint
        // is forced, and finished, before the picture is taken.
        strip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const CRect g = RectIn(strip.get(), strip->GetGrid());
        const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(strip->GetSafeHwnd());
        const int midY = (g.top + g.bottom) / 2, midX = (g.left + g.right) / 2;
        // The frame is the three pixels next to the grid on each side. CRect's right and bottom
        // lie just outside the rectangle, hence the -1: with g.right at 415 the frame is at 415 to
        // 417. On the left, with the grid at 5, it is at 2 to 4, so x = 1 below is already outside
        // it.
        for (int d = 1; d <= 3; ++d) {
            EXPECT_EQ(shot.At(g.left - d, midY), c.rgb) << c.current << " left " << d;
            EXPECT_EQ(shot.At(g.right - 1 + d, midY), c.rgb) << c.current << " right " << d;
            EXPECT_EQ(shot.At(midX, g.bottom - 1 + d), c.rgb) << c.current << " bottom " << d;
            EXPECT_EQ(shot.At(midX, g.top - d), c.rgb) << c.current << " top " << d;
        }
        // Outside the frame: the dialog face.
        EXPECT_EQ(shot.At(1, midY), ::GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
        EXPECT_NE(shot.At(g.left + 1, midY), c.rgb == 0 ? 0x0000FFu : 0u);
    }
}

TEST_F(StripWindowTest, SelectionNotifications)
{
    CBCT_ThumbnailWnd* grid = strip->GetGrid();
    const CString third = GridPath(2);
    ASSERT_FALSE(third.IsEmpty());
    const std::string name = std::string(third).substr(third.ReverseFind('\\') + 1);
    struct Case {
        const char* what;
        int status, select, renaming, current;
        bool shownAlready;
        std::string want;
    };
    const Case kCases[] = {
        {"single picture: the view image", 0x202, 0, 0, 0, false, "4=" + name + " "},
        {"while renaming: nothing", 0x202, 0, 1, 0, false, ""},
        {"light box without the select option", 0x404, 0, 0, 1, false, ""},
        {"light box with it: from the current pane", 0x404, 1, 0, 1, false, "1=" + name + " "},
        {"light box, already shown: nothing", 0x404, 1, 0, 1, true, ""},
    };
    for (const Case& c : kCases) {
        TestApp().SetStatusForTest(c.status);
        TestApp().SetVLBSelectCheck(c.select);
        TestApp().SetFileNameChangingForTest(c.renaming);
        ClearPanes();
        // Pane 3 is not the current pane, so the row shows that a picture in another pane of the
        // light box also counts as shown.
        if (c.shownAlready)
            parent->paths[3] = third;
        parent->currentImage = c.current;
        // Selected without a notification: the one the test sends is
        // the one the cases are about.
        grid->SelectIndex(2, 0);
        Notify(6);
        EXPECT_EQ(Shown(), c.want) << c.what;
    }
    TestApp().SetFileNameChangingForTest(0);
    // A click in the light box (1133) puts an unshown selection in, unless
    // the hidden select box is checked.
    TestApp().SetStatusForTest(0x404);
    ClearPanes();
    parent->currentImage = 2;
    Notify(1133);
    EXPECT_EQ(Shown(), "2=" + name + " ");
    ClearPanes();
    strip->m_chkSelect.SetCheck(BST_CHECKED);
    Notify(1133);
    EXPECT_EQ(Shown(), "");
    strip->m_chkSelect.SetCheck(BST_UNCHECKED);
    // The next action over the real grid: pane 0 shows the second file,
    // the next one no pane shows goes in and the selection moves on.
    ClearPanes();
    parent->currentImage = 0;
    // Set before item 0 is selected with a notification, because the select option is still on
    // from the last row. An item already in a pane is not put in again, so what Shown() reports
    // below comes from NextImages alone.
    parent->paths[1] = GridPath(0);
    grid->SelectIndex(0, 1);
    strip->NextImages();
    const std::string second = std::string(GridPath(1)).substr(GridPath(1).ReverseFind('\\') + 1);
    EXPECT_EQ(Shown(), "0=" + second + " ");
    EXPECT_TRUE(grid->IsSelected(2));
    EXPECT_TRUE(strip->CanSelectionFill());
}

TEST_F(StripWindowTest, FolderButtonChoosesTheFolder)
{
    // Something shown, so that the last-shown index is set.
    TestApp().SetStatusForTest(0x204);
    ClearPanes();
    strip->GetGrid()->SelectIndex(0, 1);
    strip->DisplaySelection(0);
    ASSERT_EQ(strip->GetLastShown(), 0);
    // A path the chooser would not return, so finding the real folder in the line afterwards
    // proves that the answer was taken over.
    strip->SetFolderPath("C:\\elsewhere");
    {
        // The chooser opens on the application's folder; OK takes it.
        corvane_test::DialogAnswerer answerer(IDOK);
        // The answerer must exist before the click is sent, since SendMessage does not return
        // until the chooser is closed. The host window is skipped so that it is not answered as if
        // it were the dialog.
        answerer.Skip(parent->GetSafeHwnd());
        strip->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STRIP_FOLDERBTN, BN_CLICKED),
                           reinterpret_cast<LPARAM>(strip->m_btnFolder.GetSafeHwnd()));
    }
    CString line;
    strip->m_edtFolder.GetWindowText(line);
    EXPECT_EQ(line.CompareNoCase(folder.Path().c_str()), 0) << line;
    // The index belonged to the previous listing, so choosing a folder has to reset it, even when
    // the same folder is chosen again.
    EXPECT_EQ(strip->GetLastShown(), -1);
}

// Width and height of a BMP file's header.
std::pair<int, int> BmpSize(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The width is at byte 18 and the height at byte 22, four bytes each, so 26 bytes are needed.
    // A missing or shorter file, such as the empty ones the fixture makes, gives {0, 0}.
    if (!corvane_test::ReadWholeFile(path, &bytes) || bytes.size() < 26)
        return {0, 0};
    // Reads the low three bytes, lowest first, which is enough for sizes up to 16777215: 0x40, 0,
    // 0 gives 64.
    auto at = [&](size_t i) { return int(bytes[i]) | int(bytes[i + 1]) << 8 | int(bytes[i + 2]) << 16; };
    return {at(18), at(22)};
}

TEST_F(StripWindowTest, RotateTurnsTheSelectionAndReloadsItsPanes)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is needed for real pictures";
    CBCT_ThumbnailWnd* grid = strip->GetGrid();
    const CString path = GridPath(3);
    ASSERT_EQ(BmpSize(std::string(path)), std::make_pair(64, 48));
    grid->SelectIndex(3, 1);
    ClearPanes();
    parent->paths[2] = path;
    parent->reloaded.clear();
    {
        corvane_test::DialogAnswerer answerer(IDOK);
        answerer.Skip(parent->GetSafeHwnd());
        Notify(101, 0);
        // Turning the picture must not bring up a message box; the answerer would have closed one
        // and kept its text.
        EXPECT_TRUE(answerer.Texts().empty());
    }
    // The file on disk has changed sides, from 64 by 48 to 48 by 64. The size does not tell which
    // way it was turned.
    EXPECT_EQ(BmpSize(std::string(path)), std::make_pair(48, 64));
    // Only the pane holding the turned file is loaded again; the other three are empty and stay
    // out of the list.
    EXPECT_EQ(parent->reloaded, std::vector<int>{2});
    // Nothing selected: nothing turns.
    for (int i = 0; i < grid->GetFileCount(); ++i)
        grid->SetSelected(i, 0);
    parent->reloaded.clear();
    Notify(101, 1);
    // Still the size left by the first turn: a second one would have brought back 64 by 48.
    EXPECT_EQ(BmpSize(std::string(path)), std::make_pair(48, 64));
    EXPECT_TRUE(parent->reloaded.empty());
}

TEST_F(StripWindowTest, ScreenshotOfTheStrip)
{
    TestApp().SetStatusForTest(0x204);
    strip->ChangeStatus(0x204);
    strip->GetGrid()->SelectIndex(1, 1);
    // The condition is never true, so this simply pumps messages for the full 700 ms, and its
    // result is not needed.
    corvane_test::PumpUntil([] { return false; }, 700);  // thumbnails come in
    strip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::string png = corvane_test::SaveWindowPng(strip->GetSafeHwnd(), "strip_window");
    ASSERT_FALSE(png.empty());
    if (corvane_test::HostToolAvailable("identify")) {
        std::string out;
        EXPECT_EQ(corvane_test::RunHostCommand("identify -format '%w %h' '" + corvane_test::UnixPath(png) + "'", &out),
                  0);
        // The picture must have the size SetUp gave the strip with MoveWindow, so the two change
        // together.
        EXPECT_NE(out.find("420 260"), std::string::npos) << out;
    }
}

}  // namespace cdlg_vlb_thumb_test
}  // namespace
