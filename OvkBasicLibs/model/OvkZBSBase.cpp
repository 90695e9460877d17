/*
 * Holds what the drawing objects of a layer share: placement, name, opacity, settings, and the
 * calls that run through the stack. The owner list is ordered from bottom to top. SubtractCovered
 * recurses upwards through GetNextObject, while hit tests, BeginRender, EndRender and Render go
 * down through GetPrevObject. Render ends in the bottom object, which adds a result element to the
 * caller's list. An object that BeginRender has marked refuses another BeginRender until EndRender
 * clears it. Name, appendix and layer information belong to the object, while shared buffers are
 * held by counted reference.
 */
#include "OvkZBSBase.h"

#include "OvkZBSDrawing.h"

#include "OvkZImageFileIO.h"
#include "OvkZLookUpTable.h"
#include "OvkZRectList.h"
#include "OvkZTccbAppendix.h"

#include <atomic>
#include <new>
#include <string.h>

namespace {
namespace ovkzbs_base {

// Creation numbers: one process-wide counter; copies keep their source's.
std::atomic<int32_t> g_createCounter{0};

// Name buffers hold the text and 100 spare bytes.
const size_t kNameSpare = 100;

// Null, an empty string and a failed allocation all give null, so a null m_name reads as no name.
// For "abc", 103 bytes are reserved and 4 copied, terminator included. The caller frees the result
// with delete[].
char* CopyName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    size_t n = strlen(name);
    char* copy = new (std::nothrow) char[n + kNameSpare];
    if (copy != nullptr)
        memcpy(copy, name, n + 1);
    return copy;
}

void SetIdentity(OvkZZoomTransform* t)
{
    *t = OvkZZoomTransform();
}

void MakeTransform(OvkZZoomTransform* t, double scale, double x, double y)
{
    *t = ovk_bs::MakeZoom(scale, x, y);
}

}  // namespace ovkzbs_base
}  // namespace

// ---------------------------------------------------------------- results

OvkZBSRenderingResultElement::OvkZBSRenderingResultElement(const OvkZRect& rect, const OvkZZoomTransform& transform,
                                                           OvkZTccb* picture, int32_t renderMode, int32_t kind,
                                                           OvkZBSOpacity* opacity)
    : m_rect(rect)
{
    m_transforms[0] = transform;
    m_pictures[0] = picture;
    m_renderModes[0] = renderMode;
    m_kinds[0] = kind;
    m_opacities[0] = opacity;
}

// Results keep the order in which they were appended. A null list and a failed allocation both
// give false, and Render turns either into kOvkErrNoMemory.
bool OvkZBSRenderingResultElement::Append(OvkZList* list, const OvkZRect& rect, const OvkZZoomTransform& transform,
                                          OvkZTccb* picture, int32_t renderMode, int32_t kind, OvkZBSOpacity* opacity)
{
    if (list == nullptr)
        return false;
    OvkZBSRenderingResultElement* e = new (std::nothrow)
        OvkZBSRenderingResultElement(rect, transform, picture, renderMode, kind, opacity);
    if (e == nullptr)
        return false;
    list->AddTail(e);
    return true;
}

bool OvkZBSRenderingResultElement::AddEntry(const OvkZZoomTransform& transform, OvkZTccb* picture, int32_t renderMode,
                                            int32_t kind, OvkZBSOpacity* opacity)
{
    // When the arrays are full nothing is written, so the entries already there stay intact.
    if (m_count >= kMaxEntries)
        return false;
    m_transforms[m_count] = transform;
    m_pictures[m_count] = picture;
    m_renderModes[m_count] = renderMode;
    m_kinds[m_count] = kind;
    m_opacities[m_count] = opacity;
    ++m_count;
    return true;
}

// ---------------------------------------------------------------- base

OvkZBSBase::OvkZBSBase()
    : m_CreateNo(ovkzbs_base::g_createCounter.fetch_add(1)), m_layerInfo(new (std::nothrow) OvkZImageFileIOLayerInfo())
{ }

// The copy gets its own name, appendix and layer information, but shares the buffer set through a
// new reference. The owner list and the render and update marks are not taken over from the
// source. NewCreateNo gives the copy a number of its own where one is needed.
OvkZBSBase::OvkZBSBase(const OvkZBSBase& other)
    : OvkZListElement(), OvkZObjContents(), m_CreateNo(other.m_CreateNo), m_ownerTag(other.m_ownerTag),
      m_name(ovkzbs_base::CopyName(other.m_name)), m_opacity(other.m_opacity), m_renderMode(other.m_renderMode),
      m_trackingRenderMode(other.m_trackingRenderMode), m_factor(other.m_factor),
      m_trackingFactor(other.m_trackingFactor), m_limit(other.m_limit), m_trackingLimit(other.m_trackingLimit),
      m_auxSize(other.m_auxSize), m_trackingAuxSize(other.m_trackingAuxSize),
      m_appendix(other.m_appendix != nullptr ? other.m_appendix->Clone() : nullptr),
      m_layerInfoKind(other.m_layerInfoKind),
      m_layerInfo(other.m_layerInfo != nullptr ? other.m_layerInfo->Clone() : nullptr), m_placement(other.m_placement),
      m_visible(other.m_visible), m_transparent(other.m_transparent)
{
    if (other.m_sharedBuffers != nullptr)
        m_sharedBuffers = other.m_sharedBuffers->AddRef();
}

OvkZBSBase::~OvkZBSBase()
{
    delete[] m_name;
    delete m_appendix;
    delete m_layerInfo;
    SetSharedBuffers(nullptr);
}

OvkZBSBase* OvkZBSBase::GetNextObject() const
{
    int i = GetIndexInLayer();
    if (i < 0)
        return nullptr;
    return static_cast<OvkZBSBase*>(m_ownerList->GetAt(i + 1));
}

OvkZBSBase* OvkZBSBase::GetPrevObject() const
{
    int i = GetIndexInLayer();
    if (i < 1)
        return nullptr;
    return static_cast<OvkZBSBase*>(m_ownerList->GetAt(i - 1));
}

// Counts from the list head, 0 being the bottom object; -1 means no list, or not found in it. Each
// call walks the list, so stepping through n objects with GetPrevObject costs on the order of n
// squared steps.
int OvkZBSBase::GetIndexInLayer() const
{
    if (m_ownerList == nullptr)
        return -1;
    int i = 0;
    for (const OvkZListElement* e = m_ownerList->GetHead(); e != nullptr && e != m_ownerList->End();
         e = e->GetNext(), ++i) {
        if (e == static_cast<const OvkZListElement*>(this))
            return i;
    }
    return -1;
}

void OvkZBSBase::SetName(const char* name)
{
    using namespace ovkzbs_base;
    // The copy is made before the old buffer goes, so name may point into m_name itself.
    char* copy = CopyName(name);
    delete[] m_name;
    m_name = copy;
}

// A derived type needs its own override, since this one builds a plain OvkZBSBase and drops
// whatever the derived type adds.
OvkZBSBase* OvkZBSBase::Clone() const
{
    return new (std::nothrow) OvkZBSBase(*this);
}

// Takes the view out of a placement before storing it; GetPlacement puts it back. With t at scale
// 4 and origin 30, and a view at scale 2 and origin 10, the stored scale is 4 / 2 = 2 and the
// origin (30 - 10) / 2 = 10. GetPlacement then gives 2 * 2 = 4 and 10 * 2 + 10 = 30.
void OvkZBSBase::SetPlacement(const OvkZZoomTransform& t, const OvkZAreaScale* view)
{
    using namespace ovkzbs_base;
    if (view == nullptr) {
        MakeTransform(&m_placement, t.scale, t.originX, t.originY);
        return;
    }
    // The negated test catches NaN as well as zero and negative scales, ahead of the divisions
    // below.
    if (!(view->scale > 0.0)) {
        SetIdentity(&m_placement);
        return;
    }
    MakeTransform(&m_placement, t.scale / view->scale, (t.originX - view->originX) / view->scale,
                  (t.originY - view->originY) / view->scale);
}

void OvkZBSBase::GetPlacement(OvkZZoomTransform* out, const OvkZAreaScale* view) const
{
    if (out == nullptr)
        return;
    if (view == nullptr) {
        *out = m_placement;
        return;
    }
    ovkzbs_base::MakeTransform(out, m_placement.scale * view->scale, m_placement.originX * view->scale + view->originX,
                               m_placement.originY * view->scale + view->originY);
}

void OvkZBSBase::GetRect(OvkZRect* out, const OvkZAreaScale* /*view*/) const
{
    if (out != nullptr)
        *out = OvkZRect();
}

OvkZResult OvkZBSBase::Optimize(OvkZBSBase* /*other*/, int /*flag*/, OvkZTccbElementSaveTable* /*table*/)
{
    return kOvkOk;
}

// An object that hides what is below takes its rectangle out of the list
// (the base's rectangle is empty).
OvkZResult OvkZBSBase::SubtractCovered(OvkZRectList* list, const OvkZAreaScale* view)
{
    if (list != nullptr && !IsTransparent()) {
        OvkZRect r;
        GetRect(&r, view);
        if (!r.IsEmpty())
            list->SubtractRect(r);
    }
    OvkZBSBase* above = GetNextObject();
    return above != nullptr ? above->SubtractCovered(list, view) : kOvkOk;
}

OvkZResult OvkZBSBase::HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                               const OvkZAreaScale* view, const OvkZRect* margin)
{
    // With no area left to test the walk ends early. The base does not record itself; it just
    // passes the test down.
    if (list == nullptr || list->IsEmpty())
        return kOvkOk;
    OvkZBSBase* below = GetPrevObject();
    return below != nullptr ? below->HitTest(indices, count, list, alphaTest, view, margin) : kOvkOk;
}

// Render (result list, area, view, render mode): 1000 stands for the
// object's own mode (normal, or tracking while a tracking render runs on an
// object that is not pinned). An object with another below it hands the
// whole call down unchanged, so the call ends in the bottom object, which
// appends one result of its own: the area with the identity transform and
// no picture.
OvkZResult OvkZBSBase::ReportHit(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                                 const OvkZAreaScale* view, const OvkZRect* margin, const OvkZRect* hidden)
{
    // The count is also the next free place in indices, so the caller must size the array for each
    // object that can report itself.
    if (indices != nullptr && count != nullptr)
        indices[(*count)++] = GetIndexInLayer();
    OvkZBSBase* below = GetPrevObject();
    if (below == nullptr)
        return kOvkOk;
    // The hidden area goes out before the call moves down, so that lower objects are not hit where
    // this one covers them. If that empties the list, the base HitTest stops there.
    if (hidden != nullptr)
        list->SubtractRect(*hidden);
    return below->HitTest(indices, count, list, alphaTest, view, margin);
}

OvkZResult OvkZBSBase::Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode)
{
    int32_t mode = renderMode;
    if (mode == kOwnRenderMode)
        mode = IsTracking() ? m_trackingRenderMode : m_renderMode;
    OvkZBSBase* below = GetPrevObject();
    // The argument goes down, not the resolved mode: with kOwnRenderMode the bottom object then
    // picks from its own settings, not from those of the object where the call began.
    if (below != nullptr)
        return below->Render(results, area, view, renderMode);
    if (!OvkZBSRenderingResultElement::Append(results, area, OvkZZoomTransform(), nullptr, mode, GetKind(),
                                              GetOpacity()))
        return kOvkErrNoMemory;
    return kOvkOk;
}

OvkZResult OvkZBSBase::BeginRender(uint8_t tracking)
{
    // Renders do not nest on one object. The mark is set before the call goes down, so a refusal
    // lower down leaves the objects above marked until EndRender.
    if (m_rendering != 0)
        return kOvkFailed;
    m_trackingMode = tracking;
    m_rendering = 1;
    OvkZBSBase* below = GetPrevObject();
    return below != nullptr ? below->BeginRender(tracking) : kOvkOk;
}

// Clears the marks whatever their state. It must start no lower than BeginRender did, or the
// objects above stay marked and refuse the next render.
OvkZResult OvkZBSBase::EndRender()
{
    m_trackingMode = 0;
    m_rendering = 0;
    OvkZBSBase* below = GetPrevObject();
    return below != nullptr ? below->EndRender() : kOvkOk;
}

// The new reference is taken before the old one goes, so that handing an
// object the set it already holds never frees the set under it.
OvkZResult OvkZBSBase::SetSharedBuffers(OvkZTccbAppendix* buffers)
{
    OvkZTccbAppendix* old = m_sharedBuffers;
    m_sharedBuffers = buffers != nullptr ? buffers->AddRef() : nullptr;
    if (old != nullptr)
        old->Release();
    return kOvkOk;
}

OvkZRectW OvkZBSBase::GetSourceRectW() const
{
    OvkZRect r = GetSourceRect();
    return OvkZRectW(r.left, r.top, r.right, r.bottom);
}

// Each edge becomes edge * scale + origin: a right edge of 100 at scale 0.5 with origin 20 lands
// on 70.
void OvkZBSBase::GetRectW(OvkZRectW* out, const OvkZAreaScale* view) const
{
    if (out == nullptr)
        return;
    OvkZZoomTransform t;
    GetPlacement(&t, view);
    OvkZRectW r = GetSourceRectW();
    *out = OvkZRectW(r.left * t.scale + t.originX, r.top * t.scale + t.originY, r.right * t.scale + t.originX,
                     r.bottom * t.scale + t.originY);
}

int16_t OvkZBSBase::EndUpdate()
{
    // Update runs while m_updating is still set; the mark falls afterwards.
    int16_t result = Update();
    m_updating = 0;
    return result;
}

OvkZResult OvkZBSBase::SetPosition(const OvkZPointW& position)
{
    if (!(m_placement.scale > 0.0))
        return kOvkErrBadArgument;
    return m_placement.SetScaleW(m_placement.scale, position.x, position.y);
}

// The origin is kept, so the object grows or shrinks from that point and not around its centre.
OvkZResult OvkZBSBase::SetScale(double scale)
{
    if (!(scale > 0.0))
        return kOvkErrBadArgument;
    return m_placement.SetScaleW(scale, m_placement.originX, m_placement.originY);
}

// Takes ownership: the destructor deletes the pointer. The one already held must not be deleted
// here, since it is stored again below. Null drops the appendix.
OvkZResult OvkZBSBase::SetAppendix(OvkZBSAppendix* appendix)
{
    if (appendix != m_appendix)
        delete m_appendix;
    m_appendix = appendix;
    return kOvkOk;
}

namespace {
namespace ovkzbs_base {

// A refused factor leaves the field as it was. Normal and tracking factors both come through here,
// so they obey one range.
OvkZResult SetCheckedFactor(double* field, double f)
{
    if (!OvkZBSBase::IsFactorInRange(f))
        return kOvkErrBadArgument;
    *field = f;
    return kOvkOk;
}

OvkZResult SetCheckedLimit(OvkZIntPair* field, int32_t w, int32_t h)
{
    if (!OvkZBSBase::IsSizeLimitInRange(w, h))
        return kOvkErrBadArgument;
    *field = OvkZIntPair(w, h);
    return kOvkOk;
}

OvkZResult GetPair(const OvkZIntPair& field, OvkZIntPair* out)
{
    if (out == nullptr)
        return kOvkErrFailed;
    *out = field;
    return kOvkOk;
}

}  // namespace ovkzbs_base
}  // namespace

// Both ends are allowed. ReadFrom applies the same range to version-2 records, so narrowing it
// would make stored records with values outside the new range fail to load.
bool OvkZBSBase::IsFactorInRange(double factor)
{
    return factor >= 0.1 && factor <= 16.0;  // false for NaN
}

// Each side is tested by itself, so 127 by 4096 is refused. ReadFrom depends on this check too.
bool OvkZBSBase::IsSizeLimitInRange(int32_t width, int32_t height)
{
    return width >= 128 && height >= 128;
}

OvkZResult OvkZBSBase::SetFactor(double factor)
{
    return ovkzbs_base::SetCheckedFactor(&m_factor, factor);
}

OvkZResult OvkZBSBase::GetSizeLimit(OvkZIntPair* out) const
{
    return ovkzbs_base::GetPair(m_limit, out);
}

OvkZResult OvkZBSBase::SetSizeLimit(int32_t width, int32_t height)
{
    return ovkzbs_base::SetCheckedLimit(&m_limit, width, height);
}

OvkZResult OvkZBSBase::GetAuxSize(OvkZIntPair* out) const
{
    return ovkzbs_base::GetPair(m_auxSize, out);
}

// Takes the pair unchecked, unlike the size limits.
OvkZResult OvkZBSBase::SetAuxSize(int32_t a, int32_t b)
{
    m_auxSize = OvkZIntPair(a, b);
    return kOvkOk;
}

OvkZResult OvkZBSBase::SetTrackingFactor(double factor)
{
    return ovkzbs_base::SetCheckedFactor(&m_trackingFactor, factor);
}

OvkZResult OvkZBSBase::GetTrackingSizeLimit(OvkZIntPair* out) const
{
    return ovkzbs_base::GetPair(m_trackingLimit, out);
}

OvkZResult OvkZBSBase::SetTrackingSizeLimit(int32_t width, int32_t height)
{
    return ovkzbs_base::SetCheckedLimit(&m_trackingLimit, width, height);
}

OvkZResult OvkZBSBase::GetTrackingAuxSize(OvkZIntPair* out) const
{
    return ovkzbs_base::GetPair(m_trackingAuxSize, out);
}

OvkZResult OvkZBSBase::SetTrackingAuxSize(int32_t a, int32_t b)
{
    m_trackingAuxSize = OvkZIntPair(a, b);
    return kOvkOk;
}

// The kind is stored in each case, but the information is replaced just for kJpegStorage with a
// non-null info; for other kinds the old information stays. The object keeps a clone, so the
// caller still owns what it passed.
OvkZResult OvkZBSBase::SetLayerInfo(int32_t kind, const OvkZImageFileIOLayerInfo* info)
{
    if (kind == kJpegStorage && info != nullptr && info != m_layerInfo) {
        OvkZImageFileIOLayerInfo* copy = info->Clone();
        delete m_layerInfo;
        m_layerInfo = copy;
    }
    m_layerInfoKind = kind;
    return kOvkOk;
}

// The caller receives a clone and must delete it. The kind is returned even when out is null.
int32_t OvkZBSBase::GetLayerInfo(OvkZImageFileIOLayerInfo** out) const
{
    if (out != nullptr)
        *out = m_layerInfo != nullptr ? m_layerInfo->Clone() : nullptr;
    return m_layerInfoKind;
}

// The rules run in this order: a set of kind 0x1001 (no tables) comes back
// as an opacity set when the value is not opaque and is rebuilt either way;
// an opacity set of an object that becomes opaque with alpha mode 0 goes
// (nothing left to blend); any other set is rebuilt.
void OvkZBSBase::SetOpacityValue(uint8_t opacity)
{
    m_opacity.SetOpacity(opacity);
    OvkZLookUpTableSet* set = m_opacity.GetSet();
    if (set == nullptr)
        return;
    // For example, a set of kind kModeNoTables given 128 becomes an opacity set and is rebuilt. A
    // later 255 with alpha mode 0 takes the second branch and goes back to kModeNoTables.
    uint32_t kind = set->GetMode();
    if (kind == OvkZBSOpacity::kModeNoTables) {
        if (opacity != 255)
            set->SetKind(OvkZBSOpacity::kModeOpacity);
        m_opacity.ApplyOpacity();
    } else if (kind == OvkZBSOpacity::kModeOpacity && opacity == 255 && m_opacity.GetOpacityKind() == 0) {
        m_opacity.SetMode(OvkZBSOpacity::kModeNoTables);
    } else {
        m_opacity.ApplyOpacity();
    }
}

void OvkZBSBase::SetOpacityTableKind(uint32_t kind)
{
    m_opacity.SetMode(kind);
}

// The atomic fetch_add hands different numbers to objects created on several threads at once.
// Copies, and records read with restoreCreateNo, can carry a number that was not drawn for them.
int32_t OvkZBSBase::NewCreateNo()
{
    using namespace ovkzbs_base;
    m_CreateNo = g_createCounter.fetch_add(1);
    return m_CreateNo;
}
