/*
 * Builds IPTC data sets byte by byte, parses them, and checks lengths, lookups and the bytes
 * written back. DataSet makes the input and Serialised turns a record into bytes again, so
 * comparing the two is a round trip. The record tests cover long data, damaged input, copies and
 * output as 32-bit units. The last test checks how the holder keeps, removes and clears
 * containers.
 */
#include "OvkZIptc.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

namespace {
namespace ovkz_iptc_test {

// The header has five bytes: the 0x1C marker, record, data set and a big-endian 16-bit length.
// Keep the data at 32767 bytes or less, since a set top bit in the length marks the extended form.
std::vector<uint8_t> DataSet(uint8_t record, uint8_t dataSet, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b = {0x1C, record, dataSet, static_cast<uint8_t>(data.size() >> 8),
                              static_cast<uint8_t>(data.size())};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> Serialised(const OvkZIptcRecord& record)
{
    OvkZTypedBuffer<uint8_t> out;
    // EXPECT, because an ASSERT macro returns without a value and does not compile in a function
    // that returns a vector.
    EXPECT_EQ(record.WriteBytes(&out), kOvkOk);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetCount());
}

TEST(OvkZIptcRecord, ParsesOneTextDataSet)
{
    const std::vector<uint8_t> bytes = DataSet(2, 120, {'H', 'e', 'l', 'l', 'o'});
    OvkZIptcElem elem;
    EXPECT_EQ(elem.ReadFrom(bytes.data(), static_cast<int>(bytes.size())), 10);
    OvkZIptcRecord record;
    ASSERT_EQ(record.Parse(bytes.data(), static_cast<int>(bytes.size())), kOvkOk);
    const OvkZIptcElem* found = record.FindIptcElem(2, 120);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetLength(), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(found->GetData()), "Hello");  // the block ends with a zero byte
    EXPECT_EQ(found->GetSize(), 10);
    EXPECT_EQ(record.FindIptcElem(2, 121), nullptr);
    EXPECT_EQ(Serialised(record), bytes);
}

TEST(OvkZIptcRecord, ExtendedLengths)
{
    struct Case {
        int length;
        std::vector<uint8_t> header;
    };
    // 32767 is the last length that fits 15 bits. Beyond it the length field holds 0x8000 plus the
    // number of length bytes that follow: 40000 is 0x9C40 in two bytes, 70000 is 0x011170 in
    // three.
    const Case kCases[] = {
        {32767, {0x1C, 2, 202, 0x7F, 0xFF}},
        {40000, {0x1C, 2, 202, 0x80, 0x02, 0x9C, 0x40}},
        {70000, {0x1C, 2, 202, 0x80, 0x03, 0x01, 0x11, 0x70}},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> data(static_cast<size_t>(c.length));
        for (int i = 0; i < c.length; ++i)
            data[i] = static_cast<uint8_t>(i * 31);
        OvkZIptcElem elem;
        elem.SetNumbers(2, 202);
        ASSERT_EQ(elem.SetData(data.data(), c.length), kOvkOk);
        EXPECT_EQ(elem.GetSize(), static_cast<int>(c.header.size()) + c.length);
        std::vector<uint8_t> out(static_cast<size_t>(elem.GetSize()));
        ASSERT_EQ(elem.WriteTo(out.data(), static_cast<int>(out.size())), elem.GetSize());
        EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), out.begin())) << c.length;
        // A block one byte shorter than GetSize must give -1, not a smaller count.
        EXPECT_EQ(elem.WriteTo(out.data(), static_cast<int>(out.size()) - 1), -1);

        OvkZIptcRecord record;
        ASSERT_EQ(record.Parse(out.data(), static_cast<int>(out.size())), kOvkOk);
        ASSERT_EQ(record.GetNumContainers(), 1);
        EXPECT_EQ(record.GetElem(0)->GetLength(), c.length);
        EXPECT_EQ(memcmp(record.GetElem(0)->GetData(), data.data(), data.size()), 0);
    }
}

TEST(OvkZIptcRecord, StopsAtWhatIsNotADataSet)
{
    const std::vector<uint8_t> a = DataSet(2, 25, {'a'});
    const std::vector<uint8_t> b = DataSet(2, 25, {'b', 'b'});
    std::vector<uint8_t> two = a;
    two.insert(two.end(), b.begin(), b.end());
    std::vector<uint8_t> twoAndZero = two;
    twoAndZero.push_back(0);
    std::vector<uint8_t> cut = two;
    cut.pop_back();
    std::vector<uint8_t> lengthPastEnd = a;
    lengthPastEnd.insert(lengthPastEnd.end(), {0x1C, 2, 120, 0x7F, 0xFF, 'x'});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        OvkZResult result;
        int count;
    };
    // In these cases a block fails if it has bytes but no readable first set; after one good set,
    // whatever follows just ends the parse with success. The extended length 0xFFFFFFF0 is -16 as
    // a signed 32-bit value, so a signed comparison with the end alone would let it through.
    const Case kCases[] = {
        {"empty", {}, kOvkOk, 0},
        {"starts with 0", {0x00, 0x1C, 2, 25, 0, 0}, -1, 0},
        {"two and a zero byte", twoAndZero, kOvkOk, 2},
        {"second cut short", cut, kOvkOk, 1},
        {"length past the end", lengthPastEnd, kOvkOk, 1},
        {"header cut short", {0x1C, 2, 25, 0}, -1, 0},
        {"extended length of 5 bytes", {0x1C, 2, 25, 0x80, 0x05, 0, 0, 0, 0, 1, 'x'}, -1, 0},
        {"extended length of 0 bytes", {0x1C, 2, 25, 0x80, 0x00}, -1, 0},
        {"extended length past the end", {0x1C, 2, 25, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xF0, 'x'}, -1, 0},
        {"extended length bytes cut", {0x1C, 2, 25, 0x80, 0x04, 0x00}, -1, 0},
    };
    for (const Case& c : kCases) {
        OvkZIptcRecord record;
        EXPECT_EQ(record.Parse(c.bytes.data(), static_cast<int>(c.bytes.size())), c.result) << c.what;
        EXPECT_EQ(record.GetNumContainers(), c.count) << c.what;
    }
}

TEST(OvkZIptcRecord, DuplicatesCloneAndLongs)
{
    std::vector<uint8_t> bytes = DataSet(2, 25, {'o', 'n', 'e'});
    const std::vector<uint8_t> second = DataSet(2, 25, {'t', 'w', 'o'});
    bytes.insert(bytes.end(), second.begin(), second.end());
    OvkZIptcRecord record;
    ASSERT_EQ(record.Parse(bytes.data(), static_cast<int>(bytes.size())), kOvkOk);
    ASSERT_EQ(record.GetNumContainers(), 2);
    // Of two sets with the same numbers the lookup gives the first.
    EXPECT_STREQ(reinterpret_cast<const char*>(record.FindIptcElem(2, 25)->GetData()), "one");

    std::unique_ptr<OvkZIptcRecord> copy(record.Clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetNumContainers(), 2);
    // A different address shows that the copy has elements of its own, so both records can be
    // destroyed.
    EXPECT_NE(copy->GetElem(1), record.GetElem(1));
    EXPECT_EQ(copy->GetElem(1)->GetDataSet(), 25);
    EXPECT_EQ(Serialised(*copy), bytes);

    // 8 + 8 = 16 bytes: 4 units; with one more byte 17: 5 units.
    OvkZTypedBuffer<uint32_t> longs;
    ASSERT_EQ(record.WriteLongs(&longs), kOvkOk);
    EXPECT_EQ(longs.GetCount(), 4);
    OvkZIptcElem* extra = new OvkZIptcElem();
    extra->SetNumbers(2, 5);
    ASSERT_EQ(extra->SetData("", 0), kOvkOk);
    // The record takes over the heap element, which is not deleted here. It is a bare header and
    // adds 5 bytes: 16 + 5 = 21, rounded up to 6 units with 3 pad bytes.
    ASSERT_EQ(record.Add(extra), 2);
    EXPECT_EQ(record.GetTotalSize(), 21);
    ASSERT_EQ(record.WriteLongs(&longs), kOvkOk);
    EXPECT_EQ(longs.GetCount(), 6);
    OvkZIptcRecord back;
    ASSERT_EQ(back.ParseLongs(longs), kOvkOk);  // the pad bytes end the parse
    EXPECT_EQ(back.GetNumContainers(), 3);

    // A block too small for everything fails at the first set that does not fit.
    std::vector<uint8_t> small(10);
    // The first set takes 8 of the 10 bytes, the second needs 8 more.
    EXPECT_EQ(record.Write(small.data(), static_cast<int>(small.size())), -1);

    OvkZIptcRecord empty;
    OvkZTypedBuffer<uint8_t> none;
    EXPECT_EQ(empty.WriteBytes(&none), kOvkOk);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(empty.Write(small.data(), 0), kOvkOk);
}

TEST(OvkZContainerHolder, OwnsAndRemoves)
{
    OvkZContainerHolder holder;
    for (int i = 0; i < 25; ++i) {
        OvkZContainer* c = new OvkZContainer();
        const uint8_t b = static_cast<uint8_t>(i);
        ASSERT_EQ(c->SetData(&b, 1), kOvkOk);
        ASSERT_EQ(holder.Add(c), i);
    }
    EXPECT_EQ(holder.Add(nullptr), -1);
    holder.RemoveAt(0);
    // Indexes outside the list are ignored, so only the removal at 0 counts: 25 - 1 = 24, and
    // index i now holds the value i + 1.
    holder.RemoveAt(99);
    holder.RemoveAt(-1);
    ASSERT_EQ(holder.GetNumContainers(), 24);
    EXPECT_EQ(holder.GetContainer(0)->GetData()[0], 1);
    EXPECT_EQ(holder.GetContainer(24), nullptr);
    std::unique_ptr<OvkZContainer> clone(holder.GetContainer(3)->Clone());
    EXPECT_EQ(clone->GetData()[0], 4);
    EXPECT_EQ(clone->GetData()[1], 0);
    holder.Clear();
    EXPECT_EQ(holder.GetNumContainers(), 0);

    OvkZContainer c;
    // Null data with a length and a negative length are both refused, and the container stays
    // empty.
    EXPECT_EQ(c.SetData(nullptr, 3), -1);
    EXPECT_EQ(c.SetData("x", -1), -1);
    EXPECT_EQ(c.GetLength(), 0);
}

}  // namespace ovkz_iptc_test
}  // namespace
