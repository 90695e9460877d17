#ifndef OVKZTONETABLES_H
#define OVKZTONETABLES_H
// The shared read-only tables of the 8-bit pixel loops: square roots, 8x8-bit
// products, divisions rounding up, the gamma-1.8 pair and the fixed-point
// terms of the JPEG conversion between RGB and YCbCr.
//
// The tables are filled once, by the static instances in OvkZToneTables.cpp
// while the library loads; Fill and Init may be called again at any time from
// any thread (they are guarded one-time initialisations) and are how filter
// code makes sure the tables are ready before reading them.

// Square roots, products and division by 255 rounding up.
class OvkZBasicTables {
public:
    OvkZBasicTables();  // the library's static instance fills the tables at load

    // Fills the three tables once; later calls return at once.
    static void Fill();

    static const int kEntries = 65026;  // 0 .. 255 * 255

    static unsigned char squareRoot[kEntries];  // floor(sqrt(i))
    static unsigned short product[256][256];    // a * b
    static unsigned char div255Up[kEntries];    // (i + 254) / 255

    // Markers for diagnostics: set by the static instance and at the end of
    // the fill. Readers make sure of the tables by calling Fill, not by these.
    static volatile unsigned char constructed;
    static volatile unsigned char filled;
};

// One entry of the RGB to YCbCr tables: a source channel's share of Y, of
// the blue difference and of the red difference.
struct OvkZYccShare {
    unsigned char y;
    unsigned char cb;
    unsigned char cr;
};

// Gamma 1.8 both ways, division by 10 and the JPEG colour terms.
class OvkZToneTables {
public:
    OvkZToneTables();  // the library's static instance fills the tables at load

    // Fills the basic tables if needed, then the tone tables; idempotent.
    static void Init();

    static unsigned char gamma18[256];     // trunc((i/255)^1.8 * 255)
    static unsigned char gamma18Inv[256];  // trunc((i/255)^(1/1.8) * 255)
    static unsigned char div10Up[2551];    // (j + 9) / 10

    // YCbCr to RGB: indexed by a chroma byte taken as the signed difference
    // d (i below 128 is d = i, else i - 256); values d * k / 256 truncated.
    static signed char cbToGreen[256];  // k = 86
    static short cbToBlue[256];         // k = 454
    static short crToRed[256];          // k = 359
    static signed char crToGreen[256];  // k = 183

    // RGB to YCbCr: floor(i * k / 256) for the source channel's three k.
    static OvkZYccShare redShare[256];    // 77, 43, 128
    static OvkZYccShare greenShare[256];  // 150, 85, 107
    static OvkZYccShare blueShare[256];   // 29, 128, 21

    static volatile unsigned char filled;  // a marker, as above
};

#endif
