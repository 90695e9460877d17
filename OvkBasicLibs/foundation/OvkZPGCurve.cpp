/*
 * Frees a curve's table and blends neighbouring curves into one value; single-pixel color
 * conversions go straight on to the color model.
 */
#include "OvkZPGCurve.h"

#include "OvkZColorModel.h"

namespace {
namespace ovkzpg_curve {

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace ovkzpg_curve
}  // namespace

void OvkZPGCurve::Free()
{
    delete[] table;
    table = nullptr;
}

// Each weight pair sums to 255, hence the division by 255 * 255 = 65025. With ws = 0 only column i
// counts.
int OvkZPGCurveTable::Blend(unsigned char value, int h, int wh, int i, int ws) const
{
    using namespace ovkzpg_curve;
    // Rows wrap from the last to the first, which needs kRows to be a power of two; columns stop
    // at the last one.
    h &= kRows - 1;
    i = Clamp(i, 0, kColumns - 1);
    wh = Clamp(wh, 0, 255);
    ws = Clamp(ws, 0, 255);
    const int h1 = (h + 1) & (kRows - 1);
    const int i1 = i < kColumns - 1 ? i + 1 : i;
    const int upper = curves[h][i1].Apply(value) * (255 - wh) + curves[h1][i1].Apply(value) * wh;
    const int lower = curves[h][i].Apply(value) * (255 - wh) + curves[h1][i].Apply(value) * wh;
    return (upper * ws + lower * (255 - ws)) / 65025;
}

void OvkRgbToHsv(unsigned char blue, unsigned char green, unsigned char red, unsigned char* hue,
                 unsigned char* saturation, unsigned char* value)
{
    OvkRgbToHsv8Pixel(blue, green, red, hue, saturation, value);
}

void OvkHsvToRgb(unsigned char hue, unsigned char saturation, unsigned char value, unsigned char* blue,
                 unsigned char* green, unsigned char* red)
{
    OvkHsvToRgb8Pixel(hue, saturation, value, blue, green, red);
}
