// Stored form of the bitmap drawing object inside a block of a layer
// document. Offsets count from the first byte of the bitmap's record; all
// numbers little-endian:
//
//   prefix (24)       version 2, prefix size 24, offset of the first element
//                     record (0 none), offset of the appendix element record
//                     (0 none), number of element records (0 .. 2), second
//                     visible, second transparent, two zero bytes
//   common record     the drawing-object record (OvkZBSBaseIO.cpp)
//   element records   the first, then the second element
//   appendix record   the appendix element
//
// Older files have a 16-byte prefix (version 1, prefix size, offsets of a
// stored image buffer for the first element and for the appendix), read
// only. The element records are written through the byte-stream interface;
// FileFormatStream lends the document's file to it.
#include "OvkZBSBitmap.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"
#include "OvkZImageFileIO.h"
#include "OvkZKeyTable.h"
#include "OvkZProgress.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbElement.h"
#include "OvkZTccbSection.h"

#include <new>
#include <stdint.h>

namespace {
namespace ovkzbs_bitmap_io {

const int32_t kPrefixVersion = 2;
const int32_t kOldPrefixVersion = 1;
const int kPrefixSize = 24;
const int kOldPrefixSize = 16;
const int kOffFirst = 8;
const int kOffPrefixAppendix = 12;
const int kOffCount = 16;
const int kOffSecondVisible = 20;
const int kOffSecondTransparent = 21;

int32_t GetPrefixS32(const unsigned char* p)
{
    return static_cast<int32_t>(OvkZByteOrder::GetUInt32(p, false));
}

void PutPrefixS32(unsigned char* p, int32_t v)
{
    OvkZByteOrder::PutUInt32(p, static_cast<uint32_t>(v), false);
}

// The document's open file seen as a byte stream (not owned): positions
// are the file's own, the length is asked once and then follows the
// writes. Reads stop at the end of the file.
class FileFormatStream : public OvkZStorage {
public:
    explicit FileFormatStream(OvkZFileFormat* file) : m_file(file)
    {
        int length = 0;
        int position = 0;
        if (m_file->GetFileLength(&length) == kOvkOk)
            m_length = length;
        if (m_file->Tell(&position) == kOvkOk)
            m_position = position;
    }

    OvkZResult Seek(int offset, int origin) override
    {
        int64_t to = offset;
        if (origin == kOvkSeekCurrent)
            to += m_position;
        else if (origin == kOvkSeekEnd)
            to = static_cast<int64_t>(m_length) - offset;
        if (to < 0 || to > INT32_MAX)
            return kOvkErrContainerSeek;
        OvkZResult r = m_file->Seek(static_cast<int>(to));
        if (r == kOvkOk)
            m_position = static_cast<int>(to);
        return r;
    }
    OvkZResult SetLength(int /*length*/) override { return kOvkErrNotSupported; }
    OvkZResult Write(const void* data, int* count) override
    {
        if (count == nullptr || *count < 0)
            return kOvkErrBadArgument;
        OvkZResult r = m_file->WriteData(data, *count);
        if (r != kOvkOk) {
            *count = 0;
            return r;
        }
        m_position += *count;
        if (m_position > m_length)
            m_length = m_position;
        return kOvkOk;
    }
    OvkZResult Read(void* data, int* count) override
    {
        if (count == nullptr || *count < 0)
            return kOvkErrBadArgument;
        const int left = m_length > m_position ? m_length - m_position : 0;
        const int n = *count < left ? *count : left;
        OvkZResult r = m_file->ReadData(data, n);
        if (r != kOvkOk) {
            *count = 0;
            return r;
        }
        *count = n;
        m_position += n;
        return kOvkOk;
    }
    unsigned char GetFlags() const override
    {
        return kOvkStreamReadable | kOvkStreamWritable | kOvkStreamSeekable | kOvkStreamLengthKnown;
    }
    OvkZResult GetPath(OvkZPathString* path) const override
    {
        const char* name = m_file->GetFileName();
        if (path == nullptr || name == nullptr || name[0] == '\0')
            return kOvkFailed;
        *path = name;
        return kOvkOk;
    }

private:
    OvkZFileFormat* m_file;  // not owned
};

bool Cancelled(OvkZProgress* progress)
{
    return progress != nullptr && progress->IsCancelled();
}

// Whether an offset from the record's start names a place after the prefix
// and inside the file.
bool InsideFile(int start, int32_t offset, int prefixSize, int length)
{
    return offset >= prefixSize && static_cast<int64_t>(start) + offset < length;
}

}  // namespace ovkzbs_bitmap_io
}  // namespace

OvkZResult OvkZBSBitmap::WriteTo(OvkZFileFormat* file, int32_t storageKind, OvkZTccbElementSaveTable* table,
                                 const OvkZImageFileIOLayerInfo* info, OvkZProgress* progress, bool writeCreateNo)
{
    using namespace ovkzbs_bitmap_io;
    if (file == nullptr)
        return kOvkErrNoStream;
    if (storageKind == -1) {
        storageKind = m_layerInfoKind;
        info = m_layerInfo;
    }
    int start = 0;
    OvkZResult r = file->Tell(&start);
    if (r != kOvkOk)
        return r;
    unsigned char prefix[kPrefixSize] = {};
    PutPrefixS32(prefix, kPrefixVersion);
    PutPrefixS32(prefix + 4, kPrefixSize);
    prefix[kOffSecondVisible] = m_secondVisible;
    prefix[kOffSecondTransparent] = m_secondTransparent;
    r = file->WriteData(prefix, kPrefixSize);
    if (r == kOvkOk)
        r = OvkZBSBase::WriteTo(file, storageKind, table, info, progress, writeCreateNo);
    if (r != kOvkOk)
        return r;

    FileFormatStream stream(file);
    OvkZTccbWriteParams params;
    params.jpegQuality = JpegQualityOf(info);
    const bool reencode = storageKind == kJpegStorage && m_reencode != 0;
    int32_t count = 0;
    if (m_elements[0] != nullptr) {
        PutPrefixS32(prefix + kOffFirst, stream.GetPosition() - start);
        const int n = m_elements[1] != nullptr ? 2 : 1;
        for (int i = 0; i < n && r == kOvkOk; ++i) {
            r = m_elements[i]->WriteTo(&stream, storageKind, progress, &params, true, table, reencode);
            ++count;
        }
    }
    if (r == kOvkOk && m_appendixElement != nullptr) {
        PutPrefixS32(prefix + kOffPrefixAppendix, stream.GetPosition() - start);
        r = m_appendixElement->WriteTo(&stream, storageKind, progress, &params, true, table, reencode);
    }
    if (r != kOvkOk)
        return r;
    PutPrefixS32(prefix + kOffCount, count);
    const int end = stream.GetPosition();
    r = file->Seek(start);
    if (r == kOvkOk)
        r = file->WriteData(prefix, kPrefixSize);
    if (r == kOvkOk)
        r = file->Seek(end);
    return r;
}

// Everything the prefix says is checked before an element is touched: a
// version this build knows, a prefix size that covers the prefix, at most
// two element records, and offsets that lie after the prefix and inside
// the file.
OvkZResult OvkZBSBitmap::ReadFrom(OvkZFileFormat* file, OvkZProgress* progress, OvkZTccbElementSaveTable* table,
                                  bool restoreCreateNo)
{
    using namespace ovkzbs_bitmap_io;
    if (file == nullptr)
        return kOvkErrNoStream;
    int start = 0;
    int length = 0;
    OvkZResult r = file->Tell(&start);
    if (r == kOvkOk)
        r = file->GetFileLength(&length);
    unsigned char prefix[kPrefixSize] = {};
    if (r == kOvkOk)
        r = file->ReadData(prefix, kOldPrefixSize);
    if (r != kOvkOk)
        return r;
    const int32_t version = GetPrefixS32(prefix);
    if (version != kPrefixVersion && version != kOldPrefixVersion)
        return kOvkErrContainerVersion;
    if (version == kPrefixVersion) {
        r = file->ReadData(prefix + kOldPrefixSize, kPrefixSize - kOldPrefixSize);
        if (r != kOvkOk)
            return r;
    }
    const int minimum = version == kPrefixVersion ? kPrefixSize : kOldPrefixSize;
    const int32_t prefixSize = GetPrefixS32(prefix + 4);
    const int32_t firstOffset = GetPrefixS32(prefix + kOffFirst);
    const int32_t appendixOffset = GetPrefixS32(prefix + kOffPrefixAppendix);
    const int32_t count = version == kPrefixVersion ? GetPrefixS32(prefix + kOffCount) : (firstOffset != 0 ? 1 : 0);
    if (prefixSize < minimum || static_cast<int64_t>(start) + prefixSize >= length)
        return kOvkErrContainerBadBlock;
    if ((firstOffset != 0 && !InsideFile(start, firstOffset, prefixSize, length)) ||
        (appendixOffset != 0 && !InsideFile(start, appendixOffset, prefixSize, length)))
        return kOvkErrContainerBadBlock;
    if (count < 0 || count > 2)
        return kOvkErrContainerRead;
    if (firstOffset != 0 && (m_elements[0] == nullptr || (count == 2 && m_elements[1] == nullptr)))
        return kOvkErrContainerRead;

    r = file->Seek(start + prefixSize);
    if (r == kOvkOk)
        r = OvkZBSBase::ReadFrom(file, progress, table, restoreCreateNo);
    if (r != kOvkOk)
        return r;
    if (version == kPrefixVersion) {
        m_secondVisible = prefix[kOffSecondVisible] != 0 ? 1 : 0;
        m_secondTransparent = prefix[kOffSecondTransparent] != 0 ? 1 : 0;
    }

    if (version == kOldPrefixVersion) {
        const int32_t offsets[2] = {firstOffset, appendixOffset};
        for (int i = 0; i < 2; ++i) {
            if (offsets[i] == 0)
                continue;
            OvkZTccb* active = GetTccb(kActive);
            OvkZTccbSection* section = active != nullptr ? active->GetSection() : nullptr;
            if (section == nullptr)
                return kOvkErrContainerRead;
            r = file->Seek(start + offsets[i]);
            if (r != kOvkOk)
                return r;
            OvkZTccb* read = section->ReadTccb(file, 1, -1, 0, nullptr, progress, table);
            if (read == nullptr)
                return Cancelled(progress) ? 1 : kOvkErrContainerRead;
            r = i == 0 ? SetTccb(read, kActive) : SetTccbAppendix(read);
            if (r != kOvkOk) {
                static_cast<void>(section->DeleteTccb(read));
                return r;
            }
            if (Cancelled(progress))
                return 1;
        }
        return kOvkOk;
    }

    FileFormatStream stream(file);
    OvkZTccbReadArgs args;
    if (firstOffset != 0) {
        r = stream.Seek(start + firstOffset, kOvkSeekStart);
        for (int i = 0; i < count && r == kOvkOk; ++i) {
            OvkZTccbElement* shared = nullptr;
            r = m_elements[i]->ReadFrom(&stream, args, progress, table, false, &shared);
            // The picture was read with an earlier record: this object holds
            // that element from now on.
            if (shared != nullptr) {
                static_cast<void>(OvkZTccbElement::Release(m_elements[i]));
                m_elements[i] = shared;
            }
            if (r == kOvkOk && Cancelled(progress))
                r = 1;
        }
        if (r != kOvkOk)
            return r;
    }
    if (appendixOffset != 0) {
        if (m_appendixElement == nullptr) {
            OvkZTccb* active = GetTccb(kActive);
            OvkZTccb* fresh = active != nullptr ? active->Duplicate() : nullptr;
            if (fresh == nullptr)
                return kOvkErrContainerRead;
            m_appendixElement = new (std::nothrow) OvkZTccbElement(fresh);
            if (m_appendixElement == nullptr) {
                static_cast<void>(fresh->GetSection()->DeleteTccb(fresh));
                return kOvkErrNoMemory;
            }
        }
        OvkZTccbElement* shared = nullptr;
        r = stream.Seek(start + appendixOffset, kOvkSeekStart);
        if (r == kOvkOk)
            r = m_appendixElement->ReadFrom(&stream, args, progress, table, false, &shared);
        if (shared != nullptr) {
            static_cast<void>(OvkZTccbElement::Release(m_appendixElement));
            m_appendixElement = shared;
        }
        if (r == kOvkOk && Cancelled(progress))
            r = 1;
    }
    if (r == kOvkOk)
        static_cast<void>(Update());
    return r;
}
