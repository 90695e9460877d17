// Journeys through the browse window's menu bar: every menu opens by mouse
// and by keyboard, commands of each menu run by mouse and by keyboard (Alt
// or the caption's access key, arrows and Enter), and the entries show
// their commands' enable and check state.
#include <gtest/gtest.h>

#include <shellapi.h>

#include "JourneyTestSupport.h"

using namespace journeys_test;

namespace {
namespace menus_test {

// The paths of the files on the clipboard (empty when it holds none).
std::vector<std::string> ClipboardFiles()
{
    std::vector<std::string> files;
    // Opening fails while another program has the clipboard open. The list then comes back empty,
    // just as when there are no files, so a caller that expects files has to ask again.
    if (!OpenClipboard(nullptr))
        return files;
    // The handle belongs to the clipboard: it is not released here, and it may be used only until
    // CloseClipboard.
    if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The buffer starts empty in each round, so a name that can't be read is added as an
            // empty string and the list still has count elements.
            char path[MAX_PATH] = "";
            DragQueryFileA(drop, i, path, sizeof(path));
            files.push_back(path);
        }
    }
    // The clipboard must be given back even when it held no files. Callers poll this function, and
    // while the test keeps the clipboard open the program can't put its files there.
    CloseClipboard();
    return files;
}

// The widest patch of a picture's colour in the window.
int WidthOf(const Shot& shot, HWND window, const Picture& picture)
{
    // Callers take a width of 0 to mean that the picture is not seen.
    return PictureOn(shot, window, picture).Width();
}

}  // namespace menus_test
}  // namespace

TEST(Menus, EveryMenuOpensByItsCaptionAndByItsAccessKey)
{
    PictureFolder pictures(CameraJpegs(4));
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    // This test builds its own folder, program and bar instead of using the fixture. The bar keeps
    // a reference to the program, so it is declared after it and goes first.
    Program program(pictures);
    ASSERT_NE(program.WaitBrowseWindow(), nullptr) << program.Describe();
    MenuBar bar(program);
    ASSERT_EQ(bar.Captions().size(), 5u) << "the captions File, Edit, View, Tools and Help on the bar";
    // Each round must begin and end with no popup open, because Open succeeds only when exactly
    // one popup shows.
    for (int top = 0; top < 5; ++top) {
        HWND popup = bar.Open(top);
        ASSERT_NE(popup, nullptr) << "menu " << top << " did not open by mouse; showing:\n" << program.Describe();
        // The popup holds the menu's entries at the program's entry heights.
        const RECT first = bar.EntryRect(popup, top, 0);
        // EntryRect adds up the heights of the entries before this one. With a system menu height
        // of 18 an entry is 20 high and a separator 10, so an entry after two commands and a
        // separator starts 50 below the first.
        const RECT last = bar.EntryRect(popup, top, static_cast<int>(bar.Model().menus[top].size()) - 1);
        // This compares the menu model with the real popup. If the model had more entries than the
        // popup has room for, the computed margin would turn negative: 220 of entries in a client
        // area of 200 give -9, which moves the first entry up and the last one down, past the
        // popup's edges.
        EXPECT_GE(first.top - RectOf(popup).top, 1) << top;
        EXPECT_LE(last.bottom, RectOf(popup).bottom) << top;
        ASSERT_TRUE(bar.Close()) << "menu " << top << " did not close with Escape";

        // The letter is read from the caption's own text, so a caption "&File" gives "alt+f" and
        // the test follows a changed caption.
        ASSERT_TRUE(Keys(std::string("alt+") + MenuBar::AccessKey(top)));
        // A menu that fails to open here doesn't stop the test. Close sends no Escape when no
        // popup is open, so the next menu still gets its turn.
        EXPECT_TRUE(bar.WaitPopups(1)) << "menu " << top << " did not open by its access key";
        ASSERT_TRUE(bar.Close());
    }
}

using MenuJourney = BrowseJourney;

TEST_F(MenuJourney, FileSearchByMouseAndCloseByArrowsAndEnter)
{
    // A fatal failure inside Start returns only from Start. Without this macro the test would go
    // on with m_bar or m_program still null.
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(4)));
    // Choose reports only that the popups opened and closed. Whether the command ran is shown by
    // the wait for the dialog that follows.
    ASSERT_TRUE(m_bar->Choose(ID_FILE_SEARCH)) << "File > Search by mouse: the menu did not close";
    HWND search = m_program->WaitDialog(Text(10068));
    ASSERT_NE(search, nullptr) << "File > Search opened no search dialog; showing:\n" << m_program->Describe();
    SaveShot(TakeShot(), "menus_file_search", RectOf(search));
    ASSERT_TRUE(Keys("Escape"));
    EXPECT_TRUE(m_program->WaitGone(search)) << "Escape did not close the search dialog";

    // File is the first menu, so no Right is sent: Alt selects its caption and Down opens it. This
    // has to be the last step, as the command ends the program.
    ASSERT_TRUE(m_bar->ChooseByKeys(ID_FILE_CLOSE_WINDOW, false)) << "File > Close by Alt, arrows and Enter";
    EXPECT_TRUE(m_program->WaitEnd(60000)) << "File > Close did not end the program; showing:\n"
                                           << m_program->Describe();
}

TEST_F(MenuJourney, EditSelectAllByAccessKeyAndCopyByMouse)
{
    const std::vector<const Picture*> chosen = CameraJpegs(4);
    ASSERT_NO_FATAL_FAILURE(Start(chosen));
    // In the grid (with the folder tree the pane in use, Copy takes the
    // folder).
    ASSERT_TRUE(EnterGrid());
    // One Down is sent for each entry up to the wanted one, separators not counted: an entry at
    // position 4 with one separator before it takes four.
    ASSERT_TRUE(m_bar->ChooseByKeys(ID_EDIT_SELECT_ALL, true)) << "Edit > Select All by Alt+E, arrows and Enter";
    // The wait may run out, so the shot it hands back is judged again below.
    const Shot shot = WaitShot([&](const Shot& s) { return SelectedCells(s, m_browse, m_shown) >= 4; }, 20000);
    SaveShot(shot, "menus_edit_select_all");
    EXPECT_EQ(SelectedCells(shot, m_browse, m_shown), 4) << "every thumbnail shows the selected frame";

    ASSERT_TRUE(m_bar->Choose(ID_EDIT_COPY)) << "Edit > Copy by mouse";
    std::vector<std::string> files;
    const ULONGLONG start = GetTickCount64();
    // The menu closing doesn't mean that the copy is finished, so the clipboard is read every 50
    // ms for up to 20 seconds. This also gets past moments when it can't be opened.
    while ((files = menus_test::ClipboardFiles()).size() < chosen.size() && GetTickCount64() - start < 20000)
        Sleep(50);
    // With the sizes equal and each chosen picture found below, no other file can be on the
    // clipboard. The order of the files doesn't matter.
    ASSERT_EQ(files.size(), chosen.size()) << "the four pictures on the clipboard";
    for (const Picture* p : chosen)
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) {
            // Windows paths ignore case, so a different spelling of the folder or the name still
            // matches.
            return _stricmp(f.c_str(), m_pictures->File(p->name).c_str()) == 0;
        })) << p->name;
}

TEST_F(MenuJourney, ViewSinglePictureToolBarAndSizeByMouseAndByKeys)
{
    using namespace menus_test;
    const std::vector<const Picture*> chosen = CameraJpegs(4);
    ASSERT_NO_FATAL_FAILURE(Start(chosen));
    const Picture& first = *chosen[0];
    // Measured before any command changes the view, as the base for the check of the largest
    // thumbnails at the end.
    const int thumbnailWidth = WidthOf(TakeShot(), m_browse, first);
    // Place 0 takes one Right after entering the grid, place 1 takes two.
    ASSERT_TRUE(SelectByKeys(0));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, first); }, 10000),
                              m_browse, first))
        << "the first picture selected by keys";

    ASSERT_TRUE(m_bar->Choose(ID_VIEW_SINGLE_IMAGE)) << "View > Single Picture by mouse";
    Shot shot = WaitShot([&](const Shot& s) { return WidthOf(s, m_browse, first) > 300; });
    SaveShot(shot, "menus_view_single");
    EXPECT_GT(WidthOf(shot, m_browse, first), 300) << "the picture large in the single-picture view";

    // View has index 2, so the keys after Alt are Right, Right, Down.
    ASSERT_TRUE(m_bar->ChooseByKeys(ID_VIEW_THUMBNAIL_LIST, false)) << "View > Thumbnails by Alt, arrows and Enter";
    shot = WaitShot([&](const Shot& s) {
        // All the pictures must be seen and small. Checking the first one alone could end the wait
        // before the grid is fully drawn again.
        for (const Picture* p : chosen)
            if (WidthOf(s, m_browse, *p) == 0 || WidthOf(s, m_browse, *p) > 300)
                return false;
        return true;
    });
    EXPECT_LE(WidthOf(shot, m_browse, first), 300) << "back to the thumbnails";

    // The window is looked up while it still shows, because WaitGone needs its handle after the
    // command has hidden it.
    HWND toolBar = FindChild(m_browse, "ToolbarWindow32");
    ASSERT_NE(toolBar, nullptr) << "the tool bar shows at the start";
    ASSERT_TRUE(m_bar->Choose(ID_VIEW_SHOW_TOOLBAR)) << "View > Hide Toolbar by mouse";
    EXPECT_TRUE(m_program->WaitGone(toolBar)) << "the tool bar still shows";

    // Right opens the submenu with its first entry already selected, so the Downs are counted from
    // the second: inner position 3 takes three if no separator lies between.
    ASSERT_TRUE(m_bar->ChooseByKeys(ID_VIEW_THUMB_SIZE_LARGEST, true))
        << "View > Thumbnail Size > Largest by Alt+V, arrows, Right and Enter";
    // The margin of 40 keeps a small change from passing: a thumbnail that was 100 wide must grow
    // beyond 140.
    shot = WaitShot([&](const Shot& s) { return WidthOf(s, m_browse, first) > thumbnailWidth + 40; });
    SaveShot(shot, "menus_view_largest");
    EXPECT_GT(WidthOf(shot, m_browse, first), thumbnailWidth + 40) << "the largest thumbnails";
}

TEST_F(MenuJourney, ToolsOptionsByMouseAndImportByArrowsAndEnter)
{
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(2)));
    ASSERT_TRUE(m_bar->Choose(ID_TOOLS_OPTIONS)) << "Tools > Options by mouse";
    HWND options = m_program->WaitDialog(Text(10076));
    ASSERT_NE(options, nullptr) << "Tools > Options opened no options dialog; showing:\n" << m_program->Describe();
    SaveShot(TakeShot(), "menus_tools_options", RectOf(options));
    ASSERT_TRUE(Keys("Escape"));
    // Fatal, because the keys of the next command go to whatever has the focus and an open dialog
    // would take them.
    ASSERT_TRUE(m_program->WaitGone(options)) << "Escape did not close the options dialog";

    ASSERT_TRUE(m_bar->ChooseByKeys(ID_TOOLS_IMPORT, false)) << "Tools > Import by Alt, arrows and Enter";
    HWND import = m_program->WaitDialog(Text(10032));
    ASSERT_NE(import, nullptr) << "Tools > Import opened no import dialog; showing:\n" << m_program->Describe();
    SaveShot(TakeShot(), "menus_tools_import", RectOf(import));
    ASSERT_TRUE(Keys("Escape"));
    EXPECT_TRUE(m_program->WaitGone(import)) << "Escape did not close the import dialog";
}

TEST_F(MenuJourney, HelpAboutByMouseAndByAccessKey)
{
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(2)));
    ASSERT_TRUE(m_bar->Choose(ID_HELP_VERSION)) << "Help > About by mouse";
    HWND about = m_program->WaitDialog(Text(11000));
    ASSERT_NE(about, nullptr) << "Help > About opened no About box; showing:\n" << m_program->Describe();
    // The box shows the edition's picture (dark blue at its top).
    const Shot shot = WaitShot([&](const Shot& s) { return FindColour(s, 0x1D3557, RectOf(about), 16).Found(); });
    SaveShot(shot, "menus_help_about", RectOf(about));
    EXPECT_TRUE(FindColour(shot, 0x1D3557, RectOf(about), 16).Found()) << "the About box shows its picture";
    // Enter closes the box this time and Escape the next, so both ways are tried.
    ASSERT_TRUE(Keys("Return"));
    ASSERT_TRUE(m_program->WaitGone(about)) << "Enter did not close the About box";

    ASSERT_TRUE(m_bar->ChooseByKeys(ID_HELP_VERSION, true)) << "Help > About by Alt+H, arrows and Enter";
    // The second box is a new window, so the old handle can't be used for it.
    about = m_program->WaitDialog(Text(11000));
    ASSERT_NE(about, nullptr) << "Help > About by keyboard opened no About box";
    ASSERT_TRUE(Keys("Escape"));
    EXPECT_TRUE(m_program->WaitGone(about));
}

// The entries look as their commands' rules allow: enabled unless the
// command's rule disables it, ticked where the rule ticks it.
TEST_F(MenuJourney, EntriesLookEnabledAndTickedAsTheirCommandsAllow)
{
    const std::vector<const Picture*> chosen = CameraJpegs(3);
    ASSERT_NO_FATAL_FAILURE(Start(chosen));
    struct Look {
        UINT id;
        bool enabled, ticked;
    };
    // Thumbnail list, nothing selected, the tool bar shown, sorted by name
    // ascending.
    const Look kBare[] = {
        {ID_FILE_NEW_FOLDER, true, false},      {ID_FILE_SEARCH, true, false},
        {ID_FILE_RENAME_BY_RULE, false, false}, {ID_FILE_PRINT_PICTURES, false, false},
        {ID_FILE_CLOSE_WINDOW, true, false},    {ID_EDIT_SELECT_ALL, true, false},
        {ID_EDIT_COPY_PICTURE, false, false},   {ID_VIEW_THUMBNAIL_LIST, true, true},
        {ID_VIEW_SINGLE_IMAGE, true, false},    {ID_VIEW_LIGHT_BOX, true, false},
        {ID_VIEW_FULL_SCREEN, true, false},     {ID_VIEW_SHOW_TOOLBAR, true, true},
        {ID_VIEW_PREV_PICTURE, false, false},   {ID_VIEW_NEXT_PICTURE, false, false},
        {ID_VIEW_MOUSE_NORMAL, false, false},   {ID_VIEW_REFRESH, true, false},
        {ID_VIEW_SORT_NAME, true, true},        {ID_VIEW_SORT_DATE, true, false},
        {ID_VIEW_SORT_CLASS, true, false},      {ID_VIEW_SORT_FORMAT, true, false},
        {ID_VIEW_SORT_ASCENDING, true, true},   {ID_VIEW_SORT_DESCENDING, true, false},
        {ID_TOOLS_IMPORT, true, false},         {ID_TOOLS_CONVERT, false, false},
        {ID_TOOLS_EMAIL, false, false},         {ID_TOOLS_OPTIONS, true, false},
        {ID_HELP_TOPICS, true, false},          {ID_HELP_VERSION, true, false},
    };
    // With a picture selected.
    const Look kSelected[] = {
        {ID_FILE_RENAME_BY_RULE, true, false},  {ID_FILE_PRINT_PICTURES, true, false},
        {ID_EDIT_COPY_PICTURE, true, false},    {ID_VIEW_SORT_NAME, true, true},
        {ID_VIEW_SORT_DATE, true, false},       {ID_VIEW_SORT_CLASS, true, false},
        {ID_VIEW_SORT_FORMAT, true, false},     {ID_VIEW_SORT_ASCENDING, true, true},
        {ID_VIEW_SORT_DESCENDING, true, false}, {ID_TOOLS_CONVERT, true, false},
        {ID_TOOLS_EMAIL, true, false},
    };
    // Opens each menu (and submenu) that holds entries of the list once, by
    // mouse, and reads the looks of its entries off one picture.
    auto check = [&](const Look* looks, size_t count, const std::string& when) {
        std::vector<std::pair<int, int>> opened;  // (top, position of the submenu entry or -1)
        for (size_t i = 0; i < count; ++i) {
            const MenuModel::Place place = m_bar->Model().Find(looks[i].id);
            // A fatal failure in this lambda leaves only the lambda; the test itself goes on after
            // the call.
            ASSERT_TRUE(place.Found()) << looks[i].id;
            // The pair names one popup: (2, -1) is the View menu itself, (2, 7) the submenu at its
            // position 7.
            const std::pair<int, int> where(place.top, place.inner >= 0 ? place.position : -1);
            if (std::find(opened.begin(), opened.end(), where) != opened.end())
                continue;
            opened.push_back(where);
            HWND popup = m_bar->Open(place.top);
            ASSERT_NE(popup, nullptr) << "menu " << place.top << " did not open";
            int menu = place.top;
            if (where.second >= 0) {
                // The submenu is a second popup beside its parent. Popups lists the deepest first,
                // so front() is then the submenu.
                ASSERT_TRUE(Click(CentreOf(m_bar->EntryRect(popup, place.top, place.position))));
                ASSERT_TRUE(m_bar->WaitPopups(2)) << "the submenu of " << looks[i].id << " did not open";
                popup = m_bar->Popups().front();
                menu = m_bar->Model().menus[place.top][place.position].submenu;
            }
            const Shot shot = TakeShot();
            SaveShot(shot, "menus_" + std::to_string(place.top) + "_" + std::to_string(where.second) + "_" + when,
                     RectOf(popup));
            // Starting at i is enough: an earlier entry of the same popup would have opened it
            // already, and this round would have been skipped.
            for (size_t j = i; j < count; ++j) {
                const MenuModel::Place other = m_bar->Model().Find(looks[j].id);
                if (other.top != where.first || (other.inner >= 0 ? other.position : -1) != where.second)
                    continue;
                const int position = other.inner >= 0 ? other.inner : other.position;
                // LooksEnabled can't judge a highlighted entry. The last click was on the caption
                // or on the parent's entry, not on an entry of this popup.
                EXPECT_EQ(m_bar->LooksEnabled(shot, popup, menu, position), looks[j].enabled)
                    << "command " << looks[j].id << " " << when << ": enabled as its rule says";
                // A tick needs the shadow colour along at least half of the icon box's top edge,
                // 10 pixels of a box 20 wide.
                EXPECT_EQ(m_bar->LooksTicked(shot, popup, menu, position), looks[j].ticked)
                    << "command " << looks[j].id << " " << when << ": ticked as its rule says";
            }
            // Two Escapes may be needed here, one for the submenu and one for its menu. A popup
            // left open would make the next Open fail.
            ASSERT_TRUE(m_bar->Close());
        }
    };
    // This pass must come first: it expects nothing to be selected, and SelectByKeys expects the
    // focus where it was at the start.
    check(kBare, std::size(kBare), "without_a_selection");
    ASSERT_TRUE(SelectByKeys(1));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, *chosen[1]); }, 10000),
                              m_browse, *chosen[1]))
        << "the second picture selected by keys";
    check(kSelected, std::size(kSelected), "with_a_selection");
}
