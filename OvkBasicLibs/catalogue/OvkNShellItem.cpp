// Shell item services on paths: drive kinds, deletion, unique names,
// special folders, printers, system icons, shortcut targets and drops onto
// shell items. The item ID list helpers are in OvkNShellPidl.cpp.
#include "OvkNShellItem.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "OvkNCatalogueUtil.h"
#include "OvkXShellLink.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "ShellItemLocal.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {
namespace ovkn_shell_item {

// A path counts as taken when its status can be read; the status itself is dropped.
bool Exists(const char* path)
{
    CFileStatus status;
    return OvkYFile::GetStatus(path, status);
}

// Filled on the first call of OvkNIsSpecialFolder (on the interface thread).
std::vector<std::string>* g_specialFolders = nullptr;

// Frees the list when the program's static objects are destroyed. The pointer is set back to null
// so that a call made after that builds a new list instead of reading freed memory.
struct SpecialFoldersOwner {
    ~SpecialFoldersOwner()
    {
        delete g_specialFolders;
        g_specialFolders = nullptr;
    }
} g_specialFoldersOwner;

}  // namespace ovkn_shell_item
}  // namespace

// ---- paths, drives and files ----

int OvkNGetDriveKind(const char* path, const char* secondPath)
{
    if (path == nullptr)
        return kOvkNDriveUnknown;
    const std::string root = OvkNGetRoot(path);
    int kind = kOvkNDriveUnknown;
    // A root of two backslashes and at least one more character is a network path, and its drive
    // type is not asked for.
    if (root.size() > 2 && root[0] == '\\' && root[1] == '\\') {
        kind = kOvkNDriveNetworkPath;
    } else if (!root.empty()) {
        // The root is held without its closing backslash, which the drive type query needs: "C:"
        // is asked about as "C:\".
        switch (OvkNGetDriveType((root + "\\").c_str())) {
        case DRIVE_REMOVABLE:
            kind = kOvkNDriveRemovable;
            break;
        case DRIVE_FIXED:
            kind = kOvkNDriveFixed;
            break;
        case DRIVE_REMOTE:
            kind = kOvkNDriveRemote;
            break;
        case DRIVE_CDROM:
            kind = kOvkNDriveCdRom;
            break;
        case DRIVE_RAMDISK:
            kind = kOvkNDriveRamDisk;
            break;
        default:
            kind = kOvkNDriveUnknown;
            break;
        }
    }
    // The flag is added on top of the drive kind, so a caller has to mask it out before comparing
    // the result with a single kind. The roots are compared without regard to case.
    if (secondPath != nullptr && _stricmp(OvkNGetRoot(secondPath).c_str(), root.c_str()) == 0)
        kind |= kOvkNDriveSameRoot;
    return kind;
}

// Answers 1 only when the shell reports success and no part of the operation was aborted; an empty
// or null path answers 0 without reaching the shell.
int OvkNShellDelete(HWND owner, const char* path, FILEOP_FLAGS flags)
{
    if (path == nullptr || *path == 0)
        return 0;
    // pFrom is a list of names, each closed by a zero, with one more zero after the last. For the
    // four characters of "C:\a" the zero-filled buffer has six bytes, so the copy leaves both
    // zeros standing.
    std::vector<char> from(strlen(path) + 2, 0);  // double terminator
    memcpy(from.data(), path, strlen(path));
    SHFILEOPSTRUCTA op = {};
    op.hwnd = owner;
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = flags;
    // A delete the user or the shell cut short is no success either.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted ? 1 : 0;
}

// Deletes the files that match the pattern and leaves folders alone, without going down into them.
// No match at all answers 0. One failed delete also makes the answer 0, but the remaining files
// are still tried.
int OvkNDeleteFiles(const char* pattern)
{
    if (pattern == nullptr)
        return 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    // The search gives bare file names, and the join below adds no separator, so the folder has to
    // come with its own.
    const CString folder = OvkYFile::GetFolderPath(pattern, true);
    int result = 1;
    do {
        // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on to
        // the next match.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const CString path = folder + data.cFileName;
        CFileStatus status;
        // An unreadable status ends the loop, unlike a failed delete. The break still passes
        // through FindClose, so the search handle is not leaked.
        if (!OvkYFile::GetStatus(path, status)) {
            result = 0;
            break;
        }
        // DeleteFileA refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(path))
            result = 0;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return result;
}

// Tries the plain name first and then numbered ones. With base "New", suffix ".txt" and limit 3
// the candidates are "New.txt", "New (2).txt" and "New (3).txt"; if all three exist the answer is
// empty. The name is only looked up, not created, so another program can still take it before the
// caller does.
CString OvkNMakeUniqueName(const char* base, const char* suffix, int limit)
{
    using namespace ovkn_shell_item;
    if (base == nullptr)
        return CString();
    const char* tail = suffix != nullptr ? suffix : "";
    CString candidate = CString(base) + tail;
    for (int n = 2; Exists(candidate); ++n) {
        if (n > limit)
            return CString();  // callers take an empty name as failure
        // Of the 16 spare bytes, the space, the two parentheses and the closing zero take four.
        // Twelve are left for the number, and a positive int needs ten digits at most.
        std::vector<char> text(strlen(base) + strlen(tail) + 16);
        snprintf(text.data(), text.size(), "%s (%d)%s", base, n, tail);
        candidate = text.data();
    }
    return candidate;
}

// ---- special folders and icons ----

CString OvkNGetSpecialFolderPath(HWND owner, int csidl)
{
    CString result;
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, csidl, &list)) || list == nullptr)
        return result;
    // The list from SHGetSpecialFolderLocation is relative to the desktop, so the desktop folder
    // is the one that can name it.
    IShellFolder* desktop = OvkNGetDesktopFolder();
    char name[MAX_PATH];
    if (desktop != nullptr && OvkNGetDisplayName(desktop, list, SHGDN_FORPARSING, name)) {
        // Folders without a path answer a shell name ("::{...}").
        if (!(name[0] == ':' && name[1] == ':'))
            result = name;
    }
    // There is no early return after the list was obtained: with or without a desktop folder,
    // control comes down here and the list is freed.
    if (desktop != nullptr)
        desktop->Release();
    OvkNFreePidl(list, nullptr);
    return result;
}

// Compares the path with a list that the first call builds and later calls reuse. The owner and
// leaveOutDesktopAndPersonal given in that first call therefore settle the list's content.
BOOL OvkNIsSpecialFolder(HWND owner, const char* path, BOOL leaveOutDesktopAndPersonal)
{
    using namespace ovkn_shell_item;
    if (g_specialFolders == nullptr) {
        g_specialFolders = new std::vector<std::string>;
        std::vector<int> ids;
        if (!leaveOutDesktopAndPersonal) {
            ids.push_back(CSIDL_DESKTOPDIRECTORY);
            ids.push_back(CSIDL_PERSONAL);
        }
        const int rest[] = {CSIDL_FONTS,  CSIDL_NETHOOD,   CSIDL_PROGRAMS, CSIDL_RECENT,
                            CSIDL_SENDTO, CSIDL_STARTMENU, CSIDL_STARTUP,  CSIDL_TEMPLATES};
        ids.insert(ids.end(), rest, rest + sizeof rest / sizeof rest[0]);
        for (int id : ids) {
            // Folders that are missing or have no file path come back empty and are left out, so
            // an empty path cannot match one of them.
            const CString folder = OvkNGetSpecialFolderPath(owner, id);
            if (!folder.IsEmpty())
                g_specialFolders->push_back(Lowered(folder));
        }
    }
    if (path == nullptr)
        return FALSE;
    // Both sides are lowered and compared whole: a subfolder of a special folder, or the same path
    // with an extra backslash at the end, is no match.
    const std::string lowered = Lowered(path);
    for (const std::string& folder : *g_specialFolders)
        if (folder == lowered)
            return TRUE;
    return FALSE;
}

// Fills two parallel arrays, in which the same index means the same printer, and returns their
// length. Failure is -1, while 0 means that no item passed the tests. The arrays are emptied
// before the shell is asked, so a later failure leaves no old names in them.
int OvkNGetPrinterNames(CStringArray* parsingNames, CStringArray* displayNames)
{
    if (parsingNames == nullptr || displayNames == nullptr)
        return -1;
    parsingNames->RemoveAll();
    displayNames->RemoveAll();
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_PRINTERS, &list)) || list == nullptr)
        return -1;
    IShellFolder* printers = OvkNBindToFolder(list, nullptr);
    OvkNFreePidl(list, nullptr);
    if (printers == nullptr)
        return -1;
    IEnumIDList* items = nullptr;
    // EnumObjects may answer S_FALSE, a success code that comes without an enumerator, so the test
    // is for S_OK and not for FAILED.
    if (printers->EnumObjects(GetDesktopWindow(), SHCONTF_NONFOLDERS, &items) != S_OK || items == nullptr) {
        printers->Release();
        return -1;
    }
    LPITEMIDLIST item = nullptr;
    while (items->Next(1, &item, nullptr) == S_OK) {
        // GetAttributesOf reads the wanted bits from this variable and writes its answer into it,
        // so it has to be set afresh for each item.
        ULONG attributes = 0x177;
        LPCITEMIDLIST one = item;
        char parsing[MAX_PATH], display[MAX_PATH];
        // Both names are fetched before either is added; adding them one by one could leave the
        // arrays with different lengths.
        if (SUCCEEDED(printers->GetAttributesOf(1, &one, &attributes)) && (attributes & SFGAO_CANDELETE) != 0 &&
            OvkNGetDisplayName(printers, item, SHGDN_FORPARSING, parsing) &&
            OvkNGetDisplayName(printers, item, SHGDN_NORMAL, display)) {
            parsingNames->Add(parsing);
            displayNames->Add(display);
        }
        OvkNFreePidl(item, nullptr);
    }
    items->Release();
    printers->Release();
    return int(parsingNames->GetSize());
}

// SHGetFileInfoA returns the system image list, which belongs to the system and must not be
// destroyed here. The icon is a new one made from it, and the caller has to free it with
// DestroyIcon.
HICON OvkNGetSystemIcon(int index, BOOL small)
{
    if (index < 0)
        return nullptr;
    SHFILEINFOA info = {};
    const HIMAGELIST list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : 0)));
    if (list == nullptr)
        return nullptr;
    return ImageList_GetIcon(list, index, ILD_NORMAL);
}

// The flags must ask for an icon index, such as SHGFI_SYSICONINDEX. The structure starts zeroed,
// so a failed query answers 0, which is also a valid index.
int OvkNGetFileIconIndex(const char* path, UINT flags)
{
    SHFILEINFOA info = {};
    SHGetFileInfoA(path, 0, &info, sizeof info, flags);
    return info.iIcon;
}

// ---- shortcut files ----

IShellLinkA* OvkNNewShellLink()
{
    return OvkXNewShellLink();
}

CString OvkNGetLinkTarget(const char* shortcut)
{
    return CString(static_cast<const char*>(OvkXGetShortcutTarget(shortcut)));
}

IShellLinkA* OvkNLoadShellLink(const char* shortcut)
{
    return OvkXLoadShellLink(shortcut);
}

CString OvkNGetShellLinkPath(IShellLinkA* link, DWORD flags)
{
    return CString(static_cast<const char*>(OvkXGetShellLinkPath(link, flags)));
}

int OvkNSaveShellLink(IShellLinkA* link, const char* target, const char* shortcut, const char* description)
{
    return OvkXSaveShellLink(link, target, shortcut, description);
}

int OvkNWriteShellLink(IShellLinkA* link, const char* shortcut)
{
    return OvkXSaveShellLinkFile(link, shortcut);
}

int OvkNBindToLinkTarget(const char* shortcut, IShellFolder** folder, LPITEMIDLIST* child)
{
    if (folder == nullptr || child == nullptr)
        return 0;
    *folder = nullptr;
    *child = nullptr;
    IShellLinkA* link = OvkNLoadShellLink(shortcut);
    if (link == nullptr)
        return 0;
    LPITEMIDLIST target = nullptr;
    int answer = 0;
    // GetIDList hands over a list that is ours to free. On success the caller owns the two
    // results: the folder has to be released and the child list freed.
    if (SUCCEEDED(link->GetIDList(&target)) && target != nullptr)
        answer = BindParentAndLast(target, nullptr, folder, child) ? 1 : 0;
    OvkNFreePidl(target, nullptr);
    link->Release();
    return answer;
}

CString OvkNGetLinkFolderTarget(IShellFolder* folder, LPCITEMIDLIST item, IMalloc** allocator)
{
    CString result;
    char name[MAX_PATH];
    if (!OvkNGetDisplayName(folder, item, SHGDN_FORPARSING, name))
        return result;
    IShellLinkA* link = OvkNLoadShellLink(name);
    if (link == nullptr)
        return result;
    LPITEMIDLIST target = nullptr;
    if (SUCCEEDED(link->GetIDList(&target)) && target != nullptr) {
        // The failure value has all bits set, the folder bit among them, so it must be ruled out
        // before that bit is tested. A shortcut to something other than a folder gives an empty
        // result.
        const ULONG attributes = OvkNGetItemAttributes(target, SFGAO_FOLDER, allocator);
        if (attributes != ULONG(-1) && (attributes & SFGAO_FOLDER) != 0)
            result = OvkNGetShellLinkPath(link, SLGP_UNCPRIORITY);
        OvkNFreePidl(target, allocator);
    }
    link->Release();
    return result;
}

// ---- drops ----

int OvkNShellDrop(IDataObject* data, IShellFolder* parent, LPCITEMIDLIST* item, HWND owner, DWORD effect,
                  DWORD keyState, int x, int y, DWORD* effectOut)
{
    if (data == nullptr || parent == nullptr || item == nullptr || owner == nullptr)
        return 0;
    IDropTarget* target = nullptr;
    if (FAILED(parent->GetUIObjectOf(owner, 1, item, IID_IDropTarget, nullptr, reinterpret_cast<void**>(&target))) ||
        target == nullptr)
        return 0;
    POINTL point = {x, y};
    DWORD dropEffect = effect;
    int answer = 0;
    // A drop target expects DragEnter before Drop, as in a drag with the mouse. DragEnter
    // overwrites dropEffect with its own choice, so the full set of allowed effects is put back
    // before Drop.
    if (SUCCEEDED(target->DragEnter(data, keyState, point, &dropEffect))) {
        dropEffect = effect;
        if (SUCCEEDED(target->Drop(data, keyState, point, &dropEffect))) {
            if (effectOut != nullptr)
                *effectOut = dropEffect;
            answer = 1;
        }
    }
    target->Release();
    return answer;
}

// Makes a data object from the source items and drops it through OvkNShellDrop. The items are
// relative to source while the target item is relative to parent, so the two folders may differ.
// The data object is released here whether or not the drop succeeded.
int OvkNShellDropItems(IShellFolder* source, LPCITEMIDLIST* items, int count, IShellFolder* parent, LPCITEMIDLIST* item,
                       HWND owner, DWORD effect, DWORD keyState, int x, int y, DWORD* effectOut)
{
    if (source == nullptr || items == nullptr || parent == nullptr || item == nullptr || owner == nullptr || count < 1)
        return 0;
    IDataObject* data = nullptr;
    if (FAILED(source->GetUIObjectOf(owner, UINT(count), items, IID_IDataObject, nullptr,
                                     reinterpret_cast<void**>(&data))) ||
        data == nullptr)
        return 0;
    const int answer = OvkNShellDrop(data, parent, item, owner, effect, keyState, x, y, effectOut);
    data->Release();
    return answer;
}
