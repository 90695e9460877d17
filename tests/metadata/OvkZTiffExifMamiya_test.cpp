// Mamiya: the program's own signature in the note, and the fixed values raw
// development takes.
#include <gtest/gtest.h>
#include <string.h>

#include "MakerNoteTestSupport.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_mamiya_test {

using maker_note_test::Bytes;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

TEST(OvkZTiffExifMamiya, NoteAndFixedValues)
{
    OvkZTiffExifMamiya exif;
    // The signature fills all eight bytes and the directory follows it, so the expected answer is
    // 8. With only seven bytes the signature is incomplete and the note is refused.
    const uint8_t note[8] = {'T', 'A', 'L', 'V', 'O', 0, 1, 0};
    EXPECT_EQ(exif.FindMakerNoteDirectory(note, 8), 8);
    EXPECT_EQ(exif.FindMakerNoteDirectory(note, 7), -1);
    uint8_t header[8];
    ASSERT_EQ(exif.WriteMakerNoteHeader(header), kOvkOk);
    // The header written must equal the one searched for, or notes written by the program would
    // not be found again.
    EXPECT_EQ(memcmp(header, note, 8), 0);

    maker_note_test::NotePlan plan;
    plan.big = true;
    plan.noteBig = true;
    plan.make = "Mamiya";
    plan.header = Bytes(note, note + 8);
    TiffBytes t(true);
    plan.entries = {t.Short(0x0001, {3})};
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::BuildTiff(plan).tiff), kOvkOk);
    EXPECT_EQ(exif.GetMakerNoteTagCount(), 1);
    // No name table: the listing has no maker-note section.
    std::string out;
    ASSERT_EQ(exif.DumpContents([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out),
              kOvkOk);
    EXPECT_EQ(out.find("MakerNote IFD"), std::string::npos);

    // These values do not come from the one-tag note read above, which holds neither gains nor a
    // matrix.
    double red = 0, blue = 0, m[9];
    ASSERT_EQ(exif.GetWhiteBalance(&red, &blue), kOvkOk);
    EXPECT_EQ(red, 1.0);
    EXPECT_EQ(blue, 1.0);
    ASSERT_EQ(exif.GetColorMatrix(m), kOvkOk);
    EXPECT_EQ(m[0], 1.2976);
    EXPECT_EQ(m[5], -0.7581);
    EXPECT_EQ(m[8], 1.7783);
    // The levels start at 9, so the zero found below must have been written by the call.
    uint16_t levels[4] = {9, 9, 9, 9}, mode = 0;
    ASSERT_EQ(exif.GetObCorrect(levels), kOvkOk);
    EXPECT_EQ(levels[0], 0);
    ASSERT_EQ(exif.GetToneMode(&mode), kOvkOk);
    EXPECT_EQ(mode, 1);
}

}  // namespace ovkz_tiff_exif_mamiya_test
}  // namespace
