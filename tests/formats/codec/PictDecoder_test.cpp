// The PICT engine over pictures built in code: frame search, opcode
// stepping, indexed and direct pixel maps, PackBits and the errors.
#include "OvkBGPict.h"

#include "../PictTestSupport.h"
#include "OvkBGPackBits.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <gtest/gtest.h>
#include <vector>

using pict_test::PictBuilder;

namespace {
namespace pict_decoder_test {

struct Played {
    int frameCode = -1;
    CMacPictDecoder::Rect frame;
    bool indexed = false;
    int decodeCode = -1;
    std::vector<std::vector<uint8_t>> rows;  // the output's rows, top row first
    int bits = 0;
    std::vector<unsigned int> palette;
};

Played Play(const std::vector<uint8_t>& bytes)
{
    Played out;
    OvkBMRead_Mem stream;
    stream.Open(nullptr, bytes.data(), static_cast<int>(bytes.size()));
    PictRead engine;
    engine.SetStream(&stream);
    out.frameCode = engine.GetFrame(&out.frame);
    out.indexed = engine.IsIndexed();
    const int w = out.frame.right - out.frame.left, h = out.frame.bottom - out.frame.top;
    OvkZDIB* dib = engine.CreateOutput(w, -h);
    if (!dib)
        return out;
    out.decodeCode = engine.Decode();
    out.bits = dib->GetBitCount();
    for (int y = 0; y < h; ++y)
        out.rows.emplace_back(dib->GetRowPtr(y), dib->GetRowPtr(y) + OvkZDIB::CalcRowBytes(w, out.bits));
    for (int i = 0; i < dib->GetPaletteCount(); ++i) {
        unsigned int q = 0;
        dib->GetPaletteEntry(i, &q);
        out.palette.push_back(q);
    }
    return out;
}

// High bytes draw through the table; the output's palette takes the low bytes.
const std::vector<std::vector<int>> kTable = {{0, 0, 0}, {0xFF01, 0, 0}, {0, 0xFF02, 0}, {0, 0, 0xFF03}};

// A 0x90 or 0x98 image of indexed rows (unpacked when rowBytes < 8).
void IndexedImage(PictBuilder& p, int op, int width, int pixelSize, int rowBytes,
                  const std::vector<std::vector<uint8_t>>& rows, const std::vector<std::vector<int>>& table = kTable)
{
    const int height = static_cast<int>(rows.size());
    p.W(op).PixMap(rowBytes, width, height, 0, pixelSize, 1, pixelSize).ColourTable(table).SourceAndMode(width, height);
    for (const auto& row : rows) {
        if (op == 0x98 && rowBytes >= 8) {
            p.B(static_cast<int>(row.size()) + 1).B(static_cast<int>(row.size()) - 1).Bytes(row);
        } else {
            p.Bytes(row);
        }
    }
    p.Align();
}

}  // namespace pict_decoder_test
}  // namespace

TEST(OvkBGUnpackBits, RunsLiteralsAndLimits)
{
    const uint8_t in[] = {0xFD, 7, 2, 1, 2, 3};
    uint8_t out[10] = {};
    EXPECT_EQ(OvkBGUnpackBits(in, sizeof in, out, sizeof out), 7);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{7, 7, 7, 7, 1, 2, 3}));
    EXPECT_EQ(OvkBGUnpackBits(in, sizeof in, out, 5), 5) << "output stops at its end";
    const uint8_t cut[] = {4, 9, 8};  // a literal of 5 with 2 bytes left
    EXPECT_EQ(OvkBGUnpackBits(cut, sizeof cut, out, sizeof out), 2);
    const uint8_t m128[] = {0x80, 3};
    EXPECT_EQ(OvkBGUnpackBits(m128, sizeof m128, out, sizeof out), 10) << "-128 repeats 129 times, cut at the end";
    const uint8_t words[] = {0xFF, 0x12, 0x34, 0x00, 0xAB, 0xCD};
    EXPECT_EQ(OvkBGUnpackBits(words, sizeof words, out, sizeof out, 2), 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x12, 0x34, 0x12, 0x34, 0xAB, 0xCD}));
}

TEST(CMacPictDecoder, FrameSearch)
{
    using namespace pict_decoder_test;
    // The first pixel map is PackBitsRect: its bounds and the indexed flag.
    PictBuilder p(0, 0, 100, 200);
    p.W(0x001E).W(0x0001).W(10).Rect(0, 0, 5, 5);  // a no-data opcode, then a region
    IndexedImage(p, 0x98, 4, 8, 8, {{1, 2, 3, 0}, {0, 1, 2, 3}});
    p.End();
    Played a = Play(p.Bytes());
    EXPECT_EQ(a.frameCode, 0);
    EXPECT_EQ(a.frame.right, 4);
    EXPECT_EQ(a.frame.bottom, 2);
    EXPECT_TRUE(a.indexed);
    EXPECT_EQ(a.bits, 8);
    EXPECT_EQ(a.decodeCode, 0);
    EXPECT_EQ(a.rows.at(1), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(a.palette.at(1), 0x010000u) << "the low bytes of the components";

    // Version 1: the frame, and the play ends with code 4.
    PictBuilder v1(0, 0, 3, 7, 1);
    v1.B(0xFF);
    Played b = Play(v1.Bytes());
    EXPECT_EQ(b.frameCode, 0);
    EXPECT_EQ(b.frame.right, 7);
    EXPECT_EQ(b.decodeCode, CMacPictDecoder::kNotVersion2);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    std::vector<Case> cases;
    PictBuilder region(0, 0, 4, 4);
    region.W(0x0091);
    cases.push_back({"region image first", region.Bytes(), CMacPictDecoder::kReadError});
    PictBuilder unknown(0, 0, 4, 4);
    unknown.W(0x0035);
    cases.push_back({"reserved opcode", unknown.Bytes(), CMacPictDecoder::kBadOpcode});
    std::vector<uint8_t> bad = PictBuilder(0, 0, 4, 4).Bytes();
    bad[512 + 10 + 1] = 0x12;
    cases.push_back({"no version opcode", bad, CMacPictDecoder::kReadError});
    cases.push_back({"cut in the preamble", std::vector<uint8_t>(300, 0), CMacPictDecoder::kReadError});
    for (const Case& c : cases) {
        OvkBMRead_Mem stream;
        stream.Open(nullptr, c.bytes.data(), static_cast<int>(c.bytes.size()));
        PictRead engine;
        engine.SetStream(&stream);
        CMacPictDecoder::Rect r;
        EXPECT_EQ(engine.GetFrame(&r), c.code) << c.what;
        EXPECT_EQ(engine.GetFrame(nullptr), CMacPictDecoder::kNoRect);
    }
}

TEST(CMacPictDecoder, IndexedPixelSizes)
{
    using namespace pict_decoder_test;
    // Through the colour table into 24-bit output when the first image is
    // a BitsRect; the leftmost pixel is in the highest bits.
    PictBuilder p(0, 0, 1, 4);
    IndexedImage(p, 0x90, 4, 4, 2, {{0x12, 0x30}});
    IndexedImage(p, 0x98, 4, 2, 2, {{0x1B, 0x00}});  // a later packed image: drawn through its table
    p.End();
    Played a = Play(p.Bytes());
    ASSERT_EQ(a.decodeCode, 0);
    ASSERT_EQ(a.bits, 24);
    EXPECT_EQ(a.rows.at(0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}))
        << "2-bit pixels 0 1 2 3 drawn over the 4-bit 1 2 3 0";

    // 4-bit indexes as palette indexes: 0x1F gives 1 then 15.
    std::vector<std::vector<int>> sixteen(16, {0, 0, 0});
    PictBuilder q(0, 0, 1, 2);
    IndexedImage(q, 0x98, 2, 4, 2, {{0x1F, 0x00}}, sixteen);
    q.End();
    Played b = Play(q.Bytes());
    ASSERT_EQ(b.decodeCode, 0);
    EXPECT_EQ(b.rows.at(0)[0], 1);
    EXPECT_EQ(b.rows.at(0)[1], 15);

    // An index beyond the colour table and a map wider than its rows are errors.
    PictBuilder r(0, 0, 1, 2);
    IndexedImage(r, 0x90, 2, 4, 2, {{0x15, 0x00}});  // index 5 of a 4-entry table
    r.End();
    EXPECT_EQ(Play(r.Bytes()).decodeCode, CMacPictDecoder::kBadPixels);
    PictBuilder s(0, 0, 1, 20);
    IndexedImage(s, 0x90, 20, 8, 10, {std::vector<uint8_t>(10, 1)});
    s.End();
    EXPECT_EQ(Play(s.Bytes()).decodeCode, CMacPictDecoder::kBadPixels);
}

TEST(CMacPictDecoder, DirectPixels)
{
    using namespace pict_decoder_test;
    // Packed 32-bit planes.
    PictBuilder p(0, 0, 2, 3);
    pict_test::DirectImage(p, 3, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    p.End();
    Played a = Play(p.Bytes());
    ASSERT_EQ(a.decodeCode, 0);
    EXPECT_FALSE(a.indexed);
    EXPECT_EQ(a.rows.at(0), (std::vector<uint8_t>{7, 4, 1, 8, 5, 2, 9, 6, 3, 0, 0, 0}));
    EXPECT_EQ(a.rows.at(1)[0], 16);

    // 16-bit pixels packed in 2-byte units: 0x7FFF is white; the red field
    // of 0x4000 is 16, 16 × 2114 = 33824, high byte 132.
    PictBuilder q(0, 0, 1, 3);
    q.W(0x009A).L(0xFF).PixMap(8, 3, 1, 3, 16, 3, 5).SourceAndMode(3, 1);
    q.B(8).B(0).W(0x7FFF).B(1).W(0x4000).W(0x001F);
    q.End();
    Played b = Play(q.Bytes());
    ASSERT_EQ(b.decodeCode, 0);
    EXPECT_EQ(b.rows.at(0), (std::vector<uint8_t>{255, 255, 255, 0, 0, 132, 255, 0, 0, 0, 0, 0}));

    // Unpacked 32-bit rows with a pad byte before each pixel.
    PictBuilder r(0, 0, 1, 2);
    r.W(0x009A).L(0xFF).PixMap(8, 2, 1, 1, 32, 3, 8).SourceAndMode(2, 1);
    r.Bytes({0, 1, 2, 3, 0, 4, 5, 6});
    r.End();
    Played c = Play(r.Bytes());
    ASSERT_EQ(c.decodeCode, 0);
    EXPECT_EQ(c.rows.at(0), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 0, 0}));

    // Rows of fewer than 8 bytes still carry a byte count.
    PictBuilder t(0, 0, 2, 1);
    pict_test::DirectImage(t, 1, {{1, 2, 3}, {4, 5, 6}});
    t.End();
    Played d = Play(t.Bytes());
    ASSERT_EQ(d.decodeCode, 0);
    EXPECT_EQ(d.rows.at(1), (std::vector<uint8_t>{6, 5, 4, 0}));
}

TEST(CMacPictDecoder, EndsAndErrors)
{
    using namespace pict_decoder_test;
    // Without OpEndPic: 6, with the rows drawn so far.
    PictBuilder p(0, 0, 1, 2);
    pict_test::DirectImage(p, 2, {{9, 9, 8, 8, 7, 7}});
    Played a = Play(p.Bytes());
    EXPECT_EQ(a.decodeCode, CMacPictDecoder::kReadError);
    EXPECT_EQ(a.rows.at(0)[0], 7);

    // A region image ends the play with the code reached.
    PictBuilder q(0, 0, 1, 2);
    pict_test::DirectImage(q, 2, {{9, 9, 8, 8, 7, 7}});
    q.W(0x009B);
    Played b = Play(q.Bytes());
    EXPECT_EQ(b.decodeCode, 0);
    EXPECT_EQ(b.rows.at(0)[1], 8);

    // A reserved opcode after the image: 2.
    PictBuilder r(0, 0, 1, 2);
    pict_test::DirectImage(r, 2, {{9, 9, 8, 8, 7, 7}});
    r.W(0x0035);
    EXPECT_EQ(Play(r.Bytes()).decodeCode, CMacPictDecoder::kBadOpcode);

    // Drawing opcodes of every length are stepped over; in a version-2
    // picture every opcode's data end at an even position.
    PictBuilder s(0, 0, 1, 2);
    s.W(0x0003).W(1).W(0x0007).L(2).W(0x001A).W(0).W(0).W(0).W(0x0009).L(0).L(0).W(0x0031).Rect(0, 0, 1, 1);
    s.W(0x0061).L(0).L(0).L(0).W(0x002C).W(0).W(0).B(3).B('a').B('b').B('c').Align();
    s.W(0x00A1).W(100).W(3).B(1).B(2).B(3).Align();
    s.W(0x0070).W(10).Rect(0, 0, 1, 1);
    pict_test::DirectImage(s, 2, {{9, 9, 8, 8, 7, 7}});
    s.End();
    Played c = Play(s.Bytes());
    EXPECT_EQ(c.decodeCode, 0);
    EXPECT_EQ(c.rows.at(0)[2], 9);
}

TEST(PictRead, LaterImagesAreClippedToTheOutput)
{
    // The output takes the first image's size; a larger one drawn later
    // keeps to it (its third column and second row are dropped).
    PictBuilder p(0, 0, 1, 2);
    pict_test::DirectImage(p, 2, {{1, 1, 1, 1, 1, 1}});
    pict_test::DirectImage(p, 3, {{10, 20, 30, 40, 50, 60, 70, 80, 90}, {9, 9, 9, 9, 9, 9, 9, 9, 9}});
    p.End();
    pict_decoder_test::Played a = pict_decoder_test::Play(p.Bytes());
    ASSERT_EQ(a.decodeCode, 0);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows[0], (std::vector<uint8_t>{70, 40, 10, 80, 50, 20, 0, 0}));
}
