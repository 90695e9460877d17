// Intel JPEG decoder: without ijl11.dll, with one that lacks ijlRead, and
// with the test stand-in that decodes through libjpeg (its rows must equal
// the libjpeg glue's). One test walks the three in order, because the
// binding is made once per process and kept.
#include "OvkBGCodecIntel.h"
#include "OvkBGCodecRegistry.h"

#include "JpegGlueTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace {

using namespace jpeg_glue_test;
namespace ovkbg_djpg_intel_test {

typedef int (*BandTopsFn)(int*, int);

std::string StandInFolder(const char* variant)
{
    std::string folder = corvane_test::BuildFolder() + "/tests/ijl/" + variant;
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    return folder;
}

std::vector<int> BandTops()
{
    HMODULE module = GetModuleHandleA("ijl11.dll");
    if (!module)
        return {};
    BandTopsFn fn = reinterpret_cast<BandTopsFn>(reinterpret_cast<void*>(GetProcAddress(module, "ijlStandInBandTops")));
    if (!fn)
        return {};
    int tops[64];
    const int n = fn(tops, 64);
    return std::vector<int>(tops, tops + n);
}

// Points the DLL search at a folder for the life of the object.
struct DllFolder {
    explicit DllFolder(const std::string& folder) { SetDllDirectoryA(folder.c_str()); }
    ~DllFolder() { SetDllDirectoryA(nullptr); }
};

std::vector<uint8_t> SampleJpeg(int width, int height, std::vector<uint8_t>* decoded, int* rowBytes)
{
    int sourceRowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(width, height, 24, &sourceRowBytes);
    std::vector<uint8_t> jpeg = Compress(rows, width, height, 24, 90);
    const GlueDecode d = Decompress(jpeg);
    *decoded = d.rows;
    *rowBytes = d.rowBytes;
    return jpeg;
}

}  // namespace ovkbg_djpg_intel_test
}  // namespace

TEST(OvkBGDjpgIntel, AbsentIncompleteAndPresentLibrary)
{
    using namespace ovkbg_djpg_intel_test;
    std::vector<uint8_t> expected;
    int rowBytes = 0;
    const std::vector<uint8_t> jpeg = SampleJpeg(45, 100, &expected, &rowBytes);
    ASSERT_FALSE(jpeg.empty());
    corvane_test::TempFolder folder;
    const std::string path = folder.File("photo.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, jpeg));

    if (IntelJpegLibrary::IsBound())
        GTEST_SKIP() << "the library was bound before this test";

    // No library: construction succeeds, Open answers 1012, nothing is a JPEG.
    {
        OvkBGDjpgIntel d(jpeg.data(), static_cast<unsigned int>(jpeg.size()), nullptr);
        EXPECT_EQ(d.Open(), kOvkBGLibraryFailure);
        EXPECT_FALSE(d.IsFormat());
        EXPECT_FALSE(d.IsOpen());
        OvkBGDecodeNoExifDLL registry;
        EXPECT_EQ(registry.Open(path.c_str(), kOvkBGDecJpgIntel), kOvkBGLibraryFailure);
        EXPECT_EQ(registry.Open(path.c_str(), 0), kOvkBGLibraryFailure);  // found by extension
        // Neither the library nor a source: the library is what is missing.
        OvkBGDjpgIntel none(nullptr, 0, nullptr);
        EXPECT_EQ(none.Open(), kOvkBGLibraryFailure);
        // Ending a read that never began is "not reading", open or not.
        EXPECT_EQ(none.EndRead(), kOvkBGNotReading);
    }
    // A library without ijlRead is let go again and counts as missing.
    {
        DllFolder dll(StandInFolder("noread"));
        OvkBGDjpgIntel d(jpeg.data(), static_cast<unsigned int>(jpeg.size()), nullptr);
        EXPECT_EQ(d.Open(), kOvkBGLibraryFailure);
        EXPECT_FALSE(IntelJpegLibrary::IsBound());
        EXPECT_EQ(GetModuleHandleA("ijl11.dll"), nullptr);
    }
    DllFolder dll(StandInFolder("whole"));
    {
        OvkBGDjpgIntel d(jpeg.data(), static_cast<unsigned int>(jpeg.size()), nullptr);
        ASSERT_TRUE(IntelJpegLibrary::IsBound());
        EXPECT_TRUE(d.IsFormat());  // parameters asked for as for a file
        ASSERT_EQ(d.Open(), 0);
        int w = 0, h = 0, r = 0, bits = 0;
        ASSERT_EQ(d.GetImageInfo(&w, &h, &r, &bits, nullptr, 0, 0), 0);
        EXPECT_EQ(w, 45);
        EXPECT_EQ(h, 100);
        EXPECT_EQ(r, 136);
        EXPECT_EQ(bits, 24);
        ASSERT_EQ(r, rowBytes);
        BandTops();
        ASSERT_EQ(d.BeginRead(0, 0), 0);
        std::vector<uint8_t> rows(static_cast<size_t>(r) * h);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(d.ReadLine(&rows[static_cast<size_t>(y) * r]), 0) << y;
        EXPECT_EQ(rows, expected);
        std::vector<uint8_t> row(static_cast<size_t>(r));
        EXPECT_EQ(d.ReadLine(row.data()), kOvkBGPastLastRow);
        EXPECT_EQ(BandTops(), (std::vector<int>{0, 32, 64, 96}));

        // Back to row 0: the band is decoded again and the row is right.
        EXPECT_EQ(d.SetLine(0), 0);
        ASSERT_EQ(d.ReadLine(row.data()), 0);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin()));
        EXPECT_EQ(BandTops(), std::vector<int>{0});
        // Another row: its band starts there.
        EXPECT_EQ(d.SetLine(70), 0);
        ASSERT_EQ(d.ReadLine(row.data()), 0);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + 70 * r));
        EXPECT_EQ(d.SetLine(100), kOvkBGBadArgument);
        EXPECT_EQ(d.SetLine(-1), kOvkBGBadArgument);
        EXPECT_EQ(d.EndRead(), 0);
        EXPECT_EQ(d.EndRead(), kOvkBGNotReading);
        EXPECT_EQ(d.Close(), 0);
        EXPECT_EQ(d.Close(), kOvkBGNotOpen);
        EXPECT_EQ(d.EndRead(), kOvkBGNotReading);
        // With the library, a decoder without a source has none to read.
        OvkBGDjpgIntel none(nullptr, 0, nullptr);
        EXPECT_EQ(none.Open(), kOvkBGNoSource);
    }
    // By path, and through the registry (whole file in memory).
    {
        OvkBGDjpgIntel d(nullptr, 0, path.c_str());
        ASSERT_EQ(d.Open(), 0);
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        ASSERT_EQ(d.BeginRead(0, -1), 0);
        ASSERT_EQ(d.ReadLine(row.data()), 0);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin()));
        EXPECT_EQ(d.Close(), 0);

        OvkBGDecodeNoExifDLL registry;
        ASSERT_EQ(registry.Open(path.c_str(), 0), 0);
        EXPECT_EQ(registry.GetCode(), kOvkBGDecJpgIntel);
        ASSERT_EQ(registry.BeginRead(0, 0), 0);
        for (int y = 0; y < 100; ++y) {
            ASSERT_EQ(registry.ReadLine(row.data()), 0);
            ASSERT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + static_cast<size_t>(y) * rowBytes)) << y;
        }
        EXPECT_EQ(registry.Close(), 0);
        // A JPEG under another name is found by its content.
        const std::string other = folder.File("photo.dat");
        ASSERT_TRUE(corvane_test::WriteWholeFile(other, jpeg));
        ASSERT_EQ(registry.Open(other.c_str(), 0), 0);
        EXPECT_EQ(registry.GetCode(), kOvkBGDecJpgIntel);
        EXPECT_EQ(registry.Close(), 0);
    }
    // Damaged data: the library's failure is 1012, never a crash.
    {
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 20);
        OvkBGDjpgIntel d(cut.data(), static_cast<unsigned int>(cut.size()), nullptr);
        EXPECT_EQ(d.Open(), kOvkBGLibraryFailure);
        EXPECT_FALSE(d.IsFormat());
    }
}

TEST(OvkBGDjpgIntel, NameAttributesAndArguments)
{
    OvkBGDjpgIntel d(nullptr, 0, nullptr);
    int count = 0;
    EXPECT_EQ(d.GetAttribute(kOvkBGCodecExtensionCount, &count, 0, 0, 0), 0);
    EXPECT_EQ(count, 2);
    char text[64];
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecExtension, text, 1, 0, 0), 0);
    EXPECT_STREQ(text, "jpeg");
    ASSERT_EQ(d.GetAttribute(kOvkBGCodecFilterText, text, 0, 0, 0), 0);
    EXPECT_STREQ(text, "JPEG [*.jpg]");
    EXPECT_EQ(d.GetAttribute(kOvkBGCodecExtension, text, 2, 0, 0), kOvkBGBadArgument);
    EXPECT_EQ(d.GetAttribute(kOvkBGCodecExtension, nullptr, 0, 0, 0), kOvkBGBadArgument);
    EXPECT_EQ(d.GetAttribute(9, text, 0, 0, 0), kOvkBGBadArgument);
    EXPECT_EQ(d.Open(), kOvkBGNoSource);
    EXPECT_FALSE(d.UsesFio());
    EXPECT_TRUE(d.NeedsFileImage());
    EXPECT_EQ(d.BeginRead(0, 0), kOvkBGNotOpen);
    EXPECT_EQ(d.GetLine(), 0);
}
