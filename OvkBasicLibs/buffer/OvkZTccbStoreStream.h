#ifndef OVKZTCCBSTORESTREAM_H
#define OVKZTCCBSTORESTREAM_H
// Folder-internal: the byte positions that stored image buffers are written
// to and read from. Stored buffers live inside an open container block
// (OvkZFileFormat) or in a byte stream (OvkZStorage) of a layer document; both
// are reached through this one small interface with absolute positions.
#include "OvkZError.h"
#include "OvkZFileFormat.h"
#include "OvkZGeometry.h"
#include "OvkZStorage.h"

class OvkZTccbStoreStream {
public:
    virtual ~OvkZTccbStoreStream() { }
    // Exactly count bytes; a failure's code otherwise.
    virtual OvkZResult Write(const void* data, int count) = 0;
    virtual OvkZResult Read(void* data, int count) = 0;
    virtual OvkZResult Tell(int* position) = 0;
    virtual OvkZResult Seek(int position) = 0;
    // The stream's total length, or -1 when it cannot be had.
    virtual int Length() = 0;

    [[nodiscard]] OvkZResult WriteInt32(int value);
    [[nodiscard]] OvkZResult ReadInt32(int* value);
};

class OvkZTccbContainerStream : public OvkZTccbStoreStream {
public:
    explicit OvkZTccbContainerStream(OvkZFileFormat* container) : m_container(container) { }
    OvkZResult Write(const void* data, int count) override;
    OvkZResult Read(void* data, int count) override;
    OvkZResult Tell(int* position) override;
    OvkZResult Seek(int position) override;
    int Length() override;

private:
    OvkZFileFormat* m_container;  // not owned
};

class OvkZTccbStorageStream : public OvkZTccbStoreStream {
public:
    explicit OvkZTccbStorageStream(OvkZStorage* storage) : m_storage(storage) { }
    OvkZResult Write(const void* data, int count) override;
    OvkZResult Read(void* data, int count) override;
    OvkZResult Tell(int* position) override;
    OvkZResult Seek(int position) override;
    int Length() override;

private:
    OvkZStorage* m_storage;  // not owned
};

// The version, mode and rectangle of the stored buffer at the stream's
// position, which is kept; the stream's code when the header cannot be read.
[[nodiscard]] OvkZResult OvkZTccbReadStoredHeader(OvkZTccbStoreStream& s, int* version, int* mode, OvkZRect* rect);

#endif
