/*
 * Links a pop-up menu of the application's folder shortcuts with a folder tree. TrackMenu numbers
 * the entries by their index in m_ShortCuts, and OnCommand turns a chosen id back into that index,
 * so the list must keep its order between the two calls. The functions keep no state of their own;
 * the menu handle lives with the caller.
 */
#include "CBCT_FolderShortcuts.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileTree.h"
#include "OvkNThread.h"

#include <commctrl.h>

void CBCT_FolderShortcuts::TrackMenu(CWnd* owner, HWND button, const CBCT_ApplicationApp* app, HMENU* menu)
{
    // The old menu goes first, so the caller holds one handle at most and destroys just the last
    // one itself.
    if (*menu != nullptr) {
        DestroyMenu(*menu);
        *menu = nullptr;
    }
    if (app == nullptr || app->m_ShortCuts.empty())
        return;
    *menu = CreatePopupMenu();
    if (*menu == nullptr)
        return;
    for (size_t i = 0; i < app->m_ShortCuts.size(); ++i)
        AppendMenuA(*menu, MF_STRING, kFirstCommand + i, app->m_ShortCuts[i].m_strName);
    RECT rect;
    ::GetWindowRect(button, &rect);
    TrackPopupMenu(*menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, rect.left, rect.bottom, 0,
                   owner->GetSafeHwnd(), nullptr);
}

CBCT_FolderShortcuts::CommandResult CBCT_FolderShortcuts::OnCommand(UINT id, int code, void* extra, void* handlerInfo,
                                                                    const CBCT_ApplicationApp* app, CBCT_FileTree& tree)
{
    // MFC also routes update and handler queries through here; those are turned away by the code
    // and the two pointers. The lower bound is tested before the subtraction, which is unsigned
    // and would wrap. With three shortcuts 60002 gives index 2, while 60003 is not a shortcut.
    if (code != CN_COMMAND || extra != nullptr || handlerInfo != nullptr || id < kFirstCommand || app == nullptr ||
        id - kFirstCommand >= app->m_ShortCuts.size())
        return kNotShortcut;
    const CString folder = app->m_ShortCuts[id - kFirstCommand].m_strPath;
    if (!CBCT_Calc::IsDirectory(folder))
        return kFolderGone;
    tree.SetDispFolder(folder, nullptr);
    return kShown;
}

BOOL CBCT_FolderShortcuts::EndNameEditOnEnter(const MSG* msg, CBCT_FileTree& tree)
{
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN || tree.GetTreeCtrl() == nullptr ||
        tree.GetTreeCtrl()->GetSafeHwnd() == nullptr)
        return FALSE;
    HWND edit = reinterpret_cast<HWND>(::SendMessageA(tree.GetTreeCtrl()->GetSafeHwnd(), TVM_GETEDITCONTROL, 0, 0));
    if (edit == nullptr || (msg->hwnd != edit && ::GetFocus() != edit))
        return FALSE;
    tree.SetFocus();
    return TRUE;
}

BOOL CBCT_FolderShortcuts::ForwardTreeNotice(WPARAM code, LPARAM data, CBCT_FileTree& tree)
{
    if (code != kOvkNTreeDeviceChange && code != kOvkNTreeWatchPriority)
        return FALSE;
    if (tree.GetSafeHwnd() != nullptr)
        tree.SendMessage(OvkNGetNotifyMessage(), code, data);
    return TRUE;
}
