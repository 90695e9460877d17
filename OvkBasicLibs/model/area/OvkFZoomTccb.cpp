// Drawing one image buffer into another through a zoom: the raster's
// nearest-pixel copy at a unit scale or low quality, else an OvkFZoom fed
// row by row from a reader over the part of the source the target needs
// (OvkFZoomDriver) and written through a row writer whose channel mode
// mixes the rows into the target.
#include "OvkFZoom.h"

#include "OvkFAreaLocal.h"

#include "OvkZGeometry.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSequential.h"

#include <math.h>
#include <memory>
#include <new>
#include <stdint.h>

namespace {
namespace ovkf_zoom_tccb {

// Zoom modes of the two resampling qualities: linear enlarging with the
// alpha-weighted kernels for 2, adaptive enlarging with them otherwise.
int32_t ModeOfQuality(int quality)
{
    return quality == 2 ? kOvkZoomModeLinearAlpha : kOvkZoomModeAlpha;
}

// The writer's channel mode for a copy kind with or without a table.
int32_t ChannelModeOf(int copyKind, const OvkZLookUpTableSet* table)
{
    // With a table just copy kind 0 keeps the whole-row mode; the other kinds go to the composite
    // mode whatever their number.
    if (table != nullptr)
        return copyKind == 0 ? kOvkChannelAll : kOvkChannelComposite;
    switch (copyKind) {
    case 2:
        return kOvkChannelBlend;
    case 3:
        return kOvkChannelAlphaProduct;
    default:  // 0 and 1: the row copied whole
        return kOvkChannelAll;
    }
}

// A writer over a target rectangle, deleted through its buffer.
struct WriterCloser {
    // The buffer that created the writer; it has to outlive the Writer, whose deleter calls it. An
    // empty Writer never reaches the deleter.
    OvkZTccb* buffer;
    void operator()(OvkZTccbSequential* s) const { static_cast<void>(buffer->DeleteSequential(s)); }
};
typedef std::unique_ptr<OvkZTccbSequential, WriterCloser> Writer;

// Runs the open driver's zoom over every target row into the writer. The
// callback (may be null) hears of each band of 32 rows once the rows
// written pass it by more than 64.
OvkZResult Pump(OvkFZoomDriver* driver, OvkZTccbSequential* writer, const OvkZRect& targetRect, int32_t pixelSize,
                void* context, OvkFZoomProgressFunc progress)
{
    const size_t rowBytes = static_cast<size_t>(targetRect.Width()) * static_cast<size_t>(pixelSize);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
    if (!row)
        return kOvkErrNoMemory;
    int32_t reported = targetRect.top;
    for (int32_t y = targetRect.top; y < targetRect.bottom; ++y) {
        // No input row is handed over: the zoom was set up with PullRow and fetches source rows
        // through it, as many as an output row needs.
        if (driver->GetZoom().ProcessRow(nullptr, row.get()) != kOvkOk)
            return kOvkErrTccbAccessor;
        OvkZResult r = writer->WriteLine(row.get());
        if (r != kOvkOk)
            return r;
        // With a target starting at 0, the first call comes after row 64 is written (65 > 64) and
        // reports rows 0 to 31; the next comes after row 96 and reports 32 to 63. A call therefore
        // names rows well behind the one just written.
        if (progress != nullptr && y + 1 - reported > 64) {
            const OvkZRect band(targetRect.left, reported, targetRect.right, reported + 32);
            const int answer = progress(context, band, targetRect);
            // A nonzero answer from the callback ends the zoom at once and becomes the result of
            // the whole operation. The rows written so far stay in the target.
            if (answer != 0)
                return static_cast<OvkZResult>(answer);
            reported += 32;
        }
    }
    return kOvkOk;
}

}  // namespace ovkf_zoom_tccb
}  // namespace

// ---------------------------------------------------------------- driver

bool OvkFZoomDriver::SumRows(void* context, int32_t first, int32_t count, int32_t* sums, bool* opaque)
{
    // The context is the driver that Open passed to SetRowSums. Without a source, as after End,
    // the call reports failure instead of touching tiles.
    OvkFZoomDriver* d = static_cast<OvkFZoomDriver*>(context);
    return d != nullptr && d->m_source != nullptr &&
           ovk_zoom::TileBoxSumsOpaque8Sse2(d->m_source, d->m_sourceRect, first, count, sums, opaque);
}

bool OvkFZoomDriver::CopyRows(void* context, int32_t first, int32_t count, int32_t x0, int32_t x1, uint8_t* out)
{
    OvkFZoomDriver* d = static_cast<OvkFZoomDriver*>(context);
    return d != nullptr && d->m_source != nullptr &&
           ovk_zoom::TilePixels(d->m_source, d->m_sourceRect, first, count, x0, x1, out);
}

OvkZResult OvkFZoomDriver::PullRow(void* context, void* row)
{
    // Here the context comes from the request block, where Prepare stored the driver. A null
    // reader gives an error, so a pull after End fails cleanly.
    OvkFZoomDriver* d = static_cast<OvkFZoomDriver*>(context);
    if (d == nullptr || d->m_reader == nullptr)
        return kOvkErrTccbAccessor;
    return d->m_reader->ReadLineInto(row);
}

// First half of both Begin calls: checks the arguments and fills m_request with what does not
// depend on the source rectangle. An open driver is refused, so End has to come before it can be
// used again.
bool OvkFZoomDriver::Prepare(OvkZTccb* source, const OvkZRect& targetRect, int quality)
{
    if (m_open || source == nullptr || targetRect.IsEmpty())
        return false;
    // The zoom reports its parameter version and block size, and both must match this build's
    // structure before GetDefaultParameter writes into it. The -1 values cannot pass as a match if
    // nothing is filled in.
    int32_t info[2] = {-1, -1};
    if (m_zoom.GetParamInfo(info) != kOvkOk || info[0] != OvkFAreaBase::kParamVersion ||
        info[1] != static_cast<int32_t>(sizeof(OvkFAreaParamBlock)))
        return false;
    m_request = OvkFAreaParamBlock();
    // The defaults come first and the fields below override them; the other way round the sizes
    // and the mode would be lost.
    if (m_zoom.GetDefaultParameter(&m_request) != kOvkOk)
        return false;
    m_request.outputWidth = targetRect.Width();
    m_request.outputHeight = targetRect.Height();
    m_request.outputBitsPerPixel = source->GetPixelSize() * 8;
    m_request.mode = ovkf_zoom_tccb::ModeOfQuality(quality);
    // The zoom hands this pointer back to PullRow, so the driver must stay at the same address
    // while it is open.
    m_request.context = this;
    return true;
}

// Second half of both Begin calls; m_request must be complete by now, since Setup takes it. The
// reader delivers the rows of sourceRect one by one.
bool OvkFZoomDriver::Open(OvkZTccb* source, const OvkZRect& sourceRect)
{
    if (sourceRect.IsEmpty())
        return false;
    m_reader = source->CreateSequential(sourceRect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (m_reader == nullptr)
        return false;
    // Set before Setup is tried, because End needs both the source and the reader to delete the
    // reader when Setup fails.
    m_source = source;
    m_sourceRect = sourceRect;
    m_description.Init();
    m_description.left = sourceRect.left;
    m_description.top = sourceRect.top;
    // Image size and area size are the same, so to the zoom the source rectangle is the whole
    // image.
    m_description.width = m_description.imageWidth = sourceRect.Width();
    m_description.height = m_description.imageHeight = sourceRect.Height();
    m_description.bitsPerPixel = source->GetPixelSize() * 8;
    // On failure m_open is still false, so End gives back the reader but does not call End or
    // Abort on the zoom.
    if (m_zoom.Setup(&m_description, nullptr, PullRow, &m_request) != kOvkOk) {
        End();
        return false;
    }
    // Optional shortcut: the zoom may then take sums and pixels directly from the tiles, past the
    // reader.
    if (m_tileSums)
        m_zoom.SetRowSums(SumRows, CopyRows, this);
    m_open = true;
    m_rowLength = sourceRect.Width() * source->GetPixelSize();
    return true;
}

bool OvkFZoomDriver::BeginTransform(OvkZTccb* source, const OvkZRect& targetRect, const OvkZZoomTransform& transform,
                                    int quality)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(transform.scale > 0.0) || !Prepare(source, targetRect, quality))
        return false;
    // Inverts target = source * scale + origin. With scale 0.5, origin 10 and a target from 20 to
    // 60, the source runs from 20 to 100.
    const double x0 = (targetRect.left - transform.originX) / transform.scale;
    const double y0 = (targetRect.top - transform.originY) / transform.scale;
    const double x1 = (targetRect.right - transform.originX) / transform.scale;
    const double y1 = (targetRect.bottom - transform.originY) / transform.scale;
    // The kernels look one (bilinear) or three (adaptive) pixels around.
    const int margin = quality == 2 ? 1 : 3;
    const double fx = floor(x0), fy = floor(y0);
    const double cx = ceil(x1), cy = ceil(y1);
    // Keeps the casts to 32-bit integers below in range, with room for the margin. The negated
    // form also turns away NaN and infinity.
    if (!(fabs(fx) < 1.0e9 && fabs(fy) < 1.0e9 && fabs(cx) < 1.0e9 && fabs(cy) < 1.0e9))
        return false;
    const OvkZRect sourceRect(static_cast<int32_t>(fx) - margin, static_cast<int32_t>(fy) - margin,
                              static_cast<int32_t>(cx) + margin, static_cast<int32_t>(cy) + margin);
    // The zoom counts from the left edge of the widened rectangle. For x0 = 20.25 and a margin of
    // 1 that edge is 19 and the origin 0.25 + 1 = 1.25.
    m_request.xOrigin = x0 - fx + margin;
    m_request.yOrigin = y0 - fy + margin;
    // Source pixels per target pixel, so a scale of 0.5 steps by 2.
    m_request.xStep = 1.0 / transform.scale;
    m_request.yStep = 1.0 / transform.scale;
    return Open(source, sourceRect);
}

// Sets no origin or step, so those keep the values GetDefaultParameter gave them.
bool OvkFZoomDriver::BeginRect(OvkZTccb* source, const OvkZRect& sourceRect, const OvkZRect& targetRect, int quality)
{
    if (!Prepare(source, targetRect, quality))
        return false;
    return Open(source, sourceRect);
}

// May follow a failed Begin or be called twice: the pointers and m_open are cleared, so a second
// call does nothing.
void OvkFZoomDriver::End()
{
    if (m_reader != nullptr && m_source != nullptr)
        static_cast<void>(m_source->DeleteSequential(m_reader));
    m_reader = nullptr;
    m_source = nullptr;
    if (m_open) {
        static_cast<void>(m_zoom.End());
        static_cast<void>(m_zoom.Abort());
        m_open = false;
    }
}

// ---------------------------------------------------------------- zooms

OvkZResult OvkFZoom::ZoomTccb(OvkZTccb* source, OvkZTccb* target, const OvkZRect& targetRect,
                              const OvkZZoomTransform* transform, int copyKind, int quality,
                              const OvkZLookUpTableSet* table)
{
    using namespace ovkf_zoom_tccb;
    if (targetRect.Width() <= 0 || targetRect.Height() <= 0)
        return kOvkOk;
    // Also keeps a null transform from reaching the code below, which dereferences it.
    if (transform == nullptr || transform->fixedScale == 0x10000 || quality == 0 || quality == 1)
        return OvkZTccbRaster::BlendCopyRect(source, target, targetRect, transform, copyKind, false, table);
    if (source == nullptr || target == nullptr)
        return kOvkErrBadArgument;
    if (source->GetPixelSize() != 4 || target->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    OvkFZoomDriver driver;
    // When a buffer is drawn into itself the direct tile access is turned off, and source rows
    // come through the reader alone.
    driver.SetTileSums(source != target);
    OvkZResult r = kOvkOk;
    if (!driver.BeginTransform(source, targetRect, *transform, quality))
        r = kOvkErrTccbAccessor;
    const int32_t channelMode = ChannelModeOf(copyKind, table);
    // Created even if the driver did not open; the checks that follow keep the first error, and
    // rows are pumped when both are ready.
    Writer writer(target->CreateSequential(targetRect, true, 1, false, channelMode, nullptr, table),
                  WriterCloser{target});
    if (!writer && r == kOvkOk)
        r = kOvkErrTccbAccessor;
    if (r == kOvkOk)
        r = Pump(&driver, writer.get(), targetRect, 4, nullptr, nullptr);
    // The writer is closed before the reader and before the target's rectangle is extended. These
    // three steps run after a failed zoom as well.
    writer.reset();
    driver.End();
    target->ExtendRect(targetRect);
    return r;
}

// Zooms one rectangle onto another. Unlike ZoomTccb it accepts any pixel size the two buffers
// share, and an empty target is a failure, because Prepare refuses it.
bool OvkFZoom::ZoomTccbRect(OvkZTccb* source, const OvkZRect& sourceRect, OvkZTccb* target, const OvkZRect& targetRect,
                            int quality, void* progressContext, OvkFZoomProgressFunc progress, OvkZResult* result)
{
    using namespace ovkf_zoom_tccb;
    OvkZResult r = kOvkOk;
    OvkFZoomDriver driver;
    driver.SetTileSums(source != target);
    // The null tests must come first, as the later conditions call into both buffers.
    if (source == nullptr || target == nullptr || source->GetPixelSize() != target->GetPixelSize() ||
        !driver.BeginRect(source, sourceRect, targetRect, quality)) {
        r = kOvkFailed;
    } else {
        // The inner scope closes the writer before driver.End() runs.
        Writer writer(target->CreateSequential(targetRect, true, 1, false, kOvkChannelAll, nullptr, nullptr),
                      WriterCloser{target});
        r = writer ? Pump(&driver, writer.get(), targetRect, target->GetPixelSize(), progressContext, progress)
                   : kOvkErrTccbAccessor;
    }
    driver.End();
    if (result != nullptr)
        *result = r;
    return r == kOvkOk;
}
