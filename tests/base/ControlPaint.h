#ifndef CORVANE_CONTROLPAINT_H
#define CORVANE_CONTROLPAINT_H
// Paints an owner-drawn control's item into a 32-bit memory bitmap and reads
// the pixels back (0x00RRGGBB), for the combo box and button tests.
#include <windows.h>

#include <functional>
#include <vector>

#include "WindowTestSupport.h"

struct ControlPaint {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
    int Count(unsigned colour) const
    {
        int n = 0;
        for (unsigned p : pixels)
            n += (p & 0xFFFFFF) == colour;
        return n;
    }
};

// The colour as the captured pixels hold it (0x00RRGGBB).
inline unsigned Rgb(COLORREF c)
{
    return static_cast<unsigned>(GetRValue(c)) << 16 | static_cast<unsigned>(GetGValue(c)) << 8 | GetBValue(c);
}

// Fills the bitmap with ground, then draw(item) paints the item of the
// control into it (rcItem the whole bitmap, the given action and state).
inline ControlPaint PaintItem(HWND control, UINT type, int itemId, UINT action, UINT state, int width, int height,
                              const std::function<void(DRAWITEMSTRUCT*)>& draw, COLORREF ground = RGB(1, 2, 3))
{
    ControlPaint out;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    unsigned* bits = nullptr;
    HBITMAP bitmap = corvane_test::CreateTopDownDib(screen, width, height, &bits);
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr) {
        DeleteDC(dc);
        return out;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(ground);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DRAWITEMSTRUCT item = {};
    item.CtlType = type;
    item.itemID = static_cast<UINT>(itemId);
    item.itemAction = action;
    item.itemState = state;
    item.hwndItem = control;
    item.hDC = dc;
    item.rcItem = all;
    draw(&item);
    GdiFlush();
    out.width = width;
    out.height = height;
    out.pixels.assign(bits, bits + static_cast<size_t>(width) * height);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

#endif
