// The folder tree's folder commands: the context menu, cut and copy to the
// clipboard in the shell's format, paste, delete to the recycle bin, rename
// in place and new folder.
#include "CBCT_FileTree.h"

#include "CAppImagePaneHost.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_CalcInternal.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CommandRes.h"
#include "OvkNDrop.h"
#include "OvkNShellItem.h"
#include "OvkNThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkZString.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace {
namespace cbct_file_tree_commands {

// RegisterClipboardFormatA gives the same number for the same string in every program of the
// session, so cut or copy can be exchanged with the shell. CopyClipboard and PasteClipboard must
// use this one spelling.
const char kPreferredDropEffect[] = "Preferred DropEffect";

// Texts of the context menu, in menu order, with their commands.
struct MenuEntry {
    // A string number for LoadStringData; 0 makes BuildContextMenu append a separator and ignore
    // the command.
    UINT text;
    UINT command;
};
// A command added here also needs a case in OnCmdMsg, both in its test for own commands and in its
// switch, and falls under the paste and new folder rule in BuildContextMenu unless it gets its own
// case there.
const MenuEntry kMenu[] = {
    {19016, kBCT_TreeCmdCut},
    {19017, kBCT_TreeCmdCopy},
    {19018, kBCT_TreeCmdPaste},
    {0, 0},
    {19019, kBCT_TreeCmdDelete},
    {19020, kBCT_TreeCmdRename},
    {0, 0},
    {19021, kBCT_TreeCmdNewFolder},
};

// Compares the text alone: a short and a long name of one file, or paths that differ by a final
// backslash, count as different. Folder callers therefore bring both sides through
// WithTrailingSlash first.
bool SamePathNoCase(const CString& a, const CString& b)
{
    return OvkZMbcs::CompareNoCase(a, b) == 0;
}

// True for files and folders alike. A path whose attributes can't be read for another reason, such
// as an unreachable share, also counts as absent.
bool Exists(const CString& path)
{
    return !path.IsEmpty() && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolderPath(const CString& path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // The failure value has all bits set, directory bit included, so it must be ruled out before
    // the bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path with one final backslash.
CString WithTrailingSlash(const CString& path)
{
    const int n = path.GetLength();
    // In a double-byte code page the second byte of a character can be 0x5C, the code of a
    // backslash. Such a byte is part of a name, so a separator is still added after it. An empty
    // path becomes a single backslash.
    if (n > 0 && path[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(path, n - 1))
        return path;
    return path + "\\";
}

// Builds the CF_HDROP data for one path. The caller owns the block until SetClipboardData accepts
// it; null means that the allocation or the lock failed.
HGLOBAL MakeDropBlock(const CString& path)
{
    // DROPFILES (20 bytes, list at 20, not wide), the path, two zero bytes.
    const SIZE_T size = 20 + SIZE_T(path.GetLength()) + 2;
    // The zero fill supplies the two closing zero bytes and leaves fWide at 0, which marks the
    // list as ANSI. For "C:\Work" the size is 20 + 7 + 2 = 29: the path fills bytes 20 to 26, the
    // zeros are bytes 27 and 28.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE* bytes = block != nullptr ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (bytes == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
    DROPFILES* header = reinterpret_cast<DROPFILES*>(bytes);
    header->pFiles = 20;
    memcpy(bytes + 20, static_cast<const char*>(path), SIZE_T(path.GetLength()));
    GlobalUnlock(block);
    return block;
}

// Ownership is as for MakeDropBlock: the caller frees the block unless the clipboard has taken it.
HGLOBAL MakeEffectBlock(DWORD effect)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    DWORD* value = block != nullptr ? static_cast<DWORD*>(GlobalLock(block)) : nullptr;
    if (value == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
    *value = effect;
    GlobalUnlock(block);
    return block;
}

// The paths of a CF_HDROP block, read within the block's own size: a block
// shorter than its header or whose list lies outside it gives none.
void ReadDropBlock(HGLOBAL block, CStringArray* paths)
{
    paths->RemoveAll();
    const SIZE_T size = block != nullptr ? GlobalSize(block) : 0;
    // The block may come from another program, so its size is tested before any header field is
    // read.
    if (size < sizeof(DROPFILES))
        return;
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    if (bytes == nullptr)
        return;
    const DROPFILES* header = reinterpret_cast<const DROPFILES*>(bytes);
    // The list has to start behind the header and inside the block. The splitter gets the number
    // of bytes left, so a list without its closing zeros still has an end: a block of 29 bytes
    // with its list at 20 passes 9.
    if (header->pFiles >= sizeof(DROPFILES) && header->pFiles < size)
        OvkNSplitFileList(bytes + header->pFiles, size - header->pFiles, paths, header->fWide);
    GlobalUnlock(block);
    // Paths longer than the system's limit are not files of this machine.
    for (INT_PTR i = paths->GetSize() - 1; i >= 0; --i)
        if (paths->GetAt(i).IsEmpty() || paths->GetAt(i).GetLength() >= MAX_PATH)
            paths->RemoveAt(i);
}

// The 32-bit value of a "Preferred DropEffect" block; copy when the block is
// missing or shorter than 4 bytes (a paste never removes sources it was not
// told to move).
DWORD ReadEffectBlock(HGLOBAL block)
{
    if (block == nullptr || GlobalSize(block) < 4)
        return DROPEFFECT_COPY;
    const DWORD* value = static_cast<const DWORD*>(GlobalLock(block));
    if (value == nullptr)
        return DROPEFFECT_COPY;
    const DWORD effect = *value;
    GlobalUnlock(block);
    return effect;
}

// One shell operation on a folder to an explicit new path, silent.
bool FolderOperation(HWND owner, UINT function, const CString& source, const CString& target)
{
    // SHFileOperation reads lists of names, each ended by a zero and the whole by one more.
    // Without the second zero it would read on past the path for further names.
    std::vector<char> from(static_cast<const char*>(source), static_cast<const char*>(source) + source.GetLength());
    from.push_back('\0');
    from.push_back('\0');
    std::vector<char> to(static_cast<const char*>(target), static_cast<const char*>(target) + target.GetLength());
    to.push_back('\0');
    to.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.hwnd = owner;
    op.wFunc = function;
    op.pFrom = from.data();
    op.pTo = to.data();
    // With these flags the shell asks nothing and shows no error, so the result is the one sign of
    // failure. TransferPath makes sure beforehand that the target doesn't exist, as no overwrite
    // question would appear.
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_NOCONFIRMATION;
    // A zero return isn't enough: an operation can return zero and still have been aborted in
    // part, which the second test catches.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

// The wait cursor while a long operation runs.
class WaitCursor {
public:
    // The cursor goes back in the destructor, so the early returns of the commands restore it too.
    WaitCursor() : m_old(SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)))) { }
    ~WaitCursor() { SetCursor(m_old); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_old;
};

}  // namespace cbct_file_tree_commands
}  // namespace

// ---- context menu ----

HMENU CBCT_FileTree::BuildContextMenu(HTREEITEM item)
{
    using namespace cbct_file_tree_commands;
    // Paths and rules below depend on the shell data of the item, so an item without a record gets
    // no menu.
    if (item == nullptr || GetItemRecord(item) == nullptr)
        return nullptr;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    const CString path = GetFullPath(item);
    const bool root = item == m_hRoot || item == m_hMyComputer;
    // Drive and share roots can be copied from but not cut, deleted or renamed. For "C:\", if it
    // isn't a top-level item, those three are grey while copy, paste and new folder stay usable.
    const bool fixedRoot = root || BCT_IsDriveRoot(path) || BCT_IsShareRoot(path);
    // Text without a backslash is a display name, not a file system path, so every command is grey
    // for it.
    const bool all = path.Find('\\') < 0 || IsTopLevel(item);
    for (const MenuEntry& entry : kMenu) {
        if (entry.text == 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        bool disabled = all;
        switch (entry.command) {
        case kBCT_TreeCmdCut:
        case kBCT_TreeCmdDelete:
        case kBCT_TreeCmdRename:
            disabled = disabled || fixedRoot;
            break;
        case kBCT_TreeCmdCopy:
            disabled = disabled || root;
            break;
        default:  // paste, new folder
            disabled = disabled || item == m_hMyComputer;
            break;
        }
        const CString text = CBCT_ApplicationApp::LoadStringData(entry.text);
        AppendMenuA(menu, MF_STRING | (disabled ? MF_GRAYED : 0), entry.command, text);
    }
    return menu;
}

void CBCT_FileTree::OnContextMenu(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (!m_bEnableDrag || m_pTreeCtrl == nullptr)
        return;
    // The drop-highlighted item goes first here because a right click highlights an item without
    // selecting it.
    const HTREEITEM item = CommandItem(nullptr);
    if (item == nullptr)
        return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    POINT client = cursor;
    m_pTreeCtrl->ScreenToClient(&client);
    // The hit test only confirms that the cursor is over some item; the menu still acts on the
    // item found above. A click on the empty area opens nothing.
    if (m_pTreeCtrl->HitTest(client, nullptr) == nullptr || GetItemRecord(item) == nullptr)
        return;
    NotifyOwner(kOvkNTreeBeforeShell, 0);
    // The last menu is kept until the next one is built, as its command arrives by message after
    // TrackPopupMenu has returned.
    if (m_hContextMenu != nullptr)
        DestroyMenu(m_hContextMenu);
    m_hContextMenu = BuildContextMenu(item);
    if (m_hContextMenu != nullptr) {
        // The choice comes back as WM_COMMAND (OnCmdMsg) for this item.
        m_hContextItem = item;
        TrackPopupMenu(m_hContextMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    }
    NotifyOwner(kOvkNTreeAfterShell, 0);
    MakeFolderPaneCurrent();
}

BOOL CBCT_FileTree::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    const bool ours = id == kBCT_TreeCmdCut || id == kBCT_TreeCmdCopy || id == kBCT_TreeCmdPaste ||
                      id == kBCT_TreeCmdDelete || id == kBCT_TreeCmdRename || id == kBCT_TreeCmdNewFolder;
    // Code 0 is the command itself. Other codes, such as the update of a command's state, go to
    // the base.
    if (!ours || code != 0)
        return OvkNFileTree2::OnCmdMsg(id, code, extra, handlerInfo);
    // A non-null handlerInfo asks only whether a handler exists, so the answer is yes and nothing
    // is run.
    if (handlerInfo != nullptr)
        return TRUE;
    const HTREEITEM item = m_hContextItem;
    // The item is used up before the command runs, so a second command message without a new menu
    // finds null and does nothing.
    m_hContextItem = nullptr;
    if (item == nullptr)
        return TRUE;
    switch (id) {
    case kBCT_TreeCmdCut:
        CopyClipboard(item, TRUE);
        break;
    case kBCT_TreeCmdCopy:
        CopyClipboard(item, FALSE);
        break;
    case kBCT_TreeCmdPaste:
        PasteClipboard(item);
        break;
    case kBCT_TreeCmdDelete:
        DeleteDirectory(item);
        break;
    case kBCT_TreeCmdRename:
        ChangeFolderName(item);
        break;
    default:
        CreateNewFolder(item);
        break;
    }
    return TRUE;
}

// ---- clipboard ----

void CBCT_FileTree::CopyClipboard(HTREEITEM item, BOOL cut)
{
    using namespace cbct_file_tree_commands;
    item = CommandItem(item);
    if (item == nullptr || IsTopLevel(item))
        return;
    const CString path = GetFullPath(item);
    if (path.IsEmpty())
        return;
    WaitCursor wait;
    if (m_pApp != nullptr)
        m_pApp->RemoveClipFileData();
    // Both blocks are made before the clipboard is opened. If either fails, the clipboard keeps
    // its former content.
    HGLOBAL drop = MakeDropBlock(path);
    HGLOBAL effect = MakeEffectBlock(cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
    if (drop != nullptr && effect != nullptr && ::OpenClipboard(::GetDesktopWindow())) {
        EmptyClipboard();
        // After a successful SetClipboardData the system owns the block. Clearing the variable
        // keeps the GlobalFree calls at the end to the blocks that weren't handed over.
        if (SetClipboardData(CF_HDROP, drop) != nullptr)
            drop = nullptr;
        if (SetClipboardData(RegisterClipboardFormatA(kPreferredDropEffect), effect) != nullptr)
            effect = nullptr;
        CloseClipboard();
        if (m_pApp != nullptr) {
            // PasteClipboard compares this folder with its target to tell a copy into the same
            // folder, which gets a new name.
            m_pApp->m_strClipSourceDir = CBCT_Calc::GetFolderPath(path);
            m_pApp->m_bClipCut = cut ? 1 : 0;
        }
    }
    if (drop != nullptr)
        GlobalFree(drop);
    if (effect != nullptr)
        GlobalFree(effect);
}

void CBCT_FileTree::PasteClipboard(HTREEITEM item)
{
    using namespace cbct_file_tree_commands;
    item = CommandItem(item);
    if (item == nullptr || IsTopLevel(item))
        return;
    CString target = GetFullPath(item);
    if (target.Find('\\') < 0)
        return;
    target = WithTrailingSlash(target);
    WaitCursor wait;
    // The list is copied out and the clipboard closed before any file is
    // touched: other programs wait for the clipboard meanwhile.
    CStringArray sources;
    DWORD effect = DROPEFFECT_COPY;
    if (!::OpenClipboard(::GetDesktopWindow()))
        return;
    if (IsClipboardFormatAvailable(CF_HDROP)) {
        ReadDropBlock(GetClipboardData(CF_HDROP), &sources);
        const UINT format = RegisterClipboardFormatA(kPreferredDropEffect);
        effect = ReadEffectBlock(IsClipboardFormatAvailable(format) ? GetClipboardData(format) : nullptr);
    }
    CloseClipboard();
    // The effect is a set of bits, so the copy bit is tested alone: 5 (copy and link) copies, 2
    // (move) moves. A value with both copy and move set copies, which leaves the sources in place.
    const bool copy = (effect & DROPEFFECT_COPY) != 0;
    const CString clipSource = m_pApp != nullptr ? WithTrailingSlash(m_pApp->m_strClipSourceDir) : CString();

    CStringArray pasted;
    for (INT_PTR i = 0; i < sources.GetSize(); ++i) {
        const CString source = sources[i];
        if (!Exists(source))
            continue;
        const CString name = CBCT_Calc::GetFileNameExt(source);
        const CString ownFolder = WithTrailingSlash(CBCT_Calc::GetFolderPath(source));
        CString dest = target + name;
        // A copy is renamed only when the target is both the source's own folder and the folder
        // recorded by the last copy. Otherwise a paste into the own folder gives dest equal to
        // source and is skipped below.
        const bool sameFolder = copy && SamePathNoCase(target, ownFolder) && SamePathNoCase(target, clipSource);
        if (sameFolder)
            dest = CopyName(target, source);
        // Nothing is pasted onto itself or over a file that is there.
        if (dest.IsEmpty() || SamePathNoCase(dest, source) || Exists(dest))
            continue;
        // Stops the whole paste, not just this source. What has been transferred so far stays and
        // is still listed below.
        if (m_pApp != nullptr && !m_pApp->m_fnCheckFreeSpace(target, source))
            break;
        if (TransferPath(source, dest, copy))
            pasted.Add(dest);
    }
    UpdateFolderInformation(item);

    // Both grids list the pasted files; records on the clipboard follow them.
    CBCT_ThumbnailWnd* grids[2] = {nullptr, nullptr};
    if (m_pApp != nullptr) {
        if (CAppImagePaneHost* view = dynamic_cast<CAppImagePaneHost*>(m_pApp->GetAppView()))
            grids[0] = view->GetMainGrid();
        if (CBrowseFrame* frame = dynamic_cast<CBrowseFrame*>(m_pApp->GetBrowseWnd()))
            grids[1] = frame->GetDisplayGrid();
    }
    // The grids take in the new files before SetBCTFileData is called for those paths further
    // down.
    for (CBCT_ThumbnailWnd* grid : grids)
        if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
            grid->UpdateFiles(1);
    if (m_pApp != nullptr) {
        // Record and pasted file are paired by position, and the name test drops a pair that
        // doesn't belong together. A copy that CopyName renamed differs in name, so its record
        // isn't applied.
        for (INT_PTR i = 0; i < m_pApp->m_ClipFileData.GetSize() && i < pasted.GetSize(); ++i) {
            CBCT_FileData* record = static_cast<CBCT_FileData*>(m_pApp->m_ClipFileData[i]);
            if (record == nullptr ||
                !SamePathNoCase(CBCT_Calc::GetFileNameExt(record->GetPath()), CBCT_Calc::GetFileNameExt(pasted[i])))
                continue;
            for (CBCT_ThumbnailWnd* grid : grids)
                if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
                    grid->SetBCTFileData(pasted[i], record, 1);
        }
        m_pApp->RemoveClipFileData();
    }
}

CString CBCT_FileTree::CopyName(const CString& folder, const CString& path)
{
    using namespace cbct_file_tree_commands;
    const CString base = WithTrailingSlash(folder);
    const CString name = CBCT_Calc::GetFileNameExt(path);
    CString dest = base + CBCT_ApplicationApp::LoadStringData(10380) + name;
    const CString round = CBCT_ApplicationApp::LoadStringData(10381);
    // Stops at the first free name. The plain prefix is tried first, then numbers 2 to 9999; at
    // 10000 the empty result tells PasteClipboard to skip this source.
    for (int n = 2; Exists(dest); ++n) {
        if (n > kMaxNewFolderNumber)
            return CString();
        dest = base + CBCT_CalcInternal::FormatNumberText(round, n) + name;
    }
    return dest;
}

bool CBCT_FileTree::TransferPath(const CString& source, const CString& dest, bool copy)
{
    using namespace cbct_file_tree_commands;
    // PasteClipboard has tested this already, but the check is repeated for other callers, as
    // FolderOperation asks no question before it overwrites.
    if (dest.IsEmpty() || SamePathNoCase(dest, source) || Exists(dest))
        return false;
    if (IsFolderPath(source))
        return FolderOperation(m_hWnd, copy ? FO_COPY : FO_MOVE, source, dest);
    // A move copies first and removes the source only once the copy is whole.
    if (!CopyFileA(source, dest, TRUE))
        return false;
    if (!copy)
        DeleteFileA(source);
    return true;
}

// ---- delete ----

void CBCT_FileTree::DeleteDirectory(HTREEITEM item)
{
    using namespace cbct_file_tree_commands;
    item = CommandItem(item);
    if (item == nullptr || IsTopLevel(item) || item == m_hRoot || item == m_hMyComputer)
        return;
    const CString path = GetFullPath(item);
    if (path.Find('\\') < 0 || BCT_IsDriveRoot(path) || BCT_IsShareRoot(path))
        return;
    WaitCursor wait;
    CStringArray list;
    list.Add(path);
    (void)CBCT_Calc::RemoveFiles(&list, 1, m_hWnd, 1);
    // The disk decides, not the result of RemoveFiles: if the folder is still there, refused or
    // cancelled, its item stays.
    if (!Exists(path)) {
        // The selection moves to the parent while the item still exists. If the control had to
        // replace a deleted selection itself, it would choose the next item on its own. After
        // DeleteItem the handle must not be used again.
        if (item == m_pTreeCtrl->GetSelectedItem()) {
            const HTREEITEM parent = m_pTreeCtrl->GetParentItem(item);
            if (parent != nullptr)
                SelectItem(parent, TRUE);
        }
        m_pTreeCtrl->DeleteItem(item);
    }
    if (m_pApp != nullptr && m_pApp->GetBrowseWnd() != nullptr && m_pApp->GetBrowseWnd()->GetSafeHwnd() != nullptr)
        m_pApp->GetBrowseWnd()->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    UpdateTreeView();
}

// ---- rename ----

void CBCT_FileTree::ChangeFolderName(HTREEITEM item)
{
    item = CommandItem(item);
    if (item == nullptr || IsTopLevel(item) || item == m_hRoot || item == m_hMyComputer)
        return;
    const CString path = GetFullPath(item);
    if (path.Find('\\') < 0 || BCT_IsDriveRoot(path))
        return;
    RenameItem(item);
}

void CBCT_FileTree::OnTreeEndLabelEdit(NMHDR* header, LRESULT* result)
{
    // The tree keeps the old text: a successful rename sets the new one.
    *result = 0;
    m_bEditing = FALSE;
    const NMTVDISPINFOA* info = reinterpret_cast<const NMTVDISPINFOA*>(header);
    const HTREEITEM item = info->item.hItem;
    CString text;
    const bool hasText = info->item.pszText != nullptr;
    if (hasText) {
        // The structure is declared as ANSI, but with the wide notification the same pointer leads
        // to UTF-16 text. Read as ANSI, "Work" would end after its "W".
        if (header->code == TVN_ENDLABELEDITW)
            text = CString(reinterpret_cast<const wchar_t*>(info->item.pszText));
        else
            text = info->item.pszText;
    }
    const HTREEITEM parent = item != nullptr ? m_pTreeCtrl->GetParentItem(item) : nullptr;
    OvkNTreeItem* record = GetItemRecord(item);
    OvkNTreeItem* parentRecord = GetItemRecord(parent);
    // A cancelled edit, an empty name or an item without a parent only
    // refreshes the tree.
    if (!hasText || text.IsEmpty() || parent == nullptr || record == nullptr || parentRecord == nullptr) {
        // Each of the three ways out of this handler ends the edit's pause once. A new early
        // return has to do the same, and before UpdateItemChildren.
        EndUpdate(kOvkNTreePauseEdit);
        if (parent != nullptr && UpdateItemChildren(parent, FALSE))
            SortChildren(parent);
        return;
    }
    const CString oldPath = GetFullPath(item);
    const CString parentPath = GetFullPath(parent);
    CString newPath = cbct_file_tree_commands::WithTrailingSlash(parentPath) + text;
    UINT refused = 0;
    // The separator isn't counted: a parent of 200 characters takes a name of 46 (246 in all),
    // while one of 47 reaches 247 and is refused.
    if ((parentPath + text).GetLength() >= kMaxNameLength)
        refused = 40060;
    else if (!CBCT_Calc::NoUseString(text, 0))
        refused = 40007;
    if (refused != 0) {
        EndUpdate(kOvkNTreePauseEdit);
        CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(refused), MB_ICONEXCLAMATION);
        // The edit opens again on the old name once this notification is over.
        m_strRestartPath = oldPath;
        m_hRestartParent = parent;
        // Posted because the control is still closing its editor inside this notification and
        // can't open a new one yet.
        PostMessage(kRestartEditMessage, 0, 0);
        return;
    }
    const CString oldExt = CBCT_Calc::GetEXT(oldPath);
    // The extension of a shortcut is kept when the user leaves it out: "Tools.lnk" renamed to
    // "Work" becomes "Work.lnk". Both newPath and text get it, so the disk name and the item text
    // agree.
    if (oldExt.CompareNoCase("lnk") == 0 && CBCT_Calc::GetEXT(newPath).CompareNoCase("lnk") != 0) {
        newPath += ".lnk";
        text += ".lnk";
    }
    NotifyOwner(kOvkNTreeBeforeRename, 2);
    NotifyOwner(kOvkNTreeBeforeChange, 0);
    wchar_t wide[MAX_PATH + 1] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH);
    wide[MAX_PATH] = 0;
    LPITEMIDLIST renamed = nullptr;
    // The name goes as it stands (a parsing name): the shell adds no hidden
    // extension of its own, the ".lnk" rule above is the only one.
    const HRESULT hr = record->pParentFolder->SetNameOf(m_hWnd, record->pidlRelative, wide,
                                                        SHGDNF(SHGDN_INFOLDER | SHGDN_FORPARSING), &renamed);
    if (FAILED(hr) || renamed == nullptr) {
        if (renamed != nullptr)
            m_pMalloc->Free(renamed);
        NotifyOwner(kOvkNTreeRenameFailed, 2);
    } else {
        // The new full list is built first from the parent's list and the new relative one; then
        // the old two are freed and replaced together. The record owns both, and they must name
        // the same folder.
        LPITEMIDLIST full = OvkNConcatPidls(parentRecord->pidlFull, renamed, &m_pMalloc);
        m_pMalloc->Free(record->pidlRelative);
        m_pMalloc->Free(record->pidlFull);
        record->pidlRelative = renamed;
        record->pidlFull = full;
        m_pTreeCtrl->SetItemText(item, text);
        OvkNThumbnailCache::TransferFolder(oldPath, newPath, true);
        // The children's lists named the old folder: they are read again
        // when the folder is next opened.
        const bool hadChildren = m_pTreeCtrl->GetChildItem(item) != nullptr;
        ResetItem(item);
        if (hadChildren)
            SetItemChildCount(item, 1);
        OnItemRenamed(item, oldPath, newPath);
        if (item == m_pTreeCtrl->GetSelectedItem()) {
            // The selected folder is the one on display, so its new path goes through
            // SetFolderName. For another item the owner only gets a posted change notice.
            SetFolderName(newPath, item, TRUE);
        } else {
            CWnd* owner = GetParent();
            if (owner != nullptr && owner->GetSafeHwnd() != nullptr)
                owner->PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 2);
        }
    }
    EndUpdate(kOvkNTreePauseEdit);
    // Done after success and failure alike, so the parent's children match the disk and a new name
    // moves to its sorted place.
    if (UpdateItemChildren(parent, FALSE))
        SortChildren(parent);
}

LRESULT CBCT_FileTree::OnRestartEdit(WPARAM, LPARAM)
{
    const CString path = m_strRestartPath;
    // Cleared before the edit opens, because InPlaceFolderName pumps messages and a second restart
    // message handled meanwhile must find nothing to do.
    m_strRestartPath.Empty();
    if (!path.IsEmpty())
        InPlaceFolderName(path, m_hRestartParent);
    m_hRestartParent = nullptr;
    return 0;
}

// ---- new folder ----

void CBCT_FileTree::CreateNewFolder(HTREEITEM item)
{
    item = CommandItem(item);
    if (item == nullptr || item == m_hSearchResult || IsTopLevel(item))
        return;
    const CString path = GetFullPath(item);
    if (path.Find('\\') < 0 || !cbct_file_tree_commands::IsFolderPath(path))
        return;
    // An optical drive is refused before anything is created. For "D:\Photos" the probe gets
    // "D:\"; a share path has no colon in second place and skips the test.
    if (path.GetLength() >= 2 && path[1] == ':' && OvkNProbeDriveType(path.Left(2) + "\\") == DRIVE_CDROM)
        return;
    const CString base = cbct_file_tree_commands::WithTrailingSlash(path);
    const CString text = CBCT_ApplicationApp::LoadStringData(16004);
    CString name = base + text;
    BOOL made = CreateDirectoryA(name, nullptr);
    // GetLastError is read straight after the failed call, since a later system call could change
    // it.
    DWORD error = made ? 0 : GetLastError();
    // Only a taken name is tried again with a number; any other failure
    // (read-only medium, no rights, a name too long) makes no folder.
    for (int n = 2; !made && error == ERROR_ALREADY_EXISTS && n <= kMaxNewFolderNumber; ++n) {
        name.Format("%s%s (%d)", static_cast<const char*>(base), static_cast<const char*>(text), n);
        made = CreateDirectoryA(name, nullptr);
        error = made ? 0 : GetLastError();
    }
    if (!made)
        return;
    // The folder already exists under this name, so cancelling the name edit keeps it.
    InPlaceFolderName(name, item);
}
