#ifndef OVKXTCCBFILE_H
#define OVKXTCCBFILE_H
// Whole image buffers to and from picture files, as the catalogue's image
// bodies need them: the library's own picture file ".iif" through the buffer
// section, every other format through the reader, loader and saver that
// whoever starts the image system installs. Saving writes beside the target
// first and puts the new file in its place in one step, so a failed save
// leaves the old picture whole.
//
// The services are installed once at start-up, before any body reads a file,
// and are read without a lock afterwards. Where none is installed, a started
// image host (OvkXTccbHost) serves: its default section, its loader (with
// opaque alpha for the raw formats) and its image-file reader for sizes.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"

class OvkFBSBitmap;
class OvkZImageFileIOLayerInfo;
class OvkZImageFileIORead;
class OvkZImageFileIOWrite;
class OvkZProgress;
class OvkZTccb;
class OvkZTccbSection;

// Results (their 16-bit values are 39529, 39530, 39531); the last two are
// the image host's codes for an unreadable file and a missing writer.
enum : OvkZResult {
    kOvkXErrTargetLocked = -26007,               // the target may not be replaced (read-only)
    kOvkXErrCannotSave = kOvkErrHostNoWriter,    // no extension, no saver, no plain file path, a failed write
    kOvkXErrCannotRead = kOvkErrHostUnreadable,  // no reader, or the file holds no usable size
};

// Fills a new, empty buffer from a picture file, as OvkXTccbHost::LoadImage
// does: the row-writer mode, the fourth byte of raw pairs' pixels and the
// largest stored resolution wanted (0, 0: the full picture); 0 or a failure.
typedef OvkZResult (*OvkXImageFileLoader)(OvkZTccb* target, const char* path, int32_t mode, uint8_t fourthByte,
                                          int32_t maxWidth, int32_t maxHeight, OvkZProgress* progress);
// Writes a buffer as a picture file in the format of the path's extension
// (the path is a temporary name ending in that extension); 0 or a failure.
typedef OvkZResult (*OvkXImageFileSaver)(OvkZTccb* buffer, const char* path, OvkZProgress* progress);

struct OvkXImageFileServices {
    OvkZTccbSection* section = nullptr;      // where new buffers are made; not owned
    OvkZImageFileIORead* reader = nullptr;   // sizes of pictures in other formats; not owned
    OvkXImageFileLoader loader = nullptr;    // pictures in other formats
    OvkXImageFileSaver saver = nullptr;      // other formats, before the writer when installed
    OvkZImageFileIOWrite* writer = nullptr;  // other formats; else the started host's; not owned
};
void OvkXSetImageFileServices(const OvkXImageFileServices& services);
const OvkXImageFileServices& OvkXGetImageFileServices();
// The section new buffers are made in: the installed one, else the started
// host's default section; null without either.
OvkZTccbSection* OvkXGetDefaultSection();

// A new buffer of 4-byte pixels in the services' section, every pixel white
// (255, 255, 255, alpha 0), with the picture rectangle (0, 0, width,
// height) (empty for a size below 1). Null without a section or memory.
OvkZTccb* OvkXCreateImageBuffer(int32_t width, int32_t height);
// The picture of a file in a new buffer of the section, null on failure.
// ".iif" goes through the section's picture-file reader with the mode, kind
// and name; a progress object is first given the file's length and then
// follows the read position. Any other file goes into a new buffer made
// with the pixel size, fill pattern (null: none), kind and name, filled by
// the loader with the mode, the fourth byte (its low 8 bits; raw pairs and
// camera dumps give it to every pixel) and the largest stored resolution
// wanted (maxWidth, maxHeight; 0, 0 the full picture); a failed load
// deletes the buffer again.
OvkZTccb* OvkXLoadTccbFile(const char* path, int32_t mode, int32_t fourthByte, int32_t pixelSize, const void* fill,
                           int32_t fillLength, int32_t kind, const char* name, int32_t maxWidth, int32_t maxHeight,
                           OvkZProgress* progress);
// The picture's rectangle: ".iif" from its stored header; others the widest
// stored image of layer 0 through the reader, at the layer's position.
// 0; kOvkXErrCannotRead; the reader's or the container's code.
OvkZResult OvkXGetImageFileRect(OvkZRect* rect, const char* path);
// Writes a buffer to a picture file and replaces the target only once the
// new file is complete and flushed, in one step, so that the old file stays
// whole until then: ".iif" in the section's picture format (storage mode,
// -1 the default); the raw pair ".rgb"/".ipr" file by file, pixels first;
// others through the installed saver or else a new instance of the writing
// interface, given a copy of the layer description (null: none) with the
// buffer's origin and size ("<B>.tmp.<ext>" first; the Q0 format's
// "<B>.tmp.fal" follows its pixels as "<B>.fal"). A failed save deletes its
// temporary files. The progress object gets the row count and 32 every 32
// rows; a cancel answers 1. 0; kOvkXErrTargetLocked; kOvkXErrCannotSave
// (no extension, nothing to write with, an empty rectangle, a missing row
// or a write that failed); -10409 without a row reader; a rename's code;
// the writer's code.
OvkZResult OvkXSaveTccbFile(OvkZTccb* buffer, const char* path, const OvkZImageFileIOLayerInfo* info,
                            int32_t storageMode, OvkZProgress* progress);

// The steps of a save at which a fault hook may fail it: the creation of a
// temporary file (index 0, for the raw pair 0 the size line and 1 the
// pixels), the writing of a row (index the row from the top), the flush and
// the replace. Tests install a hook; it answers true to fail the step.
enum OvkXSaveStep : int32_t { kOvkXSaveCreate, kOvkXSaveRow, kOvkXSaveFlush, kOvkXSaveReplace };
typedef bool (*OvkXSaveFaultHook)(OvkXSaveStep step, int32_t index);
void OvkXSetSaveFaultHook(OvkXSaveFaultHook hook);

// The preview stored in one of the library's side files ("daf", "ilf",
// "itf", "ibf", "iif", "dci", "dlf", "dhf", "ihf", "imf"): the last block of
// kind 256 of ".dhf" and ".ihf" files, the first of the others, read into a
// new buffer of the section. Null for another extension, a file that does
// not open or holds no such block, or a damaged block. Callers are
// serialised.
OvkZTccb* OvkXReadSideFilePreview(const char* path);
// A new 4-byte buffer of the section whose unwritten tiles read as a
// checkerboard of 16-pixel squares, the top-left square of colour even, its
// neighbours of colour odd (each blue, green, red, fourth byte). Null
// without a section or memory.
OvkZTccb* OvkXCreateCheckerTccb(const uint8_t odd[4], const uint8_t even[4]);
// The JPEG coding of image-buffer blocks that the default section calls
// back (the image host installs them): a block decoded into a buffer at
// (left, top) plus its origin, cut to the buffer's rectangle when that is
// set; a buffer encoded into new memory the caller frees, with the layer
// description (or null) giving the writer's settings.
OvkZResult OvkXDecodeTccbBlock(OvkZTccb* buffer, const void* data, int32_t length, int32_t left, int32_t top,
                               int32_t mode);
OvkZResult OvkXEncodeTccbBlock(OvkZTccb* buffer, void** data, int32_t* length, const OvkZImageFileIOLayerInfo* info);
// A new resampling bitmap drawing object over the buffer (the object owns it
// from now on); without one, over a new buffer of the section made with the
// pixel size, fill pattern, kind and name. Null when the section, the buffer
// or the object cannot be had (a buffer made here is deleted again).
OvkFBSBitmap* OvkXCreateBSBitmap(OvkZTccb* buffer, int32_t pixelSize, const void* fill, int32_t fillLength,
                                 int32_t kind, const char* name);

#endif
