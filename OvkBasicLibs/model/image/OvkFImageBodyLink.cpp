// Link bodies: a picture file reached through a link descriptor, read when
// the picture is first needed, and the link body record.
#include "OvkFImage.h"

#include <new>

#include "OvkFImageLocal.h"
#include "OvkZTccb.h"
#include "OvkZTccbElement.h"
#include "OvkZTccbSection.h"

using namespace ovk_image;

// Gives a picture body its pixels from the file named by m_link, and reads that file only when the
// base body has nothing to offer. GetTccb fills the source through ReadImage and then lets the
// base class derive the result, while Refresh fills in the rectangle and file size on the same
// lazy terms. The m_heldInMemory flag ties these paths together: SaveImage writes only while it is
// set, and reading, relinking or a successful save clears it. The file access methods here report
// failure or nothing, so a working link depends on other implementations of them.
OvkFImageBodyLink::OvkFImageBodyLink(const OvkFImageBodyLink& other)
    : OvkFImageBody(other), m_link(other.m_link), m_fileSize(other.m_fileSize),
      m_linkAttribute1(other.m_linkAttribute1), m_linkAttribute2(other.m_linkAttribute2)
{ }

OvkFImageBody* OvkFImageBodyLink::Clone() const
{
    // The nothrow form yields null when memory runs out; the copy constructor of OvkFImageElement
    // tests for that and skips the body.
    return new (std::nothrow) OvkFImageBodyLink(*this);
}

bool OvkFImageBodyLink::IsDiscLink() const
{
    return OvkIsDiscPath(m_link.GetPath(true));
}

bool OvkFImageBodyLink::IsPcdLink() const
{
    return OvkIsPcdDiscPath(m_link.GetPath(true));
}

bool OvkFImageBodyLink::IsFpxLink() const
{
    return OvkIsFpxDiscPath(m_link.GetPath(true));
}

bool OvkFImageBodyLink::IsFcdLink() const
{
    return OvkIsFcdDiscPath(m_link.GetPath(true));
}

// Tries the base body first, so the file is read only if no picture can be made from what is
// already loaded.
OvkZTccb* OvkFImageBodyLink::GetTccb(bool withPackage, bool withGeometry, int32_t quality, bool keepBuffers,
                                     OvkZProgress* progress)
{
    OvkZTccb* result = OvkFImageBody::GetTccb(withPackage, withGeometry, quality, keepBuffers, progress);
    if (result != nullptr)
        return result;
    OvkZTccb* read = ReadImage(m_link, progress);
    if (read == nullptr)
        return nullptr;
    // The buffer still belongs to this method after the call, so it is deleted before the result
    // is tested and both outcomes release it.
    const OvkZResult r = SetImageFromFile(read, m_link.GetPath(true));
    DeleteBuffer(&read);
    if (r != kOvkOk)
        return nullptr;
    // The picture now matches its file, so SaveImage has nothing to write back.
    m_heldInMemory = false;
    (void)SetTimeStamp(nullptr);
    // The second call can now derive the requested form, with package, geometry and quality, from
    // the source just stored.
    return OvkFImageBody::GetTccb(withPackage, withGeometry, quality, keepBuffers, progress);
}

bool OvkFImageBodyLink::IsAvailable(int32_t type, bool withPackage, bool withGeometry, int32_t quality)
{
    if (OvkFImageBody::IsAvailable(type, withPackage, withGeometry, quality))
        return true;
    // An unread file counts only as a source. Derived pictures are available only if the base body
    // already says so.
    return type == kAvailableSource && FileExists(m_link);
}

// A failed refresh is ignored on purpose: the base class then answers from whatever rectangle it
// knows.
OvkZResult OvkFImageBodyLink::GetRect(OvkZRect* out, bool mapThroughElement, int32_t unused)
{
    (void)Refresh(false);
    return OvkFImageBody::GetRect(out, mapThroughElement, unused);
}

// A null time means "take the stamp of the linked file". If that cannot be read, the old stamp
// stays and the error is returned.
OvkZResult OvkFImageBodyLink::SetTimeStamp(const int32_t* time)
{
    if (time != nullptr)
        return OvkFImageBody::SetTimeStamp(time);
    int32_t fileTime = -1;
    const OvkZResult r = GetFileTime(&fileTime, m_link);
    if (r != kOvkOk)
        return r;
    m_timeStamp = fileTime;
    return kOvkOk;
}

OvkZResult OvkFImageBodyLink::GetLinkDescriptor(OvkFImageLinkDescriptor* link) const
{
    if (link == nullptr)
        return kOvkFailed;
    link->SetBaseFolder(m_link.GetBaseFolder(true));
    link->SetPath(m_link.GetPath(true), false);
    return kOvkOk;
}

// With this answer IsAvailable rests on the base body alone.
bool OvkFImageBodyLink::FileExists(const OvkFImageLinkDescriptor& /*link*/)
{
    return false;
}

OvkZResult OvkFImageBodyLink::GetFileTime(int32_t* /*time*/, const OvkFImageLinkDescriptor& /*link*/)
{
    return kOvkFailed;
}

// Refresh takes only a positive return as a size and passes a negative one on as an error code.
int32_t OvkFImageBodyLink::GetFileSize(const OvkFImageLinkDescriptor& /*link*/)
{
    return kOvkFailed;
}

// With null from here, GetTccb also ends in null once the base body has no picture.
OvkZTccb* OvkFImageBodyLink::ReadImage(const OvkFImageLinkDescriptor& /*link*/, OvkZProgress* /*progress*/)
{
    return nullptr;
}

OvkZResult OvkFImageBodyLink::ReadImageRect(OvkZRect* /*out*/, const OvkFImageLinkDescriptor& /*link*/)
{
    return kOvkFailed;
}

OvkZResult OvkFImageBodyLink::WriteImage(OvkZTccb* /*buffer*/, const OvkFImageLinkDescriptor& /*link*/)
{
    return kOvkFailed;
}

OvkZTccb* OvkFImageBodyLink::CreateImage(int32_t /*width*/, int32_t /*height*/)
{
    return nullptr;
}

// Points the body at another file, or at none when link is null. The refresh flags matter only
// when the target differs, and a failed refresh does not make the call fail.
OvkZResult OvkFImageBodyLink::SetLink(const OvkFImageLinkDescriptor* link, bool refreshRect, bool refreshTime)
{
    // Cleared first, or SaveImage could write the picture of the old link over the new target.
    m_heldInMemory = false;
    (void)SetRect(nullptr);
    m_timeStamp = -1;
    if (link == nullptr) {
        m_link.SetPath(nullptr, false);
    } else if (!link->HasTarget() || !m_link.HasTarget() ||
               !OvkIsSameFileName(link->GetPath(true), m_link.GetPath(true))) {
        // Another file: nothing known of the old one may stay (its picture,
        // rectangle and size would be taken for the new file's).
        ReleaseSource();
        (void)SetRect(nullptr);
        m_fileSize = 0;
        // The base folder goes in before the path, the same order as in GetLinkDescriptor and
        // WriteTo.
        m_link.SetBaseFolder(link->GetBaseFolder(true));
        m_link.SetPath(link->GetPath(true), false);
        if (refreshRect)
            (void)Refresh(true);
        if (refreshTime)
            (void)SetTimeStamp(nullptr);
    }
    // Sent even for an unchanged target, because the rectangle and time stamp were reset above.
    NotifyChange(kChangeAll);
    return kOvkOk;
}

// Without force, only missing values are fetched: a known rectangle and a nonzero size return
// without touching the file. A rectangle that cannot be read ends the call before the size is
// looked at.
OvkZResult OvkFImageBodyLink::Refresh(bool force)
{
    OvkZRect known;
    const bool haveRect = GetSourceRect(&known) || m_rectValid;
    if (force || !haveRect) {
        OvkZRect rect;
        const OvkZResult r = ReadImageRect(&rect, m_link);
        if (r != kOvkOk)
            return r;
        (void)SetRect(&rect);
    }
    if (!force && m_fileSize != 0)
        return kOvkOk;
    const int32_t size = GetFileSize(m_link);
    if (size > 0) {
        m_fileSize = size;
        return kOvkOk;
    }
    m_fileSize = 0;
    // A size of 0 is a failure too. For example, -5 is returned as the error -5, while 0 becomes
    // kOvkFailed.
    return size < 0 ? static_cast<OvkZResult>(size) : kOvkFailed;
}

OvkZResult OvkFImageBodyLink::SaveImage()
{
    OvkZRect rect;
    // GetSourceRect must come before the width and height tests, since it fills rect. The return
    // value 1 means there was nothing to save, as opposed to an error.
    if (!m_heldInMemory || m_source == nullptr || !GetSourceRect(&rect) || rect.Width() <= 0 || rect.Height() <= 0)
        return 1;
    if (!m_link.HasTarget())
        return kNoLinkTarget;
    OvkZTccb* buffer = m_source->GetTccb();
    if (buffer == nullptr)
        return kOvkFailed;
    const OvkZResult r = WriteImage(buffer, m_link);
    // The flag stays set after a failed write, so a later call tries again.
    if (r == kOvkOk)
        m_heldInMemory = false;
    return r;
}

OvkZResult OvkFImageBodyLink::SetLinkAttribute1(int32_t value)
{
    m_linkAttribute1 = value;
    return kOvkOk;
}

OvkZResult OvkFImageBodyLink::SetLinkAttribute2(int32_t value)
{
    m_linkAttribute2 = value;
    return kOvkOk;
}

// Offsets in the header count from the start of the record. Both are checked against the record
// before any member changes, and a link offset of 0 means that no link record is stored.
OvkZResult OvkFImageBodyLink::ReadFrom(OvkZFileFormat* container, OvkZProgress* progress,
                                       OvkZTccbElementSaveTable* saveTable)
{
    RecordStart record;
    uint8_t h[kHeaderSize];
    OvkZResult r = ReadRecordHeader(container, &record, h, kHeaderSize, kVersion);
    if (r != kOvkOk)
        return r;
    const int32_t bodyOffset = Get32(h + 4);
    const int32_t linkOffset = Get32(h + 8);
    if (!PartFits(record, bodyOffset, kRecordSize, kHeaderSize) ||
        (linkOffset != 0 && !PartFits(record, linkOffset, OvkFImageLinkDescriptor::kHeaderSize, kHeaderSize)))
        return kOvkErrContainerBadBlock;
    m_linkAttribute1 = Get32(h + 12);
    m_linkAttribute2 = Get32(h + 16);
    m_fileSize = Get32(h + 20);
    // The parts are found by seeking, so their order in the container does not matter to the
    // reader.
    r = SeekTo(container, int64_t(record.start) + bodyOffset);
    if (r == kOvkOk)
        r = OvkFImageBody::ReadFrom(container, nullptr, saveTable);
    if (r != kOvkOk)
        return r;
    if (linkOffset != 0) {
        // A stored relative target resolves against the folder the
        // container is in now.
        m_link.SetBaseFolder(ContainerFolder(container));
        r = SeekTo(container, int64_t(record.start) + linkOffset);
        if (r == kOvkOk)
            r = m_link.ReadFrom(container, progress);
        if (r != kOvkOk)
            return r;
    }
    return AfterRead(container, progress);
}

// Writes the header with the link offset still 0, then the plain record and the link record, and
// finally rewrites the header once the offset is known.
OvkZResult OvkFImageBodyLink::WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args)
{
    int start = 0;
    OvkZResult r = BeginWrite(container, &start);
    if (r != kOvkOk)
        return r;
    uint8_t h[kHeaderSize] = {};
    Put32(h, kVersion);
    // The plain record follows the header directly, so its offset is the header size.
    Put32(h + 4, kHeaderSize);
    Put32(h + 12, m_linkAttribute1);
    Put32(h + 16, m_linkAttribute2);
    Put32(h + 20, m_fileSize);
    bool cancelled = false;
    r = WriteHeaderAndPlainRecord(container, progress, args, h, kHeaderSize, &cancelled);
    int linkAt = 0;
    if (r == kOvkOk)
        r = container->Tell(&linkAt);
    if (r != kOvkOk)
        return r;
    // Stored relative to the folder the container is written into.
    const OvkZString path = m_link.HasTarget() ? OvkZString(m_link.GetPath(true)) : OvkZString();
    // The path was copied out above, before the base folder changes, and is set again against the
    // new folder. Writing therefore changes m_link itself, not just the container.
    m_link.SetBaseFolder(ContainerFolder(container));
    m_link.SetPath(path.IsEmpty() ? nullptr : static_cast<const char*>(path), false);
    r = m_link.WriteTo(container, progress);
    // For example, a record that starts at 1000 with its link at 1180 stores 180, and ReadFrom
    // adds its record start back.
    Put32(h + 8, linkAt - start);
    if (r == kOvkOk)
        r = RewriteHeader(container, start, h, kHeaderSize);
    if (r != kOvkOk)
        return r;
    r = AfterWrite(progress);
    // A cancelled write still leaves a complete record with its link; the 1 tells the caller about
    // the cancellation.
    return cancelled ? 1 : r;
}
