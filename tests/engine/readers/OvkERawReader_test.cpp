// Raw readers over synthetic camera files: the restart rule (row 10 after
// row 20), the TRF's visible area and the PEF's crop mapped through the size
// reduction, 64-bit reads, the RAF's preview without development, and the
// development parameters.
#include <gtest/gtest.h>

#include "../OutputTestSupport.h"
#include "OvkERawReader.h"
#include "RawReaderTestSupport.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
using namespace raw_reader_test;
namespace ovke_raw_reader_test {

// Uses EXPECT because gtest's ASSERT macros return without a value and so don't compile in a
// function that returns a string. After a failed write the path is still returned and the test
// goes on to its own open.
std::string WriteFile(const corvane_test::TempFolder& folder, const char* name, const Bytes& bytes)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(corvane_test::WriteWholeFile(path, bytes));
    return path;
}

// Reads the whole picture once as the reference, then asks for single rows out of order and
// compares their bytes with it. A restart that resumed at the wrong row would return kOvkOk but
// fail the memcmp.
TEST(OvkERawReader, RowTenAfterRowTwentyRestartsTheRun)
{
    corvane_test::TempFolder folder;
    const std::string path = WriteFile(folder, "a.trf", TrfFile(TrfPlan()));
    OvkZObjRef ref = OpenReader<OvkETrfReader>(path);
    ASSERT_FALSE(ref.IsEmpty());
    OvkERawReader* r = ref.GetAs<OvkERawReader>();
    OvkZRect bounds;
    r->GetBounds(&bounds);
    ASSERT_EQ(bounds, OvkZRect(0, 0, 64, 48));
    Picture all;
    ASSERT_TRUE(ReadAll(r, &all));
    // Taken after ReadAll, so the runs that the reference picture needed are not counted as
    // restarts.
    const int runs = r->GetRunCount();
    OvkELevels black, white = OvkELevels::All(255);
    std::vector<uint8_t> row(64 * 4);
    ASSERT_EQ(r->ReadRow(r->GetStorage(), row.data(), 32, bounds, bounds, black, white, 20), kOvkOk);
    ASSERT_EQ(r->ReadRow(r->GetStorage(), row.data(), 32, bounds, bounds, black, white, 10), kOvkOk);
    // Only growth is asked for, not an exact number of runs.
    EXPECT_GT(r->GetRunCount(), runs);
    EXPECT_EQ(memcmp(row.data(), all.At(0, 10), row.size()), 0);
    // A part of the picture is read from a run over that part only.
    const OvkZRect part(8, 6, 20, 12);
    // The part spans columns 8 to 19, so a row is 12 pixels of 4 bytes, 48 in all.
    std::vector<uint8_t> partRow(12 * 4);
    // The row number counts from the top of the picture, not of the part: 7 is the part's second
    // row, as its top is 6. The bytes start at the part's left edge, so they are compared from
    // column 8 of the reference.
    ASSERT_EQ(r->ReadRow(r->GetStorage(), partRow.data(), 32, bounds, part, black, white, 7), kOvkOk);
    EXPECT_EQ(memcmp(partRow.data(), all.At(8, 7), partRow.size()), 0);
}

TEST(OvkERawReader, TrfVisibleArea)
{
    corvane_test::TempFolder folder;
    struct Case {
        int vw, vh;
        OvkZRect bounds;
    };
    // The centred case leaves (64 - 60) / 2 = 2 columns on the left and (48 - 40) / 2 = 4 rows on
    // top, giving 2, 4, 62, 44. In the last case the height of 40 would fit, but the width of 100
    // does not, and the crop is then dropped in both directions rather than clipped.
    const Case kCases[] = {
        {0, 0, OvkZRect(0, 0, 64, 48)},     // visible area 0: the full bounds
        {-1, -1, OvkZRect(0, 0, 64, 48)},   // no tags
        {60, 40, OvkZRect(2, 4, 62, 44)},   // centred
        {100, 40, OvkZRect(0, 0, 64, 48)},  // larger than the picture: no crop
    };
    for (const Case& c : kCases) {
        TrfPlan p;
        p.visibleWidth = c.vw;
        p.visibleHeight = c.vh;
        OvkZObjRef ref = OpenReader<OvkETrfReader>(WriteFile(folder, "a.trf", TrfFile(p)));
        ASSERT_FALSE(ref.IsEmpty()) << c.vw;
        OvkZRect bounds;
        ref.GetAs<OvkEImageServer>()->GetBounds(&bounds);
        EXPECT_EQ(bounds, c.bounds) << c.vw;
        // Reading all rows shows that the bounds reported above can also be served, not just
        // computed.
        Picture out;
        EXPECT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out)) << c.vw;
    }
}

TEST(OvkERawReader, PefCropIsMappedThroughTheReduction)
{
    corvane_test::TempFolder folder;
    PefPlan p;
    p.width = 4016;
    p.height = 3016;
    p.cropLeft = 8;
    p.cropTop = 8;
    p.cropWidth = 4000;
    p.cropHeight = 3000;
    const std::string path = WriteFile(folder, "a.pef", PefFile(p));
    // Built by hand because OpenReader returns a reader that is already open, while here the
    // reduction is set before OpenPath.
    OvkZObjRef ref(new OvkEPefReader);
    OvkEPefReader* r = ref.GetAs<OvkEPefReader>();
    OvkRawDevelopParams params;
    ASSERT_EQ(params.SetReduction(2), kOvkOk);
    r->SetDevelopParams(&params);
    ASSERT_EQ(r->OpenPath(path.c_str(), -2), kOvkOk);
    OvkZRect bounds;
    r->GetBounds(&bounds);
    // The crop in full-size pixels is 8, 8, 4008, 3008; each edge divided by the reduction of 2
    // gives 4, 4, 2004, 1504.
    EXPECT_EQ(bounds, OvkZRect(4, 4, 2004, 1504));
    OvkZZoomTransform placement;
    r->GetPlacement(&placement);
    // The placement carries the reduction as its scale, so reduced pixels can be related to
    // full-size ones.
    EXPECT_EQ(placement.scale, 2.0);
}

TEST(OvkERawReader, SixtyFourBitReadsComeFromTheSixteenBitOutput)
{
    corvane_test::TempFolder folder;
    PefPlan p;
    const std::string path = WriteFile(folder, "a.pef", PefFile(p));
    OvkZObjRef ref = OpenReader<OvkEPefReader>(path, 64);
    ASSERT_FALSE(ref.IsEmpty());
    OvkEImageServer* r = ref.GetAs<OvkEImageServer>();
    EXPECT_EQ(r->GetPixelFormat(), 64);
    OvkELevels white;
    r->GetWhiteLevels(&white);
    EXPECT_EQ(white, OvkELevels::All(65535));
    Picture out;
    ASSERT_TRUE(ReadAll(r, &out));
    // A 64-bit pixel is four 16-bit values, so v[3] is the fourth channel of the first pixel, and
    // full scale is 65535 rather than 255.
    const uint16_t* v = reinterpret_cast<const uint16_t*>(out.bytes.data());
    EXPECT_EQ(v[3], 65535);  // the developer's fourth channel
    OvkZResult status = 0;
    // The same file has just opened at 64, so the refusal comes from the format asked for, not
    // from the file.
    EXPECT_TRUE(OpenReader<OvkEPefReader>(path, 48, &status).IsEmpty());
    EXPECT_EQ(status, -1);
}

TEST(OvkERawReader, RafRefusesToOpenButGivesItsPreview)
{
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool is missing";
    corvane_test::TempFolder folder;
    engine_test::MakerNoteValues v;
    ASSERT_TRUE(engine_test::WriteMakerJpeg(folder.File("p.jpg"), v, 40, 24));
    Bytes jpeg;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("p.jpg"), &jpeg));
    const std::string path = WriteFile(folder, "a.raf", RafFile(jpeg));
    OvkZResult status = 0;
    EXPECT_TRUE(OpenReader<OvkERafReader>(path, -2, &status).IsEmpty());
    EXPECT_EQ(status, -1);
    // This reader is never opened: ReadPreviewFile takes the path itself, so the preview is
    // available although OpenReader fails on the same file.
    OvkZObjRef reader(new OvkERafReader);
    OvkZObjRef preview;
    reader.GetAs<OvkERafReader>()->ReadPreviewFile(&preview, path.c_str(), 0x0700);
    ASSERT_FALSE(preview.IsEmpty());
    OvkZRect bounds;
    preview.GetAs<OvkEImageServer>()->GetBounds(&bounds);
    // The 40 x 24 size is the one given to WriteMakerJpeg, which shows that the picture is the
    // embedded JPEG.
    EXPECT_EQ(bounds, OvkZRect(0, 0, 40, 24));
    // A preview offset outside the file gives none.
    Bytes bad = RafFile(jpeg);
    bad[84] = 0x7F;
    const std::string badPath = WriteFile(folder, "b.raf", bad);
    // The ref still holds the preview from the good file, so this also checks that a failed read
    // empties it instead of leaving the earlier picture in place.
    reader.GetAs<OvkERafReader>()->ReadPreviewFile(&preview, badPath.c_str(), 0x0700);
    EXPECT_TRUE(preview.IsEmpty());
}

TEST(OvkERawReader, DevelopParametersAndCrop)
{
    // No file is opened in this test; parameters and crop can be set and read back on a new
    // reader.
    OvkZObjRef ref(new OvkETrfReader);
    OvkERawReader* r = ref.GetAs<OvkERawReader>();
    OvkRawDevelopParams params;
    params.saturation = 150;
    params.reduction = 3;
    r->SetDevelopParams(&params);
    OvkRawDevelopParams back;
    r->GetDevelopParams(&back);
    EXPECT_EQ(back.saturation, 150);
    // Null puts the defaults back, replacing both values set above: saturation is compared with a
    // freshly built object, and reduction goes from 3 to 1.
    r->SetDevelopParams(nullptr);
    r->GetDevelopParams(&back);
    EXPECT_EQ(back.saturation, OvkRawDevelopParams().saturation);
    EXPECT_EQ(back.reduction, 1);
    const OvkZRect crop(1, 2, 3, 4);
    EXPECT_EQ(r->SetCrop(&crop), kOvkOk);
    EXPECT_EQ(r->GetCrop(), crop);
    // Left equals right, so the width is 0 although the height is 4. Such a crop is accepted with
    // kOvkOk, and GetCrop then gives a default rectangle, not this one and not the earlier 1, 2,
    // 3, 4.
    const OvkZRect empty(5, 5, 5, 9);
    EXPECT_EQ(r->SetCrop(&empty), kOvkOk);
    EXPECT_EQ(r->GetCrop(), OvkZRect());
}

}  // namespace ovke_raw_reader_test
}  // namespace
