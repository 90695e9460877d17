#include "OvkZMemVirtual.h"

#include "OvkZMemVirtualLocal.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string.h>

// The page-file transfers of a context: runs of blocks read into frames and
// written out of them with no lock held, the marks that keep the blocks in
// place meanwhile, and the single-block reads, writes and swap-out.
// The locks' order and the fast lock path's guard are described at the head
// of OvkZMemVirtualManager.cpp; the guard's helpers are in OvkZMemVirtualLocal.h.

OvkZResult OvkZMemVirtual::LoadLocked(OvkZMemVirtualHandle* e, uint8_t* frame)
{
    using namespace ovkz_vm;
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
        ovkz_vm::Guard(e);
    __atomic_store_n(&e->m_transfer, transfer, __ATOMIC_RELEASE);
}

OvkZMemVirtualHandle* OvkZMemVirtual::InUseSettled(int32_t index, OvkZSemaphoreLock* managerLock,
                                                   OvkZSemaphoreLock* contextLock)
{
    using namespace ovkz_vm;
    OvkZMemVirtualHandle* e = InUse(index);
    while (e && TransferOf(e)) {
        WaitForTransfer(e, managerLock, contextLock);
        e = InUse(index);
    }
    return e;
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
    using namespace ovkz_vm;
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
        frames[got] = m->AllocFrameLocked(frames, got, got == 0 ? &zeroed : nullptr, managerLock);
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

OvkZResult OvkZMemVirtual::WriteLocked(OvkZMemVirtualHandle* e)
{
    using namespace ovkz_vm;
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
    if (!ovkz_vm::ClaimIdle(e, OvkZMemVirtualHandle::kWriting))
        return 0;
    const int32_t first = IndexOf(e);
    int n = 1;
    while (!alone && n < kMaxRun && first + n < m_count) {
        OvkZMemVirtualHandle* next = &m_entries[first + n];
        if (next->m_refCount <= 0 || !next->m_frame || !IsIdle(next) || next->m_state != OvkZMemVirtualHandle::kDirty ||
            !ovkz_vm::ClaimIdle(next, OvkZMemVirtualHandle::kWriting))
            break;
        ++n;
    }
    ++m_transfers;
    m_manager->AddBusy(1);
    return n;
}

OvkZResult OvkZMemVirtual::WriteRun(int32_t first, int count)
{
    using namespace ovkz_vm;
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
            ovkz_vm::AddDirty(&m_dirty, -1);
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
    while (e && ovkz_vm::TransferOf(e)) {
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
    using namespace ovkz_vm;
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUseSettled(index, nullptr, &contextLock);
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
