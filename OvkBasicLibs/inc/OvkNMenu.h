#ifndef OVKNMENU_H
#define OVKNMENU_H
// The browser's right-button menus: owner-drawn menus with icons
// (OvkNMenu and its hidden message window), the shell's context menu of a
// set of items with a rebuilt Send To submenu (OvkNContextMenu), the
// trimming helpers, and the New submenu that creates folders and files from
// the registry's ShellNew entries (OvkNNewObjectMenu). Interface thread only,
// with COM initialised; the shell objects are apartment objects of it.
//
// Command ids of a context menu: 0 nothing chosen; 1 to 4095 the shell's
// own (its command offset is id - 1); 4096 + n the n-th Send To item; above
// that the owner's own items.
#include <windows.h>
#include <shlobj.h>

#include "afxcoll.h"
#include "afxmenu.h"
#include "afxstring.h"
#include "afxtempl.h"
#include "afxwin.h"

class OvkNMenu;
class OvkNContextMenu;

enum : UINT {
    kOvkNShellFirstId = 1,
    kOvkNShellLastId = 4095,
    kOvkNSendToFirstId = 4096,
    kOvkNMsgWndId = 0x1234,
    kOvkNMenuMinWidth = 100,
    kOvkNMenuIconBand = 30,  // label starts this far right; widths add it
    kOvkNMenuItemHeight = 20,
};

// The record behind each owner-drawn item (the item's data); the menu that
// holds the item owns it.
struct OvkNMenuItem {
    CString label;
    CString path;        // parsing name (Send To) or the icon's file
    int iconIndex = -1;  // -1 (and 0): looked up when drawn
    DWORD attributes = 0;
    IShellFolder* folder = nullptr;  // counted reference, or null
    LPITEMIDLIST item = nullptr;     // relative to folder (shell allocator), or null
    BOOL iconFromFile = FALSE;
};

// The menu's own window: owns the tracked popup and hands WM_MEASUREITEM and
// WM_DRAWITEM to the menu.
class OvkNMsgWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    OvkNMenu* menu = nullptr;  // not owned: the menu holding this window

protected:
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
};

class OvkNMenu : public CMenu {
public:
    OvkNMenu();
    // Frees every item record of the handle, detaches the handle (the menu
    // itself is destroyed only when it is not a submenu held by another
    // menu: see DestroyOwnMenu), and destroys the message window.
    ~OvkNMenu() override;

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;

    // The message window as an invisible child of owner; FALSE without one.
    BOOL CreateMsgWnd(CWnd* owner);
    // Appends (or inserts by position) an owner-drawn item taking the record.
    BOOL AppendItem(UINT flags, UINT id, OvkNMenuItem* record);
    BOOL InsertItem(UINT position, UINT flags, UINT id, OvkNMenuItem* record);
    // Grows the width to the label's width + 30, measured in the menu face.
    void GrowWidth(HDC dc, const char* label);
    // The record of an item by command id, null when none.
    OvkNMenuItem* FindItem(UINT id) const;
    BOOL HasItem(UINT id) const;
    // Drops the items onto the Send To target at position (a copy with the
    // left button as key state); 0 when the position is out of range.
    int SendItemsTo(int position, IShellFolder* source, LPCITEMIDLIST* items, int count, CWnd* owner);
    // Removes every item by position 0 (sub-menus are not destroyed).
    BOOL RemoveAllItems();
    // Frees the records of every owner-drawn item of a menu handle.
    static void FreeItemRecords(HMENU menu);

    int width = kOvkNMenuMinWidth;
    OvkNMsgWnd msgWnd;
    OvkNContextMenu* contextMenu = nullptr;  // not owned: the menu owning this one
    // Whether the destructor destroys the handle (a submenu attached inside
    // another popup goes with that popup).
    BOOL destroyHandle = TRUE;
};

class OvkNContextMenu : public OvkNMenu {
public:
    OvkNContextMenu(IContextMenu* shell, HMENU popup, OvkNMenu* sendTo, IShellFolder* folder, LPCITEMIDLIST* items,
                    int count);
    ~OvkNContextMenu() override;

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;

    int FindVerb(const char* verb) const;
    // The item's command string (at most 1,024 bytes) by position
    // (MF_BYPOSITION) or id; empty when there is none.
    CString GetItemVerb(UINT item, UINT flags, UINT type = GCS_VERBA) const;
    BOOL DeleteItem(UINT item, UINT flags);
    UINT TrackMenu(UINT flags, int x, int y, CWnd* owner, const RECT* exclude = nullptr);
    int InvokeMenuCommand(UINT id, CWnd* owner);

    IContextMenu* shellMenu = nullptr;  // counted reference
    HMENU popup = nullptr;              // also this CMenu's handle
    OvkNMenu* sendTo = nullptr;         // in subMenus when set
    IShellFolder* folder = nullptr;     // counted reference
    LPCITEMIDLIST* items = nullptr;     // not owned: the caller's array outlives the menu
    int itemCount = 0;
    // Sub-menus whose items this menu draws; the menu deletes them.
    CTypedPtrArray<CPtrArray, OvkNMenu*> subMenus;

private:
    BOOL IsSendToSubmenu(UINT position) const;
};

// The context menu of count items of folder, or null (nothing to show).
// The caller deletes it; items must outlive it.
OvkNContextMenu* OvkNCreateShellContextMenu(CWnd* owner, IShellFolder* folder, LPCITEMIDLIST* items, int count);
// Rebuilds the popup's Send To submenu as an owner-drawn menu; null when the
// popup has none (the popup is then unchanged).
OvkNMenu* OvkNBuildSendToMenu(CWnd* owner, HMENU popup);
int OvkNRemoveMenuVerbs(OvkNContextMenu* menu, CStringArray* verbs, BOOL removeSendTo);
void OvkNKeepKnownVerbs(OvkNContextMenu* menu);
// Separators at the start, doubled ones and one at the end go; 0 only for
// a null menu.
int OvkNTidyMenuSeparators(CMenu* menu);
int OvkNRunShellContextMenu(CWnd* owner, IShellFolder* folder, LPCITEMIDLIST* items, int count, int x, int y,
                            const CString& verb);
int OvkNRunFilesContextMenu(CWnd* owner, const CStringArray& names, IShellFolder* folder, int x, int y,
                            const CString& verb, DWORD flags);

// The New submenu. ids and keys go in step for every file-type item (the
// folder item, the first id, has no entry).
class OvkNNewObjectMenu : public OvkNMenu {
public:
    int CreateNewObject(UINT id, const char* target, CWnd* owner, CString* created);
    CString GetItemKey(UINT id) const;
    BOOL AppendTypeItem(UINT flags, UINT id, const char* text, const char* key);
    BOOL AppendTypeItem(UINT flags, UINT id, OvkNMenuItem* record, const char* key);
    BOOL InsertTypeItem(UINT flags, UINT position, UINT id, const char* text, const char* key);
    BOOL InsertTypeItem(UINT flags, UINT position, UINT id, OvkNMenuItem* record, const char* key);

    CArray<UINT, UINT> ids;
    CStringArray keys;

private:
    CString ItemName(UINT id) const;
};

// A new New submenu (CreateMenu) whose ids start at firstId; owner-drawn
// when an owner is given. The number of ids used goes to count.
OvkNNewObjectMenu* OvkNCreateNewObjectMenu(UINT firstId, int* count, BOOL folderOnly, CWnd* owner);
BOOL OvkNHasShellNew(const char* extension, CString* key);
BOOL OvkNHasShellNewValue(const char* key);
CString OvkNGetTypeDescription(const char* extension);
CString OvkNReadRegString(const char* key, const char* value, int* found);
DWORD OvkNReadRegDword(const char* key, const char* value);
CString OvkNGetFileTypeName(const char* path, BOOL isPath);
// The command line of a "Command" template: %1 and %2 become the path, in
// quotes unless the template quotes them already; any other insert stays.
CString OvkNFormatNewCommand(const char* command, const char* path);

#endif
