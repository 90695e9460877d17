#include "CBCT_FileTree.h"

#include <shellapi.h>
#include <shlobj.h>

namespace {

CString SpecialFolderName(int csidl)
{
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || pidl == nullptr)
        return CString();
    SHFILEINFOA info = {};
    CString name;
    if (SHGetFileInfoA(reinterpret_cast<LPCSTR>(pidl), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME))
        name = info.szDisplayName;
    CoTaskMemFree(pidl);
    return name;
}

}  // namespace

int CBCT_FileTree::SetDispFolder(CString folder, HTREEITEM start)
{
    if (folder.IsEmpty() || m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return 0;
    if (start == nullptr)
        return SelectFolder(folder, TRUE) ? 1 : 0;
    CPtrArray expanded;
    HTREEITEM item = GetSpecifiedFolderItem(folder, &expanded, start);
    return item != nullptr && SelectItem(item, TRUE) ? 1 : 0;
}

void CBCT_FileTree::UpdateTreeView()
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return;
    HTREEITEM item = m_pTreeCtrl->GetSelectedItem();
    if (item != nullptr && UpdateItemChildren(item, FALSE))
        SortChildren(item);
}

BOOL CBCT_FileTree::InPlaceFolderName(CString path)
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    HTREEITEM parent = m_pTreeCtrl->GetSelectedItem();
    if (parent != nullptr) {
        m_pTreeCtrl->Expand(parent, TVE_EXPAND);
        if (UpdateItemChildren(parent, FALSE))
            SortChildren(parent);
    }
    // The drive watcher may add the item itself a moment later: wait for the
    // tree to catch up, dispatching messages meanwhile.
    HTREEITEM item = nullptr;
    const DWORD start = GetTickCount();
    for (;;) {
        CPtrArray expanded;
        item = GetSpecifiedFolderItem(path, &expanded, nullptr);
        if (item != nullptr || GetTickCount() - start > 2000)
            break;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        if (parent != nullptr && UpdateItemChildren(parent, FALSE))
            SortChildren(parent);
    }
    if (item == nullptr)
        return FALSE;
    SelectItem(item, TRUE);
    m_pTreeCtrl->EnsureVisible(item);
    m_pTreeCtrl->SetFocus();
    m_pTreeCtrl->EditLabel(item);
    return TRUE;
}

CString CBCT_FileTree::GetDisplayName(int which)
{
    if (which == 1)
        return SpecialFolderName(CSIDL_DRIVES);
    if (which == 2)
        return SpecialFolderName(CSIDL_NETWORK);
    return CString();
}

BOOL CBCT_FileTree::IsSelectedNetworkLink()
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    HTREEITEM item = m_pTreeCtrl->GetSelectedItem();
    HTREEITEM parent = item != nullptr ? m_pTreeCtrl->GetParentItem(item) : nullptr;
    if (parent == nullptr)
        return FALSE;
    const CString network = GetDisplayName(2);
    return !network.IsEmpty() && GetFullPath(parent).CompareNoCase(network) == 0;
}
