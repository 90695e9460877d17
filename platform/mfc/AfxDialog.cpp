/*
 * Runs modal and modeless dialogs from templates and moves data between their controls and the
 * object. A modal run disables the owner, creates the window as a modeless dialog and pumps
 * messages until EndDialog clears the continue flag; then the owner is enabled, the window
 * destroyed and the stored result returned. Both filling the controls and confirming with OK pass
 * through UpdateData, where a CUserException means that the exchange failed. A template may come
 * from memory or from a resource.
 */
#include "afxdialog.h"

#include <stdio.h>

#include "afximpl.h"
#include "afxmt.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {
namespace afx_dialog {

void ReportDialogEscape(const char* what)
{
    char text[128];
    _snprintf(text, sizeof(text) - 1, "%s left OnInitDialog; the dialog was destroyed\n", what);
    text[sizeof(text) - 1] = 0;
    OutputDebugStringA(text);
    fputs(text, stderr);
}

LPCDLGTEMPLATEA FindTemplate(HINSTANCE module, const char* name)
{
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(5));  // RT_DIALOG
    if (info == nullptr)
        return nullptr;
    HGLOBAL block = LoadResource(module, info);
    // The locked memory belongs to the module, so nobody frees it; it stays valid while the module
    // is loaded.
    return block ? static_cast<LPCDLGTEMPLATEA>(LockResource(block)) : nullptr;
}

}  // namespace afx_dialog
}  // namespace

// ---------------------------------------------------------------------------
// Data exchange

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND control = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id);
    // A missing control ends the whole exchange, since Fail throws and does not return.
    if (control == nullptr)
        Fail();
    // Holds the control's window handle, not its numeric id.
    m_idLastControl = control;
    return control;
}

void CDataExchange::Fail()
{
    // UpdateData catches exactly this type and turns it into FALSE; other exceptions pass through
    // to its caller.
    throw new CUserException;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // The exchange runs again on each UpdateData, so a control attached the first time is left
    // alone.
    if (control.GetSafeHwnd() != nullptr)
        return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(hwnd))
        dx->Fail();
}

// ---------------------------------------------------------------------------
// Creation

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent)
{ }

CDialog::CDialog(const char* templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent)
{
    // A numeric template id can be packed into the name pointer; it then serves as the help id
    // too.
    if (IS_INTRESOURCE(templateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
}

LPCDLGTEMPLATEA CDialog::LoadTemplate(HINSTANCE* module) const
{
    *module = AfxGetResourceHandle();
    // A template in memory wins over a named one. A name is sought first in the resource module
    // and then in the layer's own, and *module tells the caller which one applied.
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (m_lpszTemplateName == nullptr)
        return nullptr;
    if (LPCDLGTEMPLATEA found = afx_dialog::FindTemplate(*module, m_lpszTemplateName))
        return found;
    *module = AfxGetInstanceHandle();
    return afx_dialog::FindTemplate(*module, m_lpszTemplateName);
}

BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATEA dlgTemplate, HWND parent, HINSTANCE module)
{
    // An object holds one window at a time, so a second creation is refused while the first window
    // exists.
    if (m_hWnd != nullptr || dlgTemplate == nullptr)
        return FALSE;
    // The system's dialog class is not the layer's: the window is subclassed
    // at creation, before WM_INITDIALOG.
    AfxCreateScope scope(this, true);
    HWND hwnd = CreateDialogIndirectParamA(module, dlgTemplate, parent, &CDialog::DialogProc, 0);
    scope.End();
    return hwnd != nullptr;
}

BOOL CDialog::Create(const char* templateName, CWnd* parent)
{
    m_lpszTemplateName = templateName;
    if (IS_INTRESOURCE(templateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    // Cleared because LoadTemplate would otherwise prefer an earlier in-memory template to the new
    // name.
    m_lpDialogTemplate = nullptr;
    m_pParentWnd = parent;
    HINSTANCE module = nullptr;
    LPCDLGTEMPLATEA dlgTemplate = LoadTemplate(&module);
    return CreateFromTemplate(dlgTemplate, parent->GetSafeHwnd(), module);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA dlgTemplate, CWnd* parent)
{
    m_pParentWnd = parent;
    return CreateFromTemplate(dlgTemplate, parent->GetSafeHwnd(), AfxGetResourceHandle());
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA dlgTemplate, CWnd* parent)
{
    // Only the pointer is kept, so the caller must keep the template alive until DoModal has
    // loaded it and created the window.
    m_lpDialogTemplate = dlgTemplate;
    // A null parent leaves the one given earlier in place.
    if (parent)
        m_pParentWnd = parent;
    return dlgTemplate != nullptr;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    // Every other message reached the object through its subclassed window
    // procedure already; the system's dialog procedure asks here only for
    // its default behaviour.
    if (message != WM_INITDIALOG)
        return FALSE;
    CDialog* dialog = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hwnd));
    if (dialog == nullptr)
        return TRUE;
    // Nothing may unwind into the system's dialog code.
    try {
        // TRUE lets the system set the initial focus; FALSE means that the handler has placed it.
        return dialog->OnInitDialog();
    } catch (CException* e) {
        afx_dialog::ReportDialogEscape("A class-layer exception");
        e->Delete();
    } catch (...) {
        afx_dialog::ReportDialogEscape("An exception");
    }
    ::DestroyWindow(hwnd);
    return FALSE;
}

// ---------------------------------------------------------------------------
// Modal run

INT_PTR CDialog::DoModal()
{
    HINSTANCE module = nullptr;
    LPCDLGTEMPLATEA dlgTemplate = LoadTemplate(&module);
    // Leaves before the owner is touched, so a failure here has nothing to undo.
    if (dlgTemplate == nullptr || m_hWnd != nullptr)
        return -1;

    HWND owner = nullptr;
    GetSafeOwner(m_pParentWnd, &owner);
    BOOL enableOwner = FALSE;
    // An owner that is already disabled is left so: some outer dialog may have disabled it, and
    // enabling it at the end would open it too early.
    if (owner && owner != ::GetDesktopWindow() && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = TRUE;
    }

    // The result if creation fails or the window is destroyed without EndDialog.
    m_nModalResult = -1;
    m_bContinueModal = TRUE;  // EndDialog from OnInitDialog ends the loop before it starts
    if (CreateFromTemplate(dlgTemplate, owner, module)) {
        // A template without WS_VISIBLE stays hidden until the first idle turn, so the dialog
        // appears once its pending messages are handled.
        DWORD flags = (GetStyle() & WS_VISIBLE) ? 0 : MLF_SHOWONIDLE;
        RunModalLoop(flags);
    }
    m_bContinueModal = FALSE;

    // Hide first, so giving the owner back its activation does not flash
    // the dialog.
    if (m_hWnd != nullptr)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    // The owner must be enabled before the dialog is destroyed, or the system would have to
    // activate some other window.
    if (enableOwner)
        ::EnableWindow(owner, TRUE);
    if (owner && m_hWnd && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    // The handle is already null if the window was destroyed during the loop.
    if (m_hWnd != nullptr)
        DestroyWindow();
    return m_nModalResult;
}

int CDialog::RunModalLoop(DWORD flags)
{
    // The flag tells key routing that this window runs a modal loop.
    struct ModalFlag {
        UINT& flags;
        explicit ModalFlag(UINT& f) : flags(f) { flags |= WF_MODALLOOP; }
        // Clears the flag on each way out, exceptions included. It refers to m_nFlags, so the
        // dialog object must outlive the loop.
        ~ModalFlag() { flags &= ~WF_MODALLOOP; }
    } modalFlag(m_nFlags);
    BOOL showOnIdle = (flags & MLF_SHOWONIDLE) != 0;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    MSG msg;
    // Destroying the window ends the loop as well, even if EndDialog was not called.
    while (ContinueModal() && m_hWnd != nullptr) {
        // Idle: the queue is empty.
        while (ContinueModal() && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (showOnIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showOnIdle = FALSE;
            }
            // The owner hears of each idle turn, as it does from the system's own modal dialogs,
            // unless the flags forbid it.
            if (!(flags & MLF_NOIDLEMSG) && owner)
                ::SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            // Temporary wrapper objects go at each idle turn, so none may be kept beyond the
            // message that fetched it. In the wait below, MWMO_INPUTAVAILABLE counts input that a
            // peek has already seen; without it the loop could sleep with messages queued.
            AfxDeleteTempObjects();
            ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        // The idle work may have ended the dialog; GetMessageA would then block or take a message
        // meant for the outer loop.
        if (!ContinueModal())
            break;
        // Zero means WM_QUIT and -1 an error; both end the dialog with -1.
        if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            // The program is ending: leave, and let the enclosing loop see it.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_bContinueModal = FALSE;
            m_nModalResult = -1;
            break;
        }
        CWinThread* thread = AfxGetThread();
        // A message taken here has been fully handled, for example as dialog navigation, so
        // dispatching it too would act on it twice.
        BOOL taken = thread ? thread->PreTranslateMessage(&msg) : AfxPreTranslateWindows(&msg);
        if (!taken) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // Keyboard use before the first idle turn shows the window too.
        if (showOnIdle && (msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYDOWN)) {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            showOnIdle = FALSE;
        }
    }
    return m_nModalResult;
}

void CDialog::EndModalLoop(int result)
{
    m_nModalResult = result;
    // Once the flag is down, a further call only replaces the stored result and posts nothing.
    if (m_bContinueModal) {
        m_bContinueModal = FALSE;
        if (m_hWnd)
            PostMessage(WM_NULL);  // wakes the loop
    }
}

void CDialog::EndDialog(int result)
{
    // The flag tells a running modal dialog from a modeless one, whose window the caller must
    // still destroy.
    if (m_bContinueModal) {
        EndModalLoop(result);
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);  // a modeless dialog only hides
    }
}

// ---------------------------------------------------------------------------
// Handlers

BOOL CDialog::OnInitDialog()
{
    // FALSE copies from the object to the controls, so members must be set before the dialog is
    // created.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed exchange leaves the dialog open for the user to correct the input.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        // Members exchanged before a failure keep their new values, since nothing is rolled back.
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (m_hWnd == nullptr)
        return FALSE;
    bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                 (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
    // Only keyboard and mouse messages for this dialog or its child windows go on.
    // IsDialogMessageA then handles Tab and the arrows, and turns Enter and Esc into commands such
    // as IDOK and IDCANCEL.
    if (!input || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return FALSE;
    return ::IsDialogMessageA(m_hWnd, msg);
}
