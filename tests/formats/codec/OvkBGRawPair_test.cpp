// The Q0 and raw RGB codecs: derived paths, the side files' exact bytes,
// round trips, the rows the pixel file does not hold, and mutation corpora
// of both side files.
#include "OvkBGCodecRawPair.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkbg_raw_pair_test {

// Holds its own copies of the derived paths, so a case can compare them after the originals are
// freed.
struct Paths {
    bool ok;
    std::string pixels, header;
};

Paths Derive(const OvkBGRawPairFormat& f, const char* path)
{
    // Both start as null, so a refused path that sets neither gives empty strings, and free takes
    // the nulls without effect.
    char* pixels = nullptr;
    char* header = nullptr;
    // The order in the braces matters: a braced list is evaluated left to right, so the call has
    // filled both pointers before the two conditions read them.
    Paths p{OvkBGRawPairPaths(f, path, &pixels, &header), pixels ? pixels : "", header ? header : ""};
    // The paths are the caller's to release, with free and not delete.
    free(pixels);
    free(header);
    return p;
}

// Rows of BGR pixels (top row first) as callers hand them over, padded.
std::vector<std::vector<uint8_t>> BgrRows(int width, int height, uint32_t seed)
{
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < height; ++y) {
        // Rows are padded to a multiple of 4 bytes: a width of 7 gives 21 pixel bytes in a row of
        // 24. The padding is 0, so whole rows can be compared after a round trip.
        std::vector<uint8_t> row(static_cast<size_t>((width * 3 + 3) & ~3), 0);
        // Column, row and seed all enter the value, so swapped channels or rows show up. With seed
        // 1, byte 2 of row 1 is 1 + 10 + 17 = 28; sums above 255 wrap.
        for (int i = 0; i < width * 3; ++i)
            row[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 5 + y * 17);
        rows.push_back(row);
    }
    return rows;
}

// A decoder over two memory blocks.
template <class Decoder> struct MemoryPair {
    MemoryPair(const std::vector<uint8_t>& pixelBytes, const std::vector<uint8_t>& headerBytes)
        : pixels(pixelBytes), header(headerBytes), pixelFio(pixels.data(), static_cast<unsigned int>(pixels.size())),
          headerFio(header.data(), static_cast<unsigned int>(header.size())), decoder(&pixelFio, &headerFio)
    { }
    // The declaration order is needed: members are built in this order, whatever the initializer
    // list says. The bytes come first, then the files that point into them, then the decoder that
    // gets the files' addresses. The vectors must not be resized afterwards, as that could move
    // the bytes away from under the files.
    std::vector<uint8_t> pixels, header;
    OvkBGFioMem pixelFio, headerFio;
    Decoder decoder;
};

std::vector<uint8_t> Text(const char* s)
{
    // The closing zero of the string is left out, so the header block ends with its last character
    // as a file would.
    return std::vector<uint8_t>(s, s + strlen(s));
}

}  // namespace ovkbg_raw_pair_test
}  // namespace

TEST(OvkBGRawPair, DerivedPaths)
{
    struct Case {
        const OvkBGRawPairFormat* format;
        const char* path;
        bool ok;
        const char* pixels;
        const char* header;
    };
    // The Q0 format takes another two-letter extension and replaces it, .xy becoming .q0, but
    // refuses .rgb. In C:\x.\b the dot also has two characters after it, yet it belongs to a
    // folder name, so the path is refused. The shortest names taken have two characters before the
    // dot. A refused path leaves both results empty.
    const Case kCases[] = {
        {&kOvkBGQ0Format, "C:\\p\\pic.q0", true, "C:\\p\\pic.q0", "C:\\p\\pic.fal"},
        {&kOvkBGQ0Format, "C:\\p\\pic.xy", true, "C:\\p\\pic.q0", "C:\\p\\pic.fal"},
        {&kOvkBGQ0Format, "C:\\p\\pic.rgb", false, "", ""},
        {&kOvkBGQ0Format, "a.q0", false, "", ""},  // the dot at index 1
        {&kOvkBGQ0Format, "ab.q0", true, "ab.q0", "ab.fal"},
        {&kOvkBGQ0Format, "C:\\x.\\b", false, "", ""},
        {&kOvkBGRgbFormat, "C:\\p\\pic.rgb", true, "C:\\p\\pic.rgb", "C:\\p\\pic.ipr"},
        {&kOvkBGRgbFormat, "C:\\p\\pic.q0", false, "", ""},
        {&kOvkBGRgbFormat, "a.rgb", false, "", ""},
        {&kOvkBGRgbFormat, "ab.rgb", true, "ab.rgb", "ab.ipr"},
        {&kOvkBGRgbFormat, nullptr, false, "", ""},
    };
    for (const Case& c : kCases) {
        const ovkbg_raw_pair_test::Paths p = ovkbg_raw_pair_test::Derive(*c.format, c.path);
        EXPECT_EQ(p.ok, c.ok) << (c.path ? c.path : "null");
        EXPECT_EQ(p.pixels, c.pixels);
        EXPECT_EQ(p.header, c.header);
    }
}

TEST(OvkBGRawPair, SideFilesHaveTheirExactBytes)
{
    TempFolder folder;
    // Q0 of 2 × 1: a 67-byte description and 6 pixel bytes.
    {
        OvkBGEq0 e(folder.File("two.q0").c_str());
        // Two pixels take 6 bytes, and two bytes of padding make the row 8 long; the padding must
        // not reach the pixel file.
        const std::vector<std::vector<uint8_t>> rows = {{1, 2, 3, 4, 5, 6, 0, 0}};
        ASSERT_EQ(codec_test::EncodeRows(e, 2, 24, rows), 0);
        std::vector<uint8_t> fal, q0;
        ASSERT_TRUE(ReadWholeFile(folder.File("two.fal"), &fal));
        ASSERT_TRUE(ReadWholeFile(folder.File("two.q0"), &q0));
        // The three lines with their CR LF take 14 + 22 + 31 = 67 bytes.
        EXPECT_EQ(fal.size(), 67u);
        EXPECT_EQ(std::string(fal.begin(), fal.end()),
                  "F_ALL(V1.00)\r\n    2    1    0    0\r\n   1.00   255   255   255   0\r\n");
        EXPECT_EQ(q0, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4})) << "stored red, green, blue";
    }
    // Raw RGB of 640 × 480: an 11-byte header and 921,600 pixel bytes.
    {
        OvkBGErgb e(folder.File("big.rgb").c_str());
        ASSERT_EQ(codec_test::EncodeRows(e, 640, 24, ovkbg_raw_pair_test::BgrRows(640, 480, 3u)), 0);
        std::vector<uint8_t> ipr, rgb;
        ASSERT_TRUE(ReadWholeFile(folder.File("big.ipr"), &ipr));
        ASSERT_TRUE(ReadWholeFile(folder.File("big.rgb"), &rgb));
        EXPECT_EQ(std::string(ipr.begin(), ipr.end()), "640 480 0 0");
        // 640 * 3 = 1920 is already a multiple of 4, so these rows have no padding, and 1920 * 480
        // = 921,600.
        EXPECT_EQ(rgb.size(), 921600u);
    }
}

TEST(OvkBGRawPair, RoundTripsThroughBothFormats)
{
    TempFolder folder;
    for (const char* name : {"pic.q0", "pic.rgb"}) {
        const bool q0 = strcmp(name, "pic.q0") == 0;
        const auto rows = ovkbg_raw_pair_test::BgrRows(7, 5, q0 ? 1u : 2u);
        const std::string path = folder.File(name);
        {
            // Both encoders are built on the same path, but only the one that matches the
            // extension is driven. The block ends their lives before a decoder opens the files.
            OvkBGEq0 eq(path.c_str());
            OvkBGErgb er(path.c_str());
            OvkBGEncodeBase& e = q0 ? static_cast<OvkBGEncodeBase&>(eq) : er;
            ASSERT_EQ(codec_test::EncodeRows(e, 7, 24, rows), 0) << name;
        }
        // The same files are read with mapping on and off, and both ways must give the same rows.
        for (unsigned char mapping : {1, 0}) {
            OvkBGSetFileMapping(mapping);
            OvkBGDq0 dq(path.c_str());
            OvkBGDrgb dr(path.c_str());
            OvkBGDecodeBase& d = q0 ? static_cast<OvkBGDecodeBase&>(dq) : dr;
            EXPECT_FALSE(d.UsesFio());
            bmp_test::Picture back;
            ASSERT_EQ(codec_test::DecodeAll(d, &back), 0) << name;
            // This compares the padding too: the 3 bytes after the 21 pixel bytes have to come
            // back as 0.
            EXPECT_EQ(back.rows, rows) << name;
            const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(back.info.data());
            // A negative height in a bitmap header means that the top row comes first.
            EXPECT_EQ(h->biHeight, -5);
            EXPECT_EQ(h->biBitCount, 24);
            // A closed Q0 decoder forgets its files; a raw RGB one opens again.
            EXPECT_EQ(d.Open(), q0 ? kOvkBGException : 0) << name;
            OvkBGSetFileMapping(1);
        }
    }
}

TEST(OvkBGRawPair, ShortPixelFilesAndRowsPastTheLast)
{
    using namespace ovkbg_raw_pair_test;
    // 3 × 3 with only one and a half rows of pixels.
    const std::vector<uint8_t> pixels(9 + 4, 7);
    // A row of 3 pixels takes 9 bytes in the file. The 13 bytes given fill row 0 and leave 4 of
    // the 9 that row 1 needs. Open does not notice this; the second ReadLine does. The Q0 text
    // also lacks its third line and is still accepted.
    MemoryPair<OvkBGDq0> q(pixels, Text("F_ALL(V1.00)\r\n    3    3    0    0\r\n"));
    MemoryPair<OvkBGDrgb> r(pixels, Text("3 3 0 0"));
    for (OvkBGDecodeBase* d : {static_cast<OvkBGDecodeBase*>(&q.decoder), static_cast<OvkBGDecodeBase*>(&r.decoder)}) {
        ASSERT_EQ(d->Open(), 0);
        ASSERT_EQ(d->BeginRead(0, -1), 0);
        uint8_t row[12];
        ASSERT_EQ(d->ReadLine(row), 0);
        EXPECT_EQ(d->ReadLine(row), kOvkBGUnsupported) << "the pixel file ends inside the row";
        // SetLine past the height is taken; the next ReadLine answers 1013.
        EXPECT_EQ(d->SetLine(9), 0);
        // A known fill value shows whether the refused ReadLine touches the caller's row.
        memset(row, 0x5A, sizeof row);
        EXPECT_EQ(d->ReadLine(row), kOvkBGPastLastRow);
        EXPECT_EQ(row[0], 0x5A) << "nothing filled";
        // Unlike a line past the height, a negative one is refused by SetLine itself.
        EXPECT_EQ(d->SetLine(-1), kOvkBGBadArgument);
        EXPECT_EQ(d->EndRead(), 0);
        EXPECT_EQ(d->Close(), 0);
    }
}

TEST(OvkBGRawPair, HeaderTexts)
{
    using namespace ovkbg_raw_pair_test;
    // The field opens is the result expected from Open; width and height are compared only where
    // it is 0.
    struct Case {
        bool q0;
        const char* text;
        int opens;
        int width, height;
    };
    // Q0 does not check its first word, so OTHER 12 34 opens as 12 × 34. Numbers it cannot read
    // leave 0 × 0, even where a usable height follows, as after 99999999999. Raw RGB is stricter:
    // 640 480 without the two further numbers is refused. Both refuse negative sizes and sizes
    // that are too large.
    const Case kCases[] = {
        {true, "F_ALL(V1.00)\r\n  640  480    0    0\r\n", 0, 640, 480},
        {true, "OTHER 12 34", 0, 12, 34},
        {true, "F_ALL(V1.00)\r\n garbage", 0, 0, 0},  // not refused: a 0 × 0 picture
        {true, "F_ALL(V1.00) -5 3 0 0", kOvkBGUnsupported, 0, 0},
        {true, "F_ALL(V1.00) 100000 100000 0 0", kOvkBGUnsupported, 0, 0},  // above the limit
        {true, "F_ALL(V1.00) 99999999999 1 0 0", 0, 0, 0},                  // no number in 32 bits
        {false, "640 480 0 0", 0, 640, 480},
        {false, "640 480", kOvkBGUnsupported, 0, 0},
        {false, "", -1, 0, 0},  // an empty header file has no position 0 to seek to
        {false, "2147483647 2147483647 0 0", kOvkBGUnsupported, 0, 0},
        {false, "1 -1 0 0", kOvkBGUnsupported, 0, 0},
    };
    for (const Case& c : kCases) {
        // Both decoders get the same text and the case picks one. The three pixel bytes are too
        // few for the larger pictures, which does not matter because no row is read.
        MemoryPair<OvkBGDq0> q({1, 2, 3}, Text(c.text));
        MemoryPair<OvkBGDrgb> r({1, 2, 3}, Text(c.text));
        OvkBGDecodeBase& d = c.q0 ? static_cast<OvkBGDecodeBase&>(q.decoder) : r.decoder;
        ASSERT_EQ(d.Open(), c.opens) << c.text;
        if (c.opens != 0)
            continue;
        // Starting from -1 tells a size of 0 that was really reported from a variable left
        // untouched.
        int width = -1, height = -1, rowBytes = -1;
        ASSERT_EQ(d.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, 0, -1), 0);
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
        EXPECT_EQ(rowBytes, (c.width * 3 + 3) & ~3);
    }
}

TEST(OvkBGRawPair, EncoderStatesAndWhatItLeavesBehind)
{
    using namespace ovkbg_raw_pair_test;
    TempFolder folder;
    const std::string path = folder.File("keep.q0");
    ASSERT_TRUE(WriteWholeFile(path, Text("old pixels")));
    OvkBGEq0 e(path.c_str());
    char text[64];
    ASSERT_EQ(e.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "Q0 [*.q0]");
    // The refused Open leaves the encoder closed, so the valid one that follows still succeeds.
    EXPECT_EQ(e.Open(2), kOvkBGBadArgument);
    ASSERT_EQ(e.Open(1), 0);
    EXPECT_EQ(e.Open(1), kOvkBGAlreadyOpen);
    EXPECT_EQ(e.SetImageInfo(4, 2, 32, 0), kOvkBGBadArgument);
    EXPECT_EQ(e.SetImageInfo(4, 2, 24, 1), kOvkBGBadArgument);
    ASSERT_EQ(e.SetImageInfo(4, 2, 24, 0), 0);
    EXPECT_EQ(e.GetRowBytes(), 12);
    const std::vector<uint8_t> row(12, 9);
    // A row before BeginWrite gets kOvkBGNotReading, not the kOvkBGNotWriting that a second
    // EndWrite gives below.
    EXPECT_EQ(e.WriteLine(row.data()), kOvkBGNotReading);
    EXPECT_EQ(e.BeginWrite(1), kOvkBGBadArgument);
    ASSERT_EQ(e.BeginWrite(0), 0);
    EXPECT_EQ(e.BeginWrite(0), kOvkBGAlreadyWriting);
    ASSERT_EQ(e.WriteLine(row.data()), 0);
    // Closed after one row of two: nothing replaces the old files.
    EXPECT_EQ(e.Close(), 0);
    // Close answers 0 even for the unfinished picture, so only the files on disk tell that it was
    // dropped.
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadWholeFile(path, &kept));
    EXPECT_EQ(kept, Text("old pixels"));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("keep.fal")));

    // More rows than the height: 1013.
    ASSERT_EQ(e.Open(1), 0);
    // The same encoder is used again after the dropped picture, now with a height of 1, so a
    // single row completes it.
    ASSERT_EQ(e.SetImageInfo(4, 1, 24, 0), 0);
    ASSERT_EQ(e.BeginWrite(0), 0);
    ASSERT_EQ(e.WriteLine(row.data()), 0);
    EXPECT_EQ(e.WriteLine(row.data()), kOvkBGPastLastRow);
    // The refused extra row does not spoil the picture: EndWrite succeeds and the line count stays
    // at 1.
    ASSERT_EQ(e.EndWrite(), 0);
    EXPECT_EQ(e.EndWrite(), kOvkBGNotWriting);
    EXPECT_EQ(e.GetLine(), 1);
    ASSERT_EQ(e.Close(), 0);
    ASSERT_TRUE(ReadWholeFile(path, &kept));
    // One row of 4 pixels is 4 * 3 = 12 bytes, which have now replaced the 10 bytes of old text.
    EXPECT_EQ(kept.size(), 12u);

    // A path without the format's extension gives no files to create.
    OvkBGErgb nowhere(folder.File("x.q0").c_str());
    // The constructor cannot report the unsuitable path, so the failure comes out of Open.
    EXPECT_EQ(nowhere.Open(1), -1);
}

TEST(OvkBGRawPair, MutationCorporaGiveResultsNotCrashes)
{
    using namespace ovkbg_raw_pair_test;
    // 5 * 3 * 4 = 60 bytes are exactly the pixels of the 5 × 4 picture that both headers describe,
    // so before mutation each pair is complete.
    const std::vector<uint8_t> pixels(5 * 3 * 4, 0x42);
    const std::vector<uint8_t> fal = Text("F_ALL(V1.00)\r\n    5    4    0    0\r\n   1.00   255   255   255   0\r\n");
    const std::vector<uint8_t> ipr = Text("5 4 0 0");
    int cases = 0, opened = 0;
    // Each case builds a new pair, so no decoder state carries over from one damaged input to the
    // next.
    auto run = [&](bool q0, const std::vector<uint8_t>& px, const std::vector<uint8_t>& header) {
        ++cases;
        if (q0) {
            MemoryPair<OvkBGDq0> m(px, header);
            opened += codec_test::Exercise(m.decoder) ? 1 : 0;
        } else {
            MemoryPair<OvkBGDrgb> m(px, header);
            opened += codec_test::Exercise(m.decoder) ? 1 : 0;
        }
    };
    // One file is damaged at a time while the other stays whole, so damaged pixels are still met
    // by a header that opens.
    for (bool q0 : {true, false}) {
        const std::vector<uint8_t>& header = q0 ? fal : ipr;
        for (const auto& bad : corvane_test::MakeMutationCorpus(header, 100, 900))
            run(q0, pixels, bad);
        for (const auto& bad : corvane_test::MakeMutationCorpus(pixels, 60, 60))
            run(q0, bad, header);
    }
    printf("Q0 and raw RGB decoder mutation corpora: %d cases, %d opened\n", cases, opened);
    // The results of single cases are not compared; getting through them all is the test. These
    // two checks make sure that the corpora are not nearly empty and that some inputs get past
    // Open.
    EXPECT_GT(cases, 2000);
    EXPECT_GT(opened, 0);
}
