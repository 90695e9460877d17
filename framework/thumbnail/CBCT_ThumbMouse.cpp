// The grid's mouse: presses with their rotate and colour-class buttons and
// selection rules, the double click that opens, hover feedback over the
// class buttons, and the class change of the selection.
#include "CBCT_ThumbnailWnd.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CDlgAppFullscreen.h"
#include "OvkNFileData.h"

#include <shlobj.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {
namespace cbct_thumb_mouse {

// Every live grid, in order of construction (interface thread only).
std::vector<CBCT_ThumbnailWnd*>& LiveGrids()
{
    // Built on first use, so it is ready whichever grid comes first. The pointers are not owned.
    static std::vector<CBCT_ThumbnailWnd*> grids;
    return grids;
}

CBCT_ApplicationView* AppView(CBCT_ApplicationApp* app)
{
    // Null comes back without an application, without a view, or when the view is of another type,
    // so callers test the result before using it.
    return app != nullptr ? dynamic_cast<CBCT_ApplicationView*>(app->GetAppView()) : nullptr;
}

// A file's new class reaches the display pane's class buttons while the
// single picture shows it.
void ShowClassInDisplay(CBCT_ApplicationApp* app, const CString& path, int classNo)
{
    if (app == nullptr || !(app->GetBrowseStatus(0) & 0x2))
        return;
    CBCT_ApplicationView* view = AppView(app);
    if (view == nullptr || !view->IsViewImageFile(path))
        return;
    if (CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(app->GetDisplay1View()))
        display->SetClassState(classNo, 0);
}

void ShowReadOnly(CWnd* owner)
{
    (void)CBCT_Calc::BCT_MessageBox(owner, CBCT_ApplicationApp::LoadStringData(40032), MB_ICONEXCLAMATION);
}

// Sets the class in the class-list entry of the path (letter case ignored),
// or appends a copy of the record.
void StoreInClassList(CPtrArray& list, const CString& path, const CBCT_FileData& record, int classNo)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        CBCT_FileData* entry = static_cast<CBCT_FileData*>(list[i]);
        if (entry->GetPath().CompareNoCase(path) == 0) {
            entry->m_nColorClass = classNo;
            return;
        }
    }
    // If memory runs out, no entry is added and the list stays as it was.
    if (CBCT_FileData* copy = new (std::nothrow) CBCT_FileData(record)) {
        copy->m_nColorClass = classNo;
        // The record may come without a path or with "---" for a name. Both are filled in from the
        // path, since later searches of this list compare the path.
        if (copy->GetPath().IsEmpty())
            copy->SetPath(path);
        if (copy->m_strFileName.IsEmpty() || copy->m_strFileName == "---")
            copy->m_strFileName = CBCT_Calc::GetFileNameExt(path);
        list.Add(copy);
    }
}

}  // namespace cbct_thumb_mouse
}  // namespace

void CBCT_ThumbnailWnd::TrackGrid(CBCT_ThumbnailWnd* grid, bool live)
{
    std::vector<CBCT_ThumbnailWnd*>& grids = cbct_thumb_mouse::LiveGrids();
    // Removing before adding keeps each grid in the list once, and a grid registered again moves
    // to the end. With live false only the removal is done; it must happen before the grid goes
    // away, because FindGrid reads through the stored pointers.
    grids.erase(std::remove(grids.begin(), grids.end(), grid), grids.end());
    if (live)
        grids.push_back(grid);
}

CBCT_ThumbnailWnd* CBCT_ThumbnailWnd::FindGrid(int role)
{
    // The earliest registered grid of the role wins. Grids whose window does not exist are passed
    // over, and null means that none is found.
    for (CBCT_ThumbnailWnd* grid : cbct_thumb_mouse::LiveGrids())
        if (grid->m_nThumbFeather == role && grid->m_hWnd != nullptr)
            return grid;
    return nullptr;
}

std::vector<CBCT_ThumbnailWnd*> CBCT_ThumbnailWnd::OtherGrids()
{
    std::vector<CBCT_ThumbnailWnd*> out;
    // Drops missing grids, this grid itself and repeats, so callers can use every pointer in the
    // result without testing it.
    auto add = [&](CBCT_ThumbnailWnd* grid) {
        if (grid != nullptr && grid != this && std::find(out.begin(), out.end(), grid) == out.end())
            out.push_back(grid);
    };
    // Roles 2 and 3 pair with each other and with one main grid, picked by bit 0x1 of the browse
    // status. For role 2 with the bit set, that gives roles 0 and 3. Any other role gets 3 and 2.
    if (m_nThumbFeather == 2 || m_nThumbFeather == 3) {
        const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
        add(FindGrid((status & 0x1) ? 0 : 1));
        add(FindGrid(m_nThumbFeather == 2 ? 3 : 2));
    } else {
        add(FindGrid(3));
        add(FindGrid(2));
    }
    return out;
}

void CBCT_ThumbnailWnd::RefreshTurnedFiles(CStringArray* paths, const int* swaps)
{
    if (paths == nullptr || paths->GetSize() == 0)
        return;
    // This grid comes first, then the others with the same paths and swaps, and the view's
    // pictures last. The swaps pointer may be null, as it is when the rotation returned no swap
    // values.
    UpdateThumbnails(paths, swaps);
    for (CBCT_ThumbnailWnd* other : OtherGrids())
        other->UpdateThumbnails(paths, swaps);
    CBCT_ApplicationView* view = cbct_thumb_mouse::AppView(m_pApp);
    if (view == nullptr)
        return;
    // The panes are read only while they are on show; the full screen
    // whenever it shows one of the files.
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        const CString path = paths->GetAt(i);
        if (status & 0x6) {
            view->ReloadFile(path);
        } else if (view->IsFullscreenVisible() && view->GetFullscreen() != nullptr &&
                   view->GetFullscreen()->GetFilePath().CompareNoCase(path) == 0) {
            view->ReloadImage(5);
        }
    }
}

void CBCT_ThumbnailWnd::PostParent(int code, LPARAM data)
{
    if (m_hWnd == nullptr)
        return;
    // Posted, not sent, so the parent acts only after the mouse handler that called this has
    // returned to the message loop. Without a window or a parent the notice is dropped.
    if (HWND parent = ::GetParent(m_hWnd))
        ::PostMessageA(parent, OvkNGetNotifyMessage(), static_cast<WPARAM>(code), data);
}

CRect CBCT_ThumbnailWnd::RotateButtonRect(int index)
{
    CRect r = GetBCTIconRect(0);
    // An empty rectangle is returned unmoved. It contains no point, so callers can go straight to
    // PtInRect.
    if (r.IsRectEmpty())
        return r;
    const CRect cell = GetItemRect(index);
    const CSize shift = GetViewModeShift();
    // The icon rectangle is relative to the cell. With an icon at left 2, a cell at left 100 and a
    // shift of 4, the button starts at 106 in client coordinates.
    r.OffsetRect(cell.left + shift.cx, cell.top + shift.cy);
    return r;
}

int CBCT_ThumbnailWnd::ClassPlaceAt(int index, CPoint point, CRect* place)
{
    const CRect cell = GetItemRect(index);
    const CSize shift = GetViewModeShift();
    // Places 4 to 6 are the three class buttons, and 0 means that none was hit. The first empty
    // rectangle ends the search, so the later places are not tried either.
    for (int which = 4; which <= 6; ++which) {
        CRect r = GetBCTIconRect(which);
        if (r.IsRectEmpty())
            return 0;
        // The class icons are placed from the cell's right edge, hence the cell width in place of
        // the horizontal shift. An icon at left -20 in a 120 wide cell at left 240 lands at 340.
        r.OffsetRect(cell.Width(), shift.cy);
        r.OffsetRect(cell.TopLeft());
        if (r.PtInRect(point)) {
            if (place != nullptr)
                *place = r;
            return which;
        }
    }
    return 0;
}

// ---- left button

void CBCT_ThumbnailWnd::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_hWnd != nullptr)
        PostMessage(WM_SETFOCUS, 0, 0);
    const bool shift = (KeyState(VK_SHIFT) & 0x8000) != 0;
    int hit = HitTest(point, TRUE);
    // Stored before any early return, because OnLButtonDblClk accepts only the item that was
    // pressed last.
    m_nLastClickIndex = hit;
    if (m_pApp != nullptr && m_pApp->GetVLBSelectCheck() && (m_pApp->GetBrowseStatus(0) & 0x4) && m_nThumbFeather == 1)
        PostParent(kOvkNNotifyOpenRequest, 0);
    if (hit >= 0 && GetItemRect(hit).PtInRect(point)) {
        // A press on the name of an item already selected changes nothing here: no selection,
        // capture or click time. A double click on the name can still open the item.
        if (IsItemSelected(hit) && GetFilenameRect(hit).PtInRect(point))
            return;
        // What is needed is copied under the list lock. After UnlockList the data pointer is only
        // compared with null and must not be followed.
        LockList();
        const OvkNFileData* record = m_arrFiles[hit];
        const CBCT_FileData* data = GetBCTFileDataLocked(hit);
        const CString path = data != nullptr ? data->GetPath() : record->m_strPath;
        const int classNo = data != nullptr ? data->m_nColorClass : -1;
        const int state = record->m_nState;
        UnlockList();
        const int mode = GetModeWord();
        // Items in state 11 are folders, which have neither rotate nor class buttons, so the press
        // goes on to the selection rules.
        if (data != nullptr && state != 11) {
            if ((mode & 0x8) && m_nThumbFeather != 5 && RotateButtonRect(hit).PtInRect(point)) {
                HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
                (void)WaitUpdateThread();
                // An unselected item is turned right here, alone, and the selection stays as it
                // is. For a selected item the parent is notified instead and told whether Shift
                // was down.
                if (!IsItemSelected(hit)) {
                    const int direction = m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 0;
                    // Direction 0 means 90 degrees and any other value 270; Shift swaps the two.
                    // Direction 1 with Shift therefore turns by 90.
                    int angle = direction == 0 ? 90 : 270;
                    if (shift)
                        angle = angle == 90 ? 270 : 90;
                    CStringArray files;
                    files.Add(path);
                    CArray<int, int> swaps;
                    CBCT_Calc::RotateFile(&files, angle, &swaps, this);
                    RefreshTurnedFiles(&files, swaps.GetSize() > 0 ? swaps.GetData() : nullptr);
                } else {
                    NotifyParent(kOvkNNotifyRotate, shift ? 1 : 0);
                }
                ::SetCursor(old);
                return;
            }
            if ((mode & 0x20) && m_nThumbFeather != 4 && m_nThumbFeather != 5) {
                const int place = ClassPlaceAt(hit, point, nullptr);
                if (place != 0) {
                    // Places 4, 5 and 6 give the classes 2, 4 and 8. Pressing the button of the
                    // class the file already has takes it back to 128, so a second press on place
                    // 5 turns 4 into 128.
                    int wanted = 2 << (place - 4);
                    if (wanted == classNo)
                        wanted = 128;
                    // On a selected item the button changes the whole selection, otherwise only
                    // the item under the pointer.
                    if (IsItemSelected(hit))
                        ChangeClassData(wanted);
                    else
                        SetItemClassFromButton(hit, wanted);
                    return;
                }
            }
        }
    }
    if (m_dwStyle & 1) {
        const DWORD now = ::GetTickCount();
        // The unsigned difference stays right when the tick counter wraps: 5 minus 0xFFFFFFF0 is
        // 21. A stored tick of 0 means that no first press is pending.
        if (m_dwLastClickTick != 0 && now - m_dwLastClickTick < ::GetDoubleClickTime() &&
            HitTest(point, FALSE) == m_nLastClickIndex && m_nLastClickIndex >= 0) {
            m_bDblClkDone = 1;
            // Must be zero before the call below. OnLButtonDblClk can hand the press back to
            // OnLButtonDown, and a tick still set could send it round again.
            m_dwLastClickTick = 0;
            OnLButtonDblClk(flags, point);
            return;
        }
        m_dwLastClickTick = now;
    }

    // Selection rules.
    hit = HitTest(point, TRUE);
    m_nLastClickIndex = hit;
    // In this state the press only brings the grid back to state 1 and selects nothing.
    if (m_nMouseState == 4) {
        m_nMouseState = 1;
        return;
    }
    if (hit >= GetFileCount())
        return;
    UINT keys = flags & (MK_SHIFT | MK_CONTROL);
    // In toggle mode each press counts as one with Ctrl, even when Shift is held.
    if (m_bToggleClicks)
        keys = MK_CONTROL;
    const bool down = (KeyState(VK_LBUTTON) & 0x8000) != 0 || (flags & MK_LBUTTON) != 0;
    // A press beside the items clears the selection unless Shift or Ctrl is held. It then starts a
    // rubber band if several items may be selected; otherwise the anchor is dropped and the change
    // reported.
    if (hit < 0) {
        if (!keys)
            DeselectAll(TRUE);
        if (down && m_bMultiSelect) {
            BeginRubberBand(flags, point.x, point.y);
            return;
        }
        m_nAnchor = -1;
        NotifySelectionChange(-1);
        return;
    }
    const int selected = IsItemSelected(hit);
    // A plain press on a selected item leaves the selection alone, so a group of items is not
    // reduced to one at the press. State 6, the point and the index are kept for the moves and the
    // release that follow.
    if (!keys && down && selected) {
        if (!m_bCaptured) {
            SetCapture();
            m_bCaptured = 1;
        }
        m_nMouseState = 6;
        m_ptPress = POINT{point.x, point.y};
        m_nPressIndex = hit;
        m_bClickOnSelected = 1;
        return;
    }
    if (!m_bMultiSelect || !keys) {
        m_nFocus = m_nCurrentItem = hit;
        // Nothing is selected again when the item is already both anchor and selected.
        if (hit != m_nAnchor || !selected) {
            m_nAnchor = hit;
            SelectItem(hit, FALSE);
        }
    } else if (keys & MK_CONTROL) {
        // With Ctrl the press only notes which item to toggle; the selection itself is not changed
        // at this point.
        m_nPendingToggle = hit;
        m_dwPendingToggleKeys = MK_CONTROL;
    } else {
        // Shift selects from the focus item to the pressed one, or from item 0 when there is no
        // focus. The start is read before the old selection is cleared. Focus 3 and a press on 7
        // select 3 to 7, and only the anchor is set to 7.
        const int from = m_nFocus >= 0 ? m_nFocus : 0;
        DeselectAll(TRUE);
        SelectRange(from, hit, TRUE, 1);
        m_nAnchor = hit;
    }
    m_ptPress = POINT{point.x, point.y};
    m_nPressIndex = hit;
    m_nMouseState = 2;
    if (!m_bCaptured) {
        SetCapture();
        m_bCaptured = 1;
    }
    NotifySelectionChange(-1);
}

void CBCT_ThumbnailWnd::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_pApp != nullptr)
        m_pApp->m_nDragSource = -1;
    OvkNThumbnailWnd2::OnLButtonUp(flags, point);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CBCT_ThumbnailWnd::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (m_hWnd != nullptr)
        PostMessage(WM_SETFOCUS, 0, 0);
    const bool shift = (KeyState(VK_SHIFT) & 0x8000) != 0;
    const int hit = HitTest(point, TRUE);
    // Both clicks must belong to one item. A double click beside the items or on another item gets
    // only the default handling.
    if (hit < 0 || hit != m_nLastClickIndex) {
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    const int mode = GetModeWord();
    bool open = false;
    if (GetItemRect(hit).PtInRect(point)) {
        if (GetThumbnailRect(hit, 0, 0).PtInRect(point)) {
            open = true;
        } else if (mode & 0x2) {
            if (IsItemSelected(hit) && GetFilenameRect(hit).PtInRect(point)) {
                open = true;
            } else {
                // Within the cell but off the picture and off a selected name, the second click
                // counts as a further press. Two quick clicks on a rotate or class button thus
                // work twice.
                OnLButtonDown(flags, point);
                return;
            }
        }
    }
    if (open) {
        LockList();
        const int state = m_arrFiles[hit]->m_nState;
        UnlockList();
        CBCT_ApplicationView* view = cbct_thumb_mouse::AppView(m_pApp);
        if (state == 11) {
            ShowFolderInTree(hit);
            PostParent(kOvkNNotifyOpenRequest, 0);
        } else if (m_nThumbFeather == 0) {
            const int selectMonitor = m_pApp != nullptr ? m_pApp->GetOptionData().m_nSelectMonitor : 0;
            // Role 0 asks for 2 by default. With a monitor option other than 0, or with Shift, it
            // asks for 1, or for 0 when the full screen is already visible.
            int request = 2;
            if (selectMonitor != 0 || shift)
                request = view != nullptr && view->IsFullscreenVisible() ? 0 : 1;
            PostParent(kOvkNNotifyOpenRequest, request);
        } else if (m_nThumbFeather == 4 || m_nThumbFeather == 5 || !shift) {
            PostParent(kOvkNNotifyOpenRequest, 0);
        } else if (view != nullptr && !view->IsFullscreenVisible()) {
            // Roles 1 to 3 with Shift: the application view's full screen.
            view->ShowFullscreen(-1);
        }
    }
    CWnd::OnLButtonDblClk(flags, point);
}

void CBCT_ThumbnailWnd::ShowFolderInTree(int index)
{
    CBCT_ApplicationView* view = cbct_thumb_mouse::AppView(m_pApp);
    if (view == nullptr || view->GetFileTree().GetSafeHwnd() == nullptr)
        return;
    // What the tree needs is copied under the list lock; the tree runs
    // without it (it notifies and may list the folder).
    CString folder, target;
    LPITEMIDLIST full = nullptr;
    LockList();
    if (index >= 0 && index < GetFileCount()) {
        const OvkNFileData* record = m_arrFiles[size_t(index)];
        const CBCT_FileData* data = GetBCTFileDataLocked(index);
        folder = record->m_strFolder;
        target = data != nullptr && !data->GetPath().IsEmpty() ? data->GetPath() : record->m_strPath;
        // The clone stays valid after the lock is released, whatever happens to the record. It
        // belongs to this method and is freed at the end.
        if (record->m_pidlFull != nullptr)
            full = ILClone(record->m_pidlFull);
    }
    UnlockList();
    CBCT_FileTree& tree = view->GetFileTree();
    // The folder's item below the grid's folder; else through the item
    // list; else from the tree's roots.
    BOOL shown = !folder.IsEmpty() && !target.IsEmpty() && tree.SetDispFolder(target, folder) != 0;
    // Each further way is tried only if the one before did not show the folder and its own input
    // is present.
    if (!shown && full != nullptr)
        shown = tree.SelectItemByIDList(full, TRUE);
    if (!shown && !target.IsEmpty())
        (void)tree.SetDispFolder(target, static_cast<HTREEITEM>(nullptr));
    if (full != nullptr)
        ILFree(full);
}

void CBCT_ThumbnailWnd::OnRButtonDown(UINT flags, CPoint point)
{
    if (m_hWnd != nullptr)
        PostMessage(WM_SETFOCUS, 0, 0);
    OvkNThumbnailWnd2::OnRButtonDown(flags, point);
    // The base class has handled the press first, so this sees the resulting selection. A selected
    // item under the pointer becomes the anchor, and BuildContextMenu takes the checked class from
    // it at the button's release.
    const int hit = HitTest(point, TRUE);
    if (hit >= 0 && IsItemSelected(hit))
        m_nAnchor = hit;
}

// ---- hover feedback

void CBCT_ThumbnailWnd::OnMouseMove(UINT flags, CPoint point)
{
    if (m_nMouseState == 1 && m_hWnd != nullptr) {
        // Role 5 shows no buttons, so its mode word counts as 0.
        const int mode = m_nThumbFeather == 5 ? 0 : GetModeWord();
        // Stays empty unless a button is found below, which makes leaving a button look like a
        // change and repaints the old place.
        CRect hover;
        const int hit = HitTest(point, TRUE);
        const CBCT_FileData* data = nullptr;
        int state = 0, classNo = 128, selected = 0;
        if (hit >= 0) {
            LockList();
            data = GetBCTFileDataLocked(hit);
            state = m_arrFiles[hit]->m_nState;
            selected = m_arrFiles[hit]->m_bSelected;
            if (data != nullptr)
                classNo = data->m_nColorClass;
            UnlockList();
        }
        if (hit >= 0 && data != nullptr && state != 11 && GetItemRect(hit).PtInRect(point)) {
            CRect place;
            if ((mode & 0x20) && m_nThumbFeather != 4 && m_nThumbFeather != 5 &&
                ClassPlaceAt(hit, point, &place) != 0) {
                const int which = ClassPlaceAt(hit, point, nullptr);
                // The button of the file's current class is drawn pressed, by swapping its light
                // and dark edges. Place 5 belongs to class 4, so it looks pressed when classNo is
                // 4.
                const bool pressed = (2 << (which - 4)) == classNo;
                COLORREF innerLight, innerDark, outerLight, outerDark;
                if (!selected) {
                    innerLight = ::GetSysColor(pressed ? COLOR_3DSHADOW : COLOR_3DLIGHT);
                    innerDark = ::GetSysColor(pressed ? COLOR_3DLIGHT : COLOR_3DSHADOW);
                    outerLight = ::GetSysColor(pressed ? COLOR_3DDKSHADOW : COLOR_3DHIGHLIGHT);
                    outerDark = ::GetSysColor(pressed ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW);
                } else {
                    // A selected item uses fixed greys in place of the system's button colours.
                    innerLight = pressed ? 0x404040 : 0xC0C0C0;
                    innerDark = pressed ? 0xC0C0C0 : 0x404040;
                    outerLight = pressed ? 0x202020 : 0xFFFFFF;
                    outerDark = pressed ? 0xFFFFFF : 0x202020;
                }
                CClientDC dc(this);
                CRect inner(place.left - 1, place.top - 1, place.right, place.bottom);
                CBCT_Calc::DrawRectButton(&dc, inner, innerLight, innerDark);
                inner.InflateRect(1, 1);
                CBCT_Calc::DrawRectButton(&dc, inner, outerLight, outerDark);
                hover = place;
            } else if ((((mode & 0x8) && m_nThumbFeather != 5) || m_nThumbFeather == 4) &&
                       RotateButtonRect(hit).PtInRect(point) && (KeyState(VK_SHIFT) & 0x8000)) {
                // The rotate button reacts only while Shift is held, as only then does its
                // direction differ from the usual one. The picture also depends on whether the
                // item is selected.
                hover = RotateButtonRect(hit);
                const int direction = m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 0;
                OvkZTccb* button = direction == 1 ? (selected ? m_pRotateRSelTccb : m_pRotateRTccb)
                                                  : (selected ? m_pRotateLSelTccb : m_pRotateLTccb);
                if (button != nullptr && hover != m_rectHover) {
                    // The reversed button at once; leaving the rectangle
                    // repaints the usual one.
                    CClientDC dc(this);
                    CRect client;
                    GetClientRect(&client);
                    DrawTccbAt(&dc, button, hover.left, hover.top, client);
                }
            }
        }
        // Repainting only on a change keeps moves within one button from flickering. The old place
        // is invalidated so that normal painting removes the feedback.
        if (hover != m_rectHover) {
            if (!m_rectHover.IsRectEmpty()) {
                CRect old = m_rectHover;
                old.InflateRect(1, 1);
                InvalidateRect(old, TRUE);
            }
            m_rectHover = hover;
        }
    }
    OvkNThumbnailWnd2::OnMouseMove(flags, point);
}

// ---- classes

void CBCT_ThumbnailWnd::SetItemClassFromButton(int index, int classNo)
{
    using namespace cbct_thumb_mouse;
    LockList();
    const CBCT_FileData* data = GetBCTFileDataLocked(index);
    const CString path = data != nullptr ? data->GetPath() : m_arrFiles[index]->m_strPath;
    UnlockList();
    bool readOnly = m_bReadOnly != 0;
    // A search grid has no folder of its own, so the file's folder is tested as well. A folder
    // whose attributes cannot be read does not count as read only here.
    if (GetFolderPath().IsEmpty()) {
        const CString folder = CBCT_Calc::GetFolderPath(path);
        readOnly = readOnly ||
                   (::GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES && !CBCT_Calc::IsWirteOKFolder(folder));
    }
    if (readOnly) {
        ShowReadOnly(this);
        return;
    }
    CBCT_FileData copy;
    LockList();
    // Looked up again because the lock was released for the folder test and the message, and the
    // record may have changed since. The copy lets the rest run without the lock.
    CBCT_FileData* own = GetBCTFileDataLocked(index);
    if (own != nullptr) {
        own->m_nColorClass = classNo;
        copy.CopyData(own);
    }
    UnlockList();
    if (own == nullptr)
        return;
    StoreInClassList(m_arrClassData, path, copy, classNo);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    ShowClassInDisplay(m_pApp, path, classNo);
    CStringArray files;
    files.Add(path);
    // Other grids may show the same file from their own records, so each is given the class before
    // its thumbnail is updated.
    for (CBCT_ThumbnailWnd* other : OtherGrids()) {
        other->SetClassData(path, classNo);
        other->UpdateThumbnails(&files);
    }
}

void CBCT_ThumbnailWnd::ChangeClassData(int classNo)
{
    using namespace cbct_thumb_mouse;
    // A read-only grid with a folder refuses the whole change at once. A search grid goes on and
    // is checked file by file below.
    if (m_bReadOnly && !GetFolderPath().IsEmpty()) {
        ShowReadOnly(this);
        return;
    }
    if (GetFileCount() == 0)
        return;
    // The indexes are collected first, so the lock is not held while message boxes open and other
    // windows are updated.
    std::vector<int> selected;
    LockList();
    for (int i = 0; i < GetFileCount(); ++i)
        if (m_arrFiles[i]->m_bSelected)
            selected.push_back(i);
    UnlockList();
    CStringArray changed;
    const std::vector<CBCT_ThumbnailWnd*> others = OtherGrids();
    for (int i : selected) {
        LockList();
        const OvkNFileData* record = m_arrFiles[i];
        // Folders can be marked by state 11 or by flag 0x20. Either one skips the item, as does a
        // missing data record.
        const bool folder = record->m_nState == 11 || (record->m_dwFlags & 0x20) != 0;
        const CBCT_FileData* data = GetBCTFileDataLocked(i);
        const CString path = data != nullptr ? data->GetPath() : record->m_strPath;
        UnlockList();
        if (folder || data == nullptr)
            continue;
        // A search grid holds files of many folders: each must be writable.
        if (GetFolderPath().IsEmpty() && !CBCT_Calc::IsWirteOKFolder(CBCT_Calc::GetFolderPath(path))) {
            ShowReadOnly(this);
            // Only this file is left out; the remaining ones are still changed, and each refused
            // file brings its own message.
            continue;
        }
        CBCT_FileData copy;
        LockList();
        if (CBCT_FileData* own = GetBCTFileDataLocked(i)) {
            own->m_nColorClass = classNo;
            copy.CopyData(own);
        }
        UnlockList();
        StoreInClassList(m_arrClassData, path, copy, classNo);
        // Classes are set file by file, but the paths are gathered so that each other grid updates
        // its thumbnails once for the whole selection.
        changed.Add(path);
        ShowClassInDisplay(m_pApp, path, classNo);
        for (CBCT_ThumbnailWnd* other : others)
            other->SetClassData(path, classNo);
    }
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    const bool collection = m_nThumbFeather == 2 || m_nThumbFeather == 3;
    if (changed.GetSize() > 0) {
        for (CBCT_ThumbnailWnd* other : others) {
            // Started from role 2 or 3, the update leaves out the role 1 grid while bit 0x2 of the
            // browse status is set. Its records have already received the new class in the loop
            // above.
            if (collection && other->m_nThumbFeather == 1 && (status & 0x2))
                continue;
            other->UpdateThumbnails(&changed);
        }
    }
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}
