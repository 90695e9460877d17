#ifndef OVKFBASEPARAMCLASS_H
#define OVKFBASEPARAMCLASS_H
// Filter parameter objects: one filter's parameter block with an enabled
// flag, which can create its filter, copy and compare itself, and store
// itself in an open block of the library's container file. A package chains
// them in a list (the base is a list element). One owner, one thread.
//
// Stored record (little-endian): a 28-byte record header {version 1, header
// size 28, filter id, 16 reserved bytes}, a 32-byte parameter header
// {version 1, header size 32, block size, enabled byte, 19 reserved bytes},
// then the block. Readers continue at a header's start plus its size field.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkZList.h"
#include "OvkZObject.h"

class OvkZFileFormat;

class OvkFBaseParamClass : public OvkZListElement {
public:
    static const int32_t kRecordHeaderSize = 28;
    static const int32_t kParamHeaderSize = 32;
    // Stored blocks larger than this are refused before memory is taken.
    static const int32_t kMaxStoredBlock = 1 << 24;

    // Creates an object of a parameter class from a source object of the
    // same class (a copy), or with no block when source is null.
    typedef OvkFBaseParamClass* (*Factory)(OvkFBaseParamClass* source);

    OvkFBaseParamClass() { }
    // Takes the other's enabled flag and, when it holds a block, a copy of it
    // (none when memory runs out).
    OvkFBaseParamClass(const OvkFBaseParamClass& other);
    OvkFBaseParamClass& operator=(const OvkFBaseParamClass&) = delete;
    ~OvkFBaseParamClass() override { }

    virtual int32_t GetFilterId() const = 0;
    // A new filter of the matching class, owned by the caller, or null.
    virtual OvkFBase* CreateFilter() const = 0;
    virtual int32_t GetParamSize() const = 0;
    // Copies the block into out (GetParamSize bytes), first making it from
    // the filter's defaults when there is none. 0; -1 for a size below 1;
    // 55533 (-10003) when the block or the filter cannot be made; the
    // filter's GetDefaultParameter code. On failure no block is kept and out
    // is not written.
    virtual OvkZResult EnsureParam(void* out);
    // Copies GetParamSize bytes from in into the block; 0, -1, or -10003.
    virtual OvkZResult SetParam(const void* in);
    // A copy made by the factory; null for an unknown id or no memory.
    virtual OvkFBaseParamClass* Clone();
    // The parameter header and block at the container's position. A stored
    // block shorter than the class's keeps the rest of the object's block
    // (the defaults for a new object); a longer one is read up to the
    // class's size and passed over. -10708 for another version; -10715 for a
    // header size below 32 or a block size below 0 or above kMaxStoredBlock;
    // the container's codes.
    virtual OvkZResult ReadFrom(OvkZFileFormat* container);
    // The parameter header and block (the defaults when there is none).
    virtual OvkZResult WriteTo(OvkZFileFormat* container);
    virtual bool IsEnabled() const { return m_enabled != 0; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    // Same enabled flag, filter id and block size, and equal blocks (each
    // made from the defaults when missing).
    virtual bool IsEqual(OvkFBaseParamClass* other);

    bool HasBlock() const { return m_block != nullptr; }

    // The filter ids of the table: 1002, 1300, 1500, 1600, 2300, 2401, 2500, 2600.
    static bool IsKnownFilterId(int32_t filterId);
    // The class of a filter id: its factory (null removes it). False for an
    // id outside the table. Parameter classes register themselves.
    // <windows.h> renames RegisterClass; as for FindResource of the
    // Photoshop resources, the renamed forms lead to this one.
#pragma push_macro("RegisterClass")
#undef RegisterClass
    static bool RegisterClass(int32_t filterId, Factory factory);
    static bool RegisterClassA(int32_t filterId, Factory factory)
    {
        return RegisterClass(filterId, factory);
    }
    static bool RegisterClassW(int32_t filterId, Factory factory)
    {
        return RegisterClass(filterId, factory);
    }
#pragma pop_macro("RegisterClass")
    // A new object of the id's class, copied from source when given; null
    // for an id without a class or when memory runs out.
    static OvkFBaseParamClass* CreateById(int32_t filterId, OvkFBaseParamClass* source);
    // One stored record; null on any failure (nothing half-read is left).
    static OvkFBaseParamClass* ReadObject(OvkZFileFormat* container);
    // Writes one record; 0 or the first failing code (-1 without an object).
    static OvkZResult WriteObject(OvkFBaseParamClass* object, OvkZFileFormat* container);

protected:
    // Makes the block (GetParamSize bytes) when there is none; false when
    // memory runs out.
    bool MakeBlock();
    void DropBlock();
    // A copy of the block (the defaults when there is none) in copy, sized
    // GetParamSize: 0; -1 for a size below 1 or no memory; EnsureParam's code.
    OvkZResult CopyBlock(OvkZTypedBuffer<uint8_t>* copy);

    uint8_t* m_block = nullptr;             // the block in m_blockStore, or null
    OvkZTypedBuffer<uint8_t> m_blockStore;  // owns the block's bytes
    uint8_t m_enabled = 1;
};

#endif
