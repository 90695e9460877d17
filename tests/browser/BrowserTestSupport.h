#ifndef CORVANE_BROWSERTESTSUPPORT_H
#define CORVANE_BROWSERTESTSUPPORT_H
// Helpers of the browser tests: a message-only window that records the
// browser's notifications (code and data), pumped with a deadline, and a
// bounded wait for a worker thread that ends the thread rather than hang.
#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "OvkNThread.h"
#include "WindowTestSupport.h"
#include "afxwin.h"

namespace browser_test {

class NotifyWindow {
public:
    NotifyWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &NotifyWindow::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "CorvaneBrowserTestNotify";
        RegisterClassA(&wc);  // a second registration fails harmlessly
        m_hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_wnd.m_hWnd = m_hwnd;
    }
    ~NotifyWindow()
    {
        m_wnd.m_hWnd = nullptr;
        if (m_hwnd != nullptr)
            DestroyWindow(m_hwnd);
    }
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    CWnd* Owner() { return &m_wnd; }
    HWND Handle() const { return m_hwnd; }
    // Pumps this thread's messages for ms.
    void PumpFor(DWORD ms)
    {
        (void)corvane_test::PumpUntil([] { return false; }, ms);
    }
    // Pumps until the predicate holds or ms passed; answers the predicate.
    bool PumpUntil(const std::function<bool()>& done, DWORD ms) { return corvane_test::PumpUntil(done, ms); }
    int Count(WPARAM code) const
    {
        int n = 0;
        for (const auto& r : received)
            n += r.first == code ? 1 : 0;
        return n;
    }
    std::vector<LPARAM> DataOf(WPARAM code) const
    {
        std::vector<LPARAM> out;
        for (const auto& r : received)
            if (r.first == code)
                out.push_back(r.second);
        return out;
    }

    std::vector<std::pair<WPARAM, LPARAM>> received;
    std::vector<DWORD> times;  // GetTickCount of each notification

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == OvkNGetNotifyMessage()) {
            NotifyWindow* self = reinterpret_cast<NotifyWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
            if (self != nullptr) {
                self->received.emplace_back(wParam, lParam);
                self->times.push_back(GetTickCount());
            }
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
    CWnd m_wnd;
};

// Stops the thread at the end of a scope (also when an assertion left it
// early), bounded as StopsWithin.
struct StopGuard;

// Stops the thread and waits up to ms for it to leave; a thread that does
// not is ended, so that the test fails instead of hanging in the join.
inline bool StopsWithin(OvkNThreadBase* thread, DWORD ms)
{
    thread->Stop();
    if (thread->WaitDone(ms))
        return true;
    TerminateThread(thread->GetThreadHandle(), 1);
    return false;
}

struct StopGuard {
    explicit StopGuard(OvkNThreadBase* t) : thread(t) { }
    ~StopGuard() { (void)StopsWithin(thread, 5000); }
    OvkNThreadBase* thread;
};

}  // namespace browser_test

#endif
