#ifndef CORVANE_CBCT_FILETREE_H
#define CORVANE_CBCT_FILETREE_H
// The framework's folder tree: the library's shell folder tree with what
// the framework's dialogs ask of it (show a folder, refresh, name a new
// folder in place, the display names of the computer and network roots).
// Interface thread only.
#include "OvkNFileTree.h"

class CBCT_FileTree : public OvkNFileTree2 {
public:
    CBCT_FileTree() = default;

    // Finds the folder's item (from the start item, or the roots for null),
    // shows and selects it with a folder notification; 0 when not found.
    int SetDispFolder(CString folder, HTREEITEM start);
    // Brings the children of the selected item up to date with the disk.
    void UpdateTreeView();
    // Selects the item of a folder just created and opens its name for
    // in-place editing; pumps messages (at most about two seconds) until the
    // tree lists the folder. FALSE when it never appeared.
    BOOL InPlaceFolderName(CString path);
    // The display name of the computer item (1) or the network item (2) as
    // the shell names them; empty for another number.
    static CString GetDisplayName(int which);
    static CString GetMyComputerName() { return GetDisplayName(1); }
    // TRUE when the selected item is a direct child of the network item.
    BOOL IsSelectedNetworkLink();
    // TRUE while the in-place name editor of the tree is open.
    BOOL IsEditingName() const { return m_bEditing; }
};

#endif
