#ifndef CORVANE_CBCT_APPTHREADS_H
#define CORVANE_CBCT_APPTHREADS_H
// Threads around the interface thread: the timer thread that sends a dialog
// a message every few seconds, and the threads that show a message box or
// run a modal dialog with the input of a caller's thread attached.
#include "afx.h"

#include <atomic>

// One timer step, sent to the parent dialog (wParam and lParam 0).
#define WM_BCT_TIMERSTEP (WM_USER + 130)

class CBCT_TimerThread : public CWinThread {
    DECLARE_DYNCREATE(CBCT_TimerThread)
    DECLARE_MESSAGE_MAP()
public:
    CBCT_TimerThread();
    ~CBCT_TimerThread() override;

    // Makes and starts a timer thread for the dialog (the object is the
    // caller's: it stays after the thread ends). Null on failure.
    static CBCT_TimerThread* Begin(CWnd* parent, int seconds, int priority = THREAD_PRIORITY_NORMAL);
    // Stops the thread and deletes the object. Run on the parent's thread:
    // steps sent meanwhile are handled while it waits, so a pending send
    // never blocks it; a thread that does not end in limitMs is left to end
    // by itself (the object then stays, rather than being freed under it).
    void StopAndDelete(DWORD limitMs = 5000);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    void SetParentDlgWnd(CWnd* parent) { m_pParentDlg.store(parent); }
    // Whole seconds between steps; below 1 counts as 1.
    void SetIntervalSeconds(int seconds) { m_nInterval = seconds < 1 ? 1 : static_cast<UINT>(seconds); }
    UINT GetIntervalSeconds() const { return m_nInterval; }
    // Asks the loop to end before its next send.
    void RequestStop() { m_bStop.store(true); }

private:
    std::atomic<CWnd*> m_pParentDlg{nullptr};  // not owned
    int m_nUnused = 0;
    UINT m_nInterval = 1;
    std::atomic<bool> m_bStop{false};
};

// A thread that runs with the input of a given thread attached.
class CWaitLoopThread : public CWinThread {
    DECLARE_DYNCREATE(CWaitLoopThread)
public:
    CWaitLoopThread() { m_bAutoDelete = FALSE; }
    BOOL InitInstance() override { return FALSE; }
    int ExitInstance() override { return 0; }
    DWORD m_dwAttachThreadID = 0;
    DWORD m_dwReserved = 0;
};

// Shows a message box and keeps its answer.
class CMessageThread : public CWaitLoopThread {
    DECLARE_DYNCREATE(CMessageThread)
public:
    BOOL InitInstance() override;
    int m_nResult = 0;
    HWND m_hOwner = nullptr;
    CString m_strText;
    CString m_strCaption;
    UINT m_nStyle = 0;
};

// Runs the dialog in m_pMainWnd modally and keeps its answer.
class CModalThread : public CWaitLoopThread {
    DECLARE_DYNCREATE(CModalThread)
public:
    BOOL InitInstance() override;
    INT_PTR m_nResult = 0;
};

#endif
