#ifndef CORVANE_CBCT_OVKINTERFACE_H
#define CORVANE_CBCT_OVKINTERFACE_H
// The framework's link to the imaging library: Init brings up the buffer
// system and its display, the format layer's and the catalogue's default
// accesses, the image-file adapters, the thumbnail cache (group files off)
// and the engine in one fixed order; Exit shuts them down.
#include "afx.h"

class OvkBMDeviceAccess;
class OvkBGIORAccess;
class OvkBGIOWAccess;
class OvkNImageFileIORead;
class OvkNImageFileIOWrite;

class CBCT_OvkInterface {
public:
    // Free bytes needed on the program folder's drive.
    static const ULONGLONG kRequiredFreeSpace = 52428800ULL;

    CBCT_OvkInterface() = default;
    virtual ~CBCT_OvkInterface();
    CBCT_OvkInterface(const CBCT_OvkInterface&) = delete;
    CBCT_OvkInterface& operator=(const CBCT_OvkInterface&) = delete;

    // 1 when the imaging library is ready, 0 when start-up must end (with
    // text 40033 when the program's drive has less than 50 MiB free or the
    // swap file finds no room, 40039 when the temporary folder takes no swap
    // file).
    int Init();
    // Shuts the buffer system down, then the engine when Init started it; 1.
    int Exit();

    // Test seam: the free space the check sees (null: the system's answer).
    typedef BOOL (*FreeSpaceProbe)(const char* folder, ULARGE_INTEGER* available);
    static void SetFreeSpaceProbeForTest(FreeSpaceProbe probe);
    // The free-space check alone: 1 enough, 0 too little (message shown),
    // -1 when the free space cannot be asked.
    int CheckFreeSpace();

    OvkBMDeviceAccess* m_pDeviceAccess = nullptr;
    OvkBGIORAccess* m_pReaderAccess = nullptr;
    OvkBGIOWAccess* m_pWriterAccess = nullptr;
    OvkNImageFileIORead* m_pReadIO = nullptr;
    OvkNImageFileIOWrite* m_pWriteIO = nullptr;

private:
    // Closes the splash and shows the text, captioned with the product title.
    static void ShowStartFailure(UINT text);

    bool m_bBufferStarted = false;
    bool m_bEngineStarted = false;
};

#endif
