/*
 * Keeps an array of untyped pointers as a linked list, wrapping each pointer in a heap node of its
 * own. The list owns the nodes, and removal deletes them. Additions report a failed allocation as
 * -1 instead of throwing.
 */
#include "OvkZPtrArray.h"

#include <memory>
#include <new>

OvkZPtrArray::~OvkZPtrArray()
{
    RemoveAll();
}

void OvkZPtrArray::RemoveAll()
{
    m_list.DeleteAll();
}

int OvkZPtrArray::CopyFrom(const OvkZPtrArray& other)
{
    // Copying from itself must stop here, since RemoveAll would empty the source.
    if (&other == this)
        return GetCount();
    RemoveAll();
    const OvkZListElement* end = other.m_list.End();
    for (const OvkZListElement* e = other.m_list.GetHead(); e && e != end; e = e->GetNext())
        if (Add(static_cast<const OvkZArrayElement*>(e)->m_pointer) < 0)
            break;
    // Falls short of the source's count if an allocation failed midway.
    return GetCount();
}

void* OvkZPtrArray::GetAt(int index)
{
    OvkZListElement* e = m_list.GetAt(index);
    return e ? static_cast<OvkZArrayElement*>(e)->m_pointer : nullptr;
}

void OvkZPtrArray::SetAt(int index, void* pointer)
{
    OvkZListElement* e = m_list.GetAt(index);
    if (e)
        static_cast<OvkZArrayElement*>(e)->m_pointer = pointer;
}

int OvkZPtrArray::Add(void* pointer)
{
    OvkZArrayElement* e = new (std::nothrow) OvkZArrayElement(pointer);
    if (!e)
        return -1;
    int index = GetCount();
    m_list.AddTail(e);
    return index;
}

int OvkZPtrArray::InsertAt(int index, void* pointer, int repeat)
{
    if (index < 0 || index > GetCount())
        return -1;
    // Each repetition is a node of its own: one node linked twice would tie
    // the list into a knot.
    for (int i = 0; i < repeat; ++i) {
        std::unique_ptr<OvkZArrayElement> e(new (std::nothrow) OvkZArrayElement(pointer));
        if (!e)
            return -1;
        // Offsetting by i keeps the copies adjacent: inserting B twice at 1 into A, C fills
        // positions 1 and 2, giving A, B, B, C. A failure leaves earlier copies in place.
        if (m_list.InsertAt(e.get(), index + i) != kOvkOk)
            return -1;
        e.release();  // the list owns its nodes
    }
    return index;
}

void OvkZPtrArray::RemoveAt(int index)
{
    delete m_list.RemoveAt(index);
}
