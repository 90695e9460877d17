/*
 * Turns a set of pictures into output files in one folder, through a dialog that frees itself when
 * its window goes. CheckBasePicture gathers the sources into m_Sources from a folder, the picture
 * list or the edit window. OnOK refuses unusable settings, then OriginalFileNameConvert fills
 * m_EditData with the processing parameters and hands both to a CBCT_BatchJob, whose results come
 * back in m_Outputs. The naming methods build a file's name from m_rule and the record of one
 * source, so they need m_Sources filled first. However the dialog ends, its owner is told by a
 * posted WM_BAT_END.
 */
#include "CDlgEditBat.h"

#include "CDlgAppCol.h"
#include "CDlgAppColSelect.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgEditCustomFile.h"
#include "CBCT_ProgressDlg.h"
#include "CBCT_RawEngine.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgEditNameConvertion.h"
#include "OvkEImageServer.h"

#include <shlobj.h>

#include <memory>
#include <vector>

BEGIN_MESSAGE_MAP(CDlgEditBat, CDialog)
ON_BN_CLICKED(IDC_BTN_SAVE_FOLDER, OnBtnSaveFolderSelect)
ON_BN_CLICKED(IDC_BTN_SELECT_FOLDER, OnBtnSelectFolder)
ON_BN_CLICKED(IDC_RD_BASE_FOLDER, OnRdBaseFolder)
ON_BN_CLICKED(IDC_RD_BASE_LIST, OnRdBaseFolder)
ON_BN_CLICKED(IDC_RD_BASE_EDIT, OnRdBaseFolder)
ON_BN_CLICKED(IDC_RD_PROCESS_EDIT, OnRdProcessMode)
ON_BN_CLICKED(IDC_RD_PROCESS_FILE, OnRdProcessMode)
ON_BN_CLICKED(IDC_RD_SAVE_OWN, OnRdSaveMode)
ON_BN_CLICKED(IDC_RD_SAVE_RULE, OnRdSaveMode)
ON_BN_CLICKED(IDC_BTN_NAME_CONVENTION, OnBtnNameConvention)
ON_BN_CLICKED(IDC_CHK_COMMENT, OnChkComment)
ON_BN_CLICKED(IDC_BTN_PICTURE_ADD, OnBtnPictureAdd)
ON_BN_CLICKED(IDC_BTN_PICTURE_DELETE, OnBtnPictureDelete)
ON_BN_CLICKED(IDC_BTN_PROCESSING_REF, OnBtnProcessingRef)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_CBN_SELCHANGE(IDC_CMB_SAVE_FORMAT, OnSelchangeCmbEditBatSaveFileFormat)
ON_CBN_CLOSEUP(IDC_CMB_SAVE_FORMAT, OnCloseupCmbEditBatSaveFileFormat)
ON_WM_CLOSE()
ON_WM_HELPINFO()
END_MESSAGE_MAP()

namespace {
namespace cdlg_edit_bat {

const int kHelpTopic = 3280;
// The longest comment OnOK accepts. The edit box itself takes one character more, 118, so that a
// comment that is too long can be seen and refused with 40029 instead of being cut without a word.
const int kCommentLimit = 117;
// Goes with WM_BAT_END when the dialog ends by OK, Cancel or the close box. A window destroyed any
// other way sends 0 instead, from PostNcDestroy.
const WPARAM kEndCode = 19;
const UINT kProgressTemplate = 860;

// Puts a text into the label pattern of text 35000, which has to hold exactly one %s.
CString Label(UINT text)
{
    CString label;
    // Format takes variable arguments, so the CString is cast to a plain character pointer. The
    // temporary it points into lives until the call is done.
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text)));
    return label;
}

}  // namespace cdlg_edit_bat
}  // namespace

CDlgEditBat::CDlgEditBat(CWnd* parent) : CDialog(IDD, parent) { }

// The template number passed in is ignored: the dialog is built from IDD either way.
CDlgEditBat::CDlgEditBat(UINT, CWnd* parent) : CDialog(IDD, parent) { }

CDlgEditBat::~CDlgEditBat()
{
    m_Sources.RemoveAll();
    m_Outputs.RemoveAll();
}

// The extension is appended to names as it stands, so it has to bring its own dot. An entry
// without a batch format gives an empty string.
CString CDlgEditBat::GetFormatStyle(int entry)
{
    const CBCT_BatchFormat* format = CBCT_GetBatchFormat(entry);
    return format != nullptr ? CString(format->extension) : CString();
}

// Compares endings without regard to case: "Photo.JPG" becomes "photo.jpg" and matches ".jpg". The
// folder search asks this test, while picked and dropped files go through
// CBCT_Calc::CheckFileFormat, so a change here does not reach those two.
bool CDlgEditBat::FileFormatCheck(CString name)
{
    name.MakeLower();
    static const char* const kExtensions[] = {".jpg", ".jpeg", ".bmp", ".fpx", ".tif", ".trf", ".tef", ".png", ".psd"};
    for (const char* extension : kExtensions) {
        int length = static_cast<int>(strlen(extension));
        if (name.GetLength() >= length && name.Right(length) == extension)
            return true;
    }
    return false;
}

BOOL CDlgEditBat::OnInitDialog()
{
    using namespace cdlg_edit_bat;
    CDialog::OnInitDialog();
    CBCT_Calc::SetDialogGDIFont(this);
    m_list.SubclassDlgItem(IDC_LST_PICTURES, this);
    m_format.SubclassDlgItem(IDC_CMB_SAVE_FORMAT, this);
    m_compression.SubclassDlgItem(IDC_CMB_COMPRESSION, this);
    static_cast<CEdit*>(GetDlgItem(IDC_ED_COMMENT))->SetLimitText(kCommentLimit + 1);

    SetWindowText(CBCT_ApplicationApp::LoadStringData(20153));
    struct Text {
        int id;
        UINT text;
        bool label;
    };
    // The last field chooses between the bare text (false) and the text set in the label pattern
    // by Label (true).
    static const Text kTexts[] = {
        {IDC_GRP_BASE, 20118, false},
        {IDC_RD_BASE_FOLDER, 20119, false},
        {IDC_RD_BASE_LIST, 20120, false},
        {IDC_RD_BASE_EDIT, 20121, false},
        {IDC_BTN_SELECT_FOLDER, 20117, false},
        {IDC_CHK_SUBFOLDER, 20136, false},
        {IDC_BTN_PICTURE_ADD, 20213, false},
        {IDC_BTN_PICTURE_DELETE, 20214, false},
        {IDC_GRP_PROCESS, 20000, false},
        {IDC_RD_PROCESS_EDIT, 20126, false},
        {IDC_RD_PROCESS_FILE, 20133, false},
        {IDC_BTN_PROCESSING_REF, 20117, false},
        {IDC_GRP_SAVE, 20122, false},
        {IDC_ST_SAVE_FOLDER, 20191, true},
        {IDC_BTN_SAVE_FOLDER, 20117, false},
        {IDC_ST_FILE_NAME, 20190, true},
        {IDC_RD_SAVE_OWN, 20127, false},
        {IDC_RD_SAVE_RULE, 20123, false},
        {IDC_BTN_NAME_CONVENTION, 20232, false},
        {IDC_ST_SAVE_FORMAT, 20192, true},
        {IDC_ST_COMPRESSION, 20238, false},
        {IDC_CHK_COMMENT, 20116, false},
        {IDC_ST_COMMENT, 20116, true},
        {IDC_CHK_OPEN_EDITOR, 20188, false},
        {IDOK, 10013, false},
        {IDCANCEL, 10014, false},
        {IDC_BTN_HELP, 10137, false},
    };
    for (const Text& t : kTexts)
        SetDlgItemText(t.id, t.label ? Label(t.text) : CBCT_ApplicationApp::LoadStringData(t.text));
    // The position in this table is the format number used everywhere else:
    // OnSelchangeCmbEditBatSaveFileFormat tests 0, 1, 2 and 6, OnOK tests 6 and 7, and the number
    // goes to GetFormatStyle and the batch settings. Entries can't be reordered, nor the combo box
    // sorted, without changing all of these.
    static const UINT kFormats[] = {15000, 15010, 15001, 15018, 15019, 15006, 15021, 15022};
    for (UINT text : kFormats)
        m_format.AddString(CBCT_ApplicationApp::LoadStringData(text));
    m_format.SetCurSel(0);
    // Here too the position is the value: the job receives it as m_nCompression.
    static const UINT kCompressions[] = {20046, 10149, 10150};
    for (UINT text : kCompressions)
        m_compression.AddString(CBCT_ApplicationApp::LoadStringData(text));
    m_compression.SetCurSel(0);

    // The edit window's settings and pictures only for a dialog opened for
    // an edit window that shows pictures.
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CWnd* frame = app != nullptr ? app->GetEditFrame() : nullptr;
    bool frameExists = frame != nullptr && frame->GetSafeHwnd() != nullptr && ::IsWindow(frame->GetSafeHwnd());
    // Without an edit window there are no current settings to process with, so the parameter file
    // is the one choice left.
    if (!frameExists) {
        m_nProcessMode = 1;
        GetDlgItem(IDC_RD_PROCESS_EDIT)->EnableWindow(FALSE);
    }
    auto* pictures = frameExists ? dynamic_cast<CBCT_EditPictures*>(frame) : nullptr;
    // Both "edit" choices stay open only when all three conditions hold. Otherwise they are greyed
    // and the modes moved off them: a base mode of 2 falls back to 0, the folder, while 0 and 1
    // are kept.
    if (m_nEditMode == 1 && pictures != nullptr && pictures->GetPictureCount() > 0) {
        m_nBaseMode = 2;
    } else {
        GetDlgItem(IDC_RD_BASE_EDIT)->EnableWindow(FALSE);
        GetDlgItem(IDC_RD_PROCESS_EDIT)->EnableWindow(FALSE);
        m_nProcessMode = 1;
        if (m_nBaseMode == 2)
            m_nBaseMode = 0;
    }
    // All three radio groups must be set before the first OnRd... call below. Each of those calls
    // ReadControls, which overwrites all three modes from the buttons; with the process group
    // still blank, for instance, m_nProcessMode would become 1 whatever was chosen above.
    CheckRadioButton(IDC_RD_BASE_FOLDER, IDC_RD_BASE_EDIT,
                     m_nBaseMode == 0   ? IDC_RD_BASE_FOLDER
                     : m_nBaseMode == 1 ? IDC_RD_BASE_LIST
                                        : IDC_RD_BASE_EDIT);
    CheckRadioButton(IDC_RD_PROCESS_EDIT, IDC_RD_PROCESS_FILE,
                     m_nProcessMode == 0 ? IDC_RD_PROCESS_EDIT : IDC_RD_PROCESS_FILE);
    CheckRadioButton(IDC_RD_SAVE_OWN, IDC_RD_SAVE_RULE, m_nSaveNameMode == 0 ? IDC_RD_SAVE_OWN : IDC_RD_SAVE_RULE);
    OnRdSaveMode();
    OnRdProcessMode();
    OnRdBaseFolder();
    m_list.ResetContent();
    GetDlgItem(IDC_ED_COMMENT)->EnableWindow(FALSE);
    if (app != nullptr) {
        SetDlgItemText(IDC_ED_BASE_FOLDER, app->m_strSavePath_BatBase);
        SetDlgItemText(IDC_ED_SAVE_FOLDER, app->m_strSavePath_BatSave);
    }
    // The dialog passes itself as the owner, which is how the two static callbacks find their way
    // back to it.
    if (m_dropTarget.Register(this))
        m_dropTarget.SetCallBack(this, &CDlgEditBat::DragOverCallBack, &CDlgEditBat::DragDropCallBack);
    return TRUE;
}

// Copies the buttons into the mode fields. Base: 0 folder, 1 picture list, 2 edit window. Process:
// 0 the edit window's settings, 1 a parameter file. Name: 0 own name, 1 by rule. A group with no
// button set reads as 0, 1 and 0. The window must exist, and a mode set in code but not on the
// buttons is lost at the next call.
void CDlgEditBat::ReadControls()
{
    m_nBaseMode = IsDlgButtonChecked(IDC_RD_BASE_LIST) ? 1 : IsDlgButtonChecked(IDC_RD_BASE_EDIT) ? 2 : 0;
    m_nProcessMode = IsDlgButtonChecked(IDC_RD_PROCESS_EDIT) ? 0 : 1;
    m_nSaveNameMode = IsDlgButtonChecked(IDC_RD_SAVE_RULE) ? 1 : 0;
    GetDlgItemText(IDC_ED_COMMENT, m_strComment);
}

// Serves all three base buttons, so it reads back which one is set and enables the controls of
// that choice alone. With the edit window chosen, both the folder and the list controls are off.
void CDlgEditBat::OnRdBaseFolder()
{
    ReadControls();
    GetDlgItem(IDC_ED_BASE_FOLDER)->EnableWindow(m_nBaseMode == 0);
    GetDlgItem(IDC_BTN_SELECT_FOLDER)->EnableWindow(m_nBaseMode == 0);
    GetDlgItem(IDC_LST_PICTURES)->EnableWindow(m_nBaseMode == 1);
    GetDlgItem(IDC_BTN_PICTURE_ADD)->EnableWindow(m_nBaseMode == 1);
    GetDlgItem(IDC_BTN_PICTURE_DELETE)->EnableWindow(m_nBaseMode == 1);
}

void CDlgEditBat::OnRdProcessMode()
{
    ReadControls();
    GetDlgItem(IDC_ED_PARAMETER_FILE)->EnableWindow(m_nProcessMode == 1);
    GetDlgItem(IDC_BTN_PROCESSING_REF)->EnableWindow(m_nProcessMode == 1);
}

void CDlgEditBat::OnRdSaveMode()
{
    ReadControls();
    GetDlgItem(IDC_ED_NAME_PREVIEW)->EnableWindow(m_nSaveNameMode == 1);
    GetDlgItem(IDC_BTN_NAME_CONVENTION)->EnableWindow(m_nSaveNameMode == 1);
}

void CDlgEditBat::OnChkComment()
{
    GetDlgItem(IDC_ED_COMMENT)->EnableWindow(IsDlgButtonChecked(IDC_CHK_COMMENT));
}

void CDlgEditBat::OnSelchangeCmbEditBatSaveFileFormat()
{
    int entry = m_format.GetCurSel();
    // By position in the format list: 0 and 1 have a compression, 0, 2 and 6 let the comment box
    // be ticked, and every choice but 0 and 2 clears the tick. Choosing 6 therefore starts without
    // a comment, but one can be switched on again afterwards.
    bool compression = entry == 0 || entry == 1;
    bool commentCheck = entry == 0 || entry == 2 || entry == 6;
    bool clearComment = entry != 0 && entry != 2;
    m_compression.EnableWindow(compression);
    GetDlgItem(IDC_CHK_COMMENT)->EnableWindow(commentCheck);
    if (clearComment) {
        CheckDlgButton(IDC_CHK_COMMENT, BST_UNCHECKED);
        GetDlgItem(IDC_ED_COMMENT)->EnableWindow(FALSE);
    }
    CString preview;
    GetDlgItemText(IDC_ED_NAME_PREVIEW, preview);
    if (!preview.IsEmpty()) {
        // Only the part after the last dot is exchanged. With ".bmp" as the new extension,
        // "a.b.jpg" is cut to "a.b" and becomes "a.b.bmp".
        int dot = preview.ReverseFind('.');
        preview = (dot >= 0 ? preview.Left(dot) : CString()) + GetFormatStyle(entry);
        SetDlgItemText(IDC_ED_NAME_PREVIEW, preview);
    }
}

// The folder chooser in the given mode (2 refuses CD-ROM drives), preset
// with the folder passed in.
BOOL CDlgEditBat::ChooseFolder(int mode, CString& folder)
{
    // The folder is both preset and result. Cancel leaves it as it was; OK without a folder
    // empties it and still returns FALSE, so callers pass a local copy and store it only on TRUE.
    CDlgAppColSelect chooser(this);
    chooser.SetDlgMode(mode);
    chooser.SetSelectedFolder(folder);
    if (CBCT_Calc::DoModal(&chooser) != IDOK)
        return FALSE;
    folder = chooser.GetSelectedFolder();
    return !folder.IsEmpty();
}

void CDlgEditBat::OnBtnSaveFolderSelect()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString folder = app != nullptr ? app->m_strSavePath_BatSave : CString();
    if (!ChooseFolder(2, folder))
        return;
    // Remembered in the application so that OnInitDialog can show it the next time. The run itself
    // reads the edit box, so a folder typed there by hand counts for the run but is not remembered
    // here.
    if (app != nullptr)
        app->m_strSavePath_BatSave = folder;
    SetDlgItemText(IDC_ED_SAVE_FOLDER, folder);
}

void CDlgEditBat::OnBtnSelectFolder()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString folder = app != nullptr ? app->m_strSavePath_BatBase : CString();
    if (!ChooseFolder(0, folder))
        return;
    if (app != nullptr)
        app->m_strSavePath_BatBase = folder;
    SetDlgItemText(IDC_ED_BASE_FOLDER, folder);
}

void CDlgEditBat::OnBtnProcessingRef()
{
    CString filter = CBCT_ApplicationApp::LoadStringData(15023) + "|*.tsf|" + "|";
    CDlgEditCustomFile dialog(TRUE, "tsf", nullptr, 0x206, filter, this, 1);
    if (CBCT_Calc::DoModal(&dialog) == IDOK)
        SetDlgItemText(IDC_ED_PARAMETER_FILE, dialog.GetPathName());
}

void CDlgEditBat::OnBtnPictureAdd()
{
    CString filter;
    filter = CBCT_ApplicationApp::LoadStringData(15020) + "|*.*|" + CBCT_ApplicationApp::LoadStringData(15010) +
             "|*.jpg;*.jpeg|" + CBCT_ApplicationApp::LoadStringData(15004) + " |*.tif;*.tiff|" +
             CBCT_ApplicationApp::LoadStringData(15006) + " |*.bmp|" + CBCT_ApplicationApp::LoadStringData(15008) +
             " |*.png|" + CBCT_ApplicationApp::LoadStringData(15009) + "|*.psd|" +
             CBCT_ApplicationApp::LoadStringData(15021) + "|*.trf|" + CBCT_ApplicationApp::LoadStringData(15022) +
             "|*.tef|" + "|";
    CString defaultExt = CBCT_ApplicationApp::LoadStringData(15020);
    CDlgEditCustomFile dialog(TRUE, defaultExt, " *.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.png;*.psd;*.trf;*.tef", 0x206,
                              filter, this, 1);
    // A selection of many files needs far more room than a single path. The dialog's own initial
    // name is copied over first, and since the dialog then holds just a pointer to this buffer,
    // the buffer has to live until the last path is fetched below.
    std::vector<char> names(100000, '\0');
    lstrcpynA(names.data(), dialog.m_ofn.lpstrFile, static_cast<int>(names.size()));
    dialog.m_ofn.lpstrFile = names.data();
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
    if (CBCT_Calc::DoModal(&dialog) != IDOK)
        return;
    POSITION position = dialog.GetStartPosition();
    while (position != nullptr) {
        CString path = dialog.GetNextPathName(position);
        // Files of a format the program does not take are passed over silently. Unlike a drop,
        // this does not look for the path in the list first, so picking a file twice lists it
        // twice.
        if (CBCT_Calc::CheckFileFormat(path))
            m_list.AddString(path);
    }
}

void CDlgEditBat::OnBtnPictureDelete()
{
    // GetCurSel gives a negative value when nothing is selected, and then nothing is deleted.
    int selected = m_list.GetCurSel();
    if (selected >= 0)
        m_list.DeleteString(selected);
}

void CDlgEditBat::OnBtnNameConvention()
{
    CDlgEditNameConvertion dialog(this);
    for (int s = 0; s < 3; ++s) {
        dialog.m_nPresetKind[s] = m_rule.m_nKind[s];
        dialog.m_nPresetSelect[s] = m_rule.m_nSelect[s];
    }
    // The dialog works on m_rule itself through this pointer, so the rule read after it closes is
    // the one it left there.
    dialog.SetRule(&m_rule);
    if (CBCT_Calc::DoModal(&dialog) == IDCANCEL)
        return;
    // Fills m_Sources from the current choice so that the preview can use the first real file. In
    // folder mode this searches the folder, with its subfolders if ticked, and can take a while.
    CheckBasePicture();
    CBCT_NameSource first = SourceRecord(0);
    CBCT_BatchSettings settings;
    settings.m_rule = m_rule;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    settings.m_pHistories = app != nullptr ? app->OptionalNameHistory : nullptr;
    // With no sources the record of file 0 is an empty one, so null is passed to say that there is
    // no file behind the name.
    const CBCT_NameSource* source = m_Sources.GetSize() > 0 ? &first : nullptr;
    CString items[3];
    for (int s = 0; s < 3; ++s)
        items[s] = CBCT_BatchJob::GetConvertFileName_Ex(settings, m_rule.m_nEffectiveKind[s], s, 0, source);
    // The preview shows the separators as typed; the run resolves them.
    CString preview = CBCT_NameRule::Join(items[0], m_rule.m_strSeparator[0], items[1], m_rule.m_strSeparator[1],
                                          items[2]) +
                      GetFormatStyle(m_format.GetCurSel());
    SetDlgItemText(IDC_ED_NAME_PREVIEW, preview);
}

// ---------------------------------------------------------------------------
// Sources

void CDlgEditBat::SearchDirOnce(const CString& folder, std::set<std::string>& seen)
{
    // A real folder is searched once, however many links lead to it.
    HANDLE handle = CreateFileA(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The volume's serial number and the file index together identify a folder, whatever path
    // leads to it. Serial 1234abcd with index 00010000 and 0000002a gives
    // "1234abcd:000100000000002a". The key goes into the set before any subfolder is entered, so a
    // link back to a parent ends at once instead of going round. A folder that cannot be
    // identified is searched all the same.
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info = {};
        BOOL known = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        if (known) {
            char key[64];
            _snprintf(key, sizeof(key), "%08lx:%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                      info.nFileIndexLow);
            if (!seen.insert(key).second)
                return;
        }
    }
    CString base = folder;
    if (!CBCT_Calc::CheckBackSlash(base))
        base += '\\';
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(base + "*.*", &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    bool subfolders = IsDlgButtonChecked(IDC_CHK_SUBFOLDER) != 0;
    do {
        // These two entries stand for the folder itself and its parent and must not be followed.
        if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0)
            continue;
        CString path = base + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (subfolders)
                SearchDirOnce(path, seen);
        } else if (FileFormatCheck(data.cFileName)) {
            m_Sources.Add(path);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

// Appends to m_Sources without emptying it, which is left to the caller. The result is 1 even when
// nothing was found or the folder does not exist.
int CDlgEditBat::SearchDir(CString folder)
{
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // An empty box searches from the first three characters of text 10220.
    if (folder.IsEmpty())
        folder = CBCT_ApplicationApp::LoadStringData(10220).Left(3);
    std::set<std::string> seen;
    SearchDirOnce(folder, seen);
    SetCursor(previous);
    return 1;
}

// Rebuilds m_Sources from the chosen base. Returns 1 only when there is at least one source and
// every one ends in .trf or .tef; a single other file, or no file at all, gives 0. Callers that
// need just the list ignore the result.
int CDlgEditBat::CheckBasePicture()
{
    ReadControls();
    m_Sources.RemoveAll();
    if (m_nBaseMode == 0) {
        CString folder;
        GetDlgItemText(IDC_ED_BASE_FOLDER, folder);
        SearchDir(folder);
    } else if (m_nBaseMode == 1) {
        for (int i = 0; i < m_list.GetCount(); ++i) {
            CString path;
            m_list.GetText(i, path);
            m_Sources.Add(path);
        }
    } else {
        CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
        auto* pictures = app != nullptr ? dynamic_cast<CBCT_EditPictures*>(app->GetEditFrame()) : nullptr;
        for (int i = 0; pictures != nullptr && i < pictures->GetPictureCount(); ++i)
            m_Sources.Add(pictures->GetPicturePath(i));
    }
    if (m_Sources.GetSize() == 0)
        return 0;
    for (INT_PTR i = 0; i < m_Sources.GetSize(); ++i) {
        CString extension = m_Sources[i].Right(4);
        if (extension.CompareNoCase(".trf") != 0 && extension.CompareNoCase(".tef") != 0)
            return 0;
    }
    return 1;
}

// Each base has its own idea of the first file: the first one found in the folder, the top entry
// of the list, or the edit window's current picture, which need not be its first. Only the folder
// case rebuilds m_Sources. The result is empty when there is no picture.
CString CDlgEditBat::GetFisrtFileName()
{
    ReadControls();
    if (m_nBaseMode == 0) {
        CheckBasePicture();
        return m_Sources.GetSize() > 0 ? m_Sources[0] : CString();
    }
    if (m_nBaseMode == 1) {
        CString path;
        if (m_list.GetCount() > 0)
            m_list.GetText(0, path);
        return path;
    }
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    auto* pictures = app != nullptr ? dynamic_cast<CBCT_EditPictures*>(app->GetEditFrame()) : nullptr;
    return pictures != nullptr && pictures->GetPictureCount() > 0 ? pictures->GetCurrentPicturePath() : CString();
}

// ---------------------------------------------------------------------------
// Dropping

BOOL CDlgEditBat::m_fnDropHitTest(CPoint point)
{
    RECT list = {};
    m_list.GetWindowRect(&list);
    // A RECT is two POINTs in a row, left/top and right/bottom, so each corner is converted by
    // itself. The point tested has to be in the dialog's client coordinates. Right and bottom
    // edges lie outside: for a list from 10 to 110, x = 109 hits and 110 misses.
    ScreenToClient(reinterpret_cast<POINT*>(&list.left));
    ScreenToClient(reinterpret_cast<POINT*>(&list.right));
    return point.x >= list.left && point.x < list.right && point.y >= list.top && point.y < list.bottom;
}

DROPEFFECT CALLBACK CDlgEditBat::DragOverCallBack(COleDataObject* data, DWORD, CPoint point, CWnd* owner)
{
    auto* dialog = static_cast<CDlgEditBat*>(owner);
    static const CLIPFORMAT preferred = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT));
    // A drop is offered only while the picture list is the chosen base, only over the list, and
    // not for data that carries a preferred drop effect. DragDropCallBack repeats none of these
    // tests.
    if (dialog == nullptr || !dialog->IsDlgButtonChecked(IDC_RD_BASE_LIST) || !dialog->m_fnDropHitTest(point) ||
        data == nullptr || data->IsDataAvailable(preferred))
        return DROPEFFECT_NONE;
    return DROPEFFECT_COPY;
}

BOOL CALLBACK CDlgEditBat::DragDropCallBack(COleDataObject* data, DROPEFFECT, DWORD, CPoint, CWnd* owner)
{
    auto* dialog = static_cast<CDlgEditBat*>(owner);
    if (dialog == nullptr || data == nullptr)
        return FALSE;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    HGLOBAL memory = data->GetGlobalData(CF_HDROP);
    BOOL taken = FALSE;
    if (memory != nullptr) {
        // The memory of a CF_HDROP is itself the drop handle. It belongs to the caller, so it is
        // freed here, after m_fnDropAddList has read every path from it.
        HDROP drop = static_cast<HDROP>(memory);
        int count = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
        if (count > 0) {
            dialog->m_fnDropAddList(count, drop);
            taken = TRUE;
        }
        GlobalFree(memory);
    }
    SetCursor(previous);
    return taken;
}

void CDlgEditBat::m_fnDropAddList(int count, HDROP drop)
{
    for (int i = 0; i < count; ++i) {
        // Read whole, whatever its length.
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        // The length reported leaves out the closing zero, so a path of 20 characters needs a
        // buffer of 21.
        CString path;
        DragQueryFileA(drop, i, path.GetBuffer(length + 1), length + 1);
        path.ReleaseBuffer(length);
        // The search covers the whole list and ignores case, so a path already listed is not added
        // again.
        if (CBCT_Calc::CheckFileFormat(path) && m_list.FindStringExact(-1, path) == LB_ERR)
            m_list.AddString(path);
    }
}

// ---------------------------------------------------------------------------
// OK, the run and the end

BOOL CDlgEditBat::IsWritableFolder(const CString& folder)
{
    return CBCT_Calc::IsWirteOKFolder(folder);
}

void CDlgEditBat::Message(UINT text)
{
    CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(text), MB_ICONEXCLAMATION | MB_OK);
}

// Each failed check shows its message and returns with the dialog still open, so the user can
// correct the setting and press OK again. Nothing is written before all the checks have passed.
void CDlgEditBat::OnOK()
{
    using namespace cdlg_edit_bat;
    ReadControls();
    CString saveFolder;
    GetDlgItemText(IDC_ED_SAVE_FOLDER, saveFolder);
    if (saveFolder.IsEmpty()) {
        Message(40005);
        return;
    }
    DWORD attributes = GetFileAttributesA(saveFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Message(40064);
        return;
    }
    if (!IsWritableFolder(saveFolder)) {
        Message(40034);
        return;
    }
    if (m_strComment.GetLength() > kCommentLimit) {
        Message(40029);
        return;
    }
    CString preview;
    GetDlgItemText(IDC_ED_NAME_PREVIEW, preview);
    if (m_nSaveNameMode == 1 && preview.IsEmpty()) {
        Message(40068);
        return;
    }
    CString parameterFile;
    GetDlgItemText(IDC_ED_PARAMETER_FILE, parameterFile);
    // The parameter file is needed only in mode 1; in mode 0 whatever stands in its box is
    // ignored.
    if (m_nProcessMode == 1 &&
        (parameterFile.IsEmpty() || GetFileAttributesA(parameterFile) == INVALID_FILE_ATTRIBUTES)) {
        Message(40084);
        return;
    }
    // This call also fills m_Sources, which the check below and the run rely on; the run does not
    // gather the files again.
    int rawOnly = CheckBasePicture();
    int format = m_format.GetCurSel();
    // Entries 6 and 7 are texts 15021 and 15022, which the picture filter pairs with *.trf and
    // *.tef. They can be written only from sources that are all of these two kinds.
    if ((format == 6 || format == 7) && rawOnly == 0) {
        Message(40070);
        return;
    }
    if (format == 6 || format == 7) {
        // Every source is checked, whichever way the sources were given.
        for (INT_PTR i = 0; i < m_Sources.GetSize(); ++i) {
            if (CBCT_GetRawEngine()->ModelFlag(m_Sources[i]) == 1) {
                Message(40095);
                return;
            }
        }
    }
    OriginalFileNameConvert();
    if (IsDlgButtonChecked(IDC_CHK_OPEN_EDITOR) && m_Outputs.GetSize() > 0)
        CBCT_GetRawEngine()->SendToEditor(m_Outputs);
    // Must stay last: the dialog object is gone when this returns.
    EndWith(kEndCode);
}

void CDlgEditBat::PumpProgress()
{
    if (m_pProgress != nullptr)
        m_pProgress->DispatchOwnMessages();
}

void CDlgEditBat::OriginalFileNameConvert()
{
    using namespace cdlg_edit_bat;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // The browse and edit windows are locked for the whole run, because messages are still
    // dispatched while it goes on. They are unlocked near the end of this method, so a return
    // added in between would leave them dead to input.
    CWnd* frames[2] = {app != nullptr ? app->GetBrowseWnd() : nullptr, app != nullptr ? app->GetEditFrame() : nullptr};
    for (CWnd* frame : frames)
        if (frame != nullptr && frame->GetSafeHwnd() != nullptr)
            frame->EnableWindow(FALSE);
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ReadControls();

    // The processing parameters: the edit window's current settings, or
    // the parameter file.
    bool rawCopyNotice = false;
    if (m_nProcessMode == 0) {
        // The owner gets the address of m_EditData by a sent message, so it has answered by the
        // time the call returns. Without an owner window, m_EditData stays as it was.
        if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr) {
            HWND owner = m_pOwner->GetSafeHwnd();
            ::SendMessageA(owner, WM_BAT_EDITPARAM, reinterpret_cast<WPARAM>(&m_EditData), 0);
            // Requests of the same kind still waiting in the owner's queue are dispatched now,
            // before the run begins to use m_EditData.
            MSG msg;
            while (::PeekMessageA(&msg, owner, WM_BAT_EDITPARAM, WM_BAT_EDITPARAM, PM_REMOVE))
                ::DispatchMessageA(&msg);
        }
    } else {
        CString parameterFile;
        GetDlgItemText(IDC_ED_PARAMETER_FILE, parameterFile);
        // A result of 0 from reading the parameter file does not stop the run; it is passed on to
        // the job as a notice flag.
        rawCopyNotice = ReadFileParameter(parameterFile) == 0;
    }

    CBCT_BatchSettings settings;
    settings.m_rule = m_rule;
    settings.m_pHistories = app != nullptr ? app->OptionalNameHistory : nullptr;
    settings.m_nSaveNameMode = m_nSaveNameMode;
    GetDlgItemText(IDC_ED_SAVE_FOLDER, settings.m_strSaveFolder);
    settings.m_nFormat = m_format.GetCurSel();
    settings.m_nCompression = m_compression.GetCurSel();
    settings.m_strComment = m_strComment;
    settings.m_bRawCopyNotice = rawCopyNotice;

    // A progress dialog left from an earlier run goes (it frees itself).
    if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
        m_pProgress->DestroyWindow();
    m_pProgress = nullptr;
    const int count = static_cast<int>(m_Sources.GetSize());
    auto* progress = new CBCT_ProgressDlg(this);
    progress->SetProgressMax(count);
    progress->SetCountMax(count);
    progress->SetDlgType(3);
    progress->SetParentWnd(this);
    // m_pProgress is set only once the window exists. If it cannot be created, the object is
    // deleted here and the run goes on without a progress display.
    if (progress->Create(kProgressTemplate, this)) {
        m_pProgress = progress;
        m_pProgress->ShowWindow(SW_SHOW);
        m_pProgress->UpdateWindow();
        PumpProgress();
    } else {
        delete progress;
    }

    // The engine works directly on m_EditData, so the parameters must be in place by now. It is
    // used only when no other picture access was set in m_pIO.
    CBCT_BatchEngineIO engine(&m_EditData);
    CBCT_BatchJob job(m_pIO != nullptr ? m_pIO : &engine);
    // One thread: the engine's read, filter and write path keeps a single
    // core busy however many workers call it (measured), so workers only
    // add their overhead until that path runs side by side.
    job.m_nThreads = 1;
    job.m_fnMessage = [this](UINT text, const CString& argument) {
        // For 40094 the job supplies the finished message as the argument. For the other numbers
        // the text is loaded and the argument is not shown.
        CString message = text == 40094 ? argument : CBCT_ApplicationApp::LoadStringData(text);
        CBCT_Calc::BCT_MessageBox(this, message, MB_ICONEXCLAMATION | MB_OK);
    };
    job.m_fnProgress = [this](int position, int) {
        if (m_pProgress == nullptr || m_pProgress->GetSafeHwnd() == nullptr)
            return true;  // no progress dialog: nothing can cancel
        m_pProgress->SetCountPos(position);
        m_pProgress->SetProgressPos(position);
        PumpProgress();
        return m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr && !m_pProgress->GetCancel();
    };
    job.Run(m_Sources, settings);
    // The job is local to this method, so its list of written files is copied for OnOK, which may
    // send it to the editor.
    m_Outputs.RemoveAll();
    for (INT_PTR i = 0; i < job.Outputs().GetSize(); ++i)
        m_Outputs.Add(job.Outputs()[i]);

    if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
        m_pProgress->EndDisp();  // the dialog frees itself
    m_pProgress = nullptr;
    for (CWnd* frame : frames)
        if (frame != nullptr && frame->GetSafeHwnd() != nullptr)
            frame->EnableWindow(TRUE);
    SetCursor(previous);
}

// The message is posted, not sent, so the owner handles it after this dialog has finished.
// m_bEnded has to be set before DestroyWindow, because PostNcDestroy runs inside that call and
// would otherwise post a second WM_BAT_END with 0. The object is deleted by then, so callers must
// not touch a member afterwards.
void CDlgEditBat::EndWith(WPARAM code)
{
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr)
        m_pOwner->PostMessage(WM_BAT_END, code, 0);
    m_bEnded = TRUE;
    DestroyWindow();
}

void CDlgEditBat::OnCancel()
{
    using namespace cdlg_edit_bat;
    EndWith(kEndCode);
}

void CDlgEditBat::OnClose()
{
    using namespace cdlg_edit_bat;
    // The close box tells the owner, then closes as Cancel does (which
    // tells it again).
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr)
        m_pOwner->PostMessage(WM_BAT_END, kEndCode, 0);
    OnCancel();
}

void CDlgEditBat::PostNcDestroy()
{
    // Reached without m_bEnded when the window is destroyed from outside, for example together
    // with its parent; the owner then still learns of the end.
    if (!m_bEnded && m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr)
        m_pOwner->PostMessage(WM_BAT_END, 0, 0);
    // A modeless dialog that frees itself with its window.
    delete this;
}

void CDlgEditBat::OnBtnHelp()
{
    using namespace cdlg_edit_bat;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app != nullptr)
        app->m_fnHelp(this, kHelpTopic);
}

BOOL CDlgEditBat::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Naming and the engine's side of one source

CBCT_NameSource CDlgEditBat::SourceRecord(int fileIndex)
{
    // An index outside m_Sources gives an empty record, not an error, so callers need no range
    // check of their own.
    CBCT_NameSource record;
    if (fileIndex < 0 || fileIndex >= m_Sources.GetSize())
        return record;
    record.m_strPath = m_Sources[fileIndex];
    CBCT_BatchEngineIO engine(&m_EditData);
    (m_pIO != nullptr ? static_cast<CBCT_BatchPictureIO*>(m_pIO) : &engine)->ReadRecord(record.m_strPath, &record);
    // ReadRecord was handed the whole record and may have changed the path, so it is set again to
    // the source's own.
    record.m_strPath = m_Sources[fileIndex];
    return record;
}

// Takes the file index before the item, while the job's method of the same name takes the item
// first; the job's GetConvertFileName below has the index first again. All are plain integers, so
// the compiler does not notice a swap.
CString CDlgEditBat::GetConvertFileName_Ex(int kind, int fileIndex, int item)
{
    if (item < 0 || item > 2)
        return CString();
    CBCT_BatchSettings settings;
    settings.m_rule = m_rule;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    settings.m_pHistories = app != nullptr ? app->OptionalNameHistory : nullptr;
    if (m_Sources.GetSize() == 0)
        return CString();
    CBCT_NameSource record = SourceRecord(fileIndex);
    // A file index beyond the sources has no record: its dates are empty.
    return CBCT_BatchJob::GetConvertFileName_Ex(settings, kind, item, fileIndex, &record);
}

CString CDlgEditBat::GetConvertFileName(CString separator, int fileIndex, int item)
{
    CBCT_BatchSettings settings;
    settings.m_rule = m_rule;
    CBCT_NameSource record = SourceRecord(fileIndex);
    return CBCT_BatchJob::GetConvertFileName(settings, separator, fileIndex, item,
                                             m_Sources.GetSize() > 0 ? &record : nullptr);
}

CString CDlgEditBat::CheckDataString(CString text)
{
    return CBCT_NameRule::CheckDataString(text);
}

// The last argument is not used. Without sources the result is empty; an index out of range works
// on an empty record.
CString CDlgEditBat::ConvertDateString(int withTime, CString token, int fileIndex, int)
{
    if (m_Sources.GetSize() == 0)
        return CString();
    CBCT_NameSource record = SourceRecord(fileIndex);
    return CBCT_NameRule::ConvertDateString(withTime, token, &record);
}

// Loads the file into m_EditData, the same parameters that ReadFileImage, ParameterLinkFilter and
// the run use, so it replaces what they held.
int CDlgEditBat::ReadFileParameter(CString path)
{
    return CBCT_BatchEngine::ReadFileParameter(path, &m_EditData);
}

OvkEImageServerTccb* CDlgEditBat::ReadFileImage(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= m_Sources.GetSize())
        return nullptr;
    // Before the window exists there is no combo box to ask, so the first format is assumed.
    int format = m_format.GetSafeHwnd() != nullptr ? m_format.GetCurSel() : 0;
    return CBCT_BatchEngine::ReadFileImage(m_Sources[fileIndex], format, m_EditData);
}

OvkEImageServerTccb* CDlgEditBat::ParameterLinkFilter(OvkEImageServerTccb* image)
{
    return CBCT_BatchEngine::ParameterLinkFilter(&m_EditData, image);
}

void CDlgEditBat::ExceptBatFilterMode()
{
    CBCT_BatchEngine::ExceptBatFilterMode(&m_EditData);
}

// ---------------------------------------------------------------------------
// The browse window's selection

namespace {
namespace cdlg_edit_bat {

// Appends the grid's selected files and leaves out folders. A path whose attributes cannot be read
// is kept, since it is not known to be a folder. A missing grid or one without a window adds
// nothing.
void AddSelectedFiles(CBCT_ThumbnailWnd* grid, CStringArray* out)
{
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return;
    CStringArray selected;
    grid->GetSelectedFiles(&selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
        DWORD attributes = GetFileAttributesA(selected[i]);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            out->Add(selected[i]);
    }
}

}  // namespace cdlg_edit_bat
}  // namespace

// Appends to the three lists without emptying them. The first is filled only while the browse
// status has at least one of the bits 1, 2 and 4 set; the two collection panes are asked
// regardless of that.
void CDlgEditBat::GetBrowseSelections(CStringArray* browse, CStringArray* collectionA, CStringArray* collectionB)
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // The thumbnail list shows the display pane's grid, the single picture
    // and the light box the folder pane's; the application hands out the
    // grid its commands act on.
    if (app != nullptr && (app->GetBrowseStatus(0) & (1 | 2 | 4)) != 0)
        cdlg_edit_bat::AddSelectedFiles(dynamic_cast<CBCT_ThumbnailWnd*>(app->GetDefaultThumbWnd()), browse);
    CStringArray* collections[2] = {collectionA, collectionB};
    for (int which = 0; which < 2; ++which) {
        CDlgAppColA* pane = CDlgAppColA::GetPaneWindow(which);
        if (pane != nullptr)
            cdlg_edit_bat::AddSelectedFiles(pane->GetThumbWnd(), collections[which]);
    }
}

// Takes the current selections over into the picture list. With nothing selected, the dialog keeps
// its base and its list. m_BrowseFiles is refilled even before the window exists, but the controls
// are touched only once it does.
void CDlgEditBat::SetThumbnailName()
{
    m_BrowseFiles.RemoveAll();
    CStringArray collectionA, collectionB;
    GetBrowseSelections(&m_BrowseFiles, &collectionA, &collectionB);
    if (m_BrowseFiles.GetSize() == 0 && collectionA.GetSize() == 0 && collectionB.GetSize() == 0)
        return;
    if (GetSafeHwnd() == nullptr)
        return;
    // Setting the buttons from code sends no click, so OnRdBaseFolder is called by hand to update
    // the mode and the enabled controls.
    CheckRadioButton(IDC_RD_BASE_FOLDER, IDC_RD_BASE_EDIT, IDC_RD_BASE_LIST);
    OnRdBaseFolder();
    for (INT_PTR i = 0; i < m_BrowseFiles.GetSize(); ++i)
        m_list.AddString(m_BrowseFiles[i]);
    // The collections' selections follow, each path once (case ignored).
    for (CStringArray* collection : {&collectionA, &collectionB}) {
        for (INT_PTR i = 0; i < collection->GetSize(); ++i) {
            const CString& path = (*collection)[i];
            // Compares with everything in the list, including entries from before this call and
            // those just added. If "C:\P\a.jpg" is listed, "c:\p\A.JPG" from a collection is left
            // out.
            bool listed = false;
            for (int k = 0; k < m_list.GetCount() && !listed; ++k) {
                CString entry;
                m_list.GetText(k, entry);
                listed = entry.CompareNoCase(path) == 0;
            }
            if (!listed)
                m_list.AddString(path);
        }
    }
}
