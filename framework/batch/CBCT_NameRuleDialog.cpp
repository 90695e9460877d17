/*
 * Runs the part of a rename-rule dialog that two dialogs share: three name slots, two separators,
 * their change handlers, and loading and saving the rule. A control's message enters through the
 * map, goes to a handler that takes a slot or separator index, and ends in the OnRuleChanged hook,
 * through which a derived dialog reacts. Handlers often correct an edit by rewriting it; that
 * raises the same change message again, and the nested call finishes the work. m_bInit gates these
 * handlers, so a derived dialog binds and fills its controls first and then sets it.
 */
#include "CBCT_NameRuleDialog.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <commctrl.h>

BEGIN_MESSAGE_MAP(CBCT_NameRuleDialog, CDialog)
ON_CBN_SELCHANGE(IDC_CMB_SELECT_FIRST, OnSelchangeCmbSelectFirst)
ON_CBN_SELCHANGE(IDC_CMB_SELECT_SECOND, OnSelchangeCmbSelectSecond)
ON_CBN_SELCHANGE(IDC_CMB_SELECT_LAST, OnSelchangeCmbSelectLast)
ON_CBN_KILLFOCUS(IDC_CMB_STRING_FIRST, OnKillfocusCmbStringFirst)
ON_CBN_KILLFOCUS(IDC_CMB_STRING_SECOND, OnKillfocusCmbStringSecond)
ON_CBN_KILLFOCUS(IDC_CMB_STRING_LAST, OnKillfocusCmbStringLast)
ON_CBN_DROPDOWN(IDC_CMB_STRING_FIRST, OnDropdownCmbStringFirst)
ON_CBN_DROPDOWN(IDC_CMB_STRING_SECOND, OnDropdownCmbStringSecond)
ON_CBN_DROPDOWN(IDC_CMB_STRING_LAST, OnDropdownCmbStringLast)
ON_EN_CHANGE(IDC_ED_DIVISION1, OnChangeEdDivision1)
ON_EN_CHANGE(IDC_ED_DIVISION2, OnChangeEdDivision2)
ON_EN_CHANGE(IDC_ED_FIGURE, OnChangeEdFigure)
ON_EN_CHANGE(IDC_ED_FIGURE2, OnChangeEdFigure2)
ON_EN_CHANGE(IDC_ED_FIGURE3, OnChangeEdFigure3)
ON_EN_CHANGE(IDC_ED_STARTNUM, OnChangeEdStartnum)
ON_EN_CHANGE(IDC_ED_STARTNUM2, OnChangeEdStartnum2)
ON_EN_CHANGE(IDC_ED_STARTNUM3, OnChangeEdStartnum3)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {
namespace cbct_name_rule_dialog {
const int kHelpTopic = 2320;
}  // namespace cbct_name_rule_dialog
}

CBCT_NameRuleDialog::CBCT_NameRuleDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
    // The dialog templates hold up-down controls, whose window class must be registered before the
    // dialog is created; otherwise creating it fails.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    m_pApp = CBCT_ApplicationApp::GetApp();
    // Construction alone empties the histories, before DoModal runs, so a rule object must not be
    // built while another one still needs them.
    if (m_pApp != nullptr)
        for (CStringArray& history : m_pApp->OptionalNameHistory)
            history.RemoveAll();
}

INT_PTR CBCT_NameRuleDialog::DoModal()
{
    // The value found is kept and put back, not a fixed one, so a caller that had already cleared
    // the flag finds it still cleared.
    int motion = m_pApp != nullptr ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(motion);
    return result;
}

const CStringArray& CBCT_NameRuleDialog::History(int slot) const
{
    // Static, because a reference is returned and must outlive the call. The slot is not
    // range-checked and must be 0 to 2.
    static const CStringArray kEmpty;
    return m_pApp != nullptr ? m_pApp->OptionalNameHistory[slot] : kEmpty;
}

// Needs bound controls and filled item lists, since SetCurSel can only select an entry that
// exists. Call it while m_bInit is FALSE: writing the separator edits raises change messages that
// would otherwise run the handlers on a half-loaded rule.
void CBCT_NameRuleDialog::LoadRule(const char* section)
{
    int kinds[3] = {0, 0, 0};
    CString separators[2];
    CStringArray loaded[3];
    CStringArray* histories = m_pApp != nullptr ? m_pApp->OptionalNameHistory : loaded;
    CBCT_NameRule::LoadSection(CBCT_NameRule::SettingsFilePath(), section, kinds, separators, histories);
    for (int s = 0; s < 3; ++s)
        m_slots.m_slot[s].item.SetCurSel(kinds[s]);
    for (int i = 0; i < 2; ++i) {
        m_slots.m_separator[i].SetWindowText(separators[i]);
        // The loaded text becomes the fallback that CheckSeparator restores when the user's first
        // entry is too long.
        m_slots.m_lastSeparator[i] = separators[i];
    }
}

void CBCT_NameRuleDialog::SaveRule(const char* section, const int kinds[3], const CString separators[2]) const
{
    int written[3] = {kinds[0], kinds[1], kinds[2]};
    CString texts[2] = {separators[0], separators[1]};
    CStringArray none[3];
    CBCT_NameRule::SaveSection(CBCT_NameRule::SettingsFilePath(), section, written, texts,
                               m_pApp != nullptr ? m_pApp->OptionalNameHistory : none);
}

BOOL CBCT_NameRuleDialog::IsEmptyRule() const
{
    if (!m_slots.Separator(0).IsEmpty() || !m_slots.Separator(1).IsEmpty())
        return FALSE;
    for (int s = 0; s < 3; ++s) {
        int kind = m_slots.Kind(s);
        if (kind != kNameItemNone && kind != kNameItemText)
            return FALSE;
        CString text;
        // The text is read for kind none as well, so a text left in a hidden list makes the rule
        // count as not empty.
        m_slots.m_slot[s].text.GetWindowText(text);
        if (!text.IsEmpty())
            return FALSE;
    }
    return TRUE;
}

void CBCT_NameRuleDialog::OnSelchangeItem(int slot)
{
    if (!m_bInit)
        return;
    int kind = m_slots.Kind(slot);
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    // Everything is hidden first, so the controls of the previous kind cannot stay visible next to
    // those of the new one.
    s.text.ShowWindow(SW_HIDE);
    m_slots.ShowNumberControls(slot, FALSE);
    if (kind >= kNameItemText && kind <= kNameItemDateTime) {
        m_slots.FillTextList(slot, kind, History(slot));
        s.text.ShowWindow(SW_SHOW);
    } else if (kind == kNameItemNumber) {
        // The hook sets its defaults while the number controls are still hidden; the rule change
        // is then reported once, below.
        OnNumberKind(slot);
        m_slots.ShowNumberControls(slot, TRUE);
    }
    OnRuleChanged();
}

void CBCT_NameRuleDialog::OnChangeDivision(int index)
{
    if (!m_bInit)
        return;
    // May put the old separator back into the edit, so the hook is called afterwards and reads the
    // corrected text.
    m_slots.CheckSeparator(index);
    OnRuleChanged();
}

int CBCT_NameRuleDialog::TakeFigures(int slot)
{
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    CString text;
    s.figures.GetWindowText(text);
    int typed = atoi(text);
    // An empty edit reads as 0 and is raised to 1; a typed 7 is lowered to 4. The nested change
    // message then handles the corrected number, and the 0 returned here tells the outer call to
    // stop.
    if (text.IsEmpty() || typed < 1 || typed > 4) {
        // The spin clamps to 1-4 and writes back, which comes here again.
        m_slots.SetSpin(s.figuresSpin, s.figures, typed);
        return 0;
    }
    s.figuresSpin.SetPos32(typed);
    return typed;
}

void CBCT_NameRuleDialog::ApplyLimit(int slot, int limit)
{
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    // The range must shrink before SetSpin, which clamps to the spin's current range. With a limit
    // of 99 and a start of 150, the edit is rewritten to 99.
    s.startSpin.SetRange32(0, limit);
    if (s.startSpin.GetPos32() > limit || CBCT_NameRuleSlots::EditNumber(s.start) > limit)
        m_slots.SetSpin(s.startSpin, s.start, limit);  // rewrites the edit, which comes back
    else
        OnRuleChanged();
}

void CBCT_NameRuleDialog::OnChangeFigure(int slot)
{
    if (!m_bInit || !TakesNumberEdits(slot))
        return;
    int figures = TakeFigures(slot);
    // In both cases the edit has been rewritten and the nested call has already applied a limit;
    // going on would apply one for outdated figures.
    if (figures == 0 || !FiguresTaken(slot, figures))
        return;
    ApplyLimit(slot, CBCT_Calc::GetFileMaxCnt(figures));
}

void CBCT_NameRuleDialog::OnChangeStartnum(int slot)
{
    if (m_bInit)
        m_slots.TakeTyped(m_slots.m_slot[slot].startSpin, m_slots.m_slot[slot].start);
}

void CBCT_NameRuleDialog::OnVScroll(UINT, UINT, CScrollBar* bar)
{
    // For a spin control the pointer really stands for an up-down window, so it is used for its
    // handle alone and never as a scroll bar.
    HWND window = reinterpret_cast<CWnd*>(bar)->GetSafeHwnd();
    for (CBCT_NameRuleSlots::Slot& s : m_slots.m_slot) {
        // The spin has already moved when this message arrives. Copying its position into the edit
        // raises the edit's change message, which does the checking and updating, so arrows and
        // typing share one path.
        if (window == s.startSpin.GetSafeHwnd())
            m_slots.SetSpin(s.startSpin, s.start, s.startSpin.GetPos32());
        else if (window == s.figuresSpin.GetSafeHwnd())
            m_slots.SetSpin(s.figuresSpin, s.figures, s.figuresSpin.GetPos32());
    }
}

BOOL CBCT_NameRuleDialog::PreTranslateMessage(MSG* msg)
{
    // Must come before the base class, which would treat Enter as a press of the default button.
    if (m_slots.FilterMessage(this, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CBCT_NameRuleDialog::OnBtnHelp()
{
    using namespace cbct_name_rule_dialog;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kHelpTopic);
}

BOOL CBCT_NameRuleDialog::OnHelpInfo(HELPINFO*)
{
    // F1 takes the same path as the Help button.
    OnBtnHelp();
    return TRUE;
}
