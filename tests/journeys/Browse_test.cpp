// Journeys through the browse window: where am I (the title, the folder tree
// and the count of the files shown follow the folder), the folder items of
// the grid, what stays on the screen after a click or a hover, and the
// colour-class marks from the start and after Options > OK.
#include <gtest/gtest.h>

#include <shellapi.h>

#include <map>

#include "BrowseRes.h"
#include "BrowseTestSupport.h"
#include "CommandRes.h"
#include "DialogsRes.h"

using namespace journeys_test;

namespace {
namespace browse_test {

std::string TitleOf(HWND window)
{
    char title[512] = "";
    GetWindowTextA(window, title, sizeof(title));
    return title;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The grid window under a thumbnail.
RECT GridRect(const Shot& shot, HWND browse, const Picture& picture)
{
    return RectOf(WindowFromPoint(PictureOn(shot, browse, picture).Centre()));
}

// The colour most of an icon's pixels have (white, black and grey left
// out), the icon drawn 32 x 32 on white.
uint32_t MainColourOf(HICON icon)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 32;
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        DeleteDC(dc);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::map<uint32_t, int> counts;
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < 32 * 32; ++i) {
        const uint32_t p = pixels[i] & 0xFFFFFF;
        const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (std::max({r, g, b}) - std::min({r, g, b}) > 40)
            ++counts[p & 0xF0F0F0];
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    uint32_t best = 0;
    int most = 0;
    for (const auto& c : counts)
        if (c.second > most) {
            most = c.second;
            best = c.first | 0x080808;
        }
    return best;
}

// Whether the title, the tree and the count show the folder with that many
// files (waited for: the folder is listed while the window shows).
void ExpectShowsFolder(const Program& program, HWND browse, const std::string& folder, int files)
{
    // The title names the folder as the disk spells it.
    const std::string named = LeafOf(folder);
    EXPECT_TRUE(WaitFor([&] { return TitleOf(browse).find(named) != std::string::npos; }))
        << "the title does not name the folder " << named << ": " << TitleOf(browse);
    const std::string leaf = Lower(named);
    EXPECT_TRUE(WaitFor([&] {
        const TreeSelection shown = TreeSelectionOf(program);
        return Lower(shown.text) == leaf && shown.InView();
    })) << "the tree's selected folder: \""
        << TreeSelectionOf(program).text << "\", in view " << TreeSelectionOf(program).InView();
    EXPECT_TRUE(WaitFor([&] { return FileCount(program) == files; }))
        << "the line of the files shown: \"" << FileCountLine(program) << "\"";
}

// The place of the first item of the grid whose pictures are found: the
// cells run in rows of equal pitch, so the item before the first picture
// is one pitch to its left (or the last of the row before).
POINT ItemBefore(const Blob& first, const Blob& second)
{
    const int pitch = second.Centre().x - first.Centre().x;
    return POINT{first.Centre().x - pitch, first.Centre().y};
}

}  // namespace browse_test
}  // namespace

TEST(Browse, TitleTreeAndCountNameTheFolderShown)
{
    const std::vector<const Picture*> here = CameraJpegs(3);
    PictureFolder pictures(here);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    ASSERT_TRUE(AddSubfolder(pictures, "Holiday", {}));
    Program program(pictures);
    ASSERT_TRUE(program.Started()) << program.Why();
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(WaitThumbnails(browse, here, &shot));
    browse_test::ExpectShowsFolder(program, browse, pictures.Path(), 3);
    SaveShot(TakeShot(), "browse_folder", RectOf(browse));
}

// The folder item opened by a double click: the title, the tree and the
// count follow it, and the program then ends within a minute of closing its
// window (the folder tree, refreshed as the disk changes, no longer holds
// the window's thread while other folders of the drive come and go).
TEST(Browse, TitleTreeAndCountFollowAFolderItemOpenedByDoubleClick)
{
    using namespace browse_test;
    const std::vector<const Picture*> all = CameraJpegs(8);
    const std::vector<const Picture*> here(all.begin(), all.begin() + 3);
    const std::vector<const Picture*> inside(all.begin() + 3, all.end());
    PictureFolder pictures(here);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    ASSERT_TRUE(AddSubfolder(pictures, "Holiday", inside));
    Program program(pictures);
    ASSERT_TRUE(program.Started()) << program.Why();
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    Shot shot = WaitShot([&](const Shot& s) { return AllShown(s, browse, here); }, 60000);
    ASSERT_TRUE(AllShown(shot, browse, here)) << "the thumbnails did not come";
    ExpectShowsFolder(program, browse, pictures.Path(), 3);
    SaveShot(TakeShot(), "browse_folder", RectOf(browse));

    // The folder item comes before the pictures: a double click opens it.
    const Blob first = PictureOn(shot, browse, *here[0]);
    const Blob second = PictureOn(shot, browse, *here[1]);
    ASSERT_GT(second.Centre().x, first.Centre().x) << "the first two pictures are not side by side";
    ASSERT_TRUE(Click(ItemBefore(first, second), 2));
    // The folder opened: the title, the tree and the count name it.
    ExpectShowsFolder(program, browse, pictures.Path() + "\\Holiday", 5);
    SaveShot(TakeShot(), "browse_subfolder", RectOf(browse));
}

TEST(Browse, AFolderItemShowsAFolderIconNotTheProgramIcon)
{
    using namespace browse_test;
    const std::vector<const Picture*> here = CameraJpegs(2);
    PictureFolder pictures(here);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    ASSERT_TRUE(AddSubfolder(pictures, "Holiday", {}));
    Program program(pictures);
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(WaitThumbnails(browse, here, &shot));
    const Blob first = PictureOn(shot, browse, *here[0]);
    const Blob second = PictureOn(shot, browse, *here[1]);
    const POINT centre = ItemBefore(first, second);
    // The picture box of the folder item: as big as a picture's.
    const RECT box = {centre.x - first.Width() / 2, centre.y - first.Height() / 2 - 8, centre.x + first.Width() / 2,
                      centre.y + first.Height() / 2 + 8};
    SaveShot(shot, "browse_folder_item", RECT{box.left - 40, box.top - 40, box.right + 40, box.bottom + 60});
    // The folder's own icon (the shell's, 32 x 32): its main colour covers
    // the picture box; the stock program icon's does not.
    SHFILEINFOA info = {};
    ASSERT_NE(
        SHGetFileInfoA((pictures.Path() + "\\Holiday").c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_LARGEICON),
        0u);
    const uint32_t folderColour = MainColourOf(info.hIcon);
    DestroyIcon(info.hIcon);
    const uint32_t programColour = MainColourOf(LoadIcon(nullptr, IDI_APPLICATION));
    ASSERT_FALSE(Near(folderColour, programColour, 24)) << "the folder and program icons look alike here";
    const int folderPixels = CountNear(shot, box, folderColour, 24);
    const int programPixels = CountNear(shot, box, programColour, 24);
    EXPECT_GE(folderPixels, 60) << "the folder item shows no folder icon";
    EXPECT_LT(programPixels, folderPixels) << "the folder item shows the program icon";
}

TEST(Browse, AFirstClickOnAThumbnailLeavesNoDragPictureOnTheScreen)
{
    const std::vector<const Picture*> here = CameraJpegs(4);
    PictureFolder pictures(here);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    Program program(pictures);
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(WaitThumbnails(browse, here, &shot));
    const Picture& picture = *here[1];
    const Blob thumbnail = PictureOn(shot, browse, picture);
    const HWND grid = WindowFromPoint(thumbnail.Centre());
    const RECT gridRect = RectOf(grid);
    // One click, then the mouse moves on over the grid as a hand does.
    ASSERT_TRUE(Click(thumbnail.Centre()));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(MoveTo(POINT{thumbnail.Centre().x + 30 * step, thumbnail.Centre().y + 25 * step}));
    // No patch of the picture's colour outside the grid, in three pictures
    // of the screen one after another.
    auto leftover = [&](const Shot& s) {
        for (const Blob& b : FindBlobs(s, picture.colour, RECT{0, 0, s.width, s.height}))
            if (b.left < gridRect.left || b.top < gridRect.top || b.right > gridRect.right ||
                b.bottom > gridRect.bottom)
                return true;
        return false;
    };
    int clean = 0;
    shot = WaitShot([&](const Shot& s) { return (clean = leftover(s) ? 0 : clean + 1) >= 3; }, 10000);
    SaveShot(shot, "browse_first_click");
    EXPECT_FALSE(leftover(shot)) << "a drag picture of the thumbnail stays on the screen";
}

TEST(Browse, AToolBarButtonTheMouseLeftLooksAsBefore)
{
    PictureFolder pictures(CameraJpegs(2));
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    Program program(pictures);
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    const Shot before = WaitShot([&](const Shot& s) { return AllShown(s, browse, pictures.Pictures()); }, 60000);
    const RECT button = ToolButtonRect(browse, ID_TOOLS_OPTIONS);
    ASSERT_GT(button.right, button.left) << "no Options button on the tool bar";
    auto same = [&](const Shot& s) {
        for (int y = button.top; y < button.bottom; ++y)
            for (int x = button.left; x < button.right; ++x)
                if (!Near(s.At(x, y), before.At(x, y), 8))
                    return false;
        return true;
    };
    ASSERT_TRUE(MoveTo(CentreOf(button)));
    const Shot hot = WaitShot([&](const Shot& s) { return !same(s); }, 5000);
    SaveShot(hot, "browse_button_hot", RECT{button.left - 60, button.top - 10, button.right + 60, button.bottom + 40});
    // Away, to the middle of the window.
    ASSERT_TRUE(MoveTo(CentreOf(RectOf(browse))));
    const Shot after = WaitShot(same, 5000);
    SaveShot(after, "browse_button_left",
             RECT{button.left - 60, button.top - 10, button.right + 60, button.bottom + 40});
    EXPECT_TRUE(same(after)) << "the button keeps the look the mouse gave it";
}

TEST(Browse, ClassMarksFromTheStartStayAfterOptionsOk)
{
    using namespace browse_test;
    const std::vector<const Picture*> here = CameraJpegs(4);
    PictureFolder pictures(here);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    Program program(pictures);
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    // The four thumbnails in one row, each with the three marks of no class
    // (a bar of each class's colour, four rows high).
    auto marked = [&](const Shot& s) {
        if (!AllShown(s, browse, here))
            return false;
        const int rows = ClassMarkRows(s, GridRect(s, browse, *here[0]));
        return rows >= 3 && rows <= 6;
    };
    Shot shot = WaitShot(marked, 60000);
    SaveShot(shot, "browse_marks_start", RectOf(browse));
    EXPECT_TRUE(marked(shot)) << "class mark rows at start: " << ClassMarkRows(shot, GridRect(shot, browse, *here[0]));

    // Tools > Options, by its tool bar button: the Browse tab, the other
    // rotation direction, the file types shown, OK.
    const RECT options = ToolButtonRect(browse, ID_TOOLS_OPTIONS);
    ASSERT_GT(options.right, options.left) << "no Options button on the tool bar";
    ASSERT_TRUE(Click(CentreOf(options)));
    const HWND dialog = program.WaitDialog(Text(10076));
    ASSERT_NE(dialog, nullptr) << program.Describe();
    const HWND tabs = ClickTab(program, IDC_TAB_OPTION, 1);
    ASSERT_NE(tabs, nullptr) << "the Browse tab could not be clicked";
    HWND right = nullptr, left = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        right = FindControl(program, IDC_RD_DIRECTION_RIGHT);
        left = FindControl(program, IDC_RD_DIRECTION_LEFT);
        return right != nullptr && left != nullptr;
    })) << "the Browse tab did not show";
    // The list of the file types shown: a row of text for each type.
    HWND kinds = nullptr;
    for (HWND child : VisibleChildren(dialog))
        if (ClassOf(child) == "ListBox")
            kinds = child;
    ASSERT_NE(kinds, nullptr) << "no list of file types on the Browse tab";
    EXPECT_GE(SendMessageA(kinds, LB_GETCOUNT, 0, 0), 5);
    const RECT kindsRect = RectOf(kinds);
    Shot page = WaitShot([&](const Shot& s) { return CountDark(s, kindsRect) > 200; }, 5000);
    SaveShot(page, "browse_options_browse_tab", RectOf(dialog));
    EXPECT_GT(CountDark(page, kindsRect), 200) << "the list of the file types shown is empty";

    const HWND other = SendMessageA(right, BM_GETCHECK, 0, 0) == BST_CHECKED ? left : right;
    ASSERT_TRUE(Click(CentreOf(RectOf(other))));
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(other, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000));
    const HWND ok = FindChild(dialog, "Button", Text(10013));
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(Click(CentreOf(RectOf(ok))));
    ASSERT_TRUE(program.WaitGone(dialog)) << "the options stay after OK";

    // The marks stay those of no class; the thumbnails stay.
    shot = WaitShot(marked, 20000);
    SaveShot(shot, "browse_marks_after_options", RectOf(browse));
    EXPECT_TRUE(marked(shot)) << "class mark rows after Options > OK: "
                              << ClassMarkRows(shot, GridRect(shot, browse, *here[0]));
}

// Of a folder opened from its item every thumbnail comes, on a drive whose
// other folders change meanwhile (the machine's temporary folder).
TEST(Browse, EveryThumbnailOfAFolderOpenedFromItsItemComes)
{
    const std::vector<const Picture*> all = CameraJpegs(8);
    const std::vector<const Picture*> here(all.begin(), all.begin() + 3);
    const std::vector<const Picture*> inside(all.begin() + 3, all.end());
    PictureFolder pictures(here);
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    ASSERT_TRUE(AddSubfolder(pictures, "Holiday", inside));
    Program program(pictures);
    HWND browse = program.WaitBrowseWindow();
    ASSERT_NE(browse, nullptr) << program.Describe();
    Shot shot = WaitShot([&](const Shot& s) { return AllShown(s, browse, here); }, 60000);
    ASSERT_TRUE(AllShown(shot, browse, here)) << "the thumbnails did not come";
    const Blob first = PictureOn(shot, browse, *here[0]);
    const Blob second = PictureOn(shot, browse, *here[1]);
    ASSERT_TRUE(Click(browse_test::ItemBefore(first, second), 2));
    shot = WaitShot([&](const Shot& s) { return AllShown(s, browse, inside); }, 60000);
    SaveShot(shot, "browse_subfolder_thumbnails", RectOf(browse));
    EXPECT_TRUE(AllShown(shot, browse, inside)) << "not every thumbnail of the opened folder came";
}
