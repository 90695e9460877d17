// The body search of the image element and the deriving of thumbnail and
// cache bodies through the window layer's hooks.
//
// FindBody:
// 1. Bounds given as maximum below minimum swap, and the largest fitting
//    body is preferred (else the smallest).
// 2. With "derive first", a mode other than primary and an availability of
//    0 or 1: derive a thumbnail body (when the A list accepts 16) and, unless
//    the mode only derives, cache bodies.
// 3. Search the bodies in order: the primary body (mode 0), the first
//    available thumbnail (mode 1), or the best fitting size (modes 10-13:
//    width, height, shorter, longer side), ties going to the larger
//    attribute B, then to the earlier body.
// 4. Nothing found: derive as in 2 unless the last attempt lies within the
//    last 10 seconds, and search once more (smallest first) when a body was
//    added.
#include "OvkFImage.h"

#include <new>

#include "OvkZTime.h"

namespace {
namespace ovkf_image_element_find {

// Lists end with -1, so -1 itself can never be matched in one. A null list sets no restriction,
// whereas a list that starts with -1 accepts nothing: {16, -1} accepts 16 alone.
bool Accepts(const int32_t* list, int32_t value)
{
    if (list == nullptr)
        return true;
    for (const int32_t* p = list; *p != -1; ++p)
        if (*p == value)
            return true;
    return false;
}

// The size that a size mode measures; false for other modes.
bool SizeOf(int32_t mode, const OvkZRect& rect, int64_t* size)
{
    // The sides are widened to 64 bits before subtracting, because the difference of two 32-bit
    // coordinates may not fit in 32 bits.
    const int64_t w = int64_t(rect.right) - rect.left;
    const int64_t h = int64_t(rect.bottom) - rect.top;
    switch (mode) {
    case OvkFImageTypes::kFindWidth:
        *size = w;
        return true;
    case OvkFImageTypes::kFindHeight:
        *size = h;
        return true;
    case OvkFImageTypes::kFindShorterSide:
        *size = w < h ? w : h;
        return true;
    case OvkFImageTypes::kFindLongerSide:
        *size = w > h ? w : h;
        return true;
    default:
        return false;
    }
}

int32_t Now()
{
    OvkZTime now;
    now.SetCurrent();
    return now.Get();
}

}  // namespace ovkf_image_element_find
}  // namespace

// A time of -1 means that no attempt has been stamped. The limit itself still counts as recent, so
// with an interval of 10 an attempt at 100 blocks up to and including 110. A negative elapsed
// time, as after the clock is set back, counts as not recent; otherwise deriving would stay
// blocked until the clock caught up.
bool OvkFImageElement::IsRecentDerive() const
{
    using namespace ovkf_image_element_find;
    if (m_lastDeriveTime == -1)
        return false;
    const int64_t elapsed = int64_t(Now()) - m_lastDeriveTime;
    return elapsed >= 0 && elapsed <= kDeriveInterval;
}

OvkFImageBody* OvkFImageElement::FindBody(const OvkFImageBodyRequest& request)
{
    // Working on a copy lets the bounds and flags be changed while the caller's request stays as
    // it was.
    OvkFImageBodyRequest r = request;
    bool largest = false;
    // The order of the bounds carries the preference. With bodies of 300 and 600, minimum 200 and
    // maximum 800 give 300, while minimum 800 and maximum 200 search the same range and give 600.
    // Equal bounds do not swap and prefer the smallest.
    if (r.maximum < r.minimum) {
        const int32_t t = r.maximum;
        r.maximum = r.minimum;
        r.minimum = t;
        largest = true;
    }
    const bool mayDerive = r.mode != kFindPrimary &&
                           (r.availability == kAvailableAny || r.availability == kAvailableSource);
    const bool thumbnails = r.acceptedA == nullptr ||
                            ovkf_image_element_find::Accepts(r.acceptedA, kThumbnailAttributeA);
    // The results are ignored because the search below runs either way. Both calls can stamp the
    // time of the attempt, so when that search finds nothing, the recent-derive test normally
    // keeps the same work from being done twice in one call.
    if (r.deriveFirst && mayDerive) {
        if (thumbnails)
            (void)CreateThumbnailBody(r.acceptedB);
        if (r.mode != kFindDeriveOnly)
            (void)CreateCacheBodies(r.mode, r.minimum, r.maximum, r.acceptedA, r.acceptedB);
    }
    OvkFImageBody* found = Search(r, largest);
    if (found != nullptr || !mayDerive || IsRecentDerive())
        return found;
    // Both calls return 0 or 1, so this is a flag and not a count of new bodies.
    int added = 0;
    if (thumbnails)
        added |= CreateThumbnailBody(r.acceptedB);
    if (r.mode != kFindDeriveOnly)
        added |= CreateCacheBodies(r.mode, r.minimum, r.maximum, r.acceptedA, r.acceptedB);
    if (added == 0)
        return nullptr;
    r.deriveFirst = false;
    // The second search also admits disc links that the first one may have been told to pass over.
    r.skipDiscLinks = false;
    return Search(r, false);
}

OvkFImageBody* OvkFImageElement::Search(const OvkFImageBodyRequest& r, bool largest)
{
    using namespace ovkf_image_element_find;
    OvkFImageBody* best = nullptr;
    int64_t bestSize = 0;
    for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext()) {
        OvkFImageBody* body = static_cast<OvkFImageBody*>(e);
        // These two filters hold for every mode, so a primary body of a kind that is not accepted
        // is passed over as well.
        if ((r.skipDiscLinks && body->IsDiscLink()) || !Accepts(r.acceptedKinds, body->GetKind()))
            continue;
        const bool available = body->IsAvailable(r.availability, r.withPackage, r.withGeometry, r.quality);
        if (r.mode == kFindPrimary) {
            if (body->IsPrimary() && available)
                return body;
            continue;
        }
        if (r.mode == kFindThumbnail) {
            // A list without the thumbnail's attribute rules out every thumbnail body, so the walk
            // ends at once.
            if (r.acceptedA != nullptr && !Accepts(r.acceptedA, kThumbnailAttributeA))
                return nullptr;
            if (body->GetKind() == kBodyThumbnail && available)
                return body;
            continue;
        }
        int64_t size = 0;
        OvkZRect rect;
        // This first call only tests whether the mode measures a size; the rectangle is not filled
        // yet and the value is replaced below. Modes without a size, such as derive-only, thus
        // find nothing.
        if (!SizeOf(r.mode, rect, &size))
            continue;
        const int32_t kind = body->GetKind();
        // Derived bodies must also pass the source test, whatever availability the request asks
        // for.
        if (kind == kBodyThumbnail || kind == kBodyCache) {
            if (!body->IsAvailable(kAvailableSource, true, true, 0))
                continue;
        }
        // The link is refreshed before its rectangle is read. The result is ignored, as a body
        // without a usable rectangle is dropped by the next test.
        if (OvkFImageBodyLink* link = body->AsLink())
            (void)link->Refresh(false);
        if (body->GetRect(&rect, true, 0) != kOvkOk)
            continue;
        (void)SizeOf(r.mode, rect, &size);
        if (size < r.minimum || size > r.maximum || !Accepts(r.acceptedA, body->GetAttributeA()) ||
            !Accepts(r.acceptedB, body->GetAttributeB()) || !available)
            continue;
        // The null test comes first because the last clause reads from best. The comparisons are
        // strict, so a later body with equal size and equal attribute B does not replace the
        // earlier one: sizes 400, 400, 400 with B of 1, 2, 2 select the second body.
        const bool better = best == nullptr || (largest ? size > bestSize : size < bestSize) ||
                            (size == bestSize && body->GetAttributeB() > best->GetAttributeB());
        if (better) {
            best = body;
            bestSize = size;
        }
    }
    return best;
}

// Returns 1 when a body was added, else 0. When deriving is switched off, it returns before the
// time is stamped, so that call does not count as an attempt.
int OvkFImageElement::CreateThumbnailBody(const int32_t* acceptedFormats)
{
    using namespace ovkf_image_element_find;
    if (!m_mayDerive)
        return 0;
    int added = 0;
    OvkFImageBodyLink* link = GetPrimaryLink();
    OvkZString path;
    int32_t format = 0;
    if (link != nullptr && link->GetLink().HasTarget() &&
        GetThumbnailInfo(link->GetLink().GetPath(true), &path, &format) == kOvkOk && !path.IsEmpty() &&
        Accepts(acceptedFormats, format)) {
        // Repeated attempts would otherwise add the same thumbnail file again each time.
        bool present = false;
        for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext()) {
            OvkFImageBody* body = static_cast<OvkFImageBody*>(e);
            if (body->GetKind() == kBodyThumbnail && body->AsLink() != nullptr &&
                OvkIsSameFileName(body->AsLink()->GetLink().GetPath(true), path))
                present = true;
        }
        OvkFImageBody* body = present ? nullptr : CreateBody(kBodyThumbnail);
        OvkFImageBodyLink* thumbnail = body != nullptr ? body->AsLink() : nullptr;
        if (thumbnail != nullptr) {
            OvkFImageLinkDescriptor descriptor;
            descriptor.SetPath(path, false);
            (void)thumbnail->SetLink(&descriptor, true, false);
            thumbnail->SetAttributeB(format);
            if (InsertBody(thumbnail, -1) == kOvkOk) {
                added = 1;
                // A successful insert hands the body to the list, so the local pointer is cleared
                // to keep the delete below from destroying it. In the other cases, such as a body
                // without a link or a failed insert, the delete frees it, and on null it does
                // nothing.
                body = nullptr;
            }
        }
        delete body;
    }
    // The time is stamped even when nothing was added, so that a fruitless attempt also holds off
    // the next one.
    m_lastDeriveTime = Now();
    return added;
}

int OvkFImageElement::CreateCacheBodies(int32_t mode, int32_t minimum, int32_t maximum, const int32_t* acceptedA,
                                        const int32_t* acceptedB)
{
    using namespace ovkf_image_element_find;
    // FindBody passes ordered bounds already; the swap lets other callers use either order.
    if (maximum < minimum) {
        const int32_t t = maximum;
        maximum = minimum;
        minimum = t;
    }
    int added = 0;
    OvkFImageBody* primary = GetPrimaryBody();
    std::vector<OvkFImageCacheRecord> records;
    if (primary != nullptr && (primary->IsLink() || primary->IsInline()) && GetCacheList(primary, &records) == kOvkOk) {
        for (const OvkFImageCacheRecord& record : records) {
            // Bounds are inclusive. A mode that measures no size rejects every record here, so a
            // thumbnail search gets no cache bodies from this method.
            int64_t size = 0;
            if (record.path.IsEmpty() || !Accepts(acceptedA, record.attributeA) ||
                !Accepts(acceptedB, record.attributeB) || !SizeOf(mode, record.rect, &size) || size < minimum ||
                size > maximum)
                continue;
            // The body list is walked again for each record, because it may have grown since the
            // record before.
            bool present = false;
            for (OvkZListElement* e = m_bodies.GetHead(); e != nullptr && e != m_bodies.End(); e = e->GetNext()) {
                OvkFImageBody* body = static_cast<OvkFImageBody*>(e);
                if (body->GetKind() == kBodyCache && body->AsLink() != nullptr &&
                    OvkIsSameFileName(body->AsLink()->GetLink().GetPath(true), record.path))
                    present = true;
            }
            if (present)
                continue;
            OvkFImageBody* body = CreateBody(kBodyCache);
            OvkFImageBodyLink* cache = body != nullptr ? body->AsLink() : nullptr;
            if (cache == nullptr) {
                delete body;
                continue;
            }
            OvkFImageLinkDescriptor descriptor;
            descriptor.SetPath(record.path, false);
            (void)cache->SetLink(&descriptor, true, false);
            (void)cache->SetRect(&record.rect);
            cache->SetAttributeA(record.attributeA);
            cache->SetAttributeB(record.attributeB);
            // The list owns the body after a successful insert; after a failed one it is still
            // ours to delete.
            if (InsertBody(cache, -1) == kOvkOk)
                added = 1;
            else
                delete cache;
        }
    }
    m_lastDeriveTime = Now();
    return added;
}
