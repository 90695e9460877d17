#ifndef CORVANE_CBCT_PROPERTYCONTROLS_H
#define CORVANE_CBCT_PROPERTYCONTROLS_H
// The picture part of the property window: a bar graph of counts (the
// brightness histogram with two marker lines) and a colour ramp drawn from
// a bitmap the control computes itself (the tone bar under the graph). Both
// subclass dialog static controls and own what they allocate.
#include "afx.h"

#include <stdint.h>

class CBCT_GraphStatic : public CStatic {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_GraphStatic() = default;
    ~CBCT_GraphStatic() override;
    CBCT_GraphStatic(const CBCT_GraphStatic&) = delete;
    CBCT_GraphStatic& operator=(const CBCT_GraphStatic&) = delete;

    // Values per data set; frees the points, clears bar, frame and marker
    // settings and makes the background white.
    void SetPointCount(int n);
    void SetColors(COLORREF background, COLORREF bar, COLORREF frame);
    void SetMarkers(int level1, int level2, COLORREF colour);
    void SetMarkerSwitch(int on);
    // Copies point-count values (nothing while the count is 0).
    void SetPoints(const unsigned* values, unsigned largest, unsigned total);
    // Draws background, frame, bars and markers into the DC over the
    // window's client rectangle.
    void Draw(CDC* dc);

    int GetPointCount() const { return m_nPointCount; }
    const uint32_t* GetPoints() const { return m_pPoints; }

protected:
    afx_msg void OnPaint();

private:
    int m_nPointCount = 0;
    uint32_t* m_pPoints = nullptr;  // owned
    uint32_t m_nLargest = 0;
    uint32_t m_nTotal = 0;
    COLORREF m_Background = RGB(255, 255, 255);
    COLORREF m_Bar = 0;
    COLORREF m_Frame = 0;
    int m_nMarker = 0;
    int m_nLevel1 = 0;
    int m_nLevel2 = 0;
    COLORREF m_Marker = 0;
};

class CBCT_HistogramStatic : public CStatic {
    DECLARE_MESSAGE_MAP()
public:
    enum : UINT { kClickMessage = WM_USER + 500 };

    CBCT_HistogramStatic();
    ~CBCT_HistogramStatic() override;
    CBCT_HistogramStatic(const CBCT_HistogramStatic&) = delete;
    CBCT_HistogramStatic& operator=(const CBCT_HistogramStatic&) = delete;

    // Store the low 8 bits of each component, rebuild and repaint.
    void SetColor(int red, int green, int blue, int alpha);
    // 0 plain colour, 1 ramp through the colour, 2 two-colour ramp, 3-5 red,
    // green or blue ramp; rebuilds and repaints.
    void SetMode(int mode);
    // 0 or 1: a one-pixel frame ring at the next rebuild.
    void SetMargin(int margin) { m_nMargin = margin; }
    // Computes the bitmap for the window's size; no bitmap when the mode's
    // colours are unset or the ramp would be shorter than two pixels.
    void MakeBitmap();

    // The computed pixels (blue, green, red, alpha; rows bottom-up), or null.
    const uint32_t* GetPixels() const { return m_pPixels; }
    const BITMAPINFOHEADER& GetHeader() const { return m_Header; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);

private:
    void FreePixels();

    uint32_t* m_pPixels = nullptr;  // owned
    BITMAPINFOHEADER m_Header;
    int m_nMode = 1;
    int m_nVertical = 0;
    int m_nRed = -1, m_nGreen = -1, m_nBlue = -1, m_nAlpha = -1;
    int m_nStartRed = -1, m_nStartGreen = -1, m_nStartBlue = -1;
    int m_nEndRed = -1, m_nEndGreen = -1, m_nEndBlue = -1;
    int m_nFrameRed = 0, m_nFrameGreen = 0, m_nFrameBlue = 0, m_nFrameAlpha = 255;
    int m_nMargin = 0;
    int m_nTickMode = 0;
    int m_nTickSpacing = 1;
    int m_nReverse = 0;
    UINT m_nClickMessage = kClickMessage;
};

#endif
