#include "OvkZObject.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "OvkZGeometry.h"
#include "OvkZLockWatch.h"
#include "OvkZString.h"

namespace {
namespace ovkz_object_test {

template <class T> void FillPattern(T* data, int count)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(data);
    for (size_t i = 0; i < static_cast<size_t>(count) * sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
}

template <class T> bool HasPattern(const T* data, int count)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < static_cast<size_t>(count) * sizeof(T); ++i)
        if (bytes[i] != static_cast<unsigned char>(i * 7 + 3))
            return false;
    return true;
}

// The same checks for every plain element kind.
template <class T> void CheckPlainKind()
{
    OvkZTypedBuffer<T> empty;
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.IsOwned(), 1);
    EXPECT_EQ(empty.Release(), -1);

    OvkZTypedBuffer<T> b(5, 1);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCount(), 5);
    FillPattern(b.GetData(), 5);
    OvkZTypedBuffer<T> copy(b);
    ASSERT_NE(copy.GetData(), b.GetData());
    EXPECT_TRUE(HasPattern(copy.GetData(), 5));

    OvkZTypedBuffer<T> assigned;
    assigned = b;
    EXPECT_EQ(assigned.GetCount(), 5);
    EXPECT_TRUE(HasPattern(assigned.GetData(), 5));
    assigned = assigned;
    EXPECT_TRUE(HasPattern(assigned.GetData(), 5));

    EXPECT_EQ(b.SetSize(0, 1), nullptr);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.SetSize(-3, 0), nullptr);
    EXPECT_EQ(b.IsOwned(), 0);
    EXPECT_NE(b.SetSize(17, 1), nullptr);
    EXPECT_EQ(b.GetCount(), 17);
    b.Free();
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCount(), 0);
}

}  // namespace ovkz_object_test
}  // namespace

TEST(OvkZTypedBuffer, EveryPlainKind)
{
    using namespace ovkz_object_test;
    CheckPlainKind<uint8_t>();
    CheckPlainKind<uint16_t>();
    CheckPlainKind<OvkZBytes3>();
    CheckPlainKind<uint32_t>();
    CheckPlainKind<void*>();
    CheckPlainKind<OvkZBytes6>();
    CheckPlainKind<uint64_t>();
    static_assert(sizeof(OvkZBytes3) == 3 && sizeof(OvkZBytes6) == 6, "packed kinds");
}

TEST(OvkZTypedBuffer, ClassKindsAreConstructedAndCopied)
{
    OvkZTypedBuffer<OvkZIntPair> pairs(4, 1);
    ASSERT_EQ(pairs.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].first, 0);
        EXPECT_EQ(pairs[i].second, 0);
        pairs[i] = OvkZIntPair(i, -i);
    }
    OvkZTypedBuffer<OvkZIntPair> pairCopy(pairs);
    EXPECT_EQ(pairCopy[3].second, -3);
    EXPECT_EQ(pairs.Release(), 0);
    EXPECT_EQ(pairs.Release(), -1);

    OvkZTypedBuffer<OvkZString> strings(3, 1);
    ASSERT_EQ(strings.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(strings[i], "");
    strings[1] = "middle";
    OvkZTypedBuffer<OvkZString> other;
    other = strings;
    strings[1] = "changed";
    EXPECT_STREQ(other[1], "middle");
    other.Free();
    EXPECT_EQ(other.GetCount(), 0);
}

TEST(OvkZTypedBuffer, LinkSlotPublishesAndHandsOver)
{
    uint32_t* slot = reinterpret_cast<uint32_t*>(1);
    {
        OvkZTypedBuffer<uint32_t> b(8, 1, &slot);
        EXPECT_EQ(slot, b.GetData());
        b.Free();
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(b.Allocate(3, 1), slot);
        EXPECT_EQ(b.GetCount(), 3);
        // SetSize alone frees (clearing the slot) but does not publish.
        b.SetSize(2, 1);
        EXPECT_EQ(slot, nullptr);
        EXPECT_NE(b.GetData(), nullptr);
        b.Allocate(6, 1);
        EXPECT_EQ(slot, b.GetData());
    }
    EXPECT_EQ(slot, nullptr);  // the destructor freed and cleared

    // The new owner takes the data by clearing the slot: Free leaves it alone.
    uint32_t* taken = nullptr;
    {
        OvkZTypedBuffer<uint32_t> b(4, 1, &slot);
        taken = slot;
        slot = nullptr;
        taken[3] = 0xCAFEF00Du;
        b.Free();
        EXPECT_EQ(b.GetData(), nullptr);
        EXPECT_EQ(b.GetCount(), 0);
    }
    EXPECT_EQ(taken[3], 0xCAFEF00Du);
    free(taken);

    // A buffer that does not own its data leaves it on Free; Release frees it.
    OvkZTypedBuffer<uint8_t> loan(10, 0);
    uint8_t* data = loan.GetData();
    loan.Free();
    EXPECT_EQ(loan.GetData(), data);
    EXPECT_EQ(loan.Release(), 0);
    EXPECT_EQ(loan.GetData(), nullptr);

    // Assignment publishes the new pointer through the target's slot.
    uint8_t* slot8 = nullptr;
    OvkZTypedBuffer<uint8_t> target(1, 1, &slot8);
    OvkZTypedBuffer<uint8_t> source(6, 1);
    ovkz_object_test::FillPattern(source.GetData(), 6);
    target = source;
    EXPECT_EQ(slot8, target.GetData());
    EXPECT_TRUE(ovkz_object_test::HasPattern(target.GetData(), 6));
}

TEST(OvkZOwnedPtr, DeletesOnlyWhatItOwns)
{
    struct Counted {
        explicit Counted(int* d) : deaths(d) { }
        ~Counted() { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    {
        OvkZOwnedPtr<Counted> p(new Counted(&deaths));
        EXPECT_TRUE(p.IsOwned());
        p.Reset(new Counted(&deaths));
        EXPECT_EQ(deaths, 1);
        p.Free();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(p.Get(), nullptr);
        EXPECT_FALSE(p.IsOwned());
        p.Reset(nullptr);
        EXPECT_FALSE(p.IsOwned());
        Counted* kept = new Counted(&deaths);
        p.Reset(kept);
        EXPECT_EQ(p.Detach(), kept);
        delete kept;
        EXPECT_EQ(deaths, 3);
        p.Reset(new Counted(&deaths));
    }
    EXPECT_EQ(deaths, 4);
}

TEST(OvkZSemaphore, NoIncrementIsLostUnderContention)
{
    // Several threads add to one counter under the lock; a read-modify-write
    // split around a yield makes any lost exclusion show as a lost update.
    const int kThreads = 6;
    const int kRounds = 4000;
    OvkZSemaphore lock;
    volatile long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&lock, &counter, t] {
            for (int r = 0; r < kRounds; ++r) {
                if ((r + t) % 2 == 0) {
                    OvkZSemaphoreLock hold(lock);
                    long v = counter;
                    if (r % 64 == 0)
                        std::this_thread::yield();
                    counter = v + 1;
                } else {
                    lock.Lock();
                    long v = counter;
                    counter = v + 1;
                    lock.Unlock();
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
    EXPECT_EQ(*lock.GetLockByte(), 0);
}

TEST(OvkZLockWatch, TimesTheWatchedBytesOnly)
{
    char watched = 0;
    char other = 0;
    ASSERT_TRUE(OvkZLockWatch::Watch(&watched, "watched"));
    EXPECT_FALSE(OvkZLockWatch::Watch(&watched, "again"));
    // A holder keeps the byte while another thread asks for it: one wait.
    OvkZSemaphore::LockByte(&watched);
    std::atomic<bool> asking{false};
    std::thread waiter([&] {
        asking = true;
        OvkZSemaphore::LockByte(&watched);
        OvkZSemaphore::UnlockByte(&watched);
    });
    while (!asking)
        std::this_thread::yield();
    Sleep(200);
    OvkZSemaphore::UnlockByte(&watched);
    waiter.join();
    // Three more, by every form; a byte not watched is not counted.
    {
        OvkZSemaphoreLock hold(&watched);
    }
    ASSERT_TRUE(OvkZSemaphore::TryLockByte(&watched));
    OvkZSemaphore::UnlockByte(&watched);
    EXPECT_FALSE(OvkZSemaphore::TryLockByte(&other) && OvkZSemaphore::TryLockByte(&other));
    OvkZSemaphore::UnlockByte(&other);
    OvkZLockTimes times[OvkZLockWatch::kMaxWatched];
    ASSERT_EQ(OvkZLockWatch::GetTimes(times, OvkZLockWatch::kMaxWatched), 1);
    EXPECT_STREQ(times[0].name, "watched");
    EXPECT_EQ(times[0].locks, 4u);
    EXPECT_EQ(times[0].waited, 1u);
    EXPECT_GT(times[0].waitSeconds, 0.1);
    EXPECT_GT(times[0].longestWait, 0.1);
    EXPECT_GT(times[0].holdSeconds, 0.1);  // the first hold, across the sleep
    EXPECT_GT(times[0].longestHold, 0.1);
    OvkZLockWatch::Reset();
    ASSERT_EQ(OvkZLockWatch::GetTimes(times, OvkZLockWatch::kMaxWatched), 1);
    EXPECT_EQ(times[0].locks, 0u);
    EXPECT_STREQ(times[0].name, "watched");
    OvkZLockWatch::Clear();
    EXPECT_EQ(OvkZLockWatch::GetTimes(times, OvkZLockWatch::kMaxWatched), 0);
    OvkZSemaphore::LockByte(&watched);
    OvkZSemaphore::UnlockByte(&watched);
    EXPECT_EQ(watched, 0);
}

TEST(OvkZSemaphore, ByteFormsAndScopedUnlock)
{
    char byte = 0;
    EXPECT_TRUE(OvkZSemaphore::TryLockByte(&byte));
    EXPECT_FALSE(OvkZSemaphore::TryLockByte(&byte));
    OvkZSemaphore::UnlockByte(&byte);
    {
        OvkZSemaphoreLock hold(&byte);
        EXPECT_EQ(byte, 1);
        hold.Unlock();
        EXPECT_EQ(byte, 0);
        OvkZSemaphore::LockByte(&byte);  // the scope's end must not release it again
    }
    EXPECT_EQ(byte, 1);
    OvkZSemaphore::UnlockByte(&byte);
    OvkZSemaphoreLock none(static_cast<char*>(nullptr));  // no locking
    none.Unlock();

    // A waiter gets the byte once the holder lets go.
    OvkZSemaphore::LockByte(&byte);
    volatile bool got = false;
    std::thread waiter([&] {
        OvkZSemaphoreLock hold(&byte);
        got = true;
    });
    EXPECT_FALSE(got);
    OvkZSemaphore::UnlockByte(&byte);
    waiter.join();
    EXPECT_TRUE(got);
}

// Waiters backing off on a held byte (spinning, then sleeping): a try while
// it is held fails and changes nothing, no waiter gets in before the holder
// lets go, and every waiter gets the byte in turn after that.
TEST(OvkZSemaphore, SleepingWaitersAreWokenAndATryLeavesThemAsleep)
{
    char byte = 0;
    OvkZSemaphore::LockByte(&byte);
    const int kWaiters = 3;
    std::atomic<int> started{0};
    std::atomic<int> done{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            ++started;
            OvkZSemaphore::LockByte(&byte);
            ++done;
            OvkZSemaphore::UnlockByte(&byte);
        });
    }
    while (started < kWaiters)
        Sleep(1);
    Sleep(50);  // long enough for the waiters to reach their sleeping back-off
    const char held = byte;
    EXPECT_NE(held, 0);
    EXPECT_FALSE(OvkZSemaphore::TryLockByte(&byte));
    EXPECT_EQ(byte, held);
    EXPECT_EQ(done, 0);
    OvkZSemaphore::UnlockByte(&byte);
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(done, kWaiters);
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(OvkZSemaphore::TryLockByte(&byte));
    OvkZSemaphore::UnlockByte(&byte);
}

// Dropped and taken again: the guard releases at the end of the scope
// exactly when it holds the byte then.
TEST(OvkZSemaphore, ScopedLockTakenAgain)
{
    char byte = 0;
    {
        OvkZSemaphoreLock hold(&byte);
        hold.Unlock();
        EXPECT_FALSE(hold.IsHeld());
        EXPECT_EQ(byte, 0);
        hold.Lock();
        EXPECT_TRUE(hold.IsHeld());
        EXPECT_EQ(byte, 1);
        hold.Lock();  // held already: must not wait on itself
        EXPECT_EQ(byte, 1);
    }
    EXPECT_EQ(byte, 0) << "released at the end of the scope after the second Lock";
    {
        OvkZSemaphoreLock hold(&byte);
        hold.Unlock();
        hold.Unlock();  // not held: nothing
        EXPECT_EQ(byte, 0);
        OvkZSemaphore::LockByte(&byte);  // someone else's now
    }
    EXPECT_EQ(byte, 1) << "a guard that let go does not release another holder's byte";
    OvkZSemaphore::UnlockByte(&byte);
    OvkZSemaphoreLock none(static_cast<char*>(nullptr));
    none.Lock();
    EXPECT_FALSE(none.IsHeld()) << "a guard without a byte never holds";
}

namespace {
namespace ovkz_object_test {

struct Contents : OvkZObjContents {
    Contents(int* deaths, bool dispose) : deaths(deaths), dispose(dispose) { }
    ~Contents() override { ++*deaths; }
    bool Dispose() override
    {
        ++disposals;
        return dispose;
    }
    int* deaths;
    bool dispose;
    int disposals = 0;
};

struct Tagged : OvkZObject {
    unsigned int GetClassTag() const override { return 0x54455354u; }
};

}  // namespace ovkz_object_test
}  // namespace

TEST(OvkZObjContents, LastReleaseAsksDispose)
{
    using namespace ovkz_object_test;
    int deaths = 0;
    Contents* c = new Contents(&deaths, true);
    EXPECT_EQ(c->GetRefCount(), 0);
    EXPECT_EQ(OvkZObjContents::AddRef(c), c);
    OvkZObjContents::AddRef(c);
    EXPECT_FALSE(OvkZObjContents::ReleaseRef(c));
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_EQ(*c->GetLockByte(), 0);
    EXPECT_TRUE(OvkZObjContents::ReleaseRef(c));
    EXPECT_EQ(deaths, 1);

    Contents kept(&deaths, false);
    OvkZObjContents::AddRef(&kept);
    EXPECT_TRUE(OvkZObjContents::ReleaseRef(&kept));
    EXPECT_EQ(kept.disposals, 1);
    EXPECT_EQ(deaths, 1);  // Dispose answered false: not deleted
    EXPECT_EQ(OvkZObjContents::AddRef(nullptr), nullptr);
    EXPECT_FALSE(OvkZObjContents::ReleaseRef(nullptr));
    OvkZObjContents base;
    EXPECT_TRUE(base.Dispose());
}

TEST(OvkZObject, KindTagIsZOBJ)
{
    ovkz_object_test::Tagged t;
    OvkZObject& o = t;
    EXPECT_EQ(o.GetKindTag(), 0x5A4F424Au);
    EXPECT_EQ(o.GetClassTag(), 0x54455354u);
    EXPECT_EQ(o.Query(nullptr), 0);
}

// The non-throwing resize: new elements take the fill value, and a size no
// allocation can serve answers false with the container unchanged.
TEST(OvkZTryResize, FillsOrLeavesTheContainerAsItWas)
{
    std::vector<uint32_t> v = {7, 8};
    ASSERT_TRUE(OvkZTryResize(&v, 5, 9u));
    EXPECT_EQ(v, (std::vector<uint32_t>{7, 8, 9, 9, 9}));
    ASSERT_TRUE(OvkZTryResize(&v, 1));
    EXPECT_EQ(v, (std::vector<uint32_t>{7}));
    EXPECT_FALSE(OvkZTryResize(&v, static_cast<size_t>(-1) / 8));
    EXPECT_EQ(v, (std::vector<uint32_t>{7}));
    std::string text("ab");
    EXPECT_FALSE(OvkZTryResize(&text, static_cast<size_t>(-1)));
    EXPECT_EQ(text, "ab");
}
