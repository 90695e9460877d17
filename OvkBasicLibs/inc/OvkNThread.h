#ifndef OVKNTHREAD_H
#define OVKNTHREAD_H
// The browser's worker threads: the base (one thread driven by five events,
// reporting to its owner window with the registered notification message)
// and the folder and drive watchers, which only wait on change handles and
// post code 7. The thumbnail worker is in OvkNThumbThread.h.
//
// A thread object is owned by a window and used from that window's thread;
// its worker thread reads the flags and waits on the events. Owners stop a
// thread (Stop) before it is destroyed; the destructor only joins.
#include <windows.h>

#include "afxmt.h"

class CWnd;

// Codes the worker threads post (wParam; lParam as noted).
enum : int {
    kOvkNNotifyThumbDone = 1,      // OvkNFileData*: thumbnail (or its withdrawal) finished
    kOvkNNotifyThumbFailed = 2,    // OvkNFileData*: no thumbnail made; the record's state tells why
    kOvkNNotifyChanged = 7,        // folder watcher 0; drive watcher the slot of the drive
    kOvkNNotifyQueueEnded = 12,    // 0: the thumbnail worker's run ended
    kOvkNNotifyThumbPercent = 31,  // 0..100: progress of the current picture
    kOvkNNotifyThumbBatch = 81     // 0: reports of codes 1 and 2 gathered (OvkNThumbThread::TakeReports)
};

// The id of "OVKNM_RDM_NOTIFY_MESSAGE" (registered once per process; every
// caller gets the same id).
UINT OvkNGetNotifyMessage();

class OvkNThreadBase {
public:
    explicit OvkNThreadBase(CWnd* owner = nullptr);  // owner not owned
    OvkNThreadBase(const OvkNThreadBase&) = delete;
    OvkNThreadBase& operator=(const OvkNThreadBase&) = delete;
    // Joins; does not stop the thread (owners call Stop first).
    virtual ~OvkNThreadBase();

    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CWnd* GetOwner() const { return m_pOwner; }

    // Starts the thread, which then waits for work. FALSE when a thread
    // object exists already or the thread cannot be made. The argument is
    // not used.
    BOOL Start(int unused = 0);
    // Asks a started thread to leave: the stop event, an interrupt, and work
    // so that a thread waiting for work sees the stop.
    void Stop();
    // Waits for a triggered thread to leave (without limit) and deletes the
    // thread object. Nothing to wait for on a never-started object.
    void Join();
    // Waits up to timeout for the thread procedure to leave; TRUE when it
    // has left (or there is no thread). For owners and tests that must not
    // hang.
    BOOL WaitDone(DWORD timeout);

    // Work is waiting: clears an interrupt and wakes the thread. The thread
    // counts as busy from here until its run ends.
    virtual void StartWork();
    // TRUE when the thread is not running its body; with wait, waits for it.
    virtual BOOL WaitIdle(BOOL wait);
    // Waits up to timeout for the thread to be idle.
    BOOL WaitIdleFor(DWORD timeout);
    // Called on the worker thread after Run returns.
    virtual void OnExit() { }
    // FALSE once an interrupt was asked (until StartWork or Wake(FALSE)).
    virtual BOOL CanRun();
    // The thread loop: waits for work, runs the body, until stopped.
    virtual int Run();
    // One batch of work; a nonzero result ends the thread when
    // m_bExitWhenDone is set.
    virtual int DoWork() = 0;

    // TRUE sets the interrupt (and raises a running thread to above normal
    // priority); FALSE clears it.
    void Wake(BOOL interrupt);
    BOOL IsInterrupted();
    // Consumes the stop signal when it is set.
    BOOL IsStopRequested();
    BOOL WaitForWork();
    void SetBusy(BOOL busy);
    // Posts (send FALSE) or sends the notification to the owner window;
    // 0 without an owner window. Worker threads always post.
    LRESULT Notify(WPARAM code, LPARAM data, BOOL send = FALSE);

    static UINT ThreadProc(LPVOID self);

    HANDLE GetThreadHandle() const;
    BOOL IsStarted() const { return m_bStarted; }
    // The base priority from now on; a running thread takes it at once.
    void SetPriority(int priority);
    int GetPriority() const { return m_nPriority; }

protected:
    CWinThread* m_pThread = nullptr;  // owned (auto-delete off)
    volatile LONG m_bTriggered = 0;
    volatile LONG m_bStarted = 0;
    int m_nPriority = THREAD_PRIORITY_BELOW_NORMAL;
    CEvent* m_pWorkEvent;       // owned; auto-reset, created signalled
    CEvent m_evStop;            // auto-reset
    CEvent* m_pInterruptEvent;  // owned; manual-reset, created signalled
    // The interrupt event's state, kept beside it by Start and Wake: the
    // checks between rows read this word instead of asking the event.
    volatile LONG m_bInterrupted = 1;
    CEvent* m_pIdleEvent;       // owned; manual-reset, created signalled
    CEvent m_evDone;            // auto-reset
    CWnd* m_pOwner = nullptr;   // not owned
    int m_bExitWhenDone = 1;
};

// What the watchers ask of their owner window. The owner keeps its change
// handles open until the run it gave them to has ended.
class OvkNWatchOwner {
public:
    virtual ~OvkNWatchOwner() = default;
    // The folder watcher's change handle (0 when there is none).
    virtual HANDLE GetFolderWatchHandle() { return nullptr; }
    // The drive watcher's table: n slots, -1 (INVALID_HANDLE_VALUE) for a
    // slot without a handle.
    virtual int GetDriveWatchCount() { return 0; }
    virtual const HANDLE* GetDriveWatchHandles() { return nullptr; }
};

// Process-wide count of thumbnail workers running their body.
int OvkNGetRunningThumbWorkers();
void OvkNAddRunningThumbWorker(int delta);  // never goes below 0

// Posts code 7 when the owner's folder changes, then stays quiet for 2 s
// (10 s while a thumbnail worker runs) so that a burst gives one code.
class OvkNFolderWatchThread : public OvkNThreadBase {
public:
    OvkNFolderWatchThread();
    ~OvkNFolderWatchThread() override;

    void SetWatchOwner(OvkNWatchOwner* owner) { m_pWatchOwner = owner; }  // not owned
    // Clears the quit request before the run starts.
    void StartWork() override;
    int DoWork() override;

    // Owner side: starts a run when the watcher is idle (TRUE), or FALSE.
    BOOL StartRun();
    // Owner side: ends the run and waits until it has ended (bounded by
    // timeout; TRUE when idle at the end). The owner may close its handle
    // afterwards.
    BOOL StopRun(DWORD timeout = INFINITE);

    HANDLE m_hChange = nullptr;  // the owner's handle while a run lasts; never closed here
    // Auto-reset; made by each run and closed at its end (null between
    // runs); read and written under m_lockQuit.
    HANDLE m_hQuit = nullptr;
    volatile LONG m_bQuit = 0;    // set by the owner to end the run
    int m_nQuietSteps = 20;       // 100 ms steps after a code 7 ...
    int m_nBusyQuietSteps = 100;  // ... and while a thumbnail worker runs

private:
    // Owner side: sets the run's quit event when the run has one.
    void SignalQuit();

    char m_lockQuit = 0;                      // guards m_hQuit between the run and the owner's stop
    OvkNWatchOwner* m_pWatchOwner = nullptr;  // not owned
};

// Posts code 7 with the slot index when one of the owner's drive handles
// fires, then stays quiet for 0.5 s.
class OvkNDriveWatchThread : public OvkNThreadBase {
public:
    OvkNDriveWatchThread();
    ~OvkNDriveWatchThread() override;

    void SetWatchOwner(OvkNWatchOwner* owner) { m_pWatchOwner = owner; }  // not owned
    void StartWork() override;
    int DoWork() override;
    BOOL StartRun();
    BOOL StopRun(DWORD timeout = INFINITE);

    HANDLE* m_phWait = nullptr;  // owned while a run lasts: the valid handles, then the quit event
    int m_nWait = 0;
    volatile LONG m_bQuit = 0;
    volatile LONG m_bWatching = 0;  // 1 from the handles being in place until the run ends
    int m_nQuietSteps = 5;

private:
    HANDLE m_hQuit = nullptr;                 // owned; auto-reset
    int* m_pSlots = nullptr;                  // owned while a run lasts: table index of each valid handle
    OvkNWatchOwner* m_pWatchOwner = nullptr;  // not owned
};

#endif
