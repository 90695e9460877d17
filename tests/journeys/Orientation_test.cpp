// Journeys of the orientation: a portrait taken with the camera on its side
// (Exif orientation 6) stands upright in the grid and in the picture view,
// and Rotate > Right turns its thumbnail within seconds, keeps it selected
// and writes the turn into the file; the program then closes without a
// fault.
#include <gtest/gtest.h>

#include <functional>

#include "ProgramTestSupport.h"

using namespace journeys_test;

namespace {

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

// A thumbnail (not the large view): smaller than a quarter of the window.
bool IsThumbnail(const Blob& blob, HWND window)
{
    const RECT r = RectOf(window);
    return blob.Found() && blob.Height() * 4 < r.bottom - r.top;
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
    const std::string file = Quoted(corvane_test::UnixPath(path));
    std::string out;
    corvane_test::RunHostCommand("exiftool -n -s3 -Orientation " + file, &out);
    w.orientation = out.substr(0, out.find_first_of("\r\n"));
    out.clear();
    corvane_test::RunHostCommand("exiftool -b -ThumbnailImage " + file + " | identify -format '%wx%h' -", &out);
    w.thumbnail = out;
    out.clear();
    corvane_test::RunHostCommand(
        "convert " + file + " -auto-orient -format '%w %h %[hex:p{200,2800}] %[hex:p{200,100}]' info:", &out);
    unsigned below = 0, above = 0;
    if (sscanf(out.c_str(), "%d %d %x %x", &w.width, &w.height, &below, &above) == 4)
        w.upsideDown = Near(below, picture.colour, 40) && !Near(above, picture.colour, 40);
    return w;
}

// Does something a person does until the screen shows its effect: once more
// when the first try was not taken (the program may still be busy with its
// start, its folder tree taking the keys); the last picture taken.
Shot DoUntilShown(const std::function<bool()>& action, const std::function<bool(const Shot&)>& shows, int tries = 3)
{
    Shot shot;
    for (int i = 0; i < tries; ++i) {
        if (!action())
            break;
        shot = WaitShot(shows, 15000);
        if (shows(shot))
            break;
    }
    return shot;
}

}  // namespace

TEST(Orientation, APortraitStandsUprightInTheGridAndInThePictureView)
{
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
    shot = DoUntilShown([&] { return Click(thumbnail.Centre(), 2); },
                        [&](const Shot& s) {
                            const Blob b = ShownPicture(s, browse, portrait);
                            return b.Found() && !IsThumbnail(b, browse);
                        });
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
    shot = DoUntilShown([&] { return Click(after.Centre(), 2); },
                        [&](const Shot& s) {
                            const Blob b = ShownPicture(s, browse, turned);
                            return b.Found() && !IsThumbnail(b, browse);
                        });
    SaveShot(shot, "orientation_rotated_view", RectOf(browse));
    const Blob view = ShownPicture(shot, browse, turned);
    ASSERT_FALSE(IsThumbnail(view, browse)) << "the picture did not open; showing:\n" << program.Describe();
    EXPECT_TRUE(StandsAsLandscape(view)) << view.Width() << " x " << view.Height();
    ASSERT_TRUE(Keys("alt+F4"));
    ASSERT_TRUE(program.WaitEnd(60000)) << "the program did not end; showing:\n" << program.Describe();
    EXPECT_EQ(program.ExitCode(), 0u) << "the program ended with a fault";
}
