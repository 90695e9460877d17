#include "OvkZMemVirtual.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "TestSupport.h"
#include "VmTestSupport.h"

using corvane_test::PathExists;
using vm_test::Holds;
using vm_test::ReadsBack;
using vm_test::WritePattern;

namespace {
namespace ovkz_mem_virtual_manager_test {

int32_t NewBlock(OvkZMemVirtual* vm, uint32_t seed)
{
    int32_t i = vm->Alloc();
    EXPECT_GE(i, 0);
    EXPECT_TRUE(WritePattern(vm, &i, seed));
    return i;
}

TEST(OvkZMemVirtualManager, StartAndStopReportTheirStates)
{
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    EXPECT_EQ(manager.Exit(), kOvkErrVmNotInit);
    EXPECT_EQ(manager.CreateMemVirtual(1, folder.File("a").c_str(), nullptr, 1, 4), nullptr);
    EXPECT_EQ(manager.DeleteMemVirtual(nullptr), kOvkErrVmNotInit);
    EXPECT_EQ(manager.ModifyRealMem(4), kOvkErrVmNotInit);
    EXPECT_EQ(manager.Init(4096, 0, nullptr), kOvkErrVmPoolStart);
    ASSERT_EQ(manager.Init(4096, 4, nullptr), kOvkOk);
    EXPECT_EQ(manager.Init(4096, 4, nullptr), kOvkErrVmAlreadyInit);
    EXPECT_EQ(manager.GetAutoExpandStep(), 0);
    EXPECT_EQ(manager.GetAutoExpandLimit(), 0);
    EXPECT_FALSE(manager.GetCleanFirst());
    EXPECT_EQ(manager.GetPool().GetCapacity(), 4);
    EXPECT_EQ(manager.GetPool().GetBlockSize(), 4096);

    OvkZMemVirtual* a = manager.CreateMemVirtual(2, folder.File("a").c_str(), nullptr, 1, 4);
    OvkZMemVirtual* b = manager.CreateMemVirtual(0, folder.File("b").c_str(), nullptr, 1, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->GetMaximum(), 0);
    EXPECT_EQ(b->Alloc(), kOvkErrVmNoBlock);
    EXPECT_EQ(manager.GetContextCount(), 2);
    // The same base name again: its ".vm0" exists.
    EXPECT_EQ(manager.CreateMemVirtual(1, folder.File("a").c_str(), nullptr, 1, 4), nullptr);
    // A base name whose swap file name would not fit.
    EXPECT_EQ(manager.CreateMemVirtual(1, std::string(510, 'x').c_str(), nullptr, 1, 4), nullptr);
    EXPECT_EQ(manager.GetContextCount(), 2);

    OvkZMemVirtualManager other;
    ASSERT_EQ(other.Init(4096, 1, nullptr), kOvkOk);
    EXPECT_EQ(other.DeleteMemVirtual(a), kOvkErrVmNotFound);

    const int32_t block = NewBlock(a, 5);
    (void)block;
    EXPECT_EQ(manager.Exit(), kOvkOk);
    EXPECT_FALSE(PathExists(folder.File("a.vm0")));
    EXPECT_FALSE(PathExists(folder.File("b.vm0")));
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_EQ(manager.Init(4096, 2, nullptr), kOvkOk);  // can start again
}

TEST(OvkZMemVirtualManager, SwapFilesLiveAndDieWithTheirContext)
{
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 2, nullptr), kOvkOk);
    const std::string base = folder.File("DefaultTCCBSection0003");
    OvkYTccbFileIO file;
    OvkZMemVirtual* vm = manager.CreateMemVirtual(3, base.c_str(), &file, 1, 8);
    ASSERT_NE(vm, nullptr);
    EXPECT_STREQ(vm->GetSwapPath(), (base + ".vm0").c_str());
    EXPECT_STREQ(vm->GetSecondSwapPath(), (base + ".vm1").c_str());
    EXPECT_EQ(vm->GetFileIO(), &file);
    EXPECT_TRUE(PathExists(base + ".vm0"));
    EXPECT_FALSE(PathExists(base + ".vm1"));  // named, never written
    ASSERT_TRUE(corvane_test::WriteWholeFile(base + ".vm1", "x", 1));
    for (uint32_t s = 0; s < 5; ++s)
        NewBlock(vm, s);
    EXPECT_EQ(manager.DeleteMemVirtual(vm), kOvkOk);
    EXPECT_FALSE(PathExists(base + ".vm0"));
    EXPECT_FALSE(PathExists(base + ".vm1"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(manager.GetResidentCount(), 0);
    EXPECT_EQ(manager.GetPool().GetUsed(), 0);
    EXPECT_EQ(manager.GetContextCount(), 0);
}

TEST(OvkZMemVirtualManager, BlocksOfSeveralContextsShareTheFrames)
{
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 3, nullptr), kOvkOk);
    OvkZMemVirtual* a = manager.CreateMemVirtual(4, folder.File("a").c_str(), nullptr, 4, 64);
    OvkZMemVirtual* b = manager.CreateMemVirtual(4, folder.File("b").c_str(), nullptr, 4, 64);
    ASSERT_TRUE(a && b);
    std::vector<int32_t> inA, inB;
    for (uint32_t s = 0; s < 10; ++s) {
        inA.push_back(NewBlock(a, 1000 + s));
        inB.push_back(NewBlock(b, 2000 + s));
    }
    EXPECT_EQ(manager.GetResidentCount(), 3);
    for (uint32_t s = 0; s < 10; ++s) {
        EXPECT_TRUE(ReadsBack(a, inA[s], 1000 + s)) << s;
        EXPECT_TRUE(ReadsBack(b, inB[s], 2000 + s)) << s;
    }
    // Deleting one context gives its frames back to the other.
    EXPECT_EQ(manager.DeleteMemVirtual(a), kOvkOk);
    EXPECT_LE(manager.GetResidentCount(), 3);
    for (uint32_t s = 0; s < 10; ++s)
        EXPECT_TRUE(ReadsBack(b, inB[s], 2000 + s)) << s;
}

// Four frames holding C (clean, most recent), B and A (dirty) and D (clean,
// least recent).
struct EvictionScene {
    EvictionScene()
    {
        EXPECT_EQ(manager.Init(4096, 4, nullptr), kOvkOk);
        vm = manager.CreateMemVirtual(16, folder.File("e").c_str(), nullptr, 0, 16);
        A = NewBlock(vm, 1);
        B = NewBlock(vm, 2);
        C = NewBlock(vm, 3);
        D = NewBlock(vm, 4);
        EXPECT_EQ(vm->SwapOut(-1), 4);
        int32_t i = A;
        EXPECT_TRUE(WritePattern(vm, &i, 11));
        i = B;
        EXPECT_TRUE(WritePattern(vm, &i, 12));
        EXPECT_TRUE(ReadsBack(vm, C, 3));
    }
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    OvkZMemVirtual* vm = nullptr;
    int32_t A, B, C, D;
};

TEST(OvkZMemVirtualManager, EvictionTakesTheLeastRecentlyUsedBlock)
{
    EvictionScene s;
    const int32_t e = s.vm->Alloc();
    ASSERT_NE(s.vm->LockRead(e), nullptr);  // takes D, the least recently used
    EXPECT_EQ(s.vm->UnlockRead(e), kOvkOk);
    EXPECT_FALSE(s.vm->IsResident(s.D));
    const int32_t f = s.vm->Alloc();
    ASSERT_NE(s.vm->LockRead(f), nullptr);  // now A: written out first
    EXPECT_EQ(s.vm->UnlockRead(f), kOvkOk);
    EXPECT_FALSE(s.vm->IsResident(s.A));
    EXPECT_EQ(s.vm->GetState(s.A), OvkZMemVirtualHandle::kClean);
    EXPECT_TRUE(s.vm->IsResident(s.C));
    EXPECT_TRUE(ReadsBack(s.vm, s.A, 11));
}

TEST(OvkZMemVirtualManager, CountersTellThePageFileTransfersEvictionsAndGrowths)
{
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 1, nullptr), kOvkOk);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(4, folder.File("c").c_str(), nullptr, 0, 4);
    ASSERT_NE(vm, nullptr);
    struct Step {
        const char* what;
        int64_t reads, blocksRead, writes, blocksWritten, evictions, growths;
    };
    auto check = [&](const Step& step) {
        const OvkZMemVirtualCounters c = manager.GetCounters();
        EXPECT_EQ(c.reads, step.reads) << step.what;
        EXPECT_EQ(c.blocksRead, step.blocksRead) << step.what;
        EXPECT_EQ(c.writes, step.writes) << step.what;
        EXPECT_EQ(c.blocksWritten, step.blocksWritten) << step.what;
        EXPECT_EQ(c.evictions, step.evictions) << step.what;
        EXPECT_EQ(c.growths, step.growths) << step.what;
    };
    const int32_t a = NewBlock(vm, 1);
    check({"a free frame", 0, 0, 0, 0, 0, 0});
    const int32_t b = NewBlock(vm, 2);
    check({"a written out for b", 0, 0, 1, 1, 1, 0});
    EXPECT_TRUE(ReadsBack(vm, a, 1));
    check({"b written out, a read back", 1, 1, 2, 2, 2, 0});
    manager.SetAutoExpandStep(1);
    manager.SetAutoExpandLimit(2);
    const int32_t c = NewBlock(vm, 3);
    check({"the pool grows for c", 1, 1, 2, 2, 2, 1});
    EXPECT_TRUE(ReadsBack(vm, b, 2));
    check({"the least recent (a, clean) leaves for b", 2, 2, 2, 2, 3, 1});
    EXPECT_TRUE(ReadsBack(vm, c, 3));
}

TEST(OvkZMemVirtualManager, AResidentBlockIsLockedWithoutTheManagersLock)
{
    // Another thread holds the manager's lock throughout: a resident block
    // is still read, written (marked dirty) and unlocked, and a lock that
    // needs a frame waits for the manager.
    EvictionScene s;
    ASSERT_EQ(s.vm->GetState(s.C), OvkZMemVirtualHandle::kClean);
    ASSERT_TRUE(s.vm->IsResident(s.C));
    const int32_t fresh = s.vm->Alloc();
    ASSERT_GE(fresh, 0);
    OvkZSemaphore::LockByte(s.manager.GetLockByte());
    std::atomic<int> stage{0};
    bool read = false, wrote = false, brought = false;
    std::thread worker([&] {
        const uint8_t* r = s.vm->LockRead(s.C);
        read = r != nullptr && s.vm->UnlockRead(s.C) == kOvkOk;
        uint8_t* w = s.vm->LockWrite(s.C);
        if (w != nullptr) {
            w[0] = 0x5A;
            int32_t i = s.C;
            wrote = s.vm->UnlockWrite(&i, w, true) == kOvkOk && i == s.C;
        }
        stage = 1;
        // Not resident: needs a frame, which only the manager gives.
        brought = s.vm->LockRead(fresh) != nullptr && s.vm->UnlockRead(fresh) == kOvkOk;
        stage = 2;
    });
    for (int i = 0; i < 1000 && stage < 1; ++i)
        Sleep(10);
    const int reached = stage;
    Sleep(50);
    const int waiting = stage;
    OvkZSemaphore::UnlockByte(s.manager.GetLockByte());
    worker.join();
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(waiting, 1);
    EXPECT_TRUE(read);
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(brought);
    EXPECT_EQ(s.vm->GetState(s.C), OvkZMemVirtualHandle::kDirty);
    EXPECT_EQ(s.vm->GetLockCount(s.C), 0);
    const uint8_t* r = s.vm->LockRead(s.C);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0x5A);
    EXPECT_EQ(s.vm->UnlockRead(s.C), kOvkOk);
}

TEST(OvkZMemVirtualManager, AResidentBlockIsLockedWithoutTheContextsLock)
{
    // Another thread holds the context's lock (and so no eviction, write-out
    // or free can run): a resident block is still read, written (marked
    // dirty) and unlocked under its entry's guard alone.
    EvictionScene s;
    ASSERT_TRUE(s.vm->IsResident(s.C));
    OvkZSemaphore::LockByte(s.vm->GetLockByte());
    std::atomic<int> stage{0};
    bool read = false, wrote = false;
    std::thread worker([&] {
        const uint8_t* r = s.vm->LockRead(s.C);
        const uint8_t* again = s.vm->LockRead(s.C);
        read = r != nullptr && again == r && s.vm->UnlockRead(s.C) == kOvkOk && s.vm->UnlockRead(s.C) == kOvkOk;
        uint8_t* w = s.vm->LockWrite(s.C);
        if (w != nullptr) {
            w[0] = 0x6B;
            int32_t i = s.C;
            wrote = s.vm->UnlockWrite(&i, w, true) == kOvkOk && i == s.C;
        }
        stage = 1;
    });
    for (int i = 0; i < 1000 && stage < 1; ++i)
        Sleep(10);
    const int reached = stage;
    OvkZSemaphore::UnlockByte(s.vm->GetLockByte());
    worker.join();
    EXPECT_EQ(reached, 1);
    EXPECT_TRUE(read);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(s.vm->GetState(s.C), OvkZMemVirtualHandle::kDirty);
    EXPECT_EQ(s.vm->GetDirty(), 3);  // A, B and C
    EXPECT_EQ(s.vm->GetLockCount(s.C), 0);
    const uint8_t* r = s.vm->LockRead(s.C);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0x6B);
    EXPECT_EQ(s.vm->UnlockRead(s.C), kOvkOk);
}

// Threads lock and unlock the same resident blocks over and over (the
// fast path, no context lock), each rewriting a block of its own, while
// another thread writes dirty blocks out and takes check sums (paths that
// need a block idle, under the context's lock). No lock is lost or doubled,
// nothing is written out while a writer holds it, and every block reads
// back what was written last.
TEST(OvkZMemVirtualManager, FastLocksOfManyThreadsBesideWriteOuts)
{
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 64, nullptr), kOvkOk);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(32, folder.File("f").c_str(), nullptr, 0, 32);
    ASSERT_NE(vm, nullptr);
    const int kShared = 4, kThreads = 6, kRounds = 4000;
    int32_t shared[kShared], own[kThreads];
    for (int k = 0; k < kShared; ++k)
        shared[k] = NewBlock(vm, 100 + k);
    for (int t = 0; t < kThreads; ++t)
        own[t] = NewBlock(vm, 200 + t);
    std::atomic<bool> done{false};
    std::vector<std::string> failures(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint32_t seed = 200 + t;
            for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
                const int32_t b = shared[round % kShared];
                const uint8_t* p = vm->LockRead(b);
                if (p == nullptr || !Holds(p, 100 + round % kShared))
                    failures[t] = "shared read " + std::to_string(round);
                if (p != nullptr && vm->UnlockRead(b) != kOvkOk)
                    failures[t] = "shared unlock " + std::to_string(round);
                if (round % 8 == 0) {
                    int32_t i = own[t];
                    if (!ReadsBack(vm, i, seed) || !WritePattern(vm, &i, seed + 1) || i != own[t])
                        failures[t] = "own block " + std::to_string(round);
                    ++seed;
                }
            }
            if (!ReadsBack(vm, own[t], seed))
                failures[t] = "own block at the end";
        });
    }
    std::thread writer([&] {
        while (!done) {
            (void)vm->SwapOut(-1);
            for (int k = 0; k < kShared; ++k)
                if (vm->GetCheckSum(shared[k], true, true) == 0)
                    failures[kThreads] = "check sum";
        }
    });
    for (std::thread& th : threads)
        th.join();
    done = true;
    writer.join();
    for (const std::string& f : failures)
        EXPECT_EQ(f, "");
    for (int k = 0; k < kShared; ++k) {
        EXPECT_EQ(vm->GetLockCount(shared[k]), 0) << k;
        EXPECT_TRUE(ReadsBack(vm, shared[k], 100 + k)) << k;
    }
    (void)vm->SwapOut(-1);
    EXPECT_EQ(vm->GetDirty(), 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(vm->GetLockCount(own[t]), 0) << t;
        EXPECT_EQ(vm->GetState(own[t]), OvkZMemVirtualHandle::kClean) << t;
        EXPECT_TRUE(ReadsBack(vm, own[t], 200 + t + (kRounds + 7) / 8)) << t;
    }
}

TEST(OvkZMemVirtualManager, CleanFirstPrefersACleanVictimToWritingOne)
{
    EvictionScene s;
    s.manager.SetCleanFirst(true);
    const int32_t e = s.vm->Alloc();
    ASSERT_NE(s.vm->LockRead(e), nullptr);  // the clean tail D goes; the hint remembers it
    EXPECT_EQ(s.vm->UnlockRead(e), kOvkOk);
    EXPECT_FALSE(s.vm->IsResident(s.D));
    const int32_t f = s.vm->Alloc();
    ASSERT_NE(s.vm->LockRead(f), nullptr);  // C is taken, A and B stay unwritten
    EXPECT_EQ(s.vm->UnlockRead(f), kOvkOk);
    EXPECT_FALSE(s.vm->IsResident(s.C));
    EXPECT_TRUE(s.vm->IsResident(s.A));
    EXPECT_TRUE(s.vm->IsResident(s.B));
    EXPECT_EQ(s.vm->GetDirty(), 2);
    for (int32_t block : {s.A, s.B, s.C, s.D})
        EXPECT_TRUE(ReadsBack(s.vm, block, block == s.A ? 11 : block == s.B ? 12 : block == s.C ? 3 : 4));
}

TEST(OvkZMemVirtualManager, ModifyRealMemShrinksAfterWritingTheBlocksThatLeave)
{
    corvane_test::TempFolder folder;
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(64 * 4096);
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 4, &alloc), kOvkOk);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(8, folder.File("m").c_str(), nullptr, 0, 8);
    std::vector<int32_t> blocks;
    for (uint32_t s = 0; s < 4; ++s)
        blocks.push_back(NewBlock(vm, 40 + s));
    ASSERT_NE(vm->LockRead(blocks[0]), nullptr);
    EXPECT_EQ(manager.ModifyRealMem(2), kOvkErrVmResize);  // a resident block is locked
    EXPECT_EQ(manager.GetPool().GetCapacity(), 4);
    EXPECT_EQ(vm->UnlockRead(blocks[0]), kOvkOk);
    EXPECT_EQ(manager.ModifyRealMem(2), 0);
    EXPECT_EQ(manager.GetPool().GetCapacity(), 2);
    EXPECT_LE(manager.GetResidentCount(), 2);
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_TRUE(ReadsBack(vm, blocks[s], 40 + s)) << s;
    // Growing in place is allowed while blocks are locked: frames never move.
    ASSERT_NE(vm->LockRead(blocks[1]), nullptr);
    EXPECT_EQ(manager.ModifyRealMem(16), 0);
    EXPECT_EQ(vm->UnlockRead(blocks[1]), kOvkOk);
    EXPECT_EQ(manager.ModifyRealMem(64), kOvkErrVmResize);  // beyond the reservation
}

TEST(OvkZMemVirtualManager, AMovablePoolDoesNotGrowUnderALockedBlock)
{
    corvane_test::TempFolder folder;
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 2, nullptr), kOvkOk);  // the heap: may move
    OvkZMemVirtual* vm = manager.CreateMemVirtual(8, folder.File("h").c_str(), nullptr, 0, 8);
    const int32_t a = NewBlock(vm, 1);
    const uint8_t* p = vm->LockRead(a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(manager.ModifyRealMem(64), kOvkErrVmResize);
    EXPECT_EQ(vm->UnlockRead(a), kOvkOk);
    EXPECT_GE(manager.ModifyRealMem(64), 0);
    EXPECT_TRUE(ReadsBack(vm, a, 1));  // moved frames follow
}

TEST(OvkZMemVirtualManager, ThePoolGrowsByTheStepUpToTheLimit)
{
    corvane_test::TempFolder folder;
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(6 * 4096);  // room for 5 aligned frames
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 1, &alloc), kOvkOk);
    manager.SetAutoExpandStep(2);
    manager.SetAutoExpandLimit(100);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(8, folder.File("g").c_str(), nullptr, 0, 8);
    std::vector<int32_t> blocks;
    std::vector<uint8_t*> frames;
    for (int k = 0; k < 6; ++k) {
        blocks.push_back(vm->Alloc());
        frames.push_back(vm->LockWrite(blocks.back()));
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_NE(frames[k], nullptr) << k;
    EXPECT_EQ(frames[5], nullptr);  // the reservation bounds the growth
    EXPECT_EQ(manager.GetPool().GetCapacity(), 5);
    EXPECT_EQ(manager.GetAutoExpandLimit(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(vm->UnlockWrite(&blocks[k], frames[k], false), kOvkOk);

    // Without a step the pool evicts instead of growing.
    OvkZMemVirtualManager fixed;
    ASSERT_EQ(fixed.Init(4096, 1, nullptr), kOvkOk);
    fixed.SetAutoExpandLimit(100);
    OvkZMemVirtual* f = fixed.CreateMemVirtual(8, folder.File("f").c_str(), nullptr, 0, 8);
    const int32_t x = NewBlock(f, 1);
    const int32_t y = NewBlock(f, 2);
    EXPECT_EQ(fixed.GetPool().GetCapacity(), 1);
    EXPECT_TRUE(ReadsBack(f, x, 1));
    EXPECT_TRUE(ReadsBack(f, y, 2));
}

// Frames made ready ahead wait among the kept frames, committed, no more
// than the pool keeps: the pool grows for them, no block leaves for them,
// and the next blocks of the contexts take them. A stop before the first
// run makes nothing ready.
TEST(OvkZMemVirtualManager, PreparedFramesWaitAmongTheKeptOnes)
{
    corvane_test::TempFolder folder;
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(300 * 4096);
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 4, &alloc), kOvkOk);
    manager.SetAutoExpandStep(16);
    manager.SetAutoExpandLimit(200);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(8, folder.File("p").c_str(), nullptr, 8, 400);
    ASSERT_NE(vm, nullptr);
    const int32_t held = NewBlock(vm, 7);
    EXPECT_EQ(manager.PrepareFrames(100, nullptr), 0);  // nothing is kept
    manager.SetKeepCommitted(150);
    std::atomic<bool> stop{true};
    EXPECT_EQ(manager.PrepareFrames(100, &stop), 0);
    EXPECT_EQ(manager.PrepareFrames(100, nullptr), 100);
    EXPECT_EQ(manager.GetPool().GetKeptCommitted(), 100);
    EXPECT_GE(manager.GetPool().GetCapacity(), 101);
    EXPECT_EQ(manager.GetPool().GetUsed(), 1);
    EXPECT_TRUE(ReadsBack(vm, held, 7));
    // Up to the number kept, and never beyond the pool's limit.
    EXPECT_EQ(manager.PrepareFrames(100, nullptr), 50);
    EXPECT_EQ(manager.GetPool().GetKeptCommitted(), 150);
    // The blocks of a context take the kept frames first: the pool does not
    // grow for them.
    const int capacity = manager.GetPool().GetCapacity();
    std::vector<int32_t> blocks;
    for (int k = 0; k < 120; ++k)
        blocks.push_back(NewBlock(vm, 100 + k));
    EXPECT_EQ(manager.GetPool().GetCapacity(), capacity);
    EXPECT_EQ(manager.GetPool().GetKeptCommitted(), 30);
    for (int k = 0; k < 120; ++k)
        EXPECT_TRUE(ReadsBack(vm, blocks[k], 100 + k)) << k;
    EXPECT_TRUE(ReadsBack(vm, held, 7));
}

// A picture's blocks dropped and the next picture's taken: with a ceiling
// above the number kept, the frames stay committed in between (no commit,
// no decommit, no growth), and each block reads back what was written into
// it. A shrink of the pool gives back the kept frames beyond its new end
// and the pool's count of committed frames follows; a trim the rest beyond
// the number kept.
TEST(OvkZMemVirtualManager, FramesStayCommittedFromOnePictureToTheNext)
{
    corvane_test::TempFolder folder;
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(400 * 4096);
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 16, &alloc), kOvkOk);
    manager.SetAutoExpandStep(16);
    manager.SetAutoExpandLimit(300);
    manager.SetKeepCommitted(20);
    manager.SetKeepCeiling(300);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(64, folder.File("k").c_str(), nullptr, 64, 400);
    ASSERT_NE(vm, nullptr);
    const OvkZBlockPool& pool = manager.GetPool();
    int64_t commits = 0, decommits = 0;
    int capacity = 0;
    for (int picture = 0; picture < 4; ++picture) {
        std::vector<int32_t> blocks;
        for (int k = 0; k < 150; ++k)
            blocks.push_back(NewBlock(vm, 1000 * picture + k));
        for (int k = 0; k < 150; ++k)
            EXPECT_TRUE(ReadsBack(vm, blocks[k], 1000 * picture + k)) << picture << " " << k;
        if (picture == 0) {
            commits = pool.GetCommits();
            decommits = pool.GetDecommits();
            capacity = pool.GetCapacity();
        }
        EXPECT_EQ(pool.GetCommits(), commits) << picture;
        EXPECT_EQ(pool.GetCapacity(), capacity) << picture;
        EXPECT_EQ(vm->FreeMany(blocks.data(), 150), kOvkOk);
        EXPECT_EQ(pool.GetDecommits(), decommits) << picture;
        EXPECT_EQ(pool.GetKeptCommitted(), 150) << picture;
    }
    EXPECT_EQ(manager.ModifyRealMem(100), 0);
    EXPECT_LE(pool.GetKeptCommitted(), 100);
    EXPECT_GE(pool.GetKeptCommitted(), 20);
    EXPECT_LE(pool.GetCommitted(), 100);
    EXPECT_EQ(pool.GetUsed(), 0);
    (void)manager.TrimKept();  // starts an interval
    EXPECT_GT(manager.TrimKept(), 0);
    EXPECT_EQ(pool.GetKeptCommitted(), 20);
    const int32_t last = NewBlock(vm, 77);
    EXPECT_TRUE(ReadsBack(vm, last, 77));
}

// A lock leaves a block where it is in the resident list when it went to
// the head less than a sixteenth of the pool's frames ago (a pool of 4,096
// frames or more); one further back moves to the head. A smaller pool keeps
// the exact order: every lock moves its block.
TEST(OvkZMemVirtualManager, ALockMovesOnlyABlockFarFromTheHead)
{
    struct Case {
        int frames;
        int64_t movesNear;  // after a lock of the block 100 places back
    };
    const Case kCases[] = {{4096, 0}, {4095, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.frames);
        corvane_test::TempFolder folder;
        OvkYMemAlloc alloc;
        alloc.SetReserveFactor(-1.0);
        alloc.SetReserveLimit(static_cast<size_t>(c.frames + 1) * 4096);
        OvkZMemVirtualManager manager;
        ASSERT_EQ(manager.Init(4096, c.frames, &alloc), kOvkOk);
        OvkZMemVirtual* vm = manager.CreateMemVirtual(512, folder.File("s").c_str(), nullptr, 0, 512);
        ASSERT_NE(vm, nullptr);
        std::vector<int32_t> blocks;
        for (int k = 0; k < 300; ++k)
            blocks.push_back(NewBlock(vm, k));
        const auto movesFor = [&](int32_t block) {
            const int64_t before = manager.GetCounters().touches;
            EXPECT_NE(vm->LockRead(block), nullptr);
            EXPECT_EQ(vm->UnlockRead(block), kOvkOk);
            return manager.GetCounters().touches - before;
        };
        EXPECT_EQ(movesFor(blocks[299]), 0);  // the head
        EXPECT_EQ(movesFor(blocks[199]), c.movesNear);
        EXPECT_EQ(movesFor(blocks[0]), 1);  // 300 places back
        EXPECT_EQ(movesFor(blocks[0]), 0);  // at the head now
        for (int k = 0; k < 300; ++k)
            EXPECT_TRUE(ReadsBack(vm, blocks[k], k)) << k;
    }
}

// A preparation beside threads that take and give back blocks: every block
// reads back what its thread wrote, and no frame is handed out twice.
TEST(OvkZMemVirtualManager, APreparationBesideWorkingThreads)
{
    corvane_test::TempFolder folder;
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(3000 * 4096);
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 16, &alloc), kOvkOk);
    manager.SetAutoExpandStep(32);
    manager.SetAutoExpandLimit(2500);
    manager.SetKeepCommitted(1500);
    OvkZMemVirtual* vm = manager.CreateMemVirtual(64, folder.File("t").c_str(), nullptr, 64, 4000);
    ASSERT_NE(vm, nullptr);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&, t]() {
            for (int round = 0; round < 6; ++round) {
                std::vector<int32_t> mine;
                for (int k = 0; k < 150; ++k) {
                    int32_t i = vm->Alloc();
                    if (i < 0 || !WritePattern(vm, &i, 1000 * t + k)) {
                        ++wrong;
                        continue;
                    }
                    mine.push_back(i);
                }
                for (size_t k = 0; k < mine.size(); ++k)
                    if (!ReadsBack(vm, mine[k], 1000 * t + static_cast<uint32_t>(k)))
                        ++wrong;
                for (int32_t i : mine)
                    (void)vm->Free(i);
            }
        });
    const int prepared = manager.PrepareFrames(1500, nullptr);
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(prepared, 0);
    EXPECT_LE(manager.GetPool().GetKeptCommitted(), 1500);
    EXPECT_EQ(manager.GetPool().GetUsed(), 0);
}

// Several threads allocate, write, share, lock, read, swap out and free
// blocks of two contexts under a budget of a few frames. Every block must
// read back what its owner wrote, through every eviction, page-file transfer
// (run with the locks let go) and copy on write.
void RunThreadsUnderATightBudget(bool win32File)
{
    corvane_test::TempFolder folder;
    OvkYMemAlloc alloc;
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(64 * 4096);
    OvkYTccbFileIO files[2];  // outlive the manager's contexts
    OvkZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(4096, 12, &alloc), kOvkOk);
    OvkZMemVirtual* contexts[2];
    for (int c = 0; c < 2; ++c) {
        const std::string base = folder.File("DefaultTCCBSection000" + std::to_string(c));
        contexts[c] = manager.CreateMemVirtual(16, base.c_str(), win32File ? &files[c] : nullptr, 16, 4096);
        ASSERT_NE(contexts[c], nullptr);
    }

    struct Item {
        OvkZMemVirtual* vm;
        int32_t block;
        uint32_t seed;
    };
    std::mutex mailboxLock;  // guards mailbox: shared blocks passed between threads
    std::vector<Item> mailbox;
    const int kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::vector<long> operations(kThreads, 0);
    const ULONGLONG deadline = GetTickCount64() + 2500;

    auto worker = [&](int t) {
        uint32_t rng = 0x9E3779B9u * (t + 1);
        auto next = [&rng]() {
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            return rng;
        };
        uint32_t serial = static_cast<uint32_t>(t) << 24;
        std::vector<Item> mine;
        auto fail = [&](const char* what, const Item& item) {
            if (failures[t].empty())
                failures[t] = std::string(what) + " block " + std::to_string(item.block);
        };
        while (GetTickCount64() < deadline && failures[t].empty()) {
            ++operations[t];
            const uint32_t op = next() % 100;
            if (mine.size() < 8 && (op < 25 || mine.empty()) && next() % 3 == 0) {
                // Two new blocks taken at once for writing, one to be
                // overwritten whole, the other given in zeros.
                OvkZMemVirtual* vm = contexts[next() % 2];
                const bool whole[2] = {true, false};
                int32_t blocks[2];
                uint8_t* frames[2];
                const int made = vm->AllocWrite(2, whole, blocks, frames);
                if (made < 1) {
                    fail("alloc write", Item{vm, -1, 0});
                    break;
                }
                for (int i = 0; i < made; ++i) {
                    Item item{vm, blocks[i], ++serial};
                    if (i == 1 && !vm_test::IsZero(frames[i]))
                        fail("a cleared block", item);
                    vm_test::Fill(frames[i], item.seed);
                    if (vm->UnlockWrite(&item.block, frames[i], true) != kOvkOk || item.block != blocks[i])
                        fail("unlock of a new block", item);
                    mine.push_back(item);
                }
                continue;
            }
            if (mine.size() < 8 && (op < 25 || mine.empty())) {
                Item item{contexts[next() % 2], 0, ++serial};
                item.block = item.vm->Alloc();
                if (item.block < 0) {
                    fail("alloc", item);
                    break;
                }
                if (!WritePattern(item.vm, &item.block, item.seed))
                    fail("first write", item);
                mine.push_back(item);
                continue;
            }
            const size_t k = next() % mine.size();
            Item& item = mine[k];
            if (op < 55) {
                if (!ReadsBack(item.vm, item.block, item.seed))
                    fail("read back", item);
            } else if (op < 70) {
                item.seed = ++serial;
                if (!WritePattern(item.vm, &item.block, item.seed))
                    fail("rewrite", item);
            } else if (op < 73) {
                // Blocks written out by another path than eviction.
                (void)item.vm->SwapOut(2);
                if (!ReadsBack(item.vm, item.block, item.seed))
                    fail("read after swap out", item);
            } else if (op < 75) {
                // A write lock given up unmodified changes nothing.
                uint8_t* p = item.vm->LockWrite(item.block);
                if (!p || item.vm->UnlockWrite(&item.block, p, false) != kOvkOk)
                    fail("unmodified write", item);
            } else if (op < 85) {
                // Share the block with another thread (or with ourselves).
                std::lock_guard<std::mutex> g(mailboxLock);
                if (mailbox.size() >= 8)
                    continue;
                if (item.vm->DupBlock(item.block) != item.block) {
                    fail("dup", item);
                } else {
                    mailbox.push_back(item);
                }
            } else if (op < 92) {
                std::lock_guard<std::mutex> g(mailboxLock);
                if (!mailbox.empty() && mine.size() < 12) {
                    mine.push_back(mailbox.back());
                    mailbox.pop_back();
                }
            } else {
                if (!ReadsBack(item.vm, item.block, item.seed))
                    fail("read before free", item);
                if (item.vm->Free(item.block) != kOvkOk)
                    fail("free", item);
                mine.erase(mine.begin() + k);
            }
        }
        for (const Item& item : mine) {
            if (!ReadsBack(item.vm, item.block, item.seed))
                fail("final read back", item);
            if (item.vm->Free(item.block) != kOvkOk)
                fail("final free", item);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& th : threads)
        th.join();
    for (const Item& item : mailbox) {
        EXPECT_TRUE(ReadsBack(item.vm, item.block, item.seed)) << item.block;
        EXPECT_EQ(item.vm->Free(item.block), kOvkOk);
    }
    long total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
        EXPECT_GT(operations[t], 50) << "thread " << t;
        total += operations[t];
    }
    for (OvkZMemVirtual* vm : contexts) {
        EXPECT_EQ(vm->GetUsed(), 0);
        EXPECT_EQ(vm->GetDirty(), 0);
        EXPECT_GT(vm->GetCount(), 0);
    }
    EXPECT_EQ(manager.GetResidentCount(), 0);
    EXPECT_EQ(manager.GetPool().GetUsed(), 0);
    ::testing::Test::RecordProperty(win32File ? "operations, Win32 page file" : "operations, portable page file",
                                    static_cast<int>(total));
}

TEST(OvkZMemVirtualManager, ThreadsUnderATightBudgetReadBackWhatTheyWrote)
{
    RunThreadsUnderATightBudget(true);
}

TEST(OvkZMemVirtualManager, ThreadsOverThePortablePageFileReadBackWhatTheyWrote)
{
    RunThreadsUnderATightBudget(false);
}

}  // namespace ovkz_mem_virtual_manager_test
}  // namespace
