/*
 * Drives the raw save window: it fills the controls, copies their values into members, checks them
 * and composes the output names. ReadControls is the path from controls to members, and the code
 * that depends on those members calls it first. OnInitDialog sets m_bControls last; before that,
 * and again after DoModal, ReadControls leaves the members alone, so names can also be composed
 * without a window. OnOK hands choices that pass its checks to SaveRawFiles and closes the window
 * when that returns true. GetSaveFilePath serves both the length check and the save run, so both
 * see the same names.
 */
#include "CDlgRawDevelopSave.h"

#include "CDlgAppColSelect.h"
#include "CommandRes.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_BatchJob.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_RawEngine.h"
#include "CDlgEditNameConvertion.h"
#include "OvkEImageServer.h"
#include "RawRes.h"

#include <shlobj.h>

#include <memory>

BEGIN_MESSAGE_MAP(CDlgRawDevelopSave, CDialog)
ON_BN_CLICKED(IDC_RAWSAVE_BTN_FOLDER, OnBtnSaveFolderSelect)
ON_CBN_SELCHANGE(IDC_RAWSAVE_CMB_FORMAT, OnSelchangeCmbSaveFileFormat)
ON_BN_CLICKED(IDC_RAWSAVE_BTN_NAME_RULE, OnBtnNameConvention)
ON_BN_CLICKED(IDC_RAWSAVE_RD_OWN, OnRdSaveMode)
ON_BN_CLICKED(IDC_RAWSAVE_RD_RULE, OnRdSaveMode)
ON_BN_CLICKED(IDC_RAWSAVE_CHK_COMMENT, OnChkComment)
ON_BN_CLICKED(IDC_RAWSAVE_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

namespace {
namespace cdlg_raw_develop_save {

const int kHelpTopic = 2271;
// Longest comment OnOK lets through, counted in char units: exactly 117 passes, 118 is refused,
// and a double-byte character counts as two.
const int kCommentLimit = 117;
// Applies to folder, name and extension together. With the folder "C:\out\" (7 characters), 247
// remain for the name and its extension.
const int kPathLimit = 254;

// Wraps a text in the format string 35000, which receives it as its one argument. The temporary
// strings live until Format returns, so the pointer passed stays valid.
CString Label(UINT text)
{
    CString label;
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text)));
    return label;
}

// Width of a check box or radio button for its text: the text plus the box
// (13 x 13 dialog units), at least the box high.
void FitToText(CWnd* dialog, int id)
{
    CWnd* control = dialog->GetDlgItem(id);
    if (control == nullptr)
        return;
    CString text;
    control->GetWindowText(text);
    HWND hwnd = control->GetSafeHwnd();
    HDC dc = ::GetDC(hwnd);
    // A fresh device context carries the default font, so the control's own font must be selected
    // or the measured width would not match what is drawn. The old font goes back before the
    // context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    // Dialog units scale with the dialog font, so the box is turned into pixels first. A text of
    // 100 x 16 pixels with a box of 20 x 21 gives a control of 120 x 21.
    RECT box = {0, 0, 13, 13};
    MapDialogRect(dialog->GetSafeHwnd(), &box);
    RECT rect = {};
    ::GetWindowRect(hwnd, &rect);
    // GetWindowRect gives screen coordinates, while MoveWindow takes a child's position in its
    // parent's client area. Without the conversion the control would jump; with it the top left
    // corner stays put.
    POINT origin = {rect.left, rect.top};
    ScreenToClient(dialog->GetSafeHwnd(), &origin);
    const int height = size.cy > box.bottom ? size.cy : box.bottom;
    ::MoveWindow(hwnd, origin.x, origin.y, size.cx + box.right, height, TRUE);
}

}  // namespace cdlg_raw_develop_save
}  // namespace

CDlgRawDevelopSave::CDlgRawDevelopSave(CWnd* parent) : CDialog(IDD, parent) { }

CDlgRawDevelopSave::~CDlgRawDevelopSave()
{
    m_Files.RemoveAll();
}

void CDlgRawDevelopSave::SetFileList(const CStringArray& files)
{
    // The new list replaces the old one, so a second call does not add to the pictures of the
    // first.
    m_Files.RemoveAll();
    for (INT_PTR i = 0; i < files.GetSize(); ++i)
        m_Files.Add(files[i]);
}

void CDlgRawDevelopSave::SetEditData(CBCT_EditData* edit)
{
    m_EditData.CopyData(edit);
}

INT_PTR CDlgRawDevelopSave::DoModal()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // The application's key motion is set to 0 while the window is open and put back afterwards,
    // whatever the result.
    const int motion = app != nullptr ? app->GetKeyMotion() : 0;
    if (app != nullptr)
        app->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (app != nullptr)
        app->SetKeyMotion(motion);
    // The window is gone by now. Clearing the flag makes ReadControls keep the values it read
    // last, so callers can still use the members.
    m_bControls = FALSE;
    return result;
}

CString CDlgRawDevelopSave::GetFormatStyle(int entry)
{
    switch (entry) {
    case 0:
    case 1:
        return ".jpg";
    case 2:
    case 3:
    case 4:
        return ".tif";
    case 5:
        return ".bmp";
    case 6:
        return ".trf";
    case 7:
        return ".tef";
    // Also reached with -1, which the format list reports when nothing is selected; the composed
    // name then has no extension.
    default:
        return CString();
    }
}

CString CDlgRawDevelopSave::CheckDataString(CString text)
{
    return CBCT_NameRule::CheckDataString(text);
}

// ---------------------------------------------------------------------------
// Set-up and controls

void CDlgRawDevelopSave::InitString()
{
    using namespace cdlg_raw_develop_save;
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10527));
    struct Text {
        int id;
        UINT text;
        bool label;
    };
    static const Text kTexts[] = {
        {IDC_RAWSAVE_BTN_HELP, 10137, false},
        {IDC_RAWSAVE_CHK_OPEN_EDITOR, 10536, false},
        {IDC_RAWSAVE_RD_RULE, 10531, false},
        {IDC_RAWSAVE_ST_FORMAT, 10533, true},
        {IDOK, 10638, false},
        {IDCANCEL, 10014, false},
        {IDC_RAWSAVE_ST_QUALITY, 10534, true},
        {IDC_RAWSAVE_ST_FOLDER, 10528, true},
        {IDC_RAWSAVE_ST_FILE_NAME, 20190, true},
        {IDC_RAWSAVE_RD_OWN, 10530, false},
        {IDC_RAWSAVE_CHK_COMMENT, 10535, false},
        {IDC_RAWSAVE_BTN_NAME_RULE, 10532, false},
        {IDC_RAWSAVE_BTN_FOLDER, 10529, false},
    };
    for (const Text& t : kTexts)
        SetDlgItemText(t.id, t.label ? Label(t.text) : CBCT_ApplicationApp::LoadStringData(t.text));
    // An empty sample also carries meaning: in rule mode OnOK takes it as a sign that no naming
    // rule has been accepted since the window opened.
    SetDlgItemText(IDC_RAWSAVE_ST_SAMPLE, "");
}

void CDlgRawDevelopSave::InitPosition()
{
    using namespace cdlg_raw_develop_save;
    static const int kBoxes[] = {IDC_RAWSAVE_RD_OWN, IDC_RAWSAVE_RD_RULE, IDC_RAWSAVE_CHK_COMMENT,
                                 IDC_RAWSAVE_CHK_OPEN_EDITOR};
    for (int id : kBoxes)
        FitToText(this, id);
}

void CDlgRawDevelopSave::InitCombString()
{
    // The position in this list is the value of m_nFormat, which GetFormatStyle and the save run
    // use as an index. Entry 2, for example, must stay a format that is saved as ".tif".
    // Reordering means changing those places too.
    static const UINT kFormats[7] = {15000, 15010, 15001, 15018, 15019, 15006, 15021};
    for (UINT text : kFormats)
        SendDlgItemMessage(
            IDC_RAWSAVE_CMB_FORMAT, CB_ADDSTRING, 0,
            reinterpret_cast<LPARAM>(static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text))));
    // A stored entry outside 0 to 6 falls back to the first one, so the list opens with a
    // selection.
    SendDlgItemMessage(IDC_RAWSAVE_CMB_FORMAT, CB_SETCURSEL, m_nFormat >= 0 && m_nFormat < 7 ? m_nFormat : 0, 0);
    // Here too the position is the stored value: SaveRawFiles turns the entry into a JPEG quality
    // through CBCT_JpegQualityOfEntry.
    static const UINT kQualities[3] = {20046, 10149, 10150};
    for (UINT text : kQualities)
        SendDlgItemMessage(
            IDC_RAWSAVE_CMB_QUALITY, CB_ADDSTRING, 0,
            reinterpret_cast<LPARAM>(static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text))));
    SendDlgItemMessage(IDC_RAWSAVE_CMB_QUALITY, CB_SETCURSEL, 0, 0);
}

BOOL CDlgRawDevelopSave::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The order matters: InitPosition measures the texts in the controls' font, so both the font
    // and the strings must be in place before it runs.
    CBCT_Calc::SetDialogGDIFont(this);
    InitString();
    InitPosition();
    InitCombString();
    CheckRadioButton(IDC_RAWSAVE_RD_OWN, IDC_RAWSAVE_RD_RULE,
                     m_nSaveNameMode == 0 ? IDC_RAWSAVE_RD_OWN : IDC_RAWSAVE_RD_RULE);
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // With an application object its remembered folder wins over m_strFolder. If the folder is
    // empty, that of the first picture is used and remembered.
    CString folder = app != nullptr ? app->m_strSavePath_RawDevelop : m_strFolder;
    if (folder.IsEmpty() && m_Files.GetSize() > 0) {
        folder = CBCT_Calc::GetFolderPath(m_Files[0]);
        if (app != nullptr)
            app->m_strSavePath_RawDevelop = folder;
    }
    SetDlgItemText(IDC_RAWSAVE_ED_FOLDER, folder);
    GetDlgItem(IDC_RAWSAVE_ED_COMMENT)->EnableWindow(FALSE);
    GetDlgItem(IDC_RAWSAVE_BTN_NAME_RULE)->EnableWindow(m_nSaveNameMode == 1);
    GetDlgItem(IDC_RAWSAVE_ST_SAMPLE)->EnableWindow(m_nSaveNameMode == 1);
    // Set last on purpose: a ReadControls call during set-up would overwrite m_nFormat and
    // m_nSaveNameMode with values from controls not yet filled.
    m_bControls = TRUE;
    return TRUE;
}

void CDlgRawDevelopSave::ReadControls()
{
    // Without live controls the members stay as the caller set them, which lets SaveRawFiles and
    // CheckFileNameLength run with no window.
    if (!m_bControls || GetSafeHwnd() == nullptr)
        return;
    m_nSaveNameMode = IsDlgButtonChecked(IDC_RAWSAVE_RD_RULE) ? 1 : 0;
    // Both list reads give -1 when nothing is selected. SaveRawFiles refuses to run with such a
    // format.
    m_nFormat = static_cast<int>(SendDlgItemMessage(IDC_RAWSAVE_CMB_FORMAT, CB_GETCURSEL, 0, 0));
    m_nQuality = static_cast<int>(SendDlgItemMessage(IDC_RAWSAVE_CMB_QUALITY, CB_GETCURSEL, 0, 0));
    GetDlgItemText(IDC_RAWSAVE_ED_FOLDER, m_strFolder);
    GetDlgItemText(IDC_RAWSAVE_ED_COMMENT, m_strComment);
    m_bOpenEditor = IsDlgButtonChecked(IDC_RAWSAVE_CHK_OPEN_EDITOR) ? TRUE : FALSE;
}

void CDlgRawDevelopSave::OnSelchangeCmbSaveFileFormat()
{
    ReadControls();
    const int entry = m_nFormat;
    // Quality matters for the two JPEG entries. The comment is offered for entries 0 and 2, the
    // ones whose write formats (3 and 0) make SaveRawFiles call WriteComment.
    GetDlgItem(IDC_RAWSAVE_CMB_QUALITY)->EnableWindow(entry == 0 || entry == 1);
    const bool comment = entry == 0 || entry == 2;
    GetDlgItem(IDC_RAWSAVE_CHK_COMMENT)->EnableWindow(comment);
    if (!comment)
        CheckDlgButton(IDC_RAWSAVE_CHK_COMMENT, BST_UNCHECKED);
    GetDlgItem(IDC_RAWSAVE_ED_COMMENT)->EnableWindow(comment && IsDlgButtonChecked(IDC_RAWSAVE_CHK_COMMENT));
    CString sample;
    GetDlgItemText(IDC_RAWSAVE_ST_SAMPLE, sample);
    if (!sample.IsEmpty()) {
        // Cutting at the last dot swaps just the extension: "a.b.jpg" becomes "a.b.bmp" for entry
        // 5, and earlier dots in the name survive.
        const int dot = sample.ReverseFind('.');
        if (dot >= 0)
            sample = sample.Left(dot);
        SetDlgItemText(IDC_RAWSAVE_ST_SAMPLE, sample + GetFormatStyle(entry));
    }
    CheckFileNameLength();
}

void CDlgRawDevelopSave::OnRdSaveMode()
{
    // Both radio buttons arrive here, so the mode is read back from the controls first. Own and
    // rule-made names differ in length, hence the new check at the end.
    ReadControls();
    GetDlgItem(IDC_RAWSAVE_BTN_NAME_RULE)->EnableWindow(m_nSaveNameMode == 1);
    GetDlgItem(IDC_RAWSAVE_ST_SAMPLE)->EnableWindow(m_nSaveNameMode == 1);
    CheckFileNameLength();
}

void CDlgRawDevelopSave::OnChkComment()
{
    GetDlgItem(IDC_RAWSAVE_ED_COMMENT)->EnableWindow(IsDlgButtonChecked(IDC_RAWSAVE_CHK_COMMENT));
}

// The folder chooser in mode 2 (CD-ROM drives refused), preset with the
// folder passed in.
BOOL CDlgRawDevelopSave::ChooseFolder(CString& folder)
{
    CDlgAppColSelect chooser(this);
    chooser.SetDlgMode(2);
    chooser.SetSelectedFolder(folder);
    if (CBCT_Calc::DoModal(&chooser) != IDOK)
        return FALSE;
    folder = chooser.GetSelectedFolder();
    // By now the caller's string is already overwritten, so it must be used only when this returns
    // TRUE. An empty choice counts as cancelled.
    return !folder.IsEmpty();
}

void CDlgRawDevelopSave::OnBtnSaveFolderSelect()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString folder = app != nullptr ? app->m_strSavePath_RawDevelop : CString();
    if (!ChooseFolder(folder))
        return;
    if (app != nullptr)
        app->m_strSavePath_RawDevelop = folder;
    // The field is written before the check because CheckFileNameLength reads the folder back from
    // it through ReadControls.
    SetDlgItemText(IDC_RAWSAVE_ED_FOLDER, folder);
    CheckFileNameLength();
}

BOOL CDlgRawDevelopSave::RunRuleDialog()
{
    CDlgEditNameConvertion dialog(this);
    // The kind and selection of the three name slots are preset before the dialog opens, so it
    // starts from the current rule. Any result other than IDCANCEL counts as accepted.
    for (int s = 0; s < 3; ++s) {
        dialog.m_nPresetKind[s] = m_rule.m_nKind[s];
        dialog.m_nPresetSelect[s] = m_rule.m_nSelect[s];
    }
    dialog.SetDlgMode(0);
    dialog.SetRule(&m_rule);
    return CBCT_Calc::DoModal(&dialog) != IDCANCEL;
}

void CDlgRawDevelopSave::OnBtnNameConvention()
{
    if (!RunRuleDialog())
        return;
    ReadControls();
    CString items[3];
    // The sample is built from picture 0. Its extension comes from the format that ReadControls
    // has just read.
    for (int s = 0; s < 3; ++s)
        items[s] = GetConvertFileName_Ex(m_rule.m_nEffectiveKind[s], 0, s);
    // The sample shows the separators as they were typed.
    CString sample = CBCT_NameRule::Join(items[0], m_rule.m_strSeparator[0], items[1], m_rule.m_strSeparator[1],
                                         items[2]) +
                     GetFormatStyle(m_nFormat);
    SetDlgItemText(IDC_RAWSAVE_ST_SAMPLE, sample);
    CheckFileNameLength();
}

BOOL CDlgRawDevelopSave::CheckFileNameLength()
{
    using namespace cdlg_raw_develop_save;
    ReadControls();
    BOOL fits = TRUE;
    // Stops at the first path that is too long, so the user gets one message and not one per
    // picture. An empty list fits.
    for (int i = 0; i < static_cast<int>(m_Files.GetSize()); ++i) {
        if (GetSaveFilePath(i).GetLength() > kPathLimit) {
            fits = FALSE;
            break;
        }
    }
    if (m_bControls && GetSafeHwnd() != nullptr) {
        GetDlgItem(IDOK)->EnableWindow(fits);
        if (!fits)
            Message(40060);
    }
    return fits;
}

void CDlgRawDevelopSave::Message(UINT text)
{
    CBCT_Calc::BCT_MessageBox(GetSafeHwnd() != nullptr ? this : nullptr, CBCT_ApplicationApp::LoadStringData(text),
                              MB_ICONEXCLAMATION | MB_OK);
}

BOOL CDlgRawDevelopSave::IsWritableFolder(const CString& folder)
{
    return CBCT_Calc::IsWirteOKFolder(folder);
}

void CDlgRawDevelopSave::OnOK()
{
    using namespace cdlg_raw_develop_save;
    ReadControls();
    // Each failed check shows its message and returns without EndDialog, so the window stays open
    // with the user's input. The folder is tested for being named, then existing, then taking
    // files.
    if (m_strFolder.IsEmpty()) {
        Message(40005);
        return;
    }
    const DWORD attributes = GetFileAttributesA(m_strFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Message(40064);
        return;
    }
    // A folder that takes no files would make every save fail: refused here
    // as the batch dialog refuses it.
    if (!IsWritableFolder(m_strFolder)) {
        Message(40034);
        return;
    }
    if (m_strComment.GetLength() > kCommentLimit) {
        Message(40029);
        return;
    }
    CString sample;
    GetDlgItemText(IDC_RAWSAVE_ST_SAMPLE, sample);
    if (m_nSaveNameMode == 1 && sample.IsEmpty()) {
        Message(40068);
        return;
    }
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // False means the run refused to start, and the window stays open. Single failed pictures
    // still give true, so the window closes after them.
    const bool done = SaveRawFiles();
    SetCursor(previous);
    if (!done)
        return;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CWnd* browse = app != nullptr ? app->GetBrowseWnd() : nullptr;
    // Posted rather than sent, so closing this window does not wait for the browser to refresh.
    if (browse != nullptr && browse->GetSafeHwnd() != nullptr)
        browse->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    EndDialog(IDOK);
}

void CDlgRawDevelopSave::OnBtnHelp()
{
    using namespace cdlg_raw_develop_save;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app != nullptr)
        app->m_fnHelp(this, kHelpTopic);
}

BOOL CDlgRawDevelopSave::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Names

CBCT_NameSource CDlgRawDevelopSave::SourceOf(int picture)
{
    CBCT_NameSource source;
    if (picture < 0 || picture >= m_Files.GetSize())
        return source;
    source.m_strPath = m_Files[picture];
    CBCT_FileData record(source.m_strPath);
    // Dates come from the picture's record when it can be read, and "---" in item 23 means no
    // shooting date. Otherwise the file's update time serves as the file date. If both fail, the
    // source holds just the path.
    if (record.ReadExifData(0)) {
        source.m_bHasRecord = TRUE;
        source.m_bHasShootDate = record.GetExifInfo(23) != "---" ? TRUE : FALSE;
        source.m_shootDate = record.m_ShootDate;
        source.m_fileDate = record.m_FileDate;
    } else {
        COleDateTime date;
        if (CBCT_Calc::GetUpdateTime(source.m_strPath, date, nullptr)) {
            source.m_bHasRecord = TRUE;
            source.m_fileDate = date;
        }
    }
    return source;
}

CString CDlgRawDevelopSave::GetConvertFileName_Ex(int kind, int picture, int slot)
{
    // The slot indexes three-element arrays of the rule, so other values are turned away before
    // use.
    if (slot < 0 || slot > 2)
        return CString();
    const bool inList = picture >= 0 && picture < m_Files.GetSize();
    // A date needs a picture: beyond the list it is empty.
    if (!inList && (kind == kNameItemDate || kind == kNameItemDateTime))
        return CString();
    CBCT_BatchSettings settings;
    settings.m_rule = m_rule;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    settings.m_pHistories = app != nullptr ? app->OptionalNameHistory : nullptr;
    CBCT_NameSource source = SourceOf(picture);
    return CBCT_BatchJob::GetConvertFileName_Ex(settings, kind, slot, picture, &source);
}

CString CDlgRawDevelopSave::GetConvertFileName(CString separator, int picture, int slot)
{
    CBCT_BatchSettings settings;
    settings.m_rule = m_rule;
    const bool inList = picture >= 0 && picture < m_Files.GetSize();
    CBCT_NameSource source = SourceOf(picture);
    // Outside the list a null source is passed, whereas GetConvertFileName_Ex passes an empty one.
    return CBCT_BatchJob::GetConvertFileName(settings, separator, picture, slot, inList ? &source : nullptr);
}

CString CDlgRawDevelopSave::GetSaveFilePath(int picture)
{
    CString folder = m_strFolder;
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += '\\';
    const CString extension = GetFormatStyle(m_nFormat);
    if (m_nSaveNameMode == 0) {
        const CString path = picture >= 0 && picture < m_Files.GetSize() ? m_Files[picture] : CString();
        return folder + CBCT_Calc::GetFileName(path) + extension;
    }
    // For a listed picture this builds the name source five times, for three items and two
    // separators, so in rule mode a length check over a long list reads many files.
    CString items[3];
    for (int s = 0; s < 3; ++s)
        items[s] = GetConvertFileName_Ex(m_rule.m_nEffectiveKind[s], picture, s);
    // Unlike the sample, the real name takes its separators through the batch naming code.
    const CString sep1 = GetConvertFileName(m_rule.m_strSeparator[0], picture, 0);
    const CString sep2 = GetConvertFileName(m_rule.m_strSeparator[1], picture, 1);
    return folder + CBCT_NameRule::Join(items[0], sep1, items[1], sep2, items[2]) + extension;
}
