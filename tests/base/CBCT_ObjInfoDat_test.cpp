/*
 * Checks that a record is packed into bytes and read back without loss, and that damaged input is
 * refused. The layout is 52 bytes of little-endian numbers followed by four strings. Each string
 * is a count byte and two-byte characters including a closing zero, or a single zero byte when
 * empty. Fill and Build supply the sample dataset that most tests start from, and ExpectedStop
 * works out separately how much of it fits a given buffer.
 */
#include "CBCT_ObjInfoDat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {
namespace cbct_obj_info_dat_test {

// Most numbers differ from each other and from zero, so fields that change places show up. The
// empty modification date between two filled strings covers the one-byte form.
void Fill(CBCT_ObjInfoDat& r)
{
    r.StorageID = 0x00010001;
    r.ObjectFormat = 0x3801;
    r.ProtectionStatus = 0x0001;
    r.ObjectCompressedSize = 0x00123456;
    r.ThumbFormat = 0x3808;
    r.ThumbCompressedSize = 0x2000;
    r.ThumbPixWidth = 160;
    r.ThumbPixHeight = 120;
    r.ImagePixWidth = 3008;
    r.ImagePixHeight = 2000;
    r.ImageBitDepth = 24;
    r.ParentObject = 0x11223344;
    r.AssociationType = 0x0002;
    r.AssociationDesc = 0x55667788;
    r.SequenceNumber = 0x99AABBCC;
    r.Filename = "IMG_0001.JPG";
    r.CaptureDate = "20030102T030405";
    r.ModificationDate = "";
    r.Keywords = "kw";
}

// CollectInfoData answers how many bytes it wrote, and the vector is cut to that. The default room
// is enough for any record: the largest takes 52 + 4 * 511 = 2096 bytes.
std::vector<BYTE> Build(CBCT_ObjInfoDat& r, ULONG room = 4096)
{
    std::vector<BYTE> out(room, 0xEE);
    LONG n = r.CollectInfoData(room, out.data());
    out.resize(n);
    return out;
}

// A string of n characters takes 1 + 2 * (n + 1) bytes: 12 characters give 27, 15 give 33 and 2
// give 7. The sum is 120.
const ULONG kFull = 52 + 27 + 33 + 1 + 7;  // numbers, "IMG_0001.JPG", the date, "", "kw"

// Bytes answered by CollectInfoData for a buffer of the given size.
LONG ExpectedStop(ULONG size)
{
    // Offsets at which the 15 number fields end. A field is written whole or not at all, so a size
    // of 7 passes 4 and 6, fails at 8 and answers 6.
    const ULONG kNumberEnds[] = {4, 6, 8, 12, 14, 18, 22, 26, 30, 34, 38, 42, 44, 48, 52};
    ULONG written = 0;
    for (ULONG end : kNumberEnds) {
        if (size < end)
            return static_cast<LONG>(written);
        written = end;
    }
    for (ULONG length : {27u, 33u, 1u, 7u}) {
        // The subtraction cannot wrap, because written never exceeds size at this point. With a
        // size of 100 the first string ends at 79, the 21 bytes left are too few for 33, and the
        // answer is 79.
        if (size - written < length)
            return static_cast<LONG>(written);
        written += length;
    }
    return static_cast<LONG>(written);
}

}  // namespace cbct_obj_info_dat_test
}  // namespace

// 56 is the 52 bytes of numbers plus one zero byte for each of the four empty strings.
TEST(ObjInfoDat, EmptyRecordBuildsFiftySixBytes)
{
    using namespace cbct_obj_info_dat_test;
    CBCT_ObjInfoDat empty;
    std::vector<BYTE> data = Build(empty);
    ASSERT_EQ(data.size(), 56u);
    EXPECT_EQ(data, std::vector<BYTE>(56, 0));
}

TEST(ObjInfoDat, FieldsSitAtTheirOffsetsLittleEndian)
{
    using namespace cbct_obj_info_dat_test;
    CBCT_ObjInfoDat r;
    Fill(r);
    std::vector<BYTE> data = Build(r);
    ASSERT_EQ(data.size(), kFull);
    // Puts the values together byte by byte, so the check does not depend on the byte order of the
    // machine.
    auto u32 = [&](int at) {
        return static_cast<DWORD>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
    };
    auto u16 = [&](int at) { return static_cast<WORD>(data[at] | data[at + 1] << 8); };
    EXPECT_EQ(u32(0), r.StorageID);
    EXPECT_EQ(u16(4), r.ObjectFormat);
    EXPECT_EQ(u16(6), r.ProtectionStatus);
    EXPECT_EQ(u32(8), r.ObjectCompressedSize);
    EXPECT_EQ(u16(12), r.ThumbFormat);
    EXPECT_EQ(u32(14), r.ThumbCompressedSize);
    EXPECT_EQ(u32(18), r.ThumbPixWidth);
    EXPECT_EQ(u32(22), r.ThumbPixHeight);
    EXPECT_EQ(u32(26), r.ImagePixWidth);
    EXPECT_EQ(u32(30), r.ImagePixHeight);
    EXPECT_EQ(u32(34), r.ImageBitDepth);
    EXPECT_EQ(u32(38), r.ParentObject);
    EXPECT_EQ(u16(42), r.AssociationType);
    EXPECT_EQ(u32(44), r.AssociationDesc);
    EXPECT_EQ(u32(48), r.SequenceNumber);
    // "IMG_0001.JPG": 12 characters, count 13, 27 bytes.
    EXPECT_EQ(data[52], 13);
    EXPECT_EQ(data[53], 'I');
    EXPECT_EQ(data[54], 0);
    // The count is at 52 and the characters fill 53 to 76, which leaves 77 and 78 for the closing
    // zero.
    EXPECT_EQ(data[52 + 25], 0);
    EXPECT_EQ(data[52 + 26], 0);
    // The first string ends at 79. The date has 15 characters, so its count is 16 and its 33 bytes
    // reach up to 112.
    EXPECT_EQ(data[79], 16);
    EXPECT_EQ(data[112], 0) << "the empty modification date is one byte";
    EXPECT_EQ(data[113], 3);
}

// Tries each buffer size from 0 to three bytes more than needed. Whatever is written must be the
// beginning of the full dataset, and nothing may be touched after it.
TEST(ObjInfoDat, CollectStopsAtTheFirstFieldThatDoesNotFit)
{
    using namespace cbct_obj_info_dat_test;
    CBCT_ObjInfoDat r;
    Fill(r);
    std::vector<BYTE> full = Build(r);
    for (ULONG size = 0; size <= kFull + 3; ++size) {
        // Eight extra bytes behind the stated size catch a write past the end. All bytes start as
        // 0xEE, so the loop below sees both such a write and a field begun but not finished.
        std::vector<BYTE> out(size + 8, 0xEE);
        LONG n = r.CollectInfoData(size, out.data());
        ASSERT_EQ(n, ExpectedStop(size)) << size;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, full.begin())) << size;
        for (size_t i = n; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << size << " wrote byte " << i;
    }
    // These two lines check the helper itself: the last number occupies bytes 48 to 51, so 51
    // bytes are one too few for it.
    EXPECT_EQ(ExpectedStop(51), 48);
    EXPECT_EQ(ExpectedStop(52), 52);
    // Without a buffer nothing is written and the answer is 0, whatever size is given.
    EXPECT_EQ(r.CollectInfoData(100, nullptr), 0);
}

// Comparing rebuilt bytes covers all fields at once, so one comparison serves for the parsed
// record, the one parsed without a length and the copy.
TEST(ObjInfoDat, ParseThenBuildGivesTheSameBytes)
{
    using namespace cbct_obj_info_dat_test;
    CBCT_ObjInfoDat r;
    Fill(r);
    std::vector<BYTE> data = Build(r);
    CBCT_ObjInfoDat parsed(data.data(), static_cast<ULONG>(data.size()));
    EXPECT_EQ(parsed.StorageID, r.StorageID);
    EXPECT_EQ(parsed.AssociationType, r.AssociationType);
    EXPECT_STREQ(parsed.Filename, "IMG_0001.JPG");
    EXPECT_STREQ(parsed.CaptureDate, "20030102T030405");
    EXPECT_STREQ(parsed.ModificationDate, "");
    EXPECT_STREQ(parsed.Keywords, "kw");
    EXPECT_EQ(Build(parsed), data);

    CBCT_ObjInfoDat unchecked(data.data());  // the capture module's complete datasets
    EXPECT_EQ(Build(unchecked), data);
    CBCT_ObjInfoDat copy(&parsed);
    EXPECT_EQ(Build(copy), data);
    copy.Empty();
    EXPECT_EQ(Build(copy).size(), 56u);
}

TEST(ObjInfoDat, ShortOrLyingDatasetsLeaveTheRecordEmpty)
{
    using namespace cbct_obj_info_dat_test;
    CBCT_ObjInfoDat r;
    Fill(r);
    std::vector<BYTE> data = Build(r);
    // Cut at every length.
    for (ULONG length = 0; length < data.size(); ++length) {
        std::vector<BYTE> cut(data.begin(), data.begin() + length);
        CBCT_ObjInfoDat parsed;
        // The record is filled before parsing, so the 56 bytes expected afterwards prove that a
        // failed parse clears old values as well as those it had already read.
        Fill(parsed);
        ASSERT_FALSE(parsed.DivideInfoData(cut.empty() ? nullptr : cut.data(), length)) << length;
        EXPECT_EQ(Build(parsed).size(), 56u) << length;
    }
    // Count bytes that claim more than is there.
    for (size_t at : {52u, 79u, 112u, 113u}) {
        // The four offsets are the count bytes of the strings. At 113 the true count of 3 is
        // raised to 4, which needs 9 bytes where 7 are left. At the other offsets 0x40 already
        // asks for 129 bytes, more than the 68 that follow the numbers.
        for (BYTE count : {BYTE(0x7F), BYTE(0xFF), BYTE(at == 113 ? data[at] + 1 : 0x40)}) {
            std::vector<BYTE> lying = data;
            lying[at] = count;
            CBCT_ObjInfoDat parsed;
            EXPECT_FALSE(parsed.DivideInfoData(lying.data(), static_cast<ULONG>(lying.size())))
                << at << " " << static_cast<int>(count);
            // Holds also when the bad count belongs to a later string, after the file name itself
            // was read correctly.
            EXPECT_STREQ(parsed.Filename, "");
        }
    }
    // Any mutation: a clear answer, never a read past the end.
    for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(data, 40, 400)) {
        // The copy is just as long as the data, so no spare bytes stand behind it that could hide
        // a read past the end.
        std::vector<BYTE> exact(m.begin(), m.end());
        CBCT_ObjInfoDat parsed;
        BOOL ok = parsed.DivideInfoData(exact.empty() ? nullptr : exact.data(), static_cast<ULONG>(exact.size()));
        if (ok) {
            // A count byte is at most 255, so a string takes at most 1 + 2 * 255 = 511 bytes.
            EXPECT_LE(Build(parsed).size(), 52u + 4 * 511u);
        }
    }
}

// The count byte includes the closing zero, which leaves room for 254 characters. The 300 given
// are cut to 254, the count becomes 255 and the string takes 511 bytes. The other three strings
// are empty and take one byte each.
TEST(ObjInfoDat, LongStringsKeepTheirFirst254Characters)
{
    using namespace cbct_obj_info_dat_test;
    CBCT_ObjInfoDat r;
    r.Filename = CString('n', 300);
    std::vector<BYTE> data = Build(r);
    ASSERT_EQ(data.size(), 52u + 511u + 3u);
    EXPECT_EQ(data[52], 255);
    CBCT_ObjInfoDat parsed(data.data(), static_cast<ULONG>(data.size()));
    EXPECT_STREQ(parsed.Filename, CString('n', 254));
}
