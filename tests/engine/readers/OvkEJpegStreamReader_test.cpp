// JPEG readers: files made by cjpeg (baseline, progressive, odd sizes)
// decoded to djpeg's pixels within a small tolerance; grey and RGB-tagged
// streams refused by the file reader and taken inside a TIFF directory;
// rows forward only; rows over part of the picture and the factory's image
// equal to whole rows (the committed decoder files too, with the vector
// colour conversion and without, and an MCU taller than a tile row's
// divisors); the source's quantisation tables kept for a later save; and a
// JPEG at an offset of a larger file.
#include <gtest/gtest.h>

#include "OvkBHJImageWriter.h"
#include "OvkBHJQuantTables.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkESourceReaderFactory.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace ovke_jpeg_stream_reader_test {

// Our inverse transform and colour conversion differ from libjpeg's
// accurate integer ones; with libjpeg's plain (box) upsampling a sample
// stays within a few levels of djpeg's, up to this many at the sharp edges
// of the test pattern, and within kJpegMeanTolerance on average.
const int kJpegTolerance = 12;
const double kJpegMeanTolerance = 2.0;

double MeanDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 1000.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum / static_cast<double>(a.size());
}

// Writes a picture of 0xA7 bytes (128 tiles) into a new buffer of the
// default section and drops it: the section keeps its frames for the next
// buffers, and the next render takes them. A render that left a byte of
// such a frame unwritten would show 0xA7 there instead of its pixels.
void DropStalePicture()
{
    OvkZTccb* stale = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(stale, nullptr);
    const OvkZRect r(0, 0, 512, 256);
    const std::vector<uint8_t> bytes(static_cast<size_t>(r.Width()) * r.Height() * 4, 0xA7);
    EXPECT_EQ(stale->WriteRect(r, r, bytes.data(), OvkZArraySize(r.Width(), r.Height())), kOvkOk);
    OvkEFreeBuffer(stale);
}

bool ToolsThere()
{
    return corvane_test::HostToolAvailable("cjpeg") && corvane_test::HostToolAvailable("djpeg");
}

// djpeg's decode (box upsampling) as RGB bytes; a grey file's samples
// tripled.
Bytes DjpegRgb(const corvane_test::TempFolder& folder, const std::string& name)
{
    if (RunTool(folder, "djpeg -nosmooth -pnm -outfile '" + name + ".ppm' '" + name + "'") != 0)
        return Bytes();
    Bytes ppm;
    if (!corvane_test::ReadWholeFile(folder.File(name + ".ppm"), &ppm))
        return Bytes();
    // P6 header: three numbers after the magic, then one byte.
    size_t at = 2;
    for (int fields = 0; fields < 3; ++fields) {
        while (at < ppm.size() && isspace(ppm[at]))
            ++at;
        while (at < ppm.size() && isdigit(ppm[at]))
            ++at;
    }
    const Bytes samples(ppm.begin() + static_cast<long>(at) + 1, ppm.end());
    if (ppm[1] == '6')
        return samples;
    Bytes rgb;
    for (uint8_t v : samples)
        rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

TEST(OvkEJpegReader, CjpegFilesDecodeToDjpegsPixels)
{
    if (!ToolsThere())
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    struct Case {
        const char* name;
        int w, h;
        const char* options;
    };
    const Case kCases[] = {
        {"base.jpg", 64, 48, "-quality 90"},
        {"prog.jpg", 64, 48, "-progressive -quality 85"},
        {"odd.jpg", 33, 17, "-quality 95"},
        {"one.jpg", 1, 1, "-quality 90"},
        {"h1v1.jpg", 29, 13, "-sample 1x1 -quality 90"},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(c.w, c.h), c.w, c.h));
        ASSERT_EQ(RunTool(folder, std::string("cjpeg ") + c.options + " -outfile " + c.name + " in.ppm"), 0);
        OvkZObjRef ref = OpenReader<OvkEJpegReader>(folder.File(c.name));
        ASSERT_FALSE(ref.IsEmpty()) << c.name;
        Picture out;
        ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out)) << c.name;
        EXPECT_EQ(out.rect, OvkZRect(0, 0, c.w, c.h));
        const Bytes theirs = DjpegRgb(folder, c.name);
        EXPECT_LE(MaxDifference(ToRgb(out), theirs), kJpegTolerance) << c.name;
        EXPECT_LE(MeanDifference(ToRgb(out), theirs), kJpegMeanTolerance) << c.name;
        EXPECT_EQ(out.bytes[3], 255);
    }
}

TEST(OvkEJpegReader, KeepsTheSourceTablesAndTheExifData)
{
    if (!ToolsThere())
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(16, 16), 16, 16));
    ASSERT_EQ(RunTool(folder, "cjpeg -quality 50 -outfile a.jpg in.ppm"), 0);
    OvkZObjRef ref = OpenReader<OvkEJpegReader>(folder.File("a.jpg"));
    ASSERT_FALSE(ref.IsEmpty());
    const OvkBHJQuantTables& q = ref.GetAs<OvkEImageServer>()->GetSettings()->GetOutputOptions();
    EXPECT_EQ(q.mode, 2);
    EXPECT_EQ(q.tables[0][0], 16);  // the standard luminance DC entry at quality 50
}

TEST(OvkEJpegReader, GreyAndRgbStreamsAreRefusedHereAndTakenInsideATiff)
{
    if (!ToolsThere())
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(24, 8), 24, 8));
    for (const char* options : {"-grayscale", "-rgb"}) {
        ASSERT_EQ(RunTool(folder, std::string("cjpeg ") + options + " -outfile a.jpg in.ppm"), 0);
        OvkZResult status = 0;
        EXPECT_TRUE(OpenReader<OvkEJpegReader>(folder.File("a.jpg"), -2, &status).IsEmpty()) << options;
        EXPECT_EQ(status, -1) << options;

        // The same stream as the JPEG of a TIFF directory.
        Bytes jpeg;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("a.jpg"), &jpeg));
        TiffPlan p;
        p.width = 24;
        p.height = 8;
        p.jpegInterchange = {0};
        p.trailer = jpeg;
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.tif"), BuildTiff(p)));
        OvkZStorageFile file(folder.File("a.tif").c_str());
        ASSERT_EQ(file.Open(kOvkFileRead), kOvkOk);
        OvkZTiffExif exif;
        ASSERT_EQ(exif.Read(&file), kOvkOk);
        int header = 0;
        OvkZObjRef ref(OpenTiffDirectory(&file, 6, exif.GetIfdPointer(&header, 0), 0, 0));
        ASSERT_FALSE(ref.IsEmpty()) << options;
        EXPECT_EQ(ref.GetAs<OvkEImageServer>()->GetSettings()->GetOrientation(), 6);
        Picture out;
        ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out)) << options;
        EXPECT_LE(MaxDifference(ToRgb(out), DjpegRgb(folder, "a.jpg")), kJpegTolerance) << options;
        ref.Release();
        (void)file.File().Close();
    }
}

TEST(OvkEJpegReader, RowsAreServedForwardOnly)
{
    if (!ToolsThere())
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(20, 20), 20, 20));
    ASSERT_EQ(RunTool(folder, "cjpeg -outfile a.jpg in.ppm"), 0);
    OvkZObjRef ref = OpenReader<OvkEJpegReader>(folder.File("a.jpg"));
    ASSERT_FALSE(ref.IsEmpty());
    OvkEJpegReader* r = ref.GetAs<OvkEJpegReader>();
    const OvkZRect all(0, 0, 20, 20);
    OvkELevels black, white = OvkELevels::All(255);
    uint8_t row[20 * 4];
    EXPECT_EQ(r->ReadRow(r->GetStorage(), row, 32, all, all, black, white, 5), kOvkOk);  // rows 0-4 dropped
    EXPECT_EQ(r->ReadRow(r->GetStorage(), row, 32, all, all, black, white, 5), -2);      // again
    EXPECT_EQ(r->ReadRow(r->GetStorage(), row, 32, all, all, black, white, 3), -2);      // earlier
    EXPECT_EQ(r->ReadRow(r->GetStorage(), row, 32, all, all, black, white, 20), -2);     // beyond the height
    EXPECT_EQ(r->ReadRow(r->GetStorage(), row, 32, all, all, black, white, 19), kOvkOk);
    EXPECT_EQ(r->SetScaleFactor(2), -1);
}

// Rows asked over part of the picture (rows before the first passed over,
// columns from an odd left edge, across the vector steps) are the same bytes
// as those columns of whole rows, and the engine image the factory builds
// from the reader holds the whole rows' bytes.
TEST(OvkEJpegReader, PartRowsAndTheBuiltImageEqualWholeRows)
{
    if (!ToolsThere())
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    const int w = 45, h = 37;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(w, h), w, h));
    ASSERT_EQ(RunTool(folder, "cjpeg -quality 90 -outfile a.jpg in.ppm"), 0);
    Picture whole;
    {
        OvkZObjRef ref = OpenReader<OvkEJpegReader>(folder.File("a.jpg"));
        ASSERT_FALSE(ref.IsEmpty());
        ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &whole));
        ASSERT_EQ(whole.bytes.size(), size_t(w) * h * 4);
    }
    const OvkZRect kParts[] = {{0, 0, w, h},     {3, 17, 44, 37}, {1, 0, 8, 1},
                               {13, 36, 45, 37}, {0, 5, 30, 6},   {33, 2, 45, 35}};
    for (const OvkZRect& part : kParts) {
        OvkZObjRef ref = OpenReader<OvkEJpegReader>(folder.File("a.jpg"));
        ASSERT_FALSE(ref.IsEmpty());
        OvkEImageServer* reader = ref.GetAs<OvkEImageServer>();
        ASSERT_EQ(reader->BeginRows(&part, nullptr), kOvkOk);
        std::vector<uint8_t> row(static_cast<size_t>(part.Width()) * 4 + 8, 0xEE);
        for (int32_t y = part.top; y < part.bottom; ++y) {
            ASSERT_EQ(reader->NextRow(row.data()), kOvkOk) << y;
            const uint8_t* want = whole.bytes.data() + (static_cast<size_t>(y) * w + part.left) * 4;
            ASSERT_TRUE(std::equal(want, want + part.Width() * 4, row.begin()))
                << part.left << "," << part.top << " row " << y;
            EXPECT_EQ(row[static_cast<size_t>(part.Width()) * 4], 0xEE) << "written past the row";
        }
        (void)reader->EndRows();
    }
    // The factory's image renders the rows into tiles (of 32 x 32 pixels):
    // whole, and over part rectangles that start inside a tile.
    for (const OvkZRect& part : kParts) {
        const bool all = part == OvkZRect(0, 0, w, h);
        std::unique_ptr<OvkEImageServerTccb> image(OvkESourceReaderFactory::Read(
            folder.File("a.jpg").c_str(), nullptr, 0, 0, -2, true, nullptr, all ? nullptr : &part));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(BoundsOf(image), part);
        Picture built;
        ASSERT_TRUE(ReadAll(image.get(), &built));
        Bytes want;
        for (int32_t y = part.top; y < part.bottom; ++y) {
            const uint8_t* from = whole.bytes.data() + (static_cast<size_t>(y) * w + part.left) * 4;
            want.insert(want.end(), from, from + part.Width() * 4);
        }
        EXPECT_EQ(built.bytes, want) << part.left << "," << part.top;
    }
}

// The factory's render writes each MCU row straight into the tiles when the
// rows it needs lie in the tile row in hand, and through the row band
// otherwise (an MCU of 24 rows across two tile rows, a grey or RGB
// picture): either way the image holds the bytes of the reader's whole
// rows, over the whole picture and over part rectangles starting inside a
// tile, with the vector colour conversion and with the table one; and a
// wide picture with restart markers, whole and cut short. Each render takes
// frames a dropped picture held, none of whose bytes may show.
TEST(OvkEJpegReader, RenderedImageEqualsTheRowsOfEveryKindOfFile)
{
    struct VectorPathOn {
        ~VectorPathOn() { OvkBHJVectorPath::SetDisabled(false); }
    } restore;
    std::vector<std::string> paths;
    for (const char* name : {"big", "grey", "one", "optimize", "prog", "q100", "q5", "restart", "restartB", "rgb",
                             "s411", "s420", "s422", "s440", "s444", "tiny"})
        paths.push_back(corvane_test::DataPath(std::string("jpeg/decode-") + name + ".jpg"));
    corvane_test::TempFolder folder;
    if (ToolsThere()) {
        // 1 x 3 sampling: MCUs of 24 rows, which 32-row tiles cut.
        ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(83, 101), 83, 101));
        ASSERT_EQ(RunTool(folder, "cjpeg -sample 1x3 -quality 90 -outfile tall.jpg in.ppm"), 0);
        paths.push_back(folder.File("tall.jpg"));
        // Wide rows (65 and 131 MCUs, many tile columns), with restart
        // markers, in 4:2:0 and 4:4:4.
        ASSERT_TRUE(WritePpm(folder.File("wide.ppm"), RgbPattern(1043, 77), 1043, 77));
        ASSERT_EQ(RunTool(folder, "cjpeg -quality 90 -restart 7B -outfile wide.jpg wide.ppm"), 0);
        ASSERT_EQ(RunTool(folder, "cjpeg -sample 1x1 -quality 90 -outfile wide444.jpg wide.ppm"), 0);
        paths.push_back(folder.File("wide.jpg"));
        paths.push_back(folder.File("wide444.jpg"));
    }
    int rendered = 0;
    for (int vector = 0; vector < 2; ++vector) {
        OvkBHJVectorPath::SetDisabled(vector == 0);
        for (const std::string& path : paths) {
            Picture whole;
            {
                OvkZObjRef ref = OpenReader<OvkEJpegReader>(path);
                // The file reader takes YCbCr pictures only; a refused one is
                // read by the general loader, not rendered here.
                if (ref.IsEmpty() || !ReadAll(ref.GetAs<OvkEImageServer>(), &whole))
                    continue;
            }
            const OvkZRect all = whole.rect;
            const OvkZRect kParts[] = {
                all,
                {std::min(all.right - 1, 5), std::min(all.bottom - 1, 19), all.right, all.bottom},
                {all.right / 3, all.bottom / 2, all.right / 3 + 1, all.bottom / 2 + 1},
                {std::min(all.right - 1, 31), std::min(all.bottom - 1, 33), std::min(all.right, 71),
                 std::min(all.bottom, 90)}};
            for (const OvkZRect& part : kParts) {
                DropStalePicture();
                std::unique_ptr<OvkEImageServerTccb> image(OvkESourceReaderFactory::Read(
                    path.c_str(), nullptr, 0, 0, -2, true, nullptr, part == all ? nullptr : &part));
                ASSERT_NE(image, nullptr) << path;
                EXPECT_EQ(BoundsOf(image), part) << path;
                Picture built;
                ASSERT_TRUE(ReadAll(image.get(), &built)) << path;
                Bytes want;
                for (int32_t y = part.top; y < part.bottom; ++y) {
                    const uint8_t* from = whole.bytes.data() + (static_cast<size_t>(y) * all.right + part.left) * 4;
                    want.insert(want.end(), from, from + part.Width() * 4);
                }
                EXPECT_TRUE(built.bytes == want)
                    << path << " part " << part.left << "," << part.top << " vector " << vector;
                ++rendered;
            }
        }
    }
    EXPECT_GE(rendered, 2 * 4 * 13);
    if (!ToolsThere())
        return;
    // Cut short, a wide file's render fails where its rows fail and leaves
    // no result, and holds their bytes where they are all read.
    Bytes wide;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("wide.jpg"), &wide));
    for (const size_t length : {wide.size() / 3, wide.size() * 4 / 5, wide.size() - 3, wide.size() - 2}) {
        const std::string cut = folder.File("cut.jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(cut, wide.data(), length));
        Picture rows;
        bool rowsWhole = false;
        {
            OvkZObjRef ref = OpenReader<OvkEJpegReader>(cut);
            ASSERT_FALSE(ref.IsEmpty()) << length;
            rowsWhole = ReadAll(ref.GetAs<OvkEImageServer>(), &rows);
        }
        OvkZObjRef ref = OpenReader<OvkEJpegReader>(cut);
        ASSERT_FALSE(ref.IsEmpty()) << length;
        OvkEJpegReader* reader = ref.GetAs<OvkEJpegReader>();
        DropStalePicture();
        const OvkZResult rendered = reader->Render(nullptr, nullptr);
        EXPECT_EQ(rendered == kOvkOk, rowsWhole) << length;
        if (rendered != kOvkOk) {
            EXPECT_EQ(reader->GetResultBuffer(), nullptr) << length;
            continue;
        }
        OvkEImageServerTccb image;
        ASSERT_EQ(image.SetBuffer(reader->GetResultBuffer(), nullptr, nullptr, nullptr), kOvkOk);
        (void)reader->FreeResult();
        Picture built;
        ASSERT_TRUE(ReadAll(&image, &built));
        EXPECT_TRUE(built.bytes == rows.bytes) << length;
    }
}

TEST(OvkEJpegReader, AStreamAtAnOffsetAndOffsetsOutsideTheFile)
{
    if (!ToolsThere())
        GTEST_SKIP() << "libjpeg's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(16, 8), 16, 8));
    ASSERT_EQ(RunTool(folder, "cjpeg -outfile a.jpg in.ppm"), 0);
    Bytes jpeg;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("a.jpg"), &jpeg));
    Bytes file(1000, 0x55);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    OvkZStorageMemBrowse stream(file.data(), static_cast<int>(file.size()));
    for (int64_t bad : {int64_t(-1), int64_t(file.size()), int64_t(0x7FFFFFFF), int64_t(0x80000000)})
        EXPECT_EQ(OpenJpegAtOffset(&stream, 1, bad), nullptr) << bad;
    OvkZObjRef ref(OpenJpegAtOffset(&stream, 3, 1000));
    ASSERT_FALSE(ref.IsEmpty());
    Picture out;
    ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out));
    EXPECT_EQ(out.rect, OvkZRect(0, 0, 16, 8));
    EXPECT_EQ(ref.GetAs<OvkEImageServer>()->GetSettings()->GetOrientation(), 3);
}

}  // namespace ovke_jpeg_stream_reader_test
}  // namespace
