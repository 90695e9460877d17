// The full-screen window and its palette on real windows: automatic
// rotation, the slide show over a folder of pictures, margin and
// background, keys and menu, and the palette's buttons.
#include "CDlgAppFullscreen.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "FullscreenFixtures.h"
#include "OvkYTccb.h"
#include "OvkZTccb.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using dialogs_test::ClickItem;
using dialogs_test::ItemEnabled;

namespace {
namespace cdlg_app_fullscreen_test {

// A list of picture files with a slide position, as the application
// view's grid gives them.
class ListSource : public CBCT_FullscreenSource {
public:
    explicit ListSource(std::vector<std::string> paths) : m_paths(std::move(paths)) { }
    ~ListSource() override { Release(); }

    // Attach has to come before the first Show, which returns FALSE as long as no window is set.
    void Attach(CDlgAppFullscreen* window) { m_window = window; }
    int Position() const { return m_position; }

    // Reads the picture, hands it to the window with its place in the list, and only then drops
    // the previous buffer. An index outside the list is refused before anything changes, so the
    // position and the shown picture stay as they were.
    BOOL Show(int index)
    {
        if (index < 0 || index >= static_cast<int>(m_paths.size()) || m_window == nullptr)
            return FALSE;
        m_position = index;
        OvkZTccb* buffer = CBCT_Calc::ReadImageFile(m_paths[index].c_str(), 0, 0, -1, -1);
        CBCT_FileData record(m_paths[index].c_str());
        m_window->SetImageTCCB(buffer, &record, m_paths[index].c_str());
        m_window->SetPictNum(index, static_cast<int>(m_paths.size()));
        // The old buffer may go only now: until SetImageTCCB has passed the new one, the window
        // still draws from the old.
        Release();
        m_shown = buffer;  // the window borrows it
        return TRUE;
    }

    // Moves the position before reading it, so the window can fetch a slide ahead of the one on
    // screen. With four files and the position at 2, the first call gives paths[3]; the next gives
    // paths[0] when wrap is set, otherwise an empty string.
    CString GetNextFullscreenFile(CBCT_FileData* record, int wrap) override
    {
        const int count = static_cast<int>(m_paths.size());
        ++m_position;
        if (m_position >= count) {
            if (!wrap) {
                // The position rests one past the last file, here 4 of 4, so StepBack leads to 3,
                // the last picture. Further calls without wrap come back to the same value instead
                // of counting on.
                m_position = count;
                return CString();
            }
            m_position = 0;
        }
        record->SetPath(m_paths[m_position].c_str());
        return m_paths[m_position].c_str();
    }
    // Changes the position without showing anything, unlike SelectPrevPicture. It undoes one
    // GetNextFullscreenFile: 2 becomes 1, and 0 goes round to the last file.
    void StepBack() override { m_position = m_position > 0 ? m_position - 1 : static_cast<int>(m_paths.size()) - 1; }
    BOOL SelectFirstPicture() override { return Show(0); }
    BOOL SelectPrevPicture() override
    {
        return Show(m_position > 0 ? m_position - 1 : static_cast<int>(m_paths.size()) - 1);
    }
    // On the last picture without wrap this returns FALSE and leaves the position alone, whereas
    // GetNextFullscreenFile moves it past the end.
    BOOL SelectNextPicture(int wrap) override
    {
        if (m_position + 1 < static_cast<int>(m_paths.size()))
            return Show(m_position + 1);
        return wrap ? Show(0) : FALSE;
    }
    BOOL SelectLastPicture() override { return Show(static_cast<int>(m_paths.size()) - 1); }
    void DisplayImage(const CString&, CBCT_FileData*) override { }
    // Keeps each report as "path:class", so a test can check both which file was reported and how
    // often.
    void UpdateFileData(const CString& path, CBCT_FileData* record) override
    {
        updated.push_back(std::string(static_cast<const char*>(path)) + ":" + std::to_string(record->m_nColorClass));
    }

    std::vector<std::string> updated;

private:
    // Clearing the pointer after the delete lets Show and the destructor both call this without
    // freeing a buffer twice.
    void Release()
    {
        if (m_shown != nullptr)
            CBCT_Calc::DeleteTccb(m_shown);
        m_shown = nullptr;
    }
    std::vector<std::string> m_paths;
    int m_position = 0;
    CDlgAppFullscreen* m_window = nullptr;  // not owned
    OvkZTccb* m_shown = nullptr;            // owned
};

// Gives each test the same starting options, empty collections and four small pictures. Tests open
// the window themselves through Open, because several must change an option first.
class FullscreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        if (!fullscreen_test::CanWriteBmp())
            GTEST_SKIP() << "ImageMagick is missing: no pictures to show";
        // The options belong to the application object and outlast a single test. Setting them all
        // here keeps a value left by one test, such as m_nSelectMonitor, from reaching the next.
        CBCT_OptionData& o = TestApp().GetOptionData();
        o.m_nMarginColor = 0;
        o.m_nDispMargin = 0;
        o.m_nAutoRotate = 0;
        o.m_nAutoDirection = 0;
        o.m_nPlayInterval = 1;
        o.m_nLoop = 0;
        o.m_nSelectMonitor = 0;
        o.m_nClassType = 0;
        TestApp().GetCollection(0).RemoveAll();
        TestApp().GetCollection(1).RemoveAll();
        // Four pictures of 48 by 32 pixels in different plain colours. Their index in paths is
        // also their position in a ListSource built from paths, which the tests rely on when they
        // compare the two.
        const fullscreen_test::Rgb colours[4] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}};
        for (int i = 0; i < 4; ++i) {
            paths.push_back(temp.File("slide" + std::to_string(i) + ".bmp"));
            ASSERT_TRUE(fullscreen_test::WriteBmp(paths.back(), 48, 32, colours[i]));
        }
        // Reads one picture back before any window exists, so that a reader that does not work is
        // reported here and not as a puzzling window failure later.
        OvkZTccb* check = CBCT_Calc::ReadImageFile(paths[0].c_str(), 0, 0, -1, -1);
        ASSERT_NE(check, nullptr) << "the fixture's pictures must read back: " << paths[0];
        CBCT_Calc::DeleteTccb(check);
    }
    void TearDown() override
    {
        // The window deletes itself when closed, so the pointer may be stale here. It is only
        // compared with GetShown, and used when that still names the same window.
        if (window != nullptr && CDlgAppFullscreen::GetShown() == window)
            window->DestroyWindow();
        window = nullptr;
        // Puts back the browse status and view that the light box tests change, since they too
        // belong to the application.
        TestApp().SetBrowseStatus(0x201);
        TestApp().SetBCTCurrentView(0);
    }

    // Sets the feather and the source before Create, so both are in place when the window and its
    // palette are built. The size is given afterwards, and the short Settle lets the messages that
    // follow be handled before the test goes on.
    CDlgAppFullscreen* Open(ListSource& source, int feather = 0, int width = 400, int height = 300)
    {
        window = new CDlgAppFullscreen();
        window->SetThumbFeather(feather);
        window->SetSource(&source);
        source.Attach(window);
        EXPECT_TRUE(window->Create(IDD_APP_FULLSCREEN, nullptr));
        window->MoveWindow(0, 0, width, height);
        dialogs_test::Settle(50);
        return window;
    }

    // Gives a null handle once the palette is gone, but needs an open window.
    HWND Pallet() const { return window->GetPallet() != nullptr ? window->GetPallet()->GetSafeHwnd() : nullptr; }

    // The path as the window reports it. Tests compare it with source.Position(), because the two
    // can differ while a slide is fetched ahead.
    std::string Shown() const { return static_cast<const char*>(window->GetFilePath()); }

    EngineHost engine;  // the picture reader
    corvane_test::TempFolder temp;
    std::vector<std::string> paths;
    CDlgAppFullscreen* window = nullptr;  // deletes itself
};

// A picture of the full-screen window with its palette drawn in at the
// palette's place (the palette is a window of its own, owned by the view).
std::string ShotWithPallet(CDlgAppFullscreen* window, const std::string& name)
{
    // The view and the palette are captured separately, then the palette's pixels are copied over
    // the view's picture at the place the palette has on the screen.
    HWND view = window->GetSafeHwnd();
    HWND pallet = window->GetPallet()->GetSafeHwnd();
    // Both windows are painted at once here, so neither capture holds an outdated picture after a
    // change of layout or colour.
    for (HWND hwnd : {view, pallet})
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    dialogs_test::Settle(150);
    corvane_test::WindowPicture shot = corvane_test::CaptureWindow(view);
    const corvane_test::WindowPicture strip = corvane_test::CaptureWindow(pallet, false);
    RECT at = {};
    GetWindowRect(pallet, &at);
    // The palette's corner is turned from screen into client coordinates of the view. For a
    // borderless 400 by 300 view, a strip of 100 by 50 at the bottom right would start at (300,
    // 250).
    POINT origin = {at.left, at.top};
    ScreenToClient(view, &origin);
    for (int y = 0; y < strip.height; ++y)
        for (int x = 0; x < strip.width; ++x) {
            const int tx = origin.x + x, ty = origin.y + y;
            // Palette pixels that fall outside the view are dropped; without this test the index
            // would leave the pixel array or land in a neighbouring row.
            if (tx >= 0 && ty >= 0 && tx < shot.width && ty < shot.height)
                shot.pixels[static_cast<size_t>(ty) * shot.width + tx] =
                    strip.pixels[static_cast<size_t>(y) * strip.width + x];
        }
    return corvane_test::SavePicturePng(shot, name);
}

}  // namespace cdlg_app_fullscreen_test
using cdlg_app_fullscreen_test::FullscreenFixture;
}  // namespace

TEST_F(FullscreenFixture, AutomaticRotationTurnsToTheScreen)
{
    using namespace cdlg_app_fullscreen_test;
    TestApp().GetOptionData().m_nAutoRotate = 1;
    const std::string landscape = temp.File("l.bmp"), portrait = temp.File("p.bmp"), square = temp.File("s.bmp");
    ASSERT_TRUE(fullscreen_test::WriteBmp(landscape, 40, 20, {10, 20, 30}));
    ASSERT_TRUE(fullscreen_test::WriteBmp(portrait, 20, 40, {10, 20, 30}));
    ASSERT_TRUE(fullscreen_test::WriteBmp(square, 30, 30, {10, 20, 30}));
    struct Case {
        int width, height;
        const std::string* picture;
        bool turned;
    };
    // A picture is turned when its orientation differs from the window's: 20 by 40 turns in a 400
    // by 300 window, 40 by 20 does not. Square pictures stay as they are. A square window matches
    // neither orientation, so both oblong pictures are turned in it.
    const Case cases[] = {
        {400, 300, &landscape, false}, {400, 300, &portrait, true},  {400, 300, &square, false},
        {300, 400, &landscape, true},  {300, 400, &portrait, false}, {300, 400, &square, false},
        {300, 300, &landscape, true},  {300, 300, &portrait, true},  {300, 300, &square, false},
    };
    ListSource source(paths);
    Open(source);
    // The window goes on using the buffers it was given, so they are collected here and freed
    // after it is destroyed.
    std::vector<OvkZTccb*> buffers;
    for (const Case& c : cases) {
        // The new size is set before the picture, so that the choice to turn is made against this
        // case's window.
        window->MoveWindow(0, 0, c.width, c.height);
        OvkZTccb* buffer = CBCT_Calc::ReadImageFile(c.picture->c_str(), 0, 0, -1, -1);
        ASSERT_NE(buffer, nullptr);
        buffers.push_back(buffer);
        CBCT_FileData record(c.picture->c_str());
        window->SetImageTCCB(buffer, &record, c.picture->c_str());
        const bool turned = window->GetRotatedPicture() != nullptr;
        EXPECT_EQ(turned, c.turned) << c.width << "x" << c.height << " " << *c.picture;
        if (turned) {
            // A quarter turn swaps the sides: 20 by 40 must come out as 40 by 20.
            const OvkZRect in = buffer->GetRect(), out = window->GetRotatedPicture()->GetRect();
            EXPECT_EQ(out.right - out.left, in.bottom - in.top);
            EXPECT_EQ(out.bottom - out.top, in.right - in.left);
        }
    }
    // Without automatic rotation the zoom and position stay.
    TestApp().GetOptionData().m_nAutoRotate = 0;
    // Step 16 is set by hand, so finding it again after the next SetImageTCCB proves that the new
    // picture did not reset the zoom.
    window->GetPictureWnd().ZoomPicture(16, CPoint(-1, -1), 1);
    CBCT_FileData record(landscape.c_str());
    window->SetImageTCCB(buffers[0], &record, landscape.c_str());
    EXPECT_EQ(window->GetRotatedPicture(), nullptr);
    EXPECT_EQ(window->GetPictureWnd().GetZoomStep(), 16);
    // The window goes first, then the buffers it borrowed. Clearing the member tells TearDown
    // there is nothing left to close.
    window->DestroyWindow();
    window = nullptr;
    for (OvkZTccb* buffer : buffers)
        CBCT_Calc::DeleteTccb(buffer);
}

TEST_F(FullscreenFixture, SlideShowStopsAfterTheLastPictureAndNextFollowsTheScreen)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source);
    source.Show(0);
    // m_nLoop is 0 from SetUp, so the show has to end by itself after paths[3]. While it runs, the
    // palette's next button is disabled.
    ClickItem(Pallet(), IDC_PAL_PLAY);
    EXPECT_TRUE(window->IsAutoPlay());
    EXPECT_FALSE(ItemEnabled(Pallet(), IDC_PAL_NEXT));
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return !window->IsAutoPlay(); }, 10000));
    EXPECT_EQ(Shown(), paths[3]);
    // Running off the end leaves the source at 4, so 3 means the position was brought back to the
    // picture on the screen.
    EXPECT_EQ(source.Position(), 3);
    EXPECT_FALSE(window->GetPallet()->HasTimerThread());
    EXPECT_EQ(window->GetNextSlide(), nullptr);
    EXPECT_TRUE(ItemEnabled(Pallet(), IDC_PAL_NEXT));
    // No tick is acted on after the stop.
    const std::string after = Shown();
    // Waits long enough for a late tick to arrive, so that one still acted on would change the
    // path.
    dialogs_test::Settle(1300);
    EXPECT_EQ(Shown(), after);
    // 50036 is the next command, the one KeyCommand gives for the right arrow key. From position 3
    // it can reach paths[0] only by asking the source to wrap.
    SendMessageA(window->GetSafeHwnd(), WM_COMMAND, 50036, 0);
    dialogs_test::Settle(50);
    EXPECT_EQ(Shown(), paths[0]) << "next after the last wraps to the first";
}

TEST_F(FullscreenFixture, StopInTheMiddleLeavesThePositionOnTheScreen)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source);
    source.Show(0);
    ClickItem(Pallet(), IDC_PAL_PLAY);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return Shown() == paths[1]; }, 6000));
    // The same button starts and stops the show.
    ClickItem(Pallet(), IDC_PAL_PLAY);
    EXPECT_FALSE(window->IsAutoPlay());
    // During play the source runs ahead of the screen by the slide already fetched, so the stop
    // has to step it back. Were it left at 2, the next command below would show paths[3] and skip
    // a picture.
    EXPECT_EQ(source.Position(), 1);
    SendMessageA(window->GetSafeHwnd(), WM_COMMAND, 50036, 0);
    dialogs_test::Settle(50);
    EXPECT_EQ(Shown(), paths[2]);
}

TEST_F(FullscreenFixture, PlayOnTheLastPictureEndsAtOnce)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source);
    source.Show(3);
    ClickItem(Pallet(), IDC_PAL_PLAY);
    // With nothing after position 3 there is no slide to wait for, so the timer thread must end
    // without any picture change, and the position must again be 3 and not 4.
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return !window->GetPallet()->HasTimerThread(); }, 3000));
    EXPECT_FALSE(window->IsAutoPlay());
    EXPECT_EQ(Shown(), paths[3]);
    EXPECT_EQ(source.Position(), 3);
}

TEST_F(FullscreenFixture, DoubleClickQueuedBeforeAStepClosesTheWindowDuringIt)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source);
    source.Show(0);
    // Posted, not sent: the double click stays in the queue until SetNextData handles messages in
    // the middle of its step, and so closes the window while that call is still running.
    PostMessageA(window->GetPictureWnd().GetSafeHwnd(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 10));
    CDlgAppFullscreen* stepping = window;
    // The window object may no longer exist when this returns. The checks below therefore ask only
    // the static GetShown and the source.
    EXPECT_EQ(stepping->SetNextData(), 1);
    EXPECT_EQ(CDlgAppFullscreen::GetShown(), nullptr);
    EXPECT_EQ(source.Position(), 0) << "the step touched nothing after the close";
    window = nullptr;
}

TEST_F(FullscreenFixture, UnreadableSlideLeavesTheNextSlideEmptyAndPlayGoesOn)
{
    using namespace cdlg_app_fullscreen_test;
    // SetUp reads back only paths[0], so the second file can be spoilt here without disturbing it.
    ASSERT_TRUE(corvane_test::WriteWholeFile(paths[1], "broken", 6));
    ListSource source(paths);
    Open(source);
    source.Show(0);
    // The first step fetches paths[1], which cannot be read, and leaves no next slide; it still
    // returns 1, so play would continue. The second step has nothing to show, passes over the gap
    // and fetches paths[2].
    EXPECT_EQ(window->SetNextData(), 1);
    EXPECT_EQ(window->GetNextSlide(), nullptr);
    EXPECT_EQ(window->SetNextData(), 1);
    EXPECT_NE(window->GetNextSlide(), nullptr);
    EXPECT_EQ(Shown(), paths[0]) << "the empty slide showed nothing new";
}

TEST_F(FullscreenFixture, MarginAndBackgrounds)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source, 0, 400, 300);
    source.Show(0);
    TestApp().GetOptionData().m_nDispMargin = 1;
    // A changed option reaches an open window through InitOption, which is why it is called after
    // each change of the margin.
    window->InitOption();
    CRect picture;
    window->GetPictureWnd().GetWindowRect(&picture);
    window->ScreenToClient(&picture);
    // The margin here is a twentieth of each side: 400 / 20 = 20 at the left and right, 300 / 20 =
    // 15 above and below, which leaves 20 to 380 and 15 to 285.
    EXPECT_EQ(picture, CRect(20, 15, 380, 285));
    // The colours in the order of the background numbers 0, 1 and 2: black, grey and white.
    const unsigned expected[3] = {0x000000, 0x696969, 0xFFFFFF};
    for (int colour = 0; colour < 3; ++colour) {
        window->ChangeBKMode(colour, 1);
        RedrawWindow(window->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        dialogs_test::Settle(50);
        const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(window->GetSafeHwnd());
        ASSERT_GT(shot.width, 10);
        // Point (5, 5) lies in the margin. Point (200, 20) is inside the picture window, yet above
        // the picture: 48 by 32 fitted into 360 by 270 gives 360 by 240, which when centred leaves
        // 15 rows free, so the picture starts at y = 30.
        EXPECT_EQ(shot.At(5, 5), expected[colour]) << colour;
        EXPECT_EQ(shot.At(200, 20), expected[colour]) << "picture window above the fitted picture";
    }
    TestApp().GetOptionData().m_nDispMargin = 0;
    window->InitOption();
    window->GetPictureWnd().GetWindowRect(&picture);
    window->ScreenToClient(&picture);
    EXPECT_EQ(picture, CRect(0, 0, 400, 300));
    dialogs_test::Shot(window->GetSafeHwnd(), "fullscreen_window");
    ShowWindow(Pallet(), SW_SHOW);
    // Mode 0 is the full layout with the delete button; mode 1 is the compact one, which drops
    // that button but keeps play.
    window->GetPallet()->ChangeMiniMode(0);
    EXPECT_TRUE(dialogs_test::ItemVisible(Pallet(), IDC_PAL_DELETE));
    EXPECT_FALSE(ShotWithPallet(window, "fullscreen_window_pallet_full").empty());
    window->GetPallet()->ChangeMiniMode(1);
    EXPECT_FALSE(dialogs_test::ItemVisible(Pallet(), IDC_PAL_DELETE));
    EXPECT_TRUE(dialogs_test::ItemVisible(Pallet(), IDC_PAL_PLAY));
    // Both layouts sit at the bottom-right corner of the view.
    CRect view, strip;
    window->GetWindowRect(&view);
    GetWindowRect(Pallet(), &strip);
    EXPECT_EQ(strip.right, view.right);
    EXPECT_EQ(strip.bottom, view.bottom);
    EXPECT_FALSE(ShotWithPallet(window, "fullscreen_window_pallet_compact").empty());
}

TEST_F(FullscreenFixture, LightBoxShowReadsOneOfOneAndRefusesNavigation)
{
    using namespace cdlg_app_fullscreen_test;
    // Status 4 together with view 6 makes IsEnableVBLSlideShow true. Both are set before Open so
    // that the palette is built under them.
    TestApp().SetBrowseStatus(4);
    TestApp().SetBCTCurrentView(6);
    ASSERT_TRUE(TestApp().IsEnableVBLSlideShow());
    ListSource source(paths);
    Open(source, 1);
    // The source passes index 2 of 4 to SetPictNum, which would normally read 3 of 4. In this mode
    // the palette must say 1 of 1 instead.
    source.Show(2);
    EXPECT_EQ(window->GetPallet()->GetPictNumber(), 1);
    EXPECT_EQ(window->GetPallet()->GetPictCount(), 1);
    for (int id : {IDC_PAL_FIRST, IDC_PAL_PREV, IDC_PAL_PLAY, IDC_PAL_NEXT, IDC_PAL_LAST})
        EXPECT_FALSE(ItemEnabled(Pallet(), id)) << id;
    window->BuildContextMenu();
    for (UINT id : {50033u, 50034u, 50035u, 50036u, 50037u})
        EXPECT_TRUE(GetMenuState(window->GetContextMenu(), id, MF_BYCOMMAND) & MF_GRAYED) << id;
}

TEST_F(FullscreenFixture, KeysAndMenuFollowTheStatusAndThePlay)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source);
    source.Show(1);
    BOOL refused = FALSE;
    // KeyCommand gives the command number for a key, 0 for a key without a command, and -1 with
    // refused set for a known key that is barred at the moment.
    EXPECT_EQ(window->KeyCommand(VK_RIGHT, &refused), 50036);
    EXPECT_EQ(window->KeyCommand('1', &refused), 50038);
    EXPECT_EQ(window->KeyCommand(VK_ESCAPE, &refused), 50050);
    EXPECT_EQ(window->KeyCommand('Z', &refused), 0);
    TestApp().SetBrowseStatus(4);
    for (UINT key :
         {VK_BACK, VK_PRIOR, VK_LEFT, VK_UP, VK_RETURN, VK_NEXT, VK_RIGHT, VK_DOWN, VK_SPACE, VK_END, VK_HOME}) {
        EXPECT_EQ(window->KeyCommand(key, &refused), -1) << key;
        EXPECT_TRUE(refused);
    }
    EXPECT_EQ(window->KeyCommand('R', &refused), 50043) << "light box refuses navigation only";
    window->BuildContextMenu();
    EXPECT_TRUE(GetMenuState(window->GetContextMenu(), 50036, MF_BYCOMMAND) & MF_GRAYED);
    TestApp().SetBrowseStatus(0x201);

    TestApp().GetOptionData().m_nSelectMonitor = 1;
    // No show has been started here: GetAutoPlay is true because of m_nSelectMonitor alone, which
    // sets it apart from IsAutoPlay.
    EXPECT_TRUE(window->GetAutoPlay());
    // These keys set a class or collection, rotate or delete. They are barred in this mode, digits
    // on the number pad included, while moving between pictures stays possible.
    for (UINT key : {UINT('1'), UINT('2'), UINT('3'), UINT('4'), UINT('A'), UINT('6'), UINT('B'), UINT('9'), UINT('R'),
                     UINT('7'), UINT('L'), UINT(VK_DELETE), UINT(VK_NUMPAD1), UINT(VK_NUMPAD7)}) {
        EXPECT_EQ(window->KeyCommand(key, &refused), -1) << key;
        EXPECT_TRUE(refused);
    }
    window->BuildContextMenu();
    HMENU menu = window->GetContextMenu();
    for (UINT id : {50038u, 50039u, 50040u, 50041u, 50042u, 50043u, 50044u, 50049u})
        EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    // GetMenuState returns all bits set for an id that the menu does not have, so these checks
    // also prove that the three entries exist.
    for (UINT id : {50036u, 50045u, 50050u})
        EXPECT_FALSE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    EXPECT_TRUE(GetMenuState(menu, 50032, MF_BYCOMMAND) & MF_CHECKED) << "palette shown in its full layout";
    TestApp().GetOptionData().m_nSelectMonitor = 0;

    // Without a palette the commands do nothing.
    window->GetPallet()->DestroyWindow();
    EXPECT_EQ(window->GetPallet(), nullptr);
    EXPECT_EQ(std::string(window->GetFilePath()), "");
    EXPECT_FALSE(window->GetAutoPlay());
    // 50050 is the command of the Escape key and 50036 the next command. Neither may close or
    // change the window once its palette is gone.
    SendMessageA(window->GetSafeHwnd(), WM_COMMAND, 50050, 0);
    SendMessageA(window->GetSafeHwnd(), WM_COMMAND, 50036, 0);
    EXPECT_EQ(CDlgAppFullscreen::GetShown(), window);
}

TEST_F(FullscreenFixture, PalletZoomListNumberAndSelectMonitor)
{
    using namespace cdlg_app_fullscreen_test;
    ListSource source(paths);
    Open(source);
    source.Show(2);
    HWND zoom = GetDlgItem(Pallet(), IDC_PAL_ZOOM);
    // One entry for the fitted size and 23 zoom steps, 0 to 22. The fitted size comes first, so
    // step n is entry n + 1: step 22 selects entry 23, the last.
    EXPECT_EQ(SendMessageA(zoom, CB_GETCOUNT, 0, 0), 24);
    // The picture window posts its zoom changes to the view.
    for (int step : {0, 5, 14, 22}) {
        window->GetPictureWnd().ZoomPicture(step, CPoint(-1, -1), 1);
        ASSERT_TRUE(corvane_test::PumpUntil([&] { return SendMessageA(zoom, CB_GETCURSEL, 0, 0) == step + 1; }, 2000))
            << step;
    }
    window->GetPictureWnd().DisplayFit();
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return SendMessageA(zoom, CB_GETCURSEL, 0, 0) == 0; }, 2000));
    // Show passes the index 2, and the palette counts from one, hence 3.
    EXPECT_EQ(window->GetPallet()->GetPictNumber(), 3);
    EXPECT_EQ(window->GetPallet()->GetPictCount(), 4);
    // The first window must be gone before Open stores the second one in the same member.
    window->DestroyWindow();
    window = nullptr;

    TestApp().GetOptionData().m_nSelectMonitor = 1;
    ListSource second(paths);
    Open(second);
    second.Show(0);
    EXPECT_FALSE(ItemEnabled(Pallet(), IDC_PAL_CLASS_R));
    ClickItem(Pallet(), IDC_PAL_PLAY);
    EXPECT_TRUE(window->IsAutoPlay());
    ClickItem(Pallet(), IDC_PAL_PLAY);
    EXPECT_FALSE(window->IsAutoPlay());
    // Checked after a show has been started and stopped: the stop enables the buttons again, but
    // those barred by m_nSelectMonitor have to stay disabled.
    for (int id : {IDC_PAL_CLASS_R, IDC_PAL_CLASS_Y, IDC_PAL_CLASS_B, IDC_PAL_COL_A, IDC_PAL_COL_B, IDC_PAL_ROTATE,
                   IDC_PAL_DELETE})
        EXPECT_FALSE(ItemEnabled(Pallet(), id)) << id;
    EXPECT_TRUE(ItemEnabled(Pallet(), IDC_PAL_NEXT));
    TestApp().GetOptionData().m_nSelectMonitor = 0;
}

TEST_F(FullscreenFixture, ClassOnReadOnlyFolderIsRefusedAndKeepsTheButtons)
{
    using namespace cdlg_app_fullscreen_test;
    const std::string folder = temp.File("ro");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\pic.bmp";
    ASSERT_TRUE(fullscreen_test::WriteBmp(file, 20, 10, {1, 2, 3}));
    std::vector<std::string> list = {paths[0], file};
    ListSource source(list);
    Open(source);
    // The first picture lies in an ordinary folder. Setting its class must work and be reported
    // once, which gives the refusals below something to be measured against.
    source.Show(0);
    HWND red = GetDlgItem(Pallet(), IDC_PAL_CLASS_R);
    SendMessageA(red, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(red, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(window->GetFileData()->m_nColorClass, 2);
    ASSERT_EQ(source.updated.size(), 1u);
    EXPECT_EQ(source.updated[0], paths[0] + ":2");

    source.Show(1);
    // Wine keeps no read-only mark on folders: the folder reads as
    // read-only through the palette's attribute reader.
    static std::string readOnly;
    // The reader below is a plain function pointer, so its lambda cannot capture the folder and
    // finds it in this static. The assignment is separate because a static's initialiser would run
    // just once.
    readOnly = folder;
    CDlgAppFullscreenPallet::SetAttributeReaderForTest([](const char* path) -> DWORD {
        DWORD attributes = GetFileAttributesA(path);
        // Only the folder itself gets the mark; the picture in it keeps its real attributes, so
        // the refusal must come from looking at the folder.
        if (attributes != INVALID_FILE_ATTRIBUTES && dialogs_test::SameNoCase(path, readOnly))
            attributes |= FILE_ATTRIBUTE_READONLY;
        return attributes;
    });
    const std::string refused = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(40032));
    {
        // The palette itself (a dialog) may be activated again meanwhile:
        // only the boxes with the refusal count.
        corvane_test::DialogAnswerer answerer(IDOK);
        answerer.Skip(Pallet());
        auto refusals = [&] { return std::count(answerer.Texts().begin(), answerer.Texts().end(), refused); };
        // A click on the button and a direct ChangeClass are two ways to the same refusal. Each
        // must bring up exactly one box, so the count goes from 1 to 2.
        SendMessageA(red, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessageA(red, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(refusals(), 1);
        window->GetPallet()->ChangeClass(4);
        EXPECT_EQ(refusals(), 2);
    }
    // The reader is held outside the window and would stay in force for later tests if it were not
    // taken out here.
    CDlgAppFullscreenPallet::SetAttributeReaderForTest(nullptr);
    // FromHandlePermanent finds only an object already attached to the handle, never a temporary
    // CWnd, which is what makes the cast to the button's class possible.
    CBCT_ClassButton* button = static_cast<CBCT_ClassButton*>(CWnd::FromHandlePermanent(red));
    ASSERT_NE(button, nullptr);
    // A refused class must leave no trace: the button is not checked, the record keeps -1, and the
    // source still has the one report from the first picture.
    EXPECT_FALSE(button->GetBCTCheck());
    EXPECT_EQ(window->GetFileData()->m_nColorClass, -1);
    EXPECT_EQ(source.updated.size(), 1u);
}

TEST_F(FullscreenFixture, DeleteFromCollectionAGridTakesTheFileOutOnly)
{
    using namespace cdlg_app_fullscreen_test;
    // Added before the picture is shown, so that its record carries the mark. m_nCollection holds
    // one bit per collection: 1 for the first, 2 for the second.
    TestApp().GetCollection(0).Add(paths[2].c_str());
    ListSource source(paths);
    Open(source, 2);
    source.Show(2);
    EXPECT_EQ(window->GetFileData()->m_nCollection & 1, 1);
    // With feather 2 the delete button removes the entry from the collection and empties the view,
    // but the file stays on the disk.
    ClickItem(Pallet(), IDC_PAL_DELETE);
    EXPECT_TRUE(corvane_test::PathExists(paths[2]));
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 0);
    EXPECT_EQ(std::string(window->GetFilePath()), "");

    // Collections through the palette: A on and off, B by SetCollection.
    source.Show(1);
    ClickItem(Pallet(), IDC_PAL_COL_A);
    ASSERT_EQ(TestApp().GetCollection(0).GetSize(), 1);
    ClickItem(Pallet(), IDC_PAL_COL_A);
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 0);
    // Called twice on purpose: SetCollection adds without toggling and without a second entry,
    // whereas the palette's button switches the membership on and off.
    window->SetCollection(2);
    window->SetCollection(2);
    EXPECT_EQ(TestApp().GetCollection(1).GetSize(), 1);
    EXPECT_EQ(window->GetFileData()->m_nCollection, 2);
}
