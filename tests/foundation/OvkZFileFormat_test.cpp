// The block container: layout figures, round trips, and truncated or
// corrupted containers.
#include "OvkZFileFormat.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "TestSupport.h"

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkz_file_format_test {

// Fields are little-endian. The top byte becomes unsigned first, because a byte of 0x80 or more
// shifted by 24 does not fit a signed int.
int Get32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<unsigned>(b[at + 3]) << 24));
}

void Put32(std::vector<uint8_t>* b, size_t at, int v)
{
    // Shifting as unsigned splits negative values into their two's complement bytes: -5 is stored
    // as FB FF FF FF.
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(static_cast<unsigned>(v) >> (8 * i));
}

struct Block {
    int kind, value;
    std::vector<uint8_t> data;
};

// Writes a container with the given blocks; each block's data in two pieces.
void WriteContainer(const std::string& path, const std::vector<Block>& blocks)
{
    // A failing ASSERT ends this helper only; the calling test goes on with an incomplete file.
    OvkZFileFormat f;
    ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
    for (const Block& b : blocks) {
        ASSERT_EQ(f.BeginBlock(b.kind, b.value), kOvkOk);
        // The halves may be unequal or empty: 33 bytes go out as 16 and 17, a single byte as 0 and
        // 1. WriteData therefore has to accept a length of 0 and join both pieces into one block.
        size_t half = b.data.size() / 2;
        ASSERT_EQ(f.WriteData(b.data.data(), static_cast<int>(half)), kOvkOk);
        ASSERT_EQ(f.WriteData(b.data.data() + half, static_cast<int>(b.data.size() - half)), kOvkOk);
        ASSERT_EQ(f.EndBlock(), kOvkOk);
    }
    ASSERT_EQ(f.Close(), kOvkOk);
}

// Reads every block until NextBlock fails; answers that failure.
OvkZResult ReadContainer(const std::string& path, std::vector<Block>* blocks)
{
    // A container read to its end answers kOvkErrContainerRead, not kOvkOk, so the tests take that
    // code as the normal end. After a failed Open there is nothing to close.
    OvkZFileFormat f;
    OvkZResult r = f.Open(path.c_str());
    if (r != kOvkOk)
        return r;
    // The limit ends the loop if the reader stops advancing. The answer is then kOvkOk, which none
    // of the tests accepts.
    for (int guard = 0; guard < 10000; ++guard) {
        Block b;
        // If NextBlock succeeded without setting the length, resize would throw on -1 and the
        // mistake would not pass unnoticed.
        int length = -1;
        r = f.NextBlock(&b.kind, &b.value, &length);
        if (r != kOvkOk)
            break;
        b.data.resize(length);
        r = f.ReadData(b.data.data(), length);
        if (r != kOvkOk)
            break;
        // A block is added only after its data was read completely, so the number of blocks is the
        // number of intact ones.
        blocks->push_back(b);
    }
    EXPECT_EQ(f.Close(), kOvkOk);
    return r;
}

std::vector<uint8_t> Bytes(int n, int seed)
{
    // Neighbouring bytes differ by 3 modulo 256, so data shifted by fewer than 256 bytes does not
    // compare equal.
    std::vector<uint8_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 3);
    return v;
}

}  // namespace ovkz_file_format_test
}  // namespace

TEST(OvkZFileFormat, EmptyContainerIs76BytesWithMagicAndVersion)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    WriteContainer(tmp.File("empty.ovk"), {});
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(tmp.File("empty.ovk"), &b));
    // The header is 30 bytes of text, the byte 0x1A, zeros up to offset 68, the version at 68 and
    // the header's own size at 72.
    ASSERT_EQ(b.size(), 76u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "OVK ");
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 30), "Multi purpose file format.");
    EXPECT_EQ(b[30], 0x1A);
    for (size_t i = 31; i < 68; ++i)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(Get32(b, 68), 1);
    EXPECT_EQ(Get32(b, 72), 76);

    std::vector<Block> blocks;
    EXPECT_EQ(ReadContainer(tmp.File("empty.ovk"), &blocks), kOvkErrContainerRead);
    EXPECT_TRUE(blocks.empty());
}

TEST(OvkZFileFormat, BlockOf100BytesHasSize120)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    std::vector<Block> in = {{7, -3, Bytes(100, 1)}};
    WriteContainer(tmp.File("one.ovk"), in);
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(tmp.File("one.ovk"), &b));
    // 76 bytes of file header, 20 of block header and 100 of data.
    ASSERT_EQ(b.size(), 196u);
    // The size counts the block's own header too, so a following block would start at 76 + 120 =
    // 196.
    EXPECT_EQ(Get32(b, 76), 120);
    EXPECT_EQ(Get32(b, 80), 1);
    // Kind and value lie 8 and 12 bytes into the block header; the value is signed.
    EXPECT_EQ(Get32(b, 84), 7);
    EXPECT_EQ(Get32(b, 88), -3);
    EXPECT_EQ(Get32(b, 92), 20);

    std::vector<Block> out;
    EXPECT_EQ(ReadContainer(tmp.File("one.ovk"), &out), kOvkErrContainerRead);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, 7);
    EXPECT_EQ(out[0].value, -3);
    EXPECT_TRUE(out[0].data == in[0].data);
}

TEST(OvkZFileFormat, RoundTripOfSeveralBlocks)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    // The set covers an empty block, odd lengths and a kind too large for one byte. The 4,097
    // bytes are written as 2,048 and 2,049.
    std::vector<Block> in = {
        {1, 10, Bytes(0, 0)}, {256, 11, Bytes(1, 5)}, {2, 12, Bytes(4097, 9)}, {3, 13, Bytes(33, 2)}};
    WriteContainer(tmp.File("many.ovk"), in);
    std::vector<Block> out;
    EXPECT_EQ(ReadContainer(tmp.File("many.ovk"), &out), kOvkErrContainerRead);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i].kind, in[i].kind);
        EXPECT_EQ(out[i].value, in[i].value);
        EXPECT_TRUE(out[i].data == in[i].data) << i;
    }
}

TEST(OvkZFileFormat, CreateRefusesAnExistingFileCreateAlwaysReplacesIt)
{
    TempFolder tmp;
    const std::string path = tmp.File("x.ovk");
    ASSERT_TRUE(WriteWholeFile(path, "keep me", 7));
    OvkZFileFormat f;
    // Create fails instead of emptying the file and leaves the object closed, so the same object
    // can be used again below.
    EXPECT_EQ(f.Create(path.c_str()), kOvkErrContainerCreate);
    EXPECT_FALSE(f.IsOpen());
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(path, &b));
    EXPECT_EQ(std::string(b.begin(), b.end()), "keep me");

    ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
    // An object that is open refuses a second file. Create reports this with its own code,
    // CreateAlways and Open share another.
    EXPECT_EQ(f.Create(path.c_str()), kOvkErrContainerCreate);
    EXPECT_EQ(f.CreateAlways(path.c_str()), kOvkErrContainerOpen);
    EXPECT_EQ(f.Open(path.c_str()), kOvkErrContainerOpen);
    EXPECT_STREQ(f.GetFileName(), path.c_str());
    ASSERT_EQ(f.Close(), kOvkOk);
    // Closing twice is an error, not a silent success, and the file name is gone once the file is
    // closed.
    EXPECT_EQ(f.Close(), kOvkErrContainerClose);
    EXPECT_EQ(f.GetFileName(), nullptr);
    ASSERT_TRUE(ReadWholeFile(path, &b));
    // This is the size of an empty container, so nothing of the old content is left behind it.
    EXPECT_EQ(b.size(), 76u);

    OvkZFileFormat g;
    const std::string fresh = tmp.File("new.ovk");
    ASSERT_EQ(g.Create(fresh.c_str()), kOvkOk);
    OvkZFileFormat reader;  // a container being written is not shared
    EXPECT_EQ(reader.Open(fresh.c_str()), kOvkErrContainerOpen);
    ASSERT_EQ(g.Close(), kOvkOk);
    // The reader that was refused before works now, so a failed Open leaves the object usable.
    EXPECT_EQ(reader.Open(fresh.c_str()), kOvkOk);
    EXPECT_EQ(reader.Close(), kOvkOk);
}

TEST(OvkZFileFormat, StateErrors)
{
    TempFolder tmp;
    OvkZFileFormat f;
    char b[4] = {};
    int pos = 0;
    // On a closed object each operation answers its own code, which tells the caller which step
    // came too early.
    EXPECT_EQ(f.BeginBlock(1, 1), kOvkErrContainerBeginBlock);
    EXPECT_EQ(f.EndBlock(), kOvkErrContainerEndBlock);
    EXPECT_EQ(f.WriteData(b, 4), kOvkErrContainerWrite);
    EXPECT_EQ(f.ReadData(b, 4), kOvkErrContainerRead);
    EXPECT_EQ(f.NextBlock(nullptr, nullptr, nullptr), kOvkErrContainerNextBlock);
    EXPECT_EQ(f.Tell(&pos), kOvkErrContainerTell);
    EXPECT_EQ(f.Seek(0), kOvkErrContainerSeek);
    EXPECT_EQ(f.Open(tmp.File("missing.ovk").c_str()), kOvkErrContainerOpen);

    ASSERT_EQ(f.CreateAlways(tmp.File("s.ovk").c_str()), kOvkOk);
    EXPECT_EQ(f.WriteData(b, 4), kOvkErrContainerWrite);  // no block open
    EXPECT_EQ(f.EndBlock(), kOvkErrContainerEndBlock);
    ASSERT_EQ(f.BeginBlock(1, 1), kOvkOk);
    // Blocks do not nest. The refused call leaves the first block open, as Tell and EndBlock show
    // next.
    EXPECT_EQ(f.BeginBlock(1, 1), kOvkErrContainerBeginBlock);
    EXPECT_EQ(f.Tell(&pos), kOvkOk);
    // 76 bytes of file header plus 20 of block header: the block's data starts here.
    EXPECT_EQ(pos, 96);
    ASSERT_EQ(f.EndBlock(), kOvkOk);
    EXPECT_EQ(f.Close(), kOvkOk);

    EXPECT_EQ(f.Remove(tmp.File("s.ovk").c_str()), kOvkOk);
    // The file is gone by now, so removing it again and renaming it both fail.
    EXPECT_EQ(f.Remove(tmp.File("s.ovk").c_str()), kOvkErrContainerRemove);
    EXPECT_EQ(f.Rename(tmp.File("s.ovk").c_str(), tmp.File("t.ovk").c_str()), kOvkErrContainerRename);
}

TEST(OvkZFileFormat, DestroyingWithABlockOpenFinishesTheBlock)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    {
        // The scope ends with the block still open, so the destructor has to complete the block's
        // size and close the file. A size left at 0 would be read as a bad block.
        OvkZFileFormat f;
        ASSERT_EQ(f.CreateAlways(tmp.File("d.ovk").c_str()), kOvkOk);
        ASSERT_EQ(f.BeginBlock(5, 6), kOvkOk);
        ASSERT_EQ(f.WriteData("abc", 3), kOvkOk);
    }
    std::vector<Block> out;
    EXPECT_EQ(ReadContainer(tmp.File("d.ovk"), &out), kOvkErrContainerRead);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), "abc");
}

TEST(OvkZFileFormat, HeaderSizeFieldPlacesTheFirstBlock)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    WriteContainer(tmp.File("h.ovk"), {{9, 9, Bytes(10, 1)}});
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(tmp.File("h.ovk"), &b));
    // Move the block to offset 100 behind 24 bytes of padding.
    std::vector<uint8_t> moved(b.begin(), b.begin() + 76);
    // Read as a size, the filler is negative, so a reader that started at a fixed 76 and ignored
    // the field at 72 would fail here.
    moved.resize(100, 0xEE);
    moved.insert(moved.end(), b.begin() + 76, b.end());
    Put32(&moved, 72, 100);
    ASSERT_TRUE(WriteWholeFile(tmp.File("h100.ovk"), moved));
    std::vector<Block> out;
    EXPECT_EQ(ReadContainer(tmp.File("h100.ovk"), &out), kOvkErrContainerRead);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].data == Bytes(10, 1));
}

TEST(OvkZFileFormat, TruncatedAndCorruptedContainersAreErrors)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    WriteContainer(tmp.File("good.ovk"), {{1, 2, Bytes(50, 3)}, {4, 5, Bytes(30, 6)}});
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(tmp.File("good.ovk"), &good));
    // The blocks start at 76 and 146 and the file ends at 196. The lengths and offsets in the
    // table depend on these numbers.
    ASSERT_EQ(good.size(), 76u + 70 + 50);

    struct Case {
        const char* what;
        int length;  // the file's length (-1: whole)
        size_t at;   // 32-bit field to overwrite (0: none)
        int value;
        OvkZResult openResult;
        OvkZResult stepResult;  // first failure of the read loop
        size_t blocksRead;
    };
    // A cut exactly between blocks, at 76 or 146, is an ordinary end; a cut inside a block is a
    // bad block. A second size of 51 reaches 197, one byte past the end. With 0x7FFFFFFF the sum
    // of position and size does not fit a signed 32-bit int. Open accepts wrong header sizes as
    // they are, and the first NextBlock fails on them: -5 cannot be sought, 100000 lies past the
    // end, and 196 is the end itself.
    const Case kCases[] = {
        {"empty file", 0, 0, 0, kOvkErrContainerRead, 0, 0},
        {"header cut", 40, 0, 0, kOvkErrContainerRead, 0, 0},
        {"version 2", -1, 68, 2, kOvkErrContainerVersion, 0, 0},
        {"version 0", -1, 68, 0, kOvkErrContainerVersion, 0, 0},
        {"block header cut", 86, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"first block header one byte short", 95, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"only the file header", 76, 0, 0, kOvkOk, kOvkErrContainerRead, 0},
        {"first block past the end", 120, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"second block header cut", 160, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 1},
        {"one byte of the second block header", 147, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 1},
        {"cut after the first block", 146, 0, 0, kOvkOk, kOvkErrContainerRead, 1},
        {"second block data cut", 170, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 1},
        {"last byte missing", 195, 0, 0, kOvkOk, kOvkErrContainerBadBlock, 1},
        {"size 0 (unfinished block)", -1, 76, 0, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"size 19", -1, 76, 19, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"negative size", -1, 76, -1, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"huge size", -1, 76, 0x7FFFFFFF, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"second size too large", -1, 146, 51, kOvkOk, kOvkErrContainerBadBlock, 1},
        {"second size 0", -1, 146, 0, kOvkOk, kOvkErrContainerBadBlock, 1},
        {"header size negative", -1, 72, -5, kOvkOk, kOvkErrContainerSeek, 0},
        {"header size past the end", -1, 72, 100000, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"header size huge", -1, 72, 0x7FFFFFF0, kOvkOk, kOvkErrContainerBadBlock, 0},
        {"header size at the end", -1, 72, 196, kOvkOk, kOvkErrContainerRead, 0},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bad = good;
        if (c.length >= 0)
            bad.resize(c.length);
        if (c.at)
            Put32(&bad, c.at, c.value);
        // The same path is written again in each round, so a file kept open after a failure could
        // spoil the next case.
        const std::string path = tmp.File("bad.ovk");
        ASSERT_TRUE(WriteWholeFile(path, bad));
        std::vector<Block> out;
        OvkZResult r = ReadContainer(path, &out);
        // A row that fails in Open reads no blocks, so its step result is not compared.
        if (c.openResult != kOvkOk) {
            EXPECT_EQ(r, c.openResult) << c.what;
            continue;
        }
        EXPECT_EQ(r, c.stepResult) << c.what;
        EXPECT_EQ(out.size(), c.blocksRead) << c.what;
    }
}

TEST(OvkZFileFormat, MutationCorpusNeverHangsOrReadsPastTheFile)
{
    using namespace ovkz_file_format_test;
    TempFolder tmp;
    WriteContainer(tmp.File("good.ovk"), {{1, 2, Bytes(50, 3)}, {4, 5, Bytes(300, 6)}, {7, 8, Bytes(3, 1)}});
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(tmp.File("good.ovk"), &good));
    auto corpus = corvane_test::MakeMutationCorpus(good, 40, 120);
    // The rest of the file header and the first two block headers.
    for (auto& hostile : corvane_test::MakeHostileHeaderCorpus(good, corvane_test::kHostileHeaderBytes, 76 + 70 + 20))
        corpus.push_back(std::move(hostile));
    const std::string path = tmp.File("m.ovk");
    for (const auto& m : corpus) {
        ASSERT_TRUE(WriteWholeFile(path, m));
        std::vector<Block> out;
        OvkZResult r = ReadContainer(path, &out);
        // kOvkOk would mean that the limit in ReadContainer ran out, that is, that the reader no
        // longer advanced.
        EXPECT_NE(r, kOvkOk);
        // A changed header size can place the first block inside the file header, so this sum may
        // exceed the file's length by up to 76.
        size_t total = 76;
        for (const Block& b : out)
            total += 20 + b.data.size();
        EXPECT_LE(total, m.size() + 76);  // blocks step forward inside the file
        // A block takes at least 20 bytes, so a file cannot hold more blocks than its length
        // divided by 20.
        EXPECT_LE(out.size(), m.size() / 20);
    }
}
