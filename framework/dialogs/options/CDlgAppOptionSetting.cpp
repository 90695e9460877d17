// The tabbed options dialog: five member pages over the tab control's
// display area, an apply button that lights up on any change, OK, Cancel
// and Help by the selected tab.
#include "CDlgAppOption.h"

#include "BrowseRes.h"
#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_View.h"
#include "CBCT_DialogSetup.h"
#include "CDlgAppFullscreen.h"
#include "DialogsRes.h"

#include <commctrl.h>

namespace {
namespace cdlg_app_option_setting {

// Caption text numbers in tab order. The same index picks a page in GetPage and a topic in
// kHelpTopic, so adding or moving a tab means changing all of these together, along with the
// created and templates arrays in OnInitDialog.
const UINT kTabText[CDlgAppOptionSetting::kPageCount] = {10090, 10157, 10158, 10159, 20156};

}  // namespace cdlg_app_option_setting
}  // namespace

const int CDlgAppOptionSetting::kHelpTopic[kPageCount] = {5010, 5020, 5030, 5040, 5060};

BEGIN_MESSAGE_MAP(CDlgAppOptionSetting, CDialog)
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB_OPTION, OnSelchangeTabOption)
ON_BN_CLICKED(IDC_BTN_OPTION_APPLY, OnBtnAdhibition)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDlgAppOptionSetting::CDlgAppOptionSetting(CWnd* parent)
    : CDialog(IDD_APP_OPTION_SETTING, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

CDlgAppOptionSetting::~CDlgAppOptionSetting()
{
    // The pages are children of the dialog's window; one that outlived it
    // (a failed modal run) goes here.
    for (int tab = 0; tab < kPageCount; ++tab) {
        // GetPage answers null past its last case and the result is used here untested, so its
        // switch must cover the whole range below kPageCount.
        CDlgAppOptionPage* page = GetPage(tab);
        if (page->GetSafeHwnd() != nullptr)
            page->DestroyWindow();
    }
}

void CDlgAppOptionSetting::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BTN_HELP, m_btnHelp);
    DDX_Control(dx, IDC_BTN_OPTION_APPLY, m_btnApply);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_TAB_OPTION, m_tabOption);
}

INT_PTR CDlgAppOptionSetting::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

CDlgAppOptionPage* CDlgAppOptionSetting::GetPage(int tab)
{
    switch (tab) {
    case 0:
        return &m_pageResident;
    case 1:
        return &m_pageBrowse;
    case 2:
        return &m_pageFullscreen;
    case 3:
        return &m_pageClass;
    case 4:
        return &m_pageColor;
    default:
        return nullptr;
    }
}

BOOL CDlgAppOptionSetting::OnInitDialog()
{
    using namespace cdlg_app_option_setting;
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // The base call runs DoDataExchange, which binds m_tabOption and the buttons to their windows;
    // the calls on them below need that first.
    CDialog::OnInitDialog();
    m_tabOption.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10076));
    for (int tab = 0; tab < kPageCount; ++tab) {
        CString caption = CBCT_ApplicationApp::LoadStringData(kTabText[tab]);
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = caption.GetBuffer(caption.GetLength() + 1);
        m_tabOption.SendMessage(TCM_INSERTITEMA, tab, reinterpret_cast<LPARAM>(&item));
        caption.ReleaseBuffer();
    }

    // Pages in the order 861, 749, 750, 751, 748; then raised 748 first,
    // 861 last, so the first tab's page lies on top.
    CDlgAppOptionPage* created[kPageCount] = {&m_pageResident, &m_pageBrowse, &m_pageFullscreen, &m_pageClass,
                                              &m_pageColor};
    const UINT templates[kPageCount] = {IDD_APP_OPTION_RESIDENT, IDD_APP_OPTION_BROWSE, IDD_APP_OPTION_FULLSCREEN,
                                        IDD_APP_OPTION_CLASS, IDD_APP_OPTION_COLOR};
    // Create runs a page's initialisation before it returns, so the pointer back to this dialog is
    // set beforehand.
    for (int i = 0; i < kPageCount; ++i)
        created[i]->SetDlgSetting(this);
    // A page whose Create fails keeps a null window handle; the loops below and OnSelChanged pass
    // over it.
    for (int i = 0; i < kPageCount; ++i)
        created[i]->Create(templates[i], this);
    for (int i = kPageCount - 1; i >= 0; --i)
        if (created[i]->GetSafeHwnd() != nullptr)
            ::SetWindowPos(created[i]->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    CRect area;
    m_tabOption.GetWindowRect(&area);
    ScreenToClient(&area);
    // Shrinks the tab control's rectangle, by now in this dialog's client coordinates, to the
    // display area beside the captions. The tabs must already be inserted, because their row takes
    // its share of the height.
    m_tabOption.SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(static_cast<RECT*>(&area)));
    for (int i = 0; i < kPageCount; ++i)
        if (created[i]->GetSafeHwnd() != nullptr)
            created[i]->MoveWindow(area.left, area.top, area.Width(), area.Height());

    // Inserting the first tab selected it, so this shows page 0 and hides the others.
    OnSelChanged();
    m_btnApply.SetWindowText(CBCT_ApplicationApp::LoadStringData(10297));
    m_btnCancel.SetWindowText(CBCT_ApplicationApp::LoadStringData(10014));
    m_btnOK.SetWindowText(CBCT_ApplicationApp::LoadStringData(10013));
    m_btnHelp.SetWindowText(CBCT_ApplicationApp::LoadStringData(10137));
    // Comes after the pages are created, so the dialog opens with nothing to apply even if filling
    // their controls enabled the button.
    EnableAdhibitionBtn(FALSE);
    ::SetCursor(previous);
    return TRUE;
}

int CDlgAppOptionSetting::GetCurrentTab() const
{
    // -1 stands both for a tab control without a window and for no selection; callers check the
    // range before using it as an index.
    return m_tabOption.GetSafeHwnd() != nullptr ? static_cast<int>(m_tabOption.SendMessage(TCM_GETCURSEL)) : -1;
}

void CDlgAppOptionSetting::SelectTab(int tab)
{
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page switch has to be made by hand.
    m_tabOption.SendMessage(TCM_SETCURSEL, tab);
    OnSelChanged();
}

void CDlgAppOptionSetting::OnSelChanged()
{
    const int tab = GetCurrentTab();
    if (tab < 0 || tab >= kPageCount)
        return;
    for (int i = 0; i < kPageCount; ++i)
        if (i != tab && GetPage(i)->GetSafeHwnd() != nullptr)
            GetPage(i)->ShowWindow(SW_HIDE);
    CDlgAppOptionPage* page = GetPage(tab);
    if (page->GetSafeHwnd() == nullptr)
        return;
    page->ShowWindow(SW_SHOW);
    // The focus stays on the tab control if it is there, so the arrow keys can go on moving from
    // tab to tab.
    if (::GetFocus() != m_tabOption.GetSafeHwnd())
        page->SetFocus();
}

void CDlgAppOptionSetting::OnSelchangeTabOption(NMHDR*, LRESULT* result)
{
    OnSelChanged();
    *result = 0;
}

// The button's enabled state is the dialog's record of unsaved changes: OnOK reads it back through
// IsAdhibitionEnabled, and SaveOptionData clears it.
void CDlgAppOptionSetting::EnableAdhibitionBtn(int enable)
{
    if (m_btnApply.GetSafeHwnd() != nullptr)
        m_btnApply.EnableWindow(enable ? TRUE : FALSE);
}

BOOL CDlgAppOptionSetting::IsAdhibitionEnabled() const
{
    return m_btnApply.GetSafeHwnd() != nullptr && m_btnApply.IsWindowEnabled();
}

// Stores the options of the five pages, shown or hidden, and then refreshes the windows outside
// the dialog. Saving comes first so that what they read back is already the new state.
void CDlgAppOptionSetting::SaveOptionData()
{
    m_pageResident.SaveOptionData();
    m_pageFullscreen.SaveOptionData();
    m_pageBrowse.SaveOptionData();
    m_pageClass.SaveOptionData();
    m_pageColor.SaveOptionData();
    ++m_nSaveCount;

    if (m_pApp != nullptr) {
        // The class faces follow the class options at once: the form view's
        // colour-class bar and the display pane's class buttons.
        CWnd* view = m_pApp->GetBCTView();
        if (view != nullptr && view->GetSafeHwnd() != nullptr) {
            if (CBCT_View* form = dynamic_cast<CBCT_View*>(view))
                if (form->m_dlgColor.GetSafeHwnd() != nullptr)
                    form->m_dlgColor.ChangeClassState();
            // Posted, not sent: the refresh runs from the message loop after this method has
            // returned.
            view->PostMessage(WM_COMMAND, IDC_VIEW_UPDATE, 0);  // the form view's refresh button
        }
        CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(m_pApp->GetDisplay1View());
        if (display != nullptr && display->GetSafeHwnd() != nullptr)
            display->ChangeClassState();
        m_pApp->ChangeClassIcon();
        CWnd* frame = m_pApp->GetBrowseWnd();
        // Without RDW_UPDATENOW this marks the frame and its children for their next WM_PAINT and
        // does not paint here.
        if (frame != nullptr && ::IsWindow(frame->GetSafeHwnd()))
            ::RedrawWindow(frame->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    CDlgAppFullscreen* fullscreen = CDlgAppFullscreen::GetShown();
    if (fullscreen != nullptr && fullscreen->IsWindowVisible())
        fullscreen->InitOption();
    // Marks the changes as stored, so an OK straight after Apply does not save a second time.
    EnableAdhibitionBtn(FALSE);
}

void CDlgAppOptionSetting::OnOK()
{
    if (IsAdhibitionEnabled())
        SaveOptionData();
    EndDialog(IDOK);
}

void CDlgAppOptionSetting::OnBtnAdhibition()
{
    SaveOptionData();
}

void CDlgAppOptionSetting::OnBtnHelp()
{
    const int tab = GetCurrentTab();
    // Without a valid selection, help opens at the first tab's topic.
    const int topic = tab >= 0 && tab < kPageCount ? kHelpTopic[tab] : kHelpTopic[0];
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, topic);
}

BOOL CDlgAppOptionSetting::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}
