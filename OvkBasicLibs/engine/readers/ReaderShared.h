#ifndef OVKE_READERSHARED_H
#define OVKE_READERSHARED_H
// Helpers shared by the source readers (folder-internal).
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZObject.h"

class OvkEImageServer;
class OvkZObjRef;
class OvkZStorage;
class OvkZTiffExif;

// A new metadata object of like's class (a plain container for null), or
// null when memory runs out. The caller owns it.
OvkZTiffExif* OvkENewMetadata(const OvkZTiffExif* like);

// Holder gets a new engine image built from source (whole picture, rows
// rendered, no progress, orientation 1, origin not kept). 0, or the build's
// failure with holder empty.
OvkZResult OvkEReaderBuildImage(OvkZObjRef* holder, OvkEImageServer* source);

// Holder gets an engine image of a JPEG stream held in memory, whose settings
// carry orientation; 0, or -1 with holder empty.
OvkZResult OvkEDecodeJpegImage(OvkZObjRef* holder, const uint8_t* bytes, int32_t count, int32_t orientation);

// Holder gets an engine image of RGB rows (width x 3 bytes a row, top row
// first), its settings carrying orientation; 0, or -1 with holder empty.
OvkZResult OvkERgbImage(OvkZObjRef* holder, const OvkZTypedBuffer<uint8_t>& rgb, int32_t width, int32_t height,
                        int32_t orientation);

// Whether count bytes at offset lie inside the stream (both checked in 64
// bits against its length; count 0 asks for the offset only).
bool OvkEStreamHolds(OvkZStorage* storage, int64_t offset, int64_t count);

#endif
