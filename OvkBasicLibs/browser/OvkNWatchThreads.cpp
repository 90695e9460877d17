// The folder and drive watchers: wait on the owner's change handles, post
// code 7, stay quiet for a while so that a burst of changes gives one code,
// re-arm the handle and wait again, until the owner ends the run.
//
// Ending a run never depends on timing: the quit event exists before any
// run, StartWork clears it and the quit flag before the run can begin, the
// flag is tested before every wait and every quiet step, and the waits also
// end on the base's interrupt event (which Stop sets).
#include "OvkNThread.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int> g_runningThumbWorkers{0};

// Sleeps the steps of 100 ms; false when the quit flag or an interrupt
// ended the quiet time.
bool QuietTime(OvkNThreadBase* thread, volatile LONG* quit, int steps)
{
    for (int i = 0; i < steps; ++i) {
        if (*quit || !thread->CanRun())
            return false;
        Sleep(100);
    }
    return !*quit;
}

// Clears a run's quit flag and event: before a run starts, and once no run
// is left to consume them.
void ClearQuit(volatile LONG* quit, HANDLE quitEvent)
{
    *quit = 0;
    if (quitEvent != nullptr)
        ResetEvent(quitEvent);
}

// The owner-side start shared by both watchers: a run starts only on an
// idle watcher (StartWork is the watcher's own, which clears its quit).
BOOL StartWatchRun(OvkNThreadBase* thread)
{
    if (!thread->WaitIdle(FALSE))
        return FALSE;
    thread->StartWork();
    return TRUE;
}

// The owner-side stop shared by both watchers. waitWatching: poll the
// watcher's flag until its handles are in place (or it is idle).
BOOL StopWatchRun(OvkNThreadBase* thread, volatile LONG* quit, HANDLE quitEvent, volatile LONG* watching, DWORD timeout)
{
    if (!thread->WaitIdle(FALSE)) {
        *quit = 1;
        if (watching != nullptr) {
            while (!*watching && !thread->WaitIdle(FALSE))
                Sleep(1);
        }
        SetEvent(quitEvent);
        thread->Wake(TRUE);
        if (thread->WaitIdle(FALSE))
            *quit = 0;
    }
    const BOOL idle = thread->WaitIdleFor(timeout);
    if (idle) {
        // Nothing runs now; a signal the run did not consume must not end
        // the next one.
        ClearQuit(quit, quitEvent);
    }
    return idle;
}

}  // namespace

int OvkNGetRunningThumbWorkers()
{
    return g_runningThumbWorkers.load();
}

void OvkNAddRunningThumbWorker(int delta)
{
    int now = g_runningThumbWorkers.load();
    while (!g_runningThumbWorkers.compare_exchange_weak(now, now + delta < 0 ? 0 : now + delta)) {
    }
}

// ---- folder watcher ----

OvkNFolderWatchThread::OvkNFolderWatchThread() : m_hQuit(CreateEventA(nullptr, FALSE, FALSE, nullptr)) { }

OvkNFolderWatchThread::~OvkNFolderWatchThread()
{
    // The run has ended before the owner destroys the watcher (Stop, then
    // the base joins); the event goes last.
    Join();
    if (m_hQuit != nullptr)
        CloseHandle(m_hQuit);
}

void OvkNFolderWatchThread::StartWork()
{
    ClearQuit(&m_bQuit, m_hQuit);
    OvkNThreadBase::StartWork();
}

int OvkNFolderWatchThread::DoWork()
{
    m_hChange = m_pWatchOwner != nullptr ? m_pWatchOwner->GetFolderWatchHandle() : nullptr;
    const HANDLE handles[3] = {m_hChange, m_hQuit, m_pInterruptEvent->m_hObject};
    while (m_hChange != nullptr && m_hQuit != nullptr && !m_bQuit) {
        const DWORD fired = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
        if (fired != WAIT_OBJECT_0 || m_bQuit)
            break;
        Notify(kOvkNNotifyChanged, 0);
        const int steps = OvkNGetRunningThumbWorkers() <= 0 ? m_nQuietSteps : m_nBusyQuietSteps;
        if (!QuietTime(this, &m_bQuit, steps))
            break;
        if (!FindNextChangeNotification(m_hChange))
            break;
    }
    m_hChange = nullptr;
    m_bQuit = 0;
    return 0;
}

BOOL OvkNFolderWatchThread::StartRun()
{
    return StartWatchRun(this);
}

BOOL OvkNFolderWatchThread::StopRun(DWORD timeout)
{
    return StopWatchRun(this, &m_bQuit, m_hQuit, nullptr, timeout);
}

// ---- drive watcher ----

OvkNDriveWatchThread::OvkNDriveWatchThread() : m_hQuit(CreateEventA(nullptr, FALSE, FALSE, nullptr)) { }

OvkNDriveWatchThread::~OvkNDriveWatchThread()
{
    Join();
    delete[] m_phWait;
    delete[] m_pSlots;
    if (m_hQuit != nullptr)
        CloseHandle(m_hQuit);
}

void OvkNDriveWatchThread::StartWork()
{
    ClearQuit(&m_bQuit, m_hQuit);
    OvkNThreadBase::StartWork();
}

int OvkNDriveWatchThread::DoWork()
{
    const int count = m_pWatchOwner != nullptr ? m_pWatchOwner->GetDriveWatchCount() : 0;
    const HANDLE* table = m_pWatchOwner != nullptr ? m_pWatchOwner->GetDriveWatchHandles() : nullptr;
    // The valid handles, then the quit and interrupt events; a wait takes
    // at most MAXIMUM_WAIT_OBJECTS handles, so later slots are left out.
    const int maxValid = MAXIMUM_WAIT_OBJECTS - 2;
    int valid = 0;
    for (int i = 0; table != nullptr && i < count && valid < maxValid; ++i)
        if (table[i] != INVALID_HANDLE_VALUE && table[i] != nullptr)
            ++valid;
    m_phWait = new (std::nothrow) HANDLE[size_t(valid) + 2];
    m_pSlots = new (std::nothrow) int[size_t(valid) + 1];
    if (m_phWait != nullptr && m_pSlots != nullptr && m_hQuit != nullptr) {
        int k = 0;
        for (int i = 0; table != nullptr && i < count && k < valid; ++i) {
            if (table[i] != INVALID_HANDLE_VALUE && table[i] != nullptr) {
                m_phWait[k] = table[i];
                m_pSlots[k] = i;
                ++k;
            }
        }
        m_phWait[valid] = m_hQuit;
        m_phWait[valid + 1] = m_pInterruptEvent->m_hObject;
        m_nWait = valid + 1;
        m_bWatching = 1;
        while (!m_bQuit) {
            const DWORD fired = WaitForMultipleObjects(DWORD(valid + 2), m_phWait, FALSE, INFINITE);
            if (fired >= WAIT_OBJECT_0 + DWORD(valid) || m_bQuit)
                break;
            const int index = int(fired - WAIT_OBJECT_0);
            Notify(kOvkNNotifyChanged, m_pSlots[index]);
            if (!QuietTime(this, &m_bQuit, m_nQuietSteps))
                break;
            if (!FindNextChangeNotification(m_phWait[index]))
                break;
        }
    }
    delete[] m_phWait;
    delete[] m_pSlots;
    m_phWait = nullptr;
    m_pSlots = nullptr;
    m_nWait = 0;
    m_bQuit = 0;
    m_bWatching = 0;
    return 0;
}

BOOL OvkNDriveWatchThread::StartRun()
{
    return StartWatchRun(this);
}

BOOL OvkNDriveWatchThread::StopRun(DWORD timeout)
{
    return StopWatchRun(this, &m_bQuit, m_hQuit, &m_bWatching, timeout);
}
