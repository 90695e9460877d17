// The source-reader factory: the reader chosen by extension (any case), the
// raw-kind switches, the general loader's fallback for other files and its
// upright turn, and previews that never fall back.
#include <gtest/gtest.h>

#include "../OutputTestSupport.h"
#include "OvkERawReader.h"
#include "OvkESourceReaderFactory.h"
#include "OvkEServices.h"
#include "OvkZProgress.h"
#include "OvkZStorage.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace ovke_source_reader_factory_test {

// Restores the switches as the library loads them.
struct RawKindsOn {
    ~RawKindsOn()
    {
        for (int i = 1; i <= 8; ++i)
            OvkESetRawKind(i, 1);
    }
};

// A w x h BMP made by ImageMagick.
bool SaveSmooth(const corvane_test::TempFolder& folder, const std::string& name, int w, int h)
{
    return RunTool(folder, "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                               " gradient:red-blue -depth 8 -type truecolor BMP3:" + name) == 0;
}

std::unique_ptr<OvkEImageServerTccb> Read(const std::string& path, int32_t mode = 0, uint8_t upright = 0)
{
    return std::unique_ptr<OvkEImageServerTccb>(
        OvkESourceReaderFactory::Read(path.c_str(), nullptr, mode, upright, -2, true, nullptr, nullptr));
}

TEST(OvkESourceReaderFactory, ChoosesByExtension)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    RawKindsOn restore;
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    // A TIFF under several names; a BMP; a camera JPEG turned by 6.
    TiffPlan p;
    p.pixels = Bytes(20, 200);
    const Bytes tiff = BuildTiff(p);
    engine_test::MakerNoteValues turned;
    turned.orientation = 6;
    ASSERT_TRUE(engine_test::WriteMakerJpeg(folder.File("photo.JpE"), turned, 40, 24));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.TiFf"), tiff));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("noext"), tiff));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("tiff.nef"), tiff));
    ASSERT_TRUE(SaveSmooth(folder, "a.bmp", 12, 9));

    struct Case {
        const char* name;
        int32_t mode;
        uint8_t upright;
        bool enableRaw;  // OvkEEnableRawKinds first
        bool made;
        OvkZRect bounds;
    };
    const Case kCases[] = {
        {"photo.JpE", 0, 0, false, true, OvkZRect(0, 0, 40, 24)},
        {"photo.JpE", 0, 1, false, true, OvkZRect(0, 0, 24, 40)},  // turned upright by its orientation
        {"a.TiFf", 0, 0, false, true, OvkZRect(0, 0, 5, 4)},
        // A TIFF named .nef: the NEF reader cannot develop it, before and
        // after the switch goes off; the general loader, which goes by the
        // extension, does not read it either. The same for no extension.
        {"tiff.nef", 0, 0, false, false, OvkZRect()},
        {"tiff.nef", 0, 0, true, false, OvkZRect()},
        {"noext", 0, 0, false, false, OvkZRect()},
        {"a.bmp", 0, 0, false, true, OvkZRect(0, 0, 12, 9)},
        {"a.bmp", 0x700, 0, false, false, OvkZRect()},  // a preview never falls back
        {"missing.jpg", 0, 0, false, false, OvkZRect()},
    };
    for (const Case& c : kCases) {
        if (c.enableRaw) {
            ASSERT_EQ(OvkEEnableRawKinds(), kOvkOk);
        }
        std::unique_ptr<OvkEImageServerTccb> image = Read(folder.File(c.name), c.mode, c.upright);
        EXPECT_EQ(image != nullptr, c.made) << c.name;
        EXPECT_EQ(BoundsOf(image), c.bounds) << c.name;
    }
}

TEST(OvkESourceReaderFactory, RawSwitchesDecideWhoReadsANef)
{
    RawKindsOn restore;
    EXPECT_EQ(OvkEGetRawKind(3), 1);
    ASSERT_EQ(OvkEEnableRawKinds(), kOvkOk);
    EXPECT_EQ(OvkEGetRawKind(1), 1);
    for (int i = 2; i <= 8; ++i)
        EXPECT_EQ(OvkEGetRawKind(i), 0) << i;
    // With the switch off, a real NEF is not given to the NEF reader: the
    // loader cannot read it either, so there is no picture.
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("x.nef"), Bytes(64, 0)));
    EXPECT_EQ(Read(folder.File("x.nef")), nullptr);
}

TEST(OvkESourceReaderFactory, FallbackTurnsOnlyWhenAsked)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    // A palette TIFF is refused by the TIFF reader: the general loader reads
    // it, and its orientation 6 turns it only when asked.
    ASSERT_EQ(RunTool(folder, "convert -size 40x24 gradient:red-blue -depth 8 -type palette -compress none "
                              "-orient RightTop t.tif"),
              0);
    EXPECT_EQ(BoundsOf(Read(folder.File("t.tif"), 0, 0)), OvkZRect(0, 0, 40, 24));
    EXPECT_EQ(BoundsOf(Read(folder.File("t.tif"), 0, 1)), OvkZRect(0, 0, 24, 40));
}

TEST(OvkESourceReaderFactory, CancelledProgressSkipsTheFallback)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    LoaderInstalled loader;
    corvane_test::TempFolder folder;
    ASSERT_TRUE(SaveSmooth(folder, "a.bmp", 8, 8));
    struct Cancelled : OvkZProgress {
        bool IsCancelled() override { return true; }
    } cancelled;
    EXPECT_EQ(OvkESourceReaderFactory::Read(folder.File("a.bmp").c_str(), nullptr, 0, 0, -2, true, &cancelled, nullptr),
              nullptr);
    EXPECT_EQ(OvkESourceReaderFactory::Read(nullptr, nullptr, 0, 0, -2, true, nullptr, nullptr), nullptr);
}

}  // namespace ovke_source_reader_factory_test
}  // namespace
