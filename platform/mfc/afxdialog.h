#ifndef CORVANE_AFXDIALOG_H
#define CORVANE_AFXDIALOG_H
// Dialogs: CDialog over a dialog template (a resource of the resource module
// or a template in memory), modal through its own message loop or modeless,
// and the data exchange that ties its controls to objects (DDX_Control).
// The dialog window is subclassed to the layer's window procedure when it is
// created, so its message map sees every message before the system's dialog
// procedure; OnInitDialog runs from WM_INITDIALOG.
#include "afxwin.h"

class CDialog;

// Flags of CDialog::RunModalLoop.
enum {
    MLF_NOIDLEMSG = 0x0001,   // no WM_ENTERIDLE to the owner
    MLF_NOKICKIDLE = 0x0002,  // kept for callers; the loop does no idle work of its own
    MLF_SHOWONIDLE = 0x0004,  // shows the window when the queue first runs empty
};

// One pass of data exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) { }

    // The control's window; Fail when the dialog has no control of that id.
    HWND PrepareCtrl(int id);
    // Ends the exchange: UpdateData answers FALSE.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;          // not owned
    HWND m_idLastControl = nullptr;
};

// Ties a control of the dialog to a window object once: the object
// subclasses the control the first time (its messages reach the object's map).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
    DECLARE_MESSAGE_MAP()
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(const char* templateName, CWnd* parent = nullptr);

    // Modeless: creates the dialog from its template (resource name or id);
    // TRUE when the window exists. The window shows when the template says
    // WS_VISIBLE. A dialog that deletes itself does so in PostNcDestroy.
    virtual BOOL Create(const char* templateName, CWnd* parent = nullptr);
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr)
    {
        return Create(MAKEINTRESOURCEA(templateId), parent);
    }
    virtual BOOL CreateIndirect(LPCDLGTEMPLATEA dlgTemplate, CWnd* parent = nullptr);
    // Makes DoModal use a template in memory (not owned; it must outlive DoModal).
    BOOL InitModalIndirect(LPCDLGTEMPLATEA dlgTemplate, CWnd* parent = nullptr);

    // Modal: creates the dialog owned by the parent's top-level window (the
    // main window when none is given), disables that owner, runs the modal
    // loop until EndDialog, destroys the window and answers EndDialog's
    // value; -1 when the dialog could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();  // exchanges data to the controls; TRUE: default focus
    virtual void OnOK();          // takes the data back; ends with IDOK when that succeeds
    virtual void OnCancel();      // ends with IDCANCEL
    virtual void DoDataExchange(CDataExchange*) { }
    // Runs DoDataExchange; FALSE when it failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The modal loop: dispatches this thread's messages while ContinueModal
    // answers TRUE; answers the result given to EndModalLoop. A WM_QUIT ends
    // it with -1 and is posted again for the enclosing loop.
    virtual int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal() { return m_bContinueModal; }
    virtual void EndModalLoop(int result);

    // Keyboard input of the dialog and its controls goes through
    // IsDialogMessage (tab, arrows, Enter, Escape).
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
    DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }
    void GotoDlgCtrl(CWnd* control) { SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->GetSafeHwnd()), 1); }
    void NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 1, 0); }

    const char* m_lpszTemplateName = nullptr;  // resource name or MAKEINTRESOURCE id; not owned
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;  // not owned

    // The dialog procedure behind the system's dialog class; not for callers.
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The template of m_lpszTemplateName (or the one given in memory) and
    // the module that holds it; null when there is none.
    LPCDLGTEMPLATEA LoadTemplate(HINSTANCE* module) const;
    BOOL CreateFromTemplate(LPCDLGTEMPLATEA dlgTemplate, HWND parent, HINSTANCE module);

    LPCDLGTEMPLATEA m_lpDialogTemplate = nullptr;  // not owned
    int m_nModalResult = -1;
    BOOL m_bContinueModal = FALSE;
};

// A view made from a dialog template: a child window whose controls come
// from the template, laid out by its owner, that scrolls its contents over a
// total size (MM_TEXT units, pixels) when the client area is smaller. Create
// builds it as a child with the given style, rectangle and id and sends it
// WM_INITIALUPDATE (OnInitialUpdate: the data exchange to the controls).
// Enter and Escape do not end it.
#ifndef WM_INITIALUPDATE
#define WM_INITIALUPDATE 0x0364
#endif

class CCreateContext;

class CFormView : public CDialog {
    DECLARE_DYNAMIC(CFormView)
    DECLARE_MESSAGE_MAP()
public:
    explicit CFormView(UINT templateId);
    explicit CFormView(const char* templateName);

    BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    using CDialog::Create;

    virtual void OnInitialUpdate();
    // The scrolled area (map mode MM_TEXT only); bars follow the client size.
    void SetScrollSizes(int mapMode, SIZE total);
    CSize GetTotalSize() const { return m_totalSize; }
    CPoint GetScrollPosition() const;
    // Scrolls so that the point of the contents is at the top left.
    void ScrollToPosition(POINT point);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
    void UpdateBars();
    void ScrollBar(int bar, UINT code);

    CSize m_totalSize;
    CPoint m_scrolled;  // the contents' offset now applied
    BOOL m_bInBars = FALSE;
};

#endif
