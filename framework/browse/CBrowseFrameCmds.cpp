// The browse frame's commands with their enable and check rules. The rules
// run for a popup when it opens (WM_INITMENUPOPUP) and for the tool bar's
// buttons at idle.
#include "CBrowseFrame.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowsePanes.h"
#include "CommandRes.h"

#include <commctrl.h>

namespace {
namespace cbrowse_frame_cmds {

// The thumbnail-size index of a status's browse mode (0 list, 1 single
// image, 2 light box), -1 for none.
int ModeSlot(int status)
{
    // The lowest of the three bits wins: 0x101 gives 0, and 0x18 has none of them and gives -1.
    // The result also indexes m_nThumbSize, so callers must refuse -1 first.
    return (status & 1) ? 0 : (status & 2) ? 1 : (status & 4) ? 2 : -1;
}

// True as soon as one selected path is an existing file; folders and paths that cannot be reached
// do not count. It asks the file system on each call, and the update rules that use it can run at
// idle.
bool AnySelectedFile(CBCT_ThumbnailWnd* grid)
{
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return false;
    CStringArray paths;
    grid->GetSelectedFiles(&paths);
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        const DWORD attributes = ::GetFileAttributesA(paths[i]);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return true;
    }
    return false;
}

// Weaker than AnySelectedFile: no attributes are read, so a selected folder is enough. A grid that
// reports no selection still counts if it returns paths.
bool AnySelectedItem(CBCT_ThumbnailWnd* grid)
{
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return false;
    if (grid->HasSelection())
        return true;
    CStringArray paths;
    return grid->GetSelectedFiles(&paths) > 0;
}

// The mode-word bit of a thumbnail-information command, 0 for none.
int ModeBitOf(UINT id)
{
    // The bit is found by subtraction, so the ids from ID_VIEW_INFO_FILE to ID_VIEW_INFO_FOLDERS
    // must stay consecutive and in the order of these six bits; the second id gives 4.
    static const int kBits[] = {2, 4, 8, 0x10, 0x20, 0x40};
    if (id == ID_VIEW_INFO_SHOOTING)
        return 0x100;
    return id >= ID_VIEW_INFO_FILE && id <= ID_VIEW_INFO_FOLDERS ? kBits[id - ID_VIEW_INFO_FILE] : 0;
}

}  // namespace cbrowse_frame_cmds
}  // namespace

// A frame without this kind of view, or whose tree has no window yet, counts as having no search
// result. The window is tested before the tree is asked.
BOOL CBrowseFrame::HasSearchResultItem()
{
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    return view != nullptr && view->GetFileTree().GetSafeHwnd() != nullptr &&
           view->GetFileTree().GetSearchResultItem() != nullptr;
}

// False also when the view or the tree's window is missing, which greys the commands that depend
// on it.
BOOL CBrowseFrame::IsTreeFolderValid()
{
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    return view != nullptr && view->GetFileTree().GetSafeHwnd() != nullptr && view->GetFileTree().IsValidFolder();
}

// Runs the ON_UPDATE_COMMAND_UI rules for the entries of one popup. Nested popups are passed over
// and get their turn when they open.
void CBrowseFrame::UpdatePopupItems(HMENU popup)
{
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        // A new object for each entry, so the state left by one rule cannot reach the next entry.
        CCmdUI ui;
        ui.m_nID = id;
        // CCmdUI enables, ticks and renames a menu entry by position, so the index has to belong
        // to this popup.
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nIndexMax = static_cast<UINT>(count);
        ui.m_hMenu = popup;
        // FALSE leaves an entry without a command handler as it is; TRUE would grey it.
        ui.DoUpdate(this, FALSE);
    }
}

void CBrowseFrame::OnNewFolder()
{
    CreateNewFolder();
}

void CBrowseFrame::OnMoveToNewFolder()
{
    MoveToNewFolder();
}

void CBrowseFrame::OnRename()
{
    RenameSelection();
}

void CBrowseFrame::OnBatchRename()
{
    BatchRename();
}

void CBrowseFrame::OnDeleteFiles()
{
    DeleteSelection(1);
}

// Flips bit 1 of the mode word that belongs to the current browse status.
void CBrowseFrame::OnToggleProperty()
{
    if (m_pApp == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus(0);
    // The same bits grey the command in OnUpdateProperty, so a call by another way is refused as
    // well.
    if (status & 0x18)
        return;
    const int on = (m_pApp->GetModeStatus(status) & 1) ? 0 : 1;
    m_pApp->SetModeStatus(status, 1, on, 0, 1);
}

void CBrowseFrame::OnCloseCommand()
{
    // Posted and not sent, so the command handler returns before the frame begins to close.
    PostMessage(WM_CLOSE);
}

void CBrowseFrame::OnRotateRight()
{
    RotateSelection(90);
}

void CBrowseFrame::OnRotateLeft()
{
    // A quarter turn to the left is passed as 270 degrees, on the same scale as 90 for the right.
    RotateSelection(270);
}

void CBrowseFrame::OnRotate180()
{
    RotateSelection(180);
}

void CBrowseFrame::OnViewStatus(UINT id)
{
    // Bits 1, 2 and 4 are the ones ModeSlot reads; an id other than the first two is taken as the
    // light box.
    if (m_pApp != nullptr)
        m_pApp->SetBrowseStatus(id == ID_VIEW_THUMBNAIL_LIST ? 1 : id == ID_VIEW_SINGLE_IMAGE ? 2 : 4);
}

void CBrowseFrame::OnShortcutArea()
{
    if (m_pApp == nullptr)
        return;
    m_pApp->SetBrowseStatus(0x400);
    // The flag is taken from the status after the change, so it agrees with what the application
    // settled on.
    m_pApp->m_bShortCutEnable = (m_pApp->GetBrowseStatus(0) & 0x400) ? 1 : 0;
}

void CBrowseFrame::OnCollectionArea()
{
    ToggleCollectionArea();
}

void CBrowseFrame::OnRefresh()
{
    UpdateThumbnail();
}

// Shows or hides the bar, lets the frame close or open the gap, and saves the button layout.
void CBrowseFrame::OnToggleToolBar()
{
    if (m_wndToolBar.GetSafeHwnd() == nullptr)
        return;
    const bool visible = m_wndToolBar.IsWindowVisible() != FALSE;
    m_wndToolBar.ShowWindow(visible ? SW_HIDE : SW_SHOW);
    RecalcLayout();
    const CString keyName = GetToolBarKey();
    if (!keyName.IsEmpty()) {
        // TRUE saves. CreateToolBar loads the docking state only when it finds this "Main" value,
        // so saving here matters even though the buttons have not changed.
        TBSAVEPARAMSA params = {HKEY_CURRENT_USER, keyName.GetString(), "Main"};
        m_wndToolBar.SendMessage(TB_SAVERESTOREA, TRUE, reinterpret_cast<LPARAM>(&params));
    }
}

// Runs the control's own customise dialog, whose questions are answered in OnNotify, and then
// saves the result.
void CBrowseFrame::OnCustomizeToolBar()
{
    if (m_wndToolBar.GetSafeHwnd() == nullptr)
        return;
    // TB_CUSTOMIZE returns only when the dialog has closed, so the lock covers its whole life. The
    // unlock needs the window returned here, so the two calls must stay paired.
    CWnd* previous = CBCT_Calc::DoModalLock(this);
    m_wndToolBar.SendMessage(TB_CUSTOMIZE);
    CBCT_Calc::DoModalUnLock(previous);
    const CString keyName = GetToolBarKey();
    if (!keyName.IsEmpty()) {
        TBSAVEPARAMSA params = {HKEY_CURRENT_USER, keyName.GetString(), "Main"};
        m_wndToolBar.SendMessage(TB_SAVERESTOREA, TRUE, reinterpret_cast<LPARAM>(&params));
    }
    CRect client;
    GetClientRect(&client);
    // Sends the unchanged client size so that the frame lays itself out again around the
    // customised bar.
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void CBrowseFrame::OnPrevPicture()
{
    // If the view is not a folder pane the cast gives null and the command does nothing.
    if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(GetAppView()))
        pane->SelectPrevPicture();
}

void CBrowseFrame::OnNextPicture()
{
    if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(GetAppView()))
        pane->SelectNextPicture(1);
}

// Stores a size from 0 to 4 for the current browse mode and applies it to the grid that shows that
// mode. Other indexes, and a status without a mode, are ignored.
void CBrowseFrame::SetThumbSize(int index)
{
    if (m_pApp == nullptr || index < 0 || index > 4)
        return;
    const int slot = cbrowse_frame_cmds::ModeSlot(m_pApp->GetBrowseStatus(0));
    if (slot < 0)
        return;
    // Stored before the grid is looked up, so the choice is kept even when the grid has no window.
    m_pApp->m_nThumbSize[slot] = index;
    // The thumbnail list's size belongs to the display pane's grid, the
    // single image's and the light box's to the folder pane's.
    CBrowseFolderPane* folder = dynamic_cast<CBrowseFolderPane*>(GetAppView());
    CBCT_ThumbnailWnd* grid = slot == 0 ? GetDisplayGrid() : folder != nullptr ? folder->GetFolderGrid() : nullptr;
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
        grid->SetBCTThumbSize(index, 1);
    // In the light box the view is laid out again after the size has been applied.
    if (slot == 2)
        if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView()))
            view->RecalcLayout();
}

void CBrowseFrame::OnThumbSize(UINT id)
{
    // Relies on five consecutive ids: the smallest gives 0 and the largest 4.
    SetThumbSize(static_cast<int>(id) - ID_VIEW_THUMB_SIZE_SMALLEST);
}

// Toggles one piece of thumbnail information in the mode word, first clearing the pieces that
// cannot be shown with it.
void CBrowseFrame::OnModeBit(UINT id)
{
    if (m_pApp == nullptr)
        return;
    const int bit = cbrowse_frame_cmds::ModeBitOf(id);
    if (bit == 0)
        return;
    // OnUpdateModeBit reads the word through the same GetBrowseStatus(1), so the tick shows the
    // bit that is toggled here.
    const int status = m_pApp->GetBrowseStatus(1);
    const int word = m_pApp->GetModeStatus(status);
    const int on = (word & bit) ? 0 : 1;
    // Bit 0x20 cannot be switched on while GetClassPallet gives 0, but it can still be switched
    // off.
    if (bit == 0x20 && on && !m_pApp->GetClassPallet())
        return;
    // File information and shooting date exclude the shooting-information
    // lines, and the other way round.
    if (on && (bit == 2 || bit == 4))
        m_pApp->SetModeStatus(status, 0x100, 0, 0, 0);
    // With bits 2 and 4 set, choosing 0x100 clears both before it is set; switching 0x100 off
    // leaves them cleared.
    if (on && bit == 0x100)
        m_pApp->SetModeStatus(status, 2 | 4, 0, 0, 0);
    m_pApp->SetModeStatus(status, bit, on, 0, 1);
}

// The sort type is the id's distance from ID_VIEW_SORT_NAME, and the direction is carried over.
// Choosing the current type again makes no call, so nothing is sorted anew.
void CBrowseFrame::OnSortType(UINT id)
{
    if (m_pApp == nullptr)
        return;
    int type = 0, way = 1;
    m_pApp->GetThumbSort(type, way);
    if (type != static_cast<int>(id) - ID_VIEW_SORT_NAME)
        m_pApp->SetThumbSort(static_cast<int>(id) - ID_VIEW_SORT_NAME, way);
}

void CBrowseFrame::OnSortWay(UINT id)
{
    if (m_pApp == nullptr)
        return;
    int type = 0, way = 1;
    m_pApp->GetThumbSort(type, way);
    // Ascending is 1 and descending 0; OnUpdateSort compares with the same values.
    const int wanted = id == ID_VIEW_SORT_ASCENDING ? 1 : 0;
    if (way != wanted)
        m_pApp->SetThumbSort(type, wanted);
}

// ---- enable and check rules

void CBrowseFrame::OnUpdateFileSelected(CCmdUI* ui)
{
    ui->Enable(cbrowse_frame_cmds::AnySelectedFile(GetCommandGrid()));
}

void CBrowseFrame::OnUpdateMoveToNewFolder(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    // Asks the display pane's grid and not the command grid, since the command belongs to the
    // thumbnail list (bit 1). Without an application object the status is 0 and the item is
    // greyed.
    ui->Enable((status & 1) && cbrowse_frame_cmds::AnySelectedFile(GetDisplayGrid()) && !HasSearchResultItem());
}

// The rule depends on the current pane: outside pane 0 a selected file or folder is enough, while
// in pane 0 either the shortcut list or the folder tree is asked, depending on the focus.
void CBrowseFrame::OnUpdateRename(CCmdUI* ui)
{
    if (m_pApp == nullptr || m_pApp->GetBCTCurrentView() != 0) {
        ui->Enable(cbrowse_frame_cmds::AnySelectedItem(GetCommandGrid()));
        return;
    }
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    HWND list = view != nullptr ? view->GetShortcutList().GetSafeHwnd() : nullptr;
    if (list != nullptr && ::GetFocus() == list) {
        // The selection mark can stay on an entry that is no longer selected, so its state is
        // checked too; -1 means there is no mark.
        const int mark = ListView_GetSelectionMark(list);
        ui->Enable(mark >= 0 && (ListView_GetItemState(list, mark, LVIS_SELECTED) & LVIS_SELECTED));
        return;
    }
    ui->Enable(IsTreeFolderValid());
}

// Pane 0 is tested first and goes by the folder tree; the shortcut list counts only in the other
// case, and the grid last. The grid must hold a real file, so a selection of folders alone leaves
// the command greyed.
void CBrowseFrame::OnUpdateDelete(CCmdUI* ui)
{
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    HWND list = view != nullptr ? view->GetShortcutList().GetSafeHwnd() : nullptr;
    if (m_pApp != nullptr && m_pApp->GetBCTCurrentView() == 0)
        ui->Enable(IsTreeFolderValid());
    else if (IsShortcutListFocused())
        ui->Enable(ListView_GetSelectedCount(list) > 0);
    else
        ui->Enable(cbrowse_frame_cmds::AnySelectedFile(GetCommandGrid()));
}

void CBrowseFrame::OnUpdateEditFrame(CCmdUI* ui)
{
    // Without an application object pane 0 is assumed, which leaves the command enabled.
    const int pane = m_pApp != nullptr ? m_pApp->GetBCTCurrentView() : 0;
    ui->Enable(pane != 2 && pane != 3);
}

void CBrowseFrame::OnUpdateCut(CCmdUI* ui)
{
    if (m_pApp != nullptr && m_pApp->GetBCTCurrentView() == 0)
        ui->Enable(IsTreeFolderValid());
    else
        ui->Enable(cbrowse_frame_cmds::AnySelectedItem(GetCommandGrid()));
}

void CBrowseFrame::OnUpdateCopy(CCmdUI* ui)
{
    // Unlike cutting, copying in pane 0 does not depend on IsTreeFolderValid.
    ui->Enable((m_pApp != nullptr && m_pApp->GetBCTCurrentView() == 0) ||
               cbrowse_frame_cmds::AnySelectedItem(GetCommandGrid()));
}

void CBrowseFrame::OnUpdateCopyPicture(CCmdUI* ui)
{
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    CStringArray paths;
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
        grid->GetSelectedFiles(&paths);
    // Exactly one path, and it must be an existing file: two files or a single folder grey the
    // command.
    ui->Enable(paths.GetSize() == 1 && cbrowse_frame_cmds::AnySelectedFile(grid));
}

void CBrowseFrame::OnUpdatePaste(CCmdUI* ui)
{
    ui->Enable(!HasSearchResultItem());
}

void CBrowseFrame::OnUpdateZoom(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    // Greyed only in the thumbnail list, and even there enabled while a full screen window is
    // visible.
    ui->Enable(!(status & 1) || GetVisibleFullscreen() != nullptr);
}

void CBrowseFrame::OnUpdateNormalMouse(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    // The mask 3 covers the list and the single image, so status 4, the light box, passes where 1
    // and 2 need a visible full screen window.
    ui->Enable(!(status & 3) || GetVisibleFullscreen() != nullptr);
}

void CBrowseFrame::OnUpdateRawOnly(CCmdUI* ui)
{
    ui->SetCheck(m_pApp != nullptr && m_pApp->IsRawDisp() ? 1 : 0);
}

void CBrowseFrame::OnUpdateNarrowing(CCmdUI* ui)
{
    ui->SetCheck(m_pApp != nullptr && m_pApp->GetClassPallet() ? 1 : 0);
}

void CBrowseFrame::OnUpdateClassFilter(CCmdUI* ui)
{
    static const int kBits[] = {1, 2, 4, 8};
    // Indexed without a range check: this rule may be mapped only to the four ids from
    // ID_VIEW_CLASS_ALL on, which must be consecutive. The fourth id gives bit 8.
    const int bit = kBits[ui->m_nID - ID_VIEW_CLASS_ALL];
    ui->Enable(m_pApp != nullptr && m_pApp->GetClassPallet());
    ui->SetCheck(m_pApp != nullptr && (m_pApp->GetClassStatus(0) & bit) ? 1 : 0);
}

void CBrowseFrame::OnUpdateProperty(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    ui->Enable(!(status & 0x18));
    // The tick needs the mode bit as well as a status without 0x18, so a greyed entry is never
    // ticked.
    ui->SetCheck(!(status & 0x18) && m_pApp != nullptr && (m_pApp->GetModeStatus(status) & 1) ? 1 : 0);
}

void CBrowseFrame::OnUpdateViewStatus(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    const int bit = ui->m_nID == ID_VIEW_THUMBNAIL_LIST ? 1 : ui->m_nID == ID_VIEW_SINGLE_IMAGE ? 2 : 4;
    ui->SetCheck((status & bit) ? 1 : 0);
}

void CBrowseFrame::OnUpdateShortcutArea(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    ui->Enable((status & 1) != 0);
    ui->SetCheck((status & 0x400) ? 1 : 0);
    // Tool bar buttons come here at idle without a menu, and they must not be given the menu text.
    if (ui->m_hMenu != nullptr)
        ui->SetText(CBCT_ApplicationApp::LoadStringData((status & 0x400) ? 18136 : 18135));
}

// Sets state but no text; ToggleCollectionArea changes the menu text when the area is switched.
void CBrowseFrame::OnUpdateCollectionArea(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    ui->Enable((status & 1) != 0);
    ui->SetCheck((status & 0x100) ? 1 : 0);
}

void CBrowseFrame::OnUpdateToolBar(CCmdUI* ui)
{
    const bool visible = m_wndToolBar.GetSafeHwnd() != nullptr && m_wndToolBar.IsWindowVisible();
    ui->SetCheck(visible ? 1 : 0);
    // The text follows the bar's visibility each time the popup opens, replacing the one from
    // SetMenuTexts.
    if (ui->m_hMenu != nullptr)
        ui->SetText(CBCT_ApplicationApp::LoadStringData(visible ? 18142 : 18141));
}

void CBrowseFrame::OnUpdatePrevNext(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    // The mask 5 covers the list (1) and the light box (4), so the single image's status 2 leaves
    // the commands enabled.
    ui->Enable(!(status & 5));
}

void CBrowseFrame::OnUpdateThumbSize(CCmdUI* ui)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    const int slot = cbrowse_frame_cmds::ModeSlot(status);
    ui->Enable(!(status & 8));
    // The slot test also guards m_pApp: without an application object the status is 0 and the slot
    // -1, so the pointer is not used.
    ui->SetCheck(
        slot >= 0 && m_pApp->m_nThumbSize[slot] == static_cast<int>(ui->m_nID) - ID_VIEW_THUMB_SIZE_SMALLEST ? 1 : 0);
}

void CBrowseFrame::OnUpdateModeBit(CCmdUI* ui)
{
    const int bit = cbrowse_frame_cmds::ModeBitOf(ui->m_nID);
    const int word = m_pApp != nullptr ? m_pApp->GetModeStatus(m_pApp->GetBrowseStatus(1)) : 0;
    // An id without a bit gives 0 and is left unticked.
    ui->SetCheck((word & bit) ? 1 : 0);
}

// One rule serves two groups of entries. Without an application object the starting values tick
// name and ascending.
void CBrowseFrame::OnUpdateSort(CCmdUI* ui)
{
    int type = 0, way = 1;
    if (m_pApp != nullptr)
        m_pApp->GetThumbSort(type, way);
    // Tells the groups apart by number, so the ids of the sort types must lie below those of the
    // two directions.
    if (ui->m_nID <= ID_VIEW_SORT_FORMAT)
        ui->SetCheck(type == static_cast<int>(ui->m_nID) - ID_VIEW_SORT_NAME ? 1 : 0);
    else
        ui->SetCheck(way == (ui->m_nID == ID_VIEW_SORT_ASCENDING ? 1 : 0) ? 1 : 0);
}
