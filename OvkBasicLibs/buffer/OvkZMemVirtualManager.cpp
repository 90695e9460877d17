#include "OvkZMemVirtual.h"

#include "OvkZMemVirtualLocal.h"

#include <new>

// Lock order. The manager's lock comes first, a context's lock second, the
// pool's and a page file's own locks last. Every operation that changes
// which frame an entry has, or the resident list, holds both the manager's
// lock and the entry's context lock. Frames neither leave nor move under a
// context's lock.
//
// The lock operations' fast path takes neither lock: a resident block in
// no transfer is locked and unlocked under its entry's guard alone (every
// thread locks and unlocks tiles, and one lock for all of them, the
// context's, kept the workers of a batch waiting on each other). The guard
// is the transfer byte set from none to kGuarded for the few instructions
// that check and change the entry's lock count, lock mode and state; a
// transfer cannot begin meanwhile (it is set from none as well), and a
// thread that waits for a transfer to end waits for the guard alike. Every
// path that changes a lock count, a lock mode or a dirty state under the
// context's lock takes the guard too, and a path that needs a block idle (an
// eviction, a write-out, a resize) takes the guard or its transfer mark
// before it trusts the lock count and the state, so a fast lock either comes
// first and is seen (with the block it may have written and let go of
// since), or finds the block claimed and takes the full path. The fast
// path moves the block to the head of the resident list only when the
// manager's lock is free right away (a try, which keeps the order of the
// locks safe); else the block keeps its place, and the order is less exact
// while threads compete.
// The evicting paths hold the manager's lock and take one context lock at a
// time; the lock operations release their context lock before they ask for
// a frame (eviction may need that very lock) and take it again afterwards.
// Paths that hold only a context lock (Alloc, DupBlock, SwapOut,
// WriteBlock, the check sum) never wait for the manager. Only a pool resize
// that may move or drop frames holds every context lock at once, taken in
// list order under the manager's lock, and every resident block's guard.
// A thread that holds a guard waits for no lock (the fast path only tries
// the manager's), so the guard comes last in the order.
//
// A commit of new frames for a block (a system call that waits for the
// process's page tables) runs with the manager's lock let go too: the run it
// commits is claimed in the pool beforehand, and the busy count is raised
// meanwhile, as for a transfer.
// Page-file transfers (40-70 us a call under Wine) run with neither lock
// held. The blocks a transfer moves are marked in their entries as being
// read or written; a thread that wants such a block for a lock, a free of
// its last reference, a check sum or a transfer of its own lets go of its
// locks and waits until the mark is gone. A block being read has no frame
// until its bytes are all there, so nobody sees a half-read frame and a
// failed read gives the frames back unseen; a block being written keeps its
// frame, which nobody may change or take meanwhile. While a transfer runs
// with the manager's lock let go, the manager's busy count keeps the pool
// from moving or dropping frames. Both directions move runs of neighbouring
// blocks in one call.
//
// The manager's code is in this file (start, end, contexts, resizes of the
// pool, the resident list's head), OvkZMemVirtualEvict.cpp (frames for
// blocks: growth and eviction) and OvkZMemVirtualPrepare.cpp (frames made
// ready ahead); a context's in OvkZMemVirtual.cpp (entries and references),
// OvkZMemVirtualLock.cpp (the lock operations and their fast path),
// OvkZMemVirtualTransfer.cpp (page-file transfers) and
// OvkZMemVirtualCheckSum.cpp; the entry's guard in OvkZMemVirtualLocal.h.

OvkZMemVirtualManager::~OvkZMemVirtualManager()
{
    if (m_initialised)
        (void)Exit();
}

OvkZResult OvkZMemVirtualManager::Init(int blockSize, int blockCount, OvkZMemAlloc* allocator)
{
    OvkZSemaphoreLock managerLock(m_lock);
    if (m_initialised)
        return kOvkErrVmAlreadyInit;
    if (m_pool.Init(blockSize, blockCount, allocator, true) != kOvkOk)
        return kOvkErrVmPoolStart;
    m_cleanFirst = false;
    m_autoExpandStep = 0;
    m_autoExpandLimit = 0;
    m_evictHint = 0;
    SetTouchSpanLocked();
    m_initialised = true;
    return kOvkOk;
}

OvkZResult OvkZMemVirtualManager::Exit()
{
    {
        OvkZSemaphoreLock managerLock(m_lock);
        if (!m_initialised)
            return kOvkErrVmNotInit;
    }
    // A context's close takes the manager's lock itself.
    for (;;) {
        OvkZMemVirtual* context;
        {
            OvkZSemaphoreLock managerLock(m_lock);
            context = static_cast<OvkZMemVirtual*>(m_contexts.RemoveHead());
        }
        if (!context)
            break;
        (void)context->Close();
        delete context;
    }
    OvkZSemaphoreLock managerLock(m_lock);
    OVK_ASSERT(m_resident.GetCount() == 0);
    (void)m_pool.Clear();
    m_initialised = false;
    return kOvkOk;
}

OvkZMemVirtual* OvkZMemVirtualManager::CreateMemVirtual(int initialCount, const char* baseName,
                                                        OvkZMemVirtualFileIO* fileIO, int growthStep, int maximum)
{
    {
        OvkZSemaphoreLock managerLock(m_lock);
        if (!m_initialised)
            return nullptr;
    }
    // Contexts are deleted by their manager only (their destructor is
    // private), so this one is deleted by hand when it cannot start.
    OvkZMemVirtual* context = new (std::nothrow) OvkZMemVirtual;
    if (!context)
        return nullptr;
    if (context->Init(this, initialCount, baseName, fileIO, growthStep, maximum) != kOvkOk) {
        delete context;
        return nullptr;
    }
    OvkZSemaphoreLock managerLock(m_lock);
    m_contexts.AddTail(context);
    return context;
}

OvkZResult OvkZMemVirtualManager::DeleteMemVirtual(OvkZMemVirtual* context)
{
    {
        OvkZSemaphoreLock managerLock(m_lock);
        if (!m_initialised)
            return kOvkErrVmNotInit;
        bool found = false;
        for (const OvkZListElement* e = m_contexts.GetHead(); e && e != m_contexts.End(); e = e->GetNext()) {
            if (e == static_cast<const OvkZListElement*>(context)) {
                found = true;
                break;
            }
        }
        if (!context || !found)
            return kOvkErrVmNotFound;
        m_contexts.Remove(context);
    }
    const OvkZResult r = context->Close();
    delete context;
    return r;
}

uint8_t* OvkZMemVirtualManager::AllocRealMem()
{
    OvkZSemaphoreLock managerLock(m_lock);
    return AllocFrameLocked();
}

void OvkZMemVirtualManager::FreeRealMem(void* frame)
{
    OvkZSemaphoreLock managerLock(m_lock);
    m_pool.FreeBlock(frame);
}

int OvkZMemVirtualManager::ModifyRealMem(int frameCount)
{
    // Transfers in flight end within milliseconds; a resize waits for them
    // (some three seconds at most, under a steady stream of them).
    const int kMostTries = 3000;
    OvkZSemaphoreLock managerLock(m_lock);
    for (int tries = 0;; ++tries) {
        bool transfersInFlight = false;
        const int r = ModifyRealMemLocked(frameCount, &transfersInFlight);
        if (!transfersInFlight || tries >= kMostTries)
            return r;
        managerLock.Unlock();
        OvkZSemaphore::Backoff(tries);
        managerLock.Lock();
    }
}

void OvkZMemVirtualManager::AddHeadLocked(OvkZMemVirtualHandle* e)
{
    m_resident.AddHead(e);
    const uint32_t clock = m_headClock + 1;
    __atomic_store_n(&m_headClock, clock, __ATOMIC_RELAXED);
    __atomic_store_n(&e->m_headStamp, clock, __ATOMIC_RELAXED);
}

bool OvkZMemVirtualManager::IsNearHead(const OvkZMemVirtualHandle* e) const
{
    // The clock is read before the stamp: a move of the entry meanwhile
    // makes the difference wrap around to a large number (the move goes on).
    const uint32_t clock = __atomic_load_n(&m_headClock, __ATOMIC_RELAXED);
    const uint32_t stamp = __atomic_load_n(&e->m_headStamp, __ATOMIC_RELAXED);
    return clock - stamp < __atomic_load_n(&m_touchSpan, __ATOMIC_RELAXED);
}

void OvkZMemVirtualManager::SetTouchSpanLocked()
{
    const int capacity = m_pool.GetCapacity();
    __atomic_store_n(&m_touchSpan, capacity >= 4096 ? static_cast<uint32_t>(capacity / 16) : 0u, __ATOMIC_RELAXED);
}

int OvkZMemVirtualManager::ModifyRealMemLocked(int frameCount, bool* transfersInFlight)
{
    using namespace ovkz_vm;
    if (transfersInFlight)
        *transfersInFlight = false;
    if (!m_initialised)
        return kOvkErrVmNotInit;
    const int capacity = m_pool.GetCapacity();
    if (frameCount >= capacity && !m_pool.IsMovable()) {
        const int grown = m_pool.Resize(frameCount);  // grows in place: no frame moves
        SetTouchSpanLocked();
        return grown;
    }
    // Frames may leave or move: hold every context's lock, in list order, so
    // that nobody reads or pins a frame meanwhile.
    for (OvkZListElement* c = m_contexts.GetHead(); c && c != m_contexts.End(); c = c->GetNext())
        static_cast<OvkZMemVirtual*>(c)->Lock();
    int r = kOvkOk;
    if (__atomic_load_n(&m_busy, __ATOMIC_ACQUIRE) > 0) {
        // Frames in transfer with no lock held may neither move nor leave.
        r = kOvkErrVmResize;
        if (transfersInFlight)
            *transfersInFlight = true;
    }
    // Fast locks take no context lock: every resident block's guard is held
    // until the frames are where they stay (no transfer runs now, so each is
    // had as soon as a fast lock lets go of it).
    bool guarded = false;
    if (r == kOvkOk) {
        OvkZListElement* el = m_resident.GetHead();
        for (; el && el != m_resident.End(); el = el->GetNext()) {
            OvkZMemVirtualHandle* e = static_cast<OvkZMemVirtualHandle*>(el);
            Guard(e);
            if (e->m_lockCount > 0) {
                r = kOvkErrVmResize;
                el = el->GetNext();
                break;
            }
        }
        guarded = r == kOvkOk;
        if (!guarded) {
            for (OvkZListElement* g = m_resident.GetHead(); g != el; g = g->GetNext())
                Unguard(static_cast<OvkZMemVirtualHandle*>(g));
        }
    }
    if (r == kOvkOk && frameCount < capacity) {
        // Blocks whose frames lie beyond the new end leave, least recently used first.
        for (OvkZListElement* el = m_resident.GetTail(); el && el != m_resident.End();) {
            OvkZListElement* previous = el->GetPrev();
            OvkZMemVirtualHandle* e = static_cast<OvkZMemVirtualHandle*>(el);
            if (m_pool.IndexOf(e->m_frame) >= frameCount) {
                if (e->m_state == OvkZMemVirtualHandle::kDirty) {
                    r = e->m_owner->WriteLocked(e);
                    if (r != kOvkOk)
                        break;
                }
                m_pool.FreeBlock(DetachLocked(e));
                Unguard(e);
            }
            el = previous;
        }
    }
    if (r == kOvkOk) {
        r = m_pool.Resize(frameCount);
        if (r == 1) {
            for (OvkZListElement* el = m_resident.GetHead(); el && el != m_resident.End(); el = el->GetNext()) {
                OvkZMemVirtualHandle* e = static_cast<OvkZMemVirtualHandle*>(el);
                e->m_frame = static_cast<uint8_t*>(m_pool.Relocate(e->m_frame));
            }
        }
    }
    if (guarded) {
        for (OvkZListElement* el = m_resident.GetHead(); el && el != m_resident.End(); el = el->GetNext())
            Unguard(static_cast<OvkZMemVirtualHandle*>(el));
    }
    for (OvkZListElement* c = m_contexts.GetHead(); c && c != m_contexts.End(); c = c->GetNext())
        static_cast<OvkZMemVirtual*>(c)->Unlock();
    SetTouchSpanLocked();
    return r;
}

OvkZMemVirtualCounters OvkZMemVirtualManager::GetCounters() const
{
    OvkZMemVirtualCounters c;
    c.reads = __atomic_load_n(&m_counters.reads, __ATOMIC_RELAXED);
    c.blocksRead = __atomic_load_n(&m_counters.blocksRead, __ATOMIC_RELAXED);
    c.writes = __atomic_load_n(&m_counters.writes, __ATOMIC_RELAXED);
    c.blocksWritten = __atomic_load_n(&m_counters.blocksWritten, __ATOMIC_RELAXED);
    c.evictions = __atomic_load_n(&m_counters.evictions, __ATOMIC_RELAXED);
    c.growths = __atomic_load_n(&m_counters.growths, __ATOMIC_RELAXED);
    c.touches = __atomic_load_n(&m_counters.touches, __ATOMIC_RELAXED);
    return c;
}

int OvkZMemVirtualManager::GetResidentCount()
{
    OvkZSemaphoreLock managerLock(m_lock);
    return m_resident.GetCount();
}

int OvkZMemVirtualManager::GetContextCount()
{
    OvkZSemaphoreLock managerLock(m_lock);
    return m_contexts.GetCount();
}

int OvkZMemVirtualManager::GetAutoExpandStep()
{
    OvkZSemaphoreLock managerLock(m_lock);
    return m_autoExpandStep;
}

void OvkZMemVirtualManager::SetAutoExpandStep(int frames)
{
    OvkZSemaphoreLock managerLock(m_lock);
    m_autoExpandStep = frames;
}

int OvkZMemVirtualManager::GetAutoExpandLimit()
{
    OvkZSemaphoreLock managerLock(m_lock);
    return m_autoExpandLimit;
}

void OvkZMemVirtualManager::SetAutoExpandLimit(int frames)
{
    OvkZSemaphoreLock managerLock(m_lock);
    m_autoExpandLimit = frames;
}

bool OvkZMemVirtualManager::GetCleanFirst()
{
    OvkZSemaphoreLock managerLock(m_lock);
    return m_cleanFirst;
}

void OvkZMemVirtualManager::SetCleanFirst(bool cleanFirst)
{
    OvkZSemaphoreLock managerLock(m_lock);
    m_cleanFirst = cleanFirst;
}
