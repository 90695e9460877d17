#ifndef CORVANE_PICTUREREADERS_H
#define CORVANE_PICTUREREADERS_H
// The picture readers and writers of the imaging library brought up as the
// application's imaging interface starts them, for test programs whose
// grids make real thumbnails. Start after OvkXTccbHost::Init and stop
// before OvkXTccbHost::Exit.
#include <memory>

#include "OvkBGIOAccessAll.h"
#include "OvkBDLLAccess.h"
#include "OvkNImageFileIO.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbHost.h"

namespace corvane_test {

class PictureReaders {
public:
    void Start()
    {
        devices.reset(new OvkBMDeviceAccess);
        readers.reset(new OvkBGIORAccessAllNoExifDLL);
        writers.reset(new OvkBGIOWAccessAllNoExifDLL);
        read.reset(new OvkNImageFileIORead(devices.get(), readers.get(), true));
        write.reset(new OvkNImageFileIOWrite(devices.get(), writers.get(), true));
        OvkXTccbHost::SetImageFileIO(read.get(), write.get());
        OvkNSetDefaultAccesses(readers.get(), writers.get(), devices.get());
    }
    void Stop()
    {
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);
    }
    // Frees the objects; after Stop and the host's exit.
    void Release()
    {
        read.reset();
        write.reset();
        readers.reset();
        writers.reset();
        devices.reset();
    }

private:
    std::unique_ptr<OvkBMDeviceAccess> devices;
    std::unique_ptr<OvkBGIORAccessAllNoExifDLL> readers;
    std::unique_ptr<OvkBGIOWAccessAllNoExifDLL> writers;
    std::unique_ptr<OvkNImageFileIORead> read;
    std::unique_ptr<OvkNImageFileIOWrite> write;
};

}  // namespace corvane_test

#endif
