/*
 * Keeps an ordered list of objects, position 0 at the bottom and the tail on top, and answers
 * questions about their rectangles, hits and coverage. Callers name an object by a position or by
 * a code such as kLast, which is resolved against m_current and the object count. InsertObject is
 * the way in: it shares data with the objects present, hands over the appendix, links the object
 * and works out what to repaint. The layer owns its objects, name, extra data and tccb, and holds
 * one reference on the appendix. Copying goes through InsertObject too and notes failures in
 * m_complete, which Clone checks.
 */
#include "OvkZLayer.h"

#include "OvkZRectList.h"
#include "OvkZScratch.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbAppendix.h"

#include <memory>
#include <new>
#include <string.h>

namespace {
namespace ovkz_layer {

// Null, an empty string and a failed allocation all give null. Otherwise the caller owns the copy
// and frees it with delete[].
char* CopyText(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy != nullptr)
        memcpy(copy, text, n);
    return copy;
}

// A rectangle whose right equals its left has no width and counts as empty, as does an inverted
// one.
bool IsNonEmpty(const OvkZRect& r)
{
    return r.right - r.left > 0 && r.bottom - r.top > 0;
}

void Unite(OvkZRect* total, bool* any, const OvkZRect& r)
{
    // The first rectangle is copied, not merged, so the initial value of total has no influence.
    // Uniting (10,10,20,20) with (5,15,12,30) gives (5,10,20,30).
    if (!*any) {
        *total = r;
        *any = true;
        return;
    }
    if (r.left < total->left)
        total->left = r.left;
    if (r.top < total->top)
        total->top = r.top;
    if (r.right > total->right)
        total->right = r.right;
    if (r.bottom > total->bottom)
        total->bottom = r.bottom;
}

}  // namespace ovkz_layer
}  // namespace

OvkZLayer::OvkZLayer(const char* name) : m_name(ovkz_layer::CopyText(name)) { }

OvkZLayer::OvkZLayer(const OvkZLayer& other)
    : OvkZListElement(), m_current(other.m_current), m_name(ovkz_layer::CopyText(other.m_name)), m_value(other.m_value),
      m_renderLevel(other.m_renderLevel)
{
    // The appendix has to be in place before the loop, because InsertObject hands m_appendix to
    // each clone.
    if (other.m_appendix != nullptr)
        m_appendix = other.m_appendix->AddRef();
    // Bottom first, each clone at its source's position, sharing data with
    // the clones already in.
    int position = 0;
    for (const OvkZListElement* e = other.m_objects.GetHead(); e != nullptr && e != other.m_objects.End();
         e = e->GetNext()) {
        std::unique_ptr<OvkZBSBase> clone(static_cast<const OvkZBSBase*>(e)->Clone());
        if (clone == nullptr) {
            m_complete = false;
            continue;
        }
        if (InsertObject(clone.get(), position, nullptr, nullptr, true, nullptr) != kOvkOk) {
            m_complete = false;  // not taken: freed here
            continue;
        }
        clone.release();  // the layer owns its objects
        // Counts only the clones that went in, so a failed one leaves no gap: if the second of
        // three fails, the third lands at position 1.
        ++position;
    }
    if (other.m_extra != nullptr) {
        m_extra = other.m_extra->Clone();
        if (m_extra == nullptr)
            m_complete = false;
    }
    if (other.m_tccb != nullptr) {
        OvkZTccbSection* section = other.m_tccb->GetSection();
        // Only the section that holds the tccb can duplicate it, so a tccb without a section makes
        // the copy incomplete.
        m_tccb = section != nullptr ? section->DuplicateTccb(other.m_tccb, -1, 0, nullptr) : nullptr;
        if (m_tccb == nullptr)
            m_complete = false;
    }
}

OvkZLayer::~OvkZLayer()
{
    while (OvkZListElement* e = m_objects.RemoveHead()) {
        OvkZBSBase* object = static_cast<OvkZBSBase*>(e);
        // The object is already off the list, so its link to the list is cleared before it is
        // deleted.
        object->SetOwnerList(nullptr);
        delete object;
    }
    delete[] m_name;
    m_name = nullptr;
    DeleteTccb();
    delete m_extra;
    m_extra = nullptr;
    // The list is empty by now, so this only gives back the layer's reference.
    SetAppendix(nullptr);
}

OvkZLayer* OvkZLayer::Clone() const
{
    std::unique_ptr<OvkZLayer> copy(new (std::nothrow) OvkZLayer(*this));
    // A partial copy is not handed out: the unique_ptr destroys it and the caller gets null.
    if (copy != nullptr && !copy->IsComplete())
        return nullptr;
    return copy.release();
}

void OvkZLayer::SetName(const char* name)
{
    // The copy is made before the old name is freed, so name may point at the layer's own text.
    char* copy = ovkz_layer::CopyText(name);
    delete[] m_name;
    m_name = copy;
}

// Differs from ResolveIndex in one case: with no current object, kAfterCurrent means position 0
// here and -1 there. Positions outside the list give -1.
int OvkZLayer::CodePosition(int code) const
{
    int position = code;
    if (code == kAfterCurrent)
        position = m_current + 1;  // the first object when there is no current one
    else if (code < 0)
        position = ResolveIndex(code);
    return position >= 0 && position < m_objects.GetCount() ? position : -1;
}

OvkZBSBase* OvkZLayer::GetObjectAt(int code)
{
    const int position = CodePosition(code);
    return position >= 0 ? static_cast<OvkZBSBase*>(m_objects.GetAt(position)) : nullptr;
}

bool OvkZLayer::SetCurrent(int position)
{
    // -1 is accepted and means that there is no current object.
    if (position < -1 || position >= m_objects.GetCount())
        return false;
    m_current = position;
    return true;
}

int OvkZLayer::ResolveIndex(int code) const
{
    const int count = m_objects.GetCount();
    int position;
    switch (code) {
    case kAfterCurrent:
        position = m_current >= 0 ? m_current + 1 : -1;
        break;
    case kLast:
        // On an empty layer this gives -1, the same value as for a position that does not exist.
        return count - 1;
    case kCurrent:
        return m_current;
    default:
        position = code;
        break;
    }
    return position >= 0 && position < count ? position : -1;
}

OvkZRect OvkZLayer::GetObjectRect(const OvkZAreaScale* view, int code)
{
    return GetObjectRectAt(view, ResolveIndex(code));
}

OvkZRect OvkZLayer::GetObjectRectAt(const OvkZAreaScale* view, int position)
{
    OvkZRect r;
    // A negative position must stop here, since GetObjectAt would read it as a code. Without an
    // object the rectangle is returned as constructed.
    OvkZBSBase* object = position >= 0 ? GetObjectAt(position) : nullptr;
    if (object != nullptr)
        object->GetRect(&r, view);
    return r;
}

OvkZRect OvkZLayer::GetTotalRect(const OvkZAreaScale* view)
{
    OvkZRect total;
    bool any = false;
    for (const OvkZListElement* e = m_objects.GetHead(); e != nullptr && e != m_objects.End(); e = e->GetNext()) {
        OvkZRect r;
        static_cast<const OvkZBSBase*>(e)->GetRect(&r, view);
        // Objects without area are left out, so they cannot stretch the total towards their own
        // corner.
        if (ovkz_layer::IsNonEmpty(r))
            ovkz_layer::Unite(&total, &any, r);
    }
    return total;
}

OvkZRect OvkZLayer::GetGroupRect(int32_t group, const OvkZAreaScale* view)
{
    OvkZRect total;
    bool any = false;
    for (const OvkZListElement* e = m_objects.GetHead(); e != nullptr && e != m_objects.End(); e = e->GetNext()) {
        const OvkZBSBase* object = static_cast<const OvkZBSBase*>(e);
        // Only objects whose owner tag equals group count; the rest works as in GetTotalRect.
        if (object->GetOwnerTag() != group)
            continue;
        OvkZRect r;
        object->GetRect(&r, view);
        if (ovkz_layer::IsNonEmpty(r))
            ovkz_layer::Unite(&total, &any, r);
    }
    return total;
}

// Ownership passes to the layer only on kOvkOk. After any other result the caller still has to
// free the object, as the copy constructor does.
OvkZResult OvkZLayer::InsertObject(OvkZBSBase* object, int code, OvkZRectList* repaint, const OvkZAreaScale* view,
                                   bool share, OvkZTccbElementSaveTable* table)
{
    if (object == nullptr)
        return kOvkErrBadArgument;
    const int count = m_objects.GetCount();
    int position;
    switch (code) {
    case kAfterCurrent:
        position = m_current >= 0 ? m_current + 1 : 0;
        break;
    case kLast:
        position = count;
        break;
    case kCurrent:
        position = m_current;
        break;
    default:
        position = code;
        break;
    }
    // position may equal count, which appends: with 3 objects, 0 to 3 are valid. kCurrent without
    // a current object is -1 and is refused here.
    if (position < 0 || position > count)
        return kOvkErrLayerPosition;

    if (share) {
        // Runs before the object is linked, so it is not compared with itself.
        for (OvkZListElement* e = m_objects.GetHead(); e != nullptr && e != m_objects.End(); e = e->GetNext()) {
            OvkZResult r = object->Optimize(static_cast<OvkZBSBase*>(e), 0, table);
            if (r != kOvkOk)
                return r;
        }
    }

    OvkZResult r = object->SetSharedBuffers(m_appendix);
    // Only the low 16 bits of the result decide whether the call failed.
    if (static_cast<int16_t>(r) != kOvkOk)
        return r;
    object->SetOwnerList(&m_objects);
    r = m_objects.InsertAt(object, position);
    if (r != kOvkOk) {
        object->SetOwnerList(nullptr);
        return r;
    }

    // Starts from the full rectangle of the new object, takes away what lies covered above it, and
    // moves the remaining pieces to the caller's list.
    if (repaint != nullptr) {
        OvkZRect rect;
        object->GetRect(&rect, view);
        OvkZRectList visible(rect);
        if (ClipAbove(&visible, position, view) == kOvkOk) {
            while (!visible.IsEmpty())
                repaint->AddTail(visible.RemoveHead());
        }
    }
    return kOvkOk;
}

// The new appendix gains its reference before the old one loses its own, so
// that setting the appendix the layer already holds never frees it.
OvkZResult OvkZLayer::SetAppendix(OvkZTccbAppendix* appendix)
{
    OvkZTccbAppendix* old = m_appendix;
    m_appendix = appendix != nullptr ? appendix->AddRef() : nullptr;
    if (old != nullptr)
        old->Release();
    for (OvkZListElement* e = m_objects.GetHead(); e != nullptr && e != m_objects.End(); e = e->GetNext()) {
        OvkZResult r = static_cast<OvkZBSBase*>(e)->SetSharedBuffers(m_appendix);
        // The walk stops at the first failure, with the new appendix already held by the layer and
        // given to the objects before this one.
        if (static_cast<int16_t>(r) != kOvkOk)
            return r;
    }
    return kOvkOk;
}

template <class Pred>
bool OvkZLayer::AnyHit(OvkZRectList* list, int value, int code, const OvkZAreaScale* view, Pred pred)
{
    const int count = m_objects.GetCount();
    if (count < 1)
        return false;
    const int resolved = ResolveIndex(code);
    // One entry per object; the loop below also stops at count, so it stays inside this array even
    // if n comes back larger.
    int32_t* hits = static_cast<int32_t*>(OvkZScratchAlloc(sizeof(int32_t) * static_cast<size_t>(count)));
    if (hits == nullptr)
        return false;
    int n = 0;
    OvkZBSBase* top = static_cast<OvkZBSBase*>(m_objects.GetTail());
    (void)top->HitTest(hits, &n, list, value, view, nullptr);
    bool any = false;
    for (int i = 0; i < n && i < count && !any; ++i)
        any = pred(hits[i], resolved);
    OvkZScratchFree(hits);
    return any;
}

bool OvkZLayer::IsHitByOther(OvkZRectList* list, int value, int code, const OvkZAreaScale* view)
{
    // A code that does not resolve gives -1, and then a hit at any position from 0 up counts, here
    // and in IsHitAbove.
    return AnyHit(list, value, code, view, [](int hit, int resolved) { return hit != resolved; });
}

bool OvkZLayer::IsHitAbove(OvkZRectList* list, int value, int code, const OvkZAreaScale* view)
{
    // A higher position lies nearer the top. With hits 1 and 4 and a resolved position of 4 this
    // is false, while IsHitByOther is true because of hit 1.
    return AnyHit(list, value, code, view, [](int hit, int resolved) { return hit > resolved; });
}

OvkZResult OvkZLayer::ClipAbove(OvkZRectList* list, int position, const OvkZAreaScale* view)
{
    // The test keeps a negative position from reaching GetObjectAt as a code. For the top object
    // there is nothing above, and the list stays as it is.
    OvkZBSBase* above = position + 1 >= 1 ? GetObjectAt(position + 1) : nullptr;
    if (above == nullptr)
        return kOvkOk;
    return above->SubtractCovered(list, view);
}

OvkZResult OvkZLayer::OccludeAfter(int code, OvkZRectList* list, const OvkZAreaScale* view)
{
    const int position = CodePosition(code);
    if (position < 0)
        return kOvkErrLayerPosition;
    return ClipAbove(list, position, view);
}

void OvkZLayer::SetExtra(OvkZLayerExtra* extra)
{
    // The layer takes ownership of extra. Setting the pointer it already holds must not delete it.
    if (extra != m_extra)
        delete m_extra;
    m_extra = extra;
}

void OvkZLayer::SetTccb(OvkZTccb* buffer)
{
    if (buffer != m_tccb)
        DeleteTccb();
    m_tccb = buffer;
}

void OvkZLayer::DeleteTccb()
{
    if (m_tccb == nullptr)
        return;
    // The tccb is deleted through its section, not with delete.
    OvkZTccbSection* section = m_tccb->GetSection();
    if (section != nullptr)
        (void)section->DeleteTccb(m_tccb);
    m_tccb = nullptr;
}
