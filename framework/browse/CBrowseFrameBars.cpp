// The browse frame's menus, tool bar and tool tips: the menu texts from the
// text library with the edition's differences, the tool bar's default
// layout, its saved layout and icon size in the registry, and the texts of
// tool tips and of the customise dialog's button names.
#include "CBrowseFrame.h"

#include "CBCT_ApplicationApp.h"
#include "CommandRes.h"

#include <commctrl.h>

namespace {
namespace cbrowse_frame_bars {

// One entry of a default layout. For a command, image is a zero-based index into the bar's image
// lists; for a separator the same field holds its width, because the control reads iBitmap that
// way for TBSTYLE_SEP.
struct Button {
    UINT command;
    int image;
    BYTE style;
};

const BYTE kPlain = TBSTYLE_BUTTON;
// Neighbouring buttons of this style form a radio group, where pressing one releases the others,
// so the three view buttons must stay side by side in the tables.
const BYTE kGroup = TBSTYLE_CHECKGROUP;
const BYTE kCheck = TBSTYLE_CHECK;

// Default layouts; command 0 is a separator 8 pixels wide.
const Button kFullButtons[] = {
    {ID_VIEW_THUMBNAIL_LIST, 0, kGroup},   {ID_VIEW_SINGLE_IMAGE, 1, kGroup},
    {ID_VIEW_LIGHT_BOX, 2, kGroup},        {0, 8, 0},
    {ID_VIEW_FULL_SCREEN, 3, kPlain},      {0, 8, 0},
    {ID_FILE_PROPERTIES, 4, kCheck},       {ID_VIEW_COLLECTION_AREA, 5, kCheck},
    {ID_VIEW_NARROWING, 6, kCheck},        {0, 8, 0},
    {ID_EDIT_OPEN_EDIT_WINDOW, 7, kPlain}, {0, 8, 0},
    {ID_EDIT_SEND_APPLICATION, 8, kPlain}, {ID_EDIT_RAW_DEVELOP, 9, kPlain},
    {ID_EDIT_BATCH, 10, kPlain},           {0, 8, 0},
    {ID_TOOLS_CAPTURE_WINDOW, 11, kPlain}, {0, 8, 0},
    {ID_FILE_RENAME_BY_RULE, 12, kPlain},  {ID_FILE_PRINT_PICTURES, 13, kPlain},
    {ID_TOOLS_IMPORT, 14, kPlain},         {ID_TOOLS_CONVERT, 15, kPlain},
    {ID_TOOLS_EMAIL, 16, kPlain},          {0, 8, 0},
    {ID_TOOLS_OPTIONS, 17, kPlain},        {ID_HELP_TOPICS, 18, kPlain},
};
// The viewer edition has no edit window, batch or capture button, and its bitmaps are numbered
// without them: ID_EDIT_SEND_APPLICATION is image 7 here but 8 in the full layout. A change to
// this table needs the matching change in the viewer's bitmaps, and the other way round.
const Button kViewerButtons[] = {
    {ID_VIEW_THUMBNAIL_LIST, 0, kGroup},
    {ID_VIEW_SINGLE_IMAGE, 1, kGroup},
    {ID_VIEW_LIGHT_BOX, 2, kGroup},
    {0, 8, 0},
    {ID_VIEW_FULL_SCREEN, 3, kPlain},
    {0, 8, 0},
    {ID_FILE_PROPERTIES, 4, kCheck},
    {ID_VIEW_COLLECTION_AREA, 5, kCheck},
    {ID_VIEW_NARROWING, 6, kCheck},
    {0, 8, 0},
    {ID_EDIT_SEND_APPLICATION, 7, kPlain},
    {ID_EDIT_RAW_DEVELOP, 8, kPlain},
    {0, 8, 0},
    {ID_FILE_RENAME_BY_RULE, 9, kPlain},
    {ID_FILE_PRINT_PICTURES, 10, kPlain},
    {ID_TOOLS_IMPORT, 11, kPlain},
    {ID_TOOLS_CONVERT, 12, kPlain},
    {ID_TOOLS_EMAIL, 13, kPlain},
    {0, 8, 0},
    {ID_TOOLS_OPTIONS, 14, kPlain},
    {ID_HELP_TOPICS, 15, kPlain},
};

// Menu item texts by command id; a popup takes the text keyed by the first
// command inside it.
struct MenuText {
    // In the two menu tables text is an id in the text library; ToolTipIndex reuses the struct
    // with text as an index into m_arrButtonText.
    UINT command, text;
};
// A command that is absent here makes TextOf return 0, and SetTexts then leaves its entry as it
// was loaded. ID_HELP_TOPICS has a second text for edition 0, chosen in SetTexts.
const MenuText kMenuTexts[] = {
    {ID_FILE_NEW_FOLDER, 18001},
    {ID_FILE_MOVE_TO_NEW_FOLDER, 18002},
    {ID_FILE_RENAME, 18003},
    {ID_FILE_RENAME_BY_RULE, 18004},
    {ID_FILE_DELETE, 18005},
    {ID_FILE_SEARCH, 18006},
    {ID_FILE_PROPERTIES, 18007},
    {ID_FILE_PRINT_PICTURES, 18008},
    {ID_FILE_CLOSE_WINDOW, 18139},
    {ID_EDIT_OPEN_EDIT_WINDOW, 18011},
    {ID_EDIT_SEND_APPLICATION, 18012},
    {ID_EDIT_RAW_DEVELOP, 18259},
    {ID_EDIT_BATCH, 18013},
    {ID_EDIT_CUT, 18014},
    {ID_EDIT_COPY, 18015},
    {ID_EDIT_COPY_PICTURE, 18016},
    {ID_EDIT_PASTE, 18017},
    {ID_EDIT_ROTATE_RIGHT, 18019},
    {ID_EDIT_ROTATE_LEFT, 18020},
    {ID_EDIT_ROTATE_180, 18021},
    {ID_EDIT_SELECT_ALL, 18022},
    {ID_VIEW_THUMBNAIL_LIST, 18024},
    {ID_VIEW_SINGLE_IMAGE, 18025},
    {ID_VIEW_LIGHT_BOX, 18026},
    {ID_VIEW_FULL_SCREEN, 18027},
    {ID_VIEW_SHOW_TOOLBAR, 18142},
    {ID_VIEW_SHORTCUT_AREA, 18135},
    {ID_VIEW_COLLECTION_AREA, 18137},
    {ID_VIEW_PREV_PICTURE, 18031},
    {ID_VIEW_NEXT_PICTURE, 18032},
    {ID_VIEW_THUMB_SIZE_SMALLEST, 18034},
    {ID_VIEW_THUMB_SIZE_SMALL, 18035},
    {ID_VIEW_THUMB_SIZE_MEDIUM, 18036},
    {ID_VIEW_THUMB_SIZE_LARGE, 18037},
    {ID_VIEW_THUMB_SIZE_LARGEST, 18038},
    {ID_VIEW_INFO_FILE, 18040},
    {ID_VIEW_INFO_SHOOTING_DATE, 18041},
    {ID_VIEW_INFO_SHOOTING, 18042},
    {ID_VIEW_INFO_ROTATE_BUTTONS, 18043},
    {ID_VIEW_INFO_RAW_ICON, 18044},
    {ID_VIEW_INFO_CLASS_MARKS, 18045},
    {ID_VIEW_INFO_FOLDERS, 18046},
    {ID_VIEW_RAW_ONLY, 18047},
    {ID_VIEW_SORT_NAME, 18049},
    {ID_VIEW_SORT_DATE, 18050},
    {ID_VIEW_SORT_CLASS, 18051},
    {ID_VIEW_SORT_FORMAT, 18052},
    {ID_VIEW_SORT_ASCENDING, 18053},
    {ID_VIEW_SORT_DESCENDING, 18054},
    {ID_VIEW_ZOOM_IN, 18056},
    {ID_VIEW_ZOOM_OUT, 18057},
    {ID_VIEW_ZOOM_ACTUAL, 18058},
    {ID_VIEW_ZOOM_FIT, 18059},
    {ID_VIEW_MOUSE_NORMAL, 18060},
    {ID_VIEW_MOUSE_ZOOM_IN, 18061},
    {ID_VIEW_MOUSE_ZOOM_OUT, 18062},
    {ID_VIEW_MOUSE_SCROLL, 18063},
    {ID_VIEW_NARROWING, 18065},
    {ID_VIEW_CLASS_ALL, 18066},
    {ID_VIEW_CLASS_1, 18173},
    {ID_VIEW_CLASS_2, 18174},
    {ID_VIEW_CLASS_3, 18175},
    {ID_VIEW_REFRESH, 18067},
    {ID_TOOLS_CAPTURE_WINDOW, 18069},
    {ID_TOOLS_IMPORT, 18070},
    {ID_TOOLS_CONVERT, 18071},
    {ID_TOOLS_EMAIL, 18072},
    {ID_TOOLS_CUSTOMIZE_TOOLBAR, 18075},
    {ID_TOOLS_OPTIONS, 18076},
    {ID_HELP_TOPICS, 18078},
    {ID_HELP_AUTO_UPDATE, 18266},
    {ID_HELP_FIRMWARE_UPDATE, 18267},
    {ID_HELP_WEB_PAGE, 18271},
    {ID_HELP_VERSION, 18097},
};
// Kept apart from the item table because one command can need both texts: ID_VIEW_NARROWING is
// 18065 as an item and 18064 as the key of its popup. Putting another command first in one of
// these popups means changing its key here.
const MenuText kPopupTexts[] = {{ID_EDIT_ROTATE_RIGHT, 18204}, {ID_VIEW_THUMB_SIZE_SMALLEST, 18033},
                                {ID_VIEW_INFO_FILE, 18039},    {ID_VIEW_SORT_NAME, 18048},
                                {ID_VIEW_ZOOM_IN, 18055},      {ID_VIEW_NARROWING, 18064}};

// Linear search in which the first match wins. The result 0 stands for "no text", so 0 cannot be
// used as a text id in a table passed here.
UINT TextOf(const MenuText* table, size_t count, UINT command)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].command == command)
            return table[i].text;
    return 0;
}

// Copies a text into a caller's buffer of the given size, cut to fit and
// always terminated.
void CopyText(char* buffer, int size, const CString& text)
{
    if (buffer == nullptr || size <= 0)
        return;
    // The size counts the terminator, so a 256-byte buffer takes at most 255 bytes of text.
    lstrcpynA(buffer, text, size);
}

// Replaces just the string of the entry at a position. Its id, tick, enabled state and submenu
// stay as they are, which is why popups and the collection area item go through here and not
// through SetCommandText.
void SetItemText(HMENU menu, int position, const CString& text)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    char buffer[256];
    CopyText(buffer, sizeof(buffer), text);
    info.dwTypeData = buffer;
    ::SetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info);
}

// Sets a command entry's text together with its type and id. The menu
// resource gives its entries no text, and an entry loaded without text is
// a separator to the system: greyed, passed over by the arrows, never
// highlighted and never run. Set as a string entry it becomes a command
// entry, enabled and unticked; the update rules set its state whenever its
// popup opens.
void SetCommandText(HMENU menu, int position, UINT id, const CString& text)
{
    // A local buffer is enough, since the menu keeps its own copy of a string item.
    char buffer[256];
    CopyText(buffer, sizeof(buffer), text);
    ::ModifyMenuA(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, id, buffer);
}

// Walks the menu depth first and sets texts at each level from the two tables. It changes no
// positions or ids, so the loop can keep the count taken at the start.
void SetTexts(HMENU menu, int edition)
{
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = ::GetSubMenu(menu, i);
        // Popups must be sorted out before the id is read, because GetMenuItemID gives -1 for an
        // entry that opens a submenu and the test below would pass it over as having no command.
        if (sub != nullptr) {
            SetTexts(sub, edition);
            // The key of the popup is the id of its first entry. If that entry is itself a popup
            // the id is -1, no key matches, and the text stays unchanged.
            const UINT first = ::GetMenuItemID(sub, 0);
            if (UINT text = TextOf(kPopupTexts, std::size(kPopupTexts), first))
                SetItemText(menu, i, CBCT_ApplicationApp::LoadStringData(text));
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;  // separators stay without text
        // Edition 0 takes another text for the help topics entry; the other entries use the table
        // in all editions.
        UINT text = TextOf(kMenuTexts, std::size(kMenuTexts), id);
        if (id == ID_HELP_TOPICS && edition == 0)
            text = 18269;
        if (text != 0)
            SetCommandText(menu, i, id, CBCT_ApplicationApp::LoadStringData(text));
    }
}

// Finds a command on this level of the menu, without entering submenus, and gives -1 when it is
// absent. A null menu has an item count of -1, so the loop does not run and the answer is -1 as
// well.
int PositionOf(HMENU menu, UINT command)
{
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        if (::GetMenuItemID(menu, i) == command)
            return i;
    return -1;
}

}  // namespace cbrowse_frame_bars
}  // namespace

// Builds the path, relative to HKEY_CURRENT_USER, under which both the layout ("Main") and the
// icon size ("MainSize") are kept. It is empty when there is no application object or no folder
// path; callers test for that and then leave the registry alone.
CString CBrowseFrame::GetToolBarKey()
{
    CString key;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr || !app->GetCommonFolderPath(7, key))
        return CString();
    return key + "\\ToolBar";
}

// Adapts the menu's structure to the edition first and fills in the texts last, so that the
// inserted web page item gets its text too. Run it once for a loaded menu: outside edition 2 each
// further run would insert another web page item and separator.
void CBrowseFrame::SetMenuTexts()
{
    using namespace cbrowse_frame_bars;
    HMENU bar = m_pMenuBar != nullptr ? m_pMenuBar->GetMenuHandle() : nullptr;
    if (bar == nullptr)
        return;
    // Without an application object edition 1 is assumed, for which nothing is removed.
    const int edition = m_pApp != nullptr ? m_pApp->GetEditionType() : 1;
    // The popups are taken by their place in the bar, so a new order in the menu resource has to
    // be followed here and in ToggleCollectionArea.
    HMENU edit = ::GetSubMenu(bar, 1), tools = ::GetSubMenu(bar, 3), help = ::GetSubMenu(bar, 4);
    if (edition == 0) {
        ::DeleteMenu(edit, ID_EDIT_OPEN_EDIT_WINDOW, MF_BYCOMMAND);
        ::DeleteMenu(edit, ID_EDIT_BATCH, MF_BYCOMMAND);
        const int capture = PositionOf(tools, ID_TOOLS_CAPTURE_WINDOW);
        // Both deletions use the same position because the entries below move up after the first.
        // With the capture item at 0 and its separator at 1, deleting 0 brings the separator to 0.
        if (capture >= 0) {
            ::DeleteMenu(tools, static_cast<UINT>(capture), MF_BYPOSITION);
            ::DeleteMenu(tools, static_cast<UINT>(capture), MF_BYPOSITION);  // its separator
        }
    }
    if (edition == 2) {
        const int update = PositionOf(help, ID_HELP_AUTO_UPDATE);
        // The item goes first, so the lower position of its separator is still right: for an item
        // at 3, position 3 is deleted and then 2. Requiring more than 0 keeps update - 1 from
        // becoming negative.
        if (update > 0) {
            ::DeleteMenu(help, static_cast<UINT>(update), MF_BYPOSITION);
            ::DeleteMenu(help, static_cast<UINT>(update - 1), MF_BYPOSITION);  // the separator before it
        }
    } else {
        // A new item and a separator before the last item.
        const int last = PositionOf(help, ID_HELP_VERSION);
        // The first insertion pushes the version item down by one, and the separator then goes
        // between the two. With the version item at 4, the web page item ends at 4, the separator
        // at 5 and the version item at 6. The empty text is replaced by SetTexts below.
        if (last >= 0) {
            ::InsertMenuA(help, static_cast<UINT>(last), MF_BYPOSITION | MF_STRING, ID_HELP_WEB_PAGE, "");
            ::InsertMenuA(help, static_cast<UINT>(last + 1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        }
    }
    SetTexts(bar, edition);
}

// Empties the bar and fills it from the edition's table. CreateToolBar uses it for the first
// filling and again as the fallback when a saved layout gives no buttons.
void CBrowseFrame::SetDefaultButtons()
{
    using namespace cbrowse_frame_bars;
    const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
    const Button* buttons = viewer ? kViewerButtons : kFullButtons;
    const int count = viewer ? static_cast<int>(std::size(kViewerButtons)) : static_cast<int>(std::size(kFullButtons));
    // The remaining buttons move down after a deletion, so removing index 0 until the count is 0
    // clears the bar.
    while (m_wndToolBar.SendMessage(TB_BUTTONCOUNT) > 0)
        m_wndToolBar.SendMessage(TB_DELETEBUTTON, 0);
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        button.iBitmap = buttons[i].image;
        button.idCommand = static_cast<int>(buttons[i].command);
        button.fsState = TBSTATE_ENABLED;
        // Separators carry style 0 in the tables and get their real style here.
        button.fsStyle = buttons[i].command == 0 ? static_cast<BYTE>(TBSTYLE_SEP) : buttons[i].style;
        // The control copies the structure, so one local variable serves for all the buttons.
        m_wndToolBar.SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    }
}

// Builds the bar in a fixed order: icons and default buttons first, then the button names, then
// the saved size and layout. The names must be in place before the restore, because the control
// asks OnNotify for button information while it restores.
void CBrowseFrame::CreateToolBar()
{
    const DWORD barStyle = WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_FLYBY |
                           CBRS_HIDE_INPLACE | CBRS_SIZE_DYNAMIC;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE | CCS_NOPARENTALIGN, barStyle,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
        return;
    m_wndToolBar.SetFrameWnd(this);
    // Starts with large icons and without saving; saving here would overwrite the stored size
    // before it is read below.
    OnToolBarIconSize(1, 1);
    SetDefaultButtons();
    m_wndToolBar.SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    m_wndToolBar.SetToolBarInfoForCustomization();

    const CString keyName = GetToolBarKey();
    HKEY key = nullptr;
    bool saved = false;
    DWORD iconSize = 0;
    bool hasSize = false;
    if (!keyName.IsEmpty() && ::RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // With no data buffer the query just tells whether a layout named "Main" exists.
        saved = ::RegQueryValueExA(key, "Main", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        DWORD type = 0, size = sizeof(iconSize);
        // The size counts as present only if it is a REG_DWORD. A longer value does not fit the
        // buffer, so the query fails and the large icons stay.
        hasSize = ::RegQueryValueExA(key, "MainSize", nullptr, &type, reinterpret_cast<BYTE*>(&iconSize), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD;
        ::RegCloseKey(key);
    }
    // The bar's docking state goes with a saved layout.
    if (saved)
        LoadBarState(kBarStateProfile);
    // The menu is loaded only while the wrapper has no handle, so a handle it already holds is not
    // replaced.
    if (::IsMenu(m_pMenuBar->GetMenuHandle()) && m_pMenu->GetSafeHmenu() == nullptr)
        m_pMenu->Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_BCT_MAINFRAME)));
    // The order of this array is what ToolTipIndex relies on: 18226 to 18241 fill indexes 0 to 15,
    // and the list after them fills 16 to 22, for example 18242 at 18 and 18260 at 22. Emptying
    // the array first keeps those indexes right on a repeated call.
    m_arrButtonText.RemoveAll();
    const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
    for (UINT text = 18226; text <= 18241; ++text)
        m_arrButtonText.Add(CBCT_ApplicationApp::LoadStringData(text));
    for (UINT text : {18073u, 18074u, 18242u, viewer ? 18270u : 18243u, 18257u, 18258u, 18260u})
        m_arrButtonText.Add(CBCT_ApplicationApp::LoadStringData(text));
    // A stored value other than 0 or 1 is refused by OnToolBarIconSize, so the 24-pixel icons set
    // above remain, and the icon option is then set to large to match.
    if (hasSize) {
        OnToolBarIconSize(iconSize, 0);
        m_wndToolBar.SetIconOptions(iconSize == 0 ? CBCT_ToolBar::ioSmallIcons : CBCT_ToolBar::ioLargeIcons);
    }
    if (saved) {
        // The control replaces its buttons only when the saved layout can be
        // read; a layout it cannot use leaves the default one.
        TBSAVEPARAMSA params = {HKEY_CURRENT_USER, keyName.GetString(), "Main"};
        // FALSE restores the layout; the frame's toggle and customise commands send the same
        // message with TRUE to save it.
        const BOOL restored = static_cast<BOOL>(
            m_wndToolBar.SendMessage(TB_SAVERESTOREA, FALSE, reinterpret_cast<LPARAM>(&params)));
        if (!restored || m_wndToolBar.SendMessage(TB_BUTTONCOUNT) == 0)
            SetDefaultButtons();
    }
    SetMenuTexts();
}

// Loads the icons for size 0 (16 pixels) or 1 (24 pixels), swaps them into the bar and, unless
// noSave is set, stores the size. Other sizes, or a bar without a window, change nothing.
LRESULT CBrowseFrame::OnToolBarIconSize(WPARAM size, LPARAM noSave)
{
    if ((size != 0 && size != 1) || m_wndToolBar.GetSafeHwnd() == nullptr)
        return 0;
    const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
    const bool large = size == 1;
    // The resource ids follow no common step, so each case is spelled out: the full bar's large
    // icons are 1006 and hot 1009, while the viewer's small ones are 1063 and hot 1062.
    const UINT normal = viewer ? (large ? 1061 : 1063) : (large ? 1006 : 1008);
    const UINT hot = viewer ? (large ? 1064 : 1062) : (large ? 1009 : 1007);
    const int px = large ? 24 : 16;
    HIMAGELIST lists[2] = {};
    // Hot first, then normal; the two messages below take lists[0] and lists[1] in this order.
    const UINT ids[2] = {hot, normal};
    for (int i = 0; i < 2; ++i) {
        HBITMAP bitmap = static_cast<HBITMAP>(
            ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(ids[i]), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        // A bitmap that cannot be loaded leaves a null list, so the control gets no images for
        // that state and its earlier list is still released.
        if (bitmap == nullptr)
            continue;
        lists[i] = ImageList_Create(px, px, ILC_COLOR24 | ILC_MASK, 20, 4);
        // White becomes transparent, and the strip is cut into icons of px width: 456 pixels at 24
        // give 19 images. The list keeps its own copy, so the bitmap can be deleted at once.
        ImageList_AddMasked(lists[i], bitmap, RGB(255, 255, 255));
        ::DeleteObject(bitmap);
    }
    // The control does not own its lists: the previous ones go here.
    if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
            m_wndToolBar.SendMessage(TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(lists[0]))))
        ImageList_Destroy(old);
    // A list that the bar object still refers to in m_hImages is left alone, since destroying it
    // would leave the object with a dead handle.
    if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
            m_wndToolBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(lists[1]))))
        if (old != m_wndToolBar.m_hImages)
            ImageList_Destroy(old);
    m_wndToolBar.SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(px, px));
    // The button must leave room for its border around the icon: 24 pixels give 31 by 30, 16
    // pixels give 23 by 22.
    m_wndToolBar.SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(px + 7, px + 6));
    // The bar's height has changed with its buttons, so the frame has to place its panes again.
    RecalcLayout();
    if (noSave)
        return 0;
    const CString keyName = GetToolBarKey();
    HKEY key = nullptr;
    // Creates the key when it does not exist yet. If that fails the new size still applies to the
    // running bar and is just not stored.
    if (!keyName.IsEmpty() && ::RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                                nullptr) == ERROR_SUCCESS) {
        const DWORD value = static_cast<DWORD>(size);
        ::RegSetValueExA(key, "MainSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        ::RegCloseKey(key);
    }
    return 0;
}

// Gives the index of a command's text in m_arrButtonText, or -1 for none; callers also check the
// index against the array's size.
int CBrowseFrame::ToolTipIndex(UINT command) const
{
    // These indexes follow the order in which CreateToolBar loads the texts, not the image
    // numbers: ID_EDIT_BATCH is image 10 in the full layout but text 9.
    static const cbrowse_frame_bars::MenuText kTips[] = {
        {ID_VIEW_THUMBNAIL_LIST, 0},   {ID_VIEW_SINGLE_IMAGE, 1},     {ID_VIEW_LIGHT_BOX, 2},
        {ID_VIEW_FULL_SCREEN, 3},      {ID_FILE_PROPERTIES, 4},       {ID_VIEW_NARROWING, 6},
        {ID_EDIT_OPEN_EDIT_WINDOW, 7}, {ID_EDIT_SEND_APPLICATION, 8}, {ID_EDIT_BATCH, 9},
        {ID_TOOLS_CAPTURE_WINDOW, 10}, {ID_FILE_RENAME_BY_RULE, 11},  {ID_FILE_PRINT_PICTURES, 12},
        {ID_TOOLS_IMPORT, 13},         {ID_TOOLS_CONVERT, 14},        {ID_TOOLS_EMAIL, 15},
        {ID_TOOLS_OPTIONS, 18},        {ID_HELP_TOPICS, 19},          {ID_EDIT_RAW_DEVELOP, 22}};
    // The collection area's tip depends on the browse status: none unless bit 1 is set, then 21
    // while bit 0x100 is set and 20 while it is not. Status 0x101 therefore gives 21.
    if (command == ID_VIEW_COLLECTION_AREA) {
        const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
        if (!(status & 1))
            return -1;
        return (status & 0x100) ? 21 : 20;
    }
    for (const cbrowse_frame_bars::MenuText& tip : kTips)
        if (tip.command == command)
            return static_cast<int>(tip.text);
    return -1;
}

// Answers the bar's customising notifications and the requests for tip texts. For the former the
// answer goes into *result, while the return value TRUE just says that the message was handled.
BOOL CBrowseFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    using namespace cbrowse_frame_bars;
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr)
        return CFrameWnd::OnNotify(wParam, lParam, result);
    if (header->idFrom == AFX_IDW_TOOLBAR) {
        switch (header->code) {
        // Agrees to insertion and removal for every button, so the user can rearrange the whole
        // bar.
        case TBN_QUERYINSERT:
        case TBN_QUERYDELETE:
            *result = TRUE;
            return TRUE;
        case TBN_BEGINADJUST:
            return TRUE;
        case TBN_GETBUTTONINFOA: {
            // The bar's own handling fills the button; the name is the
            // frame's and is written last, cut to the buffer.
            const BOOL base = CFrameWnd::OnNotify(wParam, lParam, result);
            NMTOOLBARA* info = reinterpret_cast<NMTOOLBARA*>(lParam);
            // iItem counts through the default layout, so this choice of table must be the same as
            // in SetDefaultButtons.
            const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
            const Button* buttons = viewer ? kViewerButtons : kFullButtons;
            const int count = viewer ? static_cast<int>(std::size(kViewerButtons))
                                     : static_cast<int>(std::size(kFullButtons));
            // Past the layout the bar's own answer stands: the customise
            // dialog and the restore ask for buttons until one is refused.
            if (info->iItem < 0 || info->iItem >= count)
                return base;
            // Separators, and commands without a text, keep this empty name.
            CString name;
            if (buttons[info->iItem].command != 0) {
                const UINT command = buttons[info->iItem].command;
                // The collection area needs a name that does not depend on the browse status:
                // ToolTipIndex may give -1 for it, and the dialog would show the button without a
                // name. Index 5 is used for this purpose alone.
                const int index = command == ID_VIEW_COLLECTION_AREA ? 5 : ToolTipIndex(command);
                if (index >= 0 && index < m_arrButtonText.GetSize())
                    name = m_arrButtonText[index];
            }
            CopyText(info->pszText, info->cchText, name);
            *result = TRUE;
            return TRUE;
        }
        default:
            break;
        }
    }
    // For a button's tip idFrom is the command id. A command without a text gets an empty one.
    if (header->code == TTN_NEEDTEXTA) {
        NMTTDISPINFOA* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        const int index = ToolTipIndex(static_cast<UINT>(header->idFrom));
        CopyText(tip->szText, sizeof(tip->szText),
                 index >= 0 && index < m_arrButtonText.GetSize() ? m_arrButtonText[index] : CString());
        // The text lies in the structure itself; a null hinst tells the control that lpszText
        // points to a string and is not a resource id.
        tip->lpszText = tip->szText;
        tip->hinst = nullptr;
    }
    return CFrameWnd::OnNotify(wParam, lParam, result);
}

// Switches the collection area through the browse status and then exchanges the text of its menu
// item, which offers the opposite action next time.
void CBrowseFrame::ToggleCollectionArea()
{
    using namespace cbrowse_frame_bars;
    if (m_pApp == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus(0);
    // Keeps the 0x400 bit while asking for the change: status 0x501 sends 0x401 + 0x200 = 0x601,
    // and status 1 sends 1 + 0x100 = 0x101.
    const int base = (status & 0x400) ? 0x401 : 1;
    m_pApp->SetBrowseStatus(base + ((status & 0x100) ? 0x200 : 0x100));
    HMENU view = m_pMenuBar != nullptr && m_pMenuBar->GetMenuHandle() ? ::GetSubMenu(m_pMenuBar->GetMenuHandle(), 2)
                                                                      : nullptr;
    if (view != nullptr) {
        const int position = PositionOf(view, ID_VIEW_COLLECTION_AREA);
        // The status is read again, so the text follows what the application really set and not
        // what was asked for.
        const bool shown = (m_pApp->GetBrowseStatus(0) & 0x100) != 0;
        if (position >= 0)
            SetItemText(view, position, CBCT_ApplicationApp::LoadStringData(shown ? 18138 : 18137));
    }
}

// Lets the default handling run first, then applies the frame's update rules, and last passes the
// popup to m_pMenu, which thus sees the final states.
LRESULT CBrowseFrame::OnInitMenuPopupMsg(WPARAM menu, LPARAM info)
{
    Default();
    // A nonzero high word marks the window menu, whose entries are not the frame's commands.
    if (!HIWORD(info))
        UpdatePopupItems(reinterpret_cast<HMENU>(menu));
    if (!HIWORD(info) && m_pMenu != nullptr) {
        // A borrowed wrapper: the popup stays the menu bar's.
        CMenu popup;
        popup.Attach(reinterpret_cast<HMENU>(menu));
        m_pMenu->OnInitMenuPopup(&popup);
        // Without this the wrapper's destructor would destroy the menu bar's popup.
        popup.Detach();
    }
    return 0;
}

// Owner-drawn menu entries are measured by m_pMenu and other controls by the base class.
// OnDrawItem makes the same test, so an entry is drawn by the object that measured it.
void CBrowseFrame::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item)
{
    if (item->CtlType == ODT_MENU && m_pMenu != nullptr) {
        m_pMenu->MeasureItem(item);
        return;
    }
    CFrameWnd::OnMeasureItem(id, item);
}

void CBrowseFrame::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (item->CtlType == ODT_MENU && m_pMenu != nullptr) {
        m_pMenu->DrawItem(item);
        return;
    }
    CFrameWnd::OnDrawItem(id, item);
}
