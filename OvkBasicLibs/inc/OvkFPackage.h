#ifndef OVKFPACKAGE_H
#define OVKFPACKAGE_H
// An operation package: an ordered list of filter parameter objects applied
// to a picture as one edit, with an optional name. The package owns its
// operations. It copies, compares, applies and stores itself. One thread.
//
// Stored record (little-endian, offsets from the record's first byte): version
// 1, offset of the first operation record (28), number of operations, 16
// reserved bytes, then the operation records (OvkFBaseParamClass). The name
// is not stored.
#include <stdint.h>

#include "OvkFAutoCorrect.h"
#include "OvkFBaseParamClass.h"
#include "OvkZList.h"

class OvkZFileFormat;
class OvkZProgress;
class OvkZTccb;

class OvkFPackage {
public:
    static const int32_t kHeaderSize = 28;

    OvkFPackage() { }
    // Copies of all operations and the name (operations whose copy fails are
    // left out).
    OvkFPackage(const OvkFPackage& other);
    OvkFPackage& operator=(const OvkFPackage&) = delete;
    // Deletes every operation, first to last, then the name.
    virtual ~OvkFPackage();

    virtual OvkFPackage* Clone() const;

    // Deletes the own operations, then appends a copy of each of the other's
    // and takes its name. 0, or -10003 when a copy cannot be made (the copies
    // made so far stay).
    OvkZResult Copy(const OvkFPackage& other);
    // Equal names (both absent, or the same bytes), the same number of
    // operations, each equal to the one at the same place.
    bool IsEqual(const OvkFPackage& other) const;
    // Runs every enabled operation over the buffer in list order through the
    // library's filter runner; the six arguments are handed on.
    OvkZResult Apply(OvkZTccb* buffer, const OvkZRect* rect, void* progressContext, OvkFProgressFunc progress,
                     int32_t channels, OvkZTccb* selectMask, bool growByMargins);

    // Reads a stored package at the container's position, inserting the
    // operations from list position on, in their stored order. 0; -10708
    // for another version; -10202 for a position beyond the list's end;
    // -10715 for a header that cannot be right; -1 when an operation record
    // cannot be read (those read before stay); the container's codes.
    OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress, int32_t position);
    // Writes the header and every operation's record; the first error.
    OvkZResult WriteTo(OvkZFileFormat* container);

    int32_t GetCount() const { return m_operations.GetCount(); }
    // The operation at index, null outside the list.
    OvkFBaseParamClass* GetAt(int32_t index);
    // Appends an operation, which the package then owns.
    void Add(OvkFBaseParamClass* operation);
    // Unlinks the operations and deletes them.
    void RemoveAll();

    const char* GetName() const { return m_name; }
    // A copy of name; an empty name or null leaves none. False when memory runs out.
    bool SetName(const char* name);

private:
    OvkZList m_operations;   // of OvkFBaseParamClass, owned
    char* m_name = nullptr;  // owned; null for none
};

#endif
