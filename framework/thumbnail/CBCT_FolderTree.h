#ifndef CORVANE_CBCT_FOLDERTREE_H
#define CORVANE_CBCT_FOLDERTREE_H
// The drive list and the plain folder tree of the camera-card import: a
// combo box with an icon beside each entry, and a tree of drives and folders
// read straight from the file system (no shell namespace) with the shell's
// small icons. Both are dialog controls subclassed from the template and
// send no notifications of their own. Interface thread only.
#include "afxcmn.h"
#include "afxctrls.h"
#include "afxstring.h"
#include "afxwin.h"

class CBCT_DriveCombo : public CComboBox {
public:
    CBCT_DriveCombo();
    ~CBCT_DriveCombo() override;

    // A new, empty image list (16 x 16, masked, room for 26) and, when the
    // window exists, an empty combo box. The owner then adds each drive's
    // icon and text in the same order: entry n is drawn with image n.
    void ResetImageList();
    CImageList& GetImageList() { return m_ImageList; }

    void PreSubclassWindow() override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    CImageList m_ImageList;  // owned
};

class CBCT_FolderTree : public CTreeCtrl {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_FolderTree() = default;
    ~CBCT_FolderTree() override;

    // Fills the tree: one root for a non-empty root path (with its
    // children), else the drives as roots. With showFiles, files are listed
    // under their folders. 0 when the system image list or the drive list
    // cannot be had (the last error says which), else 1.
    int DisplayTree(CString rootPath, int showFiles);
    // The texts of the item and its ancestors joined with backslashes,
    // without a trailing backslash.
    CString GetItemPath(HTREEITEM item);
    // Expands the tree along the path and selects its last item; 0 when the
    // path lies under no root, does not exist, or a level is missing.
    int SelectPath(CString path);
    CString GetLastError() const { return m_strError; }

protected:
    afx_msg void OnItemExpanded(NMHDR* header, LRESULT* result);

    // Inserts the item of a path under the parent with its shell icons;
    // null (and the last error set) when the shell knows no icon for it.
    HTREEITEM InsertPathItem(HTREEITEM parent, CString path);
    BOOL HasChildren(CString path);
    void FillChildren(HTREEITEM item, CString path);
    BOOL FillDrives();
    void AddPlaceholder(HTREEITEM item);
    // Deletes the item's children and reads them from the disk again.
    void RefillChildren(HTREEITEM item);

    CString m_strError;
    CImageList m_ImageList;  // attached system list: never owned, detached before it goes
    int m_bShowFiles = 0;
    CString m_strRootPath;
    HIMAGELIST m_hSystemImageList = nullptr;

private:
    BOOL m_bExpandNotified = FALSE;  // an expansion's notification arrived
};

#endif
