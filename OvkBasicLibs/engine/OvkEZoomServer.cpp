// The zoom server: scale, quarter turns, mirror and flip of a source
// picture, and the mapping of rectangles between its source and its output.
#include "OvkETransformServer.h"

#include "OvkEImageSettings.h"
#include "OvkFRotate.h"
#include "OvkFZoom.h"
#include "OvkTccbScanAccess.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"
#include "OvkZTiffExif.h"

#include <math.h>

#include <memory>
#include <new>

namespace {
namespace ovke_zoom_server {

// The zoom's row source: a sequential reader over the source rectangle.
OvkZResult PullFromReader(void* context, void* row)
{
    return static_cast<OvkZTccbSequential*>(context)->ReadLineInto(row);
}

// Scales one coordinate and cuts the fraction toward zero, so -7 at 0.5 gives -3. Values outside
// the int32 range are held at its ends, and the negated test sends a NaN to INT32_MIN as well, so
// the cast below is defined.
int32_t TruncScale(int32_t v, double scale)
{
    const double d = v * scale;
    if (!(d > -2147483648.0))
        return INT32_MIN;
    if (d > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(d);
}

int32_t NormalisedAngle(int32_t angle)
{
    // The C++ remainder keeps the sign of the angle: -90 stays -90 here and becomes 270 on the
    // next line.
    int32_t a = angle % 360;
    return a < 0 ? a + 360 : a;
}

}  // namespace ovke_zoom_server
}  // namespace

OvkEZoomServer::~OvkEZoomServer()
{
    delete m_ownSettings;
}

// Turns angle and mirror into the orientation code the scan writer takes. Codes 5 to 8 swap rows
// and columns, which Turn relies on. In maker mode 1 the two mirrored quarter turns trade codes:
// 90 gives 5 instead of 7, and 270 gives 7 instead of 5.
int32_t OvkEZoomServer::TurnOrientation(int32_t angle, bool mirror, int32_t makerMode)
{
    switch (ovke_zoom_server::NormalisedAngle(angle)) {
    case 90:
        return !mirror ? 6 : makerMode == 1 ? 5 : 7;
    case 180:
        return !mirror ? 3 : 4;
    case 270:
        return !mirror ? 8 : makerMode == 1 ? 7 : 5;
    default:
        return !mirror ? 1 : 2;
    }
}

// Each successful call replaces the clone, so a pointer from an earlier call is dead afterwards;
// the server owns the clone and the caller must not delete it.
OvkEImageSettings* OvkEZoomServer::GetSettings()
{
    OvkEImageSettings* from = m_source != nullptr ? m_source->GetSettings() : nullptr;
    if (from == nullptr)
        return nullptr;
    OvkEImageSettings* copy = from->Clone();
    if (copy == nullptr)
        return nullptr;
    delete m_ownSettings;
    m_ownSettings = copy;
    const int applied = OvkZTiffExif::RotationToOrientation(m_effectiveAngle, m_effectiveMirror);
    if (applied > 0)
        m_ownSettings->SetAppliedOrientation(applied);
    return m_ownSettings;
}

OvkZResult OvkEZoomServer::AttachSource(OvkEImageServer* server)
{
    m_source = server;
    OvkEImageSettings* settings = server != nullptr ? server->GetSettings() : nullptr;
    if (settings == nullptr || m_autoOrientation == 0)
        return kOvkOk;
    const int orientation = OvkZTiffExif::ComposeOrientation(settings->GetOrientation(), GetOrientation());
    int angle = 0;
    uint8_t mirror = 0;
    // A code that cannot be converted still counts as success and leaves the rotation alone.
    // Otherwise each setter below runs Apply, which clears the auto flag, so the flag has to be
    // raised again last.
    if (OvkZTiffExif::OrientationToRotation(orientation, &angle, &mirror) != kOvkOk)
        return kOvkOk;
    (void)SetRotation(angle);
    (void)SetMirror(mirror);
    (void)SetFlip(0);
    (void)SetAutoOrientation(1);
    return kOvkOk;
}

OvkZResult OvkEZoomServer::Apply(int32_t angle, uint8_t mirror, uint8_t flip)
{
    // Sixty-four bits keep the added half turn from overflowing for an angle near INT32_MAX.
    int64_t a = angle;
    uint8_t effectiveMirror = mirror != 0 ? 1 : 0;
    if (flip != 0) {
        // A flip is a half turn plus a mirror: angle 90 with flip and no mirror becomes 270 with
        // mirror, while flip and mirror together leave just the added half turn.
        a += 180;
        effectiveMirror = effectiveMirror != 0 ? 0 : 1;
    }
    a %= 360;
    if (a < 0)
        a += 360;
    // Refused before any field is written, so a bad angle leaves the former state whole.
    if (a != 0 && a != 90 && a != 180 && a != 270)
        return kOvkFailed;
    // The values as given are kept beside the effective ones, because each setter changes one and
    // passes the other two through Apply again; storing the combined angle would add the half turn
    // twice.
    m_angle = angle;
    m_mirror = mirror;
    m_flip = flip;
    m_effectiveAngle = static_cast<int32_t>(a);
    m_effectiveMirror = effectiveMirror;
    m_autoOrientation = 0;
    return kOvkOk;
}

OvkZResult OvkEZoomServer::SetRotation(int32_t angle)
{
    return Apply(angle, m_mirror, m_flip);
}

OvkZResult OvkEZoomServer::SetMirror(uint8_t flag)
{
    return Apply(m_angle, flag, m_flip);
}

OvkZResult OvkEZoomServer::SetFlip(uint8_t flag)
{
    return Apply(m_angle, m_mirror, flag);
}

OvkZResult OvkEZoomServer::SetAutoOrientation(uint8_t flag)
{
    m_autoOrientation = flag;
    return kOvkOk;
}

OvkZResult OvkEZoomServer::SetScale(double value)
{
    // UnmapRect divides by the scale, so values next to zero are refused; the negated comparison
    // refuses a NaN too.
    if (!(fabs(value) > 1e-10))
        return kOvkFailed;
    m_scale = value;
    return kOvkOk;
}

int32_t OvkEZoomServer::GetOrientation() const
{
    // -1 marks a state the code numbers are not used for: any flip, or a mirror in maker mode 1.
    // SetOrientation refuses mirrored codes in that mode to match.
    if (m_flip != 0 || (m_mirror != 0 && OvkEGetMakerMode() == 1))
        return -1;
    return OvkZTiffExif::RotationToOrientation(ovke_zoom_server::NormalisedAngle(m_angle), m_mirror);
}

OvkZResult OvkEZoomServer::SetOrientation(int32_t orientation)
{
    if (orientation < 1 || orientation > 8)
        return kOvkFailed;
    int angle = 0;
    uint8_t mirror = 0;
    const OvkZResult status = OvkZTiffExif::OrientationToRotation(orientation, &angle, &mirror);
    if (status != kOvkOk)
        return status;
    if (mirror != 0 && OvkEGetMakerMode() == 1)
        return kOvkFailed;
    (void)SetRotation(angle);
    (void)SetMirror(mirror);
    (void)SetFlip(0);
    return kOvkOk;
}

void OvkEZoomServer::MapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds)
{
    using namespace ovke_zoom_server;
    if (IsPlain()) {
        *out = rect;
        return;
    }
    const OvkZRect& b = sourceBounds;
    const int32_t cx = b.left + (b.right - b.left) / 2;
    const int32_t cy = b.top + (b.bottom - b.top) / 2;
    OvkZRect r = rect;
    if (m_effectiveMirror != 0) {
        // Mirrored about the bounds' exact middle (left + right - x), so that
        // the mirrored bounds of an odd width stay where they were; for an
        // even width this is 2 cx - x.
        r.left = b.left + b.right - rect.left;
        r.right = b.left + b.right - rect.right;
        if (r.right < r.left) {
            const int32_t t = r.left;
            r.left = r.right;
            r.right = t;
        }
    }
    // Screen coordinates grow downward: a clockwise quarter turn of the
    // picture is the rectangle turn of 270 degrees.
    const int32_t angle = m_effectiveAngle == 90 ? 270 : m_effectiveAngle == 270 ? 90 : m_effectiveAngle;
    const OvkZRect turned = OvkFRotate::RotateRect(r, cx, cy, angle);
    // The bounds are turned about the same centre, and the shift below puts their corner back at
    // the source corner. Bounds 0, 0, 100, 50 turned a quarter span 25 to 75 by -25 to 75; moved
    // by -25 and 25 they become 0, 0, 50, 100.
    const OvkZRect turnedBounds = OvkFRotate::RotateRect(b, cx, cy, angle);
    OvkZRect moved = turned.Offset(OvkZPoint(b.left - turnedBounds.left, b.top - turnedBounds.top));
    out->Set(TruncScale(moved.left, m_scale), TruncScale(moved.top, m_scale), TruncScale(moved.right, m_scale),
             TruncScale(moved.bottom, m_scale));
}

void OvkEZoomServer::UnmapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds)
{
    if (IsPlain()) {
        *out = rect;
        return;
    }
    OvkZRect q;
    // Mapping the whole source gives the output bounds, whose centre and corner are the frame for
    // turning back.
    MapRect(&q, sourceBounds, sourceBounds);
    const int32_t cx = static_cast<int32_t>(q.left + (static_cast<double>(q.right) - q.left) * 0.5);
    const int32_t cy = static_cast<int32_t>(q.top + (static_cast<double>(q.bottom) - q.top) * 0.5);
    // MapRect turned by the opposite quarter, so the effective angle itself undoes it: 270 there,
    // 90 here.
    const OvkZRect t = OvkFRotate::RotateRect(rect, cx, cy, m_effectiveAngle);
    const OvkZRect w = OvkFRotate::RotateRect(q, cx, cy, m_effectiveAngle);
    const OvkZPoint by(q.left - w.left, q.top - w.top);
    const OvkZRect moved = t.Offset(by);
    const OvkZRect turnedBounds = w.Offset(by);
    double left = moved.left, top = moved.top, right = moved.right, bottom = moved.bottom;
    // The mirror is undone after the turn because MapRect mirrors before it turns.
    if (m_effectiveMirror != 0) {
        const double m = turnedBounds.left + (static_cast<double>(turnedBounds.right) - turnedBounds.left) * 0.5;
        left = 2 * m - moved.left;
        right = 2 * m - moved.right;
        if (right < left) {
            const double x = left;
            left = right;
            right = x;
        }
    }
    if (bottom < top) {
        const double y = top;
        top = bottom;
        bottom = y;
    }
    // The edges are rounded outward so that the source rectangle covers every output pixel asked
    // for: at scale 0.3, output 5 to 7 needs source 16.7 to 23.3 and yields 16 to 24.
    out->Set(OvkZFloorToLong(left / m_scale), OvkZFloorToLong(top / m_scale), OvkZCeilToLong(right / m_scale),
             OvkZCeilToLong(bottom / m_scale));
}

OvkZTccb* OvkEZoomServer::Scale(OvkZTccb* source, const OvkZRect& from, const OvkZRect& to)
{
    const int32_t pixelSize = source->GetPixelSize();
    // The zoom is set up for 32 or 64 bits per pixel, so other pixel sizes give null, as do empty
    // rectangles.
    if ((pixelSize != 4 && pixelSize != 8) || from.IsEmpty() || to.IsEmpty())
        return nullptr;
    OvkZTccbSequentialHolder reader(source, source->CreateSequential(from, false, 0, false, 17, nullptr, nullptr));
    OvkZTccb* target = source->Duplicate();
    if (!reader || target == nullptr) {
        OvkEFreeBuffer(target);
        return nullptr;
    }
    OvkFImageDescription d;
    d.Init();
    d.left = from.left;
    d.top = from.top;
    d.width = from.right - from.left;
    d.height = from.bottom - from.top;
    d.bitsPerPixel = pixelSize == 4 ? 32 : 64;
    d.imageWidth = d.width;
    d.imageHeight = d.height;
    OvkFZoom zoom;
    OvkFAreaParamBlock block;
    (void)zoom.GetDefaultParameter(&block);
    block.outputWidth = to.right - to.left;
    block.outputHeight = to.bottom - to.top;
    block.mode = 3;  // the resampling kernels of the engine
    // The zoom hands this reader to PullFromReader, which is why ProcessRow below is given no
    // context.
    block.context = reader.get();
    OvkZResult status = zoom.Setup(&d, nullptr, ovke_zoom_server::PullFromReader, &block);
    OvkTccbScanAccess writer;
    if (status == kOvkOk)
        status = writer.Open(target, 1, true, &to);
    const size_t rowBytes = static_cast<size_t>(block.outputWidth) * static_cast<size_t>(pixelSize);
    std::unique_ptr<uint8_t[]> row(status == kOvkOk ? new (std::nothrow) uint8_t[rowBytes] : nullptr);
    if (row == nullptr)
        status = kOvkFailed;
    for (int32_t y = 0; y < block.outputHeight && status == kOvkOk; ++y) {
        status = zoom.ProcessRow(nullptr, row.get());
        if (status == kOvkOk)
            status = writer.WriteLine(row.get());
    }
    // The flush runs even after an error, but its status counts only when nothing failed before.
    const OvkZResult flushed = writer.Flush();
    if (status == kOvkOk)
        status = flushed;
    (void)zoom.End();
    (void)zoom.Abort();
    // The return below depends on OvkEFreeBuffer clearing the pointer, so that a failure reaches
    // the caller as null.
    if (status != kOvkOk)
        OvkEFreeBuffer(target);
    return target;
}

OvkZTccb* OvkEZoomServer::Turn(OvkZTccb* source, const OvkZRect& read, const OvkZRect& write)
{
    const int32_t orientation = TurnOrientation(m_effectiveAngle, m_effectiveMirror != 0, OvkEGetMakerMode());
    // The written rectangle takes the read rectangle's size (turned for the
    // column orientations), so that every line the writer takes is one whole
    // row of the reader.
    const bool columns = orientation >= 5;
    const int32_t w = columns ? read.bottom - read.top : read.right - read.left;
    const int32_t h = columns ? read.right - read.left : read.bottom - read.top;
    // For a quarter turn of a 100 by 50 read rectangle, w is 50 and h is 100, placed at the corner
    // of write; the right and bottom edges of write are not used.
    const OvkZRect target(write.left, write.top, write.left + w, write.top + h);
    OvkZTccbSequentialHolder reader(source, source->CreateSequential(read, false, 0, false, 17, nullptr, nullptr));
    OvkZTccb* turned = source->Duplicate();
    if (!reader || turned == nullptr) {
        OvkEFreeBuffer(turned);
        return nullptr;
    }
    OvkTccbScanAccess writer;
    OvkZResult status = writer.Open(turned, orientation, true, &target);
    for (int32_t y = read.top; y < read.bottom && status == kOvkOk; ++y) {
        const uint8_t* line = reader->ReadLine();
        status = line != nullptr ? writer.WriteLine(line) : kOvkFailed;
    }
    const OvkZResult flushed = writer.Flush();
    if (status == kOvkOk)
        status = flushed;
    if (status != kOvkOk)
        OvkEFreeBuffer(turned);
    return turned;
}

OvkZTccb* OvkEZoomServer::TransformBuffer(OvkZTccb* source, const OvkZRect& rect, const OvkZRect& sourceBounds)
{
    using namespace ovke_zoom_server;
    OvkZRect from;
    UnmapRect(&from, rect, sourceBounds);
    OvkZTccbSection* section = source->GetSection();
    // All work is done on a duplicate, as Prepare frees the source's picture after this call.
    OvkZTccb* result = section != nullptr ? section->DuplicateTccb(source) : nullptr;
    if (result == nullptr)
        return nullptr;
    if (m_scale != 1.0) {
        const OvkZRect to(TruncScale(from.left, m_scale), TruncScale(from.top, m_scale),
                          TruncScale(from.right, m_scale), TruncScale(from.bottom, m_scale));
        // A zoom that fails leaves the picture unscaled.
        if (OvkZTccb* scaled = Scale(result, from, to)) {
            OvkEFreeBuffer(result);
            result = scaled;
            // The scaled picture lives in scaled coordinates, so Turn must read from the scaled
            // rectangle.
            from = to;
        }
    }
    if (m_effectiveAngle != 0 || m_effectiveMirror != 0) {
        if (OvkZTccb* turned = Turn(result, from, rect)) {
            OvkEFreeBuffer(result);
            result = turned;
        }
    }
    return result;
}
