#ifndef OVKZMEMVIRTUAL_H
#define OVKZMEMVIRTUAL_H
// The paged virtual memory whose 4,096-byte blocks are the tiles of image
// buffers: block entries, the virtual memory contexts with their swap files,
// and the manager that owns the real-memory budget (the frame pool) and the
// list of resident blocks.
//
// Locks, always taken in this order: the manager's lock, then a context's
// lock, then the pool's and a page file's own locks. No path takes the
// manager's lock while it holds a context's lock. Page-file transfers run
// with neither the manager's nor a context's lock held: the blocks they move
// are marked as in transfer meanwhile, and a thread that wants such a block
// waits until the transfer is over.
#include <stdint.h>

#include <atomic>

#include "OvkZBlockPool.h"
#include "OvkZError.h"
#include "OvkZList.h"
#include "OvkZMemAlloc.h"
#include "OvkZMemVirtualFileIO.h"
#include "OvkZObject.h"

class OvkZKeyTable;
class OvkZMemVirtual;
class OvkZMemVirtualManager;

// A field that threads read while another may write it (an entry's lock
// count, read on the context's lock while a fast lock changes it under the
// entry's guard; a context's counters, read without its lock): every load
// and store is a relaxed atomic one, so a reader sees a value that was
// stored, never a torn one, and the language's rules hold; a reader that
// acts on the value checks it again under the lock or guard that orders it.
// Increments and decrements are a load and a store, for fields whose
// writers one lock or guard keeps apart; Add is an atomic addition for
// fields that writers under different guards change together.
template <typename T> class OvkZRelaxed {
public:
    OvkZRelaxed(T value = T()) : m_value(value) { }
    OvkZRelaxed(const OvkZRelaxed&) = delete;
    OvkZRelaxed& operator=(const OvkZRelaxed&) = delete;

    operator T() const { return __atomic_load_n(&m_value, __ATOMIC_RELAXED); }
    T operator=(T value)
    {
        __atomic_store_n(&m_value, value, __ATOMIC_RELAXED);
        return value;
    }
    T operator++() { return *this = static_cast<T>(*this + 1); }
    T operator--() { return *this = static_cast<T>(*this - 1); }
    T Add(T n) { return __atomic_add_fetch(&m_value, n, __ATOMIC_RELAXED); }

private:
    T m_value;
};

// One block entry. Entries live in one array per context and never move, so
// a block index stays valid for the context's life. The links put a resident
// entry into the manager's resident list. Fields change under the owning
// context's lock, the lock count, lock mode and state also under the entry's
// guard (OvkZMemVirtualLocal.h); the frame and links under the manager's too.
// The fields the fast lock path reads or writes under the guard alone are
// relaxed atomics, since the other paths read them under the context's lock.
class OvkZMemVirtualHandle : public OvkZListElement {
public:
    enum State : uint8_t {
        kUnwritten = 0,  // no content yet; nothing in the page file
        kClean = 1,      // the page file holds the current content
        kDirty = 2,      // the frame holds content the page file does not
    };
    enum LockMode : uint8_t { kUnlocked = 0, kReadLocked = 1, kWriteLocked = 2 };
    enum Transfer : uint8_t {
        kNoTransfer = 0,
        kReading = 1,  // the page file's bytes are on their way into a frame
        kWriting = 2,  // the frame's bytes are on their way to the page file
    };

    ~OvkZMemVirtualHandle() override { }

    OvkZRelaxed<int32_t> m_refCount{0};      // 0 = free entry, more than 1 = shared
    OvkZRelaxed<uint8_t*> m_frame{nullptr};  // the block's frame; null = not resident
    OvkZMemVirtual* m_owner = nullptr;       // not owned
    OvkZRelaxed<uint32_t> m_checkSum{0};     // 0 = not computed
    OvkZRelaxed<int16_t> m_lockCount{0};
    OvkZRelaxed<uint8_t> m_state{kUnwritten};
    OvkZRelaxed<uint8_t> m_lockMode{kUnlocked};
    OvkZRelaxed<uint8_t> m_blockClass{0};  // alpha class: 0 unclassified, 1 mixed, 2 transparent, 3 opaque
    // A transfer in flight (Transfer), or 3 while a thread holds the guard.
    // Set and cleared with atomic operations; a waiter watches it unlocked.
    uint8_t m_transfer = kNoTransfer;
    // The manager's head clock when the entry last went to the head of the
    // resident list: it lies no further back than the clock's advance since.
    // Written under the manager's lock, read without it (atomic, relaxed).
    uint32_t m_headStamp = 0;
};

// One virtual memory context: the blocks of one buffer section, backed by
// the swap file "<base>.vm0" (block i at byte i x block size). Created and
// deleted by the manager; the lock byte guards the entries and counters.
class OvkZMemVirtual : public OvkZListElement, public OvkZSemaphore {
public:
    enum { kPathSize = 512 };

    // A new block (one reference, unwritten, unlocked, not resident), or a
    // negative status (-10316 when none is free and the context cannot grow).
    [[nodiscard]] int32_t Alloc();
    // Adds a reference; the index, or -10302.
    [[nodiscard]] int32_t DupBlock(int32_t index);
    // Drops a reference, releasing the block on the last one; 0 or -10302.
    OvkZResult Free(int32_t index);
    // Free for each of count indices, the frames given back together; 0, or
    // -10302 when an index was bad (the others are still freed).
    OvkZResult FreeMany(const int32_t* indices, int32_t count);
    // The block's frame, resident and in place until the matching unlock; null
    // when the index is bad, the entry free, no frame can be had or the page
    // file cannot be read. A block never written reads as zeros.
    uint8_t* LockRead(int32_t index);
    // Releases one lock of either kind; 0 or -10302.
    OvkZResult UnlockRead(int32_t index);
    // A frame to write into: the block's own frame, or for a shared block a
    // private frame holding a copy (zeros with noCopy). Null as LockRead.
    uint8_t* LockWrite(int32_t index, bool noCopy = false);
    // Ends a write lock; frame is what LockWrite answered. When a shared block
    // was modified its bytes become a new block whose index is stored through
    // index. 0, -10302, or the status of Alloc (the lock then stays).
    OvkZResult UnlockWrite(int32_t* index, void* frame, bool modified);
    // count new blocks (one reference each, as Alloc makes them), each
    // resident and write-locked, taken with one hold of the manager's and
    // the context's locks: indices[i] and frames[i] get block i. A block
    // whose whole[i] is true gets its frame as the pool hands it out, which
    // may hold another block's bytes: its writer writes all of them before
    // UnlockWrite (modified), or frees the block without unlocking it
    // modified; the others (all, for a null whole) come cleared. The number
    // made, the first ones (fewer when blocks or frames run out; 0 for a bad
    // argument). Each ends as LockWrite's lock does, with UnlockWrite.
    int AllocWrite(int count, const bool* whole, int32_t* indices, uint8_t** frames);
    // LockRead of count blocks: frames[i] gets block indices[i]'s frame (an
    // index may come more than once). The resident blocks that move to the
    // head of the resident list move together, with one try of the
    // manager's lock. The number locked, the first ones (fewer when a block
    // cannot be locked); each ends with UnlockRead.
    int LockReadMany(int count, const int32_t* indices, uint8_t** frames);
    // Writes up to count dirty blocks (below 0: as many as are in use);
    // answers how many it tried.
    int SwapOut(int count);
    // The block's check sum (XOR of its 32-bit words, 0 replaced by 1), or 0
    // when none is available.
    uint32_t GetCheckSum(int32_t index, bool compute, bool load);
    // Keeps one of two blocks that hold identical bytes; the index kept, or
    // -10302, or -10324 when they differ (or cannot be compared without load).
    [[nodiscard]] int32_t Unify(int32_t a, int32_t b, bool load, OvkZKeyTable* table = nullptr);
    // Moves one resident, unlocked block's bytes from or to the page file.
    [[nodiscard]] OvkZResult ReadBlock(int32_t index);
    [[nodiscard]] OvkZResult WriteBlock(int32_t index);

    // The alpha class of a block: 0 for a bad index or a free entry.
    int GetBlockClass(int32_t index);
    // 0, or -10302 for a bad index or a free entry.
    OvkZResult SetBlockClass(int32_t index, int blockClass);

    OvkZMemVirtualManager* GetManager() const { return m_manager; }
    OvkZMemVirtualFileIO* GetFileIO() const { return m_fileIO; }
    int GetBlockSize() const { return m_blockSize; }
    int GetCount() const { return m_count; }
    int GetMaximum() const { return m_maximum; }
    int GetUsed() const { return m_used; }
    int GetDirty() const { return m_dirty; }
    int GetGrowthStep() const { return m_growthStep; }
    const char* GetSwapPath() const { return m_swapPath; }
    const char* GetSecondSwapPath() const { return m_secondSwapPath; }

    // Snapshots of one entry (under the context's lock), for callers and tests.
    int GetRefCount(int32_t index);
    int GetState(int32_t index);  // OvkZMemVirtualHandle::State, -1 for a bad index
    bool IsResident(int32_t index);
    int GetLockCount(int32_t index);
    bool IsInTransfer(int32_t index);

private:
    friend class OvkZMemVirtualManager;
    // Made and deleted only by the manager, which keeps the list of contexts.
    OvkZMemVirtual() = default;
    ~OvkZMemVirtual() override;
    OvkZMemVirtual(const OvkZMemVirtual&) = delete;
    OvkZMemVirtual& operator=(const OvkZMemVirtual&) = delete;

    [[nodiscard]] OvkZResult Init(OvkZMemVirtualManager* manager, int initialCount, const char* baseName,
                                  OvkZMemVirtualFileIO* fileIO, int growthStep, int maximum);
    OvkZResult Close();

    bool IsInRange(int32_t index) const { return index >= 0 && index < m_count; }
    OvkZMemVirtualHandle* InUse(int32_t index);  // null for a bad index or free entry
    int32_t AllocLocked();
    void MarkDirtyLocked(OvkZMemVirtualHandle* e);
    OvkZResult WriteLocked(OvkZMemVirtualHandle* e);
    // The block's bytes from the page file into frame (zeros for a block
    // never written).
    OvkZResult LoadLocked(OvkZMemVirtualHandle* e, uint8_t* frame);
    // Whether a resident block may leave its frame or be written out now: no
    // lock of any kind and no transfer in flight.
    static bool IsIdle(const OvkZMemVirtualHandle* e)
    {
        return e->m_lockCount == 0 && __atomic_load_n(&e->m_transfer, __ATOMIC_RELAXED) == 0;
    }
    static void SetTransfer(OvkZMemVirtualHandle* e, uint8_t transfer);
    // Lets go of the context's lock (and the manager's, when given) until the
    // block's transfer is over, then takes them again in order.
    void WaitForTransfer(const OvkZMemVirtualHandle* e, OvkZSemaphoreLock* managerLock, OvkZSemaphoreLock* contextLock);
    // The block in use at index once no transfer of it is in flight (waiting
    // as WaitForTransfer does); null for none.
    OvkZMemVirtualHandle* InUseSettled(int32_t index, OvkZSemaphoreLock* managerLock, OvkZSemaphoreLock* contextLock);
    // Drops a reference under both locks; a frame the last reference held is
    // answered in frame for the caller to give back to the pool.
    OvkZResult FreeLocked(int32_t index, OvkZSemaphoreLock* managerLock, OvkZSemaphoreLock* contextLock,
                          uint8_t** frame);
    // Marks a dirty, resident and idle block as being written, together with
    // the dirty, resident and idle blocks that follow it in the page file (up
    // to 16; one with no followers when alone); the number marked. Called
    // under the context's lock; WriteRun then moves their bytes with no lock
    // held, and EndWriteRunLocked ends the transfer under the context's lock
    // again (the blocks become clean when it succeeded).
    int BeginWriteRunLocked(OvkZMemVirtualHandle* e, bool alone);
    OvkZResult WriteRun(int32_t first, int count);
    void EndWriteRunLocked(int32_t first, int count, OvkZResult result);
    // Gives the block a frame with its bytes, together with the clean blocks
    // that follow it in the page file (one transfer). Called holding both
    // guards, on a block in use, not resident and not in transfer; lets go of
    // the context's lock while frames are found and of both while the page
    // file is read, the blocks marked as being read meanwhile. The entry, or
    // null when no frame could be had or the page file could not be read.
    OvkZMemVirtualHandle* BringInLocked(int32_t index, OvkZSemaphoreLock* managerLock, OvkZSemaphoreLock* contextLock);
    uint8_t* PinResident(int32_t index);
    // The lock operations' fast path, under the entry's guard alone: a
    // resident block in no transfer (for write, not shared) is locked and
    // its frame answered; false leaves the block as it was for the full path.
    // With untouched, the locked entry is answered there instead of being
    // moved toward the head (TouchLocked), for the caller to move.
    bool TryFastLock(int32_t index, bool write, uint8_t** frame, OvkZMemVirtualHandle** untouched = nullptr);
    // Moves a resident block to the head of the resident list when the
    // manager's lock is free right away; else leaves it in place. Called on
    // a block the caller holds locked, without the manager's lock.
    void TouchLocked(OvkZMemVirtualHandle* e);
    uint32_t SumOf(const uint8_t* frame) const;
    int32_t IndexOf(const OvkZMemVirtualHandle* e) const { return static_cast<int32_t>(e - m_entries); }

    OvkZMemVirtualFileIO* m_fileIO = nullptr;    // in use; null once closed; not owned
    OvkZMemVirtualManager* m_manager = nullptr;  // not owned
    OvkZMemVirtualHandle* m_entries = nullptr;   // m_maximum entries, owned
    // The count, the use and the dirty count are read without the lock (the
    // fast paths, the host's memory check); the dirty count also changes on
    // the fast path, under an entry's guard alone (Add).
    OvkZRelaxed<int32_t> m_count{0};        // blocks covered by the page file
    int32_t m_maximum = 0;                  // the most blocks the context may grow to
    OvkZRelaxed<int32_t> m_used{0};         // entries with a reference
    int32_t m_hint = 0;                     // where the next search for a free entry starts
    OvkZRelaxed<int32_t> m_dirty{0};        // entries in state dirty
    OvkZMemVirtualFileIO m_embeddedFileIO;  // used when none is given
    int32_t m_swapCursor = 0;               // where SwapOut resumes
    int32_t m_growthStep = 0;               // blocks added to the page file when full (0 = never)
    int32_t m_blockSize = 0;
    int32_t m_transfers = 0;                // transfers in flight (or finding frames); guarded by the lock
    char m_swapPath[kPathSize] = {};        // base + ".vm0"
    char m_secondSwapPath[kPathSize] = {};  // base + ".vm1"
};

// What the manager has done since its start, for measuring a workload:
// page-file transfers (calls and blocks), frames taken from resident blocks
// and automatic growths of the pool. Counted with relaxed atomic adds.
struct OvkZMemVirtualCounters {
    int64_t reads = 0;          // page-file read calls
    int64_t blocksRead = 0;     // blocks they brought in
    int64_t writes = 0;         // page-file write calls
    int64_t blocksWritten = 0;  // blocks they wrote
    int64_t evictions = 0;      // frames taken from a resident block for another
    int64_t growths = 0;        // automatic growths of the pool
    int64_t touches = 0;        // resident blocks moved to the list's head by a fast lock
};

// The real-memory budget: the frame pool, the contexts and the resident
// blocks in least-recently-used order. Not polymorphic; one lives inside the
// buffer manager. The lock byte guards the pool's use, both lists, the
// auto-expand fields, the evict hint and the clean-first flag.
class OvkZMemVirtualManager {
public:
    OvkZMemVirtualManager() = default;
    ~OvkZMemVirtualManager();
    OvkZMemVirtualManager(const OvkZMemVirtualManager&) = delete;
    OvkZMemVirtualManager& operator=(const OvkZMemVirtualManager&) = delete;

    // Starts the pool (aligned; the pool's heap allocator for null):
    // 0, -10305 already started, or -10301.
    [[nodiscard]] OvkZResult Init(int blockSize, int blockCount, OvkZMemAlloc* allocator);
    // Deletes every context and releases the pool; 0 or -10306.
    OvkZResult Exit();
    // A new context with its swap file "<baseName>.vm0" of initialCount
    // blocks (the portable page file when fileIO is null; a given one stays
    // the caller's); null when not started or the start fails.
    OvkZMemVirtual* CreateMemVirtual(int initialCount, const char* baseName, OvkZMemVirtualFileIO* fileIO,
                                     int growthStep, int maximum);
    // Closes and deletes a context with its swap files: the close status,
    // -10306 not started, -10307 not in the list.
    OvkZResult DeleteMemVirtual(OvkZMemVirtual* context);
    // A frame for a block, growing the pool or evicting; null when none.
    uint8_t* AllocRealMem();
    void FreeRealMem(void* frame);
    // Resizes the pool to frameCount frames: 0 in place, 1 frames moved,
    // -10306, -10323 (a resident block is locked, or the pool refused), or the
    // status of a failed write of a block that had to leave. A resize that
    // may move or drop frames waits (a few seconds at most) for page-file
    // transfers in flight to end.
    int ModifyRealMem(int frameCount);

    // Makes up to count frames ready for the blocks to come, no more than
    // the pool keeps committed (OvkZBlockPool::SetKeepCommitted), and
    // answers how many it made ready. Runs of frames the pool does not keep
    // yet are taken (the pool grows automatically; no block is evicted),
    // each new frame's pages touched with no lock held, and each run given
    // back to wait among the kept frames, committed and in memory, where the
    // next blocks of any thread find it at once. The first write of a page
    // the system hands out anew costs a page fault of several microseconds
    // (tens under Wine in a virtual machine): a worker that prepares the
    // frames of a picture ahead of it spares the picture's decode that cost,
    // and one that runs beside the decode shares it. Any thread may call
    // it, beside any other work on the manager; it stops before its next run
    // once stop (may be null) turns true. While a run is out of the pool, a
    // pool of a movable allocator does not grow.
    int PrepareFrames(int count, const std::atomic<bool>* stop);

    bool IsInitialised() const { return m_initialised; }
    // A snapshot of the counters (each read on its own, with no lock).
    OvkZMemVirtualCounters GetCounters() const;
    // The pool's block size, capacity and used count are read directly.
    const OvkZBlockPool& GetPool() const { return m_pool; }
    // See OvkZBlockPool::SetKeepCommitted.
    void SetKeepCommitted(int blocks) { m_pool.SetKeepCommitted(blocks); }
    // See OvkZBlockPool::SetKeepCeiling.
    void SetKeepCeiling(int blocks) { m_pool.SetKeepCeiling(blocks); }
    // See OvkZBlockPool::TrimKept; any thread, with no lock of the manager's.
    int TrimKept() { return m_pool.TrimKept(); }
    int GetResidentCount();
    int GetContextCount();
    // The lock byte, for timing it (OvkZLockWatch).
    char* GetLockByte() { return m_lock.GetLockByte(); }

    int GetAutoExpandStep();
    void SetAutoExpandStep(int frames);
    int GetAutoExpandLimit();
    void SetAutoExpandLimit(int frames);
    bool GetCleanFirst();
    void SetCleanFirst(bool cleanFirst);

private:
    friend class OvkZMemVirtual;

    // A frame from the pool, by growing it or by evicting a block; null when
    // none. The caller's own frames not yet given to a block (held, count of
    // them) follow the pool when a growth moves it. An eviction that writes a
    // dirty block lets go of the manager's lock during the transfer; so does
    // a caller that holds no such frames while it waits for the transfers in
    // flight (or a fast lock's guard) that keep every frame out of reach. With
    // zeroed, *zeroed tells whether the frame holds zeros (a fresh commit);
    // else the frame may hold any bytes. With managerLock (the caller's hold
    // of the manager's lock, with no context lock held), a commit of new
    // frames is made, and their pages brought into memory, with the lock let
    // go (OvkZBlockPool::Claim), the busy count raised meanwhile.
    uint8_t* AllocFrameLocked(uint8_t** held = nullptr, int heldCount = 0, bool* zeroed = nullptr,
                              OvkZSemaphoreLock* managerLock = nullptr);
    // Brings fresh committed pages into memory at once, with no lock held
    // (a page fault a page costs more, and waits behind every commit).
    static void BringInFresh(uint8_t* pages, size_t bytes);
    // Grows the pool by the automatic step, within its limit; the caller's
    // frames held outside any block (held, heldCount of them) follow a
    // move. False when it cannot.
    bool GrowLocked(uint8_t** held, int heldCount);
    // The frame of a victim, or null; contended tells that a block was
    // passed over only because a fast lock held its guard at the time.
    uint8_t* EvictLocked(bool* contended);
    // The frame of a clean or unwritten victim (found set), or null; a dirty
    // victim (when dirty victims are allowed) is marked for writing and
    // handed back through dirty with the number of blocks marked. Sets
    // contended as EvictLocked does (and leaves it set otherwise).
    uint8_t* ScanForVictimLocked(int start, bool skipDirty, bool* found, bool* contended,
                                 OvkZMemVirtualHandle** dirty = nullptr, int* dirtyCount = nullptr);
    uint8_t* DetachLocked(OvkZMemVirtualHandle* e);
    // Puts a resident entry at the head of the resident list (under the
    // manager's lock), its stamp the clock's new value.
    void AddHeadLocked(OvkZMemVirtualHandle* e);
    // Whether a fast lock leaves the entry where it is: it went to the head
    // less than m_touchSpan head moves ago. Without the manager's lock.
    bool IsNearHead(const OvkZMemVirtualHandle* e) const;
    // m_touchSpan for the pool's capacity now (under the manager's lock).
    void SetTouchSpanLocked();
    // transfersInFlight, when given, tells a refusal caused by transfers in flight.
    int ModifyRealMemLocked(int frameCount, bool* transfersInFlight = nullptr);
    void AddBusy(int delta) { __atomic_add_fetch(&m_busy, delta, __ATOMIC_ACQ_REL); }
    static void Count(int64_t* counter, int64_t n) { __atomic_add_fetch(counter, n, __ATOMIC_RELAXED); }
    void DeleteContextsLocked();

    OvkZSemaphore m_lock;
    OvkZBlockPool m_pool;
    OvkZList m_contexts;            // of OvkZMemVirtual, owned
    OvkZList m_resident;            // of OvkZMemVirtualHandle, most recently used first
    int32_t m_autoExpandStep = 0;   // frames added when the pool is exhausted (0 = never)
    int32_t m_autoExpandLimit = 0;  // the most frames the pool may grow to
    int32_t m_evictHint = 0;        // resident index of the last clean victim
    // Moves to the head of the resident list so far; an entry's stamp less
    // than m_touchSpan behind lies among the first m_touchSpan entries, where
    // a fast lock leaves it (a move per lock of every tile kept the threads
    // of a batch taking the manager's lock by the hundred thousand, for an
    // order that matters only at the tail). The span is a sixteenth of a
    // pool of 4,096 frames or more (none below: the exact order). Written
    // under the manager's lock, read without it (atomic, relaxed).
    uint32_t m_headClock = 0;
    uint32_t m_touchSpan = 0;
    // Page-file transfers in flight with the manager's lock let go: frames
    // may neither move nor leave meanwhile. Raised atomically under the
    // manager's lock or a context's lock; read under all of them.
    int32_t m_busy = 0;
    OvkZMemVirtualCounters m_counters;  // written with atomic adds only
    bool m_initialised = false;
    bool m_cleanFirst = false;
};

#endif
