// Small engine services: the progress forwarder, the in-place orientation
// write, the JPEG kind query, the output ICC method, metadata objects by
// maker kind and the buffer services over the catalogue's image files and
// the JPEG codec.
#include "OvkEServices.h"

#include <memory>
#include <new>

#include "OvkBHJPEGDecoder.h"
#include "OvkBHJpegTools.h"
#include "OvkEImageServer.h"
#include "OvkXTccbFile.h"
#include "OvkZMemVirtual.h"
#include "OvkZObjRef.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovke_services {

int32_t g_outputIccMethod = 1;  // written at start-up or by the entry, read without a lock

// Closes the file stream on every path.
struct OpenedFile {
    explicit OpenedFile(const char* path) : file(path) { }
    ~OpenedFile()
    {
        if (file.IsOpen())
            (void)file.Close();
    }
    OvkZStorageFile file;
};

}  // namespace ovke_services
}  // namespace

// ---------------------------------------------------------------- progress

bool OvkEProgressCallback::IsCancelled()
{
    if (m_callback == nullptr)
        return OvkZProgress::IsCancelled();
    return m_callback(100, m_percent, m_userData, m_message) == 0;
}

void OvkEProgressCallback::SetCallback(OvkEProgressFunc callback, void* userData, const char* message)
{
    m_callback = callback;
    m_userData = userData;
    if (message != nullptr)
        m_message = message;
}

// ---------------------------------------------------------------- files

OvkZResult OvkEWriteOrientation(const char* path, int32_t angle, uint8_t compose, uint8_t mirror)
{
    if (path == nullptr)
        return -1;
    int32_t code = 0;
    switch (angle) {
    case 0:
        code = mirror ? 2 : 1;
        break;
    case 90:
        code = mirror ? 7 : 6;
        break;
    case 180:
        code = mirror ? 4 : 3;
        break;
    case 270:
        code = mirror ? 5 : 8;
        break;
    default:
        return -1;
    }
    ovke_services::OpenedFile open(path);
    if (open.file.Open(kOvkFileReadWrite) != kOvkOk)
        return -1;
    OvkZTiffExif metadata;
    if (metadata.Read(&open.file) != kOvkOk)
        return -1;
    return metadata.UpdateOrientation(&open.file, code, compose);
}

OvkZResult OvkEGetJpegKind(const char* path, int32_t* colourSpace, int32_t* frameMarker)
{
    return OvkEGetJpegFrame(path, colourSpace, frameMarker, nullptr, nullptr);
}

OvkZResult OvkEGetJpegFrame(const char* path, int32_t* colourSpace, int32_t* frameMarker, int32_t* width,
                            int32_t* height)
{
    if (colourSpace != nullptr)
        *colourSpace = 0;
    if (frameMarker != nullptr)
        *frameMarker = 0;
    if (width != nullptr)
        *width = 0;
    if (height != nullptr)
        *height = 0;
    if (path == nullptr)
        return -1;
    ovke_services::OpenedFile open(path);
    if (open.file.Open(kOvkFileRead) != kOvkOk)
        return 0;
    OvkBHJpegReadStorage reader;
    OvkBHJHeaderInfo header;
    if (!reader.Open(&open.file) || !reader.ReadHeader(&header, false))
        return 0;
    if (colourSpace != nullptr && header.colourKind >= 1 && header.colourKind <= 4)
        *colourSpace = header.colourKind;
    const int32_t m = header.frameMarker;
    if (frameMarker != nullptr && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
        *frameMarker = m;
    if (width != nullptr)
        *width = header.width;
    if (height != nullptr)
        *height = header.height;
    return 0;
}

void OvkESetOutputIccMethod(int32_t value)
{
    using namespace ovke_services;
    g_outputIccMethod = value;
}

int32_t OvkEGetOutputIccMethod()
{
    using namespace ovke_services;
    return g_outputIccMethod;
}

OvkZResult OvkECreateMetadata(OvkZObjRef* holder, int32_t kind)
{
    if (holder == nullptr)
        return -1;
    OvkZTiffExif* made = nullptr;
    if (kind >= 200 && kind <= 203)
        made = new (std::nothrow) OvkZTiffExifCanon;
    else if (kind >= 210 && kind <= 212)
        made = new (std::nothrow) OvkZTiffExifNikon;
    else if (kind >= 220 && kind <= 222)
        made = new (std::nothrow) OvkZTiffExifTalvorn;
    else if (kind >= 230 && kind <= 232)
        made = new (std::nothrow) OvkZTiffExifMinolta;
    else if (kind >= 240 && kind <= 242)
        made = new (std::nothrow) OvkZTiffExifPentax;
    else if (kind >= 250 && kind <= 252)
        made = new (std::nothrow) OvkZTiffExifFuji;
    else
        made = new (std::nothrow) OvkZTiffExif;
    if (made == nullptr)
        return -1;
    holder->AddRef(made);
    return kOvkOk;
}

// ---------------------------------------------------------------- buffers

OvkZTccb* OvkELoadFileBuffer(const char* path)
{
    // 4-byte pixels, no fill, raw pixels opaque, the full picture.
    return path != nullptr ? OvkXLoadTccbFile(path, 1, 511, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr) : nullptr;
}

OvkZResult OvkESaveFileBuffer(OvkZTccb* buffer, const char* path)
{
    if (buffer == nullptr || path == nullptr)
        return -1;
    return OvkXSaveTccbFile(buffer, path, nullptr, -1, nullptr);
}

OvkZTccb* OvkEReadJpegBuffer(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // One opening of the file (mapped) serves the header and the decode.
    // The full-size path is the codec's fast decoder straight into the
    // buffer's tiles (span 8, scale 1, no forcing): a baseline frame, or a
    // lossless one; it refuses a progressive frame and data that end early,
    // and the engine's reading then takes the maker's JPEG reader.
    OvkBHJpegRead reader;
    OvkBHJHeaderInfo header;
    if (!reader.Open(path) || !reader.ReadHeader(&header, false) || header.colourKind != kOvkBHJColourYCbCr)
        return nullptr;
    // A frame the buffer system cannot hold is refused here, before the
    // buffer and the decode: a few kilobytes of file may declare 65535 x
    // 65535, whose decode would run through every missing row.
    if (!OvkEPictureFits(header.width, header.height))
        return nullptr;
    reader.Rewind();
    OvkZTccb* buffer = OvkECreateBuffer(4);
    if (buffer == nullptr)
        return nullptr;
    if (!reader.DecodeToTarget(8, nullptr, buffer, 1, false))
        OvkEFreeBuffer(buffer);
    return buffer;
}

OvkZTccb* OvkECreateBuffer(int32_t pixelSize)
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    return section != nullptr ? section->CreateTccb(pixelSize, nullptr, 0) : nullptr;
}

bool OvkEPictureFits(int64_t width, int64_t height)
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    const OvkZMemVirtual* vm = section != nullptr ? section->GetVirtualMemory() : nullptr;
    if (vm == nullptr || width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    return bytes <= static_cast<uint64_t>(vm->GetMaximum()) * OvkZTccb::kTileBytes;
}

OvkZResult OvkEMakeJpegThumbnail(OvkZTccb* buffer, OvkZTypedBuffer<uint8_t>* out, const OvkBHJSize* box, int32_t budget)
{
    OvkZResult r = OvkBHJpegTools::MakeThumbnailBlock(buffer, out, 0, box, budget, 61, 90, true, false);
    if (r != kOvkOk)
        r = OvkBHJpegTools::MakeThumbnailBlock(buffer, out, 0, box, budget, 1, 60, true, false);
    return r;
}
