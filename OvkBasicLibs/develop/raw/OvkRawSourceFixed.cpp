/*
 * Reads raw files whose data position, size and sample coding are fixed per kind and listed in one
 * table. OvkRawSourceRows drives it: on opening it calls SeekToRows, DeliveredSize, StoredRowBytes
 * and ReadsInPlace, then PositionRow and ConvertRow for each row. The coding in m_layout selects
 * the behaviour in nearly all of them, so a new coding has to agree across row length, in-place
 * reading and conversion.
 */
#include "OvkRawSource.h"

#include <new>

namespace {
namespace ovkr_aw_source_fixed {

// Offsets are from the base position; header -1 means the rows follow it
// directly and Open does not seek.
const OvkRawFixedLayout kLayouts[] = {
    {21, 62660, 2012, 1322, OvkRawFixedCoding::kPacked12x8}, {30, -1, 1312, 1062, OvkRawFixedCoding::kFujiBlack},
    {41, 0, 3072, 2020, OvkRawFixedCoding::kMinus130Edges},  {60, -1, 2256, 1684, OvkRawFixedCoding::kTalvorn10},
    {80, 2724, 1352, 978, OvkRawFixedCoding::kMinus128},     {90, -1, 640, 484, OvkRawFixedCoding::kBottomUp8},
    {100, 3680, 1798, 1198, OvkRawFixedCoding::kChinon10},   {101, 3680, 1798, 1198, OvkRawFixedCoding::kChinon10},
    {200, 12288, 1632, 1224, OvkRawFixedCoding::kPlain},
};

// Black of the 16-bit layout of kind 30 by (row + 2) mod 4 and column parity.
const uint16_t kFujiBlack[4][2] = {{26, 24}, {24, 20}, {27, 24}, {24, 20}};

// A stream longer than this holds the large bottom-up picture.
const int32_t kBottomUpLargeAbove = 309759;

// Builds the value from bytes, low one first, so it does not depend on the host: 0x34 0x12 gives
// 0x1234.
uint16_t LittleEndian(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace ovkr_aw_source_fixed
}  // namespace

// The result points into the static table and is not to be freed; an unlisted kind gives null.
const OvkRawFixedLayout* OvkRawSourceFixed::FindLayout(int kind)
{
    using namespace ovkr_aw_source_fixed;
    for (const OvkRawFixedLayout& layout : kLayouts) {
        if (layout.kind == kind)
            return &layout;
    }
    return nullptr;
}

OvkZResult OvkRawSourceFixed::SeekToRows()
{
    // The length must be known before DeliveredSize runs, which uses it to choose between 640 by
    // 484 and 320 by 242.
    if (m_layout.coding == OvkRawFixedCoding::kBottomUp8)
        m_storageLength = GetStorage()->GetLength();
    if (m_layout.header >= 0 && Seek(m_layout.header, kOvkSeekStart) != kOvkOk)
        return kOvkFailed;
    return kOvkOk;
}

void OvkRawSourceFixed::DeliveredSize(int32_t* width, int32_t* height) const
{
    using namespace ovkr_aw_source_fixed;
    *width = m_layout.width;
    *height = m_layout.height;
    if (m_layout.coding == OvkRawFixedCoding::kBottomUp8 && m_storageLength <= kBottomUpLargeAbove) {
        *width = 320;
        *height = 242;
    }
}

// Depends on m_width, so the size must be settled first. A packed width of 2012 takes 3018 bytes,
// and a kChinon10 width of 1798 takes 3600, including 4 bytes beyond the samples.
int OvkRawSourceFixed::StoredRowBytes() const
{
    switch (m_layout.coding) {
    case OvkRawFixedCoding::kPacked12x8:
        return m_width * 3 / 2;
    case OvkRawFixedCoding::kBottomUp8:
        return m_width + 4;
    case OvkRawFixedCoding::kChinon10:
        return m_width * 2 + 4;
    default:
        return m_width * 2;
    }
}

// These codings store exactly two bytes a sample, so a stored row fits m_row. ConvertRow goes left
// to right and reads a sample's bytes before overwriting them.
bool OvkRawSourceFixed::ReadsInPlace() const
{
    return m_layout.coding == OvkRawFixedCoding::kFujiBlack || m_layout.coding == OvkRawFixedCoding::kMinus128 ||
           m_layout.coding == OvkRawFixedCoding::kPlain;
}

OvkZResult OvkRawSourceFixed::PositionRow()
{
    if (m_layout.coding != OvkRawFixedCoding::kBottomUp8)
        return kOvkOk;
    // The file holds the bottom row first.
    if (m_rowCounter >= m_height)
        return kOvkFailed;
    // At height 242 with 324 bytes a row, delivered row 0 seeks to 324 * 241 = 78084 from the base
    // position, and the last row to 0.
    return Seek(m_readLength * (m_height - m_rowCounter - 1), kOvkSeekStart);
}

void OvkRawSourceFixed::ConvertRow()
{
    using namespace ovkr_aw_source_fixed;
    uint16_t* row = m_row.get();
    // This is null for the in-place codings, whose branches use raw instead.
    const uint8_t* in = m_input.get();
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(row);  // direct codings read in place
    switch (m_layout.coding) {
    case OvkRawFixedCoding::kPacked12x8:
        UnpackShifted12(in, m_readLength, row, m_width, 8);
        break;
    case OvkRawFixedCoding::kFujiBlack: {
        // Row 0 uses entry 2 of the table, so an even column subtracts 27: a stored 127 becomes
        // 100 * 64 = 6400. Values below black become 0, as a negative would wrap in the unsigned
        // sample.
        const uint16_t* black = kFujiBlack[(m_rowCounter + 2) % 4];
        for (int x = 0; x < m_width; ++x) {
            const int v = LittleEndian(raw + 2 * x) - black[x & 1];
            row[x] = static_cast<uint16_t>(v > 0 ? v * 64 : 0);
        }
        break;
    }
    case OvkRawFixedCoding::kMinus130Edges:
        for (int x = 0; x < m_width; ++x) {
            const int v = LittleEndian(in + 2 * x) - 130;
            row[x] = static_cast<uint16_t>(v > 0 ? v : 0);
        }
        // The outer columns just converted are overwritten with their neighbours two columns in.
        CopyEdgeColumns(row, m_width);
        break;
    case OvkRawFixedCoding::kTalvorn10:
        for (int x = 0; x < m_width; ++x) {
            // The high byte comes first and only the top two bits of the second count: 0x10 0x40
            // gives 4160 - 2048 = 2112, stored as 528.
            const int v = in[2 * x] * 256 + (in[2 * x + 1] & 0xC0) - 2048;
            row[x] = static_cast<uint16_t>(v > 0 ? v / 4 : 0);
        }
        break;
    case OvkRawFixedCoding::kMinus128:
        for (int x = 0; x < m_width; ++x) {
            const int v = LittleEndian(raw + 2 * x) - 128;
            row[x] = static_cast<uint16_t>(v > 0 ? v : 0);
        }
        break;
    case OvkRawFixedCoding::kBottomUp8:
        // One of the row's 4 extra bytes comes before the samples and three after. The largest
        // result is 255 * 128 = 32640.
        for (int x = 0; x < m_width; ++x)
            row[x] = static_cast<uint16_t>(in[x + 1] * 128);
        break;
    case OvkRawFixedCoding::kChinon10:
        for (int x = 0; x < m_width; ++x) {
            // Two bytes are skipped at the start of the row, and the high byte is second here:
            // 0x40 0x10 gives 2112, stored as 1056.
            const uint8_t* p = in + 2 + 2 * x;
            const int v = p[1] * 256 + (p[0] & 0xC0) - 2048;
            row[x] = static_cast<uint16_t>(v > 0 ? v / 2 : 0);
        }
        break;
    case OvkRawFixedCoding::kPlain:
        // On a little-endian host this leaves the row unchanged; on a big-endian one it swaps the
        // bytes.
        for (int x = 0; x < m_width; ++x)
            row[x] = LittleEndian(raw + 2 * x);
        break;
    }
}
