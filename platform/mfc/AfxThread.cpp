/*
 * Wraps Win32 synchronisation handles and threads in C++ objects and runs the message loop for
 * threads that need one. AfxBeginThread builds a CWinThread and starts it suspended; ThreadEntry
 * then runs either the worker function or InitInstance followed by Run. Run alternates OnIdle with
 * PumpMessage, which offers a message to PreTranslateMessage before dispatching it. ThreadEntry
 * records its object in the thread state that AfxGetThread, AfxGetMainWnd and AfxEndThread read.
 * AfxEndThread leaves by an exception caught in ThreadEntry, so cleanup stays in one place.
 */
#include "afxmt.h"

#include <process.h>
#include <stdio.h>

#include "afximpl.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CEvent, CSyncObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)
IMPLEMENT_DYNAMIC(CSemaphore, CSyncObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

namespace {
namespace afx_thread {

// Thrown by AfxEndThread and caught by the thread entry, so the stack unwinds.
struct ThreadExit {
    UINT code;
    // TRUE only permits deletion: Delete still keeps the object unless m_bAutoDelete is set.
    BOOL deleteThread;
};

void ReportThreadEscape(const char* what)
{
    char text[128];
    _snprintf(text, sizeof(text) - 1, "%s left a thread of the class layer; the thread ended\n", what);
    // _snprintf writes no terminator when the text is cut off, so the last byte is set by hand.
    text[sizeof(text) - 1] = 0;
    OutputDebugStringA(text);
    fputs(text, stderr);
}

}  // namespace afx_thread
}  // namespace

// ---------------------------------------------------------------------------
// Synchronisation objects

CSyncObject::CSyncObject(const char*) { }

CSyncObject::~CSyncObject()
{
    if (m_hObject)
        CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout)
{
    DWORD r = WaitForSingleObject(m_hObject, timeout);
    // WAIT_ABANDONED means a mutex's previous owner ended without releasing it; the wait still
    // gave this thread ownership, so it counts as locked. A timeout or a failed wait gives FALSE.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

// Releases nothing and reports success; a type that has something to hand back needs its own
// Unlock.
BOOL CSyncObject::Unlock(LONG, LONG*)
{
    return TRUE;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, const char* name, LPSECURITY_ATTRIBUTES security)
    : CSyncObject(name)
{
    // CreateEventA takes the reset mode before the initial state, the reverse of this
    // constructor's order. initiallyOwn TRUE makes the event start signalled.
    m_hObject = CreateEventA(security, manualReset, initiallyOwn, name);
    if (m_hObject == nullptr)
        AfxThrowResourceException();
}

CMutex::CMutex(BOOL initiallyOwn, const char* name, LPSECURITY_ATTRIBUTES security) : CSyncObject(name)
{
    // If a mutex of this name already exists it is opened and initiallyOwn is ignored, so the
    // caller can't assume ownership.
    m_hObject = CreateMutexA(security, initiallyOwn, name);
    if (m_hObject == nullptr)
        AfxThrowResourceException();
}

CSemaphore::CSemaphore(LONG initialCount, LONG maxCount, const char* name, LPSECURITY_ATTRIBUTES security)
    : CSyncObject(name)
{
    // Fails, and so throws, unless maxCount is above zero and initialCount lies between 0 and
    // maxCount.
    m_hObject = CreateSemaphoreA(security, initialCount, maxCount, name);
    if (m_hObject == nullptr)
        AfxThrowResourceException();
}

CCriticalSection::CCriticalSection()
{
    InitializeCriticalSection(&m_sect);
}

CCriticalSection::~CCriticalSection()
{
    DeleteCriticalSection(&m_sect);
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object)
{
    if (object == nullptr)
        AfxThrowInvalidArgException();
    if (initialLock)
        Lock();
}

// A second Lock while m_bAcquired is set returns TRUE without waiting, so calls don't nest: one
// successful Unlock undoes any number of them.
BOOL CSingleLock::Lock(DWORD timeout)
{
    if (!m_bAcquired)
        m_bAcquired = m_pObject->Lock(timeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock()
{
    // If the object refuses to unlock, m_bAcquired stays set and the result is FALSE. With nothing
    // held the result is TRUE.
    if (m_bAcquired)
        m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG count, LONG* previous)
{
    if (m_bAcquired)
        m_bAcquired = !m_pObject->Unlock(count, previous);
    return !m_bAcquired;
}

// ---------------------------------------------------------------------------
// CWinThread

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pThreadParams(param), m_pfnThreadProc(proc) { }

CWinThread::~CWinThread()
{
    // Closing the handle doesn't stop a thread that is still running.
    if (m_hThread)
        CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES security)
{
    // One object starts at most one thread; once the handle is set, further calls fail.
    if (m_hThread)
        return FALSE;
    // Started suspended so the handle and id are in place before it runs.
    unsigned id = 0;
    // The mask passes on only the suspend and stack-reservation flags and drops others.
    // _beginthreadex reports failure as 0.
    uintptr_t h = _beginthreadex(
        security, stackSize, &CWinThread::ThreadEntry, this,
        (createFlags | CREATE_SUSPENDED) & (CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION), &id);
    if (h == 0)
        return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = id;
    // From here the thread may finish and, with m_bAutoDelete set, delete this object, so no
    // member may be touched after the resume.
    if (!(createFlags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

// Runs on the new thread. Its return value is the thread's exit code, and exceptions stop here: an
// escaped one is reported and gives the code 0xFFFFFFFF.
unsigned __stdcall CWinThread::ThreadEntry(void* param)
{
    using namespace afx_thread;
    CWinThread* self = static_cast<CWinThread*>(param);
    AfxThreadState& state = AfxGetThreadState();
    state.thread = self;
    UINT code = 0;
    BOOL deleteThread = TRUE;
    try {
        if (self->m_pfnThreadProc) {
            code = self->m_pfnThreadProc(self->m_pThreadParams);
        } else if (self->InitInstance()) {
            code = static_cast<UINT>(self->Run());
        } else {
            code = static_cast<UINT>(self->ExitInstance());
        }
    } catch (ThreadExit& e) {
        code = e.code;
        deleteThread = e.deleteThread;
    } catch (CException* e) {
        ReportThreadEscape("A class-layer exception");
        e->Delete();
        code = static_cast<UINT>(-1);
    } catch (...) {
        ReportThreadEscape("An exception");
        code = static_cast<UINT>(-1);
    }
    // The state is cleared before the object can go, so AfxGetThread never hands out a deleted
    // thread here.
    state.thread = nullptr;
    AfxDeleteTempObjects();
    if (deleteThread)
        self->Delete();
    return code;
}

int CWinThread::Run()
{
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        // Idle work runs only while the queue is empty, with a rising count, until OnIdle returns
        // FALSE. PumpMessage then blocks until a message arrives, and IsIdleMessage decides
        // whether that message starts a new idle round from 0.
        while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PumpMessage()
{
    int r = ::GetMessageA(&m_msgCur, nullptr, 0, 0);
    if (r <= 0) {
        // WM_QUIT carries the exit code in wParam; ExitInstance returns it and ThreadEntry passes
        // it on.
        m_nExitCode = static_cast<UINT>(m_msgCur.wParam);
        return FALSE;  // WM_QUIT (or a broken queue)
    }
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::DispatchThreadMessage(MSG* msg)
{
    LRESULT ignored = 0;
    return DispatchMapMessage(AfxEntryMessage, msg->message, msg->wParam, msg->lParam, &ignored);
}

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    if (msg->hwnd == nullptr) {
        // A message posted to the thread: its message map, not a window.
        try {
            // Only CException pointers are caught around this call, so a ThreadExit thrown by a
            // handler still reaches ThreadEntry.
            return DispatchThreadMessage(msg);
        } catch (CException* e) {
            afx_thread::ReportThreadEscape("A class-layer exception from a thread message");
            e->Delete();
            return TRUE;
        }
    }
    return AfxPreTranslateWindows(msg);
}

BOOL AfxPreTranslateWindows(MSG* msg)
{
    // The window and its parents each get a look, up to the top level.
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        if (wnd && wnd->PreTranslateMessage(msg))
            return TRUE;
        // GetParent returns the owner of a popup window, so the walk must stop at the first window
        // that isn't a child.
        if (!(::GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD))
            break;
    }
    return FALSE;
}

// Does its work on the first call of an idle round and returns FALSE, which tells Run to stop
// calling and wait for messages.
BOOL CWinThread::OnIdle(LONG count)
{
    if (count <= 0) {
        // The main window's control bars bring their commands' state up to date.
        CWnd* main = AfxGetMainWnd();
        if (main && main->GetSafeHwnd() && ::IsWindowVisible(main->GetSafeHwnd()))
            main->SendMessageToDescendants(0x0363 /* WM_IDLEUPDATECMDUI */, TRUE, 0, TRUE, TRUE);
        AfxDeleteTempObjects();
    }
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg)
{
    // Repeated mouse moves to the same place and the caret's blink do not
    // restart idle processing.
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        POINT p = msg->pt;
        // The last message must also have been the same kind of move. A move to (10,10), a timer
        // message and another move to (10,10) therefore restart idle processing.
        if (m_nMsgLast == msg->message && p.x == m_ptCursorLast.x && p.y == m_ptCursorLast.y)
            return FALSE;
        m_ptCursorLast = p;
        m_nMsgLast = msg->message;
        return TRUE;
    }
    m_nMsgLast = msg->message;
    return msg->message != WM_PAINT && msg->message != 0x0118;  // 0x0118: the caret blink timer
}

int CWinThread::ExitInstance()
{
    return static_cast<int>(m_nExitCode);
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

namespace {
namespace afx_thread {

// Starts a new thread object suspended, sets its priority and lets it run
// unless the caller asked for it suspended; deletes it when no thread starts.
CWinThread* StartThread(CWinThread* thread, int priority, UINT stackSize, DWORD createFlags,
                        LPSECURITY_ATTRIBUTES security)
{
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    // The thread is still suspended here, so it can't have ended and deleted the object before the
    // priority is set.
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    // With m_bAutoDelete set, this pointer is good only until the thread ends; a caller that needs
    // it longer should start the thread suspended and clear the flag first.
    return thread;
}

}  // namespace afx_thread
}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security)
{
    if (proc == nullptr)
        return nullptr;
    return afx_thread::StartThread(new CWinThread(proc, param), priority, stackSize, createFlags, security);
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security)
{
    // The class check must precede the static_cast below, which verifies nothing itself.
    if (threadClass == nullptr || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    CWinThread* thread = static_cast<CWinThread*>(threadClass->CreateObject());
    if (thread == nullptr)
        return nullptr;
    return afx_thread::StartThread(thread, priority, stackSize, createFlags, security);
}

void AfxEndThread(UINT exitCode, BOOL deleteThread)
{
    if (AfxGetThreadState().thread == nullptr) {
        AfxDeleteTempObjects();
        ::ExitThread(exitCode);  // not one of ours: nothing to unwind to
    }
    // Destructors between the caller and ThreadEntry run during the unwinding. A catch (...) on
    // the way that doesn't rethrow would keep the thread running.
    throw afx_thread::ThreadExit{exitCode, deleteThread};
}

CWinThread* AfxGetThread()
{
    return AfxGetThreadState().thread;
}

CWnd* AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->m_pMainWnd : nullptr;
}
