#ifndef OVKNWHOLEIMAGE_H
#define OVKNWHOLEIMAGE_H
// Whole pictures between files and image buffers through the file layer:
// a buffer written as a picture file in 24-bit rows, a file's pixel size,
// rows of a reader copied (or resampled) into a new buffer while the user
// keeps the interface, JPEG data decoded into a new buffer.
//
// The remembered default accesses are process-wide and atomic: start-up
// sets them, and a routine here that is given an access remembers it as the
// new default before using it. New buffers are made in the image-file
// services' section (OvkXTccbFile.h) with 4-byte pixels and belong to the
// caller.
#include <stdint.h>

class OvkBGIORDerive;
class OvkBProgress;
class OvkNGIOR;
class OvkBGIORAccess;
class OvkBGIOWAccess;
class OvkBMDeviceAccess;
class OvkZTccb;
struct OvkZRect;

void OvkNSetDefaultAccesses(OvkBGIORAccess* readers, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices);
OvkBGIORAccess* OvkNGetDefaultReaderAccess();
OvkBGIOWAccess* OvkNGetDefaultWriterAccess();
OvkBMDeviceAccess* OvkNGetDefaultDeviceAccess();

struct OvkNSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Writes the buffer's image rectangle as a picture file of the path's
// extension through the writer access (flags bit 0: the writer's flag
// attribute; bit 1: its device attribute), at the quality. The file is
// written beside the target under a temporary name and moved into place
// only once complete: a failure leaves no file and the old target whole.
// 0, or -1 on any failure (no writer or device for the path, a failed row).
int OvkNWriteTccbToFile(const char* path, OvkZTccb* buffer, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices,
                        int32_t quality, uint32_t flags);

// The pixel size of a picture file: BMP from its header (a top-down BMP
// answers a negative height), other formats through their reader. {0, 0}
// when unknown or without accesses.
OvkNSize OvkNGetImageFileSize(const char* path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices);

// The size to read a reader's picture at: (-1, -1) when width or height is
// -1; rule 1 the asked size when both are non-zero; rules 2 to 4 the
// smallest stored size that covers the asked one (2), the largest that fits
// in it (3), the nearest (4); otherwise the reader's own size.
OvkNSize OvkNChooseResolution(OvkBGIORDerive* reader, int32_t width, int32_t height, int rule);
OvkNSize OvkNChooseResolution(OvkNGIOR* reader, int32_t width, int32_t height, int rule);

// Rows of an opened reader facade at its output size (24- or 32-bit rows,
// top first) into a new buffer of
// the rectangle's size: copied 1:1 when the sizes agree, otherwise by
// nearest neighbour in steps of 1/1024 (a picture 1 pixel wide or high
// repeats its pixel). Between rows the thread yields for pauseMs while a
// mouse button is down or input waits. Null on failure.
// The catalogue reader's form reads the same way, or with zoom through a
// zoom filter as OvkNZoomRowsToTccb does with a pause of 10 ms (the facade
// has no filter and resamples by nearest neighbour either way).
OvkZTccb* OvkNReadRowsToTccb(OvkBGIORDerive* reader, const OvkZRect& rect, bool zoom, int32_t pauseMs);
OvkZTccb* OvkNReadRowsToTccb(OvkNGIOR* reader, const OvkZRect& rect, bool zoom, int32_t pauseMs);

// Rows of an opened catalogue reader resized to the rectangle's size by a
// zoom filter (plain type, the reader's depth) into a new buffer, yielding
// as above. Null when the filter cannot be prepared or on failure.
OvkZTccb* OvkNZoomRowsToTccb(OvkNGIOR* reader, const OvkZRect& rect, int32_t pauseMs);

// The Exif (or JFXX) thumbnail of a JPEG file in a new buffer of 4-byte
// pixels; null when there is none or it is larger than 1,024 pixels either
// way.
OvkZTccb* OvkNReadEmbeddedJpegThumbnail(const char* path);
// The same from a JPEG's bytes in memory (its start up to the picture data
// serves: the thumbnail lies in the blocks before it); nothing is read
// outside the length given.
OvkZTccb* OvkNReadEmbeddedJpegThumbnail(const void* data, int32_t length);

// Called before each input row (row of rows, top first) of the reads below;
// true stops the read (which then answers null).
typedef bool (*OvkNRowHook)(void* user, int row, int rows);
// OvkNReadRowsToTccb and OvkNZoomRowsToTccb with the hook in place of the
// yield (the hook does its own yielding).
OvkZTccb* OvkNReadRowsToTccbHook(OvkNGIOR* reader, const OvkZRect& rect, bool zoom, OvkNRowHook hook, void* user);

// Reads image `image` of a file into the 4-byte buffer at (0, 0), in 32-bit
// rows, bands of a twentieth of the height: the size chosen from width and
// height by the rule as OvkNChooseResolution does (-1, -1: the file's own),
// bit 0 of the reader option inverted into the reader's own-size attribute.
// The progress (may be null) gets the height as its range and each band's
// end; a cancel stops the read. True when every row was written.
bool OvkNReadFileIntoTccb(const char* path, OvkZTccb* buffer, OvkBGIORAccess* readers, int32_t readerOption,
                          OvkBMDeviceAccess* devices, int32_t width, int32_t height, int rule, int32_t image,
                          OvkBProgress* progress);

// Reads a file through a filter chain at width x height (-1, -1: the
// file's size; -2 fits into 320) and writes all its rows into the 4-byte
// buffer at (0, 0) in one step. True when every row was written.
bool OvkNReadThroughFilters(const char* path, OvkZTccb* buffer, int32_t width, int32_t height, int32_t readerOption,
                            OvkBGIORAccess* readers, OvkBMDeviceAccess* devices);

// A picture file into a new buffer fitted into width x height: mode 0 tries
// the embedded thumbnail first (and becomes 1 without one); mode 3 reads
// the full size; *mode tells what was done. A picture (or thumbnail) whose
// size is absurd is refused before memory is taken. Null on failure.
OvkZTccb* OvkNLoadImageToTccb(const char* path, int32_t width, int32_t height, int* mode, OvkBGIORAccess* readers,
                              OvkBMDeviceAccess* devices, int32_t pauseMs);

// JPEG data in memory into a new 4-byte buffer (eighth: at one eighth of
// the size). Null on failure.
OvkZTccb* OvkNDecodeJpegToTccb(const void* data, int32_t length, bool eighth);

// Width and height of a file's first picture through its reader: 1, or 0
// on any failure.
int OvkNGetImageDimensions(const char* path, int32_t* width, int32_t* height, OvkBGIORAccess* readers,
                           OvkBMDeviceAccess* devices);

// A 24-bit picture of width x height sampled from a 4-byte buffer (nearest
// neighbour in steps of 1/1024), rows padded to four bytes, top row first;
// with header, a 40-byte top-down BITMAPINFOHEADER in front of the rows.
// Free with free(). Null on failure.
void* OvkNTccbToDib(OvkZTccb* buffer, int32_t width, int32_t height, bool withHeader);

// The stored sizes of a file's first picture, widest last; a count of 2 is
// reported as 1 except for ".jpeg" files. Free with delete[]; null on failure.
OvkNSize* OvkNGetStoredSizes(const char* path, int32_t* count, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices);

// True for a path of two or more characters ending in "/" or "\".
bool OvkNEndsWithSeparator(const char* path);

// The largest picture these routines make a buffer for (pixels).
enum : int64_t { kOvkNMaxImagePixels = int64_t(30000) * 30000 };

#endif
