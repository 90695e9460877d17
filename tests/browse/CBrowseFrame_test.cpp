// The browse frame on a real window: the pane tree's layout per status,
// the form view's bar, closing, the device message, the size line and the
// window state kept in the registry.
#include "BrowseFrameFixture.h"

#include "CAppDisplay1View.h"
#include "CBCT_AppReads.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_View.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CommandRes.h"

#include <fstream>
#include <vector>

// The frame's shortcut getters are compared with the same panes reached by walking the tree one
// level at a time, from ViewWnd() to its right view, its main window and on into the second
// display view. A pane hung under another parent, or a shortcut that returns a stale pointer,
// makes the pair differ.
TEST_F(BrowseFrameTest, EveryPaneIsFoundThroughTheGetters)
{
    // AFX_IDW_PANE_FIRST is the child id under which an MFC frame lays out its main view, so the
    // form view must carry it to be resized with the frame.
    EXPECT_EQ(frame->GetBCTView()->GetSafeHwnd(), ::GetDlgItem(frame->GetSafeHwnd(), AFX_IDW_PANE_FIRST));
    ASSERT_NE(ViewWnd(), nullptr);
    EXPECT_EQ(frame->GetAppView(), ViewWnd()->GetLeftView());
    EXPECT_EQ(frame->GetCtrlView(), ViewWnd()->GetRightView());
    EXPECT_EQ(frame->GetAppMainWnd(), frame->GetCtrlView()->GetMainWnd());
    EXPECT_EQ(frame->GetDisplay1View(), frame->GetAppMainWnd()->GetLeftView());
    EXPECT_EQ(frame->GetDisplay2View(), frame->GetAppMainWnd()->GetRightView());
    EXPECT_EQ(frame->GetCollectionView(), frame->GetDisplay2View()->GetCollectionView());
    EXPECT_EQ(frame->GetPropertyView(), frame->GetDisplay2View()->GetPropertyView());
    EXPECT_EQ(frame->GetColAView(), frame->GetCollectionView()->GetColAView());
    EXPECT_EQ(frame->GetColBView(), frame->GetCollectionView()->GetColBView());
    // The application's getters answer the same panes.
    EXPECT_EQ(TestApp().GetDisplay1View(), frame->GetDisplay1View());
    EXPECT_EQ(TestApp().GetColBView(), frame->GetColBView());
    // The hosted windows came with the posted set-up.
    CAppColAView* a = frame->GetCollectionView()->GetColAView();
    EXPECT_TRUE(::IsWindow(a->GetDialog()->GetSafeHwnd()));
    EXPECT_EQ(frame->GetPropertyView()->GetDialog()->GetParentPropertyMode(), 0);
    // The layout test that follows counts on this width of 1000. Its 993 and 994 are derived from
    // it, so a change of the fixture's window size shows up here first.
    EXPECT_EQ(ClientWidth(ViewWnd()), 1000);
}

// Each row sets a status and compares the splitters with the table. The folder column is taken
// from the tree, the rest goes to the control column, and the display pane gets what the right
// column leaves. For status 0x101 with properties that is 993 - 250 = 743, less 500, so 243 for
// the display.
TEST_F(BrowseFrameTest, PaneWidthsFollowTheStatusTable)
{
    // The pane tree is 1000 wide; a splitter bar is 11 and every splitter
    // stands 2 outside its host, so the control column is 993 - folder.
    struct Case {
        int status, prop;
        int folder;    // CBCT_ViewWnd column 0
        int right;     // CAppMainWnd's right column (collections, properties)
        bool collect;  // collection pane shown
    };
    // All rows run on one frame, so each starts from the layout the row before it left. The plain
    // status 1 rows after 8 and 0x10 therefore prove that the folder column comes back to 250
    // after it was 0. The right column of 500 is the collection width 180 plus the property width
    // 320.
    const Case cases[] = {
        {1, 0, 250, 0, false},      {1, 1, 250, 320, false},    {0x101, 0, 250, 180, true}, {0x101, 1, 250, 500, true},
        {2, 0, 250, 0, false},      {2, 1, 250, 320, false},    {4, 0, 820, 173, true},     {4, 1, 500, 493, true},
        {0x104, 0, 250, 180, true}, {0x104, 1, 250, 500, true}, {8, 0, 0, 994, true},       {1, 0, 250, 0, false},
        {0x10, 0, 0, 994, true},    {1, 1, 250, 320, false},    {0, 0, 250, 0, false},
    };
    for (const Case& c : cases) {
        Status(c.status, c.prop);
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status << " prop " << c.prop);
        const bool full = c.status == 8 || c.status == 0x10;
        EXPECT_EQ(Column0(ViewWnd()->GetSplitter()), c.folder);
        EXPECT_EQ(ViewWnd()->IsFullPane(), full ? 1 : 0);
        EXPECT_EQ(ViewWnd()->IsLightBox(), c.status == 4 ? 1 : 0);
        CAppMainWnd* main = frame->GetAppMainWnd();
        const int mainWidth = ClientWidth(main);
        EXPECT_EQ(mainWidth, full ? 994 : 993 - c.folder);
        // Status 0 keeps the folder column and the 743 pixel control column, yet gives the display
        // pane no width although nothing stands to its right. In status 4 the zero comes out of
        // the sum: 993 - 820 = 173, less the right column of 173.
        const int display = c.status == 0 ? 0 : mainWidth - c.right;
        EXPECT_EQ(Column0(main->GetSplitter()), display);
        EXPECT_EQ(Shown(frame->GetDisplay2View()), c.right != 0);
        EXPECT_EQ(Shown(frame->GetCollectionView()), c.collect && c.right != 0);
        EXPECT_EQ(Shown(frame->GetPropertyView()), c.prop != 0 && !full);
        // The display pane's window takes exactly its column.
        if (display > 0) {
            EXPECT_EQ(ClientWidth(frame->GetDisplay1View()), display);
        }
        // Only rows with properties beside a display pane reach this. Column 0 of the inner
        // splitter holds the collections, so it has a width exactly when bit 0x100 is set: nonzero
        // for 0x101 and 0x104, zero for plain 1.
        if (c.prop && (c.status & 0x105) && c.status != 4) {
            // The property column is the state's property width: the pane
            // records its own width back.
            EXPECT_EQ(Column0(frame->GetDisplay2View()->GetSplitter()) != 0, (c.status & 0x100) != 0);
        }
    }
}

// The bar between the two collections is either put in the middle or left where the user dragged
// it. The test drives m_nCollectionLayoutCount and a full-pane status to see both, so the order of
// the status changes matters here.
TEST_F(BrowseFrameTest, CollectionPaneHalvesAfterAFullPaneStateAndKeepsTheBarOtherwise)
{
    // The first two layouts after start halve the pane.
    TestApp().m_nCollectionLayoutCount = -1;
    Status(0x101, 0);
    CAppCollectionView* collection = frame->GetCollectionView();
    CRect client;
    collection->GetClientRect(&client);
    int ideal = 0, minimum = 0;
    collection->GetSplitter()->GetRowInfo(0, ideal, minimum);
    // Half the client height less 3 pixels, and never below zero for a very low pane. A client 500
    // high gives a first row of 247.
    EXPECT_EQ(ideal, std::max(static_cast<int>(client.Height()) / 2 - 3, 0));
    Status(0x104, 0);
    // Starting from -1, the two layouts must bring the count to at least 1. It is a lower bound,
    // so a status change that lays the pane out more than once still passes.
    EXPECT_GE(TestApp().m_nCollectionLayoutCount, 1);
    // The user's bar position survives a change without a full-pane state.
    collection->GetSplitter()->SetRowInfo(0, 40, 0);
    // The position 40 set just before is an arbitrary one away from the middle, so finding it
    // again means this layout did not halve the pane.
    Status(0x101, 0);
    collection->GetSplitter()->GetRowInfo(0, ideal, minimum);
    EXPECT_EQ(ideal, 40);
    // Collection A on the whole pane, then back: halves again.
    Status(8, 0);
    EXPECT_EQ(collection->IsFullPane(), 1);
    Status(0x101, 0);
    collection->GetClientRect(&client);
    collection->GetSplitter()->GetRowInfo(0, ideal, minimum);
    EXPECT_EQ(ideal, std::max(static_cast<int>(client.Height()) / 2 - 3, 0));
    EXPECT_EQ(collection->IsFullPane(), 0);
    // The collection width of state 1 is recorded from the pane.
    EXPECT_EQ(TestApp().m_nCollectionWidth[0], ClientWidth(collection) + 7);
}

// Shrinking the host to one pixel must not be treated as a real layout. If the columns were worked
// out from that size, the user's column width would be lost by the time the window grows again.
TEST_F(BrowseFrameTest, TinyHostsOnlyMoveTheirSplitter)
{
    CAppMainWnd* main = frame->GetAppMainWnd();
    Status(1, 1);
    const int before = Column0(main->GetSplitter());
    main->MoveWindow(0, 0, 1, 1, TRUE);
    EXPECT_EQ(Column0(main->GetSplitter()), before);
    CRect r = RectIn(main->GetSplitter(), main);
    // The splitter still follows its host, 2 pixels outside on each side. For a 1 x 1 host that
    // runs from -2 to 1 + 2 = 3 both ways.
    EXPECT_EQ(r, CRect(-2, -2, 3, 3));
}

TEST_F(BrowseFrameTest, BarControlsFollowTheState)
{
    CBCT_View* view = frame->GetBCTView();
    TestApp().m_bClassPallet = 1;
    Status(0x201, 0);
    // Both rectangles are in the form view's coordinates, as are the control rectangles they are
    // compared with. They are read after the status change because that change moves the panes.
    CRect a = RectIn(frame->GetAppView(), view), d = RectIn(frame->GetDisplay1View(), view);
    EXPECT_TRUE(Shown(&view->m_btnUpdate));
    EXPECT_TRUE(Shown(&view->m_btnNewFolder));
    EXPECT_TRUE(Shown(&view->m_chkShortcut));
    EXPECT_FALSE(Shown(&view->m_btnNext));
    EXPECT_FALSE(Shown(&view->m_stCounter));
    EXPECT_FALSE(Shown(&view->m_dlgZoom));
    EXPECT_EQ(RectIn(&view->m_btnNewFolder, view).left, a.left + 5);
    // Kept for the shortcut status below. There the new folder button is hidden, and the check box
    // must stay at this position instead of sliding left into the gap.
    const int checkX = RectIn(&view->m_chkShortcut, view).left;
    EXPECT_EQ(checkX, a.left + 5 + RectIn(&view->m_btnNewFolder, view).Width());
    EXPECT_EQ(RectIn(&view->m_btnUpdate, view).left, d.left + 5);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(RectIn(&view->m_btnUpdate, view).bottom, client.bottom - 3);
    // The collection-add palette is rightmost in the display pane.
    ASSERT_TRUE(Shown(&view->m_dlgColAdd));
    EXPECT_EQ(RectIn(&view->m_dlgColAdd, view).right, d.right);
    EXPECT_EQ(RectIn(&view->m_dlgColor, view).right, RectIn(&view->m_dlgColAdd, view).left);
    // The update button starts 5 pixels into the display pane and the combo box 3 pixels after the
    // button's end, which makes the 8. With a button 60 wide the combo box starts at d.left + 68.
    EXPECT_EQ(RectIn(&view->m_cmbData, view).left, d.left + RectIn(&view->m_btnUpdate, view).Width() + 8);

    // The shortcut area hides new folder and presses the check box in place.
    Status(0x601, 0);
    EXPECT_FALSE(Shown(&view->m_btnNewFolder));
    EXPECT_TRUE(view->m_chkShortcut.GetCheck());
    EXPECT_EQ(RectIn(&view->m_chkShortcut, view).left, checkX);

    // Single image: previous, counter and next around the zoom palette.
    Status(2, 0);
    // The new counter text is only laid out by the ChangeStatus call that follows, since the
    // layout depends on how wide the text is. The same pair of steps is repeated below with a text
    // that does not fit.
    view->SetPictNum(3, 12);
    view->ChangeStatus(2);
    EXPECT_TRUE(Shown(&view->m_dlgZoom));
    EXPECT_TRUE(Shown(&view->m_btnBefore));
    EXPECT_TRUE(Shown(&view->m_btnNext));
    EXPECT_TRUE(Shown(&view->m_stCounter));
    EXPECT_FALSE(Shown(&view->m_cmbData));
    EXPECT_FALSE(Shown(&view->m_btnNewFolder));
    CString counter;
    view->m_stCounter.GetWindowText(counter);
    EXPECT_STREQ(counter, "3 / 12");
    // A counter text wider than 80 pixels: the buttons go to the ends.
    view->m_stCounter.SetWindowText("1234567890 / 1234567890 / 1234567890");
    view->ChangeStatus(2);
    // The rectangle is read again because the one from status 0x201 no longer describes the pane
    // after the switch to the single image.
    d = RectIn(frame->GetDisplay1View(), view);
    EXPECT_FALSE(Shown(&view->m_stCounter));
    EXPECT_EQ(RectIn(&view->m_btnBefore, view).left, RectIn(&view->m_dlgZoom, view).right);
    EXPECT_EQ(RectIn(&view->m_btnNext, view).right, d.right);

    // A collection on the whole pane: the bar is gone and the tree takes
    // the whole view.
    Status(0x10, 0);
    for (CWnd* w : {static_cast<CWnd*>(&view->m_btnUpdate), static_cast<CWnd*>(&view->m_cmbData),
                    static_cast<CWnd*>(&view->m_dlgColor), static_cast<CWnd*>(&view->m_chkShortcut)})
        EXPECT_FALSE(Shown(w));
    view->GetClientRect(&client);
    EXPECT_EQ(RectIn(ViewWnd(), view), client);
    Status(1, 0);
    // The client rectangle read in the full-pane state is still good, because the frame was not
    // resized in between. The tree now ends GetMaxBottomCtrl() pixels above the bottom to leave
    // room for the bar.
    EXPECT_EQ(RectIn(ViewWnd(), view).bottom, client.bottom - view->GetMaxBottomCtrl());
}

TEST_F(BrowseFrameTest, SizeLineTakes64BitSizesWithoutOpeningFiles)
{
    const std::string dir = folder->Path();
    const std::string big = dir + "\\big.jpg", held = dir + "\\held.jpg";
    HANDLE file = ::CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    // 5 GiB is 5368709120 bytes, which does not fit in 32 bits: the low half alone would read as 1
    // GiB. A sum that drops the high part of a file's size therefore fails the check. The file is
    // made sparse first, so that the length need not take up that much disk.
    at.QuadPart = 5LL << 30;
    ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file));
    ::CloseHandle(file);
    {
        std::ofstream out(held, std::ios::binary);
        out << std::string(1000, 'x');
    }
    // Held open without sharing: it still counts.
    HANDLE locked = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // With share mode 0 any further attempt to open the file for reading fails with a sharing
    // violation. Code that opened files to measure them would count this one as nothing, so its
    // 1000 bytes in the total show the size was found without an open.
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    CStringArray paths;
    paths.Add(big.c_str());
    paths.Add(held.c_str());
    // This file does not exist. It must add nothing and must not spoil the rest, so the total is
    // 5368709120 + 1000 = 5368710120.
    paths.Add((dir + "\\gone.jpg").c_str());
    EXPECT_EQ(CBCT_View::SumFileSizes(paths), (5ULL << 30) + 1000);
    ::CloseHandle(locked);
    ::DeleteFileA(big.c_str());
}

namespace {
namespace cbrowse_frame_test {

// A picture read that holds until the test lets it go.
HANDLE g_readHeld = nullptr;

// Stands in for the picture reader on the read thread. The wait ends after 10 seconds even if
// nobody sets the event, so a failed test cannot hold the thread for good. The null return means
// there is no picture to clean up.
OvkEImageServerTccb* HeldRead(const char*, OvkZProgress*)
{
    ::WaitForSingleObject(g_readHeld, 10000);
    return nullptr;
}

}  // namespace cbrowse_frame_test
}  // namespace

// Three closes in a row: one refused by the user, one held back by a running read, and one that
// goes through. The state left by each has to be cleared before the next, or the later close would
// stop for the earlier reason.
TEST_F(BrowseFrameTest, CloseAsksAboutCollectionsAndWaitsForReads)
{
    using namespace cbrowse_frame_test;
    BrowseTestApp& app = TestApp();
    app.m_CollectionA.Add("C:\\one.jpg");
    {
        // The answerer lives only for this block, so its No applies to the question about the
        // filled collection and not to the later closes. No must leave both the window and the
        // collection entry in place.
        corvane_test::DialogAnswerer answer(IDNO);
        frame->SendMessage(WM_CLOSE);
    }
    ASSERT_TRUE(::IsWindow(frame->GetSafeHwnd()));
    EXPECT_EQ(app.m_CollectionA.GetSize(), 1);

    // A running read keeps the window open with the close request set.
    app.m_CollectionA.RemoveAll();
    // A manual-reset event, not signalled. It has to exist before the read is started, because
    // HeldRead waits on it from the other thread.
    g_readHeld = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CBCT_ApplicationApp::SetReadEntryForTest(&HeldRead);
    // The read reports to a window of its own, which takes its result.
    HWND target = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    app.SetThreadRead("C:\\held.jpg", CWnd::FromHandle(target), 0);
    EXPECT_TRUE(app.IsThreadRun());
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(frame->GetSafeHwnd()));
    EXPECT_EQ(app.m_bCloseRequest, 1);
    ::SetEvent(g_readHeld);
    // The event was set just above, so the read can finish. Waiting for it here means the result
    // is already posted when the queue is emptied, and that no thread is inside HeldRead when the
    // event handle is closed.
    EXPECT_TRUE(app.StopAllReads(10000));
    MSG msg;
    // The result travels as a pointer in lParam and belongs to whoever takes the message. The
    // STATIC window would not free it, so the test takes the messages itself and deletes them.
    // This has to come before DestroyWindow, which would discard the messages and leak the
    // results.
    while (::PeekMessageA(&msg, target, WM_BCT_READIMAGEDONE, WM_BCT_READIMAGEDONE, PM_REMOVE))
        delete reinterpret_cast<CBCT_ReadResult*>(msg.lParam);
    ::DestroyWindow(target);
    CBCT_ApplicationApp::SetReadEntryForTest(nullptr);
    ::CloseHandle(g_readHeld);
    g_readHeld = nullptr;
    ASSERT_TRUE(::IsWindow(frame->GetSafeHwnd()));
    // The held-back close left the request set while the window stayed open. It is cleared by hand
    // so that the last close starts from a clean state.
    app.m_bCloseRequest = 0;

    // Nothing held: it closes and the application forgets it.
    HWND hwnd = frame->GetSafeHwnd();
    // The handle is copied first because the frame object may be gone once its window is
    // destroyed. For the same reason the fixture's pointer is set to null at the end.
    frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(app.GetBrowseWnd(), nullptr);
    frame = nullptr;
}

// The device message carries a kind in wParam and a number in lParam. Whatever they hold, the
// message answers with its own number; the start mode, the path and the posted command depend on
// the pair.
TEST_F(BrowseFrameTest, DeviceArrivalFillsTheStartModeAndPath)
{
    BrowseTestApp& app = TestApp();
    struct Case {
        WPARAM mode;
        LPARAM value;
        int startMode;
        const char* path;
        UINT command;  // posted WM_COMMAND, 0 none
    };
    // Kinds 1 and 2 take the number as a drive index from 0, so 2 gives C and 25 gives Z; 26, -1
    // and larger numbers leave the path alone but still set the mode and post the import. Kind 3
    // writes the number as text, even 26, and only a negative one leaves the path. Other kinds
    // change nothing.
    const Case cases[] = {
        {1, 2, 1, "C:\\", ID_TOOLS_IMPORT},
        {2, 25, 2, "Z:\\", ID_TOOLS_IMPORT},
        {1, 26, 1, "keep", ID_TOOLS_IMPORT},
        {2, -1, 2, "keep", ID_TOOLS_IMPORT},
        {1, 0x7FFFFFFF, 1, "keep", ID_TOOLS_IMPORT},
        {3, 4, 3, "4", ID_TOOLS_CAPTURE_WINDOW},
        {3, -1, 3, "keep", ID_TOOLS_CAPTURE_WINDOW},
        {3, 26, 3, "26", ID_TOOLS_CAPTURE_WINDOW},
        {0, 2, 9, "keep", 0},
        {4, 2, 9, "keep", 0},
        {static_cast<WPARAM>(-1), 2, 9, "keep", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wParam " << static_cast<INT_PTR>(c.mode) << " lParam " << c.value);
        // The mode 9 and the path "keep" are values no row produces by itself. Setting them again
        // for each row makes an untouched field distinguishable from one left over from the row
        // before.
        app.m_nStartMode = 9;
        app.m_strStartPath = "keep";
        EXPECT_EQ(frame->SendMessage(WM_USER + 300, c.mode, c.value), static_cast<LRESULT>(WM_USER + 300));
        EXPECT_EQ(app.m_nStartMode, c.startMode);
        EXPECT_STREQ(app.m_strStartPath, c.path);
        MSG msg;
        // The command is taken out of the queue before it can be dispatched. Otherwise the import
        // or capture command would really run, and the next row would find this row's command. The
        // message is only read when one was found.
        const BOOL posted = ::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(posted ? static_cast<UINT>(LOWORD(msg.wParam)) : 0u, c.command);
    }
    // A card while the import dialog runs does nothing.
    frame->m_bImportRunning = 1;
    app.m_nStartMode = 9;
    frame->SendMessage(WM_USER + 300, 1, 3);
    EXPECT_EQ(app.m_nStartMode, 9);
    frame->m_bImportRunning = 0;
}

TEST_F(BrowseFrameTest, MinimumTrackSizeAndMaximisedPositionAreKept)
{
    MINMAXINFO info = {};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 800);
    EXPECT_EQ(info.ptMinTrackSize.y, 572);

    const CString key = CBrowseFrame::GetPositionKey();
    frame->ShowWindow(SW_MAXIMIZE);
    Pump();
    // The size query is what writes the maximised state to the registry, so it is sent by hand
    // after the window has been maximised and the value is read back right after it.
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    DWORD value = 0, size = sizeof(value);
    ASSERT_EQ(::RegGetValueA(HKEY_CURRENT_USER, key, "Max", RRF_RT_REG_DWORD, nullptr, &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // Further queries while maximised write nothing.
    ::RegDeleteKeyValueA(HKEY_CURRENT_USER, key, "Max");
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // RegGetValue uses the size both as input and as output, so it is reset before each read.
    // Since the value was deleted just above, a successful read here would mean the second query
    // wrote it again.
    size = sizeof(value);
    EXPECT_NE(::RegGetValueA(HKEY_CURRENT_USER, key, "Max", RRF_RT_REG_DWORD, nullptr, &value, &size), ERROR_SUCCESS);
    frame->ShowWindow(SW_RESTORE);
    Pump();
}

TEST_F(BrowseFrameTest, StatusChangeMovesTheListAndTheProperties)
{
    BrowseTestApp& app = TestApp();
    // The property pane is current and gets hidden: current goes to 0.
    Status(1, 1);
    // Pane 4 is the property pane. Hiding it while it is current would leave the keyboard with a
    // pane nobody can see, so the status change must move the current pane back to 0.
    app.SetBCTCurrentView(4);
    Status(1, 0);
    EXPECT_EQ(app.GetBCTCurrentView(), 0);
    // Single image with the property pane: pane 7 is current.
    Status(2, 1);
    EXPECT_EQ(app.GetBCTCurrentView(), 7);
    Status(1, 0);
}

TEST_F(BrowseFrameTest, ScreenshotsOfTheBrowseWindow)
{
    for (int status : {1, 2, 4}) {
        Status(status, status == 2 ? 1 : 0);
        // Painting is forced at once for the frame and all its children, so the picture does not
        // depend on paint messages still waiting in the queue.
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
        Pump();
        const std::string path = corvane_test::SaveWindowPng(frame->GetSafeHwnd(),
                                                             "browse_frame_status" + std::to_string(status));
        ASSERT_FALSE(path.empty());
        std::string out;
        // The saved picture is measured by a tool on the host, hence the path in Unix form. The
        // output is the width, a blank and the height, and the check looks for the window's width
        // followed by a blank; the height is not compared.
        ASSERT_EQ(corvane_test::RunHostCommand("identify -format '%w %h' '" + corvane_test::UnixPath(path) + "'", &out),
                  0);
        CRect window;
        frame->GetWindowRect(&window);
        EXPECT_NE(out.find(std::to_string(window.Width()) + " "), std::string::npos) << out;
    }
}

namespace {
namespace cbrowse_frame_test {

// The ids of a popup's items in order (separators 0, popups -1).
std::vector<int> ItemIds(HMENU menu)
{
    std::vector<int> ids;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        ids.push_back(::GetSubMenu(menu, i) ? -1 : static_cast<int>(::GetMenuItemID(menu, i)));
    return ids;
}

// Looking the item up by command also searches the popups below the given menu, so the bar's
// handle is enough for any item. The buffer starts zeroed, so an id that is not found gives an
// empty text, and longer texts are cut at 511 characters.
CString ItemText(HMENU menu, UINT id)
{
    char text[512] = {};
    ::GetMenuStringA(menu, id, text, sizeof(text), MF_BYCOMMAND);
    return text;
}

// The tool bar packs its button size into one number, with the width in the low word and the
// height in the high word.
CSize ButtonSize(CBrowseFrame* frame)
{
    const DWORD size = static_cast<DWORD>(frame->GetToolBar()->SendMessage(TB_GETBUTTONSIZE));
    return CSize(LOWORD(size), HIWORD(size));
}

}  // namespace cbrowse_frame_test
}  // namespace

TEST_F(BrowseFrameTest, MenusToolBarAndTitlePerEdition)
{
    using namespace cbrowse_frame_test;
    struct Case {
        int edition;
        const char* title;  // text number
        UINT titleText;
        int buttons;
        std::vector<int> edit, tools, help;
    };
    const std::vector<int> fullEdit = {ID_EDIT_OPEN_EDIT_WINDOW,
                                       ID_EDIT_SEND_APPLICATION,
                                       ID_EDIT_RAW_DEVELOP,
                                       ID_EDIT_BATCH,
                                       0,
                                       ID_EDIT_CUT,
                                       ID_EDIT_COPY,
                                       ID_EDIT_COPY_PICTURE,
                                       ID_EDIT_PASTE,
                                       0,
                                       -1,
                                       ID_EDIT_SELECT_ALL};
    // This edition has neither the edit window command nor the batch command; the rest of the
    // popup keeps the order of the full list.
    const std::vector<int> viewerEdit = {
        ID_EDIT_SEND_APPLICATION, ID_EDIT_RAW_DEVELOP, 0, ID_EDIT_CUT, ID_EDIT_COPY,
        ID_EDIT_COPY_PICTURE,     ID_EDIT_PASTE,       0, -1,          ID_EDIT_SELECT_ALL};
    const Case cases[] = {
        {0,
         "viewer",
         11001,
         21,
         viewerEdit,
         {ID_TOOLS_IMPORT, ID_TOOLS_CONVERT, ID_TOOLS_EMAIL, 0, ID_TOOLS_CUSTOMIZE_TOOLBAR, ID_TOOLS_OPTIONS},
         {ID_HELP_TOPICS, 0, ID_HELP_AUTO_UPDATE, ID_HELP_FIRMWARE_UPDATE, 0, ID_HELP_WEB_PAGE, 0, ID_HELP_VERSION}},
        {1,
         "studio",
         11000,
         26,
         fullEdit,
         {ID_TOOLS_CAPTURE_WINDOW, 0, ID_TOOLS_IMPORT, ID_TOOLS_CONVERT, ID_TOOLS_EMAIL, 0, ID_TOOLS_CUSTOMIZE_TOOLBAR,
          ID_TOOLS_OPTIONS},
         {ID_HELP_TOPICS, 0, ID_HELP_AUTO_UPDATE, ID_HELP_FIRMWARE_UPDATE, 0, ID_HELP_WEB_PAGE, 0, ID_HELP_VERSION}},
        {2,
         "studio",
         11000,
         26,
         fullEdit,
         {ID_TOOLS_CAPTURE_WINDOW, 0, ID_TOOLS_IMPORT, ID_TOOLS_CONVERT, ID_TOOLS_EMAIL, 0, ID_TOOLS_CUSTOMIZE_TOOLBAR,
          ID_TOOLS_OPTIONS},
         {ID_HELP_TOPICS, ID_HELP_FIRMWARE_UPDATE, 0, ID_HELP_VERSION}},
    };
    BrowseTestApp& app = TestApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "edition " << c.edition);
        // Menus, tool bar and title are made together with the frame, so each edition needs a new
        // one. The old frame goes first, its pending messages are pumped, and the edition is set
        // before the new frame is created.
        if (::IsWindow(frame->GetSafeHwnd()))
            frame->DestroyWindow();
        Pump();
        app.edition = c.edition;
        ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
        frame = DYNAMIC_DOWNCAST(CBrowseFrame, app.GetBrowseWnd());
        ASSERT_NE(frame, nullptr);
        Pump();
        // The edition's title, after the folder shown.
        CString title, want;
        frame->GetWindowText(title);
        want.Format("%s - %s", static_cast<const char*>(app.m_strLastDir),
                    static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(c.titleText)));
        EXPECT_STREQ(title, want);
        HMENU bar = frame->GetMenuBar()->GetMenuHandle();
        ASSERT_EQ(::GetMenuItemCount(bar), 5);
        EXPECT_EQ(ItemIds(::GetSubMenu(bar, 1)), c.edit);
        EXPECT_EQ(ItemIds(::GetSubMenu(bar, 3)), c.tools);
        EXPECT_EQ(ItemIds(::GetSubMenu(bar, 4)), c.help);
        EXPECT_STREQ(ItemText(bar, ID_FILE_NEW_FOLDER), CBCT_ApplicationApp::LoadStringData(18001));
        EXPECT_STREQ(ItemText(bar, ID_FILE_CLOSE_WINDOW), CBCT_ApplicationApp::LoadStringData(18139));
        EXPECT_STREQ(ItemText(bar, ID_VIEW_CLASS_3), CBCT_ApplicationApp::LoadStringData(18175));
        EXPECT_STREQ(ItemText(bar, ID_HELP_TOPICS),
                     CBCT_ApplicationApp::LoadStringData(c.edition == 0 ? 18269 : 18078));
        ASSERT_NE(frame->GetToolBar(), nullptr);
        EXPECT_EQ(frame->GetToolBar()->SendMessage(TB_BUTTONCOUNT), c.buttons);
        TBBUTTON button = {};
        // Position 6 holds the same command in every row although the totals are 21 and 26. This
        // catches a button dropped from, or added to, the front part of the bar, which the count
        // alone would not locate.
        frame->GetToolBar()->SendMessage(TB_GETBUTTON, 6, reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(button.idCommand, ID_FILE_PROPERTIES);
        EXPECT_EQ(ButtonSize(frame), CSize(31, 30));
        EXPECT_EQ(frame->GetButtonTexts().GetSize(), 23);
    }
}

TEST_F(BrowseFrameTest, IconSizeIsAppliedAndStored)
{
    using namespace cbrowse_frame_test;
    const CString key = CBrowseFrame::GetToolBarKey();
    // The 9 is a size the test never sends, so the 0 expected at the end can only have come from
    // the registry.
    DWORD value = 9, size = sizeof(value);
    // Size 2 is the one already in use, so the buttons stay at 31 x 30 and nothing is stored. Size
    // 0 below changes the buttons to 23 x 22, and only then does the value appear.
    frame->SendMessage(WM_USER + 129, 2, 0);
    EXPECT_EQ(ButtonSize(frame), CSize(31, 30));
    EXPECT_NE(::RegGetValueA(HKEY_CURRENT_USER, key, "MainSize", RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    frame->SendMessage(WM_USER + 129, 0, 0);
    EXPECT_EQ(ButtonSize(frame), CSize(23, 22));
    size = sizeof(value);
    ASSERT_EQ(::RegGetValueA(HKEY_CURRENT_USER, key, "MainSize", RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    // The next start takes the small size.
    frame->DestroyWindow();
    Pump();
    ASSERT_EQ(TestApp().CreateBrowseFrameWnd(), 1);
    frame = DYNAMIC_DOWNCAST(CBrowseFrame, TestApp().GetBrowseWnd());
    EXPECT_EQ(ButtonSize(frame), CSize(23, 22));
}

TEST_F(BrowseFrameTest, SavedLayoutIsRestoredAndABrokenOneLeavesTheDefault)
{
    using namespace cbrowse_frame_test;
    const CString key = CBrowseFrame::GetToolBarKey();
    CBCT_ToolBar* bar = frame->GetToolBar();
    // Index 0 is deleted twice: after the first delete the second button has moved up to 0. Both
    // leading buttons are gone, so the third is the first one in the saved layout.
    bar->SendMessage(TB_DELETEBUTTON, 0);
    bar->SendMessage(TB_DELETEBUTTON, 0);
    TBSAVEPARAMSA params = {HKEY_CURRENT_USER, key.GetString(), "Main"};
    ASSERT_TRUE(bar->SendMessage(TB_SAVERESTOREA, TRUE, reinterpret_cast<LPARAM>(&params)));
    frame->DestroyWindow();
    Pump();
    ASSERT_EQ(TestApp().CreateBrowseFrameWnd(), 1);
    frame = DYNAMIC_DOWNCAST(CBrowseFrame, TestApp().GetBrowseWnd());
    // The saved layout (the control keeps the buttons; Wine's restore
    // leaves the separators out) starts with the third button.
    EXPECT_LT(frame->GetToolBar()->SendMessage(TB_BUTTONCOUNT), 26);
    TBBUTTON first = {};
    frame->GetToolBar()->SendMessage(TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&first));
    EXPECT_EQ(first.idCommand, ID_VIEW_LIGHT_BOX);

    // Garbage in "Main": the default layout.
    frame->DestroyWindow();
    Pump();
    HKEY hkey = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &hkey, nullptr),
              ERROR_SUCCESS);
    // Seven arbitrary bytes are no layout the control could have saved. The size is stored as a
    // string at the same time, where a number is expected, so both values must be ignored in
    // favour of 26 buttons at 31 x 30.
    const BYTE garbage[7] = {1, 2, 3, 4, 5, 6, 7};
    ::RegSetValueExA(hkey, "Main", 0, REG_BINARY, garbage, sizeof(garbage));
    ::RegSetValueExA(hkey, "MainSize", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    ::RegCloseKey(hkey);
    ASSERT_EQ(TestApp().CreateBrowseFrameWnd(), 1);
    frame = DYNAMIC_DOWNCAST(CBrowseFrame, TestApp().GetBrowseWnd());
    EXPECT_EQ(frame->GetToolBar()->SendMessage(TB_BUTTONCOUNT), 26);
    EXPECT_EQ(ButtonSize(frame), CSize(31, 30));
}

TEST_F(BrowseFrameTest, ToolTipsAndButtonNamesAreCutToTheirBuffers)
{
    NMTTDISPINFOA tip = {};
    tip.hdr.hwndFrom = frame->GetSafeHwnd();
    tip.hdr.idFrom = ID_VIEW_THUMBNAIL_LIST;
    tip.hdr.code = TTN_NEEDTEXTA;
    frame->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    // The tip structure has room for 80 characters including the end, so a longer text is cut to
    // 79. The expected text is cut the same way, which keeps the check valid for a text of any
    // length.
    EXPECT_STREQ(tip.szText, CString(CBCT_ApplicationApp::LoadStringData(18226)).Left(79));
    // The collection-area button has no tool tip outside the thumbnail list.
    Status(2, 0);
    tip.hdr.idFrom = ID_VIEW_COLLECTION_AREA;
    // The old text makes an empty result meaningful: the handler has to clear the buffer itself
    // and not merely leave it alone.
    strcpy(tip.szText, "old");
    frame->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    EXPECT_STREQ(tip.szText, "");
    Status(0x101, 0);
    frame->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    EXPECT_STREQ(tip.szText, CString(CBCT_ApplicationApp::LoadStringData(18258)).Left(79));

    // A button name in a buffer of 4: three characters and the end.
    char small[8] = "xxxxxxx";
    NMTOOLBARA info = {};
    info.hdr.hwndFrom = frame->GetToolBar()->GetSafeHwnd();
    info.hdr.idFrom = AFX_IDW_TOOLBAR;
    info.hdr.code = TBN_GETBUTTONINFOA;
    info.iItem = 0;
    info.pszText = small;
    // The size given is smaller than the real buffer of 8. The characters past the fourth keep
    // their x if the limit is respected, which the check on small[5] relies on.
    info.cchText = 4;
    frame->SendMessage(WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(small, CString(CBCT_ApplicationApp::LoadStringData(18226)).Left(3));
    EXPECT_EQ(small[5], 'x');
}

TEST_F(BrowseFrameTest, NewFolderNamesCountUpAndStopOnOtherFailures)
{
    const CString parent = folder->Path().c_str();
    const CString name = "New folder";
    DWORD error = 1;
    EXPECT_STREQ(CBrowseFrame::MakeNumberedFolder(parent, name, &error), parent + "\\New folder");
    EXPECT_EQ(error, 0u);
    // A parent that already ends in a backslash must not get a second one. The numbering starts at
    // 2, since the folder without a number counts as the first.
    EXPECT_STREQ(CBrowseFrame::MakeNumberedFolder(parent + "\\", name, &error), parent + "\\New folder (2)");
    EXPECT_STREQ(CBrowseFrame::MakeNumberedFolder(parent, name, &error), parent + "\\New folder (3)");
    // A parent that cannot hold folders (a file): no endless numbering.
    const std::string file = folder->Path() + "\\plain.txt";
    std::ofstream(file) << "x";
    // Only a name already in use may lead to the next number. Here creating fails for another
    // reason that no number would cure, so the result is an empty path with the error set.
    EXPECT_STREQ(CBrowseFrame::MakeNumberedFolder(file.c_str(), name, &error), "");
    EXPECT_NE(error, 0u);
    EXPECT_STREQ(CBrowseFrame::MakeNumberedFolder(parent + "\\vanished\\deeper", name, &error), "");

    // Moving into a new subfolder: the name, then the name directly
    // followed by (1), (2).
    const CString sub = "Moved";
    EXPECT_STREQ(CBrowseFrame::FreeSubfolderPath(parent, sub), parent + "\\Moved");
    ::CreateDirectoryA(parent + "\\Moved", nullptr);
    EXPECT_STREQ(CBrowseFrame::FreeSubfolderPath(parent, sub), parent + "\\Moved(1)");
    ::CreateDirectoryA(parent + "\\Moved(1)", nullptr);
    EXPECT_STREQ(CBrowseFrame::FreeSubfolderPath(parent, sub), parent + "\\Moved(2)");
}

TEST_F(BrowseFrameTest, RenameRefusesNamesThatLeaveTheFolder)
{
    const std::string dir = folder->Path();
    std::ofstream(dir + "\\a.jpg") << "a";
    CStringArray paths, names;
    paths.Add((dir + "\\a.jpg").c_str());
    // The list covers path separators of both kinds, a drive prefix, the two dot names, wildcards
    // and an empty name. The first few would put the file in another folder, as "..\b.jpg" puts it
    // one level up.
    for (const char* bad : {"..\\b.jpg", "sub/b.jpg", "c:b.jpg", ".", "..", "b?.jpg", "b*.jpg", ""}) {
        SCOPED_TRACE(bad);
        names.RemoveAll();
        names.Add(bad);
        EXPECT_FALSE(CBrowseFrame::IsValidNewName(bad));
        corvane_test::DialogAnswerer answer(IDOK);
        // The return value is the number of files renamed. A refused name gives 0, and the file
        // must still be there under its old name.
        EXPECT_EQ(frame->RenameFiles(paths, names), 0);
        EXPECT_NE(::GetFileAttributesA((dir + "\\a.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_TRUE(CBrowseFrame::IsValidNewName("b.jpg"));
    names.RemoveAll();
    names.Add("b.jpg");
    EXPECT_EQ(frame->RenameFiles(paths, names), 1);
    EXPECT_NE(::GetFileAttributesA((dir + "\\b.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    // A taken name is never replaced.
    std::ofstream(dir + "\\c.jpg") << "c";
    paths.RemoveAll();
    paths.Add((dir + "\\c.jpg").c_str());
    // The name list still holds "b.jpg", which the first rename has just taken. The content is
    // read back because a count of 0 alone would not prove that the existing file survived; "c"
    // instead of "a" would mean it was overwritten.
    EXPECT_EQ(frame->RenameFiles(paths, names), 0);
    std::ifstream kept(dir + "\\b.jpg");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "a");
}

TEST_F(BrowseFrameTest, NewFolderOnAVanishedFolderDoesNothing)
{
    TestApp().m_strLastDir = (folder->Path() + "\\gone").c_str();
    EXPECT_EQ(frame->CreateNewFolder(), 0);
    EXPECT_EQ(frame->MoveToNewFolder(), 0);
    // The folder that exists is put back so that the same call now succeeds, which shows that the
    // zeros above came from the missing folder.
    TestApp().m_strLastDir = folder->Path().c_str();
    {
        corvane_test::DialogAnswerer answer(IDOK);
        EXPECT_EQ(frame->CreateNewFolder(), 1);
    }
    EXPECT_NE(
        ::GetFileAttributesA((folder->Path() + "\\" + std::string(CBCT_ApplicationApp::LoadStringData(16004))).c_str()),
        INVALID_FILE_ATTRIBUTES);
}

TEST_F(BrowseFrameTest, UpdateRulesPerStatusAreReadFromTheMenu)
{
    HMENU bar = frame->GetMenuBar()->GetMenuHandle();
    HMENU file = ::GetSubMenu(bar, 0), view = ::GetSubMenu(bar, 2);
    struct Case {
        int status, prop;
        bool list, single, light, propertyOn, propertyEnabled, shortcutEnabled, shortcutChecked, areaChecked,
            prevEnabled;
    };
    const Case cases[] = {
        {1, 0, true, false, false, false, true, true, false, false, false},
        {0x501, 1, true, false, false, true, true, true, true, true, false},
        {2, 1, false, true, false, true, true, false, false, false, true},
        {0x104, 0, false, false, true, false, true, false, false, true, false},
        {8, 0, false, false, false, false, false, false, false, false, true},
    };
    // For an id that is not in the menu GetMenuState returns -1, with every bit set: such an item
    // counts as checked and as not enabled.
    auto checked = [](HMENU menu, UINT id) { return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    auto enabled = [](HMENU menu, UINT id) { return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << c.status);
        Status(c.status, c.prop);
        // The frame refreshes check marks and grey states when a popup is about to open. The
        // message is sent by hand with the popup's position in the bar, because reading the states
        // without it would show those of an earlier row.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 2);
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        EXPECT_EQ(checked(view, ID_VIEW_THUMBNAIL_LIST), c.list);
        EXPECT_EQ(checked(view, ID_VIEW_SINGLE_IMAGE), c.single);
        EXPECT_EQ(checked(view, ID_VIEW_LIGHT_BOX), c.light);
        EXPECT_EQ(checked(file, ID_FILE_PROPERTIES), c.propertyOn);
        EXPECT_EQ(enabled(file, ID_FILE_PROPERTIES), c.propertyEnabled);
        EXPECT_EQ(enabled(view, ID_VIEW_SHORTCUT_AREA), c.shortcutEnabled);
        EXPECT_EQ(checked(view, ID_VIEW_SHORTCUT_AREA), c.shortcutChecked);
        EXPECT_EQ(checked(view, ID_VIEW_COLLECTION_AREA), c.areaChecked);
        EXPECT_EQ(enabled(view, ID_VIEW_PREV_PICTURE), c.prevEnabled);
        // Nothing is selected: the file commands are grey.
        EXPECT_FALSE(enabled(file, ID_FILE_RENAME_BY_RULE));
        EXPECT_FALSE(enabled(file, ID_FILE_MOVE_TO_NEW_FOLDER));
    }
    // The view commands switch the status through the application.
    Status(1, 0);
    frame->SendMessage(WM_COMMAND, ID_VIEW_SINGLE_IMAGE, 0);
    // The low three bits tell the list (1), the single image (2) and the light box (4) apart. The
    // mask leaves out the bits for the areas, which may be set as well.
    EXPECT_EQ(TestApp().GetBrowseStatus(0) & 7, 2);
    frame->SendMessage(WM_COMMAND, ID_VIEW_THUMBNAIL_LIST, 0);
    EXPECT_EQ(TestApp().GetBrowseStatus(0) & 7, 1);
}

TEST(BrowseFrameKeys, TabTablesMoveTheCurrentPane)
{
    struct Case {
        int pane, status, prop, forward, backward;
    };
    // With status 0x101 and no properties, Tab goes 0, 1, 2, 3 and back to 0; with properties, 4
    // comes between 3 and 0. With status 4 or 0x104 and no properties the ring is 2, 3, 5, 6. A
    // result of -1 means that Tab does not move, as for a collection on the whole pane.
    const Case cases[] = {
        {0, 1, 0, 1, 1},     {0, 1, 1, 1, 4},      {0, 0x101, 0, 1, 3}, {1, 0x101, 0, 2, 0}, {1, 1, 1, 4, 0},
        {1, 1, 0, 0, 0},     {2, 8, 0, -1, -1},    {2, 0x102, 0, 7, 7}, {2, 0x102, 1, 7, 4}, {2, 0x104, 0, 3, 6},
        {2, 0x101, 0, 3, 1}, {3, 0x10, 0, -1, -1}, {3, 0x202, 0, 7, 7}, {3, 0x202, 1, 7, 4}, {3, 0x104, 0, 5, 2},
        {3, 0x101, 0, 0, 2}, {3, 0x101, 1, 4, 2},  {4, 0x102, 1, 2, 7}, {4, 0x202, 1, 3, 7}, {4, 4, 1, 5, 3},
        {4, 0x101, 1, 0, 3}, {4, 1, 1, 0, 1},      {5, 4, 0, 6, 3},     {5, 2, 0, 7, 7},     {5, 2, 1, 7, 4},
        {5, 1, 0, -1, -1},   {6, 4, 0, 2, 5},      {6, 0x104, 1, 2, 5}, {7, 2, 1, 4, 5},     {7, 0x102, 0, 2, 2},
        {7, 0x202, 0, 3, 3}, {7, 2, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pane " << c.pane << " status 0x" << std::hex << c.status << " prop " << c.prop);
        EXPECT_EQ(CBrowseFrame::NextPaneByTab(c.pane, c.status, c.prop, FALSE), c.forward);
        EXPECT_EQ(CBrowseFrame::NextPaneByTab(c.pane, c.status, c.prop, TRUE), c.backward);
    }
}

TEST_F(BrowseFrameTest, KeysThroughTheFrameInterface)
{
    BrowseTestApp& app = TestApp();
    // The message is handed straight to the frame, so nothing sets the state of Shift or Ctrl. The
    // modifiers are pressed through Key first and released afterwards, or they would still count
    // for the next key. The handled flag starts as TRUE so that clearing it is noticeable.
    auto press = [&](WORD vk, std::initializer_list<WORD> modifiers, BOOL* handled) {
        for (WORD m : modifiers)
            Key(m, true);
        MSG msg = {frame->GetSafeHwnd(), WM_KEYDOWN, vk, 0};
        *handled = TRUE;
        const BOOL consumed = frame->PrePreTranslateMessage(&msg, handled);
        for (WORD m : modifiers)
            Key(m, false);
        return consumed;
    };
    BOOL handled = TRUE;
    // Other messages go on.
    MSG up = {frame->GetSafeHwnd(), WM_KEYUP, VK_TAB, 0};
    EXPECT_FALSE(frame->PrePreTranslateMessage(&up, &handled));
    EXPECT_FALSE(handled);

    Status(1, 0);
    app.SetBCTCurrentView(0);
    EXPECT_TRUE(press(VK_TAB, {}, &handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(app.GetBCTCurrentView(), 1);
    EXPECT_TRUE(press(VK_TAB, {VK_SHIFT}, &handled));
    EXPECT_EQ(app.GetBCTCurrentView(), 0);
    // Keys without a rule are passed on; only a Ctrl key clears the handled
    // flag. Ctrl+Q posts WM_CLOSE.
    const struct {
        WORD key;
        bool ctrl;
    } passed[] = {{'X', false}, {'Z', false}, {VK_F12, false}, {'Z', true}, {'A', true}, {VK_F12, true}};
    for (const auto& p : passed) {
        SCOPED_TRACE(::testing::Message() << "key " << p.key << " ctrl " << p.ctrl);
        EXPECT_FALSE(
            press(p.key, p.ctrl ? std::initializer_list<WORD>{VK_CONTROL} : std::initializer_list<WORD>{}, &handled));
        EXPECT_EQ(handled != FALSE, !p.ctrl);
    }
    MSG msg;
    // Removes any close request already waiting, so that the one found next is known to come from
    // Ctrl+Q. That one is taken out too, or the window would close at the next pump.
    while (::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
    }
    EXPECT_TRUE(press('Q', {VK_CONTROL}, &handled));
    EXPECT_TRUE(::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    // Enter in the thumbnail list asks for the single image; Escape in the
    // single image for the list.
    while (::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    EXPECT_TRUE(press(VK_RETURN, {}, &handled));
    ASSERT_TRUE(::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(msg.wParam), ID_VIEW_SINGLE_IMAGE);
    // Enter only posted its command, and the test took it from the queue without running it. The
    // status is therefore changed by hand before Escape is tried.
    Status(2, 0);
    EXPECT_TRUE(press(VK_ESCAPE, {}, &handled));
    ASSERT_TRUE(::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(msg.wParam), ID_VIEW_THUMBNAIL_LIST);
    Status(1, 0);
}

TEST_F(BrowseFrameTest, SinglePictureArrowsAreTheMenuBarsInItsKeyboardModeAndOpenMenus)
{
    // The single picture's arrows step the picture, unless Alt or F10 put
    // the menu bar in its keyboard mode or one of its menus is open: then
    // they are passed on to the bar.
    CMenuBarEx* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    Status(2, 0);
    TestApp().SetBCTCurrentView(7);
    auto press = [&](WORD vk) {
        MSG msg = {frame->GetSafeHwnd(), WM_KEYDOWN, vk, 0};
        BOOL handled = TRUE;
        return frame->PrePreTranslateMessage(&msg, &handled);
    };
    for (WORD vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}) {
        SCOPED_TRACE(::testing::Message() << "key " << vk);
        // The same key is tried in three states of the bar. The first two must each be undone
        // before the idle case, since either of them alone makes the frame pass the arrow on.
        bar->UpdateBar(CMenuBarEx::button, 0);
        EXPECT_FALSE(press(vk)) << "keyboard mode";
        bar->UpdateBar(CMenuBarEx::none, -1);
        CMenuBarEx::s_pMenuBar = bar;
        EXPECT_FALSE(press(vk)) << "a menu open";
        CMenuBarEx::s_pMenuBar = nullptr;
        EXPECT_TRUE(press(vk)) << "the bar idle";
    }
    Status(1, 0);
}

TEST_F(BrowseFrameTest, SavedMaxOfAnyNonzeroValueMaximises)
{
    // The 7 checks that the saved value is taken as nonzero or zero and not compared with 1. The
    // wrapper macro is needed because a fatal failure inside a helper only leaves the helper, and
    // the test would go on without it.
    ASSERT_NO_FATAL_FAILURE(CloseWithSavedMax(7));
    ASSERT_EQ(TestApp().CreateBrowseFrameWnd(), 1);
    frame = DYNAMIC_DOWNCAST(CBrowseFrame, TestApp().GetBrowseWnd());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsZoomed());
}

namespace {
namespace cbrowse_frame_test {

// The sizes the pane tree's host is given, in order, while a hook on the
// thread records them.
std::vector<CSize> g_treeSizes;

// The hook sees messages sent on the thread before the window gets them. The host is recognised by
// its class through the permanent handle map, so windows without an MFC object are passed over.
// The call is handed on in every case, because other hooks may be installed.
LRESULT CALLBACK RecordTreeSizes(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_SIZE)
        if (dynamic_cast<CBCT_ViewWnd*>(CWnd::FromHandlePermanent(message->hwnd)) != nullptr)
            g_treeSizes.emplace_back(LOWORD(message->lParam), HIWORD(message->lParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace cbrowse_frame_test
}  // namespace

TEST_F(BrowseFrameTest, PaneTreeIsLaidOutOnceAtTheMadeSizeAndOnceShown)
{
    using namespace cbrowse_frame_test;
    // A normal window, then a maximised one: the bars that arrive while the
    // frame is made do not lay the pane tree out at the sizes between.
    for (DWORD maximised : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << "Max " << maximised);
        ASSERT_NO_FATAL_FAILURE(CloseWithSavedMax(maximised));
        g_treeSizes.clear();
        HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROC, &RecordTreeSizes, nullptr, ::GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        // The result is kept in a variable so that the hook comes off before any assertion can
        // leave the test. A hook left behind would go on recording in later tests.
        const int made = TestApp().CreateBrowseFrameWnd();
        ::UnhookWindowsHookEx(hook);
        ASSERT_EQ(made, 1);
        frame = DYNAMIC_DOWNCAST(CBrowseFrame, TestApp().GetBrowseWnd());
        ASSERT_NE(frame, nullptr);
        // The host is made at 100 x 100 and fitted to the still empty form
        // view; after that it gets one size while the frame is made and,
        // when showing changes the frame's size, the shown one.
        ASSERT_FALSE(g_treeSizes.empty());
        EXPECT_EQ(g_treeSizes.front(), CSize(100, 100));
        std::vector<CSize> sizes;
        // The first size is the one the host is made with and is skipped. Sizes with an empty
        // side, from fitting to the empty form view, are dropped, and repeats in a row count once.
        // So 100 x 100, 0 x 0, 990 x 600, 990 x 600 leaves one size.
        for (size_t i = 1; i < g_treeSizes.size(); ++i)
            if (g_treeSizes[i].cx > 0 && g_treeSizes[i].cy > 0 && (sizes.empty() || sizes.back() != g_treeSizes[i]))
                sizes.push_back(g_treeSizes[i]);
        ASSERT_FALSE(sizes.empty());
        // A normal frame is shown at the size it was made with, so one size remains. A maximised
        // one is laid out at its made size and again at the maximised size.
        EXPECT_EQ(sizes.size(), maximised ? 2u : 1u);
        CRect client;
        ViewWnd()->GetClientRect(&client);
        EXPECT_EQ(sizes.back(), client.Size());
    }
}

// A tool bar button the mouse has left is drawn as it was before the mouse
// came: neither its hot picture nor its tip stays on the screen.
TEST_F(BrowseFrameTest, ToolBarButtonLeftByTheMouseLooksAsBefore)
{
    frame->SetForegroundWindow();
    Pump();
    CWnd* bar = frame->GetToolBar();
    ASSERT_NE(bar, nullptr);
    const HWND tb = bar->GetSafeHwnd();
    const int count = static_cast<int>(bar->SendMessage(TB_BUTTONCOUNT));
    // The middle of the bar's buttons, away from the frame's edges.
    int button = -1;
    // The search begins at the middle and skips separators, which never become hot. The rectangle
    // fetched for the button is in the bar's own coordinates, which serves both the mouse and the
    // captured picture.
    for (int i = count / 2; i < count && button < 0; ++i) {
        TBBUTTON b = {};
        if (bar->SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)) && !(b.fsStyle & BTNS_SEP))
            button = i;
    }
    ASSERT_GE(button, 0);
    RECT r = {};
    ASSERT_TRUE(bar->SendMessage(TB_GETITEMRECT, button, reinterpret_cast<LPARAM>(&r)));
    CRect client;
    frame->GetClientRect(&client);
    MouseTo(frame->GetSafeHwnd(), client.Width() / 2, client.Height() - 40);
    // The condition is never true, so this simply pumps for 300 milliseconds. Any hot state or tip
    // from an earlier mouse position can go before the first picture is taken.
    corvane_test::PumpUntil([] { return false; }, 300);
    const corvane_test::WindowPicture before = corvane_test::CaptureWindow(tb);
    MouseTo(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return bar->SendMessage(TB_GETHOTITEM) == button; }, 3000));
    const HWND tip = reinterpret_cast<HWND>(bar->SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(tip, nullptr);
    // The result is not checked: the tip may fail to appear without failing the test. If it does
    // appear, the test has seen it and can then require that it goes.
    corvane_test::PumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, 3000);
    MouseTo(frame->GetSafeHwnd(), client.Width() / 2, client.Height() - 40);
    // -1 means that no button is hot. Both this and the tip's disappearance are awaited before the
    // second picture, so that it is not taken halfway through the change.
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return bar->SendMessage(TB_GETHOTITEM) == -1; }, 3000));
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return !::IsWindowVisible(tip); }, 3000)) << "the tip goes";
    Pump();
    const corvane_test::WindowPicture after = corvane_test::CaptureWindow(tb);
    ASSERT_EQ(before.width, after.width);
    int changed = 0;
    // Only the pixels inside the button's rectangle are compared, so changes elsewhere in the bar
    // do not count.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            changed += before.At(x, y) != after.At(x, y) ? 1 : 0;
    EXPECT_EQ(changed, 0) << "pixels of the button left as the hot button drew them";
}
