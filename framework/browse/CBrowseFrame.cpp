#include "CBrowseFrame.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_ThumbnailWnd.h"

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
END_MESSAGE_MAP()

namespace {

const int kMinTrackWidth = 800;
const int kMinTrackHeight = 572;

void WriteDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void WriteRect(HKEY key, const RECT& rect, DWORD maximised)
{
    WriteDword(key, "Left", static_cast<DWORD>(rect.left));
    WriteDword(key, "Top", static_cast<DWORD>(rect.top));
    WriteDword(key, "Right", static_cast<DWORD>(rect.right));
    WriteDword(key, "Bottom", static_cast<DWORD>(rect.bottom));
    WriteDword(key, "Max", maximised);
}

}  // namespace

CBrowseFrame::CBrowseFrame() : m_pApp(CBCT_ApplicationApp::GetApp()) { }

CBrowseFrame::~CBrowseFrame()
{
    delete m_pAppView;
    delete m_pDisplayGrid;
}

CWnd* CBrowseFrame::GetAppView()
{
    return m_pAppView != nullptr && m_pAppView->GetSafeHwnd() != nullptr ? m_pAppView : nullptr;
}

void CBrowseFrame::LayoutSlice(int cx, int cy)
{
    // The application view on the left at the browse pane width, the grid
    // beside it.
    int left = 0;
    if (m_pAppView != nullptr && m_pAppView->GetSafeHwnd() != nullptr) {
        left = m_pApp != nullptr ? m_pApp->m_nFolderWidth[0] : 250;
        if (left < 0 || left > cx / 2)
            left = cx / 2;
        m_pAppView->MoveWindow(0, 0, left, cy, TRUE);
    }
    if (m_pDisplayGrid != nullptr && m_pDisplayGrid->m_hWnd != nullptr)
        m_pDisplayGrid->MoveWindow(left, 0, cx - left, cy, TRUE);
}

int CBrowseFrame::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The display pane's grid (role 0) on the first folder.
    CBCT_ThumbnailWnd* grid = new CBCT_ThumbnailWnd;
    grid->SetThumbFeather(0);
    if (!grid->CreateGrid(this, kDisplayGridId, FALSE)) {
        delete grid;
        return 0;
    }
    m_pDisplayGrid = grid;
    grid->SetBCTThumbSize(0, 0);
    grid->InitBCTThumb();
    CBCT_ApplicationView* view = new CBCT_ApplicationView;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (view->CreateView(this, CRect(0, 0, 250, client.bottom), kAppViewId))
        m_pAppView = view;
    else
        delete view;
    LayoutSlice(client.right, client.bottom);
    // The folder is listed once the frame is up, not while it is made.
    PostMessage(WM_BCT_SHOWFIRSTFOLDER, 0, 0);
    return 0;
}

LRESULT CBrowseFrame::OnShowFirstFolder(WPARAM, LPARAM)
{
    if (m_pDisplayGrid == nullptr || m_pDisplayGrid->m_hWnd == nullptr)
        return 0;
    CString folder = m_pApp != nullptr ? m_pApp->GetFirstFolder() : CString();
    if (folder.IsEmpty() || ::GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
        folder = CBCT_Calc::GetStanderdFolder();
    m_pDisplayGrid->SetFolderInfo(folder, 0);
    if (m_pAppView != nullptr && m_pApp != nullptr) {
        // The tree shows the folder the grid lists; later picks fill the grid.
        m_pApp->m_strLastDir = folder;
        m_pAppView->GetFileTree().SetDispFolder(folder, nullptr);
    }
    return 0;
}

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
        cs.hMenu = nullptr;
    }
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    int edition = m_pApp ? m_pApp->GetEditionType() : -1;
    m_strTitle = edition == 1 || edition == 2 ? CBCT_ApplicationApp::LoadStringData(11000)
                 : edition == 0               ? CBCT_ApplicationApp::LoadStringData(11001)
                                              : CString();
    cs.lpszName = m_strTitle;
    return TRUE;
}

BOOL CBrowseFrame::PrePreTranslateMessage(MSG*, BOOL* handled)
{
    // The key map comes with the frame's commands; until then every key goes
    // on to the window under the cursor.
    *handled = FALSE;
    return FALSE;
}

void CBrowseFrame::ChangeStatus(int) { }

BOOL CBrowseFrame::IsBatchDlgOpen() const
{
    return m_pBatchDlg && ::IsWindow(m_pBatchDlg->GetSafeHwnd());
}

BOOL CBrowseFrame::IsCaptureWndOpen() const
{
    return m_pApp && m_pApp->IsEnableCaptureWnd();
}

void CBrowseFrame::OnSize(UINT type, int cx, int cy)
{
    if (!IsIconic())
        m_bIconicSeen = 0;
    if (!IsIconic() && !IsZoomed())
        m_bPositionSaved = 0;
    Default();
    (void)type;
    if (cx > 0 && cy > 0)
        LayoutSlice(cx, cy);
}

void CBrowseFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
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
    Default();
}

void CBrowseFrame::OnClose()
{
    if (m_pApp && (m_pApp->m_CollectionA.GetSize() > 0 || m_pApp->m_CollectionB.GetSize() > 0)) {
        if (CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40018), MB_YESNO | MB_ICONWARNING) ==
            IDNO)
            return;
        m_pApp->m_CollectionA.RemoveAll();
        m_pApp->m_CollectionB.RemoveAll();
    }
    if (IsBatchDlgOpen())
        m_pBatchDlg->DestroyWindow();
    CFrameWnd::OnClose();
}

void CBrowseFrame::OnDestroy()
{
    // The grid's worker lets go of its records while the application is
    // whole; the grid's window goes with the frame's children.
    if (m_pDisplayGrid != nullptr)
        m_pDisplayGrid->StopThumbnails();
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
    if (m_pApp && m_pApp->GetBrowseWnd() == this)
        m_pApp->SetBrowseWnd(nullptr, 1);
}

void CBrowseFrame::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Until the panes come, the client shows the product title on the
    // display pane's grey.
    HBRUSH grey = ::CreateSolidBrush(RGB(105, 105, 105));
    ::FillRect(dc.m_hDC, &client, grey);
    ::DeleteObject(grey);
    ::SetBkMode(dc.m_hDC, TRANSPARENT);
    ::SetTextColor(dc.m_hDC, RGB(255, 255, 255));
    ::DrawTextA(dc.m_hDC, m_strTitle, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

BOOL CBrowseFrame::OnEraseBkgnd(CDC*)
{
    return TRUE;
}
