/*
 * Runs worker threads beside the interface thread. The timer thread polls the clock and sends
 * WM_BCT_TIMERSTEP synchronously, so each step is handled on the parent's thread before the loop
 * goes on. Its settings are stored while it is still suspended, and an atomic flag ends the loop.
 * The message and modal threads work inside InitInstance and return FALSE, so no message loop of
 * their own starts.
 */
#include "CBCT_AppThreads.h"

#include <objbase.h>

IMPLEMENT_DYNCREATE(CBCT_TimerThread, CWinThread)
IMPLEMENT_DYNCREATE(CWaitLoopThread, CWinThread)
IMPLEMENT_DYNCREATE(CMessageThread, CWaitLoopThread)
IMPLEMENT_DYNCREATE(CModalThread, CWaitLoopThread)

BEGIN_MESSAGE_MAP(CBCT_TimerThread, CWinThread)
END_MESSAGE_MAP()

CBCT_TimerThread::CBCT_TimerThread()
{
    // MFC would otherwise delete the object as the thread ends, while StopAndDelete still waits on
    // m_hThread.
    m_bAutoDelete = FALSE;
}

CBCT_TimerThread::~CBCT_TimerThread() = default;

CBCT_TimerThread* CBCT_TimerThread::Begin(CWnd* parent, int seconds, int priority)
{
    CBCT_TimerThread* thread = static_cast<CBCT_TimerThread*>(
        AfxBeginThread(RUNTIME_CLASS(CBCT_TimerThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (thread == nullptr)
        return nullptr;
    thread->m_bAutoDelete = FALSE;
    thread->SetParentDlgWnd(parent);
    thread->SetIntervalSeconds(seconds);
    thread->SetThreadPriority(priority);
    thread->ResumeThread();
    return thread;
}

void CBCT_TimerThread::StopAndDelete(DWORD limitMs)
{
    RequestStop();
    PostThreadMessage(WM_QUIT, 0, 0);
    const DWORD start = GetTickCount();
    for (;;) {
        // A step sent while stopping is handled here (peeking runs sent
        // messages), so the sender can see the stop flag and leave.
        MSG msg;
        ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // Tested before the time limit, so even a limitMs of 0 deletes the object when the thread
        // has already ended.
        if (WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0)
            break;
        DWORD spent = GetTickCount() - start;
        if (spent >= limitMs)
            return;  // still running: the object must outlive it
        MsgWaitForMultipleObjectsEx(1, &m_hThread, limitMs - spent, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    }
    delete this;
}

int CBCT_TimerThread::Run()
{
    // The queue exists from here on, so a quit posted by StopAndDelete is
    // never lost (one posted earlier finds the stop flag set).
    MSG peek;
    ::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD start = GetTickCount() / 1000;
    UINT lastStep = 0;
    while (!m_bStop.load()) {
        const DWORD seconds = GetTickCount() / 1000 - start;
        const UINT interval = m_nInterval;
        // With an interval of 5, second 5 gives quotient 1 against lastStep 0 and sends; the other
        // polls within that second find 1 already stored. Second 0 gives 0 and sends nothing.
        if (seconds % interval == 0 && seconds / interval != lastStep) {
            CWnd* parent = m_pParentDlg.load();
            HWND hwnd = parent ? parent->GetSafeHwnd() : nullptr;
            if (hwnd == nullptr)
                break;
            if (m_bStop.load())
                break;
            ::SendMessageA(hwnd, WM_BCT_TIMERSTEP, 0, 0);
            lastStep = seconds / interval;
        }
        Sleep(100);
    }
    if (m_bStop.load())
        return ExitInstance();
    // Reached when the parent has no window: the thread then pumps messages until the WM_QUIT from
    // StopAndDelete.
    return CWinThread::Run();
}

BOOL CMessageThread::InitInstance()
{
    if (m_dwAttachThreadID)
        AttachThreadInput(GetCurrentThreadId(), m_dwAttachThreadID, TRUE);
    m_nResult = ::MessageBoxA(m_hOwner, m_strText, m_strCaption, m_nStyle);
    if (m_dwAttachThreadID)
        AttachThreadInput(GetCurrentThreadId(), m_dwAttachThreadID, FALSE);
    return FALSE;
}

BOOL CModalThread::InitInstance()
{
    HRESULT com = CoInitialize(nullptr);
    if (m_dwAttachThreadID)
        AttachThreadInput(GetCurrentThreadId(), m_dwAttachThreadID, TRUE);
    if (CDialog* dialog = DYNAMIC_DOWNCAST(CDialog, m_pMainWnd))
        m_nResult = dialog->DoModal();
    if (m_dwAttachThreadID)
        AttachThreadInput(GetCurrentThreadId(), m_dwAttachThreadID, FALSE);
    if (SUCCEEDED(com))
        CoUninitialize();
    return FALSE;
}
