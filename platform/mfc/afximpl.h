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

// Ties the next window created on this thread to an object, for the length of
// one creation call (CWnd::CreateEx, a dialog's creation). The layer's own
// window classes take the object in AfxWndProc; with subclassByHook a window
// of another class (a system control, a dialog) is subclassed by a CBT hook
// before its first message. End (or the destructor) restores the outer
// creation and answers whether the window reached the object.
class AfxCreateScope {
public:
    AfxCreateScope(CWnd* wnd, bool subclassByHook);
    ~AfxCreateScope() { End(); }
    AfxCreateScope(const AfxCreateScope&) = delete;
    AfxCreateScope& operator=(const AfxCreateScope&) = delete;
    bool End();

private:
    CWnd* m_wnd;  // not owned
    CWnd* m_outerInit = nullptr;
    HHOOK m_outerHook = nullptr;
    HHOOK m_hook = nullptr;
    bool m_ended = false;
    bool m_taken = false;
};

#endif
