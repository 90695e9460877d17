// The TIFF/Exif container: its fields, the five directory families and the
// operations on their directories and tags, and the accessors of the
// thumbnail, the IPTC records and the ICC profile. Reading lives in
// OvkZTiffExifRead.cpp.
#include "OvkZTiffExif.h"

#include <memory>
#include <new>
#include <string.h>

// ---------------------------------------------------------------------------
// Directory families

OvkZTiffExifIFD* OvkZTiffExifIfdFamily::At(int index) const
{
    // Valid positions run from 0 to m_count - 1. The null returned for others is what the methods
    // below turn into a failure, or into -1 for a tag count.
    if (index < 0 || index >= m_count)
        return nullptr;
    OvkZListElement* e = m_list.GetAt(index);
    // Insert and Adopt take nothing but OvkZTiffExifIFDElement, which is what makes this downcast
    // hold. The pointer leads into the list's own element, so it dies with Remove or RemoveAll.
    return e ? &static_cast<OvkZTiffExifIFDElement*>(e)->GetValue() : nullptr;
}

OvkZResult OvkZTiffExifIfdFamily::Get(OvkZTiffExifIFD* out, int index) const
{
    const OvkZTiffExifIFD* ifd = At(index);
    if (!ifd || !out)
        return kOvkFailed;
    out->Assign(*ifd);
    // Assign's outcome is judged by the tag counts: a copy that came out short is a failure, and
    // out has been overwritten by then.
    return out->GetTagCount() == ifd->GetTagCount() ? kOvkOk : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::Set(const OvkZTiffExifIFD& source, int index)
{
    OvkZTiffExifIFD* ifd = At(index);
    if (!ifd)
        return kOvkFailed;
    ifd->Assign(source);
    // As in Get, a short copy shows as a different tag count; the directory's former tags are
    // already replaced when this fails.
    return ifd->GetTagCount() == source.GetTagCount() ? kOvkOk : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::Insert(const OvkZTiffExifIFD& source, int index)
{
    // -1 asks for appending: with three directories it becomes 3, which the range check accepts
    // because index may equal m_count.
    if (index == -1)
        index = m_count;
    if (index < 0 || index > m_count)
        return kOvkFailed;
    // The unique_ptr owns the new element until the list has taken it, so the early returns below
    // free it.
    std::unique_ptr<OvkZTiffExifIFDElement> element(new (std::nothrow) OvkZTiffExifIFDElement(source));
    if (!element)
        return kOvkFailed;
    // An incomplete copy is turned away before the list is touched, which leaves the family as it
    // was.
    if (element->GetValue().GetTagCount() != source.GetTagCount())
        return kOvkFailed;
    const OvkZResult result = m_list.InsertAt(element.get(), index);
    if (result != kOvkOk)
        return result;
    element.release();  // the family's list owns its directories
    // m_count is kept by hand beside the list and bounds At, so each change of the list's length
    // needs a matching change here.
    ++m_count;
    return kOvkOk;
}

OvkZResult OvkZTiffExifIfdFamily::Remove(int index)
{
    if (index < 0 || index >= m_count)
        return kOvkFailed;
    // RemoveAt only unlinks the element; deleting it is this method's job. Pointers that At gave
    // out for this directory are invalid afterwards, and later directories move down by one.
    OvkZListElement* e = m_list.RemoveAt(index);
    if (!e)
        return kOvkFailed;
    delete e;
    --m_count;
    return kOvkOk;
}

void OvkZTiffExifIfdFamily::RemoveAll()
{
    m_list.DeleteAll();
    m_count = 0;
}

void OvkZTiffExifIfdFamily::Adopt(OvkZTiffExifIFDElement* element)
{
    // Takes over the element itself, without copying it or reporting a result. It must come from
    // new, since Remove ends its life with delete.
    m_list.AddTail(element);
    ++m_count;
}

int OvkZTiffExifIfdFamily::GetTagCount(int d) const
{
    const OvkZTiffExifIFD* ifd = At(d);
    // -1 stands for a directory that does not exist, which keeps it apart from an existing
    // directory with 0 tags.
    return ifd ? ifd->GetTagCount() : -1;
}

OvkZResult OvkZTiffExifIfdFamily::GetTagAt(OvkZTiffExifTag* out, int d, int i) const
{
    const OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->GetTagAt(out, i) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::SetTagAt(const OvkZTiffExifTag& tag, int d, int i)
{
    OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->SetTagAt(tag, i) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::FindTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const
{
    const OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->FindTag(out, number, index) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::SetTag(const OvkZTiffExifTag& tag, int d)
{
    OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->SetTag(tag) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::AddTag(const OvkZTiffExifTag& tag, int d)
{
    OvkZTiffExifIFD* ifd = At(d);
    if (!ifd)
        return kOvkFailed;
    // A tag number already present counts as success and keeps its stored value; the new tag is
    // dropped.
    if (ifd->FindTagPointer(tag.GetTag()))
        return kOvkOk;
    return ifd->InsertTag(tag, -2);
}

OvkZResult OvkZTiffExifIfdFamily::RemoveTagAt(int d, int i)
{
    OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->RemoveTagAt(i) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::RemoveTag(int d, uint16_t number)
{
    OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->RemoveTag(number) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::GetTagReal(double* out, int d, uint16_t number) const
{
    const OvkZTiffExifIFD* ifd = At(d);
    // No directory and no such tag both end as a null tag, so the caller sees the same failure for
    // either.
    const OvkZTiffExifTag* tag = ifd ? ifd->FindTagPointer(number) : nullptr;
    return tag ? tag->GetReal(out) : kOvkFailed;
}

OvkZResult OvkZTiffExifIfdFamily::GetTagInteger(int* out, int d, uint16_t number) const
{
    const OvkZTiffExifIFD* ifd = At(d);
    return ifd ? ifd->GetTagInteger(out, number) : kOvkFailed;
}

// ---------------------------------------------------------------------------
// Container

OvkZTiffExif::OvkZTiffExif() = default;

OvkZTiffExif::~OvkZTiffExif()
{
    // The container owns m_iptc: SetIptc stores a clone and AdoptIptc takes over the caller's
    // object.
    delete m_iptc;
    m_iptc = nullptr;
    m_iccProfile.Free();
    m_thumbnail.Free();
}

const char* OvkZTiffExif::GetKindName() const
{
    // The names are string literals, so the returned pointer stays valid for the whole run and
    // must not be freed. A kind without a row gives "UNKNOWN".
    static const struct {
        int kind;
        const char* name;
    } kKinds[] = {{0, "Base"},   {10, "WithMakerNote"}, {20, "Talvorn"}, {30, "Pentax"}, {40, "Mamiya"},
                  {50, "Nikon"}, {60, "Minolta"},       {70, "Fuji"},    {80, "Canon"}};
    const int kind = GetKind();
    for (const auto& row : kKinds)
        if (row.kind == kind)
            return row.name;
    return "UNKNOWN";
}

OvkZResult OvkZTiffExif::SetReadThumbnail(uint8_t flag)
{
    // HasThumbnail tests this flag too, so clearing it hides a thumbnail that is already held.
    m_readThumbnail = flag;
    return kOvkOk;
}

OvkZResult OvkZTiffExif::SetTagNameTable(const OvkZTiffExifTagName* table)
{
    // Only the pointer is kept: the table has to outlive its use by this object.
    m_tagNameTable = table;
    return kOvkOk;
}

OvkZTiffExifIFD* OvkZTiffExif::GetIfdPointer(int* headerPosition, int index) const
{
    OvkZTiffExifIFD* ifd = m_main.At(index);
    // The position is written only when the directory exists; on a null result the caller's
    // variable keeps its old value. The other four directory getters work the same way.
    if (ifd && headerPosition)
        *headerPosition = static_cast<int>(m_tiffHeaderPosition);
    return ifd;
}

OvkZTiffExifIFD* OvkZTiffExif::GetExifIfdPointer(int* headerPosition, int index) const
{
    OvkZTiffExifIFD* ifd = m_exif.At(index);
    if (ifd && headerPosition)
        *headerPosition = static_cast<int>(m_tiffHeaderPosition);
    return ifd;
}

OvkZTiffExifIFD* OvkZTiffExif::GetInteropIfdPointer(int* headerPosition, int index) const
{
    OvkZTiffExifIFD* ifd = m_interop.At(index);
    if (ifd && headerPosition)
        *headerPosition = static_cast<int>(m_tiffHeaderPosition);
    return ifd;
}

OvkZTiffExifIFD* OvkZTiffExif::GetSubIfdPointer(int* headerPosition, int index) const
{
    OvkZTiffExifIFD* ifd = m_sub.At(index);
    if (ifd && headerPosition)
        *headerPosition = static_cast<int>(m_tiffHeaderPosition);
    return ifd;
}

OvkZTiffExifIFD* OvkZTiffExif::GetGpsIfdPointer(int* headerPosition, int index) const
{
    OvkZTiffExifIFD* ifd = m_gps.At(index);
    if (ifd && headerPosition)
        *headerPosition = static_cast<int>(m_tiffHeaderPosition);
    return ifd;
}

// ---------------------------------------------------------------------------
// Thumbnail

namespace {
namespace ovkz_tiff_exif {

OvkZResult CopyBytes(const OvkZTypedBuffer<uint8_t>& source, OvkZTypedBuffer<uint8_t>* out)
{
    // Copying a buffer onto itself is already done; resizing it first could lose the bytes that
    // are to be copied.
    if (out == &source)
        return kOvkOk;
    const int n = source.GetCount();
    // Handing the buffer's own ownership flag back keeps that setting through the resize.
    uint8_t* data = out->SetSize(n, out->IsOwned());
    if (!data)
        return kOvkFailed;
    memcpy(data, source.GetData(), static_cast<size_t>(n));
    return kOvkOk;
}

}  // namespace ovkz_tiff_exif
}  // namespace

OvkZResult OvkZTiffExif::GetThumbnail(OvkZTypedBuffer<uint8_t>* out) const
{
    // This getter and GetRgbThumbnail split on m_thumbnailIsJpeg, so at most one of them succeeds
    // for a given thumbnail.
    if (!out || !m_thumbnail.GetData() || !m_thumbnailIsJpeg)
        return kOvkFailed;
    return ovkz_tiff_exif::CopyBytes(m_thumbnail, out);
}

OvkZResult OvkZTiffExif::GetRgbThumbnail(OvkZTypedBuffer<uint8_t>* out, int* width, int* height) const
{
    if (!out || !m_thumbnail.GetData() || m_thumbnailIsJpeg)
        return kOvkFailed;
    const OvkZResult result = ovkz_tiff_exif::CopyBytes(m_thumbnail, out);
    if (result != kOvkOk)
        return result;
    // The dimensions are written only after the pixels were copied, so a failure leaves both
    // variables alone.
    if (width)
        *width = m_thumbnailWidth;
    if (height)
        *height = m_thumbnailHeight;
    return kOvkOk;
}

bool OvkZTiffExif::HasThumbnail() const
{
    // In Exif the thumbnail is described by the second main directory, hence the count of at least
    // 2. The two getters above do not ask for this or for the flag.
    return m_main.GetCount() >= 2 && m_readThumbnail && m_thumbnail.GetData() != nullptr;
}

// ---------------------------------------------------------------------------
// IPTC records and ICC profile

OvkZIptcRecord* OvkZTiffExif::GetIptc() const
{
    // The caller gets a copy of its own and must delete it; changes to it reach the container only
    // through SetIptc.
    return m_iptc ? m_iptc->Clone() : nullptr;
}

OvkZResult OvkZTiffExif::SetIptc(const OvkZIptcRecord* records)
{
    // The stored stream is dropped together with the old records, so that it cannot linger beside
    // new ones.
    m_iptcStream.Free();
    delete m_iptc;
    m_iptc = nullptr;
    if (!records)
        return kOvkOk;
    m_iptc = records->Clone();
    // If cloning fails, the old records are already gone and the container holds none.
    return m_iptc ? kOvkOk : kOvkFailed;
}

void OvkZTiffExif::AdoptIptc(std::unique_ptr<OvkZIptcRecord> records)
{
    // Unlike SetIptc this makes no copy: ownership moves in, and an empty pointer simply clears
    // the records.
    m_iptcStream.Free();
    delete m_iptc;
    m_iptc = records.release();
}

OvkZResult OvkZTiffExif::SetIptcLong(uint8_t flag)
{
    m_iptcLong = flag;
    return kOvkOk;
}

const OvkZTypedBuffer<uint8_t>* OvkZTiffExif::GetIccProfile() const
{
    // Points at the container's own buffer, so a later profile change alters what the caller sees.
    return m_iccProfile.GetData() ? &m_iccProfile : nullptr;
}

OvkZResult OvkZTiffExif::SetIccProfile(const OvkZTypedBuffer<uint8_t>* profile)
{
    // A null or empty profile is a request to remove the stored one, and that counts as success.
    if (!profile || !profile->GetData()) {
        m_iccProfile.Free();
        return kOvkOk;
    }
    if (profile == &m_iccProfile)
        return kOvkOk;
    return ovkz_tiff_exif::CopyBytes(*profile, &m_iccProfile);
}

OvkZResult OvkZTiffExif::SetIccProfileBytes(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0) {
        m_iccProfile.Free();
        return kOvkOk;
    }
    // The bytes may be the profile's own: copy them before it is re-sized.
    OvkZTypedBuffer<uint8_t> copy(length, 1);
    // On this failure the stored profile has not been touched yet.
    if (!copy.GetData())
        return kOvkFailed;
    memcpy(copy.GetData(), bytes, static_cast<size_t>(length));
    return ovkz_tiff_exif::CopyBytes(copy, &m_iccProfile);
}
