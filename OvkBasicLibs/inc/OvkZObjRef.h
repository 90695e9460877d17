#ifndef OVKZOBJREF_H
#define OVKZOBJREF_H
// The reference holder of reference-counted objects (image buffers, engine
// images, metadata objects, raw decoders).
#include "OvkZObject.h"

// Holds one counted reference to an OvkZObjContents object, or nothing. The
// count changes under the object's own lock byte, so holders of one object
// may live on different threads. Dropping the last reference asks the
// object's Dispose and deletes it only when Dispose answers true (an image
// buffer answers false: its section deletes it). A copy takes its own
// reference; a move hands the reference over.
class OvkZObjRef {
public:
    OvkZObjRef() = default;
    // Takes a reference on object (null holds nothing).
    explicit OvkZObjRef(OvkZObjContents* object) { AddRef(object); }
    OvkZObjRef(const OvkZObjRef& other) { AddRef(other.m_object); }
    OvkZObjRef(OvkZObjRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    OvkZObjRef& operator=(const OvkZObjRef& other);
    OvkZObjRef& operator=(OvkZObjRef&& other) noexcept;
    ~OvkZObjRef() { Release(); }

    // Holds object with a new reference, dropping the one held before (a
    // reference to the same object is taken before the old one goes, so the
    // object cannot vanish in between). Answers object.
    OvkZObjContents* AddRef(OvkZObjContents* object);
    // Drops the held reference; the holder is empty afterwards.
    void Release();

    OvkZObjContents* Get() const { return m_object; }  // lends
    // The held object as the class the caller knows it to be.
    template <class T> T* GetAs() const { return static_cast<T*>(m_object); }
    bool IsEmpty() const { return m_object == nullptr; }

    // The two steps on a bare object. Take raises the count under the lock
    // byte. Drop lowers a count above 0; when it reaches 0 the lock is given
    // back first, then Dispose decides whether the object is deleted. A count
    // already at 0 is left alone: a stray release never deletes an object
    // that nobody counted. Drop answers whether the count reached 0.
    static OvkZObjContents* Take(OvkZObjContents* object);
    static bool Drop(OvkZObjContents* object);

private:
    OvkZObjContents* m_object = nullptr;  // one counted reference
};

#endif
