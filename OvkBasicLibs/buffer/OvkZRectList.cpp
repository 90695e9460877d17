#include "OvkZRectList.h"

#include <new>

namespace {
namespace ovkz_rect_list {

bool IsEmptyRect(const OvkZRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace ovkz_rect_list
}  // namespace

OvkZRect OvkZRect::Offset(const OvkZPoint& by) const
{
    return OvkZRect(left + by.x, top + by.y, right + by.x, bottom + by.y);
}

// The pieces come in a fixed order (top strip, left, right, bottom strip);
// callers that repaint or hit-test piece by piece depend on it.
int OvkZRect::SubtractPieces(OvkZRect out[4], const OvkZRect& a, const OvkZRect& b)
{
    const bool overlap = b.left < a.right && a.left < b.right && b.top < a.bottom && a.top < b.bottom;
    if (ovkz_rect_list::IsEmptyRect(a) || ovkz_rect_list::IsEmptyRect(b) || !overlap) {
        out[0] = a;
        return 1;
    }
    const int midTop = a.top > b.top ? a.top : b.top;
    const int midBottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    int n = 0;
    if (a.top < b.top)
        out[n++] = OvkZRect(a.left, a.top, a.right, b.top);
    if (a.left < b.left)
        out[n++] = OvkZRect(a.left, midTop, b.left, midBottom);
    if (b.right < a.right)
        out[n++] = OvkZRect(b.right, midTop, a.right, midBottom);
    if (b.bottom < a.bottom)
        out[n++] = OvkZRect(a.left, b.bottom, a.right, a.bottom);
    return n;
}

OvkZRectList::OvkZRectList(const OvkZRect& r)
{
    AddTail(r);
}

// A node that cannot be allocated is left out: the list operations have no
// error result, and a missing piece of an update region costs a repaint at
// worst.
void OvkZRectList::AddTail(const OvkZRect& r)
{
    if (OvkZRectListElement* node = new (std::nothrow) OvkZRectListElement(r))
        OvkZList::AddTail(node);
}

OvkZRect OvkZRectList::GetAt(int index)
{
    const OvkZListElement* node = OvkZList::GetAt(index);
    return node ? static_cast<const OvkZRectListElement*>(node)->GetRect() : OvkZRect();
}

OvkZRect OvkZRectList::RemoveHead()
{
    OvkZListElement* node = OvkZList::RemoveHead();
    if (!node)
        return OvkZRect();
    const OvkZRect r = static_cast<OvkZRectListElement*>(node)->GetRect();
    delete node;
    return r;
}

void OvkZRectList::AddList(OvkZRectList& other)
{
    if (&other == this)
        return;
    while (OvkZListElement* node = other.OvkZList::RemoveHead())
        OvkZList::AddTail(node);
}

void OvkZRectList::AppendPieces(OvkZRectListElement* node, const OvkZRect* pieces, int count)
{
    if (count == 0) {
        delete node;
        return;
    }
    if (node) {
        node->SetRect(pieces[0]);
        OvkZList::AddTail(node);
    } else {
        AddTail(pieces[0]);
    }
    for (int i = 1; i < count; ++i)
        AddTail(pieces[i]);
}

// One pass: as many times as the list held rectangles at the start, the head
// goes and its pieces join the tail, so survivors keep their order.
void OvkZRectList::SubtractRect(const OvkZRect& r)
{
    for (int n = GetCount(); n > 0; --n) {
        OvkZRectListElement* node = static_cast<OvkZRectListElement*>(OvkZList::RemoveHead());
        OvkZRect pieces[4];
        const int count = OvkZRect::SubtractPieces(pieces, node->GetRect(), r);
        AppendPieces(node, pieces, count);
    }
}

void OvkZRectList::Subtract(const OvkZRectList& other)
{
    if (&other == this) {
        RemoveAll();
        return;
    }
    for (const OvkZListElement* e = other.GetHead(); e && e != other.End(); e = e->GetNext())
        SubtractRect(static_cast<const OvkZRectListElement*>(e)->GetRect());
}

void OvkZRectList::Include(const OvkZRect& r)
{
    OvkZRectList fresh(r);
    fresh.Subtract(*this);
    AddList(fresh);
}
