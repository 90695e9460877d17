// The older JPEG decoder's pixel sink: colour conversion, converter choice
// and clipping into a bottom-up DIB.
#include "OvkBGJDecoder.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
namespace j_dec_dib_writer_test {

struct Dib {
    Dib(int w, int h) : rowBytes((w * 3 + 3) & ~3), bits(static_cast<size_t>(rowBytes) * (h < 0 ? -h : h), 0xEE)
    {
        info.biSize = 40;
        info.biWidth = w;
        info.biHeight = h;
        info.biPlanes = 1;
        info.biBitCount = 24;
    }
    // Blue, green, red of picture pixel (x, y) of a bottom-up DIB.
    std::vector<int> At(int x, int y) const
    {
        const uint8_t* p = bits.data() + static_cast<size_t>(info.biHeight - 1 - y) * rowBytes + 3 * x;
        return {p[0], p[1], p[2]};
    }
    BITMAPINFOHEADER info = {};
    int rowBytes;
    std::vector<uint8_t> bits;
};

JHeaderInfo Header(int components, int id0 = 1, int id1 = 2, int id2 = 3)
{
    JHeaderInfo h = {};
    h.components = components;
    h.component[0].id = id0;
    h.component[1].id = id1;
    h.component[2].id = id2;
    return h;
}

}  // namespace j_dec_dib_writer_test
}  // namespace

TEST(JDIBWriter, ConvertsYCbCrGreyAndRgb)
{
    using namespace j_dec_dib_writer_test;
    Dib dib(3, 1);
    JHeaderInfo ycc = Header(3);
    JDIBWriter w(ycc, dib.info, dib.bits.data());
    EXPECT_EQ(ycc.colourType, kJColourYCbCr);
    // Neutral samples: red 128, green 127, blue 128. Then white and pure red at fourfold scale: Y 76.2, Cb -43.0, Cr 127.5 around 128.
    const int y[] = {0, 4 * 128, 4 * (76 - 128)}, cb[] = {0, 0, 4 * -43}, cr[] = {0, 0, 4 * 127};
    w.WriteRect(0, 0, 3, 1, JPlanes{{y, cb, cr, nullptr}});
    EXPECT_EQ(dib.At(0, 0), (std::vector<int>{128, 127, 128}));
    EXPECT_EQ(dib.At(1, 0), (std::vector<int>{255, 255, 255}));
    const std::vector<int> red = dib.At(2, 0);
    EXPECT_NEAR(red[2], 254, 2);
    EXPECT_NEAR(red[1], 0, 2);
    EXPECT_NEAR(red[0], 0, 2);

    // Grey and RGB samples come back to 8 bits at the same scale.
    JHeaderInfo grey = Header(1);
    Dib g(4, 1);
    JDIBWriter gw(grey, g.info, g.bits.data());
    EXPECT_EQ(grey.colourType, kJColourGrey);
    const int levels[] = {-512, -4, 0, 508};
    gw.WriteRect(0, 0, 4, 1, JPlanes{{levels, nullptr, nullptr, nullptr}});
    EXPECT_EQ(g.At(0, 0)[0], 0);
    EXPECT_EQ(g.At(1, 0)[1], 127);
    EXPECT_EQ(g.At(2, 0)[2], 128);
    EXPECT_EQ(g.At(3, 0)[0], 255);

    JHeaderInfo rgb = Header(3, 'R', 'G', 'B');
    Dib r(1, 1);
    JDIBWriter rw(rgb, r.info, r.bits.data());
    EXPECT_EQ(rgb.colourType, kJColourRGB);
    const int rs[] = {4 * 100 - 512}, gs[] = {0}, bs[] = {4 * 50 - 512};
    rw.WriteRect(0, 0, 1, 1, JPlanes{{rs, gs, bs, nullptr}});
    EXPECT_EQ(r.At(0, 0), (std::vector<int>{50, 128, 100}));

    // Four components: grey from the first.
    JHeaderInfo four = Header(4);
    JDIBWriter fw(four, r.info, r.bits.data());
    EXPECT_EQ(four.colourType, kJColourUndecided);
    const int k[] = {0}, other[] = {400};
    fw.WriteRect(0, 0, 1, 1, JPlanes{{k, other, other, other}});
    EXPECT_EQ(r.At(0, 0), (std::vector<int>{128, 128, 128}));
}

TEST(JDIBWriter, ClipsAndRefuses)
{
    using namespace j_dec_dib_writer_test;
    Dib dib(5, 3);
    JHeaderInfo h = Header(1);
    JDIBWriter w(h, dib.info, dib.bits.data());
    std::vector<int> plane(16 * 16);
    for (int i = 0; i < 256; ++i)
        plane[static_cast<size_t>(i)] = 4 * ((i % 16) * 10 + (i / 16)) - 512;
    // A rectangle crossing the right and bottom edges.
    w.WriteRect(2, 1, 16, 16, JPlanes{{plane.data(), nullptr, nullptr, nullptr}});
    EXPECT_EQ(dib.At(2, 1)[0], 0);
    EXPECT_EQ(dib.At(4, 2)[0], 21) << "column 2, row 1 of the rectangle";
    EXPECT_EQ(dib.At(1, 1)[0], 0xEE);
    EXPECT_EQ(dib.At(4, 0)[0], 0xEE);
    // At or beyond the width: nothing.
    Dib other(5, 3);
    JDIBWriter w2(h, other.info, other.bits.data());
    w2.WriteRect(5, 0, 16, 16, JPlanes{{plane.data(), nullptr, nullptr, nullptr}});
    EXPECT_EQ(other.bits, std::vector<uint8_t>(other.bits.size(), 0xEE));
    // A top-down DIB receives nothing.
    Dib top(5, -3);
    JDIBWriter w3(h, top.info, top.bits.data());
    w3.WriteRect(0, 0, 16, 16, JPlanes{{plane.data(), nullptr, nullptr, nullptr}});
    EXPECT_EQ(top.bits, std::vector<uint8_t>(top.bits.size(), 0xEE));
    // Only 24-bit uncompressed DIBs.
    Dib bad(5, 3);
    bad.info.biBitCount = 32;
    try {
        JDIBWriter w4(h, bad.info, bad.bits.data());
        ADD_FAILURE() << "a 32-bit DIB is refused";
    } catch (const JXERR& e) {
        EXPECT_EQ(e.Code(), kJErrUnsupported);
    }
}
