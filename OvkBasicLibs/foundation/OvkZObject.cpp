#include "OvkZObject.h"

#include <windows.h>

// The spin lock polls once a millisecond: objects are held for short spans
// and a sleeping waiter leaves the core to the holder.
void OvkZSemaphore::LockByte(char* byte)
{
    while (__atomic_exchange_n(byte, static_cast<char>(1), __ATOMIC_ACQUIRE) != 0)
        Sleep(1);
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
