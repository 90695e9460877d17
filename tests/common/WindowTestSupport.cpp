/*
 * Supports tests that work with real windows: it waits by pumping messages, runs actions later
 * from timers, answers dialogs through a hook, captures windows as pictures and starts this
 * program again for chosen tests. Delayed actions run only while some loop dispatches messages,
 * which may be the loop of a modal dialog, so a test can schedule an action and then open the
 * dialog that blocks it. Both kinds of capture go through CopyRect, which owns the GDI objects and
 * lends out the bits. The table of delayed actions and the current answerer are shared without
 * locks and belong to one UI thread.
 */
#include "WindowTestSupport.h"

#include <algorithm>

#include "CBCT_TextLibrary.h"
#include "TestSupport.h"
#include "WindowTextCheck.h"
#include "afxcmn.h"

#include <png.h>
#include <string.h>
#include <stdio.h>

#include <map>
#include <memory>

namespace corvane_test {
namespace {
namespace window_test_support {

// Maps the id that SetTimer returned to the action due when that timer fires. RunLater adds
// entries and RunPending removes them.
std::map<UINT_PTR, std::function<void()>>& PendingActions()
{
    static std::map<UINT_PTR, std::function<void()>> actions;  // UI thread only
    return actions;
}

void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD)
{
    // A timer repeats until it is killed. Doing this first keeps it from firing again while the
    // action runs a message loop of its own.
    KillTimer(nullptr, id);
    auto& actions = PendingActions();
    auto it = actions.find(id);
    if (it == actions.end())
        return;
    // The action is moved out and its entry erased before the call, because the action may itself
    // call RunLater and change the map, perhaps under the same id once the timer is dead. Erasing
    // afterwards could remove that new entry.
    std::function<void()> action = std::move(it->second);
    actions.erase(it);
    action();
}

DialogAnswerer* g_answerer = nullptr;  // the one living on the UI thread

// Wine's X11 driver waits up to a second for the window manager whenever a
// top-level window with a caption is hidden; under the virtual display there
// is no window manager, so every closed dialog and message box would cost
// that second. Windows the driver does not hand to a window manager are not
// waited for. The setting is read when the driver loads, before this
// program's first window. A session that runs a window manager on purpose
// (scripts/wine-test.sh with CORVANE_TEST_WM=1) keeps its windows managed.
struct UnmanagedWindowsUnderWine {
    // Runs during static initialization through the global object below, hence before main and any
    // window made there.
    UnmanagedWindowsUnderWine()
    {
        // Only Wine's ntdll exports this function, so on Windows the registry is left alone.
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr)
            return;
        char wm[8] = "";
        if (GetEnvironmentVariableA("CORVANE_TEST_WM", wm, sizeof(wm)) > 0 && strcmp(wm, "1") == 0)
            return;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return;
        // The size of a REG_SZ value includes its terminating zero, hence 2 bytes for "N".
        RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
        RegCloseKey(key);
    }
} g_unmanagedWindows;

bool WritePng(const std::string& path, const WindowPicture& picture)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    std::vector<unsigned char> row(static_cast<size_t>(picture.width) * 3);
    // setjmp answers 0 on the first pass; an error in libpng returns here with another value, the
    // block is skipped and ok stays false. The row buffer exists before the jump point, so it is
    // still destroyed normally.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // Pixels are 0x00RRGGBB: 0x00123456 is written as the bytes 0x12, 0x34, 0x56.
                unsigned p = picture.At(x, y);
                row[x * 3] = static_cast<unsigned char>(p >> 16);
                row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
                row[x * 3 + 2] = static_cast<unsigned char>(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    fclose(file);
    return ok;
}

}  // namespace window_test_support
}  // namespace

// Tests done() before pumping, so a condition that already holds returns at once with the queue
// untouched, and again after each drain, so no wait follows a success. The limit is checked only
// between rounds; a handler that runs long can overshoot it.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            break;
        if (GetTickCount() - start > limitMs)
            return false;
        // MWMO_INPUTAVAILABLE also wakes for input that was already seen in the queue but not
        // removed. The 20 ms limit covers conditions that change without a message.
        MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

void RunLater(DWORD delayMs, std::function<void()> action)
{
    // With no window, SetTimer ignores the id passed in and returns a new one. Storing the action
    // afterwards is early enough, because RunPending is called only when this thread dispatches
    // messages. If no timer can be made, the action is dropped.
    UINT_PTR id = SetTimer(nullptr, 0, delayMs, &window_test_support::RunPending);
    if (id != 0)
        window_test_support::PendingActions()[id] = std::move(action);
}

namespace {
namespace window_test_support {

// The state of one RunWhenShown call, held by shared_ptr because each look hands it on to the
// lambda of the next timer. start is taken once, so limitMs bounds the whole wait and not a single
// look.
struct ShownWait {
    std::function<HWND()> window;
    std::function<void()> action;
    DWORD start;
    DWORD limitMs;
};

// Looks once and either runs the action or asks for another look in 20 ms, so the action runs at
// most once. It also runs when the limit has passed without a visible window, so it must cope with
// a window that is missing or hidden.
void LookWhetherShown(const std::shared_ptr<ShownWait>& wait)
{
    const HWND window = wait->window();
    if ((window != nullptr && IsWindowVisible(window)) || GetTickCount() - wait->start > wait->limitMs) {
        wait->action();
        return;
    }
    corvane_test::RunLater(20, [wait] { LookWhetherShown(wait); });
}

}  // namespace window_test_support
}  // namespace

void RunWhenShown(std::function<HWND()> window, std::function<void()> action, DWORD limitMs)
{
    using namespace window_test_support;
    auto wait = std::make_shared<ShownWait>(ShownWait{std::move(window), std::move(action), GetTickCount(), limitMs});
    // Even the first look comes from a timer, never from inside this call, so the caller can go on
    // to open a modal dialog whose own loop delivers it.
    RunLater(20, [wait] { LookWhetherShown(wait); });
}

DialogAnswerer::DialogAnswerer(int answer) : DialogAnswerer(answer, nullptr) { }

DialogAnswerer::DialogAnswerer(int answer, std::function<void(HWND dialog)> prepare)
    : m_answer(answer), m_prepare(std::move(prepare))
{
    using namespace window_test_support;
    // Set before the hook is installed, since Hook finds its object only through this pointer. One
    // answerer may live at a time: the destructor clears the pointer and does not bring back an
    // earlier one.
    g_answerer = this;
    // A hook on this thread alone, with its procedure in this program, needs no module handle.
    // Dialogs of other threads are not seen.
    m_hook = SetWindowsHookExA(WH_CBT, &DialogAnswerer::Hook, nullptr, GetCurrentThreadId());
}

DialogAnswerer::~DialogAnswerer()
{
    using namespace window_test_support;
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    g_answerer = nullptr;
}

LRESULT CALLBACK DialogAnswerer::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    using namespace window_test_support;
    DialogAnswerer* self = g_answerer;
    // Activation is used rather than creation because HCBT_CREATEWND comes before a dialog has its
    // controls, and their texts are read here.
    if (self && code == HCBT_ACTIVATE) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        char className[32] = "";
        GetClassNameA(hwnd, className, sizeof(className));
        // A box may be activated more than once before it closes (focus
        // moving back and forth on a busy machine): it is recorded and
        // answered once.
        bool seen = std::find(self->m_seen.begin(), self->m_seen.end(), hwnd) != self->m_seen.end() && IsWindow(hwnd);
        // "#32770" is the window class of standard dialogs and message boxes; other windows pass
        // through unrecorded.
        if (strcmp(className, "#32770") == 0 && !seen) {
            // Noted before anything else is done with the box, so that an activation caused by
            // m_prepare does not record it a second time.
            self->m_seen.push_back(hwnd);
            char caption[256] = "";
            GetWindowTextA(hwnd, caption, sizeof(caption));
            self->m_captions.push_back(caption);
            std::string texts;
            // Joins the texts of the direct Static children in z-order: "Save?" and "File a"
            // become two lines of one string. A Static without text, such as an icon, adds
            // nothing. Each box adds one entry to m_captions and one to m_texts, so equal indexes
            // belong together.
            for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                char childClass[32] = "";
                GetClassNameA(child, childClass, sizeof(childClass));
                char text[512] = "";
                if (_stricmp(childClass, "Static") == 0 && GetWindowTextA(child, text, sizeof(text)) > 0)
                    texts += texts.empty() ? text : std::string("\n") + text;
            }
            self->m_texts.push_back(texts);
            if (self->m_prepare)
                self->m_prepare(hwnd);
            // Posted rather than sent, so that the activation finishes first and the dialog's own
            // loop then handles the command as a click on the button with id m_answer. As
            // m_prepare has already returned, whatever it set in the dialog is in place by then.
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(self->m_answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hwnd, self->m_answer)));
        }
    }
    // The hook only watches: it passes every call on and blocks no activation itself.
    return CallNextHookEx(self ? self->m_hook : nullptr, code, wParam, lParam);
}

HBITMAP CreateTopDownDib(HDC dc, int width, int height, unsigned** bits)
{
    return CreateTopDownDib(dc, width, height, 32, nullptr, reinterpret_cast<void**>(bits));
}

// The caller owns the bitmap and must delete it. The memory behind bits belongs to the bitmap and
// ends with it. A null return means that no section was made.
HBITMAP CreateTopDownDib(HDC dc, int width, int height, int bitCount, const unsigned char* colourTable, void** bits)
{
    struct {
        BITMAPINFOHEADER header;
        DWORD extra[256];
    } info = {};
    info.header.biSize = sizeof(info.header);
    info.header.biWidth = width;
    // Negative for a top-down bitmap, so that row 0 is the top row for the readers of the bits.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitCount);
    info.header.biCompression = BI_RGB;
    if (bitCount == 16) {
        info.header.biCompression = BI_BITFIELDS;
        // Masks for 5 red, 6 green and 5 blue bits: pure red reads as 0xF800 and pure green as
        // 0x07E0.
        info.extra[0] = 0xF800;
        info.extra[1] = 0x07E0;
        info.extra[2] = 0x001F;
    } else if (bitCount == 8 && colourTable) {
        info.header.biClrUsed = 256;
        memcpy(info.extra, colourTable, 1024);
    }
    return CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits, nullptr, 0);
}

namespace {
namespace window_test_support {

// Copies a rectangle of the DC into a new top-down DIB section and hands its
// bits to take (width, height, bits); false when the copy fails.
template <class Take>
bool CopyRect(HDC source, const RECT& r, int bitCount, const unsigned char* colourTable, Take take)
{
    const int width = r.right - r.left, height = r.bottom - r.top;
    // An empty or inverted rectangle ends here, before any GDI object exists that would need
    // freeing.
    if (width <= 0 || height <= 0)
        return false;
    HDC memory = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP section = CreateTopDownDib(memory, width, height, bitCount, colourTable, &bits);
    bool ok = false;
    if (section && bits) {
        HGDIOBJ old = SelectObject(memory, section);
        ok = BitBlt(memory, 0, 0, width, height, source, r.left, r.top, SRCCOPY) != FALSE;
        GdiFlush();
        // take runs at most once and must copy what it needs, because the section behind bits is
        // deleted before CopyRect returns.
        if (ok)
            take(width, height, static_cast<const unsigned char*>(bits));
        SelectObject(memory, old);
    }
    if (section)
        DeleteObject(section);
    DeleteDC(memory);
    return ok;
}

}  // namespace window_test_support
}  // namespace

WindowPicture CaptureDC(HDC dc, const RECT& rect)
{
    using namespace window_test_support;
    WindowPicture picture;
    CopyRect(dc, rect, 32, nullptr, [&picture](int width, int height, const unsigned char* bits) {
        const unsigned* p = reinterpret_cast<const unsigned*>(bits);
        picture.width = width;
        picture.height = height;
        // At 32 bits a row is whole DWORDs already, so the pixels lie without gaps and one assign
        // takes them all. If the copy fails, the lambda is not called and the picture stays as
        // constructed.
        picture.pixels.assign(p, p + static_cast<size_t>(width) * height);
    });
    return picture;
}

void EmptyThreadToolTipSlot()
{
    AFX_MODULE_THREAD_STATE* state = AfxGetModuleThreadState();
    // The window is destroyed while its C++ object still exists; the slot is then cleared, because
    // MFC looks at it again and would otherwise use a deleted object.
    if (state->m_pToolTip && state->m_pToolTip->GetSafeHwnd())
        state->m_pToolTip->DestroyWindow();
    delete state->m_pToolTip;
    state->m_pToolTip = nullptr;
}

WindowPicture CaptureWindow(HWND hwnd, bool client)
{
    RECT r = {};
    if (client)
        GetClientRect(hwnd, &r);
    else
        GetWindowRect(hwnd, &r);
    // GetWindowRect answers in screen coordinates, but a window DC starts at the window's own
    // corner: (40, 40)-(140, 90) becomes (0, 0)-(100, 50). A client rectangle starts at 0 already
    // and does not change.
    OffsetRect(&r, -r.left, -r.top);
    HDC source = client ? GetDC(hwnd) : GetWindowDC(hwnd);
    WindowPicture picture = CaptureDC(source, r);
    ReleaseDC(hwnd, source);
    return picture;
}

DibPicture CaptureDCAt(HDC dc, const RECT& rect, int bitCount, const unsigned char* colourTable)
{
    using namespace window_test_support;
    DibPicture picture;
    CopyRect(dc, rect, bitCount, colourTable, [&](int width, int height, const unsigned char* bits) {
        picture.width = width;
        picture.height = height;
        picture.bitCount = bitCount;
        // Rows keep their DWORD padding: 3 pixels at 16 bits are 48 bits, (48 + 31) / 32 * 4 = 8
        // bytes, 2 of them unused. At steps by this same value.
        picture.rowBytes = (width * bitCount + 31) / 32 * 4;
        picture.bits.assign(bits, bits + static_cast<size_t>(picture.rowBytes) * height);
    });
    return picture;
}

// At 24 and 32 bits the stored blue, green, red bytes become 0x00RRGGBB, and the fourth byte of a
// 32-bit pixel is ignored. At 8 bits the result is the index into the colour table, not a colour.
// The position is not checked against the size.
unsigned DibPicture::At(int x, int y) const
{
    const unsigned char* p = bits.data() + static_cast<size_t>(y) * rowBytes;
    switch (bitCount) {
    case 8:
        return p[x];
    case 16:
        return p[2 * x] | (p[2 * x + 1] << 8);
    case 24:
        return p[3 * x] | (p[3 * x + 1] << 8) | (p[3 * x + 2] << 16);
    default:
        return p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16);
    }
}

std::string SavePicturePng(const WindowPicture& picture, const std::string& name)
{
    std::string folder = std::string(CORVANE_BINARY_DIR) + "\\shots";
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "\\" + name + ".png";
    // The width is tested first, so an empty picture creates no file. An empty string tells the
    // caller that nothing usable was saved.
    if (picture.width == 0 || !window_test_support::WritePng(path, picture))
        return std::string();
    return path;
}

std::string SaveWindowPng(HWND hwnd, const std::string& name)
{
    // Every window a test shows a person is read as a person would: its
    // texts must have words and fit.
    ExpectTextsRead(hwnd, name);
    return SavePicturePng(CaptureWindow(hwnd, false), name);
}

namespace {
namespace window_test_support {

const char kPlainClass[] = "CorvanePlainTestWindow";

LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;  // the tests own every pixel
    // The empty paint validates the window; otherwise WM_PAINT would come back endlessly and the
    // constructor's message loop would not finish.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace window_test_support
}  // namespace

bool DisplayAnswers(std::string* why)
{
    // Must stand before ok, whose initialization fills it. The display is probed once per process,
    // and later calls repeat the first answer and reason.
    static std::string reason;
    static const bool ok = XDisplayReachable(&reason);
    if (why)
        *why = reason;
    return ok;
}

PlainWindow::PlainWindow(int width, int height, int x, int y)
{
    using namespace window_test_support;
    // Registration is tried once per process and its result kept: after a failure every later
    // PlainWindow returns before creating a window.
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlainWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kPlainClass;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered)
        return;
    hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPlainClass, "Corvane test", WS_POPUP, x, y, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
        MSG msg;
        // Handles what showing the window has queued, so that it does not arrive in the middle of
        // a test's drawing.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

PlainWindow::~PlainWindow()
{
    if (hwnd)
        DestroyWindow(hwnd);
}

// Tied to the object's lifetime, so the destructor's call to Start is made even when a test
// returns early.
TextNumbers::TextNumbers()
{
    CBCT_TextLibrary::Start("numbers");
}

TextNumbers::~TextNumbers()
{
    CBCT_TextLibrary::Start("");
}

// Starts this same executable on the tests that match filter and returns without waiting. On
// success the caller owns the process and thread handles in process and must close them.
bool StartChildTest(const std::string& filter, const std::vector<std::string>& environment,
                    PROCESS_INFORMATION* process)
{
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0)
        return false;
    // The quotes keep a path with spaces in one piece. The first flag lets the filter pick tests
    // that are disabled in a normal run.
    std::string command = std::string("\"") + self + "\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
    std::vector<char> block;
    char* strings = GetEnvironmentStringsA();
    if (strings == nullptr)
        return false;
    // The child must not inherit sharding: with 4 shards GoogleTest would run only its share of
    // the filtered tests, and the wanted one might be left out. The lengths 18 and 19 include the
    // equals sign, so only these exact names match.
    for (const char* entry = strings; *entry != 0; entry += strlen(entry) + 1)
        if (_strnicmp(entry, "GTEST_SHARD_INDEX=", 18) != 0 && _strnicmp(entry, "GTEST_TOTAL_SHARDS=", 19) != 0)
            block.insert(block.end(), entry, entry + strlen(entry) + 1);
    FreeEnvironmentStringsA(strings);
    for (const std::string& entry : environment)
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    // Each entry brought its own terminating zero; one more marks the end of the environment
    // block.
    block.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, block.data(), nullptr,
                          &startup, process) != 0;
}

}  // namespace corvane_test
