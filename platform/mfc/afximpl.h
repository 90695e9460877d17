#ifndef CORVANE_AFXIMPL_H
#define CORVANE_AFXIMPL_H
// Inside the class layer only: the per-thread state of the window and GDI
// wrappers (the message being handled, the window being created, temporary
// objects handed out by FromHandle).
#include "afxwin.h"

#include <unordered_map>

class CWinThread;

struct AfxThreadState {
    AfxThreadState() = default;
    ~AfxThreadState();  // frees the temporary objects left at thread end
    AfxThreadState(const AfxThreadState&) = delete;
    AfxThreadState& operator=(const AfxThreadState&) = delete;

    MSG lastMessage = {};          // the message Default() passes on
    CWnd* windowInit = nullptr;    // created by CWnd::CreateEx, not yet attached; not owned
    HHOOK createHook = nullptr;    // CBT hook that subclasses a window of another class
    CWinThread* thread = nullptr;  // the thread object running on this thread; not owned
    int tempLock = 0;              // >0 inside a window procedure: temporaries stay

    // Temporary wrappers (owned here, never owning their handles).
    std::unordered_map<HWND, CWnd*> tempWindows;
    std::unordered_map<HDC, CDC*> tempDCs;
    std::unordered_map<HGDIOBJ, CGdiObject*> tempObjects;
};

AfxThreadState& AfxGetThreadState();

#endif
