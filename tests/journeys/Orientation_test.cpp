// Journeys of the orientation: a portrait taken with the camera on its side
// (Exif orientation 6) stands upright in the grid and in the picture view,
// and in the slide show, and Rotate > Right turns its thumbnail within
// seconds, keeps it selected and writes the turn into the file (as a changed
// orientation tag, or with "Turn the picture data" as turned pixels with
// orientation 1 and a turned thumbnail); the program then closes without a
// fault.
#include <gtest/gtest.h>

#include <functional>

#include "BrowseTestSupport.h"
#include "JourneyTestSupport.h"

using namespace journeys_test;

namespace {
namespace orientation_test {

// The biggest patch of the picture's colour inside the window.
Blob ShownPicture(const Shot& shot, HWND window, const Picture& picture)
{
    return FindColour(shot, picture.colour, RectOf(window));
}

// The coloured upper part of a 4:3 picture stands taller than wide only
// when the picture shows as a portrait.
bool StandsAsPortrait(const Blob& blob)
{
    return blob.Found() && blob.Height() * 10 > blob.Width() * 13;
}

bool StandsAsLandscape(const Blob& blob)
{
    return blob.Found() && blob.Width() * 10 > blob.Height() * 13;
}

// The grey of a selected cell's name field (the grid draws an unselected
// one light grey) in the band just below a thumbnail.
int SelectedGreyBelow(const Shot& shot, const Blob& blob)
{
    const RECT below = {blob.left - 20, blob.bottom, blob.right + 20, blob.bottom + 60};
    return CountNear(shot, below, 0x808080, 6);
}

// What exiftool and ImageMagick say of the written file: its orientation,
// its stored thumbnail's size, its size as it stands upright and whether
// ImageMagick shows it upside down (the coloured part below, the band above:
// a portrait of orientation 6 turned right once more).
struct WrittenFile {
    std::string orientation, thumbnail;
    int width = 0, height = 0;
    bool upsideDown = false;
};

WrittenFile ReadWritten(const std::string& path, const Picture& picture)
{
    WrittenFile w;
    const ExifTurn exif = ReadExifTurn(path);
    w.orientation = exif.orientation;
    w.thumbnail = exif.thumbnail;
    const std::string file = Quoted(corvane_test::UnixPath(path));
    std::string out;
    corvane_test::RunHostCommand(
        "convert " + file + " -auto-orient -format '%w %h %[hex:p{200,2800}] %[hex:p{200,100}]' info:", &out);
    unsigned below = 0, above = 0;
    if (sscanf(out.c_str(), "%d %d %x %x", &w.width, &w.height, &below, &above) == 4)
        w.upsideDown = Near(below, picture.colour, 40) && !Near(above, picture.colour, 40);
    return w;
}

// What exiftool and ImageMagick say of a landscape (4000 x 3000, its colour
// above a band at the bottom) written turned right with its pixels: its
// orientation, its stored thumbnail's size, its size as stored and as it
// stands, and whether the colour stands on the right and the band on the
// left (the top of the picture turned to the right).
struct TurnedFile {
    std::string orientation, thumbnail;
    int width = 0, height = 0, uprightWidth = 0, uprightHeight = 0;
    bool turnedRight = false;
};

TurnedFile ReadTurned(const std::string& path, const Picture& picture)
{
    TurnedFile t;
    const ExifTurn exif = ReadExifTurn(path);
    t.orientation = exif.orientation;
    t.thumbnail = exif.thumbnail;
    const std::string file = Quoted(corvane_test::UnixPath(path));
    std::string out;
    corvane_test::RunHostCommand("identify -format '%w %h' " + file, &out);
    sscanf(out.c_str(), "%d %d", &t.width, &t.height);
    out.clear();
    corvane_test::RunHostCommand(
        "convert " + file + " -auto-orient -format '%w %h %[hex:p{2800,200}] %[hex:p{100,200}]' info:", &out);
    unsigned right = 0, left = 0;
    if (sscanf(out.c_str(), "%d %d %x %x", &t.uprightWidth, &t.uprightHeight, &right, &left) == 4)
        t.turnedRight = Near(right, picture.colour, 40) && !Near(left, picture.colour, 40);
    return t;
}

// Tools > Options, the Browse page (the second tab), "Turn the picture
// data" and OK, all by mouse as a person does it. False with the reason
// when a step was not seen.
bool ChooseTurnThePictureData(Program& program, MenuBar& bar, std::string* why)
{
    if (!bar.Choose(ID_TOOLS_OPTIONS))
        return *why = "Tools > Options: the menu did not close", false;
    HWND options = program.WaitDialog(Text(10076));
    if (options == nullptr)
        return *why = "no options dialog; showing:\n" + program.Describe(), false;
    HWND tabs = FindChild(options, "SysTabControl32");
    if (tabs == nullptr)
        return *why = "no tabs in the options dialog", false;
    const std::string label = Plain(Text(10083));
    auto radio = [&] {
        for (HWND child : VisibleChildren(options))
            if (ClassOf(child) == "Button" && Plain(TextOf(child)) == label)
                return child;
        return HWND(nullptr);
    };
    // The tabs' widths follow their captions: clicks along the row of tabs
    // from the left, the first tab first, until the Browse page shows.
    const RECT row = RectOf(tabs);
    HWND turn = nullptr;
    for (LONG x = row.left + 12; x < row.right - 12 && turn == nullptr; x += 24) {
        if (!Click(POINT{x, row.top + 10}))
            break;
        const ULONGLONG start = GetTickCount64();
        while ((turn = radio()) == nullptr && GetTickCount64() - start < 1000)
            Sleep(50);
    }
    if (turn == nullptr)
        return *why = "the Browse page with \"" + label + "\" did not show", false;
    SaveShot(TakeShot(), "orientation_options_browse", RectOf(options));
    if (!Click(CentreOf(RectOf(turn))))
        return *why = "the click on the option failed", false;
    const ULONGLONG start = GetTickCount64();
    while (SendMessageA(turn, BM_GETCHECK, 0, 0) != BST_CHECKED && GetTickCount64() - start < 5000)
        Sleep(50);
    if (SendMessageA(turn, BM_GETCHECK, 0, 0) != BST_CHECKED)
        return *why = "the click did not choose \"" + label + "\"", false;
    HWND ok = nullptr;
    for (HWND child : VisibleChildren(options))
        if (GetParent(child) == options && GetDlgCtrlID(child) == IDOK)
            ok = child;
    if (ok == nullptr || !Click(CentreOf(RectOf(ok))))
        return *why = "no OK button", false;
    if (!program.WaitGone(options))
        return *why = "OK did not close the options dialog; showing:\n" + program.Describe(), false;
    return true;
}

}  // namespace orientation_test
}  // namespace

TEST(Orientation, APortraitStandsUprightInTheGridAndInThePictureView)
{
    using namespace orientation_test;
    PictureFolder pictures(CameraJpegs(6));
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    const Picture& landscape = *FindPicture("DSC_0001.JPG");
    const Picture& portrait = *FindPicture("DSC_0005.JPG");
    ASSERT_EQ(portrait.orientation, 6);
    Program program(pictures);
    ASSERT_TRUE(program.Started()) << program.Why();
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();

    Shot shot = WaitShot(
        [&](const Shot& s) {
            return StandsAsLandscape(ShownPicture(s, browse, landscape)) &&
                   StandsAsPortrait(ShownPicture(s, browse, portrait));
        },
        60000);
    SaveShot(shot, "orientation_grid", RectOf(browse));
    Blob thumbnail = ShownPicture(shot, browse, portrait);
    ASSERT_TRUE(thumbnail.Found()) << "no thumbnail of " << portrait.name;
    EXPECT_TRUE(StandsAsLandscape(ShownPicture(shot, browse, landscape)));
    ASSERT_TRUE(StandsAsPortrait(thumbnail))
        << portrait.name << " shows on its side in the grid: " << thumbnail.Width() << " x " << thumbnail.Height();

    // The picture opened by a double click: large, and upright.
    shot = OpenByDoubleClick(browse, portrait, thumbnail.Centre());
    SaveShot(shot, "orientation_view", RectOf(browse));
    const Blob view = ShownPicture(shot, browse, portrait);
    ASSERT_FALSE(IsThumbnail(view, browse)) << "the picture did not open; showing:\n" << program.Describe();
    EXPECT_TRUE(StandsAsPortrait(view)) << portrait.name << " shows on its side in the view: " << view.Width() << " x "
                                        << view.Height();

    // The full screen of the slide show (Shift+Enter): upright too.
    ASSERT_TRUE(Keys("shift+Return"));
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    shot = WaitShot(
        [&](const Shot& s) {
            const Blob b = FindColour(s, portrait.colour, screen);
            return b.Height() > view.Height() && StandsAsPortrait(b);
        },
        30000);
    SaveShot(shot, "orientation_fullscreen");
    const Blob full = FindColour(shot, portrait.colour, screen);
    EXPECT_GT(full.Height(), view.Height()) << "no full screen; showing:\n" << program.Describe();
    EXPECT_TRUE(StandsAsPortrait(full)) << portrait.name << " shows on its side in the full screen: " << full.Width()
                                        << " x " << full.Height();
    ASSERT_TRUE(Keys("Escape"));
}

// Rotate > Right (Ctrl+R) on the selected portrait (orientation 6), with the
// options as a first start has them (change the orientation tag only); then
// the picture opened and the program closed with Alt+F4.
TEST(Orientation, RotateRightTurnsTheThumbnailKeepsTheSelectionAndClosesCleanly)
{
    using namespace orientation_test;
    PictureFolder pictures(CameraJpegs(5));
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    const Picture& turned = *FindPicture("DSC_0005.JPG");
    const Picture& other = *FindPicture("DSC_0002.JPG");
    Program program(pictures);
    ASSERT_TRUE(program.Started()) << program.Why();
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();

    Shot shot = WaitShot(
        [&](const Shot& s) {
            return StandsAsPortrait(ShownPicture(s, browse, turned)) && ShownPicture(s, browse, other).Found();
        },
        60000);
    Blob before = ShownPicture(shot, browse, turned);
    ASSERT_TRUE(StandsAsPortrait(before)) << "no upright thumbnail of " << turned.name;
    ASSERT_TRUE(Click(before.Centre()));
    shot = WaitShot([&](const Shot& s) { return SelectedGreyBelow(s, ShownPicture(s, browse, turned)) > 100; }, 10000);
    const int selectedGrey = SelectedGreyBelow(shot, ShownPicture(shot, browse, turned));
    ASSERT_GT(selectedGrey, 100) << "the click did not select " << turned.name;
    ASSERT_LT(SelectedGreyBelow(shot, ShownPicture(shot, browse, other)), selectedGrey / 3);

    // Ctrl+R: the browse window's key for Rotate > Right.
    ASSERT_TRUE(Keys("ctrl+r"));
    shot = WaitShot([&](const Shot& s) { return StandsAsLandscape(ShownPicture(s, browse, turned)); }, 20000);
    SaveShot(shot, "orientation_rotated", RectOf(browse));
    const Blob after = ShownPicture(shot, browse, turned);
    ASSERT_TRUE(StandsAsLandscape(after))
        << "the thumbnail did not turn: " << after.Width() << " x " << after.Height() << "; showing:\n"
        << program.Describe();
    EXPECT_GT(SelectedGreyBelow(shot, after), selectedGrey / 2) << "the selection was lost";
    EXPECT_LT(SelectedGreyBelow(shot, ShownPicture(shot, browse, other)), selectedGrey / 3);

    const WrittenFile written = ReadWritten(pictures.File(turned.name), turned);
    EXPECT_EQ(written.orientation, "3");
    EXPECT_EQ(written.thumbnail, "160x120");
    EXPECT_EQ(written.width, 4000);
    EXPECT_EQ(written.height, 3000);
    EXPECT_TRUE(written.upsideDown) << "the file does not stand as turned right";

    // Opened by a double click, upright as turned; then closed from the
    // view.
    shot = OpenByDoubleClick(browse, turned, after.Centre());
    SaveShot(shot, "orientation_rotated_view", RectOf(browse));
    const Blob view = ShownPicture(shot, browse, turned);
    ASSERT_FALSE(IsThumbnail(view, browse)) << "the picture did not open; showing:\n" << program.Describe();
    EXPECT_TRUE(StandsAsLandscape(view)) << view.Width() << " x " << view.Height();
    ASSERT_TRUE(Keys("alt+F4"));
    ASSERT_TRUE(program.WaitEnd(60000)) << "the program did not end; showing:\n" << program.Describe();
    EXPECT_EQ(program.ExitCode(), 0u) << "the program ended with a fault";
}

using OrientationJourney = BrowseJourney;

// The slide show started (Space) in the full screen of the picture before
// the portrait: its first step shows the portrait at once, upright.
TEST_F(OrientationJourney, TheSlideShowShowsThePortraitUpright)
{
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(5)));
    const Picture& before = *FindPicture("DSC_0004.JPG");
    const Picture& portrait = *FindPicture("DSC_0005.JPG");
    ASSERT_EQ(portrait.orientation, 6);
    ASSERT_TRUE(SelectByKeys(3));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, before); }, 10000),
                              m_browse, before))
        << before.name << " selected by keys; selected: " << Selected();

    ASSERT_TRUE(m_bar->Choose(ID_VIEW_FULL_SCREEN)) << "View > Full Screen by mouse";
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    auto large = [&](const Blob& b) { return b.Height() * 2 > screen.bottom; };
    Shot shot = WaitShot([&](const Shot& s) { return large(FindColour(s, before.colour, screen)); });
    ASSERT_TRUE(large(FindColour(shot, before.colour, screen))) << "no full screen of " << before.name << "; showing:\n"
                                                                << m_program->Describe();

    ASSERT_TRUE(Keys("space")) << "Space: play";
    shot = WaitShot([&](const Shot& s) {
        const Blob b = FindColour(s, portrait.colour, screen);
        return large(b) && orientation_test::StandsAsPortrait(b);
    });
    SaveShot(shot, "orientation_slideshow");
    const Blob slide = FindColour(shot, portrait.colour, screen);
    ASSERT_TRUE(large(slide)) << "the slide show did not show " << portrait.name << "; showing:\n"
                              << m_program->Describe();
    EXPECT_TRUE(orientation_test::StandsAsPortrait(slide))
        << portrait.name << " shows on its side in the slide show: " << slide.Width() << " x " << slide.Height();
    ASSERT_TRUE(Keys("Escape"));
}

// Options > Browse > "Turn the picture data" > OK, then Rotate > Right
// (Ctrl+R) on a landscape: the thumbnail stands turned, the file holds the
// turned pixels with orientation 1 and a turned Exif thumbnail; the picture
// opened, back to the thumbnails and Alt+F4 end the program with exit
// code 0.
TEST_F(OrientationJourney, TurnThePictureDataWritesUprightPixelsAndATurnedThumbnailAndClosesCleanly)
{
    using namespace orientation_test;
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(3)));
    const Picture& turned = *FindPicture("DSC_0002.JPG");
    const Picture& other = *FindPicture("DSC_0001.JPG");
    ASSERT_EQ(turned.orientation, 0);
    std::string why;
    ASSERT_TRUE(ChooseTurnThePictureData(*m_program, *m_bar, &why)) << why;

    ASSERT_TRUE(SelectByKeys(1));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, turned); }, 10000),
                              m_browse, turned))
        << turned.name << " selected by keys; selected: " << Selected();
    ASSERT_TRUE(Keys("ctrl+r"));
    Shot shot = WaitShot([&](const Shot& s) { return StandsAsPortrait(PictureOn(s, m_browse, turned)); }, 20000);
    SaveShot(shot, "orientation_turned_data", RectOf(m_browse));
    const Blob after = PictureOn(shot, m_browse, turned);
    ASSERT_TRUE(StandsAsPortrait(after)) << "the thumbnail did not turn: " << after.Width() << " x " << after.Height()
                                         << "; showing:\n"
                                         << m_program->Describe();
    EXPECT_TRUE(CellLooksSelected(shot, m_browse, turned)) << "the selection was lost";
    EXPECT_FALSE(CellLooksSelected(shot, m_browse, other));

    const TurnedFile written = ReadTurned(m_pictures->File(turned.name), turned);
    EXPECT_EQ(written.orientation, "1");
    EXPECT_EQ(written.thumbnail, "120x160") << "the Exif thumbnail turned with the pixels";
    // The lossless turn drops the partial column of 16-pixel blocks that
    // the height of 3000 leaves (it would land on the left edge).
    EXPECT_EQ(written.width, 3000 / 16 * 16);
    EXPECT_EQ(written.height, 4000);
    EXPECT_EQ(written.uprightWidth, 3000 / 16 * 16);
    EXPECT_EQ(written.uprightHeight, 4000);
    EXPECT_TRUE(written.turnedRight) << "the file does not stand as turned right";

    // Opened by a double click, upright as turned.
    shot = DoUntilShown([&] { return Click(after.Centre(), 2); },
                        [&](const Shot& s) {
                            const Blob b = PictureOn(s, m_browse, turned);
                            return b.Found() && !IsThumbnail(b, m_browse);
                        });
    SaveShot(shot, "orientation_turned_data_view", RectOf(m_browse));
    const Blob view = PictureOn(shot, m_browse, turned);
    ASSERT_FALSE(IsThumbnail(view, m_browse)) << "the picture did not open; showing:\n" << m_program->Describe();
    EXPECT_TRUE(StandsAsPortrait(view)) << view.Width() << " x " << view.Height();

    // Back to the thumbnails (View > Thumbnails): the large picture gone,
    // the other thumbnails shown; then Alt+F4.
    ASSERT_TRUE(m_bar->Choose(ID_VIEW_THUMBNAIL_LIST)) << "View > Thumbnails by mouse";
    auto backInTheList = [&](const Shot& s) {
        const Blob large = PictureOn(s, m_browse, turned);
        return IsThumbnail(PictureOn(s, m_browse, other), m_browse) && (!large.Found() || IsThumbnail(large, m_browse));
    };
    shot = WaitShot(backInTheList);
    SaveShot(shot, "orientation_turned_data_back", RectOf(m_browse));
    ASSERT_TRUE(backInTheList(shot)) << "not back to the thumbnails; showing:\n" << m_program->Describe();
    // The turned picture's cell shows its thumbnail again at once, standing
    // as turned, not the waiting mark.
    auto turnedBack = [&](const Shot& s) {
        const Blob b = PictureOn(s, m_browse, turned);
        return IsThumbnail(b, m_browse) && StandsAsPortrait(b);
    };
    shot = WaitShot(turnedBack, 3000);
    SaveShot(shot, "orientation_turned_data_back_thumbnail", RectOf(m_browse));
    EXPECT_TRUE(turnedBack(shot)) << "the turned picture's thumbnail did not come back within seconds";
    ASSERT_TRUE(Keys("alt+F4"));
    ASSERT_TRUE(m_program->WaitEnd(60000)) << "the program did not end; showing:\n" << m_program->Describe();
    EXPECT_EQ(m_program->ExitCode(), 0u) << "the program ended with a fault";
}
