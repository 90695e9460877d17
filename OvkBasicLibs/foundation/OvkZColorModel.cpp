/*
 * Converts pixels between RGB and HSV in 8 and 16 bits per channel with integer arithmetic, and
 * turns rows grey in place. PickCase sorts a pixel into one of six hue sectors, and the sector
 * limits of the HSV to RGB functions match the hues those cases produce. The encoders round down
 * and the 16-bit decoder rounds up, so that small losses tend to cancel. The row functions for HSV
 * call the pixel functions, and the grey ones share SetGrey with a different formula each.
 */
#include "OvkZColorModel.h"

#include "OvkZToneTables.h"

namespace {
namespace ovkz_color_model {

// The six hue cases of both RGB to HSV forms are chosen by the same three
// strict comparisons; Case names the largest and the smallest channel.
enum HueCase {
    kAllEqual,
    kRedMaxBlueMin,    // only B < R
    kGreenMaxRedMin,   // only R < G
    kGreenMaxBlueMin,  // B < R and R < G
    kBlueMaxGreenMin,  // only G < B
    kRedMaxGreenMin,   // G < B and B < R
    kBlueMaxRedMin,    // G < B and R < G
};

HueCase PickCase(unsigned b, unsigned g, unsigned r)
{
    // The three tests run in a circle, so they can't all be true. Ties make a test false: with B =
    // 5, G = 9, R = 9 only B < R holds, which gives kRedMaxBlueMin. The divisor, largest minus
    // smallest, is therefore above zero in every case but kAllEqual.
    bool gb = g < b, br = b < r, rg = r < g;
    if (gb) {
        if (br)
            return kRedMaxGreenMin;
        if (rg)
            return kBlueMaxRedMin;
        return kBlueMaxGreenMin;
    }
    if (br)
        return rg ? kGreenMaxBlueMin : kRedMaxBlueMin;
    if (rg)
        return kGreenMaxRedMin;
    return kAllEqual;
}

unsigned char* SampleAt(unsigned char* row, int i, int step)
{
    return row + static_cast<long long>(i) * step;
}

unsigned short* SampleAt(unsigned short* row, int i, int step)
{
    // The step counts bytes for 16-bit samples too, so the pointer has to move as a byte pointer.
    // Widening to long long keeps i * step from overflowing int.
    return reinterpret_cast<unsigned short*>(reinterpret_cast<unsigned char*>(row) + static_cast<long long>(i) * step);
}

// Sets the three channels of count samples, step bytes apart, to grey(sample).
template <class T, class Grey> OvkZResult SetGrey(T* row, int count, int step, Grey grey)
{
    for (int i = 0; i < count; ++i) {
        T* p = SampleAt(row, i, step);
        // The grey value is taken before the first write, because the formula reads the same three
        // channels that are overwritten next. A fourth channel stays untouched.
        const T value = grey(p);
        p[0] = p[1] = p[2] = value;
    }
    return kOvkOk;
}

template <class T> T Average(const T* p)
{
    // The 0u makes the sum unsigned. Three 16-bit samples add up to 196605 at most, so it can't
    // overflow.
    return static_cast<T>((p[0] + p[1] + p[2] + 0u) / 3u);
}

template <class T> T Maximum(const T* p)
{
    T grey = p[0];
    if (p[1] > grey)
        grey = p[1];
    if (p[2] > grey)
        grey = p[2];
    return grey;
}

}  // namespace ovkz_color_model
}  // namespace

void OvkHsvToRgb16(unsigned short hue, unsigned short saturation, unsigned short value, unsigned short* blue,
                   unsigned short* green, unsigned short* red)
{
    unsigned h = hue, v = value;
    // Without saturation the hue has no meaning and is ignored.
    if (saturation == 0) {
        *blue = *green = *red = value;
        return;
    }
    // s * v + 65534 stays below 2^32 for 16-bit inputs.
    unsigned c = (static_cast<unsigned>(saturation) * v + 65534u) / 65535u;
    // c is the spread between the largest and smallest channel, rounded up to make good the
    // rounding down in OvkRgbToHsv16. B, G, R = 100, 200, 400 encodes as h 3641, s 49151, v 400;
    // here c is 300, m is 100, and green becomes 100 + 100 = 200 again.
    unsigned m = v - c;
    unsigned b, g, r;
    // Sectors alternate between widths of 10923 and 10922. The limits follow the encoder: yellow,
    // with G equal to R, encodes as 10923 and still belongs to this sector, while the next case
    // starts at 10924.
    if (h < 10924) {
        r = v;
        b = m;
        g = m + (h * c + 10922) / 10923;
    } else if (h < 21845) {
        g = v;
        b = m;
        r = m + ((21845 - h) * c + 10921) / 10922;
    } else if (h < 32769) {
        g = v;
        r = m;
        b = m + ((h - 21845) * c + 10922) / 10923;
    } else if (h < 43690) {
        b = v;
        r = m;
        g = m + ((43690 - h) * c + 10921) / 10922;
    } else if (h < 54614) {
        b = v;
        g = m;
        r = m + ((h - 43690) * c + 10922) / 10923;
    } else {
        r = v;
        g = m;
        b = m + ((65535 - h) * c + 10921) / 10922;
    }
    *blue = static_cast<unsigned short>(b);
    *green = static_cast<unsigned short>(g);
    *red = static_cast<unsigned short>(r);
}

void OvkRgbToHsv16(unsigned short blue, unsigned short green, unsigned short red, unsigned short* hue,
                   unsigned short* saturation, unsigned short* value)
{
    using namespace ovkz_color_model;
    unsigned b = blue, g = green, r = red;
    // These values stand for a grey pixel, where the switch changes nothing. Black also lands
    // there, so no case divides by a zero maximum.
    unsigned h = 0, s = 0, v = r;
    switch (PickCase(b, g, r)) {
    case kRedMaxBlueMin:
        // The products fit in 32 unsigned bits: even 65535 * 65535, the largest for the
        // saturation, is 4294836225.
        h = 10923 * (g - b) / (r - b);
        s = 65535 * (r - b) / r;
        v = r;
        break;
    case kGreenMaxRedMin:
        h = 21845 + 10923 * (b - r) / (g - r);
        s = 65535 * (g - r) / g;
        v = g;
        break;
    case kGreenMaxBlueMin:
        // Here the hue counts down from pure green. R is strictly below G, so the quotient is at
        // most 10921 and the hue never falls below 10924, out of the red sector.
        h = 21845 - 10922 * (r - b) / (g - b);
        s = 65535 * (g - b) / g;
        v = g;
        break;
    case kBlueMaxGreenMin:
        h = 43690 + 10923 * (r - g) / (b - g);
        s = 65535 * (b - g) / b;
        v = b;
        break;
    case kRedMaxGreenMin:
        h = 65535 - 10922 * (b - g) / (r - g);
        s = 65535 * (r - g) / r;
        v = r;
        break;
    case kBlueMaxRedMin:
        h = 43690 - 10922 * (g - r) / (b - r);
        s = 65535 * (b - r) / b;
        v = b;
        break;
    case kAllEqual:
        break;
    }
    *hue = static_cast<unsigned short>(h);
    *saturation = static_cast<unsigned short>(s);
    *value = static_cast<unsigned short>(v);
}

void OvkHsvToRgb8Pixel(unsigned char hue, unsigned char saturation, unsigned char value, unsigned char* blue,
                       unsigned char* green, unsigned char* red)
{
    if (saturation == 0) {
        *blue = *green = *red = value;
        return;
    }
    // The tables must be filled before the look-ups below.
    OvkZBasicTables::Fill();
    unsigned h = hue, v = value;
    unsigned c = OvkZBasicTables::div255Up[OvkZBasicTables::product[saturation][value]];
    unsigned m = v - c;
    const unsigned short(*p)[256] = OvkZBasicTables::product;
    unsigned b, g, r;
    // Same scheme as the 16-bit form, scaled to sectors of 43 and 42 steps: red to yellow encodes
    // as 0 to 43, and the next sector starts at 44.
    if (h <= 43) {
        r = v;
        b = m;
        g = m + (p[h][c] + 42) / 43;
    } else if (h <= 84) {
        g = v;
        b = m;
        r = m + (p[85 - h][c] + 41) / 42;
    } else if (h <= 128) {
        g = v;
        r = m;
        b = m + (p[h - 85][c] + 42) / 43;
    } else if (h <= 169) {
        b = v;
        r = m;
        g = m + (p[170 - h][c] + 41) / 42;
    } else if (h <= 213) {
        b = v;
        g = m;
        r = m + (p[h - 170][c] + 42) / 43;
    } else {
        r = v;
        g = m;
        b = m + (p[255 - h][c] + 41) / 42;
    }
    *blue = static_cast<unsigned char>(b);
    *green = static_cast<unsigned char>(g);
    *red = static_cast<unsigned char>(r);
}

void OvkRgbToHsv8Pixel(unsigned char blue, unsigned char green, unsigned char red, unsigned char* hue,
                       unsigned char* saturation, unsigned char* value)
{
    using namespace ovkz_color_model;
    unsigned b = blue, g = green, r = red;
    // With lo equal to v the saturation comes out as 0, so a grey pixel needs no work in its case.
    // Black is caught by the v == 0 test further down.
    unsigned h = 0, v = r, lo = r;
    switch (PickCase(b, g, r)) {
    case kRedMaxBlueMin:
        h = 43 * (g - b) / (r - b);
        v = r;
        lo = b;
        break;
    case kGreenMaxRedMin:
        h = 85 + 43 * (b - r) / (g - r);
        v = g;
        lo = r;
        break;
    case kGreenMaxBlueMin:
        h = 85 - 42 * (r - b) / (g - b);
        v = g;
        lo = b;
        break;
    case kBlueMaxGreenMin:
        h = 170 + 43 * (r - g) / (b - g);
        v = b;
        lo = g;
        break;
    case kRedMaxGreenMin:
        h = 255 - 42 * (b - g) / (r - g);
        v = r;
        lo = g;
        break;
    case kBlueMaxRedMin:
        h = 170 - 42 * (g - r) / (b - r);
        v = b;
        lo = r;
        break;
    case kAllEqual:
        break;
    }
    *hue = static_cast<unsigned char>(h);  // modulo 256
    *saturation = static_cast<unsigned char>(v == 0 ? 0 : 255 * (v - lo) / v);
    *value = static_cast<unsigned char>(v);
}

OvkZResult OvkHsvToRgb8(const unsigned char* in, unsigned char* out, int count, int bytesPerPixel)
{
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return kOvkErrBadArgument;
    for (int i = 0; i < count; ++i, in += bytesPerPixel, out += bytesPerPixel) {
        // Read the whole pixel first: the output row may be the input row.
        unsigned char h = in[0], s = in[1], v = in[2];
        OvkHsvToRgb8Pixel(h, s, v, &out[0], &out[1], &out[2]);
        if (bytesPerPixel == 4)
            out[3] = in[3];
    }
    return kOvkOk;
}

OvkZResult OvkRgbToHsv8(const unsigned char* in, unsigned char* out, int count, int bytesPerPixel)
{
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return kOvkErrBadArgument;
    for (int i = 0; i < count; ++i, in += bytesPerPixel, out += bytesPerPixel) {
        unsigned char b = in[0], g = in[1], r = in[2];
        // The output order is hue, saturation, value. The channels were read into locals first, so
        // the row can be converted in place.
        OvkRgbToHsv8Pixel(b, g, r, &out[0], &out[1], &out[2]);
        if (bytesPerPixel == 4)
            out[3] = in[3];
    }
    return kOvkOk;
}

OvkZResult OvkGrayWeighted8(unsigned char* row, int count, int step)
{
    // Init has to come before the loop, which reads div10Up for each sample. The weights add up to
    // 10, so the index is at most 2550.
    OvkZToneTables::Init();
    return ovkz_color_model::SetGrey(
        row, count, step, [](const unsigned char* p) { return OvkZToneTables::div10Up[p[0] + 6 * p[1] + 3 * p[2]]; });
}

OvkZResult OvkGrayAverage8(unsigned char* row, int count, int step)
{
    using namespace ovkz_color_model;
    return SetGrey(row, count, step, Average<unsigned char>);
}

OvkZResult OvkGrayMaximum8(unsigned char* row, int count, int step)
{
    return ovkz_color_model::SetGrey(row, count, step, ovkz_color_model::Maximum<unsigned char>);
}

OvkZResult OvkGrayWeighted16(unsigned short* row, int count, int step)
{
    return ovkz_color_model::SetGrey(row, count, step, [](const unsigned short* p) {
        // Weights 1, 6 and 3 for blue, green and red, rounded down: 10, 20, 31 gives 223 / 10 =
        // 22.
        return static_cast<unsigned short>((p[0] + 6u * p[1] + 3u * p[2]) / 10u);
    });
}

OvkZResult OvkGrayAverage16(unsigned short* row, int count, int step)
{
    using namespace ovkz_color_model;
    return SetGrey(row, count, step, Average<unsigned short>);
}

OvkZResult OvkGrayMaximum16(unsigned short* row, int count, int step)
{
    return ovkz_color_model::SetGrey(row, count, step, ovkz_color_model::Maximum<unsigned short>);
}
