#ifndef OVKZMEMVIRTUALLOCAL_H
#define OVKZMEMVIRTUALLOCAL_H
// Folder-internal: the helpers the virtual memory's files share, the page
// file's offsets and the entry's guard (the lock order they keep is described
// at the head of OvkZMemVirtualManager.cpp).
#include <stdint.h>

#include "OvkZMemVirtual.h"

namespace ovkz_vm {

// The low and high 32 bits of a page-file offset, as the page file takes it.
inline uint32_t Low(uint64_t v)
{
    return static_cast<uint32_t>(v);
}
inline uint32_t High(uint64_t v)
{
    return static_cast<uint32_t>(v >> 32);
}

// The transfer byte's value while a thread holds the entry's guard (beside
// OvkZMemVirtualHandle::Transfer's none, reading and writing).
const uint8_t kGuarded = 3;

// The entry's transfer byte as it is now (other threads change it with
// atomic operations, under the guard or the context's lock).
inline uint8_t TransferOf(const OvkZMemVirtualHandle* e)
{
    return __atomic_load_n(&e->m_transfer, __ATOMIC_RELAXED);
}

// Takes the guard when the entry is in no transfer and unguarded; false
// else (the caller takes the full path).
inline bool TryGuard(OvkZMemVirtualHandle* e)
{
    uint8_t none = OvkZMemVirtualHandle::kNoTransfer;
    return __atomic_compare_exchange_n(&e->m_transfer, &none, kGuarded, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// Takes the guard, waiting while another thread holds it. A caller that
// holds the context's lock has seen the entry in no transfer (none can
// begin without that lock) and waits for a few instructions at most; one
// that does not waits for a transfer to end as well.
inline void Guard(OvkZMemVirtualHandle* e)
{
    for (int tries = 0; !TryGuard(e); ++tries)
        OvkZSemaphore::Backoff(tries);
}

inline void Unguard(OvkZMemVirtualHandle* e)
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
inline bool ClaimIdle(OvkZMemVirtualHandle* e, uint8_t mark)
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
inline void AddDirty(OvkZRelaxed<int32_t>* dirty, int32_t n)
{
    dirty->Add(n);
}

}  // namespace ovkz_vm

#endif
