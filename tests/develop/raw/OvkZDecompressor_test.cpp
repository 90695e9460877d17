// Canon and Nikon decompressors: streams written by a test-side encoder from
// the decoders' own tables decode back to the samples; cut streams, read
// failures and codes the tables leave undefined are errors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CameraRawTestSupport.h"
#include "OvkZDecompressor.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_decompressor_test {

using camera_raw_test::Bytes;

// A stream over bytes placed after a filler, positioned at its start.
struct Stream {
    explicit Stream(const Bytes& data, int filler = 100)
    {
        bytes.assign(static_cast<size_t>(filler), 0x11);
        bytes.insert(bytes.end(), data.begin(), data.end());
        storage.SetData(bytes.data(), static_cast<int>(bytes.size()));
        (void)storage.Seek(filler, kOvkSeekStart);
    }
    Bytes bytes;
    OvkZStorageMemBrowse storage;
};

std::vector<int> RandomValues(int count, int low, int high, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(low, high);
    std::vector<int> v(static_cast<size_t>(count));
    for (int& x : v)
        x = pick(random);
    return v;
}

using camera_raw_test::CanonValues;

Bytes CanonInfo(uint32_t set, uint32_t offset)
{
    Bytes info(12, 0);
    const uint32_t v[3] = {set, 0, offset};
    memcpy(info.data(), v, sizeof v);
    return info;
}

struct CanonCase {
    int width, height, set;
    bool lowBits;
};

TEST(OvkZDecompressorCanon, EncodedRowsComeBackWithAndWithoutLowBits)
{
    // 72 is a multiple of 8 but not of 64: predictors restart inside blocks.
    const CanonCase cases[] = {{64, 16, 0, false}, {72, 24, 1, false}, {72, 16, 2, true}, {136, 8, 0, true}};
    for (const CanonCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " set " << c.set << " low " << c.lowBits);
        const std::vector<int> values = CanonValues(c.width, c.height, 11u + c.width);
        const Bytes coded = camera_raw_test::EncodeCanon(values, c.width, c.height, c.set);
        const int lowBytes = c.width * c.height / 4;
        std::vector<int> low(values.size(), 0);
        Bytes data;
        const uint32_t gap = 40;  // the stream's offset from the Init position
        if (c.lowBits) {
            const std::vector<int> fields = RandomValues(static_cast<int>(values.size()), 0, 3, 5);
            low = fields;
            for (int i = 0; i < lowBytes; ++i) {
                uint8_t b = 0;
                for (int k = 0; k < 4; ++k)
                    b = static_cast<uint8_t>(b | fields[static_cast<size_t>(4 * i + k)] << (2 * k));
                data.push_back(b);
            }
            // The probe must meet 0xFF followed by a non-zero byte.
            ASSERT_GE(lowBytes, 2);
            data[0] = 0xFF;
            data[1] = 0x55;
            for (int k = 0; k < 4; ++k) {
                low[static_cast<size_t>(k)] = (0xFF >> (2 * k)) & 3;
                low[static_cast<size_t>(4 + k)] = (0x55 >> (2 * k)) & 3;
            }
            // The low bits lie from the Init position on, the coded stream
            // at Init's offset after them.
            data.resize(static_cast<size_t>(gap) + lowBytes, 0);
        } else {
            data.assign(gap, 0);
        }
        data.insert(data.end(), coded.begin(), coded.end());
        Stream stream(data);
        OvkZDecompressorCanon decoder;
        const Bytes info = CanonInfo(static_cast<uint32_t>(c.set), gap);
        ASSERT_EQ(decoder.Init(&stream.storage, reinterpret_cast<const uint32_t*>(info.data()), 12), kOvkOk);
        std::vector<uint16_t> row(static_cast<size_t>(c.width));
        for (int y = 0; y < c.height; ++y) {
            ASSERT_EQ(decoder.DecodeRow(row.data(), c.width, c.height), kOvkOk) << y;
            for (int x = 0; x < c.width; ++x) {
                const size_t i = static_cast<size_t>(y) * c.width + x;
                const int expected = c.lowBits ? values[i] * 4 + low[i] : values[i] * 4;
                ASSERT_EQ(row[static_cast<size_t>(x)], expected) << "row " << y << " column " << x;
            }
        }
        EXPECT_EQ(decoder.HasLowBits(), c.lowBits);
        EXPECT_EQ(decoder.End(), kOvkOk);
    }
}

TEST(OvkZDecompressorCanon, RefusesShortRecordsCutStreamsAndUnusedCodes)
{
    Stream empty(Bytes(64, 0));
    OvkZDecompressorCanon decoder;
    const Bytes info = CanonInfo(0, 0);
    EXPECT_EQ(decoder.Init(nullptr, reinterpret_cast<const uint32_t*>(info.data()), 12), kOvkFailed);
    EXPECT_EQ(decoder.Init(&empty.storage, reinterpret_cast<const uint32_t*>(info.data()), 11), kOvkFailed);
    uint16_t row[64];
    EXPECT_EQ(decoder.DecodeRow(row, 64, 8), kOvkFailed);  // no Init

    // A cut stream: the rows the bytes hold decode, then an error.
    const int width = 64, height = 32;
    const std::vector<int> values = CanonValues(width, height, 3);
    Bytes coded = camera_raw_test::EncodeCanon(values, width, height, 0);
    coded.resize(coded.size() / 2);
    Stream cut(coded);
    ASSERT_EQ(decoder.Init(&cut.storage, reinterpret_cast<const uint32_t*>(info.data()), 12), kOvkOk);
    int decoded = 0;
    std::vector<uint16_t> line(width);
    while (decoded < height && decoder.DecodeRow(line.data(), width, height) == kOvkOk)
        ++decoded;
    EXPECT_LT(decoded, height);
    EXPECT_GE(decoded, 8);
    EXPECT_EQ(decoder.DecodeRow(line.data(), width, height), kOvkFailed);  // stays failed

    // A second-table code beyond every counted symbol (sixteen ones).
    camera_raw_test::BitWriter bits(true);
    const uint8_t* first = nullptr;
    OvkZDecompressorCanon::GetTables(0, &first, nullptr, nullptr, nullptr);
    const camera_raw_test::Codes codes(first);
    bits.Put(codes.code[0], codes.length[0]);
    bits.Put(0xFFFF, 16);
    bits.Put(0xFFFF, 16);
    Bytes undefined = bits.Finish();
    undefined.resize(undefined.size() + 64, 0);
    Stream bad(undefined);
    ASSERT_EQ(decoder.Init(&bad.storage, reinterpret_cast<const uint32_t*>(info.data()), 12), kOvkOk);
    EXPECT_EQ(decoder.DecodeRow(line.data(), width, height), kOvkFailed);

    // A width other than the first row's.
    Stream again(camera_raw_test::EncodeCanon(values, width, height, 0));
    ASSERT_EQ(decoder.Init(&again.storage, reinterpret_cast<const uint32_t*>(info.data()), 12), kOvkOk);
    ASSERT_EQ(decoder.DecodeRow(line.data(), width, height), kOvkOk);
    EXPECT_EQ(decoder.DecodeRow(line.data(), width - 8, height), kOvkFailed);
}

TEST(OvkZDecompressorNikon, VerticalPredictorsAndNegativesToZero)
{
    const int width = 37, height = 9;
    std::vector<int> values = RandomValues(width * height, -300, 4095, 17);
    // Rows that repeat the row two above exercise the vertical predictors.
    for (int x = 0; x < width; ++x)
        values[static_cast<size_t>(4 * width + x)] = values[static_cast<size_t>(2 * width + x)];
    const Bytes coded = camera_raw_test::EncodeNikon(values, width, height);
    Stream stream(coded);
    OvkZDecompressorNikon decoder;
    uint16_t dummy[4];
    EXPECT_EQ(decoder.DecodeRow(dummy, 4), -1);  // no Init
    EXPECT_EQ(decoder.Init(nullptr), -1);
    ASSERT_EQ(decoder.Init(&stream.storage), 0);
    std::vector<uint16_t> row(width);
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(decoder.DecodeRow(row.data(), width), 0) << y;
        for (int x = 0; x < width; ++x) {
            const int v = values[static_cast<size_t>(y) * width + x];
            ASSERT_EQ(row[static_cast<size_t>(x)], (v < 0 ? 0 : v) * 4) << y << "," << x;
        }
    }
    EXPECT_EQ(decoder.End(), kOvkOk);
}

TEST(OvkZDecompressorNikon, CutStreamFailsButFetchingAheadDoesNot)
{
    const int width = 40, height = 6;
    const std::vector<int> values = RandomValues(width * height, 0, 4095, 23);
    const Bytes coded = camera_raw_test::EncodeNikon(values, width, height);
    {
        // The whole stream ends right after its last code: every row decodes
        // although the reader fetched bytes past the end.
        Stream whole(coded, 0);
        OvkZDecompressorNikon decoder;
        ASSERT_EQ(decoder.Init(&whole.storage), 0);
        std::vector<uint16_t> row(width);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(decoder.DecodeRow(row.data(), width), 0) << y;
    }
    {
        Bytes cut(coded.begin(), coded.begin() + static_cast<long>(coded.size() * 2 / 3));
        Stream stream(cut, 0);
        OvkZDecompressorNikon decoder;
        ASSERT_EQ(decoder.Init(&stream.storage), 0);
        std::vector<uint16_t> row(width);
        int decoded = 0;
        while (decoded < height && decoder.DecodeRow(row.data(), width) == 0)
            ++decoded;
        EXPECT_LT(decoded, height);
        EXPECT_GE(decoded, 2);
    }
}

TEST(OvkZHuffmanCode, CanonicalCodesShortFirstAndUnusedCodesUndefined)
{
    // Two codes of length 1 would fill the space; a third overfills it.
    const uint8_t over[16 + 3] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    OvkZHuffmanCode code;
    EXPECT_FALSE(code.Build(over, over + 16, 3));
    EXPECT_FALSE(code.Build(over, over + 16, 2));  // fewer symbols than counted
    // Lengths 1, 2 and 12: codes 0, 10 and 110000000000; 111... is unused.
    uint8_t table[16 + 3] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 7, 8, 9};
    ASSERT_TRUE(code.Build(table, table + 16, 3));
    int length = 0;
    EXPECT_EQ(code.Decode(0x0000, &length), 7);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(code.Decode(0x8000, &length), 8);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(code.Decode(0xC000, &length), 9);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(code.Decode(0xC010, &length), OvkZHuffmanCode::kUndefined);
    EXPECT_EQ(code.Decode(0xE000, &length), OvkZHuffmanCode::kUndefined);
}

}  // namespace ovkz_decompressor_test
}  // namespace
