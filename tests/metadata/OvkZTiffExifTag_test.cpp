/*
 * Checks one directory entry of a TIFF or Exif file: parsing its 12 bytes, holding and converting
 * its values, writing them back and printing them as a line of text. Many tests build an entry
 * with Entry() and pass it to ReadEntry; values too long for the entry are loaded in a second step
 * by SetValuesFromRaw, while other tests start from a setter. Serialized() turns the held values
 * back into file bytes, so a round trip can be compared with its input. Byte order is passed as 0
 * for little-endian and 1 for big-endian, and the expected in-memory values assume a little-endian
 * host.
 */
#include "OvkZTiffExifIFD.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace {
namespace ovkz_tiff_exif_tag_test {

// A 12-byte entry in the given byte order.
std::vector<uint8_t> Entry(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& field, bool big)
{
    // Zero-filled, so a field shorter than four bytes leaves the rest of the value bytes at 0.
    // Tag, type, count and value field start at bytes 0, 2, 4 and 8.
    std::vector<uint8_t> e(12, 0);
    OvkZTiffExifBasicFunctions::PutU16(&e[0], tag, big);
    OvkZTiffExifBasicFunctions::PutU16(&e[2], type, big);
    OvkZTiffExifBasicFunctions::PutU32(&e[4], count, big);
    // The field is copied as it stands, not swapped, so the caller gives it in the byte order of
    // the entry. Anything past four bytes is dropped, since it would land beyond the 12 bytes.
    for (size_t i = 0; i < field.size() && i < 4; ++i)
        e[8 + i] = field[i];
    return e;
}

std::vector<uint8_t> Serialized(const OvkZTiffExifTag& tag, int order)
{
    // Two calls: with a null buffer SerializeValues only reports the padded size, and the second
    // call fills a buffer of that size. The checks are EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    uint32_t padded = 0;
    EXPECT_EQ(tag.SerializeValues(nullptr, &padded, order), kOvkOk);
    std::vector<uint8_t> out(padded);
    EXPECT_EQ(tag.SerializeValues(out.data(), nullptr, order), kOvkOk);
    return out;
}

TEST(OvkZTiffExifTag, TypeSizes)
{
    // The index is the TIFF type number. Types 0 and 14 lie outside the known range 1 to 13 and
    // give -1; the rationals 5 and 10 take 8 bytes, two 32-bit numbers each.
    const int kSizes[] = {-1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, -1};
    for (uint32_t t = 0; t < 15; ++t)
        EXPECT_EQ(OvkZTiffExifTag::GetTypeSize(t), kSizes[t]) << t;
    // Converted to a signed int this type would be -1 and slip past a check of the upper bound
    // alone.
    EXPECT_EQ(OvkZTiffExifTag::GetTypeSize(0xFFFFFFFFu), -1);
}

TEST(OvkZTiffExifTag, StandardNameTableHasItsRowsInOrder)
{
    const OvkZTiffExifTagName* t = OvkZTiffExifTag::GetStandardTagNames();
    int rows = 0;
    // The table carries no length: a row with tag 0 ends it, so no named row can use tag 0.
    while (t[rows].tag != 0)
        ++rows;
    EXPECT_EQ(rows, 88);
    EXPECT_EQ(t[0].tag, 254u);
    EXPECT_STREQ(t[0].name, "NewSubFileType");
    EXPECT_EQ(t[23].tag, 529u);  // unsorted on purpose
    EXPECT_STREQ(t[31].name, "IPTC IIM");
    EXPECT_STREQ(t[39].name, "TIFF/EP StandardID");
    EXPECT_EQ(t[87].tag, 4098u);
    EXPECT_STREQ(t[87].name, "RelatedImageLength");
    // Two rows share this name, so a name does not identify a single row of the table.
    int sensing = 0;
    for (int i = 0; i < rows; ++i)
        sensing += strcmp(t[i].name, "SensingMethod") == 0;
    EXPECT_EQ(sensing, 2);
}

TEST(OvkZTiffExifTag, ReadEntryInBothByteOrders)
{
    for (int big = 0; big < 2; ++big) {
        SCOPED_TRACE(big);
        // Both fields spell the SHORT values 1 and 2, so the checks below are the same for either
        // byte order.
        const std::vector<uint8_t> field = big ? std::vector<uint8_t>{0, 1, 0, 2} : std::vector<uint8_t>{1, 0, 2, 0};
        OvkZTiffExifTag tag;
        // 100 is the place of the entry in the file. Two SHORTs take four bytes and fit in the
        // entry, so the values are there at once, and the value offset is 100 + 8.
        ASSERT_EQ(tag.ReadEntry(Entry(258, 3, 2, field, big).data(), 100, big), kOvkOk);
        EXPECT_EQ(tag.GetTag(), 258);
        EXPECT_EQ(tag.GetType(), 3u);
        EXPECT_EQ(tag.GetCount(), 2u);
        EXPECT_EQ(tag.GetValueOffset(), 108u);  // the entry's own value field
        OvkZTypedBuffer<uint16_t> shorts;
        ASSERT_EQ(tag.GetShorts(&shorts), kOvkOk);
        ASSERT_EQ(shorts.GetCount(), 2);
        EXPECT_EQ(shorts[0], 1);
        EXPECT_EQ(shorts[1], 2);
        // Each pass writes both orders: once read, the values no longer depend on the order they
        // came in.
        EXPECT_EQ(Serialized(tag, 0), (std::vector<uint8_t>{1, 0, 2, 0}));
        EXPECT_EQ(Serialized(tag, 1), (std::vector<uint8_t>{0, 1, 0, 2}));
    }
}

TEST(OvkZTiffExifTag, EntriesThatCannotBeHeld)
{
    // The flag values tells whether HasValues() holds after reading; it is false both for a
    // refused entry and for an accepted one whose values lie elsewhere in the file.
    struct Case {
        uint16_t type;
        uint32_t count;
        OvkZResult result;
        bool values;
    };
    // The limits come from count times type size. 0x40000000 x 4 is 2^32, which wraps to 0 in 32
    // bits; 0x10000000 x 8 is 2^31, one more than an int holds; 0x1FFFFFFF x 4 is 0x7FFFFFFC,
    // which still fits.
    const Case kCases[] = {
        {0, 0, kOvkOk, false},  // count 0: accepted whatever the type
        {99, 0, kOvkOk, false},
        {14, 1, -1, false},  // no such type
        {0, 1, -1, false},
        {4, 0x40000000u, -1, false},      // 4 GiB of values cannot be held
        {12, 0x10000000u, -1, false},     // 2 GiB neither
        {4, 0x1FFFFFFFu, kOvkOk, false},  // large but possible: loaded later
        {2, 5, kOvkOk, false},            // out of line: loaded later
        {2, 3, kOvkOk, true},             // fits in the entry
    };
    for (const Case& c : kCases) {
        OvkZTiffExifTag tag;
        EXPECT_EQ(tag.ReadEntry(Entry(1, c.type, c.count, {'a', 'b', 0, 0}, false).data(), 0, 0), c.result)
            << c.type << " " << c.count;
        EXPECT_EQ(tag.HasValues(), c.values) << c.type << " " << c.count;
    }
    // An entry with count 0 can be read but not written, so a writer has to expect this failure
    // for tags that came from a file.
    OvkZTiffExifTag empty;
    ASSERT_EQ(empty.ReadEntry(Entry(1, 3, 0, {}, false).data(), 0, 0), kOvkOk);
    uint8_t out[12];
    EXPECT_EQ(empty.WriteEntry(out, 0, 0), -1);
}

TEST(OvkZTiffExifTag, OutOfLineSizesArePadded)
{
    OvkZTiffExifTag three, five;
    // The counts include the terminating zero: "ab" takes 3 bytes and "abcd" takes 5.
    ASSERT_EQ(three.SetValues(270, 2, "ab", 3), kOvkOk);
    ASSERT_EQ(five.SetValues(270, 2, "abcd", 5), kOvkOk);
    uint32_t padded = 0;
    // Up to four bytes stay in the entry and are padded to its full field of 4. Longer values go
    // out of line and are padded to an even size, here from 5 to 6.
    EXPECT_FALSE(three.IsOutOfLine(&padded));
    EXPECT_EQ(padded, 4u);
    EXPECT_TRUE(five.IsOutOfLine(&padded));
    EXPECT_EQ(padded, 6u);
    EXPECT_EQ(Serialized(five, 1), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 0}));
    uint8_t entry[12];
    // For out-of-line values the field holds the given offset, in the byte order of the file.
    ASSERT_EQ(five.WriteEntry(entry, 0x1234, 1), kOvkOk);
    EXPECT_EQ(OvkZTiffExifBasicFunctions::GetU32(entry + 8, 1), 0x1234u);
    // For values that fit, the same offset argument is ignored and the bytes themselves go in,
    // starting at the left of the field.
    ASSERT_EQ(three.WriteEntry(entry, 0x1234, 1), kOvkOk);
    EXPECT_EQ(memcmp(entry + 8, "ab\0\0", 4), 0);
}

TEST(OvkZTiffExifTag, IptcNaaBytesAreNeverSwapped)
{
    const uint8_t raw[12] = {0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c', 0x1C, 0x02, 0x19, 0x00};
    OvkZTiffExifTag tag;
    // Declared as three LONGs, but the content is a byte stream, so swapping groups of four would
    // scramble it. The 12 bytes do not fit in the entry, whose field therefore holds offset 100,
    // and the tag has no values until they are handed over.
    ASSERT_EQ(tag.ReadEntry(Entry(33723, 4, 3, {0, 0, 0, 100}, true).data(), 0, 1), kOvkOk);
    ASSERT_FALSE(tag.HasValues());
    ASSERT_EQ(tag.SetValuesFromRaw(raw, 1), kOvkOk);
    EXPECT_EQ(memcmp(tag.GetValueData(), raw, 12), 0);
    EXPECT_EQ(Serialized(tag, 1), std::vector<uint8_t>(raw, raw + 12));
    EXPECT_EQ(Serialized(tag, 0), std::vector<uint8_t>(raw, raw + 12));
    // A LONG of another tag is swapped.
    OvkZTiffExifTag other;
    // Same type, count and bytes under another tag number, so only the tag decides. The first
    // LONG, 1C 02 78 00, becomes 00 78 02 1C in memory.
    ASSERT_EQ(other.ReadEntry(Entry(273, 4, 3, {0, 0, 0, 100}, true).data(), 0, 1), kOvkOk);
    ASSERT_EQ(other.SetValuesFromRaw(raw, 1), kOvkOk);
    EXPECT_EQ(other.GetValueData()[0], 0x00);
    EXPECT_EQ(other.GetValueData()[3], 0x1C);
    EXPECT_EQ(other.SetValuesFromRaw(raw, 1), -1);  // already holds values
}

TEST(OvkZTiffExifTag, DoublesAndRationalsInBigEndianFiles)
{
    // The fraction is 9/16, which a double holds exactly, so the round trip can be compared with
    // EXPECT_EQ.
    const double value = -1234.5625;
    uint8_t big[8];
    uint64_t bits;
    // Shifting the copied bits puts the most significant byte first whatever the byte order of the
    // host.
    memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        big[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    OvkZTiffExifTag d;
    ASSERT_EQ(d.ReadEntry(Entry(1, 12, 1, {}, true).data(), 0, 1), kOvkOk);
    ASSERT_EQ(d.SetValuesFromRaw(big, 1), kOvkOk);
    double real = 0;
    ASSERT_EQ(d.GetReal(&real), kOvkOk);
    EXPECT_EQ(real, value);
    int integer = 0;
    // The fraction is cut off towards zero; rounding down would give -1235.
    ASSERT_EQ(d.GetInteger(&integer), kOvkOk);
    EXPECT_EQ(integer, -1234);
    EXPECT_EQ(Serialized(d, 1), std::vector<uint8_t>(big, big + 8));

    // Numerator and denominator are swapped separately. Reversing the 8 bytes as one unit would
    // also exchange the two and read 1/3 as 3/1.
    const uint8_t rational[8] = {0, 0, 0, 1, 0, 0, 0, 3};
    OvkZTiffExifTag r;
    ASSERT_EQ(r.ReadEntry(Entry(33437, 5, 1, {}, true).data(), 0, 1), kOvkOk);
    ASSERT_EQ(r.SetValuesFromRaw(rational, 1), kOvkOk);
    ASSERT_EQ(r.GetReal(&real), kOvkOk);
    EXPECT_NEAR(real, 1.0 / 3.0, 1e-15);
    ASSERT_EQ(r.GetInteger(&integer), kOvkOk);
    EXPECT_EQ(integer, 0);
    EXPECT_EQ(Serialized(r, 1), std::vector<uint8_t>(rational, rational + 8));
}

TEST(OvkZTiffExifTag, FirstValueConversions)
{
    // The integer and the real conversion have their own results, because a value such as 1e300 is
    // a good double but no int.
    struct Case {
        uint32_t type;
        std::vector<uint8_t> host;  // little-endian values
        OvkZResult intResult;
        int integer;
        OvkZResult realResult;
        double real;
    };
    auto f32 = [](float v) {
        std::vector<uint8_t> b(4);
        memcpy(b.data(), &v, 4);
        return b;
    };
    auto f64 = [](double v) {
        std::vector<uint8_t> b(8);
        memcpy(b.data(), &v, 8);
        return b;
    };
    // Integers are cut towards zero: 7/2 gives 3 and -7/2 gives -3. A zero denominator fails as an
    // integer but gives an infinity with the sign of the numerator as a real. Type 13, a directory
    // offset, converts to neither.
    const Case kCases[] = {
        {1, {200}, 0, 200, 0, 200},
        {2, {'7', 0}, 0, '7', 0, '7'},
        {7, {0xFE}, 0, 254, 0, 254},
        {6, {0xFE}, 0, -2, 0, -2},
        {3, {0xFF, 0xFF}, 0, 65535, 0, 65535},
        {8, {0xFF, 0xFF}, 0, -1, 0, -1},
        {4, {0x10, 0, 0, 0}, 0, 16, 0, 16},
        {4, {0, 0, 0, 0xC0}, 0, static_cast<int>(0xC0000000u), 0, 3221225472.0},  // a real keeps LONG unsigned
        {9, {0xF0, 0xFF, 0xFF, 0xFF}, 0, -16, 0, -16},
        {5, {7, 0, 0, 0, 2, 0, 0, 0}, 0, 3, 0, 3.5},
        {5, {7, 0, 0, 0, 0, 0, 0, 0}, -1, 0, 0, INFINITY},  // no division by zero
        {10, {0xF9, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, 0, -3, 0, -3.5},
        {10, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 0, 0, 2147483648.0},  // INT_MIN / -1
        {10, {1, 0, 0, 0x80, 0, 0, 0, 0}, -1, 0, 0, -INFINITY},
        {11, f32(-2.75f), 0, -2, 0, -2.75},
        {11, f32(3e10f), -1, 0, 0, static_cast<double>(3e10f)},  // beyond an int
        {12, f64(NAN), -1, 0, 0, NAN},
        {12, f64(1e300), -1, 0, 0, 1e300},
        {13, {8, 0, 0, 0}, -1, 0, -1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        const int size = OvkZTiffExifTag::GetTypeSize(c.type);
        OvkZTiffExifTag tag;
        // The count follows from the bytes: 8 bytes of type 5 make one value, 2 bytes of type 2
        // make two, of which the first is converted.
        ASSERT_EQ(tag.SetValues(1, c.type, c.host.data(), static_cast<int>(c.host.size()) / size), kOvkOk);
        int integer = 12345;
        EXPECT_EQ(tag.GetInteger(&integer), c.intResult);
        if (c.intResult == kOvkOk) {
            EXPECT_EQ(integer, c.integer);
        }
        double real = 0;
        EXPECT_EQ(tag.GetReal(&real), c.realResult);
        if (c.realResult == kOvkOk) {
            // NaN is not equal to itself, so EXPECT_EQ would fail even for the right answer.
            if (isnan(c.real)) {
                EXPECT_TRUE(isnan(real));
            } else {
                EXPECT_EQ(real, c.real);
            }
        }
    }
    // A tag that never got a value must fail instead of reading through an empty buffer.
    OvkZTiffExifTag none;
    int integer = 0;
    double real = 0;
    EXPECT_EQ(none.GetInteger(&integer), -1);
    EXPECT_EQ(none.GetReal(&real), -1);
}

TEST(OvkZTiffExifTag, TypedGettersAcceptOnlyTheirTypes)
{
    const uint32_t longs[2] = {8, 0x12345678};
    OvkZTiffExifTag ifd;
    ASSERT_EQ(ifd.SetValues(330, 13, longs, 2), kOvkOk);
    OvkZTypedBuffer<uint32_t> out;
    // Type 13 stores 32-bit offsets and so comes out through GetLongs. The getters for other types
    // refuse it; they do not convert.
    ASSERT_EQ(ifd.GetLongs(&out), kOvkOk);
    EXPECT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out[1], 0x12345678u);
    OvkZTypedBuffer<uint16_t> shorts;
    EXPECT_EQ(ifd.GetShorts(&shorts), -1);
    OvkZTypedBuffer<uint8_t> bytes;
    EXPECT_EQ(ifd.GetBytes(&bytes), -1);
    EXPECT_EQ(ifd.GetUndefined(&bytes), -1);
    OvkZString text;
    EXPECT_EQ(ifd.GetAscii(&text), -1);

    OvkZTiffExifTag ascii;
    // Nine bytes are held, but the text ends at the first zero byte, so the last four do not show.
    ASSERT_EQ(ascii.SetValues(271, 2, "Make\0junk", 9), kOvkOk);
    ASSERT_EQ(ascii.GetAscii(&text), kOvkOk);
    EXPECT_STREQ(text, "Make");

    const OvkZTiffExifSRational sr[1] = {{-7, 10}};
    OvkZTiffExifTag srational;
    ASSERT_EQ(srational.SetValues(37380, 10, sr, 1), kOvkOk);
    OvkZTypedBuffer<OvkZTiffExifSRational> srOut;
    ASSERT_EQ(srational.GetSRationals(&srOut), kOvkOk);
    EXPECT_EQ(srOut[0].numerator, -7);
    OvkZTypedBuffer<OvkZTiffExifRational> rOut;
    // The layout in memory is the same size, but a signed -7 read as unsigned would become
    // 4294967289, so the type must match.
    EXPECT_EQ(srational.GetRationals(&rOut), -1);
}

TEST(OvkZTiffExifTag, SettersReplaceValuesAndRefuseEmptyCounts)
{
    OvkZTiffExifTag tag;
    ASSERT_EQ(tag.SetShort(274, 6), kOvkOk);
    EXPECT_EQ(tag.GetType(), 3u);
    EXPECT_EQ(tag.GetCount(), 1u);
    const uint32_t longs[3] = {1, 2, 3};
    // The same object takes a new tag number, type and count; three LONGs replace the one SHORT
    // and take 12 bytes.
    ASSERT_EQ(tag.SetLongs(273, longs, 3), kOvkOk);
    EXPECT_EQ(tag.GetTag(), 273);
    EXPECT_EQ(tag.GetValueDataSize(), 12);
    // A count of 0 is refused before the count already held is touched.
    EXPECT_EQ(tag.SetLongs(273, longs, 0), -1);
    EXPECT_EQ(tag.GetCount(), 3u);  // unchanged

    OvkZTypedBuffer<OvkZTiffExifRational> rationals(2, 1);
    rationals[0] = {1, 125};
    rationals[1] = {28, 5};
    ASSERT_EQ(tag.SetRationalArray(33434, rationals), kOvkOk);
    EXPECT_EQ(tag.GetType(), 5u);
    EXPECT_EQ(tag.GetCount(), 2u);
    // A buffer without elements falls under the same rule as a count of 0.
    OvkZTypedBuffer<uint16_t> none;
    EXPECT_EQ(tag.SetShortArray(1, none), -1);

    // The text has the fixed form of 19 characters, and the count of 20 adds the terminating zero.
    ASSERT_EQ(tag.SetDateTimeNow(306), kOvkOk);
    EXPECT_EQ(tag.GetType(), 2u);
    EXPECT_EQ(tag.GetCount(), 20u);
    OvkZString text;
    ASSERT_EQ(tag.GetAscii(&text), kOvkOk);
    int y, mo, d, h, mi, s;
    EXPECT_EQ(sscanf(text, "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s), 6) << static_cast<const char*>(text);
    // This relies on the clock of the machine running the test.
    EXPECT_GE(y, 2024);
    EXPECT_EQ(text.GetLength(), 19);
}

TEST(OvkZTiffExifTag, AssignAndCopyAreDeep)
{
    OvkZTiffExifTag a;
    ASSERT_EQ(a.SetValues(270, 2, "hello", 6), kOvkOk);
    // Set apart from the values, to see that Assign carries the offset over as well.
    a.SetValueOffset(99);
    OvkZTiffExifTag b;
    ASSERT_EQ(b.Assign(a), kOvkOk);
    // Each tag needs a buffer of its own, so that changing or destroying one leaves the other
    // intact.
    ASSERT_NE(b.GetValueData(), a.GetValueData());
    EXPECT_EQ(memcmp(b.GetValueData(), "hello", 6), 0);
    EXPECT_EQ(b.GetValueOffset(), 99u);
    OvkZTiffExifTag c(a);
    EXPECT_EQ(memcmp(c.GetValueData(), "hello", 6), 0);
    // Assigning a tag to itself must not release the values before they are copied.
    ASSERT_EQ(c.Assign(c), kOvkOk);
    EXPECT_EQ(memcmp(c.GetValueData(), "hello", 6), 0);
    OvkZTiffExifTag empty;
    // Assigning from a tag without values drops those held before, so no old text remains under
    // the new tag.
    ASSERT_EQ(c.Assign(empty), kOvkOk);
    EXPECT_FALSE(c.HasValues());
}

TEST(OvkZTiffExifTag, UnloadedValuesAreNeverWritten)
{
    OvkZTiffExifTag tag;
    ASSERT_EQ(tag.ReadEntry(Entry(270, 2, 50, {0, 0, 0, 8}, false).data(), 0, 0), kOvkOk);
    uint32_t padded = 0;
    // The size comes from type and count alone, so it is known before loading. 50 is even and
    // needs no padding.
    EXPECT_EQ(tag.SerializeValues(nullptr, &padded, 0), kOvkOk);
    EXPECT_EQ(padded, 50u);
    // The buffer has room for the 50 bytes; the call fails because there is nothing loaded to
    // copy.
    std::vector<uint8_t> out(64);
    EXPECT_EQ(tag.SerializeValues(out.data(), nullptr, 0), -1);
}

TEST(OvkZTiffExifTag, DumpLines)
{
    OvkZTiffExifTag orientation;
    // The printed offset 0x26 is 38, the entry's place 30 plus 8 for its value field.
    ASSERT_EQ(orientation.ReadEntry(Entry(274, 3, 1, {0, 1}, true).data(), 30, 1), kOvkOk);
    OvkZString line;
    ASSERT_EQ(orientation.Dump(&line, nullptr), kOvkOk);
    EXPECT_STREQ(line, "(  274)[0x00000026] Orientation:SHORT[1] =  0x0001(    1)\n");

    // The bytes run from 250 to 255 and then wrap to 0 through 5, which covers one-, two- and
    // three-digit numbers.
    std::vector<uint8_t> twelve(12);
    for (int i = 0; i < 12; ++i)
        twelve[i] = static_cast<uint8_t>(i + 250);
    OvkZTiffExifTag bytes;
    ASSERT_EQ(bytes.SetBytes(50000, twelve.data(), 12), kOvkOk);
    ASSERT_EQ(bytes.Dump(&line, nullptr), kOvkOk);
    // The count shows all 12 values but the list stops after ten. The offset is 0 because the tag
    // was set in memory, and a tag number without a name prints as UNKNOWN.
    std::string expected = "(50000)[0x00000000] UNKNOWN:BYTE[12] = ";
    for (int i = 0; i < 10; ++i) {
        char item[32];
        snprintf(item, sizeof item, " 0x%02x(%3u)", twelve[i], twelve[i]);
        expected += item;
    }
    EXPECT_EQ(std::string(line), expected + "\n");

    struct Case {
        uint32_t type;
        std::vector<uint8_t> host;
        const char* text;
    };
    // The listing differs from the getters in places: 1/0 prints as 0.0000 where GetReal gives
    // infinity. SBYTE 0x80 is widened with its sign to 0xffffff80, the unprintable byte 0x01 shows
    // as 0xA5, and type 11 prints as UNKNOWN without a count.
    const Case kCases[] = {
        {2, {'a', 'b', 0}, "ASCII[3] = \"ab\"\n"},
        {5, {1, 0, 0, 0, 0, 0, 0, 0}, "RATIONAL[1] = 1/0(    0.0000)\n"},
        {10, {0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, "SRATIONAL[1] = -3/2(   -1.5000)\n"},
        {6, {0x80}, "SBYTE[1] =  0xffffff80(-128)\n"},
        {7, {'A', 0x01}, "UNDEFINED[2] =  0x41'A' 0x01'\xA5'\n"},
        {9, {0xFF, 0xFF, 0xFF, 0xFF}, "SLONG[1] =  0xffffffff(         -1)\n"},
        {13, {8, 0, 0, 0}, "IFD[1] =  0x00000008(         8)\n"},
        {11, {0, 0, 0x80, 0x3F}, "UNKNOWN\n"},
    };
    for (const Case& c : kCases) {
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetValues(271, c.type, c.host.data(),
                                static_cast<int>(c.host.size()) / OvkZTiffExifTag::GetTypeSize(c.type)),
                  kOvkOk);
        // The same string serves all the cases, so Dump has to replace its text and not append to
        // it.
        ASSERT_EQ(tag.Dump(&line, nullptr), kOvkOk);
        EXPECT_EQ(std::string(line), std::string("(  271)[0x00000000] Make:") + c.text) << c.type;
    }
    OvkZTiffExifTag unloaded;
    // Nine LONGs take 36 bytes and are not loaded, so the line ends in "No Data".
    ASSERT_EQ(unloaded.ReadEntry(Entry(42, 4, 9, {0, 0, 0, 0}, false).data(), 0, 0), kOvkOk);
    // A table given by the caller replaces the standard names and needs the same closing row with
    // tag 0.
    const OvkZTiffExifTagName table[] = {{42, "Answer"}, {0, nullptr}};
    ASSERT_EQ(unloaded.Dump(&line, table), kOvkOk);
    EXPECT_STREQ(line, "(   42)[0x00000000] Answer:LONG[9] = No Data\n");
}

}  // namespace ovkz_tiff_exif_tag_test
}  // namespace
