// FlashPix: the toolkit wrapper, the decoder at every level, and the writer
// adapter. Files are made here, plain or with JPEG tiles. Every level is
// compared with the exact level (2 × 2 averages of the next larger one):
// plain tiles read back equal to it, JPEG tiles equal to what cjpeg and
// djpeg make of its tiles.
#include "OvkBGCodecFpx.h"
#include "OvkBGCodecRegistry.h"

#include "CodecTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {
namespace ovkbg_dfpx_test {

// A smooth picture, rows of blue, green, red (24 bits, no padding).
std::vector<uint8_t> Smooth(int width, int height)
{
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 3];
            q[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            q[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            q[2] = static_cast<uint8_t>(128 + 100 * ((x / 9 + y / 7) % 2) - 50);
        }
    return p;
}

// The next smaller level: 2 × 2 averages, rounded.
std::vector<uint8_t> Half(const std::vector<uint8_t>& p, int width, int height)
{
    const int w = width / 2, h = height / 2;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t a = (static_cast<size_t>(2 * y) * width + 2 * x) * 3 + c;
                const size_t b = a + static_cast<size_t>(width) * 3;
                out[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(
                    (p[a] + p[a + 3] + p[b] + p[b + 3] + 2) / 4);
            }
    return out;
}

// Writes a picture through the wrapper with the given compression.
int WriteFpx(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height, int compression,
             int quality = 90)
{
    FpxColourSpace space = {3, {kFpxRed, kFpxGreen, kFpxBlue, 0}, 0};
    const unsigned char background[4] = {0, 0, 0, 0};
    FpxImage* image = nullptr;
    int r = OvkBGfpxSdk::CreateImage(path.c_str(), static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                                     &space, background, compression, &image);
    if (r != 0)
        return r;
    r = OvkBGfpxSdk::SetQuality(image, quality);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; r == 0 && y < height; ++y) {
        memcpy(row.data(), &pixels[static_cast<size_t>(y) * width * 3], row.size());
        const FpxImageDesc d = OvkBGfpxSdk::RowDescription(row.data(), width, 24);
        r = OvkBGfpxSdk::WriteLine(image, &d);
    }
    const int closed = OvkBGfpxSdk::CloseImage(image);
    return r != 0 ? r : closed;
}

// One resolution level: rows of blue, green, red.
struct Level {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The exact levels of a picture: each the 2 × 2 averages of the one before.
std::vector<Level> ReferenceLevels(const std::vector<uint8_t>& p, int width, int height, int count)
{
    std::vector<Level> levels(1, Level{width, height, p});
    while (static_cast<int>(levels.size()) < count) {
        const Level& big = levels.back();
        levels.push_back(Level{big.width / 2, big.height / 2, Half(big.pixels, big.width, big.height)});
    }
    return levels;
}

// Every level of a file through the decoder (level 0 row by row from the
// file, the others rendered at BeginRead).
std::vector<Level> ReadLevels(const std::string& path, int count)
{
    std::vector<Level> levels;
    OvkBGDfpx d(path.c_str());
    EXPECT_EQ(d.Open(), 0);
    EXPECT_EQ(d.GetLevelCount(0), count);
    for (int index = 0; index < count; ++index) {
        Level level;
        int rowBytes = 0, bits = 0, kind = 0;
        EXPECT_EQ(d.GetImageInfo(&level.width, &level.height, &rowBytes, &bits, &kind, 0, index), 0);
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(kind, kOvkBGBitFieldPixels);
        EXPECT_EQ(d.BeginRead(0, index), 0) << index;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < level.height; ++y) {
            if (d.ReadLine(row.data()) != 0) {
                ADD_FAILURE() << "level " << index << " row " << y;
                return levels;
            }
            for (int x = 0; x < level.width; ++x) {
                level.pixels.insert(level.pixels.end(), &row[x * 4], &row[x * 4 + 3]);
                EXPECT_EQ(row[x * 4 + 3], 255);
            }
        }
        EXPECT_EQ(d.ReadLine(row.data()), kOvkBGPastLastRow);
        EXPECT_EQ(d.EndRead(), 0);
        levels.push_back(level);
    }
    EXPECT_EQ(d.Close(), 0);
    return levels;
}

// How far a level lies from another of the same size: the largest
// difference of any sample and the peak signal-to-noise ratio in dB.
struct LevelError {
    int worst = 0;
    double psnr = 0;
};

LevelError Compare(const Level& a, const Level& b)
{
    LevelError e;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        ADD_FAILURE() << a.width << " x " << a.height << " against " << b.width << " x " << b.height;
        e.worst = 999;
        return e;
    }
    double squares = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int diff = abs(a.pixels[i] - b.pixels[i]);
        e.worst = diff > e.worst ? diff : e.worst;
        squares += static_cast<double>(diff) * diff;
    }
    const double mse = squares / static_cast<double>(a.pixels.size());
    e.psnr = mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99;
    return e;
}

// Levels as libjpeg-turbo's own tools see them stored: each cut into
// 64 × 64 tiles (narrower and shorter at the edges), every tile compressed
// by cjpeg at a quality and decompressed by djpeg, and put back together.
// One host command does all tiles.
std::vector<Level> ThroughJpegTools(const std::vector<Level>& levels, int quality, const std::string& folder)
{
    // Calls visit(level, tile name, left, top, tile width, tile height) for
    // every tile.
    auto forEachTile = [&levels](auto visit) {
        for (size_t l = 0; l < levels.size(); ++l)
            for (int top = 0; top < levels[l].height; top += 64)
                for (int left = 0; left < levels[l].width; left += 64)
                    visit(l, "t" + std::to_string(l) + "_" + std::to_string(top) + "_" + std::to_string(left) + ".ppm",
                          left, top, levels[l].width - left < 64 ? levels[l].width - left : 64,
                          levels[l].height - top < 64 ? levels[l].height - top : 64);
    };
    auto header = [](int w, int h) { return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"; };
    forEachTile([&](size_t l, const std::string& name, int left, int top, int tw, int th) {
        const std::string head = header(tw, th);
        std::vector<uint8_t> ppm(head.begin(), head.end());
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const uint8_t* q = &levels[l].pixels[(static_cast<size_t>(top + y) * levels[l].width + left + x) * 3];
                ppm.insert(ppm.end(), {q[2], q[1], q[0]});
            }
        EXPECT_TRUE(corvane_test::WriteWholeFile(folder + "\\" + name, ppm));
    });
    EXPECT_EQ(corvane_test::RunHostCommand(
                  "cd '" + corvane_test::UnixPath(folder) + "' && for f in t*.ppm; do cjpeg -baseline -quality " +
                  std::to_string(quality) + " \"$f\" | djpeg -pnm > \"out_$f\" || exit 1; done"),
              0);
    std::vector<Level> out;
    for (const Level& level : levels)
        out.push_back(Level{level.width, level.height, std::vector<uint8_t>(level.pixels.size())});
    forEachTile([&](size_t l, const std::string& name, int left, int top, int tw, int th) {
        const std::string head = header(tw, th);
        std::vector<uint8_t> ppm;
        if (!corvane_test::ReadWholeFile(folder + "\\out_" + name, &ppm) ||
            ppm.size() != head.size() + static_cast<size_t>(tw) * th * 3 ||
            memcmp(ppm.data(), head.data(), head.size()) != 0) {
            ADD_FAILURE() << name;
            return;
        }
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const uint8_t* p = &ppm[head.size() + (static_cast<size_t>(y) * tw + x) * 3];
                uint8_t* o = &out[l].pixels[(static_cast<size_t>(top + y) * levels[l].width + left + x) * 3];
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
            }
    });
    return out;
}

}  // namespace ovkbg_dfpx_test
}  // namespace

TEST(OvkBGDfpx, PlainTilesReadBackExactlyAtEveryLevel)
{
    using namespace ovkbg_dfpx_test;
    corvane_test::TempFolder folder;
    // Odd tile edges and odd level sides: 300 × 130, 150 × 65, 75 × 32 and
    // 37 × 16, the first level whose sides both fit one tile.
    const int width = 300, height = 130;
    const std::vector<uint8_t> p = Smooth(width, height);
    const std::string path = folder.File("plain.fpx");
    ASSERT_EQ(WriteFpx(path, p, width, height, kFpxCompressionNone), 0);
    const std::vector<Level> reference = ReferenceLevels(p, width, height, 4);
    const std::vector<Level> read = ReadLevels(path, 4);
    ASSERT_EQ(read.size(), 4u);
    for (size_t level = 0; level < read.size(); ++level)
        EXPECT_EQ(Compare(read[level], reference[level]).worst, 0) << level;
}

TEST(OvkBGDfpx, JpegTilesReadBackWithinTolerance)
{
    using namespace ovkbg_dfpx_test;
    // Every level is stored as its own JPEG tiles. Each read back must be
    // what libjpeg-turbo's cjpeg and djpeg make of the exact level's tiles
    // at the same quality (baseline tables, as the toolkit writes), and a
    // lower quality must cost fidelity and bytes.
    ASSERT_TRUE(corvane_test::HostToolAvailable("cjpeg"));
    corvane_test::TempFolder folder;
    const int width = 200, height = 150;  // 200 × 150, 100 × 75, 50 × 37
    const std::vector<uint8_t> p = Smooth(width, height);
    const std::vector<Level> reference = ReferenceLevels(p, width, height, 3);
    struct Case {
        int quality;
        std::vector<LevelError> fromExact;  // per level, against the exact level
    };
    Case cases[] = {{95, {}}, {10, {}}};
    std::vector<size_t> sizes;
    for (Case& c : cases) {
        const std::string path = folder.File("q" + std::to_string(c.quality) + ".fpx");
        ASSERT_EQ(WriteFpx(path, p, width, height, kFpxCompressionJpeg, c.quality), 0);
        const std::vector<Level> read = ReadLevels(path, 3);
        ASSERT_EQ(read.size(), 3u);
        const std::string tools = folder.File("tools" + std::to_string(c.quality));
        ASSERT_TRUE(CreateDirectoryA(tools.c_str(), nullptr));
        const std::vector<Level> expected = ThroughJpegTools(reference, c.quality, tools);
        for (size_t level = 0; level < read.size(); ++level) {
            const LevelError e = Compare(read[level], expected[level]);
            EXPECT_LE(e.worst, 1) << "quality " << c.quality << " level " << level;
            c.fromExact.push_back(Compare(read[level], reference[level]));
            EXPECT_GT(c.fromExact.back().worst, 0) << level;  // really compressed
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
        sizes.push_back(bytes.size());
    }
    // The sharp red steps of the picture lose much in the colour planes at
    // any quality; the full-size level shows what the quality costs.
    EXPECT_LT(cases[1].fromExact[0].psnr + 3, cases[0].fromExact[0].psnr);
    EXPECT_LT(sizes[1] * 2, sizes[0]);
}

TEST(OvkBGDfpx, LevelsOfA1024By768File)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("big.fpx");
    const std::vector<uint8_t> p = ovkbg_dfpx_test::Smooth(1024, 768);
    ASSERT_EQ(ovkbg_dfpx_test::WriteFpx(path, p, 1024, 768, kFpxCompressionJpeg, 75), 0);
    OvkBGDfpx d(path.c_str());
    EXPECT_TRUE(d.IsFormat());
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(d.Open(), kOvkBGAlreadyOpen);
    EXPECT_EQ(d.GetLevelCount(0), 5);
    EXPECT_EQ(d.GetLevelCount(1), kOvkBGBadArgument);
    int w = 0, h = 0;
    ASSERT_EQ(d.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, -2), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    ASSERT_EQ(d.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, -1), 0);
    EXPECT_EQ(w, 1024);
    ASSERT_EQ(d.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, -3), 0);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(d.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, 5), kOvkBGBadArgument);
    EXPECT_EQ(d.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 1, 0), kOvkBGBadArgument);
    EXPECT_EQ(d.BeginRead(0, 5), kOvkBGBadArgument);
    unsigned int masks[3] = {};
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecMasks, masks, 0, 0, 0), 0);
    EXPECT_EQ(masks[0], 0xFF0000u);
    EXPECT_EQ(masks[2], 0x0000FFu);
    char text[64];
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, 0), 0);
    EXPECT_STREQ(text, "FlashPix[*.fpx]");
    // Level 1 is rendered once at BeginRead; rows past the end refused.
    ASSERT_EQ(d.BeginRead(0, 1), 0);
    EXPECT_EQ(d.BeginRead(0, 1), kOvkBGAlreadyReading);
    std::vector<uint8_t> row(512 * 4);
    EXPECT_EQ(d.SetLine(383), 0);
    EXPECT_EQ(d.ReadLine(row.data()), 0);
    EXPECT_EQ(d.ReadLine(row.data()), kOvkBGPastLastRow);
    EXPECT_EQ(d.SetLine(-3), 0);
    EXPECT_EQ(d.ReadLine(row.data()), kOvkBGPastLastRow);
    EXPECT_EQ(d.Close(), 0);  // ends the read

    // Through the registry, by extension and by content.
    OvkBGDecodeNoExifDLL registry;
    ASSERT_EQ(registry.Open(path.c_str(), 0), 0);
    EXPECT_EQ(registry.GetCode(), kOvkBGDecFpx);
    EXPECT_EQ(registry.Close(), 0);
    const std::string other = folder.File("big.dat");
    ASSERT_TRUE(CopyFileA(path.c_str(), other.c_str(), FALSE));
    ASSERT_EQ(registry.Open(other.c_str(), 0), 0);
    EXPECT_EQ(registry.GetCode(), kOvkBGDecFpx);
    EXPECT_EQ(registry.Close(), 0);
}

TEST(OvkBGDfpx, RefusalsAndAToolkitThatCannotStart)
{
    corvane_test::TempFolder folder;
    OvkBGDfpx none(nullptr);
    EXPECT_EQ(none.Open(), kOvkBGNoSource);
    EXPECT_FALSE(none.IsFormat());
    OvkBGDfpx missing(folder.File("missing.fpx").c_str());
    EXPECT_EQ(missing.Open(), kOvkBGCannotOpen);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("text.fpx"), std::vector<uint8_t>(600, 'x')));
    OvkBGDfpx text(folder.File("text.fpx").c_str());
    EXPECT_FALSE(text.IsFormat());
    EXPECT_EQ(text.Open(), kOvkBGCannotOpen);
    EXPECT_EQ(text.Close(), kOvkBGNotOpen);
    EXPECT_EQ(text.BeginRead(0, 0), kOvkBGNotOpen);

    const std::vector<uint8_t> p = ovkbg_dfpx_test::Smooth(10, 10);
    ASSERT_EQ(ovkbg_dfpx_test::WriteFpx(folder.File("ok.fpx"), p, 10, 10, kFpxCompressionNone), 0);
    {
        // The failure is simulated for this scope only, whatever happens in
        // it: left set, it would fail every later FlashPix test.
        struct StartFails {
            StartFails() { OvkBGfpxSdk::SimulateStartFailure(true); }
            ~StartFails() { OvkBGfpxSdk::SimulateStartFailure(false); }
        } fails;
        OvkBGDfpx d(folder.File("ok.fpx").c_str());
        EXPECT_EQ(d.Open(), kOvkBGNoSource);
    }
    OvkBGDfpx d(folder.File("ok.fpx").c_str());
    EXPECT_EQ(d.Open(), 0);
}

TEST(OvkBGDfpx, DamagedFilesNeverCrash)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("good.fpx");
    ASSERT_EQ(ovkbg_dfpx_test::WriteFpx(path, ovkbg_dfpx_test::Smooth(70, 66), 70, 66, kFpxCompressionJpeg, 80), 0);
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &good));
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 12, 100, 25);
    int opened = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        const std::string name = folder.File("m" + std::to_string(i) + ".fpx");
        ASSERT_TRUE(corvane_test::WriteWholeFile(name, corpus[i]));
        OvkBGDfpx d(name.c_str());
        if (codec_test::Exercise(d, 200))
            ++opened;
        // Every level of what opens.
        if (d.Open() == 0) {
            int rowBytes = 0;
            for (int level = 0; level < d.GetLevelCount(0); ++level)
                if (d.GetImageInfo(nullptr, nullptr, &rowBytes, nullptr, nullptr, 0, level) == 0 &&
                    d.BeginRead(0, level) == 0) {
                    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
                    while (d.ReadLine(row.data()) == 0) {
                    }
                    d.EndRead();
                }
            d.Close();
        }
    }
    EXPECT_GT(opened, 0);

    // A level storage that holds itself: ole32 would look for its streams
    // for ever; the file is refused before ole32 sees it.
    std::vector<uint8_t> looped = good;
    const char16_t name[] = u"Resolution 0000";
    size_t at = 0;
    for (size_t e = 512; e + 128 <= looped.size() && at == 0; e += 128)
        if (memcmp(&looped[e], name, sizeof name) == 0 && looped[e + 0x42] == 1)
            at = e;
    ASSERT_NE(at, 0u);
    const uint32_t firstEntry = (looped[0x30] | (looped[0x31] << 8) | (looped[0x32] << 16)) + 1u;
    const uint32_t self = static_cast<uint32_t>((at - firstEntry * 512) / 128);
    for (int i = 0; i < 4; ++i)
        looped[at + 0x4C + i] = static_cast<uint8_t>(self >> (8 * i));
    const std::string loopPath = folder.File("loop.fpx");
    ASSERT_TRUE(corvane_test::WriteWholeFile(loopPath, looped));
    OvkBGDfpx d(loopPath.c_str());
    EXPECT_FALSE(d.IsFormat());
    EXPECT_EQ(d.Open(), kOvkBGCannotOpen);
}

TEST(OvkBGIOW_FPXDepend, ShortRowsBlackCompletionAndBadDepths)
{
    corvane_test::TempFolder folder;
    // At most 4,096 wide: closed with the rows written (the rest stays the
    // background).
    {
        OvkBGIOW_FPXDepend f;
        f.StartToolkit();
        ASSERT_EQ(f.Create(folder.File("short.fpx").c_str(), 100, 20, 32), 0);
        EXPECT_EQ(f.Create(folder.File("again.fpx").c_str(), 100, 20, 32), -1);
        std::vector<uint8_t> row(400, 200);
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(f.WriteLine(row.data()), 0);
        EXPECT_EQ(f.GetRowsWritten(), 10);
        EXPECT_EQ(f.Close(), 0);
        EXPECT_EQ(f.Close(), -1);
        EXPECT_EQ(f.WriteLine(row.data()), -1);
    }
    // Wider than 4,096: black rows up to the height.
    {
        OvkBGIOW_FPXDepend f;
        f.StartToolkit();
        ASSERT_EQ(f.Create(folder.File("wide.fpx").c_str(), 5000, 20, 24), 0);
        ASSERT_EQ(f.SetQuality(90), 0);
        std::vector<uint8_t> row(15000, 180);
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(f.WriteLine(row.data()), 0);
        EXPECT_EQ(f.Close(), 0);
        EXPECT_EQ(f.GetRowsWritten(), 20);
        OvkBGDfpx d(folder.File("wide.fpx").c_str());
        ASSERT_EQ(d.Open(), 0);
        ASSERT_EQ(d.BeginRead(0, 0), 0);
        std::vector<uint8_t> out(5000 * 4);
        for (int y = 0; y < 20; ++y) {
            ASSERT_EQ(d.ReadLine(out.data()), 0);
            const int expected = y < 10 ? 180 : 0;
            EXPECT_NEAR(out[2500 * 4], expected, 6) << y;
        }
        EXPECT_EQ(d.Close(), 0);
    }
    // 16 bits: every row refused.
    OvkBGIOW_FPXDepend f;
    f.StartToolkit();
    ASSERT_EQ(f.Create(folder.File("deep.fpx").c_str(), 8, 4, 16), 0);
    std::vector<uint8_t> row(16, 0);
    EXPECT_EQ(f.WriteLine(row.data()), -1);
    EXPECT_EQ(f.SetQuality(101), -1);
    EXPECT_EQ(f.Close(), 0);
    // A folder that does not exist: the close fails and leaves nothing.
    OvkBGIOW_FPXDepend g;
    g.StartToolkit();
    const std::string nowhere = folder.File("no such folder\\x.fpx");
    ASSERT_EQ(g.Create(nowhere.c_str(), 8, 4, 24), 0);
    EXPECT_EQ(g.Close(), -1);
    EXPECT_FALSE(corvane_test::PathExists(nowhere));
}

TEST(OvkBGDfpx, ThinPicturesKeepAReadableThumbnail)
{
    using namespace ovkbg_dfpx_test;
    // 500 × 3 halves once (250 × 1 cannot halve again): the smallest level
    // is longer than a thumbnail may be and is sampled down to 96 × 1.
    corvane_test::TempFolder folder;
    const struct {
        int width, height;
        unsigned int thumbWidth, thumbHeight;
    } cases[] = {{500, 3, 96, 1}, {2, 700, 1, 96}, {1, 1, 1, 1}, {150, 100, 37, 25}};
    for (const auto& c : cases) {
        const std::string path = folder.File("thin.fpx");
        const std::vector<uint8_t> p = Smooth(c.width, c.height);
        ASSERT_EQ(WriteFpx(path, p, c.width, c.height, kFpxCompressionNone), 0) << c.width;
        FpxImage* image = nullptr;
        unsigned int w = 0, h = 0, tw = 0, th = 0;
        ASSERT_EQ(OvkBGfpxSdk::OpenImage(path.c_str(), &w, &h, &tw, &th, nullptr, &image), 0) << c.width;
        unsigned int thumbWidth = 0, thumbHeight = 0;
        EXPECT_EQ(OvkBGfpxSdk::GetThumbnail(image, &thumbWidth, &thumbHeight, nullptr), 0) << c.width;
        EXPECT_EQ(thumbWidth, c.thumbWidth) << c.width;
        EXPECT_EQ(thumbHeight, c.thumbHeight) << c.width;
        std::vector<uint8_t> pixels(static_cast<size_t>(thumbWidth) * thumbHeight * 3);
        const FpxImageDesc d = OvkBGfpxSdk::RowDescription(pixels.data(), static_cast<int>(thumbWidth), 24,
                                                           static_cast<int>(thumbHeight));
        EXPECT_EQ(OvkBGfpxSdk::GetThumbnail(image, &thumbWidth, &thumbHeight, &d), 0);
        unsigned short count = 0;
        ASSERT_EQ(OvkBGfpxSdk::GetResolutionCount(image, &count), 0);
        const Level smallest = ReferenceLevels(p, c.width, c.height, count).back();
        EXPECT_EQ(memcmp(pixels.data(), smallest.pixels.data(), 3), 0);  // its first pixel is kept
        EXPECT_EQ(OvkBGfpxSdk::CloseImage(image), 0);
    }
}
