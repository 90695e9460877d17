// The skin-likeness tables: a smooth shape over hue sector, saturation band
// and value band, with the rows the filter's look was tuned on written in
// as they stand.
#include <math.h>
#include <string.h>

#include "OvkFNxN.h"

namespace {
namespace ovkf_skin_tables {

const int kSectors = 32;
const int kSaturationBands = 16;
const int kValueBands = 16;
const int kTableSize = kValueBands * kSaturationBands * kSectors;

// How skin-like a hue sector is (reds and oranges 1, greens to blues 0).
double HueLikeness(int sector)
{
    static const double kNear[kSectors] = {1.00, 1.00, 0.98, 0.61, 0.27, 0.08, 0.03, 0.01, 0.0,  0.0, 0.0,
                                           0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0, 0.0,
                                           0.0,  0.0,  0.0,  0.01, 0.02, 0.04, 0.09, 0.23, 0.49, 0.84};
    return kNear[sector];
}

// Skin saturation: low for greys, full across the middle bands, fading
// for very saturated colours.
double SaturationLikeness(int band)
{
    static const double kBand[kSaturationBands] = {0.0, 0.05, 0.35, 0.75, 1.0,  1.0,  1.0, 1.0,
                                                   1.0, 1.0,  0.8,  0.4,  0.15, 0.05, 0.0, 0.0};
    return kBand[band];
}

uint8_t ToByte(double v)
{
    const double r = floor(v + 0.5);
    return static_cast<uint8_t>(r < 0.0 ? 0.0 : r > 255.0 ? 255.0 : r);
}

struct Row {
    bool tone;
    int vBand;
    int sBand;
    uint8_t first[6];  // sectors 0 .. 5
    uint8_t last[5];   // sectors 27 .. 31
};

const Row kTunedRows[] = {
    {false, 4, 4, {28, 27, 22, 15, 8, 3}, {4, 7, 12, 18, 25}},
    {false, 8, 4, {255, 255, 251, 156, 70, 21}, {11, 24, 58, 124, 213}},
    {false, 8, 5, {255, 255, 255, 146, 53, 11}, {5, 11, 33, 91, 190}},
    {false, 8, 12, {6, 25, 37, 22, 5, 0}, {0, 0, 0, 0, 0}},
    {true, 7, 0, {39, 40, 40, 38, 35, 31}, {23, 27, 30, 34, 37}},
    {true, 12, 4, {255, 255, 255, 225, 160, 98}, {25, 49, 90, 145, 208}},
};

struct Tables {
    uint8_t smoothing[kTableSize];
    uint8_t tone[kTableSize];

    Tables()
    {
        for (int v = 0; v < kValueBands; ++v)
            for (int s = 0; s < kSaturationBands; ++s)
                for (int h = 0; h < kSectors; ++h) {
                    const int i = v * 512 + s * 32 + h;
                    // Dark pixels and greens, cyans and blues are never smoothed;
                    // the pull grows with brightness.
                    const bool excluded = v < 2 || (h >= 10 && h <= 21);
                    const double light = v < 2 ? 0.0 : pow((v - 1) / 7.0, 2.5);
                    smoothing[i] = excluded ? 0 : ToByte(255.0 * 1.3 * HueLikeness(h) * SaturationLikeness(s) * light);
                    // The tone step reaches every colour a little, skin tones fully.
                    const double toneHue = 0.12 + 0.88 * HueLikeness(h);
                    const double toneSat = 0.35 + 0.65 * (s >= 2 && s <= 9 ? 1.0 : s < 2 ? 0.5 : 0.4);
                    const double toneLight = 0.25 + 0.75 * (v / 15.0);
                    const uint8_t t = ToByte(255.0 * 1.6 * toneHue * toneSat * toneLight);
                    tone[i] = t < 1 ? 1 : t;
                }
        for (const Row& r : kTunedRows) {
            uint8_t* table = r.tone ? tone : smoothing;
            uint8_t* row = table + r.vBand * 512 + r.sBand * 32;
            memcpy(row, r.first, sizeof r.first);
            memcpy(row + 27, r.last, sizeof r.last);
        }
    }
};

const Tables& SkinTables()
{
    static const Tables tables;
    return tables;
}

}  // namespace ovkf_skin_tables
}  // namespace

const uint8_t* OvkSkinWeightTable::Smoothing()
{
    return ovkf_skin_tables::SkinTables().smoothing;
}

const uint8_t* OvkSkinWeightTable::Tone()
{
    return ovkf_skin_tables::SkinTables().tone;
}
