#include "OvkZMemVirtual.h"

#include "OvkZKeyTable.h"
#include "OvkZMemVirtualLocal.h"

#include <string.h>

// The blocks' check sums and the unification of two blocks that hold the
// same bytes.
// The locks' order and the fast lock path's guard are described at the head
// of OvkZMemVirtualManager.cpp; the guard's helpers are in OvkZMemVirtualLocal.h.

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
    using namespace ovkz_vm;
    OvkZSemaphoreLock contextLock(*this);
    OvkZMemVirtualHandle* e = InUseSettled(index, nullptr, &contextLock);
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
