/*
 * Exercises a single TIFF directory: reading it from a byte stream, editing its tags, writing it
 * out and copying it. Most read tests build a small file in memory, then load one directory
 * through `ReadAt` and compare the tag numbers in stored order. Tolerant and strict reads are set
 * against each other on damaged entries, and the bounds on entry count and loaded bytes are tested
 * with oversized tables. The write test checks byte positions by hand and then reads the result
 * back. The last test repeats reads and copies on four threads that share only read-only input.
 */
#include "OvkZTiffExifIFD.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>

#include "MetadataTestSupport.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_ifd_test {

using metadata_test::TiffBytes;

// Lists the numbers in stored order, so one comparison checks count, order and duplicates
// together.
std::vector<uint16_t> TagNumbers(const OvkZTiffExifIFD& ifd)
{
    std::vector<uint16_t> numbers;
    for (int i = 0; i < ifd.GetTagCount(); ++i)
        numbers.push_back(ifd.GetTagPointer(i)->GetTag());
    return numbers;
}

// Reads the directory at `offset` of the bytes.
OvkZResult ReadAt(OvkZTiffExifIFD* ifd, std::vector<uint8_t>& bytes, uint32_t offset, int order, bool tolerant,
                  int* endPosition = nullptr, OvkZTiffExifReadLimits* limits = nullptr)
{
    // The stream object ends with this function, while the tests look at the values afterwards.
    // The directory must not need the stream once it is loaded.
    OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // result.
    EXPECT_EQ(stream.SeekTo(static_cast<int>(offset), kOvkSeekStart), kOvkOk);
    const OvkZResult result = ifd->Read(&stream, order, 0, tolerant, limits);
    // The position is reported after a failed read as well, which the strict case of the
    // out-of-range test relies on.
    if (endPosition)
        *endPosition = stream.Tell();
    return result;
}

TEST(OvkZTiffExifIFD, ReadSortsByTagKeepingDuplicatesInFileOrder)
{
    for (int big = 0; big < 2; ++big) {
        TiffBytes t(big);
        t.Header(8);
        uint32_t nextField = 0;
        // The file order is 274, 256, 274, so the reader has to sort. The text does not fit in the
        // four-byte value field and is stored away from the entry.
        const uint32_t at = t.Ifd({t.Short(274, {6}), t.Ascii(256, "out of line"), t.Short(274, {3})}, 0, nullptr,
                                  &nextField);
        OvkZTiffExifIFD ifd;
        int end = 0;
        ASSERT_EQ(ReadAt(&ifd, t.Bytes(), at, big, false, &end), kOvkOk);
        // The sort must be stable: the 274 holding 6 comes before the one holding 3, as in the
        // file.
        EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{256, 274, 274}));
        int first = 0, second = 0;
        ASSERT_EQ(ifd.GetTagPointer(1)->GetInteger(&first), kOvkOk);
        ASSERT_EQ(ifd.GetTagPointer(2)->GetInteger(&second), kOvkOk);
        EXPECT_EQ(first, 6);
        EXPECT_EQ(second, 3);
        // The stream stands at the next-directory field, although a value
        // was fetched from after it.
        EXPECT_EQ(end, static_cast<int>(nextField));
        EXPECT_EQ(ifd.GetOffset(), at);
        OvkZString text;
        ASSERT_EQ(ifd.GetTagPointer(0)->GetAscii(&text), kOvkOk);
        EXPECT_STREQ(text, "out of line");
    }
}

TEST(OvkZTiffExifIFD, BadEntriesAreSkippedOnlyWhenTolerant)
{
    TiffBytes t(false);
    t.Header(8);
    // The middle entry has type 0, which TIFF does not define, and good entries stand on both
    // sides of it.
    const uint32_t at = t.Ifd({t.Short(256, {1}), TiffBytes::Raw(300, 0, 1, 0), t.Short(257, {2})});
    OvkZTiffExifIFD tolerant, strict;
    EXPECT_EQ(ReadAt(&tolerant, t.Bytes(), at, 0, true), kOvkOk);
    EXPECT_EQ(TagNumbers(tolerant), (std::vector<uint16_t>{256, 257}));
    EXPECT_EQ(ReadAt(&strict, t.Bytes(), at, 0, false), -1);
    // The strict read stops at the bad entry but keeps the one before it, so a caller must go by
    // the result and not by the tag count.
    EXPECT_EQ(TagNumbers(strict), (std::vector<uint16_t>{256}));
}

TEST(OvkZTiffExifIFD, ValuesOutsideTheStreamAreNeverRead)
{
    // 270 points past the end; 271 has a count whose bytes would wrap 32 bits
    // when added to its offset; 272 is good and comes after them.
    TiffBytes t(true);
    t.Header(8);
    // For 271 the sum 0xFFFFFFF8 + 0x10 is 0x100000008, which cut to 32 bits is 8, a position
    // inside the file. The range check needs wider arithmetic or a subtraction.
    const uint32_t at = t.Ifd({TiffBytes::Raw(270, 2, 100, 0x7FFFFFF0u), TiffBytes::Raw(271, 7, 0x10, 0xFFFFFFF8u),
                               t.Ascii(272, "model name")});
    OvkZTiffExifIFD tolerant;
    int end = 0;
    ASSERT_EQ(ReadAt(&tolerant, t.Bytes(), at, 1, true, &end), kOvkOk);
    EXPECT_EQ(TagNumbers(tolerant), (std::vector<uint16_t>{272}));
    // The table is the 2-byte count and three 12-byte entries, so the stream is expected at the
    // next-directory field even though the value of 272 was fetched from elsewhere.
    EXPECT_EQ(end, static_cast<int>(at + 2 + 3 * 12));

    OvkZTiffExifIFD strict;
    EXPECT_EQ(ReadAt(&strict, t.Bytes(), at, 1, false, &end), -1);
    // An unknown type ends the strict read while entries are being taken in, but a bad value
    // position shows up only when values are loaded. That is why all three entries are present
    // here although the read failed.
    EXPECT_EQ(strict.GetTagCount(), 3);
    EXPECT_FALSE(strict.GetTagPointer(2)->HasValues());  // after the failure nothing more is loaded
    EXPECT_EQ(end, static_cast<int>(at + 2 + 3 * 12));
}

TEST(OvkZTiffExifIFD, ValuesOfOneFileAreBounded)
{
    // Many entries naming the same 40,000-byte block: each is inside the
    // stream, but together they would be far more than the file.
    TiffBytes t(false);
    t.Header(8);
    std::vector<uint8_t> block(40000, 'x');
    t.AddBytes(block);
    std::vector<metadata_test::Entry> entries;
    // The entries claim 400 * 40,000 = 16,000,000 bytes from a file of about 45,000. All of them
    // name offset 8, where the block was placed right after the header.
    for (int i = 0; i < 400; ++i)
        entries.push_back(TiffBytes::Raw(static_cast<uint16_t>(1000 + i), 7, 40000, 8));
    const uint32_t at = t.Ifd(entries);
    OvkZTiffExifIFD ifd;
    // Reaching the bound does not fail a tolerant read. The entries that no longer fit are left
    // out.
    ASSERT_EQ(ReadAt(&ifd, t.Bytes(), at, 0, true), kOvkOk);
    EXPECT_GT(ifd.GetTagCount(), 0);
    EXPECT_LT(ifd.GetTagCount(), 400);
    int64_t loaded = 0;
    for (int i = 0; i < ifd.GetTagCount(); ++i)
        loaded += ifd.GetTagPointer(i)->GetValueDataSize();
    // The bound is about 4 * 45,000 + 1,048,576 bytes, which leaves room for 30 of the blocks.
    EXPECT_LE(loaded, 4 * static_cast<int64_t>(t.Size()) + (1 << 20));

    OvkZTiffExifReadLimits limits;
    // The table has 400 entries and the allowance is 100. This fails even a tolerant read, and no
    // entry is kept, not even the first 100.
    limits.entriesLeft = 100;
    OvkZTiffExifIFD limited;
    EXPECT_EQ(ReadAt(&limited, t.Bytes(), at, 0, true, nullptr, &limits), -1);
    EXPECT_EQ(limited.GetTagCount(), 0);
}

TEST(OvkZTiffExifIFD, ManyEntriesInReverseOrder)
{
    TiffBytes t(false);
    t.Header(8);
    std::vector<metadata_test::Entry> entries;
    // Tags run from 65535 down to 1, the largest count the 16-bit field can state. Reverse order
    // is the worst case for a reader that inserts entries one by one into a sorted list.
    for (int i = 0; i < 65535; ++i)
        entries.push_back(t.Short(static_cast<uint16_t>(65535 - i), {static_cast<uint16_t>(i)}));
    const uint32_t at = t.Ifd(entries);
    OvkZTiffExifIFD ifd;
    ASSERT_EQ(ReadAt(&ifd, t.Bytes(), at, 0, false), kOvkOk);
    ASSERT_EQ(ifd.GetTagCount(), 65535);
    EXPECT_EQ(ifd.GetTagPointer(0)->GetTag(), 1);
    EXPECT_EQ(ifd.GetTagPointer(65534)->GetTag(), 65535);
    OvkZTiffExifTag tag;
    ASSERT_EQ(tag.SetShort(7, 7), kOvkOk);
    EXPECT_EQ(ifd.InsertTag(tag, -2), -1);  // the count is a 16-bit field
}

TEST(OvkZTiffExifIFD, EmptyDirectoryKeepsWhatItHeld)
{
    TiffBytes t(false);
    t.Header(8);
    const uint32_t full = t.Ifd({t.Short(256, {1})});
    const uint32_t empty = t.Ifd({});
    OvkZTiffExifIFD ifd;
    ASSERT_EQ(ReadAt(&ifd, t.Bytes(), full, 0, true), kOvkOk);
    // A count of zero is a success but does not clear the object. Code that reuses a directory
    // cannot tell from the result that the old tags are still there.
    ASSERT_EQ(ReadAt(&ifd, t.Bytes(), empty, 0, true), kOvkOk);
    EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{256}));
    // A table that the stream cannot deliver leaves it unchanged too.
    std::vector<uint8_t> cut(t.Bytes().begin(), t.Bytes().begin() + full + 8);
    // The cut leaves the 2-byte count and 6 of the 12 bytes of the only entry. The entry table
    // must therefore be complete before the old contents are replaced.
    EXPECT_NE(ReadAt(&ifd, cut, full, 0, true), kOvkOk);
    EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{256}));
}

TEST(OvkZTiffExifIFD, WriteLayout)
{
    OvkZTiffExifIFD ifd;
    OvkZTiffExifTag tag;
    ASSERT_EQ(tag.SetShort(274, 1), kOvkOk);
    // Position -2 means sorted by tag number, so 270 ends up before 274 although it is inserted
    // later. The tag object is reused at once, so the directory needs a copy of its own.
    ASSERT_EQ(ifd.InsertTag(tag, -2), kOvkOk);
    ASSERT_EQ(tag.SetValues(270, 2, "abcd", 5), kOvkOk);
    ASSERT_EQ(ifd.InsertTag(tag, -2), kOvkOk);
    // The sum is 2 for the count, 2 * 12 for the entries, 4 for the next-directory field and 6 for
    // the text, whose 5 bytes are padded to an even length.
    EXPECT_EQ(ifd.GetByteSize(), 36u);

    for (int big = 0; big < 2; ++big) {
        OvkZStorageMemoryWrite stream;
        // Eight bytes in front make the directory start at 8, so offsets counted from the
        // directory instead of the stream would show up as wrong numbers.
        const uint8_t header[8] = {0};
        ASSERT_EQ(stream.WriteExact(header, 8), kOvkOk);
        ASSERT_EQ(ifd.Write(&stream, big, 0, false, 0), kOvkOk);
        ASSERT_EQ(stream.GetLength(), 8 + 36);
        const uint8_t* b = stream.GetData();
        EXPECT_EQ(OvkZTiffExifBasicFunctions::GetU16(b + 8, big), 2);
        EXPECT_EQ(OvkZTiffExifBasicFunctions::GetU16(b + 10, big), 270);  // entries start at 10
        // The first entry's value field is at 10 + 8 = 18, and the text follows the next-directory
        // field at 8 + 2 + 24 + 4 = 38.
        EXPECT_EQ(OvkZTiffExifBasicFunctions::GetU32(b + 18, big), 38u);  // the text at 38
        // The directory is not written as the last one, so the field names the place right after
        // it, 8 + 36 = 44.
        EXPECT_EQ(OvkZTiffExifBasicFunctions::GetU32(b + 34, big), 44u);  // next field at 34
        EXPECT_EQ(memcmp(b + 38, "abcd\0\0", 6), 0);
        EXPECT_EQ(ifd.GetTagPointer(0)->GetValueOffset(), 38u);
        // Writing also updates the value offsets kept in the tags. A value held inside its entry
        // gets the position of the value field, 10 + 12 + 8 = 30.
        EXPECT_EQ(ifd.GetTagPointer(1)->GetValueOffset(), 30u);

        OvkZTypedBuffer<uint8_t> memory;
        ASSERT_EQ(ifd.WriteToMemory(&memory, big, 0, true, 0), kOvkOk);
        ASSERT_EQ(memory.GetCount(), 36);
        // In memory the directory starts at 0, so the field is at 2 + 24 = 26. It is 0 because
        // this directory is written as the last.
        EXPECT_EQ(OvkZTiffExifBasicFunctions::GetU32(memory.GetData() + 26, big), 0u);  // last

        // What was written reads back as the same directory.
        std::vector<uint8_t> bytes(b, b + stream.GetLength());
        OvkZTiffExifIFD back;
        ASSERT_EQ(ReadAt(&back, bytes, 8, big, false), kOvkOk);
        ASSERT_EQ(back.GetTagCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(back.GetTagPointer(i)->GetValueDataSize(), ifd.GetTagPointer(i)->GetValueDataSize());
            EXPECT_EQ(memcmp(back.GetTagPointer(i)->GetValueData(), ifd.GetTagPointer(i)->GetValueData(),
                             ifd.GetTagPointer(i)->GetValueDataSize()),
                      0);
        }
    }

    OvkZStorageMemoryWrite stream;
    // A directory without entries cannot be written.
    EXPECT_EQ(OvkZTiffExifIFD().Write(&stream, 0, 0, true, 0), -1);
    OvkZTiffExifIFD withEmptyTag;
    OvkZTiffExifTag empty;
    // Inserting a tag without values is accepted; the check comes only when the directory is
    // written.
    ASSERT_EQ(withEmptyTag.InsertTag(empty, -1), kOvkOk);
    EXPECT_EQ(withEmptyTag.Write(&stream, 0, 0, true, 0), -1);
}

TEST(OvkZTiffExifIFD, TagOperations)
{
    OvkZTiffExifIFD ifd;
    OvkZTiffExifTag tag;
    for (uint16_t n : {300, 100, 200, 200}) {
        ASSERT_EQ(tag.SetShort(n, n), kOvkOk);
        ASSERT_EQ(ifd.InsertTag(tag, -2), kOvkOk);
    }
    EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{100, 200, 200, 300}));
    ASSERT_EQ(tag.SetShort(50, 1), kOvkOk);
    // Position -1 appends and a position from 0 inserts there, both without regard to tag order.
    // The list is no longer sorted from here on, and the lookups below must still work.
    ASSERT_EQ(ifd.InsertTag(tag, -1), kOvkOk);
    ASSERT_EQ(tag.SetShort(60, 1), kOvkOk);
    ASSERT_EQ(ifd.InsertTag(tag, 1), kOvkOk);
    EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{100, 60, 200, 200, 300, 50}));
    // Six tags are held, so 7 would leave a gap, and -3 is neither a position nor one of the two
    // special values.
    EXPECT_EQ(ifd.InsertTag(tag, 7), -1);
    EXPECT_EQ(ifd.InsertTag(tag, -3), -1);

    int index = -1;
    OvkZTiffExifTag found;
    ASSERT_EQ(ifd.FindTag(&found, 200, &index), kOvkOk);
    // Of the two tags numbered 200, the first one is found.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ifd.FindTag(nullptr, 999, &index), -1);
    ASSERT_EQ(tag.SetShort(200, 9), kOvkOk);
    ASSERT_EQ(ifd.SetTag(tag), kOvkOk);  // replaces the first 200
    int value = 0;
    ASSERT_EQ(ifd.GetTagInteger(&value, 200), kOvkOk);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(tag.SetShort(150, 1), kOvkOk);
    ASSERT_EQ(ifd.SetTag(tag), kOvkOk);  // inserted in order
    // The new 150 goes before the first larger number, the 200 at index 2, although the smaller 50
    // stands at the end.
    EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{100, 60, 150, 200, 200, 300, 50}));

    // A missing tag gives 1, which sets it apart from the -1 for a bad position.
    EXPECT_EQ(ifd.RemoveTag(999), 1);
    // One call removes one tag, so the second 200 stays.
    EXPECT_EQ(ifd.RemoveTag(200), kOvkOk);
    EXPECT_EQ(ifd.RemoveTagAt(7), -1);
    EXPECT_EQ(ifd.RemoveTagAt(0), kOvkOk);
    EXPECT_EQ(TagNumbers(ifd), (std::vector<uint16_t>{60, 150, 200, 300, 50}));
    EXPECT_EQ(ifd.GetTagAt(&found, 5), -1);
    ASSERT_EQ(ifd.GetTagAt(&found, 4), kOvkOk);
    EXPECT_EQ(found.GetTag(), 50);
    EXPECT_EQ(ifd.SetTagAt(tag, 5), -1);

    OvkZTiffExifIFD copy(ifd);
    EXPECT_EQ(TagNumbers(copy), TagNumbers(ifd));
    // The copy has value storage of its own, so changing or freeing one directory leaves the other
    // intact.
    EXPECT_NE(copy.GetTagPointer(0)->GetValueData(), ifd.GetTagPointer(0)->GetValueData());
    OvkZTiffExifIFD assigned;
    // Assign returns the number of tags and not a result code.
    EXPECT_EQ(assigned.Assign(ifd), 5);
}

TEST(OvkZTiffExifIFD, ValueGetters)
{
    OvkZTiffExifIFD ifd;
    // The getters use two different marks for a missing tag: the smallest int for width and rows
    // per strip, and -1 for compression and photometric interpretation.
    EXPECT_EQ(ifd.GetImageWidth(), static_cast<int>(0x80000000u));
    EXPECT_EQ(ifd.GetCompression(), -1);
    EXPECT_EQ(ifd.GetPhotometricInterpretation(), -1);
    EXPECT_EQ(ifd.GetRowsPerStrip(), static_cast<int>(0x80000000u));
    OvkZTiffExifTag tag;
    const uint16_t shortOffsets[2] = {8, 16};
    ASSERT_EQ(tag.SetShorts(273, shortOffsets, 2), kOvkOk);
    ASSERT_EQ(ifd.SetTag(tag), kOvkOk);
    OvkZTypedBuffer<uint32_t> longs;
    EXPECT_EQ(ifd.GetStripOffsets(&longs), -1);  // SHORT offsets count as missing
    const uint16_t bits[3] = {16, 8, 8};
    ASSERT_EQ(tag.SetShorts(258, bits, 3), kOvkOk);
    ASSERT_EQ(ifd.SetTag(tag), kOvkOk);
    // Three values are stored and the getter answers with the first.
    EXPECT_EQ(ifd.GetBitsPerSample(), 16);
    const OvkZTiffExifRational rbw[2] = {{0, 1}, {255, 1}};
    ASSERT_EQ(tag.SetValues(532, 5, rbw, 2), kOvkOk);
    ASSERT_EQ(ifd.SetTag(tag), kOvkOk);
    // The getter fills a buffer of longs and refuses the tag when it is stored as rationals. The
    // same tag number with LONG values is accepted below.
    EXPECT_EQ(ifd.GetReferenceBlackWhite(&longs), -1);
    const uint32_t rbwLongs[2] = {0, 4095};
    ASSERT_EQ(tag.SetLongs(532, rbwLongs, 2), kOvkOk);
    ASSERT_EQ(ifd.SetTag(tag), kOvkOk);
    ASSERT_EQ(ifd.GetReferenceBlackWhite(&longs), kOvkOk);
    EXPECT_EQ(longs[1], 4095u);
}

// Directories read, copied and freed on several threads at once: the
// elements one thread frees are taken by the next read of any thread, and
// values on both sides of the size held inside an entry (32 bytes) must come
// back whole from the read, the copy and the copy's copy.
TEST(OvkZTiffExifIFD, DirectoriesReadOnManyThreadsKeepTheirValues)
{
    struct Case {
        uint16_t tag;
        int length;  // of the text, its ending zero counted
    };
    // Lengths 4 and 5 lie on either side of the entry's four-byte value field, and 31, 32 and 33
    // lie around the 32 bytes held inside an entry object.
    const Case kCases[] = {{270, 1},  {271, 4},  {272, 5},    {305, 16},   {306, 17},
                           {315, 31}, {316, 32}, {33432, 33}, {40000, 300}};
    TiffBytes t(true);
    t.Header(8);
    std::vector<metadata_test::Entry> entries;
    std::vector<std::string> texts;
    for (const Case& c : kCases) {
        std::string text;
        // The text is one shorter than the length because the ending zero counts. The letters are
        // shifted by the tag, so 271 starts at 271 % 26 = 11 and gives "lmn"; mixed-up values are
        // then likely to show.
        for (int i = 0; i + 1 < c.length; ++i)
            text += static_cast<char>('a' + (i + c.tag) % 26);
        texts.push_back(text);
        entries.push_back(t.Ascii(c.tag, text));
    }
    entries.push_back(t.Rational(41486, {300, 1, 7, 3, 65535, 9}));
    const uint32_t at = t.Ifd(entries);
    std::vector<uint8_t> bytes = t.Bytes();

    // Returns the number of mismatches, so that a thread only has to add to its own counter. The
    // loop stops at the first bad text.
    auto check = [&](const OvkZTiffExifIFD& ifd) {
        int bad = ifd.GetTagCount() != static_cast<int>(entries.size());
        for (size_t k = 0; k < texts.size() && !bad; ++k) {
            OvkZString text;
            const OvkZTiffExifTag* tag = ifd.FindTagPointer(kCases[k].tag);
            bad += !tag || tag->GetAscii(&text) != kOvkOk || texts[k] != static_cast<const char*>(text);
        }
        OvkZTypedBuffer<OvkZTiffExifRational> r;
        const OvkZTiffExifTag* rational = ifd.FindTagPointer(41486);
        bad += !rational || rational->GetRationals(&r) != kOvkOk || r.GetCount() != 3 || r[2].numerator != 65535 ||
               r[2].denominator != 9;
        return bad;
    };
    // Each thread writes only its own element, so no lock is needed. The main thread reads them
    // after the joins.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes `n` while the threads are
    // already running.
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&, n] {
            for (int i = 0; i < 300; ++i) {
                OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
                OvkZTiffExifIFD ifd;
                if (stream.SeekTo(static_cast<int>(at), kOvkSeekStart) != kOvkOk ||
                    ifd.Read(&stream, 1, 0, false) != kOvkOk) {
                    ++failures[n];
                    continue;
                }
                OvkZTiffExifIFD copy(ifd);
                // Declared first and assigned afterwards, so that the assignment operator is
                // tested and not the copy constructor again.
                OvkZTiffExifIFD again;
                again = copy;
                failures[n] += check(ifd) + check(copy) + check(again);
            }
        });
    // Joining has to come before the counters are read, and a thread object destroyed while still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace ovkz_tiff_exif_ifd_test
}  // namespace
