// The earlier folder tree: OvkNFileTree2's code with its differences
// switched on (every path lower-cased, upper-case drive labels, selection
// scrolled to the top, no "$ovkfldr.fld" exclusion, refresh by rebuilding
// an item's lists from its path, no copy of updated files in the
// right-drop menu, hover tips always on) and the control held as a member.
#include "OvkNFileTree.h"

#include "OvkNShellItem.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "TreeLocal.h"

using namespace ovkn_tree;

// Used by both trees where the earlier one refreshes: a drive root or an
// existing drive or network path gets fresh lists from its parsing name.
BOOL OvkNFileTree2::RebuildItemFromPath(HTREEITEM item)
{
    OvkNTreeItem* record = GetItemRecord(item);
    if (record == nullptr)
        return FALSE;
    const CString path = GetFullPath(item);
    if (!IsDriveOrNetworkPath(path))
        return FALSE;
    const bool driveRoot = path.GetLength() == 3 && path[1] == ':';
    if (!driveRoot && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    if (!OvkNBindToParent(m_hWnd, path, &m_pMalloc, &parent, &child) || parent == nullptr || child == nullptr) {
        if (parent != nullptr)
            parent->Release();
        OvkNFreePidl(child, &m_pMalloc);
        return FALSE;
    }
    LPITEMIDLIST full = OvkNParseDisplayName(m_hWnd, path, nullptr, nullptr, nullptr);
    if (full == nullptr) {
        parent->Release();
        OvkNFreePidl(child, &m_pMalloc);
        return FALSE;
    }
    if (record->pParentFolder != nullptr)
        record->pParentFolder->Release();
    m_pMalloc->Free(record->pidlRelative);
    m_pMalloc->Free(record->pidlFull);
    record->pParentFolder = parent;
    record->pidlRelative = child;
    record->pidlFull = full;
    return TRUE;
}

OvkNFileTree::OvkNFileTree() : OvkNFileTree2(&m_treeCtrl)
{
    m_bLowerAllPaths = TRUE;
    m_bHideClassFolder = FALSE;
    m_bUpperDriveLabels = TRUE;
    m_bScrollSelectedToTop = TRUE;
    m_bRebuildFromPath = TRUE;
    m_bTipForLinks = FALSE;
    m_bOwnToolTips = TRUE;
    m_bOfferUpdateCopy = FALSE;
}

OvkNFileTree::~OvkNFileTree()
{
    // The window (and with it the member control) goes before the members.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

BOOL OvkNFileTree::IsFileSystemSelected()
{
    const CString path = GetFullPath(m_pTreeCtrl->GetSelectedItem());
    return IsDriveOrNetworkPath(path);
}

CString OvkNFileTree::DriveLabel(const CString& drive, BOOL medium, const char* root)
{
    CString upper = drive;
    upper.MakeUpper();
    CString label;
    char volume[MAX_PATH + 1] = {};
    if (medium && GetVolumeInformationA(root, volume, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0) &&
        volume[0] != '\0') {
        CString name = Lower(volume);
        if (!OvkZMbcs::IsLeadByte(name, 0))
            name.SetAt(0, char(toupper(static_cast<unsigned char>(name[0]))));
        label.Format("%s (%s)", static_cast<const char*>(name), static_cast<const char*>(upper));
    } else {
        label.Format("(%s)", static_cast<const char*>(upper));
    }
    return label;
}
