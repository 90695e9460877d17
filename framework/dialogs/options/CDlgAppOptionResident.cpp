// The outside-editor and resident-mode page. The resident mode lives in the
// registry ("OptionMode" under the edition's "Resident" key) and is written
// whenever the options are saved, so an apply stays even after Cancel.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "DialogsRes.h"
#include "afxfiledlg.h"

namespace {
namespace cdlg_app_option_resident {

HKEY g_registryRoot = nullptr;  // test seam; null: HKEY_CURRENT_USER

// Reading and writing both get their root here, so a test root redirects the two together.
HKEY RegistryRoot()
{
    return g_registryRoot != nullptr ? g_registryRoot : HKEY_CURRENT_USER;
}

CString ResidentText(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// Gives the system's message for a Windows error code, or "Error" and the number if there is none.
CString SystemErrorText(LONG code)
{
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, which
    // is why the pointer's address is passed and LocalFree is needed below. IGNORE_INSERTS leaves
    // placeholders such as %1 alone, as no arguments are supplied.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    CString text;
    if (length != 0 && buffer != nullptr)
        text = buffer;
    else
        text.Format("Error %ld", code);
    if (buffer != nullptr)
        LocalFree(buffer);
    // System messages end in a line break, which would show in the message box.
    text.TrimRight();
    return text;
}

}  // namespace cdlg_app_option_resident
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppOptionResident, CDlgAppOptionPage)
ON_BN_CLICKED(IDC_RD_OPT_EDITOR_LIST, OnRdEditor)
ON_BN_CLICKED(IDC_RD_OPT_EDITOR_OTHER, OnRdEditor)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_BTN_OPT_OTHERAPP, OnBtnOtherApp)
ON_EN_CHANGE(IDC_ED_OPT_OTHERAPP, OnChanged)
ON_BN_CLICKED(IDC_RD_OPT_RESIDENT0, OnChanged)
ON_BN_CLICKED(IDC_RD_OPT_RESIDENT1, OnChanged)
ON_BN_CLICKED(IDC_RD_OPT_RESIDENT2, OnChanged)
ON_CBN_SELCHANGE(IDC_CMB_OPT_EDITOR, OnChanged)
END_MESSAGE_MAP()

CDlgAppOptionResident::CDlgAppOptionResident() : CDlgAppOptionPage(IDD_APP_OPTION_RESIDENT) { }

// Null goes back to the current user's root. The handle is only kept, not closed here, so it must
// stay open while the page uses it.
void CDlgAppOptionResident::SetRegistryRootForTest(HKEY root)
{
    using namespace cdlg_app_option_resident;
    g_registryRoot = root;
}

// Edition type 0 selects the first name; any other type, or no application object, selects the
// second. Reading and writing share this path, so changing it would leave stored modes behind
// under the old key.
CString CDlgAppOptionResident::GetResidentKey()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    const CString edition = app != nullptr && app->GetEditionType() == 0 ? CString("TALVORN Viewer 1")
                                                                         : CString("TALVORN Studio 1");
    return "SOFTWARE\\" + CBCT_ApplicationApp::GetMakerKey() + "\\" + edition + "\\Resident";
}

// A missing key, a missing value and a value of another type all read as mode 0, so a first start
// needs no special case.
int CDlgAppOptionResident::ReadResidentMode()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(cdlg_app_option_resident::RegistryRoot(), GetResidentKey(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    // The buffer holds four bytes; a longer value makes the query fail and gives 0. The type check
    // then rejects short values that fit but are not a DWORD.
    const LONG result = RegQueryValueExA(key, "OptionMode", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD)
        return 0;
    // Only the low byte counts: a stored 258 (0x102) gives 2.
    return static_cast<int>(value & 0xFF);
}

// Creates the key if it does not exist yet. Errors are returned and not shown, which leaves the
// message to SaveOptionData.
LONG CDlgAppOptionResident::WriteResidentMode(int mode)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExA(cdlg_app_option_resident::RegistryRoot(), GetResidentKey(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS)
        return result;
    const DWORD value = static_cast<DWORD>(mode);
    result = RegSetValueExA(key, "OptionMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return result;
}

void CDlgAppOptionResident::DoDataExchange(CDataExchange* dx)
{
    CDlgAppOptionPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RD_OPT_EDITOR_LIST, m_rdEditorList);
    DDX_Control(dx, IDC_RD_OPT_EDITOR_OTHER, m_rdEditorOther);
    DDX_Control(dx, IDC_GRP_OPT_EDITOR, m_grpEditor);
    DDX_Control(dx, IDC_ED_OPT_OTHERAPP, m_edOtherApp);
    DDX_Control(dx, IDC_CMB_OPT_EDITOR, m_cmbEditor);
    DDX_Control(dx, IDC_BTN_OPT_OTHERAPP, m_btnOtherApp);
    DDX_Control(dx, IDC_GRP_OPT_RESIDENT, m_grpResident);
    DDX_Control(dx, IDC_RD_OPT_RESIDENT0, m_rdResident0);
    DDX_Control(dx, IDC_RD_OPT_RESIDENT2, m_rdResident2);
    // OnSize takes this control's handle as the sign that all the others are bound, so it should
    // stay last.
    DDX_Control(dx, IDC_RD_OPT_RESIDENT1, m_rdResident1);
}

BOOL CDlgAppOptionResident::OnInitDialog()
{
    using namespace cdlg_app_option_resident;
    CDlgAppOptionPage::OnInitDialog();
    m_nResidentRadio = 0;
    // The third mode cannot be chosen when the application has m_bWinXP set.
    if (m_pApp != nullptr && m_pApp->m_bWinXP)
        m_rdResident2.EnableWindow(FALSE);
    m_grpResident.SetWindowText(ResidentText(10293));
    m_rdResident0.SetWindowText(ResidentText(10294));
    m_rdResident1.SetWindowText(ResidentText(10295));
    m_rdResident2.SetWindowText(ResidentText(10296));
    m_grpEditor.SetWindowText(ResidentText(10077));
    m_rdEditorList.SetWindowText(ResidentText(10078));
    m_rdEditorOther.SetWindowText(ResidentText(10166));
    m_btnOtherApp.SetWindowText(ResidentText(10523));
    // The order matters: InitOptionData sets m_nEditorRadio, which EnableEditor needs, and
    // InitPosition measures the texts set above.
    InitOptionData();
    InitPosition();
    EnableEditor(m_nEditorRadio);
    return TRUE;
}

void CDlgAppOptionResident::InitOptionData()
{
    if (m_pApp == nullptr)
        return;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    m_nEditorRadio = options.m_nExtApp == 1 ? 1 : 0;
    CheckRadioButton(IDC_RD_OPT_EDITOR_LIST, IDC_RD_OPT_EDITOR_OTHER,
                     m_nEditorRadio == 1 ? IDC_RD_OPT_EDITOR_OTHER : IDC_RD_OPT_EDITOR_LIST);
    // Emptied first, so that loading the page again does not list the editors twice.
    m_cmbEditor.ResetContent();
    for (INT_PTR i = 0; i < options.m_Editors.GetSize(); ++i)
        m_cmbEditor.AddString(options.m_Editors[i]->m_strName);
    // The stored number is the position in the list, so the combo box has to keep the order of
    // m_Editors. A number outside the list, including the -1 saved without a selection, leaves
    // nothing selected.
    if (options.m_nPsVersion >= 0 && options.m_nPsVersion < options.m_Editors.GetSize())
        m_cmbEditor.SetCurSel(options.m_nPsVersion);
    m_edOtherApp.SetWindowText(options.m_strOtherApp);
    m_nResidentRadio = ReadResidentMode();
    const int residentIds[3] = {IDC_RD_OPT_RESIDENT0, IDC_RD_OPT_RESIDENT1, IDC_RD_OPT_RESIDENT2};
    // The mode is the index of its button: 1 checks IDC_RD_OPT_RESIDENT1, and a number above 2
    // checks none.
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(residentIds[i], i == m_nResidentRadio ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgAppOptionResident::InitPosition()
{
    static const int kIds[] = {IDC_RD_OPT_EDITOR_LIST, IDC_RD_OPT_EDITOR_OTHER, IDC_RD_OPT_RESIDENT0,
                               IDC_RD_OPT_RESIDENT2, IDC_RD_OPT_RESIDENT1};
    FitToText(kIds, 5);
}

void CDlgAppOptionResident::OnSize(UINT type, int cx, int cy)
{
    CDlgAppOptionPage::OnSize(type, cx, cy);
    if (m_rdResident1.GetSafeHwnd() != nullptr)
        InitPosition();
}

// Value 1 opens the path edit and its button, 0 the editor list; the side not in use is greyed but
// keeps its content.
void CDlgAppOptionResident::EnableEditor(int extApp)
{
    m_btnOtherApp.EnableWindow(extApp == 1);
    m_edOtherApp.EnableWindow(extApp == 1);
    m_cmbEditor.EnableWindow(extApp == 0);
}

void CDlgAppOptionResident::OnRdEditor()
{
    // Both radio buttons share this handler, so the choice is read from the control.
    m_nEditorRadio = IsDlgButtonChecked(IDC_RD_OPT_EDITOR_OTHER) == BST_CHECKED ? 1 : 0;
    EnableEditor(m_nEditorRadio);
    OptionChanged();
}

void CDlgAppOptionResident::OnBtnOtherApp()
{
    CString filter = cdlg_app_option_resident::ResidentText(10641);
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    // Cancel leaves the path as it was. Setting the text sends EN_CHANGE, which reaches OnChanged,
    // so OptionChanged needs no call here.
    if (CBCT_Calc::DoModal(&dialog) == IDOK)
        m_edOtherApp.SetWindowText(dialog.GetPathName());
}

void CDlgAppOptionResident::OnChanged()
{
    OptionChanged();
}

void CDlgAppOptionResident::SaveOptionData()
{
    using namespace cdlg_app_option_resident;
    if (GetSafeHwnd() == nullptr || m_pApp == nullptr)
        return;
    m_nEditorRadio = IsDlgButtonChecked(IDC_RD_OPT_EDITOR_OTHER) == BST_CHECKED ? 1 : 0;
    // Mode 0 stands when neither of the other two buttons is checked, so the written mode is
    // always 0, 1 or 2.
    m_nResidentRadio = 0;
    if (IsDlgButtonChecked(IDC_RD_OPT_RESIDENT1) == BST_CHECKED)
        m_nResidentRadio = 1;
    else if (IsDlgButtonChecked(IDC_RD_OPT_RESIDENT2) == BST_CHECKED)
        m_nResidentRadio = 2;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    options.m_nExtApp = m_nEditorRadio;
    options.m_nPsVersion = m_cmbEditor.GetCurSel();  // CB_ERR (-1) when nothing is selected
    // The path is saved even when the list is chosen, so switching back later finds it again.
    m_edOtherApp.GetWindowText(options.m_strOtherApp);
    // Comes after the option data is filled, so a failed registry write, such as a denied access,
    // is reported while the editor settings above remain changed.
    const LONG result = WriteResidentMode(m_nResidentRadio);
    if (result != ERROR_SUCCESS)
        CBCT_Calc::BCT_MessageBox(this, SystemErrorText(result), MB_ICONEXCLAMATION | MB_OK);
}
