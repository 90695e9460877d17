// The application object of the thumbnail tests and their parent windows.
#include "ThumbTestSupport.h"

#include "../app/AppTestFolders.h"

#include <memory>

#include "OvkBGIOAccessAll.h"
#include "OvkBDLLAccess.h"
#include "OvkNImageFileIO.h"
#include "OvkNWholeImage.h"

ThumbTestApp g_app;

namespace {

using app_test::Folders;

const bool g_foldersReady = (Folders(), true);

// The image host with the picture readers, as the application's imaging
// interface starts them.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OvkXTccbHost::Init(64 << 20, 64 << 20, 0, swap.Path().c_str(), 0, true, 1u << 30), kOvkOk);
        devices.reset(new OvkBMDeviceAccess);
        readers.reset(new OvkBGIORAccessAllNoExifDLL);
        writers.reset(new OvkBGIOWAccessAllNoExifDLL);
        read.reset(new OvkNImageFileIORead(devices.get(), readers.get(), true));
        write.reset(new OvkNImageFileIOWrite(devices.get(), writers.get(), true));
        OvkXTccbHost::SetImageFileIO(read.get(), write.get());
        OvkNSetDefaultAccesses(readers.get(), writers.get(), devices.get());
    }
    void TearDown() override
    {
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);
        (void)OvkXTccbHost::Exit();
        read.reset();
        write.reset();
        readers.reset();
        writers.reset();
        devices.reset();
    }

    corvane_test::TempFolder swap;
    std::unique_ptr<OvkBMDeviceAccess> devices;
    std::unique_ptr<OvkBGIORAccessAllNoExifDLL> readers;
    std::unique_ptr<OvkBGIOWAccessAllNoExifDLL> writers;
    std::unique_ptr<OvkNImageFileIORead> read;
    std::unique_ptr<OvkNImageFileIOWrite> write;
};

::testing::Environment* const g_host = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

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
