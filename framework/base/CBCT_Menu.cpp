/*
 * Draws popup menu entries itself, with an icon box to the left of the text. Before a popup shows,
 * OnInitMenuPopup saves each new entry's text in m_arrText, makes the entry owner-drawn and stores
 * the text's index as its item data. MeasureItem and DrawItem get that index back from the system
 * and turn it into text through TextOf, so positions in m_arrText must not change while a
 * converted menu lives. Icons are found by command id, loaded when first drawn and kept until the
 * destructor. An entry with id 0 is measured and drawn as a separator.
 */
#include "CBCT_Menu.h"

#include "BaseRes.h"
#include "CommandRes.h"

namespace {
namespace cbct_menu {

// Pairs a command with an icon resource. Commands may share an icon, as the two batch commands do
// with 864, but each then gets a handle of its own in m_mapIcons.
struct MenuIcon {
    UINT command;
    UINT icon;
};

// Command ids of the frames' menus and their icons.
const MenuIcon kMenuIcons[] = {
    {ID_TOOLS_CAPTURE_WINDOW, 869},
    {ID_MODE_SELECT_RECT, 910},
    {ID_MODE_ZOOM_IN, 933},
    {ID_MODE_ZOOM_OUT, 922},
    {ID_MODE_SCROLL, 916},
    {ID_ADJUST_RAW_SETTINGS, 908},
    {ID_EDIT_RAW_DEVELOP, 908},
    {ID_ADJUST_RESIZE, 921},
    {ID_ADJUST_DISTORTION, 880},
    {ID_ADJUST_SHADING, 919},
    {ID_ADJUST_NOISE, 898},
    {ID_ADJUST_COLOR_FILTER, 885},
    {ID_ADJUST_ROTATE_FLIP, 912},
    {ID_ADJUST_TONE_CURVE, 924},
    {ID_ADJUST_BRIGHTNESS, 872},
    {ID_ADJUST_GAMMA, 889},
    {ID_ADJUST_COLOR_BALANCE, 879},
    {ID_ADJUST_SHARPNESS, 920},
    {ID_ADJUST_HSL, 892},
    {ID_ADJUST_TEXT, 923},
    {ID_ADJUST_TRIMMING, 926},
    {ID_ADJUST_RED_EYE, 899},
    {ID_TOOLS_BATCH, 864},
    {ID_EDIT_BATCH, 864},
    {ID_TOOLS_SEND_APPLICATION, 865},
    {ID_EDIT_SEND_APPLICATION, 865},
    {ID_TOOLS_OPTIONS, 900},
    {ID_HELP_TOPICS, 891},
    {ID_FILE_RENAME_BY_RULE, 896},
    {ID_FILE_PRINT_PICTURES, 906},
    {ID_VIEW_SINGLE_IMAGE, 928},
    {ID_VIEW_THUMBNAIL_LIST, 873},
    {ID_VIEW_LIGHT_BOX, 929},
    {ID_VIEW_COLLECTION_AREA, 878},
    {ID_VIEW_FULL_SCREEN, 888},
    {ID_VIEW_CLASS_1, 877},
    {ID_VIEW_CLASS_2, 877},
    {ID_VIEW_CLASS_3, 877},
    {ID_TOOLS_IMPORT, 1014},
    {ID_TOOLS_CONVERT, 875},
    {ID_TOOLS_EMAIL, 895},
    {ID_EDIT_OPEN_EDIT_WINDOW, 882},
    {ID_FILE_PROPERTIES, 907},
    {ID_VIEW_IMAGE_BAR, 883},
    {ID_FILE_SAVE_PICTURE, 915},
    {ID_FILE_OPEN_PICTURE, 887},
};

// The icon is loaded without LR_SHARED, so whoever keeps the handle must destroy it; the
// destructor of CBCT_Menu does so. Null when the resource is missing.
HICON LoadSmallIcon(UINT resource)
{
    return static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resource), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}

NONCLIENTMETRICSA MenuMetrics()
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    // The fallback fills in only the menu height and the menu font, the two values read from the
    // result here. A caller that needs another metric must add it to this branch.
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        metrics.iMenuHeight = ::GetSystemMetrics(SM_CYMENU);
        ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(metrics.lfMenuFont), &metrics.lfMenuFont);
    }
    return metrics;
}

}  // namespace cbct_menu
}  // namespace

// Asks the system on each call, so a changed menu font or height takes effect without a restart. A
// menu height of 19 gives a box of 21, which is also the height of a text entry.
int CBCT_Menu::BoxSize()
{
    return cbct_menu::MenuMetrics().iMenuHeight + 2;
}

CBCT_Menu::CBCT_Menu()
{
    m_cxBox = m_cyBox = BoxSize();
    m_hCheckIcon = cbct_menu::LoadSmallIcon(IDI_BCT_MENU_CHECK);
}

CBCT_Menu::~CBCT_Menu()
{
    // The map also holds null for commands without an icon, hence the test.
    for (auto& entry : m_mapIcons)
        if (entry.second)
            ::DestroyIcon(entry.second);
    if (m_hCheckIcon)
        ::DestroyIcon(m_hCheckIcon);
    if (m_hMenu) {
        ::DestroyMenu(m_hMenu);
        // Cleared so that nothing running later destroys the menu a second time.
        m_hMenu = nullptr;
    }
}

UINT CBCT_Menu::MenuIconResource(UINT id)
{
    using namespace cbct_menu;
    for (const MenuIcon& entry : kMenuIcons)
        if (entry.command == id)
            return entry.icon;
    return 0;
}

HICON CBCT_Menu::LoadMenuIcon(UINT id)
{
    // Each icon is loaded once and kept: loading it per drawn entry leaked a
    // handle every time a menu was painted.
    auto found = m_mapIcons.find(id);
    if (found != m_mapIcons.end())
        return found->second;
    UINT resource = MenuIconResource(id);
    HICON icon = resource ? cbct_menu::LoadSmallIcon(resource) : nullptr;
    // A null result is stored as well, so a command without an icon is searched for only once.
    m_mapIcons[id] = icon;
    return icon;
}

// May run each time a popup opens: entries converted earlier are skipped, and only those added
// since are taken up.
void CBCT_Menu::OnInitMenuPopup(CMenu* popup)
{
    if (!popup || !popup->GetSafeHmenu())
        return;
    int count = popup->GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        // An entry made owner-drawn before has no text left to read; it
        // keeps the index it was given (reading it again would blank it).
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        if (popup->GetMenuItemInfo(static_cast<UINT>(pos), &info, TRUE) && (info.fType & MFT_OWNERDRAW))
            continue;
        SetOwnerDraw(popup, static_cast<UINT>(pos), SetMnemonic(popup, static_cast<UINT>(pos)));
    }
}

// Returns the index of the text, adding it only when it is new: "Open", "Close", "Open" give 0, 1,
// 0. An entry without text, such as a separator, gets -1, which TextOf turns into an empty string.
int CBCT_Menu::SetMnemonic(CMenu* popup, UINT pos)
{
    CString text;
    popup->GetMenuString(pos, text, MF_BYPOSITION);
    if (text.IsEmpty())
        return -1;
    for (size_t i = 0; i < m_arrText.size(); ++i)
        if (strcmp(m_arrText[i], text) == 0)
            return static_cast<int>(i);
    m_arrText.push_back(text);
    return static_cast<int>(m_arrText.size() - 1);
}

// Works by position, since separators have no id to tell them apart. The present type is read
// first and the owner-draw bit added to it, so that a separator stays a separator.
BOOL CBCT_Menu::SetOwnerDraw(CMenu* popup, UINT pos, int data) const
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE | MIIM_DATA;
    if (!popup->GetMenuItemInfo(pos, &info, TRUE))
        return FALSE;
    info.fType |= MFT_OWNERDRAW;
    // For an owner-drawn entry the system hands this value back as the
    // entry's item data; some systems take it from the item data field
    // rather than the type data, so both carry it.
    info.dwTypeData = reinterpret_cast<LPSTR>(static_cast<INT_PTR>(data));
    info.dwItemData = static_cast<ULONG_PTR>(static_cast<INT_PTR>(data));
    return ::SetMenuItemInfoA(popup->GetSafeHmenu(), pos, TRUE, &info);
}

CString CBCT_Menu::TextOf(ULONG_PTR data) const
{
    // The signed cast brings back the -1 of an entry without text, which the range test then
    // catches.
    INT_PTR index = static_cast<INT_PTR>(data);
    if (index < 0 || index >= static_cast<INT_PTR>(m_arrText.size()))
        return CString();
    return m_arrText[static_cast<size_t>(index)];
}

void CBCT_Menu::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    int box = BoxSize();
    if (item->itemID == 0) {
        item->itemWidth = static_cast<UINT>(box);
        // A separator takes half the height of a text entry, 10 for a box of 21.
        item->itemHeight = static_cast<UINT>(box / 2);
        return;
    }
    CString text = TextOf(item->itemData);
    NONCLIENTMETRICSA metrics = cbct_menu::MenuMetrics();
    CWnd* main = AfxGetMainWnd();
    // Without a main window the handle is null, and GetDC then gives the screen's device context.
    HWND window = main ? main->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(window);
    HFONT font = ::CreateFontIndirectA(&metrics.lfMenuFont);
    // The old font has to be selected back before the new one is deleted, because a font still
    // selected in a device context must not be deleted.
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE extent = {0, 0};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::ReleaseDC(window, dc);
    // The same parts that DrawItemMnemonic sets aside around the text: the box and the text gap on
    // the left, the right gap on the right.
    item->itemWidth = static_cast<UINT>(m_cxRightGap + m_cxTextGap + extent.cx + box);
    item->itemHeight = static_cast<UINT>(box);
}

void CBCT_Menu::DrawItem(LPDRAWITEMSTRUCT item)
{
    m_cxBox = m_cyBox = BoxSize();
    CDC* dc = CDC::FromHandle(item->hDC);
    if (item->itemID != 0) {
        // The icon comes first because its result decides the rest: only a drawn box gets a frame,
        // and the text's background then starts to the right of it.
        BOOL box = DrawItemIcon(dc, item);
        if (box)
            DrawItemIconFrame(dc, item);
        DrawItemMnemonic(dc, item, box);
    } else {
        DrawItemSeparator(dc, item);
    }
}

// Returns whether the box is in use. An unchecked entry without an icon returns FALSE, so that the
// text's background covers the whole row.
BOOL CBCT_Menu::DrawItemIcon(CDC* dc, LPDRAWITEMSTRUCT item)
{
    const RECT& r = item->rcItem;
    CRect box(r.left, r.top, r.left + m_cxBox, r.top + m_cyBox);
    int x = r.left + (m_cxBox - m_cxIcon) / 2;
    // The added 1 puts an odd spare pixel above the icon: a 16-pixel icon in a box of 21 sits 2
    // from the left and 3 from the top.
    int y = r.top + (m_cyBox - m_cyIcon + 1) / 2;
    HICON icon = LoadMenuIcon(item->itemID);
    UINT flags = DST_ICON | ((item->itemState & ODS_GRAYED) ? DSS_DISABLED : 0);
    HDC hdc = dc->GetSafeHdc();
    if (item->itemState & ODS_CHECKED) {
        // A checked entry with an icon of its own keeps it; the sunken frame and the background
        // then show the check.
        if (!icon)
            icon = m_hCheckIcon;
        if (item->itemState & ODS_SELECTED) {
            ::FillRect(hdc, &box, ::GetSysColorBrush(COLOR_MENU));
        } else {
            COLORREF light = ::GetSysColor(COLOR_3DHIGHLIGHT);
            ::FillRect(hdc, &box, ::GetSysColorBrush(COLOR_MENU));
            // Every second pixel is set to the highlight colour, as on a chessboard, for the look
            // of a pressed button. The pixel at the top left keeps the menu colour.
            for (int row = 0; row < box.Height(); ++row)
                for (int col = 0; col < box.Width(); ++col)
                    if ((row + col) & 1)
                        ::SetPixel(hdc, box.left + col, box.top + row, light);
        }
    } else if (!icon) {
        return FALSE;
    }
    if (icon)
        ::DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, 0, 0, flags);
    return TRUE;
}

void CBCT_Menu::DrawItemIconFrame(CDC* dc, LPDRAWITEMSTRUCT item)
{
    const RECT& r = item->rcItem;
    CRect box(r.left, r.top, r.left + m_cxBox, r.top + m_cyBox);
    // The frame is drawn in the menu colour too when the entry is neither checked nor selected,
    // which wipes out the raised frame left by an earlier selection.
    COLORREF topLeft = ::GetSysColor(COLOR_MENU);
    COLORREF bottomRight = topLeft;
    if (item->itemState & ODS_CHECKED) {
        topLeft = ::GetSysColor(COLOR_3DSHADOW);
        bottomRight = ::GetSysColor(COLOR_3DHIGHLIGHT);
    } else if ((item->itemState & ODS_SELECTED) && !(item->itemState & ODS_GRAYED)) {
        topLeft = ::GetSysColor(COLOR_3DHIGHLIGHT);
        bottomRight = ::GetSysColor(COLOR_3DSHADOW);
    }
    dc->Draw3dRect(&box, topLeft, bottomRight);
}

void CBCT_Menu::DrawItemMnemonic(CDC* dc, LPDRAWITEMSTRUCT item, BOOL boxDrawn)
{
    BOOL grayed = (item->itemState & ODS_GRAYED) != 0;
    BOOL selected = (item->itemState & ODS_SELECTED) != 0;
    // These hold system colour indexes, not colours; they are looked up only when drawing.
    int textColour = COLOR_MENUTEXT;
    int backColour = COLOR_MENU;
    if (grayed && selected) {
        // Where gray text has the same colour as the highlight, it would vanish on it, so the menu
        // colour is used instead.
        textColour = ::GetSysColor(COLOR_GRAYTEXT) == ::GetSysColor(COLOR_HIGHLIGHT) ? COLOR_MENU : COLOR_GRAYTEXT;
        backColour = COLOR_HIGHLIGHT;
    } else if (grayed) {
        textColour = COLOR_GRAYTEXT;
    } else if (selected) {
        textColour = COLOR_HIGHLIGHTTEXT;
        backColour = COLOR_HIGHLIGHT;
    }
    HDC hdc = dc->GetSafeHdc();
    CRect fill(item->rcItem);
    // Leaves the box and one more pixel uncovered: 22 pixels for a box of 21.
    if (boxDrawn)
        fill.left += 1 + m_cxBox;
    ::FillRect(hdc, &fill, ::GetSysColorBrush(backColour));
    CString text = TextOf(item->itemData);
    CRect rect(item->rcItem.left + m_cxBox + m_cxTextGap, item->rcItem.top, item->rcItem.right - m_cxRightGap,
               item->rcItem.bottom);
    int oldMode = ::SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColour = ::GetTextColor(hdc);
    if (grayed && !selected) {
        ::SetTextColor(hdc, ::GetSysColor(COLOR_3DHIGHLIGHT));
        // The light copy, one pixel right and down, must come before the gray text, which then
        // covers it except for an edge and looks engraved.
        CRect engraved = rect;
        engraved.OffsetRect(1, 1);
        DrawItemMnemonicText(dc, text, engraved);
    }
    ::SetTextColor(hdc, ::GetSysColor(textColour));
    DrawItemMnemonicText(dc, text, rect);
    ::SetTextColor(hdc, oldColour);
    ::SetBkMode(hdc, oldMode);
}

void CBCT_Menu::DrawItemMnemonicText(CDC* dc, const CString& text, const CRect& rect)
{
    HDC hdc = dc->GetSafeHdc();
    CRect r = rect;
    int tab = text.Find('\t');
    // Find gives -1 without a tab; a text that begins with one is drawn whole as well. Otherwise
    // "Open\tCtrl+O" splits at 4 into "Open" on the left and "Ctrl+O" against the right edge.
    // DrawText underlines the letter after an ampersand.
    if (tab <= 0) {
        ::DrawTextA(hdc, text, text.GetLength(), &r, DT_VCENTER | DT_SINGLELINE);
        return;
    }
    CString left = text.Left(tab);
    CString right = text.Mid(tab + 1);
    ::DrawTextA(hdc, left, left.GetLength(), &r, DT_VCENTER | DT_SINGLELINE);
    r = rect;
    ::DrawTextA(hdc, right, right.GetLength(), &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

void CBCT_Menu::DrawItemSeparator(CDC* dc, LPDRAWITEMSTRUCT item)
{
    CRect r(item->rcItem);
    // Only the top edge of the rectangle is drawn, so moving the top to the middle centres the
    // line in the row.
    r.top += r.Height() / 2;
    r.left += m_cxIcon / 2;
    r.right -= m_cxIcon / 2;
    ::DrawEdge(dc->GetSafeHdc(), &r, EDGE_ETCHED, BF_TOP);
}
