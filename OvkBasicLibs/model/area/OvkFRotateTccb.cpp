// Rotating one 32-bit image buffer into another, and the rectangles of a
// rotation.
//
// RotateTccb: the source area (the source rectangle grown by the kernel's
// margin, or the whole picture, whose middle then is the centre) turns about
// the centre; the anchor is where the centre lands in the target. Quarter
// turns move pixels line by line; qualities 0 and 3 copy the nearest pixel
// themselves; the others drive an OvkFRotate whose square of side D (the
// area's diagonal) is placed with its middle pixel on the anchor.
#include "OvkFRotate.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "OvkTccbScanAccess.h"
#include "OvkZColorTransform.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkf_rotate_tccb {

// The nearest-pixel branch writes this wherever a target pixel's source position falls outside the
// area.
const uint32_t kBackground = 0x00FFFFFF;  // white, alpha 0

// The source area's rows for the rotation operation (the context is the reader).
OvkZResult PullAreaRow(void* context, void* row)
{
    return static_cast<OvkZTccbSequential*>(context)->ReadLineInto(row);
}

// Progress bands of 32 rows, each reported once the written rows are more
// than 64 rows past its top.
class Bands {
public:
    Bands(const OvkZRect& written, void* context, OvkFRotateProgressFunc progress)
        : m_written(written), m_context(context), m_progress(progress), m_top(written.top)
    { }
    // After the row at image row y; the callback's answer.
    OvkZResult RowDone(int32_t y)
    {
        // With a top of 0, row 63 makes 64 and stays silent; row 64 makes 65 and reports rows 0 to
        // 31, and row 96 reports the next band. An image of 64 rows or fewer makes no call.
        if (m_progress == nullptr || y + 1 - m_top <= 64)
            return kOvkOk;
        const OvkZRect band(m_written.left, m_top, m_written.right, m_top + 32);
        m_top += 32;
        return m_progress(m_context, &band, &m_written);
    }

private:
    OvkZRect m_written;
    void* m_context;
    OvkFRotateProgressFunc m_progress;
    // Top of the next band to report; it moves on before the callback runs, so a band is passed
    // once whatever the answer.
    int32_t m_top;
};

}  // namespace ovkf_rotate_tccb
}  // namespace

// Works on edges, not pixel positions, so quarter turns swap width and height exactly. Left 0, top
// 0, right 4, bottom 2 about (2, 1) at 90 gives left 1, top -1, right 3, bottom 3. An angle other
// than 0, 90, 180 or 270 yields a default rectangle.
OvkZRect OvkFRotate::RotateRect(const OvkZRect& r, int32_t cx, int32_t cy, int32_t angle)
{
    switch (angle) {
    case 0:
        return r;
    case 90:
        return OvkZRect(cx - cy + r.top, cx + cy - r.right, cx - cy + r.bottom, cx + cy - r.left);
    case 180:
        return OvkZRect(2 * cx - r.right, 2 * cy - r.bottom, 2 * cx - r.left, 2 * cy - r.top);
    case 270:
        return OvkZRect(cx + cy - r.bottom, cy - cx + r.left, cx + cy - r.top, cy - cx + r.right);
    default:
        return OvkZRect();
    }
}

OvkZRectW OvkFRotate::GetRotatedBoundsW(double left, double top, double right, double bottom, double cx, double cy,
                                        double angle)
{
    const double theta = AngleToRadians(angle);
    const double c = cos(theta), s = sin(theta);
    // Row vectors: to the centre, turn, back.
    OvkZMatrix3 toCentre = OvkZMatrix3::Identity(), turn = OvkZMatrix3::Identity(), back = OvkZMatrix3::Identity();
    toCentre.row[2] = OvkZVector3(-cx, -cy, 1.0);
    // At 90 degrees c is 0 and s is 1, so an offset (x, y) from the centre becomes (y, -x), the
    // same sense of turning as RotateRect.
    turn.row[0] = OvkZVector3(c, -s, 0.0);
    turn.row[1] = OvkZVector3(s, c, 0.0);
    back.row[2] = OvkZVector3(cx, cy, 1.0);
    const OvkZMatrix3 m = back * (turn * toCentre);
    // The corners are positions of the outermost pixels, hence the - 1; the resulting right and
    // bottom are the largest positions reached, not exclusive edges.
    const OvkZPointW corners[4] = {OvkZPointW(left, top), OvkZPointW(right - 1, top), OvkZPointW(right - 1, bottom - 1),
                                   OvkZPointW(left, bottom - 1)};
    OvkZRectW b;
    for (int i = 0; i < 4; ++i) {
        OvkZPointW p;
        m.TransformPoint(&p, corners[i]);
        // The first corner sets all four sides, so the box needs no starting values.
        if (i == 0 || p.x < b.left)
            b.left = p.x;
        if (i == 0 || p.x > b.right)
            b.right = p.x;
        if (i == 0 || p.y < b.top)
            b.top = p.y;
        if (i == 0 || p.y > b.bottom)
            b.bottom = p.y;
    }
    return b;
}

OvkZRect OvkFRotate::GetRotatedBounds(double left, double top, double right, double bottom, double cx, double cy,
                                      double angle)
{
    const OvkZRectW b = GetRotatedBoundsW(left, top, right, bottom, cx, cy, angle);
    // Turns the largest positions into exclusive edges: 9.2 rounds up to 10 and the edge becomes
    // 11. At INT32_MAX the 1 is left out, as adding it would overflow.
    const int r = OvkZCeilToLong(b.right), d = OvkZCeilToLong(b.bottom);
    return OvkZRect(OvkZFloorToLong(b.left), OvkZFloorToLong(b.top), r < INT32_MAX ? r + 1 : r,
                    d < INT32_MAX ? d + 1 : d);
}

// Without a source rectangle the caller's cx and cy are replaced, and without a target rectangle
// ax and ay are, so those arguments count only together with their rectangle.
bool OvkFRotate::RotateTccb(OvkZTccb* source, const OvkZRect* sourceRect, double cx, double cy, OvkZTccb* target,
                            const OvkZRect* targetRect, int32_t ax, int32_t ay, double angle, int quality,
                            void* progressContext, OvkFRotateProgressFunc progress, OvkZResult* result)
{
    using namespace ovkf_rotate_tccb;
    if (result != nullptr)
        *result = kOvkOk;
    if (source == nullptr || target == nullptr || source->GetPixelSize() != 4 || target->GetPixelSize() != 4)
        return false;
    bool success = true;

    // fmod keeps the sign, so -450 becomes -90 and then 270.
    double g = fmod(angle, 360.0);
    if (g < 0)
        g += 360.0;
    int quarter = 0;
    // The tolerance absorbs rounding in computed angles. 0 is not in the list, so an unturned area
    // goes through the branches for free angles.
    for (int q : {90, 180, 270})
        if (fabs(g - q) <= 1e-10 * q)
            quarter = q;
    // Quarter turns only move pixels and need no neighbours. The nearest qualities also get the
    // margin of 3, though they read a single pixel per position.
    const int margin = quarter != 0 ? 0 : quality == kOvkRotateBilinear ? 1 : 3;

    const OvkZRect bounds = source->GetRect();
    OvkZRect area;
    if (sourceRect != nullptr) {
        const OvkZRect grown(sourceRect->left - margin, sourceRect->top - margin, sourceRect->right + margin,
                             sourceRect->bottom + margin);
        // Clipping may cut the margin on one side only, so the area's middle need not be the
        // middle of the source rectangle.
        area.IntersectRect(grown, bounds);
    } else {
        area = bounds;
        cx = area.Width() * 0.5 + area.left;
        cy = area.Height() * 0.5 + area.top;
    }
    // The negated comparisons also reject NaN. The limit keeps the casts of the centre to int32_t,
    // and its multiples of 32,768 in int64_t, within range.
    if (area.Width() < 1 || area.Height() < 1 || !(fabs(cx) < 1.0e9) || !(fabs(cy) < 1.0e9))
        return false;  // nothing to turn
    const int32_t D = DiagonalLength(area.Width(), area.Height());

    OvkZRect T;
    if (targetRect != nullptr) {
        T = *targetRect;
    } else {
        // The target rectangle is in the source's coordinates here: the centre stays where it is,
        // cut to whole pixels, so 2.5 anchors at 2.
        T = quarter != 0 ? RotateRect(area, static_cast<int32_t>(cx), static_cast<int32_t>(cy), quarter)
                         : GetRotatedBounds(area.left, area.top, area.right, area.bottom, cx, cy, angle);
        ax = static_cast<int32_t>(cx);
        ay = static_cast<int32_t>(cy);
    }
    // Quarter turns are placed by T alone and never use the anchor, so the check is for free
    // angles only.
    if (quarter == 0 && (ax < T.left || ax >= T.right || ay < T.top || ay >= T.bottom))
        return false;

    OvkZRect written;
    int32_t skipRows = 0, dropColumns = 0;
    if (quarter != 0) {
        // A target of another size than the turned area: only what both
        // cover is written, from the target's top-left.
        const int32_t w = quarter == 180 ? area.Width() : area.Height();
        const int32_t h = quarter == 180 ? area.Height() : area.Width();
        written = T;
        // The sum is taken in 64 bits because a target edge near INT32_MAX plus the width could
        // overflow. A target narrower than the turned area keeps its own width.
        if (written.right > static_cast<int64_t>(written.left) + w)
            written.right = written.left + w;
        if (written.bottom > static_cast<int64_t>(written.top) + h)
            written.bottom = written.top + h;
    } else {
        // Pixel D / 2 of the square falls on the anchor: with D = 5 and ax = 10 it spans 8 to 13,
        // exclusive, and its middle is 10.
        const OvkZRect square(ax - D / 2, ay - D / 2, ax - D / 2 + D, ay - D / 2 + D);
        written.IntersectRect(square, T);
        // The rotation delivers the full square from its top-left, so the part cut off by T must
        // be passed over: a square starting at column 8 in a target starting at 10 drops 2
        // columns.
        skipRows = written.top - square.top;
        dropColumns = written.left - square.left;
    }
    // From here on failures set success and fall through instead of returning, so that the writer
    // is released at the end.
    OvkZTccbSequential* writer = target->CreateSequential(written, true, 1, false, kOvkChannelAll, nullptr, nullptr);
    if (writer == nullptr)
        return false;
    const int32_t width = written.Width();
    Bands bands(written, progressContext, progress);
    OvkZResult answer = kOvkOk;

    if (quarter != 0) {
        OvkTccbScanAccess scan;
        const int orientation = quarter == 90 ? 6 : quarter == 180 ? 3 : 8;
        std::vector<uint32_t> line;
        if (scan.Open(source, orientation, false, &area) != kOvkOk) {
            success = false;
        } else {
            // Sized by the scan, not by the written width, because a narrower target still
            // receives whole turned lines.
            line.resize(static_cast<size_t>(scan.GetLineLength()));
            for (int32_t y = written.top; y < written.bottom && answer == kOvkOk; ++y) {
                if (scan.ReadLine(line.data()) != kOvkOk || writer->WriteLine(line.data()) != kOvkOk) {
                    success = false;
                    break;
                }
                answer = bands.RowDone(y);
            }
        }
    } else if (quality == kOvkRotatePreview || quality == kOvkRotateNearest) {
        // The whole area in memory; the nearest pixel at the floor of the
        // position (integer factors, positions in 1/32,768).
        std::vector<uint32_t> pixels;
        // A turned target row crosses many source rows, so pixels are needed in no fixed order and
        // cannot be streamed.
        pixels.resize(static_cast<size_t>(area.Width()) * area.Height());
        if (source->ReadRect(area, OvkZRect(0, 0, area.Width(), area.Height()), pixels.data(),
                             OvkZArraySize(area.Width(), area.Height())) != kOvkOk) {
            success = false;
        } else {
            const double theta = AngleToRadians(angle);
            // The negative angle maps target offsets back to source offsets, undoing the turn in
            // GetRotatedBoundsW.
            const int64_t s1024 = static_cast<int64_t>(sin(-theta) * 1024.0);
            const int64_t c1024 = static_cast<int64_t>(cos(-theta) * 1024.0);
            const int64_t cx32768 = static_cast<int64_t>(cx * 32768.0), cy32768 = static_cast<int64_t>(cy * 32768.0);
            const int step = quality == kOvkRotatePreview ? 4 : 1;
            std::vector<uint32_t> row(static_cast<size_t>(width));
            for (int32_t y = written.top; y < written.bottom && answer == kOvkOk; ++y) {
                // For a preview the row buffer is left as it is for three rows and written again,
                // giving 4 by 4 blocks counted from the top-left of the written part.
                if ((y - written.top) % step == 0) {
                    const int64_t dy = (static_cast<int64_t>(y) - ay) * 32;
                    for (int32_t i = 0; i < width; ++i) {
                        if (i % step != 0) {
                            // Column 0 is always computed, so there is a left neighbour to copy.
                            row[i] = row[i - 1];
                            continue;
                        }
                        const int64_t dx = (static_cast<int64_t>(written.left) + i - ax) * 32;
                        // Offsets carry a factor 32 and the sine and cosine 1,024, together
                        // 32,768. At angle 0 with cx = 2.5 the anchor column gives 81,920 >> 15 =
                        // 2 and the next one 114,688 >> 15 = 3. The shift rounds down, so a
                        // position just left of column 0 becomes -1 and turns into background; a
                        // division would make it 0.
                        const int64_t X = (cx32768 + dx * c1024 + dy * s1024) >> 15;
                        const int64_t Y = (cy32768 - dx * s1024 + dy * c1024) >> 15;
                        row[i] = X >= area.left && X < area.right && Y >= area.top && Y < area.bottom
                                     ? pixels[static_cast<size_t>(Y - area.top) * area.Width() + (X - area.left)]
                                     : kBackground;
                    }
                }
                if (writer->WriteLine(row.data()) != kOvkOk) {
                    success = false;
                    break;
                }
                answer = bands.RowDone(y);
            }
        }
    } else {
        OvkFRotate rotate;
        OvkFAreaParamBlock request;
        rotate.GetDefaultParameter(&request);
        request.outputWidth = D;
        request.angle = angle;
        request.mode = quality == kOvkRotateBilinear ? 10 : 2;
        // Measured from the middle of the clipped area, since that is what the rotation is fed: an
        // area from 0 to 10 with cx = 7 gives 2. It is 0 when the whole picture is turned.
        request.centerOffsetX = cx - (area.left + area.Width() * 0.5);
        request.centerOffsetY = cy - (area.top + area.Height() * 0.5);
        OvkFImageDescription description;
        description.Init();
        description.left = area.left;
        description.top = area.top;
        description.width = area.Width();
        description.height = area.Height();
        description.bitsPerPixel = 32;
        description.imageWidth = bounds.Width();
        description.imageHeight = bounds.Height();
        OvkZTccbSequential* reader = source->CreateSequential(area, false, 0, false, kOvkChannelAll, nullptr, nullptr);
        request.context = reader;
        // Holds a full row of the square; the written part begins dropColumns into it and ends
        // within D.
        std::vector<uint32_t> row(static_cast<size_t>(D));
        // A rotation that cannot be set up writes nothing and fails.
        if (reader == nullptr || rotate.Setup(&description, nullptr, PullAreaRow, &request) != kOvkOk) {
            success = false;
        } else {
            // Must come before the first ProcessRow, so that the first row produced belongs to
            // written.top.
            if (skipRows > 0)
                rotate.SkipOutputRows(skipRows);
            for (int32_t y = written.top; y < written.bottom && answer == kOvkOk; ++y) {
                if (rotate.ProcessRow(nullptr, row.data()) != kOvkOk ||
                    writer->WriteLine(row.data() + dropColumns) != kOvkOk) {
                    success = false;
                    break;
                }
                answer = bands.RowDone(y);
            }
        }
        source->DeleteSequential(reader);
        rotate.End();
        rotate.Abort();
    }
    // Only the progress callback's answer reaches the result. A stop by the callback still returns
    // true, while a read or write failure returns false and leaves the result at kOvkOk.
    if (answer != kOvkOk && result != nullptr)
        *result = answer;
    target->DeleteSequential(writer);
    return success;
}
