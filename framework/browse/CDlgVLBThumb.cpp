// The thumbnail strip: its window (set-up, layout, status, painting, the
// folder button and the grid's notifications) and its two rules, the
// selection into panes and the next action.
#include "CDlgVLBThumb.h"

#include "BrowsePanelText.h"
#include "BrowseRes.h"
#include "CAppImagePaneHost.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_FileTree.h"
#include "CBrowsePanes.h"
#include "CDlgAppCol.h"
#include "CDlgAppColSelect.h"
#include "CDlgAppFullscreen.h"
#include "OvkNThread.h"

#include <algorithm>

namespace {
namespace cdlg_vlb_thumb {

// This has to be a variable: ON_REGISTERED_MESSAGE stores its address in the message map, and the
// number is read through it when a message arrives.
const UINT g_nStripNotifyMessage = OvkNGetNotifyMessage();

using browse_panel::SetGuiFont;
using browse_panel::TextWidth;

// Answers null when the collection pane does not exist, so callers must test the result.
CBCT_ThumbnailWnd* CollectionGrid(int which)
{
    CDlgAppColA* pane = CDlgAppColA::GetPaneWindow(which);
    return pane != nullptr ? pane->GetThumbWnd() : nullptr;
}

}  // namespace cdlg_vlb_thumb
}  // namespace

// ---- a grid's items

int CBCT_GridStripItems::GetCount()
{
    return m_pGrid != nullptr ? m_pGrid->GetFileCount() : 0;
}

// No grid or no record gives an empty path. IsFile and ShownInPanes both treat an empty path as no
// file.
CString CBCT_GridStripItems::GetPath(int index)
{
    CBCT_FileData d;
    return m_pGrid != nullptr && m_pGrid->GetBCTFileData(&d, index) ? CString(d.GetPath()) : CString();
}

// Asks the file system on each call, so a folder and a file that has since disappeared both answer
// FALSE. Loops over the whole list pay for one disk query per item.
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
    if (m_pGrid == nullptr)
        return -1;
    // The grid's current item when it is selected (a click made it), else
    // the first selected item (a selection made in code).
    const int current = m_pGrid->GetCurrentItem();
    if (current >= 0 && current < m_pGrid->GetFileCount() && m_pGrid->IsSelected(current))
        return current;
    const int count = m_pGrid->GetFileCount();
    for (int i = 0; i < count; ++i)
        if (m_pGrid->IsSelected(i))
            return i;
    return -1;
}

// Scrolling follows the selection so that an item chosen in code, as NextImages does, comes into
// view.
void CBCT_GridStripItems::Select(int index)
{
    if (m_pGrid == nullptr)
        return;
    m_pGrid->SelectIndex(index, 1);
    m_pGrid->ScrollThumbWnd(index);
}

BOOL CBCT_GridStripItems::GetRecord(int index, CBCT_FileData* out)
{
    return m_pGrid != nullptr && m_pGrid->GetBCTFileData(out, index) != 0;
}

// ---- the strip

// ---- the window

BEGIN_MESSAGE_MAP(CDlgVLBThumb, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_STRIP_FOLDERBTN, OnBtnFolder)
ON_REGISTERED_MESSAGE(cdlg_vlb_thumb::g_nStripNotifyMessage, OnRDNotify)
END_MESSAGE_MAP()

CDlgVLBThumb::CDlgVLBThumb()
{
    m_pApp = CBCT_ApplicationApp::GetApp();
}

// The grid's thumbnail work is stopped before its window and the strip go away, so that it does
// not go on for a window being destroyed.
CDlgVLBThumb::~CDlgVLBThumb()
{
    m_ThumbWnd.StopThumbnails();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL CDlgVLBThumb::CreatePanel(CWnd* parent)
{
    return Create(IDD_VLB_THUMB, parent);
}

BOOL CDlgVLBThumb::OnInitDialog()
{
    using namespace cdlg_vlb_thumb;
    CDialog::OnInitDialog();
    SetGuiFont(this);
    m_edtFolder.SubclassDlgItem(IDC_STRIP_FOLDER, this);
    m_chkSelect.SubclassDlgItem(IDC_STRIP_SELECT, this);
    m_chkOne.SubclassDlgItem(IDC_STRIP_ONE, this);
    m_btnFolder.SubclassDlgItem(IDC_STRIP_FOLDERBTN, this);
    const struct {
        CWnd* control;
        UINT text;
    } texts[3] = {{&m_btnFolder, 10008}, {&m_chkSelect, 10009}, {&m_chkOne, 10010}};
    for (const auto& t : texts) {
        SetGuiFont(t.control);
        t.control->SetWindowText(CBCT_ApplicationApp::LoadStringData(t.text));
    }
    SetGuiFont(&m_edtFolder);
    m_chkSelect.ShowWindow(SW_HIDE);
    m_chkOne.ShowWindow(SW_HIDE);
    // The grid: role 1 before its set-up, so that it reads the strip's
    // mode word and reports clicks in state 4 (code 1133).
    m_ThumbWnd.SetThumbFeather(1);
    // The grid is optional: if it cannot be made, m_bGridMade stays FALSE, and the methods that
    // use the grid test that flag and leave it alone.
    if (m_ThumbWnd.CreateGrid(this, kGridId, TRUE)) {
        m_ThumbWnd.SetThumbnailMode(0);
        m_ThumbWnd.SetBCTThumbSize(0, 0);
        m_ThumbWnd.InitNormalThumb();
        m_bGridMade = TRUE;
        // Without a last folder the strip starts with an empty folder line and no listing.
        const CString folder = m_pApp != nullptr ? m_pApp->m_strLastDir : CString();
        if (!folder.IsEmpty()) {
            // When the display pane's grid holds a current listing of the
            // folder, a copy of its entries is taken rather than the folder
            // read again.
            m_ThumbWnd.SetFolderInfoFrom(folder, CBCT_ThumbnailWnd::FindGrid(0));
            SetFolderPath(folder);
        }
    }
    Layout();
    return TRUE;
}

// The folder button stands 5 pixels from the right and the folder line takes the rest, less 13
// pixels for two margins of 5 and a gap of 3. At a width of 300 with a button of 60, the line runs
// from 5 to 232 and the button starts at 235.
void CDlgVLBThumb::Layout()
{
    using namespace cdlg_vlb_thumb;
    if (GetSafeHwnd() == nullptr || m_btnFolder.GetSafeHwnd() == nullptr)
        return;
    CRect c;
    GetClientRect(&c);
    CRect button;
    m_btnFolder.GetWindowRect(&button);
    const int bw = TextWidth(&m_btnFolder) + 8;
    const int bh = button.Height();
    m_btnFolder.MoveWindow(c.right - bw - 5, c.top + 3, bw, bh, TRUE);
    if (m_edtFolder.GetSafeHwnd() != nullptr) {
        CRect line;
        m_edtFolder.GetWindowRect(&line);
        m_edtFolder.MoveWindow(c.left + 5, c.top + 3, std::max(0, c.Width() - bw - 13), line.Height(), TRUE);
    }
    // The grid keeps 5 pixels free at the sides and 3 above and below. OnPaint draws its
    // three-pixel frame in that space, so smaller margins would cut the frame.
    if (m_bGridMade)
        m_ThumbWnd.MoveWindow(c.left + 5, c.top + bh + 6, std::max(0, c.Width() - 10), std::max(0, c.Height() - bh - 9),
                              TRUE);
    // The frame is painted on the strip itself and not by the grid, so the old one has to be
    // erased when the grid moves.
    Invalidate(TRUE);
}

void CDlgVLBThumb::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

// A status with neither bit 2 nor bit 4 is ignored. State 2 scrolls vertically and uses thumbnail
// size 1; state 4 uses size 2 and scrolls vertically only with 0x100. So 0x104 gives a vertical
// bar, 0x204 and 0x404 a horizontal one.
void CDlgVLBThumb::ChangeStatus(int status)
{
    if (!m_bGridMade || m_pApp == nullptr || !(status & 6))
        return;
    const bool vertical = (status & 2) != 0 || (status & 0x100) != 0;
    m_ThumbWnd.SetBCTThumbSize(m_pApp->m_nThumbSize[(status & 2) ? 1 : 2], 1);
    m_ThumbWnd.ShowScrollBar(SB_VERT, vertical);
    m_ThumbWnd.ShowScrollBar(SB_HORZ, !vertical);
    m_ThumbWnd.ChangeScrollBar(vertical ? 1 : 0);
}

BOOL CDlgVLBThumb::ShowWindow(int show)
{
    if (m_bGridMade)
        m_ThumbWnd.ShowWindow(show);
    return GetSafeHwnd() != nullptr ? CDialog::ShowWindow(show) : FALSE;
}

// Changes the remembered path and the line of text alone; the grid's listing is set separately by
// the callers.
void CDlgVLBThumb::SetFolderPath(CString folder)
{
    m_strFolder = folder;
    if (m_edtFolder.GetSafeHwnd() != nullptr)
        m_edtFolder.SetWindowText(folder);
}

// An empty rectangle stands for a strip without a grid. The erase then fills the whole client
// area, and the paint draws no frame.
CRect CDlgVLBThumb::GridRect()
{
    CRect r;
    if (!m_bGridMade || m_ThumbWnd.GetSafeHwnd() == nullptr)
        return r;
    m_ThumbWnd.GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

// The grid's area is cut out of the filled region so that the grid is not wiped before it repaints
// itself, which would flicker.
BOOL CDlgVLBThumb::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    HRGN region = ::CreateRectRgnIndirect(&client);
    const CRect grid = GridRect();
    if (!grid.IsRectEmpty()) {
        HRGN hole = ::CreateRectRgnIndirect(&grid);
        ::CombineRgn(region, region, hole, RGN_DIFF);
        ::DeleteObject(hole);
    }
    ::FillRgn(dc->GetSafeHdc(), region, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DeleteObject(region);
    // TRUE tells Windows that the background is done, so it does not erase again.
    return TRUE;
}

void CDlgVLBThumb::OnPaint()
{
    // The paint context is made before the early return on purpose: it validates the update
    // region, and without it Windows would keep sending paint messages.
    CPaintDC dc(this);
    const CRect grid = GridRect();
    if (grid.IsRectEmpty())
        return;
    // A 3-pixel pen on the rectangle 2 pixels out covers the three pixels
    // just outside the grid.
    const bool current = m_pApp != nullptr && m_pApp->GetBCTCurrentView() == 5;
    // The frame is blue while the strip is the current view, number 5, and black otherwise.
    CPen pen(PS_SOLID, 3, current ? RGB(0, 0, 255) : RGB(0, 0, 0));
    CBCT_Calc::DrawRectangle(&dc, &pen, CRect(grid.left - 2, grid.top - 2, grid.right + 1, grid.bottom + 1));
}

// After a choice, the folder goes to the folder line, the application view's tree and the default
// grid, whichever of these exist. Cancelling the dialog leaves everything as it was.
void CDlgVLBThumb::OnBtnFolder()
{
    CDlgAppColSelect chooser(this);
    chooser.SetSelectedFolder(m_pApp != nullptr ? m_pApp->m_strLastDir : m_strFolder);
    chooser.SetDlgMode(0);
    if (CBCT_Calc::DoModal(&chooser) != IDOK)
        return;
    const CString folder = chooser.GetSelectedFolder();
    SetFolderPath(folder);
    if (m_pApp != nullptr) {
        if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(m_pApp->GetAppView()))
            if (view->GetFileTree().GetSafeHwnd() != nullptr)
                view->GetFileTree().SetDispFolder(folder, nullptr);
        if (CBCT_ThumbnailWnd* grid = dynamic_cast<CBCT_ThumbnailWnd*>(m_pApp->GetDefaultThumbWnd()))
            if (grid->GetSafeHwnd() != nullptr)
                grid->SetFolderInfo(folder, 0);
    }
    // The index belonged to the old listing and means nothing in the new folder.
    m_nLastShown = -1;
}

// ---- the grid's notifications

LRESULT CDlgVLBThumb::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNNotifySelection:
        OnSelectionChanged();
        break;
    case kOvkNNotifyOpenRequest:
        OnItemClicked();
        break;
    case kOvkNNotifyRotate:
        OnRotate(data);
        break;
    default:
        break;
    }
    return 0;
}

// Decides what a new selection does: fill a pane, update the counter and the property panel, and
// feed the full-screen window. A running slide show ends it before any of that, since the show
// moves the selection by itself.
void CDlgVLBThumb::OnSelectionChanged()
{
    if (m_pApp == nullptr)
        return;
    // A batch rename selects item after item; none of it is a choice.
    if (m_pApp->IsFileNameChanging())
        return;
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(m_pApp->GetAppView());
    CDlgAppFullscreen* full = view != nullptr && view->IsFullscreenVisible() ? view->GetFullscreen() : nullptr;
    const bool sliding = full != nullptr && full->GetPallet() != nullptr && full->GetPallet()->IsPlaying();
    if (sliding)
        return;
    CBCT_StripItems* items = Items();
    CAppImagePaneHost* host = Host();
    if (items == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus();
    const int selected = items->GetSelected();
    // Without a host the pane number is just a placeholder, because DisplaySelection returns when
    // it finds no host.
    const int current = host != nullptr ? host->GetCurrentImage() : 0;
    // State 2 follows each selection. In the light box a pane is filled when the select option is
    // on, NextImages is not moving the selection itself, and the picture is not in a pane already.
    if (status & 2) {
        DisplaySelection(current);
    } else if (m_pApp->GetVLBSelectCheck() && m_bSelectFill && selected >= 0 &&
               !ShownInPanes(items->GetPath(selected))) {
        DisplaySelection(current);
    }
    // The counter is one-based, so the first item shows as 1, and no selection (-1) shows as 0.
    const int count = items->GetCount();
    if (CAppCtrlView* ctrl = dynamic_cast<CAppCtrlView*>(m_pApp->GetCtrlView()))
        ctrl->SetCounterText(selected + 1, count);
    // The property panel follows the strip while it is the current pane.
    if (m_pApp->GetBCTCurrentView() == 5 && m_bGridMade)
        m_ThumbWnd.DisplayPropertyData();
    // A full-screen window was found through view, so view is not null here. Folders and missing
    // files leave the picture on the screen unchanged.
    if (full != nullptr && !m_pApp->IsEnableVBLSlideShow() && selected >= 0 && items->IsFile(selected)) {
        CBCT_FileData record;
        items->GetRecord(selected, &record);
        view->DisplayImage(5, items->GetPath(selected), &record);
        // The position counts the files before the selected one and leaves folders out. For a
        // folder followed by files a, b and c with b selected, position is 1 and files is 3.
        int files = 0, position = 0;
        for (int i = 0; i < count; ++i)
            if (items->IsFile(i)) {
                position += i < selected ? 1 : 0;
                ++files;
            }
        full->SetPictNum(position, files);
    }
}

// Shows a clicked picture in the current pane. A picture already in a pane is not shown a second
// time, and folders are passed over.
void CDlgVLBThumb::OnItemClicked()
{
    CBCT_StripItems* items = Items();
    CAppImagePaneHost* host = Host();
    if (items == nullptr || host == nullptr || m_chkSelect.GetCheck() == BST_CHECKED)
        return;
    const int selected = items->GetSelected();
    if (selected >= 0 && items->IsFile(selected) && !ShownInPanes(items->GetPath(selected)))
        DisplaySelection(host->GetCurrentImage());
}

void CDlgVLBThumb::OnRotate(LPARAM shift)
{
    if (!m_bGridMade)
        return;
    CStringArray files;
    m_ThumbWnd.GetSelectedFiles(&files);
    if (files.GetSize() == 0)
        return;
    const bool turned = m_pApp != nullptr && m_pApp->GetOptionData().m_nRotateDirection != 0;
    // The direction option swaps the two turns. A shift of 1 gives 270 with the option at 0 and 90
    // otherwise; any other shift gives 90 and 270.
    const int angle = (shift == 1) != turned ? 270 : 90;
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // The strip's worker lets go of the files first: a picture it holds
    // open for its thumbnail or its Exif values cannot be replaced.
    m_ThumbWnd.StopThumbnails();
    CArray<int, int> results;
    CBCT_Calc::RotateFile(&files, angle, &results, this);
    m_ThumbWnd.QueueThumbnails();
    // The results are used only when there is exactly one per file, because the grids match them
    // to the files by index. Otherwise the grids get null.
    const int* swaps = results.GetSize() == files.GetSize() ? results.GetData() : nullptr;
    // The same files may be listed in the strip and in both collection grids, so all three are
    // refreshed. A grid that is missing or has no window is skipped.
    for (CBCT_ThumbnailWnd* grid : {&m_ThumbWnd, cdlg_vlb_thumb::CollectionGrid(1), cdlg_vlb_thumb::CollectionGrid(0)})
        if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
            grid->UpdateThumbnails(&files, swaps);
    // Panes 0 to 3 are the light box and pane 4 the single picture. A pane that shows one of the
    // turned files is loaded again; paths are compared without regard to case, as Windows file
    // names are.
    if (CAppImagePaneHost* host = Host())
        for (int pane = 0; pane < 5; ++pane) {
            const CString shown = host->GetPanePath(pane);
            for (INT_PTR i = 0; i < files.GetSize() && !shown.IsEmpty(); ++i)
                if (shown.CompareNoCase(files[i]) == 0) {
                    host->ReloadImage(pane);
                    break;
                }
        }
    ::SetCursor(old);
}

// ---- the rules

CBCT_StripItems* CDlgVLBThumb::Items()
{
    // Items set from outside go before the strip's own grid, so the selection rules can run
    // without a grid window.
    if (m_pItems != nullptr)
        return m_pItems;
    return m_bGridMade ? &m_GridItems : nullptr;
}

CAppImagePaneHost* CDlgVLBThumb::Host()
{
    // The host is looked for in a fixed order: one set from outside, the application view, then
    // the parent window. Callers must be ready for null.
    if (m_pHost != nullptr)
        return m_pHost;
    if (m_pApp != nullptr)
        if (CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(m_pApp->GetAppView()))
            return host;
    // FromHandlePermanent gives the real object behind the handle and never a temporary wrapper,
    // so the dynamic_cast can see the parent's actual class.
    CWnd* parent = GetSafeHwnd() != nullptr ? GetParent() : nullptr;
    return parent != nullptr ? dynamic_cast<CAppImagePaneHost*>(CWnd::FromHandlePermanent(parent->GetSafeHwnd()))
                             : nullptr;
}

int CDlgVLBThumb::PaneCount()
{
    // Without 0x400 the light box has two panes, and the same answer is given when there is no
    // application.
    return m_pApp != nullptr && (m_pApp->GetBrowseStatus() & 0x400) ? 4 : 2;
}

// Looks at panes 0 to 3 even when the layout has two, so a picture held in pane 2 or 3 counts as
// shown. Pane 4, the single picture, is not looked at, and an empty path never matches.
BOOL CDlgVLBThumb::ShownInPanes(const CString& path)
{
    CAppImagePaneHost* host = Host();
    for (int p = 0; p < 4 && host != nullptr; ++p)
        if (!path.IsEmpty() && host->GetPanePath(p).CompareNoCase(path) == 0)
            return TRUE;
    return FALSE;
}

// Shows pictures from the selected item onwards. In state 2 that is pane 4; in the light box it
// begins at firstPane, passes over pinned panes and skips folders and pictures already shown.
// firstPane should be below PaneCount, because the pane number is wrapped by a single subtraction.
void CDlgVLBThumb::DisplaySelection(int firstPane)
{
    CBCT_StripItems* items = Items();
    CAppImagePaneHost* host = Host();
    if (items == nullptr || host == nullptr || m_pApp == nullptr)
        return;
    const int count = items->GetCount();
    if (count <= 0)
        return;
    const int status = m_pApp->GetBrowseStatus();
    const int s = items->GetSelected();
    // When no file is selected, the single picture is cleared, while the light box keeps its
    // pictures.
    if (s < 0 || s >= count || !items->IsFile(s)) {
        if (status & 2)
            host->ClearImage(4, 1);
        return;
    }
    const int panes = PaneCount();
    // One pane is filled unless the one option is on in state 4; then it is a full round of panes,
    // cut to what is left of the list. With 10 items, item 8 selected and four panes, n becomes 2.
    int n = 1;
    if ((status & 4) && m_pApp->GetVLBOneCheck())
        n = panes;
    n = std::min(n, count - s);
    // k counts panes and i counts items. They have to be separate, because a pinned pane uses up a
    // pane but no item, and a skipped item uses up no pane.
    int k = 0;
    int i = s;
    // Each pass either fills or passes a pane (k grows) or skips a file (i
    // grows), so the loop ends.
    while (i < count && k < n) {
        if (status & 2) {
            CBCT_FileData record;
            items->GetRecord(i, &record);
            host->DisplayImage(4, items->GetPath(i), &record);
            m_nLastShown = s + k;
            ++k;
            ++i;
            continue;
        }
        // Filling goes round past the last pane: with firstPane 3, k 2 and four panes, 5 becomes
        // pane 1.
        int pane = firstPane + k;
        if (pane >= panes)
            pane -= panes;
        // The item is not advanced here, so the picture meant for a pinned pane goes to the next
        // one. With pane 1 pinned and a start at pane 0, items 2, 3 and 4 land in panes 0, 2 and
        // 3.
        if (host->IsPinned(pane)) {
            m_nLastShown = s + k;
            ++k;
            continue;
        }
        const int item = i++;
        const CString path = items->GetPath(item);
        if (!items->IsFile(item) || ShownInPanes(path))
            continue;  // the same pane is tried with the next file
        CBCT_FileData record;
        items->GetRecord(item, &record);
        host->DisplayImage(pane, path, &record);
        m_nLastShown = s + k;
        ++k;
    }
}

// Has two ways of working. With at most one file selected it finds the next picture that is not in
// a pane, shows it and moves the selection on. With several selected it spreads those files over
// the panes and leaves the selection as it is.
void CDlgVLBThumb::NextImages()
{
    // Cleared before the selection is moved, so that OnSelectionChanged does not fill a light-box
    // pane in answer to the Select calls below. The filling is done here, by DisplaySelection.
    m_bSelectFill = FALSE;
    CBCT_StripItems* items = Items();
    CAppImagePaneHost* host = Host();
    if (items == nullptr || host == nullptr)
        return;
    const int count = items->GetCount();
    // The first real file is where the search wraps to, so folders at the head of the list are
    // passed over.
    int firstFile = -1;
    for (int i = 0; i < count && firstFile < 0; ++i)
        if (items->IsFile(i))
            firstFile = i;
    if (count < 2 || firstFile < 0)
        return;
    // Only files count, so one picture selected together with a folder is still treated as a
    // single selection.
    int selected = 0;
    for (int i = 0; i < count; ++i)
        selected += items->IsSelected(i) && items->IsFile(i) ? 1 : 0;
    const int current = std::max(0, host->GetCurrentImage());
    if (selected <= 1) {
        // No selection gives -1, which is raised to the first file, as is a selected folder
        // standing before it.
        int start = items->GetSelected();
        if (start < firstFile)
            start = firstFile;
        // The first file no pane shows, from the start, wrapping once.
        int found = -1;
        for (int step = 0; step < count && found < 0; ++step) {
            int i = start + step;
            // With 5 items, first file 2 and start 4, the search tries 4, 2, 3 and 4 again, and
            // then leaves the loop at 5.
            if (i >= count)
                i = firstFile + (i - count);
            if (i >= count)
                break;
            if (items->IsFile(i) && !ShownInPanes(items->GetPath(i)))
                found = i;
        }
        if (found < 0)
            return;  // every file is shown
        // The found item has to be selected before DisplaySelection, which takes its starting item
        // from the selection and not from a parameter.
        items->Select(found);
        DisplaySelection(current);
        if (m_bGridMade && m_ThumbWnd.GetSafeHwnd() != nullptr)
            m_ThumbWnd.Invalidate(FALSE);
        // The mark moves on past what was just shown, so that the next call starts there. With 5
        // items and item 4 shown last, it goes back to item 0.
        const int next = m_nLastShown + 1 >= count ? 0 : m_nLastShown + 1;
        items->Select(next);
        // Set after the last Select, so that the item now marked is not put into a pane before the
        // user asks for it.
        m_bSelectFill = TRUE;
        return;
    }
    // pane runs from current to current + panes - 1 and is reduced with % panes, so each pane gets
    // at most one turn. With four panes, current 2 and pane 3 pinned, three selected files go to
    // panes 2, 0 and 1.
    const int panes = PaneCount();
    int pane = current;
    for (int i = 0; i < count && pane < current + panes; ++i) {
        if (!items->IsSelected(i) || !items->IsFile(i))
            continue;
        // The next pane that is not pinned.
        while (pane < current + panes && host->IsPinned(pane % panes))
            ++pane;
        // Selected files beyond the free panes are not shown, and if all panes are pinned nothing
        // changes.
        if (pane >= current + panes)
            break;
        CBCT_FileData record;
        items->GetRecord(i, &record);
        host->DisplayImage(pane % panes, items->GetPath(i), &record);
        ++pane;
    }
}
