// The shell's context menu of a set of items: building it with its Send To
// submenu, trimming verbs and separators, tracking, and carrying out the
// chosen command (Send To and a paste back into the cut files' own folder
// are handled here; the rest goes to the shell).
#include "OvkNMenu.h"

#include "afxole.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNDrop.h"
#include "OvkNShellItem.h"
#include "OvkZString.h"

#include <cstring>

namespace {
namespace ovkn_context_menu {

// A failed query answers FALSE, so a position that cannot be read counts as an ordinary item, not
// as a separator.
BOOL IsSeparatorAt(HMENU menu, int position)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    return ::GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) && (info.fType & MFT_SEPARATOR) != 0;
}

// The shell-verb table's names, compared byte for byte.
BOOL IsKnownVerb(const CString& verb)
{
    for (int i = 0; i < kOvkNShellVerbCount; ++i)
        if (std::strcmp(verb, OvkNGetShellVerb(i)) == 0)
            return TRUE;
    return FALSE;
}

// Whether sub is a submenu anywhere below menu.
BOOL HoldsSubmenu(HMENU menu, HMENU sub)
{
    // An invalid menu gives a count of -1, so the loop does not run and the answer is FALSE. Plain
    // items have no submenu handle and are passed over; real submenus are searched to any depth.
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU child = ::GetSubMenu(menu, i);
        if (child != nullptr && (child == sub || HoldsSubmenu(child, sub)))
            return TRUE;
    }
    return FALSE;
}

// The folder part of a path (up to its last backslash), double-byte aware;
// a root keeps its backslash.
CString FolderOf(const CString& path)
{
    // The search goes by characters, because the second byte of a double-byte character can have
    // the same value as a backslash.
    int slash = OvkZMbcs::ReverseFindChar(path, '\\');
    if (slash < 0)
        return CString();
    // For "C:\dir\a.txt" the slash is at 6 and the result is "C:\dir"; for "C:\a.txt" it is at 2,
    // so one more character is kept and the result is "C:\".
    return path.Left(slash > 2 ? slash : slash + 1);
}

// Brings folder paths to one form so that they can be compared. The length test leaves "C:\"
// whole, and the trail-byte test keeps a double-byte character at the end from being cut in half.
CString WithoutTrailingSlash(const CString& path)
{
    int n = path.GetLength();
    if (n > 3 && path[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(path, n - 1))
        return path.Left(n - 1);
    return path;
}

}  // namespace ovkn_context_menu
}  // namespace

// Takes over the caller's reference to the shell menu, which the destructor releases, but adds its
// own reference to the folder. The item array is kept by pointer only, so it must stay valid for
// as long as InvokeMenuCommand may be called.
OvkNContextMenu::OvkNContextMenu(IContextMenu* shell, HMENU popupMenu, OvkNMenu* sendToMenu, IShellFolder* itemFolder,
                                 LPCITEMIDLIST* itemList, int count)
    : shellMenu(shell), popup(popupMenu), sendTo(sendToMenu), folder(itemFolder), items(itemList), itemCount(count)
{
    Attach(popupMenu);
    if (folder != nullptr)
        folder->AddRef();
    // From here the list of sub-menus owns the Send To menu; sendTo is a second pointer to the
    // same object, used to recognise it.
    if (sendTo != nullptr) {
        subMenus.Add(sendTo);
        sendTo->contextMenu = this;
    }
}

OvkNContextMenu::~OvkNContextMenu()
{
    // The sub-menus go first, while the popup still exists and can be searched for their handles.
    // A handle found inside the popup is left alone here, since destroying a menu also destroys
    // the submenus it holds.
    for (INT_PTR i = 0; i < subMenus.GetSize(); ++i) {
        OvkNMenu* sub = subMenus[i];
        // A sub-menu inside the popup goes with the popup.
        if (sub->GetSafeHmenu() != nullptr && popup != nullptr &&
            ovkn_context_menu::HoldsSubmenu(popup, sub->GetSafeHmenu()))
            sub->destroyHandle = FALSE;
        delete sub;
    }
    subMenus.RemoveAll();
    // The object was deleted through the list above, so the pointer is only cleared.
    sendTo = nullptr;
    if (folder != nullptr)
        folder->Release();
    if (shellMenu != nullptr)
        shellMenu->Release();
    // The base frees the popup's records and destroys it.
}

// A measure request carries no menu handle, so the owning sub-menu is found by item ID. IDs that
// this menu knows itself are left without an answer.
void OvkNContextMenu::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    if (HasItem(item->itemID))
        return;  // the shell's own items
    for (INT_PTR i = 0; i < subMenus.GetSize(); ++i) {
        if (subMenus[i]->HasItem(item->itemID)) {
            subMenus[i]->MeasureItem(item);
            return;
        }
    }
}

// For a menu, hwndItem holds the menu's handle, so the sub-menu is matched by handle here and not
// by item ID as in MeasureItem.
void OvkNContextMenu::DrawItem(LPDRAWITEMSTRUCT item)
{
    HMENU menu = reinterpret_cast<HMENU>(item->hwndItem);
    for (INT_PTR i = 0; i < subMenus.GetSize(); ++i) {
        if (subMenus[i]->GetSafeHmenu() == menu) {
            subMenus[i]->DrawItem(item);
            return;
        }
    }
}

CString OvkNContextMenu::GetItemVerb(UINT item, UINT flags, UINT type) const
{
    // By position, an item that opens a submenu has the ID -1. Such items, and IDs outside the
    // shell's range, give an empty verb.
    UINT id = (flags & MF_BYPOSITION) != 0 ? GetMenuItemID(static_cast<int>(item)) : item;
    if (shellMenu == nullptr || id == static_cast<UINT>(-1) || id < kOvkNShellFirstId || id > kOvkNShellLastId)
        return CString();
    char verb[1025] = {};
    // The shell counts its commands from 0, so the first ID given to QueryContextMenu is taken
    // off. The Unicode bit is cleared because the buffer holds single-byte characters, and the
    // spare last byte guarantees a terminator.
    if (FAILED(shellMenu->GetCommandString(id - kOvkNShellFirstId, type & ~GCS_UNICODE, nullptr, verb, 1024)))
        return CString();
    verb[1024] = 0;
    return CString(verb);
}

// Gives the position of the first match, or -1. The compare is case-sensitive, and an item without
// a verb reads as an empty string.
int OvkNContextMenu::FindVerb(const char* verb) const
{
    if (verb == nullptr)
        return -1;
    int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(GetItemVerb(static_cast<UINT>(i), MF_BYPOSITION), verb) == 0)
            return i;
    return -1;
}

// The submenu is known by its handle, so the wording of its item does not matter.
BOOL OvkNContextMenu::IsSendToSubmenu(UINT position) const
{
    return sendTo != nullptr && sendTo->GetSafeHmenu() != nullptr &&
           ::GetSubMenu(m_hMenu, static_cast<int>(position)) == sendTo->GetSafeHmenu();
}

// Use this instead of DeleteMenu on a shell menu: when the Send To item goes, its wrapper object
// must go as well, or sendTo and the list would keep pointing to a menu that no longer exists. The
// wrapper is recognised only when the item is given by position.
BOOL OvkNContextMenu::DeleteItem(UINT item, UINT flags)
{
    if ((flags & MF_BYPOSITION) != 0 && IsSendToSubmenu(item)) {
        for (INT_PTR i = 0; i < subMenus.GetSize(); ++i) {
            if (subMenus[i] == sendTo) {
                subMenus.RemoveAt(i);
                break;
            }
        }
        sendTo->destroyHandle = FALSE;  // DeleteMenu destroys it below
        delete sendTo;
        sendTo = nullptr;
    }
    return DeleteMenu(item, flags);
}

// The tracking window receives the measure and draw messages of owner-drawn items, so a sub-menu's
// own message window is preferred, Send To first, and the owner is used only when there is none.
// TPM_RETURNCMD makes the result the chosen ID, or 0 when the menu is dismissed.
UINT OvkNContextMenu::TrackMenu(UINT flags, int x, int y, CWnd* owner, const RECT* exclude)
{
    CWnd* window = owner;
    if (sendTo != nullptr && sendTo->msgWnd.GetSafeHwnd() != nullptr) {
        window = &sendTo->msgWnd;
    } else {
        for (INT_PTR i = 0; i < subMenus.GetSize(); ++i) {
            if (subMenus[i]->msgWnd.GetSafeHwnd() != nullptr) {
                window = &subMenus[i]->msgWnd;
                break;
            }
        }
    }
    return static_cast<UINT>(TrackPopupMenu(flags | TPM_RETURNCMD, x, y, window, exclude));
}

// Answers 1 when the shell accepted the command, and 0 for no choice, a failure or a paste settled
// here; a Send To choice answers whatever SendItemsTo returns.
int OvkNContextMenu::InvokeMenuCommand(UINT id, CWnd* owner)
{
    using namespace ovkn_context_menu;
    // IDs above the shell's range belong to Send To and are passed on as an index counted from its
    // first ID.
    if (id > kOvkNShellLastId && sendTo != nullptr)
        return sendTo->SendItemsTo(static_cast<int>(id - kOvkNSendToFirstId), folder, items, itemCount, owner);
    if (id == 0 || id > kOvkNShellLastId || shellMenu == nullptr)
        return 0;
    char verb[260] = {};
    // A command whose verb cannot be read is still invoked below; it just cannot match "paste".
    if (FAILED(shellMenu->GetCommandString(id - kOvkNShellFirstId, GCS_VERBA, nullptr, verb, sizeof(verb))))
        verb[0] = 0;
    verb[sizeof(verb) - 1] = 0;
    CStringArray paths;
    OvkNGetPidlPaths(folder, items, itemCount, &paths);

    // Only a paste onto a single item is looked at, because that item is then the target folder.
    if (std::strcmp(verb, "paste") == 0 && paths.GetSize() == 1) {
        COleDataObject data;
        CStringArray files;
        DWORD effect = 0xFFFF;
        BOOL read = FALSE;
        if (data.AttachClipboard()) {
            effect = OvkNGetPreferredDropEffect(&data);
            DWORD allowed = 0;
            read = OvkNGetDropFiles(&data, &files, &allowed);
            data.Release();
        }
        if (read && (effect & DROPEFFECT_MOVE) != 0 && files.GetSize() > 0) {
            // Files cut from this very folder stay where they are: only the
            // clipboard is emptied.
            CString target = WithoutTrailingSlash(paths[0]);
            // The folder of the first file stands for the whole set. With "C:\work\a.txt" cut and
            // "C:\work\" as the target, both sides become "C:\work" and the paste ends here.
            CString source = WithoutTrailingSlash(FolderOf(files[0]));
            // If the clipboard cannot be opened, the paste goes on to the shell like any other
            // command.
            if (OvkZMbcs::CompareNoCase(source, target) == 0 && ::OpenClipboard(owner->GetSafeHwnd())) {
                ::EmptyClipboard();
                ::CloseClipboard();
                return 0;
            }
        }
    }

    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof(info);  // native size on x64
    info.hwnd = owner->GetSafeHwnd();
    // A verb pointer that holds just a small number names the command by its offset, the same one
    // GetCommandString was given.
    info.lpVerb = MAKEINTRESOURCEA(id - kOvkNShellFirstId);
    info.nShow = SW_SHOWNORMAL;
    return SUCCEEDED(shellMenu->InvokeCommand(&info)) ? 1 : 0;
}

// Answers null on failure, with whatever was made so far released. On success the caller deletes
// the menu and must keep the item array alive until then.
OvkNContextMenu* OvkNCreateShellContextMenu(CWnd* owner, IShellFolder* folder, LPCITEMIDLIST* items, int count)
{
    if (folder == nullptr || items == nullptr || count < 1)
        return nullptr;
    IContextMenu* shell = nullptr;
    if (FAILED(folder->GetUIObjectOf(nullptr, static_cast<UINT>(count), items, IID_IContextMenu, nullptr,
                                     reinterpret_cast<void**>(&shell))) ||
        shell == nullptr)
        return nullptr;
    HMENU popup = ::CreatePopupMenu();
    if (popup == nullptr) {
        shell->Release();
        return nullptr;
    }
    // The ID range given here is what GetItemVerb and InvokeMenuCommand later rely on to tell the
    // shell's commands from the Send To items.
    if (FAILED(shell->QueryContextMenu(popup, 0, kOvkNShellFirstId, kOvkNShellLastId, CMF_NORMAL))) {
        ::DestroyMenu(popup);
        shell->Release();
        return nullptr;
    }
    OvkNMenu* sendTo = OvkNBuildSendToMenu(owner, popup);
    return new OvkNContextMenu(shell, popup, sendTo, folder, items, count);
}

// Answers 0 for a null menu, 1 for an empty one, and otherwise whether the last item looked at
// could be queried.
int OvkNRemoveMenuVerbs(OvkNContextMenu* menu, CStringArray* verbs, BOOL removeSendTo)
{
    if (menu == nullptr)
        return 0;
    int answer = 1;
    BOOL afterSeparator = FALSE;
    int position = 0;
    while (position < menu->GetMenuItemCount()) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        answer = menu->GetMenuItemInfo(static_cast<UINT>(position), &info, TRUE) ? 1 : 0;
        const BOOL separator = (info.fType & MFT_SEPARATOR) != 0;
        // A separator goes when the last item kept was one too. With separator, "open", separator
        // and "open" removed, the second separator goes as well; one at the very start stays.
        BOOL remove = separator && afterSeparator;
        if (!remove && removeSendTo && menu->sendTo != nullptr && info.hSubMenu == menu->sendTo->GetSafeHmenu())
            remove = TRUE;
        if (!remove && !separator && verbs != nullptr) {
            CString verb = menu->GetItemVerb(static_cast<UINT>(position), MF_BYPOSITION);
            for (INT_PTR i = 0; i < verbs->GetSize() && !remove; ++i)
                remove = !verb.IsEmpty() && std::strcmp(verb, (*verbs)[i]) == 0;
        }
        if (remove) {
            // The next item moves into this position, so the position is not advanced.
            menu->DeleteItem(static_cast<UINT>(position), MF_BYPOSITION);
            continue;
        }
        afterSeparator = separator;
        ++position;
    }
    return answer;
}

void OvkNKeepKnownVerbs(OvkNContextMenu* menu)
{
    if (menu == nullptr)
        return;
    BOOL afterSeparator = FALSE;
    int position = 0;
    while (position < menu->GetMenuItemCount()) {
        const BOOL separator = ovkn_context_menu::IsSeparatorAt(menu->GetSafeHmenu(), position);
        // Submenus have no verb of their own, so they are tested as an empty name.
        BOOL keep = separator ? !afterSeparator
                              : ovkn_context_menu::IsKnownVerb(menu->GetItemVerb(position, MF_BYPOSITION));
        if (!keep) {
            menu->DeleteItem(static_cast<UINT>(position), MF_BYPOSITION);
            continue;
        }
        afterSeparator = separator;
        ++position;
    }
}

// Leaves no separator at the start, at the end or next to another. Separator, A, separator,
// separator, B, separator becomes A, separator, B.
int OvkNTidyMenuSeparators(CMenu* menu)
{
    if (menu == nullptr || menu->GetSafeHmenu() == nullptr)
        return 0;
    HMENU handle = menu->GetSafeHmenu();
    BOOL afterSeparator = TRUE;  // a separator at the start goes
    int position = 0;
    while (position < menu->GetMenuItemCount()) {
        const BOOL separator = ovkn_context_menu::IsSeparatorAt(handle, position);
        if (separator && afterSeparator) {
            menu->DeleteMenu(static_cast<UINT>(position), MF_BYPOSITION);
            continue;
        }
        afterSeparator = separator;
        ++position;
    }
    // The loop leaves no two separators together, so at most one can remain at the end and a
    // single test is enough.
    int count = menu->GetMenuItemCount();
    if (count > 0 && ovkn_context_menu::IsSeparatorAt(handle, count - 1))
        menu->DeleteMenu(static_cast<UINT>(count - 1), MF_BYPOSITION);
    return 1;
}

// An empty verb shows the menu at the given point; "default" runs the shell's default item and any
// other verb the item carrying it, both without showing anything. A verb that is not found leaves
// the ID at 0, which invokes nothing.
int OvkNRunShellContextMenu(CWnd* owner, IShellFolder* folder, LPCITEMIDLIST* items, int count, int x, int y,
                            const CString& verb)
{
    OvkNContextMenu* menu = OvkNCreateShellContextMenu(owner, folder, items, count);
    if (menu == nullptr)
        return 0;
    UINT id = 0;
    if (verb.IsEmpty()) {
        id = menu->TrackMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, owner);
    } else if (std::strcmp(verb, "default") == 0) {
        int n = menu->GetMenuItemCount();
        for (int i = 0; i < n; ++i) {
            if ((menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MFS_DEFAULT) != 0) {
                id = menu->GetMenuItemID(i);
                break;
            }
        }
    } else {
        int position = menu->FindVerb(verb);
        if (position >= 0)
            id = menu->GetMenuItemID(position);
    }
    // An item that opens a submenu has the ID -1. Unsigned, that lies above the shell's range and
    // would be taken for a Send To item.
    if (id == static_cast<UINT>(-1))
        id = 0;
    int answer = menu->InvokeMenuCommand(id, owner);
    delete menu;
    return answer;
}

int OvkNRunFilesContextMenu(CWnd* owner, const CStringArray& names, IShellFolder* folder, int x, int y,
                            const CString& verb, DWORD flags)
{
    LPITEMIDLIST* items = OvkNMakeChildPidls(names, folder, owner->GetSafeHwnd(), flags);
    if (items == nullptr)
        return 0;
    const int count = static_cast<int>(names.GetSize());
    int answer = OvkNRunShellContextMenu(owner, folder, const_cast<LPCITEMIDLIST*>(items), count, x, y, verb);
    IMalloc* allocator = nullptr;
    // Freed only after the call above has deleted its menu, because the menu works on this very
    // array and not on a copy.
    OvkNFreePidlArray(items, count, &allocator);
    return answer;
}
