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

// Starts this program running the tests the filter names (disabled ones
// too) as a child, without a console (under Wine a killed console child's
// console host would keep this program's output open), with the entries
// given ("NAME=value") added to its environment. GoogleTest's shard
// variables are left out: when this program runs as one of its halves the
// child's test could fall into the other shard, and the child would run
// nothing.
bool StartChildTest(const std::string& filter, const std::vector<std::string>& environment,
                    PROCESS_INFORMATION* process);

// Dispatches this thread's messages until done() holds or the limit passes;
// false on the limit. Never sleeps blind: it waits for messages.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000);

// Runs the action once from this thread's message loop after delayMs (a
// thread timer: it fires inside any modal loop, message box or dialog that
// runs on this thread meanwhile).
void RunLater(DWORD delayMs, std::function<void()> action);

// Runs the action as RunLater does, once the window that window() names is
// shown (after limitMs it runs anyway, so that a test fails instead of
// waiting). A modal dialog shows itself when its loop first runs out of
// messages: on a loaded machine a timer may already be due then, and an
// action that needs the dialog on the screen must wait for it.
void RunWhenShown(std::function<HWND()> window, std::function<void()> action, DWORD limitMs = 10000);

// While it lives, every dialog window (class "#32770": message boxes and
// the shell's prompts) activated on this thread gets WM_COMMAND with the
// answer (IDOK, IDYES ...); their captions and the texts of their static
// controls (a message box's message) are recorded.
class DialogAnswerer {
public:
    explicit DialogAnswerer(int answer);
    // prepare runs on each dialog before the answer is posted (to set its
    // controls).
    DialogAnswerer(int answer, std::function<void(HWND dialog)> prepare);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;
    // A dialog already open that must not be answered when it is activated
    // again (the one whose button opens the boxes to answer).
    void Skip(HWND dialog) { m_seen.push_back(dialog); }
    const std::vector<std::string>& Captions() const { return m_captions; }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    int m_answer;
    std::function<void(HWND)> m_prepare;
    std::vector<std::string> m_captions;
    std::vector<std::string> m_texts;
    std::vector<HWND> m_seen;  // boxes already answered
};

// Destroys and deletes the control in this thread's tool-tip slot of the
// class layer (AfxGetModuleThreadState()->m_pToolTip), so that a test
// starts without one.
void EmptyThreadToolTipSlot();

// A picture of the window as it stands (its window DC copied into a 32-bit
// DIB section). Empty when the window has no size.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;  // top-down rows, 0x00RRGGBB
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};
WindowPicture CaptureWindow(HWND hwnd, bool client = true);
// The same for a rectangle of a device context.
WindowPicture CaptureDC(HDC dc, const RECT& rect);

// A rectangle of a device context copied into a top-down DIB section of
// another depth: 8 bits with the given colour table (256 entries of blue,
// green, red, 0), 16 bits as 5-6-5 bit fields, 24 or 32 bits. Rows are
// DWORD-aligned as in a DIB. Empty when the copy fails.
struct DibPicture {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int rowBytes = 0;
    std::vector<unsigned char> bits;
    // The pixel as stored: the index (8), the word (16), 0x00RRGGBB (24, 32).
    unsigned At(int x, int y) const;
};
DibPicture CaptureDCAt(HDC dc, const RECT& rect, int bitCount, const unsigned char* colourTable = nullptr);

// A top-down DIB section for the DC (32 bits; the other form any depth of
// DibPicture); *bits gets its pixels. Null on failure; the caller deletes it.
HBITMAP CreateTopDownDib(HDC dc, int width, int height, unsigned** bits);
HBITMAP CreateTopDownDib(HDC dc, int width, int height, int bitCount, const unsigned char* colourTable, void** bits);

// Writes the window's picture (or a picture) as <build folder>\shots\<name>.png;
// answers the file's path, empty when it could not be written. A window's
// texts are checked first (ExpectTextsRead of WindowTextCheck.h): each text
// that is cut or without words is a test failure.
std::string SaveWindowPng(HWND hwnd, const std::string& name);
std::string SavePicturePng(const WindowPicture& picture, const std::string& name);

// Whether an X display answers, asked once per program (TestSupport's
// XDisplayReachable); *why says what is missing when it does not.
bool DisplayAnswers(std::string* why);

// Skips a window test when no X display answers.
#define CORVANE_REQUIRE_DISPLAY()                                                                                      \
    do {                                                                                                               \
        std::string whyNoDisplay;                                                                                      \
        if (!corvane_test::DisplayAnswers(&whyNoDisplay))                                                              \
            GTEST_SKIP() << whyNoDisplay;                                                                              \
    } while (0)

// A visible, unactivated pop-up window of a plain class that draws nothing
// by itself (no background erase, empty paint), destroyed with the object;
// hwnd is null when no window can be made.
class PlainWindow {
public:
    PlainWindow(int width, int height, int x = 40, int y = 40);
    ~PlainWindow();
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;
    HWND hwnd = nullptr;
};

// While it lives, the text library answers "Text <number>" for every number
// whose wording the program does not rely on (its language "numbers"), so a
// test can see which text a caller chose; then it answers in the program's
// own language (English) again.
class TextNumbers {
public:
    TextNumbers();
    ~TextNumbers();
    TextNumbers(const TextNumbers&) = delete;
    TextNumbers& operator=(const TextNumbers&) = delete;
};

}  // namespace corvane_test

#endif
