// Journeys of the start: the program started on a folder of camera pictures
// shows the browse window with a thumbnail of every picture.
#include <gtest/gtest.h>

#include "ProgramTestSupport.h"

using namespace journeys_test;

namespace {
namespace start_test {

// Where a picture's thumbnail is on the screen (inside the browse window).
Blob ThumbnailOf(const Shot& shot, HWND browse, const Picture& picture)
{
    return FindColour(shot, picture.colour, RectOf(browse));
}

// Starts the program on the pictures and waits until the browse window
// shows a thumbnail of each of the expected ones (or a minute passes).
void StartAndLook(const std::vector<const Picture*>& chosen, const std::vector<const Picture*>& expected,
                  const std::string& shotName)
{
    PictureFolder pictures(chosen);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    Program program(pictures);
    ASSERT_TRUE(program.Started()) << program.Why();
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << "no browse window; showing:\n" << program.Describe();
    char title[256] = "";
    GetWindowTextA(browse, title, sizeof(title));
    EXPECT_NE(std::string(title).find("TALVORN Studio"), std::string::npos) << title;

    const Shot shot = WaitShot(
        [&](const Shot& s) {
            for (const Picture* p : expected)
                if (!ThumbnailOf(s, browse, *p).Found())
                    return false;
            return true;
        },
        60000);
    SaveShot(shot, shotName);
    ASSERT_TRUE(shot.Valid());
    for (const Picture* p : expected) {
        const Blob thumbnail = ThumbnailOf(shot, browse, *p);
        EXPECT_TRUE(thumbnail.Found()) << p->name << " has no thumbnail on the screen";
        // A thumbnail, not a sliver: most of a cell of the smallest size
        // (the picture's upper three quarters have its colour).
        EXPECT_GE(thumbnail.Width(), 40) << p->name;
        EXPECT_GE(thumbnail.Height(), 20) << p->name;
    }
}

}  // namespace start_test
}  // namespace

TEST(Start, ShowsTheFolderWithAThumbnailOfEveryCameraPicture)
{
    std::vector<const Picture*> chosen = CameraJpegs(8);
    const std::vector<const Picture*> jpegs = chosen;
    chosen.push_back(LzwTiff());
    chosen.push_back(RawFile());
    start_test::StartAndLook(chosen, jpegs, "start");
}

// The LZW TIFF and the raw file show thumbnails of their own pictures, not
// the unreadable mark.
TEST(Start, ShowsTheThumbnailsOfATiffAndARawFile)
{
    const std::vector<const Picture*> chosen = {CameraJpegs(1)[0], LzwTiff(), RawFile()};
    start_test::StartAndLook(chosen, chosen, "start_tiff_raw");
}
