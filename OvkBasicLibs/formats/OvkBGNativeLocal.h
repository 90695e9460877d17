#ifndef OVKBGNATIVELOCAL_H
#define OVKBGNATIVELOCAL_H
// Helpers shared by the native readers and writers of this folder.
#include "OvkBGAttr.h"
#include "OvkBDLL.h"

#include <stdint.h>

class OvkBGIOR;
class OvkBMRead;
class OvkZDIB;

// The extension and filter-text attributes: 0 after setting value for one of
// the two keys; -1 for any other key, a null value or no memory.
inline OvkBResult OvkBGTextAttribute(uint32_t key, OvkBGAttrValue* value, const char* extension, const char* filterText)
{
    const char* text = key == kOvkBGAttrExtension ? extension : key == kOvkBGAttrFilterText ? filterText : nullptr;
    if (!value || !text || value->SetString(text, key) != 0)
        return kOvkBFailed;
    return kOvkBOk;
}

// GetInfoText of a reader or writer whose info texts 0 and 1 are the
// extension and the filter text: -1 for any other index.
inline OvkBResult OvkBGTextInfo(int index, OvkBGAttrValue* value, const char* extension, const char* filterText)
{
    const uint32_t key = index == 0 ? kOvkBGAttrExtension : index == 1 ? kOvkBGAttrFilterText : 0;
    return OvkBGTextAttribute(key, value, extension, filterText);
}

// The attribute key of info text index among count keys; 0 when out of range.
inline uint32_t OvkBGInfoTextKey(int index, const uint32_t* keys, int count)
{
    return index >= 0 && index < count ? keys[index] : 0;
}

// The PCX reader's and writer's attributes: extension and filter text of
// "pcx" or "dcx", and the pixel formats written (1, 4, 8 and 24 bits: 23);
// GetInfoText's indexes 0 to 2 answer them in that order.
OvkBResult OvkBGPcxAttribute(bool dcx, uint32_t key, OvkBGAttrValue* value);
OvkBResult OvkBGPcxInfoText(bool dcx, int index, OvkBGAttrValue* value);

// Readers whose picture is held whole in a DIB (BMP, PCX) share these.
// The bitmap information of the DIB (header, masks and palette): its size,
// or -1 without a DIB.
int OvkBGDibInfoSize(const OvkZDIB* dib);
// Copies it with the height negative for row order 1 and positive for 2 and
// the image size of padded rows; -3 for a null destination, -1 without a DIB.
OvkBResult OvkBGCopyDibInfo(const OvkZDIB* dib, int order, void* destination);
// Row bytes of the rows delivered (padded to four bytes); 0 without a DIB.
int OvkBGDibRowBytes(const OvkZDIB* dib);
// The reader's ReadLines over the DIB: up to count rows from the reader's
// current row on, in the row order given; Step on the reader's progress
// object before each row (non-zero stops, reporting the rows copied) and
// once more after the last. Without a destination the answer points at the
// stored row. done receives the rows delivered, or -1 when nothing can be
// read; the answer is null at the end or on failure.
void* OvkBGReadDibRows(OvkBGIOR* reader, const OvkZDIB* dib, int order, int count, int* done, void* destination);
// The same over padded rows the DIB describes but leaves in the file, from
// rowsOffset of stream on: the rows of one call come in one read straight
// into the destination (in the file's order, turned round in place when the
// row order runs the other way). A destination is needed; a failed read
// delivers nothing (done 0, the answer null, the current row unchanged).
void* OvkBGReadFileDibRows(OvkBGIOR* reader, OvkBMRead* stream, long long rowsOffset, const OvkZDIB* dib, int order,
                           int count, int* done, void* destination);

#endif
