#ifndef CORVANE_CBCT_RAWPREVIEWWND_H
#define CORVANE_CBCT_RAWPREVIEWWND_H
// The development dialog's preview: a zoomable picture window that shows an
// image buffer at a zoom from a visible area, with the mouse modes the
// dialog uses (1 zoom in, 2 zoom out, 3 move, 5 pick a point, which posts
// WM_USER+143 with the point in picture pixels to its parent). It offers
// the part of the browse window's image window the dialog calls, under the
// same names, and never frees the buffers it is given.
#include "afx.h"
#include "afxwin.h"

class OvkZTccb;

// A visible area in picture pixels.
struct CBCT_DispArea {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

const UINT WM_RAW_PICK_POINT = WM_USER + 143;

class CBCT_RawPreviewWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_RawPreviewWnd() = default;
    ~CBCT_RawPreviewWnd() override;

    BOOL CreatePreview(CWnd* parent, UINT id, const RECT& rect);
    void EnableBCTScrollBar(BOOL enable) { m_bScrollBars = enable; }
    void SetImageNum(int number) { m_nImageNum = number; }
    void SetParentWindow(CWnd* parent) { m_pNotify = parent; }  // not owned

    // Shows the buffer (not owned) at the zoom, from the top-left corner.
    void LoadTccbImage(OvkZTccb* buffer, double zoom);
    // Shows the buffer at the zoom from the area's top-left corner (an
    // empty area: the zoom alone, from the top-left corner).
    void LoadTccbZoomImageW(OvkZTccb* buffer, double zoom, int, const CBCT_DispArea& area);
    double GetDispZoom() const { return m_dZoom; }
    // The picture area now shown; empty when nothing is shown.
    CBCT_DispArea GetDispRealAreaW() const;
    void InitDisplay();
    // -1 fits the picture into the window; 0-22 a zoom step of the
    // application's table (14 real size); the point (-1, -1) is the centre.
    void ZoomPicture(int step, CPoint point, int);
    void SetMouseMode(int mode) { m_nMouseMode = mode; }
    int GetMouseMode() const { return m_nMouseMode; }
    OvkZTccb* GetBuffer() const { return m_pBuffer; }  // not owned

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);

private:
    void Clamp();
    double StepZoom(int step) const;

    OvkZTccb* m_pBuffer = nullptr;  // not owned
    CWnd* m_pNotify = nullptr;      // not owned
    double m_dZoom = 1.0;
    double m_dOriginX = 0.0, m_dOriginY = 0.0;  // picture pixel at the window's top-left
    int m_nMouseMode = 0;
    int m_nImageNum = 0;
    BOOL m_bScrollBars = FALSE;
};

#endif
