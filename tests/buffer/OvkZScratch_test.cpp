/*
 * Checks a scratch allocator that lends one reusable block of 4096 bytes to a single holder at a
 * time and turns to the heap when the block is held or the request is larger. The tests recognise
 * the block by the address that a first small request returns, so the block has to be free when a
 * test starts. OvkZScratchBuffer wraps such an allocation and gives it back at the end of its
 * scope.
 */
#include "OvkZScratch.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string.h>
#include <thread>
#include <vector>

#include "OvkZError.h"

TEST(OvkZScratch, OneHolderAtATime)
{
    void* block = OvkZScratchAlloc(4096);
    ASSERT_NE(block, nullptr);
    memset(block, 0xAB, 4096);

    void* second = OvkZScratchAlloc(16);  // held: heap
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, block);
    OvkZScratchFree(second);

    OvkZScratchFree(block);
    void* again = OvkZScratchAlloc(1);  // free again: the same block
    EXPECT_EQ(again, block);

    void* large = OvkZScratchAlloc(4097);  // too large, whatever the state
    ASSERT_NE(large, nullptr);
    EXPECT_NE(large, block);
    memset(large, 0xCD, 4097);
    OvkZScratchFree(large);
    OvkZScratchFree(again);

    void* big = OvkZScratchAlloc(4097);  // too large while free: heap, block stays free
    EXPECT_NE(big, block);
    OvkZScratchFree(big);
    void* last = OvkZScratchAlloc(4096);
    EXPECT_EQ(last, block);
    OvkZScratchFree(last);
    OvkZScratchFree(nullptr);
}

namespace {
namespace ovkz_scratch_test {

std::atomic<int> g_reports{0};

void CountReport(const char*, const char*, int)
{
    ++g_reports;
}

}  // namespace ovkz_scratch_test
}  // namespace

TEST(OvkZScratch, FreeingTheBlockTwiceLeavesItUsable)
{
    using namespace ovkz_scratch_test;
    void* block = OvkZScratchAlloc(100);
    OvkZScratchFree(block);
    g_reports = 0;
    // Catches the report of the second free. The earlier hook goes back right after it, so later
    // reports do not reach this counter.
    OvkZAssertHook previous = OvkZSetAssertHook(CountReport);
    OvkZScratchFree(block);  // reported, never handed to the heap
    OvkZSetAssertHook(previous);
    EXPECT_EQ(g_reports.load(), 1);
    // If the second free had made the block available twice, a and b could both receive it.
    void* a = OvkZScratchAlloc(100);
    void* b = OvkZScratchAlloc(100);
    EXPECT_EQ(a, block);
    EXPECT_NE(b, block);
    OvkZScratchFree(b);
    OvkZScratchFree(a);
}

TEST(OvkZScratch, ThreadsNeverShareTheBlock)
{
    void* block = OvkZScratchAlloc(1);
    OvkZScratchFree(block);

    std::atomic<bool> shared{false};
    std::atomic<int> gotBlock{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Sizes 64 to 67 all fit the block, so the threads compete for it. Each fills its
                // memory with its own value, 1 to 4, and looks for foreign bytes after yielding.
                const size_t size = 64 + t;
                OvkZScratchBuffer buffer(size);
                unsigned char* p = static_cast<unsigned char*>(buffer.get());
                if (p == block)
                    ++gotBlock;
                memset(p, t + 1, size);
                std::this_thread::yield();
                for (size_t k = 0; k < size; ++k)
                    if (p[k] != t + 1)
                        shared = true;
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_FALSE(shared);
    // Without this the check above would also pass if each request went to the heap.
    EXPECT_GT(gotBlock.load(), 0);

    // Every holder gave it back; a move hands the block on without freeing it.
    OvkZScratchBuffer first(4096);
    EXPECT_EQ(first.get(), block);
    {
        OvkZScratchBuffer moved(std::move(first));
        EXPECT_EQ(moved.get(), block);
        OvkZScratchBuffer other(8);
        EXPECT_NE(other.get(), block);
    }
    // moved has left its scope and returned the block; first is still alive but no longer holds
    // it.
    OvkZScratchBuffer reuse(8);
    EXPECT_EQ(reuse.get(), block);
}
