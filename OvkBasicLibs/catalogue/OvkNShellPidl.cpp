// Item ID lists: arithmetic on the shell allocator, binding to folders,
// display names and the item IDs of named files.
//
// A list is a run of items, each starting with its 16-bit byte count (the
// count included), ended by a zero count. Its size is 2 plus the items'
// counts.
#include <string.h>

#include <string>

#include "OvkNCatalogueUtil.h"
#include "OvkNShellItem.h"
#include "OvkZString.h"
#include "ShellItemLocal.h"

namespace {
namespace ovkn_shell_pidl {

// Decides whether OvkNBindToFolder shows a message box when it fails; the caller gets null in both
// cases.
BOOL g_reportErrors = TRUE;

// Items are packed without padding, so one may begin at an odd address; memcpy reads the count
// without relying on alignment.
USHORT ItemCount(LPCITEMIDLIST item)
{
    USHORT count = 0;
    memcpy(&count, item, sizeof count);
    return count;
}

// A list of the first bytes of another (whole items) on the allocator, with
// its zero count added; null when the allocator fails.
LPITEMIDLIST CopyTerminated(IMalloc* allocator, LPCITEMIDLIST list, UINT bytes)
{
    // The two extra bytes hold the closing zero count. With bytes 0 the result is a valid empty
    // list of two bytes, which stands for the desktop.
    BYTE* copy = static_cast<BYTE*>(allocator->Alloc(bytes + 2));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, list, bytes);
    copy[bytes] = copy[bytes + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

// The texts were lowered when the entries were added, so a plain strcmp is enough. FindEntry
// searches with the same comparison, and the two must stay in step.
int CompareLowered(const OvkNShellStringArray::Entry* a, const OvkNShellStringArray::Entry* b, void*)
{
    return strcmp(a->text.c_str(), b->text.c_str());
}

// The entry of the work list with the text, or null; entries already taken
// carry index -1.
OvkNShellStringArray::Entry* FindEntry(OvkNShellStringArray& list, const std::string& key)
{
    // Binary search, which needs the list sorted by CompareLowered. An empty list starts with hi
    // at -1 and skips the loop.
    int lo = 0, hi = list.GetSize() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        OvkNShellStringArray::Entry* e = static_cast<OvkNShellStringArray::Entry*>(list.GetAt(mid));
        const int c = strcmp(key.c_str(), e->text.c_str());
        // A taken entry keeps its text and its place, so the order still holds for later searches;
        // only its index tells that it is used up.
        if (c == 0)
            return e->index >= 0 ? e : nullptr;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

}  // namespace ovkn_shell_pidl
}  // namespace

// ---- arithmetic ----

UINT OvkNGetPidlSize(LPCITEMIDLIST list)
{
    if (list == nullptr)
        return 0;
    // Starts with the closing zero count: items of 20 and 30 bytes give 52. An empty list gives 2
    // and a null one 0, so callers that subtract 2 check for null first.
    UINT size = 2;
    for (LPCITEMIDLIST item = list; ovkn_shell_pidl::ItemCount(item) != 0; item = OvkNSkipItemID(item))
        size += ovkn_shell_pidl::ItemCount(item);
    return size;
}

// Steps over one item without looking for the end. On the closing zero count it would return the
// same address again, so loops have to test the count before they step.
LPITEMIDLIST OvkNSkipItemID(LPCITEMIDLIST item)
{
    return reinterpret_cast<LPITEMIDLIST>(
        const_cast<BYTE*>(reinterpret_cast<const BYTE*>(item) + ovkn_shell_pidl::ItemCount(item)));
}

// Unlike OvkNSkipItemID this answers null at the end of the list and does not point at the closing
// zero count.
LPITEMIDLIST OvkNGetNextItemID(LPCITEMIDLIST item)
{
    if (item == nullptr || ovkn_shell_pidl::ItemCount(item) == 0)
        return nullptr;
    LPITEMIDLIST next = OvkNSkipItemID(item);
    return ovkn_shell_pidl::ItemCount(next) != 0 ? next : nullptr;
}

// The result points into the given list and must not be freed on its own. For an empty list it is
// the list itself.
LPITEMIDLIST OvkNFindLastItemID(LPCITEMIDLIST list)
{
    if (list == nullptr)
        return nullptr;
    LPCITEMIDLIST last = list;
    for (LPITEMIDLIST next = OvkNGetNextItemID(last); next != nullptr; next = OvkNGetNextItemID(next))
        last = next;
    return const_cast<LPITEMIDLIST>(last);
}

// Copies only the first item and closes it with a zero count, which makes it a list of its own.
// OvkNClonePidl copies all the items.
LPITEMIDLIST OvkNCloneItemID(IMalloc* allocator, LPCITEMIDLIST list)
{
    if (allocator == nullptr || list == nullptr)
        return nullptr;
    return ovkn_shell_pidl::CopyTerminated(allocator, list, ovkn_shell_pidl::ItemCount(list));
}

LPITEMIDLIST OvkNClonePidl(IMalloc* allocator, LPCITEMIDLIST list)
{
    if (allocator == nullptr || list == nullptr)
        return nullptr;
    return ovkn_shell_pidl::CopyTerminated(allocator, list, OvkNGetPidlSize(list) - 2);
}

LPITEMIDLIST OvkNCopyItemID(IMalloc** allocator, LPCITEMIDLIST list)
{
    if (list == nullptr)
        return nullptr;
    ShellAllocator use(allocator);
    return OvkNCloneItemID(use.Get(), list);
}

// Copies everything before the last item. Items of 20 and 30 bytes give a copy of 20 bytes plus
// the zero count. A list of one item gives an empty list, the desktop; an empty list has no parent
// and gives null.
LPITEMIDLIST OvkNClonePidlParent(LPCITEMIDLIST list, IMalloc** allocator)
{
    if (list == nullptr || ovkn_shell_pidl::ItemCount(list) == 0)
        return nullptr;
    ShellAllocator use(allocator);
    if (use.Get() == nullptr)
        return nullptr;
    const LPCITEMIDLIST last = OvkNFindLastItemID(list);
    const UINT bytes = UINT(reinterpret_cast<const BYTE*>(last) - reinterpret_cast<const BYTE*>(list));
    return ovkn_shell_pidl::CopyTerminated(use.Get(), list, bytes);
}

LPITEMIDLIST OvkNConcatPidls(LPCITEMIDLIST first, LPCITEMIDLIST second, IMalloc** allocator)
{
    if (second == nullptr)
        return nullptr;
    ShellAllocator use(allocator);
    if (use.Get() == nullptr)
        return nullptr;
    // Only the second list keeps its zero count, which then ends the whole. Lists of 52 and 14
    // bytes give 50 + 14 = 64. A null first list counts as empty.
    const UINT a = first != nullptr ? OvkNGetPidlSize(first) - 2 : 0;
    const UINT b = OvkNGetPidlSize(second);
    BYTE* copy = static_cast<BYTE*>(use.Get()->Alloc(a + b));
    if (copy == nullptr)
        return nullptr;
    memset(copy, 0, a + b);
    if (a > 0)
        memcpy(copy, first, a);
    memcpy(copy + a, second, b);
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

// The block is zeroed and comes from the shell allocator, so it must go back there and not to free
// or delete.
void* OvkNAllocShellMemory(UINT bytes)
{
    ShellAllocator use(nullptr);
    if (use.Get() == nullptr)
        return nullptr;
    void* block = use.Get()->Alloc(bytes);
    if (block != nullptr)
        memset(block, 0, bytes);
    return block;
}

// Ignores null, so cleanup code can call it without a test. The list must come from the allocator
// that is used here.
void OvkNFreePidl(LPITEMIDLIST list, IMalloc** allocator)
{
    if (list == nullptr)
        return;
    ShellAllocator use(allocator);
    if (use.Get() != nullptr)
        use.Get()->Free(list);
}

// Frees the lists and then the array that holds them, so the array too must be allocated memory
// from the same allocator. Null entries are skipped, which lets a partly filled array be passed.
void OvkNFreePidlArray(LPITEMIDLIST* lists, int count, IMalloc** allocator)
{
    if (lists == nullptr)
        return;
    ShellAllocator use(allocator);
    if (use.Get() == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (lists[i] != nullptr)
            use.Get()->Free(lists[i]);
    use.Get()->Free(lists);
}

// Splits an absolute list into its parent folder, bound, and a copy of its last item. On success
// the caller has to release the folder and free the child; on failure both are null. An empty list
// fails, since the desktop has no parent.
bool BindParentAndLast(LPCITEMIDLIST list, IMalloc** allocator, IShellFolder** folder, LPITEMIDLIST* child)
{
    *folder = nullptr;
    *child = nullptr;
    LPITEMIDLIST parentList = OvkNClonePidlParent(list, allocator);
    if (parentList == nullptr)
        return false;
    LPITEMIDLIST last = OvkNCopyItemID(allocator, OvkNFindLastItemID(list));
    IShellFolder* parent = OvkNBindToFolder(parentList, allocator);
    OvkNFreePidl(parentList, allocator);
    // Either half can fail alone, so the one that was obtained is given back before the failure is
    // reported.
    if (parent == nullptr || last == nullptr) {
        if (parent != nullptr)
            parent->Release();
        OvkNFreePidl(last, allocator);
        return false;
    }
    *folder = parent;
    *child = last;
    return true;
}

// ---- folders and names ----

IShellFolder* OvkNGetDesktopFolder()
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return nullptr;
    return desktop;
}

// The list returned is relative to folder, or to the desktop when folder is null, and the caller
// frees it. A non-null attributes must hold the wanted bits on entry, because the shell reads it
// before writing its answer.
LPITEMIDLIST OvkNParseDisplayName(HWND owner, const char* path, ULONG* eaten, ULONG* attributes, IShellFolder* folder)
{
    if (path == nullptr)
        return nullptr;
    IShellFolder* parser = folder;
    if (parser == nullptr && (parser = OvkNGetDesktopFolder()) == nullptr)
        return nullptr;
    WCHAR wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
    // A path that fills the buffer would leave no room for its end, so the last place is forced to
    // zero.
    wide[MAX_PATH - 1] = 0;
    ULONG localEaten = 0;
    LPITEMIDLIST list = nullptr;
    if (FAILED(
            parser->ParseDisplayName(owner, nullptr, wide, eaten != nullptr ? eaten : &localEaten, &list, attributes)))
        list = nullptr;
    // Only the desktop folder fetched here is released; a folder passed in keeps the caller's
    // reference.
    if (folder == nullptr)
        parser->Release();
    return list;
}

CString OvkNNormalizePath(HWND owner, const char* path, IMalloc** allocator)
{
    CString result;
    // Parses the path and asks the shell for the name back, which gives the path in the shell's
    // own form. A path the shell cannot parse gives an empty result.
    LPITEMIDLIST list = OvkNParseDisplayName(owner, path, nullptr, nullptr, nullptr);
    if (list == nullptr)
        return result;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    // The parsing name of an absolute list: its last item from its parent.
    if (BindParentAndLast(list, allocator, &parent, &child)) {
        char name[MAX_PATH];
        if (OvkNGetDisplayName(parent, child, SHGDN_FORPARSING, name))
            result = name;
        OvkNFreePidl(child, allocator);
        parent->Release();
    }
    OvkNFreePidl(list, allocator);
    return result;
}

// The setting is global and also covers bindings made indirectly, such as those through
// BindParentAndLast.
void OvkNSetShellErrorReporting(BOOL on)
{
    using namespace ovkn_shell_pidl;
    g_reportErrors = on;
}

// Walks from the desktop down the list, one item at a time, and returns the last folder with a
// reference the caller must release. An empty list gives the desktop itself.
IShellFolder* OvkNBindToFolder(LPCITEMIDLIST list, IMalloc** allocator)
{
    using namespace ovkn_shell_pidl;
    IShellFolder* folder = OvkNGetDesktopFolder();
    HRESULT result = folder != nullptr ? S_OK : E_FAIL;
    if (list == nullptr)
        result = E_INVALIDARG;
    // The result is tested before the item is read. A null list has already set E_INVALIDARG, so
    // ItemCount never sees it.
    for (LPCITEMIDLIST item = list; SUCCEEDED(result) && ItemCount(item) != 0; item = OvkNSkipItemID(item)) {
        // Inside the list an item is followed by the next one and not by a zero count, so each is
        // copied out as a list of its own before the bind.
        LPITEMIDLIST one = OvkNCopyItemID(allocator, item);
        IShellFolder* next = nullptr;
        result = one != nullptr ? folder->BindToObject(one, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&next))
                                : E_OUTOFMEMORY;
        OvkNFreePidl(one, allocator);
        // The old folder is let go once the bind has used it, on failure too, and the next line
        // replaces the pointer at once. The cleanup below therefore cannot release it twice.
        folder->Release();
        folder = SUCCEEDED(result) ? next : nullptr;
        // A success code that comes with a null folder is turned into a failure, or the next pass
        // would call through null.
        if (folder == nullptr && SUCCEEDED(result))
            result = E_FAIL;
    }
    if (FAILED(result)) {
        if (folder != nullptr)
            folder->Release();
        if (g_reportErrors) {
            char text[512] = {};
            // If the system has no text for the code, the code itself is shown, as in "OLE error
            // 0x80004005".
            if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(result), 0,
                               text, sizeof text, nullptr) == 0)
                wsprintfA(text, "OLE error 0x%08lX", static_cast<unsigned long>(result));
            MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
        }
        return nullptr;
    }
    return folder;
}

int OvkNBindToParent(HWND owner, const char* path, IMalloc** allocator, IShellFolder** folder, LPITEMIDLIST* child)
{
    if (folder == nullptr || child == nullptr)
        return 0;
    *folder = nullptr;
    *child = nullptr;
    ShellAllocator use(allocator);
    IMalloc* lent = use.Get();
    if (lent == nullptr)
        return 0;
    LPITEMIDLIST list = OvkNParseDisplayName(owner, path, nullptr, nullptr, nullptr);
    if (list == nullptr)
        return 0;
    // The allocator obtained above is passed on as lent, so the split and the free that follows
    // work with the same one.
    const bool bound = BindParentAndLast(list, &lent, folder, child);
    OvkNFreePidl(list, &lent);
    return bound ? 1 : 0;
}

// The buffer must hold MAX_PATH characters, since no size is passed. It is emptied first, so a
// failure after the null checks leaves an empty string and not old text.
int OvkNGetDisplayName(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags, char* name)
{
    if (folder == nullptr || item == nullptr || name == nullptr)
        return 0;
    name[0] = 0;
    STRRET ret = {};
    if (FAILED(folder->GetDisplayNameOf(item, flags, &ret)))
        return 0;
    // The shell chooses the form of the answer: a wide string it allocated, an offset in bytes
    // from the start of the item, or text inside the structure. Only the first has to be freed.
    switch (ret.uType) {
    case STRRET_WSTR: {
        const int n = WideCharToMultiByte(CP_ACP, 0, ret.pOleStr, -1, name, MAX_PATH, nullptr, nullptr);
        name[MAX_PATH - 1] = 0;
        if (n == 0)
            name[0] = 0;
        // The string is the shell's, given to us: it goes back to its allocator.
        CoTaskMemFree(ret.pOleStr);
        return 1;
    }
    case STRRET_OFFSET:
        lstrcpynA(name, reinterpret_cast<const char*>(item) + ret.uOffset, MAX_PATH);
        return 1;
    case STRRET_CSTR:
        lstrcpynA(name, ret.cStr, MAX_PATH);
        return 1;
    default:
        return 0;
    }
}

int OvkNGetPidlPaths(IShellFolder* folder, LPCITEMIDLIST* items, int count, CStringArray* out)
{
    if (folder == nullptr || items == nullptr || count < 1 || out == nullptr)
        return 0;
    // Names are appended to what the array already holds. A failure stops the loop, but the names
    // added before it stay in the array.
    for (int i = 0; i < count; ++i) {
        char name[MAX_PATH];
        if (!OvkNGetDisplayName(folder, items[i], SHGDN_FORPARSING, name))
            return 0;
        out->Add(name);
    }
    return 1;
}

// Failure is ULONG(-1), which has every bit set, so callers must test for it before looking at
// single bits. An empty list also gives this value, because it has no parent to ask.
ULONG OvkNGetItemAttributes(LPCITEMIDLIST list, ULONG mask, IMalloc** allocator)
{
    ShellAllocator use(allocator);
    IMalloc* lent = use.Get();
    if (lent == nullptr || list == nullptr)
        return ULONG(-1);
    IShellFolder* parent = nullptr;
    LPITEMIDLIST last = nullptr;
    if (!BindParentAndLast(list, &lent, &parent, &last))
        return ULONG(-1);
    ULONG attributes = ULONG(-1);
    ULONG value = mask;
    LPCITEMIDLIST one = last;
    if (SUCCEEDED(parent->GetAttributesOf(1, &one, &value)))
        attributes = value;
    parent->Release();
    OvkNFreePidl(last, &lent);
    return attributes;
}

// Finds the child of folder for each name, so that result[i] belongs to names[i]. The names must
// be full parsing names, though case does not matter. It is all or nothing: one name without a
// match gives null. The caller frees the array and its lists with OvkNFreePidlArray.
LPITEMIDLIST* OvkNMakeChildPidls(const CStringArray& names, IShellFolder* folder, HWND owner, DWORD flags)
{
    using namespace ovkn_shell_pidl;
    const int count = int(names.GetSize());
    if (count < 1 || folder == nullptr)
        return nullptr;
    ShellAllocator use(nullptr);
    IMalloc* lent = use.Get();
    if (lent == nullptr)
        return nullptr;
    LPITEMIDLIST* result = static_cast<LPITEMIDLIST*>(lent->Alloc(sizeof(LPITEMIDLIST) * size_t(count)));
    if (result == nullptr)
        return nullptr;
    IEnumIDList* items = nullptr;
    if (folder->EnumObjects(owner, flags, &items) != S_OK || items == nullptr) {
        lent->Free(result);
        return nullptr;
    }
    // The entries start as null so that OvkNFreePidlArray can skip the unfilled ones if the search
    // fails halfway.
    memset(result, 0, sizeof(LPITEMIDLIST) * size_t(count));
    OvkNShellStringArray work;
    // Each entry carries its place in names, because sorting changes the order. Names "b" and "a"
    // are sorted to "a" with index 1 and "b" with index 0, so the item found for "a" still lands
    // in result[1].
    for (int i = 0; i < count; ++i)
        work.AddEntry(Lowered(names[i]).c_str(), i);
    work.Sort(&CompareLowered, nullptr);
    int remaining = count;
    bool failed = false;
    LPITEMIDLIST item = nullptr;
    while (remaining > 0 && items->Next(1, &item, nullptr) == S_OK) {
        char name[MAX_PATH];
        if (!OvkNGetDisplayName(folder, item, SHGDN_FORPARSING, name)) {
            lent->Free(item);
            failed = true;
            break;
        }
        OvkNShellStringArray::Entry* entry = FindEntry(work, Lowered(name));
        if (entry != nullptr) {
            // The array now owns the item, so it is not freed in this branch. Items that match no
            // name are freed below.
            result[entry->index] = item;
            entry->index = -1;  // taken
            --remaining;
        } else {
            lent->Free(item);
        }
    }
    items->Release();
    if (failed || remaining > 0) {
        OvkNFreePidlArray(result, count, &lent);
        return nullptr;
    }
    return result;
}

int OvkNFindChildByName(HWND owner, const char* path, IShellFolder* folder, LPITEMIDLIST* child)
{
    if (child == nullptr)
        return 0;
    *child = nullptr;
    if (path == nullptr || folder == nullptr)
        return 0;
    IEnumIDList* items = nullptr;
    if (folder->EnumObjects(owner, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items) != S_OK || items == nullptr)
        return 0;
    ShellAllocator use(nullptr);
    LPITEMIDLIST item = nullptr;
    int found = 0;
    // Compares the full parsing name of each child with the path, without regard to case. Here a
    // child whose name cannot be read is skipped, while OvkNMakeChildPidls gives up on one. The
    // matching item passes to the caller and the others are freed.
    while (!found && items->Next(1, &item, nullptr) == S_OK) {
        char name[MAX_PATH];
        if (OvkNGetDisplayName(folder, item, SHGDN_FORPARSING, name) && OvkZMbcs::CompareNoCase(name, path) == 0) {
            *child = item;
            found = 1;
        } else if (use.Get() != nullptr) {
            use.Get()->Free(item);
        }
    }
    items->Release();
    return found;
}

int OvkNFindFolderByPath(HWND owner, const char* path, IShellFolder* parent, LPCITEMIDLIST item, IShellFolder** folder,
                         LPITEMIDLIST* child)
{
    if (folder == nullptr || child == nullptr || path == nullptr || parent == nullptr || item == nullptr)
        return 0;
    *folder = nullptr;
    *child = nullptr;
    // The backslash at the end makes the prefix test below stop at whole folder names: "C:\Ab\" is
    // no prefix of "C:\Abc\", while "C:\Ab" would be one of "C:\Abc".
    std::string target = WithBackslash(path);
    const std::string lowTarget = Lowered(target.c_str());
    IShellFolder* bound = nullptr;
    if (FAILED(parent->BindToObject(item, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&bound))) ||
        bound == nullptr)
        return 0;
    IEnumIDList* items = nullptr;
    if (bound->EnumObjects(owner, SHCONTF_FOLDERS, &items) != S_OK || items == nullptr) {
        bound->Release();
        return 0;
    }
    ShellAllocator use(nullptr);
    int answer = 0;
    LPITEMIDLIST sub = nullptr;
    // Goes down one level per call. For "C:\A\B" starting at the item of "C:\", the child "C:\A"
    // is a prefix, so the search calls itself there. On that level "C:\A\B" matches, and the
    // answer is the folder "C:\A" with the child "B".
    while (items->Next(1, &sub, nullptr) == S_OK) {
        char name[MAX_PATH];
        if (!OvkNGetDisplayName(bound, sub, SHGDN_FORPARSING, name)) {
            if (use.Get() != nullptr)
                use.Get()->Free(sub);
            break;
        }
        const std::string childPath = WithBackslash(name);
        if (Lowered(childPath.c_str()) == lowTarget) {
            // The caller gets a reference of its own, because the one held here is released at the
            // end in every case. The child item is handed over and so not freed.
            bound->AddRef();
            *folder = bound;
            *child = sub;
            answer = 1;
            break;
        }
        // Only one child can lie on the way to the target, so the answer from below it is final
        // and the loop ends.
        if (target.compare(0, childPath.size(), childPath) == 0) {
            answer = OvkNFindFolderByPath(owner, path, bound, sub, folder, child);
            if (use.Get() != nullptr)
                use.Get()->Free(sub);
            break;
        }
        if (use.Get() != nullptr)
            use.Get()->Free(sub);
    }
    items->Release();
    bound->Release();
    return answer;
}
