#include "OvkFGamma.h"

#include <math.h>

int OvkFGammaMath::Round(double v, int top)
{
    v += 0.5;
    if (!(v > 0.0))
        return 0;
    if (v >= top)
        return top;
    return static_cast<int>(v);
}

int OvkFGammaMath::WhiteLevel(int white)
{
    return white < 1 ? 1 : white > 255 ? 255 : white;
}

OvkFGammaMath::Whites::Whites(int white0, int white1, int white2)
    : level{WhiteLevel(white0), WhiteLevel(white1), WhiteLevel(white2)}
{
    smallest = largest = level[0];
    for (int c = 1; c < 3; ++c) {
        smallest = level[c] < smallest ? level[c] : smallest;
        largest = level[c] > largest ? level[c] : largest;
    }
}

void OvkFGamma8to12::Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                         int whiteBlue, bool limit)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    const int* white = whites.level;
    const int smallest = whites.smallest;
    const double m = smallest * 4087.0;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            int v = OvkFGammaMath::Round(pow(i / 255.0, gamma[c]) * m / white[c], 65535);
            if (limit) {
                if (v < i)
                    v = i;
                int top = OvkFGammaMath::Round(m / white[c] - (255 - i), 65535);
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
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    const int* white = whites.level;
    const int largest = whites.largest;
    for (int c = 0; c < 3; ++c) {
        const double scale = 255.0 * white[c] / largest;
        for (int i = 0; i < kSize; ++i) {
            int v = OvkFGammaMath::Round(pow(i / 4087.0, 1.0 / gamma[c]) * scale, 255);
            if (limit) {
                if (i < 256 && v > i)
                    v = i;
                const int bottom = OvkFGammaMath::Round(scale - (4087 - i), 255);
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
