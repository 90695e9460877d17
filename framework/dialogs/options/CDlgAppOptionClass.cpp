// The colour-class page: how the three classes look (colour, 11 x 11 mark
// or one-character text), their font, and the deletion of stored class
// data under a folder chosen in a folder tree.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "DialogsRes.h"
#include "OvkNFileTree.h"
#include "OvkNFolderUpdate.h"
#include "OvkNThread.h"
#include "OvkYTccb.h"
#include "OvkZTccbSequential.h"
#include "afxfiledlg.h"
#include "afxtime.h"

#include <commctrl.h>
#include <commdlg.h>

namespace {
namespace cdlg_app_option_class {

// Edits the looks of three colour classes and starts the deletion of stored class data. The
// parallel pointer arrays map index 0, 1 and 2 to the R, Y and B controls, so thin numbered
// handlers lead to one shared routine per kind of control. The colour and mark combos end with an
// extra entry that opens a chooser; code that inserts, selects or saves relies on it staying last.
// The looks reach the option record through SaveOptionData, while deletion acts at once on the
// folder reported by the tree through this registered message.
UINT g_ClassNotifyMessage = OvkNGetNotifyMessage();

// Null in normal use; SelectColorDlg and SelectBMPDlg then fall back on the system choosers below.
CDlgAppOptionClass::ChooseFileProc g_chooseFile = nullptr;
CDlgAppOptionClass::ChooseColorProc g_chooseColor = nullptr;

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// Decides between the BMP and the TIFF calls of the combo by extension, ignoring case. Whatever is
// not "bmp" is handled as TIFF.
BOOL IsBmpPath(const CString& path)
{
    return CBCT_Calc::GetEXT(path).CompareNoCase("bmp") == 0;
}

BOOL SystemChooseFile(CWnd* owner, CString* path)
{
    CString filter;
    // The pieces join to "text |*.bmp|text |*.tif;*.tiff||"; the file dialog needs the double bar
    // at the end of its filter. The casts are there because Format takes variable arguments and %s
    // expects a plain character pointer.
    filter.Format("%s%s%s%s|", static_cast<const char*>(Text(15006)), " |*.bmp|", static_cast<const char*>(Text(15004)),
                  " |*.tif;*.tiff|");
    CFileDialog dialog(TRUE, "bmp", "*.bmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, owner);
    if (CBCT_Calc::DoModal(&dialog) != IDOK)
        return FALSE;
    *path = dialog.GetPathName();
    return TRUE;
}

BOOL SystemChooseColor(CWnd* owner, COLORREF preset, COLORREF* chosen)
{
    // ChooseColor requires 16 entries here and writes the user's custom colours back. Being
    // static, the array keeps them for the next call, shared by the three classes, until the
    // program ends.
    static COLORREF custom[16] = {};
    CHOOSECOLORA choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    choose.rgbResult = preset;
    choose.lpCustColors = custom;
    // Without CC_RGBINIT the dialog would ignore the preset in rgbResult.
    choose.Flags = CC_RGBINIT;
    // ChooseColorA is called directly, not through CBCT_Calc::DoModal, so the lock is taken and
    // released by hand. The window returned by the lock must be handed to the unlock, whether or
    // not a colour was chosen.
    CWnd* previous = CBCT_Calc::DoModalLock(owner);
    const BOOL ok = ChooseColorA(&choose);
    CBCT_Calc::DoModalUnLock(previous);
    // On Cancel, or when the dialog fails to open, the caller's colour is left as it was.
    if (ok)
        *chosen = choose.rgbResult;
    return ok;
}

}  // namespace cdlg_app_option_class
}  // namespace

// The handler suffixes 1, 2 and 3 stand for the R, Y and B controls, which are class index 0, 1
// and 2 in the pointer arrays.
BEGIN_MESSAGE_MAP(CDlgAppOptionClass, CDlgAppOptionPage)
ON_WM_SIZE()
ON_CBN_SELCHANGE(IDC_CMB_OPT_COLOR_R, OnSelchangeCmbColor1)
ON_CBN_SELCHANGE(IDC_CMB_OPT_COLOR_Y, OnSelchangeCmbColor2)
ON_CBN_SELCHANGE(IDC_CMB_OPT_COLOR_B, OnSelchangeCmbColor3)
ON_BN_CLICKED(IDC_BTN_OPT_CLASSDELETE, OnBtnDelete)
ON_BN_CLICKED(IDC_RD_OPT_CLASS_COLOR, OnRdClass)
ON_BN_CLICKED(IDC_RD_OPT_CLASS_TEXT, OnRdClass)
ON_BN_CLICKED(IDC_RD_OPT_CLASS_MARK, OnRdClass)
ON_CBN_SELCHANGE(IDC_CMB_OPT_MARK_R, OnSelchangeCmbImage1)
ON_CBN_SELCHANGE(IDC_CMB_OPT_MARK_Y, OnSelchangeCmbImage2)
ON_CBN_SELCHANGE(IDC_CMB_OPT_MARK_B, OnSelchangeCmbImage3)
ON_EN_CHANGE(IDC_ED_OPT_TEXT_R, OnChangeEdText1)
ON_EN_CHANGE(IDC_ED_OPT_TEXT_Y, OnChangeEdText2)
ON_EN_CHANGE(IDC_ED_OPT_TEXT_B, OnChangeEdText3)
ON_BN_CLICKED(IDC_CHK_OPT_SELECTDAY, OnChkSelectdayDataDelete)
ON_CBN_SELCHANGE(IDC_CMB_OPT_FONT, OnSelchangeCmbFont)
ON_REGISTERED_MESSAGE(cdlg_app_option_class::g_ClassNotifyMessage, OnRDNotify)
END_MESSAGE_MAP()

CDlgAppOptionClass::CDlgAppOptionClass(CWnd*) : CDlgAppOptionPage(IDD_APP_OPTION_CLASS) { }

CDlgAppOptionClass::~CDlgAppOptionClass() = default;

void CDlgAppOptionClass::SetChoosersForTest(ChooseFileProc file, ChooseColorProc colour)
{
    using namespace cdlg_app_option_class;
    g_chooseFile = file;
    g_chooseColor = colour;
}

void CDlgAppOptionClass::DoDataExchange(CDataExchange* dx)
{
    CDlgAppOptionPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ST_OPT_TREE_PLACE, m_stTreePlace);
    DDX_Control(dx, IDC_ST_OPT_FONT, m_stFont);
    DDX_Control(dx, IDC_DTP_OPT_SELECTDAY, m_dtpDay);
    DDX_Control(dx, IDC_CMB_OPT_FONT, m_cmbFont);
    DDX_Control(dx, IDC_ED_OPT_TEXT_B, m_edTextB);
    DDX_Control(dx, IDC_ED_OPT_TEXT_Y, m_edTextY);
    DDX_Control(dx, IDC_ED_OPT_TEXT_R, m_edTextR);
    DDX_Control(dx, IDC_CMB_OPT_MARK_B, m_cmbMarkB);
    DDX_Control(dx, IDC_CMB_OPT_MARK_Y, m_cmbMarkY);
    DDX_Control(dx, IDC_CMB_OPT_MARK_R, m_cmbMarkR);
    DDX_Control(dx, IDC_CMB_OPT_COLOR_B, m_cmbColorB);
    DDX_Control(dx, IDC_CMB_OPT_COLOR_Y, m_cmbColorY);
    DDX_Control(dx, IDC_CMB_OPT_COLOR_R, m_cmbColorR);
    DDX_Control(dx, IDC_RD_OPT_CLASS_TEXT, m_rdText);
    DDX_Control(dx, IDC_RD_OPT_CLASS_MARK, m_rdMark);
    DDX_Control(dx, IDC_RD_OPT_CLASS_COLOR, m_rdColor);
    DDX_Control(dx, IDC_STC_FOLDER_SELECT, m_stFolder);
    DDX_Control(dx, IDC_GRP_OPT_CLASSDELETE, m_grpDelete);
    DDX_Control(dx, IDC_GRP_OPT_CLASSTYPE, m_grpType);
    DDX_Control(dx, IDC_CHK_OPT_SELECTDAY, m_chkSelectDay);
    DDX_Control(dx, IDC_BTN_OPT_CLASSDELETE, m_btnDelete);
}

// A plain function pointer cannot carry an object, so the tree hands back the owner pointer that
// OnInitDialog stored, and the call goes on to the member overload. That overload answers 0, as
// does a null owner.
int CDlgAppOptionClass::CheckFolder(void* owner, const char* root, const char* path)
{
    CDlgAppOptionClass* page = static_cast<CDlgAppOptionClass*>(owner);
    return page != nullptr ? page->CheckFolder(CString(root), CString(path)) : 0;
}

int CDlgAppOptionClass::CheckFolder(CString, CString)
{
    return 0;
}

CString CDlgAppOptionClass::GetMyComputerName()
{
    return CBCT_FileTree::GetMyComputerName();
}

void CDlgAppOptionClass::FileTreeFocus()
{
    // The qualified name picks OvkNFileTree2's SetFocus, bypassing an override or a same-named
    // method in a class derived from it.
    if (m_FileTree.GetSafeHwnd() != nullptr)
        m_FileTree.OvkNFileTree2::SetFocus();
}

// InitOptionData must come before InitComString, which appends the chooser entry after the stored
// colours and marks and then selects by index. InitString must come before InitPosition, which
// sizes buttons to their texts. ChangeEnableClass reads the radio buttons and so needs them set.
BOOL CDlgAppOptionClass::OnInitDialog()
{
    CDlgAppOptionPage::OnInitDialog();
    // The callback and its owner are set before the tree window exists, so they are in place for
    // calls made during its creation.
    m_FileTree.m_pfnCheckFolder = &CDlgAppOptionClass::CheckFolder;
    m_FileTree.m_pCheckFolderData = this;
    if (m_FileTree.Create(this, IDC_OPT_CLASS_TREE)) {
        m_bTreeCreated = TRUE;
        m_FileTree.ShowWindow(SW_SHOW);
        // WS_EX_CONTROLPARENT lets the Tab key go into the tree window's children; the inner tree
        // control then needs WS_TABSTOP to be a stop itself.
        m_FileTree.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        if (m_FileTree.GetTreeCtrl() != nullptr && m_FileTree.GetTreeCtrl()->GetSafeHwnd() != nullptr)
            m_FileTree.GetTreeCtrl()->ModifyStyle(0, WS_TABSTOP);
    }
    InitOptionData();
    InitString();
    InitPosition();
    InitComString();
    InitDateRange();
    ChangeEnableClass();
    m_dtpDay.EnableWindow(m_chkSelectDay.GetCheck() == BST_CHECKED);
    // Deletion stays out of reach until OnRDNotify has accepted a folder that exists.
    m_btnDelete.EnableWindow(FALSE);
    return TRUE;
}

// Appends to the combos without emptying them, so it expects them empty, as they are at set-up.
// Selection is left to InitComString, once the lists are complete.
void CDlgAppOptionClass::InitOptionData()
{
    if (m_pApp == nullptr)
        return;
    const CBCT_OptionData& options = m_pApp->GetOptionData();
    m_nClassType = options.m_nClassType;
    const int radios[3] = {IDC_RD_OPT_CLASS_COLOR, IDC_RD_OPT_CLASS_MARK, IDC_RD_OPT_CLASS_TEXT};
    // A stored type outside 0 to 2 leaves the three buttons unchecked; ClassTypeRadio then answers
    // -1 and the controls of the three kinds are disabled.
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(radios[i], i == m_nClassType ? BST_CHECKED : BST_UNCHECKED);
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c) {
        for (INT_PTR i = 0; i < options.m_ClassColors[c].GetSize(); ++i)
            m_pColorCombo[c]->AddColor(options.m_ClassColors[c][i]);
        // Stored before the edit is filled, because setting the text can raise EN_CHANGE at once
        // and TextChanged falls back on this copy.
        m_strLastText[c] = options.m_strClassText[c];
        m_pTextEdit[c]->SetWindowText(options.m_strClassText[c]);
        for (INT_PTR i = 0; i < options.m_ClassBitmaps[c].GetSize(); ++i) {
            const CString& path = options.m_ClassBitmaps[c][i];
            if (cdlg_app_option_class::IsBmpPath(path))
                m_pMarkCombo[c]->AddBMP(path);
            else
                m_pMarkCombo[c]->AddTiff(path);
        }
    }
}

void CDlgAppOptionClass::InitString()
{
    using namespace cdlg_app_option_class;
    m_grpType.SetWindowText(Text(10180));
    m_rdColor.SetWindowText(Label(10526));
    m_rdMark.SetWindowText(Label(10182));
    m_rdText.SetWindowText(Label(10181));
    m_stFont.SetWindowText(Text(10387));
    m_grpDelete.SetWindowText(Text(10089));
    m_stFolder.SetWindowText(Label(10186));
    m_chkSelectDay.SetWindowText(Text(10184));
    m_btnDelete.SetWindowText(Text(10185));
}

void CDlgAppOptionClass::InitPosition()
{
    static const int kIds[] = {IDC_RD_OPT_CLASS_COLOR, IDC_RD_OPT_CLASS_MARK, IDC_RD_OPT_CLASS_TEXT,
                               IDC_CHK_OPT_SELECTDAY};
    FitToText(kIds, 4);
    // The limit counts bytes: a double-byte character needs two. Two single-byte characters also
    // fit, and TextChanged rejects those.
    for (int c = 0; c < 3; ++c)
        m_pTextEdit[c]->SendMessage(EM_LIMITTEXT, 2);
    if (m_FileTree.GetSafeHwnd() != nullptr && m_stTreePlace.GetSafeHwnd() != nullptr) {
        CRect place;
        m_stTreePlace.GetWindowRect(&place);
        ScreenToClient(&place);
        ::SetWindowPos(m_FileTree.GetSafeHwnd(), m_stTreePlace.GetSafeHwnd(), place.left, place.top, place.Width(),
                       place.Height(), SWP_NOACTIVATE);
        // The tree takes the placeholder's place: the placeholder is hidden,
        // else its paint (a static erases its whole face), which comes
        // after the tree's when it lies below it, covers the tree.
        m_stTreePlace.ShowWindow(SW_HIDE);
    }
}

// Completes the lists that InitOptionData began. With three stored colours at 0 to 2 the chooser
// entry lands at 3, and the stored selection index still points to the same colour.
void CDlgAppOptionClass::InitComString()
{
    using namespace cdlg_app_option_class;
    const CString last = Text(10008);
    if (m_pApp == nullptr)
        return;
    const CBCT_OptionData& options = m_pApp->GetOptionData();
    for (int c = 0; c < 3; ++c) {
        m_pColorCombo[c]->AddString(last);
        m_pColorCombo[c]->SelectBCTItem(options.m_nColorSelected[c]);
    }
    for (int c = 0; c < 3; ++c) {
        m_pMarkCombo[c]->AddString(last);
        m_pMarkCombo[c]->SelectBCTItem(options.m_nBmpSelected[c]);
    }
    m_cmbFont.Initialize();
    // Entry 0 is the fallback when the stored font name is not in the list, for instance because
    // the font is not installed.
    int select = 0;
    for (int i = 0; i < m_cmbFont.GetCount(); ++i) {
        CString name;
        m_cmbFont.GetLBText(i, name);
        if (name == options.m_strFontName) {
            select = i;
            break;
        }
    }
    m_cmbFont.SetCurSel(select);
}

void CDlgAppOptionClass::InitDateRange()
{
    SYSTEMTIME range[2] = {};
    range[0].wYear = 1970, range[0].wMonth = 1, range[0].wDay = 1;
    range[1].wYear = 2099, range[1].wMonth = 12, range[1].wDay = 31;
    range[1].wHour = 1, range[1].wMinute = 59, range[1].wSecond = 59;
    // With both flags set the control takes range[0] as the earliest and range[1] as the latest
    // date, so the user can pick a day from 1970 to 2099.
    m_dtpDay.SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
}

// The numbers are those of the stored class type: 0 colour, 1 mark, 2 text. The answer is -1 when
// no button is checked.
int CDlgAppOptionClass::ClassTypeRadio() const
{
    if (IsDlgButtonChecked(IDC_RD_OPT_CLASS_MARK) == BST_CHECKED)
        return 1;
    if (IsDlgButtonChecked(IDC_RD_OPT_CLASS_TEXT) == BST_CHECKED)
        return 2;
    if (IsDlgButtonChecked(IDC_RD_OPT_CLASS_COLOR) == BST_CHECKED)
        return 0;
    return -1;
}

// Enables the controls of the chosen kind and disables the other two kinds; the font belongs to
// the text kind. m_nClassType is refreshed from the buttons first, so it follows the screen and
// not the saved record.
void CDlgAppOptionClass::ChangeEnableClass()
{
    m_nClassType = ClassTypeRadio();
    for (int c = 0; c < 3; ++c) {
        m_pColorCombo[c]->EnableWindow(m_nClassType == 0);
        m_pMarkCombo[c]->EnableWindow(m_nClassType == 1);
        m_pTextEdit[c]->EnableWindow(m_nClassType == 2);
    }
    m_cmbFont.EnableWindow(m_nClassType == 2);
    m_stFont.EnableWindow(m_nClassType == 2);
}

void CDlgAppOptionClass::OnRdClass()
{
    ChangeEnableClass();
    OptionChanged();
}

void CDlgAppOptionClass::OnSize(UINT type, int cx, int cy)
{
    CDlgAppOptionPage::OnSize(type, cx, cy);
    // DoDataExchange attaches m_grpType after the tree placeholder and the text edits, so its
    // handle shows that the members InitPosition uses directly are ready.
    if (m_grpType.GetSafeHwnd() != nullptr)
        InitPosition();
}

void CDlgAppOptionClass::ColorChanged(int classIndex)
{
    CBCT_ComboBox& combo = *m_pColorCombo[classIndex];
    // The last entry is the one that opens the chooser. The change is signalled even after Cancel,
    // because the selection has by then moved to entry 0.
    if (combo.GetCurSel() == combo.GetCount() - 1)
        SelectColorDlg(classIndex);
    OptionChanged();
}

void CDlgAppOptionClass::OnSelchangeCmbColor1()
{
    ColorChanged(0);
}

void CDlgAppOptionClass::OnSelchangeCmbColor2()
{
    ColorChanged(1);
}

void CDlgAppOptionClass::OnSelchangeCmbColor3()
{
    ColorChanged(2);
}

// Reached while the chooser entry is selected, which has no colour of its own to offer; the first
// entry's colour is the preset instead. An index outside 0 to 2 is ignored.
void CDlgAppOptionClass::SelectColorDlg(int classIndex)
{
    using namespace cdlg_app_option_class;
    if (classIndex < 0 || classIndex > 2)
        return;
    CBCT_ComboBox& combo = *m_pColorCombo[classIndex];
    CBCT_ComboItem* first = combo.GetBCTItem(0);
    const COLORREF preset = first != nullptr ? first->m_crColor : RGB(0, 0, 0);
    COLORREF chosen = preset;
    const BOOL ok = g_chooseColor != nullptr ? g_chooseColor(this, preset, &chosen)
                                             : SystemChooseColor(this, preset, &chosen);
    if (!ok) {
        // The selection must leave the chooser entry, or its index would be saved as the chosen
        // colour.
        combo.SelectBCTItem(0);
        return;
    }
    // Inserting at the last index pushes the chooser entry down: with three colours and the
    // chooser at 3, the new colour gets 3 and the chooser 4. A negative answer from the insertion
    // selects entry 0.
    const int at = combo.InsertColor(combo.GetCount() - 1, chosen);
    combo.SelectBCTItem(at >= 0 ? at : 0);
}

void CDlgAppOptionClass::MarkChanged(int classIndex)
{
    CBCT_ComboBox& combo = *m_pMarkCombo[classIndex];
    if (combo.GetCurSel() == combo.GetCount() - 1)
        SelectBMPDlg(classIndex);
    OptionChanged();
}

void CDlgAppOptionClass::OnSelchangeCmbImage1()
{
    MarkChanged(0);
}

void CDlgAppOptionClass::OnSelchangeCmbImage2()
{
    MarkChanged(1);
}

void CDlgAppOptionClass::OnSelchangeCmbImage3()
{
    MarkChanged(2);
}

// Loads the picture, checks its size, then reads it line by line and stops at the first pixel that
// breaks the rule. A file that cannot be loaded, a reader that cannot be made and a missing line
// count as invalid.
BOOL CDlgAppOptionClass::IsValidMarkFile(const CString& path)
{
    OvkYTccb* picture = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
    if (picture == nullptr)
        return FALSE;
    BOOL valid = FALSE;
    const OvkZRect rect = picture->GetRect();
    if (rect.right - rect.left == kMarkSide && rect.bottom - rect.top == kMarkSide) {
        // The holder lives inside this block, so the reader is gone before DeleteTccb frees the
        // picture it reads from.
        OvkZTccbSequentialHolder reader(picture,
                                        picture->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr));
        valid = reader ? TRUE : FALSE;
        for (int y = 0; valid && y < kMarkSide; ++y) {
            const BYTE* row = reader->ReadLine();
            if (row == nullptr) {
                valid = FALSE;
                break;
            }
            for (int x = 0; x < kMarkSide; ++x) {
                // A pixel takes four bytes, of which the first three are compared. Grey (128, 128,
                // 128) fails, and so does (255, 0, 0), since the three must be 0 together or 255
                // together.
                const BYTE* p = row + static_cast<size_t>(x) * 4;
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
                if (!black && !white) {
                    valid = FALSE;
                    // Leaves the inner loop; the outer one ends through its test of valid.
                    break;
                }
            }
        }
    }
    CBCT_Calc::DeleteTccb(picture);
    return valid;
}

// Works like SelectColorDlg, with two additions: the file must pass IsValidMarkFile, and the list
// is kept to kMaxMarks. Cancel and a rejected file both put the selection back on entry 0.
void CDlgAppOptionClass::SelectBMPDlg(int classIndex)
{
    using namespace cdlg_app_option_class;
    if (classIndex < 0 || classIndex > 2)
        return;
    CBCT_ComboBox& combo = *m_pMarkCombo[classIndex];
    CString path;
    const BOOL ok = g_chooseFile != nullptr ? g_chooseFile(this, &path) : SystemChooseFile(this, &path);
    if (!ok) {
        combo.SelectBCTItem(0);
        return;
    }
    if (!IsValidMarkFile(path)) {
        CBCT_Calc::BCT_MessageBox(this, Text(40028), MB_ICONEXCLAMATION | MB_OK);
        combo.SelectBCTItem(0);
        return;
    }
    int count = combo.GetCount();
    // The count includes the last entry: more than 20 marks, the 20th goes.
    if (count > kMaxMarks) {
        // With 20 marks and the chooser entry the count is 21: index 19, the last mark, is
        // deleted, the count becomes 20 and the new mark goes in at 19. With 19 marks the count is
        // 20, nothing is deleted, and the list grows to 20 marks.
        combo.DeleteBCTItem(count - 2);
        --count;
    }
    const int at = IsBmpPath(path) ? combo.InsertBMP(count - 1, path) : combo.InsertTiff(count - 1, path);
    combo.SelectBCTItem(at >= 0 ? at : 0);
}

// Holds the edit to one character. An empty edit is allowed but not remembered, so a later
// rejected entry brings back the character that was there before.
void CDlgAppOptionClass::TextChanged(int classIndex)
{
    OptionChanged();
    CBCT_Edit& edit = *m_pTextEdit[classIndex];
    CString text;
    edit.GetWindowText(text);
    if (text.IsEmpty())
        return;
    const int length = text.GetLength();
    const BYTE first = static_cast<BYTE>(text[0]);
    // Two bytes are one character when the first is a lead byte in the system's ANSI code page;
    // 0x82 0xA0 passes on a Japanese system. "AB" does not, as "A" is no lead byte, and the edit
    // returns to the last accepted text.
    if (length == 1 || (length == 2 && IsDBCSLeadByte(first))) {
        m_strLastText[classIndex] = text;
        return;
    }
    // Setting the text can raise EN_CHANGE and enter this method again; the nested call returns
    // early when the restored text is empty or one character.
    edit.SetWindowText(m_strLastText[classIndex]);
}

void CDlgAppOptionClass::OnChangeEdText1()
{
    TextChanged(0);
}

void CDlgAppOptionClass::OnChangeEdText2()
{
    TextChanged(1);
}

void CDlgAppOptionClass::OnChangeEdText3()
{
    TextChanged(2);
}

void CDlgAppOptionClass::OnSelchangeCmbFont()
{
    OptionChanged();
}

// No change is signalled: the date serves the deletion alone and is not part of the saved options.
void CDlgAppOptionClass::OnChkSelectdayDataDelete()
{
    m_dtpDay.EnableWindow(m_chkSelectDay.GetCheck() == BST_CHECKED);
}

// Handles the tree's folder change and ignores its other codes. m_strFolder holds the last
// accepted folder; when access to a new one is refused, the tree is sent back to it.
LRESULT CDlgAppOptionClass::OnRDNotify(WPARAM code, LPARAM data)
{
    if (code != kOvkNTreeFolderChanged)
        return 0;
    OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
    if (record == nullptr)
        return 0;
    if (CBCT_Calc::IsAccessRights(record, this)) {
        m_strFolder = record->m_strPath;
        // A path without file attributes leaves the delete button as it was.
        if (GetFileAttributesA(m_strFolder) != INVALID_FILE_ATTRIBUTES)
            m_btnDelete.EnableWindow(TRUE);
    } else if (m_FileTree.GetSafeHwnd() != nullptr) {
        m_FileTree.SetDispFolder(m_strFolder, nullptr);
    }
    return 0;
}

// Acts on the tree's current path and falls back on the last accepted folder when that path is
// empty or there is no tree.
void CDlgAppOptionClass::OnBtnDelete()
{
    using namespace cdlg_app_option_class;
    if (m_pApp == nullptr)
        return;
    CString folder = m_FileTree.GetSafeHwnd() != nullptr ? m_FileTree.m_strCurrentPath : m_strFolder;
    if (folder.IsEmpty())
        folder = m_strFolder;
    int allDrives = 0;
    // The computer entry of the tree means every drive. It is matched by its display name, which
    // is no folder path, so the write test is skipped for it.
    if (folder.CompareNoCase(GetMyComputerName()) == 0) {
        allDrives = 1;
    } else if (!CBCT_Calc::IsWirteOKFolder(folder)) {
        CBCT_Calc::BCT_MessageBox(this, Text(40032), MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    if (m_chkSelectDay.GetCheck() == BST_CHECKED) {
        SYSTEMTIME day = {};
        m_dtpDay.SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
        // The time of day is fixed to the last second of the chosen day: 5 March gives 5 March
        // 23:59:59, whatever time the control holds.
        COleDateTime date(day.wYear, day.wMonth, day.wDay, 23, 59, 59);
        m_pApp->DeleteClassDataFile(folder, date, allDrives);
    } else {
        m_pApp->DeleteClassDataFile(folder, allDrives);
    }
    CBCT_Calc::BCT_MessageBox(this, Text(40097), MB_ICONINFORMATION | MB_OK);
}

// Rebuilds the record's lists from the combos, so colours and marks added or dropped on the page
// take effect here. Without a window or an application object the record is left alone.
void CDlgAppOptionClass::SaveOptionData()
{
    if (GetSafeHwnd() == nullptr || m_pApp == nullptr)
        return;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    options.m_nClassType = ClassTypeRadio();
    for (int c = 0; c < 3; ++c) {
        CBCT_ComboBox& colours = *m_pColorCombo[c];
        CBCT_ComboBox& marks = *m_pMarkCombo[c];
        options.m_nColorSelected[c] = colours.GetCurSel();
        options.m_nBmpSelected[c] = marks.GetCurSel();
        m_pTextEdit[c]->GetWindowText(options.m_strClassText[c]);
        options.m_ClassColors[c].RemoveAll();
        // Stops before the chooser entry, which InitComString adds anew at set-up; saving it would
        // add a false colour. A combo of four entries stores three.
        for (int i = 0; i < colours.GetCount() - 1; ++i) {
            CBCT_ComboItem* item = colours.GetBCTItem(i);
            // A missing item is stored as 0 and not skipped, so the later entries keep their
            // positions and the selected index saved above still fits.
            options.m_ClassColors[c].Add(item != nullptr ? item->m_crColor : 0);
        }
        options.m_ClassBitmaps[c].RemoveAll();
        for (int i = 0; i < marks.GetCount() - 1; ++i) {
            CBCT_ComboItem* item = marks.GetBCTItem(i);
            options.m_ClassBitmaps[c].Add(item != nullptr ? item->m_strPath : CString());
        }
    }
    const int font = m_cmbFont.GetCurSel();
    // With no font selected the stored name is kept.
    if (font != CB_ERR)
        m_cmbFont.GetLBText(font, options.m_strFontName);
}
