/*
 * Checks three lookup structures: a table of number pairs searched from either side, a table of
 * elements with their numbers, and a hash table of names whose buckets are arrays. The tables are
 * filled past their growth steps, since the pairs have to survive each enlargement. For the hash
 * table the caller supplies both the hash and the comparison, so the tests can force collisions by
 * choosing hashes. The name hash is tested by itself, against words worked out by hand and from
 * several threads at once.
 */
#include "OvkZKeyTable.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace ovkz_key_table_test {

TEST(OvkZKeyTable, FindsTheFirstPairInInsertionOrder)
{
    OvkZKeyTable table;
    int32_t out = 0;
    // An empty table answers -1 to both searches and to a replacement.
    EXPECT_EQ(table.Find(1, &out), -1);
    EXPECT_EQ(table.FindKey(1, &out), -1);
    EXPECT_EQ(table.ReplaceKey(1, 2), -1);
    // Past one growth step of 1,024 pairs.
    for (int32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(table.Add(i % 1500, i), 0);
    EXPECT_EQ(table.GetCount(), 3000);
    EXPECT_EQ(table.Find(7, &out), 0);
    EXPECT_EQ(out, 7);  // not 1,507: the first pair wins
    // The search by the second number of a pair: 2999 was added with 2999 % 1500 = 1499.
    EXPECT_EQ(table.FindKey(2999, &out), 0);
    EXPECT_EQ(out, 1499);
    // Just the first pair with key 7 is renamed. The second one, added as (7, 1507), is what a
    // search for 7 then finds.
    EXPECT_EQ(table.ReplaceKey(7, -5), 0);
    EXPECT_EQ(table.Find(-5, &out), 0);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(table.Find(7, &out), 0);
    EXPECT_EQ(out, 1507);
}

TEST(OvkZTccbElementSaveTable, MapsElementsToNumbers)
{
    OvkZTccbElementSaveTable table;
    // The chars merely supply 300 distinct addresses to stand as element pointers; the test never
    // reads an element through them.
    std::vector<char> things(300);
    auto element = [&](int i) { return reinterpret_cast<OvkZTccbElement*>(&things[i]); };
    for (int i = 0; i < 300; ++i)  // past two growth steps of 128
        ASSERT_EQ(table.Add(element(i), 1000 + i), 0);
    EXPECT_EQ(table.GetElementCount(), 300);
    OvkZTccbElement* found = nullptr;
    EXPECT_EQ(table.FindElement(1299, &found), 0);
    EXPECT_EQ(found, element(299));
    EXPECT_EQ(table.FindElement(5, &found), -1);
    // The number stays and the element changes: 1010 now leads to element(11), although that one
    // was also added under 1011.
    EXPECT_EQ(table.Replace(element(10), element(11)), 0);
    EXPECT_EQ(table.FindElement(1010, &found), 0);
    EXPECT_EQ(found, element(11));
    EXPECT_EQ(table.Replace(nullptr, element(1)), -1);
    // The pair table beside it is separate.
    EXPECT_EQ(table.Add(1, 2), 0);
    EXPECT_EQ(table.GetCount(), 1);
}

// The comparison handed to Find and Remove. It has to ignore case as HashName does, or names with
// equal hashes would fail to match.
bool SameName(const void* key, const void* pairKey)
{
    return OvkZHashTable::EqualNoCase(static_cast<const char*>(key), static_cast<const char*>(pairKey));
}

TEST(OvkZHashTable, NamesHashWithoutRegardToCase)
{
    // The hash is the exclusive or of the name's words, so a name without words leaves 0.
    EXPECT_EQ(OvkZHashTable::HashName(""), 0u);
    EXPECT_EQ(OvkZHashTable::HashName("abc"), OvkZHashTable::HashName("ABC"));
    // Four characters: the upper-cased bytes as one little-endian word.
    EXPECT_EQ(OvkZHashTable::HashName("abcd"), 0x44434241u);
    // The last word is padded with zero bytes.
    EXPECT_EQ(OvkZHashTable::HashName("abcdE"), 0x44434241u ^ 0x45u);
    EXPECT_EQ(OvkZHashTable::HashName("img_0001.JPG"), OvkZHashTable::HashName("IMG_0001.jpg"));
    // A long name (past the 4,096-byte scratch) hashes all its words.
    std::string longName(5000, 'a');
    // The 5,000 characters make 1,250 words, and the changed one lies in the last. The 1,249 equal
    // words before it cancel in pairs down to one, which leaves 0x41414141 ^ 0x42414141 =
    // 0x03000000. Stopping after 4,096 bytes would cancel 1,024 equal words to 0.
    longName[4999] = 'b';
    uint32_t expected = 0;
    for (int i = 0; i < 1250; ++i)
        expected ^= i == 1249 ? 0x42414141u : 0x41414141u;
    EXPECT_EQ(OvkZHashTable::HashName(longName.c_str()), expected);
    EXPECT_TRUE(OvkZHashTable::EqualNoCase("Photo.Jpg", "PHOTO.JPG"));
    EXPECT_FALSE(OvkZHashTable::EqualNoCase("Photo.Jpg", "PHOTO.JPE"));
}

TEST(OvkZHashTable, ThreadsHashAlike)
{
    // The run of x grows to 199 x 37 = 7,363 characters, so the names fall on both sides of the
    // 4,096-byte scratch.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("Folder" + std::to_string(i) + std::string(i * 37, 'x') + "\\IMG_" + std::to_string(i));
    std::vector<uint32_t> alone;
    for (const std::string& n : names)
        alone.push_back(OvkZHashTable::HashName(n.c_str()));
    // Sized before the threads start, so each thread appends to a vector of its own and no lock is
    // needed.
    std::vector<std::vector<uint32_t>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const std::string& n : names)
                    results[t].push_back(OvkZHashTable::HashName(n.c_str()));
        });
    for (std::thread& th : threads)
        th.join();
    // Each thread went through the names in order 20 times, so result i belongs to name i % 200.
    for (int t = 0; t < 4; ++t)
        for (size_t i = 0; i < results[t].size(); ++i)
            ASSERT_EQ(results[t][i], alone[i % names.size()]);
}

TEST(OvkZHashTable, BucketsGrowAndEmptyBucketsFreeTheirArrays)
{
    OvkZHashTable* table = new OvkZHashTable;
    const char* names[] = {"a.jpg", "B.JPG", "c.tif", "d.png", "e.crw", "f.nef", "g.raf", "h.mrw", "i.bmp"};
    // Every pair in one bucket: hashes differing above the low 10 bits.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(table->Add(names[i], i * 10, 5 + (i << 10)), 0);
    EXPECT_EQ(table->GetBucketCount(5), 9);
    // The ninth pair outgrows the first 8 places.
    EXPECT_EQ(table->GetBucketCapacity(5), 16);
    // B.JPG was added with hash 5 + 1024 = 1029 but is found with 5: the low 10 bits choose the
    // bucket, and the comparison alone decides on the pair.
    EXPECT_EQ(table->Find("b.jpg", 5, SameName), 10);
    EXPECT_EQ(table->Find("x.jpg", 5, SameName), -1);
    EXPECT_EQ(table->Find("b.jpg", 6, SameName), -1);  // another bucket
    EXPECT_EQ(table->Remove("A.JPG", 5, SameName), 0);
    EXPECT_EQ(table->Find("i.bmp", 5, SameName), 80);  // later pairs moved down
    EXPECT_EQ(table->Remove("A.JPG", 5, SameName), -1);
    EXPECT_EQ(table->GetBucketCount(5), 8);

    ASSERT_EQ(table->Add("only", 1, 77), 0);
    EXPECT_EQ(table->GetBucketCapacity(77), 8);
    EXPECT_EQ(table->Remove("ONLY", 77, SameName), 0);
    EXPECT_EQ(table->GetBucketCapacity(77), 0);  // freed
    // Removing from a bucket without an array must report a missing name, as in a bucket that
    // still has one.
    EXPECT_EQ(table->Remove("only", 77, SameName), -1);
    ASSERT_EQ(table->Add("only", 2, 77), 0);  // allocates again
    EXPECT_EQ(table->Find("only", 77, SameName), 2);
    // Free empties the table but leaves the object, which is deleted separately.
    table->Free();
    EXPECT_EQ(table->GetBucketCount(5), 0);
    delete table;
}

}  // namespace ovkz_key_table_test
}  // namespace
