// The image element: its bodies, its edits and how they reach the bodies,
// the geometry of its rotation, equality, and the element record.
// The body search and the deriving of thumbnail and cache bodies are in
// OvkFImageElementFind.cpp.
#include "OvkFImage.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "OvkFAutoCorrect.h"
#include "OvkFImageLocal.h"
#include "OvkFRotate.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"

using namespace ovk_image;

namespace {
namespace ovkf_image_element {

// An angle in [0, 360).
double Normalise(double degrees)
{
    // The result of fmod keeps the sign of its input: -450 gives -90, which the next step turns
    // into 270.
    double a = fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360. For example, -1e-20 becomes
    // 360.0, and this step brings it back to 0.
    if (a >= 360.0)
        a -= 360.0;
    return a;
}

// The cast is unchecked, so the body list may hold nothing but OvkFImageBody objects. InsertBody
// keeps to this through its parameter type.
OvkFImageBody* AsBody(OvkZListElement* e)
{
    return static_cast<OvkFImageBody*>(e);
}

// Two null blocks are equal, but a null block never equals a loaded one, even an empty one.
bool SameBlock(const OvkFImageMemoryBlock* a, const OvkFImageMemoryBlock* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->length != b->length)
        return false;
    return a->length == 0 || memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0;
}

// Decides whether two bodies stand for the same picture without comparing decoded pixels. Plain
// bodies never match, so an element holding one is not equal even to itself.
bool SameBodies(OvkFImageBody* a, OvkFImageBody* b)
{
    if (a->GetKind() != b->GetKind() || a->GetKind() == OvkFImageTypes::kBodyPlain)
        return false;
    switch (a->GetKind()) {
    // Only the kind counts for these two, so differing thumbnails or caches do not make elements
    // unequal.
    case OvkFImageTypes::kBodyThumbnail:
    case OvkFImageTypes::kBodyCache:
        return true;
    case OvkFImageTypes::kBodyLink: {
        OvkFImageBodyLink* x = a->AsLink();
        OvkFImageBodyLink* y = b->AsLink();
        return x != nullptr && y != nullptr && x->GetTimeStamp() == y->GetTimeStamp() &&
               x->GetLink().IsSameTarget(y->GetLink());
    }
    case OvkFImageTypes::kBodyInline: {
        OvkFImageBodyInline* x = a->AsInline();
        OvkFImageBodyInline* y = b->AsInline();
        // Two inline bodies match only if stamp, data file, offset, length and memory block all
        // agree. A data length of 0 never matches.
        return x != nullptr && y != nullptr && x->GetTimeStamp() == y->GetTimeStamp() &&
               x->GetDataFile().IsSameTarget(y->GetDataFile()) && x->GetDataOffset() == y->GetDataOffset() &&
               x->GetDataLength() == y->GetDataLength() && x->GetDataLength() != 0 &&
               SameBlock(x->GetMemoryBlock(), y->GetMemoryBlock());
    }
    default:
        // Kinds of the window layer beyond these: the same kind suffices.
        return true;
    }
}

}  // namespace ovkf_image_element
}  // namespace

OvkFImageElement::OvkFImageElement(const OvkFImageElement& other)
    : OvkZListElement(other), m_rotation(other.m_rotation), m_package(other.m_package), m_mayDerive(other.m_mayDerive),
      m_mirror(other.m_mirror), m_flip(other.m_flip)
{
    (void)SetText(other.m_text);
    for (OvkZListElement* e = other.m_bodies.GetHead(); e != nullptr && e != other.m_bodies.End(); e = e->GetNext()) {
        OvkFImageBody* copy = ovkf_image_element::AsBody(e)->Clone();
        // Going through InsertBody makes the new element the owner of the copy. A body whose Clone
        // gives null is left out, so the copy can hold fewer bodies than the original.
        if (copy != nullptr)
            (void)InsertBody(copy, -1);
    }
}

OvkFImageElement::~OvkFImageElement()
{
    DeleteBodies();
    free(m_text);
}

// The element owns its bodies. Each is taken off the list and loses its owner before it is
// deleted, so it no longer points to this element while it is destroyed.
void OvkFImageElement::DeleteBodies()
{
    while (OvkZListElement* e = m_bodies.RemoveHead()) {
        ovkf_image_element::AsBody(e)->SetOwner(nullptr);
        delete ovkf_image_element::AsBody(e);
    }
}

OvkZResult OvkFImageElement::GetThumbnailInfo(const char* /*picturePath*/, OvkZString* /*thumbnailPath*/,
                                              int32_t* /*format*/)
{
    return kOvkFailed;
}

OvkZResult OvkFImageElement::GetCacheList(OvkFImageBody* /*primary*/, std::vector<OvkFImageCacheRecord>* /*records*/)
{
    return kOvkFailed;
}

OvkFImageElement* OvkFImageElement::Clone() const
{
    return nullptr;
}

OvkZResult OvkFImageElement::ApplyPackage(OvkZTccb* buffer)
{
    return OvkFAutoCorrect::ApplyPackage(buffer, &m_package, nullptr, nullptr, nullptr, 1, nullptr, false);
}

// Turns the source about its own centre onto the centre of the mapped rectangle. A 100 by 50
// source at the origin with rotation 90 has its centre at (50, 25) and lands on (25, 50) in a 50
// by 100 area.
OvkZResult OvkFImageElement::RotateImage(OvkZTccb* source, OvkZTccb* destination, int32_t quality)
{
    if (source == nullptr || destination == nullptr)
        return kOvkFailed;
    const OvkZRect rect = source->GetRect();
    OvkZRect mapped;
    OvkZResult r = MapRect(&mapped, rect);
    if (r != kOvkOk)
        return r;
    const OvkZPoint anchor = mapped.CenterPoint();
    OvkZResult result = kOvkOk;
    // The angle is negated here just as in MapRect; the two must agree, or the turned picture
    // would not fit the mapped rectangle.
    const bool ok = OvkFRotate::RotateTccb(source, &rect, (rect.left + double(rect.right)) / 2.0,
                                           (rect.top + double(rect.bottom)) / 2.0, destination, &mapped, anchor.x,
                                           anchor.y, -m_rotation, quality, nullptr, nullptr, &result);
    // A false return with result still at kOvkOk is reported as kOvkFailed, so a failed turn
    // cannot pass for success.
    if (!ok)
        return result != kOvkOk ? result : kOvkFailed;
    return result;
}

// Gives the space a rectangle needs after the rotation. Only the size changes: left and top stay
// put, so 100 by 50 at (10, 20) with rotation 90 becomes (10, 20, 60, 120).
OvkZResult OvkFImageElement::MapRect(OvkZRect* out, const OvkZRect& rect) const
{
    if (out == nullptr)
        return kOvkErrFailed;
    // An empty or inverted rectangle comes back as it is, whatever the angle.
    if (rect.Width() <= 0 || rect.Height() <= 0) {
        *out = rect;
        return kOvkOk;
    }
    // A rotation of 90 gives -90 here and 270 after the correction below.
    double a = fmod(-m_rotation, 360.0);
    if (fabs(a) <= kAngleEpsilon) {
        *out = rect;
        return kOvkOk;
    }
    if (a < 0)
        a += 360.0;
    int32_t quarter = 0;
    // The tolerance grows with the angle, so at 270 it is three times that at 90.
    for (int32_t q : {90, 180, 270})
        if (fabs(a - q) <= kAngleEpsilon * q)
            quarter = q;
    // The quarter turn itself, not floor(a + 1e-10): an angle a hair below
    // 90 is still the turn by 90.
    const OvkZRect turned = quarter != 0 ? OvkFRotate::RotateRect(rect, 0, 0, quarter)
                                         : OvkFRotate::GetRotatedBounds(rect.left, rect.top, rect.right, rect.bottom,
                                                                        (rect.left + double(rect.right)) / 2.0,
                                                                        (rect.top + double(rect.bottom)) / 2.0, a);
    *out = OvkZRect(rect.left, rect.top, rect.left + turned.Width(), rect.top + turned.Height());
    return kOvkOk;
}

// Changes the buffer in place. With neither flag set it is left alone and the result is kOvkOk,
// and a failed mirror step keeps the flip from running.
OvkZResult OvkFImageElement::MirrorFlipImage(OvkZTccb* buffer)
{
    OvkZResult r = kOvkOk;
    if (m_mirror)
        r = OvkZTccbRaster::MirrorHorizontal(buffer, nullptr);
    if (r == kOvkOk && m_flip)
        r = OvkZTccbRaster::FlipVertical(buffer, nullptr);
    return r;
}

// Makes only plain bodies and gives null for other kinds, or when memory runs out. ReadFrom
// answers null with kOvkFailed.
OvkFImageBody* OvkFImageElement::CreateBody(int32_t kind)
{
    return kind == kBodyPlain ? new (std::nothrow) OvkFImageBody : nullptr;
}

OvkFImageBody* OvkFImageElement::CreateInlineBody(OvkFImageBody* /*source*/)
{
    return nullptr;
}

// Tells whether the element holds more than a bare link to a file. Edits, text, a primary body
// that is not a link, or a further link or inline body all count; a lone primary link does not.
bool OvkFImageElement::HasOwnData()
{
    using namespace ovkf_image_element;
    if (IsRotation(m_rotation) || m_package.GetCount() > 0 || m_mirror || m_flip || (m_text != nullptr && *m_text))
        return true;
    OvkFImageBody* primary = GetPrimaryBody();
    if (primary != nullptr && !primary->IsLink())
        return true;
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext())
        if (AsBody(e) != primary && (AsBody(e)->IsLink() || AsBody(e)->IsInline()))
            return true;
    return false;
}

// The loop does not stop at the first hit, because each body has to hear of the change. The result
// is true if at least one NotifyChange returned 0.
bool OvkFImageElement::NotifyBodies(int32_t code)
{
    bool dropped = false;
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext())
        if (ovkf_image_element::AsBody(e)->NotifyChange(code) == 0)
            dropped = true;
    return dropped;
}

// Returns 0 when some body answered the notice with 0, and 1 when none did.
int OvkFImageElement::FreeImages()
{
    return NotifyBodies(kChangeAll) ? 0 : 1;
}

// Checks the header first, then replaces text, package and angles, and last the bodies. There is
// no way back: an error in a later part leaves the earlier parts already replaced.
OvkZResult OvkFImageElement::ReadFrom(OvkZFileFormat* container, OvkZProgress* progress,
                                      OvkZTccbElementSaveTable* saveTable)
{
    RecordStart record;
    uint8_t h[kHeaderSize];
    OvkZResult r = ReadRecordHeader(container, &record, h, kHeaderSize, kVersion);
    if (r != kOvkOk)
        return r;
    const double rotation = OvkZByteOrder::GetDouble(h + 8, false);
    const int32_t textOffset = Get32(h + 16);
    const int32_t textLength = Get32(h + 20);
    const int32_t packageOffset = Get32(h + 24);
    const int32_t count = Get32(h + 28);
    const int32_t firstOffset = Get32(h + 32);
    // Each body entry holds at least its kind and a record header.
    const int64_t minimumEntry = 4 + OvkFImageBodyInline::kHeaderSize;
    // The body count is widened to 64 bits before the multiplication, so a huge count cannot wrap
    // round and pass the size check.
    if (!isfinite(rotation) ||
        (textOffset != 0 && (textLength < 1 || !PartFits(record, textOffset, textLength, kHeaderSize))) ||
        (packageOffset != 0 && !PartFits(record, packageOffset, OvkFPackage::kHeaderSize, kHeaderSize)) || count < 0 ||
        (firstOffset != 0 && !PartFits(record, firstOffset, int64_t(count) * minimumEntry, kHeaderSize)))
        return kOvkErrContainerBadBlock;

    if (textOffset != 0) {
        std::vector<char> text(static_cast<size_t>(textLength));
        r = SeekTo(container, int64_t(record.start) + textOffset);
        if (r == kOvkOk)
            r = container->ReadData(text.data(), textLength);
        if (r != kOvkOk)
            return r;
        // The stored length includes the terminating zero. Without one, strcmp and SetText below
        // would run past the end of the vector.
        if (memchr(text.data(), 0, text.size()) == nullptr)
            return kOvkErrContainerBadBlock;
        if (m_text == nullptr || strcmp(m_text, text.data()) != 0)
            (void)SetText(text.data());
    } else {
        (void)SetText(nullptr);
    }
    // Read into a local package, so a failed read leaves m_package as it was. With no stored
    // package, the empty local one clears the old edits.
    OvkFPackage package;
    if (packageOffset != 0) {
        r = SeekTo(container, int64_t(record.start) + packageOffset);
        if (r == kOvkOk)
            r = package.ReadFrom(container, progress, 0);
        if (r != kOvkOk)
            return r;
    }
    r = m_package.Copy(package);
    if (r != kOvkOk)
        return r;
    // A stored angle outside the range is brought into it: -90 becomes 270.
    m_rotation = ovkf_image_element::Normalise(rotation);
    m_mirror = h[36] != 0;
    m_flip = h[37] != 0;
    // Bodies kept from before must not hand out pictures of the old edits.
    NotifyBodies(kChangeAll);

    // With no stored bodies the existing ones stay in the list.
    if (firstOffset == 0)
        return kOvkOk;
    r = SeekTo(container, int64_t(record.start) + firstOffset);
    if (r != kOvkOk)
        return r;
    DeleteBodies();
    // Entries have no offsets of their own, so each body's ReadFrom must leave the container at
    // the start of the next entry.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t kind[4];
        r = container->ReadData(kind, 4);
        if (r != kOvkOk)
            return r;
        OvkFImageBody* body = CreateBody(Get32(kind));
        if (body == nullptr)
            return kOvkFailed;
        // Set before reading, so that the body can already reach its element while it reads.
        body->SetOwner(this);
        r = body->ReadFrom(container, progress, saveTable);
        // The value 1 is no error: the body is kept, reading stops there, and the 1 goes on to the
        // caller.
        if (r != kOvkOk && r != 1) {
            body->SetOwner(nullptr);
            delete body;
            return r;
        }
        (void)InsertBody(body, -1);
        if (r == 1)
            return r;
    }
    return kOvkOk;
}

// Writes the header first with its offsets at 0, then text, package and bodies, and rewrites the
// header when the positions are known. An offset left at 0 tells ReadFrom that the part is absent.
OvkZResult OvkFImageElement::WriteTo(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args)
{
    int start = 0;
    OvkZResult r = BeginWrite(container, &start);
    if (r != kOvkOk)
        return r;
    uint8_t h[kHeaderSize] = {};
    Put32(h, kVersion);
    OvkZByteOrder::PutDouble(h + 8, m_rotation, false);
    h[36] = m_mirror ? 1 : 0;
    h[37] = m_flip ? 1 : 0;
    r = container->WriteData(h, kHeaderSize);
    if (r == kOvkOk && m_text != nullptr) {
        // The terminating zero is stored as well: "abc" takes 4 bytes, directly behind the header.
        const int32_t length = static_cast<int32_t>(strlen(m_text)) + 1;
        Put32(h + 16, kHeaderSize);
        Put32(h + 20, length);
        r = container->WriteData(m_text, length);
    }
    int at = 0;
    if (r == kOvkOk && m_package.GetCount() > 0) {
        r = container->Tell(&at);
        Put32(h + 24, at - start);
        if (r == kOvkOk)
            r = m_package.WriteTo(container);
    }
    int32_t count = 0;
    bool cancelled = false;
    for (OvkZListElement* e = m_bodies.GetHead(); r == kOvkOk && e != nullptr && e != m_bodies.End();
         e = e->GetNext()) {
        OvkFImageBody* body = ovkf_image_element::AsBody(e);
        // Other bodies are not stored and not counted. An element with one link, one inline and
        // one other body writes a count of 2.
        if (!body->IsLink() && !body->IsInline())
            continue;
        r = container->Tell(&at);
        if (count == 0)
            Put32(h + 32, at - start);
        uint8_t kind[4];
        Put32(kind, body->GetKind());
        if (r == kOvkOk)
            r = container->WriteData(kind, 4);
        if (r == kOvkOk)
            r = body->WriteTo(container, progress, args);
        // Cancelling does not end the loop. The remaining bodies and the header are still written,
        // so the record stays readable, and 1 is returned at the end.
        if (r == 1) {
            cancelled = true;
            r = kOvkOk;
        }
        ++count;
    }
    Put32(h + 28, count);
    if (r == kOvkOk)
        r = RewriteHeader(container, start, h, kHeaderSize);
    if (r != kOvkOk)
        return r;
    return cancelled ? 1 : kOvkOk;
}

// Counts the same bodies that WriteTo stores, so the two tests must change together. The sum runs
// in 64 bits and is capped at INT32_MAX.
int32_t OvkFImageElement::GetWriteUnits()
{
    using namespace ovkf_image_element;
    int64_t units = 0;
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext())
        if (AsBody(e)->IsLink() || AsBody(e)->IsInline())
            units += AsBody(e)->GetWriteUnits();
    return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

// Compares the edits first and then the bodies pair by pair, so the same bodies in another order
// make the elements unequal.
bool OvkFImageElement::IsEqual(OvkFImageElement* other)
{
    using namespace ovkf_image_element;
    if (other == nullptr)
        return false;
    const double d = other->m_rotation;
    // The tolerance is relative to the other angle. At 0 it is 0 as well, so only an exact 0
    // matches.
    const double tolerance = fabs(d * kAngleEpsilon);
    // Written as a negated range test, so an angle that is not a number counts as unequal.
    if (!(d - tolerance <= m_rotation && m_rotation <= d + tolerance))
        return false;
    if (m_mirror != other->m_mirror || m_flip != other->m_flip)
        return false;
    if ((m_text == nullptr) != (other->m_text == nullptr) || (m_text != nullptr && strcmp(m_text, other->m_text) != 0))
        return false;
    if (!m_package.IsEqual(other->m_package))
        return false;
    if (m_bodies.GetCount() != other->m_bodies.GetCount())
        return false;
    OvkZListElement* a = m_bodies.GetHead();
    OvkZListElement* b = other->m_bodies.GetHead();
    for (int32_t i = 0; i < m_bodies.GetCount(); ++i, a = a->GetNext(), b = b->GetNext())
        if (!SameBodies(AsBody(a), AsBody(b)))
            return false;
    return true;
}

// Returns kOvkOk if at least one body was loaded and 1 if there was nothing to load. The first
// error ends the loop, and blocks loaded before it stay in memory.
OvkZResult OvkFImageElement::LoadInlineImages(OvkZProgress* progress)
{
    bool loaded = false;
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext()) {
        OvkFImageBodyInline* body = ovkf_image_element::AsBody(e)->AsInline();
        if (body == nullptr)
            continue;
        const OvkZResult r = body->LoadIntoMemory(progress);
        if (r < 0)
            return r;
        if (r == 0)
            loaded = true;
    }
    return loaded ? kOvkOk : 1;
}

void OvkFImageElement::DropInlineMemory()
{
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext())
        if (OvkFImageBodyInline* body = ovkf_image_element::AsBody(e)->AsInline())
            body->DropMemoryBlock();
}

// Offers each body here every body of the other element, since a matching picture may sit at
// another place in its list. Single results are dropped, and the call returns kOvkOk.
OvkZResult OvkFImageElement::ShareImagesWith(OvkFImageElement* other, bool optimise,
                                             OvkZTccbElementSaveTable* saveTable)
{
    if (other == nullptr)
        return kOvkOk;
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext())
        for (OvkZListElement* f = other->m_bodies.GetHead(); f != nullptr && f != other->m_bodies.End();
             f = f->GetNext())
            (void)ovkf_image_element::AsBody(e)->ShareImagesWith(ovkf_image_element::AsBody(f), optimise, saveTable);
    return kOvkOk;
}

// Frees the pictures of bodies narrower than the minimum or wider than the maximum. The limits
// themselves are kept: with 200 and 1000, a width of 1000 stays and 1001 goes. A null pointer
// switches its limit off.
OvkZResult OvkFImageElement::FreeImagesOutside(const int32_t* maximumWidth, const int32_t* minimumWidth)
{
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext()) {
        OvkZRect rect;
        const OvkZResult r = ovkf_image_element::AsBody(e)->GetRect(&rect, true, 0);
        // A body without a readable rectangle ends the walk, so bodies after it are not examined.
        if (r != kOvkOk)
            return r;
        const int32_t width = rect.Width();
        if ((minimumWidth != nullptr && width < *minimumWidth) || (maximumWidth != nullptr && width > *maximumWidth))
            (void)ovkf_image_element::AsBody(e)->FreeImages();
    }
    return kOvkOk;
}

OvkZResult OvkFImageElement::SetRotation(double degrees)
{
    if (!isfinite(degrees))
        return kOvkErrBadArgument;
    const double current = ovkf_image_element::Normalise(m_rotation);
    const double angle = ovkf_image_element::Normalise(degrees);
    // Both angles are normalised before comparing, so 450 on an element already at 90 changes
    // nothing and the bodies keep their pictures.
    if (fabs(current - angle) <= fabs(angle * kAngleEpsilon))
        return kOvkOk;
    m_rotation = angle;
    NotifyBodies(kChangeRotation);
    return kOvkOk;
}

OvkZResult OvkFImageElement::SetPackage(const OvkFPackage& package)
{
    // Setting the element's own package skips the copy but still notifies the bodies, which serves
    // a caller that has edited the package in place.
    const OvkZResult r = &package == &m_package ? kOvkOk : m_package.Copy(package);
    NotifyBodies(kChangePackage);
    return r;
}

void OvkFImageElement::SetMirror(bool mirror)
{
    // An unchanged value sends no notice, so the bodies are not made to drop pictures that still
    // fit.
    if (mirror == m_mirror)
        return;
    m_mirror = mirror;
    NotifyBodies(kChangeTurnBit);
}

void OvkFImageElement::SetFlip(bool flip)
{
    if (flip == m_flip)
        return;
    m_flip = flip;
    NotifyBodies(kChangeTurnBit);
}

// Empty text is stored as null, the same as no text, so "" and null leave equal elements.
bool OvkFImageElement::SetText(const char* text)
{
    char* copy = nullptr;
    if (text != nullptr && text[0] != 0) {
        const size_t n = strlen(text) + 1;
        copy = static_cast<char*>(malloc(n));
        if (copy == nullptr)
            return false;
        memcpy(copy, text, n);
    }
    // The old text is freed only after the copy exists. A failed allocation therefore keeps it,
    // and the argument may point to the current text itself.
    free(m_text);
    m_text = copy;
    return true;
}

// An index of -1 means the last body. The element remains the owner of what is returned.
OvkFImageBody* OvkFImageElement::GetBody(int32_t index)
{
    if (index == -1)
        index = m_bodies.GetCount() - 1;
    return static_cast<OvkFImageBody*>(m_bodies.GetAt(index));
}

// Returns the first body in list order that calls itself primary, or null. The rectangle, time
// stamp and link attribute methods below all go through it.
OvkFImageBody* OvkFImageElement::GetPrimaryBody()
{
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext())
        if (ovkf_image_element::AsBody(e)->IsPrimary())
            return ovkf_image_element::AsBody(e);
    return nullptr;
}

// An index of -1 appends. On success the element owns the body and will delete it; on failure the
// body still belongs to the caller.
OvkZResult OvkFImageElement::InsertBody(OvkFImageBody* body, int32_t index)
{
    if (body == nullptr)
        return kOvkErrBadArgument;
    if (index == -1)
        index = m_bodies.GetCount();
    const OvkZResult r = m_bodies.InsertAt(body, index);
    if (r != kOvkOk)
        return r;
    body->SetOwner(this);
    return kOvkOk;
}

// Deletes the body as well as unlinking it, so pointers from GetBody to it become invalid.
// Removing the last body (-1) from an empty list counts as success.
OvkZResult OvkFImageElement::RemoveBody(int32_t index)
{
    if (m_bodies.IsEmpty() && index == -1)
        return kOvkOk;
    if (index == -1)
        index = m_bodies.GetCount() - 1;
    OvkZListElement* e = m_bodies.RemoveAt(index);
    if (e == nullptr)
        return kOvkFailed;
    ovkf_image_element::AsBody(e)->SetOwner(nullptr);
    delete ovkf_image_element::AsBody(e);
    return kOvkOk;
}

OvkZResult OvkFImageElement::GetImageRect(OvkZRect* out, bool mapThroughElement, int32_t unused)
{
    OvkFImageBody* primary = GetPrimaryBody();
    return primary != nullptr ? primary->GetRect(out, mapThroughElement, unused) : kOvkFailed;
}

OvkZResult OvkFImageElement::SetImageRect(const OvkZRect* rect)
{
    OvkFImageBody* primary = GetPrimaryBody();
    return primary != nullptr ? primary->SetRect(rect) : kOvkFailed;
}

int32_t OvkFImageElement::GetTimeStamp()
{
    OvkFImageBody* primary = GetPrimaryBody();
    // Without a primary body the stamp is -1, the value SetLink also uses for a stamp not yet
    // read.
    return primary != nullptr ? primary->GetTimeStamp() : -1;
}

OvkZResult OvkFImageElement::SetTimeStamp(const int32_t* time)
{
    OvkFImageBody* primary = GetPrimaryBody();
    return primary != nullptr ? primary->SetTimeStamp(time) : kOvkFailed;
}

// Null covers both no primary body and a primary that is not a link. The attribute methods then
// read 0 and refuse to set with kOvkFailed.
OvkFImageBodyLink* OvkFImageElement::GetPrimaryLink()
{
    OvkFImageBody* primary = GetPrimaryBody();
    return primary != nullptr && primary->IsLink() ? primary->AsLink() : nullptr;
}

int32_t OvkFImageElement::GetLinkAttribute1()
{
    OvkFImageBodyLink* link = GetPrimaryLink();
    return link != nullptr ? link->GetLinkAttribute1() : 0;
}

OvkZResult OvkFImageElement::SetLinkAttribute1(int32_t value)
{
    OvkFImageBodyLink* link = GetPrimaryLink();
    return link != nullptr ? link->SetLinkAttribute1(value) : kOvkFailed;
}

int32_t OvkFImageElement::GetLinkAttribute2()
{
    OvkFImageBodyLink* link = GetPrimaryLink();
    return link != nullptr ? link->GetLinkAttribute2() : 0;
}

OvkZResult OvkFImageElement::SetLinkAttribute2(int32_t value)
{
    OvkFImageBodyLink* link = GetPrimaryLink();
    return link != nullptr ? link->SetLinkAttribute2(value) : kOvkFailed;
}
