/*
 * Checks two allocators that keep a list of their own blocks. One hands out blocks that may move
 * when resized. The other reserves address space once per block and commits pages on request, so a
 * block keeps its address while it grows within its reservation. The tests ask Windows for the
 * state of single pages, which shows whether memory is reserved, committed or released without
 * touching it. The size of a reservation is tested separately as plain arithmetic.
 */
#include "OvkZMemAlloc.h"

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

namespace {
namespace ovkz_mem_alloc_test {

// 64 bits wide, so that products such as 16384 * kMiB do not overflow.
const uint64_t kMiB = 1024 * 1024;

// Gives the state of the page that holds the address. A failed query gives 0, which equals none of
// the MEM_ states compared below.
DWORD PageState(const void* address)
{
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(address, &info, sizeof info) != sizeof info)
        return 0;
    return info.State;
}

TEST(OvkZMemAlloc, ReallocOnlyTouchesTrackedBlocks)
{
    OvkZMemAlloc alloc;
    char* a = static_cast<char*>(alloc.Alloc(16));
    char* b = static_cast<char*>(alloc.Alloc(32));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(alloc.GetTrackedCount(), 2);
    EXPECT_EQ(alloc.GetTrackedSize(b), 32u);

    char stranger[8];
    // A pointer that the allocator did not hand out is refused and the list stays as it was.
    EXPECT_EQ(alloc.Realloc(stranger, 64), nullptr);
    EXPECT_EQ(alloc.GetTrackedCount(), 2);

    memcpy(a, "0123456789abcdef", 16);
    // The block may move, so a is not used after this; the contents come along.
    char* grown = static_cast<char*>(alloc.Realloc(a, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(memcmp(grown, "0123456789abcdef", 16), 0);
    EXPECT_EQ(alloc.GetTrackedSize(grown), 4096u);
    EXPECT_EQ(alloc.GetTrackedCount(), 2);

    EXPECT_EQ(alloc.Realloc(b, 0), nullptr);  // size 0 frees
    EXPECT_EQ(alloc.GetTrackedCount(), 1);
    // The freed pointer serves only as a key here; 0 means that it is no longer tracked.
    EXPECT_EQ(alloc.GetTrackedSize(b), 0u);

    void* fresh = alloc.Realloc(nullptr, 8);  // null allocates
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(alloc.GetTrackedCount(), 2);

    alloc.Free(stranger);  // ignored
    alloc.Free(nullptr);
    EXPECT_EQ(alloc.GetTrackedCount(), 2);
    alloc.FreeAll();
    EXPECT_EQ(alloc.GetTrackedCount(), 0);
}

TEST(OvkYMemAlloc, ReservationSizeIsSixtyFourBitWide)
{
    struct Case {
        double factor;
        uint64_t size, physical, limit, reserved;
    };
    // A negative factor reserves the physical memory, cut to the limit unless that is 0. Otherwise
    // the factor is extra room on top of the size: 1000 with 0.5 gives 1500. The physical memory
    // caps this too: 600 MiB with 1.0 would be 1200 MiB and becomes 1024.
    const Case kCases[] = {
        {-1.0, 4096, 256 * kMiB, 512 * kMiB, 256 * kMiB},
        {-1.0, 4096, 1024 * kMiB, 512 * kMiB, 512 * kMiB},
        {-1.0, 4096, 16384 * kMiB, 0, 16384 * kMiB},  // past 4 GiB, no limit
        {-1.0, 4096, 8192 * kMiB, 3072 * kMiB, 3072 * kMiB},
        {0.5, 1000, 1024 * kMiB, 0, 1500},
        {0.0, 1000, 1024 * kMiB, 0, 1000},
        {1.0, 600 * kMiB, 1024 * kMiB, 0, 1024 * kMiB},  // capped by the physical memory
        {1e30, 4096, 1024 * kMiB, 0, 1024 * kMiB},
        {1.0, UINT64_MAX - 10, UINT64_MAX, 0, UINT64_MAX - 10},  // the total overflows: the size
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OvkYMemAlloc::ReservationSize(c.factor, c.size, c.physical, c.limit), c.reserved)
            << c.factor << " " << c.size << " " << c.physical << " " << c.limit;
}

TEST(OvkYMemAlloc, ReservesOnceAndCommitsBlocksOnDemand)
{
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(1 * kMiB);
    EXPECT_FALSE(alloc.IsMovable());
    EXPECT_EQ(alloc.GetMaxSize(), 1 * kMiB);

    uint8_t* p = static_cast<uint8_t*>(alloc.Alloc(64 * 1024));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(alloc.GetReserved(), 1 * kMiB);
    // Alloc provides addresses only. Touching a page before Commit would fault.
    EXPECT_EQ(PageState(p), static_cast<DWORD>(MEM_RESERVE));

    ASSERT_TRUE(alloc.Commit(p, 3 * 4096));
    memset(p, 0x5A, 3 * 4096);
    EXPECT_EQ(PageState(p + 2 * 4096), static_cast<DWORD>(MEM_COMMIT));

    // Growing within the reservation keeps the place; beyond it is refused.
    EXPECT_EQ(alloc.Realloc(p, 1 * kMiB), p);
    EXPECT_EQ(alloc.Realloc(p, 1 * kMiB + 4096), nullptr);
    // The refused growth leaves the recorded size at that of the last successful call.
    EXPECT_EQ(alloc.GetTrackedSize(p), 1 * kMiB);

    // Shrinking decommits only the tail.
    EXPECT_EQ(alloc.Realloc(p, 2 * 4096), p);
    EXPECT_EQ(PageState(p + 1 * 4096), static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(p[4096 + 17], 0x5A);
    EXPECT_EQ(PageState(p + 2 * 4096), static_cast<DWORD>(MEM_RESERVE));

    // Decommitting gives up the memory but keeps the address range, so the page can be committed
    // again.
    alloc.Decommit(p, 4096);
    EXPECT_EQ(PageState(p), static_cast<DWORD>(MEM_RESERVE));

    // A size larger than the reservation is refused rather than half given.
    OvkYMemAlloc small;
    small.SetReserveFactor(-1.0);
    small.SetReserveLimit(64 * 1024);
    EXPECT_EQ(small.Alloc(128 * 1024), nullptr);
}

TEST(OvkYMemAlloc, DestroyingReleasesEveryReservation)
{
    // Declared outside the block so that the addresses outlast the allocator. Afterwards they are
    // only queried, never read through.
    uint8_t* kept[2];
    {
        OvkYMemAllocReal alloc;
        alloc.SetReserveFactor(-1.0);
        alloc.SetReserveLimit(256 * 1024);
        kept[0] = static_cast<uint8_t*>(alloc.Alloc(8192));
        kept[1] = static_cast<uint8_t*>(alloc.Alloc(8192));
        ASSERT_TRUE(kept[0] && kept[1]);
        ASSERT_TRUE(alloc.Commit(kept[1], 4096));
        kept[1][0] = 1;
        // Growth of a block follows the working set; equal sizes change nothing.
        EXPECT_EQ(alloc.Realloc(kept[0], 8192), kept[0]);
        // 64 KiB still fits the 256 KiB reservation, so the address must not change.
        EXPECT_EQ(alloc.Realloc(kept[0], 65536), kept[0]);
    }
    // MEM_FREE proves that the address range itself was given back; pages merely decommitted would
    // show MEM_RESERVE. One block had a committed page and the other had none.
    EXPECT_EQ(PageState(kept[0]), static_cast<DWORD>(MEM_FREE));
    EXPECT_EQ(PageState(kept[1]), static_cast<DWORD>(MEM_FREE));
}

}  // namespace ovkz_mem_alloc_test
}  // namespace
