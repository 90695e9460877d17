/*
 * Paints a bar graph from its own copy of an array of counts, with two optional marker lines.
 * SetPointCount comes first, since it drops the points and resets colours and markers, and
 * SetPoints reads as many values as it set. The setters only store and do not ask for a repaint.
 * OnPaint hands a paint context to Draw, which does the drawing.
 */
#include "CBCT_PropertyControls.h"

#include <new>
#include <string.h>

// The bar graph: the scale and the step are real numbers, so a graph wider
// than its values (a step below one) and one with more values than pixels
// both draw every column.

BEGIN_MESSAGE_MAP(CBCT_GraphStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CBCT_GraphStatic::~CBCT_GraphStatic()
{
    delete[] m_pPoints;
}

void CBCT_GraphStatic::SetPointCount(int n)
{
    m_nPointCount = n;
    delete[] m_pPoints;
    m_pPoints = nullptr;
    m_Bar = 0;
    m_Frame = 0;
    m_nMarker = 0;
    m_nLevel1 = 0;
    m_nLevel2 = 0;
    m_Marker = 0;
    m_Background = RGB(255, 255, 255);
}

void CBCT_GraphStatic::SetColors(COLORREF background, COLORREF bar, COLORREF frame)
{
    m_Background = background;
    m_Bar = bar;
    m_Frame = frame;
}

void CBCT_GraphStatic::SetMarkers(int level1, int level2, COLORREF colour)
{
    m_nLevel1 = level1;
    m_nLevel2 = level2;
    m_Marker = colour;
}

void CBCT_GraphStatic::SetMarkerSwitch(int on)
{
    m_nMarker = on;
}

// values must hold m_nPointCount elements, or be null for all zeros. After a failed allocation the
// pointer stays null and Draw shows just the background and frame.
void CBCT_GraphStatic::SetPoints(const unsigned* values, unsigned largest, unsigned total)
{
    delete[] m_pPoints;
    m_pPoints = nullptr;
    if (m_nPointCount > 0) {
        m_pPoints = new (std::nothrow) uint32_t[static_cast<size_t>(m_nPointCount)];
        if (m_pPoints != nullptr) {
            if (values != nullptr)
                memcpy(m_pPoints, values, sizeof(uint32_t) * static_cast<size_t>(m_nPointCount));
            else
                memset(m_pPoints, 0, sizeof(uint32_t) * static_cast<size_t>(m_nPointCount));
        }
    }
    m_nLargest = largest;
    m_nTotal = total;
}

void CBCT_GraphStatic::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc);
}

void CBCT_GraphStatic::Draw(CDC* dc)
{
    if (dc == nullptr || GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    GetClientRect(&rect);
    const int w = rect.Width();
    const int h = rect.Height();
    dc->FillSolidRect(&rect, m_Background);
    CBrush frame(m_Frame);
    dc->FrameRect(&rect, &frame);
    if (m_pPoints == nullptr || m_nPointCount <= 0)
        return;

    // Values are scaled against a sixteenth of the samples, so one dominant
    // level does not flatten the others; it is cut at the top instead.
    uint32_t q = m_nTotal / 16;
    if (m_nLargest < q)
        q = m_nLargest;
    // With 16000 samples, a largest value of 5000 and h = 102, q is 1000 and k is 0.1: 500 gives a
    // height of 50, and 5000 is cut to 101. The 1.0 avoids a division by zero, as with fewer than
    // 16 samples.
    const double k = q > 0 ? static_cast<double>(h - 2) / q : 1.0;
    // Points per pixel column: 256 points give 2 over 128 columns and 0.5 over 512.
    const double s = w > 2 ? static_cast<double>(m_nPointCount) / (w - 2) : static_cast<double>(m_nPointCount);

    CPen bar(PS_SOLID, 1, m_Bar);
    CPen* previous = dc->SelectObject(&bar);
    double position = 0;
    for (int x = 1; x <= w - 2; ++x, position += s) {
        int index = static_cast<int>(position);
        // Keeps rounding in the summed position from pushing the index past the last point.
        if (index >= m_nPointCount)
            index = m_nPointCount - 1;
        double height = m_pPoints[index] * k;
        if (height > h - 1)
            height = h - 1;
        const int b = static_cast<int>(height);
        dc->MoveTo(x, h - 1);
        dc->LineTo(x, h - b);
    }
    CPen marker(PS_SOLID, 1, m_Marker);
    if (m_nMarker != 0 && s > 0) {
        dc->SelectObject(&marker);
        const int levels[2] = {m_nLevel1, m_nLevel2};
        for (int level : levels) {
            const int c = static_cast<int>(level / s);
            dc->MoveTo(c, h - 1);
            dc->LineTo(c, 1);
        }
    }
    // Puts the old pen back before bar and marker are destroyed, as a pen must not be deleted
    // while selected.
    dc->SelectObject(previous);
}
