/*
 * Precomputes lookup tables for square roots, products, rounded-up divisions, gamma curves and
 * colour conversion, so that callers index instead of calculating. Each table set is filled once
 * behind its own once flag, and global instances at the end trigger both fills during static
 * initialisation. Code that runs earlier, such as another global's constructor, can call Fill or
 * Init itself; later calls then do nothing.
 */
#include "OvkZToneTables.h"

#include <math.h>

#include <mutex>

unsigned char OvkZBasicTables::squareRoot[OvkZBasicTables::kEntries];
unsigned short OvkZBasicTables::product[256][256];
unsigned char OvkZBasicTables::div255Up[OvkZBasicTables::kEntries];
volatile unsigned char OvkZBasicTables::constructed = 0;
volatile unsigned char OvkZBasicTables::filled = 0;

unsigned char OvkZToneTables::gamma18[256];
unsigned char OvkZToneTables::gamma18Inv[256];
unsigned char OvkZToneTables::div10Up[2551];
signed char OvkZToneTables::cbToGreen[256];
short OvkZToneTables::cbToBlue[256];
short OvkZToneTables::crToRed[256];
signed char OvkZToneTables::crToGreen[256];
OvkZYccShare OvkZToneTables::redShare[256];
OvkZYccShare OvkZToneTables::greenShare[256];
OvkZYccShare OvkZToneTables::blueShare[256];
volatile unsigned char OvkZToneTables::filled = 0;

namespace {
namespace ovkz_tone_tables {

// Thumbnail workers and read threads use the tables at once, so the fill is
// a guarded one-time step: a caller that finds it in progress waits for it.
std::once_flag g_basicOnce;
std::once_flag g_toneOnce;

void FillBasic()
{
    for (int i = 0; i < OvkZBasicTables::kEntries; ++i) {
        // The small addend keeps a root that comes out just under a whole number from being
        // floored one too low: 15 gives 3, 16 gives 4.
        OvkZBasicTables::squareRoot[i] = static_cast<unsigned char>(floor(sqrt(static_cast<double>(i)) + 1e-10));
        // Rounds up: 0 gives 0, 1 to 255 give 1, and 256 gives 510 / 255 = 2.
        OvkZBasicTables::div255Up[i] = static_cast<unsigned char>((i + 254) / 255);
    }
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            OvkZBasicTables::product[a][b] = static_cast<unsigned short>(a * b);
    OvkZBasicTables::filled = 1;
}

int SignedChroma(int i)
{
    // Reads the byte as two's complement: 127 stays 127, 128 becomes -128 and 255 becomes -1.
    return i < 128 ? i : i - 256;
}

void FillTone()
{
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        // Both curves keep 0 and 255 but truncate in between, so they are not exact inverses: 128
        // gives 73 here and 173 in gamma18Inv.
        OvkZToneTables::gamma18[i] = static_cast<unsigned char>(pow(t, 1.8) * 255.0);
        OvkZToneTables::gamma18Inv[i] = static_cast<unsigned char>(pow(t, 0.5555555555555556) * 255.0);

        // Integer division truncates toward zero, as the conversion expects.
        int d = SignedChroma(i);
        OvkZToneTables::cbToGreen[i] = static_cast<signed char>(d * 86 / 256);
        // This table and crToRed need short: d = -128 gives -227 here and -179 there, while both
        // green tables stay within signed char.
        OvkZToneTables::cbToBlue[i] = static_cast<short>(d * 454 / 256);
        OvkZToneTables::crToRed[i] = static_cast<short>(d * 359 / 256);
        OvkZToneTables::crToGreen[i] = static_cast<signed char>(d * 183 / 256);

        // The first multipliers of the three tables add up to 256 (77 + 150 + 29). In the other
        // two columns 128 equals the sum of the remaining pair (43 + 85 and 107 + 21).
        OvkZToneTables::redShare[i] = {static_cast<unsigned char>(i * 77 / 256),
                                       static_cast<unsigned char>(i * 43 / 256),
                                       static_cast<unsigned char>(i * 128 / 256)};
        OvkZToneTables::greenShare[i] = {static_cast<unsigned char>(i * 150 / 256),
                                         static_cast<unsigned char>(i * 85 / 256),
                                         static_cast<unsigned char>(i * 107 / 256)};
        OvkZToneTables::blueShare[i] = {static_cast<unsigned char>(i * 29 / 256),
                                        static_cast<unsigned char>(i * 128 / 256),
                                        static_cast<unsigned char>(i * 21 / 256)};
    }
    // The last index, 2550, is ten times 255 and gives 255, so the results just fit a byte.
    for (int j = 0; j < 2551; ++j)
        OvkZToneTables::div10Up[j] = static_cast<unsigned char>((j + 9) / 10);
    OvkZToneTables::filled = 1;
}

}  // namespace ovkz_tone_tables
}  // namespace

OvkZBasicTables::OvkZBasicTables()
{
    constructed = 1;
    Fill();
}

void OvkZBasicTables::Fill()
{
    using namespace ovkz_tone_tables;
    std::call_once(g_basicOnce, FillBasic);
}

OvkZToneTables::OvkZToneTables()
{
    Init();
}

void OvkZToneTables::Init()
{
    using namespace ovkz_tone_tables;
    OvkZBasicTables::Fill();
    std::call_once(g_toneOnce, FillTone);
}

namespace {
namespace ovkz_tone_tables {

// The library's instances: their construction at load fills the tables
// before any thread of the program can read them.
OvkZBasicTables g_basicTables;
OvkZToneTables g_toneTables;

}  // namespace ovkz_tone_tables
}  // namespace
