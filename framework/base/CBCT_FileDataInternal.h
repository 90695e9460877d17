#ifndef CBCT_FILEDATAINTERNAL_H
#define CBCT_FILEDATAINTERNAL_H
// Helpers shared by the per-file record's reading and formatting files and
// the development-tag and picture members of CBCT_Calc: texts by number,
// tables of value texts, and one file opened through the maker's metadata
// library.
#include <stddef.h>

#include "CBCT_ApplicationApp.h"
#include "OvkETalExifLib.h"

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

// What the library answers for one opened file; everything released at the
// end of its scope.
struct Opened {
    const OvkETalExifApi* api = nullptr;
    ITalUnknown* file = nullptr;
    ITalImgProperty* p = nullptr;
    ITalImgProperty2* p2 = nullptr;
    ITalTiffOperator* op = nullptr;
    ITalStackExifID* path = nullptr;

    ~Opened() { Release(); }
    void Release()
    {
        OvkETalRelease(path);
        OvkETalRelease(op);
        OvkETalRelease(p2);
        OvkETalRelease(p);
        OvkETalRelease(file);
    }
    // Ordinal 1 (mode 7 to read, 8 to write adjusted settings back) and
    // ordinal 5 twice.
    bool Open(const CString& name, int32_t mode = 7)
    {
        api = OvkEGetTalExifLib();
        if (api == nullptr)
            return false;
        ITalImgProperty* second = nullptr;
        const bool ok = api->openFile(&file, name, mode) >= 0 && file != nullptr &&
                        api->getProperty(&p, file, 0, 0, 0, 0, 0) >= 0 && p != nullptr &&
                        api->getProperty(&second, file, 0, 0, 0, 0, 0) >= 0 && second != nullptr;
        // The library's property object serves both interfaces.
        p2 = static_cast<ITalImgProperty2*>(second);
        return ok;
    }
    // Ordinal 3 over bytes in memory, then ordinal 5 twice; a JPEG without
    // metadata is refused as ordinal 1 refuses it for reading values.
    bool OpenMemory(const void* data, int32_t size)
    {
        api = OvkEGetTalExifLib();
        if (api == nullptr || api->openMemory == nullptr)
            return false;
        ITalImgProperty* second = nullptr;
        int32_t kind = 0;
        const bool ok = api->openMemory(&file, data, size) >= 0 && file != nullptr &&
                        api->getProperty(&p, file, 0, 0, 0, 0, 0) >= 0 && p != nullptr &&
                        api->getProperty(&second, file, 0, 0, 0, 0, 0) >= 0 && second != nullptr &&
                        p->GetFileKind(&kind) == 0 && kind != kTalKindJpeg;
        p2 = static_cast<ITalImgProperty2*>(second);
        return ok;
    }
    // The tag path and the TIFF operator; each is absent when not handed out
    // with success.
    void OpenHelpers()
    {
        void* made = nullptr;
        if (api->createObject(api->tagId, &made) == 0 && made != nullptr)
            path = static_cast<ITalStackExifID*>(made);
        else if (made != nullptr)
            static_cast<ITalUnknown*>(made)->Release();
        made = nullptr;
        if (p->QueryInterface(*api->tiffOperatorId, &made) == 0 && made != nullptr)
            op = static_cast<ITalTiffOperator*>(made);
        else if (made != nullptr)
            static_cast<ITalUnknown*>(made)->Release();
    }
};

}  // namespace CBCT_FileDataInternal

#endif
