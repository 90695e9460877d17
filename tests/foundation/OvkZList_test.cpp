/*
 * Checks a linked list that remembers the index and element of a lookup. Tests around ProbeList
 * look up an index to set that memory, then add or remove elements and check that the index still
 * names the same element. Elements on the stack or in a vector die before the list, which is
 * declared first, so those tests empty it with RemoveHead; heap elements go through DeleteAll. The
 * last tests cover bare element rings, the locked list and the string list.
 */
#include "OvkZList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
namespace ovkz_list_test {

// If deaths is set, the destructor adds one to that counter, which must outlive the element.
struct Item : OvkZListElement {
    explicit Item(int v, int* deaths = nullptr) : value(v), deaths(deaths) { }
    ~Item() override
    {
        if (deaths != nullptr)
            ++*deaths;
    }
    int value;
    int* deaths;
};

// Exposes the remembered position.
struct ProbeList : OvkZList {
    // -1 means that no position is remembered.
    int CachedIndex() const { return m_cacheIndex; }
    OvkZListElement* CachedElement() const { return m_cacheElement; }
    // The index must be valid: GetAt answers null outside the list, and the result is read
    // unchecked.
    int ValueAt(int i) { return static_cast<Item*>(GetAt(i))->value; }
};

// Follows the links without GetAt, so the remembered position stays as it is. The null test covers
// the empty list, whose head is null.
std::vector<int> Walk(const OvkZList& list)
{
    std::vector<int> out;
    for (const OvkZListElement* e = list.GetHead(); e != nullptr && e != list.End(); e = e->GetNext())
        out.push_back(static_cast<const Item*>(e)->value);
    return out;
}

}  // namespace ovkz_list_test
}  // namespace

TEST(OvkZList, GetAtOutsideAnswersNullAndKeepsThePosition)
{
    using namespace ovkz_list_test;
    ProbeList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    std::vector<Item> items;
    // The list links to the elements where they stand, so the vector must not outgrow its reserve
    // and move them.
    items.reserve(4);
    for (int i = 0; i < 4; ++i) {
        items.emplace_back(i);
        list.AddTail(&items.back());
    }
    EXPECT_EQ(list.ValueAt(2), 2);
    for (int bad : {-1, 4, 100}) {
        EXPECT_EQ(list.GetAt(bad), nullptr) << bad;
        EXPECT_EQ(list.CachedIndex(), 2);
    }
    EXPECT_EQ(static_cast<Item*>(list.GetTail())->value, 3);
    while (list.RemoveHead() != nullptr) {
    }
}

TEST(OvkZList, AscendingAndDescendingScansRememberEachPosition)
{
    using namespace ovkz_list_test;
    const int kSizes[] = {1, 2, 3, 7, 10, 33};
    for (int n : kSizes) {
        ProbeList list;
        std::vector<Item> items;
        items.reserve(n);
        for (int i = 0; i < n; ++i) {
            items.emplace_back(i);
            list.AddTail(&items.back());
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(list.ValueAt(i), i) << n;
            // Only inner indexes are held to this, since the head and tail may be answered without
            // moving the position.
            if (i > 0 && i != n - 1) {
                EXPECT_EQ(list.CachedIndex(), i);
            }
        }
        for (int i = n - 1; i >= 0; --i)
            ASSERT_EQ(list.ValueAt(i), i) << n;
        // Jumps: head while remembering a far position, the tail, the middle.
        std::mt19937 rng(n);
        // The seed n makes a failing jump repeatable. After each jump the remembered pair must
        // agree with items, where element i stands at list index i.
        for (int k = 0; k < 200; ++k) {
            int i = static_cast<int>(rng() % n);
            ASSERT_EQ(list.ValueAt(i), i) << n << " " << i;
            if (list.CachedIndex() >= 0) {
                ASSERT_EQ(list.CachedElement(), &items[list.CachedIndex()]);
            }
        }
        while (list.RemoveHead() != nullptr) {
        }
    }
}

TEST(OvkZList, RemoveHeadMovesTheRememberedPosition)
{
    using namespace ovkz_list_test;
    ProbeList list;
    std::vector<Item> items;
    items.reserve(8);
    for (int i = 0; i < 8; ++i) {
        items.emplace_back(i);
        list.AddTail(&items.back());
    }
    list.GetAt(3);
    OvkZListElement* remembered = list.CachedElement();
    // Each index drops by one when the head leaves, so position 3 becomes 2 but still names the
    // element with value 3.
    OvkZListElement* head = list.RemoveHead();
    EXPECT_EQ(head, &items[0]);
    EXPECT_TRUE(head->IsAlone());
    EXPECT_EQ(list.CachedIndex(), 2);
    EXPECT_EQ(list.CachedElement(), remembered);
    EXPECT_EQ(list.ValueAt(2), 3);
    // Index 0 is answered from the head at once, the position stays.
    EXPECT_EQ(list.ValueAt(0), 1);
    EXPECT_EQ(list.CachedIndex(), 2);
    // Remembered index 0 is forgotten by RemoveHead.
    list.ForgetPosition();
    EXPECT_EQ(list.ValueAt(0), 1);
    EXPECT_EQ(list.CachedIndex(), 0);
    // The remembered element itself leaves here, so there is no position to shift and the index
    // goes to -1.
    list.RemoveHead();
    EXPECT_EQ(list.CachedIndex(), -1);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.ValueAt(0), 2);
    // AddHead shifts a remembered position; AddTail leaves it.
    list.GetAt(4);
    Item front(-1), back(99);
    list.AddHead(&front);
    EXPECT_EQ(list.CachedIndex(), 5);
    EXPECT_EQ(list.ValueAt(5), 6);
    list.AddTail(&back);
    EXPECT_EQ(list.CachedIndex(), 5);
    EXPECT_EQ(Walk(list), (std::vector<int>{-1, 2, 3, 4, 5, 6, 7, 99}));
    while (list.RemoveHead() != nullptr) {
    }
}

TEST(OvkZList, InsertAtChecksThePosition)
{
    using namespace ovkz_list_test;
    ProbeList list;
    Item a(1), b(2), c(3), d(4), e(5);
    // Positions run from 0 to the count inclusive. In an empty list 1 is already too far, and a
    // refused element must stay unlinked.
    EXPECT_EQ(list.InsertAt(&a, 1), kOvkErrListPosition);
    EXPECT_EQ(list.InsertAt(&a, -1), kOvkErrListPosition);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(a.IsAlone());
    EXPECT_EQ(list.InsertAt(&a, 0), kOvkOk);
    EXPECT_EQ(list.InsertAt(&c, 1), kOvkOk);  // at the end
    EXPECT_EQ(list.InsertAt(&b, 1), kOvkOk);  // between
    EXPECT_EQ(list.InsertAt(&e, 4), kOvkErrListPosition);
    EXPECT_EQ(list.ValueAt(1), 2);
    EXPECT_EQ(list.CachedIndex(), 1);
    EXPECT_EQ(list.InsertAt(&d, 0), kOvkOk);
    EXPECT_EQ(list.CachedIndex(), 2);
    EXPECT_EQ(list.CachedElement(), &b);
    EXPECT_EQ(Walk(list), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(list.RemoveAt(1), &a);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(Walk(list), (std::vector<int>{4, 2}));
    EXPECT_EQ(list.RemoveAt(2), nullptr);
    while (list.RemoveHead() != nullptr) {
    }
}

TEST(OvkZList, MatchesAReferenceUnderRandomOperations)
{
    using namespace ovkz_list_test;
    ProbeList list;
    std::vector<Item*> model;
    std::mt19937 rng(7);
    int serial = 0;
    for (int step = 0; step < 3000; ++step) {
        // Values 5 and 6 both reach the default branch, so lookups come twice as often as each
        // other operation and keep a position remembered for the changes to disturb.
        int op = static_cast<int>(rng() % 7);
        int n = static_cast<int>(model.size());
        switch (op) {
        case 0: {
            Item* it = new Item(serial++);
            list.AddHead(it);
            model.insert(model.begin(), it);
            break;
        }
        case 1: {
            Item* it = new Item(serial++);
            list.AddTail(it);
            model.push_back(it);
            break;
        }
        case 2: {
            Item* it = new Item(serial++);
            // Runs from -1 to n + 1, one place outside either end: n = 0 gives -1, 0 or 1.
            int pos = static_cast<int>(rng() % (n + 3)) - 1;
            OvkZResult r = list.InsertAt(it, pos);
            if (pos < 0 || pos > n) {
                ASSERT_EQ(r, kOvkErrListPosition);
                // A refused element still belongs to the caller.
                delete it;
            } else {
                ASSERT_EQ(r, kOvkOk);
                model.insert(model.begin() + pos, it);
            }
            break;
        }
        case 3:
            if (n > 0) {
                ASSERT_EQ(list.RemoveHead(), model.front());
                delete model.front();
                model.erase(model.begin());
            }
            break;
        case 4:
            if (n > 0) {
                int i = static_cast<int>(rng() % n);
                ASSERT_EQ(list.RemoveAt(i), model[i]);
                delete model[i];
                model.erase(model.begin() + i);
            }
            break;
        default:
            if (n > 0) {
                int i = static_cast<int>(rng() % n);
                ASSERT_EQ(list.GetAt(i), model[i]) << step;
            }
            break;
        }
        ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
        if (list.CachedIndex() >= 0) {
            ASSERT_EQ(list.CachedElement(), model[list.CachedIndex()]) << step;
        }
    }
    list.DeleteAll();
}

TEST(OvkZList, DeleteAllDeletesEveryElement)
{
    using namespace ovkz_list_test;
    int deaths = 0;
    ProbeList list;
    for (int i = 0; i < 5; ++i)
        list.AddTail(new Item(i, &deaths));
    // Sets a position that DeleteAll must forget, as it would otherwise name a deleted element.
    list.GetAt(3);
    list.DeleteAll();
    EXPECT_EQ(deaths, 5);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.CachedIndex(), -1);
    EXPECT_EQ(list.GetHead(), nullptr);
    list.DeleteAll();
    EXPECT_EQ(deaths, 5);
}

TEST(OvkZListElement, RingOperations)
{
    using namespace ovkz_list_test;
    Item a(1), b(2), c(3), d(4), e(5);
    EXPECT_TRUE(a.IsAlone());
    EXPECT_EQ(a.GetNext(), &a);
    EXPECT_EQ(a.InsertAfter(&b), &b);
    b.InsertAfter(&c);                 // ring a b c
    d.InsertAfter(&e);                 // ring d e
    // d brings its whole ring along, and e then links back to a.
    EXPECT_EQ(c.InsertAfter(&d), &d);  // ring a b c d e
    EXPECT_EQ(a.GetNext(4), &e);
    EXPECT_EQ(a.GetNext(5), &a);
    // Two steps back from a pass e and reach d.
    EXPECT_EQ(a.GetPrev(2), &d);
    EXPECT_EQ(b.Unlink(&c), &c);  // b c leave as a ring of two
    EXPECT_EQ(a.GetNext(), &d);
    EXPECT_EQ(e.GetNext(), &a);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), &b);
    EXPECT_EQ(d.Unlink(), &d);
    EXPECT_TRUE(d.IsAlone());
    EXPECT_EQ(a.GetNext(), &e);
    Item copy(a);
    EXPECT_TRUE(copy.IsAlone());
    a.Unlink(&e);
    b.Unlink(&c);
}

TEST(OvkZSafeList, CountsUnderItsLock)
{
    using namespace ovkz_list_test;
    OvkZSafeList list;
    Item a(1);
    list.AddTail(&a);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(*list.GetLockByte(), 0);
    list.RemoveHead();
}

TEST(OvkZStringList, CopiesAndReadsStrings)
{
    OvkZStringList list;
    EXPECT_TRUE(list.AddTail("one"));
    EXPECT_TRUE(list.AddTail("two"));
    // Null is accepted and takes a place of its own, which reads back as an empty string.
    EXPECT_TRUE(list.AddTail(nullptr));
    OvkZStringList copy(list);
    // Emptying the source first shows that the copy keeps strings of its own.
    list.DeleteAll();
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_STREQ(copy.GetAt(0), "one");
    EXPECT_STREQ(copy.GetAt(1), "two");
    EXPECT_STREQ(copy.GetAt(2), "");
    // Outside the list the answer is an empty string and not null, so index 3 reads just like the
    // stored entry at 2.
    EXPECT_STREQ(copy.GetAt(3), "");
    EXPECT_STREQ(copy.GetAt(-1), "");
}
