/*
 * Checks OvkRawSourceFixed, which reads headerless or fixed-header pictures by a table of layouts,
 * one for each kind. Cases gives each kind a function that writes a stored row and one that
 * computes the delivered sample, both working from Stored, and BuildFile turns them into a whole
 * file. MakeFixed builds the source under test from the layout the library itself finds.
 * PictureStream puts the file at kBase of a larger stream unless told otherwise, and Close must
 * bring the stream back there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "OvkRawSource.h"
#include "RawSourceTestSupport.h"
#include "TestSupport.h"

using namespace raw_source_test;

namespace {
namespace ovk_raw_source_test {

// A test value of stored sample x of row y: 12 bits, different at every
// edge and every row.
unsigned Stored(int x, int y)
{
    // The values lie between 300 and 999, so the unsigned subtractions of 130 or 2048 / 16 = 128
    // in the cases cannot wrap. A row repeats after 100 columns, since 7 x 100 = 700, but
    // neighbouring columns and rows differ.
    return 300u + unsigned(x * 7 + y * 13) % 700u;
}

// One layout as the test expects it, written down independently of the library's own table.
// rowBytes can be larger than the samples need, and store then decides where in the row they
// begin.
struct FixedCase {
    int kind;
    int header;    // bytes before the first row (-1: none)
    int rowBytes;  // stored row
    int width, height;
    bool bottomUp;  // last row stored first
    // Writes stored row y.
    std::function<void(uint8_t* row, int y, int width)> store;
    // The delivered sample of column x in row y.
    std::function<unsigned(int x, int y, int width)> expect;
};

unsigned Edge(int x, int width)
{
    // Columns the fixed layouts fill from their neighbours two columns in.
    if (x == 0)
        return 2;
    // The step of two keeps an edge column at its own parity, and so at the same colour of the
    // mosaic. In a row of 2012, column 2011 takes the value of column 2009.
    if (x == width - 1)
        return unsigned(width - 3);
    return unsigned(x);
}

std::vector<FixedCase> Cases()
{
    std::vector<FixedCase> cases;
    // Two samples share three bytes, so 2012 samples take 3018. The picture is one column to the
    // right of the stored row: column 1 shows stored sample 0, column 0 copies column 2 and so
    // shows sample 1, and column 2011 shows sample 2008.
    cases.push_back({21, 62660, 3018, 2012, 1322, false,
                     [](uint8_t* r, int y, int w) {
                         for (int k = 0; k < w / 2; ++k)
                             PutPacked12(r + 3 * k, Stored(2 * k, y), Stored(2 * k + 1, y));
                     },
                     [](int x, int y, int w) { return Stored(int(Edge(x, w)) - 1, y) * 8; }});
    cases.push_back({30, -1, 2624, 1312, 1062, false,
                     [](uint8_t* r, int y, int w) {
                         for (int x = 0; x < w; ++x)
                             PutLE16(r + 2 * x, Stored(x, y));
                     },
                     [](int x, int y, int) {
                         static const unsigned black[4][2] = {{26, 24}, {24, 20}, {27, 24}, {24, 20}};
                         // The black level depends on the row modulo 4, starting two rows into the
                         // table, and on the column's parity. Row 0, column 0 is (300 - 27) x 64 =
                         // 17472.
                         return (Stored(x, y) - black[(y + 2) % 4][x & 1]) * 64;
                     }});
    cases.push_back({41, 0, 6144, 3072, 2020, false,
                     [](uint8_t* r, int y, int w) {
                         for (int x = 0; x < w; ++x)
                             PutLE16(r + 2 * x, Stored(x, y));
                     },
                     [](int x, int y, int w) { return Stored(int(Edge(x, w)), y) - 130; }});
    // The samples are big-endian, with their low six bits set on purpose to show that they are
    // dropped. Row 0, column 0 is stored as 4800 + 63 = 4863, masked to 4800, and delivered as
    // (4800 - 2048) / 4 = 688.
    cases.push_back({60, -1, 4512, 2256, 1684, false,
                     [](uint8_t* r, int y, int w) {
                         for (int x = 0; x < w; ++x)
                             PutBE16(r + 2 * x, Stored(x, y) * 16 + 0x3F);
                     },
                     [](int x, int y, int) { return (((Stored(x, y) * 16 + 0x3F) & ~0x3Fu) - 2048) / 4; }});
    cases.push_back({80, 2724, 2704, 1352, 978, false,
                     [](uint8_t* r, int y, int w) {
                         for (int x = 0; x < w; ++x)
                             PutLE16(r + 2 * x, Stored(x, y));
                     },
                     [](int x, int y, int) { return Stored(x, y) - 128; }});
    // One byte a sample, with one byte of padding before the 640 samples and three after them. The
    // byte keeps only the low eight bits of the value: 300 becomes 44 and is delivered as 44 x 128
    // = 5632.
    cases.push_back({90, -1, 644, 640, 484, true,
                     [](uint8_t* r, int y, int w) {
                         for (int x = 0; x < w; ++x)
                             r[x + 1] = uint8_t(Stored(x, y));
                     },
                     [](int x, int y, int) { return unsigned(uint8_t(Stored(x, y))) * 128; }});
    // Both kinds share one layout: 1798 words with two bytes of padding on either side make 3600
    // bytes. The masking is that of kind 60, but the division is by 2, so 4863 gives 1376.
    for (int kind : {100, 101}) {
        cases.push_back({kind, 3680, 3600, 1798, 1198, false,
                         [](uint8_t* r, int y, int w) {
                             for (int x = 0; x < w; ++x)
                                 PutLE16(r + 2 + 2 * x, Stored(x, y) * 16 + 0x3F);
                         },
                         [](int x, int y, int) { return (((Stored(x, y) * 16 + 0x3F) & ~0x3Fu) - 2048) / 2; }});
    }
    cases.push_back({200, 12288, 3264, 1632, 1224, false,
                     [](uint8_t* r, int y, int w) {
                         for (int x = 0; x < w; ++x)
                             PutLE16(r + 2 * x, Stored(x, y));
                     },
                     [](int x, int y, int) { return Stored(x, y); }});
    return cases;
}

std::vector<uint8_t> BuildFile(const FixedCase& c)
{
    // A header of -1 and one of 0 both put the first row at the start of the file.
    const size_t header = c.header > 0 ? size_t(c.header) : 0;
    // Header and padding are filled with a value other than zero, so a row read from the wrong
    // place does not pass for an empty one.
    std::vector<uint8_t> file(header + size_t(c.rowBytes) * c.height, 0x5A);
    for (int y = 0; y < c.height; ++y) {
        // The values follow the picture row y, and only their place in the file is reversed, so
        // expect needs no knowledge of the row order.
        const int stored = c.bottomUp ? c.height - 1 - y : y;
        c.store(file.data() + header + size_t(c.rowBytes) * stored, y, c.width);
    }
    return file;
}

std::unique_ptr<OvkRawSourceFixed> MakeFixed(int kind)
{
    // Gives null for a kind the table does not list.
    const OvkRawFixedLayout* layout = OvkRawSourceFixed::FindLayout(kind);
    return layout != nullptr ? std::make_unique<OvkRawSourceFixed>(*layout) : nullptr;
}

}  // namespace ovk_raw_source_test
}  // namespace

TEST(OvkRawSourceFixed, EveryLayoutDeliversItsFirstAndLastSamplesFromInsideALargerStream)
{
    using namespace ovk_raw_source_test;
    for (const FixedCase& c : Cases()) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        PictureStream stream(BuildFile(c));
        auto source = MakeFixed(c.kind);
        ASSERT_NE(source, nullptr);
        int width = 0, height = 0, left = -5, top = -5;
        ASSERT_EQ(source->Open(stream.Get(), &width, &height, nullptr, &left, &top), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        for (int y = 0; y < c.height; ++y) {
            const uint16_t* row = source->ReadRow();
            ASSERT_NE(row, nullptr) << "row " << y;
            // Every row has to be read to reach the last one, but only the first two and the last
            // are compared, which keeps the large pictures quick.
            if (y != 0 && y != 1 && y != c.height - 1)
                continue;
            // Three columns at each end and one more on the left cover the samples filled from
            // neighbours and the ordinary ones beside them.
            for (int x : {0, 1, 2, 3, c.width - 3, c.width - 2, c.width - 1})
                EXPECT_EQ(row[x], c.expect(x, y, c.width)) << "row " << y << " column " << x;
        }
        EXPECT_EQ(source->ReadRow(), nullptr);
        EXPECT_EQ(source->Close(), 0);
        EXPECT_EQ(stream.Get()->GetPosition(), kBase);
        // A closed source no longer answers with its kind or size.
        EXPECT_EQ(source->GetKind(), -1);
        EXPECT_EQ(source->GetFullSize(&width, &height), -1);
    }
}

TEST(OvkRawSourceFixed, BottomUpSizeFollowsTheStreamLength)
{
    // The length is the whole stream's, so the picture starts at 0 here.
    for (auto [length, w, h] : {std::tuple{309759, 320, 242}, std::tuple{309760, 640, 484}}) {
        PictureStream stream(std::vector<uint8_t>(size_t(length), 0), 0);
        auto source = ovk_raw_source_test::MakeFixed(90);
        int width = 0, height = 0;
        ASSERT_EQ(source->Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
    }
}

TEST(OvkRawSourceFixed, LowSamplesClampToZero)
{
    // Kind 41 at or below 130, kinds 60 and 100 below 2048, kind 80 at 128.
    std::vector<uint8_t> file(6144 * 2020, 0);
    // Columns 5 and 6 lie clear of the edges, where a value would come from another column.
    PutLE16(file.data() + 2 * 5, 130);
    PutLE16(file.data() + 2 * 6, 131);
    PictureStream stream(file);
    auto source = ovk_raw_source_test::MakeFixed(41);
    ASSERT_EQ(source->Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const uint16_t* row = source->ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[5], 0);
    EXPECT_EQ(row[6], 1);

    std::vector<uint8_t> talvorn(4512 * 1684, 0);
    // The low six bits are dropped before 2048 is taken off. So 2048 + 63 counts as 2048 and gives
    // 0, while 2048 + 64 gives 64 / 4 = 16, the smallest result above zero.
    PutBE16(talvorn.data() + 2 * 3, 2047);
    PutBE16(talvorn.data() + 2 * 4, 2048 + 0x3F);
    PutBE16(talvorn.data() + 2 * 5, 2048 + 0x40);
    PictureStream talvornStream(talvorn);
    auto talvornSource = ovk_raw_source_test::MakeFixed(60);
    ASSERT_EQ(talvornSource->Open(talvornStream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    row = talvornSource->ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[3], 0);
    EXPECT_EQ(row[4], 0);
    EXPECT_EQ(row[5], 16);
}

TEST(OvkRawSourceFixed, RefusesACropAndReportsClosedState)
{
    PictureStream stream(std::vector<uint8_t>(100, 0));
    auto source = ovk_raw_source_test::MakeFixed(200);
    const OvkRawCropRect crop = {0, 0, 10, 10};
    int left = 7, top = 7;
    EXPECT_EQ(source->Open(stream.Get(), nullptr, nullptr, &crop, &left, &top), -1);
    // The offsets are set to zero even though Open fails.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_FALSE(source->IsOpen());
    EXPECT_EQ(source->GetSize(nullptr, nullptr), -1);
    uint8_t byte = 0;
    // Without an open picture, Read and Seek return this fixed result code instead of reaching the
    // stream.
    EXPECT_EQ(source->Read(&byte, 1, nullptr), static_cast<OvkZResult>(55535));
    EXPECT_EQ(source->Seek(0, kOvkSeekStart), static_cast<OvkZResult>(55535));
    EXPECT_EQ(source->ReadRow(), nullptr);
    // A stream shorter than the header opens but gives no row.
    ASSERT_EQ(source->Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(source->ReadRow(), nullptr);
    EXPECT_EQ(source->Close(), 0);
    EXPECT_EQ(stream.Get()->GetPosition(), kBase);
}

TEST(OvkRawSourceFixed, SharedSkipRows)
{
    std::vector<uint8_t> file(size_t(3264) * 1224, 0);
    // The first sample of each row is its row number, so a single value tells which row was
    // delivered.
    for (int y = 0; y < 1224; ++y)
        PutLE16(file.data() + size_t(3264) * y, unsigned(y));
    PictureStream stream(file, 0);
    std::vector<uint8_t> header(12288, 0);
    header.insert(header.end(), file.begin(), file.end());
    PictureStream withHeader(header);
    auto source = ovk_raw_source_test::MakeFixed(200);
    ASSERT_EQ(source->Open(withHeader.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(source->SkipRows(0), 0);
    // Skipping none succeeds and moves nothing; skipping ten makes row 10 the next one read.
    EXPECT_EQ(source->SkipRows(10), 0);
    const uint16_t* row = source->ReadRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], 10);
    // Rows 11 to 1223 remain, 1213 in number, so a skip of 1224 has to fail.
    EXPECT_EQ(source->SkipRows(1224), -1);
}

TEST(OvkRawSourceFixed, MutatedFilesReadOrFailCleanly)
{
    using namespace ovk_raw_source_test;
    for (const FixedCase& c : Cases()) {
        if (c.kind == 101)
            continue;  // reads as kind 100
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        corvane_test::ForEachMutation(BuildFile(c), 6, 6, [&c](const std::vector<uint8_t>& bad) {
            PictureStream stream(bad);
            auto source = MakeFixed(c.kind);
            int width = 0, height = 0;
            if (source->Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr) != 0)
                return;
            int rows = 0;
            // The loop permits one row more than the height. A source that gives too many rows
            // then ends at height + 1 and fails the check below, and the loop still stops.
            while (rows <= height && source->ReadRow() != nullptr)
                ++rows;
            EXPECT_LE(rows, height);
            EXPECT_EQ(source->Close(), 0);
            // The position must be restored after damaged input too, whichever row the reading
            // stopped at.
            EXPECT_EQ(stream.Get()->GetPosition(), kBase);
        });
    }
}
