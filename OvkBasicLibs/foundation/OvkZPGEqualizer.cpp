/*
 * Changes the hue, saturation and value of pixels through tables of 256-byte curves. Settings come
 * from a text file or through the three setters and go to Configure, which merges them into the
 * curves already there and rebuilds those that changed. The pixel passes convert to HSV, blend
 * neighbouring curves in MapHsv and convert back. Configure clears an identity flag once a curve
 * in that table has an effect, and the pixel passes use the flags to skip work.
 */
#include "OvkZPGEqualizer.h"

#include "OvkZColorModel.h"

#include <errno.h>
#include <math.h>
#include <new>
#include <share.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkzpg_equalizer {

// Exponents here come out of pow and divisions, so a tiny band around 1 counts as neutral instead
// of an exact match.
bool IsOne(double exponent)
{
    return exponent >= 1.0 - 1e-10 && exponent <= 1.0 + 1e-10;
}

// Truncation toward zero into a byte; values outside (and NaN, which a
// hostile configuration can produce) saturate instead of wrapping.
unsigned char ToByte(double y)
{
    // Written as a negation because NaN fails every ordered comparison and so lands here too.
    if (!(y > 0.0))
        return 0;
    if (y >= 255.0)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(y));
}

// When both exponents lie on one side of 1 the stronger one wins; across 1
// the new one wins.
double Combine(double current, double next)
{
    // An exponent of exactly 1 belongs to both sides, so it never undoes an earlier setting: 0.8
    // then 0.5 gives 0.5, 0.5 then 1.0 stays 0.5, but 0.5 then 1.5 gives 1.5.
    if (current <= 1.0 && next <= 1.0)
        return current < next ? current : next;
    if (current >= 1.0 && next >= 1.0)
        return current > next ? current : next;
    return next;
}

// The eight numbers of a table line: "%d %d %lf %lf %lf %lf %d %d". Integers
// that do not fit an int make the line bad.
bool ParseTableLine(const char* line, int ints[4], double reals[4])
{
    const char* p = line;
    auto nextInt = [&p](int* out) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old ERANGE would fail a good
        // number.
        errno = 0;
        long v = strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L)
            return false;
        *out = static_cast<int>(v);
        p = end;
        return true;
    };
    auto nextReal = [&p](double* out) {
        char* end = nullptr;
        double v = strtod(p, &end);
        if (end == p)
            return false;
        *out = v;
        p = end;
        return true;
    };
    // The order is that of the file: two rows, four exponents, two splits. Evaluation stops at the
    // first bad number, and text after the eighth is ignored.
    return nextInt(&ints[0]) && nextInt(&ints[1]) && nextReal(&reals[0]) && nextReal(&reals[1]) &&
           nextReal(&reals[2]) && nextReal(&reals[3]) && nextInt(&ints[2]) && nextInt(&ints[3]);
}

}  // namespace ovkzpg_equalizer
}  // namespace

// ---------------------------------------------------------------- one curve

void OvkZPGCurve::Build(double g, double k, unsigned char n)
{
    using namespace ovkzpg_equalizer;
    const bool gOne = IsOne(g);
    const bool kOne = IsOne(k);
    if (gOne && kOne) {
        Free();
        return;
    }
    if (table == nullptr) {
        table = new (std::nothrow) unsigned char[256];
        if (table == nullptr)
            return;  // stays the identity
    }
    const double inv255 = 1.0 / 255;
    table[0] = 0;
    table[255] = 255;
    bool changes = false;
    // The ends stay fixed at 0 and 255. The range also keeps both divisors below from being zero:
    // x < n needs n > 0, and with n = 255 every x takes the first branch.
    for (int x = 1; x <= 254; ++x) {
        double y = x;
        if (!kOne) {
            // The contrast exponent bends each side of the split separately, measured from the
            // split. With n = 128 and k = 2, x = 64 gives 128 - 128 * 0.25 = 96.
            if (x < n)
                y = n - n * pow(static_cast<double>(n - x) / n, k);
            else if (x == n && !gOne)
                y = n;
            else
                y = n + (255 - n) * pow(static_cast<double>(x - n) / (255 - n), k);
        }
        // Gamma works on the contrast result, scaled to 0..1. With g = 0.5 and no contrast, 64
        // becomes 127.75 and is cut to 127.
        table[x] = gOne ? ToByte(y) : ToByte(255 * pow(y * inv255, g));
        changes = changes || table[x] != x;
    }
    // Exponents near 1 can round back to the input everywhere. Such a table is dropped, since
    // Configure takes a null table as the identity.
    if (!changes)
        Free();
}

// ---------------------------------------------------------------- rows

struct OvkZPGEqualizer::RowSetting {
    // The rows are inclusive. Names ending in 0 hold the setting at level 0, those ending in 15
    // the one at level 15; levels between are interpolated.
    int first, last;
    double gamma0, gamma15, contrast0, contrast15;
    int split0, split15;
    unsigned short strength;
};

// Merges one setting into a table stored row by row, kLevels curves to a row. The range check
// comes before the strength test, so a bad row is an error even at strength 0.
OvkZResult OvkZPGEqualizer::Configure(OvkZPGCurve* curves, int rows, bool* identityFlag, const RowSetting& s)
{
    using namespace ovkzpg_equalizer;
    // Rows come from configuration files: never used as an index unchecked.
    if (s.first < 0 || s.first >= rows || s.last < 0 || s.last >= rows)
        return kOvkErrBadArgument;
    if (s.strength == 0 || s.first > s.last)
        return kOvkOk;
    // Strength acts as an exponent on the exponents: 255 applies them as given, and smaller values
    // pull them toward 1.
    const double power = s.strength * (1.0 / 255);
    const double inv15 = 1.0 / 15;
    for (int row = s.first; row <= s.last; ++row) {
        for (int c = 0; c < kLevels; ++c) {
            OvkZPGCurve& curve = curves[row * kLevels + c];
            const double g = pow(((15 - c) * s.gamma0 + c * s.gamma15) * inv15, power);
            const double k = pow(((15 - c) * s.contrast0 + c * s.contrast15) * inv15, power);
            // Computed in 64 bits because the splits may be any int from the file. Splits 64 and
            // 128 at level 5 give (640 + 640) / 15 = 85.
            const long long splitAt = ((15LL - c) * s.split0 + static_cast<long long>(c) * s.split15) / 15;
            const unsigned char split = static_cast<unsigned char>(splitAt);

            const double newGamma = Combine(curve.gamma, g);
            const double newContrast = Combine(curve.contrast, k);
            const unsigned char newSplit = split < curve.split ? split : curve.split;
            // Rebuilding costs up to 254 rounds of pow, so it is done only when the merge changed
            // something.
            if (newGamma != curve.gamma || newContrast != curve.contrast || newSplit != curve.split) {
                curve.gamma = newGamma;
                curve.contrast = newContrast;
                curve.split = newSplit;
                if (IsOne(newGamma) && IsOne(newContrast)) {
                    curve.Free();
                    curve.identity = true;
                } else {
                    curve.Build(newGamma, newContrast, newSplit);
                    curve.identity = curve.table == nullptr;
                }
            }
            // The flag is only ever cleared here, never set again, even if later settings bring
            // the curves back to neutral.
            if (!curve.identity)
                *identityFlag = false;
        }
    }
    return kOvkOk;
}

// Hue rows are saturation levels and the columns value levels, as MapHsv indexes them.
OvkZResult OvkZPGEqualizer::SetHueCurves(int firstRow, int lastRow, double gamma0, double gamma15, double contrast0,
                                         double contrast15, int split0, int split15, unsigned short strength)
{
    RowSetting s = {firstRow, lastRow, gamma0, gamma15, contrast0, contrast15, split0, split15, strength};
    return Configure(&hue[0][0], kHueRows, &hueIdentity, s);
}

// Rows are hue sectors here, and the columns are value levels.
OvkZResult OvkZPGEqualizer::SetSaturationCurves(int firstRow, int lastRow, double gamma0, double gamma15,
                                                double contrast0, double contrast15, int split0, int split15,
                                                unsigned short strength)
{
    RowSetting s = {firstRow, lastRow, gamma0, gamma15, contrast0, contrast15, split0, split15, strength};
    return Configure(&saturation.curves[0][0], kSectors, &saturationIdentity, s);
}

// Rows are hue sectors again, but the columns are saturation levels.
OvkZResult OvkZPGEqualizer::SetValueCurves(int firstRow, int lastRow, double gamma0, double gamma15, double contrast0,
                                           double contrast15, int split0, int split15, unsigned short strength)
{
    RowSetting s = {firstRow, lastRow, gamma0, gamma15, contrast0, contrast15, split0, split15, strength};
    return Configure(&value.curves[0][0], kSectors, &valueIdentity, s);
}

// ---------------------------------------------------------------- configuration file

OvkZResult OvkZPGEqualizer::ReadConfiguration(const char* path, unsigned short strength)
{
    // Strength 0 would change nothing, so the file is not even opened and a missing one is no
    // error.
    if (strength == 0)
        return kOvkOk;
    FILE* file = path != nullptr ? _fsopen(path, "r", _SH_DENYWR) : nullptr;
    if (file == nullptr)
        return kOvkErrNoStream;
    enum { kNone, kHue, kSaturation, kValue } table = kNone;
    OvkZResult result = kOvkOk;
    char line[512];
    while (fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == ';' || line[0] == '\n')
            continue;
        // Outside a table everything but a table header is ignored.
        if (table == kNone) {
            if (_strnicmp(line, "[HTBL]", 6) == 0)
                table = kHue;
            else if (_strnicmp(line, "[STBL]", 6) == 0)
                table = kSaturation;
            else if (_strnicmp(line, "[VTBL]", 6) == 0)
                table = kValue;
            continue;
        }
        // Only this line closes a table; another header before it is parsed as numbers and counts
        // as a bad line.
        if (_strnicmp(line, "[END]", 5) == 0) {
            table = kNone;
            continue;
        }
        int n[4];
        double e[4];
        if (!ovkzpg_equalizer::ParseTableLine(line, n, e)) {
            // A bad line is remembered but does not stop the reading: good lines before and after
            // it stay applied although the call reports an error.
            result = kOvkErrEqualizerBadLine;
            continue;
        }
        OvkZResult r;
        if (table == kHue)
            r = SetHueCurves(n[0], n[1], e[0], e[1], e[2], e[3], n[2], n[3], strength);
        else if (table == kSaturation)
            r = SetSaturationCurves(n[0], n[1], e[0], e[1], e[2], e[3], n[2], n[3], strength);
        else
            r = SetValueCurves(n[0], n[1], e[0], e[1], e[2], e[3], n[2], n[3], strength);
        if (r != kOvkOk)
            result = kOvkErrEqualizerBadLine;
    }
    fclose(file);
    return result;
}

// ---------------------------------------------------------------- pixels

void OvkZPGEqualizer::MapHsv(unsigned char* h8, unsigned char* s8, unsigned char* v8, bool withHue) const
{
    // Copies of the inputs, so that each table is looked up with the original values and not with
    // a result just stored by another.
    const int H = *h8, S = *s8, V = *v8;
    // The high bits pick a curve and the low bits the weight of the next one. S = 100 gives i = 6
    // and ws = 64, so level 6 weighs 191 and level 7 weighs 64.
    const int i = S >> 4, ws = (S & 15) * 16;
    const int j = V >> 4, wv = (V & 15) * 16;
    const int h = H >> 3, wh = (H & 7) * 32;
    if (withHue && !hueIdentity) {
        // From 240 up the level is already 15, so the neighbour is the level itself.
        const int i1 = S < 240 ? i + 1 : i;
        const int j1 = V < 240 ? j + 1 : j;
        const unsigned char x = static_cast<unsigned char>(H);
        const int upper = hue[i][j1].Apply(x) * (255 - ws) + hue[i1][j1].Apply(x) * ws;
        const int lower = hue[i][j].Apply(x) * (255 - ws) + hue[i1][j].Apply(x) * ws;
        *h8 = static_cast<unsigned char>((upper * wv + lower * (255 - wv)) / 65025);
    }
    if (!saturationIdentity)
        *s8 = static_cast<unsigned char>(saturation.Blend(static_cast<unsigned char>(S), h, wh, j, wv));
    if (!valueIdentity)
        *v8 = static_cast<unsigned char>(value.Blend(static_cast<unsigned char>(V), h, wh, i, ws));
}

void OvkZPGEqualizer::ApplyOne(unsigned char* px, bool withHue) const
{
    unsigned char H, S, V;
    OvkRgbToHsv(px[0], px[1], px[2], &H, &S, &V);
    unsigned char H2 = H, S2 = S, V2 = V;
    MapHsv(&H2, &S2, &V2, withHue);
    // An unchanged pixel is not written back, which keeps its exact bytes from the rounding of a
    // trip through HSV.
    if (H2 != H || S2 != S || V2 != V)
        OvkHsvToRgb(H2, S2, V2, &px[0], &px[1], &px[2]);
}

OvkZResult OvkZPGEqualizer::ApplyToPixels(unsigned char* pixels, int count, const unsigned char* mask)
{
    if (pixels == nullptr || count <= 0 || (hueIdentity && saturationIdentity && valueIdentity))
        return kOvkOk;
    // Without hue curves the cheaper pass does the work, in bulk when there is no mask.
    if (hueIdentity)
        return ApplySaturationValue(pixels, count, mask);
    for (int p = 0; p < count; ++p) {
        // The mask has four bytes per pixel like the image, and only the first of them is tested.
        if (mask != nullptr && mask[4 * p] == 0)
            continue;
        ApplyOne(pixels + 4 * p, true);
    }
    return kOvkOk;
}

OvkZResult OvkZPGEqualizer::ApplySaturationValue(unsigned char* pixels, int count, const unsigned char* mask)
{
    if (pixels == nullptr || count <= 0 || (saturationIdentity && valueIdentity))
        return kOvkOk;
    // With a mask the pixels go one by one, so that those masked out are never converted.
    if (mask != nullptr) {
        for (int p = 0; p < count; ++p)
            if (mask[4 * p] != 0)
                ApplyOne(pixels + 4 * p, false);
        return kOvkOk;
    }
    // The whole run to hue, saturation and value and back in bulk.
    (void)OvkRgbToHsv8(pixels, pixels, count, 4);
    // Between the two bulk conversions the first three bytes of each pixel hold hue, saturation
    // and value in place of the colors.
    for (int p = 0; p < count; ++p) {
        unsigned char* px = pixels + 4 * p;
        MapHsv(&px[0], &px[1], &px[2], false);
    }
    (void)OvkHsvToRgb8(pixels, pixels, count, 4);
    return kOvkOk;
}
