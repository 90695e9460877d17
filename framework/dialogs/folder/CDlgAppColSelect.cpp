/*
 * Lets the user pick a folder and keeps the OK button in step with the pick. A selection in the
 * tree arrives in OnRDNotify, passes the camera and access tests, and only then replaces
 * m_strSelectedFolder; OnOK tests that folder again before it closes the dialog. The mode word
 * steers the layout as well as the refusals and is read while the dialog opens, so it has to be
 * set before DoModal. Shortcut commands and Enter in the name editor are picked off before the
 * base class sees them.
 */
#include "CDlgAppColSelect.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_CameraLibrary.h"
#include "CBCT_Calc.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_FolderShortcuts.h"
#include "DialogsRes.h"
#include "OvkNFolderUpdate.h"
#include "OvkNThread.h"

namespace {
namespace cdlg_app_col_select {

// The message map entry takes the address of this number, so it has to be a variable with static
// lifetime and not a direct call.
UINT g_SelectNotifyMessage = OvkNGetNotifyMessage();

// The new-folder numbering stops here even when every name is taken.
const int kLastFolderNumber = 9999;
const int kHelpTopic = 2212;

CDlgAppColSelect::CreateFolderProc g_createFolder = nullptr;

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// A failure has to leave its reason in GetLastError, for the test function too:
// CreateNumberedFolder decides by it whether to try another name.
BOOL CreateFolder(const CString& path)
{
    if (g_createFolder != nullptr)
        return g_createFolder(path);
    return CreateDirectoryA(path, nullptr);
}

// With the allocate flag the system returns a buffer of its own, which is copied into the CString
// and then released with LocalFree. When no text is found the result is the decimal number, so the
// caller never shows an empty message.
CString SystemErrorText(DWORD error)
{
    char* buffer = nullptr;
    CString text;
    if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0,
                       nullptr) != 0 &&
        buffer != nullptr)
        text = buffer;
    if (buffer != nullptr)
        LocalFree(buffer);
    if (text.IsEmpty())
        text.Format("%lu", static_cast<unsigned long>(error));
    return text;
}

}  // namespace cdlg_app_col_select
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppColSelect, CDialog)
ON_BN_CLICKED(IDC_BTN_SELECT_NEW, OnBtnNew)
ON_BN_CLICKED(IDC_BTN_SELECT_SHORTCUT, OnBtnShortcut)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
ON_REGISTERED_MESSAGE(cdlg_app_col_select::g_SelectNotifyMessage, OnRDNotify)
END_MESSAGE_MAP()

CDlgAppColSelect::CDlgAppColSelect(CWnd* parent)
    : CDialog(IDD_APP_COL_SELECT, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

// The last shortcut menu outlives its tracking and is destroyed here. The new-folder icon was
// loaded as shared and must not be destroyed.
CDlgAppColSelect::~CDlgAppColSelect()
{
    if (m_hShortcutMenu != nullptr)
        DestroyMenu(m_hShortcutMenu);
}

void CDlgAppColSelect::SetCreateFolderForTest(CreateFolderProc proc)
{
    using namespace cdlg_app_col_select;
    g_createFolder = proc;
}

// The tree calls back through a plain function pointer, so the dialog travels as the owner pointer
// that OnInitDialog stored. A null owner gives 0, the same answer as the member function.
int CDlgAppColSelect::CheckFolder(void* owner, const char* root, const char* path)
{
    CDlgAppColSelect* dialog = static_cast<CDlgAppColSelect*>(owner);
    return dialog != nullptr ? dialog->CheckFolder(CString(root), CString(path)) : 0;
}

int CDlgAppColSelect::CheckFolder(CString root, CString path)
{
    (void)path;
    (void)GetDriveTypeA(root);
    return 0;
}

void CDlgAppColSelect::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ST_TREE_PLACE, m_stTreePlace);
    DDX_Control(dx, IDC_BTN_HELP, m_btnHelp);
    DDX_Control(dx, IDC_ST_SELECT_MESSAGE, m_stMessage);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_RD_SELECT_MOVE, m_rdMove);
    DDX_Control(dx, IDC_RD_SELECT_COPY, m_rdCopy);
    DDX_Control(dx, IDC_GRP_SELECT_CHOICE, m_grpChoice);
    DDX_Control(dx, IDC_BTN_SELECT_SHORTCUT, m_btnShortcut);
    DDX_Control(dx, IDC_BTN_SELECT_NEW, m_btnNew);
    // The radio group that starts at the copy button: 0 copy, 1 move.
    if (dx->m_bSaveAndValidate) {
        // When neither button is checked the state becomes -1, which on the way back to the
        // controls leaves both unchecked.
        m_nRdState = m_rdMove.GetCheck() == BST_CHECKED ? 1 : (m_rdCopy.GetCheck() == BST_CHECKED ? 0 : -1);
    } else {
        m_rdCopy.SetCheck(m_nRdState == 0 ? BST_CHECKED : BST_UNCHECKED);
        m_rdMove.SetCheck(m_nRdState == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
}

INT_PTR CDlgAppColSelect::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

// The order matters: the tree's window must exist before InitPosition can move it and before the
// preset folder is shown. The choice is set to 0 before UpdateData(FALSE), so copy is preselected
// at each opening, whatever was chosen the last time.
BOOL CDlgAppColSelect::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_FileTree.m_pfnCheckFolder = &CDlgAppColSelect::CheckFolder;
    m_FileTree.m_pCheckFolderData = this;
    if (m_FileTree.Create(this, IDC_SELECT_TREE))
        m_FileTree.ShowWindow(SW_SHOW);
    InitString();
    InitPosition();
    m_FileTree.SetDispFolder(m_strSelectedFolder, nullptr);
    m_nRdState = 0;
    UpdateData(FALSE);
    CenterWindow();
    if (!(m_nDlgMode & 1)) {
        m_grpChoice.ShowWindow(SW_HIDE);
        m_rdCopy.ShowWindow(SW_HIDE);
        m_rdMove.ShowWindow(SW_HIDE);
        m_btnHelp.ShowWindow(SW_HIDE);
    }
    // OK gets its first state from the preset folder, before the user has picked anything.
    BOOL enable = CBCT_Calc::IsDirectory(m_strSelectedFolder);
    if (enable && (m_nDlgMode & 2) && IsCDRomDrive(m_strSelectedFolder))
        enable = FALSE;
    m_btnOK.EnableWindow(enable);
    return TRUE;
}

void CDlgAppColSelect::InitString()
{
    using namespace cdlg_app_col_select;
    if (m_nDlgMode & 1) {
        SetWindowText(Text(10383));
        m_stMessage.SetWindowText(Text(10270));
    } else {
        SetWindowText(Text(30027));
        m_stMessage.SetWindowText("");
    }
    m_btnHelp.SetWindowText(Text(10137));
    m_btnOK.SetWindowText(Text(10013));
    m_btnCancel.SetWindowText(Text(10014));
    m_rdMove.SetWindowText(Text(10201));
    m_rdCopy.SetWindowText(Text(10200));
    m_grpChoice.SetWindowText(Text(10271));
    if (m_pApp != nullptr)
        m_btnShortcut.SetIcon(m_pApp->GetShortCutIcon(), CSize(16, 16));
    m_hNewIcon = static_cast<HICON>(
        LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_NEW_FOLDER), IMAGE_ICON, 16, 16, LR_SHARED));
    m_btnNew.SetIcon(m_hNewIcon, CSize(16, 16));
}

// With mode bit 1 the tree just takes the rectangle of its placeholder. Otherwise the two buttons
// move to the right edge and the tree reaches down to 30 pixels above OK.
void CDlgAppColSelect::InitPosition()
{
    if (m_FileTree.GetSafeHwnd() == nullptr)
        return;
    CRect place;
    m_stTreePlace.GetWindowRect(&place);
    ScreenToClient(&place);
    if (m_nDlgMode & 1) {
        m_FileTree.MoveWindow(place.left, place.top, place.Width(), place.Height());
        return;
    }
    CRect client, ok, cancel;
    GetClientRect(&client);
    m_btnOK.GetWindowRect(&ok);
    ScreenToClient(&ok);
    m_btnCancel.GetWindowRect(&cancel);
    ScreenToClient(&cancel);
    // Laid out from the right edge: in a client area 400 wide with buttons 75 wide, Cancel starts
    // at 400 - 5 - 75 = 320 and OK at 320 - 10 - 75 = 235.
    const int cancelLeft = client.right - 5 - cancel.Width();
    m_btnCancel.MoveWindow(cancelLeft, cancel.top, cancel.Width(), cancel.Height());
    m_btnOK.MoveWindow(cancelLeft - 10 - ok.Width(), ok.top, ok.Width(), ok.Height());
    // With the placeholder's top at 40 and OK's top at 300 the tree becomes 300 - 30 - 40 = 230
    // pixels high.
    m_FileTree.MoveWindow(place.left, place.top, place.Width(), ok.top - 30 - place.top);
}

BOOL CDlgAppColSelect::IsCDRomDrive(const CString& path)
{
    // A path under three characters cannot hold a drive root. From "D:\Photos" the probe gets
    // "D:\".
    if (path.GetLength() < 3)
        return FALSE;
    return OvkNProbeDriveType(path.Left(3)) == DRIVE_CDROM;
}

// The module is loaded anew for each call. Its count and volume entries are used only after a
// successful init, and close follows such an init before the library object frees the module on
// return.
BOOL CDlgAppColSelect::IsCameraDrive(const CString& path)
{
    CBCT_CameraLibrary library;
    if (!library.Complete() || library.init() == 0)
        return FALSE;  // no camera module: the check is skipped
    const CString root = path.Left(3);
    BOOL camera = FALSE;
    const int count = library.count(1);
    for (int i = 0; i < count && !camera; ++i) {
        WORD drive = 0;
        // The module reports a drive as an index from 0 for A, so 4 gives "E:\". An index of 26 or
        // more has no letter; such a camera, or one whose query fails, is passed over and the
        // search goes on.
        if (library.volume(i, &drive, 1) == 0 || drive >= 26)
            continue;
        CString text;
        text.Format("%c:\\", 'A' + drive);
        // The tree reports drive paths in lower case: the letter is compared
        // without regard to case, the rest exactly.
        camera = text.CompareNoCase(root) == 0;
    }
    library.close();
    return camera;
}

// Later tests override earlier ones, so their order is part of the rule. The computer item is
// accepted after the directory test, which could have refused it, and a selected network link is
// refused last, whatever the path said.
BOOL CDlgAppColSelect::IsFolderAcceptable(CString path)
{
    BOOL enable = TRUE;
    const CString network = CBCT_FileTree::GetDisplayName(2);
    if (!network.IsEmpty() && path.CompareNoCase(network) == 0)
        enable = FALSE;
    if (!CBCT_Calc::IsDirectory(path))
        enable = FALSE;
    else if ((m_nDlgMode & 2) && IsCDRomDrive(path))
        enable = FALSE;
    if ((m_nDlgMode & 4) && path.CompareNoCase(CBCT_FileTree::GetDisplayName(1)) == 0)
        enable = TRUE;
    if (m_FileTree.GetSafeHwnd() != nullptr && m_FileTree.IsSelectedNetworkLink())
        enable = FALSE;
    return enable;
}

// This works because OnRDNotify stores a new path only after its tests: on a refusal
// m_strSelectedFolder still names the folder chosen before. With no earlier folder the tree stays
// where it is.
void CDlgAppColSelect::ReturnToPrevious()
{
    if (!m_strSelectedFolder.IsEmpty() && m_FileTree.GetSafeHwnd() != nullptr)
        m_FileTree.SelectFolder(m_strSelectedFolder, FALSE);
}

void CDlgAppColSelect::ShowMessage(UINT text)
{
    using namespace cdlg_app_col_select;
    CBCT_Calc::BCT_MessageBox(this, Text(text), MB_ICONEXCLAMATION);
}

LRESULT CDlgAppColSelect::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNTreeFolderChanged: {
        OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
        if (record == nullptr)
            return 0;
        // The path is copied before the tests, as they can show a message box and move the tree's
        // selection.
        const CString path = record->m_strPath;
        // A camera's drive is refused when asked (bit 8); the rule names the
        // drive root, so a computer item or other special item never
        // matches.
        if ((m_nDlgMode & 8) && path.GetLength() >= 3 && IsCameraDrive(path)) {
            ShowMessage(40093);
            ReturnToPrevious();
            return 0;
        }
        if (!CBCT_Calc::IsAccessRights(record, this)) {
            ReturnToPrevious();
            return 0;
        }
        // The path is stored even when it is not acceptable; then OK is merely disabled.
        // GetSelectedFolder is therefore meaningful only after IDOK.
        m_strSelectedFolder.Format("%s", static_cast<const char*>(path));
        m_btnOK.EnableWindow(IsFolderAcceptable(path));
        return 0;
    }
    case kOvkNTreeShowFolder: {
        OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
        if (record != nullptr && m_FileTree.GetSafeHwnd() != nullptr)
            m_FileTree.SelectFolder(record->m_strPath, TRUE);
        return 0;
    }
    default:
        // A device change or the watch priority: the tree's own.
        CBCT_FolderShortcuts::ForwardTreeNotice(code, data, m_FileTree);
        return 0;
    }
}

void CDlgAppColSelect::OnOK()
{
    // The computer item is answered before the directory test, which is meant for real folders and
    // would otherwise decide about it.
    if ((m_nDlgMode & 4) && m_strSelectedFolder.CompareNoCase(CBCT_FileTree::GetDisplayName(1)) == 0) {
        EndDialog(IDOK);
        return;
    }
    // The folder can have vanished since it was selected, so the enabled button alone is not
    // relied on. The dialog then stays open without a message.
    if (!CBCT_Calc::IsDirectory(m_strSelectedFolder))
        return;
    if ((m_nDlgMode & 2) && IsCDRomDrive(m_strSelectedFolder)) {
        ShowMessage(40034);
        return;
    }
    // The radio buttons have to be read into m_nRdState while their windows still exist, since the
    // owner asks for the choice after the dialog has closed.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

// The plain name is tried first and numbering starts at 2, so at most 9999 names are tried. If all
// are taken, the result is FALSE with ERROR_ALREADY_EXISTS as the last creation's error. The made
// path is written only on success.
BOOL CDlgAppColSelect::CreateNumberedFolder(CString parent, CString* made)
{
    using namespace cdlg_app_col_select;
    // A drive root such as "C:\" already ends in a backslash, while "C:\Photos" needs one before
    // the name is joined on.
    if (!CBCT_Calc::CheckBackSlash(parent))
        parent += '\\';
    const CString name = Text(16004);
    CString folder;
    folder.Format("%s%s", static_cast<const char*>(parent), static_cast<const char*>(name));
    BOOL ok = CreateFolder(folder);
    // Only a taken name moves on to the next number; any other failure (no
    // right to write, a full disk, a name too long) ends the attempt.
    for (int n = 2; !ok && GetLastError() == ERROR_ALREADY_EXISTS && n <= kLastFolderNumber; ++n) {
        folder.Format("%s%s (%d)", static_cast<const char*>(parent), static_cast<const char*>(name), n);
        ok = CreateFolder(folder);
    }
    if (ok && made != nullptr)
        *made = folder;
    return ok;
}

CString CDlgAppColSelect::SystemErrorText(DWORD error)
{
    return cdlg_app_col_select::SystemErrorText(error);
}

// The new folder goes under the tree's current path, not under m_strSelectedFolder, which can lag
// behind after a refused selection.
void CDlgAppColSelect::OnBtnNew()
{
    using namespace cdlg_app_col_select;
    CString path = m_FileTree.m_strCurrentPath;
    if (!CBCT_Calc::IsDirectory(path))
        return;
    if (!CBCT_Calc::IsWirteOKFolder(path)) {
        // The error number is saved at once, because the calls that build and show the message can
        // change it.
        const DWORD error = GetLastError();
        CBCT_Calc::BCT_MessageBox(this, SystemErrorText(error), MB_ICONEXCLAMATION);
        return;
    }
    CString folder;
    if (!CreateNumberedFolder(path, &folder)) {
        const DWORD error = GetLastError();
        CBCT_Calc::BCT_MessageBox(this, SystemErrorText(error), MB_ICONEXCLAMATION);
        return;
    }
    // The folder already exists on disk under its numbered name when the tree takes over for the
    // renaming.
    m_FileTree.InPlaceFolderName(folder);
}

void CDlgAppColSelect::OnBtnShortcut()
{
    CBCT_FolderShortcuts::TrackMenu(this, m_btnShortcut.GetSafeHwnd(), m_pApp, &m_hShortcutMenu);
}

BOOL CDlgAppColSelect::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // The menu's ids have no entries in the message map, so they are handled here first. A
    // vanished folder also counts as handled once its message was shown; everything else, the
    // dialog's buttons included, goes on to the base class.
    switch (CBCT_FolderShortcuts::OnCommand(id, code, extra, handlerInfo, m_pApp, m_FileTree)) {
    case CBCT_FolderShortcuts::kShown:
        return TRUE;
    case CBCT_FolderShortcuts::kFolderGone:
        ShowMessage(40056);
        return TRUE;
    default:
        return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

BOOL CDlgAppColSelect::PreTranslateMessage(MSG* msg)
{
    // This has to come before the base class, whose dialog handling would take Enter as a press of
    // the default button and could close the dialog in the middle of a rename.
    if (CBCT_FolderShortcuts::EndNameEditOnEnter(msg, m_FileTree))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgAppColSelect::OnBtnHelp()
{
    using namespace cdlg_app_col_select;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kHelpTopic);
}

BOOL CDlgAppColSelect::OnHelpInfo(HELPINFO*)
{
    // F1 is reported as handled in each mode, but opens the help only with bit 1, the mode in
    // which the Help button is visible.
    if (m_nDlgMode & 1)
        OnBtnHelp();
    return TRUE;
}
