// The core's image-file reader over the format layer's reader facade.
#include "OvkNImageFileIO.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBGIOR24.h"
#include "OvkBGSizeProbe.h"
#include "OvkZString.h"

namespace {
namespace ovkn_image_file_io_read {

// The facade's 32-bit rows with a plain 40-byte header.
const int kOutputBits = 32 | kOvkBGNoMasks;

// Runs body, turning anything thrown inside the format layer into fallback.
template <class Body> OvkZResult Guarded(OvkZResult fallback, Body body)
{
    // Body's own result passes through unchanged; fallback is used only when something was thrown.
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The path's extension (after the last dot of the file name), or "".
OvkZString ExtensionOf(const char* path)
{
    return OvkZPath::GetFileExt(OvkZString(path), false);
}

bool IsJpegExtension(const char* extension)
{
    // Exactly these texts: the stream forms serve the JPEG path only.
    return extension != nullptr && (strcmp(extension, "jpg") == 0 || strcmp(extension, "jpeg") == 0);
}

}  // namespace ovkn_image_file_io_read
}  // namespace

// The device and reader accesses are borrowed and never deleted here. A prototype serves to create
// instances and refuses to open anything itself.
OvkNImageFileIORead::OvkNImageFileIORead(OvkBMDeviceAccess* devices, OvkBGIORAccess* readers, bool prototype)
    : m_prototype(prototype ? 1 : 0), m_devices(devices), m_readers(readers)
{ }

OvkNImageFileIORead::~OvkNImageFileIORead()
{
    // An exception leaving a destructor would end the program, so whatever Close throws stops
    // here.
    try {
        (void)Close();
    } catch (...) {
    }
    free(m_line);
    // Must come after Close, which hands the stream's JPEG reader back to this access.
    delete m_jpegReaders;
}

OvkZImageFileIOLayerInfo* OvkNImageFileIORead::CreateLayerInfo()
{
    return new (std::nothrow) OvkNImageFileIOLayerInfo();
}

void OvkNImageFileIORead::DeleteLayerInfo(OvkZImageFileIOLayerInfo* info)
{
    delete info;
}

OvkZImageFileIORead* OvkNImageFileIORead::CreateInstance()
{
    // The new instance shares the two accesses and is no prototype, so it can open files. The
    // result is null without memory.
    return new (std::nothrow) OvkNImageFileIORead(m_devices, m_readers, false);
}

void OvkNImageFileIORead::DeleteInstance(OvkZImageFileIORead* instance)
{
    delete instance;
}

void OvkNImageFileIORead::DropFacade()
{
    // m_streamReader is set only by OpenStream; for a file opened by path, deleting the facade is
    // enough.
    if (m_facade != nullptr && m_streamReader != nullptr) {
        // The JPEG reader of a stream came from our own access, not from the
        // facade's: take it back before the facade closes.
        (void)m_facade->Close();
        (void)m_facade->SetReader(nullptr);
        (void)m_jpegReaders->ReleaseReader(m_streamReader);
        m_streamReader = nullptr;
    }
    delete m_facade;
    m_facade = nullptr;
}

OvkZResult OvkNImageFileIORead::Open(const char* path)
{
    using namespace ovkn_image_file_io_read;
    if (m_prototype || m_devices == nullptr || m_readers == nullptr)
        return kOvkZErrImageFileRefused;
    return Guarded(kOvkZErrImageFileRefused, [&]() -> OvkZResult {
        // Opening again replaces the earlier facade, so no Close is needed in between.
        DropFacade();
        m_facade = new (std::nothrow) OvkBGIOR24();
        if (m_facade == nullptr || path == nullptr)
            return kOvkZErrImageFileRefused;
        (void)m_facade->SetOutputBits(kOutputBits);
        // On failure the facade object stays in m_facade until Close or the next open drops it.
        return m_facade->Open(path, m_devices, m_readers, nullptr) == kOvkBOk ? static_cast<OvkZResult>(kOvkOk)
                                                                              : kOvkZErrImageFileRefused;
    });
}

OvkZResult OvkNImageFileIORead::Close()
{
    // With nothing open, Close answers a failure, so a second Close in a row is harmless but not
    // kOvkOk.
    if (m_facade == nullptr)
        return kOvkZErrImageFileFailed;
    OvkZResult r = ovkn_image_file_io_read::Guarded(kOvkZErrImageFileFailed, [&]() -> OvkZResult {
        // A decode cut off halfway has to end before the facade closes.
        if (m_facade->IsDecoding())
            (void)m_facade->EndDecode();
        // For a stream, the closing is left to DropFacade, which must also detach the borrowed
        // reader.
        return m_streamReader != nullptr ? kOvkOk : m_facade->Close();
    });
    free(m_line);
    m_line = nullptr;
    // The order below follows the data path backwards: the reader pulls from m_adapter, which
    // pulls from m_memory. Each user goes before what it reads from.
    try {
        DropFacade();
    } catch (...) {
        m_facade = nullptr;
        r = kOvkZErrImageFileFailed;
    }
    delete m_adapter;
    m_adapter = nullptr;
    delete m_memory;
    m_memory = nullptr;
    return r;
}

int32_t OvkNImageFileIORead::GetLayerCount()
{
    if (m_facade == nullptr)
        return 0;
    try {
        return m_facade->GetImageCount();
    } catch (...) {
        return 0;
    }
}

OvkZResult OvkNImageFileIORead::GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t layer)
{
    // GetLayerCount answers 0 when it fails, so every layer index is refused then.
    if (m_facade == nullptr || info == nullptr || layer < 0 || layer >= GetLayerCount())
        return kOvkZErrImageFileFailed;
    OvkZResult last = kOvkOk;
    return ovkn_image_file_io_read::Guarded(kOvkZErrImageFileFailed, [&]() -> OvkZResult {
        // The queries below are about the loaded image, so this has to come first.
        last = m_facade->LoadImage(layer);
        if (last != kOvkOk)
            return last;
        OvkBGAttrValue value;
        int32_t bits = 0;
        if (m_facade->GetAttribute(kOvkNAttrReaderValue, &value) == kOvkBOk && value.GetLong(&bits) == kOvkOk) {
            // Bit 4 of the reader value becomes the option and is then cleared in the reader. A
            // value of 13 sets the option to 1 and writes back 9.
            info->SetOption((bits & 4) != 0 ? 1 : 0);
            if (value.SetLong(bits & ~4, kOvkNAttrReaderValue) == kOvkOk)
                (void)m_facade->SetAttribute(kOvkNAttrReaderValue, &value);
        }
        int w = 0, h = 0;
        // Index -1 is used on both sides for the size outside the numbered list; the list itself
        // is filled from 0 below.
        last = m_facade->GetImageDimensions(&w, &h, -1);
        if (last != kOvkOk)
            return last;
        (void)info->SetImageSize(w, h, -1);
        int x = 0, y = 0;
        last = m_facade->GetImagePosition(&x, &y);
        if (last != kOvkOk)
            return last;
        info->SetPosition(x, y);
        const int count = m_facade->GetSizeCount();
        // The count is set first to make room for the numbered sizes; if that fails, they are left
        // out and the call still succeeds.
        if (count > 0 && info->SetImageCount(count) == kOvkOk) {
            for (int i = 0; i < count; ++i) {
                if (m_facade->GetImageDimensions(&w, &h, i) != kOvkBOk)
                    break;
                (void)info->SetImageSize(w, h, i);
            }
        }
        OvkBGAttrValue block;
        // The length is checked first because SetCodecInfo receives only a pointer and cannot know
        // how many bytes stand behind it.
        if (m_facade->GetAttribute(kOvkNAttrCodecInfo, &block) == kOvkBOk &&
            block.GetLength() >= OvkZImageFileIOLayerInfo::kCodecInfoSize)
            (void)info->SetCodecInfo(block.Bytes());
        if (m_facade->GetAttribute(kOvkNAttrPsdInfo, &block) == kOvkBOk &&
            block.GetLength() >= OvkZImageFileIOLayerInfo::kRecordSize) {
            int32_t record[3];
            // Copied rather than cast, since the attribute's bytes need not be aligned for
            // int32_t.
            memcpy(record, block.Bytes(), sizeof record);
            (void)info->SetRecord(record);
        }
        (void)m_facade->UnloadImage();
        // The image was unloaded again, so BeginReadLayer has to load the layer itself.
        return kOvkOk;
    });
}

OvkZResult OvkNImageFileIORead::BeginReadLayer(int32_t bits, int32_t layer, int32_t resolution)
{
    // Only 32-bit rows are offered, matching the output bits set when opening.
    if (m_facade == nullptr || bits != 32)
        return kOvkZErrImageFileFailed;
    return ovkn_image_file_io_read::Guarded(kOvkZErrImageFileFailed, [&]() -> OvkZResult {
        OvkZResult r = m_facade->LoadImage(layer);
        if (r != kOvkOk)
            return r;
        OvkBGAttrValue value;
        int32_t flags = 0;
        // Bit 4 is cleared here too, so decoding does not depend on GetLayerInfo having run
        // before.
        if (m_facade->GetAttribute(kOvkNAttrReaderValue, &value) == kOvkBOk && value.GetLong(&flags) == kOvkOk &&
            value.SetLong(flags & ~4, kOvkNAttrReaderValue) == kOvkOk)
            (void)m_facade->SetAttribute(kOvkNAttrReaderValue, &value);
        int w = 0, h = 0;
        // The resolution index picks one of the layer's sizes, and that becomes the output size,
        // so rows arrive at that scale.
        r = m_facade->GetImageDimensions(&w, &h, resolution);
        if (r == kOvkOk)
            r = m_facade->SetOutputSize(w, h);
        if (r != kOvkOk)
            return r;
        // Asked only after SetOutputSize, because the row length depends on the output width.
        const int bytes = m_facade->GetBytesPerLine();
        if (bytes < 1)
            return kOvkZErrImageFileFailed;
        // Frees the row of an earlier BeginReadLayer that was not ended.
        free(m_line);
        m_line = static_cast<uint8_t*>(malloc(static_cast<size_t>(bytes)));
        if (m_line == nullptr)
            return kOvkErrNoMemory;
        // Started last, when the row buffer exists. From here the caller takes one ReadLine per
        // row and finishes with EndReadLayer.
        return m_facade->StartRead();
    });
}

const uint8_t* OvkNImageFileIORead::ReadLine()
{
    // m_line exists only between BeginReadLayer and EndReadLayer, so it also tells whether a read
    // is under way.
    if (m_facade == nullptr || m_line == nullptr)
        return nullptr;
    try {
        int done = 0;
        // The row lands in m_line; readers differ in what they answer (some
        // point past the rows written), so the answer is only a status.
        (void)m_facade->ReadLines(1, &done, m_line);
        // Each row reuses the same buffer; the caller must use or copy it before the next call.
        // Null means no row was delivered.
        return done == 1 ? static_cast<const uint8_t*>(m_line) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

OvkZResult OvkNImageFileIORead::EndReadLayer()
{
    if (m_facade == nullptr)
        return kOvkZErrImageFileFailed;
    // Clearing m_line makes any later ReadLine answer null until the next BeginReadLayer.
    free(m_line);
    m_line = nullptr;
    return ovkn_image_file_io_read::Guarded(kOvkZErrImageFileFailed, [&]() -> OvkZResult {
        // The caller may stop before the last row, so a decode still running is ended before the
        // image is unloaded.
        if (m_facade->IsDecoding())
            (void)m_facade->EndDecode();
        return m_facade->UnloadImage();
    });
}

OvkZResult OvkNImageFileIORead::GetImageSize(const char* path, int32_t* width, int32_t* height)
{
    using namespace ovkn_image_file_io_read;
    if (path == nullptr || width == nullptr || height == nullptr)
        return kOvkZErrImageFileRefused;
    const OvkZString extension = ExtensionOf(path);
    int w = 0, h = 0;
    // Case does not matter here, so "BMP" is probed too. The probe answers without opening the
    // facade or disturbing a file already open.
    if (extension.CompareNoCase("bmp") == 0) {
        if (!OvkBGBmpSizeProbe::GetImageSize(path, &w, &h))
            return kOvkZErrImageFileRefused;
        *width = w;
        *height = h < 0 ? -h : h;
        return kOvkOk;
    }
    // Only "tif" takes this probe; "tiff" goes through the full open below.
    if (extension.CompareNoCase("tif") == 0) {
        OvkBGTiffSizeProbe probe;
        if (!probe.GetImageSize(path, &w, &h))
            return kOvkZErrImageFileRefused;
        *width = w;
        *height = h;
        return kOvkOk;
    }
    // From here the call uses this object's own facade, so a file that was open is replaced and is
    // closed at the end.
    OvkZResult r = Open(path);
    if (r != kOvkOk) {
        (void)Close();
        return r;
    }
    OvkZImageFileIOLayerInfo* info = CreateLayerInfo();
    r = info != nullptr ? GetLayerInfo(info, 0) : kOvkErrNoMemory;
    if (r == kOvkOk && info->GetImageCount() > 0)
        r = info->GetImageSize(width, height, 0);
    // info may be null after a failed allocation, and deleting null does nothing.
    DeleteLayerInfo(info);
    (void)Close();
    return r;
}

OvkZResult OvkNImageFileIORead::OpenStream(OvkZImageFileFIO* stream, const char* extension)
{
    using namespace ovkn_image_file_io_read;
    if (m_prototype)
        return kOvkZErrImageFileRefused;
    if (!IsJpegExtension(extension) || m_devices == nullptr || stream == nullptr)
        return kOvkZErrImageFileFailed;
    OvkZResult r = Guarded(kOvkZErrImageFileFailed, [&]() -> OvkZResult {
        // Created at the first stream and kept until the destructor, so later streams reuse it.
        if (m_jpegReaders == nullptr)
            m_jpegReaders = new (std::nothrow) OvkBGIORAccess_JpegNoDLL();
        // The old facade goes before the old adapter, since its reader may still point to it.
        DropFacade();
        delete m_adapter;
        m_adapter = nullptr;
        m_facade = new (std::nothrow) OvkBGIOR24();
        m_adapter = new (std::nothrow) OvkNImageFileIOCam3FIORead(stream);
        // The three allocations are checked together; whichever succeeded are released by the
        // failure branch after the guarded part.
        if (m_jpegReaders == nullptr || m_facade == nullptr || m_adapter == nullptr)
            return kOvkZErrImageFileFailed;
        m_streamReader = m_jpegReaders->CreateReader(0);
        if (m_streamReader == nullptr)
            return kOvkZErrImageFileFailed;
        (void)m_facade->SetReader(m_streamReader);
        (void)m_streamReader->SetStream(m_adapter);
        (void)m_facade->SetOutputBits(kOutputBits);
        // The reader, its stream and the output bits must all be in place by now: OpenReader gets
        // no path and reads through the adapter.
        return m_facade->OpenReader(nullptr, nullptr, 0) == kOvkBOk ? static_cast<OvkZResult>(kOvkOk)
                                                                    : kOvkZErrImageFileFailed;
    });
    // A failed open leaves neither facade nor adapter behind. The stream itself stays with the
    // caller.
    if (r != kOvkOk) {
        try {
            DropFacade();
        } catch (...) {
            m_facade = nullptr;
            m_streamReader = nullptr;
        }
        delete m_adapter;
        m_adapter = nullptr;
    }
    return r;
}

OvkZResult OvkNImageFileIORead::OpenMemory(const void* data, int32_t count, const char* extension)
{
    if (m_prototype)
        return kOvkZErrImageFileRefused;
    if (data == nullptr || count < 1)
        return kOvkZErrImageFileFailed;
    (void)Close();
    // Reading never writes, so the caller's block stays as it is.
    m_memory = new (std::nothrow) OvkNImageFileFIOMem(const_cast<void*>(data), count);
    if (m_memory == nullptr)
        return kOvkErrNoMemory;
    const OvkZResult r = OpenStream(m_memory, extension);
    // OpenStream has already removed its adapter on failure, so nothing refers to m_memory any
    // more. On success it stays until Close.
    if (r != kOvkOk) {
        delete m_memory;
        m_memory = nullptr;
    }
    return r;
}
