/*
 * Implements header-only growable arrays, doubly linked lists and chained hash maps as templates,
 * then fixes their element types in small named classes. The array keeps constructed elements at
 * the front of a raw buffer, and its adding and resizing calls end in SetSize and Grow, which may
 * move that buffer. Lists and maps allocate one node per element and relink nodes without moving
 * them, so a POSITION is simply a node address in disguise. A walk starts from a start position
 * and passes it by reference to the next call until it becomes null. Bad indexes and positions are
 * reported by throwing, while failed searches return null or FALSE.
 */
#ifndef CORVANE_AFXCOLL_H
#define CORVANE_AFXCOLL_H
// Collections: the CArray, CList and CMap templates and the named classes
// built on them (CStringArray, CPtrArray, CPtrList, CStringList,
// CMapStringToPtr, CMapPtrToPtr ...). Lists and maps hand out POSITION
// values that stay valid until their element is removed. Collections of
// pointers do not own what the pointers point to.
#include "afxarchive.h"
#include "afxstring.h"

#include <limits.h>
#include <new>
#include <stdint.h>
#include <string.h>
#include <type_traits>
#include <utility>

// Element helpers, overloadable per element type. Serialisation of element
// types other than the ones the archive knows is defined beside CArchive.
template <class TYPE, class ARG_TYPE> BOOL CompareElements(const TYPE* element, const ARG_TYPE* key)
{
    return *element == *key;
}

// Callers name the argument type explicitly, as in HashKey<ARG_KEY>(key), so each spelling of a
// string key type needs its own specialisation below. Worked value: pointer 0x1230 gives 0x123 ^ 0
// ^ 0x1230 = 0x1313. The shift by 32 folds the upper half in before the result is cut to UINT.
template <class ARG_KEY> inline UINT HashKey(ARG_KEY key)
{
    // Integers and pointers: mix the bits so aligned pointers spread out.
    unsigned long long v;
    if constexpr (std::is_pointer<ARG_KEY>::value)
        v = reinterpret_cast<uintptr_t>(key);
    else
        v = static_cast<unsigned long long>(key);
    return static_cast<UINT>((v >> 4) ^ (v >> 32) ^ v);
}
// The other string forms forward here, so a key hashes alike whether it arrives as a CString or a
// plain pointer. The result must depend on the text alone, since a map looks only in the bucket
// that the hash selects.
template <> UINT HashKey<const char*>(const char* key);
// Without this, a char* key would fall to the general template and be hashed by its address
// instead of its text.
template <> inline UINT HashKey<char*>(char* key)
{
    return HashKey<const char*>(key);
}
template <> inline UINT HashKey<const CString&>(const CString& key)
{
    return HashKey<const char*>(key.GetString());
}
template <> inline UINT HashKey<CString>(CString key)
{
    return HashKey<const char*>(key.GetString());
}

// ---------------------------------------------------------------------------
// CArray: a growable array of TYPE, added and passed as ARG_TYPE.
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    CArray() = default;
    ~CArray() override { RemoveAll(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    // Gives -1 for an empty array, so a loop running up to and including this bound does not
    // execute.
    INT_PTR GetUpperBound() const { return m_nSize - 1; }
    // A negative growBy keeps the current growth step; zero or more replaces it.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);
    void FreeExtra();
    void RemoveAll() { SetSize(0, -1); }

    const TYPE& GetAt(INT_PTR i) const { return m_pData[Checked(i)]; }
    TYPE& GetAt(INT_PTR i) { return m_pData[Checked(i)]; }
    void SetAt(INT_PTR i, ARG_TYPE element) { m_pData[Checked(i)] = element; }
    const TYPE& ElementAt(INT_PTR i) const { return m_pData[Checked(i)]; }
    TYPE& ElementAt(INT_PTR i) { return m_pData[Checked(i)]; }
    // The pointer is null while no buffer exists and goes stale as soon as a call reallocates or
    // frees the buffer. The same holds for references obtained from the element accessors.
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return GetAt(i); }

    void SetAtGrow(INT_PTR i, ARG_TYPE element);
    INT_PTR Add(ARG_TYPE element);
    INT_PTR Append(const CArray& other);
    void Copy(const CArray& other);
    void InsertAt(INT_PTR i, ARG_TYPE element, INT_PTR count = 1);
    void InsertAt(INT_PTR start, const CArray* other);
    void RemoveAt(INT_PTR i, INT_PTR count = 1);

    void Serialize(CArchive& ar) override;

protected:
    INT_PTR Checked(INT_PTR i) const
    {
        if (i < 0 || i >= m_nSize)
            AfxThrowInvalidArgException();
        return i;
    }
    // Raises the capacity only: m_nSize stays as it is and the added slots remain raw memory until
    // SetSize constructs them.
    void Grow(INT_PTR capacity);

    // Slots from 0 to m_nSize - 1 hold constructed objects; those from m_nSize to m_nMaxSize - 1
    // are raw memory. Each change of size must construct or destroy exactly the slots that cross
    // this line.
    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    INT_PTR m_nGrowBy = 0;  // 0: grow by a share of the size
};

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Grow(INT_PTR capacity)
{
    if (capacity <= m_nMaxSize)
        return;
    INT_PTR step = m_nGrowBy;
    // The automatic step is an eighth of the size, held between 4 and 1024. A full array of 100
    // elements gets 100 / 8 = 12 more slots, so adding one moves the capacity to 112; from 8192
    // elements on the step stays at 1024.
    if (step <= 0) {
        step = m_nSize / 8;
        step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
    }
    INT_PTR want = m_nMaxSize + step;
    if (want < capacity)
        want = capacity;
    // Tested before the multiplication below, which could otherwise wrap and yield a buffer far
    // too small.
    if (static_cast<unsigned long long>(want) > static_cast<unsigned long long>(SIZE_MAX / sizeof(TYPE)))
        AfxThrowMemoryException();
    // Raw storage lets TYPE objects be built one by one. With nothrow, a failure shows up as null
    // and becomes the layer's own exception, and the old buffer is still untouched at that point.
    TYPE* data = static_cast<TYPE*>(::operator new(sizeof(TYPE) * static_cast<size_t>(want), std::nothrow));
    if (data == nullptr)
        AfxThrowMemoryException();
    // Elements are moved by constructor rather than copied as bytes, so types that own memory stay
    // valid. Each source is destroyed straight away, because the operator delete that follows
    // releases memory without running destructors.
    for (INT_PTR k = 0; k < m_nSize; ++k) {
        new (data + k) TYPE(std::move(m_pData[k]));
        m_pData[k].~TYPE();
    }
    ::operator delete(m_pData);
    m_pData = data;
    m_nMaxSize = want;
}

// Shrinking to a nonzero size keeps the capacity, while size zero also gives the buffer back.
// Added elements are value-initialised, so numbers and pointers start at zero.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR newSize, INT_PTR growBy)
{
    if (newSize < 0)
        AfxThrowInvalidArgException();
    if (growBy >= 0)
        m_nGrowBy = growBy;
    if (newSize == 0) {
        for (INT_PTR k = 0; k < m_nSize; ++k)
            m_pData[k].~TYPE();
        ::operator delete(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (newSize > m_nMaxSize)
        Grow(newSize);
    // At most one of these two loops does any work: the first constructs the added tail, the
    // second destroys the dropped one.
    for (INT_PTR k = m_nSize; k < newSize; ++k)
        new (m_pData + k) TYPE();
    for (INT_PTR k = newSize; k < m_nSize; ++k)
        m_pData[k].~TYPE();
    m_nSize = newSize;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::FreeExtra()
{
    if (m_nSize == m_nMaxSize)
        return;
    // Capacity without elements can remain after RemoveAt has taken the last one, since RemoveAt
    // never frees the buffer.
    if (m_nSize == 0) {
        RemoveAll();
        return;
    }
    TYPE* data = static_cast<TYPE*>(::operator new(sizeof(TYPE) * static_cast<size_t>(m_nSize), std::nothrow));
    // Trimming is optional, so a failed allocation leaves the array valid with its larger buffer
    // instead of throwing.
    if (data == nullptr)
        return;
    for (INT_PTR k = 0; k < m_nSize; ++k) {
        new (data + k) TYPE(std::move(m_pData[k]));
        m_pData[k].~TYPE();
    }
    ::operator delete(m_pData);
    m_pData = data;
    m_nMaxSize = m_nSize;
}

// Writing past the end fills the gap with value-initialised elements: with size 3, setting index 5
// makes the size 6 and leaves 3 and 4 at their defaults.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR i, ARG_TYPE element)
{
    if (i < 0)
        AfxThrowInvalidArgException();
    if (i >= m_nSize) {
        // ARG_TYPE may be a reference, and SetSize can free the buffer it points into, so the
        // value is taken first.
        TYPE copy(element);  // element may live in this array
        SetSize(i + 1, -1);
        m_pData[i] = std::move(copy);
    } else {
        m_pData[i] = element;
    }
}

template <class TYPE, class ARG_TYPE> INT_PTR CArray<TYPE, ARG_TYPE>::Add(ARG_TYPE element)
{
    INT_PTR i = m_nSize;
    SetAtGrow(i, element);
    return i;
}

// Returns the index of the first appended element, which is the old size.
template <class TYPE, class ARG_TYPE> INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& other)
{
    INT_PTR old = m_nSize;
    // When appending to itself, the loop bound other.m_nSize would grow along with the array: with
    // 3 elements SetSize makes it 6, and the writes would run up to index 8. A separate copy keeps
    // the bound at 3.
    if (this == &other) {
        CArray copy;
        copy.Copy(other);
        return Append(copy);
    }
    SetSize(m_nSize + other.m_nSize, -1);
    for (INT_PTR k = 0; k < other.m_nSize; ++k)
        m_pData[old + k] = other.m_pData[k];
    return old;
}

// Replaces the contents by element assignment and keeps this array's own growth step. CObject
// forbids copy construction and assignment, so this is the way to duplicate an array.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Copy(const CArray& other)
{
    if (this == &other)
        return;
    SetSize(other.m_nSize, -1);
    for (INT_PTR k = 0; k < other.m_nSize; ++k)
        m_pData[k] = other.m_pData[k];
}

// An index beyond the end is allowed; the gap is filled with value-initialised elements, as in
// SetAtGrow.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR i, ARG_TYPE element, INT_PTR count)
{
    if (i < 0 || count < 0)
        AfxThrowInvalidArgException();
    if (count == 0)
        return;
    // Taken before SetSize for the same reason as in SetAtGrow, and also because the shift below
    // could change the referenced element.
    TYPE copy(element);
    INT_PTR old = m_nSize;
    if (i >= old) {
        SetSize(i + count, -1);
    } else {
        SetSize(old + count, -1);
        // Runs from the back so that no element is overwritten before it has moved. With size 5,
        // inserting 2 at index 1 moves 4 to 6, 3 to 5, 2 to 4 and 1 to 3, then fills 1 and 2.
        for (INT_PTR k = old - 1; k >= i; --k)
            m_pData[k + count] = std::move(m_pData[k]);
    }
    for (INT_PTR k = 0; k < count; ++k)
        m_pData[i + k] = copy;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR start, const CArray* other)
{
    if (other == nullptr || start < 0)
        AfxThrowInvalidArgException();
    if (other->m_nSize == 0)
        return;
    // A snapshot, because other may be this very array and its elements shift during the
    // insertion.
    CArray copy;
    copy.Copy(*other);
    // Opens the whole gap in one shift, filled with the first element; the loop then overwrites
    // the remaining places starting from 1. The early return for an empty source guarantees that
    // element 0 exists.
    InsertAt(start, copy.m_pData[0], copy.m_nSize);
    for (INT_PTR k = 1; k < copy.m_nSize; ++k)
        m_pData[start + k] = copy.m_pData[k];
}

// Closes the gap in order and keeps the capacity. With size 5, removing 2 at index 1 moves 3 to 1
// and 4 to 2, then destroys slots 3 and 4.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR i, INT_PTR count)
{
    if (i < 0 || count < 0 || i + count > m_nSize)
        AfxThrowInvalidArgException();
    if (count == 0)
        return;
    for (INT_PTR k = i; k + count < m_nSize; ++k)
        m_pData[k] = std::move(m_pData[k + count]);
    for (INT_PTR k = m_nSize - count; k < m_nSize; ++k)
        m_pData[k].~TYPE();
    m_nSize -= count;
}

// ---------------------------------------------------------------------------
// CList: a doubly linked list; POSITION is a node.
template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject {
    // The insert methods fill this with brace initialisation, so the order next, prev, data must
    // not change.
    struct Node {
        Node* next;
        Node* prev;
        TYPE data;
    };

public:
    // The block size is accepted and ignored; each node is allocated on its own.
    explicit CList(INT_PTR blockSize = 10) { (void)blockSize; }
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return NonEmpty(m_pHead)->data; }
    const TYPE& GetHead() const { return NonEmpty(m_pHead)->data; }
    TYPE& GetTail() { return NonEmpty(m_pTail)->data; }
    const TYPE& GetTail() const { return NonEmpty(m_pTail)->data; }
    TYPE RemoveHead();
    TYPE RemoveTail();
    // On an empty list the head position is null, which InsertBefore takes to mean the front.
    // AddTail relies on InsertAfter in the same way.
    POSITION AddHead(ARG_TYPE element) { return InsertBefore(GetHeadPosition(), element); }
    POSITION AddTail(ARG_TYPE element) { return InsertAfter(GetTailPosition(), element); }
    void AddHead(CList* other);
    void AddTail(CList* other);
    void RemoveAll();

    POSITION GetHeadPosition() const { return Pos(m_pHead); }
    POSITION GetTailPosition() const { return Pos(m_pTail); }
    TYPE& GetNext(POSITION& pos);
    const TYPE& GetNext(POSITION& pos) const;
    TYPE& GetPrev(POSITION& pos);
    const TYPE& GetPrev(POSITION& pos) const;
    TYPE& GetAt(POSITION pos) { return NodeOf(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return NodeOf(pos)->data; }
    void SetAt(POSITION pos, ARG_TYPE element) { NodeOf(pos)->data = element; }
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, ARG_TYPE element);
    POSITION InsertAfter(POSITION pos, ARG_TYPE element);
    POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const;
    POSITION FindIndex(INT_PTR index) const;

    void Serialize(CArchive& ar) override;

private:
    static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
    static Node* NodeOf(POSITION pos)
    {
        // BEFORE_START_POSITION is the start token of a map walk and never a node address, so it
        // is refused along with null.
        if (pos == nullptr || pos == BEFORE_START_POSITION)
            AfxThrowInvalidArgException();
        return reinterpret_cast<Node*>(pos);
    }
    static Node* NonEmpty(Node* n)
    {
        if (n == nullptr)
            AfxThrowInvalidArgException();
        return n;
    }

    // Head and tail are both null exactly when the list is empty; the head's prev and the tail's
    // next are null.
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

template <class TYPE, class ARG_TYPE> TYPE CList<TYPE, ARG_TYPE>::RemoveHead()
{
    Node* n = NonEmpty(m_pHead);
    // The value has to be moved out first, since RemoveAt deletes the node that holds it.
    TYPE value(std::move(n->data));
    RemoveAt(Pos(n));
    return value;
}

template <class TYPE, class ARG_TYPE> TYPE CList<TYPE, ARG_TYPE>::RemoveTail()
{
    Node* n = NonEmpty(m_pTail);
    TYPE value(std::move(n->data));
    RemoveAt(Pos(n));
    return value;
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::AddHead(CList* other)
{
    if (other == nullptr)
        AfxThrowInvalidArgException();
    // Walk backwards so the other list keeps its order at our head.
    for (Node* n = other->m_pTail; n; n = n->prev)
        AddHead(n->data);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::AddTail(CList* other)
{
    if (other == nullptr)
        AfxThrowInvalidArgException();
    INT_PTR count = other->m_nCount;  // other may be this list
    Node* n = other->m_pHead;
    // Bounded by the saved count and not by a null next. When a list of 3 is appended to itself it
    // ends with 6 elements, whereas following next would keep meeting the nodes just added.
    for (INT_PTR k = 0; k < count; ++k, n = n->next)
        AddTail(n->data);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::RemoveAll()
{
    for (Node* n = m_pHead; n;) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
}

// Returns the element at pos and moves pos on, leaving null after the last one; calling with null
// throws. Because pos has already advanced, the node just returned may be removed without
// disturbing the walk.
template <class TYPE, class ARG_TYPE> TYPE& CList<TYPE, ARG_TYPE>::GetNext(POSITION& pos)
{
    Node* n = NodeOf(pos);
    pos = Pos(n->next);
    return n->data;
}

template <class TYPE, class ARG_TYPE> const TYPE& CList<TYPE, ARG_TYPE>::GetNext(POSITION& pos) const
{
    Node* n = NodeOf(pos);
    pos = Pos(n->next);
    return n->data;
}

template <class TYPE, class ARG_TYPE> TYPE& CList<TYPE, ARG_TYPE>::GetPrev(POSITION& pos)
{
    Node* n = NodeOf(pos);
    pos = Pos(n->prev);
    return n->data;
}

template <class TYPE, class ARG_TYPE> const TYPE& CList<TYPE, ARG_TYPE>::GetPrev(POSITION& pos) const
{
    Node* n = NodeOf(pos);
    pos = Pos(n->prev);
    return n->data;
}

// Where a neighbour is missing, the head or tail pointer takes the place of its link, so first,
// last and only nodes need no separate case.
template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION pos)
{
    Node* n = NodeOf(pos);
    (n->prev ? n->prev->next : m_pHead) = n->next;
    (n->next ? n->next->prev : m_pTail) = n->prev;
    delete n;
    --m_nCount;
}

// A null position means before the head. In an empty list there is no neighbour either, so the new
// node becomes both head and tail.
template <class TYPE, class ARG_TYPE> POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION pos, ARG_TYPE element)
{
    Node* at = pos ? NodeOf(pos) : m_pHead;
    // The element is copied while the node is being built, so if that throws, the links and the
    // count are unchanged.
    Node* n = new Node{at, at ? at->prev : nullptr, TYPE(element)};
    (n->prev ? n->prev->next : m_pHead) = n;
    (at ? at->prev : m_pTail) = n;
    ++m_nCount;
    return Pos(n);
}

// Mirror of InsertBefore: a null position means after the tail.
template <class TYPE, class ARG_TYPE> POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION pos, ARG_TYPE element)
{
    Node* at = pos ? NodeOf(pos) : m_pTail;
    Node* n = new Node{at ? at->next : nullptr, at, TYPE(element)};
    (n->next ? n->next->prev : m_pTail) = n;
    (at ? at->next : m_pHead) = n;
    ++m_nCount;
    return Pos(n);
}

// Linear search by CompareElements. It begins behind startAfter, so passing the last match back in
// finds the next one; null begins at the head.
template <class TYPE, class ARG_TYPE> POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE value, POSITION startAfter) const
{
    Node* n = startAfter ? NodeOf(startAfter)->next : m_pHead;
    for (; n; n = n->next) {
        // Gives the comparison a TYPE to point at even when ARG_TYPE is a different type that
        // converts to it.
        const TYPE& v = value;
        if (CompareElements<TYPE, TYPE>(&n->data, &v))
            return Pos(n);
    }
    return nullptr;
}

// Walks index links from the head, so the cost grows with the index. An index out of range yields
// null, unlike CArray, which throws.
template <class TYPE, class ARG_TYPE> POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    Node* n = m_pHead;
    while (index-- > 0)
        n = n->next;
    return Pos(n);
}

// ---------------------------------------------------------------------------
// CMap: a hash map; POSITION walks the entries in table order.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
public:
    struct CPair {
        // Constant because the node's bucket follows from the key; a changed key could no longer
        // be found.
        const KEY key;
        VALUE value;
    };

private:
    struct Node : CPair {
        // Makes the node's own KEY from the argument and value-initialises the value, so a fresh
        // number or pointer is zero.
        Node(ARG_KEY k, UINT h) : CPair{KEY(k), VALUE()}, hash(h) { }
        Node* next = nullptr;
        // The full hash, kept so that rehashing and walking need not compute it again. A node
        // always sits in bucket hash % m_nHashSize.
        UINT hash;
    };

public:
    explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& value) const;
    // Gives access to the stored pair itself, or null if the key is absent, without adding
    // anything.
    const CPair* PLookup(ARG_KEY key) const { return Locate(key); }
    CPair* PLookup(ARG_KEY key) { return Locate(key); }
    VALUE& operator[](ARG_KEY key);
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll();

    // Null for an empty map, so a loop that tests the position ends before its first GetNextAssoc
    // call.
    POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const;
    UINT GetHashTableSize() const { return m_nHashSize; }
    void InitHashTable(UINT size, BOOL allocNow = TRUE);

    void Serialize(CArchive& ar) override;

private:
    Node* Locate(ARG_KEY key) const;
    Node* FirstFrom(UINT bucket) const;

    // Null until the first insertion or an allocating InitHashTable, so methods that read it check
    // for that.
    Node** m_pHashTable = nullptr;
    UINT m_nHashSize = 17;
    INT_PTR m_nCount = 0;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Node* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Locate(ARG_KEY key) const
{
    if (m_pHashTable == nullptr)
        return nullptr;
    UINT h = HashKey<ARG_KEY>(key);
    // Comparing the stored hash first spares most key comparisons between different keys that
    // share a bucket.
    for (Node* n = m_pHashTable[h % m_nHashSize]; n; n = n->next)
        if (n->hash == h && n->key == key)
            return n;
    return nullptr;
}

// Leaves value untouched when the key is not found.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& value) const
{
    Node* n = Locate(key);
    if (n == nullptr)
        return FALSE;
    value = n->value;
    return TRUE;
}

// Adds a missing key with a value-initialised value, so even reading through it can enlarge the
// map; use Lookup or PLookup for a pure test. The reference survives a rehash, because nodes are
// only relinked, and ends when the entry is removed.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key)
{
    if (Node* n = Locate(key))
        return n->value;
    if (m_pHashTable == nullptr)
        InitHashTable(m_nHashSize);
    UINT h = HashKey<ARG_KEY>(key);
    Node* n = new Node(key, h);
    // A reference to the slot itself, so storing the new node there makes it the head of the
    // chain. Locate has already ruled out a duplicate. The table never grows here, so chains
    // lengthen unless InitHashTable is called.
    Node*& bucket = m_pHashTable[h % m_nHashSize];
    n->next = bucket;
    bucket = n;
    ++m_nCount;
    return n->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key)
{
    if (m_pHashTable == nullptr)
        return FALSE;
    UINT h = HashKey<ARG_KEY>(key);
    // link points at whichever pointer leads to the current node, the bucket slot or the previous
    // node's next, so unlinking is one store in both cases.
    for (Node** link = &m_pHashTable[h % m_nHashSize]; *link; link = &(*link)->next) {
        Node* n = *link;
        if (n->hash == h && n->key == key) {
            *link = n->next;
            delete n;
            --m_nCount;
            return TRUE;
        }
    }
    return FALSE;
}

// Frees the table too but keeps m_nHashSize, so the next insertion allocates one of the same size.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll()
{
    if (m_pHashTable) {
        for (UINT b = 0; b < m_nHashSize; ++b)
            for (Node* n = m_pHashTable[b]; n;) {
                Node* next = n->next;
                delete n;
                n = next;
            }
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
    }
    m_nCount = 0;
}

// Returns the first node at or after a bucket. A bucket equal to the table size is allowed and
// gives null, which ends a walk.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Node* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FirstFrom(UINT bucket) const
{
    for (UINT b = bucket; m_pHashTable && b < m_nHashSize; ++b)
        if (m_pHashTable[b])
            return m_pHashTable[b];
    return nullptr;
}

// Hands out copies of key and value and moves pos on, so the entry just returned may be removed.
// Calling InitHashTable during a walk changes the order, and entries may then be missed or
// repeated.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const
{
    Node* n = pos == BEFORE_START_POSITION ? FirstFrom(0) : reinterpret_cast<Node*>(pos);
    if (n == nullptr)
        AfxThrowInvalidArgException();
    key = n->key;
    value = n->value;
    // At the end of a chain the search goes on in the following bucket: with 17 buckets, hash 40
    // lies in 40 % 17 = 6, so it continues from 7.
    Node* next = n->next ? n->next : FirstFrom(n->hash % m_nHashSize + 1);
    pos = reinterpret_cast<POSITION>(next);
}

// With entries present the table is rebuilt at once and allocNow has no effect. On an empty map,
// FALSE only records the size and leaves the allocation to the first insertion.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT size, BOOL allocNow)
{
    if (size == 0)
        size = 17;
    if (m_nCount != 0) {
        // Rehash the entries into the new table.
        Node** table = new Node*[size]();
        for (UINT b = 0; b < m_nHashSize; ++b)
            for (Node* n = m_pHashTable[b]; n;) {
                // Saved first because the next line redirects n->next into the new chain. An entry
                // with hash 40 goes from bucket 6 of 17 to bucket 40 % 31 = 9 if size is 31.
                Node* next = n->next;
                n->next = table[n->hash % size];
                table[n->hash % size] = n;
                n = next;
            }
        delete[] m_pHashTable;
        m_pHashTable = table;
        m_nHashSize = size;
        return;
    }
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
    m_nHashSize = size;
    if (allocNow)
        m_pHashTable = new Node*[size]();
}

// ---------------------------------------------------------------------------
// Serialisation: the count, then the elements (maps: key and value pairs).

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
        SerializeElements<TYPE>(ar, m_pData, m_nSize);
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    if (count > (DWORD_PTR)INT_MAX)
        AfxThrowArchiveException(CArchiveException::badIndex);
    // Grow as the elements arrive, so a damaged count fails at the end of
    // the data instead of in one huge allocation.
    RemoveAll();
    // A count of 10000 is read as 4096, 4096 and 1808 elements. Storing uses a single call, so
    // SerializeElements must produce the same stream however the elements are split.
    for (INT_PTR done = 0; done < static_cast<INT_PTR>(count);) {
        INT_PTR chunk = static_cast<INT_PTR>(count) - done < 4096 ? static_cast<INT_PTR>(count) - done : 4096;
        SetSize(done + chunk, -1);
        SerializeElements<TYPE>(ar, m_pData + done, chunk);
        done += chunk;
    }
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        for (Node* n = m_pHead; n; n = n->next)
            SerializeElements<TYPE>(ar, &n->data, 1);
    } else {
        // Loading appends to what the list already holds, whereas CArray clears itself first.
        for (DWORD_PTR count = ar.ReadCount(); count > 0; --count) {
            TYPE value = TYPE();
            SerializeElements<TYPE>(ar, &value, 1);
            AddTail(value);
        }
    }
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        for (UINT b = 0; m_pHashTable && b < m_nHashSize; ++b)
            for (Node* n = m_pHashTable[b]; n; n = n->next) {
                // The stored key is const, so a local copy is handed to SerializeElements.
                KEY key = n->key;
                SerializeElements<KEY>(ar, &key, 1);
                SerializeElements<VALUE>(ar, &n->value, 1);
            }
    } else {
        // Loading merges into the existing entries, and a key already present gets the loaded
        // value. The stream follows table order, so the order of entries carries no meaning.
        for (DWORD_PTR count = ar.ReadCount(); count > 0; --count) {
            KEY key = KEY();
            VALUE value = VALUE();
            SerializeElements<KEY>(ar, &key, 1);
            SerializeElements<VALUE>(ar, &value, 1);
            (*this)[key] = value;
        }
    }
}

// ---------------------------------------------------------------------------
// The named collections.

class CStringArray : public CArray<CString, const CString&> {
    DECLARE_SERIAL(CStringArray)
public:
    // Declaring Add here hides the base's version, so both argument forms are spelled out.
    INT_PTR Add(const CString& s) { return CArray::Add(s); }
    INT_PTR Add(const char* s) { return CArray::Add(CString(s)); }
};

// Declares class information only; unlike DECLARE_SERIAL, it adds no CreateObject and no archive
// operator>>.
class CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
};

// Removing elements or clearing the array drops just the pointers, so an owner must delete the
// objects beforehand.
class CObArray : public CArray<CObject*, CObject*> {
    DECLARE_SERIAL(CObArray)
};

class CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
};

class CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
};

class CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
};

class CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};

class CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR blockSize = 10) : CList(blockSize) { }
};

class CObList : public CList<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR blockSize = 10) : CList(blockSize) { }
};

class CStringList : public CList<CString, const CString&> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR blockSize = 10) : CList(blockSize) { }
    // These declarations hide the base's AddHead and AddTail; the using lines below bring back the
    // forms that take a whole list. Where signatures match, the one declared here is chosen.
    POSITION AddHead(const char* s) { return CList::AddHead(CString(s)); }
    POSITION AddTail(const char* s) { return CList::AddTail(CString(s)); }
    POSITION AddHead(const CString& s) { return CList::AddHead(s); }
    POSITION AddTail(const CString& s) { return CList::AddTail(s); }
    using CList::AddHead;
    using CList::AddTail;
};

// Keys arrive as const char* but are stored as CString, so the caller's buffer need not outlive
// the call.
class CMapStringToPtr : public CMap<CString, const char*, void*, void*> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(INT_PTR blockSize = 10) : CMap(blockSize) { }
};

class CMapStringToOb : public CMap<CString, const char*, CObject*, CObject*> {
    DECLARE_SERIAL(CMapStringToOb)
public:
    explicit CMapStringToOb(INT_PTR blockSize = 10) : CMap(blockSize) { }
};

// Both key and value are passed as const char* and kept as CString; a missing key read through
// operator[] is added with an empty string.
class CMapStringToString : public CMap<CString, const char*, CString, const char*> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR blockSize = 10) : CMap(blockSize) { }
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR blockSize = 10) : CMap(blockSize) { }
};

// Worked bucket: key 0x0102 hashes to 0x10 ^ 0x102 = 0x112, or 274, and 274 % 17 puts it in bucket
// 2.
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
    DECLARE_DYNAMIC(CMapWordToPtr)
public:
    explicit CMapWordToPtr(INT_PTR blockSize = 10) : CMap(blockSize) { }
};

// Reading an absent key through operator[] adds it with 0, so only Lookup or PLookup can tell
// absent from zero.
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
    DECLARE_DYNAMIC(CMapPtrToWord)
public:
    explicit CMapPtrToWord(INT_PTR blockSize = 10) : CMap(blockSize) { }
};

#endif
