/*
 * Ties the controls of three name slots and two separators to objects and keeps each number edit
 * in step with its spin. Each slot is described by one row of an id table, so the same loops serve
 * the three. The kind of a slot is simply the index selected in its item list, and that index
 * decides which controls are shown and what the text list holds. Bind has to run first, once the
 * dialog's windows exist; filling, showing and reading rely on it. Corrections are written back
 * into the edits and so raise change messages in the owning dialog.
 */
#include "CBCT_NameRuleSlots.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_NameRule.h"

namespace {
namespace cbct_name_rule_slots {

// One row per slot. The int members are control ids, while captionText is the id of a string.
struct SlotIds {
    int caption, item, text, start, startSpin, figures, figuresSpin, startCaption, figuresCaption;
    UINT captionText;
};
// The row index is the slot number used throughout, so the rows must stay in the order first,
// second, last.
const SlotIds kSlotIds[3] = {
    {IDC_ST_ITEM1, IDC_CMB_SELECT_FIRST, IDC_CMB_STRING_FIRST, IDC_ED_STARTNUM, IDC_SPN_STARTNUM, IDC_ED_FIGURE,
     IDC_SPN_FIGURE, IDC_ST_STARTNUM, IDC_ST_FIGURE, 10233},
    {IDC_ST_ITEM2, IDC_CMB_SELECT_SECOND, IDC_CMB_STRING_SECOND, IDC_ED_STARTNUM2, IDC_SPN_STARTNUM2, IDC_ED_FIGURE2,
     IDC_SPN_FIGURE2, IDC_ST_STARTNUM2, IDC_ST_FIGURE2, 10234},
    {IDC_ST_ITEM3, IDC_CMB_SELECT_LAST, IDC_CMB_STRING_LAST, IDC_ED_STARTNUM3, IDC_SPN_STARTNUM3, IDC_ED_FIGURE3,
     IDC_SPN_FIGURE3, IDC_ST_STARTNUM3, IDC_ST_FIGURE3, 10235},
};

}  // namespace cbct_name_rule_slots
}  // namespace

CString CBCT_NameRuleSlots::Caption(UINT n)
{
    CString caption;
    // Format takes variable arguments, so the CString is cast to a plain character pointer. The
    // pattern text may use exactly this one string argument.
    caption.Format(CBCT_ApplicationApp::LoadStringData(35000),
                   static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(n)));
    return caption;
}

void CBCT_NameRuleSlots::Bind(CDialog* dialog)
{
    using namespace cbct_name_rule_slots;
    for (int s = 0; s < 3; ++s) {
        const SlotIds& ids = kSlotIds[s];
        Slot& slot = m_slot[s];
        slot.caption.SubclassDlgItem(ids.caption, dialog);
        slot.item.SubclassDlgItem(ids.item, dialog);
        slot.text.SubclassDlgItem(ids.text, dialog);
        slot.start.SubclassDlgItem(ids.start, dialog);
        slot.startSpin.SubclassDlgItem(ids.startSpin, dialog);
        slot.figures.SubclassDlgItem(ids.figures, dialog);
        slot.figuresSpin.SubclassDlgItem(ids.figuresSpin, dialog);
        slot.startCaption.SubclassDlgItem(ids.startCaption, dialog);
        slot.figuresCaption.SubclassDlgItem(ids.figuresCaption, dialog);
        slot.caption.SetWindowText(Caption(ids.captionText));
        slot.startCaption.SetWindowText(Caption(10230));
        slot.figuresCaption.SetWindowText(Caption(10231));
        // Four digits hold the largest start, 9999, and one digit holds the largest figure count,
        // 4. These limits apply to typing, not to SetWindowText.
        slot.start.SetLimitText(4);
        slot.figures.SetLimitText(1);
        // Ranges come before positions, because SetSpin clamps to the range in force.
        slot.startSpin.SetRange32(0, 9999);
        slot.figuresSpin.SetRange32(1, 4);
        SetSpin(slot.startSpin, slot.start, 0);
        SetSpin(slot.figuresSpin, slot.figures, 4);
    }
    m_separator[0].SubclassDlgItem(IDC_ED_DIVISION1, dialog);
    m_separator[1].SubclassDlgItem(IDC_ED_DIVISION2, dialog);
    // The limit alone does not enforce a single character: two can still be typed, and
    // CheckSeparator then restores the previous text.
    m_separator[0].SetLimitText(2);
    m_separator[1].SetLimitText(2);
}

void CBCT_NameRuleSlots::FillItemLists(const int kinds[3])
{
    for (int s = 0; s < 3; ++s) {
        CComboBox& item = m_slot[s].item;
        item.ResetContent();
        // The position in the list is the kind, so text 10140 + n must name kind n; kind 5, the
        // number, is text 10145. Inserting or reordering a text would change the meaning of saved
        // rules.
        for (UINT text = 10140; text <= 10145; ++text)
            item.AddString(CBCT_ApplicationApp::LoadStringData(text));
        item.SetCurSel(kinds[s]);
    }
}

void CBCT_NameRuleSlots::FillTextList(int slot, int kind, const CStringArray& history)
{
    CComboBox& text = m_slot[slot].text;
    // A kind without a text list leaves it empty, so nothing is selected in it.
    text.ResetContent();
    if (kind == kNameItemText)
        CBCT_Calc::LoadStringFormatOptional(&text, const_cast<CStringArray*>(&history));
    else if (kind == kNameItemDate)
        CBCT_Calc::LoadStringFormatDate(&text);
    else if (kind == kNameItemDateTime)
        CBCT_Calc::LoadStringFormatDateTime(&text);
}

// More than looks depend on this: the rename dialog ignores number edits whose start and figures
// controls lack the visible style.
void CBCT_NameRuleSlots::ShowNumberControls(int slot, BOOL show)
{
    Slot& s = m_slot[slot];
    int cmd = show ? SW_SHOW : SW_HIDE;
    s.start.ShowWindow(cmd);
    s.startSpin.ShowWindow(cmd);
    s.figures.ShowWindow(cmd);
    s.figuresSpin.ShowWindow(cmd);
    s.startCaption.ShowWindow(cmd);
    s.figuresCaption.ShowWindow(cmd);
}

void CBCT_NameRuleSlots::ShowForKind(int slot, int kind)
{
    // The range test relies on the text, date and date-and-time kinds having consecutive values.
    m_slot[slot].text.ShowWindow(kind >= kNameItemText && kind <= kNameItemDateTime ? SW_SHOW : SW_HIDE);
    ShowNumberControls(slot, kind == kNameItemNumber);
}

void CBCT_NameRuleSlots::SetSpin(CSpinButtonCtrl& spin, CEdit& edit, int pos)
{
    int lower = 0;
    int upper = 0;
    spin.GetRange32(lower, upper);
    // With the range 1 to 4, position 7 becomes 4 and 0 becomes 1.
    if (pos < lower)
        pos = lower;
    if (pos > upper)
        pos = upper;
    spin.SetPos32(pos);
    CString text;
    text.Format("%d", pos);
    CString old;
    edit.GetWindowText(old);
    // Writing only a different text keeps the change messages from repeating: the nested handler
    // finds edit and position equal and writes nothing.
    if (old != text)
        edit.SetWindowText(text);
}

int CBCT_NameRuleSlots::EditNumber(const CEdit& edit)
{
    CString text;
    edit.GetWindowText(text);
    return atoi(text);
}

int CBCT_NameRuleSlots::TakeTyped(CSpinButtonCtrl& spin, CEdit& edit)
{
    CString text;
    edit.GetWindowText(text);
    int lower = 0;
    int upper = 0;
    spin.GetRange32(lower, upper);
    int typed = atoi(text);
    // An accepted text is left as typed, so "007" sets position 7 and keeps its zeros. With the
    // range 0 to 99 and position 50, a typed 120 is replaced by 50, and so is an empty text.
    if (!text.IsEmpty() && typed >= lower && typed <= upper) {
        spin.SetPos32(typed);
        return typed;
    }
    int pos = spin.GetPos32();
    SetSpin(spin, edit, pos);
    return pos;
}

CString CBCT_NameRuleSlots::Separator(int index) const
{
    CString text;
    m_separator[index].GetWindowText(text);
    return text;
}

CString CBCT_NameRuleSlots::CheckSeparator(int index)
{
    CString text = Separator(index);
    if (!text.IsEmpty() && !CBCT_NameRule::IsOneCharacter(text)) {
        // The rewrite raises the edit's change message; the nested call sees the accepted text and
        // ends there.
        m_separator[index].SetWindowText(m_lastSeparator[index]);
        // Setting the text moves the caret to the start, so it is put back behind the last
        // character.
        m_separator[index].SetSel(m_lastSeparator[index].GetLength(), m_lastSeparator[index].GetLength());
        return m_lastSeparator[index];
    }
    // An empty separator is accepted but not remembered: after "-" is cleared, pasting "ab" brings
    // "-" back.
    if (!text.IsEmpty())
        m_lastSeparator[index] = text;
    return text;
}

int CBCT_NameRuleSlots::SlotOfTextEdit(HWND window) const
{
    for (int s = 0; s < 3; ++s) {
        HWND combo = m_slot[s].text.GetSafeHwnd();
        // Keyboard messages go to the edit inside the combo box, not to the combo box itself,
        // hence the child test.
        if (combo != nullptr && window != nullptr && (window == combo || ::IsChild(combo, window)))
            return s;
    }
    return -1;
}

int CBCT_NameRuleSlots::CheckKey(const MSG* msg)
{
    switch (msg->wParam) {
    case VK_TAB:
    case VK_ESCAPE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return 0;
    default:
        return 1;
    }
}

BOOL CBCT_NameRuleSlots::FilterMessage(CDialog* dialog, MSG* msg)
{
    int slot = SlotOfTextEdit(msg->hwnd);
    if (slot >= 0) {
        int kind = Kind(slot);
        bool dateList = kind == kNameItemDate || kind == kNameItemDateTime;
        // The selected index of a date list chooses the layout, so free typing is kept out. TRUE
        // stops the message before it is dispatched.
        if (dateList && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && CheckKey(msg) != 0)
            return TRUE;
        // The edit opens its context menu on this message, and Paste there would enter text
        // without a key press.
        if (dateList && msg->message == WM_RBUTTONUP)
            return TRUE;
    }
    // Left to the dialog, Enter in an edit field would press the default button and close the
    // dialog in the middle of typing.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        HWND focus = ::GetFocus();
        const int buttons[] = {IDOK, IDCANCEL, IDC_BTN_HELP};
        for (int id : buttons) {
            HWND button = ::GetDlgItem(dialog->GetSafeHwnd(), id);
            if (button != nullptr && button == focus) {
                ::SendMessageA(button, BM_CLICK, 0, 0);
                return TRUE;
            }
        }
        return TRUE;
    }
    return FALSE;
}

namespace CBCT_NameRuleText {

void Message(CWnd* owner, UINT n)
{
    CBCT_Calc::BCT_MessageBox(owner, CBCT_ApplicationApp::LoadStringData(n), MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace CBCT_NameRuleText
