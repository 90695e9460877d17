#ifndef OVKNFOLDERUPDATE_H
#define OVKNFOLDERUPDATE_H
// The shell identity of a folder, as the browser's grids and trees send it
// with their folder notifications: the folder's path, its parent's shell
// folder (one reference held) and the folder's item id lists relative to
// that parent and absolute (both from the shell allocator, owned here).
#include <windows.h>
#include <shlobj.h>

#include "afxstring.h"

class OvkNMFolderUpdate {
public:
    OvkNMFolderUpdate() = default;
    OvkNMFolderUpdate(const OvkNMFolderUpdate&) = delete;
    OvkNMFolderUpdate& operator=(const OvkNMFolderUpdate&) = delete;
    virtual ~OvkNMFolderUpdate() { Clear(); }

    // Clears the record, then with a source copies its path, takes a
    // reference on its folder and clones both lists. Answers the last COM
    // result (S_OK, or the failure of the shell allocator).
    virtual HRESULT Assign(const OvkNMFolderUpdate* source);
    // Empties the path, releases the folder and frees both lists (nothing is
    // freed when the shell allocator cannot be had). Answers its result.
    HRESULT Clear();

    CString m_strPath;
    IShellFolder* m_pParentFolder = nullptr;  // one reference held
    LPITEMIDLIST m_pidlRelative = nullptr;    // shell allocator
    LPITEMIDLIST m_pidlFull = nullptr;        // shell allocator
};

#endif
