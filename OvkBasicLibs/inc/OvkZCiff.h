#ifndef OVKZCIFF_H
#define OVKZCIFF_H
// The reader of CRW (CIFF) raw files: a header and a heap whose directory
// sits at its end and whose entries may be heaps themselves. OvkZCRW reads
// the tree of directories (OvkZCiffIFD) and entries (OvkZCiffTag) with every
// value loaded, and answers the positions and values that raw development
// and the engine need. Nothing is written back.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZList.h"
#include "OvkZObject.h"
#include "OvkZString.h"
#include "OvkZTiffExifIFD.h"

class OvkZCiffIFD;
class OvkZStorage;

// One heap entry: the code (bits 14 and 15 the value's location, bits 0 to
// 13 the entry and its type), the value's size and its offset from the start
// of the heap that holds the entry, the loaded value, and for an entry that
// is itself a heap its directory.
class OvkZCiffTag {
public:
    OvkZCiffTag() = default;
    OvkZCiffTag(const OvkZCiffTag& other) { (void)Assign(other); }
    OvkZCiffTag& operator=(const OvkZCiffTag& other)
    {
        (void)Assign(other);
        return *this;
    }
    virtual ~OvkZCiffTag();

    // Copies code, size, offset and data; the sub-directory becomes a deep
    // copy of the other's (none when it has none). -1 when memory runs out.
    virtual OvkZResult Assign(const OvkZCiffTag& other);

    // Whether the entry is a heap ((code & 0xFF00) is 0x2800 or 0x3000).
    static bool IsHeapCode(uint16_t code);
    bool IsHeap() const { return IsHeapCode(code); }
    // True, with the value's offset and size, when the value lies in the heap
    // and is not loaded yet (no data, code below 0x4000, size above 0).
    // Otherwise false, and both 0 when the entry has no data and its code is
    // below 0x4000. Either output may be null.
    bool GetHeapLocation(uint32_t* offset, uint32_t* size) const;
    // Replaces the sub-directory by a new empty one; null when memory runs out.
    OvkZCiffIFD* NewSubDirectory();
    // The entry's dump text: depth tabs, code and offset, then "SUB-IFD" and
    // the nested entries one tab deeper, or the name (from the table, the CIFF
    // table for null), the size and up to ten value bytes.
    OvkZResult DumpText(OvkZString* out, const OvkZTiffExifTagName* table, int depth) const;

    uint16_t code = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    OvkZTypedBuffer<uint8_t> data;  // the loaded value; empty until loaded
    OvkZCiffIFD* sub = nullptr;     // owned; only for a heap entry
};

typedef OvkZListElementTemplate<OvkZCiffTag> OvkZCiffTagElement;

// Bounds that every heap of one file shares, so that a hostile file (a heap
// that contains itself, many entries naming the same heap) cannot make the
// reader walk or load without end.
struct OvkZCiffReadLimits {
    int depthLeft = 16;             // nesting of heaps below the root
    int64_t entriesLeft = 1 << 18;  // entries of all heaps together
    int64_t valueBytesLeft = -1;    // loaded value bytes; -1 = derive from the stream
};

// One heap's directory: entries in ascending code order (equal codes in the
// order added) and the storage position where the heap starts.
class OvkZCiffIFD {
public:
    OvkZCiffIFD() = default;
    OvkZCiffIFD(const OvkZCiffIFD& other) { (void)Assign(other); }
    OvkZCiffIFD& operator=(const OvkZCiffIFD& other)
    {
        (void)Assign(other);
        return *this;
    }
    ~OvkZCiffIFD() { RemoveAll(); }
    // Deep copy; answers the number of entries copied.
    int Assign(const OvkZCiffIFD& other);

    // Reads the heap of length L at storage position S: its directory, the
    // sub-heaps and every value. 0, the storage's code, or -1 for a heap,
    // directory or value that does not lie in the stream or passes the limits.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage, int order, int32_t start, int32_t length,
                                  OvkZCiffReadLimits* limits = nullptr);
    // Position -2 after every entry of lower or equal code, -1 at the end,
    // 0..count at that index; -1 for any other position.
    [[nodiscard]] OvkZResult Insert(const OvkZCiffTag& entry, int position);
    // The first entry with the code in this directory: 0 (copied when asked)
    // or -1.
    [[nodiscard]] OvkZResult FindTag(OvkZCiffTag* out, uint16_t code, int* index) const;
    // The same, then depth first through the sub-directories.
    [[nodiscard]] OvkZResult FindTagDeep(OvkZCiffTag* out, uint16_t code) const;
    const OvkZCiffTag* FindTagDeepPointer(uint16_t code) const;
    void RemoveAll();

    int GetCount() const { return m_count; }
    const OvkZCiffTag* GetAt(int index) const;
    int32_t GetHeapStart() const { return m_heapStart; }

private:
    uint16_t m_count = 0;
    mutable OvkZList m_entries;  // of OvkZCiffTagElement, owned; lookups move its remembered position
    int32_t m_heapStart = 0;
};

// A CRW file's tree, shared by reference.
class OvkZCRW : public OvkZObjContents {
public:
    OvkZCRW() = default;
    OvkZCRW(const OvkZCRW& other) : OvkZObjContents(), m_byteOrder(other.m_byteOrder), m_root(other.m_root) { }
    OvkZCRW& operator=(const OvkZCRW&) = delete;
    ~OvkZCRW() override = default;

    // Calls the callback with (text, context); nothing without a callback.
    virtual void Output(const char* text, OvkZTiffExifOutputProc callback, void* context) const;
    // The other's byte order and a copy of its root; the number of entries copied.
    virtual int AssignFrom(const OvkZCRW& other);
    // A new copy (the caller owns it), or null.
    virtual OvkZCRW* Clone() const;
    // The file from position 0: "II"/"MM", header length, "HEAPCCDR", then
    // the root heap. -1 for another file.
    [[nodiscard]] virtual OvkZResult Read(OvkZStorage* storage);
    [[nodiscard]] virtual OvkZResult ReadFile(const char* path);
    virtual uint8_t GetByteOrder() const { return m_byteOrder; }
    virtual int GetTagCount() const { return m_root.GetCount(); }
    [[nodiscard]] virtual OvkZResult GetTagAt(OvkZCiffTag* out, int index) const;
    [[nodiscard]] virtual OvkZResult DumpContents(OvkZTiffExifOutputProc callback, void* context) const;
    // Storage positions of root entries 0x2007, 0x2008 and 0x2005; -1 without one.
    virtual int GetScreennailOffset() const;
    virtual int GetThumbnailOffset() const;
    virtual int GetRawDataOffset() const;
    // From entry 0x1031 (root, then the sub-directories): -1 without it.
    virtual int GetRawWidth() const;
    virtual int GetRawHeight() const;
    // The value of entry 0x1835: 0, or -1 (buffer untouched).
    [[nodiscard]] virtual OvkZResult GetDecoderTable(OvkZTypedBuffer<uint8_t>* out) const;
    // The two texts of entry 0x080A; empty without it.
    virtual OvkZString GetMake() const;
    virtual OvkZString GetModel() const;

    // The entry names of the dump (ten rows and the closing row).
    static const OvkZTiffExifTagName* GetTagNames();

    const OvkZCiffIFD& GetRoot() const { return m_root; }

private:
    int RootEntryPosition(uint16_t code) const;
    const OvkZCiffTag* FindInTree(uint16_t code) const;
    OvkZString MakeModelText(bool model) const;

    uint8_t m_byteOrder = 0;
    OvkZCiffIFD m_root;
};

#endif
