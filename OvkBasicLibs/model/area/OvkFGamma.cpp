#include "OvkFGamma.h"

#include <math.h>
#include <stddef.h>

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

namespace ovk_gamma {

// One channel's power curve: entry i = round((i / input top)^exponent x
// scale / divisor). The divisor stands apart from the scale so that each
// table keeps its own order of rounding.
struct Curve {
    double exponent;
    double scale;
    double divisor;
};

// Fills the three channels' tables of every gamma table kind: channel c
// follows curve(c), each entry the rounded curve value held inside
// 0 .. outputTop, then handed to bound(curve, i, value), which answers the
// entry (the slope limits).
template <typename T, size_t N, typename Shape, typename Bound>
void FillCurves(T (&table)[3][N], double inputTop, int outputTop, Shape shape, Bound bound)
{
    for (int c = 0; c < 3; ++c) {
        const Curve curve = shape(c);
        for (size_t k = 0; k < N; ++k) {
            const int i = static_cast<int>(k);
            const double power = pow(i / inputTop, curve.exponent) * curve.scale / curve.divisor;
            table[c][k] = static_cast<T>(bound(curve, i, OvkFGammaMath::Round(power, outputTop)));
        }
    }
}

// v raised to at least low, then lowered to at most high (high wins where
// the two cross).
int Held(int v, int low, int high)
{
    v = v < low ? low : v;
    return v > high ? high : v;
}

// The bound of a table without limits.
int Unbounded(const Curve&, int, int v)
{
    return v;
}

}  // namespace ovk_gamma

void OvkFGamma8to12::Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                         int whiteBlue, bool limit)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    const double m = whites.smallest * 4087.0;
    ovk_gamma::FillCurves(
        m_table, 255.0, 65535,
        [&](int c) {
            return ovk_gamma::Curve{gamma[c], m, static_cast<double>(whites.level[c])};
        },
        [&](const ovk_gamma::Curve& curve, int i, int v) {
            return limit ? ovk_gamma::Held(v, i, OvkFGammaMath::Round(m / curve.divisor - (255 - i), 65535)) : v;
        });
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
    ovk_gamma::FillCurves(
        m_table, 4087.0, 255,
        [&](int c) {
            return ovk_gamma::Curve{1.0 / gamma[c], 255.0 * whites.level[c] / whites.largest, 1.0};
        },
        [&](const ovk_gamma::Curve& curve, int i, int v) {
            if (!limit)
                return v;
            if (i < 256 && v > i)
                v = i;
            const int bottom = OvkFGammaMath::Round(curve.scale - (4087 - i), 255);
            return v < bottom ? bottom : v;
        });
}

void OvkFGamma12to8::Init()
{
    Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}

void OvkFGamma12to12::Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                          int whiteBlue, bool limit)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    ovk_gamma::FillCurves(
        m_table, 4087.0, 65535,
        [&](int c) {
            return ovk_gamma::Curve{gamma[c], whites.smallest * 4087.0 / whites.level[c], 1.0};
        },
        [&](const ovk_gamma::Curve& curve, int i, int v) {
            // Near black at least a sixteenth of the input, near white at
            // most the top less a sixteenth of the distance to it.
            return limit ? ovk_gamma::Held(v, OvkFGammaMath::Round(i / 16.0, 65535),
                                           OvkFGammaMath::Round(curve.scale - (4087 - i) / 16.0, 65535))
                         : v;
        });
}

void OvkFGamma12to12::Init()
{
    Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}

void OvkFGamma12to12::SetInverse(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                                 int whiteBlue)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    ovk_gamma::FillCurves(
        m_table, 4087.0, 65535,
        [&](int c) {
            return ovk_gamma::Curve{1.0 / gamma[c], whites.level[c] * 4087.0 / whites.largest, 1.0};
        },
        ovk_gamma::Unbounded);
}

void OvkFGamma12to12::InitInverse()
{
    Init();
    SetInverse(1.8, 1.8, 1.8, 255, 255, 255);
}
