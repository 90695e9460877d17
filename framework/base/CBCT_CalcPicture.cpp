// Pictures into image buffers and image buffers into DIBs: the engine's
// readers first (raw and edit-parameter files developed with the settings
// recorded in them), then the library's JPEG decoder, then the general file
// loader. Every buffer made here is a 32-bit buffer of the buffer host
// (blue, green, red, alpha; opaque white where nothing was written); the
// caller deletes it through its section.
#include "CBCT_Calc.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "CBCT_FileDataInternal.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkEServices.h"
#include "OvkETalExifLib.h"
#include "OvkETalRawLib.h"
#include "OvkNCatalogueUtil.h"
#include "OvkXTccbFile.h"
#include "OvkYTccb.h"
#include "OvkZPixel.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

namespace {
namespace cbct_calc_picture {

const uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// The DIB's colour-table block: the 40-byte header and 256 entries.
const size_t kBitmapInfoBytes = 1076;

// Deletes an engine image when it goes.
struct EngineImage {
    // Owned from construction on and possibly null. A buffer that has to outlive the image must be
    // a duplicate, as DuplicatePicture makes.
    OvkEImageServerTccb* image = nullptr;
    explicit EngineImage(OvkEImageServerTccb* i) : image(i) { }
    ~EngineImage() { delete image; }
    EngineImage(const EngineImage&) = delete;
    EngineImage& operator=(const EngineImage&) = delete;
};

bool IsExt(const CString& path, const char* a, const char* b = nullptr)
{
    // GetEXT returns the extension without its dot, so the names to compare are passed without one
    // too.
    CString ext = CBCT_Calc::GetEXT(path);
    return ext.CompareNoCase(a) == 0 || (b != nullptr && ext.CompareNoCase(b) == 0);
}

int Width(const OvkZRect& r)
{
    // The right and bottom edges lie just outside the picture, so left 10 and right 15 make a
    // width of 5.
    return r.right - r.left;
}

int Height(const OvkZRect& r)
{
    return r.bottom - r.top;
}

// A duplicate of the engine image's picture in the picture's own section
// (sharing its tiles); null without one.
OvkZTccb* DuplicatePicture(OvkEImageServerTccb* image)
{
    OvkZTccb* picture = image != nullptr ? image->GetPicture() : nullptr;
    if (picture == nullptr || picture->GetSection() == nullptr)
        return nullptr;
    // The duplicate belongs to the caller, who gives it back through DeleteTccb; it stays usable
    // after the engine image has been deleted.
    return picture->GetSection()->DuplicateTccb(picture);
}

// The engine's answer as a 32-bit buffer starting at (0, 0); the engine
// image stays the caller's.
OvkZTccb* NormalisedCopy(OvkEImageServerTccb* image)
{
    OvkZTccb* buffer = DuplicatePicture(image);
    if (buffer == nullptr)
        return nullptr;
    // Eight bytes a pixel means 16 bits a channel. Each step here deletes the buffer it replaces,
    // so one buffer at most is held and a failed step returns null without leaving one behind.
    if (buffer->GetPixelSize() == 8) {
        OvkZTccb* converted = CBCT_Calc::ConvertTccb(static_cast<OvkYTccb*>(buffer));
        CBCT_Calc::DeleteTccb(buffer);
        buffer = converted;
        if (buffer == nullptr)
            return nullptr;
    }
    OvkZRect rect = buffer->GetRect();
    // ConvertTccb keeps the rectangle where it was, so the shift to (0, 0) is a separate step
    // after it; CopyTccb does it by writing to a rectangle that starts there.
    if (rect.left != 0 || rect.top != 0) {
        OvkZTccb* moved = CBCT_Calc::CopyTccb(buffer);
        CBCT_Calc::DeleteTccb(buffer);
        buffer = moved;
    }
    return buffer;
}

// The reduction divisor of GetBMPInfo and GetDIBData.
int Reduction(int w, int h, int factor)
{
    if (factor <= 1 || w < 100 || h < 100)
        return 1;
    // The largest divisor up to factor that leaves both sides at least 100 wins. For 1000 x 350
    // and factor 4, 350 / 4 is 87 and too small, while 3 gives 333 x 116, so 3 is returned.
    for (int n = factor; n > 1; --n) {
        if (w / n >= 100 && h / n >= 100)
            return n;
    }
    return 1;
}

// Copies rows of src's rectangle into dst at (0, 0) through a per-row
// transform; false when an accessor cannot be opened or a row fails.
template <class RowFn>
bool CopyRows(OvkZTccb* src, OvkZTccb* dst, const OvkZRect& from, const OvkZRect& to, size_t outBytes, RowFn fn)
{
    OvkZTccbSequentialHolder reader(src, src->CreateSequential(from, false, 0, false, 17, nullptr, nullptr));
    OvkZTccbSequentialHolder writer(dst, dst->CreateSequential(to, true, 0, false, 17, nullptr, nullptr));
    if (!reader || !writer)
        return false;
    // One row buffer serves all rows, so fn must fill every byte of it or values of the row before
    // would be written again. The rectangles need equal heights, and outBytes must match a row of
    // the target.
    std::vector<uint8_t> out(outBytes);
    for (int y = 0; y < Height(from); ++y) {
        const uint8_t* row = reader->ReadLine();
        if (row == nullptr)
            return false;
        fn(row, out.data());
        // A failure part of the way down leaves the rows already written in dst. CopyTccb and
        // ConvertTccb therefore delete their target when this returns false.
        if (writer->WriteLine(out.data()) != kOvkOk)
            return false;
    }
    return true;
}

}  // namespace cbct_calc_picture
}  // namespace

// ---------------------------------------------------------------------------
// Buffers

OvkYTccb* CBCT_Calc::CreateWhiteTccb(int pixelSize)
{
    // The fill holds one pixel of at most 8 bytes, so pixelSize must not be larger; the callers
    // here pass 4 or 8.
    uint8_t fill[8];
    memset(fill, 0xFF, sizeof fill);
    return static_cast<OvkYTccb*>(Tal_OvkXTccbHost_CreateTccb(pixelSize, fill, pixelSize, 0, nullptr));
}

void CBCT_Calc::DeleteTccb(OvkZTccb* buffer)
{
    // Null is accepted, so the result of a failed read can be passed straight in, as SetImageInfo
    // does.
    if (buffer != nullptr && buffer->GetSection() != nullptr)
        (void)buffer->GetSection()->DeleteTccb(buffer);
}

OvkZTccb* CBCT_Calc::CopyTccb(OvkZTccb* buffer)
{
    using namespace cbct_calc_picture;
    if (buffer == nullptr)
        return nullptr;
    // Only 4 and 8 byte pixels can be copied. Any other size is given 8 here, fails the comparison
    // before CopyRows and ends in null, unless the picture is empty.
    const int pixel = buffer->GetPixelSize() == 4 ? 4 : 8;
    OvkZTccb* copy = CreateWhiteTccb(pixel);
    if (copy == nullptr)
        return nullptr;
    const OvkZRect from = buffer->GetRect();
    if (Width(from) < 1 || Height(from) < 1)
        return copy;  // nothing to copy: the empty picture stays empty
    // The target starts at (0, 0) wherever the source lies: a source from (10, 20) to (110, 70)
    // becomes (0, 0) to (100, 50).
    const OvkZRect to(0, 0, Width(from), Height(from));
    const size_t bytes = static_cast<size_t>(Width(from)) * pixel;
    if (buffer->GetPixelSize() != pixel ||
        !CopyRows(buffer, copy, from, to, bytes,
                  [bytes](const uint8_t* in, uint8_t* out) { memcpy(out, in, bytes); })) {
        DeleteTccb(copy);
        return nullptr;
    }
    return copy;
}

OvkYTccb* CBCT_Calc::ConvertTccb(OvkYTccb* buffer)
{
    using namespace cbct_calc_picture;
    if (buffer == nullptr || buffer->GetPixelSize() != 8)
        return nullptr;
    OvkYTccb* converted = CreateWhiteTccb(4);
    if (converted == nullptr)
        return nullptr;
    const OvkZRect rect = buffer->GetRect();
    if (Width(rect) < 1 || Height(rect) < 1)
        return converted;
    const int w = Width(rect);
    auto toEight = [w](const uint8_t* in, uint8_t* out) {
        for (int x = 0; x < w; ++x, in += 8, out += 4) {
            // Each channel is a 16-bit value with its low byte first, so the odd bytes are the
            // high halves: 0x12FF becomes 0x12, cut off and not rounded. The source's alpha is
            // dropped and the result is opaque.
            out[0] = in[1];
            out[1] = in[3];
            out[2] = in[5];
            out[3] = 255;
        }
    };
    // The same rectangle is used on both sides, so the picture keeps its position, unlike in
    // CopyTccb.
    if (!CopyRows(buffer, converted, rect, rect, static_cast<size_t>(w) * 4, toEight)) {
        DeleteTccb(converted);
        return nullptr;
    }
    return converted;
}

// ---------------------------------------------------------------------------
// Reading

OvkZTccb* CBCT_Calc::ReadRawImage(CString path, int reduction, int flagA, int flagB, CBCT_ReadProgress callback,
                                  CWnd* window)
{
    using namespace cbct_calc_picture;
    OvkEProgressCallback* progress = nullptr;
    if (callback != nullptr) {
        progress = new (std::nothrow) OvkEProgressCallback;
        // Progress is optional: if the object cannot be allocated, the picture is read without
        // reports.
        if (progress != nullptr)
            progress->SetCallback(callback, window, path);
    }
    const bool tef = IsExt(path, "tef");
    OvkEImageServerTccb* read = nullptr;
    // Files of other kinds go to the general reader, which is not given the reduction; only the
    // two developed kinds below use it.
    if (!tef && !IsExt(path, "trf")) {
        read = Tal_OvkETalvorn_Read(static_cast<const char*>(path), nullptr, static_cast<uint8_t>(flagA), 1, -2,
                                    static_cast<uint8_t>(flagB), progress);
    } else {
        // The order matters: the develop settings are reset, then filled from the file, and only
        // then are reduction and output mode set, so the caller's choice wins over what the file
        // recorded.
        CBCT_EditData edit;
        (void)edit.m_Develop.Reset();
        (void)GetRawTagParam(path, &edit);
        (void)edit.m_Develop.SetReduction(reduction);
        (void)edit.m_Develop.SetOutputMode(reduction == 1 ? 1 : 2);
        if (tef)
            read = Tal_OvkETalvorn_ReadTEF(static_cast<const char*>(path), &edit.m_Develop, &edit.m_Filter,
                                           &edit.m_Setting, static_cast<uint8_t>(flagA), 1, -2,
                                           static_cast<uint8_t>(flagB), progress, 1);
        else
            read = Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(path), &edit.m_Develop, static_cast<uint8_t>(flagA),
                                           1, -2, static_cast<uint8_t>(flagB), progress);
    }
    delete progress;
    // From here the engine image is deleted on each way out; the buffer returned is a copy of its
    // own.
    EngineImage image(read);
    if (read == nullptr)
        return nullptr;
    OvkZTccb* buffer = NormalisedCopy(read);
    // Only a TEF read with flagA or flagB set is turned by its recorded orientation; other
    // pictures are returned as they were read.
    if (buffer == nullptr || !tef || (flagA == 0 && flagB == 0))
        return buffer;
    CBCT_FileData record(path);
    (void)record.ReadExifData(0);
    if (record.m_nOrientation == 1 || record.m_nOrientation == 0)
        return buffer;
    // Orientation 6 turns by 90 degrees, 8 by -90 and 3 by 180.
    const int angle = record.m_nOrientation == 6 ? 90 : (record.m_nOrientation == 8 ? -90 : 180);
    OvkZTccb* turned = CreateWhiteTccb(4);
    if (turned != nullptr && !OvkNRotateTccb(angle, buffer, turned, nullptr, nullptr)) {
        DeleteTccb(turned);
        turned = nullptr;
    }
    if (turned == nullptr)
        return buffer;  // the upright picture could not be made: the read one serves
    // The picture as read is given up only once the turned one is complete, so a failed turn still
    // has something to return.
    DeleteTccb(buffer);
    return turned;
}

OvkYTccb* CBCT_Calc::ReadImageFile(CString path, int /*unused*/, int mode, int width, int height)
{
    using namespace cbct_calc_picture;
    // The readers are tried in order, each only when those before it gave nothing. This first one
    // reads at full size, without progress and with both flags 0, so no orientation is applied.
    OvkZTccb* read = ReadRawImage(path, 1, 0, 0, nullptr, nullptr);
    if (read == nullptr && IsExt(path, "jpg", "jpeg"))
        read = OvkEReadJpegBuffer(path);
    if (read == nullptr)
        read = OvkXLoadTccbFile(path, 1, 511, 4, nullptr, 0, 0, nullptr, 100, 100, nullptr);
    if (read == nullptr)
        return nullptr;
    OvkYTccb* buffer = static_cast<OvkYTccb*>(read);
    // A mode outside 1 to 4, or mode 3 without a usable size, returns the picture at full size.
    // Mode 4 without a usable size goes on and ends in null below.
    if (mode <= 0 || mode > 4 || (mode == 3 && (width < 1 || height < 1)))
        return buffer;
    const OvkZRect rect = buffer->GetRect();
    int w = 0;
    int h = 0;
    if (mode == 1 || mode == 2) {
        // Mode 1 halves and mode 2 quarters the sides, rounding down: 1001 x 600 in mode 2 becomes
        // 250 x 150.
        w = Width(rect) / (mode == 1 ? 2 : 4);
        h = Height(rect) / (mode == 1 ? 2 : 4);
    } else {
        w = width;
        h = height;
    }
    // An empty picture, or one that shrinks to nothing, has no smaller copy.
    if (Width(rect) < 1 || Height(rect) < 1 || w < 1 || h < 1) {
        DeleteTccb(buffer);
        return nullptr;
    }
    const OvkZRect target(0, 0, w, h);
    OvkZZoomTransform zoom;
    OvkZResult placed = kOvkOk;
    if (mode == 3)
        placed = zoom.FillRect(rect, target, 0.0, 10000.0);
    else
        placed = zoom.FitRect(rect, target, 0.0, 10000.0);
    // Only where the picture lands: elsewhere (mode 4) the white ground of
    // the new buffer stays.
    OvkZRect drawn = target;
    // The edges are rounded inwards, so only target pixels that the picture covers fully are
    // drawn: a mapped span from 12.4 to 87.6 becomes 13 to 87. The min and max keep it inside the
    // target.
    if (placed == kOvkOk) {
        OvkZRectW mapped;
        zoom.TransformRect(OvkZRectW(rect.left, rect.top, rect.right, rect.bottom), &mapped);
        drawn.left = std::max(target.left, static_cast<int>(ceil(mapped.left)));
        drawn.top = std::max(target.top, static_cast<int>(ceil(mapped.top)));
        drawn.right = std::min(target.right, static_cast<int>(floor(mapped.right)));
        drawn.bottom = std::min(target.bottom, static_cast<int>(floor(mapped.bottom)));
    }
    OvkYTccb* out = CreateWhiteTccb(4);
    // An empty drawn area is not a failure: a very thin picture may cover no whole pixel, and the
    // result is then plain white. Only a failed placement or a failed drawing gives null.
    if (out != nullptr &&
        (placed != kOvkOk || (drawn.right > drawn.left && drawn.bottom > drawn.top &&
                              OvkZTccbRaster::BlendCopyRect(buffer, out, drawn, &zoom, 0, false, nullptr) != kOvkOk))) {
        DeleteTccb(out);
        out = nullptr;
    }
    // Where the picture does not cover the target (mode 4) the white ground
    // shows: the buffer has exactly the asked size.
    if (out != nullptr)
        out->ExtendRect(target);
    // The source is needed until the drawing is done, and is deleted here whether or not that
    // worked.
    DeleteTccb(buffer);
    return out;
}

OvkZTccb* CBCT_Calc::ReadImageAndFileData(CString path, CBCT_FileData* record, int thumbnail)
{
    using namespace cbct_calc_picture;
    if (record == nullptr)
        return nullptr;
    OvkEImageServerTccb* read = nullptr;
    if (IsExt(path, "trf")) {
        // Unlike ReadRawImage, this does not load the settings recorded in the file: the picture
        // is developed with the reset values, at reduction 16 for a thumbnail and 1 otherwise.
        OvkETalvornDevelopParameter develop;
        (void)develop.Reset();
        (void)develop.SetOutputMode(2);
        (void)develop.SetReduction(thumbnail ? 16 : 1);
        read = Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(path), &develop, static_cast<uint8_t>(thumbnail), 1, -2,
                                       0, nullptr);
    } else {
        read = Tal_OvkETalvorn_Read(static_cast<const char*>(path), nullptr, static_cast<uint8_t>(thumbnail), 1, -2, 0,
                                    nullptr);
    }
    EngineImage image(read);
    if (read == nullptr)
        return nullptr;
    // The record is touched only after a successful read, so a failed one leaves it as it was.
    record->SetPath(path);
    record->m_strFileName = GetFileNameExt(path);
    // The duplicate is returned as the engine made it: it has not been through NormalisedCopy, so
    // a caller must check pixel size and position itself.
    return DuplicatePicture(read);
}

void CBCT_Calc::SetImageInfo(CString path, CBCT_FileData* record)
{
    // Only the record is wanted, so the picture is deleted at once. For a TRF the thumbnail flag
    // keeps the development small.
    DeleteTccb(ReadImageAndFileData(path, record, cbct_calc_picture::IsExt(path, "trf") ? 1 : 0));
}

int CBCT_Calc::CalcGetPixelRawData(CString path, CPoint point, _OVKZPIXEL32& pixel)
{
    // Declared ahead of raw, so the opened file lasts until after the release at the end.
    CBCT_FileDataInternal::Opened opened;
    if (!opened.Open(path))
        return 0;
    // 1 only when a pixel came back: a missing raw interface or a failed
    // query leaves the pixel alone and says so.
    int result = 0;
    ITalRawImage* raw = nullptr;
    OvkETalRawOpen open = OvkEGetTalRawOpen();
    if (open != nullptr && open(&raw, opened.p, 0) == 0 && raw != nullptr) {
        uint16_t c[3] = {0, 0, 0};
        if (raw->GetPixel(point.x, point.y, &c[0], &c[1], &c[2]) == 0) {
            // The channels are stored in reverse order, as blue comes first in a pixel; the fourth
            // byte is left as the caller had it.
            pixel.b[0] = static_cast<uint8_t>(c[2]);
            pixel.b[1] = static_cast<uint8_t>(c[1]);
            pixel.b[2] = static_cast<uint8_t>(c[0]);
            result = 1;
        }
    }
    OvkETalRelease(raw);
    return result;
}

// ---------------------------------------------------------------------------
// DIBs

BITMAPINFO* CBCT_Calc::GetBMPInfo(OvkZTccb* buffer, int factor)
{
    using namespace cbct_calc_picture;
    if (buffer == nullptr)
        return nullptr;
    const OvkZRect rect = buffer->GetRect();
    if (Width(rect) < 1 || Height(rect) < 1)
        return nullptr;  // an empty picture has no bitmap
    // GetDIBData derives its size with the same function, so header and pixels fit together only
    // when both get the same buffer and factor.
    const int n = Reduction(Width(rect), Height(rect), factor);
    const int64_t w = Width(rect) / n;
    const int64_t h = Height(rect) / n;
    // Worked out in 64 bits so the limit can be tested: 40000 x 30000 pixels need 4800000000
    // bytes, more than a DWORD holds, and give null.
    const int64_t image = w * h * 4;
    if (image > UINT32_MAX)
        return nullptr;  // not a size the header can hold
    // The memory is allocated as a BYTE array, so the caller has to free it with delete[] through
    // a BYTE pointer.
    BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(new (std::nothrow) BYTE[kBitmapInfoBytes]);
    if (info == nullptr)
        return nullptr;
    memset(info, 0, kBitmapInfoBytes);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = static_cast<LONG>(w);
    // A positive height marks the DIB as bottom-up, which is the row order GetDIBData produces.
    info->bmiHeader.biHeight = static_cast<LONG>(h);
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(image);
    DWORD* masks = reinterpret_cast<DWORD*>(info->bmiColors);
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
    return info;
}

BYTE* CBCT_Calc::GetDIBData(OvkZTccb* buffer, int factor)
{
    using namespace cbct_calc_picture;
    // A buffer with 8 bytes a pixel is refused and has to go through ConvertTccb first. The block
    // returned is the caller's, to be freed with delete[].
    if (buffer == nullptr || buffer->GetPixelSize() != 4)
        return nullptr;
    const OvkZRect rect = buffer->GetRect();
    const int W = Width(rect);
    const int H = Height(rect);
    if (W < 1 || H < 1)
        return nullptr;
    const int n = Reduction(W, H, factor);
    const int w = W / n;
    const int h = H / n;
    // Rows need no padding: with 4 bytes a pixel they already end on the 4-byte boundary a DIB
    // asks for.
    const uint64_t stride = static_cast<uint64_t>(w) * 4;
    const uint64_t total = stride * static_cast<uint64_t>(h);
    if (total > SIZE_MAX / 2)
        return nullptr;
    BYTE* block = new (std::nothrow) BYTE[static_cast<size_t>(total)];
    if (block == nullptr)
        return nullptr;
    OvkZTccbSequentialHolder reader(buffer, buffer->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr));
    if (!reader) {
        delete[] block;
        return nullptr;
    }
    // Rows whose distance from the bottom row is a multiple of n are kept;
    // the first kept row from the top lands at the top of the block (the
    // block's last row, the DIB being bottom-up).
    int filled = 0;
    // With H = 350 and n = 3, h is 116 but 117 rows qualify, starting at y = 1. The test on filled
    // stops after the 116th, before a row would land ahead of the block.
    for (int y = 0; y < H && filled < h; ++y) {
        const uint8_t* row = reader->ReadLine();
        if (row == nullptr) {
            delete[] block;
            return nullptr;
        }
        // Rows to be skipped are read all the same, because the reader moves on only by reading.
        if ((H - 1 - y) % n != 0)
            continue;
        BYTE* out = block + static_cast<size_t>(h - 1 - filled) * stride;
        if (n == 1) {
            memcpy(out, row, static_cast<size_t>(stride));
        } else {
            int put = 0;
            // The bound on put matters when W is no multiple of n: for W = 1000 and n = 3, x takes
            // 334 values but the row has room for 333 pixels.
            for (int x = 0; x < W && put < w; x += n, ++put)
                memcpy(out + static_cast<size_t>(put) * 4, row + static_cast<size_t>(x) * 4, 4);
        }
        ++filled;
    }
    return block;
}

void CBCT_Calc::SetAlphaBlend(OvkZTccb* destination, OvkZTccb* source, COLORREF key)
{
    using namespace cbct_calc_picture;
    if (destination == nullptr || source == nullptr || source->GetPixelSize() != 4)
        return;
    const OvkZRect rect = source->GetRect();
    if (Width(rect) < 1 || Height(rect) < 1)
        return;
    const int w = Width(rect);
    const uint8_t kb = GetBValue(key);
    const uint8_t kg = GetGValue(key);
    const uint8_t kr = GetRValue(key);
    auto keyed = [w, kb, kg, kr](const uint8_t* in, uint8_t* out) {
        memcpy(out, in, static_cast<size_t>(w) * 4);
        for (int x = 0; x < w; ++x, out += 4) {
            // Only an exact match of all three colours becomes transparent; other pixels keep the
            // source's alpha. A key of RGB(255, 0, 0) is compared as 0, 0, 255, since blue comes
            // first in memory.
            if (out[0] == kb && out[1] == kg && out[2] == kr)
                out[3] = 0;
        }
    };
    (void)CopyRows(source, destination, rect, rect, static_cast<size_t>(w) * 4, keyed);
}
