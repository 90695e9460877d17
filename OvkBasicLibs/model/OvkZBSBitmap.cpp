/*
 * Draws a picture object from up to two pixel buffers, each held through a shared,
 * reference-counted element, and carries an appendix buffer that rendering leaves out. Render
 * starts at the active buffer and works downwards: the second buffer falls through to the first,
 * the first to the previous object, and that to the base. Inside an update bracket the first
 * buffer may be drawn from a cache resampled to the current scale. FillCache marks that cache as
 * in use and EndRender frees it again; until then Update refuses to drop it. Replacing a buffer or
 * asking for one to modify calls Update, because the cache is derived from the pixels.
 */
#include "OvkZBSBitmap.h"

#include "OvkZBSDrawing.h"
#include "OvkZBSMemoryCallback.h"

#include "OvkZBlendHolder.h"
#include "OvkZGeometry.h"
#include "OvkZKeyTable.h"
#include "OvkZMemVirtual.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"
#include "OvkZTccbElement.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"

#include <new>
#include <stdint.h>

namespace {
namespace ovkzbs_bitmap {

using ovk_bs::MapBack;
using ovk_bs::MapOut;

// Null comes back both for a null buffer and for a failed allocation, so a caller that must tell
// them apart checks the buffer as well, as SetTccb does.
OvkZTccbElement* Wrap(OvkZTccb* buffer)
{
    return buffer != nullptr ? new (std::nothrow) OvkZTccbElement(buffer) : nullptr;
}

// Takes the slot's address so that the pointer is cleared together with the release; a second Drop
// on the same slot then does nothing.
void Drop(OvkZTccbElement** element)
{
    if (*element != nullptr)
        static_cast<void>(OvkZTccbElement::Release(*element));
    *element = nullptr;
}

// Hit classes of a picture under a point or rectangle; 0 stands for a part
// that cannot be judged.
enum HitClass { kHitUnknown = 0, kHitMixed = 1, kHitTransparent = 2, kHitOpaque = 3 };

// The alpha class of one 4,096-byte block of 4-byte pixels.
int ClassOfBlock(const uint8_t* frame)
{
    bool clear = true;
    bool solid = true;
    // Byte 3 of each pixel is its alpha. The loop ends as soon as both flags have fallen: alphas
    // 0, 0, 255 clear solid at the first pixel and clear at the third, and the block is mixed
    // after three reads.
    for (int i = 3; i < OvkZTccb::kTileBytes && (clear || solid); i += 4) {
        clear = clear && frame[i] == 0;
        solid = solid && frame[i] == 255;
    }
    return clear ? kHitTransparent : solid ? kHitOpaque : kHitMixed;
}

// The class of the tiles of the buffer that the pixel rectangle touches.
// Each block keeps its class with the virtual memory (which forgets it when
// the block is written), so a tile is read once. A first tile that is
// neither transparent nor opaque answers its class; a tile that differs
// from those before answers mixed.
int ClassOfTiles(OvkZTccb* buffer, const OvkZRect& pixels)
{
    OvkZMemVirtual* vm = buffer->GetVirtualMemory();
    // ClassOfBlock takes every fourth byte for alpha, so other pixel sizes cannot be judged.
    if (buffer->GetPixelSize() != 4 || vm == nullptr || pixels.IsEmpty())
        return kHitUnknown;
    const OvkZRect tiles = buffer->GetTileRect(pixels);
    // -1 means that no tile has been seen yet; it lies outside the HitClass values, so it cannot
    // be mistaken for a class.
    int common = -1;
    for (int32_t row = tiles.top; row < tiles.bottom; ++row) {
        for (int32_t column = tiles.left; column < tiles.right; ++column) {
            // A negative block number leaves nothing to lock or to store a class for, so such a
            // tile counts as unknown.
            const int32_t block = buffer->GetTileOrFill(column, row);
            int cls = block >= 0 ? vm->GetBlockClass(block) : kHitUnknown;
            // Unknown is also what a block without a stored class answers. Its pixels are then
            // read under the lock and the class is stored; if the lock fails, the tile stays
            // unknown and nothing is stored.
            if (block >= 0 && cls == kHitUnknown) {
                const uint8_t* frame = vm->LockRead(block);
                if (frame != nullptr) {
                    cls = ClassOfBlock(frame);
                    static_cast<void>(vm->UnlockRead(block));
                    static_cast<void>(vm->SetBlockClass(block, cls));
                }
            }
            // Tiles of classes 2, 2, 3 set common to 2, pass the second tile, and answer mixed at
            // the third without reading further. An unknown tile after a known one also ends as
            // mixed.
            if (common < 0) {
                if (cls != kHitTransparent && cls != kHitOpaque)
                    return cls;
                common = cls;
            } else if (cls != common) {
                return kHitMixed;
            }
        }
    }
    return common < 0 ? kHitUnknown : common;
}

}  // namespace ovkzbs_bitmap
}  // namespace

// A null buffer leaves the object without elements. Otherwise the second element gets a buffer
// made by the same section, and HasSecond does not count it while its rectangle is empty.
OvkZBSBitmap::OvkZBSBitmap(OvkZTccb* buffer)
{
    if (buffer == nullptr)
        return;
    m_elements[0] = ovkzbs_bitmap::Wrap(buffer);
    OvkZTccbSection* section = buffer->GetSection();
    if (section != nullptr)
        m_elements[1] = ovkzbs_bitmap::Wrap(section->CopyTccbRect(OvkZRect(), buffer, true));
}

// The copy shares the elements by taking references, but gets a cache of its own, since each
// object deletes its cache itself.
OvkZBSBitmap::OvkZBSBitmap(const OvkZBSBitmap& other)
    : OvkZBSBase(other), m_cacheTransform(other.m_cacheTransform), m_active(other.m_active),
      m_reencode(other.m_reencode), m_secondVisible(other.m_secondVisible),
      m_secondTransparent(other.m_secondTransparent)
{
    for (int i = 0; i < 2; ++i)
        m_elements[i] = other.m_elements[i] != nullptr ? other.m_elements[i]->AddRef() : nullptr;
    m_appendixElement = other.m_appendixElement != nullptr ? other.m_appendixElement->AddRef() : nullptr;
    if (other.m_cache != nullptr && other.m_cache->GetSection() != nullptr)
        m_cache = other.m_cache->GetSection()->DuplicateTccb(other.m_cache);
    // The region lists what is filled in the cache, so it is copied only when the duplicate
    // exists; without one it has to stay empty, or FillCache would skip squares that were never
    // drawn.
    if (m_cache != nullptr) {
        OvkZRectList& region = const_cast<OvkZRectList&>(other.m_cacheRegion);
        for (int i = 0; i < region.GetCount(); ++i)
            m_cacheRegion.AddTail(region.GetAt(i));
    }
    // No render uses the copy's own cache: it starts free.
    Register(m_cache);
}

// The cache was registered with this object's address as callback data, so even a cache that
// outlives the object has to be unregistered here.
OvkZBSBitmap::~OvkZBSBitmap()
{
    using namespace ovkzbs_bitmap;
    // A cache in use by a running render stays with its section.
    if (m_cacheInUse == 0)
        ovk_bs::DeleteCache(m_cache);
    else
        ovk_bs::UnregisterCache(m_cache);
    m_cache = nullptr;
    Drop(&m_elements[0]);
    Drop(&m_elements[1]);
    Drop(&m_appendixElement);
}

OvkZBSBase* OvkZBSBitmap::Clone() const
{
    return new (std::nothrow) OvkZBSBitmap(*this);
}

// The index goes through Resolve first. A missing element and an element without a buffer both
// answer the default rectangle.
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

// Only the first buffer counts when the second is inactive, empty or hidden; only the second when
// the first is hidden or empty; otherwise both. A first buffer spanning x 0 to 100 and a second
// spanning 80 to 160 give 0 to 160.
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
    using namespace ovkzbs_bitmap;
    if (out == nullptr)
        return;
    OvkZRect r = GetSourceRect();
    // An empty picture answers its rectangle as it is, without passing through the placement.
    if (r.IsEmpty()) {
        *out = r;
        return;
    }
    OvkZZoomTransform t;
    GetPlacement(&t, view);
    *out = MapOut(t, r);
}

// The flag belongs to the buffer that is active at the time of the call, so choose the buffer with
// SetSecondActive first. The base class's member serves the first buffer. SetVisible works the
// same way.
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

// The object's own opacity applies only while the first buffer is active; with the second one
// active the shared default is answered.
OvkZBSOpacity* OvkZBSBitmap::GetOpacity()
{
    return m_active == 1 ? OvkZBlendHolder::GetDefault() : OvkZBSBase::GetOpacity();
}

// All elements are tried even after a failure. A negative answer outranks the rest, and the last
// one wins; otherwise one 0 is enough for kOvkOk. Answers 1, 0, -5 give -5, answers 1, 0 give
// kOvkOk, and an object without elements gives 1.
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

// Frees what the elements cache themselves; the drawing cache m_cache is left to Update.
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
    using namespace ovkzbs_bitmap;
    // The new element is made before the old one is dropped, so a failed allocation leaves the
    // slot as it was. A null buffer is allowed and empties the slot.
    OvkZTccbElement* e = Wrap(buffer);
    if (buffer != nullptr && e == nullptr)
        return kOvkErrNoMemory;
    OvkZTccbElement** slot = &m_elements[Resolve(index)];
    Drop(slot);
    *slot = e;
    // The drawing cache was resampled from the former buffer and must not be drawn for the new
    // one.
    static_cast<void>(Update());
    return kOvkOk;
}

OvkZResult OvkZBSBitmap::SetTccbAppendix(OvkZTccb* buffer)
{
    using namespace ovkzbs_bitmap;
    OvkZTccbElement* e = Wrap(buffer);
    if (buffer != nullptr && e == nullptr)
        return kOvkErrNoMemory;
    // No Update is needed here, because RenderPart does not draw the appendix.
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
    // Setting the state it already has must not cost the cache.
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
    // Runs whether or not SetFilter succeeded; its own answer is dropped so that r still reports
    // the attaching.
    static_cast<void>(e->InvalidateFiltered(nullptr));
    return static_cast<OvkZResult>(r);
}

// The index is used directly, without Resolve, so it must be 0 or 1. The rectangle is in the
// buffer's own pixels, which is why callers map view rectangles back first.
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
    // The second buffer hands over to the first with useSecond false, so the next step down leaves
    // this object and the recursion ends.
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
    using namespace ovkzbs_bitmap;
    // Only the local copy is resolved. The calls for what is below pass renderMode on unchanged,
    // so that each lower object can put in its own mode.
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
    // With scale 2 and offset 10, a source spanning 0 to 100 covers 10 to 210 in the view; an area
    // of 0 to 150 then leaves 10 to 150 to draw.
    const OvkZRect shown = (extent & area);
    if (buffer == nullptr || shown.IsEmpty())
        return RenderBelow(results, area, view, renderMode, useSecond);

    // Inside an update bracket, at a scale other than 1 and for the first
    // buffer, the picture is drawn from the cache: resampled to the view's
    // scale once, then only moved by the view's offset.
    bool cached = false;
    OvkZResult r = kOvkOk;
    // Mode 0 also bypasses the cache. A failure inside FillCache ends the render, while a cache
    // that could not be created only leaves cached false.
    if (!useSecond && mode != 0 && IsUpdating() && t.fixedScale != 0x10000)
        r = FillCache(buffer, shown, t, mode, &cached);
    if (r != kOvkOk)
        return r;
    // The cached picture already has the scale, so applying t to it would scale twice; only the
    // offset is left to apply.
    const OvkZZoomTransform toView = cached ? ovk_bs::MakeZoom(1.0, t.originX, t.originY) : t;

    OvkZBSOpacity* opacity = GetOpacity();
    if (transparent) {
        // What is below is rendered first into a local list, limited to the shown part. Each of
        // its results then receives this picture as a further entry on its way to the caller's
        // list. Without the cache, the filtered buffer is requested only for the part under that
        // result.
        OvkZList local;
        r = RenderBelow(&local, shown, view, renderMode, useSecond);
        ovk_bs::MoveResults(&local, results, r, [&](OvkZBSRenderingResultElement* result) {
            OvkZTccb* picture = m_cache;
            if (!cached) {
                const OvkZRect part = MapBack(t, result->GetRect());
                picture = ShownTccb(index, &part);
            }
            static_cast<void>(result->AddEntry(toView, picture, mode, GetKind(), opacity));
        });
    } else {
        // An opaque picture hides what it covers, so nothing is rendered below the shown part and
        // one new result element is enough.
        OvkZTccb* picture = m_cache;
        if (!cached) {
            const OvkZRect part = MapBack(t, shown);
            picture = ShownTccb(index, &part);
        }
        if (!OvkZBSRenderingResultElement::Append(results, shown, toView, picture, mode, GetKind(), nullptr))
            r = kOvkErrNoMemory;
    }
    if (r != kOvkOk)
        return r;

    return ovk_bs::RenderOutside(
        area, shown, r, [&](const OvkZRect& part) { return RenderBelow(results, part, view, renderMode, useSecond); });
}

// The cache holds the object at the full transform's scale with offset 0
// (cache = object x S); the view sees it moved by the transform's offset.
OvkZResult OvkZBSBitmap::FillCache(OvkZTccb* buffer, const OvkZRect& shown, const OvkZZoomTransform& full, int32_t mode,
                                   bool* used)
{
    using namespace ovkzbs_bitmap;
    *used = false;
    // The full transform is split into a scale into the cache and a shift into the view. With
    // scale 0.5 and offset 30, source pixel 200 lies at 100 in the cache and at 130 in the view.
    // Since toCache has no offset, scrolling does not invalidate the cache.
    const OvkZZoomTransform toCache = ovk_bs::MakeZoom(full.scale, 0.0, 0.0);
    const OvkZZoomTransform toView = ovk_bs::MakeZoom(1.0, full.originX, full.originY);
    if (!ovk_bs::SameCacheTransform(toCache, m_cacheTransform)) {
        static_cast<void>(Update());
        // What was filled at the old transform no longer counts, even when a
        // render still holds the buffer.
        m_cacheRegion.RemoveAll();
    }
    // Whatever the duplicate holds does not count as filled; the region alone decides which
    // squares are drawn.
    if (m_cache == nullptr) {
        m_cache = buffer->Duplicate();
        if (m_cache == nullptr)
            return kOvkOk;  // drawn without the cache
        Register(m_cache);
    }
    // Set before any drawing: from here until EndRender, Update leaves the cache alone and the
    // destructor does not delete it, because render results may refer to it.
    m_cacheInUse = 1;
    *used = true;
    // The shown part is taken back to cache coordinates, widened outward and clipped to the scaled
    // picture, and what is already filled is subtracted. If 0 to 256 is filled and 0 to 384 is
    // wanted, only 256 to 384 is drawn.
    const OvkZRect wanted = ovk_bs::AlignOutward(MapBack(toView, shown));
    OvkZRectList pending(wanted & MapOut(toCache, buffer->GetRect()));
    pending.Subtract(m_cacheRegion);
    for (int i = 0; i < pending.GetCount(); ++i) {
        const OvkZRect square = pending.GetAt(i);
        if (square.IsEmpty())
            continue;
        // The square is in cache coordinates, but the element's filter works on source pixels, so
        // it is mapped back before asking for the buffer.
        const OvkZRect part = MapBack(toCache, square);
        OvkZResult r = DrawZoomedRect(ShownTccb(0, &part), m_cache, &square, &toCache, mode);
        if (r != kOvkOk)
            return r;
    }
    m_cache->Restamp();
    // Reached only when all squares succeeded. After a failure the region stays as it was, so the
    // same squares are drawn again next time.
    m_cacheRegion.Include(wanted);
    m_cacheTransform = toCache;
    return kOvkOk;
}

OvkZResult OvkZBSBitmap::DrawZoomedRect(OvkZTccb* source, OvkZTccb* target, const OvkZRect* rect,
                                        const OvkZZoomTransform* scale, int32_t /*qualityCode*/)
{
    if (rect == nullptr)
        return kOvkErrBadArgument;
    // The rectangle is in target coordinates. An empty one succeeds before the buffers are looked
    // at, so null buffers are an error only when there is something to draw.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return kOvkOk;
    if (source == nullptr || target == nullptr)
        return kOvkErrBadArgument;
    return OvkZTccbRaster::BlendCopyRect(source, target, *rect, scale, kOvkCombineCopy, false, nullptr);
}

// The callback data is this object's address, so the registration must not outlive the object. The
// copy constructor may pass a null cache.
void OvkZBSBitmap::Register(OvkZTccb* cache)
{
    ovk_bs::RegisterCache(cache, MemoryCallback, this);
}

// Answers 0 only when a cache was really deleted, and 1 when there was none or a render holds it.
// In the latter case the region is kept too, as it still describes the living cache.
int16_t OvkZBSBitmap::Update()
{
    if (m_cacheInUse != 0)
        return 1;
    m_cacheRegion.RemoveAll();
    if (m_cache == nullptr)
        return 1;
    ovk_bs::DeleteCache(m_cache);
    m_cache = nullptr;
    return 0;
}

int16_t OvkZBSBitmap::DisposeRequestFunc(OvkZTccb* buffer)
{
    return OvkZBSBitmapMemoryCallback(this, buffer);
}

// A static function, as the registration takes a plain callback; data is the object that Register
// passed, and any nonzero answer becomes true.
bool OvkZBSBitmap::MemoryCallback(void* data, OvkZTccb* buffer)
{
    return static_cast<OvkZBSBitmap*>(data)->DisposeRequestFunc(buffer) != 0;
}

OvkZResult OvkZBSBitmap::EndRender()
{
    // Must come before Update, which does nothing while the flag is set. Inside an update bracket
    // the cache is kept, so the next render at the same scale can reuse it.
    m_cacheInUse = 0;
    if (!IsUpdating())
        static_cast<void>(Update());
    return OvkZBSBase::EndRender();
}

// Answers 0 as soon as one rectangle was answered with 0, yet still passes on all the others. A
// missing element or an empty list gives 1; a null list hands null to the element in place of
// single rectangles.
int16_t OvkZBSBitmap::SetUpdateRects(int index, OvkZRectList* rects)
{
    OvkZTccbElement* e = m_elements[Resolve(index)];
    if (e == nullptr)
        return 1;
    if (rects == nullptr)
        return static_cast<int16_t>(e->InvalidateFiltered(nullptr));
    int answer = 1;
    for (int i = 0; i < rects->GetCount(); ++i) {
        const OvkZRect r = rects->GetAt(i);
        if (e->InvalidateFiltered(&r) == 0)
            answer = 0;
    }
    return static_cast<int16_t>(answer);
}

OvkZTccb* OvkZBSBitmap::GetTccbForModify(int index)
{
    OvkZTccbElement** slot = &m_elements[Resolve(index)];
    if (*slot == nullptr)
        return nullptr;
    // The caller is about to change pixels, so both things derived from them, the drawing cache
    // and the filtered picture, are given up before the buffer is handed out.
    static_cast<void>(Update());
    static_cast<void>(SetUpdateRects(index, nullptr));
    // The element receives the address of its slot and may put another element there, so a pointer
    // read from the slot earlier must not be used after this call.
    return (*slot)->GetTccbForModify(slot);
}

OvkZTccb* OvkZBSBitmap::GetTccbAppendixForModify()
{
    return m_appendixElement != nullptr ? m_appendixElement->GetTccbForModify(&m_appendixElement) : nullptr;
}

int32_t OvkZBSBitmap::GetBlockCount() const
{
    const OvkZTccbElement* all[3] = {m_elements[0], m_elements[1], m_appendixElement};
    int64_t blocks = 0;
    for (const OvkZTccbElement* e : all) {
        if (e == nullptr)
            continue;
        // An element that is not loaded is estimated from its source length, so counting does not
        // force a load: 10,000 bytes count as 2 blocks, the remainder being cut off.
        if (!e->IsLoaded()) {
            blocks += e->GetSourceLength() / OvkZTccb::kTileBytes;
            continue;
        }
        OvkZTccb* b = const_cast<OvkZTccbElement*>(e)->GetTccb();
        if (b != nullptr)
            blocks += b->CountTiles();
    }
    // The sum runs in 64 bits and is capped here, so large pictures cannot wrap to a negative
    // count.
    return blocks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(blocks);
}

OvkZResult OvkZBSBitmap::Optimize(OvkZBSBase* other, int flag, OvkZTccbElementSaveTable* table)
{
    // The kind must match before the cast below. A peer of another kind, or the object itself, is
    // no error; there is just nothing to share.
    if (other == nullptr || other == this || other->GetKind() != GetKind())
        return kOvkOk;
    OvkZBSBitmap* peer = static_cast<OvkZBSBitmap*>(other);
    OvkZTccbElement** mine[3] = {&m_elements[0], &m_elements[1], &m_appendixElement};
    OvkZTccbElement* theirs[3] = {peer->m_elements[0], peer->m_elements[1], peer->m_appendixElement};
    for (int i = 0; i < 3; ++i) {
        OvkZTccbElement* own = *mine[i];
        // Slots that already share one element are skipped, as are pairs with an empty side. The
        // remaining pairs are compared, and on a match this object gives up its element for the
        // peer's.
        if (own == nullptr || theirs[i] == nullptr || own == theirs[i] ||
            !OvkZTccbElement::IsSame(own, theirs[i], flag != 0, table))
            continue;
        if (i < 2 && table != nullptr)
            static_cast<void>(table->Replace(own, theirs[i]));
        *mine[i] = theirs[i]->AddRef();
        // Released last: the table still needs the old element for Replace, and the slot already
        // holds its new reference.
        static_cast<void>(OvkZTccbElement::Release(own));
    }
    return kOvkOk;
}

OvkZResult OvkZBSBitmap::OptimizeBuffers(int /*argument*/)
{
    OvkZTccb* active = GetTccb(kActive);
    if (active == nullptr || active->GetSection() == nullptr)
        return kOvkOk;
    OvkZTccbSection* section = active->GetSection();
    OvkZResult r = section->Optimize(active);
    OvkZTccb* appendix = GetTccbAppendix();
    // The appendix is handled against the active buffer only if both lie in the same section and
    // the first step succeeded.
    if (r == kOvkOk && appendix != nullptr && appendix->GetSection() == section)
        r = section->Optimize(appendix, active);
    return r;
}

// The top left corner of the source rectangle after placement, without a view: left 10, scale 2
// and offset 5 give x 25.
OvkZPointW OvkZBSBitmap::GetPosition() const
{
    const OvkZRect r = GetSourceRect();
    return OvkZPointW(r.left * m_placement.scale + m_placement.originX,
                      r.top * m_placement.scale + m_placement.originY);
}

OvkZResult OvkZBSBitmap::SetPosition(const OvkZPointW& position)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(m_placement.scale > 0.0))
        return kOvkErrBadArgument;
    const OvkZPointW here = GetPosition();
    // The offset moves by the difference between wanted and present position. Going from x 25 to
    // 40 turns offset 5 into 20, and 10 times 2 plus 20 is 40.
    m_placement = ovk_bs::MakeZoom(m_placement.scale, m_placement.originX + (position.x - here.x),
                                   m_placement.originY + (position.y - here.y));
    return kOvkOk;
}

OvkZResult OvkZBSBitmap::SetScale(double scale)
{
    if (!(scale > 0.0) || !(m_placement.scale > 0.0))
        return kOvkErrBadArgument;
    const OvkZPointW p = GetPosition();
    const double ratio = scale / m_placement.scale;
    // Scales about the present position, so the top left corner stays put. From scale 2 to 4 with
    // position 25 and offset 5, the ratio is 2 and the new offset 25 - 2 * 20 = -15; left 10 then
    // still lands at 25.
    m_placement = ovk_bs::MakeZoom(scale, p.x - ratio * (p.x - m_placement.originX),
                                   p.y - ratio * (p.y - m_placement.originY));
    return kOvkOk;
}

OvkZResult OvkZBSBitmap::SetLayerInfo(int32_t kind, const OvkZImageFileIOLayerInfo* info)
{
    if (kind == kJpegStorage) {
        // Compared before the base call, while the members still describe the former setting.
        // Changing to JPEG storage or lowering its quality, say from 90 to 75, asks for encoding
        // again; an equal or higher quality leaves the flag as it is.
        if (m_layerInfoKind != kJpegStorage || JpegQualityOf(info) < JpegQualityOf(m_layerInfo))
            m_reencode = 1;
    } else {
        m_reencode = 0;
    }
    return OvkZBSBase::SetLayerInfo(kind, info);
}

OvkZResult OvkZBSBitmap::ResetModified(uint8_t flag)
{
    OvkZTccbElement* all[3] = {m_elements[0], m_elements[1], m_appendixElement};
    for (OvkZTccbElement* e : all) {
        if (e != nullptr)
            static_cast<void>(e->ClearModified());
    }
    return OvkZBSBase::ResetModified(flag);
}

// Hit classes: an opaque object hides what it covers; with the alpha test a
// transparent one is judged by the alpha under a single point, or by the
// alpha classes of the tiles under larger rectangles. Only an opaque class
// hides what lies below; a transparent one is not hit at all.
OvkZResult OvkZBSBitmap::HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                                 const OvkZAreaScale* view, const OvkZRect* margin)
{
    using namespace ovkzbs_bitmap;
    if (list == nullptr || list->IsEmpty())
        return kOvkOk;
    if (m_elements[m_active] == nullptr || !IsVisible())
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    OvkZRect rect;
    GetRect(&rect, view);
    // The margin widens only the area that counts as a hit; ReportHit below gets the rectangle
    // without it, since the margin covers nothing.
    const OvkZRect grown = ovk_bs::GrowByMargin(rect, margin);
    OvkZRectList hits;
    for (int i = 0; i < list->GetCount(); ++i) {
        OvkZRect h = (list->GetAt(i) & grown);
        if (!h.IsEmpty())
            hits.AddTail(h);
    }
    // Having no overlap is treated like a transparent picture, so the test goes on to the base
    // class.
    int hitClass = hits.IsEmpty() ? kHitTransparent : kHitOpaque;
    if (!hits.IsEmpty() && alphaTest != 0 && IsTransparent()) {
        OvkZTccb* buffer = GetTccb(m_active);
        OvkZZoomTransform t;
        GetPlacement(&t, view);
        const OvkZRect h = hits.GetAt(0);
        if (buffer == nullptr) {
            hitClass = kHitMixed;
        } else if (buffer->GetPixelSize() == 4 && hits.GetCount() == 1 && h.Width() == 1 && h.Height() == 1) {
            // One point: the pixel under it decides.
            hitClass = kHitMixed;
            // Undoes the placement and view for the point: with offset 30 and scale 0.5, view x
            // 130 is source pixel 200.
            const int32_t x = static_cast<int32_t>((h.left - t.originX) / t.scale);
            const int32_t y = static_cast<int32_t>((h.top - t.originY) / t.scale);
            uint8_t pixel[4] = {};
            // If the pixel cannot be read, the class stays mixed: the object is hit but hides
            // nothing.
            if (buffer->GetPixel(x, y, pixel) == kOvkOk)
                hitClass = pixel[3] == 0 ? kHitTransparent : pixel[3] == 255 ? kHitOpaque : kHitMixed;
        } else {
            // Larger areas: the classes of the tiles they touch.
            for (int i = 0; i < hits.GetCount(); ++i) {
                const int cls = ClassOfTiles(buffer, MapBack(t, hits.GetAt(i)));
                // The first rectangle sets the class in place of the opaque starting value; later
                // ones must agree with it, or the result is mixed.
                if (i == 0 || cls == hitClass) {
                    hitClass = cls;
                } else {
                    hitClass = kHitMixed;
                    break;
                }
                if (cls != kHitTransparent && cls != kHitOpaque)
                    break;
            }
        }
    }
    if (hitClass == kHitTransparent)
        return OvkZBSBase::HitTest(indices, count, list, alphaTest, view, margin);
    // Mixed and unknown are reported as hits as well, but with null for the covering rectangle.
    return ReportHit(indices, count, list, alphaTest, view, margin, hitClass == kHitOpaque ? &rect : nullptr);
}
