#include "OvkZMemVirtual.h"

#include <algorithm>

// Frames made ready ahead of the blocks to come (the start's and a
// picture's), their pages brought into memory with no lock held.
// The locks' order is described at the head of OvkZMemVirtualManager.cpp.

// Brings fresh committed pages (zeros) into memory: locked and unlocked
// first, which maps the whole stretch in the kernel without a page fault a
// page (under Wine an mlock; a virtual machine's first-write cost remains,
// about half that of a fault), then a zero written into each page, which
// keeps it so and pays what is left. Where the lock is refused (the
// process's locked-page quota, a working set too small on Windows) the
// writes alone do it.
void OvkZMemVirtualManager::BringInFresh(uint8_t* pages, size_t bytes)
{
    const size_t kPageBytes = 4096;
    if (bytes == 0)
        return;
    if (VirtualLock(pages, bytes))
        VirtualUnlock(pages, bytes);
    volatile uint8_t* page = pages;
    for (size_t offset = 0; offset < bytes; offset += kPageBytes)
        page[offset] = 0;
}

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
