#ifndef CORVANE_CBCT_APPLICATIONVIEW_H
#define CORVANE_CBCT_APPLICATIONVIEW_H
// The application view: the browse window's folder pane (folder tree and
// folder shortcuts) and, by the browse status, the light box (the strip
// grid and four image panes). It turns file paths into pictures for the
// light-box panes, the view image (pane 4, shown by the display pane) and
// the full-screen window (pane 5): full reads at once, raw files first from
// a quick reduced read and then from a background read of the application
// object. Interface thread only; the one input from another thread is
// WM_BCT_READIMAGEDONE, whose objects the view takes over.
//
// Pane numbers: 0-3 the light-box panes, 4 the view image, 5 the full
// screen; 6-11 stand for 0-5 (callers from the display pane add 6).
#include "AppRes.h"
#include "CAppImagePaneHost.h"
#include "CAppImageWnd.h"
#include "CBCT_FileData.h"
#include "CBCT_FileTree.h"
#include "CBCT_LinkListCtrl.h"
#include "CBrowsePanes.h"
#include "CDlgAppCol.h"
#include "CDlgAppFullscreen.h"
#include "CDlgVLBMode.h"
#include "CDlgVLBThumb.h"

#include "afx.h"
#include "afxdialog.h"

class CAppDisplay1View;
class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;
class CDlgAppFullscreen;
class OvkYTccb;

class CBCT_ApplicationView : public CFormView,
                             public CAppImagePaneHost,
                             public CBrowseFolderPane,
                             public CBCT_FullscreenSource {
    DECLARE_DYNAMIC(CBCT_ApplicationView)
    DECLARE_MESSAGE_MAP()
public:
    CBCT_ApplicationView();
    ~CBCT_ApplicationView() override;

    // Makes the view as a child of parent (template 101) and builds its
    // children; FALSE on failure.
    BOOL CreateView(CWnd* parent, const RECT& rect, UINT id);

    // The image buffer of the first pane record (0-3, then the view image)
    // whose path equals path (case ignored), or null.
    virtual OvkYTccb* GetPaneImage(const char* path);

    // ---- structure and layout
    void OnInitialUpdate() override;
    // Shows and hides the children for the browse status and lays them out.
    void ChangeStatus(int status) override;
    void RecalcLayout();
    void FillShortcutList();
    void AddShortcut(CString path);
    void InitShortcutArea();
    void OnDblClkShortcut();
    // The strip height reserved for a light-box thumbnail size step.
    static int StripHeightForStep(int step);
    int IsFullscreenVisible();
    // The default grid's item count and the index of its first file.
    void GetThumbFileRange(int* count, int* firstFile);
    // The same of any grid (folders come first).
    static void GridFileRange(CBCT_ThumbnailWnd* grid, int* count, int* firstFile);
    // The first selected item of a grid, -1 for none.
    static int SelectedIndex(CBCT_ThumbnailWnd* grid);
    // Renames the pane records of the old paths (pairs old, new).
    void ChangeFileName(const CStringArray& pairs);
    void UpdatePinControls();
    // Repaints the folder tree at once when it is visible (after a status
    // or pane change, before a folder is listed).
    void RepaintFileTree();

    // ---- pictures (CBCT_AppViewPictures.cpp)
    void DisplayImage(int pane, const char* path, CBCT_FileData* record) override;
    void ReloadImage(int pane) override;
    // The property pane shows light-box pane 0-3 (only while pane 6 is
    // current) or the view image (4); empty records clear it.
    void UpdatePropertyData(int pane);
    void ClearImage(int pane, int keepPinned) override;
    void SetCurrentImage(int pane) override;
    int GetCurrentImage() override { return m_nCurrentImage; }
    void TogglePin(int pane);
    BOOL IsPinned(int pane) override;
    void SwapImages(int a, int b) override;
    // Reads again every pane (0-4) that shows the file, and the full screen
    // when it is visible and shows it: the file itself changed (a turn).
    void ReloadFile(const char* path);
    // Whether the view image (pane 4) shows the file (case ignored).
    BOOL IsViewImageFile(const char* path);
    void MoveCurrentImage(UINT key);
    void ShowFullscreen(int pane) override;
    void CloseFullscreen();
    CString GetNextFullscreenFile(CBCT_FileData* record, int wrap) override;
    int SelectNextPicture(int wrap) override;
    int SelectPrevPicture() override;
    int SelectFirstPicture() override;
    int SelectLastPicture() override;
    // ---- CBCT_FullscreenSource: the slide show's position and pictures
    void StepBack() override;
    void DisplayImage(const CString& path, CBCT_FileData* record) override { DisplayImage(5, path, record); }
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    // ---- CAppImagePaneHost
    CAppImageWnd* GetLightBoxPane(int pane) override;
    BOOL HasPicture(int pane) override;
    CString GetPanePath(int pane) override;
    void OnPinChanged() override { UpdatePinControls(); }
    // Adds the file to collection A (0) or B (1), or removes it, through the
    // window of the browse frame's collection pane (the view's own
    // collection window when there is no pane).
    void SetInCollection(int which, const char* path, BOOL add) override;
    CBCT_ThumbnailWnd* GetMainGrid() override { return m_pStripGrid; }
    void DisplayStripSelection(int pane) override { m_Strip.DisplaySelection(pane); }
    // ---- CBrowseFolderPane
    CBCT_ThumbnailWnd* GetFolderGrid() override { return m_pStripGrid; }
    void SetStripFolderText(const CString& text) override { m_Strip.SetFolderPath(text); }
    // Frees the view image and resets its record only: the display pane
    // calls it from its own InitViewImage, which ClearImage(4) calls.
    void ResetViewImage() override;

    // ---- parts, for the frame and the tests
    CBCT_FileTree& GetFileTree() { return m_FileTree; }
    CBCT_LinkListCtrl& GetShortcutList() { return m_ShortcutList; }
    CBCT_ThumbnailWnd* GetStripGrid() const { return m_pStripGrid; }
    CDlgVLBThumb& GetStrip() { return m_Strip; }
    CDlgVLBMode& GetModeBar() { return m_VLBMode; }
    CDlgViewZoom& GetZoomPalette() { return m_ViewZoom; }
    CDlgAppColA& GetCollectionA() { return m_ColA; }
    CDlgAppColB& GetCollectionB() { return m_ColB; }
    CDlgAppColor& GetClassBar() { return m_ClassBar; }
    CDlgAppColAdd& GetCollectionAddBar() { return m_ColAddBar; }
    // Both sides of CAppImagePaneHost: the view's own light-box mode bar.
    CDlgVLBMode* GetVLBModeBar() override;
    CDlgAppFullscreen* GetFullscreen() const { return m_pFullscreen; }
    CBCT_FileData& GetPaneData(int pane) { return m_PaneData[pane < 0 || pane > 4 ? 4 : pane]; }
    OvkYTccb* GetPaneTccb(int pane) const { return pane >= 0 && pane < 5 ? m_pPaneImage[pane] : nullptr; }
    OvkYTccb* GetFullscreenTccb() const { return m_pFullImage; }
    // The full screen's position in the default grid (a selection there
    // moved it).
    void SetFullscreenPos(int index) { m_nFullPos = index; }
    int GetNavigationPos(int which) const { return which == 0 ? m_nVLBPos : which == 1 ? m_nFullPos : m_nViewPos; }
    // The last layout's status and mode-bar height (tests read them).
    int GetAppliedStatus() const { return m_nAppliedStatus; }
    int m_bWidthTracking = 0;
    // Counts the reads the view itself made (tests read it).
    int m_nReadCount = 0;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnAddShortcut();
    afx_msg void OnFolderCommand();
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);
    afx_msg LRESULT OnReadImageDone(WPARAM image, LPARAM result);
    afx_msg LRESULT OnSelectImage(WPARAM pane, LPARAM);
    afx_msg LRESULT OnImageDblClk(WPARAM pane, LPARAM);
    afx_msg LRESULT OnImageShiftDblClk(WPARAM pane, LPARAM);
    afx_msg LRESULT OnImageContextMenu(WPARAM pane, LPARAM point);
    afx_msg LRESULT OnFullscreenClosed(WPARAM, LPARAM);
    afx_msg LRESULT OnCloseFullscreen(WPARAM, LPARAM);
    BOOL OnNotify(WPARAM id, LPARAM header, LRESULT* result) override;

    CBCT_ApplicationApp* App() const { return m_pApp; }
    CAppDisplay1View* Display() const;
    // The display pane's small window mirroring pane 0 or 1, or null.
    CAppImageWnd* Mirror(int pane) const;
    CBCT_ThumbnailWnd* DefaultGrid() const;
    void ReleaseTccb(OvkYTccb*& buffer);
    // Tells the read threads which file a pane shows.
    void Publish(int pane);
    // Reads a file for a pane: a full read, or for raw files a quick
    // reduced read (quick set; a background read is to follow) or a full
    // raw read. Null on failure.
    OvkYTccb* ReadForPane(int pane, const CString& path, CBCT_FileData* record, int fileType, bool* quick);
    void ShowInPane(int pane, OvkYTccb* image);
    void RepaintPaneFrame(int pane);
    CRect PaneRect(int pane);
    int& NavigationPos();
    BOOL StepTo(int index, BOOL selectInGrid);
    // Steps to the first picture of the navigation's grid, or to its last.
    int SelectEndPicture(bool last);
    void DestroyContextMenu();
    // Shows collection A's and B's windows (hides the others).
    void ShowCollections(bool a, bool b);
    void ShowModeBar(bool show);

    static int CALLBACK DriveCallback(void*, const char*, const char*) { return 0; }

    CBCT_LinkListCtrl m_ShortcutList;
    CDlgVLBThumb m_Strip;                        // the strip window (dialog 132)
    CBCT_ThumbnailWnd* m_pStripGrid = nullptr;   // the strip's grid, not owned
    CDlgVLBMode m_VLBMode;                       // the light-box mode bar (dialog 133)
    CDlgAppColA m_ColA;                          // collection A's strip window (dialog 134)
    CDlgAppColB m_ColB;                          // collection B's strip window (dialog 135)
    CDlgAppFullscreen* m_pFullscreen = nullptr;  // the window deletes itself
    CBCT_FileData m_PaneData[5];
    OvkYTccb* m_pPaneImage[5] = {};  // owned, through their section
    int m_nVLBPos = -1;
    int m_nFullPos = -1;
    int m_nViewPos = -1;
    CAppImageWnd m_ImageWnd[4];
    int m_nDriveIcon[26] = {};
    CBCT_FileTree m_FileTree;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    // Made and owned here, kept hidden: the view places only the panels
    // its states show (the mode bar and the collection windows).
    CDlgViewZoom m_ViewZoom;    // dialog 160
    CDlgAppColor m_ClassBar;    // dialog 162
    CDlgAppColAdd m_ColAddBar;  // dialog 161
    CBCT_FileData m_PropData[4];
    OvkYTccb* m_pFullImage = nullptr;  // owned
    int m_nCurrentImage = 0;
    HIMAGELIST m_hShortcutImages = nullptr;  // owned
    int m_nNextImage = 0;
    HMENU m_hContextMenu = nullptr;  // owned
    int m_nMenuPane = -1;
    int m_nAppliedStatus = -1;
    BOOL m_bChildrenMade = FALSE;
};

#endif
