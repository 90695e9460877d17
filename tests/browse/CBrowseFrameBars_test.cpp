// The browse frame's menu as a table: every command entry of every menu of
// the menu bar is a command entry with its text, chosen through the real
// popup by keyboard it reaches the frame with its command (the one its tool
// bar button sends), and after its popup's update it shows the enable and
// check state its command's rule gives, in three states of the window.
#include "BrowseFrameFixture.h"

#include "CommandRes.h"

#include <commctrl.h>

#include <map>

namespace {
namespace cbrowse_frame_bars_test {

// One command entry: its text number, the tool bar button that sends the
// same command, and its look in the three states of MenuTableTest::Enter:
// 'E' enabled or '-' greyed, 'T' ticked or '-' not.
struct MenuTableRow {
    UINT id;
    UINT text;
    bool button;
    const char* enabled;  // list / list with a file selected / single image
    const char* ticked;
};

// Edition 2. The thumbnail sizes are 2 in the list and 1 in the single
// image; the list's mode word has the file-information and folder bits.
const MenuTableRow kMenuTable[] = {
    // File
    {ID_FILE_NEW_FOLDER, 18001, false, "EEE", "---"},
    {ID_FILE_MOVE_TO_NEW_FOLDER, 18002, false, "-E-", "---"},
    {ID_FILE_RENAME, 18003, false, "-EE", "---"},
    {ID_FILE_RENAME_BY_RULE, 18004, true, "-EE", "---"},
    {ID_FILE_DELETE, 18005, false, "-EE", "---"},
    {ID_FILE_SEARCH, 18006, false, "EEE", "---"},
    {ID_FILE_PROPERTIES, 18007, true, "EEE", "---"},
    {ID_FILE_PRINT_PICTURES, 18008, true, "-EE", "---"},
    {ID_FILE_CLOSE_WINDOW, 18139, false, "EEE", "---"},
    // Edit
    {ID_EDIT_OPEN_EDIT_WINDOW, 18011, true, "EEE", "---"},
    {ID_EDIT_SEND_APPLICATION, 18012, true, "EEE", "---"},
    {ID_EDIT_RAW_DEVELOP, 18259, true, "-EE", "---"},
    {ID_EDIT_BATCH, 18013, true, "EEE", "---"},
    {ID_EDIT_CUT, 18014, false, "-EE", "---"},
    {ID_EDIT_COPY, 18015, false, "-EE", "---"},
    {ID_EDIT_COPY_PICTURE, 18016, false, "-EE", "---"},
    {ID_EDIT_PASTE, 18017, false, "EEE", "---"},
    {ID_EDIT_ROTATE_RIGHT, 18019, false, "EEE", "---"},
    {ID_EDIT_ROTATE_LEFT, 18020, false, "EEE", "---"},
    {ID_EDIT_ROTATE_180, 18021, false, "EEE", "---"},
    {ID_EDIT_SELECT_ALL, 18022, false, "EEE", "---"},
    // View
    {ID_VIEW_THUMBNAIL_LIST, 18024, true, "EEE", "TT-"},
    {ID_VIEW_SINGLE_IMAGE, 18025, true, "EEE", "--T"},
    {ID_VIEW_LIGHT_BOX, 18026, true, "EEE", "---"},
    {ID_VIEW_FULL_SCREEN, 18027, true, "EEE", "---"},
    {ID_VIEW_SHOW_TOOLBAR, 18142, false, "EEE", "TTT"},
    {ID_VIEW_SHORTCUT_AREA, 18135, false, "EE-", "---"},
    {ID_VIEW_COLLECTION_AREA, 18137, true, "EE-", "---"},
    {ID_VIEW_PREV_PICTURE, 18031, false, "--E", "---"},
    {ID_VIEW_NEXT_PICTURE, 18032, false, "--E", "---"},
    {ID_VIEW_THUMB_SIZE_SMALLEST, 18034, false, "EEE", "---"},
    {ID_VIEW_THUMB_SIZE_SMALL, 18035, false, "EEE", "--T"},
    {ID_VIEW_THUMB_SIZE_MEDIUM, 18036, false, "EEE", "TT-"},
    {ID_VIEW_THUMB_SIZE_LARGE, 18037, false, "EEE", "---"},
    {ID_VIEW_THUMB_SIZE_LARGEST, 18038, false, "EEE", "---"},
    {ID_VIEW_INFO_FILE, 18040, false, "EEE", "TT-"},
    {ID_VIEW_INFO_SHOOTING_DATE, 18041, false, "EEE", "---"},
    {ID_VIEW_INFO_SHOOTING, 18042, false, "EEE", "---"},
    {ID_VIEW_INFO_ROTATE_BUTTONS, 18043, false, "EEE", "---"},
    {ID_VIEW_INFO_RAW_ICON, 18044, false, "EEE", "---"},
    {ID_VIEW_INFO_CLASS_MARKS, 18045, false, "EEE", "---"},
    {ID_VIEW_INFO_FOLDERS, 18046, false, "EEE", "TT-"},
    {ID_VIEW_RAW_ONLY, 18047, false, "EEE", "---"},
    {ID_VIEW_SORT_NAME, 18049, false, "EEE", "TTT"},
    {ID_VIEW_SORT_DATE, 18050, false, "EEE", "---"},
    {ID_VIEW_SORT_CLASS, 18051, false, "EEE", "---"},
    {ID_VIEW_SORT_FORMAT, 18052, false, "EEE", "---"},
    {ID_VIEW_SORT_ASCENDING, 18053, false, "EEE", "TTT"},
    {ID_VIEW_SORT_DESCENDING, 18054, false, "EEE", "---"},
    {ID_VIEW_ZOOM_IN, 18056, false, "--E", "---"},
    {ID_VIEW_ZOOM_OUT, 18057, false, "--E", "---"},
    {ID_VIEW_ZOOM_ACTUAL, 18058, false, "--E", "---"},
    {ID_VIEW_ZOOM_FIT, 18059, false, "--E", "---"},
    {ID_VIEW_MOUSE_NORMAL, 18060, false, "---", "---"},
    {ID_VIEW_MOUSE_ZOOM_IN, 18061, false, "--E", "---"},
    {ID_VIEW_MOUSE_ZOOM_OUT, 18062, false, "--E", "---"},
    {ID_VIEW_MOUSE_SCROLL, 18063, false, "--E", "---"},
    {ID_VIEW_NARROWING, 18065, true, "EEE", "---"},
    {ID_VIEW_CLASS_ALL, 18066, false, "---", "TTT"},
    {ID_VIEW_CLASS_1, 18173, false, "---", "---"},
    {ID_VIEW_CLASS_2, 18174, false, "---", "---"},
    {ID_VIEW_CLASS_3, 18175, false, "---", "---"},
    {ID_VIEW_REFRESH, 18067, false, "EEE", "---"},
    // Tools
    {ID_TOOLS_CAPTURE_WINDOW, 18069, true, "EEE", "---"},
    {ID_TOOLS_IMPORT, 18070, true, "EEE", "---"},
    {ID_TOOLS_CONVERT, 18071, true, "-EE", "---"},
    {ID_TOOLS_EMAIL, 18072, true, "-EE", "---"},
    {ID_TOOLS_CUSTOMIZE_TOOLBAR, 18075, false, "EEE", "---"},
    {ID_TOOLS_OPTIONS, 18076, true, "EEE", "---"},
    // Help
    {ID_HELP_TOPICS, 18078, true, "EEE", "---"},
    {ID_HELP_FIRMWARE_UPDATE, 18267, false, "EEE", "---"},
    {ID_HELP_VERSION, 18097, false, "EEE", "---"},
};

// Where a command entry is: its top-level menu, its position there, and
// its position inside the submenu at that position (-1 when not in one).
struct MenuTablePlace {
    int top = -1, position = -1, inner = -1;
};

std::map<UINT, MenuTablePlace> MenuTablePlaces(HMENU bar)
{
    std::map<UINT, MenuTablePlace> places;
    for (int top = 0; top < ::GetMenuItemCount(bar); ++top) {
        HMENU popup = ::GetSubMenu(bar, top);
        for (int p = 0; p < ::GetMenuItemCount(popup); ++p) {
            if (HMENU sub = ::GetSubMenu(popup, p)) {
                for (int q = 0; q < ::GetMenuItemCount(sub); ++q)
                    if (::GetMenuItemID(sub, q) != 0)
                        places[::GetMenuItemID(sub, q)] = MenuTablePlace{top, p, q};
            } else if (::GetMenuItemID(popup, p) != 0) {
                places[::GetMenuItemID(popup, p)] = MenuTablePlace{top, p, -1};
            }
        }
    }
    return places;
}

// The number of entries a person passes with Down up to and including the
// one at the position (the arrows skip separators).
int MenuTableDowns(HMENU menu, int position, int from = 0)
{
    int downs = 0;
    for (int i = from; i <= position; ++i) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        if (!(info.fType & MFT_SEPARATOR))
            ++downs;
    }
    return downs;
}

class MenuTableTest : public BrowseFrameTest {
protected:
    void TearDown() override
    {
        TestApp().SetBCTCurrentView(0);
        BrowseFrameTest::TearDown();
    }
    // State 0: the thumbnail list with the grid the pane in use and nothing
    // selected; 1: the same with a picture selected; 2: the single image
    // with that picture.
    void Enter(int state)
    {
        BrowseTestApp& app = TestApp();
        if (state == 0) {
            app.m_nThumbSize[0] = 2;
            app.m_nThumbSize[1] = 1;
            app.m_bClassPallet = 0;
            app.SetRawDisp(0);
            app.SetThumbSort(0, 1);
            Status(1, 0);
            app.SetModeStatus(1, 2 | 0x40, 1, 0, 0);
            app.SetBCTCurrentView(1);
        } else if (state == 1) {
            const std::string path = folder->File("picture.jpg");
            WriteJpeg(path);
            CStringArray paths;
            paths.Add(path.c_str());
            CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
            grid->AddFiles(&paths, 1);
            grid->SetSelectedFiles(&paths, TRUE);
        } else {
            Status(2, 0);
            app.SetBCTCurrentView(5);
        }
        Pump();
    }
    // The entry's state after its popup's update, as the popup shows it.
    UINT StateOf(HMENU popup, UINT id)
    {
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return ::GetMenuState(popup, id, MF_BYCOMMAND);
    }
    // Chooses the entry through the bar's real popup with keys (Down to
    // it, Right into a submenu, Enter) and answers the command that the
    // popup then sent the frame; the command is taken from the queue
    // before it runs.
    UINT ChooseByKeys(const MenuTablePlace& place)
    {
        CMenuBarEx* bar = frame->GetMenuBar();
        HMENU popup = ::GetSubMenu(bar->GetMenuHandle(), place.top);
        std::vector<WORD> keys(static_cast<size_t>(MenuTableDowns(popup, place.position)), VK_DOWN);
        if (place.inner >= 0) {
            keys.push_back(VK_RIGHT);
            HMENU sub = ::GetSubMenu(popup, place.position);
            keys.insert(keys.end(), static_cast<size_t>(MenuTableDowns(sub, place.inner, 1)), VK_DOWN);
        }
        keys.push_back(VK_RETURN);
        for (WORD vk : keys) {
            Key(vk, true);
            Key(vk, false);
        }
        // A popup the keys did not close (an entry that does not run)
        // closes after three seconds: the test goes on.
        const int round = ++m_round;
        corvane_test::RunLater(3000, [this, round] {
            if (round == m_round)
                ::EndMenu();
        });
        bar->TrackPopup(place.top);
        ++m_round;
        MSG msg;
        UINT command = 0;
        corvane_test::PumpUntil(
            [&] {
                while (::PeekMessageA(&msg, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
                    if (command == 0)
                        command = LOWORD(msg.wParam);
                return command != 0;
            },
            2000);
        return command;
    }
    int m_round = 0;  // the choice a pending close belongs to
};

}  // namespace cbrowse_frame_bars_test
using cbrowse_frame_bars_test::MenuTableTest;
}  // namespace

TEST_F(MenuTableTest, EveryCommandEntryReachesItsCommandAndShowsItsRule)
{
    using namespace cbrowse_frame_bars_test;
    CMenuBarEx* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    HMENU menu = bar->GetMenuHandle();
    const std::map<UINT, MenuTablePlace> places = MenuTablePlaces(menu);
    // Every command entry of the menu is in the table, and only those.
    ASSERT_EQ(places.size(), std::size(kMenuTable));

    // The tool bar's buttons send the commands of the table's button rows.
    std::vector<UINT> buttons;
    CToolBar* toolBar = frame->GetToolBar();
    ASSERT_NE(toolBar, nullptr);
    for (int i = 0; i < static_cast<int>(toolBar->SendMessage(TB_BUTTONCOUNT)); ++i) {
        TBBUTTON button = {};
        toolBar->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        if (!(button.fsStyle & TBSTYLE_SEP))
            buttons.push_back(static_cast<UINT>(button.idCommand));
    }

    for (const MenuTableRow& row : kMenuTable) {
        SCOPED_TRACE(::testing::Message() << "command " << row.id);
        auto place = places.find(row.id);
        ASSERT_NE(place, places.end()) << "not in the menu";
        HMENU popup = ::GetSubMenu(menu, place->second.top);
        if (place->second.inner >= 0)
            popup = ::GetSubMenu(popup, place->second.position);
        const int position = place->second.inner >= 0 ? place->second.inner : place->second.position;
        // A command entry (not a separator: the system greys those, passes
        // them over and never runs them) with its text.
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID;
        ASSERT_TRUE(::GetMenuItemInfoA(popup, static_cast<UINT>(position), TRUE, &info));
        EXPECT_EQ(info.fType & MFT_SEPARATOR, 0u) << "a separator, not a command entry";
        char text[256] = "";
        ::GetMenuStringA(popup, static_cast<UINT>(position), text, sizeof(text), MF_BYPOSITION);
        EXPECT_EQ(CString(text), CBCT_ApplicationApp::LoadStringData(row.text));
        // The frame has a handler for it, and the tool bar's button sends
        // the same command where there is one.
        EXPECT_TRUE(frame->OnCmdMsg(row.id, CN_COMMAND, nullptr, &info)) << "no handler";
        EXPECT_EQ(std::find(buttons.begin(), buttons.end(), row.id) != buttons.end(), row.button);
    }

    // The looks in each state; through the real popups every entry then
    // sends its command, chosen in the first state that enables it, and
    // the rest in the light box with the class filter's palette (the
    // pointer mode and the class filters).
    ::SetForegroundWindow(frame->GetSafeHwnd());
    std::vector<UINT> chosen;
    for (int state = 0; state < 3; ++state) {
        Enter(state);
        for (const MenuTableRow& row : kMenuTable) {
            const MenuTablePlace& place = places.at(row.id);
            HMENU popup = ::GetSubMenu(menu, place.top);
            if (place.inner >= 0)
                popup = ::GetSubMenu(popup, place.position);
            const UINT look = StateOf(popup, row.id);
            EXPECT_EQ((look & MF_GRAYED) == 0, row.enabled[state] == 'E')
                << "command " << row.id << " enabled in state " << state;
            EXPECT_EQ((look & MF_CHECKED) != 0, row.ticked[state] == 'T')
                << "command " << row.id << " ticked in state " << state;
        }
        for (const MenuTableRow& row : kMenuTable)
            if (row.enabled[state] == 'E' && std::find(chosen.begin(), chosen.end(), row.id) == chosen.end()) {
                EXPECT_EQ(ChooseByKeys(places.at(row.id)), row.id)
                    << "command " << row.id << " chosen by keys in state " << state;
                chosen.push_back(row.id);
            }
    }
    TestApp().m_bClassPallet = 1;
    Status(4, 0);
    for (const MenuTableRow& row : kMenuTable)
        if (std::find(chosen.begin(), chosen.end(), row.id) == chosen.end()) {
            EXPECT_EQ(ChooseByKeys(places.at(row.id)), row.id) << "command " << row.id << " chosen in the light box";
        }
    TestApp().m_bClassPallet = 0;
}
