// A grid shown on a folder of a camera's and a scanner's files: a JPEG, a
// plain and an LZW-compressed TIFF and the maker's raw file each get a
// thumbnail of their own picture, none is marked unreadable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/readers/RawReaderTestSupport.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkNFileData.h"
#include "OvkZTccb.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_worker_camera_files_test {

struct CameraFileCase {
    const char* name;
    uint32_t colour;  // 0xRRGGBB the picture is filled with
};

const CameraFileCase kCameraFiles[] = {
    {"DSC_0001.JPG", 0xC04020},
    {"scan_plain.tif", 0x808020},
    {"scan_lzw.tif", 0x2040C0},
    {"RAW_0001.trf", 0x208080},
};

std::string HexColour(uint32_t colour)
{
    char text[16];
    snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour));
    return text;
}

// Makes the files with ImageMagick; the raw file is a mosaic carrying a
// preview JPEG of its colour, as a camera writes it.
bool MakeCameraFiles(const corvane_test::TempFolder& folder)
{
    const std::string unix = corvane_test::UnixPath(folder.Path());
    std::string command = "cd '" + unix + "'";
    command += " && convert -size 320x240 xc:'" + HexColour(kCameraFiles[0].colour) + "' -quality 90 " +
               kCameraFiles[0].name;
    command += " && convert -size 320x240 xc:'" + HexColour(kCameraFiles[1].colour) +
               "' -type TrueColor -compress None " + kCameraFiles[1].name;
    command += " && convert -size 320x240 xc:'" + HexColour(kCameraFiles[2].colour) +
               "' -type TrueColor -compress LZW " + kCameraFiles[2].name;
    command += " && convert -size 160x120 xc:'" + HexColour(kCameraFiles[3].colour) + "' -quality 90 preview.jpg";
    if (corvane_test::RunHostCommand(command) != 0)
        return false;
    raw_reader_test::TrfPlan plan;
    plan.width = 640;
    plan.height = 480;
    plan.model = "TALVORN R1";
    if (!corvane_test::ReadWholeFile(folder.File("preview.jpg"), &plan.preview) || plan.preview.empty())
        return false;
    DeleteFileA(folder.File("preview.jpg").c_str());
    return corvane_test::WriteWholeFile(folder.File(kCameraFiles[3].name), raw_reader_test::TrfFile(plan));
}

// The thumbnail's middle pixel as 0xRRGGBB.
uint32_t MiddleColour(OvkZTccb* thumbnail)
{
    const OvkZRect r = thumbnail->GetRect();
    uint32_t pixel = 0;
    const OvkZRect middle(r.left + r.Width() / 2, r.top + r.Height() / 2, r.left + r.Width() / 2 + 1,
                          r.top + r.Height() / 2 + 1);
    if (thumbnail->ReadRect(middle, OvkZRect(0, 0, 1, 1), &pixel, OvkZArraySize(1, 1)) != 0)
        return 0xFFFFFFFF;
    return pixel & 0xFFFFFF;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

}  // namespace cbct_thumb_worker_camera_files_test
}  // namespace

namespace {
namespace cbct_thumb_worker_camera_files_test {

// Shows the folder of the camera files in a grid and checks the thumbnails
// of the files named (the others are listed too, but not judged).
void ExpectThumbnails(const corvane_test::TempFolder& folder, const std::vector<std::string>& judged)
{
    ASSERT_TRUE(MakeCameraFiles(folder));
    GridInWindow g(800, 600, 0);
    g.grid.SetFolderInfo(folder.Path().c_str(), 0);
    const int count = static_cast<int>(sizeof kCameraFiles / sizeof kCameraFiles[0]);
    ASSERT_EQ(g.grid.GetFileCount(), count);
    // Every record ends done or failed; wait for that, not for a time.
    const DWORD until = GetTickCount() + 30000;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g.grid.LockList();
        int ended = 0;
        for (int i = 0; i < count; ++i) {
            const int state = g.grid.GetFileData(i)->m_nState;
            ended += state == kOvkNStateDone || state == kOvkNStateFailed ? 1 : 0;
        }
        g.grid.UnlockList();
        if (ended == count || GetTickCount() > until)
            break;
        Sleep(5);
    }
    g.grid.LockList();
    for (int i = 0; i < count; ++i) {
        const OvkNFileData* record = g.grid.GetFileData(i);
        const CameraFileCase* expected = nullptr;
        for (const CameraFileCase& c : kCameraFiles)
            if (record->m_strName.CompareNoCase(c.name) == 0)
                expected = &c;
        // No assertion returns here: the list stays locked until the end.
        EXPECT_NE(expected, nullptr) << static_cast<const char*>(record->m_strPath);
        if (expected == nullptr)
            continue;
        bool judge = false;
        for (const std::string& name : judged)
            judge = judge || name == expected->name;
        if (!judge)
            continue;
        EXPECT_EQ(record->m_nIsImage, 1) << expected->name;
        EXPECT_EQ(record->m_nState, kOvkNStateDone) << expected->name;
        EXPECT_NE(record->m_pThumbnail, nullptr) << expected->name;
        if (record->m_pThumbnail == nullptr)
            continue;
        const uint32_t middle = MiddleColour(record->m_pThumbnail);
        EXPECT_TRUE(Near(middle, expected->colour))
            << expected->name << ": " << HexColour(middle) << " for " << HexColour(expected->colour);
    }
    g.grid.UnlockList();
}

}  // namespace cbct_thumb_worker_camera_files_test
}  // namespace

TEST_F(ThumbSectionFixture, JpegAndPlainTiffOfAFolderGetThumbnails)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    cbct_thumb_worker_camera_files_test::ExpectThumbnails(folder, {"DSC_0001.JPG", "scan_plain.tif"});
}

// The LZW TIFF (which the engine's read refuses) comes through the general
// loader; the raw file is taken by the engine's raw reader.
TEST_F(ThumbSectionFixture, LzwTiffAndRawFileOfAFolderGetThumbnails)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    cbct_thumb_worker_camera_files_test::ExpectThumbnails(folder, {"scan_lzw.tif", "RAW_0001.trf"});
}
