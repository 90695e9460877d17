/*
 * Lays out the nested splitter panes of the browse window from the browse status, the mode word
 * and the widths kept in the application object. Each host builds its splitter and panes in
 * OnCreate, and the panes that host a dialog create it later, from a posted WM_BCT_INITIALVIEW.
 * ChangeStatus turns the status into column or row sizes and then moves the splitter. No splitter
 * host calls the ChangeStatus of a host below it: the new sizes travel down as WM_SIZE, and each
 * OnSize reads GetBrowseStatus(0) again, so the application must hold the new status before the
 * layout starts. In the other direction the collection and property panes write their real widths
 * back, and the outer hosts use them at the next layout.
 */
#include "CBrowsePanes.h"

#include "CAppDisplay1View.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "DialogsRes.h"

#include <algorithm>

namespace {
namespace cbrowse_panes {

// Shared by every CBCT_ViewWnd and read once, in its OnCreate, so a factory set later has no
// effect on a window that already exists.
BrowseFolderPaneFactory g_folderPaneFactory = nullptr;

CBCT_ApplicationApp* App()
{
    return CBCT_ApplicationApp::GetApp();
}

int ModeOf(CBCT_ApplicationApp* app, int status)
{
    // Without an application the mode is 0, which the layouts read as "no property pane", since
    // they test bit 1 of it.
    return app != nullptr ? app->GetModeStatus(status) : 0;
}

bool HasWindow(CWnd* wnd)
{
    // Covers three cases at once: a null pointer, a CWnd not yet created, and a handle whose
    // window is already destroyed. The layout code leans on it because WM_SIZE can arrive before
    // the hosted windows exist.
    return wnd != nullptr && ::IsWindow(wnd->GetSafeHwnd());
}

// A plain window class for the hosts: no background of its own, since the
// splitter and its panes cover the client area.
const char* HostClass()
{
    // AfxRegisterWndClass builds the class name from its arguments, so repeated calls with the
    // same values give the same class and need no "already registered" flag.
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr);
}

// The splitter of a 1x2 host by the border rule: both columns shown gives
// -2, -2, +4, +4 and a new layout; an empty column moves with its bar 8
// pixels further out.
void PlaceColumns(CBCT_Splitter& splitter, const CRect& client, int column0, int column1)
{
    if (!HasWindow(&splitter))
        return;
    const int w = client.Width(), h = client.Height();
    // The left column is tested first, so two empty columns are placed like an empty left one.
    // With a client 500 wide, an empty left column puts the splitter from x = -10 to 502, an empty
    // right one from -2 to 510, and two filled columns from -2 to 502. The extra 8 pixels thus
    // fall on the side of the empty column only.
    if (column0 == 0)
        splitter.MoveWindow(-10, -2, w + 12, h + 4, TRUE);
    else if (column1 == 0)
        splitter.MoveWindow(-2, -2, w + 12, h + 4, TRUE);
    else
        splitter.MoveWindow(-2, -2, w + 4, h + 4, TRUE);
    // SetColumnInfo only stores the sizes; this call applies them, so callers must set both
    // columns before they come here.
    splitter.RecalcLayout();
}

// The stand-in folder pane while no application view is plugged in: an
// empty window in the window colour.
class CEmptyFolderPane : public CWnd {
public:
    BOOL CreatePane(CWnd* parent, UINT id)
    {
        // A window class accepts a system colour index plus one in place of a brush handle. The
        // one is added because index 0 would otherwise read as "no brush".
        const char* cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                              reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        return Create(cls, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
    }
};

// The browse tree's splitter bars: a gap of 7 with a 2-pixel border on
// each side of it, so that a pane's recorded width (its client width plus
// 7) gives the same column again at the next layout.
void BrowseBars(CBCT_Splitter& splitter)
{
    // 11 is the gap of 7 plus 2 * 2 for the borders. The recording code adds 6 or 7 to client
    // widths, so a change here must be matched in CAppCollectionView::ChangeStatus and
    // CAppPropertyView::InitPosition.
    splitter.m_cxSplitter = 11;
    splitter.m_cySplitter = 11;
}

}  // namespace cbrowse_panes
}  // namespace

int BrowseBaseState(int status)
{
    // The lowest bit wins when several are set, and other bits such as 0x100 are ignored: 0x104
    // gives 4, 0x106 gives 2, and 0x100 alone gives 0.
    for (int bit : {1, 2, 4, 8, 0x10})
        if (status & bit)
            return bit;
    return 0;
}

// ---------------------------------------------------------------------------
// CAppColPane, CAppColAView, CAppColBView

BEGIN_MESSAGE_MAP(CAppColPane, CFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
END_MESSAGE_MAP()

CAppColPane::CAppColPane(UINT templateId) : CFormView(templateId), m_pApp(cbrowse_panes::App()) { }

CAppColPane::~CAppColPane() = default;

CAppColAView::CAppColAView() : CAppColPane(IDD_APP_COLA_VIEW) { }

CAppColBView::CAppColBView() : CAppColPane(IDD_APP_COLB_VIEW) { }

BOOL CAppColPane::CreatePane(CWnd* parent, UINT id)
{
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
}

int CAppColPane::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFormView::OnCreate(cs) == -1)
        return -1;
    // Posted rather than called, so that the hosted dialog is created from the message loop, after
    // the creation of this window has finished.
    PostMessage(WM_BCT_INITIALVIEW, 0, 0);
    return 0;
}

LRESULT CAppColPane::OnInitialView(WPARAM, LPARAM)
{
    using namespace cbrowse_panes;
    m_pApp = App();
    UpdateData(FALSE);
    CDlgAppColA* dialog = GetDialog();
    // The handle test keeps a repeated message from creating the dialog twice. The collection
    // index, not the class of the pane, selects the template.
    if (dialog->GetSafeHwnd() == nullptr &&
        dialog->Create(dialog->GetCollectionIndex() == 0 ? IDD_APP_COL_A : IDD_APP_COL_B, this)) {
        dialog->ShowWindow(SW_SHOW);
        // Sizes that arrived before the dialog existed were skipped by FitDialog, so the current
        // one is applied here.
        FitDialog();
    }
    return 0;
}

void CAppColPane::FitDialog()
{
    CDlgAppColA* dialog = GetDialog();
    if (!cbrowse_panes::HasWindow(dialog) || m_hWnd == nullptr)
        return;
    CRect rect;
    // The pane's full window rectangle is turned into its own client coordinates, which is what
    // MoveWindow expects for a child. The dialog therefore covers the whole pane, including any
    // border.
    GetWindowRect(&rect);
    ScreenToClient(&rect);
    dialog->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
}

void CAppColPane::OnSize(UINT type, int cx, int cy)
{
    CFormView::OnSize(type, cx, cy);
    // The scroll range equals the client size, so the form view has nothing to scroll and the
    // hosted dialog stays in place.
    SetScrollSizes(MM_TEXT, CSize(cx, cy));
    FitDialog();
}

BOOL CAppColPane::OnEraseBkgnd(CDC* dc)
{
    // Only the part outside the hosted window is erased (no flicker under it).
    CDlgAppColA* dialog = GetDialog();
    HDC hdc = dc->GetSafeHdc();
    // The saved state is restored at the end so that the clip exclusion below doesn't stay in the
    // caller's device context.
    const int saved = ::SaveDC(hdc);
    if (cbrowse_panes::HasWindow(dialog) && dialog->IsWindowVisible()) {
        CRect rect;
        dialog->GetWindowRect(&rect);
        ScreenToClient(&rect);
        ::ExcludeClipRect(hdc, rect.left, rect.top, rect.right, rect.bottom);
    }
    CRect client;
    GetClientRect(&client);
    ::FillRect(hdc, &client, ::GetSysColorBrush(COLOR_3DFACE));
    ::RestoreDC(hdc, saved);
    // TRUE tells Windows that the background is done; passing the message on would paint over the
    // excluded area.
    return TRUE;
}

void CAppColPane::ShowPane(int show)
{
    CDlgAppColA* dialog = GetDialog();
    if (cbrowse_panes::HasWindow(dialog))
        dialog->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (m_hWnd != nullptr)
        CWnd::ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---------------------------------------------------------------------------
// CBrowseSplitHost

BEGIN_MESSAGE_MAP(CBrowseSplitHost, CWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
END_MESSAGE_MAP()

CBrowseSplitHost::CBrowseSplitHost(int rows, int columns, int splitType)
    : m_pApp(cbrowse_panes::App()), m_nRows(rows), m_nColumns(columns), m_nSplitType(splitType)
{ }

CBrowseSplitHost::~CBrowseSplitHost() = default;

BOOL CBrowseSplitHost::CreatePane(CWnd* parent, UINT id)
{
    return Create(cbrowse_panes::HostClass(), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent,
                  id);
}

int CBrowseSplitHost::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The splitter must exist before CreatePanes, which makes its panes as children of it with ids
    // from IdFromRowCol. Every level can start at AFX_IDW_PANE_FIRST because each splitter has a
    // host window of its own.
    if (!m_Splitter.CreateStatic(this, m_nRows, m_nColumns, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return -1;
    cbrowse_panes::BrowseBars(m_Splitter);
    m_Splitter.SetBCTSplitType(m_nSplitType);
    // Called from OnCreate and not from the constructor, where the virtual call couldn't reach the
    // derived class. A failure returns -1, which makes Windows destroy the host and the caller's
    // Create fail.
    if (!CreatePanes())
        return -1;
    PostMessage(WM_BCT_INITIALVIEW, 0, 0);
    return 0;
}

LRESULT CBrowseSplitHost::OnInitialView(WPARAM, LPARAM)
{
    using namespace cbrowse_panes;
    m_pApp = App();
    OnInitialPanes();
    return 0;
}

BOOL CBrowseSplitHost::OnEraseBkgnd(CDC*)
{
    // Nothing is erased, since the splitter covers the client area and erasing beneath it would
    // only flicker.
    return TRUE;
}

// ---------------------------------------------------------------------------
// CAppCollectionView

BEGIN_MESSAGE_MAP(CAppCollectionView, CBrowseSplitHost)
ON_WM_SIZE()
END_MESSAGE_MAP()

CAppCollectionView::CAppCollectionView() : CBrowseSplitHost(2, 1, 3) { }

CAppCollectionView::~CAppCollectionView() = default;

BOOL CAppCollectionView::CreatePanes()
{
    m_pColA = std::make_unique<CAppColAView>();
    m_pColB = std::make_unique<CAppColBView>();
    if (!m_pColA->CreatePane(&m_Splitter, m_Splitter.IdFromRowCol(0, 0)) ||
        !m_pColB->CreatePane(&m_Splitter, m_Splitter.IdFromRowCol(1, 0)))
        return FALSE;
    // A provisional height, replaced by half the client height at the first layout that has a
    // client area.
    m_Splitter.SetRowInfo(0, 250, 0);
    return TRUE;
}

void CAppCollectionView::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // While the position lock is set, a resize leaves the rows alone. The 1 keeps the thumbnail
    // grids from being refreshed on each size message.
    if (!m_nPositionLock && m_pApp != nullptr)
        ChangeStatus(m_pApp->GetBrowseStatus(0), 1);
}

void CAppCollectionView::ShowWindow(int show)
{
    if (m_pColA)
        m_pColA->ShowPane(show);
    if (m_pColB)
        m_pColB->ShowPane(show);
    if (m_hWnd != nullptr)
        CWnd::ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CAppCollectionView::ChangeStatus(int status, int keepGrids)
{
    using namespace cbrowse_panes;
    if (!HasWindow(&m_Splitter) || m_pApp == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const int state = BrowseBaseState(status);
    CDlgAppColA* dialogA = m_pColA ? m_pColA->GetDialog() : nullptr;
    CDlgAppColA* dialogB = m_pColB ? m_pColB->GetDialog() : nullptr;
    // Full-pane states: 8 gives collection A the whole height and 0x10 gives it to B. The empty
    // row is pushed out with its bar: with a height of 600 the splitter runs from y = -2 to 610
    // for A, and from -10 to 602 for B. No width is recorded here, so the normal column widths
    // survive a full-pane view.
    if (state == 8 || state == 0x10) {
        const bool a = state == 8;
        m_Splitter.SetRowInfo(0, a ? h : 0, 0);
        m_Splitter.SetRowInfo(1, a ? 0 : h, 0);
        m_Splitter.MoveWindow(-2, a ? -2 : -10, w + 4, h + 12, TRUE);
        m_Splitter.RecalcLayout();
        m_bFullPane = 1;
        CDlgAppColA* dialog = a ? dialogA : dialogB;
        if (HasWindow(dialog)) {
            dialog->m_fnChangeReturnBtn();
            dialog->SetZoomDisplay(1);
        }
        return;
    }
    // Records the real width for the outer hosts: a client 300 wide is stored as 307, or as 306 in
    // state 4 without 0x100. CAppMainWnd adds the value into its right column and CBCT_ViewWnd
    // subtracts it from the folder column. State 1 without 0x100 leaves the old value, so the
    // collections come back at their former width.
    if (state == 1 && (status & 0x100))
        m_pApp->m_nCollectionWidth[0] = w + 7;
    else if (state == 4)
        m_pApp->m_nCollectionWidth[2] = w + ((status & 0x100) ? 7 : 6);
    // A collapsed host keeps its row heights; going on with a height of 0 would limit row 0 to -5.
    if (client.IsRectEmpty())
        return;
    const int last = BrowseBaseState(m_pApp->GetLastBrowseStatus());
    // Rows are halved at the first layout and after a full-pane state, whose sizes of full height
    // and 0 are no use here. A height of 600 gives row 0 297 pixels, leaving room for half the
    // bar.
    if (m_pApp->m_nCollectionLayoutCount < 1 || last == 8 || last == 0x10) {
        m_Splitter.SetRowInfo(0, std::max(h / 2 - 3, 0), 0);
        ++m_pApp->m_nCollectionLayoutCount;
    } else {
        int ideal = 0, minimum = 0;
        m_Splitter.GetRowInfo(0, ideal, minimum);
        // Otherwise the height in use is kept, and only cut back when the host has shrunk below
        // it: with a height of 400, a row of 420 becomes 395.
        if (ideal > h - 5)
            m_Splitter.SetRowInfo(0, h - 5, 0);
    }
    m_Splitter.MoveWindow(-2, -2, w + 4, h + 4, TRUE);
    m_Splitter.RecalcLayout();
    m_bFullPane = 0;
    for (CDlgAppColA* dialog : {dialogA, dialogB}) {
        if (!HasWindow(dialog))
            continue;
        dialog->SetZoomDisplay(0);
        // Only a real status change refreshes the grids; OnSize passes keepGrids as 1.
        if (!keepGrids && dialog->GetThumbWnd() != nullptr && HasWindow(dialog->GetThumbWnd()))
            dialog->GetThumbWnd()->UpdateFrame();
    }
}

// ---------------------------------------------------------------------------
// CAppPropertyView

BEGIN_MESSAGE_MAP(CAppPropertyView, CFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
END_MESSAGE_MAP()

CAppPropertyView::CAppPropertyView() : CFormView(IDD_APP_PROPERTY), m_pApp(cbrowse_panes::App()) { }

CAppPropertyView::~CAppPropertyView() = default;

BOOL CAppPropertyView::CreatePane(CWnd* parent, UINT id)
{
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
}

int CAppPropertyView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFormView::OnCreate(cs) == -1)
        return -1;
    PostMessage(WM_BCT_INITIALVIEW, 0, 0);
    return 0;
}

LRESULT CAppPropertyView::OnInitialView(WPARAM, LPARAM)
{
    using namespace cbrowse_panes;
    m_pApp = App();
    // A second message must not create the property window again.
    if (m_dlgProperty.GetSafeHwnd() != nullptr)
        return 0;
    UpdateData(FALSE);
    if (m_dlgProperty.Create(IDD_BCT_PROPERTY, this)) {
        m_dlgProperty.SetParentWnd(this);
        m_dlgProperty.ShowWindow(SW_SHOW);
        FitDialog();
    }
    return 0;
}

void CAppPropertyView::FitDialog()
{
    if (!cbrowse_panes::HasWindow(&m_dlgProperty) || m_hWnd == nullptr)
        return;
    CRect rect;
    GetWindowRect(&rect);
    ScreenToClient(&rect);
    m_dlgProperty.MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
}

void CAppPropertyView::OnSize(UINT type, int cx, int cy)
{
    CFormView::OnSize(type, cx, cy);
    SetScrollSizes(MM_TEXT, CSize(cx, cy));
    const int state = m_pApp != nullptr ? BrowseBaseState(m_pApp->GetBrowseStatus(0)) : 0;
    // In the full-pane states CAppDisplay2View gives this pane a width of 0, so the property
    // window keeps its last size instead of being squeezed to nothing.
    if (state == 8 || state == 0x10 || m_nPositionLock)
        return;
    FitDialog();
}

// Fits the property window, then stores the pane's width for the current state. Nothing is stored
// unless the property mode is 0 and bit 1 of the mode word is set, so a hidden pane can't
// overwrite the remembered width. The splitter hosts read these values back when they compute
// their columns.
void CAppPropertyView::InitPosition()
{
    FitDialog();
    if (m_pApp == nullptr || m_nPropertyMode != 0 || m_hWnd == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus(0);
    if (!(m_pApp->GetModeStatus(status) & 1))
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    switch (BrowseBaseState(status)) {
    case 1:
        // The amount added depends on the state: a client 200 wide is stored as 207 when 0x100 is
        // set and as 206 when it isn't.
        m_pApp->m_nPropWidth[0] = w + ((status & 0x100) ? 7 : 6);
        break;
    case 2:
        m_pApp->m_nPropWidth[1] = w + 6;
        break;
    case 4:
        m_pApp->m_nPropWidth[2] = w + 7;
        break;
    default:
        break;
    }
}

BOOL CAppPropertyView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CAppPropertyView::OnPaint()
{
    // Constructed before the early return, because it is what validates the update region; without
    // it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (!cbrowse_panes::HasWindow(&m_dlgProperty))
        return;
    CRect rect;
    m_dlgProperty.GetWindowRect(&rect);
    ScreenToClient(&rect);
    const bool current = m_pApp != nullptr && m_pApp->GetBCTCurrentView() == 4;
    HPEN pen = ::CreatePen(PS_SOLID, 3, current ? RGB(0, 0, 255) : RGB(0, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc.m_hDC, pen);
    // The null brush leaves the inside of the rectangle unpainted, so only the 3-pixel frame is
    // drawn along the dialog's edge.
    HGDIOBJ oldBrush = ::SelectObject(dc.m_hDC, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc.m_hDC, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(dc.m_hDC, oldBrush);
    ::SelectObject(dc.m_hDC, oldPen);
    ::DeleteObject(pen);
}

// Draws the same frame as OnPaint at once, without waiting for a paint message. The colour comes
// from the argument here, whereas OnPaint asks the application, so the two must agree or the next
// repaint changes it back.
void CAppPropertyView::DrawCurrentView(int current)
{
    if (!cbrowse_panes::HasWindow(&m_dlgProperty))
        return;
    CRect rect;
    m_dlgProperty.GetWindowRect(&rect);
    CRect window;
    GetWindowRect(&window);
    // A window DC has its origin at the window's top left corner, not at the client area. With the
    // pane at (300, 100) on screen, a dialog at the same point is drawn at (0, 0).
    rect.OffsetRect(-window.left, -window.top);
    HDC dc = ::GetWindowDC(m_hWnd);
    HPEN pen = ::CreatePen(PS_SOLID, 3, current ? RGB(0, 0, 255) : RGB(0, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::ReleaseDC(m_hWnd, dc);
}

// ---------------------------------------------------------------------------
// CAppDisplay2View

BEGIN_MESSAGE_MAP(CAppDisplay2View, CBrowseSplitHost)
ON_WM_SIZE()
END_MESSAGE_MAP()

CAppDisplay2View::CAppDisplay2View() : CBrowseSplitHost(1, 2, 2) { }

CAppDisplay2View::~CAppDisplay2View() = default;

BOOL CAppDisplay2View::CreatePanes()
{
    m_pCollection = std::make_unique<CAppCollectionView>();
    m_pProperty = std::make_unique<CAppPropertyView>();
    if (!m_pCollection->CreatePane(&m_Splitter, m_Splitter.IdFromRowCol(0, 0)) ||
        !m_pProperty->CreatePane(&m_Splitter, m_Splitter.IdFromRowCol(0, 1)))
        return FALSE;
    // Starting sizes only; the posted OnInitialPanes replaces them from the browse status.
    m_Splitter.SetColumnInfo(0, 400, 0);
    m_Splitter.SetColumnInfo(1, 150, 0);
    return TRUE;
}

void CAppDisplay2View::OnInitialPanes()
{
    if (m_pApp != nullptr)
        ChangeStatus(m_pApp->GetBrowseStatus(0));
}

void CAppDisplay2View::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A collapsed host only moves its splitter; computing columns from a width of 0 would hide the
    // collections and store useless sizes.
    if (cx < 1 || cy < 1) {
        if (cbrowse_panes::HasWindow(&m_Splitter))
            m_Splitter.MoveWindow(-2, -2, cx + 4, cy + 4, TRUE);
        return;
    }
    if (m_pApp != nullptr)
        ChangeStatus(m_pApp->GetBrowseStatus(0));
}

void CAppDisplay2View::ShowWindow(int show)
{
    if (m_pCollection)
        m_pCollection->ShowWindow(show);
    if (m_hWnd != nullptr)
        CWnd::ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Splits the width between collections (l) and properties (p). With status 0x101, mode bit 1 set,
// a width of 800 and a remembered property width of 206, p is 206 and l is 594. If only one of the
// two is wanted it takes the full width, and state 2 has no collections at all.
void CAppDisplay2View::ChangeStatus(int status)
{
    using namespace cbrowse_panes;
    if (!HasWindow(&m_Splitter) || m_pApp == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int mode = ModeOf(m_pApp, status);
    // Skips the work when status, mode and client size are all unchanged. The remembered widths
    // aren't part of the test, so changing one of them alone doesn't cause a new layout.
    if (status == m_nLastStatus && mode == m_nLastMode && client == m_rcLast)
        return;
    m_nLastStatus = status;
    m_nLastMode = mode;
    m_rcLast = client;
    const int w = client.Width();
    const bool prop = mode & 1, area = status & 0x100;
    int l = 0, p = 0;
    switch (BrowseBaseState(status)) {
    case 1:
        if (area && prop) {
            p = m_pApp->m_nPropWidth[0];
            l = w - p;
        } else if (area) {
            l = w;
        } else if (prop) {
            p = w;
        }
        break;
    case 2:
        p = prop ? w : 0;
        break;
    case 4:
        // State 4 doesn't look at 0x100: the collections are shown either way, and the bit matters
        // only to the outer hosts.
        if (prop) {
            p = m_pApp->m_nPropWidth[2];
            l = w - p;
        } else {
            l = w;
        }
        break;
    case 8:
    case 0x10:
        l = w;
        break;
    default:
        break;
    }
    // A remembered property width larger than the host would make l negative: 150 - 206 gives -56,
    // which becomes 0.
    l = std::max(l, 0);
    p = std::max(p, 0);
    m_Splitter.SetColumnInfo(0, l, 0);
    m_Splitter.SetColumnInfo(1, p, 0);
    m_nLastWidth[0] = l;
    m_nLastWidth[1] = p;
    if (m_pCollection)
        m_pCollection->ShowWindow(l != 0 ? SW_SHOW : SW_HIDE);
    PlaceColumns(m_Splitter, client, l, p);
}

// ---------------------------------------------------------------------------
// CAppMainWnd

BEGIN_MESSAGE_MAP(CAppMainWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CAppMainWnd::CAppMainWnd() : m_pApp(cbrowse_panes::App()) { }

// Defined here and not in the header because the header only forward-declares CAppDisplay1View,
// and unique_ptr needs the complete type to delete it.
CAppMainWnd::~CAppMainWnd() = default;

BOOL CAppMainWnd::CreatePane(CWnd* parent, const RECT& rect)
{
    return Create(cbrowse_panes::HostClass(), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

int CAppMainWnd::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_Splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return -1;
    cbrowse_panes::BrowseBars(m_Splitter);
    m_Splitter.SetBCTSplitType(1);
    m_pDisplay1 = std::make_unique<CAppDisplay1View>();
    m_pDisplay2 = std::make_unique<CAppDisplay2View>();
    if (!m_pDisplay1->CreatePane(&m_Splitter, CRect(0, 0, 0, 0), m_Splitter.IdFromRowCol(0, 0)) ||
        !m_pDisplay2->CreatePane(&m_Splitter, m_Splitter.IdFromRowCol(0, 1)))
        return -1;
    // Both columns start empty; the first OnSize with a usable size fills them.
    m_Splitter.SetColumnInfo(0, 0, 0);
    m_Splitter.SetColumnInfo(1, 0, 0);
    return 0;
}

void CAppMainWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx < 2 || cy < 2) {
        if (cbrowse_panes::HasWindow(&m_Splitter))
            m_Splitter.MoveWindow(-2, -2, cx + 4, cy + 4, TRUE);
        return;
    }
    if (m_pApp != nullptr)
        ChangeStatus(m_pApp->GetBrowseStatus(0));
}

// Computes the right column (r) from the remembered widths and gives the display pane the rest.
// With status 0x101, mode bit 1 set, a width of 1000, a collection width of 307 and a property
// width of 206, r is 513 and the display pane gets 487.
void CAppMainWnd::ChangeStatus(int status)
{
    using namespace cbrowse_panes;
    if (!HasWindow(&m_Splitter) || m_pApp == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int mode = ModeOf(m_pApp, status);
    if (status == m_nLastStatus && mode == m_nLastMode && client == m_rcLast)
        return;
    m_nLastStatus = status;
    m_nLastMode = mode;
    m_rcLast = client;
    const int w = client.Width();
    const bool prop = mode & 1, area = status & 0x100;
    int r = 0;
    switch (BrowseBaseState(status)) {
    case 1:
        r = area ? m_pApp->m_nCollectionWidth[0] + (prop ? m_pApp->m_nPropWidth[0] : 0)
                 : (prop ? m_pApp->m_nPropWidth[0] : 0);
        break;
    case 2:
        r = prop ? m_pApp->m_nPropWidth[1] : 0;
        break;
    case 4:
        // Without 0x100, state 4 gives the whole width to the right side, as the folder column of
        // CBCT_ViewWnd then takes the place of the display pane.
        r = area ? m_pApp->m_nCollectionWidth[2] + (prop ? m_pApp->m_nPropWidth[2] : 0) : w;
        break;
    case 8:
    case 0x10:
        r = w;
        break;
    default:
        // No base state: both columns empty.
        r = 0;
        break;
    }
    r = std::max(r, 0);
    // State 0 needs its own case, since w - r would hand the full width to the display pane. When
    // the remembered widths exceed the client, the display pane is cut to 0 instead of going
    // negative.
    int c0 = BrowseBaseState(status) == 0 ? 0 : std::max(w - r, 0);
    if (c0 != m_nLastWidth[0]) {
        m_Splitter.SetColumnInfo(0, c0, 0);
        m_Splitter.SetColumnInfo(1, r, 0);
        m_nLastWidth[0] = c0;
    }
    // The right side is shown or hidden only when its width has changed, which avoids needless
    // ShowWindow calls while other sizes move.
    if (r != m_nLastWidth[1]) {
        m_nLastWidth[1] = r;
        if (m_pDisplay2)
            m_pDisplay2->ShowWindow(r != 0 ? SW_SHOW : SW_HIDE);
    }
    PlaceColumns(m_Splitter, client, c0, r);
}

// ---------------------------------------------------------------------------
// CAppCtrlView

BEGIN_MESSAGE_MAP(CAppCtrlView, CFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
END_MESSAGE_MAP()

CAppCtrlView::CAppCtrlView() : CFormView(IDD_APP_CTRL), m_pApp(cbrowse_panes::App()) { }

CAppCtrlView::~CAppCtrlView() = default;

BOOL CAppCtrlView::CreatePane(CWnd* parent, UINT id)
{
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
}

void CAppCtrlView::DoDataExchange(CDataExchange* dx)
{
    CFormView::DoDataExchange(dx);
    DDX_Control(dx, IDC_CTRL_COUNTER, m_stCounter);
}

int CAppCtrlView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFormView::OnCreate(cs) == -1)
        return -1;
    PostMessage(WM_BCT_INITIALVIEW, 0, 0);
    return 0;
}

LRESULT CAppCtrlView::OnInitialView(WPARAM, LPARAM)
{
    // Nothing to do for the posted message: this view creates its children in OnInitialUpdate
    // instead.
    return 0;
}

void CAppCtrlView::OnInitialUpdate()
{
    using namespace cbrowse_panes;
    // The base call runs the data exchange that attaches m_stCounter to its control, so it has to
    // come before ChangeStatus hides the counter and SetCounterText writes to it.
    CFormView::OnInitialUpdate();
    m_pApp = App();
    // OnInitialUpdate can run more than once; the children are created only the first time.
    if (m_wndMain.GetSafeHwnd() != nullptr)
        return;
    // The 100 by 100 rectangle is temporary; the last step of this method stretches the window
    // over the client area.
    m_wndMain.CreatePane(this, CRect(0, 0, 100, 100));
    m_dlgVLBMode.CreatePanel(this);
    m_dlgZoom.CreatePanel(this);
    m_dlgColAdd.Create(IDD_APP_COL_ADD, this);
    m_dlgColor.Create(IDD_APP_COLOR, this);
    ChangeStatus(m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0);
    SetCounterText(0, 0);
    CRect client;
    GetClientRect(&client);
    if (m_wndMain.GetSafeHwnd() != nullptr)
        m_wndMain.MoveWindow(0, 0, client.Width(), client.Height(), TRUE);
}

void CAppCtrlView::OnSize(UINT type, int cx, int cy)
{
    CFormView::OnSize(type, cx, cy);
    SetScrollSizes(MM_TEXT, CSize(cx, cy));
    if (cbrowse_panes::HasWindow(&m_wndMain)) {
        CRect rect;
        GetWindowRect(&rect);
        ScreenToClient(&rect);
        m_wndMain.MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
    }
}

BOOL CAppCtrlView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// The status is ignored: the palettes and the counter are hidden in every state. HasWindow skips
// those whose creation failed or hasn't happened yet.
void CAppCtrlView::ChangeStatus(int)
{
    CWnd* hidden[5] = {&m_dlgColor, &m_dlgColAdd, &m_dlgVLBMode, &m_dlgZoom, &m_stCounter};
    for (CWnd* wnd : hidden)
        if (cbrowse_panes::HasWindow(wnd))
            wnd->ShowWindow(SW_HIDE);
}

void CAppCtrlView::SetCounterText(int current, int total)
{
    if (!cbrowse_panes::HasWindow(&m_stCounter))
        return;
    CString text;
    text.Format("%d / %d", current, total);
    m_stCounter.SetWindowText(text);
}

// ---------------------------------------------------------------------------
// CBCT_ViewWnd

BEGIN_MESSAGE_MAP(CBCT_ViewWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CBCT_ViewWnd::CBCT_ViewWnd() : m_pApp(cbrowse_panes::App()) { }

CBCT_ViewWnd::~CBCT_ViewWnd() = default;

void CBCT_ViewWnd::SetFolderPaneFactory(BrowseFolderPaneFactory factory)
{
    using namespace cbrowse_panes;
    g_folderPaneFactory = factory;
}

BOOL CBCT_ViewWnd::CreatePane(CWnd* parent, const RECT& rect, UINT id)
{
    return Create(cbrowse_panes::HostClass(), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

int CBCT_ViewWnd::OnCreate(LPCREATESTRUCTA cs)
{
    using namespace cbrowse_panes;
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_pApp = App();
    if (!m_Splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return -1;
    BrowseBars(m_Splitter);
    m_Splitter.SetBCTSplitType(0);
    const UINT folderId = m_Splitter.IdFromRowCol(0, 0);
    if (g_folderPaneFactory != nullptr)
        m_pFolderPane = g_folderPaneFactory(&m_Splitter, folderId);
    // The empty pane stands in both when no factory is set and when the factory returns null, so
    // column 0 is filled in either case.
    if (m_pFolderPane == nullptr) {
        auto pane = std::make_unique<CEmptyFolderPane>();
        if (!pane->CreatePane(&m_Splitter, folderId))
            return -1;
        // The raw pointer must be taken before the move, which leaves pane empty. Only this
        // fallback is held by m_pOwnedFolderPane; a window from the factory isn't deleted here.
        m_pFolderPane = pane.get();
        m_pOwnedFolderPane = std::move(pane);
    }
    m_pCtrlView = std::make_unique<CAppCtrlView>();
    if (!m_pCtrlView->CreatePane(&m_Splitter, m_Splitter.IdFromRowCol(0, 1)))
        return -1;
    m_Splitter.SetColumnInfo(0, 250, 0);
    // Set last, so OnSize does no layout until both panes exist.
    m_bCreated = 1;
    return 0;
}

void CBCT_ViewWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_bCreated && m_pApp != nullptr)
        ChangeStatus(m_pApp->GetBrowseStatus(0));
}

void CBCT_ViewWnd::OnPaint()
{
    // Constructing and destroying the CPaintDC validates the window; the panes do their own
    // drawing.
    CPaintDC dc(this);
}

// Sets the folder column and the full-pane and light-box flags. State 0 changes neither the column
// nor the flags and only fits the splitter to the client. The panes to the right aren't told
// directly: they react to their new size, so a status that leaves their size unchanged needs a
// ChangeStatus call on them as well.
void CBCT_ViewWnd::ChangeStatus(int status)
{
    if (!cbrowse_panes::HasWindow(&m_Splitter) || m_pApp == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int mode = cbrowse_panes::ModeOf(m_pApp, status);
    if (status == m_nLastStatus && mode == m_nLastMode && client == m_rcLast)
        return;
    m_nLastStatus = status;
    m_nLastMode = mode;
    m_rcLast = client;
    const int w = client.Width(), h = client.Height();
    const int state = BrowseBaseState(status);
    int width = -1;
    int caseNo = 5;
    if (state == 4 && (status & 0x100)) {
        width = m_pApp->m_nFolderWidth[2];
        caseNo = 1;
    } else if (state == 4) {
        // In the light box the folder pane gets what the right side leaves over: with a width of
        // 1200, a collection width of 300 and a property width of 200 shown, it is 700.
        // CAppMainWnd in turn gives its full width to the right column for this status.
        width = w - m_pApp->m_nCollectionWidth[2] - ((mode & 1) ? m_pApp->m_nPropWidth[2] : 0);
        m_bLightBox = 1;
        caseNo = 2;
    } else if (state == 1 || state == 2) {
        width = m_pApp->m_nFolderWidth[state == 1 ? 0 : 1];
        caseNo = 3;
    } else if (state == 8 || state == 0x10) {
        // The folder column is closed for a full-pane view, and the splitter starts 5 pixels to
        // the left. The return matters, because the common placement at the end would undo that
        // shift.
        m_Splitter.SetColumnInfo(0, 0, 0);
        m_bFullPane = 1;
        m_bLightBox = 0;
        m_Splitter.MoveWindow(-5, 0, w + 5, h, TRUE);
        m_Splitter.RecalcLayout();
        return;
    }
    if (caseNo != 5) {
        // The subtraction for the light box goes below 0 in a narrow window, so the width is
        // limited before the splitter gets it.
        width = std::max(width, 0);
        m_Splitter.SetColumnInfo(0, width, 0);
        if (m_bFullPane)
            m_Splitter.MoveWindow(0, 0, w, h, TRUE);
        m_bFullPane = 0;
        if (caseNo != 2)
            m_bLightBox = 0;
    }
    m_Splitter.MoveWindow(-2, -2, w + 4, h + 4, TRUE);
    m_Splitter.RecalcLayout();
}
