// The single picture of the real browse window driven with real mouse and
// keys (SendInput), the messages pumped as the program's loop does (the
// application's key check first): the form view's next and previous
// buttons and the arrow and page keys step the picture shown and its name,
// a click in the strip replaces the selection made by the stepping, and the
// zoom palette's 1:1 and fit buttons act on the picture.
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "BrowseTestWindow.h"
#include "ProgramInput.h"
#include "CAppDisplay1View.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "OvkNFileData.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace cbct_app_view_pictures_test {

using app_test::Click;
using app_test::ClickAt;
using app_test::Clicks;
using app_test::IndexOf;
using app_test::MoveTo;
using app_test::PumpAsProgram;
using app_test::Settle;
using app_test::Type;

int SelectedCount(CBCT_ThumbnailWnd* grid)
{
    int n = 0;
    grid->LockList();
    for (int i = 0; i < grid->GetFileCount(); ++i)
        n += grid->GetFileData(i)->m_bSelected ? 1 : 0;
    grid->UnlockList();
    return n;
}

class SinglePictureTest : public app_test::ShownBrowseWindowTest {
protected:
    void SetUp() override
    {
        ShownBrowseWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Four pictures larger than the picture window, so that fitting
        // them is not real size.
        for (int i = 0; i < 4; ++i) {
            files.push_back(root.File("p" + std::to_string(i) + ".bmp"));
            app_test::WriteBmp(files.back(), 1600 + 40 * i, 1200, static_cast<unsigned char>(40 * i), 90, 160);
        }
        ASSERT_NO_FATAL_FAILURE(ShowBrowseWindow(root.Path(), files[0], files[3]));
        // The first picture opened as a person does: a double click in the
        // thumbnail list.
        const int first = IndexOf(grid, files[0]);
        ASSERT_GE(first, 0);
        MoveTo(grid->GetSafeHwnd(), grid->GetThumbnailRect(first, 0, 0).CenterPoint());
        Clicks(2);
        ASSERT_TRUE(PumpAsProgram([&] { return (app.GetBrowseStatus(0) & 2) && Shown() == files[0]; }, 10000))
            << "the double click opens the single picture: " << Shown();
        Settle();
    }
    // The file of the view image and the name the display pane shows.
    std::string Shown() { return std::string(view->GetPaneData(4).GetPath()); }
    CString ShownName()
    {
        CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(frame->GetDisplay1View());
        CString text;
        if (display != nullptr)
            display->m_cmbInfo.GetWindowText(text);
        return text;
    }
    bool Reaches(const std::string& file)
    {
        return PumpAsProgram([&] { return Shown() == file; }, 5000);
    }

    std::vector<std::string> files;
};

}  // namespace cbct_app_view_pictures_test
using cbct_app_view_pictures_test::SinglePictureTest;
}  // namespace

TEST_F(SinglePictureTest, ButtonsAndKeysStepThePictureAndItsName)
{
    using namespace cbct_app_view_pictures_test;
    CBCT_View* form = frame->GetBCTView();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->m_btnNext.IsWindowVisible());
    Click(&form->m_btnNext);
    EXPECT_TRUE(Reaches(files[1])) << "next shows the next picture, not only the strip's mark: " << Shown();
    EXPECT_NE(ShownName().Find("p1.bmp"), -1) << ShownName();
    Click(&form->m_btnBefore);
    EXPECT_TRUE(Reaches(files[0])) << Shown();
    struct Step {
        WORD key;
        int file;
    };
    // The keys act on the picture wherever the opening click left the focus.
    const Step steps[] = {{VK_RIGHT, 1}, {VK_NEXT, 2}, {VK_DOWN, 3}, {VK_LEFT, 2}, {VK_PRIOR, 1}, {VK_UP, 0}};
    for (const Step& s : steps) {
        Type(s.key);
        EXPECT_TRUE(Reaches(files[size_t(s.file)])) << "key " << s.key << ": " << Shown();
    }
    EXPECT_NE(ShownName().Find("p0.bmp"), -1) << ShownName();
}

TEST_F(SinglePictureTest, ClickInTheStripReplacesASteppedSelection)
{
    using namespace cbct_app_view_pictures_test;
    CBCT_ThumbnailWnd* strip = view->GetStripGrid();
    ASSERT_NE(strip, nullptr);
    Click(&frame->GetBCTView()->m_btnNext);
    ASSERT_TRUE(Reaches(files[1]));
    ASSERT_EQ(SelectedCount(strip), 1);
    const int last = IndexOf(strip, files[3]);
    ASSERT_GE(last, 0);
    strip->ScrollThumbWnd(last);
    Settle();
    ClickAt(strip->GetSafeHwnd(), strip->GetThumbnailRect(last, 0, 0).CenterPoint());
    EXPECT_TRUE(Reaches(files[3])) << Shown();
    EXPECT_EQ(SelectedCount(strip), 1) << "the click replaces the selection";
    EXPECT_TRUE(strip->IsItemSelected(last));
}

TEST_F(SinglePictureTest, ZoomPaletteShowsRealSizeAndFitsAgain)
{
    using namespace cbct_app_view_pictures_test;
    CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(frame->GetDisplay1View());
    ASSERT_NE(display, nullptr);
    CAppImageWnd* picture = display->GetMainPane();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(PumpAsProgram([&] { return picture->IsHaveImage() && picture->IsFitting(); }));
    ASSERT_LT(picture->GetDispZoom(), 1.0) << "the picture is larger than its window";
    CDlgViewZoom& zoom = frame->GetBCTView()->m_dlgZoom;
    ASSERT_TRUE(zoom.m_BtnReal.IsWindowVisible());
    Click(&zoom.m_BtnReal);
    EXPECT_TRUE(PumpAsProgram([&] { return !picture->IsFitting(); })) << "1:1 leaves the fit";
    EXPECT_DOUBLE_EQ(picture->GetDispZoom(), 1.0);
    Click(&zoom.m_BtnFit);
    EXPECT_TRUE(PumpAsProgram([&] { return picture->IsFitting() != 0; }));
    EXPECT_LT(picture->GetDispZoom(), 1.0);
}
