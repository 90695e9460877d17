#ifndef CORVANE_PRINTCANVAS_H
#define CORVANE_PRINTCANVAS_H
// A memory drawing context with a top-down 32-bit DIB section selected into
// it, for the print drawing tests: `bits` holds its width x height pixels
// (0x00RRGGBB). The section is taken out and deleted when the canvas goes;
// ok() is false (and `bits` null) when either could not be made.
#include "WindowTestSupport.h"
#include "afxgdi.h"

#include <windows.h>

namespace print_test {

class PrintCanvas {
public:
    PrintCanvas(int width, int height)
    {
        if (!dc.CreateCompatibleDC(nullptr))
            return;
        m_dib = corvane_test::CreateTopDownDib(dc.GetSafeHdc(), width, height, &bits);
        if (m_dib != nullptr)
            m_previous = ::SelectObject(dc.GetSafeHdc(), m_dib);
        else
            bits = nullptr;
    }
    ~PrintCanvas()
    {
        if (m_dib != nullptr) {
            ::SelectObject(dc.GetSafeHdc(), m_previous);
            ::DeleteObject(m_dib);
        }
    }
    PrintCanvas(const PrintCanvas&) = delete;
    PrintCanvas& operator=(const PrintCanvas&) = delete;

    bool ok() const { return m_dib != nullptr; }

    CDC dc;
    unsigned* bits = nullptr;

private:
    HBITMAP m_dib = nullptr;
    HGDIOBJ m_previous = nullptr;
};

}  // namespace print_test

#endif
