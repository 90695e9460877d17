#ifndef OVKBMDEVICE_H
#define OVKBMDEVICE_H
// Devices and streams of the file layer.
//
// Readers and writers never touch files directly: they ask a device
// (OvkBMDevice) for a read stream (OvkBMRead), a write stream (OvkBMWrite)
// or a directory enumerator (OvkBMDir) and give it back to the same device.
// Two devices exist: the file-system device "MS-DOS" for every path and the
// memory device "Mem" for memory blocks; OvkBMRead_ZStorage reads through a
// library byte stream. The catalogue derives its own streams from OvkBMRead
// and OvkBMWrite, so the order of the virtual operations is a contract.
//
// Seek origins: 0 from the current position, 1 from the end, 2 from the
// start. Read answers a pointer: the destination when one is given, else
// the bytes inside the stream (valid until the next Read); status receives
// -5 at the end of the data and -1 when the stream is not open.
#include "OvkBDLL.h"
#include "OvkZTempFile.h"

#include <stddef.h>

class OvkBMPathName;
class OvkBMRead;
class OvkBMWrite;
class OvkBMDir;
class OvkZStorage;

enum OvkBMSeekOrigin { kOvkBMSeekCurrent = 0, kOvkBMSeekEnd = 1, kOvkBMSeekStart = 2 };

// Module switch: the file-system read stream maps the whole file while it is
// on (1 at load). A stream keeps the mode it was opened with until Close.
void OvkBGSetFileMapping(unsigned char on);
unsigned char OvkBGGetFileMapping();

// Base of the devices: makes do-nothing streams.
class OvkBMDevice : public OvkBDLL {
public:
    OvkBMDevice() = default;
    ~OvkBMDevice() override = default;

    virtual OvkBMRead* CreateRead();
    virtual OvkBResult DeleteRead(OvkBMRead* stream);  // -3 for null
    virtual OvkBMWrite* CreateWrite();
    virtual OvkBResult DeleteWrite(OvkBMWrite* stream);
    virtual OvkBMDir* CreateDir();
    virtual OvkBResult DeleteDir(OvkBMDir* dir);
    virtual void SetErrorHandler(OvkBError* handler) { m_errorHandler = handler; }  // not owned
    virtual OvkBError* GetErrorHandler() { return m_errorHandler; }
    virtual void SetHandler2(void* value) { m_handler2 = value; }
    virtual void* GetHandler2() { return m_handler2; }

    OvkBProgress* GetOwnProgress() { return &m_progress; }

protected:
    OvkBError* m_errorHandler = &m_ownError;  // starts as the owned one
    void* m_handler2 = nullptr;
    OvkBError m_ownError;
    OvkBProgress m_progress;
};

// Read stream: the base answers failure to everything.
class OvkBMRead {
public:
    OvkBMRead() = default;
    OvkBMRead(const OvkBMRead&) = delete;
    OvkBMRead& operator=(const OvkBMRead&) = delete;

    virtual OvkBResult Open(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult Close();
    virtual const void* Read(int count, int* got, void* destination, short* status);
    virtual OvkBResult Seek(int offset, int origin);
    virtual OvkBResult SeekTo(int position);
    virtual int Tell();
    virtual int GetSize();
    virtual int IsOpen();
    virtual int Query8() { return 0; }
    virtual OvkBResult Query9(int, int) { return -1; }
    virtual OvkBResult Query10(int, int) { return -1; }
    // Reads until count bytes arrived, Read answers null or delivers
    // nothing; got receives the total. Answers 0.
    virtual OvkBResult ReadAll(int count, int* got, void* destination);
    virtual void SetErrorHandler(OvkBError* handler) { m_errorHandler = handler; }
    virtual OvkBError* GetErrorHandler() { return m_errorHandler; }
    virtual void SetHandler2(void* value) { m_handler2 = value; }
    virtual void* GetHandler2() { return m_handler2; }
    virtual void SetOwnerDevice(OvkBMDevice* device) { m_device = device; }
    virtual OvkBMDevice* GetOwnerDevice() { return m_device; }
    virtual ~OvkBMRead();

protected:
    // Grows the scratch buffer to at least size bytes; null without memory.
    unsigned char* Scratch(size_t size);
    void FreeScratch();

    OvkBMDevice* m_device = nullptr;  // not owned
    unsigned char* m_scratch = nullptr;
    size_t m_scratchSize = 0;
    OvkBError* m_errorHandler = nullptr;  // not owned
    void* m_handler2 = nullptr;
};

// Write stream: the base answers failure to everything.
class OvkBMWrite {
public:
    OvkBMWrite() = default;
    OvkBMWrite(const OvkBMWrite&) = delete;
    OvkBMWrite& operator=(const OvkBMWrite&) = delete;

    virtual OvkBResult Create(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult OpenExisting(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult Close();
    virtual const void* Read(int count, int* got, void* destination);
    virtual OvkBResult Write(int count, int* written, const void* source);
    virtual OvkBResult Seek(int offset, int origin);
    virtual OvkBResult SeekTo(int position);
    virtual int Tell();
    virtual int GetSize();
    virtual OvkBResult Query9(int) { return -1; }
    virtual int IsOpen();
    virtual int Query11() { return 0; }
    virtual OvkBResult Query12(int, int) { return -1; }
    virtual OvkBResult Query13(int, int) { return -1; }
    virtual OvkBResult Query14(int) { return -1; }
    virtual ~OvkBMWrite() = default;
};

// Directory enumerator: the base answers failure to everything.
class OvkBMDir {
public:
    OvkBMDir() = default;
    OvkBMDir(const OvkBMDir&) = delete;
    OvkBMDir& operator=(const OvkBMDir&) = delete;

    virtual OvkBResult Open(const OvkBMPathName* path, int, int);
    virtual OvkBResult Close();
    virtual int GetCount();
    virtual OvkBResult Next(OvkBMPathName* path);
    virtual OvkBResult Seek(int index, int origin);
    virtual ~OvkBMDir() = default;
};

// ---------------------------------------------------------------------------
// File-system device "MS-DOS" (version 769) and its streams.

class OvkBMDevice_MSDOS : public OvkBMDevice {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    OvkBMRead* CreateRead() override;
    OvkBMWrite* CreateWrite() override;
    OvkBMDir* CreateDir() override;
};

// Reads a file through a read-only view of the whole file while the mapping
// switch is on, else through the file handle. Shared for reading only.
class OvkBMRead_MSDOS : public OvkBMRead {
public:
    OvkBMRead_MSDOS();
    ~OvkBMRead_MSDOS() override;

    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult Close() override;
    const void* Read(int count, int* got, void* destination, short* status) override;
    OvkBResult Seek(int offset, int origin) override;
    OvkBResult SeekTo(int position) override { return Seek(position, kOvkBMSeekStart); }
    int Tell() override;
    int GetSize() override;
    int IsOpen() override;
    // Open and read through the file handle (not mapped): a read with a
    // destination goes straight into it.
    bool IsPlainFile() const;

private:
    bool Mapped() const;  // the mode of the open file, or the switch while closed

    const unsigned char* m_view = nullptr;
    int m_size = 0;
    int m_position = 0;
    void* m_file;               // HANDLE; INVALID_HANDLE_VALUE when closed
    void* m_mapping = nullptr;  // HANDLE
    bool m_mapped = false;      // the mode taken at Open
};

// Writes a file through its handle. Create writes a new file beside the
// target and puts it in the target's place at Close, so that a failed write
// never leaves a half-written file where a good one was; OpenExisting
// changes the file in place.
class OvkBMWrite_MSDOS : public OvkBMWrite {
public:
    OvkBMWrite_MSDOS();
    ~OvkBMWrite_MSDOS() override;

    OvkBResult Create(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult OpenExisting(const OvkBMPathName* path, const void* block, int size) override;
    // Puts a created file in place; -1 (and the target unchanged) when a
    // write failed or the file cannot be put there.
    OvkBResult Close() override;
    const void* Read(int count, int* got, void* destination) override;
    OvkBResult Write(int count, int* written, const void* source) override;
    OvkBResult Seek(int offset, int origin) override;
    OvkBResult SeekTo(int position) override;
    int Tell() override;
    int GetSize() override;
    int IsOpen() override;

private:
    void Abandon();  // closes and deletes a created file that was not put in place

    void* m_file;  // HANDLE; INVALID_HANDLE_VALUE when closed (Create: the replacement's)
    unsigned char* m_scratch = nullptr;
    size_t m_scratchSize = 0;
    bool m_failed = false;          // a write failed since Create
    OvkZReplacement m_replacement;  // the file being written beside its target (Create only)
};

// Lists a directory: every entry the system reports, "." and ".." too.
class OvkBMDir_MSDOS : public OvkBMDir {
public:
    OvkBMDir_MSDOS();
    ~OvkBMDir_MSDOS() override;

    OvkBResult Open(const OvkBMPathName* path, int, int) override;
    OvkBResult Close() override;
    int GetCount() override;
    OvkBResult Next(OvkBMPathName* path) override;
    OvkBResult Seek(int index, int origin) override;  // origin 2 only

private:
    struct Listing;
    Listing* m_listing;  // owned
};

// ---------------------------------------------------------------------------
// Memory device "Mem" (version 769) and its streams.

class OvkBMDevice_Mem : public OvkBMDevice {
public:
    ~OvkBMDevice_Mem() override;
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    OvkBMRead* CreateRead() override;
    OvkBResult DeleteRead(OvkBMRead* stream) override;  // 0 also for null

    // One further stream that the device deletes when it ends.
    void SetHeldStream(OvkBMRead* stream);

private:
    OvkBMRead* m_held = nullptr;  // owned
};

// Reads a memory block that belongs to the caller.
class OvkBMRead_Mem : public OvkBMRead {
public:
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult Close() override;
    const void* Read(int count, int* got, void* destination, short* status) override;
    OvkBResult Seek(int offset, int origin) override;
    OvkBResult SeekTo(int position) override { return Seek(position, kOvkBMSeekStart); }
    int Tell() override { return m_position; }
    int GetSize() override { return m_block ? m_size : -1; }
    int IsOpen() override { return 0; }

protected:
    const unsigned char* m_block = nullptr;  // not owned
    int m_size = 0;
    int m_position = 0;
};

// Reads through a library byte stream that stays the caller's.
class OvkBMRead_ZStorage : public OvkBMRead_Mem {
public:
    ~OvkBMRead_ZStorage() override;
    // Called before use: -1 for none; the storage's length becomes the size.
    OvkBResult Attach(OvkZStorage* storage);

    OvkBResult Close() override;
    const void* Read(int count, int* got, void* destination, short* status) override;
    OvkBResult Seek(int offset, int origin) override;
    int Tell() override;
    int GetSize() override { return m_storage ? m_storageSize : -1; }
    int IsOpen() override { return m_storage ? 1 : 0; }

private:
    OvkZStorage* m_storage = nullptr;  // not owned
    int m_storageSize = 0;
    unsigned char* m_buffer = nullptr;
    int m_bufferSize = 0;
};

#endif
