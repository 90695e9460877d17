#ifndef CORVANE_WIN32LOCKS_H
#define CORVANE_WIN32LOCKS_H
// Scoped holds of Win32 locks (apart from Win32Handles.h, which the native
// test build includes: its stand-in for <windows.h> has no slim locks).
#include <windows.h>

namespace win32 {

// A slim reader/writer lock held exclusively for a scope.
class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK* lock) : m_lock(lock) { ::AcquireSRWLockExclusive(m_lock); }
    ~ExclusiveLock() { ::ReleaseSRWLockExclusive(m_lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK* m_lock;  // not owned
};

}  // namespace win32

#endif
