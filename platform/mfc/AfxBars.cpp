/*
 * Lays out, floats, docks and saves control bars around a frame window, and wraps the toolbar and
 * rebar common controls as such bars. A layout pass walks the frame's child windows, asks each
 * docked bar for its size, cuts strips off the client rect, and gives what remains to the central
 * pane. Floating moves a bar into a small owned popup frame, while m_pDockSite still names the
 * frame it belongs to, so docking, command updates and saved state can find their way back. The
 * alignment and floating bits in m_dwStyle steer all of this, so they have to agree with the bar's
 * actual parent window.
 */
#include "afxbars.h"

#include "afximpl.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CReBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

MSG& AfxGetThreadLastMessage()
{
    return AfxGetThreadState().lastMessage;
}

// ---------------------------------------------------------------------------
// CControlBar

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::~CControlBar()
{
    // The bar owns its dock context; deleting a null pointer does nothing, so a bar without one
    // needs no check.
    delete m_pDockContext;
}

void CControlBar::SetBorders(int left, int top, int right, int bottom)
{
    m_cxLeftBorder = left;
    m_cyTopBorder = top;
    m_cxRightBorder = right;
    m_cyBottomBorder = bottom;
}

void CControlBar::SetBarStyle(DWORD style)
{
    m_dwStyle = style;
    // The style may be set before the window exists; then there is nothing to repaint.
    if (m_hWnd)
        Invalidate();
}

// 32767 means "as long as there is room": PlaceBars takes the length from the frame rect when the
// answer is larger. With bStretch and bHorz set the result is 32767 x 0, so a plain bar has no
// thickness of its own and a derived class has to supply one.
CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CSize size;
    size.cx = (bStretch && bHorz ? 32767 : 0);
    size.cy = (bStretch && !bHorz ? 32767 : 0);
    return size;
}

// The requested length is ignored; only the stretch and horizontal bits of dwMode count, so a mode
// without LM_HORZ is measured as a vertical bar.
CSize CControlBar::CalcDynamicLayout(int, DWORD dwMode)
{
    return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZ) != 0);
}

// Takes 2 pixels for each edge that has a border style bit, then the bar's own margins. The rect
// may be empty: CToolBar passes one in and reads the negative width and height as the total space
// the borders need.
void CControlBar::CalcInsideRect(CRect& rect, BOOL bHorz) const
{
    DWORD style = m_dwStyle;
    if (style & CBRS_BORDER_LEFT)
        rect.left += 2;
    if (style & CBRS_BORDER_TOP)
        rect.top += 2;
    if (style & CBRS_BORDER_RIGHT)
        rect.right -= 2;
    if (style & CBRS_BORDER_BOTTOM)
        rect.bottom -= 2;
    InsetByBorders(rect, bHorz);
}

// With borders left 5, top 1, right 5, bottom 2, a vertical bar moves its left edge by 1, top by
// 5, right by 2 and bottom by 5. The margins at the ends of the bar thus stay at its ends.
void CControlBar::InsetByBorders(CRect& rect, BOOL bHorz) const
{
    // A vertical bar turns its borders with it: left and top trade places.
    if (bHorz) {
        rect.left += m_cxLeftBorder;
        rect.top += m_cyTopBorder;
        rect.right -= m_cxRightBorder;
        rect.bottom -= m_cyBottomBorder;
    } else {
        rect.left += m_cyTopBorder;
        rect.top += m_cxLeftBorder;
        rect.right -= m_cyBottomBorder;
        rect.bottom -= m_cxRightBorder;
    }
}

// Draws the edges and shrinks rect to what is left inside them. Left and top take a shadow line
// plus a highlight line, hence 2 pixels; right and bottom take a single shadow line, hence 1.
void CControlBar::DrawBorders(CDC* dc, CRect& rect)
{
    DWORD style = m_dwStyle;
    if (!(style & CBRS_BORDER_ANY))
        return;
    HDC hdc = dc->GetSafeHdc();
    COLORREF shadow = ::GetSysColor(COLOR_3DSHADOW);
    COLORREF light = ::GetSysColor(COLOR_3DHIGHLIGHT);
    // An opaque ExtTextOut without text fills the rectangle with the background colour, so no
    // brush has to be created or freed. The DC is left with the last colour used as its background
    // colour.
    auto line = [hdc](int x, int y, int cx, int cy, COLORREF c) {
        RECT r = {x, y, x + cx, y + cy};
        ::SetBkColor(hdc, c);
        ::ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    };
    if (style & CBRS_BORDER_LEFT)
        line(rect.left, rect.top, 1, rect.Height(), shadow);
    if (style & CBRS_BORDER_TOP)
        line(rect.left, rect.top, rect.Width(), 1, shadow);
    if (style & CBRS_BORDER_RIGHT)
        line(rect.right - 1, rect.top, 1, rect.Height(), shadow);
    if (style & CBRS_BORDER_BOTTOM)
        line(rect.left, rect.bottom - 1, rect.Width(), 1, shadow);
    // The highlights come after all the shadows because the lines cross at the corners, and the
    // later line wins there. rect must still be the outer rectangle here, so it is shrunk only
    // after the last line.
    if (style & CBRS_BORDER_LEFT)
        line(rect.left + 1, rect.top, 1, rect.Height(), light);
    if (style & CBRS_BORDER_TOP)
        line(rect.left, rect.top + 1, rect.Width(), 1, light);
    if (style & CBRS_BORDER_LEFT)
        rect.left += 2;
    if (style & CBRS_BORDER_TOP)
        rect.top += 2;
    if (style & CBRS_BORDER_RIGHT)
        rect.right -= 1;
    if (style & CBRS_BORDER_BOTTOM)
        rect.bottom -= 1;
}

void CControlBar::DoPaint(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc->GetSafeHdc(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
}

// BeginPaint and EndPaint validate the update region; without the pair Windows would keep sending
// WM_PAINT.
void CControlBar::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    DoPaint(CDC::FromHandle(dc));
    ::EndPaint(m_hWnd, &ps);
}

BOOL CControlBar::OnEraseBkgnd(CDC*)
{
    return TRUE;  // DoPaint covers the client area
}

// Receives the message sent by CFrameWnd::SendIdleUpdate, with the disable-if-no-handler flag in
// wParam. Hidden bars are skipped, as nobody sees their buttons. The dock site is preferred over
// the owner, so a floating bar still updates against the main frame and not its mini frame.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    if (IsWindowVisible()) {
        CFrameWnd* target = m_pDockSite;
        if (!target) {
            CWnd* owner = GetOwner();
            target = owner ? static_cast<CFrameWnd*>(owner) : nullptr;
        }
        OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    }
    return 0;
}

void CControlBar::PostNcDestroy()
{
    // This has to stay the last step, since no member may be touched once the object is gone.
    if (m_bAutoDelete)
        delete this;
}

// ---------------------------------------------------------------------------
// Frames: bar layout

namespace {
namespace afx_bars {

// Returns the visible bars in Z order, which is also the order in which PlaceBars hands out space.
// The list is complete before the caller moves a window, so the moves can't disturb the walk.
// Children without a permanent CWnd object are passed over.
std::vector<CControlBar*> BarsOf(HWND frame)
{
    std::vector<CControlBar*> bars;
    for (HWND child = ::GetWindow(frame, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* wnd = CWnd::FromHandlePermanent(child);
        // The bar's own visibility bit: a hidden frame still lays its bars out.
        if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CControlBar)) && (::GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE))
            bars.push_back(static_cast<CControlBar*>(wnd));
    }
    return bars;
}

// Lays the bars out along the edges of rect and shrinks it by them.
void PlaceBars(HWND frame, CRect& rect)
{
    // Earlier bars get the outer strips. In an 800 x 600 client area, a top bar 28 high takes y 0
    // to 28, and a left bar after it runs from 28 to 600. Windows are moved with SWP_NOZORDER, so
    // the next pass sees the same order.
    for (CControlBar* bar : BarsOf(frame)) {
        DWORD style = bar->m_dwStyle;
        if (style & CBRS_FLOATING)
            continue;
        BOOL horz = (style & CBRS_ORIENT_HORZ) != 0;
        // A dynamic bar is asked for its natural size, without LM_STRETCH, while a fixed bar is
        // asked to stretch along its edge.
        CSize size = (style & CBRS_SIZE_DYNAMIC)
                         ? bar->CalcDynamicLayout(-1, horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK)
                         : bar->CalcFixedLayout(TRUE, horz);
        // The bar starts with the whole remaining rect, and the alignment then cuts it to a strip.
        // If several alignment bits are set, the first match in the order top, bottom, left, right
        // decides.
        CRect place = rect;
        if (style & CBRS_ALIGN_TOP) {
            place.bottom = place.top + size.cy;
            rect.top = place.bottom;
        } else if (style & CBRS_ALIGN_BOTTOM) {
            place.top = place.bottom - size.cy;
            rect.bottom = place.top;
        } else if (style & CBRS_ALIGN_LEFT) {
            place.right = place.left + size.cx;
            rect.left = place.right;
        } else if (style & CBRS_ALIGN_RIGHT) {
            place.left = place.right - size.cx;
            rect.right = place.left;
        } else {
            // A bar without an alignment bit is neither moved nor given space.
            continue;
        }
        // A fixed horizontal bar that reports a real length keeps it: 300 in an 800 wide strip
        // gives a bar 300 wide. A stretched answer of 32767 fails the test and fills the strip.
        // The unused part is not offered to other bars, because rect has already given up the full
        // strip.
        if (horz && size.cx < place.Width() && size.cx > 0 && !(style & CBRS_SIZE_DYNAMIC))
            place.right = place.left + size.cx;
        if (!horz && size.cy < place.Height() && size.cy > 0 && size.cy != 10000)
            place.bottom = place.top + size.cy;
        ::SetWindowPos(bar->GetSafeHwnd(), nullptr, place.left, place.top, place.Width(), place.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace afx_bars
}  // namespace

// After the bars have taken their strips, the child with ID 0xE900 gets the rest.
// CMDIFrameWnd::CreateClient gives its MDI client that same ID, so both places must change
// together.
void CFrameWnd::RecalcLayout(BOOL)
{
    using namespace afx_bars;
    if (!m_hWnd)
        return;
    CRect rect;
    GetClientRect(&rect);
    PlaceBars(m_hWnd, rect);
    if (HWND pane = ::GetDlgItem(m_hWnd, 0xE900))
        ::SetWindowPos(pane, nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A minimized frame has no useful client area, and laying out then would squeeze the bars and
    // the pane to nothing.
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::SendIdleUpdate(BOOL disableIfNoHandler)
{
    // The two flags reach nested descendants as well as direct children, but only windows that
    // have permanent CWnd objects.
    SendMessageToDescendants(WM_IDLEUPDATECMDUI, disableIfNoHandler, 0, TRUE, TRUE);
}

// ---------------------------------------------------------------------------
// CMiniFrameWnd

BEGIN_MESSAGE_MAP(CMiniFrameWnd, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CMiniFrameWnd::Create(const char* className, const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT)
{
    // A window class takes a system colour as its background brush only as the colour index plus
    // one, so that index 0 differs from a null brush.
    if (!className)
        className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // CreateEx wants width and height, not right and bottom. For a popup style, the parent passed
    // here becomes the window's owner, which is what DockedBarsOf looks for.
    return CreateEx(WS_EX_TOOLWINDOW, className, title, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

void CMiniFrameWnd::RecalcLayout(BOOL)
{
    // The one floating bar fills the frame.
    CRect rect;
    GetClientRect(&rect);
    for (CControlBar* bar : afx_bars::BarsOf(m_hWnd))
        ::SetWindowPos(bar->GetSafeHwnd(), nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMiniFrameWnd::OnClose()
{
    // The bar's own WS_VISIBLE bit stays set, which is why SaveBarState reads visibility from the
    // mini frame.
    ShowWindow(SW_HIDE);  // a floating bar's frame hides rather than going
}

// Moves the bar into a new mini frame whose top left corner is at point, in screen coordinates.
// The 200 x 60 size is provisional, because the bar is measured only after it has been reparented.
// If the frame can't be created, the bar's style and parent are unchanged.
void AfxFloatControlBar(CControlBar* bar, CPoint point)
{
    if (!bar || !bar->GetSafeHwnd())
        return;
    CMiniFrameWnd* frame = new CMiniFrameWnd;
    CRect rect(point.x, point.y, point.x + 200, point.y + 60);
    CWnd* owner = bar->m_pDockSite;
    if (!frame->Create(nullptr, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, rect, owner)) {
        delete frame;
        return;
    }
    // The alignment bits are kept beside the floating bit, so LoadBarState can still return the
    // bar to its former side.
    bar->m_dwStyle |= CBRS_FLOATING;
    ::SetParent(bar->GetSafeHwnd(), frame->GetSafeHwnd());
    CSize size = bar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH | LM_COMMIT);
    // The measured size is a client size, so caption and borders are added here. The styles must
    // match those given to Create, or the bar won't fit. The adjusted rect starts at negative
    // coordinates, so only its width and height are used.
    CRect window(0, 0, size.cx, size.cy);
    ::AdjustWindowRectEx(&window, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
    frame->SetWindowPos(nullptr, point.x, point.y, window.Width(), window.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    frame->RecalcLayout();
    frame->ShowWindow(SW_SHOWNA);
    // The bar has left the dock site, so a new layout closes the gap.
    if (bar->m_pDockSite)
        bar->m_pDockSite->RecalcLayout();
}

// ---------------------------------------------------------------------------
// Frames: the bars' docking state in the profile

namespace {
namespace afx_bars {

// Every bar that docks in the frame: its own children, shown or not, and the
// bars floating in mini frames it owns.
std::vector<CControlBar*> DockedBarsOf(const CFrameWnd* frame)
{
    std::vector<CControlBar*> bars;
    const HWND site = frame->GetSafeHwnd();
    // Checks m_pDockSite as well as the class, so a bar that merely sits under this window but
    // docks elsewhere is left out.
    auto take = [&](HWND parent) {
        for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            CWnd* wnd = CWnd::FromHandlePermanent(child);
            if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CControlBar)) &&
                static_cast<CControlBar*>(wnd)->m_pDockSite == frame)
                bars.push_back(static_cast<CControlBar*>(wnd));
        }
    };
    take(site);
    // EnumThreadWindows takes a plain callback, so the lambda can't capture and its state travels
    // through the LPARAM. The local object lives long enough because the enumeration ends before
    // the call returns.
    struct Search {
        HWND site;
        std::vector<HWND> frames;
    } search{site, {}};
    ::EnumThreadWindows(
        ::GetWindowThreadProcessId(site, nullptr),
        [](HWND hwnd, LPARAM data) -> BOOL {
            Search* s = reinterpret_cast<Search*>(data);
            if (::GetWindow(hwnd, GW_OWNER) == s->site) {
                CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
                if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
                    s->frames.push_back(hwnd);
            }
            // TRUE keeps the enumeration going, as a frame can own several mini frames.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    for (HWND mini : search.frames)
        take(mini);
    return bars;
}

// Profile name "Main" with index 2 gives "Main-Bar2".
CString BarSection(const char* profileName, int index)
{
    CString section;
    section.Format("%s-Bar%d", profileName, index);
    return section;
}

// A saved state holds one section per bar; more than this is damage.
const int kMostBars = 64;

}  // namespace afx_bars
}  // namespace

// Writes one section per bar, numbered from 0 without gaps, then the count in the summary section.
// Sections from an earlier, larger save are not removed: going from 5 bars to 3 leaves Bar3 and
// Bar4 behind, but LoadBarState stops at the count.
void CFrameWnd::SaveBarState(const char* profileName) const
{
    using namespace afx_bars;
    CWinApp* app = AfxGetApp();
    if (app == nullptr || profileName == nullptr || m_hWnd == nullptr)
        return;
    const std::vector<CControlBar*> bars = DockedBarsOf(this);
    const CString summary = CString(profileName) + "-Summary";
    int count = 0;
    for (CControlBar* bar : bars) {
        // LoadBarState rejects a count above the limit outright, so stopping here keeps the state
        // loadable.
        if (count == kMostBars)
            break;
        const HWND hwnd = bar->GetSafeHwnd();
        const CString section = BarSection(profileName, count++);
        const BOOL floating = bar->IsFloating();
        // The control ID is what ties a section to a bar on loading. The index can't do that,
        // since it follows the Z order at the time of saving.
        app->WriteProfileInt(section, "BarID", ::GetDlgCtrlID(hwnd));
        // A floating bar is shown when its mini frame is.
        const HWND shown = floating ? ::GetParent(hwnd) : hwnd;
        // The style bit is read instead of IsWindowVisible, so bars are saved as shown even while
        // the main frame itself is hidden.
        app->WriteProfileInt(section, "Visible", (::GetWindowLongPtrA(shown, GWL_STYLE) & WS_VISIBLE) ? 1 : 0);
        app->WriteProfileInt(section, "Docking", static_cast<int>(bar->m_dwStyle & CBRS_ALIGN_ANY));
        app->WriteProfileInt(section, "Floating", floating ? 1 : 0);
        RECT rect = {};
        ::GetWindowRect(shown, &rect);
        // For a floating bar these are the mini frame's screen coordinates. Loading reads the
        // position only when Floating is set.
        app->WriteProfileInt(section, "XPos", rect.left);
        app->WriteProfileInt(section, "YPos", rect.top);
    }
    app->WriteProfileInt(summary, "Bars", count);
}

// Applies a saved state to bars that already exist; it creates none. Call it after the bars are
// created with this frame as dock site. Sections whose ID matches no bar are skipped, and bars
// without a section stay as they are.
void CFrameWnd::LoadBarState(const char* profileName)
{
    using namespace afx_bars;
    CWinApp* app = AfxGetApp();
    if (app == nullptr || profileName == nullptr || m_hWnd == nullptr)
        return;
    const int count = static_cast<int>(app->GetProfileInt(CString(profileName) + "-Summary", "Bars", 0));
    // With nothing saved the count reads as 0, and the current layout is left alone.
    if (count <= 0 || count > kMostBars)
        return;
    // Collected once before the loop, because restoring a bar can change its parent and so the
    // windows a new search would walk.
    const std::vector<CControlBar*> bars = DockedBarsOf(this);
    // A floating bar comes back on the virtual screen even when the monitor
    // it stood on is gone.
    const CRect screen(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                       ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    for (int i = 0; i < count; ++i) {
        const CString section = BarSection(profileName, i);
        const int id = static_cast<int>(app->GetProfileInt(section, "BarID", 0));
        CControlBar* bar = nullptr;
        // ID 0 is also the default for a missing entry, so it never matches. If two bars share an
        // ID, the later one in the list is taken.
        for (CControlBar* candidate : bars)
            if (id != 0 && ::GetDlgCtrlID(candidate->GetSafeHwnd()) == id)
                bar = candidate;
        if (bar == nullptr)
            continue;
        // The mask keeps stray bits in the profile from reaching the bar's style.
        const DWORD docking = static_cast<DWORD>(app->GetProfileInt(section, "Docking", 0)) & CBRS_ALIGN_ANY;
        const BOOL visible = app->GetProfileInt(section, "Visible", 1) != 0;
        if (app->GetProfileInt(section, "Floating", 0) != 0) {
            CPoint point(static_cast<int>(app->GetProfileInt(section, "XPos", screen.left)),
                         static_cast<int>(app->GetProfileInt(section, "YPos", screen.top)));
            // Keeps the corner at least 40 pixels inside the right and bottom edges. On a screen
            // from 0 to 1920, a saved x of 2500 becomes 1880, and -300 becomes 0.
            point.x = std::max(screen.left, std::min(point.x, screen.right - 40));
            point.y = std::max(screen.top, std::min(point.y, screen.bottom - 40));
            // A bar that already floats keeps its mini frame and is just moved; its size is not
            // touched.
            if (!bar->IsFloating())
                AfxFloatControlBar(bar, point);
            const HWND mini = ::GetParent(bar->GetSafeHwnd());
            ::SetWindowPos(mini, nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ::ShowWindow(mini, visible ? SW_SHOWNA : SW_HIDE);
        } else {
            // One side only; a state with none or several keeps the bar's.
            const bool oneSide = docking == CBRS_ALIGN_LEFT || docking == CBRS_ALIGN_TOP ||
                                 docking == CBRS_ALIGN_RIGHT || docking == CBRS_ALIGN_BOTTOM;
            // A docked bar with no valid saved side is not docked again. A floating bar has to
            // come back in any case: it uses the saved side, else the alignment bits it kept while
            // floating, else the top.
            if (oneSide || bar->IsFloating())
                AfxDockControlBar(bar, oneSide                             ? docking
                                       : (bar->m_dwStyle & CBRS_ALIGN_ANY) ? bar->m_dwStyle
                                                                           : CBRS_ALIGN_TOP);
            ::ShowWindow(bar->GetSafeHwnd(), visible ? SW_SHOWNA : SW_HIDE);
        }
    }
    // Showing or hiding a bar changes which bars take up space, so the layout runs once more after
    // the last one.
    RecalcLayout();
}

// Docks a floating bar, or moves a docked one to another side. It needs a dock site and does
// nothing without one.
void AfxDockControlBar(CControlBar* bar, DWORD alignment)
{
    if (!bar || !bar->GetSafeHwnd() || !bar->m_pDockSite)
        return;
    HWND oldParent = ::GetParent(bar->GetSafeHwnd());
    // Clears the old side and the floating bit together before setting the new side. Callers may
    // pass a whole bar style, as LoadBarState does, because only the alignment bits are taken.
    bar->m_dwStyle = (bar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (alignment & CBRS_ALIGN_ANY);
    if (oldParent != bar->m_pDockSite->GetSafeHwnd()) {
        ::SetParent(bar->GetSafeHwnd(), bar->m_pDockSite->GetSafeHwnd());
        // The bar must have been reparented by now, since destroying a window destroys its
        // children too. The class check keeps any other kind of former parent alive.
        if (CWnd* old = CWnd::FromHandlePermanent(oldParent))
            if (old->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
                old->DestroyWindow();
    }
    bar->m_pDockSite->RecalcLayout();
}

// ---------------------------------------------------------------------------
// CMDIFrameWnd

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CMDIFrameWnd::OnCreate(LPCREATESTRUCTA cs)
{
    // Returning -1 from WM_CREATE makes the window creation fail, so the frame never exists
    // without its MDI client.
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    return CreateClient(nullptr) ? 0 : -1;
}

// Can be called again: once a client exists it is kept, and the menu passed in is ignored.
BOOL CMDIFrameWnd::CreateClient(HMENU windowMenu)
{
    if (m_hWndMDIClient)
        return TRUE;
    CLIENTCREATESTRUCT ccs = {windowMenu, AFX_IDM_FIRST_MDICHILD};
    // The client is created with zero size; RecalcLayout finds it by its ID and gives it the space
    // the bars leave.
    m_hWndMDIClient = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0, m_hWnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xE900)), ::GetModuleHandleA(nullptr), &ccs);
    return m_hWndMDIClient != nullptr;
}

HWND CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    BOOL max = FALSE;
    // The active child comes back as the result, and the maximized flag is written through the
    // LPARAM.
    HWND active = m_hWndMDIClient ? reinterpret_cast<HWND>(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0,
                                                                          reinterpret_cast<LPARAM>(&max)))
                                  : nullptr;
    // With no active child the caller gets FALSE, so the output is set on both paths.
    if (maximized)
        *maximized = active ? max : FALSE;
    return active;
}

CWnd* CMDIFrameWnd::GetActiveFrame()
{
    HWND active = MDIGetActive();
    // With no MDI child active the frame itself is the answer, so the caller always has a target.
    return active ? CWnd::FromHandle(active) : this;
}

void CMDIFrameWnd::RecalcLayout(BOOL notify)
{
    CFrameWnd::RecalcLayout(notify);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg)
{
    // The MDI system keys, such as Ctrl+F6, are tried before the frame's own handling. TRUE means
    // the message is used up and must not be dispatched.
    if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, msg))
        return TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // An MDI frame needs DefFrameProc in place of DefWindowProc, as it also looks after the child
    // windows and their menu commands.
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// CToolBar

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CToolBar::~CToolBar()
{
    // A toolbar control does not free the image list it is given, so the bar owns it and has to.
    if (m_hImages)
        ImageList_Destroy(m_hImages);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, CRect(1, 1, 1, 1), id);
}

// Splits style in two: the CBRS bits stay in m_dwStyle for the layout code, and the rest become
// window styles. The CCS flags stop the control from placing and sizing itself, which would work
// against PlaceBars.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect borders, UINT id)
{
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&init);
    SetBorders(borders);
    m_dwStyle = style & CBRS_ALL;
    // Only a frame parent is recorded as dock site. AfxDockControlBar ignores a bar without one,
    // and bar states don't include it.
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        m_pDockSite = static_cast<CFrameWnd*>(parent);
    DWORD windowStyle = (style & ~CBRS_ALL) | ctrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER |
                        CCS_NORESIZE | WS_CHILD;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEA, nullptr, windowStyle, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    // The control has to know the structure size before the first button is added.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    return TRUE;
}

BOOL CToolBar::SetBitmapImages(HBITMAP bitmap, int cx, int cy, COLORREF mask)
{
    HIMAGELIST images = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 8, 8);
    if (!images)
        return FALSE;
    // Cuts the bitmap into images cx wide and makes pixels of the mask colour transparent. The
    // bits are copied, so the bitmap remains the caller's.
    ImageList_AddMasked(images, bitmap, mask);
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(cx, cy));
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    // The old list is freed only after the control has switched to the new one, so it never draws
    // from a destroyed list.
    if (m_hImages)
        ImageList_Destroy(m_hImages);
    m_hImages = images;
    SendMessage(TB_AUTOSIZE);
    return TRUE;
}

// Replaces all buttons. An ID of 0 makes a separator, which uses up no image: {101, 0, 102} gives
// image 0, a gap, then image 1. A null ids array gives count separators. If adding a button fails,
// those already added remain.
BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    while (GetCount() > 0)
        SendMessage(TB_DELETEBUTTON, GetCount() - 1);
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        if (ids && ids[i] != 0) {
            button.iBitmap = image++;
            button.idCommand = static_cast<int>(ids[i]);
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_BUTTON;
        } else {
            button.fsStyle = BTNS_SEP;
            // For a separator this field is its width in pixels, not an image index.
            button.iBitmap = 8;
        }
        if (!SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button)))
            return FALSE;
    }
    SendMessage(TB_AUTOSIZE);
    return TRUE;
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    SIZE size = {0, 0};
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    CRect inside;
    CalcInsideRect(inside, bHorz);
    // inside has shrunk from empty to a negative size, so subtracting it adds the borders. Buttons
    // of 230 x 22 with 1 pixel margins and no border styles give -2 each way, and a result of 232
    // x 24.
    CSize result(size.cx - inside.Width(), size.cy - inside.Height());
    if (bStretch) {
        if (bHorz)
            result.cx = 32767;
        else
            result.cy = 32767;
    }
    m_bDelayedButtonLayout = FALSE;
    return result;
}

CSize CToolBar::CalcDynamicLayout(int, DWORD dwMode)
{
    return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZ) != 0);
}

// Builds a CCmdUI for each button and sends it to target, which can then set the button's state.
// The index and m_pOther tell which button of which bar is meant. Separators carry no command and
// are skipped.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    if (!target)
        return;
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        if (!SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)) || (button.fsStyle & BTNS_SEP))
            continue;
        CCmdUI ui;
        ui.m_nID = static_cast<UINT>(button.idCommand);
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nIndexMax = static_cast<UINT>(count);
        ui.m_pOther = this;
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

void CToolBar::OnPaint()
{
    // The base class handler would fill the client area with the face colour, covering the
    // buttons.
    Default();  // the common control paints itself
}

BOOL CToolBar::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

LRESULT CToolBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// CReBar

BOOL CReBar::Create(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id)
{
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_COOL_CLASSES};
    ::InitCommonControlsEx(&init);
    m_dwStyle = style & CBRS_ALL;
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        m_pDockSite = static_cast<CFrameWnd*>(parent);
    DWORD windowStyle = (style & ~CBRS_ALL) | ctrlStyle | CCS_NOPARENTALIGN | CCS_NODIVIDER | WS_CHILD;
    return CWnd::CreateEx(0, REBARCLASSNAMEA, nullptr, windowStyle, CRect(0, 0, 0, 0), parent, id);
}

BOOL CReBar::AddBar(CWnd* bar, const char* text)
{
    REBARBANDINFOA band = {};
    band.cbSize = sizeof(band);
    // RBBIM_TEXT is set only when there is a text, so a null lpText is not read.
    band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | (text ? RBBIM_TEXT : 0);
    band.fStyle = RBBS_CHILDEDGE;
    band.hwndChild = bar->GetSafeHwnd();
    band.lpText = const_cast<char*>(text);
    CRect r;
    // The current window size serves as the minimum for an ordinary window; a control bar replaces
    // it below with its measured size.
    bar->GetWindowRect(&r);
    band.cxMinChild = r.Width();
    band.cyMinChild = r.Height();
    if (bar->IsKindOf(RUNTIME_CLASS(CControlBar))) {
        // Asked without stretching, because a stretched bar would report 32767 as its minimum
        // width.
        CSize size = static_cast<CControlBar*>(bar)->CalcFixedLayout(FALSE, TRUE);
        band.cxMinChild = size.cx;
        band.cyMinChild = size.cy;
    }
    // Index -1 appends the band after the existing ones.
    return SendMessage(RB_INSERTBANDA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)) != 0;
}

// Ignores bStretch and claims the full length of its edge in either direction. The height reported
// by the control is the bar's thickness, so it becomes the width when the bar is vertical.
CSize CReBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    CRect r;
    GetWindowRect(&r);
    UINT height = static_cast<UINT>(SendMessage(RB_GETBARHEIGHT));
    return bHorz ? CSize(32767, static_cast<int>(height)) : CSize(static_cast<int>(height), 32767);
}

LRESULT CReBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::DefWindowProc(message, wParam, lParam);
}
