#include "OvkZObject.h"
#include "OvkZLockWatch.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

// Objects are held for short spans: a waiter spins a little first (watching
// the byte without writing it), then gives its time slice away a few times.
// A lock that is still held then is waited for on its address where the
// system offers that (Windows 8 on): the waiter marks the byte as having
// waiters (2) and sleeps until the holder's unlock wakes it, so a lock
// handed on under contention never lies idle while its waiters sleep out a
// millisecond each (threads that lock tiles by the million kept waiting on
// each other so). Elsewhere the waiter sleeps a millisecond per try, as
// Backoff does, leaving the core to a holder that is doing file I/O.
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

namespace {

const int kSpinTries = 220;  // Backoff's spins and yields
const char kHeld = 1;
const char kHeldWaited = 2;  // held, and a waiter may sleep on the byte

typedef BOOL(WINAPI* WaitOnAddressCall)(volatile void*, void*, SIZE_T, DWORD);
typedef void(WINAPI* WakeByAddressCall)(void*);

struct AddressWaits {
    WaitOnAddressCall wait = nullptr;
    WakeByAddressCall wake = nullptr;
};

// The system's waits on an address, looked up once (the program also starts
// on systems without them); both null when missing.
const AddressWaits& Waits()
{
    static const AddressWaits waits = [] {
        AddressWaits w;
#ifdef _WIN32
        if (HMODULE module = GetModuleHandleA("kernelbase.dll")) {
            w.wait = reinterpret_cast<WaitOnAddressCall>(
                reinterpret_cast<void*>(GetProcAddress(module, "WaitOnAddress")));
            w.wake = reinterpret_cast<WakeByAddressCall>(
                reinterpret_cast<void*>(GetProcAddress(module, "WakeByAddressSingle")));
        }
#else
        w.wait = WaitOnAddress;
        w.wake = WakeByAddressSingle;
#endif
        if (w.wait == nullptr || w.wake == nullptr)
            w = AddressWaits();
        return w;
    }();
    return waits;
}

// Takes the byte; true when it had to wait for it.
bool Acquire(char* byte)
{
    char free = 0;
    if (__atomic_compare_exchange_n(byte, &free, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return false;
    for (int tries = 0; tries < kSpinTries; ++tries) {
        OvkZSemaphore::Backoff(tries);
        free = 0;
        if (__atomic_load_n(byte, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(byte, &free, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return true;
    }
    const AddressWaits& waits = Waits();
    if (waits.wait == nullptr) {
        for (int tries = kSpinTries;; ++tries) {
            free = 0;
            if (__atomic_load_n(byte, __ATOMIC_RELAXED) == 0 &&
                __atomic_compare_exchange_n(byte, &free, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
                return true;
            OvkZSemaphore::Backoff(tries);
        }
    }
    // From here on the byte is taken as "held, waited for": whoever holds it
    // then wakes one sleeper when it lets go (a thread that took it so with
    // nobody waiting only costs one needless wake).
    while (__atomic_exchange_n(byte, kHeldWaited, __ATOMIC_ACQUIRE) != 0) {
        char expected = kHeldWaited;
        waits.wait(byte, &expected, 1, INFINITE);
    }
    return true;
}

void Release(char* byte)
{
    if (__atomic_exchange_n(byte, static_cast<char>(0), __ATOMIC_RELEASE) == kHeldWaited)
        Waits().wake(byte);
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
    const bool waited = Acquire(byte);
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
    (void)Acquire(byte);
}

bool OvkZSemaphore::TryLockByte(char* byte)
{
    char free = 0;
    if (!__atomic_compare_exchange_n(byte, &free, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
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
    Release(byte);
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
