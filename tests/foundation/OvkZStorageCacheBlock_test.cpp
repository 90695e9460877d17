// The block cache over a stream that counts the reads reaching it.
#include "OvkZStorage.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "TestSupport.h"

namespace {
namespace ovkz_storage_cache_block_test {

// A memory-write stream that counts the reads and the bytes read through it.
class CountingStream : public OvkZStorageMemoryWrite {
public:
    // Every call that reaches this stream adds one to reads, whatever its result, while bytes
    // grows only on success and by the count that came back. The tests compare these numbers to
    // tell whether the cache answered from memory.
    OvkZResult Read(void* data, int* count) override
    {
        ++reads;
        OvkZResult r = OvkZStorageMemoryWrite::Read(data, count);
        if (r == kOvkOk && count)
            bytes += *count;
        // End of data the way the file streams report it.
        return r == -1 ? static_cast<OvkZResult>(kOvkErrStreamEnd) : r;
    }
    int reads = 0;
    int bytes = 0;
};

// The low byte of i * 31 repeats every 256 bytes, so i >> 8 shifts each run of 256 by one: byte 1
// is 31, byte 257 is 32. Without that term, bytes taken from the neighbouring 256-byte block would
// compare equal.
std::vector<unsigned char> Pattern(int n)
{
    std::vector<unsigned char> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 31 + (i >> 8));
    return v;
}

void Fill(CountingStream* s, const std::vector<unsigned char>& data)
{
    ASSERT_EQ(s->WriteExact(data.data(), static_cast<int>(data.size())), kOvkOk);
    // Zeroed after the write, so that the expected numbers count from the first read made through
    // the cache.
    s->reads = 0;
    s->bytes = 0;
}

// Reads count bytes at offset through the cache and compares them.
void ReadAt(OvkZStorage* s, const std::vector<unsigned char>& data, int offset, int count)
{
    ASSERT_EQ(s->Seek(offset, kOvkSeekStart), kOvkOk);
    std::vector<unsigned char> out(count);
    // The count goes in as the bytes wanted and comes back as the bytes read, so it needs its own
    // variable to be compared with count afterwards.
    int n = count;
    ASSERT_EQ(s->Read(out.data(), &n), kOvkOk) << offset;
    ASSERT_EQ(n, count);
    EXPECT_EQ(memcmp(out.data(), data.data() + offset, count), 0) << offset;
    // The cache has to advance its own position by count even when the bytes came from memory and
    // the inner stream was not touched.
    EXPECT_EQ(s->GetPosition(), offset + count);
}

}  // namespace ovkz_storage_cache_block_test
}  // namespace

TEST(OvkZStorageCacheBlock, LeastRecentlyUsedOrder)
{
    using namespace ovkz_storage_cache_block_test;
    CountingStream inner;
    std::vector<unsigned char> data = Pattern(400);
    Fill(&inner, data);
    OvkZStorageCacheBlock cache(&inner, 100, 2);
    EXPECT_EQ(cache.GetKind(), 2);
    EXPECT_EQ(cache.GetFlags(), inner.GetFlags());

    ReadAt(&cache, data, 0, 100);
    ReadAt(&cache, data, 100, 100);
    ReadAt(&cache, data, 200, 100);  // evicts block 0
    EXPECT_EQ(inner.reads, 3);
    EXPECT_EQ(cache.GetCachedCount(), 2);
    // Index 0 is the block used last; higher indexes were used longer ago.
    EXPECT_EQ(cache.GetCachedBlock(0), 2);
    EXPECT_EQ(cache.GetCachedBlock(1), 1);

    ReadAt(&cache, data, 100, 100);  // from memory, moves to the front
    EXPECT_EQ(inner.reads, 3);
    EXPECT_EQ(cache.GetCachedBlock(0), 1);
    EXPECT_EQ(cache.GetCachedBlock(1), 2);

    // The hit on block 1 left block 2 as the one unused for longest, so block 2 goes even though
    // it was loaded after block 1.
    ReadAt(&cache, data, 0, 100);  // block 0 again: read, evicts block 2
    EXPECT_EQ(inner.reads, 4);
    EXPECT_EQ(cache.GetCachedBlock(0), 0);
    EXPECT_EQ(cache.GetCachedBlock(1), 1);
    EXPECT_EQ(cache.GetCachedBlock(2), -1);

    EXPECT_EQ(cache.ClearCache(), kOvkOk);
    EXPECT_EQ(cache.GetCachedCount(), 0);
}

TEST(OvkZStorageCacheBlock, PartOfABlockCachesTheWholeBlock)
{
    using namespace ovkz_storage_cache_block_test;
    CountingStream inner;
    std::vector<unsigned char> data = Pattern(1000);
    Fill(&inner, data);
    OvkZStorageCacheBlock cache(&inner, 256, 4);
    // Offset 300 lies in block 1, bytes 256 to 511. The miss fetches all 256 of them for the 10
    // asked, which the two reads below rely on.
    ReadAt(&cache, data, 300, 10);
    EXPECT_EQ(inner.reads, 1);
    EXPECT_EQ(inner.bytes, 256);
    ReadAt(&cache, data, 400, 100);  // same block: no read
    ReadAt(&cache, data, 256, 256);
    EXPECT_EQ(inner.reads, 1);
    // Across three blocks: the middle one whole, the edges through the scratch.
    ReadAt(&cache, data, 200, 400);
    // Bytes 200 to 599 touch blocks 0, 1 and 2. Block 1 is already held, so only two reads are
    // added to the first one.
    EXPECT_EQ(inner.reads, 3);
    // Bytes 10 to 709 stay within blocks 0 to 2, which are all cached by now. This also shows that
    // the blocks read in part above were kept whole.
    ReadAt(&cache, data, 10, 700);
    EXPECT_EQ(inner.reads, 3);
}

TEST(OvkZStorageCacheBlock, ShortLastBlockAndReadsPastTheEnd)
{
    using namespace ovkz_storage_cache_block_test;
    const int kBlock = 131072;
    CountingStream inner;
    std::vector<unsigned char> data = Pattern(300000);
    Fill(&inner, data);
    OvkZStorageCacheBlock cache(&inner, kBlock, 16);
    // Block 2 starts at 262144 and the data ends at 300000, so the block holds fewer bytes than
    // kBlock.
    ReadAt(&cache, data, 2 * kBlock + 5, 100);
    EXPECT_EQ(inner.bytes, 300000 - 2 * kBlock);  // 37,856 bytes cached
    ASSERT_EQ(cache.GetCachedCount(), 1);

    // Beyond the end: the short cached block is read again, only existing bytes come.
    ASSERT_EQ(cache.Seek(299990, kOvkSeekStart), kOvkOk);
    std::vector<unsigned char> out(100);
    int n = 100;
    EXPECT_EQ(cache.Read(out.data(), &n), kOvkOk);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(memcmp(out.data(), data.data() + 299990, 10), 0);
    EXPECT_EQ(inner.reads, 2);
    EXPECT_EQ(cache.GetPosition(), 300000);

    // Starting exactly at the end gives an error and a count of 0, unlike the read before it,
    // which succeeded with the 10 bytes that were there.
    n = 100;
    EXPECT_EQ(cache.Read(out.data(), &n), -1);  // nothing left
    EXPECT_EQ(n, 0);
    EXPECT_EQ(cache.GetPosition(), 300000);
}

TEST(OvkZStorageCacheBlock, WritesGoThroughAndUpdateCachedBlocks)
{
    using namespace ovkz_storage_cache_block_test;
    CountingStream inner;
    std::vector<unsigned char> data = Pattern(1024);
    Fill(&inner, data);
    OvkZStorageCacheBlock cache(&inner, 256, 4);
    ReadAt(&cache, data, 0, 10);  // caches block 0
    // Taken once block 0 is loaded; the count must stay at this value until cache-on-write is
    // switched off.
    const int reads = inner.reads;

    ASSERT_EQ(cache.Seek(100, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(cache.WriteExact("ABCDEFGHIJ", 10), kOvkOk);
    EXPECT_EQ(cache.GetPosition(), 110);
    // The expected bytes follow each write, because ReadAt compares against data.
    memcpy(data.data() + 100, "ABCDEFGHIJ", 10);
    ReadAt(&cache, data, 100, 10);
    ReadAt(&cache, data, 0, 10);
    // No new read means that the cached copy of block 0 was changed in place, not dropped and
    // fetched again.
    EXPECT_EQ(inner.reads, reads);
    EXPECT_EQ(memcmp(inner.GetData() + 100, "ABCDEFGHIJ", 10), 0);

    // A whole block written is cached from the written bytes.
    std::vector<unsigned char> block(256, 0x5A);
    // Offset 512 with 256 bytes is exactly block 2, which had not been read before.
    ASSERT_EQ(cache.Seek(512, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(cache.WriteExact(block.data(), 256), kOvkOk);
    memcpy(data.data() + 512, block.data(), 256);
    ReadAt(&cache, data, 520, 30);
    EXPECT_EQ(inner.reads, reads);

    // Without cache-on-write it is not.
    cache.SetCacheOnWrite(false);
    EXPECT_FALSE(cache.GetCacheOnWrite());
    ASSERT_EQ(cache.Seek(768, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(cache.WriteExact(block.data(), 256), kOvkOk);
    memcpy(data.data() + 768, block.data(), 256);
    // Bytes 768 to 1023 are block 3. The write reached the inner stream but left no cached copy,
    // so this read costs one more.
    ReadAt(&cache, data, 770, 3);
    EXPECT_EQ(inner.reads, reads + 1);
}

TEST(OvkZStorageCacheBlock, MoveOnWriteHitControlsTheOrder)
{
    using namespace ovkz_storage_cache_block_test;
    CountingStream inner;
    std::vector<unsigned char> data = Pattern(1024);
    Fill(&inner, data);
    OvkZStorageCacheBlock cache(&inner, 256, 4);
    ReadAt(&cache, data, 0, 256);
    ReadAt(&cache, data, 256, 256);
    cache.SetMoveOnWriteHit(false);
    // Block 1 was read last and is in front. Byte 3 belongs to block 0, so the write hits the
    // older block and the order shows whether it moved.
    ASSERT_EQ(cache.Seek(3, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(cache.WriteExact("x", 1), kOvkOk);
    EXPECT_EQ(cache.GetCachedBlock(0), 1);
    cache.SetMoveOnWriteHit(true);
    // The position is now 4, still in block 0, so no seek is needed for a second hit.
    ASSERT_EQ(cache.WriteExact("y", 1), kOvkOk);
    EXPECT_EQ(cache.GetCachedBlock(0), 0);
}

TEST(OvkZStorageCacheBlock, ZeroMaximumKeepsOneBlock)
{
    using namespace ovkz_storage_cache_block_test;
    CountingStream inner;
    std::vector<unsigned char> data = Pattern(600);
    Fill(&inner, data);
    OvkZStorageCacheBlock cache(&inner, 100, 0);
    ReadAt(&cache, data, 0, 100);
    // With room for just one block, block 1 takes the place of block 0. The next read, bytes 150
    // to 169, is then answered from memory.
    ReadAt(&cache, data, 100, 100);
    EXPECT_EQ(cache.GetCachedCount(), 1);
    ReadAt(&cache, data, 150, 20);
    EXPECT_EQ(inner.reads, 2);
}

TEST(OvkZStorageCacheBlock, OverAFileStream)
{
    using namespace ovkz_storage_cache_block_test;
    corvane_test::TempFolder tmp;
    std::vector<unsigned char> data = Pattern(300000);
    ASSERT_TRUE(corvane_test::WriteWholeFile(tmp.File("c.bin"), data.data(), data.size()));
    OvkZStorageFile file(tmp.File("c.bin").c_str());
    ASSERT_EQ(file.Open(kOvkFileReadWrite), kOvkOk);
    {
        // The cache works on file through a pointer, so this scope ends it before the file is
        // closed.
        OvkZStorageCacheBlock cache(&file, 131072, 16);
        // With blocks of 131072, the pairs cover a read inside block 0, one that crosses into
        // block 1 (two bytes before the border, three after), one that touches all three blocks,
        // the last byte of the file, and block 0 again.
        const int offsets[][2] = {{0, 10}, {131070, 5}, {5, 262144}, {299999, 1}, {123456, 1000}};
        for (const auto& o : offsets)
            ReadAt(&cache, data, o[0], o[1]);
        ASSERT_EQ(cache.Seek(131000, kOvkSeekStart), kOvkOk);
        ASSERT_EQ(cache.WriteExact("0123456789", 10), kOvkOk);
        memcpy(data.data() + 131000, "0123456789", 10);
        // Bytes 130990 to 131189 take in the ten just written and run over the border at 131072,
        // so changed and unchanged blocks are joined in one read.
        ReadAt(&cache, data, 130990, 200);
    }
    ASSERT_EQ(file.Close(), kOvkOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(tmp.File("c.bin"), &bytes));
    EXPECT_TRUE(bytes == std::vector<uint8_t>(data.begin(), data.end()));
}

TEST(OvkZStorageCacheBlock, WithoutUnderlyingStream)
{
    OvkZStorageCacheBlock cache(nullptr, 100, 2);
    unsigned char b[4];
    int n = 4;
    EXPECT_EQ(cache.Read(b, &n), kOvkErrNoStream);
    // Set again because the failed read may have changed the count.
    n = 4;
    EXPECT_EQ(cache.Write(b, &n), kOvkErrNoStream);
    EXPECT_EQ(cache.GetFlags(), 0);
}
