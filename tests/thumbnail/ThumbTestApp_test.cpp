// The application object of the thumbnail tests and their parent windows.
#include "ThumbTestSupport.h"

#include "../app/AppTestFolders.h"

#include <memory>

#include "PictureReaders.h"

ThumbTestApp g_app;

namespace {
namespace thumb_test_app_test {

using app_test::Folders;

const bool g_foldersReady = (Folders(), true);

// The image host with the picture readers, as the application's imaging
// interface starts them.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OvkXTccbHost::Init(64 << 20, 64 << 20, 0, swap.Path().c_str(), 0, true, 1u << 30), kOvkOk);
        pictureIO.Start();
    }
    void TearDown() override
    {
        pictureIO.Stop();
        (void)OvkXTccbHost::Exit();
        pictureIO.Release();
    }

    corvane_test::TempFolder swap;
    corvane_test::PictureReaders pictureIO;
};

::testing::Environment* const g_host = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace thumb_test_app_test
}  // namespace

ThumbTestApp& TestApp()
{
    return g_app;
}

HWND MakeParentWindow(int width, int height)
{
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExA(0, "STATIC", "grid parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}
