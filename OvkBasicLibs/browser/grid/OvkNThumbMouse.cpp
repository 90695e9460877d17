// Mouse input of the thumbnail grid: hit tests, the click states of both
// buttons, its own double-click detection, the rubber band with automatic
// scrolling, the wheel and scroll bars, and the tool tips.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkFImage.h"
#include "OvkNThumbThread.h"
#include "OvkYBase.h"

#include <algorithm>
#include <ctime>
#include <memory>

namespace {
namespace ovkn_thumb_mouse {

// Tick of the last full band step, shared by every grid (interface thread).
DWORD g_lastBandTick = 0;

}  // namespace ovkn_thumb_mouse
}  // namespace

// Walks just the shown range, from m_nTopIndex to m_nBottomIndex, and returns the first item whose
// rectangle holds the point, or -1. With cell set, the whole item cell counts, name included;
// otherwise only the thumbnail does. PtInRect leaves out the right and bottom edges, so touching
// rectangles never both match.
int OvkNThumbnailWnd2::HitTest(int x, int y, BOOL cell) const
{
    if (GetFileCount() == 0 || m_nTopIndex < 0)
        return -1;
    const CPoint point(x, y);
    for (int i = m_nTopIndex; i <= m_nBottomIndex && i < GetFileCount(); ++i) {
        const CRect r = cell ? GetItemRect(i) : GetThumbnailRect(i, 0, 0);
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

// Sorts a press into a double click, a rename, a popup menu, a rubber band or a selection change.
// m_nMouseState carries the result to the other handlers: 1 is idle, 2 a left press on an item, 6
// a left press on an already selected item, 4 a right press and 8 a running drag. Work that would
// spoil a drag is put off until OnLButtonUp.
void OvkNThumbnailWnd2::OnLButtonDown(UINT keys, CPoint point)
{
    const int x = point.x, y = point.y;
    if (m_dwStyle & 1) {
        // With style bit 1 set, the grid finds double clicks itself: two presses on the same
        // thumbnail within the system's double-click time. The unsigned subtraction stays right
        // when the tick count wraps: 0x10 minus 0xFFFFFFF0 is 32 ms.
        const DWORD t = ::GetTickCount();
        const int hit = HitTest(x, y, FALSE);
        if (m_dwLastClickTick != 0 && t - m_dwLastClickTick < ::GetDoubleClickTime() && hit != -1 &&
            hit == m_nLastClickIndex) {
            // The flag makes the next OnLButtonUp return at once, and the zeroed tick keeps a
            // third quick press from counting as another double click.
            m_bDblClkDone = 1;
            m_dwLastClickTick = 0;
            OnLButtonDblClk(keys, point);
            return;
        }
        m_dwLastClickTick = t;
    }
    SetFocusIfNeeded();
    const int i = HitTest(x, y, FALSE);
    // Only a real item's name box counts (the press index starts at -1).
    if (i == -1 && m_bRenameOnClick && m_nPressIndex >= 0 && m_nPressIndex < GetFileCount() &&
        GetFilenameRect(m_nPressIndex).PtInRect(point) && IsItemSelected(m_nPressIndex)) {
        // m_nPressIndex still names the item of an earlier press here. The rename itself starts in
        // OnLButtonUp.
        m_bRenamePending = 1;
        return;
    }
    m_nLastClickIndex = i;
    // A left press while the right button is held opens the menu at once. The state goes back to
    // idle first, so that a mouse move during the menu cannot start a drag.
    if (m_nMouseState == 4 || (m_bAnyPressArms && IsPressArmed())) {
        m_nMouseState = 1;
        PopupMenu(i, point);
        return;
    }
    if (i >= GetFileCount())
        return;
    // In toggle mode a plain click acts like a Ctrl click, and a held Shift is dropped.
    UINT k = keys & (MK_SHIFT | MK_CONTROL);
    if (m_bToggleClicks)
        k = MK_CONTROL;
    const bool down = (KeyState(VK_LBUTTON) & 0x8000) != 0 || (keys & MK_LBUTTON) != 0;
    if (i == -1) {
        // The press missed the thumbnails, so the whole cell is tested to see whether it fell on
        // an item's name.
        const int c = HitTest(x, y, TRUE);
        if (m_bRenameOnClick && c >= 0) {
            // This returns before the DeselectAll below, because the rename needs the item to stay
            // selected.
            if (!k && down && IsItemSelected(c) && GetFilenameRect(c).PtInRect(point)) {
                m_nPressIndex = c;
                m_bRenamePending = 1;
                return;
            }
            if (!k)
                DeselectAll(TRUE);
        } else if (!k) {
            DeselectAll(TRUE);
        }
        // With Shift or Ctrl held the selection has not been cleared above, so the band starts
        // from the selection that is already there.
        if (down && m_bMultiSelect) {
            BeginRubberBand(keys, x, y);
            return;
        }
        m_nFocus = -1;
        NotifySelectionChange(-1);
        return;
    }
    const int selected = IsItemSelected(i);
    // A plain press on a selected item may be the start of dragging the whole selection, so the
    // selection is left alone for now. OnLButtonUp treats the press as a click if
    // m_bClickOnSelected is still set; a drag clears it.
    if (!k && down && selected) {
        if (!m_bCaptured) {
            SetCapture();
            m_bCaptured = 1;
        }
        m_nMouseState = 6;
        m_ptPress = POINT{x, y};
        m_nPressIndex = i;
        m_bClickOnSelected = 1;
        if (m_bRenameOnClick && GetFilenameRect(i).PtInRect(point))
            m_bRenamePending = 1;
        return;
    }
    LockRecord();
    // The state is read under the record lock because the worker changes it. A press on a failed
    // item neither selects it nor prepares a drag.
    const int state = GetFileData(i)->m_nState;
    UnlockRecord();
    if (state == kOvkNStateFailed)
        return;
    // A click without modifiers, or in single selection mode, moves the anchor from which a later
    // Shift click spans its range.
    if (!m_bMultiSelect || !(k & (MK_CONTROL | MK_SHIFT))) {
        m_nAnchor = i;
        if (i != m_nFocus || !selected) {
            NotifySelectionChange(i);
            m_nFocus = i;
            SelectItem(i, FALSE);
        }
    } else if ((k & MK_CONTROL) && m_bToggleOnPress) {
        ToggleItem(i, MK_CONTROL);
    } else if (k & MK_CONTROL) {
        // The toggle waits for the button to come up over the same item. A drag that starts first
        // settles it in OnMouseMove instead.
        m_nPendingToggle = i;
        m_dwPendingToggleKeys = MK_CONTROL;
    } else {
        // With the anchor at 3, a Shift click on 7 selects 3 to 7, and a further one on 1 spans 1
        // and 3, since the anchor stays where it is. Without an anchor the range starts at item 0.
        if (m_nAnchor == -1)
            m_nAnchor = 0;
        DeselectAll(TRUE);
        SelectRange(m_nAnchor, i, TRUE, 1);
    }
    // OnMouseMove measures the drag distance from this point, and the capture keeps moves coming
    // when the pointer leaves the window.
    m_ptPress = POINT{x, y};
    m_nPressIndex = i;
    m_nMouseState = 2;
    if (!m_bCaptured) {
        SetCapture();
        m_bCaptured = 1;
    }
    NotifySelectionChange(-1);
}

void OvkNThumbnailWnd2::OnLButtonUp(UINT keys, CPoint point)
{
    // This release belongs to the press that was already handled as a double click.
    if (m_bDblClkDone) {
        m_bDblClkDone = 0;
        return;
    }
    if (m_nBandMode != -1)
        EndRubberBand(point.x, point.y);
    // ReleaseCapture sends WM_CAPTURECHANGED at once, so the flag is cleared beforehand.
    if (m_bCaptured) {
        m_bCaptured = 0;
        ::ReleaseCapture();
    }
    // The press on a selected item did not become a drag, so it now counts as a click on that
    // item, which also becomes the anchor.
    if (m_bClickOnSelected) {
        m_bClickOnSelected = 0;
        m_nAnchor = m_nPressIndex;
        SelectItem(m_nPressIndex, TRUE);
    }
    if (m_bRenamePending) {
        m_bRenamePending = 0;
        BeginRename();
    }
    if (m_nPendingToggle != -1) {
        // Releasing the button over another item or over empty space drops the pending Ctrl
        // toggle.
        if (HitTest(point.x, point.y, FALSE) == m_nPendingToggle) {
            ToggleItem(m_nPendingToggle, keys | m_dwPendingToggleKeys);
            NotifySelectionChange(-1);
        }
        m_nPendingToggle = -1;
        m_dwPendingToggleKeys = 0;
    }
    m_nMouseState = 1;
    CWnd::OnLButtonUp(keys, point);
}

void OvkNThumbnailWnd2::OnMouseMove(UINT keys, CPoint point)
{
    using namespace ovkn_thumb_mouse;
    // While a band is open, a move may scroll only if more than 100 ms have passed since the last
    // such step. An earlier move still tracks the band, then posts itself again, so the position
    // is retried even if the mouse rests. With the last step at 1000, moves at 1050 and 1100 are
    // posted again and one at 1101 may scroll. The tick is read again after tracking, so the time
    // the step took does not count.
    if (m_nBandMode != -1) {
        const DWORD t = ::GetTickCount();
        const BOOL allowScroll = t - g_lastBandTick > 100;
        TrackRubberBand(point.x, point.y, TRUE, allowScroll, FALSE);
        if (allowScroll)
            g_lastBandTick = ::GetTickCount();
        else
            PostMessage(WM_MOUSEMOVE, keys, MAKELPARAM(point.x, point.y));
        return;
    }
    // Only a press recorded by one of the button handlers can turn into a drag.
    if (m_nMouseState != 2 && m_nMouseState != 4 && m_nMouseState != 6)
        return;
    // A drag starts once the point leaves the square of 4 pixels around
    // the press point.
    if (point.x > m_ptPress.x - 4 && point.x < m_ptPress.x + 4 && point.y > m_ptPress.y - 4 &&
        point.y < m_ptPress.y + 4)
        return;
    // A Ctrl press on an unselected item takes effect now, so the item joins the drag. An item
    // that was already selected stays so. Clearing the pending index keeps the later button-up
    // from toggling it.
    if (m_nPendingToggle != -1) {
        if (!IsItemSelected(m_nPendingToggle)) {
            ToggleItem(m_nPendingToggle, m_dwPendingToggleKeys);
            NotifySelectionChange(-1);
        }
        m_nPendingToggle = -1;
        m_dwPendingToggleKeys = 0;
    }
    if (m_bCaptured) {
        m_bCaptured = 0;
        ::ReleaseCapture();
    }
    // State 8 fails the state test above, so moves that arrive during BeginDrag cannot start a
    // second drag. The two flags are cleared afterwards so that the press is not also taken as a
    // click or a rename.
    m_nMouseState = 8;
    BeginDrag();
    m_bClickOnSelected = 0;
    m_bRenamePending = 0;
    m_nMouseState = 1;
}

void OvkNThumbnailWnd2::OnRButtonDown(UINT keys, CPoint point)
{
    // The band is closed first, so the tests below see its final selection.
    if (m_nBandMode != -1)
        EndRubberBand(point.x, point.y);
    const int i = HitTest(point.x, point.y, FALSE);
    // A right press on an unselected item selects it for the menu; on a selected item it leaves a
    // multiple selection as it is.
    if (i >= 0 && !IsItemSelected(i)) {
        m_nAnchor = i;
        SelectItem(i, TRUE);
    }
    // The left button is already down on an item, so the menu opens now instead of at button-up.
    if (m_nMouseState == 2 || (m_bAnyPressArms && IsPressArmed())) {
        SelectItem(m_nPressIndex, TRUE);
        m_nMouseState = 1;
        PopupMenu(i, point);
        return;
    }
    if (i >= 0) {
        if (!m_bCaptured) {
            SetCapture();
            m_bCaptured = 1;
        }
        // The menu waits for OnRButtonUp, because a move past the drag distance turns this press
        // into a drag. A press on empty space records nothing.
        m_ptPress = POINT{point.x, point.y};
        m_nPressIndex = i;
        m_nMouseState = 4;
    }
    (void)keys;
}

// Windows sends this message in place of the second button-down of a quick pair, so it has to be
// handled as a press or that press would be lost.
void OvkNThumbnailWnd2::OnRButtonDblClk(UINT keys, CPoint point)
{
    OnRButtonDown(keys, point);
}

void OvkNThumbnailWnd2::OnRButtonUp(UINT keys, CPoint point)
{
    if (m_bCaptured) {
        m_bCaptured = 0;
        ::ReleaseCapture();
    }
    if (m_nMouseState == 4 || (m_bAnyPressArms && IsPressArmed())) {
        m_nMouseState = 1;
        PopupMenu(m_nPressIndex, point);
    } else if (m_folderUpdate.m_pParentFolder != nullptr) {
        // No item press is waiting, so the selection is cleared and the menu opens for the folder,
        // with index -1.
        DeselectAll(TRUE);
        m_nFocus = -1;
        PopupMenu(-1, point);
    }
    CWnd::OnRButtonUp(keys, point);
}

// ---- rubber band

void OvkNThumbnailWnd2::BeginRubberBand(UINT keys, int x, int y)
{
    if (!m_bCaptured) {
        SetCapture();
        m_bCaptured = 1;
    }
    // Ctrl wins when Shift is held too. SelectInRubberBand treats each mode differently: 0 drops
    // the old selection at each step, while 1 and 2 undo what the previous step did.
    m_nBandMode = (keys & MK_CONTROL) ? 2 : (keys & MK_SHIFT) ? 1 : 0;
    // The start is kept in content coordinates and the last point in client coordinates. A press
    // at y 50 with the grid scrolled by 300 is stored as 350; once scrolled to 400 it lies at
    // client y -50, still on the same item.
    m_ptBandStart = POINT{x + m_nScrollPosX, y + m_nScrollPosY};
    m_ptBandLast = POINT{x, y};
    m_rcBand.SetRectEmpty();
    m_elmBand.Empty();
    m_listBandNow.RemoveAll();
}

// Scrolls one line when the point is outside the client area and returns whether the grid moved.
// SendMessage runs OnVScroll or OnHScroll before it returns, so the positions can be compared
// right after. Those handlers track the band with autoScroll off, which keeps them from coming
// back here.
BOOL OvkNThumbnailWnd2::AutoScrollForBand(int x, int y)
{
    CRect client;
    GetClientRect(&client);
    const int oldX = m_nScrollPosX, oldY = m_nScrollPosY;
    if (m_bVScroll) {
        if (y < client.top)
            SendMessage(WM_VSCROLL, SB_LINEUP, 0);
        else if (y >= client.bottom)
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    } else if (m_bHScroll) {
        if (x < client.left)
            SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
        else if (x >= client.right)
            SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    }
    // At the end of the scroll range nothing moves, and TrackRubberBand goes on with its normal
    // path.
    if (oldX == m_nScrollPosX && oldY == m_nScrollPosY)
        return FALSE;
    const int sx = m_ptBandStart.x - m_nScrollPosX, sy = m_ptBandStart.y - m_nScrollPosY;
    CRect r(std::min(sx, x), std::min(sy, y), std::max(sx, x), std::max(sy, y));
    r.IntersectRect(&r, &client);
    // The band is drawn with XOR, so drawing the old rectangle a second time erases it. m_rcBand
    // must therefore always hold exactly what is on the screen.
    if (!m_rcBand.IsRectEmpty())
        DrawFocusRect(nullptr, m_rcBand);
    DrawFocusRect(nullptr, r);
    m_rcBand = r;
    return TRUE;
}

// Returns TRUE only when the grid was scrolled. With force set, the band is redrawn for an
// unchanged point too, which is needed after the content has moved under a resting pointer.
BOOL OvkNThumbnailWnd2::TrackRubberBand(int x, int y, BOOL repaint, BOOL autoScroll, BOOL force)
{
    if (m_nBandMode == -1 || m_hWnd == nullptr)
        return FALSE;
    if (autoScroll && AutoScrollForBand(x, y)) {
        SelectInRubberBand(m_nBandMode, m_ptBandStart.x - m_nScrollPosX, m_ptBandStart.y - m_nScrollPosY, x, y,
                           repaint);
        return TRUE;
    }
    const int sx = m_ptBandStart.x - m_nScrollPosX, sy = m_ptBandStart.y - m_nScrollPosY;
    if (x != m_ptBandLast.x || y != m_ptBandLast.y || force) {
        m_ptBandLast = POINT{x, y};
        CRect client;
        GetClientRect(&client);
        CRect r(std::min(sx, x), std::min(sy, y), std::max(sx, x), std::max(sy, y));
        CRect clipped;
        clipped.IntersectRect(&r, &client);
        // Beyond the window edge a move may leave the clipped band as it was: in a client area 400
        // wide, going from x 450 to 460 still ends at 400. Then neither the drawing nor the
        // selection needs work.
        if (clipped != m_rcBand || force) {
            if (!m_rcBand.IsRectEmpty())
                DrawFocusRect(nullptr, m_rcBand);
            if (!clipped.IsRectEmpty())
                DrawFocusRect(nullptr, clipped);
            ::GdiFlush();
            m_rcBand = clipped;
            // The selection gets the unclipped corners, so that items scrolled out of view stay
            // inside the band.
            SelectInRubberBand(m_nBandMode, sx, sy, x, y, repaint);
        }
    }
    return FALSE;
}

// Redoes the selection for the band between two client points. Each call first undoes the effect
// of the previous step and then applies the new range, so a shrinking band lets items go again.
// Returns 1 if the band covers at least one cell position, else 0.
int OvkNThumbnailWnd2::SelectInRubberBand(int mode, int x1, int y1, int x2, int y2, BOOL repaint)
{
    const int count = GetFileCount();
    if (count == 0)
        return 0;
    // Client points become content coordinates with the margin taken off, so the first cell starts
    // at 0.
    int left = std::min(x1, x2) + m_nScrollPosX - m_nMargin;
    int right = std::max(x1, x2) + m_nScrollPosX - m_nMargin;
    int top = std::min(y1, y2) + m_nScrollPosY - m_nMargin;
    int bottom = std::max(y1, y2) + m_nScrollPosY - m_nMargin;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, static_cast<int>(m_sizeVirtual.cx));
    bottom = std::min(bottom, static_cast<int>(m_sizeVirtual.cy));
    const CSize cell = GetCellSize();
    // The pitch is a cell plus its gap. With a pitch of 110 and a thumbnail that ends at 100 in
    // its cell, a left edge at 215 gives column 1, remainder 105, and so starts at column 2. A
    // right edge at 215 ends at column 1, so a band lying inside the gap covers nothing.
    const int px = m_nGapX + cell.cx, py = m_nGapY + cell.cy;
    const CRect thumb0 = GetThumbnailRect(0, 0, 0);
    const CRect item0 = GetItemRect(0);
    // A band that starts in the gap after a thumbnail starts at the next
    // column (row).
    int c1 = left / px + (left % px >= thumb0.right - item0.left ? 1 : 0);
    int r1 = top / py + (top % py >= m_nThumbHeight ? 1 : 0);
    // Counting at least one column and row keeps the upper limits below from becoming -1.
    const int columns = m_nColumns > 0 ? m_nColumns : 1;
    const int rows = m_nRows > 0 ? m_nRows : 1;
    const int c2 = std::min(right / px, columns - 1);
    const int r2 = std::min(bottom / py, rows - 1);
    // A grid that scrolls sideways is filled column by column. Column 2, row 1 is item 7 with 3
    // rows per column, but item 6 when filled by rows of 4 columns.
    const bool sideways = m_bHScroll && !m_bVScroll;
    auto indexAt = [&](int c, int r) { return sideways ? c * rows + r : r * columns + c; };
    // Gives the mark a record had on the screen before this step. In Ctrl mode the marks saved in
    // m_elmCtrlBase come first, because the restoring below changes the records themselves.
    auto shownMark = [&](void* record) {
        if (mode == 2) {
            const int base = m_elmCtrlBase.FindMark(record);
            if (base >= 0)
                return base;
        }
        return m_elmBand.FindMark(record);
    };
    if (c1 < columns && r1 < rows && c2 >= c1 && r2 >= r1) {
        if (mode == 2) {
            // The present marks are saved before they are undone. IndexOf is asked first, so a
            // record that has left the grid is not read and counts as unselected.
            m_elmCtrlBase.Empty();
            for (INT_PTR k = 0; k < m_elmBand.m_arrRecords.GetSize(); ++k) {
                OvkNFileData* record = static_cast<OvkNFileData*>(m_elmBand.m_arrRecords[k]);
                m_elmCtrlBase.AddMark(record, IndexOf(record) >= 0 ? record->m_bSelected : 0);
            }
            // Puts the records of the previous step back to their marks from before the band.
            // Toggling from the current marks instead would flip an item again at each mouse move.
            // m_listSel is changed along with m_bSelected, since the two must agree.
            for (POSITION pos = m_listBandNow.GetHeadPosition(); pos != nullptr;) {
                OvkNFileData* record = static_cast<OvkNFileData*>(m_listBandNow.GetNext(pos));
                const int before = m_elmBand.FindMark(record);
                if (before < 0 || IndexOf(record) < 0)
                    continue;
                LockRecord();
                record->m_bSelected = before;
                UnlockRecord();
                POSITION in = m_listSel.Find(record);
                if (before && in == nullptr)
                    m_listSel.AddTail(record);
                else if (!before && in != nullptr)
                    m_listSel.RemoveAt(in);
            }
        } else if (mode == 0) {
            DeselectAll(FALSE);
        } else {
            // In Shift mode the records of the previous step are deselected, and their old marks
            // noted, before the new range is selected.
            for (POSITION pos = m_listBandNow.GetHeadPosition(); pos != nullptr;) {
                OvkNFileData* record = static_cast<OvkNFileData*>(m_listBandNow.GetNext(pos));
                if (IndexOf(record) < 0)
                    continue;
                LockRecord();
                const int old = record->m_bSelected;
                record->m_bSelected = 0;
                UnlockRecord();
                m_elmBand.AddMark(record, old);
                if (POSITION in = m_listSel.Find(record))
                    m_listSel.RemoveAt(in);
            }
        }
        // The marks each record was shown with before this step.
        std::vector<std::pair<OvkNFileData*, int>> shown;
        for (INT_PTR k = 0; k < m_elmBand.m_arrRecords.GetSize(); ++k) {
            OvkNFileData* record = static_cast<OvkNFileData*>(m_elmBand.m_arrRecords[k]);
            shown.emplace_back(record, shownMark(record));
        }
        const int first = indexAt(c1, r1), last = indexAt(c2, r2);
        SelectRange(first, last, FALSE, mode);
        if (repaint && m_hWnd != nullptr) {
            // Only shown items whose mark differs from what was on the screen are repainted. A
            // record that joined the band in this step is not in the list of shown marks, so its
            // mark from m_elmBand is used.
            for (INT_PTR k = 0; k < m_elmBand.m_arrRecords.GetSize(); ++k) {
                OvkNFileData* record = static_cast<OvkNFileData*>(m_elmBand.m_arrRecords[k]);
                const int i = IndexOf(record);
                if (i < m_nTopIndex || i > m_nBottomIndex || i < 0)
                    continue;
                int before = m_elmBand.FindMark(record);
                for (const auto& s : shown)
                    if (s.first == record)
                        before = s.second;
                if (before != record->m_bSelected)
                    InvalidateRect(GetUpdate4SelChangeRect(i), FALSE);
            }
        }
        return 1;
    }
    // A band that covers no cell clears the selection, except in Ctrl mode.
    if (mode == 0 || mode == 1)
        DeselectAll(TRUE);
    return 0;
}

BOOL OvkNThumbnailWnd2::EndRubberBand(int x, int y)
{
    if (m_nBandMode == -1)
        return FALSE;
    if (m_bCaptured) {
        m_bCaptured = 0;
        ::ReleaseCapture();
    }
    if (!m_rcBand.IsRectEmpty())
        DrawFocusRect(nullptr, m_rcBand);
    // The last selection step needs the band lists and the mode, so they are reset after it.
    SelectInRubberBand(m_nBandMode, m_ptBandStart.x - m_nScrollPosX, m_ptBandStart.y - m_nScrollPosY, x, y, TRUE);
    m_listBandNow.RemoveAll();
    m_elmBand.Empty();
    m_elmCtrlBase.Empty();
    m_nBandMode = -1;
    m_rcBand.SetRectEmpty();
    if (m_listSel.IsEmpty())
        m_nFocus = -1;
    NotifySelectionChange(-1);
    return TRUE;
}

// Draws a frame with an XOR pen, so the same call with the same rectangle removes it again.
// Without a dc it takes the window's own and gives it back at the end; a dc passed in stays with
// the caller.
void OvkNThumbnailWnd2::DrawFocusRect(CDC* dc, const RECT& rect)
{
    if (m_hWnd == nullptr)
        return;
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : ::GetDC(m_hWnd);
    if (hdc == nullptr)
        return;
    const int oldRop = ::SetROP2(hdc, R2_XORPEN);
    HPEN pen = ::CreatePen(PS_SOLID, 5, 0x808080);
    // If no pen can be created, the stock black pen stands in. Stock objects are not deleted,
    // which is why the cleanup tests pen.
    HGDIOBJ oldPen = ::SelectObject(hdc, pen != nullptr ? pen : ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(hdc, oldBrush);
    ::SelectObject(hdc, oldPen);
    if (pen != nullptr)
        ::DeleteObject(pen);
    ::SetROP2(hdc, oldRop);
    ::GdiFlush();
    if (dc == nullptr)
        ::ReleaseDC(m_hWnd, hdc);
}

// ---- wheel and scroll bars

BOOL OvkNThumbnailWnd2::OnMouseWheel(UINT keys, short delta, CPoint point)
{
    if (!m_bVScroll && !m_bHScroll)
        return CWnd::OnMouseWheel(keys, delta, point);
    const int bar = m_bVScroll ? SB_VERT : SB_HORZ;
    // One wheel notch is 120, and a positive delta scrolls back: 240 moves two line steps towards
    // the start. The integer division gives no step for a delta of 60.
    const int pos = GetScrollPos(bar) - (delta / 120) * m_nLineStep;
    if (m_bVScroll)
        Scroll(pos);
    else
        ScrollHorz(pos);
    // The pointer rests while the content moves under it, so the band is recomputed by force.
    if (m_nBandMode != -1) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        TrackRubberBand(cursor.x, cursor.y, TRUE, FALSE, TRUE);
    }
    return TRUE;
}

void OvkNThumbnailWnd2::ScrollBy(UINT code, int bar)
{
    // SB_TOP, SB_BOTTOM and SB_ENDSCROLL have higher codes and do nothing here.
    if (code > SB_THUMBTRACK)
        return;
    CRect client;
    GetClientRect(&client);
    const CSize cell = GetCellSize();
    const int pitch = bar == SB_VERT ? m_nGapY + cell.cy : m_nGapX + cell.cx;
    const int size = bar == SB_VERT ? client.Height() : client.Width();
    // A page is a whole number of rows or columns: 500 pixels at a pitch of 150 give 3 rows, or
    // 450. A window smaller than one cell still moves by one. The pitch must not be 0.
    const int page = pitch * std::max(1, size / pitch);
    const int pos0 = GetScrollPos(bar);
    int pos = pos0;
    switch (code) {
    case SB_LINEUP:
        pos = pos0 - m_nLineStep;
        break;
    case SB_LINEDOWN:
        pos = pos0 + m_nLineStep;
        break;
    case SB_PAGEUP:
        pos = pos0 - int(page * m_dScrollScale);
        break;
    case SB_PAGEDOWN:
        pos = pos0 + int(page * m_dScrollScale);
        break;
    default: {
        // The scroll message carries only 16 bits of the thumb position, so the full value is
        // asked from the scroll bar.
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(m_hWnd, bar, &si);
        pos = si.nTrackPos;
        break;
    }
    }
    if (bar == SB_VERT)
        Scroll(pos);
    else
        ScrollHorz(pos);
}

void OvkNThumbnailWnd2::OnVScroll(UINT code, UINT, CScrollBar*)
{
    ScrollBy(code, SB_VERT);
    // This also runs inside AutoScrollForBand. Automatic scrolling is off in this call, or the two
    // would call each other without end.
    if (m_nBandMode != -1) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        TrackRubberBand(cursor.x, cursor.y, TRUE, FALSE, TRUE);
    }
    if (::GetFocus() != m_hWnd)
        SetFocus();
}

void OvkNThumbnailWnd2::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (!m_bHScroll) {
        CWnd::OnHScroll(code, pos, bar);
        return;
    }
    ScrollBy(code, SB_HORZ);
    if (m_nBandMode != -1) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        TrackRubberBand(cursor.x, cursor.y, TRUE, FALSE, TRUE);
    }
    if (::GetFocus() != m_hWnd)
        SetFocus();
}

// ---- tool tips

INT_PTR OvkNThumbnailWnd2::OnToolHitTest(CPoint point, TOOLINFOA* info) const
{
    const int i = HitTest(point.x, point.y, FALSE);
    if (i == -1)
        return CWnd::OnToolHitTest(point, info);
    if (info != nullptr) {
        info->hwnd = m_hWnd;
        // The index travels as the tool id and comes back as idFrom in OnNotify, where the text is
        // made on request.
        info->uId = static_cast<UINT_PTR>(i);
        info->rect = GetItemRect(i);
        info->hinst = ::GetModuleHandleA(nullptr);
        info->lpszText = LPSTR_TEXTCALLBACKA;
        info->uFlags = 0;
    }
    // One more than the index, so each item gives its own value and none gives -1, which means no
    // tool.
    return i + 1;
}

BOOL OvkNThumbnailWnd2::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXTA) {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        // The text lives in a member because the tool tip reads the pointer after this function
        // has returned.
        m_strToolTip.Empty();
        if (result != nullptr)
            *result = 0;
        const INT_PTR id = static_cast<INT_PTR>(header->idFrom);
        // With TTF_IDISHWND the id is a window handle and not an item index.
        if (id < 0 || (info->uFlags & TTF_IDISHWND))
            return TRUE;
        m_strToolTip = GetToolTipText(static_cast<int>(id));
        if (m_strToolTip.IsEmpty())
            return TRUE;
        // The tip wraps at line breaks only when it has a width.
        if (HWND tip = header->hwndFrom)
            ::SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 600);
        info->lpszText = const_cast<char*>(static_cast<const char*>(m_strToolTip));
        if (result != nullptr)
            *result = 1;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

CString OvkNThumbnailWnd2::GetToolTipText(int index)
{
    OvkNFileData* record = GetFileData(index);
    if (record == nullptr)
        return CString();
    // The fields are copied under the lock because the worker writes to the record. The formatting
    // and the file work below run without it, so the worker is not held up.
    LockRecord();
    const DWORD flags = record->m_dwFlags;
    const CString name = record->m_strName;
    const CString path = record->m_strPath;
    const RECT image = record->m_rcImage;
    const int state = record->m_nState;
    const bool thumb = record->m_pThumbnail != nullptr;
    const int size = record->m_nFileSize;
    const LONG time = record->m_timeModified;
    const int rotation = record->m_nRotation;
    CString kind = record->m_strTypeText;
    UnlockRecord();
    if ((flags & (kOvkNFlagKeepOnUpdate | kOvkNFlagNotFileSystem)) && !m_bTipEveryRecord)
        return CString();
    CString text;
    text.Format("#%d: %s ", index + 1, static_cast<const char*>(name));
    // A rectangle of 0, 0, -1, -1 adds no dimensions to the text.
    if (!(image.left == 0 && image.top == 0 && image.right == -1 && image.bottom == -1)) {
        CString dims;
        dims.Format("[%dx%d]", int(image.right - image.left), int(image.bottom - image.top));
        text += dims;
    }
    // Loading, loading error, being deleted (Shift-JIS).
    const char* note = nullptr;
    // A queued record that already has a thumbnail gets no loading note, since there is a picture
    // to see.
    if (state == kOvkNStateNone || state == kOvkNStateMaking ||
        ((state == kOvkNStateQueued || state == kOvkNStateRemakeAsked) && !thumb))
        note = "\x93\xc7\x8d\x9e\x82\xdd\x92\x86";
    else if (state == kOvkNStateFailed)
        note = "\x93\xc7\x8d\x9e\x82\xdd"
               "Error";
    else if (state == kOvkNStateWithdrawn || state == kOvkNStateWithdrawAsked)
        note = "\x8d\xed\x8f\x9c\x92\x86";
    // This writes the text anew, so the note replaces the dimensions.
    if (note != nullptr)
        text.Format("#%d: %s [%s]", index + 1, static_cast<const char*>(name), note);
    const bool shortcut = OvkNIsShortcutFile(name);
    if (shortcut) {
        CString link;
        link.Format("\nLink\x90\xe6\x81\x46 %s", static_cast<const char*>(path));
        text += link;
    }
    if (kind.IsEmpty()) {
        // The type text is worked out on the first tip and kept in the record for later ones. The
        // lookup itself runs outside the lock.
        kind = GetFileKindText(record);
        LockRecord();
        record->m_strTypeText = kind;
        UnlockRecord();
    }
    CString line;
    if (flags & kOvkNFlagContainer) {
        if (m_bImageInfo && (flags & kOvkNFlagAlbum))
            kind = "\xb1\xd9\xca\xde\xd1";
        line.Format("\n%s", static_cast<const char*>(kind));
    } else {
        // Rounds up to whole KB, so 1 byte shows as 1KB. 1234567 bytes give 1206 and print as
        // 1,206KB. The size is taken as unsigned and widened to 64 bits, so sizes from 2 GB up do
        // not turn negative and the addition cannot overflow.
        const int k = static_cast<int>((static_cast<int64_t>(static_cast<unsigned>(size)) + 1023) / 1024);
        if (shortcut)
            line.Format(k > 999 ? "\n%s, (%d,%03dKB)" : "\n%s, (%dKB)", static_cast<const char*>(kind),
                        k > 999 ? k / 1000 : k, k % 1000);
        else
            line.Format(k > 999 ? "\n%s, %d,%03dKB" : "\n%s, %dKB", static_cast<const char*>(kind),
                        k > 999 ? k / 1000 : k, k % 1000);
    }
    text += line;
    if (!(flags & kOvkNFlagDrive) && time != -1) {
        const time_t t = static_cast<time_t>(time);
        struct tm local = {};
        if (localtime_s(&local, &t) == 0) {
            char date[32];
            std::strftime(date, sizeof(date), "%Y/%m/%d", &local);
            text += "\n";
            text += date;
            // The rotation stands on the date line, so a record without a valid date shows none.
            if (rotation != 0) {
                CString turned;
                turned.Format(", %d\x93\x78\x89\xf1\x93\x5d", rotation);
                text += turned;
            }
        }
    }
    if (m_bImageInfo) {
        // The element is owned here, and its comment is appended before it is freed.
        const std::unique_ptr<OvkFImageElement> element(GetImageElement(path, nullptr));
        const char* comment = element ? element->GetText() : nullptr;
        if (comment != nullptr && comment[0] != 0) {
            text += "\n\xba\xd2\xdd\xc4:";  // "comment:" (half-width katakana)
            text += comment;
        }
    }
    return text;
}
