// Selection and keyboard of the thumbnail grid: the selection list and
// the records' marks, the current item, block selection, the selection
// notifications (3 and 6), arrow and page keys, Ctrl+A and type-ahead.
#include "OvkNThumbnailWnd2.h"

#include "OvkNThumbThread.h"
#include "OvkYBase.h"
#include "OvkYFile.h"
#include "OvkYToolTip.h"
#include "OvkZString.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {
namespace ovkn_thumb_select {

// One pointer for the whole process, so a replacement set here serves every grid window at once;
// null means the window's own m_asyncKey is asked.
OvkNThumbnailWnd2::KeyStateProc g_keyStateProc = nullptr;

}  // namespace ovkn_thumb_select
}  // namespace

void OvkNThumbnailWnd2::SetKeyStateProc(KeyStateProc proc)
{
    using namespace ovkn_thumb_select;
    g_keyStateProc = proc;
}

SHORT OvkNThumbnailWnd2::KeyState(int virtualKey)
{
    using namespace ovkn_thumb_select;
    if (g_keyStateProc != nullptr)
        return g_keyStateProc(virtualKey);
    return m_asyncKey.GetKeyState(virtualKey);
}

// An index without a record counts as not selected. Lookup and read share one hold of the record
// lock.
int OvkNThumbnailWnd2::IsItemSelected(int index)
{
    LockRecord();
    const OvkNFileData* record = GetFileData(index);
    const int selected = record != nullptr ? record->m_bSelected : 0;
    UnlockRecord();
    return selected;
}

// The record is copied under the lock, so the notification can be read later without it. A change
// of 0 means newly selected, 1 no longer selected. When memory runs out the entry is silently left
// out of the report.
void OvkNThumbnailWnd2::AppendSelectionCopy(OvkNFileData* record, int change)
{
    OvkNMultiFileData* copy = new (std::nothrow) OvkNMultiFileData;
    if (copy == nullptr)
        return;
    LockRecord();
    copy->CopyFrom(record, TRUE);
    UnlockRecord();
    copy->m_nChange = change;
    m_multiFile.Append(copy);
}

// A negative index reports what changed in the selection since the last report; any other index
// makes that item the current one. The second form returns the index itself when it is out of
// range or already current, 4 for a failed record, and otherwise the parent's answer, or 0 without
// a window or parent.
int OvkNThumbnailWnd2::NotifySelectionChange(int index)
{
    if (index < 0) {
        m_multiFile.Empty();
        // Working copy from which records selected both then and now are struck out, so what is
        // left has been deselected. With A and B before and B and C now, B cancels out, C is
        // reported with 0 (unless it is marked) and A with 1.
        OvkNSaveList previous;
        previous.AddTail(&m_listPrevSel);
        for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
            OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
            if (POSITION was = previous.Find(record)) {
                previous.RemoveAt(was);
                continue;
            }
            if (IsItemMarked(IndexOf(record)))
                continue;
            AppendSelectionCopy(record, 0);
        }
        for (POSITION pos = previous.GetHeadPosition(); pos != nullptr;) {
            OvkNFileData* record = static_cast<OvkNFileData*>(previous.GetNext(pos));
            // A record that has left the file list is tested by its pointer before anything reads
            // it, and its departure is not reported as a deselection.
            if (IndexOf(record) < 0)
                continue;
            AppendSelectionCopy(record, 1);
        }
        m_multiFile.m_nSelected = static_cast<int>(m_listSel.GetCount());
        // The new state is remembered before the parent is told, so a further change made while
        // the parent handles this one is compared with the selection being reported. It is
        // remembered even when there is nothing to send.
        m_listPrevSel.RemoveAll();
        m_listPrevSel.AddTail(&m_listSel);
        if (m_multiFile.m_nAdded != 0 || m_multiFile.m_nRemoved != 0 || m_multiFile.m_nOther != 0)
            SendToParent(kOvkNNotifySelection, reinterpret_cast<LPARAM>(&m_multiFile));
        // The copies go as soon as the call returns, so the parent must not keep the pointer it
        // was given.
        m_multiFile.Empty();
        return 0;
    }
    if (index >= GetFileCount() || index == m_nFocus)
        return index;
    LockRecord();
    OvkNFileData* record = GetFileData(index);
    const int state = record->m_nState;
    // A failed record cannot become current: the work copy, the current path and the focus all
    // keep their old values.
    if (state != kOvkNStateFailed) {
        m_fileDataWork.CopyFrom(record, TRUE);
        m_fileDataWork.m_strFolder = FolderWithSlash();
        m_strCurrentPath = m_fileDataWork.m_strFolder + record->m_strName;
    }
    // Released before the parent is called, since its handler may take any time and other threads
    // need the records meanwhile.
    UnlockRecord();
    if (state == kOvkNStateFailed)
        return 4;
    // The old item is invalidated while m_nFocus still names it. The range test covers an index
    // left over from a longer list.
    if (m_hWnd != nullptr && m_nFocus >= 0 && m_nFocus < GetFileCount())
        InvalidateRect(GetUpdate4SelChangeRect(m_nFocus), FALSE);
    m_nFocus = index;
    // Painted and flushed at once, because the message below does not return until the parent has
    // dealt with the new item, and the highlight would lag behind until then.
    if (m_hWnd != nullptr) {
        InvalidateRect(GetUpdate4SelChangeRect(index), FALSE);
        UpdateWindow();
    }
    ::GdiFlush();
    if (m_hWnd == nullptr)
        return 0;
    HWND parent = ::GetParent(m_hWnd);
    return parent != nullptr ? static_cast<int>(::SendMessageA(parent, OvkNGetNotifyMessage(), kOvkNNotifyCurrent,
                                                               reinterpret_cast<LPARAM>(&m_fileDataWork)))
                             : 0;
}

// Returns how many entries the selection list held and sends no notification; that is left to the
// caller. With repaint off, each record's former state is stored in m_elmBand instead, where
// SelectRange looks it up when toggling.
int OvkNThumbnailWnd2::DeselectAll(BOOL repaint)
{
    const int count = static_cast<int>(m_listSel.GetCount());
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
        const int i = IndexOf(record);
        if (i < 0)
            continue;
        LockRecord();
        const int old = record->m_bSelected;
        record->m_bSelected = 0;
        UnlockRecord();
        if (repaint) {
            if (m_hWnd != nullptr)
                InvalidateRect(GetUpdate4SelChangeRect(i), FALSE);
        } else {
            m_elmBand.AddMark(record, old);
        }
    }
    m_listSel.RemoveAll();
    return count;
}

// Makes the item the only selected one without moving m_nFocus; callers that need the focus there
// set it themselves.
void OvkNThumbnailWnd2::SelectItem(int index, BOOL notify)
{
    OvkNFileData* record = GetFileData(index);
    if (record == nullptr)
        return;
    // Both values must be read before DeselectAll clears them.
    const int was = IsItemSelected(index);
    const int before = static_cast<int>(m_listSel.GetCount());
    DeselectAll(TRUE);
    LockRecord();
    record->m_bSelected = 1;
    UnlockRecord();
    m_listSel.AddTail(record);
    // An item that was selected before has already been invalidated by DeselectAll.
    if (!was && m_hWnd != nullptr) {
        InvalidateRect(GetUpdate4SelChangeRect(index), FALSE);
        UpdateWindow();
    }
    // Choosing the sole selected item again is no change. Choosing one of three selected items is:
    // it was selected, but the count falls from 3 to 1.
    if (notify && (!was || before != 1))
        NotifySelectionChange(-1);
}

// The selection list is rebuilt in file order while the workers are paused and the list is locked.
// PauseAll and BeginFileOperation each need their counterpart below, so no early return may be
// added between them.
void OvkNThumbnailWnd2::SelectAll()
{
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    BeginFileOperation(4);
    PauseAll(TRUE);
    CRect client(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    LockList();
    m_listSel.RemoveAll();
    for (int i = 0; i < GetFileCount(); ++i) {
        OvkNFileData* record = m_arrFiles[size_t(i)];
        LockRecord();
        const bool skip = m_bSkipFailed && record->m_nState == kOvkNStateFailed;
        const int was = record->m_bSelected;
        if (!skip)
            record->m_bSelected = 1;
        UnlockRecord();
        if (skip)
            continue;
        m_listSel.AddTail(record);
        // Only items that were not selected and lie in the client area need painting, which spares
        // a long list most of the work.
        CRect r = GetItemRect(i), meet;
        if (!was && m_hWnd != nullptr && meet.IntersectRect(&r, &client))
            InvalidateRect(&r, FALSE);
    }
    UnlockList();
    ResumeAll();
    EndFileOperation(4);
    // Sent only after the list is unlocked and the workers run again, because the parent's handler
    // runs inside this call.
    NotifySelectionChange(-1);
    ::SetCursor(old);
}

// Works only with Ctrl held, and moves anchor and focus to the item even when it is being
// deselected. No notification is sent from here.
void OvkNThumbnailWnd2::ToggleItem(int index, UINT keys)
{
    if (!(keys & MK_CONTROL))
        return;
    OvkNFileData* record = GetFileData(index);
    if (record == nullptr)
        return;
    m_nAnchor = m_nFocus = index;
    LockRecord();
    record->m_bSelected = !record->m_bSelected;
    const int now = record->m_bSelected;
    UnlockRecord();
    // The list is searched first so that it never gains a second entry for the record and stays in
    // step with its mark.
    POSITION pos = m_listSel.Find(record);
    if (now && pos == nullptr)
        m_listSel.AddTail(record);
    else if (!now && pos != nullptr)
        m_listSel.RemoveAt(pos);
    if (m_hWnd != nullptr)
        InvalidateRect(GetUpdate4SelChangeRect(index), FALSE);
}

// Selects a rectangle of cells, not a run of indexes. With 4 columns, items 1 and 6 are cells
// (1,0) and (2,1), so 1, 2, 5 and 6 are taken and 3 and 4 are not. Mode 2 toggles; other modes
// select. No notification is sent.
void OvkNThumbnailWnd2::SelectRange(int first, int last, BOOL repaint, int mode)
{
    const int count = GetFileCount();
    if (count == 0 || first < 0 || last < 0)
        return;
    // The block of cells spanned by the two items, in the grid's cell order
    // (see the layout file); never a division by zero.
    const bool sideways = m_bHScroll && !m_bVScroll;
    const int columns = m_nColumns > 0 ? m_nColumns : 1;
    const int rows = m_nRows > 0 ? m_nRows : 1;
    auto cell = [&](int index, int* c, int* r) {
        if (sideways)
            *c = index / rows, *r = index % rows;
        else
            *c = index % columns, *r = index / columns;
    };
    int c1, r1, c2, r2;
    cell(first, &c1, &r1);
    cell(last, &c2, &r2);
    // The two items may be any opposite corners: items 2 and 5 in 4 columns give the same block as
    // 1 and 6.
    if (c1 > c2)
        std::swap(c1, c2);
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 < 0)
        c1 = 0;
    if (r1 < 0)
        r1 = 0;
    // Holds the records covered by the latest block only, whichever way their marks went; skipped
    // failed records are not in it.
    m_listBandNow.RemoveAll();
    CRect client(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            // The inverse of the cell calculation above: sideways with 3 rows, item 7 is column 2,
            // row 1, and 2 * 3 + 1 gives 7 again. The last row or column may be partly filled,
            // hence the test against the count.
            const int i = sideways ? c * rows + r : r * columns + c;
            if (i >= count || (sideways && r >= rows) || (!sideways && c >= columns))
                continue;
            OvkNFileData* record = m_arrFiles[size_t(i)];
            LockRecord();
            const bool skip = m_bSkipFailed && record->m_nState == kOvkNStateFailed;
            const int m = record->m_bSelected;
            int mark = 1;
            // A stored state is turned round in preference to the present one, so applying the
            // block again to the same item does not flip it back and forth. Without a stored
            // state, a negative answer, the present mark is flipped.
            if (!skip && mode == 2) {
                const int before = m_elmBand.FindMark(record);
                mark = before >= 0 ? !before : !m;
            }
            if (!skip)
                record->m_bSelected = mark;
            UnlockRecord();
            if (skip)
                continue;
            POSITION pos = m_listSel.Find(record);
            // The focus follows the last item newly added; a block that adds nothing leaves it
            // alone.
            if (mark && pos == nullptr) {
                m_listSel.AddTail(record);
                m_nFocus = i;
            } else if (!mark && pos != nullptr) {
                m_listSel.RemoveAt(pos);
            }
            if (repaint) {
                CRect rect = GetItemRect(i), meet;
                if (m_hWnd != nullptr && i >= m_nTopIndex && i <= m_nBottomIndex && meet.IntersectRect(&rect, &client))
                    InvalidateRect(&rect, FALSE);
            } else {
                m_elmBand.AddMark(record, m);
            }
            m_listBandNow.AddTail(record);
        }
    }
}

// Replaces the selection by the records whose paths are given, ignoring case. The paths are sorted
// once and each record is found by binary search. A null array clears the selection.
void OvkNThumbnailWnd2::SetSelectedFiles(const CStringArray* paths, BOOL all)
{
    std::vector<std::pair<CString, int>> pairs;
    if (paths != nullptr) {
        for (INT_PTR k = 0; k < paths->GetSize(); ++k) {
            const CString& path = paths->GetAt(k);
            bool qualifies = all || IsImageFile(path, m_pReaderAccess);
            // The disk is asked only for paths that are not pictures, and only while folders are
            // shown; with all set, nothing is checked.
            if (!qualifies && m_bShowFolders) {
                CFileStatus status;
                qualifies = ::GetDriveTypeA(path) != DRIVE_NO_ROOT_DIR || CFile::GetStatus(path, status);
            }
            if (qualifies)
                pairs.emplace_back(OvkYBase::MakeLower(path), static_cast<int>(k));
        }
    }
    // Compares the path alone. The sort and the binary search must use the same order, or matches
    // would be missed.
    auto less = [](const std::pair<CString, int>& a, const std::pair<CString, int>& b) {
        return std::strcmp(a.first, b.first) < 0;
    };
    std::sort(pairs.begin(), pairs.end(), less);
    // Each given path selects one record at most. If two records share a path that was given once,
    // only the first is selected; given twice, both are.
    std::vector<bool> used(pairs.size(), false);
    LockList();
    m_listSel.RemoveAll();
    for (int i = 0; i < GetFileCount(); ++i) {
        OvkNFileData* record = m_arrFiles[size_t(i)];
        const std::pair<CString, int> key(OvkYBase::MakeLower(record->m_strShellPath), 0);
        auto it = std::lower_bound(pairs.begin(), pairs.end(), key, less);
        bool found = false;
        while (it != pairs.end() && it->first == key.first) {
            if (!used[size_t(it - pairs.begin())]) {
                used[size_t(it - pairs.begin())] = true;
                found = true;
                break;
            }
            ++it;
        }
        LockRecord();
        record->m_bSelected = found ? 1 : 0;
        UnlockRecord();
        if (found) {
            m_listSel.AddTail(record);
            // The first match becomes current only if there was no current item.
            if (m_nFocus == -1)
                m_nAnchor = m_nFocus = i;
        }
    }
    UnlockList();
    if (m_hWnd != nullptr)
        Invalidate();
    // The stored block states describe the former selection and would mislead a later toggle.
    m_listBandNow.RemoveAll();
    m_elmBand.Empty();
    NotifySelectionChange(-1);
}

// Appends to the array without emptying it, in the order of selection, and returns the number
// appended. Records no longer listed are passed over.
int OvkNThumbnailWnd2::GetSelectedFiles(CStringArray* paths)
{
    if (paths == nullptr || m_listSel.IsEmpty())
        return 0;
    int n = 0;
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
        if (IndexOf(record) < 0)
            continue;
        paths->Add(record->m_strShellPath);
        ++n;
    }
    CloseImageInfo();
    return n;
}

// Adds each lower-case extension once, also counting those already in the array as present. For
// a.JPG, b.jpg and c.png an empty array gains two entries, and 2 is returned.
int OvkNThumbnailWnd2::GetSelectedExtensions(CStringArray* extensions)
{
    if (extensions == nullptr)
        return 0;
    int added = 0;
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
        const CString ext = OvkYBase::MakeLower(OvkYFile::GetFileExt(record->m_strShellPath, false));
        bool present = false;
        for (INT_PTR k = 0; k < extensions->GetSize() && !present; ++k)
            present = extensions->GetAt(k) == ext;
        if (!present) {
            extensions->Add(ext);
            ++added;
        }
    }
    return added;
}

void OvkNThumbnailWnd2::SetFocusIfNeeded()
{
    if (m_hWnd != nullptr && ::GetFocus() != m_hWnd)
        SetFocus();
}

void OvkNThumbnailWnd2::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    InvalidateSelectedNames();
}

void OvkNThumbnailWnd2::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    InvalidateSelectedNames();
}

// Returning TRUE consumes the message. Other key presses must go on to the base class, since the
// WM_CHAR that type-ahead needs is made from them by later translation.
BOOL OvkNThumbnailWnd2::PreTranslateMessage(MSG* msg)
{
    if (msg == nullptr)
        return FALSE;
    // The library's tool tip sees the mouse first (it takes the thread's
    // tip for this window's top level when another window had it).
    OvkYToolTipCtrl::OnMouseMessage(msg, this, 500);
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        if (key == VK_PRIOR || key == VK_NEXT) {
            if (m_bVScroll)
                SendMessage(WM_VSCROLL, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
            return TRUE;
        }
        if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
            if (m_nFocus == -1 || GetFileCount() == 0)
                return TRUE;
            // The focus moves within the grid's rows and columns in the
            // grid's own cell order, never wrapping.
            const bool sideways = m_bHScroll && !m_bVScroll;
            const int columns = m_nColumns > 0 ? m_nColumns : 1;
            const int rows = m_nRows > 0 ? m_nRows : 1;
            int f, b;
            if (sideways)
                f = m_nFocus / rows, b = m_nFocus % rows;
            else
                f = m_nFocus % columns, b = m_nFocus / columns;
            const int f0 = f, b0 = b;
            // With 10 items in 4 columns the last row is 2. Down from item 7, cell (3,1), leads to
            // cell (3,2), which would be item 11; the range test below refuses it and the focus
            // stays.
            const int maxRow = sideways ? rows - 1 : (GetFileCount() - 1) / columns;
            const int maxColumn = sideways ? (GetFileCount() - 1) / rows : columns - 1;
            if (key == VK_RIGHT)
                ++f;
            else if (key == VK_LEFT)
                --f;
            else if (key == VK_DOWN)
                ++b;
            else
                --b;
            f = std::max(0, std::min(f, maxColumn));
            b = std::max(0, std::min(b, maxRow));
            if (f != f0 || b != b0) {
                const int i = sideways ? b + rows * f : f + columns * b;
                if (i >= 0 && i < GetFileCount()) {
                    // Set before SelectItem, whose notification reaches the parent at once and
                    // should find the new focus in place.
                    m_nFocus = i;
                    SelectItem(i, TRUE);
                    EnsureFocusVisible(TRUE, TRUE);
                }
            }
            return TRUE;
        }
        if ((key == 'A' || key == 'a') && (KeyState(VK_CONTROL) & 0x8000)) {
            SelectAll();
            return TRUE;
        }
        return CWnd::PreTranslateMessage(msg);
    }
    if (msg->hwnd == m_hWnd && msg->message == WM_CHAR) {
        const unsigned char ch = static_cast<unsigned char>(msg->wParam);
        // Each character restarts the 500 ms wait; the typed text lasts until the timer fires.
        if (m_nTypeAheadTimer != 0) {
            KillTimer(kOvkNTypeAheadTimer);
            m_nTypeAheadTimer = 0;
        }
        // State 1 is a lead byte waiting for its second half, 2 a completed double-byte character,
        // 0 a single-byte one. State 1 is tested first because a trail byte can have the value of
        // a lead byte.
        if (m_nTypeAheadState != 1 && OvkZMbcs::IsLeadByteValue(ch))
            m_nTypeAheadState = 1;
        else
            m_nTypeAheadState = m_nTypeAheadState == 1 ? 2 : 0;
        if (m_strTyped.IsEmpty())
            m_strSearch.Empty();
        m_strTyped += static_cast<char>(ch);
        const CString one(static_cast<char>(ch), 1);
        // Repeating one letter keeps the search at that letter, so "a", "a" steps through the
        // names with a, while "a", "b" searches for "ab".
        if (m_strSearch != one)
            m_strSearch = m_strTyped;
        m_nTypeAheadTimer = static_cast<int>(SetTimer(kOvkNTypeAheadTimer, 500));
        if (m_nTypeAheadState == 0)
            ;  // searched below
        else
            return TRUE;
        // Search now for a single-byte character.
        int s = 0;
        if (!m_listSel.IsEmpty()) {
            s = IndexOf(static_cast<OvkNFileData*>(m_listSel.GetHead()));
            if (s < 0)
                s = 0;
        }
        // A first or repeated letter starts behind the selected item so that it moves on; a longer
        // prefix starts at the item itself, which may still match. With item 3 of 6 selected, a
        // first letter tries 4, 5, then 0 to 3.
        if (m_strTyped.GetLength() == 1 || m_strSearch != m_strTyped)
            ++s;
        const int n = m_strSearch.GetLength();
        auto matches = [&](int i) {
            const CString name = GetDisplayName(i);
            return OvkZMbcs::CompareNoCaseN(name, m_strSearch, n) == 0 && name.GetLength() >= n;
        };
        int hit = -1;
        for (int i = s; i < GetFileCount() && hit < 0; ++i)
            if (matches(i))
                hit = i;
        for (int i = 0; i < s && i < GetFileCount() && hit < 0; ++i)
            if (matches(i))
                hit = i;
        if (hit >= 0)
            SelectItem(hit, TRUE);
        else
            ::MessageBeep(0);
        return TRUE;
    }
    if (msg->hwnd == m_hWnd && (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN))
        SetFocusIfNeeded();
    return CWnd::PreTranslateMessage(msg);
}

void OvkNThumbnailWnd2::OnTimer(UINT_PTR id)
{
    if (id != kOvkNTypeAheadTimer) {
        OvkNFileWnd::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, so it is stopped before the search.
    KillTimer(kOvkNTypeAheadTimer);
    m_nTypeAheadTimer = 0;
    if (m_nTypeAheadState == 2) {
        // A completed double-byte character is searched when the timer fires.
        int s = 0;
        if (!m_listSel.IsEmpty()) {
            s = IndexOf(static_cast<OvkNFileData*>(m_listSel.GetHead()));
            if (s < 0)
                s = 0;
        }
        if (m_strSearch != m_strTyped)
            ++s;
        const int n = m_strSearch.GetLength();
        int hit = -1;
        // Starts at the first selected item and wraps round once. With no files the loop body, and
        // so the remainder by the count, is not reached.
        for (int k = 0; k < GetFileCount() && hit < 0; ++k) {
            const int i = (s + k) % GetFileCount();
            const CString name = GetDisplayName(i);
            if (name.GetLength() >= n && OvkZMbcs::CompareNoCaseN(name, m_strSearch, n) == 0)
                hit = i;
        }
        if (hit >= 0)
            SelectItem(hit, TRUE);
        else
            ::MessageBeep(0);
    }
    // Ends the word. m_strSearch may keep its text, because the next character empties it on
    // finding m_strTyped empty.
    m_nTypeAheadState = -1;
    m_strTyped.Empty();
}
