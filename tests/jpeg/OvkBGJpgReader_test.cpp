// The built-in JPEG reader through the reader facade: rows equal to
// djpeg's, the one-eighth size, strict and tolerant reading, attributes,
// and a mutation corpus with a count of handles and memory.
#include "OvkBGJpg.h"

#include "../formats/NativeReaderTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBGCodecJpeg.h"
#include "OvkBGFio.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBMPathName.h"
#include "OvkZDIB.h"
#include "../formats/codec/JpegGlueTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
// This must stand before psapi.h, which reads it to map its functions to the K32 ones in kernel32,
// so that psapi.lib need not be linked.
#define PSAPI_VERSION 2
#include <psapi.h>

using native_reader_test::Picture;
using namespace jpeg_glue_test;

namespace {
namespace ovkbg_jpg_reader_test {

// Returns a factory, not a reader: the access object calls it when the facade asks for one. The
// lambda captures by value because it outlives this call, and it returns null when the allocation
// fails.
std::function<OvkBGIOR*()> MakeReader(bool strict = false, int extension = 0)
{
    return [strict, extension]() -> OvkBGIOR* {
        OvkBGIOR_JPG3NoDLL* r = new (std::nothrow) OvkBGIOR_JPG3NoDLL;
        if (r && strict) {
            // Strictness is set before the reader is handed out, because opening already reads the
            // header and a strict reader has to refuse a doubtful one there.
            OvkBGAttrValue v;
            (void)v.SetUChar(1, kOvkBGAttrJpegStrict);
            (void)r->SetAttribute(kOvkBGAttrJpegStrict, &v);
        }
        if (r)
            (void)r->SetExtensionIndex(extension);
        return r;
    };
}

// Returns 0 or the facade's error. After an error *p can still hold the rows that came before it,
// which the strict test counts.
int ReadJpeg(const std::vector<uint8_t>& file, Picture* p, bool strict = false)
{
    return native_reader_test::ReadThroughFacade(file, MakeReader(strict), p);
}

// Rows as delivered (blue, green, red or grey) as RGB.
Rgb PictureRgb(const Picture& p, int components)
{
    Rgb out;
    out.width = p.Width();
    out.height = p.Rows();
    for (const auto& row : p.rows)
        for (int x = 0; x < out.width; ++x) {
            // The position comes from the pixel size and the loop stops at the width, so the
            // padding at a row's end is left out: 53 pixels of 3 bytes are 159 bytes in a row of
            // 160.
            const uint8_t* q = &row[static_cast<size_t>(components) * x];
            if (components == 3) {
                out.pixels.insert(out.pixels.end(), {q[2], q[1], q[0]});
            } else {
                // One grey sample becomes three equal ones, so the grey file can be compared with
                // djpeg's RGB triples by the same code.
                out.pixels.insert(out.pixels.end(), 3, q[0]);
            }
        }
    return out;
}

std::vector<uint8_t> Sample(int width, int height, int quality = 85)
{
    int rowBytes = 0;
    return Compress(SampleRows(width, height, 24, &rowBytes), width, height, 24, quality);
}

// A file on which libjpeg warns while reading the header: two stray bytes
// before the first table segment.
std::vector<uint8_t> WithStrayBytes(std::vector<uint8_t> f)
{
    // Without a 0xDB segment the file comes back unchanged; the caller checks that it grew by two
    // bytes.
    const std::vector<Segment> s = Segments(f);
    for (const Segment& seg : s)
        if (seg.marker == 0xDB) {
            // The offset is that of the marker's 0xFF, so the zeros fall between two segments. The
            // insertion shifts every later offset by two, which makes the rest of the list stale;
            // the loop must end here.
            f.insert(f.begin() + static_cast<long>(seg.offset), {0x00, 0x00});
            break;
        }
    return f;
}

}  // namespace ovkbg_jpg_reader_test
}  // namespace

TEST(OvkBGIOR_JPG3NoDLL, FacadeRowsEqualDjpeg)
{
    using namespace ovkbg_jpg_reader_test;
    if (!corvane_test::HostToolAvailable("cjpeg") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libjpeg's tools or ImageMagick are not installed";
    corvane_test::TempFolder folder;
    // These cover cjpeg's default subsampling, full-size chroma, a single component, several
    // scans, and restart markers every two MCU rows.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"plain.jpg", "-quality 85"}, {"h1v1.jpg", "-sample 1x1"},   {"grey.jpg", "-grayscale"},
        {"prog.jpg", "-progressive"}, {"restart.jpg", "-restart 2"},
    };
    // Neither 53 nor 21 is a multiple of 8, so the last blocks of each row and column are only
    // partly picture. Each command exits on failure, since the shell would otherwise report only
    // the last one's status.
    std::string script = "convert -size 53x21 gradient:green-blue -swirl 200 in.ppm || exit 1; ";
    for (const auto& f : files)
        script += "cjpeg " + f.second + " in.ppm > " + f.first + " || exit 1; ";
    ASSERT_EQ(RunIn(folder, script), 0);
    for (const auto& f : files) {
        Picture p;
        ASSERT_EQ(ReadJpeg(ReadFile(folder, f.first), &p), 0) << f.first;
        const bool grey = f.first == "grey.jpg";
        EXPECT_EQ(p.Bits(), grey ? 8 : 24) << f.first;
        // A negative height marks a top-down DIB: the first row delivered is the top one, as in
        // djpeg's output, and no flip is needed.
        EXPECT_EQ(p.Header().biHeight, -21) << f.first;
        const Rgb theirs = DjpegRgb(folder, f.first);
        const Rgb ours = PictureRgb(p, grey ? 1 : 3);
        // The fixed width catches an empty result from djpeg, which could otherwise equal an empty
        // one of ours.
        ASSERT_EQ(theirs.width, 53) << f.first;
        EXPECT_EQ(ours.height, theirs.height) << f.first;
        EXPECT_TRUE(ours.pixels == theirs.pixels) << f.first;
    }
}

TEST(OvkBGIOR_JPG3NoDLL, OneEighthSize)
{
    using namespace ovkbg_jpg_reader_test;
    // 100 pixels of 3 bytes are 300, already a multiple of four, so the rows need no padding.
    std::vector<uint8_t> smooth(300 * 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = &smooth[static_cast<size_t>(y) * 300 + 3 * static_cast<size_t>(x)];
            // The largest values are 198, 236 and 158, so no sample wraps round and the picture
            // has no hard edge. That keeps a block's mean close to its one-eighth pixel.
            p[0] = static_cast<uint8_t>(2 * x);
            p[1] = static_cast<uint8_t>(4 * y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    const std::vector<uint8_t> file = Compress(smooth, 100, 60, 24, 90);
    native_reader_test::OneReaderAccess readers(MakeReader());
    OvkBGIORDerive f;
    ASSERT_EQ(f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
    int w = 0, h = 0;
    // Selector 1 is the one-eighth picture and 0 the full one. The size is rounded down, 100 / 8 =
    // 12 and 60 / 8 = 7, so a block only partly covered by the picture gives no pixel.
    ASSERT_EQ(f.GetImageDimensions(&w, &h, 1), 0);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(f.GetSizeCount(), 2);
    // With -2 the answer is 12 here and 64 for the files without a reduced picture further down:
    // it asks for the smallest size the file has.
    EXPECT_EQ(f.GetImageDimensions(&w, &h, -2), 0);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(f.GetImageDimensions(&w, &h, 0), 0);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(f.GetImageDimensions(&w, &h, 2), kOvkBJpgBadSelector);
    // 13 x 8 is the size rounded up, which is refused; only the size GetImageDimensions gave is
    // taken.
    EXPECT_EQ(f.SetOutputSize(13, 8), kOvkBJpgBadSize);
    ASSERT_EQ(f.SetOutputSize(12, 7), 0);
    EXPECT_EQ(f.GetWidth(), 12);
    EXPECT_EQ(f.GetHeight(), 7);
    EXPECT_EQ(f.GetBytesPerLine(), 36);
    Picture p;
    ASSERT_EQ(bmp_test::ReadOpenFacade(f, &p), 0);
    EXPECT_EQ(p.Width(), 12);
    EXPECT_EQ(p.Header().biHeight, -7);
    EXPECT_EQ(p.Header().biSizeImage, 36u * 7);
    ASSERT_EQ(p.Rows(), 7);
    f.Close();
    Picture full;
    ASSERT_EQ(ReadJpeg(file, &full), 0);

    // The rows are the one-eighth picture, top row first in blue, green, red
    // order, cut to whole blocks: for this baseline file the fast decoder's
    // (BaselineEighthComesFromTheFastDecoder pins it byte for byte), whose
    // colour conversion rounds apart from the older decoder's by at most one
    // level.
    const jdec_test::Decoded reduced = jdec_test::DecodeJpeg(file, true);
    // The decoder rounds up, (100 + 7) / 8 = 13. The index below uses 13 as its row length, so
    // another width would compare the wrong pixels.
    ASSERT_EQ(reduced.rgb.width, 13);
    int differing = 0, distant = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c) {
                // c counts red, green, blue while the rows hold blue, green, red; 2 - c turns one
                // order into the other.
                const int ours = p.rows[static_cast<size_t>(y)][static_cast<size_t>(3 * x + 2 - c)];
                differing += abs(ours - reduced.rgb.pixels[(static_cast<size_t>(y) * 13 + x) * 3 + c]) > 1;
                // Near the full picture's block mean (chroma is the MCU's).
                int sum = 0;
                // Sums the 64 full-size samples behind one reduced pixel. The last block ends at
                // row 55 and column 95, inside the 60 x 100 picture.
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i)
                        sum += full.rows[static_cast<size_t>(8 * y + j)][static_cast<size_t>((8 * x + i) * 3 + 2 - c)];
                distant += abs(sum / 64 - ours) > 24;
            }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(distant, 0);

    // Without a destination: a pointer into the reader, done 0; then the end.
    ASSERT_EQ(f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
    ASSERT_EQ(f.GetImageDimensions(&w, &h, 1), 0);
    ASSERT_EQ(f.SetOutputSize(12, 7), 0);
    // The odd start value shows that the call really wrote to done. At this size it writes 0
    // although all seven rows are there, so the pointer and not the count tells success; full-size
    // reads do report the count.
    int done = -5;
    const uint8_t* rows = static_cast<const uint8_t*>(f.ReadLines(7, &done, nullptr));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(done, 0);
    // The seventh row is found 6 x 36 bytes in, so the rows lie one after another without gaps in
    // the returned block.
    EXPECT_TRUE(std::equal(p.rows[6].begin(), p.rows[6].end(), rows + 6 * 36));
    EXPECT_EQ(f.ReadLines(1, &done, nullptr), nullptr);
    f.Close();
}

// The one-eighth read of a file (through the facade) and whether the fast
// decoder made it.
struct EighthRead {
    Picture picture;
    bool fast = false;
};

EighthRead ReadEighth(const std::vector<uint8_t>& file, int width, int height)
{
    EighthRead out;
    // The lambda stores the reader here while the facade uses it, which lets the test question an
    // object it does not own.
    OvkBGIOR_JPG3NoDLL* made = nullptr;
    native_reader_test::OneReaderAccess readers([&made]() -> OvkBGIOR* {
        made = new (std::nothrow) OvkBGIOR_JPG3NoDLL;
        return made;
    });
    OvkBGIORDerive f;
    EXPECT_EQ(f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
    int w = 0, h = 0;
    EXPECT_EQ(f.GetImageDimensions(&w, &h, 1), 0);
    // The division rounds down as the reader does: 101 x 67 gives 12 x 8.
    EXPECT_EQ(f.SetOutputSize(width / 8, height / 8), 0);
    EXPECT_EQ(bmp_test::ReadOpenFacade(f, &out.picture), 0);
    // Asked after the rows are read, when the decoder has been chosen, and before Close, while the
    // facade still holds the reader.
    out.fast = made != nullptr && made->IsReducedFast();
    f.Close();
    return out;
}

TEST(OvkBGIOR_JPG3NoDLL, BaselineEighthComesFromTheFastDecoder)
{
    // Sizes that are not whole blocks, so the fast decoder's partial edge
    // blocks are left out; each usual sampling where cjpeg is at hand.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"glue 4:2:0", ovkbg_jpg_reader_test::Sample(101, 67, 90)}};
    corvane_test::TempFolder folder;
    if (corvane_test::HostToolAvailable("cjpeg")) {
        ASSERT_EQ(RunIn(folder, "convert -size 101x67 plasma:fractal -seed 7 in.ppm"), 0);
        for (const char* sampling : {"2x2", "2x1", "1x2", "1x1"}) {
            const std::string name = std::string("s") + sampling + ".jpg";
            ASSERT_EQ(RunIn(folder, std::string("cjpeg -sample ") + sampling + " in.ppm > " + name), 0);
            files.push_back({name, ReadFile(folder, name)});
        }
    }
    for (const auto& f : files) {
        const EighthRead ours = ReadEighth(f.second, 101, 67);
        EXPECT_TRUE(ours.fast) << f.first;
        ASSERT_EQ(ours.picture.Rows(), 8) << f.first;

        // The fast decoder's own picture of the file, DC alone at one eighth.
        const std::string path = folder.File("fast.jpg");
        // The fast decoder is opened here by path, so the bytes go to a file first; each round
        // overwrites the last.
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, f.second));
        OvkBHJpegRead reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        OvkZDIB dib;
        ASSERT_TRUE(reader.DecodeToTarget(0, &dib, nullptr, 8, false)) << f.first;
        (void)reader.Close();
        // Its picture is rounded up to 13 x 9. The reader's 12 x 8 leaves out the last row and
        // column, so the loop stops at 8 rows.
        ASSERT_EQ(dib.GetAbsHeight(), 9) << f.first;
        for (int y = 0; y < 8; ++y) {
            const uint8_t* theirs = dib.GetRowPtr(y);
            const std::vector<uint8_t>& row = ours.picture.rows[static_cast<size_t>(y)];
            ASSERT_GE(row.size(), 36u);
            // Both sides hold blue, green, red, so the bytes compare directly: 12 pixels of 3
            // bytes, without the thirteenth pixel of the decoder's row.
            EXPECT_TRUE(std::equal(theirs, theirs + 36, row.begin())) << f.first << " row " << y;
        }
    }
}

TEST(OvkBGIOR_JPG3NoDLL, EighthOfMutatedFilesNeverCrashes)
{
    // Cut and damaged copies of a baseline file read at one eighth: the fast
    // decoder gives up on them or not, the older one takes the rest; each
    // read ends with a result and no more rows than the picture has.
    const std::vector<uint8_t> good = ovkbg_jpg_reader_test::Sample(96, 64, 80);
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 120, 300);
    int read = 0, fast = 0;
    for (const auto& file : corpus) {
        // Starts at null for each copy, so a reader from the copy before cannot be questioned by
        // mistake.
        OvkBGIOR_JPG3NoDLL* made = nullptr;
        native_reader_test::OneReaderAccess readers([&made]() -> OvkBGIOR* {
            made = new (std::nothrow) OvkBGIOR_JPG3NoDLL;
            return made;
        });
        OvkBGIORDerive f;
        int w = 0, h = 0;
        // The size comes from the damaged header, so it differs between copies. The first step to
        // fail ends the chain, and that copy counts as not read.
        if (f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers) == 0 &&
            f.GetImageDimensions(&w, &h, 1) == 0 && f.SetOutputSize(w, h) == 0) {
            Picture p;
            if (bmp_test::ReadOpenFacade(f, &p) == 0) {
                ++read;
                EXPECT_LE(p.Rows(), h);
                fast += made != nullptr && made->IsReducedFast();
            }
        }
        f.Close();
    }
    std::printf("one-eighth mutation corpus: %zu copies, %d read, %d by the fast decoder\n", corpus.size(), read, fast);
    // If no copy reached the fast decoder, the loop would pass without having tested it.
    EXPECT_GT(fast, 0);
}

TEST(OvkBGIOR_JPG3NoDLL, EighthOfOtherFramesComesFromTheOlderDecoder)
{
    if (!corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "libjpeg's tools are not installed";
    // Chroma sampled more than once per MCU and an RGB frame: not the fast
    // decoder's, read as before, equal to the older decoder's picture.
    corvane_test::TempFolder folder;
    // 80 x 48 divides by 16, so there are no partial blocks and both sides come to 10 x 6 pixels.
    ASSERT_EQ(RunIn(folder, "convert -size 80x48 plasma:fractal -seed 3 in.ppm && "
                            "cjpeg -sample 2x2,2x1,1x1 in.ppm > a.jpg && cjpeg -rgb in.ppm > b.jpg"),
              0);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        const std::vector<uint8_t> file = ReadFile(folder, name);
        const EighthRead ours = ReadEighth(file, 80, 48);
        EXPECT_FALSE(ours.fast) << name;
        const jdec_test::Decoded older = jdec_test::DecodeJpeg(file, true);
        ASSERT_EQ(older.rgb.width, 10) << name;
        ASSERT_EQ(ours.picture.Rows(), 6) << name;
        int differing = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                for (int c = 0; c < 3; ++c)
                    differing += ours.picture.rows[static_cast<size_t>(y)][static_cast<size_t>(3 * x + 2 - c)] !=
                                 older.rgb.pixels[(static_cast<size_t>(y) * 10 + x) * 3 + c];
        EXPECT_EQ(differing, 0) << name;
    }
}

TEST(OvkBGIOR_JPG3NoDLL, NoReducedPictureForGreyOrProgressive)
{
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(64, 48, 24, &rowBytes);
    std::vector<std::vector<uint8_t>> files;
    {
        // Progressive, written by the codec library's encoder.
        std::vector<uint8_t> block(65536);
        // The encoder writes into a block of fixed size. After EndWrite the block is cut to
        // Tell(), or the unused tail would be taken for part of the file.
        OvkBGFioMem out(block.data(), static_cast<unsigned int>(block.size()));
        OvkBGEjpgv6 e(&out);
        ASSERT_EQ(e.Open(1), 0);
        ASSERT_EQ(e.SetImageInfo(64, 48, 24, 0), 0);
        // Progressive coding is chosen after the picture's size and before BeginWrite, so that it
        // holds from the first row.
        ASSERT_EQ(e.SetAttribute(kOvkBGCodecProgressive, nullptr, 1, 0, 0), 0);
        ASSERT_EQ(e.BeginWrite(0), 0);
        for (int y = 0; y < 48; ++y)
            ASSERT_EQ(e.WriteLine(&rows[static_cast<size_t>(y) * rowBytes]), 0);
        ASSERT_EQ(e.EndWrite(), 0);
        block.resize(out.Tell());
        files.push_back(block);
    }
    if (corvane_test::HostToolAvailable("cjpeg")) {
        corvane_test::TempFolder folder;
        ASSERT_EQ(RunIn(folder, "convert -size 64x48 gradient: in.pgm && cjpeg -grayscale in.pgm > g.jpg"), 0);
        files.push_back(ReadFile(folder, "g.jpg"));
    }
    for (const auto& file : files) {
        native_reader_test::OneReaderAccess readers(ovkbg_jpg_reader_test::MakeReader());
        OvkBGIORDerive f;
        ASSERT_EQ(f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
        int w = 0, h = 0;
        // The reduced size is reported missing already when it is asked for, and GetSizeCount
        // drops from 2 to 1 to match.
        EXPECT_EQ(f.GetImageDimensions(&w, &h, 1), kOvkBJpgNoReduction);
        EXPECT_EQ(f.GetSizeCount(), 1);
        EXPECT_EQ(f.GetImageDimensions(&w, &h, -2), 0);
        EXPECT_EQ(w, 64);
        // One eighth is accepted, but no such picture can be made: decoding
        // fails and no rows come.
        ASSERT_EQ(f.SetOutputSize(8, 6), 0);
        EXPECT_EQ(f.BeginDecode(), kOvkBJpgNoReducedPicture);
        int done = 0;
        std::vector<uint8_t> row(64);
        EXPECT_EQ(f.ReadLines(1, &done, row.data()), nullptr);
        EXPECT_NE(done, 1);
        // The full size still reads.
        ASSERT_EQ(f.SetOutputSize(64, 48), 0);
        // A failed decode does not spoil the open file: a new output size is enough to read it
        // from the top without opening it again.
        Picture p;
        EXPECT_EQ(bmp_test::ReadOpenFacade(f, &p), 0);
        EXPECT_EQ(p.Rows(), 48);
        f.Close();
    }
}

TEST(OvkBGIOR_JPG3NoDLL, StrictAndTolerantReading)
{
    using namespace ovkbg_jpg_reader_test;
    const std::vector<uint8_t> good = Sample(80, 120, 95);
    // Warned about in the header: opens unless strict.
    const std::vector<uint8_t> stray = WithStrayBytes(good);
    ASSERT_EQ(stray.size(), good.size() + 2);
    Picture p;
    EXPECT_EQ(ReadJpeg(stray, &p), 0);
    EXPECT_EQ(p.Rows(), 120);
    Picture strict;
    // A strict reader turns the header warning into a failed open, with the same code as for data
    // that is no JPEG.
    EXPECT_EQ(ReadJpeg(stray, &strict, true), kOvkBJpgNotJpeg);
    // Cut in the middle of the data: tolerant keeps the rows, strict stops.
    std::vector<uint8_t> cut = good;
    // Two thirds of the bytes hold the whole header and the upper rows, so the file opens and the
    // damage shows only while rows are decoded.
    cut.resize(good.size() * 2 / 3);
    Picture tolerant;
    EXPECT_EQ(ReadJpeg(cut, &tolerant), 0);
    // The height comes from the header, and the tolerant reader delivers all 120 rows even though
    // the data for the last ones is gone.
    EXPECT_EQ(tolerant.Rows(), 120);
    Picture whole;
    ASSERT_EQ(ReadJpeg(good, &whole), 0);
    // Row 10 lies far above the cut, so it must be the same as in the whole file.
    EXPECT_TRUE(whole.rows[10] == tolerant.rows[10]);
    Picture stopped;
    EXPECT_NE(ReadJpeg(cut, &stopped, true), 0);
    EXPECT_LT(stopped.Rows(), 120);
    // Not a JPEG at all.
    EXPECT_NE(ReadJpeg(std::vector<uint8_t>(300, 7), &p), 0);
}

TEST(OvkBGIOR_JPG3NoDLL, RowsPastTheEndAndRestart)
{
    const std::vector<uint8_t> file = ovkbg_jpg_reader_test::Sample(30, 10);
    native_reader_test::OneReaderAccess readers(ovkbg_jpg_reader_test::MakeReader());
    OvkBGIORDerive f;
    ASSERT_EQ(f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers), 0);
    // 30 pixels take 90 bytes, and rows are padded to a multiple of four, which gives 92.
    ASSERT_EQ(f.GetBytesPerLine(), 92);
    int done = -7;
    // Asking for more rows than there are is no error: 50 are asked for, and done tells that 10
    // came.
    const uint8_t* all = static_cast<const uint8_t*>(f.ReadLines(50, &done, nullptr));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(done, 10);
    // The pointer leads into the reader's own memory, which later reads may reuse, so the first
    // row is copied before going on.
    const std::vector<uint8_t> first(all, all + 92);
    EXPECT_EQ(f.ReadLines(1, &done, nullptr), nullptr);
    EXPECT_EQ(done, 0);
    // After the last row the reads give null until StartRead goes back to the top; the next row
    // must then equal the first one copied above.
    ASSERT_EQ(f.StartRead(), 0);
    std::vector<uint8_t> again(92);
    ASSERT_NE(f.ReadLines(1, &done, again.data()), nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(again == first);
    f.Close();
}

TEST(OvkBGIOR_JPG3NoDLL, NamesAndAttributes)
{
    OvkBGIOR_JPG3NoDLL r;
    EXPECT_EQ(r.GetVersion(), 769);
    // The index picks the spelling used in the name and in the extension attribute. A refused
    // index has no lasting effect here, since the valid one after it is taken.
    EXPECT_EQ(r.SetExtensionIndex(4), kOvkBJpgBadExtension);
    EXPECT_EQ(r.SetExtensionIndex(2), 0);
    char name[64] = {};
    ASSERT_EQ(r.GetName(name), 0);
    EXPECT_STREQ(name, "JPEG [*.jfif]");
    OvkBGAttrValue v;
    ASSERT_EQ(r.GetAttribute(kOvkBGAttrExtension, &v), 0);
    char text[64] = {};
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "jfif");
    ASSERT_EQ(r.GetInfoText(1, &v), 0);
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "JPEG [*.jfif]");
    EXPECT_EQ(r.GetInfoText(2, &v), kOvkBJpgBadInfoIndex);
    EXPECT_EQ(r.GetInfoTextCount(), 1);
    // These two keys accept a null value, but the extension key below answers null with an error
    // of its own, because it has a string to hand back.
    EXPECT_EQ(r.GetAttribute(kOvkBGAttrJpegQuery, nullptr), 0);
    EXPECT_EQ(r.GetAttribute(kOvkBGAttrJpegSetting, nullptr), 0);
    EXPECT_EQ(r.GetAttribute(0x73000099, &v), kOvkBJpgBadKey);
    EXPECT_EQ(r.GetAttribute(kOvkBGAttrExtension, nullptr), kOvkBJpgNoExtension);
    // The extension can be read as an attribute but not set as one; SetExtensionIndex is the way
    // to change it.
    EXPECT_EQ(r.SetAttribute(kOvkBGAttrExtension, &v), kOvkBJpgBadSetKey);
    EXPECT_EQ(r.SetRowOrder(2), kOvkBJpgBadRowOrder);
    EXPECT_EQ(r.SetRowOrder(1), 0);
    // No file is open on this reader. The calls from here on must still give a defined answer,
    // even for null pointers.
    EXPECT_EQ(r.UnloadImage(), kOvkBJpgNotLoaded);
    EXPECT_EQ(r.GetThumbnailSize(), 0);
    EXPECT_EQ(r.CopyThumbnail(nullptr), 0);
    EXPECT_EQ(r.CopyBitmapInfo(nullptr), kOvkBJpgNoInfo);
    // A path the file system does not know.
    const OvkBMPathName missing("Z:\\no\\such\\folder\\x.jpg");
    EXPECT_EQ(r.Open(&missing, nullptr, 0), kOvkBJpgNoFile);
}

TEST(OvkBGIOR_JPG3NoDLL, MutationCorpusLeavesNoHandlesOrMemory)
{
    using namespace ovkbg_jpg_reader_test;
    const std::vector<uint8_t> good = Sample(45, 29, 80);
    // Every copy may fail, none may crash or hang.
    const int read = native_reader_test::ReadMutations(good, 200, MakeReader(), 150, 600);
    EXPECT_GT(read, 0);

    // 1,000 opens that fail: cuts inside the header and hostile sizes in
    // the frame header. Handles and memory stay flat after a first round.
    size_t sof = 0;
    for (const Segment& s : Segments(good))
        if (s.marker == 0xC0)
            sof = s.offset;
    // Offset 0 is the start of the file and can never be a frame header, so it serves as "not
    // found".
    ASSERT_GT(sof, 0u);
    std::vector<std::vector<uint8_t>> failing;
    // The copies run from 0 bytes up to sof + 9. A frame header of three components takes 19
    // bytes, so even the longest copy ends inside it and cannot open.
    for (size_t cut = 0; cut < sof + 10; ++cut)
        failing.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    for (size_t at : {sof + 5, sof + 7}) {  // height, width 0
        std::vector<uint8_t> copy = good;
        // From the marker's 0xFF the height is at bytes 5 and 6 and the width at 7 and 8, after
        // the marker, the length and the precision.
        copy[at] = copy[at + 1] = 0;
        failing.push_back(copy);
    }
    // Goes round the list as often as needed and returns how many opens failed. The caller expects
    // the full number, so a single success shows.
    auto round = [&](int opens) {
        int failed = 0;
        for (int i = 0; i < opens; ++i) {
            Picture p;
            failed += ReadJpeg(failing[static_cast<size_t>(i) % failing.size()], &p) != 0;
        }
        return failed;
    };
    // This first round lets caches and one-time allocations settle, so that they are not taken for
    // a leak in the measured round.
    EXPECT_EQ(round(200), 200);
    DWORD handlesBefore = 0, handlesAfter = 0;
    PROCESS_MEMORY_COUNTERS before = {}, after = {};
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    EXPECT_EQ(round(1000), 1000);
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    // Two handles are allowed for what the system opens by itself; one lost per open would show as
    // about 1,000.
    EXPECT_LE(handlesAfter, handlesBefore + 2);
    // Both values are unsigned, so they are made signed first: memory that shrank gives a negative
    // difference and not a huge one. 2 MiB over 1,000 opens leaves about 2 KB for each.
    EXPECT_LT(static_cast<long long>(after.PagefileUsage) - static_cast<long long>(before.PagefileUsage), 2LL << 20);

    // A hostile 65,535 x 65,535 frame in a small file is refused at once
    // rather than decoded row by invented row.
    std::vector<uint8_t> huge = good;
    for (size_t at : {sof + 5, sof + 7})
        huge[at] = huge[at + 1] = 0xFF;
    native_reader_test::OneReaderAccess readers(MakeReader());
    OvkBGIORDerive f;
    // The refusal has to come from opening itself, before any row is asked for.
    EXPECT_NE(f.OpenMemory(huge.data(), static_cast<int>(huge.size()), 0, &readers), 0);
    f.Close();
}

TEST(OvkBGIOR_JPG3NoDLL, ReadsFilesByPath)
{
    using namespace ovkbg_jpg_reader_test;
    corvane_test::TempFolder folder;
    const std::vector<uint8_t> file = Sample(70, 33);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), file));
    // The module's own reader access knows no JPEG reader yet: this one
    // hands out the reader for any path.
    struct PathReaders : native_reader_test::OneReaderAccess {
        PathReaders() : OneReaderAccess(MakeReader()) { }
        // The path is ignored, so a file that cannot be read has to be noticed by the reader and
        // not by this lookup.
        OvkBGIOR* GetReaderForPath(const OvkBMPathName*) override { return CreateReaderByType(0); }
        OvkBResult ReleaseReader(OvkBGIOR* reader) override
        {
            // The factory makes each reader with new, so deleting it here is the matching release.
            delete reader;
            return kOvkBOk;
        }
    } readers;
    OvkBMDeviceAccess devices;
    Picture byPath, inMemory;
    ASSERT_EQ(bmp_test::ReadPicture(folder.File("a.jpg"), &byPath, &readers, &devices), 0);
    ASSERT_EQ(ReadJpeg(file, &inMemory), 0);
    EXPECT_EQ(byPath.Rows(), 33);
    // Reading by path and from memory must agree in the rows and in the bitmap information, as
    // both run the same reader on the same bytes.
    EXPECT_TRUE(byPath.rows == inMemory.rows);
    EXPECT_TRUE(byPath.info == inMemory.info);
    Picture none;
    // The access still hands out a reader for the missing file, so the error comes from opening
    // it.
    EXPECT_NE(bmp_test::ReadPicture(folder.File("missing.jpg"), &none, &readers, &devices), 0);
}
