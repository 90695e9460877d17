/*
 * Checks the array, list and map classes by comparing their whole content after a series of
 * changes. Join and Values turn a collection into something that can be compared in one step, and
 * the map is held against a std::map given the same changes. The pointer collections mostly carry
 * small numbers cast to pointers, which are compared but never followed.
 */
#include "afx.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
namespace afx_coll_test {

// Puts a comma behind each element, the last one too, so empty elements remain visible.
std::string Join(const CStringArray& a)
{
    std::string out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out += std::string(a[i]) + ",";
    return out;
}

// GetNext returns the element at pos and moves pos on; after the last one pos is null, which ends
// the loop.
template <class LIST> std::vector<INT_PTR> Values(const LIST& list)
{
    std::vector<INT_PTR> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(reinterpret_cast<INT_PTR>(list.GetNext(pos)));
    return out;
}

}  // namespace afx_coll_test
}  // namespace

TEST(CStringArray, InsertsRemovesAndGrows)
{
    using namespace afx_coll_test;
    CStringArray a;
    EXPECT_EQ(a.Add("b"), 0);
    a.Add(CString("d"));
    a.InsertAt(0, "a");
    a.InsertAt(2, "c", 2);
    EXPECT_EQ(Join(a), "a,b,c,c,d,");
    a.RemoveAt(2);
    // The array has four elements, so setting position 6 makes it seven and leaves 4 and 5 empty.
    a.SetAtGrow(6, "g");
    EXPECT_EQ(Join(a), "a,b,c,d,,,g,");
    EXPECT_EQ(a.GetUpperBound(), 6);
    // The argument refers into the storage that the insertion shifts or reallocates, so its value
    // has to outlast that.
    a.InsertAt(1, a[0]);  // an element of the array itself
    a.Add(a[1]);
    EXPECT_EQ(Join(a), "a,a,b,c,d,,,g,a,");
    CStringArray b;
    b.Copy(a);
    // Appending an array to itself has to stop at the old size: 9 elements become 18, without
    // chasing the growing end.
    b.Append(b);
    EXPECT_EQ(b.GetSize(), 18);
    a.RemoveAt(0, 9);
    EXPECT_TRUE(a.IsEmpty());
    bool thrown = false;
    try {
        a.RemoveAt(0);
    } catch (CException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(b.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(b.IsKindOf(RUNTIME_CLASS(CStringArray)));
    EXPECT_FALSE(b.IsKindOf(RUNTIME_CLASS(CPtrArray)));
}

TEST(CArray, KeepsManyValuesAndPointers)
{
    CArray<int, int> values;
    // Growing in steps of 7 makes the 10000 additions below reallocate many times.
    values.SetSize(0, 7);
    for (int i = 0; i < 10000; ++i)
        values.Add(i * 3);
    values.RemoveAt(100, 9000);
    ASSERT_EQ(values.GetSize(), 1000);
    EXPECT_EQ(values[99], 297);
    // Positions 100 to 9099 are gone, so 100 now holds what was added as number 9100, times 3.
    EXPECT_EQ(values[100], 27300);
    values.FreeExtra();
    // GetData is called after FreeExtra because that may move the storage.
    EXPECT_EQ(values.GetData()[999], 29997);

    CPtrArray ptrs;
    int x = 0;
    ptrs.Add(&x);
    // Without the cast a null would fit both the overload for a pointer and the one for another
    // array.
    ptrs.InsertAt(0, static_cast<void*>(nullptr));
    EXPECT_EQ(ptrs[1], &x);
    EXPECT_EQ(ptrs[0], nullptr);
}

TEST(CPtrList, WalksInsertsAndRemovesByPosition)
{
    using namespace afx_coll_test;
    CPtrList list(10);
    // This position stays valid while elements are added around it, and is used again to insert
    // and to remove.
    POSITION two = list.AddTail(reinterpret_cast<void*>(2));
    list.AddHead(reinterpret_cast<void*>(1));
    list.AddTail(reinterpret_cast<void*>(4));
    list.InsertAfter(two, reinterpret_cast<void*>(3));
    list.InsertBefore(list.GetHeadPosition(), static_cast<void*>(0));
    EXPECT_EQ(Values(list), (std::vector<INT_PTR>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list.Find(reinterpret_cast<void*>(3)), list.FindIndex(3));
    EXPECT_EQ(list.Find(reinterpret_cast<void*>(9)), nullptr);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    list.RemoveAt(two);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(list.RemoveHead()), 0);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(list.RemoveTail()), 4);
    EXPECT_EQ(Values(list), (std::vector<INT_PTR>{1, 3}));
    POSITION back = list.GetTailPosition();
    EXPECT_EQ(reinterpret_cast<INT_PTR>(list.GetPrev(back)), 3);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(list.GetPrev(back)), 1);
    EXPECT_EQ(back, nullptr);
    // Removing while walking: take the position before stepping.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (reinterpret_cast<INT_PTR>(list.GetNext(pos)) == 1)
            list.RemoveAt(at);
    }
    EXPECT_EQ(Values(list), (std::vector<INT_PTR>{3}));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);

    CStringList names;
    names.AddTail("b");
    names.AddHead("a");
    CStringList more;
    more.AddTail(&names);
    // A list added at the head keeps its order. Adding its elements there one by one would give
    // baab.
    more.AddHead(&names);
    std::string all;
    for (POSITION pos = more.GetHeadPosition(); pos;)
        all += more.GetNext(pos);
    EXPECT_EQ(all, "abab");
}

TEST(CMap, LooksUpRemovesAndVisitsEveryEntry)
{
    CMapStringToPtr map;
    std::map<std::string, INT_PTR> model;
    for (int i = 0; i < 500; ++i) {
        CString key;
        // 7 and 500 have no common factor, so each key from 0 to 499 comes up once, in mixed
        // order. key1 gets the value 143, as 143 * 7 = 1001.
        key.Format("key%d", i * 7 % 500);
        map.SetAt(key, reinterpret_cast<void*>(static_cast<INT_PTR>(i)));
        model[std::string(key)] = i;
    }
    map.InitHashTable(101);  // rehash with entries in place
    for (int i = 0; i < 500; i += 3) {
        CString key;
        key.Format("key%d", i);
        EXPECT_TRUE(map.RemoveKey(key));
        EXPECT_FALSE(map.RemoveKey(key));
        model.erase(std::string(key));
    }
    EXPECT_EQ(map.GetCount(), static_cast<INT_PTR>(model.size()));
    std::map<std::string, INT_PTR> seen;
    // The map visits its entries in no promised order, so they are collected in a sorted map
    // before comparing.
    for (POSITION pos = map.GetStartPosition(); pos;) {
        CString key;
        void* value;
        map.GetNextAssoc(pos, key, value);
        seen[std::string(key)] = reinterpret_cast<INT_PTR>(value);
    }
    EXPECT_EQ(seen, model);
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup("key1", value));
    EXPECT_EQ(reinterpret_cast<INT_PTR>(value), model["key1"]);
    EXPECT_FALSE(map.Lookup("key0", value));
    // Writing through the index operator creates the entry that was removed above.
    map["key0"] = reinterpret_cast<void*>(5);
    EXPECT_TRUE(map.Lookup("key0", value));

    CMapPtrToPtr pointers;
    int cells[3];
    // Each address is mapped to the one behind it. For the last cell that is one past the array,
    // which may be compared but not read.
    for (int& c : cells)
        pointers[&c] = &c + 1;
    pointers.RemoveKey(&cells[1]);
    EXPECT_EQ(pointers.GetCount(), 2);
    EXPECT_TRUE(pointers.Lookup(&cells[2], value));
    EXPECT_EQ(value, &cells[2] + 1);
    EXPECT_FALSE(pointers.Lookup(&cells[1], value));
    pointers.RemoveAll();
    EXPECT_EQ(pointers.GetStartPosition(), nullptr);
}
