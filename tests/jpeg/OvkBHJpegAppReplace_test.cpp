// APP-segment replacement: the new Exif in place of the old one or before
// the first table, every segment of a set written in front, APP segments
// stripped; the entropy-coded data stay byte for byte, and exiftool reads
// the new Exif.
#include <gtest/gtest.h>

#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJpegXfer.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"

using namespace jpeg_test;

namespace {
namespace ovkbh_jpeg_app_replace_test {

const int kWidth = 48;
const int kHeight = 40;

// The bytes from the first SOS marker to the end.
std::vector<uint8_t> FromScan(const std::vector<uint8_t>& jpeg)
{
    const size_t sos = FindMarker(jpeg, kOvkBHJSOS);
    return sos == std::string::npos ? std::vector<uint8_t>() : std::vector<uint8_t>(jpeg.begin() + sos, jpeg.end());
}

// The markers before SOS, in order (SOS included).
std::vector<int> Markers(const std::vector<uint8_t>& jpeg)
{
    std::vector<int> list;
    size_t i = 2;
    while (i + 3 < jpeg.size() && jpeg[i] == 0xFF) {
        const int m = jpeg[i + 1];
        list.push_back(m);
        if (m == kOvkBHJSOS)
            break;
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    return list;
}

class AppReplace : public ToolFolderSuite<AppReplace> {
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        ASSERT_TRUE(WritePnm(s_folder->File("pic.ppm"), kWidth, kHeight, 3, MakePicture(kWidth, kHeight, 3)));
        std::string output;
        ASSERT_EQ(InFolder("cjpeg -quality 80 -outfile plain.jpg pic.ppm && "
                           "cjpeg -quality 80 -restart 1 -outfile rst.jpg pic.ppm && "
                           "exiftool -q -o exif.jpg -Make=Old -Orientation#=3 plain.jpg && "
                           "exiftool -q -o new.jpg -Make=Talvorn -Model=T9 plain.jpg",
                           &output),
                  0)
            << output;
    }
    // The set's APP1 made from the Exif of new.jpg.
    static void NewExif(OvkZJpegAppSegments* set)
    {
        const std::vector<uint8_t> jpeg = Jpeg("new");
        OvkZStorageMemBrowse in(jpeg.data(), static_cast<int>(jpeg.size()));
        OvkZTiffExif exif;
        ASSERT_EQ(exif.Read(&in), kOvkOk);
        ASSERT_EQ(set->SetExif(&exif), kOvkOk);
    }
    static std::string Make(const std::vector<uint8_t>& jpeg)
    {
        EXPECT_TRUE(corvane_test::WriteWholeFile(s_folder->File("check.jpg"), jpeg));
        std::string output;
        EXPECT_EQ(corvane_test::RunHostCommand(
                      "exiftool -s3 -Make '" + corvane_test::UnixPath(s_folder->File("check.jpg")) + "'", &output),
                  0);
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    }
};

int32_t Replace(const std::vector<uint8_t>& source, std::vector<uint8_t>* out, const OvkZJpegAppSegments* set,
                bool exifOnly)
{
    OvkZStorageMemBrowse in(source.data(), static_cast<int>(source.size()));
    OvkZStorageMemoryWrite target;
    OvkBHJpegAppReplace replace;
    const int32_t r = exifOnly ? replace.ReplaceExif(&in, &target, set) : replace.ReplaceAppSegments(&in, &target, set);
    out->assign(target.GetData(), target.GetData() + target.GetLength());
    return r;
}

TEST_F(AppReplace, ExifGoesBeforeTheFirstTableAndTheRestIsCopied)
{
    OvkZJpegAppSegments set;
    NewExif(&set);
    const std::vector<uint8_t> source = Jpeg("plain");
    std::vector<uint8_t> out;
    ASSERT_EQ(Replace(source, &out, &set, true), 0);
    const std::vector<int> m = Markers(out);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], kOvkBHJAPP0);
    EXPECT_EQ(m[1], kOvkBHJAPP1);
    EXPECT_EQ(m[2], kOvkBHJDQT);
    // Everything from the first table on is the source's.
    const size_t dqtIn = FindMarker(source, kOvkBHJDQT);
    const size_t dqtOut = FindMarker(out, kOvkBHJDQT);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + dqtOut, out.end()),
              std::vector<uint8_t>(source.begin() + dqtIn, source.end()));
    EXPECT_EQ(Make(out), "Talvorn");
}

TEST_F(AppReplace, OldExifIsReplaced)
{
    OvkZJpegAppSegments set;
    NewExif(&set);
    const std::vector<uint8_t> source = Jpeg("exif");
    std::vector<uint8_t> out;
    ASSERT_EQ(Replace(source, &out, &set, true), 0);
    EXPECT_EQ(FromScan(out), FromScan(source));
    EXPECT_EQ(Make(out), "Talvorn");
    int app1 = 0;
    for (int m : Markers(out))
        app1 += m == kOvkBHJAPP1;
    EXPECT_EQ(app1, 1);
    // A set without an APP1 answers the set's code and writes nothing.
    OvkZJpegAppSegments empty;
    EXPECT_EQ(Replace(source, &out, &empty, true), 1);
    EXPECT_TRUE(out.empty());
}

TEST_F(AppReplace, SegmentsOfTheSetReplaceEveryAppSegment)
{
    OvkZJpegAppSegments set;
    NewExif(&set);
    const char comment[] = "Photoshop 3.0";
    ASSERT_EQ(set.SetSegmentData(13, comment, sizeof(comment)), kOvkOk);
    const std::vector<uint8_t> source = Jpeg("exif");
    std::vector<uint8_t> out;
    ASSERT_EQ(Replace(source, &out, &set, false), 0);
    const std::vector<int> m = Markers(out);
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], kOvkBHJAPP1);
    EXPECT_EQ(m[1], kOvkBHJAPP0 + 13);
    for (size_t i = 2; i < m.size(); ++i)
        EXPECT_TRUE(m[i] < kOvkBHJAPP0 || m[i] > kOvkBHJAPP15) << m[i];
    EXPECT_EQ(FromScan(out), FromScan(source));
    EXPECT_EQ(Make(out), "Talvorn");

    // Stripped: no APP segment is left, the picture decodes the same.
    OvkBHJpegAppReplace strip;
    OvkZStorageMemBrowse in(source.data(), static_cast<int>(source.size()));
    OvkZStorageMemoryWrite target;
    ASSERT_EQ(strip.StripAppSegments(&in, &target), 0);
    const std::vector<uint8_t> stripped(target.GetData(), target.GetData() + target.GetLength());
    for (int marker : Markers(stripped))
        EXPECT_TRUE(marker < kOvkBHJAPP0 || marker > kOvkBHJAPP15) << marker;
    EXPECT_EQ(FromScan(stripped), FromScan(source));
    Buffers buffers;
    const Decoded a = DecodeToBuffer(buffers, stripped);
    const Decoded b = DecodeToBuffer(buffers, source);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.rgb, b.rgb);
}

TEST_F(AppReplace, RefusedStreams)
{
    std::vector<uint8_t> out;
    // A restart interval segment is not one the replacement copies.
    EXPECT_EQ(Replace(Jpeg("rst"), &out, nullptr, false), -1);
    // No SOI: -1, the set's segments are still written.
    OvkZJpegAppSegments set;
    NewExif(&set);
    const std::vector<uint8_t> junk(300, 0x20);
    EXPECT_EQ(Replace(junk, &out, &set, false), -1);
    EXPECT_EQ(Replace(junk, &out, &set, true), -1);
    // Cut short: a failure, never a success.
    const std::vector<uint8_t> source = Jpeg("plain");
    const std::vector<uint8_t> cut(source.begin(), source.begin() + 40);
    EXPECT_NE(Replace(cut, &out, &set, false), 0);
    for (const std::vector<uint8_t>& bad : corvane_test::MakeMutationCorpus(source, 20, 40))
        (void)Replace(bad, &out, &set, true);
}

}  // namespace ovkbh_jpeg_app_replace_test
}  // namespace
