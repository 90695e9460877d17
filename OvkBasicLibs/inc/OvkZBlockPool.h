#ifndef OVKZBLOCKPOOL_H
#define OVKZBLOCKPOOL_H
// Fixed-size block pool: the frames of real memory of the virtual memory,
// handed out from one region of an allocator with a usage bitmap.
#include <stddef.h>
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZMemAlloc.h"
#include "OvkZObject.h"

// Hands out fixed-size blocks from one region, committing each block when it
// is handed out and decommitting it when it comes back. Every operation takes
// the pool's spin lock; the virtual memory's manager calls it under its own
// lock (manager, then pool).
class OvkZBlockPool {
public:
    OvkZBlockPool() = default;
    ~OvkZBlockPool();
    OvkZBlockPool(const OvkZBlockPool&) = delete;
    OvkZBlockPool& operator=(const OvkZBlockPool&) = delete;

    // Block size rounded up to a multiple of 4; the embedded heap allocator
    // when allocator is null. With aligned, every block starts on a multiple
    // of the block size. 0, or -10301 (already started, zero size or count,
    // no memory).
    [[nodiscard]] OvkZResult Init(int blockSize, int blockCount, OvkZMemAlloc* allocator, bool aligned);
    // A committed block, the lowest free one from the hint, or null when
    // none is free (or the system refuses to commit one). Without zeroed the
    // block holds zeros; with it, a block kept committed is handed out as it
    // was left and *zeroed tells whether the block holds zeros (for a caller
    // that overwrites it whole anyway). A commit takes the free blocks that
    // follow along (up to kCommitRun blocks in one system call); they stay
    // committed and zero until handed out, or until a resize.
    void* AllocBlock(bool* zeroed = nullptr);
    enum { kCommitRun = 64 };  // 256 KB of 4 KB blocks
    // A run of blocks claimed for a commit that its caller makes with no
    // lock held (CommitClaimed).
    struct Claim {
        uint8_t* first = nullptr;
        int count = 0;
    };
    // AllocBlock for a caller that lets go of its own lock around a commit:
    // when the block needs one and the pool's region never moves, the block
    // and the free blocks that AllocBlock's commit would take along are
    // claimed in use, uncommitted, and described in *claim (its count 0
    // when no commit is needed). Under Wine a commit waits for the process's
    // page tables, which other threads' first touches hold, and every thread
    // that wants the caller's lock meanwhile would wait with it.
    void* AllocBlock(bool* zeroed, Claim* claim);
    // Commits a claimed run as AllocBlock would have, without the pool's
    // lock (a refused run is tried as the first block alone): the number of
    // its blocks committed (the whole run, 1 or 0). The run stays the
    // caller's until PublishClaimed.
    int CommitClaimed(const Claim& claim);
    // Leaves the pool as AllocBlock's commit of committed blocks of the run
    // would have: the first block in use, the others free and committed,
    // waiting to be handed out. With none committed the first block is free
    // again, uncommitted, as are the others.
    void PublishClaimed(const Claim& claim, int committed);
    // Up to count blocks that are not among the kept ones, taken as
    // AllocBlock takes a block when none is kept (fresh[i] as its *zeroed);
    // the number taken. For a caller that prepares blocks and gives them
    // back to be kept. With uncommitted, a block that is not committed yet
    // is handed out so (uncommitted[i] true, fresh[i] as its commit will
    // be) when the pool's region never moves: its commit is the caller's,
    // through CommitTaken with no lock held. Under Wine a commit waits for
    // the process's page tables, which other threads' first touches hold
    // for milliseconds at a time, and the caller's lock (the virtual
    // memory's manager's) would wait with it.
    int TakeUnkept(void** out, bool* fresh, int count, bool* uncommitted = nullptr);
    // Commits the blocks of out that TakeUnkept handed out uncommitted, each
    // run of neighbours in one call, without the pool's lock; any thread
    // that holds them may call it. A block whose commit is refused goes back
    // to the pool, free, and leaves out (fresh and uncommitted move along);
    // the number left in out.
    int CommitTaken(void** out, bool* fresh, bool* uncommitted, int count);
    // Gives a block back; null and addresses outside the pool are ignored.
    void FreeBlock(void* address);
    // Gives many blocks back at once, as FreeBlock does one by one; each run
    // of neighbouring blocks is decommitted in one piece.
    void FreeBlocks(void* const* addresses, int count);
    // Keeps up to blocks blocks given back committed, handing them out
    // again first (zeroed, as a fresh commit is); 0, the default, decommits
    // every block given back. Under Wine each commit and decommit is a
    // system call that changes the page tables of every thread, and the
    // small buffers of thumbnails come and go by the thousand. A smaller
    // number decommits the blocks kept beyond it.
    void SetKeepCommitted(int blocks);
    int GetKeptCommitted() const;
    // The number SetKeepCommitted set.
    int GetKeepLimit() const;
    // Lets blocks given back stay committed beyond the number kept, up to
    // blocks in all, for a while: a workload whose blocks in use swing above
    // the number kept (the workers of a batch, each taking and dropping a
    // picture) takes its own frames back instead of decommitting and
    // committing them again. The blocks beyond the number kept that none has
    // taken since the previous trim go back to the system at the next one
    // (TrimKept); a trim runs by itself on a block given back once
    // kTrimIntervalMs have passed since the last one. 0, the default, or a
    // number no larger than the number kept: no block stays beyond it. A
    // smaller number decommits the kept blocks beyond it at once.
    void SetKeepCeiling(int blocks);
    int GetKeepCeiling() const;
    enum { kTrimIntervalMs = 2000 };
    // The interval between the trims that run by themselves (kTrimIntervalMs
    // to start with); UINT32_MAX: none runs by itself.
    void SetTrimInterval(uint32_t milliseconds);
    // Decommits the kept blocks beyond the number kept that stayed kept since
    // the previous trim (the oldest first), and starts the next interval;
    // the number decommitted.
    int TrimKept();
    // Blocks committed now: in use, kept, and those a commit took along
    // that are not handed out yet. What the pool holds of the machine's
    // memory, in blocks.
    int GetCommitted() const;
    // Blocks committed anew since the start (a kept block handed out again
    // is not counted): what the pool has asked the system for in all.
    int64_t GetCommits() const;
    // Decommit calls since the start (one per run of neighbouring blocks
    // given back beyond the kept ones).
    int64_t GetDecommits() const;
    // 0 (same place), 1 (moved while blocks were in use), -10306 (no memory),
    // -10323 (a block in use lies beyond n, or the allocator refused).
    [[nodiscard]] int Resize(int blockCount);
    // Index of a block's address; -10307 for an address that is not the start
    // of a block of the pool.
    int IndexOf(const void* address) const;
    // An address moved by the last move of the region.
    void* Relocate(void* address) const;
    bool IsMovable();
    // Frees the region and the bitmap; 0.
    OvkZResult Clear();

    bool IsInitialised() const { return m_memory != nullptr; }
    // The pool's lock byte, for timing it (OvkZLockWatch).
    char* GetLockByte() const { return m_lock.GetLockByte(); }
    int GetBlockSize() const { return m_blockSize; }
    int GetCapacity() const { return m_capacity; }
    int GetUsed() const { return m_used; }
    uint8_t* GetBase() const { return m_base; }
    OvkZMemAlloc* GetAllocator() const { return m_allocator; }
    bool IsAligned() const { return m_aligned; }
    // Whether block index is in use.
    bool IsInUse(int index) const;

private:
    uint8_t* AlignedBase(void* memory) const;
    size_t RegionBytes(int blockCount) const;
    bool AnyInUseFrom(int index) const;
    // The first block from from that is not in use (nor kept, with
    // skipKept); -1 when none.
    int FindClear(int from, bool skipKept = false) const;
    // AllocBlock's step past the kept blocks (under m_lock). With
    // uncommitted, a block that needs a commit is marked in use without it
    // and *uncommitted says so.
    void* AllocUnkeptLocked(bool* zeroed, bool* uncommitted = nullptr, Claim* claim = nullptr);
    // Marks the block at address free (under m_lock) and answers its index;
    // -1 for null, an address outside the pool or a block already free.
    int ReleaseLocked(void* address);
    void ClearLocked();
    // Keeps the free block index committed when there is room (under m_lock).
    bool KeepLocked(int index);
    // TrimKept under m_lock.
    int TrimKeptLocked();
    // A trim when the kept blocks run beyond the number kept and the
    // interval has passed (under m_lock).
    void MaybeTrimLocked();
    // Decommits the oldest count kept blocks, in runs of neighbours.
    void DecommitOldestKeptLocked(int count);
    // Sets the number kept and the ceiling, m_kept made room for the number
    // kept and the blocks kept now (the oldest beyond both decommitted);
    // false (nothing changed) when the memory is refused.
    bool SizeKeptLocked(int limit, int ceiling);
    // Gives m_kept room for size blocks, the oldest kept beyond it
    // decommitted; false (nothing changed) when the memory is refused.
    bool ResizeKeptLocked(int size);
    void DecommitRun(int first, int count);

    mutable OvkZSemaphore m_lock;  // guards every field and the bitmap
    void* m_memory = nullptr;      // from the allocator; null = not initialised
    uint8_t* m_base = nullptr;     // first block
    int m_blockSize = 0;
    int m_capacity = 0;
    int m_used = 0;
    int m_hint = 0;  // where the next search starts
    int m_bitCount = 0;
    int m_wordCount = 0;
    uint32_t* m_bitmap = nullptr;         // bit i mod 32 of word i / 32: block i in use
    OvkZMemAlloc* m_allocator = nullptr;  // not owned, or &m_ownAllocator
    OvkZMemAlloc m_ownAllocator;
    uint8_t* m_previousBase = nullptr;
    bool m_aligned = false;
    int* m_kept = nullptr;  // free blocks still committed, most recent last
    int m_keptSize = 0;     // room in m_kept
    // Bit i: block i is in m_kept. m_wordCount words, like the bitmap.
    uint32_t* m_keptBits = nullptr;
    bool IsKept(int index) const { return (m_keptBits[index >> 5] >> (index & 31)) & 1; }
    int m_keptCount = 0;
    int m_keepLimit = 0;
    int m_keepCeiling = 0;    // kept beyond m_keepLimit until a trim; m_kept holds the larger
    int m_keptLow = 0;        // the fewest kept since the last trim
    uint64_t m_lastTrim = 0;  // GetTickCount64 at the last trim
    uint32_t m_trimInterval = kTrimIntervalMs;
    // Bit i: block i is free and committed by the run of an earlier commit,
    // never handed out since (zeros). m_wordCount words, like the bitmap.
    uint32_t* m_fresh = nullptr;
    int m_freshCount = 0;     // bits set in m_fresh
    int64_t m_commits = 0;    // blocks committed since the start
    int64_t m_decommits = 0;  // decommit calls since the start
    // Whether a freshly committed block holds zeros: the allocator's pages
    // do and every block is whole pages.
    bool m_commitZeros = false;
    bool IsFresh(int index) const { return (m_fresh[index >> 5] >> (index & 31)) & 1; }
    // Decommits every fresh block (under m_lock).
    void DropFreshLocked();
};

#endif
