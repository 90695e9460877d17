#ifndef OVKBHJHELDSCAN_H
#define OVKBHJHELDSCAN_H
// A picture's coded JPEG data held in memory before the APP segments that
// go ahead of it are known: an Exif-layout stream's tables and scan depend
// on the pixels and the coding settings alone, so a writer can code them
// while it still makes what its segments carry (an Exif thumbnail), then
// write the head and the held bytes. The file equals the one
// OvkBHJpegTools::EncodeTccbWithAppData writes with the same settings.
//
// One thread uses an object; the picture must not change between Code and
// the last Write.
#include <stdint.h>

#include "OvkBHJQuantTables.h"

class OvkZJpegAppSegments;
class OvkZStorage;
class OvkZTccb;

class OvkBHJHeldScan {
public:
    OvkBHJHeldScan() { }
    ~OvkBHJHeldScan() { Clear(); }
    OvkBHJHeldScan(const OvkBHJHeldScan&) = delete;
    OvkBHJHeldScan& operator=(const OvkBHJHeldScan&) = delete;

    // Codes the picture with the settings of EncodeTccbWithAppData (an
    // Exif-layout sampling kind only) into memory that grows as the coder
    // needs it, at most kLimitPerPixel bytes a pixel. 0, or a negative code
    // with nothing held: -2 a sampling kind without the Exif layout or
    // arguments the encoder refuses, -10003 memory, or the encoder's code.
    int16_t Code(OvkZTccb* image, const OvkBHJQuantTables& request, int32_t sampling, int32_t scanMode,
                 int32_t restartRows, bool average, bool standardTables);
    // Whether the held data was coded from this picture buffer with these
    // settings.
    bool Matches(const OvkZTccb* image, const OvkBHJQuantTables& request, int32_t sampling, int32_t scanMode,
                 int32_t restartRows, bool average, bool standardTables) const;
    // Writes the SOI, the set's APP segments and the held data at the
    // storage's position: 0 or the code EncodeTccbWithAppData would answer
    // for the same failure (-1 with nothing held); a failed write takes its
    // bytes back as the encoder does.
    int16_t Write(OvkZStorage* storage, const OvkZJpegAppSegments* segments) const;
    // Frees the held data.
    void Clear();

    bool IsHeld() const { return m_data != nullptr; }
    // The held bytes (everything after the SOI).
    int32_t GetLength() const { return m_length; }

    enum { kLimitPerPixel = 16 };

private:
    uint8_t* m_data = nullptr;  // owned (malloc)
    int32_t m_length = 0;
    const OvkZTccb* m_image = nullptr;  // not owned; identifies the picture
    OvkBHJQuantTables m_request = {};
    int32_t m_sampling = 0;
    int32_t m_scanMode = 0;
    int32_t m_restartRows = 0;
    bool m_average = false;
    bool m_standardTables = false;
};

#endif
