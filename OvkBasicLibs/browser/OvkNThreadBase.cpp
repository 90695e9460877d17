// The worker thread base: one MFC worker thread driven by five events.
//
// Work (auto-reset): StartWork sets it, the loop waits on it. Stop
// (auto-reset): the thread leaves at its next look. Interrupt (manual):
// the current run ends as soon as it can; CanRun is FALSE while set. Idle
// (manual): set while the body is not running. Done (auto-reset): set when
// the thread procedure leaves.
#include "OvkNThread.h"

#include "afxwin.h"

namespace {
namespace ovkn_thread_base {

UINT RegisterNotifyMessage()
{
    return RegisterWindowMessageA("OVKNM_RDM_NOTIFY_MESSAGE");
}

// The id is taken when the library is loaded, as every browser file did.
const UINT g_notifyMessage = RegisterNotifyMessage();

}  // namespace ovkn_thread_base
}  // namespace

UINT OvkNGetNotifyMessage()
{
    using namespace ovkn_thread_base;
    return g_notifyMessage != 0 ? g_notifyMessage : RegisterNotifyMessage();
}

OvkNThreadBase::OvkNThreadBase(CWnd* owner)
    : m_pWorkEvent(new CEvent(TRUE, FALSE)), m_evStop(FALSE, FALSE), m_pInterruptEvent(new CEvent(TRUE, TRUE)),
      m_pIdleEvent(new CEvent(TRUE, TRUE)), m_evDone(FALSE, FALSE), m_pOwner(owner)
{ }

OvkNThreadBase::~OvkNThreadBase()
{
    Join();
    delete m_pWorkEvent;
    delete m_pInterruptEvent;
    delete m_pIdleEvent;
}

BOOL OvkNThreadBase::Start(int)
{
    if (m_pThread != nullptr)
        return FALSE;
    m_pWorkEvent->ResetEvent();
    m_pInterruptEvent->ResetEvent();
    InterlockedExchange(&m_bInterrupted, 0);
    m_evStop.ResetEvent();
    m_pIdleEvent->SetEvent();
    m_evDone.ResetEvent();
    // Created suspended so that auto-delete is off before the thread can
    // run at all; the thread object is deleted by Join alone.
    CWinThread* thread = AfxBeginThread(&OvkNThreadBase::ThreadProc, this, m_nPriority, 0, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr)
        return FALSE;
    thread->m_bAutoDelete = FALSE;
    m_pThread = thread;
    m_bStarted = 1;
    thread->ResumeThread();
    return TRUE;
}

void OvkNThreadBase::Stop()
{
    if (!m_bStarted)
        return;
    m_bStarted = 0;
    m_evStop.SetEvent();
    Wake(TRUE);
    StartWork();
}

void OvkNThreadBase::Join()
{
    if (m_pThread == nullptr)
        return;
    DWORD code = 0;
    if (m_bTriggered && GetExitCodeThread(m_pThread->m_hThread, &code) && code == STILL_ACTIVE) {
        WaitForSingleObject(m_evDone.m_hObject, INFINITE);
        while (GetExitCodeThread(m_pThread->m_hThread, &code) && code == STILL_ACTIVE)
            Sleep(10);
    }
    delete m_pThread;
    m_pThread = nullptr;
}

BOOL OvkNThreadBase::WaitDone(DWORD timeout)
{
    if (m_pThread == nullptr)
        return TRUE;
    return WaitForSingleObject(m_pThread->m_hThread, timeout) == WAIT_OBJECT_0;
}

void OvkNThreadBase::StartWork()
{
    m_bTriggered = 1;
    Wake(FALSE);
    // Busy from now on, not only once the thread has woken: an owner that
    // asks WaitIdle right after StartWork must not take the run as over.
    // Every run (and the thread's leaving) sets idle again; a thread that
    // is not running would never do so, so then nothing is reset.
    if (m_pThread != nullptr && m_bStarted)
        SetBusy(TRUE);
    m_pWorkEvent->SetEvent();
}

BOOL OvkNThreadBase::WaitIdle(BOOL wait)
{
    return WaitIdleFor(wait ? INFINITE : 0);
}

BOOL OvkNThreadBase::WaitIdleFor(DWORD timeout)
{
    return WaitForSingleObject(m_pIdleEvent->m_hObject, timeout) == WAIT_OBJECT_0;
}

BOOL OvkNThreadBase::CanRun()
{
    return !IsInterrupted();
}

int OvkNThreadBase::Run()
{
    int result = 0;
    if (IsStopRequested())
        return 0;
    for (;;) {
        if (WaitForWork()) {
            HANDLE self = GetCurrentThread();
            SetThreadPriority(self, m_nPriority);
            Sleep(0);
            if (IsStopRequested())
                return result;
            SetBusy(TRUE);
            result = DoWork();
            SetThreadPriority(self, m_nPriority);
            Sleep(0);
            SetBusy(FALSE);
            if (m_bExitWhenDone && result != 0)
                return result;
        }
        if (IsStopRequested())
            return result;
    }
}

void OvkNThreadBase::Wake(BOOL interrupt)
{
    if (!interrupt) {
        m_pInterruptEvent->ResetEvent();
        InterlockedExchange(&m_bInterrupted, 0);
        return;
    }
    InterlockedExchange(&m_bInterrupted, 1);
    m_pInterruptEvent->SetEvent();
    if (m_pThread != nullptr) {
        DWORD code = 0;
        if (GetExitCodeThread(m_pThread->m_hThread, &code) && code == STILL_ACTIVE)
            SetThreadPriority(m_pThread->m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
        Sleep(0);
    }
}

BOOL OvkNThreadBase::IsInterrupted()
{
    // An atomic read of the word Wake keeps: no call into the system for a
    // check made between every two rows.
    return InterlockedCompareExchange(&m_bInterrupted, 0, 0) != 0 ? TRUE : FALSE;
}

BOOL OvkNThreadBase::IsStopRequested()
{
    return WaitForSingleObject(m_evStop.m_hObject, 0) == WAIT_OBJECT_0;
}

BOOL OvkNThreadBase::WaitForWork()
{
    return WaitForSingleObject(m_pWorkEvent->m_hObject, INFINITE) == WAIT_OBJECT_0;
}

void OvkNThreadBase::SetBusy(BOOL busy)
{
    if (busy)
        m_pIdleEvent->ResetEvent();
    else
        m_pIdleEvent->SetEvent();
}

LRESULT OvkNThreadBase::Notify(WPARAM code, LPARAM data, BOOL send)
{
    HWND window = m_pOwner != nullptr ? m_pOwner->m_hWnd : nullptr;
    if (window == nullptr)
        return 0;
    if (send) {
        SendMessageA(window, OvkNGetNotifyMessage(), code, data);
        return 0;
    }
    return PostMessageA(window, OvkNGetNotifyMessage(), code, data);
}

UINT OvkNThreadBase::ThreadProc(LPVOID param)
{
    OvkNThreadBase* self = static_cast<OvkNThreadBase*>(param);
    int result = 0;
    try {
        result = self->Run();
        self->OnExit();
    } catch (...) {
        result = -1;
    }
    // A thread that leaves is idle: an owner waiting for idle must not wait
    // on a thread that is gone.
    self->SetBusy(FALSE);
    self->m_evDone.SetEvent();
    return static_cast<UINT>(result);
}

HANDLE OvkNThreadBase::GetThreadHandle() const
{
    return m_pThread != nullptr ? m_pThread->m_hThread : nullptr;
}

void OvkNThreadBase::SetPriority(int priority)
{
    m_nPriority = priority;
    const HANDLE thread = GetThreadHandle();
    if (thread != nullptr) {
        SetThreadPriority(thread, priority);
        Sleep(0);
    }
}
