// The catalogue reader: embedded thumbnails, sized reads by stored
// resolution, plain reads, scrambled pictures, writing, and hostile files.
#include "OvkNIO.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "../buffer/TccbTestSupport.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBGJpg.h"
#include "OvkBHJpegTools.h"
#include "OvkBMPathName.h"
#include "OvkZScrambleFile.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"
#include "ReaderTestSupport.h"
#include "TestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkn_io_test {

// The JPEG reader with the Exif thumbnail added: the built-in reader offers
// none, so this one decodes it through the library's Exif thumbnail
// decoder into a packed bottom-up 24-bit DIB.
class ThumbJpegReader : public OvkBGIOR_JPG3NoDLL {
public:
    // Size and copy both go through Decode, so either may be called first. A picture without a
    // usable thumbnail gives size 0.
    int GetThumbnailSize() override
    {
        Decode();
        return static_cast<int>(m_dib.size());
    }
    OvkBResult CopyThumbnail(void* destination) override
    {
        Decode();
        // The destination must hold GetThumbnailSize bytes; no length is passed, so only a null
        // pointer can be refused here.
        if (m_dib.empty() || destination == nullptr)
            return kOvkBFailed;
        memcpy(destination, m_dib.data(), m_dib.size());
        return kOvkBOk;
    }
    // Readers are created by ThumbAccess without arguments, so the section for the temporary
    // buffer reaches them through this static. The fixture sets it before each test.
    static OvkZTccbSection* section;

private:
    void Decode()
    {
        if (m_done)
            return;
        // Set before the attempt, so a failed decode is not repeated: the DIB then stays empty for
        // the life of the reader.
        m_done = true;
        OvkBMPathName path;
        if (GetPath(&path) != kOvkBOk || section == nullptr)
            return;
        OvkZStorageFile file(path.GetPath(nullptr));
        if (file.Open(kOvkFileRead) != kOvkOk)
            return;
        // The buffer is only scratch space. PackedDib leaves its result in m_dib, so the buffer
        // can be deleted at once, whether decoding worked or not.
        OvkZTccb* t = section->CreateTccb(4, nullptr, 0);
        if (OvkBHJpegTools::DecodeExifThumbnail(&file, t, nullptr) == 0)
            m_dib = PackedDib(t);
        (void)file.Close();
        (void)section->DeleteTccb(t);
    }
    bool m_done = false;
    std::vector<uint8_t> m_dib;
};
OvkZTccbSection* ThumbJpegReader::section = nullptr;

class ThumbAccess : public OvkBGIORAccessAllNoExifDLL {
public:
    // Names ending in .jpg, in any case, get the thumbnail reader. A scrambled p.jpg.$ovks1 ends
    // differently and goes to the base class, as does a name that is nothing but the extension.
    OvkBGIOR* GetReaderForPath(const OvkBMPathName* path) override
    {
        const std::string p = path->GetPath(nullptr);
        if (p.size() > 4 && _stricmp(p.c_str() + p.size() - 4, ".jpg") == 0)
            return new ThumbJpegReader;
        return OvkBGIORAccessAllNoExifDLL::GetReaderForPath(path);
    }
    // A reader must go back the way it came: those created with new above are deleted here, the
    // others belong to the base class. The cast tells them apart by their real type.
    OvkBResult ReleaseReader(OvkBGIOR* reader) override
    {
        if (dynamic_cast<ThumbJpegReader*>(reader) != nullptr) {
            delete reader;
            return kOvkBOk;
        }
        return OvkBGIORAccessAllNoExifDLL::ReleaseReader(reader);
    }
};

class NIOTest : public ::testing::Test {
protected:
    void SetUp() override { ThumbJpegReader::section = fx.section; }
    // The section dies with the fixture, so the static pointer must not outlive the test.
    void TearDown() override { ThumbJpegReader::section = nullptr; }

    tccb_test::SectionFixture fx;
    corvane_test::TempFolder folder;
    OvkBMDeviceAccess devices;
    ThumbAccess readers;
    OvkBGIOWAccessAllNoExifDLL writers;
};

TEST_F(NIOTest, EmbeddedThumbnailAsThePackedDibDjpegDecodes)
{
    REQUIRE_HOST_TOOLS("convert", "exiftool", "djpeg");
    const std::string with = folder.File("with.jpg"), without = folder.File("without.jpg");
    const std::string thumb = folder.File("thumb.jpg");
    ASSERT_EQ(HostMakeJpeg(with, 640, 480), 0);
    ASSERT_EQ(HostMakeJpeg(thumb, 160, 120, "plasma:fractal -seed 7"), 0);
    // The thumbnail is embedded first, then the file is copied and the copy stripped, so the main
    // picture is the same in both files and just the thumbnail differs.
    ASSERT_EQ(corvane_test::RunHostCommand(
                  "exiftool -q -overwrite_original '-ThumbnailImage<=" + corvane_test::UnixPath(thumb) + "' '" +
                  corvane_test::UnixPath(with) + "' && cp '" + corvane_test::UnixPath(with) + "' '" +
                  corvane_test::UnixPath(without) + "' && exiftool -q -overwrite_original -ThumbnailImage= '" +
                  corvane_test::UnixPath(without) + "'"),
              0);

    OvkNIO io;
    // OpenFile returns the size of the packed DIB in bytes. A result of 0 means no thumbnail: no
    // reader is kept, and ReadImage still succeeds with a null buffer.
    EXPECT_EQ(io.OpenFile(without.c_str(), &readers, &devices), 0);
    EXPECT_EQ(io.GetCurrentReader(), nullptr);
    EXPECT_EQ(io.GetImageWidth(), 0);
    EXPECT_TRUE(io.ReadImage(nullptr));

    const int n = io.OpenFile(with.c_str(), &readers, &devices);
    // More than the 40 bytes of the bitmap header, so there must be pixels too.
    ASSERT_GT(n, 40);
    EXPECT_TRUE(io.IsOpenFlagSet());
    std::vector<uint8_t> dib(static_cast<size_t>(n));
    // Reading the thumbnail also ends the operation: the open flag falls and the reader is gone
    // without a separate close.
    ASSERT_TRUE(io.ReadImage(dib.data()));
    EXPECT_FALSE(io.IsOpenFlagSet());
    EXPECT_EQ(io.GetCurrentReader(), nullptr);

    Rgb theirs;
    ASSERT_TRUE(HostDecodeJpeg(thumb, &theirs));
    const Rgb ours = RgbOfPackedDib(dib);
    ASSERT_EQ(ours.width, 160);
    ASSERT_EQ(ours.height, 120);
    // Our decoder against libjpeg's: a few levels apart at most.
    EXPECT_LE(MaxDifference(ours, theirs), 8);
    EXPECT_LT(MeanDifference(ours, theirs), 1.5);
}

TEST_F(NIOTest, FitWidthTargetsAndTheSmallestStoredSizeAboveThem)
{
    REQUIRE_HOST_TOOLS("convert");
    struct Case {
        int w, h, readW, readH;
    };
    // The size expected is an eighth of the stored one, 4000 / 8 = 500 and 3000 / 8 = 375. The
    // upright picture shows the same choice with the sides swapped.
    for (const Case& c : {Case{4000, 3000, 500, 375}, Case{3000, 4000, 375, 500}}) {
        const std::string path = folder.File("fit.jpg");
        ASSERT_EQ(HostMakeJpeg(path, c.w, c.h, "'xc:rgb(153,102,51)'"), 0);
        OvkNIO io;
        ASSERT_TRUE(io.OpenFileForSize(path.c_str(), 24, 0, &readers, &devices, kOvkNFitWidth, kOvkNFitWidth,
                                       kOvkNSizeSmallestAbove));
        EXPECT_EQ(io.GetWidth(), c.readW);
        EXPECT_EQ(io.GetHeight(), c.readH);
        // A second sized read waits for Close.
        EXPECT_FALSE(io.OpenFileForSize(path.c_str(), 24, 0, &readers, &devices, -1, -1, 2));
        // Close answers 1 when it ended a read and 0 when nothing was open.
        EXPECT_EQ(io.Close(), 1);
        EXPECT_EQ(io.Close(), 0);
        EXPECT_EQ(io.GetWidth(), 0);
        // Width and height -1 read the default size; an image index past the
        // count reads image 0.
        ASSERT_TRUE(io.OpenFileForSize(path.c_str(), 24, 5, &readers, &devices, -1, -1, 2));
        EXPECT_EQ(io.GetWidth(), c.w);
        std::vector<uint8_t> row(static_cast<size_t>(io.GetBytesPerLine()));
        int done = 0;
        EXPECT_NE(io.ReadLines(1, &done, row.data()), nullptr);
        EXPECT_EQ(done, 1);
        // DIB pixels are stored blue, green, red, so the first byte is the 51 and the third the
        // 153 of the flat colour. The tolerance covers JPEG rounding.
        EXPECT_NEAR(row[0], 51, 2);
        EXPECT_NEAR(row[2], 153, 2);
        EXPECT_EQ(io.Close(), 1);
    }
    OvkNIO io;
    EXPECT_FALSE(io.OpenFileForSize("", 24, 0, &readers, &devices, -1, -1, 2));
    EXPECT_FALSE(io.OpenFileForSize(folder.File("missing.jpg").c_str(), 24, 0, &readers, &devices, -1, -1, 2));
    // With no picture open the call returns an error code before a null destination matters.
    EXPECT_EQ(io.CopyBitmapInfo(nullptr), 0x1001);
}

TEST(OvkNTargetSize, FitIntoThreeHundredTwenty)
{
    // width and height are the requested size, pw and ph the picture's, tw and th the target
    // expected when ok is true.
    struct Case {
        int width, height, pw, ph;
        bool ok;
        int tw, th;
    };
    // A width of -2 scales the longer side to 320, up or down, and the height argument then has no
    // effect. The division truncates: 3 * 320 / 1000 gives 0. Picture sizes of zero or less fail,
    // but only when scaling needs them; other requests pass through unchanged, even a -1.
    const Case cases[] = {
        {-2, -2, 4000, 3000, true, 320, 240}, {-2, 0, 3000, 4000, true, 240, 320}, {-2, 9, 500, 500, true, 320, 320},
        {-2, 9, 1000, 3, true, 320, 0},       {-2, 9, 0, 3000, false, 0, 0},       {-2, 9, 3000, 0, false, 0, 0},
        {-2, 9, -5, 10, false, 0, 0},         {160, 120, 0, 0, true, 160, 120},    {7, -1, 9, 9, true, 7, -1},
    };
    for (const Case& c : cases) {
        int32_t tw = 0, th = 0;
        EXPECT_EQ(OvkNTargetSize(c.width, c.height, c.pw, c.ph, &tw, &th), c.ok) << c.pw << "x" << c.ph;
        // The targets are compared on success only; after a failure their content is not checked.
        if (c.ok) {
            EXPECT_EQ(tw, c.tw) << c.pw << "x" << c.ph;
            EXPECT_EQ(th, c.th) << c.pw << "x" << c.ph;
        }
    }
}

TEST(OvkNChooseResolution, RulesOverStoredSizes)
{
    // Stored sizes of a test picture: default 1600 x 1200.
    const OvkNResolution list[] = {{1600, 1200, true}, {800, 600, true}, {400, 300, true},
                                   {200, 150, true},   {100, 75, true},  {300, 300, false}};
    const int32_t n = 6;
    struct Case {
        // pick is an index into the list, and -1 means that the default size stays.
        int rule, tw, th, pick;
    };
    const Case cases[] = {
        {2, 320, 240, 2},  // smallest above: 400 x 300
        {2, 399, 299, 2},
        {2, 400, 300, 1},     // strict: 400 x 300 is not above 400 x 300
        {2, 2000, 2000, -1},  // nothing above: the default
        {2, 50, 50, 4},
        {3, 320, 240, -1},  // largest below, but not below the default: none
        // Nearer to the target than to the candidate, in both directions:
        // 800, then 400, then 200 (|390 - 200| < |400 - 200|).
        {4, 390, 290, 3},
        {4, 1600, 1200, -1},
        {4, 90, 70, 4},
        {1, 320, 240, -1},
        {7, 320, 240, -1},
    };
    // The search starts from the default of 1600 x 1200. Under rule 2 with 320 x 240 it steps down
    // to 800 and then 400, and stops there because 200 is below the target. Entry 0 equals the
    // default, so staying with that size is reported as -1 rather than 0.
    for (const Case& c : cases)
        EXPECT_EQ(OvkNChooseResolution(c.rule, c.tw, c.th, 1600, 1200, list, n), c.pick)
            << "rule " << c.rule << " " << c.tw << "x" << c.th;
    // Rule 3 from a small default climbs to the largest below the target.
    EXPECT_EQ(OvkNChooseResolution(3, 500, 500, 100, 75, list, n), 2);
    // Ties keep the earlier candidate.
    const OvkNResolution twins[] = {{400, 300, true}, {400, 300, true}};
    // Both entries fit equally well; a later one replaces the choice only if it is better, so
    // index 0 remains.
    EXPECT_EQ(OvkNChooseResolution(2, 320, 240, 1600, 1200, twins, 2), 0);
}

TEST_F(NIOTest, PlainReadSizesAndAFailedOpen)
{
    REQUIRE_HOST_TOOLS("convert");
    const std::string path = folder.File("plain.jpg");
    ASSERT_EQ(HostMakeJpeg(path, 97, 61), 0);
    OvkNIO io;
    // Here 0 means success, whereas OpenFile uses 0 for a picture without a thumbnail.
    ASSERT_EQ(io.OpenFileEx(path.c_str(), &readers, &devices), 0);
    EXPECT_EQ(io.GetImageWidth(), 97);
    EXPECT_EQ(io.GetImageHeight(), 61);
    EXPECT_EQ(io.CloseFile(), 0);
    EXPECT_EQ(io.GetImageWidth(), 0);
    // The object was used successfully before, so zero sizes after this failure show that nothing
    // of the former picture is left.
    EXPECT_NE(io.OpenFileEx(folder.File("nothing.jpg").c_str(), &readers, &devices), 0);
    EXPECT_EQ(io.GetImageWidth(), 0);
    EXPECT_EQ(io.GetImageHeight(), 0);
    // The buffer starts with a letter so that the empty string checked below must have been
    // written by the call, although it returns -1.
    char name[32] = "x";
    EXPECT_EQ(io.GetClassName(name), -1);
    EXPECT_STREQ(name, "");
}

TEST_F(NIOTest, ScrambledPicturesOpenWithTheirKeyOnly)
{
    REQUIRE_HOST_TOOLS("convert");
    const std::string plain = folder.File("p.jpg"), packed = folder.File("p.jpg.$ovks1");
    ASSERT_EQ(HostMakeJpeg(plain, 64, 40), 0);
    ASSERT_EQ(PackScrambled(plain, packed, "secret"), kOvkOk);
    const std::vector<uint8_t> want = ReadAllRows(plain, "", &readers, &devices);
    // ReadAllRows signals failure with an empty result, so without this check two failed reads
    // would compare as equal.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(ReadAllRows(packed, "secret", &readers, &devices), want);
    EXPECT_TRUE(ReadAllRows(packed, "wrong", &readers, &devices).empty());
    // Without a key the path goes to the facade as it stands (no reader for it).
    EXPECT_TRUE(ReadAllRows(packed, "", &readers, &devices).empty());
}

TEST_F(NIOTest, WritesThroughTheWriterOfThePath)
{
    const std::string path = folder.File("w.bmp");
    OvkNIO io;
    io.SetWriteFlags(0);
    ASSERT_EQ(io.OpenWrite(path.c_str(), &writers, &devices), 0);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = 5;
    // Negative height, so the first row written is the top one.
    h.biHeight = -3;
    h.biPlanes = 1;
    h.biBitCount = 24;
    ASSERT_EQ(io.SetWriteBitmapInfo(&h, 40), 0);
    // Five pixels of 24 bits take 15 bytes, padded to 16. The largest value is 47 * 5 = 235, so no
    // byte wraps and all 48 differ, which exposes swapped rows or channels.
    std::vector<uint8_t> rows(16 * 3);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i * 5);
    for (int y = 0; y < 3; ++y) {
        int written = 0;
        ASSERT_EQ(io.WriteLines(1, &written, &rows[static_cast<size_t>(y) * 16]), 0);
    }
    EXPECT_EQ(io.CloseWrite(), 0);
    // The first CloseWrite ended the operation, so a second one has nothing to close.
    EXPECT_EQ(io.CloseWrite(), -1);
    OvkNIO back;
    ASSERT_TRUE(back.OpenFileForSize(path.c_str(), 24, 0, &readers, &devices, -1, -1, 2));
    EXPECT_EQ(back.GetWidth(), 5);
    EXPECT_EQ(back.GetHeight(), 3);
    std::vector<uint8_t> got(16 * 3);
    int done = 0;
    ASSERT_NE(back.ReadLines(3, &done, got.data()), nullptr);
    EXPECT_EQ(done, 3);
    // Only the 15 pixel bytes of each row are compared; the padding byte need not survive the
    // file.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(memcmp(&got[static_cast<size_t>(y) * 16], &rows[static_cast<size_t>(y) * 16], 15), 0) << y;
    // The writer is chosen by the path, and no writer takes this extension.
    EXPECT_EQ(io.OpenWrite(folder.File("w.unknown").c_str(), &writers, &devices), -1);
}

TEST_F(NIOTest, HostilePicturesGiveResultsOnly)
{
    REQUIRE_HOST_TOOLS("convert");
    const std::string good = folder.File("good.jpg");
    ASSERT_EQ(HostMakeJpeg(good, 48, 40), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(good, &bytes));
    const auto corpus = corvane_test::MakeMutationCorpus(bytes, 24, 120);
    const std::string path = folder.File("m.jpg");
    // Counted for the printed line alone, since how many damaged files still open is not a
    // requirement.
    int opened = 0;
    for (const auto& m : corpus) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, m));
        OvkNIO io;
        if (io.OpenFileForSize(path.c_str(), 24, 0, &readers, &devices, kOvkNFitWidth, 0, 2)) {
            ++opened;
            const int bytesPerLine = io.GetBytesPerLine();
            // A damaged header can claim a huge width, so the row buffer is allocated only for
            // strides under 1 MiB.
            if (bytesPerLine > 0 && bytesPerLine < (1 << 20)) {
                std::vector<uint8_t> row(static_cast<size_t>(bytesPerLine));
                // done starts at 1 to enter the loop; the first call that does not deliver exactly
                // one row ends it. The limit of 4096 rows keeps a false height from stretching the
                // run.
                for (int y = 0, done = 1; y < io.GetHeight() && y < 4096 && done == 1; ++y)
                    (void)io.ReadLines(1, &done, row.data());
            }
            (void)io.Close();
        }
        // The same object now takes the thumbnail path, which also tests its state after a sized
        // read that failed or was closed.
        const int n = io.OpenFile(path.c_str(), &readers, &devices);
        // Sizes of 16 MiB and more are not allocated; ReadImage is then called with null, so both
        // outcomes of OpenFile are followed by a read.
        if (n > 0 && n < (1 << 24)) {
            std::vector<uint8_t> dib(static_cast<size_t>(n));
            (void)io.ReadImage(dib.data());
        } else {
            (void)io.ReadImage(nullptr);
        }
    }
    printf("[ corpus   ] %zu mutated JPEGs through the catalogue reader (%d opened)\n", corpus.size(), opened);
}

TEST_F(NIOTest, DamagedScrambledContainersGiveResultsOnly)
{
    REQUIRE_HOST_TOOLS("convert");
    const std::string packed = folder.File("s.jpg.$ovks1");
    const auto corpus = ScrambledCorpus(folder.File("s.jpg"), packed, 32, 24, "k");
    // An empty corpus would let the loop pass without opening a single container.
    ASSERT_FALSE(corpus.empty());
    for (const auto& m : corpus) {
        // Each damaged container replaces the last under the same name and is read with the key
        // given to ScrambledCorpus. The rows are ignored: whatever the result, the reader has to
        // return.
        ASSERT_TRUE(corvane_test::WriteWholeFile(packed, m));
        (void)ReadAllRows(packed, "k", &readers, &devices);
    }
    printf("[ corpus   ] %zu damaged scrambled containers through the catalogue reader\n", corpus.size());
}

}  // namespace ovkn_io_test
}  // namespace
