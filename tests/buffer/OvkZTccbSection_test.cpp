/*
 * Checks a section's ordered list of buffers and the manager that makes and deletes sections. Most
 * tests start from a fixture holding one section and its virtual memory, change the list, then
 * compare it with an expected order and compare the block use with an expected count. Pictures are
 * written and read back from a seed, so a tile wrongly shared or lost shows up as wrong pixels.
 * The last two tests run creation, copying and deletion on several threads at once and judge the
 * result after joining them.
 */
#include "OvkZTccbSection.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

#include "TccbTestSupport.h"

using tccb_test::PixelOf;
using tccb_test::ReadsPicture;
using tccb_test::SectionFixture;
using tccb_test::WritePicture;

namespace {
namespace ovkz_tccb_section_test {

// A directory of that name counts as well, and a path whose attributes cannot be read counts as
// absent.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The result is a snapshot, so a loop over it may delete the buffers it visits although the
// positions in the section shift with each deletion.
std::vector<OvkZTccb*> Listed(OvkZTccbSection* s)
{
    std::vector<OvkZTccb*> v;
    for (int i = 0; i < s->GetCount(); ++i)
        v.push_back(s->GetAt(i));
    return v;
}

TEST(OvkZTccbSection, NewBuffersGoWhereTheListPositionSays)
{
    SectionFixture f;
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* c = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(a && b && c);
    OvkZTccb* first = f.section->CreateTccb(4, nullptr, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Listed(f.section), (std::vector<OvkZTccb*>{first, a, b, c}));
    ASSERT_EQ(f.section->DeleteTccb(first), kOvkOk);
    // After the deletion three buffers are listed, so position 3 equals the count and is the
    // largest one accepted; it means the end of the list.
    OvkZTccb* last = f.section->CreateTccb(4, nullptr, 0, 3);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Listed(f.section), (std::vector<OvkZTccb*>{a, b, c, last}));
    // The duplicate goes before the buffer now at position 2, which is c, and not next to its
    // source a.
    OvkZTccb* middle = f.section->DuplicateTccb(a, 2);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(Listed(f.section), (std::vector<OvkZTccb*>{a, b, middle, c, last}));
    const int used = f.vm->GetUsed();
    // Five buffers are listed, so 5 would still mean the end and 6 is the first position refused.
    // Creating, duplicating and copying a rectangle must all refuse it.
    EXPECT_EQ(f.section->CreateTccb(4, nullptr, 0, 6), nullptr);
    EXPECT_EQ(f.section->DuplicateTccb(a, 6), nullptr);
    EXPECT_EQ(f.section->CopyTccbRect(OvkZRect(0, 0, 9, 9), a, false, 6), nullptr);
    EXPECT_EQ(f.section->GetCount(), 5);
    EXPECT_EQ(f.vm->GetUsed(), used);  // nothing half made is left behind
}

// Buffers deleted from the middle, the oldest first and the newest first
// leave the others listed in their order, with positions read between the
// deletions (the list's remembered place) still right.
TEST(OvkZTccbSection, DeletionsInAnyOrderKeepTheRestInOrder)
{
    SectionFixture f(1024, 4096ull * 8192);
    std::vector<OvkZTccb*> kept;
    for (int i = 0; i < 60; ++i) {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        kept.push_back(b);
    }
    // Removes the same buffer from the expected list and from the section, then compares the
    // counts and one position in the middle. A failed ASSERT leaves only this lambda, so the
    // calling loop goes on.
    const auto drop = [&](size_t index) {
        OvkZTccb* b = kept[index];
        kept.erase(kept.begin() + long(index));
        ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
        ASSERT_EQ(f.section->GetCount(), static_cast<int>(kept.size()));
        if (!kept.empty()) {
            ASSERT_EQ(f.section->GetAt(static_cast<int>(kept.size() / 2)), kept[kept.size() / 2]);
        }
    };
    // Each deletion moves the later entries down by one, so a step of 6 removes every seventh
    // buffer: indexes 7, 13, 19 up to 49 are the original numbers 7, 14, 21 up to 56. That is
    // eight deletions, leaving 52.
    for (size_t i = 7; i < kept.size(); i += 6)
        drop(i);
    EXPECT_EQ(Listed(f.section), kept);
    // New buffers were appended, so index 0 is the oldest one left and the last index the newest.
    // Ten from each end leave 32.
    for (int i = 0; i < 10; ++i)
        drop(0);
    for (int i = 0; i < 10; ++i)
        drop(kept.size() - 1);
    EXPECT_EQ(Listed(f.section), kept);
    while (!kept.empty())
        drop(kept.size() / 2);
    EXPECT_EQ(f.section->GetCount(), 0);
    // With no buffer left even the fill tiles must have given back their blocks.
    EXPECT_EQ(f.vm->GetUsed(), 0);
}

TEST(OvkZTccbSection, DuplicatesShareEverythingAndStayIsolated)
{
    SectionFixture f;
    EXPECT_EQ(f.section->DuplicateTccb(nullptr), nullptr);  // nothing to copy
    EXPECT_EQ(f.section->CopyTccbRect(OvkZRect(0, 0, 5, 5), nullptr, false), nullptr);
    const uint8_t fill[2] = {0x12, 0x34};
    OvkZTccb* s = f.section->CreateTccb(2, fill, 2, -1, 5, "source");
    ASSERT_NE(s, nullptr);
    // The rectangle starts left of and above the origin, so tiles at negative coordinates are
    // shared and split too.
    const OvkZRect picture(-70, -20, 90, 45);
    ASSERT_EQ(WritePicture(s, 1, picture), kOvkOk);

    // A null source stands for the last listed buffer, which is why the same call returned null
    // while the list was still empty.
    OvkZTccb* d = f.section->DuplicateTccb(nullptr);  // the last listed: s
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetKind(), 5);
    EXPECT_STREQ(d->GetName(), "source");
    EXPECT_EQ(d->GetRect(), picture);
    EXPECT_EQ(d->GetFillTile(), s->GetFillTile());
    EXPECT_EQ(tccb_test::CellsOf(d), tccb_test::CellsOf(s));
    // Each picture block has two users now, s and d. A count of 1 would mean the duplicate got its
    // own copy, and a write would then prove nothing about unsharing.
    for (int32_t block : tccb_test::CellsOf(s))
        EXPECT_EQ(f.vm->GetRefCount(block), 2);
    EXPECT_TRUE(ReadsPicture(d, 1, picture));

    // One pixel of the duplicate, then one of the source: each change shows
    // only where it was made.
    const uint8_t one[2] = {0xAB, 0xCD};
    ASSERT_EQ(d->WriteRect(OvkZRect(3, 4, 4, 5), OvkZRect(0, 0, 1, 1), one, OvkZArraySize(1, 1)), kOvkOk);
    EXPECT_EQ(PixelOf(d, 3, 4), std::vector<uint8_t>({0xAB, 0xCD}));
    EXPECT_TRUE(ReadsPicture(s, 1, picture));
    const uint8_t two[2] = {0xEF, 0x01};
    // The isolation has to hold in this direction as well: a write to the source must not reach
    // the duplicate, which still reads the seeded value at that pixel.
    ASSERT_EQ(s->WriteRect(OvkZRect(-70, -20, -69, -19), OvkZRect(0, 0, 1, 1), two, OvkZArraySize(1, 1)), kOvkOk);
    EXPECT_EQ(PixelOf(s, -70, -20), std::vector<uint8_t>({0xEF, 0x01}));
    EXPECT_EQ(PixelOf(d, -70, -20), tccb_test::SeedPixel(1, -70, -20, 2));
    EXPECT_EQ(PixelOf(d, 3, 4), std::vector<uint8_t>({0xAB, 0xCD}));
    EXPECT_EQ(PixelOf(s, 3, 4), tccb_test::SeedPixel(1, 3, 4, 2));
    // A pixel never written reads the shared fill on both sides.
    EXPECT_EQ(PixelOf(d, 500, 500), std::vector<uint8_t>({0x12, 0x34}));

    // Kind and name are the caller's only when both are given.
    OvkZTccb* named = f.section->DuplicateTccb(s, -1, 9, "mine");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetKind(), 9);
    EXPECT_STREQ(named->GetName(), "mine");
    // Without a name the given kind 9 is dropped too, and both values come from the source.
    OvkZTccb* half = f.section->DuplicateTccb(s, -1, 9, nullptr);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetKind(), 5);
    EXPECT_STREQ(half->GetName(), "source");

    for (OvkZTccb* b : Listed(f.section))
        ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
    // Every share of a block must have been returned. One reference too many after the splits
    // above would keep a block in use here.
    EXPECT_EQ(f.vm->GetUsed(), 0);
}

TEST(OvkZTccbSection, DeletingABufferOfAnotherSectionChangesNothing)
{
    SectionFixture f;
    // This section comes from the same manager, so the refusals below depend on which section
    // lists a buffer and not on the manager.
    OvkZTccbSection* other = f.manager.CreateSection(4096, "Other", f.folder.Path().c_str(), nullptr, 4096 * 64);
    ASSERT_NE(other, nullptr);
    OvkZTccb* mine = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* theirs = other->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(f.section->DeleteTccb(theirs), kOvkErrTccbNotListed);
    EXPECT_EQ(f.section->DeleteTccb(nullptr), kOvkErrTccbNotListed);
    EXPECT_EQ(other->GetCount(), 1);
    EXPECT_EQ(f.section->GetCount(), 1);
    // Block indexes mean nothing in another context: no copy across.
    EXPECT_EQ(f.section->DuplicateTccb(theirs), nullptr);
    EXPECT_EQ(f.section->CopyTccbRect(OvkZRect(0, 0, 4, 4), theirs, false), nullptr);
    EXPECT_EQ(f.section->GetCount(), 1);
    EXPECT_EQ(f.section->DeleteTccb(mine), kOvkOk);
    EXPECT_EQ(f.section->DeleteTccb(mine), kOvkErrTccbNotListed);
}

// Passed to the callbacks as their data. Serial number 0 is not given to any buffer with a
// callback here, so the default stopAt lets a round run to its end.
struct CallLog {
    std::vector<uint32_t> order;
    uint32_t stopAt = 0;
};

// The number is logged before the answer is given, so the buffer that stops the round still
// appears in the log.
bool LogCall(void* data, OvkZTccb* buffer)
{
    CallLog* log = static_cast<CallLog*>(data);
    log->order.push_back(buffer->GetSerialNumber());
    return buffer->GetSerialNumber() != log->stopAt;
}

// The serial number has to be read before the deletion, since the buffer is gone afterwards. A
// successful deletion returns true and lets the round go on; stopAt plays no part here.
bool FreeCall(void* data, OvkZTccb* buffer)
{
    static_cast<CallLog*>(data)->order.push_back(buffer->GetSerialNumber());
    return buffer->GetSection()->DeleteTccb(buffer) == kOvkOk;
}

TEST(OvkZTccbSection, CallbacksRunOldestFirst)
{
    SectionFixture f;
    CallLog log;
    // The numbers are out of step with the list order, so a round that simply followed the list
    // would log 7, 3, 5 and fail.
    const uint32_t stamps[] = {7, 3, 5};
    for (uint32_t s : stamps) {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        b->SetSerialNumber(s);
        b->SetCallback(LogCall, &log);
    }
    OvkZTccb* quiet = f.section->CreateTccb(4, nullptr, 0);  // no callback: never called
    ASSERT_NE(quiet, nullptr);
    // 4 lies between two numbers that are called, so a wrong call would show in the middle of the
    // log.
    quiet->SetSerialNumber(4);
    // The result is 1 when the round reached its end and 0 when a callback stopped it, as the next
    // round does at 5 before 7 is called.
    EXPECT_EQ(f.section->RunCallbacks(), 1);
    EXPECT_EQ(log.order, (std::vector<uint32_t>{3, 5, 7}));

    log.order.clear();
    log.stopAt = 5;
    EXPECT_EQ(f.section->RunCallbacks(), 0);
    EXPECT_EQ(log.order, (std::vector<uint32_t>{3, 5}));

    // Callbacks that free their buffers; the highest number ends the round.
    for (OvkZTccb* b : Listed(f.section))
        if (b->GetCallback())
            b->SetCallback(FreeCall, &log);
    // Position 0 holds the buffer stamped 7. Raised to the largest 32-bit value it must still be
    // called, and the search for the next higher number must end there instead of wrapping round.
    f.section->GetAt(0)->SetSerialNumber(UINT32_MAX);
    log.order.clear();
    EXPECT_EQ(f.section->RunCallbacks(), 1);
    EXPECT_EQ(log.order, (std::vector<uint32_t>{3, 5, UINT32_MAX}));
    // Each callback deleted its own buffer in mid-round, and the round still found the next one;
    // only the buffer without a callback is left.
    EXPECT_EQ(Listed(f.section), (std::vector<OvkZTccb*>{quiet}));
}

TEST(OvkZTccbSection, GrowthStepsFollowTheMaximumSize)
{
    // The expected step is the maximum size divided by 4096 * 64, rounded down and held between 1
    // and 1024. So 2000 is cut to 1024, 10 blocks give 0 and are raised to 1, and one byte above 7
    // steps still gives 7.
    const struct {
        uint64_t maximum;
        int step;
    } kCases[] = {
        {4096ull * 64 * 2000, 1024}, {4096ull * 10, 1}, {4096ull * 64 * 7, 7}, {4096ull * 64 * 7 + 1, 7}, {0, 1}};
    corvane_test::TempFolder folder;
    OvkZTccbManager manager;
    ASSERT_EQ(manager.InitRealMem(4096 * 8, nullptr), kOvkOk);
    int n = 0;
    for (const auto& c : kCases) {
        const std::string name = "Grow" + std::to_string(n++);
        OvkZTccbSection* s = manager.CreateSection(4097, name.c_str(), folder.Path().c_str(), nullptr, c.maximum);
        ASSERT_NE(s, nullptr) << c.maximum;
        EXPECT_EQ(s->GetVirtualMemory()->GetGrowthStep(), c.step) << c.maximum;
        EXPECT_EQ(s->GetVirtualMemory()->GetCount(), 2);  // 4,097 bytes: two blocks
        EXPECT_STREQ(s->GetName(), name.c_str());
        EXPECT_EQ(std::string(s->GetSectionFilePath()), folder.File(name) + ".tcs");
        EXPECT_TRUE(s->HasSectionFile());
    }
    // A huge size must be cut to the upper limit while it is still wide; narrowing the quotient to
    // int first could lose its high bits.
    EXPECT_EQ(OvkZTccbManager::GrowthStepOf(INT64_MAX), 1024);
    EXPECT_EQ(manager.GetSectionCount(), 5);
    // Sections are listed in the opposite order to buffers, which are appended by default.
    EXPECT_EQ(manager.GetSectionAt(0)->GetName(), std::string("Grow4"));  // newest first
}

TEST(OvkZTccbSection, NamesAndPathsThatWouldNotFitAreRefused)
{
    corvane_test::TempFolder folder;
    OvkZTccbManager manager;
    ASSERT_EQ(manager.InitRealMem(4096 * 8, nullptr), kOvkOk);
    EXPECT_EQ(manager.CreateSection(4096, std::string(512, 'n').c_str(), "C:\\x", nullptr, 4096), nullptr);
    EXPECT_EQ(manager.CreateSection(4096, nullptr, "C:\\x", nullptr, 4096), nullptr);
    // Base path "<folder>\<name>": 507 characters fit, 508 do not.
    const std::string& dir = folder.Path();
    // One character is taken off for the backslash. With a folder path of 40 characters room is
    // 466: a name of 467 makes 40 + 1 + 467 = 508 and is refused.
    const size_t room = 507 - dir.size() - 1;
    EXPECT_EQ(manager.CreateSection(4096, std::string(room + 1, 'a').c_str(), dir.c_str(), nullptr, 4096), nullptr);
    EXPECT_EQ(manager.GetSectionCount(), 0);
    // A refused section must not stay registered with the real memory either.
    EXPECT_EQ(manager.GetRealMemory().GetContextCount(), 0);
    // A name that fits is not cut, and its section file path is whole.
    const std::string name(room > 200 ? 200 : room, 'b');
    OvkZTccbSection* s = manager.CreateSection(4096, name.c_str(), dir.c_str(), nullptr, 4096);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->GetSectionFilePath()), dir + "\\" + name + ".tcs");
}

TEST(OvkZTccbSection, DeletingSectionsTakesTheirSwapAndSectionFiles)
{
    corvane_test::TempFolder folder;
    OvkZTccbManager manager;
    ASSERT_EQ(manager.InitRealMem(4096 * 8, nullptr), kOvkOk);
    OvkZTccbSection* a = manager.CreateSection(8192, "A", folder.Path().c_str(), nullptr, 4096 * 64);
    OvkZTccbSection* b = manager.CreateSection(8192, "B", folder.Path().c_str(), nullptr, 4096 * 64);
    ASSERT_TRUE(a && b);
    // The swap file is there as soon as the section is made, before it has any buffer.
    EXPECT_TRUE(Exists(folder.File("A.vm0")));
    EXPECT_EQ(manager.CreateSection(8192, "A", folder.Path().c_str(), nullptr, 4096), nullptr);  // in use
    // The section is deleted below with these buffers still listed, so the caller need not empty
    // it first.
    ASSERT_NE(a->CreateTccb(4, nullptr, 0), nullptr);
    ASSERT_NE(a->CreateTccb(1, nullptr, 0), nullptr);
    // Nothing writes the section file, but clearing deletes one found there.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("A.tcs"), "x", 1));

    EXPECT_EQ(manager.DeleteSection(a), kOvkOk);
    EXPECT_FALSE(Exists(folder.File("A.vm0")));
    EXPECT_FALSE(Exists(folder.File("A.tcs")));
    EXPECT_EQ(manager.DeleteSection(a), kOvkErrTccbNotListed);
    EXPECT_EQ(manager.GetSectionCount(), 1);
    EXPECT_EQ(manager.GetRealMemory().GetContextCount(), 1);

    // A manager deletes only the sections it lists. The refusal leaves b whole for the call that
    // follows.
    OvkZTccbManager other;
    EXPECT_EQ(other.DeleteSection(b), kOvkErrTccbNotListed);
    // This also shuts down the real memory, unlike the deletion of a single section, after which
    // the other one kept its context.
    EXPECT_EQ(manager.DeleteAllSections(), kOvkOk);
    EXPECT_FALSE(Exists(folder.File("B.vm0")));
    EXPECT_EQ(manager.GetSectionCount(), 0);
    EXPECT_FALSE(manager.GetRealMemory().IsInitialised());
}

TEST(OvkZTccbSection, HolderDeletesOnlyWhatItOwns)
{
    SectionFixture f;
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(a && b);
    {
        OvkZTccbHolder owner(a);
        OvkZTccbHolder lender(b, false);
        EXPECT_TRUE(owner.IsOwned());
        EXPECT_FALSE(lender.IsOwned());
        EXPECT_EQ(lender.Free(), kOvkOk);
        EXPECT_EQ(lender.Get(), b);  // not owned: kept, not deleted
    }
    // Leaving the block ran both destructors: the owner deleted a, the other left b alone.
    EXPECT_EQ(Listed(f.section), (std::vector<OvkZTccb*>{b}));
    OvkZTccbHolder h(b);
    // Detaching hands the buffer back and gives up ownership, so neither Free nor the destructor
    // of h deletes it. Free with nothing to delete still reports success.
    EXPECT_EQ(h.Detach(), b);
    EXPECT_EQ(h.Free(), kOvkOk);
    EXPECT_EQ(f.section->GetCount(), 1);
    OvkZTccbHolder again(b);
    EXPECT_EQ(again.Free(), kOvkOk);
    // The pointer is cleared after the deletion, so the destructor cannot delete the buffer a
    // second time.
    EXPECT_EQ(again.Get(), nullptr);
    EXPECT_EQ(f.section->GetCount(), 0);
}

TEST(OvkZTccbSection, PreparingMemoryWritesDirtyBlocksAhead)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    // At 4 bytes a pixel a tile of 32 x 32 fills one 4,096-byte block: 4 columns by 2 rows make 8,
    // and the fill tile is the ninth dirty block.
    ASSERT_EQ(WritePicture(b, 2, OvkZRect(0, 0, 128, 64)), kOvkOk);  // 8 tiles and the fill
    const int dirty = f.vm->GetDirty();
    EXPECT_EQ(dirty, 9);
    // With 9 blocks in use a limit of 12 leaves 3 free. A request for 3 therefore writes nothing,
    // while one for 5 is two short and writes two.
    f.manager.GetRealMemory().SetAutoExpandLimit(12);
    EXPECT_EQ(f.section->PrepareVirtualMemory(3), kOvkOk);  // room for 3: nothing to do
    EXPECT_EQ(f.vm->GetDirty(), dirty);
    EXPECT_FALSE(f.manager.GetRealMemory().GetCleanFirst());
    EXPECT_EQ(f.section->PrepareVirtualMemory(5), kOvkOk);  // two more blocks must be written
    EXPECT_EQ(f.vm->GetDirty(), dirty - 2);
    EXPECT_TRUE(f.manager.GetRealMemory().GetCleanFirst());
    EXPECT_EQ(f.section->PrepareVirtualMemory(1000), kOvkOk);  // at most every dirty block
    EXPECT_EQ(f.vm->GetDirty(), 0);
    // Writing the blocks ahead must not change what the buffer reads.
    EXPECT_TRUE(ReadsPicture(b, 2, OvkZRect(0, 0, 128, 64)));
}

TEST(OvkZTccbSection, BuffersMadeOnSeveralThreadsGetDistinctNumbers)
{
    SectionFixture f(1024, 4096ull * 8192);
    const int kThreads = 4, kEach = 40;
    // Each thread uses only its own inner vector, and the outer one never changes size while they
    // run, so no lock is needed here.
    std::vector<std::vector<std::pair<OvkZTccb*, uint32_t>>> made(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Every third round duplicates the thread's newest buffer. The others create one,
                // at the front of the shared list for odd i and at the end for even i, so the
                // threads insert at both ends.
                OvkZTccb* b = (i % 3 == 2 && !made[t].empty()) ? f.section->DuplicateTccb(made[t].back().first)
                                                               : f.section->CreateTccb(4, nullptr, 0, i % 2 ? 0 : -1);
                if (!b || WritePicture(b, t * 100 + i, OvkZRect(0, 0, 40, 3)) != kOvkOk) {
                    ++failures;
                    continue;
                }
                // The seed is kept with the buffer for the later check. With 40 rounds a thread, t
                // * 100 + i is different for each buffer.
                made[t].push_back({b, static_cast<uint32_t>(t * 100 + i)});
                // The oldest one goes, which may still share blocks with a duplicate that stays.
                // Ten of the 40 are deleted in each thread, so 120 remain in all when nothing
                // fails.
                if (i % 4 == 3) {  // some go again at once
                    if (f.section->DeleteTccb(made[t].front().first) != kOvkOk)
                        ++failures;
                    made[t].erase(made[t].begin());
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<uint32_t> serials;
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t)
        for (const auto& m : made[t]) {
            ++total;
            serials.insert(m.first->GetSerialNumber());
            EXPECT_TRUE(f.section->IsListed(m.first));
            EXPECT_TRUE(ReadsPicture(m.first, m.second, OvkZRect(0, 0, 40, 3)));
        }
    // A set drops repeated values, so equal sizes mean that no serial number was given twice.
    EXPECT_EQ(serials.size(), total);
    EXPECT_EQ(f.section->GetCount(), static_cast<int>(total));
}

// Copies of a rectangle (and plain duplicates, which are empty copies) are
// listed at the end of the list as it is when they are done: other threads
// creating and deleting buffers meanwhile never make them fail.
TEST(OvkZTccbSection, CopiesMadeWhileOtherThreadsDeleteAllSucceed)
{
    SectionFixture f(8192, 4096ull * 65536);
    const OvkZRect picture(0, 0, 640, 400);
    // None of these edges is a multiple of 32, so the copy cuts through tiles on all four sides.
    const OvkZRect part(13, 7, 601, 390);
    const int kCopiers = 4, kChurners = 3, kRounds = 60, kBurst = 24;
    std::vector<OvkZTccb*> sources(kCopiers, nullptr);
    for (int t = 0; t < kCopiers; ++t) {
        sources[t] = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(sources[t], nullptr);
        ASSERT_EQ(WritePicture(sources[t], 500 + t, picture), kOvkOk);
    }
    // The churners run for as long as copiersLeft is above 0. It has to start at the full count,
    // because they are started first and would otherwise end at once.
    std::atomic<int> failures{0}, wrong{0}, copiersLeft{kCopiers};
    std::vector<std::thread> threads;
    // Churners make the list grow and shrink in bursts while copies are made.
    for (int t = 0; t < kChurners; ++t)
        threads.emplace_back([&] {
            std::vector<OvkZTccb*> burst;
            while (copiersLeft.load() > 0) {
                for (int i = 0; i < kBurst; ++i)
                    burst.push_back(f.section->CreateTccb(4, nullptr, 0));
                // The whole burst is created before any of it is deleted, so the list swings by up
                // to 24 entries for each churner. A null buffer counts as a failure and is not
                // passed on.
                for (OvkZTccb* b : burst)
                    if (!b || f.section->DeleteTccb(b) != kOvkOk)
                        ++failures;
                burst.clear();
            }
        });
    for (int t = 0; t < kCopiers; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // No position is given, so the copy goes to the end of the list as it stands at
                // that moment; a position worked out earlier could be too large after a burst of
                // deletions.
                OvkZTccb* copy = f.section->CopyTccbRect(part, sources[t], false);
                OvkZTccb* empty = sources[t]->Duplicate();
                if (!copy || !empty)
                    ++failures;
                else if (round % 20 == 0 && (copy->GetRect() != part || !ReadsPicture(copy, 500 + t, part)))
                    ++wrong;
                // A missing copy was counted above, so it is skipped here and not counted twice.
                if (copy && f.section->DeleteTccb(copy) != kOvkOk)
                    ++failures;
                if (empty && f.section->DeleteTccb(empty) != kOvkOk)
                    ++failures;
            }
            // Reached after failed rounds as well, since they only count; otherwise the churners
            // would never stop.
            --copiersLeft;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(f.section->GetCount(), kCopiers);  // only the sources are left
    // Copying shares or reads the sources' tiles many times over, and the sources must come out of
    // it unchanged.
    for (int t = 0; t < kCopiers; ++t)
        EXPECT_TRUE(ReadsPicture(sources[t], 500 + t, picture));
}

}  // namespace ovkz_tccb_section_test
}  // namespace
