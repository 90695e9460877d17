// The JFXX thumbnail scaler: its ring, its errors, and output equal to the
// resize operation run over the whole picture at once.
#include "OvkBThumbnail.h"

#include "OvkFZoom.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {
namespace ovkb_thumbnail_test {

std::vector<uint8_t> Picture(int width, int height)
{
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
    // The seed is fixed apart from the width, so a size gives the same picture on each call.
    // Multiplication and addition wrap in 32 unsigned bits, which is well defined.
    uint32_t seed = 12345u + static_cast<uint32_t>(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 3];
            seed = seed * 1103515245u + 12345u;
            // A ramp across, a ramp down and a noisy pattern, each cut to a byte: y = 52 gives 260
            // and is stored as 4. The noise in the first channel is at most 15. Rows follow each
            // other without padding.
            q[0] = static_cast<uint8_t>(x * 3 + (seed >> 28));
            q[1] = static_cast<uint8_t>(y * 5);
            q[2] = static_cast<uint8_t>((x ^ y) + (seed >> 24));
        }
    return p;
}

// The read position of Pull. It lives in the caller and must outlast the resize that holds its
// address.
struct Source {
    const std::vector<uint8_t>* pixels;
    int width;
    int height;
    int next;
};

OvkZResult Pull(void* context, void* row)
{
    Source* s = static_cast<Source*>(context);
    // Asking for more rows than the picture has is an error, not a repeat of the last row.
    if (s->next >= s->height)
        return -1;
    // A null row skips a source row: nothing is copied, but the position still moves on.
    if (row)
        memcpy(row, &(*s->pixels)[static_cast<size_t>(s->next) * s->width * 3], static_cast<size_t>(s->width) * 3);
    ++s->next;
    return kOvkOk;
}

// The resize operation over the whole picture, as the scaler sets it up.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& pixels, int width, int height, int ow, int oh)
{
    OvkFZoom zoom;
    OvkFAreaParamBlock b;
    // The defaults come first, because they fill the whole block and would overwrite the settings
    // made below.
    zoom.GetDefaultParameter(&b);
    b.outputWidth = ow;
    b.outputHeight = oh;
    b.mode = kOvkZoomModeLinear;
    b.outputBitsPerPixel = 24;
    Source s = {&pixels, width, height, 0};
    b.context = &s;
    OvkFImageDescription d;
    d.Init();
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = height;
    d.bitsPerPixel = 24;
    OvkFImageDescription o;
    if (zoom.Setup(&d, &o, Pull, &b) != kOvkOk)
        return {};
    // Rows are padded to four bytes: a width of 5 takes 15 bytes and becomes 16. The padding
    // starts as zero and is part of the comparison.
    const int rowBytes = (3 * ow + 3) / 4 * 4;
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * oh, 0);
    for (int y = 0; y < oh; ++y)
        if (zoom.ProcessRow(nullptr, &out[static_cast<size_t>(y) * rowBytes]) != kOvkOk)
            return {};
    zoom.End();
    return out;
}

}  // namespace ovkb_thumbnail_test
}  // namespace

TEST(OvkB_Thumbnail, OutputEqualsOneWholeResize)
{
    using namespace ovkb_thumbnail_test;
    struct Case {
        int w, h, ow, oh, ring;
    };
    // Each expected ring is the height ratio rounded up, plus one: 300 / 120 = 2.5 gives 4, and
    // 777 / 40 = 19.4 gives 21. Equal sizes and a single pixel are the smallest rings, with 2
    // rows.
    const Case kCases[] = {
        {400, 300, 160, 120, 4}, {100, 80, 100, 80, 2}, {37, 13, 5, 3, 6},        {333, 777, 17, 40, 21},
        {213, 160, 160, 120, 3}, {1, 1, 1, 1, 2},       {4000, 300, 160, 12, 26},
    };
    for (const Case& c : kCases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        const std::vector<uint8_t> pixels = Picture(c.w, c.h);
        OvkB_Thumbnail t;
        const int rowBytes = (3 * c.ow + 3) / 4 * 4;
        // Setup answers the size of the result in bytes, for 160 x 120 that is 480 x 120 = 57600,
        // and 0 when it fails.
        ASSERT_EQ(t.Setup(c.w, c.w, c.h, c.ow, c.oh), rowBytes * c.oh) << what;
        EXPECT_EQ(t.GetRingRows(), c.ring) << what;
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(t.PushRow(&pixels[static_cast<size_t>(y) * c.w * 3]), 0) << what << " row " << y;
        unsigned char* out = t.TakeResult();
        ASSERT_NE(out, nullptr) << what << " error " << t.GetError();
        // The result belongs to the caller and is released with free, so it is copied before the
        // comparison.
        const std::vector<uint8_t> got(out, out + rowBytes * c.oh);
        free(out);
        EXPECT_TRUE(got == Reference(pixels, c.w, c.h, c.ow, c.oh)) << what;
    }
}

TEST(OvkB_Thumbnail, RingOfALargePicture)
{
    // The ratio of 3000 to 120 is 25, the same as 300 to 12 above, and so is the ring: memory
    // grows with the ratio and not with the height of the picture.
    OvkB_Thumbnail t;
    EXPECT_EQ(t.Setup(4000, 4000, 3000, 160, 120), 480 * 120);
    EXPECT_EQ(t.GetRingRows(), 26);
}

TEST(OvkB_Thumbnail, Errors)
{
    using namespace ovkb_thumbnail_test;
    const std::vector<uint8_t> pixels = Picture(20, 10);
    {
        OvkB_Thumbnail t;
        // Pushing and taking before Setup are both refused with the same code.
        EXPECT_EQ(t.PushRow(pixels.data()), -1);
        EXPECT_EQ(t.GetError(), kOvkBThumbNotSetUp);
        EXPECT_EQ(t.TakeResult(), nullptr);
        EXPECT_EQ(t.GetError(), kOvkBThumbNotSetUp);
        // Each size in turn is zero or negative. A refused Setup does not use up the object, since
        // a valid one succeeds on it further down.
        for (int bad : {0, -1}) {
            EXPECT_EQ(t.Setup(20, bad, 10, 5, 5), 0);
            EXPECT_EQ(t.GetError(), kOvkBThumbBadSize);
            EXPECT_EQ(t.Setup(20, 20, 10, bad, 5), 0);
            EXPECT_EQ(t.Setup(20, 20, 10, 5, bad), 0);
            EXPECT_EQ(t.Setup(20, 20, bad, 5, 5), 0);
        }
        // Three bytes times this width no longer fit in 32 bits. The sizes are positive, so the
        // answer is a lack of memory and not a bad size.
        EXPECT_EQ(t.Setup(20, 20, 10, 0x7FFFFFFF, 0x7FFFFFFF), 0);
        EXPECT_EQ(t.GetError(), kOvkBThumbNoMemory);
        ASSERT_GT(t.Setup(20, 20, 10, 5, 5), 0);
        EXPECT_EQ(t.Setup(20, 20, 10, 5, 5), 0);
        EXPECT_EQ(t.GetError(), kOvkBThumbSetUpTwice);
    }
    {
        // One row more than the source height.
        OvkB_Thumbnail t;
        ASSERT_GT(t.Setup(20, 20, 10, 5, 5), 0);
        // The step of 60 is 20 pixels of three bytes.
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(t.PushRow(&pixels[static_cast<size_t>(y) * 60]), 0);
        // The surplus row is refused but does not harm the finished work: the result can still be
        // taken.
        EXPECT_EQ(t.PushRow(pixels.data()), -1);
        EXPECT_EQ(t.GetError(), kOvkBThumbTooManyRows);
        unsigned char* out = t.TakeResult();
        EXPECT_NE(out, nullptr);
        free(out);
        // Taken twice: the second answer is null.
        EXPECT_EQ(t.TakeResult(), nullptr);
        EXPECT_EQ(t.GetError(), kOvkBThumbNotSetUp);
    }
    {
        // Taken before every row came: the zoom finds the ring empty.
        OvkB_Thumbnail t;
        // Ten rows into two means about five source rows for each output row, so the three pushed
        // below cannot be enough.
        ASSERT_GT(t.Setup(20, 20, 10, 5, 2), 0);
        for (int y = 0; y < 3; ++y)
            ASSERT_EQ(t.PushRow(&pixels[static_cast<size_t>(y) * 60]), 0);
        // Nothing has to be freed here, because the incomplete result is not handed out.
        EXPECT_EQ(t.TakeResult(), nullptr);
        EXPECT_EQ(t.GetError(), kOvkBThumbIncomplete);
    }
}
