// The full-screen window: placement with the margin, the automatic
// rotation, the context menu and commands, and the slide-show steps with
// the preloading of the next slide.
#include "CDlgAppFullscreen.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "DialogsRes.h"
#include "OvkEExport.h"
#include "OvkNCatalogueUtil.h"
#include "OvkYTccb.h"
#include "OvkZGeometry.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"

namespace {
namespace cdlg_app_fullscreen {

// Set by OnInitDialog and cleared when that same window goes, so GetShown gives null while none is
// open. The comparison with this keeps an older window from clearing a newer one's entry.
CDlgAppFullscreen* g_shown = nullptr;
CDlgAppFullscreen::StepHook g_stepHook = nullptr;
CDlgAppFullscreen::ReadProc g_reader = nullptr;

// The image windows post this to themselves while they set up.
const UINT kImageSetupMessage = WM_BCT_INITIALVIEW;

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// Takes the pointer by reference and sets it to null, so a second call on the same member does
// nothing.
void FreeBuffer(OvkZTccb*& buffer)
{
    if (buffer != nullptr)
        CBCT_Calc::DeleteTccb(buffer);
    buffer = nullptr;
}

}  // namespace cdlg_app_fullscreen
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppFullscreen, CDialog)
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(WM_BCT_IMAGEWND_LBUTTONDBLCLK, OnImageLButtonDblclick)
ON_MESSAGE(WM_BCT_IMAGEWND_ZOOMCHANGE, OnImageZoomChange)
ON_MESSAGE(WM_BCT_IMAGEWND_RBUTTONDOWN, OnImageRButtonDown)
ON_MESSAGE(WM_BCT_IMAGEWND_LBUTTONDOWN, OnImageLButtonDown)
END_MESSAGE_MAP()

CDlgAppFullscreen::CDlgAppFullscreen(CWnd* parent)
    : CDialog(IDD_APP_FULLSCREEN, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

// The rotated copy and the two slides belong to this object. A buffer handed to SetImageTCCB from
// outside isn't among them and stays with its caller.
CDlgAppFullscreen::~CDlgAppFullscreen()
{
    using namespace cdlg_app_fullscreen;
    DestroyMenus();
    FreeBuffer(m_pRotated);
    FreeBuffer(m_pCurrentSlide);
    FreeBuffer(m_pNextSlide);
    if (g_shown == this)
        g_shown = nullptr;
}

CDlgAppFullscreen* CDlgAppFullscreen::GetShown()
{
    using namespace cdlg_app_fullscreen;
    return g_shown;
}

void CDlgAppFullscreen::SetStepHookForTest(StepHook hook)
{
    using namespace cdlg_app_fullscreen;
    g_stepHook = hook;
}

void CDlgAppFullscreen::SetReaderForTest(ReadProc reader)
{
    using namespace cdlg_app_fullscreen;
    g_reader = reader;
}

BOOL CDlgAppFullscreen::OnInitDialog()
{
    using namespace cdlg_app_fullscreen;
    CDialog::OnInitDialog();
    g_shown = this;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Without an application object the margin stays hidden and the background is 0.
    const CBCT_OptionData* options = m_pApp != nullptr ? &m_pApp->GetOptionData() : nullptr;
    const int background = options != nullptr ? options->m_nMarginColor : 0;
    for (CAppImageWnd* window : {&m_wndMargin, &m_wndPicture}) {
        window->SubclassDlgItem(window == &m_wndMargin ? IDC_FS_MARGIN : IDC_FS_PICTURE, this);
        window->SetImageNum(5);
        window->SetParentWindow(this);
        window->ChangeBKColor(background);
    }
    // The margin window fills the whole client area, so it must lie at the bottom of the stacking
    // order or it would cover the picture.
    if (m_wndMargin.GetSafeHwnd() != nullptr) {
        ::SetWindowPos(m_wndMargin.GetSafeHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m_wndMargin.ShowWindow(options != nullptr && options->m_nDispMargin ? SW_SHOW : SW_HIDE);
    }
    if (m_pPallet == nullptr || !m_pPallet->IsWindowVisible()) {
        if (m_pPallet == nullptr) {
            m_pPallet = new CDlgAppFullscreenPallet();
            // A failed Create leaves m_pPallet null and the window still opens. This is why the
            // methods below test the pointer before each use.
            if (!m_pPallet->Create(IDD_APP_FULLSCREEN_PALLET, this)) {
                delete m_pPallet;
                m_pPallet = nullptr;
            }
        }
    }
    return TRUE;
}

// Runs once the window handle is gone. Outside a slide-show step it ends in delete this, so the
// object must come from new, and whoever calls DestroyWindow mustn't touch a member afterwards.
void CDlgAppFullscreen::PostNcDestroy()
{
    using namespace cdlg_app_fullscreen;
    // Tells a running SetNextData that its window has gone. The flag lives on that method's stack.
    if (m_pDestroyedFlag != nullptr)
        *m_pDestroyedFlag = TRUE;
    // Posted, not sent, so the owner handles it from its message loop and not in the middle of
    // this destruction.
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr)
        m_pOwner->PostMessage(WM_BCT_FULLSCREEN_END, 0, 0);
    if (m_pPallet != nullptr) {
        // The member is cleared before DestroyWindow, so a call that comes in while the palette
        // goes finds null and not a half-destroyed window.
        CDlgAppFullscreenPallet* pallet = m_pPallet;
        m_pPallet = nullptr;
        if (pallet->GetSafeHwnd() != nullptr)
            pallet->DestroyWindow();
    }
    if (g_shown == this)
        g_shown = nullptr;
    // A slide-show step that pumped this end is still on the stack: it
    // deletes the object when it unwinds.
    if (m_pDestroyedFlag == nullptr)
        delete this;
}

void CDlgAppFullscreen::DestroyMenus()
{
    // A submenu stands alone only if the main menu could not be created; BuildContextMenu
    // otherwise attaches it at once.
    if (m_hMenu != nullptr)
        ::DestroyMenu(m_hMenu);  // also destroys the attached submenu
    else if (m_hSubMenu != nullptr)
        ::DestroyMenu(m_hSubMenu);
    m_hMenu = nullptr;
    m_hSubMenu = nullptr;
}

void CDlgAppFullscreen::SetPictNum(int index, int count)
{
    if (m_pPallet != nullptr)
        m_pPallet->SetPictNum(index, count);
}

void CDlgAppFullscreen::SetFilePath(CString path)
{
    if (m_pPallet != nullptr)
        m_pPallet->SetFilePath(path);
}

// The record of the shown picture is held through the palette, where SetImageTCCB puts it. Without
// a palette there is none, and callers must expect null.
CBCT_FileData* CDlgAppFullscreen::GetFileData()
{
    return m_pPallet != nullptr ? m_pPallet->GetFileData() : nullptr;
}

CString CDlgAppFullscreen::GetFilePath()
{
    return m_pPallet != nullptr ? m_pPallet->GetFilePath() : CString();
}

BOOL CDlgAppFullscreen::IsPalletWnd()
{
    return m_pPallet != nullptr && m_pPallet->GetSafeHwnd() != nullptr && m_pPallet->IsWindowVisible();
}

// This is the lock for commands that change the picture: true while the palette plays, and also
// whenever the m_nSelectMonitor option is set. IsAutoPlay reports the playing alone. Without a
// palette both are false, whatever the option says.
BOOL CDlgAppFullscreen::GetAutoPlay()
{
    if (m_pPallet == nullptr)
        return FALSE;
    const BOOL selectMonitor = m_pApp != nullptr && m_pApp->GetOptionData().m_nSelectMonitor != 0;
    return m_pPallet->IsPlaying() || selectMonitor;
}

BOOL CDlgAppFullscreen::IsAutoPlay()
{
    return m_pPallet != nullptr && m_pPallet->IsPlaying();
}

// Applies changed margin options to an open window. InitPosition also returns the picture to the
// fit zoom; the background colour is not renewed here.
void CDlgAppFullscreen::InitOption()
{
    if (m_wndMargin.GetSafeHwnd() != nullptr && m_pApp != nullptr)
        m_wndMargin.ShowWindow(m_pApp->GetOptionData().m_nDispMargin ? SW_SHOW : SW_HIDE);
    InitPosition();
    if (GetSafeHwnd() != nullptr)
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

namespace {
namespace cdlg_app_fullscreen {

// The picture window's rectangle: the whole area, or with the margin 5 %
// of the width and of the height in from each side (cut toward zero).
CRect InsetRect(const CRect& area, int margin)
{
    if (!margin)
        return area;
    // A client of 1366 x 768 gives 68.3 and 38.4, cut to 68 and 38, and so the rectangle (68, 38)
    // to (1298, 730). Each inset is taken off on both sides, which keeps the picture centred.
    const int dx = static_cast<int>(0.05 * area.Width());
    const int dy = static_cast<int>(0.05 * area.Height());
    return CRect(area.left + dx, area.top + dy, area.right - dx, area.bottom - dy);
}

}  // namespace cdlg_app_fullscreen
}  // namespace

// Lays out the child windows from the client area and the options. A size message can come before
// OnInitDialog has attached the picture control, hence the first test.
void CDlgAppFullscreen::InitPosition()
{
    if (m_wndPicture.GetSafeHwnd() == nullptr)
        return;
    CRect area;
    GetClientRect(&area);
    const int margin = m_pApp != nullptr ? m_pApp->GetOptionData().m_nDispMargin : 0;
    if (margin && m_wndMargin.GetSafeHwnd() != nullptr)
        m_wndMargin.MoveWindow(area.left, area.top, area.Width(), area.Height());
    const CRect picture = cdlg_app_fullscreen::InsetRect(area, margin);
    m_wndPicture.MoveWindow(picture.left, picture.top, picture.Width(), picture.Height());
    // Each new layout, and so each resize, drops the user's zoom and shows the whole picture.
    m_wndPicture.DisplayFit();
    // A palette the user has hidden stays hidden. A visible one goes back to its full form.
    if (IsPalletWnd()) {
        m_pPallet->ChangeMiniMode(0);
        m_pPallet->ShowWindow(SW_SHOW);
    }
}

// Works from the values passed in and not from the stored options. Unlike InitPosition it leaves
// the zoom alone, and it neither shows nor hides the margin window.
void CDlgAppFullscreen::ChangeBKMode(int background, int margin)
{
    m_wndPicture.ChangeBKColor(background);
    m_wndMargin.ChangeBKColor(background);
    if (m_wndPicture.GetSafeHwnd() == nullptr)
        return;
    CRect area;
    GetClientRect(&area);
    if (margin && m_wndMargin.GetSafeHwnd() != nullptr)
        m_wndMargin.MoveWindow(area.left, area.top, area.Width(), area.Height());
    const CRect picture = cdlg_app_fullscreen::InsetRect(area, margin);
    m_wndPicture.MoveWindow(picture.left, picture.top, picture.Width(), picture.Height());
}

void CDlgAppFullscreen::InitDisplay()
{
    m_wndPicture.InitDisplay();
    if (m_pPallet != nullptr)
        m_pPallet->ResetData();
}

void CDlgAppFullscreen::ChangeMouseMode(int mode)
{
    if (m_pPallet != nullptr)
        m_pPallet->ChangeMouseMode(mode);
}

void CDlgAppFullscreen::ChangeRotateDirection(int direction)
{
    if (m_pPallet != nullptr)
        m_pPallet->ChangeRotateDirection(direction);
}

void CDlgAppFullscreen::SetCollection(int n)
{
    if (m_pPallet != nullptr)
        m_pPallet->SetCollection(n);
}

void CDlgAppFullscreen::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    InitPosition();
}

// Shows a picture and hands its record to the palette. The buffer isn't taken over: SetNextData
// keeps its slides in its own members, and another caller must likewise keep ownership. Just the
// turned copy made here belongs to this window.
void CDlgAppFullscreen::SetImageTCCB(OvkZTccb* buffer, CBCT_FileData* record, CString path)
{
    using namespace cdlg_app_fullscreen;
    if (m_wndPicture.GetSafeHwnd() == nullptr)
        return;
    MSG msg;
    // Set-up messages still waiting are handled now, so that they can't arrive after the new
    // picture is in place. The filter on m_hWnd takes in its child windows too, and other messages
    // stay queued.
    while (::PeekMessageA(&msg, m_hWnd, kImageSetupMessage, kImageSetupMessage, PM_REMOVE))
        ::DispatchMessageA(&msg);
    FreeBuffer(m_pRotated);
    if (m_pPallet != nullptr)
        m_pPallet->SetFileData(record, path);
    // The palette has the new record and path by now, so a picture that could not be read still
    // shows its name over an empty view.
    if (buffer == nullptr) {
        m_wndPicture.InitDisplay();
        return;
    }
    const CBCT_OptionData* options = m_pApp != nullptr ? &m_pApp->GetOptionData() : nullptr;
    if (options != nullptr && options->m_nAutoRotate) {
        CRect window;
        GetClientRect(&window);
        const OvkZRect rect = buffer->GetRect();
        const int pw = rect.right - rect.left;
        const int ph = rect.bottom - rect.top;
        // Compared without division: s = W / H against 1, m = w / h against 1.
        const bool squarePicture = pw == ph;
        // A picture is turned when its orientation and the window's differ: 4000 x 6000 in a 1920
        // x 1080 window is turned, 6000 x 4000 is not. A square picture is never turned, while a
        // square window turns all others.
        const bool landscapeWindow = window.Width() > window.Height();
        const bool portraitWindow = window.Width() < window.Height();
        const bool landscapePicture = pw > ph;
        const bool portraitPicture = pw < ph;
        const bool turn = ph > 0 && window.Height() > 0 && !squarePicture &&
                          ((portraitWindow && landscapePicture) || (landscapeWindow && portraitPicture) ||
                           (!landscapeWindow && !portraitWindow));
        if (turn) {
            const unsigned char white[4] = {255, 255, 255, 255};
            OvkZTccb* rotated = Tal_OvkXTccbHost_CreateTccb(4, white, 4, 0, nullptr);
            // If the second buffer can't be made, the code falls through and shows the picture
            // unturned.
            if (rotated != nullptr) {
                OvkNRotateTccb(options->m_nAutoDirection ? 270 : 90, buffer, rotated, nullptr, nullptr);
                // The member owns the turned copy until the next call or the destructor. It must
                // live on after this method, because the picture window has been given its
                // pointer.
                m_pRotated = rotated;
                m_wndPicture.LoadTccbImage(static_cast<OvkYTccb*>(m_pRotated), 1.0);
                m_wndPicture.DisplayFit();
                return;
            }
        }
    }
    // Here the caller's own buffer is handed on, with no zoom given and no fit asked for, unlike
    // the turned case above.
    m_wndPicture.LoadTccbBeforePosition(static_cast<OvkYTccb*>(buffer));
}

// Handles the messages waiting for one window and its children. SetNextData must have set
// m_pDestroyedFlag first, since it is read without a test. FALSE means this window was destroyed
// meanwhile, and the caller must return at once.
BOOL CDlgAppFullscreen::PumpWindow(HWND hwnd)
{
    // PeekMessage would take a null handle as all windows of the thread, which is far more than
    // wanted here.
    if (hwnd == nullptr)
        return TRUE;
    MSG msg;
    while (::PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) {
        // WM_QUIT comes through whatever the window filter is. It is posted again so that the
        // outer message loop sees it too and the program can end.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return *m_pDestroyedFlag ? FALSE : TRUE;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        // The object is still there at this point, because PostNcDestroy doesn't delete it while
        // the flag is set; its windows are gone.
        if (*m_pDestroyedFlag)
            return FALSE;
    }
    return TRUE;
}

// Returns a new buffer that the caller must free with FreeBuffer, or null if nothing could be
// read. A reader set for a test replaces the whole method, including the fitting to size.
OvkZTccb* CDlgAppFullscreen::ReadSlide(const CString& path, CBCT_FileData* record)
{
    using namespace cdlg_app_fullscreen;
    if (g_reader != nullptr)
        return g_reader(path);
    const CString ext = CBCT_Calc::GetEXT(path);
    if (ext.CompareNoCase("trf") != 0 && ext.CompareNoCase("tef") != 0)
        return CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);

    // The first kind of reading is skipped when the record has m_nRedevelop set. The second serves
    // then, and also when the first gives nothing.
    OvkZTccb* reading = nullptr;
    if (!record->m_nRedevelop)
        reading = CBCT_Calc::ReadRawImage(path, 1, 0, 1, nullptr, nullptr);
    if (reading == nullptr)
        reading = CBCT_Calc::ReadRawImage(path, 2, 0, 0, nullptr, nullptr);
    if (reading == nullptr)
        return nullptr;
    // The raw reading may be smaller than the picture: bring it to the
    // picture's own size, centred, nearest pixel.
    record->ReadExifData(1);
    const int w = record->m_nWidth;
    const int h = record->m_nHeight;
    const OvkZRect source = reading->GetRect();
    // Without a known size or a section there is nothing to fit to, and the reading is returned as
    // it is.
    if (w <= 0 || h <= 0 || reading->GetSection() == nullptr)
        return reading;
    OvkZRect target;
    target.right = w;
    target.bottom = h;
    OvkZTccb* slide = reading->GetSection()->CopyTccbRect(target, reading, true);
    if (slide == nullptr)
        return reading;
    OvkZZoomTransform transform;
    const int sw = source.right - source.left;
    const int sh = source.bottom - source.top;
    if (sw > 0 && sh > 0) {
        // The smaller factor keeps the proportions and lets the whole reading fit. For 1600 x 1000
        // into 6000 x 4000 the factors are 3.75 and 4, so 3.75 is used.
        double scale = static_cast<double>(w) / sw;
        const double sy = static_cast<double>(h) / sh;
        if (sy < scale)
            scale = sy;
        if (scale > 10000)
            scale = 10000;
        // Puts the middle of the reading on the middle of the picture. In the example above
        // originX is 3000 - 800 * 3.75 = 0 and originY is 2000 - 500 * 3.75 = 125, which leaves a
        // strip of 125 pixels above and below.
        const double originX = w / 2.0 - (source.left + sw / 2.0) * scale;
        const double originY = h / 2.0 - (source.top + sh / 2.0) * scale;
        if (scale > 0)
            (void)transform.SetScaleW(scale, originX, originY);
    }
    (void)OvkZTccbRaster::BlendCopyRect(reading, slide, target, &transform, 0, true, nullptr);
    // The reading was needed only as the source of the copy; from here on just the slide is left
    // for the caller to free.
    CBCT_Calc::DeleteTccb(reading);
    return slide;
}

// One slide-show step: it shows the slide read by the call before and then reads the following
// one, so the first call shows nothing yet. It returns 0 when there is no source or no further
// file, else 1. A file that can't be read also gives 1; the next call then leaves the picture and
// moves on.
int CDlgAppFullscreen::SetNextData()
{
    using namespace cdlg_app_fullscreen;
    // A window destroyed while this step pumps ends the step at once; the
    // object then goes when the step unwinds.
    BOOL destroyed = FALSE;
    // The pumping below can deliver a message that asks for the next step. Such an inner call
    // returns at once, since it would otherwise exchange the slides under the outer one.
    BOOL* outer = m_pDestroyedFlag;
    if (outer != nullptr)
        return 1;  // a step is already running further up
    // From here until the step unwinds, PostNcDestroy leaves the deleting to Unwind.
    m_pDestroyedFlag = &destroyed;
    // Its destructor runs on each return below. It reads the local flag and not the member, and
    // when the window has gone it deletes the object as the last act of the step, so no return
    // path needs its own clean-up.
    struct Unwind {
        CDlgAppFullscreen* self;
        BOOL* destroyed;
        ~Unwind()
        {
            if (*destroyed)
                delete self;
            else
                self->m_pDestroyedFlag = nullptr;
        }
    } unwind{this, &destroyed};

    CWnd* frame = m_pApp != nullptr ? m_pApp->GetBrowseWnd() : nullptr;
    // Waiting input is handled before the slide changes, so the user can stop or close the show
    // between steps. Each pump may destroy this window, hence the return after each one.
    if (!PumpWindow(m_hWnd))
        return 1;
    if (g_stepHook != nullptr)
        g_stepHook(this);
    if (!PumpWindow(m_hWnd))
        return 1;
    if (frame != nullptr && !PumpWindow(frame->GetSafeHwnd()))
        return 1;
    if (m_pPallet != nullptr && !PumpWindow(m_pPallet->GetSafeHwnd()))
        return 1;

    if (m_pNextSlide != nullptr) {
        // The shown slide is freed and the preloaded one takes its place without a copy, so at
        // most two slides are held here.
        FreeBuffer(m_pCurrentSlide);
        m_pCurrentSlide = m_pNextSlide;
        m_pNextSlide = nullptr;
        // m_NextData still describes this slide. It must be shown before InitData below empties
        // the record for the following file.
        SetImageTCCB(m_pCurrentSlide, &m_NextData, m_NextData.GetPath());
        if (m_pPallet != nullptr && !PumpWindow(m_pPallet->GetSafeHwnd()))
            return 1;
    }
    if (m_pSource == nullptr)
        return 0;
    // Without an application object the source is asked with loop 1.
    const int loop = m_pApp != nullptr ? m_pApp->GetOptionData().m_nLoop : 1;
    m_NextData.InitData();
    const CString path = m_pSource->GetNextFullscreenFile(&m_NextData, loop);
    if (path.IsEmpty())
        return 0;
    m_NextData.SetPath(path);
    // ReadSlide needs the record as the source has filled it, since m_nRedevelop decides how a raw
    // file is read.
    m_pNextSlide = ReadSlide(path, &m_NextData);
    return 1;
}

// Drops the preloaded slide. Its file has already been fetched from the source, so the source
// steps back, or the next step would pass over that picture.
void CDlgAppFullscreen::DeleteNextData()
{
    using namespace cdlg_app_fullscreen;
    FreeBuffer(m_pNextSlide);
    if (m_pSource != nullptr)
        m_pSource->StepBack();
}

BOOL CDlgAppFullscreen::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // Wheel up goes to the next picture and wheel down to the previous one. The command is posted
    // and so takes the same way through OnCmdMsg as the menu and the keys.
    PostMessage(WM_COMMAND, delta > 0 ? 50036 : 50035, 0);
    return CDialog::OnMouseWheel(flags, delta, point);
}

LRESULT CDlgAppFullscreen::OnImageLButtonDown(WPARAM, LPARAM shift)
{
    // A plain click goes forward and one with Shift goes back. In the other mouse modes the click
    // doesn't change the picture.
    if (m_wndPicture.GetMouseMode() == 0)
        PostMessage(WM_COMMAND, shift ? 50035 : 50036, 0);
    return 0;
}

LRESULT CDlgAppFullscreen::OnImageLButtonDblclick(WPARAM, LPARAM)
{
    // This may delete the object, so nothing but the return follows.
    DestroyWindow();
    return 0;
}

LRESULT CDlgAppFullscreen::OnImageZoomChange(WPARAM step, LPARAM)
{
    // WPARAM is unsigned. The cast through INT_PTR brings the fit step back as -1 and not as a
    // huge number.
    if (m_pPallet != nullptr)
        m_pPallet->ChangeZoom(static_cast<int>(static_cast<INT_PTR>(step)));
    return 0;
}

// The menu is built anew for each right click, so its check marks and grey entries match the state
// at that moment.
void CDlgAppFullscreen::BuildContextMenu()
{
    using namespace cdlg_app_fullscreen;
    DestroyMenus();
    m_hMenu = ::CreatePopupMenu();
    m_hSubMenu = ::CreatePopupMenu();
    if (m_hMenu == nullptr || m_hSubMenu == nullptr)
        return;
    const BOOL shown = IsPalletWnd();
    const int mini = m_pPallet != nullptr ? m_pPallet->GetMiniMode() : 0;
    auto add = [](HMENU menu, UINT id, UINT text, BOOL checked, BOOL grey) {
        UINT flags = MF_STRING;
        if (checked)
            flags |= MF_CHECKED;
        if (grey)
            flags |= MF_GRAYED;
        ::AppendMenuA(menu, flags, id, Text(text));
    };
    // Exactly one of the three entries is checked: hidden palette, small form or full form.
    add(m_hSubMenu, 50030, 19000, !shown, FALSE);
    add(m_hSubMenu, 50031, 19001, shown && mini, FALSE);
    add(m_hSubMenu, 50032, 19002, shown && !mini, FALSE);
    ::AppendMenuA(m_hMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(m_hSubMenu), Text(19015));
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);

    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    // Bit 4 of the status also blocks the navigation keys in KeyCommand. The two m_nThumbFeather
    // values are tested only here.
    const BOOL noNavigation = (status & 4) || m_nThumbFeather == -1 || m_nThumbFeather == 4;
    const UINT navigation[5][2] = {{50033, 19003}, {50034, 10390}, {50035, 10016}, {50036, 10015}, {50037, 10391}};
    for (const auto& item : navigation)
        add(m_hMenu, item[0], item[1], FALSE, noNavigation);
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);

    const CBCT_FileData* record = GetFileData();
    const int klass = record != nullptr ? record->m_nColorClass : -1;
    int checkedClass = 0;
    // With several bits set the lowest of the three wins, so that one entry at most is checked: 6
    // (2 + 4) checks the first. -1 has to be taken out beforehand, because all its bits are set.
    if (klass != -1)
        checkedClass = (klass & 2) ? 2 : (klass & 4) ? 4 : (klass & 8) ? 8 : 0;
    const int collection = record != nullptr ? record->m_nCollection : 0;
    const BOOL locked = GetAutoPlay();
    add(m_hMenu, 50038, 19004, checkedClass == 2, locked);
    add(m_hMenu, 50039, 19005, checkedClass == 4, locked);
    add(m_hMenu, 50040, 19006, checkedClass == 8, locked);
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);
    // The two collection bits are independent, so a value of 3 checks both entries.
    add(m_hMenu, 50041, 10006, (collection & 1) != 0, locked);
    add(m_hMenu, 50042, 10007, (collection & 2) != 0, locked);
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);
    add(m_hMenu, 50043, 19007, FALSE, locked);
    add(m_hMenu, 50044, 19008, FALSE, locked);
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);
    const UINT zoom[4][2] = {{50045, 19009}, {50046, 19010}, {50047, 19011}, {50048, 19012}};
    for (const auto& item : zoom)
        add(m_hMenu, item[0], item[1], FALSE, FALSE);
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);
    add(m_hMenu, 50049, 19013, FALSE, locked);
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);
    add(m_hMenu, 50050, 19014, FALSE, FALSE);
}

LRESULT CDlgAppFullscreen::OnImageRButtonDown(WPARAM, LPARAM lParam)
{
    BuildContextMenu();
    if (m_hMenu == nullptr)
        return 0;
    // The halves are read as signed, so that a negative coordinate doesn't turn into one near
    // 65535.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    // The point is relative to the picture window, which the margin moves in from the dialog's
    // corner. It goes first to the dialog's coordinates and from there to the screen, where
    // TrackPopupMenu expects it.
    if (m_wndPicture.GetSafeHwnd() != nullptr)
        ::MapWindowPoints(m_wndPicture.GetSafeHwnd(), m_hWnd, &point, 1);
    ClientToScreen(&point);
    ::TrackPopupMenu(m_hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
    return 0;
}

// The single place where the menu, key, wheel and click commands are carried out. Codes other than
// 0 and foreign numbers go to the base class; TRUE stops further routing.
BOOL CDlgAppFullscreen::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    if (code != 0 || id < 50030 || id > 50050)
        return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
    if (m_pPallet == nullptr || m_pPallet->GetSafeHwnd() == nullptr)
        return TRUE;  // without a palette the commands do nothing
    CDlgAppFullscreenPallet* pallet = m_pPallet;
    // Acts as if the palette's own button had been clicked, so the work is done by one handler. It
    // is posted and therefore happens after this method has returned.
    auto press = [pallet](UINT button) { pallet->PostMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); };
    const CBCT_FileData* record = pallet->GetFileData();
    const int klass = record != nullptr ? record->m_nColorClass : -1;
    switch (id) {
    case 50030:
        pallet->ShowWindow(SW_HIDE);
        break;
    case 50031:
        pallet->ShowWindow(SW_SHOW);
        if (!pallet->GetMiniMode())
            pallet->ChangeMiniMode(1);
        break;
    case 50032:
        pallet->ShowWindow(SW_SHOW);
        if (pallet->GetMiniMode())
            pallet->ChangeMiniMode(0);
        break;
    case 50033:
        press(IDC_PAL_PLAY);
        break;
    case 50034:
        press(IDC_PAL_FIRST);
        break;
    case 50035:
        press(IDC_PAL_PREV);
        break;
    case 50036:
        press(IDC_PAL_NEXT);
        break;
    case 50037:
        press(IDC_PAL_LAST);
        break;
    case 50038:
    case 50039:
    case 50040: {
        // Greying the menu isn't enough, since the command can also come from a key, and playing
        // may start between the post and its arrival.
        if (GetAutoPlay())
            break;
        const int value = id == 50038 ? 2 : id == 50039 ? 4 : 8;
        // Choosing the class the picture already has sends 128 instead: with class 4, command
        // 50039 gives 128, and with class 2 it gives 4.
        pallet->ChangeClass(klass == value ? 128 : value);
        break;
    }
    case 50041:
        press(IDC_PAL_COL_A);
        break;
    case 50042:
        press(IDC_PAL_COL_B);
        break;
    case 50043:
    case 50044:
        if (!GetAutoPlay())
            pallet->RotateImage(id == 50043 ? 90 : 270);
        break;
    case 50045:
        m_wndPicture.ZoomInPicture(CPoint(-1, -1));
        break;
    case 50046:
        m_wndPicture.ZoomOutPicture(CPoint(-1, -1));
        break;
    case 50047:
        press(IDC_PAL_REAL);
        break;
    case 50048:
        press(IDC_PAL_FIT);
        break;
    case 50049:
        press(IDC_PAL_DELETE);
        break;
    case 50050:
        // The object may be deleted after this call; the way out touches no member.
        DestroyWindow();
        break;
    default:
        break;
    }
    return TRUE;
}

// Translates a key without carrying anything out. Above 0 is a command number, 0 means the key
// isn't used here, and -1 means it is known but refused at present.
int CDlgAppFullscreen::KeyCommand(UINT key, BOOL* refused)
{
    BOOL dummy = FALSE;
    BOOL& no = refused != nullptr ? *refused : dummy;
    no = FALSE;
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    const BOOL lightBox = (status & 4) != 0;
    int command = 0;
    BOOL navigation = FALSE;
    switch (key) {
    case VK_BACK:
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP:
        command = 50035, navigation = TRUE;
        break;
    case VK_RETURN:
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
        command = 50036, navigation = TRUE;
        break;
    case VK_SPACE:
        command = 50033, navigation = TRUE;
        break;
    case VK_END:
        command = 50037, navigation = TRUE;
        break;
    case VK_HOME:
        command = 50034, navigation = TRUE;
        break;
    case VK_DELETE:
        command = 50049;
        break;
    // Numpad keys have these codes only while Num Lock is on. With it off, numpad 4 arrives as
    // VK_LEFT and goes to the previous picture.
    case '1':
    case VK_NUMPAD1:
        command = 50038;
        break;
    case '2':
    case VK_NUMPAD2:
        command = 50039;
        break;
    case '3':
    case VK_NUMPAD3:
        command = 50040;
        break;
    case '4':
    // Key messages carry virtual key codes, which equal the capital letters, so A works with or
    // without Shift.
    case 'A':
    case VK_NUMPAD4:
        command = 50041;
        break;
    case '6':
    case 'B':
    case VK_NUMPAD6:
        command = 50042;
        break;
    case '9':
    case 'R':
    case VK_NUMPAD9:
        command = 50043;
        break;
    case '7':
    case 'L':
    case VK_NUMPAD7:
        command = 50044;
        break;
    case VK_ESCAPE:
        // Returned ahead of the refusal test, so Escape still gives the closing command while the
        // show plays.
        return 50050;
    default:
        return 0;
    }
    // Navigation and the other commands have separate locks. During play VK_RIGHT still gives
    // 50036 while '1' gives -1; with status bit 4 set it is the navigation that is refused.
    if (navigation ? lightBox : GetAutoPlay()) {
        no = TRUE;
        return -1;
    }
    return command;
}

// Looks at keys for this window and its children before the base class does, because a dialog
// would itself use Enter, Escape and the arrow keys.
BOOL CDlgAppFullscreen::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        const int command = KeyCommand(static_cast<UINT>(msg->wParam), nullptr);
        if (command > 0)
            PostMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
        if (command != 0)
            return TRUE;  // a refused key is consumed too
    }
    return CDialog::PreTranslateMessage(msg);
}
