/*
 * Runs the common control's Customize dialog for this bar and answers its notifications.
 * SetToolBarInfoForCustomization must come first, once the buttons are in place: it records the
 * table that the button-info handlers serve by index and that Reset rebuilds the bar from.
 * OnCustomize then creates a helper window object and sets a thread hook, through which CBTProc
 * attaches the object to the dialog, so that its WM_INITDIALOG handler can add lists. When the
 * dialog closes, OnCustomize posts a changed icon size to the dock site.
 */
#include "CBCT_ToolBar.h"

#include "BaseRes.h"
#include "CBCT_ApplicationApp.h"

// Static because the hook callback gets no object pointer; the pair serves one customisation at a
// time.
CBCT_ToolCustomDlg* CBCT_ToolBar::m_pCustomizeDlg = nullptr;
HHOOK CBCT_ToolBar::m_hCBTHook = nullptr;

BEGIN_MESSAGE_MAP(CBCT_ToolBar, CToolBar)
ON_WM_ERASEBKGND()
ON_MESSAGE(TB_CUSTOMIZE, OnCustomize)
ON_NOTIFY_REFLECT(TBN_GETBUTTONINFOA, OnToolBarGetButtonInfo)
ON_NOTIFY_REFLECT(TBN_GETBUTTONINFOW, OnToolBarGetButtonInfoW)
ON_NOTIFY_REFLECT(TBN_BEGINADJUST, OnToolBarBeginAdjust)
ON_NOTIFY_REFLECT(TBN_ENDADJUST, OnToolBarEndAdjust)
ON_NOTIFY_REFLECT(TBN_TOOLBARCHANGE, OnToolBarChange)
ON_NOTIFY_REFLECT(TBN_CUSTHELP, OnToolBarCustomHelp)
ON_NOTIFY_REFLECT(TBN_RESET, OnToolBarReset)
ON_NOTIFY_REFLECT(TBN_QUERYINSERT, OnToolBarQueryInsert)
ON_NOTIFY_REFLECT(TBN_QUERYDELETE, OnToolBarQueryDelete)
ON_NOTIFY_REFLECT(TBN_INITCUSTOMIZE, OnInitCustomize)
END_MESSAGE_MAP()

BOOL CBCT_ToolBar::OnEraseBkgnd(CDC* dc)
{
    if (dc == nullptr)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc->GetSafeHdc(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

void CBCT_ToolBar::SetToolBarInfoForCustomization(const CArray<CToolBarButtonInfo, const CToolBarButtonInfo&>* extra)
{
    m_arrButtonInfo.RemoveAll();
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CToolBarButtonInfo info = {};
        SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&info.tbButton));
        if (!(info.tbButton.fsStyle & BTNS_SEP) && info.tbButton.idCommand) {
            CString text;
            if (text.LoadString(static_cast<UINT>(info.tbButton.idCommand))) {
                // A string "Open a file\nOpen" has its newline at index 11, so Mid(12) leaves
                // "Open"; a string without one is taken whole.
                int newline = text.ReverseFind('\n');
                info.strText = newline >= 0 ? text.Mid(newline + 1) : text;
            }
        }
        // The bar's own buttons come back on Reset, while extra entries bring their own flag.
        info.bInitiallyVisible = TRUE;
        m_arrButtonInfo.Add(info);
    }
    if (extra)
        for (INT_PTR i = 0; i < extra->GetSize(); ++i)
            m_arrButtonInfo.Add(extra->GetAt(i));
    m_arrButtonInfo.FreeExtra();
    ModifyStyle(0, CCS_ADJUSTABLE);
    m_eTextOptions = toNone;
    m_eIconOptions = ioLargeIcons;
}

LRESULT CBCT_ToolBar::OnCustomize(WPARAM, LPARAM)
{
    // CBTProc tests m_pCustomizeDlg, so the object has to exist before the hook is set.
    m_pCustomizeDlg = new CBCT_ToolCustomDlg(this, m_eTextOptions, m_eIconOptions);
    m_hCBTHook = ::SetWindowsHookExA(WH_CBT, CBTProc, nullptr, ::GetCurrentThreadId());
    // The control runs its modal dialog inside this call, so the lines below execute after it has
    // closed. CBTProc may by then have cleared both statics, hence the tests.
    LRESULT result = Default();
    if (m_hCBTHook) {
        ::UnhookWindowsHookEx(m_hCBTHook);
        m_hCBTHook = nullptr;
    }
    if (m_pCustomizeDlg) {
        IconOptions chosen = m_pCustomizeDlg->GetIconOptions();
        if (chosen != m_eIconOptions) {
            m_eIconOptions = chosen;
            if (m_pDockSite && m_pDockSite->GetSafeHwnd())
                m_pDockSite->PostMessage(WM_BCT_TOOLBAR_ICONSIZE, static_cast<WPARAM>(chosen));
        }
        // A window still attached must get its former procedure back before the object goes.
        if (m_pCustomizeDlg->GetSafeHwnd())
            m_pCustomizeDlg->UnsubclassWindow();
        delete m_pCustomizeDlg;
        m_pCustomizeDlg = nullptr;
    }
    return result;
}

LRESULT CALLBACK CBCT_ToolBar::CBTProc(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK hook = m_hCBTHook;
    // HCBT_CREATEWND arrives before the new window's first messages, early enough for the object
    // to see WM_INITDIALOG. Once it is attached, the handle test lets later windows pass.
    if (code == HCBT_CREATEWND && m_pCustomizeDlg && !m_pCustomizeDlg->GetSafeHwnd()) {
        // The Customize dialog is the first window the control creates.
        if (!m_pCustomizeDlg->SubclassWindow(reinterpret_cast<HWND>(wParam))) {
            // The extra row is given up: the common dialog runs alone.
            LRESULT result = ::CallNextHookEx(hook, code, wParam, lParam);
            if (m_hCBTHook) {
                ::UnhookWindowsHookEx(m_hCBTHook);
                m_hCBTHook = nullptr;
            }
            delete m_pCustomizeDlg;
            m_pCustomizeDlg = nullptr;
            return result;
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

const CBCT_ToolBar::CToolBarButtonInfo* CBCT_ToolBar::ButtonInfoFor(int item, TBBUTTON* button) const
{
    // The control asks for items 0, 1, 2 and so on until the answer is FALSE, so the null returned
    // here ends its list.
    if (item < 0 || item >= m_arrButtonInfo.GetSize())
        return nullptr;
    *button = m_arrButtonInfo[item].tbButton;
    return &m_arrButtonInfo[item];
}

void CBCT_ToolBar::OnToolBarGetButtonInfo(NMHDR* header, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTOOLBARA*>(header);
    const CToolBarButtonInfo* entry = ButtonInfoFor(info->iItem, &info->tbButton);
    if (entry && info->pszText && info->cchText > 0)
        lstrcpynA(info->pszText, entry->strText, info->cchText);
    *result = entry != nullptr;
}

void CBCT_ToolBar::OnToolBarGetButtonInfoW(NMHDR* header, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTOOLBARW*>(header);
    const CToolBarButtonInfo* entry = ButtonInfoFor(info->iItem, &info->tbButton);
    if (entry && info->pszText && info->cchText > 0) {
        ::MultiByteToWideChar(CP_ACP, 0, entry->strText, -1, info->pszText, info->cchText);
        // MultiByteToWideChar leaves no terminator when the text does not fit; a buffer of 8 gets
        // one at index 7.
        info->pszText[info->cchText - 1] = 0;
    }
    *result = entry != nullptr;
}

void CBCT_ToolBar::OnToolBarBeginAdjust(NMHDR*, LRESULT* result)
{
    *result = 0;
}

void CBCT_ToolBar::OnToolBarEndAdjust(NMHDR*, LRESULT*) { }

void CBCT_ToolBar::OnToolBarChange(NMHDR*, LRESULT*) { }

void CBCT_ToolBar::OnToolBarCustomHelp(NMHDR*, LRESULT*) { }

void CBCT_ToolBar::OnToolBarQueryInsert(NMHDR*, LRESULT* result)
{
    *result = TRUE;
}

void CBCT_ToolBar::OnToolBarQueryDelete(NMHDR* header, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTOOLBARA*>(header);
    // TRUE permits removal: command 0 passes without a lookup, other buttons only while they are
    // not hidden.
    int id = info->tbButton.idCommand;
    *result = !(id != 0 && SendMessage(TB_ISBUTTONHIDDEN, static_cast<WPARAM>(id)));
}

void CBCT_ToolBar::OnInitCustomize(NMHDR*, LRESULT* result)
{
    *result = TBNRF_HIDEHELP;
}

void CBCT_ToolBar::OnToolBarReset(NMHDR*, LRESULT* result)
{
    // Deleting from the end keeps the remaining indices valid.
    for (int i = GetCount() - 1; i >= 0; --i)
        SendMessage(TB_DELETEBUTTON, i);
    for (INT_PTR i = 0; i < m_arrButtonInfo.GetSize(); ++i) {
        // Such entries stay out of the bar but remain in the table, so the dialog can still offer
        // them.
        if (!m_arrButtonInfo[i].bInitiallyVisible)
            continue;
        TBBUTTON button = m_arrButtonInfo[i].tbButton;
        SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    }
    if (m_pCustomizeDlg && m_pCustomizeDlg->GetSafeHwnd()) {
        m_pCustomizeDlg->m_cbTextOptions.SetCurSel(-1);
        m_pCustomizeDlg->m_cbIconOptions.SetCurSel(1);
    }
    m_eTextOptions = toNone;
    SendMessage(TB_AUTOSIZE);
    // CToolBar lays its buttons out again at the next size calculation when this is set, so it has
    // to precede RecalcLayout.
    m_bDelayedButtonLayout = TRUE;
    if (CWnd* parent = GetParent())
        if (parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            static_cast<CFrameWnd*>(parent)->RecalcLayout();
    // Gives the new buttons their enabled and checked states now instead of at the next idle pass.
    OnUpdateCmdUI(m_pDockSite, FALSE);
    *result = TRUE;
}

template <>
void SerializeElements<CBCT_ToolBarButtonInfo>(CArchive& ar, CBCT_ToolBarButtonInfo* elements, INT_PTR count)
{
    for (INT_PTR k = 0; k < count; ++k) {
        CBCT_ToolBarButtonInfo& e = elements[k];
        if (ar.IsStoring()) {
            // The raw record has the size of TBBUTTON, which differs between 32-bit and 64-bit
            // builds, so writer and reader must match.
            ar.Write(&e.tbButton, sizeof(e.tbButton));
            ar << e.strText;
            ar << static_cast<LONG>(e.bInitiallyVisible);
        } else {
            if (ar.Read(&e.tbButton, sizeof(e.tbButton)) != sizeof(e.tbButton))
                AfxThrowArchiveException(CArchiveException::endOfFile);
            LONG visible = 0;
            ar >> e.strText;
            ar >> visible;
            e.bInitiallyVisible = visible;
        }
    }
}

// ---------------------------------------------------------------------------
// CBCT_ToolCustomDlg

IMPLEMENT_DYNAMIC(CBCT_ToolCustomDlg, CWnd)

BEGIN_MESSAGE_MAP(CBCT_ToolCustomDlg, CWnd)
ON_MESSAGE(WM_INITDIALOG, OnInitDialog)
ON_CBN_SELENDOK(IDC_BCT_TOOLCUSTOM_TEXT, OnTextOptions)
ON_CBN_SELENDOK(IDC_BCT_TOOLCUSTOM_ICON, OnIconOptions)
END_MESSAGE_MAP()

CBCT_ToolCustomDlg::CBCT_ToolCustomDlg(CBCT_ToolBar* toolBar, CBCT_ToolBar::TextOptions text,
                                       CBCT_ToolBar::IconOptions icon)
    : m_pToolBar(toolBar), m_eTextOptions(text), m_eIconOptions(icon)
{ }

LRESULT CBCT_ToolCustomDlg::OnInitDialog(WPARAM, LPARAM)
{
    SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))), FALSE);
    CFont* font = GetFont();
    CRect client;
    GetClientRect(&client);
    // Converts dialog units to pixels, then moves the result below the dialog's present client
    // area. With base units of 8 by 16 pixels and a client height of 200, place(86, 18, 123, 50)
    // spans x 172 to 418 and y 236 to 336.
    auto place = [this, &client](int x, int y, int cx, int cy) {
        CRect r(x, y, x + cx, y + cy);
        ::MapDialogRect(m_hWnd, &r);
        r.OffsetRect(0, client.Height());
        return r;
    };
    const DWORD labelStyle = WS_CHILD | WS_VISIBLE;
    const DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    m_stTextOptions.CreateEx(0, "STATIC", "Te&xt options:", labelStyle, place(4, 2, 80, 8), this, 0xFFFF);
    m_cbTextOptions.CreateEx(0, "COMBOBOX", "", listStyle, place(86, 0, 123, 50), this, IDC_BCT_TOOLCUSTOM_TEXT);
    // Enum values serve as list indices, so strings must be added in enum order, here and in the
    // icon list; toNone, being -1, selects nothing.
    m_cbTextOptions.AddString("Show Text Labels");
    m_cbTextOptions.AddString("Selective Text on Right");
    m_cbTextOptions.AddString("No Text Labels");
    m_cbTextOptions.SetCurSel(m_eTextOptions);
    CString label;
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(10204)));
    m_stIconOptions.CreateEx(0, "STATIC", label, labelStyle, place(4, 20, 80, 8), this, 0xFFFF);
    m_cbIconOptions.CreateEx(0, "COMBOBOX", "", listStyle, place(86, 18, 123, 50), this, IDC_BCT_TOOLCUSTOM_ICON);
    m_cbIconOptions.AddString(CBCT_ApplicationApp::LoadStringData(10205));
    m_cbIconOptions.AddString(CBCT_ApplicationApp::LoadStringData(10206));
    m_cbIconOptions.SetCurSel(m_eIconOptions);
    CWnd* controls[4] = {&m_stTextOptions, &m_cbTextOptions, &m_stIconOptions, &m_cbIconOptions};
    for (CWnd* control : controls)
        if (control->GetSafeHwnd() && font)
            control->SetFont(font, FALSE);

    // The lists' height of 50 includes their dropped-down part, so this growth need only hold the
    // closed rows.
    CRect grow(0, 0, 0, 34);
    ::MapDialogRect(m_hWnd, &grow);
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + grow.Height() + 3,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pToolBar && m_pToolBar->GetSafeHwnd() && m_pToolBar->GetWindowTextLength() > 0) {
        CString caption;
        CString name;
        GetWindowText(caption);
        m_pToolBar->GetWindowText(name);
        SetWindowText(caption + " - " + name);
    }
    m_stTextOptions.ShowWindow(SW_HIDE);
    m_cbTextOptions.ShowWindow(SW_HIDE);
    // The dialog's own initialisation runs last, and its answer about the keyboard focus is passed
    // on.
    return Default();
}

void CBCT_ToolCustomDlg::OnTextOptions()
{
    int selection = m_cbTextOptions.GetCurSel();
    // No selection gives -1, which is toNone. The bar learns of a text choice at once, whereas an
    // icon choice waits in this object until OnCustomize reads it.
    m_eTextOptions = static_cast<CBCT_ToolBar::TextOptions>(selection);
    if (m_pToolBar)
        m_pToolBar->SetTextOptions(m_eTextOptions);
}

void CBCT_ToolCustomDlg::OnIconOptions()
{
    int selection = m_cbIconOptions.GetCurSel();
    // IconOptions has no value for -1, so an empty selection keeps the earlier choice.
    if (selection >= 0)
        m_eIconOptions = static_cast<CBCT_ToolBar::IconOptions>(selection);
}

LRESULT CBCT_ToolCustomDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HELP && lParam) {
        auto* help = reinterpret_cast<HELPINFO*>(lParam);
        // Help requests from other controls go to the dialog's original procedure, past the
        // message map.
        if (help->iCtrlId != IDC_BCT_TOOLCUSTOM_TEXT && help->iCtrlId != IDC_BCT_TOOLCUSTOM_ICON)
            return DefWindowProc(message, wParam, lParam);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
