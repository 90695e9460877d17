#include "OvkZObject.h"
#include "OvkZLockWatch.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

// Polling waits (the entry guards and transfer marks of the virtual memory,
// a pool resize waiting for transfers): a spin at first (watching the byte
// without writing it), then a few yields of the time slice, and only then a
// millisecond's sleep per try, leaving the core to a holder that is doing
// file I/O. A lock byte's waiter does not come here once the system can put
// it to sleep on the byte (LockByte below).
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

// The lock byte: 0 free, 1 held, 2 held while a waiter may be asleep on it.
// A waiter spins a little (a hold is mostly a few microseconds), then marks
// the byte 2 and sleeps in the system on the byte's address until a holder
// that lets go of a 2 wakes one sleeper; the woken thread takes the byte
// with a 2 again, as more may sleep. A holder whose byte still reads 1 makes
// no system call. Under Wine a millisecond's sleep per try lasted longer
// than a millisecond, and the holder of a busy lock had often let go and
// taken it again meanwhile: the waiters of a batch of eight workers spent
// more than half their time asleep.
//
// The wait on an address is Windows 8's (and Wine's); on a system without
// it waiters poll the byte with Backoff, as every thread there does alike.
namespace {

#ifndef CORVANE_NATIVE_WINDOWS_H
typedef BOOL(WINAPI* WaitOnAddressFn)(volatile VOID*, PVOID, SIZE_T, DWORD);
typedef VOID(WINAPI* WakeByAddressFn)(PVOID);
#else
typedef decltype(&WaitOnAddress) WaitOnAddressFn;
typedef decltype(&WakeByAddressSingle) WakeByAddressFn;
#endif

struct AddressWait {
    WaitOnAddressFn wait = nullptr;     // null: not offered by the system
    WakeByAddressFn wakeOne = nullptr;  // set with wait
};

AddressWait ResolveAddressWait()
{
    AddressWait w;
#ifndef CORVANE_NATIVE_WINDOWS_H
    HMODULE module = GetModuleHandleA("kernelbase.dll");
    if (module == nullptr)
        return w;
    WaitOnAddressFn wait =
        reinterpret_cast<WaitOnAddressFn>(reinterpret_cast<void*>(GetProcAddress(module, "WaitOnAddress")));
    WakeByAddressFn wakeOne =
        reinterpret_cast<WakeByAddressFn>(reinterpret_cast<void*>(GetProcAddress(module, "WakeByAddressSingle")));
#else
    WaitOnAddressFn wait = &WaitOnAddress;  // the native test build's stand-ins
    WakeByAddressFn wakeOne = &WakeByAddressSingle;
#endif
    if (wait != nullptr && wakeOne != nullptr) {
        w.wait = wait;
        w.wakeOne = wakeOne;
    }
    return w;
}

const AddressWait& TheAddressWait()
{
    static const AddressWait w = ResolveAddressWait();
    return w;
}

const char kFree = 0;
const char kHeld = 1;
const char kHeldWaiters = 2;

bool TryTake(char* byte)
{
    char expected = kFree;
    return __atomic_compare_exchange_n(byte, &expected, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// Takes a byte found held; answers only once it holds it.
void TakeContended(char* byte)
{
    // Some microseconds of spinning: long enough for the usual hold, short
    // beside a sleep and a wake in the system.
    const int kSpins = 100;
    for (int i = 0; i < kSpins; ++i) {
        const char seen = __atomic_load_n(byte, __ATOMIC_RELAXED);
        if (seen == kFree && TryTake(byte))
            return;
        if (seen == kHeldWaiters)
            break;  // others sleep already: spinning would only take turns from them
        YieldProcessor();
    }
    const AddressWait& w = TheAddressWait();
    if (w.wait == nullptr) {
        for (int tries = kSpins;; ++tries) {
            if (__atomic_load_n(byte, __ATOMIC_RELAXED) == kFree && TryTake(byte))
                return;
            OvkZSemaphore::Backoff(tries);
        }
    }
    // From here the byte is taken with a 2, since other sleepers may follow.
    while (__atomic_exchange_n(byte, kHeldWaiters, __ATOMIC_ACQUIRE) != kFree) {
        char asleepOn = kHeldWaiters;
        w.wait(byte, &asleepOn, 1, INFINITE);
    }
}

void Take(char* byte)
{
    if (!TryTake(byte))
        TakeContended(byte);
}

void Give(char* byte)
{
    if (__atomic_exchange_n(byte, kFree, __ATOMIC_RELEASE) == kHeldWaiters)
        TheAddressWait().wakeOne(byte);
}

struct WatchedByte {
    char* byte = nullptr;
    OvkZLockTimes times;
    double since = 0;  // when the holder took it
};

WatchedByte g_watched[OvkZLockWatch::kMaxWatched];
int g_watchedCount = 0;  // read relaxed on every lock and unlock

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

WatchedByte* FindWatched(const char* byte)
{
    const int count = __atomic_load_n(&g_watchedCount, __ATOMIC_RELAXED);
    for (int i = 0; i < count; ++i)
        if (g_watched[i].byte == byte)
            return &g_watched[i];
    return nullptr;
}

// Takes a watched byte, timing the wait; the holder then writes the figures.
void TimedLock(WatchedByte* w, char* byte)
{
    const double start = Seconds();
    const bool waited = !TryTake(byte);
    if (waited)
        TakeContended(byte);
    const double now = Seconds();
    ++w->times.locks;
    if (waited) {
        ++w->times.waited;
        w->times.waitSeconds += now - start;
        w->times.longestWait = std::max(w->times.longestWait, now - start);
    }
    w->since = now;
}

}  // namespace

bool OvkZLockWatch::Watch(char* byte, const char* name)
{
    if (byte == nullptr || g_watchedCount >= kMaxWatched || FindWatched(byte) != nullptr)
        return false;
    WatchedByte& w = g_watched[g_watchedCount];
    w.byte = byte;
    w.times = OvkZLockTimes();
    w.times.name = name;
    w.since = 0;
    __atomic_store_n(&g_watchedCount, g_watchedCount + 1, __ATOMIC_RELEASE);
    return true;
}

void OvkZLockWatch::Clear()
{
    __atomic_store_n(&g_watchedCount, 0, __ATOMIC_RELEASE);
}

int OvkZLockWatch::GetTimes(OvkZLockTimes* times, int count)
{
    const int n = std::min(count, __atomic_load_n(&g_watchedCount, __ATOMIC_ACQUIRE));
    for (int i = 0; i < n; ++i)
        times[i] = g_watched[i].times;
    return n;
}

void OvkZLockWatch::Reset()
{
    const int count = __atomic_load_n(&g_watchedCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; ++i) {
        const char* name = g_watched[i].times.name;
        g_watched[i].times = OvkZLockTimes();
        g_watched[i].times.name = name;
    }
}

void OvkZSemaphore::LockByte(char* byte)
{
    if (__atomic_load_n(&g_watchedCount, __ATOMIC_RELAXED) != 0) {
        if (WatchedByte* w = FindWatched(byte)) {
            TimedLock(w, byte);
            return;
        }
    }
    Take(byte);
}

bool OvkZSemaphore::TryLockByte(char* byte)
{
    if (!TryTake(byte))
        return false;
    if (__atomic_load_n(&g_watchedCount, __ATOMIC_RELAXED) != 0) {
        if (WatchedByte* w = FindWatched(byte)) {
            ++w->times.locks;
            w->since = Seconds();
        }
    }
    return true;
}

void OvkZSemaphore::UnlockByte(char* byte)
{
    if (__atomic_load_n(&g_watchedCount, __ATOMIC_RELAXED) != 0) {
        if (WatchedByte* w = FindWatched(byte)) {
            if (w->since > 0) {
                const double held = Seconds() - w->since;
                w->times.holdSeconds += held;
                w->times.longestHold = std::max(w->times.longestHold, held);
                w->since = 0;
            }
        }
    }
    Give(byte);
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
