#include "OvkZObject.h"
#include "OvkZLockWatch.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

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

namespace {
namespace ovkz_object {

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
    bool waited = false;
    for (int tries = 0;; ++tries) {
        if (__atomic_load_n(byte, __ATOMIC_RELAXED) == 0 &&
            __atomic_exchange_n(byte, static_cast<char>(1), __ATOMIC_ACQUIRE) == 0)
            break;
        waited = true;
        OvkZSemaphore::Backoff(tries);
    }
    const double now = Seconds();
    ++w->times.locks;
    if (waited) {
        ++w->times.waited;
        w->times.waitSeconds += now - start;
        w->times.longestWait = std::max(w->times.longestWait, now - start);
    }
    w->since = now;
}

}  // namespace ovkz_object
}  // namespace

bool OvkZLockWatch::Watch(char* byte, const char* name)
{
    using namespace ovkz_object;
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
    using namespace ovkz_object;
    __atomic_store_n(&g_watchedCount, 0, __ATOMIC_RELEASE);
}

int OvkZLockWatch::GetTimes(OvkZLockTimes* times, int count)
{
    using namespace ovkz_object;
    const int n = std::min(count, __atomic_load_n(&g_watchedCount, __ATOMIC_ACQUIRE));
    for (int i = 0; i < n; ++i)
        times[i] = g_watched[i].times;
    return n;
}

void OvkZLockWatch::Reset()
{
    using namespace ovkz_object;
    const int count = __atomic_load_n(&g_watchedCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; ++i) {
        const char* name = g_watched[i].times.name;
        g_watched[i].times = OvkZLockTimes();
        g_watched[i].times.name = name;
    }
}

void OvkZSemaphore::LockByte(char* byte)
{
    using namespace ovkz_object;
    if (__atomic_load_n(&g_watchedCount, __ATOMIC_RELAXED) != 0) {
        if (WatchedByte* w = FindWatched(byte)) {
            TimedLock(w, byte);
            return;
        }
    }
    for (int tries = 0;; ++tries) {
        if (__atomic_load_n(byte, __ATOMIC_RELAXED) == 0 &&
            __atomic_exchange_n(byte, static_cast<char>(1), __ATOMIC_ACQUIRE) == 0)
            return;
        Backoff(tries);
    }
}

bool OvkZSemaphore::TryLockByte(char* byte)
{
    using namespace ovkz_object;
    if (__atomic_exchange_n(byte, static_cast<char>(1), __ATOMIC_ACQUIRE) != 0)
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
    using namespace ovkz_object;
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
