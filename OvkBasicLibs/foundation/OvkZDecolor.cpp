/*
 * Picks a palette of at most 256 entries for a picture read through a callback, then maps the
 * pixels to entry indices, with optional error diffusion. Pixel bytes become levels through
 * m_forward as they are read, all matching is done in levels, and GetPalette turns the chosen
 * entries back into bytes through m_inverse. The intended order is settings first, then PreScan,
 * ScanHist, Scan, and finally GetPalette and Decolor. The passes share m_cells and m_palette: a
 * cell's first and an entry's next form chains of palette indices, which Scan builds and the
 * mapping searches. Entries hold levels, so changing the level tables between these steps would
 * change what they mean.
 */
#include "OvkZDecolor.h"

#include <algorithm>
#include <climits>
#include <math.h>
#include <memory>
#include <new>
#include <string.h>

// Palette selection works on an 8 x 8 x 8 histogram of level cells. Each
// cell is allotted a share of the free palette entries by its (compressed)
// pixel count and keeps a chain of the entries that lie in it, so that both
// the scan and the nearest-colour search look at a few entries first. The
// scan clusters greedily: a pixel joins the nearest entry of its cell within
// the cell's threshold, else takes a new entry while the cell's quota lasts,
// else the cell's closest entries are merged to make room.

namespace {
namespace ovkz_decolor {

const int kCellCount = kOvkDecolorCells * kOvkDecolorCells * kOvkDecolorCells;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Masks of the bytes a display of each target depth keeps (red, green, blue).
const int kDepthMask[4][3] = {
    {0xFF, 0xFF, 0xFF},
    {0xF8, 0xFC, 0xF8},
    {0xF8, 0xF8, 0xF8},
    {0xF0, 0xF0, 0xF0},
};

}  // namespace ovkz_decolor
}  // namespace

OvkZDecolor::OvkZDecolor()
{
    // SetGamma fills both tables completely and sets m_levels, which CellOf divides by, so the
    // object has usable tables before the caller configures anything.
    memset(m_forward, 0, sizeof m_forward);
    memset(m_inverse, 0, sizeof m_inverse);
    (void)SetGamma(1.5, 1.5, 1.5, 4096, 4096, 4096);
    SetParam(90, 0, 0, 2);
}

// Builds the byte-to-level and level-to-byte tables for the three channels. The exponents are all
// checked before anything is written, so a refused call leaves the earlier tables in force. Fixed
// and free colours are converted when SetPalette is called, so this has to come before it.
OvkZResult OvkZDecolor::SetGamma(double g0, double g1, double g2, int n0, int n1, int n2)
{
    using namespace ovkz_decolor;
    const double g[3] = {g0, g1, g2};
    const int n[3] = {Clamp(n0, 256, 4096), Clamp(n1, 256, 4096), Clamp(n2, 256, 4096)};
    for (double gk : g)
        if (!(gk > 0.0) || !isfinite(gk))
            return kOvkErrBadArgument;
    for (int k = 0; k < 3; ++k) {
        const double top = n[k] - 1;
        for (int i = 0; i < 256; ++i) {
            int level = static_cast<int>(pow(i * (1.0 / 255), g[k]) * top + 0.5);
            // The maximum with i keeps dark values apart. With exponent 1.5 and 256 levels, byte
            // 10 would give level 2 and share it with its neighbours; here it gets level 10.
            m_forward[k][i] = Clamp(std::max(level, i), 0, n[k] - 1);
        }
        for (int l = 0; l < 4096; ++l) {
            if (l >= n[k]) {
                m_inverse[k][l] = 255;
                continue;
            }
            int value = static_cast<int>(pow(l / top, 1.0 / g[k]) * 255 + 0.5);
            // The minimum with l mirrors the maximum in the forward table. In the same example
            // level 10 would come back as byte 29 through the power alone, but gives 10.
            m_inverse[k][l] = Clamp(std::min(value, l), 0, 255);
        }
        m_levels[k] = n[k];
    }
    return kOvkOk;
}

// Strength and tolerance are clamped to their ranges, while a depth or pattern out of range falls
// back to its default: depth 7 becomes 0, not 3. PreScan copies the tolerance into the cells, so a
// later change reaches the mapping but not the thresholds of a scan already set up.
OvkZResult OvkZDecolor::SetParam(int strength, int tolerance, int depth, int pattern)
{
    using namespace ovkz_decolor;
    m_strength = Clamp(strength, 0, 100);
    m_tolerance = Clamp(tolerance, 0, 50);
    m_depth = (depth < 0 || depth > 3) ? 0 : depth;
    m_pattern = (pattern < 0 || pattern > 2) ? 2 : pattern;
    return kOvkOk;
}

OvkZResult OvkZDecolor::SetFunc(OvkZDecolorReadFunc read, OvkZDecolorWriteFunc write, OvkZDecolorProgressFunc progress)
{
    m_read = read;
    m_write = write;
    m_progress = progress;
    return kOvkOk;
}

OvkZResult OvkZDecolor::SetFunc2(OvkZDecolorReadFunc read, OvkZDecolorWriteFunc write,
                                 OvkZDecolorProgressFunc2 progress)
{
    m_read = read;
    m_write = write;
    m_progress2 = progress;
    return kOvkOk;
}

OvkZResult OvkZDecolor::SetPalette(int index, OvkZPixel32 color, int kind)
{
    if (index < 0 || index > 255)
        return kOvkErrDecolorBadIndex;
    // The Chosen and Merged kinds are refused because they belong to the scan, which assigns them
    // itself.
    if (kind != kOvkDecolorFree && kind != kOvkDecolorFixed && kind != kOvkDecolorReserved &&
        kind != kOvkDecolorTransparent)
        return kOvkErrDecolorBadKind;
    Entry& e = m_palette[index];
    e.kind = static_cast<unsigned char>(kind);
    // The pixel stores blue first, so channel 0 (red) comes from b[2]; GetPalette reverses the
    // same order.
    const int values[3] = {color.b[2], color.b[1], color.b[0]};
    if (kind == kOvkDecolorReserved || kind == kOvkDecolorTransparent) {
        // Never mapped to and never measured: kept as the bytes given so that
        // GetPalette hands the colour back unchanged at any level count.
        for (int k = 0; k < 3; ++k)
            e.c[k] = values[k];
    } else {
        ToLevels(values, e.c);
    }
    return kOvkOk;
}

// Resets the cells for a new picture and looks up the transparent entry. When several entries are
// transparent, the lowest index is used; -1 means there is none, and excluded pixels are then
// mapped by colour.
OvkZResult OvkZDecolor::PreScan()
{
    m_transparent = -1;
    for (int i = 0; i < 256; ++i) {
        if (m_palette[i].kind == kOvkDecolorTransparent) {
            m_transparent = i;
            break;
        }
    }
    for (Cell& c : m_cells) {
        c.count = 0;
        c.quota = 0;
        c.used = 0;
        // This is a starting value: Scan replaces it cell by cell once a cell has to merge
        // entries.
        c.threshold = m_tolerance;
        c.first = -1;
    }
    return kOvkOk;
}

// ---------------------------------------------------------------- helpers

int OvkZDecolor::GetInverse(int channel, int level) const
{
    using namespace ovkz_decolor;
    return m_inverse[Clamp(channel, 0, 2)][Clamp(level, 0, m_levels[Clamp(channel, 0, 2)] - 1)];
}

// Channel 0 is the most significant digit of the cell number, and NeighbourCells and CellBox take
// it apart in that order. With 4096 levels per channel, levels 1000, 2048 and 4095 give the digits
// 1, 4 and 7, hence cell (1 * 8 + 4) * 8 + 7 = 103.
int OvkZDecolor::CellOf(const int levels[3]) const
{
    using namespace ovkz_decolor;
    int cell = 0;
    for (int k = 0; k < 3; ++k) {
        int l = Clamp(levels[k], 0, m_levels[k] - 1);
        cell = cell * kOvkDecolorCells + l * kOvkDecolorCells / m_levels[k];
    }
    return cell;
}

void OvkZDecolor::ToLevels(const int values[3], int levels[3]) const
{
    using namespace ovkz_decolor;
    // The read callback belongs to the caller: values outside 0..255 are
    // clamped rather than used as table indices.
    for (int k = 0; k < 3; ++k)
        levels[k] = m_forward[k][Clamp(values[k], 0, 255)];
}

int OvkZDecolor::Distance(const int a[3], const int b[3])
{
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
}

// The callback without a result takes precedence; m_progress2 is asked only while m_progress is
// null. A negative answer from it becomes the result and ends the running pass, while zero and
// positive answers let it go on.
OvkZResult OvkZDecolor::Report(int phase, int percent) const
{
    if (m_progress != nullptr) {
        m_progress(phase, percent);
        return kOvkOk;
    }
    if (m_progress2 != nullptr) {
        int r = m_progress2(phase, percent);
        // The result is held within 16 bits: an answer of -40000 is returned as -32768.
        if (r < 0)
            return static_cast<OvkZResult>(std::max(r, static_cast<int>(SHRT_MIN)));
    }
    return kOvkOk;
}

OvkZResult OvkZDecolor::ReportRow(int phase, int row, int height) const
{
    // The 64-bit product cannot overflow for a large row number. Callers are inside a row loop, so
    // height is above zero, and the last row still reports less than 100; the pass reports 100
    // itself.
    return Report(phase, static_cast<int>(100LL * row / height));
}

// Returns the callback's weight untouched, so the caller has to test it for failure and exclusion
// before using the levels. The passes check m_read for null before they come here.
int OvkZDecolor::ReadPixel(int x, int y, int levels[3]) const
{
    int values[3] = {0, 0, 0};
    int weight = m_read(x, y, &values[0], &values[1], &values[2]);
    ToLevels(values, levels);
    return weight;
}

// Moves the entry to the weighted mean of its colour and the new one, rounded to nearest: weight 3
// at level 100 joined by weight 1 at 202 gives (202 + 300 + 2) / 4 = 126. The weights must not
// both be zero, as their sum is the divisor. Beyond the cap the colour stays put and just the
// weight grows, up to INT_MAX.
void OvkZDecolor::MergeInto(Entry& e, const int levels[3], int weight) const
{
    long long w = static_cast<long long>(e.weight) + weight;
    // A fixed entry is a colour the caller keeps: pixels join it without
    // moving it.
    if (w <= kOvkDecolorWeightCap && e.kind != kOvkDecolorFixed) {
        for (int k = 0; k < 3; ++k)
            e.c[k] = static_cast<int>(
                (static_cast<long long>(weight) * levels[k] + static_cast<long long>(e.weight) * e.c[k] + w / 2) / w);
    }
    e.weight = static_cast<int>(std::min<long long>(w, INT_MAX));
}

int OvkZDecolor::FirstFreeEntry() const
{
    for (int i = 0; i < 256; ++i)
        if (m_palette[i].kind == kOvkDecolorFree)
            return i;
    return -1;
}

// Finds the smallest distance between two entries of the cell's chain, or -1 when no pair
// qualifies. The step limits match the palette size, so the walk ends even if the links formed a
// loop.
int OvkZDecolor::CellMinDistance(int cell) const
{
    int best = -1;
    int steps = 0;
    for (int p = m_cells[cell].first; p >= 0 && steps < 256; p = m_palette[p].next, ++steps) {
        int inner = 0;
        for (int q = m_palette[p].next; q >= 0 && inner < 256; q = m_palette[q].next, ++inner) {
            // Two fixed entries cannot absorb each other, so their distance must not set the merge
            // threshold.
            if (m_palette[p].kind != kOvkDecolorChosen && m_palette[q].kind != kOvkDecolorChosen)
                continue;
            int d = Distance(m_palette[p].c, m_palette[q].c);
            if (best < 0 || d < best)
                best = d;
        }
    }
    return best;
}

// Folds later Chosen entries of the chain into earlier ones that lie within the threshold, adding
// up their weights. A folded entry stays linked and still counts in the cell's used, so Scan can
// refill it without touching the chain. Returns the entry folded last, or -1 when there was none.
int OvkZDecolor::MergeCell(int cell)
{
    const int threshold = m_cells[cell].threshold;
    int freed = -1;
    int steps = 0;
    for (int p = m_cells[cell].first; p >= 0 && steps < 256; p = m_palette[p].next, ++steps) {
        Entry& ep = m_palette[p];
        int inner = 0;
        for (int q = ep.next; q >= 0 && inner < 256; q = m_palette[q].next, ++inner) {
            Entry& eq = m_palette[q];
            if (eq.kind != kOvkDecolorChosen || Distance(ep.c, eq.c) > threshold)
                continue;
            MergeInto(ep, eq.c, eq.weight);
            eq.kind = kOvkDecolorMerged;
            freed = q;
        }
    }
    return freed;
}

// ---------------------------------------------------------------- phases

OvkZResult OvkZDecolor::ScanHist(int width, int height)
{
    if (m_read == nullptr)
        return kOvkErrDecolorNoCallback;
    OvkZResult r = Report(0, 0);
    if (r != kOvkOk)
        return r;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int levels[3];
            int weight = ReadPixel(x, y, levels);
            if (weight < 0)
                return kOvkErrDecolorReadFailed;
            // Excluded pixels are left out of the counts so that they claim no share of the
            // palette.
            if (weight == kOvkDecolorExcluded)
                continue;
            Cell& c = m_cells[CellOf(levels)];
            // The sum is formed in 64 bits and saturates, so a huge picture cannot wrap a busy
            // cell back to a small count.
            unsigned long long sum = static_cast<unsigned long long>(c.count) + static_cast<unsigned>(weight);
            c.count = static_cast<unsigned int>(std::min<unsigned long long>(sum, UINT_MAX));
        }
        if ((r = ReportRow(0, y, height)) != kOvkOk)
            return r;
    }
    return Report(0, 100);
}

// Turns the histogram into quotas and links the fixed entries into their cells. It compresses the
// counts in place and adds to the quotas, so running it twice on one histogram would distort both;
// m_prepared lets Scan call it once.
void OvkZDecolor::Prepare()
{
    using namespace ovkz_decolor;
    m_weightedTotal = 0;
    for (Cell& c : m_cells) {
        if (c.count != 0) {
            // The power narrows the gap between common and rare cells: counts of 100000 and 1000
            // become 3162 and 125, a ratio of about 25 instead of 100. A count of 1 stays 1, so an
            // occupied cell still reads as nonzero below.
            c.count = static_cast<unsigned int>(pow(static_cast<double>(c.count), 0.7));
            m_weightedTotal += c.count;
        }
    }

    m_freeEntries = 0;
    for (Entry& e : m_palette) {
        if (e.kind == kOvkDecolorFree)
            ++m_freeEntries;
        e.weight = 0;
    }

    long long quotaSum = 0;
    for (Cell& c : m_cells) {
        // The division rounds down, so the quotas cannot add up to more than the free entries.
        // With 240 free entries and a total of 1000, a count of 50 earns 12 and a count of 3 earns
        // 0. An empty histogram has a total of zero and must not reach the division.
        c.quota = m_weightedTotal == 0 ? 0
                                       : static_cast<int>(static_cast<unsigned long long>(c.count) *
                                                          static_cast<unsigned>(m_freeEntries) / m_weightedTotal);
        quotaSum += c.quota;
    }

    for (int i = 0; i < 256; ++i) {
        Entry& e = m_palette[i];
        if (e.kind == kOvkDecolorFixed) {
            Cell& c = m_cells[CellOf(e.c)];
            e.next = c.first;
            c.first = i;
            // Quota and used rise together, so a fixed entry takes nothing from the cell's share
            // of free entries.
            ++c.quota;
            ++c.used;
        } else if (e.kind != kOvkDecolorFree && e.kind != kOvkDecolorReserved && e.kind != kOvkDecolorTransparent) {
            e.kind = kOvkDecolorReserved;
        }
    }

    // Cells by decreasing count; rare cells that got no share of the palette
    // get one entry first, then every cell one more, while entries remain.
    int order[kCellCount];
    int n = 0;
    for (int i = 0; i < kCellCount; ++i)
        if (m_cells[i].count != 0)
            order[n++] = i;
    // A stable sort leaves cells of equal count in index order, so the same picture gives the same
    // quotas.
    std::stable_sort(order, order + n, [this](int a, int b) { return m_cells[a].count > m_cells[b].count; });
    if (quotaSum < m_freeEntries) {
        for (int i = 0; i < n && quotaSum < m_freeEntries; ++i) {
            // A cell without a share that holds a fixed entry already has a quota of at least 1
            // and is passed over in this round.
            if (m_cells[order[i]].quota == 0) {
                m_cells[order[i]].quota = 1;
                ++quotaSum;
            }
        }
    }
    // Rounding down loses less than one entry per occupied cell, so the shortfall is smaller than
    // n and one pass over the cells is enough to hand it out.
    if (quotaSum < m_freeEntries) {
        for (int i = 0; i < n && quotaSum < m_freeEntries; ++i) {
            ++m_cells[order[i]].quota;
            ++quotaSum;
        }
    }
    m_prepared = 1;
}

OvkZResult OvkZDecolor::Scan(int width, int height)
{
    if (m_read == nullptr)
        return kOvkErrDecolorNoCallback;
    // A further Scan keeps the quotas and chains of the first and goes on filling them.
    if (m_prepared == 0)
        Prepare();
    OvkZResult r = Report(1, 0);
    if (r != kOvkOk)
        return r;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int p[3];
            int t = ReadPixel(x, y, p);
            if (t < 0)
                return kOvkErrDecolorReadFailed;
            // A zero weight has to stop here: an entry taken with weight 0 and then joined by
            // another 0 would make MergeInto divide by zero.
            if (t == 0 || t == kOvkDecolorExcluded)
                continue;
            const int cellIndex = CellOf(p);
            Cell& cell = m_cells[cellIndex];
            // A cell without a quota gets no entry of its own; its pixels are matched through
            // other cells when the picture is mapped.
            if (cell.quota == 0)
                continue;

            int best = -1;
            int bestDistance = 0;
            int merged = -1;
            int steps = 0;
            // One walk finds both the nearest usable entry within the threshold and a Merged slot
            // that could be refilled. On equal distances the entry earlier in the chain wins.
            for (int e = cell.first; e >= 0 && steps < 256; e = m_palette[e].next, ++steps) {
                const Entry& entry = m_palette[e];
                if (entry.kind == kOvkDecolorFixed || entry.kind == kOvkDecolorChosen) {
                    int d = Distance(p, entry.c);
                    if (d <= cell.threshold && (best < 0 || d < bestDistance)) {
                        best = e;
                        bestDistance = d;
                    }
                } else if (entry.kind == kOvkDecolorMerged) {
                    merged = e;
                }
            }

            // Overwrites the entry's colour, kind and weight but leaves next and used alone, which
            // suits a slot already in the chain. A newly taken entry must be linked and counted by
            // the caller.
            auto take = [&](int e) {
                Entry& entry = m_palette[e];
                entry.kind = kOvkDecolorChosen;
                for (int k = 0; k < 3; ++k)
                    entry.c[k] = p[k];
                entry.weight = t;
            };

            if (best >= 0) {
                MergeInto(m_palette[best], p, t);
            } else if (cell.used < cell.quota) {
                int e = FirstFreeEntry();
                if (e < 0) {
                    // The palette has run out. Lowering the quota to what the cell holds sends its
                    // later pixels to refilling or merging instead of another search for a free
                    // entry.
                    cell.quota = cell.used;
                } else {
                    take(e);
                    m_palette[e].next = cell.first;
                    cell.first = e;
                    ++cell.used;
                }
            } else if (merged >= 0) {
                take(merged);
            } else if (cell.quota > 1) {
                // The cell is full, so the threshold becomes the distance of its closest pair and
                // stays there for later pixels. If that pair is 40 apart, pixels up to 40 from an
                // entry now join it rather than ask for room.
                int d = CellMinDistance(cellIndex);
                if (d >= 0)
                    cell.threshold = d;
                int freed = MergeCell(cellIndex);
                if (freed >= 0)
                    take(freed);
            } else if (cell.first >= 0) {
                // With a quota of 1 there is nothing to merge, so the first entry absorbs the
                // pixel however far away it is; a fixed entry keeps its colour.
                MergeInto(m_palette[cell.first], p, t);
            }
        }
        if ((r = ReportRow(1, y, height)) != kOvkOk)
            return r;
    }
    return Report(1, 100);
}

int OvkZDecolor::GetPalette(OvkZPixel32 palette[256]) const
{
    for (int i = 0; i < 256; ++i) {
        const Entry& e = m_palette[i];
        OvkZPixel32& out = palette[i];
        out.b[3] = 0;
        switch (e.kind) {
        case kOvkDecolorFixed:
        case kOvkDecolorChosen:
        // A Merged entry still reports its last colour because it remains in its chain, where the
        // nearest-colour search can return it.
        case kOvkDecolorMerged:
            out.b[2] = static_cast<unsigned char>(GetInverse(0, e.c[0]));
            out.b[1] = static_cast<unsigned char>(GetInverse(1, e.c[1]));
            out.b[0] = static_cast<unsigned char>(GetInverse(2, e.c[2]));
            break;
        case kOvkDecolorReserved:
        // These hold plain bytes, as SetPalette stored them, and must not go through the inverse
        // table.
        case kOvkDecolorTransparent:
            out.b[2] = static_cast<unsigned char>(e.c[0]);
            out.b[1] = static_cast<unsigned char>(e.c[1]);
            out.b[0] = static_cast<unsigned char>(e.c[2]);
            break;
        default:
            out.b[0] = out.b[1] = out.b[2] = 0;
            break;
        }
    }
    return 256;
}

// Lists the centre cell first, then the cells around it, at most 27 in all. GetNearest and
// NearestIndex::Build rely on that first place and on sharing this order.
int OvkZDecolor::NeighbourCells(int centre, int cells[27])
{
    const int axis[3] = {centre / (kOvkDecolorCells * kOvkDecolorCells), centre / kOvkDecolorCells % kOvkDecolorCells,
                         centre % kOvkDecolorCells};
    int n = 0;
    cells[n++] = centre;
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::max(axis[k] - 1, 0);
        // The upper end is counted from the lower one and cut at the grid: digit 3 covers 2 to 4,
        // digit 0 covers 0 to 2, and digit 7 covers 6 and 7.
        hi[k] = std::min(lo[k] + 3, static_cast<int>(kOvkDecolorCells));
    }
    for (int a = lo[0]; a < hi[0]; ++a)
        for (int b = lo[1]; b < hi[1]; ++b)
            for (int c = lo[2]; c < hi[2]; ++c) {
                const int cell = (a * kOvkDecolorCells + b) * kOvkDecolorCells + c;
                if (cell != centre)
                    cells[n++] = cell;
            }
    return n;
}

// Gives the inclusive range of levels that CellOf sends to this cell, by rounding the bounds up.
// With 300 levels, digit 1 covers 38 to 74: 37 * 8 / 300 is 0 and 75 * 8 / 300 is 2. Build
// discards entries on the strength of this box, so it has to agree with CellOf exactly.
void OvkZDecolor::CellBox(int cell, int lo[3], int hi[3]) const
{
    const int axis[3] = {cell / (kOvkDecolorCells * kOvkDecolorCells), cell / kOvkDecolorCells % kOvkDecolorCells,
                         cell % kOvkDecolorCells};
    // The levels l of a cell are those with l * cells / levels == axis.
    for (int k = 0; k < 3; ++k) {
        const int levels = m_levels[k];
        lo[k] = (axis[k] * levels + kOvkDecolorCells - 1) / kOvkDecolorCells;
        hi[k] = std::min(((axis[k] + 1) * levels + kOvkDecolorCells - 1) / kOvkDecolorCells - 1, levels - 1);
    }
}

// Searches the pixel's own cell, then the neighbour cells if nothing there lies within the
// tolerance, and the whole palette only if both gave no entry. An entry outside the neighbourhood
// is therefore not considered while a nearer cell offers any. Index 0 is the answer when no entry
// is usable.
int OvkZDecolor::GetNearest(int c0, int c1, int c2) const
{
    using namespace ovkz_decolor;
    const int T = m_tolerance;
    // Dithering adds error shares to the levels, so they can arrive below zero or above the top
    // level.
    int p[3] = {Clamp(c0, 0, m_levels[0] - 1), Clamp(c1, 0, m_levels[1] - 1), Clamp(c2, 0, m_levels[2] - 1)};
    const int centre = CellOf(p);

    int best = -1;
    int bestDistance = 0;
    if (m_cells[centre].used > 0) {
        int steps = 0;
        for (int e = m_cells[centre].first; e >= 0 && steps < 256; e = m_palette[e].next, ++steps) {
            int d = Distance(p, m_palette[e].c);
            if (d == 0)
                return e;
            if (best < 0 || d < bestDistance) {
                best = e;
                bestDistance = d;
            }
        }
    }

    if (best < 0 || bestDistance > T) {
        int cells[27];
        const int n = NeighbourCells(centre, cells);
        for (int i = 1; i < n; ++i) {
            int steps = 0;
            for (int e = m_cells[cells[i]].first; e >= 0 && steps < 256; e = m_palette[e].next, ++steps) {
                int d = Distance(p, m_palette[e].c);
                if (best < 0 || d < bestDistance) {
                    best = e;
                    bestDistance = d;
                    // Among the neighbours the first entry within the tolerance is taken, so with
                    // a nonzero tolerance the answer depends on the search order.
                    if (d <= T)
                        return e;
                }
            }
        }
    }

    if (best < 0) {
        for (int e = 0; e < 256; ++e) {
            const Entry& entry = m_palette[e];
            // Outside the chains the kind has to be tested, or a reserved, transparent or free
            // entry could be returned.
            if (entry.kind != kOvkDecolorFixed && entry.kind != kOvkDecolorChosen)
                continue;
            int d = Distance(p, entry.c);
            if (best < 0 || d < bestDistance) {
                best = e;
                bestDistance = d;
                if (d <= T)
                    return e;
            }
        }
    }
    return best < 0 ? 0 : best;
}

// At tolerance 0 GetNearest answers the first entry of smallest distance
// in its search order (the centre cell's chain when the cell has entries in
// use, then the neighbour cells' chains), or scans the whole palette when
// that order is empty. An entry whose least distance to any point of the
// centre cell exceeds the greatest distance of another entry to that cell is
// farther than that entry everywhere in the cell, so it can never be the
// answer: each cell's list keeps the search order without such entries, and
// a lookup compares against a few entries instead of every chain around.
bool OvkZDecolor::NearestIndex::Build(const OvkZDecolor& owner)
{
    using namespace ovkz_decolor;
    // Set before the early returns, because Find falls back on the owner when there are no lists.
    // The owner must outlive the index and keep its palette and chains unchanged while it is used.
    m_owner = &owner;
    m_entries.reset();
    // With a tolerance GetNearest may stop at an entry that is merely close enough, and dropping
    // entries could change which one that is.
    if (owner.m_tolerance != 0)
        return false;
    std::unique_ptr<unsigned char[]> entries(new (std::nothrow) unsigned char[kCellCount * 256]);
    if (!entries)
        return false;
    int order[256 * 27];
    int total = 0;
    for (int centre = 0; centre < kCellCount; ++centre) {
        m_start[centre] = total;
        int cells[27];
        const int n = NeighbourCells(centre, cells);
        int count = 0;
        // The centre chain is skipped under the same condition as in GetNearest, so the candidates
        // keep the same order.
        for (int i = owner.m_cells[centre].used > 0 ? 0 : 1; i < n; ++i) {
            int steps = 0;
            for (int e = owner.m_cells[cells[i]].first; e >= 0 && steps < 256; e = owner.m_palette[e].next, ++steps)
                order[count++] = e;
        }
        int lo[3], hi[3];
        owner.CellBox(centre, lo, hi);
        // The bound is the smallest worst-case distance of a candidate to the cell. For a box of
        // 512 to 1023 on each channel, an entry at 768, 768, 768 is at most 256 * 3 = 768 away.
        // One at 1500, 1500, 600 is at least 477 * 2 = 954 away and is dropped; one at 1500, 600,
        // 600 is at least 477 away and stays.
        long long bound = LLONG_MAX;
        for (int i = 0; i < count; ++i) {
            const int* c = owner.m_palette[order[i]].c;
            long long farthest = 0;
            for (int k = 0; k < 3; ++k)
                farthest += std::max(abs(c[k] - lo[k]), abs(c[k] - hi[k]));
            bound = std::min(bound, farthest);
        }
        for (int i = 0; i < count && total - m_start[centre] < 256; ++i) {
            const int* c = owner.m_palette[order[i]].c;
            long long closest = 0;
            for (int k = 0; k < 3; ++k)
                closest += std::max({0, lo[k] - c[k], c[k] - hi[k]});
            // Equality is kept, since an entry that can tie may come first in the search order and
            // be the expected answer.
            if (closest <= bound)
                entries[total++] = static_cast<unsigned char>(order[i]);
        }
    }
    m_start[kCellCount] = total;
    // Handed over last, so a non-null m_entries means that the start table is complete too.
    m_entries = std::move(entries);
    return true;
}

int OvkZDecolor::NearestIndex::Find(int c0, int c1, int c2) const
{
    using namespace ovkz_decolor;
    const OvkZDecolor& o = *m_owner;
    if (!m_entries)
        return o.GetNearest(c0, c1, c2);
    const int p[3] = {Clamp(c0, 0, o.m_levels[0] - 1), Clamp(c1, 0, o.m_levels[1] - 1),
                      Clamp(c2, 0, o.m_levels[2] - 1)};
    const int centre = o.CellOf(p);
    const int first = m_start[centre], end = m_start[centre + 1];
    if (first == end)
        return o.GetNearest(c0, c1, c2);  // the whole palette is searched
    int best = m_entries[first];
    int bestDistance = Distance(p, o.m_palette[best].c);
    for (int i = first + 1; i < end && bestDistance > 0; ++i) {
        const int e = m_entries[i];
        const int d = Distance(p, o.m_palette[e].c);
        // The strict comparison keeps the first of equally distant entries, as GetNearest does.
        if (d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

// Gives the levels a display of the chosen depth would show, going to a byte, masking it and
// coming back. At depth 3 byte 0x9C becomes 0x90. Depth 0 skips the round trip and so adds no
// rounding.
void OvkZDecolor::ReduceToDepth(const int in[3], int out[3]) const
{
    using namespace ovkz_decolor;
    for (int k = 0; k < 3; ++k) {
        if (m_depth == 0) {
            out[k] = in[k];
            continue;
        }
        int byte = GetInverse(k, in[k]) & kDepthMask[m_depth][k];
        out[k] = m_forward[k][byte];
    }
}

OvkZResult OvkZDecolor::Decolor(int width, int height)
{
    if (m_read == nullptr || m_write == nullptr)
        return kOvkErrDecolorNoCallback;
    // The lists are built anew on each call and so reflect the palette as it stands now.
    NearestIndex nearest;
    (void)nearest.Build(*this);  // without the lists every pixel is searched in full
    return m_strength == 0 ? MapPlain(width, height, nearest) : MapDithered(width, height, nearest);
}

OvkZResult OvkZDecolor::MapPlain(int width, int height, const NearestIndex& nearest)
{
    OvkZResult r = Report(2, 0);
    if (r != kOvkOk)
        return r;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int p[3];
            int weight = ReadPixel(x, y, p);
            if (weight < 0)
                return kOvkErrDecolorReadFailed;
            // Without a transparent entry an excluded pixel is mapped by its colour like the
            // others.
            int index = (weight == kOvkDecolorExcluded && m_transparent >= 0) ? m_transparent
                                                                              : nearest.Find(p[0], p[1], p[2]);
            if (m_write(x, y, index) != 0)
                return kOvkErrDecolorWriteFailed;
        }
        if ((r = ReportRow(2, y, height)) != kOvkOk)
            return r;
    }
    return Report(2, 100);
}

// Error diffusion, left to right on every row. acc holds, per column, the
// levels of the pixel being mapped plus the error shares it received; after
// the column is mapped it holds the share for the pixel below. The carry is
// the share for the pixel below the next column.
OvkZResult OvkZDecolor::MapDithered(int width, int height, const NearestIndex& nearest)
{
    OvkZResult r = Report(2, 0);
    if (r != kOvkOk)
        return r;
    const int w = std::max(width, 0);
    // The buffer must start at zero because the first row is added to it like the later ones. The
    // spare elements keep the sizes above zero for an empty row.
    std::unique_ptr<int[]> acc(new (std::nothrow) int[static_cast<size_t>(w) * 3 + 3]());
    std::unique_ptr<int[]> weights(new (std::nothrow) int[static_cast<size_t>(w) + 1]());
    if (acc == nullptr || weights == nullptr)
        return kOvkErrNoMemory;

    const int T = m_tolerance;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < w; ++x) {
            int p[3];
            int weight = ReadPixel(x, y, p);
            if (weight < 0)
                return kOvkErrDecolorReadFailed;
            // The whole row is read before any of it is mapped, so the weights are kept for the
            // second loop.
            weights[x] = weight;
            if (weight == kOvkDecolorExcluded && m_transparent >= 0)
                continue;
            for (int k = 0; k < 3; ++k)
                acc[3 * x + k] += p[k];
        }

        int carry[3] = {0, 0, 0};
        for (int x = 0; x < w; ++x) {
            int* a = acc.get() + 3 * x;
            const bool excluded = weights[x] == kOvkDecolorExcluded;
            int index = (excluded && m_transparent >= 0) ? m_transparent : nearest.Find(a[0], a[1], a[2]);
            if (m_write(x, y, index) != 0)
                return kOvkErrDecolorWriteFailed;
            // An excluded pixel breaks the diffusion: the shares it received and the carry are
            // discarded, even when it was mapped by colour.
            if (excluded) {
                a[0] = a[1] = a[2] = 0;
                carry[0] = carry[1] = carry[2] = 0;
                continue;
            }
            int shown[3];
            ReduceToDepth(m_palette[index].c, shown);
            int s[3];
            bool quiet = true;
            for (int k = 0; k < 3; ++k) {
                int e = a[k] - shown[k];
                // Errors within the tolerance are dropped, then the strength scales the rest as a
                // percentage, truncating toward zero. At strength 90 an error of 50 gives 45, and
                // an error of 1 gives 0.
                if (e >= -T && e <= T)
                    e = 0;
                s[k] = m_strength * e / 100;
                if (s[k] != 0 || carry[k] != 0)
                    quiet = false;
            }
            if (quiet) {
                // The column still holds this row's levels; left in place, they would be added to
                // the next row as if they were error.
                a[0] = a[1] = a[2] = 0;
                continue;
            }
            // Shares that would fall outside the row are lost at its ends.
            int* next = x + 1 < w ? a + 3 : nullptr;
            int* prev = x > 0 ? a - 3 : nullptr;
            for (int k = 0; k < 3; ++k) {
                switch (m_pattern) {
                case 0:
                    if (next)
                        next[k] += s[k] / 2;
                    // Taking the remainder rather than a second half loses nothing: 45 splits into
                    // 22 to the right and 23 below.
                    a[k] = s[k] - s[k] / 2;
                    break;
                case 1: {
                    int part = 10 * s[k] / 27;
                    if (next)
                        next[k] += part;
                    // The assignment replaces the used levels with the share for the pixel below.
                    // The old carry, left by the previous column, has to be read before the next
                    // line overwrites it. For 45, the right and lower pixels get 16 each and 13 is
                    // carried to the lower right.
                    a[k] = part + carry[k];
                    carry[k] = s[k] - 2 * part;
                    break;
                }
                default: {
                    int part = 10 * s[k] / 34;
                    if (next)
                        next[k] += part;
                    a[k] = part + carry[k];
                    // The previous column is already mapped and holds its share for the next row,
                    // so adding here sends error to the lower left. For 45 the shares are 13
                    // right, 13 below, 9 lower left and 10 carried to the lower right.
                    if (prev)
                        prev[k] += 7 * s[k] / 34;
                    carry[k] = s[k] - 27 * s[k] / 34;
                    break;
                }
                }
            }
        }
        if ((r = ReportRow(2, y, height)) != kOvkOk)
            return r;
    }
    return Report(2, 100);
}
