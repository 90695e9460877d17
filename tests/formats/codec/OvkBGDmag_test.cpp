// The codec library's MAG decoder against files built here by a MAG encoder
// of the test's own (16 and 256 colours, odd left edges, every copy
// position, forced flags), its failures and a mutation corpus.
#include "OvkBGCodecMag.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stdio.h>

using bmp_test::Picture;
using Decoder = codec_test::MemoryDecoder<OvkBGDmag>;

namespace {
namespace ovkbg_dmag_test {

// Copy sources by flag nibble: kDx counts 16-bit words and kDy lines. Nibble 0 means the word
// comes from the pixel stream, so its entry is not used as a copy. Nibble 14 copies from 2 words
// left and 8 lines up. Entries on the same line all point left, so a source is built before it is
// needed.
const int kDx[16] = {0, -1, -2, -4, 0, -1, 0, -1, -2, 0, -1, -2, 0, -1, -2, 0};
const int kDy[16] = {0, 0, 0, 0, -1, -1, -2, -2, -2, -4, -4, -4, -8, -8, -8, -16};

// What to encode, one byte per pixel whatever the depth. x0 shifts the pixels inside their words,
// while y0 only reaches the header's top and bottom fields.
struct MagSource {
    int colours = 16;
    int x0 = 0, y0 = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // width × height indices
    std::vector<uint8_t> palette;  // G, R, B
    // A flag nibble to use at (line, word) instead of the encoder's choice,
    // or -1.
    std::function<int(int, int)> force;
};

struct MagFile {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> decoded;  // what a decoder must give: width × height indices
    // Position just after the 0x1A that ends the text. The section offsets stored in the header
    // count from here, not from the start of the file.
    size_t headerOffset = 0;
};

// Stores the low byte first, over bytes that must already exist; the vector is not grown.
void Put16(std::vector<uint8_t>& v, size_t at, unsigned value)
{
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& v, size_t at, unsigned value)
{
    Put16(v, at, value & 0xFFFF);
    Put16(v, at + 2, value >> 16);
}

// Encodes with the format's rules: each word copies the first of the
// fifteen positions that holds it, or comes from the pixel stream; the
// flag line is XORed into flag B where flag A says it changed.
MagFile EncodeMag(const MagSource& s)
{
    const bool wide = s.colours == 256;
    // Pixels covered by one flag byte, which describes two 16-bit words: 8 pixels of four bits or
    // 4 of eight bits.
    const int unit = wide ? 4 : 8;
    const int x1 = s.x0 + s.width - 1;
    // Flag bytes per line: both edges are rounded down to a unit and the units between them
    // counted, both ends included. With x0 = 5 and width 13, x1 is 17, so (16 - 0 + 15) / 8 = 3
    // units, or 6 words.
    const int c = ((x1 & ~(unit - 1)) - (s.x0 & ~(unit - 1)) + 2 * unit - 1) / unit;
    const int words = 2 * c;
    const int perWord = wide ? 2 : 4;
    // Pixels of the first unit that lie left of x0. They stay 0 in the words and are left out of
    // the decoded indices.
    const int first = s.x0 & (unit - 1);
    std::vector<std::vector<uint16_t>> lines;
    // Flag bytes of the line before, one per unit. They start at 0, so the first line's changes
    // are its flags themselves.
    std::vector<uint8_t> flagLine(static_cast<size_t>(c), 0);
    std::vector<uint8_t> flagA, flagB, pixelStream;
    int bit = 0;
    // Flag A is filled from the top bit down and runs on across lines without alignment. The tenth
    // bit, with bit at 9, lands in the second byte as 0x40.
    auto pushBit = [&](bool on) {
        if (bit % 8 == 0)
            flagA.push_back(0);
        if (on)
            flagA.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
        ++bit;
    };
    MagFile out;
    out.decoded.assign(static_cast<size_t>(s.width) * s.height, 0);
    for (int y = 0; y < s.height; ++y) {
        std::vector<uint16_t> want(static_cast<size_t>(words), 0);
        for (int k = 0; k < s.width; ++k) {
            const int p = first + k;
            const unsigned v = s.pixels[static_cast<size_t>(y) * s.width + k];
            // The leftmost pixel takes the highest bits of its word. In 16 colours, p = 5 falls in
            // word 1 and is shifted by 8; in 256 colours, p = 3 falls in word 1 and is not
            // shifted.
            want[static_cast<size_t>(p / perWord)] |= static_cast<uint16_t>(wide ? v << (8 - 8 * (p % 2))
                                                                                 : v << (12 - 4 * (p % 4)));
        }
        // The words a decoder would hold. They part from want only where a forced nibble copies
        // something else, and later copies must be compared with these, not with the wanted
        // picture.
        std::vector<uint16_t> got(static_cast<size_t>(words), 0);
        // Words of lines above the picture are 0; the line being built
        // holds the words before this one.
        auto at = [&](int line, int word) -> uint16_t {
            if (line < 0)
                return 0;
            return line == y ? got[static_cast<size_t>(word)]
                             : lines[static_cast<size_t>(line)][static_cast<size_t>(word)];
        };
        std::vector<int> nibbles(static_cast<size_t>(words), 0);
        for (int j = 0; j < words; ++j) {
            int chosen = s.force ? s.force(y, j) : -1;
            if (chosen < 0) {
                chosen = 0;
                // The search runs upwards and stops at the first match, so the lowest nibble wins
                // when several sources hold the word. The test on j + kDx[k] comes first because
                // at() must not be given a negative word.
                for (int k = 1; k < 16 && chosen == 0; ++k)
                    if (j + kDx[k] >= 0 && at(y + kDy[k], j + kDx[k]) == want[static_cast<size_t>(j)])
                        chosen = k;
            }
            nibbles[static_cast<size_t>(j)] = chosen;
            if (chosen == 0) {
                got[static_cast<size_t>(j)] = want[static_cast<size_t>(j)];
                // Words go into the pixel stream high byte first, unlike the header fields.
                pixelStream.push_back(static_cast<uint8_t>(got[static_cast<size_t>(j)] >> 8));
                pixelStream.push_back(static_cast<uint8_t>(got[static_cast<size_t>(j)]));
            } else {
                const int from = j + kDx[chosen];
                // Only a forced nibble can point left of the line. The word is then recorded as 0
                // merely to avoid a bad index; DamagedLinesEndReading expects the decoder to
                // refuse such a file.
                got[static_cast<size_t>(j)] = from < 0 ? 0 : at(y + kDy[chosen], from);
            }
            // A flag byte needs the nibbles of two words, so it is formed at the odd one, with the
            // left word in the high half: nibbles 4 and 1 give 0x41.
            if (j % 2 == 0)
                continue;
            const uint8_t flag = static_cast<uint8_t>(nibbles[static_cast<size_t>(j - 1)] << 4 | chosen);
            const uint8_t change = flag ^ flagLine[static_cast<size_t>(j / 2)];
            // An unchanged flag costs one 0 bit in flag A and no byte in flag B.
            pushBit(change != 0);
            if (change != 0)
                flagB.push_back(change);
            // The flag itself is kept, not the change, because the next line is XORed against the
            // full value.
            flagLine[static_cast<size_t>(j / 2)] = flag;
        }
        lines.push_back(got);
        for (int k = 0; k < s.width; ++k) {
            const int p = first + k;
            const uint16_t w = got[static_cast<size_t>(p / perWord)];
            // Taken from the words as built rather than from s.pixels, so the expected result
            // stays right when nibbles are forced.
            out.decoded[static_cast<size_t>(y) * s.width + k] = static_cast<uint8_t>(
                wide ? (w >> (8 - 8 * (p % 2))) & 255 : (w >> (12 - 4 * (p % 4))) & 15);
        }
    }
    std::vector<uint8_t>& f = out.bytes;
    const char head[] = "MAKI02  PC98free text of the file";
    f.assign(head, head + strlen(head));
    f.push_back(0x1A);
    out.headerOffset = f.size();
    // The text is 33 bytes and the 0x1A one more, so the header starts at 34.
    const size_t h = f.size();
    f.resize(h + 32, 0);
    f[h + 1] = 3;
    f[h + 3] = wide ? 0x80 : 0;
    Put16(f, h + 4, static_cast<unsigned>(s.x0));
    Put16(f, h + 6, static_cast<unsigned>(s.y0));
    Put16(f, h + 8, static_cast<unsigned>(x1));
    Put16(f, h + 10, static_cast<unsigned>(s.y0 + s.height - 1));
    const unsigned paletteBytes = static_cast<unsigned>(s.colours * 3);
    // For 16 colours the palette takes 48 bytes and flag A starts at 80. The sections must be
    // appended below in the same order as these offsets are added up.
    const unsigned flagAOffset = 32 + paletteBytes;
    const unsigned flagBOffset = flagAOffset + static_cast<unsigned>(flagA.size());
    const unsigned pixelOffset = flagBOffset + static_cast<unsigned>(flagB.size());
    Put32(f, h + 12, flagAOffset);
    Put32(f, h + 16, flagBOffset);
    Put32(f, h + 20, static_cast<unsigned>(flagB.size()));
    Put32(f, h + 24, pixelOffset);
    Put32(f, h + 28, static_cast<unsigned>(pixelStream.size()));
    std::vector<uint8_t> palette = s.palette;
    palette.resize(paletteBytes, 0);
    f.insert(f.end(), palette.begin(), palette.end());
    f.insert(f.end(), flagA.begin(), flagA.end());
    f.insert(f.end(), flagB.begin(), flagB.end());
    f.insert(f.end(), pixelStream.begin(), pixelStream.end());
    return out;
}

// A picture with repeats at every copy distance and some noise.
MagSource Source(int colours, int x0, int width, int height, uint32_t seed)
{
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same picture on
    // each run and platform.
    std::mt19937 random(seed);
    MagSource s;
    s.colours = colours;
    s.x0 = x0;
    s.y0 = 7;
    s.width = width;
    s.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Blocks 3 pixels wide and up to 5 lines high are noise where the sum is a multiple of
            // 7. Elsewhere the value changes only every 4 lines, which gives the encoder words to
            // copy from above.
            const unsigned pattern = (x / 3 + (y / 5) * 2) % 7 == 0 ? random() : static_cast<unsigned>(x * 3 + y / 4);
            s.pixels.push_back(static_cast<uint8_t>(pattern % colours));
        }
    for (int i = 0; i < colours * 3; ++i)
        s.palette.push_back(static_cast<uint8_t>(i * 7 + seed));
    return s;
}

// Unpacks delivered rows to one index per byte for comparison with MagFile::decoded. In 4-bit rows
// the even pixel is in the high half of its byte.
std::vector<uint8_t> Indices(const Picture& p, int bits)
{
    std::vector<uint8_t> out;
    for (const auto& row : p.rows)
        for (int x = 0; x < p.Width(); ++x)
            out.push_back(bits == 8
                              ? row[static_cast<size_t>(x)]
                              : static_cast<uint8_t>(row[static_cast<size_t>(x / 2)] >> (x % 2 == 0 ? 4 : 0) & 15));
    return out;
}

}  // namespace ovkbg_dmag_test
}  // namespace

TEST(OvkBGDmag, DecodesPicturesBuiltHere)
{
    using namespace ovkbg_dmag_test;
    struct Case {
        const char* what;
        MagSource source;
    };
    MagSource distant = Source(16, 0, 24, 40, 5);
    // Nibble 15 copies from 16 lines above: zeros before line 16.
    distant.force = [](int line, int word) { return word == 1 && (line == 3 || line == 20) ? 15 : -1; };
    // Every copy position in turn.
    MagSource cycle = Source(256, 2, 30, 40, 7);
    // Forcing starts at word 4 because nibble 3 reaches 4 words left; from there no copy leaves
    // the line. The factor 7 shifts the sequence from line to line, so nibbles meet different
    // words.
    cycle.force = [](int line, int word) { return word >= 4 ? (line * 7 + word) % 16 : -1; };
    const std::vector<Case> cases = {
        {"16 colours, 640 × 400", Source(16, 0, 640, 400, 1)},
        {"every copy position", cycle},
        {"16 colours from x0 = 5", Source(16, 5, 13, 9, 2)},
        {"256 colours from x0 = 3", Source(256, 3, 21, 17, 3)},
        {"256 colours, one column", Source(256, 6, 1, 20, 4)},
        {"16 colours ending mid-word", Source(16, 9, 30, 35, 6)},
        {"copies from 16 lines up", distant},
    };
    for (const Case& c : cases) {
        const MagFile file = EncodeMag(c.source);
        Decoder d(file.bytes);
        Picture back;
        ASSERT_EQ(codec_test::DecodeAll(d.decoder, &back), 0) << c.what;
        const int bits = c.source.colours == 256 ? 8 : 4;
        EXPECT_EQ(back.Bits(), bits) << c.what;
        EXPECT_EQ(back.Width(), c.source.width) << c.what;
        EXPECT_EQ(back.Rows(), c.source.height) << c.what;
        EXPECT_EQ(Indices(back, bits), file.decoded) << c.what;
        // Without forced nibbles the encoding loses nothing, so this also checks the encoder
        // against its source.
        if (!c.source.force) {
            EXPECT_EQ(file.decoded, c.source.pixels) << c.what;
        }
        // Palette entries G, R, B become B, G, R, 0; a plain DIB header.
        const BITMAPINFOHEADER& h = back.Header();
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB)) << c.what;
        // Entries of 4 bytes follow the 40-byte header, so entry 2 starts at 48. Its source bytes
        // are 6, 7 and 8 in the order G, R, B, and blue therefore comes from byte 8.
        EXPECT_EQ(back.info[40 + 4 * 2 + 0], c.source.palette[2 * 3 + 2]) << c.what;
        EXPECT_EQ(back.info[40 + 4 * 2 + 1], c.source.palette[2 * 3 + 0]) << c.what;
        EXPECT_EQ(back.info[40 + 4 * 2 + 2], c.source.palette[2 * 3 + 1]) << c.what;
    }
    const MagFile forced = EncodeMag(distant);
    EXPECT_EQ(forced.decoded[3 * 24 + 4], 0) << "line 3 took a zero word from above the picture";
    EXPECT_NE(forced.decoded, distant.pixels);
}

TEST(OvkBGDmag, StateRulesAndRows)
{
    using namespace ovkbg_dmag_test;
    const MagSource s = Source(16, 5, 13, 9, 11);
    const MagFile file = EncodeMag(s);
    Decoder d(file.bytes);
    OvkBGDmag& mag = d.decoder;
    char text[64];
    ASSERT_EQ(mag.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "Device Independent Bitmap[*.mag]");
    EXPECT_EQ(mag.GetPaletteCount(0, -1), 0);
    EXPECT_EQ(mag.GetHeaderOffset(), static_cast<int>(file.headerOffset));
    ASSERT_EQ(mag.Open(), 0);
    EXPECT_EQ(mag.Open(), kOvkBGAlreadyOpen);
    int kind = 0, rowBytes = 0;
    ASSERT_EQ(mag.GetImageInfo(nullptr, nullptr, &rowBytes, nullptr, &kind, 0, -1), 0);
    EXPECT_EQ(kind, -1) << "16 colours";
    // 13 pixels of four bits need 7 bytes, rounded up to 8.
    EXPECT_EQ(rowBytes, 8);
    EXPECT_EQ(mag.GetPaletteCount(0, -1), 16);
    EXPECT_EQ(mag.GetPaletteCount(1, -1), -1);
    uint8_t palette[64];
    EXPECT_EQ(mag.GetPalette(palette, 0, -5), -1);
    EXPECT_EQ(mag.ReservedLong(7), 0);
    uint8_t row[8];
    EXPECT_EQ(mag.ReadLine(row), kOvkBGNotReading);
    EXPECT_EQ(mag.SetLine(2), kOvkBGNotReading);
    ASSERT_EQ(mag.BeginRead(0, -1), 0);
    EXPECT_EQ(mag.BeginRead(0, -1), kOvkBGAlreadyReading);
    // "Bad argument" rather than "not reading" shows that the refused second BeginRead left the
    // first reading active.
    EXPECT_EQ(mag.ReadLine(nullptr), kOvkBGBadArgument);
    // SetLine moves by decoding the lines before; the current row answers 0.
    ASSERT_EQ(mag.SetLine(0), 0);
    ASSERT_EQ(mag.SetLine(6), 0);
    EXPECT_EQ(mag.GetLine(), 6);
    ASSERT_EQ(mag.ReadLine(row), 0);
    // Delivered rows start at the picture's left edge: pixel 0 is in the top half of byte 0
    // although x0 = 5 puts it mid-word in the file.
    EXPECT_EQ(row[0] >> 4, s.pixels[6 * 13]);
    ASSERT_EQ(mag.SetLine(2), 0);
    ASSERT_EQ(mag.ReadLine(row), 0);
    EXPECT_EQ(row[1] & 15, s.pixels[2 * 13 + 3]);
    EXPECT_EQ(mag.SetLine(-1), kOvkBGBadArgument);
    EXPECT_EQ(mag.SetLine(10), kOvkBGPastLastRow);
    // The height itself, 9, is a valid position with no row to read, while 10 is refused. Running
    // off the end does not stop the reading, so EndRead still answers 0.
    ASSERT_EQ(mag.SetLine(9), 0);
    EXPECT_EQ(mag.ReadLine(row), kOvkBGPastLastRow) << "no row beyond the height";
    EXPECT_EQ(mag.EndRead(), 0);
    EXPECT_EQ(mag.Close(), 0);
    EXPECT_EQ(mag.Close(), kOvkBGNotOpen);

    // 256 colours: pixel kind 1.
    Decoder wide(EncodeMag(Source(256, 0, 4, 2, 12)).bytes);
    ASSERT_EQ(wide.decoder.Open(), 0);
    ASSERT_EQ(wide.decoder.GetImageInfo(nullptr, nullptr, nullptr, nullptr, &kind, 0, -1), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(wide.decoder.GetBitmapInfoSize(0, -1), 40 + 1024);
}

TEST(OvkBGDmag, DamagedLinesEndReading)
{
    using namespace ovkbg_dmag_test;
    // A copy from left of the line's first word.
    MagSource left = Source(16, 0, 16, 4, 21);
    left.force = [](int line, int word) { return line == 2 && word == 0 ? 1 : -1; };
    // Pixel words cut short.
    const MagFile good = EncodeMag(Source(256, 0, 12, 6, 22));
    // The pixel stream is the last section, so dropping 20 bytes removes ten of its words and
    // leaves header, palette and flags whole. Open therefore still succeeds.
    std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.end() - 20);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int failingRow;
        int answer;
    };
    // A failingRow of -1 leaves the row unchecked, since where the words run out depends on how
    // many the encoder could copy.
    const std::vector<Case> cases = {
        {"copy from left of the line", EncodeMag(left).bytes, 2, kOvkBGUnsupported},
        {"pixel stream cut", cut, -1, kOvkBGCannotRead},
    };
    for (const Case& c : cases) {
        Decoder d(c.file);
        ASSERT_EQ(d.decoder.Open(), 0) << c.what;
        ASSERT_EQ(d.decoder.BeginRead(0, -1), 0) << c.what;
        std::vector<uint8_t> row(16);
        int r = 0, y = 0;
        // y is also raised after the failing read, so the row that failed is y - 1. The limit of
        // 100 ends the loop if no error ever comes.
        for (; y < 100 && r == 0; ++y)
            r = d.decoder.ReadLine(row.data());
        EXPECT_EQ(r, c.answer) << c.what;
        if (c.failingRow >= 0) {
            EXPECT_EQ(y - 1, c.failingRow) << c.what;
        }
        // Unlike passing the last row, a damaged line ends the reading but leaves the decoder
        // open, so BeginRead works without another Open.
        EXPECT_FALSE(d.decoder.IsReading()) << c.what;
        EXPECT_EQ(d.decoder.ReadLine(row.data()), kOvkBGNotReading) << c.what;
        EXPECT_EQ(d.decoder.EndRead(), kOvkBGNotReading) << c.what;
        // Reading can start again from the top.
        ASSERT_EQ(d.decoder.BeginRead(0, -1), 0) << c.what;
        EXPECT_EQ(d.decoder.ReadLine(row.data()), 0) << c.what;
    }
}

TEST(OvkBGDmag, HeaderFailures)
{
    using namespace ovkbg_dmag_test;
    const MagFile good = EncodeMag(Source(16, 0, 8, 2, 31));
    const size_t h = good.headerOffset;
    // Returns a copy of the good file with some bytes replaced; at plus the number of bytes must
    // stay within the file.
    auto changed = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good.bytes;
        for (size_t i = 0; i < bytes.size(); ++i)
            f[at + i] = bytes[i];
        return f;
    };
    std::vector<uint8_t> noEnd(good.bytes.begin(), good.bytes.begin() + static_cast<long>(h));
    // The copy ends with the 0x1A, and overwriting it leaves a text without an end mark.
    noEnd.back() = 'x';
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int answer;
    };
    // Each edit breaks one relation: left edge 20 against right edge 7, bottom 6 against top 7, or
    // a section offset below the one before it. The palette case keeps 40 of its 48 bytes.
    const std::vector<Case> cases = {
        {"another signature", changed(0, {'M', 'A', 'K', 'I', '0', '1'}), kOvkBGUnsupported},
        {"no 0x1A after the text", noEnd, kOvkBGCannotRead},
        {"cut in the header", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + static_cast<long>(h) + 20),
         kOvkBGCannotRead},
        {"cut in the palette",
         std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + static_cast<long>(h) + 32 + 40),
         kOvkBGCannotRead},
        {"left edge right of the right", changed(h + 4, {20, 0}), kOvkBGUnsupported},
        {"flag B before flag A", changed(h + 16, {0, 0, 0, 0}), kOvkBGUnsupported},
        {"pixels before flag B", changed(h + 24, {1, 0, 0, 0}), kOvkBGUnsupported},
        {"bottom above the top", changed(h + 10, {6, 0}), kOvkBGUnsupported},
        {"nothing", {}, kOvkBGCannotRead},
    };
    for (const Case& c : cases) {
        Decoder d(c.file);
        EXPECT_EQ(d.decoder.Open(), c.answer) << c.what;
        if (c.answer != 0) {
            EXPECT_FALSE(d.decoder.IsOpen()) << c.what;
        }
    }
    OvkBGDmag none(nullptr);
    // A missing source has its own answer, distinct from the "cannot read" of an empty file.
    EXPECT_EQ(none.Open(), kOvkBGNoSource);
}

TEST(OvkBGDmag, MutationCorpusGivesResultsNotCrashes)
{
    using namespace ovkbg_dmag_test;
    // One file for each depth, both with a left edge inside a unit, so the damage also meets the
    // shifting of pixels.
    const std::vector<std::vector<uint8_t>> good = {
        EncodeMag(Source(16, 3, 21, 12, 41)).bytes,
        EncodeMag(Source(256, 1, 9, 18, 42)).bytes,
    };
    int cases = 0, opened = 0;
    // In the corpus call, 34 is the header's offset in these files and 32 its length, so the sum
    // is where the palette starts.
    for (const auto& file : good)
        for (const auto& bad : codec_test::HostileCorpus(file, 80, 1500, 34 + 32)) {
            ++cases;
            Decoder d(bad);
            opened += codec_test::Exercise(d.decoder);
        }
    printf("MAG decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    // Individual answers are not checked, so these limits make sure that enough files were tried
    // and that some got past Open.
    EXPECT_GT(cases, 3000);
    EXPECT_GT(opened, 0);
}
