#ifndef CORVANE_AFXMT_H
#define CORVANE_AFXMT_H
// Threads and synchronisation: CWinThread (a worker function or a thread
// with its own message loop), CEvent, CCriticalSection, CMutex, CSemaphore
// and the scoped CSingleLock. Thread entries catch everything: nothing
// unwinds out of a thread.
#include "afxwin.h"

class CSyncObject : public CObject {
    DECLARE_DYNAMIC(CSyncObject)
public:
    explicit CSyncObject(const char* name = nullptr);
    ~CSyncObject() override;

    // Waits for the object; TRUE when it was acquired (also when abandoned).
    virtual BOOL Lock(DWORD timeout = INFINITE);
    virtual BOOL Unlock() = 0;
    virtual BOOL Unlock(LONG count, LONG* previous = nullptr);
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject = nullptr;
};

class CEvent : public CSyncObject {
    DECLARE_DYNAMIC(CEvent)
public:
    // initiallyOwn: created signalled. Throws CResourceException* on failure.
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, const char* name = nullptr,
                    LPSECURITY_ATTRIBUTES security = nullptr);
    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL PulseEvent() { return ::PulseEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    BOOL Unlock() override { return TRUE; }
};

class CMutex : public CSyncObject {
    DECLARE_DYNAMIC(CMutex)
public:
    explicit CMutex(BOOL initiallyOwn = FALSE, const char* name = nullptr, LPSECURITY_ATTRIBUTES security = nullptr);
    BOOL Unlock() override { return ::ReleaseMutex(m_hObject); }
};

class CSemaphore : public CSyncObject {
    DECLARE_DYNAMIC(CSemaphore)
public:
    explicit CSemaphore(LONG initialCount = 1, LONG maxCount = 1, const char* name = nullptr,
                        LPSECURITY_ATTRIBUTES security = nullptr);
    BOOL Unlock() override { return Unlock(1, nullptr); }
    BOOL Unlock(LONG count, LONG* previous = nullptr) override
    {
        return ::ReleaseSemaphore(m_hObject, count, previous);
    }
};

// A critical section of this process (no handle; Lock ignores the timeout).
class CCriticalSection : public CSyncObject {
    DECLARE_DYNAMIC(CCriticalSection)
public:
    CCriticalSection();
    ~CCriticalSection() override;
    BOOL Lock()
    {
        ::EnterCriticalSection(&m_sect);
        return TRUE;
    }
    BOOL Lock(DWORD) override { return Lock(); }
    BOOL Unlock() override
    {
        ::LeaveCriticalSection(&m_sect);
        return TRUE;
    }
    operator CRITICAL_SECTION*() { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

// Holds one synchronisation object for a scope; unlocks it when it goes.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);  // object not owned
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL Unlock(LONG count, LONG* previous = nullptr);
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};

typedef UINT (*AFX_THREADPROC)(LPVOID);

// A thread. A worker runs its function; a user-interface thread runs
// InitInstance, then its message loop (Run) until WM_QUIT, then ExitInstance.
// With m_bAutoDelete (the default) the object deletes itself when the thread
// ends, so a caller must not use it after that without clearing the flag.
class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
    DECLARE_MESSAGE_MAP()
public:
    CWinThread();
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread() override;  // closes the thread handle

    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
    DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    int GetThreadPriority() const { return ::GetThreadPriority(m_hThread); }
    BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
    }
    operator HANDLE() const { return m_hThread; }
    CWnd* GetMainWnd() { return m_pMainWnd; }

    virtual BOOL InitInstance() { return FALSE; }
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);  // frees temporary objects; TRUE asks for more idle calls
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual int ExitInstance();
    virtual void Delete();  // deletes the object when m_bAutoDelete

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;    // not owned
    CWnd* m_pActiveWnd = nullptr;  // not owned
    MSG m_msgCur = {};
    LPVOID m_pThreadParams = nullptr;
    AFX_THREADPROC m_pfnThreadProc = nullptr;

    // The thread entry; not for callers.
    static unsigned __stdcall ThreadEntry(void* self);

protected:
    BOOL DispatchThreadMessage(MSG* msg);
    UINT m_nExitCode = 0;
    POINT m_ptCursorLast = {-1, -1};
    UINT m_nMsgLast = 0;
};

// Starts a worker thread running proc(param), or a user-interface thread of
// a class created by its run-time class. Null on failure.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// Ends the calling thread (one started by AfxBeginThread) after unwinding its stack.
[[noreturn]] void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);
// The thread object of the calling thread, or null.
CWinThread* AfxGetThread();
// Lets the message's window and its parents up to the top level look at a
// message before it is dispatched (their PreTranslateMessage); TRUE when one
// took it. The message loops of threads and modal windows use it.
BOOL AfxPreTranslateWindows(MSG* msg);

#endif
