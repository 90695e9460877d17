#include "OvkZMemVirtual.h"

#include "OvkZMemVirtualLocal.h"

#include <algorithm>
#include <string.h>

// The lock operations of a context: the fast path under an entry's guard
// alone, the full paths under the manager's and the context's locks, the
// writer's private frame of a shared block, and the row-wide allocation and
// locking of a picture's writers and readers.
// The locks' order and the fast lock path's guard are described at the head
// of OvkZMemVirtualManager.cpp; the guard's helpers are in OvkZMemVirtualLocal.h.

namespace {
namespace ovkz_mem_virtual_lock {

const int16_t kMaxLocks = 0x7FFF;

}  // namespace ovkz_mem_virtual_lock
}  // namespace

bool OvkZMemVirtual::TryFastLock(int32_t index, bool write, uint8_t** frame, OvkZMemVirtualHandle** untouched)
{
    using namespace ovkz_mem_virtual_lock;
    // The entries never move and the count only grows while the context
    // lives: an index seen in range stays valid.
    if (!m_entries || index < 0 || index >= m_count)
        return false;
    OvkZMemVirtualHandle* e = &m_entries[index];
    if (!ovkz_vm::TryGuard(e))
        return false;
    const int32_t refs = e->m_refCount;
    const bool locked = refs > 0 && e->m_frame && e->m_lockCount < kMaxLocks - 1 && (!write || refs == 1);
    if (locked) {
        ++e->m_lockCount;
        if (write)
            e->m_lockMode = OvkZMemVirtualHandle::kWriteLocked;
        else if (e->m_lockMode == OvkZMemVirtualHandle::kUnlocked)
            e->m_lockMode = OvkZMemVirtualHandle::kReadLocked;
        *frame = e->m_frame;
    }
    ovkz_vm::Unguard(e);
    if (locked && untouched != nullptr)
        *untouched = e;  // the caller moves it with others
    else if (locked)
        TouchLocked(e);  // the lock keeps it resident and in the list
    return locked;
}

void OvkZMemVirtual::TouchLocked(OvkZMemVirtualHandle* e)
{
    OvkZMemVirtualManager* m = m_manager;
    char* byte = m->m_lock.GetLockByte();
    // The list's links change under the manager's lock: the head is asked
    // only once the lock is had (the head stamp, an atomic, says beforehand
    // whether the block went to the head lately).
    if (m->IsNearHead(e) || __atomic_load_n(byte, __ATOMIC_RELAXED) != 0 || !OvkZSemaphore::TryLockByte(byte))
        return;
    if (m->m_resident.GetHead() == e) {
        OvkZSemaphore::UnlockByte(byte);
        return;
    }
    m->m_resident.Remove(e);
    m->AddHeadLocked(e);
    OvkZMemVirtualManager::Count(&m->m_counters.touches, 1);
    OvkZSemaphore::UnlockByte(byte);
}

uint8_t* OvkZMemVirtual::LockRead(int32_t index)
{
    using namespace ovkz_mem_virtual_lock;
    using namespace ovkz_vm;
    uint8_t* frame = nullptr;
    if (TryFastLock(index, false, &frame))
        return frame;
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUseSettled(index, &managerLock, &contextLock);
    if (!e || e->m_lockCount == kMaxLocks)
        return nullptr;
    if (!e->m_frame) {
        e = BringInLocked(index, &managerLock, &contextLock);
        if (!e)
            return nullptr;
    } else if (m->m_resident.GetHead() != e) {
        m->m_resident.Remove(e);
        m->AddHeadLocked(e);
    }
    Guard(e);
    ++e->m_lockCount;
    if (e->m_lockMode == OvkZMemVirtualHandle::kUnlocked)
        e->m_lockMode = OvkZMemVirtualHandle::kReadLocked;
    frame = e->m_frame;
    Unguard(e);
    return frame;
}

OvkZResult OvkZMemVirtual::UnlockRead(int32_t index)
{
    // Under the entry's guard alone. A locked block is in no transfer, so
    // the guard is had at once but for another fast lock or unlock.
    if (!m_entries || index < 0 || index >= m_count)
        return kOvkErrVmBadBlock;
    OvkZMemVirtualHandle* e = &m_entries[index];
    ovkz_vm::Guard(e);
    OvkZResult r = kOvkErrVmBadBlock;
    if (e->m_refCount > 0 && e->m_lockCount > 0) {
        if (--e->m_lockCount == 0)
            e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
        r = kOvkOk;
    }
    ovkz_vm::Unguard(e);
    return r;
}

uint8_t* OvkZMemVirtual::LockWrite(int32_t index, bool noCopy)
{
    using namespace ovkz_mem_virtual_lock;
    using namespace ovkz_vm;
    uint8_t* frame = nullptr;
    if (TryFastLock(index, true, &frame))
        return frame;
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUseSettled(index, &managerLock, &contextLock);
    if (!e || e->m_lockCount >= kMaxLocks - 1)
        return nullptr;
    bool broughtIn = false;
    if (!e->m_frame) {
        e = BringInLocked(index, &managerLock, &contextLock);
        if (!e)
            return nullptr;
        broughtIn = true;
    }
    Guard(e);
    if (e->m_refCount == 1) {
        ++e->m_lockCount;
        e->m_lockMode = OvkZMemVirtualHandle::kWriteLocked;
        uint8_t* frame = e->m_frame;
        Unguard(e);
        return frame;
    }
    // Shared: the writer gets a private frame; the lock keeps the block in
    // place while that frame is found, as a read lock would (the block's bytes
    // are only copied). The lock becomes a write lock once the copy is made.
    ++e->m_lockCount;
    if (e->m_lockMode == OvkZMemVirtualHandle::kUnlocked)
        e->m_lockMode = OvkZMemVirtualHandle::kReadLocked;
    Unguard(e);
    contextLock.Unlock();
    bool zeroed = false;
    uint8_t* copy = m->AllocFrameLocked(nullptr, 0, &zeroed, &managerLock);
    if (copy) {
        // The bytes are copied with neither lock held (the first writes of a
        // new frame fault its pages in): the lock keeps the block's frame in
        // place, and the busy count the new one, which is in no block yet.
        m->AddBusy(1);
        managerLock.Unlock();
        if (noCopy && !zeroed)
            memset(copy, 0, m_blockSize);  // the caller overwrites it; never show another block's bytes
        else
            memcpy(copy, e->m_frame, m_blockSize);
        m->AddBusy(-1);
        contextLock.Lock();
        Guard(e);
        e->m_lockMode = OvkZMemVirtualHandle::kWriteLocked;
        Unguard(e);
        return copy;
    }
    // No frame: the other holders' locks keep the mode they have now: another
    // writer of the shared block may have had its copy meanwhile, and a mode
    // seen before that would lose its write lock.
    contextLock.Lock();
    Guard(e);
    if (--e->m_lockCount == 0)
        e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
    if (broughtIn && e->m_lockCount == 0) {
        m->m_resident.Remove(e);
        m->m_pool.FreeBlock(e->m_frame);
        e->m_frame = nullptr;
    }
    Unguard(e);
    return nullptr;
}

void OvkZMemVirtual::MarkDirtyLocked(OvkZMemVirtualHandle* e)
{
    // Under the entry's guard (or with the entry in no other thread's reach).
    if (e->m_state != OvkZMemVirtualHandle::kDirty) {
        e->m_state = OvkZMemVirtualHandle::kDirty;
        ovkz_vm::AddDirty(&m_dirty, 1);
    }
    e->m_checkSum = 0;
    e->m_blockClass = 0;
}

OvkZResult OvkZMemVirtual::UnlockWrite(int32_t* index, void* frame, bool modified)
{
    using namespace ovkz_vm;
    if (!index)
        return kOvkErrVmBadBlock;
    if (m_entries && *index >= 0 && *index < m_count) {
        // The writer's frame is the block's own: the entry's guard alone.
        OvkZMemVirtualHandle* e = &m_entries[*index];
        Guard(e);  // a locked block is in no transfer
        if (e->m_refCount > 0 && e->m_lockCount > 0 && e->m_lockMode == OvkZMemVirtualHandle::kWriteLocked &&
            (!frame || frame == e->m_frame)) {
            if (modified) {
                MarkDirtyLocked(e);
                // Still locked, so still resident: the try for the manager's
                // lock never waits while the guard is held.
                TouchLocked(e);
            }
            if (--e->m_lockCount == 0)
                e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
            Unguard(e);
            return kOvkOk;
        }
        Unguard(e);
    }
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(*index);
    if (!e)
        return kOvkErrVmBadBlock;
    // A locked block is in no transfer: the guard waits for fast locks only.
    EntryGuard guard(e);
    if (e->m_lockCount <= 0 || e->m_lockMode != OvkZMemVirtualHandle::kWriteLocked)
        return kOvkErrVmBadBlock;
    uint8_t* given = static_cast<uint8_t*>(frame);
    // Whether the writer had a private frame is told by the frame itself: the
    // sharing may have ended (or begun) since the lock was taken.
    if (given && given != e->m_frame) {
        if (m->m_pool.IndexOf(given) < 0)
            return kOvkErrVmBadBlock;  // not a frame of the pool
        if (!modified) {
            m->m_pool.FreeBlock(given);
        } else if (e->m_refCount == 1) {
            // The other owners let go meanwhile: the bytes are the block's own.
            memcpy(e->m_frame, given, m_blockSize);
            m->m_pool.FreeBlock(given);
            MarkDirtyLocked(e);
            if (m->m_resident.GetHead() != e) {
                m->m_resident.Remove(e);
                m->AddHeadLocked(e);
            }
        } else {
            const int32_t fresh = AllocLocked();
            if (fresh < 0)
                return static_cast<OvkZResult>(fresh);  // still locked; the frame stays the caller's
            OvkZMemVirtualHandle* n = &m_entries[fresh];
            n->m_frame = given;
            MarkDirtyLocked(n);
            m->AddHeadLocked(n);
            --e->m_refCount;
            *index = fresh;
        }
    } else if (modified) {
        MarkDirtyLocked(e);
        if (m->m_resident.GetHead() != e) {
            m->m_resident.Remove(e);
            m->AddHeadLocked(e);
        }
    }
    if (--e->m_lockCount == 0)
        e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
    return kOvkOk;
}

int OvkZMemVirtual::AllocWrite(int count, const bool* whole, int32_t* indices, uint8_t** frames)
{
    using namespace ovkz_vm;
    if (count <= 0 || indices == nullptr || frames == nullptr)
        return 0;
    // A picture's writer takes a tile row's new blocks at once: one hold of
    // the locks for the row instead of the full paths of LockWrite and
    // UnlockWrite a block. The frames are found under the manager's lock
    // alone (eviction takes context locks; a commit of new frames lets go of
    // it meanwhile), then given to new entries under
    // the context's lock too, and cleared with no lock held: a new entry
    // locked for writing is in no other thread's reach (no table holds its
    // index yet, and nothing evicts or writes out a locked block).
    enum { kRun = 64 };
    OvkZMemVirtualManager* m = m_manager;
    int made = 0;
    while (made < count) {
        const int want = std::min<int>(kRun, count - made);
        uint8_t* run[kRun];
        bool zeroed[kRun];
        int got = 0;
        {
            OvkZSemaphoreLock managerLock(m->m_lock);
            // The frames held outside any block follow a growth that moves
            // the pool; with frames held no wait lets go of the lock.
            while (got < want) {
                zeroed[got] = false;
                run[got] = m->AllocFrameLocked(run, got, &zeroed[got], &managerLock);
                if (run[got] == nullptr)
                    break;
                ++got;
            }
            int placed = 0;
            {
                OvkZSemaphoreLock contextLock(*this);
                for (; placed < got; ++placed) {
                    const int32_t index = AllocLocked();
                    if (index < 0)
                        break;
                    OvkZMemVirtualHandle* e = &m_entries[index];
                    EntryGuard guard(e);
                    e->m_frame = run[placed];
                    e->m_lockCount = 1;
                    e->m_lockMode = OvkZMemVirtualHandle::kWriteLocked;
                    // Stamped as it goes to the head: the writer's unlock
                    // then finds it near the head and leaves it there,
                    // instead of trying the manager's lock for each block.
                    m->AddHeadLocked(e);
                    indices[made + placed] = index;
                    frames[made + placed] = run[placed];
                }
            }
            for (int i = placed; i < got; ++i)
                m->m_pool.FreeBlock(run[i]);
            got = placed;
        }
        // A fresh commit holds zeros already; a kept frame is cleared unless
        // its writer overwrites it whole.
        for (int i = 0; i < got; ++i)
            if (!zeroed[i] && (whole == nullptr || !whole[made + i]))
                memset(run[i], 0, m_blockSize);
        made += got;
        if (got < want)
            break;
    }
    return made;
}

int OvkZMemVirtual::LockReadMany(int count, const int32_t* indices, uint8_t** frames)
{
    if (count <= 0 || indices == nullptr || frames == nullptr)
        return 0;
    // A row reader locks a tile row's blocks at once. Each resident block is
    // locked as the fast path locks it; the ones that ought to move to the
    // head of the resident list move together under one try of the
    // manager's lock (a try per block made every reader of a batch take
    // that lock thousands of times a picture). As for a single fast lock,
    // a lock that is taken leaves them where they are. The others take the
    // full path, which moves them itself.
    enum { kTouches = 64 };
    OvkZMemVirtualManager* m = m_manager;
    OvkZMemVirtualHandle* touch[kTouches];
    int touches = 0;
    auto moveTouched = [&] {
        char* byte = m->m_lock.GetLockByte();
        if (touches > 0 && __atomic_load_n(byte, __ATOMIC_RELAXED) == 0 && OvkZSemaphore::TryLockByte(byte)) {
            // Each is locked by this thread: resident and in the list.
            for (int i = 0; i < touches; ++i) {
                m->m_resident.Remove(touch[i]);
                m->AddHeadLocked(touch[i]);
            }
            OvkZMemVirtualManager::Count(&m->m_counters.touches, touches);
            OvkZSemaphore::UnlockByte(byte);
        }
        touches = 0;
    };
    int locked = 0;
    for (; locked < count; ++locked) {
        uint8_t* frame = nullptr;
        OvkZMemVirtualHandle* e = nullptr;
        if (TryFastLock(indices[locked], false, &frame, &e)) {
            // The list's head is not read here: its links change under the
            // manager's lock (a block at the head is near it by its stamp).
            if (!m->IsNearHead(e)) {
                if (touches == kTouches)
                    moveTouched();
                touch[touches++] = e;
            }
        } else {
            frame = LockRead(indices[locked]);
            if (frame == nullptr)
                break;
        }
        frames[locked] = frame;
    }
    moveTouched();
    return locked;
}

uint8_t* OvkZMemVirtual::PinResident(int32_t index)
{
    using namespace ovkz_mem_virtual_lock;
    using namespace ovkz_vm;
    OvkZSemaphoreLock managerLock(m_manager->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUseSettled(index, &managerLock, &contextLock);
    if (!e || !e->m_frame)
        return nullptr;
    EntryGuard guard(e);
    if (e->m_lockCount == kMaxLocks)
        return nullptr;
    ++e->m_lockCount;
    if (e->m_lockMode == OvkZMemVirtualHandle::kUnlocked)
        e->m_lockMode = OvkZMemVirtualHandle::kReadLocked;
    return e->m_frame;
}
