// Scrambled containers whose Exif block comes from an Exif object or from
// the input file itself, and the APP1 payload built from an Exif object.
#include "OvkZScrambleFile.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovkz_scramble_file_exif_test {

typedef std::vector<uint8_t> Bytes;

// Low byte first, as the "II" mark at the start of the TIFF block demands. The JPEG segment length
// in JpegWithExif is big-endian and does not go through here.
void Put16(Bytes* b, uint16_t v)
{
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A little-endian TIFF block: IFD0 with Orientation 6 and Make "Scan", IFD1
// with a 40-byte JPEG thumbnail right after it.
Bytes ExifBlock()
{
    Bytes b = {'I', 'I', 42, 0};
    Put32(&b, 8);
    // Two entries of 12 bytes, the 2-byte count and the 4-byte link make 30 bytes, so IFD0 ends at
    // 38, where the text of Make begins. Adding an entry moves every offset after it.
    Put16(&b, 2);  // IFD0 at 8
    Put16(&b, 271);
    Put16(&b, 2);
    // The count of 5 includes the closing zero. More than 4 bytes do not fit in the entry, so its
    // last field is an offset.
    Put32(&b, 5);
    Put32(&b, 38);
    Put16(&b, 274);
    Put16(&b, 3);
    Put32(&b, 1);
    // A 16-bit value sits in the first two bytes of the field; in little-endian order a 32-bit 6
    // puts it there.
    Put32(&b, 6);
    Put32(&b, 44);                                  // IFD1
    b.insert(b.end(), {'S', 'c', 'a', 'n', 0, 0});  // 38..43
    Put16(&b, 3);                                   // IFD1 at 44
    Put16(&b, 259);
    Put16(&b, 3);
    Put32(&b, 1);
    Put32(&b, 6);
    Put16(&b, 513);
    Put16(&b, 4);
    Put32(&b, 1);
    // Start of the thumbnail: 44 + 2 + 3 * 12 + 4 = 86. With its 40 bytes the block ends at 126.
    Put32(&b, 86);
    Put16(&b, 514);
    Put16(&b, 4);
    Put32(&b, 1);
    Put32(&b, 40);
    Put32(&b, 0);
    for (int i = 0; i < 40; ++i)
        b.push_back(static_cast<uint8_t>(i * 5 + 1));  // 86..125
    return b;
}

// A JPEG stream with the block as its APP1 segment, some picture bytes.
Bytes JpegWithExif(const Bytes& block)
{
    // The segment length counts its own 2 bytes and the 6 of the Exif mark, so a block of 126
    // bytes gives 134. The block itself begins at offset 12 of the stream.
    const uint8_t head[] = {0xFF,
                            0xD8,
                            0xFF,
                            0xE1,
                            static_cast<uint8_t>((block.size() + 8) >> 8),
                            static_cast<uint8_t>(block.size() + 8),
                            'E',
                            'x',
                            'i',
                            'f',
                            0,
                            0};
    Bytes j(head, head + sizeof head);
    j.reserve(sizeof head + block.size() + 16);
    j.insert(j.end(), block.begin(), block.end());
    const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0, 0x12, 0x34, 0x56, 0xFF, 0xD9};
    j.insert(j.end(), scan, scan + sizeof scan);
    return j;
}

Bytes Scramble(const OvkZScrambleFile& key, const Bytes& plain, OvkZTiffExif* exif, bool readExif, OvkZResult* result)
{
    OvkZStorageMemBrowse in(plain.data(), static_cast<int>(plain.size()));
    OvkZStorageMemoryWrite out;
    *result = key.Convert(&in, &out, OvkZScrambleFile::kScramble, nullptr, exif, readExif);
    // Nothing written gives an empty vector, without doing arithmetic on the data pointer of an
    // empty stream.
    return out.GetLength() > 0 ? Bytes(out.GetData(), out.GetData() + out.GetLength()) : Bytes();
}

Bytes Restore(const OvkZScrambleFile& key, const Bytes& container, OvkZResult* result)
{
    OvkZStorageMemBrowse in(container.data(), static_cast<int>(container.size()));
    OvkZStorageMemoryWrite out;
    *result = key.Convert(&in, &out, OvkZScrambleFile::kRestore, nullptr, nullptr, false);
    return out.GetLength() > 0 ? Bytes(out.GetData(), out.GetData() + out.GetLength()) : Bytes();
}

TEST(OvkZScrambleFileExif, ExifBlockFromTheInputOrAnObject)
{
    const OvkZScrambleFile key("a key text");
    const Bytes block = ExifBlock();
    const Bytes jpeg = JpegWithExif(block);
    // The same JPEG whose IFD0 entry for Make has a count of 0: it reads,
    // but cannot be written again.
    Bytes damaged = jpeg;
    // Skips 12 bytes of JPEG head, 8 of TIFF header, 2 of entry count, then 4 of tag and type. The
    // count is 5, so clearing its low byte makes it 0.
    damaged[12 + 10 + 4] = 0;
    struct Case {
        const char* what;
        bool object, readExif;
        int plain;
        bool expectBlock;
    };
    // The plain column selects the input: 0 for 300 bytes that are no JPEG, 1 for the good JPEG, 2
    // for the damaged one. Exif that is absent or cannot be written does not stop the conversion;
    // the container just has no block.
    const Case cases[] = {
        {"read from the input", false, true, 1, true}, {"not asked for", false, false, 1, false},
        {"input without Exif", false, true, 0, false}, {"input whose Exif cannot be written", false, true, 2, false},
        {"from an object", true, false, 0, true},      {"an object wins over the input", true, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes plain = c.plain == 1 ? jpeg : c.plain == 2 ? damaged : Bytes(300, 0x5A);
        OvkZTiffExif object;
        if (c.object) {
            (void)object.SetReadThumbnail(1);
            OvkZStorageMemBrowse s(block.data(), static_cast<int>(block.size()));
            ASSERT_EQ(object.Read(&s), kOvkOk);
            ASSERT_EQ(object.SetOrientation(3, 0), kOvkOk);  // tells the object's block from the input's
        }
        OvkZResult result = -99;
        const Bytes container = Scramble(key, plain, c.object ? &object : nullptr, c.readExif, &result);
        ASSERT_EQ(result, kOvkOk);
        OvkZStorageMemBrowse in(container.data(), static_cast<int>(container.size()));
        OvkZScrambleHeader header;
        OvkZTiffExif back;
        (void)back.SetReadThumbnail(1);
        ASSERT_EQ(key.ReadHeader(&in, nullptr, &header, &back), kOvkOk);
        // The container is a 256-byte header, the Exif block if there is one, and as many bytes as
        // the input. The 300-byte input without Exif gives 556.
        EXPECT_EQ(container.size(), plain.size() + 256 + static_cast<size_t>(header.GetExifLength()));
        if (!c.expectBlock) {
            EXPECT_EQ(header.GetExifLength(), 0);
        } else {
            EXPECT_GT(header.GetExifLength(), 0);
            // 6 is the orientation in the input's own block and 3 the one set on the object, so
            // this shows which source was used.
            EXPECT_EQ(back.GetOrientation(0), c.object ? 3 : 6);
            EXPECT_TRUE(back.HasJpegThumbnail());
            OvkZTypedBuffer<uint8_t> thumbnail;
            ASSERT_EQ(back.GetThumbnail(&thumbnail), kOvkOk);
            EXPECT_TRUE(Bytes(thumbnail.GetData(), thumbnail.GetData() + thumbnail.GetCount()) ==
                        Bytes(block.begin() + 86, block.end()));
        }
        // Restored byte for byte; a wrong key gets nothing.
        EXPECT_TRUE(Restore(key, container, &result) == plain);
        EXPECT_EQ(result, kOvkOk);
        const Bytes wrong = Restore(OvkZScrambleFile("another key"), container, &result);
        // The wrong key is noticed before any output is written, so the caller gets an error and
        // not a stream of garbage.
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(wrong.empty());
    }
    OvkZResult result = 0;
    OvkZStorageMemoryWrite out;
    EXPECT_EQ(key.Convert(nullptr, &out, OvkZScrambleFile::kScramble, nullptr, nullptr, true), kOvkErrNoStream);
    (void)Scramble(key, Bytes(), nullptr, true, &result);
    EXPECT_EQ(result, -1);  // an empty input
}

TEST(OvkZScrambleFileExif, App1FromAnExifObject)
{
    const Bytes block = ExifBlock();
    OvkZTiffExif exif;
    (void)exif.SetReadThumbnail(1);
    OvkZStorageMemBrowse s(block.data(), static_cast<int>(block.size()));
    ASSERT_EQ(exif.Read(&s), kOvkOk);
    OvkZJpegAppSegments set;
    ASSERT_EQ(set.SetExif(&exif), kOvkOk);
    OvkZTypedBuffer<uint8_t> payload;
    ASSERT_EQ(set.GetSegment(1, &payload), kOvkOk);
    // PrepareForWrite answers the size of the TIFF block, here 126, and the mark in front of it
    // adds 6.
    ASSERT_EQ(payload.GetCount(), 6 + exif.PrepareForWrite());
    EXPECT_EQ(memcmp(payload.GetData(), "Exif\0\0", 6), 0);
    // The block this object writes is the one it was read from.
    EXPECT_TRUE(Bytes(payload.GetData() + 6, payload.GetData() + payload.GetCount()) == block);
    // An object that cannot be written empties the entry and answers why.
    OvkZTiffExif broken;
    OvkZTiffExifIFD empty;
    // The directory has no entries, and that is what makes this object impossible to write.
    ASSERT_EQ(broken.InsertIfd(empty, -1), kOvkOk);
    EXPECT_EQ(set.SetExif(&broken), -1);
    // The payload stored by the first SetExif is gone as well, so a failed call does not leave the
    // old Exif in place.
    EXPECT_EQ(set.GetSegmentCount(1), 0);
}

}  // namespace ovkz_scramble_file_exif_test
}  // namespace
