#ifndef OVKNSCRAMBLEEXT_H
#define OVKNSCRAMBLEEXT_H
// Scrambled pictures: the names (a picture's own name followed by
// ".$ovks1"), the 16-byte record the browser keeps in the container's extra
// block (pixel size, format bits, the plain file's time) and the restored
// picture in memory. The catalogue's readers and side files use the names
// and the restoring.
#include <stdint.h>

#include "OvkZString.h"

class OvkZStorageMemoryWrite;
struct OvkBHJHeaderInfo;

// When the path's extension is "$ovks1" (any case) answers the path without
// it (and its dot) and kind 1; otherwise the path unchanged and kind 0.
// kind may be null.
OvkZString OvkNStripScrambleExt(const char* path, int* kind);

// Format bits of the record.
enum : uint32_t {
    kOvkNScrambledSamplingMask = 0x6,  // bits 2-1: the JPEG's chroma sampling
    kOvkNScrambledSampling422 = 0x2,
    kOvkNScrambledSampling420 = 0x4,  // "4:2:0" for an Exif picture, else "4:1:1"
    kOvkNScrambledSampling444 = 0x6,
    kOvkNScrambledProgressive = 0x8,
};

// The record kept in the container's extra block, little-endian:
// 0 width, 4 height, 8 format bits, 12 last-write time of the plain file
// (seconds since 1970, UTC), each 32 bits.
struct OvkNScrambledRecord {
    static const int kSize = 16;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t formatBits = 0;
    int32_t time = 0;

    void Pack(uint8_t* out) const;
    // false when the block is not a record's size.
    bool Unpack(const uint8_t* bytes, int length);
};

// The subsampling product of each of the first three components of a JPEG
// frame header (largest factor / own factor, horizontally times
// vertically); false when the header's colour layout is unknown or a
// product is not positive.
bool OvkNSamplingProducts(const OvkBHJHeaderInfo& header, int product[3]);

// The record of a plain picture file: its size and format bits from the
// JPEG frame header (other kinds: size only, through the catalogue reader is
// not tried; width and height stay 0), and its last-write time. false when
// the file cannot be read.
bool OvkNMakeScrambledRecord(const char* plainPath, OvkNScrambledRecord* record);

// TRUE when the path names a scrambled picture whose container, opened with
// the key text, yields the record.
bool ReadScrambledHeader(const char* path, OvkNScrambledRecord* record, const char* key);

// The picture file restored from the container into a new memory stream
// positioned at 0 (the caller deletes it); null on a wrong key, a damaged
// or empty container, or a missing file.
OvkZStorageMemoryWrite* OvkNRestoreScrambledToMemory(const char* path, const char* key);

#endif
