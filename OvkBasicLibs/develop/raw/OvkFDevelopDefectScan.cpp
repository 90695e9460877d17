// The calibration block's defaults and the calibration scan: one kind of
// measurement per call, from the rows of a calibration shot pulled from the
// top. Samples are read by each pixel's colour code, as pulled, without any
// correction. Everything the scan checks against the block and the picture
// is checked before the first row is pulled, so a refused scan writes
// nothing.
#include "OvkFDevelopDefect.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "OvkFDevelopDemosaic.h"

namespace {
namespace ovkf_develop_defect_scan {

typedef OvkFDevelopDefectParamBlock Block;

void SetRect(int32_t* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

const int32_t* ZoneRect(const Block& b, int zone)
{
    return zone == 0 ? b.zoneRect1 : zone == 1 ? b.zoneRect2 : b.zoneRect3;
}

bool InRect(const int32_t* rect, int32_t x, int32_t y)
{
    return x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
}

inline int32_t SampleAt(const uint16_t* row, int32_t y, int32_t x)
{
    return row[3 * x + OvkFDevelopCfa::ChannelAt(y, x)];
}

// The zone (0 .. 2) of each column of the scan area, -1 for the seam
// columns themselves; index x - scanLeft.
std::vector<int8_t> ZonesOfColumns(const Block& b)
{
    std::vector<int8_t> zones(size_t(b.scanRight - b.scanLeft), -1);
    for (int32_t x = b.scanLeft; x < b.scanRight; ++x) {
        int8_t z = -1;
        if (x < b.seamColumn1)
            z = 0;
        else if (x > b.seamColumn1 && x < b.seamColumn2)
            z = 1;
        else if (x > b.seamColumn2)
            z = 2;
        zones[size_t(x - b.scanLeft)] = z;
    }
    return zones;
}

// floor(ratio x 4096 + 0.5) held in the int32 range; 4096 where the ratio
// is no number (both rectangles without light).
int32_t GainOf(double numerator, double denominator)
{
    const double g = floor(numerator / denominator * 4096.0 + 0.5);
    if (!(g == g))
        return 4096;
    return g >= double(INT32_MAX) ? INT32_MAX : g <= double(INT32_MIN) ? INT32_MIN : static_cast<int32_t>(g);
}

// The pull of one shot into a row buffer of the scan.
struct Rows {
    OvkFPullFunc pull;
    void* context;
    uint16_t* row;

    OvkZResult Next() const { return pull(context, row); }
};

// Modes 0 and 1: pulls rows 0 .. scanBottom - 1 and hands every zone pixel
// of the rows from scanTop on to visit(x, y, zone, sample).
template <class Visit> OvkZResult ForEachZonePixel(const Block& b, const Rows& rows, Visit visit)
{
    const std::vector<int8_t> zones = ZonesOfColumns(b);
    for (int32_t y = 0; y < b.scanBottom; ++y) {
        const OvkZResult r = rows.Next();
        if (r != kOvkOk)
            return r;
        if (y < b.scanTop)
            continue;
        for (int32_t x = b.scanLeft; x < b.scanRight; ++x) {
            const int z = zones[size_t(x - b.scanLeft)];
            if (z >= 0)
                visit(x, y, z, SampleAt(rows.row, y, x));
        }
    }
    return kOvkOk;
}

OvkZResult ScanZoneMeans(Block* b, const Rows& rows)
{
    int64_t sum[Block::kZones][Block::kCodes] = {};
    int64_t count[Block::kZones][Block::kCodes] = {};
    const OvkZResult r = ForEachZonePixel(*b, rows, [&](int32_t x, int32_t y, int z, int32_t sample) {
        const int k = OvkFDevelopCfa::Code(y, x);
        sum[z][k] += sample;
        ++count[z][k];
    });
    if (r != kOvkOk)
        return r;
    for (int z = 0; z < Block::kZones; ++z)
        for (int k = 0; k < Block::kCodes; ++k)
            b->zoneMeans[z][k] = count[z][k] > 0 ? int32_t(sum[z][k] / count[z][k]) : 0;
    return kOvkOk;
}

OvkZResult ScanDefectsAndGains(Block* b, const Rows& rows)
{
    int64_t sum[Block::kZones] = {};
    int64_t count[Block::kZones] = {};
    b->defectCount = 0;
    const OvkZResult r = ForEachZonePixel(*b, rows, [&](int32_t x, int32_t y, int z, int32_t sample) {
        const int64_t ratio = int64_t(sample) * 100 / b->zoneMeans[z][OvkFDevelopCfa::Code(y, x)];
        if (llabs(ratio - 100) > int64_t(b->detectThreshold)) {
            // Entries beyond the list's room are dropped.
            if (b->defectCount < Block::kMaxDefects)
                b->defects[b->defectCount++] = {x, y, int32_t(ratio)};
        } else if (InRect(ZoneRect(*b, z), x, y)) {
            sum[z] += sample;
            ++count[z];
        }
    });
    if (r != kOvkOk)
        return r;
    double mean[Block::kZones];
    for (int z = 0; z < Block::kZones; ++z)
        mean[z] = count[z] > 0 ? double(sum[z]) / double(count[z]) : 0.0;
    b->zoneGain2 = GainOf(mean[0], mean[1]);
    b->zoneGain3 = GainOf(mean[0], mean[2]);
    return kOvkOk;
}

// Modes 2 to 8: one value of the pixel map for every pixel of the shot.
OvkZResult ScanMap(Block* b, const Rows& rows, int32_t width, int32_t height, int value)
{
    for (int32_t y = 0; y < height; ++y) {
        const OvkZResult r = rows.Next();
        if (r != kOvkOk)
            return r;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sample = SampleAt(rows.row, y, x);
            uint16_t v;
            if (value != 0) {
                v = uint16_t(sample);
            } else if (sample == 0) {
                v = 65535;
            } else {
                const int64_t gain = int64_t(b->flatTargets[OvkFDevelopCfa::Code(y, x)]) * 4096 / sample;
                v = uint16_t(gain > 65535 ? 65535 : gain < 0 ? 0 : gain);
            }
            b->pixelMap[y][x][value] = v;
        }
    }
    return kOvkOk;
}

OvkZResult ScanSeams(Block* b, const Rows& rows, int32_t width, int32_t height, int capture)
{
    int64_t sum[Block::kZones][Block::kCodes] = {};
    int64_t count[Block::kZones][Block::kCodes] = {};
    const int32_t seams[2] = {b->seamColumn1, b->seamColumn2};
    for (int32_t y = 0; y < height; ++y) {
        const OvkZResult r = rows.Next();
        if (r != kOvkOk)
            return r;
        for (int d = -3; d <= 3; ++d)
            for (int s = 0; s < 2; ++s)
                b->seamProfiles[y][d + 3][s][capture] = uint16_t(SampleAt(rows.row, y, seams[s] + d));
        for (int z = 0; z < Block::kZones; ++z) {
            const int32_t* rect = ZoneRect(*b, z);
            if (y < rect[1] || y >= rect[3])
                continue;
            const int32_t left = rect[0] < 0 ? 0 : rect[0];
            const int32_t right = rect[2] > width ? width : rect[2];
            for (int32_t x = left; x < right; ++x) {
                const int k = OvkFDevelopCfa::Code(y, x);
                sum[z][k] += SampleAt(rows.row, y, x);
                ++count[z][k];
            }
        }
    }
    for (int z = 0; z < Block::kZones; ++z)
        for (int k = 0; k < Block::kCodes; ++k)
            b->seamZoneMeans[z][k][capture] = count[z][k] > 0 ? int32_t(sum[z][k] / count[z][k]) : 0;
    return kOvkOk;
}

// What each mode needs of the block and the shot before a row is pulled.
bool ModeFits(const Block& b, int32_t mode, int32_t width, int32_t height)
{
    if (mode == 0 || mode == 1) {
        if (b.scanLeft < 0 || b.scanTop < 0 || b.scanLeft >= b.scanRight || b.scanTop >= b.scanBottom ||
            b.scanRight > width || b.scanBottom > height)
            return false;
        if (mode == 1)
            for (int z = 0; z < Block::kZones; ++z)
                for (int k = 0; k < Block::kCodes; ++k)
                    if (b.zoneMeans[z][k] == 0)  // mode 0 has not measured the zones
                        return false;
        return true;
    }
    if (mode >= 9)
        for (int32_t s : {b.seamColumn1, b.seamColumn2})
            if (s < 3 || int64_t(s) + 3 >= width)
                return false;
    return true;
}

}  // namespace ovkf_develop_defect_scan
}  // namespace

OvkZResult OvkFDevelopDefect::GetDefaultParameter(void* block)
{
    using namespace ovkf_develop_defect_scan;
    if (block == nullptr)
        return kOvkFErrGeneral;
    Block* b = static_cast<Block*>(block);
    memset(b, 0, sizeof *b);
    b->seamColumn1 = 1045;
    b->seamColumn2 = 2070;
    SetRect(b->zoneRect1, 507, 1008, 537, 1038);
    SetRect(b->zoneRect2, 1541, 1008, 1571, 1038);
    SetRect(b->zoneRect3, 2555, 1008, 2585, 1038);
    b->scanLeft = 64;
    b->scanTop = 64;
    b->scanRight = 3008;
    b->scanBottom = 1982;
    b->detectThreshold = 8;
    b->classThreshold2 = 12;
    b->classThreshold3 = 50;
    b->edgeAcross = 1000;
    b->edgeBeside = 500;
    b->zoneGain2 = 4096;
    b->zoneGain3 = 4096;
    const int32_t targets[Block::kCodes] = {125, 164, 164, 215};
    memcpy(b->flatTargets, targets, sizeof targets);
    return kOvkOk;
}

OvkZResult OvkFDevelopDefect::Scan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                                   OvkFDevelopDefectParamBlock* calibration, int32_t mode,
                                   const OvkFDevelopShotInfo* shotInfo)
{
    using namespace ovkf_develop_defect_scan;
    if (mode < 0 || mode > 11)
        return kOvkOk;
    if (description == nullptr || calibration == nullptr || pull == nullptr)
        return kOvkFErrGeneral;
    // The pull fills 48-bit rows; the row buffer is sized for nothing else.
    if (description->bitsPerPixel != 48)
        return kOvkFErrBitsPerPixel;
    const int32_t width = description->width;
    const int32_t height = description->height;
    if (!FitsMap(width, height) || !ModeFits(*calibration, mode, width, height))
        return kOvkFErrGeneral;
    OvkZTypedBuffer<uint16_t> row;
    if (row.SetSize(width * 3, 1) == nullptr)
        return kOvkFErrGeneral;
    const Rows rows = {pull, context, row.GetData()};
    Block* b = calibration;
    OvkZResult r;
    if (mode == 0)
        return ScanZoneMeans(b, rows);
    if (mode == 1)
        return ScanDefectsAndGains(b, rows);
    if (mode == 2) {
        r = ScanMap(b, rows, width, height, 0);
        b->gainMapPresent = 1;
        return r;
    }
    if (mode <= 8) {
        OvkFDevelopDarkCapture& capture = b->darkCaptures[mode - 3];
        if (shotInfo != nullptr) {
            capture.sensitivityCode = shotInfo->sensitivityCode;
            capture.exposureTime = shotInfo->exposureTime;
        } else {
            // The short exposure of each band (modes 3, 5, 7) at 8 s, the long at 32 s.
            capture.sensitivityCode = 10;
            capture.exposureTime = mode % 2 != 0 ? 8.0 : 32.0;
        }
        r = ScanMap(b, rows, width, height, mode - 2);
        b->darkPresent = 1;
        return r;
    }
    const int capture = mode - 9;
    b->seamCodes[capture] = shotInfo != nullptr ? shotInfo->sensitivityCode : 10;
    r = ScanSeams(b, rows, width, height, capture);
    b->seamPresent = 1;
    return r;
}
