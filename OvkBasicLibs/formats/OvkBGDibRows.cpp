// Rows and bitmap information of readers that hold their picture in a DIB.
#include "OvkBGNativeLocal.h"

#include "OvkBGIO.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <algorithm>
#include <limits.h>
#include <string.h>

namespace {
namespace ovkbg_dib_rows {

// Bounds a call of ReadLines: false (done -1) when nothing can be read from
// the reader's current row; else the first row and the count within the picture.
bool BandOf(OvkBGIOR* reader, const OvkZDIB* dib, int* count, int* done, int* first, int* rows)
{
    *rows = dib && dib->IsValid() ? dib->GetAbsHeight() : 0;
    *first = reader->GetCurrentRow();
    if (*rows == 0 || *first < 0 || *first >= *rows || *count < 1) {
        if (done)
            *done = -1;
        return false;
    }
    if (*count > *rows - *first)
        *count = *rows - *first;
    return true;
}

// Steps the progress object once per row of a band already in place; the
// rows delivered (fewer when cancelled), with the current row moved on.
int DeliverBand(OvkBGIOR* reader, int first, int count, int rows, int* done)
{
    OvkBProgress* progress = reader->GetProgress();
    int delivered = 0;
    while (delivered < count && progress->Step(first + delivered) == 0)
        ++delivered;
    reader->SetCurrentRow(first + delivered);
    if (first + delivered == rows)
        progress->Step(rows);
    if (done)
        *done = delivered;
    return delivered;
}

}  // namespace ovkbg_dib_rows
}  // namespace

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
    int row = 0;
    int rows = 0;
    if (!ovkbg_dib_rows::BandOf(reader, dib, &count, done, &row, &rows))
        return nullptr;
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

void* OvkBGReadFileDibRows(OvkBGIOR* reader, OvkBMRead* stream, long long rowsOffset, const OvkZDIB* dib, int order,
                           int count, int* done, void* destination)
{
    int row = 0;
    int rows = 0;
    if (!ovkbg_dib_rows::BandOf(reader, dib, &count, done, &row, &rows))
        return nullptr;
    if (!destination || !stream) {
        if (done)
            *done = -1;
        return nullptr;
    }
    // Picture rows from the top (y) of the band's first and last rows, and
    // where they are stored: a bottom-up file keeps the last row first.
    const int bytesPerLine = OvkBGDibRowBytes(dib);
    const bool bottomUp = dib->GetHeader()->biHeight > 0;
    auto fileRowOf = [&](int r) {
        const int y = order == 1 ? r : rows - 1 - r;
        return bottomUp ? rows - 1 - y : y;
    };
    const int a = fileRowOf(row);
    const int b = fileRowOf(row + count - 1);
    const bool reversed = b < a;
    const long long at = rowsOffset + static_cast<long long>(reversed ? b : a) * bytesPerLine;
    const long long bytes = static_cast<long long>(count) * bytesPerLine;
    int got = 0;
    if (at > INT_MAX || bytes > INT_MAX || stream->Seek(static_cast<int>(at), kOvkBMSeekStart) != 0 ||
        stream->ReadAll(static_cast<int>(bytes), &got, destination) != 0 || got != bytes) {
        if (done)
            *done = 0;
        return nullptr;
    }
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (reversed && count > 1) {
        unsigned char* low = out;
        unsigned char* high = out + static_cast<size_t>(count - 1) * bytesPerLine;
        for (; low < high; low += bytesPerLine, high -= bytesPerLine) {
            unsigned char t[256];
            for (int k = 0; k < bytesPerLine; k += static_cast<int>(sizeof t)) {
                const size_t n = std::min(sizeof t, static_cast<size_t>(bytesPerLine - k));
                memcpy(t, low + k, n);
                memcpy(low + k, high + k, n);
                memcpy(high + k, t, n);
            }
        }
    }
    const int delivered = ovkbg_dib_rows::DeliverBand(reader, row, count, rows, done);
    return delivered > 0 ? out + static_cast<size_t>(delivered) * bytesPerLine : nullptr;
}
