// Reading a picture for one printed cell. The job never builds a full-size
// DIB of a large picture: a JPEG is decoded by libjpeg at the smallest
// scale (1/8, 1/4, 1/2 or whole) that still covers the size its cell needs
// and sampled down to that size row by row, so one decoded row and the
// reduced picture are all it holds; other formats go through the
// framework's reader at full size and are reduced after.
//
//   file bytes (one read) -> libjpeg, scaled, BGRX rows -> nearest-pixel rows
//   of the reduced picture -> turned upright by the Exif orientation ->
//   quarter turn when the cell asks for it
//
// A camera JPEG whose Exif thumbnail (IFD1) already covers that size, with
// the picture's shape, is read from the thumbnail instead: a few kilobytes
// decoded in place of megabytes, which is what an index sheet of small
// cells mostly needs.
//
// The print dialog's preview pictures take the same route (fitted into a
// square instead of covering a cell, turned upright by the Exif
// orientation): the engine's full-size read of a camera picture costs many
// times the reduced decode, and its tile memory is shared by every worker.
#include "CBCT_PrintText.h"

#include "CBCT_Calc.h"
#include "CBCT_View.h"
#include "CDlgAppPrint.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// libjpeg's header casts in the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <jpeglib.h>
#pragma GCC diagnostic pop

namespace {
namespace cbct_print_picture_read {

// A larger file is not a picture the printer can use; it also keeps the
// single read within a 32-bit count.
constexpr LONGLONG kMaxFileBytes = 512LL * 1024 * 1024;
// Pictures wider or higher than this are refused before any pixel memory.
constexpr JDIMENSION kMaxSide = 65500;

bool ReadWholeFile(const CString& path, std::vector<unsigned char>* out)
{
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxFileBytes;
    if (ok) {
        out->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ::ReadFile(file, out->data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) &&
             read == static_cast<DWORD>(size.QuadPart);
    }
    ::CloseHandle(file);
    return ok;
}

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    // libjpeg must not end the process: back to the setjmp of the reader.
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) { }

// Whether a picture of w x h is turned for the cell (auto rotation on).
bool TurnsFor(CSize cell, int w, int h)
{
    if (cell.cx <= 0 || w <= 0 || h <= 0)
        return false;
    const double cellRatio = static_cast<double>(cell.cy) / cell.cx;
    const double pictureRatio = static_cast<double>(h) / w;
    return (cellRatio > 1 && pictureRatio < 1) || (cellRatio < 1 && pictureRatio > 1);
}

void SetHeader(CBCT_PrintPicture* out, int width, int height)
{
    out->info = BITMAPINFO{};
    out->info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out->info.bmiHeader.biWidth = width;
    out->info.bmiHeader.biHeight = -height;
    out->info.bmiHeader.biPlanes = 1;
    out->info.bmiHeader.biBitCount = 32;
    out->info.bmiHeader.biCompression = BI_RGB;
}

// The size a picture of w x h is decoded to (in its stored orientation).
using TargetFor = std::function<CSize(int w, int h)>;

// The JPEG route. 1 done, 0 not a JPEG libjpeg can give as colour rows (the
// caller tries the framework's reader), -1 a broken file.
int ReadJpegReduced(const std::vector<unsigned char>& bytes, const TargetFor& targetFor, CBCT_PrintPicture* out)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    // Everything that must outlive a longjmp is made before the setjmp.
    std::vector<unsigned char> row;
    std::vector<BYTE> pixels;
    std::vector<int> columns;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxSide ||
        info.image_height > kMaxSide ||
        (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB &&
         info.jpeg_color_space != JCS_GRAYSCALE)) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    const int w = static_cast<int>(info.image_width), h = static_cast<int>(info.image_height);
    const CSize target = targetFor(w, h);
    int denom = 8;
    while (denom > 1 && (static_cast<long long>(w + denom - 1) / denom < target.cx ||
                         static_cast<long long>(h + denom - 1) / denom < target.cy))
        denom /= 2;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denom);
    info.out_color_space = JCS_EXT_BGRX;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const int ow = static_cast<int>(info.output_width), oh = static_cast<int>(info.output_height);
    const int tw = std::max(1, std::min<int>(target.cx, ow)), th = std::max(1, std::min<int>(target.cy, oh));
    row.resize(static_cast<size_t>(ow) * 4);
    pixels.resize(static_cast<size_t>(tw) * th * 4);
    columns.resize(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int>(static_cast<long long>(x) * ow / tw);
    int next = 0;  // the next output row of the picture we keep
    for (int y = 0; y < oh && next < th; ++y) {
        JSAMPROW line = row.data();
        jpeg_read_scanlines(&info, &line, 1);
        while (next < th && static_cast<int>(static_cast<long long>(next) * oh / th) == y) {
            BYTE* target_row = &pixels[static_cast<size_t>(next) * tw * 4];
            for (int x = 0; x < tw; ++x)
                memcpy(target_row + static_cast<size_t>(x) * 4, &row[static_cast<size_t>(columns[x]) * 4], 4);
            ++next;
        }
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0;
    out->pixels.swap(pixels);
    SetHeader(out, tw, th);
    return 1;
}

// The frame size of a JPEG held in memory (its header only); false when it
// is not one libjpeg reads.
bool JpegFrameSize(const unsigned char* data, size_t size, int* w, int* h)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || size > ULONG_MAX)
        return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    *w = static_cast<int>(info.image_width);
    *h = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return *w > 0 && *h > 0 && *w <= static_cast<int>(kMaxSide) && *h <= static_cast<int>(kMaxSide);
}

// The JPEG route through the Exif thumbnail: true with the picture read
// from it when the thumbnail is a JPEG of the picture's shape (within one
// of its pixels) that covers the size targetFor gives for the picture.
bool ReadJpegFromThumbnail(const std::vector<unsigned char>& bytes, const TargetFor& targetFor, CBCT_PrintPicture* out)
{
    int w = 0, h = 0;
    if (bytes.size() > static_cast<size_t>(INT_MAX) || !JpegFrameSize(bytes.data(), bytes.size(), &w, &h))
        return false;
    OvkZStorageMemBrowse storage(bytes.data(), static_cast<int>(bytes.size()));
    OvkZTiffExif exif;
    (void)exif.SetReadThumbnail(1);
    // A thumbnail is only ever a shortcut: a picture whose metadata cannot
    // be read is decoded itself.
    OvkZTypedBuffer<uint8_t> thumbnail;
    if (exif.Read(&storage) != kOvkOk || !exif.HasJpegThumbnail() || exif.GetThumbnail(&thumbnail) != kOvkOk ||
        thumbnail.GetData() == nullptr || thumbnail.GetCount() <= 0)
        return false;
    int tw = 0, th = 0;
    if (!JpegFrameSize(thumbnail.GetData(), static_cast<size_t>(thumbnail.GetCount()), &tw, &th))
        return false;
    // The same shape: a padded thumbnail (a 4:3 frame around a wider
    // picture) would print its bands.
    const long long across = static_cast<long long>(tw) * h, down = static_cast<long long>(th) * w;
    if (std::llabs(across - down) > std::max(w, h))
        return false;
    const CSize target = targetFor(w, h);
    if (tw < target.cx || th < target.cy)
        return false;
    const std::vector<unsigned char> small(thumbnail.GetData(), thumbnail.GetData() + thumbnail.GetCount());
    CBCT_PrintPicture picture;
    if (ReadJpegReduced(
            small, [&](int, int) { return target; }, &picture) != 1 ||
        picture.Width() != target.cx || picture.Height() != target.cy)
        return false;
    *out = std::move(picture);
    return true;
}

// The Exif orientation (1 to 8) of a JPEG held in memory; 1 when it has none
// or its metadata cannot be read.
int JpegOrientation(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return 1;
    OvkZStorageMemBrowse storage(bytes.data(), static_cast<int>(bytes.size()));
    OvkZTiffExif exif;
    int orientation = 1;
    if (exif.Read(&storage) != kOvkOk || exif.GetTagInteger(&orientation, 0, 274) != kOvkOk)
        return 1;
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace cbct_print_picture_read
}  // namespace

bool ReadPrintJpegFitted(const CString& path, int maxSide, CBCT_PrintPicture* out)
{
    using namespace cbct_print_picture_read;
    std::vector<unsigned char> bytes;
    if (maxSide <= 0 || !ReadWholeFile(path, &bytes))
        return false;
    // Pictures the reader would mirror are left to it, and so are those that
    // need no reduction (the reader gives them as they are).
    const int orientation = JpegOrientation(bytes);
    if (orientation != 1 && orientation != 3 && orientation != 6 && orientation != 8)
        return false;
    const bool quarter = orientation == 6 || orientation == 8;
    bool reduced = false;
    const TargetFor fit = [&](int w, int h) {
        // The upright picture fitted into maxSide x maxSide, turned back to
        // the stored orientation.
        const int uw = quarter ? h : w, uh = quarter ? w : h;
        reduced = uw > maxSide || uh > maxSide;
        if (!reduced)
            return CSize(w, h);
        const CRect fitted = CBCT_Calc::CalcFittingRect(CRect(0, 0, maxSide, maxSide), CRect(0, 0, uw, uh));
        return quarter ? CSize(fitted.Height(), fitted.Width()) : CSize(fitted.Width(), fitted.Height());
    };
    CBCT_PrintPicture picture;
    if (ReadJpegReduced(bytes, fit, &picture) != 1 || !reduced || picture.Width() < 1 || picture.Height() < 1)
        return false;
    if (orientation == 6)
        PrintTurnPicture(&picture, false);
    else if (orientation == 8)
        PrintTurnPicture(&picture, true);
    else if (orientation == 3) {
        PrintTurnPicture(&picture, false);
        PrintTurnPicture(&picture, false);
    }
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    picture.fileName = path.Mid(slash + 1);
    *out = std::move(picture);
    return true;
}

bool ReadPrintPictureForCell(const CString& path, CSize cell, int turnMode, CBCT_PrintPicture* out)
{
    using namespace cbct_print_picture_read;
    *out = CBCT_PrintPicture();
    bool turned = false;
    int result = 0;
    int orientation = 1;
    {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(path, &bytes))
            return false;
        // The page shows the picture upright, as the screen does. A mirrored
        // orientation is left to the framework's reader, which stands every
        // picture upright.
        orientation = JpegOrientation(bytes);
        const bool quarter = orientation == 6 || orientation == 8;
        const TargetFor forCell = [&](int w, int h) {
            // w x h as stored; the cell takes the picture upright.
            const int uw = quarter ? h : w, uh = quarter ? w : h;
            turned = turnMode != 0 && TurnsFor(cell, uw, uh);
            // The size the cell needs, in the picture's stored orientation.
            CSize need = turned ? CSize(cell.cy, cell.cx) : cell;
            if (quarter)
                need = CSize(need.cy, need.cx);
            return PrintReducedSize(w, h, need.cx, need.cy);
        };
        if (orientation == 1 || orientation == 3 || quarter)
            result = ReadJpegFromThumbnail(bytes, forCell, out) ? 1 : ReadJpegReduced(bytes, forCell, out);
    }
    if (result < 0)
        return false;
    if (result == 1 && orientation == 6) {
        PrintTurnPicture(out, false);
    } else if (result == 1 && orientation == 8) {
        PrintTurnPicture(out, true);
    } else if (result == 1 && orientation == 3) {
        PrintTurnPicture(out, false);
        PrintTurnPicture(out, false);
    }
    if (result == 0) {
        // Other formats (and JPEGs libjpeg cannot give as colour rows): the
        // framework's reader, at full size, reduced here.
        if (!ReadPrintPicture(path, 0, out))
            return false;
        turned = turnMode != 0 && TurnsFor(cell, out->Width(), out->Height());
        const CSize need = turned ? CSize(cell.cy, cell.cx) : cell;
        const CSize reduced = PrintReducedSize(out->Width(), out->Height(), need.cx, need.cy);
        if (reduced.cx != out->Width() || reduced.cy != out->Height())
            PrintResamplePicture(out, std::max<int>(reduced.cx, 1), std::max<int>(reduced.cy, 1));
    }
    if (turned)
        PrintTurnPicture(out, turnMode == 2);
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    out->fileName = path.Mid(slash + 1);
    return true;
}
