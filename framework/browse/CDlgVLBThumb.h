#ifndef CORVANE_CDLGVLBTHUMB_H
#define CORVANE_CDLGVLBTHUMB_H
// The thumbnail strip of the view states: the grid from which pictures go
// into the image panes. Its two rules are kept apart from the window so that
// they act on any list of items: putting the selection into panes from a
// first pane on (DisplaySelection) and the next action (NextImages). The
// strip reads its items through CBCT_StripItems (its grid in the program)
// and places pictures through the application view's pane host.
// Interface thread only.
#include "afx.h"

class CAppImagePaneHost;
class CBCT_ApplicationApp;
class CBCT_FileData;
class CBCT_ThumbnailWnd;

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

class CDlgVLBThumb {
public:
    CDlgVLBThumb();

    // The items and the panes the strip acts on (not owned).
    void SetItems(CBCT_StripItems* items) { m_pItems = items; }
    void SetPaneHost(CAppImagePaneHost* host) { m_pHost = host; }

    // Puts the selected picture (in state 4 with the one option, the
    // following ones too) into panes from the first pane on.
    void DisplaySelection(int firstPane);
    // The next action: the next files no pane shows go into the panes.
    void NextImages();

    int GetLastShown() const { return m_nLastShown; }
    void ResetLastShown() { m_nLastShown = -1; }
    BOOL CanSelectionFill() const { return m_bSelectFill; }

private:
    BOOL ShownInPanes(const CString& path);
    int PaneCount();

    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    CBCT_StripItems* m_pItems = nullptr;    // not owned
    CAppImagePaneHost* m_pHost = nullptr;   // not owned
    int m_nLastShown = -1;
    BOOL m_bSelectFill = TRUE;
};

#endif
