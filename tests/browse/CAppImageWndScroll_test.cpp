// The image window's scroll bars, scroll fractions and synchronised panes.
#include "BrowseTestSupport.h"

namespace {
namespace capp_image_wnd_scroll_test {

// The fixture owns the parent window and the picture buffers. Panes are handed raw buffer
// pointers, so a test takes its buffers from Picture() and does not delete them itself.
class ImageScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        TestApp().SetStatusForTest(0x404);
        // GearScrollsOtherPanesByFraction ends with this check at 1 but needs it at 0 while it
        // places its two panes, so it is cleared before each test.
        TestApp().SetVLBGearCheck(0);
    }
    void TearDown() override
    {
        // The windows go before the buffers: a pane may still refer to its picture until it is
        // destroyed.
        parent.reset();
        for (OvkYTccb* b : pictures)
            DeletePicture(b);
    }
    OvkYTccb* Picture(int w, int h)
    {
        pictures.push_back(MakePicture(w, h));
        return pictures.back();
    }
    static SCROLLINFO Info(CWnd* w, int bar)
    {
        // GetScrollInfo needs cbSize and fMask filled in beforehand. It fails for a window without
        // scroll bars, so callers ask only about a bar they expect to be there.
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        EXPECT_TRUE(GetScrollInfo(w->GetSafeHwnd(), bar, &info));
        return info;
    }
    // SendMessage returns only after the pane has handled the code, so the new position can be
    // read on the next line. An lParam of 0 marks the window's own bar, not a scroll bar control.
    static void Scroll(CWnd* w, UINT message, UINT code) { w->SendMessage(message, MAKEWPARAM(code, 0), 0); }
    std::unique_ptr<PaneParent> parent;
    std::vector<OvkYTccb*> pictures;
};

TEST_F(ImageScrollTest, WidePictureRangePageAndFullyRight)
{
    parent.reset(new PaneParent(500, 300));
    ExposedPane* w = parent->AddPane(-1, CRect(0, 0, 500, 300), true);
    w->LoadTccbImage(Picture(2000, 100), 1.0);
    w->DisplayReal();
    ASSERT_TRUE(w->EnableBCTScrollHor());
    EXPECT_FALSE(w->EnableBCTScrollVer());
    SCROLLINFO info = Info(w, SB_HORZ);
    EXPECT_EQ(info.nMin, 0);
    // The range ends at the picture's width itself and the page is the client's width, so the last
    // position is 2000 - 500 = 1500 and the centre is half of that, 750. The layer's left edge is
    // the position negated.
    EXPECT_EQ(info.nMax, 2000);
    EXPECT_EQ(info.nPage, 500u);
    EXPECT_EQ(info.nPos, 750);  // centred at real size
    EXPECT_EQ(w->GetLayerTotalRect().left, -750);

    Scroll(w, WM_HSCROLL, SB_BOTTOM);
    info = Info(w, SB_HORZ);
    EXPECT_EQ(info.nPos, 1500);
    EXPECT_EQ(w->GetLayerTotalRect().left, -1500);
    EXPECT_DOUBLE_EQ(w->GetPerScrollPos(0), 1.0);

    // Line, page and thumb codes.
    Scroll(w, WM_HSCROLL, SB_TOP);
    EXPECT_EQ(Info(w, SB_HORZ).nPos, 0);
    EXPECT_DOUBLE_EQ(w->GetPerScrollPos(0), 0.0);
    // A line is 1 and a page is 10, not the 500 of nPage: 0 + 1 = 1, then 1 + 10 = 11. Going back,
    // 11 - 10 - 1 = 0, and the second line left is held at 0.
    Scroll(w, WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(Info(w, SB_HORZ).nPos, 1);
    EXPECT_EQ(w->GetLayerTotalRect().left, -1);
    Scroll(w, WM_HSCROLL, SB_PAGERIGHT);
    EXPECT_EQ(Info(w, SB_HORZ).nPos, 11);
    EXPECT_EQ(w->GetLayerTotalRect().left, -11);
    Scroll(w, WM_HSCROLL, SB_PAGELEFT);
    Scroll(w, WM_HSCROLL, SB_LINELEFT);
    Scroll(w, WM_HSCROLL, SB_LINELEFT);
    EXPECT_EQ(Info(w, SB_HORZ).nPos, 0);
    Scroll(w, WM_HSCROLL, 8);  // end scroll and codes above change nothing
    Scroll(w, WM_HSCROLL, 99);
    EXPECT_EQ(Info(w, SB_HORZ).nPos, 0);

    struct Case {
        UINT code;
        int pos, track, want;
    };
    // The pane's own bar stands at 0 here, so the results must come from the structure passed in.
    // Steps are held within 0 to 2000 - 500: 5 - 10 gives 0 and 1495 + 10 gives 1500. Thumb codes
    // take the track position and ignore nPos, so 321 replaces 3 and 1900 is cut to 1500. Codes
    // that do not move the bar return nPos.
    const Case kCases[] = {{SB_LINELEFT, 0, 0, 0},
                           {SB_LINERIGHT, 1499, 0, 1500},
                           {SB_LINERIGHT, 1500, 0, 1500},
                           {SB_PAGELEFT, 5, 0, 0},
                           {SB_PAGERIGHT, 1495, 0, 1500},
                           {SB_THUMBPOSITION, 3, 321, 321},
                           {SB_THUMBTRACK, 3, 1900, 1500},
                           {SB_TOP, 700, 0, 0},
                           {SB_BOTTOM, 7, 0, 1500},
                           {SB_ENDSCROLL, 44, 0, 44},
                           {12, 44, 0, 44}};
    for (const Case& c : kCases) {
        SCROLLINFO s = {};
        s.nMin = 0;
        s.nMax = 2000;
        s.nPage = 500;
        s.nPos = c.pos;
        s.nTrackPos = c.track;
        EXPECT_EQ(w->GetScrollNewPos(c.code, s), c.want) << c.code << " at " << c.pos;
    }
}

TEST_F(ImageScrollTest, HorizontalBarBringsTheVerticalOne)
{
    parent.reset(new PaneParent(400, 400));
    ExposedPane* w = parent->AddPane(-1, CRect(0, 0, 400, 400), true);
    // At 395 the picture is lower than the bare client of 400, so only the width calls for a bar.
    // That bar takes more than 5 pixels of height, and then the height no longer fits either.
    w->LoadTccbImage(Picture(1000, 395), 1.0);
    w->DisplayReal();
    EXPECT_TRUE(w->EnableBCTScrollHor());
    EXPECT_TRUE(w->EnableBCTScrollVer());
    CRect c;
    w->GetClientRect(&c);
    EXPECT_LT(c.Height(), 395);
    // Fitting hides both again.
    w->DisplayFit();
    EXPECT_FALSE(w->EnableBCTScrollHor());
    EXPECT_FALSE(w->EnableBCTScrollVer());
    // A hidden bar refuses a fraction; a bar that never had a span answers -1.
    EXPECT_FALSE(w->SetScrollPerPos(0, 0.5));
    // The first pane has already had a span, so a pane that has only ever shown a fitted picture
    // is needed. The -1 keeps "no span" apart from 0.0, which means scrolled to the start.
    ExposedPane* fresh = parent->AddPane(-1, CRect(0, 0, 100, 100), true);
    fresh->LoadTccbImage(Picture(20, 20), 1.0);
    EXPECT_DOUBLE_EQ(fresh->GetPerScrollPos(0), -1.0);
    EXPECT_DOUBLE_EQ(fresh->GetPerScrollPos(1), -1.0);
}

// Counts the size messages a window receives on this thread.
class SizeCounter {
public:
    explicit SizeCounter(HWND target)
    {
        // The hook procedure is a plain callback with no object pointer, so target and count are
        // static. Only one counter can be in use at a time, and a new one starts again from 0.
        s_target = target;
        s_count = 0;
        // A hook limited to a thread of this process needs no module handle. WH_CALLWNDPROC sees
        // messages that are sent, as WM_SIZE is, and it must be set on the thread that owns the
        // window.
        m_hook = SetWindowsHookExA(WH_CALLWNDPROC, &Hook, nullptr, GetCurrentThreadId());
    }
    ~SizeCounter() { UnhookWindowsHookEx(m_hook); }
    int Count() const { return s_count; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // The message structure may be read only when the code is HC_ACTION; other calls are just
        // passed on.
        if (code == HC_ACTION && m->hwnd == s_target && m->message == WM_SIZE)
            ++s_count;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static HWND s_target;
    static int s_count;
    HHOOK m_hook = nullptr;
};
HWND SizeCounter::s_target = nullptr;
int SizeCounter::s_count = 0;

// The bars a picture at real size needs in a 400 x 400 window, each case
// coming from a window that shows both bars and from one that shows none:
// the bars change in one frame change (one size message), a bar that takes
// room brings the other, and a picture that fits the bare client shows
// none. Pages are the final client's, positions the picture's offsets.
TEST_F(ImageScrollTest, BarsComeAndGoInOneFrameChange)
{
    parent.reset(new PaneParent(400, 400));
    ExposedPane* w = parent->AddPane(-1, CRect(0, 0, 400, 400), true);
    const int bar = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    struct Case {
        int pw, ph;
        bool hor, ver;
    };
    // The limits are exact: 400 x 400 needs no bar and 401 x 401 needs both. The 390 x 390 case is
    // judged against the bare client: with both bars showing, 17 pixels each, the client is only
    // 383, yet the bars must go.
    const Case cases[] = {
        {1000, 395, true, true}, {395, 1000, true, true}, {1000, 100, true, false}, {100, 1000, false, true},
        {400, 400, false, false}, {390, 390, false, false}, {401, 401, true, true},
    };
    for (const Case& c : cases) {
        for (bool fromBoth : {true, false}) {
            const std::string what =
                std::to_string(c.pw) + " x " + std::to_string(c.ph) + (fromBoth ? " after both bars" : "");
            int sizeMessages = 0;
            if (fromBoth) {
                // The next picture at the same zoom (real size).
                w->LoadTccbImage(Picture(1200, 1200), 1.0);
                w->DisplayReal();
                ASSERT_TRUE(w->EnableBCTScrollHor() && w->EnableBCTScrollVer());
                // The counter starts after the 1200 x 1200 picture has brought its bars, so only
                // the change to the case's picture is counted. The total is copied out before the
                // hook is removed at the end of the branch.
                SizeCounter sizes(w->GetSafeHwnd());
                w->LoadTccbBeforePosition(Picture(c.pw, c.ph));
                sizeMessages = sizes.Count();
            } else {
                w->LoadTccbImage(Picture(c.pw, c.ph), 1.0);  // the fit shows no bar
                ASSERT_FALSE(w->EnableBCTScrollHor() || w->EnableBCTScrollVer());
                SizeCounter sizes(w->GetSafeHwnd());
                w->DisplayReal();
                sizeMessages = sizes.Count();
            }
            // A size message is due only if the set of bars differs from the starting one. From
            // both bars, 1000 x 395 keeps both and sends none; from no bars it gains both and
            // sends one, not two.
            const bool changes = fromBoth ? !(c.hor && c.ver) : (c.hor || c.ver);
            EXPECT_EQ(sizeMessages, changes ? 1 : 0) << what;
            EXPECT_EQ(!!w->EnableBCTScrollHor(), c.hor) << what;
            EXPECT_EQ(!!w->EnableBCTScrollVer(), c.ver) << what;
            const DWORD style = w->GetStyle();
            EXPECT_EQ((style & WS_HSCROLL) != 0, c.hor) << what;
            EXPECT_EQ((style & WS_VSCROLL) != 0, c.ver) << what;
            CRect client;
            w->GetClientRect(&client);
            // The bars take room crosswise: the vertical one narrows the client and the horizontal
            // one lowers it.
            EXPECT_EQ(client.Width(), 400 - (c.ver ? bar : 0)) << what;
            EXPECT_EQ(client.Height(), 400 - (c.hor ? barH : 0)) << what;
            const OvkZRect r = w->GetLayerTotalRect();
            if (c.hor) {
                const SCROLLINFO info = Info(w, SB_HORZ);
                EXPECT_EQ(info.nMax, c.pw) << what;
                EXPECT_EQ(static_cast<int>(info.nPage), client.Width()) << what;
                EXPECT_EQ(info.nPos, -r.left) << what;
                // With a bar showing, the picture must cover the client from edge to edge, with no
                // strip of background at either end.
                EXPECT_LE(r.left, 0) << what;
                EXPECT_GE(r.right, client.Width()) << what;
            }
            if (c.ver) {
                const SCROLLINFO info = Info(w, SB_VERT);
                EXPECT_EQ(info.nMax, c.ph) << what;
                EXPECT_EQ(static_cast<int>(info.nPage), client.Height()) << what;
                EXPECT_EQ(info.nPos, -r.top) << what;
                EXPECT_LE(r.top, 0) << what;
                EXPECT_GE(r.bottom, client.Height()) << what;
            }
        }
    }
}

// What a zoom step, a scroll or a new picture leaves on screen is what a
// paint of the whole window draws in that state: every pixel of the client
// is compared after each action of a walk through steps about several
// points (bars coming and going, keep-edge moves, scrolled bits).
TEST_F(ImageScrollTest, PixelsAfterEachStepEqualAWholePaint)
{
    parent.reset(new PaneParent(400, 300));
    ExposedPane* w = parent->AddPane(-1, CRect(0, 0, 400, 300), true);
    w->LoadTccbImage(Picture(1200, 900), 1.0);
    // Finishes any pending paint, captures the client, then repaints all of it and captures again.
    // It returns an empty string when both captures agree, otherwise a description of the
    // difference. The repaint must not move the picture, so the placement is compared too.
    auto paintWhole = [&]() {
        w->UpdateWindow();
        GdiFlush();
        const corvane_test::WindowPicture shown = corvane_test::CaptureWindow(w->GetSafeHwnd());
        const OvkZRect placed = w->GetLayerTotalRect();
        w->Invalidate(FALSE);
        w->UpdateWindow();
        GdiFlush();
        const corvane_test::WindowPicture painted = corvane_test::CaptureWindow(w->GetSafeHwnd());
        EXPECT_EQ(w->GetLayerTotalRect().left, placed.left);
        EXPECT_EQ(w->GetLayerTotalRect().top, placed.top);
        // Unequal sizes would make the pixel loop read outside one capture, and an empty capture
        // would pass as equal, so both end here.
        if (shown.width != painted.width || shown.height != painted.height || shown.width == 0)
            return std::string("client sizes differ");
        // The count goes up only for a differing pixel, and the first one found also leaves its
        // coordinates for the message.
        int wrong = 0;
        std::string first;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.At(x, y) != painted.At(x, y) && wrong++ == 0)
                    first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels differ, " + first;
    };
    struct Action {
        int step;  // -2 scrolls, -3 loads the next picture
        CPoint point;
    };
    // Step -1 fits the picture, and the point (-1, -1) asks for a centred zoom. The other points
    // lie near edges and corners as well as inside, so the picture is moved in different
    // directions while bars appear and vanish.
    const Action kWalk[] = {
        {-1, {-1, -1}},  {9, {-1, -1}},  {10, {-1, -1}}, {11, {50, 40}},  {14, {-1, -1}}, {15, {390, 290}},
        {16, {200, 10}}, {-2, {0, 0}},   {13, {5, 280}}, {18, {300, 150}}, {22, {10, 10}}, {-2, {0, 0}},
        {21, {399, 0}},  {19, {-1, -1}}, {12, {0, 299}}, {-3, {0, 0}},     {10, {120, 80}}, {8, {-1, -1}},
        {11, {-1, -1}},  {-1, {-1, -1}}, {14, {200, 150}}, {0, {-1, -1}}, {17, {100, 100}},
    };
    int index = 0;
    for (const Action& a : kWalk) {
        if (a.step == -2) {
            w->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
            w->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
        } else if (a.step == -3) {
            w->LoadTccbBeforePosition(Picture(1100, 800));
        } else {
            w->ZoomPicture(a.step, a.point, 0);
        }
        // The whole repaint that ends one check is also the starting picture of the next action,
        // so a difference belongs to that action alone. The index tells repeated steps apart.
        EXPECT_EQ(paintWhole(), std::string()) << "action " << index << " (step " << a.step << ")";
        ++index;
    }
}

// A fit, real size and the centred steps place the picture where they
// place a freshly loaded one, whatever zooms came before.
TEST_F(ImageScrollTest, CentredStepsPlaceAsAFreshLoadDoes)
{
    parent.reset(new PaneParent(800, 300));
    ExposedPane* walked = parent->AddPane(-1, CRect(0, 0, 400, 300), true);
    ExposedPane* fresh = parent->AddPane(-1, CRect(400, 0, 800, 300), true);
    // Both panes have the same size and share one buffer, so only their history can make their
    // placements differ.
    OvkYTccb* picture = Picture(1200, 900);
    walked->LoadTccbImage(picture, 1.0);
    const int kSteps[] = {-1, 0, 3, 7, 9, 14, -1, 8, 14, 2, -1};
    const int kBefore[] = {18, 11, 22, 16, 10, 12, 20, 15, 19, 13, 17};
    // One index walks both tables, so they must keep the same length.
    for (size_t i = 0; i < sizeof(kSteps) / sizeof(kSteps[0]); ++i) {
        // A zoom about a point far from the centre first puts the walked pane off centre; the
        // fresh pane loses its history by loading the picture again in each round.
        walked->ZoomPicture(kBefore[i], CPoint(37, 251), 0);
        walked->ZoomPicture(kSteps[i], CPoint(-1, -1), 0);
        fresh->LoadTccbImage(picture, 1.0);
        fresh->ZoomPicture(kSteps[i], CPoint(-1, -1), 0);
        const OvkZRect a = walked->GetLayerTotalRect(), b = fresh->GetLayerTotalRect();
        EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
            << "step " << kSteps[i] << " after " << kBefore[i] << ": (" << a.left << ", " << a.top << ", " << a.right
            << ", " << a.bottom << ") against (" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom
            << ")";
        EXPECT_DOUBLE_EQ(walked->GetDispZoom(), fresh->GetDispZoom()) << kSteps[i];
        EXPECT_EQ(walked->EnableBCTScrollHor(), fresh->EnableBCTScrollHor()) << kSteps[i];
        EXPECT_EQ(walked->EnableBCTScrollVer(), fresh->EnableBCTScrollVer()) << kSteps[i];
    }
}

TEST_F(ImageScrollTest, GearScrollsOtherPanesByFraction)
{
    parent.reset(new PaneParent(800, 300));
    ExposedPane* a = parent->AddPane(0, CRect(0, 0, 400, 300), true);
    ExposedPane* b = parent->AddPane(1, CRect(400, 0, 800, 300), true);
    a->LoadTccbImage(Picture(1000, 100), 1.0);
    b->LoadTccbImage(Picture(2000, 100), 1.0);
    a->DisplayReal();
    b->DisplayReal();
    Scroll(a, WM_HSCROLL, SB_TOP);
    Scroll(b, WM_HSCROLL, SB_TOP);
    ASSERT_DOUBLE_EQ(a->GetPerScrollPos(0), 0.0);
    ASSERT_DOUBLE_EQ(b->GetPerScrollPos(0), 0.0);

    // Pane 0's span is 600: 30 page steps reach 0.5; pane 1 (span 1600)
    // follows to 0.5 of its own span.
    TestApp().SetVLBGearCheck(1);
    for (int i = 0; i < 30; ++i)
        Scroll(a, WM_HSCROLL, SB_PAGERIGHT);
    EXPECT_DOUBLE_EQ(a->GetPerScrollPos(0), 0.5);
    // One page step is 10 / 600 of pane 0's span, which is 26.67 positions in pane 1. Rounding
    // that to 27 on each step would end at 810 after 30 steps, so the fraction must be carried on
    // unrounded to reach 800.
    EXPECT_NEAR(b->GetPerScrollPos(0), 0.5, 1e-9);
    EXPECT_NEAR(Info(b, SB_HORZ).nPos, 800, 1);

    // Shift held: the others stay.
    const int before = Info(b, SB_HORZ).nPos;
    // The asynchronous key state may lag behind the key event, so the test waits for it to change
    // both after the press and after the release.
    Key(VK_SHIFT, true);
    ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }));
    Scroll(a, WM_HSCROLL, SB_PAGERIGHT);
    Key(VK_SHIFT, false);
    ASSERT_TRUE(corvane_test::PumpUntil([]() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
    EXPECT_EQ(Info(b, SB_HORZ).nPos, before);
    EXPECT_EQ(Info(a, SB_HORZ).nPos, 310);

    // The absolute form sets the others to this pane's fraction.
    a->SyncScrollBar(a, 3);
    EXPECT_NEAR(b->GetPerScrollPos(0), 310.0 / 600.0, 1.0 / 1600);
}

TEST_F(ImageScrollTest, PressTrackingEndsWithTheButtonUp)
{
    parent.reset(new PaneParent(400, 300));
    ExposedPane* w = parent->AddPane(0, CRect(0, 0, 400, 300), true);
    w->LoadTccbImage(Picture(1200, 100), 1.0);
    w->DisplayReal();
    // The call below returns at once only with the button up, so a button really held down during
    // the run stops the test here.
    ASSERT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    const int pos = Info(w, SB_HORZ).nPos;
    w->TrackScrollBarPress(0, CPoint(5, 290));  // returns at once: no button held
    EXPECT_EQ(Info(w, SB_HORZ).nPos, pos);
}

}  // namespace capp_image_wnd_scroll_test
}  // namespace
