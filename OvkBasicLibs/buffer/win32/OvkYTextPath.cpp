// Text drawn as a rotated path. The text is laid out in a private memory
// context, its outline taken as a GDI path, the points turned about the centre
// of the text box and replayed as a new path into the target, which strokes
// and fills it. The four corner pixels of the box are written into the target
// too (with the raster operation set to R2_NOP around them) so that a metafile
// recorded from the drawing has the whole box as its bounds, not just the ink.
#include "OvkYTextPath.h"

#include "Win32Handles.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace {
namespace ovky_text_path {

const double kDegreesToRadians = 0.017453292519943295;

// Values this close to 0 come from sin/cos rounding at multiples of 90 degrees
// and would otherwise truncate one pixel off (-1e-15 -> 0, not -0.99...).
double SnapToZero(double v)
{
    return fabs(v) < 1e-10 ? 0.0 : v;
}

struct Turn {
    double cosA, sinA;
    int cx, cy;
};

Turn MakeTurn(const OvkZRect& box, double angleDegrees)
{
    double a = angleDegrees * kDegreesToRadians;
    Turn t;
    t.cosA = cos(a);
    t.sinA = sin(a);
    t.cx = box.left + (box.right - box.left) / 2;
    t.cy = box.top + (box.bottom - box.top) / 2;
    return t;
}

POINT TurnPoint(const Turn& t, int x, int y)
{
    double dx = x - t.cx;
    double dy = y - t.cy;
    double nx = SnapToZero(t.cosA * dx - t.sinA * dy);
    double ny = SnapToZero(t.sinA * dx + t.cosA * dy);
    POINT p;
    p.x = static_cast<LONG>(t.cx + nx);
    p.y = static_cast<LONG>(t.cy + ny);
    return p;
}

// Resizes the fit rectangle about its own centre by the ratio of the turned box
// to the box. An empty box (no text, no box text) has no ratio: that side of
// the rectangle keeps its size instead of becoming infinite.
void ResizeFitRect(OvkZRect* fit, const OvkZRect& box, const OvkZRect& turned)
{
    double boxW = box.right - box.left;
    double boxH = box.bottom - box.top;
    double w = fit->right - fit->left;
    double h = fit->bottom - fit->top;
    double newW = boxW != 0 ? w * ((turned.right - turned.left) / boxW) : w;
    double newH = boxH != 0 ? h * ((turned.bottom - turned.top) / boxH) : h;
    int left = static_cast<int>(w / 2 + fit->left - newW / 2);
    int top = static_cast<int>(h / 2 + fit->top - newH / 2);
    fit->left = left;
    fit->top = top;
    fit->right = left + static_cast<int>(newW);
    fit->bottom = top + static_cast<int>(newH);
}

// Replays path points and types as taken from GetPath into an open path.
void ReplayPath(HDC dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types)
{
    POINT start = {0, 0};
    size_t n = pts.size();
    for (size_t i = 0; i < n;) {
        BYTE kind = types[i] & ~PT_CLOSEFIGURE;
        size_t last = i;  // the point whose close flag ends the step
        if (kind == PT_MOVETO) {
            MoveToEx(dc, pts[i].x, pts[i].y, nullptr);
            start = pts[i];
            ++i;
        } else if (kind == PT_LINETO) {
            LineTo(dc, pts[i].x, pts[i].y);
            ++i;
        } else if (kind == PT_BEZIERTO) {
            if (n - i < 3)
                break;  // a Bezier needs three points; a short tail is dropped
            PolyBezierTo(dc, &pts[i], 3);
            last = i + 2;
            i += 3;
        } else {
            ++i;  // unknown type: skip the point
            continue;
        }
        if (types[last] & PT_CLOSEFIGURE)
            LineTo(dc, start.x, start.y);
    }
}

}  // namespace ovky_text_path
}  // namespace

bool OvkYDrawTextAsPath(HDC target, const char* text, HFONT font, HPEN pen, HBRUSH brush, const char* boxText,
                        double angleDegrees, OvkZRect* fitRect, int* ascent)
{
    using namespace ovky_text_path;
    if (!text)
        text = "";
    int textLen = static_cast<int>(strlen(text));

    win32::CreatedDC display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    win32::CreatedDC memory(CreateCompatibleDC(display.get()));
    display.reset();
    if (!memory)
        return true;  // nothing to lay the text out in: nothing is drawn
    HDC mem = memory.get();
    win32::SelectedObject memFont(mem, font);
    int oldBkMode = SetBkMode(mem, TRANSPARENT);

    SIZE extent = {0, 0};
    if (boxText)
        GetTextExtentPoint32A(mem, boxText, static_cast<int>(strlen(boxText)), &extent);
    else
        GetTextExtentPoint32A(mem, text, textLen, &extent);
    if (extent.cx == 0 && extent.cy == 0) {
        SIZE a = {0, 0};
        GetTextExtentPoint32A(mem, "a", 1, &a);
        extent.cy = a.cy;
    }
    OvkZRect box;
    box.left = 0;
    box.top = 0;
    box.right = extent.cx;
    box.bottom = extent.cy;

    if (ascent) {
        TEXTMETRICA tm;
        memset(&tm, 0, sizeof tm);
        GetTextMetricsA(mem, &tm);
        *ascent = extent.cy - tm.tmDescent;
    }

    BeginPath(mem);
    if (boxText) {
        RECT r = {box.left, box.top, box.right, box.bottom};
        DrawTextA(mem, text, textLen, &r, DT_CENTER);
    } else {
        TextOutA(mem, 0, 0, text, textLen);
    }
    EndPath(mem);
    std::vector<POINT> pts;
    std::vector<BYTE> types;
    int count = GetPath(mem, nullptr, nullptr, 0);
    if (count > 0) {
        pts.resize(count);
        types.resize(count);
        count = GetPath(mem, pts.data(), types.data(), count);
        if (count < 0)
            count = 0;
        pts.resize(count);
        types.resize(count);
    }

    if (angleDegrees != 0) {
        OvkZRect turned = OvkYRotatedBoundRect(box.left, box.top, box.right, box.bottom, angleDegrees);
        Turn t = MakeTurn(box, angleDegrees);
        for (POINT& p : pts)
            p = TurnPoint(t, p.x, p.y);
        if (fitRect)
            ResizeFitRect(fitRect, box, turned);
        box = turned;
    }

    win32::SelectedObject targetPen(target, GetStockObject(WHITE_PEN));
    win32::SelectedObject targetBrush(target, GetStockObject(WHITE_BRUSH));
    int oldRop = SetROP2(target, R2_NOP);
    const COLORREF white = RGB(255, 255, 255);
    SetPixel(target, box.left, box.top, white);
    SetPixel(target, box.right, box.top, white);
    SetPixel(target, box.right, box.bottom, white);
    SetPixel(target, box.left, box.bottom, white);
    SetROP2(target, oldRop);

    BeginPath(target);
    if (pen)
        SelectObject(target, pen);
    if (brush)
        SelectObject(target, brush);
    ReplayPath(target, pts, types);
    EndPath(target);
    StrokeAndFillPath(target);

    targetPen.restore();
    targetBrush.restore();
    SetBkMode(mem, oldBkMode);
    return true;
}

OvkZRect OvkYRotatedBoundRect(int left, int top, int right, int bottom, double angleDegrees)
{
    using namespace ovky_text_path;
    OvkZRect box;
    box.left = left;
    box.top = top;
    box.right = right;
    box.bottom = bottom;
    Turn t = MakeTurn(box, angleDegrees);
    POINT corners[4] = {TurnPoint(t, left, top), TurnPoint(t, right, top), TurnPoint(t, right, bottom),
                        TurnPoint(t, left, bottom)};
    return OvkYBoundRectOfPoints(4, corners);
}

OvkZRect OvkYBoundRectOfPoints(int count, const POINT* points)
{
    OvkZRect r;
    r.left = r.top = r.right = r.bottom = 0;
    if (count <= 0 || !points)
        return r;
    r.left = r.right = points[0].x;
    r.top = r.bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        if (points[i].x < r.left)
            r.left = points[i].x;
        if (points[i].x > r.right)
            r.right = points[i].x;
        if (points[i].y < r.top)
            r.top = points[i].y;
        if (points[i].y > r.bottom)
            r.bottom = points[i].y;
    }
    return r;
}
