// The menu bar's tracking: hot items under the mouse, the keyboard mode of
// Alt and F10, the popup loop with its message filter, and the hooks on the
// frame and the MDI client.
#include "CMenuBarEx.h"

#include "afxdoc.h"

#include <ctype.h>

// ---------------------------------------------------------------- state

void CMenuBarEx::UpdateBar(TrackingState state, int index)
{
    // The flag matters from a popup to the next release of Alt; leaving the hot state drops it.
    if (m_nTrackingState == hot)
        m_bIgnoreAltUp = FALSE;
    // Keyboard mode takes the focus to the bar and notes who had it; any later change to none
    // gives it back. Only the step from none to button saves it, so callers in another state must
    // pass through none first.
    if (m_nTrackingState == none && state == button) {
        HWND focus = ::GetFocus();
        if (focus != m_hWnd)
            m_hWndOldFocus = focus;
        ::SetFocus(m_hWnd);
    } else if (m_nTrackingState != none && state == none) {
        // The old window may have been destroyed meanwhile, so it is checked before it gets the
        // focus.
        if (m_hWndOldFocus && ::IsWindow(m_hWndOldFocus))
            ::SetFocus(m_hWndOldFocus);
        m_hWndOldFocus = nullptr;
    }
    m_nTrackingState = state;
    // The old item loses its highlight before the new one gets it, so at most one is lit. index is
    // passed by value, so a caller may hand in m_nCurIndex itself although it is reset here.
    if (IsValidIndex(m_nCurIndex)) {
        m_arrItem[m_nCurIndex]->ModifyState(MISTATE_HOT | MISTATE_PRESSED, 0);
        RepaintItem(m_nCurIndex);
        m_nCurIndex = -1;
    }
    if (state != none && IsValidIndex(index)) {
        m_nCurIndex = index;
        m_arrItem[index]->ModifyState(0, state == popup ? MISTATE_PRESSED : MISTATE_HOT);
        RepaintItem(index);
    } else if (state != none) {
        m_nCurIndex = index;
    }
    // Both arrows may switch popups until OnMenuSelect reports a selection that forbids it.
    m_bProcessLeftArrow = TRUE;
    m_bProcessRightArrow = TRUE;
}

// Takes client coordinates and gives the first visible, trackable item under the point, or -1.
int CMenuBarEx::HitTestOnTrack(CPoint point) const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        const CMenuBarItem* item = m_arrItem[i];
        if (item->IsTrackable() && !item->IsHidden() && item->m_rcItem.PtInRect(point))
            return i;
    }
    return -1;
}

BOOL CMenuBarEx::MapAccessKey(char ch, int& index) const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        char key = m_arrItem[i]->m_cAccessKey;
        // Only the item's key is raised to upper case, so ch must come in upper case. Virtual key
        // codes of letters do: 'x' in "E&xit" matches the code 'X'.
        if (key != 0 && toupper(static_cast<unsigned char>(key)) == static_cast<unsigned char>(ch)) {
            index = i;
            return TRUE;
        }
    }
    return FALSE;
}

// Steps round the bar from index. With 4 items, forward from 3 gives 0 and back from 0 gives 3. An
// index of -1 starts at the first item going forward and at the last going back. If no other item
// qualifies, the last step returns to the starting one.
int CMenuBarEx::GetNextOrPrevButton(int index, BOOL bPrev) const
{
    // One round at most: with no trackable visible item the answer is -1
    // (stepping on until one turned up never ended).
    int count = GetItemCount();
    if (count <= 0)
        return -1;
    for (int step = 0; step < count; ++step) {
        if (bPrev)
            index = index <= 0 || index > count ? count - 1 : index - 1;
        else
            index = index < 0 || index >= count - 1 ? 0 : index + 1;
        if (m_arrItem[index]->IsTrackable() && !m_arrItem[index]->IsHidden())
            return index;
    }
    return -1;
}

// ---------------------------------------------------------------- mouse

void CMenuBarEx::OnMouseMove(UINT flags, CPoint point)
{
    // The caption buttons come first: while one is held, the move belongs to it and no menu item
    // may light up.
    if (m_pChildButtons && m_pChildButtons->OnMouseMove(point)) {
        Default();
        return;
    }
    int index = HitTestOnTrack(point);
    if (index < 0) {
        if (m_nTrackingState != none)
            UpdateBar(none, -1);
    } else if (index != m_nCurIndex) {
        // From none the item becomes hot; in any other state that state simply moves to the new
        // item.
        UpdateBar(m_nTrackingState == none ? hot : m_nTrackingState, index);
        // The bar gets no move message once the mouse is outside, so a timer of 100 ms watches for
        // that. One timer is enough, hence the test.
        if (!m_nIDTimer)
            m_nIDTimer = SetTimer(1, 100);
    }
    CControlBar::OnMouseMove(flags, point);
}

void CMenuBarEx::OnTimer(UINT_PTR id)
{
    if (id == 1 && m_nTrackingState == hot) {
        CPoint p;
        ::GetCursorPos(&p);
        CRect r;
        GetWindowRect(&r);
        // The cursor and window rectangle are both in screen coordinates, so no conversion is
        // needed.
        if (!r.PtInRect(p)) {
            UpdateBar(none, -1);
            KillTimer(m_nIDTimer);
            m_nIDTimer = 0;
        }
    }
    CControlBar::OnTimer(id);
}

void CMenuBarEx::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_pChildButtons && m_pChildButtons->OnButtonDown(flags, point))
        return;
    int index = HitTestOnTrack(point);
    if (index >= 0) {
        // Blocks until the popup, and any others reached from it, have closed.
        TrackPopup(index);
        return;
    }
    CControlBar::OnLButtonDown(flags, point);
}

void CMenuBarEx::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_pChildButtons && m_pChildButtons->OnButtonUp(flags, point))
        return;
    CControlBar::OnLButtonUp(flags, point);
}

// ---------------------------------------------------------------- popup loop

void CMenuBarEx::TrackPopup(int index)
{
    if (!IsValidIndex(index))
        return;
    m_nCurIndex = index;
    m_bLoop = TRUE;
    // One round per popup. TrackPopupMenuEx blocks, and the message filter meanwhile sets
    // m_nCurIndex and m_bLoop if the user moves to a neighbour; the next round then opens that
    // one.
    while (m_bLoop && IsValidIndex(m_nCurIndex)) {
        UpdateWindow();
        UpdateBar(popup, m_nCurIndex);
        s_pMenuBar = this;
        // Cleared before the popup opens, so the loop ends unless OnMenuInput asks for another
        // round.
        m_bLoop = FALSE;
        // The hook covers this thread only and is set anew for each popup. The filter is a static
        // function and finds the bar through s_pMenuBar, which therefore has to be set first.
        s_hMsgFilterHook = ::SetWindowsHookExA(WH_MSGFILTER, MenuInputFilter, nullptr, ::GetCurrentThreadId());
        // A copy that outlasts the popup: m_nCurIndex is back at -1 when a chosen command arrives.
        s_nTrackingIndex = m_nCurIndex;
        CWnd* sentCmd = GetTopLevelParent();
        if (!sentCmd)
            sentCmd = this;
        m_arrItem[m_nCurIndex]->TrackPopup(this, sentCmd);
        if (s_hMsgFilterHook)
            ::UnhookWindowsHookEx(s_hMsgFilterHook);
        s_hMsgFilterHook = nullptr;
        s_pMenuBar = nullptr;
    }
    // Clears the highlight and, if the popup was opened from keyboard mode, returns the focus.
    UpdateBar(none, -1);
}

LRESULT CALLBACK CMenuBarEx::MenuInputFilter(int code, WPARAM wParam, LPARAM lParam)
{
    // TRUE keeps the message from the menu; anything else goes on along the hook chain.
    if (code == MSGF_MENU && s_pMenuBar && lParam && s_pMenuBar->OnMenuInput(*reinterpret_cast<MSG*>(lParam)))
        return TRUE;
    return ::CallNextHookEx(s_hMsgFilterHook, code, wParam, lParam);
}

BOOL CMenuBarEx::OnMenuInput(MSG& msg)
{
    // msg.pt is in screen coordinates, while the items' rectangles are in the bar's client area.
    CPoint point = msg.pt;
    ScreenToClient(&point);
    CWnd* frame = GetTopLevelParent();
    // The same window that TrackPopup names as the popup's owner, so the WM_CANCELMODE posted
    // below reaches the one that can close it.
    HWND owner = frame ? frame->GetSafeHwnd() : m_hWnd;
    switch (msg.message) {
    case WM_KEYDOWN:
        // On a vertical bar the left and right keys are left to the popup itself.
        if (!IsOrientHorz())
            break;
        // The flags from OnMenuSelect keep the arrows inside the menu while they are needed to
        // open or close a submenu.
        if ((msg.wParam == VK_LEFT && m_bProcessLeftArrow) || (msg.wParam == VK_RIGHT && m_bProcessRightArrow)) {
            int next = GetNextOrPrevButton(m_nCurIndex, msg.wParam == VK_LEFT);
            if (next < 0)
                break;
            ::PostMessageA(owner, WM_CANCELMODE, 0, 0);
            // UpdateBar sets m_nCurIndex to -1, so the next index must be stored after it. The
            // same order holds for the mouse case below.
            UpdateBar(none, -1);
            m_nCurIndex = next;
            m_bLoop = TRUE;
            return TRUE;
        }
        break;
    case WM_SYSKEYDOWN:
        // Alt pressed in an open popup closes it; the flag makes TranslateFrameMessage ignore the
        // release that follows, which would otherwise start keyboard mode.
        m_bIgnoreAltUp = TRUE;
        break;
    case WM_MOUSEMOVE:
        // Moves at an unchanged point are ignored, so a resting mouse cannot pull the popup back
        // after an arrow key has moved it on.
        if (point != m_ptMouse) {
            int index = HitTestOnTrack(point);
            if (index >= 0 && index != m_nCurIndex) {
                ::PostMessageA(owner, WM_CANCELMODE, 0, 0);
                UpdateBar(none, -1);
                m_nCurIndex = index;
                m_bLoop = TRUE;
            }
        }
        m_ptMouse = point;
        break;
    case WM_LBUTTONDOWN:
        // A click on the item whose popup is open closes it. TRUE stops the menu from handling the
        // click as well, and m_bLoop stays off so that it does not reopen.
        if (HitTestOnTrack(point) == m_nCurIndex && m_nCurIndex >= 0) {
            ::PostMessageA(owner, WM_CANCELMODE, 0, 0);
            UpdateBar(button, m_nCurIndex);
            m_bLoop = FALSE;
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

void CMenuBarEx::OnMenuSelect(HMENU hMenu, UINT item)
{
    if (m_nTrackingState != popup)
        return;
    // Right moves on only from an entry without a submenu.
    m_bProcessRightArrow = ::GetSubMenu(hMenu, static_cast<int>(item)) == nullptr;
    // Left moves back only from the item's own top-level popup, never from
    // a cascaded submenu (in MDI frames the bar index is one above the
    // menu position: the child icon comes first).
    HMENU own = nullptr;
    if (IsValidIndex(m_nCurIndex)) {
        CMenuBarButton* buttonItem = dynamic_cast<CMenuBarButton*>(m_arrItem[m_nCurIndex]);
        if (buttonItem)
            own = buttonItem->m_hSubMenu;
        else if (m_pChildIcon && m_arrItem[m_nCurIndex] == m_pChildIcon)
            own = hMenu;  // the child's system menu has no submenus of ours
    }
    // If no popup of the item's own is known, own is null and Left stays with the menu.
    m_bProcessLeftArrow = own != nullptr && hMenu == own;
}

// ---------------------------------------------------------------- keyboard

BOOL CMenuBarEx::TranslateFrameMessage(MSG* msg)
{
    // TRUE means the message is used up here; FALSE lets it go its usual way.
    if (!msg || !m_hWnd)
        return FALSE;
    UINT message = msg->message;
    // A mouse press outside the bar ends any tracking, but the click still reaches its window.
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
        if (msg->hwnd != m_hWnd && m_nTrackingState != none)
            UpdateBar(none, -1);
        return FALSE;
    }
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && message != WM_SYSKEYUP)
        return FALSE;
    // Bit 29 of lParam is the context code, set while Alt is down.
    BOOL altHeld = (msg->lParam & (1 << 29)) != 0;
    UINT key = static_cast<UINT>(msg->wParam);
    // F10 counts as the menu key only on its own, so combinations such as Shift+F10 keep their
    // meaning. GetKeyState is negative while a key is down.
    BOOL f10 = key == VK_F10 && ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_CONTROL) >= 0 && !altHeld;
    if (key == VK_MENU || f10) {
        // Keyboard mode changes on the release, not the press, so Alt with a letter can still act
        // as an access key. The press is used up too, which keeps the system's own menu mode from
        // starting.
        if (message == WM_SYSKEYUP) {
            switch (m_nTrackingState) {
            case none:
                if (m_bIgnoreAltUp) {
                    m_bIgnoreAltUp = FALSE;
                } else {
                    int first = 0;
                    // In MDI frames index 0 is the child's icon, so the search starts after it and
                    // goes to the first visible entry.
                    if (m_bMDIApp)
                        first = GetNextOrPrevButton(0, FALSE);
                    if (IsValidIndex(first))
                        UpdateBar(button, first);
                }
                break;
            case button:
                UpdateBar(none, -1);
                break;
            // Goes through none on purpose: UpdateBar saves the focus only on the step from none
            // to button. The index is copied because the first call resets it.
            case hot: {
                int current = m_nCurIndex;
                UpdateBar(none, -1);
                UpdateBar(button, current);
                break;
            }
            default:
                break;
            }
        }
        return TRUE;
    }
    if (message == WM_SYSKEYUP)
        return FALSE;
    if (m_nTrackingState == button) {
        BOOL horz = IsOrientHorz();
        if (key == VK_ESCAPE) {
            UpdateBar(none, -1);
            return TRUE;
        }
        // The keys that open a popup lie across the bar's direction, those that move along it
        // follow it: Down opens on a horizontal bar, Right on a vertical one.
        BOOL opens = horz ? (key == VK_SPACE || key == VK_UP || key == VK_DOWN)
                          : (key == VK_SPACE || key == VK_LEFT || key == VK_RIGHT);
        if (opens) {
            TrackPopup(m_nCurIndex);
            return TRUE;
        }
        BOOL back = horz ? key == VK_LEFT : key == VK_UP;
        BOOL forth = horz ? key == VK_RIGHT : key == VK_DOWN;
        if (back || forth) {
            int next = GetNextOrPrevButton(m_nCurIndex, back);
            // The arrow key is used up even if there is nowhere to go.
            if (next >= 0)
                UpdateBar(button, next);
            return TRUE;
        }
    }
    // isalnum accepts only values in the range of an unsigned char, hence the limit. Codes of
    // other keys can pass too, such as F1 with 0x70, which is 'p'; MapAccessKey finds no match, as
    // it compares with upper case.
    if ((altHeld || m_nTrackingState == button) && key < 0x100 && isalnum(static_cast<int>(key))) {
        int index = -1;
        if (MapAccessKey(static_cast<char>(key), index)) {
            // Returns the focus before the popup opens, so it is back with its window while the
            // command runs.
            UpdateBar(none, -1);
            TrackPopup(index);
            return TRUE;
        }
        // In keyboard mode a letter that fits no entry is swallowed and the mode goes on. With Alt
        // held it falls through, ends the mode and is passed on.
        if (m_nTrackingState == button && !altHeld)
            return TRUE;
    }
    if (m_nTrackingState == button || m_nTrackingState == popup)
        UpdateBar(none, -1);
    return FALSE;
}

// ---------------------------------------------------------------- MDI

HWND CMenuBarEx::GetActiveChildWnd(BOOL& maximized) const
{
    // Set first, so that maximized is valid on each way out, also without an MDI client or an
    // active child.
    maximized = FALSE;
    if (!m_hWndMDIClient)
        return nullptr;
    BOOL max = FALSE;
    HWND child = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max)));
    maximized = child ? max : FALSE;
    return child;
}

void CMenuBarEx::CheckActiveChildWndMaximized()
{
    if (!m_pChildIcon || !m_pChildButtons)
        return;
    BOOL maximized = FALSE;
    GetActiveChildWnd(maximized);
    // Refreshes the bar only on a real change, so it can be called often at little cost.
    if (maximized == m_bChildMaximized)
        return;
    m_bChildMaximized = maximized;
    m_pChildIcon->UpdateVisibility(maximized);
    m_pChildButtons->UpdateVisibility(maximized);
    RefreshBar();
}

void CMenuBarEx::OnSetMenu(HMENU hMenu, HMENU hWindowMenu)
{
    BOOL maximized = FALSE;
    HWND active = GetActiveChildWnd(maximized);
    if (active != m_hWndActiveChild) {
        m_hWndActiveChild = active;
        if (m_pChildIcon)
            m_pChildIcon->UpdateVisibility(maximized);
    }
    // Children that share a menu need no rebuild of the items when the active one changes.
    if (hMenu == m_hMenu)
        return;
    LoadMenuA(hMenu, hWindowMenu);
    // The frame must not show its own menu beside the bar.
    if (CWnd* frame = OwnerFrame())
        ::SetMenu(frame->GetSafeHwnd(), nullptr);
}

HMENU CMenuBarEx::LoadMenuA(HMENU hMenu, HMENU hWindowMenu)
{
    CWnd* frame = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent();
    // The frame's menu is removed by a posted message, after the current call has finished. The
    // window travels in wParam, and OnSetMenuNull checks that it still exists by then.
    if (frame && ::GetMenu(frame->GetSafeHwnd()))
        PostMessage(MB_SET_MENU_NULL, reinterpret_cast<WPARAM>(frame->GetSafeHwnd()));
    HMENU previous = m_hMenu;
    m_hMenu = hMenu;
    InitItems();
    if (hMenu) {
        m_hWindowMenu = hWindowMenu;
        RefreshBar();
    }
    // The old handle goes back to the caller; it is not destroyed here.
    return previous;
}

LRESULT CMenuBarEx::OnSetMenuNull(WPARAM wParam, LPARAM)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    if (::IsWindow(window))
        ::SetMenu(window, nullptr);
    return 0;
}

LRESULT CMenuBarEx::OnSettingChange(WPARAM, LPARAM)
{
    // Without new fonts the sizes stand. Otherwise the items are rebuilt, since each button
    // measures its text when it is made, and the frame lays out its bars again.
    if (!InitGlobalFont(TRUE))
        return 0;
    InitItems();
    if (CWnd* top = TopFrame())
        if (top->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            static_cast<CFrameWnd*>(top)->RecalcLayout();
    return 0;
}

// Rebuilds the list of open children at the end of the window menu each time it opens.
void CMenuBarEx::OnInitMenuPopup(CMenu* popup, UINT, BOOL)
{
    if (!popup || !m_hWndMDIClient)
        return;
    HMENU menu = popup->GetSafeHmenu();
    int count = ::GetMenuItemCount(menu);
    BOOL needSeparator = TRUE;
    for (int i = 0; i < count; ++i) {
        UINT id = ::GetMenuItemID(menu, i);
        if (id >= AFX_IDM_FIRST_MDICHILD) {
            // An old list was found, so the separator above it is still there and no second one is
            // added.
            needSeparator = FALSE;
            // Removes from the end backwards, since each removal moves the later positions down.
            for (int j = count - 1; j >= i; --j)
                ::RemoveMenu(menu, static_cast<UINT>(j), MF_BYPOSITION);
            break;
        }
    }
    BOOL maximized = FALSE;
    HWND active = GetActiveChildWnd(maximized);
    // The MDI client numbers its children without gaps from AFX_IDM_FIRST_MDICHILD, so the first
    // missing id ends the list.
    for (UINT id = AFX_IDM_FIRST_MDICHILD;; ++id) {
        HWND child = ::GetDlgItem(m_hWndMDIClient, static_cast<int>(id));
        if (!child)
            break;
        if (needSeparator) {
            ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            needSeparator = FALSE;
        }
        // The first child gets number 1. The numbers 1 to 9 serve as access keys, and a tenth
        // child leads to the "More windows" entry instead.
        int n = static_cast<int>(id - (AFX_IDM_FIRST_MDICHILD - 1));
        if (n >= 10) {
            ::AppendMenuA(menu, MF_STRING, id, "&More windows...");
            break;
        }
        // Longer titles are cut to 255 characters and the terminator.
        char title[256] = "";
        ::GetWindowTextA(child, title, sizeof(title));
        CString text;
        text.Format("&%d %s", n, title);
        ::AppendMenuA(menu, MF_STRING | (child == active ? MF_CHECKED : 0), id, text);
    }
}

// ---------------------------------------------------------------- OLE routing

HWND CMenuBarEx::GetCmdSentOleWnd()
{
    // Frame (an MDI frame's active child), its document, the container's
    // item active in place there, and that item's window; any missing link
    // answers none. The program's own frames show no container documents.
    CWnd* owner = GetOwner();
    if (!owner)
        owner = GetParent();
    CFrameWnd* frame = dynamic_cast<CFrameWnd*>(owner);
    if (frame && m_bMDIApp)
        frame = dynamic_cast<CFrameWnd*>(frame->GetActiveFrame());
    if (!frame)
        return nullptr;
    COleDocument* document = dynamic_cast<COleDocument*>(frame->GetActiveDocument());
    COleClientItem* item = document ? document->GetInPlaceActiveItem(frame) : nullptr;
    CWnd* window = item ? item->GetInPlaceWindow() : nullptr;
    return window ? window->GetSafeHwnd() : nullptr;
}

HWND CMenuBarEx::OleMenuDescriptor(BOOL& send, UINT msg, WPARAM, LPARAM)
{
    // Set before any return: the caller posts commands and sends the other messages, whose
    // handling must be finished before the menu goes on.
    send = msg != WM_COMMAND;
    if (msg != WM_COMMAND && msg != WM_INITMENU && msg != WM_INITMENUPOPUP && msg != WM_MENUSELECT)
        return nullptr;
    HWND ole = GetCmdSentOleWnd();
    if (!ole)
        return nullptr;
    if (msg == WM_COMMAND) {
        // A command arrives after the popup has closed, so the kept statics decide here and not
        // m_nCurIndex. In MDI frames the icon (0), the first entry (1) and the window menu stay
        // with the container, otherwise entry 0 alone; the rest goes to the active object.
        BOOL container = m_bMDIApp ? (s_nTrackingIndex == 0 || s_nTrackingIndex == 1 || s_bTrackingWindowMenu)
                                   : s_nTrackingIndex == 0;
        return container ? nullptr : ole;
    }
    // While the popup is open m_nCurIndex is current and can be used directly.
    if (m_nTrackingState != popup)
        return nullptr;
    BOOL container = m_bMDIApp ? (m_nCurIndex == 0 || m_nCurIndex == 1 || s_bTrackingWindowMenu) : m_nCurIndex == 0;
    return container ? nullptr : ole;
}

// ---------------------------------------------------------------- hooks

LRESULT CMenuBarFrameHook::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    CMenuBarEx* bar = m_pMenuBar;
    if (bar && bar->GetSafeHwnd()) {
        BOOL send = FALSE;
        // A message that belongs to the active object ends here; neither the bar nor the frame
        // sees it.
        if (HWND ole = bar->OleMenuDescriptor(send, msg, wParam, lParam)) {
            if (send)
                return ::SendMessageA(ole, msg, wParam, lParam);
            return ::PostMessageA(ole, msg, wParam, lParam);
        }
        switch (msg) {
        case WM_SETTINGCHANGE:
        case WM_SYSCOLORCHANGE:
            bar->OnSettingChange(wParam, lParam);
            break;
        case WM_NCACTIVATE:
            bar->OnFrameNcActivate(static_cast<BOOL>(wParam));
            break;
        case WM_INITMENUPOPUP:
            // A nonzero high word would mean a system menu. The list of children goes into the
            // window menu alone.
            if (reinterpret_cast<HMENU>(wParam) == bar->m_hWindowMenu && HIWORD(lParam) == 0) {
                CMenu menu;
                // The CMenu only borrows the handle: without Detach its destructor would destroy
                // the window menu.
                menu.Attach(reinterpret_cast<HMENU>(wParam));
                bar->OnInitMenuPopup(&menu, LOWORD(lParam), FALSE);
                menu.Detach();
            }
            break;
        case WM_MENUSELECT:
            bar->OnMenuSelect(reinterpret_cast<HMENU>(lParam), LOWORD(wParam));
            break;
        default:
            if (msg == CMenuBarEx::WM_GETMENU)
                return reinterpret_cast<LRESULT>(bar->m_hMenu);
            break;
        }
    }
    return CSubWnd::WindowProc(msg, wParam, lParam);
}

LRESULT CMenuBarClientHook::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_pMenuBar && m_pMenuBar->GetSafeHwnd()) {
        // Kept from the MDI client, which would otherwise put the menu on the frame itself. A null
        // wParam changes nothing, and the result 0 names no previous menu.
        if (msg == WM_MDISETMENU) {
            if (wParam)
                m_pMenuBar->OnSetMenu(reinterpret_cast<HMENU>(wParam), reinterpret_cast<HMENU>(lParam));
            return 0;
        }
        if (msg == WM_MDIREFRESHMENU)
            return 0;
    }
    return CSubWnd::WindowProc(msg, wParam, lParam);
}
