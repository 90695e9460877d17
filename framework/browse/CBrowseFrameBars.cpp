// The browse frame's menus, tool bar and tool tips: the menu texts from the
// text library with the edition's differences, the tool bar's default
// layout, its saved layout and icon size in the registry, and the texts of
// tool tips and of the customise dialog's button names.
#include "CBrowseFrame.h"

#include "CBCT_ApplicationApp.h"

#include <commctrl.h>

namespace {

struct Button {
    UINT command;
    int image;
    BYTE style;
};

const BYTE kPlain = TBSTYLE_BUTTON;
const BYTE kGroup = TBSTYLE_CHECKGROUP;
const BYTE kCheck = TBSTYLE_CHECK;

// Default layouts; command 0 is a separator 8 pixels wide.
const Button kFullButtons[] = {
    {32869, 0, kGroup}, {32868, 1, kGroup}, {32870, 2, kGroup}, {0, 8, 0},        {32902, 3, kPlain},
    {0, 8, 0},          {32915, 4, kCheck}, {32871, 5, kCheck}, {32919, 6, kCheck}, {0, 8, 0},
    {32914, 7, kPlain}, {0, 8, 0},          {32861, 8, kPlain}, {33003, 9, kPlain}, {32862, 10, kPlain},
    {0, 8, 0},          {32772, 11, kPlain}, {0, 8, 0},         {32855, 12, kPlain}, {32859, 13, kPlain},
    {32908, 14, kPlain}, {32909, 15, kPlain}, {32910, 16, kPlain}, {0, 8, 0},       {32849, 17, kPlain},
    {32850, 18, kPlain},
};
const Button kViewerButtons[] = {
    {32869, 0, kGroup}, {32868, 1, kGroup},  {32870, 2, kGroup},  {0, 8, 0},          {32902, 3, kPlain},
    {0, 8, 0},          {32915, 4, kCheck},  {32871, 5, kCheck},  {32919, 6, kCheck},  {0, 8, 0},
    {32861, 7, kPlain}, {33003, 8, kPlain},  {0, 8, 0},           {32855, 9, kPlain},  {32859, 10, kPlain},
    {32908, 11, kPlain}, {32909, 12, kPlain}, {32910, 13, kPlain}, {0, 8, 0},          {32849, 14, kPlain},
    {32850, 15, kPlain},
};

// Menu item texts by command id; a popup takes the text keyed by the first
// command inside it.
struct MenuText {
    UINT command, text;
};
const MenuText kMenuTexts[] = {
    {32852, 18001}, {32853, 18002}, {32854, 18003}, {32855, 18004}, {32856, 18005}, {32857, 18006}, {32915, 18007},
    {32859, 18008}, {32860, 18139}, {32914, 18011}, {32861, 18012}, {33003, 18259}, {32862, 18013}, {57635, 18014},
    {57634, 18015}, {32863, 18016}, {57637, 18017}, {32865, 18019}, {32866, 18020}, {32867, 18021}, {57642, 18022},
    {32869, 18024}, {32868, 18025}, {32870, 18026}, {32902, 18027}, {32815, 18142}, {32965, 18135}, {32871, 18137},
    {32872, 18031}, {32873, 18032}, {32875, 18034}, {32876, 18035}, {32877, 18036}, {32878, 18037}, {32879, 18038},
    {32880, 18040}, {32881, 18041}, {32966, 18042}, {32882, 18043}, {32883, 18044}, {32884, 18045}, {32885, 18046},
    {32886, 18047}, {32887, 18049}, {32888, 18050}, {32889, 18051}, {32890, 18052}, {32891, 18053}, {32892, 18054},
    {32893, 18056}, {32895, 18057}, {32896, 18058}, {32897, 18059}, {32898, 18060}, {32899, 18061}, {32900, 18062},
    {32901, 18063}, {32919, 18065}, {32903, 18066}, {32904, 18173}, {32905, 18174}, {32906, 18175}, {32907, 18067},
    {32772, 18069}, {32908, 18070}, {32909, 18071}, {32910, 18072}, {32963, 18075}, {32849, 18076}, {32850, 18078},
    {33007, 18266}, {33008, 18267}, {55000, 18271}, {32913, 18097},
};
const MenuText kPopupTexts[] = {{32865, 18204}, {32875, 18033}, {32880, 18039},
                                {32887, 18048}, {32893, 18055}, {32919, 18064}};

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
    lstrcpynA(buffer, text, size);
}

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

void SetTexts(HMENU menu, int edition)
{
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = ::GetSubMenu(menu, i);
        if (sub != nullptr) {
            SetTexts(sub, edition);
            const UINT first = ::GetMenuItemID(sub, 0);
            if (UINT text = TextOf(kPopupTexts, std::size(kPopupTexts), first))
                SetItemText(menu, i, CBCT_ApplicationApp::LoadStringData(text));
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;  // separators stay without text
        UINT text = TextOf(kMenuTexts, std::size(kMenuTexts), id);
        if (id == 32850 && edition == 0)
            text = 18269;
        if (text != 0)
            SetItemText(menu, i, CBCT_ApplicationApp::LoadStringData(text));
    }
}

int PositionOf(HMENU menu, UINT command)
{
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        if (::GetMenuItemID(menu, i) == command)
            return i;
    return -1;
}

}  // namespace

CString CBrowseFrame::GetToolBarKey()
{
    CString key;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr || !app->GetCommonFolderPath(7, key))
        return CString();
    return key + "\\ToolBar";
}

void CBrowseFrame::SetMenuTexts()
{
    HMENU bar = m_pMenuBar != nullptr ? m_pMenuBar->GetMenuHandle() : nullptr;
    if (bar == nullptr)
        return;
    const int edition = m_pApp != nullptr ? m_pApp->GetEditionType() : 1;
    HMENU edit = ::GetSubMenu(bar, 1), tools = ::GetSubMenu(bar, 3), help = ::GetSubMenu(bar, 4);
    if (edition == 0) {
        ::DeleteMenu(edit, 32914, MF_BYCOMMAND);
        ::DeleteMenu(edit, 32862, MF_BYCOMMAND);
        const int capture = PositionOf(tools, 32772);
        if (capture >= 0) {
            ::DeleteMenu(tools, static_cast<UINT>(capture), MF_BYPOSITION);
            ::DeleteMenu(tools, static_cast<UINT>(capture), MF_BYPOSITION);  // its separator
        }
    }
    if (edition == 2) {
        const int update = PositionOf(help, 33007);
        if (update > 0) {
            ::DeleteMenu(help, static_cast<UINT>(update), MF_BYPOSITION);
            ::DeleteMenu(help, static_cast<UINT>(update - 1), MF_BYPOSITION);  // the separator before it
        }
    } else {
        // A new item and a separator before the last item.
        const int last = PositionOf(help, 32913);
        if (last >= 0) {
            ::InsertMenuA(help, static_cast<UINT>(last), MF_BYPOSITION | MF_STRING, 55000, "");
            ::InsertMenuA(help, static_cast<UINT>(last + 1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        }
    }
    SetTexts(bar, edition);
}

void CBrowseFrame::SetDefaultButtons()
{
    const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
    const Button* buttons = viewer ? kViewerButtons : kFullButtons;
    const int count = viewer ? static_cast<int>(std::size(kViewerButtons)) : static_cast<int>(std::size(kFullButtons));
    while (m_wndToolBar.SendMessage(TB_BUTTONCOUNT) > 0)
        m_wndToolBar.SendMessage(TB_DELETEBUTTON, 0);
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        button.iBitmap = buttons[i].image;
        button.idCommand = static_cast<int>(buttons[i].command);
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = buttons[i].command == 0 ? static_cast<BYTE>(TBSTYLE_SEP) : buttons[i].style;
        m_wndToolBar.SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    }
}

void CBrowseFrame::CreateToolBar()
{
    const DWORD barStyle = WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_FLYBY |
                           CBRS_HIDE_INPLACE | CBRS_SIZE_DYNAMIC;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE | CCS_NOPARENTALIGN, barStyle,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
        return;
    m_wndToolBar.SetFrameWnd(this);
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
        saved = ::RegQueryValueExA(key, "Main", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        DWORD type = 0, size = sizeof(iconSize);
        hasSize = ::RegQueryValueExA(key, "MainSize", nullptr, &type, reinterpret_cast<BYTE*>(&iconSize), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD;
        ::RegCloseKey(key);
    }
    // The bar's docking state goes with a saved layout.
    if (saved)
        LoadBarState(kBarStateProfile);
    if (::IsMenu(m_pMenuBar->GetMenuHandle()) && m_pMenu->GetSafeHmenu() == nullptr)
        m_pMenu->Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_BCT_MAINFRAME)));
    m_arrButtonText.RemoveAll();
    const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
    for (UINT text = 18226; text <= 18241; ++text)
        m_arrButtonText.Add(CBCT_ApplicationApp::LoadStringData(text));
    for (UINT text : {18073u, 18074u, 18242u, viewer ? 18270u : 18243u, 18257u, 18258u, 18260u})
        m_arrButtonText.Add(CBCT_ApplicationApp::LoadStringData(text));
    if (hasSize) {
        OnToolBarIconSize(iconSize, 0);
        m_wndToolBar.SetIconOptions(iconSize == 0 ? CBCT_ToolBar::ioSmallIcons : CBCT_ToolBar::ioLargeIcons);
    }
    if (saved) {
        // The control replaces its buttons only when the saved layout can be
        // read; a layout it cannot use leaves the default one.
        TBSAVEPARAMSA params = {HKEY_CURRENT_USER, keyName.GetString(), "Main"};
        const BOOL restored = static_cast<BOOL>(
            m_wndToolBar.SendMessage(TB_SAVERESTOREA, FALSE, reinterpret_cast<LPARAM>(&params)));
        if (!restored || m_wndToolBar.SendMessage(TB_BUTTONCOUNT) == 0)
            SetDefaultButtons();
    }
    SetMenuTexts();
}

LRESULT CBrowseFrame::OnToolBarIconSize(WPARAM size, LPARAM noSave)
{
    if ((size != 0 && size != 1) || m_wndToolBar.GetSafeHwnd() == nullptr)
        return 0;
    const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
    const bool large = size == 1;
    const UINT normal = viewer ? (large ? 1061 : 1063) : (large ? 1006 : 1008);
    const UINT hot = viewer ? (large ? 1064 : 1062) : (large ? 1009 : 1007);
    const int px = large ? 24 : 16;
    HIMAGELIST lists[2] = {};
    const UINT ids[2] = {hot, normal};
    for (int i = 0; i < 2; ++i) {
        HBITMAP bitmap = static_cast<HBITMAP>(
            ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(ids[i]), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (bitmap == nullptr)
            continue;
        lists[i] = ImageList_Create(px, px, ILC_COLOR24 | ILC_MASK, 20, 4);
        ImageList_AddMasked(lists[i], bitmap, RGB(255, 255, 255));
        ::DeleteObject(bitmap);
    }
    // The control does not own its lists: the previous ones go here.
    if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
            m_wndToolBar.SendMessage(TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(lists[0]))))
        ImageList_Destroy(old);
    if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
            m_wndToolBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(lists[1]))))
        if (old != m_wndToolBar.m_hImages)
            ImageList_Destroy(old);
    m_wndToolBar.SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(px, px));
    m_wndToolBar.SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(px + 7, px + 6));
    RecalcLayout();
    if (noSave)
        return 0;
    const CString keyName = GetToolBarKey();
    HKEY key = nullptr;
    if (!keyName.IsEmpty() && ::RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                                nullptr) == ERROR_SUCCESS) {
        const DWORD value = static_cast<DWORD>(size);
        ::RegSetValueExA(key, "MainSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        ::RegCloseKey(key);
    }
    return 0;
}

int CBrowseFrame::ToolTipIndex(UINT command) const
{
    static const MenuText kTips[] = {{32869, 0},  {32868, 1},  {32870, 2},  {32902, 3},  {32915, 4},
                                     {32919, 6},  {32914, 7},  {32861, 8},  {32862, 9},  {32772, 10},
                                     {32855, 11}, {32859, 12}, {32908, 13}, {32909, 14}, {32910, 15},
                                     {32849, 18}, {32850, 19}, {33003, 22}};
    if (command == 32871) {
        const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
        if (!(status & 1))
            return -1;
        return (status & 0x100) ? 21 : 20;
    }
    for (const MenuText& tip : kTips)
        if (tip.command == command)
            return static_cast<int>(tip.text);
    return -1;
}

BOOL CBrowseFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr)
        return CFrameWnd::OnNotify(wParam, lParam, result);
    if (header->idFrom == AFX_IDW_TOOLBAR) {
        switch (header->code) {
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
            const bool viewer = m_pApp != nullptr && m_pApp->GetEditionType() == 0;
            const Button* buttons = viewer ? kViewerButtons : kFullButtons;
            const int count =
                viewer ? static_cast<int>(std::size(kViewerButtons)) : static_cast<int>(std::size(kFullButtons));
            // Past the layout the bar's own answer stands: the customise
            // dialog and the restore ask for buttons until one is refused.
            if (info->iItem < 0 || info->iItem >= count)
                return base;
            CString name;
            if (buttons[info->iItem].command != 0) {
                const UINT command = buttons[info->iItem].command;
                const int index = command == 32871 ? 5 : ToolTipIndex(command);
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
    if (header->code == TTN_NEEDTEXTA) {
        NMTTDISPINFOA* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        const int index = ToolTipIndex(static_cast<UINT>(header->idFrom));
        CopyText(tip->szText, sizeof(tip->szText),
                 index >= 0 && index < m_arrButtonText.GetSize() ? m_arrButtonText[index] : CString());
        tip->lpszText = tip->szText;
        tip->hinst = nullptr;
    }
    return CFrameWnd::OnNotify(wParam, lParam, result);
}

void CBrowseFrame::ToggleCollectionArea()
{
    if (m_pApp == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus(0);
    const int base = (status & 0x400) ? 0x401 : 1;
    m_pApp->SetBrowseStatus(base + ((status & 0x100) ? 0x200 : 0x100));
    HMENU view = m_pMenuBar != nullptr && m_pMenuBar->GetMenuHandle() ? ::GetSubMenu(m_pMenuBar->GetMenuHandle(), 2)
                                                                       : nullptr;
    if (view != nullptr) {
        const int position = PositionOf(view, 32871);
        const bool shown = (m_pApp->GetBrowseStatus(0) & 0x100) != 0;
        if (position >= 0)
            SetItemText(view, position, CBCT_ApplicationApp::LoadStringData(shown ? 18138 : 18137));
    }
}

LRESULT CBrowseFrame::OnInitMenuPopupMsg(WPARAM menu, LPARAM info)
{
    Default();
    if (!HIWORD(info))
        UpdatePopupItems(reinterpret_cast<HMENU>(menu));
    if (!HIWORD(info) && m_pMenu != nullptr) {
        // A borrowed wrapper: the popup stays the menu bar's.
        CMenu popup;
        popup.Attach(reinterpret_cast<HMENU>(menu));
        m_pMenu->OnInitMenuPopup(&popup);
        popup.Detach();
    }
    return 0;
}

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
