// Rows and bitmap information of readers that hold their picture in a DIB.
#include "OvkBGNativeLocal.h"

#include "OvkBGIO.h"
#include "OvkZDIB.h"

#include <string.h>

int OvkBGDibInfoSize(const OvkZDIB* dib)
{
    return dib && dib->IsValid() ? dib->GetHeaderSize(1 | 2) : -1;
}

int OvkBGDibRowBytes(const OvkZDIB* dib)
{
    return dib && dib->IsValid() ? OvkZDIB::CalcRowBytes(dib->GetWidth(), dib->GetBitCount()) : 0;
}

OvkBResult OvkBGCopyDibInfo(const OvkZDIB* dib, int order, void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    const int size = OvkBGDibInfoSize(dib);
    if (size < 40)
        return kOvkBFailed;
    // The packed block keeps header, masks and palette in the order callers expect.
    memcpy(destination, dib->GetHeader(), static_cast<size_t>(size));
    BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(destination);
    const int rows = dib->GetAbsHeight();
    h->biHeight = order == 1 ? -rows : rows;
    h->biSizeImage = static_cast<DWORD>(static_cast<long long>(rows) *
                                        OvkBGDibRowBytes(dib));  // rows are delivered padded
    return kOvkBOk;
}

void* OvkBGReadDibRows(OvkBGIOR* reader, const OvkZDIB* dib, int order, int count, int* done, void* destination)
{
    const int rows = dib && dib->IsValid() ? dib->GetAbsHeight() : 0;
    int row = reader->GetCurrentRow();
    if (rows == 0 || row < 0 || row >= rows || count < 1) {
        if (done)
            *done = -1;
        return nullptr;
    }
    if (count > rows - row)
        count = rows - row;
    if (!destination) {
        unsigned char* at = dib->GetRowPtr(row);
        reader->SetCurrentRow(row + count);
        if (done)
            *done = at ? count : -1;
        return at;
    }
    const int bytesPerLine = OvkBGDibRowBytes(dib);
    unsigned char* out = static_cast<unsigned char*>(destination);
    OvkBProgress* progress = reader->GetProgress();
    int copied = 0;
    for (; copied < count; ++copied, ++row) {
        if (progress->Step(row) != 0)
            break;  // cancelled: the rows copied so far are reported
        const int stored = order == 1 ? row : rows - 1 - row;
        if (!dib->GetRow(stored, out)) {
            reader->SetCurrentRow(row);
            if (done)
                *done = copied;
            return nullptr;
        }
        out += bytesPerLine;
    }
    reader->SetCurrentRow(row);
    if (row == rows)
        progress->Step(rows);
    if (done)
        *done = copied;
    return copied > 0 ? out : nullptr;
}
