#ifndef CORVANE_CDLGAPPNAMERULE_H
#define CORVANE_CDLGAPPNAMERULE_H
// The browse window's rename by rule: the rule's three items and two
// separators (settings section "CONVERT_NAME_CHANGE", histories newest
// first), the current names beside the new names the rule gives in two
// list boxes that select and scroll together, and, after OK, the step that
// renames each file to the first free name in its folder.
#include "CBCT_NameRule.h"
#include "CBCT_NameRuleDialog.h"
#include "afx.h"
#include "afxctrls.h"

#include <vector>

class CDlgAppNameRule;

// A list box of the rename dialog: its scrolls, clicks and wheel turns go
// to the dialog, which hands them to both lists so that rows stay paired;
// mouse moves are swallowed so that a drag does not move the selection.
class CBCT_RuleListBox : public CListBox {
public:
    void SetOwnerDialog(CDlgAppNameRule* dialog) { m_pDialog = dialog; }  // not owned
    // The list box's own handling of a message, past the pairing.
    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return CListBox::DefWindowProc(message, wParam, lParam);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CDlgAppNameRule* m_pDialog = nullptr;
};

// One file of a rename: the old path, the name asked for and the name it
// now has (the old name when the rename failed), with the system's reason.
struct CBCT_RenameResult {
    CString m_strOldPath;
    CString m_strWanted;
    CString m_strNewName;
    DWORD m_dwError = ERROR_SUCCESS;
};

// Renames each file to its new name in its own folder. A new name equal to
// the current one leaves the file alone; a change of letter case alone
// renames in place; otherwise the first name free in the folder (the name,
// then "%s%s_%d.%s" with 1, 2, ... up to 9998) is taken from one listing of
// the folder, and a name that appears meanwhile is never replaced (the
// next number is tried). A file that cannot be renamed (held open, say)
// keeps its name and is reported; the others are renamed all the same.
std::vector<CBCT_RenameResult> CBCT_RenameToFreeNames(const CStringArray& sources, const CStringArray& newNames);

class CDlgAppNameRule : public CBCT_NameRuleDialog {
    DECLARE_MESSAGE_MAP()
public:
    // Empties the application's three histories.
    explicit CDlgAppNameRule(CWnd* parent = nullptr);

    // Inputs, set before DoModal (not owned): the selected files' paths and
    // what the names need of each file at the same position (a file
    // without a record has m_bHasRecord FALSE). Records may be null.
    CStringArray* m_pSourcePaths = nullptr;
    const std::vector<CBCT_NameSource>* m_pFileRecords = nullptr;

    // Empties the list and appends the new names in order.
    void GetNewNameList(CStringArray& list) const;

    // Rebuilds the new names from the controls, fills the new-names list
    // and enables OK when every name is short enough and the folder test
    // passed (text 40060 otherwise).
    void UpdateNewNames();
    CString GetItemText(int slot, int index);
    CString GetNumberText(int slot, int index);
    BOOL CheckNameLength();
    // Adds a slot's typed text to its history, newest first.
    void AddToHistory(int slot);

    // Pairing of the two lists (called by CBCT_RuleListBox).
    LRESULT OnPairedMessage(CBCT_RuleListBox* from, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKillfocusText(int slot) override;
    void OnDropdownText(int slot) override;
    void OnChangeStartnum(int slot) override;
    void OnRuleChanged() override { UpdateNewNames(); }
    // A number always starts at 1 with four figures.
    void OnNumberKind(int slot) override;
    // Figures and start are taken only while the number controls show.
    BOOL TakesNumberEdits(int slot) override;
    // Too few figures for the last number: 40058, and one more figure.
    BOOL FiguresTaken(int slot, int figures) override;

    void OnSelchangeText(int slot);
    afx_msg void OnSelchangeCmbStringFirst() { OnSelchangeText(0); }
    afx_msg void OnSelchangeCmbStringSecond() { OnSelchangeText(1); }
    afx_msg void OnSelchangeCmbStringLast() { OnSelchangeText(2); }
    afx_msg void OnSelchangeLstCurrent();
    afx_msg void OnSelchangeLstNew();

private:
    int Count() const { return m_pSourcePaths != nullptr ? static_cast<int>(m_pSourcePaths->GetSize()) : 0; }
    CBCT_NameSource SourceAt(int index) const;
    BOOL FolderTest() const;

    CStringArray m_NewNames;
    CBCT_RuleListBox m_listCurrent;
    CBCT_RuleListBox m_listNew;
    BOOL m_bFolderOK = FALSE;
    BOOL m_bPairing = FALSE;  // a paired message is being handed to both lists
};

#endif
