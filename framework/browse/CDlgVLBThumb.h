#ifndef CORVANE_CDLGVLBTHUMB_H
#define CORVANE_CDLGVLBTHUMB_H
// The thumbnail strip of the view states (dialog 132): a folder line with
// its folder button above a thumbnail grid (role 1) from which pictures go
// into the image panes. A modeless child dialog owned as a member by the
// application view, which places and shows it.
//
// The strip's two rules, putting the selection into panes from a first pane
// on (DisplaySelection) and the next action (NextImages), read their items
// through CBCT_StripItems (the strip's own grid unless a test sets a list)
// and place pictures through a pane host: the one set, else the
// application view, else the strip's parent when it answers as one.
// Interface thread only.
#include "afx.h"
#include "afxdialog.h"

#include "CBCT_Button.h"
#include "CBCT_SmallCtrls.h"
#include "CBCT_ThumbnailWnd.h"

class CAppImagePaneHost;
class CBCT_ApplicationApp;
class CBCT_FileData;

// What the strip reads of its grid's items.
class CBCT_StripItems {
public:
    virtual ~CBCT_StripItems() = default;
    virtual int GetCount() = 0;
    // A file (no folder) whose attributes can be read.
    virtual BOOL IsFile(int index) = 0;
    virtual CString GetPath(int index) = 0;
    virtual BOOL IsSelected(int index) = 0;
    // The selected (current) item, -1 when none is selected.
    virtual int GetSelected() = 0;
    // Selects the item alone and scrolls it into view.
    virtual void Select(int index) = 0;
    virtual BOOL GetRecord(int index, CBCT_FileData* out) = 0;
};

// The items of a thumbnail grid.
class CBCT_GridStripItems : public CBCT_StripItems {
public:
    explicit CBCT_GridStripItems(CBCT_ThumbnailWnd* grid) : m_pGrid(grid) { }
    int GetCount() override;
    BOOL IsFile(int index) override;
    CString GetPath(int index) override;
    BOOL IsSelected(int index) override;
    int GetSelected() override;
    void Select(int index) override;
    BOOL GetRecord(int index, CBCT_FileData* out) override;

private:
    CBCT_ThumbnailWnd* m_pGrid;  // not owned
};

class CDlgVLBThumb : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // The grid's control id inside the strip.
    static const UINT kGridId = 4661;

    CDlgVLBThumb();
    ~CDlgVLBThumb() override;

    // Makes the strip (template 132) as a child of parent; FALSE on failure.
    BOOL CreatePanel(CWnd* parent);

    // Applies a browse status: state 2 the view-state thumbnail size and
    // vertical scrolling, state 4 the light-box size and vertical scrolling
    // with 0x100, horizontal without; state 1 changes nothing.
    void ChangeStatus(int status);
    // Shows or hides the grid, then the strip.
    BOOL ShowWindow(int show);
    // Writes the folder into the folder line (when the strip exists).
    void SetFolderPath(CString folder);

    // Puts the selected picture (in state 4 with the one option, the
    // following ones too) into panes from the first pane on.
    void DisplaySelection(int firstPane);
    // The next action: the next files no pane shows go into the panes.
    void NextImages();

    // The grid, null before the strip's set-up.
    CBCT_ThumbnailWnd* GetGrid() { return m_bGridMade ? &m_ThumbWnd : nullptr; }
    int GetLastShown() const { return m_nLastShown; }
    void ResetLastShown() { m_nLastShown = -1; }
    BOOL CanSelectionFill() const { return m_bSelectFill; }

    // Seams: another item list and pane host than the grid's and the
    // application view (not owned; null returns to the defaults).
    void SetItems(CBCT_StripItems* items) { m_pItems = items; }
    void SetPaneHost(CAppImagePaneHost* host) { m_pHost = host; }

    // The strip's controls, for the owner and the tests.
    CBCT_Edit m_edtFolder;          // 1817, read-only
    CBCT_NormalButton m_chkSelect;  // 1773, hidden
    CBCT_NormalButton m_chkOne;     // 1774, hidden
    CBCT_NormalButton m_btnFolder;  // 1002

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnBtnFolder();
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);

    // Lays the folder line, the button and the grid out in the client area.
    void Layout();

private:
    BOOL ShownInPanes(const CString& path);
    int PaneCount();
    CBCT_StripItems* Items();
    CAppImagePaneHost* Host();
    // The grid's rectangle in client coordinates (empty before set-up).
    CRect GridRect();
    void OnSelectionChanged();
    void OnItemClicked();
    void OnRotate(LPARAM shift);

    CBCT_ThumbnailWnd m_ThumbWnd;
    CString m_strFolder;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    int m_nLastShown = -1;
    BOOL m_bGridMade = FALSE;
    BOOL m_bSelectFill = TRUE;
    CBCT_GridStripItems m_GridItems{&m_ThumbWnd};
    CBCT_StripItems* m_pItems = nullptr;   // not owned
    CAppImagePaneHost* m_pHost = nullptr;  // not owned
};

#endif
