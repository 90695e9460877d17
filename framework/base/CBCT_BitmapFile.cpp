/*
 * Loads a bitmap file into one block, checks its headers against the block's size and hands out
 * pointers into it. The calls belong in that order: CBCT_ReadWholeFile, then
 * CBCT_IsDrawableBitmap, then CBCT_PartsOfBitmap, which checks nothing itself. The parts own no
 * memory, so they are valid only as long as the block is.
 */
#include "CBCT_BitmapFile.h"

#include <limits.h>
#include <stdlib.h>

namespace {
namespace cbct_bitmap_file {

const size_t kFileHeaderSize = 14;
const size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; larger versions extend it

}  // namespace cbct_bitmap_file
}  // namespace

int CBCT_ReadWholeFile(const char* path, BYTE** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER length = {};
    // The INT_MAX limit also keeps the later casts to DWORD and size_t lossless.
    bool read = GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart <= INT_MAX;
    BYTE* image = read ? static_cast<BYTE*>(malloc(static_cast<size_t>(length.QuadPart))) : nullptr;
    DWORD got = 0;
    // A read that ends short counts as a failure, so no partly filled block is handed out.
    read = image && ReadFile(file, image, static_cast<DWORD>(length.QuadPart), &got, nullptr) && got == length.QuadPart;
    CloseHandle(file);
    if (!read) {
        free(image);
        return 0;
    }
    *data = image;
    *size = static_cast<size_t>(length.QuadPart);
    return 1;
}

CBCT_BitmapParts CBCT_PartsOfBitmap(BYTE* data)
{
    using namespace cbct_bitmap_file;
    CBCT_BitmapParts parts;
    parts.file = reinterpret_cast<BITMAPFILEHEADER*>(data);
    parts.info = reinterpret_cast<BITMAPINFOHEADER*>(data + kFileHeaderSize);
    parts.bitmapInfo = reinterpret_cast<BITMAPINFO*>(data + kFileHeaderSize);
    parts.bits = data + parts.file->bfOffBits;
    return parts;
}

size_t CBCT_BitmapStride(const BITMAPINFOHEADER* info)
{
    if (info->biWidth <= 0)
        return 0;
    // Rounds the row's bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 units, 16 bytes. The 64-bit product cannot overflow.
    return static_cast<size_t>(((static_cast<unsigned long long>(info->biWidth) * info->biBitCount + 31) / 32) * 4);
}

bool CBCT_IsDrawableBitmap(const BYTE* data, size_t size)
{
    using namespace cbct_bitmap_file;
    if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const BITMAPFILEHEADER* file = reinterpret_cast<const BITMAPFILEHEADER*>(data);
    const BITMAPINFOHEADER* info = reinterpret_cast<const BITMAPINFOHEADER*>(data + kFileHeaderSize);
    if (info->biSize < kInfoHeaderSize || info->biSize > size - kFileHeaderSize)
        return false;
    // LONG_MIN has no positive counterpart, so taking abs() of such a height when drawing would
    // overflow.
    if (info->biWidth <= 0 || info->biHeight == 0 || info->biHeight == LONG_MIN)
        return false;
    unsigned bits = info->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    size_t table = 0;  // bytes after the info header that the system reads
    if (info->biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32)
            return false;
        // Only the 40-byte header is followed by separate masks; larger ones hold them within
        // biSize.
        if (info->biSize == kInfoHeaderSize)
            table = 3 * sizeof(DWORD);
    } else if (info->biCompression != BI_RGB) {
        return false;
    }
    if (bits <= 8) {
        // Zero means a full table: at 4 bits that is 16 entries, 64 bytes.
        DWORD colours = info->biClrUsed ? info->biClrUsed : (1u << bits);
        if (colours > 256)
            return false;
        table += colours * sizeof(RGBQUAD);
    }
    size_t headers = kFileHeaderSize + info->biSize + table;
    if (headers > size || file->bfOffBits < headers || file->bfOffBits > size)
        return false;
    unsigned long long stride = CBCT_BitmapStride(info);
    unsigned long long rows = info->biHeight < 0 ? -static_cast<long long>(info->biHeight) : info->biHeight;
    unsigned long long room = size - file->bfOffBits;
    // Dividing avoids an overflowing rows * stride: with 100 bytes of room and a stride of 16, at
    // most 6 rows pass.
    return stride > 0 && rows <= room / stride;
}
