// The image body base: the source picture, the derived buffers made from it
// and the owner's edits, and the plain body record.
//
// Derived buffers: P the package applied to the source, G the source turned
// (mirror and flip) and/or rotated, PG the package buffer turned and/or
// rotated. Rotation targets are new empty buffers of the source's pixel size
// (OvkZTccb::Duplicate), so no pixel of the unturned picture stays outside
// the turned one; everything else is a tile-sharing copy.
#include "OvkFImage.h"

#include <string.h>

#include <new>

#include "OvkFImageLocal.h"
#include "OvkZKeyTable.h"
#include "OvkZProgress.h"
#include "OvkZTccb.h"
#include "OvkZTccbElement.h"
#include "OvkZTccbSection.h"
#include "OvkZTime.h"

using namespace ovk_image;

namespace {
namespace ovkf_image_body {

// The owner hook of derived buffers: the body refuses to give them up.
bool RefuseDispose(void* /*body*/, OvkZTccb* /*buffer*/)
{
    return true;
}

}  // namespace ovkf_image_body
}  // namespace

OvkFImageBody::OvkFImageBody(const OvkFImageBody& other)
    : OvkZListElement(other), m_attributeA(other.m_attributeA), m_attributeB(other.m_attributeB), m_rect(other.m_rect),
      m_rectValid(other.m_rectValid), m_primary(other.m_primary), m_timeStamp(other.m_timeStamp),
      m_heldInMemory(other.m_heldInMemory), m_geometryQuality(other.m_geometryQuality),
      m_bothQuality(other.m_bothQuality)
{
    if (other.m_source != nullptr)
        m_source = other.m_source->AddRef();
    m_packageBuffer = ShareCopy(other.m_packageBuffer);
    m_geometryBuffer = ShareCopy(other.m_geometryBuffer);
    m_bothBuffer = ShareCopy(other.m_bothBuffer);
    Stamp(m_packageBuffer, this);
    Stamp(m_geometryBuffer, this);
    Stamp(m_bothBuffer, this);
}

OvkFImageBody::~OvkFImageBody()
{
    // Only the derived buffers: the source's lazily read buffer may serve
    // clones that share the source.
    DeleteBuffer(&m_packageBuffer);
    DeleteBuffer(&m_geometryBuffer);
    DeleteBuffer(&m_bothBuffer);
    ReleaseSource();
}

OvkFImageBody* OvkFImageBody::Clone() const
{
    return new (std::nothrow) OvkFImageBody(*this);
}

void OvkFImageBody::Stamp(OvkZTccb* buffer, OvkFImageBody* body)
{
    if (buffer == nullptr)
        return;
    buffer->Restamp();
    buffer->SetCallback(ovkf_image_body::RefuseDispose, body);
}

void OvkFImageBody::DeleteBuffer(OvkZTccb** buffer)
{
    if (*buffer == nullptr)
        return;
    OvkZTccbSection* section = (*buffer)->GetSection();
    if (section != nullptr)
        (void)section->DeleteTccb(*buffer);
    *buffer = nullptr;
}

OvkZTccb* OvkFImageBody::ShareCopy(OvkZTccb* buffer)
{
    if (buffer == nullptr || buffer->GetSection() == nullptr)
        return nullptr;
    return buffer->GetSection()->DuplicateTccb(buffer, -1, 0, nullptr);
}

void OvkFImageBody::ReleaseSource()
{
    if (m_source != nullptr)
        (void)OvkZTccbElement::Release(m_source);
    m_source = nullptr;
}

OvkZResult OvkFImageBody::TakeSource(OvkZTccb* buffer, const char* path)
{
    m_heldInMemory = false;
    NotifyChange(kChangeAll);
    if (buffer == nullptr) {
        ReleaseSource();
        m_rect = OvkZRect();
        m_rectValid = false;
        return kOvkFailed;
    }
    OvkZTccb* copy = ShareCopy(buffer);
    OvkZTccbElement* element = nullptr;
    if (copy != nullptr) {
        element = path != nullptr ? new (std::nothrow) OvkZTccbElement(copy, path)
                                  : new (std::nothrow) OvkZTccbElement(copy);
        if (element == nullptr)
            DeleteBuffer(&copy);
    }
    ReleaseSource();
    if (element == nullptr) {
        m_rect = OvkZRect();
        m_rectValid = false;
        return kOvkFailed;
    }
    m_source = element;
    m_heldInMemory = true;
    m_rect = buffer->GetRect();
    m_rectValid = true;
    return kOvkOk;
}

OvkZResult OvkFImageBody::SetImage(OvkZTccb* buffer)
{
    return TakeSource(buffer, nullptr);
}

OvkZResult OvkFImageBody::SetImageFromFile(OvkZTccb* buffer, const char* path)
{
    return TakeSource(buffer, path != nullptr ? path : "");
}

int OvkFImageBody::NotifyChange(int32_t code)
{
    bool dropped = false;
    if ((code & kChangeSource) != 0 && !m_heldInMemory && m_source != nullptr)
        dropped = m_source->InvalidateCache() == 0;
    if ((code & kChangePackageBit) != 0 && m_packageBuffer != nullptr) {
        DeleteBuffer(&m_packageBuffer);
        dropped = true;
    }
    if ((code & (kChangeRotationBit | kChangeTurnBit)) != 0 && m_geometryBuffer != nullptr) {
        DeleteBuffer(&m_geometryBuffer);
        dropped = true;
    }
    if ((code & (kChangePackageBit | kChangeRotationBit | kChangeTurnBit)) != 0 && m_bothBuffer != nullptr) {
        DeleteBuffer(&m_bothBuffer);
        dropped = true;
    }
    return dropped ? 0 : 1;
}

OvkZTccb* OvkFImageBody::BuildPackage(OvkZTccb* source)
{
    OvkZTccb* p = ShareCopy(source);
    if (p == nullptr)
        return nullptr;
    if (m_owner->ApplyPackage(p) != kOvkOk) {
        DeleteBuffer(&p);
        return nullptr;
    }
    Stamp(p, this);
    return p;
}

OvkZTccb* OvkFImageBody::BuildGeometry(OvkZTccb* from, bool rotate, bool turned, int32_t quality)
{
    OvkZTccb* g = nullptr;
    bool ok = false;
    if (rotate) {
        g = from->Duplicate(-1, 0, nullptr);
        OvkZTccb* turnedCopy = nullptr;
        OvkZTccb* input = from;
        if (g != nullptr && turned) {
            turnedCopy = ShareCopy(from);
            input = turnedCopy != nullptr && m_owner->MirrorFlipImage(turnedCopy) == kOvkOk ? turnedCopy : nullptr;
        }
        ok = g != nullptr && input != nullptr && m_owner->RotateImage(input, g, quality) == kOvkOk;
        DeleteBuffer(&turnedCopy);
    } else {
        g = ShareCopy(from);
        ok = g != nullptr && m_owner->MirrorFlipImage(g) == kOvkOk;
    }
    if (!ok) {
        DeleteBuffer(&g);
        return nullptr;
    }
    Stamp(g, this);
    return g;
}

OvkZTccb* OvkFImageBody::GetTccb(bool withPackage, bool withGeometry, int32_t quality, bool keepBuffers,
                                 OvkZProgress* /*progress*/)
{
    OvkFImageElement* owner = m_owner;
    const bool package = withPackage && owner != nullptr && owner->GetPackageCount() > 0;
    const bool rotate = withGeometry && owner != nullptr && IsRotation(owner->GetRotation());
    const bool turned = owner != nullptr && (owner->IsMirror() || owner->IsFlip());
    OvkZTccb* source = m_source != nullptr ? m_source->GetTccb() : nullptr;
    OvkZTccb* chosen = nullptr;
    if (source != nullptr) {
        if (package && (rotate || turned)) {
            // A rotation made with another quality is made again, unless the
            // caller takes any quality (0).
            if (m_bothBuffer != nullptr && rotate && quality != 0 && m_bothQuality != quality)
                DeleteBuffer(&m_bothBuffer);
            if (m_bothBuffer == nullptr) {
                if (m_packageBuffer == nullptr)
                    m_packageBuffer = BuildPackage(source);
                if (m_packageBuffer != nullptr) {
                    m_bothBuffer = BuildGeometry(m_packageBuffer, rotate, turned, quality);
                    m_bothQuality = quality;
                }
            }
            chosen = m_bothBuffer;
        } else if (package) {
            if (m_packageBuffer == nullptr)
                m_packageBuffer = BuildPackage(source);
            chosen = m_packageBuffer;
        } else if (rotate || turned) {
            if (m_geometryBuffer != nullptr && rotate && quality != 0 && m_geometryQuality != quality)
                DeleteBuffer(&m_geometryBuffer);
            if (m_geometryBuffer == nullptr) {
                m_geometryBuffer = BuildGeometry(source, rotate, turned, quality);
                m_geometryQuality = quality;
            }
            chosen = m_geometryBuffer;
        } else {
            chosen = source;
        }
    }
    OvkZTccb* result = chosen != nullptr ? ShareCopy(chosen) : nullptr;
    if (!keepBuffers)
        NotifyChange(kChangeAll);
    return result;
}

bool OvkFImageBody::IsAvailable(int32_t type, bool withPackage, bool withGeometry, int32_t quality)
{
    switch (type) {
    case kAvailableAny:
        return true;
    case kAvailableSource:
        return m_source != nullptr;
    case kAvailableReady: {
        const bool package = withPackage && m_owner != nullptr && m_owner->GetPackageCount() > 0;
        const bool geometry = m_owner != nullptr && ((withGeometry && IsRotation(m_owner->GetRotation())) ||
                                                     m_owner->IsMirror() || m_owner->IsFlip());
        if (package && geometry)
            return m_bothBuffer != nullptr && m_bothQuality == quality;
        if (package)
            return m_packageBuffer != nullptr;
        if (geometry)
            return m_geometryBuffer != nullptr;
        return m_source != nullptr && m_source->IsLoaded();
    }
    default:
        return false;
    }
}

bool OvkFImageBody::GetSourceRect(OvkZRect* out) const
{
    if (m_source == nullptr)
        return false;
    OvkZTccb* buffer = m_source->IsLoaded() ? m_source->GetTccb() : nullptr;
    *out = buffer != nullptr ? buffer->GetRect() : m_source->GetStoredRect();
    return true;
}

OvkZResult OvkFImageBody::GetRect(OvkZRect* out, bool mapThroughElement, int32_t /*unused*/)
{
    if (out == nullptr)
        return kOvkErrFailed;
    OvkZRect rect;
    if (!GetSourceRect(&rect)) {
        if (!m_rectValid)
            return 2;
        rect = m_rect;
    }
    if (mapThroughElement && m_owner != nullptr)
        return m_owner->MapRect(out, rect);
    *out = rect;
    return kOvkOk;
}

OvkZResult OvkFImageBody::SetRect(const OvkZRect* rect)
{
    if (m_source != nullptr)
        return kOvkFailed;
    if (rect != nullptr) {
        m_rect = *rect;
        m_rectValid = true;
    } else {
        m_rect = OvkZRect();
        m_rectValid = false;
    }
    return kOvkOk;
}

OvkZResult OvkFImageBody::SetTimeStamp(const int32_t* time)
{
    if (time != nullptr) {
        m_timeStamp = *time;
    } else {
        OvkZTime now;
        now.SetCurrent();
        m_timeStamp = now.Get();
    }
    return kOvkOk;
}

OvkZResult OvkFImageBody::ShareImagesWith(OvkFImageBody* other, bool optimise, OvkZTccbElementSaveTable* saveTable)
{
    OvkZTccb* own[4] = {m_source != nullptr && m_source->IsLoaded() ? m_source->GetTccb() : nullptr, m_packageBuffer,
                        m_geometryBuffer, m_bothBuffer};
    if (optimise) {
        for (OvkZTccb* b : own)
            if (b != nullptr && b->GetSection() != nullptr)
                (void)b->GetSection()->Optimize(b, nullptr, nullptr, true, false, nullptr, saveTable);
    }
    if (other == nullptr || other == this)
        return kOvkOk;
    if (m_source != nullptr && other->m_source != nullptr && m_source != other->m_source &&
        OvkZTccbElement::IsSame(m_source, other->m_source, optimise, saveTable)) {
        // The table is told before the old source can go.
        if (saveTable != nullptr)
            (void)saveTable->Replace(m_source, other->m_source);
        OvkZTccbElement* shared = other->m_source->AddRef();
        ReleaseSource();
        m_source = shared;
    }
    OvkZTccb* mine[3] = {m_packageBuffer, m_geometryBuffer, m_bothBuffer};
    OvkZTccb* theirs[3] = {other->m_packageBuffer, other->m_geometryBuffer, other->m_bothBuffer};
    for (int i = 0; i < 3; ++i) {
        if (mine[i] == nullptr || theirs[i] == nullptr || mine[i]->GetRect() != theirs[i]->GetRect() ||
            mine[i]->GetSection() == nullptr)
            continue;
        (void)mine[i]->GetSection()->Optimize(mine[i], theirs[i], nullptr, false, false, nullptr, saveTable);
    }
    return kOvkOk;
}

OvkZResult OvkFImageBody::AfterRead(OvkZFileFormat* container, OvkZProgress* progress)
{
    if (progress == nullptr)
        return kOvkOk;
    int position = 0;
    if (container->Tell(&position) == kOvkOk)
        (void)progress->SetPos(position, false);
    return progress->IsCancelled() ? 1 : kOvkOk;
}

OvkZResult OvkFImageBody::AfterWrite(OvkZProgress* progress)
{
    if (progress == nullptr)
        return kOvkOk;
    (void)progress->SetPos(1, true);
    return progress->IsCancelled() ? 1 : kOvkOk;
}

OvkZResult OvkFImageBody::ReadFrom(OvkZFileFormat* container, OvkZProgress* progress,
                                   OvkZTccbElementSaveTable* /*saveTable*/)
{
    RecordStart record;
    uint8_t h[kRecordSize];
    OvkZResult r = ReadRecordHeader(container, &record, h, kRecordSize, kVersion);
    if (r != kOvkOk)
        return r;
    const int32_t timeOffset = Get32(h + 4);
    int32_t time = -1;
    if (timeOffset != 0) {
        if (!PartFits(record, timeOffset, kOvkZTimeRecordSize, kRecordSize))
            return kOvkErrContainerBadBlock;
        r = ReadTimeRecord(container, int64_t(record.start) + timeOffset, &time);
        if (r != kOvkOk)
            return r;
    }
    m_attributeA = Get32(h + 8);
    m_attributeB = Get32(h + 12);
    m_rect = OvkZRect(Get32(h + 16), Get32(h + 20), Get32(h + 24), Get32(h + 28));
    m_rectValid = h[32] != 0;
    m_primary = h[33] != 0;
    m_timeStamp = time;
    return AfterRead(container, progress);
}

OvkZResult OvkFImageBody::WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& /*args*/)
{
    if (container == nullptr)
        return kOvkErrBadArgument;
    uint8_t h[kRecordSize + kOvkZTimeRecordSize] = {};
    Put32(h, kVersion);
    Put32(h + 4, m_timeStamp != -1 ? kRecordSize : 0);
    Put32(h + 8, m_attributeA);
    Put32(h + 12, m_attributeB);
    Put32(h + 16, m_rect.left);
    Put32(h + 20, m_rect.top);
    Put32(h + 24, m_rect.right);
    Put32(h + 28, m_rect.bottom);
    h[32] = m_rectValid ? 1 : 0;
    h[33] = m_primary ? 1 : 0;
    int length = kRecordSize;
    if (m_timeStamp != -1) {
        OvkZTimeRecordEncode(m_timeStamp, h + kRecordSize);
        length += kOvkZTimeRecordSize;
    }
    const OvkZResult r = container->WriteData(h, length);
    if (r != kOvkOk)
        return r;
    return AfterWrite(progress);
}

OvkZResult OvkFImageBody::WriteHeaderAndPlainRecord(OvkZFileFormat* container, OvkZProgress* progress,
                                                    const OvkFImageWriteArgs& args, const uint8_t* header, int size,
                                                    bool* cancelled)
{
    *cancelled = false;
    OvkZResult r = container->WriteData(header, size);
    if (r == kOvkOk)
        r = OvkFImageBody::WriteTo(container, progress, args);
    // A cancel is answered once the whole record is written.
    if (r == 1) {
        *cancelled = true;
        r = kOvkOk;
    }
    return r;
}

OvkZResult OvkFImageBody::GetLinkDescriptor(OvkFImageLinkDescriptor* /*link*/) const
{
    return kOvkFailed;
}

bool OvkFImageBody::HasSourceImage() const
{
    return m_source != nullptr && m_source->IsLoaded();
}

OvkZResult OvkFImageBody::FreeImages()
{
    // Change 15 drops a lazily read source's buffer (the source reads it
    // again when asked). A source read from a file and not held in memory
    // cannot drop its buffer by itself: it goes, and the subclass reads the
    // file again when the picture is next needed.
    NotifyChange(kChangeAll);
    if (m_heldInMemory)
        return kOvkOk;
    if (m_source != nullptr && m_source->IsLoaded())
        ReleaseSource();
    return kOvkOk;
}
