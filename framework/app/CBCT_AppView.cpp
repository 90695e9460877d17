// The application view: construction, children, the shortcut area, status
// switching, layout, painting and the folder tree's notifications.
#include "CBCT_ApplicationView.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FolderShortcuts.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CDlgAppFullscreen.h"
#include "CommandRes.h"
#include "DialogsRes.h"
#include "OvkNFileData.h"
#include "OvkNFileTree.h"
#include "OvkNFolderUpdate.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"

#include "afxmsg.h"

#include <shellapi.h>

namespace {
namespace cbct_app_view {

// Kept in a variable because ON_REGISTERED_MESSAGE stores its address in the message map, and the
// number is only obtained at run time.
const UINT g_NotifyMessage = OvkNGetNotifyMessage();

// A COLORREF holds its bytes as 0x00BBGGRR, so this is blue, not red.
const COLORREF kFolderFrame = 0xFF0000;
const int kShortcutTextId = 10198;

// Calls the API on the handle, so a class's own ShowWindow does not run. The collection windows
// and the mode bar need theirs and therefore go through ShowCollections and ShowModeBar.
void ShowIf(CWnd* window, bool show)
{
    if (window != nullptr && window->GetSafeHwnd() != nullptr)
        ::ShowWindow(window->GetSafeHwnd(), show ? SW_SHOW : SW_HIDE);
}

void ShowIf(HWND window, bool show)
{
    if (window != nullptr)
        ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
}

// IsWindowVisible also looks at the parents, so while the view itself is hidden its children count
// as not visible here.
bool Visible(CWnd* window)
{
    return window != nullptr && window->GetSafeHwnd() != nullptr && ::IsWindowVisible(window->GetSafeHwnd());
}

// A frame of the given width just outside the rectangle.
void DrawFrame(HDC dc, RECT r, int width, COLORREF colour)
{
    // FrameRect draws a line one unit thick, so the copied rectangle grows before each pass. A
    // window whose left edge is 10, framed with width 3, gets lines at 9, 8 and 7, none of them on
    // the window itself.
    HBRUSH brush = ::CreateSolidBrush(colour);
    for (int i = 0; i < width; ++i) {
        ::InflateRect(&r, 1, 1);
        ::FrameRect(dc, &r, brush);
    }
    ::DeleteObject(brush);
}

// The caller owns the returned icon and must destroy it. Null means the shell had no answer for
// the path.
HICON SmallShellIcon(const char* path)
{
    SHFILEINFOA info = {};
    if (::SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) == 0)
        return nullptr;
    return info.hIcon;
}

}  // namespace cbct_app_view
}  // namespace

IMPLEMENT_DYNAMIC(CBCT_ApplicationView, CFormView)

BEGIN_MESSAGE_MAP(CBCT_ApplicationView, CFormView)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_APPVIEW_ADDSHORTCUT, OnAddShortcut)
ON_BN_CLICKED(IDC_APPVIEW_FOLDERCMD, OnFolderCommand)
ON_REGISTERED_MESSAGE(cbct_app_view::g_NotifyMessage, OnRDNotify)
ON_MESSAGE(WM_BCT_READIMAGEDONE, OnReadImageDone)
ON_MESSAGE(WM_BCT_IMAGEWND_LBUTTONDOWN, OnSelectImage)
ON_MESSAGE(WM_BCT_IMAGEWND_LBUTTONDBLCLK, OnImageDblClk)
ON_MESSAGE(WM_BCT_IMAGEWND_SHIFTDBLCLK, OnImageShiftDblClk)
ON_MESSAGE(WM_BCT_IMAGEWND_RBUTTONDOWN, OnImageContextMenu)
ON_MESSAGE(WM_BCT_FULLSCREEN_END, OnFullscreenClosed)
ON_MESSAGE(WM_BCT_CLOSEFULLSCREEN, OnCloseFullscreen)
END_MESSAGE_MAP()

CBCT_ApplicationView::CBCT_ApplicationView()
    : CFormView(static_cast<UINT>(IDD_BCT_APPVIEW)), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

CBCT_ApplicationView::~CBCT_ApplicationView()
{
    // Withdraws the six published paths before the pictures behind them are released. Numbers 0 to
    // 4 come from m_PaneData and 5 from the fullscreen window, the same numbering that Publish
    // uses.
    if (m_pApp != nullptr)
        for (int pane = 0; pane < 6; ++pane)
            m_pApp->PublishPanePath(pane, nullptr);
    for (OvkYTccb*& image : m_pPaneImage)
        ReleaseTccb(image);
    ReleaseTccb(m_pFullImage);
    if (m_pFullscreen != nullptr && ::IsWindow(m_pFullscreen->GetSafeHwnd())) {
        // The member is cleared and the parent link cut before the window is destroyed, so code
        // that runs during the close finds no fullscreen window through this half-destroyed view.
        // The local pointer is what remains for the last two calls.
        CDlgAppFullscreen* window = m_pFullscreen;
        m_pFullscreen = nullptr;
        window->SetParentWnd(nullptr);
        window->DestroyWindow();  // deletes itself
    }
    DestroyContextMenu();
    if (m_hShortcutImages != nullptr)
        ImageList_Destroy(m_hShortcutImages);
}

BOOL CBCT_ApplicationView::CreateView(CWnd* parent, const RECT& rect, UINT id)
{
    // WS_CLIPCHILDREN keeps the view's own painting off its children. The frames from OnPaint
    // therefore need the gaps that RecalcLayout leaves around the windows.
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

BOOL CBCT_ApplicationView::OnInitDialog()
{
    return CFormView::OnInitDialog();
}

void CBCT_ApplicationView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // A subclassed first pane shows that the children already exist. A further initial update must
    // stop here, since subclassing the same controls and creating the panels a second time would
    // fail.
    if (m_ImageWnd[0].GetSafeHwnd() != nullptr)
        return;
    for (int n = 0; n < 4; ++n) {
        m_ImageWnd[n].EnableBCTScrollBar(1);
        m_ImageWnd[n].SetParentWindow(this);
        m_ImageWnd[n].SetImageNum(n);
        // Pane n is found by adding n to the first id, so the four pane controls in the dialog
        // template need consecutive ids.
        m_ImageWnd[n].SubclassDlgItem(IDC_APPVIEW_PANE0 + n, this);
    }
    // The callback and its data are set before Create, so that they are in place for whatever the
    // tree does while it is being made.
    m_FileTree.m_pfnCheckFolder = &CBCT_ApplicationView::DriveCallback;
    m_FileTree.m_pCheckFolderData = this;
    if (m_FileTree.Create(this, IDC_APPVIEW_TREE))
        m_FileTree.ShowWindow(SW_SHOW);
    // The strip window with its role-1 grid, then the panels in their
    // order: mode bar, zoom palette, collection-add bar, class bar and the
    // two collection windows. The collection windows register as the
    // collections' strip windows from their set-up, so their view mode is
    // given before they are made.
    if (m_Strip.CreatePanel(this)) {
        m_Strip.SetDlgCtrlID(IDC_APPVIEW_STRIP);
        m_pStripGrid = m_Strip.GetGrid();
    }
    m_VLBMode.SetLayoutForm(1);
    if (m_VLBMode.CreatePanel(this))
        m_VLBMode.ShowWindow(SW_HIDE);
    if (m_ViewZoom.CreatePanel(this))
        m_ViewZoom.ShowWindow(SW_HIDE);
    if (m_ColAddBar.Create(IDD_APP_COL_ADD, this))
        m_ColAddBar.ShowWindow(SW_HIDE);
    if (m_ClassBar.Create(IDD_APP_COLOR, this))
        m_ClassBar.ShowWindow(SW_HIDE);
    m_ColA.SetViewMode(1);
    m_ColB.SetViewMode(1);
    if (m_ColA.Create(IDD_APP_COL_A, this))
        m_ColA.ShowWindow(SW_HIDE);
    if (m_ColB.Create(IDD_APP_COL_B, this))
        m_ColB.ShowWindow(SW_HIDE);
    m_ShortcutList.SubclassDlgItem(IDC_APPVIEW_SHORTCUTS, this);
    InitShortcutArea();
    // Must come before ChangeStatus, which returns at once while this is false; the first layout
    // would otherwise be skipped.
    m_bChildrenMade = TRUE;
    // Without an application object the status falls back to 1, the folder tree layout.
    ChangeStatus(m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 1);
    if (m_ShortcutList.GetSafeHwnd() != nullptr) {
        m_ShortcutList.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), 0);
        m_ShortcutList.SetupDropTarget();
    }
}

// ---------------------------------------------------------------------------
// Shortcut area

void CBCT_ApplicationView::InitShortcutArea()
{
    using namespace cbct_app_view;
    if (HWND add = ::GetDlgItem(m_hWnd, IDC_APPVIEW_ADDSHORTCUT))
        ::SetWindowTextA(add, CBCT_ApplicationApp::LoadStringData(kShortcutTextId));
    if (HWND folder = ::GetDlgItem(m_hWnd, IDC_APPVIEW_FOLDERCMD)) {
        HICON icon = static_cast<HICON>(
            ::LoadImageA(::GetModuleHandleA("Corvane.dll"), MAKEINTRESOURCEA(798), IMAGE_ICON, 16, 16, 0));
        if (icon == nullptr)
            icon = static_cast<HICON>(::LoadImageA(nullptr, MAKEINTRESOURCEA(798), IMAGE_ICON, 16, 16, 0));
        if (icon != nullptr)
            ::SendMessageA(folder, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    }
    if (m_hShortcutImages == nullptr) {
        m_hShortcutImages = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 7);
        ImageList_SetBkColor(m_hShortcutImages, RGB(255, 255, 255));
        HICON shortcut = m_pApp != nullptr ? m_pApp->GetShortCutIcon() : nullptr;
        if (shortcut == nullptr)
            shortcut = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
        // The general shortcut icon takes image 0, so drive icons start at 1. A zero in
        // m_nDriveIcon can then mean both that the drive has no icon yet and that the general one
        // is to be drawn.
        ImageList_AddIcon(m_hShortcutImages, shortcut);
        m_nNextImage = 1;
        // Bit 0 stands for drive A, bit 1 for B and so on: a mask of 0x0C means that C and D
        // exist, and the loop fetches icons for letters 2 and 3.
        const DWORD drives = ::GetLogicalDrives();
        for (int letter = 0; letter < 26; ++letter) {
            if (!(drives & (1u << letter)) || m_nDriveIcon[letter] != 0)
                continue;
            char root[4] = {static_cast<char>('A' + letter), ':', '\\', 0};
            if (HICON icon = SmallShellIcon(root)) {
                // The image list takes a copy, so the icon can be destroyed straight away.
                // m_nNextImage counts along with the icons added, here and in AddShortcut, and has
                // to stay equal to the number of images in the list.
                ImageList_AddIcon(m_hShortcutImages, icon);
                ::DestroyIcon(icon);
                m_nDriveIcon[letter] = m_nNextImage++;
            }
        }
    }
    if (m_ShortcutList.GetSafeHwnd() != nullptr) {
        // The view keeps the image list; the list only borrows it.
        const LONG style = ::GetWindowLongA(m_ShortcutList.GetSafeHwnd(), GWL_STYLE);
        ::SetWindowLongA(m_ShortcutList.GetSafeHwnd(), GWL_STYLE, style | LVS_SHAREIMAGELISTS);
        LVCOLUMNA column = {};
        // The width of 100 is only a start; FillShortcutList and RecalcLayout fit the column to
        // the view.
        column.mask = LVCF_WIDTH;
        column.cx = 100;
        ListView_InsertColumn(m_ShortcutList.GetSafeHwnd(), 0, &column);
    }
    FillShortcutList();
}

// Rebuilds the list in the order of m_ShortCuts, so that an item's index is also its index in that
// vector. OnDblClkShortcut looks paths up by this index, so sorting or filtering the list alone
// would open the wrong folder.
void CBCT_ApplicationView::FillShortcutList()
{
    HWND list = m_ShortcutList.GetSafeHwnd();
    if (list == nullptr || m_pApp == nullptr)
        return;
    ListView_DeleteAllItems(list);
    ListView_SetImageList(list, m_hShortcutImages, LVSIL_SMALL);
    int index = 0;
    for (const CBCT_FolderShortcut& shortcut : m_pApp->m_ShortCuts) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = index++;
        item.pszText = const_cast<char*>(static_cast<const char*>(shortcut.m_strName));
        const CString& path = shortcut.m_strPath;
        // Only a drive root such as "C:\" has three characters ending in a backslash: it gives
        // letter 2 and the icon in m_nDriveIcon[2]. "C:\Data" gives -1 and thus image 0.
        const int letter = path.GetLength() == 3 && path[2] == '\\' ? (toupper(path[0]) - 'A') : -1;
        item.iImage = letter >= 0 && letter < 26 ? m_nDriveIcon[letter] : 0;
        ListView_InsertItem(list, &item);
    }
    CRect client;
    // This measures the view, not the list. The list sits 3 units in from each side, hence the 6
    // taken off the width.
    GetClientRect(&client);
    ListView_SetColumnWidth(list, 0, client.Width() - 6);
}

void CBCT_ApplicationView::AddShortcut(CString path)
{
    if (m_pApp == nullptr || path.IsEmpty())
        return;
    // The tree's name for the computer itself is not a file system path, so it is turned away
    // along with paths that do not exist at this moment.
    if (path.CompareNoCase(CBCT_FileTree::GetMyComputerName()) == 0 ||
        ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return;
    SHFILEINFOA info = {};
    CString name;
    if (::SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_DISPLAYNAME) != 0)
        name = info.szDisplayName;
    // A path for which the shell gives no display name is listed under its last part instead.
    if (name.IsEmpty())
        name = CBCT_Calc::GetFileNameExt(path);
    m_pApp->m_ShortCuts.push_back(CBCT_FolderShortcut{path, name});
    int image = 0;
    if (path.GetLength() == 3 && path[2] == '\\') {
        const int letter = toupper(path[0]) - 'A';
        if (letter >= 0 && letter < 26) {
            // A drive that was absent when InitShortcutArea ran, such as a stick plugged in later,
            // gets its icon here on first use. The index is stored, so further shortcuts to that
            // drive reuse it.
            if (m_nDriveIcon[letter] == 0 && m_hShortcutImages != nullptr)
                if (HICON icon = cbct_app_view::SmallShellIcon(path)) {
                    ImageList_AddIcon(m_hShortcutImages, icon);
                    ::DestroyIcon(icon);
                    m_nDriveIcon[letter] = m_nNextImage++;
                }
            image = m_nDriveIcon[letter];
        }
    }
    if (HWND list = m_ShortcutList.GetSafeHwnd()) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        // The item goes to the end, just as the shortcut went to the end of m_ShortCuts, which
        // keeps the two indexes equal without refilling the list.
        item.iItem = ListView_GetItemCount(list);
        item.pszText = const_cast<char*>(static_cast<const char*>(name));
        item.iImage = image;
        ListView_InsertItem(list, &item);
    }
}

void CBCT_ApplicationView::OnAddShortcut()
{
    AddShortcut(m_FileTree.m_strCurrentPath);
}

void CBCT_ApplicationView::OnFolderCommand()
{
    if (m_pApp != nullptr)
        if (CWnd* frame = m_pApp->GetBrowseWnd())
            frame->SendMessage(WM_COMMAND, ID_FILE_NEW_FOLDER, 0);
}

void CBCT_ApplicationView::OnDblClkShortcut()
{
    const int mark = m_ShortcutList.GetSelectionMark();
    if (m_pApp == nullptr || mark < 0 || mark >= static_cast<int>(m_pApp->m_ShortCuts.size()))
        return;
    const CString path = m_pApp->m_ShortCuts[static_cast<size_t>(mark)].m_strPath;
    // A shortcut can outlast its folder, for instance when a drive is removed, so the path is
    // tested again on use. The entry stays in the list after the warning.
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40056), MB_ICONWARNING);
        return;
    }
    m_FileTree.SetDispFolder(path, nullptr);
}

BOOL CBCT_ApplicationView::OnNotify(WPARAM id, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    // Both the control id and the window handle must match; other notifications go on to the base
    // class.
    if (header != nullptr && header->idFrom == IDC_APPVIEW_SHORTCUTS &&
        header->hwndFrom == m_ShortcutList.GetSafeHwnd()) {
        switch (header->code) {
        case NM_DBLCLK:
            OnDblClkShortcut();
            *result = 0;
            return TRUE;
        case NM_RCLICK:
            m_ShortcutList.OnRClick();
            *result = 0;
            return TRUE;
        case LVN_BEGINLABELEDITA:
            m_ShortcutList.OnBeginLabelEdit();
            *result = 0;
            return TRUE;
        // The list control reads this result: a non-zero value makes it keep the edited label,
        // zero restores the old text. The other cases return zero.
        case LVN_ENDLABELEDITA:
            *result = m_ShortcutList.OnEndLabelEdit(reinterpret_cast<NMLVDISPINFOA*>(lParam));
            return TRUE;
        default:
            break;
        }
    }
    return CFormView::OnNotify(id, lParam, result);
}

// ---------------------------------------------------------------------------
// Status and layout

int CBCT_ApplicationView::StripHeightForStep(int step)
{
    // Each step adds 40 to the height: step 2 gives 305. A step outside 0 to 4 is treated as step
    // 0.
    static const int kHeights[5] = {225, 265, 305, 345, 385};
    return step >= 0 && step < 5 ? kHeights[step] : kHeights[0];
}

// The status is a bit mask. Bits 1, 2 and 4 are tested in that order to choose the layout, and
// bits 0x100 to 0x400 vary it. Windows are shown or hidden first, then the status is stored and
// the layout computed, and the light-box panes appear last, once they have their size.
void CBCT_ApplicationView::ChangeStatus(int status)
{
    using namespace cbct_app_view;
    if (!m_bChildrenMade)
        return;
    m_Strip.ChangeStatus(status);
    HWND add = ::GetDlgItem(m_hWnd, IDC_APPVIEW_ADDSHORTCUT);
    HWND folder = ::GetDlgItem(m_hWnd, IDC_APPVIEW_FOLDERCMD);
    const bool shortcuts = (status & 0x400) != 0;
    // The zoom palette and the collection-add and class bars are made with
    // the view but belong to none of its layouts (the light box has the
    // mode bar's own zoom palette; the bars sit in the form view's row):
    // whatever showed them, a status change hides them again.
    ShowIf(&m_ViewZoom, false);
    ShowIf(&m_ColAddBar, false);
    ShowIf(&m_ClassBar, false);
    if (status & 1) {
        ShowIf(&m_FileTree, true);
        ShowIf(&m_Strip, false);
        ShowCollections(false, false);
        ShowModeBar(false);
        for (CAppImageWnd& w : m_ImageWnd)
            ShowIf(&w, false);
        ShowIf(&m_ShortcutList, shortcuts);
        ShowIf(add, shortcuts);
        ShowIf(folder, shortcuts);
    } else if (status & 2) {
        // 0x100 collection A alone, 0x200 collection B alone, otherwise
        // the strip unless 0x400.
        ShowCollections((status & 0x100) != 0, (status & 0x300) == 0x200);
        ShowIf(&m_Strip, (status & 0x700) == 0);
        ShowIf(&m_FileTree, false);
        ShowModeBar(false);
        for (CAppImageWnd& w : m_ImageWnd)
            ShowIf(&w, false);
        ShowIf(&m_ShortcutList, false);
        ShowIf(add, false);
        ShowIf(folder, false);
        if (m_pStripGrid != nullptr && m_pStripGrid->GetSafeHwnd() != nullptr && SelectedIndex(m_pStripGrid) >= 0)
            m_pStripGrid->ScrollThumbWnd(SelectedIndex(m_pStripGrid));
    } else if (status & 4) {
        ShowIf(&m_ShortcutList, false);
        ShowIf(add, false);
        ShowIf(folder, false);
        for (CAppImageWnd& w : m_ImageWnd)
            ShowIf(&w, false);
        ShowCollections(false, false);
        ShowIf(&m_Strip, true);
        ShowIf(&m_FileTree, false);
        // Status 0x204 or 0x404 brings the bar up. Status 0x104, where the strip fills the view,
        // leaves it hidden, and 0x100 wins when it is combined with the other bits.
        ShowModeBar((status & 0x600) != 0 && !(status & 0x100));
        // Panes 2 and 3 are not on screen in these layouts, so a current pane among them moves to
        // pane 0.
        if ((status & 0x300) && m_nCurrentImage > 1 && m_nCurrentImage < 4)
            m_nCurrentImage = 0;
        for (int pane = 0; pane < 4; ++pane) {
            if (m_PaneData[pane].GetPath().IsEmpty())
                continue;
            // Each filled pane is shown again from a record read anew from its file rather than
            // from the one in m_PaneData. If that read fails, the pane is emptied instead of
            // keeping an outdated picture.
            CBCT_FileData fresh;
            fresh.SetPath(m_PaneData[pane].GetPath());
            if (fresh.ReadExifData(1)) {
                fresh.ReadNoExifData();
                const CString path = fresh.GetPath();
                DisplayImage(pane, path, &fresh);
            } else {
                ClearImage(pane, 0);
            }
        }
        if (m_pStripGrid != nullptr && m_pStripGrid->GetSafeHwnd() != nullptr && SelectedIndex(m_pStripGrid) >= 0)
            m_pStripGrid->ScrollThumbWnd(SelectedIndex(m_pStripGrid));
    }
    // Stored before RecalcLayout, which arranges the windows by this value, and before the next
    // OnPaint, which chooses its frames by it. Stored later, the new windows would be placed by
    // the old layout.
    m_nAppliedStatus = status;
    RepaintFileTree();
    RecalcLayout();
    if ((status & 4) && !(status & 2)) {
        // Fitting and centring depend on the pane sizes that RecalcLayout has just set, so they
        // cannot come earlier. Panes 0 and 1 follow the zoom of their mirrors in the display view.
        // Panes 2 and 3 have no mirror and pass -1.0 where a zoom would go.
        for (int pane = 0; pane < 2; ++pane) {
            CAppImageWnd* mirror = Mirror(pane);
            if (m_ImageWnd[pane].GetSafeHwnd() == nullptr || !m_ImageWnd[pane].IsHaveImage())
                continue;
            if (mirror != nullptr && mirror->IsFitting())
                m_ImageWnd[pane].DisplayFit();
            else if (mirror != nullptr)
                m_ImageWnd[pane].MoveCenter(mirror->GetDispZoom());
        }
        for (int pane = 2; pane < 4; ++pane)
            if (m_ImageWnd[pane].GetSafeHwnd() != nullptr && m_ImageWnd[pane].IsHaveImage())
                m_ImageWnd[pane].MoveCenter(-1.0);
        // Status 0x204 shows panes 0 and 1, 0x404 shows the four of them and 0x104 none. They were
        // hidden above and come up only here, so they are not seen moving from their old places.
        const bool two = (status & 0x600) != 0;
        ShowIf(&m_ImageWnd[0], two);
        ShowIf(&m_ImageWnd[1], two);
        ShowIf(&m_ImageWnd[2], (status & 0x400) != 0);
        ShowIf(&m_ImageWnd[3], (status & 0x400) != 0);
    }
    // The current pane may have changed to 0 above, and whether the pin controls are enabled
    // depends on it.
    UpdatePinControls();
}

void CBCT_ApplicationView::OnSize(UINT type, int cx, int cy)
{
    CFormView::OnSize(type, cx, cy);
    // With the scroll size equal to the client size the form view has nothing to scroll, so child
    // positions can be counted from the client corner.
    SetScrollSizes(MM_TEXT, CSize(cx, cy));
    RecalcLayout();
}

void CBCT_ApplicationView::RecalcLayout()
{
    using namespace cbct_app_view;
    // Size messages already arrive while the window is being created, before OnInitialUpdate has
    // made the tree.
    if (m_hWnd == nullptr || m_FileTree.GetSafeHwnd() == nullptr)
        return;
    // A negative value means that no status has been applied yet, so the application's current one
    // is used.
    const int status = m_nAppliedStatus >= 0 ? m_nAppliedStatus : (m_pApp ? m_pApp->GetBrowseStatus() : 1);
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width();
    const int cy = client.Height();
    if (status & 1) {
        // m_nFolderWidth keeps one width per layout: index 0 for the tree, 1 for the collections
        // layout and 2 for the strip on its own. While tracking is off, resizing leaves the stored
        // widths alone.
        if (m_bWidthTracking && m_pApp != nullptr)
            m_pApp->m_nFolderWidth[0] = cx;
        if (status & 0x400) {
            // The list takes a quarter of the height but at least 100. With cy 800 it is 200 high
            // and starts at 597; with cy 300 a quarter would be 75, so 100 is used.
            const int listHeight = cy / 4 > 100 ? cy / 4 : 100;
            const int listTop = cy - 3 - listHeight;
            if (m_ShortcutList.GetSafeHwnd() != nullptr) {
                m_ShortcutList.MoveWindow(3, listTop, cx - 6, listHeight, TRUE);
                ListView_SetColumnWidth(m_ShortcutList.GetSafeHwnd(), 0, cx - 6);
            }
            HWND folder = ::GetDlgItem(m_hWnd, IDC_APPVIEW_FOLDERCMD);
            HWND add = ::GetDlgItem(m_hWnd, IDC_APPVIEW_ADDSHORTCUT);
            int buttonHeight = 20;
            int iconWidth = 20;
            if (folder != nullptr) {
                RECT r;
                ::GetWindowRect(folder, &r);
                buttonHeight = r.bottom - r.top;
                iconWidth = r.right - r.left;
                ::MoveWindow(folder, 3, listTop - buttonHeight, iconWidth, buttonHeight, TRUE);
            }
            if (add != nullptr) {
                HDC dc = ::GetDC(m_hWnd);
                // The text is measured in the form's own font, since a fresh device context would
                // use the system font. The old font goes back in before the context is released.
                HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
                const CString text = CBCT_ApplicationApp::LoadStringData(kShortcutTextId);
                SIZE size = {};
                ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
                ::SelectObject(dc, old);
                ::ReleaseDC(m_hWnd, dc);
                ::MoveWindow(add, cx - size.cx - 11, listTop - buttonHeight, size.cx + 8, buttonHeight, TRUE);
                // The button needs its full text width plus 8, and the 9 stands for three gaps of
                // 3. With an icon button of 20 and text of 90, a width of 200 leaves 171 against
                // 98 and shows it; a width of 120 leaves 91 and hides it.
                ShowIf(add, cx - iconWidth - 9 >= size.cx + 8);
            }
            // With listTop 597 and buttons 20 high the tree is 571 high and ends at 574, while the
            // buttons start at 577. These 3 units, like the margins at the other sides, hold the
            // frame of width 3 from OnPaint.
            m_FileTree.MoveWindow(3, 3, cx - 6, listTop - buttonHeight - 3 - 3, TRUE);
        } else {
            m_FileTree.MoveWindow(3, 3, cx - 6, cy - 6, TRUE);
        }
    } else if (status & 2) {
        if (m_bWidthTracking && m_pApp != nullptr)
            m_pApp->m_nFolderWidth[1] = cx;
        if (status & 0x100) {
            if (m_ColA.GetSafeHwnd() != nullptr)
                m_ColA.MoveWindow(0, 0, cx, cy, TRUE);
        } else if (status & 0x200) {
            if (m_ColB.GetSafeHwnd() != nullptr)
                m_ColB.MoveWindow(0, 0, cx, cy, TRUE);
        } else if (!(status & 0x400) && m_Strip.GetSafeHwnd() != nullptr) {
            m_Strip.MoveWindow(0, 0, cx, cy, TRUE);
        }
    } else if (status & 4) {
        // The mode bar takes the client width at its own height; its set-up
        // and size handler work the height out from the width (one row of
        // controls, or two when narrow), so the height is read after sizing.
        int modeBar = 0;
        if (m_VLBMode.GetSafeHwnd() != nullptr && !(status & 0x100)) {
            CRect bar;
            m_VLBMode.GetWindowRect(&bar);
            m_VLBMode.SetWindowPos(nullptr, 0, 0, cx, bar.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_VLBMode.GetWindowRect(&bar);
            modeBar = bar.Height();
        }
        const int strip = StripHeightForStep(m_pApp != nullptr ? m_pApp->m_nThumbSize[2] : 0);
        const int w = cx / 2;
        // What remains for the pictures once the strip at the bottom and the mode bar just above
        // it are taken off.
        const int h = cy - strip - modeBar;
        if (status & 0x100) {
            if (m_bWidthTracking && m_pApp != nullptr)
                m_pApp->m_nFolderWidth[2] = cx;
            if (m_Strip.GetSafeHwnd() != nullptr)
                m_Strip.MoveWindow(0, 0, cx, cy, TRUE);
        } else if (status & 0x600) {
            if (status & 0x200) {
                // With cx 1000, w is 500: the panes cover 5 to 498 and 502 to 995. The gap of 4
                // between them holds two frames of width 2, so changing these numbers means
                // checking the frame width in OnPaint.
                m_ImageWnd[0].MoveWindow(5, 5, w - 7, h - 12, TRUE);
                m_ImageWnd[1].MoveWindow(w + 2, 5, w - 7, h - 12, TRUE);
            } else {
                // With h 600, ph is 292: the upper row covers 5 to 297 and the lower row 301 to
                // 593. That leaves the same gap of 4 between the rows and the same lower edge as
                // in the two-pane layout.
                const int ph = (h - 2) / 2 - 7;
                m_ImageWnd[0].MoveWindow(5, 5, w - 7, ph, TRUE);
                m_ImageWnd[1].MoveWindow(w + 2, 5, w - 7, ph, TRUE);
                m_ImageWnd[2].MoveWindow(5, (h - 2) / 2 + 2, w - 7, ph, TRUE);
                m_ImageWnd[3].MoveWindow(w + 2, (h - 2) / 2 + 2, w - 7, ph, TRUE);
            }
            if (m_Strip.GetSafeHwnd() != nullptr)
                m_Strip.MoveWindow(0, cy - strip, cx, strip, TRUE);
            if (m_VLBMode.GetSafeHwnd() != nullptr)
                m_VLBMode.SetWindowPos(nullptr, 0, cy - strip - modeBar, 0, 0,
                                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// Painting

BOOL CBCT_ApplicationView::OnEraseBkgnd(CDC* dc)
{
    // The visible children are left out, so that erasing never flickers
    // over them.
    HDC hdc = dc->GetSafeHdc();
    CRect client;
    GetClientRect(&client);
    // Starts as the whole client area, from which the rectangle of each visible window is cut
    // before the rest is filled. The frames lie just outside those windows, so this fill also
    // wipes frames that no longer apply.
    HRGN region = ::CreateRectRgnIndirect(&client);
    auto clipOut = [&](CWnd* w) {
        if (!cbct_app_view::Visible(w))
            return;
        RECT r;
        ::GetWindowRect(w->GetSafeHwnd(), &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        HRGN child = ::CreateRectRgnIndirect(&r);
        ::CombineRgn(region, region, child, RGN_DIFF);
        ::DeleteObject(child);
    };
    CWnd* panels[] = {&m_Strip, &m_VLBMode, &m_ColA, &m_ColB, &m_ViewZoom, &m_ClassBar, &m_ColAddBar};
    for (CWnd* panel : panels)
        clipOut(panel);
    for (CAppImageWnd& w : m_ImageWnd)
        clipOut(&w);
    clipOut(&m_FileTree);
    ::FillRgn(hdc, region, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DeleteObject(region);
    // TRUE tells Windows that the background is done, so no default erasing follows.
    return TRUE;
}

void CBCT_ApplicationView::OnPaint()
{
    using namespace cbct_app_view;
    // The view paints here directly and does not call the base class. BeginPaint also marks the
    // area as painted, so it must run even when no frame is due, or paint messages would keep
    // coming.
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    const int status = m_nAppliedStatus;
    const int current = m_pApp != nullptr ? m_pApp->GetBCTCurrentView() : -1;
    auto rectOf = [&](CWnd* w) {
        RECT r;
        ::GetWindowRect(w->GetSafeHwnd(), &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    if ((status & 1) && current == 0 && Visible(&m_FileTree))
        DrawFrame(dc, rectOf(&m_FileTree), 3, kFolderFrame);
    if ((status & 4) && !(status & 2)) {
        // Matches the panes ChangeStatus shows: four for 0x400, two for 0x200, otherwise none.
        const int shownPanes = (status & 0x400) ? 4 : (status & 0x200) ? 2 : 0;
        // Values from 6 up refer to the same panes shifted by 6, so 7 marks pane 1.
        const int currentPane = m_nCurrentImage >= 6 ? m_nCurrentImage - 6 : m_nCurrentImage;
        // As a COLORREF 255 is pure red, used for the current pane; the others get black.
        for (int pane = 0; pane < shownPanes; ++pane)
            if (Visible(&m_ImageWnd[pane]))
                DrawFrame(dc, rectOf(&m_ImageWnd[pane]), 2, pane == currentPane ? 255 : 0);
        if (current == 6 && Visible(m_pStripGrid)) {
            RECT r = rectOf(m_pStripGrid);
            r.left += 2;
            r.top += 2;
            r.right -= 2;
            r.bottom -= 1;
            HBRUSH brush = ::CreateSolidBrush(kFolderFrame);
            for (int i = 0; i < 3; ++i) {
                ::FrameRect(dc, &r, brush);
                ::InflateRect(&r, -1, -1);
            }
            ::DeleteObject(brush);
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

void CBCT_ApplicationView::RepaintFileTree()
{
    if (!cbct_app_view::Visible(&m_FileTree))
        return;
    m_FileTree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------
// Folder notifications

LRESULT CBCT_ApplicationView::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNTreeFolderChanged: {
        OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
        if (record == nullptr || record->m_pParentFolder == nullptr || m_pApp == nullptr)
            return 0;
        const CString path = record->m_strPath;
        // Besides skipping needless work, this stops a loop: when access is refused below, the
        // tree is sent back to m_strLastDir, and the notice caused by that move ends here.
        if (path.CompareNoCase(m_pApp->m_strLastDir) == 0)
            return 0;
        if (!CBCT_Calc::IsAccessRights(record, this)) {
            if (!m_pApp->m_strLastDir.IsEmpty())
                m_FileTree.SelectFolder(m_pApp->m_strLastDir, FALSE);
            return 0;
        }
        // Set only after the access check, so that m_strLastDir always names a folder that could
        // be opened and the tree has somewhere to return to.
        m_pApp->m_strLastDir = path;
        if (CBrowseFrame* frame = dynamic_cast<CBrowseFrame*>(m_pApp->GetBrowseWnd()))
            frame->ShowFolderInTitle(path);
        // In the tree layout the files belong in the display pane's grid; in the other layouts
        // they go to the strip's own grid, and the strip panel is told the path as well.
        CBCT_ThumbnailWnd* grid = (m_pApp->GetBrowseStatus() & 1) ? DefaultGrid() : m_pStripGrid;
        if (grid != nullptr && grid->GetSafeHwnd() != nullptr) {
            if (grid != m_pStripGrid)
                grid->CreateClassDataFile(CString());
            grid->SetFolderInfo(path, 0);
            if (grid == m_pStripGrid)
                m_Strip.SetFolderPath(path);
            grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        // Picture 4 and the fullscreen picture 5 belong to the folder just left. The light-box
        // panes 0 to 3 keep theirs across folder changes.
        ClearImage(4, 0);
        if (IsFullscreenVisible())
            ClearImage(5, 0);
        return 0;
    }
    case kOvkNTreeDropOperation:
        // The refresh is posted, not sent, so the tree can finish its drop operation before the
        // command runs.
        if (data != 0 && m_pApp != nullptr)
            if (CWnd* frame = m_pApp->GetBrowseWnd())
                frame->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
        return 0;
    case kOvkNTreeShowFolder: {
        OvkNMFolderUpdate* record = reinterpret_cast<OvkNMFolderUpdate*>(data);
        if (record != nullptr && m_FileTree.GetSafeHwnd() != nullptr)
            m_FileTree.SetDispFolder(record->m_strPath, nullptr);
        return 0;
    }
    default:
        // A device change or the watch priority: the tree's own.
        CBCT_FolderShortcuts::ForwardTreeNotice(code, data, m_FileTree);
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Helpers shared with the pictures

CAppDisplay1View* CBCT_ApplicationView::Display() const
{
    return m_pApp != nullptr ? dynamic_cast<CAppDisplay1View*>(m_pApp->GetDisplay1View()) : nullptr;
}

CAppImageWnd* CBCT_ApplicationView::Mirror(int pane) const
{
    // Only panes 0 and 1 have a counterpart in the display view. Callers must expect null, which
    // also comes back while that view or its pane window does not exist.
    CAppDisplay1View* display = Display();
    if (display == nullptr || pane < 0 || pane > 1)
        return nullptr;
    CAppImageWnd* window = display->GetSmallPane(pane);
    return window != nullptr && window->GetSafeHwnd() != nullptr ? window : nullptr;
}

CBCT_ThumbnailWnd* CBCT_ApplicationView::DefaultGrid() const
{
    if (m_pApp == nullptr)
        return nullptr;
    if (CBCT_ThumbnailWnd* grid = dynamic_cast<CBCT_ThumbnailWnd*>(m_pApp->GetDefaultThumbWnd()))
        return grid;
    // Until the panes come, the browse frame's own grid is the display
    // pane's grid.
    if (CBrowseFrame* frame = dynamic_cast<CBrowseFrame*>(m_pApp->GetBrowseWnd()))
        return frame->GetDisplayGrid();
    return nullptr;
}

int CBCT_ApplicationView::SelectedIndex(CBCT_ThumbnailWnd* grid)
{
    if (grid == nullptr)
        return -1;
    // With several items selected the lowest index is returned; -1 stands for no selection as well
    // as for no grid.
    const int count = grid->GetFileCount();
    for (int i = 0; i < count; ++i)
        if (grid->IsSelected(i))
            return i;
    return -1;
}

void CBCT_ApplicationView::GetThumbFileRange(int* count, int* firstFile)
{
    GridFileRange(DefaultGrid(), count, firstFile);
}

void CBCT_ApplicationView::GridFileRange(CBCT_ThumbnailWnd* grid, int* count, int* firstFile)
{
    *count = 0;
    *firstFile = 0;
    if (grid == nullptr)
        return;
    // Folders come first; the record fields are read under the list lock.
    // A folder listing marks its folder items as containers (0x20), items
    // added one by one as directories (0x10); both are folder items.
    grid->LockList();
    *count = grid->GetFileCount();
    // The count stops at the first item that is not a folder: 3 folders followed by 10 files give
    // a count of 13 and a first file of 3. When the listing holds folders only, both numbers are
    // equal, so firstFile may lie past the last item.
    for (int i = 0; i < *count; ++i) {
        OvkNFileData* item = grid->GetFileData(i);
        if (item == nullptr || (item->m_nState != 11 && !(item->m_dwFlags & 0x30)))
            break;
        ++*firstFile;
    }
    grid->UnlockList();
}

int CBCT_ApplicationView::IsFullscreenVisible()
{
    // The picture window inside must be visible too, not just the fullscreen window around it. The
    // tests run from left to right, so the null check has to stay first.
    return m_pFullscreen != nullptr && ::IsWindow(m_pFullscreen->GetSafeHwnd()) &&
           ::IsWindowVisible(m_pFullscreen->GetSafeHwnd()) && m_pFullscreen->GetPictureWnd().GetSafeHwnd() != nullptr &&
           ::IsWindowVisible(m_pFullscreen->GetPictureWnd().GetSafeHwnd());
}

void CBCT_ApplicationView::ChangeFileName(const CStringArray& pairs)
{
    // The list alternates old and new paths: entries 0 and 1 form the first rename, 2 and 3 the
    // next. A last entry without a partner is ignored. Each changed pane is published again so
    // that the application learns the new path.
    for (INT_PTR i = 0; i + 1 < pairs.GetSize(); i += 2)
        for (int pane = 0; pane < 5; ++pane)
            if (!m_PaneData[pane].GetPath().IsEmpty() && m_PaneData[pane].GetPath().CompareNoCase(pairs[i]) == 0) {
                m_PaneData[pane].ChangeFileName(pairs[i + 1], false);
                Publish(pane);
            }
}

void CBCT_ApplicationView::UpdatePinControls()
{
    // The pin-dependent controls of the light-box mode bars: the view's
    // own, the browse form view's and the control view's (the display
    // pane's bar keeps them hidden, so it may take the state too).
    const BOOL enable = !IsPinned(m_nCurrentImage);
    m_VLBMode.EnablePinControls(enable);
    if (m_pApp == nullptr)
        return;
    CDlgVLBMode* bars[4] = {};
    const int count = m_pApp->GetVLBModeBars(bars);
    // The application's list may contain the view's own bar, which has been set already.
    for (int i = 0; i < count; ++i)
        if (bars[i] != &m_VLBMode)
            bars[i]->EnablePinControls(enable);
}

void CBCT_ApplicationView::SetInCollection(int which, const char* path, BOOL add)
{
    if (path == nullptr || *path == 0 || which < 0 || which > 1)
        return;
    // A window registered for the collection is preferred; the view's own window is the fallback.
    // If neither exists, the change is dropped.
    CDlgAppColA* window = CDlgAppColA::GetPaneWindow(which);
    if (window == nullptr) {
        CDlgAppColA* own = which == 0 ? static_cast<CDlgAppColA*>(&m_ColA) : &m_ColB;
        if (own->GetSafeHwnd() == nullptr)
            return;
        window = own;
    }
    CStringArray paths;
    paths.Add(path);
    if (add)
        window->AddThumbnails(&paths);
    else
        window->DeleteThumbnails(&paths);
}

CDlgVLBMode* CBCT_ApplicationView::GetVLBModeBar()
{
    return m_VLBMode.GetSafeHwnd() != nullptr ? &m_VLBMode : nullptr;
}

void CBCT_ApplicationView::ShowCollections(bool a, bool b)
{
    // The collection windows' own ShowWindow takes their grids along.
    if (m_ColA.GetSafeHwnd() != nullptr)
        m_ColA.ShowWindow(a ? SW_SHOW : SW_HIDE);
    if (m_ColB.GetSafeHwnd() != nullptr)
        m_ColB.ShowWindow(b ? SW_SHOW : SW_HIDE);
}

void CBCT_ApplicationView::ShowModeBar(bool show)
{
    // The bar's own ShowWindow presses the layout button of the status
    // when it comes up from hidden.
    if (m_VLBMode.GetSafeHwnd() != nullptr)
        m_VLBMode.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

OvkYTccb* CBCT_ApplicationView::GetPaneImage(const char* path)
{
    // The returned picture stays the view's property and may be freed as soon as its pane changes,
    // so callers must not delete it. If two panes show the same file, the lower pane number
    // answers, and the result is null when that pane has a path but no picture.
    if (path == nullptr)
        return nullptr;
    for (int pane = 0; pane < 5; ++pane)
        if (!m_PaneData[pane].GetPath().IsEmpty() &&
            CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, m_PaneData[pane].GetPath(), -1, path, -1) ==
                CSTR_EQUAL)
            return m_pPaneImage[pane];
    return nullptr;
}

CAppImageWnd* CBCT_ApplicationView::GetLightBoxPane(int pane)
{
    return pane >= 0 && pane < 4 && m_ImageWnd[pane].GetSafeHwnd() != nullptr ? &m_ImageWnd[pane] : nullptr;
}

BOOL CBCT_ApplicationView::HasPicture(int pane)
{
    return pane >= 0 && pane < 4 && m_pPaneImage[pane] != nullptr;
}

CString CBCT_ApplicationView::GetPanePath(int pane)
{
    return pane >= 0 && pane < 5 ? m_PaneData[pane].GetPath() : CString();
}

void CBCT_ApplicationView::ReleaseTccb(OvkYTccb*& buffer)
{
    // The pointer is passed by reference so that the caller's own variable becomes null, and a
    // second release then does nothing.
    if (buffer != nullptr)
        CBCT_Calc::DeleteTccb(buffer);
    buffer = nullptr;
}

void CBCT_ApplicationView::Publish(int pane)
{
    if (m_pApp == nullptr)
        return;
    // Pane 5 has no record in m_PaneData: its path comes from the fullscreen window and is
    // published as empty while that window is not visible. Other numbers are ignored.
    if (pane >= 0 && pane < 5)
        m_pApp->PublishPanePath(pane, m_PaneData[pane].GetPath());
    else if (pane == 5)
        m_pApp->PublishPanePath(5, IsFullscreenVisible() ? m_pFullscreen->GetFilePath() : CString());
}
