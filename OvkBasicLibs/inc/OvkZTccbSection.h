#ifndef OVKZTCCBSECTION_H
#define OVKZTCCBSECTION_H
// Buffer sections, the buffer manager and the buffer holder: a section owns
// the image buffers whose tiles are blocks of its virtual memory context;
// the manager owns the real-memory budget and the sections.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZMemVirtual.h"
#include "OvkZObject.h"
#include "OvkZTccb.h"

class OvkZFileFormat;
class OvkZKeyTable;
class OvkZProgress;
class OvkZStorage;

// Codec callbacks of stored buffers. The decoder writes coded data into a
// buffer at (left, top) with the given row-writer optimise mode; the encoder
// answers a heap block of coded data that the caller frees.
typedef OvkZResult (*OvkZTccbDecodeCallback)(OvkZTccb* destination, const void* data, int32_t length, int32_t left,
                                             int32_t top, int32_t optimiseMode);
typedef OvkZResult (*OvkZTccbEncodeCallback)(OvkZTccb* buffer, void** data, int32_t* length, void* parameter);

// A section: one virtual memory context (closed by the manager, not owned
// here) and the list of its buffers, which it owns: it creates, lists and
// deletes them. The list lock guards single list steps; the creation lock is
// held through DuplicateTccb and is taken before the list lock (CreateTccb
// makes its new buffer ready unlisted, with neither held).
//
// List positions: below 0 appends, 0 .. count inserts at that index, above
// the count makes the creating operation fail (null).
class OvkZTccbSection : public OvkZListElement {
public:
    enum { kNameSize = 512 };

    explicit OvkZTccbSection(OvkZMemVirtual* vm);
    // Deletes the buffers still listed (and the section file while its flag
    // is set) and forgets the virtual memory.
    ~OvkZTccbSection() override;
    // A constructed, uninitialised buffer of this section; null when memory
    // runs out.
    virtual OvkZTccb* NewTccb(int32_t kind, const char* name);

    // A new buffer of the pixel size filled with the pattern, listed at the
    // position; null on failure.
    OvkZTccb* CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength, int position = -1,
                         int32_t kind = 0, const char* name = nullptr);
    // A copy sharing every tile and the fill tile of source (the last listed
    // buffer for null). A kind below 1 or a null name take the source's.
    OvkZTccb* DuplicateTccb(OvkZTccb* source, int position = -1, int32_t kind = 0, const char* name = nullptr);
    // A new buffer holding the source's pixels inside rect
    // (OvkZTccb::InitCopyRect); source, kind and name default as above.
    OvkZTccb* CopyTccbRect(const OvkZRect& rect, OvkZTccb* source, bool clear, int position = -1, int32_t kind = 0,
                           const char* name = nullptr);
    // Unlists and deletes a buffer; -10401 when the section does not list it.
    OvkZResult DeleteTccb(OvkZTccb* buffer);
    // Deletes every buffer and the section file; 0.
    OvkZResult DeleteAllTccb();
    // Calls the buffers' memory callbacks, oldest serial number first: 1
    // when every one was called, 0 when one answered false.
    int RunCallbacks();
    // Writes dirty blocks to the swap file so that the budget can take
    // blockCount more blocks without writing; 0.
    OvkZResult PrepareVirtualMemory(int blockCount);
    // Makes identical tiles share one block: of a with b (at the same place,
    // or b's part at offsetRect), and, with collect or without b, among a's
    // own tiles. load lets blocks in the swap file take part. The pair table
    // (keys are block indexes) follows every merge. 0, -10401 (a buffer not
    // listed), -10003.
    OvkZResult Optimize(OvkZTccb* a, OvkZTccb* b = nullptr, const OvkZRect* rect = nullptr, bool collect = true,
                        bool load = false, const OvkZRect* offsetRect = nullptr, OvkZKeyTable* pairTable = nullptr);

    void SetCodecCallbacks(OvkZTccbDecodeCallback decode, OvkZTccbEncodeCallback encode)
    {
        m_decode = decode;
        m_encode = encode;
    }
    OvkZTccbDecodeCallback GetDecodeCallback() const { return m_decode; }
    OvkZTccbEncodeCallback GetEncodeCallback() const { return m_encode; }

    // Stored buffers (OvkZTccbStore.cpp): a 48-byte header, the fill tile
    // and the pixels of the image rectangle in a mode: 0 raw rows, 1 DMH
    // rows, 2 the encode callback's colour data and DMH alpha rows, 3 DMH
    // tiles (any other value) where tiles already in the save table are
    // stored as references. Written at the container's (storage's) position;
    // 0, 1 cancelled, or the first failure's code (what was written stays).
    // Modes 1 and 2 take buffers of 4-byte pixels only (-10402).
    [[nodiscard]] OvkZResult WriteTccb(OvkZTccb* buffer, OvkZFileFormat* container, int mode, OvkZProgress* progress,
                                       void* encoderParam, OvkZKeyTable* saveTable);
    [[nodiscard]] OvkZResult WriteTccb(OvkZTccb* buffer, OvkZStorage* storage, int mode, OvkZProgress* progress,
                                       void* encoderParam, OvkZKeyTable* saveTable);
    // Reads a stored buffer at the position into a new buffer listed at the
    // list position; null when the stored buffer is damaged or cut short,
    // cancelled, or memory is short (no buffer is left behind then).
    OvkZTccb* ReadTccb(OvkZFileFormat* container, int optimiseMode, int position, int32_t kind, const char* name,
                       OvkZProgress* progress, OvkZKeyTable* saveTable);
    OvkZTccb* ReadTccb(OvkZStorage* storage, int optimiseMode, int position, int32_t kind, const char* name,
                       OvkZProgress* progress, OvkZKeyTable* saveTable);
    // The mode and the rectangle of the stored buffer at the position, which
    // is kept.
    [[nodiscard]] static OvkZResult ReadTccbHeader(OvkZFileFormat* container, int* mode, OvkZRect* rect);
    [[nodiscard]] static OvkZResult ReadTccbHeader(OvkZStorage* storage, int* mode, OvkZRect* rect);
    // A stored buffer around already coded data (mode 2: a JPEG stream):
    // an all-zero fill tile and, for a non-empty size, the data and no alpha.
    [[nodiscard]] static OvkZResult WriteEncodedTccb(OvkZFileFormat* container, int mode, const void* data, int length,
                                                     int width, int height);
    [[nodiscard]] static OvkZResult WriteEncodedTccb(OvkZStorage* storage, int mode, const void* data, int length,
                                                     int width, int height);
    // Picture files (".iif", OvkZTccbStoreFile.cpp): a block of kind 256
    // with a 200 x 200 preview in mode 2 and a block of kind 1 with the
    // picture. The file replaces one at the path only once it is complete.
    [[nodiscard]] OvkZResult WriteTccbFile(OvkZTccb* buffer, const char* path, int mode, OvkZProgress* progress,
                                           void* encoderParam);
    OvkZTccb* ReadTccbFile(const char* path, int optimiseMode, int position, int32_t kind, const char* name,
                           OvkZProgress* progress);
    // The picture's rectangle from its header: -10707 no block of kind 1,
    // -10708 a header of another version, or the open's code.
    [[nodiscard]] static OvkZResult ReadTccbFileRect(OvkZRect* rect, const char* path);

    OvkZMemVirtual* GetVirtualMemory() const { return m_vm; }  // not owned; null once closed
    const char* GetName() const { return m_name; }
    const char* GetSectionFilePath() const { return m_sectionFilePath; }
    bool HasSectionFile() const { return m_sectionFile; }

    // Single list steps under the list lock (a buffer found may be deleted
    // by another thread right after).
    int GetCount() { return m_buffers.GetCount(); }
    OvkZTccb* GetAt(int index);
    bool IsListed(const OvkZTccb* buffer);
    char* GetListLockByte() { return m_buffers.GetLockByte(); }
    // The creation lock's byte, for timing it (OvkZLockWatch).
    char* GetCreateLockByte() { return m_createLock.GetLockByte(); }

protected:
    friend class OvkZTccbManager;

    // Links a new buffer at a list position under the list lock; false when
    // the position lies beyond the count.
    bool Insert(OvkZTccb* buffer, int position);
    // Lists a new buffer that was made ready, or deletes it: the buffer or null.
    OvkZTccb* Adopt(OvkZTccb* buffer, bool ready, int position);
    // Finds and unlinks a buffer, last index first; false when not listed.
    bool Unlist(const OvkZTccb* buffer);
    // Default source, kind and name of the derived buffers.
    OvkZTccb* DefaultSource(OvkZTccb* source);

    OvkZMemVirtual* m_vm;        // not owned: the manager closes it
    OvkZSafeList m_buffers;      // owns its OvkZTccb elements; its byte is the list lock
    bool m_sectionFile = false;  // set while the ".tcs" name is the section's
    char m_name[kNameSize] = {};
    OvkZSemaphore m_createLock;  // held through DuplicateTccb
    OvkZTccbDecodeCallback m_decode = nullptr;
    OvkZTccbEncodeCallback m_encode = nullptr;
    char m_sectionFilePath[kNameSize] = {};  // base path + ".tcs"
};

// The buffer manager: the real-memory budget (embedded virtual memory
// manager) and the sections, newest first, which it owns. The lock guards
// the section list and is never held while a section is cleared.
class OvkZTccbManager {
public:
    enum { kBlockSize = 4096, kMaxGrowthStep = 1024 };

    OvkZTccbManager() { }
    // A new section on a context; the Win32 manager makes Win32 sections.
    virtual OvkZTccbSection* NewSection(OvkZMemVirtual* vm);
    // Deletes every section, then ends the real memory.
    virtual ~OvkZTccbManager();
    OvkZTccbManager(const OvkZTccbManager&) = delete;
    OvkZTccbManager& operator=(const OvkZTccbManager&) = delete;

    // Starts the real memory: bytes / 4,096 frames rounded up, taken from
    // the allocator (the pool's own heap allocator for null).
    [[nodiscard]] OvkZResult InitRealMem(int64_t bytes, OvkZMemAlloc* allocator);
    // A section with its context and swap file "<folder>\<name>.vm0";
    // sizes in bytes. Null when the name (511) or the base path (507
    // characters) would not fit, or the context or section cannot be made.
    OvkZTccbSection* CreateSection(uint64_t initialSize, const char* name, const char* folder,
                                   OvkZMemVirtualFileIO* pageFile, uint64_t maximumSize);
    // Clears, closes and deletes a section: the status of clearing it, or
    // -10401 when the manager does not list it.
    OvkZResult DeleteSection(OvkZTccbSection* section);
    // Deletes every section; the status of ending the real memory.
    OvkZResult DeleteAllSections();

    OvkZMemVirtualManager& GetRealMemory() { return m_realMemory; }
    int GetSectionCount();
    OvkZTccbSection* GetSectionAt(int index);  // 0 = the newest

    // The growth step of a context of maximumBlocks blocks: 1/64 of it,
    // at least 1 and at most 1,024.
    static int GrowthStepOf(int64_t maximumBlocks);

protected:
    OvkZMemVirtualManager m_realMemory;
    OvkZList m_sections;   // of OvkZTccbSection, owned, newest first
    OvkZSemaphore m_lock;  // guards m_sections
};

// Holder of one image buffer and an owned flag. Free (and the destructor)
// deletes an owned buffer through its section.
class OvkZTccbHolder {
public:
    explicit OvkZTccbHolder(OvkZTccb* buffer = nullptr, bool owned = true)
        : m_buffer(buffer), m_owned(buffer != nullptr && owned)
    { }
    ~OvkZTccbHolder() { (void)Free(); }
    OvkZTccbHolder(const OvkZTccbHolder&) = delete;
    OvkZTccbHolder& operator=(const OvkZTccbHolder&) = delete;

    // Deletes the buffer when owned and clears the pointer; clears the owned
    // flag. The section's result, or 0 when nothing was deleted.
    OvkZResult Free();
    // Frees what is held, then holds buffer.
    OvkZResult Reset(OvkZTccb* buffer, bool owned = true);
    // Gives the buffer away without deleting it.
    OvkZTccb* Detach();
    OvkZTccb* Get() const { return m_buffer; }  // lends
    OvkZTccb* operator->() const { return m_buffer; }
    bool IsOwned() const { return m_owned; }

private:
    OvkZTccb* m_buffer;
    bool m_owned;
};

#endif
