/*
 * Stands in for the printer and for the user in print dialog tests. A FakePrinter installs itself
 * through CBCT_PrinterAccess::Set when made and puts the earlier one back when it goes, so nested
 * ones must end in reverse order. The orientation given to CreatePrinterDC is kept and shapes the
 * page that Metrics reports later. A BoxAnswerer hooks window activation on its own thread and
 * posts a button command to each new dialog box it was not told to spare.
 */
#include "PrintDialogTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace print_test {

namespace {
namespace print_dialog_support_test {

// A hook procedure gets no user pointer, so Hook finds its object here; there is room for one
// BoxAnswerer at a time.
BoxAnswerer* g_answerer = nullptr;

}  // namespace print_dialog_support_test
}  // namespace

FakePrinter::FakePrinter()
{
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_ORIENTATION | DM_COPIES;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmCopies = 1;
    strcpy(reinterpret_cast<char*>(mode.dmDeviceName), "Corvane Test Printer");
    m_previous = CBCT_PrinterAccess::Set(this);
}

FakePrinter::~FakePrinter()
{
    CBCT_PrinterAccess::Set(m_previous == this ? nullptr : m_previous);
}

BOOL FakePrinter::GetDefaults(CString* device, CString* port, DEVMODEA** out)
{
    if (!present)
        return FALSE;
    if (device)
        *device = "Corvane Test Printer";
    if (port)
        *port = "FILE:";
    // The caller gets a pointer to the member, not a copy: it is good only while this object
    // lives.
    if (out)
        *out = &mode;
    return TRUE;
}

int FakePrinter::QueryCopyLimit(const CString&, const CString&)
{
    return copyLimit;
}

BOOL FakePrinter::CreatePrinterDC(CDC* dc, int orientation)
{
    if (!present)
        return FALSE;
    lastOrientation = orientation;
    return dc->CreateCompatibleDC(nullptr);
}

// A4 at the resolution with margins of 1/6 inch, turned for landscape.
CBCT_PrintMetrics FakePrinter::Metrics(CDC*)
{
    CBCT_PrintMetrics m;
    // Multiplying before the one division keeps the precision: at 600 dpi w is 1260000 / 254 =
    // 4960 and h is 7015. Any lastOrientation but 0 swaps them, the initial -1 included.
    int w = dpi * 210 * 10 / 254;
    int h = dpi * 297 * 10 / 254;
    if (lastOrientation != 0)
        std::swap(w, h);
    m.physicalWidth = w;
    m.physicalHeight = h;
    m.physicalOffsetX = dpi / 6;
    m.physicalOffsetY = dpi / 6;
    m.horzRes = w - dpi / 3;
    m.vertRes = h - dpi / 3;
    m.logPixelsX = dpi;
    m.logPixelsY = dpi;
    return m;
}

bool WriteBmp(const std::string& path, int w, int h, unsigned colour)
{
    // BMP rows are padded to a multiple of 4 bytes: w = 5 gives 15 bytes of pixels and a row of
    // 16.
    const int row = (w * 3 + 3) & ~3;
    std::vector<unsigned char> file(54 + static_cast<size_t>(row) * h, 0);
    auto put32 = [&](size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<unsigned>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &file[54 + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3];
            p[0] = static_cast<unsigned char>(colour);
            p[1] = static_cast<unsigned char>(colour >> 8);
            p[2] = static_cast<unsigned char>(colour >> 16);
        }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first so that the file is closed even after a short write; it also reports a
    // failed flush of buffered data.
    return fclose(f) == 0 && ok;
}

BoxAnswerer::BoxAnswerer(int answer, std::vector<HWND> spare) : m_answer(answer), m_spare(std::move(spare))
{
    using namespace print_dialog_support_test;
    g_answerer = this;
    m_hook = SetWindowsHookExA(WH_CBT, &BoxAnswerer::Hook, nullptr, GetCurrentThreadId());
}

BoxAnswerer::~BoxAnswerer()
{
    using namespace print_dialog_support_test;
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    g_answerer = nullptr;
}

LRESULT CALLBACK BoxAnswerer::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    using namespace print_dialog_support_test;
    BoxAnswerer* self = g_answerer;
    if (self && code == HCBT_ACTIVATE) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        char className[32] = "";
        GetClassNameA(hwnd, className, sizeof className);
        const bool spare = std::find(self->m_spare.begin(), self->m_spare.end(), hwnd) != self->m_spare.end();
        const bool seen = std::find(self->m_seen.begin(), self->m_seen.end(), hwnd) != self->m_seen.end();
        // A box can be activated again while it is open; m_seen keeps it from being answered
        // twice.
        if (strcmp(className, "#32770") == 0 && !spare && !seen) {
            self->m_seen.push_back(hwnd);
            std::string texts;
            for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                char childClass[32] = "";
                GetClassNameA(child, childClass, sizeof childClass);
                char text[512] = "";
                if (_stricmp(childClass, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0)
                    texts += texts.empty() ? text : std::string("\n") + text;
            }
            // Added even when empty, so that Count() is the number of boxes answered.
            self->m_texts.push_back(texts);
            // Posted, not sent: the box handles the command from its message loop, after this
            // activation has finished.
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(self->m_answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hwnd, self->m_answer)));
        }
    }
    return CallNextHookEx(self ? self->m_hook : nullptr, code, wParam, lParam);
}

}  // namespace print_test
