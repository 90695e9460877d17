// The sensor calibration stage. Each raw row is corrected as it enters the
// 5-line window (zone gains, or the seam profiles, the flat-field gain map and
// the dark frame of its sensitivity band) into a 64-bit line whose fourth
// word is the defect class of the pixel (0 none, 1 .. 3 by how far the pixel
// was off its zone's mean). Leaving the window, pixels of class 3, and of
// classes 1 and 2 where the row around them is smooth (class 2 also where the
// pixel stands out of its neighbours), become the mean of their unclassed
// same-colour neighbours.
#include "OvkFDevelopDefect.h"

#include <math.h>
#include <string.h>

#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopStageSupport.h"

namespace {
namespace ovkf_develop_defect {

typedef OvkFDevelopDefectParamBlock Block;

inline uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// The sensitivity gain of the seam captures against the shot, 4096 = 1.0:
// 2^((code of the first seam capture - code of the shot) / 3). Held to
// int32 so that gain x sample stays in 64 bits whatever the codes.
int64_t SeamGain(const Block& cal, const OvkFDevelopShotInfo& shot)
{
    const double g = floor(pow(2.0, (double(cal.seamCodes[0]) - double(shot.sensitivityCode)) / 3.0) * 4096.0 + 0.5);
    return g > double(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(g);
}

// The dark level of a pixel at exposure time t from its samples a and b in
// the band's two dark captures, taken at f and f2 seconds: proportional to
// the time up to f, on the straight line through (f, a) and (f2, b) beyond.
// Two captures at the same time give no line: the proportional model then
// holds throughout. Without a usable time there is no dark level.
double DarkLevel(double a, double b, double f, double f2, double t)
{
    double dark;
    if (t <= f || f == f2)
        dark = f > 0.0 ? t * a / f : 0.0;
    else
        dark = a + (a - b) * (t - f) / (f - f2);
    if (!(dark == dark))  // NaN
        return 0.0;
    // Beyond the sample range the result is the same as at its end.
    return dark > 65536.0 ? 65536.0 : dark < -65536.0 ? -65536.0 : trunc(dark);
}

// The zone mean of colour code k in capture p for a pixel at column x of
// the seam s (seam 0 between zones 0 and 1, seam 1 between zones 1 and 2).
int64_t SeamZoneMean(const Block& cal, int seam, int32_t x, int32_t s, int k, int p)
{
    const int64_t before = cal.seamZoneMeans[seam][k][p];
    const int64_t after = cal.seamZoneMeans[seam + 1][k][p];
    return x < s ? before : x > s ? after : (before + after) / 2;
}

inline int32_t Sample(const uint16_t* line, int32_t c)
{
    return line[4 * c];
}

// The row around a class 1 or 2 pixel at c (3 <= c < width - 4) rises no
// more than the block allows across it and beside it.
bool IsSmooth(const Block& cal, const uint16_t* l2, int32_t c)
{
    return Sample(l2, c + 3) - Sample(l2, c - 1) <= cal.edgeAcross &&
           Sample(l2, c + 2) - Sample(l2, c - 2) <= cal.edgeAcross &&
           Sample(l2, c - 1) - Sample(l2, c - 3) <= cal.edgeBeside &&
           Sample(l2, c + 4) - Sample(l2, c + 2) <= cal.edgeBeside;
}

}  // namespace ovkf_develop_defect
}  // namespace

OvkZResult OvkFDevelopDefect::GetParamInfo(int32_t* info)
{
    using namespace ovkf_develop_defect;
    return OvkFDevelopStageSupport::ParamInfo(info, Block::kVersion, Block::kSize);
}

OvkZResult OvkFDevelopDefect::PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                                      void* block, int32_t mode)
{
    using namespace ovkf_develop_defect;
    return Scan(description, pull, context, static_cast<Block*>(block), mode, nullptr);
}

OvkZResult OvkFDevelopDefect::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopDefect::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                    OvkFPullFunc pull, void* block)
{
    using namespace ovkf_develop_defect;
    return SetupWithShotInfo(description, out, pull, static_cast<Block*>(block), nullptr);
}

OvkZResult OvkFDevelopDefect::SetupWithShotInfo(const OvkFImageDescription* description, OvkFImageDescription* out,
                                                OvkFPullFunc pull, OvkFDevelopDefectParamBlock* calibration,
                                                const OvkFDevelopShotInfo* shotInfo)
{
    // A refused set-up leaves no window of an earlier run to pull through.
    FreeLines();
    m_calibration = nullptr;
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, true);
    if (check != kOvkOk)
        return check;
    if (calibration == nullptr)
        return kOvkFErrGeneral;
    // The map and the seam profiles hold kMaxColumns x kMaxRows pixels: a
    // larger picture would read past them.
    if (!FitsMap(description->width, description->height))
        return kOvkFErrGeneral;
    m_calibration = calibration;
    // Without a record the shot counts as code 0 at 0 s, never as the
    // previous run's shot.
    if (shotInfo != nullptr)
        m_shotInfo = *shotInfo;
    else
        memset(&m_shotInfo, 0, sizeof m_shotInfo);
    m_input = *description;
    m_rawPull = pull;
    if (out != nullptr)
        *out = *description;
    OvkFImageDescription lines = *description;
    lines.bitsPerPixel = 64;
    OvkZResult r = SetLineWindow(&lines, PullStep, kWindowLines);
    if (r == kOvkOk && m_rawRow.SetSize(description->width * 3, 1) == nullptr) {
        FreeLines();
        r = kOvkFErrGeneral;
    }
    m_rowIndex = 0;
    m_outputRow = 0;
    m_defectCursor = 0;
    return r;
}

OvkZResult OvkFDevelopDefect::PullStep(void* self, void* row)
{
    OvkFDevelopDefect* s = static_cast<OvkFDevelopDefect*>(self);
    uint16_t* raw = s->m_rawRow.GetData();
    if (raw == nullptr || s->m_rawPull == nullptr || s->m_calibration == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_rawPull(s->m_pullContext, raw);
    if (r != kOvkOk)
        return r;
    CorrectRow(*s->m_calibration, s->m_shotInfo, s->m_rowIndex, raw, static_cast<uint16_t*>(row), s->m_input.width,
               &s->m_defectCursor);
    ++s->m_rowIndex;
    return kOvkOk;
}

void OvkFDevelopDefect::CorrectRow(const OvkFDevelopDefectParamBlock& cal, const OvkFDevelopShotInfo& shot, int32_t y,
                                   const uint16_t* raw, uint16_t* line, int32_t width, int32_t* cursor)
{
    using namespace ovkf_develop_defect;
    // This row's run of the list, sorted by row: the cursor has passed the
    // rows above.
    const int32_t count = cal.defectCount < 0                    ? 0
                          : cal.defectCount > Block::kMaxDefects ? int32_t(Block::kMaxDefects)
                                                                 : cal.defectCount;
    int32_t i = *cursor >= 0 && *cursor <= count ? *cursor : 0;
    while (i < count && cal.defects[i].row < y)
        ++i;
    const int32_t first = i;
    while (i < count && cal.defects[i].row == y)
        ++i;
    const int32_t end = i;
    *cursor = end;

    const bool inMap = y >= 0 && y < Block::kMaxRows && width <= Block::kMaxColumns;
    if (cal.zoneGain2 != 4096 || cal.zoneGain3 != 4096) {
        for (int32_t x = 0; x < width; ++x) {
            const int64_t gain = x < cal.seamColumn1 ? 4096 : x < cal.seamColumn2 ? cal.zoneGain2 : cal.zoneGain3;
            for (int ch = 0; ch < 3; ++ch)
                line[4 * x + ch] = Clamp16(int64_t(raw[3 * x + ch]) * gain / 4096);
            line[4 * x + 3] = 0;
        }
    } else if (cal.gainMapPresent == 0 || !inMap) {
        for (int32_t x = 0; x < width; ++x) {
            for (int ch = 0; ch < 3; ++ch)
                line[4 * x + ch] = raw[3 * x + ch];
            line[4 * x + 3] = 0;
        }
    } else {
        const bool seams = cal.seamEnable != 0 && cal.seamPresent != 0;
        const int64_t seamGain = seams ? SeamGain(cal, shot) : 4096;
        const bool dark = cal.darkEnable != 0 && cal.darkPresent != 0;
        // The band's pair of dark captures by the shot's sensitivity.
        const int band = shot.sensitivityCode > 15 ? 2 : shot.sensitivityCode >= 13 ? 1 : 0;
        const double f = cal.darkCaptures[2 * band].exposureTime;
        const double f2 = cal.darkCaptures[2 * band + 1].exposureTime;
        const double t = shot.exposureTime;
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t* map = cal.pixelMap[y][x];
            int64_t v[3] = {raw[3 * x], raw[3 * x + 1], raw[3 * x + 2]};
            int seam = -1;
            int32_t s = 0;
            if (seams) {
                if (x >= int64_t(cal.seamColumn1) - 3 && x <= int64_t(cal.seamColumn1) + 3)
                    seam = 0, s = cal.seamColumn1;
                else if (x >= int64_t(cal.seamColumn2) - 3 && x <= int64_t(cal.seamColumn2) + 3)
                    seam = 1, s = cal.seamColumn2;
            }
            if (seam >= 0) {
                const int k = OvkFDevelopCfa::Code(y, x);
                const uint16_t* p = cal.seamProfiles[y][x - s + 3][seam];
                const int32_t value = SeamValue(int32_t(SeamZoneMean(cal, seam, x, s, k, 0)),
                                                int32_t(SeamZoneMean(cal, seam, x, s, k, 1)),
                                                int32_t(SeamZoneMean(cal, seam, x, s, k, 2)), p[0], p[1], p[2],
                                                seamGain, raw[3 * x + OvkFDevelopCfa::Channel(k)]);
                v[0] = v[1] = v[2] = value;
            } else if (map[0] != 0) {
                for (int64_t& sample : v)
                    sample = sample * map[0] / 4096;
            }
            if (dark) {
                const int64_t level = static_cast<int64_t>(DarkLevel(map[1 + 2 * band], map[2 + 2 * band], f, f2, t));
                for (int64_t& sample : v)
                    sample -= level;
            }
            for (int ch = 0; ch < 3; ++ch)
                line[4 * x + ch] = Clamp16(v[ch]);
            line[4 * x + 3] = 0;
        }
    }

    for (int32_t j = first; j < end; ++j) {
        const OvkFDevelopDefectEntry& e = cal.defects[j];
        if (e.column < 0 || e.column >= width)
            continue;
        const int64_t d = llabs(int64_t(e.ratio) - 100);
        line[4 * e.column + 3] = d > cal.classThreshold3 ? 3 : d > cal.classThreshold2 ? 2 : 1;
    }
}

int32_t OvkFDevelopDefect::SeamValue(int32_t q0, int32_t q1, int32_t q2, int32_t p0, int32_t p1, int32_t p2,
                                     int64_t gain, int32_t h)
{
    using namespace ovkf_develop_defect;
    // The comparisons use the sample scaled to the captures' sensitivity,
    // the interpolation the sample itself.
    const int64_t s = gain * h / 4096;
    int64_t v;
    if (s <= p0)
        v = p0 <= 0 ? 0 : int64_t(q0) * h / p0;
    else if (s <= p1)
        v = p1 - p0 <= 0 ? q0 : q0 + (int64_t(q1) - q0) * (int64_t(h) - p0) / (int64_t(p1) - p0);
    else
        v = p2 - p1 <= 0 ? q1 : q1 + (int64_t(q2) - q1) * (int64_t(h) - p1) / (int64_t(p2) - p1);
    return Clamp16(v);
}

void OvkFDevelopDefect::ReplacePixel(uint16_t* out, const uint16_t* l0, const uint16_t* l2, const uint16_t* l4,
                                     int32_t c, int32_t width)
{
    uint32_t sum[3] = {0, 0, 0};
    uint32_t n = 0;
    auto add = [&](const uint16_t* p) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        ++n;
    };
    // Columns outside the row read as its first or last column.
    auto clampColumn = [width](int32_t x) { return x < 0 ? 0 : x > width - 1 ? width - 1 : x; };
    for (const uint16_t* line : {l0, l2, l4})
        for (int32_t dx = -2; dx <= 2; dx += 2) {
            const uint16_t* p = line + 4 * clampColumn(c + dx);
            if (p[3] == 0)
                add(p);
        }
    if (n < 4) {
        if (c >= 2 && l2[4 * (c - 2) + 3] != 0)
            for (int32_t x = c - 4; x >= 0; x -= 2)
                if (l2[4 * x + 3] == 0) {
                    add(l2 + 4 * x);
                    break;
                }
        if (c < width - 2 && l2[4 * (c + 2) + 3] != 0)
            for (int32_t x = c + 4; x < width; x += 2)
                if (l2[4 * x + 3] == 0) {
                    add(l2 + 4 * x);
                    break;
                }
    }
    const uint16_t* centre = l2 + 4 * c;
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = n > 0 ? uint16_t(sum[ch] / n) : centre[ch];
}

bool OvkFDevelopDefect::IsOutlier(const uint16_t* line, int32_t c, int32_t width)
{
    int32_t smallest = INT32_MAX;
    int32_t largest = INT32_MIN;
    auto take = [&](int32_t x) {
        const int32_t v = line[4 * x];
        smallest = v < smallest ? v : smallest;
        largest = v > largest ? v : largest;
    };
    int found = 0;
    for (int32_t x = c - 2; x >= 0 && found < 3; x -= 2)
        if (line[4 * x + 3] == 0)
            take(x), ++found;
    found = 0;
    for (int32_t x = c + 2; x < width && found < 3; x += 2)
        if (line[4 * x + 3] == 0)
            take(x), ++found;
    const int32_t v = line[4 * c];
    return v < smallest || v > largest;
}

OvkZResult OvkFDevelopDefect::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_defect;
    m_pullContext = context;
    void* window[kWindowLines];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_outputRow++;
    if (row == nullptr)
        return kOvkOk;
    const Block& cal = *m_calibration;
    const int32_t width = m_input.width;
    // The window repeats the edge rows beyond the picture, which would put a
    // row of the other colours two rows away from rows 1 and height - 2: a
    // same-colour row outside the picture is the output row itself.
    const uint16_t* l2 = static_cast<const uint16_t*>(window[2]);
    const uint16_t* l0 = y >= 2 ? static_cast<const uint16_t*>(window[0]) : l2;
    const uint16_t* l4 = int64_t(y) + 2 < m_input.height ? static_cast<const uint16_t*>(window[4]) : l2;
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int32_t c = 0; c < width; ++c) {
        const uint16_t* p = l2 + 4 * c;
        out[3 * c] = p[0];
        out[3 * c + 1] = p[1];
        out[3 * c + 2] = p[2];
        const uint16_t cls = p[3];
        if (cls == 0)
            continue;
        bool replace;
        if (cls >= 3 || c < 3 || c >= width - 4)
            replace = true;
        else
            replace = IsSmooth(cal, l2, c) || (cls == 2 && IsOutlier(l2, c, width));
        if (replace)
            ReplacePixel(out + 3 * c, l0, l2, l4, c, width);
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopDefect::End()
{
    m_rawRow.Free();
    return OvkFBuffer::End();
}

OvkZResult OvkFDevelopDefect::Abort()
{
    m_rawRow.Free();
    return kOvkOk;
}
