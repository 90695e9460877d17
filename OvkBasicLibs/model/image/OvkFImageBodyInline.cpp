// Inline bodies: a copy of the picture inside a container file (or the
// picture's own file), the file it came from, the shared memory block, and
// the inline body record.
//
// Data kinds: 1 a stored image buffer at the data offset, read when the
// picture is needed; 2 an image element record (OvkZTccbElement) read with
// the body, and read again from the data offset when the picture was freed.
#include "OvkFImage.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <new>

#include "OvkFImageLocal.h"
#include "OvkZProgress.h"
#include "OvkZTccb.h"
#include "OvkZTccbElement.h"
#include "OvkZTccbSection.h"
#include "OvkZTime.h"

using namespace ovk_image;

namespace {
namespace ovkf_image_body_inline {

bool HasExtension(const char* path, const char* extension)
{
    const OvkZString ext = OvkZPath::GetFileExt(OvkZString(path), true);
    return !ext.IsEmpty() && ext.CompareNoCase(extension) == 0;
}

// Progress units of n bytes: one per 4,096 bytes, plus one.
int32_t UnitsOf(int64_t bytes)
{
    if (bytes < 0)
        bytes = 0;
    const int64_t units = bytes / 4096 + 1;
    return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

int64_t FileSizeOf(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path == nullptr || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The data length of the first block of kind 1 (the picture) in a container.
int64_t PictureBlockLength(const char* path)
{
    OvkZFileFormat f;
    if (path == nullptr || f.Open(path) != kOvkOk)
        return 0;
    int kind = 0, value = 0, length = 0;
    int64_t answer = 0;
    while (f.NextBlock(&kind, &value, &length) == kOvkOk) {
        if (kind == 1) {
            answer = length;
            break;
        }
    }
    (void)f.Close();
    return answer;
}

}  // namespace ovkf_image_body_inline
}  // namespace

OvkFImageBodyInline::OvkFImageBodyInline(const OvkFImageBodyInline& other)
    : OvkFImageBody(other), m_dataFile(other.m_dataFile), m_dataOffset(other.m_dataOffset),
      m_dataLength(other.m_dataLength), m_sourceFile(other.m_sourceFile), m_sourceSize(other.m_sourceSize),
      m_sourceTime(other.m_sourceTime), m_memory(other.m_memory), m_lastWritePosition(other.m_lastWritePosition),
      m_lastWriteLength(other.m_lastWriteLength), m_dataKind(other.m_dataKind)
{
    if (m_memory != nullptr)
        ++m_memory->refCount;
}

OvkFImageBodyInline::OvkFImageBodyInline(OvkFImageBody& body)
{
    (void)body.GetLinkDescriptor(&m_dataFile);
    (void)body.GetLinkDescriptor(&m_sourceFile);
    OvkFImageBodyLink* link = body.AsLink();
    m_sourceSize = link != nullptr ? link->GetStoredFileSize() : 0;
    m_dataOffset = 0;
    m_dataLength = -1;
    m_sourceTime = body.GetTimeStamp();
    m_dataKind = kDataNone;
}

OvkFImageBodyInline::OvkFImageBodyInline(const int32_t* time, const char* path, int32_t size)
{
    m_dataFile.SetPath(path, true);
    m_sourceFile.SetPath(path, true);
    m_sourceSize = size;
    if (time != nullptr) {
        m_sourceTime = *time;
        m_timeStamp = *time;
    } else {
        OvkZTime now;
        now.SetCurrent();
        m_timeStamp = now.Get();
    }
}

OvkFImageBodyInline::~OvkFImageBodyInline()
{
    DropMemoryBlock();
}

OvkFImageBody* OvkFImageBodyInline::Clone() const
{
    return new (std::nothrow) OvkFImageBodyInline(*this);
}

OvkZTccb* OvkFImageBodyInline::GetTccb(bool withPackage, bool withGeometry, int32_t quality, bool keepBuffers,
                                       OvkZProgress* progress)
{
    OvkZTccb* result = OvkFImageBody::GetTccb(withPackage, withGeometry, quality, keepBuffers, progress);
    if (result != nullptr || !m_dataFile.HasTarget())
        return result;
    if (m_dataLength == -1) {
        OvkZTccb* read = ReadImage(m_dataFile, progress);
        if (read == nullptr)
            return nullptr;
        OvkZString path;
        (void)GetNativePath(&path, m_dataFile);
        const OvkZResult r = SetImageFromFile(read, path);
        DeleteBuffer(&read);
        if (r != kOvkOk)
            return nullptr;
        m_heldInMemory = false;
    } else if (m_dataLength <= 0 || ReadContainerData(progress) == nullptr) {
        return nullptr;
    }
    return OvkFImageBody::GetTccb(withPackage, withGeometry, quality, keepBuffers, progress);
}

OvkZTccb* OvkFImageBodyInline::ReadContainerData(OvkZProgress* progress)
{
    // A zero-size buffer of the window layer leads to the section to read into.
    OvkZTccb* anchor = CreateImage(0, 0);
    if (anchor == nullptr)
        return nullptr;
    OvkZTccbSection* section = anchor->GetSection();
    OvkZString path;
    (void)GetNativePath(&path, m_dataFile);
    OvkZFileFormat container;
    int length = 0;
    bool ok = section != nullptr && container.Open(path) == kOvkOk && container.GetFileLength(&length) == kOvkOk &&
              m_dataOffset >= OvkZFileFormat::kFileHeaderSize && int64_t(m_dataOffset) + m_dataLength <= length &&
              container.Seek(m_dataOffset) == kOvkOk;
    OvkZTccb* answer = nullptr;
    if (ok && m_dataKind == kDataBuffer) {
        OvkZTccb* read = section->ReadTccb(&container, 1, -1, 0, nullptr, progress, nullptr);
        if (read != nullptr && SetImage(read) == kOvkOk) {
            m_heldInMemory = false;
            answer = m_source->GetTccb();
        }
        DeleteBuffer(&read);
    } else if (ok && m_dataKind == kDataElement) {
        OvkZTccbElement* element = new (std::nothrow) OvkZTccbElement(anchor);
        if (element != nullptr) {
            anchor = nullptr;  // the element's now
            ContainerStorage storage(&container);
            OvkZTccbReadArgs args;
            args.section = section;
            if (element->ReadFrom(&storage, args, progress, nullptr, false, nullptr) == kOvkOk) {
                NotifyChange(kChangeAll);
                ReleaseSource();
                m_source = element;
                m_heldInMemory = false;
                answer = m_source->GetTccb();
            } else {
                (void)OvkZTccbElement::Release(element);
            }
        }
    }
    DeleteBuffer(&anchor);
    if (container.IsOpen())
        (void)container.Close();
    return answer;
}

bool OvkFImageBodyInline::IsAvailable(int32_t type, bool withPackage, bool withGeometry, int32_t quality)
{
    return type == kAvailableSource || OvkFImageBody::IsAvailable(type, withPackage, withGeometry, quality);
}

OvkZResult OvkFImageBodyInline::ShareImagesWith(OvkFImageBody* other, bool optimise,
                                                OvkZTccbElementSaveTable* saveTable)
{
    OvkFImageBodyInline* twin = other != nullptr ? other->AsInline() : nullptr;
    if (twin != nullptr && m_memory != nullptr && twin->m_memory != nullptr && m_memory != twin->m_memory &&
        m_memory->length == twin->m_memory->length &&
        memcmp(m_memory->data, twin->m_memory->data, static_cast<size_t>(m_memory->length)) == 0) {
        DropMemoryBlock();
        m_memory = twin->m_memory;
        ++m_memory->refCount;
    }
    return OvkFImageBody::ShareImagesWith(other, optimise, saveTable);
}

OvkZResult OvkFImageBodyInline::ClearModified()
{
    return m_source != nullptr ? m_source->ClearModified() : kOvkOk;
}

OvkZResult OvkFImageBodyInline::GetLinkDescriptor(OvkFImageLinkDescriptor* link) const
{
    if (link == nullptr)
        return kOvkFailed;
    link->SetBaseFolder(m_sourceFile.GetBaseFolder(true));
    link->SetPath(m_sourceFile.GetPath(true), false);
    return kOvkOk;
}

int32_t OvkFImageBodyInline::GetWriteUnits()
{
    using namespace ovkf_image_body_inline;
    const int64_t block = m_memory != nullptr ? m_memory->length : 0;
    const char* data = m_dataFile.GetPath(true);
    if (m_dataLength == -1 && (HasExtension(data, ".jpeg") || HasExtension(data, ".jpg")))
        return UnitsOf(block > 0 ? block : FileSizeOf(data));
    if (m_dataLength == -1 && HasExtension(data, ".iif"))
        return UnitsOf(block > 0 ? block : PictureBlockLength(data));
    if (m_heldInMemory || m_dataLength < 1) {
        OvkZRect rect;
        const int64_t height = OvkFImageBody::GetRect(&rect, false, 0) == kOvkOk ? rect.Height() : 0;
        return static_cast<int32_t>(height > 0 && height < INT32_MAX ? height + 1 : 1);
    }
    return UnitsOf(block >= 1 ? block : m_dataLength);
}

OvkZResult OvkFImageBodyInline::LoadIntoMemory(OvkZProgress* progress)
{
    OvkZTccb* copy = GetTccb(false, false, 0, true, progress);
    DeleteBuffer(&copy);
    if (m_source == nullptr)
        return kOvkFailed;
    const int r = m_source->ReadImageOnMemory();
    if (r >= 0)
        m_heldInMemory = true;
    return static_cast<OvkZResult>(r);
}

OvkZTccb* OvkFImageBodyInline::CreateImage(int32_t /*width*/, int32_t /*height*/)
{
    return nullptr;
}

OvkZTccb* OvkFImageBodyInline::ReadImage(const OvkFImageLinkDescriptor& /*link*/, OvkZProgress* /*progress*/)
{
    return nullptr;
}

OvkZResult OvkFImageBodyInline::GetNativePath(OvkZString* out, const OvkFImageLinkDescriptor& link)
{
    if (out == nullptr)
        return kOvkFailed;
    *out = link.HasTarget() ? link.GetPath(true) : "";
    return kOvkOk;
}

void OvkFImageBodyInline::DropMemoryBlock()
{
    if (m_memory == nullptr)
        return;
    if (--m_memory->refCount <= 0) {
        free(m_memory->data);
        delete m_memory;
    }
    m_memory = nullptr;
}

bool OvkFImageBodyInline::MustKeepInMemory()
{
    using namespace ovkf_image_body_inline;
    if (m_heldInMemory || m_dataLength == 0)
        return true;
    if (m_dataLength > 0)
        return false;
    const char* path = m_dataFile.GetPath(true);
    return !(HasExtension(path, ".jpeg") || HasExtension(path, ".jpg") || HasExtension(path, ".iif"));
}

OvkZResult OvkFImageBodyInline::SetMemoryBlock(const void* data, int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return kOvkErrBadArgument;
    DropMemoryBlock();
    OvkFImageMemoryBlock* block = new (std::nothrow) OvkFImageMemoryBlock{1, length, nullptr};
    if (block == nullptr)
        return kOvkErrFailed;
    block->data = static_cast<uint8_t*>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (block->data == nullptr) {
        delete block;
        return kOvkErrFailed;
    }
    if (length > 0)
        memcpy(block->data, data, static_cast<size_t>(length));
    m_memory = block;
    return kOvkOk;
}

OvkZResult OvkFImageBodyInline::ReadFrom(OvkZFileFormat* container, OvkZProgress* progress,
                                         OvkZTccbElementSaveTable* saveTable)
{
    RecordStart record;
    uint8_t h[kHeaderSize];
    OvkZResult r = ReadRecordHeader(container, &record, h, kHeaderSize, 0);
    if (r != kOvkOk)
        return r;
    const int32_t kind = Get32(h);
    if (kind != kDataBuffer && kind != kDataElement) {
        m_dataKind = kind;
        return kOvkErrContainerVersion;
    }
    const int32_t bodyOffset = Get32(h + 4);
    const int32_t dataOffset = Get32(h + 8);
    const int32_t endOffset = Get32(h + 12);
    const int32_t lengthField = Get32(h + 16);
    const int32_t sourceOffset = Get32(h + 20);
    const int32_t timeOffset = Get32(h + 28);
    const int64_t dataLength = lengthField != 0 ? lengthField : int64_t(endOffset) - dataOffset;
    if (!PartFits(record, bodyOffset, kRecordSize, kHeaderSize) ||
        (dataOffset != 0 &&
         (!PartFits(record, dataOffset, dataLength, kHeaderSize) || !PartFits(record, endOffset, 0, dataOffset))) ||
        (sourceOffset != 0 && !PartFits(record, sourceOffset, OvkFImageLinkDescriptor::kHeaderSize, kHeaderSize)) ||
        (timeOffset != 0 && !PartFits(record, timeOffset, kOvkZTimeRecordSize, kHeaderSize)))
        return kOvkErrContainerBadBlock;

    r = SeekTo(container, int64_t(record.start) + bodyOffset);
    if (r == kOvkOk)
        r = OvkFImageBody::ReadFrom(container, nullptr, saveTable);
    if (r != kOvkOk)
        return r;
    int furthest = 0;
    (void)container->Tell(&furthest);

    if (dataOffset != 0) {
        OvkZTccbElement* element = nullptr;
        if (kind == kDataElement) {
            OvkZTccb* anchor = CreateImage(0, 0);
            if (anchor == nullptr || anchor->GetSection() == nullptr) {
                DeleteBuffer(&anchor);
                return kOvkFailed;
            }
            OvkZTccbSection* section = anchor->GetSection();
            element = new (std::nothrow) OvkZTccbElement(anchor);
            if (element == nullptr) {
                DeleteBuffer(&anchor);
                return kOvkFailed;
            }
            r = SeekTo(container, int64_t(record.start) + dataOffset);
            OvkZTccbElement* prior = nullptr;
            if (r == kOvkOk) {
                ContainerStorage storage(container);
                OvkZTccbReadArgs args;
                args.section = section;
                r = element->ReadFrom(&storage, args, progress, saveTable, false, &prior);
            }
            if (r != kOvkOk) {
                (void)OvkZTccbElement::Release(element);
                return r;
            }
            if (prior != nullptr) {
                // The picture was read with an earlier body: share it.
                (void)OvkZTccbElement::Release(element);
                element = prior;
            }
        }
        m_dataFile.SetBaseFolder(nullptr);
        m_dataFile.SetPath(container->GetFileName(), true);
        m_dataOffset = record.start + dataOffset;
        m_dataLength = static_cast<int32_t>(dataLength);
        if (element != nullptr) {
            NotifyChange(kChangeAll);
            ReleaseSource();
            m_source = element;
            m_heldInMemory = false;
        }
        if (record.start + endOffset > furthest)
            furthest = record.start + endOffset;
    }
    m_dataKind = kind;
    if (sourceOffset != 0) {
        m_sourceFile.SetBaseFolder(ContainerFolder(container));
        r = SeekTo(container, int64_t(record.start) + sourceOffset);
        if (r == kOvkOk)
            r = m_sourceFile.ReadFrom(container, progress);
        if (r != kOvkOk)
            return r;
        m_sourceSize = Get32(h + 24);
        int at = 0;
        if (container->Tell(&at) == kOvkOk && at > furthest)
            furthest = at;
        if (timeOffset != 0) {
            int32_t time = -1;
            r = ReadTimeRecord(container, int64_t(record.start) + timeOffset, &time);
            if (r != kOvkOk)
                return r;
            m_sourceTime = time;
            if (record.start + timeOffset + kOvkZTimeRecordSize > furthest)
                furthest = record.start + timeOffset + kOvkZTimeRecordSize;
        }
    }
    // The next record follows the furthest part of this one.
    r = container->Seek(furthest);
    if (r != kOvkOk)
        return r;
    return AfterRead(container, progress);
}

OvkZResult OvkFImageBodyInline::WriteTo(OvkZFileFormat* container, OvkZProgress* progress,
                                        const OvkFImageWriteArgs& args)
{
    int start = 0;
    OvkZResult r = BeginWrite(container, &start);
    if (r != kOvkOk)
        return r;
    uint8_t h[kHeaderSize] = {};
    Put32(h, kDataElement);
    Put32(h + 4, kHeaderSize);
    bool cancelled = false;
    r = WriteHeaderAndPlainRecord(container, progress, args, h, kHeaderSize, &cancelled);
    int dataStart = 0;
    if (r == kOvkOk)
        r = container->Tell(&dataStart);
    if (r != kOvkOk)
        return r;
    if (m_source == nullptr) {
        OvkZTccb* copy = GetTccb(false, false, 0, true, progress);
        DeleteBuffer(&copy);
    }
    if (m_source == nullptr)
        return kOvkFailed;
    {
        ContainerStorage storage(container);
        r = m_source->WriteTo(&storage, args.storageForm, progress, nullptr, args.reuse, args.saveTable, args.reencode);
    }
    if (r == 1) {
        cancelled = true;
        r = kOvkOk;
    }
    int dataEnd = 0;
    if (r == kOvkOk)
        r = container->Tell(&dataEnd);
    if (r != kOvkOk)
        return r;
    Put32(h + 8, dataStart - start);
    Put32(h + 12, dataEnd - start);
    Put32(h + 16, dataEnd - dataStart);
    m_lastWritePosition = dataStart;
    m_lastWriteLength = dataEnd - dataStart;
    if (args.adopt) {
        // The data now lives in the container; a file being written under a
        // temporary name ends as the name without ".tmp".
        OvkZString name = container->GetFileName();
        if (ovkf_image_body_inline::HasExtension(name, ".tmp"))
            name = name.Left(name.GetLength() - 4);
        m_dataFile.SetBaseFolder(nullptr);
        m_dataFile.SetPath(name, true);
        m_dataOffset = dataStart;
        m_dataLength = dataEnd - dataStart;
        m_dataKind = kDataElement;
        m_heldInMemory = false;
        DropMemoryBlock();
    }
    if (m_sourceFile.HasTarget()) {
        int at = 0;
        r = container->Tell(&at);
        if (r != kOvkOk)
            return r;
        Put32(h + 20, at - start);
        const OvkZString path = m_sourceFile.GetPath(true);
        m_sourceFile.SetBaseFolder(ContainerFolder(container));
        m_sourceFile.SetPath(path, false);
        r = m_sourceFile.WriteTo(container, progress);
        if (r != kOvkOk)
            return r;
        Put32(h + 24, m_sourceSize);
        if (m_sourceTime != -1) {
            r = container->Tell(&at);
            if (r != kOvkOk)
                return r;
            Put32(h + 28, at - start);
            uint8_t t[kOvkZTimeRecordSize];
            OvkZTimeRecordEncode(m_sourceTime, t);
            r = container->WriteData(t, kOvkZTimeRecordSize);
            if (r != kOvkOk)
                return r;
        }
    }
    r = RewriteHeader(container, start, h, kHeaderSize);
    if (r != kOvkOk)
        return r;
    return cancelled ? 1 : kOvkOk;
}
