#ifndef CORVANE_CAPPIMAGEWND_H
#define CORVANE_CAPPIMAGEWND_H
// The image window: a child window that shows one picture of an image
// buffer fitted, at real size or at one of the application's 23 zoom steps,
// scrolls it with bars of its own, and reports clicks and zoom changes to a
// parent window with posted messages. The picture is one bitmap drawing
// object in a layer over a display copy of the caller's buffer (the copy
// shares its tiles); a layer display paints it and a picture view zooms,
// fits and drags it. Light-box panes (0 to 3, 6, 7) repeat zooms and scrolls
// in each other while the application's gear check is on. Interface thread
// only; the shown buffer belongs to the caller and must outlive its display.
#include "afx.h"
#include "afxctrls.h"
#include "afxole.h"

#include "CBCT_Button.h"

#include "OvkXLayerDisp.h"
#include "OvkZGeometry.h"

class CAppImagePaneHost;
class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;
class OvkXTccbPicView;
class OvkYTccb;
class OvkZLayer;
class OvkZTccb;

// Messages of the image window to its parent window (WM_USER based).
const UINT WM_BCT_IMAGEWND_LBUTTONDOWN = WM_USER + 103;    // wParam pane, lParam Shift
const UINT WM_BCT_IMAGEWND_LBUTTONDBLCLK = WM_USER + 104;  // wParam pane
const UINT WM_BCT_IMAGEWND_SHIFTDBLCLK = WM_USER + 105;    // wParam pane
const UINT WM_BCT_INITIALVIEW = WM_USER + 123;             // deferred set-up, to oneself
const UINT WM_BCT_IMAGEWND_PIXELPICK = WM_USER + 143;      // to the window parent
const UINT WM_BCT_IMAGEWND_ZOOMCHANGE = WM_USER + 146;     // wParam the step (-1 fit)
const UINT WM_BCT_IMAGEWND_RBUTTONDOWN = WM_USER + 152;    // lParam the client point

// The pin button's control id and icon.
const UINT IDC_BCT_IMAGEWND_PIN = 9999;

// A movable one-file CF_HDROP block (20-byte header, ANSI path, two zero
// bytes); the caller owns it. Null for a null path or when memory is short.
HGLOBAL g_fnCreateDropFiles(const char* path);

class CAppImageWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CAppImageWnd();
    ~CAppImageWnd() override;

    void SetParentWindow(CWnd* parent) { m_pParentWnd = parent; }
    CWnd* GetParentWindow() const { return m_pParentWnd; }
    void SetImageNum(int pane) { m_nImageNum = pane; }
    int GetImageNum() const { return m_nImageNum; }

    // Shows a buffer fitted (null clears the image area); the zoom argument
    // does not change the display. The rectangle form takes the rectangle
    // as the image area.
    void LoadTccbImage(OvkYTccb* buffer, double zoom);
    void LoadTccbImage(OvkYTccb* buffer, OvkZRect area, double zoom);
    // Shows a buffer at a zoom with the picture area's top left at the
    // window's top left (centred for an empty area).
    void LoadTccbZoomImageW(OvkYTccb* buffer, double zoom, int redraw, OvkZRectW area);
    // A new buffer keeping the zoom and, for the same size, the visible area.
    void LoadTccbBeforePosition(OvkYTccb* buffer);
    // Replaces the buffer keeping zoom and visible area (fit stays fit).
    void LoadOverTccbImage(OvkYTccb* buffer);
    // Shows the empty buffer.
    void InitDisplay();
    // 0 black, 1 grey, 2 white.
    void ChangeBKColor(int colour);
    void DisplayFit();
    void DisplayReal();
    // step -1 fits, 14 with (-1, -1) is real size; sync repeats it in the
    // other light-box panes when the gear check is on.
    void ZoomPicture(int step, CPoint point, int sync);
    void ZoomInPicture(CPoint point);
    void ZoomOutPicture(CPoint point);
    // Zooms so that a client rectangle fills the window; nothing for an
    // empty rectangle, an empty client area or a zoom beyond the last step.
    void ZoomDispArea(CRect rect);
    // Centres the visible area, zooming first unless zoom is -1.0.
    void MoveCenter(double zoom);
    void MoveImage(CPoint offset);
    void MoveImageArea(OvkZRect area);
    void MoveImageAreaW(OvkZRectW area);
    // The visible picture area in picture coordinates.
    OvkZRect GetDispRealArea();
    OvkZRectW GetDispRealAreaW();
    // The window DC with image colour management while the monitor-profile
    // option is on.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    BOOL IsHaveImage() const;
    BOOL IsVLBImage() const;
    BOOL GetBtnVisible() const;
    void SetBtnVisible(int show);
    double GetDispZoom() const { return m_dZoom; }
    int GetZoomStep() const { return m_nZoomStep; }
    BOOL IsFitting() const { return m_bFitting; }
    void EnableBCTScrollBar(int on) { m_bEnableScroll = on; }
    BOOL IsEnableBCTScrollBar() const { return m_bEnableScroll; }
    BOOL EnableBCTScrollHor() const { return m_bHorShown; }
    BOOL EnableBCTScrollVer() const { return m_bVerShown; }
    void SetMouseMode(int mode) { m_nMouseMode = mode; }
    int GetMouseMode() const { return m_nMouseMode; }
    void SetGearPlay(int on) { m_bGearPlay = on; }
    int GetGearPlay() const { return m_bGearPlay; }

    // Read access for the owner and the panels.
    OvkYTccb* GetShownTccb() const { return m_pShownTccb; }
    const OvkZRect& GetImageArea() const { return m_ImageArea; }
    OvkZLayer* GetLayer() const { return m_pLayer; }
    // The layer's total rectangle in client coordinates (empty without one).
    OvkZRect GetLayerTotalRect();
    // The last picked pixel (mode 5): its point and its 4 bytes.
    CPoint GetPickPoint() const { return CPoint(m_nPickX, m_nPickY); }
    const BYTE* GetPickPixel() const { return m_PickPixel; }
    // The background colour the window paints where no picture is.
    COLORREF GetBackgroundColor() const { return m_crBackground; }

    // The nearest zoom step of a zoom (ties to the lower step).
    static int NearestStep(double zoom);
    // A zoom step's factor (the application's table; the standard one
    // without an application object).
    static double StepZoom(int step);
    // The effective mouse mode of a press: mode, Alt, Ctrl and Shift.
    static int PressMode(int mode, BOOL alt, BOOL ctrl, BOOL shift);
    // The action of a double click: 1 zoom in, 2 zoom out, 3 open, 0 none.
    static int DoubleClickAction(int mode, BOOL alt, BOOL ctrl);
    // The pan bounds for a layer rectangle r in a client rectangle c.
    static CRect PanBounds(const CRect& r, const CRect& c);

    // The key messages the application forwards (one shared body).
    virtual LRESULT OnBCT_KEYDOWN(WPARAM key, LPARAM point);
    virtual LRESULT OnBCT_KEYUP(WPARAM key, LPARAM point);

    // The static pan callback of the picture view.
    static void CallBackMouseOperationForLayerPanningZoom(void* window, OvkZLayer* layer);

protected:
    void PreSubclassWindow() override;

    void FitToRect(int real);
    void DrawPicture(CRect rect);
    void MoveCenterX();
    void MoveCenterY();
    // Scroll bars and fractions.
    void ModifyScroll();
    // The bars the layer needs, set with one frame change at most, and the
    // keep-edge move: drawn by moving the window's pixels (draw nonzero) or
    // only placed, for a caller that then draws the whole client.
    void PlaceBars(int draw);
    // Both bars hidden in one frame change; the client is not redrawn.
    void HideBars();
    // Paints the frame and its bars (not the client) at once.
    void PaintFrame();
    int SetScrollPos(int bar, int pos, int redraw);
    int GetScrollNewPos(UINT code, SCROLLINFO info);
    double GetPerScrollPos(CWnd* wnd, int bar);
    double GetPerScrollPos(int bar);
    BOOL SetScrollPerPos(CWnd* wnd, int bar, double fraction);
    BOOL SetScrollPerPos(int bar, double fraction);
    double GetLeavings(int bar) const;
    void SyncScrollBar(CWnd* wnd, int bar);
    void SyncScrollBar(CWnd* wnd, double delta, int bar);
    // Presses on the window's own bars; the bar pressed, or -1.
    int HitOwnScrollBar(CPoint point);
    void TrackScrollBarPress(int bar, CPoint point);
    void ChangeCursor();

    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    afx_msg void OnBtnPin();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnDropFiles(HDROP drop);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg LRESULT OnKeyDownMsg(WPARAM key, LPARAM point);
    afx_msg LRESULT OnKeyUpMsg(WPARAM key, LPARAM point);

private:
    // Deletes the layer (with its object and the display copy) and makes a
    // new one over a fresh display copy; placement when scale > 0.
    void RebuildLayer(const OvkZZoomTransform* placement);
    // The same for a zoom or fit of the picture on display: a layer made
    // over the shown buffer by the last load is only placed again (a new
    // display copy of a large picture costs as much as its whole draw).
    void PlaceLayer(const OvkZZoomTransform* placement);
    void DeleteLayer();
    void BindPicView();
    void UseOwnBackground();
    // The pin button and the mode bars' pin states, as a paint sets them.
    void UpdatePinState();
    // An empty light-box pane: grey with its number instead of the layer.
    BOOL ShowsEmptyPane();
    // After the layer was drawn over the whole client: what a paint would
    // add, without drawing the picture again.
    void DrawnWhole();
    // The layer drawn once over the whole client, which then needs no paint.
    void DrawWholeClient();
    // Moves the layer's placement without drawing.
    void ShiftLayer(int dx, int dy);
    CRect WindowRectInClient();
    void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
    void ScrollBy(int bar, int delta);
    void ScrollNotify(int bar, UINT code);
    BOOL ShiftHeld() const;
    // The hosts: the application view's side and the display pane's side.
    CAppImagePaneHost* LightBoxHost();
    CAppImagePaneHost* SmallPaneHost();
    // Every other light-box pane (application view 0..3, then small 6, 7).
    int OtherLightBoxPanes(CAppImageWnd** out, int capacity);
    BOOL GearOn();
    void DropOnPanes(HDROP drop);
    // Places files from start on into the light-box panes from target on,
    // skipping pinned panes and files a pane shows already.
    void PlaceInPanes(CAppImagePaneHost* host, int target, int count, const CStringArray& files, int start);

    COleDataSource m_DataSource;
    int m_bDragging = 0;
    OvkZTccb* m_pEmptyTccb = nullptr;  // owned
    OvkYTccb* m_pShownTccb = nullptr;  // not owned
    OvkZTccb* m_pDispTccb = nullptr;   // owned by the layer's bitmap object
    OvkYTccb* m_pLayerSource = nullptr;  // the buffer the layer's copy was made of
    OvkZZoomTransform m_FreshPlacement;  // the bitmap object's own placement
    OvkZRect m_ImageArea;
    CWnd* m_pParentWnd = nullptr;  // not owned
    int m_nImageNum = -1;
    int m_nMouseMode = 0;
    double m_dZoom = 1.0;
    int m_nZoomStep = 0;
    int m_bFitting = 0;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    CButton m_BtnPin;
    OvkZTccb* m_pBackTccb = nullptr;  // owned
    int m_bGearPlay = 0;
    HCURSOR m_hCursor[4] = {};  // zoom in, zoom out, scroll, pick; shared, not owned
    int m_bEnableScroll = 0;
    int m_bVerShown = 0;
    int m_bHorShown = 0;
    int m_bKeepEdge = 1;
    int m_nPickX = 0;
    int m_nPickY = 0;
    BYTE m_PickPixel[4] = {};
    OvkZLayer* m_pLayer = nullptr;  // owned
    OvkXLayerDisp m_LayerDisp;
    OvkXTccbPicView* m_pPicView = nullptr;  // owned
    int m_nPanX = 0;
    int m_nPanY = 0;
    double m_dLeavings[2] = {0.0, 0.0};
    COLORREF m_crBackground = RGB(105, 105, 105);
    HICON m_hPinIcon = nullptr;  // shared by the panels, not owned
    int m_nInModify = 0;         // ModifyScroll's own size changes run no second one
};

#endif
