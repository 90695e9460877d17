// The display pane: set-up, the three layouts, painting and the view image
// (CAppDisplay1ViewCmds.cpp holds its commands, marks and notifications).
#include "CAppDisplay1View.h"

#include "BrowsePanelIcons.h"
#include "BrowseRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include "OvkYTccb.h"

#include <algorithm>

#include "OvkNThread.h"

namespace {
namespace capp_display1_view {
// The thumbnail grids' notify message ("OVKNM_RDM_NOTIFY_MESSAGE").
const UINT g_nBCTNotifyMessage = OvkNGetNotifyMessage();
}  // namespace capp_display1_view
}  // namespace

// WM_BCT_INITIALVIEW is the message CreatePane posts to start the set-up. The grids' notify
// message needs ON_REGISTERED_MESSAGE because its number is only obtained at run time, so it
// cannot be a constant in the map.
BEGIN_MESSAGE_MAP(CAppDisplay1View, CFormView)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
ON_CBN_DROPDOWN(IDC_DISP_INFO, OnDropDownInfo)
ON_BN_CLICKED(IDC_DISP_COL_A, OnChkA)
ON_BN_CLICKED(IDC_DISP_COL_B, OnChkB)
ON_BN_CLICKED(IDC_DISP_CLASS_B, OnChkClassB)
ON_BN_CLICKED(IDC_DISP_CLASS_R, OnChkClassR)
ON_BN_CLICKED(IDC_DISP_CLASS_Y, OnChkClassY)
ON_BN_CLICKED(IDC_DISP_ROTATE, OnBtnRotate)
ON_REGISTERED_MESSAGE(capp_display1_view::g_nBCTNotifyMessage, OnRDNotify)
ON_MESSAGE(WM_BCT_IMAGEWND_LBUTTONDOWN, OnImageWndLButtonDown)
ON_MESSAGE(WM_BCT_IMAGEWND_LBUTTONDBLCLK, OnImageWndLButtonDblClick)
ON_MESSAGE(WM_BCT_IMAGEWND_SHIFTDBLCLK, OnShiftDblClickImage)
ON_MESSAGE(WM_BCT_IMAGEWND_ZOOMCHANGE, OnImageWndZoomChange)
ON_MESSAGE(WM_BCT_IMAGEWND_RBUTTONDOWN, OnImageWndRButtonDown)
ON_MESSAGE(WM_BCT_POPUPTHUMBDATA, OnPopupThumbData)
END_MESSAGE_MAP()

namespace {
namespace capp_display1_view {

// The handle comes from the process-wide icon cache, so the copies kept in m_hIcons are borrowed
// and must not be destroyed here.
HICON LoadIconSized(UINT id, int size)
{
    return browse_panel::SharedIcon(id, size);
}

// The child's outer rectangle in the parent's client coordinates, the form that MoveWindow and the
// painting code need.
CRect RectIn(CWnd* parent, CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

// Takes a null pointer or a control without a window and does nothing, so the layouts can be
// applied before every child exists.
void ShowIf(CWnd* w, bool show)
{
    if (w != nullptr && w->GetSafeHwnd() != nullptr)
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Tests the window's own WS_VISIBLE bit rather than IsWindowVisible, so a child still counts as
// shown while a parent of it is hidden.
bool Shown(CWnd* w)
{
    return w != nullptr && w->GetSafeHwnd() != nullptr && (w->GetStyle() & WS_VISIBLE) != 0;
}

}  // namespace capp_display1_view
}  // namespace

CAppDisplay1View::CAppDisplay1View() : CFormView(IDD_APP_DISPLAY1)
{
    // Kept for the life of the view. It may be null, so the methods below test it and fall back to
    // defaults.
    m_pApp = CBCT_ApplicationApp::GetApp();
}

CAppDisplay1View::~CAppDisplay1View()
{
    DestroyMenus();
    if (m_hInfoMenu != nullptr)
        ::DestroyMenu(m_hInfoMenu);
    // The window may already have gone with its parent, hence the handle test; the object was made
    // with new in OnInitialView and is freed here in either case.
    if (m_pMainWnd != nullptr) {
        if (m_pMainWnd->GetSafeHwnd() != nullptr)
            m_pMainWnd->DestroyWindow();
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
    }
}

// Success means only that the form's window exists. The child panes are made later, when the
// posted message reaches OnInitialView, so callers must expect GetSmallPane and GetVLBModeBar to
// answer null until then.
BOOL CAppDisplay1View::CreatePane(CWnd* parent, const RECT& rect, UINT id)
{
    if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id, nullptr))
        return FALSE;
    ::PostMessageA(m_hWnd, WM_BCT_INITIALVIEW, 0, 0);
    return TRUE;
}

// Reached through UpdateData in OnInitialView; until that has run, the control members have no
// window, which is what the handle tests elsewhere check.
void CAppDisplay1View::DoDataExchange(CDataExchange* dx)
{
    CFormView::DoDataExchange(dx);
    DDX_Control(dx, IDC_DISP_INFO, m_cmbInfo);
    DDX_Control(dx, IDC_DISP_CLASS_Y, m_chkClassY);
    DDX_Control(dx, IDC_DISP_CLASS_R, m_chkClassR);
    DDX_Control(dx, IDC_DISP_CLASS_B, m_chkClassB);
    DDX_Control(dx, IDC_DISP_COL_B, m_chkColB);
    DDX_Control(dx, IDC_DISP_COL_A, m_chkColA);
    DDX_Control(dx, IDC_DISP_ROTATE, m_btnRotate);
}

// The application's view is asked first, then this pane's parent window. FromHandlePermanent finds
// only windows that already have a lasting C++ object, so the cast never sees a temporary wrapper.
// The answer can be null and callers must test it.
CAppImagePaneHost* CAppDisplay1View::AppViewHost()
{
    if (m_pApp != nullptr)
        if (CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(m_pApp->GetAppView()))
            return host;
    return dynamic_cast<CAppImagePaneHost*>(
        GetParent() != nullptr ? CWnd::FromHandlePermanent(GetParent()->GetSafeHwnd()) : nullptr);
}

// Index 0 is the upper pane and 1 the lower; any other index, or a pane not yet attached to its
// window, answers null.
CAppImageWnd* CAppDisplay1View::GetSmallPane(int index)
{
    CAppImageWnd* pane = index == 0 ? &m_SmallWnd1 : index == 1 ? &m_SmallWnd2 : nullptr;
    return pane != nullptr && pane->GetSafeHwnd() != nullptr ? pane : nullptr;
}

CDlgVLBMode* CAppDisplay1View::GetVLBModeBar()
{
    return m_VLBMode.GetSafeHwnd() != nullptr ? &m_VLBMode : nullptr;
}

// ---- set-up

LRESULT CAppDisplay1View::OnInitialView(WPARAM, LPARAM)
{
    // A second message must not get past here: it would attach the controls again and replace
    // m_pMainWnd without freeing the first one.
    if (m_bInitialised)
        return 0;
    m_bInitialised = TRUE;
    // Attaches the dialog's controls to their members, so it has to come before the combo box and
    // buttons are touched below.
    UpdateData(FALSE);
    // The numbers identify the panes later: OnPaint compares GetImageNum with the host's current
    // image to choose the red frame.
    m_SmallWnd1.SetImageNum(6);
    m_SmallWnd2.SetImageNum(7);
    m_SmallWnd1.SubclassDlgItem(IDC_DISP_SMALL1, this);
    m_SmallWnd2.SubclassDlgItem(IDC_DISP_SMALL2, this);
    for (CAppImageWnd* w : {&m_SmallWnd1, &m_SmallWnd2}) {
        w->EnableBCTScrollBar(1);
        w->SetParentWindow(this);
    }
    m_pMainWnd = new CAppImageWnd;
    m_pMainWnd->SetImageNum(4);
    // Made empty and without WS_VISIBLE; ChangeStatus shows it and InitPosition gives it its size
    // once the layout is known.
    if (m_pMainWnd->Create(nullptr, "", WS_CHILD | WS_TABSTOP, CRect(0, 0, 0, 0), this, IDC_DISP_MAIN)) {
        m_pMainWnd->EnableBCTScrollBar(1);
        m_pMainWnd->SetParentWindow(this);
        m_pMainWnd->SetMouseMode(1);
    }
    // The created main pane's own set-up runs from its posted message; the
    // small panes' set-up likewise (subclassing posts it).
    if (m_VLBMode.CreatePanel(this)) {
        m_VLBMode.SetLayoutForm(2);
        m_VLBMode.ShowWindow(SW_HIDE);
    }
    if (m_cmbInfo.GetSafeHwnd() != nullptr) {
        m_cmbInfo.EnableWindow(TRUE);
        // The combo box's child is its edit field. Making that read-only stops typing while the
        // list can still be dropped down.
        HWND edit = ::GetWindow(m_cmbInfo.GetSafeHwnd(), GW_CHILD);
        if (edit != nullptr)
            ::SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    }
    // The grid must exist before ChangeStatus is called, since both ChangeStatus and InitPosition
    // return early while it has no window.
    InitThumbWnd();
    ChangeStatus(m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 1);
    InitString();
    ChangeClassState();
    // The listing is drawn now: a paint waits until no posted message is
    // left, and the other panes' set-up is queued behind this one.
    if (m_ThumbWnd.GetSafeHwnd() != nullptr && m_ThumbWnd.IsWindowVisible())
        m_ThumbWnd.UpdateWindow();
    return 0;
}

void CAppDisplay1View::InitThumbWnd()
{
    if (m_ThumbWnd.GetSafeHwnd() != nullptr)
        return;
    m_ThumbWnd.SetThumbFeather(0);
    if (!m_ThumbWnd.CreateGrid(this, IDC_DISP_GRID, FALSE))
        return;
    // A provisional size; ChangeStatus sets the application's thumbnail size when it applies the
    // grid layout.
    m_ThumbWnd.SetBCTThumbSize(0, 0);
    m_ThumbWnd.InitBCTThumb();
    // The strip, made with the application view, may have read the folder
    // a moment ago: its entries are taken rather than read again.
    if (m_pApp != nullptr && !m_pApp->m_strLastDir.IsEmpty())
        m_ThumbWnd.SetFolderInfoFrom(m_pApp->m_strLastDir, CBCT_ThumbnailWnd::FindGrid(1));
}

void CAppDisplay1View::InitString()
{
    ChangeRotateDirection(m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 1);
    struct Icons {
        CBCT_MouseOverButton* button;
        UINT icon, hot;
        int slot;
    };
    // Each button takes two neighbouring places in m_hIcons, normal then hot: 3 and 4 for the
    // first, 5 and 6 for the second. Places 0 to 2 belong to ChangeRotateDirection.
    const Icons icons[2] = {{&m_chkColA, 1003, 1004, 3}, {&m_chkColB, 1005, 1002, 5}};
    for (const Icons& i : icons) {
        if (i.button->GetSafeHwnd() == nullptr)
            continue;
        m_hIcons[i.slot] = capp_display1_view::LoadIconSized(i.icon, 24);
        m_hIcons[i.slot + 1] = capp_display1_view::LoadIconSized(i.hot, 24);
        i.button->SetIcon(m_hIcons[i.slot], CSize(24, 24));
        i.button->SetHotIcon(m_hIcons[i.slot + 1]);
    }
}

void CAppDisplay1View::ChangeRotateDirection(int flag)
{
    if (m_btnRotate.GetSafeHwnd() == nullptr)
        return;
    // Each row holds the normal, hot and third icon. Any nonzero flag picks the second row, in
    // which the hot and third icons are swapped against the first.
    const UINT ids[2][3] = {{983, 914, 913}, {982, 913, 914}};
    for (int i = 0; i < 3; ++i)
        m_hIcons[i] = capp_display1_view::LoadIconSized(ids[flag ? 1 : 0][i], 16);
    m_btnRotate.SetIcon(m_hIcons[0], CSize(16, 16));
    m_btnRotate.SetHotIcon(m_hIcons[1]);
    m_btnRotate.SetThirdIcon(m_hIcons[2]);
}

void CAppDisplay1View::ChangeClassState()
{
    if (m_pApp == nullptr || m_chkClassR.GetSafeHwnd() == nullptr)
        return;
    CBCT_OptionData& o = m_pApp->GetOptionData();
    // The position in this array is also the class index passed to the option data, so the order
    // red, yellow, blue must match the order the options are stored in.
    CBCT_ClassButton* buttons[3] = {&m_chkClassR, &m_chkClassY, &m_chkClassB};
    for (int i = 0; i < 3; ++i) {
        switch (o.m_nClassType) {
        case 0: {
            // Grey is what the button gets if GetClassColor leaves the colour untouched, as its
            // result is not looked at.
            COLORREF c = RGB(128, 128, 128);
            (void)o.GetClassColor(i, &c);
            buttons[i]->ChangeColorButton(c);
            break;
        }
        case 1:
            buttons[i]->ChangeBMPButton(o.GetClassIconFile(i));
            break;
        case 2:
            buttons[i]->ChangeTextButton(o.m_strClassText[i]);
            break;
        // An unknown class type leaves the buttons as they were.
        default:
            break;
        }
    }
}

// ---- status and layout

void CAppDisplay1View::ChangeStatus(int status)
{
    using namespace capp_display1_view;
    // Stored before the early return, so the layout is remembered even while there is no grid.
    // Bits 1, 2 and 4 choose the layout and the lowest one set wins; 0x100 and 0x200 refine it.
    // For example 0x102 shows the main pane with the first column button disabled, while 0x104
    // shows the two small panes with the mode bar.
    m_nStatus = status;
    if (m_ThumbWnd.GetSafeHwnd() == nullptr)
        return;
    CWnd* controls[7] = {&m_cmbInfo, &m_chkClassR, &m_chkClassY, &m_chkClassB, &m_chkColA, &m_chkColB, &m_btnRotate};
    if (status & 1) {
        m_ThumbWnd.SetBCTThumbSize(m_pApp != nullptr ? m_pApp->m_nThumbSize[0] : 0, 0);
        m_ThumbWnd.ShowWindow(SW_SHOW);
        ShowIf(m_pMainWnd, false);
        ShowIf(&m_SmallWnd1, false);
        ShowIf(&m_SmallWnd2, false);
        for (CWnd* c : controls)
            ShowIf(c, false);
        m_VLBMode.ShowWindow(SW_HIDE);
    } else if (status & 2) {
        ShowIf(m_pMainWnd, true);
        m_ThumbWnd.ShowWindow(SW_HIDE);
        ShowIf(&m_SmallWnd1, false);
        ShowIf(&m_SmallWnd2, false);
        ShowIf(&m_cmbInfo, true);
        const bool classes = m_pApp == nullptr || m_pApp->GetClassPallet() != 0;
        ShowIf(&m_chkClassR, classes);
        ShowIf(&m_chkClassY, classes);
        ShowIf(&m_chkClassB, classes);
        ShowIf(&m_chkColA, true);
        ShowIf(&m_chkColB, true);
        ShowIf(&m_btnRotate, true);
        m_VLBMode.ShowWindow(SW_HIDE);
        m_chkColA.EnableWindow(!(status & 0x100));
        m_chkColB.EnableWindow(!(status & 0x200));
        // The picture: the default grid's selected file, else the strip's
        // selection from pane 4 on.
        CAppImagePaneHost* host = AppViewHost();
        CBCT_ThumbnailWnd* grid = m_pApp != nullptr ? dynamic_cast<CBCT_ThumbnailWnd*>(m_pApp->GetDefaultThumbWnd())
                                                    : nullptr;
        CBCT_FileData record;
        // The current item counts only when something is selected; otherwise -1 sends the code to
        // the strip's selection.
        const int selected = grid != nullptr && grid->GetSelectItemCount() > 0 ? grid->GetCurrentItem() : -1;
        if (grid != nullptr && selected >= 0 && grid->GetBCTFileData(&record, selected)) {
            if (host != nullptr)
                host->DisplayImage(4, record.GetPath(), &record);
        } else if (host != nullptr) {
            host->DisplayStripSelection(4);
        }
    } else if (status & 4) {
        // Hidden even when they will be wanted: they are shown again at the end, after they have
        // been placed and zoomed.
        ShowIf(&m_SmallWnd1, false);
        ShowIf(&m_SmallWnd2, false);
        m_VLBMode.ShowWindow((status & 0x100) ? SW_SHOW : SW_HIDE);
        ShowIf(m_pMainWnd, false);
        m_ThumbWnd.ShowWindow(SW_HIDE);
        for (CWnd* c : controls)
            ShowIf(c, false);
    }
    // The fitting and zooming below come after this, when the panes have their new sizes.
    InitPosition();
    // Repeats the precedence of the branches above: status 3 has bit 2 set but took the grid
    // layout, so the main pane is left alone.
    if ((status & 2) && !(status & 1)) {
        if (m_pMainWnd != nullptr)
            m_pMainWnd->DisplayFit();
    } else if ((status & 4) && !(status & 3)) {
        CAppImagePaneHost* host = AppViewHost();
        CAppImageWnd* smalls[2] = {&m_SmallWnd1, &m_SmallWnd2};
        for (int i = 0; i < 2; ++i) {
            // Each small pane follows the light box pane of the same index: fitted if that one is
            // fitted, otherwise at its zoom. Without a twin or an image there is nothing to match.
            CAppImageWnd* twin = host != nullptr ? host->GetLightBoxPane(i) : nullptr;
            if (twin == nullptr || !smalls[i]->IsHaveImage())
                continue;
            if (twin->IsFitting())
                smalls[i]->DisplayFit();
            else
                smalls[i]->MoveCenter(twin->GetDispZoom());
        }
        ShowIf(&m_SmallWnd1, (status & 0x100) != 0);
        ShowIf(&m_SmallWnd2, (status & 0x100) != 0);
    }
}

void CAppDisplay1View::InitPosition()
{
    using namespace capp_display1_view;
    // OnSize also leads here, and can do so before the set-up has made the grid.
    if (m_ThumbWnd.GetSafeHwnd() == nullptr)
        return;
    CRect c;
    GetClientRect(&c);
    const int status = m_nStatus;
    if (status & 1) {
        CRect g = c;
        // The margin leaves room for the frame that OnPaint draws round the grid.
        g.DeflateRect(3, 3);
        m_ThumbWnd.MoveWindow(&g);
    } else if (status & 2) {
        // The control row, from the right edge.
        struct Step {
            CWnd* control;
            int gap;
        };
        // Listed from right to left; each gap is the space to the control's right. With a client
        // width of 600 and buttons 20 wide, the first gives s = 25 and sits at 575, the second
        // gives s = 48 and sits at 552.
        const Step row[6] = {{&m_chkClassB, 5}, {&m_chkClassY, 3}, {&m_chkClassR, 3},
                             {&m_chkColB, 13},  {&m_chkColA, 3},   {&m_btnRotate, 13}};
        int s = 0;
        for (const Step& step : row) {
            // A control without a window takes no room in the row.
            if (step.control->GetSafeHwnd() == nullptr)
                continue;
            const CRect r = RectIn(this, step.control);
            s += r.Width() + step.gap;
            step.control->MoveWindow(c.right - s, r.top, r.Width(), r.Height());
        }
        if (m_cmbInfo.GetSafeHwnd() != nullptr) {
            const CRect r = RectIn(this, &m_cmbInfo);
            // The box starts at 5 and ends 3 pixels before the leftmost button: with a right edge
            // of 600 and s = 200 the width is 392, so it spans 5 to 397 and the button begins at
            // 400.
            const int width = c.right - s - c.left - 8;
            // Too narrow for much more than the drop-down arrow, so the box is hidden; a later,
            // wider layout shows it again.
            if (width < ::GetSystemMetrics(SM_CXVSCROLL) + 4) {
                m_cmbInfo.ShowWindow(SW_HIDE);
            } else {
                m_cmbInfo.SetWindowPos(nullptr, 5, r.top, width, r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
                m_cmbInfo.ShowWindow(SW_SHOW);
            }
        }
        // The main pane goes below the button row with 5 pixels round it. With bottom = 30 in a
        // 600 by 400 client it starts at 5, 35 and is 590 by 360. The max calls keep a very small
        // window from giving negative sizes.
        int bottom = 0;
        if (m_btnRotate.GetSafeHwnd() != nullptr)
            bottom = RectIn(this, &m_btnRotate).bottom;
        if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr)
            m_pMainWnd->MoveWindow(c.left + 5, c.top + bottom + 5, std::max(0, c.Width() - 10),
                                   std::max(0, c.Height() - bottom - 10));
    } else if (status & 4) {
        int h = 0;
        if (m_VLBMode.GetSafeHwnd() != nullptr) {
            h = RectIn(this, &m_VLBMode).Height();
            m_VLBMode.MoveWindow(c.left, c.bottom - h, c.Width(), h);
            // Read back after the first move: if the bar took another height at its new width, the
            // second move and the split below use that height.
            h = RectIn(this, &m_VLBMode).Height();
            m_VLBMode.MoveWindow(c.left, c.bottom - h, c.Width(), h);
        }
        // The 13 pixels are 5 above, 3 between and 5 below the panes. With a client height of 413
        // and a bar of 40, p is 180: the panes span 5 to 185 and 188 to 368, and the bar starts at
        // 373.
        const int p = (c.bottom - h - c.top - 13) / 2;
        const int w = std::max(0, c.Width() - 10);
        m_SmallWnd1.MoveWindow(c.left + 5, c.top + 5, w, std::max(0, p));
        m_SmallWnd2.MoveWindow(c.left + 5, c.top + p + 8, w, std::max(0, p));
    }
    // The frames are painted on the view itself, so they have to be redrawn whenever the children
    // move.
    Invalidate();
}

void CAppDisplay1View::OnSize(UINT type, int cx, int cy)
{
    // A zero scroll size keeps the form from showing scroll bars or scrolling, so the layout can
    // work in plain client coordinates.
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    CFormView::OnSize(type, cx, cy);
    InitPosition();
}

// ---- painting

void CAppDisplay1View::OnPaint()
{
    using namespace capp_display1_view;
    // Constructed before the early return on purpose: it validates the update region, without
    // which WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (m_ThumbWnd.GetSafeHwnd() == nullptr || m_pApp == nullptr)
        return;
    // The view numbers that matter here are 1 for the grid, 7 for the main pane and 6 for the pair
    // of small panes; the current one gets a blue frame.
    const int current = m_pApp->GetBCTCurrentView();
    const int status = m_nStatus;
    if (status & 1) {
        CPen pen(PS_SOLID, 3, current == 1 ? RGB(0, 0, 255) : RGB(0, 0, 0));
        CBCT_Calc::DrawRectangle(&dc, &pen, RectIn(this, &m_ThumbWnd));
    } else if (status & 2) {
        if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr) {
            CPen pen(PS_SOLID, 3, current == 7 ? RGB(0, 0, 255) : RGB(0, 0, 0));
            CBCT_Calc::DrawRectangle(&dc, &pen, RectIn(this, m_pMainWnd));
        }
    } else if ((status & 4) && (status & 0x100)) {
        CAppImagePaneHost* host = AppViewHost();
        const int image = host != nullptr ? host->GetCurrentImage() : -1;
        CAppImageWnd* smalls[2] = {&m_SmallWnd1, &m_SmallWnd2};
        for (int i = 0; i < 2; ++i) {
            // The host's current image may be given either as the index 0 or 1 or as the pane's
            // own number, 6 or 7.
            const bool red = image == i || image == smalls[i]->GetImageNum();
            CPen pen(PS_SOLID, 2, red ? RGB(255, 0, 0) : RGB(0, 0, 0));
            CBCT_Calc::DrawRectangle(&dc, &pen, RectIn(this, smalls[i]));
        }
        if (current == 6) {
            CRect r;
            GetClientRect(&r);
            // The frame goes round both small panes but stops above the mode bar.
            if (m_VLBMode.GetSafeHwnd() != nullptr)
                r.bottom = RectIn(this, &m_VLBMode).top;
            r.DeflateRect(2, 2);
            CPen pen(PS_SOLID, 3, RGB(0, 0, 255));
            CBCT_Calc::DrawRectangle(&dc, &pen, r);
        }
    }
}

// Draws the blue frame at once, without waiting for a paint, using the same pane numbers as
// OnPaint. A pane that does not exist, or any other number, draws nothing.
void CAppDisplay1View::DrawCurrentView(int pane, int)
{
    using namespace capp_display1_view;
    if (m_hWnd == nullptr)
        return;
    CRect r;
    if (pane == 1 && m_ThumbWnd.GetSafeHwnd() != nullptr) {
        r = RectIn(this, &m_ThumbWnd);
    } else if (pane == 7 && m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != nullptr) {
        r = RectIn(this, m_pMainWnd);
    } else if (pane == 6) {
        GetClientRect(&r);
        if (m_VLBMode.GetSafeHwnd() != nullptr)
            r.bottom = RectIn(this, &m_VLBMode).top - 2;
        r.DeflateRect(2, 2);
    } else {
        return;
    }
    CWindowDC dc(this);
    // The window DC counts from the window's corner; the rectangles are in
    // client coordinates.
    CRect w;
    GetWindowRect(&w);
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    // Adds the distance from the window's corner to the client origin: with the corner at 100, 100
    // and the client at 102, 102 on the screen, the rectangle moves by 2, 2.
    r.OffsetRect(origin.x - w.left, origin.y - w.top);
    CPen pen(PS_SOLID, 3, RGB(0, 0, 255));
    CBCT_Calc::DrawRectangle(&dc, &pen, r);
}

// Keeps the background erase off a visible child, which would otherwise flicker. A hidden child is
// not cut out, so the place it left is erased.
void CAppDisplay1View::ClipOutDC(CDC* dc, CWnd* wnd)
{
    using namespace capp_display1_view;
    if (wnd == nullptr || !Shown(wnd))
        return;
    const CRect r = RectIn(this, wnd);
    dc->ExcludeClipRect(&r);
}

BOOL CAppDisplay1View::OnEraseBkgnd(CDC* dc)
{
    ClipOutDC(dc, &m_ThumbWnd);
    ClipOutDC(dc, &m_SmallWnd1);
    ClipOutDC(dc, &m_SmallWnd2);
    ClipOutDC(dc, &m_VLBMode);
    ClipOutDC(dc, m_pMainWnd);
    return CFormView::OnEraseBkgnd(dc);
}

// ---- the view image

void CAppDisplay1View::DisplayViewInage(OvkYTccb* buffer, CBCT_FileData* record)
{
    // Cleared first, so that a null record leaves no data of the previous picture behind.
    m_FileData.InitData();
    if (record != nullptr)
        m_FileData = *record;
    DisplayThumbData(nullptr);
    if (m_pMainWnd != nullptr)
        m_pMainWnd->LoadTccbImage(buffer, 1.0);
}

void CAppDisplay1View::InitViewImage()
{
    if (m_pMainWnd != nullptr)
        m_pMainWnd->InitDisplay();
    m_FileData.InitData();
    DisplayThumbData(nullptr);
    // The host is told last, after the pane and the record have been cleared; without a host only
    // this view is reset.
    if (CAppImagePaneHost* host = AppViewHost())
        host->ResetViewImage();
}
