// HPI decoder: the flag table, row layout and state rules, and a mutation
// corpus.
#include "OvkBGCodecSimple.h"

#include "CodecTestSupport.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>

namespace {
namespace ovkbg_dhpi_test {

// An HPI file: header with flags, width and height, an optional 12,000-byte
// preamble, then rows of RGB (or RGBX) pixels whose bytes count up.
std::vector<uint8_t> HpiFile(unsigned flags, int width, int height, size_t cutRows = 0)
{
    // The 32 header bytes start as zeros, so fields not set here read as 0. Pixel rows begin right
    // after them, at offset 32, or at 12032 with the preamble.
    std::vector<uint8_t> file(32, 0);
    bmp_test::Put16(file, 0, flags);
    bmp_test::Put16(file, 2, static_cast<unsigned>(width));
    bmp_test::Put16(file, 4, static_cast<unsigned>(height));
    // The filler 0xEE differs from the first pixel bytes 1, 4 and 7, so a decoder that read rows
    // from offset 32 here would be noticed.
    if (flags & 0x1000)
        file.resize(file.size() + 12000, 0xEE);
    const int pixel = (flags & 0x0080) ? 4 : 3;
    // The subtraction is unsigned, so cutRows must not exceed height. The header keeps the full
    // height, which makes a cut file promise more rows than it holds.
    const size_t rows = static_cast<size_t>(height) - cutRows;
    // Rows follow each other without padding: 5 RGB pixels take 15 bytes. A step of 3 runs through
    // all 256 byte values before repeating, so neighbouring bytes differ and a swapped channel
    // shows.
    for (size_t i = 0; i < rows * static_cast<size_t>(width * pixel); ++i)
        file.push_back(static_cast<uint8_t>(i * 3 + 1));
    return file;
}

// Member order matters: fio is built from file.data() and decoder from &fio, and members are
// initialised in the order they are declared. The bytes are copied in, so a temporary from HpiFile
// may be passed.
struct MemoryHpi {
    explicit MemoryHpi(const std::vector<uint8_t>& bytes)
        : file(bytes), fio(file.data(), static_cast<unsigned int>(file.size())), decoder(&fio)
    { }
    std::vector<uint8_t> file;
    OvkBGFioMem fio;
    OvkBGDhpi decoder;
};

}  // namespace ovkbg_dhpi_test
}  // namespace

TEST(OvkBGDhpi, FlagTable)
{
    using namespace ovkbg_dhpi_test;
    struct Case {
        unsigned flags;
        int opens;        // 0 or -1
        int bits;         // delivered depth
        size_t firstRow;  // offset of the first row in the file
    };
    // Flags are tried one at a time: eight make Open fail, 0x1000 moves the first row and 0x0080
    // changes the depth. 0x1080 checks that those two combine, and the last entry works out to
    // 0x010F, the harmless low flags together with 0x0100.
    const Case kCases[] = {
        {0x0000, 0, 24, 32},
        {0x8000, -1, 0, 0},
        {0x4000, -1, 0, 0},
        {0x2000, -1, 0, 0},
        {0x0800, -1, 0, 0},
        {0x0400, -1, 0, 0},
        {0x0200, -1, 0, 0},
        {0x0040, -1, 0, 0},
        {0x0010, -1, 0, 0},
        {0x1000, 0, 24, 12032},
        {0x0080, 0, 32, 32},
        {0x1080, 0, 32, 12032},
        {0x0100, 0, 24, 32},
        {0x0020, 0, 24, 32},
        {0x0008, 0, 24, 32},
        {0x0004, 0, 24, 32},
        {0x0002, 0, 24, 32},
        {0x0001, 0, 24, 32},
        {0x013F & ~0x10 & ~0x40 & ~0x20, 0, 24, 32},
    };
    for (const Case& c : kCases) {
        MemoryHpi h(HpiFile(c.flags, 5, 2));
        ASSERT_EQ(h.decoder.Open(), c.opens) << std::hex << c.flags;
        if (c.opens != 0) {
            EXPECT_FALSE(h.decoder.IsOpen());
            continue;
        }
        // kind starts at -1, so the 0 expected below must have been written by GetImageInfo.
        int width = 0, height = 0, rowBytes = 0, bits = 0, kind = -1;
        ASSERT_EQ(h.decoder.GetImageInfo(&width, &height, &rowBytes, &bits, &kind, 0, -1), 0);
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(bits, c.bits) << std::hex << c.flags;
        // Rows are delivered in multiples of 4 bytes: 5 × 3 = 15 becomes 16, while 5 × 4 = 20
        // needs no padding.
        EXPECT_EQ(rowBytes, c.bits == 24 ? 16 : 20);
        EXPECT_EQ(kind, 0);
        ASSERT_EQ(h.decoder.BeginRead(0, -1), 0);
        // The 0x55 filling shows which bytes ReadLine leaves alone; the padding check on row[15]
        // depends on it.
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0x55);
        ASSERT_EQ(h.decoder.ReadLine(row.data()), 0);
        const uint8_t* first = h.file.data() + c.firstRow;
        // The file's first pixel is 1, 4, 7, so the row must begin 7, 4, 1. The first row
        // delivered is also the first one stored.
        EXPECT_EQ(row[0], first[2]) << "red and blue exchanged";
        EXPECT_EQ(row[1], first[1]);
        EXPECT_EQ(row[2], first[0]);
        if (c.bits == 24)
            EXPECT_EQ(row[15], 0x55) << "15 meaningful bytes in a row of 16";
        else
            EXPECT_EQ(row[3], first[3]) << "the fourth byte as it is";
    }
}

TEST(OvkBGDhpi, StatesRowsAndRereading)
{
    using namespace ovkbg_dhpi_test;
    // Three rows of 15 bytes lie at offsets 32, 47 and 62 of the file.
    MemoryHpi h(HpiFile(0, 5, 3));
    OvkBGDhpi& d = h.decoder;
    char text[64];
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecExtension, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "hpi");
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "Device Independent Bitmap[*.hpi]");
    EXPECT_FALSE(d.IsFormat());
    EXPECT_FALSE(d.HasPalette(0, -1));
    uint8_t row[16];
    // The same call answers differently by state: not open here, not reading after Open, and a bad
    // argument for a null row once reading has begun.
    EXPECT_EQ(d.ReadLine(row), kOvkBGNotOpen);
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(d.ReadLine(row), kOvkBGNotReading);
    EXPECT_EQ(d.GetLine(), 0);
    ASSERT_EQ(d.BeginRead(0, -1), 0);
    EXPECT_EQ(d.ReadLine(nullptr), kOvkBGBadArgument);
    ASSERT_EQ(d.ReadLine(row), 0);
    ASSERT_EQ(d.ReadLine(row), 0);
    // Two rows were delivered, so the refused null call before them did not advance the row index.
    EXPECT_EQ(d.GetLine(), 2);
    EXPECT_EQ(d.EndRead(), 0);
    // A second reading starts at the first row again.
    ASSERT_EQ(d.BeginRead(0, -1), 0);
    ASSERT_EQ(d.ReadLine(row), 0);
    EXPECT_EQ(row[2], h.file[32]);
    // Rows in the file are 15 bytes apart, not the 16 of a delivered row, so row 2 starts 30 bytes
    // after the first. Its red byte arrives at row[2].
    ASSERT_EQ(d.SetLine(2), 0);
    ASSERT_EQ(d.ReadLine(row), 0);
    EXPECT_EQ(row[2], h.file[32 + 30]);
    EXPECT_EQ(d.ReadLine(row), kOvkBGPastLastRow) << "bytes after the last row are no pixels";
    EXPECT_EQ(d.Close(), 0);

    // A short row: -1 and the row index stays.
    MemoryHpi cut(HpiFile(0, 5, 3, 1));
    // Open succeeds although the header promises 3 rows and the file holds 2. The shortage appears
    // only when the third row is read.
    ASSERT_EQ(cut.decoder.Open(), 0);
    ASSERT_EQ(cut.decoder.BeginRead(0, -1), 0);
    ASSERT_EQ(cut.decoder.ReadLine(row), 0);
    ASSERT_EQ(cut.decoder.ReadLine(row), 0);
    EXPECT_EQ(cut.decoder.ReadLine(row), -1);
    EXPECT_EQ(cut.decoder.GetLine(), 2);

    // No rows at all, a short header: refused.
    MemoryHpi empty(HpiFile(0, 0, 3));
    EXPECT_EQ(empty.decoder.Open(), -1);
    MemoryHpi shortHeader(std::vector<uint8_t>(20, 0));
    EXPECT_EQ(shortHeader.decoder.Open(), -1);
}

TEST(OvkBGDhpi, MutationCorpusGivesResultsNotCrashes)
{
    using namespace ovkbg_dhpi_test;
    int cases = 0, opened = 0;
    for (unsigned flags : {0x0000u, 0x0080u, 0x1000u}) {
        const std::vector<uint8_t> good = HpiFile(flags, 7, 5);
        std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 200, 800);
        for (auto& hostile : codec_test::HostileHeaderValues(good, 32))
            corpus.push_back(std::move(hostile));
        for (const auto& bad : corpus) {
            ++cases;
            MemoryHpi h(bad);
            if (codec_test::Exercise(h.decoder))
                ++opened;
        }
    }
    printf("HPI decoder mutation corpus: %d cases, %d opened\n", cases, opened);
    // The loop asserts nothing about single files, so these limits keep the test from passing on
    // an empty corpus or one in which no file opens.
    EXPECT_GT(cases, 3000);
    EXPECT_GT(opened, 0);
}

TEST(OvkBGDstub, ListsItsExtensionAndOpensNothing)
{
    uint8_t block[16] = {};
    OvkBGFioMem fio(block, sizeof block);
    OvkBGDdib dib(&fio);
    OvkBGDfif fif(&fio);
    OvkBGDpdd pdd(&fio);
    struct Case {
        OvkBGDecodeBase* d;
        const char* extension;
        const char* filter;
    };
    const Case kCases[] = {{&dib, "dib", "Device Independent Bitmap[*.dib]"},
                           {&fif, "fif", "Device Independent Bitmap[*.fif]"},
                           {&pdd, "pdd", "Device Independent Bitmap[*.pdd]"}};
    for (const Case& c : kCases) {
        char text[64] = {};
        int count = 0;
        EXPECT_EQ(c.d->GetAttribute(kOvkBGCodecExtensionCount, &count, 0, 0, -1), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(c.d->GetAttribute(kOvkBGCodecExtension, text, 0, 0, -1), 0);
        EXPECT_STREQ(text, c.extension);
        EXPECT_EQ(c.d->GetAttribute(kOvkBGCodecFilterText, text, 0, 0, -1), 0);
        EXPECT_STREQ(text, c.filter);
        EXPECT_EQ(c.d->GetAttribute(kOvkBGCodecFilterText, nullptr, 0, 0, -1), kOvkBGBadArgument);
        EXPECT_EQ(c.d->GetAttribute(kOvkBGCodecExtension, text, 0, 1, -1), kOvkBGBadArgument);
        EXPECT_EQ(c.d->GetAttribute(1, text, 0, 0, -1), kOvkBGBadArgument);
        EXPECT_TRUE(c.d->UsesFio());
        // Open fails with its own code and leaves the decoder closed, which is why the calls after
        // it answer "not open".
        EXPECT_EQ(c.d->Open(), kOvkBGException);
        EXPECT_FALSE(c.d->IsOpen());
        EXPECT_FALSE(c.d->IsFormat());
        EXPECT_EQ(c.d->Close(), kOvkBGNotOpen);
        EXPECT_EQ(c.d->GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1), kOvkBGNotOpen);
        EXPECT_EQ(c.d->BeginRead(0, -1), kOvkBGNotOpen);
        EXPECT_EQ(c.d->ReadLine(text), kOvkBGNotOpen);
        EXPECT_EQ(c.d->GetLine(), 0);
        // SetLine answers 0 even on a closed decoder, so for these classes a 0 does not show that
        // a row was selected.
        EXPECT_EQ(c.d->SetLine(5), 0);
        EXPECT_EQ(c.d->GetBitmapInfoSize(0, -1), 0);
    }
}
