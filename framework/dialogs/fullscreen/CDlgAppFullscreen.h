#ifndef CORVANE_CDLGAPPFULLSCREEN_H
#define CORVANE_CDLGAPPFULLSCREEN_H
// The full-screen view (template 386) and its tool palette (template 804).
// The window shows one picture over a whole monitor, turns it to the
// screen's orientation, draws a margin, offers a context menu and runs the
// slide show, whose ticks come from the palette's timer thread as sent
// messages, so that all slide work runs on the interface thread. The
// palette carries play and stop, navigation, the information display, zoom
// and mouse modes, rotation, colour class, collections and deletion.
//
// Where the pictures come from is the slide source's business (the
// application view's grid, or a plain list of files): the window asks it
// for the following file and to step the position back when play stops.
#include "CAppImageWnd.h"
#include "CBCT_Button.h"
#include "CBCT_ComboBox.h"
#include "CBCT_FileData.h"

#include "afx.h"

class CBCT_ApplicationApp;
class CBCT_TimerThread;
class CDlgAppFullscreen;
class CDlgAppFullscreenPallet;
class OvkZTccb;

// The full-screen window has ended (to its owner).
const UINT WM_BCT_FULLSCREEN_END = WM_USER + 110;
// Sent to the window that shows the full screen: close it.
const UINT WM_BCT_CLOSEFULLSCREEN = WM_USER + 159;
// The slide-show tick of the palette's timer thread.
const UINT WM_BCT_SLIDE_TICK = 0x482;
// The palette opens its information menu.
const UINT WM_BCT_PALLET_INFOMENU = WM_USER + 126;

// The pictures of the view and the slide position behind them. The owner
// of the full-screen window gives it one; without one the slide show and
// the navigation find nothing.
class CBCT_FullscreenSource {
public:
    virtual ~CBCT_FullscreenSource() = default;
    // Moves the slide position one on and answers the path at the new
    // position with its record; past the end it wraps when wrap is set,
    // else answers the empty text and stays one past the last file.
    virtual CString GetNextFullscreenFile(CBCT_FileData* record, int wrap) = 0;
    // Moves the slide position one back so that it names the picture on
    // screen again (after a stop).
    virtual void StepBack() = 0;
    // Navigation: each selects a file and shows it in the window; FALSE
    // when there is nothing to show.
    virtual BOOL SelectFirstPicture() = 0;
    virtual BOOL SelectPrevPicture() = 0;
    virtual BOOL SelectNextPicture(int wrap) = 0;
    virtual BOOL SelectLastPicture() = 0;
    // Shows the file again (after a rotation).
    virtual void DisplayImage(const CString& path, CBCT_FileData* record) = 0;
    // The grids take a changed record, rebuild thumbnails, forget a file.
    virtual void UpdateFileData(const CString&, CBCT_FileData*) { }
    virtual void UpdateThumbnails(CStringArray*, CArray<int, int>*) { }
    virtual void FileRemoved(const CString&) { }
};

class CDlgAppFullscreen : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppFullscreen(CWnd* parent = nullptr);
    ~CDlgAppFullscreen() override;

    // The full-screen window that now exists (one at a time), or null.
    static CDlgAppFullscreen* GetShown();

    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // Keys of the view (also for the browse frame's key handler): the
    // command a key stands for (Escape closes: 50050), -1 for a refused key
    // (still consumed; *refused set), 0 for a key of no meaning here.
    int KeyCommand(UINT key, BOOL* refused);
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetParentWnd(CWnd* owner) { m_pOwner = owner; }
    void SetThumbFeather(int feather) { m_nThumbFeather = feather; }
    int GetThumbFeather() const { return m_nThumbFeather; }
    // The slide source (not owned; it must outlive the window or be reset).
    void SetSource(CBCT_FullscreenSource* source) { m_pSource = source; }
    CBCT_FullscreenSource* GetSource() const { return m_pSource; }

    void SetPictNum(int index, int count);
    // Shows a picture (the buffer stays the caller's) with its record and
    // path; a null buffer empties the view.
    void SetImageTCCB(OvkZTccb* buffer, CBCT_FileData* record, CString path);
    void SetFilePath(CString path);
    CBCT_FileData* GetFileData();
    CString GetFilePath();
    BOOL IsPalletWnd();
    BOOL GetAutoPlay();
    BOOL IsAutoPlay();

    void InitOption();
    void InitPosition();
    void ChangeBKMode(int background, int margin);
    void InitDisplay();
    void ChangeMouseMode(int mode);
    void ChangeRotateDirection(int direction);
    void SetCollection(int n);

    // One slide-show step: 1 when play goes on, 0 when nothing follows.
    int SetNextData();
    // Play stopped: drops the preloaded slide and steps the position back.
    void DeleteNextData();

    CDlgAppFullscreenPallet* GetPallet() const { return m_pPallet; }
    // The palette has ended (its own end).
    void ForgetPallet() { m_pPallet = nullptr; }
    CAppImageWnd& GetPictureWnd() { return m_wndPicture; }
    CAppImageWnd& GetMarginWnd() { return m_wndMargin; }
    OvkZTccb* GetCurrentSlide() const { return m_pCurrentSlide; }
    OvkZTccb* GetNextSlide() const { return m_pNextSlide; }
    OvkZTccb* GetRotatedPicture() const { return m_pRotated; }
    HMENU GetContextMenu() const { return m_hMenu; }
    // Builds the context menu without opening it (also used by tests).
    void BuildContextMenu();

    // Test seam: called inside each step's pumping, after the first round.
    typedef void (*StepHook)(CDlgAppFullscreen* window);
    static void SetStepHookForTest(StepHook hook);
    // Test seam: the file reader of the slide show (null: CBCT_Calc's).
    typedef OvkZTccb* (*ReadProc)(const CString& path);
    static void SetReaderForTest(ReadProc reader);

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg LRESULT OnImageLButtonDblclick(WPARAM, LPARAM);
    afx_msg LRESULT OnImageZoomChange(WPARAM, LPARAM);
    afx_msg LRESULT OnImageRButtonDown(WPARAM, LPARAM);
    afx_msg LRESULT OnImageLButtonDown(WPARAM, LPARAM);

protected:
    void PostNcDestroy() override;
    void DoDataExchange(CDataExchange*) override { }
    // Dispatches the waiting messages of one window; FALSE when this
    // window was destroyed by one of them.
    BOOL PumpWindow(HWND hwnd);
    OvkZTccb* ReadSlide(const CString& path, CBCT_FileData* record);
    void DestroyMenus();

    CAppImageWnd m_wndPicture;                     // control 1691
    CAppImageWnd m_wndMargin;                      // control 2251, under the picture window
    CBCT_ApplicationApp* m_pApp;                   // not owned
    CWnd* m_pOwner = nullptr;                      // not owned
    CDlgAppFullscreenPallet* m_pPallet = nullptr;  // deletes itself
    HMENU m_hMenu = nullptr;                       // owned
    HMENU m_hSubMenu = nullptr;                    // owned (destroyed with m_hMenu once attached)
    OvkZTccb* m_pRotated = nullptr;                // owned
    OvkZTccb* m_pCurrentSlide = nullptr;           // owned
    OvkZTccb* m_pNextSlide = nullptr;              // owned
    CBCT_FileData m_NextData;
    int m_nThumbFeather = -1;
    CBCT_FullscreenSource* m_pSource = nullptr;  // not owned
    // Set by PostNcDestroy through the step's watch, so a step that pumped
    // the window's end touches nothing more.
    BOOL* m_pDestroyedFlag = nullptr;
};

class CDlgAppFullscreenPallet : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // Information kinds (menu identifiers).
    enum { kInfoNumber = 50000, kInfoFileName = 50026, kInfoShootDate = 50027, kInfoZoom = 50028 };

    CDlgAppFullscreenPallet();
    ~CDlgAppFullscreenPallet() override;

    BOOL Create(UINT templateId, CDlgAppFullscreen* owner);
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    void OnOK() override { }
    void OnCancel() override { }

    void SetFileData(CBCT_FileData* record, CString path);
    void ResetData();
    void SetPictNum(int index, int count);
    void ChangeZoom(int step);
    CBCT_FileData* GetFileData() { return &m_FileData; }
    CString GetFilePath() const { return m_strPath; }
    void SetFilePath(CString path) { m_strPath = path; }
    void ChangeMouseMode(int mode);
    void ChangeRotateDirection(int direction);
    void SetCollection(int n);
    void ChangeMiniMode(int compact);
    int GetMiniMode() const { return m_nMini; }
    void ChangeClass(int classValue);
    void RotateImage(int angle);
    void ChangeMarkState();
    void UpdateFileData();
    BOOL IsPlaying() const { return m_bPlay; }
    BOOL HasTimerThread() const { return m_pTimerThread != nullptr; }
    int GetInfoKind() const { return m_nInfoKind; }
    CString GetInfoText();
    int GetPictNumber() const { return m_nNumber; }
    int GetPictCount() const { return m_nCount; }
    // Test seam: how a folder's attributes are read before a class change
    // (null: GetFileAttributes). Wine keeps no read-only mark on folders.
    typedef DWORD (*AttributeProc)(const char* folder);
    static void SetAttributeReaderForTest(AttributeProc reader);

    afx_msg void OnBtnSize();
    afx_msg void OnBtnPrev();
    afx_msg void OnBtnFirst();
    afx_msg void OnBtnPlay();
    afx_msg void OnBtnNext();
    afx_msg void OnBtnLast();
    afx_msg void OnBtnColA();
    afx_msg void OnBtnColB();
    afx_msg void OnBtnClassR();
    afx_msg void OnBtnClassY();
    afx_msg void OnBtnClassB();
    afx_msg void OnBtnScroll();
    afx_msg void OnBtnZoomIn();
    afx_msg void OnBtnZoomOut();
    afx_msg void OnBtnReal();
    afx_msg void OnBtnRotate();
    afx_msg void OnBtnFit();
    afx_msg void OnBtnDelete();
    afx_msg void OnBtnHide();
    afx_msg void OnSelchangeZoom();
    afx_msg void OnDropdownInfo();
    afx_msg LRESULT OnTimerTick(WPARAM, LPARAM);
    afx_msg LRESULT OnInfoMenu(WPARAM, LPARAM);

protected:
    void PostNcDestroy() override;
    void DoDataExchange(CDataExchange* dx) override;
    void StopPlay();
    void StopTimerThread();
    void EnablePlayControls(BOOL enable);
    void SetPlayIcons(BOOL playing);
    void ShowInfo();
    CString InfoTextOf(int kind);
    // The folder of the path may take a class: not read-only (attributes
    // that cannot be read count as read-only) and not on a CD-ROM drive.
    BOOL IsClassWritable(const CString& path) const;
    void ClassClicked(CBCT_ClassButton& button, int value);
    void CollectionClicked(int which);
    void ChangeCollection(int which, BOOL add, const CString& path);
    void SetIcons();
    HICON LoadIconRes(UINT id, int side) const;

    CBCT_MouseOverButton m_btnHide;
    CBCT_NormalComboBox m_cmbInfo;
    CBCT_MouseOverButton m_btnLast;
    CBCT_MouseOverButton m_btnNext;
    CBCT_MouseOverButton m_btnPlay;
    CBCT_MouseOverButton m_btnPrev;
    CBCT_MouseOverButton m_btnFirst;
    CBCT_PropertyButton m_btnSize;
    CBCT_ClassButton m_btnClassB;
    CBCT_ClassButton m_btnClassY;
    CBCT_ClassButton m_btnClassR;
    CBCT_MouseOverButton m_btnColB;
    CBCT_MouseOverButton m_btnColA;
    CBCT_MouseOverButton m_btnRotate;
    CBCT_MouseOverButton m_btnScroll;
    CBCT_NormalComboBox m_cmbZoom;
    CBCT_MouseOverButton m_btnZoomIn;
    CBCT_MouseOverButton m_btnZoomOut;
    CBCT_MouseOverButton m_btnReal;
    CBCT_MouseOverButton m_btnFit;
    CBCT_MouseOverButton m_btnDelete;
    CBCT_FileData m_FileData;
    int m_nMini = 1;
    CBCT_ApplicationApp* m_pApp;                 // not owned
    CDlgAppFullscreen* m_pFullscreen = nullptr;  // the owner; not owned
    CBCT_TimerThread* m_pTimerThread = nullptr;  // owned while playing
    CString m_strPath;
    int m_nCount = 0;
    int m_nNumber = 0;
    HMENU m_hInfoMenu = nullptr;  // owned
    int m_nInfoKind = kInfoFileName;
    BOOL m_bPlay = FALSE;
    CRect m_rcClient;
    int m_nSizeButtonOffset = 0;
    // Above 0 while a step runs (a tick's or play's first): a stop then
    // must not wait for the timer thread, whose send may be pending.
    int m_nTickDepth = 0;
    // Set through PostNcDestroy while a step runs, which then deletes the
    // object when it unwinds.
    BOOL* m_pDestroyedFlag = nullptr;
};

#endif
