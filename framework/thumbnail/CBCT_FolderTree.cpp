// The plain folder tree of the camera-card import: drives and folders read
// straight from the file system with the shell's small icons. An item that
// may have children carries one empty placeholder child until it is
// expanded; every expansion reads the disk again.
#include "CBCT_FolderTree.h"

#include "OvkZString.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
namespace cbct_folder_tree {

const char kErrorImageList[] = "Cannot retrieve the Handle of SystemImageList!";
const char kErrorDrives[] = "Error Getting Logical DriveStrings!";
const char kErrorFileInfo[] = "Error Gettting SystemFileInfo!";

// The result can take a file name or a search pattern directly. A backslash value that is the
// second byte of a double-byte character is not taken for a separator.
CString FolderWithSlash(const CString& path)
{
    const int n = path.GetLength();
    if (n > 0 && path[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(path, n - 1))
        return path;
    return path + "\\";
}

// Removes every trailing backslash, reading the length anew after each cut: "C:\" becomes "C:",
// and a path of backslashes alone becomes empty.
CString WithoutSlashes(CString path)
{
    for (int n = path.GetLength(); n > 0 && path[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(path, n - 1);
         n = path.GetLength())
        path = path.Left(n - 1);
    return path;
}

bool IsDots(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Strict less-than, as std::sort requires: names that differ only in case compare as equal, and
// neither comes first.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return OvkZMbcs::CompareNoCase(a.c_str(), b.c_str()) < 0;
}

// Windows with redrawing off for as long as they live.
class NoRedraw {
public:
    // Bound to a scope so that drawing comes back on every way out, an early break or return
    // included.
    explicit NoRedraw(HWND window) : m_window(window) { SendMessageA(m_window, WM_SETREDRAW, FALSE, 0); }
    ~NoRedraw()
    {
        SendMessageA(m_window, WM_SETREDRAW, TRUE, 0);
        // Changes made while drawing was off are not painted by themselves, so the whole window is
        // marked for repainting.
        InvalidateRect(m_window, nullptr, TRUE);
    }
    // A copy's destructor would turn drawing on again while the first object still counts on it
    // being off.
    NoRedraw(const NoRedraw&) = delete;
    NoRedraw& operator=(const NoRedraw&) = delete;

private:
    HWND m_window;
};

}  // namespace cbct_folder_tree
}  // namespace

// The control may send the ANSI or the wide form of the notification. One handler serves both, as
// it reads only the item handle, which sits at the same place in either structure.
BEGIN_MESSAGE_MAP(CBCT_FolderTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDEDA, OnItemExpanded)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDEDW, OnItemExpanded)
END_MESSAGE_MAP()

CBCT_FolderTree::~CBCT_FolderTree()
{
    // The system's image list is shared by every window of the process.
    m_ImageList.Detach();
}

// Can be called again at any time: the old items go first and the image list is attached afresh. A
// root path the shell does not know leaves the tree empty but still returns 1, with the reason in
// m_strError.
int CBCT_FolderTree::DisplayTree(CString rootPath, int showFiles)
{
    using namespace cbct_folder_tree;
    if (GetSafeHwnd() == nullptr)
        return 0;
    // Item texts are the pieces GetItemPath joins into a path, so an edited label would make an
    // item point to another folder.
    ModifyStyle(TVS_EDITLABELS, 0);
    DeleteAllItems();
    SHFILEINFOA info = {};
    // With SHGFI_SYSICONINDEX the return value is the handle of the system image list; the drive
    // named here only serves to ask for it.
    m_hSystemImageList = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (m_hSystemImageList == nullptr) {
        m_strError = kErrorImageList;
        return 0;
    }
    // On a second call the object still holds the handle from the first. It has to be let go
    // before Attach, and by Detach, since deleting it would destroy the shared list.
    m_ImageList.Detach();
    m_ImageList.Attach(m_hSystemImageList);
    SetImageList(m_hSystemImageList, TVSIL_NORMAL);
    // Set before any item is added, because HasChildren and FillChildren both read it.
    m_bShowFiles = showFiles;
    if (!rootPath.IsEmpty()) {
        m_strRootPath = FolderWithSlash(rootPath);
        const HTREEITEM root = InsertPathItem(TVI_ROOT, m_strRootPath);
        if (root != nullptr)
            FillChildren(root, m_strRootPath);
    } else {
        m_strRootPath.Empty();
        if (!FillDrives())
            return 0;
    }
    return 1;
}

// Adds one root per drive. Only drives with something to show get a placeholder; nothing below the
// roots is listed until one is expanded.
BOOL CBCT_FolderTree::FillDrives()
{
    using namespace cbct_folder_tree;
    char drives[128] = {};
    const DWORD length = GetLogicalDriveStringsA(sizeof(drives), drives);
    // 0 means failure, and a result larger than the buffer is the size that would have been
    // needed. At 4 bytes a drive, 26 drives and the final null take 105 of the 128 bytes.
    if (length == 0 || length > sizeof(drives)) {
        m_strError = kErrorDrives;
        return FALSE;
    }
    // The strings lie one behind the other, each with its own null, and an empty one ends the
    // list: "C:\" is 3 characters, so the next drive starts 4 bytes on.
    for (const char* drive = drives; *drive != '\0' && drive < drives + sizeof(drives); drive += strlen(drive) + 1) {
        const HTREEITEM item = InsertPathItem(TVI_ROOT, drive);
        if (item != nullptr && HasChildren(drive))
            AddPlaceholder(item);
    }
    return TRUE;
}

// Asks the shell twice, for the normal and for the open icon, and keeps only their indexes in the
// system image list. Either query failing means no item is inserted.
HTREEITEM CBCT_FolderTree::InsertPathItem(HTREEITEM parent, CString path)
{
    using namespace cbct_folder_tree;
    const CString slashed = FolderWithSlash(path);
    SHFILEINFOA info = {};
    if (!SHGetFileInfoA(slashed, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON | SHGFI_SYSICONINDEX)) {
        m_strError = kErrorFileInfo;
        return nullptr;
    }
    const int image = info.iIcon;
    // SHGFI_ICON creates an icon that belongs to the caller. Only the index is used, so the icon
    // is destroyed at once; otherwise each item would leak one.
    if (info.hIcon != nullptr)
        DestroyIcon(info.hIcon);
    info = {};
    if (!SHGetFileInfoA(slashed, 0, &info, sizeof(info),
                        SHGFI_ICON | SHGFI_SMALLICON | SHGFI_OPENICON | SHGFI_SYSICONINDEX)) {
        m_strError = kErrorFileInfo;
        return nullptr;
    }
    const int open = info.iIcon;
    if (info.hIcon != nullptr)
        DestroyIcon(info.hIcon);
    const CString bare = WithoutSlashes(path);
    CString text = bare;
    // A root keeps its whole path as text, "D:\DCIM" for example, while a child shows only its
    // last part, so "D:\DCIM\100" becomes "100". GetItemPath and SelectPath rely on this split.
    if (parent != TVI_ROOT) {
        const int slash = OvkZMbcs::ReverseFindChar(bare, '\\');
        text = slash >= 0 ? bare.Mid(slash + 1) : bare;
    }
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>(static_cast<const char*>(text));
    insert.item.iImage = image;
    insert.item.iSelectedImage = open;
    return InsertItem(&insert);
}

// The one child gives the item something to expand. It must be deleted before real children are
// added, as OnItemExpanded and RefillChildren do.
void CBCT_FolderTree::AddPlaceholder(HTREEITEM item)
{
    InsertItem("", item, TVI_LAST);
}

// Looks only until the first entry that counts, so a large folder is not read through. An empty
// subfolder yields just "." and ".." and gives FALSE, as does a path that cannot be searched.
BOOL CBCT_FolderTree::HasChildren(CString path)
{
    using namespace cbct_folder_tree;
    WIN32_FIND_DATAA data = {};
    // Keeps Windows from showing its own message box for a drive without a medium; the former mode
    // is restored right after the call that could raise it.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE find = FindFirstFileA(FolderWithSlash(path) + "*.*", &data);
    SetErrorMode(oldMode);
    if (find == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL found = FALSE;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            found = !IsDots(data.cFileName);
        else if (m_bShowFiles)
            found = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0;
    } while (!found && FindNextFileA(find, &data));
    FindClose(find);
    return found;
}

// Collects the names first and inserts them sorted, folders before files. It only adds: the caller
// must have removed the old children, or they would appear twice.
void CBCT_FolderTree::FillChildren(HTREEITEM item, CString path)
{
    using namespace cbct_folder_tree;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    WIN32_FIND_DATAA data = {};
    const CString base = FolderWithSlash(path);
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE find = FindFirstFileA(base + "*.*", &data);
    SetErrorMode(oldMode);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const DWORD attributes = data.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (!IsDots(data.cFileName) && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0)
                    folders.push_back(data.cFileName);
            } else if (m_bShowFiles) {
                files.push_back(data.cFileName);
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    std::sort(folders.begin(), folders.end(), LessNoCase);
    std::sort(files.begin(), files.end(), LessNoCase);
    NoRedraw quiet(m_hWnd);
    const HCURSOR oldCursor = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
    for (const std::string& name : folders) {
        const CString child = base + name.c_str();
        const HTREEITEM added = InsertPathItem(item, child);
        // Each subfolder is probed one level down, just enough to know whether it needs a
        // placeholder; its own content waits for its expansion.
        if (added != nullptr && HasChildren(child))
            AddPlaceholder(added);
    }
    for (const std::string& name : files)
        InsertPathItem(item, base + name.c_str());
    SetCursor(oldCursor);
}

// Walks from the item up to its root, putting each text in front: "100", then "DCIM\100", then
// "E:\DCIM\100". A drive item alone gives "E:", and a null item an empty path.
CString CBCT_FolderTree::GetItemPath(HTREEITEM item)
{
    CString path;
    for (HTREEITEM at = item; at != nullptr; at = GetParentItem(at)) {
        const CString text = cbct_folder_tree::WithoutSlashes(GetItemText(at));
        path = path.IsEmpty() ? text : text + "\\" + path;
    }
    return cbct_folder_tree::WithoutSlashes(path);
}

// Arrives after an expansion and after a collapse alike. Both drop the present children; then the
// state decides between reading the folder and putting the placeholder back for the next time.
void CBCT_FolderTree::OnItemExpanded(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const NMTREEVIEWA* view = reinterpret_cast<const NMTREEVIEWA*>(header);
    const HTREEITEM item = view->itemNew.hItem;
    if (item == nullptr)
        return;
    cbct_folder_tree::NoRedraw quiet(m_hWnd);
    for (HTREEITEM child = GetChildItem(item); child != nullptr;) {
        // Fetched before the deletion, since a deleted item can no longer be asked for its
        // sibling.
        const HTREEITEM next = GetNextSiblingItem(child);
        DeleteItem(child);
        child = next;
    }
    if ((GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0) {
        // Read afresh on every expansion: folders made meanwhile appear.
        m_bExpandNotified = TRUE;
        RefillChildren(item);
    } else {
        AddPlaceholder(item);
    }
}

void CBCT_FolderTree::RefillChildren(HTREEITEM item)
{
    for (HTREEITEM child = GetChildItem(item); child != nullptr;) {
        const HTREEITEM next = GetNextSiblingItem(child);
        DeleteItem(child);
        child = next;
    }
    CString path = GetItemPath(item);
    // GetItemPath drops the last backslash, and "E:" by itself means the drive's current folder;
    // "E:\" names its root.
    if (path.GetLength() == 2 && path[1] == ':')
        path += '\\';
    FillChildren(item, path);
}

// Compares in upper case, level by level, and expands each level before its children are searched.
// When a level is missing the result is 0 and the selection is left alone, though the levels
// already opened stay open.
int CBCT_FolderTree::SelectPath(CString path)
{
    using namespace cbct_folder_tree;
    if (GetSafeHwnd() == nullptr || path.IsEmpty())
        return 0;
    CString upper = WithoutSlashes(path);
    upper.MakeUpper();
    // The root whose text starts the path (a drive, or the whole root
    // folder's path) is the first level of the walk.
    HTREEITEM rootItem = nullptr;
    int rootLength = 0;
    for (HTREEITEM root = GetRootItem(); root != nullptr && rootItem == nullptr; root = GetNextSiblingItem(root)) {
        CString text = WithoutSlashes(GetItemText(root));
        text.MakeUpper();
        // The character after the root's text must be a backslash or the end, so the root
        // "D:\DCIM" fits "D:\DCIM\100" but not "D:\DCIM2".
        if (!text.IsEmpty() && upper.Left(text.GetLength()) == text &&
            (upper.GetLength() == text.GetLength() || upper[text.GetLength()] == '\\')) {
            rootItem = root;
            rootLength = text.GetLength();
        }
    }
    const bool underRoot = rootItem != nullptr;
    // The path must exist: a search for "<path>\nul" finds it.
    WIN32_FIND_DATAA data = {};
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE find = FindFirstFileA(WithoutSlashes(path) + "\\nul", &data);
    SetErrorMode(oldMode);
    bool exists = find != INVALID_HANDLE_VALUE;
    if (exists)
        FindClose(find);
    else
        exists = GetFileAttributesA(WithoutSlashes(path) + "\\") != INVALID_FILE_ATTRIBUTES;
    if (!underRoot || !exists)
        return 0;

    // The closing backslash ends the last part like the others. For "E:\DCIM\100\" the root has
    // length 2, so the parts start at 3 and 8, and the walk stops when start reaches the length,
    // 12.
    upper += '\\';
    HTREEITEM found = nullptr;
    HTREEITEM level = nullptr;  // the roots first
    {
        NoRedraw quiet(m_hWnd);
        int start = 0;
        bool first = true;
        while (start < upper.GetLength()) {
            HTREEITEM match = nullptr;
            if (first) {
                match = rootItem;
                start = rootLength + 1;
                first = false;
            } else {
                const int slash = upper.Find('\\', start);
                const CString part = upper.Mid(start, slash - start);
                start = slash + 1;
                for (HTREEITEM child = GetChildItem(level); child != nullptr; child = GetNextSiblingItem(child)) {
                    CString text = WithoutSlashes(GetItemText(child));
                    text.MakeUpper();
                    if (text == part) {
                        match = child;
                        break;
                    }
                }
            }
            if (match == nullptr) {
                found = nullptr;
                break;
            }
            // An item already open is reset first. That removes its children and lets the next
            // expansion notify again; the placeholder gives it something to expand.
            if ((GetItemState(match, TVIS_EXPANDED) & TVIS_EXPANDED) != 0) {
                Expand(match, TVE_COLLAPSE | TVE_COLLAPSERESET);
                AddPlaceholder(match);
            }
            // An expansion asked by message may come without its
            // notification: the children are then read here.
            m_bExpandNotified = FALSE;
            Expand(match, TVE_EXPAND);
            // OnItemExpanded sets the flag during the call above. If it is still FALSE the
            // children were not read, so they are read now and the item is expanded once more.
            if (!m_bExpandNotified) {
                RefillChildren(match);
                Expand(match, TVE_EXPAND);
            }
            found = match;
            level = match;
        }
    }
    if (found == nullptr)
        return 0;
    // The block above has ended by now, so drawing is on again when the selected item is brought
    // into view.
    SelectItem(found);
    return 1;
}
