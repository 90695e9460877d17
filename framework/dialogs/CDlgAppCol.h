#ifndef CORVANE_CDLGAPPCOL_H
#define CORVANE_CDLGAPPCOL_H
// The collection dialogs that live inside the browse window's collection
// panes. What other areas use of them: adding files to the collection.
#include "afx.h"

class CDlgAppColA : public CDialog {
    DECLARE_DYNAMIC(CDlgAppColA)
public:
    CDlgAppColA() = default;
    // Adds the files (no duplicates); the list stays the caller's.
    virtual void AddThumbnails(CStringArray* paths);
    // The dialog inside a collection pane: the pane itself or one of its
    // children; null when there is none.
    static CDlgAppColA* FromPane(CWnd* pane);

    CStringArray m_arrFiles;  // the collection's files in order
};

class CDlgAppColB : public CDlgAppColA {
    DECLARE_DYNAMIC(CDlgAppColB)
public:
    CDlgAppColB() = default;
    static CDlgAppColB* FromPane(CWnd* pane);
};

#endif
