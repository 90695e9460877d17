// The collection-add bar and the colour-class filter bar: small child
// dialogs in the tool rows of the browse window's views.
#include "CBCT_ApplicationApp.h"
#include "CDlgAppCol.h"
#include "DialogsRes.h"

#include <algorithm>
#include <vector>

namespace {
namespace cdlg_app_col_bars {

// The open collection-add bars (not owned).
std::vector<CDlgAppColAdd*> g_addBars;

// Shared by all filter bars. Null means no lock; otherwise ChangeClassCheck asks it on each call,
// so a change of lock state shows on a bar at its next call, not by itself.
CDlgAppColor::FilterLockProc g_filterLock = nullptr;

// Text 35000 serves as the format and text `number` is put into it, so what surrounds a caption
// comes from the string resources. The casts are needed because Format takes variable arguments
// and cannot be handed a CString object.
CString BarsLabel(UINT number)
{
    CString label;
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(number)));
    return label;
}

// Width of the text in pixels as the window would show it, or 0 when no device context can be had.
// LayOutBar then still works, with a caption 2 pixels wide.
int TextWidth(CWnd* window, const CString& text)
{
    HDC dc = ::GetDC(window->GetSafeHwnd());
    if (dc == nullptr)
        return 0;
    // A fresh device context carries the system font, so the window's own font has to be selected
    // before measuring. The old object goes back in before the context is released.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(window->SendMessage(WM_GETFONT)));
    SIZE extent = {0, 0};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(window->GetSafeHwnd(), dc);
    return extent.cx;
}

// Lays a bar out: the caption (hidden in small mode), then the controls in
// a row 3 pixels apart, then the bar ends 3 pixels after the last one.
void LayOutBar(CWnd* bar, CWnd* caption, CWnd* const* controls, int count, int small)
{
    // In small mode this start value stands, so the first control sits at x = 6.
    int next = 3;
    if (!small) {
        CString text;
        caption->GetWindowText(text);
        const int width = TextWidth(caption, text);
        CRect r;
        // The window rectangle is in screen coordinates and MoveWindow wants the parent's, hence
        // the conversion. The left edge and the height are kept, the top becomes 0.
        caption->GetWindowRect(&r);
        bar->ScreenToClient(&r);
        caption->MoveWindow(r.left, 0, width + 2, r.Height());
        caption->ShowWindow(SW_SHOW);
        // A caption text of 50 pixels gives a caption 52 wide and next = 55, so the first control
        // starts at 58. Two controls 24 and 30 wide then stand at 58 and 85, and the bar becomes
        // 118 wide.
        next = width + 5;
    } else {
        caption->ShowWindow(SW_HIDE);
    }
    int x = next + 3;
    for (int i = 0; i < count; ++i) {
        CRect r;
        // Only the width and height are used here, so the screen coordinates need no conversion.
        controls[i]->GetWindowRect(&r);
        controls[i]->MoveWindow(x, 0, r.Width(), r.Height());
        x += r.Width() + 3;
    }
    CRect window;
    bar->GetWindowRect(&window);
    // Only the width changes: SWP_NOMOVE makes the two zeros count for nothing and the height is
    // passed back as it was. Whoever places the bars in a row can read the new width from the
    // window.
    bar->SetWindowPos(nullptr, 0, 0, x, window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    bar->Invalidate();
}

}  // namespace cdlg_app_col_bars
}  // namespace

// ---- collection-add bar

BEGIN_MESSAGE_MAP(CDlgAppColAdd, CDialog)
ON_BN_CLICKED(IDC_BTN_ADD_A, OnBtnAddA)
ON_BN_CLICKED(IDC_BTN_ADD_B, OnBtnAddB)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAppColAdd::CDlgAppColAdd(CWnd* parent) : CDialog(IDD_APP_COL_ADD, parent), m_pApp(CBCT_ApplicationApp::GetApp()) { }

// OnDestroy has normally taken the bar out of the list already. Removing a pointer that is not
// there changes nothing, and this second pass keeps SetCountOfAll from meeting a deleted bar.
CDlgAppColAdd::~CDlgAppColAdd()
{
    using namespace cdlg_app_col_bars;
    g_addBars.erase(std::remove(g_addBars.begin(), g_addBars.end(), this), g_addBars.end());
}

// Attaches the controls to the members. Until this has run their handles are null, which is what
// SetCount, GetCountText and InitPosition test for.
void CDlgAppColAdd::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ST_COUNT_B, m_stCountB);
    DDX_Control(dx, IDC_ST_COUNT_A, m_stCountA);
    DDX_Control(dx, IDC_ST_COLADD_CAPTION, m_stCaption);
    DDX_Control(dx, IDC_BTN_ADD_B, m_btnB);
    DDX_Control(dx, IDC_BTN_ADD_A, m_btnA);
}

// The order matters. The base call attaches the controls, the caption needs its text before
// InitPosition measures it, and the bar joins the list last, so SetCountOfAll reaches bars with
// working labels.
BOOL CDlgAppColAdd::OnInitDialog()
{
    using namespace cdlg_app_col_bars;
    CDialog::OnInitDialog();
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    m_stCaption.SetWindowText(BarsLabel(10000));
    HINSTANCE module = AfxGetResourceHandle();
    auto icon = [module](UINT id) {
        // LR_SHARED leaves the icons with the system: loading one again gives the same handle, and
        // nothing here may destroy it.
        return static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, 24, 24, LR_SHARED));
    };
    m_btnA.SetIcon(icon(IDI_COL_A), CSize(24, 24));
    m_btnA.SetHotIcon(icon(IDI_COL_A_HOT));
    m_btnB.SetIcon(icon(IDI_COL_B), CSize(24, 24));
    m_btnB.SetHotIcon(icon(IDI_COL_B_HOT));
    m_btnA.SetNotMouseOver(1);
    m_btnB.SetNotMouseOver(1);
    InitPosition();
    SetCount(0, 0);
    SetCount(1, 0);
    m_stCountA.SetStaticType(0);
    m_stCountB.SetStaticType(1);
    g_addBars.push_back(this);
    return TRUE;
}

void CDlgAppColAdd::OnDestroy()
{
    using namespace cdlg_app_col_bars;
    g_addBars.erase(std::remove(g_addBars.begin(), g_addBars.end(), this), g_addBars.end());
    CDialog::OnDestroy();
}

// A `which` of 0 means the A label and any other value the B label. Before the labels exist the
// number is dropped, not kept for later; OnInitDialog starts both at 0.
void CDlgAppColAdd::SetCount(int which, int count)
{
    CString text;
    text.Format("%d", count);
    CBCT_Static& label = which == 0 ? m_stCountA : m_stCountB;
    if (label.GetSafeHwnd() != nullptr)
        label.SetWindowText(text);
}

// Brings the number to every bar in the list, so bars in several views show the same count.
void CDlgAppColAdd::SetCountOfAll(int which, int count)
{
    using namespace cdlg_app_col_bars;
    for (CDlgAppColAdd* bar : g_addBars)
        bar->SetCount(which, count);
}

// Reads the text back from the label itself, as no count is stored. The answer is empty while the
// label has no window.
CString CDlgAppColAdd::GetCountText(int which) const
{
    CString text;
    const CBCT_Static& label = which == 0 ? m_stCountA : m_stCountB;
    if (label.GetSafeHwnd() != nullptr)
        const_cast<CBCT_Static&>(label).GetWindowText(text);
    return text;
}

// Does nothing until the controls are attached. The array order is the order from left to right,
// each button followed by its count, and the 4 has to match the array's length.
void CDlgAppColAdd::InitPosition()
{
    if (m_btnA.GetSafeHwnd() == nullptr)
        return;
    CWnd* const controls[4] = {&m_btnA, &m_stCountA, &m_btnB, &m_stCountB};
    cdlg_app_col_bars::LayOutBar(this, &m_stCaption, controls, 4, m_bSmallMode);
}

void CDlgAppColAdd::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
}

void CDlgAppColAdd::OnBtnAddA()
{
    // The pane window for index 0 comes first and the application's A view is the fallback. With
    // neither, the click does nothing.
    CDlgAppColA* pane = CDlgAppColA::GetPaneWindow(0);
    if (pane == nullptr && m_pApp != nullptr)
        pane = CDlgAppColA::FromPane(m_pApp->GetColAView());
    if (pane != nullptr)
        pane->AddThumbnails();
}

void CDlgAppColAdd::OnBtnAddB()
{
    // As for button A, with index 1 and the B view. Both buttons end in the same AddThumbnails
    // call on the pane found.
    CDlgAppColA* pane = CDlgAppColA::GetPaneWindow(1);
    if (pane == nullptr && m_pApp != nullptr)
        pane = CDlgAppColB::FromPane(m_pApp->GetColBView());
    if (pane != nullptr)
        pane->AddThumbnails();
}

// ---- colour-class filter bar

BEGIN_MESSAGE_MAP(CDlgAppColor, CDialog)
ON_BN_CLICKED(IDC_CHK_CLASS_ALL, OnChkAll)
ON_BN_CLICKED(IDC_CHK_CLASS_RED, OnChkRed)
ON_BN_CLICKED(IDC_CHK_CLASS_YELLOW, OnChkYellow)
ON_BN_CLICKED(IDC_CHK_CLASS_BLUE, OnChkBlue)
ON_BN_CLICKED(IDC_CHK_CLASS_NONE, OnChkNone)
END_MESSAGE_MAP()

CDlgAppColor::CDlgAppColor(CWnd* parent) : CDialog(IDD_APP_COLOR, parent), m_pApp(CBCT_ApplicationApp::GetApp()) { }

// Null takes the lock away. Bars already open are not redrawn here.
void CDlgAppColor::SetFilterLockProc(FilterLockProc proc)
{
    using namespace cdlg_app_col_bars;
    g_filterLock = proc;
}

void CDlgAppColor::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CHK_CLASS_NONE, m_chkNone);
    DDX_Control(dx, IDC_CHK_CLASS_ALL, m_chkAll);
    DDX_Control(dx, IDC_CHK_CLASS_YELLOW, m_chkYellow);
    DDX_Control(dx, IDC_CHK_CLASS_RED, m_chkRed);
    DDX_Control(dx, IDC_CHK_CLASS_BLUE, m_chkBlue);
    DDX_Control(dx, IDC_ST_COLOR_CAPTION, m_stCaption);
}

BOOL CDlgAppColor::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    m_stCaption.SetWindowText(cdlg_app_col_bars::BarsLabel(10001));
    InitPosition();
    HINSTANCE module = AfxGetResourceHandle();
    m_hAllIcon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_CLASS_ALL), IMAGE_ICON, 16, 16, LR_SHARED));
    m_hAllHotIcon = static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(IDI_CLASS_ALL_HOT), IMAGE_ICON, 16, 16, LR_SHARED));
    m_chkAll.SetIcon(m_hAllIcon, CSize(16, 16));
    m_chkAll.SetHotIcon(m_hAllHotIcon);
    // The buttons get their look first, then their checks. The application's stored status is
    // passed with apply 0, so opening the bar does not write that status back.
    ChangeClassState();
    ChangeClassCheck(m_pApp != nullptr ? m_pApp->GetClassStatus(0xFF) : 1, 0);
    return TRUE;
}

void CDlgAppColor::InitPosition()
{
    if (m_chkAll.GetSafeHwnd() == nullptr)
        return;
    CWnd* const controls[5] = {&m_chkAll, &m_chkRed, &m_chkYellow, &m_chkBlue, &m_chkNone};
    cdlg_app_col_bars::LayOutBar(this, &m_stCaption, controls, 5, m_bSmallMode);
}

// Before the window exists only the flag is stored, and the InitPosition call in OnInitDialog then
// uses it.
void CDlgAppColor::SetSmallMode(int small)
{
    m_bSmallMode = small;
    InitPosition();
}

// Gives the three class buttons the look chosen in the options: a colour, an icon file or a text.
// Index 0 is red, 1 yellow and 2 blue, in the options as in the array. The checks stay as they
// are.
void CDlgAppColor::ChangeClassState()
{
    if (m_pApp == nullptr || m_chkRed.GetSafeHwnd() == nullptr)
        return;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    CBCT_ClassButton* buttons[3] = {&m_chkRed, &m_chkYellow, &m_chkBlue};
    for (int i = 0; i < 3; ++i) {
        switch (options.m_nClassType) {
        case 0: {
            COLORREF colour = 0;
            // A class for which no colour is answered keeps the look it had.
            if (options.GetClassColor(i, &colour))
                buttons[i]->ChangeColorButton(colour);
            break;
        }
        case 1:
            buttons[i]->ChangeBMPButton(options.GetClassIconFile(i));
            break;
        case 2:
            buttons[i]->ChangeTextButton(options.m_strClassText[i]);
            break;
        default:
            break;
        }
    }
}

// `bit` is toggled in the mask, except 1, which resets it to "all". From 1, a click on red (2)
// gives 2, yellow (4) then gives 6, red again gives 4, and yellow again gives 0, which turns back
// into 1.
void CDlgAppColor::ChangeClassCheck(int bit, int apply)
{
    using namespace cdlg_app_col_bars;
    if (g_filterLock != nullptr && g_filterLock()) {
        // While the application view locks the filter the bar shows all
        // files and hands nothing on.
        m_nClassCheck = 1;
        apply = 0;
    } else if (bit == 1) {
        m_nClassCheck = 1;
    } else {
        // "All" and the single classes exclude each other, so bit 1 goes before the class is
        // toggled.
        m_nClassCheck &= ~1;
        m_nClassCheck ^= bit;
        // 0x8E is 2 + 4 + 8 + 0x80. Nothing chosen and all four chosen both mean no filtering, so
        // both are stored as 1.
        if (m_nClassCheck == 0 || (m_nClassCheck & 0x8E) == 0x8E)
            m_nClassCheck = 1;
    }
    // The mask is updated even without a window. With one, every button is set from the mask,
    // which also overrides the state a click left on a button while the filter is locked.
    if (m_chkAll.GetSafeHwnd() != nullptr) {
        m_chkAll.SetCheck((m_nClassCheck & 1) != 0);
        m_chkAll.Invalidate();
        struct {
            CBCT_ClassButton* button;
            int bit;
        } const classes[4] = {{&m_chkRed, 2}, {&m_chkYellow, 4}, {&m_chkBlue, 8}, {&m_chkNone, 0x80}};
        for (const auto& c : classes) {
            c.button->SetBCTCheck((m_nClassCheck & c.bit) != 0);
            c.button->SetCheck((m_nClassCheck & c.bit) ? BST_CHECKED : BST_UNCHECKED);
            c.button->Invalidate();
        }
    }
    // The application gets the whole mask, not the bit that changed.
    if (apply && m_pApp != nullptr)
        m_pApp->SetClassStatus(m_pApp->GetBrowseStatus(0), m_nClassCheck);
}

void CDlgAppColor::OnChkAll()
{
    ChangeClassCheck(1, 1);
}

void CDlgAppColor::OnChkRed()
{
    ChangeClassCheck(2, 1);
}

void CDlgAppColor::OnChkYellow()
{
    ChangeClassCheck(4, 1);
}

void CDlgAppColor::OnChkBlue()
{
    ChangeClassCheck(8, 1);
}

void CDlgAppColor::OnChkNone()
{
    ChangeClassCheck(0x80, 1);
}
