#ifndef OVKZSHAREDREF_H
#define OVKZSHAREDREF_H
// A counted holder of one object that several owners share (file-bound image
// elements share their filter this way): made around a copy of the object
// with a count of 1; each further owner retains it; the last release deletes
// the object and the holder.
#include <stdint.h>

// Objects a shared holder can keep: copyable through Clone, deleted through
// the virtual destructor.
class OvkZSharedObject {
public:
    virtual ~OvkZSharedObject() { }
    // A heap copy, null when memory is short.
    virtual OvkZSharedObject* Clone() const = 0;
};

// No lock: owners on different threads must not retain or release one
// holder at once.
class OvkZSharedRef {
public:
    // A holder of a copy of the object (its Clone); null when memory is short.
    static OvkZSharedRef* Create(const OvkZSharedObject& object);

    // One more owner; answers the holder.
    OvkZSharedRef* Retain()
    {
        ++m_count;
        return this;
    }
    // Drops one owner; the last deletes the object and the holder. 0, or -1
    // when the count is already below 1.
    int Release();

    OvkZSharedObject* Get() const { return m_object; }  // not owned by the caller
    int GetCount() const { return m_count; }

private:
    explicit OvkZSharedRef(OvkZSharedObject* object) : m_object(object) { }
    ~OvkZSharedRef() { delete m_object; }
    OvkZSharedRef(const OvkZSharedRef&) = delete;
    OvkZSharedRef& operator=(const OvkZSharedRef&) = delete;

    int32_t m_count = 1;
    OvkZSharedObject* m_object;  // owned
};

#endif
