#include "OvkZBSBase.h"

#include "OvkZRectList.h"
#include "OvkZTccbAppendix.h"

#include <atomic>
#include <new>
#include <string.h>

namespace {

// Creation numbers: one process-wide counter; copies keep their source's.
std::atomic<int32_t> g_createCounter{0};

// Name buffers hold the text and 100 spare bytes.
const size_t kNameSpare = 100;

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

// A transform of the given scale and offsets with its fixed-point fields; the
// identity when the scale is not positive.
void MakeTransform(OvkZZoomTransform* t, double scale, double x, double y)
{
    if (t->SetScaleW(scale, x, y) != kOvkOk)
        SetIdentity(t);
}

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

OvkZBSBase::OvkZBSBase() : m_CreateNo(g_createCounter.fetch_add(1)) { }

OvkZBSBase::OvkZBSBase(const OvkZBSBase& other)
    : OvkZListElement(), OvkZObjContents(), m_CreateNo(other.m_CreateNo), m_ownerTag(other.m_ownerTag),
      m_name(CopyName(other.m_name)), m_opacity(other.m_opacity), m_renderMode(other.m_renderMode),
      m_trackingRenderMode(other.m_trackingRenderMode), m_placement(other.m_placement), m_visible(other.m_visible),
      m_transparent(other.m_transparent)
{
    if (other.m_sharedBuffers != nullptr)
        m_sharedBuffers = other.m_sharedBuffers->AddRef();
}

OvkZBSBase::~OvkZBSBase()
{
    delete[] m_name;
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
    char* copy = CopyName(name);
    delete[] m_name;
    m_name = copy;
}

OvkZBSBase* OvkZBSBase::Clone() const
{
    return new (std::nothrow) OvkZBSBase(*this);
}

void OvkZBSBase::SetPlacement(const OvkZZoomTransform& t, const OvkZAreaScale* view)
{
    if (view == nullptr) {
        MakeTransform(&m_placement, t.scale, t.originX, t.originY);
        return;
    }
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
    MakeTransform(out, m_placement.scale * view->scale, m_placement.originX * view->scale + view->originX,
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

OvkZResult OvkZBSBase::SubtractCovered(OvkZRectList* list, const OvkZAreaScale* view)
{
    OvkZBSBase* above = GetNextObject();
    return above != nullptr ? above->SubtractCovered(list, view) : kOvkOk;
}

OvkZResult OvkZBSBase::HitTest(int32_t* indices, int* count, OvkZRectList* list, int alphaTest,
                               const OvkZAreaScale* view, const OvkZRect* margin)
{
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
OvkZResult OvkZBSBase::Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode)
{
    int32_t mode = renderMode;
    if (mode == kOwnRenderMode)
        mode = IsTracking() ? m_trackingRenderMode : m_renderMode;
    OvkZBSBase* below = GetPrevObject();
    if (below != nullptr)
        return below->Render(results, area, view, renderMode);
    if (!OvkZBSRenderingResultElement::Append(results, area, OvkZZoomTransform(), nullptr, mode, GetKind(),
                                              GetOpacity()))
        return kOvkErrNoMemory;
    return kOvkOk;
}

OvkZResult OvkZBSBase::BeginRender(uint8_t tracking)
{
    if (m_rendering != 0)
        return kOvkFailed;
    m_trackingMode = tracking;
    m_rendering = 1;
    OvkZBSBase* below = GetPrevObject();
    return below != nullptr ? below->BeginRender(tracking) : kOvkOk;
}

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

int32_t OvkZBSBase::NewCreateNo()
{
    m_CreateNo = g_createCounter.fetch_add(1);
    return m_CreateNo;
}
