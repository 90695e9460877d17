#ifndef OVKBHJPEGTOOLS_H
#define OVKBHJPEGTOOLS_H
// Ready-made JPEG operations of the codec, one call each: thumbnails of an
// image buffer (within a box, turned, at a quality or within a byte
// budget), decoding a stream or a memory block into an image buffer,
// decoding the thumbnail a JPEG carries (Exif IFD1 or JFXX), the lossless
// turn with a renewed thumbnail, and encoding an image buffer. Static and
// stateless; results are signed 16-bit codes (0 success). Working buffers
// live in the section of a given buffer and are deleted before returning;
// callers' buffers and storages stay theirs. Only YCbCr pictures (colour
// kind 1) are decoded.
#include <stdint.h>

#include "OvkBHJPEGEncoder.h"
#include "OvkBHJQuantTables.h"
#include "OvkZObject.h"

class OvkZJpegAppSegments;
class OvkZStorage;
class OvkZTccb;
class OvkZTiffExif;

// A width and height pair.
struct OvkBHJSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Thumbnail flags of RotateLossless and MakeRotatedThumbnail.
enum : int32_t {
    kOvkBHJThumbFromPicture = 2,  // make the new thumbnail from the main picture, not the old thumbnail
    kOvkBHJThumbKeepBox = 4,      // keep the old thumbnail's width and height for quarter turns
};

class OvkBHJpegTools {
public:
    virtual ~OvkBHJpegTools() { }

    // The source scaled into the box (none: 200 x 150, or 150 x 200 for a
    // picture narrower than tall; never enlarged), turned by angle (0, 90,
    // 180, 270 clockwise) and encoded as a bare 4:2:2 stream: at quality 75
    // without a budget, else at the best quality from lowest up to (not
    // including) highest whose stream fits the budget. 0; the zoom's code; -1
    // turn failed; -2 budget not reachable (or lowest >= highest with a
    // budget); the encoder's code.
    static int16_t MakeThumbnailToStorage(OvkZTccb* source, OvkZStorage* target, int32_t angle, const OvkBHJSize* box,
                                          int32_t budget, int32_t lowest, int32_t highest, bool average,
                                          bool standardTables);
    // The same into a byte buffer: 0; -1 when the bytes could not be had
    // (the buffer is then emptied); or MakeThumbnailToStorage's code.
    static int16_t MakeThumbnailBlock(OvkZTccb* source, OvkZTypedBuffer<uint8_t>* out, int32_t angle,
                                      const OvkBHJSize* box, int32_t budget, int32_t lowest, int32_t highest,
                                      bool average, bool standardTables);
    // The bare 4:2:2 stream of the image at the quality: 0, -1 (no storage)
    // or the encoder's code.
    static int16_t EncodeAtQuality(OvkZTccb* image, OvkZStorage* storage, int32_t quality, bool average,
                                   bool standardTables);

    // Decodes the JPEG at the storage's position (whole, or at one eighth)
    // into the target: 0 or -1.
    static int16_t DecodeStorageToTccb(OvkZStorage* storage, OvkZTccb* target, bool eighth);
    static int16_t DecodeMemoryToTccb(const void* data, int32_t length, OvkZTccb* target, bool eighth);
    // The Exif IFD1 thumbnail, else a JFXX JPEG thumbnail, of the JPEG at the
    // storage's position: decoded into the target when one is given, its size
    // reported when asked. With largestSide above 0, a thumbnail wider or
    // taller than it is refused (-1) before anything is decoded. 0 or -1.
    static int16_t DecodeExifThumbnail(OvkZStorage* storage, OvkZTccb* target, OvkBHJSize* size,
                                       int32_t largestSide = 0);

    // Turns the JPEG losslessly by angle (clockwise; with useExifOrientation
    // the Exif orientation's turn is added first) into the target. 2 nothing
    // to do (angle 0); 1 edge blocks would be trimmed and trimming is not
    // allowed (sizes reported, nothing written); 0 done; -1 bad angle; -5 to
    // -9 and -100 as listed in the .cpp; or MakeRotatedThumbnail's code.
    static int16_t RotateLossless(OvkZStorage* source, OvkZStorage* target, int32_t angle, OvkZTccb* image,
                                  bool allowTrim, OvkBHJSize* turned, OvkBHJSize* unturned, bool useExifOrientation,
                                  bool newThumbnail, int32_t thumbnailFlags);
    // A new thumbnail for the JPEG turned by angle, from its old thumbnail
    // (or with flag 2 from the picture): 0 (an empty buffer when the file has
    // no usable thumbnail), -1 decode failed, -2 bytes not copied, -3 not
    // encoded.
    static int16_t MakeRotatedThumbnail(OvkZStorage* source, OvkZTypedBuffer<uint8_t>* out, int32_t angle,
                                        int32_t flags, OvkZTccb* image);

    // Encoding of the image into the storage: 0; -1 quality outside 0..100
    // or no storage; -2 sampling kind, scan mode or restart rows refused;
    // the encoder's code.
    static int16_t EncodeTccbToStorage(OvkZTccb* image, OvkZStorage* storage, int32_t quality, int32_t sampling,
                                       OvkZTiffExif* exif, const OvkBHJThumbnailBlock* jfxx, int32_t scanMode,
                                       int32_t restartRows, bool average, bool standardTables);
    static int16_t EncodeTccbWithTables(OvkZTccb* image, OvkZStorage* storage, const OvkBHJQuantTables& request,
                                        int32_t sampling, OvkZTiffExif* exif, const OvkBHJThumbnailBlock* jfxx,
                                        int32_t scanMode, int32_t restartRows, bool average, bool standardTables);
    static int16_t EncodeTccbWithAppData(OvkZTccb* image, OvkZStorage* storage, const OvkBHJQuantTables& request,
                                         int32_t sampling, const OvkZJpegAppSegments* segments,
                                         const OvkBHJThumbnailBlock* jfxx, int32_t scanMode, int32_t restartRows,
                                         bool average, bool standardTables);
};

#endif
