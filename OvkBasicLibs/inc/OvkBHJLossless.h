#ifndef OVKBHJLOSSLESS_H
#define OVKBHJLOSSLESS_H
// The lossless JPEG decoder (T.81 Annex H): one scan of a lossless frame
// decoded row by row straight into a 32-bit image buffer. Output pixels take
// components 0 and 1: bytes clamp(sample0 / 2), clamp(sample1 / 2), 0, 255.
#include <stdint.h>

#include "OvkBHJHeaderInfo.h"
#include "OvkBHJHuffman.h"
#include "OvkBHJReadBuffer.h"
#include "OvkZGeometry.h"

class OvkZDIB;
class OvkZTccb;

class OvkBHJLosslessHaffmanDecoder {
public:
    OvkBHJLosslessHaffmanDecoder() { }
    // Finishes and frees the rows.
    virtual ~OvkBHJLosslessHaffmanDecoder();
    OvkBHJLosslessHaffmanDecoder(const OvkBHJLosslessHaffmanDecoder&) = delete;
    OvkBHJLosslessHaffmanDecoder& operator=(const OvkBHJLosslessHaffmanDecoder&) = delete;

    // Binds the byte reader, scan record, frame record and DC tables (none
    // owned) and the image-buffer target (4-byte pixels). False for a
    // predictor outside 1..7, a point transform above 15, a frame component
    // missing from the scan, a frame of fewer than two components (the output
    // takes component 1), a DC table not defined or not built, or no image
    // buffer (a DIB target is not served).
    bool Setup(OvkBHJReadBuffer* reader, const OvkBHJScanInfo* scan, const OvkBHJFrameInfo* frame,
               const OvkBHJHuffmanTable* dcTables, OvkZDIB* dib, OvkZTccb* tccb);
    // Decodes every row: false for a precision outside 2..16 (or not above
    // the point transform; nothing decoded) or when a marker was met inside
    // the data (decoding still ran to the end). End of data and a non-restart
    // marker at an interval boundary leave as OvkBHError.
    bool Decode();
    // The rectangle of the rows written.
    OvkZRect Finish();

private:
    void FreeRows();

    OvkBHJReadBuffer* m_reader = nullptr;                           // not owned
    const OvkBHJScanInfo* m_scan = nullptr;                         // not owned
    const OvkBHJFrameInfo* m_frame = nullptr;                       // not owned
    const OvkBHJHuffmanTable* m_tables[kOvkBHJMaxComponents] = {};  // not owned
    OvkBHJReadBitBuffer* m_bits = nullptr;                          // owned
    int32_t m_predictor = 0;
    int32_t m_pointTransform = 0;
    OvkZTccb* m_target = nullptr;  // not owned
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    OvkZRect m_rect;
    int32_t* m_rows = nullptr;  // owned: two sets of one row per component
};

#endif
