#include "OvkZMemVirtual.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdio.h>
#include <string.h>

#include "OvkZKeyTable.h"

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

namespace {

uint32_t Low(uint64_t v)
{
    return static_cast<uint32_t>(v);
}
uint32_t High(uint64_t v)
{
    return static_cast<uint32_t>(v >> 32);
}

const int16_t kMaxLocks = 0x7FFF;
const int kPageBytes = 4096;

// The transfer byte's value while a thread holds the entry's guard (beside
// OvkZMemVirtualHandle::Transfer's none, reading and writing).
const uint8_t kGuarded = 3;

// The entry's transfer byte as it is now (other threads change it with
// atomic operations, under the guard or the context's lock).
uint8_t TransferOf(const OvkZMemVirtualHandle* e)
{
    return __atomic_load_n(&e->m_transfer, __ATOMIC_RELAXED);
}

// Takes the guard when the entry is in no transfer and unguarded; false
// else (the caller takes the full path).
bool TryGuard(OvkZMemVirtualHandle* e)
{
    uint8_t none = OvkZMemVirtualHandle::kNoTransfer;
    return __atomic_compare_exchange_n(&e->m_transfer, &none, kGuarded, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// Takes the guard, waiting while another thread holds it. A caller that
// holds the context's lock has seen the entry in no transfer (none can
// begin without that lock) and waits for a few instructions at most; one
// that does not waits for a transfer to end as well.
void Guard(OvkZMemVirtualHandle* e)
{
    for (int tries = 0; !TryGuard(e); ++tries)
        OvkZSemaphore::Backoff(tries);
}

void Unguard(OvkZMemVirtualHandle* e)
{
    __atomic_store_n(&e->m_transfer, OvkZMemVirtualHandle::kNoTransfer, __ATOMIC_RELEASE);
}

// The guard for a scope.
class EntryGuard {
public:
    explicit EntryGuard(OvkZMemVirtualHandle* e) : m_entry(e) { Guard(e); }
    ~EntryGuard() { Unguard(m_entry); }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;

private:
    OvkZMemVirtualHandle* m_entry;
};

// Under the context's lock, on an entry seen in no transfer: marks it for a
// transfer (or kGuarded) when it has no lock, which a fast lock may have
// taken just before; false leaves it as it was.
bool ClaimIdle(OvkZMemVirtualHandle* e, uint8_t mark)
{
    if (!TryGuard(e))
        return false;
    if (e->m_lockCount != 0) {
        Unguard(e);
        return false;
    }
    __atomic_store_n(&e->m_transfer, mark, __ATOMIC_RELEASE);
    return true;
}

// The dirty count changes on the fast path too, under a guard only.
void AddDirty(OvkZRelaxed<int32_t>* dirty, int32_t n)
{
    dirty->Add(n);
}

}  // namespace

// ======================================================================
// Context

OvkZMemVirtual::~OvkZMemVirtual()
{
    if (m_manager && (m_entries || m_fileIO))
        Close();
}

OvkZResult OvkZMemVirtual::Init(OvkZMemVirtualManager* manager, int initialCount, const char* baseName,
                                OvkZMemVirtualFileIO* fileIO, int growthStep, int maximum)
{
    if (!manager || !baseName || initialCount < 0 || growthStep < 0)
        return kOvkErrBadArgument;
    if (strlen(baseName) + 4 >= kPathSize)
        return kOvkErrVmFileCreate;  // the swap file name would not fit
    snprintf(m_swapPath, sizeof m_swapPath, "%s.vm0", baseName);
    snprintf(m_secondSwapPath, sizeof m_secondSwapPath, "%s.vm1", baseName);
    m_manager = manager;
    m_blockSize = manager->m_pool.GetBlockSize();
    m_count = initialCount;
    m_maximum = maximum > initialCount ? maximum : initialCount;
    m_used = m_hint = m_dirty = m_swapCursor = 0;
    m_growthStep = growthStep;
    // The swap file first: a folder that refuses it (a full volume) costs
    // no table of entries (tens of megabytes for the largest sections).
    OvkZMemVirtualFileIO* file = fileIO ? fileIO : &m_embeddedFileIO;
    const uint64_t bytes = static_cast<uint64_t>(initialCount) * m_blockSize;
    const OvkZResult r = file->Create(m_swapPath, Low(bytes), High(bytes));
    if (r != kOvkOk)
        return r;
    if (m_maximum > 0) {
        m_entries = new (std::nothrow) OvkZMemVirtualHandle[m_maximum];
        if (!m_entries) {
            (void)file->Close();
            (void)file->Remove(m_swapPath);
            return kOvkErrNoMemory;
        }
        for (int i = 0; i < m_maximum; ++i)
            m_entries[i].m_owner = this;
    }
    m_fileIO = file;
    return kOvkOk;
}

OvkZResult OvkZMemVirtual::Close()
{
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    // Transfers in flight use the page file and their entries: they end first.
    for (int tries = 0; m_transfers > 0; ++tries) {
        contextLock.Unlock();
        managerLock.Unlock();
        OvkZSemaphore::Backoff(tries);
        managerLock.Lock();
        contextLock.Lock();
    }
    OvkZResult r = kOvkOk;
    if (m_fileIO) {
        r = m_fileIO->Close();
        (void)m_fileIO->Remove(m_swapPath);
        (void)m_fileIO->Remove(m_secondSwapPath);  // never written, usually absent
        m_fileIO = nullptr;
    }
    if (m_entries) {
        for (int i = 0; i < m_maximum; ++i) {
            OvkZMemVirtualHandle* e = &m_entries[i];
            if (e->m_frame) {
                m->m_resident.Remove(e);
                m->m_pool.FreeBlock(e->m_frame);
                e->m_frame = nullptr;
            }
        }
        delete[] m_entries;
        m_entries = nullptr;
    }
    m_count = m_used = m_dirty = m_hint = m_swapCursor = 0;
    return r;
}

OvkZMemVirtualHandle* OvkZMemVirtual::InUse(int32_t index)
{
    if (!m_entries || !IsInRange(index) || m_entries[index].m_refCount <= 0)
        return nullptr;
    return &m_entries[index];
}

int32_t OvkZMemVirtual::Alloc()
{
    OvkZSemaphoreLock contextLock(*this);
    return AllocLocked();
}

int32_t OvkZMemVirtual::AllocLocked()
{
    if (!m_entries || !m_fileIO)
        return kOvkErrVmNoBlock;
    for (;;) {
        if (m_used < m_count) {
            const int start = m_hint >= 0 && m_hint < m_count ? m_hint : 0;
            for (int k = 0; k < m_count; ++k) {
                int i = start + k;
                if (i >= m_count)
                    i -= m_count;
                OvkZMemVirtualHandle* e = &m_entries[i];
                if (e->m_refCount != 0)
                    continue;
                OVK_ASSERT(e->m_frame == nullptr);
                e->m_refCount = 1;
                e->m_state = OvkZMemVirtualHandle::kUnwritten;
                e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
                e->m_lockCount = 0;
                e->m_checkSum = 0;
                e->m_blockClass = 0;
                m_hint = i;
                ++m_used;
                return i;
            }
        }
        if (m_growthStep < 1 || m_count >= m_maximum)
            return kOvkErrVmNoBlock;
        int64_t grown = static_cast<int64_t>(m_count) + m_growthStep;
        if (grown > m_maximum)
            grown = m_maximum;
        const uint64_t bytes = static_cast<uint64_t>(grown) * m_blockSize;
        if (m_fileIO->SetLength(Low(bytes), High(bytes)) != kOvkOk)
            return kOvkErrVmNoBlock;
        m_hint = m_count;
        m_count = static_cast<int32_t>(grown);
    }
}

int32_t OvkZMemVirtual::DupBlock(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    if (!e || e->m_refCount == INT32_MAX)
        return kOvkErrVmBadBlock;
    ++e->m_refCount;
    return index;
}

OvkZResult OvkZMemVirtual::Free(int32_t index)
{
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    uint8_t* frame = nullptr;
    const OvkZResult r = FreeLocked(index, &managerLock, &contextLock, &frame);
    m->m_pool.FreeBlock(frame);
    return r;
}

OvkZResult OvkZMemVirtual::FreeMany(const int32_t* indices, int32_t count)
{
    if (count <= 0)
        return kOvkOk;
    if (indices == nullptr)
        return kOvkErrVmBadBlock;
    // The frames go back to the pool together at the end, which decommits
    // neighbouring frames in one piece.
    std::unique_ptr<void*[]> frames(new (std::nothrow) void*[count]);
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZResult status = kOvkOk;
    int32_t held = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The frames held here belong to no entry and are not free in the
        // pool either, so a pool that grows and moves would leave them behind.
        // They go back before a wait for a transfer lets go of the locks.
        const OvkZMemVirtualHandle* e = InUse(indices[i]);
        if (held > 0 && e && e->m_refCount == 1 && TransferOf(e)) {
            m->m_pool.FreeBlocks(frames.get(), held);
            held = 0;
        }
        uint8_t* frame = nullptr;
        const OvkZResult r = FreeLocked(indices[i], &managerLock, &contextLock, &frame);
        if (r != kOvkOk)
            status = r;
        if (frame != nullptr && frames)
            frames[held++] = frame;
        else
            m->m_pool.FreeBlock(frame);
    }
    m->m_pool.FreeBlocks(frames.get(), held);
    return status;
}

OvkZResult OvkZMemVirtual::FreeLocked(int32_t index, OvkZSemaphoreLock* managerLock, OvkZSemaphoreLock* contextLock,
                                      uint8_t** frame)
{
    OvkZMemVirtualManager* m = m_manager;
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && e->m_refCount == 1 && TransferOf(e)) {
        WaitForTransfer(e, managerLock, contextLock);
        e = InUse(index);
    }
    if (!e)
        return kOvkErrVmBadBlock;
    if (e->m_refCount == 1) {
        // Outstanding locks end with the last reference.
        e->m_lockCount = 0;
        e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
        if (e->m_state == OvkZMemVirtualHandle::kDirty)
            AddDirty(&m_dirty, -1);
        e->m_state = OvkZMemVirtualHandle::kUnwritten;
        e->m_checkSum = 0;
        e->m_blockClass = 0;
        if (e->m_frame) {
            m->m_resident.Remove(e);
            *frame = e->m_frame;  // the caller gives it back to the pool
            e->m_frame = nullptr;
        }
        --m_used;
    }
    --e->m_refCount;
    return kOvkOk;
}

OvkZResult OvkZMemVirtual::LoadLocked(OvkZMemVirtualHandle* e, uint8_t* frame)
{
    // A block never written has no bytes in the page file: it reads as zeros,
    // never as what the frame held for another block.
    if (e->m_state == OvkZMemVirtualHandle::kUnwritten) {
        memset(frame, 0, m_blockSize);
        return kOvkOk;
    }
    if (!m_fileIO)
        return kOvkErrVmFileNotOpen;
    const uint64_t offset = static_cast<uint64_t>(IndexOf(e)) * m_blockSize;
    return m_fileIO->Read(frame, m_blockSize, Low(offset), High(offset));
}

void OvkZMemVirtual::SetTransfer(OvkZMemVirtualHandle* e, uint8_t transfer)
{
    // A transfer begins on an entry seen in no transfer under the context's
    // lock; a fast lock may hold its guard for a moment, which is waited for.
    if (transfer != OvkZMemVirtualHandle::kNoTransfer)
        Guard(e);
    __atomic_store_n(&e->m_transfer, transfer, __ATOMIC_RELEASE);
}

void OvkZMemVirtual::WaitForTransfer(const OvkZMemVirtualHandle* e, OvkZSemaphoreLock* managerLock,
                                     OvkZSemaphoreLock* contextLock)
{
    contextLock->Unlock();
    if (managerLock)
        managerLock->Unlock();
    for (int tries = 0; __atomic_load_n(&e->m_transfer, __ATOMIC_ACQUIRE) != OvkZMemVirtualHandle::kNoTransfer; ++tries)
        OvkZSemaphore::Backoff(tries);
    if (managerLock)
        managerLock->Lock();
    contextLock->Lock();
}

OvkZMemVirtualHandle* OvkZMemVirtual::BringInLocked(int32_t index, OvkZSemaphoreLock* managerLock,
                                                    OvkZSemaphoreLock* contextLock)
{
    // A block read from the page file brings the blocks that follow it there
    // along in the same transfer (in use, not resident, clean and not in
    // transfer; up to 16 blocks, and never more than an eighth of the pool),
    // so that a pass over a buffer reads it in runs. The followers become
    // resident, clean and unlocked, just behind the block in the resident
    // list. Every block of the run is marked as being read from here until
    // its frame is in place (or given back), so no other thread brings it in
    // or frees it meanwhile.
    const int kMaxRun = 16;
    OvkZMemVirtualManager* m = m_manager;
    OvkZMemVirtualHandle* e = &m_entries[index];
    // No transfer can begin without the context's lock, but a fast lock that
    // finds the block not resident holds its guard for a moment meanwhile.
    const uint8_t mark = __atomic_load_n(&e->m_transfer, __ATOMIC_RELAXED);
    OVK_ASSERT(e->m_refCount > 0 && !e->m_frame && (mark == OvkZMemVirtualHandle::kNoTransfer || mark == kGuarded));
    // A block never written has no bytes in the page file: it reads as zeros,
    // never as what the frame held for another block.
    const bool fromFile = e->m_state != OvkZMemVirtualHandle::kUnwritten;
    if (fromFile && !m_fileIO)
        return nullptr;
    int wanted = 1;
    if (fromFile) {
        const int most = std::min(kMaxRun, m->m_pool.GetCapacity() / 8);
        while (wanted < most && index + wanted < m_count) {
            const OvkZMemVirtualHandle* next = &m_entries[index + wanted];
            if (next->m_refCount <= 0 || next->m_frame || TransferOf(next) ||
                next->m_state != OvkZMemVirtualHandle::kClean)
                break;
            ++wanted;
        }
    }
    for (int i = 0; i < wanted; ++i)
        SetTransfer(&m_entries[index + i], OvkZMemVirtualHandle::kReading);
    ++m_transfers;
    // Eviction may need this context's lock.
    contextLock->Unlock();
    uint8_t* frames[kMaxRun];
    int got = 0;
    bool zeroed = false;
    while (got < wanted) {
        frames[got] = m->AllocFrameLocked(frames, got, got == 0 ? &zeroed : nullptr);
        if (!frames[got])
            break;
        ++got;
    }
    OvkZResult r = kOvkOk;
    if (got > 0 && fromFile) {
        m->AddBusy(1);
        managerLock->Unlock();
        const size_t blockBytes = static_cast<size_t>(m_blockSize);
        const uint64_t offset = static_cast<uint64_t>(index) * m_blockSize;
        std::unique_ptr<uint8_t[]> run(got > 1 ? new (std::nothrow) uint8_t[blockBytes * got] : nullptr);
        OvkZMemVirtualManager::Count(&m->m_counters.reads, got > 1 && run ? 1 : got);
        OvkZMemVirtualManager::Count(&m->m_counters.blocksRead, got);
        if (got > 1 && run) {
            r = m_fileIO->Read(run.get(), static_cast<uint32_t>(blockBytes * got), Low(offset), High(offset));
            for (int i = 0; r == kOvkOk && i < got; ++i)
                memcpy(frames[i], run.get() + blockBytes * i, blockBytes);
        } else {
            for (int i = 0; r == kOvkOk && i < got; ++i) {
                const uint64_t at = offset + static_cast<uint64_t>(i) * blockBytes;
                r = m_fileIO->Read(frames[i], m_blockSize, Low(at), High(at));
            }
        }
        managerLock->Lock();
        m->AddBusy(-1);
    } else if (got > 0 && !zeroed) {
        // A fresh commit holds zeros already: clearing it again would only
        // touch every page twice.
        memset(frames[0], 0, m_blockSize);
    }
    contextLock->Lock();
    const bool placed = got > 0 && r == kOvkOk;
    if (placed) {
        // The frames are in place before the marks go: a fast lock sees a
        // frame only once it holds the block's bytes.
        for (int i = got - 1; i >= 1; --i) {
            OvkZMemVirtualHandle* follower = &m_entries[index + i];
            follower->m_frame = frames[i];
            m->AddHeadLocked(follower);
        }
        e->m_frame = frames[0];
        m->AddHeadLocked(e);
    }
    for (int i = 0; i < wanted; ++i)
        SetTransfer(&m_entries[index + i], OvkZMemVirtualHandle::kNoTransfer);
    --m_transfers;
    if (!placed) {
        for (int i = 0; i < got; ++i)
            m->m_pool.FreeBlock(frames[i]);
        return nullptr;
    }
    return e;
}

bool OvkZMemVirtual::TryFastLock(int32_t index, bool write, uint8_t** frame, OvkZMemVirtualHandle** untouched)
{
    // The entries never move and the count only grows while the context
    // lives: an index seen in range stays valid.
    if (!m_entries || index < 0 || index >= m_count)
        return false;
    OvkZMemVirtualHandle* e = &m_entries[index];
    if (!TryGuard(e))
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
    Unguard(e);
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
    uint8_t* frame = nullptr;
    if (TryFastLock(index, false, &frame))
        return frame;
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, &managerLock, &contextLock);
        e = InUse(index);
    }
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
    Guard(e);
    OvkZResult r = kOvkErrVmBadBlock;
    if (e->m_refCount > 0 && e->m_lockCount > 0) {
        if (--e->m_lockCount == 0)
            e->m_lockMode = OvkZMemVirtualHandle::kUnlocked;
        r = kOvkOk;
    }
    Unguard(e);
    return r;
}

uint8_t* OvkZMemVirtual::LockWrite(int32_t index, bool noCopy)
{
    uint8_t* frame = nullptr;
    if (TryFastLock(index, true, &frame))
        return frame;
    OvkZMemVirtualManager* m = m_manager;
    OvkZSemaphoreLock managerLock(m->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, &managerLock, &contextLock);
        e = InUse(index);
    }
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
    uint8_t* copy = m->AllocFrameLocked(nullptr, 0, &zeroed);
    contextLock.Lock();
    if (!copy) {
        // The other holders' locks keep the mode they have now: another writer
        // of the shared block may have had its copy meanwhile, and a mode seen
        // before that would lose its write lock.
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
    if (noCopy && !zeroed)
        memset(copy, 0, m_blockSize);  // the caller overwrites it; never show another block's bytes
    else
        memcpy(copy, e->m_frame, m_blockSize);
    Guard(e);
    e->m_lockMode = OvkZMemVirtualHandle::kWriteLocked;
    Unguard(e);
    return copy;
}

void OvkZMemVirtual::MarkDirtyLocked(OvkZMemVirtualHandle* e)
{
    // Under the entry's guard (or with the entry in no other thread's reach).
    if (e->m_state != OvkZMemVirtualHandle::kDirty) {
        e->m_state = OvkZMemVirtualHandle::kDirty;
        AddDirty(&m_dirty, 1);
    }
    e->m_checkSum = 0;
    e->m_blockClass = 0;
}

OvkZResult OvkZMemVirtual::UnlockWrite(int32_t* index, void* frame, bool modified)
{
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
    if (count <= 0 || indices == nullptr || frames == nullptr)
        return 0;
    // A picture's writer takes a tile row's new blocks at once: one hold of
    // the locks for the row instead of the full paths of LockWrite and
    // UnlockWrite a block. The frames are found under the manager's lock
    // alone (eviction takes context locks), then given to new entries under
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
                run[got] = m->AllocFrameLocked(run, got, &zeroed[got]);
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

OvkZResult OvkZMemVirtual::WriteLocked(OvkZMemVirtualHandle* e)
{
    if (!m_fileIO)
        return kOvkErrVmFileNotOpen;
    const uint64_t offset = static_cast<uint64_t>(IndexOf(e)) * m_blockSize;
    OvkZMemVirtualManager::Count(&m_manager->m_counters.writes, 1);
    OvkZMemVirtualManager::Count(&m_manager->m_counters.blocksWritten, 1);
    const OvkZResult r = m_fileIO->Write(e->m_frame, m_blockSize, Low(offset), High(offset));
    if (r == kOvkOk) {
        e->m_state = OvkZMemVirtualHandle::kClean;
        AddDirty(&m_dirty, -1);
    }
    return r;
}

int OvkZMemVirtual::BeginWriteRunLocked(OvkZMemVirtualHandle* e, bool alone)
{
    // The evicted block's dirty neighbours go out with it, so that evicting
    // them later costs no transfer. A neighbour with a lock of any kind is
    // left alone (a write-locked frame may be changing under its holder).
    // Each block is marked before its lock count is trusted (a fast lock may
    // take it up to then); the first one that cannot be had ends the run,
    // and when the block itself cannot, nothing is marked (0).
    const int kMaxRun = 16;
    OVK_ASSERT(e->m_frame && e->m_state == OvkZMemVirtualHandle::kDirty);
    if (!ClaimIdle(e, OvkZMemVirtualHandle::kWriting))
        return 0;
    const int32_t first = IndexOf(e);
    int n = 1;
    while (!alone && n < kMaxRun && first + n < m_count) {
        OvkZMemVirtualHandle* next = &m_entries[first + n];
        if (next->m_refCount <= 0 || !next->m_frame || !IsIdle(next) || next->m_state != OvkZMemVirtualHandle::kDirty ||
            !ClaimIdle(next, OvkZMemVirtualHandle::kWriting))
            break;
        ++n;
    }
    ++m_transfers;
    m_manager->AddBusy(1);
    return n;
}

OvkZResult OvkZMemVirtual::WriteRun(int32_t first, int count)
{
    // No lock is held: the marks keep the frames unchanged and in place, and
    // the page file stays open until the context's transfers are over.
    if (!m_fileIO)
        return kOvkErrVmFileNotOpen;
    const size_t blockBytes = static_cast<size_t>(m_blockSize);
    const uint64_t offset = static_cast<uint64_t>(first) * m_blockSize;
    std::unique_ptr<uint8_t[]> run(count > 1 ? new (std::nothrow) uint8_t[blockBytes * count] : nullptr);
    OvkZMemVirtualManager::Count(&m_manager->m_counters.writes, count > 1 && run ? 1 : count);
    OvkZMemVirtualManager::Count(&m_manager->m_counters.blocksWritten, count);
    if (count > 1 && run) {
        for (int i = 0; i < count; ++i)
            memcpy(run.get() + blockBytes * i, m_entries[first + i].m_frame, blockBytes);
        return m_fileIO->Write(run.get(), static_cast<uint32_t>(blockBytes * count), Low(offset), High(offset));
    }
    OvkZResult r = kOvkOk;
    for (int i = 0; r == kOvkOk && i < count; ++i) {
        const uint64_t at = offset + static_cast<uint64_t>(i) * blockBytes;
        r = m_fileIO->Write(m_entries[first + i].m_frame, m_blockSize, Low(at), High(at));
    }
    return r;
}

void OvkZMemVirtual::EndWriteRunLocked(int32_t first, int count, OvkZResult result)
{
    for (int i = 0; i < count; ++i) {
        OvkZMemVirtualHandle* e = &m_entries[first + i];
        // A marked block cannot change meanwhile: it is still dirty. It is
        // clean before the mark goes, when a fast lock may write it again.
        if (result == kOvkOk) {
            e->m_state = OvkZMemVirtualHandle::kClean;
            AddDirty(&m_dirty, -1);
        }
        SetTransfer(e, OvkZMemVirtualHandle::kNoTransfer);
    }
    --m_transfers;
    m_manager->AddBusy(-1);
}

OvkZResult OvkZMemVirtual::WriteBlock(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, nullptr, &contextLock);
        e = InUse(index);
    }
    if (!e)
        return kOvkErrVmBadBlock;
    if (e->m_state != OvkZMemVirtualHandle::kDirty)
        return kOvkErrVmNotDirty;
    if (e->m_lockCount > 0)
        return kOvkErrVmLocked;
    if (!e->m_frame)
        return kOvkErrVmNoFrame;
    if (!m_fileIO)
        return kOvkErrVmFileNotOpen;
    const int count = BeginWriteRunLocked(e, true);
    if (count == 0)
        return kOvkErrVmLocked;  // a fast lock took it meanwhile
    contextLock.Unlock();
    const OvkZResult r = WriteRun(index, count);
    contextLock.Lock();
    EndWriteRunLocked(index, count, r);
    return r;
}

OvkZResult OvkZMemVirtual::ReadBlock(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, nullptr, &contextLock);
        e = InUse(index);
    }
    if (!e)
        return kOvkErrVmBadBlock;
    if (e->m_lockCount > 0)
        return kOvkErrVmLocked;
    if (!e->m_frame)
        return kOvkErrVmNoFrame;
    // The frame stays in place, unseen, while it is filled (the mark keeps
    // fast locks away).
    if (!ClaimIdle(e, OvkZMemVirtualHandle::kReading))
        return kOvkErrVmLocked;
    OvkZResult r;
    if (e->m_state == OvkZMemVirtualHandle::kUnwritten) {
        r = LoadLocked(e, e->m_frame);
    } else {
        ++m_transfers;
        m_manager->AddBusy(1);
        contextLock.Unlock();
        OvkZMemVirtualManager::Count(&m_manager->m_counters.reads, 1);
        OvkZMemVirtualManager::Count(&m_manager->m_counters.blocksRead, 1);
        r = LoadLocked(e, e->m_frame);
        contextLock.Lock();
        --m_transfers;
        m_manager->AddBusy(-1);
    }
    if (r == kOvkOk && e->m_state == OvkZMemVirtualHandle::kDirty) {
        // The frame holds the page file's bytes again.
        e->m_state = OvkZMemVirtualHandle::kClean;
        AddDirty(&m_dirty, -1);
        e->m_checkSum = 0;
    }
    SetTransfer(e, OvkZMemVirtualHandle::kNoTransfer);
    return r;
}

int OvkZMemVirtual::SwapOut(int count)
{
    OvkZSemaphoreLock contextLock(*this);
    if (count < 0)
        count = m_used;
    if (count == 0 || m_count <= 0 || !m_entries)
        return 0;
    const int n = m_count;
    int pos = m_swapCursor < 0 ? 0 : m_swapCursor >= n ? n - 1 : m_swapCursor;
    int tried = 0;
    for (int visited = 0; visited < n && tried < count; ++visited) {
        const OvkZMemVirtualHandle* e = &m_entries[pos];
        if (e->m_refCount > 0 && e->m_state == OvkZMemVirtualHandle::kDirty) {
            m_swapCursor = pos;
            ++tried;
            contextLock.Unlock();  // WriteBlock takes the locks it needs
            (void)WriteBlock(pos);
            contextLock.Lock();
            if (!m_entries)
                break;
        }
        if (++pos == n)
            pos = 0;
    }
    return tried;
}

uint32_t OvkZMemVirtual::SumOf(const uint8_t* frame) const
{
    uint32_t sum = 0;
    const int words = m_blockSize / 4;
    for (int i = 0; i < words; ++i) {
        uint32_t w;
        memcpy(&w, frame + 4 * i, 4);
        sum ^= w;
    }
    return sum ? sum : 1;
}

uint32_t OvkZMemVirtual::GetCheckSum(int32_t index, bool compute, bool load)
{
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, nullptr, &contextLock);
        e = InUse(index);
    }
    if (!e || (!e->m_checkSum && !compute))
        return 0;
    if (e->m_checkSum)
        return e->m_checkSum;
    if (e->m_frame) {
        // The context lock keeps the frame from being evicted or moved, the
        // guard a fast lock from beginning a write meanwhile.
        EntryGuard guard(e);
        const uint32_t sum = SumOf(e->m_frame);
        if (e->m_lockMode != OvkZMemVirtualHandle::kWriteLocked)
            e->m_checkSum = sum;
        return sum;
    }
    // LockRead and UnlockRead take the locks themselves.
    contextLock.Unlock();
    if (!load)
        return 0;
    const uint8_t* frame = LockRead(index);
    if (!frame)
        return 0;
    contextLock.Lock();
    const uint32_t sum = SumOf(frame);
    e = InUse(index);
    if (e) {
        EntryGuard guard(e);  // locked by this thread: in no transfer
        if (e->m_lockMode != OvkZMemVirtualHandle::kWriteLocked)
            e->m_checkSum = sum;
    }
    contextLock.Unlock();
    (void)UnlockRead(index);
    return sum;
}

uint8_t* OvkZMemVirtual::PinResident(int32_t index)
{
    OvkZSemaphoreLock managerLock(m_manager->m_lock);
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, &managerLock, &contextLock);
        e = InUse(index);
    }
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

int32_t OvkZMemVirtual::Unify(int32_t a, int32_t b, bool load, OvkZKeyTable* table)
{
    {
        OvkZSemaphoreLock contextLock(*this);
        if (!IsInRange(a) || !IsInRange(b))
            return kOvkErrVmBadBlock;
    }
    if (a == b)
        return a;
    if (GetCheckSum(a, true, load) != GetCheckSum(b, true, load))
        return kOvkErrVmDiffer;
    {
        OvkZSemaphoreLock contextLock(*this);
        const OvkZMemVirtualHandle* ea = InUse(a);
        const OvkZMemVirtualHandle* eb = InUse(b);
        if (!ea || !eb || ea->m_state == OvkZMemVirtualHandle::kUnwritten ||
            eb->m_state == OvkZMemVirtualHandle::kUnwritten)
            return kOvkErrVmBadBlock;
    }
    // Both stay locked while they are compared, so neither can be evicted.
    const uint8_t* pa = load ? LockRead(a) : PinResident(a);
    if (!pa)
        return kOvkErrVmDiffer;
    const uint8_t* pb = load ? LockRead(b) : PinResident(b);
    if (!pb) {
        (void)UnlockRead(a);
        return kOvkErrVmDiffer;
    }
    const bool same = memcmp(pa, pb, m_blockSize) == 0;
    (void)UnlockRead(a);
    (void)UnlockRead(b);
    if (!same)
        return kOvkErrVmDiffer;
    int32_t keep;
    {
        OvkZSemaphoreLock contextLock(*this);
        keep = m_entries[a].m_refCount > m_entries[b].m_refCount ? a : b;
    }
    const int32_t drop = keep == a ? b : a;
    if (DupBlock(keep) < 0)
        return kOvkErrVmBadBlock;
    (void)Free(drop);
    if (table)
        (void)table->ReplaceKey(drop, keep);
    return keep;
}

int OvkZMemVirtual::GetBlockClass(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    const OvkZMemVirtualHandle* e = InUse(index);
    return e ? static_cast<int>(e->m_blockClass) : 0;
}

OvkZResult OvkZMemVirtual::SetBlockClass(int32_t index, int blockClass)
{
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUse(index);
    if (!e)
        return kOvkErrVmBadBlock;
    e->m_blockClass = static_cast<uint8_t>(blockClass);
    return kOvkOk;
}

int OvkZMemVirtual::GetRefCount(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    return m_entries && IsInRange(index) ? static_cast<int>(m_entries[index].m_refCount) : 0;
}

int OvkZMemVirtual::GetState(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    return m_entries && IsInRange(index) ? static_cast<int>(m_entries[index].m_state) : -1;
}

bool OvkZMemVirtual::IsResident(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    return m_entries && IsInRange(index) && m_entries[index].m_frame != nullptr;
}

int OvkZMemVirtual::GetLockCount(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    return m_entries && IsInRange(index) ? static_cast<int>(m_entries[index].m_lockCount) : 0;
}

bool OvkZMemVirtual::IsInTransfer(int32_t index)
{
    OvkZSemaphoreLock contextLock(*this);
    return m_entries && IsInRange(index) && TransferOf(&m_entries[index]) != OvkZMemVirtualHandle::kNoTransfer;
}

// ======================================================================
// Manager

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

uint8_t* OvkZMemVirtualManager::AllocFrameLocked(uint8_t** held, int heldCount, bool* zeroed)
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
        if (uint8_t* frame = static_cast<uint8_t*>(m_pool.AllocBlock(zeroed)))
            return frame;
        if (GrowLocked(held, heldCount)) {
            if (uint8_t* frame = static_cast<uint8_t*>(m_pool.AllocBlock(zeroed)))
                return frame;
        }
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

namespace {

// Brings fresh committed pages (zeros) into memory: locked and unlocked
// first, which maps the whole stretch in the kernel without a page fault a
// page (under Wine an mlock; a virtual machine's first-write cost remains,
// about half that of a fault), then a zero written into each page, which
// keeps it so and pays what is left. Where the lock is refused (the
// process's locked-page quota, a working set too small on Windows) the
// writes alone do it.
void BringInFresh(uint8_t* pages, size_t bytes)
{
    if (VirtualLock(pages, bytes))
        VirtualUnlock(pages, bytes);
    volatile uint8_t* page = pages;
    for (size_t offset = 0; offset < bytes; offset += kPageBytes)
        page[offset] = 0;
}

}  // namespace

int OvkZMemVirtualManager::PrepareFrames(int count, const std::atomic<bool>* stop)
{
    const int blockSize = m_pool.GetBlockSize();
    int prepared = 0;
    while (prepared < count && !(stop != nullptr && stop->load())) {
        // A run of frames the pool does not keep yet, taken under the lock
        // (the pool grows when it has none); the new ones are touched with
        // no lock held, then the run is given back and kept, where the next
        // blocks of any thread find it. The busy count keeps a pool that
        // would move while the run is out of it from growing meanwhile. A
        // run spans several of the pool's commits: every hold of the lock
        // here is one that a picture's blocks may wait behind (and a wait
        // that outlasts the spins sleeps), so fewer and longer holds make
        // fewer waits; measured beside an open right after the start.
        enum { kRunFrames = 4 * OvkZBlockPool::kCommitRun };
        void* run[kRunFrames];
        bool fresh[kRunFrames];
        bool uncommitted[kRunFrames];
        int n = 0;
        {
            OvkZSemaphoreLock managerLock(m_lock);
            if (!m_initialised)
                break;
            const int room = m_pool.GetKeepLimit() - m_pool.GetKeptCommitted();
            const int want = std::min(std::min<int>(kRunFrames, count - prepared), room);
            if (want <= 0)
                break;
            n = m_pool.TakeUnkept(run, fresh, want, uncommitted);
            if (n < want && GrowLocked(reinterpret_cast<uint8_t**>(run), n))
                n += m_pool.TakeUnkept(run + n, fresh + n, want - n, uncommitted + n);
            if (n == 0)
                break;
            AddBusy(1);
        }
        // The run's commits wait for the page tables behind other threads'
        // first touches: made with no lock held, so that no block of a
        // picture waits for them.
        n = m_pool.CommitTaken(run, fresh, uncommitted, n);
        // Each stretch of neighbouring fresh frames is brought in at once,
        // then written a page at a time.
        for (int first = 0; first < n;) {
            if (!fresh[first]) {
                ++first;
                continue;
            }
            int end = first + 1;
            while (end < n && fresh[end] &&
                   static_cast<uint8_t*>(run[end]) == static_cast<uint8_t*>(run[end - 1]) + blockSize)
                ++end;
            BringInFresh(static_cast<uint8_t*>(run[first]), static_cast<size_t>(end - first) * blockSize);
            first = end;
        }
        OvkZSemaphoreLock managerLock(m_lock);
        m_pool.FreeBlocks(run, n);
        AddBusy(-1);
        prepared += n;
        if (n == 0)
            break;  // every commit refused
    }
    return prepared;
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

int OvkZMemVirtualManager::ModifyRealMemLocked(int frameCount, bool* transfersInFlight)
{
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
