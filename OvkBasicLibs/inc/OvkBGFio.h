#ifndef OVKBGFIO_H
#define OVKBGFIO_H
// The byte interface of the codec library and its implementations.
//
// Codecs read and write bytes through OvkBGFioBase only: a Win32 file
// (OvkBGFio), a caller's memory block (OvkBGFioMem), a mapped file
// (OvkBGFioMemMap1), a file source that maps or reads plainly as the module
// switch says (OvkBGFioMemMap), and adapters over the file layer's read and
// write streams (OvkBReadBGFio, OvkBWriteBGFio).
//
// Read may hand out a pointer instead of copying: memory and mapped sources
// point into the data itself, a plain file reads into a buffer of its own.
// Sizes and positions are 32-bit (a file's low 32 bits). Nothing here throws;
// the owner of a file object deletes it, codecs never delete one they were
// given. One object serves one thread at a time.

#include "OvkZTempFile.h"

class OvkBMRead;
class OvkBMWrite;

// Seek origins of OvkBGFioBase (not those of the file layer's streams).
enum OvkBGFioOrigin { kOvkBGFioStart = 0, kOvkBGFioCurrent = 1, kOvkBGFioEnd = 2 };

// Module switch, on at load: OvkBGFioMemMap maps the files it opens while it
// is on and reads them plainly while it is off. OvkBGSetFileMapping of the
// file layer sets it too.
void OvkBGFioSetMapping(unsigned char on);
unsigned char OvkBGFioGetMapping();

class OvkBGFioBase {
public:
    OvkBGFioBase() = default;
    OvkBGFioBase(const OvkBGFioBase&) = delete;
    OvkBGFioBase& operator=(const OvkBGFioBase&) = delete;
    virtual ~OvkBGFioBase() = default;

    // Reads up to count bytes and answers how many (0 on failure or at the
    // end). With a buffer they are copied into it; with a null buffer they
    // are not copied and *data receives where they are, valid until the
    // next Read without a buffer, Close or destruction of the object.
    virtual unsigned int Read(void* buffer, unsigned int count, const void** data) = 0;
    // Bytes written (0 on failure).
    virtual unsigned int Write(const void* buffer, unsigned int count) = 0;
    // 0, or -1 when the position cannot be set (the adapters answer 1015).
    virtual int Seek(int offset, int origin) = 0;
    virtual unsigned int GetSize() = 0;
    // True for sources whose Read without a buffer points into the data.
    virtual bool IsMemory() { return false; }
    virtual unsigned int Tell() = 0;
};

// A Win32 file. Closed until OpenRead or Create.
class OvkBGFio : public OvkBGFioBase {
public:
    OvkBGFio() = default;
    // Closes an open file: a created one is put in its target's place unless
    // a write failed (see Close).
    ~OvkBGFio() override;

    // An existing file for reading, shared for reading; 0 or -1.
    int OpenRead(const char* path);
    // A new or emptied file for reading and writing, shared for reading; 0
    // or -1. The bytes go to a new file beside the target, which takes the
    // target's place at Close, so a failed write never leaves a half-written
    // file where a good one was.
    int Create(const char* path);
    // Closes the handle; a created file replaces its target now. 0, or -1
    // when nothing is open or a created file could not be put in place (a
    // write failed, or the move failed: the target is then as it was).
    int Close();
    // Closes the handle; a created file is deleted and its target stays as
    // it was (a write that was given up). 0, or -1 when nothing is open.
    int Discard();
    bool IsOpen() const;

    // A read without a buffer allocates at most the bytes left in the file.
    unsigned int Read(void* buffer, unsigned int count, const void** data) override;
    unsigned int Write(const void* buffer, unsigned int count) override;
    // Origin 0 from the start, 2 from the end, any other from the position.
    int Seek(int offset, int origin) override;
    unsigned int GetSize() override;  // 0 when it cannot be had
    unsigned int Tell() override;

private:
    void FreeBuffer();

    void* m_file = reinterpret_cast<void*>(-1);  // HANDLE; -1 when closed (Create: the replacement's)
    unsigned char* m_buffer = nullptr;           // answer of the last Read without a buffer
    bool m_writeFailed = false;                  // a write since Create fell short
    OvkZReplacement m_replacement;               // the file written beside its target (Create only)
};

// A memory block that stays the caller's. A block given as const is read
// only: Write answers 0.
class OvkBGFioMem : public OvkBGFioBase {
public:
    OvkBGFioMem(void* data, unsigned int size) : m_base(static_cast<unsigned char*>(data)), m_size(size) { }
    OvkBGFioMem(const void* data, unsigned int size);

    // Cut at the end of the block; the pointer form points into the block.
    unsigned int Read(void* buffer, unsigned int count, const void** data) override;
    // At most the bytes left in the block.
    unsigned int Write(const void* buffer, unsigned int count) override;
    // A target at or past the end (taken as unsigned, so a negative one too)
    // leaves the position at the end and answers -1.
    int Seek(int offset, int origin) override;
    unsigned int GetSize() override { return m_size; }
    bool IsMemory() override { return true; }
    unsigned int Tell() override { return m_position; }

protected:
    OvkBGFioMem() = default;
    void SetBlock(const void* data, unsigned int size, bool writable);

    unsigned char* m_base = nullptr;  // not owned (a mapped view in OvkBGFioMemMap1)
    unsigned int m_size = 0;
    unsigned int m_position = 0;
    bool m_readOnly = false;
};

// A whole file mapped read-only, read like a memory block. Closed until Open.
class OvkBGFioMemMap1 : public OvkBGFioMem {
public:
    OvkBGFioMemMap1() = default;
    ~OvkBGFioMemMap1() override;

    // Maps the whole file (shared for reading); 0, or -1 with nothing left
    // open (an empty file cannot be mapped).
    int Open(const char* path);
    int Close();  // 0; -1 when nothing is open
    bool IsOpen() const { return m_open != 0; }

private:
    void* m_file = reinterpret_cast<void*>(-1);  // HANDLE; -1 when closed
    void* m_mapping = nullptr;                   // HANDLE
    unsigned char m_open = 0;
    unsigned char m_mapped = 0;
};

// A file read through a mapping or plainly, as the module switch says when
// it is opened. Holds at most one inner object, which it owns.
class OvkBGFioMemMap : public OvkBGFioBase {
public:
    OvkBGFioMemMap() = default;
    ~OvkBGFioMemMap() override;

    int Open(const char* path);  // 0; -1 when already open or the file cannot be opened
    int Close();                 // 0; -1 when nothing is open
    bool IsOpen() const;

    // Forwarded to the inner object; 0 without one.
    unsigned int Read(void* buffer, unsigned int count, const void** data) override;
    unsigned int Write(const void* buffer, unsigned int count) override;
    int Seek(int offset, int origin) override;
    unsigned int GetSize() override;
    unsigned int Tell() override;
    // Whether the file is read through a mapped view (a Read without a
    // buffer then points into it until Close).
    bool IsMapped() const { return m_mapped != nullptr; }

private:
    OvkBGFio* m_plain = nullptr;          // owned
    OvkBGFioMemMap1* m_mapped = nullptr;  // owned
};

// The file layer's read stream seen as a file interface. Write answers 0;
// seek failures answer 1015.
class OvkBReadBGFio : public OvkBGFioBase {
public:
    explicit OvkBReadBGFio(OvkBMRead* stream) : m_stream(stream) { }

    unsigned int Read(void* buffer, unsigned int count, const void** data) override;
    unsigned int Write(const void*, unsigned int) override { return 0; }
    int Seek(int offset, int origin) override;
    unsigned int GetSize() override;
    unsigned int Tell() override;

private:
    OvkBMRead* m_stream;  // not owned
};

// The file layer's write stream seen as a file interface; seek failures
// answer 1015.
class OvkBWriteBGFio : public OvkBGFioBase {
public:
    explicit OvkBWriteBGFio(OvkBMWrite* stream) : m_stream(stream) { }

    unsigned int Read(void* buffer, unsigned int count, const void** data) override;
    unsigned int Write(const void* buffer, unsigned int count) override;
    int Seek(int offset, int origin) override;
    unsigned int GetSize() override;
    unsigned int Tell() override;

private:
    OvkBMWrite* m_stream;  // not owned
};

#endif
