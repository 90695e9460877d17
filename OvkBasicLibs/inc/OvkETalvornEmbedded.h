#ifndef OVKETALVORNEMBEDDED_H
#define OVKETALVORNEMBEDDED_H
// Pictures and Exif blocks through the maker's metadata library: a file's
// embedded thumbnail or preview as an engine image, a fresh Exif block for a
// JPEG file that is turned losslessly, and the copy of a JPEG stream with
// that block in place of its old application segments.
#include <stdint.h>

#include "OvkZError.h"

class OvkZJpegAppSegments;
class OvkZObjRef;
class OvkZStorage;

// The embedded picture the flags select into holder (emptied first): any
// bit of 0xF1 the thumbnail, otherwise any bit of 0x700 the preview; neither,
// or any failure, leaves holder empty. The picture's settings carry the
// file's orientation (composed with the thumbnail's own for a thumbnail).
void OvkETalvorn_ReadEmbeddedImage(OvkZObjRef* holder, const char* path, int32_t flags);

// Builds the Exif block of the file at path turned by angle (90, 180,
// 270) to width x height, and stores it as the APP1 data of segments. built
// is set once the block is stored; exifJpeg when the file is an Exif JPEG.
// Both are cleared first; a failure leaves built clear.
void OvkETalvorn_BuildRotatedExif(const char* path, int32_t width, int32_t height, int32_t angle,
                                  OvkZJpegAppSegments* segments, uint8_t* built, uint8_t* exifJpeg);

// The same block in two steps, for a turn that learns the turned size only
// after it has asked whether a block can be had: Prepare reads the file
// once (its kind and orientations through the maker's library, its own
// Exif block with its thumbnail) and readies the block of the turned file:
// the orientation of the turned pixels (1 for a file whose orientation is
// no mirror), the thumbnail turned with them (or made from the turned
// picture when the file has none), the software text, every other tag as
// it was. Build sets the picture's size and stores the block, as often as
// asked.
class OvkETalvornRotatedExif {
public:
    OvkETalvornRotatedExif() = default;
    ~OvkETalvornRotatedExif();
    OvkETalvornRotatedExif(const OvkETalvornRotatedExif&) = delete;
    OvkETalvornRotatedExif& operator=(const OvkETalvornRotatedExif&) = delete;

    // Readies the block of the file turned by angle; exifJpeg (cleared
    // first) is set when the file is an Exif JPEG. False when no block can
    // be built; Build then answers false too.
    bool Prepare(const char* path, int32_t angle, uint8_t* exifJpeg);
    // The block at width x height as the APP1 data of segments; false (the
    // segments untouched) when it cannot be built or stored.
    bool Build(int32_t width, int32_t height, OvkZJpegAppSegments* segments);

private:
    struct State;
    State* m_state = nullptr;  // owned; null until a good Prepare
};

// Copies the JPEG stream source to target with the APP1 of segments (when
// given and held) in place of the first APP1, or before the first segment
// that is not APP0; APP3 to APP12, APP14 and APP15 are dropped. 0; -1 for a
// broken stream; a stream's code.
[[nodiscard]] OvkZResult OvkETalvorn_ReplaceAppSegments(OvkZStorage* source, OvkZStorage* target,
                                                        const OvkZJpegAppSegments* segments);

#endif
