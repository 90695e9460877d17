// The codec library's GIF decoder: files built here with an LZW encoder of
// our own (interlace, colour tables, extensions, a full table, long
// strings, damaged data), ImageMagick's files and a mutation corpus; and the GIF
// encoder, which writes nothing.
#include "OvkBGCodecGif.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <stdio.h>

using bmp_test::Picture;
using Decoder = codec_test::MemoryDecoder<OvkBGDgif>;

namespace {
namespace ovkbg_dgif_test {

// LZW codes as GIF stores them: least significant bit first, with the code
// width the decoder will use (it grows one code later than the table).
class CodeWriter {
public:
    // Adds the code above the bits still pending, then moves out each whole byte. At most 7 bits
    // stay behind, so codes of up to 12 bits leave the accumulator far from full. Codes 256 and 1
    // at width 9 give the bytes 0x00 and 0x03, with 2 bits left over.
    void Put(int code, int width)
    {
        m_value |= static_cast<uint64_t>(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(m_value));
            m_value >>= 8;
            m_bits -= 8;
        }
    }
    // Call it once after the last code: up to 7 pending bits go out as a final byte whose high
    // bits are zero. Without it the end of the last code would be lost.
    void Finish()
    {
        if (m_bits > 0)
            bytes.push_back(static_cast<uint8_t>(m_value));
        m_bits = 0;
        m_value = 0;
    }
    std::vector<uint8_t> bytes;

private:
    // Pending bits, with the oldest at the bottom. Bits from m_bits upward must be zero, because
    // Put ORs new codes in there.
    uint64_t m_value = 0;
    int m_bits = 0;
};

// How the encoder treats a full table.
enum class WhenFull { Clear, KeepGoing };

// Encodes pixels (indices below 2^minimum) into LZW codes.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& pixels, int minimum, WhenFull whenFull = WhenFull::Clear)
{
    // Codes below this value stand for single pixels. This value is the clear code, the one after
    // it ends the data, and table entries start two above it: 256, 257 and 258 for a minimum of 8.
    const int clear = 1 << minimum;
    CodeWriter out;
    // Maps a known string's code and the pixel after it to the code of the longer string, so
    // strings themselves are never stored.
    std::map<std::pair<int, int>, int> table;
    int width = minimum + 1;
    int next = clear + 2;         // the encoder's next entry
    int decoderNext = clear + 2;  // the decoder's, one code behind
    bool first = true;
    // Writes a code at the present width, then counts the entry the decoder adds on reading it.
    // The first code after a clear adds none, as it has no predecessor. With a minimum of 8,
    // decoderNext reaches 512 after 255 codes, so the 256th is the first written with 10 bits.
    // Growing by the encoder's own count would widen one code too early.
    auto emit = [&](int code) {
        out.Put(code, width);
        if (!first && decoderNext < 4096) {
            ++decoderNext;
            if (decoderNext == (1 << width) && width < 12)
                ++width;
        }
        first = false;
    };
    // The clear code must go out at the old width, since the decoder narrows only after reading
    // it. Both counters and the table then restart together.
    auto reset = [&] {
        out.Put(clear, width);
        table.clear();
        width = minimum + 1;
        next = clear + 2;
        decoderNext = clear + 2;
        first = true;
    };
    reset();
    int current = -1;
    // Greedy matching: current is the code of the longest known string ending at the previous
    // pixel, or -1 before the first pixel. A single pixel is its own code, so strings of length
    // one need no table lookup.
    for (uint8_t p : pixels) {
        if (current < 0) {
            current = p;
            continue;
        }
        auto found = table.find({current, p});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        // Codes end at 4095, the largest that fits in 12 bits. With KeepGoing the table is then
        // frozen and matching goes on with the entries it has.
        if (next < 4096) {
            table[{current, p}] = next++;
        } else if (whenFull == WhenFull::Clear) {
            // The string before p has just been written and p starts the next one, so clearing
            // here loses no pixel.
            reset();
        }
        current = p;
    }
    if (current >= 0)
        emit(current);
    // The last emit may have widened the codes, so the end code uses the current width. An empty
    // pixel list gives just the clear and end codes.
    out.Put(clear + 1, width);
    out.Finish();
    return out.bytes;
}

// Low byte first, as GIF stores its sizes. Bits above the 16th are dropped, so values must stay
// within 65,535; 65,000 becomes 0xE8, 0xFD.
void PutLe16(std::vector<uint8_t>& v, int value)
{
    v.push_back(static_cast<uint8_t>(value));
    v.push_back(static_cast<uint8_t>(value >> 8));
}

// Each block has a length byte of 1 to 255 before its data, and a zero length ends the chain. 256
// bytes give blocks of 255 and 1; empty data gives just the terminator.
void PutSubBlocks(std::vector<uint8_t>& v, const std::vector<uint8_t>& data)
{
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = data.size() - at < 255 ? data.size() - at : 255;
        v.push_back(static_cast<uint8_t>(n));
        v.insert(v.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    v.push_back(0);
}

// A colour table of 2^(sizeCode + 1) entries.
std::vector<uint8_t> ColourTable(int sizeCode, uint32_t seed)
{
    std::vector<uint8_t> t;
    for (int i = 0; i < (2 << sizeCode); ++i) {
        t.push_back(static_cast<uint8_t>(i * 7 + seed));
        // Green depends on the index alone, so no two entries of a table are equal. The seed
        // shifts red and blue, which tells tables of different seeds apart. The casts wrap values
        // modulo 256.
        t.push_back(static_cast<uint8_t>(255 - i));
        t.push_back(static_cast<uint8_t>(i * 3 + seed * 5));
    }
    return t;
}

// One image to store. The pixels must number width times height when they are to be interlaced,
// and each must be below 2^minimum. The LZW data, when not empty, goes into the file unchanged,
// which is how the damaged streams are built.
struct GifImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // natural order
    bool interlaced = false;
    int localTable = -1;  // size code of a local colour table, -1 for none
    int minimum = 8;
    WhenFull whenFull = WhenFull::Clear;
    std::vector<uint8_t> data;  // LZW data to store instead of encoding the pixels
};

// The rows of a picture in the order an interlaced file stores them.
std::vector<uint8_t> InterlaceOrder(const GifImage& g)
{
    std::vector<uint8_t> out;
    // Four passes over the rows, each with its own first row and step. A pass that starts below
    // the picture adds nothing: with 3 rows the order is 0, 2, 1, and the second pass is empty.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < g.height; y += step[pass])
            out.insert(out.end(), g.pixels.begin() + y * g.width, g.pixels.begin() + (y + 1) * g.width);
    return out;
}

void PutImage(std::vector<uint8_t>& v, const GifImage& g, uint32_t seed)
{
    v.push_back(',');
    PutLe16(v, 0);
    PutLe16(v, 0);
    PutLe16(v, g.width);
    PutLe16(v, g.height);
    // The top bit announces a local colour table whose size code sits in the low three bits; 0x40
    // marks interlaced rows. A size code of 4 gives 0x84 and 32 entries.
    v.push_back(static_cast<uint8_t>((g.localTable >= 0 ? 0x80 | g.localTable : 0) | (g.interlaced ? 0x40 : 0)));
    if (g.localTable >= 0) {
        const std::vector<uint8_t> t = ColourTable(g.localTable, seed);
        v.insert(v.end(), t.begin(), t.end());
    }
    v.push_back(static_cast<uint8_t>(g.minimum));
    const std::vector<uint8_t> data = !g.data.empty() ? g.data
                                                      : LzwEncode(g.interlaced ? InterlaceOrder(g) : g.pixels,
                                                                  g.minimum, g.whenFull);
    PutSubBlocks(v, data);
}

// A GIF89a file: global table of size code 7 (256 entries), the given
// blocks before the first image, then more images.
std::vector<uint8_t> GifFile(const std::vector<GifImage>& images, const std::vector<uint8_t>& before = {},
                             int globalTable = 7)
{
    std::vector<uint8_t> v = {'G', 'I', 'F', '8', '9', 'a'};
    // The screen takes the size of the first image, so the list must hold at least one.
    PutLe16(v, images[0].width);
    PutLe16(v, images[0].height);
    v.push_back(static_cast<uint8_t>(globalTable >= 0 ? 0x80 | globalTable : 0));
    v.push_back(0);
    v.push_back(0);
    if (globalTable >= 0) {
        const std::vector<uint8_t> t = ColourTable(globalTable, 1);
        v.insert(v.end(), t.begin(), t.end());
    }
    v.insert(v.end(), before.begin(), before.end());
    // Local tables get the seeds 10, 11 and so on, while the global table has seed 1. A test can
    // therefore tell which table a decoder used.
    for (size_t i = 0; i < images.size(); ++i)
        PutImage(v, images[i], static_cast<uint32_t>(10 + i));
    v.push_back(';');
    return v;
}

std::vector<uint8_t> ControlExtension(bool transparent, int index)
{
    // The four data bytes are the flags, whose lowest bit turns transparency on, a two-byte delay
    // and the transparent index. The last zero ends the sub-blocks.
    return {'!', 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), 10, 0, static_cast<uint8_t>(index), 0};
}

std::vector<uint8_t> CommentExtension(const char* text)
{
    std::vector<uint8_t> v = {'!', 0xFE};
    PutSubBlocks(v, std::vector<uint8_t>(text, text + strlen(text)));
    return v;
}

std::vector<uint8_t> LoopingBlock()
{
    // An application extension: an 11-byte identifier, then a 3-byte sub-block whose last two
    // bytes are the loop count, zero for endless looping.
    std::vector<uint8_t> v = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    return v;
}

GifImage RandomImage(int width, int height, int colours, uint32_t seed)
{
    // A fixed seed gives the same picture on every run, and the generator's sequence is set by the
    // C++ standard. The minimum stays 8 whatever the number of colours, so callers wanting shorter
    // codes set it themselves.
    std::mt19937 random(seed);
    GifImage g;
    g.width = width;
    g.height = height;
    for (int i = 0; i < width * height; ++i)
        g.pixels.push_back(static_cast<uint8_t>(random() % colours));
    return g;
}

// The decoded indices without row padding.
std::vector<uint8_t> Indices(const Picture& p)
{
    std::vector<uint8_t> out;
    // Decoded rows are padded to a multiple of four bytes, so a row of 5 pixels holds 8. Just the
    // first Width() bytes can be compared with the source pixels.
    for (const auto& row : p.rows)
        out.insert(out.end(), row.begin(), row.begin() + p.Width());
    return out;
}

// A copy of a GIF without its first image (and the extensions just before
// it): the second image becomes the first. Empty when the blocks do not
// parse.
std::vector<uint8_t> DropFirstImage(const std::vector<uint8_t>& gif)
{
    // The signature takes 6 bytes and the screen descriptor 7. Byte 10 holds the flag and size
    // code of the global table, which is stepped over when present.
    size_t at = 13;
    if (gif.size() < 13)
        return {};
    if (gif[10] & 0x80)
        at += 3u * (2u << (gif[10] & 7));
    // Returns the position after the chain's zero terminator. On data that ends early the result
    // lies past the end, which stops the outer loop.
    auto skipSubBlocks = [&](size_t p) {
        while (p < gif.size() && gif[p] != 0)
            p += gif[p] + 1u;
        return p + 1;
    };
    size_t firstBlock = at;  // where the blocks of the first image begin
    while (at < gif.size()) {
        if (gif[at] == '!') {
            // Moving firstBlock past an application block keeps the looping block in the copy.
            // Extensions after it, such as the first image's control block, are cut with that
            // image; otherwise its transparency would apply to the second one.
            if (gif[at + 1] == 0xFF)
                firstBlock = skipSubBlocks(at + 2);  // an application block stays
            at = skipSubBlocks(at + 2);
        } else if (gif[at] == ',') {
            const uint8_t packed = gif[at + 9];
            // The descriptor takes 10 bytes with its comma, then come the local table, if any, and
            // the byte with the minimum code size. A table of size code 4 adds 96 bytes, so the
            // LZW sub-blocks begin at at + 107.
            size_t end = at + 10 + ((packed & 0x80) ? 3u * (2u << (packed & 7)) : 0) + 1;
            end = skipSubBlocks(end);
            std::vector<uint8_t> out(gif.begin(), gif.begin() + static_cast<long>(firstBlock));
            out.insert(out.end(), gif.begin() + static_cast<long>(end), gif.end());
            return out;
        } else {
            return {};
        }
    }
    return {};
}

int Decode(const std::vector<uint8_t>& file, Picture* out)
{
    Decoder d(file);
    return codec_test::DecodeAll(d.decoder, out);
}

}  // namespace ovkbg_dgif_test
}  // namespace

TEST(OvkBGDgif, StateRulesAndAttributes)
{
    using namespace ovkbg_dgif_test;
    GifImage g = RandomImage(5, 3, 200, 1);
    Decoder d(GifFile({g}, ControlExtension(true, 7)));
    OvkBGDgif& gif = d.decoder;
    char text[64] = {};
    // Starts at a value no check below expects, so a call that answers 0 without storing a result
    // fails the test.
    int value = -1;
    // The extension and filter text are answered before Open, whereas the transparency attributes
    // need an open file.
    ASSERT_EQ(gif.GetAttribute(kOvkBGCodecExtension, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "gif");
    ASSERT_EQ(gif.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "GIF[*.gif]");
    EXPECT_EQ(gif.GetAttribute(kOvkBGGifTransparent, &value, 0, 0, -1), kOvkBGNotOpen);
    EXPECT_FALSE(gif.IsFormat());
    uint8_t row[8];
    EXPECT_EQ(gif.ReadLine(row), kOvkBGNotOpen);
    ASSERT_EQ(gif.Open(), 0);
    EXPECT_EQ(gif.Open(), kOvkBGAlreadyOpen);
    ASSERT_EQ(gif.GetAttribute(kOvkBGGifTransparent, &value, 0, 0, -1), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(gif.GetAttribute(kOvkBGGifTransparentIndex, &value, 0, 0, -1), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(gif.GetAttribute(kOvkBGGifTransparent, &value, 0, 1, -1), kOvkBGBadArgument);
    EXPECT_EQ(gif.GetAttribute(kOvkBGGifTransparent, nullptr, 0, 0, -1), kOvkBGBadArgument);
    int w = 0, h = 0, rb = 0, bits = 0, kind = -1;
    ASSERT_EQ(gif.GetImageInfo(&w, &h, &rb, &bits, &kind, 0, -1), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // Five pixels of one byte each, rounded up to a multiple of four.
    EXPECT_EQ(rb, 8);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(gif.GetPaletteCount(0, -1), 256);
    // A 40-byte header and 256 palette entries of 4 bytes: 40 + 1024.
    EXPECT_EQ(gif.GetBitmapInfoSize(0, -1), 1064);
    EXPECT_EQ(gif.ReadLine(row), kOvkBGNotReading);
    EXPECT_EQ(gif.BeginRead(0, 1), kOvkBGBadArgument);
    ASSERT_EQ(gif.BeginRead(0, -1), 0);
    EXPECT_EQ(gif.BeginRead(0, -1), kOvkBGAlreadyReading);
    EXPECT_EQ(gif.ReadLine(nullptr), kOvkBGBadArgument);
    // Rows can be read out of order. Row 2 starts at pixel 2 * 5 = 10, and reading it moves the
    // line to 3, one past the last row, so the next read is refused.
    EXPECT_EQ(gif.SetLine(2), 0);
    EXPECT_EQ(gif.GetLine(), 2);
    ASSERT_EQ(gif.ReadLine(row), 0);
    EXPECT_EQ(memcmp(row, g.pixels.data() + 10, 5), 0);
    EXPECT_EQ(gif.ReadLine(row), kOvkBGPastLastRow);
    // Rows outside the picture are refused whatever index SetLine took.
    EXPECT_EQ(gif.SetLine(-1), 0);
    EXPECT_EQ(gif.ReadLine(row), kOvkBGPastLastRow);
    EXPECT_EQ(gif.EndRead(), 0);
    // EndRead puts the line back to 0, although SetLine had left it at -1.
    EXPECT_EQ(gif.GetLine(), 0);
    EXPECT_EQ(gif.Close(), 0);
    EXPECT_EQ(gif.Close(), kOvkBGNotOpen);
    EXPECT_EQ(gif.GetPaletteCount(0, -1), 0);
}

TEST(OvkBGDgif, DecodesPicturesBuiltHere)
{
    using namespace ovkbg_dgif_test;
    struct Case {
        const char* what;
        GifImage image;
        int globalTable;
    };
    GifImage interlaced = RandomImage(7, 19, 256, 2);
    interlaced.interlaced = true;
    GifImage tiny = RandomImage(3, 2, 4, 3);
    tiny.minimum = 2;
    GifImage oneBit = RandomImage(9, 4, 2, 4);
    // Two colours still use a minimum of 2, the smallest GIF allows, so the indices 0 and 1 are
    // written as 3-bit codes.
    oneBit.minimum = 2;
    GifImage noTable = RandomImage(6, 5, 16, 5);
    noTable.minimum = 4;
    // Three rows leave the second interlace pass empty, so the decoder has to move on to the third
    // pass without storing a row.
    GifImage interlacedShort = RandomImage(4, 3, 256, 6);
    interlacedShort.interlaced = true;
    const std::vector<Case> cases = {
        {"plain", RandomImage(13, 7, 256, 1), 7},
        {"interlaced", interlaced, 7},
        {"interlaced, fewer rows than a pass", interlacedShort, 7},
        {"2-bit codes", tiny, 1},
        {"two colours", oneBit, 0},
        {"no colour table", noTable, -1},
    };
    for (const Case& c : cases) {
        Picture back;
        ASSERT_EQ(Decode(GifFile({c.image}, {}, c.globalTable), &back), 0) << c.what;
        EXPECT_EQ(Indices(back), c.image.pixels) << c.what;
        const BITMAPINFOHEADER& h = back.Header();
        // A negative height marks a top-down bitmap, which matches the order in which the rows are
        // compared.
        EXPECT_EQ(h.biHeight, -c.image.height) << c.what;
        if (c.globalTable >= 0) {
            const std::vector<uint8_t> t = ColourTable(c.globalTable, 1);
            EXPECT_EQ(h.biClrUsed, t.size() / 3) << c.what;
            for (size_t i = 0; i < t.size() / 3; ++i) {
                // The palette follows the 40-byte header as blue, green, red and a fourth byte,
                // while GIF stores red first. Entry i's blue therefore comes from t[3 * i + 2].
                EXPECT_EQ(back.info[40 + 4 * i], t[3 * i + 2]) << c.what << " blue of " << i;
                EXPECT_EQ(back.info[40 + 4 * i + 2], t[3 * i]) << c.what << " red of " << i;
            }
        }
    }
}

TEST(OvkBGDgif, TablesExtensionsAndFirstImageOnly)
{
    using namespace ovkbg_dgif_test;
    // A local colour table replaces the global one.
    GifImage local = RandomImage(8, 3, 32, 7);
    local.localTable = 4;
    Decoder d(GifFile({local}));
    ASSERT_EQ(d.decoder.Open(), 0);
    ASSERT_EQ(d.decoder.GetPaletteCount(0, -1), 32);
    std::vector<uint8_t> palette(32 * 4);
    ASSERT_EQ(d.decoder.GetPalette(palette.data(), 0, -1), 0);
    // Seed 10 is what GifFile gives the first image's local table. Red of entry 5 is then 5 * 7 +
    // 10 = 45, where the global table's seed of 1 would give 36; green is 250 in both, so red is
    // the check that tells them apart.
    const std::vector<uint8_t> t = ColourTable(4, 10);
    EXPECT_EQ(palette[5 * 4 + 2], t[15]) << "red of entry 5 from the local table";
    EXPECT_EQ(palette[5 * 4 + 1], t[16]);
    d.decoder.Close();

    // A control extension followed by a comment keeps its transparency; an
    // animated file with a looping block gives its first image only.
    GifImage first = RandomImage(10, 6, 256, 8);
    // Another seed gives other pixels, so a decoder that returned the second image would fail the
    // comparison.
    GifImage second = RandomImage(10, 6, 256, 9);
    std::vector<uint8_t> before = LoopingBlock();
    const std::vector<uint8_t> control = ControlExtension(true, 42);
    const std::vector<uint8_t> comment = CommentExtension("a comment that runs on for a while");
    before.insert(before.end(), control.begin(), control.end());
    before.insert(before.end(), comment.begin(), comment.end());
    std::vector<uint8_t> file = GifFile({first, second}, before);
    Decoder anim(file);
    Picture back;
    ASSERT_EQ(codec_test::DecodeAll(anim.decoder, &back), 0);
    EXPECT_EQ(Indices(back), first.pixels);
    // An open decoder would answer kOvkBGAlreadyOpen, so this also shows that DecodeAll left it
    // closed. The attributes need it open again.
    ASSERT_EQ(anim.decoder.Open(), 0);
    int flag = 0, index = 0;
    ASSERT_EQ(anim.decoder.GetAttribute(kOvkBGGifTransparent, &flag, 0, 0, -1), 0);
    ASSERT_EQ(anim.decoder.GetAttribute(kOvkBGGifTransparentIndex, &index, 0, 0, -1), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(index, 42);
}

TEST(OvkBGDgif, LzwEdgeCases)
{
    using namespace ovkbg_dgif_test;
    // A table grown to 4,096 entries without a clear code: the width stays
    // at 12 bits and no entry is added.
    GifImage full = RandomImage(200, 150, 256, 11);
    full.whenFull = WhenFull::KeepGoing;
    // A run of one colour makes the code being defined appear at once
    // (previous string and its own first byte).
    GifImage run;
    run.width = 40;
    run.height = 30;
    // The first code is 5 and the second 258, which the decoder is only about to define: it must
    // build it as 5 followed by 5. Codes 259, 260 and so on continue in the same way.
    run.pixels.assign(1200, 5);
    // One pixel wide: long strings fill many rows each.
    GifImage narrow;
    narrow.width = 1;
    narrow.height = 3000;
    // Three runs of 1,000 equal pixels. Strings in the first run grow by one pixel per code up to
    // 44, and with one pixel per row such a string spans 44 rows.
    for (int i = 0; i < 3000; ++i)
        narrow.pixels.push_back(static_cast<uint8_t>(i / 1000));
    // Wider than the staging buffer's 64,000 bytes less one string.
    GifImage wide;
    wide.width = 65000;
    wide.height = 3;
    wide.pixels.assign(static_cast<size_t>(65000) * 3, 0);
    // A 3 every 997 pixels breaks up the zeros, so a row written at the wrong offset shows up in
    // the comparison.
    for (size_t i = 0; i < wide.pixels.size(); i += 997)
        wide.pixels[i] = 3;
    struct Case {
        const char* what;
        const GifImage& image;
    };
    for (const Case& c : {Case{"full table kept", full}, Case{"repeated first byte", run},
                          Case{"one pixel wide", narrow}, Case{"65,000 pixels wide", wide}}) {
        Picture back;
        ASSERT_EQ(Decode(GifFile({c.image}), &back), 0) << c.what;
        EXPECT_EQ(Indices(back), c.image.pixels) << c.what;
    }
}

TEST(OvkBGDgif, DamagedDataEndsDecodingWithoutAnError)
{
    using namespace ovkbg_dgif_test;
    const GifImage g = RandomImage(16, 12, 256, 12);
    std::vector<uint8_t> data = LzwEncode(g.pixels, 8);
    // Data cut after about half the picture: rows it never reaches read 0.
    GifImage cut = g;
    // Random pixels take about one 9-bit code each, so half the data covers roughly 95 of the 192
    // pixels. Row 0 is complete by then and row 11 is far from reached.
    cut.data.assign(data.begin(), data.begin() + static_cast<long>(data.size() / 2));
    Picture back;
    ASSERT_EQ(Decode(GifFile({cut}), &back), 0);
    ASSERT_EQ(back.rows.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(back.rows[0].begin(), back.rows[0].begin() + 16),
              std::vector<uint8_t>(g.pixels.begin(), g.pixels.begin() + 16));
    EXPECT_EQ(back.rows[11], std::vector<uint8_t>(16, 0));

    // A code beyond the one being defined ends the data.
    GifImage bad;
    bad.width = 2;
    bad.height = 3;
    CodeWriter w;
    // After the clear code, 1 and 2 define entry 258, so 259 is the highest code that may follow
    // and 300 is invalid. Had the decoder merely skipped it, the two 4s would fill row 1, which
    // must read 0 instead.
    for (int code : {256, 1, 2, 300, 4, 4})
        w.Put(code, 9);
    w.Finish();
    bad.data = w.bytes;
    ASSERT_EQ(Decode(GifFile({bad}), &back), 0);
    EXPECT_EQ(back.rows[0][0], 1);
    EXPECT_EQ(back.rows[0][1], 2);
    EXPECT_EQ(back.rows[1][0], 0) << "nothing after the bad code";

    // Data that completes no row: reading a row answers 1015.
    GifImage none = g;
    // Five pixels do not fill a row of 16. BeginRead still succeeds, and the failure appears at
    // the first ReadLine.
    none.data = LzwEncode(std::vector<uint8_t>(5, 9), 8);
    Decoder d(GifFile({none}));
    ASSERT_EQ(d.decoder.Open(), 0);
    ASSERT_EQ(d.decoder.BeginRead(0, -1), 0);
    uint8_t row[16];
    EXPECT_EQ(d.decoder.ReadLine(row), kOvkBGCannotRead);

    // A code size of 12 bits or more ends the data at once.
    GifImage wideCodes = g;
    // Codes would start one bit wider than the minimum, at 13 bits, beyond GIF's limit of 12.
    wideCodes.minimum = 12;
    wideCodes.data = {1, 2, 3};
    Decoder d12(GifFile({wideCodes}));
    ASSERT_EQ(d12.decoder.Open(), 0);
    ASSERT_EQ(d12.decoder.BeginRead(0, -1), 0);
    EXPECT_EQ(d12.decoder.ReadLine(row), kOvkBGCannotRead);
}

TEST(OvkBGDgif, HeaderFailures)
{
    using namespace ovkbg_dgif_test;
    const GifImage g = RandomImage(4, 4, 256, 13);
    const std::vector<uint8_t> good = GifFile({g});
    // The header's 13 bytes and the 768-byte global table come before the first descriptor, so the
    // trailer follows the table directly. The cuts below use the same offsets: 100 falls inside
    // the table, and 781 + 5 halfway through the 10-byte descriptor.
    std::vector<uint8_t> noImage(good.begin(), good.begin() + 13 + 768);
    noImage.push_back(';');
    GifImage empty = g;
    empty.width = 0;
    std::vector<uint8_t> emptyControl = {'!', 0xF9, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const std::vector<Case> cases = {
        {"no image descriptor", noImage},
        {"cut in the colour table", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"cut in the descriptor", std::vector<uint8_t>(good.begin(), good.begin() + 13 + 768 + 5)},
        {"empty image", GifFile({empty})},
        {"control extension without data", GifFile({g}, emptyControl)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        Decoder d(c.file);
        EXPECT_EQ(d.decoder.Open(), kOvkBGUnsupported) << c.what;
        // A failed Open must leave the decoder closed, whichever part of the header was at fault.
        EXPECT_FALSE(d.decoder.IsOpen()) << c.what;
    }
    OvkBGDgif noSource(nullptr);
    EXPECT_EQ(noSource.Open(), kOvkBGNoSource);
}

TEST(OvkBGDgif, ReadsImageMagickFilesAsImageMagickDoes)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    // local.gif: the animation without its first image, whose second image
    // carries a local colour table.
    const char* names[] = {"plain.gif", "interlaced.gif", "transparent.gif", "animated.gif", "grey.gif", "local.gif"};
    const std::string script =
        "convert -size 37x13 gradient:red-blue -swirl 90 in.ppm && "
        "convert in.ppm -colors 200 plain.gif && "
        "convert in.ppm -colors 64 -interlace GIF interlaced.gif && "
        "convert in.ppm -alpha set -region 10x5+3+4 -alpha transparent +region -colors 40 transparent.gif && "
        "convert -delay 20 -loop 0 in.ppm \\( in.ppm -flop -negate \\) animated.gif && "
        "convert in.ppm -colorspace gray -colors 7 grey.gif && "
        "for f in *.gif; do convert \"$f[0]\" -depth 8 rgba:\"$f.rgba\" || exit 1; done && "
        "convert 'animated.gif[1]' -depth 8 rgba:local.gif.rgba";
    std::string output;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, &output),
              0)
        << output;
    std::vector<uint8_t> animated;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("animated.gif"), &animated));
    const std::vector<uint8_t> local = ovkbg_dgif_test::DropFirstImage(animated);
    ASSERT_FALSE(local.empty());
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("local.gif"), local));
    for (const char* name : names) {
        OvkBGFioMemMap fio;
        ASSERT_EQ(fio.Open(folder.File(name).c_str()), 0) << name;
        OvkBGDgif d(&fio);
        Picture back;
        ASSERT_EQ(codec_test::DecodeAll(d, &back), 0) << name;
        // The index starts at -1, which no pixel byte can equal.
        int flag = 0, index = -1;
        ASSERT_EQ(d.Open(), 0);
        d.GetAttribute(kOvkBGGifTransparent, &flag, 0, 0, -1);
        d.GetAttribute(kOvkBGGifTransparentIndex, &index, 0, 0, -1);
        d.Close();
        std::vector<uint8_t> expected;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(std::string(name) + ".rgba"), &expected)) << name;
        // Four bytes per pixel without row padding. The pixel loop relies on this size to stay
        // inside the reference data.
        ASSERT_EQ(expected.size(), static_cast<size_t>(back.Width()) * back.Rows() * 4) << name;
        int transparent = 0, mismatches = 0;
        for (int y = 0; y < back.Rows(); ++y)
            for (int x = 0; x < back.Width(); ++x) {
                const uint8_t i = back.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
                const uint8_t* e = expected.data() + (static_cast<size_t>(y) * back.Width() + x) * 4;
                const uint8_t* c = back.info.data() + 40 + 4 * i;
                // A pixel with alpha 0 must carry the announced transparent index. Any other pixel
                // must not, and its palette colour, stored blue first, must equal the reference's
                // red, green and blue.
                if (e[3] == 0) {
                    ++transparent;
                    mismatches += !(flag == 1 && i == index);
                } else {
                    mismatches += !(flag == 0 || i != index) || c[2] != e[0] || c[1] != e[1] || c[0] != e[2];
                }
            }
        EXPECT_EQ(mismatches, 0) << name;
        if (std::string(name) == "transparent.gif") {
            // The script clears a 10 by 5 region, so exactly 50 pixels must be transparent;
            // comparing pixels alone would not catch a reference that had lost its transparency.
            EXPECT_EQ(transparent, 50) << name;
        }
    }
}

TEST(OvkBGDgif, MutationCorpusGivesResultsNotCrashes)
{
    using namespace ovkbg_dgif_test;
    GifImage interlaced = RandomImage(9, 11, 64, 21);
    interlaced.interlaced = true;
    interlaced.localTable = 5;
    GifImage small = RandomImage(5, 4, 4, 22);
    small.minimum = 2;
    std::vector<uint8_t> before = ControlExtension(true, 3);
    const std::vector<uint8_t> comment = CommentExtension("x");
    before.insert(before.end(), comment.begin(), comment.end());
    // The three files send mutations down different paths: a plain 256-colour image, an interlaced
    // one with a local table, extensions and a second image, and a small one with 3-bit starting
    // codes.
    const std::vector<std::vector<uint8_t>> good = {
        GifFile({RandomImage(17, 9, 256, 20)}),
        GifFile({interlaced, small}, before),
        GifFile({small}, {}, 1),
    };
    int cases = 0, opened = 0;
    for (const auto& file : good)
        for (const auto& bad : codec_test::HostileCorpus(file, 80, 1200, 24)) {
            ++cases;
            Decoder d(bad);
            opened += codec_test::Exercise(d.decoder);
        }
    printf("GIF decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    // The lower bounds keep the test from passing on an empty corpus, or on one in which no file
    // gets past Open.
    EXPECT_GT(cases, 3000);
    EXPECT_GT(opened, 0);
}

TEST(OvkBGEgif, WritesNothing)
{
    // Starts out all zero, so the last loop finds any other byte the encoder stores, while the
    // position check catches a write of zeros that moves the stream.
    uint8_t block[64] = {};
    OvkBGFioMem fio(block, sizeof(block));
    OvkBGEgif e(&fio);
    const uint8_t row[8] = {};
    int w = 0, h = 0, rb = 0, bits = 0, kind = 0;
    char text[64] = {};
    EXPECT_EQ(e.Open(1), -1);
    EXPECT_FALSE(e.IsOpen());
    EXPECT_EQ(e.SetImageInfo(4, 2, 8, 0), -1);
    EXPECT_EQ(e.GetImageInfo(&w, &h, &rb, &bits, &kind, 0, -1), -1);
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecExtension, "gif", 0, 0, -1), -1);
    // No name answers, so the encoder registry lists no extension for it.
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecExtension, text, 0, 0, -1), -1);
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), -1);
    EXPECT_EQ(e.BeginWrite(0), -1);
    EXPECT_FALSE(e.IsWriting());
    EXPECT_EQ(e.WriteLine(row), -1);
    EXPECT_EQ(e.GetRowBytes(), -1);
    EXPECT_EQ(e.GetLine(), -1);
    EXPECT_EQ(e.EndWrite(), -1);
    EXPECT_EQ(e.Close(), -1);
    EXPECT_EQ(fio.Tell(), 0u);
    for (uint8_t b : block)
        EXPECT_EQ(b, 0);
}
