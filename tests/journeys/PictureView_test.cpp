// Journeys through the single picture: opened by a double click on a
// thumbnail, stepped by the next and previous buttons and by the keys, a
// picture of the strip shown by a click, and 1:1 and fit.
#include <gtest/gtest.h>

#include "BrowseRes.h"
#include "BrowseTestSupport.h"

using namespace journeys_test;

namespace {
namespace picture_view_test {

// The large picture: a patch of the picture's colour bigger than any
// thumbnail of the grid or the strip.
Blob LargeOf(const Shot& shot, HWND browse, const Picture& picture)
{
    const Blob blob = PictureOn(shot, browse, picture);
    return blob.Width() >= 250 && blob.Height() >= 150 ? blob : Blob();
}

// Starts the program on the pictures and opens the first by a double click
// on its thumbnail: the single picture shows it large.
class SinglePicture {
public:
    explicit SinglePicture(int count) : m_pictures(CameraJpegs(count)), m_program(m_pictures) { }

    void Open()
    {
        ASSERT_TRUE(m_pictures.ok()) << m_pictures.Why();
        ASSERT_TRUE(m_program.Started()) << m_program.Why();
        m_browse = m_program.WaitBrowseWindow();
        ASSERT_NE(m_browse, nullptr) << m_program.Describe();
        const std::vector<const Picture*>& chosen = m_pictures.Pictures();
        Shot shot = WaitShot([&](const Shot& s) { return AllShown(s, m_browse, chosen); }, 60000);
        ASSERT_TRUE(AllShown(shot, m_browse, chosen)) << "the thumbnails did not come";
        ASSERT_TRUE(Click(PictureOn(shot, m_browse, *chosen[0]).Centre(), 2));
        ASSERT_TRUE(Shows(0, 20000)) << "the double click did not open the single picture; showing:\n"
                                     << m_program.Describe();
    }
    // Waits until the large picture is that one.
    bool Shows(int index, DWORD limitMs = 10000)
    {
        const Picture& p = *m_pictures.Pictures()[size_t(index)];
        m_last = WaitShot([&](const Shot& s) { return LargeOf(s, m_browse, p).Found(); }, limitMs);
        return LargeOf(m_last, m_browse, p).Found();
    }
    // The name the picture's information box shows.
    std::string ShownName() const
    {
        HWND box = nullptr;
        for (HWND child : VisibleChildren(m_browse))
            if (GetDlgCtrlID(child) == IDC_DISP_INFO && TextOf(child).find('.') != std::string::npos)
                box = child;
        return box != nullptr ? TextOf(box) : std::string();
    }
    bool NameShows(int index)
    {
        const std::string name = m_pictures.Pictures()[size_t(index)]->name;
        return WaitFor([&] { return ShownName().find(name) != std::string::npos; }, 5000);
    }

    PictureFolder m_pictures;
    Program m_program;
    HWND m_browse = nullptr;
    Shot m_last;
};

}  // namespace picture_view_test
}  // namespace

TEST(PictureView, NextAndPreviousByButtonsAndKeysShowThePictureAndItsName)
{
    using namespace picture_view_test;
    SinglePicture view(4);
    ASSERT_NO_FATAL_FAILURE(view.Open());
    const HWND next = FindControl(view.m_program, IDC_VIEW_NEXT);
    const HWND before = FindControl(view.m_program, IDC_VIEW_BEFORE);
    ASSERT_NE(next, nullptr) << view.m_program.Describe();
    ASSERT_NE(before, nullptr) << view.m_program.Describe();

    ASSERT_TRUE(Click(CentreOf(RectOf(next))));
    EXPECT_TRUE(view.Shows(1)) << "the next button moved on, but the picture shown stayed";
    EXPECT_TRUE(view.NameShows(1)) << view.ShownName();
    SaveShot(view.m_last, "picture_view_next");
    ASSERT_TRUE(Click(CentreOf(RectOf(before))));
    EXPECT_TRUE(view.Shows(0)) << "the previous button";
    EXPECT_TRUE(view.NameShows(0)) << view.ShownName();

    // The keys step the picture wherever the buttons left the focus.
    const struct {
        const char* key;
        int shows;
    } steps[] = {{"Right", 1}, {"Next", 2}, {"Down", 3}, {"Left", 2}, {"Prior", 1}, {"Up", 0}};
    for (const auto& step : steps) {
        ASSERT_TRUE(Keys(step.key));
        EXPECT_TRUE(view.Shows(step.shows)) << "the key " << step.key;
        EXPECT_TRUE(view.NameShows(step.shows)) << "the key " << step.key << ": " << view.ShownName();
    }
}

TEST(PictureView, AClickInTheStripShowsThatPictureAlone)
{
    using namespace picture_view_test;
    SinglePicture view(4);
    ASSERT_NO_FATAL_FAILURE(view.Open());
    const HWND next = FindControl(view.m_program, IDC_VIEW_NEXT);
    ASSERT_NE(next, nullptr) << view.m_program.Describe();
    ASSERT_TRUE(Click(CentreOf(RectOf(next))));
    ASSERT_TRUE(view.Shows(1));
    // The strip item of the fourth picture: the patch of its colour.
    const Picture& fourth = *view.m_pictures.Pictures()[3];
    const Blob item = PictureOn(view.m_last, view.m_browse, fourth);
    ASSERT_TRUE(item.Found()) << "the strip shows no fourth picture";
    ASSERT_TRUE(Click(item.Centre()));
    EXPECT_TRUE(view.Shows(3)) << "the click in the strip";
    EXPECT_TRUE(view.NameShows(3)) << view.ShownName();
    // From it alone, Up in the strip steps back to the third.
    ASSERT_TRUE(Keys("Up"));
    EXPECT_TRUE(view.Shows(2)) << "Up after the click";
    SaveShot(view.m_last, "picture_view_strip_click");
}

TEST(PictureView, OneToOneShowsThePictureAtItsOwnSizeAndFitShowsItWhole)
{
    using namespace picture_view_test;
    SinglePicture view(2);
    ASSERT_NO_FATAL_FAILURE(view.Open());
    const Picture& first = *view.m_pictures.Pictures()[0];
    const Blob fitted = LargeOf(view.m_last, view.m_browse, first);
    // The picture's window: the one under the middle of the picture.
    const HWND pane = WindowFromPoint(fitted.Centre());
    ASSERT_NE(pane, nullptr);
    const RECT area = RectOf(pane);
    const long paneArea = (area.right - area.left) * (area.bottom - area.top);
    // Fitted, the 4000 x 3000 picture shows whole: its dark band at the
    // bottom shows, and ground around it where the window's shape differs.
    // At 1:1 the window shows a part from the middle: the picture's colour
    // and its white number all over, no band.
    auto atOwnSize = [&](const Shot& s) {
        const int covered = CountNear(s, area, first.colour, 40) + CountNear(s, area, 0xFFFFFF, 40);
        return covered >= paneArea * 90 / 100;  // the scroll bars are the rest
    };
    ASSERT_FALSE(atOwnSize(view.m_last)) << "the fitted picture already fills its window";
    SaveShot(view.m_last, "picture_view_fit", area);

    const HWND real = FindControl(view.m_program, IDC_ZOOM_REAL);
    const HWND fit = FindControl(view.m_program, IDC_ZOOM_FIT);
    ASSERT_NE(real, nullptr) << view.m_program.Describe();
    ASSERT_NE(fit, nullptr) << view.m_program.Describe();
    ASSERT_TRUE(Click(CentreOf(RectOf(real))));
    Shot shot = WaitShot(atOwnSize, 10000);
    SaveShot(shot, "picture_view_1to1", area);
    EXPECT_TRUE(atOwnSize(shot)) << "1:1 left the picture fitted";

    ASSERT_TRUE(Click(CentreOf(RectOf(fit))));
    // Until the fitted picture is painted whole: a shot taken while the 1:1
    // view is being replaced may show a part of the picture, larger.
    auto fittedAgain = [&](const Shot& s) {
        const Blob b = LargeOf(s, view.m_browse, first);
        return !atOwnSize(s) && b.Found() && abs(b.Width() - fitted.Width()) <= 4 &&
               abs(b.Height() - fitted.Height()) <= 4;
    };
    shot = WaitShot(fittedAgain, 10000);
    EXPECT_FALSE(atOwnSize(shot)) << "fit did not show the picture whole again";
    const Blob again = LargeOf(shot, view.m_browse, first);
    EXPECT_NEAR(again.Width(), fitted.Width(), 4);
    EXPECT_NEAR(again.Height(), fitted.Height(), 4);
}

TEST(PictureView, TheProgramEndsWhenClosedFromTheSinglePicture)
{
    using namespace picture_view_test;
    SinglePicture view(2);
    ASSERT_NO_FATAL_FAILURE(view.Open());
    // The program's end, by closing its window, is checked as the journey
    // ends: within a minute and without a fault.
    SaveShot(view.m_last, "picture_view_open");
}
