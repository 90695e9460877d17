// The codec-library bridges: PNG and TIFF written and read back through them
// with the codecs' own pixels, GIF read through the bridge reader, the
// mapping of codec answers to the file layer's, and the JPEG writer's
// quality and flag rules.
#include "OvkBGCodecBridge.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecGif.h"
#include "OvkBGCodecJpeg.h"
#include "OvkBGCodecPng.h"
#include "OvkBGCodecRegistry.h"
#include "OvkBGCodecTiff.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include "BmpTestSupport.h"
#include "TestSupport.h"
#include "codec/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
namespace ovkbg_codec_bridge_test {

using bmp_test::Picture;

// Writes a picture through a bridge writer opened on a path.
int WriteThrough(OvkBGIOW& w, const std::string& path, const Picture& p)
{
    // The calls run in the order the writer is driven: open, image count, image, header, begin,
    // rows, end, close. The first nonzero result skips the remaining steps up to EndWrite and is
    // what the caller gets.
    const OvkBMPathName name(path.c_str());
    // If Open fails the helper returns at once, without EndImage or Close.
    int r = w.Open(&name, nullptr, 0);
    if (r != 0)
        return r;
    r = w.SetImageCount(1);
    if (r == 0)
        r = w.BeginImage(0);
    if (r == 0)
        r = w.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()));
    if (r == 0)
        r = w.BeginWrite();
    for (int y = 0; r == 0 && y < p.Rows(); ++y) {
        int written = 0;
        r = w.WriteLines(1, &written, p.rows[static_cast<size_t>(y)].data());
    }
    if (r == 0)
        r = w.EndWrite();
    // Once the file was opened, EndImage and Close run even after a failed step. The result of
    // EndImage is dropped, while that of Close counts when nothing failed earlier, since a writer
    // can still report a failure there.
    w.EndImage();
    const int closed = w.Close();
    return r != 0 ? r : closed;
}

// Every row through the bridge reader.
int ReadThrough(OvkBGIOR_G3NoExifDLL& reader, const std::string& path, Picture* out)
{
    // Like the writing helper, this keeps the first nonzero result and skips the steps after it,
    // but still ends and closes whatever was opened.
    const OvkBMPathName name(path.c_str());
    int r = reader.Open(&name, nullptr, 0);
    if (r != 0)
        return r;
    r = reader.LoadImage(0);
    const int size = reader.GetBitmapInfoSize();
    // At least 40 bytes are kept, zero-filled, so the picture's header can be read even when
    // loading failed and the reported size is too small.
    out->info.assign(static_cast<size_t>(size < 40 ? 40 : size), 0);
    if (r == 0)
        r = reader.CopyBitmapInfo(out->info.data());
    if (r == 0)
        r = reader.BeginDecode();
    const int height = reader.GetHeight();
    const int bytes = reader.GetBytesPerLine();
    out->rows.clear();
    for (int y = 0; r == 0 && y < height; ++y) {
        // The row is as long as the reader says, padding included, because the tests compare whole
        // rows.
        std::vector<uint8_t> row(static_cast<size_t>(bytes));
        int done = 0;
        // A null answer or a count other than one sets -201, this helper's own mark for a missing
        // row. The row is still appended, and the loop then ends on the nonzero result.
        if (!reader.ReadLines(1, &done, row.data()) || done != 1)
            r = -201;
        out->rows.push_back(row);
    }
    int ended = reader.EndDecode();
    const int closed = reader.Close();
    // An earlier error wins over one from EndDecode, and that one over an error from Close.
    return r != 0 ? r : ended != 0 ? ended : closed;
}

// The row number selects the format of the writer and must be set before Open, which refuses a
// writer without one. Numbers belong to the writer class: row 2 goes with .tif for one class in
// these tests and with .jfif for the other.
template <class Writer> std::unique_ptr<Writer> WriterAt(int row)
{
    std::unique_ptr<Writer> w(new Writer);
    w->SetRow(row);
    return w;
}

}  // namespace ovkbg_codec_bridge_test
}  // namespace

TEST(OvkBGCodecBridge, PngAndTiffRoundTripWithTheCodecsOwnPixels)
{
    using namespace ovkbg_codec_bridge_test;
    corvane_test::TempFolder folder;
    // Both kinds of description are covered: 8 bits with a palette, 24 bits with plain colour.
    for (int bits : {8, 24}) {
        const Picture p = bmp_test::MakePicture(19, 7, bits, 11);
        struct Case {
            int row;
            const char* name;
        };
        // Row and extension are paired by hand: 3 goes with PNG, 2 with TIFF.
        for (const Case& c : {Case{3, "pic.png"}, Case{2, "pic.tif"}}) {
            const std::string path = folder.File(std::to_string(bits) + c.name);
            auto w = WriterAt<OvkBGIOW_G3NoExifDLL>(c.row);
            ASSERT_EQ(WriteThrough(*w, path, p), 0) << path;
            // No format code is set, so the reader has to find the right decoder for each file
            // without being told.
            OvkBGIOR_G3NoExifDLL reader;
            Picture got;
            ASSERT_EQ(ReadThrough(reader, path, &got), 0) << path;
            EXPECT_EQ(got.rows, p.rows) << path;
            // The codec's own reading of the same file.
            std::unique_ptr<OvkBGDecodeBase> own;
            if (c.row == 3)
                own.reset(new OvkBGDpng(path.c_str()));
            else
                own.reset(new OvkBGDtiffv34(path.c_str()));
            Picture expected;
            ASSERT_EQ(codec_test::DecodeAll(*own, &expected), 0);
            // The pixels are checked twice, against the source picture and against the codec used
            // directly. The header is compared only with the codec's.
            EXPECT_EQ(got.rows, expected.rows) << path;
            EXPECT_EQ(got.info, expected.info) << path;
        }
    }
}

TEST(OvkBGCodecBridge, GifReadsLikeTheDecoder)
{
    using namespace ovkbg_codec_bridge_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    // The three files are made in one shell line joined with &&, so a failure of any of them shows
    // in the result and stops the test here.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                           "' && convert -size 23x9 gradient:red-blue -colors 50 a.gif && "
                                           "convert -size 4x3 gradient: -depth 16 -type TrueColor deep.tif && "
                                           "convert -size 4x3 gradient:red-blue -depth 8 -type TrueColor plain.tif"),
              0);
    const std::string path = folder.File("a.gif");
    // Code 0 leaves the choice of decoder open and the other names GIF outright; both must give
    // the same rows and header.
    for (int code : {0, static_cast<int>(kOvkBGDecGif)}) {
        OvkBGIOR_G3NoExifDLL reader;
        reader.SetFormatCode(code);
        Picture got;
        ASSERT_EQ(ReadThrough(reader, path, &got), 0);
        // The decoder works on this open file and not on a path. Declared first, the file is
        // destroyed after the decoder that points to it.
        OvkBGFio file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 0);
        OvkBGDgif own(&file);
        Picture expected;
        ASSERT_EQ(codec_test::DecodeAll(own, &expected), 0);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.info, expected.info);
        char name[64];
        ASSERT_EQ(reader.GetName(name), 0);
        // The name is the same for both codes and does not follow the format just read, which was
        // a GIF.
        EXPECT_STREQ(name, "TIFF[*.tif]");
    }
    // A 48-bit TIFF opens as 24-bit rows (the registry's decoder takes it
    // through libtiff's RGBA reader); 24-bit opens as it is.
    {
        OvkBGIOR_G3NoExifDLL deepReader;
        Picture deep;
        ASSERT_EQ(ReadThrough(deepReader, folder.File("deep.tif"), &deep), 0);
        EXPECT_EQ(deep.Bits(), 24);
        EXPECT_EQ(deep.Rows(), 3);
    }
    OvkBGIOR_G3NoExifDLL reader;
    const OvkBMPathName plain(folder.File("plain.tif").c_str());
    ASSERT_EQ(reader.Open(&plain, nullptr, 0), 0);
    // Closing straight after Open, with no image loaded, must succeed too.
    EXPECT_EQ(reader.Close(), 0);
}

TEST(OvkBGCodecBridge, ReaderAnswersAndRefusals)
{
    using namespace ovkbg_codec_bridge_test;
    corvane_test::TempFolder folder;
    const Picture p = bmp_test::MakePicture(6, 5, 24, 2);
    const std::string path = folder.File("r.png");
    ASSERT_EQ(WriteThrough(*WriterAt<OvkBGIOW_G3NoExifDLL>(3), path, p), 0);

    OvkBGIOR_G3NoExifDLL reader;
    // The attributes follow the format code alone and can be asked for before any file is opened.
    reader.SetFormatCode(kOvkBGDecPng);
    OvkBGAttrValue value;
    char text[64];
    ASSERT_EQ(reader.GetAttribute(kOvkBGAttrExtension, &value), 0);
    ASSERT_EQ(value.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "png");
    reader.SetFormatCode(3);  // not listed: the first row
    ASSERT_EQ(reader.GetAttribute(kOvkBGAttrFilterText, &value), 0);
    ASSERT_EQ(value.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "HPI[*.hpi]");
    // The unlisted code would otherwise still be set for the Open calls below.
    reader.SetFormatCode(0);

    EXPECT_EQ(reader.Open(nullptr, nullptr, 0), -1);  // neither path nor stream
    const OvkBMPathName missing(folder.File("missing.png").c_str());
    // A failed Open must leave the reader usable, since the same object opens the real file next.
    EXPECT_EQ(reader.Open(&missing, nullptr, 0), -1);
    const OvkBMPathName name(path.c_str());
    ASSERT_EQ(reader.Open(&name, nullptr, 0), 0);
    EXPECT_EQ(reader.GetImageCount(), 1);
    // With one image in the file, index 0 is the only one accepted.
    EXPECT_EQ(reader.LoadImage(1), kOvkBBadArgument);
    ASSERT_EQ(reader.LoadImage(0), 0);
    EXPECT_EQ(reader.GetSizeCount(), 1);
    // The bridge does not scale: the picture's own size is accepted and 3 x 3 is refused.
    EXPECT_EQ(reader.SetOutputSize(3, 3), -1);
    EXPECT_EQ(reader.SetOutputSize(6, 5), 0);
    int w = 0, h = 0;
    EXPECT_EQ(reader.GetImageDimensions(&w, &h, -1), 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 5);
    // Six pixels of three bytes make 18, padded to 20; five such rows give the 100 bytes below.
    EXPECT_EQ(reader.GetBytesPerLine(), 20);
    EXPECT_EQ(reader.GetImageBytes(), 100);
    EXPECT_EQ(reader.SetRowOrder(2), kOvkBBadArgument);
    EXPECT_EQ(reader.SetRowOrder(1), 0);
    int x = -1, y = -1;
    EXPECT_EQ(reader.GetImagePosition(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(reader.BeginDecode(), 0);
    int done = 0;
    // Without a destination the rows land in the reader's buffer; a request
    // past the end is cut to the rows left.
    const unsigned char* rows = static_cast<const unsigned char*>(reader.ReadLines(9, &done, nullptr));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(done, 5);
    // The rows lie one after another at the full padded length, so the last of the five starts at
    // byte 4 * 20 = 80.
    EXPECT_TRUE(std::equal(p.rows[4].begin(), p.rows[4].end(), rows + 4 * 20));
    // After the last row the answer is null, until StartRead goes back to the beginning and a row
    // can be read again.
    EXPECT_EQ(reader.ReadLines(1, &done, nullptr), nullptr);
    EXPECT_EQ(reader.StartRead(), 0);
    ASSERT_NE(reader.ReadLines(1, &done, nullptr), nullptr);
    EXPECT_EQ(reader.EndDecode(), 0);
    EXPECT_EQ(reader.Close(), 0);
}

TEST(OvkBGCodecBridge, WriterAttributesAndRows)
{
    auto png = ovkbg_codec_bridge_test::WriterAt<OvkBGIOW_G3NoExifDLL>(3);
    OvkBGAttrValue flag;
    ASSERT_EQ(flag.SetUChar(1, kOvkBGAttrWriterFlag), 0);
    EXPECT_EQ(png->SetAttribute(kOvkBGAttrWriterFlag, &flag), 0);
    EXPECT_FALSE(png->GetJpegFlag());  // the PNG row keeps it apart
    EXPECT_TRUE(png->GetOtherFlag());
    // A value carries the key it was made with, and the writer refuses it under another key.
    EXPECT_EQ(png->SetAttribute(kOvkBGAttrJpegQuality, &flag), -1);  // key differs
    OvkBGAttrValue quality;
    ASSERT_EQ(quality.SetLong(60, kOvkBGAttrJpegQuality), 0);
    EXPECT_EQ(png->SetAttribute(kOvkBGAttrJpegQuality, &quality), 0);
    EXPECT_EQ(png->GetQuality(), 60);
    // The number is the same 60, but a short has not the length the quality attribute expects, so
    // the length is checked and not only the key.
    ASSERT_EQ(quality.SetShort(60, kOvkBGAttrJpegQuality), 0);
    EXPECT_EQ(png->SetAttribute(kOvkBGAttrJpegQuality, &quality), -1);  // wrong length
    OvkBGAttrValue block;
    EXPECT_EQ(png->SetAttribute(kOvkBGAttrCodecBlock4, &block), -1);  // empty
    EXPECT_EQ(png->SetImageCount(2), -1);
    EXPECT_EQ(png->BeginImage(1), -1);
    OvkBGAttrValue value;
    ASSERT_EQ(png->GetAttribute(kOvkBGAttrPixelFormats, &value), 0);
    uint32_t mask = 0;
    ASSERT_EQ(value.GetULong(&mask), 0);
    EXPECT_EQ(mask, 20u);
    char name[64];
    ASSERT_EQ(png->GetName(name), 0);
    EXPECT_STREQ(name, "Portable Network Graphics[*.png]");

    auto jpg = ovkbg_codec_bridge_test::WriterAt<OvkBGIOW_G3NoExifDLL>(0);
    // The same attribute lands elsewhere here: row 0 sets the JPEG flag, where the PNG row above
    // set the other one.
    EXPECT_EQ(jpg->SetAttribute(kOvkBGAttrWriterFlag, &flag), 0);
    EXPECT_TRUE(jpg->GetJpegFlag());
    auto unset = std::unique_ptr<OvkBGIOW_G3NoExifDLL>(new OvkBGIOW_G3NoExifDLL);
    corvane_test::TempFolder folder;
    const OvkBMPathName path(folder.File("x.png").c_str());
    EXPECT_EQ(unset->Open(&path, nullptr, 0), -1);  // no row
    // A refused Open must not leave an empty file behind.
    EXPECT_FALSE(corvane_test::PathExists(folder.File("x.png")));
}

TEST(OvkBGCodecBridge, JpegWriterKeepsQualityInRange)
{
    using namespace ovkbg_codec_bridge_test;
    corvane_test::TempFolder folder;
    const Picture p = bmp_test::MakePicture(24, 16, 24, 7);
    // The encoder's own file at a quality, for comparison.
    auto direct = [&](const std::string& path, int q) {
        // The encoder writes into this file, so the file is created first and closed only after
        // the encoder has finished.
        OvkBGFio file;
        if (file.Create(path.c_str()) != 0)
            return -1;
        OvkBGEjpgv6 e(&file);
        int r = e.Open(1);
        if (r == 0)
            r = e.SetQuality(q);
        if (r == 0)
            r = e.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()), 0);
        r = codec_test::WriteRowsAndClose(e, r, p.rows);
        // A failing Close spoils the result even when all encoding steps went well.
        return file.Close() == 0 ? r : -1;
    };
    struct Case {
        int given;
        int effective;
    };
    // Quality is held between 1 and 100: 150 is used as 100, 0 and -20 are used as 1, and 40
    // passes unchanged.
    for (const Case& c : {Case{150, 100}, Case{0, 1}, Case{-20, 1}, Case{40, 40}}) {
        auto w = WriterAt<OvkBGIOW_G3_JPGNoExifDLL>(2);
        OvkBGAttrValue quality;
        ASSERT_EQ(quality.SetLong(c.given, kOvkBGAttrJpegQuality), 0);
        // A value out of range is accepted here and not refused; only the written file shows the
        // limit.
        ASSERT_EQ(w->SetAttribute(kOvkBGAttrJpegQuality, &quality), 0);
        const std::string ours = folder.File("q" + std::to_string(c.given) + ".jfif");
        ASSERT_EQ(WriteThrough(*w, ours, p), 0) << c.given;
        const std::string theirs = folder.File("d" + std::to_string(c.given) + ".jpg");
        ASSERT_EQ(direct(theirs, c.effective), 0);
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(corvane_test::ReadWholeFile(ours, &a));
        ASSERT_TRUE(corvane_test::ReadWholeFile(theirs, &b));
        // Equal bytes show that the bridge adds nothing of its own and passes the limited quality
        // to the encoder.
        EXPECT_EQ(a, b) << c.given;
    }
    // Rows missing: Close fails and the target is not replaced.
    const std::string keep = folder.File("keep.jpg");
    // Three known bytes stand in the target beforehand, so any change to it would show.
    ASSERT_TRUE(corvane_test::WriteWholeFile(keep, std::vector<uint8_t>{1, 2, 3}));
    auto w = WriterAt<OvkBGIOW_G3_JPGNoExifDLL>(0);
    const OvkBMPathName name(keep.c_str());
    ASSERT_EQ(w->Open(&name, nullptr, 0), 0);
    // This sequence does without SetImageCount and BeginImage, which the helper above calls.
    ASSERT_EQ(w->SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size())), 0);
    ASSERT_EQ(w->BeginWrite(), 0);
    std::vector<uint8_t> two(p.rows[0]);
    two.insert(two.end(), p.rows[1].begin(), p.rows[1].end());
    int written = 0;
    ASSERT_EQ(w->WriteLines(2, &written, two.data()), 0);
    EXPECT_EQ(written, 2);
    // Only 2 of the 16 rows were given. EndWrite reports it, and Close must report it again and
    // not hide the earlier failure.
    EXPECT_EQ(w->EndWrite(), -1);
    EXPECT_EQ(w->Close(), -1);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(corvane_test::ReadWholeFile(keep, &kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
}
