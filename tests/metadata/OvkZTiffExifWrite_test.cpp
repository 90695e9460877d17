// Writing containers back into TIFF blocks, the in-place updates of files
// read earlier, and copying. Blocks are walked by an independent reader,
// read back by the container, and judged by exiftool.
#include "OvkZTiffExif.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "ExifWriteTestSupport.h"
#include "MetadataTestSupport.h"
#include "OvkZIptc.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

namespace {
namespace ovkz_tiff_exif_write_test {

using exif_write_test::Block;
using exif_write_test::Bytes;
using exif_write_test::WalkDir;
using exif_write_test::WalkedDir;
using metadata_test::JpegWith;
using metadata_test::Prefixed;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// Test bytes that show a shift or a swap: each is seed + 13 * i + i / 128, cut to eight bits.
// Without the last term the row would repeat after 256 bytes; with it, seed 3 gives 3 at index 0
// but 5 at index 256. Tests rebuild the expected bytes from the same size and seed.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 7));
    return b;
}

// A JPEG stream whose APP1 holds IFD0 (10 entries), an Exif directory and an
// IFD1 with a JPEG thumbnail of the given size.
Bytes CameraJpeg(bool big, size_t thumbnailBytes)
{
    // Offsets that are not known yet are written as 0 and patched once their target has been laid
    // down: the Exif pointer 34665, the link to IFD1 and the thumbnail offset 513.
    TiffBytes t(big);
    t.Header(8);
    std::map<uint16_t, uint32_t> fields;
    uint32_t next0 = 0;
    t.Ifd({t.Ascii(271, "Maker"), t.Ascii(272, "Model 7"), t.Short(274, {6}), t.Rational(282, {72, 1}),
           t.Rational(283, {72, 1}), t.Short(296, {2}), t.Ascii(305, "Firmware 1.01"),
           t.Ascii(306, "2024:01:02 03:04:05"), t.Short(531, {2}), t.Long(34665, {0})},
          0, &fields, &next0);
    const uint32_t exif = t.Ifd({t.Rational(33434, {1, 60}), t.Bytes(36864, 7, {'0', '2', '2', '1'}),
                                 t.Short(40961, {1}), t.Short(34855, {400})});
    t.Put32At(fields[34665], exif);
    std::map<uint16_t, uint32_t> fields1;
    // Tags 513 and 514 are the offset and the length of the JPEG thumbnail. The length is known at
    // once, the offset has to wait until the directory is complete.
    const uint32_t ifd1 = t.Ifd({t.Short(259, {6}), t.Rational(282, {72, 1}), t.Rational(283, {72, 1}),
                                 t.Short(296, {2}), t.Long(513, {0}),
                                 t.Long(514, {static_cast<uint32_t>(thumbnailBytes)})},
                                0, &fields1);
    t.Put32At(next0, ifd1);
    t.Align();
    // Must come after Align and before the thumbnail is added, because the block's size is the
    // thumbnail's offset at just this moment.
    t.Put32At(fields1[513], t.Size());
    t.AddBytes(Pattern(thumbnailBytes, 3));
    // Marker E1 is APP1. The prefix is passed with its length of 6 since it ends in two zero
    // bytes, and the offsets inside the block count from the TIFF header behind it.
    return JpegWith({{0xE1, Prefixed("Exif\0\0", 6, t.Bytes())}});
}

std::unique_ptr<OvkZTiffExif> ReadWithThumbnail(const Bytes& bytes)
{
    // The thumbnail flag is set before reading so that the read also fetches the thumbnail. A
    // failed read gives null, which the callers check before use.
    std::unique_ptr<OvkZTiffExif> exif(new OvkZTiffExif());
    (void)exif->SetReadThumbnail(1);
    if (ReadFromBytes(exif.get(), bytes) != kOvkOk)
        return nullptr;
    return exif;
}

// The block's directories in chain order, each right after the one before:
// IFD0 at 8, then the Exif, interoperability and GPS directories the
// pointers name, then IFD1 (and the thumbnail), ...
TEST(OvkZTiffExifWrite, LayoutOfAnExifBlock)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        auto exif = ReadWithThumbnail(CameraJpeg(big, 5000));
        ASSERT_TRUE(exif);
        ASSERT_TRUE(exif->HasJpegThumbnail());
        // Asked for before writing, so that the size promised and the size produced come from two
        // separate calls.
        const int prepared = exif->PrepareForWrite();
        const Bytes b = Block(exif.get());
        ASSERT_EQ(static_cast<int>(b.size()), prepared);
        ASSERT_EQ(b[0], big ? 'M' : 'I');
        ASSERT_EQ(exif_write_test::U16(b, 2, big), 42);
        ASSERT_EQ(exif_write_test::U32(b, 4, big), 8u);
        WalkedDir ifd0, exifDir, ifd1;
        ASSERT_TRUE(WalkDir(b, big, 8, &ifd0));
        // The same ten entries that were read: writing adds none to this directory, as the Exif
        // pointer was already among them.
        EXPECT_EQ(ifd0.tags.size(), 10u);
        EXPECT_TRUE(ifd0.valuesInOrder);
        // The walked size of a directory includes its values outside the entries. IFD0 starts at
        // 8, so 8 plus its size is the first byte after it, where the Exif directory has to begin
        // without a gap.
        const uint32_t exifOffset = ifd0.Field(b, big, 34665);
        EXPECT_EQ(exifOffset, 8 + ifd0.size);
        ASSERT_TRUE(WalkDir(b, big, exifOffset, &exifDir));
        // The Exif directory is reached through its pointer and is not part of the chain, so its
        // own link stays 0. The link of IFD0 leaps over it to IFD1.
        EXPECT_EQ(exifDir.next, 0u);
        EXPECT_EQ(ifd0.next, exifOffset + exifDir.size);
        ASSERT_TRUE(WalkDir(b, big, ifd0.next, &ifd1));
        EXPECT_EQ(ifd1.next, 0u);
        const uint32_t thumbnail = ifd1.Field(b, big, 513);
        EXPECT_EQ(thumbnail, ifd1.offset + ifd1.size);
        EXPECT_EQ(ifd1.Field(b, big, 514), 5000u);
        // The thumbnail is the last thing in the block. This also keeps the range taken from the
        // block below within its bounds.
        ASSERT_EQ(thumbnail + 5000u, b.size());
        EXPECT_TRUE(Bytes(b.begin() + thumbnail, b.end()) == Pattern(5000, 3));

        // The same container without its thumbnail flag writes IFD1 alone,
        // without entries that would point at bytes the block lacks.
        ASSERT_EQ(exif->SetReadThumbnail(0), kOvkOk);
        const Bytes c = Block(exif.get());
        ASSERT_EQ(static_cast<int>(c.size()), exif->PrepareForWrite());
        WalkedDir ifd0c, ifd1c;
        ASSERT_TRUE(WalkDir(c, big, 8, &ifd0c));
        ASSERT_TRUE(WalkDir(c, big, ifd0c.next, &ifd1c));
        // Nothing follows IFD1 now, so the block ends where the directory and its values end.
        EXPECT_EQ(ifd1c.offset + ifd1c.size, c.size());
        // 0xFFFFFFFF stands for a tag that the directory does not have. Tags 513 and 514 are left
        // out together, while others such as 259 stay.
        EXPECT_EQ(ifd1c.Field(c, big, 513), 0xFFFFFFFFu);
        EXPECT_EQ(ifd1c.Field(c, big, 514), 0xFFFFFFFFu);
        EXPECT_EQ(ifd1c.Field(c, big, 259), 6u);
    }
}

TEST(OvkZTiffExifWrite, ContainerWithoutMainDirectory)
{
    for (uint8_t order : {0, 1}) {
        OvkZTiffExif exif;
        (void)exif.SetByteOrder(order);
        (void)exif.SetMagic(43);
        // With no directory the block is its header alone: two bytes for the order, two for the
        // magic number and four for the offset of the first directory, which is 0.
        EXPECT_EQ(exif.PrepareForWrite(), 8);
        const Bytes b = Block(&exif);
        // The magic number is written in the chosen byte order, so 43 is 00 2B for MM and 2B 00
        // for II. Using 43 rather than the usual 42 shows that the number set is the one written.
        const Bytes expected = order ? Bytes{'M', 'M', 0, 43, 0, 0, 0, 0} : Bytes{'I', 'I', 43, 0, 0, 0, 0, 0};
        EXPECT_TRUE(b == expected);
    }
}

// Every combination of directories and thumbnails: PrepareForWrite answers
// the size Write produces, and the block reads back with the same families.
TEST(OvkZTiffExifWrite, PrepareForWriteAgreesWithWrite)
{
    struct Case {
        bool exif, interop, gps;
        int thumbnail;  // 0 none, 1 JPEG, 2 RGB
        bool ifd2, big;
    };
    std::vector<Case> cases;
    // Five bits of the mask choose the three directories, IFD2 and the byte order. The loop leaves
    // after mask 31, and with three kinds of thumbnail that makes 32 * 3 = 96 cases.
    for (int mask = 0; mask < 64; ++mask) {
        for (int thumbnail = 0; thumbnail < 3; ++thumbnail)
            cases.push_back(
                {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, thumbnail, (mask & 8) != 0, (mask & 16) != 0});
        if (mask >= 31)
            break;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exif " << c.exif << " interop " << c.interop << " gps " << c.gps
                                        << " thumbnail " << c.thumbnail << " ifd2 " << c.ifd2 << " big " << c.big);
        OvkZTiffExif exif;
        (void)exif.SetByteOrder(c.big);
        // One small directory with a single orientation tag serves for all the families, since the
        // test is about layout and not about which tags belong where.
        OvkZTiffExifIFD ifd;
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetShort(274, 1), kOvkOk);
        ASSERT_EQ(ifd.SetTag(tag), kOvkOk);
        ASSERT_EQ(exif.InsertIfd(ifd, -1), kOvkOk);
        ASSERT_EQ(exif.SetSoftware("odd", 0), kOvkOk);  // 4 bytes, in the entry
        // 19 characters do not fit into an entry, so this value lies outside the directory, in
        // contrast to the Software text above.
        ASSERT_EQ(exif.SetMake("Maker of odd length", 0), kOvkOk);
        if (c.exif) {
            ASSERT_EQ(exif.InsertExifIfd(ifd, -1), kOvkOk);
        }
        if (c.interop) {
            ASSERT_EQ(exif.InsertInteropIfd(ifd, -1), kOvkOk);
        }
        if (c.gps) {
            ASSERT_EQ(exif.InsertGpsIfd(ifd, -1), kOvkOk);
        }
        if (c.thumbnail) {
            // The RGB thumbnail is 5 pixels wide and 4 high with three bytes each, 60 bytes in
            // all. The JPEG one is just a pattern of 777 bytes: its content is carried along and
            // not decoded here.
            const Bytes t = Pattern(c.thumbnail == 1 ? 777 : 5 * 3 * 4, 9);
            OvkZTypedBuffer<uint8_t> bytes(static_cast<int>(t.size()), 1);
            memcpy(bytes.GetData(), t.data(), t.size());
            ASSERT_EQ(c.thumbnail == 1 ? exif.SetJpegThumbnail(&bytes, 96, 96)
                                       : exif.SetRgbThumbnail(&bytes, 5, 4, -1, -1),
                      kOvkOk);
        }
        if (c.ifd2) {
            // The case asks for a third directory. Without a thumbnail there may be no IFD1 yet,
            // so the chain is first filled up to two, and the insertion after the loop becomes
            // IFD2.
            while (exif.GetIfdCount() < 2)
                ASSERT_EQ(exif.InsertIfd(ifd, -1), kOvkOk);
            ASSERT_EQ(exif.InsertIfd(ifd, -1), kOvkOk);
        }
        const int prepared = exif.PrepareForWrite();
        const Bytes b = Block(&exif);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(static_cast<int>(b.size()), prepared);
        EXPECT_EQ(exif.PrepareForWrite(), prepared);  // placing again changes nothing

        // The thumbnail flag belongs to the reading container and has to be set before it reads,
        // or the thumbnail checks below would find nothing.
        OvkZTiffExif back;
        (void)back.SetReadThumbnail(1);
        ASSERT_EQ(ReadFromBytes(&back, b), kOvkOk);
        EXPECT_EQ(back.GetIfdCount(), exif.GetIfdCount());
        EXPECT_EQ(back.GetExifIfdCount(), c.exif ? 1 : 0);
        // The interoperability directory hangs on a pointer in the Exif directory. Without an Exif
        // directory there is nothing to point at it, so it does not come back even though it was
        // inserted.
        EXPECT_EQ(back.GetInteropIfdCount(), c.exif && c.interop ? 1 : 0);
        // A GPS directory is written with or without an Exif directory.
        EXPECT_EQ(back.GetGpsIfdCount(), c.gps ? 1 : 0);
        // The two kinds exclude each other, and with thumbnail 0 both have to be false.
        EXPECT_EQ(back.HasJpegThumbnail(), c.thumbnail == 1);
        EXPECT_EQ(back.HasRgbThumbnail(), c.thumbnail == 2);
        OvkZTypedBuffer<uint8_t> thumbnail;
        int w = 0, h = 0;
        if (c.thumbnail == 1) {
            ASSERT_EQ(back.GetThumbnail(&thumbnail), kOvkOk);
            // The same size and seed as when the thumbnail was set.
            EXPECT_TRUE(Bytes(thumbnail.GetData(), thumbnail.GetData() + thumbnail.GetCount()) == Pattern(777, 9));
        } else if (c.thumbnail == 2) {
            ASSERT_EQ(back.GetRgbThumbnail(&thumbnail, &w, &h), kOvkOk);
            EXPECT_EQ(w, 5);
            EXPECT_EQ(h, 4);
            EXPECT_TRUE(Bytes(thumbnail.GetData(), thumbnail.GetData() + thumbnail.GetCount()) == Pattern(60, 9));
        }
        OvkZString make;
        ASSERT_EQ(back.GetMake(&make, 0), kOvkOk);
        EXPECT_STREQ(make, "Maker of odd length");
        EXPECT_STREQ(back.GetSoftware(0), "odd");
    }
}

TEST(OvkZTiffExifWrite, DirectoriesThatCannotBeWritten)
{
    OvkZTiffExif exif;
    OvkZTiffExifIFD empty;
    // A directory without a single tag makes the whole write fail: the block stays empty and the
    // result is -1.
    ASSERT_EQ(exif.InsertIfd(empty, -1), kOvkOk);
    OvkZResult result = kOvkOk;
    EXPECT_TRUE(Block(&exif, &result).empty());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(exif.Write(nullptr), -1);
    // Null is refused as the target as well, for the stream above and for the memory buffer here.
    OvkZTypedBuffer<uint8_t>* none = nullptr;
    EXPECT_EQ(exif.WriteToMemory(none), -1);
}

// A stream that refuses writes after a number of bytes.
class ShortStream : public OvkZStorageMemoryWrite {
public:
    explicit ShortStream(int limit) : m_limit(limit) { }
    OvkZResult Write(const void* data, int* count) override
    {
        // Behaves like a full disk: it takes what still fits, reports that number through count
        // and fails. With a limit of 10 and the position at 8, a write of 4 bytes stores 2, sets
        // count to 2 and returns the error.
        const int room = m_limit - GetPosition();
        if (*count > room) {
            // The room is negative if the position is already beyond the limit; a count must not
            // be. The local copy is needed because the base class takes the count by pointer.
            int n = room > 0 ? room : 0;
            (void)OvkZStorageMemoryWrite::Write(data, &n);
            *count = n;
            return -10601;
        }
        return OvkZStorageMemoryWrite::Write(data, count);
    }

private:
    int m_limit;
};

TEST(OvkZTiffExifWrite, StreamFailuresEndTheWrite)
{
    auto exif = ReadWithThumbnail(CameraJpeg(true, 301));
    ASSERT_TRUE(exif);
    // The limits below depend on this size: each smaller one has to fail, and the exact size has
    // to be enough.
    const int size = exif->PrepareForWrite();
    ASSERT_GT(size, 301);
    // Steps of 7 move the point of failure through the header, the directories, their values and
    // the thumbnail.
    for (int limit = 0; limit < size; limit += 7) {
        ShortStream stream(limit);
        EXPECT_NE(exif->Write(&stream), kOvkOk) << limit;
        EXPECT_LE(stream.GetLength(), limit);
    }
    // The same container has been through all the failed writes, so this also shows that a failure
    // does not spoil it for a later one.
    ShortStream enough(size);
    EXPECT_EQ(exif->Write(&enough), kOvkOk);
}

// A JPEG's block must fit one APP1 segment; a TIFF's need not.
TEST(OvkZTiffExifWrite, JpegBlockLargerThanOneSegmentIsRefused)
{
    auto exif = ReadWithThumbnail(CameraJpeg(false, 300));
    ASSERT_TRUE(exif);
    // The container was read from a JPEG, and this flag is what makes the size limit apply.
    ASSERT_EQ(exif->IsTiffStream(), 0);
    // The thumbnail alone is as large as the limit, so together with the header and directories
    // the block is certain to exceed it.
    const Bytes big = Pattern(kOvkJpegExifMaxData, 1);
    OvkZTypedBuffer<uint8_t> bytes(static_cast<int>(big.size()), 1);
    memcpy(bytes.GetData(), big.data(), big.size());
    ASSERT_EQ(exif->SetJpegThumbnail(&bytes, 72, 72), kOvkOk);
    ASSERT_GT(exif->PrepareForWrite(), kOvkJpegExifMaxData);
    OvkZStorageMemoryWrite stream;
    EXPECT_EQ(exif->Write(&stream), kOvkErrBadArgument);
    // The refusal comes before the first byte is written, so the stream stays empty.
    EXPECT_EQ(stream.GetLength(), 0);
    OvkZJpegAppSegments set;
    // Puts an APP1 segment in place first. The count of 0 after the failed SetExif shows that this
    // older segment does not survive the refusal.
    ASSERT_EQ(set.SetExifData("x", 1), kOvkOk);
    EXPECT_EQ(set.SetExif(exif.get()), kOvkErrBadArgument);
    EXPECT_EQ(set.GetSegmentCount(1), 0);

    (void)exif->SetTiffStream(1);
    // The same oversized content is written in full once the container counts as a TIFF stream, so
    // the limit depends on the flag and not on the data.
    const Bytes b = Block(exif.get());
    EXPECT_EQ(static_cast<int>(b.size()), exif->PrepareForWrite());
    EXPECT_GT(b.size(), static_cast<size_t>(kOvkJpegExifMaxData));
    // A thumbnail that fits: the APP1 payload is the prefix and the block.
    (void)exif->SetTiffStream(0);
    ASSERT_EQ(exif->SetJpegThumbnail(&bytes, 72, 72), kOvkOk);
    const Bytes small = Pattern(1000, 2);
    memcpy(bytes.GetData(), small.data(), small.size());
    // This buffer is exactly 1000 bytes long, which leaves ample room for the directories within
    // one segment.
    OvkZTypedBuffer<uint8_t> part(1000, 1);
    memcpy(part.GetData(), small.data(), small.size());
    ASSERT_EQ(exif->SetJpegThumbnail(&part, 72, 72), kOvkOk);
    ASSERT_EQ(set.SetExif(exif.get()), kOvkOk);
    OvkZTypedBuffer<uint8_t> payload;
    ASSERT_EQ(set.GetSegment(1, &payload), kOvkOk);
    // The payload is the six-byte prefix "Exif\0\0" followed by the block.
    EXPECT_EQ(payload.GetCount(), 6 + exif->PrepareForWrite());
    EXPECT_EQ(memcmp(payload.GetData(), "Exif\0\0", 6), 0);
    // Null is a valid argument here and takes the segment out.
    EXPECT_EQ(set.SetExif(nullptr), kOvkOk);
    EXPECT_EQ(set.GetSegmentCount(1), 0);
}

// ---------------------------------------------------------------------------
// Read, change, write, read again: files made by exiftool, ImageMagick and
// tiffcp in both byte orders.

struct TagKey {
    // The family numbers are those AllTags hands out: 0 for the main directories, 1 for Exif, 2
    // for interoperability and 4 for GPS. The directory index counts within the family.
    int family, dir;
    uint16_t number;
    bool operator<(const TagKey& o) const
    {
        // Orders by family, then directory, then tag number. The multimap needs this strict order,
        // and it has to agree with the equality below, or lookups and comparisons would contradict
        // each other.
        return family != o.family ? family < o.family : dir != o.dir ? dir < o.dir : number < o.number;
    }
    bool operator==(const TagKey& o) const { return family == o.family && dir == o.dir && number == o.number; }
};

struct TagValue {
    // Type and count are compared as well as the bytes, so a value that was merely stored under
    // another type counts as changed.
    uint32_t type, count;
    Bytes values;
    bool operator==(const TagValue& o) const { return type == o.type && count == o.count && values == o.values; }
};

// Every tag of the five families; equal numbers within a directory keep their order.
std::multimap<TagKey, TagValue> AllTags(const OvkZTiffExif& exif)
{
    std::multimap<TagKey, TagValue> tags;
    // One loop serves all families, as their count and get methods share the same signatures and
    // are passed as member pointers.
    auto add = [&](int family, int dirs, int (OvkZTiffExif::*count)(int) const,
                   OvkZResult (OvkZTiffExif::*get)(OvkZTiffExifTag*, int, int) const) {
        for (int d = 0; d < dirs; ++d) {
            for (int i = 0; i < (exif.*count)(d); ++i) {
                OvkZTiffExifTag tag;
                // A tag that cannot be fetched is passed over. The tests compare two such lists,
                // so a tag lost on one side still shows up as a difference.
                if ((exif.*get)(&tag, d, i) != kOvkOk)
                    continue;
                const uint8_t* v = tag.GetValueData();
                // A tag without value data is entered with empty bytes, so its presence, type and
                // count are still compared.
                tags.insert({{family, d, tag.GetTag()},
                             {tag.GetType(), tag.GetCount(), v ? Bytes(v, v + tag.GetValueDataSize()) : Bytes()}});
            }
        }
    };
    add(0, exif.GetIfdCount(), &OvkZTiffExif::GetTagCount, &OvkZTiffExif::GetTagAt);
    add(1, exif.GetExifIfdCount(), &OvkZTiffExif::GetExifTagCount, &OvkZTiffExif::GetExifTagAt);
    add(2, exif.GetInteropIfdCount(), &OvkZTiffExif::GetInteropTagCount, &OvkZTiffExif::GetInteropTagAt);
    add(4, exif.GetGpsIfdCount(), &OvkZTiffExif::GetGpsTagCount, &OvkZTiffExif::GetGpsTagAt);
    return tags;
}

// Entries whose values are offsets into the block.
bool IsOffsetTag(const TagKey& k)
{
    // The pointers to the Exif directory (34665) and the GPS directory (34853) and the offset of a
    // JPEG thumbnail (513). They change whenever the layout does.
    if (k.family == 0 && (k.number == 34665 || k.number == 34853 || k.number == 513))
        return true;
    // In IFD1 the strips belong to the thumbnail, which may be written back in a different
    // division. Rows per strip and byte counts can therefore differ as well as the offsets, though
    // the pixels are the same.
    if (k.family == 0 && k.dir == 1 && (k.number == 273 || k.number == 278 || k.number == 279))
        return true;
    // The pointer to the interoperability directory, which is kept in the Exif directory.
    return k.family == 1 && k.number == 40965;
}

TEST(OvkZTiffExifWrite, UntouchedTagsKeepTheirValues)
{
    const metadata_test::Fixtures& fx = metadata_test::GetFixtures();
    ASSERT_TRUE(fx.ok) << fx.error;
    corvane_test::TempFolder tmp;
    for (const std::string name : {"exif_mm.jpg", "exif_ii.jpg", "tiff_be.tif", "tiff_le.tif"}) {
        SCOPED_TRACE(name);
        const Bytes original = metadata_test::FixtureBytes(name);
        auto exif = ReadWithThumbnail(original);
        ASSERT_TRUE(exif);
        const bool jpeg = name.find(".jpg") != std::string::npos;
        ASSERT_TRUE(exif->HasThumbnail());
        // Taken before the changes below, as this is the state the rewritten block is measured
        // against.
        const auto before = AllTags(*exif);
        // The caller owns the record that GetIptc returns, hence the unique_ptr. The colour
        // profile further down is used through a plain pointer and stays with its container.
        std::unique_ptr<OvkZIptcRecord> iptcBefore(exif->GetIptc());
        ASSERT_TRUE(iptcBefore);

        // The changes: a new Software, Orientation 3, no ISO speed.
        ASSERT_EQ(exif->SetSoftware("Corvane round trip", 0), kOvkOk);
        ASSERT_EQ(exif->SetOrientation(3, 0), kOvkOk);
        ASSERT_EQ(exif->RemoveExifTag(0, 34855), kOvkOk);
        const Bytes block = Block(exif.get());
        ASSERT_FALSE(block.empty());

        OvkZTiffExif back;
        (void)back.SetReadThumbnail(1);
        ASSERT_EQ(ReadFromBytes(&back, block), kOvkOk);
        EXPECT_EQ(back.GetByteOrder(), exif->GetByteOrder());
        EXPECT_STREQ(back.GetSoftware(0), "Corvane round trip");
        EXPECT_EQ(back.GetOrientation(0), 3);
        // The smallest int is the answer for an ISO speed that is not there, so the removal of
        // 34855 reached the block.
        EXPECT_EQ(back.GetIsoSpeed(), static_cast<int>(0x80000000));
        const auto after = AllTags(back);
        for (const auto& t : before) {
            const TagKey& k = t.first;
            // Left out are the offsets, which the new layout decides, and the three tags this test
            // changed itself: 305 Software, 274 Orientation and 34855 ISO speed.
            if (IsOffsetTag(k) || (k.family == 0 && k.dir == 0 && (k.number == 305 || k.number == 274)) ||
                (k.family == 1 && k.number == 34855))
                continue;
            const auto found = after.find(k);
            ASSERT_NE(found, after.end()) << k.family << "/" << k.dir << "/" << k.number;
            EXPECT_TRUE(found->second == t.second) << k.family << "/" << k.dir << "/" << k.number;
        }
        // The other direction: nothing may appear that was not there before. The exceptions are
        // Software, which a fixture may lack, and the rows per strip of IFD1, which the writer may
        // add for the thumbnail.
        for (const auto& t : after)
            EXPECT_TRUE(before.count(t.first) || (t.first.family == 0 && t.first.number == 305) ||
                        (t.first.family == 0 && t.first.dir == 1 && t.first.number == 278))
                << "new tag " << t.first.family << "/" << t.first.number;
        // Thumbnail, IPTC records and profile come back.
        OvkZTypedBuffer<uint8_t> a, b;
        int w = 0, h = 0;
        if (jpeg) {
            ASSERT_EQ(exif->GetThumbnail(&a), kOvkOk);
            ASSERT_EQ(back.GetThumbnail(&b), kOvkOk);
        } else {
            // Width and height are optional, so null is passed where just the bytes are wanted.
            ASSERT_EQ(exif->GetRgbThumbnail(&a, nullptr, nullptr), kOvkOk);
            ASSERT_EQ(back.GetRgbThumbnail(&b, &w, &h), kOvkOk);
            EXPECT_EQ(w, 20);
            EXPECT_EQ(h, 10);
            // The expected pixels come from a separate file made with the fixtures, so this does
            // not depend on the container reading its own output correctly.
            const Bytes pixels = metadata_test::FixtureBytes(name + ".p1.rgb");
            EXPECT_TRUE(Bytes(b.GetData(), b.GetData() + b.GetCount()) == pixels);
        }
        EXPECT_TRUE(Bytes(a.GetData(), a.GetData() + a.GetCount()) == Bytes(b.GetData(), b.GetData() + b.GetCount()));
        // Just the TIFF fixtures are checked for IPTC records and a colour profile after the
        // rewrite.
        if (!jpeg) {
            std::unique_ptr<OvkZIptcRecord> iptcAfter(back.GetIptc());
            ASSERT_TRUE(iptcAfter);
            ASSERT_EQ(iptcAfter->GetNumContainers(), iptcBefore->GetNumContainers());
            ASSERT_TRUE(back.GetIccProfile());
            const OvkZTypedBuffer<uint8_t>* p = exif->GetIccProfile();
            const OvkZTypedBuffer<uint8_t>* q = back.GetIccProfile();
            EXPECT_TRUE(Bytes(p->GetData(), p->GetData() + p->GetCount()) ==
                        Bytes(q->GetData(), q->GetData() + q->GetCount()));
        }

        // exiftool sees the same tags in the rewritten file but for the
        // changed ones and the offsets.
        const std::string rewritten = tmp.File("re_" + name);
        // For a JPEG the block replaces the Exif data inside the original file. A TIFF block is a
        // complete file by itself.
        ASSERT_TRUE(
            corvane_test::WriteWholeFile(rewritten, jpeg ? exif_write_test::JpegWithApp1(original, block) : block));
        const std::string source = tmp.File("src_" + name);
        ASSERT_TRUE(corvane_test::WriteWholeFile(source, original));
        // Names whose values have to differ: the three changed tags and whatever depends on where
        // things lie in the file. A name with [IFD1] or [IFD0] in front is skipped in that
        // directory alone.
        const std::set<std::string> skip = {"Software",
                                            "Orientation",
                                            "ISO",
                                            "ThumbnailOffset",
                                            "[IFD1]StripOffsets",
                                            "[IFD1]RowsPerStrip",
                                            "[IFD1]StripByteCounts",
                                            "[IFD0]StripOffsets"};
        const auto toolBefore = exif_write_test::ToolTags(source, skip);
        const auto toolAfter = exif_write_test::ToolTags(rewritten, skip);
        // Without this, two empty outputs would count as equal, for example if exiftool had
        // printed nothing at all.
        EXPECT_GT(toolBefore.size(), 20u);
        EXPECT_TRUE(toolBefore == toolAfter);
        // The comparison above just says that something differs; these two loops name the lines
        // that were lost or added.
        for (const auto& line : toolBefore)
            if (!toolAfter.count(line))
                ADD_FAILURE() << "lost: " << line;
        for (const auto& line : toolAfter)
            if (!toolBefore.count(line))
                ADD_FAILURE() << "new: " << line;
        std::string out, warnings, warningsBefore;
        corvane_test::RunHostCommand(
            "exiftool -S -n -Software -Orientation '" + corvane_test::UnixPath(rewritten) + "'", &out);
        EXPECT_EQ(out, "Software: Corvane round trip\nOrientation: 3\n");
        corvane_test::RunHostCommand("exiftool -S -Warning '" + corvane_test::UnixPath(rewritten) + "'", &warnings);
        corvane_test::RunHostCommand("exiftool -S -Warning '" + corvane_test::UnixPath(source) + "'", &warningsBefore);
        // Compared with the source and not with an empty text, because a fixture may already cause
        // warnings of its own. Rewriting must not add to them.
        EXPECT_EQ(warnings, warningsBefore);
    }
}

// ---------------------------------------------------------------------------
// In-place updates

// Reads a file through a read-write file stream and keeps the stream open.
struct OpenFile {
    // The stream has to be open for writing too, since the updates change the file through the
    // same stream it was read from. The open result is kept in ok, as a constructor cannot return
    // it.
    explicit OpenFile(const std::string& path) : stream(path.c_str()) { ok = stream.Open(kOvkFileReadWrite) == kOvkOk; }
    ~OpenFile() { (void)stream.Close(); }
    OvkZStorageFile stream;
    bool ok = false;
};

TEST(OvkZTiffExifWrite, UpdateOrientationIsSeenByExiftool)
{
    const metadata_test::Fixtures& fx = metadata_test::GetFixtures();
    ASSERT_TRUE(fx.ok) << fx.error;
    corvane_test::TempFolder tmp;
    for (const std::string name : {"exif_mm.jpg", "exif_ii.jpg", "tiff_be.tif", "tiff_le.tif"}) {
        SCOPED_TRACE(name);
        const Bytes original = metadata_test::FixtureBytes(name);
        const std::string path = tmp.File(name);
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, original));
        {
            // The inner block closes the stream before exiftool opens the file.
            OpenFile file(path);
            ASSERT_TRUE(file.ok);
            OvkZTiffExif exif;
            ASSERT_EQ(exif.Read(&file.stream), kOvkOk);
            ASSERT_EQ(exif.GetOrientation(0), 6);
            // Stored 6 followed by 3 (turned 180) is 8; then 2 set plainly,
            // which shows that the tag can be updated again.
            ASSERT_EQ(exif.UpdateOrientation(&file.stream, 3, 1), kOvkOk);
            // The container's own value follows the file. Orientation 6 is a quarter turn
            // clockwise, and half a turn more makes three quarters, which is 8.
            EXPECT_EQ(exif.GetOrientation(0), OvkZTiffExif::ComposeOrientation(6, 3));
            // Orientations run from 1 to 8. Both 9 and 0 are refused, whether the value is set
            // plainly or combined with the stored one, and the 8 that exiftool reports afterwards
            // shows that neither was written.
            EXPECT_EQ(exif.UpdateOrientation(&file.stream, 9, 0), -1);
            EXPECT_EQ(exif.UpdateOrientation(&file.stream, 0, 1), -1);
        }
        std::string out;
        ASSERT_EQ(corvane_test::RunHostCommand(
                      "exiftool -s -s -s -n -Orientation '" + corvane_test::UnixPath(path) + "'", &out),
                  0);
        EXPECT_EQ(out, "8\n");
        {
            // Opened and read again, so the container now starts from the 8 that the first update
            // left in the file.
            OpenFile file(path);
            OvkZTiffExif exif;
            ASSERT_EQ(exif.Read(&file.stream), kOvkOk);
            ASSERT_EQ(exif.UpdateOrientation(&file.stream, 2, 0), kOvkOk);
            // By now the file holds 2 and no longer the 8 that was read. The update still
            // succeeds, so the container keeps up with the values it writes itself.
            ASSERT_EQ(exif.UpdateOrientation(&file.stream, 5, 0), kOvkOk);
        }
        ASSERT_EQ(corvane_test::RunHostCommand(
                      "exiftool -s -s -s -n -Orientation '" + corvane_test::UnixPath(path) + "'", &out),
                  0);
        EXPECT_EQ(out, "5\n");
        // Nothing but the value's two bytes changed.
        Bytes now;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &now));
        // An update in place must not change the length, and the loop below relies on equal sizes.
        ASSERT_EQ(now.size(), original.size());
        int changed = 0;
        for (size_t i = 0; i < now.size(); ++i)
            changed += now[i] != original[i];
        EXPECT_EQ(changed, 1);  // 6 -> 5 in the low byte
    }
}

TEST(OvkZTiffExifWrite, UpdatesThatAreRefused)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const Bytes file = CameraJpeg(big, 100);
        Bytes copy = file;
        // The stream works directly on the bytes of copy, so comparing copy with file shows
        // whether a call wrote anything.
        OvkZStorageMemory stream(copy.data(), static_cast<int>(copy.size()));
        OvkZTiffExif exif;
        ASSERT_EQ(exif.Read(&stream), kOvkOk);
        OvkZTiffExifTag two;
        const uint16_t values[2] = {1, 1};
        ASSERT_EQ(two.SetShorts(274, values, 2), kOvkOk);
        EXPECT_EQ(exif.UpdateTag(&stream, two, 0), -1);  // count 2 where the file holds 1
        OvkZTiffExifTag asLong;
        ASSERT_EQ(asLong.SetLong(274, 1), kOvkOk);
        EXPECT_EQ(exif.UpdateTag(&stream, asLong, 0), -1);  // another type
        OvkZTiffExifTag missing;
        ASSERT_EQ(missing.SetShort(262, 2), kOvkOk);
        EXPECT_EQ(exif.UpdateTag(&stream, missing, 0), -1);  // not in IFD0
        OvkZTiffExifTag orientation;
        ASSERT_EQ(orientation.SetShort(274, 1), kOvkOk);
        EXPECT_EQ(exif.UpdateTag(&stream, orientation, 5), -1);  // no such directory
        EXPECT_EQ(exif.UpdateTag(nullptr, orientation, 0), -1);
        // Checked once after all the refusals above: not one of them may have touched the stream.
        EXPECT_TRUE(copy == file);

        // Another file of the same shape but another value: not the file read.
        Bytes other = CameraJpeg(big, 100);
        // The orientation entry as it stands in the file: tag 0x0112, type 3, count 1 and value 6,
        // in either byte order. The search finds it without counting offsets. The low byte of the
        // value is at index 9 for MM and at index 8 for II.
        const Bytes six = big ? Bytes{0x01, 0x12, 0x00, 0x03, 0, 0, 0, 1, 0x00, 0x06}
                              : Bytes{0x12, 0x01, 0x03, 0x00, 1, 0, 0, 0, 0x06, 0x00};
        auto at = std::search(other.begin(), other.end(), six.begin(), six.end());
        ASSERT_NE(at, other.end());
        *(at + (big ? 9 : 8)) = 8;
        // Taken after the value was changed to 8, so that the comparison below shows what the
        // update did and not what the test did.
        const Bytes otherBefore = other;
        OvkZStorageMemory otherStream(other.data(), static_cast<int>(other.size()));
        // The place, type and count all match here. What differs is the value, 8 where the
        // container read 6, and that is enough to refuse the update.
        EXPECT_EQ(exif.UpdateOrientation(&otherStream, 1, 0), -1);
        EXPECT_TRUE(other == otherBefore);
        // A truncated copy, and a different picture altogether.
        for (size_t keep : {static_cast<size_t>(50), static_cast<size_t>(40),
                            static_cast<size_t>(3)}) {  // before the end of the value
            Bytes cut(file.begin(), file.begin() + keep);
            OvkZStorageMemory cutStream(cut.data(), static_cast<int>(cut.size()));
            // The entry cannot be checked in full against a file that ends too early. The
            // comparison below shows that nothing was written and that the data did not grow.
            EXPECT_EQ(exif.UpdateOrientation(&cutStream, 1, 0), -1) << keep;
            EXPECT_TRUE(cut == Bytes(file.begin(), file.begin() + keep));
        }
        // The same picture in the other byte order: sizes and positions agree, but the entry's
        // bytes are swapped and do not match what was read.
        Bytes otherOrder = CameraJpeg(!big, 100);
        const Bytes otherOrderBefore = otherOrder;
        OvkZStorageMemory otherOrderStream(otherOrder.data(), static_cast<int>(otherOrder.size()));
        EXPECT_EQ(exif.UpdateOrientation(&otherOrderStream, 1, 0), -1);
        EXPECT_TRUE(otherOrder == otherOrderBefore);

        // An Exif tag of the file is updated in place.
        OvkZTiffExifTag iso;
        ASSERT_EQ(iso.SetShort(34855, 800), kOvkOk);
        ASSERT_EQ(exif.UpdateExifTag(&stream, iso, 0), kOvkOk);
        OvkZTiffExif again;
        // A new container reads the bytes back, so the 800 comes from the file and not from the
        // memory of the container that wrote it. The file had 400 before.
        OvkZStorageMemBrowse reread(copy.data(), static_cast<int>(copy.size()));
        ASSERT_EQ(again.Read(&reread), kOvkOk);
        EXPECT_EQ(again.GetIsoSpeed(), 800);
        // An out-of-line value (a RATIONAL) too.
        OvkZTiffExifTag time;
        const uint32_t t[2] = {1, 250};
        // Type 5 is RATIONAL: one value made of two LONGs, here 1/250 in place of 1/60. Its eight
        // bytes do not fit into the entry, so the update has to follow the entry's offset.
        ASSERT_EQ(time.SetValues(33434, 5, t, 1), kOvkOk);
        ASSERT_EQ(exif.UpdateExifTag(&stream, time, 0), kOvkOk);
        OvkZTiffExif third;
        OvkZStorageMemBrowse reread3(copy.data(), static_cast<int>(copy.size()));
        ASSERT_EQ(third.Read(&reread3), kOvkOk);
        EXPECT_DOUBLE_EQ(third.GetExposureTime(), 1.0 / 250);
        // The earlier update of another tag is still there after this one.
        EXPECT_EQ(third.GetIsoSpeed(), 800);

        // A built container has no place in any file.
        OvkZTiffExif built;
        OvkZTiffExifIFD ifd;
        ASSERT_EQ(ifd.SetTag(orientation), kOvkOk);
        ASSERT_EQ(built.InsertIfd(ifd, -1), kOvkOk);
        // The copy has taken two valid updates by now, so the unchanged state is this one and no
        // longer the original file.
        const Bytes copyBefore = copy;
        EXPECT_EQ(built.UpdateOrientation(&stream, 3, 0), -1);
        EXPECT_TRUE(copy == copyBefore);
        // After writing, the container describes the written block, not the file.
        (void)Block(&exif);
        // The call succeeded on this very stream before the block was written. Writing gave the
        // tags new places, and those must not be used on the old file.
        EXPECT_EQ(exif.UpdateOrientation(&stream, 3, 0), -1);
        EXPECT_TRUE(copy == copyBefore);
    }
}

// Damaged copies of a file: an update either changes the orientation's value
// bytes alone or changes nothing.
TEST(OvkZTiffExifWrite, UpdatesAgainstDamagedFiles)
{
    const Bytes good = CameraJpeg(false, 64);
    OvkZTiffExif exif;
    // The container is read from the undamaged file, so what it remembers is right and just the
    // target of the update is wrong.
    ASSERT_EQ(ReadFromBytes(&exif, good), kOvkOk);
    const auto corpus = corvane_test::MakeMutationCorpus(good, 40, 300);
    int accepted = 0;
    for (const Bytes& damaged : corpus) {
        Bytes copy = damaged;
        if (copy.empty())
            continue;
        OvkZTiffExif fresh;
        // Each damaged file gets a fresh container, because a successful update changes the value
        // the container expects next. The copy also has to bring along the places in the file, or
        // no update could succeed.
        ASSERT_EQ(fresh.CopyFrom(&exif), kOvkOk);
        OvkZStorageMemory stream(copy.data(), static_cast<int>(copy.size()));
        const OvkZResult result = fresh.UpdateOrientation(&stream, 1, 0);
        size_t differing = 0;
        // Compares with the damaged bytes as they were before the call, so the damage itself is
        // not counted. Both buffers have the same size.
        for (size_t i = 0; i < copy.size(); ++i)
            differing += copy[i] != damaged[i];
        if (result == kOvkOk) {
            ++accepted;
            // The value is a SHORT of two bytes, so more than two differing bytes would mean a
            // write outside it. Fewer are possible, as going from 6 to 1 changes one byte.
            EXPECT_LE(differing, 2u);
        } else {
            EXPECT_EQ(differing, 0u);
        }
    }
    // Some damage lies away from the orientation entry and must not prevent the update. Without
    // this check the test would also pass if every call were refused.
    EXPECT_GT(accepted, 0);
}

// ---------------------------------------------------------------------------
// Copying

TEST(OvkZTiffExifWrite, CopiesAreDeep)
{
    auto source = ReadWithThumbnail(CameraJpeg(true, 500));
    ASSERT_TRUE(source);
    OvkZIptcRecord records;
    // One IPTC data set: the marker 0x1C, record 2, data set 120, the length 3 in two bytes and
    // then the text "abc". That is the single container counted below.
    const uint8_t set[] = {0x1C, 2, 120, 0, 3, 'a', 'b', 'c'};
    ASSERT_EQ(records.Parse(set, sizeof set), kOvkOk);
    ASSERT_EQ(source->SetIptc(&records), kOvkOk);
    (void)source->SetIptcLong(1);
    const uint8_t icc[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(source->SetIccProfileBytes(icc, 5), kOvkOk);
    OvkZTiffExifIFD gps;
    OvkZTiffExifTag ref;
    // A GPS tag of type 2 (ASCII) with count 2, the letter and its closing zero.
    ASSERT_EQ(ref.SetValues(1, 2, "N", 2), kOvkOk);
    ASSERT_EQ(gps.SetTag(ref), kOvkOk);
    ASSERT_EQ(source->InsertGpsIfd(gps, -1), kOvkOk);
    // The same directory is put in as a sub-directory too. AllTags does not look at those, so
    // their number is checked separately for each copy.
    ASSERT_EQ(source->InsertSubIfd(gps, -1), kOvkOk);
    OvkZColorTransform transform;
    // A value that differs from the default of 255, so that a copy with a merely default transform
    // would be noticed.
    transform.SetMaxValue(4095.0);
    EXPECT_EQ(source->SetColorTransform(&transform), kOvkOk);

    // Written once first, so that the pointer entries are in place.
    const Bytes expected = Block(source.get());
    // Clone hands over a new object that the caller has to delete. With the copy constructor and
    // CopyFrom below, all three ways of copying are held to the same checks.
    std::unique_ptr<OvkZTiffExif> clone(source->Clone());
    ASSERT_TRUE(clone);
    OvkZTiffExif copied(*source);
    OvkZTiffExif assigned;
    // The target already has a profile of two bytes. The count of 5 in the loop shows that
    // CopyFrom replaces it and does not add to it.
    ASSERT_EQ(assigned.SetIccProfileBytes(icc, 2), kOvkOk);
    ASSERT_EQ(assigned.CopyFrom(source.get()), kOvkOk);
    // Copying a container onto itself is accepted and must not empty it first; the loop below
    // checks the contents afterwards.
    EXPECT_EQ(assigned.CopyFrom(&assigned), kOvkOk);
    for (OvkZTiffExif* c : {clone.get(), &copied, &assigned}) {
        EXPECT_TRUE(AllTags(*c) == AllTags(*source));
        EXPECT_EQ(c->GetSubIfdCount(), 1);
        EXPECT_EQ(c->GetByteOrder(), 1);
        EXPECT_EQ(c->IsTiffStream(), 0);
        EXPECT_EQ(c->GetApp1Position(), source->GetApp1Position());
        // The picture starts at the beginning of the stream, so its SOI marker is at 0. The
        // positions are carried over with the tags.
        EXPECT_EQ(c->GetSoiPosition(), 0);
        EXPECT_TRUE(c->IsIptcLong());
        EXPECT_TRUE(c->HasJpegThumbnail());
        EXPECT_EQ(c->GetIccProfile()->GetCount(), 5);
        EXPECT_EQ(c->GetColorTransform()->GetMaxValue(), 4095.0);
        std::unique_ptr<OvkZIptcRecord> r(c->GetIptc());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetNumContainers(), 1);
        // The strongest of these checks: each copy writes the same block, byte for byte, as the
        // source did.
        EXPECT_TRUE(Block(c) == expected);
    }
    // Changing a copy leaves the source alone.
    ASSERT_EQ(clone->SetSoftware("changed", 0), kOvkOk);
    // Null with length 0 is accepted here. The source must still have its own profile afterwards,
    // so the two do not share one.
    ASSERT_EQ(clone->SetIccProfileBytes(nullptr, 0), kOvkOk);
    // The text that CameraJpeg put into the file.
    EXPECT_TRUE(source->GetSoftware(0) == "Firmware 1.01");
    EXPECT_TRUE(source->GetIccProfile());
    EXPECT_EQ(source->SetColorTransform(nullptr), kOvkOk);
    // Passing null goes back to a default transform with a maximum of 255; the source is not left
    // without one.
    EXPECT_EQ(source->GetColorTransform()->GetMaxValue(), 255.0);
    // The copy keeps 4095 although the source has just dropped that transform, so it has one of
    // its own.
    EXPECT_EQ(copied.GetColorTransform()->GetMaxValue(), 4095.0);
}

}  // namespace ovkz_tiff_exif_write_test
}  // namespace
