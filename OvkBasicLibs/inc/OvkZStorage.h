#ifndef OVKZSTORAGE_H
#define OVKZSTORAGE_H
// Byte streams of the imaging library: the stream interface OvkZStorage with
// its typed little-endian values, the pass-through filter, the memory streams,
// the C-library file object OvkZFile4html, the file stream and the block cache.
//
// Conventions shared by every stream:
// - offsets, lengths and counts are signed 32-bit byte counts;
// - Read and Write take the count by pointer: the count asked for on entry,
//   the count moved on return;
// - results are 16-bit codes (OvkZError.h): 0 success, negative failures;
// - a stream holds no lock and belongs to one thread at a time.
#include "OvkZByteOrder.h"
#include "OvkZError.h"
#include "OvkZList.h"
#include "OvkZObject.h"
#include "OvkZPathString.h"

#include <stdio.h>

class OvkZString;

// Seek origins of OvkZStorage::Seek.
enum OvkZStorageOrigin {
    kOvkSeekStart = 1,
    kOvkSeekEnd = 2,  // the base counts back from the end, the memory-write stream forward
    kOvkSeekCurrent = 3,
};

// Capability flags of OvkZStorage::GetFlags.
enum OvkZStorageFlag : unsigned char {
    kOvkStreamReadable = 0x01,
    kOvkStreamWritable = 0x02,
    kOvkStreamSeekable = 0x20,
    kOvkStreamResizable = 0x40,
    kOvkStreamLengthKnown = 0x80,
};

// Kind codes of OvkZStorage::GetKind.
enum OvkZStorageKind {
    kOvkStorageBase = 0,
    kOvkStorageCacheBlock = 2,
    kOvkStorageFile = 3,
    kOvkStorageFilter = 5,
    kOvkStorageMemBrowse = 6,
    kOvkStorageMemory = 7,
    kOvkStorageMemoryWrite = 8,
};

// The byte-stream interface and its base behaviour: a position and a length
// that seeking clamps to (a target before the start is refused with
// kOvkErrStreamSeek and the position kept), no data of its own.
class OvkZStorage : public OvkZObjContents {
public:
    OvkZStorage() = default;
    ~OvkZStorage() override = default;
    OvkZStorage(const OvkZStorage&) = delete;
    OvkZStorage& operator=(const OvkZStorage&) = delete;

    virtual int GetKind() const { return kOvkStorageBase; }
    virtual OvkZResult Seek(int offset, int origin);
    virtual int GetPosition() const { return m_position; }
    virtual OvkZResult SetLength(int length);
    virtual int GetLength() const { return m_length; }
    virtual OvkZResult Write(const void* data, int* count);
    virtual OvkZResult Read(void* data, int* count);
    virtual OvkZResult Flush() { return kOvkOk; }
    // Copies the whole source into this stream (both positions are kept);
    // 1 when either stream lacks a capability it needs.
    virtual OvkZResult CopyFrom(OvkZStorage* source, int chunk);
    virtual unsigned char GetFlags() const { return 0xE3; }
    virtual OvkZResult GetPath(OvkZPathString* path) const;
    // The bytes at the current position and how many follow; null for streams
    // that have no memory of their own.
    virtual unsigned char* GetDirect(int* available);

    // Non-virtual helpers over the slots above.
    [[nodiscard]] OvkZResult SeekTo(int offset, int origin) { return Seek(offset, origin); }
    int Tell() const { return GetPosition(); }
    // -1 when fewer than count bytes moved.
    [[nodiscard]] OvkZResult ReadExact(void* data, int count);
    [[nodiscard]] OvkZResult WriteExact(const void* data, int count);
    // count bytes (0: all that follow) from the source's position to this
    // stream's position in chunks (0: one chunk); -1 when fewer follow.
    [[nodiscard]] OvkZResult CopyRangeFrom(OvkZStorage* source, int count, int chunk);

    // Typed values, little-endian. A value that arrives short is an error
    // (-10605, -10601 for writes) and the output is left zero.
    [[nodiscard]] OvkZResult WriteByte(unsigned char value);
    [[nodiscard]] OvkZResult ReadByte(unsigned char* value);
    [[nodiscard]] OvkZResult WriteChar(char value);
    [[nodiscard]] OvkZResult ReadChar(char* value);
    [[nodiscard]] OvkZResult WriteInt16(short value);
    [[nodiscard]] OvkZResult ReadInt16(short* value);
    [[nodiscard]] OvkZResult WriteInt32(int value);
    [[nodiscard]] OvkZResult ReadInt32(int* value);
    [[nodiscard]] OvkZResult WriteInt32Pair(int first, int second);
    [[nodiscard]] OvkZResult ReadInt32Pair(int* first, int* second);
    // A 32-bit length and that many bytes without terminator. Reading refuses
    // a negative length (-10606) and a length beyond the data (-10605); the
    // string is changed only on success.
    [[nodiscard]] OvkZResult WriteString(const char* text);
    [[nodiscard]] OvkZResult ReadString(OvkZString* text);
    // The portable real: 16-bit binary exponent, 48-bit decimal magnitude
    // (mantissa × 1e14) with the sign in its top bit.
    [[nodiscard]] OvkZResult WriteDouble(double value);
    [[nodiscard]] OvkZResult ReadDouble(double* value);

    // The eight bytes of the portable real of a value, and back.
    static void EncodeDouble(double value, unsigned char out[8]);
    static double DecodeDouble(const unsigned char in[8]);

protected:
    // Typed helpers: move exactly size bytes, mapping a short transfer to an error.
    OvkZResult WriteValue(const void* data, int size);
    OvkZResult ReadValue(void* data, int size);

    int m_position = 0;
    int m_length = 0;
};

// A stream that passes everything to an underlying stream (not owned) and
// keeps its own copy of the underlying position.
class OvkZStorageFilter : public OvkZStorage {
public:
    explicit OvkZStorageFilter(OvkZStorage* underlying) : m_underlying(underlying) { SyncPosition(); }

    int GetKind() const override { return kOvkStorageFilter; }
    OvkZResult Seek(int offset, int origin) override;
    int GetPosition() const override;
    OvkZResult SetLength(int length) override;
    int GetLength() const override;
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Read(void* data, int* count) override;
    OvkZResult Flush() override;
    unsigned char GetFlags() const override;

    OvkZStorage* GetUnderlying() const { return m_underlying; }  // not owned

protected:
    void SyncPosition() { m_filterPosition = m_underlying ? m_underlying->GetPosition() : 0; }

    OvkZStorage* m_underlying = nullptr;  // not owned
    int m_filterPosition = 0;
};

// Read-only view of a caller's block (not owned, never freed).
class OvkZStorageMemBrowse : public OvkZStorage {
public:
    OvkZStorageMemBrowse(const void* data = nullptr, int length = 0) { SetData(data, length); }

    int GetKind() const override { return kOvkStorageMemBrowse; }
    OvkZResult SetLength(int length) override;
    OvkZResult Read(void* data, int* count) override;
    unsigned char GetFlags() const override { return 0xA1; }

    virtual void SetData(const void* data, int length);
    virtual unsigned char* GetData() const { return m_data; }

protected:
    unsigned char* m_data = nullptr;  // not owned by the browse stream
};

// A fixed-size block that can be written in place and re-allocated by
// SetLength. The caller's block is not owned; a block made by SetLength is.
class OvkZStorageMemory : public OvkZStorageMemBrowse {
public:
    OvkZStorageMemory(void* data = nullptr, int length = 0) : OvkZStorageMemBrowse(data, length) { }
    ~OvkZStorageMemory() override;

    int GetKind() const override { return kOvkStorageMemory; }
    OvkZResult SetLength(int length) override;
    OvkZResult Write(const void* data, int* count) override;
    void SetData(const void* data, int length) override;

private:
    bool m_owned = false;
};

// A growable write buffer: grows in steps of 153,600 bytes (or a first
// allocation of the caller's choice) and owns its buffer.
class OvkZStorageMemoryWrite : public OvkZStorage {
public:
    static const int kStep = 153600;

    OvkZStorageMemoryWrite() = default;
    ~OvkZStorageMemoryWrite() override;

    int GetKind() const override { return kOvkStorageMemoryWrite; }
    // Origin 2 counts forward from the end; a target beyond the length
    // extends the stream with zero bytes.
    OvkZResult Seek(int offset, int origin) override;
    int GetPosition() const override { return m_pos; }
    OvkZResult SetLength(int length) override;
    int GetLength() const override { return m_len; }
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Read(void* data, int* count) override;
    unsigned char* GetDirect(int* available) override;

    unsigned char* GetData() const { return m_buffer; }
    int GetCapacity() const { return m_capacity; }
    // Size of the first allocation; below 1 means whole 153,600-byte steps.
    void SetInitialSize(int bytes) { m_initialSize = bytes; }
    // Re-allocates an owned buffer to exactly the length.
    OvkZResult Compact();

private:
    OvkZResult Reserve(long long needed);

    unsigned char* m_buffer = nullptr;  // owned
    int m_capacity = 0;
    int m_len = 0;
    int m_pos = 0;
    int m_initialSize = kStep;
};

// Open modes of OvkZFile4html.
enum OvkZFileMode {
    kOvkFileRead = 1,
    kOvkFileReadWrite = 2,
    kOvkFileWrite = 3,
};

// Seek origins of OvkZFile4html::Seek (unlike the streams').
enum OvkZFileOrigin {
    kOvkFileSeekStart = 0,
    kOvkFileSeekEnd = 1,
    kOvkFileSeekCurrent = 2,
};

// A C stream reading the file at path (binary), or null. Others may read
// the file meanwhile, and rename or delete it under the open stream (a
// folder's pictures are read while the user renames, moves and deletes
// them); with othersMayWrite they may write it too, else writers are shut
// out. The caller closes the stream with fclose.
FILE* OvkZOpenForReading(const char* path, bool othersMayWrite);

// A file named by a path, opened through the C library's shared-mode stream
// functions (reading through OvkZOpenForReading); answers result codes.
// Owns its open C stream.
class OvkZFile4html {
public:
    explicit OvkZFile4html(const char* path);
    virtual ~OvkZFile4html();
    OvkZFile4html(const OvkZFile4html&) = delete;
    OvkZFile4html& operator=(const OvkZFile4html&) = delete;

    virtual OvkZResult Create(int mode);
    virtual OvkZResult Remove();
    virtual OvkZResult Open(int mode);
    virtual OvkZResult Close();
    virtual OvkZResult Flush();
    virtual OvkZResult OpenOrCreate(int mode);
    virtual OvkZResult Write(const void* data, int length, int* written);
    virtual OvkZResult Read(void* data, int length, int* read);
    virtual OvkZResult Seek(int offset, int origin);
    virtual OvkZResult Tell(int* position);
    virtual OvkZResult SetLength(int length);
    virtual OvkZResult GetLength(int* length);
    virtual bool Exists() const;
    virtual OvkZResult Rename(const OvkZFile4html& target);

    OvkZPathString GetPath() const { return m_path; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    enum LastOp { kNone, kReading, kWriting };
    // A C stream opened for update needs a positioning call between a read
    // and a write; this makes it when the direction changes.
    void Turn(LastOp next);
    OvkZResult OpenWith(const char* cmode, int share);

    FILE* m_file = nullptr;  // owned
    OvkZPathString m_path;
    LastOp m_lastOp = kNone;
};

// The stream half of OvkZStorageFile. The stream and the file object both
// have Seek(int, int), SetLength(int) and Flush() slots with different
// meanings; this class gives the stream's three their own names so that the
// file stream can implement both sets.
class OvkZStorageFileStreamHalf : public OvkZStorage {
public:
    OvkZResult Seek(int offset, int origin) final { return StreamSeek(offset, origin); }
    OvkZResult SetLength(int length) final { return StreamSetLength(length); }
    OvkZResult Flush() final { return StreamFlush(); }

protected:
    virtual OvkZResult StreamSeek(int offset, int origin) = 0;
    virtual OvkZResult StreamSetLength(int length) = 0;
    virtual OvkZResult StreamFlush() = 0;
};

// A byte stream over a file: open it with the file half's Open or Create,
// use it as a stream, close it with the file half's Close. Origins are the
// stream's (1 start, 2 end, 3 current).
class OvkZStorageFile : public OvkZStorageFileStreamHalf, public OvkZFile4html {
public:
    explicit OvkZStorageFile(const char* path) : OvkZFile4html(path) { }
    ~OvkZStorageFile() override = default;
    // A new stream for the path (not opened), or null.
    static OvkZStorageFile* OpenPath(const char* path);

    int GetKind() const override { return kOvkStorageFile; }
    int GetPosition() const override { return m_counter; }
    int GetLength() const override;
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Read(void* data, int* count) override;
    unsigned char GetFlags() const override { return 0xE3; }
    OvkZResult GetPath(OvkZPathString* path) const override;

    // The stream's names win where the two halves share one.
    using OvkZFile4html::GetLength;
    using OvkZFile4html::GetPath;
    using OvkZFile4html::Read;
    using OvkZFile4html::Tell;
    using OvkZFile4html::Write;
    using OvkZStorage::Flush;
    using OvkZStorage::GetLength;
    using OvkZStorage::Read;
    using OvkZStorage::Seek;
    using OvkZStorage::SetLength;
    using OvkZStorage::Tell;
    using OvkZStorage::Write;
    OvkZFile4html& File() { return *this; }

protected:
    OvkZResult StreamSeek(int offset, int origin) override;
    OvkZResult StreamSetLength(int length) override;
    OvkZResult StreamFlush() override { return kOvkOk; }

private:
    void ReadBackCounter();

    int m_counter = 0;  // -1 when the file position could not be read back
};

// One cached block: its bytes and its number (offset / block size).
struct OvkZStorageCacheBlockElement {
    OvkZTypedBuffer<unsigned char> bytes;
    int block = -1;
};

// A filter that keeps the most recently used fixed-size blocks of its
// underlying stream (not owned) in memory; writes go through to it.
class OvkZStorageCacheBlock : public OvkZStorageFilter {
public:
    OvkZStorageCacheBlock(OvkZStorage* underlying, int blockSize, int maxBlocks);
    ~OvkZStorageCacheBlock() override;

    int GetKind() const override { return kOvkStorageCacheBlock; }
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Read(void* data, int* count) override;
    // The filter's, and the cache is emptied (a shorter stream makes cached bytes stale).
    OvkZResult SetLength(int length) override;

    virtual OvkZResult ClearCache();
    virtual bool GetCacheOnWrite() const { return m_cacheOnWrite; }
    virtual void SetCacheOnWrite(bool on) { m_cacheOnWrite = on; }
    virtual bool GetMoveOnWriteHit() const { return m_moveOnWriteHit; }
    virtual void SetMoveOnWriteHit(bool on) { m_moveOnWriteHit = on; }

    int GetBlockSize() const { return m_blockSize; }
    int GetCachedCount() const { return m_cache.GetCount(); }
    // Block number of the cached element at an index, most recent first; -1 beyond.
    int GetCachedBlock(int index);

private:
    typedef OvkZListElementTemplate<OvkZStorageCacheBlockElement> Element;

    Element* Find(int block);
    void MoveToFront(Element* e);
    void Drop(Element* e);
    OvkZResult AddBlock(int block, const unsigned char* data, int length);
    void InvalidateRange(long long first, long long end);
    // The stages of Read for bytes from .. to of one block, copied to out;
    // each adds what it delivered to *delivered. ServeCached answers whether
    // the cache held them; the readers answer whether Read goes on with the
    // next block.
    bool ServeCached(int block, int from, int to, unsigned char* out, long long* delivered);
    // Reads up to *got bytes of the underlying stream at offset: the read's
    // result, or kOvkFailed when the stream cannot be moved there.
    OvkZResult ReadUnderlying(long long offset, unsigned char* out, int* got);
    bool ReadWholeBlock(int block, unsigned char* out, long long* delivered);
    bool ReadPartOfBlock(int block, int from, int to, unsigned char* out, long long* delivered);

    int m_blockSize;
    int m_maxBlocks;
    OvkZList m_cache;  // owns its elements; first is the most recently used
    OvkZTypedBuffer<unsigned char> m_scratch;
    bool m_cacheOnWrite = true;
    bool m_moveOnWriteHit = true;
};

#endif
