#ifndef OVKFGAMMA_H
#define OVKFGAMMA_H
// Gamma tables between 8-bit gamma-encoded samples and the library's 12-bit
// linear samples (0 .. 4087), one table per colour channel in the order red,
// green, blue. Built once by Set or Init and then only read, so any number
// of threads may read a table at once.
#include <stdint.h>

// Rounding and white levels shared by the tables' fills.
namespace OvkFGammaMath {
// v + 0.5 truncated, held inside 0 .. top (a NaN gives 0): a gamma of 0 or
// below may push a power to infinity.
int Round(double v, int top);
// A white level held inside 1 .. 255 (a 0 would divide by zero).
int WhiteLevel(int white);
// Three white levels held so, with the smallest and the largest.
struct Whites {
    Whites(int white0, int white1, int white2);
    int level[3];
    int smallest;
    int largest;
};
}  // namespace OvkFGammaMath

// 8-bit encoded to 12-bit linear: three tables of 256 entries.
class OvkFGamma8to12 {
public:
    OvkFGamma8to12() { Init(); }

    // entry = round((i / 255)^gamma x m / white), m = min(white R, G, B) x
    // 4087. With limit each entry is raised to at least i and lowered to at
    // most max(round(m / white - (255 - i)), 0). White levels are taken in
    // 1 .. 255 (a 0 would divide by zero).
    void Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen, int whiteBlue,
             bool limit);
    // Gamma 1.8, white 255 for all three channels, no limit.
    void Init();

    // channel 0 red, 1 green, 2 blue.
    uint16_t Lookup(int channel, uint8_t value) const { return m_table[channel][value]; }
    const uint16_t* GetTable(int channel) const { return m_table[channel]; }

private:
    uint16_t m_table[3][256];
};

// 12-bit linear to 8-bit encoded: three tables of 4,088 entries.
class OvkFGamma12to8 {
public:
    static const int kSize = 4088;

    OvkFGamma12to8() { Init(); }

    // entry = round((i / 4087)^(1 / gamma) x 255 x white / M), M = max(white
    // R, G, B). With limit, entries below index 256 are lowered to at most i,
    // and every entry is raised to at least max(round(255 x white / M -
    // (4087 - i)), 0). White levels are taken in 1 .. 255.
    void Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen, int whiteBlue,
             bool limit);
    void Init();

    // value must lie in 0 .. 4087.
    uint8_t Lookup(int channel, int value) const { return m_table[channel][value]; }
    const uint8_t* GetTable(int channel) const { return m_table[channel]; }

private:
    uint8_t m_table[3][kSize];
};

// 12-bit linear to 12-bit linear through a power curve (to darken mid-tones)
// or its inverse (a display gamma at the end of raw development): three
// tables of 4,088 entries. Constructed as Init leaves it.
class OvkFGamma12to12 {
public:
    static const int kSize = 4088;

    OvkFGamma12to12() { Init(); }

    // entry = round((i / 4087)^gamma x scale), scale = min(white R, G, B) x
    // 4087 / white. With limit each entry is raised to at least round(i / 16)
    // and then lowered to at most round(scale - (4087 - i) / 16) (a bound
    // below 1 counts as 0), which holds the slope near black and white.
    void Set(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen, int whiteBlue,
             bool limit);
    // Gamma 1.8, white 255 for all three channels, no limit.
    void Init();
    // entry = round((i / 4087)^(1 / gamma) x scale), scale = white x 4087 /
    // max(white R, G, B); no limit.
    void SetInverse(double gammaRed, double gammaGreen, double gammaBlue, int whiteRed, int whiteGreen, int whiteBlue);
    // The inverse of gamma 1.8 with white 255 for all three channels.
    void InitInverse();

    // value must lie in 0 .. 4087.
    uint16_t Lookup(int channel, int value) const { return m_table[channel][value]; }
    const uint16_t* GetTable(int channel) const { return m_table[channel]; }

private:
    uint16_t m_table[3][kSize];
};

#endif
