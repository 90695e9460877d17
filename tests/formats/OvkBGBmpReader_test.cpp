// The BMP reader: its edge cases, files written by ImageMagick, hostile
// files and a mutation corpus.
#include "OvkBGBmp.h"

#include "BmpTestSupport.h"
#include "OvkBGAttr.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>

using bmp_test::EncodeRle4;
using bmp_test::Info;
using bmp_test::Picture;
using bmp_test::Put16;
using bmp_test::Put32;
using bmp_test::RgbOf;

namespace {
namespace ovkbg_bmp_reader_test {

// A BMP reader opened on a file image held in memory.
class MemoryReader {
public:
    // Opens the stream on the member copy, not on the argument, so a temporary vector may be
    // passed in. The result of Open is kept for the test to look at, since a constructor cannot
    // return it.
    explicit MemoryReader(const std::vector<uint8_t>& file) : m_file(file)
    {
        m_stream.Open(nullptr, m_file.data(), static_cast<int>(m_file.size()));
        m_reader.SetStream(&m_stream);
        m_opened = m_reader.Open(nullptr, nullptr, 0);
    }
    OvkBGIOR_BMP& operator*() { return m_reader; }
    OvkBGIOR_BMP* operator->() { return &m_reader; }
    int Opened() const { return m_opened; }

private:
    // The order of these members matters: destruction runs backwards, so the reader goes first,
    // then the stream, then the bytes that the stream was opened on.
    std::vector<uint8_t> m_file;
    OvkBMRead_Mem m_stream;
    OvkBGIOR_BMP m_reader;
    int m_opened;
};

// Every row of a loaded reader, top row first, at GetBytesPerLine each.
std::vector<std::vector<uint8_t>> AllRows(OvkBGIOR& r)
{
    std::vector<std::vector<uint8_t>> rows;
    // Rewinds first, so the function can be called again on the same reader, for instance after a
    // change of row order.
    r.StartRead();
    for (int y = 0; y < r.GetHeight(); ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(r.GetBytesPerLine()), 0);
        int done = 0;
        // A refused row ends the list early. Callers notice because the result is then shorter
        // than the expected rows or GetHeight.
        if (!r.ReadLines(1, &done, row.data()))
            break;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace ovkbg_bmp_reader_test
}  // namespace

TEST(OvkBGIOR_BMP, StateAndAttributes)
{
    using namespace ovkbg_bmp_reader_test;
    const Picture p = bmp_test::MakePicture(6, 4, 8, 1);
    MemoryReader r(bmp_test::BmpFileOf(p, false));
    ASSERT_EQ(r.Opened(), 0);
    char name[kOvkBNameMax];
    ASSERT_EQ(r->GetName(name), 0);
    EXPECT_STREQ(name, "OvkBGIOR_BMP");
    EXPECT_EQ(r->GetVersion(), 769);
    EXPECT_EQ(r->GetInfoTextCount(), 2);
    OvkBGAttrValue v;
    char text[64];
    ASSERT_EQ(r->GetInfoText(1, &v), 0);
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "Bitmap Image[*.bmp]");
    EXPECT_EQ(r->GetInfoText(2, &v), kOvkBFailed);
    EXPECT_EQ(r->GetAttribute(kOvkBGAttrPixelFormats, &v), kOvkBFailed);

    // Before LoadImage the queries fail in their own ways: the info size is -1, the dimensions
    // give an error code, and ReadLines returns null with a count of -1.
    int w = 0, h = 0;
    EXPECT_EQ(r->GetBitmapInfoSize(), -1) << "nothing loaded";
    EXPECT_EQ(r->GetImageDimensions(&w, &h, -1), kOvkBFailed);
    int done = 0;
    EXPECT_EQ(r->ReadLines(1, &done, nullptr), nullptr);
    EXPECT_EQ(done, -1);
    // The file holds one image, so 0 is the only index that loads.
    EXPECT_EQ(r->LoadImage(1), kOvkBFailed);
    ASSERT_EQ(r->LoadImage(0), 0);
    EXPECT_EQ(r->LoadImage(0), kOvkBFailed) << "already loaded";
    EXPECT_TRUE(r->IsImageLoaded());
    EXPECT_EQ(r->GetImageCount(), 1);
    // Index -1 is accepted here and gives the full size, while -4 and 1 are refused.
    EXPECT_EQ(r->GetImageDimensions(&w, &h, -1), 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(r->GetImageDimensions(&w, &h, -4), kOvkBFailed);
    EXPECT_EQ(r->GetImageDimensions(&w, &h, 1), kOvkBFailed);
    // An 8-bit image carries 256 colours of four bytes behind the 40-byte header. Its 6-byte rows
    // are padded to 8, and four of them make 32 bytes.
    EXPECT_EQ(r->GetBitmapInfoSize(), 40 + 1024);
    EXPECT_EQ(r->GetBytesPerLine(), 8);
    EXPECT_EQ(r->GetImageBytes(), 32);
    // A refused order must leave the current one in force.
    EXPECT_EQ(r->SetRowOrder(7), kOvkBBadArgument);
    EXPECT_EQ(r->GetRowOrder(), 1);
    EXPECT_EQ(r->SetOutputSize(1, 1), 0);
    EXPECT_EQ(r->GetWidth(), 6) << "the full size is always delivered";
    EXPECT_EQ(r->UnloadImage(), 0);
    EXPECT_FALSE(r->IsImageLoaded());
    EXPECT_EQ(r->GetHeight(), 0);
}

TEST(OvkBGIOR_BMP, RowOrdersAndCounts)
{
    using namespace ovkbg_bmp_reader_test;
    // Seven pixels of three bytes are 21 bytes, padded to 24, so the comparison covers padding
    // too.
    const Picture p = bmp_test::MakePicture(7, 5, 24, 2);
    for (bool topDown : {false, true}) {
        MemoryReader r(bmp_test::BmpFileOf(p, topDown));
        ASSERT_EQ(r->LoadImage(0), 0);
        std::vector<uint8_t> info(static_cast<size_t>(r->GetBitmapInfoSize()));
        ASSERT_EQ(r->CopyBitmapInfo(info.data()), 0);
        // In row order 1 the header has a negative height, the DIB sign for top row first. This
        // follows the order of delivery, not the way the file stores its rows.
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biHeight, -5);
        EXPECT_EQ(AllRows(*r), p.rows) << "top row first, stored " << (topDown ? "top-down" : "bottom-up");

        // Order 2 hands out the bottom row first, and the height in the header turns positive to
        // match.
        ASSERT_EQ(r->SetRowOrder(2), 0);
        ASSERT_EQ(r->CopyBitmapInfo(info.data()), 0);
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biHeight, 5);
        std::vector<std::vector<uint8_t>> reversed(p.rows.rbegin(), p.rows.rend());
        EXPECT_EQ(AllRows(*r), reversed);

        // More rows asked for than are left: only the rows left.
        ASSERT_EQ(r->SetRowOrder(1), 0);
        ASSERT_EQ(r->StartRead(), 0);
        std::vector<uint8_t> block(static_cast<size_t>(r->GetBytesPerLine()) * 10, 0);
        int done = 0;
        ASSERT_NE(r->ReadLines(3, &done, block.data()), nullptr);
        EXPECT_EQ(done, 3);
        // Two of the five rows are left, so ten asked for give two. The returned pointer is just
        // behind the last byte written, which lets a caller continue from there. The next call
        // finds no row and reports null with -1.
        uint8_t* end = static_cast<uint8_t*>(r->ReadLines(10, &done, block.data()));
        EXPECT_EQ(done, 2);
        EXPECT_EQ(end, block.data() + 2 * r->GetBytesPerLine());
        EXPECT_EQ(r->ReadLines(1, &done, block.data()), nullptr);
        EXPECT_EQ(done, -1);
        // Without a destination: the stored row itself.
        ASSERT_EQ(r->SkipLines(2), 0);
        // All five rows had been read before the skip, yet row 2 comes back, so SkipLines counts
        // from the first row and not from the current position.
        const uint8_t* row = static_cast<const uint8_t*>(r->ReadLines(1, &done, nullptr));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(std::equal(p.rows[2].begin(), p.rows[2].end(), row));
        // ReadLinesAt takes the row number itself, so it reaches row 4 although the row after the
        // last read is row 3.
        ASSERT_NE(r->ReadLinesAt(4, 1, &done, block.data()), nullptr);
        EXPECT_TRUE(std::equal(p.rows[4].begin(), p.rows[4].end(), block.begin()));
    }
}

// A stream over a file read through its handle that keeps what each read asked for.
class RecordingFileStream : public OvkBMRead_MSDOS {
public:
    // The destination is kept beside the count so that a test can tell a read into the caller's
    // buffer from one into a buffer of the reader's own.
    struct Call {
        int count;
        void* destination;
    };
    const void* Read(int count, int* got, void* destination, short* status) override
    {
        // Noted before the call is passed on, so reads that fail are recorded as well.
        calls.push_back({count, destination});
        return OvkBMRead_MSDOS::Read(count, got, destination, status);
    }
    std::vector<Call> calls;
};

// With file mapping off the rows stay in the file until they are asked for;
// each call's band then comes in one read straight into the caller's
// buffer, in both row orders and for both storage orders.
TEST(OvkBGIOR_BMP, APlainFileIsReadBandByBandStraightIntoTheDestination)
{
    corvane_test::TempFolder folder;
    const Picture p = bmp_test::MakePicture(13, 40, 24, 5);
    // Has to be in force before the stream is opened below, as the test depends on the file not
    // being mapped.
    bmp_test::MappingSwitch off(0);
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "stored top-down" : "stored bottom-up");
        const std::string file = folder.File(topDown ? "down.bmp" : "up.bmp");
        ASSERT_TRUE(corvane_test::WriteWholeFile(file, bmp_test::BmpFileOf(p, topDown)));
        const OvkBMPathName path(file.c_str());
        RecordingFileStream stream;
        ASSERT_EQ(stream.Open(&path, nullptr, 0), 0);
        // Without this check the test could run on a mapped file and say nothing about reads
        // through the handle.
        ASSERT_TRUE(stream.IsPlainFile());
        OvkBGIOR_BMP reader;
        reader.SetStream(&stream);
        ASSERT_EQ(reader.Open(nullptr, nullptr, 0), 0);
        ASSERT_EQ(reader.LoadImage(0), 0);
        const int rowBytes = reader.GetBytesPerLine();
        // Thirteen pixels of three bytes are 39, padded to 40, so the whole picture is 1600 bytes.
        // No single read during the load may ask for that many.
        ASSERT_EQ(rowBytes, 40);
        for (const RecordingFileStream::Call& c : stream.calls)
            EXPECT_LT(c.count, rowBytes * p.Rows()) << "the rows were read at load";
        for (int order : {1, 2}) {
            ASSERT_EQ(reader.SetRowOrder(order), 0);
            ASSERT_EQ(reader.StartRead(), 0);
            std::vector<std::vector<uint8_t>> rows;
            // The picture has 40 rows, so a band of 16 is filled twice and the third call delivers
            // the remaining 8.
            std::vector<uint8_t> band(static_cast<size_t>(rowBytes) * 16);
            for (int k = 0; k < 3; ++k) {
                // Forgets the reads made at load and for earlier bands, so the checks below see
                // only this call.
                stream.calls.clear();
                int done = 0;
                uint8_t* end = static_cast<uint8_t*>(reader.ReadLines(16, &done, band.data()));
                ASSERT_EQ(done, k < 2 ? 16 : 8);
                EXPECT_EQ(end, band.data() + static_cast<size_t>(done) * rowBytes);
                // An empty list would let the loop over the reads pass without checking anything.
                ASSERT_FALSE(stream.calls.empty());
                for (const RecordingFileStream::Call& c : stream.calls) {
                    EXPECT_GE(static_cast<uint8_t*>(c.destination), band.data());
                    EXPECT_LT(static_cast<uint8_t*>(c.destination), band.data() + band.size());
                }
                for (int i = 0; i < done; ++i)
                    rows.emplace_back(band.begin() + i * rowBytes, band.begin() + (i + 1) * rowBytes);
            }
            // The expected order depends only on the order asked for. Both storage orders must
            // give the same rows.
            std::vector<std::vector<uint8_t>> expected = p.rows;
            if (order == 2)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(rows, expected) << "order " << order;
            int done = 0;
            EXPECT_EQ(reader.ReadLines(1, &done, band.data()), nullptr);
            EXPECT_EQ(done, -1);
        }
        // A caller that points at the rows gets them in memory after all.
        ASSERT_EQ(reader.SetRowOrder(1), 0);
        ASSERT_EQ(reader.StartRead(), 0);
        ASSERT_EQ(reader.SkipLines(7), 0);
        int done = 0;
        // With no destination the reader has to return a pointer to bytes that it keeps itself.
        // Seven rows were skipped after the rewind, so this is row 7.
        const uint8_t* row = static_cast<const uint8_t*>(reader.ReadLines(1, &done, nullptr));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(std::equal(p.rows[7].begin(), p.rows[7].end(), row));
        std::vector<uint8_t> one(static_cast<size_t>(rowBytes));
        // Reading into a buffer must still work after the pointer request and continue with the
        // next row, number 8.
        ASSERT_NE(reader.ReadLines(1, &done, one.data()), nullptr);
        EXPECT_EQ(one, p.rows[8]);
        EXPECT_EQ(reader.UnloadImage(), 0);
        EXPECT_EQ(stream.Close(), 0);

        // A file cut inside its rows is refused at load, as in memory.
        std::vector<uint8_t> cut = bmp_test::BmpFileOf(p, topDown);
        // One byte is missing from the last stored row. As the load leaves the rows unread here,
        // the shortfall has to be found from the file's length.
        cut.resize(cut.size() - 1);
        // Reuses the same path, which is why the first stream was closed before this point.
        ASSERT_TRUE(corvane_test::WriteWholeFile(file, cut));
        RecordingFileStream cutStream;
        ASSERT_EQ(cutStream.Open(&path, nullptr, 0), 0);
        OvkBGIOR_BMP cutReader;
        cutReader.SetStream(&cutStream);
        ASSERT_EQ(cutReader.Open(nullptr, nullptr, 0), 0);
        EXPECT_NE(cutReader.LoadImage(0), 0);
        EXPECT_EQ(cutStream.Close(), 0);
    }
}

TEST(OvkBGIOR_BMP, ProgressCancelReportsTheRowsRead)
{
    using namespace ovkbg_bmp_reader_test;
    class CancelAt : public OvkBProgress {
    public:
        // Keeps the upper end of the last range that was set, not a count of calls.
        int ranges = 0;
        OvkBResult SetRange(int, int last) override
        {
            ranges = last;
            return 0;
        }
        // A result other than zero asks the reader to stop, here from position 3 on.
        OvkBResult Step(int position) override { return position >= 3 ? 1 : 0; }
    };
    const Picture p = bmp_test::MakePicture(4, 6, 8, 3);
    MemoryReader r(bmp_test::BmpFileOf(p, false));
    CancelAt progress;
    // Set before the load because the range is already checked right after LoadImage; it is the
    // number of rows.
    r->SetProgress(&progress);
    ASSERT_EQ(r->LoadImage(0), 0);
    EXPECT_EQ(progress.ranges, 6);
    std::vector<uint8_t> rows(4 * 6);
    int done = 0;
    // The cancelled call still returns a pointer, and done says that three of the six rows are
    // valid. Callers must therefore look at the count as well as the pointer.
    EXPECT_NE(r->ReadLines(6, &done, rows.data()), nullptr);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(r->ReadLines(3, &done, rows.data()), nullptr) << "nothing more once cancelled";
    // A cancelled read leaves a count of 0, whereas running past the last row gives -1.
    EXPECT_EQ(done, 0);
}

TEST(OvkBGIOR_BMP, FileVariants)
{
    using namespace ovkbg_bmp_reader_test;
    // Each case pairs a file with what the reader must deliver from it: rows come top first and
    // padded to four bytes, whatever the file holds. The infoSize field covers the header together
    // with any masks or palette.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int width;
        int height;
        int bits;
        int infoSize;
        std::vector<std::vector<uint8_t>> rows;
    };
    std::vector<Case> cases;
    {
        // Rows without padding: the file ends at offset + 3 × 3 bytes.
        std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        cases.push_back({"unpadded rows",
                         bmp_test::BmpFile(Info(1, 3, 24, BI_RGB, 0), pixels),
                         1,
                         3,
                         24,
                         40,
                         {{7, 8, 9, 0}, {4, 5, 6, 0}, {1, 2, 3, 0}}});
    }
    {
        // True colour needs no palette here, so the absurd colour count must not add to the info
        // size, which stays 40.
        std::vector<uint8_t> pixels = {1, 2, 3, 0, 4, 5, 6, 0};
        cases.push_back({"24 bits, colours used 0xFFFFFF",
                         bmp_test::BmpFile(Info(1, 2, 24, BI_RGB, 0xFFFFFF), pixels),
                         1,
                         2,
                         24,
                         40,
                         {{4, 5, 6, 0}, {1, 2, 3, 0}}});
    }
    {
        std::vector<uint8_t> pixels = {1, 2, 3, 4};
        cases.push_back({"32 bits, no compression, no masks read",
                         bmp_test::BmpFile(Info(1, 1, 32, BI_RGB, 0), pixels),
                         1,
                         1,
                         32,
                         40,
                         {{1, 2, 3, 4}}});
    }
    {
        // The two bytes form 0x7C1F, which is red 31, green 0 and blue 31. The file has no masks,
        // but the delivered info does: 40 bytes and three masks of four give 52.
        std::vector<uint8_t> pixels = {0x1F, 0x7C, 0, 0};  // one 5-5-5 pixel
        cases.push_back({"16 bits, no compression: 5-5-5 masks",
                         bmp_test::BmpFile(Info(1, 1, 16, BI_RGB, 0), pixels),
                         1,
                         1,
                         16,
                         52,
                         {{0x1F, 0x7C, 0, 0}}});
    }
    {
        // An OS/2 core header: 2 colours of 3 bytes, rows bottom-up.
        std::vector<uint8_t> info = {12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0, 10, 20, 30, 40, 50, 60};
        // Each three-byte colour widens to four, so the info is 40 + 2 × 4 = 48 bytes. The row
        // 0xA0 is stored first and is therefore the bottom one, delivered last.
        std::vector<uint8_t> pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
        cases.push_back(
            {"OS/2 core", bmp_test::BmpFile(info, pixels), 3, 2, 1, 48, {{0x40, 0, 0, 0}, {0xA0, 0, 0, 0}}});
    }
    {
        // A 1x1 OS/2 file shorter than the 54-byte head.
        std::vector<uint8_t> info = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0};
        // File header, core header and one padded row are 14 + 12 + 4 = 30 bytes, so a reader that
        // insists on a 54-byte head would refuse a valid file.
        cases.push_back({"tiny OS/2", bmp_test::BmpFile(info, {9, 8, 7, 0}), 1, 1, 24, 40, {{9, 8, 7, 0}}});
    }
    {
        // RLE8: a run, an absolute run, a delta and an early end of bitmap:
        // the data are far shorter than the expanded pixels.
        std::vector<uint8_t> info = Info(6, 3, 8, BI_RLE8, 4, 16);
        // 3,2 writes three 2s; 0,3 copies 1, 2, 3 and skips a pad byte; 0,0 ends the bottom row.
        // The delta 0,2,2,1 moves two right and one up, so 2,9 lands in columns 2 and 3 of the top
        // row. 0,1 ends the bitmap, and pixels never written stay 0.
        std::vector<uint8_t> data = {3, 2, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1};
        cases.push_back({"RLE8 with delta",
                         bmp_test::BmpFile(info, data),
                         6,
                         3,
                         8,
                         40 + 16,
                         {{0, 0, 9, 9, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {2, 2, 2, 1, 2, 3, 0, 0}}});
    }
    {
        // The indexes are listed top row first. Nine of them fill four and a half bytes, so the
        // fifth byte is 0x90 with an empty low half, and padding brings the row to eight.
        std::vector<std::vector<int>> indexes = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {15, 14, 13, 12, 11, 10, 9, 8, 7}};
        std::vector<uint8_t> info = Info(9, 2, 4, BI_RLE4, 16, 64);
        cases.push_back({"RLE4",
                         bmp_test::BmpFile(info, EncodeRle4(indexes)),
                         9,
                         2,
                         4,
                         40 + 64,
                         {{0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 0}, {0xFE, 0xDC, 0xBA, 0x98, 0x70, 0, 0, 0}}});
    }
    for (const Case& c : cases) {
        MemoryReader r(c.file);
        ASSERT_EQ(r->LoadImage(0), 0) << c.what;
        EXPECT_EQ(r->GetWidth(), c.width) << c.what;
        EXPECT_EQ(r->GetHeight(), c.height) << c.what;
        EXPECT_EQ(r->GetBitmapInfoSize(), c.infoSize) << c.what;
        std::vector<uint8_t> info(static_cast<size_t>(r->GetBitmapInfoSize()));
        ASSERT_EQ(r->CopyBitmapInfo(info.data()), 0);
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biBitCount, c.bits) << c.what;
        // Only the 16-bit case has an info size of 52, so that size marks the one header that must
        // announce masks. The RLE files must report BI_RGB, because their rows are delivered
        // expanded.
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biCompression,
                  static_cast<DWORD>(c.infoSize == 52 ? BI_BITFIELDS : BI_RGB))
            << c.what;
        EXPECT_EQ(AllRows(*r), c.rows) << c.what;
    }
}

TEST(OvkBGIOR_BMP, UnpaddedRowsEndingAtAPageBoundary)
{
    // 1 pixel of 24 bits by 4078 rows, unpadded: 54 + 3 x 4078 = 12288 bytes,
    // so the mapped view ends right behind the last stored byte. Row pointers
    // must still give GetBytesPerLine readable bytes.
    corvane_test::TempFolder folder;
    std::vector<uint8_t> pixels(3 * 4078);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> file = bmp_test::BmpFile(Info(1, 4078, 24, BI_RGB, 0), pixels);
    // Three pages of 4096 bytes exactly. If the header sizes ever changed, the file would no
    // longer end on a page boundary and the test would lose its point.
    ASSERT_EQ(file.size(), 12288u);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("tall.bmp"), file));
    OvkBGIORAccess readers;
    OvkBMDeviceAccess devices;
    OvkBGIORDerive f;
    ASSERT_EQ(f.Open(folder.File("tall.bmp").c_str(), &devices, &readers, nullptr), 0);
    ASSERT_EQ(f.GetBytesPerLine(), 4);
    for (int y = 0; y < 4078; ++y) {
        int done = 0;
        const uint8_t* row = static_cast<const uint8_t*>(f.ReadLines(1, &done, nullptr));
        ASSERT_NE(row, nullptr);
        uint8_t copy[4];
        memcpy(copy, row, 4);
        // Rows are stored bottom-up, so the first row delivered is stored row 4077 at byte 12231
        // of the pixels, the very end of the file.
        const size_t stored = static_cast<size_t>(4077 - y) * 3;
        ASSERT_EQ(memcmp(copy, pixels.data() + stored, 3), 0) << y;
        // The byte after a stored row belongs to the next row; behind stored row 0 it is 3 × 7 =
        // 21. A plain pointer into the file would show that value, so the fourth byte must be
        // supplied as 0.
        ASSERT_EQ(copy[3], 0) << "padding";
    }
}

TEST(OvkBGIOR_BMP, RefusesFilesItCannotUse)
{
    using namespace ovkbg_bmp_reader_test;
    // Pixel bytes shared by most cases. They are enough for the small pictures, so those files are
    // refused for the reason in their label and not for lack of data.
    const std::vector<uint8_t> px(64, 0x11);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        // The exact code is compared, so a change that refuses the same file with the other code
        // fails the test.
        int expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::vector<uint8_t> file, int expected) {
        cases.push_back({what, std::move(file), expected});
    };
    add("empty", {}, kOvkBFailed);
    add(
        "signature",
        [&] {
            auto f = bmp_test::BmpFile(Info(2, 2, 24, BI_RGB, 0), px);
            f[0] = 'X';
            return f;
        }(),
        kOvkBGBmpNotUsable);
    // The file stops one byte into the width, after 14 bytes of file header and a header size of
    // 40.
    add("head cut", std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2}, kOvkBFailed);
    add(
        "pixel offset past the end",
        [&] {
            auto f = bmp_test::BmpFile(Info(2, 2, 24, BI_RGB, 0), px);
            // The field at byte 10 is the pixel offset. Adding the 16 bytes of rows to 0x7FFFFFF0
            // gives 0x80000000, which no longer fits a signed 32-bit sum.
            Put32(f, 10, 0x7FFFFFF0);
            return f;
        }(),
        kOvkBGBmpNotUsable);
    // One row is 0x40000000 × 4 bytes, exactly 2 to the power 32, which wraps to 0 in 32-bit
    // arithmetic and would look like a tiny picture.
    add("rows overflow 32 bits", bmp_test::BmpFile(Info(0x40000000, 8, 32, BI_RGB, 0), px), kOvkBGBmpNotUsable);
    // The total is close to 2 to the power 64, beyond a signed 64-bit number, so widening the
    // product is not enough; the bounds have to be checked as well.
    add("rows overflow 64 bits", bmp_test::BmpFile(Info(0x7FFFFFFF, 0x7FFFFFFF, 32, BI_RGB, 0), px),
        kOvkBGBmpNotUsable);
    // A negative height means top-down and has to be negated for the row count, but INT_MIN has no
    // positive counterpart in 32 bits.
    add("height of INT_MIN", bmp_test::BmpFile(Info(1, INT_MIN, 8, BI_RGB, 0, 1024), px), kOvkBGBmpNotUsable);
    add("width 0", bmp_test::BmpFile(Info(0, 2, 24, BI_RGB, 0), px), kOvkBGBmpNotUsable);
    add("negative width", bmp_test::BmpFile(Info(-4, 2, 24, BI_RGB, 0), px), kOvkBGBmpNotUsable);
    add("height 0", bmp_test::BmpFile(Info(4, 0, 24, BI_RGB, 0), px), kOvkBGBmpNotUsable);
    // 200 colours need 800 bytes, and only 64 follow the header.
    add("palette larger than the file", bmp_test::BmpFile(Info(2, 2, 8, BI_RGB, 200), px), kOvkBGBmpNotUsable);
    // Four bits can address 16 colours. The 17th is refused although its bytes are present in the
    // file.
    add("colours used above the default", bmp_test::BmpFile(Info(2, 2, 4, BI_RGB, 17, 68), px), kOvkBGBmpNotUsable);
    add("colours used at 16 bits", bmp_test::BmpFile(Info(2, 2, 16, BI_RGB, 1, 4), px), kOvkBGBmpNotUsable);
    add("bit count 2", bmp_test::BmpFile(Info(2, 2, 2, BI_RGB, 0, 16), px), kOvkBGBmpNotUsable);
    add("bit count 64", bmp_test::BmpFile(Info(1, 1, 64, BI_RGB, 0), px), kOvkBGBmpNotUsable);
    add("JPEG inside", bmp_test::BmpFile(Info(2, 2, 24, 4, 0), px), kOvkBGBmpNotUsable);
    add("bit fields at 24 bits", bmp_test::BmpFile(Info(2, 2, 24, BI_BITFIELDS, 0, 12), px), kOvkBGBmpNotUsable);
    add("RLE8 at 4 bits", bmp_test::BmpFile(Info(2, 2, 4, BI_RLE8, 0, 64), px), kOvkBGBmpNotUsable);
    add("top-down RLE", bmp_test::BmpFile(Info(2, -2, 8, BI_RLE8, 1, 4), px), kOvkBGBmpNotUsable);
    // Two runs of three pixels, and then the data stop without an end-of-bitmap code and far short
    // of 64 pixels.
    add("RLE data without an end", bmp_test::BmpFile(Info(8, 8, 8, BI_RLE8, 1, 4), {3, 1, 3, 1}), kOvkBFailed);
    // 8192 × 4096 pixels of one byte would be allocated for a file that holds only an end of line
    // and an end of bitmap.
    add("RLE of 32 MiB from 4 bytes", bmp_test::BmpFile(Info(8192, 4096, 8, BI_RLE8, 1, 4), {0, 0, 0, 1}),
        kOvkBGBmpNotUsable);
    // The absolute run announces 200 literal bytes, but only two follow.
    add("RLE absolute run past the data", bmp_test::BmpFile(Info(8, 8, 8, BI_RLE8, 1, 4), {0, 200, 1, 2}), kOvkBFailed);
    // Four rows of 12 bytes need 48, and 40 are there.
    add("shorter than its rows", bmp_test::BmpFile(Info(4, 4, 24, BI_RGB, 0), std::vector<uint8_t>(40)),
        kOvkBGBmpNotUsable);
    add("bit fields file too short", bmp_test::BmpFile(Info(4, 4, 32, BI_BITFIELDS, 0, 12), std::vector<uint8_t>(60)),
        kOvkBFailed);
    add(
        "header size huge",
        [&] {
            auto f = bmp_test::BmpFile(Info(2, 2, 8, BI_RGB, 2, 8), px);
            // The field at byte 14 is the size of the info header. This value is over four
            // thousand million unsigned and -16 when taken as signed.
            Put32(f, 14, 0xFFFFFFF0);
            return f;
        }(),
        kOvkBGBmpNotUsable);
    // Eight bits in a core header mean 256 colours of three bytes, 768 in all, and the file ends
    // after the first colour.
    add("OS/2 palette past the end", std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12,
                                                          0,   0,   0, 2, 0, 2, 0, 1, 0, 8, 0,  1, 2, 3},
        kOvkBGBmpNotUsable);
    for (const Case& c : cases) {
        MemoryReader r(c.file);
        // For an empty file it is enough that the load fails; the exact code and the state
        // afterwards are not compared.
        if (c.file.empty()) {
            EXPECT_NE(r->LoadImage(0), 0);
            continue;
        }
        EXPECT_EQ(r->LoadImage(0), c.expected) << c.what;
        // A refused load must leave the reader as if nothing had been loaded: no info size and no
        // rows.
        EXPECT_FALSE(r->IsImageLoaded()) << c.what;
        EXPECT_EQ(r->GetBitmapInfoSize(), -1) << c.what;
        int done = 0;
        EXPECT_EQ(r->ReadLines(1, &done, nullptr), nullptr) << c.what;
    }
}

TEST(OvkBGIOR_BMP, MutatedFilesGiveErrorsNotCrashes)
{
    using namespace ovkbg_bmp_reader_test;
    std::vector<std::vector<uint8_t>> good;
    // Covers every uncompressed depth, with the 24-bit file stored top-down so that both row
    // orders get mutated. The RLE and OS/2 files added below bring in the other decoding paths.
    for (int bits : {1, 4, 8, 16, 24, 32})
        good.push_back(bmp_test::BmpFileOf(bmp_test::MakePicture(13, 7, bits, 900u + bits), bits == 24));
    good.push_back(bmp_test::BmpFile(Info(9, 2, 4, BI_RLE4, 16, 64),
                                     EncodeRle4({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}})));
    good.push_back(
        bmp_test::BmpFile(Info(6, 3, 8, BI_RLE8, 4, 16), {3, 2, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 0, 0, 1}));
    good.push_back(bmp_test::BmpFile({12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0, 10, 20, 30, 40, 50, 60},
                                     {0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
    int loaded = 0, refused = 0;
    for (const auto& file : good) {
        for (const auto& bad : corvane_test::MakeMutationCorpus(file, 40, 150)) {
            MemoryReader r(bad);
            // A damaged file may load or be refused, as some changes only touch pixel values.
            // Neither outcome is an error here.
            if (r->LoadImage(0) != 0) {
                ++refused;
                continue;
            }
            ++loaded;
            const auto rows = AllRows(*r);
            // Once a file has loaded, each row it announces must be readable, even if the pixels
            // are nonsense.
            EXPECT_EQ(static_cast<int>(rows.size()), r->GetHeight());
        }
    }
    // Both counts must be above zero; otherwise the corpus would have exercised just one of the
    // two paths.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST(OvkBGIOR_BMP, ReadsFilesAsImageMagickDoes)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    // Each entry is an output name with the convert arguments that produce it. The prefix at the
    // end selects the BMP flavour, so palettes, RLE, core headers and alpha are all covered.
    const std::vector<bmp_test::MadeFile> made = {
        {"bmp3-24.bmp", "BMP3:"},
        {"bmp3-8.bmp", "-colors 200 -type Palette BMP3:"},
        {"bmp3-4.bmp", "-colors 14 -type Palette BMP3:"},
        {"bmp3-1.bmp", "-monochrome BMP3:"},
        {"os2-24.bmp", "BMP2:"},
        {"os2-4.bmp", "-colors 16 BMP2:"},
        {"rle8.bmp", "-colors 100 -type Palette -compress RLE BMP3:"},
        {"v5-24.bmp", "BMP:"},
        {"v5-4.bmp", "-colors 12 BMP:"},
        {"v5-32.bmp", "-alpha set -type TrueColorAlpha BMP:"},
    };
    std::string output;
    const std::vector<std::string> files = bmp_test::ImageMagickSamples(folder, made, {}, &output);
    // If no sample could be made, the loop below would pass without comparing a file, so this
    // fails and shows the tool's output.
    ASSERT_FALSE(files.empty()) << output;

    OvkBGIORAccess readers;
    OvkBMDeviceAccess devices;
    for (const std::string& f : files) {
        Picture back;
        ASSERT_EQ(bmp_test::ReadPicture(folder.File(f), &back, &readers, &devices), 0) << f;
        std::vector<uint8_t> expected;
        // The reference pixels come from a raw .rgb file beside each sample. RgbOf turns the
        // delivered rows into the same layout, which makes the comparison independent of bit depth
        // and palette order.
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(f + ".rgb"), &expected));
        EXPECT_EQ(RgbOf(back.info, back.rows), expected) << f;
    }
}
