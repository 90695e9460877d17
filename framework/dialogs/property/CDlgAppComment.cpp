/*
 * Runs two modal dialogs that each edit one value of an image file's metadata. RunFor checks the
 * record, gives the dialog its property window and record, and runs it. OnInitDialog then fills
 * the controls from the record, and OnOK hands the new value to the property window, which does
 * the writing. The two pointers must be set before the dialog runs, because both handlers depend
 * on them.
 */
#include "CDlgAppComment.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_FileData.h"
#include "CDlgBCTProperty.h"
#include "DialogsRes.h"

#include <commctrl.h>

// Both dialogs run with the application's key-motion flag cleared, so keys
// typed into them do not move the browse selection meanwhile.

namespace {
namespace cdlg_app_comment {

CString CommentText(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// The opener's checks shared by both dialogs: a property window and a
// record whose file exists and may be written.
CBCT_FileData* WritableRecord(CDlgBCTProperty* property, CWnd* parent)
{
    if (property == nullptr)
        return nullptr;
    CBCT_FileData* data = property->GetBCTFileData();
    const DWORD attributes = data->GetPath().IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(data->GetPath());
    // The invalid value has all bits set, so it must be ruled out before single attribute bits
    // mean anything. A missing file, an empty path and a directory end here without a message.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        CBCT_Calc::BCT_MessageBox(parent, CommentText(40038), MB_ICONEXCLAMATION);
        return nullptr;
    }
    return data;
}

// Runs after OK and Cancel alike. The property pointer must not be null, which WritableRecord has
// already ensured for both callers.
void AfterRun(CDlgBCTProperty* property)
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app != nullptr && property->GetParentPropertyMode() == 0)
        app->SetBCTCurrentView(4);
}

void HelpTopic(CBCT_ApplicationApp* app, CWnd* dialog, int topic)
{
    if (app != nullptr)
        app->m_fnHelp(dialog, topic);
}

}  // namespace cdlg_app_comment
}  // namespace

// ---------------------------------------------------------------------------
// Comment

BEGIN_MESSAGE_MAP(CDlgAppComment, CDialog)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDlgAppComment::CDlgAppComment(CWnd* parent)
    : CDialog(IDD_APP_COMMENT, parent), m_pDlgProperty(nullptr), m_pApp(CBCT_ApplicationApp::GetApp()),
      m_pFileData(nullptr)
{ }

INT_PTR CDlgAppComment::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

int CDlgAppComment::RunFor(CDlgBCTProperty* property, CWnd* parent)
{
    CBCT_FileData* data = cdlg_app_comment::WritableRecord(property, parent);
    if (data == nullptr)
        return 0;
    // A new dialog for each run, so no text or date carries over from an earlier one.
    CDlgAppComment dialog(parent);
    dialog.SetDlgProperty(property);
    dialog.m_pFileData = data;
    const int result = CBCT_Calc::DoModal(&dialog);
    cdlg_app_comment::AfterRun(property);
    return result;
}

// Moves the text with direct window calls. On the way in, the edit control is also limited to
// kMaxComment typed characters; that limit does not shorten text set by the program, so a longer
// comment already in the file still appears whole and OnOK has to check the length again.
void CDlgAppComment::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    HWND edit = dx->PrepareCtrl(IDC_ED_COMMENT);
    if (dx->m_bSaveAndValidate) {
        // The length leaves out the terminating null, hence the extra character in the buffer and
        // in the call.
        const int length = ::GetWindowTextLengthA(edit);
        CString text;
        ::GetWindowTextA(edit, text.GetBuffer(length + 1), length + 1);
        text.ReleaseBuffer();
        m_strComment = text;
    } else {
        ::SendMessageA(edit, EM_LIMITTEXT, kMaxComment, 0);
        ::SetWindowTextA(edit, m_strComment);
    }
}

BOOL CDlgAppComment::OnInitDialog()
{
    using namespace cdlg_app_comment;
    if (m_pFileData != nullptr) {
        // Must come before the base OnInitDialog, which runs DoDataExchange and so copies
        // m_strComment into the edit control. "---" stands for a value that is not there and
        // becomes an empty field.
        m_strComment = m_pFileData->GetExifInfo(24);
        if (m_strComment == "---")
            m_strComment.Empty();
    }
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ST_WARNING, CommentText(10202));
    SetDlgItemText(IDC_ST_COMMENT, CommentText(10541));
    SetDlgItemText(IDC_BTN_HELP, CommentText(10137));
    SetDlgItemText(IDOK, CommentText(10013));
    SetDlgItemText(IDCANCEL, CommentText(10014));
    SetWindowText(CommentText(10024));
    return TRUE;
}

void CDlgAppComment::OnOK()
{
    CString text;
    CWnd* edit = GetDlgItem(IDC_ED_COMMENT);
    if (edit != nullptr)
        edit->GetWindowText(text);
    // 117 characters pass and 118 do not. Returning without the base call keeps the dialog open
    // with the text still in it.
    if (text.GetLength() >= kMaxComment + 1) {
        CBCT_Calc::BCT_MessageBox(this, cdlg_app_comment::CommentText(40029), 0x30);
        return;
    }
    // The property window gets the text before the base call ends the dialog.
    if (m_pDlgProperty != nullptr)
        m_pDlgProperty->ChangeComment(text);
    CDialog::OnOK();
}

void CDlgAppComment::OnBtnHelp()
{
    using namespace cdlg_app_comment;
    HelpTopic(m_pApp, this, kHelpTopic);
}

BOOL CDlgAppComment::OnHelpInfo(HELPINFO*)
{
    using namespace cdlg_app_comment;
    HelpTopic(m_pApp, this, kHelpTopic);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Shooting date

BEGIN_MESSAGE_MAP(CDlgAppShootDate, CDialog)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDlgAppShootDate::CDlgAppShootDate(CWnd* parent)
    : CDialog(IDD_APP_SHOOTDATE, parent), m_pDlgProperty(nullptr), m_pApp(CBCT_ApplicationApp::GetApp()),
      m_pFileData(nullptr)
{ }

INT_PTR CDlgAppShootDate::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

int CDlgAppShootDate::RunFor(CDlgBCTProperty* property, CWnd* parent)
{
    CBCT_FileData* data = cdlg_app_comment::WritableRecord(property, parent);
    if (data == nullptr)
        return 0;
    // As in the comment dialog, both pointers are set before the run: OnInitDialog reads the
    // record and OnOK needs the property window.
    CDlgAppShootDate dialog(parent);
    dialog.SetDlgProperty(property);
    dialog.m_pFileData = data;
    const int result = CBCT_Calc::DoModal(&dialog);
    cdlg_app_comment::AfterRun(property);
    return result;
}

BOOL CDlgAppShootDate::OnInitDialog()
{
    using namespace cdlg_app_comment;
    CDialog::OnInitDialog();
    HWND date = ::GetDlgItem(GetSafeHwnd(), IDC_DTP_DATE);
    HWND time = ::GetDlgItem(GetSafeHwnd(), IDC_DTP_TIME);
    // Element 0 is the earliest and element 1 the latest value; the two GDTR flags tell the
    // control that both are valid. Only the date picker is limited.
    SYSTEMTIME range[2] = {};
    range[0].wYear = 1970;
    range[0].wMonth = 1;
    range[0].wDay = 1;
    range[1].wYear = 2099;
    range[1].wMonth = 12;
    range[1].wDay = 31;
    range[1].wHour = 23;
    range[1].wMinute = 59;
    range[1].wSecond = 59;
    ::SendMessageA(date, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    CBCT_DialogSetup::SetPickerFormat(date, false);
    CBCT_DialogSetup::SetPickerFormat(time, true);
    if (m_pFileData != nullptr) {
        // The pickers start at the current time unless the record has a shooting date; "---" in
        // entry 23 means it has none, and m_ShootDate is then not used.
        COleDateTime start = COleDateTime::GetCurrentTime();
        if (m_pFileData->GetExifInfo(23) != "---")
            start = m_pFileData->m_ShootDate;
        // Both pickers get the complete value although each is formatted for one half of it; OnOK
        // puts the halves together again.
        SYSTEMTIME value = {};
        value.wYear = static_cast<WORD>(start.GetYear());
        value.wMonth = static_cast<WORD>(start.GetMonth());
        value.wDay = static_cast<WORD>(start.GetDay());
        value.wHour = static_cast<WORD>(start.GetHour());
        value.wMinute = static_cast<WORD>(start.GetMinute());
        value.wSecond = static_cast<WORD>(start.GetSecond());
        ::SendMessageA(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
        ::SendMessageA(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
    }
    SetDlgItemText(IDC_BTN_HELP, CommentText(10137));
    SetDlgItemText(IDOK, CommentText(10013));
    SetDlgItemText(IDCANCEL, CommentText(10014));
    SetDlgItemText(IDC_GRP_NEW_DATE, CommentText(10027));
    SetDlgItemText(IDC_GRP_CURRENT_DATE, CommentText(10026));
    SetWindowText(CommentText(10025));
    m_hIcon = static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_SHOOT_DATE), IMAGE_ICON, 24, 32, LR_SHARED));
    if (m_hIcon != nullptr)
        ::SendDlgItemMessageA(GetSafeHwnd(), IDC_ST_DATE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);
    // Shows the record's own text, so a file without a shooting date shows "---" here while the
    // pickers offer the current time.
    if (m_pFileData != nullptr)
        SetDlgItemText(IDC_ST_CURRENT_DATE, m_pFileData->GetExifInfo(23));
    return TRUE;
}

void CDlgAppShootDate::OnOK()
{
    // Each picker answers a full date and time. Only the date fields of the first and the clock
    // fields of the second are used, so the hidden half of either one has no effect.
    SYSTEMTIME day = {};
    SYSTEMTIME clock = {};
    ::SendDlgItemMessageA(GetSafeHwnd(), IDC_DTP_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
    ::SendDlgItemMessageA(GetSafeHwnd(), IDC_DTP_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&clock));
    m_NewDate.SetDateTime(day.wYear, day.wMonth, day.wDay, clock.wHour, clock.wMinute, clock.wSecond);
    // Passes the address of a member, which stays valid for the whole call.
    if (m_pDlgProperty != nullptr)
        m_pDlgProperty->ChangeShootDate(&m_NewDate);
    CDialog::OnOK();
}

void CDlgAppShootDate::OnBtnHelp()
{
    using namespace cdlg_app_comment;
    HelpTopic(m_pApp, this, kHelpTopic);
}

BOOL CDlgAppShootDate::OnHelpInfo(HELPINFO*)
{
    using namespace cdlg_app_comment;
    HelpTopic(m_pApp, this, kHelpTopic);
    return TRUE;
}
