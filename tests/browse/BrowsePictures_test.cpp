// The browse window's generated pictures in use: the frame's tool bar rows
// per edition and icon size (drawn on the bar, read back by pixel), the
// image window's mouse-mode cursors.
#include "BrowseTestSupport.h"

#include "BrowseRes.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "PictureColours.h"

#include <commctrl.h>

namespace {
namespace browse_pictures_test {

void Pump()
{
    corvane_test::PumpUntil([] { return false; }, 50);
}

CSize ImageSize(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    return CSize(cx, cy);
}

class BrowsePicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        ClearBrowseFrameKeys();
        folder = std::make_unique<corvane_test::TempFolder>();
        TestApp().m_strLastDir = folder->Path().c_str();
    }
    void TearDown() override
    {
        Close();
        TestApp().edition = 2;
        ClearBrowseFrameKeys();
    }
    void Open(int edition)
    {
        Close();
        TestApp().edition = edition;
        ASSERT_EQ(TestApp().CreateBrowseFrameWnd(), 1);
        frame = DYNAMIC_DOWNCAST(CBrowseFrame, TestApp().GetBrowseWnd());
        ASSERT_NE(frame, nullptr);
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1000, 700, TRUE);
        Pump();
    }
    void Close()
    {
        if (frame != nullptr && ::IsWindow(frame->GetSafeHwnd()))
            frame->DestroyWindow();
        frame = nullptr;
        Pump();
    }
    std::unique_ptr<corvane_test::TempFolder> folder;
    CBrowseFrame* frame = nullptr;
};

}  // namespace browse_pictures_test
using browse_pictures_test::BrowsePicturesTest;
}  // namespace

// Each edition and icon size gets its normal and hot rows: one image per
// picture of the layout at the size the buttons are made for, and the
// buttons show them (a drawn button holds the glyph's colours, not only
// the bar's face).
TEST_F(BrowsePicturesTest, ToolBarRowsPerEditionAndIconSize)
{
    using namespace browse_pictures_test;
    struct Case {
        int edition;
        WPARAM size;  // WM_USER+129: 0 small, 1 large
        int images;
        int side;
    };
    const Case kCases[] = {{2, 1, 19, 24}, {2, 0, 19, 16}, {1, 1, 19, 24}, {0, 1, 16, 24}, {0, 0, 16, 16}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "edition " << c.edition << " size " << c.size);
        Open(c.edition);
        CWnd* bar = frame->GetToolBar();
        ASSERT_NE(bar, nullptr);
        frame->SendMessage(WM_USER + 129, c.size, 0);
        Pump();
        HIMAGELIST normal = reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST));
        HIMAGELIST hot = reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETHOTIMAGELIST));
        ASSERT_NE(normal, nullptr);
        ASSERT_NE(hot, nullptr);
        EXPECT_EQ(ImageList_GetImageCount(normal), c.images);
        EXPECT_EQ(ImageList_GetImageCount(hot), c.images);
        EXPECT_EQ(ImageSize(normal), CSize(c.side, c.side));
        EXPECT_EQ(ImageSize(hot), CSize(c.side, c.side));

        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const corvane_test::WindowPicture picture = corvane_test::CaptureWindow(bar->GetSafeHwnd());
        ASSERT_GT(picture.width, 0);
        // Buttons 0 (thumbnail list) and 4 (full screen) and the last one
        // (help): each image a glyph of several colours.
        const int count = static_cast<int>(bar->SendMessage(TB_BUTTONCOUNT));
        for (int button : {0, 4, count - 1}) {
            RECT r = {};
            ASSERT_TRUE(bar->SendMessage(TB_GETITEMRECT, button, reinterpret_cast<LPARAM>(&r)));
            EXPECT_GE(corvane_test::DistinctColours(picture, &r), 4u) << "button " << button;
        }
        if (c.edition == 2 && c.size == 1) {
            EXPECT_FALSE(corvane_test::SaveWindowPng(frame->GetSafeHwnd(), "browse_frame_toolbar").empty());
        }
    }
}

// The form view's icon buttons draw their normal icons (an owner-drawn
// button keeps its icon only in the icon style).
TEST_F(BrowsePicturesTest, FormViewButtonsDrawTheirIcons)
{
    Open(2);
    ASSERT_NE(frame->GetBCTView(), nullptr);
    HWND view = frame->GetBCTView()->GetSafeHwnd();
    int shown = 0;
    for (int id : {IDC_VIEW_NEWFOLDER, IDC_VIEW_UPDATE, IDC_VIEW_NEXT}) {
        HWND button = ::GetDlgItem(view, id);
        if (button == nullptr || !::IsWindowVisible(button))
            continue;
        ++shown;
        EXPECT_NE(::SendMessageA(button, BM_GETIMAGE, IMAGE_ICON, 0), 0) << id;
        EXPECT_GE(corvane_test::DrawnColours(button), 3u) << id;
    }
    EXPECT_GT(shown, 0);
}

// The image window's cursor per mouse mode is the library's: its hot spot
// is the drawn one (the system's stand-ins have others).
TEST(BrowsePictures, ImageWindowCursorsPerMouseMode)
{
    CORVANE_REQUIRE_DISPLAY();
    struct Case {
        int mode;
        DWORD hotX, hotY;
    };
    const Case kCases[] = {{1, 12, 12}, {2, 12, 12}, {3, 16, 16}, {5, 2, 29}};
    PaneParent parent(400, 400);
    ExposedPane* pane = parent.AddPane(0, CRect(0, 0, 400, 400));
    OvkYTccb* picture = MakePicture(100, 100);
    pane->LoadTccbImage(picture, 1.0);
    MouseTo(pane->GetSafeHwnd(), 200, 200);
    parent.Pump();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        pane->SetMouseMode(c.mode);
        ::SetCursor(nullptr);
        pane->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pane->GetSafeHwnd()),
                          MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        HCURSOR cursor = ::GetCursor();
        ASSERT_NE(cursor, nullptr);
        ICONINFO info = {};
        ASSERT_TRUE(::GetIconInfo(cursor, &info));
        EXPECT_EQ(info.xHotspot, c.hotX);
        EXPECT_EQ(info.yHotspot, c.hotY);
        BITMAP mask = {};
        ::GetObjectA(info.hbmMask, sizeof(mask), &mask);
        EXPECT_EQ(mask.bmWidth, 32);
        if (info.hbmColor != nullptr)
            ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
    }
    DeletePicture(picture);
}
