#ifndef OVKZLIST_H
#define OVKZLIST_H
// Intrusive doubly linked ring lists with a remembered position, the element
// template that carries a value, the list with its own lock byte, and the
// list of strings.

#include "OvkZError.h"
#include "OvkZString.h"

// Base of every list element. A new element is a ring of one; an element
// belongs to at most one ring. Copying an element copies no links.
class OvkZListElement {
public:
    OvkZListElement() : m_next(this), m_prev(this) { }
    OvkZListElement(const OvkZListElement&) : m_next(this), m_prev(this) { }
    OvkZListElement& operator=(const OvkZListElement&) { return *this; }
    virtual ~OvkZListElement() { }

    // The element n steps forward (backward) along the ring; a list's
    // sentinel counts as a step.
    OvkZListElement* GetNext(int n = 1) const;
    OvkZListElement* GetPrev(int n = 1) const;

    // Links an element, or a whole ring of elements, right after this one;
    // answers it.
    OvkZListElement* InsertAfter(OvkZListElement* element);

    // Detaches the run from this element to last (null: this element alone)
    // and closes it into a ring of its own; answers the last element. The
    // caller adjusts the count and remembered position of the list.
    OvkZListElement* Unlink(OvkZListElement* last = nullptr);

    // Whether the element is a ring of one (in no list).
    bool IsAlone() const { return m_next == this; }

private:
    friend class OvkZList;
    OvkZListElement* m_next;
    OvkZListElement* m_prev;
};

// A ring list with a sentinel. It does not own its elements by itself:
// owners that own them call DeleteAll. Not copyable.
class OvkZList {
public:
    OvkZList();
    ~OvkZList();  // restores the sentinel, deletes nothing
    OvkZList(const OvkZList&) = delete;
    OvkZList& operator=(const OvkZList&) = delete;

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Element at index, null outside 0..count-1; walks from the nearest of
    // head, tail and the remembered position, and remembers the result.
    OvkZListElement* GetAt(int index);
    OvkZListElement* GetHead() const { return m_count > 0 ? m_sentinel.m_next : nullptr; }
    OvkZListElement* GetTail() const { return m_count > 0 ? m_sentinel.m_prev : nullptr; }

    // The sentinel: GetHead() .. and back to End() walks the list.
    const OvkZListElement* End() const { return &m_sentinel; }

    // Links the element in front of the first; a remembered position moves
    // one on with it. Answers the remembered index (-1 when none).
    int AddHead(OvkZListElement* element);
    void AddTail(OvkZListElement* element);
    // Position 0..count; kOvkErrListPosition outside, nothing changed.
    [[nodiscard]] OvkZResult InsertAt(OvkZListElement* element, int position);

    // Unlink and answer an element (a ring of one), null when absent.
    OvkZListElement* RemoveHead();
    OvkZListElement* RemoveTail();
    OvkZListElement* RemoveAt(int index);
    // Unlinks an element known to be in this list.
    void Remove(OvkZListElement* element);

    // For an owning list: removes and deletes every element.
    void DeleteAll();

    // Forgets the remembered position (for owners that relink elements
    // themselves).
    void ForgetPosition()
    {
        m_cacheIndex = -1;
        m_cacheElement = nullptr;
    }

protected:
    int m_count = 0;
    OvkZListElement m_sentinel;
    int m_cacheIndex = -1;                      // -1: nothing remembered
    OvkZListElement* m_cacheElement = nullptr;  // element at m_cacheIndex
};

// A list followed by one lock byte; owners that share it between threads hold
// the byte (OvkZSemaphoreLock) around every access.
class OvkZSafeList : public OvkZList {
public:
    int GetCount();  // read under the lock byte
    char* GetLockByte() { return &m_lock; }

protected:
    char m_lock = 0;
};

// A list element that carries one value.
template <class T> class OvkZListElementTemplate : public OvkZListElement {
public:
    OvkZListElementTemplate() : m_value() { }
    explicit OvkZListElementTemplate(const T& value) : m_value(value) { }

    T& GetValue() { return m_value; }
    const T& GetValue() const { return m_value; }

    T m_value;
};

class OvkZStringListElement : public OvkZListElement {
public:
    explicit OvkZStringListElement(const char* text) : m_string(text) { }
    OvkZString m_string;
};

// A list of strings that owns its elements.
class OvkZStringList {
public:
    OvkZStringList() { }
    OvkZStringList(const OvkZStringList& other);
    OvkZStringList& operator=(const OvkZStringList&) = delete;
    virtual ~OvkZStringList();
    virtual OvkZStringListElement* NewElement(const char* text);

    bool AddTail(const char* text);  // appends a copy; true
    // A copy of the string at index; the empty string outside 0..count-1.
    OvkZString GetAt(int index);
    int GetCount() const { return m_list.GetCount(); }
    void DeleteAll() { m_list.DeleteAll(); }

protected:
    OvkZList m_list;
};

#endif
