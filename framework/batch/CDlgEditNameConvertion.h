#ifndef CORVANE_CDLGEDITNAMECONVERTION_H
#define CORVANE_CDLGEDITNAMECONVERTION_H
// The file-naming rule dialog of the batch (mode 1) and the raw save
// (mode 0): three name items and two separators, kept in the mode's
// settings section, with the typed texts in the application's histories.
// The owner presets kinds and selections, runs it through
// CBCT_Calc::DoModal and, after OK, finds the rule in its own record.
#include "CBCT_NameRule.h"
#include "CBCT_NameRuleDialog.h"

class CDlgEditNameConvertion : public CBCT_NameRuleDialog {
public:
    // Empties the application's three histories.
    explicit CDlgEditNameConvertion(CWnd* parent = nullptr);

    void SetDlgMode(int mode) { m_nMode = mode; }  // 1 batch (default), 0 raw save
    // The owner's rule that OK writes into (not owned); without one the
    // dialog writes into its own record (Rule()).
    void SetRule(NameConvertionRule* rule) { m_pRule = rule != nullptr ? rule : &m_ownRule; }
    const NameConvertionRule& Rule() const { return *m_pRule; }

    // The text of a slot's item (slots 0-2): kind 2 the text list's edit
    // field, kinds 3 and 4 the selected layout's text, kind 5 the start
    // number's text after storing figures and start number in the rule.
    CString GetCombStringData(int kind, int slot);
    int GetCombStringData_Ex(int kind, int slot);  // the effective kind
    void SetCombString(int slot, int kind);        // refills the slot's text list
    void ComboStringSet(int kind, int slot);       // kinds 2-4 refill and show, 5 hides
    void InitCombString();
    void InitString();
    void initPosition() { }
    void SpnReset(CSpinButtonCtrl* spin, CEdit* edit);
    // Appends the text unless one of the first count entries equals it
    // (ignoring case).
    void ListCheck(int count, CComboBox* list, CStringArray* texts, CString text);

    int m_nPresetKind[3] = {0, 0, 0};
    int m_nPresetSelect[3] = {0, 0, 0};

    // The settings section of the mode.
    const char* Section() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKillfocusText(int slot) override;
    void OnDropdownText(int slot) override;

private:
    // Validates a typed history text and appends it; FALSE when refused.
    BOOL TakeHistoryText(int slot, BOOL emptyOnRefusal, int* index);
    int m_fnCharCheck() { return IsEmptyRule() ? 0 : 1; }

    int m_nMode = 1;
    NameConvertionRule m_ownRule;
    NameConvertionRule* m_pRule = &m_ownRule;  // not owned unless it is m_ownRule
};

#endif
