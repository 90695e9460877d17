#include "CBCT_PrintText.h"

#include "CBCT_View.h"
#include "CDlgAppPrint.h"
#include "PrintDialogTestSupport.h"
#include "TestSupport.h"
#include "PrintCanvas.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <jpeglib.h>
#pragma GCC diagnostic pop

namespace {
namespace cbct_print_picture_read_test {

// A JPEG of w x h whose left half is `left` and right half `right`
// (0xRRGGBB), in colour or grey, compressed in memory by libjpeg.
std::vector<uint8_t> MakeJpeg(int w, int h, unsigned left, unsigned right, bool grey = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        const unsigned c = x < w / 2 ? left : right;
        if (grey)
            row[x] = static_cast<unsigned char>(c);
        else {
            row[x * 3] = static_cast<unsigned char>(c >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(c >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(c);
        }
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

unsigned At(const CBCT_PrintPicture& p, int x, int y)
{
    const BYTE* q = &p.pixels[(static_cast<size_t>(y) * p.Width() + x) * 4];
    return (unsigned(q[2]) << 16) | (unsigned(q[1]) << 8) | q[0];
}

bool Alike(unsigned a, unsigned b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 12)
            return false;
    return true;
}

const unsigned kLeft = 0x2060C0, kRight = 0xE0A020;

// A picture read for a cell: the size it must come out at and the colours
// near its top-left and bottom-right corners.
struct ReadCase {
    const std::string* path;
    int cw, ch, turn;
    int w, h;
    unsigned topLeft, bottomRight;
};

void ExpectRead(const ReadCase& c)
{
    CBCT_PrintPicture p;
    const std::string what = *c.path + " in " + std::to_string(c.cw) + "x" + std::to_string(c.ch);
    ASSERT_TRUE(ReadPrintPictureForCell(c.path->c_str(), CSize(c.cw, c.ch), c.turn, &p)) << what;
    EXPECT_EQ(p.Width(), c.w) << what;
    EXPECT_EQ(p.Height(), c.h) << what;
    EXPECT_EQ(p.info.bmiHeader.biBitCount, 32) << what;
    EXPECT_LT(p.info.bmiHeader.biHeight, 0) << "rows top-down: " << what;
    ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.Width()) * p.Height() * 4) << what;
    EXPECT_TRUE(Alike(At(p, 2, 2), c.topLeft)) << std::hex << At(p, 2, 2) << " " << what;
    EXPECT_TRUE(Alike(At(p, p.Width() - 3, p.Height() - 3), c.bottomRight))
        << std::hex << At(p, p.Width() - 3, p.Height() - 3) << " " << what;
    EXPECT_EQ(p.fileName, CString(c.path->substr(c.path->rfind('\\') + 1).c_str())) << what;
}

// Reads damaged copies of a good file (cuts and bit flips, written to path)
// for a cell: each must answer an error or a whole picture at most `widest`
// wide. Counts the pictures read and the copies refused.
void ReadDamagedCopies(const std::vector<uint8_t>& good, const std::string& path, CSize cell, int turn, int widest,
                       int* read, int* refused)
{
    corvane_test::ForEachMutation(good, 24, 64, [&](const std::vector<uint8_t>& copy) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, copy));
        CBCT_PrintPicture p;
        if (ReadPrintPictureForCell(path.c_str(), cell, turn, &p)) {
            ++*read;
            ASSERT_GT(p.Width(), 0);
            ASSERT_GT(p.Height(), 0);
            ASSERT_LE(p.Width(), widest);
            ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.Width()) * p.Height() * 4);
        } else {
            ++*refused;
        }
    });
}

}  // namespace cbct_print_picture_read_test
}  // namespace

TEST(PrintPictureRead, ReducedToTheCellAndTurned)
{
    using namespace cbct_print_picture_read_test;
    corvane_test::TempFolder folder;
    print_test::EngineScope engine;
    const std::string jpeg = folder.File("wide.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(jpeg, MakeJpeg(1600, 1200, kLeft, kRight)));
    const std::string greyJpeg = folder.File("grey.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(greyJpeg, MakeJpeg(800, 600, 0x40, 0xC0, true)));
    const std::string bmp = folder.File("flat.bmp");
    ASSERT_TRUE(print_test::WriteBmp(bmp, 400, 300, kRight));

    // turn 0: never turned; 1: 90 degrees clockwise, 2: 270, when the
    // picture's orientation differs from the cell's.
    const ReadCase cases[] = {
        {&jpeg, 200, 150, 0, 200, 150, kLeft, kRight},         // reduced by 8 in the decoder
        {&jpeg, 1000, 600, 0, 1000, 750, kLeft, kRight},       // the smaller ratio (1.6) decides
        {&jpeg, 2000, 1500, 0, 1600, 1200, kLeft, kRight},     // larger cell: full size
        {&jpeg, 1000, 2000, 0, 1600, 1200, kLeft, kRight},     // wider than the cell: full size
        {&jpeg, 150, 200, 1, 150, 200, kLeft, kRight},         // turned clockwise: left half on top
        {&jpeg, 150, 200, 2, 150, 200, kRight, kLeft},         // turned back: right half on top
        {&jpeg, 150, 200, 0, 266, 200, kLeft, kRight},         // no auto rotation: kept, covering the cell
        {&greyJpeg, 100, 75, 0, 100, 75, 0x404040, 0xC0C0C0},  // grey decoded to colour rows
        {&bmp, 100, 75, 0, 100, 75, kRight, kRight},           // the framework's reader, reduced after
    };
    for (const ReadCase& c : cases)
        ExpectRead(c);
    CBCT_PrintPicture none;
    EXPECT_FALSE(ReadPrintPictureForCell(folder.File("missing.jpg").c_str(), CSize(100, 75), 0, &none));
}

TEST(PrintPictureRead, DamagedJpegsGiveAnErrorOrAPicture)
{
    using namespace cbct_print_picture_read_test;
    corvane_test::TempFolder folder;
    print_test::EngineScope engine;
    const std::vector<uint8_t> good = MakeJpeg(96, 64, kLeft, kRight);
    int read = 0, refused = 0;
    ReadDamagedCopies(good, folder.File("damaged.jpg"), CSize(40, 30), 1, INT_MAX, &read, &refused);
    EXPECT_GT(refused, 0) << "truncated headers are refused";
    EXPECT_GT(read, 0);
}

// The print dialog's preview pictures: fitted into 350 x 350 and stood
// upright by their Exif orientation (written by exiftool).
TEST(PrintPictureRead, PreviewPicturesStandUprightByTheirOrientation)
{
    using namespace cbct_print_picture_read_test;
    corvane_test::TempFolder folder;
    print_test::EngineScope engine;
    struct Case {
        int orientation;
        int w, h;
        unsigned topLeft, bottomRight;
    };
    const Case cases[] = {
        {1, 350, 175, kLeft, kRight},  // as stored
        {3, 350, 175, kRight, kLeft},  // half a turn
        {6, 175, 350, kLeft, kRight},  // turned clockwise: the left half on top
        {8, 175, 350, kRight, kLeft},  // turned back: the left half at the bottom
    };
    for (const Case& c : cases) {
        const std::string name = "turned" + std::to_string(c.orientation) + ".jpg";
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), MakeJpeg(800, 400, kLeft, kRight)));
        std::string output;
        ASSERT_EQ(corvane_test::RunHostCommand(
                      "exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " '" +
                          corvane_test::UnixPath(folder.File(name)) + "'",
                      &output),
                  0)
            << output;
        CBCT_PrintPicture p;
        ASSERT_TRUE(ReadPrintPicture(folder.File(name).c_str(), 350, &p)) << name;
        EXPECT_EQ(p.Width(), c.w) << name;
        EXPECT_EQ(p.Height(), c.h) << name;
        ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.Width()) * p.Height() * 4) << name;
        EXPECT_TRUE(Alike(At(p, 2, 2), c.topLeft)) << std::hex << At(p, 2, 2) << " " << name;
        EXPECT_TRUE(Alike(At(p, p.Width() - 3, p.Height() - 3), c.bottomRight))
            << std::hex << At(p, p.Width() - 3, p.Height() - 3) << " " << name;
    }
}

namespace {
namespace cbct_print_picture_read_test {

// Writes a JPEG of the picture with `thumbnail` as its Exif thumbnail
// (exiftool makes the IFD1); false when the tool fails.
bool WriteWithThumbnail(const std::string& path, const std::vector<uint8_t>& picture,
                        const std::vector<uint8_t>& thumbnail, const corvane_test::TempFolder& folder)
{
    const std::string small = folder.File("thumbnail-source.jpg");
    if (!corvane_test::WriteWholeFile(path, picture) || !corvane_test::WriteWholeFile(small, thumbnail))
        return false;
    std::string output;
    return corvane_test::RunHostCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" +
                                            corvane_test::UnixPath(small) + "' '" + corvane_test::UnixPath(path) + "'",
                                        &output) == 0;
}

}  // namespace cbct_print_picture_read_test
}  // namespace

// A picture whose Exif thumbnail covers the cell (and has the picture's
// shape) is read from the thumbnail: here the thumbnail is another colour
// than the picture, so the colour tells which was read. The size is the
// one the picture itself would give.
TEST(PrintPictureRead, TheExifThumbnailServesWhereItCoversTheCell)
{
    using namespace cbct_print_picture_read_test;
    corvane_test::TempFolder folder;
    print_test::EngineScope engine;
    const unsigned kThumb = 0x30B040;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(
        WriteWithThumbnail(camera, MakeJpeg(1600, 1200, kLeft, kRight), MakeJpeg(160, 120, kThumb, kThumb), folder));
    // A 16:9 picture with a 4:3 thumbnail (bands above and below): never.
    const std::string wide = folder.File("wide.jpg");
    ASSERT_TRUE(
        WriteWithThumbnail(wide, MakeJpeg(1600, 900, kLeft, kRight), MakeJpeg(160, 120, kThumb, kThumb), folder));
    const ReadCase cases[] = {
        {&camera, 100, 75, 0, 100, 75, kThumb, kThumb},    // covered by the thumbnail
        {&camera, 160, 120, 0, 160, 120, kThumb, kThumb},  // exactly its size
        {&camera, 161, 121, 0, 161, 120, kLeft, kRight},   // one pixel more: the picture
        {&camera, 400, 300, 0, 400, 300, kLeft, kRight},   // a larger cell: the picture
        {&camera, 75, 100, 1, 75, 100, kThumb, kThumb},    // turned for the cell
        {&wide, 100, 56, 0, 100, 56, kLeft, kRight},       // another shape: the picture
    };
    for (const ReadCase& c : cases)
        ExpectRead(c);

    // Damaged copies of the picture with its thumbnail: an error or a
    // picture of a sane size, never a crash.
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(camera, &good));
    int read = 0, refused = 0;
    ReadDamagedCopies(good, folder.File("damaged.jpg"), CSize(100, 75), 0, 1600, &read, &refused);
    EXPECT_GT(read, 0);
}

namespace {
namespace cbct_print_picture_read_test {

// Answers "cancelled" once a deadline has passed, so a page whose reads
// never come back ends instead of waiting for ever.
struct GiveUpAfter : CBCT_PrintProgress {
    explicit GiveUpAfter(DWORD ms) : end(GetTickCount() + ms) { }
    bool Cancelled() override { return static_cast<LONG>(GetTickCount() - end) >= 0; }
    DWORD end;
};

}  // namespace cbct_print_picture_read_test
}  // namespace

TEST(PrintPictureRead, APageDrawnOnItsOwnReadsEveryPictureOnWorkers)
{
    using namespace cbct_print_picture_read_test;
    // A 4 x 3 index page of twelve JPEGs drawn outside a job: its pictures
    // are read ahead by workers with no window; more pictures than workers,
    // so workers come back for more after the first pictures were taken.
    corvane_test::TempFolder folder;
    print_test::EngineScope engine;
    const unsigned colours[3] = {0x2060C0, 0xE0A020, 0x30B040};
    CStringArray paths;
    for (int k = 0; k < 12; ++k) {
        const std::string path = folder.File("p" + std::to_string(k) + ".jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, MakeJpeg(320, 240, colours[k % 3], colours[k % 3])));
        paths.Add(path.c_str());
    }
    CArray<CRect> cells;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            cells.Add(CRect(10 + column * 100, 10 + row * 80, 90 + column * 100, 70 + row * 80));
    CBCT_PrintLayoutData record;
    record.SetDefault();
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = 3;
    record.m_nIndexColumns = 4;
    record.m_nIndexFileName = record.m_nIndexShootingDate = 0;
    for (int threads : {2, 3, 8}) {
        CBCT_View view(&record);
        view.m_nReadThreads = threads;
        GiveUpAfter deadline(30000);
        view.m_pProgress = &deadline;
        view.SetPrintPath(&paths, &cells, CRect(0, 0, 420, 260), nullptr, 0, nullptr);
        print_test::PrintCanvas canvas(420, 260);
        ASSERT_TRUE(canvas.ok());
        CDC& dc = canvas.dc;
        ::PatBlt(dc.GetSafeHdc(), 0, 0, 420, 260, WHITENESS);
        EXPECT_EQ(view.PrintIndex(&dc, 0, CPoint(0, 0)), 1) << threads << " workers: the page did not end";
        EXPECT_EQ(view.m_nPicturesRead, 12) << threads;
        corvane_test::WindowPicture shot = corvane_test::CaptureDC(dc.GetSafeHdc(), CRect(0, 0, 420, 260));
        for (int k = 0; k < 12; ++k) {
            const CPoint centre = cells[k].CenterPoint();
            EXPECT_TRUE(Alike(shot.At(centre.x, centre.y), colours[k % 3]))
                << threads << " workers, cell " << k << ": " << std::hex << shot.At(centre.x, centre.y);
        }
    }
}

// A printed cell shows the picture upright, as the preview and the screen
// do: camera JPEGs of orientation 3, 6, 8 (libjpeg's reduced decode, from
// the picture or from its Exif thumbnail) and 5 (mirrored: the framework's
// reader), then turned for the cell on top when asked.
TEST(PrintPictureRead, PrintedCellsStandUprightByTheirOrientation)
{
    using namespace cbct_print_picture_read_test;
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool is missing";
    corvane_test::TempFolder folder;
    print_test::EngineScope engine;
    std::string paths[9];
    std::string script = "cd '" + corvane_test::UnixPath(folder.Path()) + "'";
    for (int o : {1, 3, 5, 6, 8}) {
        paths[o] = folder.File("o" + std::to_string(o) + ".jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(paths[o], MakeJpeg(800, 400, kLeft, kRight)));
        script += " && exiftool -q -overwrite_original -n -Orientation=" + std::to_string(o) +
                  " '-ThumbnailImage<=t.jpg' o" + std::to_string(o) + ".jpg";
    }
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("t.jpg"), MakeJpeg(160, 80, kLeft, kRight)));
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand(script, &output), 0) << output;
    const ReadCase cases[] = {
        {&paths[1], 200, 100, 0, 200, 100, kLeft, kRight},  // as stored
        {&paths[3], 200, 100, 0, 200, 100, kRight, kLeft},  // half a turn
        {&paths[6], 100, 200, 0, 100, 200, kLeft, kRight},  // clockwise: the left half on top
        {&paths[8], 100, 200, 0, 100, 200, kRight, kLeft},  // back: the left half at the bottom
        {&paths[6], 40, 80, 0, 40, 80, kLeft, kRight},      // from the Exif thumbnail
        {&paths[8], 40, 80, 0, 40, 80, kRight, kLeft},
        {&paths[6], 200, 100, 1, 200, 100, kRight, kLeft},  // upright, then turned for a wide cell
        {&paths[6], 200, 100, 0, 200, 400, kLeft, kRight},  // upright, covering a wide cell
        {&paths[5], 100, 200, 0, 100, 200, kLeft, kRight},  // mirrored: the left half on top
    };
    for (const ReadCase& c : cases)
        ExpectRead(c);
}
