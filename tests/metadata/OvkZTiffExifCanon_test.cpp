// Canon: CRW files through the CIFF reader (make and model in IFD0, the raw
// file's offsets and sizes passed on), JPEG files with a plain maker note.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MakerNoteTestSupport.h"
#include "OvkZCiff.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_canon_test {

using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// DumpContents hands out its text in pieces through a plain function pointer. The lambda captures
// nothing, so it converts to one, and the string travels through the context argument.
std::string Listing(const OvkZTiffExif& exif)
{
    std::string out;
    EXPECT_EQ(exif.DumpContents([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out),
              kOvkOk);
    return out;
}

Bytes CanonJpeg()
{
    NotePlan plan;
    plan.big = false;
    plan.make = "Canon";
    TiffBytes t(false);
    // These entries must be made in the byte order set in the plan. The three tags come back below
    // as model, firmware version and raw offset.
    plan.entries = {t.Ascii(0x0006, "Canon EOS 10D"), t.Ascii(0x0007, "Firmware 1.0"), t.Long(0x0081, {4096})};
    return maker_note_test::JpegOf(maker_note_test::BuildTiff(plan).tiff);
}

TEST(OvkZTiffExifCanon, CrwFileGivesMakeModelAndTheRawFilesValues)
{
    OvkZTiffExifCanon exif;
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::SampleCrw(false)), kOvkOk);
    EXPECT_EQ(exif.HasCrw(), 1);
    EXPECT_EQ(exif.GetIfdCount(), 1);
    OvkZString make, model;
    ASSERT_EQ(exif.GetMake(&make, 0), kOvkOk);
    ASSERT_EQ(exif.GetModel(&model, 0), kOvkOk);
    EXPECT_STREQ(make, "Canon");
    EXPECT_STREQ(model, "Canon EOS D30");
    // The three positions differ, so an accessor that answers with another block's offset is
    // noticed.
    EXPECT_EQ(exif.GetRawDataOffset(), 26);
    EXPECT_EQ(exif.GetScreennailOffset(), 90);
    EXPECT_EQ(exif.GetThumbnailOffset(), 94);
    EXPECT_EQ(exif.GetRawWidth(), 2160);
    EXPECT_EQ(exif.GetRawHeight(), 1440);
    OvkZTypedBuffer<uint8_t> table;
    EXPECT_EQ(exif.GetDecoderTable(&table), kOvkOk);
    OvkZObjRef crw;
    exif.GetCrw(&crw);
    // Must stop the test on failure, because the next line dereferences the object.
    ASSERT_FALSE(crw.IsEmpty());
    EXPECT_STREQ(crw.GetAs<OvkZCRW>()->GetModel(), "Canon EOS D30");
    // The listing ends with the CRW's own.
    const std::string listing = Listing(exif);
    // The maker note directory is listed even though a CRW file has no tags for it; the CRW
    // listing of five tags follows directly.
    EXPECT_NE(listing.find("MakerNote IFD [Canon] (Tag Count = 0)\nIndean = Little\nIFD (Tag Count = 5)\n"),
              std::string::npos)
        << listing;

    // Copies hold their own CRW object.
    std::unique_ptr<OvkZTiffExif> clone(exif.Clone());
    ASSERT_TRUE(clone);
    // The cast relies on Clone making an object of the same class as its source, although it
    // returns the base type.
    OvkZTiffExifCanon* canon = static_cast<OvkZTiffExifCanon*>(clone.get());
    EXPECT_EQ(canon->HasCrw(), 1);
    EXPECT_EQ(canon->GetRawWidth(), 2160);
    OvkZObjRef other;
    canon->GetCrw(&other);
    // Equal values alone would not show a real copy; the two CRW objects must also have different
    // addresses, so that neither container depends on the other's lifetime.
    EXPECT_NE(other.Get(), crw.Get());
    OvkZTiffExifCanon assigned;
    ASSERT_EQ(assigned.AssignFrom(exif), kOvkOk);
    EXPECT_EQ(assigned.GetRawHeight(), 1440);

    // A CRW file without make and model: read, but answered -1, and the main
    // directory is left without them.
    OvkZTiffExifCanon bare;
    // The result is -1 although the CRW was kept, so a caller cannot take a failed read to mean
    // that HasCrw is 0.
    EXPECT_EQ(ReadFromBytes(&bare, maker_note_test::CiffFile(false, {maker_note_test::Value(0x0032, {1, 2})})), -1);
    EXPECT_EQ(bare.HasCrw(), 1);
    EXPECT_EQ(bare.GetIfdCount(), 1);
    EXPECT_EQ(bare.GetMake(&make, 0), -1);
}

TEST(OvkZTiffExifCanon, JpegFileHasNoCrwAndAPlainNote)
{
    OvkZTiffExifCanon exif;
    // A CRW read before: a JPEG read afterwards drops it.
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::SampleCrw(true)), kOvkOk);
    ASSERT_EQ(ReadFromBytes(&exif, CanonJpeg()), kOvkOk);
    EXPECT_EQ(exif.HasCrw(), 0);
    // Without a CRW, the values that come from it are all answered with -1, and GetCrw leaves an
    // empty reference.
    EXPECT_EQ(exif.GetThumbnailOffset(), -1);
    EXPECT_EQ(exif.GetScreennailOffset(), -1);
    EXPECT_EQ(exif.GetRawDataOffset(), -1);
    EXPECT_EQ(exif.GetRawWidth(), -1);
    EXPECT_EQ(exif.GetRawHeight(), -1);
    OvkZTypedBuffer<uint8_t> table;
    EXPECT_EQ(exif.GetDecoderTable(&table), -1);
    OvkZObjRef crw;
    exif.GetCrw(&crw);
    EXPECT_TRUE(crw.IsEmpty());

    ASSERT_EQ(exif.GetMakerNoteTagCount(), 3);
    EXPECT_STREQ(exif.GetMakerNoteModel(), "Canon EOS 10D");
    // This comes from maker note tag 0x0081, not from a CRW. When the tag is missing the answer is
    // 0x80000000, as checked on the empty container below, and not -1.
    EXPECT_EQ(exif.GetLosslessJpegRawOffset(), 4096);
    const std::string listing = Listing(exif);
    EXPECT_NE(listing.find("MakerNote IFD [Canon] (Tag Count = 3)\n"), std::string::npos);
    // "Firmware 1.0" has 12 characters; the terminating zero makes 13.
    EXPECT_NE(listing.find("FirmwareVersion:ASCII[13]"), std::string::npos) << listing;

    OvkZTiffExifCanon none;
    EXPECT_EQ(none.GetLosslessJpegRawOffset(), static_cast<int>(0x80000000));
    EXPECT_STREQ(none.GetMakerNoteModel(), "");
    // Null is accepted and leaves the class's own table of names in use.
    EXPECT_EQ(none.SetMakerNoteTagNames(nullptr), kOvkOk);
    EXPECT_EQ(none.GetMakerNoteTagNames(), OvkZTiffExifCanon::GetTagNames());
}

}  // namespace ovkz_tiff_exif_canon_test
}  // namespace
