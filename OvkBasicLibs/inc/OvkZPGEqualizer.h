#ifndef OVKZPGEQUALIZER_H
#define OVKZPGEQUALIZER_H
// OvkZPGEqualizer: changes hue, saturation and value of 32-bit pixels (blue,
// green, red, and a fourth byte left alone) through 1,280 small tone curves,
// chosen and blended by where a pixel lies on the colour circle and how
// saturated and bright it is. Configured from a configuration file of
// "[HTBL]", "[STBL]" and "[VTBL]" tables or row by row; owned by the
// brightness and contrast filter, one block per filter.

#include "OvkZError.h"
#include "OvkZPGCurve.h"

enum : short {
    // A table line of a configuration did not hold eight values, or named
    // rows outside the curves; the other lines still took effect.
    kOvkErrEqualizerBadLine = -10005,
};

class OvkZPGEqualizer {
public:
    enum { kHueRows = 16, kLevels = 16, kSectors = 32 };

    OvkZPGEqualizer() { }  // every curve the identity, the three flags set
    OvkZPGEqualizer(const OvkZPGEqualizer&) = delete;
    OvkZPGEqualizer& operator=(const OvkZPGEqualizer&) = delete;

    // Reads a configuration file and configures the curves of its lines at
    // the strength (0..255; 0 reads nothing). 0, kOvkErrNoStream when the
    // file cannot be opened, kOvkErrEqualizerBadLine when a table line was
    // refused.
    [[nodiscard]] OvkZResult ReadConfiguration(const char* path, unsigned short strength);

    // Configure whole rows: exponents and split points at column 0 and 15
    // (interpolated between), combined with what the curves hold. Rows run
    // 0..15 for the hue curves and 0..31 for the others; rows outside are
    // refused (kOvkErrBadArgument) and nothing changes.
    [[nodiscard]] OvkZResult SetHueCurves(int firstRow, int lastRow, double gamma0, double gamma15, double contrast0,
                                          double contrast15, int split0, int split15, unsigned short strength);
    [[nodiscard]] OvkZResult SetSaturationCurves(int firstRow, int lastRow, double gamma0, double gamma15,
                                                 double contrast0, double contrast15, int split0, int split15,
                                                 unsigned short strength);
    [[nodiscard]] OvkZResult SetValueCurves(int firstRow, int lastRow, double gamma0, double gamma15, double contrast0,
                                            double contrast15, int split0, int split15, unsigned short strength);

    // Changes count pixels (four bytes each) in place; a pixel whose mask
    // (four bytes a pixel, may be null) has a first byte of 0 is left alone.
    OvkZResult ApplyToPixels(unsigned char* pixels, int count, const unsigned char* mask);
    // The same when the hue curves are all the identity.
    OvkZResult ApplySaturationValue(unsigned char* pixels, int count, const unsigned char* mask);
    // One pixel's hue, saturation and value through the curves in use (the
    // hue curves only withHue); each result is read from the three inputs.
    void MapHsv(unsigned char* h8, unsigned char* s8, unsigned char* v8, bool withHue) const;

    // Hue curves: row = saturation level, column = value level; they map hue.
    OvkZPGCurve hue[kHueRows][kLevels];
    // Row = hue sector, column = value level; they map saturation.
    OvkZPGCurveTable saturation;
    // Row = hue sector, column = saturation level; they map value.
    OvkZPGCurveTable value;
    // Each true while every curve of its kind is the identity.
    bool hueIdentity = true;
    bool saturationIdentity = true;
    bool valueIdentity = true;

private:
    struct RowSetting;
    OvkZResult Configure(OvkZPGCurve* curves, int rows, bool* identityFlag, const RowSetting& s);
    void ApplyOne(unsigned char* pixel, bool withHue) const;
};

#endif
