// The display pane: the controls of each status and their places, the
// frames, the information texts, the class buttons, grid codes and a
// screenshot of a real picture.
#include "BrowseTestSupport.h"

#include "BrowseRes.h"
#include "CAppDisplay1View.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkNThread.h"

#include <fstream>

namespace {
namespace capp_display1_view_test {

// Drives a real display pane inside a PaneParent and checks it from outside: control rectangles,
// captured pixels, and its answers to messages sent as its controls and grid would send them. The
// status lives in two places, the application object and the view, and Status() sets both before
// it pumps. The application object is shared by the tests, so SetUp sets again the values that the
// layout depends on. The fixture owns the parent, the view and the picture buffers, and takes them
// down in the order view, parent, buffers.
class DisplayPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        TestApp().SetStatusForTest(1);
        TestApp().SetBCTCurrentView(1);
        TestApp().SetVLBGearCheck(0);
        // The layout test turns the class palette off, so each test starts by turning it on.
        TestApp().m_bClassPallet = 1;
        parent.reset(new PaneParent(600, 500));
        view.reset(new CAppDisplay1View);
        ASSERT_TRUE(view->CreatePane(parent.get(), CRect(0, 0, 600, 500), 0xE900));
        // The grid's window is made by a message that the pane posts to itself, so it need not
        // exist when CreatePane returns. Without this wait the tests would work on a grid that has
        // no window yet.
        ASSERT_TRUE(corvane_test::PumpUntil([&]() { return view->GetGrid()->GetSafeHwnd() != nullptr; }));
        parent->Pump();
    }
    void TearDown() override
    {
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        parent.reset();
        // The buffers go last: the windows that were given them are gone by now.
        for (OvkYTccb* b : pictures)
            DeletePicture(b);
    }
    OvkYTccb* Picture(int w, int h)
    {
        pictures.push_back(MakePicture(w, h));
        return pictures.back();
    }
    // Reads the control's own WS_VISIBLE bit. IsWindowVisible would also ask for every parent
    // window to be visible and so mix two questions.
    bool Visible(CWnd* w) const { return w != nullptr && w->GetSafeHwnd() != nullptr && (w->GetStyle() & WS_VISIBLE); }
    // Gives the control's place in the view's client coordinates, so it compares directly with the
    // view's client rectangle.
    CRect RectOf(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        view->ScreenToClient(&r);
        return r;
    }
    // Single picture of class R (2) in the main pane.
    void ShowRedShot()
    {
        Status(2);
        CBCT_FileData record;
        record.SetPath("C:\\pictures\\shot.jpg");
        record.m_nColorClass = 2;
        view->DisplayViewInage(Picture(40, 30), &record);
    }
    // The R button clicked as a user does: it toggles its own check first.
    void ClickClassR()
    {
        // A WM_COMMAND sent straight to the view does not pass through the button, so the check is
        // flipped by hand. The view therefore sees the state after the click: an R that was
        // checked arrives unchecked.
        view->m_chkClassR.SetBCTCheck(!view->m_chkClassR.GetBCTCheck());
        view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DISP_CLASS_R, BN_CLICKED),
                          reinterpret_cast<LPARAM>(view->m_chkClassR.GetSafeHwnd()));
    }
    void Status(int status)
    {
        // The application's status is set before the view is told, and posted messages are run
        // before the caller looks at the result.
        TestApp().SetStatusForTest(status);
        view->ChangeStatus(status);
        parent->Pump();
    }

    std::unique_ptr<PaneParent> parent;
    std::unique_ptr<CAppDisplay1View> view;
    // Owned by the fixture and deleted in TearDown. The newest buffer is at the back, which the
    // zoom test uses to load the same picture again.
    std::vector<OvkYTccb*> pictures;
};

TEST_F(DisplayPaneTest, ControlsAndPlacesPerStatus)
{
    struct Case {
        int status;
        bool grid, main, smalls, info, classes, bar;
    };
    // The last digit alone does not decide the layout: 0x204 shows none of these controls, while
    // 0x104 shows the small panes and their bar. 0x202 shows the same set as 2.
    const Case kCases[] = {
        {1, true, false, false, false, false, false},    {2, false, true, false, true, true, false},
        {0x202, false, true, false, true, true, false},  {0x204, false, false, false, false, false, false},
        {0x104, false, false, true, false, false, true},
    };
    for (const Case& c : kCases) {
        Status(c.status);
        EXPECT_EQ(Visible(view->GetGrid()), c.grid) << c.status;
        EXPECT_EQ(Visible(view->GetMainPane()), c.main) << c.status;
        EXPECT_EQ(Visible(view->GetSmallPaneWnd(0)), c.smalls) << c.status;
        EXPECT_EQ(Visible(view->GetSmallPaneWnd(1)), c.smalls) << c.status;
        EXPECT_EQ(Visible(&view->m_cmbInfo), c.info) << c.status;
        EXPECT_EQ(Visible(&view->m_chkClassR), c.classes) << c.status;
        EXPECT_EQ(Visible(&view->m_btnRotate), c.main) << c.status;
        EXPECT_EQ(Visible(&view->m_VLBMode), c.bar) << c.status;
        CRect client;
        view->GetClientRect(&client);
        if (c.grid) {
            const CRect g = RectOf(view->GetGrid());
            // The 3 pixels left free around the grid hold its frame, which the frame test samples
            // just outside this rectangle.
            EXPECT_EQ(g, CRect(3, 3, client.right - 3, client.bottom - 3));
        }
        if (c.main) {
            const int bottom = RectOf(&view->m_btnRotate).bottom;
            const CRect m = RectOf(view->GetMainPane());
            // The top follows from the control row: the pane starts 5 pixels under the rotate
            // button, so a row of another height moves it.
            EXPECT_EQ(m, CRect(5, bottom + 5, client.right - 5, client.bottom - 5));
            // The control row from the right edge: B 5 from it, Y 3 left of B.
            EXPECT_EQ(RectOf(&view->m_chkClassB).right, client.right - 5);
            EXPECT_EQ(RectOf(&view->m_chkClassY).right, RectOf(&view->m_chkClassB).left - 3);
            // Groups in the row stand 13 pixels apart, against 3 between B and Y. From the right
            // come the classes, collections B and A, and then rotate.
            EXPECT_EQ(RectOf(&view->m_chkColB).right, RectOf(&view->m_chkClassR).left - 13);
            EXPECT_EQ(RectOf(&view->m_btnRotate).right, RectOf(&view->m_chkColA).left - 13);
            EXPECT_EQ(RectOf(&view->m_cmbInfo).left, 5);
        }
        if (c.smalls) {
            const int h = RectOf(&view->m_VLBMode).Height();
            EXPECT_EQ(RectOf(&view->m_VLBMode).bottom, client.bottom);
            // The 13 is 5 above the first pane, 3 between the panes and 5 over the bar. With a
            // client height of 500 and a bar of 30, p is 457 / 2 = 228: the panes take 5 to 233
            // and 236 to 464, and the odd pixel is left above the bar at 470.
            const int p = (client.bottom - h - 13) / 2;
            EXPECT_EQ(RectOf(view->GetSmallPaneWnd(0)), CRect(5, 5, client.right - 5, 5 + p));
            EXPECT_EQ(RectOf(view->GetSmallPaneWnd(1)), CRect(5, p + 8, client.right - 5, p + 8 + p));
        }
    }
    // Collection buttons by the grid the picture came from.
    Status(0x102);
    EXPECT_FALSE(view->m_chkColA.IsWindowEnabled());
    EXPECT_TRUE(view->m_chkColB.IsWindowEnabled());
    Status(0x202);
    EXPECT_TRUE(view->m_chkColA.IsWindowEnabled());
    EXPECT_FALSE(view->m_chkColB.IsWindowEnabled());
    // Without the class palette the class buttons stay hidden.
    TestApp().m_bClassPallet = 0;
    Status(2);
    EXPECT_FALSE(Visible(&view->m_chkClassR));
    EXPECT_TRUE(Visible(&view->m_chkColA));
    // Narrower than the control row: the combo box hides, the buttons stay.
    view->MoveWindow(0, 0, 120, 300);
    parent->Pump();
    EXPECT_FALSE(Visible(&view->m_cmbInfo));
    EXPECT_TRUE(Visible(&view->m_btnRotate));
}

TEST_F(DisplayPaneTest, FramesMarkTheCurrentPane)
{
    struct Case {
        int status, current;
        unsigned rgb;
    };
    // The grid answers to number 1 and the main pane to 7. With another number current, the same
    // frame is black.
    const Case kCases[] = {{1, 1, 0x0000FF}, {1, 0, 0x000000}, {2, 7, 0x0000FF}, {2, 1, 0x000000}};
    for (const Case& c : kCases) {
        Status(c.status);
        TestApp().SetBCTCurrentView(c.current);
        view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        parent->Pump();
        CWnd* framed = c.status == 1 ? static_cast<CWnd*>(view->GetGrid()) : view->GetMainPane();
        const CRect r = RectOf(framed);
        const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(view->GetSafeHwnd());
        // One pixel left of the rectangle is the frame. Below, r.bottom needs no + 1, since a
        // rectangle's bottom is already the first row outside it.
        EXPECT_EQ(shot.At(r.left - 1, (r.top + r.bottom) / 2), c.rgb) << c.status << " " << c.current;
        EXPECT_EQ(shot.At((r.left + r.right) / 2, r.bottom), c.rgb) << c.status << " " << c.current;
    }
}

TEST_F(DisplayPaneTest, InformationTextsFollowTheZoom)
{
    Status(2);
    CBCT_FileData record;
    record.SetPath("C:\\pictures\\shot.jpg");
    view->DisplayViewInage(Picture(800, 600), &record);
    parent->Pump();
    EXPECT_TRUE(view->GetMainPane()->IsHaveImage());
    // The information kind itself is the command id here, so no menu has to be opened to choose
    // one.
    view->SendMessage(WM_COMMAND, CAppDisplay1View::kInfoName, 0);
    EXPECT_NE(view->CalcThumbData(CAppDisplay1View::kInfoName).Find("shot.jpg"), -1);
    view->SendMessage(WM_COMMAND, CAppDisplay1View::kInfoZoom, 0);
    EXPECT_EQ(view->GetInfoKind(), CAppDisplay1View::kInfoZoom);
    view->GetMainPane()->DisplayReal();
    parent->Pump();
    CString text;
    view->m_cmbInfo.GetWindowText(text);
    EXPECT_EQ(text.Right(4), CString("100%"));
    // Loads the same 800 by 600 buffer at a zoom that is no whole percentage: 0.333 is 33.3
    // percent and must read 33%.
    view->GetMainPane()->LoadTccbZoomImageW(pictures.back(), 0.333, 1, OvkZRectW());
    EXPECT_EQ(view->CalcThumbData(CAppDisplay1View::kInfoZoom).Right(3), CString("33%"));
    const std::string png = corvane_test::SaveWindowPng(view->GetSafeHwnd(), "display_pane_picture");
    ASSERT_FALSE(png.empty());
    // The size check runs only where the host has this tool. 600 by 500 is the size the pane was
    // created with.
    if (corvane_test::HostToolAvailable("identify")) {
        std::string out;
        EXPECT_EQ(corvane_test::RunHostCommand("identify -format '%w %h' '" + corvane_test::UnixPath(png) + "'", &out),
                  0);
        EXPECT_NE(out.find("600 500"), std::string::npos) << out;
    }
}

TEST_F(DisplayPaneTest, ClassButtonsAndGridCodes)
{
    ShowRedShot();
    EXPECT_TRUE(view->m_chkClassR.GetBCTCheck());
    // The checked R button clicked (it toggles itself first): class 128.
    ClickClassR();
    EXPECT_EQ(view->GetFileData()->m_nColorClass, 128);
    // Class 8 belongs to the B button as 2 belongs to R. Setting it must move the check, since the
    // class buttons exclude each other.
    view->SetClassState(8, 0);
    EXPECT_TRUE(view->m_chkClassB.GetBCTCheck());
    EXPECT_FALSE(view->m_chkClassR.GetBCTCheck());
    EXPECT_EQ(view->GetFileData()->m_nColorClass, 8);
    view->SetClassState(5, 0);  // no class: nothing
    EXPECT_EQ(view->GetFileData()->m_nColorClass, 8);

    // From collection A's grid: A's button is inert.
    TestApp().SetStatusForTest(0x102);
    // A message sent by hand arrives even when the button is disabled, so this checks the view's
    // own refusal by status and not the greyed button.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DISP_COL_A, BN_CLICKED),
                      reinterpret_cast<LPARAM>(view->m_chkColA.GetSafeHwnd()));
    EXPECT_EQ(view->GetFileData()->m_nCollection & 1, 0);
    view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DISP_COL_B, BN_CLICKED),
                      reinterpret_cast<LPARAM>(view->m_chkColB.GetSafeHwnd()));
    // Collections are bits, 1 for A and 2 for B, so each is tested by its own mask.
    EXPECT_EQ(view->GetFileData()->m_nCollection & 2, 2);

    // Grid code 1133 with 2: single-picture status.
    TestApp().SetStatusForTest(1);
    view->SendMessage(OvkNGetNotifyMessage(), 1133, 2);
    // Only bit 2 is tested, as a status can carry further bits beside it, as 0x102 and 0x202 do.
    EXPECT_TRUE(TestApp().GetBrowseStatus() & 2);
    // Button down from the main pane makes pane 7 current.
    TestApp().SetBCTCurrentView(1);
    // The 4 sent here and the current view number are different numberings: the main pane becomes
    // view 7, the number that lights its frame in the frame test.
    view->SendMessage(WM_BCT_IMAGEWND_LBUTTONDOWN, 4, 0);
    EXPECT_EQ(TestApp().GetBCTCurrentView(), 7);
}

TEST_F(DisplayPaneTest, SetUpDrawsTheListedGridBeforeLaterMessages)
{
    // A pane made on a folder of three pictures; its set-up is the first
    // message it posts itself.
    view->DestroyWindow();
    view.reset();
    // Empties the queue, so that what the loop below dispatches comes from the new pane.
    parent->Pump();
    corvane_test::TempFolder folder;
    // The files hold plain text, and still the grid must count three: listing does not depend on
    // readable pictures.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        std::ofstream(folder.File(name), std::ios::binary) << "not a picture";
    const CString last = TestApp().m_strLastDir;
    TestApp().m_strLastDir = folder.Path().c_str();
    view.reset(new CAppDisplay1View);
    ASSERT_TRUE(view->CreatePane(parent.get(), CRect(0, 0, 600, 500), 0xE900));
    // A message posted after the pane's own: a paint waits behind it.
    parent->PostMessage(WM_NULL, 0, 0);
    MSG msg;
    // Runs single messages and stops as soon as the grid has its window. Windows hands out
    // WM_PAINT only when no posted message waits, so the WM_NULL still in the queue holds paints
    // back, and a grid that relied on one would show an update region below.
    while (view->GetGrid()->GetSafeHwnd() == nullptr && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Put back only after the loop, because the folder has to be in place while the set-up runs.
    TestApp().m_strLastDir = last;
    CBCT_ThumbnailWnd* grid = view->GetGrid();
    ASSERT_NE(grid->GetSafeHwnd(), nullptr);
    EXPECT_EQ(grid->GetFileCount(), 3);
    EXPECT_TRUE(grid->IsWindowVisible());
    // Drawn in the set-up: nothing of it waits to be painted.
    EXPECT_FALSE(::GetUpdateRect(grid->GetSafeHwnd(), nullptr, FALSE));
    parent->Pump();
}

TEST_F(DisplayPaneTest, ClassButtonsRefuseAReadOnlyFolder)
{
    // The view's grid lists a folder that cannot be written.
    CBCT_ThumbnailWnd grid;
    ASSERT_TRUE(grid.CreateGrid(parent.get(), 4662, FALSE));
    grid.SetReadOnlyForTest(1);
    parent->mainGrid = &grid;
    ShowRedShot();
    ASSERT_TRUE(view->m_chkClassR.GetBCTCheck());
    {
        // Answers the message boxes with OK, as a modal box would otherwise stop the test, and
        // keeps their texts.
        corvane_test::DialogAnswerer answerer(IDOK);
        // The R button toggles itself first, then the click is refused.
        ClickClassR();
        // The click had cleared the check, so the refusal must set it again to keep the button in
        // step with class 2.
        EXPECT_TRUE(view->m_chkClassR.GetBCTCheck());
        EXPECT_EQ(view->GetFileData()->m_nColorClass, 2);
        view->SetClassState(8, 0);
        EXPECT_EQ(view->GetFileData()->m_nColorClass, 2);
        EXPECT_FALSE(view->m_chkClassB.GetBCTCheck());
        // One box for each refused change: the click, then the direct call.
        ASSERT_EQ(answerer.Texts().size(), 2u);
        for (const std::string& text : answerer.Texts())
            EXPECT_EQ(text, std::string(CBCT_ApplicationApp::LoadStringData(40032)));
    }
    // Writable again: the same click is taken.
    grid.SetReadOnlyForTest(0);
    ClickClassR();
    EXPECT_EQ(view->GetFileData()->m_nColorClass, 128);
    // The grid is a local object and the view lives until TearDown, so the parent must stop
    // handing out this pointer before the grid goes.
    parent->mainGrid = nullptr;
    grid.DestroyWindow();
}

}  // namespace capp_display1_view_test
}  // namespace
