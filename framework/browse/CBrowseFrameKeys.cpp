// The browse frame's key map: the application's key check offers every
// WM_KEYDOWN here before translation. A consumed key answers TRUE with the
// handled flag left set; a key passed on answers FALSE.
#include "CBrowseFrame.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppCol.h"

namespace {

bool Down(int key)
{
    return (::GetAsyncKeyState(key) & 0x8000) != 0;
}

}  // namespace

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

BOOL CBrowseFrame::PrePreTranslateMessage(MSG* msg, BOOL* handled)
{
    if (msg == nullptr || msg->message != WM_KEYDOWN || m_pApp == nullptr) {
        *handled = FALSE;
        return FALSE;
    }
    *handled = TRUE;
    const bool ctrl = Down(VK_CONTROL), shift = Down(VK_SHIFT);
    const bool alt = Down(VK_LMENU) || Down(VK_RMENU) || Down(VK_MENU);
    const int s = m_pApp->GetBrowseStatus(0);
    const BOOL property = (m_pApp->GetModeStatus(s) & 1) != 0;
    const UINT key = static_cast<UINT>(msg->wParam);

    switch (key) {
    case VK_TAB: {
        const int next = NextPaneByTab(m_pApp->GetBCTCurrentView(), s, property, shift);
        if (next >= 0)
            m_pApp->SetBCTCurrentView(next);
        return TRUE;
    }
    case VK_ESCAPE:
        if (s & 2) {
            if (!(s & 0x300))
                PostMessage(WM_COMMAND, 32869, 0);
        }
        return TRUE;
    case VK_DELETE:
        DeleteSelection(shift ? 0 : 1);
        return TRUE;
    case VK_RETURN:
        if (alt) {
            OnToggleProperty();
        } else if (shift) {
            // The full-screen window belongs to the folder pane.
        } else if (s & 2) {
            PostMessage(WM_COMMAND, 32869, 0);
        } else if (s & 1) {
            PostMessage(WM_COMMAND, 32868, 0);
        } else if (s & 0x18) {
            PostMessage(WM_COMMAND, 32868, 0);
        }
        return TRUE;
    case 'A':
        if (ctrl)
            break;
        [[fallthrough]];
    case 'B': {
        const bool a = key == 'A';
        CBCT_ThumbnailWnd* grid = GetCommandGrid();
        const int role = grid != nullptr ? grid->GetThumbFeather() : -1;
        if (grid == nullptr || role == 4 || role == 5 || role == (a ? 2 : 3))
            return TRUE;
        if (s & 2) {
            if (CAppDisplay1View* display = GetDisplay1View())
                display->PostMessage(WM_COMMAND, a ? 2195 : 2196, 0);
            return TRUE;
        }
        CDlgAppColA* dialog = a ? CDlgAppColA::FromPane(GetColAView()) : CDlgAppColB::FromPane(GetColBView());
        CStringArray paths;
        grid->GetSelectedFiles(&paths);
        if (dialog != nullptr && paths.GetSize() > 0)
            dialog->AddThumbnails(&paths);
        return TRUE;
    }
    case VK_F2:
        RenameSelection();
        return TRUE;
    case VK_F5:
        UpdateThumbnail();
        return TRUE;
    default:
        break;
    }
    if (!ctrl) {
        *handled = FALSE;
        return FALSE;
    }
    switch (key) {
    case 'N':
        if (shift)
            MoveToNewFolder();
        else
            CreateNewFolder();
        return TRUE;
    case 'Q':
        PostMessage(WM_CLOSE);
        return TRUE;
    case 'R':
        RotateSelection(shift ? 270 : 90);
        return TRUE;
    default:
        break;
    }
    *handled = FALSE;
    return FALSE;
}
