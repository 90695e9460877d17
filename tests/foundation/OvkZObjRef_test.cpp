#include "OvkZObjRef.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace {
namespace ovkz_obj_ref_test {

// A counted object that records its disposal and death.
class Counted : public OvkZObjContents {
public:
    Counted(int* deaths, bool mayDelete) : m_deaths(deaths), m_mayDelete(mayDelete) { }
    ~Counted() override { ++*m_deaths; }
    bool Dispose() override
    {
        ++disposals;
        return m_mayDelete;
    }
    int disposals = 0;

private:
    int* m_deaths;
    bool m_mayDelete;
};

TEST(OvkZObjRef, HoldersCountAndTheLastOneDeletes)
{
    int deaths = 0;
    Counted* c = new Counted(&deaths, true);
    {
        OvkZObjRef a(c);
        EXPECT_EQ(c->GetRefCount(), 1);
        OvkZObjRef b = a;  // a copy takes its own reference
        EXPECT_EQ(c->GetRefCount(), 2);
        OvkZObjRef moved = std::move(b);  // a move hands it over
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c->GetRefCount(), 2);
        OvkZObjRef d;
        d = a;
        EXPECT_EQ(c->GetRefCount(), 3);
        d = d;
        EXPECT_EQ(c->GetRefCount(), 3);
        d.Release();
        EXPECT_TRUE(d.IsEmpty());
        a.Release();
        EXPECT_EQ(c->GetRefCount(), 1);
        EXPECT_EQ(*c->GetLockByte(), 0);
        EXPECT_EQ(moved.GetAs<Counted>(), c);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(OvkZObjRef, DisposeDecidesAboutDeletion)
{
    int deaths = 0;
    Counted kept(&deaths, false);
    {
        OvkZObjRef r(&kept);
    }
    EXPECT_EQ(kept.disposals, 1);
    EXPECT_EQ(deaths, 0);  // Dispose answered false: the object is its own business
    EXPECT_EQ(kept.GetRefCount(), 0);
    // A stray release of an uncounted object neither lowers nor disposes.
    EXPECT_FALSE(OvkZObjRef::Drop(&kept));
    EXPECT_EQ(kept.GetRefCount(), 0);
    EXPECT_EQ(kept.disposals, 1);
    EXPECT_FALSE(OvkZObjRef::Drop(nullptr));
}

TEST(OvkZObjRef, HoldingAnotherObjectDropsTheFirst)
{
    int deaths = 0;
    Counted* a = new Counted(&deaths, true);
    Counted* b = new Counted(&deaths, true);
    OvkZObjRef r(a);
    EXPECT_EQ(r.AddRef(b), b);
    EXPECT_EQ(deaths, 1);       // a went with its only reference
    EXPECT_EQ(r.AddRef(b), b);  // the same object again: still one reference
    EXPECT_EQ(b->GetRefCount(), 1);
    r.AddRef(nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(r.IsEmpty());
}

TEST(OvkZObjRef, ReferencesFromManyThreadsDeleteOnce)
{
    int deaths = 0;
    Counted* c = new Counted(&deaths, true);
    OvkZObjRef keeper(c);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&keeper] {
            for (int i = 0; i < 2000; ++i) {
                OvkZObjRef copy = keeper;
                OvkZObjRef another(copy.Get());
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_EQ(deaths, 0);
    keeper.Release();
    EXPECT_EQ(deaths, 1);
}

}  // namespace ovkz_obj_ref_test
}  // namespace
