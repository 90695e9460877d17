// The transcoder against jpegtran: quarter and half turns of cjpeg files of
// every sampling layout, with restart intervals and 16-bit quantisation
// tables, decode to exactly the pixels of jpegtran -rotate N -trim; the
// segment layout of turned files; decoding through the transcoder; a
// failed Exif rewrite fails the transfer; a file turned onto itself is
// replaced only when complete; damaged input.
#include <gtest/gtest.h>

#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJpegXfer.h"
#include "OvkZStorage.h"

using namespace jpeg_test;

namespace {
namespace ovkbh_jpeg_xfer_test {

// name is the stem of the files the setup script writes, so s420 stands for s420.jpg and its peers
// s420_90.jpg, s420_180.jpg and s420_270.jpg.
struct Layout {
    const char* name;
    const char* options;  // cjpeg options
};

// A plain number after -restart counts MCU rows, a number with B counts MCUs. rstB names no
// sampling and so gets cjpeg's default for colour, 2x2. A new row here is picked up by the setup
// script and by the jpegtran comparison without further changes.
const Layout kLayouts[] = {
    {"s420", "-sample 2x2"}, {"s422", "-sample 2x1"}, {"s440", "-sample 1x2"},
    {"s444", "-sample 1x1"}, {"grey", "-grayscale"},  {"rst1", "-sample 2x2 -restart 1"},
    {"rstB", "-restart 2B"}, {"s411", "-sample 4x1"},
};

const int kAngles[] = {90, 180, 270};
// Neither side is a multiple of 8, so trimming has a partial MCU to drop in whichever layout is
// used: with 16x16 MCUs, 83 is five MCUs and 3 pixels, 61 is three MCUs and 13 pixels.
const int kWidth = 83;
const int kHeight = 61;

// Any angle other than 90 and 180 counts as 270, so callers must keep to the values of kAngles.
int KindOf(int angle)
{
    return angle == 90 ? kOvkBHJXferRotate90 : angle == 180 ? kOvkBHJXferRotate180 : kOvkBHJXferRotate270;
}

std::vector<uint8_t> Bytes(OvkZStorageMemoryWrite& m)
{
    // A copy, so the result stays valid after the storage object is gone.
    return std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetLength());
}

// Turns the bytes through the storage transcoder; empty on failure.
std::vector<uint8_t> Turn(const std::vector<uint8_t>& jpeg, int kind, bool* ok = nullptr,
                          const OvkBHJThumbnailBlock* thumbnail = nullptr, bool replace = false)
{
    // The storages are declared before the transcoder and so are destroyed after it.
    OvkZStorageMemBrowse in(jpeg.data(), static_cast<int>(jpeg.size()));
    OvkZStorageMemoryWrite out;
    OvkBHJpegXferStorage xfer;
    // EXPECT, not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(xfer.Open(&in));
    OvkBHJDummyWriter dummy;
    // The third argument asks for re-encoding; without it nothing would reach out. The writer
    // merely fills the place of a receiver for the decoded picture, which is not looked at here.
    const bool done = xfer.Transfer(&dummy, nullptr, true, &out, kind, thumbnail, replace);
    EXPECT_TRUE(xfer.Close());
    if (ok != nullptr)
        *ok = done;
    // Bytes written before a failure are dropped, so a caller can't mistake a partial stream for a
    // result.
    return done ? Bytes(out) : std::vector<uint8_t>();
}

// The markers of a stream up to SOS, in order.
std::vector<int> Markers(const std::vector<uint8_t>& jpeg)
{
    std::vector<int> list;
    // The first segment starts right after the two bytes of SOI.
    size_t i = 2;
    list.push_back(jpeg.size() > 1 ? jpeg[1] : 0);
    while (i + 3 < jpeg.size() && jpeg[i] == 0xFF) {
        const int m = jpeg[i + 1];
        list.push_back(m);
        // SOS is listed before the loop ends, so it is the last element for a complete header.
        // Entropy-coded data follows it, which can't be walked by segment lengths.
        if (m == kOvkBHJSOS)
            break;
        // The length field counts its own two bytes but not the marker, hence the extra 2: a DRI
        // segment of length 4 moves i on by 6.
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    return list;
}

// A copy whose DQT segments hold 16-bit tables with the same values.
std::vector<uint8_t> WidenQuantTables(const std::vector<uint8_t>& jpeg)
{
    // SOI has no length field, so it is copied before the walk over the segments.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t i = 2;
    while (i + 3 < jpeg.size()) {
        const int m = jpeg[i + 1];
        const size_t length = static_cast<size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (m == kOvkBHJSOS)
            break;
        if (m != kOvkBHJDQT) {
            out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + i + 2 + length);
        } else {
            std::vector<uint8_t> data;
            // An 8-bit table takes 65 bytes, one for precision and number and 64 for the values,
            // and a segment may hold several. The input must have 8-bit tables, as the step would
            // be wrong for wider ones.
            for (size_t at = i + 4; at < i + 2 + length; at += 65) {
                // The high nibble 1 marks 16-bit entries, the low nibble keeps the table number:
                // 0x01 becomes 0x11. The values are big-endian, so 16 is stored as 00 10.
                data.push_back(static_cast<uint8_t>(0x10 | (jpeg[at] & 15)));
                for (int k = 0; k < 64; ++k) {
                    data.push_back(0);
                    data.push_back(jpeg[at + 1 + k]);
                }
            }
            out.push_back(0xFF);
            out.push_back(kOvkBHJDQT);
            // The length covers itself too. One widened table has 129 bytes and gives 131, or 00
            // 83; two have 258 and give 260, or 01 04.
            out.push_back(static_cast<uint8_t>((data.size() + 2) >> 8));
            out.push_back(static_cast<uint8_t>(data.size() + 2));
            out.insert(out.end(), data.begin(), data.end());
        }
        i += 2 + length;
    }
    // From SOS on the stream is kept byte for byte, since the coefficients don't depend on how the
    // table values are stored.
    out.insert(out.end(), jpeg.begin() + i, jpeg.end());
    return out;
}

// The files are made once for the whole suite and shared by its tests, so a test that changes a
// file must work on one of its own, as self.jpg does.
class XferFiles : public ToolFolderSuite<XferFiles> {
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        ASSERT_TRUE(WritePnm(s_folder->File("pic.ppm"), kWidth, kHeight, 3, MakePicture(kWidth, kHeight, 3)));
        std::string script;
        for (const Layout& l : kLayouts) {
            const std::string n = l.name;
            // The commands are joined by &&, so the first one that fails ends the script and gives
            // it a failing exit code. Each jpegtran call needs the JPEG made just before it.
            script += "cjpeg -quality 85 " + std::string(l.options) + " -outfile " + n + ".jpg pic.ppm && ";
            for (int a : kAngles)
                script += "jpegtran -rotate " + std::to_string(a) + " -trim -outfile " + n + "_" + std::to_string(a) +
                          ".jpg " + n + ".jpg && ";
        }
        // This comes last because it reads s420.jpg. The # makes exiftool take 6 as the raw number
        // instead of a printed name.
        script += "exiftool -q -o exif.jpg -Orientation#=6 -Make=Talvorn -Model=T1 "
                  "'-DateTimeOriginal=2024:05:06 07:08:09' s420.jpg";
        std::string output;
        ASSERT_EQ(InFolder(script, &output), 0) << output;
    }

    // Not static, so each test starts with its own set of buffers.
    Buffers m_buffers;
};

TEST_F(XferFiles, TurnsDecodeExactlyLikeJpegtranTrim)
{
    for (const Layout& l : kLayouts) {
        for (int angle : kAngles) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(angle));
            bool ok = false;
            // What is trimmed depends on the angle. For s420, 90 degrees cuts the source height
            // and gives 48x83, 270 cuts the source width and gives 61x80, and 180 cuts both and
            // gives 80x48.
            const std::vector<uint8_t> ours = Turn(Jpeg(l.name), KindOf(angle), &ok);
            ASSERT_TRUE(ok);
            // Both files go through the same decoder, so its own rounding cancels out and a
            // difference must come from the turned coefficients or tables.
            const Decoded mine = DecodeToBuffer(m_buffers, ours);
            const Decoded peer = DecodeToBuffer(m_buffers, Jpeg(std::string(l.name) + "_" + std::to_string(angle)));
            ASSERT_TRUE(mine.ok);
            ASSERT_TRUE(peer.ok);
            EXPECT_EQ(mine.width, peer.width);
            EXPECT_EQ(mine.height, peer.height);
            // Compare walks both pictures with one width and height, so unequal sizes must end the
            // test first.
            ASSERT_EQ(mine.rgb.size(), peer.rgb.size());
            EXPECT_EQ(Compare(mine.rgb, mine.width, peer.rgb, peer.width, mine.width, mine.height).maximum, 0);
        }
    }
}

TEST_F(XferFiles, SixteenBitTablesAreTransposedAsSixteenBitTables)
{
    const std::vector<uint8_t> wide = WidenQuantTables(Jpeg("s420"));
    // The widened file decodes as the original does.
    const Decoded plain = DecodeToBuffer(m_buffers, Jpeg("s420"));
    const Decoded widened = DecodeToBuffer(m_buffers, wide);
    ASSERT_TRUE(widened.ok);
    // Checks the helper before the transcoder: if widening changed the picture, the comparisons
    // below would prove nothing.
    ASSERT_EQ(Compare(plain.rgb, kWidth, widened.rgb, kWidth, kWidth, kHeight).maximum, 0);
    // Quarter turns swap rows and columns of the coefficients, so the tables must be transposed
    // with them. A half turn leaves the positions alone and would not test this.
    for (int angle : {90, 270}) {
        SCOPED_TRACE(angle);
        bool ok = false;
        const std::vector<uint8_t> turned = Turn(wide, KindOf(angle), &ok);
        ASSERT_TRUE(ok);
        const size_t dqt = FindMarker(turned, kOvkBHJDQT);
        ASSERT_NE(dqt, std::string::npos);
        // The marker and the length take four bytes, so the fifth holds precision and table
        // number.
        EXPECT_EQ(turned[dqt + 4] >> 4, 1);  // still 16-bit entries
        const Decoded mine = DecodeToBuffer(m_buffers, turned);
        // The peer comes from the file with 8-bit tables. The values are equal, so the pixels have
        // to be equal as well.
        const Decoded peer = DecodeToBuffer(m_buffers, Jpeg("s420_" + std::to_string(angle)));
        ASSERT_TRUE(mine.ok);
        ASSERT_EQ(mine.rgb.size(), peer.rgb.size());
        EXPECT_EQ(Compare(mine.rgb, mine.width, peer.rgb, peer.width, mine.width, mine.height).maximum, 0);
    }
}

TEST_F(XferFiles, TwoQuarterTurnsGiveTheHalfTurnsCoefficients)
{
    // The trims add up to the same size: with 8x8 MCUs the first turn makes 56x83 out of 83x61,
    // the second makes 80x56, and the half turn gives 80x56 at once.
    const std::vector<uint8_t> once = Turn(Turn(Jpeg("s444"), kOvkBHJXferRotate90), kOvkBHJXferRotate90);
    const std::vector<uint8_t> half = Turn(Jpeg("s444"), kOvkBHJXferRotate180);
    const Decoded a = DecodeToBuffer(m_buffers, once);
    const Decoded b = DecodeToBuffer(m_buffers, half);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_EQ(Compare(a.rgb, a.width, b.rgb, b.width, a.width, a.height).maximum, 0);
}

TEST_F(XferFiles, SegmentLayoutOfTurnedFiles)
{
    // Exif first: the tables come before the frame, which follows the DHT.
    const std::vector<uint8_t> exif = Turn(Jpeg("exif"), kOvkBHJXferRotate90);
    const std::vector<int> withExif = Markers(exif);
    ASSERT_GE(withExif.size(), 6u);
    EXPECT_EQ(withExif[0], kOvkBHJSOI);
    // Position of the first segment with this marker, for comparing the order of two segments.
    const auto at = [&](const std::vector<int>& v, int m) {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == m)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at(withExif, kOvkBHJAPP1), at(withExif, kOvkBHJDQT));
    EXPECT_LT(at(withExif, kOvkBHJDHT), at(withExif, kOvkBHJSOF0));
    EXPECT_EQ(withExif.back(), kOvkBHJSOS);
    // The stream has to end with EOI, with no bytes after it.
    EXPECT_EQ(exif[exif.size() - 2], 0xFF);
    EXPECT_EQ(exif[exif.size() - 1], kOvkBHJEOI);
    // Without Exif the frame stays where it stood, before the new DHT; the
    // JFIF header is written anew.
    const std::vector<int> plain = Markers(Turn(Jpeg("s420"), kOvkBHJXferRotate180));
    EXPECT_EQ(plain[1], kOvkBHJAPP0);
    EXPECT_LT(at(plain, kOvkBHJSOF0), at(plain, kOvkBHJDHT));
    // A restart interval of one source MCU row becomes one output MCU row;
    // one of a part of a row stays as it was.
    const std::vector<uint8_t> rows = Turn(Jpeg("rst1"), kOvkBHJXferRotate90);
    size_t dri = FindMarker(rows, kOvkBHJDRI);
    ASSERT_NE(dri, std::string::npos);
    // The interval is counted in MCUs. A source row has six of them, 83 pixels rounded up to 96,
    // but after the turn a row is 48 pixels wide and has 61 / 16 = 3.
    EXPECT_EQ(rows[dri + 4] << 8 | rows[dri + 5], kHeight / 16);
    const std::vector<uint8_t> blocks = Turn(Jpeg("rstB"), kOvkBHJXferRotate90);
    dri = FindMarker(blocks, kOvkBHJDRI);
    ASSERT_NE(dri, std::string::npos);
    // Two MCUs are less than the six of a source row, so the number is carried over unchanged.
    EXPECT_EQ(blocks[dri + 4] << 8 | blocks[dri + 5], 2);
}

TEST_F(XferFiles, DecodeWithoutReencodingGivesThePicture)
{
    const std::vector<uint8_t> jpeg = Jpeg("s422");
    OvkZStorageMemBrowse in(jpeg.data(), static_cast<int>(jpeg.size()));
    OvkBHJpegXferStorage xfer;
    ASSERT_TRUE(xfer.Open(&in));
    OvkBHJHeaderInfo header;
    ASSERT_TRUE(xfer.ReadHeader(&header, nullptr, 0));
    // Reading the header has moved the input on; the transfer must start again from the beginning.
    xfer.Rewind();
    OvkZTccb* b = m_buffers.Create();
    {
        OvkBHJTccbWriter writer(&header, b, nullptr);
        // Nothing is written without re-encoding, even with an output.
        OvkZStorageMemoryWrite out;
        ASSERT_TRUE(xfer.Transfer(&writer, nullptr, false, &out, 0, nullptr, false));
        EXPECT_EQ(out.GetLength(), 0);
        (void)writer.Finish();
    }
    const Decoded direct = DecodeToBuffer(m_buffers, jpeg);
    const std::vector<uint8_t> rgb = ReadRgb(b, kWidth, kHeight);
    // The transcoder hands its rows band by band: the last MCU column, cut
    // by the picture's edge, takes the colour tables.
    const int whole = WholeMcuColumns(header);
    EXPECT_EQ(Compare(rgb, kWidth, direct.rgb, kWidth, whole, kHeight).maximum, 0);
    EXPECT_LE(Compare(rgb, kWidth, direct.rgb, kWidth, kWidth, kHeight, 0, whole).maximum, 3);
}

TEST_F(XferFiles, ScrambledPictureComesBackWithTheKey)
{
    const std::vector<uint8_t> jpeg = Jpeg("s444");
    OvkZStorageMemBrowse in(jpeg.data(), static_cast<int>(jpeg.size()));
    OvkZStorageMemoryWrite scrambled;
    {
        // The inner block ends the scrambling transcoder before its output is read back.
        OvkBHJpegXferStorage xfer;
        ASSERT_TRUE(xfer.Open(&in));
        // No writer is given, as re-encoding alone is wanted here.
        ASSERT_TRUE(xfer.Transfer(nullptr, "secret", true, &scrambled, kOvkBHJXferScramble, nullptr, false));
    }
    const std::vector<uint8_t> bytes = Bytes(scrambled);
    const Decoded direct = DecodeToBuffer(m_buffers, jpeg);
    const Decoded garbled = DecodeToBuffer(m_buffers, bytes);
    ASSERT_TRUE(garbled.ok);
    // Shows that the key did change the picture. Without this the way back would also succeed if
    // scrambling did nothing.
    EXPECT_GT(Compare(garbled.rgb, kWidth, direct.rgb, kWidth, kWidth, kHeight).maximum, 0);
    OvkZStorageMemBrowse back(bytes.data(), static_cast<int>(bytes.size()));
    OvkBHJpegXferStorage xfer;
    ASSERT_TRUE(xfer.Open(&back));
    OvkBHJHeaderInfo header;
    ASSERT_TRUE(xfer.ReadHeader(&header, nullptr, 0));
    xfer.Rewind();
    OvkZTccb* b = m_buffers.Create();
    {
        OvkBHJTccbWriter writer(&header, b, nullptr);
        // The same kind and key with re-encoding off undo the scrambling while decoding, so the
        // clear picture reaches the writer and no unscrambled file is made.
        ASSERT_TRUE(xfer.Transfer(&writer, "secret", false, nullptr, kOvkBHJXferScramble, nullptr, false));
        (void)writer.Finish();
    }
    const std::vector<uint8_t> rgb = ReadRgb(b, kWidth, kHeight);
    const int whole = WholeMcuColumns(header);
    EXPECT_EQ(Compare(rgb, kWidth, direct.rgb, kWidth, whole, kHeight).maximum, 0);
    EXPECT_LE(Compare(rgb, kWidth, direct.rgb, kWidth, kWidth, kHeight, 0, whole).maximum, 3);
}

TEST_F(XferFiles, FailedExifRewriteFailsTheTransferAndKeepsTheFile)
{
    // An APP1 "Exif" whose TIFF block is damaged cannot be rewritten.
    std::vector<uint8_t> jpeg = Jpeg("s420");
    // The length 0x10 covers its own two bytes, the six of the Exif header and the eight of the
    // TIFF header. The damage is the directory offset, 0x7FFFFFFF in little-endian order, far
    // outside the block.
    const uint8_t bad[] = {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    jpeg.insert(jpeg.begin() + 2, bad, bad + sizeof(bad));
    // Starts as true, so that the false expected below must come from the transfer.
    bool ok = true;
    (void)Turn(jpeg, kOvkBHJXferRotate90, &ok);
    EXPECT_FALSE(ok);

    // The file variant onto the file itself: untouched after the failure,
    // replaced by the turned picture after a success.
    const std::string path = s_folder->File("self.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, jpeg));
    {
        OvkBHJpegXfer xfer;
        ASSERT_TRUE(xfer.Open(path.c_str()));
        // Source and target are the same path, so writing straight into the target would destroy
        // the input before the failure shows.
        EXPECT_FALSE(xfer.TransferToFile(nullptr, nullptr, true, path.c_str(), kOvkBHJXferRotate90, nullptr, false));
        EXPECT_TRUE(xfer.Close());
    }
    std::vector<uint8_t> after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    // Compared as bytes, not as pixels: the damaged segment must still be there too.
    EXPECT_EQ(after, jpeg);

    const std::vector<uint8_t> good = Jpeg("exif");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, good));
    {
        OvkBHJpegXfer xfer;
        ASSERT_TRUE(xfer.Open(path.c_str()));
        EXPECT_TRUE(xfer.TransferToFile(nullptr, nullptr, true, path.c_str(), kOvkBHJXferRotate270, nullptr, false));
        EXPECT_TRUE(xfer.Close());
    }
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    const Decoded file = DecodeToBuffer(m_buffers, after);
    // The file variant has to give the same picture as the storage variant for the same input and
    // turn.
    const Decoded memory = DecodeToBuffer(m_buffers, Turn(good, kOvkBHJXferRotate270));
    ASSERT_TRUE(file.ok && memory.ok);
    EXPECT_EQ(file.width, memory.width);
    EXPECT_EQ(Compare(file.rgb, file.width, memory.rgb, memory.width, file.width, file.height).maximum, 0);
}

TEST_F(XferFiles, ExifRewriteBeyondOneSegmentIsRefused)
{
    // An Exif block near the segment limit (a 65,300-byte thumbnail) grows
    // past it when rebuilt with the Exif directory: the transfer fails
    // rather than drop it. Without the thumbnail it fits.
    ASSERT_EQ(InFolder("cp s420.jpg filler.bin && head -c $((65300 - $(stat -c %s s420.jpg))) "
                       "/dev/zero >> filler.bin && exiftool -q -o full.jpg "
                       "'-ThumbnailImage<=filler.bin' s420.jpg"),
              0);
    const std::vector<uint8_t> full = Jpeg("full");
    const size_t app1 = FindMarker(full, kOvkBHJAPP1);
    ASSERT_NE(app1, std::string::npos);
    // Makes sure exiftool did embed the thumbnail. The length field can't exceed 65,535, so little
    // room is left for a rebuilt block.
    ASSERT_GT(full[app1 + 2] << 8 | full[app1 + 3], 65000);
    bool ok = true;
    EXPECT_TRUE(Turn(full, kOvkBHJXferRotate180, &ok).empty());
    EXPECT_FALSE(ok);
    // Replacing with a null thumbnail removes the old one, which makes room for the directory.
    const std::vector<uint8_t> out = Turn(full, kOvkBHJXferRotate180, &ok, nullptr, true);
    EXPECT_TRUE(ok);
    EXPECT_NE(FindMarker(out, kOvkBHJAPP1), std::string::npos);
}

TEST_F(XferFiles, HeaderPreReadRefusesWhatCannotBeTurned)
{
    OvkBHJHeaderInfo header, turned;
    // Smaller than one MCU in the trimmed direction.
    ASSERT_EQ(InFolder("convert -size 12x40 xc:gray tiny.ppm && cjpeg -sample 2x2 -outfile "
                       "tiny.jpg tiny.ppm && cjpeg -progressive -outfile prog.jpg pic.ppm"),
              0);
    const std::vector<uint8_t> tiny = Jpeg("tiny");
    OvkZStorageMemBrowse in(tiny.data(), static_cast<int>(tiny.size()));
    OvkBHJpegXferStorage xfer;
    ASSERT_TRUE(xfer.Open(&in));
    // A half turn trims both directions, and a width of 12 holds no whole 16-pixel MCU, so nothing
    // would be left.
    EXPECT_FALSE(xfer.ReadHeader(&header, &turned, kOvkBHJXferRotate180));
    xfer.Rewind();
    EXPECT_TRUE(xfer.ReadHeader(&header, &turned, kOvkBHJXferRotate90));
    // A quarter turn trims the source height alone: 40 becomes 32 and turns into the width, while
    // the width of 12 is kept whole as the height.
    EXPECT_EQ(turned.width, 32);
    EXPECT_EQ(turned.height, 12);
    bool ok = true;
    // Progressive files are refused by the transfer as well.
    EXPECT_TRUE(Turn(Jpeg("prog"), kOvkBHJXferRotate90, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(XferFiles, DamagedStreamsFailWithoutHarm)
{
    const std::vector<uint8_t> good = Jpeg("rst1");
    const auto corpus = corvane_test::MakeMutationCorpus(good, 40, 80);
    int passed = 0;
    for (const std::vector<uint8_t>& bad : corpus) {
        bool ok = false;
        // Failing is allowed here, but Turn also expects Open and Close to succeed, so that holds
        // for every damaged input.
        const std::vector<uint8_t> out = Turn(bad, kOvkBHJXferRotate90, &ok);
        if (ok) {
            ++passed;
            // What comes out is a stream our decoder reads.
            OpenJpeg j(out);
            EXPECT_TRUE(j.headerRead);
        }
    }
    // At least one damaged stream must get through, or the check of the output above would never
    // have run.
    EXPECT_GT(passed, 0);
}

}  // namespace ovkbh_jpeg_xfer_test
}  // namespace
