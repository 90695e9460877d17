#ifndef OVKYFILETYPES_H
#define OVKYFILETYPES_H
// File types as the registry's class root names them: the type name of an
// extension, a class's icon location, and a process-wide sorted table from
// extensions to type names built once for lookups by the file windows.
#include "afxcoll.h"

class OvkYFileTypes {
public:
    // The type name registered for an extension key such as ".jpg"; empty
    // when a key or value is missing or the class name is empty.
    static CString GetTypeName(const char* extensionKey);
    // The class's DefaultIcon location with environment variables expanded.
    // When it holds a comma the part after the last comma is the icon index
    // (stored through index when given) and the part before it the answer.
    static CString GetDefaultIcon(const char* className, int* index = nullptr);
    // GetDefaultIcon of the class named by the extension key.
    static CString GetTypeIcon(const char* extensionKey, int* index = nullptr);

    // Builds the extension table once per process from every ".xxx" key of the
    // class root with a non-empty type name; later calls do nothing.
    static void BuildList();
    // Unsigned byte-wise comparison: -1, 0 or 1.
    static int CompareExtensions(const char* a, const char* b);
    // 1 and the name when the lower-case extension (with its dot) is in the
    // table; 0 when the table is not built, out is null or it is not listed.
    static int FindTypeName(const char* extension, CString* out);
    // Number of extensions in the table (0 before BuildList).
    static int GetListedCount();
};

#endif
