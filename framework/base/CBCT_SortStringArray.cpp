/*
 * Sorts the array in place by repeated passes over neighbouring pairs until a pass swaps nothing;
 * strings equal but for letter case keep their order.
 */
#include "CBCT_SmallCtrls.h"

#include <cstring>

void CBCT_SortStringArray::Sort()
{
    if (GetSize() < 2)
        return;
    BOOL swapped = TRUE;
    while (swapped) {
        swapped = FALSE;
        for (int i = 0; i + 1 < GetSize(); ++i)
            if (CompareAndSwap(i))
                swapped = TRUE;
    }
}

BOOL CBCT_SortStringArray::CompareAndSwap(int i)
{
    if (_stricmp(GetAt(i), GetAt(i + 1)) < 1)
        return FALSE;
    CString t = GetAt(i);
    SetAt(i, GetAt(i + 1));
    SetAt(i + 1, t);
    return TRUE;
}
