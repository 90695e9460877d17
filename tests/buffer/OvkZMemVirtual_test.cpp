#include "OvkZMemVirtual.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "OvkZKeyTable.h"
#include "TestSupport.h"
#include "VmTestSupport.h"

using corvane_test::PathExists;
using vm_test::Fill;
using vm_test::Holds;
using vm_test::ReadsBack;
using vm_test::WritePattern;

namespace {
namespace ovkz_mem_virtual_test {

// A manager with a few frames and one context on a swap file in a fresh
// folder: the Win32 page file of type PageFile, or the portable one.
template <class PageFile> struct VmOver {
    explicit VmOver(int frames, bool win32File = true, int initial = 8, int step = 8, int maximum = 64)
    {
        base = folder.File("DefaultTCCBSection0000");
        EXPECT_EQ(manager.Init(4096, frames, nullptr), kOvkOk);
        vm = manager.CreateMemVirtual(initial, base.c_str(), win32File ? &file : nullptr, step, maximum);
        EXPECT_NE(vm, nullptr);
    }
    int32_t NewBlock(uint32_t seed)
    {
        int32_t i = vm->Alloc();
        EXPECT_GE(i, 0);
        EXPECT_TRUE(WritePattern(vm, &i, seed));
        return i;
    }

    corvane_test::TempFolder folder;
    PageFile file;  // outlives the manager's contexts
    OvkZMemVirtualManager manager;
    OvkZMemVirtual* vm = nullptr;
    std::string base;
};
using Vm = VmOver<vm_test::FaultyFileIO>;

TEST(OvkZMemVirtual, OneFrameSwapsTwoBlocksThroughTheVm0File)
{
    for (bool win32 : {false, true}) {
        SCOPED_TRACE(win32 ? "win32 page file" : "portable page file");
        Vm t(1, win32);
        EXPECT_TRUE(PathExists(t.base + ".vm0"));
        const int32_t a = t.NewBlock(101);
        const int32_t b = t.NewBlock(202);  // evicts a: written to its place in ".vm0"
        EXPECT_FALSE(t.vm->IsResident(a));
        EXPECT_EQ(t.vm->GetState(a), OvkZMemVirtualHandle::kClean);
        EXPECT_EQ(t.vm->GetState(b), OvkZMemVirtualHandle::kDirty);
        EXPECT_EQ(t.manager.GetResidentCount(), 1);
        if (!win32) {
            // The portable page file shares its file: block a sits at a x 4,096, no header.
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(corvane_test::ReadWholeFile(t.base + ".vm0", &bytes));
            ASSERT_EQ(bytes.size(), 8u * 4096);
            EXPECT_TRUE(Holds(bytes.data() + a * 4096, 101));
        }
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(ReadsBack(t.vm, a, 101)) << round;
            EXPECT_TRUE(ReadsBack(t.vm, b, 202)) << round;
        }
        EXPECT_EQ(t.vm->GetState(a), OvkZMemVirtualHandle::kClean);
        EXPECT_EQ(t.vm->GetState(b), OvkZMemVirtualHandle::kClean);
        EXPECT_EQ(t.vm->GetDirty(), 0);
    }
}

TEST(OvkZMemVirtual, AFreshBlockNeverShowsAnotherBlocksBytes)
{
    Vm t(1, true, 2, 0, 2);
    const int32_t a = t.NewBlock(7);
    const int32_t b = t.vm->Alloc();
    const uint8_t* p = t.vm->LockRead(b);  // takes a's frame
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(vm_test::IsZero(p));
    EXPECT_EQ(t.vm->UnlockRead(b), kOvkOk);

    // A freed entry taken again does not read the page file's old bytes.
    EXPECT_EQ(t.vm->Free(a), kOvkOk);
    const int32_t again = t.vm->Alloc();
    ASSERT_EQ(again, a);
    p = t.vm->LockRead(again);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(vm_test::IsZero(p));
    EXPECT_EQ(t.vm->UnlockRead(again), kOvkOk);
    EXPECT_EQ(t.vm->ReadBlock(again), kOvkOk);  // unwritten: zeros, not the page file
    EXPECT_TRUE(vm_test::IsZero(t.vm->LockRead(again)));
    EXPECT_EQ(t.vm->UnlockRead(again), kOvkOk);
}

TEST(OvkZMemVirtual, WritingASharedBlockCopiesIt)
{
    Vm t(4);
    const int32_t a = t.NewBlock(11);
    EXPECT_EQ(t.vm->DupBlock(a), a);
    EXPECT_EQ(t.vm->GetRefCount(a), 2);
    const uint8_t* own = t.vm->LockRead(a);
    ASSERT_EQ(t.vm->UnlockRead(a), kOvkOk);

    const int usedBefore = t.manager.GetPool().GetUsed();
    uint8_t* w = t.vm->LockWrite(a);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, own);
    EXPECT_TRUE(Holds(w, 11));  // a copy of the block
    EXPECT_EQ(t.manager.GetPool().GetUsed(), usedBefore + 1);
    Fill(w, 12);
    int32_t index = a;
    ASSERT_EQ(t.vm->UnlockWrite(&index, w, true), kOvkOk);
    EXPECT_NE(index, a);
    EXPECT_EQ(t.vm->GetRefCount(a), 1);
    EXPECT_EQ(t.vm->GetRefCount(index), 1);
    EXPECT_TRUE(ReadsBack(t.vm, a, 11));
    EXPECT_TRUE(ReadsBack(t.vm, index, 12));

    // Not modified: the private frame goes back, nothing changes.
    EXPECT_EQ(t.vm->DupBlock(a), a);
    w = t.vm->LockWrite(a, true);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(vm_test::IsZero(w));  // no copy: a clean frame, not stale bytes
    const int usedLocked = t.manager.GetPool().GetUsed();
    int32_t same = a;
    ASSERT_EQ(t.vm->UnlockWrite(&same, w, false), kOvkOk);
    EXPECT_EQ(same, a);
    EXPECT_EQ(t.manager.GetPool().GetUsed(), usedLocked - 1);
    EXPECT_EQ(t.vm->GetRefCount(a), 2);
    EXPECT_TRUE(ReadsBack(t.vm, a, 11));
}

TEST(OvkZMemVirtual, ASharingThatEndsDuringAWriteKeepsTheBytes)
{
    Vm t(4);
    const int32_t a = t.NewBlock(21);
    ASSERT_EQ(t.vm->DupBlock(a), a);
    uint8_t* w = t.vm->LockWrite(a);  // a private frame
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(t.vm->Free(a), kOvkOk);  // the other owner lets go meanwhile
    Fill(w, 22);
    int32_t index = a;
    ASSERT_EQ(t.vm->UnlockWrite(&index, w, true), kOvkOk);
    EXPECT_EQ(index, a);
    EXPECT_EQ(t.vm->GetUsed(), 1);
    EXPECT_TRUE(ReadsBack(t.vm, a, 22));
    EXPECT_EQ(t.manager.GetPool().GetUsed(), 1);  // the private frame went back
}

TEST(OvkZMemVirtual, UnlockWriteNeedsAWriteLock)
{
    Vm t(2);
    int32_t a = t.NewBlock(1);
    ASSERT_NE(t.vm->LockRead(a), nullptr);
    EXPECT_EQ(t.vm->UnlockWrite(&a, nullptr, true), kOvkErrVmBadBlock);
    EXPECT_EQ(t.vm->UnlockRead(a), kOvkOk);
    EXPECT_EQ(t.vm->UnlockRead(a), kOvkErrVmBadBlock);  // not locked
    EXPECT_EQ(t.vm->UnlockWrite(nullptr, nullptr, false), kOvkErrVmBadBlock);
    // A frame that is not one of the pool's is refused.
    uint8_t* w = t.vm->LockWrite(a);
    ASSERT_EQ(t.vm->DupBlock(a), a);
    uint8_t stranger[4096];
    EXPECT_EQ(t.vm->UnlockWrite(&a, stranger, true), kOvkErrVmBadBlock);
    EXPECT_EQ(t.vm->UnlockWrite(&a, w, false), kOvkOk);
}

TEST(OvkZMemVirtual, BadIndicesAreRefused)
{
    Vm t(2, true, 4, 0, 4);
    const int32_t used = t.NewBlock(3);
    const int32_t freeEntry = used + 1;
    for (int32_t index : {-1, 4, 1000, freeEntry}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(t.vm->DupBlock(index), kOvkErrVmBadBlock);
        EXPECT_EQ(t.vm->Free(index), kOvkErrVmBadBlock);
        EXPECT_EQ(t.vm->UnlockRead(index), kOvkErrVmBadBlock);
        EXPECT_EQ(t.vm->ReadBlock(index), kOvkErrVmBadBlock);
        EXPECT_EQ(t.vm->WriteBlock(index), kOvkErrVmBadBlock);
        EXPECT_EQ(t.vm->SetBlockClass(index, 2), kOvkErrVmBadBlock);
        EXPECT_EQ(t.vm->LockRead(index), nullptr);
        EXPECT_EQ(t.vm->LockWrite(index), nullptr);
        EXPECT_EQ(t.vm->GetCheckSum(index, true, true), 0u);
        EXPECT_EQ(t.vm->GetBlockClass(index), 0);
        int32_t i = index;
        EXPECT_EQ(t.vm->UnlockWrite(&i, nullptr, true), kOvkErrVmBadBlock);
    }
    EXPECT_EQ(t.vm->Unify(used, -1, true), kOvkErrVmBadBlock);
    EXPECT_EQ(t.vm->Unify(4, used, true), kOvkErrVmBadBlock);
    // The block's own states: WriteBlock of a clean block, of a locked one.
    EXPECT_EQ(t.vm->WriteBlock(used), kOvkOk);
    EXPECT_EQ(t.vm->WriteBlock(used), kOvkErrVmNotDirty);
    int32_t i = used;
    ASSERT_TRUE(WritePattern(t.vm, &i, 4));
    ASSERT_NE(t.vm->LockRead(used), nullptr);
    EXPECT_EQ(t.vm->WriteBlock(used), kOvkErrVmLocked);
    EXPECT_EQ(t.vm->ReadBlock(used), kOvkErrVmLocked);
    EXPECT_EQ(t.vm->UnlockRead(used), kOvkOk);
    EXPECT_EQ(t.vm->SetBlockClass(used, 3), kOvkOk);
    EXPECT_EQ(t.vm->GetBlockClass(used), 3);
    ASSERT_TRUE(WritePattern(t.vm, &i, 5));
    EXPECT_EQ(t.vm->GetBlockClass(used), 0);  // a modified block is unclassified again
}

TEST(OvkZMemVirtual, AllocGrowsThePageFileByStepsUpToTheMaximum)
{
    Vm t(2, true, 2, 3, 6);
    std::vector<int32_t> blocks;
    for (int k = 0; k < 6; ++k) {
        blocks.push_back(t.vm->Alloc());
        ASSERT_GE(blocks.back(), 0) << k;
        const uint64_t expected = (k < 2 ? 2 : k < 5 ? 5 : 6) * 4096u;
        EXPECT_EQ(t.file.GetSize(), expected) << k;
    }
    EXPECT_EQ(t.vm->GetCount(), 6);
    EXPECT_EQ(t.vm->Alloc(), kOvkErrVmNoBlock);
    EXPECT_EQ(t.vm->Free(blocks[3]), kOvkOk);
    EXPECT_EQ(t.vm->Alloc(), blocks[3]);

    Vm fixed(2, true, 2, 0, 2);
    EXPECT_GE(fixed.vm->Alloc(), 0);
    EXPECT_GE(fixed.vm->Alloc(), 0);
    EXPECT_EQ(fixed.vm->Alloc(), kOvkErrVmNoBlock);

    // A page file that cannot be lengthened (a full disk) gives -10316.
    Vm full(2, true, 1, 4, 8);
    EXPECT_GE(full.vm->Alloc(), 0);
    full.file.failLength = true;
    EXPECT_EQ(full.vm->Alloc(), kOvkErrVmNoBlock);
    full.file.failLength = false;
    EXPECT_GE(full.vm->Alloc(), 0);
}

TEST(OvkZMemVirtual, CheckSumIsTheXorOfTheWordsWithZeroAsOne)
{
    Vm t(1);
    const int32_t fresh = t.vm->Alloc();
    EXPECT_EQ(t.vm->GetCheckSum(fresh, true, false), 0u);  // not resident, no load
    EXPECT_EQ(t.vm->GetCheckSum(fresh, true, true), 1u);   // zeros
    const int32_t a = t.NewBlock(55);
    uint32_t expected = 0;
    for (int k = 0; k < 1024; ++k)
        expected ^= vm_test::PatternWord(55, k);
    EXPECT_EQ(t.vm->GetCheckSum(a, false, false), 0u);  // not computed yet
    EXPECT_EQ(t.vm->GetCheckSum(a, true, false), expected);
    EXPECT_EQ(t.vm->GetCheckSum(a, false, false), expected);  // cached
    int32_t i = a;
    ASSERT_TRUE(WritePattern(t.vm, &i, 56));
    EXPECT_EQ(t.vm->GetCheckSum(a, false, false), 0u);  // dropped by the change
    // A block whose words cancel out sums to 1, not to "none".
    uint8_t* w = t.vm->LockWrite(a);
    ASSERT_NE(w, nullptr);
    memset(w, 0, 4096);
    w[0] = w[4] = 0x80;
    ASSERT_EQ(t.vm->UnlockWrite(&i, w, true), kOvkOk);
    EXPECT_EQ(t.vm->GetCheckSum(a, true, true), 1u);
}

TEST(OvkZMemVirtual, UnifyKeepsOneOfTwoIdenticalBlocks)
{
    Vm t(4);
    const int32_t a = t.NewBlock(31);
    const int32_t b = t.NewBlock(31);
    const int32_t c = t.NewBlock(32);
    EXPECT_EQ(t.vm->Unify(a, a, false), a);
    EXPECT_EQ(t.vm->Unify(a, c, true), kOvkErrVmDiffer);
    EXPECT_EQ(t.vm->GetRefCount(a), 1);
    EXPECT_EQ(t.vm->GetRefCount(c), 1);

    OvkZKeyTable table;
    ASSERT_EQ(table.Add(a, 1000), 0);
    EXPECT_EQ(t.vm->Unify(a, b, false, &table), b);  // equal counts: b is kept
    EXPECT_EQ(t.vm->GetRefCount(a), 0);
    EXPECT_EQ(t.vm->GetRefCount(b), 2);
    int32_t value = 0;
    EXPECT_EQ(table.Find(b, &value), 0);
    EXPECT_EQ(value, 1000);
    EXPECT_TRUE(ReadsBack(t.vm, b, 31));

    // The one with more references is kept.
    const int32_t d = t.NewBlock(31);
    EXPECT_EQ(t.vm->Unify(b, d, false), b);
    EXPECT_EQ(t.vm->GetRefCount(b), 3);

    // Unwritten blocks cannot be unified even though both read as zeros.
    const int32_t e = t.vm->Alloc();
    const int32_t f = t.vm->Alloc();
    EXPECT_EQ(t.vm->Unify(e, f, true), kOvkErrVmBadBlock);
}

TEST(OvkZMemVirtual, UnifyWithoutLoadNeedsBothResident)
{
    Vm t(1);
    const int32_t a = t.NewBlock(41);
    const int32_t b = t.NewBlock(41);  // a is now out
    EXPECT_EQ(t.vm->GetCheckSum(b, true, false) != 0, true);
    EXPECT_EQ(t.vm->Unify(a, b, false), kOvkErrVmDiffer);
    // With load and one frame the two cannot be held together either.
    EXPECT_EQ(t.vm->Unify(a, b, true), kOvkErrVmDiffer);
    EXPECT_EQ(t.vm->GetRefCount(a), 1);
    EXPECT_EQ(t.vm->GetRefCount(b), 1);

    Vm two(2);
    const int32_t c = two.NewBlock(42);
    const int32_t d = two.NewBlock(42);
    const int32_t e = two.NewBlock(43);  // evicts c
    (void)e;
    EXPECT_EQ(two.vm->Unify(c, d, false), kOvkErrVmDiffer);
    EXPECT_EQ(two.vm->Unify(c, d, true), d);
}

TEST(OvkZMemVirtual, LockedBlocksAreNeverEvicted)
{
    Vm t(2);
    const int32_t a = t.NewBlock(1);
    const int32_t b = t.NewBlock(2);
    const int32_t c = t.NewBlock(3);  // evicts a
    ASSERT_NE(t.vm->LockRead(b), nullptr);
    ASSERT_NE(t.vm->LockWrite(c), nullptr);
    EXPECT_EQ(t.vm->LockRead(a), nullptr);
    EXPECT_EQ(t.vm->LockWrite(a), nullptr);
    EXPECT_FALSE(t.vm->IsResident(a));
    EXPECT_EQ(t.vm->GetLockCount(a), 0);
    // A shared block whose private frame cannot be had is left as it was.
    ASSERT_EQ(t.vm->DupBlock(b), b);
    EXPECT_EQ(t.vm->LockWrite(b), nullptr);
    EXPECT_EQ(t.vm->GetLockCount(b), 1);
    EXPECT_TRUE(t.vm->IsResident(b));
    EXPECT_EQ(t.vm->UnlockRead(b), kOvkOk);
    EXPECT_TRUE(ReadsBack(t.vm, a, 1));  // b goes; c stays locked
    EXPECT_TRUE(t.vm->IsResident(c));
    int32_t i = c;
    EXPECT_EQ(t.vm->UnlockWrite(&i, t.vm->LockRead(c), false), kOvkOk);
    EXPECT_EQ(t.vm->UnlockRead(c), kOvkOk);
}

// New blocks taken at once for writing: each locked and resident with a
// frame of its own; the ones to be overwritten whole come as the pool gives
// them, the others in zeros even when the frame held a freed block's bytes;
// when entries or frames run out, the first ones are made and nothing else
// is kept.
TEST(OvkZMemVirtual, AllocWriteGivesLockedBlocksAndClearsThoseNotOverwrittenWhole)
{
    Vm t(4, true, 8, 0, 8);
    t.manager.SetKeepCommitted(4);
    int32_t old[3];
    for (int32_t& b : old)
        b = t.NewBlock(9);
    for (int32_t b : old)
        ASSERT_EQ(t.vm->Free(b), kOvkOk);  // three frames kept, holding seed 9's bytes
    const bool whole[] = {true, false, true};
    int32_t blocks[3] = {-1, -1, -1};
    uint8_t* frames[3] = {};
    ASSERT_EQ(t.vm->AllocWrite(3, whole, blocks, frames), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(blocks[i], 0);
        EXPECT_EQ(t.vm->GetLockCount(blocks[i]), 1) << i;
        EXPECT_TRUE(t.vm->IsResident(blocks[i])) << i;
        EXPECT_EQ(t.vm->GetRefCount(blocks[i]), 1) << i;
        for (int k = 0; k < i; ++k)
            EXPECT_NE(blocks[i], blocks[k]);
    }
    EXPECT_TRUE(vm_test::IsZero(frames[1]));
    Fill(frames[0], 21);
    Fill(frames[2], 23);
    for (int i : {0, 2}) {
        int32_t b = blocks[i];
        EXPECT_EQ(t.vm->UnlockWrite(&b, frames[i], true), kOvkOk);
        EXPECT_EQ(b, blocks[i]);
        EXPECT_EQ(t.vm->GetState(b), OvkZMemVirtualHandle::kDirty);
    }
    int32_t b1 = blocks[1];
    EXPECT_EQ(t.vm->UnlockWrite(&b1, frames[1], false), kOvkOk);
    EXPECT_TRUE(ReadsBack(t.vm, blocks[0], 21));
    EXPECT_TRUE(ReadsBack(t.vm, blocks[2], 23));
    const uint8_t* p = t.vm->LockRead(blocks[1]);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(vm_test::IsZero(p));
    EXPECT_EQ(t.vm->UnlockRead(blocks[1]), kOvkOk);

    // Five entries of eight in use: three of six made; all four frames
    // locked: none made.
    const int32_t extra[] = {t.vm->Alloc(), t.vm->Alloc()};
    int32_t more[6];
    uint8_t* moreFrames[6];
    EXPECT_EQ(t.vm->AllocWrite(6, nullptr, more, moreFrames), 3);
    EXPECT_EQ(t.vm->GetUsed(), 8);
    EXPECT_EQ(t.manager.GetResidentCount(), t.manager.GetPool().GetUsed());
    int32_t none[1];
    uint8_t* noneFrames[1];
    for (int i = 0; i < 3; ++i) {
        int32_t b = more[i];
        EXPECT_TRUE(vm_test::IsZero(moreFrames[i])) << i;
        EXPECT_EQ(t.vm->UnlockWrite(&b, moreFrames[i], false), kOvkOk);
        EXPECT_EQ(t.vm->Free(more[i]), kOvkOk);
    }
    EXPECT_EQ(t.vm->Free(extra[0]), kOvkOk);
    EXPECT_EQ(t.vm->Free(extra[1]), kOvkOk);
    uint8_t* locked[4] = {};
    for (int i = 0; i < 3; ++i)
        locked[i] = t.vm->LockWrite(blocks[i]);
    const int32_t fourth = t.vm->Alloc();
    locked[3] = t.vm->LockWrite(fourth);
    for (uint8_t* f : locked)
        ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.vm->AllocWrite(1, nullptr, none, noneFrames), 0);
    EXPECT_EQ(t.vm->GetUsed(), 4);
    EXPECT_EQ(t.vm->AllocWrite(0, nullptr, none, noneFrames), 0);
    EXPECT_EQ(t.vm->AllocWrite(1, nullptr, nullptr, noneFrames), 0);
    for (int i = 0; i < 3; ++i) {
        int32_t b = blocks[i];
        EXPECT_EQ(t.vm->UnlockWrite(&b, locked[i], false), kOvkOk);
    }
    int32_t b4 = fourth;
    EXPECT_EQ(t.vm->UnlockWrite(&b4, locked[3], false), kOvkOk);
}

TEST(OvkZMemVirtual, AFailedReadIsReportedNotAnsweredWithStaleBytes)
{
    Vm t(1);
    const int32_t a = t.NewBlock(61);
    const int32_t b = t.NewBlock(62);  // a is written out
    t.file.failRead = true;
    EXPECT_EQ(t.vm->LockRead(a), nullptr);
    EXPECT_EQ(t.vm->LockWrite(a), nullptr);
    EXPECT_FALSE(t.vm->IsResident(a));
    EXPECT_EQ(t.vm->GetLockCount(a), 0);
    EXPECT_EQ(t.vm->GetState(a), OvkZMemVirtualHandle::kClean);
    EXPECT_EQ(t.manager.GetPool().GetUsed(), 0);  // the frame went back
    EXPECT_EQ(t.vm->GetCheckSum(a, true, true), 0u);
    t.file.failRead = false;
    EXPECT_TRUE(ReadsBack(t.vm, a, 61));
    EXPECT_TRUE(ReadsBack(t.vm, b, 62));
}

TEST(OvkZMemVirtual, AFailedWriteKeepsTheBlockDirtyAndResident)
{
    Vm t(1);
    const int32_t a = t.NewBlock(71);
    const int32_t b = t.vm->Alloc();
    t.file.failWrite = true;
    EXPECT_EQ(t.vm->LockRead(b), nullptr);
    EXPECT_TRUE(t.vm->IsResident(a));
    EXPECT_EQ(t.vm->GetState(a), OvkZMemVirtualHandle::kDirty);
    EXPECT_EQ(t.vm->WriteBlock(a), kOvkErrVmWrite);
    EXPECT_EQ(t.vm->SwapOut(-1), 1);
    EXPECT_EQ(t.vm->GetDirty(), 1);
    t.file.failWrite = false;
    ASSERT_NE(t.vm->LockRead(b), nullptr);
    EXPECT_EQ(t.vm->UnlockRead(b), kOvkOk);
    EXPECT_FALSE(t.vm->IsResident(a));
    EXPECT_EQ(t.vm->GetState(a), OvkZMemVirtualHandle::kClean);
    EXPECT_TRUE(ReadsBack(t.vm, a, 71));
}

TEST(OvkZMemVirtual, SwapOutWritesDirtyBlocksAndKeepsThemResident)
{
    Vm t(8);
    std::vector<int32_t> blocks;
    for (uint32_t s = 0; s < 5; ++s)
        blocks.push_back(t.NewBlock(s + 80));
    EXPECT_EQ(t.vm->GetDirty(), 5);
    EXPECT_EQ(t.vm->SwapOut(0), 0);
    EXPECT_EQ(t.vm->SwapOut(2), 2);
    EXPECT_EQ(t.vm->GetDirty(), 3);
    EXPECT_EQ(t.vm->SwapOut(-1), 3);
    EXPECT_EQ(t.vm->GetDirty(), 0);
    EXPECT_EQ(t.vm->SwapOut(-1), 0);
    for (size_t k = 0; k < blocks.size(); ++k) {
        EXPECT_TRUE(t.vm->IsResident(blocks[k]));
        EXPECT_EQ(t.vm->GetState(blocks[k]), OvkZMemVirtualHandle::kClean);
        EXPECT_EQ(t.vm->ReadBlock(blocks[k]), kOvkOk);  // the page file holds them
        EXPECT_TRUE(ReadsBack(t.vm, blocks[k], static_cast<uint32_t>(k) + 80));
    }
}

// An evicted dirty block takes its dirty neighbours along in one transfer:
// far fewer page-file writes than blocks, every block reads back, and a
// write-locked neighbour is left alone.
TEST(OvkZMemVirtual, EvictionWritesDirtyNeighboursInOneTransfer)
{
    Vm t(4, true, 64, 0, 64);
    std::vector<int32_t> blocks;
    for (uint32_t k = 0; k < 32; ++k)
        blocks.push_back(t.NewBlock(1000 + k));
    EXPECT_LE(t.file.writes, 10);
    for (uint32_t k = 0; k < 32; ++k)
        EXPECT_TRUE(ReadsBack(t.vm, blocks[k], 1000 + k)) << k;

    Vm u(4, true, 64, 0, 64);
    const int32_t a = u.NewBlock(1);
    int32_t b = u.NewBlock(2);
    uint8_t* pinned = u.vm->LockWrite(b);  // dirty and write-locked
    ASSERT_NE(pinned, nullptr);
    (void)u.NewBlock(3);
    (void)u.NewBlock(4);
    (void)u.NewBlock(5);  // evicts a; b must not go with it
    EXPECT_FALSE(u.vm->IsResident(a));
    EXPECT_EQ(u.vm->GetState(b), OvkZMemVirtualHandle::kDirty);
    EXPECT_EQ(u.vm->UnlockWrite(&b, pinned, true), kOvkOk);
    EXPECT_TRUE(ReadsBack(u.vm, a, 1));
    EXPECT_TRUE(ReadsBack(u.vm, b, 2));
}

// A block read from the page file brings the clean blocks after it along in
// one transfer: a pass over swapped-out blocks takes far fewer page-file
// reads than blocks, every block reads back, a resident neighbour keeps its
// newer bytes, and a failed run read leaves nothing resident.
TEST(OvkZMemVirtual, ReadingASwappedBlockBringsItsNeighboursInOneTransfer)
{
    Vm t(32, true, 128, 0, 128);
    std::vector<int32_t> blocks;
    for (uint32_t k = 0; k < 96; ++k)
        blocks.push_back(t.NewBlock(2000 + k));
    t.file.reads = 0;
    for (uint32_t k = 0; k < 64; ++k)  // the first 64 are out
        EXPECT_TRUE(ReadsBack(t.vm, blocks[k], 2000 + k)) << k;
    EXPECT_LE(t.file.reads, 20);
    EXPECT_GE(t.file.reads, 1);

    // A neighbour that is resident and dirty is not read over.
    Vm u(32, true, 128, 0, 128);
    std::vector<int32_t> more;
    for (uint32_t k = 0; k < 80; ++k)
        more.push_back(u.NewBlock(3000 + k));
    ASSERT_FALSE(u.vm->IsResident(more[3]));
    int32_t changed = more[3];
    ASSERT_TRUE(WritePattern(u.vm, &changed, 3999));  // brought in, now dirty
    EXPECT_EQ(u.vm->GetState(changed), OvkZMemVirtualHandle::kDirty);
    EXPECT_TRUE(ReadsBack(u.vm, more[2], 3002));
    EXPECT_TRUE(ReadsBack(u.vm, changed, 3999));
    EXPECT_TRUE(ReadsBack(u.vm, more[4], 3004));

    // A failing run read gives every frame back.
    Vm f(32, true, 128, 0, 128);
    std::vector<int32_t> out;
    for (uint32_t k = 0; k < 80; ++k)
        out.push_back(f.NewBlock(4000 + k));
    const int resident = f.manager.GetResidentCount();
    const int used = f.manager.GetPool().GetUsed();
    f.file.failRead = true;
    EXPECT_EQ(f.vm->LockRead(out[10]), nullptr);
    EXPECT_FALSE(f.vm->IsResident(out[10]));
    EXPECT_FALSE(f.vm->IsResident(out[11]));
    EXPECT_LE(f.manager.GetResidentCount(), resident);
    EXPECT_LE(f.manager.GetPool().GetUsed(), used);
    EXPECT_EQ(f.manager.GetPool().GetUsed(), f.manager.GetResidentCount());
    f.file.failRead = false;
    for (uint32_t k = 0; k < 80; ++k)
        EXPECT_TRUE(ReadsBack(f.vm, out[k], 4000 + k)) << k;
}

TEST(OvkZMemVirtual, FreeReleasesTheFrameAndTheDirtyCount)
{
    Vm t(4);
    const int32_t a = t.NewBlock(1);
    ASSERT_EQ(t.vm->DupBlock(a), a);
    EXPECT_EQ(t.vm->Free(a), kOvkOk);
    EXPECT_TRUE(t.vm->IsResident(a));
    ASSERT_NE(t.vm->LockRead(a), nullptr);  // the last owner frees while locked
    EXPECT_EQ(t.vm->Free(a), kOvkOk);
    EXPECT_FALSE(t.vm->IsResident(a));
    EXPECT_EQ(t.vm->GetDirty(), 0);
    EXPECT_EQ(t.vm->GetUsed(), 0);
    EXPECT_EQ(t.manager.GetResidentCount(), 0);
    EXPECT_EQ(t.manager.GetPool().GetUsed(), 0);
    EXPECT_EQ(t.vm->Free(a), kOvkErrVmBadBlock);
}

TEST(OvkZMemVirtual, FreeManyDropsOneReferenceOfEachAndGivesTheFramesBack)
{
    Vm t(4);
    const int32_t a = t.NewBlock(1), b = t.NewBlock(2), c = t.NewBlock(3);
    ASSERT_EQ(t.vm->DupBlock(b), b);  // b keeps its second owner
    const int32_t blocks[] = {c, a, b};
    EXPECT_EQ(t.vm->FreeMany(blocks, 3), kOvkOk);
    EXPECT_EQ(t.vm->GetUsed(), 1);
    EXPECT_TRUE(t.vm->IsResident(b));
    EXPECT_FALSE(t.vm->IsResident(a));
    EXPECT_EQ(t.vm->GetDirty(), 1);
    EXPECT_EQ(t.manager.GetPool().GetUsed(), 1);
    const int32_t again[] = {b, a, -1};  // b's last reference; a and -1 are bad
    EXPECT_EQ(t.vm->FreeMany(again, 3), kOvkErrVmBadBlock);
    EXPECT_EQ(t.vm->GetUsed(), 0);
    EXPECT_EQ(t.vm->GetDirty(), 0);
    EXPECT_EQ(t.manager.GetResidentCount(), 0);
    EXPECT_EQ(t.manager.GetPool().GetUsed(), 0);
    EXPECT_EQ(t.vm->FreeMany(nullptr, 0), kOvkOk);
    EXPECT_EQ(t.vm->FreeMany(nullptr, 2), kOvkErrVmBadBlock);
}

// A call run on a thread of its own, watched by the test.
class OnThread {
public:
    explicit OnThread(std::function<void()> call)
        : m_thread([this, call] {
              call();
              m_done = true;
          })
    { }
    ~OnThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool EndsWithin(int ms)
    {
        for (int waited = 0; !m_done && waited < ms; ++waited)
            Sleep(1);
        return m_done;
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A manager of a few frames and one context on a page file whose transfers
// can be held at a gate.
struct GatedVm : VmOver<vm_test::GatedFileIO> {
    explicit GatedVm(int frames) : VmOver(frames) { }
    ~GatedVm() { file.open = true; }  // nothing stays held at the gate
};

// While a block is read from the page file, the locks are free: another
// block of the same context can be locked. A second thread that wants the
// block being read waits for that transfer and sees all of its bytes; the
// block has no frame until then.
TEST(OvkZMemVirtual, APageFileReadRunsWithoutTheLocksAndTheBlockWaitsForIt)
{
    GatedVm t(2);
    const int32_t a = t.NewBlock(11);
    const int32_t b = t.NewBlock(12);
    const int32_t c = t.NewBlock(13);  // a goes to the page file
    ASSERT_FALSE(t.vm->IsResident(a));
    ASSERT_NE(t.vm->LockRead(c), nullptr);  // c stays resident
    const int readsBefore = t.file.reads;
    t.file.armRead = true;
    std::atomic<bool> firstOk{false}, secondOk{false}, otherOk{false};
    {
        OnThread first([&] { firstOk = ReadsBack(t.vm, a, 11); });
        ASSERT_TRUE(t.file.WaitAtGate(5000));
        OnThread other([&] { otherOk = ReadsBack(t.vm, c, 13) && t.manager.GetResidentCount() >= 1; });
        EXPECT_TRUE(other.EndsWithin(5000)) << "a lock waited for another block's transfer";
        EXPECT_TRUE(t.vm->IsInTransfer(a));
        EXPECT_FALSE(t.vm->IsResident(a));
        OnThread second([&] { secondOk = ReadsBack(t.vm, a, 11); });
        EXPECT_FALSE(second.EndsWithin(50));
        t.file.open = true;
        EXPECT_TRUE(first.EndsWithin(5000));
        EXPECT_TRUE(second.EndsWithin(5000));
    }
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    EXPECT_TRUE(otherOk);
    EXPECT_EQ(t.file.reads - readsBefore, 1);  // one transfer served both
    EXPECT_FALSE(t.vm->IsInTransfer(a));
    EXPECT_EQ(t.vm->UnlockRead(c), kOvkOk);
    EXPECT_TRUE(ReadsBack(t.vm, b, 12));
    EXPECT_TRUE(ReadsBack(t.vm, a, 11));
}

// While an evicted block (and its dirty neighbour) is written to the page
// file, the locks are free; a thread that wants the block waits for the
// write, and nothing written before or after is lost.
TEST(OvkZMemVirtual, AnEvictionWriteRunsWithoutTheLocksAndTheBlockWaitsForIt)
{
    GatedVm t(3);
    const int32_t a = t.NewBlock(21);
    const int32_t c = t.NewBlock(22);
    const int32_t d = t.NewBlock(23);
    int32_t b = t.vm->Alloc();
    ASSERT_GE(b, 0);
    ASSERT_NE(t.vm->LockRead(d), nullptr);  // d is locked: a and c are the ones to go
    t.file.armWrite = true;
    std::atomic<bool> writerOk{false}, waiterOk{false}, otherOk{false};
    {
        OnThread writer([&] { writerOk = WritePattern(t.vm, &b, 24); });
        ASSERT_TRUE(t.file.WaitAtGate(5000));
        OnThread other([&] { otherOk = ReadsBack(t.vm, d, 23); });
        EXPECT_TRUE(other.EndsWithin(5000)) << "a lock waited for another block's transfer";
        EXPECT_TRUE(t.vm->IsInTransfer(a));
        EXPECT_TRUE(t.vm->IsInTransfer(c));
        EXPECT_TRUE(t.vm->IsResident(a));  // its frame stays until the bytes are out
        EXPECT_EQ(t.vm->GetState(a), OvkZMemVirtualHandle::kDirty);
        OnThread waiter([&] { waiterOk = ReadsBack(t.vm, a, 21); });
        EXPECT_FALSE(waiter.EndsWithin(50));
        t.file.open = true;
        EXPECT_TRUE(writer.EndsWithin(5000));
        EXPECT_TRUE(waiter.EndsWithin(5000));
    }
    EXPECT_TRUE(writerOk);
    EXPECT_TRUE(waiterOk);
    EXPECT_TRUE(otherOk);
    EXPECT_EQ(t.vm->UnlockRead(d), kOvkOk);
    EXPECT_EQ(t.vm->GetState(c), OvkZMemVirtualHandle::kClean);
    EXPECT_TRUE(ReadsBack(t.vm, a, 21));
    EXPECT_TRUE(ReadsBack(t.vm, b, 24));
    EXPECT_TRUE(ReadsBack(t.vm, c, 22));
    EXPECT_TRUE(ReadsBack(t.vm, d, 23));
}

// Every frame belongs to a block being written out (a victim and its dirty
// neighbour, in one run): a thread that needs a frame meanwhile waits for
// the write rather than fail, and then has one of those blocks' frames.
TEST(OvkZMemVirtual, AFrameWantedWhileEveryFrameIsBeingWrittenWaitsForTheWrite)
{
    GatedVm t(2);
    const int32_t a = t.NewBlock(51);
    const int32_t b = t.NewBlock(52);
    const int32_t c = t.vm->Alloc();  // not resident: needs a frame
    ASSERT_GE(c, 0);
    t.file.armWrite = true;
    uint8_t* taken = nullptr;
    std::atomic<bool> readOk{false};
    {
        OnThread evicter([&] { taken = t.manager.AllocRealMem(); });
        ASSERT_TRUE(t.file.WaitAtGate(5000));
        EXPECT_TRUE(t.vm->IsInTransfer(a));
        EXPECT_TRUE(t.vm->IsInTransfer(b));
        OnThread reader([&] {
            const uint8_t* p = t.vm->LockRead(c);
            readOk = p != nullptr && vm_test::IsZero(p) && t.vm->UnlockRead(c) == kOvkOk;
        });
        EXPECT_FALSE(reader.EndsWithin(50)) << "the lock did not wait for the write";
        t.file.open = true;
        EXPECT_TRUE(evicter.EndsWithin(5000));
        EXPECT_TRUE(reader.EndsWithin(5000));
    }
    EXPECT_NE(taken, nullptr);
    EXPECT_TRUE(readOk);
    EXPECT_EQ(t.vm->GetDirty(), 0);
    t.manager.FreeRealMem(taken);
    EXPECT_TRUE(ReadsBack(t.vm, a, 51));
    EXPECT_TRUE(ReadsBack(t.vm, b, 52));
}

// Two threads write a shared block, each into a private copy. The first
// one's search for a frame waits on an eviction write while the second has
// its copy, and then fails (the write fails and nothing else can leave):
// the second writer's lock is still a write lock, and its bytes become a
// block of their own.
TEST(OvkZMemVirtual, AFailedWriteLockOfASharedBlockLeavesAnotherWritersLock)
{
    GatedVm t(3);
    const int32_t d = t.NewBlock(61);  // dirty, least recently used: the first victim
    const int32_t c = t.NewBlock(62);
    ASSERT_EQ(t.vm->WriteBlock(c), kOvkOk);  // clean: the next victim
    int32_t x = t.NewBlock(63);
    ASSERT_EQ(t.vm->DupBlock(x), x);
    ASSERT_EQ(t.manager.GetPool().GetUsed(), 3);
    t.file.armWrite = true;
    t.file.failAtGate = true;
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    {
        OnThread firstWriter([&] { first = t.vm->LockWrite(x); });
        ASSERT_TRUE(t.file.WaitAtGate(5000));
        EXPECT_TRUE(t.vm->IsInTransfer(d));
        second = t.vm->LockWrite(x);  // evicts c
        EXPECT_FALSE(t.vm->IsResident(c));
        t.file.open = true;
        EXPECT_TRUE(firstWriter.EndsWithin(5000));
    }
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(t.vm->GetLockCount(x), 1);
    Fill(second, 64);
    int32_t mine = x;
    EXPECT_EQ(t.vm->UnlockWrite(&mine, second, true), kOvkOk);
    EXPECT_NE(mine, x);
    EXPECT_TRUE(ReadsBack(t.vm, mine, 64));
    EXPECT_EQ(t.vm->GetLockCount(x), 0);
    EXPECT_EQ(t.vm->GetRefCount(x), 1);
    EXPECT_TRUE(ReadsBack(t.vm, x, 63));
    EXPECT_TRUE(ReadsBack(t.vm, c, 62));
    EXPECT_TRUE(ReadsBack(t.vm, d, 61));
}

// A block written out by SwapOut leaves the context's lock free meanwhile;
// freeing its last reference waits for the write.
TEST(OvkZMemVirtual, SwapOutWritesWithoutTheLockAndAFreeWaitsForIt)
{
    GatedVm t(4);
    const int32_t a = t.NewBlock(31);
    t.vm->SwapOut(-1);  // a reaches the page file
    const int32_t b = t.NewBlock(32);
    t.file.armWrite = true;
    std::atomic<int> tried{0};
    std::atomic<bool> freed{false};
    {
        OnThread swapper([&] { tried = t.vm->SwapOut(1); });
        ASSERT_TRUE(t.file.WaitAtGate(5000));
        OnThread other([&] { (void)ReadsBack(t.vm, a, 31); });
        EXPECT_TRUE(other.EndsWithin(5000)) << "a lock waited for another block's transfer";
        OnThread freer([&] { freed = t.vm->Free(b) == kOvkOk; });
        EXPECT_FALSE(freer.EndsWithin(50));
        EXPECT_TRUE(t.vm->IsResident(b));
        t.file.open = true;
        EXPECT_TRUE(swapper.EndsWithin(5000));
        EXPECT_TRUE(freer.EndsWithin(5000));
    }
    EXPECT_EQ(tried, 1);
    EXPECT_TRUE(freed);
    EXPECT_EQ(t.vm->GetUsed(), 1);
    EXPECT_EQ(t.vm->GetDirty(), 0);
    EXPECT_TRUE(ReadsBack(t.vm, a, 31));
}

// Freeing many blocks, one of them in transfer: the frames of the blocks
// freed before it go back to the pool before the wait lets go of the locks.
// Held across the wait they would be neither free nor any block's: a thread
// wanting a frame meanwhile would evict a block for nothing (or grow the
// pool, and a pool that moved would leave them pointing into its old region).
TEST(OvkZMemVirtual, FreeManyGivesItsFramesBackBeforeWaitingForATransfer)
{
    GatedVm t(4);
    const int32_t b = t.NewBlock(41);
    const int32_t c = t.NewBlock(42);
    const int32_t d = t.NewBlock(43);
    t.vm->SwapOut(-1);                 // b, c and d are clean and stay resident
    const int32_t a = t.NewBlock(44);  // the one dirty block
    ASSERT_EQ(t.manager.GetPool().GetUsed(), 4);
    t.file.armWrite = true;
    std::atomic<bool> freed{false};
    int32_t e = -1;
    {
        OnThread swapper([&] { (void)t.vm->SwapOut(1); });
        ASSERT_TRUE(t.file.WaitAtGate(5000));
        ASSERT_TRUE(t.vm->IsInTransfer(a));
        const int32_t blocks[] = {b, c, a};
        OnThread freer([&] { freed = t.vm->FreeMany(blocks, 3) == kOvkOk; });
        for (int waited = 0; t.vm->GetUsed() > 2 && waited < 5000; ++waited)
            Sleep(1);
        ASSERT_EQ(t.vm->GetUsed(), 2);  // b and c are gone, a waits for its write
        EXPECT_FALSE(freer.EndsWithin(20));
        e = t.NewBlock(45);
        EXPECT_EQ(t.manager.GetPool().GetUsed(), t.manager.GetResidentCount());
        EXPECT_TRUE(t.vm->IsResident(d)) << "a block was evicted while frames were free";
        EXPECT_EQ(t.manager.GetPool().GetCapacity(), 4);
        t.file.open = true;
        EXPECT_TRUE(swapper.EndsWithin(5000));
        EXPECT_TRUE(freer.EndsWithin(5000));
    }
    EXPECT_TRUE(freed);
    EXPECT_EQ(t.vm->GetUsed(), 2);
    EXPECT_EQ(t.manager.GetPool().GetUsed(), t.manager.GetResidentCount());
    EXPECT_TRUE(ReadsBack(t.vm, d, 43));
    EXPECT_TRUE(ReadsBack(t.vm, e, 45));
}

}  // namespace ovkz_mem_virtual_test
}  // namespace
