// The browse frame's form view: the pane tree (CBCT_ViewWnd) above a bar of
// small controls and palettes that follows the browse status. The print
// job of the same class lives in framework/print/CBCT_View.cpp.
#include "CBCT_View.h"

#include "BrowsePanelIcons.h"
#include "CAppDisplay1View.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CommandRes.h"
#include "DialogsRes.h"

#include <algorithm>

// Keeps a strip of controls along the bottom of the form in step with the browse status and gives
// the rest of the client area to the pane tree. OnInitialUpdate attaches the controls, creates the
// palettes and then the tree; after that ChangeStatus chooses and places the controls, and
// InitPosition sizes the tree around them. The application object is the shared source of the
// status and of the panes whose edges the controls line up with. The combo box serves as a display
// line for the picture count or total size, chosen through a popup menu whose commands end in
// OnCmdMsg. The buttons pass their work on to the folder pane or the parent frame.
BEGIN_MESSAGE_MAP(CBCT_View, CFormView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_BCT_POPUPTHUMBDATA, OnPopupThumbData)
ON_CBN_DROPDOWN(IDC_VIEW_DATA, OnDropdownCmbData)
ON_BN_CLICKED(IDC_VIEW_UPDATE, OnBtnUpdate)
ON_BN_CLICKED(IDC_VIEW_SHORTCUT, OnChkshortcut)
ON_BN_CLICKED(IDC_VIEW_BEFORE, OnBtnBef)
ON_BN_CLICKED(IDC_VIEW_NEXT, OnBtnNext)
ON_BN_CLICKED(IDC_VIEW_NEWFOLDER, OnBtnNewfolder)
ON_COMMAND(ID_FILE_PRINT, OnBrowsePrint)
END_MESSAGE_MAP()

namespace {
namespace cbct_view_browse {

// True only for a non-null object with an existing window. The control members exist as C++
// objects before their windows do, so a pointer test alone would not be enough.
bool Live(CWnd* wnd)
{
    return wnd != nullptr && ::IsWindow(wnd->GetSafeHwnd());
}

// The window's rectangle in the client coordinates of another window, so that panes deeper in the
// tree can be compared with controls that are direct children of the form.
CRect WindowRectIn(CWnd* wnd, CWnd* in)
{
    CRect rect;
    wnd->GetWindowRect(&rect);
    in->ScreenToClient(&rect);
    return rect;
}

int WidthOf(CWnd* wnd)
{
    CRect rect;
    wnd->GetWindowRect(&rect);
    return rect.Width();
}

int HeightOf(CWnd* wnd)
{
    CRect rect;
    wnd->GetWindowRect(&rect);
    return rect.Height();
}

// Places a control at x with its bottom 3 pixels above the bar's bottom,
// keeping its size unless a width is given, and shows it.
void Place(CWnd* wnd, const CRect& client, int x, int width = -1)
{
    // Because placing also shows the control, a caller that may want it hidden has to call Show
    // afterwards, as ChangeStatus does for the new folder button.
    if (!Live(wnd))
        return;
    const int w = width >= 0 ? width : WidthOf(wnd);
    const int h = HeightOf(wnd);
    // With a client bottom of 600 and a control 20 high, the top edge lands at 577.
    wnd->MoveWindow(x, client.bottom - h - 3, w, h, TRUE);
    wnd->ShowWindow(SW_SHOW);
}

void Show(CWnd* wnd, bool show)
{
    if (Live(wnd))
        wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

HICON LoadSmallIcon(UINT id)
{
    return browse_panel::SharedIcon(id, 16);
}

// The paths of a grid's picture items (folder items left out).
void AllFilesOnly(CBCT_ThumbnailWnd* grid, CStringArray* paths)
{
    // Paths are added to what the array already holds. A missing grid adds nothing, so the caller
    // then reports zero pictures.
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return;
    // The list stays locked for the whole walk. There must be no return between here and
    // UnlockList, or the lock would be kept; skipped items use continue for that reason.
    grid->LockList();
    for (int i = 0; i < grid->GetFileCount(); ++i) {
        OvkNFileData* item = grid->GetFileData(i);
        if (item == nullptr || (item->m_dwFlags & 0x20))
            continue;
        // The attached record's path wins when there is a record with a non-empty path; otherwise
        // the item's own path is taken.
        const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(item->m_pAttached);
        paths->Add(data != nullptr && !data->GetPath().IsEmpty() ? data->GetPath() : item->m_strPath);
    }
    grid->UnlockList();
}

// Puts the label into the text library's frame text at its "%s". The frame
// is outside data, so it is never used as a format of its own.
CString FillLabel(const CString& frame, const CString& label)
{
    // Only the first placeholder is filled: "[%s]" with "Total" gives "[Total]". A non-empty frame
    // without a placeholder is returned as it stands and the label is dropped; an empty frame
    // gives the label alone.
    const int at = frame.Find("%s");
    if (at < 0)
        return frame.IsEmpty() ? label : frame;
    return frame.Left(at) + label + frame.Mid(at + 2);
}

}  // namespace cbct_view_browse
}  // namespace

// The print record is a pointer into the application object, not a copy, so the view must not use
// it after that object is gone. It is null when there is no application.
CBCT_View::CBCT_View()
    : CFormView(kTemplateId),
      m_pRecord(CBCT_ApplicationApp::GetApp() != nullptr ? &CBCT_ApplicationApp::GetApp()->m_PrintLayoutData : nullptr)
{
    m_pBrowseApp = CBCT_ApplicationApp::GetApp();
}

// The popup menu outlives each showing, since OnPopupThumbData only replaces it on the next one,
// so the last menu is released here.
CBCT_View::~CBCT_View()
{
    if (m_hThumbDataMenu != nullptr)
        ::DestroyMenu(m_hThumbDataMenu);
}

// The view starts with an empty rectangle and gets its real size later, through OnSize. The
// controls are not attached yet at this point; that happens in OnInitialUpdate.
BOOL CBCT_View::CreateView(CWnd* frame, UINT id)
{
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), frame, id);
}

void CBCT_View::DoDataExchange(CDataExchange* dx)
{
    CFormView::DoDataExchange(dx);
    DDX_Control(dx, IDC_VIEW_COUNTER, m_stCounter);
    DDX_Control(dx, IDC_VIEW_DATA, m_cmbData);
    DDX_Control(dx, IDC_VIEW_SHORTCUT, m_chkShortcut);
    DDX_Control(dx, IDC_VIEW_UPDATE, m_btnUpdate);
    DDX_Control(dx, IDC_VIEW_NEXT, m_btnNext);
    DDX_Control(dx, IDC_VIEW_NEWFOLDER, m_btnNewFolder);
    DDX_Control(dx, IDC_VIEW_BEFORE, m_btnBefore);
}

void CBCT_View::OnInitialUpdate()
{
    // Must run first: the base class calls UpdateData, which runs DoDataExchange and attaches the
    // control members. Before that Live is false for them and the steps below would skip them.
    CFormView::OnInitialUpdate();
    m_pBrowseApp = CBCT_ApplicationApp::GetApp();
    CWnd* parent = GetParent();
    CBrowseFrame* frame = parent != nullptr ? DYNAMIC_DOWNCAST(CBrowseFrame, parent) : nullptr;
    if (frame != nullptr) {
        frame->RecalcLayout();
        frame->m_pBCTView = this;
    }
    m_dlgZoom.SetHideNormal(1);
    // ChangeStatus returns at once while this palette has no window, so size messages that arrive
    // before this point cause no bar layout.
    m_dlgColor.Create(IDD_APP_COLOR, this);
    m_dlgColAdd.Create(IDD_APP_COL_ADD, this);
    m_dlgZoom.CreatePanel(this);
    m_dlgVLBMode.CreatePanel(this);
    m_dlgVLBMode.SetLayoutForm(0);
    if (cbct_view_browse::Live(&m_cmbData)) {
        m_cmbData.EnableWindow(TRUE);
        // The first child of an editable combo box is its edit field. Making it read-only keeps
        // the user from typing over the summary text while DisplayThumbData can still set it.
        if (HWND edit = ::GetWindow(m_cmbData.GetSafeHwnd(), GW_CHILD))
            ::SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    }
    InitString();
    // The tree does not exist yet, so the InitPosition call at the end of ChangeStatus does
    // nothing here; CreateViewWnd makes that call again once the pane is there.
    ChangeStatus(m_pBrowseApp != nullptr ? m_pBrowseApp->GetBrowseStatus(0) : 0);
    CreateViewWnd();
}

// Gives the buttons their icons and empties the counter. Icon handles are kept in m_hIcons, so a
// repeated call reuses them instead of loading again.
void CBCT_View::InitString()
{
    using namespace cbct_view_browse;
    struct Icon {
        CBCT_MouseOverButton* button;
        UINT normal, hot;
    };
    const Icon icons[] = {
        {&m_btnUpdate, 995, 927}, {&m_btnNext, 966, 897}, {&m_btnNewFolder, 798, 0}, {&m_btnBefore, 940, 870}};
    // Each live button takes two slots, the normal icon and then the hot one, so four buttons fill
    // slots 0 to 7. An id of 0 means no hot icon, but its slot is still passed over.
    int slot = 0;
    for (const Icon& icon : icons) {
        if (!Live(icon.button))
            continue;
        HICON normal = m_hIcons[slot] != nullptr ? m_hIcons[slot] : (m_hIcons[slot] = LoadSmallIcon(icon.normal));
        HICON hot = icon.hot == 0                   ? nullptr
                    : m_hIcons[slot + 1] != nullptr ? m_hIcons[slot + 1]
                                                    : (m_hIcons[slot + 1] = LoadSmallIcon(icon.hot));
        slot += 2;
        if (normal != nullptr)
            icon.button->SetIcon(normal, CSize(16, 16));
        if (hot != nullptr)
            icon.button->SetHotIcon(hot);
    }
    if (Live(&m_chkShortcut) && m_pBrowseApp != nullptr)
        if (HICON shortcut = m_pBrowseApp->GetShortCutIcon())
            m_chkShortcut.SetIcon(shortcut, CSize(16, 16));
    if (Live(&m_stCounter))
        m_stCounter.SetWindowText("");
}

void CBCT_View::CreateViewWnd()
{
    // A second call leaves the existing pane tree alone.
    if (m_wndView.GetSafeHwnd() != nullptr)
        return;
    m_wndView.CreatePane(this, CRect(0, 0, 100, 100), 0);
    InitPosition();
}

// The height the bar needs, taken from the tallest control with a window. Hidden controls count
// too, so the height does not depend on which of them the current status shows.
int CBCT_View::GetMaxBottomCtrl()
{
    CWnd* controls[] = {&m_stCounter, &m_cmbData, &m_chkShortcut, &m_btnUpdate, &m_btnNext, &m_btnNewFolder,
                        &m_btnBefore, &m_dlgZoom, &m_dlgVLBMode,  &m_dlgColAdd, &m_dlgColor};
    int height = 0;
    for (CWnd* wnd : controls)
        if (cbct_view_browse::Live(wnd))
            height = std::max(height, cbct_view_browse::HeightOf(wnd));
    return height;
}

// Gives the tree the client area less the bar. The status comes from the application, not from
// ChangeStatus's argument, so the application must already hold the new status when ChangeStatus
// is called.
void CBCT_View::InitPosition()
{
    if (m_hWnd == nullptr || m_wndView.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int state = BrowseBaseState(m_pBrowseApp != nullptr ? m_pBrowseApp->GetBrowseStatus(0) : 0);
    // States 8 and 0x10 have no bar, so the tree takes the full height. Otherwise a client 600
    // high with a tallest control of 28 leaves 572; the max keeps the height from going negative
    // in a very small window.
    if (state != 8 && state != 0x10)
        client.bottom = std::max(client.top, client.bottom - GetMaxBottomCtrl());
    m_wndView.MoveWindow(client.left, client.top, client.Width(), client.Height(), TRUE);
}

void CBCT_View::OnSize(UINT type, int cx, int cy)
{
    CFormView::OnSize(type, cx, cy);
    // The scroll range equals the client size, which leaves the form nothing to scroll.
    SetScrollSizes(MM_TEXT, CSize(cx, cy));
    // The tree is resized before ChangeStatus because that reads the panes' edges to place the
    // controls. While m_nPositionLock is set, only the tree follows the new size.
    InitPosition();
    if (!m_nPositionLock && m_pBrowseApp != nullptr)
        ChangeStatus(m_pBrowseApp->GetBrowseStatus(0));
}

BOOL CBCT_View::OnEraseBkgnd(CDC* dc)
{
    HDC hdc = dc->GetSafeHdc();
    // The tree's rectangle is cut out of the clip region so that the grey fill does not flash over
    // it. Saving and restoring the DC keeps that clip from affecting later drawing.
    const int saved = ::SaveDC(hdc);
    if (m_wndView.GetSafeHwnd() != nullptr) {
        CRect rect = cbct_view_browse::WindowRectIn(&m_wndView, this);
        ::ExcludeClipRect(hdc, rect.left, rect.top, rect.right, rect.bottom);
    }
    CRect client;
    GetClientRect(&client);
    ::FillRect(hdc, &client, ::GetSysColorBrush(COLOR_3DFACE));
    ::RestoreDC(hdc, saved);
    // Tells Windows the background is done, so it does not erase again.
    return TRUE;
}

// Shows, hides and places the bar's controls for a status. The low state picks the layout and the
// higher bits vary it. Positions across come from the panes, position down from the client bottom.
// A state not handled here leaves the controls as they are and only sizes the tree.
void CBCT_View::ChangeStatus(int status)
{
    using namespace cbct_view_browse;
    if (!Live(&m_dlgColor) || m_pBrowseApp == nullptr)
        return;
    CRect r;
    GetClientRect(&r);
    CRect a, d;
    CWnd* appView = m_pBrowseApp->GetAppView();
    CWnd* display = m_pBrowseApp->GetDisplay1View();
    if (Live(appView) && Live(display)) {
        // a is the application view's rectangle and d the display view's, both in form
        // coordinates. They stay empty unless both windows exist.
        a = WindowRectIn(appView, this);
        d = WindowRectIn(display, this);
    }
    // x is the least width at which the combo box is still shown, a vertical scroll bar plus 4
    // pixels. In every layout that uses the box, a smaller remainder hides it.
    const int x = ::GetSystemMetrics(SM_CXVSCROLL) + 4;
    const int w = Live(&m_btnUpdate) ? WidthOf(&m_btnUpdate) : 0;
    const bool pallet = m_pBrowseApp->GetClassPallet() != 0;
    const int state = BrowseBaseState(status);

    if (state == 1) {
        // Both palettes go back to full size first, so that a pane that has grown again gets the
        // large form; they shrink below only when the room is short.
        m_dlgColor.SetSmallMode(0);
        m_dlgColAdd.m_bSmallMode = 0;
        m_dlgColAdd.InitPosition();
        Show(&m_dlgZoom, false);
        Show(&m_dlgVLBMode, false);
        Show(&m_btnBefore, false);
        Show(&m_btnNext, false);
        Show(&m_stCounter, false);
        const bool shortcutArea = status & 0x400;
        m_chkShortcut.SetCheck(shortcutArea ? TRUE : FALSE);
        const int newFolderWidth = Live(&m_btnNewFolder) ? WidthOf(&m_btnNewFolder) : 0;
        Place(&m_btnNewFolder, r, a.left + 5);
        Show(&m_btnNewFolder, !shortcutArea);
        Place(&m_chkShortcut, r, a.left + 5 + newFolderWidth);
        Place(&m_btnUpdate, r, d.left + 5);
        const bool wantAdd = status & 0x200;
        // Room kept for the update button, the gaps and the smallest combo box. With w 24 and x 21
        // it is 58, so palettes of 200 and 150 need a pane at least 408 wide to stay at full size
        // together.
        const int c = w + x + 13;
        int placedWidth = 0;
        bool addPlaced = false, colorPlaced = false;
        if (wantAdd && pallet) {
            if (d.Width() < c + WidthOf(&m_dlgColAdd) + WidthOf(&m_dlgColor)) {
                m_dlgColor.SetSmallMode(1);
                m_dlgColAdd.m_bSmallMode = 1;
                m_dlgColAdd.InitPosition();
            }
            // Widths are read again because small mode may have changed them. If the pair still
            // does not fit, the colour palette alone is tried and the other one is hidden.
            if (d.Width() >= c + WidthOf(&m_dlgColAdd) + WidthOf(&m_dlgColor)) {
                addPlaced = colorPlaced = true;
            } else if (d.Width() >= c + WidthOf(&m_dlgColor)) {
                colorPlaced = true;
            }
        } else if (wantAdd || pallet) {
            CDialog* one = wantAdd ? static_cast<CDialog*>(&m_dlgColAdd) : static_cast<CDialog*>(&m_dlgColor);
            if (d.Width() < c + WidthOf(one)) {
                if (wantAdd) {
                    m_dlgColAdd.m_bSmallMode = 1;
                    m_dlgColAdd.InitPosition();
                } else {
                    m_dlgColor.SetSmallMode(1);
                }
            }
            if (d.Width() >= c + WidthOf(one))
                (wantAdd ? addPlaced : colorPlaced) = true;
        }
        // Palettes are stacked from the pane's right edge inwards, so the colour palette ends up
        // left of the other one when both are shown.
        int right = d.right;
        if (addPlaced) {
            right -= WidthOf(&m_dlgColAdd);
            Place(&m_dlgColAdd, r, right);
            placedWidth += WidthOf(&m_dlgColAdd);
        }
        Show(&m_dlgColAdd, addPlaced);
        if (colorPlaced) {
            right -= WidthOf(&m_dlgColor);
            Place(&m_dlgColor, r, right);
            placedWidth += WidthOf(&m_dlgColor);
        }
        Show(&m_dlgColor, colorPlaced);
        // For a pane 500 wide, w 24 and palettes of 350 in total, 113 remains. The box starts at
        // 32 and ends at 145, 5 pixels before the palettes at 150.
        int comboWidth = d.Width() - w - 13 - placedWidth;
        if (!wantAdd && !pallet)
            comboWidth += x;
        if (comboWidth < x) {
            Show(&m_cmbData, false);
        } else {
            Place(&m_cmbData, r, d.left + w + 8, comboWidth);
        }
    } else if (state == 2) {
        Show(&m_dlgColAdd, false);
        Show(&m_dlgVLBMode, false);
        Show(&m_btnNewFolder, false);
        Show(&m_chkShortcut, false);
        Show(&m_cmbData, false);
        m_dlgColor.SetSmallMode(1);
        Place(&m_btnUpdate, r, a.left + 5);
        if (pallet)
            Place(&m_dlgColor, r, a.right - WidthOf(&m_dlgColor) - 5);
        Show(&m_dlgColor, pallet);
        Place(&m_dlgZoom, r, d.left);
        const CRect zoom = WindowRectIn(&m_dlgZoom, this);
        const int s = d.Width() - zoom.Width();
        const int b = Live(&m_btnBefore) ? WidthOf(&m_btnBefore) : 0;
        // s is the room right of the zoom panel and b the width of a step button. The counter gets
        // what two buttons leave, at most 80 pixels.
        const int cw = std::min(80, s - 2 * b);
        CString text;
        if (Live(&m_stCounter))
            m_stCounter.GetWindowText(text);
        CClientDC dc(this);
        const CSize textSize = CBCT_Calc::GetDrawTextSize(text, &dc, GetFont());
        if (cw >= textSize.cx) {
            // Centres the button, counter, button group with 5-pixel gaps. With s 250, b 24 and cw
            // 80, g is 138, so the group starts 5 + 56 pixels right of the zoom panel, the counter
            // 29 further on and the next button at 114.
            const int g = 2 * b + cw + 10;
            const int prev = zoom.right + 5 + (s - g) / 2;
            Place(&m_btnBefore, r, prev);
            Place(&m_stCounter, r, prev + b + 5, cw);
            Place(&m_btnNext, r, prev + b + cw + 10);
        } else {
            // The counter's present text does not fit, so only the buttons remain. The next button
            // goes to the pane's right edge when both fit, otherwise directly after the first one.
            Show(&m_stCounter, false);
            Place(&m_btnBefore, r, zoom.right);
            const int nextWidth = Live(&m_btnNext) ? WidthOf(&m_btnNext) : 0;
            Place(&m_btnNext, r, s >= 2 * b ? d.right - nextWidth : zoom.right + b);
        }
    } else if (state == 4) {
        Show(&m_dlgColAdd, false);
        Show(&m_dlgZoom, false);
        Show(&m_btnNewFolder, false);
        Show(&m_chkShortcut, false);
        Show(&m_btnBefore, false);
        Show(&m_btnNext, false);
        Show(&m_stCounter, false);
        Place(&m_btnUpdate, r, a.left + 5);
        int placed = 0;
        // With this bit the mode panel spans the display pane, and the colour palette is used only
        // in its small form. Without it the palette tries its full size first. Either way it
        // shares the application view's width with the combo box.
        if (status & 0x100) {
            m_dlgColor.SetSmallMode(1);
            Place(&m_dlgVLBMode, r, d.left, d.Width());
            const bool fits = pallet && a.Width() >= w + x + 13 + WidthOf(&m_dlgColor);
            if (fits) {
                Place(&m_dlgColor, r, a.right - WidthOf(&m_dlgColor));
                placed = WidthOf(&m_dlgColor);
            }
            Show(&m_dlgColor, fits);
            const int comboWidth = a.Width() - w - 13 - placed;
            if (comboWidth < x)
                Show(&m_cmbData, false);
            else
                Place(&m_cmbData, r, a.left + w + 8, comboWidth);
        } else {
            Show(&m_dlgVLBMode, false);
            int margin = 13;
            if (pallet) {
                margin = 16;
                m_dlgColor.SetSmallMode(0);
                if (a.Width() < w + x + 16 + WidthOf(&m_dlgColor))
                    m_dlgColor.SetSmallMode(1);
                // The test includes x and the margin, so a palette that is shown always leaves the
                // combo box at least its smallest width.
                const bool fits = a.Width() >= w + x + 16 + WidthOf(&m_dlgColor);
                if (fits) {
                    Place(&m_dlgColor, r, a.right - WidthOf(&m_dlgColor));
                    placed = WidthOf(&m_dlgColor);
                }
                Show(&m_dlgColor, fits);
            } else {
                Show(&m_dlgColor, false);
            }
            const int comboWidth = a.Width() - w - margin - placed;
            if (comboWidth < x)
                Show(&m_cmbData, false);
            else
                Place(&m_cmbData, r, a.left + w + 8, comboWidth);
        }
    } else if (state == 8 || state == 0x10) {
        CWnd* all[] = {&m_stCounter, &m_cmbData, &m_chkShortcut, &m_btnUpdate, &m_btnNext, &m_btnNewFolder,
                       &m_btnBefore, &m_dlgZoom, &m_dlgVLBMode,  &m_dlgColAdd, &m_dlgColor};
        for (CWnd* wnd : all)
            Show(wnd, false);
    }
    // Comes last because the palettes may have changed size above, and the tree's height depends
    // on the tallest control.
    InitPosition();
}

// ---- the thumbnail-data line

ULONGLONG CBCT_View::SumFileSizes(const CStringArray& paths)
{
    // The sizes come from the directory: no file is opened, so a file held
    // open without sharing still counts and readers elsewhere are not
    // disturbed.
    ULONGLONG total = 0;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        // A file that is gone or cannot be queried adds nothing and does not stop the sum.
        if (!::GetFileAttributesExA(paths[i], GetFileExInfoStandard, &data))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. A high part of 1 with a low part of 0 gives 4294967296 bytes.
        total += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return total;
}

// Builds the summary text for a kind; a kind other than kThumbDataSize gives the count. State 1
// reads the display view's grid, every other state the folder pane's. Without an application or
// grid the text shows zero.
CString CBCT_View::CalcThumbData(int kind)
{
    CStringArray paths;
    if (m_pBrowseApp != nullptr) {
        const int state = BrowseBaseState(m_pBrowseApp->GetBrowseStatus(0));
        CBCT_ThumbnailWnd* grid = nullptr;
        if (state == 1) {
            if (CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(m_pBrowseApp->GetDisplay1View()))
                grid = display->GetGrid();
        } else if (CBrowseFolderPane* folder = dynamic_cast<CBrowseFolderPane*>(m_pBrowseApp->GetAppView())) {
            grid = folder->GetFolderGrid();
        }
        cbct_view_browse::AllFilesOnly(grid, &paths);
    }
    const bool size = kind == kThumbDataSize;
    const CString label = cbct_view_browse::FillLabel(CBCT_ApplicationApp::LoadStringData(35000),
                                                      CBCT_ApplicationApp::LoadStringData(size ? 10194 : 10223));
    const CString unit = CBCT_ApplicationApp::LoadStringData(size ? 10197 : 10196);
    CString result;
    // Bytes are divided by 1024 * 1024 and shown with one decimal: 1572864 becomes 1.5.
    if (size)
        result.Format("%s %.1f %s", static_cast<LPCSTR>(label), static_cast<double>(SumFileSizes(paths)) / 1048576.0,
                      static_cast<LPCSTR>(unit));
    else
        result.Format("%s %d %s", static_cast<LPCSTR>(label), static_cast<int>(paths.GetSize()),
                      static_cast<LPCSTR>(unit));
    return result;
}

void CBCT_View::DisplayThumbData()
{
    if (!cbct_view_browse::Live(&m_cmbData))
        return;
    m_cmbData.SetWindowText(CalcThumbData(m_nThumbDataKind));
}

// The message is posted, not sent, so the combo box finishes its own drop-down handling before
// OnPopupThumbData closes the list and opens the menu.
void CBCT_View::OnDropdownCmbData()
{
    // The combo box never drops its own list: the choice is a popup menu.
    PostMessage(WM_BCT_POPUPTHUMBDATA, 0, 0);
}

LRESULT CBCT_View::OnPopupThumbData(WPARAM, LPARAM)
{
    if (!cbct_view_browse::Live(&m_cmbData))
        return 0;
    ::SendMessageA(m_cmbData.GetSafeHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
    if (m_hThumbDataMenu != nullptr)
        ::DestroyMenu(m_hThumbDataMenu);
    m_hThumbDataMenu = ::CreatePopupMenu();
    // The kind doubles as the menu command id, so a choice arrives as a WM_COMMAND that OnCmdMsg
    // recognises. Each entry already carries its current figure, and the kind in use is checked.
    for (int kind : {static_cast<int>(kThumbDataCount), static_cast<int>(kThumbDataSize)})
        ::AppendMenuA(m_hThumbDataMenu, MF_STRING | (kind == m_nThumbDataKind ? MF_CHECKED : 0), kind,
                      CalcThumbData(kind));
    CRect combo;
    m_cmbData.GetWindowRect(&combo);
    ::TrackPopupMenu(m_hThumbDataMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, combo.right, combo.top - 30, 0, m_hWnd,
                     nullptr);
    return 0;
}

BOOL CBCT_View::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // A code of 0 is an ordinary command. MFC passes a non-null handlerInfo when it only asks
    // whether a handler exists; TRUE is returned then without changing the kind, so the menu entry
    // counts as handled.
    if ((id == kThumbDataCount || id == kThumbDataSize) && code == 0) {
        if (handlerInfo == nullptr) {
            m_nThumbDataKind = static_cast<int>(id);
            DisplayThumbData();
        }
        return TRUE;
    }
    return CFormView::OnCmdMsg(id, code, extra, handlerInfo);
}

// Refreshes the property dialog, then the grid the status uses, then the summary line. The dialog
// and the line are refreshed even when the folder no longer exists.
void CBCT_View::UpdateThumbnail()
{
    using namespace cbct_view_browse;
    if (m_pBrowseApp == nullptr)
        return;
    if (CAppPropertyView* property = dynamic_cast<CAppPropertyView*>(m_pBrowseApp->GetPropertyView()))
        if (Live(property->GetDialog()))
            property->GetDialog()->InitPropertyData(1);
    const CString folder = m_pBrowseApp->m_strLastDir;
    const DWORD attributes = folder.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(folder);
    // The grids are updated only while the last folder is an existing directory. State 2 is left
    // out when any bit of 0x700 is set, as in 0x102; state 4 updates with or without them.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const int status = m_pBrowseApp->GetBrowseStatus(0);
        const int state = BrowseBaseState(status);
        if (state == 1) {
            if (CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(m_pBrowseApp->GetDisplay1View()))
                if (Live(display->GetGrid()))
                    display->GetGrid()->UpdateFiles(1);
        } else if ((state == 2 && !(status & 0x700)) || state == 4) {
            if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(m_pBrowseApp->GetAppView()))
                if (Live(pane->GetFolderGrid()))
                    pane->GetFolderGrid()->UpdateFiles(1);
        }
    }
    DisplayThumbData();
}

// Shows the position as "3 / 12". ChangeStatus measures this text in state 2 to decide whether the
// counter fits.
void CBCT_View::SetPictNum(int current, int total)
{
    if (!cbct_view_browse::Live(&m_stCounter))
        return;
    CString text;
    text.Format("%d / %d", current, total);
    m_stCounter.SetWindowText(text);
}

void CBCT_View::OnBtnUpdate()
{
    UpdateThumbnail();
}

// Only passes the click to the frame. ChangeStatus sets the check mark from status bit 0x400, so
// the box follows the status rather than the click.
void CBCT_View::OnChkshortcut()
{
    if (CWnd* frame = GetParent())
        frame->PostMessage(WM_COMMAND, ID_VIEW_SHORTCUT_AREA, 0);
}

void CBCT_View::OnBtnBef()
{
    if (m_pBrowseApp != nullptr)
        if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(m_pBrowseApp->GetAppView()))
            pane->SelectPrevPicture();
}

void CBCT_View::OnBtnNext()
{
    if (m_pBrowseApp != nullptr)
        if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(m_pBrowseApp->GetAppView()))
            pane->SelectNextPicture(1);
}

// Sent, not posted, so the frame has handled the command before this returns.
void CBCT_View::OnBtnNewfolder()
{
    if (CWnd* frame = GetParent())
        frame->SendMessage(WM_COMMAND, ID_FILE_NEW_FOLDER, 0);
}

// Runs the print job, then enables the print dialog again if its window still exists. The pointer
// is cleared in either case, so it is not used after this print.
void CBCT_View::OnBrowsePrint()
{
    OnFilePrint();
    if (cbct_view_browse::Live(m_pPrintDlg))
        m_pPrintDlg->EnableWindow(TRUE);
    m_pPrintDlg = nullptr;
}
