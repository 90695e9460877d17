/*
 * Gives the window tests a surface to draw on and turns what was drawn into pixels and PNG files.
 * A TestWindow registers its class on first use, shows itself and drains the queue, so it is on
 * screen before a test draws. CaptureDC copies pixels out of GDI into a vector, so a Capture stays
 * readable after its DC and bitmap are gone. Capture::At and WritePng work on that copy alone.
 * Window messages are handled only while one of the pumping functions runs on the thread that made
 * the window.
 */
#include "WindowCapture.h"

#include <png.h>
#include <stdio.h>
#include <string.h>

namespace corvane_test {
namespace {

const char kClassName[] = "CorvaneTestWindow";

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;  // the tests own every pixel
    // BeginPaint and EndPaint mark the window as painted. Without them Windows would keep
    // producing WM_PAINT and the loop in PumpMessages would not run dry.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterOnce()
{
    static bool done = false;
    if (done)
        return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Set only on success, so the next TestWindow tries again after a failure; a class that
    // already exists counts as success.
    done = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

TestWindow::TestWindow(int width, int height, int x, int y)
{
    RegisterOnce();
    // Not activated: Wine then leaves the window unmanaged and destroys it
    // without waiting for a window manager that the virtual display lacks.
    hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, "Corvane test", WS_POPUP, x, y, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
        PumpMessages();
    }
}

TestWindow::~TestWindow()
{
    if (hwnd)
        DestroyWindow(hwnd);
    PumpMessages();
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool PumpMessagesUntil(bool (*done)(void*), void* context, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!done(context)) {
        PumpMessages();
        if (done(context))
            break;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 0x20, or 32 ms.
        if (GetTickCount() - start > limitMs)
            return false;
        // Wakes for a message or after 10 ms, so a condition that changes without a message is
        // still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

uint32_t Capture::At(int x, int y) const
{
    const uint8_t* p = Row(y);
    switch (bitCount) {
    case 8:
        return p[x];
    case 16:
        return p[2 * x] | (p[2 * x + 1] << 8);
    case 24:
        return p[3 * x] | (p[3 * x + 1] << 8) | (p[3 * x + 2] << 16);
    default:
        return (p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16));
    }
}

Capture CaptureDC(HDC dc, const RECT& rect, int bitCount, const uint8_t* colourTable)
{
    Capture out;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return out;
    // BITMAPINFO declares a single colour entry; this gives room for 256, used for the three
    // 16-bit masks or the 8-bit table.
    struct {
        BITMAPINFOHEADER header;
        DWORD extra[256];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height puts the top row first in memory, which is what Row(y) relies on.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitCount);
    info.header.biCompression = BI_RGB;
    if (bitCount == 16) {
        info.header.biCompression = BI_BITFIELDS;
        info.extra[0] = 0xF800;
        info.extra[1] = 0x07E0;
        info.extra[2] = 0x001F;
    } else if (bitCount == 8 && colourTable) {
        info.header.biClrUsed = 256;
        memcpy(info.extra, colourTable, 1024);
    }
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section)
        return out;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, section);
    const BOOL copied = BitBlt(memory, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    // GDI may batch the copy; it must be finished before the bits are read directly.
    GdiFlush();
    if (copied) {
        out.width = width;
        out.height = height;
        out.bitCount = bitCount;
        // Rounds up to whole DWORDs: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
        // bytes, one of them padding.
        out.rowBytes = (width * bitCount + 31) / 32 * 4;
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        out.bits.assign(p, p + static_cast<size_t>(out.rowBytes) * height);
    }
    // A bitmap cannot be deleted while selected, so the old one goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
    return out;
}

bool WritePng(const std::string& path, const Capture& capture)
{
    if (capture.bitCount != 32 && capture.bitCount != 24)
        return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(capture.width) * 3);
    bool ok = png && info;
    // An error inside libpng jumps back here with a nonzero value. The row buffer is made before
    // this point, so the jump skips no destructor.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, capture.width, capture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const int step = capture.bitCount / 8;
        for (int y = 0; y < capture.height; ++y) {
            const uint8_t* s = capture.Row(y);
            for (int x = 0; x < capture.width; ++x) {
                // The capture holds blue, green, red; PNG wants red first.
                row[3 * x] = s[step * x + 2];
                row[3 * x + 1] = s[step * x + 1];
                row[3 * x + 2] = s[step * x];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose comes first so that the file is closed on failure too, and a failed final flush also
    // counts.
    return fclose(f) == 0 && ok;
}

std::string ShotFolder()
{
    std::string folder = CORVANE_BINARY_DIR "/tests/shots";
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

}  // namespace corvane_test
