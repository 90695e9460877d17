// Fuji: the "FUJIFILM" note with offsets from its own first byte, always
// little-endian, and RAF files whose header names the JPEG they embed.
#include <gtest/gtest.h>
#include <string.h>

#include "MakerNoteTestSupport.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_fuji_test {

using maker_note_test::Base;
using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// The note's twelve-byte header is the eight letters and a little-endian 12, which is the distance
// from the note's first byte to its directory. The directory therefore starts directly after the
// header. Only the container's order follows `big`.
NotePlan Plan(bool big)
{
    NotePlan plan;
    plan.big = big;
    plan.noteBig = false;
    plan.make = "FUJIFILM";
    plan.header = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
    plan.base = Base::kNoteStart;
    // Entry values are encoded by this helper, so it has to match `noteBig` and not the container.
    TiffBytes t(false);
    // The text is longer than the four bytes an entry can hold, so it lies out of line and can
    // only be found when its offset is counted from the right base.
    plan.entries = {t.Bytes(0x0001, 7, {'0', '1', '3', '0'}), t.Ascii(0x1000, "NORMAL "), t.Short(0x1001, {3})};
    return plan;
}

// A RAF file: the 108-byte header, then the JPEG at the offset it names.
Bytes Raf(const Bytes& jpeg, uint32_t jpegOffset)
{
    // Zeros fill the gap up to the JPEG. `jpegOffset` must be at least 108, because the writes
    // below reach byte 88 + 4 * 4 + 3 = 107.
    Bytes raf(jpegOffset, 0);
    memcpy(raf.data(), "FUJIFILMCCD-RAW", 15);
    memcpy(raf.data() + 16, "0100", 4);
    memcpy(raf.data() + 22, "SN1234", 6);
    memcpy(raf.data() + 28, "FinePix S2Pr", 12);
    // The header's numbers are big-endian whatever order the embedded TIFF data has.
    OvkZByteOrder::PutUInt32(&raf[84], jpegOffset, true);
    for (int i = 0; i < 5; ++i)
        OvkZByteOrder::PutUInt32(&raf[88 + 4 * i], 0x1000u + i, true);
    raf.insert(raf.end(), jpeg.begin(), jpeg.end());
    return raf;
}

TEST(OvkZTiffExifFuji, NoteOffsetsCountFromTheNotesFirstByte)
{
    for (bool big : {false, true}) {
        const maker_note_test::Built built = maker_note_test::BuildTiff(Plan(big));
        OvkZTiffExifFuji exif;
        ASSERT_EQ(ReadFromBytes(&exif, built.tiff), kOvkOk);
        ASSERT_EQ(exif.GetMakerNoteTagCount(), 3);
        EXPECT_EQ(exif.GetMakerNoteBasePosition(), static_cast<int>(built.noteOffset));
        // Order 0 is little-endian, and it is expected for the big-endian container too.
        EXPECT_EQ(exif.GetMakerNoteByteOrder(), 0);
        OvkZTiffExifTag tag;
        ASSERT_EQ(exif.FindMakerNoteTag(&tag, 0x1000), kOvkOk);
        OvkZString text;
        ASSERT_EQ(tag.GetAscii(&text), kOvkOk);
        EXPECT_STREQ(text, "NORMAL ");
        EXPECT_FALSE(exif.IsRaf());
        EXPECT_EQ(exif.GetJpegImageOffset(), -1);

        // Written back little-endian whatever the container's order.
        const Bytes written = maker_note_test::Written(&exif);
        OvkZTiffExifFuji again;
        ASSERT_EQ(ReadFromBytes(&again, written), kOvkOk);
        EXPECT_TRUE(maker_note_test::NoteTags(again) == maker_note_test::NoteTags(exif));
        OvkZTiffExifTag note;
        ASSERT_EQ(again.FindExifTag(&note, 0, 37500, nullptr), kOvkOk);
        // The 14 bytes are the twelve of the header and then the directory's count, 3, as a
        // little-endian short.
        EXPECT_EQ(memcmp(note.GetValueData(), "FUJIFILM\x0c\0\0\0\x03\0", 14), 0);
    }
    // A note of 11 bytes is not Fuji's.
    OvkZTiffExifFuji exif;
    const uint8_t shortNote[11] = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0};
    EXPECT_EQ(exif.FindMakerNoteDirectory(shortNote, 11), -1);
    // Long enough this time, but the last letter is N instead of M.
    EXPECT_EQ(exif.FindMakerNoteDirectory(reinterpret_cast<const uint8_t*>("FUJIFILN\x0c\0\0\0"), 12), -1);
}

TEST(OvkZTiffExifFuji, RafFileIsReadFromTheJpegItEmbeds)
{
    const Bytes raf = Raf(maker_note_test::JpegOf(maker_note_test::BuildTiff(Plan(true)).tiff), 0x94);
    OvkZStorageMemBrowse stream(raf.data(), static_cast<int>(raf.size()));
    OvkZTiffExifFuji exif;
    ASSERT_EQ(exif.Read(&stream), kOvkOk);
    EXPECT_TRUE(exif.IsRaf());
    EXPECT_EQ(exif.GetJpegImageOffset(), 148);
    // Twelve bytes precede the TIFF header inside the JPEG: the start marker (2), the APP1 marker
    // (2), its length (2) and "Exif" with two zeros (6).
    EXPECT_EQ(exif.GetTiffHeaderPosition(), 148u + 12);
    EXPECT_EQ(exif.GetMakerNoteTagCount(), 3);

    std::string out;
    ASSERT_EQ(
        exif.DumpStructure([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out, &stream),
        kOvkOk);
    // Found at position 0, so the RAF header has to open the listing.
    EXPECT_EQ(out.find("0x00000000 - 0x0000000e : RAFHEADER Marker : FUJIFILMCCD-RAW\n"), 0u) << out;
    EXPECT_NE(out.find("0x0000001c - 0x00000027 : RAFHEADER CameraName : FinePix S2Pr\n"), std::string::npos);
    EXPECT_NE(out.find("0x00000054 - 0x00000057 : RAFHEADER JpegImageOffset : 0x00000094\n"), std::string::npos);
    EXPECT_NE(out.find("RAFHEADER UnknownLong[4] : 0x00001004\n"), std::string::npos);
    EXPECT_NE(out.find("MakerNote IFD EntryNum(TagCount=3)"), std::string::npos);

    // A JPEG offset beyond the file, a RAF file shorter than its header.
    Bytes beyond = raf;
    // The value is still positive as a signed 32-bit number, so only a comparison with the file's
    // size can refuse it.
    OvkZByteOrder::PutUInt32(&beyond[84], 0x7FFFFF00u, true);
    EXPECT_EQ(ReadFromBytes(&exif, beyond), -1);
    EXPECT_EQ(ReadFromBytes(&exif, Bytes(raf.begin(), raf.begin() + 100)), -1);
}

TEST(OvkZTiffExifFuji, ShortPlainFilesAreStillRead)
{
    // A TIFF of less than the RAF header's 108 bytes.
    TiffBytes t(false);
    // The file takes 8 + 2 + 2 * 12 + 4 = 38 bytes, which is also less than the 48-byte MRW header
    // that the Minolta reader looks for below.
    t.Header(8);
    t.Ifd({t.Short(256, {3}), t.Short(257, {2})});
    ASSERT_LT(t.Size(), 108u);
    OvkZTiffExifFuji fuji;
    ASSERT_EQ(ReadFromBytes(&fuji, t.Bytes()), kOvkOk);
    EXPECT_EQ(fuji.GetImageWidth(0), 3);
    EXPECT_FALSE(fuji.IsRaf());
    OvkZTiffExifMinolta minolta;
    ASSERT_EQ(ReadFromBytes(&minolta, Bytes(t.Bytes().begin(), t.Bytes().end())), kOvkOk);
    EXPECT_EQ(minolta.GetImageLength(0), 2);
}

}  // namespace ovkz_tiff_exif_fuji_test
}  // namespace
