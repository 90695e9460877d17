#ifndef OVKZDECOLOR_H
#define OVKZDECOLOR_H
// OvkZDecolor: reduces a true-colour picture to a palette of at most 256
// colours and maps every pixel to a palette index, with or without error
// diffusion. It never touches an image buffer: the caller supplies callbacks
// that read a pixel, write an index and receive progress, and calls the
// phases in order: PreScan, ScanHist, Scan (once or more), GetPalette,
// Decolor. One object serves one picture and belongs to one thread.
//
// Colours are worked on in levels: each channel passes through its own gamma
// table that spreads the 256 input values over 256 .. 4,096 levels. Channels
// 0, 1, 2 of the callbacks are red, green, blue (bytes 2, 1, 0 of a pixel).

#include "OvkZError.h"
#include "OvkZPixel.h"

#include <memory>

// Read the pixel at (x, y): stores its channel values (0..255) and answers
// its weight: 1 or more counts it that many times, 0 gives it no weight,
// kOvkDecolorExcluded marks it transparent or excluded, a negative value
// aborts the phase.
typedef int (*OvkZDecolorReadFunc)(int x, int y, int* c0, int* c1, int* c2);
// Write the palette index of (x, y): 0 on success, anything else aborts.
typedef int (*OvkZDecolorWriteFunc)(int x, int y, int index);
// Progress of a phase (0 ScanHist, 1 Scan, 2 Decolor) in percent.
typedef void (*OvkZDecolorProgressFunc)(int phase, int percent);
// The same, but a negative answer aborts the phase and becomes its result.
typedef int (*OvkZDecolorProgressFunc2)(int phase, int percent);

enum : int {
    kOvkDecolorExcluded = 0x7fff,  // read weight of a transparent or excluded pixel
    kOvkDecolorWeightCap = 57344,  // running means stop moving past this weight
    kOvkDecolorCells = 8,          // histogram cells per axis
};

// Palette entry kinds.
enum OvkZDecolorKind : unsigned char {
    kOvkDecolorFree = 0,
    kOvkDecolorFixed = 1,        // given by the caller, kept and used for mapping
    kOvkDecolorReserved = 2,     // given by the caller, not used for mapping
    kOvkDecolorChosen = 3,       // chosen by Scan
    kOvkDecolorMerged = 4,       // merged into another entry; may be chosen again
    kOvkDecolorTransparent = 5,  // the transparent colour, not used for mapping
};

class OvkZDecolor {
public:
    struct Entry {
        unsigned char kind = kOvkDecolorFree;
        int c[3] = {0, 0, 0};  // levels (kinds 2 and 5: the colour's bytes)
        int weight = 0;
        int next = -1;  // next entry of the same histogram cell, -1 = end
    };

    struct Cell {
        unsigned int count = 0;
        int quota = 0;      // entries allotted
        int used = 0;       // entries taken
        int threshold = 0;  // city-block distance under which pixels merge
        int first = -1;     // first entry of the cell's chain, -1 = none
    };

    OvkZDecolor();
    ~OvkZDecolor() { }
    OvkZDecolor(const OvkZDecolor&) = delete;
    OvkZDecolor& operator=(const OvkZDecolor&) = delete;

    // Gamma exponents and level counts (clamped to 256..4096) of the three
    // channels. A gamma that is not a positive finite number is refused
    // (kOvkErrBadArgument) and nothing changes.
    [[nodiscard]] OvkZResult SetGamma(double g0, double g1, double g2, int n0, int n1, int n2);
    // Dither strength 0..100 (percent), tolerance 0..50 (levels), target
    // depth 0..3 (else 0), diffusion pattern 0..2 (else 2).
    OvkZResult SetParam(int strength, int tolerance, int depth, int pattern);
    OvkZResult SetFunc(OvkZDecolorReadFunc read, OvkZDecolorWriteFunc write, OvkZDecolorProgressFunc progress);
    OvkZResult SetFunc2(OvkZDecolorReadFunc read, OvkZDecolorWriteFunc write, OvkZDecolorProgressFunc2 progress);
    // Kinds 0, 1, 2 and 5 only (-10804); index 0..255 (-10803).
    [[nodiscard]] OvkZResult SetPalette(int index, OvkZPixel32 color, int kind);

    OvkZResult PreScan();
    [[nodiscard]] OvkZResult ScanHist(int width, int height);
    [[nodiscard]] OvkZResult Scan(int width, int height);
    // Fills all 256 entries and answers 256.
    int GetPalette(OvkZPixel32 palette[256]) const;
    [[nodiscard]] OvkZResult Decolor(int width, int height);

    // The palette index nearest to a colour given in levels.
    int GetNearest(int c0, int c1, int c2) const;

    // GetNearest at tolerance 0 through per-cell lists of the entries that
    // can be nearest somewhere in the cell: the same answers, built from the
    // palette as it is now. Decolor uses one for its pass.
    class NearestIndex {
    public:
        // False when the lists cannot be had (tolerance above 0, no memory);
        // Find then answers through GetNearest.
        bool Build(const OvkZDecolor& owner);
        int Find(int c0, int c1, int c2) const;

    private:
        const OvkZDecolor* m_owner = nullptr;  // not owned
        std::unique_ptr<unsigned char[]> m_entries;
        int m_start[kOvkDecolorCells * kOvkDecolorCells * kOvkDecolorCells + 1] = {};
    };

    // Inspection for tests and callers that need the working state.
    const Entry& GetEntry(int index) const { return m_palette[index & 255]; }
    const Cell& GetCell(int index) const { return m_cells[index & 511]; }
    int GetLevel(int channel, int value) const { return m_forward[channel][value & 255]; }
    int GetLevelCount(int channel) const { return m_levels[channel]; }
    int GetFreeEntries() const { return m_freeEntries; }
    int GetTransparentIndex() const { return m_transparent; }
    int GetStrength() const { return m_strength; }
    int GetTolerance() const { return m_tolerance; }
    int GetTargetDepth() const { return m_depth; }
    int GetPattern() const { return m_pattern; }
    int GetInverse(int channel, int level) const;

    // Reduces levels as a display of the target depth would show them.
    void ReduceToDepth(const int in[3], int out[3]) const;

private:
    int CellOf(const int levels[3]) const;
    void ToLevels(const int values[3], int levels[3]) const;
    static int Distance(const int a[3], const int b[3]);
    OvkZResult Report(int phase, int percent) const;
    OvkZResult ReportRow(int phase, int row, int height) const;
    int ReadPixel(int x, int y, int levels[3]) const;
    void Prepare();
    void MergeInto(Entry& e, const int levels[3], int weight) const;
    int CellMinDistance(int cell) const;
    int MergeCell(int cell);
    int FirstFreeEntry() const;
    OvkZResult MapPlain(int width, int height, const NearestIndex& nearest);
    OvkZResult MapDithered(int width, int height, const NearestIndex& nearest);
    // The cells GetNearest searches around a centre cell, in its order.
    static int NeighbourCells(int centre, int cells[27]);
    void CellBox(int cell, int lo[3], int hi[3]) const;

    int m_prepared = 0;
    unsigned int m_weightedTotal = 0;
    int m_freeEntries = 0;
    int m_transparent = -1;
    Entry m_palette[256];
    Cell m_cells[kOvkDecolorCells * kOvkDecolorCells * kOvkDecolorCells];
    int m_forward[3][256];
    int m_inverse[3][4096];
    int m_levels[3] = {4096, 4096, 4096};
    int m_depth = 0;
    int m_pattern = 2;
    int m_strength = 90;
    int m_tolerance = 0;
    OvkZDecolorReadFunc m_read = nullptr;
    OvkZDecolorWriteFunc m_write = nullptr;
    OvkZDecolorProgressFunc m_progress = nullptr;
    OvkZDecolorProgressFunc2 m_progress2 = nullptr;
};

#endif
