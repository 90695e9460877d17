// The strip's rules: the selection into panes, and the next action.
#include "CDlgVLBThumb.h"

#include "CAppImagePaneHost.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"

#include <algorithm>

// ---- a grid's items

int CBCT_GridStripItems::GetCount()
{
    return m_pGrid != nullptr ? m_pGrid->GetFileCount() : 0;
}

CString CBCT_GridStripItems::GetPath(int index)
{
    CBCT_FileData d;
    return m_pGrid != nullptr && m_pGrid->GetBCTFileData(&d, index) ? CString(d.GetPath()) : CString();
}

BOOL CBCT_GridStripItems::IsFile(int index)
{
    const CString path = GetPath(index);
    const DWORD a = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL CBCT_GridStripItems::IsSelected(int index)
{
    return m_pGrid != nullptr && m_pGrid->IsSelected(index);
}

int CBCT_GridStripItems::GetSelected()
{
    if (m_pGrid == nullptr || m_pGrid->GetSelectItemCount() == 0)
        return -1;
    return m_pGrid->GetCurrentItem();
}

void CBCT_GridStripItems::Select(int index)
{
    if (m_pGrid != nullptr)
        m_pGrid->SelectIndex(index, 1);
}

BOOL CBCT_GridStripItems::GetRecord(int index, CBCT_FileData* out)
{
    return m_pGrid != nullptr && m_pGrid->GetBCTFileData(out, index) != 0;
}

// ---- the strip

CDlgVLBThumb::CDlgVLBThumb()
{
    m_pApp = CBCT_ApplicationApp::GetApp();
}

int CDlgVLBThumb::PaneCount()
{
    return m_pApp != nullptr && (m_pApp->GetBrowseStatus() & 0x400) ? 4 : 2;
}

BOOL CDlgVLBThumb::ShownInPanes(const CString& path)
{
    for (int p = 0; p < 4 && m_pHost != nullptr; ++p)
        if (!path.IsEmpty() && m_pHost->GetPanePath(p).CompareNoCase(path) == 0)
            return TRUE;
    return FALSE;
}

void CDlgVLBThumb::DisplaySelection(int firstPane)
{
    if (m_pItems == nullptr || m_pHost == nullptr || m_pApp == nullptr)
        return;
    const int count = m_pItems->GetCount();
    if (count <= 0)
        return;
    const int status = m_pApp->GetBrowseStatus();
    const int s = m_pItems->GetSelected();
    if (s < 0 || s >= count || !m_pItems->IsFile(s)) {
        if (status & 2)
            m_pHost->ClearImage(4, 1);
        return;
    }
    const int panes = PaneCount();
    int n = 1;
    if ((status & 4) && m_pApp->GetVLBOneCheck())
        n = panes;
    n = std::min(n, count - s);
    int k = 0;
    int i = s;
    // Each pass either fills or passes a pane (k grows) or skips a file (i
    // grows), so the loop ends.
    while (i < count && k < n) {
        if (status & 2) {
            CBCT_FileData record;
            m_pItems->GetRecord(i, &record);
            m_pHost->DisplayImage(4, m_pItems->GetPath(i), &record);
            m_nLastShown = s + k;
            ++k;
            ++i;
            continue;
        }
        int pane = firstPane + k;
        if (pane >= panes)
            pane -= panes;
        if (m_pHost->IsPinned(pane)) {
            m_nLastShown = s + k;
            ++k;
            continue;
        }
        const int item = i++;
        const CString path = m_pItems->GetPath(item);
        if (!m_pItems->IsFile(item) || ShownInPanes(path))
            continue;  // the same pane is tried with the next file
        CBCT_FileData record;
        m_pItems->GetRecord(item, &record);
        m_pHost->DisplayImage(pane, path, &record);
        m_nLastShown = s + k;
        ++k;
    }
}

void CDlgVLBThumb::NextImages()
{
    m_bSelectFill = FALSE;
    if (m_pItems == nullptr || m_pHost == nullptr)
        return;
    const int count = m_pItems->GetCount();
    int firstFile = -1;
    for (int i = 0; i < count && firstFile < 0; ++i)
        if (m_pItems->IsFile(i))
            firstFile = i;
    if (count < 2 || firstFile < 0)
        return;
    int selected = 0;
    for (int i = 0; i < count; ++i)
        selected += m_pItems->IsSelected(i) && m_pItems->IsFile(i) ? 1 : 0;
    const int current = std::max(0, m_pHost->GetCurrentImage());
    if (selected <= 1) {
        int start = m_pItems->GetSelected();
        if (start < firstFile)
            start = firstFile;
        // The first file no pane shows, from the start, wrapping once.
        int found = -1;
        for (int step = 0; step < count && found < 0; ++step) {
            int i = start + step;
            if (i >= count)
                i = firstFile + (i - count);
            if (i >= count)
                break;
            if (m_pItems->IsFile(i) && !ShownInPanes(m_pItems->GetPath(i)))
                found = i;
        }
        if (found < 0)
            return;  // every file is shown
        m_pItems->Select(found);
        DisplaySelection(current);
        const int next = m_nLastShown + 1 >= count ? 0 : m_nLastShown + 1;
        m_pItems->Select(next);
        m_bSelectFill = TRUE;
        return;
    }
    const int panes = PaneCount();
    int pane = current;
    for (int i = 0; i < count && pane < current + panes; ++i) {
        if (!m_pItems->IsSelected(i) || !m_pItems->IsFile(i))
            continue;
        // The next pane that is not pinned.
        while (pane < current + panes && m_pHost->IsPinned(pane % panes))
            ++pane;
        if (pane >= current + panes)
            break;
        CBCT_FileData record;
        m_pItems->GetRecord(i, &record);
        m_pHost->DisplayImage(pane % panes, m_pItems->GetPath(i), &record);
        ++pane;
    }
}
