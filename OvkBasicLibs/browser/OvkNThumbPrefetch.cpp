// The thumbnail worker's decoding threads: while the worker makes the
// current record, each decoder claims the next queued record nobody has
// claimed (in queue order, state 2 only), reads and scales it into a
// buffer of its own and leaves the result in the prefetch table. The worker
// takes a result when it reaches that record with the same job; the states,
// the cache store and the notifications stay the worker's.
//
// The table is guarded by the record lock. A decoder never touches a
// record after its claim has been dropped: withdrawing or pausing a record
// drops its claim (the result is deleted when the decoder is done), and the
// end of a run drops them all.
#include <algorithm>
#include <memory>

#include "OvkNFileData.h"
#include "OvkNThumbThread.h"
#include "OvkZObject.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "BrowserLocal.h"

struct OvkNThumbThread::Prefetch {
    OvkNFileData* record = nullptr;  // not owned; only compared once dropped
    Job job;
    Result result;
    bool done = false;
    bool dropped = false;
};

namespace {
namespace ovkn_thumb_prefetch {

struct DecoderContext {
    OvkNThumbThread* worker;
    volatile LONG* quit;
    char* lock;
    OvkNThumbThread::Prefetch* entry;
};

}  // namespace ovkn_thumb_prefetch
}  // namespace

void OvkNThumbThread::SetDecoderCount(int count)
{
    StopDecoders();
    if (count < 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        count = int(info.dwNumberOfProcessors);
    }
    if (count <= 0)
        return;
    m_bDecoderQuit = 0;
    // Read by the decoders as they start, while this loop may still be
    // adding to m_decoders: their window is set before the first starts.
    m_nDecoderWindow = count * 2 + 2;
    for (int i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, &OvkNThumbThread::DecoderProc, this, 0, nullptr);
        if (thread == nullptr)
            break;
        SetThreadPriority(thread, m_nPriority);
        m_decoders.push_back(thread);
    }
}

void OvkNThumbThread::StopDecoders()
{
    if (m_decoders.empty())
        return;
    InterlockedExchange(&m_bDecoderQuit, 1);
    m_decoderWake.WakeAll();
    for (HANDLE thread : m_decoders) {
        // Each decoder tests the flag between rows and before every wait.
        while (WaitForSingleObject(thread, 100) == WAIT_TIMEOUT)
            m_decoderWake.WakeAll();
        CloseHandle(thread);
    }
    m_decoders.clear();
    DropAllPrefetch();
}

DWORD WINAPI OvkNThumbThread::DecoderProc(void* self)
{
    try {
        static_cast<OvkNThumbThread*>(self)->DecoderLoop();
    } catch (...) {
    }
    return 0;
}

namespace {
namespace ovkn_thumb_prefetch {

// Between rows of a decoder's read: stop when the decoders quit, the run is
// interrupted or cancelled, or the claim was dropped or the record left the
// states in which it is still wanted. The claim is looked at only when the
// record lock is free at once, else at a later row: the grid holds that lock
// while it paints and takes reports, and every decoder waiting for it at
// each row would wait with the others.
bool DecoderStop(void* user)
{
    DecoderContext* c = static_cast<DecoderContext*>(user);
    if (*c->quit || !c->worker->OvkNThreadBase::CanRun() || c->worker->m_bCancel)
        return true;
    if (!OvkZSemaphore::TryLockByte(c->lock))
        return false;
    OvkNThumbThread::Prefetch* e = c->entry;
    if (!e->dropped) {
        const int state = e->record->m_nState;
        if (state != kOvkNStateQueued && state != kOvkNStateMaking)
            e->dropped = true;
    }
    const bool dropped = e->dropped;
    OvkZSemaphore::UnlockByte(c->lock);
    return dropped;
}

}  // namespace ovkn_thumb_prefetch
}  // namespace

void OvkNThumbThread::DecoderLoop()
{
    using namespace ovkn_thumb_prefetch;
    // How far ahead of the worker a decoder looks for unclaimed records.
    const int window = m_nDecoderWindow;
    // Cache entries are decoded into blank buffers made like one kept while
    // runs go on; it goes when the decoder finds no run going (and with the
    // decoder).
    OvkNBlankBuffers blanks;
    std::unique_ptr<Prefetch> spare;
    while (!m_bDecoderQuit) {
        Prefetch* entry = nullptr;
        bool counted = false;  // counted among the waiting decoders
        // Read before the look at the queue: a wake after it ends the wait.
        const LONG seen = m_decoderWake.Count();
        // The next claim's entry is made before the lock (Wine's heap is one
        // lock for every thread) and kept until a record is claimed.
        if (spare == nullptr)
            spare.reset(new (std::nothrow) Prefetch);
        if (m_bRunActive && CanRun() && spare != nullptr) {
            OvkZSemaphoreLock records(&m_lockRecord);
            OvkZSemaphoreLock queue(m_queue.GetLock());
            // Tested again under the lock: a run that has ended has dropped
            // every claim and may not be claimed from any more.
            const int count = m_bRunActive ? std::min(m_queue.GetSize(), window) : 0;
            for (int i = 0; i < count && entry == nullptr; ++i) {
                OvkNFileData* r = static_cast<OvkNFileData*>(m_queue.GetAt(i));
                if (r == nullptr || r->m_nState != kOvkNStateQueued || r == m_pCurrent || r->m_nIsImage == 0)
                    continue;
                bool claimed = false;
                for (const Prefetch* p : m_prefetch)
                    claimed = claimed || (p->record == r && !p->dropped);
                if (claimed)
                    continue;
                entry = spare.release();
                entry->record = r;
                entry->job = JobOf(r);
                m_prefetch.push_back(entry);
            }
            if (entry == nullptr) {
                InterlockedIncrement(&m_nDecodersWaiting);
                counted = true;
            }
        }
        if (entry == nullptr) {
            if (!m_bRunActive)
                blanks.Release();
            if (!counted)
                InterlockedIncrement(&m_nDecodersWaiting);
            if (!m_bDecoderQuit)
                m_decoderWake.Wait(seen, 50);
            InterlockedDecrement(&m_nDecodersWaiting);
            continue;
        }
        if (entry->job.isImage == -1)
            entry->job.isImage = IsImageFile(entry->job.path) ? 1 : 0;
        DecoderContext context = {this, &m_bDecoderQuit, &m_lockRecord, entry};
        Result result;
        Produce(entry->job, &result, &DecoderStop, &context, false);
        // The picture's own size under a thumbnail not read from it is
        // another opening of the file: made here too, not in the worker.
        if (!result.failed && result.image != nullptr && result.from != kOvkNThumbFromNone && !result.pictureKnown &&
            !DecoderStop(&context)) {
            const SIZE size = Source()->GetImageSize(entry->job.path, m_strScrambleKey, m_pReaderAccess, nullptr);
            if (size.cx > 0 && size.cy > 0) {
                result.picture = RECT{0, 0, size.cx, size.cy};
                result.pictureKnown = true;
            }
        }
        // The cache write is the slow part of an embedded thumbnail; it is
        // made here, in parallel, and the worker does not repeat it. A
        // result dropped later leaves a valid entry behind. A cache hit is
        // never written back: no look at the claim (and the record lock).
        if (!result.failed && result.from != kOvkNThumbFromCache && !DecoderStop(&context)) {
            StoreResult(entry->job.path, result);
            result.stored = true;
        }
        bool wake = false;
        {
            OvkZSemaphoreLock records(&m_lockRecord);
            entry->result = result;
            entry->done = true;
            wake = m_bWorkerWaiting != 0;
            if (entry->dropped) {
                DeleteImage(entry->result.image);
                m_prefetch.erase(std::find(m_prefetch.begin(), m_prefetch.end(), entry));
                delete entry;
            }
        }
        // A worker waiting for a result goes on (it looks again at least
        // every 5 ms in any case).
        if (wake)
            m_prefetchDone.WakeAll();
    }
}

bool OvkNThumbThread::DropClaims(OvkNFileData* record)
{
    bool busy = false;
    for (size_t i = 0; i < m_prefetch.size();) {
        Prefetch* p = m_prefetch[i];
        if (record != nullptr && p->record != record) {
            ++i;
            continue;
        }
        p->dropped = true;
        if (p->done) {
            DeleteImage(p->result.image);
            m_prefetch.erase(m_prefetch.begin() + long(i));
            delete p;
        } else {
            busy = true;  // the decoder deletes it when it is done
            ++i;
        }
    }
    return busy;
}

void OvkNThumbThread::DropPrefetch(OvkNFileData* record)
{
    (void)DropClaims(record);
}

void OvkNThumbThread::DropAllPrefetch()
{
    for (;;) {
        {
            OvkZSemaphoreLock records(&m_lockRecord);
            if (!DropClaims(nullptr))
                return;
        }
        Sleep(1);  // a dropped claim stops its decoder at the next row
    }
}

bool OvkNThumbThread::TakePrefetch(OvkNFileData* record, const Job& job, Result* result)
{
    if (m_decoders.empty())
        return false;
    for (;;) {
        LONG seen = 0;
        {
            OvkZSemaphoreLock records(&m_lockRecord);
            // Read before the look at the result: a decoder finishing it
            // after the look wakes the wait below.
            seen = m_prefetchDone.Count();
            Prefetch* found = nullptr;
            for (Prefetch* p : m_prefetch)
                if (p->record == record && !p->dropped)
                    found = p;
            if (found == nullptr) {
                InterlockedExchange(&m_bWorkerWaiting, 0);
                return false;
            }
            if (found->done) {
                InterlockedExchange(&m_bWorkerWaiting, 0);
                const bool same = found->job.Same(job);
                if (same)
                    *result = found->result;
                else
                    DeleteImage(found->result.image);
                m_prefetch.erase(std::find(m_prefetch.begin(), m_prefetch.end(), found));
                delete found;
                return same;
            }
            // Seen by the decoder that finishes it, under this lock.
            InterlockedExchange(&m_bWorkerWaiting, 1);
        }
        // The decoder is on it: wait for a decoder's result (tested again
        // at least every 5 ms), unless the record is to be dropped.
        if (ShouldStop()) {
            OvkZSemaphoreLock records(&m_lockRecord);
            InterlockedExchange(&m_bWorkerWaiting, 0);
            DropPrefetch(record);
            result->failed = true;
            return true;
        }
        m_prefetchDone.Wait(seen, 5);
    }
}

LONG OvkNThumbThread::WakeSignal::Count()
{
    AcquireSRWLockShared(&m_lock);
    const LONG count = m_count;
    ReleaseSRWLockShared(&m_lock);
    return count;
}

void OvkNThumbThread::WakeSignal::Wait(LONG seen, DWORD milliseconds)
{
    AcquireSRWLockExclusive(&m_lock);
    if (m_count == seen)
        (void)SleepConditionVariableSRW(&m_changed, &m_lock, milliseconds, 0);
    ReleaseSRWLockExclusive(&m_lock);
}

void OvkNThumbThread::WakeSignal::WakeOne()
{
    AcquireSRWLockExclusive(&m_lock);
    ++m_count;
    ReleaseSRWLockExclusive(&m_lock);
    WakeConditionVariable(&m_changed);
}

void OvkNThumbThread::WakeSignal::WakeAll()
{
    AcquireSRWLockExclusive(&m_lock);
    ++m_count;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_changed);
}
