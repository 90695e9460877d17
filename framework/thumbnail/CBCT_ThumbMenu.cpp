// The grid's context menu: built afresh on each right-button release from
// UI texts by role, selection and the browse and mode words, and shown at
// the pointer; the commands come back as WM_COMMAND (OnCmdMsg).
#include "CBCT_ThumbnailWnd.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"

namespace {
namespace cbct_thumb_menu {

// The text is a string table number. A MF_GRAYED entry cannot be chosen, so it sends no command.
// AppendMenu copies the string, so the loaded text only has to last for the call.
void Append(HMENU menu, UINT flags, UINT_PTR id, UINT text)
{
    ::AppendMenuA(menu, MF_STRING | flags, id, CBCT_ApplicationApp::LoadStringData(text));
}

void Separator(HMENU menu)
{
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
}

}  // namespace cbct_thumb_menu
}  // namespace

void CBCT_ThumbnailWnd::PopupMenu(int index, CPoint point)
{
    (void)index;
    (void)point;
}

// Numbered from 1. A handle is null until a build creates that submenu: 1 (sizes) and 2 (sorting)
// exist only after a build without a selection, 3 (classes) and 4 (rotation) only after one with a
// selection. The popup owns them, so a caller must not destroy them.
HMENU CBCT_ThumbnailWnd::GetContextSubMenu(int which) const
{
    switch (which) {
    case 1:
        return m_hSubMenu1;
    case 2:
        return m_hSubMenu2;
    case 3:
        return m_hSubMenu3;
    case 4:
        return m_hSubMenu4;
    default:
        return nullptr;
    }
}

void CBCT_ThumbnailWnd::DestroyContextMenus()
{
    // Submenus appended as popups go with their menu.
    if (m_hPopupMenu != nullptr)
        ::DestroyMenu(m_hPopupMenu);
    m_hPopupMenu = nullptr;
    // These four died with the popup. Clearing them keeps GetContextSubMenu from handing out dead
    // handles.
    m_hSubMenu1 = m_hSubMenu2 = m_hSubMenu3 = m_hSubMenu4 = nullptr;
}

HMENU CBCT_ThumbnailWnd::BuildContextMenu()
{
    using namespace cbct_thumb_menu;
    // The menu of the last right click is freed here and not after it was shown, so at most one
    // menu exists. A role that gets no menu below also leaves every handle null.
    DestroyContextMenus();
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    const int mode = GetModeWord();
    const int edition = m_pApp != nullptr ? m_pApp->GetEditionType() : 0;
    int sortKey = 0, sortWay = 1;
    if (m_pApp != nullptr)
        m_pApp->GetThumbSort(sortKey, sortWay);
    // Search results are shown in a grid without a folder of its own.
    const bool searching = GetFolderPath().IsEmpty();

    // Roles 2 and 3 get a short menu of two entries, each grayed when it would have nothing to
    // work on: no selected item for the first, no file at all for the second.
    if (m_nThumbFeather == 2 || m_nThumbFeather == 3) {
        m_hPopupMenu = ::CreatePopupMenu();
        Append(m_hPopupMenu, GetSelectItemCount() == 0 ? MF_GRAYED : 0, 50049, 19019);
        Append(m_hPopupMenu, GetFileCount() == 0 ? MF_GRAYED : 0, 50072, 19040);
        return m_hPopupMenu;
    }
    if (m_nThumbFeather != 0 && m_nThumbFeather != 1)
        return nullptr;

    CStringArray selected;
    (void)GetSelectedFiles(&selected);
    // One folder anywhere in the selection is enough to gray the file-only entries.
    // INVALID_FILE_ATTRIBUTES has all bits set, so without its own test a path that cannot be read
    // would pass for a folder.
    bool folder = false;
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
        const DWORD attributes = ::GetFileAttributesA(selected[i]);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            folder = true;
    }
    const UINT grayFolder = folder ? MF_GRAYED : 0;
    m_hPopupMenu = ::CreatePopupMenu();
    HMENU menu = m_hPopupMenu;

    // Class value and command go together by position, for example class 4 with command 50039. A
    // checkedClass of -1 matches none of the values, which leaves the submenu without a check
    // mark. With MF_POPUP the id is the submenu's handle, and the parent menu takes over its
    // destruction.
    auto classMenu = [&](int checkedClass, bool grayAll) {
        m_hSubMenu3 = ::CreatePopupMenu();
        const UINT ids[4] = {50038, 50039, 50040, 50078};
        const UINT texts[4] = {19047, 19048, 19049, 19050};
        const int classes[4] = {2, 4, 8, 128};
        for (int i = 0; i < 4; ++i)
            Append(m_hSubMenu3, (grayAll ? MF_GRAYED : 0) | (classes[i] == checkedClass ? MF_CHECKED : 0), ids[i],
                   texts[i]);
        ::AppendMenuA(menu, MF_POPUP | grayFolder, reinterpret_cast<UINT_PTR>(m_hSubMenu3),
                      CBCT_ApplicationApp::LoadStringData(19046));
    };
    auto rotateMenu = [&]() {
        m_hSubMenu4 = ::CreatePopupMenu();
        Append(m_hSubMenu4, grayFolder, 50043, 19056);
        Append(m_hSubMenu4, grayFolder, 50044, 19057);
        Append(m_hSubMenu4, grayFolder, 50080, 19058);
        ::AppendMenuA(menu, MF_POPUP | grayFolder, reinterpret_cast<UINT_PTR>(m_hSubMenu4),
                      CBCT_ApplicationApp::LoadStringData(19054));
    };
    // Bit 0x1 of the browse status wins over 0x4, and with neither set no entry is added. Only the
    // menu for several items lets a folder gray the second form.
    auto openItem = [&](bool grayViewWithFolder) {
        if (status & 0x1)
            Append(menu, searching ? MF_GRAYED : 0, 50076, 19044);
        else if (status & 0x4)
            Append(menu, grayViewWithFolder ? grayFolder : 0, 50077, 19045);
    };

    if (selected.GetSize() == 0) {
        m_hSubMenu1 = ::CreatePopupMenu();
        // Command, text and check mark run in step with the size: m_nBCTThumbSize 2 checks command
        // 50062 with text 19028. The sort keys below follow the same pattern from 50065 and 19032.
        for (int i = 0; i < 5; ++i)
            Append(m_hSubMenu1, m_nBCTThumbSize == i ? MF_CHECKED : 0, 50060 + i, 19026 + i);
        ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_hSubMenu1),
                      CBCT_ApplicationApp::LoadStringData(19025));
        m_hSubMenu2 = ::CreatePopupMenu();
        for (int i = 0; i < 4; ++i)
            Append(m_hSubMenu2, sortKey == i ? MF_CHECKED : 0, 50065 + i, 19032 + i);
        Separator(m_hSubMenu2);
        // The two directions exclude each other: any nonzero sortWay checks the first, zero the
        // second. The default of 1 stands when there is no application object.
        Append(m_hSubMenu2, sortWay != 0 ? MF_CHECKED : 0, 50069, 19036);
        Append(m_hSubMenu2, sortWay == 0 ? MF_CHECKED : 0, 50070, 19037);
        ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_hSubMenu2),
                      CBCT_ApplicationApp::LoadStringData(19031));
        Separator(menu);
        Append(menu, 0, 50071, 19038);
        Separator(menu);
        Append(menu, 0, 50072, 19039);
        Append(menu, searching ? MF_GRAYED : 0, 50053, 19018);
        Separator(menu);
        Append(menu, 0, 50073, 19068);
    } else if (selected.GetSize() == 1) {
        // 128 stands for a file without one of the classes 2, 4 or 8, so any other stored value,
        // or a missing record, checks the last entry of the class submenu.
        int classNo = 128;
        // The anchor counts only while it is selected. Otherwise -1 makes the loop below take the
        // first selected item, and the break ends the search there in both cases.
        const int index = m_nAnchor >= 0 && IsItemSelected(m_nAnchor) ? m_nAnchor : -1;
        LockList();
        for (int i = 0; i < GetFileCount(); ++i) {
            if (!m_arrFiles[i]->m_bSelected || (index >= 0 && i != index))
                continue;
            const CBCT_FileData* data = GetBCTFileDataLocked(i);
            if (data != nullptr && (data->m_nColorClass == 2 || data->m_nColorClass == 4 || data->m_nColorClass == 8))
                classNo = data->m_nColorClass;
            break;
        }
        UnlockList();
        if (!(status & 0x2))
            Append(menu, 0, 50074, 19042);
        Append(menu, 0, 50072, 19040);
        if (edition == 1)
            Append(menu, 0, 50075, 19043);
        Separator(menu);
        openItem(false);
        // A folder has no class to show, so -1 removes the check mark and the entries are grayed
        // as well.
        classMenu(folder ? -1 : classNo, folder);
        Append(menu, grayFolder, 50041, 19051);
        Append(menu, grayFolder, 50042, 19052);
        Separator(menu);
        Append(menu, 0, 50051, 19016);
        Append(menu, 0, 50052, 19017);
        Append(menu, grayFolder, 50079, 19053);
        Separator(menu);
        Append(menu, 0, 50049, 19019);
        Append(menu, 0, 50055, 19020);
        Separator(menu);
        rotateMenu();
        Separator(menu);
        Append(menu, (mode & 0x1) ? MF_CHECKED : 0, 50081, 19059);
    } else {
        openItem(true);
        // Several files may differ in class, so none is checked.
        classMenu(-1, folder);
        Append(menu, grayFolder, 50041, 19051);
        Append(menu, grayFolder, 50042, 19052);
        Separator(menu);
        Append(menu, 0, 50051, 19016);
        Append(menu, 0, 50052, 19017);
        Separator(menu);
        Append(menu, 0, 50049, 19019);
        Append(menu, grayFolder, 50082, 19060);
        Separator(menu);
        rotateMenu();
        if (edition != 0)
            Append(menu, grayFolder, 50083, 19061);
        Separator(menu);
        Append(menu, (mode & 0x1) ? MF_CHECKED : 0, 50081, 19059);
    }
    return m_hPopupMenu;
}

void CBCT_ThumbnailWnd::OnRButtonUp(UINT flags, CPoint point)
{
    (void)flags;
    // The flag is cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
    // The capture must be gone before the menu starts to track the mouse.
    if (m_bCaptured) {
        m_bCaptured = 0;
        ::ReleaseCapture();
    }
    HMENU menu = BuildContextMenu();
    if (menu != nullptr && m_hWnd != nullptr) {
        // The message gives client coordinates, while TrackPopupMenu wants screen coordinates. The
        // menu is not destroyed afterwards; the next build does that.
        CPoint screen = point;
        ClientToScreen(&screen);
        ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    }
    // State 1 is the one in which OnMouseMove gives hover feedback.
    m_nMouseState = 1;
}
