#include "OvkZBlockPool.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {
namespace ovkz_block_pool_test {

// A heap allocator whose reallocation always moves the region to an address
// with another offset from a block boundary than before.
class MovingAlloc : public OvkZMemAlloc {
public:
    ~MovingAlloc() override { FreeAll(); }
    void* ReallocInternal(void* pointer, size_t newSize, size_t oldSize) override
    {
        m_shift = (m_shift + 16) % 256;
        void* moved = malloc(newSize + 256);
        if (!moved)
            return nullptr;
        uint8_t* p = static_cast<uint8_t*>(moved) + m_shift;
        memcpy(p, pointer, oldSize < newSize ? oldSize : newSize);
        Release(pointer);
        m_regions[p] = moved;
        return p;
    }
    void* AllocInternal(size_t size) override
    {
        void* raw = malloc(size + 256);
        uint8_t* p = static_cast<uint8_t*>(raw) + 8;
        m_regions[p] = raw;
        return p;
    }
    void FreeInternal(void* pointer, size_t) override { Release(pointer); }

private:
    void Release(void* p)
    {
        for (auto& r : m_regions)
            if (r.first == p) {
                free(r.second);
                r.first = nullptr;
            }
    }
    struct Map {
        std::pair<void*, void*> items[64];
        int n = 0;
        std::pair<void*, void*>* begin() { return items; }
        std::pair<void*, void*>* end() { return items + n; }
        void*& operator[](void* key)
        {
            items[n].first = key;
            return items[n++].second;
        }
    } m_regions;
    size_t m_shift = 0;
};

// An allocator whose commits the system refuses.
class RefusingAlloc : public OvkZMemAlloc {
public:
    bool Commit(void*, size_t) override { return false; }
};

TEST(OvkZBlockPool, StartRoundsTheBlockSizeAndRefusesBadArguments)
{
    OvkZBlockPool pool;
    EXPECT_EQ(pool.Init(4098, 0, nullptr, true), kOvkErrVmPoolStart);
    EXPECT_EQ(pool.Init(0, 4, nullptr, true), kOvkErrVmPoolStart);
    ASSERT_EQ(pool.Init(4098, 5, nullptr, true), kOvkOk);
    EXPECT_EQ(pool.GetBlockSize(), 4100);
    EXPECT_EQ(pool.Init(4096, 5, nullptr, true), kOvkErrVmPoolStart);  // already started
    uint8_t* b = static_cast<uint8_t*>(pool.AllocBlock());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4100, 0u);  // aligned to the block size
    EXPECT_EQ(pool.Clear(), kOvkOk);
    EXPECT_FALSE(pool.IsInitialised());
    EXPECT_EQ(pool.Resize(8), kOvkErrVmNotInit);
}

TEST(OvkZBlockPool, HandsOutTheLowestFreeBlockFromTheHint)
{
    OvkZBlockPool pool;
    ASSERT_EQ(pool.Init(4096, 40, nullptr, true), kOvkOk);
    uint8_t* blocks[40];
    for (int i = 0; i < 3; ++i)
        blocks[i] = static_cast<uint8_t*>(pool.AllocBlock());
    EXPECT_EQ(pool.IndexOf(blocks[2]), 2);
    pool.FreeBlock(blocks[1]);
    EXPECT_EQ(pool.AllocBlock(), blocks[1]);
    for (int i = 3; i < 40; ++i)
        ASSERT_NE(blocks[i] = static_cast<uint8_t*>(pool.AllocBlock()), nullptr) << i;
    EXPECT_EQ(pool.GetUsed(), 40);
    EXPECT_EQ(pool.AllocBlock(), nullptr);  // exhausted

    // Index of an address inside a block that is not its start.
    EXPECT_EQ(pool.IndexOf(blocks[3] + 10), kOvkErrVmNotFound);
    EXPECT_EQ(pool.IndexOf(blocks[33]), 33);

    // A block given back twice is counted once; strangers are ignored.
    pool.FreeBlock(blocks[35]);
    pool.FreeBlock(blocks[35]);
    char stranger[16];
    pool.FreeBlock(stranger);
    pool.FreeBlock(nullptr);
    EXPECT_EQ(pool.GetUsed(), 39);
    EXPECT_EQ(pool.AllocBlock(), blocks[35]);
}

TEST(OvkZBlockPool, ResizeRefusesToDropBlocksInUse)
{
    OvkZBlockPool pool;
    ASSERT_EQ(pool.Init(4096, 8, nullptr, true), kOvkOk);
    void* blocks[8];
    for (void*& b : blocks)
        b = pool.AllocBlock();
    for (int i = 0; i < 6; ++i)
        pool.FreeBlock(blocks[i]);
    EXPECT_EQ(pool.Resize(4), kOvkErrVmResize);  // blocks 6 and 7 are in use
    EXPECT_EQ(pool.GetCapacity(), 8);
    EXPECT_EQ(pool.Resize(0), kOvkErrVmResize);
    pool.FreeBlock(blocks[6]);
    pool.FreeBlock(blocks[7]);
    EXPECT_GE(pool.Resize(4), 0);
    EXPECT_EQ(pool.GetCapacity(), 4);
    EXPECT_GE(pool.Resize(100), 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(pool.AllocBlock(), nullptr) << i;
    EXPECT_EQ(pool.AllocBlock(), nullptr);
}

TEST(OvkZBlockPool, AMovedRegionKeepsEveryBlocksBytes)
{
    MovingAlloc alloc;
    OvkZBlockPool pool;
    ASSERT_EQ(pool.Init(4096, 3, &alloc, true), kOvkOk);
    EXPECT_TRUE(pool.IsMovable());
    uint8_t* blocks[3];
    for (int i = 0; i < 3; ++i) {
        blocks[i] = static_cast<uint8_t*>(pool.AllocBlock());
        for (int k = 0; k < 4096; ++k)
            blocks[i][k] = static_cast<uint8_t>(i * 31 + k);
    }
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(pool.Resize(5 + round), 1) << round;
        for (int i = 0; i < 3; ++i) {
            blocks[i] = static_cast<uint8_t*>(pool.Relocate(blocks[i]));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 4096, 0u);
            EXPECT_EQ(pool.IndexOf(blocks[i]), i);
            for (int k = 0; k < 4096; ++k)
                ASSERT_EQ(blocks[i][k], static_cast<uint8_t>(i * 31 + k)) << round << " " << i << " " << k;
        }
    }
}

TEST(OvkZBlockPool, ARefusedCommitHandsOutNothing)
{
    RefusingAlloc alloc;
    OvkZBlockPool pool;
    ASSERT_EQ(pool.Init(4096, 4, &alloc, true), kOvkOk);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
    EXPECT_EQ(pool.GetUsed(), 0);
}

// A pool of eight 4 KB blocks in a Win32 reservation of 64 blocks.
struct Win32Pool {
    bool Start()
    {
        alloc.SetReserveFactor(-1.0);
        alloc.SetReserveLimit(64 * 4096);
        return pool.Init(4096, 8, &alloc, true) == kOvkOk;
    }
    OvkYMemAlloc alloc;
    OvkZBlockPool pool;  // after the allocator: gives its region back first
};

DWORD StateOf(const void* p)
{
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(p, &info, sizeof info);
    return info.State;
}

TEST(OvkZBlockPool, Win32BlocksAreCommittedWhileInUse)
{
    Win32Pool w;
    ASSERT_TRUE(w.Start());
    OvkZBlockPool& pool = w.pool;
    EXPECT_FALSE(pool.IsMovable());
    uint8_t* b = static_cast<uint8_t*>(pool.AllocBlock());
    ASSERT_NE(b, nullptr);
    memset(b, 7, 4096);
    EXPECT_EQ(StateOf(b), static_cast<DWORD>(MEM_COMMIT));
    pool.FreeBlock(b);
    EXPECT_EQ(StateOf(b), static_cast<DWORD>(MEM_RESERVE));
    // Growth inside the reservation does not move: 0.
    EXPECT_EQ(pool.Resize(40), 0);
    EXPECT_EQ(pool.GetBase(), b);
    EXPECT_EQ(pool.Resize(64), kOvkErrVmResize);  // (64 + 1) blocks exceed the reservation
}

// The blocks the system holds committed for the pool, counted by asking it.
int CommittedBlocks(const OvkZBlockPool& pool)
{
    int n = 0;
    for (int i = 0; i < pool.GetCapacity(); ++i)
        n += StateOf(pool.GetBase() + static_cast<size_t>(i) * 4096) == MEM_COMMIT;
    return n;
}

// The pool's count of committed blocks is what the system holds for it;
// blocks given back stay committed only up to the number kept, and rounds of
// blocks taken and given back within that number commit nothing anew.
TEST(OvkZBlockPool, CommittedBlocksStayWithinTheNumberKept)
{
    Win32Pool w;
    ASSERT_TRUE(w.Start());
    OvkZBlockPool& pool = w.pool;
    pool.SetKeepCommitted(4);
    EXPECT_EQ(pool.GetCommitted(), 0);
    EXPECT_EQ(pool.GetCommits(), 0);
    void* b[8];
    for (void*& block : b)
        ASSERT_NE(block = pool.AllocBlock(), nullptr);
    EXPECT_EQ(pool.GetCommits(), 8);  // one run
    EXPECT_EQ(pool.GetCommitted(), 8);
    pool.FreeBlocks(b, 8);
    EXPECT_EQ(pool.GetKeptCommitted(), 4);
    EXPECT_EQ(pool.GetCommitted(), 4);
    EXPECT_EQ(CommittedBlocks(pool), 4);
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(b[i] = pool.AllocBlock(), nullptr);
        EXPECT_EQ(pool.GetCommitted(), 4) << round;
        pool.FreeBlocks(b, 4);
        EXPECT_EQ(pool.GetCommitted(), 4) << round;
    }
    EXPECT_EQ(pool.GetCommits(), 8);
    EXPECT_EQ(CommittedBlocks(pool), 4);
    // Six taken: the four kept and a run over the four given back to the
    // system, two of which wait committed.
    for (int i = 0; i < 6; ++i)
        ASSERT_NE(b[i] = pool.AllocBlock(), nullptr);
    EXPECT_EQ(pool.GetCommits(), 12);
    EXPECT_EQ(pool.GetCommitted(), 8);
    EXPECT_EQ(CommittedBlocks(pool), 8);
    // A growth gives the waiting ones back.
    ASSERT_EQ(pool.Resize(16), 0);
    EXPECT_EQ(pool.GetCommitted(), 6);
    EXPECT_EQ(CommittedBlocks(pool), 6);
    pool.FreeBlocks(b, 6);
    EXPECT_EQ(pool.GetCommitted(), 4);
    EXPECT_EQ(CommittedBlocks(pool), 4);
}

TEST(OvkZBlockPool, BlocksGivenBackTogetherAreDecommittedAndTheOthersKept)
{
    Win32Pool w;
    ASSERT_TRUE(w.Start());
    OvkZBlockPool& pool = w.pool;
    uint8_t* b[6];
    for (int i = 0; i < 6; ++i) {
        b[i] = static_cast<uint8_t*>(pool.AllocBlock());
        ASSERT_NE(b[i], nullptr);
        memset(b[i], 10 + i, 4096);
    }
    int outside = 0;
    // Out of order, with a gap, a null, a duplicate and an address outside.
    void* given[] = {b[4], b[0], nullptr, b[2], b[1], b[4], &outside};
    pool.FreeBlocks(given, 7);
    EXPECT_EQ(pool.GetUsed(), 2);
    for (int i = 0; i < 6; ++i) {
        const bool kept = i == 3 || i == 5;
        EXPECT_EQ(StateOf(b[i]), static_cast<DWORD>(kept ? MEM_COMMIT : MEM_RESERVE)) << i;
        EXPECT_EQ(pool.IsInUse(i), kept) << i;
        if (kept) {
            EXPECT_EQ(b[i][0], 10 + i);
            EXPECT_EQ(b[i][4095], 10 + i);
        }
    }
    // The blocks given back are handed out again, lowest first.
    EXPECT_EQ(pool.AllocBlock(), b[0]);
    pool.FreeBlocks(nullptr, 3);
    pool.FreeBlocks(given, 0);
    EXPECT_EQ(pool.GetUsed(), 3);
}

// Blocks kept committed come back first, most recent first and zeroed; the
// ones beyond the number kept are decommitted, as are the kept ones beyond
// a smaller number or the end of a shrunk pool.
TEST(OvkZBlockPool, BlocksKeptCommittedAreHandedOutAgainZeroed)
{
    Win32Pool w;
    ASSERT_TRUE(w.Start());
    OvkZBlockPool& pool = w.pool;
    pool.SetKeepCommitted(2);
    uint8_t* b[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(b[i] = static_cast<uint8_t*>(pool.AllocBlock()), nullptr);
        memset(b[i], 20 + i, 4096);
    }
    void* given[] = {b[3], b[1], b[0]};
    pool.FreeBlocks(given, 3);
    EXPECT_EQ(pool.GetKeptCommitted(), 2);
    EXPECT_EQ(StateOf(b[3]), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(StateOf(b[1]), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(StateOf(b[0]), static_cast<DWORD>(MEM_RESERVE));
    EXPECT_EQ(pool.GetUsed(), 1);
    uint8_t* again = static_cast<uint8_t*>(pool.AllocBlock());
    EXPECT_EQ(again, b[1]);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[4095], 0);
    EXPECT_TRUE(pool.IsInUse(1));
    pool.FreeBlock(again);
    // A smaller number decommits the oldest kept block.
    pool.SetKeepCommitted(1);
    EXPECT_EQ(pool.GetKeptCommitted(), 1);
    EXPECT_EQ(StateOf(b[3]), static_cast<DWORD>(MEM_RESERVE));
    EXPECT_EQ(StateOf(b[1]), static_cast<DWORD>(MEM_COMMIT));
    // A pool shrunk below a kept block forgets it; the next block is fresh.
    EXPECT_EQ(pool.Resize(3), 0);
    EXPECT_EQ(pool.GetKeptCommitted(), 1);
    pool.SetKeepCommitted(4);
    pool.FreeBlock(b[2]);
    EXPECT_EQ(pool.GetKeptCommitted(), 2);
    EXPECT_EQ(pool.Resize(2), 0);
    EXPECT_EQ(pool.GetKeptCommitted(), 1);  // the block at index 1 stays
    EXPECT_EQ(pool.AllocBlock(), b[1]);
    EXPECT_EQ(pool.AllocBlock(), b[0]);
    EXPECT_EQ(pool.GetUsed(), 2);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
}

// One commit takes the free blocks that follow along; they are handed out
// next, in order, as zeros, and stop at a block in use. The caller who asks
// is told which blocks hold zeros: fresh commits do, kept blocks come as
// they were left, and the heap allocator's never count as zeros.
TEST(OvkZBlockPool, CommitsRunsOfFreeBlocksAndTellsWhichHoldZeros)
{
    Win32Pool w;
    ASSERT_TRUE(w.Start());
    OvkZBlockPool& pool = w.pool;
    bool zeroed = false;
    uint8_t* first = static_cast<uint8_t*>(pool.AllocBlock(&zeroed));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(zeroed);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(StateOf(first + 4096 * i), static_cast<DWORD>(MEM_COMMIT)) << i;  // one run, the whole pool
    EXPECT_EQ(pool.GetUsed(), 1);
    uint8_t* b[8] = {first};
    for (int i = 1; i < 8; ++i) {
        zeroed = false;
        ASSERT_EQ(b[i] = static_cast<uint8_t*>(pool.AllocBlock(&zeroed)), first + 4096 * i) << i;
        EXPECT_TRUE(zeroed) << i;
        EXPECT_EQ(b[i][0], 0);
        EXPECT_EQ(b[i][4095], 0);
        memset(b[i], 30 + i, 4096);
    }
    // Blocks 2 and 3 given back (decommitted); the run from 2 stops at 4.
    pool.FreeBlock(b[3]);
    pool.FreeBlock(b[2]);
    EXPECT_EQ(StateOf(b[3]), static_cast<DWORD>(MEM_RESERVE));
    EXPECT_EQ(pool.AllocBlock(&zeroed), b[2]);
    EXPECT_TRUE(zeroed);
    EXPECT_EQ(StateOf(b[3]), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(pool.AllocBlock(&zeroed), b[3]);
    EXPECT_EQ(b[3][100], 0);
    // A kept block comes back as it was left when the caller asks.
    pool.SetKeepCommitted(1);
    pool.FreeBlock(b[5]);
    zeroed = true;
    EXPECT_EQ(pool.AllocBlock(&zeroed), b[5]);
    EXPECT_FALSE(zeroed);
    EXPECT_EQ(b[5][0], 35);
    pool.FreeBlock(b[5]);
    EXPECT_EQ(pool.AllocBlock(), b[5]);
    EXPECT_EQ(b[5][0], 0);  // cleared for a caller who does not ask
    // A resize gives the committed, unused blocks of a run back.
    for (int i = 0; i < 8; ++i)
        pool.FreeBlock(b[i]);
    pool.SetKeepCommitted(0);
    ASSERT_EQ(pool.AllocBlock(), b[0]);
    EXPECT_EQ(StateOf(b[1]), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(pool.Resize(20), 0);
    EXPECT_EQ(StateOf(b[1]), static_cast<DWORD>(MEM_RESERVE));
    EXPECT_EQ(pool.AllocBlock(&zeroed), b[1]);
    EXPECT_TRUE(zeroed);
    // The run from block 1 ends with the pool's 20 blocks.
    EXPECT_EQ(StateOf(b[1] + 4096 * 18), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(StateOf(b[1] + 4096 * 19), static_cast<DWORD>(MEM_RESERVE));

    OvkZBlockPool heap;
    ASSERT_EQ(heap.Init(4096, 4, nullptr, true), kOvkOk);
    zeroed = true;
    ASSERT_NE(heap.AllocBlock(&zeroed), nullptr);
    EXPECT_FALSE(zeroed);
}

// TakeUnkept takes blocks as AllocBlock does when nothing is kept, passing
// over the kept ones (committed already) even while some are waiting: a
// kept block is never handed out twice, and the run it commits stops before
// a kept block. Given back, the taken blocks are kept in their turn.
TEST(OvkZBlockPool, TakeUnkeptPassesOverTheKeptBlocks)
{
    Win32Pool w;
    ASSERT_TRUE(w.Start());
    OvkZBlockPool& pool = w.pool;
    pool.SetKeepCommitted(8);
    EXPECT_EQ(pool.GetKeepLimit(), 8);
    uint8_t* b[8];
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(b[i] = static_cast<uint8_t*>(pool.AllocBlock()), nullptr);
        memset(b[i], 40 + i, 4096);
    }
    void* given[] = {b[2], b[5]};
    pool.FreeBlocks(given, 2);
    pool.FreeBlock(b[3]);
    pool.FreeBlock(b[4]);
    pool.SetKeepCommitted(2);  // 2 and 5 go back to the system; 3 and 4 stay kept
    ASSERT_EQ(pool.GetKeptCommitted(), 2);
    EXPECT_EQ(StateOf(b[2]), static_cast<DWORD>(MEM_RESERVE));
    void* taken[8];
    bool fresh[8];
    EXPECT_EQ(pool.TakeUnkept(taken, fresh, 8), 2);
    EXPECT_EQ(taken[0], b[2]);
    EXPECT_EQ(taken[1], b[5]);
    EXPECT_TRUE(fresh[0]);
    EXPECT_TRUE(fresh[1]);
    EXPECT_EQ(static_cast<uint8_t*>(taken[0])[0], 0);
    EXPECT_EQ(b[3][0], 43);  // kept, untouched
    EXPECT_EQ(StateOf(b[3]), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(pool.GetKeptCommitted(), 2);
    EXPECT_EQ(pool.GetUsed(), 6);
    // AllocBlock still hands the kept ones out, most recent first, once.
    EXPECT_EQ(pool.AllocBlock(), b[4]);
    EXPECT_EQ(pool.AllocBlock(), b[3]);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
    EXPECT_EQ(pool.TakeUnkept(taken, fresh, 1), 0);
    // The taken blocks given back are kept (up to the number kept).
    void* back[] = {b[2], b[5]};
    pool.FreeBlocks(back, 2);
    EXPECT_EQ(pool.GetKeptCommitted(), 2);
    EXPECT_EQ(StateOf(b[5]), static_cast<DWORD>(MEM_COMMIT));
    // A pool shrunk below a kept block forgets it, and a block taken later
    // at its place is not taken for a kept one.
    for (int i : {0, 1, 3, 4, 6, 7})
        pool.FreeBlock(b[i]);
    pool.SetKeepCommitted(0);
    EXPECT_EQ(pool.Resize(3), 0);
    EXPECT_EQ(pool.Resize(8), 0);
    EXPECT_EQ(pool.TakeUnkept(taken, fresh, 8), 8);
}

// A Win32 allocator that refuses to commit one block, alone or in a run.
class RefusingOneAlloc : public OvkYMemAlloc {
public:
    bool Commit(void* address, size_t size) override
    {
        const uint8_t* p = static_cast<uint8_t*>(address);
        if (m_refused != nullptr && m_refused >= p && m_refused < p + size)
            return false;
        return OvkYMemAlloc::Commit(address, size);
    }
    const uint8_t* m_refused = nullptr;
};

// A pool of eight 4 KB blocks a commit over the refusing Win32 allocator,
// or over the heap allocator (whose region may move).
struct RefusingPool {
    RefusingOneAlloc win32;
    OvkZMemAlloc heap;
    OvkZBlockPool pool;

    bool Init(bool overWin32)
    {
        win32.SetReserveFactor(-1.0);
        win32.SetReserveLimit(64 * 4096);
        return pool.Init(4096, 8, overWin32 ? static_cast<OvkZMemAlloc*>(&win32) : &heap, true) == kOvkOk;
    }
};

// TakeUnkept leaves the commits of a region that never moves to the caller
// (CommitTaken, with no lock held), and commits them itself for one that
// may move. Each case's pool holds blocks 0-3 and 7 in use, 4 kept, 6 fresh
// from the run of an earlier commit, 5 and 8-15 free and not committed; ten
// blocks are taken. A block whose commit is refused goes back, free and
// uncommitted, and the rest stay in order. Throughout, no block is counted
// twice: the blocks committed are counted once whoever commits them, the
// pool's committed count is the system's and the kept block goes out once.
TEST(OvkZBlockPool, TakenBlocksAreCommittedByTheCaller)
{
    struct Case {
        bool win32;   // else the heap allocator (moves)
        int refused;  // a block whose commit is refused, or -1
    };
    const Case kCases[] = {{true, -1}, {true, 10}, {true, 5}, {true, 15}, {false, -1}};
    const int kIndices[] = {5, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "win32 " << c.win32 << " refused " << c.refused);
        RefusingPool refusing;
        ASSERT_TRUE(refusing.Init(c.win32));
        RefusingOneAlloc& win32 = refusing.win32;
        OvkZBlockPool& pool = refusing.pool;
        pool.SetKeepCommitted(1);
        void* b[8];
        for (void*& block : b)
            ASSERT_NE(block = pool.AllocBlock(), nullptr);  // one commit
        pool.FreeBlock(b[4]);                               // kept
        pool.FreeBlock(b[5]);                               // beyond the number kept
        pool.FreeBlock(b[6]);
        ASSERT_GE(pool.Resize(16), 0);
        void* taken[16];
        bool fresh[16], uncommitted[16];
        ASSERT_EQ(pool.TakeUnkept(taken, fresh, 1), 1);  // 5, committed with 6 along
        pool.FreeBlock(taken[0]);
        uint8_t* const base = pool.GetBase();
        auto index = [&](const void* p) { return static_cast<int>((static_cast<const uint8_t*>(p) - base) / 4096); };
        const int64_t commits = pool.GetCommits();
        if (c.refused >= 0)
            win32.m_refused = base + static_cast<size_t>(c.refused) * 4096;

        ASSERT_EQ(pool.TakeUnkept(taken, fresh, 16, uncommitted), 10);
        for (int i = 0; i < 10; ++i) {
            const int k = kIndices[i];
            EXPECT_EQ(index(taken[i]), k);
            const bool later = c.win32 && k != 6;
            EXPECT_EQ(uncommitted[i], later) << k;
            EXPECT_EQ(fresh[i], c.win32) << k;
            if (c.win32) {
                EXPECT_EQ(StateOf(taken[i]), static_cast<DWORD>(later ? MEM_RESERVE : MEM_COMMIT)) << k;
            }
        }
        EXPECT_EQ(pool.GetUsed(), 15);
        EXPECT_EQ(pool.GetCommits(), commits + (c.win32 ? 0 : 9));

        const int left = c.refused >= 0 ? 9 : 10;
        ASSERT_EQ(pool.CommitTaken(taken, fresh, uncommitted, 10), left);
        for (int i = 0, n = 0; i < 10; ++i) {
            const int k = kIndices[i];
            if (k == c.refused)
                continue;
            EXPECT_EQ(index(taken[n]), k);
            EXPECT_FALSE(uncommitted[n]);
            EXPECT_EQ(fresh[n], c.win32);
            if (c.win32) {
                EXPECT_EQ(StateOf(taken[n]), static_cast<DWORD>(MEM_COMMIT)) << k;
                EXPECT_EQ(static_cast<uint8_t*>(taken[n])[4095], 0) << k;
            }
            memset(taken[n++], k, 4096);
        }
        EXPECT_EQ(pool.GetUsed(), 5 + left);
        EXPECT_EQ(pool.GetCommits(), commits + 9 - (c.refused >= 0 ? 1 : 0));
        if (c.win32) {
            EXPECT_EQ(pool.GetCommitted(), CommittedBlocks(pool));
        }
        if (c.refused >= 0) {
            EXPECT_EQ(StateOf(base + static_cast<size_t>(c.refused) * 4096), static_cast<DWORD>(MEM_RESERVE));
            // Free again: taken (and committed) once the system agrees.
            win32.m_refused = nullptr;
            void* again[2];
            ASSERT_EQ(pool.TakeUnkept(again, fresh, 2, uncommitted), 1);
            EXPECT_EQ(index(again[0]), c.refused);
            EXPECT_EQ(pool.CommitTaken(again, fresh, uncommitted, 1), 1);
            taken[left] = again[0];
        }
        // The kept block goes out once, to AllocBlock, as it was left.
        EXPECT_EQ(pool.AllocBlock(), base + 4 * 4096);
        EXPECT_EQ(pool.AllocBlock(), nullptr);
        pool.FreeBlocks(taken, 10);
        EXPECT_EQ(pool.GetUsed(), 6);
        EXPECT_EQ(pool.GetKeptCommitted(), 1);
        if (c.win32) {
            EXPECT_EQ(pool.GetCommitted(), CommittedBlocks(pool));
        }
        EXPECT_EQ(pool.Clear(), kOvkOk);
    }
}

}  // namespace ovkz_block_pool_test
}  // namespace

namespace {
namespace ovkz_block_pool_test {

// A claimed run is what AllocBlock would have committed, held in use while
// its caller commits it with no lock held: nobody else is handed a block of
// it meanwhile, and once published the pool is as AllocBlock's own commit
// leaves it (the first block in use, the rest free, committed and zero, the
// commits counted once). A refused run falls back to the first block alone;
// a refused first block goes back free and uncommitted with the rest. A
// region that may move claims nothing: AllocBlock commits as before.
TEST(OvkZBlockPool, AClaimedRunEndsAsAnOwnCommitLeavesIt)
{
    struct Case {
        bool win32;   // else the heap allocator (moves)
        int refused;  // a block whose commit is refused, or -1
        int committed;
    };
    const Case kCases[] = {{true, -1, 8}, {true, 5, 1}, {true, 0, 0}, {false, -1, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "win32 " << c.win32 << " refused " << c.refused);
        RefusingPool refusing;
        ASSERT_TRUE(refusing.Init(c.win32));
        RefusingOneAlloc& win32 = refusing.win32;
        OvkZBlockPool& pool = refusing.pool;
        uint8_t* const base = pool.GetBase();
        if (c.refused >= 0)
            win32.m_refused = base + static_cast<size_t>(c.refused) * 4096;
        bool zeroed = false;
        OvkZBlockPool::Claim claim;
        uint8_t* first = static_cast<uint8_t*>(pool.AllocBlock(&zeroed, &claim));
        if (!c.win32) {
            EXPECT_NE(first, nullptr);
            EXPECT_EQ(claim.count, 0);
            EXPECT_EQ(pool.GetCommits(), 8);
            continue;
        }
        ASSERT_EQ(first, base);
        EXPECT_TRUE(zeroed);
        EXPECT_EQ(claim.first, base);
        EXPECT_EQ(claim.count, 8);
        EXPECT_EQ(pool.GetUsed(), 8);
        EXPECT_EQ(pool.GetCommits(), 0);
        EXPECT_EQ(StateOf(base), static_cast<DWORD>(MEM_RESERVE));
        EXPECT_EQ(pool.AllocBlock(), nullptr);  // the whole run is claimed
        EXPECT_EQ(pool.CommitClaimed(claim), c.committed);
        pool.PublishClaimed(claim, c.committed);
        EXPECT_EQ(pool.GetCommits(), c.committed);
        EXPECT_EQ(pool.GetUsed(), c.committed > 0 ? 1 : 0);
        EXPECT_EQ(pool.GetCommitted(), c.committed);
        EXPECT_EQ(pool.GetCommitted(), CommittedBlocks(pool));
        // The next blocks: the run's committed ones first, as they are.
        win32.m_refused = nullptr;
        for (int i = c.committed > 0 ? 1 : 0; i < 8; ++i) {
            zeroed = false;
            uint8_t* next = static_cast<uint8_t*>(pool.AllocBlock(&zeroed));
            ASSERT_EQ(next, base + static_cast<size_t>(i) * 4096) << i;
            EXPECT_TRUE(zeroed) << i;
            EXPECT_EQ(next[4095], 0) << i;
        }
        EXPECT_EQ(pool.GetUsed(), 8);
        EXPECT_EQ(pool.GetCommitted(), CommittedBlocks(pool));
    }
}

// Blocks given back beyond the number kept stay committed up to the ceiling
// and are taken again without a commit; a trim decommits those beyond the
// number kept that stayed kept since the previous trim (oldest first), and a
// lower ceiling those beyond it at once. Throughout, the pool's count of
// committed blocks is what the system holds for it. A pool of 24 blocks,
// all taken (so that none waits fresh from a commit's run) and given back,
// a trim, then retaken of them taken and given back, two trims, and the same
// again before the ceiling is lowered.
TEST(OvkZBlockPool, BlocksBeyondTheNumberKeptStayUntilATrim)
{
    struct Case {
        int limit, ceiling;
        uint32_t interval;  // between trims that run by themselves
        int retaken;
        int kept;             // after the first give-back
        int startTrim;        // the trim after it
        int commitsOnRetake;  // blocks committed anew by the retake
        int keptAfterRetake;  // after the second give-back
        int firstTrim, secondTrim;
        int lowerCeiling, keptAfterLower;
    };
    const uint32_t kNever = UINT32_MAX;
    const Case kCases[] = {
        {4, 0, kNever, 4, 4, 0, 0, 4, 0, 0, 0, 4},         // no ceiling: the number kept, as before
        {4, 16, kNever, 6, 16, 0, 0, 16, 6, 6, 0, 4},      // the 10 not retaken stayed: 6 beyond the 4 go
        {4, 24, kNever, 24, 24, 0, 0, 24, 0, 20, 12, 12},  // all taken again: none idle at first
        {4, 10, kNever, 3, 10, 0, 0, 10, 3, 3, 6, 4},      // beyond the ceiling decommitted at once
        {8, 4, kNever, 10, 8, 0, 16, 8, 0, 0, 0, 8},       // a ceiling below the number kept adds nothing
        {4, 16, 0, 6, 16, 12, 12, 6, 2, 0, 0, 4},          // each give-back trims, from the last trim on
        {0, 24, kNever, 24, 24, 0, 0, 24, 0, 24, 0, 0},    // none kept for good: trims take all
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", ceiling " << c.ceiling << ", interval "
                                        << c.interval << ", retaken " << c.retaken);
        Win32Pool w;
        ASSERT_TRUE(w.Start());
        OvkZBlockPool& pool = w.pool;
        ASSERT_EQ(pool.Resize(24), 0);
        pool.SetTrimInterval(c.interval);
        pool.SetKeepCommitted(c.limit);
        pool.SetKeepCeiling(c.ceiling);
        EXPECT_EQ(pool.GetKeepCeiling(), c.ceiling);
        const auto exact = [&pool]() {
            EXPECT_EQ(pool.GetCommitted(), CommittedBlocks(pool));
            EXPECT_LE(pool.GetCommitted(), pool.GetCapacity());
        };
        uint8_t* b[24];
        for (int i = 0; i < 24; ++i) {
            ASSERT_NE(b[i] = static_cast<uint8_t*>(pool.AllocBlock()), nullptr);
            memset(b[i], 50 + i, 4096);
        }
        exact();
        const int64_t commits = pool.GetCommits();
        pool.FreeBlocks(reinterpret_cast<void**>(b), 24);
        EXPECT_EQ(pool.GetKeptCommitted(), c.kept);
        exact();
        EXPECT_EQ(pool.TrimKept(), c.startTrim);
        for (int i = 0; i < c.retaken; ++i) {
            ASSERT_NE(b[i] = static_cast<uint8_t*>(pool.AllocBlock()), nullptr);
            EXPECT_EQ(b[i][0], 0);
            EXPECT_EQ(b[i][4095], 0);
        }
        EXPECT_EQ(pool.GetCommits() - commits, c.commitsOnRetake);
        exact();
        pool.FreeBlocks(reinterpret_cast<void**>(b), c.retaken);
        EXPECT_EQ(pool.GetKeptCommitted(), c.keptAfterRetake);
        exact();
        EXPECT_EQ(pool.TrimKept(), c.firstTrim);
        exact();
        EXPECT_EQ(pool.TrimKept(), c.secondTrim);
        EXPECT_EQ(pool.GetKeptCommitted(), std::min(c.keptAfterRetake, c.limit));
        exact();
        // Taken and given back again, then a lower ceiling.
        for (int i = 0; i < c.retaken; ++i)
            ASSERT_NE(b[i] = static_cast<uint8_t*>(pool.AllocBlock()), nullptr);
        pool.FreeBlocks(reinterpret_cast<void**>(b), c.retaken);
        pool.SetKeepCeiling(c.lowerCeiling);
        EXPECT_EQ(pool.GetKeptCommitted(), c.keptAfterLower);
        exact();
        EXPECT_EQ(pool.GetUsed(), 0);
    }
}

}  // namespace ovkz_block_pool_test
}  // namespace
