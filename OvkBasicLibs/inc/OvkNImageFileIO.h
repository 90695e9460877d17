#ifndef OVKNIMAGEFILEIO_H
#define OVKNIMAGEFILEIO_H
// The image-file reader and writer that whoever starts the image host
// installs with it (the catalogue layer's objects, which pick the format by
// the path's extension): what the host's loaders and the JPEG block coding
// of the default section ask of them.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"

// The layer description of an opened image file: its stored sub-images
// (smaller renderings kept beside the picture), origin and orientation.
class OvkNImageLayerDesc {
public:
    virtual ~OvkNImageLayerDesc() { }
    virtual int GetSubImageCount() const = 0;
    // Width and height of a sub-image; index -1 is the full image. False
    // for an index it does not hold.
    virtual bool GetSubImageSize(int index, int* width, int* height) const = 0;
    virtual OvkZPoint GetOrigin() const = 0;
    // Whether the image is stored turned by a quarter.
    virtual bool IsTurned() const = 0;
};

// A reader. One object reads one file at a time; fresh readers made by
// NewReader carry the same device and format settings.
class OvkNImageFileIORead {
public:
    virtual ~OvkNImageFileIORead() { }
    // A fresh reader the caller deletes; null when none can be made.
    virtual OvkNImageFileIORead* NewReader() const = 0;
    // 0, or -10004 when the file cannot be opened.
    virtual OvkZResult Open(const char* path) = 0;
    virtual OvkNImageLayerDesc* NewLayerDesc() = 0;
    virtual void DeleteLayerDesc(OvkNImageLayerDesc* desc) = 0;
    // Fills the description of image number image; 0 when done.
    virtual OvkZResult ReadLayerDesc(OvkNImageLayerDesc* desc, int image) = 0;
    // Starts delivering rows of the sub-image (-1: the full image), top row
    // first; 0, or -10005 for a pixel size it cannot deliver.
    virtual OvkZResult BeginRows(int bitsPerPixel, int subImage) = 0;
    // The next row's pixels (valid until the next call); null when no more
    // rows can be read.
    virtual const uint8_t* ReadRow() = 0;
    virtual void EndRows() = 0;
    virtual void Close() = 0;
};

// A writer, made fresh for every file like the reader.
class OvkNImageFileIOWrite {
public:
    virtual ~OvkNImageFileIOWrite() { }
    virtual OvkNImageFileIOWrite* NewWriter() const = 0;
    // Creates the file; 0 or a negative code.
    virtual OvkZResult Open(const char* path) = 0;
    // Starts a picture of width x height pixels of the given bits per pixel,
    // with format settings (null: the writer's own).
    virtual OvkZResult BeginRows(int width, int height, int bitsPerPixel, const void* settings) = 0;
    // Takes the next row, top row first.
    virtual OvkZResult WriteRow(const uint8_t* row) = 0;
    // Finishes the picture; 0 or a negative code.
    virtual OvkZResult EndRows() = 0;
    virtual void Close() = 0;
};

#endif
