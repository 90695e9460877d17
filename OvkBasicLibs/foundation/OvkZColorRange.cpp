// The colour-range weights and the knee curves of the colour-range path of
// layer blending (OvkZLookUpTableSet::BlendPixel with bit 11), also read by
// the effect filters.
#include "OvkZLookUpTable.h"

#include <math.h>
#include <string.h>

namespace {
namespace ovkz_color_range {

const int kHueCells = 32;    // 8 levels of the 8-bit hue each
const int kSatCells = 16;    // 16 levels each
const int kValueCells = 16;  // 16 levels each
const int kTableBytes = kValueCells * kSatCells * kHueCells;

int Index(int valueCell, int satCell, int hueCell)
{
    return (valueCell * kSatCells + satCell) * kHueCells + hueCell;
}

// The tables weight warm hues (red to orange, skin) at moderate saturation
// and mid to high brightness. Each is a product of a hue profile, a
// saturation profile and a value profile, rounded to a byte; the profiles are
// exactly 1.0 at value cell 8 and saturation cell 5, where the hue profile
// stands in the table as it is written here.
//
// First table: a firm selection. Full weight on hue cells 0..2 (hue 0..23,
// red to orange), falling off over four cells on either side (the magenta
// side mirrors the orange side about cell 1); none for greys, and none for
// the two darkest value cells.
const unsigned char kFirstHueByDistance[8] = {255, 255, 146, 53, 11, 1, 0, 0};
const double kFirstSaturation[kSatCells] = {0.0,  0.45, 0.8, 1.0, 1.0, 1.0, 1.0, 1.0,
                                            0.95, 0.88, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3};
const double kFirstValue[kValueCells] = {0.0, 0.0, 0.3, 0.6, 0.85, 1.0, 1.0, 1.0,
                                         1.0, 1.0, 1.0, 1.0, 1.0,  1.0, 1.0, 1.0};

// Second table: a smooth weight. Chromatic colours use a profile peaking on
// hue cell 1 (orange-red), wider than the first table's; greys, whose hue
// means little, use a nearly flat profile that only leans toward the warm
// side. Saturation cells 0..5 blend from the grey profile to the chromatic
// one; above cell 5 the weight eases off; dark values get less weight.
const unsigned char kSecondHueWarm[kHueCells] = {231, 255, 240, 189, 125, 69, 32, 13, 5, 2, 1, 0,  0,  0,  0,   0,
                                                 0,   0,   0,   0,   0,   0,  0,  0,  1, 2, 5, 13, 32, 69, 125, 189};
const unsigned char kSecondHueGreyHalf[18] = {66, 67, 67, 66, 65, 63, 61, 59, 57, 55, 53, 51, 50, 49, 48, 47, 47, 46};
const double kSecondValue[kValueCells] = {0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0, 1.0,
                                          1.0,  1.0, 1.0,  1.0, 1.0,  1.0, 1.0, 1.0};

double SecondSaturation(int satCell)
{
    return satCell <= 5 ? 1.0 : 1.0 - 0.06 * (satCell - 5);
}

// The grey profile is symmetric about hue cell 1.5.
int SecondHueGrey(int hueCell)
{
    int mirrored = hueCell <= 17 ? hueCell : (3 - hueCell + kHueCells) % kHueCells;
    return kSecondHueGreyHalf[mirrored];
}

int FirstHue(int hueCell)
{
    int distance = hueCell - 1;
    if (distance < 0)
        distance = -distance;
    if (distance > kHueCells / 2)
        distance = kHueCells - distance;
    return distance < 8 ? kFirstHueByDistance[distance] : 0;
}

unsigned char ToByte(double x)
{
    double r = floor(x + 0.5);
    return static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

struct ColorRangeTables {
    unsigned char first[kTableBytes];
    unsigned char second[kTableBytes];

    ColorRangeTables()
    {
        for (int v = 0; v < kValueCells; ++v)
            for (int s = 0; s < kSatCells; ++s)
                for (int h = 0; h < kHueCells; ++h) {
                    first[Index(v, s, h)] = ToByte(FirstHue(h) * kFirstSaturation[s] * kFirstValue[v]);
                    double w = s >= 5 ? 1.0 : s / 5.0;
                    double hue = (1.0 - w) * SecondHueGrey(h) + w * kSecondHueWarm[h];
                    second[Index(v, s, h)] = ToByte(hue * SecondSaturation(s) * kSecondValue[v]);
                }
    }
};

// Filled at load by the instance below; the function-local static is a
// guarded one-time initialisation for callers that run before it.
const ColorRangeTables& Tables()
{
    static const ColorRangeTables tables;
    return tables;
}

[[maybe_unused]] const ColorRangeTables& g_loadTimeFill = Tables();

int Clamp255(int x)
{
    return x < 0 ? 0 : (x > 255 ? 255 : x);
}

}  // namespace ovkz_color_range
}  // namespace

const unsigned char* OvkColorRangeTable(int table)
{
    using namespace ovkz_color_range;
    if (table == 0)
        return Tables().first;
    if (table == 1)
        return Tables().second;
    return nullptr;
}

void OvkColorRangeLookup(int hue, int saturation, int value, unsigned char* first, unsigned char* second)
{
    using namespace ovkz_color_range;
    hue &= 0xFF;
    saturation &= 0xFF;
    value &= 0xFF;
    // Cells and their upper neighbours; the top cells do not wrap (hue 248
    // and up stays in cell 31 rather than blending toward cell 0).
    int h0 = (hue / 8) % kHueCells, h1 = hue >= 248 ? 31 : h0 + 1;
    int s0 = saturation / 16, s1 = saturation >= 240 ? 15 : s0 + 1;
    int v0 = value / 16, v1 = value >= 240 ? 15 : v0 + 1;
    int fh = hue % 8, fs = saturation % 16, fv = value % 16;
    const int hc[2] = {h0, h1}, sc[2] = {s0, s1}, vc[2] = {v0, v1};
    const int hw[2] = {8 - fh, fh}, sw[2] = {16 - fs, fs}, vw[2] = {16 - fv, fv};

    const ColorRangeTables& t = Tables();
    int sumFirst = 0, sumSecond = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                int weight = vw[i] * sw[j] * hw[k];
                int at = Index(vc[i], sc[j], hc[k]);
                sumFirst += t.first[at] * weight;
                sumSecond += t.second[at] * weight;
            }
    if (first)
        *first = static_cast<unsigned char>(sumFirst / 2048);
    if (second)
        *second = static_cast<unsigned char>(sumSecond / 2048);
}

void OvkBuildKneeCurveEx(int32_t* curve, int knee, int p, int shift)
{
    using namespace ovkz_color_range;
    int k = Clamp255(knee + shift);
    double e = 1.0 + 0.02 * p;
    for (int i = 0; i < k; ++i)
        curve[i] = Clamp255(shift + static_cast<int>(k * pow(static_cast<double>(i) / k, e)));
    int n = 255 - k;
    for (int j = 0; j < n; ++j)
        curve[255 - j] = Clamp255(shift - static_cast<int>(n * pow(static_cast<double>(j) / n, e)) + 255);
    curve[k] = Clamp255(shift + k);
}

void OvkBuildKneeCurve(int32_t* curve, int knee, int a)
{
    OvkBuildKneeCurveEx(curve, knee, a, a);
}
