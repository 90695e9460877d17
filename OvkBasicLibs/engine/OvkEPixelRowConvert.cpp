/*
 * Converts rows of pixels between three layouts, rescaling samples from the source's white levels
 * to the destination's: 32 is four bytes a pixel, 48 is three 16-bit values and 64 is four.
 * Convert picks the routine for a format pair; some routines have lookup tables or cached
 * reciprocals, the rest share the general loop Plain. The second half runs an OvkZColorTransform
 * record over 16-bit rows in place, through tables, matrix and highlight handling. Rows must hold
 * count pixels, and a count of zero or less touches none.
 */
#include "OvkEPixelRowConvert.h"

#include "OvkZColorTransform.h"
#include "OvkZFixedScale.h"

namespace {
namespace ovke_pixel_row_convert {

const int32_t kTwelveBitWhite = 4087;

// Entries are cut down, so 2000 gives 510000 / 4087 = 124, and 255 comes from index 4087 alone.
// The extra entry makes white itself a legal index.
struct DownTable {
    uint8_t value[kTwelveBitWhite + 1];
    DownTable()
    {
        for (int32_t i = 0; i <= kTwelveBitWhite; ++i)
            value[i] = static_cast<uint8_t>(i * 255 / kTwelveBitWhite);
    }
};

// Cuts down as DownTable does, so going up and back can lose a step: 128 becomes 523136 / 255 =
// 2051, which DownTable takes to 127.
struct UpTable {
    uint16_t value[256];
    UpTable()
    {
        for (int32_t i = 0; i < 256; ++i)
            value[i] = static_cast<uint16_t>(i * kTwelveBitWhite / 255);
    }
};

bool EqualLevels(const OvkELevels& a, const OvkELevels& b, int channels)
{
    for (int c = 0; c < channels; ++c)
        if (a.c[c] != b.c[c])
            return false;
    return true;
}

bool LevelsAre(const OvkELevels& l, uint16_t value)
{
    return l.c[0] == value && l.c[1] == value && l.c[2] == value;
}

// min(D, D x v / L); a level of 0 gives 0 for 0 and D otherwise.
inline uint32_t Rescale(uint32_t v, uint32_t dstLevel, uint32_t srcLevel)
{
    if (srcLevel == 0)
        return v == 0 ? 0 : dstLevel;
    // Widened to 64 bits before dividing, and cut down: 512 from level 1023 to level 255 gives
    // 130560 / 1023 = 127.
    const uint32_t q = static_cast<uint32_t>(static_cast<uint64_t>(dstLevel) * v / srcLevel);
    // A sample above its source level would overshoot: 2000 in the same case gives 498 and is held
    // to 255.
    return q < dstLevel ? q : dstLevel;
}

inline uint32_t Clamp(uint32_t v, uint32_t level)
{
    return v < level ? v : level;
}

// The cached-reciprocal quotient D x v / L of one channel, unclamped; the
// same level-0 rule as Rescale.
class FastQuotient {
public:
    // Must run before operator() is used, since a fresh object has a destination level of 0.
    void Set(uint32_t srcLevel, uint32_t dstLevel)
    {
        m_zero = srcLevel == 0;
        m_dst = dstLevel;
        m_scale.SetDenominator(0);
        m_scale.SetDenominator(static_cast<int32_t>(srcLevel));
    }
    uint32_t operator()(uint32_t v) const
    {
        if (m_zero)
            return v == 0 ? 0 : m_dst;
        // v x D < 2^32 and the reciprocal < 2^31: the product fits 63 bits.
        const uint64_t p = static_cast<uint64_t>(v) * m_dst * static_cast<uint64_t>(m_scale.GetReciprocal());
        return static_cast<uint32_t>(p >> 31);
    }

private:
    OvkZFixedScale m_scale;
    uint32_t m_dst = 0;
    bool m_zero = false;
};

// The plain rule over n channels of each pixel, from a source of srcStep
// values to a destination of dstStep values; a destination channel 3 that
// the source lacks takes the destination's level.
template <class S, class D>
void Plain(const S* src, int srcStep, D* dst, int dstStep, int channels, int32_t count, const OvkELevels& srcLevels,
           const OvkELevels& dstLevels, bool equal)
{
    // True for 48 to 64 alone. In 64 to 48 the channel count is also 3, but the destination has no
    // fourth slot and srcStep skips the source's.
    const bool fill = dstStep == 4 && channels == 3;
    for (int32_t i = 0; i < count; ++i, src += srcStep, dst += dstStep) {
        for (int c = 0; c < channels; ++c)
            dst[c] = static_cast<D>(equal ? Clamp(src[c], dstLevels.c[c])
                                          : Rescale(src[c], dstLevels.c[c], srcLevels.c[c]));
        if (fill)
            dst[3] = static_cast<D>(dstLevels.c[3]);
    }
}

}  // namespace ovke_pixel_row_convert
}  // namespace

const uint8_t* OvkEPixelRowConvert::GetDownTable()
{
    using namespace ovke_pixel_row_convert;
    // Built once under the compiler's thread-safe static initialisation: no
    // thread sees the table before its values are written.
    static const DownTable table;
    return table.value;
}

const uint16_t* OvkEPixelRowConvert::GetUpTable()
{
    using namespace ovke_pixel_row_convert;
    static const UpTable table;
    return table.value;
}

// Tries the cheapest method first: a plain copy when the colour levels match, then the ready
// table, then one cached quotient per channel. The source has no fourth value, so alpha comes from
// the destination's level in the three paths.
void OvkEPixelRowConvert::Convert48To32(const uint16_t* src, uint8_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    const uint8_t alpha = static_cast<uint8_t>(dstLevels.c[3]);
    if (EqualLevels(srcLevels, dstLevels, 3)) {
        for (int32_t i = 0; i < count; ++i, src += 3, dst += 4) {
            dst[0] = static_cast<uint8_t>(src[0]);
            dst[1] = static_cast<uint8_t>(src[1]);
            dst[2] = static_cast<uint8_t>(src[2]);
            dst[3] = alpha;
        }
        return;
    }
    if (LevelsAre(dstLevels, 255) && LevelsAre(srcLevels, kTwelveBitWhite)) {
        const uint8_t* down = GetDownTable();
        for (int32_t i = 0; i < count; ++i, src += 3, dst += 4) {
            // A value past the working range reads the table's last entry.
            for (int c = 0; c < 3; ++c)
                dst[c] = down[src[c] < kTwelveBitWhite ? src[c] : kTwelveBitWhite];
            dst[3] = alpha;
        }
        return;
    }
    FastQuotient q[3];
    for (int c = 0; c < 3; ++c)
        q[c].Set(srcLevels.c[c], dstLevels.c[c]);
    for (int32_t i = 0; i < count; ++i, src += 3, dst += 4) {
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(q[c](src[c]));
        dst[3] = alpha;
    }
}

void OvkEPixelRowConvert::Convert64To32(const uint16_t* src, uint8_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    // Four levels are compared because alpha is carried over too. If the alpha levels alone
    // differ, the colours go through Rescale, which gives the same values as Clamp when their
    // levels match.
    Plain(src, 4, dst, 4, 4, count, srcLevels, dstLevels, EqualLevels(srcLevels, dstLevels, 4));
}

void OvkEPixelRowConvert::Convert48To64(const uint16_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    Plain(src, 3, dst, 4, 3, count, srcLevels, dstLevels, EqualLevels(srcLevels, dstLevels, 3));
}

void OvkEPixelRowConvert::Convert32To48(const uint8_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    if (EqualLevels(srcLevels, dstLevels, 3)) {
        Plain(src, 4, dst, 3, 3, count, srcLevels, dstLevels, true);
        return;
    }
    // The reverse of the table path in Convert48To32. A byte cannot exceed 255, so the index needs
    // no bound.
    if (LevelsAre(dstLevels, kTwelveBitWhite) && LevelsAre(srcLevels, 255)) {
        const uint16_t* up = GetUpTable();
        for (int32_t i = 0; i < count; ++i, src += 4, dst += 3) {
            dst[0] = up[src[0]];
            dst[1] = up[src[1]];
            dst[2] = up[src[2]];
        }
        return;
    }
    FastQuotient q[3];
    for (int c = 0; c < 3; ++c)
        q[c].Set(srcLevels.c[c], dstLevels.c[c]);
    // A byte can exceed a source level below 255: 255 from level 200 to level 4000 gives about
    // 5100, which Clamp holds to 4000.
    for (int32_t i = 0; i < count; ++i, src += 4, dst += 3)
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint16_t>(Clamp(q[c](src[c]), dstLevels.c[c]));
}

// The first index is the source channel, before the swap, so dstLevels.c[0] governs the value
// written third. From level 255 to 65535, byte 128 is stored as 8388480 / 255 = 32896.
void OvkEPixelRowConvert::ReversedTable::Set(const OvkELevels& srcLevels, const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    // A byte has 256 values: one table a channel, from the same Rescale and
    // Clamp, spares the 64-bit division per sample (the 16-bit TIFF save of
    // a 24-megapixel picture spent most of its row time on it).
    const bool equal = EqualLevels(srcLevels, dstLevels, 3);
    for (int k = 0; k < 3; ++k)
        for (uint32_t v = 0; v < 256; ++v)
            c[k][v] = static_cast<uint16_t>(equal ? Clamp(v, dstLevels.c[k])
                                                  : Rescale(v, dstLevels.c[k], srcLevels.c[k]));
}

// Builds 768 entries at each call; for many rows with the same levels, set one ReversedTable and
// use the overload that takes it.
void OvkEPixelRowConvert::Convert32To48Reversed(const uint8_t* src, uint16_t* dst, int32_t count,
                                                const OvkELevels& srcLevels, const OvkELevels& dstLevels)
{
    ReversedTable table;
    table.Set(srcLevels, dstLevels);
    Convert32To48Reversed(src, dst, count, table);
}

void OvkEPixelRowConvert::Convert32To48Reversed(const uint8_t* src, uint16_t* dst, int32_t count,
                                                const ReversedTable& table)
{
    for (int32_t i = 0; i < count; ++i, src += 4, dst += 3) {
        const uint16_t blue = table.c[0][src[0]], green = table.c[1][src[1]], red = table.c[2][src[2]];
        dst[0] = red;
        dst[1] = green;
        dst[2] = blue;
    }
}

void OvkEPixelRowConvert::Convert32To64(const uint8_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    Plain(src, 4, dst, 4, 4, count, srcLevels, dstLevels, EqualLevels(srcLevels, dstLevels, 4));
}

void OvkEPixelRowConvert::Convert64To48(const uint16_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    Plain(src, 4, dst, 3, 3, count, srcLevels, dstLevels, EqualLevels(srcLevels, dstLevels, 3));
}

void OvkEPixelRowConvert::Convert64To64(const uint16_t* src, uint16_t* dst, int32_t count, const OvkELevels& srcLevels,
                                        const OvkELevels& dstLevels)
{
    using namespace ovke_pixel_row_convert;
    Plain(src, 4, dst, 4, 4, count, srcLevels, dstLevels, EqualLevels(srcLevels, dstLevels, 4));
}

// The formats decide whether the untyped rows are accessed as bytes or 16-bit values, so they must
// match the memory. 32 to 32 and 48 to 48 are not handled: they return kOvkFailed with dst
// untouched.
OvkZResult OvkEPixelRowConvert::Convert(const void* src, int32_t srcFormat, void* dst, int32_t dstFormat, int32_t count,
                                        const OvkELevels& srcLevels, const OvkELevels& dstLevels)
{
    const uint8_t* s8 = static_cast<const uint8_t*>(src);
    const uint16_t* s16 = static_cast<const uint16_t*>(src);
    uint8_t* d8 = static_cast<uint8_t*>(dst);
    uint16_t* d16 = static_cast<uint16_t*>(dst);
    // The pair becomes one decimal number, source first: 48 to 32 is 48 x 100 + 32 = 4832.
    switch (srcFormat * 100 + dstFormat) {
    case 4832:
        Convert48To32(s16, d8, count, srcLevels, dstLevels);
        return kOvkOk;
    case 6432:
        Convert64To32(s16, d8, count, srcLevels, dstLevels);
        return kOvkOk;
    case 4864:
        Convert48To64(s16, d16, count, srcLevels, dstLevels);
        return kOvkOk;
    case 3248:
        Convert32To48(s8, d16, count, srcLevels, dstLevels);
        return kOvkOk;
    case 3264:
        Convert32To64(s8, d16, count, srcLevels, dstLevels);
        return kOvkOk;
    case 6448:
        Convert64To48(s16, d16, count, srcLevels, dstLevels);
        return kOvkOk;
    case 6464:
        Convert64To64(s16, d16, count, srcLevels, dstLevels);
        return kOvkOk;
    default:
        return kOvkFailed;
    }
}

// ---------------------------------------------------------------------------
// Colour-transform records over rows

namespace {
namespace ovke_pixel_row_convert {

// One row of a 3 x 3 matrix in fixed point, where 1024 stands for 1: a coefficient of 1536 on a
// value of 100 gives 153600 / 1024 = 150. The result is held to 0..INT32_MAX, so callers need no
// check for negatives.
inline int32_t FixedRow(const int32_t* m, int row, int32_t c0, int32_t c1, int32_t c2)
{
    // Quotient toward zero, as the integer division gives it.
    const int64_t sum = static_cast<int64_t>(m[3 * row]) * c0 + static_cast<int64_t>(m[3 * row + 1]) * c1 +
                        static_cast<int64_t>(m[3 * row + 2]) * c2;
    const int64_t q = sum / 1024;
    return q < 0 ? 0 : q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

inline int32_t Index(int32_t v, int32_t last)
{
    return v < 0 ? 0 : v > last ? last : v;
}

}  // namespace ovke_pixel_row_convert
}  // namespace

// Per pixel: input table, then the matrix if on, then the output tables if on. With step 4 the
// fourth value is left alone. Failures are found before the first pixel, so a failed call leaves
// the row as it was.
OvkZResult OvkEApplyTransformRow(OvkZColorTransform* record, uint16_t* row, int32_t count, int32_t step, bool matrixOn,
                                 bool outputTablesOn)
{
    using namespace ovke_pixel_row_convert;
    if (record == nullptr || row == nullptr || (step != 3 && step != 4))
        return kOvkFailed;
    // Has to come before the size and table pointers are fetched, as those describe the built
    // tables.
    record->BuildTables();
    const int32_t n = record->GetTableSize();
    const uint16_t* input = record->GetLinearTable();
    if (!record->AreTablesValid() || n < 1 || input == nullptr)
        return kOvkFailed;
    const int32_t last = n - 1;
    const int32_t* m = record->GetFixedColorMatrix();
    const uint16_t* out[3] = {record->GetCurveTableA(0), record->GetCurveTableA(1), record->GetCurveTableA(2)};
    for (int32_t i = 0; i < count; ++i, row += step) {
        int32_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = input[Index(row[k], last)];
        if (matrixOn) {
            int32_t t[3];
            for (int k = 0; k < 3; ++k) {
                const int32_t v = FixedRow(m, k, c[0], c[1], c[2]);
                t[k] = v > last ? last : v;
            }
            c[0] = t[0], c[1] = t[1], c[2] = t[2];
        }
        // Index is applied again because, with the matrix off, c comes straight from the input
        // table and has not been held to last.
        for (int k = 0; k < 3; ++k)
            row[k] = static_cast<uint16_t>(outputTablesOn ? out[k][Index(c[k], last)] : c[k]);
    }
    return kOvkOk;
}

// Brings channels above h back into range while keeping hue, which plain clipping would shift.
// With h = 100 and v = 140, 80, 40: k is 120, 80, 40, s is 220, s2 is 20 and e is 120, giving 100,
// 73, 46. Before truncation the gaps keep their ratio of 1 to 2.
void OvkEHighlightKnee(int32_t v[3], int32_t h)
{
    int64_t k[3];
    int marked = 0;
    int64_t s = 0;
    for (int c = 0; c < 3; ++c) {
        if (v[c] > h) {
            // An overshoot counts half in the differences below, while s takes the same channel
            // cut to h.
            k[c] = h + (static_cast<int64_t>(v[c]) - h) / 2;
            ++marked;
        } else {
            k[c] = v[c];
        }
        s += v[c] < h ? v[c] : h;
    }
    int64_t r[3] = {k[0], k[1], k[2]};
    if (marked == 3) {
        r[0] = r[1] = r[2] = h;
    } else if (marked > 0) {
        // The two lower channels are spread so that the highest lands on
        // white while the pixel's sum of cut values and its hue (the order
        // and ratios of the differences) hold.
        const int64_t s2 = s - 2 * static_cast<int64_t>(h);
        const int64_t k0 = k[0], k1 = k[1], k2 = k[2];
        if (k2 >= k1 && k2 >= k0) {
            const int64_t e = 2 * k2 - k1 - k0;
            // e is 0 when the three values are equal, as for h = 255 and 255, 255, 256, where half
            // the excess of 1 is 0; r then keeps k, already h. In the other two branches some
            // channel lies below the largest, so e is positive.
            if (e != 0) {
                r[0] = (s2 * (k2 - k0) + h * (k2 - k1)) / e;
                r[1] = (s2 * (k2 - k1) + h * (k2 - k0)) / e;
                r[2] = h;
            }
        } else if (k1 < k0) {
            const int64_t e = 2 * k0 - k2 - k1;
            r[1] = (h * (k0 - k2) + s2 * (k0 - k1)) / e;
            r[2] = (s2 * (k0 - k2) + h * (k0 - k1)) / e;
            r[0] = h;
        } else {
            const int64_t e = 2 * k1 - k2 - k0;
            r[0] = (h * (k1 - k2) + s2 * (k1 - k0)) / e;
            r[2] = (s2 * (k1 - k2) + h * (k1 - k0)) / e;
            r[1] = h;
        }
    }
    for (int c = 0; c < 3; ++c)
        v[c] = static_cast<int32_t>(r[c] < 0 ? 0 : r[c] > h ? h : r[c]);
}

// Runs matrix, knee and tables in that order. Unlike OvkEApplyTransformRow it does not cap the
// matrix result at white, because the knee has to see how far a channel overshoots.
OvkZResult OvkEApplyToneOutputRow(OvkZColorTransform* record, uint16_t* row, int32_t count, int32_t step, bool matrixOn,
                                  bool highlight)
{
    using namespace ovke_pixel_row_convert;
    if (record == nullptr || row == nullptr || (step != 3 && step != 4))
        return kOvkFailed;
    record->BuildTables();
    const int32_t n = record->GetTableSize();
    const uint16_t* table[3] = {record->GetOutputTable(0), record->GetOutputTable(1), record->GetOutputTable(2)};
    if (!record->AreTablesValid() || n < 1 || table[0] == nullptr || table[1] == nullptr || table[2] == nullptr)
        return kOvkFailed;
    const int32_t h = n - 1;  // white: the tables' last index
    const int32_t* m = record->GetFixedOutputMatrix();
    for (int32_t i = 0; i < count; ++i, row += step) {
        int32_t v[3] = {row[0], row[1], row[2]};
        if (matrixOn) {
            const int32_t t0 = FixedRow(m, 0, v[0], v[1], v[2]);
            const int32_t t1 = FixedRow(m, 1, v[0], v[1], v[2]);
            const int32_t t2 = FixedRow(m, 2, v[0], v[1], v[2]);
            v[0] = t0, v[1] = t1, v[2] = t2;
        }
        if (highlight)
            OvkEHighlightKnee(v, h);
        // With highlight off, this cap is the plain clipping. No lower check is needed: samples
        // are unsigned and FixedRow stops at 0.
        for (int k = 0; k < 3; ++k)
            row[k] = table[k][v[k] < h ? v[k] : h];
    }
    return kOvkOk;
}
