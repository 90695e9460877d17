// The pixel-depth converters and the buffer operation that converts a
// rectangle of 16-bit pixels into 8-bit pixels through a description.
#include "OvkZTccbConvert.h"

#include "OvkZConvertParam64to32.h"
#include "OvkZMemVirtual.h"
#include "OvkZScratch.h"
#include "OvkZTccb.h"
#include "OvkZTccbLocal.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

#include <memory>
#include <new>
#include <string.h>

namespace {
namespace ovkz_tccb_convert {

using OvkZTccbLocal::IsEmpty;

// Rounds a pixel rectangle out to the tiles it touches by going to tile indices and back to
// pixels. On a grid that starts at 0 with tiles 64 pixels wide, columns 10 to 70 would become 0 to
// 128.
OvkZRect WholeTiles(const OvkZTccb* buffer, const OvkZRect& r)
{
    return buffer->TileRectToPixels(buffer->GetTileRect(r));
}

}  // namespace ovkz_tccb_convert
}  // namespace

// ---- The buffer operation ----

OvkZResult OvkZTccbRaster::ConvertRect64to32(OvkZTccb* dst, OvkZTccb* src, const OvkZRect& rect,
                                             const OvkZConvertParam64to32* param, OvkZRect* widened)
{
    using namespace ovkz_tccb_convert;
    // The source must hold four 16-bit channels (8 bytes) per pixel and the destination 4 bytes,
    // because the row conversion below relies on both sizes.
    if (dst == nullptr || src == nullptr || param == nullptr || dst->GetPixelSize() != 4 || src->GetPixelSize() != 8 ||
        IsEmpty(rect))
        return kOvkFailed;
    // Asking for the widened rectangle also changes what is converted: the area grows to whole
    // tiles of both buffers, joined because their grids need not agree. With a null pointer
    // exactly rect is converted.
    const OvkZRect r = widened ? WholeTiles(src, rect).UnionCopy(WholeTiles(dst, rect)) : rect;
    OvkZTccbSequential* reader = src->CreateSequential(r, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    OvkZTccbSequential* writer = reader ? dst->CreateSequential(r, true, 1, true, kOvkChannelAll, nullptr, nullptr)
                                        : nullptr;
    // The writer is created only when the reader exists, so this one test covers the failure of
    // either.
    if (writer == nullptr) {
        (void)src->DeleteSequential(reader);
        return kOvkErrTccbAccessor;
    }
    const int32_t width = r.right - r.left;
    // One output line, reused for each row: 300 pixels take 1200 bytes here and are converted from
    // 2400 bytes of input.
    void* row = OvkZScratchAlloc(static_cast<size_t>(width) * 4);
    OvkZResult status = row != nullptr ? kOvkOk : kOvkErrNoMemory;
    // y only counts lines. The two sequential accessors, opened on the same rectangle, keep their
    // own positions, so each pass must read and write exactly one line.
    for (int32_t y = r.top; status == kOvkOk && y < r.bottom; ++y) {
        const uint8_t* in = reader->ReadLine();
        if (in == nullptr) {
            status = kOvkErrTccbAccessor;
            break;
        }
        const int c = param->ConvertRow(static_cast<uint8_t*>(row), reinterpret_cast<const uint16_t*>(in), width);
        // A nonzero answer from the row conversion becomes the result of the whole operation
        // unchanged.
        if (c != 0) {
            status = static_cast<OvkZResult>(c);
            break;
        }
        status = writer->WriteLine(row);
    }
    // Success and failure both come through here, so the row and both accessors are released
    // either way. Lines written before a failure stay in the destination, and *widened is left
    // untouched.
    OvkZScratchFree(row);
    (void)src->DeleteSequential(reader);
    (void)dst->DeleteSequential(writer);
    if (status == kOvkOk && widened != nullptr)
        *widened = r;
    return status;
}

// ---- Base converter ----

OvkZTccb* OvkZTccbConvertBase::CreateDestination(OvkZTccb* src)
{
    return src ? src->Duplicate(-1, 0, nullptr) : nullptr;
}

// The base conversion is a plain tile copy to the same position. *out becomes the copied
// rectangle, or an empty one on failure.
OvkZResult OvkZTccbConvertBase::ConvertRect(OvkZTccb* dst, OvkZTccb* src, const OvkZRect& rect, OvkZRect* out)
{
    const OvkZResult r = OvkZTccbRaster::CopyTiles(src, rect, dst, rect.TopLeft());
    if (out != nullptr)
        *out = r == kOvkOk ? rect : OvkZRect();
    return r;
}

OvkZTccbConvertBase* OvkZTccbConvertBase::Clone() const
{
    return new (std::nothrow) OvkZTccbConvertBase;
}

int OvkZTccbConvertBase::WriteTo(OvkZStorage*) const
{
    return -1;
}

int OvkZTccbConvertBase::ReadFrom(OvkZStorage*)
{
    return -1;
}

// ---- 16-bit to 8-bit converter ----

OvkZTccbConvert64to32::~OvkZTccbConvert64to32()
{
    delete m_param;
}

// Builds a 4-byte destination in the source's section whose fill is the converted first pixel of
// the source's fill tile, so areas not converted yet already show a matching colour.
OvkZTccb* OvkZTccbConvert64to32::CreateDestination(OvkZTccb* src)
{
    if (src == nullptr || src->GetSection() == nullptr)
        return nullptr;
    OvkZMemVirtual* vm = src->GetVirtualMemory();
    const uint8_t* fill = vm ? vm->LockRead(src->GetFillTile()) : nullptr;
    if (fill == nullptr)
        return nullptr;
    // Used as the fill when there is no description or the source pixels are not 8 bytes.
    OvkZPixel32 pixel = OvkZPixel32::Make(0, 0, 0, 255);
    if (m_param != nullptr && src->GetPixelSize() == 8) {
        uint16_t first[4];
        memcpy(first, fill, sizeof first);
        pixel = m_param->ConvertPixel(first);
    }
    // The fill tile stays locked until the destination exists; past the null check no path returns
    // before the unlock.
    OvkZTccb* dst = src->GetSection()->CreateTccb(4, pixel.b, 4, -1, 0, nullptr);
    (void)vm->UnlockRead(src->GetFillTile());
    return dst;
}

// Fails without a description. Passing out makes ConvertRect64to32 widen the work to whole tiles,
// and unlike the base converter this one leaves *out alone on failure.
OvkZResult OvkZTccbConvert64to32::ConvertRect(OvkZTccb* dst, OvkZTccb* src, const OvkZRect& rect, OvkZRect* out)
{
    if (m_param == nullptr)
        return kOvkFailed;
    return OvkZTccbRaster::ConvertRect64to32(dst, src, rect, m_param, out);
}

OvkZTccbConvertBase* OvkZTccbConvert64to32::Clone() const
{
    // The unique_ptr frees the half-built clone when copying the description fails. A converter
    // without a description clones to one without.
    std::unique_ptr<OvkZTccbConvert64to32> c(new (std::nothrow) OvkZTccbConvert64to32);
    if (c != nullptr && m_param != nullptr && c->SetParam(m_param) != kOvkOk)
        return nullptr;
    return c.release();
}

int OvkZTccbConvert64to32::WriteTo(OvkZStorage*) const
{
    return -1;
}

int OvkZTccbConvert64to32::ReadFrom(OvkZStorage*)
{
    return -1;
}

// Keeps its own clone, which the destructor deletes. Null clears the description and counts as
// success; if cloning fails none is held, and ConvertRect fails until another is set.
OvkZResult OvkZTccbConvert64to32::SetParam(const OvkZConvertParam64to32* param)
{
    delete m_param;
    m_param = param ? param->Clone() : nullptr;
    return param != nullptr && m_param == nullptr ? kOvkErrNoMemory : kOvkOk;
}
