#ifndef OVKEIMAGEOUTPUTSHARED_H
#define OVKEIMAGEOUTPUTSHARED_H
// Steps shared by the engine's TIFF and JPEG writers (folder-internal).
#include <stdint.h>

#include <memory>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

class OvkEImageOutput;
class OvkEImageServer;
class OvkEImageServerTccb;
class OvkZProgress;
class OvkZStorage;
class OvkZTccb;
class OvkZTiffExif;

// Appends the rows of the rectangle as uncompressed RGB (red, green, blue),
// top to bottom: 8 bits from a 32-bit image; 16 bits from a 32-bit image
// widened from its white levels to 65,535; 16 bits from a 64-bit image.
// Bands of about 1 MiB go to the stream in one write each. The first
// failing read or write ends it with its code.
OvkZResult OvkEWriteTiffRows(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t bits);
// The pixels of a 4-byte buffer as packed RGB rows (width x 3 bytes each).
OvkZResult OvkEPackRgb(OvkZTccb* buffer, OvkZTypedBuffer<uint8_t>* out, int32_t* width, int32_t* height);
// The thumbnail of a picture's metadata: its JPEG thumbnail (isJpeg 1) or
// its uncompressed one (isJpeg 0, with its size). -1 when it has none.
OvkZResult OvkEOwnThumbnail(const OvkZTiffExif* metadata, OvkZTypedBuffer<uint8_t>* out, int32_t* width,
                            int32_t* height, uint8_t* isJpeg);
// A thumbnail picture encoded as JPEG at quality 100 (the maker's writers).
OvkZResult OvkEEncodeThumbnail100(OvkZTccb* thumbnail, OvkZTypedBuffer<uint8_t>* out);

// The metadata of the picture a writer writes: the settings object's, where
// the readers leave what the file holds, when it has an image directory;
// else the image's own (null when neither exists). Not owned.
const OvkZTiffExif* OvkEPictureMetadata(OvkEImageServer* image);
// The picture a writer writes: the image over rect (its bounds for null),
// its settings and metadata. 0 or the build's code.
OvkZResult OvkEBuildLocalImage(OvkEImageServerTccb* image, const OvkZRect* rect, OvkZProgress* progress,
                               std::unique_ptr<OvkEImageServerTccb>* out);
// The settings' texts written into the picture's metadata and its profile
// set to the one the output embeds; nothing without metadata.
void OvkEPrepareOutputMetadata(const OvkEImageOutput* output, OvkEImageServer* image, OvkZTiffExif* metadata);

#endif
