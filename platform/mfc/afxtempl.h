#ifndef CORVANE_AFXTEMPL_H
#define CORVANE_AFXTEMPL_H
// The collection templates (CArray, CList, CMap) live with the collections;
// this header adds the typed pointer array over CPtrArray or CObArray. The
// array holds pointers only: it never deletes what they point to.
#include "afxcoll.h"

template <class BASE_CLASS, class TYPE> class CTypedPtrArray : public BASE_CLASS {
public:
    TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE_CLASS::GetAt(i)); }
    TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(i)); }
    void SetAt(INT_PTR i, TYPE element) { BASE_CLASS::SetAt(i, element); }
    void SetAtGrow(INT_PTR i, TYPE element) { BASE_CLASS::SetAtGrow(i, element); }
    INT_PTR Add(TYPE element) { return BASE_CLASS::Add(element); }
    void InsertAt(INT_PTR i, TYPE element, INT_PTR count = 1) { BASE_CLASS::InsertAt(i, element, count); }
    TYPE operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
};

#endif
