/*
 * Checks two things: a holder of blend settings that makes its lookup-table set on demand, and the
 * callbacks that free cached pictures when memory is wanted. The holder tests follow the set
 * through being made, switched, deleted and copied, using PeekSet to look without creating one.
 * The callback tests use small fakes that count calls and give preset answers, where 0 means
 * something was freed and 1 that nothing was.
 */
#include "OvkZBlendHolder.h"

#include "OvkZBSMemoryCallback.h"
#include "OvkZLookUpTable.h"

#include <gtest/gtest.h>

// Repeated calls hand out the same object, so a change made through the pointer would reach its
// other users. Only PeekSet is used here, since GetSet would create a set in that shared holder.
TEST(OvkZBlendHolder, DefaultHolderIsOpaqueWithoutTables)
{
    OvkZBlendHolder* d = OvkZBlendHolder::GetDefault();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, OvkZBlendHolder::GetDefault());
    EXPECT_EQ(d->PeekSet(), nullptr);
    EXPECT_EQ(d->GetOpacity(), 255);
    EXPECT_EQ(d->GetThreshold(), 0);
    EXPECT_EQ(d->GetOpacityKind(), 0);
}

TEST(OvkZBlendHolder, ModesAndTheSet)
{
    OvkZBlendHolder h;
    EXPECT_EQ(h.PeekSet(), nullptr);
    EXPECT_TRUE(h.SetMode(OvkZBlendHolder::kModeKeep));
    EXPECT_EQ(h.PeekSet(), nullptr);  // 0x1000 makes no set
    // GetSet creates the set the first time and returns the same one afterwards. Changing to
    // 0x1003 keeps the object and alters its mode in place, but kModeNoTables deletes it, so this
    // pointer must not be used after that.
    OvkZLookUpTableSet* set = h.GetSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMode(), 0x1002u);
    EXPECT_EQ(h.GetSet(), set);
    EXPECT_TRUE(h.SetMode(0x1003));
    EXPECT_EQ(h.PeekSet(), set);
    EXPECT_EQ(set->GetMode(), 0x1003u);
    EXPECT_TRUE(h.SetMode(OvkZBlendHolder::kModeNoTables));
    EXPECT_EQ(h.PeekSet(), nullptr);

    // Handing the opacity on makes the set again when it was deleted.
    h.SetOpacity(128);
    ASSERT_TRUE(h.ApplyOpacity());
    ASSERT_NE(h.PeekSet(), nullptr);
    // The new set starts at the default 0x1002; the 0x1003 chosen earlier went with the old set.
    EXPECT_EQ(h.PeekSet()->GetMode(), 0x1002u);
}

TEST(OvkZBlendHolder, CopiesOwnTheirSet)
{
    OvkZBlendHolder a;
    a.SetOpacity(10);
    a.SetThreshold(3);
    a.SetOpacityKind(1);
    ASSERT_NE(a.GetSet(), nullptr);
    // Each holder needs its own set, since one of them can delete it through SetMode. Copying
    // duplicates the set with its mode, and assigning from a holder without one drops the target's
    // set.
    OvkZBlendHolder b(a);
    EXPECT_EQ(b.GetOpacity(), 10);
    EXPECT_EQ(b.GetThreshold(), 3);
    EXPECT_EQ(b.GetOpacityKind(), 1);
    ASSERT_NE(b.PeekSet(), nullptr);
    EXPECT_NE(b.PeekSet(), a.PeekSet());
    EXPECT_EQ(b.PeekSet()->GetMode(), a.PeekSet()->GetMode());
    OvkZBlendHolder c;
    c = b;
    EXPECT_NE(c.PeekSet(), b.PeekSet());
    c = OvkZBlendHolder();
    EXPECT_EQ(c.PeekSet(), nullptr);
    EXPECT_EQ(c.GetOpacity(), 255);
}

namespace {
namespace ovkz_blend_holder_test {

// Stand-ins with the operations the memory callbacks use, recording calls.
struct FakeBitmap {
    // These defaults describe a bitmap where nothing can be freed, so each case only states what
    // differs.
    OvkZTccb* cache = nullptr;
    int releaseAnswer = 1;
    int filteredAnswer[2] = {1, 1};
    int calls = 0;
    bool filteredAsked[2] = {false, false};

    OvkZTccb* GetCacheTccb() { return cache; }
    int ReleaseCache()
    {
        ++calls;
        return releaseAnswer;
    }
    int InvalidateFiltered(int element, void* /*rects*/)
    {
        filteredAsked[element] = true;
        return filteredAnswer[element];
    }
};

struct FakeText {
    OvkZTccb* picture = nullptr;
    // The default here is 0, freed, the opposite of the bitmap fake.
    int releaseAnswer = 0;
    int calls = 0;
    OvkZTccb* GetPictureTccb() { return picture; }
    int ReleaseCache()
    {
        ++calls;
        return releaseAnswer;
    }
};

}  // namespace ovkz_blend_holder_test
}  // namespace

TEST(OvkZBSMemoryCallback, BitmapAnswersZeroOnceAnythingWasFreed)
{
    // These addresses have nothing behind them: they are only handed over and compared, and must
    // not be dereferenced.
    OvkZTccb* cache = reinterpret_cast<OvkZTccb*>(0x1000);
    OvkZTccb* other = reinterpret_cast<OvkZTccb*>(0x2000);
    struct Case {
        int release, f0, f1, answer;
    };
    const Case kCases[] = {
        {1, 1, 1, 1},  // drawing and no filtered buffers: nothing freed
        {0, 1, 1, 0},  // cache deleted
        {1, 0, 1, 0},  // element 0's filtered buffer deleted while drawing
        {1, 1, 0, 0}, {0, 0, 0, 0},
    };
    // The answer is 1 only if all three answers are 1. Stopping at the first 0 would give the same
    // answer but leave filtered buffers in memory, which is why the asked flags are checked as
    // well.
    for (const Case& c : kCases) {
        ovkz_blend_holder_test::FakeBitmap b;
        b.cache = cache;
        b.releaseAnswer = c.release;
        b.filteredAnswer[0] = c.f0;
        b.filteredAnswer[1] = c.f1;
        EXPECT_EQ(OvkZBSBitmapMemoryCallback(&b, cache), c.answer);
        EXPECT_EQ(b.calls, 1);
        EXPECT_TRUE(b.filteredAsked[0] && b.filteredAsked[1]);  // both asked whatever the answers
    }
    ovkz_blend_holder_test::FakeBitmap b;
    b.cache = cache;
    // A block that is not the bitmap's cache gives 1 at once, and nothing is released.
    EXPECT_EQ(OvkZBSBitmapMemoryCallback(&b, other), 1);
    EXPECT_EQ(b.calls, 0);
    EXPECT_FALSE(b.filteredAsked[0] || b.filteredAsked[1]);
}

TEST(OvkZBSMemoryCallback, StyledTextAnswersItsRelease)
{
    OvkZTccb* picture = reinterpret_cast<OvkZTccb*>(0x1000);
    ovkz_blend_holder_test::FakeText t;
    t.picture = picture;
    EXPECT_EQ(OvkZBSStyledTextMemoryCallback(&t, picture), 0);
    t.releaseAnswer = 1;
    EXPECT_EQ(OvkZBSStyledTextMemoryCallback(&t, picture), 1);
    EXPECT_EQ(t.calls, 2);
    // The fake would answer 1 here as well, so it is the unchanged call count that shows the
    // foreign block was turned away first.
    EXPECT_EQ(OvkZBSStyledTextMemoryCallback(&t, reinterpret_cast<OvkZTccb*>(0x3000)), 1);
    EXPECT_EQ(t.calls, 2);
}
