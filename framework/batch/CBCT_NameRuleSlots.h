#ifndef CORVANE_CBCT_NAMERULESLOTS_H
#define CORVANE_CBCT_NAMERULESLOTS_H
// The controls that the two rule dialogs share: three name slots (item
// list, text list, start number and figures with their spins and
// captions) and two separator edits, with what both dialogs do to them
// alike (filling, showing by kind, one-character separators, spins that
// take a typed number inside their range, the keys of date lists).
#include "afx.h"
#include "afxctrls.h"

class CBCT_NameRuleSlots {
public:
    struct Slot {
        CStatic caption;
        CComboBox item;  // drop-down list of the six kinds
        CComboBox text;  // editable: history texts or date layouts
        CEdit start;
        CSpinButtonCtrl startSpin;
        CEdit figures;
        CSpinButtonCtrl figuresSpin;
        CStatic startCaption;
        CStatic figuresCaption;
    };

    // Ties the template's controls to the objects and sets the caption
    // texts (text 35000 as the caption pattern).
    void Bind(CDialog* dialog);
    // Fills the three item lists with the kind texts and selects the kinds.
    void FillItemLists(const int kinds[3]);
    // The kind selected in a slot's item list (-1 when none).
    int Kind(int slot) const { return m_slot[slot].item.GetCurSel(); }
    // Empties a slot's text list and fills it for the kind (history, date
    // or date-and-time layouts), selecting the first entry.
    void FillTextList(int slot, int kind, const CStringArray& history);
    // Hides the text list and the number controls, then shows what the
    // kind needs (text list for kinds 2-4, number controls for kind 5).
    void ShowForKind(int slot, int kind);
    void ShowNumberControls(int slot, BOOL show);

    // Spins: the ranges and positions; SetSpin also writes the edit.
    void SetSpin(CSpinButtonCtrl& spin, CEdit& edit, int pos);
    // The typed number becomes the position when it lies in the range;
    // otherwise the edit is rewritten with the position. Answers the position.
    int TakeTyped(CSpinButtonCtrl& spin, CEdit& edit);
    static int EditNumber(const CEdit& edit);  // the decimal number typed (0 for none)

    // A separator edit changed: a text longer than one character is put
    // back to the last accepted one; answers the separator as it now stands.
    CString CheckSeparator(int index);
    CString Separator(int index) const;

    // The slot whose text list's edit field is the window; -1 for none.
    int SlotOfTextEdit(HWND window) const;
    // Keys of the dialogs: date lists take only Tab, Esc and the arrows,
    // and no edit menu; Enter clicks OK, Cancel or Help when it has the
    // focus and is swallowed otherwise. TRUE when the message was handled.
    BOOL FilterMessage(CDialog* dialog, MSG* msg);
    // 0 for Tab, Esc and the four arrow keys, 1 for any other key.
    static int CheckKey(const MSG* msg);
    // Text 35000 (the caption pattern) around text n.
    static CString Caption(UINT n);

    Slot m_slot[3];
    CEdit m_separator[2];
    CString m_lastSeparator[2];  // the last accepted text of each separator edit
};

// The forbidden-character and history rules the dialogs share.
namespace CBCT_NameRuleText {
// Shows text n with the exclamation icon, owned by the window.
void Message(CWnd* owner, UINT n);
}  // namespace CBCT_NameRuleText

#endif
