/*
 * Asks for the new name of one file or folder and works out the full path, leaving the renaming to
 * the caller. SetFilePath has to come before DoModal, because OnInitDialog fills the controls from
 * that path and decides whether OK can be used at all. OnOK passes the typed text to CheckNewName,
 * with IsFolderSelection choosing between file and folder rules. A refused name brings a message
 * and leaves the dialog open; an accepted one is stored for GetNewFilePath.
 */
#include "CDlgAppFileMsgs.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppColSelect.h"
#include "DialogsRes.h"
#include "OvkZString.h"

// Posted to itself when the dialog opens: the focus goes into the edit once
// the dialog manager has settled its own focus.
#define WM_BCT_INITIALVIEW (WM_USER + 123)

BEGIN_MESSAGE_MAP(CDlgAppRename, CDialog)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
END_MESSAGE_MAP()

namespace {
namespace cdlg_app_rename {

const int kRenameHelpTopic = 2310;
// The longest new path accepted, in bytes (room for a "_n" a later clash may add).
const int kMaxPathBytes = 246;

// A root such as "C:\" is three characters long and ends in a backslash.
BOOL IsDriveRoot(const CString& path)
{
    return path.GetLength() == 3 && CBCT_Calc::CheckBackSlash(path);
}

// The typed text of a folder must stay one name inside the parent: the
// path separators and the drive colon are refused, and so are "." and "..",
// which would name the parent or the folder itself.
BOOL IsFolderNameAllowed(const CString& name)
{
    if (!CBCT_Calc::NoUseString(name, 1))
        return FALSE;
    // The search has to know double-byte characters, since the second byte of one can have the
    // same value as a backslash.
    if (OvkZMbcs::FindChar(name, '\\') >= 0 || OvkZMbcs::FindChar(name, '/') >= 0 || OvkZMbcs::FindChar(name, ':') >= 0)
        return FALSE;
    CString trimmed = name;
    trimmed.TrimRight(" .");
    // A name of nothing but dots and spaces is refused here. An empty one passes, so that
    // CheckNewName can answer it with its own message, 40008.
    return !trimmed.IsEmpty() || name.IsEmpty();
}

}  // namespace cdlg_app_rename
}  // namespace

CDlgAppRename::CDlgAppRename(CWnd* parent) : CDialog(IDD_APP_RENAME, parent), m_pApp(CBCT_ApplicationApp::GetApp()) { }

CDlgAppRename::~CDlgAppRename() { }

INT_PTR CDlgAppRename::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

int CDlgAppRename::SelectionEnd(const CString& name, BOOL chars)
{
    const int dot = OvkZMbcs::ReverseFindChar(name, '.');
    const int end = dot < 0 ? name.GetLength() : dot;
    if (!chars)
        return end;
    int count = 0;
    const char* text = name;
    for (int i = 0; i < end; ++i) {
        // A lead byte takes the next byte with it, unless the counted part ends there. Two
        // double-byte characters before ".jpg" end at byte 4 but at character 2.
        if (OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(text[i])) && i + 1 < end)
            ++i;
        ++count;
    }
    return count;
}

BOOL CDlgAppRename::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10382));
    const CString name = CBCT_Calc::GetFileNameExt(m_strFilePath);
    ::SetDlgItemTextA(m_hWnd, IDC_ST_RENAME_CURRENT, name);
    HWND edit = ::GetDlgItem(m_hWnd, IDC_ED_RENAME_NEW);
    ::SetWindowTextA(edit, name);
    ::SetFocus(edit);
    // Decides whether the edit's selection is counted in characters or in bytes. With the right
    // count just the part before the last dot is selected, and typing over it leaves the extension
    // in place.
    const BOOL chars = m_pApp != nullptr && m_pApp->m_bWinXP;
    ::SendMessageA(edit, EM_SETSEL, 0, SelectionEnd(name, chars));
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);

    CString label;
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(10644)));
    ::SetDlgItemTextA(m_hWnd, IDC_GRP_RENAME_CURRENT, label);
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(10138)));
    ::SetDlgItemTextA(m_hWnd, IDC_GRP_RENAME_NEW, label);
    ::SetDlgItemTextA(m_hWnd, IDOK, CBCT_ApplicationApp::LoadStringData(10013));
    ::SetDlgItemTextA(m_hWnd, IDCANCEL, CBCT_ApplicationApp::LoadStringData(10014));
    ::SetDlgItemTextA(m_hWnd, IDC_BTN_HELP, CBCT_ApplicationApp::LoadStringData(10137));
    m_hIcon = static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_RENAME), IMAGE_ICON, 32, 32, LR_SHARED));
    if (m_hIcon != nullptr)
        ::SendDlgItemMessageA(m_hWnd, IDC_ST_RENAME_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);

    const CString folder = CBCT_Calc::GetFolderPath(m_strFilePath);
    // OK is disabled when the parent folder is missing or on a CD-ROM drive, and when the item is
    // itself a drive root.
    const BOOL enable = !folder.IsEmpty() && CBCT_Calc::IsDirectory(folder) &&
                        !CDlgAppColSelect::IsCDRomDrive(folder) && !cdlg_app_rename::IsDriveRoot(m_strFilePath);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), enable);
    PostMessage(WM_BCT_INITIALVIEW, 0, 0);
    return FALSE;  // the focus is set
}

LRESULT CDlgAppRename::OnInitialView(WPARAM, LPARAM)
{
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_ED_RENAME_NEW));
    return 0;
}

// Whether the grid's selection holds an existing folder; without a grid
// the item itself is asked.
BOOL CDlgAppRename::IsFolderSelection()
{
    CBCT_ThumbnailWnd* grid = m_pApp != nullptr ? static_cast<CBCT_ThumbnailWnd*>(m_pApp->GetDefaultThumbWnd())
                                                : nullptr;
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr) {
        CStringArray selected;
        grid->GetSelectedFiles(&selected);
        for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
            // One folder in the selection is enough for the folder rules to apply.
            if (CBCT_Calc::IsDirectory(selected[i]))
                return TRUE;
        }
    }
    // Also reached when there is a grid but its selection holds no folder.
    return CBCT_Calc::IsDirectory(m_strFilePath);
}

// Checks the characters first, then for an empty name, a taken name and the length. Callers have
// to test *message and not the returned text: for 40037 the clashing path is returned so that it
// can be shown.
CString CDlgAppRename::CheckNewName(const CString& oldPath, const CString& typed, BOOL folder, UINT* message)
{
    using namespace cdlg_app_rename;
    *message = 0;
    CString name = typed;
    if (folder ? !IsFolderNameAllowed(name) : !CBCT_Calc::NoUseString(name, 0)) {
        *message = 40012;
        return CString();
    }
    if (!folder) {
        const int dot = OvkZMbcs::ReverseFindChar(name, '.');
        CString base = dot < 0 ? name : name.Left(dot);
        const CString extension = dot < 0 ? CString() : name.Mid(dot + 1);
        // Trimmed for the test only; leading spaces stay in the new name. A typed ".jpg" has
        // nothing before its dot and is refused.
        base.TrimLeft(' ');
        if (base.IsEmpty()) {
            *message = 40008;
            return CString();
        }
        // The file type never changes: a foreign extension stays part of
        // the name and the old one is appended.
        const CString oldExtension = CBCT_Calc::GetEXT(oldPath);
        // For an old "a.jpg", "b" becomes "b.jpg" and "b.png" becomes "b.png.jpg", while "b.JPG"
        // stays as typed.
        if (!oldExtension.IsEmpty() && (dot < 0 || extension.CompareNoCase(oldExtension) != 0))
            name += "." + oldExtension;
    } else {
        CString blank = name;
        blank.TrimLeft(' ');
        if (blank.IsEmpty()) {
            *message = 40008;
            return CString();
        }
    }
    CString folderPath = CBCT_Calc::GetFolderPath(oldPath);
    // The parent may already end in a backslash, as a drive root does.
    if (!CBCT_Calc::CheckBackSlash(folderPath))
        folderPath += "\\";
    CString newPath;
    newPath.Format("%s%s", static_cast<const char*>(folderPath), static_cast<const char*>(name));
    // The item's own path does not count as taken, so the unchanged name passes and so does a
    // change of case alone, such as "a.jpg" to "A.jpg".
    if (GetFileAttributesA(newPath) != INVALID_FILE_ATTRIBUTES && newPath.CompareNoCase(oldPath) != 0) {
        *message = 40037;
        return newPath;
    }
    // A path of 246 bytes passes and one of 247 is refused. The appended extension counts too.
    if (newPath.GetLength() > kMaxPathBytes) {
        *message = 40008;
        return CString();
    }
    return newPath;
}

void CDlgAppRename::OnOK()
{
    char typed[1024] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_RENAME_NEW, typed, sizeof typed);
    UINT message = 0;
    const CString newPath = CheckNewName(m_strFilePath, typed, IsFolderSelection(), &message);
    if (message != 0) {
        CString text = CBCT_ApplicationApp::LoadStringData(message);
        // Only this text has a place for the path; the others are shown as loaded.
        if (message == 40037)
            text.Format(CBCT_ApplicationApp::LoadStringData(40037), static_cast<const char*>(newPath));
        CBCT_Calc::BCT_MessageBox(this, text, MB_ICONEXCLAMATION);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_ED_RENAME_NEW));
        return;
    }
    // Stored on success only, so after Cancel GetNewFilePath gives what it gave before.
    m_strNewFilePath = newPath;
    CDialog::OnOK();
}

void CDlgAppRename::OnBtnHelp()
{
    using namespace cdlg_app_rename;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kRenameHelpTopic);
}

BOOL CDlgAppRename::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}
