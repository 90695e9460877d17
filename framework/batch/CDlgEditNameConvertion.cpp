/*
 * Lets the user build a file-naming rule from three items and two separators and writes it to the
 * rule record and the settings. OnInitDialog binds the controls, loads the mode's section and
 * applies the presets. While the dialog is open, typed texts pass through TakeHistoryText, which
 * keeps each slot's list and the application's history in step. OnOK checks the input, fills the
 * record behind m_pRule and saves the same values under Section().
 */
#include "CDlgEditNameConvertion.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <commctrl.h>

CDlgEditNameConvertion::CDlgEditNameConvertion(CWnd* parent) : CBCT_NameRuleDialog(IDD_NAME_CONVERTION, parent) { }

// A mode other than 0 selects the batch section. Loading and saving both ask here, so the mode
// must be set before the dialog runs and stay unchanged until it closes.
const char* CDlgEditNameConvertion::Section() const
{
    return m_nMode == 0 ? CBCT_NameRule::kSectionRaw : CBCT_NameRule::kSectionBatch;
}

void CDlgEditNameConvertion::InitString()
{
    SetWindowText(CBCT_ApplicationApp::LoadStringData(30166));
    SetDlgItemText(IDOK, CBCT_ApplicationApp::LoadStringData(10013));
    SetDlgItemText(IDCANCEL, CBCT_ApplicationApp::LoadStringData(10014));
    SetDlgItemText(IDC_BTN_HELP, CBCT_ApplicationApp::LoadStringData(10137));
}

// The text lists and number controls start hidden. ComboStringSet shows a text list again once its
// slot has a kind from 2 to 4.
void CDlgEditNameConvertion::InitCombString()
{
    m_slots.FillItemLists(m_nPresetKind);
    for (int s = 0; s < 3; ++s) {
        m_slots.m_slot[s].text.ShowWindow(SW_HIDE);
        m_slots.ShowNumberControls(s, FALSE);
    }
}

void CDlgEditNameConvertion::SetCombString(int slot, int kind)
{
    m_slots.FillTextList(slot, kind, History(slot));
}

void CDlgEditNameConvertion::ComboStringSet(int kind, int slot)
{
    // The range test relies on the text, date and date-time kinds having consecutive values. Kinds
    // outside 2 to 5 leave the slot as it is.
    if (kind >= kNameItemText && kind <= kNameItemDateTime) {
        SetCombString(slot, kind);
        m_slots.m_slot[slot].text.ShowWindow(SW_SHOW);
    } else if (kind == kNameItemNumber) {
        m_slots.m_slot[slot].text.ShowWindow(SW_HIDE);
    }
}

BOOL CDlgEditNameConvertion::OnInitDialog()
{
    CDialog::OnInitDialog();
    CBCT_Calc::SetDialogGDIFont(this);
    // The slots must be bound before the fill calls below, which work on their controls.
    m_slots.Bind(this);
    InitString();
    InitCombString();
    initPosition();
    m_slots.m_separator[0].SetWindowText("");
    m_slots.m_separator[1].SetWindowText("");
    LoadRule(Section());
    m_bInit = TRUE;
    // Setting a combo box selection from code sends no selection message, so the handler is called
    // by hand for each slot.
    for (int s = 0; s < 3; ++s)
        OnSelchangeItem(s);
    for (int s = 0; s < 3; ++s)
        if (m_slots.m_slot[s].text.GetCount() > 0)
            m_slots.m_slot[s].text.SetCurSel(m_nPresetSelect[s]);
    return TRUE;
}

// FALSE covers a slot of another kind, an empty text and a missing application object as well as a
// refused text; only the refusal shows a message. On TRUE, index is the text's place in the list,
// whether it was found or added.
BOOL CDlgEditNameConvertion::TakeHistoryText(int slot, BOOL emptyOnRefusal, int* index)
{
    CComboBox& list = m_slots.m_slot[slot].text;
    CString text;
    list.GetWindowText(text);
    if (m_slots.Kind(slot) != kNameItemText || text.IsEmpty() || m_pApp == nullptr)
        return FALSE;
    if (!CBCT_Calc::NoUseString(text, 0)) {
        if (emptyOnRefusal)
            list.SetWindowText("");
        CBCT_NameRuleText::Message(this, 40007);
        return FALSE;
    }
    for (int i = 0; i < list.GetCount(); ++i) {
        CString entry;
        list.GetLBText(i, entry);
        if (entry.CompareNoCase(text) == 0) {
            *index = i;
            return TRUE;
        }
    }
    CStringArray& history = m_pApp->OptionalNameHistory[slot];
    list.AddString(text);
    history.Add(text);
    // The oldest entry leaves both the list and the history, so their indices keep matching. With
    // a limit of N, the new text makes N + 1 entries, entry 0 goes, and the index reported is N -
    // 1.
    if (list.GetCount() > CBCT_NameRule::kHistoryMax) {
        list.DeleteString(0);
        if (history.GetSize() > 0)
            history.RemoveAt(0);
    }
    *index = list.GetCount() - 1;
    return TRUE;
}

void CDlgEditNameConvertion::OnKillfocusText(int slot)
{
    CComboBox& list = m_slots.m_slot[slot].text;
    if (list.GetCurSel() >= 0)
        m_pRule->m_nSelect[slot] = list.GetCurSel();
    // The text is copied before TakeHistoryText runs, because a refusal empties the field. The
    // second check of the copy then tells a refusal, which restores the last selection, from a
    // missing application object, which leaves the text alone.
    CString typed;
    list.GetWindowText(typed);
    if (m_slots.Kind(slot) != kNameItemText || typed.IsEmpty())
        return;
    int index = -1;
    if (TakeHistoryText(slot, TRUE, &index)) {
        m_pRule->m_nSelect[slot] = index;
        list.SetCurSel(index);
    } else if (!CBCT_Calc::NoUseString(typed, 0)) {
        list.SetCurSel(m_pRule->m_nSelect[slot]);
    }
}

// A text still being typed joins the list as it drops down. A refused one stays in the field so
// that it can be corrected.
void CDlgEditNameConvertion::OnDropdownText(int slot)
{
    int index = -1;
    TakeHistoryText(slot, FALSE, &index);
}

void CDlgEditNameConvertion::SpnReset(CSpinButtonCtrl* spin, CEdit* edit)
{
    m_slots.TakeTyped(*spin, *edit);
}

void CDlgEditNameConvertion::ListCheck(int count, CComboBox* list, CStringArray* texts, CString text)
{
    for (int i = 0; i < count && i < list->GetCount(); ++i) {
        CString entry;
        list->GetLBText(i, entry);
        if (entry.CompareNoCase(text) == 0)
            return;
    }
    list->AddString(text);
    if (texts != nullptr)
        texts->Add(text);
}

CString CDlgEditNameConvertion::GetCombStringData(int kind, int slot)
{
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    CString text;
    switch (kind) {
    case kNameItemText:
        s.text.GetWindowText(text);
        return text;
    case kNameItemDate:
    case kNameItemDateTime:
        if (s.text.GetCurSel() >= 0)
            s.text.GetLBText(s.text.GetCurSel(), text);
        return text;
    case kNameItemNumber: {
        CString figures;
        s.figures.GetWindowText(figures);
        s.start.GetWindowText(text);
        // The rule gets the numeric values while the caller gets the text as typed: "007" is
        // stored as 7 and returned as "007". Text without leading digits is stored as 0.
        m_pRule->m_nFigures[slot] = atoi(figures);
        m_pRule->m_nStartNumber[slot] = atoi(text);
        return text;
    }
    default:
        return CString();
    }
}

int CDlgEditNameConvertion::GetCombStringData_Ex(int kind, int)
{
    return CBCT_NameRule::EffectiveKind(kind);
}

void CDlgEditNameConvertion::OnOK()
{
    if (m_fnCharCheck() == 0) {
        CBCT_NameRuleText::Message(this, 40012);
        return;
    }
    for (int s = 0; s < 3; ++s) {
        int kind = m_slots.Kind(s);
        // For a number item this call also stores the figures and the start number in the rule.
        CString text = GetCombStringData(kind, s);
        if (!CBCT_Calc::NoUseString(text, 0)) {
            CBCT_NameRuleText::Message(this, 40007);
            return;
        }
        m_pRule->m_nEffectiveKind[s] = GetCombStringData_Ex(kind, s);
        m_pRule->m_nKind[s] = kind;
        // Without a selection the index would be -1, so the rule keeps its earlier one.
        if (m_slots.m_slot[s].text.GetCurSel() >= 0)
            m_pRule->m_nSelect[s] = m_slots.m_slot[s].text.GetCurSel();
    }
    CString separators[2];
    for (int i = 0; i < 2; ++i) {
        separators[i] = m_slots.Separator(i);
        if (!CBCT_Calc::NoUseString(separators[i], 0)) {
            CBCT_NameRuleText::Message(this, 40007);
            return;
        }
        m_pRule->m_strSeparator[i] = separators[i];
    }
    SaveRule(Section(), m_pRule->m_nKind, separators);
    EndDialog(IDOK);
}
