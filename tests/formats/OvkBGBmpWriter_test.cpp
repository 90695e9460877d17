// The BMP writer, and round trips through the writer access and the facade.
#include "OvkBGBmp.h"

#include "BmpTestSupport.h"
#include "OvkBGAttr.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>

using bmp_test::Picture;

namespace {
namespace ovkbg_bmp_writer_test {

// Order matters: the ImageMagick test fills its picture list by walking this array and later pairs
// pictures[i] with kDepths[i].
const int kDepths[] = {1, 4, 8, 16, 24, 32};

// Expected 8-bit RGB of a picture, top row first.
std::vector<uint8_t> ToRgb(const Picture& p)
{
    const int bits = p.Bits();
    // The palette pointer is dereferenced only at 8 bits or fewer, where the palette follows the
    // 40-byte header directly. At 16 and 32 bits the extra 12 bytes are the three colour masks.
    const uint8_t* palette = p.info.data() + 40 + ((bits == 16 || bits == 32) ? 12 : 0);
    std::vector<uint8_t> rgb;
    for (const auto& row : p.rows) {
        for (int x = 0; x < p.Width(); ++x) {
            uint8_t r = 0, g = 0, b = 0;
            if (bits <= 8) {
                const int per = 8 / bits;
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 2 reads
                // byte 1 with a shift of 8 - 4 - 0 = 4, and x = 3 reads the same byte with a shift
                // of 0.
                const int index = (row[static_cast<size_t>(x / per)] >> (8 - bits - (x % per) * bits)) &
                                  ((1 << bits) - 1);
                // Palette entries are four bytes in the order blue, green, red, unused, so index 3
                // starts at byte 12.
                b = palette[index * 4];
                g = palette[index * 4 + 1];
                r = palette[index * 4 + 2];
            } else if (bits == 16) {
                // Two bytes, low byte first, hold 5 bits of red, 6 of green and 5 of blue from the
                // top down.
                const unsigned v = row[static_cast<size_t>(x) * 2] | (row[static_cast<size_t>(x) * 2 + 1] << 8);
                // Scaling by 255 / 31 maps 0 to 0 and 31 to 255 exactly; values between round
                // down, so 16 becomes 4080 / 31 = 131. Green does the same with 63.
                r = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
                g = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
                b = static_cast<uint8_t>((v & 31) * 255 / 31);
            } else {
                // Three or four bytes per pixel, blue first; the fourth byte of a 32-bit pixel is
                // ignored. Row padding stays out of the result because x stops at the width.
                const size_t at = static_cast<size_t>(x) * (bits / 8);
                b = row[at];
                g = row[at + 1];
                r = row[at + 2];
            }
            rgb.push_back(r);
            rgb.push_back(g);
            rgb.push_back(b);
        }
    }
    return rgb;
}

// The colour part of two pictures' descriptions: size, depth, masks, palette.
void ExpectSameDescription(const Picture& a, const Picture& b, const std::string& what)
{
    // A failing ASSERT leaves only this helper, and the calling test goes on. The two size checks
    // come first because the header is read below and std::equal trusts the second range to be as
    // long as the first.
    ASSERT_GE(a.info.size(), 40u);
    ASSERT_EQ(a.info.size(), b.info.size()) << what;
    EXPECT_EQ(a.Width(), b.Width()) << what;
    // The height is compared with its sign, so a file stored bottom-up must still be described in
    // the row order of the original picture.
    EXPECT_EQ(a.Header().biHeight, b.Header().biHeight) << what;
    EXPECT_EQ(a.Bits(), b.Bits()) << what;
    EXPECT_EQ(a.Header().biCompression, b.Header().biCompression) << what;
    EXPECT_EQ(a.Header().biXPelsPerMeter, b.Header().biXPelsPerMeter) << what;
    EXPECT_TRUE(std::equal(a.info.begin() + 40, a.info.end(), b.info.begin() + 40)) << what << ": masks or palette";
}

// One set of access objects serves a whole test, so each of them has to cope with file after file,
// both for writing and for reading.
struct Accesses {
    OvkBGIORAccess readers;
    OvkBGIOWAccess writers;
    OvkBMDeviceAccess devices;
};

}  // namespace ovkbg_bmp_writer_test
}  // namespace

TEST(OvkBGIOW_BMP, AnswersItsAttributes)
{
    OvkBGIOW_BMP w;
    char name[kOvkBNameMax];
    ASSERT_EQ(w.GetName(name), 0);
    EXPECT_STREQ(name, "OvkBGIOW_BMP");
    EXPECT_EQ(w.GetVersion(), 769);
    EXPECT_EQ(w.GetInfoTextCount(), 3);
    OvkBGAttrValue v;
    char text[64];
    ASSERT_EQ(w.GetInfoText(0, &v), 0);
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "bmp");
    ASSERT_EQ(w.GetInfoText(1, &v), 0);
    ASSERT_EQ(v.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "Bitmap Image[*.bmp]");
    ASSERT_EQ(w.GetInfoText(2, &v), 0);
    uint32_t mask = 0;
    ASSERT_EQ(v.GetULong(&mask), 0);
    EXPECT_EQ(mask, 63u);
    // Three texts are counted, so index 3 is the first one past the end.
    EXPECT_EQ(w.GetInfoText(3, &v), kOvkBFailed);
    EXPECT_EQ(w.GetAttribute(kOvkBGAttrJpegQuality, &v), kOvkBFailed);
    // The JPEG quality attribute is refused in both directions, since this writer has no such
    // setting.
    EXPECT_EQ(w.SetAttribute(kOvkBGAttrJpegQuality, &v), kOvkBFailed);
    EXPECT_EQ(w.SetImageCount(1), 0);
    EXPECT_EQ(w.SetImageCount(2), kOvkBFailed);
    EXPECT_EQ(w.SetImageBytes(0), kOvkBFailed);
    // Without a header there is no size to report, and both getters answer -1 instead of 0.
    EXPECT_EQ(w.GetWidth(), -1);
    EXPECT_EQ(w.GetBytesPerLine(), -1);
    EXPECT_EQ(w.BeginImage(0), kOvkBFailed) << "no stream";
}

TEST(OvkBGIOW_BMP, StoresTopDownRowsBottomRowFirst)
{
    corvane_test::TempFolder folder;
    ovkbg_bmp_writer_test::Accesses a;
    const Picture p = bmp_test::MakePicture(5, 3, 24, 11);
    const std::string file = folder.File("three.bmp");
    ASSERT_EQ(bmp_test::WritePicture(file, p, &a.writers, &a.devices), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(file, &bytes));
    // Five pixels of three bytes make 15, padded to the next multiple of four.
    const int rowBytes = 16;
    ASSERT_EQ(bytes.size(), 14u + 40u + 3u * rowBytes);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The total is 102 bytes, so the two low bytes of the size field are enough to check it.
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 14 + 40 + 48);
    EXPECT_EQ(bytes[10], 54);
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data() + 14);
    EXPECT_EQ(h->biHeight, 3) << "stored bottom-up";
    EXPECT_EQ(h->biWidth, 5);
    // The first row given lands at the last row position of the file.
    EXPECT_TRUE(std::equal(p.rows[0].begin(), p.rows[0].end(), bytes.begin() + 54 + 2 * rowBytes));
    // Row 2, the last one given, opens the pixel data at byte 54, and row 0 starts at 54 + 2 * 16
    // = 86.
    EXPECT_TRUE(std::equal(p.rows[2].begin(), p.rows[2].end(), bytes.begin() + 54));
}

TEST(OvkBGIOW_BMP, RefusesHeadersItCannotStore)
{
    corvane_test::TempFolder folder;
    OvkBMDevice_MSDOS device;
    const OvkBMPathName path(folder.File("refused.bmp").c_str());
    struct Case {
        const char* what;
        int width;
        int height;
        int bits;
        DWORD compression;
        int length;
        bool ok;
    };
    // The two large cases stand on either side of the size limit. At 8 bits a row pads to 32768
    // bytes, about 1 GiB for 32767 rows; at 32 bits a row takes 131068 bytes, about 4 GiB in all.
    // Only headers are handed over, so no such buffers are needed here.
    const Case kCases[] = {
        {"top-down 24", 3, -2, 24, BI_RGB, 40, true},
        {"bottom-up", 3, 2, 24, BI_RGB, 40, false},
        {"width 0", 0, -2, 24, BI_RGB, 40, false},
        {"width 32768", 32768, -1, 24, BI_RGB, 40, false},
        {"height 32768", 1, -32768, 24, BI_RGB, 40, false},
        {"largest 8-bit", 32767, -32767, 8, BI_RGB, 40 + 1024, true},
        {"largest 32-bit: past 2 GiB", 32767, -32767, 32, BI_RGB, 40, false},
        {"bits 2", 3, -2, 2, BI_RGB, 40 + 16, false},
        {"bits 48", 3, -2, 48, BI_RGB, 40, false},
        {"RLE8 header", 3, -2, 8, BI_RLE8, 40 + 1024, false},
        {"palette missing", 3, -2, 8, BI_RGB, 40, false},
        {"masks missing", 3, -2, 16, BI_BITFIELDS, 40, false},
        {"header cut", 3, -2, 24, BI_RGB, 39, false},
    };
    for (const Case& c : kCases) {
        // Each case gets a new writer, so a refused header cannot influence the next one. The path
        // is the same throughout, which is why the loop ends with Close.
        OvkBGIOW_BMP w;
        ASSERT_EQ(w.SetDevice(&device), 0);
        ASSERT_EQ(w.Open(&path, nullptr, 0), 0) << c.what;
        ASSERT_EQ(w.BeginImage(0), 0);
        EXPECT_EQ(w.BeginImage(0), kOvkBFailed) << "already open";
        // The buffer holds at least 40 bytes even for the case of length 39, because the whole
        // header is copied in. Only the length passed to SetBitmapInfo makes it look cut.
        std::vector<uint8_t> info(static_cast<size_t>(c.length > 40 ? c.length : 40), 0);
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = c.width;
        h.biHeight = c.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(c.bits);
        h.biCompression = c.compression;
        memcpy(info.data(), &h, 40);
        EXPECT_EQ(w.SetBitmapInfo(info.data(), c.length) == 0, c.ok) << c.what;
        int x = 7;
        // A refused header does not end the image: it stays open until EndImage. Starting x at 7
        // shows that the call really stores the image index 0.
        EXPECT_TRUE(w.IsImageOpen(&x));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(w.EndImage(), 0);
        EXPECT_FALSE(w.IsImageOpen(&x));
        w.Close();
    }
}

TEST(OvkBGIOW_BMP, CancelStopsAndReportsTheRowsWritten)
{
    class CancelAt : public OvkBProgress {
    public:
        // A nonzero answer asks the writer to stop; positions 0 and 1 let it go on.
        OvkBResult Step(int position) override { return position >= 2 ? 1 : 0; }
    };
    corvane_test::TempFolder folder;
    OvkBMDevice_MSDOS device;
    const OvkBMPathName path(folder.File("cancel.bmp").c_str());
    CancelAt progress;
    OvkBGIOW_BMP w;
    w.SetDevice(&device);
    w.SetProgress(&progress);
    w.SetProgress(nullptr);
    EXPECT_EQ(w.GetProgress(), &progress) << "null keeps the progress object";
    ASSERT_EQ(w.Open(&path, nullptr, 0), 0);
    ASSERT_EQ(w.BeginImage(0), 0);
    const Picture p = bmp_test::MakePicture(4, 5, 8, 3);
    ASSERT_EQ(w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size())), 0);
    // WriteLines takes its rows as one contiguous block, so the separate rows are joined first,
    // padding included.
    std::vector<uint8_t> rows;
    for (const auto& r : p.rows)
        rows.insert(rows.end(), r.begin(), r.end());
    int written = 0;
    // The call fails, yet the count is still filled in: of the five rows, the two written before
    // the stop are reported.
    EXPECT_NE(w.WriteLines(5, &written, rows.data()), 0);
    EXPECT_EQ(written, 2);
    w.EndImage();
    w.Close();
}

// Many rows in one call go out in bands: every row lands where row-by-row
// writing put it (the first row given at the last row position of the file),
// across band edges and from a call that starts inside a band.
TEST(OvkBGIOW_BMP, RowsOfOneCallLandInPlaceAcrossBands)
{
    corvane_test::TempFolder folder;
    OvkBMDevice_MSDOS device;
    const OvkBMPathName path(folder.File("bands.bmp").c_str());
    OvkBGIOW_BMP w;
    w.SetDevice(&device);
    ASSERT_EQ(w.Open(&path, nullptr, 0), 0);
    ASSERT_EQ(w.BeginImage(0), 0);
    // A row is 3001 * 3 = 9003 bytes, padded to 9004. With 301 rows the picture spans more than
    // two bands.
    const int width = 3001, height = 301;  // about 116 rows per band
    const Picture p = bmp_test::MakePicture(width, height, 24, 5);
    ASSERT_EQ(w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size())), 0);
    std::vector<uint8_t> rows;
    for (const auto& r : p.rows)
        rows.insert(rows.end(), r.begin(), r.end());
    const size_t rowBytes = p.rows[0].size();
    int written = 0;
    // Seven rows first, so that the next call begins inside a band and not on its edge.
    ASSERT_EQ(w.WriteLines(7, &written, rows.data()), 0);
    EXPECT_EQ(written, 7);
    // The request is for all 301 rows although 294 are left, and the buffer from this offset holds
    // just those 294. The writer must cut the request to the rows left, or it would read past the
    // end of the buffer.
    ASSERT_EQ(w.WriteLines(height, &written, rows.data() + 7 * rowBytes), 0);
    EXPECT_EQ(written, height - 7);
    w.EndImage();
    w.Close();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("bands.bmp"), &bytes));
    ASSERT_EQ(bytes.size(), 54 + rowBytes * height);
    for (int k = 0; k < height; ++k) {
        // Row 0 maps to file row 300, which starts at byte 54 + 300 * 9004 = 2701254.
        const size_t fileRow = static_cast<size_t>(height - 1 - k);
        ASSERT_TRUE(std::equal(p.rows[static_cast<size_t>(k)].begin(), p.rows[static_cast<size_t>(k)].end(),
                               bytes.begin() + static_cast<ptrdiff_t>(54 + fileRow * rowBytes)))
            << "row " << k;
    }
}

TEST(OvkBGBmp, RoundTripsEveryDepthThroughTheFacade)
{
    using namespace ovkbg_bmp_writer_test;
    corvane_test::TempFolder folder;
    Accesses a;
    struct Size {
        int w, h;
    };
    // Widths 17 and 33 leave a partly used last byte at 1 bit and need padding: 17 pixels take 3
    // bytes padded to 4, and 33 take 5 padded to 8.
    const Size kSizes[] = {{1, 1}, {17, 9}, {33, 4}};
    uint32_t seed = 100;
    for (int bits : kDepths) {
        for (const Size& s : kSizes) {
            // The seed grows with each picture, giving it its own pixels and, through the names
            // built below, its own files. The increment has to come before those names are made.
            const Picture p = bmp_test::MakePicture(s.w, s.h, bits, ++seed);
            const std::string what = std::to_string(bits) + " bits " + std::to_string(s.w) + "x" + std::to_string(s.h);
            // Written by our writer (stored bottom-up), and laid out by hand
            // bottom-up and top-down.
            const std::string written = folder.File("w" + std::to_string(seed) + ".bmp");
            ASSERT_EQ(bmp_test::WritePicture(written, p, &a.writers, &a.devices), 0) << what;
            // The hand-made files end in .BMP and .Bmp, so reading them must not depend on the
            // case of the extension.
            const std::string bottomUp = folder.File("b" + std::to_string(seed) + ".BMP");
            const std::string topDown = folder.File("t" + std::to_string(seed) + ".Bmp");
            ASSERT_TRUE(corvane_test::WriteWholeFile(bottomUp, bmp_test::BmpFileOf(p, false)));
            ASSERT_TRUE(corvane_test::WriteWholeFile(topDown, bmp_test::BmpFileOf(p, true)));
            for (const std::string& file : {written, bottomUp, topDown}) {
                for (unsigned char mapping : {1, 0}) {
                    OvkBGSetFileMapping(mapping);
                    Picture back;
                    const int r = bmp_test::ReadPicture(file, &back, &a.readers, &a.devices);
                    // Mapping is switched back on before the result is checked, because a failing
                    // ASSERT leaves the test at once and later tests would otherwise run with
                    // mapping off.
                    OvkBGSetFileMapping(1);
                    ASSERT_EQ(r, 0) << what << " " << file;
                    ExpectSameDescription(p, back, what + " " + file);
                    EXPECT_EQ(back.rows, p.rows) << what << " " << file << " mapping " << int(mapping);
                }
            }
        }
    }
}

TEST(OvkBGBmp, ImageMagickReadsWhatWeWrite)
{
    using namespace ovkbg_bmp_writer_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    Accesses a;
    std::string script;
    std::vector<Picture> pictures;
    for (int bits : kDepths) {
        pictures.push_back(bmp_test::MakePicture(19, 7, bits, 500u + bits));
        const std::string name = "im" + std::to_string(bits);
        ASSERT_EQ(bmp_test::WritePicture(folder.File(name + ".bmp"), pictures.back(), &a.writers, &a.devices), 0);
        // Each command turns one file into bare RGB bytes, one per channel. The exit is needed
        // because the semicolon would otherwise drop the status of every convert but the last.
        script += "convert " + name + ".bmp -depth 8 rgb:" + name + ".rgb || exit 1; ";
    }
    // All commands run in one shell after the cd, so the bare file names resolve in the temporary
    // folder. A failing cd also ends in the exit 1 of the first command.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script), 0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int bits = kDepths[i];
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("im" + std::to_string(bits) + ".rgb"), &rgb));
        const std::vector<uint8_t> expected = ToRgb(pictures[i]);
        ASSERT_EQ(rgb.size(), expected.size()) << bits;
        // 5- and 6-bit channels are widened by each program in its own way.
        const int tolerance = bits == 16 ? 8 : 0;
        // The largest difference of any single channel decides, so one wrong pixel cannot be
        // averaged away.
        int worst = 0;
        for (size_t k = 0; k < rgb.size(); ++k)
            worst = std::max(worst, std::abs(int(rgb[k]) - int(expected[k])));
        EXPECT_LE(worst, tolerance) << bits << " bits";
    }
}
