// The full-screen palette: play and stop with the timer thread, navigation,
// the information display, zoom and mouse modes, rotation, colour class,
// collections and deletion of the shown file.
//
// Stopping never waits for the timer thread while its tick is being
// handled (the thread is then blocked in its send): the thread is told to
// stop and left to end and delete itself once the tick returns. Outside a
// tick the stop waits for it, handling any tick sent meanwhile, which finds
// no thread and does nothing; so no tick is acted on after a stop.
#include "CDlgAppFullscreen.h"

#include "CBCT_AppThreads.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppCol.h"
#include "CommandRes.h"
#include "DialogsRes.h"

namespace {
namespace cdlg_app_fullscreen_pallet {

// Shared by all palettes of the process; while it is null, IsClassWritable asks
// GetFileAttributesA.
CDlgAppFullscreenPallet::AttributeProc g_attributeReader = nullptr;

CString PalletText(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// The 13 controls of the full layout only.
const int kFullOnly[] = {IDC_PAL_DELETE,  IDC_PAL_FIT,     IDC_PAL_REAL,   IDC_PAL_ZOOMOUT, IDC_PAL_ZOOMIN,
                         IDC_PAL_ZOOM,    IDC_PAL_SCROLL,  IDC_PAL_ROTATE, IDC_PAL_COL_A,   IDC_PAL_COL_B,
                         IDC_PAL_CLASS_R, IDC_PAL_CLASS_Y, IDC_PAL_CLASS_B};
// The controls of both layouts, which move with the size button.
const int kMoving[] = {IDC_PAL_SIZE, IDC_PAL_INFO, IDC_PAL_FIRST, IDC_PAL_PREV,
                       IDC_PAL_PLAY, IDC_PAL_NEXT, IDC_PAL_LAST,  IDC_PAL_HIDE};

// Answers the index of the first entry equal to the path without regard to case, as Windows file
// names compare, or -1. ChangeCollection uses it to keep duplicates out, OnBtnDelete to test
// membership.
int FindNoCase(const CStringArray& list, const CString& path)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].CompareNoCase(path) == 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace cdlg_app_fullscreen_pallet
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppFullscreenPallet, CDialog)
ON_BN_CLICKED(IDC_PAL_SIZE, OnBtnSize)
ON_BN_CLICKED(IDC_PAL_PREV, OnBtnPrev)
ON_BN_CLICKED(IDC_PAL_FIRST, OnBtnFirst)
ON_BN_CLICKED(IDC_PAL_PLAY, OnBtnPlay)
ON_BN_CLICKED(IDC_PAL_NEXT, OnBtnNext)
ON_BN_CLICKED(IDC_PAL_LAST, OnBtnLast)
ON_BN_CLICKED(IDC_PAL_COL_A, OnBtnColA)
ON_BN_CLICKED(IDC_PAL_COL_B, OnBtnColB)
ON_BN_CLICKED(IDC_PAL_CLASS_R, OnBtnClassR)
ON_BN_CLICKED(IDC_PAL_CLASS_Y, OnBtnClassY)
ON_BN_CLICKED(IDC_PAL_CLASS_B, OnBtnClassB)
ON_BN_CLICKED(IDC_PAL_SCROLL, OnBtnScroll)
ON_BN_CLICKED(IDC_PAL_ZOOMIN, OnBtnZoomIn)
ON_BN_CLICKED(IDC_PAL_ZOOMOUT, OnBtnZoomOut)
ON_BN_CLICKED(IDC_PAL_REAL, OnBtnReal)
ON_BN_CLICKED(IDC_PAL_ROTATE, OnBtnRotate)
ON_BN_CLICKED(IDC_PAL_FIT, OnBtnFit)
ON_BN_CLICKED(IDC_PAL_DELETE, OnBtnDelete)
ON_BN_CLICKED(IDC_PAL_HIDE, OnBtnHide)
ON_CBN_SELCHANGE(IDC_PAL_ZOOM, OnSelchangeZoom)
ON_CBN_DROPDOWN(IDC_PAL_INFO, OnDropdownInfo)
ON_MESSAGE(WM_BCT_SLIDE_TICK, OnTimerTick)
ON_MESSAGE(WM_BCT_PALLET_INFOMENU, OnInfoMenu)
END_MESSAGE_MAP()

CDlgAppFullscreenPallet::CDlgAppFullscreenPallet()
    : m_btnHide(0, 0, 1, -10000, 10000), m_btnLast(0, 0, 1, -10000, 10000), m_btnNext(0, 0, 1, -10000, 10000),
      m_btnPlay(0, 0, 1, -10000, 10000), m_btnPrev(0, 0, 1, -10000, 10000), m_btnFirst(0, 0, 1, -10000, 10000),
      m_pApp(CBCT_ApplicationApp::GetApp())
{ }

// PostNcDestroy has normally stopped the thread already, and the second StopTimerThread then finds
// a null pointer and does nothing. The call here covers an object that ends without its window
// having been destroyed.
CDlgAppFullscreenPallet::~CDlgAppFullscreenPallet()
{
    StopTimerThread();
    if (m_hInfoMenu != nullptr)
        ::DestroyMenu(m_hInfoMenu);
}

BOOL CDlgAppFullscreenPallet::Create(UINT templateId, CDlgAppFullscreen* owner)
{
    // The owner must be stored before the dialog is created: OnInitDialog runs inside
    // CDialog::Create and already reads the owner's feather and sets the mouse mode of its picture
    // window.
    m_pFullscreen = owner;
    return CDialog::Create(templateId, owner);
}

// Runs from CDialog::OnInitDialog and attaches the template's controls to the members. Until then
// the button and combo members have no window, which is why several methods test GetSafeHwnd
// first.
void CDlgAppFullscreenPallet::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PAL_HIDE, m_btnHide);
    DDX_Control(dx, IDC_PAL_INFO, m_cmbInfo);
    DDX_Control(dx, IDC_PAL_LAST, m_btnLast);
    DDX_Control(dx, IDC_PAL_NEXT, m_btnNext);
    DDX_Control(dx, IDC_PAL_PLAY, m_btnPlay);
    DDX_Control(dx, IDC_PAL_PREV, m_btnPrev);
    DDX_Control(dx, IDC_PAL_FIRST, m_btnFirst);
    DDX_Control(dx, IDC_PAL_SIZE, m_btnSize);
    DDX_Control(dx, IDC_PAL_CLASS_B, m_btnClassB);
    DDX_Control(dx, IDC_PAL_CLASS_Y, m_btnClassY);
    DDX_Control(dx, IDC_PAL_CLASS_R, m_btnClassR);
    DDX_Control(dx, IDC_PAL_COL_B, m_btnColB);
    DDX_Control(dx, IDC_PAL_COL_A, m_btnColA);
    DDX_Control(dx, IDC_PAL_ROTATE, m_btnRotate);
    DDX_Control(dx, IDC_PAL_SCROLL, m_btnScroll);
    DDX_Control(dx, IDC_PAL_ZOOM, m_cmbZoom);
    DDX_Control(dx, IDC_PAL_ZOOMIN, m_btnZoomIn);
    DDX_Control(dx, IDC_PAL_ZOOMOUT, m_btnZoomOut);
    DDX_Control(dx, IDC_PAL_REAL, m_btnReal);
    DDX_Control(dx, IDC_PAL_FIT, m_btnFit);
    DDX_Control(dx, IDC_PAL_DELETE, m_btnDelete);
}

// LR_SHARED leaves the handle with the system, so no caller destroys these icons, and SetPlayIcons
// can load them anew at each start and stop without anything to free.
HICON CDlgAppFullscreenPallet::LoadIconRes(UINT id, int side) const
{
    return static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, side, side, LR_SHARED));
}

// Fills the buttons whose icons stay the same from one table. Play and rotate are left out of it
// because their icons depend on state; SetPlayIcons and ChangeRotateDirection set those and are
// called here for the starting state.
void CDlgAppFullscreenPallet::SetIcons()
{
    struct IconSet {
        CBCT_MouseOverButton* button;
        UINT normal, hot, disabled;
        int side;
    };
    const IconSet sets[] = {
        {&m_btnDelete, 950, 881, 1049, 16}, {&m_btnFit, 955, 886, 0, 16},       {&m_btnReal, 978, 909, 0, 16},
        {&m_btnZoomOut, 993, 922, 0, 16},   {&m_btnZoomIn, 1001, 933, 0, 16},   {&m_btnScroll, 985, 916, 0, 16},
        {&m_btnColA, 1003, 1004, 1054, 24}, {&m_btnColB, 1005, 1002, 1056, 24}, {&m_btnFirst, 981, 925, 1046, 16},
        {&m_btnPrev, 940, 870, 1047, 16},   {&m_btnNext, 966, 897, 1051, 16},   {&m_btnLast, 941, 871, 1048, 16},
        {&m_btnHide, 953, 884, 0, 16}};
    for (const IconSet& set : sets) {
        set.button->SetIcon(LoadIconRes(set.normal, set.side), CSize(set.side, set.side));
        set.button->SetHotIcon(LoadIconRes(set.hot, set.side));
        // A 0 in the table means that the button gets no disabled icon.
        if (set.disabled != 0)
            set.button->SetDisabledIcon(LoadIconRes(set.disabled, set.side));
    }
    m_btnColA.SetHotDisabledIcon(LoadIconRes(1055, 24));
    m_btnColB.SetHotDisabledIcon(LoadIconRes(1053, 24));
    m_btnColA.SetNotMouseOver(TRUE);
    m_btnColB.SetNotMouseOver(TRUE);
    SetPlayIcons(FALSE);
    ChangeRotateDirection(m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 0);
    m_btnSize.SetBCTIcon(LoadIconRes(812, 12), CSize(12, 12), 0);
}

void CDlgAppFullscreenPallet::SetPlayIcons(BOOL playing)
{
    m_btnPlay.SetIcon(LoadIconRes(playing ? 971 : 974, 16), CSize(16, 16));
    m_btnPlay.SetHotIcon(LoadIconRes(playing ? 902 : 905, 16));
    m_btnPlay.SetDisabledIcon(LoadIconRes(1052, 16));
    if (m_btnPlay.GetSafeHwnd() != nullptr)
        m_btnPlay.InvalidateRect(nullptr, FALSE);
}

// The third icon is the hot icon of the opposite direction: direction 1 has 913 as hot and 914 as
// third, any other value has them the other way round. The option's direction decides here which
// pair is used, as it decides the turn in OnBtnRotate.
void CDlgAppFullscreenPallet::ChangeRotateDirection(int direction)
{
    m_btnRotate.SetIcon(LoadIconRes(direction == 1 ? 982 : 983, 16), CSize(16, 16));
    m_btnRotate.SetHotIcon(LoadIconRes(direction == 1 ? 913 : 914, 16));
    m_btnRotate.SetThirdIcon(LoadIconRes(direction == 1 ? 914 : 913, 16));
    if (m_btnRotate.GetSafeHwnd() != nullptr)
        m_btnRotate.InvalidateRect(nullptr, FALSE);
}

BOOL CDlgAppFullscreenPallet::OnInitDialog()
{
    // The base call must come first, since it attaches the controls that everything below uses.
    CDialog::OnInitDialog();
    // Taken while the window still has its full layout. ChangeMiniMode derives the widths of both
    // layouts from this rectangle, so it must not be read again after the palette has shrunk.
    GetClientRect(&m_rcClient);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, m_rcClient.Width(), m_rcClient.Height(),
                   SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    CRect size;
    m_btnSize.GetWindowRect(&size);
    ScreenToClient(&size);
    // The left edge of the size button divides the layouts: the compact palette starts here. With
    // a client width of 400 and the button at 250, the compact width is 150 and the shared
    // controls move 250 to the left.
    m_nSizeButtonOffset = size.left;

    SetIcons();
    m_cmbZoom.ResetContent();
    // Entry 0 is not a zoom step, so the steps start at entry 1. OnSelchangeZoom and ChangeZoom
    // rely on this shift by one.
    m_cmbZoom.AddString(cdlg_app_fullscreen_pallet::PalletText(19012));
    for (int i = 0; i < kBCT_ZoomStepCount; ++i) {
        CString entry;
        // A step that is not above zero is still added, as "0%", because leaving it out would move
        // every later entry away from its step number. A step of 0.5 reads "50%".
        const double zoom = m_pApp != nullptr && m_pApp->m_dZoomSteps[i] > 0 ? m_pApp->m_dZoomSteps[i] : 0;
        entry.Format("%.0f%%", zoom * 100);
        m_cmbZoom.AddString(entry);
    }
    m_cmbZoom.SetCurSel(0);
    // The edit part only displays the text ShowInfo writes into it, so it is made read-only; the
    // kind of information is chosen from the menu instead.
    HWND edit = m_cmbInfo.GetEditHandle();
    if (edit != nullptr) {
        ::SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
        ::EnableWindow(edit, TRUE);
    }
    ChangeMouseMode(0);

    // Without an owner the feather counts as -1. Deletion is offered for 0 to 4 only.
    const int feather = m_pFullscreen != nullptr ? m_pFullscreen->GetThumbFeather() : -1;
    m_btnDelete.EnableWindow(feather >= 0 && feather <= 4);
    if (m_pApp != nullptr) {
        const CBCT_OptionData& options = m_pApp->GetOptionData();
        CBCT_ClassButton* buttons[3] = {&m_btnClassR, &m_btnClassY, &m_btnClassB};
        for (int c = 0; c < 3; ++c) {
            // The class type selects how the three buttons are drawn: 0 by colour, 1 by icon file,
            // 2 by text. The index c runs in the order R, Y, B for the options as well as for the
            // array above.
            if (options.m_nClassType == 0) {
                COLORREF colour = 0;
                if (options.GetClassColor(c, &colour))
                    buttons[c]->ChangeColorButton(colour);
            } else if (options.m_nClassType == 1) {
                buttons[c]->ChangeBMPButton(options.GetClassIconFile(c));
            } else if (options.m_nClassType == 2) {
                buttons[c]->ChangeTextButton(options.m_strClassText[c]);
            }
        }
    }
    // Here the play button goes off together with the navigation. OnBtnPlay refuses a disabled
    // button, so no show can start and no later stop can switch the navigation on again through
    // EnablePlayControls.
    const BOOL lightBoxShow = m_pApp != nullptr && m_pApp->IsEnableVBLSlideShow();
    if (lightBoxShow || feather == -1 || feather == 4)
        for (CWnd* button : {&m_btnFirst, &m_btnPrev, &m_btnPlay, &m_btnNext, &m_btnLast})
            button->EnableWindow(FALSE);
    // With this option set, the buttons that change files, classes or collections stay off.
    // EnablePlayControls repeats the test, or the end of a slide show would enable them.
    if (m_pApp != nullptr && m_pApp->GetOptionData().m_nSelectMonitor)
        for (CWnd* button :
             {static_cast<CWnd*>(&m_btnClassR), static_cast<CWnd*>(&m_btnClassY), static_cast<CWnd*>(&m_btnClassB),
              static_cast<CWnd*>(&m_btnColA), static_cast<CWnd*>(&m_btnColB), static_cast<CWnd*>(&m_btnRotate),
              static_cast<CWnd*>(&m_btnDelete)})
            button->EnableWindow(FALSE);
    ShowInfo();
    ShowWindow(SW_SHOW);
    return TRUE;
}

// The window is gone at this point and the object normally deletes itself. While a slide step is
// on the stack it must survive, because OnBtnPlay or OnTimerTick still uses members when
// SetNextData returns; the flag then hands the deletion to them.
void CDlgAppFullscreenPallet::PostNcDestroy()
{
    StopTimerThread();
    // The owner's pointer is cleared only if it still names this palette, so that another
    // palette's entry is not lost.
    if (m_pFullscreen != nullptr && m_pFullscreen->GetPallet() == this)
        m_pFullscreen->ForgetPallet();
    m_pFullscreen = nullptr;
    if (m_pDestroyedFlag != nullptr) {
        *m_pDestroyedFlag = TRUE;  // the running handler deletes the object
        return;
    }
    delete this;
}

void CDlgAppFullscreenPallet::StopTimerThread()
{
    // The member is cleared before the thread is stopped. A tick handled while StopAndDelete waits
    // then finds null in OnTimerTick and returns, and a nested or repeated stop does nothing.
    CBCT_TimerThread* thread = m_pTimerThread;
    m_pTimerThread = nullptr;
    if (thread == nullptr)
        return;
    if (m_nTickDepth > 0) {
        // Its send to us is pending: it must not be waited for. It reads the
        // stop flag before any further send, ends and deletes itself.
        thread->m_bAutoDelete = TRUE;
        // The auto-delete mark has to be set before the request: once the thread sees the stop it
        // may end at once, and nobody here holds a pointer to it any more.
        thread->RequestStop();
        return;
    }
    thread->StopAndDelete();
}

// Switches between the full and the compact layout in three steps: show or hide the controls of
// the full layout, size the window and put it into the lower right corner of the full-screen
// window, then move the shared controls so that they begin at the left edge or return to their
// place.
void CDlgAppFullscreenPallet::ChangeMiniMode(int compact)
{
    using namespace cdlg_app_fullscreen_pallet;
    m_nMini = compact ? 1 : 0;
    for (int id : kFullOnly)
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(m_nMini ? SW_HIDE : SW_SHOW);
    if (m_pFullscreen != nullptr && m_pFullscreen->GetSafeHwnd() != nullptr) {
        CRect owner;
        m_pFullscreen->GetWindowRect(&owner);
        const int width = m_nMini ? m_rcClient.Width() - m_nSizeButtonOffset : m_rcClient.Width();
        // The width so far is that of the client area; AdjustWindowRectEx adds the frame, so the
        // outer right and bottom edges meet those of the owner.
        CRect frame(0, 0, width, m_rcClient.Height());
        ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
        ::SetWindowPos(m_hWnd, nullptr, owner.right - frame.Width(), owner.bottom - frame.Height(), frame.Width(),
                       frame.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CRect size;
    m_btnSize.GetWindowRect(&size);
    ScreenToClient(&size);
    // The shift follows from where the size button stands now, not from the previous mode, so
    // asking for the same layout twice moves nothing. With an offset of 250, compact finds the
    // button at 250 and shifts by -250; a second compact finds it at 0 and shifts by 0; full then
    // shifts by +250.
    int shift = 0;
    if (m_nMini && size.left >= m_nSizeButtonOffset && m_nSizeButtonOffset > 0)
        shift = -m_nSizeButtonOffset;
    else if (!m_nMini && size.left < m_nSizeButtonOffset)
        shift = m_nSizeButtonOffset;
    if (shift != 0)
        for (int id : kMoving)
            if (CWnd* control = GetDlgItem(id)) {
                CRect r;
                control->GetWindowRect(&r);
                ScreenToClient(&r);
                ::SetWindowPos(control->GetSafeHwnd(), nullptr, r.left + shift, r.top, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
}

void CDlgAppFullscreenPallet::OnBtnSize()
{
    ChangeMiniMode(m_nMini ? 0 : 1);
}

// Hiding neither destroys the window nor stops the thread, so a running slide show goes on behind
// the hidden palette.
void CDlgAppFullscreenPallet::OnBtnHide()
{
    ShowWindow(SW_HIDE);
}

// Locks the palette during a slide show and frees it afterwards. The play button is deliberately
// not in the lists, since it must stay usable to stop the show.
void CDlgAppFullscreenPallet::EnablePlayControls(BOOL enable)
{
    for (CWnd* control :
         {static_cast<CWnd*>(&m_btnFirst), static_cast<CWnd*>(&m_btnPrev), static_cast<CWnd*>(&m_btnNext),
          static_cast<CWnd*>(&m_btnLast), static_cast<CWnd*>(&m_cmbInfo), static_cast<CWnd*>(&m_btnSize),
          static_cast<CWnd*>(&m_btnScroll), static_cast<CWnd*>(&m_btnZoomIn), static_cast<CWnd*>(&m_btnZoomOut),
          static_cast<CWnd*>(&m_cmbZoom), static_cast<CWnd*>(&m_btnReal), static_cast<CWnd*>(&m_btnFit)})
        control->EnableWindow(enable);
    const BOOL files = enable && !(m_pApp != nullptr && m_pApp->GetOptionData().m_nSelectMonitor);
    for (CWnd* control :
         {static_cast<CWnd*>(&m_btnClassR), static_cast<CWnd*>(&m_btnClassY), static_cast<CWnd*>(&m_btnClassB),
          static_cast<CWnd*>(&m_btnColA), static_cast<CWnd*>(&m_btnColB), static_cast<CWnd*>(&m_btnRotate),
          static_cast<CWnd*>(&m_btnDelete)})
        control->EnableWindow(files);
}

// Works as a toggle: an existing timer thread means a click stops the show, otherwise one is
// started. The first slide step is made here at once instead of waiting for the first tick.
void CDlgAppFullscreenPallet::OnBtnPlay()
{
    // The test is needed because a click can also arrive as a posted WM_COMMAND, as further down,
    // which a disabled button does not hold back.
    if (!m_btnPlay.IsWindowEnabled() || m_pFullscreen == nullptr)
        return;
    if (m_pTimerThread != nullptr) {
        StopPlay();
        return;
    }
    const int interval = m_pApp != nullptr ? m_pApp->GetOptionData().m_nPlayInterval : 5;
    m_pTimerThread = CBCT_TimerThread::Begin(this, interval, THREAD_PRIORITY_BELOW_NORMAL);
    SetPlayIcons(TRUE);
    // SetNextData dispatches messages, and one of them may destroy this window. PostNcDestroy then
    // sets this local flag instead of deleting the object. The previous watch is kept in outer,
    // because steps can nest.
    BOOL destroyed = FALSE;
    BOOL* outer = m_pDestroyedFlag;
    m_pDestroyedFlag = &destroyed;
    ++m_nTickDepth;  // the first step pumps ticks too
    const int result = m_pFullscreen->SetNextData();
    --m_nTickDepth;
    m_pDestroyedFlag = outer;
    if (destroyed) {
        // Only the outermost step may delete the object. An inner one passes the news on to the
        // watch outside it, whose handler still has members to restore.
        if (outer != nullptr)
            *outer = TRUE;
        else
            delete this;
        return;
    }
    if (m_pTimerThread == nullptr)
        return;  // stopped while the step pumped
    // Nothing follows the shown picture. The posted click comes back to this method after it has
    // returned, finds the thread and goes through StopPlay, which restores the icons and the slide
    // position.
    if (result == 0) {
        PostMessage(WM_COMMAND, MAKEWPARAM(IDC_PAL_PLAY, BN_CLICKED), 0);
        return;
    }
    // Reached only when the first step succeeded and the thread still exists, so IsPlaying is not
    // yet true during that first step although HasTimerThread is.
    EnablePlayControls(FALSE);
    m_bPlay = TRUE;
}

void CDlgAppFullscreenPallet::StopPlay()
{
    // The thread goes first: with the pointer cleared, no later tick can preload another slide
    // after DeleteNextData has dropped the waiting one and stepped the position back.
    StopTimerThread();
    SetPlayIcons(FALSE);
    if (m_pFullscreen != nullptr)
        m_pFullscreen->DeleteNextData();
    EnablePlayControls(TRUE);
    m_bPlay = FALSE;
}

// Runs on the interface thread while the timer thread waits in its send. It makes one slide step
// and ends the show when the source has nothing more to give.
LRESULT CDlgAppFullscreenPallet::OnTimerTick(WPARAM, LPARAM)
{
    // A tick that was on its way when play stopped finds no thread.
    if (m_pTimerThread == nullptr || m_pFullscreen == nullptr)
        return 0;
    BOOL destroyed = FALSE;
    BOOL* outer = m_pDestroyedFlag;
    m_pDestroyedFlag = &destroyed;
    ++m_nTickDepth;
    const int result = m_pFullscreen->SetNextData();
    // The thread is tested again because a click handled during the step may have stopped the show
    // already; a second StopPlay would step the slide position back twice.
    if (!destroyed && result == 0 && m_pTimerThread != nullptr)
        StopPlay();
    // Lowered only after StopPlay. With the depth at 0, StopTimerThread would wait for the thread,
    // which is itself waiting for this handler to return, and neither would go on.
    --m_nTickDepth;
    m_pDestroyedFlag = outer;
    if (destroyed) {
        if (outer != nullptr)
            *outer = TRUE;
        else
            delete this;
    }
    return 0;
}

void CDlgAppFullscreenPallet::OnBtnFirst()
{
    // The button's state is tested here too, so that a call which does not come from a mouse click
    // is refused while the show runs or navigation is off. The same holds for the three methods
    // below.
    if (m_btnFirst.IsWindowEnabled() && m_pFullscreen != nullptr && m_pFullscreen->GetSource() != nullptr)
        m_pFullscreen->GetSource()->SelectFirstPicture();
}

void CDlgAppFullscreenPallet::OnBtnPrev()
{
    if (m_btnPrev.IsWindowEnabled() && m_pFullscreen != nullptr && m_pFullscreen->GetSource() != nullptr)
        m_pFullscreen->GetSource()->SelectPrevPicture();
}

void CDlgAppFullscreenPallet::OnBtnNext()
{
    // The argument 1 asks the source to wrap, so that next on the last picture leads to the first.
    if (m_btnNext.IsWindowEnabled() && m_pFullscreen != nullptr && m_pFullscreen->GetSource() != nullptr)
        m_pFullscreen->GetSource()->SelectNextPicture(1);
}

void CDlgAppFullscreenPallet::OnBtnLast()
{
    if (m_btnLast.IsWindowEnabled() && m_pFullscreen != nullptr && m_pFullscreen->GetSource() != nullptr)
        m_pFullscreen->GetSource()->SelectLastPicture();
}

// Checks at most one of the three buttons: 1 zooms in, 2 zooms out, 3 scrolls, and 0 leaves all
// unchecked. The mode itself is kept by the picture window, and the three click handlers read it
// there to switch an active mode back to 0.
void CDlgAppFullscreenPallet::ChangeMouseMode(int mode)
{
    m_btnZoomIn.SetCheck(mode == 1);
    m_btnZoomOut.SetCheck(mode == 2);
    m_btnScroll.SetCheck(mode == 3);
    if (m_pFullscreen != nullptr)
        m_pFullscreen->GetPictureWnd().SetMouseMode(mode);
}

void CDlgAppFullscreenPallet::OnBtnScroll()
{
    const int mode = m_pFullscreen != nullptr ? m_pFullscreen->GetPictureWnd().GetMouseMode() : 0;
    ChangeMouseMode(mode == 3 ? 0 : 3);
}

void CDlgAppFullscreenPallet::OnBtnZoomIn()
{
    const int mode = m_pFullscreen != nullptr ? m_pFullscreen->GetPictureWnd().GetMouseMode() : 0;
    ChangeMouseMode(mode == 1 ? 0 : 1);
}

void CDlgAppFullscreenPallet::OnBtnZoomOut()
{
    const int mode = m_pFullscreen != nullptr ? m_pFullscreen->GetPictureWnd().GetMouseMode() : 0;
    ChangeMouseMode(mode == 2 ? 0 : 2);
}

void CDlgAppFullscreenPallet::OnSelchangeZoom()
{
    const int entry = m_cmbZoom.GetCurSel();
    // Entry 0 becomes step -1 and entry 3 becomes step 2. An empty selection is sorted out first,
    // as CB_ERR would otherwise arrive as step -2.
    if (entry != CB_ERR && m_pFullscreen != nullptr)
        m_pFullscreen->GetPictureWnd().ZoomPicture(entry - 1, CPoint(-1, -1), 1);
}

void CDlgAppFullscreenPallet::OnBtnReal()
{
    if (m_pFullscreen != nullptr)
        m_pFullscreen->GetPictureWnd().DisplayReal();
}

void CDlgAppFullscreenPallet::OnBtnFit()
{
    if (m_pFullscreen != nullptr)
        m_pFullscreen->GetPictureWnd().DisplayFit();
}

void CDlgAppFullscreenPallet::ChangeZoom(int step)
{
    // The reverse of OnSelchangeZoom: any negative step selects entry 0, step 2 selects entry 3.
    // SetCurSel sends no CBN_SELCHANGE, so the picture is not zoomed again from here.
    if (m_cmbZoom.GetSafeHwnd() != nullptr)
        m_cmbZoom.SetCurSel(step < 0 ? 0 : step + 1);
    if (m_nInfoKind == kInfoZoom)
        ShowInfo();
}

void CDlgAppFullscreenPallet::OnBtnRotate()
{
    if (!m_btnRotate.IsWindowEnabled())
        return;
    const int direction = m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 0;
    // Direction 0 turns clockwise, and Shift reverses whichever direction is set. Direction 1 with
    // Shift held therefore gives 90, without it 270.
    BOOL clockwise = direction == 0;
    if (::GetKeyState(VK_SHIFT) < 0)
        clockwise = !clockwise;
    RotateImage(clockwise ? 90 : 270);
}

void CDlgAppFullscreenPallet::RotateImage(int angle)
{
    // Rotation works on the file itself, so nothing is done without a path or when the file no
    // longer exists.
    if (m_strPath.IsEmpty() || GetFileAttributesA(m_strPath) == INVALID_FILE_ATTRIBUTES)
        return;
    CStringArray list;
    list.Add(m_strPath);
    CArray<int, int> results;
    CBCT_Calc::RotateFile(&list, angle, &results, this);
    CBCT_FullscreenSource* source = m_pFullscreen != nullptr ? m_pFullscreen->GetSource() : nullptr;
    if (source != nullptr) {
        // The rotated file has to be shown anew before its thumbnails are updated. For a half turn
        // the source gets no result list.
        source->DisplayImage(m_strPath, &m_FileData);
        source->UpdateThumbnails(&list, angle == 180 ? nullptr : &results);
    }
}

void CDlgAppFullscreenPallet::SetAttributeReaderForTest(AttributeProc reader)
{
    using namespace cdlg_app_fullscreen_pallet;
    g_attributeReader = reader;
}

// Judges the folder, not the picture file. A path without a folder counts as not writable, just as
// unreadable attributes do.
BOOL CDlgAppFullscreenPallet::IsClassWritable(const CString& path) const
{
    using namespace cdlg_app_fullscreen_pallet;
    const CString folder = CBCT_Calc::GetFolderPath(path);
    if (folder.IsEmpty())
        return FALSE;
    const DWORD attributes = g_attributeReader != nullptr ? g_attributeReader(folder) : GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return FALSE;
    // The first three characters are the drive's root, such as "D:\" with its backslash, which is
    // the form GetDriveType expects.
    return GetDriveTypeA(folder.Left(3)) != DRIVE_CDROM;
}

void CDlgAppFullscreenPallet::ClassClicked(CBCT_ClassButton& button, int value)
{
    if (!button.IsWindowEnabled())
        return;
    // The check is read as the state after the click, so a refusal has to put back the opposite.
    const BOOL now = button.GetBCTCheck();
    if (!IsClassWritable(m_strPath)) {
        button.SetBCTCheck(!now);
        CBCT_Calc::BCT_MessageBox(this, cdlg_app_fullscreen_pallet::PalletText(40032), MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    // The classes exclude each other, so the other two buttons are cleared.
    for (CBCT_ClassButton* other : {&m_btnClassR, &m_btnClassY, &m_btnClassB})
        if (other != &button)
            other->SetBCTCheck(FALSE);
    // Switching a button off stores 128, which matches none of the values 2, 4 and 8, so
    // ChangeMarkState lights no class button for it.
    m_FileData.m_nColorClass = now ? value : 128;
    UpdateFileData();
}

void CDlgAppFullscreenPallet::OnBtnClassR()
{
    ClassClicked(m_btnClassR, 2);
}

void CDlgAppFullscreenPallet::OnBtnClassY()
{
    ClassClicked(m_btnClassY, 4);
}

void CDlgAppFullscreenPallet::OnBtnClassB()
{
    ClassClicked(m_btnClassB, 8);
}

// Sets a class directly rather than by a click, so the three checks are set here from the value;
// one other than 2, 4 or 8 clears them all. They change only after the folder test, so a refusal
// has nothing to restore.
void CDlgAppFullscreenPallet::ChangeClass(int classValue)
{
    if (!IsClassWritable(m_strPath)) {
        CBCT_Calc::BCT_MessageBox(this, cdlg_app_fullscreen_pallet::PalletText(40032), MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    m_btnClassR.SetBCTCheck(classValue == 2);
    m_btnClassY.SetBCTCheck(classValue == 4);
    m_btnClassB.SetBCTCheck(classValue == 8);
    m_FileData.m_nColorClass = classValue;
    UpdateFileData();
}

void CDlgAppFullscreenPallet::UpdateFileData()
{
    CBCT_FullscreenSource* source = m_pFullscreen != nullptr ? m_pFullscreen->GetSource() : nullptr;
    if (source != nullptr)
        source->UpdateFileData(m_strPath, &m_FileData);
}

// Adds the path to a collection or takes it out, where which is 0 for A and 1 for B. Each open
// window of that collection, pane and strip, is told; if there was at least one, the application's
// list is not touched from here.
void CDlgAppFullscreenPallet::ChangeCollection(int which, BOOL add, const CString& path)
{
    CStringArray list;
    list.Add(path);
    CDlgAppColA* windows[2] = {CDlgAppColA::GetPaneWindow(which), CDlgAppColA::GetStripWindow(which)};
    BOOL handled = FALSE;
    for (CDlgAppColA* window : windows) {
        if (window == nullptr || window->GetSafeHwnd() == nullptr)
            continue;
        handled = TRUE;
        if (add)
            window->AddThumbnails(&list);
        else
            window->DeleteThumbnails(&list);
    }
    if (handled || m_pApp == nullptr)
        return;
    // No collection window is open: the application's list alone.
    CStringArray& members = m_pApp->GetCollection(which);
    // Adding a path already present and removing one that is absent both leave the list as it is.
    const int at = cdlg_app_fullscreen_pallet::FindNoCase(members, path);
    if (add && at < 0)
        members.Add(path);
    else if (!add && at >= 0)
        members.RemoveAt(at);
}

void CDlgAppFullscreenPallet::CollectionClicked(int which)
{
    CBCT_MouseOverButton& button = which == 0 ? m_btnColA : m_btnColB;
    if (!button.IsWindowEnabled() || m_strPath.IsEmpty())
        return;
    const int bit = which == 0 ? 1 : 2;
    // Unlike in ClassClicked, the check is read as the state before the click and is changed here.
    const BOOL wasOn = button.GetCheck();
    button.SetCheck(!wasOn);
    if (wasOn) {
        // Bit 1 stands for A and bit 2 for B. A record with 3 whose A button is clicked keeps 2.
        m_FileData.m_nCollection &= ~bit;
        ChangeCollection(which, FALSE, m_strPath);
    } else {
        m_FileData.m_nCollection |= bit;
        ChangeCollection(which, TRUE, m_strPath);
    }
}

void CDlgAppFullscreenPallet::OnBtnColA()
{
    CollectionClicked(0);
}

void CDlgAppFullscreenPallet::OnBtnColB()
{
    CollectionClicked(1);
}

// Only ever adds: 1 means A, any other number B. A picture already marked, on the button or in the
// record, is left alone, so repeating the command does not take it out again.
void CDlgAppFullscreenPallet::SetCollection(int n)
{
    const int which = n == 1 ? 0 : 1;
    const int bit = which == 0 ? 1 : 2;
    CBCT_MouseOverButton& button = which == 0 ? m_btnColA : m_btnColB;
    if (button.GetCheck() || (m_FileData.m_nCollection & bit) || m_strPath.IsEmpty())
        return;
    m_FileData.m_nCollection |= bit;
    ChangeCollection(which, TRUE, m_strPath);
    button.SetCheck(TRUE);
}

void CDlgAppFullscreenPallet::OnBtnDelete()
{
    using namespace cdlg_app_fullscreen_pallet;
    if (!m_btnDelete.IsWindowEnabled() || m_pFullscreen == nullptr || m_strPath.IsEmpty())
        return;
    // A copy, because the message box and InitDisplay can lead to m_strPath being changed while
    // the path is still needed.
    const CString path = m_strPath;
    const int feather = m_pFullscreen->GetThumbFeather();
    // For feather 2 and 3 deletion only takes the picture out of collection A or B; the file stays
    // on disk.
    if (feather == 2 || feather == 3) {
        ChangeCollection(feather == 2 ? 0 : 1, FALSE, path);
        m_pFullscreen->InitDisplay();
        return;
    }
    // Looked up before the file is removed, since the answers decide both the question to the user
    // and which collections are cleaned afterwards.
    const BOOL inA = m_pApp != nullptr && FindNoCase(m_pApp->GetCollection(0), path) >= 0;
    const BOOL inB = m_pApp != nullptr && FindNoCase(m_pApp->GetCollection(1), path) >= 0;
    if ((inA || inB) && CBCT_Calc::BCT_MessageBox(this, PalletText(40020), MB_YESNO | MB_ICONINFORMATION) == IDNO)
        return;
    CStringArray list;
    list.Add(path);
    CBCT_Calc::RemoveFiles(&list, 1, m_pFullscreen->GetSafeHwnd(), 1);
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return;  // cancelled: nothing changes
    if (inA)
        ChangeCollection(0, FALSE, path);
    if (inB)
        ChangeCollection(1, FALSE, path);
    if (CBCT_FullscreenSource* source = m_pFullscreen->GetSource())
        source->FileRemoved(path);
    m_pFullscreen->InitDisplay();
    CWnd* frame = m_pApp != nullptr ? m_pApp->GetBrowseWnd() : nullptr;
    // Posted, so the browse window refreshes on its own turn and not inside this handler.
    if (frame != nullptr && ::IsWindow(frame->GetSafeHwnd()))
        frame->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
}

void CDlgAppFullscreenPallet::ChangeMarkState()
{
    const int klass = m_FileData.m_nColorClass;
    m_btnClassR.SetBCTCheck(klass == 2);
    m_btnClassY.SetBCTCheck(klass == 4);
    m_btnClassB.SetBCTCheck(klass == 8);
    m_btnColA.SetCheck((m_FileData.m_nCollection & 1) != 0);
    m_btnColB.SetCheck((m_FileData.m_nCollection & 2) != 0);
}

// Takes a copy of the record, so the palette does not depend on the caller's. A null record gives
// an initialised one.
void CDlgAppFullscreenPallet::SetFileData(CBCT_FileData* record, CString path)
{
    if (record != nullptr)
        m_FileData = *record;
    else
        m_FileData.InitData();
    m_strPath = path;
    // The collection bits of the copy are replaced by what the application reports for this path,
    // so the A and B buttons follow the present lists. An empty path keeps the record's bits.
    if (m_pApp != nullptr && !path.IsEmpty())
        m_FileData.m_nCollection = m_pApp->CheckCollection(path);
    ChangeMarkState();
    ShowInfo();
}

void CDlgAppFullscreenPallet::ResetData()
{
    m_strPath.Empty();
    m_FileData.InitData();
    for (CBCT_ClassButton* button : {&m_btnClassR, &m_btnClassY, &m_btnClassB})
        button->SetBCTCheck(FALSE);
    m_btnColA.SetCheck(FALSE);
    m_btnColB.SetCheck(FALSE);
    // Only the number is cleared, not the count: after a view of 12 pictures the number display
    // reads "0 / 12".
    m_nNumber = 0;
    ShowInfo();
}

void CDlgAppFullscreenPallet::SetPictNum(int index, int count)
{
    // The index counts from 0 and the display from 1, so index 4 of 20 reads "5 / 20". During the
    // VBL slide show it is fixed at "1 / 1".
    m_nNumber = index + 1;
    m_nCount = count;
    if (m_pApp != nullptr && m_pApp->IsEnableVBLSlideShow())
        m_nNumber = m_nCount = 1;
    ShowInfo();
}

// Builds the text for any kind, not only the chosen one, because OnInfoMenu shows the present
// value of each kind in its menu. Text 35000 is used as a format with one string argument, so
// every wording of it must keep to that.
CString CDlgAppFullscreenPallet::InfoTextOf(int kind)
{
    using namespace cdlg_app_fullscreen_pallet;
    CString label, value;
    switch (kind) {
    case kInfoShootDate:
        label.Format(PalletText(35000), static_cast<const char*>(PalletText(10113)));
        value = m_FileData.GetExifInfo(23);
        break;
    case kInfoNumber:
        label.Format(PalletText(35000), static_cast<const char*>(PalletText(10244)));
        value.Format("%d / %d", m_nNumber, m_nCount);
        break;
    case kInfoZoom: {
        label.Format(PalletText(35000), static_cast<const char*>(PalletText(10389)));
        const double zoom = m_pFullscreen != nullptr ? m_pFullscreen->GetPictureWnd().GetDispZoom() : 1.0;
        // Adding 0.5 before the cast rounds to the nearest percent: a zoom of 0.666 gives 67, not
        // 66.
        value.Format("%d%%", static_cast<int>(zoom * 100 + 0.5));
        break;
    }
    default:
        label.Format(PalletText(35000), static_cast<const char*>(PalletText(10092)));
        value = m_strPath.IsEmpty() ? CString() : CBCT_Calc::GetFileNameExt(m_strPath);
        break;
    }
    CString text;
    text.Format("%s %s", static_cast<const char*>(label), static_cast<const char*>(value));
    return text;
}

CString CDlgAppFullscreenPallet::GetInfoText()
{
    return InfoTextOf(m_nInfoKind);
}

void CDlgAppFullscreenPallet::ShowInfo()
{
    // The record, number or zoom may be set while the combo box has no window yet; OnInitDialog
    // calls this method again once it exists.
    if (m_cmbInfo.GetSafeHwnd() == nullptr)
        return;
    const CString text = InfoTextOf(m_nInfoKind);
    HWND edit = m_cmbInfo.GetEditHandle();
    if (edit != nullptr)
        ::SetWindowTextA(edit, text);
    else
        m_cmbInfo.SetWindowText(text);
}

void CDlgAppFullscreenPallet::OnDropdownInfo()
{
    // Posted rather than called, so that the combo box finishes opening its list before OnInfoMenu
    // closes it and puts the menu in its place.
    PostMessage(WM_BCT_PALLET_INFOMENU, 0, 0);
}

LRESULT CDlgAppFullscreenPallet::OnInfoMenu(WPARAM, LPARAM)
{
    m_cmbInfo.SendMessage(CB_SHOWDROPDOWN, FALSE);
    // The menu is built anew each time because its entries contain current values. The last one is
    // kept in the member until the next opening or the destructor.
    if (m_hInfoMenu != nullptr)
        ::DestroyMenu(m_hInfoMenu);
    m_hInfoMenu = ::CreatePopupMenu();
    if (m_hInfoMenu == nullptr)
        return 0;
    for (int kind : {static_cast<int>(kInfoFileName), static_cast<int>(kInfoShootDate), static_cast<int>(kInfoNumber),
                     static_cast<int>(kInfoZoom)})
        ::AppendMenuA(m_hInfoMenu, MF_STRING | (kind == m_nInfoKind ? MF_CHECKED : 0), static_cast<UINT_PTR>(kind),
                      InfoTextOf(kind));
    CRect list;
    m_cmbInfo.GetWindowRect(&list);
    ::TrackPopupMenu(m_hInfoMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, list.right, list.top, 0, m_hWnd, nullptr);
    return 0;
}

BOOL CDlgAppFullscreenPallet::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // The choice in the information menu arrives here as an ordinary command with code 0. The four
    // kinds are not consecutive, 50000 and 50026 to 50028, hence the two tests. Everything else
    // goes on to the message map through the base class.
    if (code == 0 && (id == kInfoNumber || (id >= kInfoFileName && id <= kInfoZoom))) {
        m_nInfoKind = static_cast<int>(id);
        ShowInfo();
        return TRUE;
    }
    return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
}
