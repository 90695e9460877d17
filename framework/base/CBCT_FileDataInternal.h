#ifndef CBCT_FILEDATAINTERNAL_H
#define CBCT_FILEDATAINTERNAL_H
// Helpers shared by the per-file record's reading and formatting files only:
// texts by number and tables of value texts.
#include <stddef.h>

#include "CBCT_ApplicationApp.h"

namespace CBCT_FileDataInternal {

const char kNone[] = "---";

inline CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

inline CString OrNone(const CString& text)
{
    return text.IsEmpty() ? CString(kNone) : text;
}

// One row of a table of values and their texts.
struct TextOf {
    int value;
    UINT text;
};

// The text of the value's row, empty when the table has none.
template <size_t N> CString Lookup(const TextOf (&table)[N], int value)
{
    for (const TextOf& t : table)
        if (t.value == value)
            return Text(t.text);
    return CString();
}

}  // namespace CBCT_FileDataInternal

#endif
