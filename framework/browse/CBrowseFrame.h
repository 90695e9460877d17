#ifndef CORVANE_CBROWSEFRAME_H
#define CORVANE_CBROWSEFRAME_H
// The browse frame: the top-level window of the browse side. It holds the
// form view CBCT_View (with the whole pane tree), reaches every pane through
// cached getters, keeps its position in the registry, pushes browse status
// changes down the tree and takes the frame interface's keys.
#include "AppRes.h"
#include "CBCT_Menu.h"
#include "CBCT_ToolBar.h"
#include "CMenuBarEx.h"
#include "CTalFrame.h"

#include "afx.h"

class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;
class CBCT_View;
class CAppCtrlView;
class CAppMainWnd;
class CAppDisplay1View;
class CAppDisplay2View;
class CAppCollectionView;
class CAppPropertyView;
class CAppColAView;
class CAppColBView;
class CAppImageWnd;
class CDlgAppFullscreen;

// Posted by the frame to itself: list the first folder in the grid.
#define WM_BCT_SHOWFIRSTFOLDER (WM_USER + 208)
// The batch dialog is gone (posted to its owner).
#define WM_BCT_BATCHCLOSED (WM_USER + 107)
// The outside camera and card detection: wParam 1 or 2 a card on drive
// lParam (0 = A), 3 the camera number lParam.
#define WM_BCT_DEVICEARRIVAL (WM_USER + 300)

// The profile name of the tool bar's docking state (CFrameWnd::SaveBarState).
constexpr char kBarStateProfile[] = "ToolBar\\MainToolBar";

class CBrowseFrame : public CFrameWnd, public CTalFrame {
    DECLARE_DYNCREATE(CBrowseFrame)
    DECLARE_MESSAGE_MAP()
public:
    CBrowseFrame();
    ~CBrowseFrame() override;

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    // The browse key map: WM_KEYDOWN only; other messages go on (handled
    // FALSE, answer FALSE).
    BOOL PrePreTranslateMessage(MSG* msg, BOOL* handled) override;

    // Pushes a browse status to every pane (none yet).
    void ChangeStatus(int status);
    BOOL IsBatchDlgOpen() const;
    BOOL IsCaptureWndOpen() const;
    CBCT_View* GetBCTView() { return m_pBCTView; }
    CWnd* GetAppView();
    CAppCtrlView* GetCtrlView();
    CAppMainWnd* GetAppMainWnd();
    CAppDisplay1View* GetDisplay1View();
    CAppDisplay2View* GetDisplay2View();
    CAppCollectionView* GetCollectionView();
    CAppPropertyView* GetPropertyView();
    // Collection A and B panes (the cache may be set to stand-in panes).
    CWnd* GetColAView();
    CWnd* GetColBView();
    // Refreshes the browse window after file operations.
    void UpdateThumbnail();
    BOOL PreTranslateMessage(MSG* msg) override;
    // Places the bars and the form view; nothing while the frame is being
    // made (its bars and panes are laid out once when they all exist).
    void RecalcLayout(BOOL notify = TRUE) override;

    // The registry key of the window position (under HKEY_CURRENT_USER).
    static CString GetPositionKey();

    // ---- menus and tool bar
    // The registry key of the tool bar's layout and icon size.
    static CString GetToolBarKey();
    // Sets every menu item's text from the text library and applies the
    // edition's differences.
    void SetMenuTexts();
    // New status 1 (0x401 with the shortcut area) with the collection area
    // toggled.
    void ToggleCollectionArea();
    CBCT_ToolBar* GetToolBar() { return m_wndToolBar.GetSafeHwnd() != nullptr ? &m_wndToolBar : nullptr; }
    CMenuBarEx* GetMenuBar() { return m_pMenuBar; }
    // What draws the entries of the bar's drop-downs (owner-drawn).
    const CBCT_Menu* GetMenuDrawer() const { return m_pMenu; }
    const CStringArray& GetButtonTexts() const { return m_arrButtonText; }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // ---- key map (CBrowseFrameKeys.cpp)
    // The pane Tab (forward) or Shift+Tab moves to from a pane, for the
    // browse status and whether the property pane is shown; -1 stays.
    static int NextPaneByTab(int pane, int status, BOOL property, BOOL backward);
    // Enter in the thumbnail list on exactly one selected folder: the tree
    // shows it (TRUE); FALSE when the selection is anything else.
    BOOL OpenSelectedFolder();
    // A or B: the picture(s) the state points at into collection A (0) or
    // B (1); the full-screen window adds its own picture.
    void AddToCollection(int which, CDlgAppFullscreen* fullscreen);

    // ---- commands that open dialogs or drive the image windows
    // (CBrowseFrameDialogs.cpp)
    // The modeless batch dialog (template 289), replacing an open one.
    void OpenBatchDlg();
    // The selected files to the raw development dialog; the first missing
    // file (text 40067) or the first not of extension "trf" (40092) stops it.
    void DevelopRaw();
    // The camera-card import dialog; an automatic start (start mode set) is
    // dropped while the import runs or a modal dialog is up.
    void ImportPictures();
    // The display pane's selection to the save-and-convert dialog.
    void ConvertFiles();
    void OpenSearch();
    void OpenPrint();
    void OpenMail();
    void OpenOptions();
    // The folder pane opens the full-screen window on the picture the
    // browse status points at.
    void ShowFullscreen();
    // The full-screen window while it is visible, else null.
    CDlgAppFullscreen* GetVisibleFullscreen();
    // The image window zoom commands act on: the full-screen window's, else
    // the single image's, else the current light-box pane's; null for none.
    CAppImageWnd* GetZoomTarget();
    void ZoomIn();
    void ZoomOut();
    void ZoomActual();
    void ZoomFit();
    // 0 normal, 1 zoom in, 2 zoom out, 3 scroll.
    void SetMouseMode(int mode);
    // The help topic of the browse status (2040, 2050, 2060, 2210, 2211).
    static int HelpTopic(int status);
    void OpenHelp();
    // The update address: texts 17000-17002 and 17003 (full editions) or
    // 17005 (viewer).
    static CString GetUpdateAddress(int edition);
    // Opens a web address with the shell's "open" verb; tests replace the
    // opener (null restores the shell).
    typedef void (*UrlOpener)(CWnd* owner, const CString& address);
    static void SetUrlOpenerForTest(UrlOpener opener);
    void OpenAddress(const CString& address);

    // ---- file operations (CBrowseFileOps.cpp)
    // Creates "<parent>\<name>", else "<name> (2)", "(3)", ... while the
    // name exists; any other failure stops: empty answer, *error the
    // system's code.
    static CString MakeNumberedFolder(CString parent, const CString& name, DWORD* error);
    // The first of "<parent>\<name>", "<name>(1)", "(2)", ... not on disk.
    static CString FreeSubfolderPath(CString parent, const CString& name);
    // A new file name is a plain name: no path separator or colon, not "."
    // or "..", none of the characters names may not hold.
    static BOOL IsValidNewName(const CString& name);
    // The grid commands act on: a collection grid while its pane is current,
    // else the display pane's grid (thumbnail list) or the folder pane's.
    CBCT_ThumbnailWnd* GetCommandGrid();
    // The folder the new-folder command works in (the tree's, else the
    // shown folder).
    CString GetCommandFolder();
    int CreateNewFolder();
    int MoveToNewFolder();
    // Deletes what the current pane points at: a focused shortcut list's
    // entry or the folder tree's folder (thumbnail list), empties the
    // current light-box pane (light box with its panes current), takes the
    // selection out of a collection, or deletes the selected files (asking
    // first when they are in a light-box pane or a collection). Nonzero
    // when something was done and a deletion succeeded.
    int DeleteSelection(int recycle);
    // Whether the folder pane's shortcut list has the focus.
    BOOL IsShortcutListFocused();
    int RenameSelection();
    int BatchRename();
    int RotateSelection(int angle);
    // Renames each path to its new plain name in its own folder; refuses
    // (with a message) a bad name, leaving every file as it was. Answers
    // the number renamed.
    int RenameFiles(const CStringArray& paths, const CStringArray& names);

    // The display pane's grid (null before the panes exist).
    CBCT_ThumbnailWnd* GetDisplayGrid();

    CBCT_View* m_pBCTView = nullptr;  // not owned; the view enters itself here
    CWnd* m_pBatchDlg = nullptr;      // not owned; the dialog deletes itself
    HWND m_hBatchDlg = nullptr;       // its window: the object is gone once this is no window
    int m_bIconicSeen = 0;
    int m_bPositionSaved = 0;
    int m_bImportRunning = 0;
    CWnd* m_pColAView = nullptr;  // cached panes, not owned
    CWnd* m_pColBView = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg LRESULT OnShowFirstFolder(WPARAM, LPARAM);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    afx_msg LRESULT OnDeviceArrival(WPARAM, LPARAM);
    afx_msg LRESULT OnBatchClosed(WPARAM, LPARAM);
    afx_msg void OnBarCommand();
    afx_msg LRESULT OnToolBarIconSize(WPARAM size, LPARAM);
    afx_msg LRESULT OnInitMenuPopupMsg(WPARAM menu, LPARAM info);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    // Steps 4 to 12 of the creation: the tool bar and the saved state.
    void CreateToolBar();
    void SetDefaultButtons();
    // ---- commands (CBrowseFrameCmds.cpp)
    void SetThumbSize(int index);
    afx_msg void OnNewFolder();
    afx_msg void OnMoveToNewFolder();
    afx_msg void OnRename();
    afx_msg void OnBatchRename();
    afx_msg void OnDeleteFiles();
    afx_msg void OnToggleProperty();
    afx_msg void OnCloseCommand();
    afx_msg void OnRotateRight();
    afx_msg void OnRotateLeft();
    afx_msg void OnRotate180();
    afx_msg void OnViewStatus(UINT id);
    afx_msg void OnShortcutArea();
    afx_msg void OnCollectionArea();
    afx_msg void OnRefresh();
    afx_msg void OnToggleToolBar();
    afx_msg void OnCustomizeToolBar();
    afx_msg void OnThumbSize(UINT id);
    afx_msg void OnModeBit(UINT id);
    afx_msg void OnSortType(UINT id);
    afx_msg void OnSortWay(UINT id);
    afx_msg void OnPrevPicture();
    afx_msg void OnNextPicture();
    afx_msg void OnUpdateFileSelected(CCmdUI* ui);
    afx_msg void OnUpdateMoveToNewFolder(CCmdUI* ui);
    afx_msg void OnUpdateProperty(CCmdUI* ui);
    afx_msg void OnUpdateViewStatus(CCmdUI* ui);
    afx_msg void OnUpdateShortcutArea(CCmdUI* ui);
    afx_msg void OnUpdateCollectionArea(CCmdUI* ui);
    afx_msg void OnUpdateToolBar(CCmdUI* ui);
    afx_msg void OnUpdatePrevNext(CCmdUI* ui);
    afx_msg void OnUpdateThumbSize(CCmdUI* ui);
    afx_msg void OnUpdateModeBit(CCmdUI* ui);
    afx_msg void OnUpdateSort(CCmdUI* ui);
    afx_msg void OnUpdateRename(CCmdUI* ui);
    afx_msg void OnUpdateDelete(CCmdUI* ui);
    afx_msg void OnUpdateEditFrame(CCmdUI* ui);
    afx_msg void OnUpdateCut(CCmdUI* ui);
    afx_msg void OnUpdateCopy(CCmdUI* ui);
    afx_msg void OnUpdateCopyPicture(CCmdUI* ui);
    afx_msg void OnUpdatePaste(CCmdUI* ui);
    afx_msg void OnUpdateZoom(CCmdUI* ui);
    afx_msg void OnUpdateNormalMouse(CCmdUI* ui);
    afx_msg void OnUpdateRawOnly(CCmdUI* ui);
    afx_msg void OnUpdateNarrowing(CCmdUI* ui);
    afx_msg void OnUpdateClassFilter(CCmdUI* ui);
    // ---- dialog and image-window commands (CBrowseFrameDialogs.cpp)
    afx_msg void OnAutoUpdate();
    afx_msg void OnWebPage();
    afx_msg void OnFirmwareUpdate();
    afx_msg void OnVersion();
    afx_msg void OnEditFrame();
    afx_msg void OnCaptureFrame();
    afx_msg void OnSendApplication();
    afx_msg void OnCut();
    afx_msg void OnCopy();
    afx_msg void OnCopyPicture();
    afx_msg void OnPaste();
    afx_msg void OnSelectAll();
    afx_msg void OnMouseMode(UINT id);
    afx_msg void OnRawOnly();
    afx_msg void OnNarrowing();
    afx_msg void OnClassFilter(UINT id);
    // Paste is refused while the folder tree shows its search result.
    BOOL HasSearchResultItem();
    // Whether the folder tree may act on its selected folder (rename, cut,
    // delete with the tree current).
    BOOL IsTreeFolderValid();
    // Runs the update handlers of a popup's items.
    void UpdatePopupItems(HMENU popup);
    // The text index (m_arrButtonText) of a command's tool tip, -1 none.
    int ToolTipIndex(UINT command) const;
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    // Moves the file list between the display pane's grid and the folder
    // pane's grid for a status change.
    void MoveFileList(int status, int previous);
    // Moves every path of the source grid with its selection and its file
    // record to the target grid, which shows no folder; the source is
    // emptied.
    void MoveGridList(CBCT_ThumbnailWnd* source, CBCT_ThumbnailWnd* target);
    // Moves the shown folder with its selection from the source grid to the
    // target grid, then re-reads (refresh 1) or re-sorts (2) the target; the
    // source is emptied.
    void MoveFolderList(CBCT_ThumbnailWnd* source, CBCT_ThumbnailWnd* target, const CString& current, int refresh);
    // The folder tree's selected path (empty without the tree).
    CString GetTreeFolder();
    // Scrolls the grid to its current item when it has one.
    static void ShowCurrentItem(CBCT_ThumbnailWnd* grid);

    CBCT_Menu* m_pMenu;  // owned
    CBCT_ToolBar m_wndToolBar;
    CMenuBarEx* m_pMenuBar;  // owned
    CStringArray m_arrButtonText;
    CBCT_ApplicationApp* m_pApp;        // not owned
    CBCT_View* m_pOwnedView = nullptr;  // owned: deleted with the frame object
    CWnd* m_pAppView = nullptr;         // cached panes, not owned
    CAppDisplay1View* m_pDisplay1View = nullptr;
    CAppDisplay2View* m_pDisplay2View = nullptr;
    CAppCtrlView* m_pCtrlView = nullptr;
    CAppCollectionView* m_pCollectionView = nullptr;
    CAppPropertyView* m_pPropertyView = nullptr;
    CAppMainWnd* m_pAppMainWnd = nullptr;
    BOOL m_bHoldLayout = FALSE;  // set while OnCreate makes the bars and panes
};

#endif
