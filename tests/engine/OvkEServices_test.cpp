// Engine services: the progress forwarder, the in-place orientation write,
// the JPEG kind query, metadata objects by maker kind and the buffer
// services, judged by exiftool, cjpeg and ImageMagick where they can.
#include "OvkEServices.h"

#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJpegTools.h"
#include "OvkEImageServer.h"
#include "OvkZObjRef.h"
#include "OvkZTccb.h"
#include "OvkZTiffExifMakerNote.h"

using namespace engine_test;

namespace {
namespace ovke_services_test {

// Shared by the two callbacks below through their user pointer. The -1 defaults show whether the
// first call was ever recorded.
struct CallLog {
    int calls = 0;
    int32_t firstCode = -1;
    int32_t firstValue = -1;
    std::string message;
};

// Keeps the arguments of the first call only, while calls goes on counting, so a test can check
// both what came first and that nothing followed.
uint8_t StopAtOnce(int32_t code, int32_t value, void* user, const OvkZString& message)
{
    CallLog* log = static_cast<CallLog*>(user);
    if (log->calls++ == 0) {
        log->firstCode = code;
        log->firstValue = value;
        log->message = static_cast<const char*>(message);
    }
    // Zero asks the running row loop to cancel; GoOn answers 1 to let it continue.
    return 0;
}

uint8_t GoOn(int32_t, int32_t, void* user, const OvkZString&)
{
    ++static_cast<CallLog*>(user)->calls;
    return 1;
}

}  // namespace ovke_services_test
}  // namespace

TEST(OvkEProgressCallback, ACallbackAnsweringZeroCancelsAfterTheFirstRow)
{
    PatternServer source(32, OvkZRect(0, 0, 16, 10), 255);
    OvkEProgressCallback progress;
    ovke_services_test::CallLog log;
    progress.SetCallback(ovke_services_test::StopAtOnce, &log, "Saving");
    std::vector<uint8_t> row(16 * 4);
    ASSERT_EQ(source.BeginRows(nullptr, &progress), kOvkOk);
    // The cancel shows as 1, neither kOvkOk nor the -1 of a refusal. The row itself still counts
    // as delivered, and EndRows must still close the pass cleanly.
    EXPECT_EQ(source.NextRow(row.data()), 1);  // cancelled
    EXPECT_EQ(source.EndRows(), kOvkOk);
    EXPECT_EQ(source.rowsDelivered, 1);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.firstCode, 100);
    EXPECT_EQ(log.firstValue, 0);
    EXPECT_EQ(log.message, "Saving");
}

TEST(OvkEProgressCallback, RunsOncePerRowAndNeverAtTheEnd)
{
    PatternServer source(32, OvkZRect(0, 0, 4, 10), 255);
    OvkEProgressCallback progress;
    ovke_services_test::CallLog log;
    progress.SetCallback(ovke_services_test::GoOn, &log, nullptr);
    std::vector<uint8_t> row(16);
    ASSERT_EQ(source.BeginRows(nullptr, &progress), kOvkOk);
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(source.NextRow(row.data()), kOvkOk);
    EXPECT_EQ(source.EndRows(), kOvkOk);
    // Counted after EndRows, so ten calls for ten rows also prove that ending the pass made no
    // further call.
    EXPECT_EQ(log.calls, 10);
    EXPECT_EQ(progress.GetLastPercent(), 100);
    // Without a callback the base flag answers: never cancelled.
    OvkEProgressCallback plain;
    EXPECT_FALSE(plain.IsCancelled());
}

TEST(OvkEWriteOrientation, WritesTheOrientationInPlaceAndRefusesOtherAngles)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("o.jpg");
    MakerNoteValues v;
    ASSERT_TRUE(WriteMakerJpeg(path, v));
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &before));
    // An angle that is no quarter turn and a null path are both refused. The whole file is
    // compared before and after, so a refusal that had already touched some bytes would be
    // noticed.
    EXPECT_EQ(OvkEWriteOrientation(path.c_str(), 45, 0, 0), -1);
    EXPECT_EQ(OvkEWriteOrientation(nullptr, 90, 0, 0), -1);
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    EXPECT_EQ(before, after);

    struct Case {
        int angle;
        uint8_t mirror;
        int expected;
    };
    // The eight rows cover the eight Exif orientation values, one for each pair of quarter turn
    // and mirror. Each write replaces the stored value, but the last row has to remain the one
    // giving 5, because the composing step after the loop starts from what it leaves in the file.
    const Case cases[] = {{90, 1, 7},  {0, 0, 1},   {0, 1, 2},   {90, 0, 6},
                          {180, 0, 3}, {180, 1, 4}, {270, 0, 8}, {270, 1, 5}};
    for (const Case& c : cases) {
        // Names the failing row in one number: 901 is 90 degrees mirrored, 2700 is 270 degrees
        // plain.
        SCOPED_TRACE(c.angle * 10 + c.mirror);
        ASSERT_EQ(OvkEWriteOrientation(path.c_str(), c.angle, 0, c.mirror), kOvkOk);
        std::string out;
        ASSERT_EQ(RunIn(folder, "exiftool -s3 -n -Orientation o.jpg", &out), 0) << out;
        // If exiftool printed no value, atoi would give 0, which matches none of the expected 1 to
        // 8.
        EXPECT_EQ(atoi(out.c_str()), c.expected);
    }
    // Composed with the stored 5 (transpose), a further quarter turn gives 4.
    ASSERT_EQ(OvkEWriteOrientation(path.c_str(), 90, 1, 0), kOvkOk);
    std::string out;
    ASSERT_EQ(RunIn(folder, "exiftool -s3 -n -Orientation o.jpg", &out), 0) << out;
    // The third argument of 1 makes the write build on the stored value. A turn of 90 without
    // mirror is 6 in the table above, hence the pair 5 and 6 here.
    EXPECT_EQ(atoi(out.c_str()), OvkZTiffExif::ComposeOrientation(5, 6));
    // A file without metadata is refused and stays as it was.
    const std::string png = folder.File("p.png");
    ASSERT_EQ(RunIn(folder, "convert -size 8x8 xc:red p.png"), 0);
    ASSERT_TRUE(corvane_test::ReadWholeFile(png, &before));
    EXPECT_EQ(OvkEWriteOrientation(png.c_str(), 90, 0, 0), -1);
    ASSERT_TRUE(corvane_test::ReadWholeFile(png, &after));
    EXPECT_EQ(before, after);
}

TEST(OvkEGetJpegKind, ReportsColourSpaceAndFrameMarker)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 40x30 gradient:red-blue p.ppm && cjpeg -progressive p.ppm > prog.jpg && "
                            "cjpeg p.ppm > base.jpg && cjpeg -grayscale p.ppm > grey.jpg && "
                            "convert -size 8x8 xc:red p.png"),
              0);
    struct Case {
        const char* name;
        int32_t colour;
        int32_t marker;
    };
    // The markers are those of the JPEG standard: 192 is 0xC0, a baseline frame, and 194 is 0xC2,
    // a progressive one. Colour is 1 for the two colour files and 2 for the grey one; a file that
    // is no JPEG or does not exist gives 0 for both.
    const Case cases[] = {
        {"prog.jpg", 1, 194}, {"base.jpg", 1, 192}, {"grey.jpg", 2, 192}, {"p.png", 0, 0}, {"missing.jpg", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -5 tells a zero written by the call from a variable it left untouched.
        int32_t colour = -5, marker = -5;
        // A PNG and a missing file also answer kOvkOk, so a caller has to look at the zeros, not
        // at the result, to learn that there was no JPEG. The null path below is refused with -1,
        // yet its outputs are cleared too.
        EXPECT_EQ(OvkEGetJpegKind(folder.File(c.name).c_str(), &colour, &marker), kOvkOk);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(marker, c.marker);
    }
    int32_t colour = -5, marker = -5;
    EXPECT_EQ(OvkEGetJpegKind(nullptr, &colour, &marker), -1);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(marker, 0);
}

TEST(OvkECreateMetadata, MakesTheClassOfTheMakerKind)
{
    struct Case {
        int32_t kind;
        int expected;
    };
    // The rows probe the edges of each group of maker kinds: 200 and 203 give class kind 80, while
    // 204 just past them falls back to 0. Zero, a negative number and 253 fall back the same way.
    const Case cases[] = {{200, 80}, {203, 80}, {204, 0},  {210, 50}, {212, 50}, {213, 0},
                          {220, 20}, {221, 20}, {222, 20}, {230, 60}, {232, 60}, {240, 30},
                          {242, 30}, {250, 70}, {252, 70}, {0, 0},    {-1, 0},   {253, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OvkZObjRef holder;
        ASSERT_EQ(OvkECreateMetadata(&holder, c.kind), kOvkOk);
        // An unknown kind is no failure: the holder still receives an object, whose own kind is 0.
        ASSERT_FALSE(holder.IsEmpty());
        EXPECT_EQ(holder.GetAs<OvkZTiffExif>()->GetKind(), c.expected);
    }
    EXPECT_EQ(OvkECreateMetadata(nullptr, 221), -1);
}

TEST(OvkEReadJpegBuffer, DecodesYCbCrOnly)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 40x30 gradient:red-blue p.ppm && cjpeg p.ppm > c.jpg && "
                            "cjpeg -grayscale p.ppm > g.jpg"),
              0);
    // The grey JPEG is a valid file, but it gives null just as a missing file and a null path do,
    // so the result alone does not tell the reasons apart.
    EXPECT_EQ(OvkEReadJpegBuffer(folder.File("g.jpg").c_str()), nullptr);
    EXPECT_EQ(OvkEReadJpegBuffer(folder.File("none.jpg").c_str()), nullptr);
    EXPECT_EQ(OvkEReadJpegBuffer(nullptr), nullptr);
    // A buffer that was returned belongs to the caller and goes back through OvkEFreeBuffer, as
    // does one from OvkECreateBuffer below.
    OvkZTccb* b = OvkEReadJpegBuffer(folder.File("c.jpg").c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPixelSize(), 4);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 40, 30));
    OvkEFreeBuffer(b);
    OvkZTccb* empty = OvkECreateBuffer(8);
    ASSERT_NE(empty, nullptr);
    // The argument of OvkECreateBuffer is the pixel size in bytes, here 8 against the 4 of a
    // decoded JPEG.
    EXPECT_EQ(empty->GetPixelSize(), 8);
    OvkEFreeBuffer(empty);
}

namespace {
namespace ovke_services_test {

// The pixels of a buffer (format 32), through an engine image over it.
bool PixelsOf(OvkZTccb* b, Picture* out)
{
    // The image lives only for this call, and the callers free b themselves afterwards. The null
    // test comes first, so SetBuffer never sees a null buffer.
    OvkEImageServerTccb image;
    return b != nullptr && image.SetBuffer(b, nullptr, nullptr, nullptr) == kOvkOk && ReadRows(&image, out);
}

}  // namespace ovke_services_test
}  // namespace

// The engine's full-size JPEG decode is the codec's fast decoder into an
// image buffer (span 8, full size, no forcing): the same pixels as that
// decode, for every sampling and for sizes that end inside an MCU and a
// tile; a frame the fast decoder refuses, or data that end early, give no
// buffer (the engine's reading then takes the maker's JPEG reader).
TEST(OvkEReadJpegBuffer, IsTheFastDecodeOfTheFile)
{
    struct Case {
        int w, h;
        const char* sample;
    };
    // An MCU is 16x16 pixels for 2x2 sampling, 16x8 for 2x1, 8x16 for 1x2 and 8x8 for 1x1. So
    // 37x21 leaves 5 columns and 5 rows in its last MCUs, 33x70 leaves 1 and 6, 45x17 leaves 5 and
    // 1, while 64x48 ends exactly on the MCU edges.
    const Case cases[] = {{1, 1, "2x2"}, {37, 21, "2x2"}, {64, 48, "2x1"}, {33, 70, "1x2"}, {45, 17, "1x1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.sample);
        corvane_test::TempFolder folder;
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        ASSERT_EQ(RunIn(folder, "convert -size " + size + " plasma:fractal -seed 7 p.ppm && cjpeg -sample " + c.sample +
                                    " p.ppm > c.jpg"),
                  0);
        const std::string path = folder.File("c.jpg");
        OvkZTccb* b = OvkEReadJpegBuffer(path.c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, c.w, c.h));
        OvkZTccb* want = OvkECreateBuffer(4);
        OvkBHJpegRead reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        // Decodes the same file a second time, straight through the codec. Both results come from
        // one c.jpg, so the test does not depend on what the fractal looks like.
        ASSERT_TRUE(reader.DecodeToTarget(8, nullptr, want, 1, false));
        Picture ours, theirs;
        ASSERT_TRUE(ovke_services_test::PixelsOf(b, &ours));
        ASSERT_TRUE(ovke_services_test::PixelsOf(want, &theirs));
        EXPECT_EQ(ours.bytes, theirs.bytes);
        OvkEFreeBuffer(b);
        OvkEFreeBuffer(want);
    }
    corvane_test::TempFolder folder;
    // The cut file keeps the first half of the bytes of c.jpg: its headers are intact and the scan
    // data break off.
    ASSERT_EQ(RunIn(folder, "convert -size 40x30 gradient:red-blue p.ppm && cjpeg -progressive p.ppm > p.jpg && "
                            "cjpeg p.ppm > c.jpg && head -c $(( $(stat -c %s c.jpg) / 2 )) c.jpg > cut.jpg"),
              0);
    EXPECT_EQ(OvkEReadJpegBuffer(folder.File("p.jpg").c_str()), nullptr);
    EXPECT_EQ(OvkEReadJpegBuffer(folder.File("cut.jpg").c_str()), nullptr);
}

TEST(OvkEMakeJpegThumbnail, TakesTheSecondQualityRangeWhenTheFirstDoesNotFit)
{
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(PatternPicture(OvkZRect(0, 0, 160, 120)));
    ASSERT_TRUE(image);
    OvkZTccb* b = image->GetPicture();
    OvkBHJSize box;
    box.width = 160;
    box.height = 120;
    // The size of the stream at quality 30 fits the second range only.
    OvkZTypedBuffer<uint8_t> at30, out;
    // The budget of 1 << 24 bytes, 16 MiB, is far more than a 160x120 thumbnail needs, so quality
    // alone decides the size measured here.
    ASSERT_EQ(OvkBHJpegTools::MakeThumbnailBlock(b, &at30, 0, &box, 1 << 24, 30, 31, true, false), 0);
    // Checks the premise of the test: qualities 61 to 90 cannot meet that size. Without this line,
    // the success below could come from the first range and prove nothing about the second.
    EXPECT_NE(OvkBHJpegTools::MakeThumbnailBlock(b, &out, 0, &box, at30.GetCount(), 61, 90, true, false), 0);
    ASSERT_EQ(OvkEMakeJpegThumbnail(b, &out, &box, at30.GetCount()), kOvkOk);
    EXPECT_GT(out.GetCount(), 0);
    EXPECT_LE(out.GetCount(), at30.GetCount());
    // Without a budget the first range answers at once.
    ASSERT_EQ(OvkEMakeJpegThumbnail(b, &out, &box, 0), kOvkOk);
    // A budget of 0 means no limit. The higher quality of the first range then shows as a stream
    // larger than the one at quality 30.
    EXPECT_GT(out.GetCount(), at30.GetCount());
}

TEST(OvkEOutputIccMethod, KeepsTheEngineWideValue)
{
    EXPECT_EQ(OvkEGetOutputIccMethod(), 1);
    OvkESetOutputIccMethod(0);
    EXPECT_EQ(OvkEGetOutputIccMethod(), 0);
    // The value is shared by the whole program, so the 1 found at the start is put back for later
    // tests. The checks above are EXPECT and not ASSERT, so this line is reached even when one of
    // them fails.
    OvkESetOutputIccMethod(1);
}
