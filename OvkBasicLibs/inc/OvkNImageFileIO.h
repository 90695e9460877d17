#ifndef OVKNIMAGEFILEIO_H
#define OVKNIMAGEFILEIO_H
// The binding of the core's image-file interfaces (OvkZImageFileIO.h) to the
// format layer: a reader over the reader facade, a writer over the writer
// access, their layer description, a growable in-memory file and the two
// stream adapters through which the format layer's JPEG reader and writer
// reach such a file.
//
// Installation: start-up code makes one reader and one writer with the
// prototype flag set and stores them in the image host's slots. Prototypes
// refuse to open files; callers make an instance per file (CreateInstance)
// and give it back (DeleteInstance). GetImageSize is the one call also made
// on a prototype (through the size probes).
#include <stdint.h>

#include "OvkBDLL.h"
#include "OvkBMDevice.h"
#include "OvkZImageFileIO.h"

class OvkBGIOR;
class OvkBGIOR24;
class OvkBGIORAccess;
class OvkBGIORAccess_JpegNoDLL;
class OvkBGIOW;
class OvkBGIOWAccess;
class OvkBGIOWAccess_JpegNoDLL;
class OvkBMDeviceAccess;
class OvkBMPathName;

// Attribute keys the binding reads from readers and hands to writers.
enum : uint32_t {
    kOvkNAttrWriterQuality = 0x73000005,  // 4 bytes, from extra-data slot 2
    kOvkNAttrWriterFlag = 0x73000006,     // 1 byte, from extra-data slot 1
    kOvkNAttrReaderValue = 0x73000009,    // 4 bytes; bit 2 (value 4): the layer is stored turned
    kOvkNAttrTransparent = 0x7300000a,    // 4 bytes: blue, green, red, fourth byte
    kOvkNAttrCodecInfo = 0x73000010,      // 60 bytes
    kOvkNAttrPsdInfo = 0x73000011,        // the first 12 bytes become the record
};

// The layer description the binding hands out: the core's with nothing of
// its own (the option word is the flag).
class OvkNImageFileIOLayerInfo : public OvkZImageFileIOLayerInfo { };

// A growable file in memory. Made over nothing it owns its buffer, which it
// allocates on the first write; made over a caller's block it reads (and
// writes within) that block without owning it, growing into a buffer of its
// own only when a write or seek needs more room.
class OvkNImageFileFIOMem : public OvkZImageFileFIO {
public:
    enum { kBlock = 153600 };  // the unit of growth and the initial capacity

    OvkNImageFileFIOMem() = default;
    // Over a caller's block: capacity and length = count.
    OvkNImageFileFIOMem(void* data, int32_t count);
    OvkNImageFileFIOMem(const OvkNImageFileFIOMem&) = delete;
    OvkNImageFileFIOMem& operator=(const OvkNImageFileFIOMem&) = delete;
    ~OvkNImageFileFIOMem() override;

    // Copies up to the bytes left; without data it copies 0. Always 0.
    OvkZResult Read(void* destination, int32_t count, int32_t* got) override;
    // 0; kOvkErrBadArgument for a negative count or null source;
    // kOvkErrNoMemory when the buffer cannot grow (the bytes written so
    // far stay, the position does not move).
    OvkZResult Write(const void* source, int32_t count) override;
    // A position past the length lengthens the file (zero-filled); one that
    // cannot be held keeps the old position. A negative result is clamped to
    // 0; an unknown origin leaves the position and answers 0.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override { return m_length; }
    int32_t GetPosition() override { return m_position; }
    void SetInitialSize(int32_t bytes) override { m_initial = bytes; }
    // An owned buffer reallocated to exactly the length.
    void Trim();

    const uint8_t* Data() const { return m_data; }
    int32_t GetCapacity() const { return m_capacity; }

private:
    // Room for at least need bytes (zero-filled beyond the length): false
    // when need cannot be held, the buffer then unchanged.
    bool Reserve(int64_t need);

    uint8_t* m_data = nullptr;  // owned when m_owned
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    int32_t m_position = 0;
    uint8_t m_owned = 0;
    int32_t m_initial = kBlock;
};

// The format layer's read stream over an image-file stream (not owned).
class OvkNImageFileIOCam3FIORead : public OvkBMRead {
public:
    explicit OvkNImageFileIOCam3FIORead(OvkZImageFileFIO* stream) : m_stream(stream) { }
    ~OvkNImageFileIOCam3FIORead() override;

    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;  // 0
    OvkBResult Close() override;                                                       // frees the buffer
    // Without a destination the bytes land in the adapter's own buffer.
    // status: -1 after a successful stream read, else 0.
    const void* Read(int count, int* got, void* destination, short* status) override;
    // Origins 0, 1, 2 of the format layer are the stream's current, end and
    // start; any other origin answers -3.
    OvkBResult Seek(int offset, int origin) override;
    OvkBResult SeekTo(int position) override;
    int Tell() override;
    int GetSize() override;
    int IsOpen() override { return 1; }
    int Query8() override { return 0; }
    OvkBResult Query9(int, int) override { return -1; }
    OvkBResult Query10(int, int) override { return -1; }

private:
    OvkZImageFileFIO* m_stream;  // not owned
    uint8_t* m_buffer = nullptr;
    int m_bufferSize = 0;
};

// The format layer's write stream over an image-file stream (not owned).
class OvkNImageFileIOCam3FIOWrite : public OvkBMWrite {
public:
    explicit OvkNImageFileIOCam3FIOWrite(OvkZImageFileFIO* stream) : m_stream(stream) { }
    ~OvkNImageFileIOCam3FIOWrite() override;

    OvkBResult Create(const OvkBMPathName* path, const void* block, int size) override;        // 0
    OvkBResult OpenExisting(const OvkBMPathName* path, const void* block, int size) override;  // Create
    OvkBResult Close() override;
    const void* Read(int count, int* got, void* destination) override;
    // On failure 0 written and -1.
    OvkBResult Write(int count, int* written, const void* source) override;
    OvkBResult Seek(int offset, int origin) override;
    OvkBResult SeekTo(int position) override;
    int Tell() override;
    int GetSize() override;
    OvkBResult Query9(int) override { return -1; }
    int IsOpen() override { return 1; }
    int Query11() override { return 0; }
    OvkBResult Query12(int, int) override { return -1; }
    OvkBResult Query13(int, int) override { return -1; }
    OvkBResult Query14(int) override { return -1; }
    void SetInitialSize(int32_t bytes) { m_stream->SetInitialSize(bytes); }
    // The whole stream, read from its start into a buffer the adapter owns
    // and reuses; null when it cannot be had.
    const void* ReadAll(int32_t* size);

private:
    OvkZImageFileFIO* m_stream;  // not owned
    uint8_t* m_buffer = nullptr;
    int m_bufferSize = 0;
};

// The reader over the reader facade (32-bit rows, a 40-byte header).
class OvkNImageFileIORead : public OvkZImageFileIORead {
public:
    // Accesses not owned; they must outlive the object and its instances.
    OvkNImageFileIORead(OvkBMDeviceAccess* devices, OvkBGIORAccess* readers, bool prototype);
    OvkNImageFileIORead(const OvkNImageFileIORead&) = delete;
    OvkNImageFileIORead& operator=(const OvkNImageFileIORead&) = delete;
    ~OvkNImageFileIORead() override;

    OvkZImageFileIOLayerInfo* CreateLayerInfo() override;
    void DeleteLayerInfo(OvkZImageFileIOLayerInfo* info) override;
    OvkZImageFileIORead* CreateInstance() override;  // prototype flag clear
    void DeleteInstance(OvkZImageFileIORead* instance) override;
    OvkZResult Open(const char* path) override;
    OvkZResult Close() override;
    int32_t GetLayerCount() override;
    OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t layer) override;
    OvkZResult BeginReadLayer(int32_t bits, int32_t layer, int32_t resolution) override;
    const uint8_t* ReadLine() override;
    OvkZResult EndReadLayer() override;
    // "bmp" and "tif" (any case) through the size probes; other files
    // through an open of this object (so a prototype answers refused).
    OvkZResult GetImageSize(const char* path, int32_t* width, int32_t* height) override;
    OvkZResult OpenStream(OvkZImageFileFIO* stream, const char* extension) override;
    OvkZResult OpenMemory(const void* data, int32_t count, const char* extension) override;

    bool IsPrototype() const { return m_prototype != 0; }

private:
    void DropFacade();

    uint8_t m_prototype;
    OvkBMDeviceAccess* m_devices;  // not owned
    OvkBGIORAccess* m_readers;     // not owned
    OvkBGIOR24* m_facade = nullptr;
    uint8_t* m_line = nullptr;
    OvkBGIORAccess_JpegNoDLL* m_jpegReaders = nullptr;  // made on the first OpenStream, kept
    OvkNImageFileIOCam3FIORead* m_adapter = nullptr;
    OvkNImageFileFIOMem* m_memory = nullptr;
    OvkBGIOR* m_streamReader = nullptr;  // from m_jpegReaders, given back on Close
};

// The writer over the writer access. Rows go out as 24-bit pixels (32 for
// PSD files); a GIF with a transparent colour writes the pixels whose fourth
// byte is 0 as that colour, and nudges opaque pixels of that colour in the
// output row so that they stay opaque.
class OvkNImageFileIOWrite : public OvkZImageFileIOWrite {
public:
    enum { kKindOther = 0, kKindPsd = 1, kKindGif = 2 };

    OvkNImageFileIOWrite(OvkBMDeviceAccess* devices, OvkBGIOWAccess* writers, bool prototype);
    OvkNImageFileIOWrite(const OvkNImageFileIOWrite&) = delete;
    OvkNImageFileIOWrite& operator=(const OvkNImageFileIOWrite&) = delete;
    ~OvkNImageFileIOWrite() override;

    OvkZImageFileIOLayerInfo* CreateLayerInfo() override;
    void DeleteLayerInfo(OvkZImageFileIOLayerInfo* info) override;
    OvkZImageFileIOWrite* CreateInstance() override;
    void DeleteInstance(OvkZImageFileIOWrite* instance) override;
    OvkZResult Open(const char* path) override;
    OvkZResult Close() override;
    void SetOption(int32_t value) override { m_option = value; }
    int32_t GetOption() override { return m_option; }
    OvkZResult BeginWriteLayer(const OvkZImageFileIOLayerInfo* info, int32_t sourceBits) override;
    OvkZResult WriteLine(const uint8_t* row) override;
    OvkZResult EndWriteLayer() override;
    OvkZResult OpenStream(OvkZImageFileFIO* stream, const char* extension) override;
    OvkZResult OpenMemory(const char* extension) override;
    OvkZResult CloseStream() override;
    const void* GetMemoryData() override;
    int32_t GetMemoryDataSize() override;

    bool IsPrototype() const { return m_prototype != 0; }
    int GetFormatKind() const { return m_kind; }

private:
    void ReleaseWriter();

    uint8_t m_prototype;
    OvkBMDeviceAccess* m_devices;  // not owned
    OvkBGIOWAccess* m_writers;     // not owned
    OvkBMPathName* m_path = nullptr;
    OvkBGIOW* m_writer = nullptr;  // from m_writers, or m_jpegWriters in stream mode
    OvkBMDevice* m_device = nullptr;
    int32_t m_option = 0;
    uint8_t* m_row = nullptr;
    int32_t m_outputBits = 24;
    int32_t m_sourceBits = 24;
    int32_t m_width = 0;
    const OvkZImageFileIOLayerInfo* m_layer = nullptr;  // not owned
    int m_kind = kKindOther;
    uint8_t* m_transparent = nullptr;  // 4 bytes when set
    uint8_t m_replacement = 254;
    OvkBGIOWAccess_JpegNoDLL* m_jpegWriters = nullptr;  // made on the first OpenStream, kept
    OvkNImageFileIOCam3FIOWrite* m_adapter = nullptr;
    OvkNImageFileFIOMem* m_memory = nullptr;
    bool m_writing = false;       // between BeginWrite and EndWrite
    bool m_streamWriter = false;  // m_writer came from m_jpegWriters
    bool m_begun = false;         // a layer was begun since the writer was opened
};

#endif
