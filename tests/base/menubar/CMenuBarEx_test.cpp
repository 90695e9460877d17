/*
 * Drives the menu bar with made-up key and mouse messages and real popup menus, first in a plain
 * frame and then in an MDI frame. Keys go straight into TranslateFrameMessage, and the tests read
 * back the tracking state, the current item, the layout and the drawn pixels. An open popup runs
 * its own message loop and holds up the call that opened it. What happens during that time is
 * therefore queued with RunLater before the popup opens, and something queued must also close it.
 */
#include "menubar/CMenuBarEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../BaseTestApp.h"
#include "afxdoc.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

using corvane_test::PumpUntil;
using corvane_test::RunLater;

namespace {
namespace cmenu_bar_ex_test {

// A frame that hands its keys to its menu bar first, as the browse frame does.
class BarFrame : public CFrameWnd {
public:
    CMenuBarEx bar;
    // The command ids in order of arrival, noted before the base class handles them, so a command
    // without a handler is recorded too.
    std::vector<UINT> commands;
    BOOL PreTranslateMessage(MSG* msg) override { return bar.TranslateFrameMessage(msg); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    void PostNcDestroy() override { }  // the test owns the object
};

// Builds four popups and one plain command. The tests count on the positions: File is 0, Edit 1,
// View 2, Help 3 and "Go&" 4.
HMENU MakeMenu()
{
    HMENU menu = ::CreateMenu();
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuA(file, MF_STRING, 100, "&New");
    // Recent has to stay the second entry of File: the test of the Right key presses Down once for
    // New and twice for this submenu.
    HMENU recent = ::CreatePopupMenu();
    ::AppendMenuA(recent, MF_STRING, 110, "one.jpg");
    ::AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HMENU edit = ::CreatePopupMenu();
    ::AppendMenuA(edit, MF_STRING, 200, "&Copy");
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    HMENU view = ::CreatePopupMenu();
    ::AppendMenuA(view, MF_STRING, 300, "&Thumbnails");
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
    HMENU help = ::CreatePopupMenu();
    ::AppendMenuA(help, MF_STRING, 400, "About");
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "Help");
    ::AppendMenuA(menu, MF_STRING, 500, "Go&");
    return menu;
}

// The window is opened by each test and not in SetUp, because the docking side and the width
// differ between tests.
struct BarTest : ::testing::Test {
    BarFrame frame;
    // A failed assertion in here leaves Open but not the test that called it, so the test goes on
    // to its own checks.
    void Open(DWORD align = CBRS_ALIGN_TOP, int width = 600)
    {
        TestApp();
        // The cursor stays away from the bar: a popup shown under it would
        // report mouse moves over the items.
        ::SetCursorPos(1200, 1000);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "menu bar frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, width, 300,
                                   nullptr, nullptr));
        ASSERT_TRUE(frame.bar.Create(&frame, WS_CHILD | WS_VISIBLE | align | CBRS_SIZE_DYNAMIC));
        ASSERT_TRUE(frame.bar.SetMenuBar(MakeMenu()));
        // The layout gives the items their rectangles, which ItemCentre and several tests read.
        frame.RecalcLayout();
        frame.UpdateWindow();
    }
    void TearDown() override
    {
        if (frame.GetSafeHwnd())
            frame.DestroyWindow();
    }
    // Hands a key to the bar without the message queue and returns whether the bar took it. If the
    // key opens a popup, the call returns after that popup has closed.
    BOOL Key(UINT message, UINT key, bool alt)
    {
        MSG msg = {};
        msg.hwnd = frame.GetSafeHwnd();
        msg.message = message;
        msg.wParam = key;
        // The low bits hold a repeat count of 1, and bit 29 is the flag with which Windows marks a
        // key pressed while Alt is held.
        msg.lParam = 1 | (alt ? (1 << 29) : 0);
        return frame.bar.TranslateFrameMessage(&msg);
    }
    // A full press and release of Alt. The bar acts on the release, so one call enters button mode
    // and the next leaves it.
    void Alt()
    {
        Key(WM_SYSKEYDOWN, VK_MENU, true);
        Key(WM_SYSKEYUP, VK_MENU, false);
    }
    POINT ItemCentre(int index)
    {
        CRect r = frame.bar.GetItem(index)->m_rcItem;
        POINT p = {r.left + r.Width() / 2, r.top + r.Height() / 2};
        return p;
    }
    // Moves the cursor over an item and posts the mouse message to the bar
    // (a posted message carries the cursor position as its point).
    void MouseAt(int index, UINT message)
    {
        POINT p = ItemCentre(index);
        // The message needs the point in the bar's client coordinates and the cursor needs it on
        // the screen, so both are kept.
        POINT s = p;
        ::ClientToScreen(frame.bar.GetSafeHwnd(), &s);
        ::SetCursorPos(s.x, s.y);
        ::PostMessageA(frame.bar.GetSafeHwnd(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                       MAKELPARAM(p.x, p.y));
    }
    static HWND OpenPopup()
    {
        // "#32768" is the window class Windows uses for menus. The window can exist without being
        // shown, so its visibility is checked as well.
        HWND popup = ::FindWindowA("#32768", nullptr);
        return popup && ::IsWindowVisible(popup) ? popup : nullptr;
    }
};

}  // namespace cmenu_bar_ex_test
using cmenu_bar_ex_test::BarTest;
}  // namespace

TEST_F(BarTest, ItemsAccessKeysAndSizes)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    ASSERT_EQ(frame.bar.GetItemCount(), 5);
    const char kKeys[] = {'F', 'E', 'V', 'H', 0};  // "Help" has no "&"; "Go&" ends in one
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame.bar.GetItem(i)->m_cAccessKey, kKeys[i]) << i;
    // Entries made from a menu are CMenuBarButton objects, and this bar has no MDI items, so the
    // cast holds for each index.
    auto* go = static_cast<CMenuBarButton*>(frame.bar.GetItem(4));
    EXPECT_EQ(go->m_nID, 500u);
    EXPECT_EQ(go->m_hSubMenu, nullptr);
    int index = -1;
    EXPECT_TRUE(frame.bar.MapAccessKey('V', index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(frame.bar.MapAccessKey('Q', index));
    // The frame keeps no menu of its own.
    EXPECT_EQ(::GetMenu(frame.GetSafeHwnd()), nullptr);
    // The frame has no menu to offer, so this question to it has to be answered with the menu the
    // bar holds.
    EXPECT_EQ(reinterpret_cast<HMENU>(frame.SendMessage(CMenuBarEx::WM_GETMENU)), frame.bar.GetMenuHandle());
}

TEST_F(BarTest, LongCaptionsAreTakenWhole)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    CStringArray captions;
    std::string long1(300, 'x');
    captions.Add(("&" + long1).c_str());
    captions.Add("&Second");
    HMENU menu = ::CreateMenu();
    ::AppendMenuA(menu, MF_STRING, 1, std::string(400, 'y').c_str());
    ::AppendMenuA(menu, MF_STRING, 2, "b");
    ::AppendMenuA(menu, MF_STRING, 3, "c");  // more entries than captions
    ::AppendMenuA(menu, MF_STRING, 4, ("&z" + std::string(399, 'z')).c_str());
    // The captions replace the texts of entries 0 and 1. Entries 2 and 3 have none in the array
    // and keep the text of the menu itself.
    ASSERT_TRUE(frame.bar.SetMenuBar(menu, &captions));
    ASSERT_EQ(frame.bar.GetItemCount(), 4);
    EXPECT_EQ(static_cast<CMenuBarButton*>(frame.bar.GetItem(3))->m_strBtn.GetLength(), 401);
    // The caption wins over the 400 letters y of the menu: "&" and 300 letters x make 301
    // characters, and the access key is x.
    auto* first = static_cast<CMenuBarButton*>(frame.bar.GetItem(0));
    EXPECT_EQ(first->m_strBtn.GetLength(), 301);
    EXPECT_EQ(first->m_cAccessKey, 'x');
    EXPECT_STREQ(static_cast<CMenuBarButton*>(frame.bar.GetItem(2))->m_strBtn, "c");
}

TEST_F(BarTest, WrapAndSizeOnATableOfWidths)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    // Together these are 200 wide, so a width of 200 still fits one row and 199 is the first that
    // has to wrap.
    const int kWidths[] = {40, 50, 30, 60, 20};
    for (int i = 0; i < 5; ++i)
        frame.bar.GetItem(i)->m_sizeHorz = CSize(kWidths[i], 18);
    struct Case {
        int width;
        // Counts the breaks between rows and not the rows themselves, so a bar in one row has 0
        // here.
        int rows;
        CSize size;
    };
    // At 199 the first four items fill 180 and the last one wraps: one break, two rows of 18. At
    // 100 the rows are 40 + 50, 30 + 60 and 20, so the size is 90 by 54. At 60 and at 0 each item
    // has a row of its own; an item wider than the limit still gets placed, and there is no break
    // before the first.
    const Case kCases[] = {
        {1000, 0, CSize(200, 18)}, {200, 0, CSize(200, 18)}, {199, 1, CSize(180, 36)},
        {100, 2, CSize(90, 54)},   {60, 4, CSize(60, 90)},   {0, 4, CSize(60, 90)},
    };
    for (const Case& c : kCases) {
        // WrapMenuBar comes first because CalcSize takes no width and measures the rows as they
        // were last broken.
        EXPECT_EQ(frame.bar.WrapMenuBar(5, c.width), c.rows) << c.width;
        EXPECT_EQ(frame.bar.CalcSize(5), c.size) << c.width;
    }
    // A hidden item counts as zero wide.
    frame.bar.GetItem(1)->ModifyState(0, MISTATE_HIDDEN);
    EXPECT_EQ(frame.bar.WrapMenuBar(5, 1000), 0);
    EXPECT_EQ(frame.bar.CalcSize(5), CSize(150, 18));
}

TEST_F(BarTest, EmptyMenuAndNoTrackableItem)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    ASSERT_TRUE(frame.bar.SetMenuBar(::CreateMenu()));
    EXPECT_EQ(frame.bar.GetItemCount(), 0);
    EXPECT_EQ(frame.bar.GetNextOrPrevButton(0, FALSE), -1);
    // An empty rectangle shrunk by the borders gets a negative size. Turned round, that is the
    // room the borders need, and a bar without items should take just that.
    CRect inside(0, 0, 0, 0);
    frame.bar._CalcInsideRect(inside, TRUE);
    EXPECT_EQ(frame.bar.CalcLayout(LM_HORZ | LM_HORZDOCK), CSize(-inside.Width(), -inside.Height()));
    Alt();  // nothing to select
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);

    ASSERT_TRUE(frame.bar.SetMenuBar(cmenu_bar_ex_test::MakeMenu()));
    for (int i = 0; i < frame.bar.GetItemCount(); ++i)
        frame.bar.GetItem(i)->ModifyState(0, MISTATE_HIDDEN);
    EXPECT_EQ(frame.bar.GetNextOrPrevButton(2, FALSE), -1);
    EXPECT_EQ(frame.bar.GetNextOrPrevButton(2, TRUE), -1);
    // Help is now the one item in view. Going back from 0 has to wrap round to it, and going on
    // from 3 has to come back to 3 itself.
    frame.bar.GetItem(3)->ModifyState(MISTATE_HIDDEN, 0);
    EXPECT_EQ(frame.bar.GetNextOrPrevButton(0, TRUE), 3);
    EXPECT_EQ(frame.bar.GetNextOrPrevButton(3, FALSE), 3);
}

TEST_F(BarTest, AltEntersAndLeavesButtonMode)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    // The press is taken but changes nothing yet, because Alt may still become part of a
    // combination such as Alt+E.
    EXPECT_TRUE(Key(WM_SYSKEYDOWN, VK_MENU, true));
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);
    EXPECT_TRUE(Key(WM_SYSKEYUP, VK_MENU, false));
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::button);
    EXPECT_EQ(frame.bar.m_fnGetCurrentIndex(), 0);
    EXPECT_NE(frame.bar.GetItem(0)->m_fsState & MISTATE_HOT, 0);
    EXPECT_EQ(::GetFocus(), frame.bar.GetSafeHwnd());
    // Arrows move the selection, wrapping at the ends.
    EXPECT_TRUE(Key(WM_KEYDOWN, VK_LEFT, false));
    EXPECT_EQ(frame.bar.m_fnGetCurrentIndex(), 4);
    EXPECT_TRUE(Key(WM_KEYDOWN, VK_RIGHT, false));
    EXPECT_EQ(frame.bar.m_fnGetCurrentIndex(), 0);
    Alt();
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);
    EXPECT_EQ(frame.bar.GetItem(0)->m_fsState & MISTATE_HOT, 0);
    // Escape leaves as well; a letter without a match is swallowed in button mode.
    Alt();
    EXPECT_TRUE(Key(WM_KEYDOWN, 'Q', false));
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::button);
    EXPECT_TRUE(Key(WM_KEYDOWN, VK_ESCAPE, false));
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);
    // Alt pressed inside a popup does not enter button mode on release.
    MSG inside = {};
    inside.message = WM_SYSKEYDOWN;
    inside.wParam = VK_MENU;
    // The popup's messages reach the bar through OnMenuInput. It notes the Alt press there, and
    // the next release is then ignored; the full Alt after it works as usual, so just one release
    // is skipped.
    frame.bar.OnMenuInput(inside);
    Key(WM_SYSKEYUP, VK_MENU, false);
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);
    Alt();
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::button);
    Alt();
    // F10 alone works as Alt does.
    EXPECT_TRUE(Key(WM_SYSKEYUP, VK_F10, false));
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::button);
    Alt();
}

TEST_F(BarTest, AccessKeysOpenTheMatchingPopup)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    int seenIndex = -1;
    int seenState = -1;
    bool popupShown = false;
    // Queues a look at the bar for 200 ms later, when the popup is open, and then ends the menu.
    // Without the EndMenu the key call below would not return.
    auto watch = [&] {
        RunLater(200, [&] {
            seenIndex = frame.bar.m_fnGetCurrentIndex();
            seenState = frame.bar.GetTrackingState();
            popupShown = OpenPopup() != nullptr;
            ::EndMenu();
        });
    };
    watch();
    EXPECT_TRUE(Key(WM_SYSKEYDOWN, 'E', true));  // Alt+E
    EXPECT_EQ(seenIndex, 1);
    EXPECT_EQ(seenState, CMenuBarEx::popup);
    EXPECT_TRUE(popupShown);
    // Closing the popup leaves tracking altogether and does not fall back to button mode, so the
    // next step has to press Alt again.
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);

    Alt();
    watch();
    EXPECT_TRUE(Key(WM_KEYDOWN, 'V', false));  // a plain letter in button mode
    EXPECT_EQ(seenIndex, 2);
    EXPECT_EQ(seenState, CMenuBarEx::popup);

    // An entry without a popup sends its command.
    Alt();
    // Left from the first item wraps round to "Go&", which has no popup. Down then sends its
    // command at once, so nothing needs to be queued here.
    EXPECT_TRUE(Key(WM_KEYDOWN, VK_LEFT, false));
    EXPECT_TRUE(Key(WM_KEYDOWN, VK_DOWN, false));
    ASSERT_FALSE(frame.commands.empty());
    EXPECT_EQ(frame.commands.back(), 500u);
}

TEST_F(BarTest, MouseMovesTheOpenPopupAndClickingItCloses)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    std::vector<int> indices;
    RunLater(200, [&] {
        indices.push_back(frame.bar.m_fnGetCurrentIndex());
        MouseAt(2, WM_MOUSEMOVE);  // hover over View
    });
    // The 400 ms after the hover give the bar time to close the File popup and open View before
    // the state is read.
    RunLater(600, [&] {
        indices.push_back(frame.bar.m_fnGetCurrentIndex());
        // The answer is stored as a number among the indices: 1 for a visible popup, 0 for none.
        indices.push_back(OpenPopup() != nullptr);
        MouseAt(2, WM_LBUTTONDOWN);  // click the open item
    });
    auto alive = std::make_shared<bool>(true);
    RunLater(1500, [alive] {  // a safety net only
        if (*alive)
            ::EndMenu();
    });
    frame.bar.TrackPopup(0);
    *alive = false;
    ASSERT_EQ(indices.size(), 3u);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(indices[2], 1);
    EXPECT_EQ(frame.bar.GetTrackingState(), CMenuBarEx::none);
    EXPECT_EQ(frame.bar.m_fnGetCurrentIndex(), -1);
    // Handles messages that are still on their way, so that they do not reach the popup of a later
    // test.
    corvane_test::PumpUntil([] { return false; }, 100);
}

TEST_F(BarTest, RightMovesOnOnlyFromAnEntryWithoutSubmenu)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    // Messages an earlier popup left in the queue must not reach this one.
    PumpUntil([] { return false; }, 300);
    std::vector<int> indices;
    HWND frameWnd = frame.GetSafeHwnd();
    // The keys are posted and not sent, because the popup's loop takes its input from the message
    // queue of this thread.
    auto key = [frameWnd](UINT vk) { ::PostMessageA(frameWnd, WM_KEYDOWN, vk, 1); };
    // In File: Down selects "New" (no submenu), Right goes to Edit.
    RunLater(200, [&] { key(VK_DOWN); });
    RunLater(400, [&] { key(VK_RIGHT); });
    RunLater(800, [&] {
        indices.push_back(frame.bar.m_fnGetCurrentIndex());
        // Left from Edit's own popup goes back to File.
        key(VK_DOWN);
    });
    RunLater(1000, [&] { key(VK_LEFT); });
    RunLater(1400, [&] {
        indices.push_back(frame.bar.m_fnGetCurrentIndex());
        // Down twice selects "Recent" (a submenu): Right opens it instead.
        key(VK_DOWN);
    });
    RunLater(1550, [&] { key(VK_DOWN); });
    RunLater(1700, [&] { key(VK_RIGHT); });
    // Still on File: Right opened the Recent submenu and did not move on to Edit.
    RunLater(2000, [&] {
        indices.push_back(frame.bar.m_fnGetCurrentIndex());
        // Left in the cascaded submenu closes it and stays on File.
        key(VK_LEFT);
    });
    RunLater(2300, [&] {
        indices.push_back(frame.bar.m_fnGetCurrentIndex());
        ::EndMenu();
    });
    auto alive = std::make_shared<bool>(true);
    // This has to come later than the last queued step at 2300 ms, or it would end the menu while
    // the keys are still being tried.
    RunLater(3500, [alive] {  // a safety net only
        if (*alive)
            ::EndMenu();
    });
    frame.bar.TrackPopup(0);
    *alive = false;
    ASSERT_EQ(indices.size(), 4u);
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 0);
    EXPECT_EQ(indices[3], 0);
    corvane_test::PumpUntil([] { return false; }, 100);
}

TEST_F(BarTest, DockedLeftOpensPopupsToTheRight)
{
    CORVANE_REQUIRE_DISPLAY();
    Open(CBRS_ALIGN_LEFT);
    CRect item = frame.bar.GetItem(1)->m_rcItem;
    EXPECT_GT(item.Height(), item.Width());  // a column of vertical captions
    // The popup's rectangle will be in screen coordinates, so the item's has to be turned into the
    // same before they are compared.
    frame.bar.ClientToScreen(&item);
    CRect popup;
    RunLater(200, [&] {
        if (HWND p = OpenPopup())
            ::GetWindowRect(p, &popup);
        ::EndMenu();
    });
    frame.bar.TrackPopup(1);
    EXPECT_GE(popup.left, item.right);
    EXPECT_LE(popup.top, item.top + 2);
}

TEST_F(BarTest, FloatingGreysCloseOfItsFrame)
{
    CORVANE_REQUIRE_DISPLAY();
    Open();
    AfxFloatControlBar(&frame.bar, CPoint(100, 100));
    ASSERT_TRUE(frame.bar.IsFloating());
    // A floating bar gets a small frame of its own as parent, and it is the system menu of this
    // one that is checked.
    HWND mini = ::GetParent(frame.bar.GetSafeHwnd());
    ASSERT_NE(mini, frame.GetSafeHwnd());
    HMENU system = ::GetSystemMenu(mini, FALSE);
    ASSERT_NE(system, nullptr);
    EXPECT_NE(::GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    AfxDockControlBar(&frame.bar, CBRS_ALIGN_TOP);
    EXPECT_FALSE(frame.bar.IsFloating());
    EXPECT_EQ(::GetParent(frame.bar.GetSafeHwnd()), frame.GetSafeHwnd());
}

TEST_F(BarTest, WhiteCaptionsOnBlackAndTheStripAlongTheRightEdge)
{
    CORVANE_REQUIRE_DISPLAY();
    // At 340 pixels the strip leaves less than 140 for captions, which forces the eight titles
    // into several rows.
    Open(CBRS_ALIGN_TOP, 340);
    // Eight wide captions wrap into rows beside the 200-pixel strip.
    HMENU menu = ::CreateMenu();
    const char* kTitles[] = {"&Pictures", "&Folders", "&Develop",  "&Collection",
                             "&Printing", "&Windows", "&Settings", "&Assistance"};
    for (const char* title : kTitles)
        ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(::CreatePopupMenu()), title);
    ASSERT_TRUE(frame.bar.SetMenuBar(menu));
    frame.RecalcLayout();
    frame.bar.RedrawWindow();
    corvane_test::WindowPicture p = corvane_test::CaptureWindow(frame.bar.GetSafeHwnd());
    ASSERT_GT(p.height, 18);
    CRect first = frame.bar.GetItem(0)->m_rcItem;
    int white = 0;
    int black = 0;
    for (int y = first.top; y < first.bottom; ++y)
        for (int x = first.left; x < first.right; ++x) {
            // Pixels at the smoothed edges of letters are neither white nor black and are left out
            // of both counts.
            white += p.At(x, y) == 0xFFFFFF;
            black += p.At(x, y) == 0x000000;
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(black, white);
    // The strip's light left column, once per tile down the right edge.
    for (int y = 0; y < p.height; y += 18)
        EXPECT_EQ(p.At(p.width - 200, y), 0x9AA5B1u) << y;
    corvane_test::SaveWindowPng(frame.GetSafeHwnd(), "menubar_frame");
}

// The fit check reads the bar's items: an item narrower than its text, and
// one reaching under the strip at the right end, are reported; the bar as
// laid out is not.
TEST_F(BarTest, FitCheckSeesACutItemAndOneUnderTheStrip)
{
    CORVANE_REQUIRE_DISPLAY();
    Open(CBRS_ALIGN_TOP, 600);
    // The check runs anew at each call, so it sees the rectangles as they have just been changed.
    auto problems = [&] {
        std::string all;
        for (const std::string& p : corvane_test::WindowTextProblems(frame.GetSafeHwnd(), "bar"))
            all += p + "\n";
        return all;
    };
    EXPECT_EQ(problems(), "");
    CMenuBarItem* file = frame.bar.GetItem(0);
    const CRect laid = file->m_rcItem;
    file->m_rcItem.right = file->m_rcItem.left + 8;
    EXPECT_NE(problems().find("is cut"), std::string::npos) << problems();
    CRect client;
    frame.bar.GetClientRect(&client);
    // The item keeps its full width and is moved to 60 pixels before the right edge, inside the
    // 200 of the strip. Its text is not cut, so the position alone has to be reported.
    file->m_rcItem = CRect(client.right - 60, laid.top, client.right - 60 + laid.Width(), laid.bottom);
    EXPECT_NE(problems().find("runs under the bar's picture"), std::string::npos) << problems();
    file->m_rcItem = laid;
}

// ---------------------------------------------------------------- MDI

namespace {
namespace cmenu_bar_ex_test {

class MdiBarFrame : public CMDIFrameWnd {
public:
    CMenuBarEx bar;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // The bar gets each key first, and the base class sees those it does not take, such as the
        // keys for switching between MDI children.
        return bar.TranslateFrameMessage(msg) || CMDIFrameWnd::PreTranslateMessage(msg);
    }

protected:
    void PostNcDestroy() override { }
};

const char* ChildClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        // The window procedure is the system's own for MDI children, which is enough for
        // maximising, restoring and the window list.
        wc.lpfnWndProc = ::DefMDIChildProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "CorvaneTestMdiChild";
        ::RegisterClassA(&wc);
        registered = true;
    }
    return "CorvaneTestMdiChild";
}

// The MDI client has to create the child itself, as it keeps the list of children. Returns null
// when that fails.
HWND NewChild(HWND client, const char* title)
{
    MDICREATESTRUCTA mcs = {};
    mcs.szClass = ChildClass();
    mcs.szTitle = title;
    mcs.hOwner = ::GetModuleHandleA(nullptr);
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    mcs.style = WS_VISIBLE;
    return reinterpret_cast<HWND>(::SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

}  // namespace cmenu_bar_ex_test
}  // namespace

TEST(MenuBarMdi, MaximisedChildIconAndCaptionButtonsAndTheWindowList)
{
    using namespace cmenu_bar_ex_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    MdiBarFrame frame;
    ASSERT_TRUE(
        frame.CreateEx(0, nullptr, "mdi frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 640, 420, nullptr, nullptr));
    ASSERT_NE(frame.m_hWndMDIClient, nullptr);
    ASSERT_TRUE(frame.bar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC));
    HMENU menu = MakeMenu();
    HMENU window = ::CreatePopupMenu();
    ::AppendMenuA(window, MF_STRING, 600, "&Cascade");
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window");
    // The second argument names the popup that will receive the list of open windows; it is also
    // an ordinary entry of the menu.
    frame.bar.LoadMenuA(menu, window);
    // Six entries of the menu, with the child icon before them and the caption buttons after them.
    // Both are there from the start and stay hidden until a child is maximised.
    ASSERT_EQ(frame.bar.GetItemCount(), 6 + 2);
    EXPECT_EQ(frame.bar.GetItem(0), frame.bar.m_pChildIcon);
    EXPECT_EQ(frame.bar.GetItem(7), frame.bar.m_pChildButtons);
    EXPECT_TRUE(frame.bar.m_pChildIcon->IsHidden());

    std::vector<HWND> children;
    // Ten children are one more than the list numbers, so the entry for more windows has to
    // appear.
    for (int i = 0; i < 10; ++i)
        children.push_back(NewChild(frame.m_hWndMDIClient, ("picture " + std::to_string(i + 1)).c_str()));
    ASSERT_NE(children.back(), nullptr);
    ::SendMessageA(frame.m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(children.back()), 0);
    // The bar notices a maximised or restored child during the idle update, which does not come by
    // itself while the test is running.
    frame.SendIdleUpdate();
    ASSERT_TRUE(frame.bar.m_bChildMaximized);
    EXPECT_FALSE(frame.bar.m_pChildIcon->IsHidden());
    EXPECT_FALSE(frame.bar.m_pChildButtons->IsHidden());
    // Alt in an MDI frame selects the first item after the icon.
    MSG alt = {frame.GetSafeHwnd(), WM_SYSKEYUP, VK_MENU, 0};
    frame.bar.TranslateFrameMessage(&alt);
    // The hidden-or-shown icon holds index 0 and cannot be selected with the keys, so the first
    // menu entry is at 1.
    EXPECT_EQ(frame.bar.m_fnGetCurrentIndex(), 1);
    frame.bar.TranslateFrameMessage(&alt);

    frame.bar.RedrawWindow();
    CMenuBarChildButtons* buttons = frame.bar.m_pChildButtons;
    CRect close = buttons->m_arrCaption[0];
    CRect restore = buttons->m_arrCaption[1];
    CRect minimise = buttons->m_arrCaption[2];
    CRect client;
    frame.bar.GetClientRect(&client);
    EXPECT_GE(close.left, restore.right);
    // Close stands 2 pixels apart from restore, while restore and minimise touch each other.
    EXPECT_EQ(close.left - restore.right, 2);
    EXPECT_EQ(restore.left, minimise.right);
    EXPECT_GT(close.right, client.right - 40);  // at the far end of the row
    CRect icon = frame.bar.m_pChildIcon->m_rcItem;
    EXPECT_LT(icon.left, frame.bar.GetItem(1)->m_rcItem.left);
    corvane_test::SaveWindowPng(frame.GetSafeHwnd(), "menubar_mdi_frame");

    // Pressed and released outside: nothing happens.
    HWND bar = frame.bar.GetSafeHwnd();
    POINT c = {close.left + close.Width() / 2, close.top + close.Height() / 2};
    ::SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(buttons->m_nPressed, 0);
    ::SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x - 60, c.y));
    EXPECT_FALSE(buttons->m_bDownInside);
    ::SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(c.x - 60, c.y));
    // Gives a close command time to arrive if one had been posted by mistake; the child must still
    // exist and be maximised afterwards.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(::IsWindow(children.back()));
    EXPECT_TRUE(::IsZoomed(children.back()));
    // Restore pressed and released on it restores the child.
    POINT r = {restore.left + restore.Width() / 2, restore.top + restore.Height() / 2};
    ::SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.x, r.y));
    ::SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(r.x, r.y));
    // The restore may be carried out by a posted message, so the test waits up to two seconds for
    // it.
    EXPECT_TRUE(PumpUntil([&] { return !::IsZoomed(children.back()); }, 2000));
    frame.SendIdleUpdate();
    EXPECT_TRUE(frame.bar.m_pChildIcon->IsHidden());

    // The window list: nine numbered windows and "&More windows...".
    CMenu popup;
    popup.Attach(window);
    // Window is the sixth entry of the menu itself, position 5. The icon counts in the bar but not
    // here.
    frame.bar.OnInitMenuPopup(&popup, 5, FALSE);
    frame.bar.OnInitMenuPopup(&popup, 5, FALSE);  // a second time replaces the list
    // Without this the CMenu object would destroy the popup on leaving the test, although the
    // popup belongs to the bar's menu.
    popup.Detach();
    // Cascade, a separator, nine numbered windows and the entry for more. The numbered ones
    // therefore start at position 2 and end at 10.
    ASSERT_EQ(::GetMenuItemCount(window), 1 + 1 + 9 + 1);
    char text[128];
    ::GetMenuStringA(window, 2, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "&1 picture 1");
    ::GetMenuStringA(window, 10, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "&9 picture 9");
    ::GetMenuStringA(window, 11, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "&More windows...");
    frame.DestroyWindow();
}

// Menu messages go to the window of an item active in place: the frame's
// document must be a container with an item active in place in that very
// frame; every missing link answers none.
TEST_F(BarTest, InPlaceWindowOfTheFramesContainerItem)
{
    Open();
    CWnd server;
    ASSERT_TRUE(
        server.CreateEx(0, "STATIC", "server", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, frame.GetSafeHwnd(), nullptr));
    // This frame has no window; its address is enough to stand for a frame other than the bar's.
    CFrameWnd otherFrame;
    COleDocument container;
    CDocument plain;
    EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), nullptr);  // no document
    frame.SetActiveDocument(&plain);
    EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), nullptr);  // not a container
    frame.SetActiveDocument(&container);
    {
        COleClientItem item(&container);
        EXPECT_EQ(container.GetItemCount(), 1);
        EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), nullptr);  // not active in place
        item.SetInPlaceActive(&server, &otherFrame);
        EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), nullptr);  // active in another frame
        item.SetInPlaceActive(&server, &frame);
        EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), server.GetSafeHwnd());
        // Outside a popup, menu initialisation stays with the container.
        BOOL send = FALSE;
        // The null answer alone would not tell who is to handle the message, so the flag has to
        // turn TRUE as well.
        EXPECT_EQ(frame.bar.OleMenuDescriptor(send, WM_INITMENU, 0, 0), nullptr);
        EXPECT_TRUE(send);
        item.SetInPlaceActive(nullptr, nullptr);
        EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), nullptr);
        // The item is left active on purpose when it goes out of scope, so the null answer below
        // can come only from its leaving the container.
        item.SetInPlaceActive(&server, &frame);
    }
    // The item left the container when it went.
    EXPECT_EQ(container.GetItemCount(), 0);
    EXPECT_EQ(frame.bar.GetCmdSentOleWnd(), nullptr);
    // Both documents are local variables and end before the fixture's frame does, so the frame
    // must not keep pointing to one of them.
    frame.SetActiveDocument(nullptr);
    server.DestroyWindow();
}
