#include "OvkZMemVirtual.h"

#include "OvkZMemVirtualLocal.h"

// Frames for blocks: from the pool, by its automatic growth, or taken from
// the least recently used resident block (a dirty one written out first,
// with the manager's lock let go meanwhile).
// The locks' order and the fast lock path's guard are described at the head
// of OvkZMemVirtualManager.cpp; the guard's helpers are in OvkZMemVirtualLocal.h.

uint8_t* OvkZMemVirtualManager::AllocFrameLocked(uint8_t** held, int heldCount, bool* zeroed,
                                                 OvkZSemaphoreLock* managerLock)
{
    // Under a tight budget every frame may be out of reach for a moment: the
    // blocks of the write runs in flight (an eviction marks a victim's dirty
    // neighbours too) cannot leave until their transfers end, and a fast lock
    // holds a block's guard for a few instructions. Both are over soon, after
    // which those blocks may leave: a caller waits for them, with the lock
    // let go (the transfers take it to end), some three seconds at most under
    // a steady stream of them. A caller that holds frames outside the pool
    // does not wait, as a growth meanwhile could move them; it makes do with
    // the frames it has.
    const int kMostTries = 3000;
    for (int tries = 0;; ++tries) {
        if (!m_initialised)
            return nullptr;
        // Without zeroed the pool's kept frames come cleared, as callers
        // before this one expected; a caller that asks is told instead.
        if (zeroed != nullptr)
            *zeroed = false;
        // A commit the frame needs is made with the lock let go; after a
        // refused one the frames are sought again as without managerLock.
        OvkZBlockPool::Claim claim;
        uint8_t* frame = static_cast<uint8_t*>(m_pool.AllocBlock(zeroed, managerLock ? &claim : nullptr));
        if (frame == nullptr && GrowLocked(held, heldCount))
            frame = static_cast<uint8_t*>(m_pool.AllocBlock(zeroed, managerLock ? &claim : nullptr));
        if (frame != nullptr && claim.count > 0) {
            // The run's pages are brought in before its other frames are
            // handed out: the first writes of the frames do not fault a page
            // at a time, each fault waiting behind other threads' commits.
            AddBusy(1);
            managerLock->Unlock();
            const int committed = m_pool.CommitClaimed(claim);
            BringInFresh(claim.first, static_cast<size_t>(committed) * m_pool.GetBlockSize());
            m_pool.PublishClaimed(claim, committed);
            managerLock->Lock();
            AddBusy(-1);
            if (committed == 0) {
                managerLock = nullptr;
                --tries;
                continue;
            }
        }
        if (frame != nullptr)
            return frame;
        if (zeroed != nullptr)
            *zeroed = false;
        bool contended = false;
        if (uint8_t* frame = EvictLocked(&contended)) {
            Count(&m_counters.evictions, 1);
            return frame;
        }
        const bool inFlight = __atomic_load_n(&m_busy, __ATOMIC_ACQUIRE) > 0;
        if (heldCount > 0 || !(inFlight || contended) || tries >= kMostTries)
            return nullptr;
        m_lock.Unlock();
        OvkZSemaphore::Backoff(tries);
        m_lock.Lock();
    }
}

bool OvkZMemVirtualManager::GrowLocked(uint8_t** held, int heldCount)
{
    if (m_autoExpandStep <= 0)
        return false;
    const int blockSize = m_pool.GetBlockSize();
    OvkZMemAlloc* allocator = m_pool.GetAllocator();
    const size_t maxSize = allocator ? allocator->GetMaxSize() : 0;
    if (maxSize > 0) {
        const int64_t limit = static_cast<int64_t>(maxSize / blockSize) - (m_pool.IsAligned() ? 1 : 0);
        if (limit > 0 && limit < m_autoExpandLimit)
            m_autoExpandLimit = static_cast<int32_t>(limit);
    }
    const int64_t capacity = m_pool.GetCapacity();
    int64_t wanted = capacity + m_autoExpandStep;
    if (wanted < 1)
        wanted = 1;
    if (wanted > m_autoExpandLimit)
        wanted = m_autoExpandLimit;
    const int resized = wanted > capacity ? ModifyRealMemLocked(static_cast<int>(wanted)) : -1;
    if (resized == 1) {
        for (int i = 0; i < heldCount; ++i)
            held[i] = static_cast<uint8_t*>(m_pool.Relocate(held[i]));
    }
    if (resized >= 0)
        Count(&m_counters.growths, 1);
    return resized >= 0;
}

uint8_t* OvkZMemVirtualManager::DetachLocked(OvkZMemVirtualHandle* e)
{
    m_resident.Remove(e);
    uint8_t* frame = e->m_frame;
    e->m_frame = nullptr;
    return frame;
}

uint8_t* OvkZMemVirtualManager::ScanForVictimLocked(int start, bool skipDirty, bool* found, bool* contended,
                                                    OvkZMemVirtualHandle** dirty, int* dirtyCount)
{
    using namespace ovkz_vm;
    *found = false;
    OvkZListElement* element = m_resident.GetAt(start);
    for (int index = start; index >= 0 && element && element != m_resident.End(); --index) {
        OvkZListElement* previous = element->GetPrev();
        OvkZMemVirtualHandle* e = static_cast<OvkZMemVirtualHandle*>(element);
        element = previous;
        OvkZMemVirtual* context = e->m_owner;
        OvkZSemaphoreLock contextLock(*context);
        // No transfer begins or ends without the context's lock; only a fast
        // lock's guard comes and goes meanwhile.
        const uint8_t mark = __atomic_load_n(&e->m_transfer, __ATOMIC_ACQUIRE);
        if (e->m_lockCount != 0 || (mark != OvkZMemVirtualHandle::kNoTransfer && mark != kGuarded))
            continue;
        // The block's lock count and state are trusted only under its guard:
        // up to then a fast lock may take it, and write it and let it go,
        // which would leave it dirty.
        if (!TryGuard(e)) {
            *contended = true;
            continue;
        }
        const uint8_t state = e->m_state;
        if (e->m_lockCount == 0 && state != OvkZMemVirtualHandle::kDirty) {
            // A clean block's bytes are in the page file; an unwritten one
            // reads as zeros when locked again.
            if (state == OvkZMemVirtualHandle::kClean)
                m_evictHint = index;
            *found = true;
            uint8_t* frame = DetachLocked(e);
            Unguard(e);
            return frame;
        }
        const bool dirtyIdle = e->m_lockCount == 0;
        Unguard(e);
        if (dirtyIdle && !skipDirty && dirty && context->m_fileIO) {
            const int count = context->BeginWriteRunLocked(e, false);
            if (count > 0) {
                *dirty = e;
                *dirtyCount = count;
                return nullptr;
            }
            *contended = true;  // a fast lock took it since its guard went
        }
    }
    return nullptr;
}

uint8_t* OvkZMemVirtualManager::EvictLocked(bool* contended)
{
    using namespace ovkz_vm;
    *contended = false;
    const int n = m_resident.GetCount();
    if (n == 0)
        return nullptr;
    if (m_evictHint >= 0 && m_evictHint < n && m_cleanFirst) {
        OvkZMemVirtualHandle* e = static_cast<OvkZMemVirtualHandle*>(m_resident.GetTail());
        OvkZSemaphoreLock contextLock(*e->m_owner);
        // The state is trusted under the guard only (a fast lock may write the
        // block and let it go up to then).
        if (OvkZMemVirtual::IsIdle(e) && e->m_state == OvkZMemVirtualHandle::kClean && ClaimIdle(e, kGuarded)) {
            if (e->m_state == OvkZMemVirtualHandle::kClean) {
                m_evictHint = n - 1;
                uint8_t* frame = DetachLocked(e);
                Unguard(e);
                return frame;
            }
            Unguard(e);
        }
    }
    if (m_evictHint < 0 || m_evictHint >= n || !m_cleanFirst)
        m_evictHint = n - 1;
    int start = n - 1;
    bool skipDirty = false;
    if (m_evictHint >= (2 * n) / 3) {
        start = m_evictHint;
        skipDirty = m_cleanFirst;
    }
    bool found = false;
    OvkZMemVirtualHandle* dirty = nullptr;
    int dirtyCount = 0;
    uint8_t* frame = ScanForVictimLocked(start, skipDirty, &found, contended, &dirty, &dirtyCount);
    if (!found && !dirty && skipDirty)
        frame = ScanForVictimLocked(n - 1, false, &found, contended, &dirty, &dirtyCount);
    if (found || !dirty)
        return found ? frame : nullptr;
    // A dirty victim goes to the page file first, with the manager's lock let
    // go meanwhile; the marks keep it (and its followers) in place and
    // unchanged, so it can leave its frame as soon as the write succeeded.
    OvkZMemVirtual* context = dirty->m_owner;
    const int32_t first = context->IndexOf(dirty);
    m_lock.Unlock();
    const OvkZResult r = context->WriteRun(first, dirtyCount);
    m_lock.Lock();
    {
        OvkZSemaphoreLock contextLock(*context);
        context->EndWriteRunLocked(first, dirtyCount, r);
        // A fast lock may have taken the block since its mark went, and
        // written it again and let it go: it leaves only when still clean.
        if (r == kOvkOk && ClaimIdle(dirty, kGuarded)) {
            if (dirty->m_state == OvkZMemVirtualHandle::kClean) {
                uint8_t* detached = DetachLocked(dirty);
                Unguard(dirty);
                return detached;
            }
            Unguard(dirty);
        }
    }
    // A failed write keeps the blocks dirty and resident; a clean block may
    // still be had (the rest of the run, when it was written).
    frame = ScanForVictimLocked(m_resident.GetCount() - 1, true, &found, contended);
    return found ? frame : nullptr;
}
