// The codec library's TRP decoder against "A", "F" and "G" files built
// here: run-length and stored pictures, records and positions, the checks
// on counts and image numbers, and a mutation corpus.
#include "OvkBGCodecTrp.h"

#include "../HostileFiles.h"
#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <random>
#include <stdio.h>

using bmp_test::Picture;
using Decoder = codec_test::MemoryDecoder<OvkBGDtrp>;

namespace {
namespace ovkbg_dtrp_test {

void PutBe16(std::vector<uint8_t>& v, size_t at, unsigned value)
{
    v[at] = static_cast<uint8_t>(value >> 8);
    v[at + 1] = static_cast<uint8_t>(value);
}

void AppendLe32(std::vector<uint8_t>& v, int value)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(static_cast<unsigned>(value) >> (8 * i)));
}

struct TrpPicture {
    int width = 0;
    int height = 0;
    int depthCode = 4;             // 0: 1 bit, 1: 4 bits, 2 and 3: 8 bits, 4: 24 bits
    std::vector<uint8_t> rgb;      // 24 bits: width × height × (R, G, B)
    std::vector<uint8_t> rows;     // others: padded rows, top row first
    std::vector<uint8_t> palette;  // others: B, G, R, reserved
    int values[7] = {1, 2, 3, 60, 40, 1001, 7};
    int position[2] = {0, 0};
};

int BitsOf(int code)
{
    return code == 0 ? 1 : code == 1 ? 4 : code <= 3 ? 8 : code == 4 ? 24 : 0;
}

int RowBytes(const TrpPicture& p)
{
    return (p.width * BitsOf(p.depthCode) + 31) / 32 * 4;
}

TrpPicture Picture24(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    TrpPicture p;
    p.width = width;
    p.height = height;
    // Runs of a few pixels so that groups repeat.
    uint8_t colour[3] = {};
    for (int i = 0; i < width * height; ++i) {
        if (i % 5 == 0)
            for (uint8_t& c : colour)
                c = static_cast<uint8_t>(random());
        p.rgb.insert(p.rgb.end(), colour, colour + 3);
    }
    return p;
}

TrpPicture Indexed(int width, int height, int depthCode, uint32_t seed)
{
    std::mt19937 random(seed);
    TrpPicture p;
    p.width = width;
    p.height = height;
    p.depthCode = depthCode;
    const int bits = BitsOf(depthCode);
    p.rows.assign(static_cast<size_t>(RowBytes(p)) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < (width * bits + 7) / 8; ++b)
            p.rows[static_cast<size_t>(y) * RowBytes(p) + b] = static_cast<uint8_t>(random());
    for (int i = 0; i < (bits <= 8 ? 1 << bits : 0) * 4; ++i)
        p.palette.push_back(static_cast<uint8_t>(random()));
    return p;
}

// Run-length groups {count, R, G, B} of a 24-bit picture, runs of at most
// most pixels, ended by a group of count 0.
std::vector<uint8_t> Groups(const TrpPicture& p, int most = 255, bool end = true)
{
    std::vector<uint8_t> g;
    const int pixels = p.width * p.height;
    for (int i = 0; i < pixels;) {
        int n = 1;
        while (i + n < pixels && n < most && memcmp(&p.rgb[3 * i], &p.rgb[3 * (i + n)], 3) == 0)
            ++n;
        g.push_back(static_cast<uint8_t>(n));
        g.insert(g.end(), p.rgb.begin() + 3 * i, p.rgb.begin() + 3 * i + 3);
        i += n;
    }
    if (end)
        g.insert(g.end(), {0, 0, 0, 0});
    return g;
}

std::vector<uint8_t> Record(const TrpPicture& p)
{
    std::vector<uint8_t> r;
    for (int i = 0; i < 3; ++i)
        AppendLe32(r, p.values[i]);
    const char text[32] = "a picture of the paint program";
    r.insert(r.end(), text, text + 32);
    for (int i = 3; i < 7; ++i)
        AppendLe32(r, p.values[i]);
    return r;
}

// An image block: record, then groups ("G" files put the bitmap header
// before them) or header, palette and rows bottom row first.
std::vector<uint8_t> Block(const TrpPicture& p, bool runLength, bool headerBeforeGroups)
{
    std::vector<uint8_t> b = Record(p);
    const bool coded = runLength && p.depthCode == 4;
    if (!coded || headerBeforeGroups)
        b.resize(b.size() + 40, 0x11);  // the bitmap header is not read
    if (coded) {
        const std::vector<uint8_t> g = Groups(p);
        b.insert(b.end(), g.begin(), g.end());
        return b;
    }
    b.insert(b.end(), p.palette.begin(), p.palette.end());
    if (p.depthCode == 4) {
        // Stored 24-bit rows: B, G, R, padded, bottom row first.
        for (int y = p.height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(static_cast<size_t>(RowBytes(p)), 0);
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[static_cast<size_t>(3 * x + c)] = p.rgb[static_cast<size_t>(3 * (y * p.width + x) + 2 - c)];
            b.insert(b.end(), row.begin(), row.end());
        }
        return b;
    }
    for (int y = p.height - 1; y >= 0; --y)
        b.insert(b.end(), p.rows.begin() + static_cast<long>(y) * RowBytes(p),
                 p.rows.begin() + static_cast<long>(y + 1) * RowBytes(p));
    return b;
}

std::vector<uint8_t> FileA(const TrpPicture& p, const std::vector<uint8_t>& groups)
{
    std::vector<uint8_t> f(9, 0);
    f[0] = 'A';
    PutBe16(f, 5, static_cast<unsigned>(p.width));
    PutBe16(f, 7, static_cast<unsigned>(p.height));
    f.insert(f.end(), groups.begin(), groups.end());
    return f;
}

// pictures.size() - 1 is the header's n.
std::vector<uint8_t> FileF(const std::vector<TrpPicture>& pictures, bool runLength)
{
    std::vector<uint8_t> f(100, 0);
    f[0] = 'F';
    PutBe16(f, 6, static_cast<unsigned>(pictures[0].width));
    PutBe16(f, 8, static_cast<unsigned>(pictures[0].height));
    f[10] = static_cast<uint8_t>(pictures.size() - 1);
    for (size_t i = 0; i < pictures.size(); ++i)
        f[11 + i] = static_cast<uint8_t>(pictures[i].depthCode);
    f[99] = runLength ? 0 : 1;
    for (const TrpPicture& p : pictures) {
        const std::vector<uint8_t> b = Block(p, runLength, false);
        f.insert(f.end(), b.begin(), b.end());
    }
    return f;
}

std::vector<uint8_t> FileG(const std::vector<TrpPicture>& pictures, bool runLength)
{
    const size_t n = pictures.size();
    std::vector<uint8_t> f(25 + 15 * n, 0);
    f[0] = 'G';
    f[2] = runLength ? 0 : 1;
    PutBe16(f, 3, static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) {
        const size_t at = 10 + 15 * i;
        PutBe16(f, at, static_cast<unsigned>(pictures[i].position[0]));
        PutBe16(f, at + 2, static_cast<unsigned>(pictures[i].position[1]));
        PutBe16(f, at + 4, static_cast<unsigned>(pictures[i].width));
        PutBe16(f, at + 6, static_cast<unsigned>(pictures[i].height));
        f[at + 8] = static_cast<uint8_t>(pictures[i].depthCode);
    }
    for (const TrpPicture& p : pictures) {
        const std::vector<uint8_t> b = Block(p, runLength, true);
        f.insert(f.end(), b.begin(), b.end());
    }
    return f;
}

// Reads picture image of an open decoder: its rows (at most mostRows), top
// row first, cut to the bytes that hold pixels.
int ReadPicture(OvkBGDtrp& d, int image, std::vector<uint8_t>* out, int mostRows = 0x7FFFFFFF)
{
    int width = 0, height = 0, rowBytes = 0, bits = 0;
    int r = d.GetImageInfo(&width, &height, &rowBytes, &bits, nullptr, image, -1);
    if (r == 0)
        r = d.BeginRead(image, -1);
    out->clear();
    for (int y = 0; r == 0 && y < height && y < mostRows; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        r = d.ReadLine(row.data());
        out->insert(out->end(), row.begin(), row.begin() + (width * bits + 7) / 8);
    }
    if (r == 0)
        r = d.EndRead();
    return r;
}

// The rows a picture must decode to, in the same cut.
std::vector<uint8_t> Expected(const TrpPicture& p)
{
    std::vector<uint8_t> out;
    if (p.depthCode == 4) {
        for (size_t i = 0; i < p.rgb.size(); i += 3)
            out.insert(out.end(), {p.rgb[i + 2], p.rgb[i + 1], p.rgb[i]});
        return out;
    }
    const int bytes = (p.width * BitsOf(p.depthCode) + 7) / 8;
    for (int y = 0; y < p.height; ++y)
        out.insert(out.end(), p.rows.begin() + static_cast<long>(y) * RowBytes(p),
                   p.rows.begin() + static_cast<long>(y) * RowBytes(p) + bytes);
    return out;
}

}  // namespace ovkbg_dtrp_test
}  // namespace

TEST(OvkBGDtrp, SinglePictureFiles)
{
    using namespace ovkbg_dtrp_test;
    const TrpPicture p = Picture24(13, 7, 1);
    Decoder d(FileA(p, Groups(p)));
    OvkBGDtrp& trp = d.decoder;
    char text[64];
    ASSERT_EQ(trp.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "LumraArt[*.trp]");
    EXPECT_EQ(trp.GetImageCount(), kOvkBGNotOpen);
    EXPECT_EQ(trp.GetPaletteCount(0, -1), -1);
    ASSERT_EQ(trp.Open(), 0);
    EXPECT_EQ(trp.GetImageCount(), 1);
    int w = 0, h = 0, rowBytes = 0, bits = 0;
    ASSERT_EQ(trp.GetImageInfo(&w, &h, &rowBytes, &bits, nullptr, 0, -1), 0);
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(rowBytes, 40);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(trp.GetImageInfo(&w, &h, &rowBytes, &bits, nullptr, 1, -1), kOvkBGBadArgument);
    EXPECT_EQ(trp.GetPaletteCount(0, -1), 0);
    std::vector<uint8_t> rows;
    ASSERT_EQ(ReadPicture(trp, 0, &rows), 0);
    EXPECT_EQ(rows, Expected(p));
    // The state rules of rows.
    uint8_t row[40];
    EXPECT_EQ(trp.ReadLine(row), kOvkBGNotReading);
    EXPECT_EQ(trp.SetLine(1), kOvkBGNotReading);
    ASSERT_EQ(trp.BeginRead(0, -1), 0);
    EXPECT_EQ(trp.BeginRead(0, -1), kOvkBGAlreadyReading);
    EXPECT_EQ(trp.ReadLine(nullptr), kOvkBGBadArgument);
    ASSERT_EQ(trp.SetLine(6), 0);
    ASSERT_EQ(trp.ReadLine(row), 0);
    EXPECT_EQ(trp.ReadLine(row), kOvkBGPastLastRow);
    ASSERT_EQ(trp.SetLine(-1), 0);
    EXPECT_EQ(trp.ReadLine(row), kOvkBGPastLastRow);
    EXPECT_EQ(trp.EndRead(), 0);
    EXPECT_EQ(trp.Close(), 0);

    // Runs of 255 pixels; a run past the picture stops at its last pixel.
    TrpPicture flat;
    flat.width = 300;
    flat.height = 2;
    flat.rgb.assign(600 * 3, 0);
    for (size_t i = 0; i < flat.rgb.size(); i += 3) {
        flat.rgb[i] = 10;
        flat.rgb[i + 1] = 20;
        flat.rgb[i + 2] = 30;
    }
    std::vector<uint8_t> groups = {255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 0, 0, 0, 0};
    Decoder runs(FileA(flat, groups));
    ASSERT_EQ(runs.decoder.Open(), 0);
    ASSERT_EQ(ReadPicture(runs.decoder, 0, &rows), 0);
    EXPECT_EQ(rows, Expected(flat));

    // A count of 0 before the picture is full leaves the rest black (in a
    // picture of no more pixels than its two groups could code); groups
    // that end before both answer -1.
    const std::vector<uint8_t> early = {3, 1, 2, 3, 0, 0, 0, 0};
    TrpPicture narrow = flat;
    narrow.width = 255;
    Decoder shortRuns(FileA(narrow, early));
    ASSERT_EQ(shortRuns.decoder.Open(), 0);
    ASSERT_EQ(ReadPicture(shortRuns.decoder, 0, &rows), 0);
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[9], 0);
    Decoder cut(FileA(flat, {255, 1, 2, 3}));
    EXPECT_EQ(cut.decoder.Open(), -1);
    EXPECT_FALSE(cut.decoder.IsOpen());
}

TEST(OvkBGDtrp, PicturesOfOneSize)
{
    using namespace ovkbg_dtrp_test;
    // n = 2: three pictures while the image count answers 2. The 24-bit
    // ones are run-length coded (offset 99 is 0), the others stored with
    // header and palette.
    std::vector<TrpPicture> pictures = {Picture24(9, 5, 11), Indexed(9, 5, 2, 12), Picture24(9, 5, 13)};
    pictures[2].values[5] = 1002;
    pictures[2].values[3] = 50;
    Decoder d(FileF(pictures, true));
    ASSERT_EQ(d.decoder.Open(), 0);
    EXPECT_EQ(d.decoder.GetImageCount(), 2);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> rows;
        ASSERT_EQ(ReadPicture(d.decoder, i, &rows), 0) << i;
        EXPECT_EQ(rows, Expected(pictures[static_cast<size_t>(i)])) << i;
        int position[2] = {5, 5};
        ASSERT_EQ(d.decoder.GetAttribute(kOvkBGTrpPosition, position, 0, i, -1), 0);
        EXPECT_EQ(position[0], 0);
        EXPECT_EQ(position[1], 0);
    }
    EXPECT_EQ(d.decoder.BeginRead(3, -1), kOvkBGBadArgument);
    EXPECT_EQ(d.decoder.BeginRead(-1, -1), kOvkBGBadArgument);
    EXPECT_EQ(d.decoder.BeginRead(0, -4), kOvkBGBadArgument);
    // Records: in "F" files values 4 and 5 above 50 read -1, value 6 turns
    // 1000, 1001, 1002 into -2, -3, -4 and any other above 50 into -1.
    uint8_t record[60];
    ASSERT_EQ(d.decoder.GetAttribute(kOvkBGTrpRecord, record, 0, 0, -1), 0);
    int values[4];
    memcpy(values, record + 44, 16);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(values[1], 40);
    EXPECT_EQ(values[2], -3);
    EXPECT_EQ(values[3], 7);
    EXPECT_EQ(memcmp(record + 12, "a picture", 9), 0);
    ASSERT_EQ(d.decoder.GetAttribute(kOvkBGTrpRecord, record, 0, 2, -1), 0);
    memcpy(values, record + 44, 16);
    EXPECT_EQ(values[0], 50);
    EXPECT_EQ(values[2], -4);
    // The 8-bit picture's palette, read from its block.
    ASSERT_EQ(d.decoder.GetPaletteCount(1, -1), 256);
    std::vector<uint8_t> palette(1024);
    ASSERT_EQ(d.decoder.GetPalette(palette.data(), 1, -1), 0);
    EXPECT_EQ(palette, pictures[1].palette);
    ASSERT_EQ(d.decoder.GetBitmapInfoSize(1, -1), 1064);
    std::vector<uint8_t> info(1064);
    ASSERT_EQ(d.decoder.GetBitmapInfo(info.data(), 1, -1), 0);
    EXPECT_EQ(memcmp(info.data() + 40, pictures[1].palette.data(), 1024), 0);

    // Offset 99 not 0: 24-bit pictures are stored rows as well.
    std::vector<TrpPicture> stored = {Picture24(6, 4, 14), Indexed(6, 4, 1, 15), Indexed(6, 4, 0, 16)};
    Decoder s(FileF(stored, false));
    ASSERT_EQ(s.decoder.Open(), 0);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> rows;
        ASSERT_EQ(ReadPicture(s.decoder, i, &rows), 0) << i;
        EXPECT_EQ(rows, Expected(stored[static_cast<size_t>(i)])) << i << ": top row first";
    }
}

TEST(OvkBGDtrp, PicturesWithADirectory)
{
    using namespace ovkbg_dtrp_test;
    std::vector<TrpPicture> pictures = {Picture24(11, 3, 21), Indexed(5, 8, 3, 22), Picture24(4, 9, 23)};
    pictures[0].position[0] = 12;
    pictures[0].position[1] = 345;
    pictures[1].position[0] = 60000;
    pictures[2].values[3] = 1000;  // "G" records are kept as they are
    for (bool runLength : {true, false}) {
        Decoder d(FileG(pictures, runLength));
        ASSERT_EQ(d.decoder.Open(), 0) << runLength;
        EXPECT_EQ(d.decoder.GetImageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> rows;
            ASSERT_EQ(ReadPicture(d.decoder, i, &rows), 0) << i;
            EXPECT_EQ(rows, Expected(pictures[static_cast<size_t>(i)])) << i << " " << runLength;
            int position[2] = {};
            ASSERT_EQ(d.decoder.GetAttribute(kOvkBGTrpPosition, position, 0, i, -1), 0);
            EXPECT_EQ(position[0], pictures[static_cast<size_t>(i)].position[0]);
            EXPECT_EQ(position[1], pictures[static_cast<size_t>(i)].position[1]);
        }
        uint8_t record[60];
        ASSERT_EQ(d.decoder.GetAttribute(kOvkBGTrpRecord, record, 0, 2, -1), 0);
        int value = 0;
        memcpy(&value, record + 44, 4);
        EXPECT_EQ(value, 1000);
        // The directory has n entries: picture n is no picture.
        EXPECT_EQ(d.decoder.BeginRead(3, -1), kOvkBGBadArgument);
        EXPECT_EQ(d.decoder.GetAttribute(kOvkBGTrpRecord, record, 0, 3, -1), kOvkBGBadArgument);
        EXPECT_EQ(d.decoder.GetAttribute(kOvkBGTrpPosition, nullptr, 0, 0, -1), kOvkBGBadArgument);
    }
}

TEST(OvkBGDtrp, CountsIndicesAndDepthsAreChecked)
{
    using namespace ovkbg_dtrp_test;
    // An "F" file claiming more pictures than its 88 depth codes.
    std::vector<uint8_t> tooMany = FileF({Picture24(2, 2, 31)}, true);
    tooMany[10] = 88;
    Decoder many(tooMany);
    EXPECT_EQ(many.decoder.Open(), -1);
    tooMany[10] = 87;
    Decoder most(tooMany);
    ASSERT_EQ(most.decoder.Open(), 0) << "87 pictures is the most";
    EXPECT_EQ(most.decoder.GetImageCount(), 87);
    // Blocks past the end of the file: records that could not be read.
    uint8_t record[60];
    EXPECT_EQ(most.decoder.GetAttribute(kOvkBGTrpRecord, record, 0, 40, -1), -1);
    int values[3];
    memcpy(values, record + 44, 12);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(record[0], 0);
    std::vector<uint8_t> rows;
    EXPECT_EQ(ReadPicture(most.decoder, 40, &rows), -1) << "its rows are not there";

    // An unknown depth code gives a picture of 0 bits that does not read.
    TrpPicture odd = Indexed(4, 4, 2, 32);
    odd.depthCode = 9;
    Decoder unknown(FileG({Picture24(3, 3, 33), odd}, true));
    ASSERT_EQ(unknown.decoder.Open(), 0);
    int bits = -1;
    ASSERT_EQ(unknown.decoder.GetImageInfo(nullptr, nullptr, nullptr, &bits, nullptr, 1, -1), 0);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(unknown.decoder.BeginRead(1, -1), kOvkBGUnsupported);

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> shortDirectory = FileG({Picture24(3, 3, 34), Picture24(3, 3, 35)}, true);
    PutBe16(shortDirectory, 3, 9000);
    TrpPicture huge;
    huge.width = 65535;
    huge.height = 65535;
    const std::vector<Case> cases = {
        {"kind B", {'B', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"nothing", {}},
        {"cut header A", {'A', 0, 0, 0}},
        {"cut header F", std::vector<uint8_t>(tooMany.begin(), tooMany.begin() + 60)},
        {"cut header G", {'G', 0, 0, 0, 1}},
        {"directory past the end", shortDirectory},
        {"huge A picture", FileA(huge, {255, 1, 2, 3, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        Decoder d(c.file);
        EXPECT_EQ(d.decoder.Open(), -1) << c.what;
        EXPECT_FALSE(d.decoder.IsOpen()) << c.what;
    }
    OvkBGDtrp none(nullptr);
    EXPECT_EQ(none.Open(), kOvkBGNoSource);
}

TEST(OvkBGDtrp, PicturesLargerThanTheirGroupsCanCodeAreRefused)
{
    using namespace ovkbg_dtrp_test;
    // 17 bytes declaring 10,261 x 64,633 pixels (1.9 GB of rows), and a "G"
    // picture of 10,000 x 10,000 in a few groups: refused at once, before
    // memory is taken for their rows.
    std::vector<uint8_t> g = FileG({Picture24(3, 3, 47)}, true);
    PutBe16(g, 14, 10000);
    PutBe16(g, 16, 10000);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        const corvane_test::MemoryPeakWatch memory;
        const corvane_test::ThreadTimeWatch spent;
        Decoder d(kind == 0 ? hostile_files::TrpOfHugeRuns() : g);
        if (kind == 0) {
            EXPECT_EQ(d.decoder.Open(), -1);
        } else {
            ASSERT_EQ(d.decoder.Open(), 0);
            EXPECT_EQ(d.decoder.BeginRead(0, -1), -1);
        }
        EXPECT_LT(spent.Seconds(), 1.0);
        EXPECT_LT(memory.Growth(), size_t(64) << 20);
    }
    // The bound is 255 pixels for every 4 bytes after the header (the
    // closing group included); a picture within it reads, its pixels past
    // the groups 0.
    struct Case {
        int width, height, groups;
        bool opens;
    };
    const Case kCases[] = {{255, 3, 2, true},  {256, 3, 2, false}, {255, 2, 1, true},
                           {17, 31, 1, false}, {1, 1, 0, true},    {2, 128, 0, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Decoder d(hostile_files::TrpRuns(c.width, c.height, c.groups));
        ASSERT_EQ(d.decoder.Open(), c.opens ? 0 : -1);
        if (!c.opens)
            continue;
        std::vector<uint8_t> rows;
        ASSERT_EQ(ReadPicture(d.decoder, 0, &rows), 0);
        const size_t coded = std::min<size_t>(size_t(255) * c.groups, size_t(c.width) * c.height);
        ASSERT_EQ(rows.size(), size_t(c.width) * c.height * 3);
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], i / 3 < coded ? (i % 3 == 0 ? i / 3 / 255 : i % 3 == 1 ? 20 : 10) : 0) << i;
    }
}

TEST(OvkBGDtrp, MutationCorpusGivesResultsNotCrashes)
{
    using namespace ovkbg_dtrp_test;
    const std::vector<std::vector<uint8_t>> good = {
        FileA(Picture24(7, 4, 41), Groups(Picture24(7, 4, 41))),
        FileF({Picture24(5, 3, 42), Indexed(5, 3, 1, 43)}, true),
        FileG({Indexed(6, 2, 0, 44), Picture24(3, 5, 45)}, true),
        FileG({Picture24(4, 4, 46)}, false),
    };
    int cases = 0, opened = 0;
    for (const auto& file : good)
        for (const auto& bad : codec_test::HostileCorpus(file, 60, 800, 60)) {
            ++cases;
            Decoder d(bad);
            // Damaged sizes may describe pictures of a gigabyte: a few rows
            // of each are enough.
            if (!codec_test::Exercise(d.decoder, 16))
                continue;
            ++opened;
            // Every picture the file claims, not only the first.
            if (d.decoder.Open() != 0)
                continue;
            for (int i = 0; i < 4; ++i) {
                std::vector<uint8_t> rows;
                ReadPicture(d.decoder, i, &rows, 16);
                std::vector<uint8_t> palette(1024);
                d.decoder.GetPalette(palette.data(), i, -1);
            }
            d.decoder.Close();
        }
    printf("TRP decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    EXPECT_GT(cases, 3000);
    EXPECT_GT(opened, 0);
}
