#ifndef OVKESOURCEREADERFACTORY_H
#define OVKESOURCEREADERFACTORY_H
// The source-reader factory: a picture file by extension into a new engine
// image, through the format and raw readers, or through the general image-
// file loader for every file no reader claims. Raw formats of other makers
// are switched per kind; after the engine's start-up only the maker's own
// raw format is read. The factory keeps no state and may run on several
// threads at once; the switches are only read.
#include <stdint.h>

#include "OvkESourceReader.h"

class OvkRawDevelopParams;
class OvkZProgress;

// The raw kinds' switches (1 TRF, 2 PEF, 3 NEF, 4 MRW, 5 RAF, 6 CRW, 7 none,
// 8 MEF), all on when the library is loaded.
// Turns the first on and the other seven off; 0.
OvkZResult OvkEEnableRawKinds();
// Switch 1 .. 8 (for tests and the start-up): a value of 0 turns it off.
void OvkESetRawKind(int32_t index, uint8_t on);
uint8_t OvkEGetRawKind(int32_t index);

// Reads the whole file into a new buffer of 4-byte pixels through the
// general image-file loader.
class OvkEFileReadServer : public OvkESourceReader {
public:
    int32_t GetTypeId() const override { return kOvkETypeFileReadServer; }
    OvkZTccb* LoadBuffer(const char* path) override;
};

// The engine's fast path for JPEG files: the library's own decoder, YCbCr
// files only (no picture for others).
class OvkEJpegFileServer : public OvkEFileReadServer {
public:
    int32_t GetTypeId() const override { return kOvkETypeJpegFileServer; }
    OvkZTccb* LoadBuffer(const char* path) override;
};

// Both operations answer a new engine image (no reference taken yet; the
// caller owns it), or null.
class OvkESourceReaderFactory {
public:
    // A new, closed reader for the path's extension (the caller deletes it),
    // or null when no reader claims the extension or its kind is off.
    static OvkEPathSource* CreateForPath(const char* path);
    // Whether a raw reader whose kind is on claims the path's extension.
    static bool IsRawPath(const char* path);
    // The file by its extension. mode 0 reads the picture; another mode asks
    // for the embedded preview with those flags (and never falls back).
    // orientationFlag: the picture is stored upright by its Exif
    // orientation. format: 32 or -2 (the reader's own depth). renderRows,
    // progress (not owned, may be null) and rect (null: whole picture) go to
    // the build. developParameters (may be null) go to a raw reader.
    static OvkEImageServerTccb* Read(const char* path, const OvkRawDevelopParams* developParameters, int32_t mode,
                                     uint8_t orientationFlag, int32_t format, bool renderRows, OvkZProgress* progress,
                                     const OvkZRect* rect);
    // The reader's picture (or its preview for a non-zero mode) built with
    // orientationFlag as the composing switch; the reader is opened and
    // closed here for mode 0.
    static OvkEImageServerTccb* BuildImage(const char* path, OvkEPathSource* reader, int32_t mode,
                                           uint8_t orientationFlag, int32_t format, bool renderRows,
                                           OvkZProgress* progress, bool keepOrigin, const OvkZRect* rect,
                                           int32_t orientation);
};

#endif
