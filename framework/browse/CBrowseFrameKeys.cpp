// The browse frame's key map: the application's key check offers every
// WM_KEYDOWN here before translation. A consumed key answers TRUE with the
// handled flag left set; a key passed on answers FALSE, clearing the flag
// only when it is a Ctrl key that no rule takes.
#include "CBrowseFrame.h"

#include "CAppDisplay1View.h"
#include "CAppImagePaneHost.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppCol.h"
#include "CDlgAppFullscreen.h"
#include "CommandRes.h"

#include <commctrl.h>

namespace {
namespace cbrowse_frame_keys {

bool Down(int key)
{
    // The high bit says the key is down at this moment; the other bits of the result are masked
    // off.
    return (::GetAsyncKeyState(key) & 0x8000) != 0;
}

// The full-screen window's answer for Escape (its own close command).
const int kFullscreenEscape = 50050;

// The colour class of keys 1 to 3 (also on the numeric pad), else 0.
int ClassOfKey(UINT key)
{
    // The values are the class bits that OnClassFilter uses for its second to fourth commands; bit
    // 1, its first, has no key.
    switch (key) {
    case '1':
    case VK_NUMPAD1:
        return 2;
    case '2':
    case VK_NUMPAD2:
        return 4;
    case '3':
    case VK_NUMPAD3:
        return 8;
    default:
        return 0;
    }
}

}  // namespace cbrowse_frame_keys
}  // namespace

// Gives the pane that Tab, or Shift+Tab with backward set, moves to from pane, under browse status
// s; p tells whether pane 4 is in the round. -1 means there is no move. With s = 0x101 and p false
// the forward round is 0, 1, 2, 3, 0. With s = 4 and p false it is 5, 6, 2, 3, 5.
int CBrowseFrame::NextPaneByTab(int pane, int s, BOOL p, BOOL backward)
{
    const bool single = s & 2;
    if (!backward) {
        switch (pane) {
        case 0:
            return 1;
        case 1:
            return (s & 0x100) ? 2 : p ? 4 : 0;
        case 2:
            // Under status bit 8 pane 2 has no neighbour in either direction; bit 0x10 does the
            // same for pane 3.
            if (s & 8)
                return -1;
            return single && (s & 0x100) ? 7 : 3;
        case 3:
            if (s & 0x10)
                return -1;
            if (single && (s & 0x200))
                return 7;
            return p ? 4 : (s & 4) ? 5 : (s & 1) ? 0 : -1;
        case 4:
            if (single && (s & 0x100))
                return 2;
            if (single && (s & 0x200))
                return 3;
            return (s & 6) ? 5 : (s & 1) ? 0 : -1;
        case 5:
            return (s & 4) ? 6 : single ? 7 : -1;
        case 6:
            return 2;
        case 7:
            return p ? 4 : single && (s & 0x100) ? 2 : single && (s & 0x200) ? 3 : 5;
        default:
            return -1;
        }
    }
    // The backward round must mirror the forward one, so change both together. With s = 0x102 and
    // p true, forward goes 2, 7, 4, 2 and backward 2, 4, 7, 2.
    switch (pane) {
    case 0:
        return p ? 4 : (s & 0x100) ? 3 : 1;
    case 1:
        return 0;
    case 2:
        if (s & 8)
            return -1;
        if (single && (s & 0x100))
            return p ? 4 : 7;
        return (s & 4) ? 6 : 1;
    case 3:
        if (s & 0x10)
            return -1;
        if (single && (s & 0x200))
            return p ? 4 : 7;
        return 2;
    case 4:
        if (s & 1)
            return (s & 0x100) ? 3 : 1;
        return single ? 7 : 3;
    case 5:
        return p ? 4 : (s & 4) ? 3 : single ? 7 : -1;
    case 6:
        return 5;
    case 7:
        return single && (s & 0x100) ? 2 : single && (s & 0x200) ? 3 : 5;
    default:
        return -1;
    }
}

// Tells whether the arrow keys belong to the menu bar. The static pointer is tested first and
// answers TRUE whatever this frame's own bar is doing; otherwise that bar's tracking state
// decides, and a frame without a bar answers FALSE.
BOOL CBrowseFrame::MenuBarHasKeys() const
{
    if (CMenuBarEx::s_pMenuBar != nullptr)
        return TRUE;
    if (m_pMenuBar == nullptr)
        return FALSE;
    const CMenuBarEx::TrackingState state = m_pMenuBar->GetTrackingState();
    return state == CMenuBarEx::button || state == CMenuBarEx::popup;
}

BOOL CBrowseFrame::PrePreTranslateMessage(MSG* msg, BOOL* handled)
{
    using namespace cbrowse_frame_keys;
    // Everything but a key press is passed on with the flag cleared. The handled pointer is
    // written on every path, so the caller must supply one.
    if (msg == nullptr || msg->message != WM_KEYDOWN || m_pApp == nullptr) {
        *handled = FALSE;
        return FALSE;
    }
    *handled = TRUE;
    // The modifier keys are read once, so all the rules below judge this key by the same state.
    const bool ctrl = Down(VK_CONTROL), shift = Down(VK_SHIFT);
    const bool alt = Down(VK_LMENU) || Down(VK_RMENU) || Down(VK_MENU);
    const int s = m_pApp->GetBrowseStatus(0);
    const BOOL property = (m_pApp->GetModeStatus(s) & 1) != 0;
    const UINT key = static_cast<UINT>(msg->wParam);
    // Null when the current pane is of another class, so each rule that needs the view tests it
    // first.
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    const HWND focus = ::GetFocus();
    // A key passed on keeps the handled flag: only a Ctrl key that no rule
    // takes clears it (below), so that the key check looks no further.

    // 1. Editing a folder name in the tree: Enter ends the edit, Escape
    // cancels it; other keys belong to the edit control.
    if (view != nullptr && view->GetFileTree().GetSafeHwnd() != nullptr && focus != nullptr) {
        const HWND edit = TreeView_GetEditControl(view->GetFileTree().GetSafeHwnd());
        if (edit != nullptr && focus == edit) {
            if (key == VK_RETURN) {
                // Taking the focus away from the edit control is what makes the tree view end the
                // edit.
                view->GetFileTree().SetFocus();
                return TRUE;
            }
            if (key == VK_ESCAPE) {
                ::SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, msg->lParam);
                // Consumed here, so that Escape does not also reach the rule below that closes the
                // full screen or leaves the single picture.
                return TRUE;
            }
            // Without this return the rules below would act on keys typed into the name: Delete
            // would delete the selection and the letter B would add to a collection.
            return FALSE;
        }
    }
    // 2. Editing a shortcut name.
    if ((s & 0x401) == 0x401 && view != nullptr && view->GetShortcutList().GetSafeHwnd() != nullptr &&
        focus != nullptr) {
        const HWND edit = ListView_GetEditControl(view->GetShortcutList().GetSafeHwnd());
        // Unlike the tree's rule, this one also leaves Enter and Escape to the edit control.
        if (edit != nullptr && focus == edit)
            return FALSE;
    }
    // 3. The full-screen window's keys; a refused one is consumed too.
    // Escape is left to rule 5.
    CDlgAppFullscreen* fullscreen = GetVisibleFullscreen();
    if (fullscreen != nullptr) {
        BOOL refused = FALSE;
        const int command = fullscreen->KeyCommand(key, &refused);
        // A negative answer consumes the key without a command, a positive one is posted as a
        // command, and 0 lets the key go on to the rules shared with the frame.
        if (command < 0)
            return TRUE;
        if (command > 0 && command != kFullscreenEscape) {
            fullscreen->PostMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
            return TRUE;
        }
    }

    switch (key) {
    case VK_TAB: {
        const int next = NextPaneByTab(m_pApp->GetBCTCurrentView(), s, property, shift);
        // With no next pane the current one stays, but Tab is still consumed.
        if (next >= 0)
            m_pApp->SetBCTCurrentView(next);
        return TRUE;
    }
    case VK_ESCAPE:
        if (fullscreen != nullptr) {
            if (view != nullptr)
                view->CloseFullscreen();
            else
                fullscreen->PostMessage(WM_COMMAND, kFullscreenEscape, 0);
        } else if (s & 2) {
            // Back to the status the collection strip was opened from.
            CDlgAppColA* strip = (s & 0x100)   ? CDlgAppColA::GetStripWindow(0)
                                 : (s & 0x200) ? CDlgAppColA::GetStripWindow(1)
                                               : nullptr;
            // With a collection bit set, the way back is the status remembered by the strip; if
            // there is no strip or it remembers 0, Escape is consumed and nothing changes. Without
            // such a bit the frame goes to the thumbnail list.
            if (s & 0x300) {
                if (strip != nullptr && strip->GetBeforeStatus() != 0)
                    m_pApp->SetBrowseStatus(strip->GetBeforeStatus());
            } else {
                PostMessage(WM_COMMAND, ID_VIEW_THUMBNAIL_LIST, 0);
            }
        }
        return TRUE;
    case VK_DELETE:
        if (fullscreen != nullptr) {
            // In full screen only the roles 0, 1 and 4 may delete; the picture is set up again
            // only when DeleteSelection returns something other than 0. For other roles the key is
            // consumed without effect.
            const int role = fullscreen->GetThumbFeather();
            if ((role == 0 || role == 1 || role == 4) && DeleteSelection(shift ? 0 : 1) != 0)
                fullscreen->GetPictureWnd().InitDisplay();
        } else {
            DeleteSelection(shift ? 0 : 1);
        }
        return TRUE;
    // The tests run in order, so Shift+Enter opens the full screen in every status, before the
    // plain Enter rules look at the status bits.
    case VK_RETURN:
        if (alt) {
            if (fullscreen == nullptr)
                OnToggleProperty();
        } else if (shift) {
            ShowFullscreen();
        } else if (s & 2) {
            PostMessage(WM_COMMAND, ID_VIEW_THUMBNAIL_LIST, 0);
        } else if (s & 1) {
            // OpenSelectedFolder answers FALSE for no selection, for several items and for a file;
            // in those cases Enter opens the single image instead.
            if (!OpenSelectedFolder())
                PostMessage(WM_COMMAND, ID_VIEW_SINGLE_IMAGE, 0);
        } else if (s & 0x18) {
            PostMessage(WM_COMMAND, ID_VIEW_SINGLE_IMAGE, 0);
        } else if (focus != nullptr && m_pApp->GetBCTCurrentView() == 0) {
            // In the folder tree Enter moves on like Tab.
            msg->wParam = VK_TAB;
            return FALSE;
        }
        return TRUE;
    case 'A':
        // Ctrl+A is not the collection key. It leaves this switch, finds no rule among the Ctrl
        // keys and is passed on with the flag cleared.
        if (ctrl)
            break;
        [[fallthrough]];
    case 'B':
        AddToCollection(key == 'A' ? 0 : 1, fullscreen);
        return TRUE;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // In the light box the four arrows move the current image. Page Up and Page Down are left
        // out and are passed on.
        if ((s & 4) && m_pApp->GetBCTCurrentView() == 6 && key != VK_PRIOR && key != VK_NEXT) {
            if (view != nullptr)
                view->MoveCurrentImage(key);
            return TRUE;
        }
        // The single picture steps through the pictures as the full screen
        // does, while the picture has the focus; after Alt or F10, or while
        // one of its menus is open, the arrows belong to the menu bar.
        if ((s & 2) && m_pApp->GetBCTCurrentView() == 7 && !MenuBarHasKeys()) {
            if (CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(GetAppView())) {
                // Left, Up and Page Up step back; the remaining keys of this group, Right, Down
                // and Page Down, step forward.
                if (key == VK_LEFT || key == VK_UP || key == VK_PRIOR)
                    host->SelectPrevPicture();
                else
                    host->SelectNextPicture(1);
            }
            return TRUE;
        }
        break;
    case VK_F1:
        // In full screen F1 is consumed but opens nothing, and F2 behaves likewise; F5 below works
        // in both.
        if (fullscreen == nullptr)
            OpenHelp();
        return TRUE;
    case VK_F2:
        if (fullscreen == nullptr)
            RenameSelection();
        return TRUE;
    case VK_F5:
        UpdateThumbnail();
        return TRUE;
    default:
        break;
    }
    // 11. The colour classes (Ctrl is not looked at).
    const int classBit = ClassOfKey(key);
    // Needs one of the status bits 1, 2 or 4. Key 2, for example, gives class bit 4, which goes to
    // the display grid, the single picture or the folder grid, tested in that order. In other
    // statuses the digits go on to the Ctrl test.
    if (classBit != 0 && (s & 7)) {
        if (s & 1) {
            if (CBCT_ThumbnailWnd* grid = GetDisplayGrid())
                grid->ChangeClassData(classBit);
        } else if (s & 2) {
            if (CAppDisplay1View* display = GetDisplay1View())
                display->SetClassState(classBit, TRUE);
        } else if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(GetAppView())) {
            if (CBCT_ThumbnailWnd* grid = pane->GetFolderGrid())
                grid->ChangeClassData(classBit);
        }
        return TRUE;
    }
    if (!ctrl)
        return FALSE;
    switch (key) {
    case 'N':
        if (shift)
            MoveToNewFolder();
        else
            CreateNewFolder();
        return TRUE;
    case 'F':
        OpenSearch();
        return TRUE;
    case 'P':
        OpenPrint();
        return TRUE;
    case 'Q':
        // Posted, not called, so that the frame closes after this key check has returned.
        PostMessage(WM_CLOSE);
        return TRUE;
    case 'X':
        m_pApp->ThumbFileCopyToClipBoard(1);
        return TRUE;
    case 'C':
        if (shift)
            m_pApp->ThumbFileDataCopyToClipBoard();
        else
            m_pApp->ThumbFileCopyToClipBoard(0);
        return TRUE;
    case 'V':
        // Ctrl+V is consumed even when pasting is refused, so no later handler pastes instead.
        if (!HasSearchResultItem())
            m_pApp->ThumbFilePasteForClipBoard();
        return TRUE;
    case 'R':
        // Ctrl+R asks for a turn of 90 and Ctrl+Shift+R for 270, the same quarter turn the other
        // way round.
        RotateSelection(shift ? 270 : 90);
        return TRUE;
    // This is the plus key of the numeric pad; the one in the main row has another key code and is
    // not taken here. The same holds for minus.
    case VK_ADD:
        ZoomIn();
        return TRUE;
    case VK_SUBTRACT:
        ZoomOut();
        return TRUE;
    case '0':
    case VK_NUMPAD0:
        // Windows reports a key pressed with Alt alone as WM_SYSKEYDOWN, but with Ctrl also down
        // as WM_KEYDOWN, so Ctrl+Alt+0 does arrive here.
        if (alt)
            ZoomActual();
        else
            ZoomFit();
        return TRUE;
    case 'K':
        OpenOptions();
        return TRUE;
    default:
        break;
    }
    *handled = FALSE;
    return FALSE;
}

// Shows the selected folder in the folder tree when exactly one item is selected and it is an
// existing folder. FALSE tells the Enter rule to do something else.
BOOL CBrowseFrame::OpenSelectedFolder()
{
    CBCT_ThumbnailWnd* grid = GetDisplayGrid();
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr || view == nullptr)
        return FALSE;
    CString folder;
    int selected = 0;
    // The list stays locked while its items are read. The path is copied out, so the file system
    // is asked only after the lock is released.
    grid->LockList();
    // Stops at the second selected item, since two already rule out opening a folder.
    for (int i = 0; i < grid->GetFileCount() && selected < 2; ++i) {
        OvkNFileData* item = grid->GetFileData(i);
        if (item == nullptr || !item->m_bSelected)
            continue;
        ++selected;
        folder = item->m_strPath;
    }
    grid->UnlockList();
    if (selected != 1)
        return FALSE;
    const DWORD attributes = ::GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    view->GetFileTree().SetDispFolder(folder, nullptr);
    return TRUE;
}

// Adds pictures to a collection, which being 0 for key A and 1 for key B. It uses m_pApp without a
// test; the key check has already made sure it is set.
void CBrowseFrame::AddToCollection(int which, CDlgAppFullscreen* fullscreen)
{
    if (fullscreen != nullptr) {
        // The full-screen window numbers the collections from 1, so which 0 becomes 1 and 1
        // becomes 2.
        fullscreen->SetCollection(which + 1);
        return;
    }
    const int s = m_pApp->GetBrowseStatus(0);
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    const int role = grid != nullptr ? grid->GetThumbFeather() : -1;
    // Roles 4 and 5 cannot add at all, and roles 2 and 3 each block one key: with role 2, A does
    // nothing while B goes on. A missing grid gives -1, which passes, because the single picture
    // below needs no grid.
    if (role == 4 || role == 5 || role == (which == 0 ? 2 : 3))
        return;
    if (s & 2) {
        if (CAppDisplay1View* display = GetDisplay1View())
            display->PostMessage(WM_COMMAND, which == 0 ? 2195 : 2196, 0);
        return;
    }
    if (grid == nullptr)
        return;
    CStringArray paths;
    CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(GetAppView());
    // In the light box only the current pane's picture is added, not the whole selection. An empty
    // pane leaves the list empty, and then nothing is added.
    if ((s & 4) && role == 1 && host != nullptr) {
        const CString path = host->GetPanePath(host->GetCurrentImage());
        if (!path.IsEmpty())
            paths.Add(path);
    } else {
        grid->GetSelectedFiles(&paths);
    }
    CDlgAppColA* dialog = which == 0 ? CDlgAppColA::FromPane(GetColAView()) : CDlgAppColB::FromPane(GetColBView());
    if (dialog != nullptr && paths.GetSize() > 0)
        dialog->AddThumbnails(&paths);
}
