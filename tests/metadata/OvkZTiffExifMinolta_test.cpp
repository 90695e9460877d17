// Minolta: MRW files (a 48-byte header before the TIFF data), the plain
// maker note and its JPEG screen nail.
#include <gtest/gtest.h>
#include <string.h>

#include "MakerNoteTestSupport.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_minolta_test {

using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::Entry;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// The note has no header of its own, and its directory uses the container's byte order.
Bytes Tiff(bool big, const std::vector<Entry>& entries)
{
    NotePlan plan;
    plan.big = big;
    plan.noteBig = big;
    plan.make = "Minolta";
    plan.entries = entries;
    return maker_note_test::BuildTiff(plan).tiff;
}

// Puts the 48 header bytes in front of the TIFF data. Offsets inside that data stay as they were,
// so a reader must count them from byte 48. The header's numbers use the same byte order as the
// TIFF data.
Bytes Mrw(bool big, const Bytes& tiff)
{
    Bytes mrw(48, 0);
    // The marker's first byte stays 0, so the letters begin at byte 1.
    mrw[1] = 'M';
    mrw[2] = 'R';
    mrw[3] = 'M';
    OvkZByteOrder::PutUInt32(&mrw[4], 0x10000, big);
    memcpy(&mrw[16], "SER12345", 8);
    OvkZByteOrder::PutUInt16(&mrw[24], 1544, big);
    OvkZByteOrder::PutUInt16(&mrw[26], 2056, big);
    mrw.insert(mrw.end(), tiff.begin(), tiff.end());
    return mrw;
}

TEST(OvkZTiffExifMinolta, MrwHeaderAndTheRawImageRegion)
{
    for (bool big : {false, true}) {
        TiffBytes t(big);
        // The length matches the header's size at two bytes per pixel: 1544 * 2056 * 2 = 6348928.
        const Bytes file = Mrw(big, Tiff(big, {t.Long(0x0040, {6348928})}));
        OvkZStorageMemBrowse stream(file.data(), static_cast<int>(file.size()));
        OvkZTiffExifMinolta exif;
        ASSERT_EQ(exif.Read(&stream), kOvkOk);
        EXPECT_TRUE(exif.IsMrw());
        EXPECT_EQ(exif.GetTiffHeaderPosition(), 48u);
        EXPECT_EQ(exif.GetRawHeight(), 1544);
        EXPECT_EQ(exif.GetRawWidth(), 2056);
        EXPECT_EQ(exif.GetRawImageOffset(), 0x10000);
        EXPECT_EQ(exif.GetMakerNoteTagCount(), 1);
        std::string out;
        ASSERT_EQ(
            exif.DumpStructure([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out, nullptr),
            kOvkOk);
        EXPECT_EQ(out.find("0x00000000 - 0x00000003 : MRWHEADER Marker : 00 4d 52 4d\n"), 0u) << out;
        EXPECT_NE(out.find("MRWHEADER SerialNo : SER12345\n"), std::string::npos);
        // 2056 is 0x0808 and looks the same in both orders. Only the height, 1544 or 0x0608, shows
        // whether the bytes are listed as stored.
        EXPECT_NE(
            out.find(big ? "MRWHEADER RawImageWidth : 08 08 (2056)\n" : "MRWHEADER RawImageWidth : 08 08 (2056)\n"),
            std::string::npos)
            << out;
        EXPECT_NE(
            out.find(big ? "MRWHEADER RawImageHeight : 06 08 (1544)\n" : "MRWHEADER RawImageHeight : 08 06 (1544)\n"),
            std::string::npos)
            << out;
        // The last byte is 0x10000 + 6348928 - 1 = 0x61e07f. The file built here is far shorter,
        // so the region is computed from header and tag and not checked against the data.
        EXPECT_NE(out.find("0x00010000 - 0x0061e07f : Raw Image (Bytes = 6348928)\n"), std::string::npos) << out;
    }
    // Files that are not MRW files.
    TiffBytes t(false);
    OvkZTiffExifMinolta exif;
    ASSERT_EQ(ReadFromBytes(&exif, Tiff(false, {t.Short(0x0001, {1})})), kOvkOk);
    EXPECT_FALSE(exif.IsMrw());
    EXPECT_EQ(exif.GetRawWidth(), -1);
    EXPECT_EQ(exif.GetRawHeight(), -1);
    EXPECT_EQ(exif.GetRawImageOffset(), -1);
    // An MRW file shorter than its header.
    const Bytes mrw = Mrw(false, Tiff(false, {t.Short(0x0001, {1})}));
    // The marker is intact, so the file is taken for MRW and then fails because 40 bytes cannot
    // hold the 48-byte header.
    EXPECT_EQ(ReadFromBytes(&exif, Bytes(mrw.begin(), mrw.begin() + 40)), -1);
}

TEST(OvkZTiffExifMinolta, ScreenNailFromTheNoteOrFromTheFile)
{
    TiffBytes t(true);
    // The first byte is 0x00 where a JPEG has 0xFF. Both ways of reading the nail are expected to
    // put 0xFF there.
    const Bytes nail = {0x00, 0xD8, 0xFF, 0xE0, 1, 2, 0xFF, 0xD9};
    OvkZTiffExifMinolta inNote;
    ASSERT_EQ(ReadFromBytes(&inNote, maker_note_test::JpegOf(Tiff(true, {t.Bytes(0x0081, 7, nail)}))), kOvkOk);
    OvkZTypedBuffer<uint8_t> out;
    // No stream is needed when the note itself holds the nail.
    ASSERT_EQ(inNote.ReadJpegScreenNail(&out, nullptr), kOvkOk);
    ASSERT_EQ(out.GetCount(), 8);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);

    // Without tag 0x0081: from the file at offset and length (a TIFF file
    // whose last bytes are the nail).
    const uint32_t at = static_cast<uint32_t>(Tiff(true, {t.Long(0x0088, {0}), t.Long(0x0089, {8})}).size());
    Bytes file = Tiff(true, {t.Long(0x0088, {at}), t.Long(0x0089, {8})});
    ASSERT_EQ(file.size(), at);
    file.insert(file.end(), nail.begin(), nail.end());
    OvkZStorageMemBrowse stream(file.data(), static_cast<int>(file.size()));
    OvkZTiffExifMinolta fromFile;
    ASSERT_EQ(fromFile.Read(&stream), kOvkOk);
    EXPECT_EQ(fromFile.GetJpegScreenNailOffset(), static_cast<int>(at));
    EXPECT_EQ(fromFile.GetJpegScreenNailLength(), 8);
    OvkZTypedBuffer<uint8_t> nailOut;
    // This getter looks only in the note. Reading by offset and length is left to
    // `ReadJpegScreenNail`, which then needs the stream.
    EXPECT_EQ(fromFile.GetJpegScreenNail(&nailOut), -1);
    ASSERT_EQ(fromFile.ReadJpegScreenNail(&nailOut, &stream), kOvkOk);
    ASSERT_EQ(nailOut.GetCount(), 8);
    EXPECT_EQ(nailOut[0], 0xFF);
    EXPECT_EQ(nailOut[7], 0xD9);
    EXPECT_EQ(fromFile.ReadJpegScreenNail(&nailOut, nullptr), -1);

    // A length beyond the file: refused before anything is allocated.
    OvkZTiffExifMinolta beyond;
    const Bytes big = maker_note_test::JpegOf(Tiff(true, {t.Long(0x0088, {0}), t.Long(0x0089, {0x7FFFFFF0})}));
    OvkZStorageMemBrowse bigStream(big.data(), static_cast<int>(big.size()));
    // The file itself reads without error; the length is checked only when the nail is asked for.
    ASSERT_EQ(beyond.Read(&bigStream), kOvkOk);
    // The three elements are there to show that a refused read leaves the caller's buffer as it
    // was.
    OvkZTypedBuffer<uint8_t> untouched(3, 1);
    EXPECT_EQ(beyond.ReadJpegScreenNail(&untouched, &bigStream), -1);
    EXPECT_EQ(untouched.GetCount(), 3);
}

}  // namespace ovkz_tiff_exif_minolta_test
}  // namespace
