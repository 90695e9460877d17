// The image window's mouse: modifier tables, pan bounds, the rubber band,
// the pixel pick, the cursor, the drop block and dropping files.
#include "BrowseTestSupport.h"

#include <shellapi.h>
#include <shlobj.h>

#include <fstream>

namespace {
namespace capp_image_wnd_mouse_test {

// Checks the image window's mouse rules at two levels: static functions against tables, with no
// window at all, and then live panes in a PaneParent that records what they post and ask. The live
// tests use real cursor, button and key input where timing or key state matters, and sent messages
// elsewhere. Real input takes effect with a delay, so those tests wait for the key state or the
// expected message before they judge. Drags and drops are tied together by the application's
// m_nDragSource: a drag that starts writes it, and a drop reads it and sets it back to -1.
TEST(ImageWndTables, PressModes)
{
    struct Case {
        int mode;
        BOOL alt, ctrl, shift;
        int want;
    };
    // Alt wins over Ctrl and Ctrl over Shift: mode 1 with all three gives 2, as with Alt alone,
    // and with Ctrl and Shift gives 3, as with Ctrl alone. Shift by itself turns modes 1 to 3 into
    // 0. Modes 0 and 5 keep their value whatever is held.
    const Case kCases[] = {
        {1, 1, 0, 0, 2}, {1, 0, 1, 0, 3}, {1, 0, 0, 1, 0}, {1, 0, 0, 0, 1}, {1, 1, 1, 1, 2}, {1, 0, 1, 1, 3},
        {2, 1, 0, 0, 1}, {2, 0, 1, 0, 3}, {2, 0, 0, 1, 0}, {2, 0, 0, 0, 2}, {3, 1, 0, 0, 2}, {3, 0, 1, 0, 1},
        {3, 0, 0, 1, 0}, {3, 0, 0, 0, 3}, {0, 1, 1, 1, 0}, {5, 1, 0, 0, 5}, {5, 0, 0, 1, 5},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CAppImageWnd::PressMode(c.mode, c.alt, c.ctrl, c.shift), c.want)
            << c.mode << c.alt << c.ctrl << c.shift;
}

TEST(ImageWndTables, DoubleClickActions)
{
    // Names for the numbers DoubleClickAction returns, so that the table can be read.
    enum { None = 0, In = 1, Out = 2, Open = 3 };
    struct Case {
        int mode;
        BOOL alt, ctrl;
        int want;
    };
    // The action follows from the mode that PressMode gives for the same keys: 1 zooms in, 2 zooms
    // out, 3 and 0 open, 5 does nothing. Mode 3 with Ctrl, for example, becomes 1 and so zooms in.
    // A change to one table has to be matched in the other.
    const Case kCases[] = {{1, 1, 0, Out},  {1, 0, 1, Open}, {1, 0, 0, In},   {2, 1, 0, In},   {2, 0, 1, Open},
                           {2, 0, 0, Out},  {3, 1, 0, Out},  {3, 0, 1, In},   {3, 0, 0, Open}, {0, 1, 0, Open},
                           {0, 0, 1, Open}, {0, 0, 0, Open}, {5, 0, 0, None}, {5, 1, 0, None}};
    for (const Case& c : kCases)
        EXPECT_EQ(CAppImageWnd::DoubleClickAction(c.mode, c.alt, c.ctrl), c.want) << c.mode << c.alt << c.ctrl;
}

TEST(ImageWndTables, PanBounds)
{
    // The picture's rectangle, the window's client rectangle, and the whole span the picture may
    // cover while it is panned, which is not a single position.
    struct Case {
        CRect r, c, want;
    };
    const Case kCases[] = {
        // Larger than the window: the edges may meet the window's, no further.
        {CRect(-100, -50, 900, 650), CRect(0, 0, 400, 300), CRect(-600, -400, 1000, 700)},
        {CRect(0, 0, 1000, 800), CRect(0, 0, 400, 300), CRect(-600, -500, 1000, 800)},
        // Centred and smaller: it cannot move at all.
        {CRect(150, 100, 250, 200), CRect(0, 0, 400, 300), CRect(150, 100, 250, 200)},
        // Off centre and smaller: only back towards the centre.
        {CRect(250, 100, 350, 200), CRect(0, 0, 400, 300), CRect(150, 100, 350, 200)},
        {CRect(10, 100, 110, 200), CRect(0, 0, 400, 300), CRect(10, 100, 250, 200)},
    };
    // In the first row the picture is 1000 wide in a window of 400: its left edge may go down to
    // 400 - 1000 = -600, and its right edge up to 1000, when the left edge is at 0. A picture 100
    // wide centres at (400 - 100) / 2 = 150, so one standing at 250 gets the span 150 to 350.
    for (const Case& c : kCases) {
        const CRect b = CAppImageWnd::PanBounds(c.r, c.c);
        EXPECT_EQ(b.left, c.want.left);
        EXPECT_EQ(b.top, c.want.top);
        EXPECT_EQ(b.right, c.want.right);
        EXPECT_EQ(b.bottom, c.want.bottom);
    }
}

TEST(ImageWndDropBlock, Bytes)
{
    const char* path = "C:\\pictures\\a b.jpg";
    HGLOBAL block = g_fnCreateDropFiles(path);
    ASSERT_NE(block, nullptr);
    const SIZE_T size = GlobalSize(block);
    // 20 bytes of header, the path and two zero bytes. GlobalSize may report more than was asked
    // for, so this is a lower bound.
    EXPECT_GE(size, strlen(path) + 22);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(block));
    const DROPFILES* d = reinterpret_cast<const DROPFILES*>(p);
    // The path starts right after the header: 4 bytes for the offset, 8 for the point and 4 for
    // each of the two flags.
    EXPECT_EQ(d->pFiles, 20u);
    EXPECT_EQ(d->pt.x, 0);
    EXPECT_EQ(d->pt.y, 0);
    EXPECT_FALSE(d->fNC);
    EXPECT_FALSE(d->fWide);
    EXPECT_EQ(memcmp(p + 20, path, strlen(path)), 0);
    // The first zero ends the path, and the second is the empty string that ends the list.
    EXPECT_EQ(p[20 + strlen(path)], 0);
    EXPECT_EQ(p[21 + strlen(path)], 0);
    GlobalUnlock(block);
    char back[MAX_PATH] = {};
    // The shell's own reader must agree with the bytes checked above. The index 0xFFFFFFFF asks
    // for the number of files.
    EXPECT_EQ(DragQueryFileA(static_cast<HDROP>(block), 0xFFFFFFFF, nullptr, 0), 1u);
    DragQueryFileA(static_cast<HDROP>(block), 0, back, sizeof back);
    EXPECT_STREQ(back, path);
    GlobalFree(block);
    EXPECT_EQ(g_fnCreateDropFiles(nullptr), nullptr);
}

// A drop block of several paths (ANSI), as the shell hands them over.
HGLOBAL DropOf(const std::vector<std::string>& paths)
{
    // The extra byte is the empty string that ends the list. For the paths "ab" and "c" the block
    // is 20 + 1 + 3 + 2 = 26 bytes, with the paths at 20 and 23.
    size_t length = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths)
        length += p.size() + 1;
    // The memory comes zeroed, and the copying below relies on it: only the characters are
    // written, and the zero after each path is already there.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length);
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    reinterpret_cast<DROPFILES*>(p)->pFiles = sizeof(DROPFILES);
    size_t at = sizeof(DROPFILES);
    for (const std::string& s : paths) {
        memcpy(p + at, s.c_str(), s.size());
        at += s.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

class ImageMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        TestApp().SetStatusForTest(0x204);
        TestApp().SetVLBGearCheck(0);
        TestApp().SetVLBOneCheck(0);
        // -1 stands for no drag from a pane. A number left by an earlier test would make a drop
        // from outside look like one between panes.
        TestApp().m_nDragSource = -1;
    }
    void TearDown() override
    {
        // The button's state belongs to the system and not to the window, so a test that stopped
        // in mid-drag would pass a held button on to the next one.
        MouseButton(false);
        parent.reset();
        for (OvkYTccb* b : pictures)
            DeletePicture(b);
    }
    OvkYTccb* Picture(int w, int h)
    {
        pictures.push_back(MakePicture(w, h));
        return pictures.back();
    }
    // Presses at one client point, moves to another and releases, all
    // queued before the window reads them; then pumps.
    void Drag(CWnd* w, CPoint from, CPoint to)
    {
        MouseTo(w->GetSafeHwnd(), from.x, from.y);
        // Lets the window take the move to the starting point before the press is queued.
        parent->Pump();
        MouseButton(true);
        MouseTo(w->GetSafeHwnd(), (from.x + to.x) / 2, (from.y + to.y) / 2);
        MouseTo(w->GetSafeHwnd(), to.x, to.y);
        MouseButton(false);
        // The release has to show in the key state before the last pump, or that pump could end
        // with the drag still open.
        ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; }));
        parent->Pump();
    }
    std::string MakeFile(const char* name)
    {
        // Two bytes are enough, since the tests need a file that exists and not a picture that can
        // be read.
        const std::string path = folder.Path() + "\\" + name;
        std::ofstream(path, std::ios::binary) << "BM";
        return path;
    }
    std::unique_ptr<PaneParent> parent;
    std::vector<OvkYTccb*> pictures;
    corvane_test::TempFolder folder;
};

TEST_F(ImageMouseTest, RubberBandsAndClicks)
{
    parent.reset(new PaneParent(400, 400));
    ExposedPane* w = parent->AddPane(4, CRect(0, 0, 400, 400));
    w->SetMouseMode(1);
    w->LoadTccbImage(Picture(2000, 2000), 1.0);  // 0.2, nearest step 8 (0.16)
    ASSERT_EQ(w->GetZoomStep(), 8);

    // 11 pixels wide: zoom to the band (11 client pixels -> 400 / 11 x 0.2).
    Drag(w, CPoint(100, 100), CPoint(111, 111));
    // The band's 11 pixels are spread over the window's 400: 400 / 11 x 0.2 is about 7.27.
    EXPECT_NEAR(w->GetDispZoom(), 400.0 / 11 * 0.2, 0.01);

    // 10 pixels wide: one step in about the press point.
    // Presses at other points: two at one place would make a double click.
    w->DisplayFit();
    // Together with the 11 pixels above, this fixes the limit: a band of 10 still counts as a
    // click. The fit puts the zoom back at step 8, so one step in is 9.
    Drag(w, CPoint(150, 150), CPoint(160, 160));
    EXPECT_EQ(w->GetZoomStep(), 9);
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), 0.25);

    // A band that would need more than 16: nothing changes.
    w->ZoomPicture(21, CPoint(-1, -1), 0);
    // A band of 12 asks for 400 / 12, about 33 times the present zoom, which passes 16 as soon as
    // the present zoom is above 0.48.
    const double before = w->GetDispZoom();
    Drag(w, CPoint(200, 200), CPoint(212, 212));
    EXPECT_DOUBLE_EQ(w->GetDispZoom(), before);
    EXPECT_GE(parent->Count(WM_BCT_IMAGEWND_LBUTTONDOWN), 3);
}

TEST_F(ImageMouseTest, PixelPickAtTheLastColumnAndOutside)
{
    parent.reset(new PaneParent(400, 400));
    ExposedPane* w = parent->AddPane(9, CRect(0, 0, 400, 400));
    w->SetMouseMode(5);
    w->LoadTccbImage(Picture(100, 50), 1.0);  // 4x, rows 100..300
    // Drops what was posted while the pane was set up, so that the count below belongs to this
    // click.
    parent->posted.clear();
    MouseTo(w->GetSafeHwnd(), 399, 299);  // the last pixel's last display pixel
    MouseButton(true);
    MouseButton(false);
    ASSERT_TRUE(corvane_test::PumpUntil([&]() { return parent->Count(WM_BCT_IMAGEWND_PIXELPICK) == 1; }));
    const PaneParent::Posted* pick = nullptr;
    for (const auto& p : parent->posted)
        if (p.message == WM_BCT_IMAGEWND_PIXELPICK)
            pick = &p;
    ASSERT_NE(pick, nullptr);
    // At 4x, column 399 is 399 / 4 = 99. The picture starts at row 100, so row 299 is (299 - 100)
    // / 4 = 49.
    EXPECT_EQ(LOWORD(pick->lParam), 99);
    EXPECT_EQ(HIWORD(pick->lParam), 49);
    const BYTE* pixel = reinterpret_cast<const BYTE*>(pick->wParam);
    // The message carries the address of the window's own pick bytes and not a copy, so they are
    // to be read while the window exists.
    EXPECT_EQ(pixel, w->GetPickPixel());
    EXPECT_EQ(pixel[0], 99);
    EXPECT_EQ(pixel[1], 49);
    EXPECT_EQ(pixel[2], (99 + 49) & 255);

    // Outside the picture: nothing.
    parent->posted.clear();
    // Row 50 lies above the picture, which starts at row 100.
    MouseTo(w->GetSafeHwnd(), 200, 50);
    MouseButton(true);
    MouseButton(false);
    // Waits for the press itself, as a missing pick proves nothing until the click has been
    // handled. The pump after it would bring in a late one.
    ASSERT_TRUE(corvane_test::PumpUntil([&]() { return parent->Count(WM_BCT_IMAGEWND_LBUTTONDOWN) == 1; }));
    parent->Pump();
    EXPECT_EQ(parent->Count(WM_BCT_IMAGEWND_PIXELPICK), 0);
}

TEST_F(ImageMouseTest, CtrlChangesTheCursorWithoutAMove)
{
    parent.reset(new PaneParent(400, 400));
    ExposedPane* w = parent->AddPane(0, CRect(0, 0, 400, 400));
    w->SetMouseMode(1);
    w->LoadTccbImage(Picture(100, 100), 1.0);
    MouseTo(w->GetSafeHwnd(), 200, 200);
    parent->Pump();
    // Asks for the cursor outright, so the handle kept below is surely the one of mode 1 with no
    // key held.
    w->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w->GetSafeHwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    const HCURSOR zoomIn = GetCursor();
    Key(VK_CONTROL, true);
    ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }));
    // The application forwards the key to the window under the cursor.
    EXPECT_EQ(w->SendMessage(WM_BCT_KEYDOWN, VK_CONTROL, 0), 1);
    // The result tells the sender whether the key mattered to the window: 1 for Ctrl, 0 for a
    // letter.
    EXPECT_EQ(w->SendMessage(WM_BCT_KEYDOWN, 'A', 0), 0);
    parent->Pump();
    const HCURSOR scroll = GetCursor();
    Key(VK_CONTROL, false);
    ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) == 0; }));
    EXPECT_EQ(w->SendMessage(WM_BCT_KEYUP, VK_CONTROL, 0), 1);
    parent->Pump();
    // Ctrl turns mode 1 into press mode 3, which has another cursor. The mouse has not moved since
    // the first reading, so the key messages alone made the change.
    EXPECT_NE(zoomIn, scroll);
    EXPECT_EQ(GetCursor(), zoomIn);
}

TEST_F(ImageMouseTest, DragOutSetsTheDragSourceWord)
{
    parent.reset(new PaneParent(800, 400));
    ExposedPane* b = parent->AddPane(1, CRect(0, 0, 400, 400));
    ExposedPane* small = parent->AddPane(6, CRect(400, 0, 800, 400));
    b->LoadTccbImage(Picture(50, 50), 1.0);
    small->LoadTccbImage(Picture(50, 50), 1.0);
    // Without a file nothing is dragged.
    b->SetMouseMode(0);
    b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    EXPECT_EQ(TestApp().m_nDragSource, -1);
    // With one, the drag starts (the button is not held, so it ends at once)
    // and the word names the pane: 8 for pane 1, 7 for small pane 6.
    parent->paths[1] = MakeFile("out.bmp").c_str();
    // The word is 7 plus a light-box number, 7 + 1 = 8 for pane 1. Small pane 6 gives 7, the word
    // of pane 0, and the parent has no path under number 6, so pane 0 gets a file too.
    parent->paths[0] = MakeFile("zero.bmp").c_str();
    b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    EXPECT_EQ(TestApp().m_nDragSource, 8);
    small->SetMouseMode(0);
    small->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    EXPECT_EQ(TestApp().m_nDragSource, 7);
    // Zoom-in mode with Shift held acts as the normal mode.
    TestApp().m_nDragSource = -1;
    b->SetMouseMode(1);
    const int step = b->GetZoomStep();
    Key(VK_SHIFT, true);
    ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }));
    b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(200, 200));
    Key(VK_SHIFT, false);
    ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
    EXPECT_EQ(TestApp().m_nDragSource, 8);
    // Shift makes the press mode 0, so the press starts a file drag and leaves the zoom alone.
    EXPECT_EQ(b->GetZoomStep(), step);
    parent->Pump();
    // The press was posted with the Shift state.
    LPARAM shiftState = -1;
    // Earlier presses were recorded as well. The loop keeps the last one, which is the press with
    // Shift.
    for (const auto& p : parent->posted)
        if (p.message == WM_BCT_IMAGEWND_LBUTTONDOWN)
            shiftState = p.lParam;
    EXPECT_EQ(shiftState, 1);
}

TEST_F(ImageMouseTest, DropsOfLightBoxPanesSwapUnlessPinned)
{
    parent.reset(new PaneParent(800, 400));
    ExposedPane* a = parent->AddPane(0, CRect(0, 0, 400, 400));
    parent->AddPane(1, CRect(400, 0, 800, 400));
    const std::string file = MakeFile("one.bmp");
    struct Case {
        int source;
        BOOL pinSource, pinTarget;
        bool swapped;
    };
    // The pane that receives the drop is 0. A pin on either side stops the swap, and so does a
    // source that is the receiving pane itself.
    const Case kCases[] = {
        {1, FALSE, FALSE, true}, {1, TRUE, FALSE, false}, {1, FALSE, TRUE, false}, {0, FALSE, FALSE, false}};
    for (const Case& c : kCases) {
        parent->swaps.clear();
        parent->pinned[0] = c.pinTarget;
        parent->pinned[1] = c.pinSource;
        TestApp().m_nDragSource = 7 + c.source;
        a->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({file})), 0);
        EXPECT_EQ(parent->swaps.size(), c.swapped ? 1u : 0u) << c.source << c.pinSource << c.pinTarget;
        // The word is cleared after a refused drop too, so the next drop is not taken for one from
        // this pane.
        EXPECT_EQ(TestApp().m_nDragSource, -1);
    }
}

TEST_F(ImageMouseTest, OutsideFilesFillPanesAndBadDropsShowNothing)
{
    parent.reset(new PaneParent(800, 400));
    parent->AddPane(0, CRect(0, 0, 400, 400));
    ExposedPane* b = parent->AddPane(1, CRect(400, 0, 800, 400));
    const std::string one = MakeFile("one.bmp");
    const std::string two = MakeFile("two.bmp");
    // The drag word is still -1 from SetUp, so the files count as coming from outside. Filling
    // starts at the pane that got the drop.
    b->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({one, two})), 0);
    ASSERT_EQ(parent->shown.size(), 2u);
    EXPECT_EQ(parent->shown[0].first, 1);
    EXPECT_EQ(parent->shown[0].second, one);
    EXPECT_EQ(parent->shown[1].first, 0);  // wraps round the two panes
    EXPECT_EQ(parent->shown[1].second, two);

    // A file already shown is skipped; with every pane pinned nothing shows.
    parent->shown.clear();
    b->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({one})), 0);
    EXPECT_TRUE(parent->shown.empty());
    // With the paths emptied, the pins are the only reason left to refuse these files.
    parent->paths[0] = parent->paths[1] = "";
    parent->pinned[0] = parent->pinned[1] = TRUE;
    b->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({one, two})), 0);
    EXPECT_TRUE(parent->shown.empty());
    // The panes are empty and free again, so each drop below must fail because of its content.
    parent->pinned[0] = parent->pinned[1] = FALSE;

    // No file, a folder, a vanished file, a path past MAX_PATH.
    const std::string longPath = folder.Path() + "\\" + std::string(300, 'x') + ".bmp";
    for (const std::vector<std::string>& drop :
         {std::vector<std::string>{}, {folder.Path()}, {folder.Path() + "\\gone.bmp"}, {longPath}}) {
        // Any value but -1 would do here: it makes the reset visible even when the drop brings
        // nothing usable.
        TestApp().m_nDragSource = 3;
        b->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(drop)), 0);
        EXPECT_TRUE(parent->shown.empty());
        EXPECT_EQ(TestApp().m_nDragSource, -1);
    }
}

}  // namespace capp_image_wnd_mouse_test
}  // namespace
