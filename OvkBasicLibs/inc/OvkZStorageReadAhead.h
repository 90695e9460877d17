#ifndef OVKZSTORAGEREADAHEAD_H
#define OVKZSTORAGEREADAHEAD_H
// The read-ahead filter of the byte streams (OvkZStorage.h).
#include "OvkZStorage.h"

// Kind codes of OvkZStorageReadAhead::GetKind and OvkZStorageReadFile::GetKind,
// beside OvkZStorageKind's.
const int kOvkStorageReadAhead = 9;
const int kOvkStorageReadFile = 10;

// The longest full path whose head OvkZStorageReadFile keeps, with its end.
const int kOvkStorageFullPathBytes = 260;

// A file's state as the kept head of OvkZStorageReadFile knows it: its size
// and its creation, last-write and change times (100 ns units since 1601;
// the change time moves with every write and every change of the others).
struct OvkZStorageFileState {
    long long size = -1;
    unsigned long long created = 0;
    unsigned long long written = 0;
    unsigned long long changed = 0;
    bool operator==(const OvkZStorageFileState& o) const
    {
        return size == o.size && created == o.created && written == o.written && changed == o.changed;
    }
};

// A file opened by path for reading through its own Win32 handle, the
// underlying stream of a read-ahead filter for parsers of file headers:
// opening is one CreateFile, one length query and one query of the handle's
// times, every read a seek of the handle and one ReadFile (a seek of the stream is only a new position),
// closing one CloseHandle. Under Wine each of those is a trip through the Wine server or
// the kernel, and a header read through the C library's streams cost twice
// as many (an existence check, position and length queries, seeks). Others
// may read the file meanwhile but not write it, as with OvkZFile4html's
// reading. Writes and SetLength are refused.
//
// The process keeps the head of the file read last (what the streams read of
// it from its start, up to 256 kB), shared by every module: a stream opened
// on the same full path while the file keeps its size and times answers
// from it with no open at all (one attribute query instead), and opens the
// file only for a read beyond it. Files changed
// within the last two seconds are not kept, so a rewritten file is always
// read again. A stream answering from the kept head reads the file by path
// when it needs more, and answers kOvkErrFileOpen for such a read when the
// file has changed or gone since it opened.
class OvkZStorageReadFile : public OvkZStorage {
public:
    OvkZStorageReadFile() = default;
    ~OvkZStorageReadFile() override;

    // 0; kOvkErrFileNotFound for an empty path or one that names nothing,
    // kOvkErrFileOpen for a file that cannot be opened (a folder, a file
    // others write, or this stream open already). A file beyond 31 bits
    // opens with length 0, as OvkZStorageFile reports it.
    [[nodiscard]] OvkZResult Open(const char* path);
    void Close();
    bool IsOpen() const { return m_open; }
    // Whether the stream holds a handle of the file: false while every read
    // so far was answered from the kept head.
    bool HoldsHandle() const { return m_file != nullptr; }
    // The kept head this stream's file is in, 0 when none: another stream
    // answering the same nonzero number reads the same bytes of the same
    // unchanged file, so what a reader parsed from one serves the next.
    unsigned GetHeadGeneration() const { return m_generation; }

    int GetKind() const override { return kOvkStorageReadFile; }
    OvkZResult SetLength(int length) override;
    OvkZResult Write(const void* data, int* count) override;
    // Fewer bytes than asked at the end of the file; kOvkErrStreamEnd when
    // none follow.
    OvkZResult Read(void* data, int* count) override;
    unsigned char GetFlags() const override { return 0xA1; }

private:
    // Opens the handle of a stream that answered from the kept head so far;
    // false when the file cannot be opened or is no longer in m_state.
    bool OpenHandle();

    void* m_file = nullptr;  // the HANDLE, owned
    bool m_open = false;
    bool m_keep = false;           // reads of the file may be kept for the next reader
    unsigned m_generation = 0;     // the kept head this stream's file is in; 0 none
    OvkZStorageFileState m_state;  // of the file when opened
    char m_fullPath[kOvkStorageFullPathBytes] = {};
};

// A read-only filter over an underlying stream (not owned) that reads it in
// large pieces and answers reads, seeks and the length from memory. Parsers
// that read many small fields at scattered offsets (a TIFF directory and its
// values, a JPEG's marker walk) then cost one underlying read per piece
// instead of a seek and a read per field, which matters where every file call
// is dear (Wine). The underlying length is asked once, when the filter is
// made; the underlying stream must not change while the filter is used, and
// its position is left wherever the last piece was read until
// SyncUnderlying. Writes and SetLength are refused. A piece of the default
// size passes to the next filter made when this one goes (a few wait for any
// thread), so the filter of each reader of a picture allocates none.
class OvkZStorageReadAhead : public OvkZStorage {
public:
    static const int kDefaultPiece = 65536;

    explicit OvkZStorageReadAhead(OvkZStorage* underlying, int piece = kDefaultPiece);
    ~OvkZStorageReadAhead() override;

    int GetKind() const override { return kOvkStorageReadAhead; }
    // A target before the start (or beyond 31 bits) is refused and the
    // position kept; a target beyond the end is taken, as a file takes it.
    OvkZResult Seek(int offset, int origin) override;
    OvkZResult SetLength(int length) override;
    OvkZResult Write(const void* data, int* count) override;
    OvkZResult Read(void* data, int* count) override;
    unsigned char GetFlags() const override { return 0xA1; }

    // Brings the range into memory with one underlying read unless it is
    // there already; false when the range is empty, outside the stream or
    // larger than a filter holds (16 MiB).
    bool Hold(int position, int length);
    // Hold when the stream is a read-ahead filter; nothing otherwise.
    static void HoldIfReadAhead(OvkZStorage* storage, int position, int length);
    // Moves the underlying stream to this filter's position.
    [[nodiscard]] OvkZResult SyncUnderlying();

    OvkZStorage* GetUnderlying() const { return m_underlying; }  // not owned
    // Reads made on the underlying stream so far.
    int GetUnderlyingReads() const { return m_underlyingReads; }

private:
    // Reads length bytes at position into the piece buffer (fewer at the end
    // of the stream); false when none arrive.
    bool Fill(int position, int length);

    OvkZStorage* m_underlying = nullptr;  // not owned
    unsigned char* m_piece = nullptr;     // owned
    int m_pieceCapacity = 0;
    int m_pieceStart = 0;
    int m_pieceLength = 0;
    int m_pieceSize;
    int m_underlyingReads = 0;
};

#endif
