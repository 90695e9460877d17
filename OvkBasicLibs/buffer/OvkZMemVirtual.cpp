#include "OvkZMemVirtual.h"

#include "OvkZMemVirtualLocal.h"

#include <memory>
#include <new>
#include <stdio.h>
#include <string.h>

// The virtual memory contexts: start and close with their swap files, the
// entries' references (allocation, sharing, freeing), the alpha classes and
// the snapshots of one entry.
// The locks' order and the fast lock path's guard are described at the head
// of OvkZMemVirtualManager.cpp; the guard's helpers are in OvkZMemVirtualLocal.h.

OvkZMemVirtual::~OvkZMemVirtual()
{
    if (m_manager && (m_entries || m_fileIO))
        Close();
}

OvkZResult OvkZMemVirtual::Init(OvkZMemVirtualManager* manager, int initialCount, const char* baseName,
                                OvkZMemVirtualFileIO* fileIO, int growthStep, int maximum)
{
    using namespace ovkz_vm;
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
    using namespace ovkz_vm;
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
        if (held > 0 && e && e->m_refCount == 1 && ovkz_vm::TransferOf(e)) {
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
    while (e && e->m_refCount == 1 && ovkz_vm::TransferOf(e)) {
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
            ovkz_vm::AddDirty(&m_dirty, -1);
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
    return m_entries && IsInRange(index) && ovkz_vm::TransferOf(&m_entries[index]) != OvkZMemVirtualHandle::kNoTransfer;
}
