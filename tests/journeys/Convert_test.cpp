// Journeys of the conversion: a camera JPEG taken upright (Exif orientation
// 6) chosen in the grid and converted by Tools > Convert with the dialog's
// first entries ("JPEG (Exif)", the best quality) into the picture's own
// folder, saved by a click on Save. The written file keeps the camera's tags and shooting dates
// (exiftool) and stands as the camera file stands (ImageMagick's
// -auto-orient), with orientation 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "BrowseTestSupport.h"
#include "CameraFiles.h"
#include "JourneyTestSupport.h"
#include "MenuTestSupport.h"

using namespace journeys_test;

namespace {
namespace convert_test {

// The files of a folder other than the one given, by name.
std::vector<std::string> OtherFiles(const std::string& folder, const std::string& known)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && _stricmp(name.c_str(), known.c_str()) != 0)
            names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

// A window as a failure message names it: its class, caption and number.
std::string Named(HWND hwnd)
{
    if (hwnd == nullptr)
        return "none";
    char number[32];
    snprintf(number, sizeof number, "%p", static_cast<void*>(hwnd));
    return "[" + ClassOf(hwnd) + "] \"" + TextOf(hwnd) + "\" " + number;
}

// What a click at a point of the screen meets: the window under it and the
// state of the input of the thread owning the given window (the window with
// the mouse captured, the active and focused ones, a menu or a move going).
std::string InputAt(POINT at, HWND window)
{
    std::string text = "under the mouse: " + Named(WindowFromPoint(at));
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
        text += "; captured by: " + Named(info.hwndCapture) + "; active: " + Named(info.hwndActive) +
                "; focus: " + Named(info.hwndFocus) + "; flags: " + std::to_string(info.flags);
    }
    text += "; foreground: " + Named(GetForegroundWindow());
    return text;
}

}  // namespace convert_test
}  // namespace

using ConvertJourney = BrowseJourney;

// The picture is chosen by keys in the grid (Tab from the folder tree,
// then Right): Tools > Convert is enabled once the grid, the pane in use,
// holds the selection; before that its access key only closes the menu.
// Save is clicked. A portrait stands upright in its cell with its band
// beside its colour, so the cell is judged chosen by the selected fill
// around the thumbnail.
TEST_F(ConvertJourney, ACameraJpegKeepsItsTagsAndStandsAsTaken)
{
    using namespace convert_test;
    if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "exiftool or ImageMagick missing";
    const Picture* turned = FindPicture("DSC_0005.JPG");
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(turned->orientation, 6);
    ASSERT_NO_FATAL_FAILURE(Start({turned}));
    Program& program = *m_program;
    const PictureFolder& pictures = *m_pictures;
    MenuBar& bar = *m_bar;
    const HWND browse = m_browse;

    ASSERT_TRUE(SelectByKeys(0));
    const Shot chosen = WaitShot([&](const Shot& s) { return CellLooksSelected(s, browse, *turned); }, 20000);
    SaveShot(chosen, "convert_chosen", RectOf(browse));
    ASSERT_TRUE(CellLooksSelected(chosen, browse, *turned)) << "the thumbnail does not look chosen";
    // Tools by its access key; the entry looks enabled (a greyed entry's
    // access key only closes the menu); then the entry's own ("Con&vert...").
    const bool opened = Keys("alt+t") && bar.WaitPopups(1);
    if (!opened)
        SaveShot(TakeShot(), "convert_menu");
    ASSERT_TRUE(opened) << program.Describe();
    const MenuModel::Place convert = bar.Model().Find(ID_TOOLS_CONVERT);
    ASSERT_TRUE(convert.Found() && convert.inner < 0);
    const HWND tools = bar.Popups().front();
    const Shot menu = TakeShot();
    if (!bar.LooksEnabled(menu, tools, convert.top, convert.position))
        SaveShot(menu, "convert_menu_greyed");
    ASSERT_TRUE(bar.LooksEnabled(menu, tools, convert.top, convert.position))
        << "Tools > Convert is greyed with the picture chosen";
    const bool ran = Keys("v") && bar.WaitPopups(0);
    if (!ran)
        SaveShot(TakeShot(), "convert_menu");
    ASSERT_TRUE(ran) << program.Describe();
    // The dialog lists the folder tree down to the picture's folder first.
    HWND dialog = program.WaitDialog(Text(10074), 60000);
    if (dialog == nullptr) {
        SaveShot(TakeShot(), "convert_no_dialog");
        DWORD_PTR answer = 0;
        const bool answers = SendMessageTimeoutA(browse, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
        FAIL() << "no save and convert dialog (the browse window is " << (IsWindowEnabled(browse) ? "" : "not ")
               << "enabled and " << (answers ? "answers" : "does not answer") << "); showing:\n"
               << program.Describe();
    }
    SaveShot(TakeShot(), "convert_dialog", RectOf(dialog));
    HWND ok = GetDlgItem(dialog, IDOK);
    ASSERT_NE(ok, nullptr);
    // Save by a click once the dialog is the active window with Save
    // enabled (its folder tree has taken the picture's folder).
    const ULONGLONG shown = GetTickCount64();
    while ((GetForegroundWindow() != dialog || !IsWindowEnabled(ok)) && GetTickCount64() - shown < 20000)
        Sleep(50);
    ASSERT_EQ(GetForegroundWindow(), dialog) << program.Describe();
    ASSERT_TRUE(IsWindowEnabled(ok)) << "Save stays disabled";
    const POINT save = CentreOf(RectOf(ok));
    const std::string beforeClick = InputAt(save, dialog);
    if (WindowFromPoint(save) != ok)
        std::cout << "Save is covered: " << beforeClick << std::endl;
    ASSERT_TRUE(Click(save));

    // The conversion runs in the dialog (its thread busy, a temporary file
    // beside the picture) and the dialog closes when it ends: a 12-megapixel
    // picture takes some seconds, far more on a loaded machine.
    const ULONGLONG clicked = GetTickCount64();
    bool busy = false;
    while (IsWindow(dialog) && GetTickCount64() - clicked < 120000 && program.Running()) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &answer))
            busy = true;
        Sleep(100);
    }
    const ULONGLONG took = GetTickCount64() - clicked;
    if (IsWindow(dialog)) {
        SaveShot(TakeShot(), "convert_not_written");
        const LRESULT state = SendMessageA(ok, BM_GETSTATE, 0, 0);
        FAIL() << "the dialog stays " << took / 1000 << " s after the click on Save ("
               << (busy ? "it was busy for a while" : "it answered all the while") << "; Save's state " << state
               << ")\nbefore the click, " << beforeClick << "\nnow, " << InputAt(save, dialog) << "\nSave at "
               << save.x << "," << save.y << "\n"
               << program.Describe();
    }
    std::cout << "converted in " << took << " ms" << std::endl;
    const std::vector<std::string> written = OtherFiles(pictures.Path(), turned->name);
    ASSERT_EQ(written.size(), 1u) << "one file written beside the picture";
    const std::string output = pictures.File(written[0]);
    // The file is whole once the dialog is gone.
    const std::string source = pictures.File(turned->name);
    std::vector<std::string> names = {"Make",      "Model",  "ExposureTime",     "FNumber",    "ISO",
                                      "LensModel", "Artist", "DateTimeOriginal", "CreateDate", "FocalLength"};
    const std::map<std::string, std::string> before = corvane_test::ExifToolTags(source, names);
    std::vector<std::string> more = names;
    more.push_back("Orientation");
    more.push_back("FileType");
    const std::map<std::string, std::string> after = corvane_test::ExifToolTags(output, more);
    ASSERT_EQ(after.size(), more.size()) << output;
    EXPECT_EQ(after.at("FileType"), "JPEG");
    for (const std::string& n : names) {
        EXPECT_NE(before.at(n), "-") << n << " is in the camera file";
        EXPECT_EQ(after.at(n), before.at(n)) << n;
    }
    EXPECT_EQ(after.at("Orientation"), "1");
    std::string difference;
    ASSERT_EQ(corvane_test::RunHostCommand("convert " + corvane_test::ShellPath(source) +
                                               " -auto-orient -resize 400x400 " + corvane_test::ShellPath(output) +
                                               " -resize 400x400 -depth 8 -compose difference -composite "
                                               "-colorspace gray -format '%w %h %[fx:mean*255]' info:",
                                           &difference),
              0);
    int width = 0, height = 0;
    double mean = 255;
    ASSERT_EQ(sscanf(difference.c_str(), "%d %d %lf", &width, &height, &mean), 3) << difference;
    EXPECT_LT(mean, 4.0) << "the written picture stands as the camera's: " << difference;
    const std::map<std::string, std::string> size = corvane_test::ExifToolTags(output, {"ImageSize"});
    EXPECT_EQ(size.at("ImageSize"), "3000 4000") << "upright pixels of a picture taken upright";
}
