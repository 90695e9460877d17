#include "OvkZBSBitmap.h"

#include "OvkZBlendHolder.h"
#include "OvkZGeometry.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"
#include "OvkZTccbElement.h"
#include "OvkZTccbSection.h"

#include <new>

namespace {

// A rectangle of object coordinates in target coordinates, whole pixels
// outward.
OvkZRect MapOut(const OvkZZoomTransform& t, const OvkZRect& r)
{
    return OvkZRect(OvkZFloorToLong(r.left * t.scale + t.originX), OvkZFloorToLong(r.top * t.scale + t.originY),
                    OvkZCeilToLong(r.right * t.scale + t.originX), OvkZCeilToLong(r.bottom * t.scale + t.originY));
}

// A rectangle of target coordinates back in object coordinates, outward.
OvkZRect MapBack(const OvkZZoomTransform& t, const OvkZRect& r)
{
    return OvkZRect(OvkZFloorToLong((r.left - t.originX) / t.scale), OvkZFloorToLong((r.top - t.originY) / t.scale),
                    OvkZCeilToLong((r.right - t.originX) / t.scale), OvkZCeilToLong((r.bottom - t.originY) / t.scale));
}

OvkZTccbElement* Wrap(OvkZTccb* buffer)
{
    return buffer != nullptr ? new (std::nothrow) OvkZTccbElement(buffer) : nullptr;
}

void Drop(OvkZTccbElement** element)
{
    if (*element != nullptr)
        static_cast<void>(OvkZTccbElement::Release(*element));
    *element = nullptr;
}

// Hit classes of a picture under a point or rectangle.
enum HitClass { kHitMixed = 1, kHitTransparent = 2, kHitOpaque = 3 };

}  // namespace

OvkZBSBitmap::OvkZBSBitmap(OvkZTccb* buffer)
{
    if (buffer == nullptr)
        return;
    m_elements[0] = Wrap(buffer);
    OvkZTccbSection* section = buffer->GetSection();
    if (section != nullptr)
        m_elements[1] = Wrap(section->CopyTccbRect(OvkZRect(), buffer, true));
}

OvkZBSBitmap::OvkZBSBitmap(const OvkZBSBitmap& other)
    : OvkZBSBase(other), m_active(other.m_active), m_secondVisible(other.m_secondVisible),
      m_secondTransparent(other.m_secondTransparent)
{
    for (int i = 0; i < 2; ++i)
        m_elements[i] = other.m_elements[i] != nullptr ? other.m_elements[i]->AddRef() : nullptr;
    m_appendixElement = other.m_appendixElement != nullptr ? other.m_appendixElement->AddRef() : nullptr;
}

OvkZBSBitmap::~OvkZBSBitmap()
{
    Drop(&m_elements[0]);
    Drop(&m_elements[1]);
    Drop(&m_appendixElement);
}

OvkZBSBase* OvkZBSBitmap::Clone() const
{
    return new (std::nothrow) OvkZBSBitmap(*this);
}

OvkZRect OvkZBSBitmap::GetElementRect(int index) const
{
    OvkZTccbElement* e = m_elements[Resolve(index)];
    if (e == nullptr)
        return OvkZRect();
    OvkZTccb* b = e->GetTccb();
    return b != nullptr ? b->GetRect() : OvkZRect();
}

bool OvkZBSBitmap::HasSecond() const
{
    return m_elements[1] != nullptr && !GetElementRect(1).IsEmpty();
}

OvkZRect OvkZBSBitmap::GetSourceRect() const
{
    OvkZRect first = GetElementRect(0);
    if (m_active == 0 || m_elements[m_active] == nullptr || !HasSecond() || m_secondVisible == 0)
        return first;
    OvkZRect active = GetElementRect(m_active);
    if (active.IsEmpty() || m_visible == 0)
        return active;
    if (first.IsEmpty())
        return active;
    return first.UnionCopy(active);
}

void OvkZBSBitmap::GetRect(OvkZRect* out, const OvkZAreaScale* view) const
{
    if (out == nullptr)
        return;
    OvkZRect r = GetSourceRect();
    if (r.IsEmpty()) {
        *out = r;
        return;
    }
    OvkZZoomTransform t;
    GetPlacement(&t, view);
    *out = MapOut(t, r);
}

void OvkZBSBitmap::SetTransparent(bool transparent)
{
    if (m_active == 1)
        m_secondTransparent = transparent ? 1 : 0;
    else
        m_transparent = transparent ? 1 : 0;
}

bool OvkZBSBitmap::IsTransparent() const
{
    return (m_active == 1 ? m_secondTransparent : m_transparent) != 0;
}

void OvkZBSBitmap::SetVisible(bool visible)
{
    if (m_active == 1)
        m_secondVisible = visible ? 1 : 0;
    else
        m_visible = visible ? 1 : 0;
}

bool OvkZBSBitmap::IsVisible() const
{
    return (m_active == 1 ? m_secondVisible : m_visible) != 0;
}

OvkZBSOpacity* OvkZBSBitmap::GetOpacity()
{
    return m_active == 1 ? OvkZBlendHolder::GetDefault() : OvkZBSBase::GetOpacity();
}

OvkZResult OvkZBSBitmap::ReadImageOnMemory()
{
    OvkZTccbElement* all[3] = {m_elements[0], m_elements[1], m_appendixElement};
    int negative = 0;
    bool kept = false;
    for (OvkZTccbElement* e : all) {
        if (e == nullptr)
            continue;
        int r = e->ReadImageOnMemory();
        if (r < 0)
            negative = r;
        else if (r == 0)
            kept = true;
    }
    if (negative != 0)
        return static_cast<OvkZResult>(negative);
    return kept ? kOvkOk : 1;
}

void OvkZBSBitmap::FreeCache()
{
    OvkZTccbElement* all[3] = {m_elements[0], m_elements[1], m_appendixElement};
    for (OvkZTccbElement* e : all) {
        if (e != nullptr)
            e->FreeCache();
    }
}

OvkZTccb* OvkZBSBitmap::GetTccb(int index)
{
    OvkZTccbElement* e = m_elements[Resolve(index)];
    return e != nullptr ? e->GetTccb() : nullptr;
}

OvkZResult OvkZBSBitmap::SetTccb(OvkZTccb* buffer, int index)
{
    OvkZTccbElement* e = Wrap(buffer);
    if (buffer != nullptr && e == nullptr)
        return kOvkErrNoMemory;
    OvkZTccbElement** slot = &m_elements[Resolve(index)];
    Drop(slot);
    *slot = e;
    static_cast<void>(Update());
    return kOvkOk;
}

OvkZResult OvkZBSBitmap::SetTccbAppendix(OvkZTccb* buffer)
{
    OvkZTccbElement* e = Wrap(buffer);
    if (buffer != nullptr && e == nullptr)
        return kOvkErrNoMemory;
    Drop(&m_appendixElement);
    m_appendixElement = e;
    return kOvkOk;
}

OvkZTccb* OvkZBSBitmap::GetTccbAppendix()
{
    return m_appendixElement != nullptr ? m_appendixElement->GetTccb() : nullptr;
}

void OvkZBSBitmap::SetSecondActive(bool second)
{
    if (second == IsSecondActive())
        return;
    m_active = second ? 1 : 0;
    static_cast<void>(Update());
}

// The element's answer is passed on: a caller must learn when the operation
// could not be attached.
OvkZResult OvkZBSBitmap::SetElementOperation(const OvkZTccbElementFilter* operation, int index)
{
    OvkZTccbElement* e = m_elements[Resolve(index)];
    if (e == nullptr)
        return kOvkFailed;
    int r = e->SetFilter(operation);
    static_cast<void>(e->InvalidateFiltered(nullptr));
    return static_cast<OvkZResult>(r);
}

OvkZTccb* OvkZBSBitmap::ShownTccb(int index, const OvkZRect* rect)
{
    OvkZTccbElement* e = m_elements[index];
    return e != nullptr ? e->GetFilteredTccb(rect) : nullptr;
}

OvkZResult OvkZBSBitmap::Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode)
{
    return RenderPart(results, area, view, renderMode, m_active != 0);
}

// What lies below the picture being drawn: the first buffer of this same
// object under the second one, else the object below, else the base (one
// element without picture).
OvkZResult OvkZBSBitmap::RenderBelow(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view,
                                     int32_t renderMode, bool useSecond)
{
    if (useSecond)
        return RenderPart(results, area, view, renderMode, false);
    OvkZBSBase* below = GetPrevObject();
    if (below != nullptr)
        return below->Render(results, area, view, renderMode);
    return OvkZBSBase::Render(results, area, view, renderMode);
}

// Render without a drawing cache: the visible part V of the picture in the
// area becomes entries drawn through the full transform (placement then
// view), composed over the results of what is below when the picture is
// transparent; the rest of the area (up to four bands around the picture)
// is rendered below.
OvkZResult OvkZBSBitmap::RenderPart(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view,
                                    int32_t renderMode, bool useSecond)
{
    int32_t mode = renderMode;
    if (mode == kOwnRenderMode)
        mode = IsTracking() ? m_trackingRenderMode : m_renderMode;
    const bool visible = (useSecond ? m_secondVisible : m_visible) != 0;
    const bool transparent = (useSecond ? m_secondTransparent : m_transparent) != 0;
    const int index = useSecond ? 1 : 0;
    OvkZTccbElement* element = m_elements[index];
    if (element == nullptr || !visible)
        return RenderBelow(results, area, view, renderMode, useSecond);
    OvkZTccb* buffer = element->GetTccb();
    OvkZZoomTransform t;
    GetPlacement(&t, view);
    const OvkZRect source = buffer != nullptr ? buffer->GetRect() : OvkZRect();
    const OvkZRect extent = source.IsEmpty() ? OvkZRect() : MapOut(t, source);
    const OvkZRect shown = (extent & area);
    if (buffer == nullptr || shown.IsEmpty())
        return RenderBelow(results, area, view, renderMode, useSecond);

    OvkZResult r = kOvkOk;
    OvkZBSOpacity* opacity = GetOpacity();
    if (transparent) {
        OvkZList local;
        r = RenderBelow(&local, shown, view, renderMode, useSecond);
        while (OvkZListElement* e = local.RemoveHead()) {
            auto* result = static_cast<OvkZBSRenderingResultElement*>(e);
            if (r == kOvkOk && result->GetCount() < OvkZBSRenderingResultElement::kMaxEntries) {
                const OvkZRect part = MapBack(t, result->GetRect());
                result->AddEntry(t, ShownTccb(index, &part), mode, GetKind(), opacity);
            }
            if (r == kOvkOk)
                results->AddTail(e);
            else
                delete e;
        }
    } else {
        const OvkZRect part = MapBack(t, shown);
        if (!OvkZBSRenderingResultElement::Append(results, shown, t, ShownTccb(index, &part), mode, GetKind(), nullptr))
            r = kOvkErrNoMemory;
    }
    if (r != kOvkOk)
        return r;

    // The bands of the area outside the picture: above, below, left, right.
    const OvkZRect bands[4] = {
        OvkZRect(area.left, area.top, area.right, shown.top),
        OvkZRect(area.left, shown.bottom, area.right, area.bottom),
        OvkZRect(area.left, shown.top, shown.left, shown.bottom),
        OvkZRect(shown.right, shown.top, area.right, shown.bottom),
    };
    for (const OvkZRect& band : bands) {
        if (band.IsEmpty())
            continue;
        r = RenderBelow(results, band, view, renderMode, useSecond);
        if (r != kOvkOk)
            return r;
    }
    return r;
}

OvkZResult OvkZBSBitmap::SubtractCovered(OvkZRectList* list, const OvkZAreaScale* view)
{
    if (list != nullptr && !IsTransparent()) {
        OvkZRect r;
        GetRect(&r, view);
        list->SubtractRect(r);
    }
    return OvkZBSBase::SubtractCovered(list, view);
}

// Hit classes: an opaque object hides what it covers, a transparent one is
// judged by the alpha under a single point (an alpha test over larger
// rectangles counts as mixed: the object is hit and hides nothing).
OvkZResult OvkZBSBitmap::HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                                 const OvkZAreaScale* view, const OvkZRect* margin)
{
    if (list == nullptr || list->IsEmpty())
        return kOvkOk;
    if (m_elements[m_active] == nullptr || !IsVisible())
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    OvkZRect rect;
    GetRect(&rect, view);
    OvkZRect grown = rect;
    if (margin != nullptr) {
        grown.left -= margin->left;
        grown.top -= margin->top;
        grown.right += margin->right;
        grown.bottom += margin->bottom;
    }
    OvkZRectList hits;
    for (int i = 0; i < list->GetCount(); ++i) {
        OvkZRect h = (list->GetAt(i) & grown);
        if (!h.IsEmpty())
            hits.AddTail(h);
    }
    HitClass hitClass = hits.IsEmpty() ? kHitTransparent : kHitOpaque;
    if (!hits.IsEmpty() && alphaTest != 0 && IsTransparent()) {
        hitClass = kHitMixed;
        OvkZTccb* buffer = GetTccb(m_active);
        const OvkZRect h = hits.GetAt(0);
        if (buffer != nullptr && buffer->GetPixelSize() == 4 && hits.GetCount() == 1 && h.Width() == 1 &&
            h.Height() == 1) {
            OvkZZoomTransform t;
            GetPlacement(&t, view);
            const int32_t x = static_cast<int32_t>((h.left - t.originX) / t.scale);
            const int32_t y = static_cast<int32_t>((h.top - t.originY) / t.scale);
            uint8_t pixel[4] = {};
            if (buffer->GetPixel(x, y, pixel) == kOvkOk)
                hitClass = pixel[3] == 0 ? kHitTransparent : pixel[3] == 255 ? kHitOpaque : kHitMixed;
        }
    }
    if (hitClass == kHitTransparent)
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    if (indices != nullptr && count != nullptr)
        indices[(*count)++] = GetIndexInLayer();
    OvkZBSBase* below = GetPrevObject();
    if (below == nullptr)
        return kOvkOk;
    if (hitClass == kHitOpaque)
        list->SubtractRect(rect);
    return below->HitTest(indices, count, list, alphaTest, view, margin);
}
