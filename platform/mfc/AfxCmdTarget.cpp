/*
 * Finds handlers for messages and commands by walking an object's chain of message maps towards
 * the root, and sets the state of the menu items and controls that stand for commands. Both
 * routing methods test entries with the same matching rule and call the handler through the
 * entry's dispatch pointer. A message or command handler may decline by clearing the handled flag
 * in the call record, and the search then goes on. State updates use the same route: the CCmdUI
 * object travels as the extra argument, and the handler calls back into it.
 */
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// The root of every map chain: no entries, no base.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The walking loops have no entry count and stop only at AfxEntryEnd, so an entry array must
    // finish with this marker.
    static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntryEnd, 0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// Which arguments count depends on the kind: plain messages compare the message number, commands
// and notifications the code and id, reflected ones no id.
BOOL CCmdTarget::EntryMatches(const AFX_MSGMAP_ENTRY& e, UINT kind, UINT message, UINT code, UINT id)
{
    switch (kind) {
    case AfxEntryMessage:
        // A plain message also matches registered-message entries and, for
        // the WM_CTLCOLOR... family, the colour entry.
        if (e.nKind == AfxEntryMessage)
            return e.nMessage == message;
        // The entry points to the message number, because registered messages get theirs at run
        // time. Zero is refused so that WM_NULL cannot match a variable that still holds 0.
        if (e.nKind == AfxEntryRegistered)
            return e.pnRegistered && *e.pnRegistered == message && message != 0;
        // The seven WM_CTLCOLOR messages have consecutive numbers, so one colour entry serves the
        // whole range.
        if (e.nKind == AfxEntryCtlColor)
            return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
        return FALSE;
    case AfxEntryCommand:
    case AfxEntryUpdateUI:
    case AfxEntryNotify:
        // The id range includes both ends: an entry for 100 to 105 takes 103 and 105 but not 106.
        // An entry for a single id needs nID and nLastID equal.
        return e.nKind == kind && e.nCode == code && id >= e.nID && id <= e.nLastID;
    // Reflected kinds run on the control that sent the notification, so there is no id to compare.
    case AfxEntryReflectCommand:
    case AfxEntryReflectNotify:
        return e.nKind == kind && e.nCode == code;
    case AfxEntryReflectCtlColor:
        return e.nKind == kind;
    case AfxEntryReflectMessage:
        return e.nKind == kind && e.nMessage == message;
    default:
        return FALSE;
    }
}

BOOL CCmdTarget::DispatchMapEntry(const AFX_MSGMAP_ENTRY* entry, AfxMsgCall& call, LRESULT* result)
{
    // Set again before each call, since an earlier handler that declined has left it FALSE in the
    // shared record.
    call.handled = TRUE;
    LRESULT r = entry->pfnDispatch(this, call);
    if (!call.handled)
        return FALSE;
    if (result)
        *result = r;
    return TRUE;
}

BOOL CCmdTarget::DispatchMapMessage(UINT kind, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Gives handlers a valid place to write through call.result even when the caller wants no
    // result.
    LRESULT local = 0;
    if (result == nullptr)
        result = &local;
    AfxMsgCall call = {message, wParam, lParam, 0, nullptr, result, TRUE};
    UINT code = 0;
    if (kind == AfxEntryReflectNotify || kind == AfxEntryNotify) {
        // For both notify kinds lParam must point to a live NMHDR, since it is read here without a
        // test.
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        code = header->code;
        call.id = static_cast<UINT>(header->idFrom);
        call.extra = header;
    } else if (kind == AfxEntryReflectCommand) {
        // The high word is the notification code and the low word the control id: 0x03000065 gives
        // code 0x300 and id 0x65.
        code = HIWORD(wParam);
        call.id = LOWORD(wParam);
    }
    // The object's own map comes first and base maps follow, so a derived handler wins over one it
    // replaces.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nKind != AfxEntryEnd; ++e) {
            if (!EntryMatches(*e, kind, message, code, call.id))
                continue;
            // A handler that declines does not end the search; later entries and base maps still
            // get their turn.
            if (DispatchMapEntry(e, call, result))
                return TRUE;
        }
    }
    return FALSE;
}

// With handlerInfo given, only asks whether a handler exists (nothing is called).
BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    UINT kind = AfxEntryCommand;
    UINT matchCode = static_cast<UINT>(code);
    // Update requests are matched with code 0, so an update entry must hold 0 in nCode to be
    // found.
    if (static_cast<UINT>(code) == CN_UPDATE_COMMAND_UI) {
        kind = AfxEntryUpdateUI;
        matchCode = 0;
    }
    AfxMsgCall call = {WM_COMMAND, MAKEWPARAM(id, code), 0, id, extra, nullptr, TRUE};
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nKind != AfxEntryEnd; ++e) {
            if (!EntryMatches(*e, kind, WM_COMMAND, matchCode, id))
                continue;
            if (kind == AfxEntryUpdateUI) {
                CCmdUI* ui = static_cast<CCmdUI*>(extra);
                // Cleared before the call so that only this handler can set it. If it does, the
                // result is FALSE and the caller may route further, but this walk still ends at
                // the first match.
                if (ui)
                    ui->m_bContinueRouting = FALSE;
                e->pfnDispatch(this, call);
                return ui == nullptr || !ui->m_bContinueRouting;
            }
            // Tested before the dispatch, so a command handler that would decline when called
            // still counts as present.
            if (handlerInfo)
                return TRUE;
            if (DispatchMapEntry(e, call, nullptr))
                return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// CCmdUI

void CCmdUI::Enable(BOOL on)
{
    if (m_hMenu) {
        ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        // Move the focus away from a control about to be disabled.
        if (!on && ::GetFocus() == m_pOther->m_hWnd) {
            // This must come before the window is disabled: a disabled window that keeps the focus
            // would leave the keyboard without effect.
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent)
                ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        ::EnableWindow(m_pOther->m_hWnd, on);
    }
    // DoUpdate reads this to learn that a handler has already decided the state.
    m_bEnableChanged = TRUE;
}

// A menu item knows only on and off, so any nonzero value ticks it. A button gets the value
// unchanged, so 2 puts a three-state box in its indeterminate state.
void CCmdUI::SetCheck(int check)
{
    if (m_hMenu) {
        ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
}

void CCmdUI::SetRadio(BOOL on)
{
    if (m_hMenu) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        // Type and state are read first and written back, so the item's other bits survive the
        // change.
        info.fMask = MIIM_FTYPE | MIIM_STATE;
        ::GetMenuItemInfoA(m_hMenu, m_nIndex, TRUE, &info);
        info.fType |= MFT_RADIOCHECK;
        info.fState = on ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
        ::SetMenuItemInfoA(m_hMenu, m_nIndex, TRUE, &info);
    } else {
        SetCheck(on ? 1 : 0);
    }
}

void CCmdUI::SetText(const char* text)
{
    if (m_hMenu) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        // MIIM_STRING limits the change to the text; the item's id, state and submenu stay as they
        // are.
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<char*>(text ? text : "");
        ::SetMenuItemInfoA(m_hMenu, m_nIndex, TRUE, &info);
    } else if (m_pOther) {
        ::SetWindowTextA(m_pOther->m_hWnd, text ? text : "");
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    // Id 0, as on a separator, or a missing target counts as handled, so nothing is greyed.
    if (m_nID == 0 || target == nullptr)
        return TRUE;
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    // A handler that called Enable has the last word, even if it then asked for routing to
    // continue.
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        // Greyed unless some handler would take the command itself.
        if (!target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, this))
            Enable(FALSE);
    }
    return handled;
}
