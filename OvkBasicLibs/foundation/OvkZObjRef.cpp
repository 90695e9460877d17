#include "OvkZObjRef.h"

OvkZObjRef& OvkZObjRef::operator=(const OvkZObjRef& other)
{
    if (this != &other)
        AddRef(other.m_object);
    return *this;
}

OvkZObjRef& OvkZObjRef::operator=(OvkZObjRef&& other) noexcept
{
    if (this != &other) {
        Release();
        m_object = other.m_object;
        other.m_object = nullptr;
    }
    return *this;
}

OvkZObjContents* OvkZObjRef::AddRef(OvkZObjContents* object)
{
    OvkZObjContents* previous = m_object;
    m_object = Take(object);
    Drop(previous);
    return object;
}

void OvkZObjRef::Release()
{
    OvkZObjContents* object = m_object;
    // Cleared first: Dispose may reach this holder again (an object that
    // holds a reference to itself through a member).
    m_object = nullptr;
    Drop(object);
}

OvkZObjContents* OvkZObjRef::Take(OvkZObjContents* object)
{
    return OvkZObjContents::AddRef(object);
}

bool OvkZObjRef::Drop(OvkZObjContents* object)
{
    if (object == nullptr)
        return false;
    OvkZSemaphoreLock lock(object->GetLockByte());
    if (object->m_refCount <= 0)
        return false;
    if (--object->m_refCount > 0)
        return false;
    // The last reference: the lock byte is given back before Dispose, which
    // may delete the object (an image buffer is deleted by its section).
    lock.Unlock();
    if (object->Dispose())
        delete object;
    return true;
}
