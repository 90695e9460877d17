#include "CDlgEditNameConvertion.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <commctrl.h>

BEGIN_MESSAGE_MAP(CDlgEditNameConvertion, CDialog)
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
const int kHelpTopic = 2320;
}

CDlgEditNameConvertion::CDlgEditNameConvertion(CWnd* parent) : CDialog(IDD_NAME_CONVERTION, parent)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    m_pApp = CBCT_ApplicationApp::GetApp();
    if (m_pApp != nullptr)
        for (CStringArray& history : m_pApp->OptionalNameHistory)
            history.RemoveAll();
}

const char* CDlgEditNameConvertion::Section() const
{
    return m_nMode == 0 ? CBCT_NameRule::kSectionRaw : CBCT_NameRule::kSectionBatch;
}

INT_PTR CDlgEditNameConvertion::DoModal()
{
    int motion = m_pApp != nullptr ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(motion);
    return result;
}

void CDlgEditNameConvertion::InitString()
{
    SetWindowText(CBCT_ApplicationApp::LoadStringData(30166));
    SetDlgItemText(IDOK, CBCT_ApplicationApp::LoadStringData(10013));
    SetDlgItemText(IDCANCEL, CBCT_ApplicationApp::LoadStringData(10014));
    SetDlgItemText(IDC_BTN_HELP, CBCT_ApplicationApp::LoadStringData(10137));
}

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
    static const CStringArray kEmpty;
    m_slots.FillTextList(slot, kind, m_pApp != nullptr ? m_pApp->OptionalNameHistory[slot] : kEmpty);
}

void CDlgEditNameConvertion::ComboStringSet(int kind, int slot)
{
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
    m_slots.Bind(this);
    InitString();
    InitCombString();
    initPosition();
    m_slots.m_separator[0].SetWindowText("");
    m_slots.m_separator[1].SetWindowText("");

    int kinds[3] = {0, 0, 0};
    CString separators[2];
    CStringArray loaded[3];
    CStringArray* histories = m_pApp != nullptr ? m_pApp->OptionalNameHistory : loaded;
    CBCT_NameRule::LoadSection(CBCT_NameRule::SettingsFilePath(), Section(), kinds, separators, histories);
    for (int s = 0; s < 3; ++s)
        m_slots.m_slot[s].item.SetCurSel(kinds[s]);
    for (int i = 0; i < 2; ++i) {
        m_slots.m_separator[i].SetWindowText(separators[i]);
        m_slots.m_lastSeparator[i] = separators[i];
    }
    m_bInit = TRUE;
    for (int s = 0; s < 3; ++s)
        OnSelchangeItem(s);
    for (int s = 0; s < 3; ++s)
        if (m_slots.m_slot[s].text.GetCount() > 0)
            m_slots.m_slot[s].text.SetCurSel(m_nPresetSelect[s]);
    return TRUE;
}

void CDlgEditNameConvertion::OnSelchangeItem(int slot)
{
    if (!m_bInit)
        return;
    int kind = m_slots.Kind(slot);
    m_slots.m_slot[slot].text.ShowWindow(SW_HIDE);
    m_slots.ShowNumberControls(slot, FALSE);
    if (kind >= kNameItemText && kind <= kNameItemDateTime)
        ComboStringSet(kind, slot);
    else if (kind == kNameItemNumber)
        m_slots.ShowNumberControls(slot, TRUE);
}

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

void CDlgEditNameConvertion::OnDropdownText(int slot)
{
    int index = -1;
    TakeHistoryText(slot, FALSE, &index);
}

void CDlgEditNameConvertion::OnChangeDivision(int index)
{
    if (m_bInit)
        m_slots.CheckSeparator(index);
}

void CDlgEditNameConvertion::OnChangeFigure(int slot)
{
    if (!m_bInit)
        return;
    CBCT_NameRuleSlots::Slot& s = m_slots.m_slot[slot];
    CString text;
    s.figures.GetWindowText(text);
    int typed = atoi(text);
    if (text.IsEmpty() || typed < 1 || typed > 4) {
        // The spin clamps to 1-4 and writes back, which comes here again.
        m_slots.SetSpin(s.figuresSpin, s.figures, typed);
        return;
    }
    s.figuresSpin.SetPos32(typed);
    int limit = CBCT_Calc::GetFileMaxCnt(typed);
    s.startSpin.SetRange32(0, limit);
    if (s.startSpin.GetPos32() > limit || CBCT_NameRuleSlots::EditNumber(s.start) > limit)
        m_slots.SetSpin(s.startSpin, s.start, limit);
}

void CDlgEditNameConvertion::OnChangeStartnum(int slot)
{
    if (m_bInit)
        SpnReset(&m_slots.m_slot[slot].startSpin, &m_slots.m_slot[slot].start);
}

void CDlgEditNameConvertion::SpnReset(CSpinButtonCtrl* spin, CEdit* edit)
{
    m_slots.TakeTyped(*spin, *edit);
}

void CDlgEditNameConvertion::OnVScroll(UINT, UINT, CScrollBar* bar)
{
    HWND window = reinterpret_cast<CWnd*>(bar)->GetSafeHwnd();
    for (CBCT_NameRuleSlots::Slot& s : m_slots.m_slot) {
        if (window == s.startSpin.GetSafeHwnd())
            m_slots.SetSpin(s.startSpin, s.start, s.startSpin.GetPos32());
        else if (window == s.figuresSpin.GetSafeHwnd())
            m_slots.SetSpin(s.figuresSpin, s.figures, s.figuresSpin.GetPos32());
    }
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

int CDlgEditNameConvertion::m_fnCharCheck()
{
    if (!m_slots.Separator(0).IsEmpty() || !m_slots.Separator(1).IsEmpty())
        return 1;
    for (int s = 0; s < 3; ++s) {
        int kind = m_slots.Kind(s);
        if (kind != kNameItemNone && kind != kNameItemText)
            return 1;
        CString text;
        m_slots.m_slot[s].text.GetWindowText(text);
        if (!text.IsEmpty())
            return 1;
    }
    return 0;
}

void CDlgEditNameConvertion::OnOK()
{
    if (m_fnCharCheck() == 0) {
        CBCT_NameRuleText::Message(this, 40012);
        return;
    }
    for (int s = 0; s < 3; ++s) {
        int kind = m_slots.Kind(s);
        CString text = GetCombStringData(kind, s);
        if (!CBCT_Calc::NoUseString(text, 0)) {
            CBCT_NameRuleText::Message(this, 40007);
            return;
        }
        m_pRule->m_nEffectiveKind[s] = GetCombStringData_Ex(kind, s);
        m_pRule->m_nKind[s] = kind;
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
    int kinds[3] = {m_pRule->m_nKind[0], m_pRule->m_nKind[1], m_pRule->m_nKind[2]};
    CStringArray none[3];
    CBCT_NameRule::SaveSection(CBCT_NameRule::SettingsFilePath(), Section(), kinds, separators,
                               m_pApp != nullptr ? m_pApp->OptionalNameHistory : none);
    EndDialog(IDOK);
}

BOOL CDlgEditNameConvertion::PreTranslateMessage(MSG* msg)
{
    if (m_slots.FilterMessage(this, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgEditNameConvertion::OnBtnHelp()
{
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kHelpTopic);
}

BOOL CDlgEditNameConvertion::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}
