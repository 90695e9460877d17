// The colour-class filter bar (press sequences and the word they leave,
// the filter lock, small mode) and the collection-add bar (counts, drops of
// shell files on the B count).
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppCol.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "TestSupport.h"

#include <shlobj.h>

#include <cstring>

using namespace dialogs_test;

namespace {
namespace cdlg_app_color_test {

// Parent window for the bars under test. Each test declares it before its bars, and locals die in
// reverse order, so the parent outlives them; destroying it first would take the child windows
// with it.
struct Host {
    Host()
    {
        hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 80, nullptr, nullptr, nullptr,
                               nullptr);
    }
    ~Host() { DestroyWindow(hwnd); }
    HWND hwnd;
};

// Window rectangles are in screen coordinates, so the width is taken as a difference and does not
// depend on where the bar stands.
int Width(CWnd& window)
{
    RECT r;
    window.GetWindowRect(&r);
    return r.right - r.left;
}

// Answer given by the lock callback. It has to live outside the test because the callback is a
// plain function and can capture nothing.
BOOL g_locked = FALSE;
BOOL Locked()
{
    return g_locked;
}

// Builds the block a shell drop carries: the DROPFILES header, then each name with its terminator,
// then one more zero that ends the list. A single name "a.jpg" needs 6 + 1 = 7 bytes behind the
// header. Nothing here frees the block; by the convention of WM_DROPFILES the receiver releases it
// with DragFinish.
HDROP MakeDrop(const std::vector<std::string>& names)
{
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& n : names)
        size += n.size() + 1;
    // The zero fill does two jobs: it leaves fWide at 0, so the names are read as ANSI, and it
    // supplies the final zero that the copy loop never writes.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is a byte offset from the start of the structure, not a pointer.
    drop->pFiles = sizeof(DROPFILES);
    char* p = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const std::string& n : names) {
        memcpy(p, n.c_str(), n.size() + 1);
        p += n.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

}  // namespace cdlg_app_color_test
}  // namespace

TEST(CDlgAppColor, PressSequencesGiveTheirWord)
{
    using namespace cdlg_app_color_test;
    CORVANE_REQUIRE_DISPLAY();
    DialogsTestApp& app = TestApp();
    Host host;
    struct Case {
        std::vector<int> presses;
        int word;
    };
    // The word is the sum of the pressed bits, with two ways back to 1: {2, 2} takes red out again
    // and leaves nothing, and {2, 4, 8, 0x80} has every class on. Pressing all after a class, as
    // in {4, 1}, drops the class. 0x80 and 8 simply combine to 0x88.
    const Case cases[] = {
        {{2}, 2}, {{2, 2}, 1}, {{2, 4}, 6}, {{2, 4, 8, 0x80}, 1}, {{0x80, 8}, 0x88}, {{4, 1}, 1}, {{1}, 1},
    };
    for (const Case& c : cases) {
        // The case before left its word in the application, 6 for example, so it is put back to 1
        // before the next bar is created.
        app.SetClassStatusNoUpdate(1);
        CDlgAppColor bar;
        ASSERT_TRUE(bar.Create(IDD_APP_COLOR, CWnd::FromHandle(host.hwnd)));
        EXPECT_EQ(bar.GetFilterWord(), 1);
        const int ids[] = {IDC_CHK_CLASS_ALL, IDC_CHK_CLASS_RED, IDC_CHK_CLASS_YELLOW, IDC_CHK_CLASS_BLUE,
                           IDC_CHK_CLASS_NONE};
        // Runs parallel to ids: bits[k] belongs to the button ids[k]. A press value that is
        // missing here would click nothing, without any failure of its own.
        const int bits[] = {1, 2, 4, 8, 0x80};
        for (int press : c.presses)
            for (int k = 0; k < 5; ++k)
                if (bits[k] == press)
                    ClickItem(bar.GetSafeHwnd(), ids[k]);
        EXPECT_EQ(bar.GetFilterWord(), c.word);
        EXPECT_EQ(app.GetClassStatus(0xFF), c.word);  // applied
        bar.DestroyWindow();
    }
    // All pressed while all is on: stays all and is still applied.
    CDlgAppColor bar;
    ASSERT_TRUE(bar.Create(IDD_APP_COLOR, CWnd::FromHandle(host.hwnd)));
    app.m_nClassStatus = 4;  // the application's word changed behind the bar
    // The bar's own word does not change with this click. If it applied its word on a change
    // alone, the application would still hold 4.
    ClickItem(bar.GetSafeHwnd(), IDC_CHK_CLASS_ALL);
    EXPECT_EQ(bar.GetFilterWord(), 1);
    EXPECT_EQ(app.GetClassStatus(0xFF), 1);
    // With the filter lock only all is shown and nothing is applied.
    g_locked = TRUE;
    // The callback is set for the class, not for one bar, so it reaches a bar that is already open
    // and stays until it is taken out again.
    CDlgAppColor::SetFilterLockProc(&Locked);
    app.m_nClassStatus = 1;
    ClickItem(bar.GetSafeHwnd(), IDC_CHK_CLASS_RED);
    EXPECT_EQ(bar.GetFilterWord(), 1);
    EXPECT_EQ(app.GetClassStatus(0xFF), 1);
    // The check before started from 1 and could not tell "nothing applied" from "all applied".
    // Starting from 8 shows the difference.
    app.m_nClassStatus = 8;
    ClickItem(bar.GetSafeHwnd(), IDC_CHK_CLASS_BLUE);
    EXPECT_EQ(app.GetClassStatus(0xFF), 8);  // untouched
    // Later tests share this process, so the callback, its flag and the application's word must
    // all be put back.
    CDlgAppColor::SetFilterLockProc(nullptr);
    g_locked = FALSE;
    app.m_nClassStatus = 1;
    bar.DestroyWindow();
}

TEST(CDlgAppColor, SmallModeIsNarrowerByTheCaption)
{
    using namespace cdlg_app_color_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp().SetClassStatusNoUpdate(1);
    Host host;
    CDlgAppColor bar;
    ASSERT_TRUE(bar.Create(IDD_APP_COLOR, CWnd::FromHandle(host.hwnd)));
    bar.ShowWindow(SW_SHOW);
    HWND caption = GetDlgItem(bar.GetSafeHwnd(), IDC_ST_COLOR_CAPTION);
    RECT r;
    GetWindowRect(caption, &r);
    const int captionWidth = r.right - r.left;
    // The picture shows the real texts: the number is told by its wording.
    EXPECT_EQ(ItemText(bar.GetSafeHwnd(), IDC_ST_COLOR_CAPTION),
              std::string(CBCT_ApplicationApp::LoadStringData(10001)) + ":");
    // Taken before the mode changes, as the same bar is measured twice. With a caption text of 50
    // pixels the controls start at 58 and then at 6, so the bar must shrink by 52, the width of
    // the caption window.
    const int normal = Width(bar);
    EXPECT_FALSE(Shot(bar.GetSafeHwnd(), "class_filter_bar").empty());
    bar.SetSmallMode(1);
    EXPECT_FALSE(ItemVisible(bar.GetSafeHwnd(), IDC_ST_COLOR_CAPTION));
    // Normal: controls from text width + 8; small: from 6. The caption window
    // is text width + 2 wide.
    EXPECT_EQ(normal - Width(bar), captionWidth);
    bar.DestroyWindow();

    CDlgAppColAdd add;
    ASSERT_TRUE(add.Create(IDD_APP_COL_ADD, CWnd::FromHandle(host.hwnd)));
    add.ShowWindow(SW_SHOW);
    EXPECT_EQ(add.GetCountText(0), "0");
    EXPECT_EQ(add.GetCountText(1), "0");
    EXPECT_FALSE(Shot(add.GetSafeHwnd(), "collection_add_bar").empty());
    const int addNormal = Width(add);
    GetWindowRect(GetDlgItem(add.GetSafeHwnd(), IDC_ST_COLADD_CAPTION), &r);
    // Here the flag is written directly, so InitPosition has to be called to lay the bar out again
    // before its width is read.
    add.m_bSmallMode = 1;
    add.InitPosition();
    EXPECT_EQ(addNormal - Width(add), r.right - r.left);
    add.DestroyWindow();
}

TEST(CDlgAppColAdd, FilesDroppedOnTheBCountJoinCollectionB)
{
    using namespace cdlg_app_color_test;
    CORVANE_REQUIRE_DISPLAY();
    DialogsTestApp& app = TestApp();
    // The collections belong to the shared application object. They are emptied before the test so
    // that the counts start at 0, and again at its end for the tests that follow.
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
    corvane_test::TempFolder temp;
    corvane_test::RunHostCommand("convert -size 8x8 xc:blue '" + corvane_test::UnixPath(temp.File("d.jpg")) + "'");
    Host host;
    CDlgAppColA a;
    CDlgAppColB b;
    CDlgAppColAdd bar;
    ASSERT_TRUE(a.Create(IDD_APP_COL_A, CWnd::FromHandle(host.hwnd)));
    ASSERT_TRUE(b.Create(IDD_APP_COL_B, CWnd::FromHandle(host.hwnd)));
    ASSERT_TRUE(bar.Create(IDD_APP_COL_ADD, CWnd::FromHandle(host.hwnd)));
    HWND countB = GetDlgItem(bar.GetSafeHwnd(), IDC_ST_COUNT_B);
    // The message below is sent straight to the control and would arrive without this style. A
    // real drop from the shell needs it, so it is checked apart.
    EXPECT_NE(GetWindowLongA(countB, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    // SendMessage returns after the handler has run, so collection, grid and count text are
    // compared without pumping messages.
    SendMessageA(countB, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({temp.File("d.jpg")})), 0);
    EXPECT_EQ(app.GetCollection(1).GetSize(), 1);
    EXPECT_EQ(app.GetCollection(0).GetSize(), 0);
    EXPECT_EQ(b.GetThumbWnd()->GetFileCount(), 1);
    // The grid's change notice wrote the count into the bar.
    EXPECT_EQ(bar.GetCountText(1), "1");
    EXPECT_EQ(bar.GetCountText(0), "0");
    bar.DestroyWindow();
    b.DestroyWindow();
    a.DestroyWindow();
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
}
