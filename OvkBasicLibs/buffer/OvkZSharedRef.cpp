/*
 * Clones an object into a counted holder, which deletes itself once Release brings the count to
 * zero.
 */
#include "OvkZSharedRef.h"

#include <memory>
#include <new>

OvkZSharedRef* OvkZSharedRef::Create(const OvkZSharedObject& object)
{
    std::unique_ptr<OvkZSharedObject> copy(object.Clone());
    if (copy == nullptr)
        return nullptr;
    // If this allocation fails, the unique_ptr still owns the clone and deletes it on return.
    OvkZSharedRef* ref = new (std::nothrow) OvkZSharedRef(copy.get());
    if (ref != nullptr)
        copy.release();  // the holder owns the object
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
