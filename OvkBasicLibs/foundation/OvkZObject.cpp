#include "OvkZObject.h"

#include <windows.h>

// Objects are held for short spans: a waiter spins a little first (watching
// the byte without writing it), then gives its time slice away a few times,
// and only then sleeps a millisecond per try, leaving the core to a holder
// that is doing file I/O. A 1 ms sleep per try costs far more than the span
// of a typical hold.
void OvkZSemaphore::Backoff(int tries)
{
    const int kSpins = 200;
    const int kYields = 20;
    if (tries < kSpins)
        YieldProcessor();
    else if (tries < kSpins + kYields)
        SwitchToThread();
    else
        Sleep(1);
}

void OvkZSemaphore::LockByte(char* byte)
{
    for (int tries = 0;; ++tries) {
        if (__atomic_load_n(byte, __ATOMIC_RELAXED) == 0 &&
            __atomic_exchange_n(byte, static_cast<char>(1), __ATOMIC_ACQUIRE) == 0)
            return;
        Backoff(tries);
    }
}

bool OvkZSemaphore::TryLockByte(char* byte)
{
    return __atomic_exchange_n(byte, static_cast<char>(1), __ATOMIC_ACQUIRE) == 0;
}

void OvkZSemaphore::UnlockByte(char* byte)
{
    __atomic_store_n(byte, static_cast<char>(0), __ATOMIC_RELEASE);
}

OvkZObjContents* OvkZObjContents::AddRef(OvkZObjContents* object)
{
    if (object != nullptr) {
        OvkZSemaphoreLock lock(&object->m_lock);
        ++object->m_refCount;
    }
    return object;
}

bool OvkZObjContents::ReleaseRef(OvkZObjContents* object)
{
    if (object == nullptr)
        return false;
    OvkZSemaphoreLock lock(&object->m_lock);
    int count = --object->m_refCount;
    lock.Unlock();
    if (count > 0)
        return false;
    // The last holder: Dispose may delete the object itself (and answer
    // false), so the lock byte is not touched again.
    if (object->Dispose())
        delete object;
    return true;
}
