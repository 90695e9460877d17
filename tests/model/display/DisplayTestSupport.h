#ifndef CORVANE_DISPLAYTESTSUPPORT_H
#define CORVANE_DISPLAYTESTSUPPORT_H
// Helpers of the display tests: a buffer section in a temporary folder,
// pictures written into 32-bit buffers, a window with a device context the
// display draws into, and the screen-format values a picture must give.
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OvkXTccbDisp.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace display_test {

// A manager with one section for the pictures of a test.
class Section {
public:
    Section()
    {
        EXPECT_EQ(manager.InitRealMem(512 * 4096, nullptr), kOvkOk);
        section = manager.CreateSection(4096 * 16, "DisplayTest", folder.Path().c_str(), nullptr, 4096ull * 8192);
        EXPECT_NE(section, nullptr);
    }
    // A new 32-bit buffer holding pixel(x, y) (blue, green, red, alpha) over rect.
    OvkZTccb* Picture(const OvkZRect& rect, const std::function<uint32_t(int, int)>& pixel)
    {
        const uint8_t clear[4] = {0, 0, 0, 0};
        OvkZTccb* b = section->CreateTccb(4, clear, 4);
        if (!b)
            return nullptr;
        std::vector<uint32_t> v(static_cast<size_t>(rect.Width()) * rect.Height());
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                v[static_cast<size_t>(y - rect.top) * rect.Width() + (x - rect.left)] = pixel(x, y);
        EXPECT_EQ(b->WriteRect(rect, OvkZRect(0, 0, rect.Width(), rect.Height()), v.data(),
                               OvkZArraySize(rect.Width(), rect.Height())),
                  kOvkOk);
        return b;
    }

    corvane_test::TempFolder folder;  // outlives the manager: swap files go first
    OvkZTccbManager manager;
    OvkZTccbSection* section = nullptr;
};

inline uint32_t Bgra(int b, int g, int r, int a)
{
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

// A window of the given client size and its DC as a CDC of the class layer.
class Canvas {
public:
    Canvas(int width, int height) : window(width, height)
    {
        if (window.hwnd) {
            hdc = GetDC(window.hwnd);
            dc.Attach(hdc);
        }
    }
    ~Canvas()
    {
        if (hdc) {
            dc.Detach();
            ReleaseDC(window.hwnd, hdc);
        }
    }
    bool Ok() const { return hdc != nullptr; }
    corvane_test::DibPicture Grab(int bitCount, const RECT& r, const uint8_t* table = nullptr)
    {
        GdiFlush();
        return corvane_test::CaptureDCAt(hdc, r, bitCount, table);
    }

    corvane_test::PlainWindow window;
    HDC hdc = nullptr;
    CDC dc;
};

// The identity transform moved by (x, y), or scaled.
inline OvkZZoomTransform Placement(double scale, int x, int y)
{
    OvkZZoomTransform t;
    EXPECT_EQ(t.SetScale(scale, x, y), kOvkOk);
    return t;
}

}  // namespace display_test

#endif
