// The menu bar's data, creation, layout and painting (tracking and hooks
// are in CMenuBarTrack.cpp).
#include "CMenuBarEx.h"

#include "BaseRes.h"

// Builds a row of item objects from a menu handle, works out where each one goes, and paints them
// on black. Creating the window hooks the owner frame and records whether the top frame is MDI.
// Setting a menu should come after that, because BuildItems reads that flag when it decides
// whether to add the child icon and caption buttons. Layout runs in a fixed order: SizeMenuBar
// sets wrap flags on the items, CalcItemLayout turns them into rectangles, and painting uses those
// rectangles. Fonts and text measurements are shared by all bars and made on first use.
IMPLEMENT_DYNAMIC(CMenuBarEx, CControlBar)

UINT CMenuBarEx::WM_GETMENU = ::RegisterWindowMessageA("CMenuBarEx::WM_GETMENU");
// The number behind a registered message is known only at run time, so it is kept in a variable
// and mapped with ON_REGISTERED_MESSAGE instead of a constant case.
UINT CMenuBarEx::MB_SET_MENU_NULL = ::RegisterWindowMessageA("CMenuBarEx::MB_SET_MENU_NULL");
// The tracking data is static because Windows calls MenuInputFilter without an object pointer; the
// hook finds its bar through here.
CMenuBarEx* CMenuBarEx::s_pMenuBar = nullptr;
HHOOK CMenuBarEx::s_hMsgFilterHook = nullptr;
int CMenuBarEx::s_nTrackingIndex = -1;
BOOL CMenuBarEx::s_bTrackingWindowMenu = FALSE;

namespace {
namespace cmenu_bar_ex {

// Shared by every bar of the process; made by the first bar and again on a
// system setting change. Interface thread only.
struct SharedFonts {
    CFont horz;
    CFont vert;
    int fontHeight = 0;
    int rowHeight = 0;
    int textMargin = 0;
};
SharedFonts g_fonts;

}  // namespace cmenu_bar_ex
}  // namespace

// Without force this is cheap once the fonts exist, so every getter below calls it first.
BOOL CMenuBarEx::InitGlobalFont(BOOL force)
{
    using namespace cmenu_bar_ex;
    if (g_fonts.horz.GetSafeHandle() && !force)
        return TRUE;
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    // The metrics are read before the old fonts are deleted, so a failed query leaves the earlier
    // fonts and sizes in use.
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return FALSE;
    // A CFont must be empty before CreateFontIndirect attaches a new handle. Handles given out
    // earlier by HorzFont and VertFont become invalid here.
    g_fonts.horz.DeleteObject();
    g_fonts.vert.DeleteObject();
    LOGFONTA font = metrics.lfMenuFont;
    if (!g_fonts.horz.CreateFontIndirect(&font))
        return FALSE;
    // Angles are in tenths of a degree and counted counterclockwise, so -900 turns the text a
    // quarter clockwise and it reads from top to bottom.
    font.lfEscapement = -900;
    font.lfOrientation = -900;
    if (!g_fonts.vert.CreateFontIndirect(&font))
        return FALSE;
    // A negative lfHeight gives the character height rather than the cell height. Only the size
    // matters here, so -12 is stored as 12.
    LONG height = metrics.lfMenuFont.lfHeight;
    g_fonts.fontHeight = height < 0 ? -height : height;
    int small = ::GetSystemMetrics(SM_CYSMICON);
    g_fonts.rowHeight = height > small ? height : small;
    // Splits the spare height evenly above and below the text: a row of 16 with a font of 12
    // leaves a margin of 2.
    g_fonts.textMargin = (g_fonts.rowHeight - g_fonts.fontHeight) / 2;
    return TRUE;
}

// The handle stays owned by g_fonts. Callers must not delete it, and should ask again for each use
// because a forced InitGlobalFont replaces it.
HFONT CMenuBarEx::HorzFont()
{
    using namespace cmenu_bar_ex;
    InitGlobalFont(FALSE);
    return static_cast<HFONT>(g_fonts.horz.GetSafeHandle());
}

HFONT CMenuBarEx::VertFont()
{
    using namespace cmenu_bar_ex;
    InitGlobalFont(FALSE);
    return static_cast<HFONT>(g_fonts.vert.GetSafeHandle());
}

int CMenuBarEx::FontHeight()
{
    using namespace cmenu_bar_ex;
    InitGlobalFont(FALSE);
    return g_fonts.fontHeight;
}

int CMenuBarEx::RowHeight()
{
    using namespace cmenu_bar_ex;
    InitGlobalFont(FALSE);
    return g_fonts.rowHeight;
}

int CMenuBarEx::TextMargin()
{
    using namespace cmenu_bar_ex;
    InitGlobalFont(FALSE);
    return g_fonts.textMargin;
}

BEGIN_MESSAGE_MAP(CMenuBarEx, CControlBar)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_NCPAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_REGISTERED_MESSAGE(CMenuBarEx::MB_SET_MENU_NULL, OnSetMenuNull)
END_MESSAGE_MAP()

CMenuBarEx::CMenuBarEx()
{
    // The hooks need their way back to the bar before OnCreate attaches them, since messages can
    // arrive as soon as a window is hooked.
    m_hookFrame.m_pMenuBar = this;
    m_hookMDIClient.m_pMenuBar = this;
    HBITMAP strip = static_cast<HBITMAP>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_BCT_MENUBAR_STRIP),
                                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // The strip is optional. Without it StripWidth answers 0 and DoPaint skips the tiling.
    if (strip)
        m_bmpBack.Attach(strip);
}

CMenuBarEx::~CMenuBarEx()
{
    // OnDestroy may already have done this and the menu cleanup below. Both can run twice, because
    // the array is emptied and the handle is set to null the first time.
    DeleteItems();
    // OnDestroy leaves the hooks attached, so they are taken off here, before the bar they point
    // to is gone.
    m_hookFrame.HookWindow(nullptr);
    m_hookMDIClient.HookWindow(nullptr);
    if (m_hMenu) {
        ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }
}

BOOL CMenuBarEx::Create(CWnd* parent, DWORD style, UINT id)
{
    // Passes the current borders back in, so SetBorders inside CreateEx leaves them as they were.
    return CreateEx(parent, style, CRect(m_cxLeftBorder, m_cyTopBorder, m_cxRightBorder, m_cyBottomBorder), id);
}

BOOL CMenuBarEx::CreateEx(CWnd* parent, DWORD style, CRect borders, UINT id)
{
    SetBorders(borders);
    // The complete style is kept for EraseNonClientEx, which tests a bit of it when choosing how
    // to draw the borders.
    m_dwExStyle = style;
    m_dwStyle = style & CBRS_ALL;
    // This must be set before the window is created: WM_CREATE arrives during creation, and
    // OnCreate calls TopFrame, which reads m_pDockSite. With any other kind of parent the dock
    // site is left alone.
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        m_pDockSite = static_cast<CFrameWnd*>(parent);
    // A window class takes a system colour as its index plus one, cast to a brush. The redraw
    // styles repaint the whole bar whenever its size changes.
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The CBRS bits belong to the control bar and share values with real window styles, so they
    // are removed before Windows sees them. The window starts empty and gets its size from a later
    // layout.
    DWORD windowStyle = style & ~(CBRS_ALL);
    return CWnd::CreateEx(0, cls, "MenuBarEx", windowStyle | WS_CHILD, CRect(0, 0, 0, 0), parent, id);
}

// The cast is unchecked, so the owner or parent has to be a frame before anything specific to
// CFrameWnd is used on the result.
CFrameWnd* CMenuBarEx::OwnerFrame() const
{
    CWnd* owner = GetOwner();
    if (!owner)
        owner = GetParent();
    return static_cast<CFrameWnd*>(owner);
}

CWnd* CMenuBarEx::TopFrame() const
{
    return m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetTopLevelParent();
}

int CMenuBarEx::OnCreate(LPCREATESTRUCTA cs)
{
    if (CControlBar::OnCreate(cs) == -1)
        return -1;
    CWnd* frame = OwnerFrame();
    if (frame && frame->GetSafeHwnd())
        m_hookFrame.HookWindow(frame->GetSafeHwnd());
    CWnd* top = TopFrame();
    if (top && top->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) {
        // BuildItems reads this flag, so a menu set before the window exists gets no child icon or
        // caption buttons.
        m_bMDIApp = TRUE;
        m_hWndMDIClient = static_cast<CMDIFrameWnd*>(top)->m_hWndMDIClient;
        if (m_hWndMDIClient)
            m_hookMDIClient.HookWindow(m_hWndMDIClient);
    }
    InitGlobalFont(FALSE);
    return 0;
}

void CMenuBarEx::OnDestroy()
{
    CControlBar::OnDestroy();
    DeleteItems();
    if (m_nIDTimer) {
        KillTimer(m_nIDTimer);
        m_nIDTimer = 0;
    }
    if (m_hMenu) {
        ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }
}

BOOL CMenuBarEx::LoadMenuBar(UINT resourceId)
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId));
    if (!menu)
        return FALSE;
    return SetMenuBar(menu, nullptr);
}

BOOL CMenuBarEx::LoadMenuBar(UINT resourceId, CStringArray& captions)
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId));
    if (!menu)
        return FALSE;
    return SetMenuBar(menu, &captions);
}

// On success the bar owns hMenu and later destroys it. A null handle is refused and the current
// menu and items stay.
BOOL CMenuBarEx::SetMenuBar(HMENU hMenu, CStringArray* captions)
{
    if (!hMenu)
        return FALSE;
    CWnd* frame = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent();
    // Posted rather than sent, so the request is handled only after the current call has returned
    // to the message loop.
    if (frame && ::GetMenu(frame->GetSafeHwnd()))
        PostMessage(MB_SET_MENU_NULL, reinterpret_cast<WPARAM>(frame->GetSafeHwnd()));
    // Passing the handle the bar already owns only rebuilds the items. For a new menu, the old
    // buttons keep dead submenu handles until BuildItems deletes them, so nothing may use the
    // items in between.
    if (m_hMenu && m_hMenu != hMenu)
        ::DestroyMenu(m_hMenu);
    m_hMenu = hMenu;
    BuildItems(captions);
    return TRUE;
}

void CMenuBarEx::DeleteItems()
{
    for (int i = 0; i < m_arrItem.GetSize(); ++i)
        delete m_arrItem[i];
    m_arrItem.RemoveAll();
    // These two point at objects in the array that have just been deleted, so they are cleared,
    // not deleted again.
    m_pChildButtons = nullptr;
    m_pChildIcon = nullptr;
}

void CMenuBarEx::InitItems()
{
    BuildItems(nullptr);
}

void CMenuBarEx::InitItems(CStringArray& captions)
{
    BuildItems(&captions);
}

// Replaces all items, so item pointers held elsewhere become invalid. Without a menu the bar ends
// up empty.
void CMenuBarEx::BuildItems(CStringArray* captions)
{
    DeleteItems();
    if (!m_hMenu)
        return;
    int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        const char* caption = nullptr;
        // The caption list may be shorter than the menu; entries past its end are passed null and
        // keep the menu's own text.
        if (captions && i < captions->GetSize())
            caption = captions->GetAt(i);
        m_arrItem.Add(new CMenuBarButton(m_hMenu, i, caption));
    }
    if (m_bMDIApp) {
        m_pChildIcon = new CMenuBarChildIcon(this);
        // The icon in front shifts every button by one. With three menu entries an MDI bar has
        // five items: the icon at 0, the buttons at 1 to 3 and the caption buttons at 4. Without
        // MDI, item index and menu position are equal.
        m_arrItem.InsertAt(0, m_pChildIcon);
        m_pChildButtons = new CMenuBarChildButtons(this);
        m_arrItem.Add(m_pChildButtons);
        BOOL maximized = FALSE;
        // The new child items must match the present state of the active child at once, not only
        // when that state next changes.
        GetActiveChildWnd(maximized);
        m_bChildMaximized = maximized;
        m_pChildIcon->UpdateVisibility(maximized);
        m_pChildButtons->UpdateVisibility(maximized);
    }
}

// Does nothing before the window exists. A bar inside a rebar first lays out its own items, then
// the top frame and any floating mini frame recalculate around it.
void CMenuBarEx::RefreshBar()
{
    if (!m_hWnd)
        return;
    Invalidate();
    CWnd* parent = GetParent();
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CReBar)))
        Layout();
    if (CWnd* top = TopFrame())
        if (top->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            static_cast<CFrameWnd*>(top)->RecalcLayout();
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
        static_cast<CMiniFrameWnd*>(parent)->RecalcLayout();
}

// ---------------------------------------------------------------- layout

int CMenuBarEx::WrapMenuBar(int count, int width)
{
    int x = 0;
    int rows = 0;
    if (count > GetItemCount())
        count = GetItemCount();
    // The last item has no successor, so its wrap flag is neither set nor cleared here.
    for (int i = 0; i + 1 < count; ++i) {
        CMenuBarItem* item = m_arrItem[i];
        int w = item->GetHorizontalSize().cx;
        int next = m_arrItem[i + 1]->GetHorizontalSize().cx;
        if (x + w <= width && x + w + next <= width) {
            item->ModifyState(MISTATE_WRAP, 0);
            x += w;
        } else if (item->m_fsStyle & MISTYLE_WRAPPABLE) {
            item->ModifyState(0, MISTATE_WRAP);
            ++rows;
            x = 0;
        }
    }
    return rows;
}

// Measures the box around the rows as currently marked, so WrapMenuBar has to run first. Widths 40
// and 50, a break, then 60, all 20 high, give 90 by 40.
CSize CMenuBarEx::CalcSize(int count)
{
    CSize size(0, 0);
    int x = 0;
    int y = 0;
    if (count > GetItemCount())
        count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CMenuBarItem* item = m_arrItem[i];
        CSize s = item->GetHorizontalSize();
        if (x + s.cx > size.cx)
            size.cx = x + s.cx;
        if (y + s.cy > size.cy)
            size.cy = y + s.cy;
        if (item->m_fsState & MISTATE_WRAP) {
            x = 0;
            y += s.cy;
        } else {
            x += s.cx;
        }
    }
    return size;
}

void CMenuBarEx::SizeMenuBar(int length, BOOL vert)
{
    int count = GetItemCount();
    // A horizontally docked bar simply fills rows up to the given length; the searches below are
    // for vertical or floating bars.
    if (!vert && !IsFloating()) {
        WrapMenuBar(count, length);
        return;
    }
    // Width 0 breaks wherever it can and gives the narrowest, tallest form; 32767 puts everything
    // in one row. The searches work between these two.
    WrapMenuBar(count, 0);
    CSize min = CalcSize(count);
    WrapMenuBar(count, 32767);
    CSize max = CalcSize(count);
    if (vert) {
        while (min.cx < max.cx) {
            WrapMenuBar(count, (min.cx + max.cx) / 2);
            CSize mid = CalcSize(count);
            if (mid.cx == max.cx)
                break;
            // Narrower wrapping makes a taller bar. A result too tall for the length raises the
            // lower bound, and one with room to spare lowers the upper bound.
            if (length < mid.cy) {
                // The same size as the lower bound means no further progress, so the search
                // settles for the wider bound, which is known to be less tall.
                if (mid == min) {
                    WrapMenuBar(count, max.cx);
                    break;
                }
                min = mid;
            } else if (length > mid.cy) {
                max = mid;
            } else {
                break;
            }
        }
    } else {
        while (min.cx < max.cx) {
            WrapMenuBar(count, (min.cx + max.cx) / 2);
            CSize mid = CalcSize(count);
            if (mid.cx == max.cx)
                break;
            if (length < max.cx) {
                max = mid;
            } else if (mid == min) {
                WrapMenuBar(count, max.cx);
                break;
            } else {
                min = mid;
            }
        }
    }
}

// Gives the items their rectangles. Horizontally it follows the wrap flags, so it must run after
// SizeMenuBar; vertically it ignores them and stacks one item below the other.
void CMenuBarEx::CalcItemLayout(int count, BOOL vert)
{
    int x = 0;
    int y = 0;
    if (count > GetItemCount())
        count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CMenuBarItem* item = m_arrItem[i];
        if (vert) {
            item->Layout(0, y, FALSE);
            y += item->m_rcItem.Height();
        } else {
            item->Layout(x, y, TRUE);
            if (item->m_fsState & MISTATE_WRAP) {
                y += item->m_rcItem.Height();
                x = 0;
            } else {
                x += item->m_rcItem.Width();
            }
        }
    }
}

// Adds up the heights of the placed rectangles, so it is correct only after CalcItemLayout has run
// for a vertical bar.
CSize CMenuBarEx::CalcVertDockSize(int count)
{
    CSize size(RowHeight(), 0);
    if (count > GetItemCount())
        count = GetItemCount();
    for (int i = 0; i < count; ++i)
        size.cy += m_arrItem[i]->m_rcItem.Height();
    return size;
}

// A dynamically sized bar measures the window around it, the top frame when horizontal and the
// parent when vertical, because its own client area may not have its final size yet. Other bars
// use their client area.
int CMenuBarEx::GetClipBoxLength(BOOL horz)
{
    int gripper = (m_dwStyle & CBRS_GRIPPER) ? 3 : 0;
    if (m_dwStyle & CBRS_SIZE_DYNAMIC) {
        if (horz) {
            CRect r;
            CWnd* top = TopFrame();
            if (top)
                top->GetWindowRect(&r);
            return r.Width() - m_cxLeftBorder - m_cxRightBorder - 2 * ::GetSystemMetrics(SM_CXFRAME) - gripper;
        }
        CRect r;
        if (CWnd* parent = GetParent())
            parent->GetWindowRect(&r);
        // On a vertical bar the left and right borders lie at its top and bottom ends, as in
        // _DrawGripper, so these are the ones taken off the height.
        return r.Height() - m_cxLeftBorder - m_cxRightBorder - gripper;
    }
    CRect client;
    GetClientRect(&client);
    return horz ? client.Width() : client.Height();
}

// Called with an empty rectangle, this yields the offset of each side, with right and bottom
// negative. OnNcCalcSize and CalcLayout depend on that. The 3 for the gripper matches the
// thickness in _DrawGripper.
void CMenuBarEx::_CalcInsideRect(CRect& rect, BOOL bHorz) const
{
    InsetByBorders(rect, bHorz);
    if (!IsFloating() && (m_dwStyle & CBRS_GRIPPER)) {
        if (bHorz)
            rect.left += 3;
        else
            rect.top += 3;
    }
}

// Picks a wrap width from the mode, places the items, and returns the window size including
// borders. It changes the items' wrap flags and rectangles even when the caller only wants a size.
CSize CMenuBarEx::CalcLayout(DWORD mode, int length)
{
    // Greys out Close in the system menu of the floating frame, so the user cannot close the
    // window that holds the menu.
    if (IsFloating()) {
        CWnd* parent = GetParent();
        if (parent && parent->GetSafeHwnd()) {
            HMENU system = ::GetSystemMenu(parent->GetSafeHwnd(), FALSE);
            if (system)
                ::EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
        }
    }
    CSize size(0, 0);
    int count = GetItemCount();
    BOOL dynamic = (m_dwStyle & CBRS_SIZE_DYNAMIC) != 0;
    BOOL fixed = (m_dwStyle & CBRS_SIZE_FIXED) != 0;
    // The dock context holds a device context only while a drag is in progress.
    BOOL dragging = m_pDockContext && m_pDockContext->m_pDC;
    if (count > 0) {
        if (fixed || !dynamic) {
            if (!fixed)
                Invalidate();
            SizeMenuBar(32767, FALSE);
            CalcItemLayout(count, !(mode & LM_HORZ));
            size = (mode & LM_HORZ) ? CalcSize(count) : CalcVertDockSize(count);
        } else if (mode & LM_MRUWIDTH) {
            SizeMenuBar(m_nMRUWidth, FALSE);
            CalcItemLayout(count, FALSE);
            size = CalcSize(count);
        } else if (mode & LM_HORZDOCK) {
            if (IsFloating() || (m_dwStyle & CBRS_ORIENT_VERT))
                SizeMenuBar(32767, FALSE);
            else
                SizeMenuBar(GetClipBoxLength(TRUE) - StripWidth(), FALSE);
            CalcItemLayout(count, FALSE);
            size = CalcSize(count);
            if (IsHorzDocked() && dragging)
                size.cx = GetClipBoxLength(TRUE);
        } else if (mode & LM_VERTDOCK) {
            CalcItemLayout(count, TRUE);
            size = CalcVertDockSize(count);
            if (IsVertDocked() && dragging)
                size.cy = GetClipBoxLength(FALSE);
        } else if (length != -1) {
            CRect inside(0, 0, 0, 0);
            _CalcInsideRect(inside, (mode & LM_LENGTHY) == 0);
            BOOL vert = (mode & LM_LENGTHY) != 0;
            // The inside rectangle has negative extents, so adding one removes the border space: a
            // length of 200 with 11 of borders leaves 189 for the items.
            int along = length + (vert ? inside.Height() : inside.Width());
            SizeMenuBar(along, vert);
            CalcItemLayout(count, vert);
            size = CalcSize(count);
        } else if (IsFloating()) {
            SizeMenuBar(m_nMRUWidth, FALSE);
            CalcItemLayout(count, FALSE);
            size = CalcSize(count);
        } else {
            SizeMenuBar(GetClipBoxLength(TRUE) - StripWidth(), FALSE);
            CalcItemLayout(count, !(mode & LM_HORZ));
            if (mode & LM_HORZ) {
                size = CSize(GetClipBoxLength(TRUE), CalcSize(count).cy);
            } else {
                Invalidate();
                size = CSize(CalcVertDockSize(count).cx, 10000);
            }
        }
        // Stored before the borders are added, because the floating layouts pass it straight to
        // SizeMenuBar as the width for items.
        if ((mode & LM_COMMIT) && IsFloating() && dynamic)
            m_nMRUWidth = size.cx;
    }
    // Insetting an empty rectangle gives a negative size, so subtracting it enlarges the result.
    // Borders of 6 and 2 plus the gripper's 3 make a width of -11, and size.cx grows by 11.
    CRect inside(0, 0, 0, 0);
    _CalcInsideRect(inside, (mode & LM_HORZ) != 0);
    size.cx -= inside.Width();
    size.cy -= inside.Height();
    CSize base = CControlBar::CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
    if (base.cx > size.cx)
        size.cx = base.cx;
    if (base.cy > size.cy)
        size.cy = base.cy;
    return size;
}

CSize CMenuBarEx::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    return CalcLayout((bStretch ? LM_STRETCH : 0) | (bHorz ? LM_HORZ : 0));
}

// A plain query about a docked bar goes through the fixed layout, which drops the dock flags. A
// dynamic docked bar then reaches the last branch of CalcLayout and, when horizontal, reports the
// full available width.
CSize CMenuBarEx::CalcDynamicLayout(int nLength, DWORD dwMode)
{
    if (nLength == -1 && !(dwMode & (LM_MRUWIDTH | LM_COMMIT)) && (dwMode & (LM_HORZDOCK | LM_VERTDOCK)))
        return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZDOCK) != 0);
    return CalcLayout(dwMode, nLength);
}

int CMenuBarEx::StripWidth() const
{
    if (m_bmpBack.GetSafeHandle() == nullptr)
        return 0;
    BITMAP info = {};
    ::GetObjectA(m_bmpBack.GetSafeHandle(), sizeof(info), &info);
    return info.bmWidth;
}

// Run only to update the items' rectangles; the returned size is dropped. The length is 0 and not
// -1, so CalcDynamicLayout does not divert to the fixed layout.
void CMenuBarEx::Layout()
{
    DWORD mode = LM_VERTDOCK | LM_COMMIT;
    if (IsFloating() && (m_dwStyle & CBRS_SIZE_DYNAMIC))
        mode = LM_HORZ | LM_MRUWIDTH | LM_COMMIT;
    else if (m_dwStyle & CBRS_ORIENT_HORZ)
        mode = LM_HORZ | LM_HORZDOCK | LM_COMMIT;
    CalcDynamicLayout(0, mode);
}

void CMenuBarEx::OnUpdateCmdUI(CFrameWnd*, BOOL)
{
    // Only an MDI bar has child items whose state has to follow the active child.
    if (m_bMDIApp)
        CheckActiveChildWndMaximized();
}

// ---------------------------------------------------------------- non-client

void CMenuBarEx::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params)
{
    CRect r(params->rgrc[0]);
    CRect inside(0, 0, 0, 0);
    // Starting from an empty rectangle, each side of the result is a signed offset that can be
    // added to the matching side of the window.
    _CalcInsideRect(inside, IsOrientHorz());
    r.left += inside.left;
    r.top += inside.top;
    r.right += inside.right;
    r.bottom += inside.bottom;
    // A bar smaller than its borders gets an empty client area instead of an inverted one.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    params->rgrc[0] = r;
}

LRESULT CMenuBarEx::OnNcHitTest(CPoint)
{
    // Borders and gripper count as client area too, so clicks there arrive as ordinary client
    // mouse messages.
    return HTCLIENT;
}

void CMenuBarEx::OnNcPaint()
{
    EraseNonClientEx();
}

void CMenuBarEx::EraseNonClientEx()
{
    HDC hdc = ::GetWindowDC(m_hWnd);
    if (!hdc)
        return;
    CDC* dc = CDC::FromHandle(hdc);
    CRect client;
    GetClientRect(&client);
    CRect window;
    GetWindowRect(&window);
    // In client coordinates the window's corner is at or left of and above zero. Subtracting it
    // moves the client rectangle into window DC coordinates: a corner at (-6, -2) puts the client
    // at (6, 2), which is then cut out of the drawing.
    ScreenToClient(&window);
    client.OffsetRect(-window.left, -window.top);
    ::ExcludeClipRect(hdc, client.left, client.top, client.right, client.bottom);
    window.OffsetRect(-window.left, -window.top);
    CRect borders = window;
    if (m_dwExStyle & (1u << 24))
        DrawRaisedBorders(dc, borders);
    else
        DrawBorders(dc, borders);
    ::IntersectClipRect(hdc, window.left, window.top, window.right, window.bottom);
    ::SendMessageA(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    // The black reaches the owner frame's right edge.
    CRect black = window;
    if (CWnd* frame = TopFrame()) {
        CRect frameRect;
        frame->GetWindowRect(&frameRect);
        CRect mine;
        GetWindowRect(&mine);
        black.right = frameRect.right - mine.left;
    }
    ::FillRect(hdc, &black, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::ReleaseDC(m_hWnd, hdc);
}

void CMenuBarEx::DrawRaisedBorders(CDC* dc, CRect& rect)
{
    DWORD style = m_dwStyle;
    HDC hdc = dc->GetSafeHdc();
    auto fill = [hdc](int x, int y, int cx, int cy, int colour) {
        RECT r = {x, y, x + cx, y + cy};
        ::FillRect(hdc, &r, ::GetSysColorBrush(colour));
    };
    // With 3D borders the shadow moves in by one pixel to leave room for an outer line in the face
    // colour. For a right edge at 100 the shadow is at 99 without 3D, and at 98 with the face line
    // at 99.
    int inset = (style & CBRS_BORDER_3D) ? 1 : 0;
    if (style & CBRS_BORDER_LEFT)
        fill(rect.left, rect.top, 1, rect.Height(), COLOR_3DFACE);
    if (style & CBRS_BORDER_TOP)
        fill(rect.left, rect.top, rect.Width(), 1, COLOR_3DFACE);
    if (style & CBRS_BORDER_RIGHT)
        fill(rect.right - 1 - inset, rect.top, 1, rect.Height(), COLOR_3DSHADOW);
    if (style & CBRS_BORDER_BOTTOM)
        fill(rect.left, rect.bottom - 1 - inset, rect.Width(), 1, COLOR_3DSHADOW);
    if (style & CBRS_BORDER_3D) {
        if (style & CBRS_BORDER_LEFT)
            fill(rect.left + 1, rect.top, 1, rect.Height(), COLOR_3DHIGHLIGHT);
        if (style & CBRS_BORDER_TOP)
            fill(rect.left, rect.top + 1, rect.Width(), 1, COLOR_3DHIGHLIGHT);
        if (style & CBRS_BORDER_RIGHT)
            fill(rect.right - 1, rect.top, 1, rect.Height(), COLOR_3DFACE);
        if (style & CBRS_BORDER_BOTTOM)
            fill(rect.left, rect.bottom - 1, rect.Width(), 1, COLOR_3DFACE);
    }
}

void CMenuBarEx::_DrawGripper(CDC* dc, const CRect& rect)
{
    if (IsFloating() || !(m_dwStyle & CBRS_GRIPPER))
        return;
    // The borders turn with the bar: on a vertical bar the left border becomes the distance from
    // the top and the top border the distance from the left.
    if (IsOrientHorz())
        dc->Draw3dRect(rect.left + m_cxLeftBorder, rect.top + m_cyTopBorder, 3,
                       rect.Height() - m_cyTopBorder - m_cyBottomBorder, ::GetSysColor(COLOR_3DHIGHLIGHT),
                       ::GetSysColor(COLOR_3DSHADOW));
    else
        dc->Draw3dRect(rect.left + m_cyTopBorder, rect.top + m_cxLeftBorder,
                       rect.Width() - m_cyTopBorder - m_cyBottomBorder, 3, ::GetSysColor(COLOR_3DHIGHLIGHT),
                       ::GetSysColor(COLOR_3DSHADOW));
}

// ---------------------------------------------------------------- painting

void CMenuBarEx::DoPaint(CDC* dc)
{
    HDC hdc = dc->GetSafeHdc();
    CRect client;
    GetClientRect(&client);
    ::FillRect(hdc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    for (int i = 0; i < GetItemCount(); ++i)
        m_arrItem[i]->Update(dc);
    if (m_bmpBack.GetSafeHandle()) {
        BITMAP info = {};
        ::GetObjectA(m_bmpBack.GetSafeHandle(), sizeof(info), &info);
        HDC memory = ::CreateCompatibleDC(hdc);
        HGDIOBJ old = ::SelectObject(memory, m_bmpBack.GetSafeHandle());
        // The strip is repeated down the right edge, so a client height of 50 and a strip of 20
        // draw at 0, 20 and 40. A height of 0 would never advance y, hence the check.
        if (info.bmHeight > 0)
            for (int y = client.top; y < client.Height(); y += info.bmHeight)
                ::BitBlt(hdc, client.right - info.bmWidth, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
    }
    if (m_pChildButtons) {
        BOOL horz = IsOrientHorz();
        // A docked bar places the caption buttons by the available length rather than its own
        // client width, so they stay within the visible part. RepaintItem has to use the same
        // calculation.
        int length = IsFloating() ? client.Width() : (horz ? GetClipBoxLength(TRUE) : client.Width());
        int height = (!horz && !IsFloating()) ? GetClipBoxLength(FALSE) : client.Height();
        m_pChildButtons->PlaceAndDraw(dc, length, height, horz);
    }
}

void CMenuBarEx::RepaintItem(int index)
{
    if (!IsValidIndex(index) || !m_hWnd)
        return;
    CClientDC dc(this);
    m_arrItem[index]->Update(&dc);
    // Drawing one item can paint over the caption buttons, so they are drawn again when the two
    // rectangles meet.
    if (m_pChildButtons && m_pChildButtons != m_arrItem[index]) {
        CRect overlap;
        if (overlap.IntersectRect(&m_pChildButtons->m_rcItem, &m_arrItem[index]->m_rcItem)) {
            CRect client;
            GetClientRect(&client);
            BOOL horz = IsOrientHorz();
            int length = IsFloating() ? client.Width() : (horz ? GetClipBoxLength(TRUE) : client.Width());
            int height = (!horz && !IsFloating()) ? GetClipBoxLength(FALSE) : client.Height();
            m_pChildButtons->PlaceAndDraw(&dc, length, height, horz);
        }
    }
}

void CMenuBarEx::OnFrameNcActivate(BOOL active)
{
    CWnd* top = TopFrame();
    BOOL nowActive = FALSE;
    // A disabled top frame, for example behind a modal dialog, counts as inactive whatever the
    // message says.
    if (top && top->IsWindowEnabled())
        nowActive = active;
    // Activation messages that change nothing end here, which avoids needless repainting.
    if (nowActive == m_bFrameActive)
        return;
    m_bFrameActive = nowActive;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (nowActive)
            m_arrItem[i]->ModifyState(MISTATE_INACTIVE, 0);
        else
            m_arrItem[i]->ModifyState(0, MISTATE_INACTIVE);
    }
    // The items' states change even without a window; painting is done at once instead of waiting
    // for a paint message.
    if (m_hWnd) {
        CClientDC dc(this);
        DoPaint(&dc);
    }
}
