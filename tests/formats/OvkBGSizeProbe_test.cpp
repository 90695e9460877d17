/*
 * Writes small TIFF and BMP files to a temporary folder and checks the width and height that two
 * probes report for a path. TIFF files are assembled byte by byte as chains of directories in
 * either byte order, or written by ImageMagick; BMP files come from shared helpers. The built
 * cases sit in tables of bytes, expected result and expected size, and one loop per table writes,
 * probes and compares them. The loop then deletes the file, which shows that the probe has let go
 * of it. A refused file must give 0 and leave the zeroed sizes at 0.
 */
#include "OvkBGSizeProbe.h"

#include "BmpTestSupport.h"
#include "TestSupport.h"

#include <windows.h>
#include <gtest/gtest.h>

using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkbg_size_probe_test {

// A big- or little-endian TIFF of chained directories, each a list of
// (tag, type, value) entries.
struct Entry {
    // Type 3 is a 16-bit SHORT and 4 a 32-bit LONG. Tiff writes a value of any type but 3 as 32
    // bits, and gives every entry a count of 1.
    unsigned tag, type, value;
};

std::vector<uint8_t> Tiff(bool big, unsigned magic, const std::vector<std::vector<Entry>>& directories)
{
    std::vector<uint8_t> f;
    auto put16 = [&](size_t at, unsigned v) {
        // The buffer grows on demand and new bytes are 0, so a skipped gap reads as zeros.
        if (f.size() < at + 2)
            f.resize(at + 2);
        f[at] = static_cast<uint8_t>(big ? v >> 8 : v);
        f[at + 1] = static_cast<uint8_t>(big ? v : v >> 8);
    };
    auto put32 = [&](size_t at, unsigned v) {
        // The halves are ordered here and the bytes within them by put16: 640 becomes 00 00 02 80
        // big-endian and 80 02 00 00 little-endian.
        put16(at, big ? v >> 16 : v & 0xFFFF);
        put16(at + 2, big ? v & 0xFFFF : v >> 16);
    };
    f.push_back(big ? 'M' : 'I');
    f.push_back(big ? 'M' : 'I');
    put16(2, magic);
    size_t at = 8;
    put32(4, static_cast<unsigned>(at));
    for (size_t d = 0; d < directories.size(); ++d) {
        const auto& entries = directories[d];
        put16(at, static_cast<unsigned>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const size_t e = at + 2 + i * 12;
            put16(e, entries[i].tag);
            put16(e + 2, entries[i].type);
            put32(e + 4, 1);
            if (entries[i].type == 3) {
                put16(e + 8, entries[i].value);  // a SHORT sits in the field's first two bytes
                put16(e + 10, 0);
            } else {
                put32(e + 8, entries[i].value);
            }
        }
        const size_t next = at + 2 + entries.size() * 12;
        // A directory of two entries at 8 has its link at 8 + 2 + 24 = 34 and its successor at 44.
        // The gap forces a reader to follow the link, not simply read on.
        const size_t following = next + 4 + 6;  // a gap between directories
        put32(next, d + 1 < directories.size() ? static_cast<unsigned>(following) : 0);
        at = following;
    }
    return f;
}

// A new probe object is used for each file, so no state carries over between cases.
int Probe(const std::string& path, int* w, int* h)
{
    OvkBGTiffSizeProbe probe;
    return probe.GetImageSize(path.c_str(), w, h);
}

}  // namespace ovkbg_size_probe_test
}  // namespace

TEST(OvkBGTiffSizeProbe, Directories)
{
    using namespace ovkbg_size_probe_test;
    TempFolder folder;
    // Tag 256 is the width and 257 the height. The filler directory below has a width of 10 but no
    // height, so a probe that took sizes from an incomplete directory would give itself away.
    const std::vector<Entry> sizes = {{256, 3, 640}, {257, 4, 480}};
    const std::vector<Entry> other = {{256, 3, 10}, {262, 3, 2}};
    // The two chains differ by one directory and so pin the limit: sizes in the 16th are found, in
    // the 17th they are not.
    std::vector<std::vector<Entry>> seventeen(17, other);
    seventeen.back() = sizes;
    std::vector<std::vector<Entry>> sixteen(16, other);
    sixteen.back() = {{256, 4, 77}, {257, 3, 66}};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int result, width, height;
    };
    std::vector<Case> cases = {
        {"big-endian, SHORT width and LONG height", Tiff(true, 42, {sizes}), 1, 640, 480},
        {"little-endian", Tiff(false, 42, {sizes}), 1, 640, 480},
        {"sizes in the second directory", Tiff(true, 42, {other, {{257, 3, 20}, {256, 4, 30}}}), 1, 30, 20},
        {"sizes in the 16th directory", Tiff(true, 42, sixteen), 1, 77, 66},
        {"sizes only in the 17th directory", Tiff(true, 42, seventeen), 0, 0, 0},
        {"magic number 43", Tiff(false, 43, {sizes}), 0, 0, 0},
        {"no size at all", Tiff(true, 42, {other}), 0, 0, 0},
    };
    // A directory that points at itself ends after 16 visits.
    std::vector<uint8_t> loop = Tiff(false, 42, {other});
    // The link is at byte 34, and 8 in its lowest byte leads back to the directory's own start.
    loop[8 + 2 + 24] = 8;
    cases.push_back({"a directory chained to itself", loop, 0, 0, 0});
    // Cut inside the entries.
    std::vector<uint8_t> cut = Tiff(true, 42, {sizes});
    // 27 bytes hold the width entry whole and five bytes of the height entry. The width could be
    // read, yet the expected result is 0 for both sizes.
    cut.resize(8 + 2 + 12 + 5);
    cases.push_back({"cut inside an entry", cut, 0, 0, 0});
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = folder.File("t" + std::to_string(i) + ".tif");
        ASSERT_TRUE(WriteWholeFile(path, cases[i].file));
        int w = 0, h = 0;
        EXPECT_EQ(Probe(path, &w, &h), cases[i].result) << cases[i].what;
        EXPECT_EQ(w, cases[i].width) << cases[i].what;
        EXPECT_EQ(h, cases[i].height) << cases[i].what;
        // The file is closed: it can be deleted at once.
        EXPECT_TRUE(DeleteFileA(path.c_str())) << cases[i].what;
    }
    int w = 0, h = 0;
    EXPECT_EQ(Probe(folder.File("missing.tif"), &w, &h), 0);
}

TEST(OvkBGTiffSizeProbe, FilesWrittenByImageMagick)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder folder;
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                               "' && convert -size 301x77 xc:gray -endian MSB big.tif && "
                                               "convert -size 15000x3 xc:white -endian LSB wide.tif",
                                           &output),
              0)
        << output;
    int w = 0, h = 0;
    EXPECT_EQ(ovkbg_size_probe_test::Probe(folder.File("big.tif"), &w, &h), 1);
    EXPECT_EQ(w, 301);
    EXPECT_EQ(h, 77);
    // w and h still hold the first file's sizes, so this call has to overwrite both.
    EXPECT_EQ(ovkbg_size_probe_test::Probe(folder.File("wide.tif"), &w, &h), 1);
    EXPECT_EQ(w, 15000);
    EXPECT_EQ(h, 3);
}

TEST(OvkBGBmpSizeProbe, SizesAndTruncatedFiles)
{
    TempFolder folder;
    const bmp_test::Picture p = bmp_test::MakePicture(9, 4, 24, 1u);
    std::vector<uint8_t> bottomUp = bmp_test::BmpFileOf(p, false);
    const std::vector<uint8_t> topDown = bmp_test::BmpFileOf(p, true);
    // 9 pixels of 24 bits: 28 bytes padded, 27 tight; 4 rows.
    std::vector<uint8_t> tightMinusOne = bmp_test::BmpFile(bmp_test::Info(9, 4, 24, BI_RGB, 0),
                                                               std::vector<uint8_t>(27 * 4 - 1, 1));
    std::vector<uint8_t> extra = bottomUp;
    extra.resize(extra.size() + 50, 0);
    // 30 bytes hold the 14-byte file header and 16 bytes of the info header. Width and height are
    // already among them, so finding the sizes is not enough for success.
    std::vector<uint8_t> headOnly(bottomUp.begin(), bottomUp.begin() + 30);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int result, width, height;
    };
    const std::vector<Case> cases = {
        {"bottom-up", bottomUp, 1, 9, 4},
        {"top-down answers a negative height", topDown, 1, 9, -4},
        {"extra bytes after the pixels", extra, 1, 9, 4},
        {"one byte below both sizes", tightMinusOne, 0, 0, 0},
        {"head only", headOnly, 0, 0, 0},
        {"not a BMP", std::vector<uint8_t>(100, 'X'), 0, 0, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = folder.File("b" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(WriteWholeFile(path, cases[i].file));
        int w = 0, h = 0;
        EXPECT_EQ(OvkBGBmpSizeProbe::GetImageSize(path.c_str(), &w, &h), cases[i].result) << cases[i].what;
        EXPECT_EQ(w, cases[i].width) << cases[i].what;
        EXPECT_EQ(h, cases[i].height) << cases[i].what;
        // Windows refuses to delete a file that is still open without delete sharing, so a handle
        // left open would fail here.
        EXPECT_TRUE(DeleteFileA(path.c_str())) << "closed: " << cases[i].what;
    }
}
