/*
 * Wraps the system tooltip control and keeps the per-thread state that owns a tooltip. The tool
 * methods fill a TOOLINFOA in one shared way and send it to the control. Window and id together
 * identify a tool, so the pair used to add it must be given again to change or delete it.
 */
#include "afxcmn.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    // Registers the tooltip window class, without which CreateEx could not find it.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

void CToolTipCtrl::FillTool(TOOLINFOA* info, CWnd* wnd, UINT_PTR id) const
{
    *info = {};
    info->cbSize = sizeof *info;
    info->hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    info->uId = id;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, const char* text, const RECT* rect, UINT_PTR id)
{
    TOOLINFOA info;
    FillTool(&info, wnd, id);
    // The control subclasses the tool's window to see its mouse messages, so the program need not
    // relay them.
    info.uFlags = TTF_SUBCLASS;
    if (rect) {
        info.rect = *rect;
    } else if (wnd) {
        ::GetClientRect(wnd->GetSafeHwnd(), &info.rect);
    }
    // With null text the control asks for the text by notification each time it needs it.
    info.lpszText = const_cast<char*>(text ? text : LPSTR_TEXTCALLBACKA);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id)
{
    TOOLINFOA info;
    FillTool(&info, wnd, id);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id)
{
    TOOLINFOA info;
    FillTool(&info, wnd, id);
    info.lpszText = const_cast<char*>(text);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

AFX_MODULE_THREAD_STATE::~AFX_MODULE_THREAD_STATE()
{
    // The window must go while its object still exists.
    if (m_pToolTip && m_pToolTip->GetSafeHwnd())
        m_pToolTip->DestroyWindow();
    delete m_pToolTip;
}

AFX_MODULE_THREAD_STATE* AfxGetModuleThreadState()
{
    // Built on a thread's first call and destroyed when that thread ends, so the pointer must not
    // outlive the thread.
    thread_local AFX_MODULE_THREAD_STATE state;
    return &state;
}
