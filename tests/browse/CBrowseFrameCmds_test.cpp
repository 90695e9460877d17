// The browse frame's commands and keys on a real window: enable and check
// rules read from the menus, the dialogs the commands open (answered by a
// hook), the web addresses through a replaceable opener, help topics, the
// batch dialog's place, the full-screen window's keys and the clipboard.
#include "BrowseFrameFixture.h"

#include "CBCT_AppClipboard.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CDlgAppFullscreen.h"
#include "CDlgAppMail.h"
#include "CDlgAppOption.h"
#include "CDlgAppPrint.h"
#include "CDlgAppSaveAs.h"
#include "CDlgAppSearch.h"
#include "CDlgCameraImport.h"
#include "CDlgRawDevelop.h"
#include "CommandRes.h"
#include "DialogsRes.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {
namespace cbrowse_frame_cmds_test {

class BrowseCommandsTest : public BrowseFrameTest {
protected:
    void TearDown() override
    {
        CBCT_SetClipboardGrid(nullptr);
        CBrowseFrame::SetUrlOpenerForTest(nullptr);
        TestApp().m_bClassPallet = 1;
        TestApp().SetRawDisp(0);
        TestApp().SetBCTCurrentView(0);
        BrowseFrameTest::TearDown();
    }
    // Files made in the temporary folder, put into the display pane's grid
    // and selected there.
    std::vector<CString> Pick(std::initializer_list<const char*> names)
    {
        CStringArray paths;
        std::vector<CString> made;
        for (const char* name : names) {
            const std::string path = folder->File(name);
            WriteJpeg(path);
            paths.Add(path.c_str());
            made.push_back(path.c_str());
        }
        CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
        grid->AddFiles(&paths, 1);
        grid->SetSelectedFiles(&paths, TRUE);
        return made;
    }
    // The popup that holds the command as a direct item, searched through
    // the submenus.
    static HMENU PopupOf(HMENU menu, UINT id)
    {
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
            if (HMENU sub = ::GetSubMenu(menu, i)) {
                if (HMENU found = PopupOf(sub, id))
                    return found;
            } else if (::GetMenuItemID(menu, i) == id) {
                return menu;
            }
        }
        return nullptr;
    }
    // Checks and enables of a command after its popup's update.
    UINT MenuState(UINT id)
    {
        HMENU popup = PopupOf(frame->GetMenuBar()->GetMenuHandle(), id);
        if (popup == nullptr) {
            ADD_FAILURE() << "no menu item " << id;
            return 0;
        }
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return ::GetMenuState(popup, id, MF_BYCOMMAND);
    }
    bool Enabled(UINT id) { return (MenuState(id) & MF_GRAYED) == 0; }
    bool Checked(UINT id) { return (MenuState(id) & MF_CHECKED) != 0; }
    // A key through the frame's key map with modifiers held by SendInput.
    BOOL Press(WORD vk, std::initializer_list<WORD> modifiers = {})
    {
        for (WORD m : modifiers)
            Key(m, true);
        // The key map reads the asynchronous state: wait until it shows.
        corvane_test::PumpUntil(
            [&] {
                for (WORD m : modifiers)
                    if (!(::GetAsyncKeyState(m) & 0x8000))
                        return false;
                return true;
            },
            1000);
        MSG msg = {frame->GetSafeHwnd(), WM_KEYDOWN, vk, 0};
        BOOL handled = TRUE;
        const BOOL consumed = frame->PrePreTranslateMessage(&msg, &handled);
        Release(modifiers);
        return consumed;
    }
    // Lets the modifiers go and drops the key messages SendInput queued: a
    // lone Alt release reaching the default procedure would open the menu
    // bar's modal loop.
    static void Release(std::initializer_list<WORD> modifiers)
    {
        for (WORD m : modifiers)
            Key(m, false);
        // Nothing is dispatched meanwhile (the release is what must not be).
        for (int waited = 0; waited < 1000; waited += 5) {
            bool up = true;
            for (WORD m : modifiers)
                up = up && !(::GetAsyncKeyState(m) & 0x8000);
            if (up)
                break;
            ::Sleep(5);
        }
        MSG queued;
        while (::PeekMessageA(&queued, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
    }
    // The next command posted to a window (0 for none); the queue is emptied.
    static UINT PostedCommand(HWND hwnd)
    {
        MSG msg;
        UINT first = 0;
        while (::PeekMessageA(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (first == 0)
                first = LOWORD(msg.wParam);
        return first;
    }
};

// Which of the expected dialog classes came up while the action ran, and
// whether the modal lock was held then.
struct Opened {
    std::vector<std::string> kinds;
    bool locked = false;
};

template <class T> bool Is(CWnd* wnd)
{
    return dynamic_cast<T*>(wnd) != nullptr;
}

std::string KindOf(HWND dialog)
{
    static const std::pair<const char*, bool (*)(CWnd*)> kKinds[] = {
        {"search", Is<CDlgAppSearch>},         {"print", Is<CDlgAppPrint>},    {"mail", Is<CDlgAppMail>},
        {"options", Is<CDlgAppOptionSetting>}, {"convert", Is<CDlgAppSaveAs>}, {"import", Is<CDlgCameraImport>},
        {"raw", Is<CDlgRawDevelop>},
    };
    CWnd* wnd = CWnd::FromHandlePermanent(dialog);
    for (const auto& kind : kKinds)
        if (kind.second(wnd))
            return kind.first;
    return "other";
}

Opened RunAnswered(const std::function<void()>& action, std::function<void(HWND)> more = nullptr)
{
    Opened opened;
    corvane_test::DialogAnswerer answer(IDCANCEL, [&](HWND dialog) {
        opened.kinds.push_back(KindOf(dialog));
        opened.locked = opened.locked || CBCT_Calc::IsModalLocked();
        if (more)
            more(dialog);
    });
    action();
    return opened;
}

bool Has(const Opened& opened, const std::string& kind)
{
    return std::find(opened.kinds.begin(), opened.kinds.end(), kind) != opened.kinds.end();
}

std::vector<std::string> g_opened;  // the addresses the test opener got

void RecordAddress(CWnd*, const CString& address)
{
    g_opened.push_back(static_cast<const char*>(address));
}

}  // namespace cbrowse_frame_cmds_test
using cbrowse_frame_cmds_test::BrowseCommandsTest;
}  // namespace

TEST_F(BrowseCommandsTest, UpdateRulesOfTheZoomClipboardAndFilterCommands)
{
    BrowseTestApp& app = TestApp();
    struct Case {
        int status;
        bool zoom, normalMouse;
    };
    const Case cases[] = {{1, false, false}, {2, true, false}, {4, true, true}, {8, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status);
        Status(c.status, 0);
        app.SetBCTCurrentView(1);
        for (UINT id : {32893u, 32895u, 32896u, 32897u, 32899u, 32900u, 32901u})
            EXPECT_EQ(Enabled(id), c.zoom) << id;
        EXPECT_EQ(Enabled(ID_VIEW_MOUSE_NORMAL), c.normalMouse);
        // Nothing selected and the grid current: cut, copy and the picture
        // copy are grey; paste has no search result to refuse it.
        EXPECT_FALSE(Enabled(ID_EDIT_CUT));
        EXPECT_FALSE(Enabled(ID_EDIT_COPY));
        EXPECT_FALSE(Enabled(ID_EDIT_COPY_PICTURE));
        EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
        EXPECT_TRUE(Enabled(ID_EDIT_OPEN_EDIT_WINDOW));
    }
    Status(1, 0);
    // The folder tree current: copy is always there.
    app.SetBCTCurrentView(0);
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    // A collection current: no image-edit window.
    app.SetBCTCurrentView(2);
    EXPECT_FALSE(Enabled(ID_EDIT_OPEN_EDIT_WINDOW));
    app.SetBCTCurrentView(1);
    // Narrowing palette and raw-only flag: checked after their commands; the
    // class items are usable only with the palette.
    app.m_bClassPallet = 0;
    EXPECT_FALSE(Checked(ID_VIEW_NARROWING));
    EXPECT_FALSE(Enabled(ID_VIEW_CLASS_ALL));
    frame->SendMessage(WM_COMMAND, ID_VIEW_NARROWING, 0);
    EXPECT_EQ(app.GetClassPallet(), 1);
    EXPECT_TRUE(Checked(ID_VIEW_NARROWING));
    EXPECT_TRUE(Enabled(ID_VIEW_CLASS_1));
    for (int selector : {1, 2, 4})
        EXPECT_NE(app.GetModeStatus(selector) & 0x20, 0) << selector;
    EXPECT_FALSE(Checked(ID_VIEW_RAW_ONLY));
    frame->SendMessage(WM_COMMAND, ID_VIEW_RAW_ONLY, 0);
    EXPECT_TRUE(Checked(ID_VIEW_RAW_ONLY));
}

TEST_F(BrowseCommandsTest, ThumbnailInformationCommandsToggleTheirOwnBits)
{
    BrowseTestApp& app = TestApp();
    Status(1, 0);
    struct Case {
        UINT id;
        int bit;
    };
    const Case cases[] = {{ID_VIEW_INFO_FILE, 2},           {ID_VIEW_INFO_SHOOTING_DATE, 4},
                          {ID_VIEW_INFO_ROTATE_BUTTONS, 8}, {ID_VIEW_INFO_RAW_ICON, 0x10},
                          {ID_VIEW_INFO_FOLDERS, 0x40},     {ID_VIEW_INFO_SHOOTING, 0x100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        app.SetModeStatus(1, 0, 0, 1, 0);
        frame->SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(app.GetModeStatus(1), c.bit);
        EXPECT_TRUE(Checked(c.id));
        frame->SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(app.GetModeStatus(1), 0);
    }
    // Shooting information and the file lines exclude each other.
    app.SetModeStatus(1, 2 | 4, 1, 1, 0);
    frame->SendMessage(WM_COMMAND, ID_VIEW_INFO_SHOOTING, 0);
    EXPECT_EQ(app.GetModeStatus(1), 0x100);
    frame->SendMessage(WM_COMMAND, ID_VIEW_INFO_SHOOTING_DATE, 0);
    EXPECT_EQ(app.GetModeStatus(1), 4);
    app.SetModeStatus(1, 0, 0, 1, 0);
}

TEST_F(BrowseCommandsTest, DialogCommandsRunModallyInsideTheModalLock)
{
    using namespace cbrowse_frame_cmds_test;
    Status(1, 0);
    struct Case {
        UINT id;
        const char* kind;
    };
    const Case cases[] = {{ID_FILE_SEARCH, "search"},    {ID_FILE_PRINT_PICTURES, "print"},
                          {ID_TOOLS_EMAIL, "mail"},      {ID_TOOLS_OPTIONS, "options"},
                          {ID_TOOLS_CONVERT, "convert"}, {ID_TOOLS_IMPORT, "import"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Opened opened = RunAnswered([&] { frame->SendMessage(WM_COMMAND, c.id, 0); });
        EXPECT_TRUE(Has(opened, c.kind));
        EXPECT_TRUE(opened.locked);
        EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    }
    EXPECT_EQ(frame->m_bImportRunning, 0);
}

TEST_F(BrowseCommandsTest, SearchAndOptionsKeysOpenTheirDialogs)
{
    using namespace cbrowse_frame_cmds_test;
    Status(1, 0);
    // Ctrl+F and Ctrl+K open the search and the options as their commands.
    const struct {
        WORD key;
        const char* kind;
    } keys[] = {{'F', "search"}, {'K', "options"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.kind);
        BOOL consumed = FALSE;
        const Opened opened = RunAnswered([&] { consumed = Press(k.key, {VK_CONTROL}); });
        EXPECT_TRUE(consumed);
        EXPECT_TRUE(Has(opened, k.kind));
        EXPECT_TRUE(opened.locked);
        EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    }
}

TEST_F(BrowseCommandsTest, AutomaticImportIsDroppedWhileAModalDialogIsUp)
{
    using namespace cbrowse_frame_cmds_test;
    BrowseTestApp& app = TestApp();
    app.m_nStartMode = 1;
    app.m_strStartPath = "E:\\";
    CWnd* previous = CBCT_Calc::DoModalLock(frame);
    Opened opened = RunAnswered([&] { frame->ImportPictures(); });
    CBCT_Calc::DoModalUnLock(previous);
    EXPECT_TRUE(opened.kinds.empty());
    EXPECT_EQ(app.m_nStartMode, 1);
    // A running import drops it too.
    frame->m_bImportRunning = 1;
    opened = RunAnswered([&] { frame->ImportPictures(); });
    EXPECT_TRUE(opened.kinds.empty());
    frame->m_bImportRunning = 0;
    // Otherwise the import runs and the start mode and path are spent.
    opened = RunAnswered([&] { frame->ImportPictures(); });
    EXPECT_TRUE(Has(opened, "import"));
    EXPECT_EQ(app.m_nStartMode, 0);
    EXPECT_TRUE(app.m_strStartPath.IsEmpty());
    EXPECT_EQ(frame->m_bImportRunning, 0);
}

TEST_F(BrowseCommandsTest, RawDevelopmentStopsAtTheFirstFileThatIsNotRaw)
{
    using namespace cbrowse_frame_cmds_test;
    Status(1, 0);
    Pick({"a.trf", "b.jpg"});
    {
        corvane_test::DialogAnswerer answer(IDOK);
        frame->SendMessage(WM_COMMAND, ID_EDIT_RAW_DEVELOP, 0);
        const std::string expected = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(40092));
        EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), expected), answer.Texts().end());
    }
    Opened opened = RunAnswered([&] { frame->DevelopRaw(); });
    EXPECT_FALSE(Has(opened, "raw"));
    // Raw files only (the extension in any case): the development dialog
    // gets them.
    Pick({"a.trf", "c.TRF"});
    opened = RunAnswered([&] { frame->DevelopRaw(); });
    EXPECT_TRUE(Has(opened, "raw"));
}

TEST_F(BrowseCommandsTest, WebAddressesGoThroughTheOpener)
{
    using namespace cbrowse_frame_cmds_test;
    g_opened.clear();
    CBrowseFrame::SetUrlOpenerForTest(RecordAddress);
    CString joined;
    joined.Format("%s%s%s%s", CBCT_ApplicationApp::LoadStringData(17000).GetString(),
                  CBCT_ApplicationApp::LoadStringData(17001).GetString(),
                  CBCT_ApplicationApp::LoadStringData(17002).GetString(),
                  CBCT_ApplicationApp::LoadStringData(17003).GetString());
    EXPECT_EQ(CBrowseFrame::GetUpdateAddress(2), joined);
    EXPECT_EQ(CBrowseFrame::GetUpdateAddress(1), joined);
    const CString viewer = CBrowseFrame::GetUpdateAddress(0);
    EXPECT_EQ(viewer.Right(CBCT_ApplicationApp::LoadStringData(17005).GetLength()),
              CBCT_ApplicationApp::LoadStringData(17005));
    frame->SendMessage(WM_COMMAND, ID_HELP_AUTO_UPDATE, 0);
    frame->SendMessage(WM_COMMAND, ID_HELP_WEB_PAGE, 0);
    std::vector<std::string> expected;
    if (!joined.IsEmpty())
        expected.push_back(static_cast<const char*>(joined));
    if (!CBCT_ApplicationApp::LoadStringData(17004).IsEmpty())
        expected.push_back(static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(17004)));
    EXPECT_EQ(g_opened, expected);
}

TEST_F(BrowseCommandsTest, HelpTopicFollowsTheStatus)
{
    BrowseTestApp& app = TestApp();
    struct Case {
        int status, topic;
    };
    const Case cases[] = {{1, 2040},     {0x101, 2040}, {4, 2060}, {0x104, 2060}, {0x102, 2210},
                          {0x202, 2210}, {2, 2050},     {8, 2211}, {0x10, 2211},  {0, 2040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status);
        EXPECT_EQ(CBrowseFrame::HelpTopic(c.status), c.topic);
    }
    Status(4, 0);
    app.helpTopics.clear();
    EXPECT_TRUE(Press(VK_F1));
    frame->SendMessage(WM_COMMAND, ID_HELP_TOPICS, 0);
    EXPECT_EQ(app.helpTopics, (std::vector<int>{2060, 2060}));
    Status(1, 0);
}

TEST_F(BrowseCommandsTest, BatchDialogOpensCentredAtTheFrameTopAndIsReplaced)
{
    frame->SendMessage(WM_COMMAND, ID_EDIT_BATCH, 0);
    ASSERT_TRUE(frame->IsBatchDlgOpen());
    HWND first = frame->m_hBatchDlg;
    CRect outer, dialog;
    frame->GetWindowRect(&outer);
    ::GetWindowRect(first, &dialog);
    EXPECT_EQ(dialog.top, outer.top);
    EXPECT_LE(std::abs((dialog.left + dialog.right) - (outer.left + outer.right)), 1);
    EXPECT_EQ(::GetWindow(first, GW_OWNER), frame->GetSafeHwnd());
    // Opening again destroys the first one.
    frame->SendMessage(WM_COMMAND, ID_EDIT_BATCH, 0);
    EXPECT_FALSE(::IsWindow(first));
    ASSERT_TRUE(frame->IsBatchDlgOpen());
    ::DestroyWindow(frame->m_hBatchDlg);
    Pump();
    EXPECT_FALSE(frame->IsBatchDlgOpen());
    EXPECT_EQ(frame->m_pBatchDlg, nullptr);
}

// The full screen opened by the frame's command over a selected file: the
// application view is its slide source and closes it on Escape.
TEST_F(BrowseCommandsTest, FullScreenKeysArePostedToTheFullScreenWindow)
{
    BrowseTestApp& app = TestApp();
    Status(1, 0);
    Pick({"f1.jpg", "f2.jpg"});
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(frame->GetAppView());
    ASSERT_NE(view, nullptr);
    frame->SendMessage(WM_COMMAND, ID_VIEW_FULL_SCREEN, 0);
    Pump();
    CDlgAppFullscreen* window = frame->GetVisibleFullscreen();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, view->GetFullscreen());
    const HWND hwnd = window->GetSafeHwnd();
    PostedCommand(hwnd);
    struct Case {
        int status;
        WORD key;
        UINT command;  // 0: consumed, nothing posted
    };
    const Case cases[] = {
        {1, VK_RIGHT, 50036},  {1, VK_HOME, 50034}, {1, 'A', 50041},  {1, VK_NUMPAD9, 50043},
        {1, VK_DELETE, 50049}, {4, VK_RIGHT, 0},    {4, VK_SPACE, 0}, {4, '2', 50039},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status " << c.status << " key " << c.key);
        app.SetStatusForTest(c.status);
        EXPECT_TRUE(Press(c.key));
        EXPECT_EQ(PostedCommand(hwnd), c.command);
    }
    app.SetStatusForTest(1);
    // Zoom works on the full-screen window even in the thumbnail list.
    EXPECT_TRUE(Enabled(ID_VIEW_ZOOM_IN));
    EXPECT_EQ(frame->GetZoomTarget(), &window->GetPictureWnd());
    // Alt+Enter does not toggle the property pane in full screen.
    const int mode = app.GetModeStatus(1);
    EXPECT_TRUE(Press(VK_RETURN, {VK_MENU}));
    EXPECT_EQ(app.GetModeStatus(1), mode);
    // Escape closes the window through the view, posting nothing.
    EXPECT_TRUE(Press(VK_ESCAPE));
    Pump();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(view->GetFullscreen(), nullptr);
    EXPECT_EQ(frame->GetVisibleFullscreen(), nullptr);
    EXPECT_FALSE(Enabled(ID_VIEW_ZOOM_IN));
}

TEST_F(BrowseCommandsTest, ClipboardKeysCopyAndPasteFiles)
{
    BrowseTestApp& app = TestApp();
    Status(1, 0);
    app.SetBCTCurrentView(1);
    const std::vector<CString> made = Pick({"clip.jpg"});
    CBCT_SetClipboardGrid(frame->GetDisplayGrid());
    EXPECT_TRUE(Press('C', {VK_CONTROL}));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE drop = ::GetClipboardData(CF_HDROP);
    char first[MAX_PATH] = {};
    if (drop != nullptr)
        ::DragQueryFileA(static_cast<HDROP>(drop), 0, first, MAX_PATH);
    ::CloseClipboard();
    EXPECT_EQ(CString(first).CompareNoCase(made[0]), 0) << first;
    // Pasted into another folder, the file is copied there.
    corvane_test::TempFolder other;
    app.m_strLastDir = other.Path().c_str();
    {
        corvane_test::DialogAnswerer answer(IDOK);
        EXPECT_TRUE(Press('V', {VK_CONTROL}));
    }
    EXPECT_NE(::GetFileAttributesA(other.File("clip.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesA(made[0]), INVALID_FILE_ATTRIBUTES);
    app.m_strLastDir = folder->Path().c_str();
}

TEST_F(BrowseCommandsTest, CollectionAndClassKeys)
{
    BrowseTestApp& app = TestApp();
    Status(1, 0);
    app.SetBCTCurrentView(1);
    const std::vector<CString> made = Pick({"pick.jpg"});
    // Ctrl+B adds to collection B like B; A adds to collection A.
    EXPECT_TRUE(Press('B', {VK_CONTROL}));
    ASSERT_EQ(app.m_CollectionB.GetSize(), 1);
    EXPECT_EQ(app.m_CollectionB[0].CompareNoCase(made[0]), 0);
    EXPECT_TRUE(Press('A'));
    ASSERT_EQ(app.m_CollectionA.GetSize(), 1);
    // The class keys ignore Ctrl; outside the three browse modes they are
    // passed on.
    EXPECT_TRUE(Press('1', {VK_CONTROL}));
    EXPECT_TRUE(Press(VK_NUMPAD3));
    Status(8, 0);
    EXPECT_FALSE(Press('2'));
    Status(1, 0);
    // Alt+Enter through the frame's own pre-translation toggles the property
    // pane by its command.
    MSG msg = {frame->GetSafeHwnd(), WM_SYSKEYDOWN, VK_RETURN, 0};
    Key(VK_MENU, true);
    const BOOL consumed = frame->PreTranslateMessage(&msg);
    Release({VK_MENU});
    EXPECT_TRUE(consumed);
    EXPECT_EQ(PostedCommand(frame->GetSafeHwnd()), 32915u);
}

TEST_F(BrowseCommandsTest, MouseModeCommandsReachTheZoomPanelOfTheSingleImage)
{
    Status(2, 0);
    CDlgViewZoom& zoom = frame->GetBCTView()->m_dlgZoom;
    ASSERT_NE(zoom.GetSafeHwnd(), nullptr);
    frame->SendMessage(WM_COMMAND, ID_VIEW_MOUSE_SCROLL, 0);
    EXPECT_TRUE(zoom.m_BtnScroll.GetCheck());
    EXPECT_FALSE(zoom.m_BtnNormal.GetCheck());
    frame->SendMessage(WM_COMMAND, ID_VIEW_MOUSE_ZOOM_IN, 0);
    EXPECT_TRUE(zoom.m_BtnIn.GetCheck());
    EXPECT_FALSE(zoom.m_BtnScroll.GetCheck());
    Status(1, 0);
}

TEST_F(BrowseCommandsTest, SavedOptionsRedrawTheClassButtons)
{
    using namespace cbrowse_frame_cmds_test;
    BrowseTestApp& app = TestApp();
    Status(2, 0);
    CBCT_OptionData& options = app.GetOptionData();
    const int type = options.m_nClassType;
    options.m_nClassType = 2;
    for (int i = 0; i < 3; ++i)
        options.m_strClassText[i] = CString(static_cast<char>('a' + i));
    CAppDisplay1View* display = frame->GetDisplay1View();
    ASSERT_NE(display, nullptr);
    CBCT_ClassButton* red = dynamic_cast<CBCT_ClassButton*>(
        CWnd::FromHandlePermanent(::GetDlgItem(frame->GetBCTView()->m_dlgColor.GetSafeHwnd(), 1487)));
    ASSERT_NE(red, nullptr);
    const Opened opened = RunAnswered(
        [&] { frame->SendMessage(WM_COMMAND, ID_TOOLS_OPTIONS, 0); },
        [](HWND dialog) {
            if (auto* setting = dynamic_cast<CDlgAppOptionSetting*>(CWnd::FromHandlePermanent(dialog)))
                setting->SaveOptionData();
        });
    EXPECT_TRUE(Has(opened, "options"));
    EXPECT_EQ(display->m_chkClassR.GetButtonType(), static_cast<int>(CBCT_ClassButton::kText));
    EXPECT_EQ(red->GetButtonType(), static_cast<int>(CBCT_ClassButton::kText));
    options.m_nClassType = type;
    display->ChangeClassState();
    frame->GetBCTView()->m_dlgColor.ChangeClassState();
    Status(1, 0);
}

namespace {
namespace cbrowse_frame_cmds_test {

bool Exists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace cbrowse_frame_cmds_test
}  // namespace

// Delete acts on what the current pane points at, and on nothing else: the
// folder tree's folder, a focused shortcut list's entry, the current
// light-box pane, or the grid's selected files (asking first, in the light
// box, when a light-box pane shows one of them).
TEST_F(BrowseCommandsTest, DeleteActsOnTheCurrentPaneOnly)
{
    using namespace cbrowse_frame_cmds_test;
    BrowseTestApp& app = TestApp();
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(frame->GetAppView());
    ASSERT_NE(view, nullptr);
    Status(1, 0);
    std::vector<CString> kept = Pick({"k1.jpg", "k2.jpg"});

    // The shortcut list focused (thumbnail list with the shortcut area):
    // its selected entry leaves the list, its folder and the pictures stay.
    Status(0x401, 0);
    const size_t before = app.m_ShortCuts.size();
    app.m_ShortCuts.push_back(CBCT_FolderShortcut{folder->Path().c_str(), "first"});
    app.m_ShortCuts.push_back(CBCT_FolderShortcut{folder->Path().c_str(), "second"});
    view->FillShortcutList();
    CBCT_LinkListCtrl& list = view->GetShortcutList();
    const int second = static_cast<int>(before) + 1;
    ListView_SetItemState(list.GetSafeHwnd(), second, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list.GetSafeHwnd(), second);
    list.SetFocus();
    ASSERT_TRUE(frame->IsShortcutListFocused());
    EXPECT_TRUE(Press(VK_DELETE));
    ASSERT_EQ(app.m_ShortCuts.size(), before + 1);
    EXPECT_STREQ(app.m_ShortCuts.back().m_strName, "first");
    EXPECT_EQ(list.GetItemCount(), static_cast<int>(before) + 1);
    EXPECT_TRUE(Exists(folder->Path()));
    for (const CString& path : kept)
        EXPECT_TRUE(Exists(static_cast<const char*>(path))) << path;
    app.m_ShortCuts.resize(before);
    view->FillShortcutList();
    frame->SetFocus();

    // The light box with its picture panes current: the current pane is
    // emptied, the other pane and every file stay.
    Status(4, 0);
    view->DisplayImage(0, kept[0], nullptr);
    view->DisplayImage(1, kept[1], nullptr);
    ASSERT_TRUE(view->HasPicture(0));
    ASSERT_TRUE(view->HasPicture(1));
    view->SetCurrentImage(1);
    app.SetBCTCurrentView(6);
    EXPECT_TRUE(Press(VK_DELETE));
    EXPECT_FALSE(view->HasPicture(1));
    EXPECT_TRUE(view->HasPicture(0));
    for (const CString& path : kept)
        EXPECT_TRUE(Exists(static_cast<const char*>(path))) << path;

    // The light box's grid current, its selected file shown in pane 0: the
    // question 40021 comes first; No deletes nothing, Yes deletes the file
    // and empties its pane.
    CBCT_ThumbnailWnd* strip = view->GetStripGrid();
    ASSERT_NE(strip, nullptr);
    CStringArray one;
    one.Add(kept[0]);
    CBCT_FileData listed;
    if (!strip->GetBCTFileData(&listed, kept[0]))
        strip->AddFiles(&one, 1);
    strip->SetSelectedFiles(&one, TRUE);
    app.SetBCTCurrentView(5);
    const std::string question = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(40021));
    {
        corvane_test::DialogAnswerer answer(IDNO);
        EXPECT_TRUE(Press(VK_DELETE, {VK_SHIFT}));
        EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), question), answer.Texts().end());
    }
    EXPECT_TRUE(Exists(static_cast<const char*>(kept[0])));
    EXPECT_TRUE(view->HasPicture(0));
    {
        corvane_test::DialogAnswerer answer(IDYES);
        EXPECT_TRUE(Press(VK_DELETE, {VK_SHIFT}));
        EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), question), answer.Texts().end());
    }
    EXPECT_FALSE(Exists(static_cast<const char*>(kept[0])));
    EXPECT_FALSE(view->HasPicture(0));
    EXPECT_TRUE(Exists(static_cast<const char*>(kept[1])));

    // The thumbnail list's grid current: its selected file goes, without a
    // light-box question.
    Status(1, 0);
    app.SetBCTCurrentView(1);
    CStringArray other;
    other.Add(kept[1]);
    frame->GetDisplayGrid()->SetSelectedFiles(&other, TRUE);
    {
        corvane_test::DialogAnswerer answer(IDYES);
        EXPECT_TRUE(Press(VK_DELETE, {VK_SHIFT}));
        EXPECT_EQ(std::find(answer.Texts().begin(), answer.Texts().end(), question), answer.Texts().end());
    }
    EXPECT_FALSE(Exists(static_cast<const char*>(kept[1])));
    EXPECT_TRUE(Exists(folder->Path()));

    // The folder tree current (thumbnail list): its folder goes, the grid's
    // selected pictures stay. Last: once the tree shows the temporary
    // folder's parent, every change there reaches it, and messages are
    // only pumped until the folder is gone.
    const std::string sub = folder->File("sub");
    ASSERT_TRUE(::CreateDirectoryA(sub.c_str(), nullptr));
    view->GetFileTree().UpdateTreeView();
    ASSERT_EQ(view->GetFileTree().SetDispFolder(sub.c_str(), nullptr), 1);
    kept = Pick({"k3.jpg", "k4.jpg"});
    app.SetBCTCurrentView(0);
    EXPECT_TRUE(Enabled(ID_FILE_DELETE));
    {
        corvane_test::DialogAnswerer answer(IDYES);
        EXPECT_TRUE(Press(VK_DELETE));
    }
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return !Exists(sub); }, 10000));
    for (const CString& path : kept)
        EXPECT_TRUE(Exists(static_cast<const char*>(path))) << path;
}
