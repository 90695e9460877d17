/*
 * Runs the life of the browse window, from building its pane tree and bars to storing its position
 * when it goes. Creation holds layouts back until the bars are in, then posts a message that lists
 * the first folder. Methods reach the panes through getters that walk down from m_pBCTView and
 * cache what they find. A change of status locks the panes, passes the status down the tree and
 * moves the file list between the display grid and the folder pane's grid. Closing waits for
 * running reads and the user's consent before the windows are destroyed.
 */
#include "CBrowseFrame.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowsePanes.h"
#include "CDlgVLBThumb.h"
#include "CommandRes.h"

#include <commctrl.h>

#include <memory>
#include <vector>

// MFC can create the frame from its run-time class, which needs the constructor without arguments.
// The range entries in the map below send every id between their two ends to one handler, so the
// ids of a range have to stay consecutive and free of foreign commands.
IMPLEMENT_DYNCREATE(CBrowseFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CBrowseFrame, CFrameWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_BCT_SHOWFIRSTFOLDER, OnShowFirstFolder)
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
ON_MESSAGE(WM_BCT_DEVICEARRIVAL, OnDeviceArrival)
ON_MESSAGE(WM_BCT_BATCHCLOSED, OnBatchClosed)
ON_COMMAND(ID_VIEW_TOOLBAR, OnBarCommand)
ON_COMMAND(ID_VIEW_STATUS_BAR, OnBarCommand)
ON_MESSAGE(WM_USER + 129, OnToolBarIconSize)
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMsg)
ON_COMMAND(ID_FILE_NEW_FOLDER, OnNewFolder)
ON_COMMAND(ID_FILE_MOVE_TO_NEW_FOLDER, OnMoveToNewFolder)
ON_COMMAND(ID_FILE_RENAME, OnRename)
ON_COMMAND(ID_FILE_RENAME_BY_RULE, OnBatchRename)
ON_COMMAND(ID_FILE_DELETE, OnDeleteFiles)
ON_COMMAND(ID_FILE_PROPERTIES, OnToggleProperty)
ON_COMMAND(ID_FILE_CLOSE_WINDOW, OnCloseCommand)
ON_COMMAND(ID_EDIT_ROTATE_RIGHT, OnRotateRight)
ON_COMMAND(ID_EDIT_ROTATE_LEFT, OnRotateLeft)
ON_COMMAND(ID_EDIT_ROTATE_180, OnRotate180)
ON_COMMAND_RANGE(ID_VIEW_SINGLE_IMAGE, ID_VIEW_LIGHT_BOX, OnViewStatus)
ON_COMMAND(ID_VIEW_SHORTCUT_AREA, OnShortcutArea)
ON_COMMAND(ID_VIEW_COLLECTION_AREA, OnCollectionArea)
ON_COMMAND(ID_VIEW_REFRESH, OnRefresh)
ON_COMMAND(ID_VIEW_SHOW_TOOLBAR, OnToggleToolBar)
ON_COMMAND(ID_TOOLS_CUSTOMIZE_TOOLBAR, OnCustomizeToolBar)
ON_COMMAND(ID_VIEW_PREV_PICTURE, OnPrevPicture)
ON_COMMAND(ID_VIEW_NEXT_PICTURE, OnNextPicture)
ON_COMMAND_RANGE(ID_VIEW_THUMB_SIZE_SMALLEST, ID_VIEW_THUMB_SIZE_LARGEST, OnThumbSize)
ON_COMMAND_RANGE(ID_VIEW_INFO_FILE, ID_VIEW_INFO_FOLDERS, OnModeBit)
ON_COMMAND_RANGE(ID_VIEW_INFO_SHOOTING, ID_VIEW_INFO_SHOOTING, OnModeBit)
ON_COMMAND_RANGE(ID_VIEW_SORT_NAME, ID_VIEW_SORT_FORMAT, OnSortType)
ON_COMMAND_RANGE(ID_VIEW_SORT_ASCENDING, ID_VIEW_SORT_DESCENDING, OnSortWay)
ON_UPDATE_COMMAND_UI(ID_FILE_MOVE_TO_NEW_FOLDER, OnUpdateMoveToNewFolder)
ON_UPDATE_COMMAND_UI(ID_FILE_RENAME_BY_RULE, OnUpdateFileSelected)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PICTURES, OnUpdateFileSelected)
ON_UPDATE_COMMAND_UI(ID_EDIT_RAW_DEVELOP, OnUpdateFileSelected)
ON_UPDATE_COMMAND_UI(ID_TOOLS_CONVERT, OnUpdateFileSelected)
ON_UPDATE_COMMAND_UI(ID_TOOLS_EMAIL, OnUpdateFileSelected)
ON_UPDATE_COMMAND_UI(ID_FILE_PROPERTIES, OnUpdateProperty)
ON_UPDATE_COMMAND_UI(ID_VIEW_SINGLE_IMAGE, OnUpdateViewStatus)
ON_UPDATE_COMMAND_UI(ID_VIEW_THUMBNAIL_LIST, OnUpdateViewStatus)
ON_UPDATE_COMMAND_UI(ID_VIEW_LIGHT_BOX, OnUpdateViewStatus)
ON_UPDATE_COMMAND_UI(ID_VIEW_SHORTCUT_AREA, OnUpdateShortcutArea)
ON_UPDATE_COMMAND_UI(ID_VIEW_COLLECTION_AREA, OnUpdateCollectionArea)
ON_UPDATE_COMMAND_UI(ID_VIEW_SHOW_TOOLBAR, OnUpdateToolBar)
ON_UPDATE_COMMAND_UI(ID_VIEW_PREV_PICTURE, OnUpdatePrevNext)
ON_UPDATE_COMMAND_UI(ID_VIEW_NEXT_PICTURE, OnUpdatePrevNext)
ON_UPDATE_COMMAND_UI(ID_VIEW_THUMB_SIZE_SMALLEST, OnUpdateThumbSize)
ON_UPDATE_COMMAND_UI(ID_VIEW_THUMB_SIZE_SMALL, OnUpdateThumbSize)
ON_UPDATE_COMMAND_UI(ID_VIEW_THUMB_SIZE_MEDIUM, OnUpdateThumbSize)
ON_UPDATE_COMMAND_UI(ID_VIEW_THUMB_SIZE_LARGE, OnUpdateThumbSize)
ON_UPDATE_COMMAND_UI(ID_VIEW_THUMB_SIZE_LARGEST, OnUpdateThumbSize)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_FILE, OnUpdateModeBit)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_SHOOTING_DATE, OnUpdateModeBit)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_ROTATE_BUTTONS, OnUpdateModeBit)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_RAW_ICON, OnUpdateModeBit)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_CLASS_MARKS, OnUpdateModeBit)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_FOLDERS, OnUpdateModeBit)
ON_UPDATE_COMMAND_UI(ID_VIEW_INFO_SHOOTING, OnUpdateModeBit)
ON_COMMAND(ID_FILE_SEARCH, OpenSearch)
ON_COMMAND(ID_FILE_PRINT_PICTURES, OpenPrint)
ON_COMMAND(ID_TOOLS_EMAIL, OpenMail)
ON_COMMAND(ID_TOOLS_OPTIONS, OpenOptions)
ON_COMMAND(ID_EDIT_BATCH, OpenBatchDlg)
ON_COMMAND(ID_EDIT_RAW_DEVELOP, DevelopRaw)
ON_COMMAND(ID_TOOLS_IMPORT, ImportPictures)
ON_COMMAND(ID_TOOLS_CONVERT, ConvertFiles)
ON_COMMAND(ID_HELP_TOPICS, OpenHelp)
ON_COMMAND(ID_HELP_AUTO_UPDATE, OnAutoUpdate)
ON_COMMAND(ID_HELP_WEB_PAGE, OnWebPage)
ON_COMMAND(ID_HELP_FIRMWARE_UPDATE, OnFirmwareUpdate)
ON_COMMAND(ID_HELP_VERSION, OnVersion)
ON_COMMAND(ID_EDIT_OPEN_EDIT_WINDOW, OnEditFrame)
ON_COMMAND(ID_TOOLS_CAPTURE_WINDOW, OnCaptureFrame)
ON_COMMAND(ID_EDIT_SEND_APPLICATION, OnSendApplication)
ON_COMMAND(ID_EDIT_CUT, OnCut)
ON_COMMAND(ID_EDIT_COPY, OnCopy)
ON_COMMAND(ID_EDIT_COPY_PICTURE, OnCopyPicture)
ON_COMMAND(ID_EDIT_PASTE, OnPaste)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnSelectAll)
ON_COMMAND(ID_VIEW_FULL_SCREEN, ShowFullscreen)
ON_COMMAND(ID_VIEW_ZOOM_IN, ZoomIn)
ON_COMMAND(ID_VIEW_ZOOM_OUT, ZoomOut)
ON_COMMAND(ID_VIEW_ZOOM_ACTUAL, ZoomActual)
ON_COMMAND(ID_VIEW_ZOOM_FIT, ZoomFit)
ON_COMMAND_RANGE(ID_VIEW_MOUSE_NORMAL, ID_VIEW_MOUSE_SCROLL, OnMouseMode)
ON_COMMAND(ID_VIEW_RAW_ONLY, OnRawOnly)
ON_COMMAND(ID_VIEW_NARROWING, OnNarrowing)
ON_COMMAND_RANGE(ID_VIEW_CLASS_ALL, ID_VIEW_CLASS_3, OnClassFilter)
ON_UPDATE_COMMAND_UI(ID_FILE_RENAME, OnUpdateRename)
ON_UPDATE_COMMAND_UI(ID_FILE_DELETE, OnUpdateDelete)
ON_UPDATE_COMMAND_UI(ID_EDIT_OPEN_EDIT_WINDOW, OnUpdateEditFrame)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY_PICTURE, OnUpdateCopyPicture)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_IN, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_OUT, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_ACTUAL, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_FIT, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_MOUSE_NORMAL, OnUpdateNormalMouse)
ON_UPDATE_COMMAND_UI(ID_VIEW_MOUSE_ZOOM_IN, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_MOUSE_ZOOM_OUT, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_MOUSE_SCROLL, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_RAW_ONLY, OnUpdateRawOnly)
ON_UPDATE_COMMAND_UI(ID_VIEW_NARROWING, OnUpdateNarrowing)
ON_UPDATE_COMMAND_UI(ID_VIEW_CLASS_ALL, OnUpdateClassFilter)
ON_UPDATE_COMMAND_UI(ID_VIEW_CLASS_1, OnUpdateClassFilter)
ON_UPDATE_COMMAND_UI(ID_VIEW_CLASS_2, OnUpdateClassFilter)
ON_UPDATE_COMMAND_UI(ID_VIEW_CLASS_3, OnUpdateClassFilter)
ON_UPDATE_COMMAND_UI(ID_VIEW_SORT_NAME, OnUpdateSort)
ON_UPDATE_COMMAND_UI(ID_VIEW_SORT_DATE, OnUpdateSort)
ON_UPDATE_COMMAND_UI(ID_VIEW_SORT_CLASS, OnUpdateSort)
ON_UPDATE_COMMAND_UI(ID_VIEW_SORT_FORMAT, OnUpdateSort)
ON_UPDATE_COMMAND_UI(ID_VIEW_SORT_ASCENDING, OnUpdateSort)
ON_UPDATE_COMMAND_UI(ID_VIEW_SORT_DESCENDING, OnUpdateSort)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

namespace {
namespace cbrowse_frame {

// Smallest outer size in pixels the user can drag the window to; OnGetMinMaxInfo hands both values
// to Windows.
const int kMinTrackWidth = 800;
const int kMinTrackHeight = 572;

// A failed write is not reported: a position that cannot be stored does not disturb the window.
void WriteDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Coordinates can be negative on a monitor left of or above the main one. The cast keeps their
// bits, so -8 is stored as 0xFFFFFFF8 and has to be read back as a signed number.
void WriteRect(HKEY key, const RECT& rect, DWORD maximised)
{
    WriteDword(key, "Left", static_cast<DWORD>(rect.left));
    WriteDword(key, "Top", static_cast<DWORD>(rect.top));
    WriteDword(key, "Right", static_cast<DWORD>(rect.right));
    WriteDword(key, "Bottom", static_cast<DWORD>(rect.bottom));
    WriteDword(key, "Max", maximised);
}

// Selects exactly the grid's items of the paths (letter case ignored),
// marks and selection list together, and repaints it.
void SelectPaths(CBCT_ThumbnailWnd* grid, const CStringArray& paths)
{
    grid->SetSelectedFiles(&paths, TRUE);
}

// The folder spelt as the disk names it: the lists keep paths in lower
// case, the title shows each folder's own name. A part that cannot be
// found stays as given.
CString FolderAsNamed(const CString& folder)
{
    CString path = folder;
    // FindFirstFile fails on a path that ends in a backslash, so it is removed before the walk.
    path.TrimRight('\\');
    int start = 0;
    // The walk starts behind "c:\", because a drive root has no directory entry that FindFirstFile
    // could return.
    if (path.GetLength() >= 2 && path[1] == ':')
        start = 3;
    else if (path.Left(2) == "\\\\")
        return folder;  // a share: its server and share names stay as given
    // The drive prefix is not looked up, only put in capitals. For a path without a drive the
    // prefix is empty.
    CString named = path.Left(start);
    named.MakeUpper();
    while (start < path.GetLength()) {
        int end = path.Find('\\', start);
        if (end < 0)
            end = path.GetLength();
        // Each round looks up the path up to the current part, since the search returns the true
        // spelling of the last part only. For "c:\photos\trip" it asks for "c:\photos", then
        // "c:\photos\trip", and may build "C:\Photos\Trip".
        const CString soFar = path.Left(end);
        CString part = path.Mid(start, end - start);
        WIN32_FIND_DATAA found;
        HANDLE search = ::FindFirstFileA(soFar, &found);
        if (search != INVALID_HANDLE_VALUE) {
            // A search can also match a short 8.3 name or a pattern and return a different name.
            // Only a difference in letter case is taken over.
            if (CString(found.cFileName).CompareNoCase(part) == 0)
                part = found.cFileName;
            ::FindClose(search);
        }
        named += part;
        if (end < path.GetLength())
            named += "\\";
        // Steps over the backslash. After the last part this lies beyond the end of the path and
        // finishes the loop.
        start = end + 1;
    }
    return named;
}

}  // namespace cbrowse_frame
}  // namespace

// The menu and the menu bar belong to the frame until the destructor. The application object is
// borrowed and may be null, which is why many methods test it first.
CBrowseFrame::CBrowseFrame() : m_pMenu(new CBCT_Menu), m_pMenuBar(new CMenuBarEx), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

CBrowseFrame::~CBrowseFrame()
{
    m_arrButtonText.RemoveAll();
    delete m_pMenuBar;
    delete m_pMenu;
    // The view made in OnCreate is released here, including one whose creation failed halfway.
    delete m_pOwnedView;
}

namespace {
namespace cbrowse_frame {

// The application view as the pane tree's folder pane (column 0): a pane
// the tree did not make deletes itself with its window.
class CBrowseApplicationView : public CBCT_ApplicationView {
public:
    // PostNcDestroy is the last call MFC makes for a window, so nothing uses the object after the
    // delete.
    void PostNcDestroy() override { delete this; }
};

// Handed to CBCT_ViewWnd by OnCreate, to be called when the folder column needs its pane. Returns
// the finished view, which from then on lives and dies with its window, or null with everything
// cleaned up.
CWnd* MakeApplicationView(CWnd* splitter, UINT id)
{
    CBCT_ApplicationView* view = new CBrowseApplicationView;
    if (view->CreateView(splitter, CRect(0, 0, 0, 0), id))
        return view;
    // With a window present, DestroyWindow leads to PostNcDestroy and so to the delete; deleting
    // here as well would free the object twice. Without a window that call never comes, and the
    // object must be deleted directly.
    if (view->GetSafeHwnd() != nullptr)
        view->DestroyWindow();  // deletes it
    else
        delete view;
    return nullptr;
}

// Holds the frame's layouts while it lives; lets them go on every way out.
class HoldLayout {
public:
    // Keeps a reference, so the flag has to outlive the holder. The flag is not a counter: if two
    // holders were nested, the inner one would release the layouts when it ends.
    explicit HoldLayout(BOOL& flag) : m_flag(flag) { m_flag = TRUE; }
    ~HoldLayout() { m_flag = FALSE; }
    // A copy would clear the flag at its own end while the first holder still counts on it.
    HoldLayout(const HoldLayout&) = delete;
    HoldLayout& operator=(const HoldLayout&) = delete;

private:
    BOOL& m_flag;
};

}  // namespace cbrowse_frame
}  // namespace

// Returns -1 on failure, which makes Windows give up the window. The view and menu bar are made
// before the base class handler runs, and the tool bar after it.
int CBrowseFrame::OnCreate(LPCREATESTRUCTA cs)
{
    // The form view first: it builds the pane tree (the application view
    // in its folder column) and enters itself as m_pBCTView during its
    // initial update.
    CBCT_ViewWnd::SetFolderPaneFactory(&cbrowse_frame::MakeApplicationView);
    // The view, the menu bar and the tool bar each ask for a layout as they
    // arrive; the pane tree is laid out once, when all of them are in.
    {
        // The braces end the hold before RecalcLayout below; with the holder still alive that call
        // would do nothing.
        cbrowse_frame::HoldLayout hold(m_bHoldLayout);
        CBCT_View* view = new CBCT_View;
        // Stored before the view's window is made, so the destructor also finds a view whose
        // creation failed.
        m_pOwnedView = view;
        if (!view->CreateView(this, AFX_IDW_PANE_FIRST))
            return -1;
        CStringArray captions;
        for (UINT text : {18000u, 18010u, 18023u, 18068u, 18077u})
            captions.Add(CBCT_ApplicationApp::LoadStringData(text));
        const DWORD menuStyle = WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | CBRS_GRIPPER | CBRS_ALIGN_TOP |
                                CBRS_BORDER_BOTTOM | CBRS_SIZE_DYNAMIC;
        // The steps run from left to right and stop at the first failure, so the base class
        // handler is reached only with a loaded menu bar.
        if (!m_pMenuBar->CreateEx(this, menuStyle, CRect(0, 0, 0, 0), 0xE806) ||
            !m_pMenuBar->LoadMenuBar(IDR_BCT_MAINFRAME, captions) || CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // Hidden until the texts are in.
        m_pMenuBar->ShowWindow(SW_HIDE);
        CreateToolBar();
        m_pMenuBar->ShowWindow(SW_SHOW);
    }
    RecalcLayout();
    // The folder is listed once the frame is up, not while it is made.
    PostMessage(WM_BCT_SHOWFIRSTFOLDER, 0, 0);
    return 0;
}

// Requests made during a hold are dropped, not queued, so whoever holds layouts back must ask for
// one afterwards, as OnCreate does.
void CBrowseFrame::RecalcLayout(BOOL notify)
{
    if (!m_bHoldLayout)
        CFrameWnd::RecalcLayout(notify);
}

// Settles on a folder in up to three steps: the last one used, the application's first folder,
// then the standard folder. Title, grid and tree are then brought to the same folder.
LRESULT CBrowseFrame::OnShowFirstFolder(WPARAM, LPARAM)
{
    CBCT_ThumbnailWnd* grid = GetDisplayGrid();
    if (grid == nullptr || grid->m_hWnd == nullptr || m_pApp == nullptr)
        return 0;
    CString folder = m_pApp->m_strLastDir;
    // The last folder may have been deleted or have been on a drive that is no longer there, so it
    // must still exist to be used.
    if (folder.IsEmpty() || ::GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
        folder = m_pApp->GetFirstFolder();
    if (folder.IsEmpty() || ::GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
        folder = CBCT_Calc::GetStanderdFolder();
    // The replacement is stored, because GetCommandFolder and the moves between grids read the
    // current folder from here.
    m_pApp->m_strLastDir = folder;
    ShowFolderInTitle(folder);
    // The display pane lists the last folder as it is made: a listing of
    // thousands of files is not done twice.
    if (CString(grid->GetFolderPath()).CompareNoCase(folder) != 0 || grid->GetFileCount() == 0)
        grid->SetFolderInfo(folder, 0);
    // The tree shows the folder the grid lists; later picks fill the grid.
    if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView()))
        view->GetFileTree().SetDispFolder(folder, nullptr);
    return 0;
}

// Null until the pane tree reaches down to the display pane. The grid is asked for on each call;
// just the pane is cached.
CBCT_ThumbnailWnd* CBrowseFrame::GetDisplayGrid()
{
    CAppDisplay1View* display = GetDisplay1View();
    return display != nullptr ? display->GetGrid() : nullptr;
}

// ---- pane getters: cached once found; null while a link is missing

CWnd* CBrowseFrame::GetAppView()
{
    if (m_pAppView == nullptr && m_pBCTView != nullptr)
        if (CBCT_ViewWnd* wnd = m_pBCTView->GetViewWnd())
            m_pAppView = wnd->GetLeftView();
    return m_pAppView;
}

CAppCtrlView* CBrowseFrame::GetCtrlView()
{
    if (m_pCtrlView == nullptr && m_pBCTView != nullptr)
        if (CBCT_ViewWnd* wnd = m_pBCTView->GetViewWnd())
            m_pCtrlView = wnd->GetRightView();
    return m_pCtrlView;
}

CAppMainWnd* CBrowseFrame::GetAppMainWnd()
{
    if (m_pAppMainWnd == nullptr)
        if (CAppCtrlView* ctrl = GetCtrlView())
            if (ctrl->GetMainWnd()->GetSafeHwnd() != nullptr)
                m_pAppMainWnd = ctrl->GetMainWnd();
    return m_pAppMainWnd;
}

CAppDisplay1View* CBrowseFrame::GetDisplay1View()
{
    if (m_pDisplay1View == nullptr)
        if (CAppMainWnd* main = GetAppMainWnd())
            m_pDisplay1View = main->GetLeftView();
    return m_pDisplay1View;
}

// The right side of the main window, through which the collection and property panes are reached.
CAppDisplay2View* CBrowseFrame::GetDisplay2View()
{
    if (m_pDisplay2View == nullptr)
        if (CAppMainWnd* main = GetAppMainWnd())
            m_pDisplay2View = main->GetRightView();
    return m_pDisplay2View;
}

CAppCollectionView* CBrowseFrame::GetCollectionView()
{
    if (m_pCollectionView == nullptr)
        if (CAppDisplay2View* view = GetDisplay2View())
            m_pCollectionView = view->GetCollectionView();
    return m_pCollectionView;
}

CAppPropertyView* CBrowseFrame::GetPropertyView()
{
    if (m_pPropertyView == nullptr)
        if (CAppDisplay2View* view = GetDisplay2View())
            m_pPropertyView = view->GetPropertyView();
    return m_pPropertyView;
}

// The longest of these chains: it goes back through the collection view, the second display view,
// the main window and the control view to m_pBCTView. One missing link gives null here and leaves
// nothing wrong in the cache.
CWnd* CBrowseFrame::GetColAView()
{
    if (m_pColAView == nullptr)
        if (CAppCollectionView* view = GetCollectionView())
            m_pColAView = view->GetColAView();
    return m_pColAView;
}

CWnd* CBrowseFrame::GetColBView()
{
    if (m_pColBView == nullptr)
        if (CAppCollectionView* view = GetCollectionView())
            m_pColBView = view->GetColBView();
    return m_pColBView;
}

// Called after file commands so the panes show what is now on the disk; does nothing before the
// view has entered itself.
void CBrowseFrame::UpdateThumbnail()
{
    if (m_pBCTView != nullptr)
        m_pBCTView->UpdateThumbnail();
}

// An empty result means there is nowhere to store the position. OnGetMinMaxInfo and OnDestroy then
// skip saving.
CString CBrowseFrame::GetPositionKey()
{
    CString key;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr || !app->GetCommonFolderPath(7, key))
        return CString();
    return key + "\\Position\\MainPosition";
}

BOOL CBrowseFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    // The frame has no Windows menu (the menu bar draws the menus).
    if (cs.hMenu) {
        ::DestroyMenu(cs.hMenu);
        // Cleared because the handle was just destroyed and would otherwise go into the creation
        // of the window.
        cs.hMenu = nullptr;
    }
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // With FWS_ADDTOTITLE set, MFC would write its own document title over the one
    // ShowFolderInTitle sets.
    cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    int edition = m_pApp ? m_pApp->GetEditionType() : -1;
    // Kept as the fixed part of the title, to which ShowFolderInTitle adds the folder. An edition
    // other than 0, 1 or 2, or a missing application, gives an empty title.
    m_strTitle = edition == 1 || edition == 2 ? CBCT_ApplicationApp::LoadStringData(11000)
                 : edition == 0               ? CBCT_ApplicationApp::LoadStringData(11001)
                                              : CString();
    // Windows reads the name through this pointer later, during creation. It points into a member,
    // so the text is still there.
    cs.lpszName = m_strTitle;
    return TRUE;
}

// Without a folder the plain title is shown. Text 11004 serves as a format and must hold two
// string places, the folder first and the plain title second.
void CBrowseFrame::ShowFolderInTitle(const CString& folder)
{
    if (m_hWnd == nullptr)
        return;
    CString title = m_strTitle;
    if (!folder.IsEmpty())
        title.Format(CBCT_ApplicationApp::LoadStringData(11004),
                     static_cast<const char*>(cbrowse_frame::FolderAsNamed(folder)),
                     static_cast<const char*>(m_strTitle));
    // An unchanged title is not set again, which spares the caption a needless repaint.
    CString now;
    GetWindowText(now);
    if (now != title)
        SetWindowText(title);
}

// Sees messages before they are dispatched; returning TRUE swallows them. Alt shortcuts come
// first, then the menu bar, then the base class with its accelerators.
BOOL CBrowseFrame::PreTranslateMessage(MSG* msg)
{
    // WM_SYSKEYDOWN also arrives for F10, or without Alt when no window has the focus, so the
    // state of the Alt keys is asked as well.
    if (msg->message == WM_SYSKEYDOWN &&
        ((::GetAsyncKeyState(VK_LMENU) | ::GetAsyncKeyState(VK_RMENU) | ::GetAsyncKeyState(VK_MENU)) & 0x8000)) {
        CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(GetAppView());
        switch (msg->wParam) {
        case VK_LEFT:
            // The key is swallowed even without a folder pane, so Alt with an arrow does not go on
            // to the menu bar.
            if (pane != nullptr)
                pane->SelectPrevPicture();
            return TRUE;
        case VK_RIGHT:
            if (pane != nullptr)
                pane->SelectNextPicture(1);
            return TRUE;
        case VK_RETURN:
            // Posted, so the command runs through the normal routing to OnToggleProperty after
            // this key has been dealt with.
            PostMessage(WM_COMMAND, ID_FILE_PROPERTIES, 0);
            return TRUE;
        default:
            break;
        }
    }
    // The message is looked at but not swallowed. It still goes on, and OnBatchClosed may clear
    // the same two members again, which changes nothing.
    if (msg->message == WM_BCT_BATCHCLOSED)
        m_pBatchDlg = nullptr, m_hBatchDlg = nullptr;
    if (m_pMenuBar != nullptr && m_pMenuBar->GetSafeHwnd() != nullptr && m_pMenuBar->TranslateFrameMessage(msg))
        return TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
}

// Switches the whole window to a new status. Its bits combine: 1 is the thumbnail list, 2 the
// single picture and 4 the light box, and higher bits such as 0x100 and 0x200 add collection
// panes. The panes change first, then the file list moves, and last the current pane is chosen to
// fit the new layout.
void CBrowseFrame::ChangeStatus(int status)
{
    if (m_pApp == nullptr)
        return;
    // These values are read before any pane changes, since MoveFileList and the choice of the
    // current pane need to know where the switch started.
    const int previous = m_pApp->GetLastBrowseStatus();
    const int mode = m_pApp->GetModeStatus(status);
    const int currentPane = m_pApp->GetBCTCurrentView();
    CAppPropertyView* property = GetPropertyView();
    CAppCollectionView* collection = GetCollectionView();
    // While locked, the size changes the splitter moves cause do not lay
    // these panes out; the frame does it itself below.
    if (property != nullptr)
        property->SetPositionLock(1);
    if (collection != nullptr)
        collection->SetPositionLock(1);
    if (m_pBCTView != nullptr)
        m_pBCTView->SetPositionLock(1);
    // The status goes from the outer panes to the inner ones, so an inner pane is arranged inside
    // a parent that already has its new layout.
    if (m_pBCTView != nullptr)
        if (CBCT_ViewWnd* wnd = m_pBCTView->GetViewWnd())
            wnd->ChangeStatus(status);
    if (CAppCtrlView* ctrl = GetCtrlView())
        ctrl->ChangeStatus(status);
    if (CAppMainWnd* main = GetAppMainWnd())
        main->ChangeStatus(status);
    if (CAppDisplay1View* display = GetDisplay1View())
        display->ChangeStatus(status);
    if (CAppDisplay2View* display2 = GetDisplay2View())
        display2->ChangeStatus(status);
    if (CBrowseFolderPane* folder = dynamic_cast<CBrowseFolderPane*>(GetAppView()))
        folder->ChangeStatus(status);
    if (collection != nullptr)
        collection->ChangeStatus(status, 0);
    if (property != nullptr)
        property->SetPositionLock(0);
    if (collection != nullptr)
        collection->SetPositionLock(0);
    if (m_pBCTView != nullptr) {
        m_pBCTView->SetPositionLock(0);
        m_pBCTView->ChangeStatus(status);
    }
    // Comes after the panes have switched and the locks are gone, so the receiving grid is already
    // in its new layout.
    MoveFileList(status, previous);

    const int state = BrowseBaseState(status);
    const bool collectionState = state == 8 || state == 0x10;
    // Bit 1 of mode decides whether the property view is shown, as the ShowWindow call below also
    // tells. Its position is set up only outside the two collection states.
    if (!collectionState && (mode & 1)) {
        if (property != nullptr)
            property->InitPosition();
        if (state == 2)
            m_pApp->SetBCTCurrentView(7);
    } else if (currentPane == 4 && !(mode & 1)) {
        // Pane 4 was current but the new layout hides the property view, so another pane takes
        // over: status 1 gives 0, 0x102 gives 2, 0x202 gives 3 and anything else gives 5.
        m_pApp->SetBCTCurrentView((status & 1)                       ? 0
                                  : (status & 2) && (status & 0x100) ? 2
                                  : (status & 2) && (status & 0x200) ? 3
                                                                     : 5);
    } else if ((status & 2) && (status & 0x100)) {
        m_pApp->SetBCTCurrentView(2);
    } else if ((status & 2) && (status & 0x200)) {
        m_pApp->SetBCTCurrentView(3);
    } else if ((status & 2) && currentPane != 5 && currentPane != 7) {
        // The single picture takes the focus from a pane its layout hides
        // (the thumbnail list, the folder tree, the light box): the keys
        // then reach the picture, not whichever control the hidden pane
        // left the focus to.
        m_pApp->SetBCTCurrentView(7);
    }
    if (property != nullptr) {
        // In the collection states the lock is put back on, so size changes do not lay the
        // property view out there.
        property->SetPositionLock(collectionState ? 1 : 0);
        if (property->GetSafeHwnd() != nullptr)
            property->ShowWindow((mode & 1) ? SW_SHOW : SW_HIDE);
    }
    Invalidate();
}

// The display grid holds the file list in the thumbnail layout, the folder pane's grid in the
// light box and in the plain single picture. Going from 1 to 4 moves the list to the folder pane,
// and from 4 to 1 moves it back. A single picture with one of the 0x700 bits leaves the list where
// it is, so returning from it only needs a sort.
void CBrowseFrame::MoveFileList(int status, int previous)
{
    CBrowseFolderPane* folderPane = dynamic_cast<CBrowseFolderPane*>(GetAppView());
    CBCT_ThumbnailWnd* display = GetDisplayGrid();
    CBCT_ThumbnailWnd* folder = folderPane != nullptr ? folderPane->GetFolderGrid() : nullptr;
    if (display == nullptr || display->GetSafeHwnd() == nullptr || folder == nullptr ||
        folder->GetSafeHwnd() == nullptr)
        return;
    const CString current = m_pApp->m_strLastDir;
    const bool prevSingleBare = (previous & 2) && !(previous & 0x700);
    const bool prevSingleArea = (previous & 2) && (previous & 0x700);
    if (status & 1) {
        if (prevSingleBare || (previous & 4)) {
            // A grid with an empty folder path holds a list that no folder can supply again, so
            // its entries must be carried over one by one.
            if (folder->GetFolderPath().IsEmpty()) {
                // A search result: the records travel with the paths.
                MoveGridList(folder, display);
            } else if (!current.IsEmpty()) {
                // The same folder is read anew; after a change in the tree
                // the list is only sorted again.
                MoveFolderList(folder, display, current, GetTreeFolder().CompareNoCase(current) == 0 ? 1 : 2);
            }
        } else if (prevSingleArea) {
            display->UpdateSort();
        }
        return;
    }
    const bool singleBare = (status & 2) && !(status & 0x700);
    // Any other target layout takes no list, so both grids stay as they are.
    if (!(singleBare || (status & 4)))
        return;
    // The list is already in the folder pane when the previous layout had none of these bits, for
    // example from 2 to 4. It then only has to bring its current item into view.
    if (!(previous & (1 | 8 | 0x10))) {
        if ((status & 4) && status != previous)
            ShowCurrentItem(folder);
        return;
    }
    if (display->GetFolderPath().IsEmpty()) {
        // Has to run before MoveGridList, which empties the display grid.
        display->CreateClassDataFileSearch();
        MoveGridList(display, folder);
        folderPane->SetStripFolderText(CBCT_ApplicationApp::LoadStringData(10220));
    } else if (!current.IsEmpty()) {
        MoveFolderList(display, folder, current, 0);
        folderPane->SetStripFolderText(current);
    }
}

// Moves a list that belongs to a folder: the target lists the folder itself and takes over
// selection and thumbnails. The value of refresh says what follows the listing: 1 updates the
// files, 2 only sorts, 0 does neither.
void CBrowseFrame::MoveFolderList(CBCT_ThumbnailWnd* source, CBCT_ThumbnailWnd* target, const CString& current,
                                  int refresh)
{
    // The source's class marks are written before its list goes.
    CStringArray selected;
    source->CreateClassDataFile(CString());
    // Copied now, because the selection goes with the source's list at the end.
    source->GetSelectedFiles(&selected);
    target->SetFolderInfo(current, 0);
    if (refresh == 1)
        target->UpdateFiles(1);
    else if (refresh == 2)
        target->UpdateSort();
    // The pictures made and the Exif values read for the source come along:
    // a switch of view makes and reads none of them again.
    (void)target->TakeThumbnailsFrom(source);
    // The selection can be set only after the target has its items. The source is emptied after
    // that, since TakeThumbnailsFrom still needs what it holds.
    cbrowse_frame::SelectPaths(target, selected);
    source->DeleteFiles(nullptr, 0);
    ShowCurrentItem(target);
}

// Moves a list without a folder. Paths, records and selection are copied out of the source, the
// source is emptied, and the target is then filled from the copies.
void CBrowseFrame::MoveGridList(CBCT_ThumbnailWnd* source, CBCT_ThumbnailWnd* target)
{
    CStringArray paths, selected;
    std::vector<std::unique_ptr<CBCT_FileData>> records;
    // The item pointers are used under the lock because the grid's worker shares the list. Only
    // copied strings leave this stretch.
    source->LockList();
    for (int i = 0; i < source->GetFileCount(); ++i) {
        OvkNFileData* item = source->GetFileData(i);
        // An entry without data still adds an empty path, which keeps path i in line with item i
        // for the fetch below.
        paths.Add(item != nullptr ? item->m_strPath : CString());
        if (item == nullptr)
            continue;
        if (item->m_bSelected)
            selected.Add(item->m_strPath);
    }
    source->UnlockList();
    // Index k of the list is path k: the list only changes on this thread.
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        auto record = std::make_unique<CBCT_FileData>();
        // A failed fetch leaves null in its slot instead of closing the gap: if the second of
        // three fails, the list is r0, null, r2, and each record still belongs to its path.
        if (!source->GetBCTFileData(record.get(), static_cast<int>(i)))
            record.reset();
        records.push_back(std::move(record));
    }
    source->DeleteFiles(nullptr, 0);
    // The empty folder path marks the target as holding a loose list, which MoveFileList looks for
    // on the way back.
    target->SetFolderInfo(CString(), 0);
    target->AddFiles(&paths, 0);
    // Records are handed over by path rather than by index, so the target may arrange its items in
    // another order.
    for (INT_PTR i = 0; i < paths.GetSize(); ++i)
        if (records[static_cast<size_t>(i)] != nullptr)
            target->SetBCTFileData(paths[i], records[static_cast<size_t>(i)].get(), 0);
    cbrowse_frame::SelectPaths(target, selected);
    ShowCurrentItem(target);
}

// The folder selected in the tree, or empty without a tree or a selection. MoveFileList compares
// it with the current folder: if they are equal the list is updated from the disk, otherwise it is
// just sorted.
CString CBrowseFrame::GetTreeFolder()
{
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    if (view == nullptr || view->GetFileTree().GetSafeHwnd() == nullptr)
        return CString();
    const HTREEITEM item = TreeView_GetSelection(view->GetFileTree().GetSafeHwnd());
    return item != nullptr ? view->GetFileTree().GetFullPath(item) : CString();
}

void CBrowseFrame::ShowCurrentItem(CBCT_ThumbnailWnd* grid)
{
    const int item = grid->GetCurrentItem();
    // An empty list, or a current item beyond its end, leaves focus and scroll position alone. The
    // grid itself must not be null.
    if (item < 0 || item >= grid->GetFileCount())
        return;
    grid->SetFocusItem(item);
    grid->EnsureFocusVisible(TRUE, TRUE);
}

BOOL CBrowseFrame::IsBatchDlgOpen() const
{
    // The handle, not the object: the dialog deletes itself with its window.
    return m_pBatchDlg != nullptr && m_hBatchDlg != nullptr && ::IsWindow(m_hBatchDlg);
}

LRESULT CBrowseFrame::OnBatchClosed(WPARAM, LPARAM)
{
    m_pBatchDlg = nullptr;
    m_hBatchDlg = nullptr;
    return 0;
}

BOOL CBrowseFrame::IsCaptureWndOpen() const
{
    return m_pApp && m_pApp->IsEnableCaptureWnd();
}

// Arms the position saving in OnGetMinMaxInfo again. Leaving the minimised state clears the first
// flag, while only a normal frame, neither minimised nor maximised, clears the second, so the next
// switch away from normal size is stored once more.
void CBrowseFrame::OnSize(UINT type, int cx, int cy)
{
    if (!IsIconic())
        m_bIconicSeen = 0;
    if (!IsIconic() && !IsZoomed())
        m_bPositionSaved = 0;
    CFrameWnd::OnSize(type, cx, cy);
}

// Sets the smallest size and, as a side effect, stores the position once when the frame is
// minimised or maximised. OnDestroy covers a frame that ends at normal size.
void CBrowseFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    using namespace cbrowse_frame;
    const BOOL iconic = IsIconic();
    const BOOL zoomed = IsZoomed();
    // The key is only looked up for a minimised or maximised frame: the
    // message comes many times while a normal frame is dragged or sized.
    const CString keyName = iconic || zoomed ? GetPositionKey() : CString();
    HKEY key = nullptr;
    if (!keyName.IsEmpty() && RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                              nullptr) == ERROR_SUCCESS) {
        RECT rect;
        ::GetWindowRect(m_hWnd, &rect);
        // A maximised frame writes its rectangle with Max 1, and the saved flag then stops
        // repeated messages from writing again. If the frame was minimised before and is now
        // maximised, only Max is written and the stored rectangle is kept.
        if (!m_bIconicSeen) {
            if (!m_bPositionSaved)
                WriteRect(key, rect, zoomed ? 1 : 0);
        } else if (zoomed) {
            WriteDword(key, "Max", 1);
        }
        if (iconic)
            m_bIconicSeen = 1;
        m_bPositionSaved = 1;
        RegCloseKey(key);
    }
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMinTrackSize.y = kMinTrackHeight;
    // Passes on the message being handled, whose structure already carries the limits set above.
    Default();
}

// Three things come before the real close: running reads put it off, filled collections need the
// user's consent, and an open batch dialog is destroyed first.
void CBrowseFrame::OnClose()
{
    if (m_pApp && m_pApp->IsThreadRun()) {
        // The reads are aborted and the folder pane closes the frame again
        // when the last one ends.
        m_pApp->m_bCloseRequest = 1;
        return;
    }
    if (m_pApp && (m_pApp->m_CollectionA.GetSize() > 0 || m_pApp->m_CollectionB.GetSize() > 0)) {
        if (CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40018), MB_YESNO | MB_ICONWARNING) ==
            IDNO)
            return;
        // Emptied once the user has agreed, so closing again does not ask a second time.
        m_pApp->m_CollectionA.RemoveAll();
        m_pApp->m_CollectionB.RemoveAll();
    }
    if (IsBatchDlgOpen())
        ::DestroyWindow(m_hBatchDlg);  // the dialog deletes itself
    CFrameWnd::OnClose();
}

void CBrowseFrame::OnDestroy()
{
    using namespace cbrowse_frame;
    // The grid's worker lets go of its records while the application is
    // whole; the grid's window goes with the frame's children.
    if (CBCT_ThumbnailWnd* grid = GetDisplayGrid())
        grid->StopThumbnails();
    // Has to happen while the tool bar still has its window.
    if (m_wndToolBar.GetSafeHwnd() != nullptr)
        SaveBarState(kBarStateProfile);
    // Only a normal frame is stored here. The rectangle of a minimised or maximised one would
    // replace the normal position, and OnGetMinMaxInfo looks after those states.
    if (!IsIconic() && !IsZoomed()) {
        CString keyName = GetPositionKey();
        HKEY key = nullptr;
        if (!keyName.IsEmpty() && RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                  &key, nullptr) == ERROR_SUCCESS) {
            RECT rect;
            ::GetWindowRect(m_hWnd, &rect);
            WriteRect(key, rect, 0);
            RegCloseKey(key);
        }
    }
    Default();
    // The application's pointer is cleared only if it still names this frame, so a different
    // browse window entered there is left in place.
    if (m_pApp && m_pApp->GetBrowseWnd() == this)
        m_pApp->SetBrowseWnd(nullptr, 1);
}

// Creating the CPaintDC marks the area as painted even though nothing is drawn; without it Windows
// would send WM_PAINT over and over.
void CBrowseFrame::OnPaint()
{
    // The view covers the client area; the tool bar is redrawn over it.
    CPaintDC dc(this);
    if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_TOOLBAR))
        ::InvalidateRect(bar, nullptr, TRUE);
}

// TRUE reports the background as erased. The view covers the client area, so filling it first
// would only cause flicker.
BOOL CBrowseFrame::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// Carries out a switch of mode that was left pending in the application: kind 1 goes to browsing a
// folder, kind 2 to viewing a file in a folder. Any other kind just clears the request.
LRESULT CBrowseFrame::OnInitialView(WPARAM, LPARAM)
{
    if (m_pApp == nullptr)
        return 0;
    // The request is copied and cleared before it is carried out, so a new one entered during the
    // switch is not wiped out afterwards.
    const int kind = m_pApp->m_nPendingSwitch;
    const CString folder = m_pApp->m_strPendingFolder;
    const CString file = m_pApp->m_strPendingFile;
    m_pApp->m_nPendingSwitch = 0;
    m_pApp->m_strPendingFolder.Empty();
    m_pApp->m_strPendingFile.Empty();
    if (kind == 1)
        m_pApp->ChangeBrowseMode(folder);
    else if (kind == 2)
        m_pApp->ChangeViewMode(folder, file);
    return 0;
}

// Turns an arriving device into a command: wParam 1 or 2 starts an import, 3 opens the capture
// window. The message's own number is returned in each case, also when nothing was started.
LRESULT CBrowseFrame::OnDeviceArrival(WPARAM wParam, LPARAM lParam)
{
    const LONG_PTR value = static_cast<LONG_PTR>(lParam);
    if (m_pApp == nullptr)
        return WM_BCT_DEVICEARRIVAL;
    if (wParam == 1 || wParam == 2) {
        // A device that arrives during an import is ignored, and the start values of the running
        // one stay untouched.
        if (!m_bImportRunning) {
            m_pApp->m_nStartMode = static_cast<int>(wParam);
            // The value is a drive index: 0 gives "A:\" and 4 gives "E:\". Outside 0 to 25 the
            // start path keeps what it had.
            if (value >= 0 && value < 26)
                m_pApp->m_strStartPath.Format("%c:\\", static_cast<char>('A' + value));
            // Posted, so the sender does not wait for the import. Mode and path are set first and
            // are in place when the command runs.
            PostMessage(WM_COMMAND, ID_TOOLS_IMPORT, 0);
        }
    } else if (wParam == 3) {
        if (!IsCaptureWndOpen()) {
            m_pApp->m_nStartMode = 3;
            // Here the path carries the number as text, so 2 becomes "2"; a negative value leaves
            // the path unchanged.
            if (value >= 0)
                m_pApp->m_strStartPath.Format("%d", static_cast<int>(value));
            PostMessage(WM_COMMAND, ID_TOOLS_CAPTURE_WINDOW, 0);
        }
    }
    return WM_BCT_DEVICEARRIVAL;
}

// The entries in the message map are still needed: without them CFrameWnd's own handler for these
// two ids would show and hide the bars.
void CBrowseFrame::OnBarCommand()
{
    // The standard tool bar and status bar toggles do nothing here; the
    // tool bar has its own command.
}
