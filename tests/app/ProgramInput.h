#ifndef CORVANE_TESTS_PROGRAMINPUT_H
#define CORVANE_TESTS_PROGRAMINPUT_H
// Real input for the application tests' browse windows: mouse and keys
// through SendInput, and a pump that runs messages as the program's loop
// does (the application's pre-translation, with its key check and the
// windows' own, sees each message before it is dispatched).
#include <windows.h>

#include <functional>

#include "afxwin.h"

namespace app_test {

inline bool PumpAsProgram(const std::function<bool()>& done, DWORD limitMs = 5000)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!AfxGetApp()->PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        if (done())
            return true;
        if (GetTickCount() - start > limitMs)
            return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Runs the program's messages for a while.
inline void Settle(DWORD ms = 150)
{
    PumpAsProgram([] { return false; }, ms);
}

// Puts the cursor at a client point of the window.
inline void MoveTo(HWND hwnd, POINT client)
{
    POINT p = client;
    ClientToScreen(hwnd, &p);
    SetCursorPos(p.x, p.y);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof in);
}

// Presses and releases the left button where the cursor is, once or twice,
// all queued before any of it is handled (as a quick hand does).
inline void Clicks(int times)
{
    INPUT in[4] = {};
    const int count = times >= 2 ? 4 : 2;
    for (int i = 0; i < count; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dwFlags = (i % 2) == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    SendInput(static_cast<UINT>(count), in, sizeof(INPUT));
}

inline void ClickAt(HWND hwnd, POINT client)
{
    MoveTo(hwnd, client);
    Clicks(1);
}

// A click at the middle of a window.
inline void Click(CWnd* wnd)
{
    RECT r;
    wnd->GetClientRect(&r);
    ClickAt(wnd->GetSafeHwnd(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

inline void Type(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wVk = vk;
    in[1].type = INPUT_KEYBOARD;
    in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

}  // namespace app_test

#endif
