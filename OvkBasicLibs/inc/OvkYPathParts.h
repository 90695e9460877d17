#ifndef OVKYPATHPARTS_H
#define OVKYPATHPARTS_H
// A Windows path split into root, folder components and file name, with "."
// and ".." components tidied away and the pieces joined again. The file
// helpers (OvkYFile) take folder paths from it; the catalogue builds the paths
// of its side folders with it.
#include <windows.h>

#include "afxcoll.h"

class OvkYPathSpec {
public:
    // Empty parts; a non-null path is parsed with the drive colon accepted at
    // index 1 and, with tidy set, tidied.
    explicit OvkYPathSpec(const char* path = nullptr, bool tidy = false);
    OvkYPathSpec(const OvkYPathSpec& other) { Assign(other); }
    OvkYPathSpec& operator=(const OvkYPathSpec& other)
    {
        Assign(other);
        return *this;
    }
    ~OvkYPathSpec() = default;

    // Appends the pieces of path to the parts. colonPos is the only character
    // index where ':' is accepted (-1 for none); false when a ':' stands
    // anywhere else (parsing goes on without it).
    bool SplitPath(const char* path, int colonPos);
    // SplitPath with the text read in the given code page instead of the OEM
    // code page (the character tests are made on UTF-16, so double-byte
    // characters whose second byte is 0x5C stay whole in code page 932).
    bool SplitPathInCodePage(const char* path, int colonPos, UINT codePage);

    // Parses a relative path onto the parts (no colon accepted). On a misplaced
    // colon the parts stay as they were and the answer is 0; otherwise 1 (also
    // for null, which is not parsed), the parts tidied when tidy is set.
    int Append(const char* path, bool tidy);
    // A copy of base with the components and file name of relative (its root
    // dropped) appended and tidied.
    static OvkYPathSpec Combine(const OvkYPathSpec& base, const OvkYPathSpec& relative);
    void Assign(const OvkYPathSpec& other);
    // Removes ".\" components but a first one, and folder names cancelled by a
    // following "..\"; unresolvable leading ".." components remain.
    void Tidy();

    // The root and the first count components (all when count < 0); the text
    // lives in the object until the next call.
    const char* JoinComponents(int count);
    // The file name, or null when there is none.
    const char* GetFileName() const;
    // A non-null text becomes the root; null empties it.
    void SetRoot(const char* text);

    const CString& GetRoot() const { return m_root; }
    int GetComponentCount() const { return static_cast<int>(m_components.GetSize()); }
    CString GetComponent(int index) const { return m_components.GetAt(index); }

private:
    CString m_root;             // "C:" or "\\server"; empty without either
    CStringArray m_components;  // each ends with '\'; a first "\" starts at the root
    CString m_fileName;         // empty when the path ends with a separator
    CString m_joined;           // working text of JoinComponents
};

#endif
