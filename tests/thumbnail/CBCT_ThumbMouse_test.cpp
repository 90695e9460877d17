// The grid's mouse on a real window, with messages at points taken from
// its geometry: presses and their selection rules, double clicks and the
// open requests, class buttons, the rotate button and the hover outline.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "GridNotes.h"
#include "OvkNFileData.h"
#include "ThumbTestSupport.h"
#include "WindowTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_thumb_mouse_test {

// Window messages are sent to a real grid at points computed from its own geometry, and the tests
// then read the selection, the class records and the notes its parent received. Shift and Ctrl
// reach the grid by two routes: selecting presses carry them in the message flags, while double
// clicks, the rotate button and Ctrl+A ask for the key state, which FakeKeys answers from these
// two variables. They are shared by the tests here, so SetUp zeroes them and a test that sets one
// clears it again before going on.
SHORT g_shift = 0;
SHORT g_control = 0;
SHORT FakeKeys(int key)
{
    // The values follow GetKeyState, where the high bit 0x8000 means the key is down. Keys other
    // than Shift and Ctrl read as up, whatever the real keyboard does.
    return key == VK_SHIFT ? g_shift : key == VK_CONTROL ? g_control : 0;
}

class MouseTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        for (int i = 0; i < 3; ++i)
            TestApp().SetModeForTest(i, 0xFE);
        g_shift = 0;
        g_control = 0;
        // The hook belongs to the class and not to one grid, so it has to be in place before a
        // test sends input and must be taken out in TearDown, or grids in other tests would read
        // these fake keys.
        OvkNThumbnailWnd2::SetKeyStateProc(&FakeKeys);
    }
    void TearDown() override
    {
        OvkNThumbnailWnd2::SetKeyStateProc(nullptr);
        ThumbSectionFixture::TearDown();
    }
};

void Press(CBCT_ThumbnailWnd& g, CPoint p, UINT keys)
{
    // SendMessage returns after the grid has handled the message, so results can be read straight
    // after a Press. The release drops MK_LBUTTON, as Windows does, but keeps Shift and Ctrl
    // because a Ctrl toggle takes effect on release. No move is sent between the two, so no drag
    // can begin.
    SendMessageA(g.m_hWnd, WM_LBUTTONDOWN, keys, MAKELPARAM(p.x, p.y));
    SendMessageA(g.m_hWnd, WM_LBUTTONUP, keys & ~MK_LBUTTON, MAKELPARAM(p.x, p.y));
}

CPoint PictureOf(CBCT_ThumbnailWnd& g, int i)
{
    return g.GetThumbnailRect(i, 0, 0).CenterPoint();
}

std::vector<int> Selected(CBCT_ThumbnailWnd& g)
{
    // Indices come out in ascending order whatever the order of the clicks, so the expected lists
    // are written sorted.
    std::vector<int> out;
    for (int i = 0; i < g.GetFileCount(); ++i)
        if (g.IsItemSelected(i))
            out.push_back(i);
    return out;
}

// The class place (4 to 6) of an item in client coordinates.
CRect ClassPlace(CBCT_ThumbnailWnd& g, int i, int which)
{
    // The icon rectangle counts its x from the cell's right edge, so the cell width is added
    // before the cell's position. For a cell at x 100 and 120 wide, a left of -40 becomes 80 and
    // then 180 in the client area. Only the vertical part of the view mode shift applies here.
    CRect r = g.GetBCTIconRect(which);
    const CRect cell = g.GetItemRect(i);
    r.OffsetRect(cell.Width(), g.GetViewModeShift().cy);
    r.OffsetRect(cell.TopLeft());
    return r;
}

int ClassOf(CBCT_ThumbnailWnd& g, int i)
{
    CBCT_FileData record;
    // -2 stands for "no record" and is none of the class values used in these tests, so a failed
    // lookup cannot pass for a class.
    return g.GetBCTFileData(&record, i) ? record.m_nColorClass : -2;
}

}  // namespace cbct_thumb_mouse_test
using cbct_thumb_mouse_test::MouseTest;
}  // namespace

TEST_F(MouseTest, PressesSelect)
{
    using namespace cbct_thumb_mouse_test;
    GridInWindow w(640, 480, 12);
    CBCT_ThumbnailWnd& g = w.grid;
    const int columns = g.GetColumns();
    ASSERT_GE(columns, 3);
    // Twelve items end at index 11, so the block's last corner exists only with at most five
    // columns.
    ASSERT_LE(5 + columns + 1, 11) << "the block must end on an item";
    struct Step {
        int item;
        UINT keys;
        std::vector<int> after;
    };
    // The steps run on one grid, and a Ctrl step builds on the selection left by the step before.
    // With four columns the Shift step presses item 10 while 5 is current, which selects 5, 6, 9
    // and 10: two columns in two rows.
    const Step steps[] = {
        {1, MK_LBUTTON, {1}},
        {2, MK_LBUTTON | MK_CONTROL, {1, 2}},  // Ctrl toggles on release
        {1, MK_LBUTTON | MK_CONTROL, {2}},     // and off again
        {5, MK_LBUTTON, {5}},
        // Shift: a block of rows and columns from the current item.
        {5 + columns + 1, MK_LBUTTON | MK_SHIFT, {5, 6, 5 + columns, 6 + columns}},
    };
    for (const Step& s : steps) {
        Press(g, PictureOf(g, s.item), s.keys);
        EXPECT_EQ(Selected(g), s.after) << "item " << s.item << " keys " << s.keys;
    }
    // Empty space below the items clears the selection.
    CRect client;
    g.GetClientRect(&client);
    const CRect last = g.GetItemRect(11);
    // The press lands 4 pixels under the last item and must still be inside the client area; when
    // the rows fill the window there is no such point and the check is skipped.
    if (last.bottom + 5 < client.bottom) {
        Press(g, CPoint(last.left + 2, last.bottom + 4), MK_LBUTTON);
        EXPECT_TRUE(Selected(g).empty());
    }
}

// Ctrl+A selects every item of the framework grid, whose records share the
// list's lock (taking it twice never returned), and tells the parent.
TEST_F(MouseTest, ControlASelectsEverything)
{
    using namespace cbct_thumb_mouse_test;
    GridInWindow w(640, 480, 5);
    CBCT_ThumbnailWnd& g = w.grid;
    // The test proves something only while records and list share one lock, so that is confirmed
    // first.
    ASSERT_TRUE(g.RecordLockIsListLock());
    GridNotes notes(w.parent);
    // Starting from a single selected item makes the change to all five visible.
    Press(g, PictureOf(g, 1), MK_LBUTTON);
    g_control = static_cast<SHORT>(0x8000);
    // The key is handled in PreTranslateMessage, which a message loop would call; SendMessage
    // would bypass it, so the test passes the MSG directly. TRUE means the key was consumed.
    MSG key = {g.m_hWnd, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_TRUE(g.PreTranslateMessage(&key));
    g_control = 0;
    EXPECT_EQ(Selected(g), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(*g.GetListLock(), 0) << "the list lock is free again";
    // Last gives -1 when no note with that code has arrived, so any other value shows that the
    // parent was told.
    EXPECT_NE(notes.Last(6), -1);
    // Without Ctrl the key is not the grid's select-all.
    Press(g, PictureOf(g, 1), MK_LBUTTON);
    EXPECT_EQ(Selected(g), (std::vector<int>{1}));
}

TEST_F(MouseTest, SmallMoveStartsNoDrag)
{
    using namespace cbct_thumb_mouse_test;
    GridInWindow w(640, 480, 4);
    CBCT_ThumbnailWnd& g = w.grid;
    const CPoint p = PictureOf(g, 1);
    Press(g, p, MK_LBUTTON);
    // The item is already selected from the Press above, and this second press is held without a
    // release.
    SendMessageA(g.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(g.GetMouseState(), 6);  // pressed on a selected item
    // The offsets are taken from the press point and do not add up, so the pointer is never more
    // than 3 pixels away on either axis.
    for (const CPoint d : {CPoint(3, 0), CPoint(-3, 3), CPoint(0, -3)}) {
        SendMessageA(g.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + d.x, p.y + d.y));
        EXPECT_EQ(g.GetMouseState(), 6);
    }
    SendMessageA(g.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(g.GetMouseState(), 1);
    EXPECT_EQ(Selected(g), std::vector<int>{1});
}

TEST_F(MouseTest, DoubleClicksOpen)
{
    using namespace cbct_thumb_mouse_test;
    GridInWindow w(640, 480, 4);
    CBCT_ThumbnailWnd& g = w.grid;
    GridNotes notes(w.parent);
    struct Case {
        const char* what;
        CPoint point;
        SHORT shift;
        LPARAM open;  // 1133's data, -1 none
    };
    // The margin case uses a point inside the cell but off the picture, 1 pixel from the left and
    // 2 above the bottom, where a double click must open nothing.
    const CRect cell = g.GetItemRect(2);
    const Case cases[] = {
        {"picture", PictureOf(g, 2), 0, 2},
        {"picture with Shift", PictureOf(g, 2), static_cast<SHORT>(0x8000), 1},
        {"margin", CPoint(cell.left + 1, cell.bottom - 2), 0, -1},
    };
    for (const Case& c : cases) {
        // Notes of the previous case are dropped; otherwise the margin case would find the open
        // request of the case before it.
        notes.Clear();
        g_shift = c.shift;
        SendMessageA(g.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.point.x, c.point.y));
        SendMessageA(g.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(c.point.x, c.point.y));
        // Windows sends the second press of a double click as WM_LBUTTONDBLCLK in place of another
        // WM_LBUTTONDOWN, so the sequence is down, up, double click, up.
        SendMessageA(g.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(c.point.x, c.point.y));
        SendMessageA(g.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(c.point.x, c.point.y));
        EXPECT_EQ(notes.Last(1133), c.open) << c.what;
    }
    // Another role opens without a view choice.
    GridInWindow strip(640, 480, 2, 0, 2);
    GridNotes stripNotes(strip.parent);
    const CPoint p = PictureOf(strip.grid, 1);
    g_shift = 0;
    SendMessageA(strip.grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(strip.grid.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    // 0 is a real request here, unlike -1, which would mean that none was sent.
    EXPECT_EQ(stripNotes.Last(1133), 0);
}

TEST_F(MouseTest, ClassButtons)
{
    using namespace cbct_thumb_mouse_test;
    const std::string a = folder.File("a.jpg"), b = folder.File("b.jpg"), c = folder.File("c.jpg");
    for (const std::string& p : {a, b, c})
        ASSERT_TRUE(corvane_test::WriteWholeFile(p, "x", 1));
    GridInWindow w(640, 480, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    for (const std::string& p : {a, b, c})
        ASSERT_NE(g.AddFileItem(p.c_str(), FALSE), nullptr);
    g.CheckSize();
    // An empty rectangle would mean there are no class buttons, and the presses below would land
    // on meaningless points.
    ASSERT_FALSE(g.GetBCTIconRect(4).IsRectEmpty());
    // Unselected item: the button's class, the own class clears to 128.
    Press(g, ClassPlace(g, 0, 5).CenterPoint(), MK_LBUTTON);
    EXPECT_EQ(ClassOf(g, 0), 4);
    EXPECT_TRUE(Selected(g).empty());  // the press is consumed
    Press(g, ClassPlace(g, 0, 6).CenterPoint(), MK_LBUTTON);
    EXPECT_EQ(ClassOf(g, 0), 8);
    Press(g, ClassPlace(g, 0, 6).CenterPoint(), MK_LBUTTON);
    EXPECT_EQ(ClassOf(g, 0), 128);
    bool listed = false;
    // The class list is searched by path, ignoring case, to show that the cleared class has
    // reached the list as well as the item's record.
    for (int i = 0; i < g.GetClassDataCount(); ++i)
        if (g.GetClassDataAt(i)->GetPath().CompareNoCase(a.c_str()) == 0)
            listed = g.GetClassDataAt(i)->m_nColorClass == 128;
    EXPECT_TRUE(listed);
    // Selected items: the whole selection.
    Press(g, PictureOf(g, 1), MK_LBUTTON);
    Press(g, PictureOf(g, 2), MK_LBUTTON | MK_CONTROL);
    ASSERT_EQ(Selected(g), (std::vector<int>{1, 2}));
    // The button belongs to item 1, but since that item is part of the selection, item 2 changes
    // with it. Item 0 lies outside the selection and keeps 128.
    Press(g, ClassPlace(g, 1, 4).CenterPoint(), MK_LBUTTON);
    EXPECT_EQ(ClassOf(g, 1), 2);
    EXPECT_EQ(ClassOf(g, 2), 2);
    EXPECT_EQ(ClassOf(g, 0), 128);
}

TEST_F(MouseTest, ReadOnlyFolderRefusesClasses)
{
    using namespace cbct_thumb_mouse_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    GridInWindow w(640, 480, 2);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath("C:\\none");
    g.SetReadOnlyForTest(1);
    {
        // The refusals open message boxes, which would hold up the test without something to
        // answer them. Two are expected: one for the class button and one for ChangeClassData. The
        // plain selecting press in between adds none.
        corvane_test::DialogAnswerer answer(IDOK);
        Press(g, ClassPlace(g, 0, 4).CenterPoint(), MK_LBUTTON);
        Press(g, PictureOf(g, 1), MK_LBUTTON);
        g.ChangeClassData(8);
        EXPECT_EQ(std::count(answer.Texts().begin(), answer.Texts().end(), "Text 40032"), 2);
    }
    EXPECT_EQ(ClassOf(g, 0), 128);
    EXPECT_EQ(ClassOf(g, 1), 128);
    // Item 1 is still selected, so the same call now goes through. That shows the read-only state
    // caused the refusal, and not a missing selection.
    g.SetReadOnlyForTest(0);
    g.ChangeClassData(8);
    EXPECT_EQ(ClassOf(g, 1), 8);
}

TEST_F(MouseTest, RotateButtonAndHover)
{
    using namespace cbct_thumb_mouse_test;
    const std::string a = folder.File("a.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, "x", 1));
    GridInWindow w(640, 480, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(g.AddFileItem(a.c_str(), FALSE), nullptr);
    // b.jpg is never written to disk; the grid still takes it as an item, and it becomes index 1,
    // the one rotated below.
    ASSERT_NE(g.AddFileItem(folder.File("b.jpg").c_str(), FALSE), nullptr);
    g.CheckSize();
    GridNotes notes(w.parent);
    CRect rotate = g.GetBCTIconRect(0);
    ASSERT_FALSE(rotate.IsRectEmpty());
    // Unlike the class places, this icon counts from the cell's left edge, so the cell width is
    // not added and both parts of the view mode shift apply.
    rotate.OffsetRect(g.GetItemRect(1).TopLeft() + g.GetViewModeShift());
    // A selected item: code 101 to the parent, Shift reverses.
    Press(g, PictureOf(g, 1), MK_LBUTTON);
    for (SHORT shift : {static_cast<SHORT>(0), static_cast<SHORT>(0x8000)}) {
        notes.Clear();
        g_shift = shift;
        // The press carries no MK_SHIFT: the direction comes from the key state in g_shift. The
        // note's data is 0 without Shift and 1 with it.
        Press(g, rotate.CenterPoint(), MK_LBUTTON);
        EXPECT_EQ(notes.Last(101), shift ? 1 : 0);
    }
    g_shift = 0;
    // Hover over a class place outlines it; leaving clears the outline.
    const CRect place = ClassPlace(g, 0, 4);
    SendMessageA(g.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(place.CenterPoint().x, place.CenterPoint().y));
    const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(g.m_hWnd);
    // The rightmost pixel read below is at place.right + 1, so the captured picture has to be
    // wider than that.
    ASSERT_GT(shot.width, place.right + 1);
    // A COLORREF keeps red in its low byte, while the captured pixels have it in the high one. The
    // colour with red 0x10, green 0x20 and blue 0x30 is 0x302010 as a COLORREF and 0x102030 here.
    auto rgb = [](int index) {
        const COLORREF c = GetSysColor(index);
        return static_cast<unsigned>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    };
    // The outline is two rings outside the place. Right and bottom of a CRect are exclusive, so
    // the inner ring is at left - 1 but at right itself, and the outer ring at left - 2 and right
    // + 1.
    EXPECT_EQ(shot.At(place.left - 1, place.top - 1), rgb(COLOR_3DLIGHT));
    EXPECT_EQ(shot.At(place.left - 2, place.top - 2), rgb(COLOR_3DHIGHLIGHT));
    EXPECT_EQ(shot.At(place.right, place.bottom), rgb(COLOR_3DSHADOW));
    EXPECT_EQ(shot.At(place.right + 1, place.bottom + 1), rgb(COLOR_3DDKSHADOW));
}

// A picture of a grid after work with the mouse: a selection, class marks
// set with the buttons and collection marks, written as a PNG to look at.
TEST_F(MouseTest, ScreenshotAfterWork)
{
    using namespace cbct_thumb_mouse_test;
    const std::string bmp = folder.File("bmp");
    ASSERT_TRUE(CreateDirectoryA(bmp.c_str(), nullptr));
    for (const char* size : {"080", "120", "160", "200", "240"})
        for (const char* style : {"A", "B", "C", "D", "E", "F"}) {
            // atoi reads decimal despite the leading zero, so "080" is 80 and its frame picture
            // measures 120 by 150.
            const int px = atoi(size);
            thumb_test::WriteBmp(bmp + "\\thumb" + size + "_" + style + ".bmp", px + 40, px + 70, 0xD8D8D8);
            thumb_test::WriteBmp(bmp + "\\thumb" + size + "S_" + style + ".bmp", px + 40, px + 70, 0x3060A0);
        }
    for (const char* style : {"A", "B", "C"}) {
        thumb_test::WriteBmp(bmp + "\\thumb080W_" + style + ".bmp", 140, 150, 0xD8D8D8);
        thumb_test::WriteBmp(bmp + "\\thumb080WS_" + style + ".bmp", 140, 150, 0x3060A0);
    }
    for (const char* name : {"Raw", "RawS", "RotateR", "RotateL", "RotateRS", "RotateLS"})
        thumb_test::WriteBmp(bmp + "\\" + name + ".bmp", 16, 16, 0x208020);
    thumb_test::WriteBmp(bmp + "\\000519.bmp", 16, 16, 0xE02020);
    thumb_test::WriteBmp(bmp + "\\000520.bmp", 16, 16, 0x2020E0);
    // The start-up and program folders are pointed at the generated pictures before the grid is
    // created further down, so it finds them in place of installed ones.
    TestApp().SetStartUpForTest(folder.Path().c_str());
    TestApp().programFolder = folder.Path().c_str();
    ThumbTestApp& app = TestApp();
    app.GetOptionData().m_nClassType = 0;
    const COLORREF colours[6] = {RGB(220, 40, 40), RGB(230, 200, 0),  RGB(40, 80, 220),
                                 RGB(120, 60, 60), RGB(120, 110, 40), RGB(60, 70, 120)};
    for (int i = 0; i < 6; ++i)
        app.SetClassIcon(i, colours[i]);
    app.SetClassPalletForTest(0, 1);
    GridInWindow w(640, 420, 8);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetCollection("C:\\none\\p0001.jpg", 1);
    g.SetCollection("C:\\none\\p0002.jpg", 2);
    // The class buttons are pressed while nothing is selected, so they mark items 0 and 3 alone.
    // After the selection below, a press on a selected item's button would mark the whole
    // selection.
    Press(g, ClassPlace(g, 0, 4).CenterPoint(), MK_LBUTTON);
    Press(g, ClassPlace(g, 3, 6).CenterPoint(), MK_LBUTTON);
    Press(g, PictureOf(g, 1), MK_LBUTTON);
    Press(g, PictureOf(g, 2), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(ClassOf(g, 0), 2);
    EXPECT_EQ(ClassOf(g, 3), 8);
    ::RedrawWindow(g.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_FALSE(corvane_test::SaveWindowPng(g.m_hWnd, "thumbnail_grid_after_mouse").empty());
    // The app object outlives this test, and later grids must not look for pictures in this test's
    // folder.
    app.programFolder.Empty();
}
