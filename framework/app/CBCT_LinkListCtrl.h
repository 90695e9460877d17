#ifndef CORVANE_CBCT_LINKLISTCTRL_H
#define CORVANE_CBCT_LINKLISTCTRL_H
// The folder shortcut list below the folder tree: one item per shortcut of
// the application object (an item index is a shortcut index). Folders
// dropped on it become shortcuts, pictures dropped on an item are copied or
// moved into its folder; a context menu opens, deletes and renames. The
// list is the dialog's list-view control, subclassed; its notifications
// come from the parent view. Interface thread only.
#include "CBCT_DropTarget.h"

#include "afx.h"

#include <commctrl.h>

class CBCT_ApplicationApp;
class CBCT_ApplicationView;

class CBCT_LinkListCtrl : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_LinkListCtrl();
    ~CBCT_LinkListCtrl() override;

    // Registers the drop target and adds the full-row selection.
    void SetupDropTarget();

    // The drop target's two callbacks (owner = the list).
    static DROPEFFECT CALLBACK OnDragOver(COleDataObject* data, DWORD keyState, CPoint point, CWnd* owner);
    static BOOL CALLBACK OnDrop(COleDataObject* data, DROPEFFECT effect, DWORD keyState, CPoint point, CWnd* owner);
    // The same decisions over plain data (tests call them directly): the
    // CF_HDROP block (null when none) and whether "Preferred DropEffect" is
    // offered. The menu choice for a right-button drop without Shift comes
    // from menuChoice when it is 0 to 2, else from a popup menu.
    DROPEFFECT DragOverEffect(BOOL preferred, DWORD keyState, CPoint point);
    BOOL DropPaths(const CStringArray& paths, BOOL hasDrop, BOOL preferred, DWORD keyState, CPoint point,
                   int menuChoice = -1);
    // Copies (1) or moves (0) the paths into the folder of the item under
    // the point; FALSE when there is no item or no path.
    BOOL CopyToShortcut(const CStringArray& paths, CPoint point, int copy);
    // The item under a client point (selected and focused), or -1 with
    // every selection cleared.
    int HitTestItem(CPoint point);

    // Notifications from the parent view.
    void OnRClick();
    BOOL OnEndLabelEdit(NMLVDISPINFOA* info);
    void OnBeginLabelEdit() { m_bEditing = 1; }
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // Runs a context-menu command on the item at the selection mark.
    BOOL RunCommand(UINT id);

    int GetItemCount() const;
    int GetSelectionMark() const;
    CString GetItemText(int item) const;

    int m_bEditing = 0;
    // The number of hover hit tests with the left button down.
    static int s_nHoverCount;
    // Test seam: the CF_HDROP paths of a data object, read within its
    // global size (malformed blocks give none).
    static BOOL ReadDropPaths(HGLOBAL block, CStringArray* paths);

protected:
    afx_msg LRESULT OnNcHitTest(CPoint point);
    CBCT_ApplicationView* View() const;

    CBCT_DropTarget m_DropTarget;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    HMENU m_hMenu = nullptr;                // owned
};

#endif
