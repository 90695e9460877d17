// The styled-text drawing object. Its cache holds the text drawn at a scale
// of the view divided by k, where k (the cache-to-view scale) keeps the
// cache within the object's size limit; the composition then zooms the
// cache by k onto the view. The cache is filled in squares of 128 pixels of
// cache coordinates and remembered as a region, so that a render at the
// same transform only draws what is missing.
#include "OvkZBSStyledText.h"

#include "OvkZBSDrawing.h"
#include "OvkZBSMemoryCallback.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <new>

using ovk_bs::MapBack;
using ovk_bs::MapOut;

using ovk_bs::DeleteCache;

// Takes over the given buffer, which may be null. The destructor or Update() hands it back to its
// section later, so the caller must not delete it.
OvkZBSStyledText::OvkZBSStyledText(OvkZTccb* cache) : m_cache(cache)
{
    Register(m_cache);
    BeginUpdate();
}

// The copy gets a buffer of its own, so the two objects can drop or redraw their caches
// independently.
OvkZBSStyledText::OvkZBSStyledText(const OvkZBSStyledText& other)
    : OvkZBSBase(other), m_cacheTransform(other.m_cacheTransform), m_document(other.m_document),
      m_vertical(other.m_vertical)
{
    m_updating = other.m_updating;
    if (other.m_cache != nullptr && other.m_cache->GetSection() != nullptr)
        m_cache = other.m_cache->GetSection()->DuplicateTccb(other.m_cache);
    // The region says which parts of m_cache are drawn, so it is copied only together with a
    // buffer. Without one it stays empty.
    if (m_cache != nullptr) {
        for (int i = 0; i < other.m_cacheRegion.GetCount(); ++i)
            m_cacheRegion.AddTail(const_cast<OvkZRectList&>(other.m_cacheRegion).GetAt(i));
    }
    // No render uses the copy's own cache: it starts free.
    Register(m_cache);
}

OvkZBSStyledText::~OvkZBSStyledText()
{
    // While the cache is in use, result entries made by Render() may still point at the buffer, so
    // it is not deleted here. Both branches take the callback off, because its data pointer is
    // this object.
    if (m_cacheInUse == 0) {
        m_cacheRegion.RemoveAll();
        DeleteCache(m_cache);
    } else {
        ovk_bs::UnregisterCache(m_cache);
    }
    m_cache = nullptr;
}

OvkZBSBase* OvkZBSStyledText::Clone() const
{
    return new (std::nothrow) OvkZBSStyledText(*this);
}

// Each buffer that becomes m_cache goes through here, since the callback data must be the object
// that currently owns it. A null buffer is ignored.
void OvkZBSStyledText::Register(OvkZTccb* buffer)
{
    ovk_bs::RegisterCache(buffer, MemoryCallback, this);
}

int16_t OvkZBSStyledText::DisposeRequestFunc(OvkZTccb* buffer)
{
    return OvkZBSStyledTextMemoryCallback(this, buffer);
}

bool OvkZBSStyledText::MemoryCallback(void* data, OvkZTccb* buffer)
{
    return static_cast<OvkZBSStyledText*>(data)->DisposeRequestFunc(buffer) != 0;
}

OvkZRect OvkZBSStyledText::GetSourceRect() const
{
    OvkZRect r;
    m_document.Measure(&r, OvkZZoomTransform(), m_vertical != 0);
    return r;
}

void OvkZBSStyledText::GetRect(OvkZRect* out, const OvkZAreaScale* view) const
{
    if (out == nullptr)
        return;
    const OvkZRect r = GetSourceRect();
    // An empty rectangle is returned unmapped, because rounding outward could give it a size: left
    // = right = 0 at scale 1 and origin 0.5 would become 0 .. 1.
    if (r.IsEmpty()) {
        *out = r;
        return;
    }
    OvkZZoomTransform t;
    GetPlacement(&t, view);
    *out = MapOut(t, r);
}

// Drops everything drawn in the cache. Returns 0 when the buffer was replaced and 1 when nothing
// changed: cache in use, absent, nothing drawn, or no new buffer to be had.
int16_t OvkZBSStyledText::Update()
{
    if (m_cacheInUse != 0 || m_cache == nullptr || m_cacheRegion.IsEmpty())
        return 1;
    // The buffer is replaced rather than cleared: the drawn tiles go back
    // to the virtual memory at once.
    OvkZTccb* fresh = m_cache->Duplicate();
    // The new buffer is obtained before the old one is let go, so a failure here leaves cache and
    // region as they were.
    if (fresh == nullptr)
        return 1;
    m_cacheRegion.RemoveAll();
    DeleteCache(m_cache);
    m_cache = fresh;
    Register(m_cache);
    return 0;
}

OvkZResult OvkZBSStyledText::ReadFrom(OvkZFileFormat* /*file*/, OvkZProgress* /*progress*/,
                                      OvkZTccbElementSaveTable* /*table*/, bool /*restoreCreateNo*/)
{
    return kOvkOk;
}

OvkZResult OvkZBSStyledText::WriteTo(OvkZFileFormat* /*file*/, int32_t /*storageKind*/,
                                     OvkZTccbElementSaveTable* /*table*/, const OvkZImageFileIOLayerInfo* /*info*/,
                                     OvkZProgress* /*progress*/, bool /*writeCreateNo*/)
{
    return kOvkOk;
}

// Draws the text into a cache buffer. A null target or an empty text counts as success with
// nothing drawn.
OvkZResult OvkZBSStyledText::RenderText(OvkZTccb* target, const OvkZRect& /*cacheRect*/,
                                        const OvkZZoomTransform& toCache)
{
    const OvkZRect mapped = MapOut(toCache, GetSourceRect());
    if (target == nullptr || mapped.IsEmpty())
        return kOvkOk;
    const OvkZZoomTransform scaleOnly = ovk_bs::MakeZoom(toCache.scale, 0.0, 0.0);
    const bool vertical = m_vertical != 0;
    // The extent handed over follows the writing direction and is rounded outward: a horizontal
    // text 301 wide at scale 0.5 gives 151.
    m_document.Draw(scaleOnly, vertical, vertical ? mapped.Height() : mapped.Width(), target);
    return kOvkOk;
}

// Returns k, the factor from cache to view; Render() draws the cache at full.scale / k.
double OvkZBSStyledText::CacheScale(const OvkZZoomTransform& full, const OvkZRect& rect, int32_t mode) const
{
    // Mode 0 chooses k so that the cache keeps its present scale: full scale 2 over a cache at 0.5
    // gives k = 4, and 2 / 4 is 0.5 again.
    if (mode == 0)
        return full.scale / m_cacheTransform.scale;
    const double f = GetCurrentFactor();
    const OvkZIntPair limit = GetCurrentSizeLimit();
    const double w = rect.Width() * f;
    const double h = rect.Height() * f;
    // The side that exceeds its limit most decides, so both fit. With f = 1, a limit of 1000 x
    // 1000 and a rectangle of 3000 x 800, k is 3 and the cache about 1000 x 267.
    if (w > limit.first || h > limit.second) {
        // Limits are at least 128 (checked where they are set).
        const double kw = w / limit.first;
        const double kh = h / limit.second;
        return kw > kh ? kw : kh;
    }
    // Within the limit the factor alone decides: f = 0.5 gives k = 2, a cache at half the view's
    // scale.
    return 1.0 / f;
}

OvkZResult OvkZBSStyledText::RenderBelow(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view,
                                         int32_t renderMode)
{
    OvkZBSBase* below = GetPrevObject();
    if (below != nullptr)
        return below->Render(results, area, view, renderMode);
    return OvkZBSBase::Render(results, area, view, renderMode);
}

// Appends elements that point at m_cache itself, not at a copy, so they must be composed before
// EndRender() may replace the buffer.
OvkZResult OvkZBSStyledText::Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view,
                                    int32_t renderMode)
{
    if (results == nullptr)
        return kOvkErrBadArgument;
    // Only this object uses the resolved mode; objects below receive renderMode as it came in.
    int32_t mode = renderMode;
    if (mode == kOwnRenderMode)
        mode = IsTracking() ? m_trackingRenderMode : m_renderMode;
    OvkZRect rect;
    GetRect(&rect, view);
    const OvkZRect shown = rect & area;
    if (!IsVisible() || shown.IsEmpty() || m_cache == nullptr)
        return RenderBelow(results, area, view, renderMode);

    OvkZZoomTransform full;
    GetPlacement(&full, view);
    // The placement is split in two steps that together equal it. With scale 3, origin 40 and k =
    // 2, object x 100 goes to 150 in the cache and to 150 * 2 + 40 = 340 in the view, the same as
    // 100 * 3 + 40.
    const double k = CacheScale(full, rect, mode);
    const OvkZZoomTransform toCache = ovk_bs::MakeZoom(full.scale / k, 0.0, 0.0);
    const OvkZZoomTransform toView = ovk_bs::MakeZoom(k, full.originX, full.originY);
    // With origin 40 and k = 2, a shown span of 50 .. 300 maps back to 5 .. 130 and is widened to
    // 0 .. 256.
    const OvkZRect wanted = ovk_bs::AlignOutward(MapBack(toView, shown));

    OvkZResult r = kOvkOk;
    if (!ovk_bs::SameCacheTransform(toCache, m_cacheTransform)) {
        static_cast<void>(Update());
        // Parts drawn at the old transform are no longer what the region
        // says, even when the buffer could not be replaced.
        m_cacheRegion.RemoveAll();
        // Set only after Update(), which refuses to replace a buffer in use.
        m_cacheInUse = 1;
        r = RenderText(m_cache, wanted, toCache);
    } else if (mode != 0) {
        m_cacheInUse = 1;
        OvkZRectList missing(wanted);
        // With 0 .. 256 already in the region and 0 .. 384 wanted, 256 .. 384 is left.
        missing.Subtract(m_cacheRegion);
        for (int i = 0; i < missing.GetCount() && r == kOvkOk; ++i)
            r = RenderText(m_cache, missing.GetAt(i), toCache);
    }
    // Leaving before the region grows means that a failed part is not recorded as drawn.
    if (r != kOvkOk)
        return r;
    m_cache->Restamp();
    m_cacheRegion.Include(wanted);
    m_cacheTransform = toCache;

    OvkZBSOpacity* opacity = GetOpacity();
    // A transparent object needs what lies below first, so its cache is added as a further entry
    // to each of those elements. An opaque one starts an element of its own with a null opacity,
    // which Compose() copies plainly and makes opaque; nothing below it is rendered for the shown
    // part.
    if (IsTransparent()) {
        OvkZList local;
        r = RenderBelow(&local, shown, view, renderMode);
        ovk_bs::MoveResults(&local, results, r, [&](OvkZBSRenderingResultElement* result) {
            static_cast<void>(result->AddEntry(toView, m_cache, mode, GetKind(), opacity));
        });
    } else if (!OvkZBSRenderingResultElement::Append(results, shown, toView, m_cache, mode, GetKind(), nullptr)) {
        r = kOvkErrNoMemory;
    }
    if (r != kOvkOk)
        return r;

    // Outside the object's rectangle only the objects below contribute.
    return ovk_bs::RenderOutside(area, shown, r,
                                 [&](const OvkZRect& part) { return RenderBelow(results, part, view, renderMode); });
}

OvkZResult OvkZBSStyledText::EndRender()
{
    // The mark must be cleared first, or Update() would do nothing. While the object is updating,
    // the cache is kept for the next render.
    m_cacheInUse = 0;
    if (!IsUpdating())
        static_cast<void>(Update());
    return OvkZBSBase::EndRender();
}

OvkZResult OvkZBSStyledText::HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                                     const OvkZAreaScale* view, const OvkZRect* margin)
{
    if (list == nullptr || list->IsEmpty())
        return kOvkOk;
    if (!IsVisible())
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    OvkZRect rect;
    GetRect(&rect, view);
    const OvkZRect grown = ovk_bs::GrowByMargin(rect, margin);
    bool hit = false;
    for (int i = 0; i < list->GetCount() && !hit; ++i)
        hit = !(list->GetAt(i) & grown).IsEmpty();

    // Opaque objects are hit by their rectangle alone, whatever their pixels hold.
    const bool byAlpha = alphaTest != 0 && IsTransparent();
    if (hit && byAlpha && m_cache != nullptr && IsUpdating()) {
        OvkZRectList inside;
        for (int i = 0; i < list->GetCount(); ++i) {
            const OvkZRect part = list->GetAt(i) & rect;
            if (!part.IsEmpty())
                inside.AddTail(part);
        }
        const OvkZRect p = inside.GetAt(0);
        // Only a single-pixel query is refined by alpha; larger or multiple rectangles keep the
        // result of the rectangle test.
        if (inside.GetCount() == 1 && p.Width() == 1 && p.Height() == 1) {
            // The pixel in a cache drawn at k = 1: its view position less
            // the full transform's offset.
            OvkZZoomTransform full;
            GetPlacement(&full, view);
            const OvkZZoomTransform atOne = ovk_bs::MakeZoom(full.scale, 0.0, 0.0);
            // At k = 1 a cache position is the view position without the offset: view x 340 with
            // origin 40 is cache x 300.
            const int32_t x = p.left - full.intOriginX;
            const int32_t y = p.top - full.intOriginY;
            uint8_t pixel[16] = {};
            OvkZResult read = kOvkFailed;
            bool cached = false;
            for (int i = 0; i < m_cacheRegion.GetCount() && !cached; ++i)
                cached = m_cacheRegion.GetAt(i).Contains(x, y);
            // The cache answers only if it holds this pixel and was drawn at exactly this scale.
            // Otherwise the text is drawn into a temporary buffer, which leaves m_cache, its
            // region and its transform untouched.
            if (cached && ovk_bs::SameCacheTransform(atOne, m_cacheTransform)) {
                read = m_cache->GetPixel(x, y, pixel);
                m_cache->Restamp();
            } else if (OvkZTccb* temp = m_cache->Duplicate()) {
                // A failure to draw or read leaves the object hit.
                if (RenderText(temp, OvkZRect(x - 10, y - 10, x + 11, y + 11), atOne) == kOvkOk)
                    read = temp->GetPixel(x, y, pixel);
                DeleteCache(temp);
            }
            // The fourth byte is taken as alpha only for 4-byte pixels; other formats stay hit.
            if (read == kOvkOk && m_cache->GetPixelSize() == 4 && pixel[3] == 0)
                hit = false;
        }
    }
    if (!hit)
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    return ReportHit(indices, count, list, alphaTest, view, margin, byAlpha ? nullptr : &rect);
}
