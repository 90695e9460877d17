#ifndef CORVANE_WINDOWCAPTURE_H
#define CORVANE_WINDOWCAPTURE_H
// Helpers of the window tests: a plain top-level window to draw into, its
// pixels read back from its own DC into a DIB section, and a PNG of them
// that a person can open and judge.
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace corvane_test {

// A visible pop-up window of a private class with a client area of the
// given size at (x, y) on the screen; destroyed with the object. hwnd is
// null when no window can be made (no display).
class TestWindow {
public:
    TestWindow(int width, int height, int x = 40, int y = 40);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND hwnd = nullptr;
};

// Dispatches this thread's pending messages until done() holds or the
// limit passes; answers done().
bool PumpMessagesUntil(bool (*done)(void*), void* context, DWORD limitMs = 5000);
void PumpMessages();

// A copy of rect of the DC, BitBlt into a top-down DIB section of
// bitCount bits (8: with the given colour table of 256 entries, blue,
// green, red, 0; 16: 5-6-5 bit fields; 24; 32). Rows are packed to whole
// DWORDs as in a DIB. Empty when the copy fails.
struct Capture {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int rowBytes = 0;
    std::vector<uint8_t> bits;
    const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * rowBytes; }
    // The pixel as 0x00RRGGBB (32 and 24 bits) or its raw value (8 and 16).
    uint32_t At(int x, int y) const;
};
Capture CaptureDC(HDC dc, const RECT& rect, int bitCount, const uint8_t* colourTable = nullptr);

// Writes a 32-bit capture (or any capture taken again at 32 bits) as an RGB
// PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Capture& capture);
// The folder the window tests put their PNGs in (made when missing).
std::string ShotFolder();

}  // namespace corvane_test

#endif
