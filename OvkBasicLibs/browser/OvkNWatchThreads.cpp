// The folder and drive watchers: wait on the owner's change handles, post
// code 7, stay quiet for a while so that a burst of changes gives one code,
// re-arm the handle and wait again, until the owner ends the run.
//
// Ending a run never depends on timing: StartWork clears the quit flag
// before the run can begin, the flag is tested before every wait and every
// quiet step, and the waits also end on the base's interrupt event (which
// Stop sets). The folder watcher's quit event belongs to one run: the run
// makes it and closes it, and the owner sets it only under the lock byte
// that guards the handle, so it never signals a handle the run has closed;
// a stop that comes before the event exists is seen through the quit flag,
// which the run tests after publishing the event. The drive watcher's event
// exists before any run and StartWork clears it.
#include "OvkNThread.h"
#include "OvkZObject.h"

#include <atomic>
#include <new>

namespace {
namespace ovkn_watch_threads {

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

// The owner-side stop shared by both watchers. watching: poll the watcher's
// flag until its handles are in place (or it is idle). signalQuit sets the
// watcher's quit event; clearQuit forgets a request no run is left to see.
template <class Signal, class Clear>
BOOL StopWatchRun(OvkNThreadBase* thread, volatile LONG* quit, volatile LONG* watching, DWORD timeout,
                  const Signal& signalQuit, const Clear& clearQuit)
{
    if (!thread->WaitIdle(FALSE)) {
        *quit = 1;
        if (watching != nullptr) {
            while (!*watching && !thread->WaitIdle(FALSE))
                Sleep(1);
        }
        signalQuit();
        thread->Wake(TRUE);
        if (thread->WaitIdle(FALSE))
            *quit = 0;
    }
    const BOOL idle = thread->WaitIdleFor(timeout);
    if (idle) {
        // Nothing runs now; a signal the run did not consume must not end
        // the next one.
        clearQuit();
    }
    return idle;
}

}  // namespace ovkn_watch_threads
}  // namespace

int OvkNGetRunningThumbWorkers()
{
    using namespace ovkn_watch_threads;
    return g_runningThumbWorkers.load();
}

void OvkNAddRunningThumbWorker(int delta)
{
    using namespace ovkn_watch_threads;
    int now = g_runningThumbWorkers.load();
    while (!g_runningThumbWorkers.compare_exchange_weak(now, now + delta < 0 ? 0 : now + delta)) {
    }
}

// ---- folder watcher ----

OvkNFolderWatchThread::OvkNFolderWatchThread() = default;

OvkNFolderWatchThread::~OvkNFolderWatchThread()
{
    // The run has ended before the owner destroys the watcher (Stop, then
    // the base joins), and the run closed its event.
    Join();
}

void OvkNFolderWatchThread::StartWork()
{
    m_bQuit = 0;
    OvkNThreadBase::StartWork();
}

int OvkNFolderWatchThread::DoWork()
{
    m_hChange = m_pWatchOwner != nullptr ? m_pWatchOwner->GetFolderWatchHandle() : nullptr;
    const HANDLE quitEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        OvkZSemaphoreLock lock(&m_lockQuit);
        m_hQuit = quitEvent;
    }
    const HANDLE handles[3] = {m_hChange, quitEvent, m_pInterruptEvent->m_hObject};
    while (m_hChange != nullptr && quitEvent != nullptr && !m_bQuit) {
        const DWORD fired = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
        if (fired != WAIT_OBJECT_0 || m_bQuit)
            break;
        Notify(kOvkNNotifyChanged, 0);
        const int steps = OvkNGetRunningThumbWorkers() <= 0 ? m_nQuietSteps : m_nBusyQuietSteps;
        if (!ovkn_watch_threads::QuietTime(this, &m_bQuit, steps))
            break;
        if (!FindNextChangeNotification(m_hChange))
            break;
    }
    m_hChange = nullptr;
    {
        OvkZSemaphoreLock lock(&m_lockQuit);
        m_hQuit = nullptr;
    }
    if (quitEvent != nullptr)
        CloseHandle(quitEvent);
    m_bQuit = 0;
    return 0;
}

void OvkNFolderWatchThread::SignalQuit()
{
    OvkZSemaphoreLock lock(&m_lockQuit);
    if (m_hQuit != nullptr)
        SetEvent(m_hQuit);
}

BOOL OvkNFolderWatchThread::StartRun()
{
    return ovkn_watch_threads::StartWatchRun(this);
}

BOOL OvkNFolderWatchThread::StopRun(DWORD timeout)
{
    return ovkn_watch_threads::StopWatchRun(
        this, &m_bQuit, nullptr, timeout, [this] { SignalQuit(); }, [this] { m_bQuit = 0; });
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
    ovkn_watch_threads::ClearQuit(&m_bQuit, m_hQuit);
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
            if (!ovkn_watch_threads::QuietTime(this, &m_bQuit, m_nQuietSteps))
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
    return ovkn_watch_threads::StartWatchRun(this);
}

BOOL OvkNDriveWatchThread::StopRun(DWORD timeout)
{
    return ovkn_watch_threads::StopWatchRun(
        this, &m_bQuit, &m_bWatching, timeout, [this] { SetEvent(m_hQuit); },
        [this] { ovkn_watch_threads::ClearQuit(&m_bQuit, m_hQuit); });
}
