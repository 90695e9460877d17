#ifndef CORVANE_CBCT_NAMERULEDIALOG_H
#define CORVANE_CBCT_NAMERULEDIALOG_H
// The base of the two rule dialogs (the batch and raw-save rule, the
// browse window's rename by rule): the three slots and two separators
// with their message handlers, the application's histories, the rule's
// settings section, the keys and the help. A dialog adds its own history
// policy and what follows a change of the rule through the hooks below.
#include "CBCT_NameRule.h"
#include "CBCT_NameRuleSlots.h"
#include "afx.h"

class CBCT_ApplicationApp;

class CBCT_NameRuleDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // Empties the application's three histories (every rule dialog reloads
    // them from its own section when it opens).
    CBCT_NameRuleDialog(UINT templateId, CWnd* parent);

    // Clears the application's key-motion flag while modal.
    INT_PTR DoModal() override;

    // 0 for Tab, Esc and the four arrow keys, 1 for any other key.
    static int CheckKey(MSG* msg) { return CBCT_NameRuleSlots::CheckKey(msg); }

protected:
    BOOL PreTranslateMessage(MSG* msg) override;

    // The application's history of a slot (an empty one without an
    // application).
    const CStringArray& History(int slot) const;
    // Reads the section into the item lists and separator edits; the
    // histories go to the application's.
    void LoadRule(const char* section);
    // Writes kinds, separators and the application's histories.
    void SaveRule(const char* section, const int kinds[3], const CString separators[2]) const;
    // TRUE when no slot gives a name: both separators empty, every kind
    // none or text, and every text empty.
    BOOL IsEmptyRule() const;
    // The typed number of figures (1-4) made the spin's position; 0 when
    // the text was out of range and the edit was rewritten (which comes
    // back here with a number in range).
    int TakeFigures(int slot);
    // The start number's range becomes 0..limit; a start above it is
    // lowered (which rewrites the edit), otherwise the rule changed.
    void ApplyLimit(int slot, int limit);

    // The handlers of both dialogs, in terms of the hooks.
    void OnSelchangeItem(int slot);
    void OnChangeDivision(int index);
    void OnChangeFigure(int slot);
    virtual void OnKillfocusText(int slot) = 0;
    virtual void OnDropdownText(int slot) = 0;
    // Default: a typed start number inside the spin's range is taken.
    virtual void OnChangeStartnum(int slot);

    // Hooks. Called after anything that changes the names the rule gives.
    virtual void OnRuleChanged() { }
    // Called before a slot's number controls are shown for kind 5.
    virtual void OnNumberKind(int) { }
    // Whether a change of the slot's number edits is taken at all.
    virtual BOOL TakesNumberEdits(int) { return TRUE; }
    // Called with the figures just taken; FALSE when the hook changed them
    // itself (the edit's change comes back through OnChangeFigure).
    virtual BOOL FiguresTaken(int, int) { return TRUE; }

    afx_msg void OnSelchangeCmbSelectFirst() { OnSelchangeItem(0); }
    afx_msg void OnSelchangeCmbSelectSecond() { OnSelchangeItem(1); }
    afx_msg void OnSelchangeCmbSelectLast() { OnSelchangeItem(2); }
    afx_msg void OnKillfocusCmbStringFirst() { OnKillfocusText(0); }
    afx_msg void OnKillfocusCmbStringSecond() { OnKillfocusText(1); }
    afx_msg void OnKillfocusCmbStringLast() { OnKillfocusText(2); }
    afx_msg void OnDropdownCmbStringFirst() { OnDropdownText(0); }
    afx_msg void OnDropdownCmbStringSecond() { OnDropdownText(1); }
    afx_msg void OnDropdownCmbStringLast() { OnDropdownText(2); }
    afx_msg void OnChangeEdDivision1() { OnChangeDivision(0); }
    afx_msg void OnChangeEdDivision2() { OnChangeDivision(1); }
    afx_msg void OnChangeEdFigure() { OnChangeFigure(0); }
    afx_msg void OnChangeEdFigure2() { OnChangeFigure(1); }
    afx_msg void OnChangeEdFigure3() { OnChangeFigure(2); }
    afx_msg void OnChangeEdStartnum() { OnChangeStartnum(0); }
    afx_msg void OnChangeEdStartnum2() { OnChangeStartnum(1); }
    afx_msg void OnChangeEdStartnum3() { OnChangeStartnum(2); }
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    CBCT_NameRuleSlots m_slots;
    BOOL m_bInit = FALSE;                   // controls tied and filled
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
};

#endif
