/*
 * Keeps elements in a closed ring around a sentinel that stands for both ends, so linking and
 * unlinking need no special case for an empty list. Beside the ring go a count and one remembered
 * index with its element, which GetAt may start from; a change at or before that place must shift
 * the pair or forget it. Elements are linked in, not copied. The string list wraps texts in
 * elements it creates and deletes them with itself.
 */
#include "OvkZList.h"

#include "OvkZObject.h"

// ---------------------------------------------------------------- elements

OvkZListElement* OvkZListElement::GetNext(int n) const
{
    // A count of 0 or less gives this element. Nothing stops the walk at the end of a list: it
    // goes on through the sentinel.
    const OvkZListElement* e = this;
    for (int i = 0; i < n; ++i)
        e = e->m_next;
    return const_cast<OvkZListElement*>(e);
}

OvkZListElement* OvkZListElement::GetPrev(int n) const
{
    const OvkZListElement* e = this;
    for (int i = 0; i < n; ++i)
        e = e->m_prev;
    return const_cast<OvkZListElement*>(e);
}

// The element must already be a closed ring, a single one pointing to itself, because its m_prev
// is taken as the tail. Ring A, B put after X with Y next gives X, A, B, Y.
OvkZListElement* OvkZListElement::InsertAfter(OvkZListElement* element)
{
    OvkZListElement* head = element;
    OvkZListElement* tail = element->m_prev;  // a ring of several goes in whole
    OvkZListElement* next = m_next;
    m_next = head;
    head->m_prev = this;
    tail->m_next = next;
    next->m_prev = tail;
    return element;
}

OvkZListElement* OvkZListElement::Unlink(OvkZListElement* last)
{
    if (last == nullptr)
        last = this;
    OvkZListElement* before = m_prev;
    OvkZListElement* after = last->m_next;
    before->m_next = after;
    after->m_prev = before;
    // Closes the removed run into a ring of its own, the shape InsertAfter needs to link it in
    // again.
    m_prev = last;
    last->m_next = this;
    return last;
}

// ---------------------------------------------------------------- list

OvkZList::OvkZList() { }

OvkZList::~OvkZList()
{
    // Elements still linked are not deleted; an owner that wants them freed calls DeleteAll first,
    // as the string list does.
    m_sentinel.m_next = &m_sentinel;
    m_sentinel.m_prev = &m_sentinel;
}

// The remembered position makes a scan over ascending or descending indexes
// cost one step per call.
OvkZListElement* OvkZList::GetAt(int index)
{
    const int n = m_count;
    if (index < 0 || index >= n)
        return nullptr;
    const int half = n / 2;
    OvkZListElement* start;
    bool forward;
    int steps;
    if (m_cacheIndex < 0) {
        start = &m_sentinel;
        forward = index < half;
        // The sentinel lies one step outside either end: with 10 elements, index 2 takes 3 steps
        // forward and index 7 takes 3 steps back.
        steps = forward ? index + 1 : n - index;
    } else {
        const int c = m_cacheIndex;
        if (c == index)
            return m_cacheElement;
        if (index < half) {
            start = m_sentinel.m_next;
            forward = true;
            steps = index;
        } else {
            start = m_sentinel.m_prev;
            forward = false;
            steps = n - 1 - index;
        }
        // An end element is answered without moving the remembered position.
        if (steps == 0)
            return start;
        // Passing an end costs one extra step for the sentinel: with n 10, from 8 forward to 1 is
        // 10 - 8 + 1 + 1 = 4.
        const int ahead = c < index ? index - c : n - c + index + 1;
        if (ahead < steps) {
            start = m_cacheElement;
            forward = true;
            steps = ahead;
        }
        const int back = c > index ? c - index : c - index + n + 1;
        if (back < steps) {
            start = m_cacheElement;
            forward = false;
            steps = back;
        }
    }
    OvkZListElement* e = start;
    for (int i = 0; i < steps; ++i)
        e = forward ? e->m_next : e->m_prev;
    m_cacheIndex = index;
    m_cacheElement = e;
    return e;
}

int OvkZList::AddHead(OvkZListElement* element)
{
    m_sentinel.InsertAfter(element);
    ++m_count;
    if (m_cacheIndex >= 0)
        ++m_cacheIndex;
    return m_cacheIndex;
}

void OvkZList::AddTail(OvkZListElement* element)
{
    m_sentinel.m_prev->InsertAfter(element);
    ++m_count;
}

OvkZResult OvkZList::InsertAt(OvkZListElement* element, int position)
{
    if (position < 0 || position > m_count)
        return kOvkErrListPosition;
    OvkZListElement* before = position == 0 ? &m_sentinel : GetAt(position - 1);
    before->InsertAfter(element);
    ++m_count;
    // GetAt may have answered from an end and left the remembered position further on: 4 becomes 5
    // after an insert at 1.
    if (m_cacheIndex >= position)
        ++m_cacheIndex;
    return kOvkOk;
}

OvkZListElement* OvkZList::RemoveHead()
{
    if (m_count == 0)
        return nullptr;
    OvkZListElement* e = m_sentinel.m_next;
    e->Unlink();
    --m_count;
    // At index 0 the remembered element is the one just removed, so it must be forgotten, not
    // shifted.
    if (m_cacheIndex > 0)
        --m_cacheIndex;
    else
        ForgetPosition();
    return e;
}

OvkZListElement* OvkZList::RemoveTail()
{
    if (m_count == 0)
        return nullptr;
    OvkZListElement* e = m_sentinel.m_prev;
    e->Unlink();
    --m_count;
    // The count is already lowered, so an index equal to it was the removed tail.
    if (m_cacheIndex >= m_count)
        ForgetPosition();
    return e;
}

OvkZListElement* OvkZList::RemoveAt(int index)
{
    OvkZListElement* e = GetAt(index);
    if (e == nullptr)
        return nullptr;
    // GetAt remembered index; the element before it (if any) is the nearest
    // position that stays valid.
    OvkZListElement* before = e->m_prev;
    e->Unlink();
    --m_count;
    if (index > 0) {
        m_cacheIndex = index - 1;
        m_cacheElement = before;
    } else {
        ForgetPosition();
    }
    return e;
}

void OvkZList::Remove(OvkZListElement* element)
{
    // The element must belong to this list, as this list's count goes down.
    if (element == nullptr || element == &m_sentinel || element->IsAlone())
        return;
    element->Unlink();
    --m_count;
    // The element's index is not known here, so the remembered one cannot be corrected.
    ForgetPosition();
}

void OvkZList::DeleteAll()
{
    for (int i = m_count; i > 0; --i)
        delete RemoveHead();
    m_count = 0;
    m_sentinel.m_next = &m_sentinel;
    m_sentinel.m_prev = &m_sentinel;
    ForgetPosition();
}

int OvkZSafeList::GetCount()
{
    OvkZSemaphoreLock lock(&m_lock);
    return m_count;
}

// ---------------------------------------------------------------- strings

OvkZStringList::OvkZStringList(const OvkZStringList& other)
{
    const OvkZListElement* end = other.m_list.End();
    for (const OvkZListElement* e = other.m_list.GetHead(); e != nullptr && e != end; e = e->GetNext())
        AddTail(static_cast<const OvkZStringListElement*>(e)->m_string);
}

OvkZStringList::~OvkZStringList()
{
    m_list.DeleteAll();
}

OvkZStringListElement* OvkZStringList::NewElement(const char* text)
{
    return new OvkZStringListElement(text);
}

bool OvkZStringList::AddTail(const char* text)
{
    m_list.AddTail(NewElement(text));
    return true;
}

OvkZString OvkZStringList::GetAt(int index)
{
    OvkZListElement* e = m_list.GetAt(index);
    // A caller cannot tell a bad index from a stored empty text.
    if (e == nullptr)
        return OvkZString();
    return static_cast<OvkZStringListElement*>(e)->m_string;
}
