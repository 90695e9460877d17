// Stored form of drawing objects inside a block of a layer document. All
// numbers little-endian, doubles as their eight IEEE bytes; offsets count
// from the first byte of the object's record:
//
//   header (816)      version 2 (1 for older files), header size, a 512-byte
//                     NUL-padded name, placement, render settings, flags,
//                     owner tag, appendix offset, factors, size limits,
//                     layer-information kind and JPEG quality, creation
//                     number, auxiliary sizes; version 1 ends its fields at 560
//   opacity (280)     version 2, opacity, table kind, alpha mode, threshold;
//                     older blocks: version 0 (one byte) or version 1 with the
//                     opacity and the table set's own 1,540-byte form
//   appendix          when the header names one: 12-byte header and the bytes
//
// The writer fills the header twice: once to reserve its place and once,
// after the appendix, with the appendix offset known.
#include "OvkZBSBase.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"
#include "OvkZImageFileIO.h"
#include "OvkZLookUpTable.h"

#include <memory>
#include <new>
#include <stdint.h>
#include <string.h>

namespace {
namespace ovkzbs_base_io {

// Header fields.
const int kOffVersion = 0;
const int kOffHeaderSize = 4;
const int kOffName = 8;
const int kOffOriginX = 520;
const int kOffOriginY = 528;
const int kOffScale = 536;
const int kOffRenderMode = 544;
const int kOffVisible = 548;
const int kOffTransparent = 549;
const int kOffOwnerTag = 552;
const int kOffAppendix = 556;
const int kOffFactor = 560;
const int kOffTrackingFactor = 568;
const int kOffTrackingRenderMode = 576;
const int kOffLimit = 580;
const int kOffTrackingLimit = 588;
const int kOffLayerInfoKind = 596;
const int kOffQuality = 600;
const int kOffHasCreateNo = 604;
const int kOffCreateNo = 608;
const int kOffAuxSize = 612;
const int kOffTrackingAuxSize = 620;

// Opacity block fields.
const int kOpOffVersion = 0;
const int kOpOffOpacity = 1;
const int kOpOffOne = 4;
const int kOpOffSize = 8;
const int kOpOffKind = 12;
const int kOpOffAlphaMode = 16;
const int kOpOffThreshold = 20;
const int kOpFieldsEnd = 21;  // a block shorter than its fields cannot be right

const int kHeaderVersion = 2;
const int kOpacityVersion = 2;
const int kAppendixVersion = 1;

uint32_t Get32(const unsigned char* p)
{
    return OvkZByteOrder::GetUInt32(p, false);
}

int32_t GetS32(const unsigned char* p)
{
    return static_cast<int32_t>(Get32(p));
}

void Put32(unsigned char* p, uint32_t v)
{
    OvkZByteOrder::PutUInt32(p, v, false);
}

void PutS32(unsigned char* p, int32_t v)
{
    Put32(p, static_cast<uint32_t>(v));
}

double GetD(const unsigned char* p)
{
    return OvkZByteOrder::GetDouble(p, false);
}

void PutD(unsigned char* p, double v)
{
    OvkZByteOrder::PutDouble(p, v, false);
}

// Bytes of the file from the current position to its end.
OvkZResult Remaining(OvkZFileFormat* file, int64_t* remaining)
{
    int position = 0, length = 0;
    OvkZResult r = file->Tell(&position);
    if (r == kOvkOk)
        r = file->GetFileLength(&length);
    if (r == kOvkOk)
        *remaining = static_cast<int64_t>(length) - position;
    return r;
}

// Whether start + offset + need stays inside a file of the given length.
bool Inside(int start, int64_t offset, int64_t need, int length)
{
    return offset >= 0 && static_cast<int64_t>(start) + offset + need <= length;
}

}  // namespace ovkzbs_base_io
}  // namespace

// The quality a layer information keeps in its slot 2, or 75 without one.
// Only a 4-byte slot is copied: a longer block must not run over the field.
int32_t OvkZBSBase::JpegQualityOf(const OvkZImageFileIOLayerInfo* info)
{
    int32_t quality = OvkZBSBase::kDefaultJpegQuality;
    if (info != nullptr && info->GetExtraDataSize(OvkZImageFileIOLayerInfo::kQualitySlot) == 4) {
        unsigned char bytes[4];
        if (info->GetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, bytes) == kOvkOk)
            quality = ovkzbs_base_io::GetS32(bytes);
    }
    return quality;
}

// ---------------------------------------------------------------- appendix

OvkZBSAppendix::~OvkZBSAppendix()
{
    delete[] m_data;
}

OvkZBSAppendix* OvkZBSAppendix::Clone() const
{
    std::unique_ptr<OvkZBSAppendix> copy(new (std::nothrow) OvkZBSAppendix());
    if (copy == nullptr || copy->SetData(m_id, m_data, m_size) != kOvkOk)
        return nullptr;
    return copy.release();
}

OvkZResult OvkZBSAppendix::SetData(int32_t id, const void* data, int32_t size)
{
    if (size < 0 || (size > 0 && data == nullptr))
        return kOvkErrBadArgument;
    uint8_t* copy = nullptr;
    if (size > 0) {
        copy = new (std::nothrow) uint8_t[size];
        if (copy == nullptr)
            return kOvkErrNoMemory;
        memcpy(copy, data, static_cast<size_t>(size));
    }
    delete[] m_data;
    m_data = copy;
    m_id = id;
    m_size = size;
    return kOvkOk;
}

OvkZResult OvkZBSAppendix::ReadFrom(OvkZFileFormat* file)
{
    using namespace ovkzbs_base_io;
    if (file == nullptr)
        return kOvkErrNoStream;
    unsigned char header[kHeaderSize];
    OvkZResult r = file->ReadData(header, kHeaderSize);
    if (r != kOvkOk)
        return r;
    if (GetS32(header) != kAppendixVersion)
        return kOvkErrContainerVersion;
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_id = GetS32(header + 4);
    int32_t size = GetS32(header + 8);
    // The size comes from the file: never allocate more than the file holds.
    int64_t remaining = 0;
    r = Remaining(file, &remaining);
    if (r != kOvkOk)
        return r;
    if (size < 0 || size > remaining)
        return kOvkErrContainerBadBlock;
    if (size == 0)
        return kOvkOk;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (data == nullptr)
        return kOvkErrNoMemory;
    r = file->ReadData(data.get(), size);
    if (r != kOvkOk)
        return r;
    m_data = data.release();
    m_size = size;
    return kOvkOk;
}

OvkZResult OvkZBSAppendix::WriteTo(OvkZFileFormat* file, int32_t /*storageKind*/) const
{
    using namespace ovkzbs_base_io;
    if (file == nullptr)
        return kOvkErrNoStream;
    unsigned char header[kHeaderSize];
    PutS32(header, kAppendixVersion);
    PutS32(header + 4, m_id);
    PutS32(header + 8, m_size);
    OvkZResult r = file->WriteData(header, kHeaderSize);
    if (r == kOvkOk && m_size > 0)
        r = file->WriteData(m_data, m_size);
    return r;
}

// ---------------------------------------------------------------- record

OvkZResult OvkZBSBase::WriteTo(OvkZFileFormat* file, int32_t storageKind, OvkZTccbElementSaveTable* /*table*/,
                               const OvkZImageFileIOLayerInfo* /*info*/, OvkZProgress* /*progress*/, bool writeCreateNo)
{
    using namespace ovkzbs_base_io;
    if (file == nullptr)
        return kOvkErrNoStream;
    if (storageKind == -1)
        storageKind = m_layerInfoKind;
    int start = 0;
    OvkZResult r = file->Tell(&start);
    if (r != kOvkOk)
        return r;

    unsigned char header[kRecordHeaderSize] = {};
    PutS32(header + kOffVersion, kHeaderVersion);
    PutS32(header + kOffHeaderSize, kRecordHeaderSize);
    if (m_name != nullptr) {
        size_t n = strlen(m_name);
        if (n > static_cast<size_t>(kNameFieldSize - 1))
            n = kNameFieldSize - 1;
        memcpy(header + kOffName, m_name, n);
    }
    PutD(header + kOffOriginX, m_placement.originX);
    PutD(header + kOffOriginY, m_placement.originY);
    PutD(header + kOffScale, m_placement.scale);
    PutS32(header + kOffRenderMode, m_renderMode);
    header[kOffVisible] = m_visible;
    header[kOffTransparent] = m_transparent;
    PutS32(header + kOffOwnerTag, m_ownerTag);
    PutD(header + kOffFactor, m_factor);
    PutD(header + kOffTrackingFactor, m_trackingFactor);
    PutS32(header + kOffTrackingRenderMode, m_trackingRenderMode);
    PutS32(header + kOffLimit, m_limit.first);
    PutS32(header + kOffLimit + 4, m_limit.second);
    PutS32(header + kOffTrackingLimit, m_trackingLimit.first);
    PutS32(header + kOffTrackingLimit + 4, m_trackingLimit.second);
    PutS32(header + kOffLayerInfoKind, storageKind);
    PutS32(header + kOffQuality, JpegQualityOf(m_layerInfo));
    header[kOffHasCreateNo] = writeCreateNo ? 1 : 0;
    PutS32(header + kOffCreateNo, m_CreateNo);
    PutS32(header + kOffAuxSize, m_auxSize.first);
    PutS32(header + kOffAuxSize + 4, m_auxSize.second);
    PutS32(header + kOffTrackingAuxSize, m_trackingAuxSize.first);
    PutS32(header + kOffTrackingAuxSize + 4, m_trackingAuxSize.second);
    r = file->WriteData(header, kRecordHeaderSize);
    if (r != kOvkOk)
        return r;

    unsigned char opacity[kOpacityBlockSize] = {};
    const OvkZLookUpTableSet* set = m_opacity.PeekSet();
    opacity[kOpOffVersion] = kOpacityVersion;
    opacity[kOpOffOpacity] = m_opacity.GetOpacity();
    PutS32(opacity + kOpOffOne, 1);
    PutS32(opacity + kOpOffSize, kOpacityBlockSize);
    Put32(opacity + kOpOffKind, set != nullptr ? set->GetMode() : static_cast<uint32_t>(OvkZBSOpacity::kModeNoTables));
    if (set != nullptr) {
        PutS32(opacity + kOpOffAlphaMode, m_opacity.GetOpacityKind());
        opacity[kOpOffThreshold] = m_opacity.GetThreshold();
    }
    r = file->WriteData(opacity, kOpacityBlockSize);
    if (r != kOvkOk)
        return r;

    if (m_appendix != nullptr) {
        int here = 0;
        r = file->Tell(&here);
        if (r != kOvkOk)
            return r;
        PutS32(header + kOffAppendix, here - start);
        r = m_appendix->WriteTo(file, storageKind);
        if (r != kOvkOk)
            return r;
    }

    int end = 0;
    r = file->Tell(&end);
    if (r == kOvkOk)
        r = file->Seek(start);
    if (r == kOvkOk)
        r = file->WriteData(header, kRecordHeaderSize);
    if (r == kOvkOk)
        r = file->Seek(end);
    return r;
}

// Everything the record's header says is checked before anything is taken,
// so that a damaged header changes nothing: the header size and the
// appendix offset must stay inside the file, and the factors and size
// limits of a version-2 header must be ones SetFactor and SetSizeLimit
// accept (later sizing divides by them).
OvkZResult OvkZBSBase::ReadFrom(OvkZFileFormat* file, OvkZProgress* /*progress*/, OvkZTccbElementSaveTable* /*table*/,
                                bool restoreCreateNo)
{
    using namespace ovkzbs_base_io;
    if (file == nullptr)
        return kOvkErrNoStream;
    int start = 0, length = 0;
    OvkZResult r = file->Tell(&start);
    if (r == kOvkOk)
        r = file->GetFileLength(&length);
    if (r != kOvkOk)
        return r;
    unsigned char header[kRecordHeaderSize];
    r = file->ReadData(header, kRecordHeaderSize);
    if (r != kOvkOk)
        return r;
    int32_t version = GetS32(header + kOffVersion);
    if (version != 1 && version != 2)
        return kOvkErrContainerVersion;
    int32_t headerSize = GetS32(header + kOffHeaderSize);
    if (headerSize < kRecordHeaderSize || !Inside(start, headerSize, 1, length))
        return kOvkErrContainerBadBlock;
    double factor = 0.0, trackingFactor = 0.0;
    OvkZIntPair limit, trackingLimit;
    if (version == 2) {
        factor = GetD(header + kOffFactor);
        trackingFactor = GetD(header + kOffTrackingFactor);
        limit = OvkZIntPair(GetS32(header + kOffLimit), GetS32(header + kOffLimit + 4));
        trackingLimit = OvkZIntPair(GetS32(header + kOffTrackingLimit), GetS32(header + kOffTrackingLimit + 4));
        if (!IsFactorInRange(factor) || !IsFactorInRange(trackingFactor) ||
            !IsSizeLimitInRange(limit.first, limit.second) ||
            !IsSizeLimitInRange(trackingLimit.first, trackingLimit.second))
            return kOvkErrBadArgument;
    }

    // A damaged appendix is left out; the object reads on without it.
    int32_t appendixOffset = GetS32(header + kOffAppendix);
    if (appendixOffset != 0) {
        std::unique_ptr<OvkZBSAppendix> appendix(new (std::nothrow) OvkZBSAppendix());
        if (appendix != nullptr && Inside(start, appendixOffset, OvkZBSAppendix::kHeaderSize, length) &&
            file->Seek(start + appendixOffset) == kOvkOk && appendix->ReadFrom(file) == kOvkOk)
            SetAppendix(appendix.release());
    }

    int blockStart = start + headerSize;
    r = file->Seek(blockStart);
    unsigned char opacityVersion = 0;
    if (r == kOvkOk)
        r = file->ReadData(&opacityVersion, 1);
    if (r != kOvkOk)
        return r;
    if (opacityVersion == 1) {
        unsigned char value = 0;
        r = file->ReadData(&value, 1);
        if (r != kOvkOk)
            return r;
        OvkZLookUpTableSet* set = m_opacity.GetSet();
        if (set == nullptr)
            return kOvkErrNoMemory;
        r = set->ReadFrom(file);
        if (r != kOvkOk)
            return r;
        SetOpacityValue(value);
    } else if (opacityVersion >= 2) {
        unsigned char block[kOpacityBlockSize];
        r = file->Seek(blockStart);
        if (r == kOvkOk)
            r = file->ReadData(block, kOpacityBlockSize);
        if (r != kOvkOk)
            return r;
        int32_t blockSize = GetS32(block + kOpOffSize);
        if (blockSize < kOpFieldsEnd || !Inside(blockStart, blockSize, 0, length))
            return kOvkErrContainerBadBlock;
        SetOpacityTableKind(Get32(block + kOpOffKind));
        SetOpacityValue(block[kOpOffOpacity]);
        m_opacity.SetOpacityKind(GetS32(block + kOpOffAlphaMode));
        m_opacity.SetThreshold(block[kOpOffThreshold]);
        SetOpacityValue(block[kOpOffOpacity]);
        r = file->Seek(blockStart + blockSize);
        if (r != kOvkOk)
            return r;
    }

    // The stored name need not end inside its field.
    char name[kNameFieldSize + 1];
    memcpy(name, header + kOffName, kNameFieldSize);
    name[kNameFieldSize] = '\0';
    SetName(name);
    double scale = GetD(header + kOffScale);
    if (scale > 0.0) {
        // The placement keeps its value for a scale SetScaleW refuses (NaN).
        static_cast<void>(m_placement.SetScaleW(scale, GetD(header + kOffOriginX), GetD(header + kOffOriginY)));
    }
    m_renderMode = GetS32(header + kOffRenderMode);
    m_visible = header[kOffVisible];
    m_transparent = header[kOffTransparent];
    m_ownerTag = GetS32(header + kOffOwnerTag);

    if (version == 2) {
        m_factor = factor;
        m_trackingFactor = trackingFactor;
        m_trackingRenderMode = GetS32(header + kOffTrackingRenderMode);
        m_limit = limit;
        m_trackingLimit = trackingLimit;
        m_layerInfoKind = GetS32(header + kOffLayerInfoKind);
        m_auxSize = OvkZIntPair(GetS32(header + kOffAuxSize), GetS32(header + kOffAuxSize + 4));
        m_trackingAuxSize = OvkZIntPair(GetS32(header + kOffTrackingAuxSize), GetS32(header + kOffTrackingAuxSize + 4));
        if (m_layerInfo == nullptr)
            m_layerInfo = new (std::nothrow) OvkZImageFileIOLayerInfo();
        if (m_layerInfo != nullptr)
            r = m_layerInfo->SetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, header + kOffQuality, 4);
        if (header[kOffHasCreateNo] != 0 && restoreCreateNo)
            m_CreateNo = GetS32(header + kOffCreateNo);
    }
    return r;
}
