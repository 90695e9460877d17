#include "OvkZSharedRef.h"

#include <new>

OvkZSharedRef* OvkZSharedRef::Create(const OvkZSharedObject& object)
{
    OvkZSharedObject* copy = object.Clone();
    if (copy == nullptr)
        return nullptr;
    OvkZSharedRef* ref = new (std::nothrow) OvkZSharedRef(copy);
    if (ref == nullptr)
        delete copy;
    return ref;
}

int OvkZSharedRef::Release()
{
    if (m_count < 1)
        return -1;
    if (--m_count == 0)
        delete this;
    return 0;
}
