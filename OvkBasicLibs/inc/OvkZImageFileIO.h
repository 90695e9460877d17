#ifndef OVKZIMAGEFILEIO_H
#define OVKZIMAGEFILEIO_H
// The core's view of image-file reading and writing: the layer information
// passed between the reading and writing interfaces and their callers, the
// abstract reading and writing interfaces and the stream of an image file
// held in memory. The catalogue layer implements the interfaces over the
// format layer (OvkNImageFileIO.h); the image host keeps the installed pair.
//
// The layer information is a plain container: it stores, copies and hands
// back, and interprets nothing. Known uses: the picture size (index -1), one
// size per stored image (pages or resolution levels), the layer position,
// 60 bytes of codec information, a 12-byte record, an option word, and 20
// numbered extra-data slots that become writer settings (slot 2 carries the
// JPEG quality as a 32-bit value).
#include <stdint.h>

#include <new>

#include "OvkZError.h"

class OvkZImageFileIOLayerInfo {
public:
    enum { kExtraSlots = 20, kCodecInfoSize = 60, kRecordSize = 12, kQualitySlot = 2 };

    // Everything 0, no arrays, all slots empty, neither flag set.
    OvkZImageFileIOLayerInfo() { }
    // A full copy: codec information, record, flags, option word, position,
    // picture size, own arrays of image sizes, own copies of the extra data.
    // When memory runs out the copy holds no images and no extra data.
    OvkZImageFileIOLayerInfo(const OvkZImageFileIOLayerInfo& other);
    OvkZImageFileIOLayerInfo& operator=(const OvkZImageFileIOLayerInfo&) = delete;
    virtual ~OvkZImageFileIOLayerInfo();

    virtual void SetPosition(int32_t x, int32_t y);
    virtual void GetPosition(int32_t* x, int32_t* y) const;
    // Replaces both arrays with n zero sizes; -10001 and a count of 0 when
    // memory runs out (or n is negative).
    virtual OvkZResult SetImageCount(int32_t n);
    virtual int32_t GetImageCount() const { return m_imageCount; }
    // Index -1: the picture size; 0 .. n-1: that image; other indices -10001.
    virtual OvkZResult SetImageSize(int32_t width, int32_t height, int32_t index);
    virtual OvkZResult GetImageSize(int32_t* width, int32_t* height, int32_t index) const;
    // The recorded size of a slot 0..19; 0 for any other slot.
    virtual int32_t GetExtraDataSize(int32_t slot) const;
    // Copies the slot's block (its recorded size) to destination: -10002 for
    // a slot outside 0..19 or an empty slot, -10001 for a null destination.
    virtual OvkZResult GetExtraData(int32_t slot, void* destination) const;
    // Frees the slot's block, keeps a copy of size bytes of data when given
    // and records the size (also for null data, which leaves the slot
    // empty). -10002 for a slot outside 0..19 or a negative size; -10001
    // when memory runs out (the slot is then empty with size 0).
    virtual OvkZResult SetExtraData(int32_t slot, const void* data, int32_t size);
    // Takes the other's position, images and every extra-data slot above 0
    // bytes; the picture size, codec information, record and option word
    // stay. Answers this.
    virtual OvkZImageFileIOLayerInfo* CopyFrom(const OvkZImageFileIOLayerInfo& other);
    virtual OvkZResult SetCodecInfo(const void* info);  // 60 bytes; 0
    virtual OvkZResult GetCodecInfo(void* info) const;  // 0, or -10005 when never set
    virtual void SetOption(int32_t value) { m_option = value; }
    virtual int32_t GetOption() const { return m_option; }
    virtual OvkZResult SetRecord(const int32_t values[3]);  // 0
    virtual OvkZResult GetRecord(int32_t values[3]) const;  // 0, or -10005 when never set
    // Back to the constructed state.
    virtual void Clear();
    // A new copy (copy constructor), or null.
    virtual OvkZImageFileIOLayerInfo* Clone() const;

private:
    void FreeImages();
    void FreeExtra();

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_imageCount = 0;
    int32_t* m_widths = nullptr;   // owned, m_imageCount values
    int32_t* m_heights = nullptr;  // owned, m_imageCount values
    int32_t m_pictureWidth = 0;
    int32_t m_pictureHeight = 0;
    int32_t m_extraSizes[kExtraSlots] = {};
    uint8_t* m_extra[kExtraSlots] = {};  // owned; null = empty slot
    uint8_t m_codecInfo[kCodecInfoSize] = {};
    bool m_codecInfoSet = false;
    uint8_t m_record[kRecordSize] = {};  // three 32-bit values without alignment
    bool m_recordSet = false;
    int32_t m_option = 0;
};

// An image file held in a stream (memory, usually): what the format layer
// reads a picture from or writes one to when no path names it.
class OvkZImageFileFIO {
public:
    virtual ~OvkZImageFileFIO() { }
    // Copies up to count bytes from the position on; got receives the count
    // copied. 0 or a negative code.
    virtual OvkZResult Read(void* destination, int32_t count, int32_t* got) = 0;
    // Writes count bytes at the position; 0 or a negative code.
    virtual OvkZResult Write(const void* source, int32_t count) = 0;
    // Origin 0 the start, 1 the position, 2 the end; the new position.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t GetPosition() = 0;
    // A hint of the bytes a writer will need.
    virtual void SetInitialSize(int32_t bytes) = 0;
};

// Result codes of the image-file interfaces (their 16-bit values 55531 and
// 55532); codes of the format layer pass through unchanged.
enum : OvkZResult {
    kOvkZErrImageFileFailed = -10005,   // not open, not supported, failed; a read call without a file or bits
    kOvkZErrImageFileRefused = -10004,  // refused (a prototype) or unreadable; a write failure
};

// Both halves make and delete the layer descriptions of their own class.
class OvkZImageFileIO {
public:
    virtual ~OvkZImageFileIO() { }
    // A new, empty description of the interface's class, or null.
    virtual OvkZImageFileIOLayerInfo* CreateLayerInfo() { return new (std::nothrow) OvkZImageFileIOLayerInfo(); }
    virtual void DeleteLayerInfo(OvkZImageFileIOLayerInfo* info) { delete info; }  // null ignored
};

// The abstract image-file reader. Installed objects serve as prototypes: a
// caller makes an instance for each file (CreateInstance), reads through it
// and gives it back (DeleteInstance). One instance reads one file at a time.
// The bodies here answer failure, so a stand-in overrides what it serves.
class OvkZImageFileIORead : public OvkZImageFileIO {
public:
    virtual OvkZImageFileIORead* CreateInstance() { return nullptr; }
    virtual void DeleteInstance(OvkZImageFileIORead* instance) { delete instance; }  // null ignored
    // 0 when the file is open for reading.
    virtual OvkZResult Open(const char* /*path*/) { return kOvkZErrImageFileRefused; }
    virtual OvkZResult Close() { return kOvkZErrImageFileFailed; }
    // Images (layers) of the open file; 0 when nothing is open.
    virtual int32_t GetLayerCount() { return 0; }
    // Fills the description of a layer of the open file: origin, default
    // size (-1), stored resolutions, the flag (non-zero: stored turned by a
    // quarter), codec information and record. 0 when done.
    virtual OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* /*info*/, int32_t /*layer*/)
    {
        return kOvkZErrImageFileFailed;
    }
    // Starts delivering rows of a layer at a stored resolution (-1: the
    // default size), top row first, bits per pixel 32 only.
    virtual OvkZResult BeginReadLayer(int32_t /*bits*/, int32_t /*layer*/, int32_t /*resolution*/)
    {
        return kOvkZErrImageFileFailed;
    }
    // The next row (valid until the next call), or null at the end.
    virtual const uint8_t* ReadLine() { return nullptr; }
    virtual OvkZResult EndReadLayer() { return kOvkZErrImageFileFailed; }
    // The size of a file without decoding it.
    virtual OvkZResult GetImageSize(const char* /*path*/, int32_t* /*width*/, int32_t* /*height*/)
    {
        return kOvkZErrImageFileRefused;
    }
    // A JPEG held in a stream (not owned; it must outlive the reading) or in
    // memory (not copied); extension "jpg" or "jpeg".
    virtual OvkZResult OpenStream(OvkZImageFileFIO* /*stream*/, const char* /*extension*/)
    {
        return kOvkZErrImageFileFailed;
    }
    virtual OvkZResult OpenMemory(const void* /*data*/, int32_t /*count*/, const char* /*extension*/)
    {
        return kOvkZErrImageFileRefused;
    }

    // The size of the first stored resolution of layer 0: the open's code;
    // -1 when no layer information can be had; else the code of filling it
    // (0 with the outputs untouched when the layer lists no resolution). The
    // file is closed again in every case after a successful open.
    OvkZResult GetFileImageSize(const char* path, int32_t* width, int32_t* height);
};

// The abstract image-file writer, used through instances like the reader.
class OvkZImageFileIOWrite : public OvkZImageFileIO {
public:
    virtual OvkZImageFileIOWrite* CreateInstance() { return nullptr; }
    virtual void DeleteInstance(OvkZImageFileIOWrite* instance) { delete instance; }  // null ignored
    // Makes the file at the path ready for writing (its extension picks the
    // format); 0 or a negative code.
    virtual OvkZResult Open(const char* /*path*/) { return kOvkZErrImageFileFailed; }
    virtual OvkZResult Close() { return kOvkZErrImageFileFailed; }
    virtual void SetOption(int32_t /*value*/) { }
    virtual int32_t GetOption() { return 0; }
    // Starts the picture the description gives (default size, extra data:
    // slot 1 a writer flag byte, slot 2 the JPEG quality, slot 4 non-zero
    // for a transparent colour) from rows of sourceBits (24 or 32).
    virtual OvkZResult BeginWriteLayer(const OvkZImageFileIOLayerInfo* /*info*/, int32_t /*sourceBits*/)
    {
        return kOvkZErrImageFileFailed;
    }
    // Takes the next row, top row first; the row is only read.
    virtual OvkZResult WriteLine(const uint8_t* /*row*/) { return kOvkZErrImageFileFailed; }
    virtual OvkZResult EndWriteLayer() { return kOvkOk; }
    // A JPEG into a stream (not owned) or into a memory file of the writer.
    virtual OvkZResult OpenStream(OvkZImageFileFIO* /*stream*/, const char* /*extension*/)
    {
        return kOvkZErrImageFileFailed;
    }
    virtual OvkZResult OpenMemory(const char* /*extension*/) { return kOvkZErrImageFileFailed; }
    virtual OvkZResult CloseStream() { return kOvkOk; }
    // After Close in memory mode: the bytes written (valid until the next
    // call or CloseStream) and their count.
    virtual const void* GetMemoryData() { return nullptr; }
    virtual int32_t GetMemoryDataSize() { return 0; }
};

#endif
