/*
 * Drives the toolbar inside a real frame window, with hand-made WM_NOTIFY messages and through the
 * system's customize dialog. The fixture builds the frame and a bar of four commands and a
 * separator; the tests then compare the control's own buttons, the option getters and the icon
 * size messages that the frame collects. TB_CUSTOMIZE does not return until its dialog closes, so
 * the work inside the dialog is queued with RunLater beforehand. It leaves its findings in local
 * variables, which are checked after the call.
 */
#include "CBCT_ToolBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BaseRes.h"
#include "BaseTestApp.h"
#include "CommandRes.h"
#include "menubar/CMenuBarEx.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

using corvane_test::PumpUntil;
using corvane_test::RunLater;

namespace {
namespace cbct_tool_bar_test {

// The bar is a member of the frame object, so it stays alive for as long as the frame's window can
// send it notifications.
class ToolFrame : public CFrameWnd {
public:
    CBCT_ToolBar toolBar;
    // The wParam of each icon size message in order of arrival, so a test can check both the value
    // and how often it came.
    std::vector<WPARAM> iconSizes;

protected:
    // As the browse frame does: the bar's own handling fills the button,
    // then the frame names the buttons of its layout (the program's command
    // strings come from the text library, not from string resources).
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        // The code has to be tested before the cast further down, because other notifications
        // carry structures of another layout behind the same header.
        if (header->code != TBN_GETBUTTONINFOA)
            return CFrameWnd::OnNotify(wParam, lParam, result);
        // The base class goes first, so that the names below replace whatever text the bar wrote.
        // Its result is passed on unchanged: an index past the table still answers FALSE and ends
        // the control's enumeration.
        const BOOL base = CFrameWnd::OnNotify(wParam, lParam, result);
        NMTOOLBARA* info = reinterpret_cast<NMTOOLBARA*>(lParam);
        static const char* const names[] = {"Open", "Save", "", "Print", "Properties"};
        // Index and buffer are both checked: the tests ask for items -1 and 6, and their hand-made
        // structures have a null text pointer. Item 2 is the separator and has an empty name, and
        // item 5, the extra button, keeps the text the bar gave it.
        if (info->iItem >= 0 && info->iItem < 5 && info->pszText != nullptr && info->cchText > 0 &&
            names[info->iItem][0] != 0)
            lstrcpynA(info->pszText, names[info->iItem], info->cchText);
        return base;
    }

    afx_msg LRESULT OnIconSize(WPARAM wParam, LPARAM)
    {
        iconSizes.push_back(wParam);
        return 0;
    }
    // The base class would delete the frame object here, but it is a fixture member or a local
    // variable and was not allocated with new.
    void PostNcDestroy() override { }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ToolFrame, CFrameWnd)
ON_MESSAGE(WM_BCT_TOOLBAR_ICONSIZE, OnIconSize)
END_MESSAGE_MAP()

const UINT kButtons[] = {ID_FILE_OPEN_PICTURE, ID_FILE_SAVE_PICTURE, 0, ID_FILE_PRINT_PICTURES, ID_FILE_PROPERTIES};

// Draws a strip of 16 by 16 tiles, one flat colour for each button image. The caller owns the
// returned bitmap and has to delete it.
HBITMAP MakeImages(int count)
{
    HDC screen = ::GetDC(nullptr);
    // The bitmap is made from the screen's context because a fresh memory context holds a
    // monochrome bitmap, and one made compatible with that would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16 * count, 16);
    HDC dc = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    for (int i = 0; i < count; ++i) {
        RECT r = {16 * i, 0, 16 * i + 16, 16};
        // The blue part falls by 30 for each tile and stays above zero up to i = 6. The four tiles
        // used here end at RGB(120, 120, 110), and none has the magenta passed to SetBitmapImages.
        HBRUSH brush = ::CreateSolidBrush(RGB(40 * i, 120, 200 - 30 * i));
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return bitmap;
}

struct ToolBarTest : ::testing::Test {
    ToolFrame frame;
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "tool bar frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 500, 300,
                                   nullptr, nullptr));
        ASSERT_TRUE(frame.toolBar.CreateEx(&frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP));
        // The customize dialog shows this text in its caption, where a test looks for " -
        // Standard".
        frame.toolBar.SetWindowText("Standard");
        HBITMAP images = MakeImages(4);
        frame.toolBar.SetBitmapImages(images, 16, 16, RGB(255, 0, 255));
        ::DeleteObject(images);
        ASSERT_TRUE(frame.toolBar.SetButtons(kButtons, 5));
        frame.RecalcLayout();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when there may be no window yet.
        if (frame.GetSafeHwnd())
            frame.DestroyWindow();
    }
    // Asks the control itself for its buttons, not the bar's table of what could be shown, so
    // deletions and a reset become visible. Separators appear as 0.
    std::vector<int> Commands()
    {
        std::vector<int> ids;
        for (int i = 0; i < frame.toolBar.GetCount(); ++i) {
            TBBUTTON b = {};
            frame.toolBar.SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
            ids.push_back(b.idCommand);
        }
        return ids;
    }
    // Finds a direct child by its caption, ignoring case and the "&" of the access key, so
    // "&Close" matches "Close". Returns null when there is none.
    static HWND FindButton(HWND dialog, const char* text)
    {
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            char buffer[64] = "";
            ::GetWindowTextA(child, buffer, sizeof(buffer));
            std::string s(buffer);
            s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
            if (_stricmp(s.c_str(), text) == 0)
                return child;
        }
        return nullptr;
    }
    static HWND CustomizeDialog()
    {
        return CBCT_ToolBar::m_pCustomizeDlg ? CBCT_ToolBar::m_pCustomizeDlg->GetSafeHwnd() : nullptr;
    }
    // Sends the command that a click on the button would send. WM_CLOSE stands in when no button
    // has this caption, for example on a Windows in another language.
    static void Close(HWND dialog)
    {
        HWND close = FindButton(dialog, "Close");
        if (close)
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(close), BN_CLICKED),
                           reinterpret_cast<LPARAM>(close));
        else
            ::SendMessageA(dialog, WM_CLOSE, 0, 0);
    }
};

}  // namespace cbct_tool_bar_test
using cbct_tool_bar_test::ToolBarTest;
}  // namespace

TEST_F(ToolBarTest, TableAndNotificationsThroughTheFrame)
{
    CORVANE_REQUIRE_DISPLAY();
    CArray<CBCT_ToolBar::CToolBarButtonInfo, const CBCT_ToolBar::CToolBarButtonInfo&> extra;
    CBCT_ToolBar::CToolBarButtonInfo more = {};
    more.tbButton.idCommand = ID_TOOLS_EMAIL;
    more.tbButton.iBitmap = 3;
    more.tbButton.fsState = TBSTATE_ENABLED;
    more.bInitiallyVisible = FALSE;
    extra.Add(more);
    frame.toolBar.SetToolBarInfoForCustomization(&extra);
    // The five entries of the bar and the extra one make six, so 5 is the last valid index in the
    // questions below and 6 is the first to be refused.
    ASSERT_EQ(frame.toolBar.GetButtonInfo().GetSize(), 6);
    EXPECT_NE(frame.toolBar.GetStyle() & CCS_ADJUSTABLE, 0u);
    EXPECT_EQ(frame.toolBar.GetIconOptions(), CBCT_ToolBar::ioLargeIcons);
    EXPECT_EQ(frame.toolBar.GetTextOptions(), CBCT_ToolBar::toNone);

    // Sends a notification to the frame just as the control would, so the way from the frame back
    // to the bar is tested too. SendMessage returns after the handling, so the local structure
    // lives long enough.
    auto notify = [&](UINT code, int item, int command) {
        NMTOOLBARA nm = {};
        nm.hdr.hwndFrom = frame.toolBar.GetSafeHwnd();
        nm.hdr.idFrom = static_cast<UINT_PTR>(frame.toolBar.GetDlgCtrlID());
        nm.hdr.code = code;
        nm.iItem = item;
        nm.tbButton.idCommand = command;
        return frame.SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    };
    EXPECT_EQ(notify(TBN_GETBUTTONINFOA, 5, 0), TRUE);
    EXPECT_EQ(notify(TBN_GETBUTTONINFOA, 6, 0), FALSE);
    EXPECT_EQ(notify(TBN_GETBUTTONINFOA, -1, 0), FALSE);
    EXPECT_EQ(notify(TBN_INITCUSTOMIZE, 0, 0), TBNRF_HIDEHELP);
    EXPECT_EQ(notify(TBN_QUERYINSERT, 0, 0), TRUE);
    frame.toolBar.SendMessage(TB_HIDEBUTTON, ID_FILE_SAVE_PICTURE, TRUE);
    EXPECT_EQ(notify(TBN_QUERYDELETE, 1, ID_FILE_SAVE_PICTURE), FALSE);  // hidden: stays
    EXPECT_EQ(notify(TBN_QUERYDELETE, 0, ID_FILE_OPEN_PICTURE), TRUE);
    EXPECT_EQ(notify(TBN_QUERYDELETE, 2, 0), TRUE);  // separators always go

    // Reset: the first set back in its order, the extra one left out.
    frame.toolBar.SendMessage(TB_DELETEBUTTON, 0);
    // The first deletion moved Save down to index 0, so this second one removes it and three
    // buttons remain for the reset to complete.
    frame.toolBar.SendMessage(TB_DELETEBUTTON, 0);
    EXPECT_EQ(notify(TBN_RESET, 0, 0), TRUE);
    EXPECT_EQ(Commands(), std::vector<int>({ID_FILE_OPEN_PICTURE, ID_FILE_SAVE_PICTURE, 0, ID_FILE_PRINT_PICTURES,
                                            ID_FILE_PROPERTIES}));
}

TEST_F(ToolBarTest, CustomizeDialogWithTheIconRow)
{
    CORVANE_REQUIRE_DISPLAY();
    // A button offered beside the bar's own, with its name.
    CArray<CBCT_ToolBar::CToolBarButtonInfo, const CBCT_ToolBar::CToolBarButtonInfo&> extra;
    CBCT_ToolBar::CToolBarButtonInfo more = {};
    more.tbButton.idCommand = ID_TOOLS_EMAIL;
    more.tbButton.iBitmap = 3;
    more.tbButton.fsState = TBSTATE_ENABLED;
    more.strText = "E-mail";
    extra.Add(more);
    frame.toolBar.SetToolBarInfoForCustomization(&extra);
    std::string caption;
    // The starting values are the ones that fail, so a dialog that did not open cannot pass. For
    // the same reason iconSelection starts at -2, which is neither an index nor CB_ERR (-1).
    bool help = true, iconRow = false, textRowHidden = false;
    std::vector<std::string> textProblems;
    int iconSelection = -2;
    std::vector<int> afterReset;
    RunLater(400, [&] {
        HWND dialog = CustomizeDialog();
        if (!dialog)
            return;
        char text[256] = "";
        ::GetWindowTextA(dialog, text, sizeof(text));
        caption = text;
        HWND helpButton = FindButton(dialog, "Help");
        help = helpButton && ::IsWindowVisible(helpButton);
        HWND icons = ::GetDlgItem(dialog, IDC_BCT_TOOLCUSTOM_ICON);
        iconRow = icons && ::IsWindowVisible(icons);
        HWND texts = ::GetDlgItem(dialog, IDC_BCT_TOOLCUSTOM_TEXT);
        textRowHidden = texts && !::IsWindowVisible(texts);
        textProblems = corvane_test::WindowTextProblems(dialog, "toolbar_customize");
        corvane_test::SavePicturePng(corvane_test::CaptureWindow(dialog, false), "toolbar_customize");
        ::SendMessageA(icons, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL above sends no notification, so the bar has not heard of the small icons.
        // Reset has to put the list back to entry 1 by itself.
        HWND reset = FindButton(dialog, "Reset");
        if (reset)
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(reset), BN_CLICKED),
                           reinterpret_cast<LPARAM>(reset));
        iconSelection = static_cast<int>(::SendMessageA(icons, CB_GETCURSEL, 0, 0));
        afterReset = Commands();
        Close(dialog);
    });
    // The late callback may run after this test has ended. It therefore holds its own share of the
    // flag and touches nothing once the flag is false.
    auto alive = std::make_shared<bool>(true);
    RunLater(4000, [alive] {  // a safety net only
        if (*alive)
            if (HWND dialog = CustomizeDialog())
                ::SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    // Takes Properties off the bar, so that the reset in the dialog has a button to bring back.
    frame.toolBar.SendMessage(TB_DELETEBUTTON, 4);
    frame.toolBar.SendMessage(TB_CUSTOMIZE);
    *alive = false;
    EXPECT_EQ(CBCT_ToolBar::m_pCustomizeDlg, nullptr);
    EXPECT_EQ(CBCT_ToolBar::m_hCBTHook, nullptr);
    // The icon row's label and list have words and fit.
    for (const std::string& p : textProblems)
        ADD_FAILURE() << p;
    EXPECT_NE(caption.find(" - Standard"), std::string::npos) << caption;
    EXPECT_FALSE(help);
    EXPECT_TRUE(iconRow);
    EXPECT_TRUE(textRowHidden);
    EXPECT_EQ(iconSelection, 1);
    EXPECT_EQ(afterReset, std::vector<int>({ID_FILE_OPEN_PICTURE, ID_FILE_SAVE_PICTURE, 0, ID_FILE_PRINT_PICTURES,
                                            ID_FILE_PROPERTIES}));
    // The condition is never true, so this handles messages for the full 100 ms. An icon size
    // message still in the queue would otherwise go unnoticed.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(frame.iconSizes.empty());  // Reset left the large icons
}

TEST_F(ToolBarTest, IconSizeChangePostsOnceAndNoChangeNothing)
{
    CORVANE_REQUIRE_DISPLAY();
    frame.toolBar.SetToolBarInfoForCustomization(nullptr);
    // Opens the dialog, picks the given icon entry and closes it again; -1 leaves the list alone.
    // It returns after the queue has been emptied, so iconSizes can be checked right away.
    auto run = [&](int selection) {
        RunLater(400, [selection] {
            HWND dialog = CustomizeDialog();
            if (!dialog)
                return;
            HWND icons = ::GetDlgItem(dialog, IDC_BCT_TOOLCUSTOM_ICON);
            // Choosing an entry by message does not notify the dialog as a user's choice would, so
            // the CBN_SELENDOK has to be sent by hand.
            if (selection >= 0) {
                ::SendMessageA(icons, CB_SETCURSEL, selection, 0);
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1001, CBN_SELENDOK), reinterpret_cast<LPARAM>(icons));
            }
            Close(dialog);
        });
        auto alive = std::make_shared<bool>(true);
        RunLater(4000, [alive] {  // a safety net only
            if (*alive)
                if (HWND dialog = CustomizeDialog())
                    ::SendMessageA(dialog, WM_CLOSE, 0, 0);
        });
        frame.toolBar.SendMessage(TB_CUSTOMIZE);
        *alive = false;
        PumpUntil([] { return false; }, 100);
    };
    run(-1);
    EXPECT_TRUE(frame.iconSizes.empty());
    run(0);
    EXPECT_EQ(frame.iconSizes, std::vector<WPARAM>({0}));
    EXPECT_EQ(frame.toolBar.GetIconOptions(), CBCT_ToolBar::ioSmallIcons);
    run(0);  // the same size again: nothing more
    EXPECT_EQ(frame.iconSizes.size(), 1u);
}

TEST(ToolBarAndMenuBar, FrameScreenshot)
{
    using namespace cbct_tool_bar_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    ToolFrame frame;
    ASSERT_TRUE(
        frame.CreateEx(0, nullptr, "TALVORN", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 520, 260, nullptr, nullptr));
    CMenuBarEx bar;
    // The menu bar is created before the toolbar, and the frame lays out bars of the same side in
    // that order. The check on toolRect.top below depends on it.
    ASSERT_TRUE(bar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC));
    HMENU menu = ::CreateMenu();
    const char* kTitles[] = {"&File", "&Edit", "&View", "&Image", "&Window", "&Help"};
    for (const char* title : kTitles) {
        HMENU popup = ::CreatePopupMenu();
        ::AppendMenuA(popup, MF_STRING, 100, "&Item");
        ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
    }
    bar.SetMenuBar(menu);
    ASSERT_TRUE(frame.toolBar.CreateEx(&frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP));
    HBITMAP images = MakeImages(4);
    frame.toolBar.SetBitmapImages(images, 16, 16, RGB(255, 0, 255));
    ::DeleteObject(images);
    frame.toolBar.SetButtons(kButtons, 5);
    frame.RecalcLayout();
    frame.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    CRect barRect, toolRect;
    bar.GetWindowRect(&barRect);
    frame.toolBar.GetWindowRect(&toolRect);
    EXPECT_GT(barRect.Height(), 10);
    EXPECT_GE(toolRect.top, barRect.bottom);
    EXPECT_FALSE(corvane_test::SaveWindowPng(frame.GetSafeHwnd(), "frame_menubar_toolbar").empty());
    // There is no fixture here to do this. The windows have to go while the frame and both bar
    // objects still exist.
    frame.DestroyWindow();
}
