// The buffered reader over a file interface: one Seek and one Read per fill,
// positions kept inside a fill, byte mode, and the end of the file.
#include "OvkBGFioReader.h"

#include "OvkBGFio.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
namespace ovkbg_fio_reader_test {

// A memory file that counts the calls made to it.
class CountingFile : public OvkBGFioMem {
public:
    explicit CountingFile(const std::vector<uint8_t>& bytes)
        : OvkBGFioMem(static_cast<const void*>(bytes.data()), static_cast<unsigned int>(bytes.size()))
    { }
    unsigned int Read(void* buffer, unsigned int count, const void** data) override
    {
        ++reads;
        return OvkBGFioMem::Read(buffer, count, data);
    }
    int Seek(int offset, int origin) override
    {
        ++seeks;
        return OvkBGFioMem::Seek(offset, origin);
    }
    int reads = 0;
    int seeks = 0;
};

std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return v;
}

}  // namespace ovkbg_fio_reader_test
}  // namespace

TEST(OvkBGFioReader, FillsAndPositions)
{
    using namespace ovkbg_fio_reader_test;
    const std::vector<uint8_t> bytes = Bytes(1000);
    CountingFile file(bytes);
    OvkBGFioReader in;
    EXPECT_FALSE(in.Attach(nullptr, 64));
    ASSERT_TRUE(in.Attach(&file, 64));
    EXPECT_EQ(in.Capacity(), 64u);
    std::vector<uint8_t> seen;
    unsigned char b = 0;
    while (in.ReadByte(&b))
        seen.push_back(b);
    EXPECT_EQ(seen, bytes);
    EXPECT_EQ(file.reads, 16) << "one read a fill of 64 bytes";
    EXPECT_EQ(in.Position(), 1000);

    // A position inside the current fill reads from memory.
    in.SetPosition(130);
    const int before = file.reads;
    ASSERT_TRUE(in.ReadByte(&b));
    EXPECT_EQ(b, bytes[130]);
    in.SetPosition(190);
    ASSERT_TRUE(in.ReadByte(&b));
    EXPECT_EQ(b, bytes[190]);
    in.SetPosition(131);
    ASSERT_TRUE(in.ReadByte(&b));
    EXPECT_EQ(b, bytes[131]);
    EXPECT_EQ(file.reads, before + 1);
    in.SetPosition(10);
    ASSERT_TRUE(in.ReadByte(&b));
    EXPECT_EQ(b, bytes[10]);
    EXPECT_EQ(file.reads, before + 2);

    // Reads across fills and past the end.
    in.Skip(50);
    uint8_t block[300];
    ASSERT_EQ(in.Read(block, 300), 300u);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 300), std::vector<uint8_t>(bytes.begin() + 61, bytes.begin() + 361));
    in.SetPosition(900);
    EXPECT_EQ(in.Read(block, 300), 100u);
    EXPECT_FALSE(in.ReadByte(&b));
    // Positions the interface cannot seek to read nothing.
    in.SetPosition(-5);
    EXPECT_FALSE(in.ReadByte(&b));
    in.SetPosition(0x80000000LL);
    EXPECT_FALSE(in.ReadByte(&b));
    in.Release();
    EXPECT_FALSE(in.IsAttached());
    EXPECT_FALSE(in.ReadByte(&b));
}

TEST(OvkBGFioReader, ByteMode)
{
    using namespace ovkbg_fio_reader_test;
    const std::vector<uint8_t> bytes = Bytes(20);
    CountingFile file(bytes);
    OvkBGFioReader in;
    ASSERT_TRUE(in.Attach(&file, 3));
    EXPECT_EQ(in.Capacity(), 1u) << "below 4 bytes a fill is one byte";
    uint8_t all[32];
    EXPECT_EQ(in.Read(all, 32), 20u);
    EXPECT_EQ(std::vector<uint8_t>(all, all + 20), bytes);
    EXPECT_EQ(file.seeks, 21) << "a seek before each byte";
    ASSERT_TRUE(in.Attach(&file, 0));
    EXPECT_EQ(in.Capacity(), 1u);
}
