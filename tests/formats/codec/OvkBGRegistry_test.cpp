// Decoder and encoder registries: the tables built from the codecs, the
// choice by code, extension and content, the codes of every refusal, round
// trips through the encoder registry, and many threads opening files at once.
#include "OvkBGCodecRegistry.h"

#include "OvkBGCodecBmp.h"
#include "OvkBGCodecPng.h"
#include "OvkBGCodecTiff.h"
#include "OvkBGFio.h"

#include "CodecTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace ovkbg_registry_test {

using bmp_test::Picture;

// Writes a picture through the encoder registry; the first failing result.
int EncodeThroughRegistry(const std::string& path, int code, const Picture& p)
{
    // The order of calls is Open, SetBitmapInfo, BeginWrite, WriteLines, EndWrite, Close. Each
    // step runs only while the result is still 0, so the first failure is the one the caller sees.
    OvkBGEncodeNoExifDLL e;
    int r = e.Open(path.c_str(), 1, code);
    // A refused Open leaves nothing to close, so this is the one exit that skips Close.
    if (r != 0)
        return r;
    r = e.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()), 0);
    if (r == 0)
        r = e.BeginWrite(0);
    // WriteLines takes a single pointer for all the rows, so the separate row vectors are joined
    // end to end, top row first. Each row of the picture must already have the length the encoder
    // expects, padding included.
    std::vector<uint8_t> rows;
    for (const std::vector<uint8_t>& row : p.rows)
        rows.insert(rows.end(), row.begin(), row.end());
    // A success that reports fewer rows than asked for is turned into -100, so that a partial
    // write cannot pass as a good one.
    int written = 0;
    if (r == 0)
        r = e.WriteLines(p.Rows(), &written, rows.data());
    if (r == 0 && written != p.Rows())
        r = -100;
    if (r == 0)
        r = e.EndWrite();
    // Close runs after a failed step too, so the encoder is not left open. Its own result counts
    // only when everything before it succeeded.
    const int closed = e.Close();
    return r != 0 ? r : closed;
}

// Every row of a registry opened on a path (top row first).
int DecodeThroughRegistry(const std::string& path, int code, Picture* out, int* chosen = nullptr)
{
    // The counterpart of EncodeThroughRegistry. A code of 0 leaves the choice of decoder to the
    // registry, and chosen then receives the code it picked.
    OvkBGDecodeNoExifDLL d;
    int r = d.Open(path.c_str(), code);
    if (r != 0)
        return r;
    // The code is asked for while the decoder is open, and is stored even if a later step fails.
    if (chosen)
        *chosen = d.GetCode();
    int width = 0, height = 0, rowBytes = 0;
    r = d.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, 0, -1);
    // The information buffer never gets smaller than 40 bytes, the size of a BITMAPINFOHEADER,
    // even when the size query answers 0.
    const int size = d.GetBitmapInfoSize(0, -1);
    out->info.assign(static_cast<size_t>(size < 40 ? 40 : size), 0);
    if (r == 0)
        r = d.GetBitmapInfo(out->info.data(), 0, -1);
    if (r == 0)
        r = d.BeginRead(0, -1);
    out->rows.clear();
    // The loop ends at the first failing row, but that row's buffer is still appended. After an
    // error the last element of out->rows is therefore not picture data, so callers check the
    // result before they compare rows.
    for (int y = 0; r == 0 && y < height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        r = d.ReadLine(row.data());
        out->rows.push_back(row);
    }
    if (r == 0)
        r = d.EndRead();
    // As in the encoder helper, Close is called whatever happened before it, and an earlier error
    // takes precedence over its result.
    const int closed = d.Close();
    return r != 0 ? r : closed;
}

// One expected table row. A codec with two extensions takes two rows with the same code, as 27
// does for jpg and jpeg.
struct Row {
    int code;
    const char* extension;
};

}  // namespace ovkbg_registry_test
}  // namespace

TEST(OvkBGRegistry, TablesListTheCodecsInRegistrationOrder)
{
    using namespace ovkbg_registry_test;
    // The order is part of the expectation and does not follow the codes: 31 for tif stands before
    // 25 for trp. A new decoder needs its row here at the same position as in the registry.
    const Row decoders[] = {{1, "bmp"},  {7, "dib"},  {9, "fif"},  {10, "fpx"}, {12, "gif"}, {13, "hpi"},
                            {14, "mag"}, {15, "pcd"}, {17, "pdd"}, {19, "png"}, {21, "q0"},  {22, "rgb"},
                            {31, "tif"}, {25, "trp"}, {27, "jpg"}, {27, "jpeg"}};
    const OvkBGCodecTableView d = OvkBGDecoderTable();
    // A fatal check, because the loop and the fixed indexes below would otherwise read past the
    // shorter of the two tables.
    ASSERT_EQ(d.count, static_cast<int>(sizeof decoders / sizeof decoders[0]));
    for (int i = 0; i < d.count; ++i) {
        EXPECT_EQ(d.entries[i].code, decoders[i].code) << i;
        EXPECT_STREQ(d.entries[i].extension, decoders[i].extension) << i;
        EXPECT_EQ(d.entries[i].listed, 1) << i;
    }
    // These three indexes are positions in the list above, not codes: 0 is bmp, 9 is png and 14 is
    // the first of the two rows with code 27. Inserting a row before them shifts them.
    EXPECT_EQ(d.entries[0].usesFio, 1);
    EXPECT_EQ(d.entries[9].usesFio, 0);          // PNG opens its path
    EXPECT_EQ(d.entries[14].needsFileImage, 1);  // Intel JPEG: the whole file

    // The GIF encoder answers no extension; JPEG and TIFF are not listed.
    const Row encoders[] = {{1, "bmp"}, {5, "jpg"},  {5, "jpeg"}, {7, "tif"},  {9, "rgb"},
                            {10, "q0"}, {11, "png"}, {12, "psd"}, {13, "jpg"}, {13, "jpeg"}};
    const OvkBGCodecTableView e = OvkBGEncoderTable();
    ASSERT_EQ(e.count, static_cast<int>(sizeof encoders / sizeof encoders[0]));
    for (int i = 0; i < e.count; ++i) {
        EXPECT_EQ(e.entries[i].code, encoders[i].code) << i;
        EXPECT_STREQ(e.entries[i].extension, encoders[i].extension) << i;
        // Codes 5, 7 and 13 have table rows but a listed flag of 0. That is why opening x.jpg or
        // x.tif for writing with code 0 is refused in the encoder test further down.
        const bool listed = encoders[i].code != 5 && encoders[i].code != 7 && encoders[i].code != 13;
        EXPECT_EQ(e.entries[i].listed, listed ? 1 : 0) << i;
    }
}

TEST(OvkBGRegistry, FindsDecodersByExtensionAndByContent)
{
    using namespace ovkbg_registry_test;
    corvane_test::TempFolder folder;
    // Thirteen pixels of three bytes make 39 bytes, not a multiple of four, so BMP row padding is
    // involved in the comparisons as well.
    const Picture p = bmp_test::MakePicture(13, 7, 24, 5);
    const std::vector<uint8_t> bmp = bmp_test::BmpFileOf(p, false);
    // The same bytes go under two names. The upper-case extension must still be accepted, while
    // dat is in no table row and leaves only the content to decide.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("PICTURE.BMP"), bmp));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("picture.dat"), bmp));

    // The BMP decoder's own reading of the file.
    codec_test::MemoryDecoder<OvkBGDbmp> own(bmp);
    Picture expected;
    ASSERT_EQ(codec_test::DecodeAll(own.decoder, &expected), 0);

    for (const char* name : {"PICTURE.BMP", "picture.dat"}) {
        Picture got;
        int code = 0;
        ASSERT_EQ(DecodeThroughRegistry(folder.File(name), 0, &got, &code), 0) << name;
        EXPECT_EQ(code, kOvkBGDecBmp) << name;
        // Two comparisons: the registry must give what the BMP decoder gives when used directly,
        // and both must give the picture that was built.
        EXPECT_EQ(got.rows, expected.rows) << name;
        EXPECT_EQ(got.rows, p.rows) << name;
    }
    // By code, whatever the name.
    Picture got;
    EXPECT_EQ(DecodeThroughRegistry(folder.File("picture.dat"), kOvkBGDecBmp, &got), 0);

    // Nothing recognises it / nothing to read.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("noise.dat"), std::vector<uint8_t>(300, 0x5A)));
    // One decoder object goes through all the refusals. Each of them must leave it closed, or the
    // next Open would answer kOvkBGAlreadyOpen instead of the expected code.
    OvkBGDecodeNoExifDLL d;
    EXPECT_EQ(d.Open(folder.File("noise.dat").c_str(), 0), kOvkBGUnsupported);
    // The extension makes the difference between two missing files. With dat nothing can be
    // chosen, so the answer is unsupported; with bmp a decoder is chosen first and then the file
    // cannot be read.
    EXPECT_EQ(d.Open(folder.File("missing.dat").c_str(), 0), kOvkBGUnsupported);
    EXPECT_EQ(d.Open(folder.File("missing.bmp").c_str(), 0), kOvkBGCannotRead);
    // An explicit code is final: the file is a valid BMP, yet an unknown code does not fall back
    // to looking at its content.
    EXPECT_EQ(d.Open(folder.File("picture.dat").c_str(), 99), kOvkBGUnsupported);
    EXPECT_EQ(d.Open(nullptr, 0), kOvkBGBadArgument);
    // A decoder's own refusal passes through and nothing stays open.
    EXPECT_NE(d.Open(folder.File("noise.dat").c_str(), kOvkBGDecBmp), 0);
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.Close(), kOvkBGNotOpen);
}

TEST(OvkBGRegistry, StateRulesAndFileInterfaces)
{
    using namespace ovkbg_registry_test;
    corvane_test::TempFolder folder;
    const Picture p = bmp_test::MakePicture(5, 4, 24, 9);
    const std::vector<uint8_t> bmp = bmp_test::BmpFileOf(p, true);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.bmp"), bmp));

    OvkBGDecodeNoExifDLL d;
    // Closed: the forwarding operations' answers.
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(d.IsFormat());
    // Null outputs are enough here, because a closed decoder answers before there is anything to
    // store.
    EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), kOvkBGNotOpen);
    EXPECT_EQ(d.BeginRead(0, 0), kOvkBGNotOpen);
    EXPECT_EQ(d.ReadLine(nullptr), kOvkBGNotOpen);
    // The queries that return a count, a line or a size answer 0 when closed, whereas the
    // operations answer kOvkBGNotOpen.
    EXPECT_EQ(d.GetLine(), 0);
    EXPECT_EQ(d.GetImageCount(), 0);
    EXPECT_EQ(d.GetBitmapInfoSize(0, 0), 0);
    EXPECT_EQ(d.SetLine(0), kOvkBGNotOpen);

    ASSERT_EQ(d.Open(folder.File("a.bmp").c_str(), 0), 0);
    // The second Open is refused without disturbing the first: the format query and Close that
    // follow still succeed.
    EXPECT_EQ(d.Open(folder.File("a.bmp").c_str(), 0), kOvkBGAlreadyOpen);
    EXPECT_TRUE(d.IsFormat());
    EXPECT_EQ(d.Close(), 0);

    // This object is destroyed before d, which was declared earlier, so d has to be closed by the
    // end of the test and not left to its destructor.
    OvkBGFioMem memory(static_cast<const void*>(bmp.data()), static_cast<unsigned int>(bmp.size()));
    EXPECT_EQ(d.OpenFio(nullptr, kOvkBGDecBmp), kOvkBGBadArgument);
    // Code 0 means a free choice in Open but is a bad argument in OpenFio, where the caller has to
    // name the decoder.
    EXPECT_EQ(d.OpenFio(&memory, 0), kOvkBGBadArgument);
    EXPECT_EQ(d.OpenFio(&memory, 99), kOvkBGUnsupported);
    // Code 19 is known, so the answer is a bad argument and not unsupported, which is kept for
    // codes outside the table such as 99.
    EXPECT_EQ(d.OpenFio(&memory, kOvkBGDecPng), kOvkBGBadArgument);       // reads a path
    EXPECT_EQ(d.OpenFio(&memory, kOvkBGDecJpgIntel), kOvkBGBadArgument);  // wants the whole file
    // After five refusals the same memory object still opens and decodes.
    ASSERT_EQ(d.OpenFio(&memory, kOvkBGDecBmp), 0);
    EXPECT_EQ(d.OpenFio(&memory, kOvkBGDecBmp), kOvkBGAlreadyOpen);
    int width = 0, height = 0;
    EXPECT_EQ(d.GetImageInfo(&width, &height, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(d.Close(), 0);
}

TEST(OvkBGRegistry, EncodersByCodeAndExtension)
{
    using namespace ovkbg_registry_test;
    corvane_test::TempFolder folder;
    // As with the decoder, one object goes through all the refusals and has to stay closed between
    // them.
    OvkBGEncodeNoExifDLL e;
    // JPEG and TIFF encoders are reached only by their codes.
    EXPECT_EQ(e.Open(folder.File("x.jpg").c_str(), 1, 0), kOvkBGUnsupported);
    EXPECT_EQ(e.Open(folder.File("x.tif").c_str(), 1, 0), kOvkBGUnsupported);
    // The encoder table has no gif row, so an extension search cannot find one.
    EXPECT_EQ(e.Open(folder.File("x.gif").c_str(), 1, 0), kOvkBGUnsupported);
    // The extension png would match, but a non-zero code is looked up alone and an unknown one is
    // refused.
    EXPECT_EQ(e.Open(folder.File("x.png").c_str(), 1, 99), kOvkBGUnsupported);
    EXPECT_EQ(e.Open(nullptr, 1, 0), kOvkBGBadArgument);
    // A refused Open must not create the target file.
    EXPECT_FALSE(corvane_test::PathExists(folder.File("x.jpg")));
    // Without an encoder.
    EXPECT_EQ(e.Close(), -1);
    EXPECT_EQ(e.BeginWrite(0), -1);
    EXPECT_EQ(e.WriteLine(nullptr), -1);
    EXPECT_EQ(e.GetLine(), 0);
    EXPECT_FALSE(e.IsOpen());
    // Sub-encoder codes are kept by the registry itself.
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecJpegCode, nullptr, 13, 0, 0), 0);
    // The accepted values are codes of the encoder table for that format: 13 is a jpg row and 7 is
    // the tif row. Each is refused for the other format, and no encoder has to be open for the
    // setting.
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecJpegCode, nullptr, 7, 0, 0), kOvkBGBadArgument);
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecTiffCode, nullptr, 7, 0, 0), 0);
    EXPECT_EQ(e.SetAttribute(kOvkBGCodecTiffCode, nullptr, 5, 0, 0), kOvkBGBadArgument);

    // The open file interface form refuses path encoders.
    OvkBGFio file;
    // The file is really created, so that the refusals below come from the encoder codes and not
    // from an unusable file interface.
    ASSERT_EQ(file.Create(folder.File("f.png").c_str()), 0);
    EXPECT_EQ(e.OpenFio(&file, 1, kOvkBGEncPng), kOvkBGUnsupported);
    EXPECT_EQ(e.OpenFio(&file, 1, 99), kOvkBGUnsupported);
    file.Discard();

    // Round trips: what the registry writes, the codec's own decoder reads.
    const Picture p = bmp_test::MakePicture(17, 9, 24, 3);
    // Code 0 on both sides lets the extension choose the encoder and then the decoder.
    for (const char* name : {"round.bmp", "round.png"}) {
        ASSERT_EQ(EncodeThroughRegistry(folder.File(name), 0, p), 0) << name;
        Picture got;
        ASSERT_EQ(DecodeThroughRegistry(folder.File(name), 0, &got), 0) << name;
        EXPECT_EQ(got.rows, p.rows) << name;
    }
    // The TIFF encoder has to be named by its code, but the decoder is found without one.
    ASSERT_EQ(EncodeThroughRegistry(folder.File("round.tif"), kOvkBGEncTiff, p), 0);
    Picture got;
    int code = 0;
    ASSERT_EQ(DecodeThroughRegistry(folder.File("round.tif"), 0, &got, &code), 0);
    EXPECT_EQ(code, kOvkBGDecTiff);
    EXPECT_EQ(got.rows, p.rows);
    // The same file is read once more by the TIFF decoder directly, so a difference would point to
    // the registry's forwarding and not to the codec.
    OvkBGDtiffv34 own(folder.File("round.tif").c_str());
    Picture expected;
    ASSERT_EQ(codec_test::DecodeAll(own, &expected), 0);
    EXPECT_EQ(got.rows, expected.rows);

    // Rows past the height are refused by WriteLines.
    OvkBGEncodeNoExifDLL w;
    ASSERT_EQ(w.Open(folder.File("short.bmp").c_str(), 1, 0), 0);
    ASSERT_EQ(w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()), 0), 0);
    ASSERT_EQ(w.BeginWrite(0), 0);
    // The picture has nine rows and ten are offered. The buffer holds ten full rows, so the
    // refused one is still backed by memory.
    std::vector<uint8_t> rows(static_cast<size_t>(w.GetRowBytes()) * 10, 0);
    // The value -5 is a marker: it shows below that a failing WriteLines leaves the count
    // untouched, although nine rows were taken.
    int written = -5;
    EXPECT_EQ(w.WriteLines(10, &written, rows.data()), -1);
    EXPECT_EQ(written, -5);
    EXPECT_EQ(w.GetLine(), 9);
    // All nine rows of the picture did arrive, so the refusal of the tenth does not stop the
    // encoding from being finished.
    EXPECT_EQ(w.EndWrite(), 0);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_TRUE(corvane_test::PathExists(folder.File("short.bmp")));

    // An encoding never closed leaves nothing under the target's name.
    {
        // The block ends the encoder's life with two of nine rows written and neither EndWrite nor
        // Close called. The check for the file has to come after the block, once the destructor
        // has run.
        OvkBGEncodeNoExifDLL unfinished;
        ASSERT_EQ(unfinished.Open(folder.File("unfinished.bmp").c_str(), 1, 0), 0);
        ASSERT_EQ(unfinished.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()), 0), 0);
        ASSERT_EQ(unfinished.BeginWrite(0), 0);
        ASSERT_EQ(unfinished.WriteLines(2, &written, rows.data()), 0);
    }
    EXPECT_FALSE(corvane_test::PathExists(folder.File("unfinished.bmp")));
}

TEST(OvkBGRegistry, ManyThreadsOpenFilesAtOnce)
{
    using namespace ovkbg_registry_test;
    corvane_test::TempFolder folder;
    struct File {
        std::string path;
        Picture picture;
    };
    std::vector<File> files;
    const char* names[] = {"t0.bmp", "t1.png", "t2.dat", "t3.bmp", "t4.png", "t5.dat"};
    for (int i = 0; i < 6; ++i) {
        // Sizes run from 11 x 6 to 16 x 11, so no two files share their dimensions and rows mixed
        // up between threads cannot compare equal.
        File f{folder.File(names[i]), bmp_test::MakePicture(11 + i, 6 + i, 24, 40 + i)};
        // Files 1 and 4 are PNG. The others are BMP, with the flag true for 0 and 2 and false for
        // 3 and 5; 2 and 5 are named dat and go through content detection.
        if (i % 3 == 1) {
            ASSERT_EQ(EncodeThroughRegistry(f.path, kOvkBGEncPng, f.picture), 0);
        } else {
            ASSERT_TRUE(corvane_test::WriteWholeFile(f.path, bmp_test::BmpFileOf(f.picture, i % 2 == 0)));
        }
        files.push_back(f);
    }
    // The threads only count failures, in an atomic because they may add at the same time; the
    // single check follows after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Six threads with 25 rounds each make 150 decodes. Thread t starts at file t and
            // moves on by one each round, so decoders of different formats run side by side.
            for (int round = 0; round < 25; ++round) {
                const File& f = files[static_cast<size_t>((t + round) % 6)];
                Picture got;
                if (DecodeThroughRegistry(f.path, 0, &got) != 0 || got.rows != f.picture.rows)
                    ++failures;
            }
        });
    // The threads use files and failures by reference and read from the temporary folder, so they
    // must all end before these go out of scope.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
