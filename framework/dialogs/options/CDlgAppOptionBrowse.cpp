// The browse page: start-up folder, listed file kinds, orientation tag and
// the direction of the rotate commands.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppColSelect.h"
#include "DialogsRes.h"

// Shows the start-up folder, file kinds, orientation handling and rotate direction as controls,
// and carries them between the screen and the application's option record. Set-up attaches the
// controls, builds the check list at run time, loads the texts, reads the record and then sizes
// the controls to their texts. After that the handlers just signal a change; the record keeps its
// old values until SaveOptionData reads the controls back. Labelling, loading and saving of the
// file kinds share one row index into the two tables below.
const UINT CDlgAppOptionBrowse::kRowText[kFileKindRows] = {15024, 15025, 15026, 15027, 15028, 15029, 15030};
// Runs parallel to kRowText: a row's text and its bit must stay at the same index, or a check mark
// would change another kind. The bits are not in rising order; row 4 is 0x100 and row 5 is 0x40. A
// stored mask of 0x14 checks rows 0 and 1 (0x4 and 0x10), and with the whole list checked the mask
// is 0x3F4.
const int CDlgAppOptionBrowse::kRowBit[kFileKindRows] = {0x4, 0x10, 0x20, 0x80, 0x100, 0x40, 0x200};

BEGIN_MESSAGE_MAP(CDlgAppOptionBrowse, CDlgAppOptionPage)
ON_BN_CLICKED(IDC_RD_FOLDER_LAST, OnRdFolder)
ON_BN_CLICKED(IDC_RD_FOLDER_SELECT, OnRdFolder)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_BTN_OPT_STARTUP, OnBtnBrowse)
ON_BN_CLICKED(IDC_RD_DIRECTION_LEFT, OnChanged)
ON_BN_CLICKED(IDC_RD_EXIFROTATE_DATA, OnChanged)
ON_BN_CLICKED(IDC_RD_DIRECTION_RIGHT, OnChanged)
ON_BN_CLICKED(IDC_RD_EXIFROTATE_TAG, OnChanged)
ON_MESSAGE(WM_BCT_CHECKLIST_CLICK, OnCheckListClick)
END_MESSAGE_MAP()

CDlgAppOptionBrowse::CDlgAppOptionBrowse() : CDlgAppOptionPage(IDD_APP_OPTION_BROWSE) { }

void CDlgAppOptionBrowse::DoDataExchange(CDataExchange* dx)
{
    CDlgAppOptionPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ST_OPT_FILETYPE_PLACE, m_stPlace);
    DDX_Control(dx, IDC_RD_DIRECTION_RIGHT, m_rdRight);
    DDX_Control(dx, IDC_RD_DIRECTION_LEFT, m_rdLeft);
    DDX_Control(dx, IDC_GRP_OPT_DIRECTION, m_grpDirection);
    DDX_Control(dx, IDC_RD_EXIFROTATE_TAG, m_rdExifTag);
    DDX_Control(dx, IDC_RD_EXIFROTATE_DATA, m_rdExifData);
    DDX_Control(dx, IDC_RD_FOLDER_SELECT, m_rdFolderSelect);
    DDX_Control(dx, IDC_RD_FOLDER_LAST, m_rdFolderLast);
    // The IDS_ prefix notwithstanding, this is used as the id of the group box around the start-up
    // folder controls.
    DDX_Control(dx, IDS_STC_STARTUP_FOLDER, m_grpStartup);
    DDX_Control(dx, IDC_GRP_OPT_FILETYPE, m_grpFileKind);
    DDX_Control(dx, IDC_GRP_EXIF_PICTURE, m_grpExif);
    DDX_Control(dx, IDC_ED_OPT_STARTUP, m_edFolder);
    DDX_Control(dx, IDC_BTN_OPT_STARTUP, m_btnBrowse);
}

// The order matters: the base call attaches the controls, the list needs its rows before
// InitOptionData can check them, and InitPosition measures texts, so it must follow the
// SetWindowText calls.
BOOL CDlgAppOptionBrowse::OnInitDialog()
{
    CDlgAppOptionPage::OnInitDialog();
    CRect place;
    m_stPlace.GetWindowRect(&place);
    ScreenToClient(&place);
    // The list has no dialog template entry; it is created over the placeholder's rectangle.
    // LBS_HASSTRINGS makes an owner-drawn list keep the row texts itself, and LBS_NOINTEGRALHEIGHT
    // keeps the exact height instead of rounding it down to whole rows.
    if (m_lstFileKind.Create(WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                 LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                             place, this, IDC_LST_OPT_FILETYPE)) {
        m_lstFileKind.SetParentWindow(this);
        // A control made with Create starts with the system font, so the list is given the GUI
        // font by hand.
        m_lstFileKind.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        m_lstFileKind.ShowWindow(SW_SHOW);
    }

    m_grpStartup.SetWindowText(CBCT_ApplicationApp::LoadStringData(10160));
    m_rdFolderLast.SetWindowText(CBCT_ApplicationApp::LoadStringData(10161));
    m_rdFolderSelect.SetWindowText(CBCT_ApplicationApp::LoadStringData(10162));
    m_btnBrowse.SetWindowText(CBCT_ApplicationApp::LoadStringData(10523));
    m_grpFileKind.SetWindowText(CBCT_ApplicationApp::LoadStringData(10163));
    m_grpExif.SetWindowText(CBCT_ApplicationApp::LoadStringData(10164));
    m_rdExifTag.SetWindowText(CBCT_ApplicationApp::LoadStringData(10165));
    m_rdExifData.SetWindowText(CBCT_ApplicationApp::LoadStringData(10083));
    m_grpDirection.SetWindowText(CBCT_ApplicationApp::LoadStringData(10250));
    m_rdLeft.SetWindowText(CBCT_ApplicationApp::LoadStringData(10251));
    m_rdRight.SetWindowText(CBCT_ApplicationApp::LoadStringData(10252));
    if (m_lstFileKind.GetSafeHwnd() != nullptr)
        for (int row = 0; row < kFileKindRows; ++row)
            m_lstFileKind.InsertString(row, CBCT_ApplicationApp::LoadStringData(kRowText[row]));

    InitOptionData();
    InitPosition();
    // The dialog disables its apply button after set-up.
    OnRdFolder();
    return TRUE;
}

// Copies the record to the controls. The two-way settings test for 1 and take the other choice for
// whatever else is stored, so an unexpected number still leaves one radio button checked.
void CDlgAppOptionBrowse::InitOptionData()
{
    if (m_pApp == nullptr)
        return;
    const CBCT_OptionData& options = m_pApp->GetOptionData();
    CheckRadioButton(IDC_RD_FOLDER_LAST, IDC_RD_FOLDER_SELECT,
                     options.m_nSelectDir == 1 ? IDC_RD_FOLDER_SELECT : IDC_RD_FOLDER_LAST);
    m_edFolder.SetWindowText(options.m_strStartupDir);
    CheckRadioButton(IDC_RD_EXIFROTATE_TAG, IDC_RD_EXIFROTATE_DATA,
                     options.m_nExifRotate == 1 ? IDC_RD_EXIFROTATE_DATA : IDC_RD_EXIFROTATE_TAG);
    CheckDlgButton(IDC_RD_DIRECTION_LEFT, options.m_nRotateDirection == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_RD_DIRECTION_RIGHT, options.m_nRotateDirection == 1 ? BST_UNCHECKED : BST_CHECKED);
    // A row is checked when its bit is set in the stored mask; without a list window the step is
    // skipped.
    if (m_lstFileKind.GetSafeHwnd() != nullptr)
        for (int row = 0; row < kFileKindRows; ++row)
            m_lstFileKind.SetCheck(row, (options.m_nDisplayFileType & kRowBit[row]) ? 1 : 0);
}

// Runs at set-up and again on resizing, so it computes from the present window rectangles and
// texts and can be repeated.
void CDlgAppOptionBrowse::InitPosition()
{
    static const int kIds[] = {IDC_RD_FOLDER_LAST, IDC_RD_FOLDER_SELECT, IDC_RD_EXIFROTATE_DATA, IDC_RD_DIRECTION_LEFT,
                               IDC_RD_DIRECTION_RIGHT};
    FitToText(kIds, 5);

    // The orientation-tag choice wraps onto two lines inside its group when
    // its text is too long for one.
    if (m_rdExifTag.GetSafeHwnd() != nullptr && m_grpExif.GetSafeHwnd() != nullptr) {
        CString text;
        m_rdExifTag.GetWindowText(text);
        const SIZE extent = TextExtent(text);
        const SIZE square = DialogSquare();
        CRect radio, group;
        m_rdExifTag.GetWindowRect(&radio);
        ScreenToClient(&radio);
        m_grpExif.GetWindowRect(&group);
        ScreenToClient(&group);
        const int height = extent.cy > square.cy ? extent.cy : square.cy;
        // The radio button needs its text width plus the square for the button. With left 20, text
        // 200, square 20 and a group edge at 220, 240 exceeds 220: the width becomes 220 - 8 - 20
        // = 192 and the height two text lines. With a text of 150 it stays on one line, 170 wide.
        if (radio.left + extent.cx + square.cx > group.right)
            m_rdExifTag.SetWindowPos(nullptr, 0, 0, group.right - 8 - radio.left, extent.cy * 2,
                                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
            m_rdExifTag.SetWindowPos(nullptr, 0, 0, extent.cx + square.cx, height,
                                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A hidden window still reports its rectangle, so the placeholder goes on giving the list's
    // place on later calls.
    if (m_lstFileKind.GetSafeHwnd() != nullptr && m_stPlace.GetSafeHwnd() != nullptr) {
        CRect place;
        m_stPlace.GetWindowRect(&place);
        ScreenToClient(&place);
        ::SetWindowPos(m_lstFileKind.GetSafeHwnd(), m_stPlace.GetSafeHwnd(), place.left, place.top, place.Width(),
                       place.Height(), SWP_NOACTIVATE);
        // Just above the placeholder: the placeholder goes after the list.
        ::SetWindowPos(m_stPlace.GetSafeHwnd(), m_lstFileKind.GetSafeHwnd(), 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The list takes the placeholder's place: a static left showing
        // fills its rectangle whenever it paints, over the list's rows.
        m_stPlace.ShowWindow(SW_HIDE);
    }
}

void CDlgAppOptionBrowse::OnSize(UINT type, int cx, int cy)
{
    CDlgAppOptionPage::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before DoDataExchange has attached the
    // controls; m_rdRight's handle tells whether that has happened.
    if (m_rdRight.GetSafeHwnd() != nullptr)
        InitPosition();
}

// Serves both folder radio buttons and the end of set-up: the folder edit and its browse button
// are usable just while the chosen-folder button is checked.
void CDlgAppOptionBrowse::OnRdFolder()
{
    const BOOL chosen = IsDlgButtonChecked(IDC_RD_FOLDER_SELECT) == BST_CHECKED;
    m_edFolder.EnableWindow(chosen);
    m_btnBrowse.EnableWindow(chosen);
    OptionChanged();
}

// The chooser starts from the folder now in the edit, saved or not. Leaving it without OK changes
// neither the edit nor the apply button.
void CDlgAppOptionBrowse::OnBtnBrowse()
{
    CDlgAppColSelect chooser(this);
    CString folder;
    m_edFolder.GetWindowText(folder);
    chooser.SetSelectedFolder(folder);
    chooser.SetDlgMode(0);
    if (CBCT_Calc::DoModal(&chooser) != IDOK)
        return;
    m_edFolder.SetWindowText(chooser.GetSelectedFolder());
    OptionChanged();
}

void CDlgAppOptionBrowse::OnChanged()
{
    OptionChanged();
}

// The list posts its clicks to the page; whichever path sees one first
// marks the change (marking twice does no harm).
BOOL CDlgAppOptionBrowse::PreTranslateMessage(MSG* msg)
{
    // PreTranslateMessage sees queued messages, so a click message that is sent directly reaches
    // OnCheckListClick alone. The message is passed on to the base class, not swallowed here.
    if (msg->message == WM_BCT_CHECKLIST_CLICK && msg->hwnd == m_hWnd)
        OptionChanged();
    return CDlgAppOptionPage::PreTranslateMessage(msg);
}

LRESULT CDlgAppOptionBrowse::OnCheckListClick(WPARAM, LPARAM)
{
    OptionChanged();
    return 0;
}

// The reverse of InitOptionData. A page without a window returns early, since its controls could
// not be read and the record would lose its values.
void CDlgAppOptionBrowse::SaveOptionData()
{
    if (GetSafeHwnd() == nullptr || m_pApp == nullptr)
        return;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    options.m_nSelectDir = IsDlgButtonChecked(IDC_RD_FOLDER_SELECT) == BST_CHECKED ? 1 : 0;
    m_edFolder.GetWindowText(options.m_strStartupDir);
    options.m_nExifRotate = IsDlgButtonChecked(IDC_RD_EXIFROTATE_DATA) == BST_CHECKED ? 1 : 0;
    // The direction goes through the application object, whereas the other settings are written
    // straight into the record.
    m_pApp->ChangeRotateDirection(IsDlgButtonChecked(IDC_RD_DIRECTION_LEFT) == BST_CHECKED ? 1 : 0);
    // The mask is rebuilt from zero out of the checked rows: rows 0 and 4 give 0x4 | 0x100 =
    // 0x104.
    int mask = 0;
    if (m_lstFileKind.GetSafeHwnd() != nullptr)
        for (int row = 0; row < kFileKindRows; ++row)
            if (m_lstFileKind.GetCheck(row))
                mask |= kRowBit[row];
    options.m_nDisplayFileType = mask;
}
