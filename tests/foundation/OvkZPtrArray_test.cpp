/*
 * Checks a pointer array against expected contents, first with fixed edits at and beyond its ends,
 * then with 3000 pseudo-random steps mirrored in a std::vector. Out-of-range reads give null,
 * out-of-range inserts give -1, and out-of-range writes and removals leave the array as it was.
 * ExpectSame compares count and elements after a batch of edits.
 */
#include "OvkZPtrArray.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

namespace {
namespace ovkz_ptr_array_test {

// The integers only serve as distinguishable pointer values; the tests never dereference them.
void* P(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

void ExpectSame(OvkZPtrArray& array, const std::vector<void*>& model)
{
    ASSERT_EQ(array.GetCount(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(array.GetAt(static_cast<int>(i)), model[i]) << i;
    // Reading backwards as well makes the array serve indices in falling order. Testing i before
    // the decrement lets the unsigned loop end after index 0.
    for (size_t i = model.size(); i-- > 0;)
        ASSERT_EQ(array.GetAt(static_cast<int>(i)), model[i]) << i;
}

}  // namespace ovkz_ptr_array_test
}  // namespace

TEST(OvkZPtrArray, IndicesAndRanges)
{
    using namespace ovkz_ptr_array_test;
    OvkZPtrArray a;
    EXPECT_EQ(a.GetAt(0), nullptr);
    EXPECT_EQ(a.Add(P(1)), 0);
    EXPECT_EQ(a.Add(P(2)), 1);
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(2), nullptr);
    EXPECT_EQ(a.InsertAt(2, P(3)), 2);   // the count appends
    EXPECT_EQ(a.InsertAt(4, P(9)), -1);  // count + 1 inserts nothing
    EXPECT_EQ(a.InsertAt(-1, P(9)), -1);
    EXPECT_EQ(a.InsertAt(0, P(0)), 0);
    ExpectSame(a, {P(0), P(1), P(2), P(3)});
    a.SetAt(1, P(11));
    a.SetAt(4, P(99));
    a.RemoveAt(7);
    a.RemoveAt(-1);
    ExpectSame(a, {P(0), P(11), P(2), P(3)});
    EXPECT_EQ(a.InsertAt(1, P(5), 2), 1);  // two nodes of their own
    ExpectSame(a, {P(0), P(5), P(5), P(11), P(2), P(3)});
    a.RemoveAt(2);
    ExpectSame(a, {P(0), P(5), P(11), P(2), P(3)});

    OvkZPtrArray b;
    b.Add(P(42));
    EXPECT_EQ(b.CopyFrom(a), 5);
    ExpectSame(b, {P(0), P(5), P(11), P(2), P(3)});
    // Copying onto itself must keep the five elements; emptying the target before reading the
    // source would lose them.
    EXPECT_EQ(b.CopyFrom(b), 5);
    ExpectSame(b, {P(0), P(5), P(11), P(2), P(3)});
}

// Random inserts, removals and reads against a plain vector: the remembered
// position stays right through every change.
TEST(OvkZPtrArray, MatchesAVectorUnderRandomEdits)
{
    using namespace ovkz_ptr_array_test;
    OvkZPtrArray a;
    std::vector<void*> model;
    srand(17);
    for (int step = 0; step < 3000; ++step) {
        int n = static_cast<int>(model.size());
        int op = rand() % 5;
        // The index runs from 0 to n because inserting at the count appends. The other operations
        // reduce it modulo n, so with n = 4 an index of 4 becomes 0.
        int index = n ? rand() % (n + 1) : 0;
        intptr_t v = step + 1;
        if (op == 0) {
            ASSERT_EQ(a.Add(P(v)), n);
            model.push_back(P(v));
        } else if (op == 1) {
            ASSERT_EQ(a.InsertAt(index, P(v)), index);
            model.insert(model.begin() + index, P(v));
        } else if (op == 2 && n > 0) {
            a.RemoveAt(index % n);
            model.erase(model.begin() + index % n);
        } else if (op == 3 && n > 0) {
            a.SetAt(index % n, P(v));
            model[index % n] = P(v);
        } else if (n > 0) {
            ASSERT_EQ(a.GetAt(index % n), model[index % n]);
        }
        if (step % 500 == 0)
            ExpectSame(a, model);
    }
    ExpectSame(a, model);
}
