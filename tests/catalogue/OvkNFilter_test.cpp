// Reader filters: the zoom, the 16-to-8-bit conversion, the image-buffer
// source and the chains built from them.
#include "OvkNFilter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "../buffer/TccbTestSupport.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ReaderTestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkn_filter_test {

// A source of w x h pixels of a given depth whose samples are all one value
// (16-bit samples for 16, 48 and 64 bits).
class FakeSource : public OvkNGIOR {
public:
    // One row is built here and copied for every line read, so the picture is flat by
    // construction. Zoomed or converted output can then be checked against a single number.
    FakeSource(int width, int height, int bits, uint16_t value) : m_w(width), m_h(height), m_bits(bits)
    {
        // The row length comes from m_w and m_bits, so those must be set before this call. The
        // padding bytes belong to the row and get filled as well.
        m_row.assign(static_cast<size_t>(GetBytesPerLine()), 0);
        if (bits == 16 || bits >= 48) {
            for (size_t i = 0; i + 1 < m_row.size(); i += 2)
                memcpy(&m_row[i], &value, 2);
        } else {
            // Samples of 8 bits: memset keeps only the low byte of value, so callers pass values
            // up to 255.
            memset(m_row.data(), value, m_row.size());
        }
    }
    int GetInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* d) override
    {
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = m_w;
        // A negative height declares top-down rows, the order in which ReadLines delivers them.
        h.biHeight = -m_h;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(m_bits);
        memcpy(d, &h, 40);
        return 0;
    }
    int GetWidth() override { return m_w; }
    int GetHeight() override { return m_h; }
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits take 30 bytes and give a
    // stride of 32.
    int GetBytesPerLine() override { return (m_w * m_bits / 8 + 3) / 4 * 4; }
    void* ReadLines(int count, int* done, void* buffer) override
    {
        // Reading goes on where the last call stopped, because m_next lives across calls until
        // RestartRead. A request past the end is cut to the rows left; with none left, done is 0
        // and the result is null.
        int n = 0;
        for (; n < count && m_next < m_h; ++n, ++m_next)
            memcpy(static_cast<uint8_t*>(buffer) + static_cast<size_t>(n) * m_row.size(), m_row.data(), m_row.size());
        *done = n;
        return n > 0 ? buffer : nullptr;
    }
    OvkBResult RestartRead() override
    {
        m_next = 0;
        return 0;
    }
    std::vector<uint8_t> m_row;

private:
    int m_w, m_h, m_bits, m_next = 0;
};

TEST(OvkNFltZoom, SourcesSizesAndDepths)
{
    FakeSource grey16(10, 10, 16, 100);
    OvkNFltZoom zoom;
    // A 16-bit source is refused when it is set, before any zoom size is given.
    EXPECT_EQ(zoom.SetSourceAndPrepare(&grey16), 4097);

    FakeSource rgb(40, 30, 24, 77);
    OvkNFltZoom z;
    ASSERT_EQ(z.SetSourceAndPrepare(&rgb), 0);
    EXPECT_EQ(z.SetZoom(20, 15, 40, 0), -1);
    // The source's own size: exact, and the engine still starts.
    ASSERT_EQ(z.SetZoom(40, 30, -1, 0), 0);
    EXPECT_TRUE(z.IsExactSize());
    EXPECT_TRUE(z.IsStarted());
    // The target of 10 x 7 needs 10 * 3 = 30 bytes per row, padded to 32, which the stride and
    // biSizeImage below rely on.
    ASSERT_EQ(z.SetZoomSize(10, 7, -1, 0, 1), 0);  // fast: type 2
    EXPECT_FALSE(z.IsExactSize());
    EXPECT_EQ(z.GetKernelCode(), 4);
    EXPECT_EQ(z.GetWidth(), 10);
    EXPECT_EQ(z.GetBytesPerLine(), 32);
    BITMAPINFOHEADER h = {};
    ASSERT_EQ(z.CopyBitmapInfo(&h), 0);
    EXPECT_EQ(h.biWidth, 10);
    EXPECT_EQ(h.biHeight, -7);
    EXPECT_EQ(h.biSizeImage, 32u * 7);
    // Room for eight rows, one more than the picture has, so asking for eight stays inside the
    // buffer. The filler 0xEE differs from 77, so a byte that was not written fails the
    // comparison.
    std::vector<uint8_t> out(32 * 8, 0xEE);
    int done = 0;
    ASSERT_NE(z.ReadLines(8, &done, out.data()), nullptr);
    EXPECT_EQ(done, 7);  // limited to the rows left
    // The first 30 bytes of each row are compared; the two padding bytes are left out because
    // their content is not part of the picture.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(out[static_cast<size_t>(y) * 32 + x], 77) << x << ", " << y;
    EXPECT_EQ(z.ReadLines(1, &done, out.data()), nullptr);
    EXPECT_EQ(done, 0);
    char name[32];
    EXPECT_EQ(z.GetClassName(name), 0);
    EXPECT_STREQ(name, "OvkNFilter");
    // Type codes of the engine; a flat picture stays flat in each.
    for (const int type : {0, 1, 2, 3}) {
        // The same object is used for each type. The rows of the former size have run out by now,
        // so nine readable rows show that SetZoom starts a new pass.
        ASSERT_EQ(z.SetZoom(9, 9, -1, type), 0) << type;
        EXPECT_EQ(z.GetKernelCode(), type == 0 ? 10 : type == 1 ? 2 : type == 2 ? 4 : 16) << type;
        ASSERT_NE(z.ReadLines(9, &done, out.data()), nullptr) << type;
        // Differences are counted and checked once per type, which gives one message instead of up
        // to 9 * 27. Nine pixels take 27 bytes, hence the stride of 28.
        int wrong = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 27; ++x)
                wrong += out[static_cast<size_t>(y) * 28 + x] != 77;
        EXPECT_EQ(wrong, 0) << type;
    }
}

TEST(OvkNFlt16to8, SamplesThroughTheTables)
{
    // sample fills the whole source, mode goes to PrepareWithMode, outBytes is the size of one
    // output pixel and want0 the first output byte.
    struct Case {
        int bits;
        uint16_t sample;
        int mode;
        int outBytes;
        uint8_t want0;
    };
    // For one grey channel the low four bits drop out: 4079 >> 4 is 254, 4080 >> 4 is 255 and 15
    // >> 4 is 0. In the 48-bit rows 4087 already gives 255. Mode 1 turns three channels into four
    // bytes per pixel, while 64-bit input has four already.
    const Case cases[] = {
        {48, 4095, 0, 3, 255}, {48, 4088, 0, 3, 255}, {48, 4087, 0, 3, 255},
        {48, 0, 0, 3, 0},      {16, 4079, 0, 1, 254}, {16, 4080, 0, 1, 255},
        {16, 15, 0, 1, 0},     {48, 4095, 1, 4, 255}, {64, 4095, 0, 4, 255},
    };
    for (const Case& c : cases) {
        FakeSource src(5, 2, c.bits, c.sample);
        OvkNFlt16to8 conv;
        ASSERT_EQ(conv.SetSource(&src), 0);
        ASSERT_EQ(conv.PrepareWithMode(c.mode), 0) << c.bits;
        // For five pixels the strides are 16 with three bytes per pixel, 8 with one and 20 with
        // four.
        EXPECT_EQ(conv.GetBytesPerLine(), (5 * c.outBytes + 3) / 4 * 4) << c.bits;
        std::vector<uint8_t> out(static_cast<size_t>(conv.GetBytesPerLine()) * 2);
        int done = 0;
        ASSERT_NE(conv.ReadLines(2, &done, out.data()), nullptr);
        EXPECT_EQ(done, 2);
        EXPECT_EQ(out[0], c.want0) << c.bits << " " << c.sample;
        // The fourth byte follows the source's fourth sample for 64 bits, shifted down by four and
        // held at 255 from 4080 on. A 48-bit source has no such sample, so the byte is a constant
        // 255.
        if (c.outBytes == 4) {
            EXPECT_EQ(out[3], c.bits == 64 ? static_cast<uint8_t>(c.sample < 4080 ? c.sample >> 4 : 255) : 255);
        }
    }
    FakeSource rgb8(5, 2, 24, 1);
    OvkNFlt16to8 conv;
    // Setting an 8-bit source succeeds; the refusal comes from PrepareWithMode, which finds
    // nothing to reduce.
    ASSERT_EQ(conv.SetSource(&rgb8), 0);
    EXPECT_EQ(conv.PrepareWithMode(0), -1);
    EXPECT_TRUE(conv.IsDefault());
    const OvkNFlt16to8Parameters p = {{2.2, 1.8, 1.8}, {255, 255, 255}};
    EXPECT_EQ(conv.SetParameters(&p), 0);
    EXPECT_FALSE(conv.IsDefault());
    char name[32];
    EXPECT_EQ(conv.GetClassName(name), 0);
    EXPECT_STREQ(name, "OvkNFlt16to8");
}

TEST(OvkNFltTccb, BufferRowsAsASource)
{
    tccb_test::SectionFixture fx;
    OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
    // The picture covers x from 2 up to 12 and y from 3 up to 9, right and bottom excluded: 10 x 6
    // pixels.
    ASSERT_EQ(tccb_test::WritePicture(b, 5, OvkZRect(2, 3, 12, 9)), kOvkOk);
    {
        OvkNFltTccb src;
        EXPECT_EQ(src.OpenBuffer(nullptr, nullptr), -2);
        // Left and right are both 4, so the rectangle has no width and is refused like a null
        // buffer.
        const OvkZRect empty(4, 4, 4, 8);
        EXPECT_EQ(src.OpenBuffer(b, &empty), -2);
        ASSERT_EQ(src.OpenBuffer(b, nullptr), 0);
        // An open source must be released before it can be opened again.
        EXPECT_EQ(src.OpenBuffer(b, nullptr), -1);
        EXPECT_EQ(src.GetWidth(), 10);
        EXPECT_EQ(src.GetHeight(), 6);
        EXPECT_EQ(src.GetImageBytes(), 240);
        BITMAPINFOHEADER h = {};
        ASSERT_EQ(src.CopyBitmapInfo(&h), 0);
        EXPECT_EQ(h.biHeight, -6);
        EXPECT_EQ(h.biBitCount, 32);
        std::vector<uint8_t> rows(40 * 6);
        int done = 0;
        ASSERT_NE(src.ReadLines(9, &done, rows.data()), nullptr);
        EXPECT_EQ(done, 6);
        // Rows start at the picture's corner, not at the buffer's origin: pixel (5, 5) is row 5 -
        // 3 = 2 and column 5 - 2 = 3, at byte 40 * 2 + 4 * 3 = 92.
        EXPECT_EQ(std::vector<uint8_t>(&rows[40 * 2 + 4 * 3], &rows[40 * 2 + 4 * 3] + 4), tccb_test::PixelOf(b, 5, 5));
        EXPECT_EQ(src.ReadLines(0, &done, rows.data()), nullptr);
        EXPECT_EQ(src.Release(), 0);
        EXPECT_EQ(src.Release(), -1);
    }
    // A chain over the buffer at the buffer's size and no filters is the
    // source itself; at half size it zooms.
    OvkNFilter chain;
    // BuildChainFromImageBuffer answers 1 for success and 0 for failure, unlike the 0 for success
    // of the single filters. A size of -1 keeps the buffer's own.
    ASSERT_EQ(chain.BuildChainFromImageBuffer(b, -1, -1, nullptr, nullptr, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(chain.GetZoomElement(), nullptr);
    EXPECT_EQ(chain.GetWidth(), 10);
    EXPECT_EQ(chain.BuildChainFromImageBuffer(b, 5, 3, nullptr, nullptr, 0, nullptr, 0, nullptr), 0);  // built already
    EXPECT_TRUE(chain.ReleaseChain());
    ASSERT_EQ(chain.BuildChainFromImageBuffer(b, 5, 3, nullptr, nullptr, 0, nullptr, 0, nullptr), 1);
    ASSERT_NE(chain.GetZoomElement(), nullptr);
    EXPECT_EQ(chain.GetWidth(), 5);
    EXPECT_EQ(chain.GetHeight(), 3);
    std::vector<uint8_t> rows(20 * 3);
    int done = 0;
    ASSERT_NE(chain.ReadLines(3, &done, rows.data()), nullptr);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(chain.BuildChain(nullptr, 1, 1, nullptr, nullptr, -1, nullptr, 0), 0);
    // The chain reads its rows from b, so it lets go of the buffer before the section deletes it.
    chain.ReleaseChain();
    ASSERT_EQ(fx.section->DeleteTccb(b), kOvkOk);
}

TEST(OvkNFilter, ChainsOverASourceOfTheRequestedSize)
{
    FakeSource src(16, 8, 24, 9);
    OvkNFilter chain;
    // The width equals the source's and -1 keeps its height, so no zoom is inserted and the end of
    // the chain is the caller's own object.
    ASSERT_EQ(chain.BuildChain(&src, 16, -1, nullptr, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(chain.GetZoomElement(), nullptr);
    EXPECT_EQ(chain.GetChainEnd(), &src);
    EXPECT_TRUE(chain.ReleaseChain());
    OvkNFilter* none = nullptr;
    EXPECT_EQ(chain.BuildChain(&src, 8, 4, nullptr, nullptr, 1, nullptr, 0), 0);  // a count without filters
    // A null entry of the caller's filters is passed over; releasing
    // reports it.
    ASSERT_EQ(chain.BuildChain(&src, 8, 4, &none, nullptr, 1, nullptr, 0), 1);
    EXPECT_NE(chain.GetZoomElement(), nullptr);
    EXPECT_FALSE(chain.ReleaseChain());
}

TEST(OvkNFilter, FileReadToACellNearImageMagicksResize)
{
    REQUIRE_HOST_TOOLS("convert");
    corvane_test::TempFolder folder;
    const std::string path = folder.File("in.jpg"), theirs = folder.File("theirs.rgb");
    // The blur removes fine detail, on which two different resize filters would disagree most.
    ASSERT_EQ(HostMakeJpeg(path, 800, 600, "-seed 3 plasma:fractal -blur 0x6"), 0);
    // The exclamation mark forces exactly 160 x 120. The output is raw RGB without a header, so
    // the size is entered by hand when the file is loaded below.
    ASSERT_EQ(corvane_test::RunHostCommand("convert '" + corvane_test::UnixPath(path) +
                                           "' -resize 160x120! -depth 8 'rgb:" + corvane_test::UnixPath(theirs) + "'"),
              0);
    // Both accesses are declared before the chain and so are destroyed after it.
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkNFilter chain;
    ASSERT_EQ(chain.BuildChainFromFile(path.c_str(), 160, 120, nullptr, nullptr, 0, nullptr, 0, &readers, &devices), 1);
    ASSERT_EQ(chain.GetWidth(), 160);
    ASSERT_EQ(chain.GetHeight(), 120);
    const int stride = chain.GetBytesPerLine();
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * 120);
    // One row per call, so the chain has to keep its place in the source between calls.
    for (int y = 0; y < 120; ++y) {
        int done = 0;
        ASSERT_NE(chain.ReadLines(1, &done, &rows[static_cast<size_t>(y) * stride]), nullptr) << y;
    }
    const Rgb ours = RgbOfRows(rows.data(), 160, 120, 3, stride);
    Rgb im;
    im.width = 160;
    im.height = 120;
    ASSERT_TRUE(corvane_test::ReadWholeFile(theirs, &im.pixels));
    // Area averaging against ImageMagick's Lanczos filter on a smooth picture.
    EXPECT_LT(MeanDifference(ours, im), 2.0);
    EXPECT_LE(MaxDifference(ours, im), 24);
    // The remembered accesses serve a chain given none.
    OvkNFilter again;
    // A size of -2 fits the longer side to 320: 800 x 600 becomes 320 x 240, since 600 * 320 / 800
    // is 240.
    EXPECT_EQ(again.BuildChainFromFile(path.c_str(), -2, -2, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(again.GetWidth(), 320);
    EXPECT_EQ(again.GetHeight(), 240);
    // The remembered accesses came from locals of this test, so they are dropped before those go
    // out of scope.
    OvkNFilter::ClearDefaultAccesses();
}

}  // namespace ovkn_filter_test
}  // namespace
