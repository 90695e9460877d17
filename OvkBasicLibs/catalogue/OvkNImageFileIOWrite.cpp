// The core's image-file writer over the format layer's writer access.
#include "OvkNImageFileIO.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <new>

#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBMPathName.h"
#include "OvkZString.h"

namespace {
namespace ovkn_image_file_io_write {

// Case counts here, unlike in Open: "jpg" and "jpeg" pass, while "JPG" and a null pointer do not,
// and OpenStream then answers kOvkZErrImageFileRefused.
bool IsJpegTargetExtension(const char* extension)
{
    return extension != nullptr && (strcmp(extension, "jpg") == 0 || strcmp(extension, "jpeg") == 0);
}

// The transparent colour of GIF files: blue 254, green 255, red 255.
const uint8_t kTransparent[4] = {254, 255, 255, 255};

}  // namespace ovkn_image_file_io_write
}  // namespace

// The expected order is one of the opening calls, BeginWriteLayer, WriteLine once per row,
// EndWriteLayer and Close. The destructor leaves the two accesses alone, so they must outlive this
// object and the instances made from it. A prototype refuses to open anything and serves to create
// instances.
OvkNImageFileIOWrite::OvkNImageFileIOWrite(OvkBMDeviceAccess* devices, OvkBGIOWAccess* writers, bool prototype)
    : m_prototype(prototype ? 1 : 0), m_devices(devices), m_writers(writers)
{ }

OvkNImageFileIOWrite::~OvkNImageFileIOWrite()
{
    // Close comes before the frees because the writer may still need m_adapter to finish the file,
    // and because Close trims m_memory and gives a stream writer back to m_jpegWriters. An
    // exception must not leave a destructor.
    try {
        if (m_writer != nullptr)
            (void)Close();
    } catch (...) {
    }
    delete m_path;
    free(m_row);
    free(m_transparent);
    delete m_adapter;
    delete m_memory;
    delete m_jpegWriters;
}

OvkZImageFileIOLayerInfo* OvkNImageFileIOWrite::CreateLayerInfo()
{
    return new (std::nothrow) OvkNImageFileIOLayerInfo();
}

void OvkNImageFileIOWrite::DeleteLayerInfo(OvkZImageFileIOLayerInfo* info)
{
    delete info;
}

// The new instance shares the accesses of this one, but is made with prototype false and so can
// open files. The result is null when memory runs out.
OvkZImageFileIOWrite* OvkNImageFileIOWrite::CreateInstance()
{
    return new (std::nothrow) OvkNImageFileIOWrite(m_devices, m_writers, false);
}

void OvkNImageFileIOWrite::DeleteInstance(OvkZImageFileIOWrite* instance)
{
    delete instance;
}

// Also serves a half-done open, where a device was taken but no writer came, so either pointer may
// be null.
void OvkNImageFileIOWrite::ReleaseWriter()
{
    if (m_writer != nullptr) {
        // A writer must go back to the access that made it: m_jpegWriters for a stream, m_writers
        // for a path. m_streamWriter tells which, so it is reset only after this choice.
        if (m_streamWriter && m_jpegWriters != nullptr)
            (void)m_jpegWriters->ReleaseWriter(m_writer);
        else if (m_writers != nullptr)
            (void)m_writers->ReleaseWriter(m_writer);
    }
    // The device goes back after the writer, which was handed it in BeginWriteLayer.
    if (m_device != nullptr && m_devices != nullptr)
        (void)m_devices->ReleaseDevice(m_device);
    m_writer = nullptr;
    m_device = nullptr;
    m_streamWriter = false;
}

OvkZResult OvkNImageFileIOWrite::Open(const char* path)
{
    if (m_prototype || path == nullptr || m_devices == nullptr || m_writers == nullptr)
        return kOvkZErrImageFileFailed;
    try {
        // A picture still open is finished first. CloseStream then drops any earlier memory
        // result, so GetMemoryData gives null once a path has been opened.
        if (m_writer != nullptr)
            (void)Close();
        (void)CloseStream();
        if (m_path == nullptr)
            m_path = new (std::nothrow) OvkBMPathName();
        if (m_path == nullptr)
            return kOvkZErrImageFileFailed;
        m_path->SetPath(path);
        m_device = m_devices->GetDeviceForPath(m_path);
        // A writer is asked for only when there is a device; if none is found, ReleaseWriter hands
        // the device back.
        m_writer = m_device != nullptr ? m_writers->GetWriterForPath(m_path) : nullptr;
        if (m_writer == nullptr) {
            ReleaseWriter();
            return kOvkZErrImageFileFailed;
        }
        const OvkZString extension = OvkZPath::GetFileExt(OvkZString(path), false);
        // The kind steers the later pixels: PSD rows get 32 bits, GIF rows get the transparent
        // colour treatment in WriteLine, and other files get plain 24 bits.
        m_kind = extension.CompareNoCase("gif") == 0   ? kKindGif
                 : extension.CompareNoCase("psd") == 0 ? kKindPsd
                                                       : kKindOther;
        return kOvkOk;
    } catch (...) {
        return kOvkZErrImageFileFailed;
    }
}

OvkZResult OvkNImageFileIOWrite::OpenStream(OvkZImageFileFIO* stream, const char* extension)
{
    if (m_prototype || m_devices == nullptr || stream == nullptr)
        return kOvkZErrImageFileFailed;
    if (!ovkn_image_file_io_write::IsJpegTargetExtension(extension))
        return kOvkZErrImageFileRefused;
    try {
        if (m_writer != nullptr)
            (void)Close();
        m_device = m_devices->CreateDevice(0);
        if (m_device == nullptr)
            return kOvkZErrImageFileFailed;
        if (m_jpegWriters == nullptr)
            m_jpegWriters = new (std::nothrow) OvkBGIOWAccess_JpegNoDLL();
        m_writer = m_jpegWriters != nullptr ? m_jpegWriters->CreateWriter(0) : nullptr;
        m_streamWriter = m_writer != nullptr;
        if (m_writer == nullptr) {
            ReleaseWriter();
            return kOvkZErrImageFileFailed;
        }
        // The old adapter is replaced only after Close above has let go of the writer that used
        // it.
        delete m_adapter;
        m_adapter = new (std::nothrow) OvkNImageFileIOCam3FIOWrite(stream);
        if (m_adapter == nullptr) {
            ReleaseWriter();
            return kOvkZErrImageFileFailed;
        }
        m_kind = kKindOther;
        return kOvkOk;
    } catch (...) {
        return kOvkZErrImageFileFailed;
    }
}

// The memory stream is owned here. Its bytes stay readable through GetMemoryData after Close,
// until CloseStream or another open drops the adapter.
OvkZResult OvkNImageFileIOWrite::OpenMemory(const char* extension)
{
    if (m_prototype)
        return kOvkZErrImageFileFailed;
    delete m_adapter;
    m_adapter = nullptr;
    delete m_memory;
    m_memory = new (std::nothrow) OvkNImageFileFIOMem();
    if (m_memory == nullptr)
        return kOvkErrNoMemory;
    return OpenStream(m_memory, extension);
}

OvkZResult OvkNImageFileIOWrite::BeginWriteLayer(const OvkZImageFileIOLayerInfo* info, int32_t sourceBits)
{
    using namespace ovkn_image_file_io_write;
    if (m_writer == nullptr || info == nullptr || (sourceBits != 24 && sourceBits != 32))
        return kOvkZErrImageFileFailed;
    OvkZResult last = kOvkZErrImageFileRefused;
    try {
        int32_t width = 0, height = 0;
        last = info->GetImageSize(&width, &height, -1);
        if (last != kOvkOk)
            return last;
        if (width < 1 || height < 1)
            return last = kOvkZErrImageFileFailed;
        last = m_writer->SetDevice(m_device);
        if (last != kOvkOk)
            return last;
        if (m_streamWriter) {
            last = m_adapter != nullptr ? m_writer->OpenStream(m_adapter) : kOvkZErrImageFileFailed;
            // The first size is a quarter of a byte per pixel plus 1024: 4000 by 3000 pixels give
            // 3001024. The product is taken in 64 bits and held at 0x7FFFFFFF, so a huge picture
            // cannot overflow the 32-bit size.
            const int64_t hint = static_cast<int64_t>(width) * height / 4 + 1024;
            if (m_adapter != nullptr)
                m_adapter->SetInitialSize(hint < 0x7FFFFFFF ? static_cast<int32_t>(hint) : 0x7FFFFFFF);
        } else {
            last = m_writer->Open(m_path, nullptr, 0);
        }
        if (last != kOvkOk)
            return last;
        m_sourceBits = sourceBits;
        last = m_writer->SetImageCount(1);
        if (last == kOvkOk)
            last = m_writer->BeginImage(0);
        if (last != kOvkOk)
            return last;
        // The layer info is only borrowed: it is not deleted here, and Close clears the pointer.
        m_layer = info;
        m_width = width;
        m_outputBits = m_kind == kKindPsd ? 32 : 24;

        OvkBGAttrValue value;
        // The extra data 1, 2 and 4 are optional. One that is absent or cannot be read is passed
        // over, whereas an attribute the writer refuses ends the call with the writer's code.
        if (info->GetExtraDataSize(1) >= 1) {
            uint8_t flag = 0;
            if (info->GetExtraData(1, &flag) == kOvkOk && value.SetUChar(flag, kOvkNAttrWriterFlag) == kOvkOk) {
                last = m_writer->SetAttribute(kOvkNAttrWriterFlag, &value);
                if (last != kOvkOk)
                    return last;
            }
        }
        if (info->GetExtraDataSize(2) == 4) {
            int32_t quality = 0;
            if (info->GetExtraData(2, &quality) == kOvkOk && value.SetLong(quality, kOvkNAttrWriterQuality) == kOvkOk) {
                last = m_writer->SetAttribute(kOvkNAttrWriterQuality, &value);
                if (last != kOvkOk)
                    return last;
            }
        }
        // The colour of an earlier layer must go, since WriteLine takes a non-null m_transparent
        // as the sign to treat GIF pixels.
        free(m_transparent);
        m_transparent = nullptr;
        int32_t transparent = 0;
        if (info->GetExtraDataSize(4) == 4 && info->GetExtraData(4, &transparent) == kOvkOk && transparent != 0) {
            m_transparent = static_cast<uint8_t*>(malloc(4));
            if (m_transparent == nullptr)
                return last = kOvkErrNoMemory;
            memcpy(m_transparent, kTransparent, 4);
            if (value.Set(kOvkNAttrTransparent, 4, m_transparent) == kOvkOk) {
                last = m_writer->SetAttribute(kOvkNAttrTransparent, &value);
                if (last != kOvkOk)
                    return last;
            }
        }

        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = -height;  // top row first
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(m_outputBits);
        header.biCompression = BI_RGB;
        last = m_writer->SetBitmapInfo(&header, sizeof header);
        if (last != kOvkOk)
            return last;
        last = m_writer->BeginWrite();
        if (last != kOvkOk)
            return last;
        // Both are set only once BeginWrite has succeeded. m_writing tells Close that
        // EndWriteLayer is still due; m_begun outlasts EndWriteLayer, so that a failing close
        // still counts as a lost picture.
        m_writing = true;
        m_begun = true;
        free(m_row);
        // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31)
        // / 32 * 4 gives 16 bytes. WriteLine fills 15 of them, and calloc has made the last one
        // zero.
        const int64_t rowBytes = (static_cast<int64_t>(width) * m_outputBits + 31) / 32 * 4;
        m_row = static_cast<uint8_t*>(calloc(static_cast<size_t>(rowBytes), 1));
        return last = m_row != nullptr ? kOvkOk : kOvkErrNoMemory;
    } catch (...) {
        // An exception may come right after a step that went well, so a good last result must not
        // be returned as success.
        return last == kOvkOk ? kOvkZErrImageFileRefused : last;
    }
}

OvkZResult OvkNImageFileIOWrite::WriteLine(const uint8_t* row)
{
    // m_row is null before BeginWriteLayer has succeeded and again after EndWriteLayer, so rows
    // outside that span are refused.
    if (m_writer == nullptr || m_row == nullptr || row == nullptr)
        return kOvkZErrImageFileFailed;
    const int step = m_sourceBits == 32 ? 4 : 3;
    const int outStep = m_outputBits / 8;
    const bool gifKey = m_kind == kKindGif && m_transparent != nullptr;
    for (int x = 0; x < m_width; ++x) {
        const uint8_t* s = row + static_cast<size_t>(x) * step;
        uint8_t* o = m_row + static_cast<size_t>(x) * outStep;
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        if (gifKey) {
            // An opaque pixel of the transparent colour gets the replacement
            // green in the output, so that it stays visible; the caller's
            // row is left as it is.
            if (memcmp(s, m_transparent, 3) == 0)
                o[1] = m_replacement;
            // This comes after the replacement, so a pixel with alpha 0 ends as the transparent
            // colour whatever its own colour was. A 24-bit source has no alpha, so its pixels can
            // only be replaced, not made transparent.
            if (step == 4 && s[3] == 0)
                memcpy(o, m_transparent, 3);
        }
        // Only PSD output has a fourth byte; a 24-bit source fills it with 255, fully opaque.
        if (outStep == 4)
            o[3] = step == 4 ? s[3] : 255;
    }
    try {
        int written = 0;
        return m_writer->WriteLines(1, &written, m_row);
    } catch (...) {
        return kOvkZErrImageFileRefused;
    }
}

// May be called twice or without a begun layer: the writer is told only while m_writing is set,
// and the flag falls even if EndWrite throws. The result is kOvkOk in every case.
OvkZResult OvkNImageFileIOWrite::EndWriteLayer()
{
    try {
        if (m_writer != nullptr && m_writing)
            (void)m_writer->EndWrite();
    } catch (...) {
    }
    m_writing = false;
    free(m_row);
    m_row = nullptr;
    return kOvkOk;
}

// Unwinds the steps of BeginWriteLayer from the inside out: rows, image, file, then writer and
// device. Without a writer it returns kOvkOk. The adapter and memory stream are kept, so that the
// result can be fetched afterwards.
OvkZResult OvkNImageFileIOWrite::Close()
{
    OvkZResult r = kOvkOk;
    try {
        if (m_writer != nullptr) {
            if (m_writing)
                (void)EndWriteLayer();
            (void)m_writer->EndImage();
            // A writer that wrote a picture and fails to close it lost the
            // file's end: that is no success. One never begun has nothing
            // to lose.
            if (m_writer->Close() != kOvkBOk && m_begun)
                r = kOvkZErrImageFileRefused;
        }
        ReleaseWriter();
        if (m_memory != nullptr)
            m_memory->Trim();
    } catch (...) {
        m_writer = nullptr;
        m_device = nullptr;
        r = kOvkZErrImageFileRefused;
    }
    m_layer = nullptr;
    m_begun = false;
    return r;
}

OvkZResult OvkNImageFileIOWrite::CloseStream()
{
    delete m_adapter;
    m_adapter = nullptr;
    delete m_memory;
    m_memory = nullptr;
    return kOvkOk;
}

const void* OvkNImageFileIOWrite::GetMemoryData()
{
    if (m_adapter == nullptr)
        return nullptr;
    int32_t size = 0;
    return m_adapter->ReadAll(&size);
}

int32_t OvkNImageFileIOWrite::GetMemoryDataSize()
{
    return m_adapter != nullptr ? m_adapter->GetSize() : 0;
}
