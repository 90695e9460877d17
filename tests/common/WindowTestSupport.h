#ifndef CORVANE_WINDOWTESTSUPPORT_H
#define CORVANE_WINDOWTESTSUPPORT_H
// Helpers of the tests that use real windows: message pumping with a limit,
// answering dialogs and message boxes from a hook, and pictures of windows
// written as PNG files a person can open.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane_test {

// Dispatches this thread's messages until done() holds or the limit passes;
// false on the limit. Never sleeps blind: it waits for messages.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000);

// Runs the action once from this thread's message loop after delayMs (a
// thread timer: it fires inside any modal loop, message box or dialog that
// runs on this thread meanwhile).
void RunLater(DWORD delayMs, std::function<void()> action);

// While it lives, every dialog window (class "#32770": message boxes and
// the shell's prompts) activated on this thread gets WM_COMMAND with the
// answer (IDOK, IDYES ...); their captions and the texts of their static
// controls (a message box's message) are recorded.
class DialogAnswerer {
public:
    explicit DialogAnswerer(int answer);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;
    const std::vector<std::string>& Captions() const { return m_captions; }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    int m_answer;
    std::vector<std::string> m_captions;
    std::vector<std::string> m_texts;
};

// A picture of the window as it stands (its window DC copied into a 32-bit
// DIB section). Empty when the window has no size.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;  // top-down rows, 0x00RRGGBB
    unsigned At(int x, int y) const { return pixels[(size_t)y * width + x] & 0xFFFFFF; }
};
WindowPicture CaptureWindow(HWND hwnd, bool client = true);

// A 32-bit top-down DIB section for the DC; *bits gets its pixels
// (0x00RRGGBB). Null on failure; the caller deletes it.
HBITMAP CreateTopDownDib(HDC dc, int width, int height, unsigned** bits);

// Writes the window's picture as <build folder>\shots\<name>.png; answers the
// file's path, empty when it could not be written.
std::string SaveWindowPng(HWND hwnd, const std::string& name);

}  // namespace corvane_test

#endif
