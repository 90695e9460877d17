/*
 * Fills one 16-bit lookup table per channel with a power curve scaled by that channel's white
 * level. Forward and inverse set-ups write the same table, so the last call decides which
 * direction it holds. The Init forms pass fixed values to them.
 */
#include "OvkFGamma.h"

#include <math.h>

void OvkFGamma12to12::Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                          int whiteBlue, bool limit)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    const int* white = whites.level;
    const int smallest = whites.smallest;
    for (int c = 0; c < 3; ++c) {
        // Dividing by the channel's own white lowers the channels with higher whites: whites 200,
        // 255, 255 give scales 4087, 3205.5, 3205.5.
        const double scale = smallest * 4087.0 / white[c];
        for (int i = 0; i < kSize; ++i) {
            int v = OvkFGammaMath::Round(pow(i / 4087.0, gamma[c]) * scale, 65535);
            if (limit) {
                // Near black at least a sixteenth of the input, near white at
                // most the top less a sixteenth of the distance to it.
                const int bottom = OvkFGammaMath::Round(i / 16.0, 65535);
                if (v < bottom)
                    v = bottom;
                const int top = OvkFGammaMath::Round(scale - (4087 - i) / 16.0, 65535);
                // Tested last, so the upper limit wins where the two cross: at scale 16 and input
                // 4087, 16 is raised to 255, then cut back to 16.
                if (v > top)
                    v = top;
            }
            m_table[c][i] = static_cast<uint16_t>(v);
        }
    }
}

void OvkFGamma12to12::Init()
{
    // Equal whites make the scale 4087, so input 2000 gives 1129.
    Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}

void OvkFGamma12to12::SetInverse(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen,
                                 int whiteBlue)
{
    const double gamma[3] = {gammaRed, gammaGreen, gammaBlue};
    const OvkFGammaMath::Whites whites(whiteRed, whiteGreen, whiteBlue);
    const int* white = whites.level;
    const int largest = whites.largest;
    for (int c = 0; c < 3; ++c) {
        // Relative to the largest white, so no scale exceeds 4087.
        const double scale = white[c] * 4087.0 / largest;
        for (int i = 0; i < kSize; ++i)
            m_table[c][i] = static_cast<uint16_t>(OvkFGammaMath::Round(pow(i / 4087.0, 1.0 / gamma[c]) * scale, 65535));
    }
}

void OvkFGamma12to12::InitInverse()
{
    Init();
    SetInverse(1.8, 1.8, 1.8, 255, 255, 255);
}
