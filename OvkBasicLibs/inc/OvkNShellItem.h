#ifndef OVKNSHELLITEM_H
#define OVKNSHELLITEM_H
// Free helpers over the Windows shell that the browser's windows share:
// item ID list arithmetic on the shell allocator, binding paths and lists to
// shell folders, display names, special folders, system icons, drive kinds,
// shortcut targets, unique file names, shell deletion, and drops onto shell
// items. They keep no state except the process-wide special-folder list.
//
// Every list these functions make comes from the shell allocator and goes
// back to it (OvkNFreePidl). An IMalloc** argument that points to null makes
// the function fetch the allocator for the call and release it again; one
// that points to an allocator lends it. Names are narrow strings in the
// system code page of at most 260 bytes. Called on the interface thread
// with COM initialised.
#include <windows.h>
#include <shlobj.h>

#include "afxcoll.h"
#include "afxstring.h"

// Drive kinds of OvkNGetDriveKind.
enum : int {
    kOvkNDriveUnknown = 0x01,
    kOvkNDriveRemovable = 0x02,
    kOvkNDriveFixed = 0x04,
    kOvkNDriveRemote = 0x08,
    kOvkNDriveCdRom = 0x10,
    kOvkNDriveRamDisk = 0x20,
    kOvkNDriveNetworkPath = 0x40,
    kOvkNDriveSameRoot = 0x80,
};

// Paths, drives and files.
int OvkNGetDriveKind(const char* path, const char* secondPath);
int OvkNShellDelete(HWND owner, const char* path, FILEOP_FLAGS flags);
// Deletes every file (not folder) matching the pattern after clearing its
// attributes: 1 when all went; 0 when nothing matches or a status cannot be
// read (the search stops there).
int OvkNDeleteFiles(const char* pattern);
// base + suffix when free, else the first free "base (n)suffix" for n from
// 2 up to limit; empty when none of them is free or the base is null.
CString OvkNMakeUniqueName(const char* base, const char* suffix, int limit = 10000);

// Special folders and icons.
CString OvkNGetSpecialFolderPath(HWND owner, int csidl);
BOOL OvkNIsSpecialFolder(HWND owner, const char* path, BOOL leaveOutDesktopAndPersonal);
int OvkNGetPrinterNames(CStringArray* parsingNames, CStringArray* displayNames);
HICON OvkNGetSystemIcon(int index, BOOL small);
int OvkNGetFileIconIndex(const char* path, UINT flags);

// Shell folders and item ID lists.
IShellFolder* OvkNGetDesktopFolder();
LPITEMIDLIST OvkNParseDisplayName(HWND owner, const char* path, ULONG* eaten, ULONG* attributes, IShellFolder* folder);
CString OvkNNormalizePath(HWND owner, const char* path, IMalloc** allocator);
// The folder of an absolute list; null on failure (which is shown to the
// user unless reporting is off).
IShellFolder* OvkNBindToFolder(LPCITEMIDLIST list, IMalloc** allocator);
// Whether OvkNBindToFolder shows its failures (on by default).
void OvkNSetShellErrorReporting(BOOL on);
int OvkNBindToParent(HWND owner, const char* path, IMalloc** allocator, IShellFolder** folder, LPITEMIDLIST* child);
int OvkNBindToLinkTarget(const char* shortcut, IShellFolder** folder, LPITEMIDLIST* child);
// The item's name into a buffer of 260 bytes: 1, or 0 on failure.
int OvkNGetDisplayName(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags, char* name);
int OvkNGetPidlPaths(IShellFolder* folder, LPCITEMIDLIST* items, int count, CStringArray* out);
ULONG OvkNGetItemAttributes(LPCITEMIDLIST list, ULONG mask, IMalloc** allocator);
CString OvkNGetLinkFolderTarget(IShellFolder* folder, LPCITEMIDLIST item, IMalloc** allocator);
// One relative item ID per name (full paths), in the names' order, or null
// unless every name is found. Freed with OvkNFreePidlArray.
LPITEMIDLIST* OvkNMakeChildPidls(const CStringArray& names, IShellFolder* folder, HWND owner, DWORD flags);
int OvkNFindFolderByPath(HWND owner, const char* path, IShellFolder* parent, LPCITEMIDLIST item, IShellFolder** folder,
                         LPITEMIDLIST* child);
int OvkNFindChildByName(HWND owner, const char* path, IShellFolder* folder, LPITEMIDLIST* child);

// Item ID list arithmetic.
UINT OvkNGetPidlSize(LPCITEMIDLIST list);  // with the terminator; 0 for null
LPITEMIDLIST OvkNSkipItemID(LPCITEMIDLIST item);
LPITEMIDLIST OvkNGetNextItemID(LPCITEMIDLIST item);
LPITEMIDLIST OvkNFindLastItemID(LPCITEMIDLIST list);
// The first item as a terminated one-item list, on the allocator.
LPITEMIDLIST OvkNCloneItemID(IMalloc* allocator, LPCITEMIDLIST list);
// A copy of the whole list on the allocator; null for a null list.
LPITEMIDLIST OvkNClonePidl(IMalloc* allocator, LPCITEMIDLIST list);
// The first item as a terminated one-item list.
LPITEMIDLIST OvkNCopyItemID(IMalloc** allocator, LPCITEMIDLIST list);
LPITEMIDLIST OvkNClonePidlParent(LPCITEMIDLIST list, IMalloc** allocator);
LPITEMIDLIST OvkNConcatPidls(LPCITEMIDLIST first, LPCITEMIDLIST second, IMalloc** allocator);
void* OvkNAllocShellMemory(UINT bytes);
void OvkNFreePidl(LPITEMIDLIST list, IMalloc** allocator);
void OvkNFreePidlArray(LPITEMIDLIST* lists, int count, IMalloc** allocator);

// Shortcut files (over the catalogue's shell-link helpers).
IShellLinkA* OvkNNewShellLink();
CString OvkNGetLinkTarget(const char* shortcut);
IShellLinkA* OvkNLoadShellLink(const char* shortcut);
CString OvkNGetShellLinkPath(IShellLinkA* link, DWORD flags);
int OvkNSaveShellLink(IShellLinkA* link, const char* target, const char* shortcut, const char* description);
int OvkNWriteShellLink(IShellLinkA* link, const char* shortcut);

// Drops onto shell items: 1 when the drop went through.
int OvkNShellDrop(IDataObject* data, IShellFolder* parent, LPCITEMIDLIST* item, HWND owner, DWORD effect,
                  DWORD keyState, int x, int y, DWORD* effectOut);
int OvkNShellDropItems(IShellFolder* source, LPCITEMIDLIST* items, int count, IShellFolder* parent, LPCITEMIDLIST* item,
                       HWND owner, DWORD effect, DWORD keyState, int x, int y, DWORD* effectOut);

#endif
