// The JPEG tools: thumbnail boxes and the byte-budget search, decoding into
// image buffers, Exif and JFXX thumbnails, the lossless turn against
// jpegtran and exiftool (sizes, trimming refused, Exif orientation, the
// renewed thumbnail) and the encoding operations' refusals.
#include <gtest/gtest.h>

#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJpegTools.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTiffExif.h"

using namespace jpeg_test;

namespace {
namespace ovkbh_jpeg_tools_test {

// With 2x2 sampling an MCU covers 16 x 16 pixels. Neither side is a multiple of 16 (1000 = 62 * 16
// + 8, 750 = 46 * 16 + 14), so each lossless turn has a partial edge to trim. Round sizes would
// leave the trimming untested.
const int kBigWidth = 1000;
const int kBigHeight = 750;

// Copies the written bytes, so the result stays valid after the stream is gone.
std::vector<uint8_t> Bytes(OvkZStorageMemoryWrite& m)
{
    return std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetLength());
}

// Fixture for the tools tests. The source files are made once for the suite by cjpeg, exiftool and
// jpegtran, and each test loads the ones it needs by name through Jpeg().
class JpegTools : public ToolFolderSuite<JpegTools> {
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        ASSERT_TRUE(
            WritePnm(s_folder->File("big.ppm"), kBigWidth, kBigHeight, 3, MakePicture(kBigWidth, kBigHeight, 3)));
        ASSERT_TRUE(WritePnm(s_folder->File("small.ppm"), 40, 30, 3, MakePicture(40, 30, 3, 99)));
        // Order matters, as later commands read files made by earlier ones: plain.jpg and
        // thumb.jpg must exist before exiftool derives big.jpg, eight.jpg and small.jpg from them.
        // The # after Orientation makes exiftool take the raw number, and <= loads the tag's value
        // from a file.
        std::string script = "cjpeg -quality 85 -sample 2x2 -outfile plain.jpg big.ppm && "
                             "cjpeg -quality 90 -outfile thumb.jpg small.ppm && "
                             "cjpeg -grayscale -outfile grey.jpg small.ppm && "
                             "exiftool -q -o big.jpg -Make=Talvorn -Model=T1 '-DateTimeOriginal=2024:05:06 07:08:09' "
                             "-Orientation#=1 '-ThumbnailImage<=thumb.jpg' plain.jpg && "
                             "exiftool -q -o eight.jpg -Orientation#=8 plain.jpg && "
                             "exiftool -q -o small.jpg -Orientation#=6 '-ThumbnailImage<=thumb.jpg' thumb.jpg && ";
        // The jpegtran references come from plain.jpg, not big.jpg. exiftool changes only
        // metadata, so both hold the same coefficients and the decoded pixels can be compared
        // exactly.
        for (int a : {90, 180, 270})
            script += "jpegtran -rotate " + std::to_string(a) + " -trim -outfile big_" + std::to_string(a) +
                      ".jpg plain.jpg && ";
        // Each piece ends in "&& ", so the chain needs a last command. As the links are &&, any
        // failing tool makes the whole script fail.
        script += "true";
        std::string output;
        ASSERT_EQ(InFolder(script, &output), 0) << output;
    }
    // exiftool's values of tags of a stream, one per line.
    static std::string Tags(const std::vector<uint8_t>& jpeg, const std::string& tags)
    {
        // -n prints raw numbers (orientation 1 instead of its text), -s3 prints values without tag
        // names, and -f prints a placeholder for a missing tag. A lost tag therefore changes its
        // own line and does not shift the ones after it.
        EXPECT_TRUE(corvane_test::WriteWholeFile(s_folder->File("tags.jpg"), jpeg));
        std::string output;
        EXPECT_EQ(corvane_test::RunHostCommand("exiftool -n -s3 -f " + tags + " '" +
                                                   corvane_test::UnixPath(s_folder->File("tags.jpg")) + "'",
                                               &output),
                  0);
        return output;
    }
    // An image buffer holding the picture.
    OvkZTccb* Image(int w, int h, uint32_t seed = 7)
    {
        const std::vector<uint8_t> rgb = MakePicture(w, h, 3, seed);
        std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
        // MakePicture gives R, G, B and the image buffer takes B, G, R, A, so the first and third
        // bytes swap places. Alpha is 255, fully opaque.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            bgra[i * 4] = rgb[i * 3 + 2];
            bgra[i * 4 + 1] = rgb[i * 3 + 1];
            bgra[i * 4 + 2] = rgb[i * 3];
            bgra[i * 4 + 3] = 255;
        }
        OvkZTccb* b = m_buffers.section->CreateTccb(4, "\0\0\0\0", 4);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), bgra.data(), OvkZArraySize(w, h)), kOvkOk);
        return b;
    }

    // Not static, so each test gets its own set of buffers, while the files in the folder are
    // shared by the suite.
    Buffers m_buffers;
};

TEST_F(JpegTools, ThumbnailsFitTheDefaultBoxAndAreNeverEnlarged)
{
    // Source size, then the expected thumbnail size.
    struct Case {
        int w, h, tw, th;
    };
    // The default box is 200 x 150 and stands upright for upright pictures. 640 x 480 shrinks by
    // 200 / 640 = 0.3125, which gives 200 x 150. 300 x 300 is held by the short side of the box,
    // 150. 100 x 80 fits already and keeps its size.
    const Case kCases[] = {{640, 480, 200, 150}, {480, 640, 150, 200}, {100, 80, 100, 80}, {300, 300, 150, 150}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        OvkZTypedBuffer<uint8_t> block;
        // The null pointer stands where a box could be passed, which selects the default one. The
        // 0 before it is the angle.
        ASSERT_EQ(OvkBHJpegTools::MakeThumbnailBlock(Image(c.w, c.h), &block, 0, nullptr, 0, 0, 0, true, false), 0);
        const std::vector<uint8_t> jpeg(block.GetData(), block.GetData() + block.GetCount());
        const Decoded d = DecodeToBuffer(m_buffers, jpeg);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.tw);
        EXPECT_EQ(d.height, c.th);
    }
    // A turned thumbnail: the box applies before the turn.
    OvkZTypedBuffer<uint8_t> block;
    // 640 x 480 first becomes 200 x 150, and the quarter turn then swaps the sides to 150 x 200.
    ASSERT_EQ(OvkBHJpegTools::MakeThumbnailBlock(Image(640, 480), &block, 90, nullptr, 0, 0, 0, true, false), 0);
    const Decoded d = DecodeToBuffer(m_buffers,
                                     std::vector<uint8_t>(block.GetData(), block.GetData() + block.GetCount()));
    EXPECT_EQ(d.width, 150);
    EXPECT_EQ(d.height, 200);
    // Only quarter turns are possible, so 45 degrees is refused.
    EXPECT_EQ(OvkBHJpegTools::MakeThumbnailBlock(Image(64, 48), &block, 45, nullptr, 0, 0, 0, true, false), -1);
}

TEST_F(JpegTools, ByteBudgetSearch)
{
    OvkZTccb* image = Image(320, 240);
    // The box equals the picture's size, so nothing is scaled. That is what lets the search's
    // output be compared byte for byte with a plain encoding at the same quality.
    const OvkBHJSize box{320, 240};
    // The reference: the whole stream at one fixed quality.
    auto at = [&](int q) {
        OvkZStorageMemoryWrite m;
        EXPECT_EQ(OvkBHJpegTools::EncodeAtQuality(image, &m, q, true, false), 0);
        return Bytes(m);
    };
    // Runs the search into a fresh stream, hands the result code back through the pointer and
    // returns what was written, which is empty after a refusal.
    auto search = [&](int budget, int lowest, int highest, int16_t* code) {
        OvkZStorageMemoryWrite m;
        *code = OvkBHJpegTools::MakeThumbnailToStorage(image, &m, 0, &box, budget, lowest, highest, true, false);
        return Bytes(m);
    };
    int16_t code = 0;
    // A budget that quality 70 meets exactly stops the search there.
    const std::vector<uint8_t> q70 = at(70);
    // The budget is inclusive: a stream of exactly that many bytes is accepted. With one byte
    // less, quality 70 would no longer fit.
    EXPECT_EQ(search(static_cast<int>(q70.size()), 61, 90, &code), q70);
    EXPECT_EQ(code, 0);
    // Budgets between: the stream stays within, and one quality more would not.
    for (int q : {64, 75, 83}) {
        // The 17 extra bytes keep the budget from being met exactly at q, while quality q itself
        // still fits, so an answer within 61 to 90 must exist.
        const int budget = static_cast<int>(at(q).size()) + 17;
        const std::vector<uint8_t> got = search(budget, 61, 90, &code);
        EXPECT_EQ(code, 0);
        EXPECT_LE(static_cast<int>(got.size()), budget) << q;
        EXPECT_GT(got.size(), 0u);
    }
    // Not reachable from 61 on: -2, nothing written.
    EXPECT_TRUE(search(static_cast<int>(at(61).size()) - 1, 61, 90, &code).empty());
    // The budget was one byte less than quality 61 needs, and 61 is the lowest quality allowed.
    EXPECT_EQ(code, -2);
    // The highest quality is never tried: 1 and 2 try quality 1 alone.
    EXPECT_EQ(search(1 << 30, 1, 2, &code), at(1));
    // An empty range is refused.
    EXPECT_TRUE(search(100000, 50, 50, &code).empty());
    EXPECT_EQ(code, -2);
}

// The refusal codes differ by cause: -1 for a missing target or a quality outside the range, -2
// for a sampling or a later setting that the encoder does not accept.
TEST_F(JpegTools, EncodingOperationsRefuseWhatTheyCannotWrite)
{
    OvkZTccb* image = Image(32, 24);
    OvkZStorageMemoryWrite m;
    EXPECT_EQ(OvkBHJpegTools::EncodeAtQuality(image, nullptr, 75, true, false), -1);
    // Quality ends at 100, so 101 is the first value above the range.
    EXPECT_EQ(OvkBHJpegTools::EncodeAtQuality(image, &m, 101, true, false), -1);
    EXPECT_EQ(OvkBHJpegTools::EncodeTccbToStorage(image, nullptr, 80, kOvkBHJSampling420, nullptr, nullptr, 1, 0, true,
                                                  false),
              -1);
    EXPECT_EQ(
        OvkBHJpegTools::EncodeTccbToStorage(image, &m, -1, kOvkBHJSampling420, nullptr, nullptr, 1, 0, true, false),
        -1);
    EXPECT_EQ(
        OvkBHJpegTools::EncodeTccbToStorage(image, &m, 80, kOvkBHJSamplingBare422, nullptr, nullptr, 1, 0, true, false),
        -2);
    // The seventh argument is refused at 3, while other calls in this test pass 1 and 2.
    EXPECT_EQ(
        OvkBHJpegTools::EncodeTccbToStorage(image, &m, 80, kOvkBHJSampling420, nullptr, nullptr, 3, 0, true, false),
        -2);
    EXPECT_EQ(
        OvkBHJpegTools::EncodeTccbToStorage(image, &m, 80, kOvkBHJSampling420, nullptr, nullptr, 1, -1, true, false),
        -2);
    // Five refused calls were given this stream. Its length is still 0, so the arguments are
    // checked before any byte goes out. The successful call below also depends on it starting
    // empty.
    EXPECT_EQ(m.GetLength(), 0);
    OvkBHJQuantTables request;
    ASSERT_TRUE(request.Init(85));
    // The target is checked here too, although the tables are valid.
    EXPECT_EQ(OvkBHJpegTools::EncodeTccbWithAppData(image, nullptr, request, kOvkBHJSampling444, nullptr, nullptr, 2, 0,
                                                    true, false),
              -1);
    ASSERT_EQ(OvkBHJpegTools::EncodeTccbWithAppData(image, &m, request, kOvkBHJSampling444, nullptr, nullptr, 2, 1,
                                                    true, false),
              0);
    const Decoded d = DecodeToBuffer(m_buffers, Bytes(m));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.width, 32);
}

// The last argument of both decoding calls chooses the scale: false gives the full size, true one
// eighth.
TEST_F(JpegTools, DecodingIntoImageBuffers)
{
    const std::vector<uint8_t> big = Jpeg("big");
    OvkZTccb* full = m_buffers.Create();
    ASSERT_EQ(OvkBHJpegTools::DecodeMemoryToTccb(big.data(), static_cast<int32_t>(big.size()), full, false), 0);
    EXPECT_EQ(full->GetRect().right, kBigWidth);
    EXPECT_EQ(full->GetRect().bottom, kBigHeight);
    OvkZTccb* eighth = m_buffers.Create();
    OvkZStorageMemBrowse in(big.data(), static_cast<int>(big.size()));
    ASSERT_EQ(OvkBHJpegTools::DecodeStorageToTccb(&in, eighth, true), 0);
    // Whole MCUs of one-eighth samples.
    EXPECT_GE(eighth->GetRect().right, (kBigWidth + 7) / 8);
    // A 16-pixel MCU shrinks to 2 samples, and 1000 pixels need 63 MCUs, so the width may reach
    // 126. The lower bound is 1000 / 8 = 125. The buffer may thus be slightly wider than the exact
    // eighth.
    EXPECT_LE(eighth->GetRect().right, (kBigWidth + 15) / 16 * 2);
    // Grey pictures and damaged streams fail.
    const std::vector<uint8_t> grey = Jpeg("grey");
    EXPECT_EQ(OvkBHJpegTools::DecodeMemoryToTccb(grey.data(), static_cast<int32_t>(grey.size()), full, false), -1);
    OvkZStorageMemBrowse greyIn(grey.data(), static_cast<int>(grey.size()));
    // grey.jpg comes straight from cjpeg and holds neither an Exif nor a JFXX thumbnail, so there
    // is nothing to decode.
    EXPECT_EQ(OvkBHJpegTools::DecodeExifThumbnail(&greyIn, nullptr, nullptr), -1);
    // The first 100 bytes end within the headers, before any picture data.
    EXPECT_EQ(OvkBHJpegTools::DecodeMemoryToTccb(big.data(), 100, full, false), -1);
    EXPECT_EQ(OvkBHJpegTools::DecodeMemoryToTccb(nullptr, 100, full, false), -1);
}

TEST_F(JpegTools, ExifAndJfxxThumbnailsDecode)
{
    // exiftool embeds the bytes of thumb.jpg as they are, so decoding the embedded thumbnail must
    // give the same pixels as decoding the file itself.
    const Decoded reference = DecodeToBuffer(m_buffers, Jpeg("thumb"));
    ASSERT_TRUE(reference.ok);
    const std::vector<uint8_t> big = Jpeg("big");
    OvkZStorageMemBrowse in(big.data(), static_cast<int>(big.size()));
    OvkZTccb* t = m_buffers.Create();
    OvkBHJSize size;
    ASSERT_EQ(OvkBHJpegTools::DecodeExifThumbnail(&in, t, &size), 0);
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 30);
    EXPECT_EQ(ReadRgb(t, 40, 30), reference.rgb);
    // A bound on the side: the 40 x 30 thumbnail is decoded within 40 (the
    // same pixels) and refused within 39, before anything is written.
    struct Bound {
        int32_t largest;
        int16_t code;
    };
    // 30 is the thumbnail's height, yet it is refused: the bound applies to the longer side, 40.
    // The value 40 itself is still allowed.
    for (const Bound& b : {Bound{40, 0}, Bound{1024, 0}, Bound{39, -1}, Bound{30, -1}}) {
        SCOPED_TRACE(b.largest);
        // A new stream for each bound, so no call depends on where the one before left the
        // position.
        OvkZStorageMemBrowse bounded(big.data(), static_cast<int>(big.size()));
        OvkZTccb* within = m_buffers.Create();
        ASSERT_EQ(OvkBHJpegTools::DecodeExifThumbnail(&bounded, within, nullptr, b.largest), b.code);
        if (b.code == 0)
            EXPECT_EQ(ReadRgb(within, 40, 30), reference.rgb);
        else
            EXPECT_TRUE(within->GetRect().IsEmpty());
    }

    // A JFIF file of ours with the same picture as its JFXX thumbnail.
    const std::vector<uint8_t> thumb = Jpeg("thumb");
    OvkBHJThumbnailBlock block;
    // The block points into thumb and holds no copy at this point, so thumb must stay alive and
    // unchanged until the encoding call returns.
    block.data = thumb.data();
    block.length = static_cast<int32_t>(thumb.size());
    OvkZStorageMemoryWrite jfif;
    ASSERT_EQ(OvkBHJpegTools::EncodeTccbToStorage(Image(64, 48), &jfif, 80, kOvkBHJSampling420, nullptr, &block, 1, 0,
                                                  true, false),
              0);
    // Not const, because the extension code is patched in place further down.
    std::vector<uint8_t> bytes = Bytes(jfif);
    OvkZStorageMemBrowse jin(bytes.data(), static_cast<int>(bytes.size()));
    OvkZTccb* j = m_buffers.Create();
    // Reset, so that the 40 x 30 left from the Exif thumbnail cannot satisfy the checks below.
    size = OvkBHJSize();
    ASSERT_EQ(OvkBHJpegTools::DecodeExifThumbnail(&jin, j, &size), 0);
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(ReadRgb(j, 40, 30), reference.rgb);
    // Extension codes 0x11 and 0x13 (palette, RGB) are not decoded.
    const size_t jfxx = FindMarker(bytes, kOvkBHJAPP0, FindMarker(bytes, kOvkBHJAPP0) + 2);
    ASSERT_NE(jfxx, std::string::npos);
    // The JFXX segment starts with a 2-byte marker, a 2-byte length and the 5 bytes "JFXX" with
    // its zero, so the extension code is at offset 9. 0x10 means a thumbnail stored as JPEG.
    ASSERT_EQ(bytes[jfxx + 9], 0x10);
    for (uint8_t code : {0x11, 0x13}) {
        bytes[jfxx + 9] = code;
        OvkZStorageMemBrowse other(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(OvkBHJpegTools::DecodeExifThumbnail(&other, nullptr, nullptr), -1);
    }
}

TEST_F(JpegTools, RotateLosslessMatchesJpegtranAndRebuildsTheExif)
{
    const std::vector<uint8_t> big = Jpeg("big");
    struct Case {
        int angle, w, h;
    };
    // The edges that cannot be turned are the partial MCUs at the right and bottom: 1000 is cut to
    // 992 and 750 to 736. A turn by 90 loses only the bottom (736 x 1000), 270 only the right edge
    // (750 x 992), and 180 loses both.
    const Case kCases[] = {{90, 736, 1000}, {180, 992, 736}, {270, 750, 992}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.angle);
        OvkZStorageMemBrowse in(big.data(), static_cast<int>(big.size()));
        OvkZStorageMemoryWrite out;
        OvkBHJSize turned, unturned;
        // Trimming not allowed: 1, both sizes, nothing written.
        ASSERT_EQ(
            OvkBHJpegTools::RotateLossless(&in, &out, c.angle, nullptr, false, &turned, &unturned, false, false, 0), 1);
        // The sizes are filled in even though the call stopped with 1: the turned one already
        // trimmed, the unturned one as in the source.
        EXPECT_EQ(turned.width, c.w);
        EXPECT_EQ(turned.height, c.h);
        EXPECT_EQ(unturned.width, kBigWidth);
        EXPECT_EQ(unturned.height, kBigHeight);
        EXPECT_EQ(out.GetLength(), 0);
        // Cleared, so the checks after the second call see its values and not those of the refused
        // one. The second call uses the same input stream without a seek, so a refusal must leave
        // it usable.
        turned = unturned = OvkBHJSize();
        ASSERT_EQ(
            OvkBHJpegTools::RotateLossless(&in, &out, c.angle, nullptr, true, &turned, &unturned, false, false, 0), 0);
        EXPECT_EQ(turned.width, c.w);
        EXPECT_EQ(turned.height, c.h);
        const Decoded mine = DecodeToBuffer(m_buffers, Bytes(out));
        const Decoded peer = DecodeToBuffer(m_buffers, Jpeg("big_" + std::to_string(c.angle)));
        ASSERT_TRUE(mine.ok && peer.ok);
        ASSERT_EQ(mine.width, peer.width);
        ASSERT_EQ(mine.height, peer.height);
        // A lossless turn only rearranges coefficients, so even a difference of 1 in one sample
        // would be an error. The sizes are asserted first because the comparison runs over the
        // width and height of mine.
        EXPECT_EQ(Compare(mine.rgb, mine.width, peer.rgb, peer.width, mine.width, mine.height).maximum, 0);
        // The rebuilt Exif: orientation 1, the new pixel size, the maker's
        // tags and the date kept.
        EXPECT_EQ(Tags(Bytes(out), "-Orientation -ExifImageWidth -ExifImageHeight -Make -Model -DateTimeOriginal"),
                  "1\n" + std::to_string(c.w) + "\n" + std::to_string(c.h) + "\nTalvorn\nT1\n2024:05:06 07:08:09\n");
    }
    // Onto the stream being read: refused.
    OvkZStorageMemoryWrite self;
    // Write takes the byte count through a pointer, hence the variable.
    int n = static_cast<int>(big.size());
    ASSERT_EQ(self.Write(big.data(), &n), kOvkOk);
    (void)self.SeekTo(0, kOvkSeekStart);
    // Source and target are the same object, so writing the result would overwrite the data still
    // to be read. The length check after it shows that nothing was appended or cut.
    EXPECT_EQ(OvkBHJpegTools::RotateLossless(&self, &self, 90, nullptr, true, nullptr, nullptr, false, false, 0), -1);
    EXPECT_EQ(self.GetLength(), static_cast<int>(big.size()));
}

TEST_F(JpegTools, RotateLosslessFollowsTheExifOrientation)
{
    const std::vector<uint8_t> eight = Jpeg("eight");  // orientation 8: turned -90
    OvkZStorageMemBrowse in(eight.data(), static_cast<int>(eight.size()));
    OvkZStorageMemoryWrite out;
    // The requested 90 and the orientation's -90 add up to no turn at all. Code 2 reports that,
    // and nothing is written.
    EXPECT_EQ(OvkBHJpegTools::RotateLossless(&in, &out, 90, nullptr, true, nullptr, nullptr, true, false, 0), 2);
    EXPECT_EQ(out.GetLength(), 0);
    OvkBHJSize turned;
    // With angle 0 the orientation alone decides. -90 is the same turn as 270, hence the same 750
    // x 992 as in the test above.
    ASSERT_EQ(OvkBHJpegTools::RotateLossless(&in, &out, 0, nullptr, true, &turned, nullptr, true, false, 0), 0);
    EXPECT_EQ(turned.width, 750);
    EXPECT_EQ(turned.height, 992);
    // The pixels are upright now, so the tag must go back to 1. Left at 8, it would make viewers
    // turn the picture a second time.
    EXPECT_EQ(Tags(Bytes(out), "-Orientation"), "1\n");
    // Without the flag the orientation is not read; other angles are refused.
    OvkZStorageMemoryWrite none;
    // The file still says orientation 8, but with the eighth argument false only the angle 0
    // counts, which again means no turn.
    EXPECT_EQ(OvkBHJpegTools::RotateLossless(&in, &none, 0, nullptr, true, nullptr, nullptr, false, false, 0), 2);
    EXPECT_EQ(OvkBHJpegTools::RotateLossless(&in, &none, 45, nullptr, true, nullptr, nullptr, false, false, 0), -1);
    // The ninth argument asks for a renewed thumbnail. Here no image buffer is passed and
    // eight.jpg carries no thumbnail, and the answer is -100.
    EXPECT_EQ(OvkBHJpegTools::RotateLossless(&in, &none, 90, nullptr, true, nullptr, nullptr, false, true, 0), -100);
}

TEST_F(JpegTools, RotateLosslessRenewsTheThumbnail)
{
    const std::vector<uint8_t> big = Jpeg("big");
    // Both ways of renewing the thumbnail must give the same size and the same direction of the
    // colours.
    for (int32_t flags : {int32_t(kOvkBHJThumbKeepBox), int32_t(kOvkBHJThumbKeepBox | kOvkBHJThumbFromPicture)}) {
        SCOPED_TRACE(flags);
        OvkZStorageMemBrowse in(big.data(), static_cast<int>(big.size()));
        OvkZStorageMemoryWrite out;
        OvkZTccb* image = m_buffers.Create();
        ASSERT_EQ(OvkBHJpegTools::RotateLossless(&in, &out, 90, image, true, nullptr, nullptr, false, true, flags), 0);
        const std::vector<uint8_t> bytes = Bytes(out);
        OvkZStorageMemBrowse turned(bytes.data(), static_cast<int>(bytes.size()));
        OvkZTccb* t = m_buffers.Create();
        OvkBHJSize size;
        ASSERT_EQ(OvkBHJpegTools::DecodeExifThumbnail(&turned, t, &size), 0);
        // The old thumbnail is 40 x 30, so a quarter turn gives 30 x 40.
        EXPECT_EQ(size.width, 30);
        EXPECT_EQ(size.height, 40);
        // Turned clockwise as the picture: red grew left to right in the
        // source and now grows downward; green grew downward and now falls
        // left to right.
        const std::vector<uint8_t> rgb = ReadRgb(t, 30, 40);
        // Average of channel c over a rectangle whose right and bottom ends are excluded. The 30
        // in the index is the width of the turned thumbnail. Averages over areas tolerate the
        // small pixel differences of a new encoding.
        auto mean = [&](int x0, int y0, int x1, int y1, int c) {
            long sum = 0, n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++n)
                    sum += rgb[(static_cast<size_t>(y) * 30 + x) * 3 + c];
            return static_cast<double>(sum) / n;
        };
        // Red: the top ten rows must be darker than the bottom ten. An unturned thumbnail, or one
        // turned the wrong way, would not show this.
        EXPECT_LT(mean(0, 0, 30, 10, 0), mean(0, 30, 30, 40, 0));
        // Green: the left eight columns against the right eight, 22 to 29.
        EXPECT_GT(mean(0, 0, 8, 40, 1), mean(22, 0, 30, 40, 1));
    }
}

// A frame header claiming a size its data cannot hold (a few kilobytes for
// 65,535 x 32,767 pixels) is refused at once instead of being turned as
// empty blocks.
TEST_F(JpegTools, RotateLosslessRefusesAFrameItsDataCannotHold)
{
    std::vector<uint8_t> bytes = Jpeg("small");
    // The picture's own frame is the last one (an Exif thumbnail's comes
    // before it).
    size_t sof = FindMarker(bytes, kOvkBHJSOF0);
    ASSERT_NE(sof, std::string::npos);
    // Each search starts two bytes after the last hit, just past that marker, so the loop moves on
    // and sof ends at the last frame header.
    for (size_t next = sof; next != std::string::npos; next = FindMarker(bytes, kOvkBHJSOF0, next + 2))
        sof = next;
    // Marker, length, precision, then height and width, big-endian.
    bytes[sof + 5] = 0x7F;
    // Marker, length and precision take 2 + 2 + 1 bytes, so the height is at offsets 5 and 6 and
    // the width at 7 and 8.
    bytes[sof + 6] = 0xFF;
    bytes[sof + 7] = 0xFF;
    bytes[sof + 8] = 0xFF;
    OvkZStorageMemBrowse in(bytes.data(), static_cast<int>(bytes.size()));
    OvkZStorageMemoryWrite out;
    // The angle is valid, trimming is allowed and no thumbnail is asked for, so none of the
    // refusals tested above applies. The impossible frame has its own code, -7.
    EXPECT_EQ(OvkBHJpegTools::RotateLossless(&in, &out, 90, nullptr, true, nullptr, nullptr, false, false, 0), -7);
    EXPECT_EQ(out.GetLength(), 0);
}

// Most result codes are ignored, as a damaged file may fail or succeed. What counts is that each
// call returns and that a turn reported as done gives a readable JPEG.
TEST_F(JpegTools, DamagedFilesFailWithoutHarm)
{
    const std::vector<uint8_t> good = Jpeg("small");
    // Counts the damaged files that could still be turned.
    int turned = 0;
    for (const std::vector<uint8_t>& bad : corvane_test::MakeMutationCorpus(good, 30, 60)) {
        // One buffer serves all three calls, so each must also cope with what the one before left
        // in it.
        OvkZTccb* b = m_buffers.Create();
        (void)OvkBHJpegTools::DecodeMemoryToTccb(bad.data(), static_cast<int32_t>(bad.size()), b, false);
        OvkZStorageMemBrowse in(bad.data(), static_cast<int>(bad.size()));
        OvkBHJSize size;
        (void)OvkBHJpegTools::DecodeExifThumbnail(&in, b, &size);
        (void)in.SeekTo(0, kOvkSeekStart);
        OvkZStorageMemoryWrite out;
        // The stream was set back to its start first, because reading the thumbnail moves the
        // position. Orientation, thumbnail renewal and trimming are all switched on, to reach as
        // much of the code as possible.
        const int16_t r = OvkBHJpegTools::RotateLossless(&in, &out, 90, b, true, nullptr, nullptr, true, true,
                                                         kOvkBHJThumbKeepBox);
        if (r == 0) {
            ++turned;
            OpenJpeg j(Bytes(out));
            EXPECT_TRUE(j.headerRead);
        }
        (void)m_buffers.section->DeleteTccb(b);
    }
    // If every file were refused, the header check above would never run and the test would prove
    // little.
    EXPECT_GT(turned, 0);
}

}  // namespace ovkbh_jpeg_tools_test
}  // namespace
