/*
 * Checks the stored form of a buffer: what is written to a stream byte by byte, what is read back,
 * and which damaged forms are refused. Most tests fill a buffer, store it into memory, then
 * compare the bytes with the expected layout or patch some header fields and load the result. A
 * stored buffer is twelve 32-bit fields (48 bytes), the fill record, then data whose form depends
 * on the mode. Offsets in it count from its own first byte, so it can sit anywhere in a stream.
 * After a refused or cancelled read the section must hold as many buffers as before.
 */
#include "OvkZTccbSection.h"

#include "OvkZFileFormat.h"
#include "OvkZKeyTable.h"
#include "OvkZProgress.h"
#include "OvkZStorage.h"
#include "StoreTestSupport.h"
#include "TccbTestSupport.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

using tccb_test::SectionFixture;

namespace {
namespace ovkz_tccb_store_test {

typedef std::vector<uint8_t> Bytes;

int32_t Get32(const Bytes& b, size_t at)
{
    // Little-endian. The top byte is widened to unsigned first because shifting a value of 128 or
    // more by 24 would overflow an int. The index is not checked, so callers must make sure that
    // four bytes exist at this place.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

void Put32(Bytes* b, size_t at, int32_t v)
{
    // The inverse of Get32: -1 becomes four bytes of 255. It overwrites in place, so the array
    // keeps its size and later offsets stay valid.
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
}

// The bytes a memory stream holds.
Bytes Contents(OvkZStorageMemoryWrite& s)
{
    return Bytes(s.GetData(), s.GetData() + s.GetLength());
}

// A stored buffer written into a fresh memory stream.
Bytes Store(OvkZTccbSection* section, OvkZTccb* b, int mode, OvkZKeyTable* table = nullptr)
{
    OvkZStorageMemoryWrite s;
    // The non-fatal check is needed because a fatal one cannot be used in a function that returns
    // a value; after a failure the caller still gets whatever was written.
    EXPECT_EQ(section->WriteTccb(b, &s, mode, nullptr, nullptr, table), 0) << "mode " << mode;
    return Contents(s);
}

// Reads a stored buffer from bytes; null when it is refused.
OvkZTccb* Load(OvkZTccbSection* section, const Bytes& bytes, OvkZKeyTable* table = nullptr)
{
    // The stream starts at the buffer's first byte, so header offsets are also indexes into the
    // array. A temporary array passed by a caller lives until this call has returned.
    OvkZStorageMemBrowse s(bytes.data(), static_cast<int>(bytes.size()));
    return section->ReadTccb(&s, 0, -1, 0, nullptr, nullptr, table);
}

// A fixture with room for big pictures and the stand-in colour codec.
struct StoreFixture : SectionFixture {
    StoreFixture() : SectionFixture(16384, 512ull << 20)
    {
        manager.GetRealMemory().SetAutoExpandLimit(16384);
        section->SetCodecCallbacks(store_test::DecodeColour, store_test::EncodeColour);
    }
};

class CancelAfter : public OvkZProgress {
public:
    // The first given number of questions are answered no and all later ones yes. With 1, the
    // first call brings the counter to 0 and the second to -1, which cancels.
    explicit CancelAfter(int calls) : m_left(calls) { Begin(0); }
    bool IsCancelled() override { return --m_left < 0; }

private:
    int m_left;
};

}  // namespace ovkz_tccb_store_test
}  // namespace

TEST(OvkZTccbStore, RoundTripsInEveryMode)
{
    using namespace ovkz_tccb_store_test;
    struct Case {
        int pixelSize;
        OvkZRect rect;
        std::vector<int> modes;
        uint32_t fill;
        bool smooth;
    };
    // Pixel sizes other than 4 are tried in modes 0 and 3 alone, as modes 1 and 2 refuse them.
    // Negative corners make the picture cross tile borders at zero: with 32-pixel tiles, x from -5
    // to 45 touches tile columns -1, 0 and 1.
    const Case kCases[] = {
        {4, {0, 0, 1, 1}, {0, 1, 2, 3}, 0, false},
        {4, {-5, -7, 45, 31}, {0, 1, 2, 3}, 0xFF000000u, false},
        {4, {3, 2, 300, 170}, {0, 1, 2, 3, 9}, 0x80402010u, true},
        {4, {0, 0, 64, 64}, {0, 1, 2, 3}, 0, true},
        {8, {-3, 0, 40, 17}, {0, 3}, 0x01020304u, false},
        {1, {0, 0, 130, 70}, {0, 3}, 0, true},
        {2, {-64, -32, 1, 1}, {0, 3}, 0x55u, false},
        {16, {1, 1, 17, 33}, {0, 3}, 0, false},
    };
    for (const Case& c : kCases) {
        StoreFixture f;
        OvkZTccb* b = f.section->CreateTccb(c.pixelSize, &c.fill, 4);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(store_test::WritePicture(b, c.rect, c.smooth), 0);
        for (int mode : c.modes) {
            Bytes bytes = Store(f.section, b, mode);
            ASSERT_GE(bytes.size(), 48u);
            // Offset 40 holds the mode. The unknown mode 9 is written as mode 3, and the header
            // must name the form really used, as a reader depends on it.
            EXPECT_EQ(Get32(bytes, 40), mode == 9 ? 3 : mode) << "mode " << mode;
            OvkZTccb* back = Load(f.section, bytes);
            ASSERT_NE(back, nullptr) << "mode " << mode << " " << tccb_test::Describe(c.rect);
            EXPECT_EQ(back->GetRect(), c.rect) << "mode " << mode;
            EXPECT_EQ(back->GetPixelSize(), c.pixelSize);
            // The margin of 40 columns is wider than a 32-pixel tile, so for 4-byte pixels the
            // comparison also reaches places that no stored tile covers, where the fill must come
            // back.
            OvkZRect around(c.rect.left - 40, c.rect.top - 20, c.rect.right + 40, c.rect.bottom + 20);
            EXPECT_TRUE(store_test::SamePixels(b, back, around))
                << "mode " << mode << " pixel size " << c.pixelSize << " " << tccb_test::Describe(c.rect);
            EXPECT_EQ(f.section->DeleteTccb(back), 0);
        }
    }
}

TEST(OvkZTccbStore, ModesOfRowsTakeFourBytePixels)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(8, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 5, 5), false), 0);
    for (int mode : {1, 2}) {
        OvkZStorageMemoryWrite s;
        EXPECT_EQ(f.section->WriteTccb(b, &s, mode, nullptr, nullptr, nullptr), -10402);
        // The refusal has to come before the header is written, so the caller's stream stays
        // empty.
        EXPECT_EQ(s.GetLength(), 0);
    }
}

TEST(OvkZTccbStore, EmptyBufferIsHeaderAndFill)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    for (int mode : {0, 1, 2, 3}) {
        Bytes bytes = Store(f.section, b, mode);
        // 48 bytes of header, 4 for the length of the fill record and 45 for the record itself: 97
        // in total, in every mode.
        ASSERT_EQ(bytes.size(), 48u + 4 + 45) << mode;
        // In order: version, pixel size, tile width, tile height, fill coding, header size, left,
        // top, width, height, mode, data offset. The data offset is 97, the end of the stream,
        // although no data follows.
        const int32_t expected[12] = {1, 4, 32, 32, 1, 48, 0, 0, 0, 0, mode, 97};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(Get32(bytes, 4 * i), expected[i]) << "field " << i;
        EXPECT_EQ(Get32(bytes, 48), 45);  // the all-zero fill tile's record
        // The first byte of a record tells its coding: 1 is a coded tile and 0 a raw one. Coding
        // is what brings 4,096 equal bytes down to 45.
        EXPECT_EQ(bytes[52], 1);
        OvkZTccb* back = Load(f.section, bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetRect(), OvkZRect());
        EXPECT_EQ(back->GetRowCount(), 0);
        EXPECT_EQ(tccb_test::PixelOf(back, -1000, 77), Bytes(4, 0));
        EXPECT_EQ(f.section->DeleteTccb(back), 0);
    }
}

TEST(OvkZTccbStore, OnePixelWideRows)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 1, 3), false), 0);
    // Mode 1: raw row records of 5 bytes. Mode 2: alpha records of 2 bytes.
    for (int mode : {1, 2}) {
        Bytes bytes = Store(f.section, b, mode);
        // Offset 44 holds the distance from the header to the data.
        size_t at = static_cast<size_t>(Get32(bytes, 44));
        // In mode 2 the colour data comes first, as a 4-byte length and that many bytes; the alpha
        // rows start after it.
        if (mode == 2)
            at += 4 + static_cast<size_t>(Get32(bytes, static_cast<int>(at)));
        for (int y = 0; y < 3; ++y) {
            // A raw row is one coding byte and 4 bytes for its single pixel, so 5. An alpha row is
            // one coding byte and one alpha value, so 2.
            ASSERT_EQ(Get32(bytes, at), mode == 1 ? 5 : 2) << mode << " row " << y;
            EXPECT_EQ(bytes[at + 4], mode == 1 ? 0 : 1);
            if (mode == 2) {
                EXPECT_EQ(bytes[at + 5], tccb_test::PixelByte(1, 0, y, 3));
            }
            // Each row takes its 4-byte length plus its record: 9 bytes in mode 1 and 6 in mode 2.
            at += 4 + (mode == 1 ? 5 : 2);
        }
        // Ending exactly at the size shows that nothing follows the last row.
        EXPECT_EQ(at, bytes.size());
    }
}

TEST(OvkZTccbStore, SharedTilesAreFourByteReferences)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect rect(0, 0, 128, 96);
    ASSERT_EQ(store_test::WritePicture(a, rect, false), 0);
    // The copy shares its blocks with the first buffer, which is what lets the second write
    // recognise them.
    OvkZTccb* b = f.section->DuplicateTccb(a);
    ASSERT_NE(b, nullptr);

    OvkZStorageMemoryWrite s;
    // One table serves both writes: it carries the places of the records written for the first
    // buffer over to the second.
    OvkZKeyTable table;
    ASSERT_EQ(f.section->WriteTccb(a, &s, 3, nullptr, nullptr, &table), 0);
    // Reference offsets of the second copy count from this place, not from the start of the
    // stream.
    const int second = s.GetPosition();
    ASSERT_EQ(f.section->WriteTccb(b, &s, 3, nullptr, nullptr, &table), 0);
    Bytes bytes = Contents(s);
    // The second copy: 4 x 3 tiles, every one a reference to a record of the
    // first, before its own start: a negative offset (bit 30 set).
    const size_t data = second + static_cast<size_t>(Get32(bytes, second + 44));
    EXPECT_EQ(bytes.size(), data + 12 * 4);
    for (int i = 0; i < 12; ++i) {
        uint32_t e = static_cast<uint32_t>(Get32(bytes, data + 4 * i));
        EXPECT_EQ(e & 0xC0000000u, 0xC0000000u) << i;
        // Bit 31 marks a reference and the lower 31 bits are a signed offset. Shifting left drops
        // the mark and shifting back spreads bit 30 as the sign: 0xFFFFFF00 becomes -512, then
        // -256, a record 256 bytes before this copy's header.
        int32_t offset = static_cast<int32_t>(e << 1) >> 1;
        int32_t target = second + offset;
        EXPECT_LT(target, second);
        // A raw record is one coding byte and the 4,096 bytes of a tile.
        EXPECT_EQ(Get32(bytes, target), 4097) << i;  // a raw record of the first copy
    }

    // Read back with one fresh table: the two buffers share their blocks.
    OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
    OvkZKeyTable readTable;
    // The two reads follow each other on one stream, so the first must stop exactly where the
    // second header begins. The shared table lets the second read reuse blocks already loaded by
    // the first.
    OvkZTccb* ra = f.section->ReadTccb(&in, 0, -1, 0, nullptr, nullptr, &readTable);
    OvkZTccb* rb = f.section->ReadTccb(&in, 0, -1, 0, nullptr, nullptr, &readTable);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(tccb_test::CellsOf(ra), tccb_test::CellsOf(rb));
    EXPECT_TRUE(store_test::SamePixels(a, rb, rect));
    // Without a table the references are read again from their place.
    OvkZStorageMemBrowse alone(bytes.data(), static_cast<int>(bytes.size()));
    // Starting at the second header, this read meets references to records it has not passed. It
    // has to go back for them, and it makes blocks of its own, as the last check shows.
    ASSERT_EQ(alone.Seek(second, kOvkSeekStart), 0);
    OvkZTccb* rc = f.section->ReadTccb(&alone, 0, -1, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(rc, nullptr);
    EXPECT_TRUE(store_test::SamePixels(a, rc, rect));
    EXPECT_NE(tccb_test::CellsOf(rc)[0], tccb_test::CellsOf(ra)[0]);
}

TEST(OvkZTccbStore, RepeatedTilesAreStoredOnce)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    uint32_t white = 0xFFFFFFFFu;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> px(128 * 96, white);
    ASSERT_EQ(b->WriteRect(OvkZRect(0, 0, 128, 96), OvkZRect(0, 0, 128, 96), px.data(), OvkZArraySize(128, 96)), 0);
    // All twelve tiles are white; optimising makes them share one block before the write.
    ASSERT_EQ(f.section->Optimize(b), 0);
    Bytes bytes = Store(f.section, b, 3);
    const size_t data = static_cast<size_t>(Get32(bytes, 44));
    // One record, then eleven references to it.
    const int32_t len = Get32(bytes, data);
    ASSERT_GE(len, 1);
    // 4 bytes of length, one record, and 11 references of 4 bytes each. No table was passed, so
    // repeats within one buffer are found without one.
    ASSERT_EQ(bytes.size(), data + 4 + len + 11 * 4);
    OvkZTccb* back = Load(f.section, bytes);
    ASSERT_NE(back, nullptr);
    std::vector<int32_t> cells = tccb_test::CellsOf(back);
    ASSERT_EQ(cells.size(), 12u);
    // The references are resolved to one shared block on reading too, not to twelve equal copies.
    for (int32_t c : cells)
        EXPECT_EQ(c, cells[0]);
    EXPECT_TRUE(store_test::SamePixels(b, back, OvkZRect(-1, -1, 129, 97)));
}

TEST(OvkZTccbStore, EncodedPictureKeepsTheDecodersAlpha)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    // Colour data of a 3 x 2 picture in the stand-in codec's form.
    Bytes colour(8 + 18);
    int w = 3, h = 2;
    // Width and height go first, as two 4-byte values, then three bytes for each of the 6 pixels.
    memcpy(&colour[0], &w, 4);
    memcpy(&colour[4], &h, 4);
    for (int i = 0; i < 18; ++i)
        colour[8 + i] = static_cast<uint8_t>(i * 10);
    OvkZStorageMemoryWrite s;
    // Takes colour data that is already encoded and needs no section or buffer; it just puts the
    // header, fill and lengths around it.
    ASSERT_EQ(OvkZTccbSection::WriteEncodedTccb(&s, 2, colour.data(), static_cast<int>(colour.size()), 3, 2), 0);
    Bytes bytes = Contents(s);
    const int32_t header[12] = {1, 4, 32, 32, 1, 48, 0, 0, 3, 2, 2, 97};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Get32(bytes, 4 * i), header[i]) << i;
    EXPECT_EQ(Get32(bytes, 48), 45);
    EXPECT_EQ(Get32(bytes, 97), static_cast<int32_t>(colour.size()));
    // After the 97 bytes of header and fill come the 4-byte length at 97 and the colour data at
    // 101. The zero behind it says that no alpha is stored, so the reader keeps the alpha given by
    // the decoder.
    EXPECT_EQ(Get32(bytes, 101 + colour.size()), 0);  // no alpha rows
    EXPECT_EQ(bytes.size(), 105 + colour.size());

    int mode = -1;
    OvkZRect rect;
    OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(OvkZTccbSection::ReadTccbHeader(&in, &mode, &rect), 0);
    // Reading the header must put the stream back, as the full read below starts from the same
    // place.
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(rect, OvkZRect(0, 0, 3, 2));
    OvkZTccb* back = f.section->ReadTccb(&in, 0, -1, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetRect(), OvkZRect(0, 0, 3, 2));
    // Pixel 2, 1 is number 1 x 3 + 2 = 5, so its colour is bytes 15 to 17, which hold 150, 160 and
    // 170. The 255 comes from the decoder.
    EXPECT_EQ(tccb_test::PixelOf(back, 2, 1), (Bytes{150, 160, 170, 255}));

    // An empty size stores no data at all.
    OvkZStorageMemoryWrite e;
    ASSERT_EQ(OvkZTccbSection::WriteEncodedTccb(&e, 2, nullptr, 0, 0, 0), 0);
    // Header and fill alone: even the length of the colour data and the zero for the alpha rows
    // are left out.
    EXPECT_EQ(e.GetLength(), 97);
}

TEST(OvkZTccbStore, TheEncoderGetsItsParameter)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 9, 9), false), 0);
    int calls = 0;
    OvkZStorageMemoryWrite s;
    // The address of the counter travels through the write to the encoder callback, and the count
    // of 1 shows a single call for the whole picture.
    ASSERT_EQ(f.section->WriteTccb(b, &s, 2, nullptr, &calls, nullptr), 0);
    EXPECT_EQ(calls, 1);
    // Without callbacks the JPEG mode is refused on both sides.
    Bytes bytes = Contents(s);
    f.section->SetCodecCallbacks(nullptr, nullptr);
    OvkZStorageMemoryWrite none;
    EXPECT_EQ(f.section->WriteTccb(b, &none, 2, nullptr, nullptr, nullptr), -10006);
    const int count = f.section->GetCount();
    EXPECT_EQ(Load(f.section, bytes), nullptr);
    EXPECT_EQ(f.section->GetCount(), count);
}

TEST(OvkZTccbStore, DamagedStoredBuffersAreRefused)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 70, 40), true), 0);
    // Three good forms serve as bases; each case changes one 32-bit field in a copy, so a refusal
    // can be traced to that field. The 70 x 40 picture covers 3 x 2 tiles.
    const Bytes rows = Store(f.section, b, 1);
    const Bytes tiles = Store(f.section, b, 3);
    const Bytes dump = Store(f.section, b, 0);
    const size_t rowData = static_cast<size_t>(Get32(rows, 44));
    const size_t tileData = static_cast<size_t>(Get32(tiles, 44));

    struct Case {
        const char* what;
        const Bytes* base;
        size_t at;
        int32_t value;
    };
    // Many values sit just past a limit. Width 64 makes a tile of 64 x 32 x 4 = 8,192 bytes; left
    // 0x7FFFFFF0 plus width 70 passes the 32-bit maximum; a row holds at most 1 + 70 x 4 = 281
    // bytes, so 282 is too long. 0xC0000000 is a reference with the offset -1,073,741,824, and
    // 0x80100000 one with +1,048,576.
    const Case kCases[] = {
        {"version 2", &tiles, 0, 2},
        {"tile of 8,192 bytes", &tiles, 8, 64},
        {"pixel size 3", &tiles, 4, 3},
        {"header size below 48", &tiles, 20, 40},
        {"fill coding 2", &tiles, 16, 2},
        {"fill length 0", &tiles, 48, 0},
        {"fill length 5,000", &tiles, 48, 5000},
        {"fill record one byte short", &tiles, 48, 44},
        {"mode 7", &tiles, 40, 7},
        {"data offset past the end", &tiles, 44, 1 << 30},
        {"right edge beyond 32 bits", &tiles, 24, 0x7FFFFFF0},
        {"more tiles than the data holds", &tiles, 32, 0x40000000},
        {"more rows than the data holds", &rows, 36, 0x10000000},
        {"wider raw rows than the data holds", &dump, 32, 0x01000000},
        {"tile record of 5,000 bytes", &tiles, tileData, 5000},
        {"tile record of 0 bytes", &tiles, tileData, 0},
        {"tile record one byte short", &tiles, tileData, Get32(tiles, tileData) - 1},
        {"reference before the file", &tiles, tileData, static_cast<int32_t>(0xC0000000u)},
        {"reference past the end", &tiles, tileData, static_cast<int32_t>(0x80100000u)},
        {"row record longer than a row", &rows, rowData, 70 * 4 + 2},
        {"row record of 0 bytes", &rows, rowData, 0},
        {"mode 1 on 8-byte pixels", &rows, 4, 8},
    };
    const int count = f.section->GetCount();
    for (const Case& c : kCases) {
        Bytes bad = *c.base;
        Put32(&bad, c.at, c.value);
        OvkZTccb* back = Load(f.section, bad);
        EXPECT_EQ(back, nullptr) << c.what;
        // Removing an accepted buffer keeps one failing case from upsetting the counts of those
        // after it.
        if (back != nullptr)
            (void)f.section->DeleteTccb(back);
        EXPECT_EQ(f.section->GetCount(), count) << c.what;
    }
    // A coded record whose codes are damaged.
    Bytes bad = tiles;
    // Skips the record's length, so that this points at the coding byte.
    const size_t record = tileData + 4;
    ASSERT_EQ(bad[record], 1);  // a coded tile
    // The length, the coding byte and the one after it stay intact, so the record passes as a
    // coded tile and the fault has to be found while decoding.
    for (size_t i = record + 2; i < record + 6; ++i)
        bad[i] ^= 0x5A;
    EXPECT_EQ(Load(f.section, bad), nullptr);
    EXPECT_EQ(f.section->GetCount(), count);
    // Cut short anywhere.
    for (const Bytes* base : {&rows, &tiles})
        for (size_t cut = 0; cut < base->size(); cut += 7) {
            Bytes shortened(base->begin(), base->begin() + cut);
            EXPECT_EQ(Load(f.section, shortened), nullptr) << cut;
        }
    EXPECT_EQ(f.section->GetCount(), count);
}

TEST(OvkZTccbStore, CancellingStops)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 40, 100), true), 0);
    for (int mode : {0, 1, 2}) {
        OvkZStorageMemoryWrite s;
        CancelAfter cancel(1);
        // The write goes on after the first question and stops at the second, giving 1, which is
        // neither success nor one of the negative error codes.
        EXPECT_EQ(f.section->WriteTccb(b, &s, mode, &cancel, nullptr, nullptr), 1) << mode;
        EXPECT_EQ(Get32(Contents(s), 44), 0) << mode;  // the data offset stays 0
    }
    for (int mode : {0, 1, 3}) {
        Bytes bytes = Store(f.section, b, mode);
        OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
        // Stops the read when a buffer may already have been made for it; the count below shows
        // that it is removed again.
        CancelAfter cancel(1);
        const int count = f.section->GetCount();
        EXPECT_EQ(f.section->ReadTccb(&in, 0, -1, 0, nullptr, &cancel, nullptr), nullptr) << mode;
        EXPECT_EQ(f.section->GetCount(), count);
    }
}

TEST(OvkZTccbStore, ReadBuffersGoWhereAsked)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    // Occupies the list first, so that position 0 for the read buffer means going in front of
    // another one.
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0, -1, 5, "first");
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 3, 3), false), 0);
    Bytes bytes = Store(f.section, b, 3);
    OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
    OvkZTccb* back = f.section->ReadTccb(&in, 1, 0, 9, "read", nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(f.section->GetAt(0), back);
    EXPECT_EQ(back->GetKind(), 9);
    EXPECT_STREQ(back->GetName(), "read");
    // The stream ends up right behind the stored buffer, which is what lets several be read one
    // after another.
    EXPECT_EQ(in.GetPosition(), static_cast<int>(bytes.size()));
    // A list position beyond the count makes no buffer.
    OvkZStorageMemBrowse again(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(f.section->ReadTccb(&again, 1, 9, 0, nullptr, nullptr, nullptr), nullptr);
}

namespace {
namespace ovkz_tccb_store_test {

// The peak of the process's committed memory, in bytes.
size_t PeakCommit()
{
    // The peak never falls during the life of the process, so the difference of two readings is
    // how far the work between them pushed it above its former height. The size field must be set
    // before the call.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakPagefileUsage : 0;
}

// Where the stored header of a memory-stored buffer sits in a file that
// holds the same buffer (its first 40 bytes are the same).
size_t FindHeader(const Bytes& file, const Bytes& stored)
{
    // The 40 bytes run from the version to the height. The preview comes earlier in the file but
    // has another rectangle, so it does not match. Adding 40 to the index, not subtracting it from
    // the size, keeps a file shorter than 40 bytes from wrapping round.
    for (size_t at = 0; at + 40 <= file.size(); ++at)
        if (memcmp(file.data() + at, stored.data(), 40) == 0)
            return at;
    return std::string::npos;
}

// The place is relative to the stored header, so the same patches serve a buffer in memory, with
// its header at 0, and one inside a file.
struct Patch {
    size_t at;
    int32_t value;
};

Bytes Patched(const Bytes& base, size_t header, std::initializer_list<Patch> patches)
{
    // Works on a copy, so one good base can be used for many cases.
    Bytes out = base;
    for (const Patch& p : patches)
        Put32(&out, header + p.at, p.value);
    return out;
}

}  // namespace ovkz_tccb_store_test
}  // namespace

// Edges next to the 32-bit limits: the rectangle fits, the tile range around
// it does not. Reading such a header through rows once wrote before the band.
TEST(OvkZTccbStore, EdgesWhoseTileRangeLeaves32BitsAreRefused)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 70, 40), true), 0);
    const std::string path = f.folder.File("edge.iif");
    const int count = f.section->GetCount();
    struct Case {
        const char* what;
        std::initializer_list<Patch> patches;
    };
    // Top 2,147,483,646 with height 1 ends at 2,147,483,647, the largest 32-bit value, but its
    // tile row runs from 2,147,483,616 to 2,147,483,648, one too far. The columns behave in the
    // same way.
    const Case kCases[] = {
        {"top 2,147,483,646, height 1", {{28, 2147483646}, {36, 1}}},
        {"top 2,147,483,616, height 31", {{28, 2147483616}, {36, 31}}},
        {"left 2,147,483,646, width 1", {{24, 2147483646}, {32, 1}}},
        {"left 2,147,483,640, width 7, top 2,147,483,640", {{24, 2147483640}, {32, 7}, {28, 2147483640}, {36, 1}}},
    };
    for (int mode : {0, 1, 2, 3}) {
        const Bytes stored = Store(f.section, b, mode);
        ASSERT_EQ(f.section->WriteTccbFile(b, path.c_str(), mode, nullptr, nullptr), 0);
        Bytes file;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));
        // The file's header has to be searched for because the preview and the container's own
        // data come before it.
        const size_t header = FindHeader(file, stored);
        ASSERT_NE(header, std::string::npos);
        for (const Case& c : kCases) {
            OvkZTccb* back = Load(f.section, Patched(stored, 0, c.patches));
            EXPECT_EQ(back, nullptr) << "mode " << mode << ": " << c.what;
            if (back != nullptr)
                (void)f.section->DeleteTccb(back);
            // Overwrites the good file, whose bytes are kept in memory; the next mode writes it
            // anew.
            ASSERT_TRUE(corvane_test::WriteWholeFile(path, Patched(file, header, c.patches)));
            back = f.section->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr);
            EXPECT_EQ(back, nullptr) << "file, mode " << mode << ": " << c.what;
            if (back != nullptr)
                (void)f.section->DeleteTccb(back);
            EXPECT_EQ(f.section->GetCount(), count);
        }
        // The last tile row that ends inside 32 bits reads (the colour
        // codec of mode 2 writes its whole picture, which would not fit).
        if (mode == 2)
            continue;
        // This tile row ends at 2,147,483,584 + 32 = 2,147,483,616, which fits. The height is cut
        // from 40 to 32, so the data holds more than is needed, and that is no reason for refusal.
        OvkZTccb* back = Load(f.section, Patched(stored, 0, {{28, 2147483584}, {36, 32}}));
        ASSERT_NE(back, nullptr) << "mode " << mode;
        EXPECT_EQ(back->GetRect(), OvkZRect(0, 2147483584, 70, 2147483616));
        EXPECT_EQ(f.section->DeleteTccb(back), 0);
    }
    // The accessor itself refuses such a rectangle.
    EXPECT_EQ(b->CreateSequential(OvkZRect(0, 2147483646, 5, 2147483647), true, 0, false, 17, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(b->CreateSequential(OvkZRect(0, 2147483646, 5, 2147483647), false, 0, false, 17, nullptr, nullptr),
              nullptr);
}

// A header promising far more rows or tiles than the stream holds is refused
// before the tile table or any row buffer is sized for it.
TEST(OvkZTccbStore, HugeRectanglesOfShortDataTakeNoMemory)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 3, 2), false), 0);
    const int count = f.section->GetCount();
    struct Case {
        const char* what;
        int mode;
        std::initializer_list<Patch> patches;
    };
    // The number is the mode used for storing; patches at offset 40 then replace the mode in the
    // header alone. A width of 100,000,000 would need 400,000,000 bytes for a single row, far
    // above the 64 MB allowed below.
    const Case kCases[] = {
        {"mode 2, height 2,147,483,631", 2, {{36, 2147483631}}},
        {"mode 2, width 2,147,483,631", 2, {{32, 2147483631}}},
        {"mode 7, height 2,147,483,631", 3, {{40, 7}, {36, 2147483631}}},
        {"mode -1, width and height 0x7FFFFFFF", 3, {{40, -1}, {32, 0x7FFFFFFF}, {36, 0x7FFFFFFF}}},
        {"mode 1, width 2,147,483,646", 1, {{32, 2147483646}}},
        {"mode 1, width 100,000,000", 1, {{32, 100000000}}},
        {"mode 0, width 2,147,483,646", 0, {{32, 2147483646}}},
        {"mode 3, height 2,147,483,631", 3, {{36, 2147483631}}},
    };
    for (const Case& c : kCases) {
        const Bytes bad = Patched(Store(f.section, b, c.mode), 0, c.patches);
        // Taken after the damaged bytes have been built, so that making them does not count
        // against the reader.
        const size_t before = PeakCommit();
        OvkZTccb* back = Load(f.section, bad);
        // Read right after the load, before the checks can use memory of their own.
        const size_t grown = PeakCommit() - before;
        EXPECT_EQ(back, nullptr) << c.what;
        if (back != nullptr)
            (void)f.section->DeleteTccb(back);
        EXPECT_LT(grown, size_t(64) << 20) << c.what;
        EXPECT_EQ(f.section->GetCount(), count) << c.what;
    }
}

// A data offset before the start of the stored buffer: a file stream cannot
// seek there and a memory stream must not read from the start instead.
TEST(OvkZTccbStore, DataOffsetsOutsideTheStreamAreRefused)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 8, 4), false), 0);
    const std::string path = f.folder.File("offset.iif");
    const int count = f.section->GetCount();
    for (int mode : {0, 3}) {
        const Bytes stored = Store(f.section, b, mode);
        ASSERT_EQ(f.section->WriteTccbFile(b, path.c_str(), mode, nullptr, nullptr), 0);
        Bytes file;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &file));
        const size_t header = FindHeader(file, stored);
        ASSERT_NE(header, std::string::npos);
        // The data cannot start inside the 48-byte header, so 47 is the largest value too small.
        // In the file the preview lies before the header, so a negative offset such as -4 points
        // at bytes that exist, and it must still be refused.
        for (int32_t offset : {-1000, -48, -4, -1, 0, 4, 47, static_cast<int32_t>(0x80000000u), 0x7FFFFFFF}) {
            OvkZTccb* back = Load(f.section, Patched(stored, 0, {{44, offset}}));
            EXPECT_EQ(back, nullptr) << "memory, mode " << mode << ", offset " << offset;
            if (back != nullptr)
                (void)f.section->DeleteTccb(back);
            ASSERT_TRUE(corvane_test::WriteWholeFile(path, Patched(file, header, {{44, offset}})));
            back = f.section->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr);
            EXPECT_EQ(back, nullptr) << "file, mode " << mode << ", offset " << offset;
            if (back != nullptr)
                (void)f.section->DeleteTccb(back);
        }
    }
    EXPECT_EQ(f.section->GetCount(), count);
}

// Pixel size, tile width and tile height whose product overflows 64 bits and
// wraps to 4,096 are not a 4,096-byte tile.
TEST(OvkZTccbStore, TileGeometryIsCheckedWithoutOverflow)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(8, nullptr, 0);
    // Uses 8-byte pixels, so that the three factors 8 x width x height can reach the wrapped
    // product.
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 9, 5), false), 0);
    const int count = f.section->GetCount();
    // 8 x 1,867,010,176 x 1,235,045,764 = 2^64 + 4,096.
    for (int mode : {0, 3}) {
        const Bytes stored = Store(f.section, b, mode);
        OvkZTccb* back = Load(f.section, Patched(stored, 0, {{8, 1867010176}, {12, 1235045764}}));
        EXPECT_EQ(back, nullptr) << "mode " << mode;
        if (back != nullptr)
            (void)f.section->DeleteTccb(back);
        // -16 x -32 x 8 is exactly 4,096, so checking the product is not enough: each side has to
        // be positive. The other pairs overflow when multiplied in 32 bits.
        for (const auto& g : {std::make_pair(-16, -32), std::make_pair(0x7FFFFFFF, 0x7FFFFFFF),
                              std::make_pair(static_cast<int32_t>(0x80000000u), -1)}) {
            back = Load(f.section, Patched(stored, 0, {{8, g.first}, {12, g.second}}));
            EXPECT_EQ(back, nullptr) << "mode " << mode << " " << g.first << " x " << g.second;
            if (back != nullptr)
                (void)f.section->DeleteTccb(back);
        }
    }
    EXPECT_EQ(f.section->GetCount(), count);
}

// Every field of the stored header (and the fill record's length) set to each
// hostile value, in every mode: refused or read, never more memory than the
// data can justify, never a buffer left behind.
TEST(OvkZTccbStore, HostileHeaderValuesInEveryMode)
{
    using namespace ovkz_tccb_store_test;
    StoreFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(-3, -3, 40, 35), true), 0);
    const int count = f.section->GetCount();
    for (int mode : {0, 1, 2, 3}) {
        const Bytes stored = Store(f.section, b, mode);
        // The range of 52 bytes is the 48-byte header and the 4-byte length of the fill record.
        for (const Bytes& bad : corvane_test::MakeHostileHeaderCorpus(stored, 0, 52)) {
            const size_t before = PeakCommit();
            OvkZTccb* back = Load(f.section, bad);
            // Some changed fields still describe a readable buffer, another left edge for example,
            // so success is allowed and the buffer is just removed.
            if (back != nullptr) {
                EXPECT_EQ(f.section->DeleteTccb(back), 0);
            }
            EXPECT_LT(PeakCommit() - before, size_t(64) << 20) << "mode " << mode;
            // Fatal, so that a buffer left behind is reported for the first input that causes it
            // and not again for those that follow.
            ASSERT_EQ(f.section->GetCount(), count) << "mode " << mode;
        }
    }
}
