// Owner-drawn menus with icons, their message window, and the Send To
// submenu rebuilt from the Send To special folder.
#include "OvkNMenu.h"

#include "OvkNFileHelpers.h"
#include "OvkNShellItem.h"
#include "OvkZString.h"

#include <shellapi.h>

#include <cstring>

namespace {
namespace ovkn_menu {

// The menu face: "ＭＳ　Ｐゴシック" in the system code page.
const char kMenuFace[] = "\x82l\x82r\x81@\x82o\x83S\x83V\x83"
                         "b\x83N";
// The shell's Send To item ("送る(&N)", "送る(&T)").
const char kSendToN[] = "\x91\x97\x82\xe9(&N)";
const char kSendToT[] = "\x91\x97\x82\xe9(&T)";

// GrowWidth and DrawItem both use this font, so the measured width fits the drawn text; its height
// of 12 matches the label strip in DrawItem. The caller deletes the font.
HFONT CreateMenuFont()
{
    return ::CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, kMenuFace);
}

// Returns null for an item that is not owner-drawn, because only owner-drawn items carry a record
// pointer in their data here. The type flag has to be requested along with the data for that test
// to work.
OvkNMenuItem* ItemData(HMENU menu, UINT item, BOOL byPosition)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA | MIIM_FTYPE;
    if (!::GetMenuItemInfoA(menu, item, byPosition, &info) || (info.fType & MFT_OWNERDRAW) == 0)
        return nullptr;
    return reinterpret_cast<OvkNMenuItem*>(info.dwItemData);
}

// A record owns its item list and one reference to its folder, and both go with it. Null is
// accepted.
void FreeRecord(OvkNMenuItem* record)
{
    if (record == nullptr)
        return;
    if (record->item != nullptr)
        ::CoTaskMemFree(record->item);
    if (record->folder != nullptr)
        record->folder->Release();
    delete record;
}

// The icon of a record, looked up as the item is drawn; null when none.
HICON RecordIcon(OvkNMenuItem* record)
{
    HICON icon = nullptr;
    // An icon taken from a file has no fallback: if extraction fails, the item is drawn without
    // one. DrawItem destroys whatever handle this function returns.
    if (record->iconFromFile) {
        ::ExtractIconExA(record->path, record->iconIndex, nullptr, &icon, 1);
        return icon;
    }
    // An index below 1 means no usable one has been found yet. A successful lookup stores it in
    // the record: if the shell answers 37, the next drawing skips this block and takes system icon
    // 37 directly.
    if (record->iconIndex < 1 && !record->path.IsEmpty()) {
        CString path = record->path;
        if ((record->attributes & SFGAO_LINK) != 0) {
            // A shortcut shows its target's own icon.
            if (IShellLinkA* link = OvkNLoadShellLink(record->path)) {
                CString target = OvkNGetShellLinkPath(link, SLGP_UNCPRIORITY);
                link->Release();
                // A shortcut without a readable target keeps its own path and so shows its own
                // icon.
                if (!target.IsEmpty())
                    path = target;
            }
        }
        SHFILEINFOA info = {};
        // The first call also asks for the system index so it can be remembered. If it fails, the
        // second asks for the icon alone; the index then stays as it was and the lookup is
        // repeated at the next drawing.
        if (::SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON) != 0) {
            record->iconIndex = info.iIcon;
            icon = info.hIcon;
        } else if (::SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON) != 0) {
            icon = info.hIcon;
        }
    }
    // An index of -1 marks a record without a system icon, so nothing is looked up for it.
    if (icon == nullptr && record->iconIndex != -1)
        icon = OvkNGetSystemIcon(record->iconIndex, TRUE);
    return icon;
}

}  // namespace ovkn_menu
}  // namespace

// Windows sends the measure and draw messages to the window that owns the menu, so a popup shown
// with this window as its owner gets its items drawn by the linked OvkNMenu.
BEGIN_MESSAGE_MAP(OvkNMsgWnd, CWnd)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

void OvkNMsgWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT item)
{
    // The link is null once the menu is being destroyed, and owner-drawn controls send the same
    // message, so both are checked before forwarding.
    if (menu != nullptr && item != nullptr && item->CtlType == ODT_MENU)
        menu->MeasureItem(item);
}

void OvkNMsgWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item)
{
    if (menu != nullptr && item != nullptr && item->CtlType == ODT_MENU)
        menu->DrawItem(item);
}

OvkNMenu::OvkNMenu()
{
    msgWnd.menu = this;
}

OvkNMenu::~OvkNMenu()
{
    // The order matters: the records are reached through the menu handle, so they are freed while
    // it is still attached. Detaching then keeps the base class from destroying a handle that
    // belongs to a parent popup; it is destroyed here only if destroyHandle is set.
    if (m_hMenu != nullptr) {
        FreeItemRecords(m_hMenu);
        HMENU menu = Detach();
        if (destroyHandle)
            ::DestroyMenu(menu);
    }
    // The link is cut before the window goes, so no message arriving during its destruction
    // reaches a half-destroyed menu.
    msgWnd.menu = nullptr;
    if (msgWnd.GetSafeHwnd() != nullptr)
        msgWnd.DestroyWindow();
}

// Covers the items of this one menu and does not descend into submenus. A failed count is -1, and
// the loop then does nothing. Each item's data is zeroed before its record is freed.
void OvkNMenu::FreeItemRecords(HMENU menu)
{
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        OvkNMenuItem* record = ovkn_menu::ItemData(menu, static_cast<UINT>(i), TRUE);
        if (record == nullptr)
            continue;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA;
        ::SetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);  // no dangling data
        ovkn_menu::FreeRecord(record);
    }
}

BOOL OvkNMenu::CreateMsgWnd(CWnd* owner)
{
    // The message window is a child window and needs an existing parent. It is created without the
    // visible style, since it only receives messages.
    if (owner == nullptr || owner->GetSafeHwnd() == nullptr)
        return FALSE;
    RECT rect = {0, 0, 100, 100};
    return msgWnd.Create(nullptr, nullptr, WS_CHILD, rect, owner, kOvkNMsgWndId);
}

// With the owner-draw flag, the menu keeps the pointer as item data and does not read it as text.
// After success the record is reached and freed through the menu; after failure it still belongs
// to the caller.
BOOL OvkNMenu::AppendItem(UINT flags, UINT id, OvkNMenuItem* record)
{
    if (!AppendMenu(flags | MF_OWNERDRAW, id, reinterpret_cast<const char*>(record)))
        return FALSE;
    return TRUE;
}

BOOL OvkNMenu::InsertItem(UINT position, UINT flags, UINT id, OvkNMenuItem* record)
{
    return InsertMenu(position, flags | MF_BYPOSITION | MF_OWNERDRAW, id, reinterpret_cast<const char*>(record));
}

// The width only ever grows, and MeasureItem reports it for each item, so call this for each label
// before the menu is shown. The text is only measured, not drawn, and the icon band is added to
// it.
void OvkNMenu::GrowWidth(HDC dc, const char* label)
{
    if (dc == nullptr || label == nullptr)
        return;
    HFONT font = ovkn_menu::CreateMenuFont();
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT rect = {0, 0, 0, 0};
    ::DrawTextA(dc, label, -1, &rect, DT_CALCRECT);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    int wanted = static_cast<int>(rect.right - rect.left) + kOvkNMenuIconBand;
    if (wanted > width)
        width = wanted;
}

BOOL OvkNMenu::HasItem(UINT id) const
{
    int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(i) == id)
            return TRUE;
    return FALSE;
}

OvkNMenuItem* OvkNMenu::FindItem(UINT id) const
{
    return m_hMenu != nullptr ? ovkn_menu::ItemData(m_hMenu, id, FALSE) : nullptr;
}

// The measure message carries no menu handle, so the item is recognised by its id, which must
// therefore differ between this menu and contextMenu. Unknown ids are passed on; the comparison
// with this prevents endless recursion.
void OvkNMenu::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    if (HasItem(item->itemID)) {
        item->itemHeight = kOvkNMenuItemHeight;
        item->itemWidth = static_cast<UINT>(width);
        return;
    }
    if (contextMenu != nullptr && contextMenu != this)
        contextMenu->MeasureItem(item);
}

void OvkNMenu::DrawItem(LPDRAWITEMSTRUCT item)
{
    // For a menu item, hwndItem holds the menu handle, so ownership can be tested directly here,
    // unlike in MeasureItem.
    if (reinterpret_cast<HMENU>(item->hwndItem) != m_hMenu) {
        if (contextMenu != nullptr && contextMenu != this)
            contextMenu->DrawItem(item);
        return;
    }
    OvkNMenuItem* record = reinterpret_cast<OvkNMenuItem*>(item->itemData);
    if (record == nullptr)
        return;
    HDC dc = item->hDC;
    const BOOL disabled = (item->itemState & ODS_DISABLED) != 0;
    // The mask includes the disabled bit, so an item that is both selected and disabled does not
    // count as selected and gets the normal colours.
    const BOOL selected = (item->itemState & (ODS_SELECTED | ODS_DISABLED)) == ODS_SELECTED;
    COLORREF text = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    COLORREF back = ::GetSysColor(selected ? COLOR_ACTIVECAPTION : COLOR_MENU);
    RECT whole = item->rcItem;
    HBRUSH brush = ::CreateSolidBrush(back);
    ::FillRect(dc, &whole, brush);
    ::DeleteObject(brush);

    RECT label = whole;
    label.left += kOvkNMenuIconBand;
    // Centres a strip of 12 pixels, the font's height, in a taller item: for top 0 and bottom 20
    // the label runs from 4 to 16.
    if (label.bottom - label.top > 12) {
        int top = (label.top + label.bottom - 12) / 2;
        label.top = top;
        label.bottom = top + 12;
    }
    HFONT font = ovkn_menu::CreateMenuFont();
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = ::GetTextColor(dc);
    // A disabled label is drawn twice, first in the light colour one pixel right and down, then in
    // grey on top, which gives the engraved look.
    if (disabled) {
        RECT shadow = label;
        ::OffsetRect(&shadow, 1, 1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
        ::DrawTextA(dc, record->label, -1, &shadow, 0);
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    } else {
        ::SetTextColor(dc, text);
    }
    ::DrawTextA(dc, record->label, -1, &label, 0);
    ::SetTextColor(dc, oldText);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);

    if (HICON icon = ovkn_menu::RecordIcon(record)) {
        // The icon is a 16 by 16 square, 5 pixels from the left and centred vertically; in an item
        // 20 pixels high it starts 2 pixels down. It is fetched for each drawing and destroyed
        // right after.
        int top = whole.top + (whole.bottom - whole.top - 16) / 2;
        ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, whole.left + 5, top, 16, 16,
                     DST_ICON | (disabled ? DSS_DISABLED : 0));
        ::DestroyIcon(icon);
    }
}

// Takes a zero-based position, not a command id, and returns 0 if that item has no complete
// record. File-system folders get a shell copy; other targets get a simulated drop.
int OvkNMenu::SendItemsTo(int position, IShellFolder* source, LPCITEMIDLIST* items, int count, CWnd* owner)
{
    if (position < 0 || position >= GetMenuItemCount())
        return 0;
    OvkNMenuItem* record = ovkn_menu::ItemData(m_hMenu, static_cast<UINT>(position), TRUE);
    if (record == nullptr || record->folder == nullptr || record->item == nullptr)
        return 0;
    // The target: a shortcut's own target, which must still be there (a
    // broken one makes nothing), or the item itself.
    CString targetPath = record->path;
    if ((record->attributes & SFGAO_LINK) != 0) {
        targetPath.Empty();
        if (IShellLinkA* link = OvkNLoadShellLink(record->path)) {
            targetPath = OvkNGetShellLinkPath(link, SLGP_UNCPRIORITY);
            link->Release();
        }
        if (targetPath.IsEmpty() || ::GetFileAttributesA(targetPath) == INVALID_FILE_ATTRIBUTES)
            return 0;
    }
    // An item without a file-system path gives invalid attributes here and so takes the drop route
    // below.
    const DWORD attributes = targetPath.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(targetPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A file-system folder takes a copy of the items through the
        // shell's file operation, as a copy drop onto it does (the folder's
        // own drop handler is not relied on: some shells only stub it).
        CStringArray paths;
        if (OvkNGetPidlPaths(source, items, count, &paths) == 0 || paths.GetSize() == 0)
            return 0;
        int length = 0;
        // The shell expects lists closed by an additional zero character, hence the helper for the
        // single target as well. Both buffers are freed below on either outcome.
        char* from = OvkNMakeFileList(paths, false, &length);
        CStringArray to;
        to.Add(targetPath);
        int toLength = 0;
        char* into = OvkNMakeFileList(to, false, &toLength);
        int answer = 0;
        if (from != nullptr && into != nullptr) {
            SHFILEOPSTRUCTA operation = {};
            operation.hwnd = owner->GetSafeHwnd();
            operation.wFunc = FO_COPY;
            operation.pFrom = from;
            operation.pTo = into;
            operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR;
            // The shell can return 0 although the user cancelled part of the copy, so the abort
            // flag is checked too.
            answer = ::SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted ? 1 : 0;
        }
        delete[] from;
        delete[] into;
        return answer;
    }
    // Any other target (a program, a mail recipient) takes the items as a
    // copy drop with the left button.
    DWORD effect = 0;
    // The drop goes to the shortcut's target through that target's own parent folder. The folder
    // reference and the child list obtained here are released after the drop.
    if ((record->attributes & SFGAO_LINK) != 0) {
        IShellFolder* parent = nullptr;
        LPITEMIDLIST child = nullptr;
        if (OvkNBindToLinkTarget(record->path, &parent, &child) != 1)
            return 0;
        LPCITEMIDLIST target = child;
        int answer = OvkNShellDropItems(source, items, count, parent, &target, owner->GetSafeHwnd(), DROPEFFECT_COPY,
                                        MK_LBUTTON, 0, 0, &effect);
        ::CoTaskMemFree(child);
        parent->Release();
        return answer;
    }
    // Folder and item are only borrowed from the record, so nothing is released here.
    LPCITEMIDLIST target = record->item;
    return OvkNShellDropItems(source, items, count, record->folder, &target, owner->GetSafeHwnd(), DROPEFFECT_COPY,
                              MK_LBUTTON, 0, 0, &effect);
}

// Removing position 0 repeatedly works because the remaining items move up. Records are not freed
// and submenus not destroyed, so call FreeItemRecords first if the items own records. An empty
// menu gives TRUE.
BOOL OvkNMenu::RemoveAllItems()
{
    BOOL done = TRUE;
    while (GetMenuItemCount() > 0)
        done = RemoveMenu(0, MF_BYPOSITION);
    return done;
}

// Returns null if the popup has no Send To submenu; otherwise the caller owns the new menu, which
// may be empty. Delete it while the popup still exists, because its destructor finds the records
// through the submenu's handle.
OvkNMenu* OvkNBuildSendToMenu(CWnd* owner, HMENU popup)
{
    using namespace ovkn_menu;
    if (popup == nullptr)
        return nullptr;
    HMENU sendTo = nullptr;
    int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count && sendTo == nullptr; ++i) {
        HMENU sub = ::GetSubMenu(popup, i);
        if (sub == nullptr)
            continue;
        char text[256] = {};
        ::GetMenuStringA(popup, static_cast<UINT>(i), text, 255, MF_BYPOSITION);
        // Searches within the caption, so further text around the Send To label does not matter.
        if (std::strstr(text, kSendToN) != nullptr || std::strstr(text, kSendToT) != nullptr)
            sendTo = sub;
    }
    if (sendTo == nullptr)
        return nullptr;
    // DeleteMenu knows nothing of item records, so an OvkNMenu built earlier on this submenu has
    // to be deleted before building again.
    while (::GetMenuItemCount(sendTo) > 0)
        ::DeleteMenu(sendTo, 0, MF_BYPOSITION);

    OvkNMenu* menu = new OvkNMenu;
    menu->destroyHandle = FALSE;  // goes with the popup that holds it
    menu->CreateMsgWnd(owner);
    menu->Attach(sendTo);

    // Without an owner the handle is null and GetDC supplies the screen's context, which is enough
    // for measuring labels.
    HWND dcWindow = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(dcWindow);
    if (dc == nullptr)
        return menu;
    IShellFolder* desktop = OvkNGetDesktopFolder();
    LPITEMIDLIST folderList = nullptr;
    IShellFolder* folder = nullptr;
    IEnumIDList* list = nullptr;
    // Each step needs the result of the one before, and the chain stops at the first failure. The
    // enumeration must return exactly S_OK, since S_FALSE also counts as success but comes without
    // a list.
    if (desktop != nullptr && SUCCEEDED(::SHGetSpecialFolderLocation(dcWindow, CSIDL_SENDTO, &folderList)) &&
        SUCCEEDED(desktop->BindToObject(folderList, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))) &&
        folder->EnumObjects(dcWindow, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &list) == S_OK && list != nullptr) {
        UINT id = kOvkNSendToFirstId;
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        while (list->Next(1, &child, &fetched) == S_OK && fetched == 1) {
            char name[MAX_PATH] = {};
            char parsing[MAX_PATH] = {};
            if (!OvkNGetDisplayName(folder, child, SHGDN_NORMAL, name) ||
                !OvkNGetDisplayName(folder, child, SHGDN_FORPARSING, parsing)) {
                // An item without names is left out rather than shown blank.
                ::CoTaskMemFree(child);
                continue;
            }
            OvkNMenuItem* record = new OvkNMenuItem;
            record->label = name;
            record->path = parsing;
            // The mask is both request and answer: it names the attributes wanted, and the result
            // is masked again because a folder may return additional bits.
            ULONG attributes = SFGAO_FOLDER | SFGAO_LINK;
            LPCITEMIDLIST one = child;
            if (SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)))
                record->attributes = attributes & (SFGAO_FOLDER | SFGAO_LINK);
            // Each record holds its own reference, so the folder stays usable after the local one
            // is released at the end. The child list also passes to the record, so it is not freed
            // in this loop once the record holds it.
            folder->AddRef();
            record->folder = folder;
            record->item = child;
            // On failure FreeRecord gives back both the child list and the folder reference. The
            // id has been used up by then, so ids may have gaps.
            if (!menu->AppendItem(MF_STRING, id++, record)) {
                FreeRecord(record);
                continue;
            }
            menu->GrowWidth(dc, record->label);
        }
    }
    // Reached however far the chain got, so each pointer is tested before it is released.
    if (list != nullptr)
        list->Release();
    if (folder != nullptr)
        folder->Release();
    if (folderList != nullptr)
        ::CoTaskMemFree(folderList);
    if (desktop != nullptr)
        desktop->Release();
    ::ReleaseDC(dcWindow, dc);
    return menu;
}
