#ifndef OVKZPGCURVE_H
#define OVKZPGCURVE_H
// Tone curves of the hue, saturation and value equalizer: one curve of 256
// byte entries (OvkZPGCurve), a block of 32 rows of 16 curves blended by hue
// sector and level (OvkZPGCurveTable), and the 8-bit conversions between
// blue, green, red and hue, saturation, value that the equalizer uses.
//
// Hue covers the colour circle once over 0..255 (red 0, green 85, blue 170).

// One tone curve. Owns its table; a curve without a table is the identity.
// The equalizer reads and writes all five fields.
class OvkZPGCurve {
public:
    OvkZPGCurve() { }
    ~OvkZPGCurve() { Free(); }
    OvkZPGCurve(const OvkZPGCurve&) = delete;
    OvkZPGCurve& operator=(const OvkZPGCurve&) = delete;

    unsigned char Apply(unsigned char x) const { return table != nullptr ? table[x] : x; }
    // Frees the table: the curve becomes the identity.
    void Free();
    // Builds the table for a gamma exponent, a contrast exponent (an S curve
    // around the split point), or both; drops it when it changes nothing.
    // An exponent within 1e-10 of 1 counts as 1. The other fields are left
    // to the caller.
    void Build(double gammaExponent, double contrastExponent, unsigned char splitPoint);

    unsigned char* table = nullptr;  // owned, 256 entries; null: identity
    double gamma = 1.0;
    double contrast = 1.0;
    unsigned char split = 127;
    bool identity = true;
};

// 32 rows of 16 curves: row = hue sector (hue / 8), column = a level (a byte
// / 16). The saturation and the value curves of the equalizer are such
// blocks.
class OvkZPGCurveTable {
public:
    enum { kRows = 32, kColumns = 16 };

    // The value blended from the curves of sectors h and h + 1 (0 after 31)
    // by the hue weight wh (0..224), and of levels i and i + 1 (i at 15) by
    // the level weight ws (0..240); weights count out of 255.
    int Blend(unsigned char value, int h, int wh, int i, int ws) const;

    OvkZPGCurve curves[kRows][kColumns];
};

// Blue, green, red to hue, saturation (0 for grey) and value (the largest
// of the three), and back; the same rules as the library's 8-bit row
// conversions.
void OvkRgbToHsv(unsigned char blue, unsigned char green, unsigned char red, unsigned char* hue,
                 unsigned char* saturation, unsigned char* value);
void OvkHsvToRgb(unsigned char hue, unsigned char saturation, unsigned char value, unsigned char* blue,
                 unsigned char* green, unsigned char* red);

#endif
