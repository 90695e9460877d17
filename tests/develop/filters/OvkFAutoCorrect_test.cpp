// The filter runner: point filters in place on tiles and neighbourhood
// filters row by row, the channels a run may write, the two masks, growing
// by margins, row format fallbacks, progress bands, refusals, failures of
// tiles and mask tiles, the shared row buffer, analysis passes and
// parameter objects.
#include "OvkFAutoCorrect.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "../../buffer/TccbTestSupport.h"
#include "OvkFCMY3.h"
#include "OvkFGamma.h"
#include "OvkFPGE7.h"
#include "FilterTestSupport.h"
#include "OvkFPointFilter.h"

using namespace filter_test;

namespace {
namespace ovkf_auto_correct_test {

// Serves as the progress context of a run: Report appends a band per call and hands answer back to
// the runner. An answer of 0 lets the run go on; the tests set 1, 3 or 9 and expect that same
// number as the result of the stopped run.
struct Bands {
    std::vector<OvkZRect> bands;
    OvkZResult answer = 0;
    // Static, so that it fits a plain callback pointer; the object comes in through context.
    // RunShared and Correct pass the Bands pointer and this function together or pass null for
    // both.
    static OvkZResult Report(void* context, const OvkZRect* band, const OvkZRect*)
    {
        Bands* b = static_cast<Bands*>(context);
        b->bands.push_back(*band);
        return b->answer;
    }
};

// The pixels of area of a 4- or 8-byte buffer, rows top to bottom.
std::vector<uint8_t> ReadArea(OvkZTccb* b, const OvkZRect& area)
{
    std::vector<uint8_t> v(size_t(area.Width()) * area.Height() * b->GetPixelSize());
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
    // functions that return void. After a failed read the zero-filled vector is still returned.
    EXPECT_EQ(b->ReadRect(area, OvkZRect(0, 0, area.Width(), area.Height()), v.data(),
                          OvkZArraySize(area.Width(), area.Height())),
              kOvkOk);
    return v;
}

// The counterpart of ReadArea: v must hold Width x Height pixels of the buffer's own pixel size,
// rows without padding. A failed ASSERT leaves only this helper; the calling test goes on.
void WriteArea(OvkZTccb* b, const OvkZRect& area, const std::vector<uint8_t>& v)
{
    ASSERT_EQ(b->WriteRect(area, OvkZRect(0, 0, area.Width(), area.Height()), v.data(),
                           OvkZArraySize(area.Width(), area.Height())),
              kOvkOk);
}

// The index counts 16-bit samples, not bytes: pixel p, channel k of an 8-byte picture is sample 4
// * p + k. Copying the two bytes avoids reading a byte vector through a pointer of another type.
uint16_t Sample16(const std::vector<uint8_t>& v, size_t i)
{
    uint16_t s;
    memcpy(&s, &v[2 * i], 2);
    return s;
}

// Left and top belong to the rectangle, right and bottom do not: with (40, 10, 70, 50) the pixel
// (69, 49) is inside and (70, 49) is not.
bool Inside(const OvkZRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A neighbourhood filter on the line window: each colour sample becomes the
// largest of its n x n neighbours (edges repeat); alpha stays. It takes the
// formats in its set (bits / 8 as bit numbers) and records what it saw.
class MaxFilter : public OvkFBuffer {
public:
    // A set bit at bits / 8 accepts that row format: 1 << 3 is 24 bits, 1 << 4 is 32, 1 << 6 is 48
    // and 1 << 8 is 64. With n = 1 the window is the sample itself, so a run shows nothing but the
    // conversion of the rows.
    explicit MaxFilter(int32_t n = 3, uint32_t formats = 1u << 4) : m_n(n), m_formats(formats) { }

    OvkZResult GetParamInfo(int32_t* info) override
    {
        // No parameter block is needed, which is why RunShared can pass null for it.
        if (info != nullptr)
            info[0] = info[1] = 0;
        return kOvkOk;
    }
    // Sums sample 0 of every row into block[0] (int64) and counts rows.
    OvkZResult PreScan(const OvkFImageDescription* d, OvkFPullFunc pull, void* context, void* block, int32_t) override
    {
        const int bytes = d->bitsPerPixel / 8;
        std::vector<uint8_t> row(size_t(d->width) * bytes);
        // The caller provides two int64 values and must zero them, as the sums below are added to
        // what is already there.
        int64_t* found = static_cast<int64_t*>(block);
        scanBits = d->bitsPerPixel;
        for (int32_t y = 0; y < d->height; ++y) {
            // Rows come one per pull, top to bottom; a failed pull ends the scan with its code,
            // and the sums then cover only the rows read so far.
            const OvkZResult r = pull(context, row.data());
            if (r != kOvkOk)
                return r;
            // More than 4 bytes a pixel means 16-bit samples. For 64-bit rows the index x * 8 / 2
            // is sample 4x, channel 0 of pixel x; for 24- and 32-bit rows channel 0 is the byte at
            // x * bytes.
            for (int32_t x = 0; x < d->width; ++x)
                found[0] += bytes > 4 ? Sample16(row, size_t(x) * bytes / 2) : row[size_t(x) * bytes];
            ++found[1];
        }
        return kOvkOk;
    }
    OvkZResult GetDefaultParameter(void*) override { return kOvkOk; }
    OvkZResult Setup(const OvkFImageDescription* d, OvkFImageDescription* out, OvkFPullFunc pull, void*) override
    {
        // The format is refused before anything is recorded or the line window is set, so seen
        // keeps the description of the last accepted Setup.
        const OvkZResult r = CheckBitsPerPixel(d->bitsPerPixel);
        if (r != kOvkOk)
            return r;
        // Tests read the area and the bit depth the runner chose from this copy, including the
        // growth by margins.
        seen = *d;
        if (out != nullptr)
            *out = *d;
        // The window of m_n rows is fed by pull from here on; ProcessRow depends on it, so Setup
        // has to succeed first.
        return SetLineWindow(d, pull, m_n);
    }
    OvkZResult ProcessRow(void* context, void* row) override
    {
        void* lines[kMaxWindowLines];
        // Moves the window one row down and fills lines with m_n row pointers, the row being
        // produced at m_n / 2. The array has the base class's maximum size, so m_n must not exceed
        // kMaxWindowLines.
        const OvkZResult r = NextLine(context, lines);
        if (r != kOvkOk)
            return r;
        // Counted only once the window has moved, so rowsOut is the number of rows really
        // produced.
        ++rowsOut;
        const int32_t w = m_description.width, bits = m_description.bitsPerPixel;
        const int32_t samples = bits == 24 || bits == 48 ? 3 : 4;
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < samples; ++c) {
                // Starts from the centre sample. For alpha (c == 3) the loop below is skipped, so
                // this value goes out unchanged.
                uint32_t best = Get(lines[m_n / 2], size_t(x) * samples + c, bits);
                for (int32_t i = 0; i < m_n && c < 3; ++i)
                    for (int32_t dx = -(m_n / 2); dx < m_n - m_n / 2; ++dx) {
                        // Columns past either end repeat the edge sample: with w = 10 and x = 9,
                        // dx = 1 reads column 9 again.
                        const int32_t xx = x + dx < 0 ? 0 : x + dx >= w ? w - 1 : x + dx;
                        const uint32_t v = Get(lines[i], size_t(xx) * samples + c, bits);
                        best = v > best ? v : best;
                    }
                Put(row, size_t(x) * samples + c, bits, best);
            }
        return kOvkOk;
    }
    OvkZResult End() override
    {
        // Counted before the base class ends its own work. The tests expect one End and one Abort
        // per run, whether it succeeds, fails or is stopped.
        ++ends;
        return OvkFBuffer::End();
    }
    OvkZResult Abort() override
    {
        ++aborts;
        return kOvkOk;
    }
    OvkZResult CheckBitsPerPixel(int32_t bits) override
    {
        // The depth must be a multiple of 8, and bits / 8 below 32 keeps the shift within the
        // mask. For example 48 tests bit 6, while 16 tests bit 2.
        return bits % 8 == 0 && bits / 8 < 32 && (m_formats >> (bits / 8)) & 1 ? kOvkOk : kOvkFErrBitsPerPixel;
    }
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription*, const void*) override
    {
        // Counted so that a test can bound how often the runner asks.
        ++marginCalls;
        // Each call answers with wider margins than the one before, so an area grown by them never
        // settles.
        if (growForever)
            out->Set(-marginCalls, -marginCalls, marginCalls + 1, marginCalls + 1);
        else
            out->Set(-(m_n / 2), -(m_n / 2), m_n - m_n / 2, m_n - m_n / 2);
        return kOvkOk;
    }

    // What the runner did with this filter, for the tests to check. The counters add up over all
    // runs of one object, so a test that wants the numbers of a single run takes a fresh one.
    OvkFImageDescription seen = {};
    int32_t rowsOut = 0, ends = 0, aborts = 0, marginCalls = 0, scanBits = 0;
    bool growForever = false;

private:
    // Rows of up to 32 bits a pixel have byte samples, wider ones 16-bit samples; i counts samples
    // in both cases. Put follows the same rule.
    static uint32_t Get(const void* row, size_t i, int32_t bits)
    {
        if (bits <= 32)
            return static_cast<const uint8_t*>(row)[i];
        return static_cast<const uint16_t*>(row)[i];
    }
    static void Put(void* row, size_t i, int32_t bits, uint32_t v)
    {
        if (bits <= 32)
            static_cast<uint8_t*>(row)[i] = uint8_t(v);
        else
            static_cast<uint16_t*>(row)[i] = uint16_t(v);
    }

    // The width and height of the window in pixels; 1 makes the filter an identity.
    int32_t m_n;
    uint32_t m_formats;
};

// The expected MaxFilter result at (x, y) of channel c over the picture in
// p (width w, 4-byte pixels, origin 0, 0), neighbours clamped to area.
uint8_t MaxAt(const std::vector<uint8_t>& p, int32_t w, const OvkZRect& area, int32_t x, int32_t y, int c)
{
    uint8_t best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Neighbours are clamped to the area the filter was given, not to the picture. A run
            // that does not grow therefore gives other values at the rectangle's border than one
            // that does.
            const int32_t xx = std::min(std::max(x + dx, area.left), area.right - 1);
            const int32_t yy = std::min(std::max(y + dy, area.top), area.bottom - 1);
            // Row yy starts at yy * w with no offset, so p must begin at (0, 0) even when area
            // does not.
            best = std::max(best, p[(size_t(yy) * w + xx) * 4 + c]);
        }
    return best;
}

// Mono in luminance mode with End and Abort counted.
class CountingMono : public OvkFMono {
public:
    OvkZResult End() override
    {
        // Does not call the base class; only the count matters to the tests.
        ++ends;
        return kOvkOk;
    }
    OvkZResult Abort() override
    {
        ++aborts;
        return kOvkOk;
    }
    int ends = 0, aborts = 0;
};

// Weights 1, 6 and 3 over 10, with the 9 rounding any fraction up: (10, 20, 30) sums to 220 and
// gives 22, (11, 20, 30) sums to 221 and gives 23. The 16-bit case in RowFormatFallbacks truncates
// instead, so this helper does not serve there.
uint8_t Luma8(const uint8_t* p)
{
    return uint8_t((p[0] + 6 * p[1] + 3 * p[2] + 9) / 10);
}

// Runs the shared runner with the common defaults.
OvkZResult RunShared(OvkZTccb* b, OvkFBase* f, const OvkZRect* rect, int32_t channels = 0, OvkZTccb* select = nullptr,
                     bool grow = false, OvkZTccb* blend = nullptr, Bands* bands = nullptr)
{
    // The parameter block is null, so each filter runs with what it does by default. A null rect
    // means the whole picture. The channels argument is 0 for every channel, 1 for colour only and
    // 2 for alpha only.
    return OvkFAutoCorrect::Shared().RunFilter(b, f, nullptr, rect, bands, bands ? Bands::Report : nullptr, channels,
                                               select, grow, blend);
}

}  // namespace ovkf_auto_correct_test
}  // namespace

TEST(OvkFAutoCorrect, RunsAFilterOverARectangle)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 50, 200);
    ASSERT_EQ(tccb_test::WritePicture(b, 3, area), kOvkOk);
    // The same seed, area and pixel size as WritePicture, so these are the bytes just written,
    // obtained without reading the buffer back.
    const std::vector<uint8_t> before = tccb_test::MakePixels(3, area, 4);
    XorFilter filter;
    // The first byte is the value XORed into each colour byte; the rest of the block is zero.
    uint8_t block[kTestBlockSize] = {0x55};
    const OvkZRect rect(10, 5, 40, 195);
    Bands bands;
    ASSERT_EQ(OvkFAutoCorrect::Shared().RunFilter(b, &filter, block, &rect, &bands, Bands::Report, 0, nullptr, false,
                                                  nullptr),
              kOvkOk);
    std::vector<uint8_t> after = ReadArea(b, area);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 50; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * 50 + x) * 4 + c;
                // Two conditions at once: pixels outside the rectangle stay, and inside it alpha
                // stays although channels is 0.
                const bool inside = Inside(rect, x, y) && c < 3;
                ASSERT_EQ(after[i], inside ? uint8_t(before[i] ^ 0x55) : before[i]) << x << "," << y << "," << c;
            }
    // In place, one band per tile row; the last one ends at the bottom.
    ASSERT_GE(bands.bands.size(), 3u);
    // The bands follow the rectangle, not the tile grid: the first starts at its top, 5, and not
    // at the tile's top, 0.
    EXPECT_EQ(bands.bands.front().top, 5);
    EXPECT_EQ(bands.bands.back().bottom, 195);
    // Neighbouring bands touch, so together they cover the rectangle's rows without a gap or an
    // overlap.
    for (size_t i = 1; i < bands.bands.size(); ++i)
        EXPECT_EQ(bands.bands[i].top, bands.bands[i - 1].bottom);

    // Alpha only: the XOR of colour bytes changes nothing then.
    ASSERT_EQ(
        OvkFAutoCorrect::Shared().RunFilter(b, &filter, block, nullptr, nullptr, nullptr, 2, nullptr, false, nullptr),
        kOvkOk);
    EXPECT_EQ(ReadArea(b, area), after);
}

TEST(OvkFAutoCorrect, PointFilterInPlaceOverTilesItCuts)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 100, 80);  // tiles of 32 x 32: 4 columns, 3 rows
    ASSERT_EQ(tccb_test::WritePicture(b, 7, area), kOvkOk);
    const std::vector<uint8_t> before = ReadArea(b, area);
    // Remembers which block each cell names before the run. Equal pixels alone would not show
    // whether an untouched tile had been replaced by a copy.
    int32_t cells[4][3];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            cells[c][r] = b->GetTile(c, r);
    const OvkZRect rect(40, 10, 70, 50);  // tile columns 1 and 2, rows 0 and 1
    CountingMono mono;
    ASSERT_EQ(RunShared(b, &mono, &rect), kOvkOk);
    // Abort is expected after a successful run too: the runner calls it as part of its normal
    // ending.
    EXPECT_EQ(mono.ends, 1);
    EXPECT_EQ(mono.aborts, 1);
    const std::vector<uint8_t> after = ReadArea(b, area);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const size_t i = (size_t(y) * 100 + x) * 4;
            // Computed from the pixels before the run, since the filter overwrites them in place.
            const uint8_t g = Luma8(&before[i]);
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(after[i + c], Inside(rect, x, y) && c < 3 ? g : before[i + c]) << x << "," << y << "," << c;
        }
    // Tiles outside the rectangle keep their very blocks.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            if (c == 0 || c == 3 || r == 2) {
                EXPECT_EQ(b->GetTile(c, r), cells[c][r]) << c << "," << r;
            }
    // Writing inside the picture leaves the image rectangle as it was.
    EXPECT_EQ(b->GetRect(), area);

    // Alpha only: mono changes colour, so nothing changes.
    ASSERT_EQ(RunShared(b, &mono, nullptr, 2), kOvkOk);
    EXPECT_EQ(ReadArea(b, area), after);
}

TEST(OvkFAutoCorrect, Masks)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 70, 40);
    const OvkZRect rect(5, 3, 66, 37);
    OvkZTccb* select = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* blend = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* zero = f.section->CreateTccb(4, nullptr, 0);  // nothing written: all bytes 0
    // Select bytes 0 or 255 by a pattern; blend weights and strengths vary.
    std::vector<uint8_t> sel = tccb_test::MakePixels(11, area, 4), mix = tccb_test::MakePixels(12, area, 4);
    // Made strictly 0 or 255 because select works as a switch per byte: every channel of a pixel
    // has its own.
    for (uint8_t& v : sel)
        v = v & 1 ? 255 : 0;
    // The weights stay as they are and only the fourth byte, the strength, becomes 0. That alone
    // must turn the blend off, since it multiplies the weights.
    std::vector<uint8_t> weak = mix;
    for (size_t i = 3; i < weak.size(); i += 4)
        weak[i] = 0;  // strength 0 everywhere
    WriteArea(select, area, sel);
    WriteArea(blend, area, mix);
    OvkZTccb* weakBlend = f.section->CreateTccb(4, nullptr, 0);
    WriteArea(weakBlend, area, weak);

    // One point filter (in place) and one neighbourhood filter (row path,
    // grown by its margins).
    for (bool rows : {false, true}) {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(tccb_test::WritePicture(b, 5, area), kOvkOk);
        const std::vector<uint8_t> u = ReadArea(b, area);
        // The unmasked result, from a run over a copy.
        OvkZTccb* copy = f.section->DuplicateTccb(b);
        MaxFilter max;
        OvkFMono mono;
        OvkFBase* filter = rows ? static_cast<OvkFBase*>(&max) : &mono;
        ASSERT_EQ(RunShared(copy, filter, &rect, 0, nullptr, rows), kOvkOk);
        const std::vector<uint8_t> filtered = ReadArea(copy, area);
        // If the filter left the picture alone, every masked comparison below would pass without
        // proving anything.
        ASSERT_NE(filtered, u);

        // Two ways to let nothing through: zero as a select mask and weakBlend as a blend mask.
        // Both must leave b as it was, which is why it can go on serving as the source of the
        // copies below.
        for (OvkZTccb* nothing : {zero, weakBlend}) {
            const bool asSelect = nothing == zero;
            ASSERT_EQ(RunShared(b, filter, &rect, 0, asSelect ? nothing : nullptr, rows, asSelect ? nullptr : nothing),
                      kOvkOk);
            EXPECT_EQ(ReadArea(b, area), u) << rows << asSelect;
        }
        struct Case {
            bool select, blend;
        };
        for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
            // A fresh copy per case, so that no case filters the result of the one before.
            OvkZTccb* run = f.section->DuplicateTccb(b);
            ASSERT_EQ(RunShared(run, filter, &rect, 0, c.select ? select : nullptr, rows, c.blend ? blend : nullptr),
                      kOvkOk);
            const std::vector<uint8_t> got = ReadArea(run, area);
            for (int32_t y = 0; y < area.bottom; ++y)
                for (int32_t x = 0; x < area.right; ++x) {
                    const size_t i = (size_t(y) * area.right + x) * 4;
                    for (int k = 0; k < 4; ++k) {
                        uint32_t want = filtered[i + k];
                        // Decided per byte, not per pixel: one channel can take the filtered value
                        // while its neighbour in the same pixel keeps the old one.
                        if (c.select && sel[i + k] == 0)
                            want = u[i + k];
                        if (c.blend && Inside(rect, x, y)) {
                            // Colour is weighted by its own mask byte times the strength, alpha by
                            // the strength alone. Weight 200 and strength 128 give w = 25600 / 255
                            // = 100; an old value of 50 and a new one of 150 then give (155 * 50 +
                            // 100 * 150) / 255 = 89. Both divisions truncate, so their order
                            // matters for exact equality.
                            const uint32_t s = mix[i + 3];
                            const uint32_t w = k == 3 ? s : mix[i + k] * s / 255;
                            want = ((255 - w) * u[i + k] + w * want) / 255;
                        }
                        ASSERT_EQ(got[i + k], want) << rows << c.select << c.blend << " " << x << "," << y << "," << k;
                    }
                }
            ASSERT_EQ(f.section->DeleteTccb(run), kOvkOk);
        }
        ASSERT_EQ(f.section->DeleteTccb(copy), kOvkOk);
    }

    // Masks serve 4-byte pixels only.
    OvkZTccb* wide = f.section->CreateTccb(8, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(wide, 3, OvkZRect(0, 0, 8, 8)), kOvkOk);
    OvkFMono mono;
    // Refused from both sides: here the picture has 8-byte pixels and the mask 4, in the next call
    // the picture has 4 and the blend mask 8.
    EXPECT_EQ(RunShared(wide, &mono, nullptr, 0, select), kOvkFErrNotSupported);
    EXPECT_EQ(RunShared(select, &mono, nullptr, 0, wide), kOvkFErrNotSupported);
}

TEST(OvkFAutoCorrect, GrowsByMargins)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 40, 40);
    struct Case {
        OvkZRect rect;
        OvkZRect read;  // the area the filter is described
    };
    const Case cases[] = {
        {OvkZRect(15, 12, 25, 22), OvkZRect(14, 11, 26, 23)},  // 10 x 10 inside: 12 x 12 read
        {OvkZRect(0, 0, 10, 10), OvkZRect(0, 0, 11, 11)},      // the corner: clipped to the picture
        {OvkZRect(35, 30, 45, 50), OvkZRect(34, 29, 45, 50)},  // beyond the picture: up to the rectangle
    };
    for (const Case& c : cases) {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(tccb_test::WritePicture(b, 9, area), kOvkOk);
        // The union with the rectangle, so that pixels beyond the picture are compared too. It
        // starts at (0, 0) in these cases, which the indexing below and MaxAt rely on.
        const OvkZRect all = area.UnionCopy(c.rect);
        const std::vector<uint8_t> before = ReadArea(b, all);
        MaxFilter max;
        ASSERT_EQ(RunShared(b, &max, &c.rect, 0, nullptr, true), kOvkOk);
        const OvkZRect seen(max.seen.left, max.seen.top, max.seen.left + max.seen.width,
                            max.seen.top + max.seen.height);
        EXPECT_EQ(seen, c.read) << tccb_test::Describe(c.rect);
        // The filter makes every row of the grown area, 12 for the first case, although only the
        // 10 rows of the rectangle may reach the buffer.
        EXPECT_EQ(max.rowsOut, c.read.Height());
        EXPECT_EQ(max.ends, 1);
        EXPECT_EQ(max.aborts, 1);
        // Only the rectangle changes, from neighbours inside the read area.
        const std::vector<uint8_t> after = ReadArea(b, all);
        const int32_t w = all.Width();
        for (int32_t y = all.top; y < all.bottom; ++y)
            for (int32_t x = all.left; x < all.right; ++x)
                for (int k = 0; k < 4; ++k) {
                    const size_t i = (size_t(y) * w + x) * 4 + k;
                    // The maximum is taken from the pixels before the run. A filter that read rows
                    // already written would spread bright values downwards and fail here.
                    const uint8_t want = Inside(c.rect, x, y) && k < 3 ? MaxAt(before, w, c.read, x, y, k) : before[i];
                    ASSERT_EQ(after[i], want) << tccb_test::Describe(c.rect) << " " << x << "," << y << "," << k;
                }
        ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
    }

    // Without growing the filter reads the rectangle alone; margins that
    // never settle are refused after a bounded number of rounds.
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 9, area), kOvkOk);
    MaxFilter plain;
    const OvkZRect rect(15, 12, 25, 22);
    ASSERT_EQ(RunShared(b, &plain, &rect), kOvkOk);
    // Ten columns, the rectangle's own width, although GetMargins would have asked for twelve.
    EXPECT_EQ(plain.seen.width, 10);
    const std::vector<uint8_t> before = ReadArea(b, area);
    MaxFilter runaway;
    runaway.growForever = true;
    EXPECT_EQ(RunShared(b, &runaway, &rect, 0, nullptr, true), kOvkFErrGeneral);
    // One call more than the limit is allowed for, so the check bounds the asking without fixing
    // the exact number.
    EXPECT_LE(runaway.marginCalls, OvkFAutoCorrect::kMaxGrowRounds + 1);
    // End and Abort run on this refusal as well, and no pixel has been written by then.
    EXPECT_EQ(runaway.ends, 1);
    EXPECT_EQ(runaway.aborts, 1);
    EXPECT_EQ(ReadArea(b, area), before);
}

TEST(OvkFAutoCorrect, RowFormatFallbacks)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 37, 9);
    // Built with default arguments to match the tables of the shared runner; the expected values
    // go through the same steps as the runner's rows.
    const OvkFGamma8to12 toLinear;
    const OvkFGamma12to8 toEncoded;

    // A filter of 48-bit rows over 4-byte pixels, colour only: the maximum
    // in linear values, back through the tables; alpha untouched.
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 4, area), kOvkOk);
    const std::vector<uint8_t> before = ReadArea(b, area);
    for (uint32_t formats : {1u << 6, 1u << 3}) {  // 48 bits, then 24
        OvkZTccb* run = f.section->DuplicateTccb(b);
        MaxFilter max(3, formats);
        ASSERT_EQ(RunShared(run, &max, nullptr, 1), kOvkOk);
        // Shows that the runner found the format the filter accepts, although the buffer has 32
        // bits a pixel.
        EXPECT_EQ(max.seen.bitsPerPixel, formats == (1u << 6) ? 48 : 24);
        const std::vector<uint8_t> after = ReadArea(run, area);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 37; ++x)
                for (int k = 0; k < 4; ++k) {
                    const size_t i = (size_t(y) * 37 + x) * 4 + k;
                    uint8_t want = before[i];
                    if (k < 3) {
                        // The maximum is taken on bytes and converted afterwards, while the filter
                        // compares linear values. The two agree as long as toLinear never
                        // decreases. The 24-bit rows keep bytes, so there the maximum itself is
                        // expected.
                        const uint8_t m = MaxAt(before, 37, area, x, y, k);
                        want = formats == (1u << 6) ? toEncoded.Lookup(k, toLinear.Lookup(k, m)) : m;
                    }
                    ASSERT_EQ(after[i], want) << formats << " " << x << "," << y << "," << k;
                }
        // Every channel (or alpha alone) needs 64 bits: refused.
        MaxFilter refused(3, formats);
        EXPECT_EQ(RunShared(run, &refused, nullptr, 0), kOvkFErrGeneral);
        EXPECT_EQ(RunShared(run, &refused, nullptr, 2), kOvkFErrGeneral);
        // One End for each of the two refused runs on this object.
        EXPECT_EQ(refused.ends, 2);
        ASSERT_EQ(f.section->DeleteTccb(run), kOvkOk);
    }
    MaxFilter none(3, 1u << 2);  // 16 bits only: nothing to convert to
    EXPECT_EQ(RunShared(b, &none, nullptr, 1), kOvkFErrBitsPerPixel);

    // A filter of 64-bit rows over 4-byte pixels, every channel.
    {
        // A window of one sample, so any change comes from the way to 16 bits and back.
        MaxFilter max(1, 1u << 8);
        OvkZTccb* run = f.section->DuplicateTccb(b);
        ASSERT_EQ(RunShared(run, &max, nullptr, 0), kOvkOk);
        const std::vector<uint8_t> after = ReadArea(run, area);
        for (size_t i = 0; i < after.size(); ++i) {
            const int k = int(i % 4);
            // The colour round trip may change a byte and is therefore looked up, but alpha must
            // come back exactly.
            const uint8_t want = k < 3 ? toEncoded.Lookup(k, toLinear.Lookup(k, before[i])) : before[i];
            ASSERT_EQ(after[i], want) << i;
        }
    }

    // 8-byte pixels: a filter of 32-bit rows goes through the tables both
    // ways; mono takes them in place, and alone alpha keeps the colour.
    OvkZTccb* wide = f.section->CreateTccb(8, nullptr, 0);
    // MakePixels fills raw bytes, so the samples span the whole 16-bit range; the loop folds them
    // to below 4400, mostly within the tables and a few above.
    std::vector<uint8_t> pixels = tccb_test::MakePixels(6, area, 8);
    for (size_t i = 0; i < pixels.size() / 2; ++i) {
        const uint16_t s = uint16_t(Sample16(pixels, i) % 4400);  // some levels above 4087
        memcpy(&pixels[2 * i], &s, 2);
    }
    WriteArea(wide, area, pixels);
    // Runs without a block here, and the expected values below show that it then XORs with 0xFF.
    XorFilter xorFilter;
    ASSERT_EQ(RunShared(wide, &xorFilter, nullptr, 0), kOvkOk);
    std::vector<uint8_t> after = ReadArea(wide, area);
    for (size_t i = 0; i < pixels.size() / 2; ++i) {
        const int k = int(i % 4);
        const uint16_t v = Sample16(pixels, i);
        // The table ends at 4087, so larger levels must become 255 and not be looked up beyond its
        // end.
        const uint8_t e = v < 4088 ? toEncoded.Lookup(k, v) : 255;
        // Alpha skips the tables: v / 16, held to 255, goes back as 16 * byte + 7. So 100 becomes
        // 6 and then 103, and 4300 becomes 255 and then 4087. Colour is encoded, XORed as a byte
        // and made linear again.
        const uint16_t want = k < 3 ? toLinear.Lookup(k, uint8_t(e ^ 0xFF)) : uint16_t(std::min(v / 16, 255) * 16 + 7);
        ASSERT_EQ(Sample16(after, i), want) << i;
    }
    // Puts the original samples back, because the run before has changed colour and alpha.
    WriteArea(wide, area, pixels);
    OvkFMono mono;
    ASSERT_EQ(RunShared(wide, &mono, nullptr, 2), kOvkOk);
    EXPECT_EQ(ReadArea(wide, area), pixels);
    ASSERT_EQ(RunShared(wide, &mono, nullptr, 1), kOvkOk);
    after = ReadArea(wide, area);
    for (size_t p = 0; p < pixels.size() / 8; ++p) {
        // Mono works on the 16-bit samples directly here and truncates. Had the rows gone through
        // bytes, the low bits of alpha would be lost and the comparison below would fail.
        const uint32_t g =
            (Sample16(pixels, 4 * p) + 6u * Sample16(pixels, 4 * p + 1) + 3u * Sample16(pixels, 4 * p + 2)) / 10;
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(Sample16(after, 4 * p + k), k < 3 ? g : Sample16(pixels, 4 * p + 3)) << p;
    }
    // A wide filter of its own format runs row by row, channels kept.
    WriteArea(wide, area, pixels);
    MaxFilter wideMax(3, 1u << 8);
    ASSERT_EQ(RunShared(wide, &wideMax, nullptr, 2), kOvkOk);
    EXPECT_EQ(ReadArea(wide, area), pixels);  // the maximum changes colour only
    // Pixels of 2 bytes: no format, nothing changes.
    OvkZTccb* narrow = f.section->CreateTccb(2, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(narrow, 3, OvkZRect(0, 0, 8, 8)), kOvkOk);
    // No row format exists for 2-byte pixels, so the run is refused whatever the filter accepts.
    EXPECT_EQ(RunShared(narrow, &xorFilter, nullptr, 0), kOvkFErrBitsPerPixel);
}

TEST(OvkFAutoCorrect, ProgressBands)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 20, 200);
    ASSERT_EQ(tccb_test::WritePicture(b, 2, area), kOvkOk);
    // Row by row: bands of 32 rows once 64 are past, then the rest.
    MaxFilter max;
    Bands bands;
    ASSERT_EQ(RunShared(b, &max, nullptr, 0, nullptr, false, nullptr, &bands), kOvkOk);
    // 200 rows make six bands of 32, up to row 192, and one of the remaining 8.
    ASSERT_EQ(bands.bands.size(), 7u);
    for (size_t i = 0; i < bands.bands.size(); ++i) {
        EXPECT_EQ(bands.bands[i].top, int(32 * i));
        // The last band ends at the picture's bottom, 200, and not at the next multiple of 32,
        // 224.
        EXPECT_EQ(bands.bands[i].bottom, i + 1 < bands.bands.size() ? int(32 * i + 32) : 200);
        EXPECT_EQ(bands.bands[i].left, 0);
        EXPECT_EQ(bands.bands[i].right, 20);
    }
    // A first answer of 1 stops either path after one band; End and Abort
    // still run.
    for (bool rows : {true, false}) {
        // Read again in each pass, since the runs before have changed the same buffer.
        const std::vector<uint8_t> before = ReadArea(b, area);
        MaxFilter stopRows;
        CountingMono stopTiles;
        Bands stop;
        stop.answer = 1;
        // The result is the callback's own answer, not an error code of the runner.
        ASSERT_EQ(RunShared(b, rows ? static_cast<OvkFBase*>(&stopRows) : &stopTiles, nullptr, 0, nullptr, false,
                            nullptr, &stop),
                  1);
        ASSERT_EQ(stop.bands.size(), 1u);
        EXPECT_EQ(rows ? stopRows.ends : stopTiles.ends, 1);
        EXPECT_EQ(rows ? stopRows.aborts : stopTiles.aborts, 1);
        const std::vector<uint8_t> after = ReadArea(b, area);
        const size_t bandEnd = size_t(stop.bands[0].bottom) * 20 * 4;
        // The reported band really has been written before the report: its pixels differ when the
        // run stops.
        EXPECT_NE(std::vector<uint8_t>(after.begin(), after.begin() + bandEnd),
                  std::vector<uint8_t>(before.begin(), before.begin() + bandEnd));
        // Compared from row 96 on only. The row path reports its first band once 64 rows are past,
        // so rows below that band may already be changed; the rows in between are left unchecked.
        EXPECT_EQ(std::vector<uint8_t>(after.begin() + 96 * 20 * 4, after.end()),
                  std::vector<uint8_t>(before.begin() + 96 * 20 * 4, before.end()));
    }
}

TEST(OvkFAutoCorrect, TilesThatCannotBeLockedAreErrors)
{
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 64, 64);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* mask = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 1, area), kOvkOk);
    ASSERT_EQ(tccb_test::WritePicture(mask, 2, area), kOvkOk);
    // A cell naming a block that does not exist, in the buffer and then in
    // the mask; the run must not pass over it as if it were done.
    for (OvkZTccb* broken : {b, mask}) {
        // The area is two by two tiles and cell (1, 1) is the last of them, so the failure comes
        // after other tiles could be done.
        const int32_t kept = broken->GetTile(1, 1);
        ASSERT_EQ(broken->SetTile(1, 1, 99999), kOvkOk);
        ovkf_auto_correct_test::CountingMono mono;
        // The mask is passed in both rounds; which of the two buffers is broken is the only
        // difference, and the answer must be the same lock error.
        EXPECT_EQ(ovkf_auto_correct_test::RunShared(b, &mono, nullptr, 0, mask), kOvkErrTccbLock);
        EXPECT_EQ(mono.ends, 1);
        EXPECT_EQ(mono.aborts, 1);
        // Restored, so that the second round fails because of the mask and not because of the
        // buffer.
        ASSERT_EQ(broken->SetTile(1, 1, kept), kOvkOk);
    }
}

TEST(OvkFAutoCorrect, SharedRowBuffer)
{
    using namespace ovkf_auto_correct_test;
    bool shared = false, second = true;
    uint8_t* a = OvkFAutoCorrect::TakeRowBuffer(100, &shared);
    // Asked for while a is still held. The flag starts as true so that the check below proves it
    // was written.
    uint8_t* b = OvkFAutoCorrect::TakeRowBuffer(100, &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(shared);
    EXPECT_FALSE(second);  // in use: from the heap
    EXPECT_NE(a, b);
    // Both kinds go back through the same call, which has to tell them apart. Only the return of a
    // frees the static buffer for later takers.
    OvkFAutoCorrect::GiveRowBuffer(b);
    OvkFAutoCorrect::GiveRowBuffer(a);
    // One byte over the limit goes to the heap although the static buffer is free; exactly the
    // limit, below, still fits.
    uint8_t* big = OvkFAutoCorrect::TakeRowBuffer(OvkFAutoCorrect::kStaticRowBytes + 1, &shared);
    EXPECT_FALSE(shared);
    OvkFAutoCorrect::GiveRowBuffer(big);
    uint8_t* again = OvkFAutoCorrect::TakeRowBuffer(OvkFAutoCorrect::kStaticRowBytes, &shared);
    EXPECT_TRUE(shared);
    // The same address as at first, so the static buffer was properly given back in between.
    EXPECT_EQ(again, a);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % 32, 0u);
    OvkFAutoCorrect::GiveRowBuffer(again);

    // Two runners on two threads at once, rows of each fitting the static
    // buffer: both results are right.
    tccb_test::SectionFixture f1, f2;
    const OvkZRect area(0, 0, 60, 90);
    // One section per picture, so the two threads share no tiles, only the static row buffer.
    OvkZTccb* pictures[2] = {f1.section->CreateTccb(4, nullptr, 0), f2.section->CreateTccb(4, nullptr, 0)};
    std::vector<uint8_t> before[2];
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(tccb_test::WritePicture(pictures[t], 20 + t, area), kOvkOk);
        before[t] = ReadArea(pictures[t], area);
    }
    // Starts as a value other than success, so a thread that never stores its result fails the
    // check.
    OvkZResult results[2] = {-1, -1};
    std::thread threads[2];
    // t is captured by value: the loop changes it while the threads run, and a reference could
    // make both work on the same picture.
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            // A runner of its own for each thread. Its arguments have to give the same tables as
            // the default ones, since the expected bytes below are made with those.
            OvkFAutoCorrect runner(1.8, 1.8, 1.8, 255, 255, 255, 1.8, 1.8, 1.8, 255, 255, 255);
            OvkZResult r = kOvkOk;
            // Four runs in a row over the same picture raise the chance that the threads want the
            // buffer at once. Each run makes one round trip through the tables.
            for (int i = 0; i < 4 && r == kOvkOk; ++i) {
                MaxFilter max(1, 1u << 6);  // 48-bit rows: converted both ways
                r = runner.RunFilter(pictures[t], &max, nullptr, nullptr, nullptr, nullptr, 1, nullptr, false, nullptr);
            }
            results[t] = r;
        });
    for (std::thread& t : threads)
        t.join();
    const OvkFGamma8to12 toLinear;
    const OvkFGamma12to8 toEncoded;
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(results[t], kOvkOk);
        std::vector<uint8_t> want = before[t];
        // Four round trips, to match the four runs of each thread; alpha is left out because the
        // runs are colour only.
        for (int i = 0; i < 4; ++i)
            for (size_t k = 0; k < want.size(); ++k)
                if (k % 4 < 3)
                    want[k] = toEncoded.Lookup(int(k % 4), toLinear.Lookup(int(k % 4), want[k]));
        EXPECT_EQ(ReadArea(pictures[t], area), want) << t;
    }
}

TEST(OvkFAutoCorrect, AnalysisPasses)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 30, 20);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 8, area), kOvkOk);
    const std::vector<uint8_t> p = ReadArea(b, area);
    const OvkZRect rect(3, 4, 13, 10);
    const OvkFGamma8to12 toLinear;
    int64_t plain = 0, linear = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            // Both sums take channel 0 of the rectangle's pixels, the sample PreScan adds up: once
            // as bytes and once as linear values.
            plain += p[(size_t(y) * 30 + x) * 4];
            linear += toLinear.Lookup(0, p[(size_t(y) * 30 + x) * 4]);
        }
    for (uint32_t formats : {1u << 4, 1u << 3}) {  // its own 32 bits; else 64 bits, unchecked
        MaxFilter scan(3, formats);
        // Zeroed for each pass, as PreScan adds to what it finds.
        int64_t found[2] = {};
        ASSERT_EQ(OvkFAutoCorrect::Shared().PreScanFilter(b, &scan, found, &rect), kOvkOk);
        EXPECT_EQ(scan.scanBits, formats == (1u << 4) ? 32 : 64);
        EXPECT_EQ(found[0], formats == (1u << 4) ? plain : linear);
        // Six rows, so the scan pulled the rectangle and not the whole picture.
        EXPECT_EQ(found[1], rect.Height());
        EXPECT_EQ(scan.aborts, 1);
    }
    OvkFMono mono;  // no analysis pass
    int64_t found[2] = {};
    EXPECT_EQ(OvkFAutoCorrect::Shared().PreScanFilter(b, &mono, found, nullptr), kOvkFErrNotSupported);
    OvkZTccb* narrow = f.section->CreateTccb(2, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(narrow, 3, OvkZRect(0, 0, 8, 8)), kOvkOk);
    MaxFilter scan;
    EXPECT_EQ(OvkFAutoCorrect::Shared().PreScanFilter(narrow, &scan, found, nullptr), kOvkFErrBitsPerPixel);
}

TEST(OvkFAutoCorrect, RefusalsAndParameterObjects)
{
    using namespace ovkf_auto_correct_test;
    Register();
    tccb_test::SectionFixture f;
    XorFilter filter;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 3, OvkZRect(0, 0, 8, 8)), kOvkOk);
    EXPECT_EQ(RunShared(nullptr, &filter, nullptr), kOvkFErrGeneral);
    EXPECT_EQ(RunShared(b, nullptr, nullptr), kOvkFErrGeneral);
    // Its width, INT32_MAX - INT32_MIN, does not fit 32 bits, so the runner must refuse it before
    // computing with it.
    const OvkZRect huge(INT32_MIN, 0, INT32_MAX, 8);
    EXPECT_EQ(RunShared(b, &filter, &huge), kOvkFErrGeneral);
    // Left equals right, so there are no pixels. That counts as success and not as an error.
    const OvkZRect empty(4, 4, 4, 9);
    EXPECT_EQ(RunShared(b, &filter, &empty), kOvkOk);
    // A disabled object does nothing; an enabled one runs its filter.
    XorFilter::setups = 0;
    XorParam* off = XorParam::Make(1, false);
    EXPECT_EQ(OvkFAutoCorrect::ApplyParam(b, off, nullptr, nullptr, nullptr, 0, nullptr, false), kOvkOk);
    EXPECT_EQ(XorFilter::setups, 0);
    XorParam* on = XorParam::Make(1, true);
    EXPECT_EQ(OvkFAutoCorrect::ApplyParam(b, on, nullptr, nullptr, nullptr, 0, nullptr, false), kOvkOk);
    EXPECT_EQ(XorFilter::setups, 1);
    delete off;
    delete on;
}

// ---- Automatic correction ----

namespace {
namespace ovkf_auto_correct_test {

// A picture with a colour cast: bright highlights leaning to channel 0
// (blue) over neutral shadows; alpha varies.
std::vector<uint8_t> CastPicture(const OvkZRect& area)
{
    std::vector<uint8_t> v(size_t(area.Width()) * area.Height() * 4);
    for (int32_t y = 0; y < area.Height(); ++y)
        for (int32_t x = 0; x < area.Width(); ++x) {
            uint8_t* p = &v[(size_t(y) * area.Width() + x) * 4];
            // The upper 8 of 15 parts are bright. With a height of 300 that is y / 20 < 8, rows 0
            // to 159; with 40 it is rows 0 to 21.
            const bool high = y * 15 / area.Height() < 8;
            p[0] = high ? 230 : 60;
            p[1] = high ? 215 : 60;
            p[2] = high ? 218 : 60;
            // Wraps at 256; it only has to vary, so that a change to alpha would be noticed.
            p[3] = uint8_t(x * 3 + y);
        }
    return v;
}

OvkFCMY3Block CmyBlock(int32_t cyan, int32_t magenta, int32_t yellow, int32_t brightness, int32_t contrast,
                       int32_t center)
{
    OvkFCMY3Block b;
    // Fills the fields not given as arguments; without it they would hold whatever was on the
    // stack, and comparing whole blocks with memcmp would mean nothing. The neutral values are 0
    // four times, contrast 256 and centre 2043.
    EXPECT_EQ(OvkFCMY3::InitBlock(&b), kOvkOk);
    b.cyan = cyan, b.magenta = magenta, b.yellow = yellow, b.brightness = brightness;
    b.contrast = contrast, b.contrastCenter = center;
    return b;
}

// The colour correction's byte tables over the shared runner's tables.
void ByteTables(OvkFCMY3Block block, uint8_t table[3][256])
{
    // Static, so the tables are built once and serve later calls too.
    static const OvkFGamma8to12 toLinear;
    static const OvkFGamma12to8 toEncoded;
    OvkFCMY3 f;
    OvkFImageDescription d = RowDescription(64, 1);
    // Setup has to come first, as it takes the block that the tables are made from. The block was
    // passed by value, so whatever Setup does to it does not reach the caller.
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &block), kOvkOk);
    ASSERT_EQ(f.BuildByteTables(table[0], table[1], table[2], toLinear.GetTable(0), toEncoded.GetTable(0)), kOvkOk);
}

OvkZResult Correct(OvkZTccb* b, OvkFCMY3Block* cmy, bool computeCmy, OvkFPGE7Block* pge, bool computePge,
                   const OvkZRect* rect, OvkZTccb* select = nullptr, OvkZTccb* blend = nullptr, Bands* bands = nullptr,
                   char* report = nullptr, size_t reportSize = 0)
{
    // The parameter between the two masks is null in every call made here.
    return OvkFAutoCorrect::Shared().AutoCorrect(b, cmy, computeCmy, pge, computePge, rect, bands,
                                                 bands ? Bands::Report : nullptr, report, reportSize, select, nullptr,
                                                 blend);
}

}  // namespace ovkf_auto_correct_test
}  // namespace

TEST(OvkFAutoCorrect, AutoCorrectEmptyRectangle)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 60, 40);
    WriteArea(b, area, CastPicture(area));
    const std::vector<uint8_t> before = ReadArea(b, area);
    // No width, no height, and a rectangle turned inside out; each counts as empty.
    for (const OvkZRect& empty : {OvkZRect(10, 10, 10, 30), OvkZRect(5, 8, 40, 8), OvkZRect(30, 30, 20, 10)}) {
        OvkFCMY3Block cmy;
        OvkFPGE7Block pge;
        // Filled with a pattern so that a byte the call does not write shows up in the comparisons
        // below.
        memset(&cmy, 0xCC, sizeof cmy);
        memset(&pge, 0xCC, sizeof pge);
        char report[8] = "xyz";
        Bands bands;
        ASSERT_EQ(Correct(b, &cmy, true, &pge, true, &empty, nullptr, nullptr, &bands, report, sizeof report), kOvkOk);
        // A computed block must come back neutral in every byte, and the hue block all zero, so a
        // caller may apply them without looking at the rectangle.
        const OvkFCMY3Block neutral = CmyBlock(0, 0, 0, 0, 256, 2043);
        EXPECT_EQ(memcmp(&cmy, &neutral, sizeof cmy), 0);
        EXPECT_FALSE(OvkFPGE7::HasEffect(&pge));
        for (size_t i = 0; i < sizeof pge; ++i)
            ASSERT_EQ(reinterpret_cast<uint8_t*>(&pge)[i], 0);
        EXPECT_STREQ(report, "xyz");  // nothing read, nothing reported
        EXPECT_TRUE(bands.bands.empty());
        // Blocks not asked to be computed stay as given.
        memset(&cmy, 0xCC, sizeof cmy);
        ASSERT_EQ(Correct(b, &cmy, false, nullptr, false, &empty), kOvkOk);
        // The pattern is still there: with computeCmy false the block is input only.
        EXPECT_EQ(cmy.cyan, int32_t(0xCCCCCCCC));
    }
    EXPECT_EQ(ReadArea(b, area), before);
}

TEST(OvkFAutoCorrect, AutoCorrectColourCast)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 300, 300);
    const std::vector<uint8_t> picture = CastPicture(area);
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    WriteArea(a, area, picture);
    // Copied before the correction, so that all three runs start from the same picture.
    OvkZTccb* again = f.section->DuplicateTccb(a);
    OvkZTccb* noBlock = f.section->DuplicateTccb(a);

    OvkFCMY3Block found;
    memset(&found, 0xCC, sizeof found);
    char report[1024];
    // A known filling, so that the byte after the terminator can show where writing stopped.
    memset(report, '#', sizeof report);
    ASSERT_EQ(Correct(a, &found, true, nullptr, false, nullptr, nullptr, nullptr, nullptr, report, sizeof report),
              kOvkOk);
    // Highlights lean to blue, lack green and a little red.
    EXPECT_GT(found.yellow, 0);
    EXPECT_LT(found.magenta, 0);
    EXPECT_LT(found.cyan, 0);
    EXPECT_TRUE(OvkFCMY3::HasEffect(&found));
    const std::string text = report;
    // rfind with position 0 tests whether the text starts with these words, without searching
    // further.
    EXPECT_EQ(text.rfind("Color Correct PreScan: B:", 0), 0u) << text;
    EXPECT_NE(text.find("Color Correct: (C:" + std::to_string(found.cyan) + " M:" + std::to_string(found.magenta) +
                        " Y:" + std::to_string(found.yellow) + ")\n"),
              std::string::npos)
        << text;
    const std::string last = "Black Contrast: \x96\xb3\x8c\xf8\n";
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // text.size() is the place of the terminator; the byte after it must still be the filling.
    EXPECT_EQ(report[text.size() + 1], '#');

    const std::vector<uint8_t> corrected = ReadArea(a, area);
    ASSERT_NE(corrected, picture);
    // Through the tables of the block found; alpha never changes.
    uint8_t table[3][256];
    // The test derives the byte tables from the block handed back, so block and picture must
    // belong together.
    ByteTables(found, table);
    for (size_t i = 0; i < picture.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(corrected[i + c], table[c][picture[i + c]]) << i / 4 << " " << c;
        ASSERT_EQ(corrected[i + 3], picture[i + 3]);
    }
    // The highlights come out closer to grey.
    EXPECT_LT(std::abs(corrected[0] - corrected[1]), 230 - 215);

    // The block found, applied without analysis, makes the same picture;
    // so does the analysis without a block to hand back.
    ASSERT_EQ(Correct(again, &found, false, nullptr, false, nullptr), kOvkOk);
    EXPECT_EQ(ReadArea(again, area), corrected);
    ASSERT_EQ(Correct(noBlock, nullptr, true, nullptr, false, nullptr), kOvkOk);
    EXPECT_EQ(ReadArea(noBlock, area), corrected);
    EXPECT_EQ(a->GetRect(), area);
}

// The report goes into the caller's buffer up to the size it gives.
TEST(OvkFAutoCorrect, AutoCorrectReportIsBounded)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 300, 300);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    // An even grey, alpha included, has no cast to correct, so the report is short and the same
    // for each size.
    WriteArea(b, area, std::vector<uint8_t>(size_t(300) * 300 * 4, 128));
    const std::string whole = "Color Correct PreScan: \x96\xb3\x8c\xf8\nCorrect: \x96\xb3\x8c\xf8\n";
    struct Case {
        // The size counts the terminator: 10 leaves room for 9 characters, "Color Cor". The plain
        // text before the first word has 23, so 24 just holds it, 25 would split the two-byte
        // character and 26 takes it whole.
        size_t size;
        std::string text;
    };
    const Case cases[] = {
        {1, ""},
        {10, "Color Cor"},
        {24, "Color Correct PreScan: "},
        {25, "Color Correct PreScan: "},  // the first word would be cut in half
        {26, "Color Correct PreScan: \x96\xb3"},
        {whole.size(), whole.substr(0, whole.size() - 1)},
        {whole.size() + 1, whole},
        {500, whole},
    };
    for (const Case& c : cases) {
        // Sixteen bytes beyond the size given, to catch writing past it.
        std::vector<char> report(c.size + 16, '#');
        OvkFCMY3Block found;
        ASSERT_EQ(Correct(b, &found, true, nullptr, false, nullptr, nullptr, nullptr, nullptr, report.data(), c.size),
                  kOvkOk);
        EXPECT_EQ(std::string(report.data()), c.text) << c.size;
        for (size_t i = c.size; i < report.size(); ++i)
            ASSERT_EQ(report[i], '#') << c.size << " " << i;
        // A report cut short must not influence the block found.
        EXPECT_FALSE(OvkFCMY3::HasEffect(&found));
    }
    std::vector<char> untouched(8, '#');
    OvkFCMY3Block found;
    // With size 0 there is no room even for the terminator, so not one byte may change.
    ASSERT_EQ(Correct(b, &found, true, nullptr, false, nullptr, nullptr, nullptr, nullptr, untouched.data(), 0),
              kOvkOk);
    EXPECT_EQ(untouched, std::vector<char>(8, '#'));
}

TEST(OvkFAutoCorrect, AutoCorrectThatChangesNothing)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 100, 90);
    WriteArea(b, area, CastPicture(area));
    const std::vector<uint8_t> before = ReadArea(b, area);
    const OvkZRect rect(3, 4, 97, 80);
    OvkFCMY3Block neutral = CmyBlock(0, 0, 0, 0, 256, 2043);
    neutral.blackContrast = 300;  // the lift alone changes nothing
    OvkFPGE7Block off;
    ASSERT_EQ(OvkFPGE7::ClearBlock(&off), kOvkOk);
    struct Case {
        OvkFCMY3Block* cmy;
        OvkFPGE7Block* pge;
    };
    for (const Case& c : {Case{&neutral, nullptr}, Case{&neutral, &off}, Case{nullptr, &off}, Case{nullptr, nullptr}}) {
        Bands bands;
        ASSERT_EQ(Correct(b, c.cmy, false, c.pge, false, &rect, nullptr, nullptr, &bands), kOvkOk);
        // One report for the whole rectangle, although it touches three rows of tiles: with
        // nothing to apply there is no walk over the tiles.
        ASSERT_EQ(bands.bands.size(), 1u);
        EXPECT_EQ(bands.bands[0], rect);
        EXPECT_EQ(ReadArea(b, area), before);
        bands.answer = 9;  // the one report may stop it too
        EXPECT_EQ(Correct(b, c.cmy, false, c.pge, false, &rect, nullptr, nullptr, &bands), 9);
    }
}

TEST(OvkFAutoCorrect, AutoCorrectWithMasks)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 80, 70);
    const OvkZRect rect(5, 3, 77, 66);  // cuts tiles on every side
    std::vector<uint8_t> sel = tccb_test::MakePixels(21, area, 4), mix = tccb_test::MakePixels(22, area, 4);
    // Switches per byte, as in the Masks test.
    for (uint8_t& v : sel)
        v = v & 1 ? 255 : 0;
    // Steps of 8 bytes are two pixels, so each second pixel has strength 0 and must stay as it was
    // whatever its weights say.
    for (size_t i = 0; i < mix.size(); i += 8)
        mix[i + 3] = 0;  // strength 0 at every other pixel
    OvkZTccb* select = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* blend = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* zero = f.section->CreateTccb(4, nullptr, 0);
    WriteArea(select, area, sel);
    WriteArea(blend, area, mix);
    WriteArea(zero, area, std::vector<uint8_t>(mix.size(), 0));

    // Values far from neutral in every field, so that each colour table really moves its bytes.
    OvkFCMY3Block cmy = CmyBlock(-120, 60, 150, 300, 330, 1900);
    uint8_t table[3][256];
    ByteTables(cmy, table);
    OvkFPGE7Block pgeDefaults;
    OvkFPGE7 reference;
    ASSERT_EQ(reference.GetDefaultParameter(&pgeDefaults), kOvkOk);
    {
        OvkFImageDescription d = RowDescription(32, 1);
        // Setup works on a copy, so pgeDefaults stays exactly as GetDefaultParameter filled it and
        // can be copied for each case.
        OvkFPGE7Block copy = pgeDefaults;
        ASSERT_EQ(reference.Setup(&d, nullptr, nullptr, &copy), kOvkOk);
    }

    // A select mask of zeros: the colour correction changes nothing.
    {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(tccb_test::WritePicture(b, 4, area), kOvkOk);
        const std::vector<uint8_t> before = ReadArea(b, area);
        ASSERT_EQ(Correct(b, &cmy, false, nullptr, false, &rect, zero), kOvkOk);
        EXPECT_EQ(ReadArea(b, area), before);
    }

    struct Case {
        bool cmy, pge, select, blend;
    };
    const Case cases[] = {{true, false, false, false}, {true, false, true, false},  {true, false, false, true},
                          {true, false, true, true},   {false, true, false, false}, {false, true, true, false},
                          {false, true, false, true},  {true, true, true, true},    {true, true, false, false}};
    for (const Case& c : cases) {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(tccb_test::WritePicture(b, 4, area), kOvkOk);
        const std::vector<uint8_t> u = ReadArea(b, area);
        // Fresh copies per case: the call takes the blocks by pointer and could write to them.
        OvkFCMY3Block cmyCopy = cmy;
        OvkFPGE7Block pgeCopy = pgeDefaults;
        Bands bands;
        ASSERT_EQ(Correct(b, c.cmy ? &cmyCopy : nullptr, false, c.pge ? &pgeCopy : nullptr, false, &rect,
                          c.select ? select : nullptr, c.blend ? blend : nullptr, &bands),
                  kOvkOk);
        EXPECT_EQ(bands.bands.back().bottom, rect.bottom);
        const std::vector<uint8_t> got = ReadArea(b, area);
        for (int32_t y = 0; y < area.bottom; ++y)
            for (int32_t x = 0; x < area.right; ++x) {
                const size_t i = (size_t(y) * area.right + x) * 4;
                // The expected pixel starts as the original and passes through the colour
                // correction and then the hue filter, each working on the result of the one
                // before. The order matters where a case has both.
                uint8_t want[4] = {u[i], u[i + 1], u[i + 2], u[i + 3]};
                if (Inside(rect, x, y)) {
                    const uint8_t* s = c.select ? &sel[i] : nullptr;
                    const uint8_t* w = c.blend ? &mix[i] : nullptr;
                    if (c.cmy) {
                        // Selected colour bytes through their tables, blended
                        // when some selected channel would move.
                        bool moves = w == nullptr;
                        // A product over 254 makes the weight after division at least 1: 15 * 17 =
                        // 255 gives 1, while 2 * 127 = 254 gives 0. With no such channel among the
                        // selected ones the pixel is left alone.
                        for (int k = 0; k < 3 && w != nullptr; ++k)
                            moves = moves || ((s == nullptr || s[k] != 0) && w[3] > 0 && w[k] * w[3] > 254);
                        for (int k = 0; k < 3 && moves; ++k) {
                            if (s != nullptr && s[k] == 0)
                                continue;
                            const uint32_t n = table[k][want[k]];
                            // Without a blend mask the weight is 255 and the formula yields n
                            // exactly. Alpha does not occur in this loop, so the colour correction
                            // never touches it.
                            const uint32_t l = w != nullptr ? w[k] * w[3] / 255 : 255;
                            want[k] = uint8_t(((255 - l) * want[k] + l * n) / 255);
                        }
                    }
                    if (c.pge) {
                        // The filter works on a copy, because the blend needs the value before and
                        // the value after. The select bytes go into the filter itself and are not
                        // applied again here.
                        uint8_t p[4] = {want[0], want[1], want[2], want[3]};
                        ASSERT_EQ(reference.ApplyToBgra(p, 1, s), kOvkOk);
                        for (int k = 0; k < 4; ++k) {
                            // Alpha is weighted by the strength alone, as in the Masks test.
                            const uint32_t l = w == nullptr ? 255 : k == 3 ? w[3] : w[k] * w[3] / 255;
                            want[k] = uint8_t(((255 - l) * want[k] + l * p[k]) / 255);
                        }
                    }
                }
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(got[i + k], want[k])
                        << c.cmy << c.pge << c.select << c.blend << " " << x << "," << y << "," << k;
            }
        EXPECT_EQ(b->GetRect(), area);
    }
}

TEST(OvkFAutoCorrect, AutoCorrectAgainstTheRunner)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 70, 50);
    const OvkZRect rect(2, 5, 64, 47);
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(a, 8, area), kOvkOk);
    OvkZTccb* b = f.section->DuplicateTccb(a);
    // The hue-selective filter with its defaults (computePge without a
    // block) as the runner applies it in place.
    ASSERT_EQ(Correct(a, nullptr, false, nullptr, true, &rect), kOvkOk);
    OvkFPGE7 pge;
    // The copy was taken before a was corrected, so both ways start from the same pixels, and they
    // must agree in every byte.
    ASSERT_EQ(RunShared(b, &pge, &rect), kOvkOk);
    EXPECT_EQ(ReadArea(a, area), ReadArea(b, area));

    // The computed hue block comes back as its working copy: the one given.
    OvkFPGE7Block given;
    ASSERT_EQ(OvkFPGE7::ClearBlock(&given), kOvkOk);
    // One strength other than zero, so the block differs from a cleared one and from the defaults,
    // and replacing it would be noticed.
    given.strength[2] = 200;
    const OvkFPGE7Block copy = given;
    ASSERT_EQ(Correct(a, nullptr, false, &given, true, &rect), kOvkOk);
    EXPECT_EQ(memcmp(&given, &copy, sizeof given), 0);
}

TEST(OvkFAutoCorrect, AutoCorrectAreaAndFailures)
{
    using namespace ovkf_auto_correct_test;
    tccb_test::SectionFixture f;
    const OvkZRect area(0, 0, 64, 64);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 2, area), kOvkOk);
    OvkFCMY3Block cmy = CmyBlock(0, 0, 100, 200, 256, 2043);

    // Beyond the picture: corrected, but the image rectangle stays.
    const OvkZRect wide(32, 32, 100, 100);
    // Three quarters of this rectangle's sides lie past the 64 x 64 picture or on it; only the
    // part from 32 to 64 holds pixels of the image.
    ASSERT_EQ(Correct(b, &cmy, false, nullptr, false, &wide), kOvkOk);
    EXPECT_EQ(b->GetRect(), area);

    // A stop from the progress callback: its answer, the first band done.
    OvkZTccb* big = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect bigArea(0, 0, 40, 200);
    ASSERT_EQ(tccb_test::WritePicture(big, 6, bigArea), kOvkOk);
    const std::vector<uint8_t> before = ReadArea(big, bigArea);
    Bands bands;
    bands.answer = 3;
    EXPECT_EQ(Correct(big, &cmy, false, nullptr, false, nullptr, nullptr, nullptr, &bands), 3);
    ASSERT_EQ(bands.bands.size(), 1u);
    const std::vector<uint8_t> after = ReadArea(big, bigArea);
    const size_t firstBand = size_t(bands.bands[0].bottom) * 40 * 4;
    EXPECT_NE(std::vector<uint8_t>(after.begin(), after.begin() + firstBand),
              std::vector<uint8_t>(before.begin(), before.begin() + firstBand));
    // Stricter than in ProgressBands: everything after the first reported band is unchanged, so
    // here no work runs ahead of the report.
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + firstBand, after.end()),
              std::vector<uint8_t>(before.begin() + firstBand, before.end()));

    // Refusals: no buffer, 8-byte pixels, masks that do not match.
    EXPECT_EQ(Correct(nullptr, &cmy, false, nullptr, false, nullptr), kOvkFErrGeneral);
    OvkZTccb* wideBuffer = f.section->CreateTccb(8, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(wideBuffer, 2, area), kOvkOk);
    // The correction takes 4-byte pixels only and names the pixel format as the reason, whereas a
    // mask of the wrong pixel size is answered as not supported.
    EXPECT_EQ(Correct(wideBuffer, &cmy, false, nullptr, false, nullptr), kOvkFErrBitsPerPixel);
    EXPECT_EQ(Correct(b, &cmy, false, nullptr, false, nullptr, wideBuffer), kOvkFErrNotSupported);
    EXPECT_EQ(Correct(b, &cmy, false, nullptr, false, nullptr, nullptr, wideBuffer), kOvkFErrNotSupported);
}
