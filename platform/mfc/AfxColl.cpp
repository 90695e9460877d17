/*
 * Hashes C strings for keyed collections and defines the run-time class records of the collection
 * classes.
 */
#include "afxcoll.h"

// "ab" gives 97 * 33 + 98 = 3299. Long keys wrap round in the UINT, and reading unsigned bytes
// keeps characters above 127 from turning negative.
template <> UINT HashKey<const char*>(const char* key)
{
    // Multiply-and-add over the bytes; the null key hashes as the empty text.
    UINT hash = 0;
    if (key)
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
            hash = hash * 33 + *p;
    return hash;
}

// Schema 0 makes a class serializable, because IsSerializable rejects only 0xFFFF.
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
