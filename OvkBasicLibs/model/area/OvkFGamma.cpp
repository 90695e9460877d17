#include "OvkFGamma.h"

#include <math.h>

namespace {

// round(v) = v + 0.5 truncated, held inside 0 .. top (a NaN gives 0): a
// gamma of 0 or below may push a power to infinity.
int RoundIn(double v, int top)
{
    v += 0.5;
    if (!(v > 0.0))
        return 0;
    if (v >= top)
        return top;
    return static_cast<int>(v);
}

int WhiteLevel(int white)
{
    return white < 1 ? 1 : white > 255 ? 255 : white;
}

}  // namespace

void OvkFGamma8to12::Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                         int whiteBlue, bool limit)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const int white[3] = {WhiteLevel(whiteRed), WhiteLevel(whiteGreen), WhiteLevel(whiteBlue)};
    int smallest = white[0];
    for (int c = 1; c < 3; ++c)
        smallest = white[c] < smallest ? white[c] : smallest;
    const double m = smallest * 4087.0;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            int v = RoundIn(pow(i / 255.0, gamma[c]) * m / white[c], 65535);
            if (limit) {
                if (v < i)
                    v = i;
                int top = RoundIn(m / white[c] - (255 - i), 65535);
                if (v > top)
                    v = top;
            }
            m_table[c][i] = static_cast<uint16_t>(v);
        }
    }
}

void OvkFGamma8to12::Init()
{
    Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}

void OvkFGamma12to8::Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                         int whiteBlue, bool limit)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const int white[3] = {WhiteLevel(whiteRed), WhiteLevel(whiteGreen), WhiteLevel(whiteBlue)};
    int largest = white[0];
    for (int c = 1; c < 3; ++c)
        largest = white[c] > largest ? white[c] : largest;
    for (int c = 0; c < 3; ++c) {
        const double scale = 255.0 * white[c] / largest;
        for (int i = 0; i < kSize; ++i) {
            int v = RoundIn(pow(i / 4087.0, 1.0 / gamma[c]) * scale, 255);
            if (limit) {
                if (i < 256 && v > i)
                    v = i;
                const int bottom = RoundIn(scale - (4087 - i), 255);
                if (v < bottom)
                    v = bottom;
            }
            m_table[c][i] = static_cast<uint8_t>(v);
        }
    }
}

void OvkFGamma12to8::Init()
{
    Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}
