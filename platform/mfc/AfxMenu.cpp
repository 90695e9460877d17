// CMenu over a real HMENU.
#include "afxmenu.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::~CMenu()
{
    DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu)
{
    if (menu == nullptr)
        return FALSE;
    DestroyMenu();
    m_hMenu = menu;
    return TRUE;
}

// The caller becomes responsible for the menu; with m_hMenu null, the destructor has nothing left
// to destroy.
HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    BOOL done = ::DestroyMenu(m_hMenu);
    // The handle is dropped even if the call failed, so it is not destroyed twice.
    m_hMenu = nullptr;
    return done;
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
    // Ask the length first so that no label is cut.
    int length = ::GetMenuStringA(m_hMenu, id, nullptr, 0, flags);
    if (length <= 0) {
        text.Empty();
        return 0;
    }
    // The length leaves out the terminating null, hence the extra character here and in the second
    // call.
    char* buffer = text.GetBuffer(length + 1);
    int n = ::GetMenuStringA(m_hMenu, id, buffer, length + 1, flags);
    text.ReleaseBuffer(n > 0 ? n : 0);
    return n;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* exclude) const
{
    TPMPARAMS params = {sizeof(params), {}};
    if (exclude != nullptr)
        params.rcExclude = *exclude;
    // With TPM_RETURNCMD in flags the result is the chosen command's id, not a plain success
    // value.
    return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner->GetSafeHwnd(), exclude != nullptr ? &params : nullptr);
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) { }

void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) { }
