// Lens correction. A pass first turns the curves from relative distance r
// into squared pixel distance rho = r^2 D^2 / 4 (D the source diagonal):
// distortion points (r, d) become (rho, 1 + d), the factor k by which a
// destination offset from the centre is stretched to find its source point;
// shading points (r, g) become (rho, 1 / g), the gain at that distance. The
// fill then walks the destination rows, samples the source at the centre
// plus the stretched offset (bilinear in 1/16 pixel steps) and multiplies by
// the gain at the sampled point's distance. Source pixels come through tile
// cursors, one per bilinear neighbour, so neighbouring reads rarely change
// tile.
#include "OvkELensServer.h"

#include "OvkEImageSettings.h"
#include "OvkZRealZoom.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {
namespace ovke_lens_server {

// Tolerance for three tests: whether a channel scale counts as 1, whether a factor is too close to
// 0 to divide by, and whether a mapped edge counts as a whole pixel, so that 9.99999999999 rounds
// like 10.
const double kEps = 1e-10;

// A curve of (r, v) converted to (r^2 D^2 / 4, f(v)); fewer than two points
// give the flat curve (0, 1), (D^2, 1).
template <class F> OvkZResult ToPixelCurve(const OvkZCurvePoints& from, double d2, F f, OvkZCurvePoints* out)
{
    if (from.GetCount() < 2) {
        // An empty source has D^2 of 0, which would put both points at the same distance. The 1.0
        // keeps them apart.
        const OvkZPointW flat[2] = {OvkZPointW(0.0, 1.0), OvkZPointW(d2 > 0.0 ? d2 : 1.0, 1.0)};
        return out->SetPoints(flat, 2, false);
    }
    const int n = from.GetCount();
    std::unique_ptr<OvkZPointW[]> points(new (std::nothrow) OvkZPointW[static_cast<size_t>(n)]);
    if (points == nullptr)
        return kOvkFailed;
    for (int i = 0; i < n; ++i) {
        const OvkZPointW& p = from.GetPoints()[i];
        // For a 6000 x 4000 source D^2 is 52,000,000, so r = 1 becomes 13,000,000 = 3000^2 +
        // 2000^2, the squared distance from the middle to a corner, and r = 0.5 becomes 3,250,000.
        // Fill can then look a curve up by squared distance and needs no square root per pixel.
        points[i] = OvkZPointW(p.x * p.x * d2 / 4.0, f(p.y));
    }
    return out->SetPoints(points.get(), n, true);
}

double MaxValue(const OvkZCurvePoints& c)
{
    // Looks at the curve's points only, not at values between them. A curve without points gives
    // minus infinity, but ToPixelCurve hands on at least the two flat points.
    double m = -HUGE_VAL;
    for (int i = 0; i < c.GetCount(); ++i)
        m = std::max(m, c.GetPoints()[i].y);
    return m;
}

OvkZResult ScaleValues(OvkZCurvePoints* c, double f)
{
    // The curve is source and result of the same call. The distances stay as they are (factor 1.0)
    // and only the values change.
    return c->SetScaled(*c, 1.0, f);
}

// Whether a value held by a curve is finite and above 0 at every point and
// where its end segments reach the centre (r 0) and the corners (r 1).
bool PositiveEverywhere(const OvkZCurvePoints& c, double offset)
{
    for (int i = 0; i < c.GetCount(); ++i) {
        const double v = c.GetPoints()[i].y + offset;
        // The negated test also refuses NaN, for which every comparison is false.
        if (!(v > 0.0) || !isfinite(v))
            return false;
    }
    // No segment means nothing to extend, so an empty curve passes. The setters rely on this to
    // switch a correction off with an empty curve.
    if (c.GetCount() < 2)
        return true;
    const double atCentre = c.Interpolate(0.0) + offset;
    const double atCorner = c.Interpolate(1.0) + offset;
    return atCentre > 0.0 && atCorner > 0.0 && isfinite(atCentre) && isfinite(atCorner);
}

// Random source access through one tile cursor per bilinear neighbour.
class Sampler {
public:
    Sampler(OvkZTccb* buffer, const OvkZRect& area) : m_buffer(buffer), m_pixelSize(buffer->GetPixelSize())
    {
        // Points beyond the source's picture (and its one-pixel border) read
        // as zero without asking for tiles.
        m_left = static_cast<double>(area.left) - 2.0;
        m_top = static_cast<double>(area.top) - 2.0;
        m_right = static_cast<double>(area.right) + 2.0;
        m_bottom = static_cast<double>(area.bottom) + 2.0;
        for (OvkZTccbTileCursor& c : m_cursor)
            c.Attach(buffer);
    }

    // Sample has no result of its own: a neighbour whose tile could not be had counts as zero and
    // the failure is kept here. Later successes do not clear it, so Fill can ask once per row.
    OvkZResult GetStatus() const { return m_status; }

    // The four channels at (x, y) by the interpolation mode.
    void Sample(double x, double y, int32_t mode, uint32_t out[4])
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        // Written as a negated range test so that a NaN coordinate also counts as outside. It also
        // bounds the coordinates before they are cast to int32_t below.
        if (!(x >= m_left && x < m_right && y >= m_top && y < m_bottom))
            return;
        // Mode 3 leaves the reading to OvkZRealZoom and does not use the tile cursors. If that
        // call answers anything but 0, the pixel stays zero. Eight bytes hold either pixel size.
        if (mode == 3) {
            uint8_t pixel[8] = {};
            if (OvkZRealZoom::ZoomTccb(x, y, pixel, m_buffer, 1) == 0)
                Unpack(pixel, out);
            return;
        }
        // floor and not a plain cast, which rounds towards zero: x = -0.5 has to give pixel -1
        // with the fraction 0.5, not pixel 0 with a negative fraction.
        const double fx0 = floor(x), fy0 = floor(y);
        const int32_t x0 = static_cast<int32_t>(fx0), y0 = static_cast<int32_t>(fy0);
        // Every mode other than 2 and 3 takes the pixel the point falls in, without rounding to
        // the nearest: x = 10.9 reads pixel 10.
        if (mode != 2) {
            if (const uint8_t* p = At(0, x0, y0))
                Unpack(p, out);
            return;
        }
        // The fraction is cut down to whole sixteenths: x = 10.3 gives 0.3 * 16 = 4.8, so fx is 4.
        const int32_t fx = static_cast<int32_t>((x - fx0) * 16.0);
        const int32_t fy = static_cast<int32_t>((y - fy0) * 16.0);
        uint32_t p00[4] = {}, p10[4] = {}, p01[4] = {}, p11[4] = {};
        // Neighbours whose weight is 0 are not read.
        if (const uint8_t* p = At(0, x0, y0))
            Unpack(p, p00);
        if (fx != 0)
            if (const uint8_t* p = At(1, x0 + 1, y0))
                Unpack(p, p10);
        if (fy != 0) {
            if (const uint8_t* p = At(2, x0, y0 + 1))
                Unpack(p, p01);
            if (fx != 0)
                if (const uint8_t* p = At(3, x0 + 1, y0 + 1))
                    Unpack(p, p11);
        }
        // The four weights add up to 256. With fx = 4 and fy = 8 they are 96 for p00, 32 for p10,
        // 96 for p01 and 32 for p11. A 16-bit channel reaches at most 65535 * 256, which fits 32
        // bits. The division cuts off the remainder.
        for (int k = 0; k < 4; ++k)
            out[k] = (fy * (fx * p11[k] + (16 - fx) * p01[k]) + (16 - fy) * (fx * p10[k] + (16 - fx) * p00[k])) / 256;
    }

private:
    // Moves cursor i only when (x, y) lies outside the tile it holds. Null means the tile could
    // not be had, and the reason is then in m_status. Sample unpacks each pixel at once, before
    // the same cursor can move again.
    const uint8_t* At(int i, int32_t x, int32_t y)
    {
        OvkZTccbTileCursor& c = m_cursor[i];
        if (!c.GetTileRect().Contains(x, y)) {
            const OvkZResult r = c.Position(x, y);
            if (r != kOvkOk) {
                m_status = r;
                return nullptr;
            }
        }
        return c.PixelAddress(x, y);
    }

    void Unpack(const uint8_t* p, uint32_t out[4]) const
    {
        if (m_pixelSize == 4) {
            for (int k = 0; k < 4; ++k)
                out[k] = p[k];
        } else {
            uint16_t v[4];
            // Copied bytewise because p is a byte pointer, and reading it through a uint16_t
            // pointer would break the aliasing and alignment rules.
            memcpy(v, p, sizeof v);
            for (int k = 0; k < 4; ++k)
                out[k] = v[k];
        }
    }

    OvkZTccb* m_buffer;  // not owned
    int32_t m_pixelSize;
    OvkZTccbTileCursor m_cursor[4];
    double m_left, m_top, m_right, m_bottom;
    OvkZResult m_status = kOvkOk;
};

}  // namespace ovke_lens_server
}  // namespace

// ---------------------------------------------------------------------------
// OvkELensTransform

OvkZPointW OvkELensTransform::GetCentre(const OvkZRect& rect) const
{
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.bottom) - rect.top;
    // centreLong goes with the longer side, so a centre set for a landscape picture also fits the
    // portrait one. With centreLong 0.5 and centreShort 0.25, a 6000 x 4000 rectangle has its
    // centre at (3000, 1000) from its corner, a 4000 x 6000 one at (1000, 3000). A square counts
    // as landscape.
    if (w < h)
        return OvkZPointW(rect.left + w * centreShort, rect.top + h * centreLong);
    return OvkZPointW(rect.left + w * centreLong, rect.top + h * centreShort);
}

// Builds what one pass needs from the stored curves. The order matters: fit mode 2 calls
// CoveredRect, which reads the centre and the pixel distortion curves already placed in out.
// Shading is not rescaled by the fit, because Fill looks the gain up at the source point, after
// the fitted factor has been applied.
OvkZResult OvkELensTransform::Prepare(const OvkZRect& source, bool fit, Pass* out) const
{
    using namespace ovke_lens_server;
    const double w = static_cast<double>(source.right) - source.left;
    const double h = static_cast<double>(source.bottom) - source.top;
    const double d2 = w * w + h * h;
    out->centre = GetCentre(source);
    out->distortionOn = distortionX.GetCount() > 1 || distortionY.GetCount() > 1;
    out->equalXY = distortionX == distortionY;
    // Distortion needs a curve for both axes. If either has fewer than two points, both become
    // flat and distortionOn is cleared below.
    const bool flat = distortionX.GetCount() < 2 || distortionY.GetCount() < 2;
    const OvkZCurvePoints none;
    auto factor = [](double d) { return 1.0 + d; };
    OvkZResult status = ToPixelCurve(flat ? none : distortionX, d2, factor, &out->distortion[0]);
    if (status == kOvkOk)
        status = ToPixelCurve(flat ? none : distortionY, d2, factor, &out->distortion[1]);
    if (status != kOvkOk)
        return status;
    if (flat)
        out->distortionOn = false;
    out->channelScaling = false;
    double largestScale = 1.0;
    for (int i = 0; i < 4; ++i) {
        // Scales of 1 leave channelScaling off, which spares Fill two extra samples per pixel.
        if (fabs(channelScale[i] - 1.0) > kEps)
            out->channelScaling = true;
        // The first scale replaces the starting 1.0, so four scales of 0.98 give 0.98 and not 1.
        largestScale = i == 0 ? channelScale[0] : std::max(largestScale, channelScale[i]);
    }
    if (fit && fitMode == 1) {
        // Mode 1 divides both curves so that the largest curve value times the largest channel
        // scale becomes 1. With factors 1 and 1.05 and no channel scaling, f is 1.05 and the curve
        // becomes 0.952 and 1, so at its points no offset is stretched beyond its own length. An f
        // of about 0 or below is not divided by.
        const double m = std::max(MaxValue(out->distortion[0]), MaxValue(out->distortion[1]));
        const double f = m * largestScale;
        if (f > kEps)
            for (OvkZCurvePoints& c : out->distortion)
                if ((status = ScaleValues(&c, 1.0 / f)) != kOvkOk)
                    return status;
    } else if (fit && fitMode == 2) {
        // Mode 2 measures the mapped area without recentring, since it needs its true size. The
        // larger of the two side ratios wins, so that both sides are filled: a 6000 x 4000 source
        // mapped to 5000 x 4000 gives q = 1.2, and dividing the factors by it enlarges the picture
        // to about 6000 x 4800.
        const OvkZRect covered = CoveredRect(source, *out, false);
        const double cw = static_cast<double>(covered.right) - covered.left;
        const double ch = static_cast<double>(covered.bottom) - covered.top;
        // A mapped area under one pixel in either direction is left unfitted, which keeps the
        // divisions below away from zero.
        if (cw >= 1.0 && ch >= 1.0) {
            const double q = std::max(w / cw, h / ch);
            for (OvkZCurvePoints& c : out->distortion)
                if ((status = ScaleValues(&c, 1.0 / q)) != kOvkOk)
                    return status;
        }
    }
    out->shadingOn = false;
    for (int i = 0; i < 3; ++i) {
        if (shading[i].GetCount() > 1)
            out->shadingOn = true;
        // A brightness of 0.5 gives a gain of 2. The setter has refused values of 0 or below, so
        // the division holds at the points. A channel without a curve gets a flat gain of 1 and
        // stays unchanged when another channel has one.
        status = ToPixelCurve(
            shading[i], d2, [](double g) { return 1.0 / g; }, &out->shading[i]);
        if (status != kOvkOk)
            return status;
    }
    out->equalShading = shading[0] == shading[1] && shading[0] == shading[2];
    return kOvkOk;
}

// Works in the opposite direction to Fill: it takes the source's corners and the edge points level
// with the centre, divides their offsets by the factor and puts a rectangle around or inside the
// results. The factor is looked up at the source point's own distance, so no curve has to be
// inverted.
OvkZRect OvkELensTransform::CoveredRect(const OvkZRect& source, const Pass& pass, bool recentre) const
{
    using namespace ovke_lens_server;
    const OvkZPointW c = pass.centre;
    // Where a source point lands in the corrected picture.
    auto map = [&](double px, double py) {
        const double rx = px - c.x, ry = py - c.y;
        const double rho = rx * rx + ry * ry;
        const double kx = pass.distortion[0].Interpolate(rho);
        const double ky = pass.distortion[1].Interpolate(rho);
        const double bx = channelScale[0], by = channelScale[1], qx = channelScale[2], qy = channelScale[3];
        // Takes the channel scale that goes furthest in the factor's direction, with 1.0 standing
        // for the unscaled channels. For kx = 1.05 and scales 1.01 and 0.99, sx is 1.01, so an
        // offset of 1000 lands at 1000 / 1.0605, about 943. For kx = 0.95 it would be 0.99.
        const double sx = kx > 1.0 ? std::max(std::max(bx, qx), 1.0) : std::min(std::min(bx, qx), 1.0);
        const double sy = ky > 1.0 ? std::max(std::max(by, qy), 1.0) : std::min(std::min(by, qy), 1.0);
        const double dx = kx * sx, dy = ky * sy;
        // A factor of about 0 puts the point at the centre instead of dividing by it.
        return OvkZPointW(c.x + (fabs(dx) > kEps ? rx / dx : 0.0), c.y + (fabs(dy) > kEps ? ry / dy : 0.0));
    };
    // Right and bottom are exclusive, so the last pixel of each side is mapped. The + 1 in both
    // Set calls below makes the result exclusive again.
    const double l = source.left, t = source.top, r = source.right - 1.0, b = source.bottom - 1.0;
    OvkZPointW tl = map(l, t), tr = map(r, t), bl = map(l, b), br = map(r, b);
    // Distortion bends the edges, and an edge comes closest to the centre where it is level with
    // it. Such a point exists only if the centre lies between the two sides; otherwise the corners
    // have to do.
    const bool xInside = c.x > l && c.x < r;
    const bool yInside = c.y > t && c.y < b;
    OvkZPointW edges[4];
    int edgeCount = 0;
    OvkZPointW top, bottom, left, right;
    if (xInside) {
        top = map(c.x, t);
        bottom = map(c.x, b);
        edges[edgeCount++] = top;
        edges[edgeCount++] = bottom;
    }
    if (yInside) {
        left = map(l, c.y);
        right = map(r, c.y);
        edges[edgeCount++] = left;
        edges[edgeCount++] = right;
    }
    OvkZRect out;
    // With innerRect 0 the result encloses all mapped points and is rounded outwards: 10.3 to 99.2
    // becomes 10 to 101, the right side exclusive.
    if (innerRect == 0) {
        double x0 = std::min(std::min(tl.x, tr.x), std::min(bl.x, br.x));
        double x1 = std::max(std::max(tl.x, tr.x), std::max(bl.x, br.x));
        double y0 = std::min(std::min(tl.y, tr.y), std::min(bl.y, br.y));
        double y1 = std::max(std::max(tl.y, tr.y), std::max(bl.y, br.y));
        for (int i = 0; i < edgeCount; ++i) {
            x0 = std::min(x0, edges[i].x);
            x1 = std::max(x1, edges[i].x);
            y0 = std::min(y0, edges[i].y);
            y1 = std::max(y1, edges[i].y);
        }
        out.Set(OvkZFloorToLong(x0 + kEps), OvkZFloorToLong(y0 + kEps), OvkZCeilToLong(x1 - kEps) + 1,
                OvkZCeilToLong(y1 - kEps) + 1);
    } else {
        // The corners move inwards by the edge points, so that the result
        // holds only corrected picture.
        if (xInside) {
            tl.y = tr.y = std::max(std::max(tl.y, tr.y), top.y);
            bl.y = br.y = std::min(std::min(bl.y, br.y), bottom.y);
        }
        if (yInside) {
            tl.x = bl.x = std::max(std::max(tl.x, bl.x), left.x);
            tr.x = br.x = std::min(std::min(tr.x, br.x), right.x);
        }
        const double x0 = std::min(std::min(tl.x, tr.x), std::min(bl.x, br.x));
        const double x1 = std::max(std::max(tl.x, tr.x), std::max(bl.x, br.x));
        const double y0 = std::min(std::min(tl.y, tr.y), std::min(bl.y, br.y));
        const double y1 = std::max(std::max(tl.y, tr.y), std::max(bl.y, br.y));
        // Rounded inwards, the counterpart of the case above: 10.3 to 99.2 becomes 11 to 100, the
        // right side exclusive.
        out.Set(OvkZCeilToLong(x0 - kEps), OvkZCeilToLong(y0 - kEps), OvkZFloorToLong(x1 + kEps) + 1,
                OvkZFloorToLong(y1 + kEps) + 1);
    }
    if (recentre && fitMode == 2) {
        // The source's size, placed around the middle of the mapped area.
        const int64_t w = static_cast<int64_t>(source.right) - source.left;
        const int64_t h = static_cast<int64_t>(source.bottom) - source.top;
        // Half the surplus goes off each side. A source 6000 wide mapped to -300 up to 6100 has
        // 400 too many, so the result runs from -100 to 5900.
        const int64_t x = static_cast<int64_t>(out.left) + ((static_cast<int64_t>(out.right) - out.left) - w) / 2;
        const int64_t y = static_cast<int64_t>(out.top) + ((static_cast<int64_t>(out.bottom) - out.top) - h) / 2;
        out.Set(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h));
    }
    return out;
}

// Gives the same rectangle that Fill uses when it gets no destination. If the pass cannot be
// prepared, the source rectangle comes back unchanged.
OvkZRect OvkELensTransform::GetCoveredRect(const OvkZRect& source) const
{
    Pass pass;
    if (Prepare(source, true, &pass) != kOvkOk)
        return source;
    return CoveredRect(source, pass, true);
}

// Without a target the result goes into a duplicate of the source buffer, which passes to the
// caller through made. With a target, made stays null. The destination is in the same coordinates
// as sourceRect, and it only chooses which pixels are computed: centre and diagonal come from
// sourceRect, so a picture can be filled in parts that fit together.
OvkZResult OvkELensTransform::Fill(OvkZTccb* source, const OvkZRect& sourceRect, OvkZTccb* target,
                                   const OvkZRect* destination, OvkZTccb** made)
{
    using namespace ovke_lens_server;
    if (made != nullptr)
        *made = nullptr;
    if (source == nullptr)
        return kOvkFailed;
    const int32_t pixelSize = source->GetPixelSize();
    // The pixel is four channels of 8 bits (size 4) or 16 bits (size 8), and source and target
    // have to agree because a row is written in the source's format.
    if ((pixelSize != 4 && pixelSize != 8) || (target != nullptr && target->GetPixelSize() != pixelSize))
        return kOvkFailed;
    Pass pass;
    OvkZResult status = Prepare(sourceRect, true, &pass);
    if (status != kOvkOk)
        return status;
    const OvkZRect area = destination != nullptr ? *destination : CoveredRect(sourceRect, pass, fitMode == 2);
    if (area.IsEmpty())
        return kOvkFailed;
    OvkZTccb* own = nullptr;
    if (target == nullptr) {
        own = source->Duplicate();
        if (own == nullptr)
            return kOvkErrNoMemory;
        target = own;
    }
    const int32_t width = area.right - area.left;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * pixelSize]);
    OvkZTccbSequentialHolder writer(target, target->CreateSequential(area, true, 0, false, 17, nullptr, nullptr));
    if (row == nullptr || !writer) {
        // The writer works on the target, which may be own, so it has to go before that buffer is
        // freed.
        writer.Reset();
        OvkEFreeBuffer(own);
        return kOvkErrNoMemory;
    }
    Sampler sampler(source, sourceRect);
    const OvkZPointW c = pass.centre;
    const double top = pixelSize == 4 ? 255.0 : 65535.0;
    const OvkZCurvePoints& kxCurve = pass.distortion[0];
    const OvkZCurvePoints& kyCurve = pass.distortion[1];
    for (int32_t y = area.top; y < area.bottom && status == kOvkOk; ++y) {
        const double ry = y - c.y;
        uint8_t* out = row.get();
        for (int32_t x = area.left; x < area.right; ++x, out += pixelSize) {
            const double rx = x - c.x;
            double kx = 1.0, ky = 1.0;
            // First the destination's squared distance, which the distortion curves are looked up
            // with, then that of the source point for the shading. For the offset (300, 400) rho
            // is 250,000; with k = 1.1 the source offset is (330, 440) and rho becomes 302,500.
            double rho = rx * rx + ry * ry;
            if (pass.distortionOn) {
                kx = kxCurve.Interpolate(rho);
                ky = pass.equalXY ? kx : kyCurve.Interpolate(rho);
                const double sx = rx * kx, sy = ry * ky;
                rho = sx * sx + sy * sy;
            }
            uint32_t v[4];
            sampler.Sample(c.x + rx * kx, c.y + ry * ky, interpolation, v);
            // Channels 0 and 2 are sampled again at their own stretched positions and replace the
            // first values. Channels 1 and 3 keep the unscaled sample.
            if (pass.channelScaling) {
                uint32_t other[4];
                sampler.Sample(c.x + rx * kx * channelScale[0], c.y + ry * ky * channelScale[1], interpolation, other);
                v[0] = other[0];
                sampler.Sample(c.x + rx * kx * channelScale[2], c.y + ry * ky * channelScale[3], interpolation, other);
                v[2] = other[2];
            }
            if (pass.shadingOn) {
                double gain[3];
                gain[0] = pass.shading[0].Interpolate(rho);
                if (pass.equalShading) {
                    gain[1] = gain[2] = gain[0];
                } else {
                    gain[1] = pass.shading[1].Interpolate(rho);
                    gain[2] = pass.shading[2].Interpolate(rho);
                }
                // The fourth channel gets no gain.
                for (int k = 0; k < 3; ++k) {
                    const double g = v[k] * gain[k];
                    // Limited before the cast, since converting a double outside the integer's
                    // range is undefined. An 8-bit 200 with a gain of 1.5 gives 300 and is stored
                    // as 255. NaN fails g > 0.0 and becomes 0.
                    v[k] = !(g > 0.0) ? 0u : g > top ? static_cast<uint32_t>(top) : static_cast<uint32_t>(g);
                }
            }
            if (pixelSize == 4) {
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<uint8_t>(v[k]);
            } else {
                const uint16_t w[4] = {static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                       static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3])};
                memcpy(out, w, sizeof w);
            }
        }
        // Asked before the row is written, so a row with tiles that the cursors could not load
        // does not reach the target, and the loop ends.
        status = sampler.GetStatus();
        if (status == kOvkOk)
            status = writer->WriteLine(row.get());
    }
    writer.Reset();
    if (status != kOvkOk) {
        OvkEFreeBuffer(own);
        return status;
    }
    if (made != nullptr)
        *made = own;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkELensServer

OvkELensServer::OvkELensServer() : m_transform(new (std::nothrow) OvkELensTransform) { }

OvkELensServer::~OvkELensServer()
{
    // The settings copy belongs to the server, so a pointer handed out by GetSettings for it ends
    // here too.
    delete m_transform;
    delete m_ownSettings;
}

OvkZResult OvkELensServer::AttachSource(OvkEImageServer* server)
{
    const OvkZResult status = OvkETransformServer::AttachSource(server);
    if (status != kOvkOk)
        return status;
    OvkEImageSettings* settings = server != nullptr ? server->GetSettings() : nullptr;
    // Without settings, as after detaching, the curves set so far stay in force.
    if (settings == nullptr || m_transform == nullptr)
        return kOvkOk;
    // A refused automatic curve leaves that correction off; the source is
    // attached all the same.
    if (m_autoDistortion != 0) {
        // SetDistortionCurve clears the automatic switch, as it would for a curve set by hand, so
        // it is switched on again afterwards. Otherwise the next attached source would keep this
        // one's curve.
        const double factor = m_autoDistortionFactor;
        (void)SetDistortionCurve(settings->GetDistortionCurve(-1.0), factor);
        (void)SetAutoDistortion(1, factor);
    }
    if (m_autoShading != 0) {
        const double factor = m_autoShadingFactor;
        (void)SetShadingCurves(settings->GetShadingCurve(0), settings->GetShadingCurve(1), settings->GetShadingCurve(2),
                               factor);
        (void)SetAutoShading(1, factor);
    }
    return kOvkOk;
}

OvkEImageSettings* OvkELensServer::GetSettings()
{
    OvkEImageSettings* from = OvkETransformServer::GetSettings();
    if (from == nullptr)
        return nullptr;
    // A copy is needed only if an active correction is not yet flagged in the source's settings.
    // Otherwise the source's own object is passed on, and it is never changed here.
    const bool shade = m_shadingActive != 0 && from->GetFlag1() == 0;
    const bool distort = m_distortionActive != 0 && from->GetFlag2() == 0;
    if (!shade && !distort)
        return from;
    OvkEImageSettings* copy = from->Clone();
    if (copy == nullptr)
        return nullptr;
    if (m_shadingActive != 0)
        copy->SetFlag1(1);
    if (m_distortionActive != 0)
        copy->SetFlag2(1);
    // The previous copy goes only after the new one was made. A pointer to that copy from an
    // earlier call is invalid from here on, so callers should fetch the settings again and not
    // keep them.
    delete m_ownSettings;
    m_ownSettings = copy;
    return m_ownSettings;
}

// The lens geometry comes from sourceBounds, and rect is only the part wanted. The caller gets a
// new buffer, or null on failure.
OvkZTccb* OvkELensServer::TransformBuffer(OvkZTccb* source, const OvkZRect& rect, const OvkZRect& sourceBounds)
{
    if (m_transform == nullptr)
        return nullptr;
    m_transform->interpolation = m_interpolation;
    OvkZTccb* made = nullptr;
    if (m_transform->Fill(source, sourceBounds, nullptr, &rect, &made) != kOvkOk)
        return nullptr;
    return made;
}

void OvkELensServer::MapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect&)
{
    *out = m_transform != nullptr ? m_transform->GetCoveredRect(rect) : rect;
}

void OvkELensServer::UnmapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect&)
{
    *out = rect;
}

OvkZResult OvkELensServer::SetInterpolation(int32_t mode)
{
    // Any value is accepted: the sampler treats 2 as bilinear, passes 3 to OvkZRealZoom and reads
    // a single pixel for the rest. It takes effect with the next TransformBuffer.
    m_interpolation = mode;
    return kOvkOk;
}

OvkZResult OvkELensServer::SetAutoDistortion(uint8_t on, double factor)
{
    // Only notes the wish. The curve is fetched in AttachSource, so a source already attached is
    // not affected.
    m_autoDistortion = on;
    m_autoDistortionFactor = factor;
    return kOvkOk;
}

void OvkELensServer::GetAutoDistortion(uint8_t* on, double* factor) const
{
    if (on != nullptr)
        *on = m_autoDistortion;
    if (factor != nullptr)
        *factor = m_autoDistortionFactor;
}

OvkZResult OvkELensServer::SetAutoShading(uint8_t on, double factor)
{
    m_autoShading = on;
    m_autoShadingFactor = factor;
    return kOvkOk;
}

void OvkELensServer::GetAutoShading(uint8_t* on, double* factor) const
{
    if (on != nullptr)
        *on = m_autoShading;
    if (factor != nullptr)
        *factor = m_autoShadingFactor;
}

OvkZResult OvkELensServer::SetDistortionCurve(const OvkZCurvePoints* curve, double factor)
{
    if (m_transform == nullptr)
        return kOvkFailed;
    OvkZCurvePoints scaled;
    if (curve != nullptr) {
        if (factor != 1.0) {
            const OvkZResult status = scaled.SetScaled(*curve, 1.0, factor);
            if (status != kOvkOk)
                return status;
        } else {
            scaled = *curve;
        }
    }
    m_autoDistortion = 0;
    // Stored amounts are not checked anywhere else: a factor 1 + d of 0 or
    // below would send the offsets through the centre or to infinity.
    if (!ovke_lens_server::PositiveEverywhere(scaled, 1.0)) {
        // A refused curve also removes the earlier one, so the picture is not corrected with a
        // curve that the caller meant to replace.
        m_transform->distortionX.RemoveAll();
        m_transform->distortionY.RemoveAll();
        m_distortionActive = 0;
        return kOvkFailed;
    }
    m_transform->distortionX = scaled;
    m_transform->distortionY = scaled;
    m_distortionActive = scaled.GetCount() > 1 ? 1 : 0;
    return kOvkOk;
}

OvkZResult OvkELensServer::SetShadingCurves(const OvkZCurvePoints* blue, const OvkZCurvePoints* green,
                                            const OvkZCurvePoints* red, double factor)
{
    if (m_transform == nullptr)
        return kOvkFailed;
    // Green and red fall back to blue. Without a blue curve, a channel that has none of its own
    // stays uncorrected.
    const OvkZCurvePoints* given[3] = {blue, green != nullptr ? green : blue, red != nullptr ? red : blue};
    OvkZCurvePoints curves[3];
    bool valid = true;
    for (int i = 0; i < 3 && valid; ++i) {
        if (given[i] == nullptr)
            continue;
        // A brightness of 0 or below has no gain.
        if (!ovke_lens_server::PositiveEverywhere(*given[i], 0.0)) {
            valid = false;
            break;
        }
        if (factor != 1.0) {
            const OvkZResult status = curves[i].SetOddsScaled(*given[i], factor);
            if (status != kOvkOk)
                return status;
        } else {
            curves[i] = *given[i];
        }
        // Checked again after scaling, because this is the curve whose values Prepare divides by.
        valid = ovke_lens_server::PositiveEverywhere(curves[i], 0.0);
    }
    m_autoShading = 0;
    if (!valid) {
        // One bad curve switches off all three, since correcting only some channels would tint the
        // picture.
        for (OvkZCurvePoints& c : m_transform->shading)
            c.RemoveAll();
        m_shadingActive = 0;
        return kOvkFailed;
    }
    // The members change only now that all three curves have passed. One curve with two points or
    // more is enough to make shading active.
    bool active = false;
    for (int i = 0; i < 3; ++i) {
        m_transform->shading[i] = curves[i];
        active = active || curves[i].GetCount() > 1;
    }
    m_shadingActive = active ? 1 : 0;
    return kOvkOk;
}

OvkZResult OvkELensServer::SetShadingCurve(const OvkZCurvePoints* curve, double factor)
{
    // The null green and red make this curve serve all three channels. A null curve switches
    // shading off.
    return SetShadingCurves(curve, nullptr, nullptr, factor);
}
