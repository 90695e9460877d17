// The JPEG picture of a PEF file: a colour JPEG at tag 513 of the third
// directory gives rows of 4-byte pixels with 255 in the fourth byte, a grey
// one or a missing tag is refused; the developer hands the rows out in JPEG
// mode.
#include <gtest/gtest.h>
#include <stdio.h>

#include <jpeglib.h>

#include <memory>

#include "CameraRawTestSupport.h"
#include "OvkRawDeveloper.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

namespace {

using namespace camera_raw_test;
namespace ovk_raw_pef_jpeg_source_test {

// libjpeg's macros use casts of their own style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"

// A baseline JPEG of one flat colour (grey when components is 1).
Bytes FlatJpeg(int width, int height, int components, const uint8_t colour[3])
{
    // The error handler must be set before jpeg_create_compress, which can already report errors
    // through it. The standard handler ends the process on a fatal error, so no failure has to be
    // handled here.
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and settles pointer and size in
    // jpeg_finish_compress. The bytes are therefore copied after that call, and the buffer is
    // freed by hand, since jpeg_destroy_compress leaves it alone.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    // Must be set before jpeg_set_defaults, which derives the JPEG's own colour space from it.
    // With one component only colour[0] is used.
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < components; ++k)
            row[static_cast<size_t>(x) * components + k] = colour[k];
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

#pragma GCC diagnostic pop

// Builds a chain of three directories whose widths differ (8, 4 and 16), with the JPEG as the data
// block. Tags 513 and 514 in the third one give its offset and length. Without them the JPEG is
// still in the file, but nothing points to it.
Bytes PefWithJpeg(const Bytes& jpeg, bool tag513)
{
    RawTiffPlan plan;
    plan.big = true;
    TiffBytes t(true);
    plan.data = jpeg;
    plan.ifd0 = {t.Long(256, {8}), t.Long(257, {8}), t.Short(258, {12})};
    plan.chained.push_back({t.Long(256, {4})});
    std::vector<Entry> third = {t.Long(256, {16})};
    if (tag513) {
        third.push_back(t.Long(513, {kDataOffset}));
        third.push_back(t.Long(514, {static_cast<uint32_t>(jpeg.size())}));
    }
    plan.chained.push_back(third);
    return BuildRawTiff(plan);
}

// Red, green, blue. The three values lie far apart, so swapped channels cannot pass within the
// tolerance of 3.
const uint8_t kColour[3] = {200, 100, 50};

TEST(OvkRawPefJpegSource, ColourJpegRowsWithAlpha)
{
    // Neither 21 nor 10 is a multiple of the 8-pixel JPEG block, so the decoder's padding must not
    // show in the size or in the rows.
    const int width = 21, height = 10;
    FileStream file(PefWithJpeg(FlatJpeg(width, height, 3, kColour), true));
    OvkRawPefJpegSource source;
    EXPECT_EQ(source.ReadRow(), nullptr);
    EXPECT_EQ(source.Close(), kOvkFailed);
    int w = 0, h = 0;
    ASSERT_EQ(source.Open(file.Get(), &w, &h), kOvkOk);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // The refused second Open must not disturb the first one: all ten rows are still read after
    // it.
    EXPECT_EQ(source.Open(file.Get(), &w, &h), kOvkFailed);  // open already
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr) << y;
        for (int x = 0; x < width; ++x) {
            // The decoder's order: blue, green, red.
            EXPECT_NEAR(row[4 * x], kColour[2], 3) << x << "," << y;
            EXPECT_NEAR(row[4 * x + 1], kColour[1], 3);
            EXPECT_NEAR(row[4 * x + 2], kColour[0], 3);
            ASSERT_EQ(row[4 * x + 3], 255);
        }
    }
    EXPECT_EQ(source.ReadRow(), nullptr);
    EXPECT_EQ(source.Close(), kOvkOk);
}

TEST(OvkRawPefJpegSource, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    const Bytes good = PefWithJpeg(FlatJpeg(24, 16, 3, kColour), true);
    for (const Bytes& bad : corvane_test::MakeMutationCorpus(good, 40, 120)) {
        FileStream file(bad);
        OvkRawPefJpegSource source;
        int w = 0, h = 0;
        if (source.Open(file.Get(), &w, &h) != kOvkOk)
            continue;
        // A damaged header may claim a huge height, so at most 64 rows are read. A null row is
        // fine, but a source that opened must still close properly.
        for (int y = 0; y < h && y < 64; ++y)
            if (source.ReadRow() == nullptr)
                break;
        EXPECT_EQ(source.Close(), kOvkOk);
    }
}

TEST(OvkRawPefJpegSource, GreyJpegAndMissingTagAreRefused)
{
    FileStream grey(PefWithJpeg(FlatJpeg(16, 8, 1, kColour), true));
    OvkRawPefJpegSource source;
    EXPECT_EQ(source.Open(grey.Get(), nullptr, nullptr), kOvkFailed);
    FileStream none(PefWithJpeg(FlatJpeg(16, 8, 3, kColour), false));
    EXPECT_EQ(source.Open(none.Get(), nullptr, nullptr), kOvkFailed);
    Bytes cut = PefWithJpeg(FlatJpeg(16, 8, 3, kColour), true);
    // Keeps only the first 40 bytes, so most of the directories and the picture are gone.
    FileStream damaged(Bytes(cut.begin(), cut.begin() + 40));
    EXPECT_EQ(source.Open(damaged.Get(), nullptr, nullptr), kOvkFailed);
}

TEST(OvkRawPefJpegSource, DeveloperHandsOutTheRowsInJpegMode)
{
    const int width = 16, height = 9;
    FileStream file(PefWithJpeg(FlatJpeg(width, height, 3, kColour), true));
    OvkRawDeveloper developer;
    OvkRawDevelopParams params;
    // Output mode 100 with kind 42 hands out the embedded JPEG's rows instead of developing raw
    // data.
    params.outputMode = 100;
    int w = 0, h = 0;
    ASSERT_EQ(developer.Develop(file.Get(), false, &params, 42, &w, &h, nullptr, false, false, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              kOvkOk);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // In this mode there are no 16-bit rows and GetSize fails, so the size has to be taken from
    // Develop. Neither call uses up a row, as all nine still follow.
    EXPECT_EQ(developer.NextRow16(), nullptr);
    EXPECT_EQ(developer.GetSize(&w, &h), kOvkFailed);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = developer.NextRow();
        ASSERT_NE(row, nullptr) << y;
        EXPECT_EQ(row[3], 255);
    }
    EXPECT_EQ(developer.NextRow(), nullptr);
    EXPECT_EQ(developer.Close(), kOvkOk);

    FileStream none(PefWithJpeg(FlatJpeg(16, 8, 3, kColour), false));
    // The closed developer is used again on a file without the tag. The failed Develop must leave
    // no row of the earlier picture to be read.
    EXPECT_EQ(developer.Develop(none.Get(), false, &params, 42, &w, &h, nullptr, false, false, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              kOvkFailed);
    EXPECT_EQ(developer.NextRow(), nullptr);
}

}  // namespace ovk_raw_pef_jpeg_source_test
}  // namespace
