// The stream interface, typed values and the memory streams.
#include "OvkZStorage.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "OvkZString.h"

namespace {
namespace ovkz_storage_test {

// Test bytes rising by 7 from start, cut to eight bits. As 7 shares no factor with 256, the bytes
// repeat only after 256 places, so a copy shifted by a few bytes fails a comparison. Iota(10, 1)
// gives 1, 8, 15 and so on up to 64.
std::vector<unsigned char> Iota(int n, int start = 0)
{
    std::vector<unsigned char> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(start + i * 7);
    return v;
}

}  // namespace ovkz_storage_test
}  // namespace

// The base stream answers from a length and a position alone: seeks and SetLength work on those
// two numbers, while Read and Write fail and report a count of 0.
TEST(OvkZStorage, BaseSeeksWithinItsLengthAndCannotMoveBytes)
{
    OvkZStorage s;
    EXPECT_EQ(s.SetLength(10), kOvkOk);
    // An offset from the end counts backwards here: 10 - 3 gives 7. A positive offset therefore
    // stays inside the stream, unlike in OvkZStorageMemoryWrite below.
    EXPECT_EQ(s.Seek(3, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(s.GetPosition(), 7);
    // 7 - 20 would be -13. A target before the start is an error and leaves the position alone,
    // whereas one beyond the end, such as 50 below, succeeds and is clamped to the length.
    EXPECT_EQ(s.Seek(-20, kOvkSeekCurrent), kOvkErrStreamSeek);  // before the start
    EXPECT_EQ(s.GetPosition(), 7);
    EXPECT_EQ(s.Seek(-7, kOvkSeekCurrent), kOvkOk);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.Seek(50, kOvkSeekStart), kOvkOk);
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_EQ(s.Seek(2, 9), kOvkOk);  // unknown origin keeps the position
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_EQ(s.SetLength(4), kOvkOk);  // shrinking clamps the position
    EXPECT_EQ(s.GetPosition(), 4);

    char b[4];
    int n = 4;
    EXPECT_EQ(s.Read(b, &n), kOvkErrNotSupported);
    EXPECT_EQ(n, 0);
    n = 4;
    EXPECT_EQ(s.Write(b, &n), kOvkErrNotSupported);
    EXPECT_EQ(s.GetFlags(), 0xE3);
    EXPECT_EQ(s.GetKind(), 0);
    OvkZPathString path;
    EXPECT_EQ(s.GetPath(&path), -1);
    int avail = 5;
    // The count starts at 5 so that the check for 0 shows that GetDirect writes it even when it
    // has no block to offer.
    EXPECT_EQ(s.GetDirect(&avail), nullptr);
    EXPECT_EQ(avail, 0);
}

TEST(OvkZStorageMemBrowse, ReadsClampAndEndOfData)
{
    std::vector<unsigned char> data = ovkz_storage_test::Iota(10);
    OvkZStorageMemBrowse s(data.data(), 10);
    EXPECT_EQ(s.GetKind(), 6);
    EXPECT_EQ(s.GetFlags(), 0xA1);
    // Position 7 of 10 leaves three bytes for a read of five: a short read succeeds and reports
    // its size through the count. Only the next read, with nothing left, gives kOvkErrStreamEnd,
    // so callers must look at the count as well as the result.
    EXPECT_EQ(s.Seek(3, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(s.GetPosition(), 7);
    unsigned char out[8] = {};
    int n = 5;
    EXPECT_EQ(s.Read(out, &n), kOvkOk);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(memcmp(out, data.data() + 7, 3), 0);
    n = 5;
    EXPECT_EQ(s.Read(out, &n), kOvkErrStreamEnd);
    EXPECT_EQ(n, 0);

    EXPECT_EQ(s.SetLength(4), kOvkErrStreamSetLength);
    n = 1;
    EXPECT_EQ(s.Write(out, &n), kOvkErrNotSupported);

    // A null block counts as empty whatever length is passed with it, so the 50 is dropped and no
    // read can go through the null pointer.
    OvkZStorageMemBrowse empty(nullptr, 50);
    EXPECT_EQ(empty.GetLength(), 0);
    // The position was 10 after the reads above. The new block has only 4 bytes, so the position
    // has to come down to 4 to stay within it.
    s.SetData(data.data(), 4);  // clamps the position
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.GetData(), data.data());
}

TEST(OvkZStorage, ReadExactReportsAShortfall)
{
    std::vector<unsigned char> data = ovkz_storage_test::Iota(10);
    OvkZStorageMemBrowse s(data.data(), 10);
    ASSERT_EQ(s.Seek(5, kOvkSeekStart), kOvkOk);
    unsigned char out[8];
    // Five bytes are left and eight are asked for. The shortfall is an error, yet the bytes that
    // were there are consumed and the position ends at 10; a caller that wants to try again must
    // seek back itself.
    EXPECT_EQ(s.ReadExact(out, 8), -1);
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_EQ(s.ReadExact(out, 1), kOvkErrStreamEnd);
}

TEST(OvkZStorageMemory, WritesInPlaceAndReallocatesOnSetLength)
{
    unsigned char block[6] = {1, 2, 3, 4, 5, 6};
    // The stream works directly on the caller's array, which is why the writes below show up in
    // block. The array has to outlive this use of it.
    OvkZStorageMemory s(block, 6);
    EXPECT_EQ(s.GetKind(), 7);
    ASSERT_EQ(s.Seek(4, kOvkSeekStart), kOvkOk);
    const unsigned char in[4] = {9, 9, 9, 9};
    // From position 4 of 6 only two of the four bytes fit. The write still succeeds with a count
    // of 2, and only a write that can place nothing gives kOvkErrStreamEnd.
    int n = 4;
    EXPECT_EQ(s.Write(in, &n), kOvkOk);
    EXPECT_EQ(n, 2);  // writing never lengthens the block
    EXPECT_EQ(block[4], 9);
    EXPECT_EQ(block[5], 9);
    n = 1;
    EXPECT_EQ(s.Write(in, &n), kOvkErrStreamEnd);
    EXPECT_EQ(n, 0);

    ASSERT_EQ(s.SetLength(9), kOvkOk);  // a new owned block, zero-filled
    // The resized stream no longer points at the caller's array: the six old bytes are carried
    // over and three zeros follow. Pointers taken from GetData before a SetLength must not be used
    // for the stream's data afterwards.
    EXPECT_NE(s.GetData(), block);
    const unsigned char expect[9] = {1, 2, 3, 4, 9, 9, 0, 0, 0};
    EXPECT_EQ(memcmp(s.GetData(), expect, 9), 0);
    ASSERT_EQ(s.SetLength(3), kOvkOk);
    EXPECT_EQ(memcmp(s.GetData(), expect, 3), 0);
    // The position stood at 6 after the write and is clamped to the new length.
    EXPECT_EQ(s.GetPosition(), 3);
    ASSERT_EQ(s.SetLength(0), kOvkOk);
    EXPECT_EQ(s.GetData(), nullptr);
}

TEST(OvkZStorageMemoryWrite, SeekFromTheEndCountsForwardAndZeroFills)
{
    OvkZStorageMemoryWrite s;
    std::vector<unsigned char> data = ovkz_storage_test::Iota(10, 1);
    ASSERT_EQ(s.WriteExact(data.data(), 10), kOvkOk);
    // An offset from the end goes forward in this class: 10 + 3 gives 13, and the seek itself
    // lengthens the stream to reach it. The base class and OvkZStorageMemBrowse would go back to 7
    // for the same call.
    EXPECT_EQ(s.Seek(3, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(s.GetPosition(), 13);
    EXPECT_EQ(s.GetLength(), 13);
    int avail = 0;
    ASSERT_EQ(s.Seek(10, kOvkSeekStart), kOvkOk);
    // GetDirect gives a pointer at the current position, not at the start, and the count of bytes
    // from there to the end: 13 - 10 = 3.
    unsigned char* direct = s.GetDirect(&avail);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(avail, 3);
    // The three values joined by OR are zero only if each of them is, so this checks the whole gap
    // the seek made.
    EXPECT_EQ(direct[0] | direct[1] | direct[2], 0);

    unsigned char out[4];
    ASSERT_EQ(s.Seek(0, kOvkSeekEnd), kOvkOk);
    int n = 4;
    EXPECT_EQ(s.Read(out, &n), -1);
    EXPECT_EQ(n, 0);
    // Growing by seeking works in the forward direction only. A target before the start is refused
    // from either origin and the position stays at 13.
    EXPECT_EQ(s.Seek(-100, kOvkSeekCurrent), kOvkErrStreamSeek);
    EXPECT_EQ(s.GetPosition(), 13);
    EXPECT_EQ(s.Seek(-1, kOvkSeekStart), kOvkErrStreamSeek);
    EXPECT_EQ(s.GetPosition(), 13);
}

TEST(OvkZStorageMemoryWrite, GrowsByWholeStepsKeepingEveryByte)
{
    OvkZStorageMemoryWrite s;
    // The seek alone makes 153000 zero bytes, just short of one step of 153600. The write after it
    // then crosses the step boundary, so the block has to grow while it holds data.
    ASSERT_EQ(s.Seek(153000, kOvkSeekStart), kOvkOk);
    std::vector<unsigned char> data = ovkz_storage_test::Iota(153600, 3);
    int n = static_cast<int>(data.size());
    ASSERT_EQ(s.Write(data.data(), &n), kOvkOk);
    EXPECT_EQ(n, 153600);
    // The data ends at 153000 + 153600 = 306600, which needs two steps of 153600, or 307200 bytes.
    EXPECT_EQ(s.GetCapacity(), 307200);
    EXPECT_EQ(s.GetLength(), 306600);
    EXPECT_EQ(memcmp(s.GetData() + 153000, data.data(), data.size()), 0);
    // Samples the gap left by the seek at every 997th byte; it must still be zero after the block
    // has grown.
    for (int i = 0; i < 153000; i += 997)
        ASSERT_EQ(s.GetData()[i], 0) << i;

    OvkZStorageMemoryWrite small;
    // The initial size applies to the first block only. Ten bytes fit in 65536, but 65536 more
    // make 65546, and growth then goes to a whole step of 153600 rather than to a multiple of the
    // initial size.
    small.SetInitialSize(65536);
    ASSERT_EQ(small.WriteExact(data.data(), 10), kOvkOk);
    EXPECT_EQ(small.GetCapacity(), 65536);
    ASSERT_EQ(small.WriteExact(data.data(), 65536), kOvkOk);
    EXPECT_EQ(small.GetCapacity(), 153600);
    EXPECT_EQ(memcmp(small.GetData(), data.data(), 10), 0);
    // Compact cuts the capacity to the length, 10 + 65536 = 65546, and keeps the contents.
    EXPECT_EQ(small.Compact(), kOvkOk);
    EXPECT_EQ(small.GetCapacity(), 65546);
    EXPECT_EQ(memcmp(small.GetData() + 10, data.data(), 65536), 0);

    OvkZStorageMemoryWrite sized;
    // An exact multiple still gets a spare step: 153600 / 153600 + 1 = 2 steps, so the capacity is
    // 307200 while the length stays 153600.
    ASSERT_EQ(sized.SetLength(153600), kOvkOk);  // (n / step + 1) steps
    EXPECT_EQ(sized.GetCapacity(), 307200);
    EXPECT_EQ(sized.GetLength(), 153600);
}

// Shrinking must not let old contents come back. Bytes 10 to 49 were written as non-zero values
// (the first zero in this pattern is at index 73), so any of them left in the block would show
// once the stream is lengthened over them.
TEST(OvkZStorageMemoryWrite, ShrunkBytesReadAsZeroWhenTheStreamGrowsAgain)
{
    OvkZStorageMemoryWrite s;
    std::vector<unsigned char> data = ovkz_storage_test::Iota(100, 1);
    ASSERT_EQ(s.WriteExact(data.data(), 100), kOvkOk);
    ASSERT_EQ(s.SetLength(10), kOvkOk);
    // Seeking past the end lengthens the stream from 10 to 50 bytes; the seek back to 10 then
    // leaves exactly the 40 bytes that out takes.
    ASSERT_EQ(s.Seek(50, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(s.Seek(10, kOvkSeekStart), kOvkOk);
    unsigned char out[40];
    ASSERT_EQ(s.ReadExact(out, 40), kOvkOk);
    for (unsigned char b : out)
        ASSERT_EQ(b, 0);
}

TEST(OvkZStorage, TypedValuesAreLittleEndian)
{
    OvkZStorageMemoryWrite s;
    ASSERT_EQ(s.WriteByte(0xAB), kOvkOk);
    ASSERT_EQ(s.WriteChar('z'), kOvkOk);
    ASSERT_EQ(s.WriteInt16(static_cast<short>(0x1234)), kOvkOk);
    ASSERT_EQ(s.WriteInt32(0x01020304), kOvkOk);
    ASSERT_EQ(s.WriteInt32Pair(-2, 7), kOvkOk);
    ASSERT_EQ(s.WriteString("Arial"), kOvkOk);
    // The fields follow each other without padding or type marks: 1 + 1 + 2 + 4 + 8 bytes, then
    // the string as a four-byte length of 5 and its characters with no closing zero, 25 in all.
    // The -2 is stored in two's complement as FE FF FF FF.
    const unsigned char expect[] = {0xAB, 'z', 0x34, 0x12, 4, 3, 2, 1,   0xFE, 0xFF, 0xFF, 0xFF, 7,
                                    0,    0,   0,    5,    0, 0, 0, 'A', 'r',  'i',  'a',  'l'};
    ASSERT_EQ(s.GetLength(), static_cast<int>(sizeof expect));
    EXPECT_EQ(memcmp(s.GetData(), expect, sizeof expect), 0);

    // Nothing in the bytes tells one type from another, so the reads must come in the same order
    // as the writes.
    OvkZStorageMemBrowse r(s.GetData(), s.GetLength());
    unsigned char b = 0;
    char c = 0;
    short h = 0;
    int i = 0, p1 = 0, p2 = 0;
    OvkZString text;
    EXPECT_EQ(r.ReadByte(&b), kOvkOk);
    EXPECT_EQ(r.ReadChar(&c), kOvkOk);
    EXPECT_EQ(r.ReadInt16(&h), kOvkOk);
    EXPECT_EQ(r.ReadInt32(&i), kOvkOk);
    EXPECT_EQ(r.ReadInt32Pair(&p1, &p2), kOvkOk);
    EXPECT_EQ(r.ReadString(&text), kOvkOk);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(h, 0x1234);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(p1, -2);
    EXPECT_EQ(p2, 7);
    EXPECT_STREQ(text, "Arial");
    // The end is reached exactly here, which shows that the reads together took neither more nor
    // less than was written.
    EXPECT_EQ(r.ReadByte(&b), kOvkErrStreamEnd);
}

TEST(OvkZStorage, TypedValueCutShortIsAnErrorAndReadsZero)
{
    const unsigned char two[2] = {0x11, 0x22};
    OvkZStorageMemBrowse r(two, 2);
    // The starting value shows that a failed read overwrites the variable: it becomes 0, neither
    // the old 12345 nor a number made of the two bytes that were there.
    int v = 12345;
    EXPECT_EQ(r.ReadInt32(&v), kOvkErrStreamEnd);
    EXPECT_EQ(v, 0);
}

TEST(OvkZStorage, PortableRealFigures)
{
    struct Case {
        double value;
        short exponent;
        // Zero for a value other than 0.0 means that the magnitude is not compared.
        unsigned long long magnitude;
        bool negative;
    };
    const Case kCases[] = {
        {1.0, 1, 50000000000000ULL, false},
        {-0.75, 0, 75000000000000ULL, true},
        {0.0, 0, 0, false},
        {3.0, 2, 75000000000000ULL, false},
        {1e-300, -996, 0, false},  // magnitude checked by round trip only
    };
    for (const Case& c : kCases) {
        OvkZStorageMemoryWrite s;
        ASSERT_EQ(s.WriteDouble(c.value), kOvkOk);
        ASSERT_EQ(s.GetLength(), 8);
        const unsigned char* b = s.GetData();
        short e = static_cast<short>(b[0] | (b[1] << 8));
        unsigned long long m = 0;
        // Joins the six bytes after the exponent, lowest first, into one number; the sign is still
        // in it at bit 47 and is masked off for the comparison of the magnitude.
        for (int i = 0; i < 6; ++i)
            m |= static_cast<unsigned long long>(b[2 + i]) << (8 * i);
        EXPECT_EQ(e, c.exponent) << c.value;
        if (c.magnitude || c.value == 0.0) {
            EXPECT_EQ(m & ((1ULL << 47) - 1), c.magnitude) << c.value;
        }
        EXPECT_EQ((m >> 47) != 0, c.negative) << c.value;

        OvkZStorageMemBrowse r(s.GetData(), 8);
        double back = 99;
        ASSERT_EQ(r.ReadDouble(&back), kOvkOk);
        // One unit of the magnitude is 1e-14 of a fraction that is at least 0.5, so a relative
        // error of up to about 2e-14 is normal and 1e-13 leaves room. For 0.0 the tolerance is 0
        // and the result must be exact.
        EXPECT_NEAR(back, c.value, fabs(c.value) * 1e-13) << c.value;
    }
}

TEST(OvkZStorage, PortableRealClampsWhatItCannotHold)
{
    unsigned char b[8];
    OvkZStorage::EncodeDouble(0.99999999999999999, b);  // rounds up to 1e14: clamped
    unsigned long long m = 0;
    for (int i = 0; i < 6; ++i)
        m |= static_cast<unsigned long long>(b[2 + i]) << (8 * i);
    EXPECT_LE(m, 99999999999999ULL);
    // The format has no NaN: it is stored as something that reads back as 0.0, so a NaN does not
    // survive the trip. Infinity does, with its sign.
    OvkZStorage::EncodeDouble(NAN, b);
    EXPECT_EQ(OvkZStorage::DecodeDouble(b), 0.0);
    OvkZStorage::EncodeDouble(-INFINITY, b);
    double back = OvkZStorage::DecodeDouble(b);
    EXPECT_TRUE(isinf(back) && back < 0);
}

// The four-byte length comes from the data and is checked before it is relied on. A negative one
// gives kOvkErrStreamBadLength; one larger than the bytes that follow gives kOvkErrStreamEnd, as
// does a length field that is itself cut short.
TEST(OvkZStorage, ReadStringRefusesLengthsThatCannotBeRight)
{
    struct Case {
        std::vector<unsigned char> bytes;
        OvkZResult result;
    };
    const Case kCases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, kOvkErrStreamBadLength},      // -1
        {{0x00, 0x00, 0x00, 0x80}, kOvkErrStreamBadLength},      // INT_MIN
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, kOvkErrStreamEnd},  // huge
        {{0x05, 0x00, 0x00, 0x00, 'a', 'b'}, kOvkErrStreamEnd},  // cut short
        {{0x05, 0x00}, kOvkErrStreamEnd},                        // length cut short
        {{0x00, 0x00, 0x00, 0x00}, kOvkOk},                      // empty
    };
    for (const Case& c : kCases) {
        OvkZStorageMemBrowse r(c.bytes.data(), static_cast<int>(c.bytes.size()));
        // The text starts as "keep" to tell the outcomes apart: a failed read leaves the caller's
        // string as it was, while a valid length of 0 replaces it with an empty one.
        OvkZString text("keep");
        EXPECT_EQ(r.ReadString(&text), c.result) << c.bytes.size();
        EXPECT_STREQ(text, c.result != kOvkOk ? "keep" : "");
    }
    // A stream whose length is unknown is read in pieces: a huge length
    // fails at the end of the data without a huge allocation.
    struct NoLength : OvkZStorageMemBrowse {
        using OvkZStorageMemBrowse::OvkZStorageMemBrowse;
        // Only the readable flag is reported, so ReadString is not told that the length is known
        // and cannot reject the huge value by comparing it with what is left.
        unsigned char GetFlags() const override { return kOvkStreamReadable; }
    };
    const unsigned char huge[] = {0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y', 'z'};
    NoLength unknown(huge, sizeof huge);
    OvkZString text;
    EXPECT_EQ(unknown.ReadString(&text), kOvkErrStreamEnd);
}

// The filter hands its calls to the stream it is given, so a value written through it is found
// there on reading back, and its length and flags are those of the inner stream.
TEST(OvkZStorageFilter, PassesThroughAndTracksThePosition)
{
    OvkZStorageMemoryWrite inner;
    OvkZStorageFilter f(&inner);
    EXPECT_EQ(f.GetKind(), 5);
    EXPECT_EQ(f.GetFlags(), inner.GetFlags());
    ASSERT_EQ(f.WriteInt32(42), kOvkOk);
    EXPECT_EQ(f.GetPosition(), 4);
    EXPECT_EQ(f.GetLength(), 4);
    ASSERT_EQ(f.Seek(0, kOvkSeekStart), kOvkOk);
    int v = 0;
    ASSERT_EQ(f.ReadInt32(&v), kOvkOk);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(f.SetLength(20), kOvkOk);
    EXPECT_EQ(f.GetLength(), 20);

    OvkZStorageFilter none(nullptr);
    unsigned char b[2];
    int n = 2;
    EXPECT_EQ(none.Read(b, &n), kOvkErrNoStream);
    EXPECT_EQ(n, 0);
    n = 2;
    EXPECT_EQ(none.Write(b, &n), kOvkErrNoStream);
    EXPECT_EQ(none.Seek(0, kOvkSeekStart), kOvkErrNoStream);
    EXPECT_EQ(none.SetLength(1), kOvkErrNoStream);
    EXPECT_EQ(none.Flush(), kOvkErrNoStream);
    // Without an inner stream the error code comes back in place of a position, so callers must
    // check the value before using it as an offset. GetLength and GetFlags answer 0 instead.
    EXPECT_EQ(none.GetPosition(), kOvkErrNoStream);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.GetFlags(), 0);
}

TEST(OvkZStorage, CopyFromNeedsCapabilitiesAndKeepsPositions)
{
    std::vector<unsigned char> data = ovkz_storage_test::Iota(1000, 5);
    OvkZStorageMemBrowse source(data.data(), 1000);
    OvkZStorageMemBrowse readOnly(data.data(), 1000);
    // The target cannot be written, so the copy is refused with 1 before the readable source
    // matters.
    EXPECT_EQ(readOnly.CopyFrom(&source, 64), 1);

    // A chunk of 0 leaves the size to the method; the others cover single bytes, an uneven last
    // piece (999 + 1), an exact fit and a chunk larger than the source. The result may not depend
    // on it.
    for (int chunk : {0, 1, 64, 999, 1000, 5000}) {
        OvkZStorageMemoryWrite target;
        ASSERT_EQ(target.WriteExact("abc", 3), kOvkOk);
        // Both positions are set away from the start on purpose. CopyFrom still copies the source
        // from byte 0 and overwrites the target from its start, "abc" included, then puts the two
        // positions back to 123 and 3.
        ASSERT_EQ(source.Seek(123, kOvkSeekStart), kOvkOk);
        ASSERT_EQ(target.CopyFrom(&source, chunk), kOvkOk) << chunk;
        EXPECT_EQ(target.GetLength(), 1000);
        EXPECT_EQ(memcmp(target.GetData(), data.data(), 1000), 0) << chunk;
        EXPECT_EQ(target.GetPosition(), 3);
        EXPECT_EQ(source.GetPosition(), 123);
    }
    OvkZStorageMemBrowse empty(nullptr, 0);
    OvkZStorageMemoryWrite target;
    EXPECT_EQ(target.CopyFrom(&empty, 0), kOvkOk);
    EXPECT_EQ(target.GetLength(), 0);
}

TEST(OvkZStorage, CopyRangeFromCopiesCountBytesInChunks)
{
    std::vector<unsigned char> data = ovkz_storage_test::Iota(500, 9);
    struct Case {
        // A count of 0 means everything from the current position to the end: from 100 that is 400
        // bytes, and from 500 it is none, which still succeeds. A range that runs past the end,
        // 490 + 11 = 501 of 500, fails with nothing copied. A chunk of 13 splits 50 bytes into 13,
        // 13, 13 and 11.
        int start, count, chunk;
        OvkZResult result;
        int copied;
    };
    const Case kCases[] = {
        {0, 0, 0, kOvkOk, 500},    {100, 0, 7, kOvkOk, 400}, {100, 50, 0, kOvkOk, 50},
        {100, 50, 13, kOvkOk, 50}, {490, 11, 4, -1, 0},      {500, 0, 0, kOvkOk, 0},
    };
    for (const Case& c : kCases) {
        OvkZStorageMemBrowse source(data.data(), 500);
        ASSERT_EQ(source.Seek(c.start, kOvkSeekStart), kOvkOk);
        OvkZStorageMemoryWrite target;
        EXPECT_EQ(target.CopyRangeFrom(&source, c.count, c.chunk), c.result) << c.start << " " << c.count;
        EXPECT_EQ(target.GetLength(), c.copied);
        // memcmp needs valid pointers even for a size of 0, so rows that copy nothing stop at the
        // length check.
        if (c.copied) {
            EXPECT_EQ(memcmp(target.GetData(), data.data() + c.start, c.copied), 0);
        }
    }
}

TEST(OvkZByteOrder, ReadsBothOrders)
{
    const unsigned char b[4] = {0x12, 0x34, 0x56, 0x78};
    // The flag chooses the order: true takes the first byte as the highest, false as the lowest.
    EXPECT_EQ(OvkZByteOrder::GetUInt32(b, true), 0x12345678u);
    EXPECT_EQ(OvkZByteOrder::GetUInt32(b, false), 0x78563412u);
    EXPECT_EQ(OvkZByteOrder::GetUInt16(b, true), 0x1234);
    EXPECT_EQ(OvkZByteOrder::GetUInt16(b, false), 0x3412);
}

TEST(OvkZByteOrder, DoublesAsIeeeBytes)
{
    // 1.5 is 0x3FF8000000000000.
    unsigned char b[8];
    OvkZByteOrder::PutDouble(b, 1.5, false);
    const unsigned char little[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(memcmp(b, little, 8), 0);
    EXPECT_EQ(OvkZByteOrder::GetDouble(b, false), 1.5);
    OvkZByteOrder::PutDouble(b, -0.1, true);
    // -0.1 is negative with a small exponent, so its highest byte is BF, and with the flag set
    // that byte comes first. For 1.5 above, in the other order, the highest byte 3F comes last.
    EXPECT_EQ(b[0], 0xBF);
    EXPECT_EQ(OvkZByteOrder::GetDouble(b, true), -0.1);
}
