#ifndef OVKZIMAGEFILEIO_H
#define OVKZIMAGEFILEIO_H
// The core's view of image-file reading and writing: the layer information
// passed between the reading and writing interfaces and their callers, and
// the abstract reading interface with its size query. The catalogue layer
// implements the interface (picking the format by the file's extension).
//
// The layer information is a plain container: it stores, copies and hands
// back, and interprets nothing. Known uses: the picture size (index -1), one
// size per stored image (pages or resolution levels), the layer position,
// 60 bytes of codec information, a 12-byte record, an option word, and 20
// numbered extra-data slots that become writer settings (slot 2 carries the
// JPEG quality as a 32-bit value).
#include <stdint.h>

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

// The abstract image-file reader. One object reads one file at a time.
class OvkZImageFileIORead {
public:
    virtual ~OvkZImageFileIORead() { }
    // 0 when the file is open for reading.
    virtual OvkZResult Open(const char* path) = 0;
    // A new layer information of the reader's own class, or null.
    virtual OvkZImageFileIOLayerInfo* NewLayerInfo() = 0;
    // Fills the layer information of a layer of the open file; 0 when done.
    virtual OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t layer) = 0;
    virtual void DeleteLayerInfo(OvkZImageFileIOLayerInfo* info) = 0;
    virtual void Close() = 0;

    // The size of the first image of layer 0: the open's code; -1 when no
    // layer information can be had; else the code of filling it (0 with the
    // outputs untouched when the file holds no image). The file is closed
    // again in every case after a successful open.
    OvkZResult GetFileImageSize(const char* path, int32_t* width, int32_t* height);
};

#endif
