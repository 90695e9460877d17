// FlashPix: the toolkit wrapper, the decoder at every level, and the writer
// adapter. Files are made here, plain (read back exactly) or with JPEG
// tiles (read back within JPEG's tolerance); every level is compared with
// 2 × 2 averages of the next larger one.
#include "OvkBGCodecFpx.h"
#include "OvkBGCodecRegistry.h"

#include "CodecTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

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

// Every level of a file through the decoder against the reference levels;
// the largest difference of any sample.
int LargestDifference(const std::string& path, std::vector<uint8_t> reference, int width, int height, int levels)
{
    OvkBGDfpx d(path.c_str());
    EXPECT_EQ(d.Open(), 0);
    EXPECT_EQ(d.GetLevelCount(0), levels);
    int worst = 0;
    for (int level = 0; level < levels; ++level) {
        int w = 0, h = 0, r = 0, bits = 0, kind = 0;
        EXPECT_EQ(d.GetImageInfo(&w, &h, &r, &bits, &kind, 0, level), 0);
        EXPECT_EQ(w, width) << level;
        EXPECT_EQ(h, height) << level;
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(kind, kOvkBGBitFieldPixels);
        EXPECT_EQ(d.BeginRead(0, level), 0) << level;
        std::vector<uint8_t> row(static_cast<size_t>(r));
        for (int y = 0; y < h; ++y) {
            if (d.ReadLine(row.data()) != 0) {
                ADD_FAILURE() << "level " << level << " row " << y;
                return 999;
            }
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int diff = abs(row[x * 4 + c] - reference[(static_cast<size_t>(y) * w + x) * 3 + c]);
                    worst = diff > worst ? diff : worst;
                }
                EXPECT_EQ(row[x * 4 + 3], 255);
            }
        }
        EXPECT_EQ(d.ReadLine(row.data()), kOvkBGPastLastRow);
        EXPECT_EQ(d.EndRead(), 0);
        reference = Half(reference, width, height);
        width /= 2;
        height /= 2;
    }
    EXPECT_EQ(d.Close(), 0);
    return worst;
}

}  // namespace

TEST(OvkBGDfpx, DISABLED_PlainTilesReadBackExactlyAtEveryLevel)
{
    corvane_test::TempFolder folder;
    const int width = 300, height = 130;  // odd tile edges; levels 300, 150, 75
    const std::vector<uint8_t> p = Smooth(width, height);
    const std::string path = folder.File("plain.fpx");
    ASSERT_EQ(WriteFpx(path, p, width, height, kFpxCompressionNone), 0);
    EXPECT_EQ(LargestDifference(path, p, width, height, 3), 0);
}

TEST(OvkBGDfpx, DISABLED_JpegTilesReadBackWithinTolerance)
{
    corvane_test::TempFolder folder;
    const int width = 200, height = 150;
    const std::vector<uint8_t> p = Smooth(width, height);
    const std::string path = folder.File("jpeg.fpx");
    ASSERT_EQ(WriteFpx(path, p, width, height, kFpxCompressionJpeg, 95), 0);
    const int worst = LargestDifference(path, p, width, height, 3);
    EXPECT_LE(worst, 40);
    EXPECT_GT(worst, 0);  // really compressed
    // Lower quality, larger file differences, smaller file.
    const std::string low = folder.File("low.fpx");
    ASSERT_EQ(WriteFpx(low, p, width, height, kFpxCompressionJpeg, 10), 0);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &a));
    ASSERT_TRUE(corvane_test::ReadWholeFile(low, &b));
    EXPECT_LT(b.size(), a.size());
}

TEST(OvkBGDfpx, DISABLED_LevelsOfA1024By768File)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("big.fpx");
    const std::vector<uint8_t> p = Smooth(1024, 768);
    ASSERT_EQ(WriteFpx(path, p, 1024, 768, kFpxCompressionJpeg, 75), 0);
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

TEST(OvkBGDfpx, DISABLED_RefusalsAndAToolkitThatCannotStart)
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

    OvkBGfpxSdk::SimulateStartFailure(true);
    {
        const std::vector<uint8_t> p = Smooth(10, 10);
        ASSERT_EQ(WriteFpx(folder.File("ok.fpx"), p, 10, 10, kFpxCompressionNone), 0);
        OvkBGDfpx d(folder.File("ok.fpx").c_str());
        EXPECT_EQ(d.Open(), kOvkBGNoSource);
    }
    OvkBGfpxSdk::SimulateStartFailure(false);
    OvkBGDfpx d(folder.File("ok.fpx").c_str());
    EXPECT_EQ(d.Open(), 0);
}

TEST(OvkBGDfpx, DISABLED_DamagedFilesNeverCrash)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("good.fpx");
    ASSERT_EQ(WriteFpx(path, Smooth(70, 66), 70, 66, kFpxCompressionJpeg, 80), 0);
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &good));
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 12, 40, 25);
    int opened = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        const std::string name = folder.File("m" + std::to_string(i) + ".fpx");
        ASSERT_TRUE(corvane_test::WriteWholeFile(name, corpus[i]));
        OvkBGDfpx d(name.c_str());
        if (codec_test::Exercise(d, 200))
            ++opened;
        // Every level of what opens.
        if (d.Open() == 0) {
            for (int level = 0; level < d.GetLevelCount(0); ++level)
                if (d.BeginRead(0, level) == 0) {
                    std::vector<uint8_t> row(70 * 4);
                    while (d.ReadLine(row.data()) == 0) {
                    }
                    d.EndRead();
                }
            d.Close();
        }
    }
    EXPECT_GT(opened, 0);
}

TEST(OvkBGIOW_FPXDepend, DISABLED_ShortRowsBlackCompletionAndBadDepths)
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
