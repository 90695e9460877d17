#ifndef OVKZOBJECT_H
#define OVKZOBJECT_H
// Base objects of the imaging library: the one-byte spin lock, the owning
// pointer holder, the reference-counted contents root, the tagged object root,
// the typed buffer with its owned flag and linked pointer slot, and the
// non-throwing resize of standard containers.

#include <new>
#include <stdlib.h>
#include <string.h>
#include <type_traits>

#include "OvkZError.h"

// ---------------------------------------------------------------- spin lock

// One lock byte (0 free, 1 held). Acquiring exchanges 1 into the byte,
// spinning and yielding a while before it sleeps a millisecond between tries; there is no owner, no fairness and no
// re-entry: a thread that holds the byte must not take it again.
class OvkZSemaphore {
public:
    OvkZSemaphore() { }
    OvkZSemaphore(const OvkZSemaphore&) { }  // a copy starts unlocked
    OvkZSemaphore& operator=(const OvkZSemaphore&) { return *this; }

    void Lock() { LockByte(&m_lock); }
    void Unlock() { UnlockByte(&m_lock); }
    char* GetLockByte() { return &m_lock; }

    // The same on a lock byte embedded as a plain field elsewhere.
    static void LockByte(char* byte);
    static bool TryLockByte(char* byte);
    static void UnlockByte(char* byte);
    // One pause of a wait that has tried tries times already: a spin at first,
    // then a yield of the time slice, then a sleep of a millisecond.
    static void Backoff(int tries);

protected:
    char m_lock = 0;
};

// Scoped form: takes the byte (null: no locking) and gives it back at the
// end of the scope if it still holds it. Unlock gives it back early and Lock
// takes it again (as std::unique_lock does), so that a function can drop the
// lock around a call and every exit still releases through the guard.
class OvkZSemaphoreLock {
public:
    explicit OvkZSemaphoreLock(char* byte) : m_byte(byte) { Lock(); }
    explicit OvkZSemaphoreLock(OvkZSemaphore& semaphore) : OvkZSemaphoreLock(semaphore.GetLockByte()) { }
    ~OvkZSemaphoreLock() { Unlock(); }
    OvkZSemaphoreLock(const OvkZSemaphoreLock&) = delete;
    OvkZSemaphoreLock& operator=(const OvkZSemaphoreLock&) = delete;

    // Takes the byte again after Unlock; nothing when it is held already.
    void Lock()
    {
        if (m_byte != nullptr && !m_held) {
            OvkZSemaphore::LockByte(m_byte);
            m_held = true;
        }
    }
    // Gives the byte back; nothing when it is not held.
    void Unlock()
    {
        if (m_held) {
            OvkZSemaphore::UnlockByte(m_byte);
            m_held = false;
        }
    }
    bool IsHeld() const { return m_held; }

private:
    char* m_byte;  // not owned
    bool m_held = false;
};

// ---------------------------------------------------------------- holders

// Holds a pointer and deletes it when it owns it (owned when given non-null).
template <class T> class OvkZOwnedPtr {
public:
    explicit OvkZOwnedPtr(T* p = nullptr) : m_ptr(p), m_owned(p != nullptr) { }
    ~OvkZOwnedPtr() { Free(); }
    OvkZOwnedPtr(const OvkZOwnedPtr&) = delete;
    OvkZOwnedPtr& operator=(const OvkZOwnedPtr&) = delete;

    void Reset(T* p)
    {
        if (m_owned && p != m_ptr)
            delete m_ptr;
        m_ptr = p;
        m_owned = p != nullptr;
    }
    void Free()
    {
        if (m_owned) {
            delete m_ptr;
            m_ptr = nullptr;
            m_owned = false;
        }
    }
    // Gives the object away: the holder forgets it without deleting.
    T* Detach()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        m_owned = false;
        return p;
    }
    T* Get() const { return m_ptr; }  // lends
    T* operator->() const { return m_ptr; }
    bool IsOwned() const { return m_owned; }

private:
    T* m_ptr;
    bool m_owned;
};

// ---------------------------------------------------------------- roots

// Root of reference-counted, serialisable objects. Reference holders change
// the count under the object's lock byte; when the last reference goes,
// Dispose decides: true lets the holder delete the object, false means the
// object took care of itself.
class OvkZObjContents {
public:
    OvkZObjContents() { }
    OvkZObjContents(const OvkZObjContents&) { }  // a copy has no references
    OvkZObjContents& operator=(const OvkZObjContents&) { return *this; }

    virtual bool Dispose() { return true; }
    virtual ~OvkZObjContents() { }
    virtual void Notify(void* /*argument*/) { }

    int GetRefCount() const { return m_refCount; }
    char* GetLockByte() { return &m_lock; }

    // Takes one reference (null is ignored); answers the object.
    static OvkZObjContents* AddRef(OvkZObjContents* object);
    // Drops one reference; at 0 or below asks Dispose and deletes the object
    // when it answers true. Answers whether the object is gone.
    static bool ReleaseRef(OvkZObjContents* object);

protected:
    friend class OvkZObjRef;  // the reference holder changes the count
    int m_refCount = 0;
    char m_lock = 0;  // guards m_refCount
};

// Root of tagged objects.
class OvkZObject {
public:
    enum : unsigned int { kKindTag = 0x5A4F424Au };  // "ZOBJ"

    virtual ~OvkZObject() { }
    virtual unsigned int GetClassTag() const = 0;
    virtual unsigned int GetKindTag() const { return kKindTag; }
    virtual int Query(void* /*argument*/) { return 0; }
};

// ---------------------------------------------------------------- typed buffer

// Fixed-size element kinds that have no type of their own.
struct OvkZBytes3 {
    unsigned char b[3];
};
struct OvkZBytes6 {
    unsigned char b[6];
};

// A typed array: data, count, owned flag and an optional link slot held by
// someone else. With a link slot the buffer publishes its data pointer there
// after allocating and clears it when freeing; a slot that already holds null
// at freeing time means the data was handed over and is not freed.
// Plain element kinds are raw, uninitialised blocks; class kinds are arrays
// of default-constructed elements destroyed one by one.
template <class T> class OvkZTypedBuffer {
public:
    OvkZTypedBuffer() { Init(); }
    OvkZTypedBuffer(int count, int owned)
    {
        Init();
        SetSize(count, owned);
    }
    OvkZTypedBuffer(int count, int owned, T** link)
    {
        Init();
        m_link = link;
        SetSize(count, owned);
        Publish();
    }
    OvkZTypedBuffer(const OvkZTypedBuffer& other)
    {
        Init();
        if (SetSize(other.m_count, 1) != nullptr)
            CopyElements(other.m_data);
    }
    ~OvkZTypedBuffer() { Free(); }

    void Init()
    {
        m_data = nullptr;
        m_count = 0;
        m_owned = 1;
        m_link = nullptr;
    }

    // Frees the current data as Free does, then allocates count elements.
    // Answers the new data, null for a count of 0 or less or a failed
    // allocation (count 0; the owned flag takes the new value either way).
    T* SetSize(int count, int owned)
    {
        Free();
        m_data = nullptr;
        m_count = 0;
        m_owned = owned;
        if (count <= 0)
            return nullptr;
        m_data = NewElements(count);
        if (m_data != nullptr)
            m_count = count;
        return m_data;
    }

    T* Allocate(int count, int owned)
    {
        SetSize(count, owned);
        Publish();
        return m_data;
    }

    OvkZTypedBuffer& operator=(const OvkZTypedBuffer& other)
    {
        if (this == &other)
            return *this;
        SetSize(other.m_count, m_owned);
        Publish();
        if (m_data != nullptr)
            CopyElements(other.m_data);
        return *this;
    }

    void Free()
    {
        if (m_owned && m_data != nullptr)
            Drop();
    }

    // Frees whatever the owned flag says; -1 when there was no data, else 0.
    int Release()
    {
        if (m_data == nullptr)
            return -1;
        Drop();
        return 0;
    }

    T* GetData() const { return m_data; }
    int GetCount() const { return m_count; }
    int IsOwned() const { return m_owned; }
    T** GetLink() const { return m_link; }
    void SetLink(T** link) { m_link = link; }
    T& operator[](int index) { return m_data[index]; }
    const T& operator[](int index) const { return m_data[index]; }

private:
    static constexpr bool kRaw = std::is_trivially_default_constructible<T>::value &&
                                 std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value;

    static T* NewElements(int count)
    {
        if (static_cast<size_t>(count) > static_cast<size_t>(-1) / sizeof(T))
            return nullptr;
        if constexpr (kRaw)
            return static_cast<T*>(malloc(static_cast<size_t>(count) * sizeof(T)));
        return new (std::nothrow) T[static_cast<size_t>(count)];
    }

    static void DeleteElements(T* data)
    {
        if constexpr (kRaw)
            free(data);
        else
            delete[] data;
    }

    void CopyElements(const T* source)
    {
        if constexpr (kRaw) {
            if (m_count > 0)
                memcpy(static_cast<void*>(m_data), source, static_cast<size_t>(m_count) * sizeof(T));
        } else {
            for (int i = 0; i < m_count; ++i)
                m_data[i] = source[i];
        }
    }

    void Publish()
    {
        if (m_link != nullptr)
            *m_link = m_data;
    }

    void Drop()
    {
        if (m_link == nullptr || *m_link != nullptr)
            DeleteElements(m_data);
        m_data = nullptr;
        m_count = 0;
        if (m_link != nullptr)
            *m_link = nullptr;
    }

    T* m_data;
    int m_count;
    int m_owned;  // whether Free frees the data
    T** m_link;   // not owned
};

// ---------------------------------------------------------------- containers

// Sizes a standard container (std::vector, std::string) to n elements,
// new ones set to fill, without letting an allocation failure escape: false
// when memory is short, the container then as it was. Library code answers
// its failure code on false instead of catching around each resize.
template <class Container>
bool OvkZTryResize(Container* container, size_t n,
                   const typename Container::value_type& fill = typename Container::value_type())
{
    try {
        container->resize(n, fill);
        return true;
    } catch (...) {
        return false;
    }
}

#endif
