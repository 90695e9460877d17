#include "CDlgAppSaveAs.h"

#include <memory>

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_EditData.h"
#include "CBCT_FolderShortcuts.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppColSelect.h"
#include "CommandRes.h"
#include "DialogsRes.h"
#include "OvkEExport.h"
#include "OvkEImageOutput.h"
#include "OvkEImageServer.h"
#include "OvkNFileTree.h"
#include "OvkNFolderUpdate.h"
#include "OvkNThread.h"

namespace {
namespace cdlg_app_save_as {

UINT g_SaveNotifyMessage = OvkNGetNotifyMessage();

const int kSaveAsHelpTopic = 2360;
const int kLastNumber = 9998;
// The longest path a run may make; the check counts the "_9998" a taken
// name can add.
const int kMaxPathLength = 256;

const CStringArray* g_saveAsSelectionForTest = nullptr;

struct FormatEntry {
    const char* extension;
    int writeFormat;
};
const FormatEntry kFormats[6] = {{"jpg", 3}, {"jpg", 7}, {"tif", 0}, {"tif", 4}, {"tif", 5}, {"bmp", 8}};
const UINT kFormatTexts[6] = {15000, 15010, 15001, 15018, 15019, 15006};
const UINT kSaveAsQualityTexts[3] = {20046, 10149, 10150};

CString SaveAsText(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

CString SaveAsLabel(UINT number)
{
    CString label;
    label.Format(SaveAsText(35000), static_cast<const char*>(SaveAsText(number)));
    return label;
}

BOOL Is16Bit(OvkEImageServerTccb* image)
{
    const int bits = image->GetBitsPerPixel();
    return bits == 48 || bits == 64;
}

// The selected files (folders left out) of a grid, in grid order.
void SelectedFilesOf(CWnd* window, CStringArray* out)
{
    CBCT_ThumbnailWnd* grid = static_cast<CBCT_ThumbnailWnd*>(window);
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return;
    CStringArray selected;
    grid->GetSelectedFiles(&selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
        if (!CBCT_Calc::IsDirectory(selected[i]))
            out->Add(selected[i]);
    }
}

}  // namespace cdlg_app_save_as
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppSaveAs, CDialog)
ON_BN_CLICKED(IDC_BTN_SAVEAS_NEW, OnBtnNew)
ON_BN_CLICKED(IDC_RD_SAVEAS_OWN, OnNameMode)
ON_BN_CLICKED(IDC_RD_SAVEAS_NEW, OnNameMode)
ON_BN_CLICKED(IDC_BTN_SAVEAS_SHORTCUT, OnBtnShortcut)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_CBN_SELCHANGE(IDC_CMB_SAVEAS_FORMAT, OnFormatChange)
ON_EN_CHANGE(IDC_ED_SAVEAS_DIGITS, OnDigitsChange)
ON_WM_HELPINFO()
ON_REGISTERED_MESSAGE(cdlg_app_save_as::g_SaveNotifyMessage, OnRDNotify)
END_MESSAGE_MAP()

CDlgAppSaveAs::CDlgAppSaveAs(CWnd* parent) : CDialog(IDD_APP_SAVEAS, parent), m_pApp(CBCT_ApplicationApp::GetApp()) { }

CDlgAppSaveAs::~CDlgAppSaveAs()
{
    if (m_hShortcutMenu != nullptr)
        DestroyMenu(m_hShortcutMenu);
}

void CDlgAppSaveAs::SetSaveFolder(CString folder)
{
    m_strShowFolder = folder;
    m_strLastFolder = folder;
}

void CDlgAppSaveAs::SetSelectionForTest(const CStringArray* paths)
{
    using namespace cdlg_app_save_as;
    g_saveAsSelectionForTest = paths;
}

const char* CDlgAppSaveAs::FormatExtension(int entry)
{
    using namespace cdlg_app_save_as;
    return entry >= 0 && entry < 6 ? kFormats[entry].extension : "jpg";
}

int CDlgAppSaveAs::WriteFormat(int entry)
{
    using namespace cdlg_app_save_as;
    return entry >= 0 && entry < 6 ? kFormats[entry].writeFormat : 3;
}

int CDlgAppSaveAs::JpegQuality(int entry)
{
    return CBCT_JpegQualityOfEntry(entry, 99);
}

CString CDlgAppSaveAs::FreeTargetPath(const CString& folder, const CString& base, const CString& extension)
{
    using namespace cdlg_app_save_as;
    CString path;
    path.Format("%s%s.%s", static_cast<const char*>(folder), static_cast<const char*>(base),
                static_cast<const char*>(extension));
    for (int n = 1; GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; ++n) {
        if (n > kLastNumber)
            return CString();
        path.Format("%s%s_%d.%s", static_cast<const char*>(folder), static_cast<const char*>(base), n,
                    static_cast<const char*>(extension));
    }
    return path;
}

int CDlgAppSaveAs::CheckFolder(void*, const char* root, const char*)
{
    (void)GetDriveTypeA(root);
    return 0;
}

void CDlgAppSaveAs::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SPN_SAVEAS_DIGITS, m_spDigits);
    if (dx->m_bSaveAndValidate)
        m_nNameMode = IsDlgButtonChecked(IDC_RD_SAVEAS_NEW) == BST_CHECKED ? 1 : 0;
    else
        CheckRadioButton(IDC_RD_SAVEAS_OWN, IDC_RD_SAVEAS_NEW, m_nNameMode ? IDC_RD_SAVEAS_NEW : IDC_RD_SAVEAS_OWN);
}

INT_PTR CDlgAppSaveAs::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

BOOL CDlgAppSaveAs::OnInitDialog()
{
    using namespace cdlg_app_save_as;
    CDialog::OnInitDialog();
    m_FileTree.m_pfnCheckFolder = &CDlgAppSaveAs::CheckFolder;
    m_FileTree.m_pCheckFolderData = this;
    if (m_FileTree.Create(this, IDC_SAVEAS_TREE))
        m_FileTree.ShowWindow(SW_SHOW);

    m_spDigits.SetRange32(1, 4);
    m_spDigits.SetPos32(4);
    for (int i = 0; i < 6; ++i)
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_FORMAT, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(static_cast<const char*>(SaveAsText(kFormatTexts[i]))));
    ::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_FORMAT, CB_SETCURSEL, 0, 0);
    for (int i = 0; i < 3; ++i)
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_QUALITY, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(static_cast<const char*>(SaveAsText(kSaveAsQualityTexts[i]))));
    ::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_QUALITY, CB_SETCURSEL, 0, 0);

    SetWindowText(SaveAsText(10074));
    SetDlgItemText(IDC_ST_SAVEAS_FOLDER, SaveAsLabel(20241));
    SetDlgItemText(IDC_GRP_SAVEAS_NAME, SaveAsText(10152));
    SetDlgItemText(IDC_RD_SAVEAS_OWN, SaveAsText(10153));
    SetDlgItemText(IDC_RD_SAVEAS_NEW, SaveAsLabel(10225));
    SetDlgItemText(IDC_ST_SAVEAS_NEWNAME, SaveAsLabel(10030));
    SetDlgItemText(IDC_ST_SAVEAS_DIGITS, SaveAsLabel(10226));
    SetDlgItemText(IDC_ST_SAVEAS_FORMAT, SaveAsLabel(10192));
    SetDlgItemText(IDC_ST_SAVEAS_QUALITY, SaveAsLabel(10534));
    SetDlgItemText(IDOK, SaveAsText(10156));
    SetDlgItemText(IDCANCEL, SaveAsText(10014));
    SetDlgItemText(IDC_BTN_HELP, SaveAsText(10137));

    // The two radios as wide as their texts plus the 13-unit box.
    RECT units = {13, 13, 0, 0};
    ::MapDialogRect(m_hWnd, &units);
    HDC dc = ::GetDC(m_hWnd);
    if (dc != nullptr) {
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
        const int radios[2] = {IDC_RD_SAVEAS_OWN, IDC_RD_SAVEAS_NEW};
        for (int id : radios) {
            HWND item = ::GetDlgItem(m_hWnd, id);
            char text[256] = "";
            ::GetWindowTextA(item, text, sizeof text);
            SIZE extent = {0, 0};
            ::GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
            RECT r;
            ::GetWindowRect(item, &r);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            ::MoveWindow(item, r.left, r.top, extent.cx + units.left, r.bottom - r.top, FALSE);
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
    }
    m_hNewIcon = static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_NEW_FOLDER), IMAGE_ICON, 16, 16, LR_SHARED));
    if (m_hNewIcon != nullptr)
        ::SendDlgItemMessageA(m_hWnd, IDC_BTN_SAVEAS_NEW, BM_SETIMAGE, IMAGE_ICON,
                              reinterpret_cast<LPARAM>(m_hNewIcon));
    if (m_pApp != nullptr && m_pApp->GetShortCutIcon() != nullptr)
        ::SendDlgItemMessageA(m_hWnd, IDC_BTN_SAVEAS_SHORTCUT, BM_SETIMAGE, IMAGE_ICON,
                              reinterpret_cast<LPARAM>(m_pApp->GetShortCutIcon()));

    CWnd* place = GetDlgItem(IDC_ST_SAVEAS_TREE_PLACE);
    if (place != nullptr && m_FileTree.GetSafeHwnd() != nullptr) {
        CRect r;
        place->GetWindowRect(&r);
        ScreenToClient(&r);
        m_FileTree.MoveWindow(&r);
    }
    ::SendDlgItemMessageA(m_hWnd, IDC_ED_SAVEAS_NEWNAME, EM_LIMITTEXT, 20, 0);

    m_FileTree.SetDispFolder(m_strShowFolder, nullptr);
    UpdateData(FALSE);
    EnableNameControls();
    OnFormatChange();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK),
                   CBCT_Calc::IsDirectory(m_strShowFolder) && !CDlgAppColSelect::IsCDRomDrive(m_strShowFolder));

    FillPaths();
    for (INT_PTR i = 0; i < m_pPaths->GetSize(); ++i) {
        if (CBCT_Calc::GetEXT((*m_pPaths)[i]).CompareNoCase("trf") == 0) {
            // Raw files are developed in their own dialog, not converted here.
            ShowMessage(SaveAsText(40083));
            EndDialog(IDCANCEL);
            return TRUE;
        }
    }
    return TRUE;
}

void CDlgAppSaveAs::FillPaths()
{
    using namespace cdlg_app_save_as;
    if (m_pPaths == nullptr)
        m_pPaths = &m_OwnPaths;
    m_pPaths->RemoveAll();
    if (g_saveAsSelectionForTest != nullptr) {
        m_pPaths->Append(*g_saveAsSelectionForTest);
        return;
    }
    if (m_pApp == nullptr)
        return;
    // The grid commands act on follows the browse status (the thumbnail
    // list, the folder pane or a collection shown in the browse window).
    const int status = m_pApp->GetBrowseStatus(0);
    if (status & (1 | 2 | 4 | 8 | 0x10))
        SelectedFilesOf(m_pApp->GetDefaultThumbWnd(), m_pPaths);
}

void CDlgAppSaveAs::EnableNameControls()
{
    const BOOL on = m_nNameMode == 1;
    const int ids[5] = {IDC_ST_SAVEAS_NEWNAME, IDC_ED_SAVEAS_NEWNAME, IDC_ST_SAVEAS_DIGITS, IDC_ED_SAVEAS_DIGITS,
                        IDC_SPN_SAVEAS_DIGITS};
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void CDlgAppSaveAs::OnNameMode()
{
    UpdateData(TRUE);
    EnableNameControls();
}

void CDlgAppSaveAs::OnFormatChange()
{
    const int entry = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_FORMAT, CB_GETCURSEL, 0, 0));
    const BOOL jpeg = entry == 0 || entry == 1;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_SAVEAS_QUALITY), jpeg);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ST_SAVEAS_QUALITY), jpeg);
}

void CDlgAppSaveAs::OnDigitsChange()
{
    if (m_bDigitsGuard || m_spDigits.GetSafeHwnd() == nullptr || m_pPaths == nullptr)
        return;
    m_bDigitsGuard = TRUE;
    int digits = DigitCount();
    if (digits < 4 && m_pPaths->GetSize() > CBCT_Calc::GetFileMaxCnt(digits)) {
        ShowMessage(cdlg_app_save_as::SaveAsText(40058));
        m_spDigits.SetPos32(digits + 1);
        digits = DigitCount();
    }
    if (static_cast<int>(GetDlgItemInt(IDC_ED_SAVEAS_DIGITS, nullptr, FALSE)) != digits)
        SetDlgItemInt(IDC_ED_SAVEAS_DIGITS, digits, FALSE);
    m_bDigitsGuard = FALSE;
}

// The spin's position as it takes it from its buddy: the typed number held
// to 1..4 (the last position while the field holds no number).
int CDlgAppSaveAs::DigitCount()
{
    char text[16] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_SAVEAS_DIGITS, text, sizeof text);
    int digits = text[0] != 0 ? atoi(text) : (m_spDigits.GetPos32() & 0xFFFF);
    if (digits < 1)
        digits = 1;
    if (digits > 4)
        digits = 4;
    return digits;
}

void CDlgAppSaveAs::ShowMessage(const CString& text)
{
    CBCT_Calc::BCT_MessageBox(this, text, MB_ICONEXCLAMATION);
}

CString CDlgAppSaveAs::CurrentFolder()
{
    CString folder = m_FileTree.m_strCurrentPath;
    if (folder.IsEmpty())
        folder = m_strLastFolder;
    return folder;
}

void CDlgAppSaveAs::OnBtnNew()
{
    const CString path = m_FileTree.m_strCurrentPath;
    if (!CBCT_Calc::IsDirectory(path) || CDlgAppColSelect::IsCDRomDrive(path))
        return;
    if (!CBCT_Calc::IsWirteOKFolder(path)) {
        ShowMessage(CDlgAppColSelect::SystemErrorText(GetLastError()));
        return;
    }
    CString folder;
    if (!CDlgAppColSelect::CreateNumberedFolder(path, &folder)) {
        ShowMessage(CDlgAppColSelect::SystemErrorText(GetLastError()));
        return;
    }
    m_FileTree.InPlaceFolderName(folder);
}

void CDlgAppSaveAs::OnBtnShortcut()
{
    CBCT_FolderShortcuts::TrackMenu(this, ::GetDlgItem(m_hWnd, IDC_BTN_SAVEAS_SHORTCUT), m_pApp, &m_hShortcutMenu);
}

BOOL CDlgAppSaveAs::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    switch (CBCT_FolderShortcuts::OnCommand(id, code, extra, handlerInfo, m_pApp, m_FileTree)) {
    case CBCT_FolderShortcuts::kShown:
        return TRUE;
    case CBCT_FolderShortcuts::kFolderGone:
        ShowMessage(cdlg_app_save_as::SaveAsText(40056));
        return TRUE;
    default:
        return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

BOOL CDlgAppSaveAs::PreTranslateMessage(MSG* msg)
{
    if (CBCT_FolderShortcuts::EndNameEditOnEnter(msg, m_FileTree))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgAppSaveAs::OnBtnHelp()
{
    using namespace cdlg_app_save_as;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kSaveAsHelpTopic);
}

BOOL CDlgAppSaveAs::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

LRESULT CDlgAppSaveAs::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNTreeFolderChanged: {
        OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
        if (record == nullptr)
            return 0;
        if (!CBCT_Calc::IsAccessRights(record, this)) {
            if (!m_strLastFolder.IsEmpty() && m_FileTree.GetSafeHwnd() != nullptr)
                m_FileTree.SelectFolder(m_strLastFolder, FALSE);
            return 0;
        }
        m_strLastFolder = record->m_strPath;
        ::EnableWindow(::GetDlgItem(m_hWnd, IDOK),
                       CBCT_Calc::IsDirectory(m_strLastFolder) && !CDlgAppColSelect::IsCDRomDrive(m_strLastFolder));
        return 0;
    }
    case kOvkNTreeDropOperation:
        if (m_FileTree.GetSafeHwnd() != nullptr)
            m_FileTree.UpdateTreeView();
        return 0;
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

void CDlgAppSaveAs::OnOK()
{
    using namespace cdlg_app_save_as;
    if (m_pPaths == nullptr || m_pPaths->GetSize() == 0) {
        EndDialog(IDCANCEL);
        return;
    }
    UpdateData(TRUE);
    CString folder = CurrentFolder();
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    const int digits = DigitCount();
    const int format = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_FORMAT, CB_GETCURSEL, 0, 0));
    const int qualityEntry = static_cast<int>(
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_SAVEAS_QUALITY, CB_GETCURSEL, 0, 0));
    char newName[64] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_SAVEAS_NEWNAME, newName, sizeof newName);

    // The longest path the run can make: the folder, the longest base name
    // (the new name with its number, or each picture's own name), "_9998",
    // the dot and the extension.
    int longestBase = 0;
    if (m_nNameMode == 1) {
        longestBase =
            static_cast<int>(strlen(newName)) +
            CBCT_Calc::GetSequentialNumber(static_cast<unsigned __int64>(m_pPaths->GetSize()), digits).GetLength();
    } else {
        for (INT_PTR i = 0; i < m_pPaths->GetSize(); ++i) {
            const int length = CBCT_Calc::GetFileName((*m_pPaths)[i]).GetLength();
            if (length > longestBase)
                longestBase = length;
        }
    }
    const int longest = folder.GetLength() + longestBase + 5 + 1 + static_cast<int>(strlen(FormatExtension(format)));
    if (longest > kMaxPathLength) {
        ShowMessage(SaveAsText(40008));
        return;
    }
    if (m_nNameMode == 1 && !CBCT_Calc::NoUseString(newName, 0)) {
        ShowMessage(SaveAsText(40012));
        return;
    }

    CStringArray skipped;
    HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    const BOOL finished = ConvertAll(folder, digits, format, JpegQuality(qualityEntry), &skipped);
    ::SetCursor(oldCursor);
    if (skipped.GetSize() > 0) {
        CString text = SaveAsText(40016);
        for (INT_PTR i = 0; i < skipped.GetSize(); ++i)
            text += "\n" + skipped[i];
        ShowMessage(text);
    }
    if (!finished)
        return;  // the save's own message was shown; the dialog stays
    if (m_pApp != nullptr && m_pApp->IsEnableBrowseWnd())
        m_pApp->GetBrowseWnd()->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    EndDialog(IDOK);
}

BOOL CDlgAppSaveAs::ConvertAll(const CString& folder, int digits, int format, int quality, CStringArray* skipped)
{
    char newName[64] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_SAVEAS_NEWNAME, newName, sizeof newName);
    const BOOL jpeg = format == 0 || format == 1;
    for (INT_PTR i = 0; i < m_pPaths->GetSize(); ++i) {
        const CString source = (*m_pPaths)[i];
        CString base;
        if (m_nNameMode == 1)
            base.Format(
                "%s%s", newName,
                static_cast<const char*>(CBCT_Calc::GetSequentialNumber(static_cast<unsigned __int64>(i + 1), digits)));
        else
            base = CBCT_Calc::GetFileName(source);
        const CString target = FreeTargetPath(folder, base, FormatExtension(format));
        if (target.IsEmpty()) {
            skipped->Add(source);
            continue;
        }
        const CString extension = CBCT_Calc::GetEXT(source);
        std::unique_ptr<OvkEImageServerTccb> image;
        BOOL fromEditFile16 = FALSE;
        if (extension.CompareNoCase("tef") == 0) {
            CBCT_EditData edit;
            (void)CBCT_Calc::GetRawTagParam(source, &edit);
            image.reset(Tal_OvkETalvorn_ReadTEF(static_cast<const char*>(source), &edit.m_Develop, &edit.m_Filter,
                                                &edit.m_Setting, 0, 1, format == 4 ? 64 : -2, 0, nullptr, 1));
            fromEditFile16 = image && format == 4 && cdlg_app_save_as::Is16Bit(image.get());
        } else {
            image.reset(Tal_OvkETalvorn_Read(static_cast<const char*>(source), nullptr, 0, 1, -2, 0, nullptr));
            if (image && format != 4 && cdlg_app_save_as::Is16Bit(image.get())) {
                std::unique_ptr<OvkEImageServerTccb> eight(Tal_OvkETalvorn_Convert08Channel(image.get()));
                if (eight)
                    image = std::move(eight);
            }
        }
        if (!image) {
            skipped->Add(source);
            continue;
        }
        if (format == 4 && !fromEditFile16) {
            std::unique_ptr<OvkEImageServerTccb> sixteen(OvkETalvorn_Convert16Channel(image.get()));
            if (sixteen)
                image = std::move(sixteen);
        }
        const bool saved = g_fnSaveFile(target, image.get(), WriteFormat(format), jpeg ? 1 : 0, jpeg ? 1 : 0,
                                        jpeg ? quality : 75);
        if (!saved)
            return FALSE;
    }
    return TRUE;
}
