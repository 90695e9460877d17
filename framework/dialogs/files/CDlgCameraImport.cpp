#include "CDlgCameraImport.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_CameraLibrary.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_FileData.h"
#include "CBCT_FolderShortcuts.h"
#include "CDlgAppColSelect.h"
#include "CDlgAppFileMsgs.h"
#include "CommandRes.h"
#include "DialogsRes.h"
#include "OvkNFileTree.h"
#include "OvkNFolderUpdate.h"
#include "OvkNThread.h"

namespace {
namespace cdlg_camera_import {

UINT g_ImportNotifyMessage = OvkNGetNotifyMessage();

const int kImportHelpTopic = 2010;
const int kImportLastNumber = 9998;
const int kProgressTemplate = 860;

CDlgCameraImport::CopyProc g_copy = nullptr;
CDlgCameraImport::ReplaceProc g_replace = nullptr;

CString ImportText(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

CString ImportLabel(UINT number)
{
    CString label;
    label.Format(ImportText(35000), static_cast<const char*>(ImportText(number)));
    return label;
}

BOOL CopyOne(const CString& source, const CString& target, BOOL failIfExists)
{
    if (g_copy != nullptr)
        return g_copy(source, target, failIfExists);
    return CopyFileA(source, target, failIfExists);
}

BOOL ReplaceWith(const CString& complete, const CString& target)
{
    if (g_replace != nullptr)
        return g_replace(complete, target);
    return MoveFileExA(complete, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// A name beside the target that nothing uses: "<target>.$$$n".
CString TemporaryBeside(const CString& target)
{
    CString path;
    for (int n = 0; n < 10000; ++n) {
        path.Format("%s.$$$%d", static_cast<const char*>(target), n);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    return CString();
}

// The same folder, ignoring case and trailing backslashes ("Q:" is "Q:\\").
BOOL SameFolder(CString a, CString b)
{
    while (CBCT_Calc::CheckBackSlash(a))
        a = a.Left(a.GetLength() - 1);
    while (CBCT_Calc::CheckBackSlash(b))
        b = b.Left(b.GetLength() - 1);
    return a.CompareNoCase(b) == 0;
}

CString PicturesFolder()
{
    char path[MAX_PATH] = "";
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, path)) && path[0])
        return path;
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path)) && path[0])
        return path;
    return "C:\\";
}

}  // namespace cdlg_camera_import
}  // namespace

BEGIN_MESSAGE_MAP(CDlgCameraImport, CDialog)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_RD_IMPORT_CAMERA, OnRadioSource)
ON_BN_CLICKED(IDC_RD_IMPORT_MEDIA, OnRadioSource)
ON_CBN_SELCHANGE(IDC_CMB_IMPORT_CAMERA, OnCameraChange)
ON_CBN_SELCHANGE(IDC_CMB_IMPORT_DRIVE, OnDriveChange)
ON_NOTIFY(TVN_SELCHANGEDA, IDC_TREE_IMPORT_MEDIA, OnMediaSelChanged)
ON_BN_CLICKED(IDC_CHK_IMPORT_ALL, OnBtnAll)
ON_BN_CLICKED(IDC_BTN_IMPORT_CLOSE, OnBtnClose)
ON_BN_CLICKED(IDC_BTN_IMPORT_START, OnBtnImport)
ON_BN_CLICKED(IDC_BTN_IMPORT_RESCAN, OnBtnRescan)
ON_BN_CLICKED(IDC_BTN_IMPORT_SHORTCUT, OnBtnShortcut)
ON_BN_CLICKED(IDC_BTN_IMPORT_NEW, OnBtnNew)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
ON_REGISTERED_MESSAGE(cdlg_camera_import::g_ImportNotifyMessage, OnRDNotify)
ON_MESSAGE(WM_BCT_PROGRESS_END, OnProgressEnd)
END_MESSAGE_MAP()

CDlgCameraImport::CDlgCameraImport(CWnd* parent)
    : CDialog(IDD_CAMERA_IMPORT, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

CDlgCameraImport::~CDlgCameraImport()
{
    if (m_hShortcutMenu != nullptr)
        DestroyMenu(m_hShortcutMenu);
}

void CDlgCameraImport::SetFileProcsForTest(CopyProc copy, ReplaceProc replace)
{
    using namespace cdlg_camera_import;
    g_copy = copy;
    g_replace = replace;
}

int CDlgCameraImport::CheckFolder(void*, const char*, const char*)
{
    return 0;  // every target folder is listed plainly
}

void CDlgCameraImport::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TREE_IMPORT_MEDIA, m_MediaTree);
    DDX_Control(dx, IDC_CMB_IMPORT_DRIVE, m_DriveCombo);
}

INT_PTR CDlgCameraImport::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

BOOL CDlgCameraImport::OnInitDialog()
{
    using namespace cdlg_camera_import;
    CDialog::OnInitDialog();
    HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    GetWindowRect(&m_rcInitial);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    m_nLastWidth = client.right;
    m_nLastHeight = client.bottom;

    m_FileTree.m_pfnCheckFolder = &CDlgCameraImport::CheckFolder;
    m_FileTree.m_pCheckFolderData = this;
    if (m_FileTree.Create(this, IDC_IMPORT_CHILD))
        m_FileTree.ShowWindow(SW_SHOW);
    CString target = m_pApp != nullptr ? m_pApp->m_strSavePath_FreezePict : CString();
    if (target.IsEmpty())
        target = PicturesFolder();
    m_strAcceptedTarget = target;
    m_FileTree.SetDispFolder(target, nullptr);

    // Texts and icons.
    SetWindowText(ImportText(10032));
    SetDlgItemText(IDC_BTN_HELP, ImportText(10137));
    SetDlgItemText(IDC_ST_IMPORT_BOTTOM, ImportText(10032));
    SetDlgItemText(IDC_ST_IMPORT_SOURCE, ImportText(10033));
    SetDlgItemText(IDC_ST_IMPORT_TARGET, ImportText(10034));
    SetDlgItemText(IDC_CHK_IMPORT_ALL, ImportText(10039));
    SetDlgItemText(IDC_RD_IMPORT_MEDIA, ImportText(10036));
    SetDlgItemText(IDC_RD_IMPORT_CAMERA, ImportText(10035));
    SetDlgItemText(IDC_CHK_IMPORT_DELETE, ImportText(10038));
    SetDlgItemText(IDC_CHK_IMPORT_DATE, ImportText(10037));
    SetDlgItemText(IDC_BTN_IMPORT_START, ImportText(10208));
    SetDlgItemText(IDC_BTN_IMPORT_CLOSE, ImportText(10020));
    const struct {
        int control, icon, size;
    } kIcons[4] = {{IDC_ST_IMPORT_ICON, IDI_IMPORT, 32},
                   {IDC_BTN_IMPORT_RESCAN, IDI_IMPORT_RESCAN, 16},
                   {IDC_BTN_IMPORT_NEW, IDI_NEW_FOLDER, 16},
                   {0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        m_hIcons[i] = static_cast<HICON>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kIcons[i].icon),
                                                      IMAGE_ICON, kIcons[i].size, kIcons[i].size, LR_SHARED));
        if (m_hIcons[i] == nullptr)
            continue;
        if (i == 0)
            ::SendDlgItemMessageA(m_hWnd, kIcons[i].control, STM_SETICON, reinterpret_cast<WPARAM>(m_hIcons[i]), 0);
        else
            ::SendDlgItemMessageA(m_hWnd, kIcons[i].control, BM_SETIMAGE, IMAGE_ICON,
                                  reinterpret_cast<LPARAM>(m_hIcons[i]));
    }
    if (m_pApp != nullptr && m_pApp->GetShortCutIcon() != nullptr)
        ::SendDlgItemMessageA(m_hWnd, IDC_BTN_IMPORT_SHORTCUT, BM_SETIMAGE, IMAGE_ICON,
                              reinterpret_cast<LPARAM>(m_pApp->GetShortCutIcon()));

    if (m_ThumbWnd.CreateGrid(this, IDC_IMPORT_CHILD, FALSE)) {
        m_ThumbWnd.SetThumbnailMode(0);
        m_ThumbWnd.SetBCTThumbSize(0, 0);
        m_ThumbWnd.SetThumbFeather(5);
        m_ThumbWnd.InitNormalThumb();
    }
    InitPosition();
    UpdateSelectionInfo();
    UpdateFreeSpace();
    m_hIcons[3] = static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(128), IMAGE_ICON, 24, 24, LR_SHARED));
    if (m_hIcons[3] != nullptr)
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcons[3]));

    // The source: cameras first, memory cards when there is none.
    m_nSourceKind = 0;
    if (m_bAutoStart && m_pApp != nullptr && m_pApp->m_nStartMode != 1) {
        ScanSources();
        m_nSourceKind = 1;
    }
    ScanSources();
    const int cameras = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_GETCOUNT, 0, 0));
    if (m_nSourceKind == 0 && cameras <= 0) {
        m_nSourceKind = 1;
        ScanSources();
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RD_IMPORT_CAMERA), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_CAMERA), FALSE);
    } else if (cameras > 0) {
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_SETCURSEL, 0, 0);
        if (!m_bAutoStart)
            m_nSourceKind = 0;
    }
    CheckDlgButton(IDC_CHK_IMPORT_ALL, BST_CHECKED);
    if (m_bAutoStart)
        ShowAutoStartSource();
    else
        ShowSource(m_nSourceKind);
    CheckRadioButton(IDC_RD_IMPORT_CAMERA, IDC_RD_IMPORT_MEDIA,
                     m_nSourceKind == 0 ? IDC_RD_IMPORT_CAMERA : IDC_RD_IMPORT_MEDIA);
    UpdateImportButton();
    ::SetCursor(oldCursor);
    return TRUE;
}

void CDlgCameraImport::InitPosition()
{
    const int toText[] = {IDC_RD_IMPORT_CAMERA, IDC_RD_IMPORT_MEDIA, IDC_CHK_IMPORT_ALL, IDC_CHK_IMPORT_DELETE};
    for (int id : toText)
        CBCT_DialogSetup::FitToText(m_hWnd, id, CBCT_DialogSetup::kTextHeight);
    // The date option keeps its width and takes as many lines as it needs.
    CBCT_DialogSetup::FitToText(m_hWnd, IDC_CHK_IMPORT_DATE, CBCT_DialogSetup::kWrap);
    const int places[2] = {IDC_ST_IMPORT_TREE_PLACE, IDC_ST_IMPORT_THUMB_PLACE};
    CWnd* windows[2] = {&m_FileTree, &m_ThumbWnd};
    for (int i = 0; i < 2; ++i) {
        CWnd* place = GetDlgItem(places[i]);
        if (place == nullptr || windows[i]->GetSafeHwnd() == nullptr)
            continue;
        CRect r;
        place->GetWindowRect(&r);
        ScreenToClient(&r);
        windows[i]->MoveWindow(&r);
    }
}

// ---- sources ---------------------------------------------------------------

void CDlgCameraImport::ScanSources()
{
    if (m_nSourceKind != 1 && !m_bCamerasScanned) {
        m_bCamerasScanned = 1;
        m_CameraFolders.RemoveAll();
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_RESETCONTENT, 0, 0);
        CBCT_CameraLibrary library;
        if (library.Complete() && library.init() != 0) {
            const int count = library.count(0);
            for (int i = 0; i < count; ++i) {
                WORD drive = 0;
                if (library.volume(i, &drive, 0) == 0 || drive >= 26)
                    continue;
                CString folder;
                folder.Format("%c:\\DCIM", 'A' + drive);
                // Only a plain directory counts as the camera's DCIM; any
                // further attribute (read-only, hidden) gives the drive root.
                if (GetFileAttributesA(folder) != FILE_ATTRIBUTE_DIRECTORY)
                    folder.Format("%c:\\", 'A' + drive);
                m_CameraFolders.Add(folder);
                CString entry;
                entry.Format("%s #%d", static_cast<const char*>(cdlg_camera_import::ImportText(10035)), i + 1);
                ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(static_cast<const char*>(entry)));
            }
            library.close();
        }
    }
    if (m_nSourceKind != 0 && !m_bDrivesScanned) {
        m_bDrivesScanned = 1;
        m_DriveCombo.ResetImageList();
        HWND combo = m_DriveCombo.GetSafeHwnd();
        ::SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 16);
        const DWORD drives = GetLogicalDrives();
        for (int letter = 0; letter < 26; ++letter) {
            if (!(drives & (1u << letter)))
                continue;
            CString root;
            root.Format("%c:\\", 'A' + letter);
            const UINT type = GetDriveTypeA(root);
            SHFILEINFOA info = {};
            const DWORD_PTR shell = SHGetFileInfoA(root, 0, &info, sizeof info,
                                                   SHGFI_DISPLAYNAME | SHGFI_ICON | SHGFI_SMALLICON);
            const DWORD attributes = GetFileAttributesA(root + "DCIM");
            const BOOL card = shell != 0 && attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                              !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
            if (card) {
                // Entry n is drawn with image n: an entry without a shell
                // icon gets the system's application icon in its place.
                const int index = static_cast<int>(
                    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(root))));
                if (index >= 0) {
                    ::SendMessageA(combo, CB_SETITEMDATA, index, type);
                    m_DriveCombo.GetImageList().Add(info.hIcon != nullptr ? info.hIcon
                                                                          : ::LoadIconA(nullptr, IDI_APPLICATION));
                }
            }
            if (info.hIcon != nullptr)
                DestroyIcon(info.hIcon);
        }
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
}

void CDlgCameraImport::ShowSource(int kind)
{
    if (kind == 1) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_DRIVE), TRUE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_CAMERA), FALSE);
        const int index = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_GETCURSEL, 0, 0));
        CString folder;
        if (index >= 0) {
            char root[MAX_PATH] = "";
            ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(root));
            folder = root;
        }
        ListFolder(folder, FALSE, TRUE);
        return;
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_CAMERA), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_DRIVE), FALSE);
    const int index = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_GETCURSEL, 0, 0));
    if (index < 0 || index >= m_CameraFolders.GetSize())
        return;
    ListFolder(m_CameraFolders[index], TRUE, TRUE);
}

void CDlgCameraImport::ShowAutoStartSource()
{
    const int kind = m_pApp != nullptr ? m_pApp->m_nStartMode : 0;
    const CString device = m_pApp != nullptr ? m_pApp->m_strStartPath : CString();
    if (!device.IsEmpty() && kind == 1) {
        for (INT_PTR i = 0; i < m_CameraFolders.GetSize(); ++i) {
            if (m_CameraFolders[i].GetLength() >= device.GetLength() &&
                m_CameraFolders[i].Left(device.GetLength()).CompareNoCase(device) == 0) {
                m_nSourceKind = 0;
                ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_SETCURSEL, i, 0);
                ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_CAMERA), TRUE);
                ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CMB_IMPORT_DRIVE), FALSE);
                ListFolder(m_CameraFolders[i], TRUE, TRUE);
                return;
            }
        }
    } else if (!device.IsEmpty() && kind == 2) {
        const int count = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char root[MAX_PATH] = "";
            ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(root));
            const CString text = root;
            if (text.GetLength() >= device.GetLength() && text.Left(device.GetLength()).CompareNoCase(device) == 0) {
                m_nSourceKind = 1;
                ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_SETCURSEL, i, 0);
                ShowSource(1);
                return;
            }
        }
    }
    ShowSource(m_nSourceKind);
}

void CDlgCameraImport::ListFolder(const CString& folder, BOOL subFolders, BOOL fillTree)
{
    CStringArray files;
    if (!folder.IsEmpty())
        CBCT_Calc::SearchFiles(folder, &files, "*.*", subFolders, 1, 0);
    // Grid order is name order within the listing.
    std::vector<CString> sorted;
    for (INT_PTR i = 0; i < files.GetSize(); ++i)
        sorted.push_back(files[i]);
    std::sort(sorted.begin(), sorted.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    files.RemoveAll();
    for (const CString& path : sorted)
        files.Add(path);
    m_strSourceFolder = folder;
    if (fillTree && m_MediaTree.GetSafeHwnd() != nullptr) {
        // Filling sends TVN_SELCHANGED; the folder is current already.
        if (folder.IsEmpty())
            m_MediaTree.DeleteAllItems();
        else
            m_MediaTree.DisplayTree(folder, 0);
    }
    ++m_nListings;
    if (m_ThumbWnd.GetSafeHwnd() != nullptr) {
        m_ThumbWnd.DeleteFiles(nullptr, 0);
        if (files.GetSize() > 0)
            m_ThumbWnd.AddFiles(&files, 0);
        if (IsDlgButtonChecked(IDC_CHK_IMPORT_ALL) == BST_CHECKED)
            SelectAllThumbnails();
        m_ThumbWnd.Invalidate(FALSE);
    }
    UpdateSelectionInfo();
    UpdateImportButton();
}

void CDlgCameraImport::OnMediaSelChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const NMTREEVIEWA* view = reinterpret_cast<const NMTREEVIEWA*>(header);
    if (view->itemNew.hItem == nullptr)
        return;
    CString folder = m_MediaTree.GetItemPath(view->itemNew.hItem);
    if (folder.GetLength() == 2 && folder[1] == ':')
        folder += '\\';  // a drive's root
    if (folder.IsEmpty() || cdlg_camera_import::SameFolder(folder, m_strSourceFolder))
        return;  // the grid shows it already
    ListFolder(folder, m_nSourceKind == 0, FALSE);
}

void CDlgCameraImport::OnRadioSource()
{
    m_nSourceKind = IsDlgButtonChecked(IDC_RD_IMPORT_MEDIA) == BST_CHECKED ? 1 : 0;
    ScanSources();
    ShowSource(m_nSourceKind);
}

void CDlgCameraImport::OnCameraChange()
{
    ShowSource(0);
}

void CDlgCameraImport::OnDriveChange()
{
    ShowSource(1);
}

void CDlgCameraImport::OnBtnAll()
{
    if (IsDlgButtonChecked(IDC_CHK_IMPORT_ALL) == BST_CHECKED) {
        SelectAllThumbnails();
        m_ThumbWnd.Invalidate(FALSE);
        UpdateSelectionInfo();
        UpdateImportButton();
    }
}

void CDlgCameraImport::SelectAllThumbnails()
{
    const int count = m_ThumbWnd.GetFileCount();
    for (int i = 0; i < count; ++i)
        m_ThumbWnd.SetSelected(i, 1);
}

BOOL CDlgCameraImport::AllSelected()
{
    const int count = m_ThumbWnd.GetFileCount();
    for (int i = 0; i < count; ++i) {
        if (!m_ThumbWnd.IsSelected(i))
            return FALSE;
    }
    return TRUE;
}

void CDlgCameraImport::OnBtnRescan()
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RD_IMPORT_CAMERA), TRUE);
    const int cameraIndex = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_GETCURSEL, 0, 0));
    char driveText[MAX_PATH] = "";
    const int driveIndex = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_GETCURSEL, 0, 0));
    if (driveIndex >= 0)
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_GETLBTEXT, driveIndex,
                              reinterpret_cast<LPARAM>(driveText));
    const CString formerSource = m_strSourceFolder;
    const int formerKind = m_nSourceKind;
    m_bCamerasScanned = 0;
    m_bDrivesScanned = 0;
    m_nSourceKind = 2;
    ScanSources();
    const int cameras = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_GETCOUNT, 0, 0));
    ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_CAMERA, CB_SETCURSEL,
                          cameraIndex < 0 || cameraIndex >= cameras ? 0 : cameraIndex, 0);
    int found = driveText[0] != 0 ? static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE,
                                                                           CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                           reinterpret_cast<LPARAM>(driveText)))
                                  : -1;
    ::SendDlgItemMessageA(m_hWnd, IDC_CMB_IMPORT_DRIVE, CB_SETCURSEL, found >= 0 ? found : 0, 0);
    if (formerKind == 1 || cameras <= 0) {
        m_nSourceKind = 1;
        if (cameras <= 0)
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RD_IMPORT_CAMERA), FALSE);
    } else {
        m_nSourceKind = 0;
    }
    CheckRadioButton(IDC_RD_IMPORT_CAMERA, IDC_RD_IMPORT_MEDIA,
                     m_nSourceKind == 0 ? IDC_RD_IMPORT_CAMERA : IDC_RD_IMPORT_MEDIA);
    CheckDlgButton(IDC_CHK_IMPORT_ALL, BST_CHECKED);
    ShowSource(m_nSourceKind);
    if (CBCT_Calc::IsDirectory(formerSource) && m_MediaTree.GetSafeHwnd() != nullptr) {
        m_MediaTree.SelectPath(formerSource);
        m_MediaTree.SetFocus();
    }
}

// ---- selection, space, button ------------------------------------------

void CDlgCameraImport::UpdateSelectionInfo()
{
    using namespace cdlg_camera_import;
    int count = 0;
    double bytes = 0;
    if (m_ThumbWnd.GetSafeHwnd() != nullptr) {
        CStringArray selected;
        m_ThumbWnd.GetSelectedFiles(&selected);
        for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
            if (CBCT_Calc::IsDirectory(selected[i]))
                continue;
            ++count;
            // The size from the directory entry: opening the file would fail
            // while anyone else has it open (the grid's own thumbnail worker
            // reads these very files), and the file would count as empty.
            // 32-bit sizes; a file that cannot be asked adds nothing.
            WIN32_FILE_ATTRIBUTE_DATA entry;
            if (GetFileAttributesExA(selected[i], GetFileExInfoStandard, &entry))
                bytes += static_cast<double>(entry.nFileSizeLow);
        }
    }
    CString text;
    text.Format("%s %d%s  %.2f%s ", static_cast<const char*>(ImportLabel(10245)), count,
                static_cast<const char*>(ImportText(10196)), bytes / 1048576.0,
                static_cast<const char*>(ImportText(10197)));
    SetDlgItemText(IDC_ST_IMPORT_SELECTION, text);
}

void CDlgCameraImport::UpdateFreeSpace()
{
    ULARGE_INTEGER available, total, free;
    free.QuadPart = 0;
    const CString folder = m_FileTree.m_strCurrentPath.IsEmpty() ? m_strAcceptedTarget : m_FileTree.m_strCurrentPath;
    if (folder.IsEmpty() || !GetDiskFreeSpaceExA(folder, &available, &total, &free))
        free.QuadPart = 0;
    const double megabytes = free.LowPart / 1048576.0 + free.HighPart * 4096.0;
    CString text;
    text.Format("%s %.2f%s ", static_cast<const char*>(cdlg_camera_import::ImportLabel(10266)), megabytes,
                static_cast<const char*>(cdlg_camera_import::ImportText(10197)));
    SetDlgItemText(IDC_ST_IMPORT_FREE, text);
}

void CDlgCameraImport::UpdateImportButton()
{
    const BOOL selected = m_ThumbWnd.GetSafeHwnd() != nullptr && m_ThumbWnd.GetSelectItemCount() > 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BTN_IMPORT_START), selected && CBCT_Calc::IsDirectory(m_strAcceptedTarget));
}

LRESULT CDlgCameraImport::OnRDNotify(WPARAM code, LPARAM data)
{
    if (code == kOvkNNotifySelection) {
        UpdateSelectionInfo();
        if (!AllSelected())
            CheckDlgButton(IDC_CHK_IMPORT_ALL, BST_UNCHECKED);
        UpdateImportButton();
        return 0;
    }
    if (code == kOvkNTreeFolderChanged) {
        OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
        if (record == nullptr)
            return 0;
        if (CBCT_Calc::IsAccessRights(record, this)) {
            m_strAcceptedTarget = record->m_strPath;
            UpdateImportButton();
            UpdateFreeSpace();
        } else if (!m_strAcceptedTarget.IsEmpty() && m_FileTree.GetSafeHwnd() != nullptr) {
            m_FileTree.SelectFolder(m_strAcceptedTarget, FALSE);
        }
        return 0;
    }
    CBCT_FolderShortcuts::ForwardTreeNotice(code, data, m_FileTree);
    return 0;
}

// ---- target folder buttons --------------------------------------------------

void CDlgCameraImport::OnBtnNew()
{
    const CString path = m_FileTree.m_strCurrentPath;
    if (!CBCT_Calc::IsDirectory(path) || CDlgAppColSelect::IsCDRomDrive(path))
        return;
    CString folder;
    if (CDlgAppColSelect::CreateNumberedFolder(path, &folder))
        m_FileTree.InPlaceFolderName(folder);
}

void CDlgCameraImport::OnBtnShortcut()
{
    CBCT_FolderShortcuts::TrackMenu(this, ::GetDlgItem(m_hWnd, IDC_BTN_IMPORT_SHORTCUT), m_pApp, &m_hShortcutMenu);
}

BOOL CDlgCameraImport::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    switch (CBCT_FolderShortcuts::OnCommand(id, code, extra, handlerInfo, m_pApp, m_FileTree)) {
    case CBCT_FolderShortcuts::kShown:
        return TRUE;
    case CBCT_FolderShortcuts::kFolderGone:
        ShowMessage(cdlg_camera_import::ImportText(40056));
        return TRUE;
    default:
        return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

BOOL CDlgCameraImport::PreTranslateMessage(MSG* msg)
{
    if (CBCT_FolderShortcuts::EndNameEditOnEnter(msg, m_FileTree))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgCameraImport::OnBtnHelp()
{
    using namespace cdlg_camera_import;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kImportHelpTopic);
}

BOOL CDlgCameraImport::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

void CDlgCameraImport::ShowMessage(const CString& text)
{
    CBCT_Calc::BCT_MessageBox(this, text, MB_ICONEXCLAMATION);
}

// ---- closing -------------------------------------------------------------------

void CDlgCameraImport::RememberTarget()
{
    const CString folder = m_FileTree.m_strCurrentPath;
    if (m_pApp != nullptr && CBCT_Calc::IsDirectory(folder))
        m_pApp->m_strSavePath_FreezePict = folder;
}

void CDlgCameraImport::OnCancel()
{
    RememberTarget();
    if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
        m_pProgress->DestroyWindow();
    m_pProgress = nullptr;
    CDialog::OnCancel();
}

void CDlgCameraImport::OnBtnClose()
{
    OnCancel();
}

LRESULT CDlgCameraImport::OnProgressEnd(WPARAM folderButton, LPARAM)
{
    if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
        m_pProgress->DestroyWindow();
    m_pProgress = nullptr;
    if (folderButton == 1 && m_pApp != nullptr && m_pApp->GetAppView() != nullptr)
        m_pApp->SetFirstFolder(m_FileTree.m_strCurrentPath);
    if (m_pApp != nullptr && m_pApp->IsEnableBrowseWnd())
        m_pApp->GetBrowseWnd()->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    OnCancel();
    return 0;
}

// ---- layout ------------------------------------------------------------------

void CDlgCameraImport::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (m_rcInitial.right > m_rcInitial.left) {
        info->ptMinTrackSize.x = m_rcInitial.right - m_rcInitial.left;
        info->ptMinTrackSize.y = m_rcInitial.bottom - m_rcInitial.top;
    }
}

void CDlgCameraImport::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (m_nLastWidth == 0 || type == SIZE_MINIMIZED)
        return;
    const int dx = cx - m_nLastWidth;
    const int dy = cy - m_nLastHeight;
    m_nLastWidth = cx;
    m_nLastHeight = cy;
    auto adjust = [&](HWND item, int moveX, int moveY, int growX, int growY) {
        if (item == nullptr)
            return;
        RECT r;
        ::GetWindowRect(item, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::MoveWindow(item, r.left + moveX, r.top + moveY, r.right - r.left + growX, r.bottom - r.top + growY, TRUE);
    };
    adjust(::GetDlgItem(m_hWnd, IDC_ST_IMPORT_THUMB_PLACE), 0, 0, dx, dy);
    adjust(m_ThumbWnd.GetSafeHwnd(), 0, 0, dx, dy);
    adjust(::GetDlgItem(m_hWnd, IDC_ST_IMPORT_TREE_PLACE), 0, 0, 0, dy);
    adjust(m_FileTree.GetSafeHwnd(), 0, 0, 0, dy);
    adjust(::GetDlgItem(m_hWnd, IDC_ST_IMPORT_SELECTION), 0, 0, dx, 0);
    const int down[] = {IDC_BTN_IMPORT_NEW,   IDC_BTN_IMPORT_SHORTCUT, IDC_CHK_IMPORT_DATE,
                        IDC_ST_IMPORT_BOTTOM, IDC_BTN_IMPORT_START,    IDC_BTN_IMPORT_RESCAN};
    for (int id : down)
        adjust(::GetDlgItem(m_hWnd, id), 0, dy, 0, 0);
    adjust(::GetDlgItem(m_hWnd, IDC_BTN_IMPORT_CLOSE), dx, dy, 0, 0);
    adjust(::GetDlgItem(m_hWnd, IDC_BTN_HELP), dx, dy, 0, 0);
    Invalidate();
}

void CDlgCameraImport::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (m_ThumbWnd.GetSafeHwnd() != nullptr) {
        RECT r;
        ::GetWindowRect(m_ThumbWnd.GetSafeHwnd(), &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::InflateRect(&r, 3, 3);
        HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        for (int i = 0; i < 3; ++i) {
            ::FrameRect(dc, &r, black);
            ::InflateRect(&r, -1, -1);
        }
    }
    ::EndPaint(m_hWnd, &paint);
}

BOOL CDlgCameraImport::OnEraseBkgnd(CDC* dc)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HDC hdc = dc->GetSafeHdc();
    const int saved = ::SaveDC(hdc);
    CWnd* windows[2] = {&m_ThumbWnd, &m_FileTree};
    for (CWnd* window : windows) {
        if (window->GetSafeHwnd() == nullptr || !::IsWindowVisible(window->GetSafeHwnd()))
            continue;
        RECT r;
        ::GetWindowRect(window->GetSafeHwnd(), &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::ExcludeClipRect(hdc, r.left, r.top, r.right, r.bottom);
    }
    ::FillRect(hdc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::RestoreDC(hdc, saved);
    return TRUE;
}

// ---- the copy run --------------------------------------------------------------

void CDlgCameraImport::PumpProgress()
{
    if (m_pProgress != nullptr)
        m_pProgress->DispatchOwnMessages();
}

void CDlgCameraImport::OnBtnImport()
{
    StartImport();
}

void CDlgCameraImport::StartImport()
{
    using namespace cdlg_camera_import;
    CStringArray files;
    if (m_ThumbWnd.GetSafeHwnd() != nullptr) {
        CStringArray selected;
        m_ThumbWnd.GetSelectedFiles(&selected);
        for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
            if (!CBCT_Calc::IsDirectory(selected[i]))
                files.Add(selected[i]);
        }
    }
    CString target = m_FileTree.m_strCurrentPath;
    if (files.GetSize() == 0 || !CBCT_Calc::IsDirectory(target))
        return;

    if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
        m_pProgress->DestroyWindow();  // the object deletes itself
    m_pProgress = new CBCT_ProgressDlg(this);
    m_pProgress->SetDlgType(0);
    m_pProgress->SetParentWnd(this);
    m_pProgress->SetProgressMax(static_cast<int>(files.GetSize()));
    m_pProgress->SetCountMax(static_cast<int>(files.GetSize()));
    if (!m_pProgress->Create(kProgressTemplate, this)) {
        delete m_pProgress;
        m_pProgress = nullptr;
        return;
    }
    m_pProgress->ShowWindow(SW_SHOW);
    EnableWindow(FALSE);
    PumpProgress();

    if (!CBCT_Calc::CheckBackSlash(target))
        target += "\\";
    const BOOL dated = IsDlgButtonChecked(IDC_CHK_IMPORT_DATE) == BST_CHECKED;
    const BOOL deleteSources = IsDlgButtonChecked(IDC_CHK_IMPORT_DELETE) == BST_CHECKED;
    int answer = 0;
    int forAll = 0;
    BOOL failed = FALSE;
    BOOL cancelled = FALSE;
    CStringArray done;
    CStringArray deleted;

    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        const CString source = files[i];
        if (m_pProgress == nullptr || m_pProgress->GetSafeHwnd() == nullptr) {
            cancelled = TRUE;
            break;
        }
        m_pProgress->SetProgressPos(static_cast<int>(i));
        m_pProgress->SetCountPos(static_cast<int>(i));
        PumpProgress();
        if (m_pProgress == nullptr || m_pProgress->GetSafeHwnd() == nullptr || m_pProgress->GetCancel()) {
            cancelled = TRUE;
            break;
        }

        // Destination: the target, or the shooting day's folder under it.
        CString folder = target;
        if (dated) {
            CBCT_FileData record(source);
            record.ReadExifData(1);
            if (record.GetExifInfo(23) != "---") {
                const COleDateTime& date = record.m_ShootDate;
                CString day;
                day.Format("%s%d_%s_%s", static_cast<const char*>(target), date.GetYear(),
                           static_cast<const char*>(CBCT_Calc::GetSequentialNumber(date.GetMonth(), 2)),
                           static_cast<const char*>(CBCT_Calc::GetSequentialNumber(date.GetDay(), 2)));
                // The error is taken at once: the folder test after it may
                // clear it (a file of that name answers its attributes).
                DWORD error = 0;
                if (!CBCT_Calc::IsDirectory(day) && !CreateDirectoryA(day, nullptr) &&
                    (error = GetLastError(), !CBCT_Calc::IsDirectory(day))) {
                    ShowMessage(day + "\n" + CDlgAppColSelect::SystemErrorText(error != 0 ? error : ERROR_CANNOT_MAKE));
                    failed = TRUE;
                    break;
                }
                folder = day + "\\";
            }
        }
        const CString name = CBCT_Calc::GetFileNameExt(source);
        CString destination = folder + name;
        BOOL overwrite = FALSE;
        if (GetFileAttributesA(destination) != INVALID_FILE_ATTRIBUTES) {
            if (!forAll) {
                CDlgAppSameFileMsg question(this);
                question.SetFilePath(destination);
                CBCT_Calc::DoModal(&question);
                answer = question.m_nChoice < 0 ? 0 : question.m_nChoice;
                forAll = question.m_bApplyAll;
            }
            if (answer == 0)
                continue;
            if (answer == 2) {
                const CString base = CBCT_Calc::GetFileName(destination);
                const CString extension = CBCT_Calc::GetEXT(destination);
                CString numbered;
                BOOL free = FALSE;
                for (int n = 1; n <= kImportLastNumber && !free; ++n) {
                    numbered.Format("%s%s_%d.%s", static_cast<const char*>(folder), static_cast<const char*>(base), n,
                                    static_cast<const char*>(extension));
                    free = GetFileAttributesA(numbered) == INVALID_FILE_ATTRIBUTES;
                }
                if (!free)
                    continue;
                destination = numbered;
            } else {
                overwrite = TRUE;
            }
        }

        CString root = destination.Left(3);
        if (m_pApp != nullptr && !m_pApp->m_fnCheckFreeSpace(root, source)) {
            failed = TRUE;
            break;
        }
        BOOL copied = FALSE;
        DWORD error = 0;
        if (overwrite) {
            // The old file stays whole until a complete copy replaces it.
            const CString temporary = TemporaryBeside(destination);
            copied = !temporary.IsEmpty() && CopyOne(source, temporary, TRUE);
            if (copied && !ReplaceWith(temporary, destination))
                copied = FALSE;
            if (!copied) {
                error = GetLastError();
                if (!temporary.IsEmpty())
                    DeleteFileA(temporary);
            }
        } else {
            copied = CopyOne(source, destination, TRUE);
            if (!copied)
                error = GetLastError();
        }
        if (!copied) {
            ShowMessage(source + "\n" + CDlgAppColSelect::SystemErrorText(error != 0 ? error : ERROR_WRITE_FAULT));
            failed = TRUE;
            break;
        }
        done.Add(source);
        if (deleteSources) {
            const DWORD attributes = GetFileAttributesA(source);
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY) && DeleteFileA(source))
                deleted.Add(source);
        }
    }

    if (cancelled || failed) {
        if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
            m_pProgress->DestroyWindow();
        m_pProgress = nullptr;
        // Pictures already gone from the card leave the grid whatever the end.
        if (deleted.GetSize() > 0)
            m_ThumbWnd.DeleteFiles(&deleted, 0);
    } else {
        m_pProgress->SetProgressPos(static_cast<int>(files.GetSize()));
        m_pProgress->SetCountPos(static_cast<int>(files.GetSize()));
        m_pProgress->EndDisp();
        if (deleteSources && done.GetSize() > 0)
            m_ThumbWnd.DeleteFiles(&done, 0);
    }
    m_ThumbWnd.Invalidate(FALSE);
    EnableWindow(TRUE);
    UpdateSelectionInfo();
    UpdateImportButton();
}
