// The browse frame's file commands: new folder, moving the selection into
// a new subfolder, deleting, renaming one item or several by a rule and
// rotating pictures. Every operation works on the grid that commands act on
// and keeps the collections in step; names are checked before any file is
// touched.
#include "CBrowseFrame.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowsePanes.h"
#include "CDlgAppCol.h"
#include "CDlgAppFileMsgs.h"
#include "CDlgAppNameRule.h"

#include <commctrl.h>

#include <utility>
#include <vector>

namespace {
namespace cbrowse_file_ops {

// Makes a folder ready for a name to be appended: "C:\a" becomes "C:\a\" and "C:\" stays as it is.
// An empty path stays empty, since a lone backslash would mean the root of the current drive.
CString WithSlash(CString path)
{
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\')
        path += '\\';
    return path;
}

// True for folders as well as files. An attribute query that fails for any reason reads as absent,
// not just one for a missing path.
bool Exists(const CString& path)
{
    return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would turn a missing
    // path into a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CString SystemText(DWORD error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and stores its
    // address through the pointer, hence the cast. On failure the pointer stays null; otherwise
    // the buffer must go back through LocalFree.
    char* text = nullptr;
    ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
                     nullptr);
    CString result = text != nullptr ? CString(text) : CString();
    if (text != nullptr)
        ::LocalFree(text);
    // System messages end in a line break, which would show as blank space in a message box. Text
    // that is blank after the trim falls through to the plain error number below.
    result.TrimRight();
    if (result.IsEmpty())
        result.Format("%lu", static_cast<unsigned long>(error));
    return result;
}

// The selected items of a grid with their kind (folders included when
// asked).
void Selected(CBCT_ThumbnailWnd* grid, CStringArray* paths, bool foldersToo)
{
    // Callers pass the result of GetCommandGrid or GetDisplayGrid straight in, and both can be
    // null; the list then simply stays empty.
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return;
    CStringArray all;
    grid->GetSelectedFiles(&all);
    // The folder test reads the disk for each item, so it is skipped when folders are wanted
    // anyway.
    for (INT_PTR i = 0; i < all.GetSize(); ++i)
        if (foldersToo || !IsFolder(all[i]))
            paths->Add(all[i]);
}

// Compares without regard to letter case, because two spellings of a Windows path name the same
// file.
bool Contains(const CStringArray& list, const CString& path)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].CompareNoCase(path) == 0)
            return true;
    return false;
}

}  // namespace cbrowse_file_ops
}  // namespace

// Creates first and lets the failure tell whether the name is taken, so no other program can slip
// in between a check and the creation. With "New" and "New (2)" on the disk, the third attempt
// makes "New (3)". Returns the path made, or an empty string with the reason in error, which may
// be null.
CString CBrowseFrame::MakeNumberedFolder(CString parent, const CString& name, DWORD* error)
{
    parent = cbrowse_file_ops::WithSlash(parent);
    CString path = parent + name;
    for (int number = 2;; ++number) {
        if (::CreateDirectoryA(path, nullptr)) {
            if (error != nullptr)
                *error = ERROR_SUCCESS;
            return path;
        }
        // Read at once, before another system call can replace the code.
        const DWORD code = ::GetLastError();
        // Only a name that is taken moves on to the next number; a folder
        // that cannot be made at all (read-only medium, lost connection)
        // ends the command.
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            if (error != nullptr)
                *error = code;
            return CString();
        }
        path.Format("%s%s (%d)", static_cast<LPCSTR>(parent), static_cast<LPCSTR>(name), number);
    }
}

// Finds a name but creates nothing, so the caller must still handle a failing CreateDirectory. The
// numbering differs from MakeNumberedFolder: it starts at 1 and has no space, as in "X", "X(1)",
// "X(2)".
CString CBrowseFrame::FreeSubfolderPath(CString parent, const CString& name)
{
    using namespace cbrowse_file_ops;
    parent = WithSlash(parent);
    CString path = parent + name;
    for (int number = 1; Exists(path); ++number)
        path.Format("%s%s(%d)", static_cast<LPCSTR>(parent), static_cast<LPCSTR>(name), number);
    return path;
}

// Accepts a bare name, not a path. A separator or colon would let a rename lead out of the item's
// folder, and "." and ".." already stand for folders. NoUseString has the last word: zero from it
// refuses the name.
BOOL CBrowseFrame::IsValidNewName(const CString& name)
{
    if (name.IsEmpty() || name == "." || name == "..")
        return FALSE;
    if (name.FindOneOf("\\/:") >= 0)
        return FALSE;
    return CBCT_Calc::NoUseString(name, 0) != 0;
}

BOOL CBrowseFrame::IsShortcutListFocused()
{
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    const HWND list = view != nullptr ? view->GetShortcutList().GetSafeHwnd() : nullptr;
    // GetFocus returns null when no window of this thread has the focus, so without the null test
    // a missing list would count as focused.
    return list != nullptr && ::GetFocus() == list;
}

// Picks the grid in a fixed order: a collection's grid when pane 2 or 3 is current, then the
// display grid when status bit 1 is set, then the folder pane's grid. The result can be null, and
// callers have to test it.
CBCT_ThumbnailWnd* CBrowseFrame::GetCommandGrid()
{
    if (m_pApp == nullptr)
        return nullptr;
    const int current = m_pApp->GetBCTCurrentView();
    if (current == 2 || current == 3) {
        CDlgAppColA* dialog = current == 2 ? CDlgAppColA::FromPane(GetColAView())
                                           : CDlgAppColB::FromPane(GetColBView());
        // A collection pane whose grid has no window yet is passed over, and the choice goes on
        // with the grids below.
        if (dialog != nullptr && dialog->GetThumbWnd() != nullptr && dialog->GetThumbWnd()->GetSafeHwnd() != nullptr)
            return dialog->GetThumbWnd();
    }
    if (m_pApp->GetBrowseStatus(0) & 1)
        return GetDisplayGrid();
    CBrowseFolderPane* folder = dynamic_cast<CBrowseFolderPane*>(GetAppView());
    return folder != nullptr ? folder->GetFolderGrid() : nullptr;
}

CString CBrowseFrame::GetCommandFolder()
{
    return m_pApp != nullptr ? m_pApp->m_strLastDir : CString();
}

int CBrowseFrame::CreateNewFolder()
{
    using namespace cbrowse_file_ops;
    const CString folder = GetCommandFolder();
    if (folder.IsEmpty() || !IsFolder(folder))
        return 0;
    DWORD error = ERROR_SUCCESS;
    CString made;
    // The write test comes first, and its refusal is reported through the last error. If none was
    // left behind, access denied stands in, so the message box cannot announce success for a
    // folder that was not made.
    if (CBCT_Calc::IsWirteOKFolder(folder))
        made = MakeNumberedFolder(folder, CBCT_ApplicationApp::LoadStringData(16004), &error);
    else
        error = ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_ACCESS_DENIED;
    if (made.IsEmpty()) {
        CBCT_Calc::BCT_MessageBox(this, SystemText(error), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    UpdateThumbnail();
    return 1;
}

int CBrowseFrame::MoveToNewFolder()
{
    using namespace cbrowse_file_ops;
    // Works in layouts with status bit 1 only, where the display grid shows the files of the
    // current folder.
    if (m_pApp == nullptr || !(m_pApp->GetBrowseStatus(0) & 1))
        return 0;
    CBCT_ThumbnailWnd* grid = GetDisplayGrid();
    CStringArray files;
    Selected(grid, &files, false);
    const CString current = m_pApp->m_strLastDir;
    // Subfolders were dropped from the selection above, so a selection of folders alone ends here
    // before anything is created.
    if (files.GetSize() == 0 || current.IsEmpty() || !IsFolder(current))
        return 0;
    const CString folder = FreeSubfolderPath(current, CBCT_ApplicationApp::LoadStringData(10125));
    if (!::CreateDirectoryA(folder, nullptr)) {
        CBCT_Calc::BCT_MessageBox(this, SystemText(::GetLastError()), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The return value is not used. What has arrived in the new folder decides below, so a move
    // that succeeds for some of the files still counts as done.
    CBCT_Calc::CopyFiles(&files, folder, 0, 1, 0, nullptr);
    // An empty folder (nothing could be moved) goes again.
    CStringArray moved;
    CBCT_Calc::SearchFiles(folder, &moved, "*.*", 0, 0, 1);
    if (moved.GetSize() == 0) {
        ::RemoveDirectoryA(folder);
        return 0;
    }
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
        grid->UpdateFiles(1);
    return 1;
}

// One command with several meanings, tried in order: shortcut entry, tree folder, light-box pane,
// collection entry and finally real files. The order matters because the early cases return before
// any file of the grid is touched. Files are deleted only after the questions about light box and
// collections have been answered.
int CBrowseFrame::DeleteSelection(int recycle)
{
    using namespace cbrowse_file_ops;
    if (m_pApp == nullptr)
        return 0;
    const int status = m_pApp->GetBrowseStatus(0);
    const int current = m_pApp->GetBCTCurrentView();
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    // The thumbnail list's folder pane: a focused shortcut list loses its
    // entry (the folder stays), the folder tree deletes its folder.
    if ((status & 1) && view != nullptr) {
        HWND list = view->GetShortcutList().GetSafeHwnd();
        if (IsShortcutListFocused() && ListView_GetSelectedCount(list) > 0) {
            const int mark = ListView_GetSelectionMark(list);
            // The row number serves directly as index into m_ShortCuts, so the list has to show
            // the entries in that order. Without a marked row the mark is -1, which the range test
            // stops.
            if (mark >= 0 && mark < static_cast<int>(m_pApp->m_ShortCuts.size()))
                m_pApp->m_ShortCuts.erase(m_pApp->m_ShortCuts.begin() + mark);
            // Filled again so that the rows match the shortened vector before the next command
            // uses a row as index.
            view->FillShortcutList();
            return 1;
        }
        if (current == 0) {
            if (view->GetFileTree().GetSafeHwnd() != nullptr)
                view->GetFileTree().DeleteDirectory();
            return 1;
        }
    }
    // The light box's picture panes: the current pane is emptied; no file
    // is deleted.
    if ((status & 4) && current == 6) {
        if (view != nullptr)
            view->ClearImage(view->GetCurrentImage(), 1);
        return 1;
    }
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return 0;
    CStringArray selected;
    Selected(grid, &selected, true);
    if (selected.GetSize() == 0)
        return 0;
    CDlgAppColA* colA = CDlgAppColA::FromPane(GetColAView());
    CDlgAppColA* colB = CDlgAppColB::FromPane(GetColBView());
    const int role = grid->GetThumbFeather();
    if (role == 2 || role == 3) {
        // Removed from the collection only; the files stay.
        CDlgAppColA* dialog = role == 2 ? colA : colB;
        // Roles 2 and 3 stand for collections 0 and 1.
        CStringArray& list = m_pApp->GetCollection(role - 2);
        if (dialog != nullptr)
            dialog->DeleteThumbnails(&selected);
        // The inner loop runs backwards because RemoveAt shifts later entries down; running
        // forwards would skip the neighbour of each removed entry.
        for (INT_PTR i = 0; i < selected.GetSize(); ++i)
            for (INT_PTR k = list.GetSize() - 1; k >= 0; --k)
                if (list[k].CompareNoCase(selected[i]) == 0)
                    list.RemoveAt(k);
        return 1;
    }
    // The light-box panes that show a selected file (one pane a path).
    std::vector<std::pair<int, CString>> panes;
    // Panes are noted before the deletion. Without a view the list stays empty, and the later loop
    // over it relies on that when it uses view without a test.
    if (view != nullptr) {
        for (INT_PTR i = 0; i < selected.GetSize(); ++i)
            for (int pane = 0; pane < 4; ++pane)
                if (view->GetPaneData(pane).GetPath().CompareNoCase(selected[i]) == 0) {
                    panes.emplace_back(pane, selected[i]);
                    break;
                }
    }
    bool inCollection = false;
    for (INT_PTR i = 0; i < selected.GetSize() && !inCollection; ++i)
        inCollection = Contains(m_pApp->m_CollectionA, selected[i]) || Contains(m_pApp->m_CollectionB, selected[i]);
    // The box appears only when the tests before it hold. Both questions come before
    // BeginSelectionOperation, so answering no leaves nothing to undo.
    if ((status & 4) && !panes.empty() &&
        CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40021), MB_YESNO | MB_ICONWARNING) == IDNO)
        return 0;
    if (inCollection &&
        CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40020), MB_YESNO | MB_ICONWARNING) == IDNO)
        return 0;
    // The grid's worker lets go of the selected files first, as for a turn:
    // a file deleted while it is read stays on the disk until the read ends.
    grid->BeginSelectionOperation();
    const int result = CBCT_Calc::RemoveFiles(&selected, recycle, GetSafeHwnd(), 1);
    // The shell may report success with files left behind (refused or held
    // open): only the paths that are gone leave the panes and collections.
    CStringArray gone;
    // Asks the disk rather than the result code: if a, b and c were selected and b is held open,
    // gone receives a and c, and b keeps its place everywhere.
    for (INT_PTR i = 0; i < selected.GetSize(); ++i)
        if (!Exists(selected[i]))
            gone.Add(selected[i]);
    // Must follow every BeginSelectionOperation, so keep the stretch between the two free of early
    // returns.
    grid->EndSelectionOperation();
    for (const auto& pane : panes)
        if (Contains(gone, pane.second))
            view->ClearImage(pane.first, 0);
    for (int which = 0; which < 2; ++which) {
        CStringArray& list = m_pApp->GetCollection(which);
        CDlgAppColA* dialog = which == 0 ? colA : colB;
        CStringArray removed;
        // Backwards again because of RemoveAt. The removed paths are gathered so the collection's
        // grid can drop the same entries in one call.
        for (INT_PTR k = list.GetSize() - 1; k >= 0; --k)
            if (Contains(gone, list[k])) {
                removed.Add(list[k]);
                list.RemoveAt(k);
            }
        if (dialog != nullptr && removed.GetSize() > 0)
            dialog->DeleteThumbnails(&removed);
    }
    if (grid->GetSafeHwnd() != nullptr && gone.GetSize() > 0)
        grid->DeleteFiles(&gone, 1);
    UpdateThumbnail();
    return result;
}

// Renames paths[i] to names[i] within its own folder and returns how many succeeded. Every name is
// checked before the first move, so one bad name stops the whole batch with nothing changed. Items
// skipped or refused later show up only as a lower count.
int CBrowseFrame::RenameFiles(const CStringArray& paths, const CStringArray& names)
{
    using namespace cbrowse_file_ops;
    if (paths.GetSize() != names.GetSize())
        return 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (!IsValidNewName(names[i])) {
            CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40012), MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    int renamed = 0;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        const int slash = paths[i].ReverseFind('\\');
        // The folder part keeps its backslash: for "C:\p\a.jpg" the slash is at 4, Left(5) gives
        // "C:\p\" and the new name follows it.
        const CString target = paths[i].Left(slash + 1) + names[i];
        // A change of case alone, "a.jpg" to "A.JPG", finds the file itself under the target name;
        // the comparison lets it through.
        if (target.CompareNoCase(paths[i]) != 0 && Exists(target))
            continue;  // never replaces another file
        // MoveFile fails when the target exists, so a name taken since the test above is not
        // overwritten either.
        if (::MoveFileA(paths[i], target))
            ++renamed;
    }
    if (renamed > 0)
        UpdateThumbnail();
    return renamed;
}

int CBrowseFrame::RenameSelection()
{
    using namespace cbrowse_file_ops;
    CStringArray selected;
    Selected(GetCommandGrid(), &selected, true);
    if (selected.GetSize() == 0)
        return 0;
    // BatchRename reads the selection again without folders, so one file and one folder selected
    // together end as a batch of one file.
    if (selected.GetSize() > 1)
        return BatchRename();
    CDlgAppRename dialog(this);
    dialog.SetFilePath(selected[0]);
    if (dialog.DoModal() != IDOK)
        return 0;
    const CString newPath = dialog.GetNewFilePath();
    CStringArray paths, names;
    paths.Add(selected[0]);
    // Takes just the last part of the dialog's path, so the item stays in its folder. Without a
    // backslash ReverseFind gives -1 and the whole text is the name.
    names.Add(newPath.Mid(newPath.ReverseFind('\\') + 1));
    return RenameFiles(paths, names);
}

int CBrowseFrame::BatchRename()
{
    using namespace cbrowse_file_ops;
    CStringArray files;
    Selected(GetCommandGrid(), &files, false);
    if (files.GetSize() == 0)
        return 0;
    CDlgAppNameRule dialog(this);
    // The dialog is given a pointer to this local list, not a list of its own, so files must stay
    // unchanged until the new names are fetched.
    dialog.m_pSourcePaths = &files;
    if (dialog.DoModal() != IDOK)
        return 0;
    CStringArray names;
    dialog.GetNewNameList(names);
    // Names belong to files by index; with differing counts no pairing can be relied on and
    // nothing is renamed.
    if (names.GetSize() != files.GetSize())
        return 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (!IsValidNewName(names[i])) {
            CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40012), MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    const std::vector<CBCT_RenameResult> results = CBCT_RenameToFreeNames(files, names);
    ::SetCursor(old);
    UpdateThumbnail();
    int renamed = 0;
    // Counts the entries without an error, so files that could not be renamed lower the result but
    // do not stop the others.
    for (const CBCT_RenameResult& r : results)
        renamed += r.m_dwError == ERROR_SUCCESS ? 1 : 0;
    return renamed;
}

// Turns the selected files of a grid with role 0 or 1; the collection grids, roles 2 and 3, are
// refused. The return value is the number of files handed over, not the number turned
// successfully.
int CBrowseFrame::RotateSelection(int angle)
{
    using namespace cbrowse_file_ops;
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return 0;
    const int role = grid->GetThumbFeather();
    if (role != 0 && role != 1)
        return 0;
    CStringArray files;
    Selected(grid, &files, false);
    if (files.GetSize() == 0)
        return 0;
    CArray<int, int> results;
    CBCT_Calc::RotateFile(&files, angle, &results, this);
    // The turned files' thumbnails are made again where they are (the
    // selection stays), and the pictures on show of them read again. The
    // sides of a picture turned by 180 degrees are not exchanged.
    const bool swapped = angle != 180 && results.GetSize() == files.GetSize();
    // Results go along only when there is one for each file, so a shorter list cannot be matched
    // to the wrong files.
    grid->RefreshTurnedFiles(&files, swapped ? results.GetData() : nullptr);
    return static_cast<int>(files.GetSize());
}
