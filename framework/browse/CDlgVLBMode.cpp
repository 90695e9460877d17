// The zoom palette and the light-box mode bar.
#include "CDlgVLBMode.h"

#include "BrowsePanelIcons.h"
#include "BrowsePanelText.h"
#include "BrowseRes.h"
#include "CAppImagePaneHost.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"

#include <algorithm>

namespace {
namespace cdlg_vlb_mode {

using browse_panel::SetGuiFont;
using browse_panel::TextWidth;

HICON LoadIcon16(UINT id)
{
    return browse_panel::SharedIcon(id, 16);
}

// GetWindowRect answers in screen coordinates, while Place and SetWindowPos take a child's
// position in its parent's client area, so the rectangle is converted before the layout code uses
// it.
CRect ChildRect(CWnd* parent, CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

void Place(CWnd* control, int x, int y)
{
    control->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A control without a window is passed over, so a layout can run through a list of controls
// without testing them itself.
void Show(CWnd* control, bool show)
{
    if (control->GetSafeHwnd() != nullptr)
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace cdlg_vlb_mode
}  // namespace

// ---- the zoom palette

BEGIN_MESSAGE_MAP(CDlgViewZoom, CDialog)
ON_BN_CLICKED(IDC_ZOOM_FIT, OnBtnFit)
ON_BN_CLICKED(IDC_ZOOM_REAL, OnBtnReal)
ON_BN_CLICKED(IDC_ZOOM_OUT, OnBtnOut)
ON_BN_CLICKED(IDC_ZOOM_IN, OnBtnIn)
ON_BN_CLICKED(IDC_ZOOM_SCROLL, OnBtnScroll)
ON_BN_CLICKED(IDC_ZOOM_NORMAL, OnBtnNormal)
END_MESSAGE_MAP()

CDlgViewZoom::CDlgViewZoom()
{
    m_pApp = CBCT_ApplicationApp::GetApp();
}

// The window is destroyed here because the button members are still alive in this body. By the
// time the base class destructor runs they are gone, and their subclassed windows would outlive
// them.
CDlgViewZoom::~CDlgViewZoom()
{
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL CDlgViewZoom::CreatePanel(CWnd* parent)
{
    return Create(IDD_VIEW_ZOOM, parent);
}

BOOL CDlgViewZoom::OnInitDialog()
{
    using namespace cdlg_vlb_mode;
    CDialog::OnInitDialog();
    SetGuiFont(this);
    struct Button {
        CBCT_MouseOverButton* button;
        UINT id, icon, hot;
    };
    // Entry i fills the icon slots 2i and 2i + 1, the plain icon first and the hot one after it.
    // The in button is entry 3 and takes slots 6 and 7, so six entries use exactly the 12 slots of
    // m_hIcons.
    const Button buttons[6] = {{&m_BtnFit, IDC_ZOOM_FIT, 955, 886},       {&m_BtnReal, IDC_ZOOM_REAL, 978, 909},
                               {&m_BtnOut, IDC_ZOOM_OUT, 993, 922},       {&m_BtnIn, IDC_ZOOM_IN, 1001, 933},
                               {&m_BtnScroll, IDC_ZOOM_SCROLL, 985, 916}, {&m_BtnNormal, IDC_ZOOM_NORMAL, 1015, 866}};
    for (int i = 0; i < 6; ++i) {
        buttons[i].button->SubclassDlgItem(buttons[i].id, this);
        m_hIcons[2 * i] = LoadIcon16(buttons[i].icon);
        m_hIcons[2 * i + 1] = LoadIcon16(buttons[i].hot);
        buttons[i].button->SetIcon(m_hIcons[2 * i], CSize(16, 16));
        buttons[i].button->SetHotIcon(m_hIcons[2 * i + 1]);
    }
    m_BtnOut.SetCheck(FALSE);
    m_BtnScroll.SetCheck(FALSE);
    // The palette starts with one mode pressed: normal, or zoom in when the normal button is
    // hidden and could not show the state. This sets the buttons alone; the image windows get a
    // mode from SetMouseMode.
    m_BtnIn.SetCheck(m_bHideNormal ? TRUE : FALSE);
    m_BtnNormal.SetCheck(m_bHideNormal ? FALSE : TRUE);
    m_BtnNormal.ShowWindow(m_bHideNormal ? SW_HIDE : SW_SHOW);
    Layout();
    return TRUE;
}

// Lines the buttons up from the left at their own widths, then fits the palette's width to their
// sum, so six buttons of 24 pixels give a palette of 144. The palette's height stays as it is.
void CDlgViewZoom::Layout()
{
    using namespace cdlg_vlb_mode;
    CWnd* order[6] = {&m_BtnFit, &m_BtnReal, &m_BtnOut, &m_BtnIn, &m_BtnScroll, &m_BtnNormal};
    int x = 0, height = 0;
    for (CWnd* b : order) {
        if (b->GetSafeHwnd() == nullptr)
            continue;
        const CRect r = ChildRect(this, b);
        Place(b, x, 0);
        x += r.Width();  // a hidden button keeps its place
        height = std::max(height, static_cast<int>(r.Height()));
    }
    CRect w;
    GetWindowRect(&w);
    if (w.Width() != x)
        SetWindowPos(nullptr, 0, 0, x, w.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The flag is kept even before the window exists, and OnInitDialog applies it then. Later calls
// change visibility alone: the pressed mode stays, and no new layout is needed because Layout
// reserves the hidden button's width.
void CDlgViewZoom::SetHideNormal(int hide)
{
    m_bHideNormal = hide;
    if (m_BtnNormal.GetSafeHwnd() != nullptr)
        m_BtnNormal.ShowWindow(hide ? SW_HIDE : SW_SHOW);
}

// The count is limited to 0..6, the size of m_pLightPanes. The pointers are copied, so the
// caller's array may go away, but the image windows must outlive their use here because
// TargetPanes asks them for their handles.
void CDlgViewZoom::SetTargetPanes(CAppImageWnd* main, CAppImageWnd* const* lightBox, int count)
{
    m_pMainPane = main;
    m_nLightPanes = std::max(0, std::min(6, count));
    for (int i = 0; i < m_nLightPanes; ++i)
        m_pLightPanes[i] = lightBox[i];
}

// Writes the panes to act on into out and returns how many there are. Bit 2 of the browse status
// is tested before bit 4, and with neither set the answer is 0. Despite its name, allForGear
// narrows the choice: when it is TRUE and the gear check is off, just the current pane counts.
// When it is FALSE the gear check has no effect.
int CDlgViewZoom::TargetPanes(CAppImageWnd** out, int capacity, BOOL allForGear)
{
    int n = 0;
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
    CAppImagePaneHost* view = m_pApp != nullptr ? dynamic_cast<CAppImagePaneHost*>(m_pApp->GetAppView()) : nullptr;
    CAppImagePaneHost* display = m_pApp != nullptr ? dynamic_cast<CAppImagePaneHost*>(m_pApp->GetDisplay1View())
                                                   : nullptr;
    // Null panes and panes without a window are dropped, so callers may use the results without a
    // test. The capacity check keeps writes inside the caller's array.
    auto add = [&](CAppImageWnd* pane) {
        if (pane != nullptr && pane->GetSafeHwnd() != nullptr && n < capacity)
            out[n++] = pane;
    };
    if (status & 2) {
        // The display pane's picture window; a palette without one (a
        // test's) acts on the window it was given.
        CAppImageWnd* main = display != nullptr ? display->GetMainPane() : nullptr;
        add(main != nullptr ? main : m_pMainPane);
        return n;
    }
    if (!(status & 4))
        return 0;
    const bool gear = m_pApp != nullptr && m_pApp->GetVLBGearCheck() != 0;
    // With current image 1 and the gear check off, a fit reaches light-box pane 1 and small pane
    // 1. With current image 2 or 3 it reaches the light-box pane alone, because small panes are
    // asked for 0 and 1 only.
    if (allForGear && !gear) {
        // The current image pane and, for 0 and 1, its small twin.
        const int current = view != nullptr ? view->GetCurrentImage() : -1;
        if (view != nullptr && current >= 0 && current <= 3)
            add(view->GetLightBoxPane(current));
        if (display != nullptr && (current == 0 || current == 1))
            add(display->GetSmallPane(current));
        // Without an application view there is no current image to ask for, so the keyboard focus
        // picks the pane. If none of the given panes has the focus, the command acts on nothing.
        if (view == nullptr)
            for (int i = 0; i < m_nLightPanes; ++i)
                if (m_pLightPanes[i] != nullptr && m_pLightPanes[i]->GetSafeHwnd() == ::GetFocus())
                    add(m_pLightPanes[i]);
        return n;
    }
    // Up to four light-box panes and two small ones are collected, which is why the callers pass
    // arrays of six. The panes from SetTargetPanes step in when neither view answers.
    if (view != nullptr)
        for (int i = 0; i < 4; ++i)
            add(view->GetLightBoxPane(i));
    if (display != nullptr)
        for (int i = 0; i < 2; ++i)
            add(display->GetSmallPane(i));
    if (view == nullptr && display == nullptr)
        for (int i = 0; i < m_nLightPanes; ++i)
            add(m_pLightPanes[i]);
    return n;
}

// A mode outside 0..3 changes neither buttons nor panes. The four SetCheck calls make the buttons
// act as one group, and they run even when no pane is found, so the palette shows the chosen mode
// in any state.
void CDlgViewZoom::SetMouseMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    m_BtnNormal.SetCheck(mode == 0);
    m_BtnIn.SetCheck(mode == 1);
    m_BtnOut.SetCheck(mode == 2);
    m_BtnScroll.SetCheck(mode == 3);
    CAppImageWnd* panes[6];
    // FALSE asks for the whole set of panes whatever the gear check says, so the light-box panes
    // share one mouse mode. Fit and real size pass TRUE and may reach the current pane alone.
    const int n = TargetPanes(panes, 6, FALSE);
    for (int i = 0; i < n; ++i)
        panes[i]->SetMouseMode(mode);
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
    // In state 2 the click has left the focus on the palette; it is handed to the picture window.
    // In the light box the focus is left alone.
    if ((status & 2) && n > 0)
        panes[0]->SetFocus();
}

void CDlgViewZoom::OnBtnFit()
{
    CAppImageWnd* panes[6];
    const int n = TargetPanes(panes, 6, TRUE);
    for (int i = 0; i < n; ++i)
        panes[i]->DisplayFit();
}

void CDlgViewZoom::OnBtnReal()
{
    CAppImageWnd* panes[6];
    const int n = TargetPanes(panes, 6, TRUE);
    for (int i = 0; i < n; ++i)
        panes[i]->DisplayReal();
}

// The four mode handlers differ just in the number they pass. SetMouseMode sets the states of the
// four buttons afresh, so a click on the pressed button leaves it pressed.
void CDlgViewZoom::OnBtnOut()
{
    SetMouseMode(2);
}

void CDlgViewZoom::OnBtnIn()
{
    SetMouseMode(1);
}

void CDlgViewZoom::OnBtnScroll()
{
    SetMouseMode(3);
}

void CDlgViewZoom::OnBtnNormal()
{
    SetMouseMode(0);
}

// ---- the light-box mode bar

BEGIN_MESSAGE_MAP(CDlgVLBMode, CDialog)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_VLB_GEAR, OnChkGear)
ON_BN_CLICKED(IDC_VLB_SELECT, OnChkSelect)
ON_BN_CLICKED(IDC_VLB_ONE, OnChkOne)
ON_BN_CLICKED(IDC_VLB_LAYOUT4, OnLayout4)
ON_BN_CLICKED(IDC_VLB_LAYOUT2V, OnLayout2V)
ON_BN_CLICKED(IDC_VLB_LAYOUT2H, OnLayout2H)
END_MESSAGE_MAP()

CDlgVLBMode::CDlgVLBMode()
{
    m_pApp = CBCT_ApplicationApp::GetApp();
}

// The zoom palette is a child window of this bar, so destroying the bar here takes the palette's
// window with it while m_ViewZoom still exists. The palette's own destructor then finds no window
// left to destroy.
CDlgVLBMode::~CDlgVLBMode()
{
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL CDlgVLBMode::CreatePanel(CWnd* parent)
{
    return Create(IDD_VLB_MODE, parent);
}

BOOL CDlgVLBMode::OnInitDialog()
{
    using namespace cdlg_vlb_mode;
    CDialog::OnInitDialog();
    SetGuiFont(this);
    m_ChkSelect.SubclassDlgItem(IDC_VLB_SELECT, this);
    m_ChkOne.SubclassDlgItem(IDC_VLB_ONE, this);
    m_BtnLayout4.SubclassDlgItem(IDC_VLB_LAYOUT4, this);
    m_BtnLayout2V.SubclassDlgItem(IDC_VLB_LAYOUT2V, this);
    m_BtnLayout2H.SubclassDlgItem(IDC_VLB_LAYOUT2H, this);
    m_ChkGear.SubclassDlgItem(IDC_VLB_GEAR, this);
    m_BtnPin.SubclassDlgItem(IDC_VLB_PIN, this);
    m_BtnNext.SubclassDlgItem(IDC_VLB_NEXT, this);
    // Font and text are set before Layout runs, because Layout measures these four controls by
    // their texts.
    CWnd* texts[4] = {&m_ChkGear, &m_ChkSelect, &m_ChkOne, &m_BtnNext};
    const UINT numbers[4] = {10011, 10009, 10010, 10012};
    for (int i = 0; i < 4; ++i) {
        SetGuiFont(texts[i]);
        texts[i]->SetWindowText(CBCT_ApplicationApp::LoadStringData(numbers[i]));
    }
    struct Icons {
        CBCT_MouseOverButton* button;
        UINT icon, hot;
    };
    const Icons icons[4] = {
        {&m_BtnLayout2H, 1000, 932}, {&m_BtnLayout2V, 999, 931}, {&m_BtnLayout4, 998, 930}, {&m_BtnPin, 972, 903}};
    // Slots 0 to 7 take the plain and hot icons of the four buttons in pairs. Slot 8 holds the
    // pin's icon for the disabled state, which EnablePinButton can bring about.
    for (int i = 0; i < 4; ++i) {
        m_hIcons[2 * i] = LoadIcon16(icons[i].icon);
        m_hIcons[2 * i + 1] = LoadIcon16(icons[i].hot);
        icons[i].button->SetIcon(m_hIcons[2 * i], CSize(16, 16));
        icons[i].button->SetHotIcon(m_hIcons[2 * i + 1]);
    }
    m_hIcons[8] = LoadIcon16(1067);
    m_BtnPin.SetDisabledIcon(m_hIcons[8]);
    // The check boxes start from the application's flags. After this the values travel the other
    // way, from the boxes to the application through the OnChk handlers.
    if (m_pApp != nullptr) {
        m_ChkGear.SetCheck(m_pApp->GetVLBGearCheck() ? BST_CHECKED : BST_UNCHECKED);
        m_ChkSelect.SetCheck(m_pApp->GetVLBSelectCheck() ? BST_CHECKED : BST_UNCHECKED);
        m_ChkOne.SetCheck(m_pApp->GetVLBOneCheck() ? BST_CHECKED : BST_UNCHECKED);
    }
    // Layout returns at once until the palette has its window, so size messages that arrive
    // earlier in the set-up place nothing.
    m_ViewZoom.CreatePanel(this);
    m_ViewZoom.ShowWindow(SW_SHOW);
    // Presses the four-pane button without applying it: creating the bar must not change the
    // browse status. ShowWindow takes the real layout from the status when the bar appears.
    SetLayout(0x400, 0);
    CRect c;
    GetClientRect(&c);
    m_nClientWidth = c.Width();
    m_nClientHeight = c.Height();
    Layout();
    return TRUE;
}

// Layout may change the bar's own height, which brings another size message and a second pass
// through here. That pass computes the same height for the same width and leaves the size alone,
// so the recursion ends.
void CDlgVLBMode::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    m_nClientWidth = cx;
    m_nClientHeight = cy;
    Layout();
}

// Works in two steps: the controls get their widths from their texts in any state, and they are
// placed and the bar's height fitted in state 4 alone. The layout form decides which group is
// visible, the row on the right, the group on the left, or both.
void CDlgVLBMode::Layout()
{
    using namespace cdlg_vlb_mode;
    if (m_BtnNext.GetSafeHwnd() == nullptr || m_ViewZoom.GetSafeHwnd() == nullptr)
        return;
    // Widths from the texts: next + 8, the check boxes their text + the
    // box (13 dialog units).
    CRect box(0, 0, 13, 8);
    ::MapDialogRect(GetSafeHwnd(), &box);
    const int boxWidth = box.Width();
    // With onlyShrink a control never becomes wider than it is. For a wanted width of 90, a
    // control of 100 shrinks to 90 and one of 80 stays at 80.
    auto size = [&](CWnd* control, int width, bool onlyShrink) {
        const CRect r = ChildRect(this, control);
        if (onlyShrink && r.Width() <= width)
            return;
        control->SetWindowPos(nullptr, 0, 0, width, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    size(&m_BtnNext, TextWidth(&m_BtnNext) + 8, false);
    size(&m_ChkGear, TextWidth(&m_ChkGear) + boxWidth, false);
    size(&m_ChkOne, TextWidth(&m_ChkOne) + boxWidth, true);
    size(&m_ChkSelect, TextWidth(&m_ChkSelect) + boxWidth, true);
    if (m_pApp == nullptr || !(m_pApp->GetBrowseStatus() & 4))
        return;

    CRect c;
    GetClientRect(&c);
    // The row is listed from right to left, so the four-pane button ends up at the right edge. The
    // left group is listed in reading order.
    CWnd* row[6] = {&m_BtnLayout4, &m_BtnLayout2V, &m_BtnLayout2H, &m_BtnNext, &m_ChkOne, &m_ChkSelect};
    CWnd* left[3] = {&m_ViewZoom, &m_ChkGear, &m_BtnPin};
    // Each width sum counts a gap of 3 per control and 2 more for the wider outer margin. Left
    // controls of 144, 60 and 20 give 224 + 9 + 2 = 235, which is where the last of them ends.
    int tallest = 0, rowWidth = 0, leftWidth = 0;
    for (CWnd* w : row) {
        const CRect r = ChildRect(this, w);
        tallest = std::max(tallest, static_cast<int>(r.Height()));
        rowWidth += r.Width() + 3;
    }
    for (CWnd* w : left) {
        const CRect r = ChildRect(this, w);
        tallest = std::max(tallest, static_cast<int>(r.Height()));
        leftWidth += r.Width() + 3;
    }
    rowWidth += 2;  // 5 from the right edge instead of 3
    leftWidth += 2;
    // Walks leftwards from 5 pixels inside the right edge. With a client width of 400 and two
    // buttons of 24, the first goes to 371 and the next to 344. When bottomAligned is set, y is
    // not used and each control stands on the client's lower edge.
    auto placeRow = [&](int y, bool bottomAligned) {
        int right = c.right - 5;
        for (CWnd* w : row) {
            const CRect r = ChildRect(this, w);
            Place(w, right - r.Width(), bottomAligned ? c.bottom - r.Height() : y);
            right -= r.Width() + 3;
        }
    };
    auto placeLeft = [&]() {
        int x = 5;
        for (CWnd* w : left) {
            const CRect r = ChildRect(this, w);
            Place(w, x, 3);
            x += r.Width() + 3;
        }
    };
    int height = c.Height();
    if (m_nLayoutForm == 0) {
        for (CWnd* w : left)
            Show(w, false);
        for (CWnd* w : row)
            Show(w, true);
        placeRow(0, true);
        height = tallest + 3;
    } else if (m_nLayoutForm == 1) {
        for (CWnd* w : left)
            Show(w, true);
        for (CWnd* w : row)
            Show(w, true);
        placeLeft();
        // With leftWidth 200 and rowWidth 250 both groups share one line from a client width of
        // 448 on; at 447 the row moves to a second line.
        if (c.Width() >= leftWidth + rowWidth + 3 - 5) {
            placeRow(3, false);
            height = tallest + 6;
        } else {
            // The second line starts below a top margin of 3, the tallest control and a gap of 3.
            // With a tallest control of 20 it starts at 26 and the bar becomes 49 high, against 26
            // for a single line.
            placeRow(tallest + 6, false);
            height = 2 * tallest + 3 + 6;
        }
    } else {
        // Form 2, and any value other than 0 and 1, shows the left group alone. The height may
        // grow to fit it but does not shrink, unlike in the other two forms.
        for (CWnd* w : row)
            Show(w, false);
        for (CWnd* w : left)
            Show(w, true);
        placeLeft();
        height = std::max(static_cast<int>(c.Height()), tallest + 6);
    }
    // The computed height is a client height, so the difference between window and client is added
    // back. The resize sends a size message at once, and that nested pass also moves the
    // bottom-aligned row of form 0 to the new lower edge.
    if (height != c.Height()) {
        CRect w;
        GetWindowRect(&w);
        SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() - c.Height() + height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The bit is compared as a whole, so it must come without the state bit: 0x404 would release all
// three buttons. With apply, 0x400 reaches the application as 0x404.
void CDlgVLBMode::SetLayout(int bit, int apply)
{
    if (m_BtnLayout2H.GetSafeHwnd() != nullptr) {
        m_BtnLayout2H.SetCheck(bit == 0x100);
        m_BtnLayout2V.SetCheck(bit == 0x200);
        m_BtnLayout4.SetCheck(bit == 0x400);
    }
    if (apply && m_pApp != nullptr)
        m_pApp->SetBrowseStatus(bit | 4);
}

// Reads the answer from the buttons and not from the browse status, so it also gives a layout that
// was pressed without being applied.
int CDlgVLBMode::GetLayout() const
{
    if (m_BtnLayout2H.GetCheck())
        return 0x100;
    if (m_BtnLayout2V.GetCheck())
        return 0x200;
    if (m_BtnLayout4.GetCheck())
        return 0x400;
    return 0;
}

void CDlgVLBMode::SetMouseMode(int mode)
{
    if (m_ViewZoom.GetSafeHwnd() != nullptr)
        m_ViewZoom.SetMouseMode(mode);
}

// Hides the base class method of the same name, so the buttons are brought up to date just for
// callers that use this class's type.
BOOL CDlgVLBMode::ShowWindow(int show)
{
    if (GetSafeHwnd() == nullptr)
        return FALSE;
    const BOOL visible = (GetStyle() & WS_VISIBLE) != 0;
    // The layout may have changed while the bar was hidden, so the buttons follow the status when
    // it appears. 0x100 wins over 0x200, and a status with neither gives four panes. Apply is 0
    // because showing the bar must not write the status back.
    if (show != SW_HIDE && !visible && m_pApp != nullptr) {
        const int status = m_pApp->GetBrowseStatus();
        SetLayout((status & 0x100) ? 0x100 : (status & 0x200) ? 0x200 : 0x400, 0);
    }
    return CDialog::ShowWindow(show);
}

void CDlgVLBMode::EnablePinControls(BOOL enable)
{
    CWnd* controls[3] = {&m_ChkOne, &m_ChkSelect, &m_BtnNext};
    for (CWnd* c : controls)
        if (c->GetSafeHwnd() != nullptr)
            c->EnableWindow(enable);
}

void CDlgVLBMode::EnablePinButton(BOOL enable)
{
    if (m_BtnPin.GetSafeHwnd() != nullptr)
        m_BtnPin.EnableWindow(enable);
}

// The flag stored here is what the zoom palette's TargetPanes reads to choose between the current
// pane and the whole light box.
void CDlgVLBMode::OnChkGear()
{
    if (m_pApp != nullptr)
        m_pApp->SetVLBGearCheck(m_ChkGear.GetCheck() == BST_CHECKED);
}

// The strip reads this flag in OnSelectionChanged: while it is set, selecting a picture in state 4
// can fill a pane.
void CDlgVLBMode::OnChkSelect()
{
    if (m_pApp != nullptr)
        m_pApp->SetVLBSelectCheck(m_ChkSelect.GetCheck() == BST_CHECKED);
}

// The strip's DisplaySelection reads this flag: with it, one selection fills panes with the files
// that follow, up to the number of panes.
void CDlgVLBMode::OnChkOne()
{
    if (m_pApp != nullptr)
        m_pApp->SetVLBOneCheck(m_ChkOne.GetCheck() == BST_CHECKED);
}

void CDlgVLBMode::OnLayout4()
{
    SetLayout(0x400, 1);
}

void CDlgVLBMode::OnLayout2V()
{
    SetLayout(0x200, 1);
}

void CDlgVLBMode::OnLayout2H()
{
    SetLayout(0x100, 1);
}
