// Drag and drop of the grid: the records that travel with a drag so that
// colour classes follow the files, drops on collection grids (lists of
// paths) and on folder grids (copy or move on disk), and the drop feedback.
#include "CBCT_ThumbnailWnd.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"

#include <new>

namespace {
namespace cbct_thumb_drag {

// The answer of the right-button drop menu for tests (-1: tracked).
int g_dropChoice = -1;

// Two or three characters with a colon second: "C:" and "C:\" pass, "C:\a" with its four does not.
// The length tests come first, so path[1] is not read in a shorter string.
bool IsDriveRoot(const CString& path)
{
    return path.GetLength() <= 3 && path.GetLength() >= 2 && path[1] == ':';
}

// Takes the paths out of a collection: its grid and the application's list.
void RemoveFromCollection(CBCT_ApplicationApp* app, int role, CStringArray& paths)
{
    // The grid may not exist, and the application's list is still cleaned then.
    if (CBCT_ThumbnailWnd* grid = CBCT_ThumbnailWnd::FindGrid(role))
        grid->DeleteFiles(&paths, 1);
    if (app == nullptr)
        return;
    // Role 2 owns list 0 and role 3 list 1, the same lists that DropFiles reaches with bit - 1.
    // Callers must pass 2 or 3.
    CStringArray& list = app->GetCollection(role - 2);
    // Walking the list backwards lets RemoveAt close the gap without an entry being skipped, and
    // removes every duplicate of a path, whatever its case.
    for (INT_PTR p = 0; p < paths.GetSize(); ++p)
        for (INT_PTR i = list.GetSize() - 1; i >= 0; --i)
            if (list[i].CompareNoCase(paths[p]) == 0)
                list.RemoveAt(i);
}

}  // namespace cbct_thumb_drag
}  // namespace

// A value of 0 or more stands in for the menu in every later right-button drop of any grid: 50057
// copies, 50059 cancels. A negative value brings the menu back.
void CBCT_ThumbnailWnd::SetDropChoiceForTest(int command)
{
    using namespace cbct_thumb_drag;
    g_dropChoice = command;
}

// Prepares what DropFiles will need before the library's drag starts: the source role, and copies
// of the selected items' records. It must be done first, because the library call is modal and the
// drop happens inside it.
int CBCT_ThumbnailWnd::BeginDrag()
{
    const int selected = GetSelectItemCount();
    if (selected == 0 || selected > GetFileCount())
        return 0;
    if (m_pApp != nullptr) {
        // Records of an earlier drag must go first, or a later drop could match its paths against
        // them.
        m_pApp->RemoveMoveFileData();
        // DropFiles compares this role with 2 and 3 to learn whether the files come out of a
        // collection.
        m_pApp->m_nDragSource = m_nThumbFeather;
        for (int index = 0; index < GetFileCount(); ++index) {
            // The lock is taken for one item at a time, and the record is used only while it is
            // held. What leaves the lock is a copy of its own.
            LockList();
            const OvkNFileData* record = m_arrFiles[index];
            if (!record->m_bSelected) {
                UnlockList();
                continue;
            }
            // The cast gives null for an item without attached data or with data of another type;
            // such an item is dragged without a record.
            const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(record->m_pAttached);
            CBCT_FileData* copy = nullptr;
            // When memory runs out the copy is null, and the drag goes on with the paths alone.
            if (record->m_nSourceKind >= 0 && record->m_nSourceKind <= 2 && data != nullptr)
                copy = new (std::nothrow) CBCT_FileData(*data);
            UnlockList();
            if (copy != nullptr)
                m_pApp->m_MoveFileData.Add(copy);
        }
    }
    // The library's drag: data source with the paths, drag image, the
    // modal DoDragDrop, codes 53 or 39 and 19 to the parent.
    return OvkNThumbnailWnd2::BeginDrag();
}

DROPEFFECT CBCT_ThumbnailWnd::DropFiles(CWnd* window, DWORD effect, DWORD keyState, CPoint point, CStringArray* files,
                                        COleDataObject* data, DWORD buttons)
{
    // A null window or one of another class gives a null grid, and the drop is refused with 0.
    CBCT_ThumbnailWnd* grid = dynamic_cast<CBCT_ThumbnailWnd*>(window);
    return grid != nullptr ? grid->DropFiles(effect, keyState, point, files, data, buttons) : 0;
}

// The target decides first: a collection grid only lists the paths. Any other grid takes them out
// of the collection they came from, or else copies or moves them on disk. The branches past the
// null check set m_nDragSource back to -1.
DROPEFFECT CBCT_ThumbnailWnd::DropFiles(DWORD effect, DWORD keyState, CPoint point, CStringArray* files,
                                        COleDataObject* data, DWORD buttons)
{
    using namespace cbct_thumb_drag;
    (void)effect;
    (void)keyState;
    (void)data;
    if (files == nullptr)
        return 0;
    // Bit 0x8000 is the key-down bit. The key is read here, as the keyState argument is not used.
    const bool ctrl = (KeyState(VK_CONTROL) & 0x8000) != 0;
    const int source = m_pApp != nullptr ? m_pApp->m_nDragSource : -1;

    if (m_nThumbFeather == 2 || m_nThumbFeather == 3) {
        // Role 2 has mark bit 1 and role 3 bit 2, so bit - 1 gives the application's list 0 or 1.
        const int bit = m_nThumbFeather == 2 ? 1 : 2;
        CBCT_ThumbnailWnd* otherCollection = FindGrid(m_nThumbFeather == 2 ? 3 : 2);
        CStringArray taken;
        for (INT_PTR f = 0; f < files->GetSize(); ++f) {
            const CString path = files->GetAt(f);
            if (!IsValidFile(path))
                continue;
            bool held = false;
            LockList();
            for (OvkNFileData* record : m_arrFiles)
                if (record->m_strPath.CompareNoCase(path) == 0)
                    held = true;
            UnlockList();
            if (held)
                continue;  // listed once, however often it is dropped
            if (AddFileItem(path, FALSE) == nullptr)
                continue;
            taken.Add(path);
            // The grids of roles 0 and 1 get the bit as well, so that their cells can show the
            // collection mark.
            for (int role : {0, 1})
                if (CBCT_ThumbnailWnd* grid = FindGrid(role))
                    if (grid->GetFileCount() > 0)
                        grid->SetCollection(path, bit);
            if (m_pApp != nullptr)
                m_pApp->GetCollection(bit - 1).Add(path);
            CBCT_FileData record;
            bool found = false;
            // The first other grid that knows the path supplies the record, so class and shooting
            // data come along. A drop on role 2 asks role 0, then role 3.
            for (int role : {0, 2, 3}) {
                CBCT_ThumbnailWnd* grid = role == m_nThumbFeather ? nullptr : FindGrid(role);
                if (grid != nullptr && grid->GetBCTFileData(&record, path)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                // No grid knows the file: start from an initialised record and derive name and
                // type from the path.
                record.InitData();
                record.m_strFileName = CBCT_Calc::GetFileNameExt(path);
                record.m_nFileType = CBCT_Calc::CheckFileType(path);
            }
            // The bit is added to those already there: a file marked 1 that is dropped on role 3
            // gets 1 | 2 = 3 and shows both marks.
            record.m_nCollection |= bit;
            record.SetPath(path);
            SetBCTFileData(path, &record, 0);
            if (otherCollection != nullptr)
                otherCollection->SetBCTFileData(path, &record, 1);
        }
        QueueThumbnails();
        // Between the two collections a plain drop moves and Ctrl copies. A drop back on the
        // source grid matches neither pair, so nothing is removed.
        if (!ctrl && ((source == 2 && m_nThumbFeather == 3) || (source == 3 && m_nThumbFeather == 2))) {
            CStringArray moved;
            moved.Copy(*files);
            RemoveFromCollection(m_pApp, source, moved);
        }
        // A collection has no folder to list again: its items stay.
        CheckSize();
        if (m_hWnd != nullptr)
            Invalidate(FALSE);
        NotifyParent(kOvkNNotifyListChanged, 0);
        if (m_pApp != nullptr)
            m_pApp->m_nDragSource = -1;
        return 0;
    }

    // Dragging out of a collection onto another kind of grid only takes the paths off the list; no
    // file on disk is touched. This stands before the folder test, so it also works on search
    // results.
    if (source == 2 || source == 3) {
        CStringArray moved;
        moved.Copy(*files);
        RemoveFromCollection(m_pApp, source, moved);
        if (m_pApp != nullptr)
            m_pApp->m_nDragSource = -1;
        return 0;
    }
    if (GetFolderPath().IsEmpty()) {
        // Search results: no folder to drop into.
        if (m_pApp != nullptr)
            m_pApp->m_nDragSource = -1;
        return 0;
    }
    CString target = GetFolderPath();
    // The closing backslash is needed twice below: for comparing folders and for joining target
    // and file name.
    if (!CBCT_Calc::CheckBackSlash(target))
        target += "\\";
    const bool rightButton = (buttons & MK_RBUTTON) != 0;
    // A left-button drop copies with Ctrl, on an item or on the background.
    int copy = !rightButton && ctrl ? 1 : 0;
    if (rightButton) {
        int command = g_dropChoice;
        if (command < 0) {
            HMENU menu = ::CreatePopupMenu();
            ::AppendMenuA(menu, MF_STRING, 50057, CBCT_ApplicationApp::LoadStringData(19022));
            ::AppendMenuA(menu, MF_STRING, 50058, CBCT_ApplicationApp::LoadStringData(19023));
            ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(menu, MF_STRING, 50059, CBCT_ApplicationApp::LoadStringData(10014));
            CPoint screen = point;
            // TrackPopupMenu wants screen coordinates. TPM_RETURNCMD makes it return the chosen
            // command instead of sending it to the window.
            ClientToScreen(&screen);
            command = ::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, m_hWnd, nullptr);
            ::DestroyMenu(menu);
        }
        if (command == 50059) {
            if (m_pApp != nullptr)
                m_pApp->m_nDragSource = -1;
            return 0;
        }
        copy = command == 50057 ? 1 : 0;
    }
    bool onFolderItem = false;
    // A drop on a folder item (state 11) goes into that folder; one on a picture or the background
    // keeps the grid's own folder. The path is copied under the lock.
    const int hit = HitTest(point, TRUE);
    if (hit >= 0) {
        LockList();
        const OvkNFileData* record = m_arrFiles[hit];
        if (record->m_nState == 11) {
            onFolderItem = true;
            target = record->m_strPath;
        }
        UnlockList();
        if (onFolderItem && !CBCT_Calc::CheckBackSlash(target))
            target += "\\";
    }
    // Paths that vanished since the drag began, and drive roots, cannot be
    // copied or moved; files already in the target stay where they are.
    CStringArray paths;
    for (INT_PTR f = 0; f < files->GetSize(); ++f) {
        const CString path = files->GetAt(f);
        if (path.IsEmpty() || IsDriveRoot(path) || ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            continue;
        CString folder = CBCT_Calc::GetFolderPath(path);
        if (!CBCT_Calc::CheckBackSlash(folder))
            folder += "\\";
        // "C:\a\x.jpg" dropped on "C:\a\" gives the same folder, in any case of letters, and is
        // left out.
        if (folder.CompareNoCase(target) == 0)
            continue;
        paths.Add(path);
    }
    // The records kept by BeginDrag get their new path: "C:\a\x.jpg" dropped on folder "D:\b"
    // becomes "D:\b\x.jpg". Only files that passed the filter above take part.
    if (onFolderItem && m_pApp != nullptr) {
        CPtrArray moved;
        for (INT_PTR i = 0; i < m_pApp->m_MoveFileData.GetSize(); ++i) {
            CBCT_FileData* entry = static_cast<CBCT_FileData*>(m_pApp->m_MoveFileData[i]);
            for (INT_PTR p = 0; p < paths.GetSize(); ++p) {
                if (entry->GetPath().CompareNoCase(paths[p]) == 0) {
                    CString newPath;
                    newPath.Format("%s%s", static_cast<const char*>(target),
                                   static_cast<const char*>(CBCT_Calc::GetFileNameExt(paths[p])));
                    entry->SetPath(newPath);
                    moved.Add(entry);
                    break;
                }
            }
        }
        // The array only borrows pointers from m_MoveFileData, so saving has to come before that
        // list is cleared.
        if (moved.GetSize() > 0)
            m_pApp->SaveRandClassData(&moved);
        m_pApp->RemoveMoveFileData();
    }
    // The flag copy is 1 to copy and 0 to move.
    if (paths.GetSize() > 0)
        CBCT_Calc::CopyFiles(&paths, target, copy, 0, 0, nullptr);
    UpdateImageFiles(0);
    CheckSize();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    NotifyParent(kOvkNNotifyListChanged, 0);
    // Without this, a later drop from another program would still be taken for one out of this
    // drag's source.
    if (m_pApp != nullptr)
        m_pApp->m_nDragSource = -1;
    return 0;
}

// The R2_NOTXORPEN mode undoes itself: drawing the same rectangle twice restores the pixels, so
// the feedback is erased by a second identical call.
void CBCT_ThumbnailWnd::DrawFocusRect(CDC* dc, const RECT& rect)
{
    if (m_hWnd == nullptr)
        return;
    // Without a DC the window's own is borrowed, and released at the end; a DC passed in stays the
    // caller's.
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : ::GetDC(m_hWnd);
    if (hdc == nullptr)
        return;
    HPEN pen = ::CreatePen(PS_DOT, 1, RGB(128, 128, 128));
    const int oldRop = ::SetROP2(hdc, R2_NOTXORPEN);
    HGDIOBJ oldPen = ::SelectObject(hdc, pen);
    // The null brush leaves the inside of the rectangle untouched.
    HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(hdc, oldBrush);
    ::SelectObject(hdc, oldPen);
    ::SetROP2(hdc, oldRop);
    ::GdiFlush();
    ::DeleteObject(pen);
    if (dc == nullptr)
        ::ReleaseDC(m_hWnd, hdc);
}
