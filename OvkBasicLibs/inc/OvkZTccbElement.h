#ifndef OVKZTCCBELEMENT_H
#define OVKZTCCBELEMENT_H
// File-bound image elements: the reference-counted holder of one picture of
// a layered image document. An element binds its image buffer to the file it
// came from (a JPEG file, a picture file ".iif", or an image stored in the
// document being read), may read the buffer only when it is first needed,
// may keep the source's bytes in memory, and writes the cheapest faithful
// form into a document: a reference to an image written before, the source's
// bytes, or the buffer encoded anew. A source whose modification time changed
// is never used. An element may also carry a filter whose output is computed
// rectangle by rectangle and cached.
//
// Element record in a document (32-bit little-endian values):
//   0 version 1 | 4 image offset from the record's start (0 none, 16 the
//   image follows, negative: an image written earlier) | 8 record length |
//   12 image length | 16 the image (a stored image buffer).
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZRectList.h"
#include "OvkZSharedRef.h"
#include "OvkZString.h"
#include "OvkZTime.h"

class OvkZKeyTable;
class OvkZProgress;
class OvkZStorage;
class OvkZTccb;
class OvkZTccbElementSaveTable;
class OvkZTccbSection;

// The filter an element may carry: makes its output buffer for a source and
// computes rectangles of the output from the source.
class OvkZTccbElementFilter : public OvkZSharedObject {
public:
    // The output buffer for the source; null on failure.
    virtual OvkZTccb* CreateOutput(OvkZTccb* source) = 0;
    // Computes the requested rectangle (or more) of the output; the
    // rectangle actually done goes to *done. 0 on success.
    virtual OvkZResult Compute(OvkZTccb* output, OvkZTccb* source, const OvkZRect& requested, OvkZRect* done) = 0;
};

// How a stored image is read into a buffer (OvkZTccbSection::ReadTccb): the
// row writer's optimise mode, the list position, kind and name of the new
// buffer, and its section (null: the section of the element's buffer).
struct OvkZTccbReadArgs {
    int optimiseMode = 1;
    int position = -1;
    int kind = 0;
    const char* name = nullptr;
    OvkZTccbSection* section = nullptr;  // not owned
};

// What a write of type 2 (JPEG colour) uses: handed to the section's encode
// callback as its parameter. A quality of 0 or less means none (75).
struct OvkZTccbWriteParams {
    int32_t jpegQuality = 0;
    void* encoderData = nullptr;  // the encoder's own, not owned
};

// Reference counted; the last Release destroys it with its buffers. One
// thread at a time.
class OvkZTccbElement {
public:
    static const int kRecordHeaderSize = 16;
    static const int kCopyPiece = 65536;
    static const int kDefaultQuality = 75;

    // An element around a buffer (owned from now on); detached.
    explicit OvkZTccbElement(OvkZTccb* buffer);
    // An element around a buffer read from the file; its stamp is read now.
    OvkZTccbElement(OvkZTccb* buffer, const char* sourcePath);
    OvkZTccbElement(const OvkZTccbElement&) = delete;
    OvkZTccbElement& operator=(const OvkZTccbElement&) = delete;

    OvkZTccbElement* AddRef()
    {
        ++m_refCount;
        return this;
    }
    // The last reference destroys the element; 0, or -1 when the count is
    // already below 1 (or the element is null).
    static int Release(OvkZTccbElement* element);
    int GetRefCount() const { return m_refCount; }

    // The buffer, read first when the element is lazy; null without one.
    OvkZTccb* GetTccb();
    // A buffer the caller may change: this element's own when it has the
    // only reference (it then no longer matches its source); otherwise this
    // element loses the caller's reference and *element becomes a new
    // element with a tile-sharing copy, whose buffer is answered.
    OvkZTccb* GetTccbForModify(OvkZTccbElement** element);
    bool IsLoaded() const { return !m_lazy || m_read; }
    // 1 nothing to do, 0 read, -1 failed (the old buffer stays).
    int ReadTccbIfNot();
    // Frees a lazily read buffer's pixels so that the next use reads them
    // again; 0, or 1 when there was nothing to free.
    int InvalidateCache();
    // Keeps the source image's bytes in memory so that a document can be
    // written without the source: 0 kept, 1 already kept or not of a kind
    // that is kept, -1 or -10707 failed.
    int ReadImageOnMemory();
    void FreeCache();

    // Reads one element record at the storage's position (the storage is
    // left at the record's end). With a save table an image written earlier
    // is shared: with element given, *element receives the element read
    // before (with a reference for the caller), else this element's buffer
    // shares its tiles. 0, 1 cancelled, -10708 another version, -1 failed.
    [[nodiscard]] OvkZResult ReadFrom(OvkZStorage* storage, const OvkZTccbReadArgs& args, OvkZProgress* progress,
                                      OvkZTccbElementSaveTable* saveTable, bool lazy, OvkZTccbElement** element);
    // Writes one element record at the storage's position: a reference when
    // allowed and the image is in the document already, else the source's
    // bytes when they may be used, else the buffer encoded in the type
    // (the stored-buffer mode). 0, 1 cancelled, or the first error.
    [[nodiscard]] OvkZResult WriteTo(OvkZStorage* storage, int type, OvkZProgress* progress,
                                     const OvkZTccbWriteParams* params, bool allowReference, OvkZKeyTable* saveTable,
                                     bool forceEncode);
    int ClearModified()
    {
        m_written = false;
        return 0;
    }
    // The progress units that writing will report.
    int GetProgressTotal();
    // Whether two elements hold the same picture; the buffers are first made
    // to share equal tiles.
    static bool IsSame(OvkZTccbElement* a, OvkZTccbElement* b, bool load, OvkZKeyTable* table);

    // Replaces the filter by a shared copy of the given one (null: none); 0.
    int SetFilter(const OvkZTccbElementFilter* filter);
    // Marks part (or, with null, all) of the filtered buffer out of date: 0
    // when the filtered buffer was deleted, 1 otherwise.
    int InvalidateFiltered(const OvkZRect* rect);
    // The filtered picture over the rectangle (null: the buffer's), computed
    // where needed; the buffer itself without a filter; null on failure.
    OvkZTccb* GetFilteredTccb(const OvkZRect* rect);

    const char* GetSourcePath() const { return m_sourcePath; }
    int32_t GetSourceOffset() const { return m_sourceOffset; }
    int32_t GetSourceLength() const { return m_sourceLength; }
    int32_t GetStoredKind() const { return m_storedKind; }
    OvkZRect GetStoredRect() const { return m_storedRect; }
    bool IsDetached() const { return m_detached; }
    bool IsWritten() const { return m_written; }
    bool HasCachedBytes() const { return m_cached != nullptr; }
    int32_t GetSavedStart() const { return m_savedStart; }
    int32_t GetSavedLength() const { return m_savedLength; }

private:
    ~OvkZTccbElement();

    enum SourceKind { kSourceJpeg, kSourcePicture, kSourceDocument };
    SourceKind GetSourceKind() const;
    // The source's modification time is readable and, when known, unchanged.
    bool SourceUnchanged() const;
    void ReplaceBuffer(OvkZTccb* buffer);
    // The two ways ReadFrom takes a record's image: shared with the element
    // that read it before, or read (or, lazily, only located) here. Both
    // leave the storage at recordEnd.
    OvkZResult ShareImage(OvkZStorage* storage, int recordEnd, int32_t imageLength, OvkZTccbElement* prior,
                          OvkZTccbElement** element);
    OvkZResult ReadImage(OvkZStorage* storage, int recordEnd, int32_t imageLength, const OvkZTccbReadArgs& args,
                         OvkZProgress* progress, OvkZTccbElementSaveTable* saveTable, bool lazy);
    OvkZResult CopySourceBytes(OvkZStorage* storage, bool* copied);
    OvkZResult Encode(OvkZStorage* storage, int type, OvkZProgress* progress, const OvkZTccbWriteParams* params,
                      OvkZKeyTable* saveTable, int imageStart);
    int ReadStoredImageToMemory(int32_t offset, int32_t length);

    int32_t m_refCount = 1;
    OvkZTccb* m_buffer = nullptr;  // owned; deleted through its section
    OvkZString m_sourcePath;
    OvkZFileTime m_sourceStamp;
    int32_t m_sourceOffset = 0;
    int32_t m_sourceLength = 0;
    int32_t m_storedKind = 1;
    uint8_t* m_cached = nullptr;  // owned copy of the source image's bytes
    int32_t m_savedStart = 0;
    int32_t m_savedLength = 0;
    bool m_encoded = false;
    int32_t m_savedType = 1;
    int32_t m_savedQuality = kDefaultQuality;
    bool m_written = false;
    bool m_detached = true;
    bool m_lazy = false;
    bool m_read = false;
    OvkZRect m_storedRect;
    OvkZSharedRef* m_filter = nullptr;  // one reference held
    OvkZTccb* m_filtered = nullptr;     // owned; deleted through its section
    OvkZRectList m_computed;
    OvkZTccbReadArgs m_readArgs;  // for the lazy read; name not kept
};

#endif
