// Pixel-array conversions and in-place flips of one buffer, row by row.
// Packed arrays reverse the channel order of the buffer: a DIB-ordered buffer
// (blue, green, red) gives red, green, blue.
#include "OvkZTccbRaster.h"

#include "OvkTccbScanAccess.h"
#include "OvkZTccb.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbSequential.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkz_raster_pixels {

using OvkZTccbLocal::IsEmpty;
using OvkZTccbLocal::SequentialHolder;

// Bytes of one packed pixel for a buffer pixel size; 0 when not supported.
inline int32_t PackedBytes(int32_t pixelSize)
{
    return pixelSize == 4 ? 3 : pixelSize == 8 ? 6 : 0;
}

}  // namespace ovkz_raster_pixels
}  // namespace

OvkZResult OvkZTccbRaster::CopyRectToRGB(OvkZTccb* buffer, OvkZTypedBuffer<uint8_t>* array, const OvkZRect* rect)
{
    using namespace ovkz_raster_pixels;
    if (buffer == nullptr || array == nullptr)
        return kOvkFailed;
    const OvkZRect r = rect ? *rect : buffer->GetRect();
    const int32_t packed = PackedBytes(buffer->GetPixelSize());
    const int64_t width = static_cast<int64_t>(r.right) - r.left, height = static_cast<int64_t>(r.bottom) - r.top;
    const int64_t bytes = width * height * packed;
    if (width < 1 || height < 1 || bytes < 1 || bytes > INT32_MAX)
        return kOvkFailed;
    uint8_t* out = array->Allocate(static_cast<int>(bytes), 1);
    if (out == nullptr)
        return kOvkFailed;
    SequentialHolder reader(buffer, buffer->CreateSequential(r, false, 0, false, kOvkChannelAll, nullptr, nullptr));
    if (!reader) {
        array->Release();
        return kOvkErrTccbAccessor;
    }
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = reader->ReadLine();
        if (row == nullptr) {
            // A tile that cannot be read leaves no undefined bytes behind.
            array->Release();
            return kOvkErrTccbAccessor;
        }
        if (packed == 3) {
            for (int64_t x = 0; x < width; ++x, row += 4, out += 3) {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
        } else {
            for (int64_t x = 0; x < width; ++x, row += 8, out += 6) {
                memcpy(out, row + 4, 2);
                memcpy(out + 2, row + 2, 2);
                memcpy(out + 4, row, 2);
            }
        }
    }
    return kOvkOk;
}

OvkZResult OvkZTccbRaster::CopyRGBToRect(OvkZTccb* buffer, const OvkZTypedBuffer<uint8_t>* array, int32_t width,
                                         int32_t height)
{
    using namespace ovkz_raster_pixels;
    if (buffer == nullptr || array == nullptr || array->GetData() == nullptr)
        return kOvkFailed;
    const int32_t packed = PackedBytes(buffer->GetPixelSize());
    const int64_t bytes = static_cast<int64_t>(width) * height * packed;
    if (width < 1 || height < 1 || bytes < 1 || array->GetCount() < bytes)
        return kOvkFailed;
    const int32_t ps = buffer->GetPixelSize();
    std::vector<uint8_t> row;
    row.resize(static_cast<size_t>(width) * ps);
    SequentialHolder writer(buffer, buffer->CreateSequential(OvkZRect(0, 0, width, height), true, 1, false,
                                                             kOvkChannelAll, nullptr, nullptr));
    if (!writer)
        return kOvkErrTccbAccessor;
    const uint8_t* in = array->GetData();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = row.data();
        if (packed == 3) {
            for (int32_t x = 0; x < width; ++x, p += 4, in += 3) {
                p[0] = in[2];
                p[1] = in[1];
                p[2] = in[0];
                p[3] = 255;
            }
        } else {
            for (int32_t x = 0; x < width; ++x, p += 8, in += 6) {
                memcpy(p, in + 4, 2);
                memcpy(p + 2, in + 2, 2);
                memcpy(p + 4, in, 2);
                p[6] = p[7] = 0xFF;
            }
        }
        const OvkZResult r = writer->WriteLine(row.data());
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

// The reader delivers a band before the writer replaces it: both cover the
// same rows and the writer writes a band only when the next row leaves it.
OvkZResult OvkZTccbRaster::MirrorHorizontal(OvkZTccb* buffer, const OvkZRect* rect)
{
    using namespace ovkz_raster_pixels;
    if (buffer == nullptr)
        return kOvkFailed;
    const OvkZRect r = rect ? *rect : buffer->GetRect();
    if (IsEmpty(r))
        return kOvkFailed;
    const int32_t width = r.right - r.left;
    const size_t ps = static_cast<size_t>(buffer->GetPixelSize());
    std::vector<uint8_t> row;
    row.resize(static_cast<size_t>(width) * ps);
    SequentialHolder reader(buffer, buffer->CreateSequential(r, false, 0, false, kOvkChannelAll, nullptr, nullptr));
    if (!reader)
        return kOvkFailed;
    SequentialHolder writer(buffer, buffer->CreateSequential(r, true, 1, false, kOvkChannelAll, nullptr, nullptr));
    if (!writer)
        return kOvkFailed;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* in = reader->ReadLine();
        if (in == nullptr)
            return kOvkErrTccbAccessor;
        // Whole pixels of the buffer's size change places.
        for (int32_t x = 0; x < width; ++x)
            memcpy(&row[static_cast<size_t>(width - 1 - x) * ps], in + static_cast<size_t>(x) * ps, ps);
        const OvkZResult w = writer->WriteLine(row.data());
        if (w != kOvkOk)
            return w;
    }
    return kOvkOk;
}

// Rows are exchanged through one-line straight scans, which move pixels of
// every size (the buffer's rectangle write moves 4-byte pixels only). Each
// written row grows the image rectangle over itself, as a rectangle write
// would.
OvkZResult OvkZTccbRaster::FlipVertical(OvkZTccb* buffer, const OvkZRect* rect)
{
    using namespace ovkz_raster_pixels;
    if (buffer == nullptr)
        return kOvkFailed;
    const OvkZRect r = rect ? *rect : buffer->GetRect();
    if (IsEmpty(r))
        return kOvkFailed;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const size_t rowBytes = static_cast<size_t>(width) * buffer->GetPixelSize();
    std::vector<uint8_t> a, b;
    a.resize(rowBytes);
    b.resize(rowBytes);
    auto moveRow = [buffer, &r, width](int32_t y, uint8_t* row, bool write) {
        OvkTccbScanAccess scan;
        OvkZResult s = scan.Start(buffer, r.left, y, width, 1, write);
        if (s == kOvkOk)
            s = write ? scan.WriteLine(row) : scan.ReadLine(row);
        const OvkZResult f = scan.Flush();
        return s != kOvkOk ? s : f;
    };
    for (int32_t i = 0; i < height / 2; ++i) {
        const int32_t upper = r.top + i, lower = r.bottom - 1 - i;
        OvkZResult s = moveRow(upper, a.data(), false);
        if (s == kOvkOk)
            s = moveRow(lower, b.data(), false);
        if (s == kOvkOk)
            s = moveRow(upper, b.data(), true);
        if (s == kOvkOk)
            s = moveRow(lower, a.data(), true);
        if (s != kOvkOk)
            return s;
    }
    return kOvkOk;
}
