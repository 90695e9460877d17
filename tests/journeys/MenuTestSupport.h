#ifndef CORVANE_JOURNEYS_MENUTESTSUPPORT_H
#define CORVANE_JOURNEYS_MENUTESTSUPPORT_H
// The browse window's menu bar as a person sees and uses it. The bar is the
// program's own black control bar with white captions; its popups are the
// system's menus with entries the program draws itself (an icon box, the
// text, a box height of the system's menu height + 2, separators half of
// it). The journeys know the menus' structure from the menu resource (the
// test program carries the same resources) with the edition's changes, find
// the captions on a picture of the screen and the popups among the
// program's windows, and pick an entry by mouse or by keyboard.
#include <windows.h>

#include <string>
#include <vector>

#include "AppRes.h"
#include "CommandRes.h"
#include "ProgramTestSupport.h"
#include "ScreenTestSupport.h"

namespace journeys_test {

// One entry of a popup: a command, a separator or a submenu.
struct MenuEntry {
    UINT id = 0;       // the command; 0 for a separator or a submenu
    int submenu = -1;  // the submenu's index in MenuModel::menus, or -1
    bool Separator() const { return id == 0 && submenu < 0; }
};

// The menus of the browse window: menus[0..4] are the popups of File, Edit,
// View, Tools and Help; their submenus follow.
struct MenuModel {
    std::vector<std::vector<MenuEntry>> menus;
    int topCount = 0;

    // Where a command is: the top-level menu, the entry's position in it,
    // and the position inside its submenu (-1 when it is not in one).
    struct Place {
        int top = -1, position = -1, inner = -1;
        bool Found() const { return top >= 0; }
    };
    Place Find(UINT id) const
    {
        for (int top = 0; top < topCount; ++top)
            for (int p = 0; p < static_cast<int>(menus[top].size()); ++p) {
                const MenuEntry& e = menus[top][p];
                if (e.id == id)
                    return Place{top, p, -1};
                if (e.submenu >= 0)
                    for (int q = 0; q < static_cast<int>(menus[e.submenu].size()); ++q)
                        if (menus[e.submenu][q].id == id)
                            return Place{top, p, q};
            }
        return Place();
    }
};

namespace menu_detail {

// The entries of a menu; its submenus are added to the model's menus.
inline std::vector<MenuEntry> Entries(MenuModel* model, HMENU menu)
{
    std::vector<MenuEntry> entries;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_SUBMENU;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        MenuEntry entry;
        if (info.hSubMenu != nullptr) {
            entry.submenu = static_cast<int>(model->menus.size());
            model->menus.emplace_back();
            std::vector<MenuEntry> inner = Entries(model, info.hSubMenu);
            model->menus[entry.submenu] = inner;
        } else {
            entry.id = info.wID;
        }
        entries.push_back(entry);
    }
    return entries;
}

inline int PositionOf(HMENU menu, UINT id)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (GetMenuItemID(menu, i) == id)
            return i;
    return -1;
}

}  // namespace menu_detail

// The menus as the browse window of an edition shows them: the resource
// with the items the editions leave out or add.
inline MenuModel BrowseMenus(int edition = 2)
{
    MenuModel model;
    HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_BCT_MAINFRAME));
    if (bar == nullptr)
        return model;
    HMENU edit = GetSubMenu(bar, 1), tools = GetSubMenu(bar, 3), help = GetSubMenu(bar, 4);
    if (edition == 0) {
        DeleteMenu(edit, ID_EDIT_OPEN_EDIT_WINDOW, MF_BYCOMMAND);
        DeleteMenu(edit, ID_EDIT_BATCH, MF_BYCOMMAND);
        const int capture = menu_detail::PositionOf(tools, ID_TOOLS_CAPTURE_WINDOW);
        DeleteMenu(tools, static_cast<UINT>(capture), MF_BYPOSITION);
        DeleteMenu(tools, static_cast<UINT>(capture), MF_BYPOSITION);  // its separator
    }
    if (edition == 2) {
        const int update = menu_detail::PositionOf(help, ID_HELP_AUTO_UPDATE);
        DeleteMenu(help, static_cast<UINT>(update), MF_BYPOSITION);
        DeleteMenu(help, static_cast<UINT>(update - 1), MF_BYPOSITION);  // the separator before it
    } else {
        const int last = menu_detail::PositionOf(help, ID_HELP_VERSION);
        InsertMenuA(help, static_cast<UINT>(last), MF_BYPOSITION | MF_STRING, ID_HELP_WEB_PAGE, "web");
        InsertMenuA(help, static_cast<UINT>(last + 1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    model.topCount = GetMenuItemCount(bar);
    model.menus.resize(model.topCount);
    for (int top = 0; top < model.topCount; ++top) {
        std::vector<MenuEntry> entries = menu_detail::Entries(&model, GetSubMenu(bar, top));
        model.menus[top] = entries;
    }
    DestroyMenu(bar);
    return model;
}

// The bar and its popups on the screen.
class MenuBar {
public:
    MenuBar(const Program& program, int edition = 2) : m_program(program), m_model(BrowseMenus(edition)) { }

    const MenuModel& Model() const { return m_model; }

    // The bar's window (the browse window's child "MenuBarEx").
    HWND Window() const
    {
        HWND browse = m_program.BrowseWindow();
        if (browse == nullptr)
            return nullptr;
        for (HWND child : VisibleChildren(browse)) {
            char caption[64] = "";
            GetWindowTextA(child, caption, sizeof(caption));
            if (std::string(caption) == "MenuBarEx")
                return child;
        }
        return nullptr;
    }

    // The middle of each caption on the bar, found on a picture of the
    // screen: white text on black, captions some ten pixels apart (letters
    // are closer). Empty when the bar or its captions are not seen.
    std::vector<POINT> Captions()
    {
        if (!m_captions.empty())
            return m_captions;
        HWND bar = Window();
        if (bar == nullptr)
            return m_captions;
        const RECT r = RectOf(bar);
        // The pointer off the captions (on the bar's empty part, where it
        // raises nothing and shows no tip): a caption under it is drawn
        // raised until it leaves.
        MoveTo(POINT{r.left + (r.right - r.left) * 2 / 3, (r.top + r.bottom) / 2});
        std::vector<POINT> found;
        WaitShot(
            [&](const Shot& shot) {
                found = CaptionsOn(shot, r);
                return static_cast<int>(found.size()) == m_model.topCount;
            },
            5000);
        if (static_cast<int>(found.size()) == m_model.topCount)
            m_captions = found;
        return m_captions;
    }

    // The open popups of the program, the deepest (the last opened) first.
    std::vector<HWND> Popups() const
    {
        std::vector<HWND> popups;
        for (const TopWindow& w : m_program.Windows())
            if (w.className == "#32768")
                popups.push_back(w.hwnd);
        return popups;
    }
    // Waits until that many popups are open; false on the limit.
    bool WaitPopups(size_t count, DWORD limitMs = 10000) const
    {
        const ULONGLONG start = GetTickCount64();
        while (Popups().size() != count) {
            if (GetTickCount64() - start > limitMs || !m_program.Running())
                return false;
            Sleep(30);
        }
        return true;
    }

    // The height of an entry as the program measures it (a separator is
    // half as high).
    static int EntryHeight()
    {
        NONCLIENTMETRICSA metrics = {};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        return metrics.iMenuHeight + 2;
    }

    // An entry's rectangle on the screen, given the popup's window and the
    // menu it shows (the entries fill its client area but for the system's
    // margins, which are split evenly above and below).
    RECT EntryRect(HWND popup, int menu, int position) const
    {
        const int box = EntryHeight();
        const std::vector<MenuEntry>& entries = m_model.menus[menu];
        int content = 0, top = 0;
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            if (i == position)
                top = content;
            content += entries[i].Separator() ? box / 2 : box;
        }
        RECT client = {};
        GetClientRect(popup, &client);
        POINT origin = {0, 0};
        ClientToScreen(popup, &origin);
        const int margin = (client.bottom - content + 1) / 2;
        const int height = entries[position].Separator() ? box / 2 : box;
        return RECT{origin.x + 1, origin.y + margin + top, origin.x + client.right - 1,
                    origin.y + margin + top + height};
    }

    // Opens a top-level menu by a click on its caption; its popup, or null.
    HWND Open(int top)
    {
        const std::vector<POINT> captions = Captions();
        if (top < 0 || top >= static_cast<int>(captions.size()))
            return nullptr;
        if (!Click(captions[top]) || !WaitPopups(1))
            return nullptr;
        return Popups().front();
    }

    // Runs a command by mouse: a click on its menu's caption, on the
    // submenu entry when it is in one, and on the entry. False when a step
    // was not seen (a popup that did not open or did not close); the
    // screen is then kept as journey_failed_choose_<id>.png.
    bool Choose(UINT id)
    {
        const bool done = ChooseByMouse(id);
        if (!done)
            SaveShot(TakeShot(), "failed_choose_" + std::to_string(id));
        return done;
    }

    // Runs a command by keyboard. With byAccessKey the menu opens with Alt
    // and its caption's access key; otherwise Alt alone selects the first
    // caption, Right moves to the menu and Down opens it. Down then moves to
    // the entry (separators are passed over), Right opens a submenu on its
    // first entry, and Enter runs the command. On failure the screen is
    // kept as journey_failed_keys_<id>.png.
    bool ChooseByKeys(UINT id, bool byAccessKey)
    {
        const bool done = ChooseByKeyboard(id, byAccessKey);
        if (!done)
            SaveShot(TakeShot(), "failed_keys_" + std::to_string(id));
        return done;
    }

    // Closes whatever menu is open with Escape (up to three levels).
    bool Close()
    {
        for (int i = 0; i < 3 && !Popups().empty(); ++i)
            Keys("Escape");
        return WaitPopups(0);
    }

    // The access key of a top-level menu as its caption shows it (lower
    // case), 0 for none.
    static char AccessKey(int top)
    {
        static const unsigned kCaptions[] = {18000, 18010, 18023, 18068, 18077};
        if (top < 0 || top >= 5)
            return 0;
        const std::string caption = Text(kCaptions[top]);
        const size_t amp = caption.find('&');
        if (amp == std::string::npos || amp + 1 >= caption.size())
            return 0;
        return static_cast<char>(tolower(static_cast<unsigned char>(caption[amp + 1])));
    }

    // Whether an entry of an open popup looks enabled: its text is drawn in
    // the menu's text colour (a greyed entry is grey and engraved). Not for
    // the highlighted entry.
    bool LooksEnabled(const Shot& shot, HWND popup, int menu, int position) const
    {
        RECT r = EntryRect(popup, menu, position);
        r.left += EntryHeight() + 5;
        r.right -= 15;
        return CountNear(shot, r, SystemColour(COLOR_MENUTEXT), 0x30) >= 8;
    }
    // Whether an entry looks ticked: its icon box is sunken (the shadow
    // colour along its top edge).
    bool LooksTicked(const Shot& shot, HWND popup, int menu, int position) const
    {
        const RECT r = EntryRect(popup, menu, position);
        const int box = EntryHeight();
        const RECT edge = {r.left, r.top, r.left + box, r.top + 1};
        return CountNear(shot, edge, SystemColour(COLOR_3DSHADOW), 6) >= box / 2;
    }

private:
    std::vector<POINT> CaptionsOn(const Shot& shot, const RECT& r) const
    {
        std::vector<POINT> found;
        int start = -1, last = -100;
        for (int x = r.left; x < r.right && static_cast<int>(found.size()) < m_model.topCount; ++x) {
            bool bright = false;
            for (int y = r.top + 2; y < r.bottom - 2 && !bright; ++y) {
                const uint32_t p = shot.At(x, y);
                bright = (p >> 16 & 0xFF) > 0xB0 && (p >> 8 & 0xFF) > 0xB0 && (p & 0xFF) > 0xB0;
            }
            if (!bright)
                continue;
            if (x - last > 6) {
                if (start >= 0)
                    found.push_back(POINT{(start + last) / 2, (r.top + r.bottom) / 2});
                start = x;
            }
            last = x;
        }
        if (start >= 0 && static_cast<int>(found.size()) < m_model.topCount)
            found.push_back(POINT{(start + last) / 2, (r.top + r.bottom) / 2});
        return found;
    }

    bool ChooseByMouse(UINT id)
    {
        const MenuModel::Place place = m_model.Find(id);
        if (!place.Found())
            return false;
        HWND popup = Open(place.top);
        if (popup == nullptr)
            return false;
        if (place.inner >= 0) {
            if (!Click(CentreOf(EntryRect(popup, place.top, place.position))) || !WaitPopups(2))
                return false;
            const int sub = m_model.menus[place.top][place.position].submenu;
            if (!Click(CentreOf(EntryRect(Popups().front(), sub, place.inner))))
                return false;
        } else if (!Click(CentreOf(EntryRect(popup, place.top, place.position)))) {
            return false;
        }
        return WaitPopups(0);
    }

    bool ChooseByKeyboard(UINT id, bool byAccessKey)
    {
        const MenuModel::Place place = m_model.Find(id);
        if (!place.Found())
            return false;
        std::string keys;
        if (byAccessKey) {
            const char key = AccessKey(place.top);
            if (key == 0)
                return false;
            keys = std::string("alt+") + key;
        } else {
            // Alt alone gives the bar the focus; the arrows follow once it
            // has it (with a window manager a key typed at once may still
            // reach the window that had it).
            HWND browse = m_program.BrowseWindow();
            const HWND before = FocusOf(browse);
            if (!Keys("alt") || !WaitFocusMoved(browse, before))
                return false;
            for (int i = 0; i < place.top; ++i)
                keys += "Right ";
            keys += "Down";
        }
        if (!Keys(keys) || !WaitPopups(1))
            return false;
        keys.clear();
        for (int i = 0; i <= place.position; ++i)
            if (!m_model.menus[place.top][i].Separator())
                keys += "Down ";
        if (place.inner >= 0) {
            keys += "Right ";
            const std::vector<MenuEntry>& sub = m_model.menus[m_model.menus[place.top][place.position].submenu];
            for (int i = 1; i <= place.inner; ++i)
                if (!sub[i].Separator())
                    keys += "Down ";
        }
        keys += "Return";
        return Keys(keys) && WaitPopups(0);
    }

    const Program& m_program;
    MenuModel m_model;
    std::vector<POINT> m_captions;
};

}  // namespace journeys_test

#endif
