/*
 * Previews new names for a list of files by a three-part rule, and renames files to free names. In
 * the dialog, each accepted change leads to UpdateNewNames, which rebuilds the whole list of new
 * names from the controls and then decides through CheckNameLength whether OK is enabled. OnOK
 * checks and saves the rule but renames nothing; CBCT_RenameToFreeNames is a separate function
 * that works on two lists matched by index. Both sides keep a listing of taken names that they
 * update as names are given out, so the order of the files affects the result. The current and new
 * names stand in two list boxes that scroll and select together.
 */
#include "CDlgAppNameRule.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <commctrl.h>

#include <map>
#include <memory>

// Messages without an entry here go on to the base dialog's map, which holds the handlers for
// kinds, separators and numbers.
BEGIN_MESSAGE_MAP(CDlgAppNameRule, CBCT_NameRuleDialog)
ON_CBN_SELCHANGE(IDC_CMB_STRING_FIRST, OnSelchangeCmbStringFirst)
ON_CBN_SELCHANGE(IDC_CMB_STRING_SECOND, OnSelchangeCmbStringSecond)
ON_CBN_SELCHANGE(IDC_CMB_STRING_LAST, OnSelchangeCmbStringLast)
ON_LBN_SELCHANGE(IDC_LST_CURRENT, OnSelchangeLstCurrent)
ON_LBN_SELCHANGE(IDC_LST_NEW, OnSelchangeLstNew)
END_MESSAGE_MAP()

namespace {
namespace cdlg_app_name_rule {

// Counted in bytes, as GetLength does for these strings, so a double-byte character counts twice.
const int kMaxNameBytes = 255;

}  // namespace cdlg_app_name_rule
}  // namespace

// ---------------------------------------------------------------------------
// Paired list boxes

LRESULT CBCT_RuleListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Until SetOwnerDialog has been called, this is an ordinary list box.
    if (m_pDialog != nullptr) {
        switch (message) {
        case WM_VSCROLL:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEWHEEL:
            return m_pDialog->OnPairedMessage(this, message, wParam, lParam);
        // Dropped because dragging with the button down would move the selection in one list only.
        case WM_MOUSEMOVE:
            return 0;
        default:
            break;
        }
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

LRESULT CDlgAppNameRule::OnPairedMessage(CBCT_RuleListBox* from, UINT message, WPARAM wParam, LPARAM lParam)
{
    CBCT_RuleListBox* other = from == &m_listNew ? &m_listCurrent : &m_listNew;
    // Default handling can raise further messages of the same kinds. Those are served by the
    // receiving list alone, as mirroring them again would move the other list twice.
    if (m_bPairing)
        return from->DefaultHandling(message, wParam, lParam);
    m_bPairing = TRUE;
    LRESULT result = 0;
    if (message == WM_VSCROLL) {
        // The new names first, then the current names.
        m_listNew.DefaultHandling(message, wParam, 0);
        result = m_listCurrent.DefaultHandling(message, wParam, 0);
    } else {
        // The same client coordinates hit the same row in both lists as long as they are scrolled
        // alike. The list that was clicked comes second, so its result is returned and it is the
        // last to take the mouse capture.
        other->DefaultHandling(message, wParam, lParam);
        result = from->DefaultHandling(message, wParam, lParam);
        // The other list also got the button press and may have taken the capture; if it kept it,
        // later mouse input would go to the wrong list.
        if (message == WM_LBUTTONUP && ::GetCapture() == other->GetSafeHwnd())
            ::ReleaseCapture();
    }
    m_bPairing = FALSE;
    return result;
}

void CDlgAppNameRule::OnSelchangeLstCurrent()
{
    // SetCurSel sends no selection message, so the two handlers do not call each other.
    m_listNew.SetCurSel(m_listCurrent.GetCurSel());
}

void CDlgAppNameRule::OnSelchangeLstNew()
{
    m_listCurrent.SetCurSel(m_listNew.GetCurSel());
}

// ---------------------------------------------------------------------------
// Dialog

CDlgAppNameRule::CDlgAppNameRule(CWnd* parent) : CBCT_NameRuleDialog(IDD_APP_NAME_RULE, parent) { }

// The names are those of the last rebuild, one per source file and in the same order, which is the
// pairing CBCT_RenameToFreeNames expects.
void CDlgAppNameRule::GetNewNameList(CStringArray& list) const
{
    list.RemoveAll();
    for (INT_PTR i = 0; i < m_NewNames.GetSize(); ++i)
        list.Add(m_NewNames[i]);
}

BOOL CDlgAppNameRule::FolderTest() const
{
    if (Count() == 0)
        return FALSE;
    // The first file's folder stands for the whole list here, as it does in UpdateNewNames.
    CString folder = CBCT_Calc::GetFolderPath(m_pSourcePaths->GetAt(0));
    if (folder.IsEmpty())
        return FALSE;
    if (folder.GetLength() == 3 && CBCT_Calc::CheckBackSlash(folder))
        return FALSE;  // a drive root
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    // For "D:\photos" this gives "D:\", whose drive type can be asked. A network path has no colon
    // in second place and skips the test.
    CString root = folder.Left(3);
    if (root.GetLength() == 3 && root[1] == ':' && GetDriveTypeA(root) == DRIVE_CDROM)
        return FALSE;
    return TRUE;
}

BOOL CDlgAppNameRule::OnInitDialog()
{
    CDialog::OnInitDialog();
    CBCT_Calc::SetDialogGDIFont(this);
    // The lists are bound before they are filled, because AddString needs the window behind the
    // object.
    m_listCurrent.SubclassDlgItem(IDC_LST_CURRENT, this);
    m_listNew.SubclassDlgItem(IDC_LST_NEW, this);
    m_listCurrent.SetOwnerDialog(this);
    m_listNew.SetOwnerDialog(this);
    // 1. The current names.
    for (int i = 0; i < Count(); ++i)
        m_listCurrent.AddString(CBCT_Calc::GetFileNameExt(m_pSourcePaths->GetAt(i)));

    // 2. Texts, icon and item lists.
    m_slots.Bind(this);
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10029));
    SetDlgItemText(IDC_GRP_RULE, CBCT_ApplicationApp::LoadStringData(30166));
    SetDlgItemText(IDC_ST_CURRENT, CBCT_NameRuleSlots::Caption(10232));
    SetDlgItemText(IDC_ST_NEW, CBCT_NameRuleSlots::Caption(10138));
    SetDlgItemText(IDOK, CBCT_ApplicationApp::LoadStringData(10013));
    SetDlgItemText(IDCANCEL, CBCT_ApplicationApp::LoadStringData(10014));
    SetDlgItemText(IDC_BTN_HELP, CBCT_ApplicationApp::LoadStringData(10137));
    HICON arrow = static_cast<HICON>(LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(830), IMAGE_ICON, 24, 32, 0));
    if (arrow != nullptr)
        SendDlgItemMessage(IDC_PIC_ARROW, STM_SETICON, reinterpret_cast<WPARAM>(arrow));
    // Kind 0 is only a placeholder until LoadRule selects the saved kinds; the lists must be
    // filled before that.
    int none[3] = {0, 0, 0};
    m_slots.FillItemLists(none);

    // 3. Spins; slot 1's number controls hidden (all are, until kind 5).
    for (int s = 0; s < 3; ++s)
        m_slots.ShowNumberControls(s, FALSE);

    // 4. The section.
    // 5. Bound texts into the controls.
    LoadRule(CBCT_NameRule::kSectionRename);
    // Slots that are not numbers keep an empty start; for a number slot OnNumberKind writes 1
    // below. m_bInit is still FALSE, so the handlers ignore this write.
    for (int s = 0; s < 3; ++s)
        m_slots.m_slot[s].start.SetWindowText("");

    // 7 before 6: the folder test holds for the whole run and the first
    // rebuild already decides OK by it.
    m_bFolderOK = FolderTest();
    // Has to be set before the loop, since OnSelchangeItem does nothing without it. Until the loop
    // has reached a slot its text list is unfilled and gives an empty text, so the names are
    // complete only after the third pass.
    m_bInit = TRUE;
    // 6. Kind change of the three slots; each rebuilds the new names.
    for (int s = 0; s < 3; ++s)
        OnSelchangeItem(s);
    // With no files UpdateNewNames returns before it reaches the OK button, so the button is
    // disabled here for that case too.
    if (!m_bFolderOK)
        GetDlgItem(IDOK)->EnableWindow(FALSE);
    return TRUE;
}

void CDlgAppNameRule::OnNumberKind(int slot)
{
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    // The writes below raise change messages; with m_bInit off they neither rebuild the names nor
    // show a warning. OnSelchangeItem reports the change once afterwards.
    BOOL init = m_bInit;
    m_bInit = FALSE;
    s.figuresSpin.SetRange32(1, 4);
    m_slots.SetSpin(s.figuresSpin, s.figures, 4);
    // ApplyLimit may have narrowed the range for fewer figures, so the full range is restored
    // before the position is set.
    s.startSpin.SetRange32(0, 9999);
    m_slots.SetSpin(s.startSpin, s.start, 1);
    m_bInit = init;
}

void CDlgAppNameRule::OnSelchangeText(int)
{
    if (m_bInit)
        UpdateNewNames();
}

void CDlgAppNameRule::AddToHistory(int slot)
{
    CComboBox& list = m_slots.m_slot[slot].text;
    CString text;
    list.GetWindowText(text);
    if (text.IsEmpty())
        return;
    // The comparison ignores case: if "photo" is listed and "Photo" is typed, the old entry is
    // selected and its spelling is used. The history stays as it was.
    for (int i = 0; i < list.GetCount(); ++i) {
        CString entry;
        list.GetLBText(i, entry);
        if (entry.CompareNoCase(text) == 0) {
            list.SetCurSel(i);
            return;
        }
    }
    // The newest text goes to the top, so when the list grows past its maximum the entry dropped
    // from the end is the oldest.
    list.InsertString(0, text);
    if (list.GetCount() > CBCT_NameRule::kHistoryMax)
        list.DeleteString(list.GetCount() - 1);
    // GetItemText reads the selected entry, not the edit field, so the new text has no effect on
    // the names until it is selected.
    list.SetCurSel(0);
    if (m_pApp == nullptr)
        return;
    CStringArray& history = m_pApp->OptionalNameHistory[slot];
    // The history is rewritten from the list, so both keep the same entries in the same order.
    history.RemoveAll();
    for (int i = 0; i < list.GetCount(); ++i) {
        CString entry;
        list.GetLBText(i, entry);
        history.Add(entry);
    }
}

void CDlgAppNameRule::OnKillfocusText(int slot)
{
    if (!m_bInit)
        return;
    // A typed text enters the names here, when the field is left, and not with each key. Date
    // lists have no history and only trigger the rebuild.
    if (m_slots.Kind(slot) == kNameItemText)
        AddToHistory(slot);
    UpdateNewNames();
}

void CDlgAppNameRule::OnDropdownText(int slot)
{
    if (m_bInit && m_slots.Kind(slot) == kNameItemText) {
        // Runs as the list opens, so a text just typed is already among the entries shown.
        AddToHistory(slot);
        UpdateNewNames();
    }
}

BOOL CDlgAppNameRule::TakesNumberEdits(int slot)
{
    const CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    // Tests the style bit of the controls themselves. IsWindowVisible would also depend on the
    // dialog, which is not yet on screen during OnInitDialog.
    return (s.start.GetStyle() & WS_VISIBLE) && (s.figures.GetStyle() & WS_VISIBLE);
}

void CDlgAppNameRule::OnChangeStartnum(int slot)
{
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    if (!m_bInit || !TakesNumberEdits(slot))
        return;
    CString typed;
    s.start.GetWindowText(typed);
    // An empty field is left alone so that the user can clear it and type a new number; meanwhile
    // the names are built with a start of 0.
    if (typed.IsEmpty()) {
        UpdateNewNames();
        return;
    }
    // Widened first, because the range may still end at the limit of the current figures.
    // TakeTyped would then reject a larger number before the figures could be raised for it.
    s.startSpin.SetRange32(0, 9999);
    int start = m_slots.TakeTyped(s.startSpin, s.start);
    int figures = s.figuresSpin.GetPos32();
    int limit = CBCT_Calc::GetFileMaxCnt(figures);
    // The number the last file would get: 20 files starting at 95 end at 114.
    long long last = static_cast<long long>(Count()) + start - 1;
    // No figure count covers this: 20 files starting at 9990 would end at 10009. The start goes
    // back to 1, and that write runs this handler again for the new value.
    if (last > 9999) {
        CBCT_NameRuleText::Message(this, 40059);
        s.start.SetWindowText("1");
        return;
    }
    if (last > limit) {
        CBCT_NameRuleText::Message(this, 40058);
        if (figures < 4)
            ++figures;
        // Switched off so that the new figures do not run OnChangeFigure, which would check the
        // same numbers and could warn a second time.
        BOOL init = m_bInit;
        m_bInit = FALSE;
        m_slots.SetSpin(s.figuresSpin, s.figures, figures);
        m_bInit = init;
        limit = CBCT_Calc::GetFileMaxCnt(figures);
    }
    // The figures went up by one step at most, so a start still above the new limit is lowered
    // here.
    ApplyLimit(slot, limit);
}

BOOL CDlgAppNameRule::FiguresTaken(int slot, int figures)
{
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    // The same sum as in OnChangeStartnum, checked here when the figures change and not the start:
    // 150 files from 1 need room for 150.
    long long last = static_cast<long long>(Count()) + CBCT_NameRuleSlots::EditNumber(s.start) - 1;
    if (last > CBCT_Calc::GetFileMaxCnt(figures)) {
        CBCT_NameRuleText::Message(this, 40058);
        if (figures < 4) {
            // Raising the figures rewrites the edit and runs this again.
            m_slots.SetSpin(s.figuresSpin, s.figures, figures + 1);
            return FALSE;
        }
    }
    // Also reached when the numbers do not fit even with four figures: the user has been warned
    // and the choice stands.
    return TRUE;
}

// ---------------------------------------------------------------------------
// New names

CBCT_NameSource CDlgAppNameRule::SourceAt(int index) const
{
    CBCT_NameSource source;
    // Records are optional and the list may be shorter than that of the paths; a file beyond its
    // end gets a default source.
    if (m_pFileRecords != nullptr && index < static_cast<int>(m_pFileRecords->size()))
        source = (*m_pFileRecords)[index];
    // The path is set last, so it comes from the source list even if the record carries another
    // one.
    source.m_strPath = m_pSourcePaths->GetAt(index);
    return source;
}

CString CDlgAppNameRule::GetNumberText(int slot, int index)
{
    const CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    // The edits are read, not the spins, so the preview follows what is on screen, including an
    // empty start, which counts as 0.
    return CBCT_NameRule::NumberText(CBCT_NameRuleSlots::EditNumber(s.start), index,
                                     CBCT_NameRuleSlots::EditNumber(s.figures));
}

CString CDlgAppNameRule::GetItemText(int slot, int index)
{
    const CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    int kind = m_slots.Kind(slot);
    int selection = s.text.GetCurSel();
    CBCT_NameSource source = SourceAt(index);
    switch (kind) {
    case kNameItemText: {
        // The text list is the history: entry s of the list.
        CString text;
        // Without a selection the slot adds an empty text instead of asking the list for entry -1.
        if (selection >= 0)
            s.text.GetLBText(selection, text);
        return text;
    }
    case kNameItemDate:
    case kNameItemDateTime:
        if (selection < 0)
            return CString();
        // A file without a record has no date to format, so the text of the selected layout itself
        // is used.
        if (!source.m_bHasRecord) {
            CString text;
            s.text.GetLBText(selection, text);
            return text;
        }
        return CBCT_NameRule::ItemText(kind, selection, 0, 0, index, source, nullptr);
    case kNameItemNumber:
        return GetNumberText(slot, index);
    default:
        return CBCT_NameRule::ItemText(kind, selection, 0, 0, index, source, nullptr);
    }
}

void CDlgAppNameRule::UpdateNewNames()
{
    using namespace cdlg_app_name_rule;
    if (!m_bInit || Count() == 0)
        return;
    int kinds[3] = {m_slots.Kind(0), m_slots.Kind(1), m_slots.Kind(2)};
    m_NewNames.RemoveAll();
    m_listNew.ResetContent();
    CString sep1 = m_slots.Separator(0);
    CString sep2 = m_slots.Separator(1);
    CString folder = CBCT_Calc::GetFolderPath(m_pSourcePaths->GetAt(0));
    // Free numbers are sought only if some slot adds a text, a date or a number. A rule of none
    // and original items alone is listed exactly as joined.
    bool numbering = false;
    for (int kind : kinds)
        if (kind != kNameItemNone && kind != kNameItemOriginal)
            numbering = true;
    // One listing of the first file's folder; names produced for earlier
    // files count as taken as well.
    std::unique_ptr<CBCT_FolderNames> taken;
    if (numbering)
        taken.reset(new CBCT_FolderNames(folder));
    HDC dc = ::GetDC(m_listNew.GetSafeHwnd());
    // Widths must be measured in the list's own font, since a fresh device context holds a
    // different one.
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(m_listNew.SendMessage(WM_GETFONT)));
    int extent = 0;
    for (int i = 0; i < Count(); ++i) {
        const CString& path = m_pSourcePaths->GetAt(i);
        CString name = CBCT_NameRule::Join(GetItemText(0, i), sep1, GetItemText(1, i), sep2, GetItemText(2, i)) + "." +
                       CBCT_Calc::GetEXT(path);
        CString full = CBCT_Calc::CheckBackSlash(folder) ? folder + name : folder + "\\" + name;
        // A name whose full path reaches 255 bytes is listed as joined, without a search for a
        // free one, and is not recorded as taken.
        if (taken && full.GetLength() < kMaxNameBytes) {
            // A file keeps a name equal to its own: its own entry is not a
            // collision.
            CString own = CBCT_Calc::GetFileNameExt(path);
            // A file from another folder has no entry in this listing; without this test, removing
            // its name could free that of a different file.
            bool inFolder = CBCT_Calc::GetFolderPath(path).CompareNoCase(folder) == 0;
            bool ownTaken = inFolder && taken->IsTaken(own);
            if (ownTaken)
                taken->Remove(own);
            CString free = taken->PickFree(name);
            // Put back because the file still holds this name on disk. With a.jpg and b.jpg both
            // to become "a", the first keeps a.jpg and the second has to take a different name.
            if (ownTaken)
                taken->Add(own);
            // An empty result means no free name was found; the wanted name then stays in the
            // list.
            if (!free.IsEmpty())
                name = free;
            taken->Add(name);
        }
        m_listNew.AddString(name);
        m_NewNames.Add(name);
        SIZE size = {};
        GetTextExtentPoint32A(dc, name, name.GetLength(), &size);
        if (size.cx > extent)
            extent = size.cx;
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_listNew.GetSafeHwnd(), dc);
    // A list box does not work out its horizontal scroll range itself; it gets the widest name
    // plus a small margin.
    m_listNew.SetHorizontalExtent(extent + 8);
    m_listCurrent.SetCurSel(0);
    m_listNew.SetCurSel(0);
    // Last, because it looks at the finished list and sets the OK button for it.
    CheckNameLength();
}

BOOL CDlgAppNameRule::CheckNameLength()
{
    using namespace cdlg_app_name_rule;
    for (INT_PTR i = 0; i < m_NewNames.GetSize(); ++i) {
        // The first name that is too long ends the check, so one message appears per rebuild
        // however many names are affected.
        if (m_NewNames[i].GetLength() >= kMaxNameBytes) {
            GetDlgItem(IDOK)->EnableWindow(FALSE);
            CBCT_NameRuleText::Message(this, 40060);
            return FALSE;
        }
    }
    // A good length alone does not enable OK; the folder test from the start of the dialog still
    // counts.
    GetDlgItem(IDOK)->EnableWindow(m_bFolderOK);
    return TRUE;
}

void CDlgAppNameRule::OnOK()
{
    int kinds[3] = {m_slots.Kind(0), m_slots.Kind(1), m_slots.Kind(2)};
    CString separators[2] = {m_slots.Separator(0), m_slots.Separator(1)};
    // The first test catches three slots of kind 0 even when a hidden text list still holds a
    // text, which IsEmptyRule would count as content.
    if ((kinds[0] == 0 && kinds[1] == 0 && kinds[2] == 0 && separators[0].IsEmpty() && separators[1].IsEmpty()) ||
        IsEmptyRule()) {
        CBCT_NameRuleText::Message(this, 40012);
        return;
    }
    // Every new name is checked, not only the first.
    for (INT_PTR i = 0; i < m_NewNames.GetSize(); ++i) {
        if (!CBCT_Calc::NoUseString(m_NewNames[i], 0)) {
            CBCT_NameRuleText::Message(this, 40012);
            return;
        }
    }
    // Saved only after the checks, so a rejected rule never replaces the stored one.
    SaveRule(CBCT_NameRule::kSectionRename, kinds, separators);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Renaming after OK

namespace {
namespace cdlg_app_name_rule {

// Renames through a temporary name of the same folder, since a system may
// take a rename to the same name in another case for the file itself and
// change nothing; on failure the file gets its old name back.
bool RenameCaseOnly(const CString& from, const CString& to)
{
    CString folder = CBCT_Calc::GetFolderPath(from);
    // With 0 as the number, GetTempFileName picks an unused name and also creates an empty file
    // under it. That file has to go, because MoveFile does not replace an existing one.
    char temp[MAX_PATH] = "";
    if (!GetTempFileNameA(folder, "$$$", 0, temp))
        return false;
    DeleteFileA(temp);  // only its name is wanted
    if (!MoveFileA(from, temp))
        return false;
    if (MoveFileA(temp, to))
        return true;
    MoveFileA(temp, from);
    return false;
}

}  // namespace cdlg_app_name_rule
}  // namespace

std::vector<CBCT_RenameResult> CBCT_RenameToFreeNames(const CStringArray& sources, const CStringArray& newNames)
{
    std::vector<CBCT_RenameResult> results;
    // One listing per folder, kept up to date as files are renamed.
    std::map<std::string, std::unique_ptr<CBCT_FolderNames>> folders;
    // Stops at the end of the shorter list, so each result belongs to a complete pair.
    for (INT_PTR i = 0; i < sources.GetSize() && i < newNames.GetSize(); ++i) {
        CBCT_RenameResult result;
        result.m_strOldPath = sources[i];
        result.m_strWanted = newNames[i];
        CString oldName = CBCT_Calc::GetFileNameExt(sources[i]);
        // The old name stands until a rename succeeds, so after a failure this field still tells
        // what the file is called.
        result.m_strNewName = oldName;
        CString folder = CBCT_Calc::GetFolderPath(sources[i]);
        if (newNames[i] == oldName || newNames[i].IsEmpty()) {
            results.push_back(result);  // nothing to do
            continue;
        }
        CString key = folder;
        // Paths that spell the same folder in different case share one listing; two would not see
        // each other's changes.
        key.MakeLower();
        // A reference into the map: the entry starts out null at the first file of a folder and is
        // filled in place.
        std::unique_ptr<CBCT_FolderNames>& names = folders[std::string(static_cast<const char*>(key))];
        if (!names)
            names.reset(new CBCT_FolderNames(folder));
        CString target;
        if (newNames[i].CompareNoCase(oldName) == 0) {
            // PickFree would find the file's own entry taken and choose another name, so it is not
            // asked.
            target = newNames[i];  // the letter case alone changes: in place
        } else {
            target = names->PickFree(newNames[i]);
        }
        // Repeats only when the target turns out to be taken on disk; success, any other error or
        // no free name left ends it.
        for (;;) {
            if (target.IsEmpty()) {
                result.m_dwError = ERROR_FILE_EXISTS;
                break;
            }
            CString path = names->Folder() + target;
            // MoveFile never replaces an existing file. A change of letter
            // case alone goes through a temporary name where the system
            // takes the new name for the file itself.
            bool caseOnly = target.CompareNoCase(oldName) == 0;
            if (caseOnly ? cdlg_app_name_rule::RenameCaseOnly(sources[i], path)
                         : MoveFileA(sources[i], path) != FALSE) {
                // The old name becomes free for later files, so the order counts: with b.jpg moved
                // to c.jpg first, a.jpg can become b.jpg, but the other way round b.jpg is still
                // taken.
                names->Remove(oldName);
                names->Add(target);
                result.m_strNewName = target;
                result.m_dwError = ERROR_SUCCESS;
                break;
            }
            // Read straight after the failed call, before another system call can replace it.
            DWORD error = GetLastError();
            // A change of case alone is not retried, since the retry would give the file a
            // different name instead of the wanted spelling.
            if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && target.CompareNoCase(oldName) != 0) {
                // Recording the name makes PickFree choose another one, so every retry moves on.
                names->Add(target);  // taken since the listing: the next number
                target = names->PickFree(newNames[i]);
                continue;
            }
            // Errors such as a file in use are reported for this file alone; the loop goes on with
            // the next one.
            result.m_dwError = error;
            break;
        }
        results.push_back(result);
    }
    return results;
}
