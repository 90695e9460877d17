// The engine's start-up and shutdown. The values installed here are
// process-wide and read afterwards without a lock (see OvkEImageSettings.h
// for the software text, the profile slots and the default objects).
#include "OvkEStartup.h"

#include "OvkBDLLAccess.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBGIORDerive.h"
#include "OvkBHJYCbCr422Decoder.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReaderFactory.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornImageSettings.h"
#include "OvkETransformServer.h"
#include "OvkNImageFileIO.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbHost.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>
#include <string.h>

namespace {
namespace ovke_startup {

const int32_t kRealMemory = 52428800;    // 50 MiB
const uint32_t kSwapReserve = 10485760;  // 10 MiB of free disk
const uint32_t kPoolSizesMiB[3] = {512, 256, 128};

OvkZResult HostStart(int32_t budget, uint32_t swapLow, uint32_t swapHigh, const char* swapDirectory, int displayOption,
                     bool autoExpand, uint32_t poolBytes)
{
    return OvkXTccbHost::Init(budget, swapLow, swapHigh, swapDirectory, displayOption, autoExpand, poolBytes);
}

OvkEBufferStart g_bufferStart = HostStart;

// Kept from their first creation until the library goes: the catalogue and
// the codec layer keep pointers to them.
OvkBGIORAccess* g_readers = nullptr;
OvkBGIOWAccess* g_writers = nullptr;
OvkBMDeviceAccess* g_devices = nullptr;

// The image-file objects the engine made (owned).
OvkNImageFileIORead* g_fileRead = nullptr;
OvkNImageFileIOWrite* g_fileWrite = nullptr;

void DeleteImageFileObjects()
{
    if (g_fileRead != nullptr || g_fileWrite != nullptr) {
        // The host must not keep pointers to objects about to go.
        if (OvkXTccbHost::GetImageFileReader() == g_fileRead && OvkXTccbHost::GetImageFileWriter() == g_fileWrite)
            OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
    }
    delete g_fileRead;
    g_fileRead = nullptr;
    delete g_fileWrite;
    g_fileWrite = nullptr;
}

OvkZResult StartBuffers()
{
    OvkZResult r = -1;
    for (uint32_t mib : kPoolSizesMiB) {
        r = g_bufferStart(kRealMemory, kSwapReserve, 0, ".\\", 1, true, mib * 1048576u);
        if (r == kOvkOk)
            break;
    }
    if (r != kOvkOk)
        return r;
    if (g_readers == nullptr)
        g_readers = new (std::nothrow) OvkBGIORAccessAllNoExifDLL;
    if (g_writers == nullptr)
        g_writers = new (std::nothrow) OvkBGIOWAccessAllNoExifDLL;
    if (g_devices == nullptr)
        g_devices = new (std::nothrow) OvkBMDeviceAccess;
    static_cast<void>(OvkBGSetDefaultReaderAccess(g_readers));
    static_cast<void>(OvkBGSetDefaultWriterAccess(g_writers));
    static_cast<void>(OvkBGSetDefaultDeviceAccess(g_devices));
    OvkNSetDefaultAccesses(g_readers, g_writers, g_devices);

    DeleteImageFileObjects();
    if (g_readers == nullptr || g_writers == nullptr || g_devices == nullptr)
        return -1;
    g_fileRead = new (std::nothrow) OvkNImageFileIORead(g_devices, g_readers, true);
    g_fileWrite = new (std::nothrow) OvkNImageFileIOWrite(g_devices, g_writers, true);
    if (g_fileRead == nullptr || g_fileWrite == nullptr) {
        DeleteImageFileObjects();
        return -1;
    }
    OvkXTccbHost::SetImageFileIO(g_fileRead, g_fileWrite);
    return kOvkOk;
}

}  // namespace ovke_startup
}  // namespace

void OvkESetBufferStart(OvkEBufferStart start)
{
    using namespace ovke_startup;
    g_bufferStart = start != nullptr ? start : HostStart;
}

OvkZResult OvkELoadFileBytes(OvkZTypedBuffer<uint8_t>* buffer, const char* path)
{
    if (buffer == nullptr || path == nullptr)
        return -1;
    OvkZStorageFile file(path);
    if (file.Open(kOvkFileRead) != kOvkOk)
        return -1;
    OvkZResult r = -1;
    const int length = file.GetLength();
    if (length > 0 && buffer->SetSize(length, 1) != nullptr) {
        int count = length;
        r = file.Read(buffer->GetData(), &count) == kOvkOk && count == length ? kOvkOk : -1;
        if (r != kOvkOk)
            buffer->SetSize(0, 1);
    }
    static_cast<void>(file.Close());
    return r;
}

namespace {
namespace ovke_startup {

// The JPEG decoder's split gate: no split while the start's preparation of
// blocks runs.
bool BlocksPrepared()
{
    return OvkXTccbHost::WaitBlocksPrepared(0);
}

}  // namespace ovke_startup
}  // namespace

OvkZResult OvkEInitialize(const OvkEImageSettings* settingsTemplate, const OvkZTiffExif* metadataTemplate,
                          int32_t initBuffers, const char* const* iccPaths, int32_t iccCount)
{
    OvkZResult r = kOvkOk;
    if (static_cast<uint8_t>(initBuffers) != 0) {
        r = ovke_startup::StartBuffers();
        if (r != kOvkOk)
            return r;
    }
    OvkESetDefaultSettings(settingsTemplate != nullptr ? settingsTemplate->Clone()
                                                       : new (std::nothrow) OvkEImageSettings);
    OvkESetDefaultMetadata(metadataTemplate != nullptr ? metadataTemplate->Clone() : new (std::nothrow) OvkZTiffExif);
    for (int32_t i = 0; iccPaths != nullptr && i < iccCount && i < 3; ++i) {
        OvkZTypedBuffer<uint8_t>* slot = OvkEGetIccProfileSlot(i);
        if (slot == nullptr)
            break;
        if (iccPaths[i] == nullptr) {
            slot->SetSize(0, 1);
            continue;
        }
        // Loaded beside the slot, so that a file that cannot be read leaves
        // the slot as it was.
        OvkZTypedBuffer<uint8_t> bytes;
        if (OvkELoadFileBytes(&bytes, iccPaths[i]) != kOvkOk)
            break;
        if (slot->SetSize(bytes.GetCount(), 1) != nullptr)
            memcpy(slot->GetData(), bytes.GetData(), static_cast<size_t>(bytes.GetCount()));
    }
    // The JPEG decoder's helper thread, ready before the first picture; a
    // decode splits over it once the start's preparation of blocks is over
    // (the preparation's threads hold the other cores until then).
    OvkBHJYCbCr422Decoder::StartHelper();
    OvkBHJYCbCr422Decoder::SetSplitGate(&ovke_startup::BlocksPrepared);
    return r;
}

OvkZResult OvkETerminate()
{
    // The JPEG decoder's helper thread ends with the library.
    OvkBHJYCbCr422Decoder::SetSplitGate(nullptr);
    OvkBHJYCbCr422Decoder::StopHelper();
    const OvkZResult r = OvkXTccbHost::Exit();
    ovke_startup::DeleteImageFileObjects();
    OvkESetDefaultSettings(nullptr);
    OvkESetDefaultMetadata(nullptr);
    return r;
}

OvkZResult OvkETalvorn_Startup(int32_t initBuffers, const char* softwareText, const char* iccPath0,
                               const char* iccPath1, const char* iccPath2)
{
    if (softwareText != nullptr)
        OvkESetSoftwareName(softwareText);
    OvkETalvornImageSettings* settings = new (std::nothrow) OvkETalvornImageSettings;
    OvkZTiffExifTalvorn* metadata = new (std::nothrow) OvkZTiffExifTalvorn;
    const char* const paths[3] = {iccPath0, iccPath1, iccPath2};
    const OvkZResult r = OvkEInitialize(settings, metadata, initBuffers, paths, 3);
    delete settings;
    delete metadata;
    if (r == kOvkOk)
        static_cast<void>(OvkEEnableRawKinds());
    OvkESetMakerMode(1);
    // The program is linked against the maker's metadata library, which is
    // thus loaded with it: loaded here, its load (tens of milliseconds under
    // Wine) is not paid by the first picture opened (every JPEG open asks it
    // first whether the file is an LZW TIFF).
    static_cast<void>(OvkEGetTalExifLib());
    return r;
}

OvkZResult OvkETalvorn_Shutdown()
{
    return OvkETerminate();
}
