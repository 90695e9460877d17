#ifndef OVKZPTRARRAY_H
#define OVKZPTRARRAY_H
// An indexed array of untyped pointers held in a list. The array owns its
// nodes, never the objects they point to.
#include "OvkZList.h"

// A list node that carries one pointer; deleting it unlinks it and never
// touches the object it points to.
class OvkZArrayElement : public OvkZListElement {
public:
    explicit OvkZArrayElement(void* pointer) : m_pointer(pointer) { }
    ~OvkZArrayElement() override { Unlink(); }

    void* m_pointer;  // not owned
};

// Indices from 0. Access walks from the nearer end or from the remembered
// position, so ascending or repeated indices cost one step. Out-of-range
// indices are ignored (or answered with null).
class OvkZPtrArray {
public:
    OvkZPtrArray() = default;
    OvkZPtrArray(const OvkZPtrArray&) = delete;
    OvkZPtrArray& operator=(const OvkZPtrArray&) = delete;
    virtual ~OvkZPtrArray();
    // Replaces every node by one for each pointer of the other array, in
    // order; answers the new count.
    virtual int CopyFrom(const OvkZPtrArray& other);

    int GetCount() const { return m_list.GetCount(); }
    void* GetAt(int index);
    void SetAt(int index, void* pointer);
    // Appends; answers the new index, -1 when no node can be had.
    int Add(void* pointer);
    // Index 0 puts the pointer first, 1 .. count after the node at index - 1
    // (count appends); other indices insert nothing. repeat nodes are
    // inserted (every caller passes 1). Answers the index or -1.
    int InsertAt(int index, void* pointer, int repeat = 1);
    void RemoveAt(int index);
    void RemoveAll();

private:
    OvkZList m_list;  // of OvkZArrayElement
};

#endif
