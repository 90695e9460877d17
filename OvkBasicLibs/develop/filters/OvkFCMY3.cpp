// The colour correction filter and its analysis.
//
// Tone function of channel c (d_0 = brightness - yellow, d_1 = brightness -
// magenta, d_2 = brightness - cyan), for a level v:
//   y = max(v + offset_c(v), 0) + levelOffset, offset_c a trapezoid that is
//       d_c between 1024 and 3071 and falls to 0 at black and white;
//   g = contrastCenter + gain(y) x (y - contrastCenter) / 256, the gain
//       contrast between 1024 and 3071 falling back to 256 at black and white;
//   plus the shadow lift (blackContrast at 512, midLift at 1536, highLift at
//       2560, 0 from 4095), clamped to 0 .. 65535.
// Divisions truncate toward zero. Every step is held inside 32 bits, which
// changes nothing for the values the analysis makes and keeps stored blocks
// with extreme values from overflowing.
#include "OvkFCMY3.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

namespace {
namespace ovkf_cmy3 {

// The shift and the contrast gain fade to neutral at this level, and higher levels share its table
// entries.
const int32_t kLevelTop = 4095;
const int32_t kLinearTop = 4087;  // the largest level of the 16-bit row formats

// Weight of each analysis block, row 0 at the top: the middle counts most.
const int16_t kBlockWeight[OvkFCMY3::kGrid][OvkFCMY3::kGrid] = {
    {75, 80, 90, 100, 120, 150, 170, 190, 170, 150, 120, 100, 90, 80, 75},
    {80, 85, 100, 110, 130, 160, 180, 200, 180, 160, 130, 110, 100, 85, 80},
    {85, 90, 110, 120, 140, 170, 190, 210, 190, 170, 140, 120, 110, 90, 85},
    {90, 100, 120, 130, 150, 180, 200, 220, 200, 180, 150, 130, 120, 100, 90},
    {95, 110, 125, 140, 160, 190, 210, 230, 210, 190, 160, 140, 125, 110, 95},
    {110, 120, 130, 150, 170, 210, 230, 240, 230, 210, 170, 150, 130, 120, 110},
    {115, 125, 140, 170, 190, 220, 256, 256, 256, 220, 190, 170, 140, 125, 115},
    {120, 150, 180, 200, 220, 240, 256, 256, 256, 240, 220, 200, 180, 150, 120},
    {115, 125, 140, 170, 190, 220, 256, 256, 256, 220, 190, 170, 140, 125, 115},
    {110, 120, 130, 150, 170, 210, 230, 240, 230, 210, 170, 150, 130, 120, 110},
    {95, 110, 125, 140, 160, 190, 210, 230, 210, 190, 160, 140, 125, 110, 95},
    {90, 100, 120, 130, 150, 180, 200, 220, 200, 180, 150, 130, 120, 100, 90},
    {85, 90, 110, 120, 140, 170, 190, 210, 190, 170, 140, 120, 110, 90, 85},
    {80, 85, 100, 110, 130, 160, 180, 200, 180, 160, 130, 110, 100, 85, 80},
    {75, 80, 90, 100, 120, 150, 170, 190, 170, 150, 120, 100, 90, 80, 75},
};

// The log's Japanese words in Shift-JIS: "invalid" and "blown-highlight
// suppression".
#define OVK_CMY3_INVALID "\x96\xb3\x8c\xf8"
#define OVK_CMY3_HIGHLIGHT "\x94\x92\x94\xf2\x82\xd1\x97\x7d\x90\xa7"

// Filled by position, so the values must keep the order of the structure's fields.
const OvkFCMY3PreScanParams kDefaultPreScan = {
    127, 1634, 3065, -2043, 2043, 256, 170, 219, 0, 128, 512, 256, 5,  583, 2724,
    256, 0,    0,    0,     192,  64,  64,  256, 0, 0,   0,   71,  42, {},
};

// The result stays 64 bits wide, so two limited values can be multiplied without overflow, as
// Contrast does.
int64_t Sat32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// a / b truncated; 0 for b = 0 (analysis settings come from callers).
int64_t Div(int64_t a, int64_t b)
{
    return b == 0 ? 0 : a / b;
}

int64_t Max3(int64_t a, int64_t b, int64_t c)
{
    const int64_t m = a > b ? a : b;
    return m > c ? m : c;
}

// The trapezoid of the brightness shift d at level i (0 .. 4095).
int64_t Offset(int64_t d, int64_t i)
{
    // With d = 100, level 512 is shifted by 50, level 2000 by 100 and level 3583 by 50 again.
    if (i <= 1023)
        return d * i / 1024;
    if (i <= 3071)
        return d;
    return d * (kLevelTop - i) / 1024;
}

// The contrast gain at level i (0 .. 4095).
int64_t Gain(int64_t contrast, int64_t i)
{
    // With contrast 320, level 512 gets 64 x 512 / 1024 + 256 = 288, level 2000 the full 320 and
    // level 3583 again 288.
    if (i <= 1023)
        return Sat32((contrast - 256) * i / 1024 + 256);
    if (i <= 3071)
        return contrast;
    return Sat32((contrast - 256) * (kLevelTop - i) / 1024 + 256);
}

// g moved about the centre by gain / 256.
int64_t Contrast(int64_t gain, int64_t y, int64_t center)
{
    // A gain of 256 returns y unchanged whatever the centre. With gain 512 and centre 2043, level
    // 3043 moves to 2043 + 2 x 1000 = 4043.
    return Sat32(center + gain * Sat32(y - center) / 256);
}

// A block's brightness from its three means: the largest mean with the
// weighted luminance, halved.
int64_t Brightness(int64_t m0, int64_t m1, int64_t m2)
{
    // Means of 1000, 2000 and 3000 give a luminance of 22000 / 10 = 2200 and a largest mean of
    // 3000, so 2600.
    return (Max3(m0, m1, m2) + (m0 + 6 * m1 + 3 * m2) / 10) / 2;
}

// The spread of three means on the scale of a block of that brightness.
int64_t Chroma(int64_t m0, int64_t m1, int64_t m2, int64_t brightness)
{
    // The same difference counts for more in a dark block than in a bright one. Means of 1000,
    // 2000 and 3000 at brightness 2600 give 2000 x 4087 / 3343 = 2445.
    return Div(Max3(Abs(m2 - m0), Abs(m1 - m2), Abs(m0 - m1)) * kLinearTop, brightness / 2 + 2043);
}

int32_t ToInt32(int64_t v)
{
    return static_cast<int32_t>(Sat32(v));
}

}  // namespace ovkf_cmy3
}  // namespace

OvkFCMY3::OvkFCMY3()
{
    using namespace ovkf_cmy3;
    m_preScan = kDefaultPreScan;
    InitBlock(&m_params);
}

OvkFCMY3::~OvkFCMY3()
{
    m_log.Free();
}

// ---- The protocol ----

OvkZResult OvkFCMY3::GetParamInfo(int32_t* info)
{
    using namespace ovkf_cmy3;
    // Asking for the information also resets the analysis settings and the sampling, so
    // SetPreScanParams and changes to steps or windows must come after this call.
    m_preScan = kDefaultPreScan;
    stepX = 1;
    stepY = 1;
    windowWidth = 300;
    windowHeight = 300;
    return ParamInfo(info, kVersion, kBlockSize);
}

OvkZResult OvkFCMY3::GetDefaultParameter(void* block)
{
    return InitBlock(block);
}

OvkZResult OvkFCMY3::InitBlock(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    // Built in a local structure and copied bytewise, so the caller's memory needs no particular
    // alignment. Contrast 256 is a factor of one, which makes this block neutral.
    OvkFCMY3Block b;
    memset(&b, 0, sizeof b);
    b.contrast = 256;
    b.contrastCenter = 2043;
    memcpy(block, &b, sizeof b);
    return kOvkOk;
}

// The contrast centre is not tested because it has no influence at contrast 256. The shadow lift
// is not tested either, so on its own it does not activate the filter.
bool OvkFCMY3::HasEffect(const void* block)
{
    if (block == nullptr)
        return false;
    OvkFCMY3Block b;
    memcpy(&b, block, sizeof b);
    return b.brightness != 0 || b.cyan != 0 || b.magenta != 0 || b.yellow != 0 || b.levelOffset != 0 ||
           b.contrast != 256;
}

// Three or four 16-bit words per pixel. ApplyToPixels derives its step from this and leaves a
// fourth word untouched.
OvkZResult OvkFCMY3::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFCMY3::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           void* block)
{
    const OvkZResult r = TakeSetup(description, out, pull, false, block, &m_params, kBlockSize);
    if (r != kOvkOk)
        return r;
    m_bytesPerPixel = m_description.bitsPerPixel / 8;
    // The tables are computed from m_params, so they can be built only once TakeSetup has
    // succeeded.
    BuildTables();
    m_active = HasEffect(&m_params) ? 1 : 0;
    return kOvkOk;
}

OvkZResult OvkFCMY3::End()
{
    // ApplyToPixels passes pixels through unchanged until another Setup turns the filter on.
    m_active = 0;
    return kOvkOk;
}

OvkZResult OvkFCMY3::Abort()
{
    AppendLog(nullptr);
    return kOvkOk;
}

// Copies a complete settings structure; null restores the defaults. The values are not checked
// here, which is why the analysis guards its divisions itself.
OvkZResult OvkFCMY3::SetPreScanParams(const void* params)
{
    using namespace ovkf_cmy3;
    if (params != nullptr)
        memcpy(&m_preScan, params, sizeof m_preScan);
    else
        m_preScan = kDefaultPreScan;
    return kOvkOk;
}

// ---- The tables ----

void OvkFCMY3::BuildTables()
{
    using namespace ovkf_cmy3;
    // The difference of two 32-bit values can need 33 bits, hence the limit. A brightness of 100
    // with yellow 30 gives channel 0 a shift of 70.
    const int64_t d[3] = {Sat32(static_cast<int64_t>(m_params.brightness) - m_params.yellow),
                          Sat32(static_cast<int64_t>(m_params.brightness) - m_params.magenta),
                          Sat32(static_cast<int64_t>(m_params.brightness) - m_params.cyan)};
    // Both helper tables must be complete before the next loop. Map looks up the gain at the
    // already shifted level, which may lie above the level being computed.
    for (int32_t i = 0; i < kLevels; ++i) {
        for (int c = 0; c < 3; ++c)
            m_offsetTable[c][i] = Offset(d[c], i);
        m_gainTable[i] = Gain(m_params.contrast, i);
    }
    for (int c = 0; c < 3; ++c)
        for (int32_t v = 0; v < kLevels; ++v)
            m_lut[c][v] = static_cast<uint16_t>(Map(v, c));
}

int64_t OvkFCMY3::Map(int64_t v, int channel) const
{
    using namespace ovkf_cmy3;
    const OvkFCMY3Block& p = m_params;
    // Levels above 4095 use the last entry, where the shift is 0.
    int64_t y = Sat32(v + m_offsetTable[channel][Clamp(v, 0, kLevelTop)]);
    if (y < 1)
        y = 0;
    y = Sat32(y + p.levelOffset);
    // The gain is chosen by the shifted level, not by the input. At 4095 and beyond it is 256, so
    // there the centre cancels out and y passes through unchanged.
    int64_t g = Contrast(m_gainTable[Clamp(y, 0, kLevelTop)], y, p.contrastCenter);
    // The middle and high lifts act only together with a non-zero blackContrast. With lifts of 40,
    // 20 and 10, level 256 rises by 20, level 1024 by 40 - 10 = 30, level 2048 by 20 - 5 = 15 and
    // level 3327 by 768 x 10 / 1535 = 5.
    if (p.blackContrast != 0) {
        const int64_t black = p.blackContrast, mid = p.midLift, high = p.highLift;
        if (g <= 511)
            g += g * black / 512;
        else if (g <= 1535)
            g += black + (mid - black) * (g - 512) / 1024;
        else if (g <= 2559)
            g += mid + (high - mid) * (g - 1536) / 1024;
        else if (g <= 4094)
            g += (kLevelTop - g) * high / 1535;
    }
    // The callers that cast to 16 bits depend on this range.
    return Clamp(g, 0, 65535);
}

// Works from the tables of the last Setup whether or not the filter is active. A channel outside 0
// to 2 returns the level unchanged.
int32_t OvkFCMY3::MapLevel(int32_t level, int32_t channel) const
{
    if (channel < 0 || channel > 2)
        return level;
    return static_cast<int32_t>(Map(level, channel));
}

OvkZResult OvkFCMY3::ApplyToPixels(void* pixels, int32_t count)
{
    using namespace ovkf_cmy3;
    if (m_active == 0 || count <= 0 || pixels == nullptr)
        return kOvkOk;
    // Step in 16-bit words: 3 for 48 bits per pixel, 4 for 64.
    const int step = m_bytesPerPixel / 2;
    uint16_t* p = static_cast<uint16_t*>(pixels);
    // Levels within the table are looked up and higher ones computed. The table was filled by Map,
    // so both ways follow the same curve.
    for (int32_t i = 0; i < count; ++i, p += step)
        for (int c = 0; c < 3; ++c)
            p[c] = p[c] <= kLevelTop ? m_lut[c][p[c]] : static_cast<uint16_t>(Map(p[c], c));
    return kOvkOk;
}

void OvkFCMY3::ChangePixels(void* pixels, int32_t count)
{
    (void)ApplyToPixels(pixels, count);
}

OvkZResult OvkFCMY3::BuildByteTables(uint8_t* out0, uint8_t* out1, uint8_t* out2, const uint16_t* in,
                                     const uint8_t* back) const
{
    using namespace ovkf_cmy3;
    // A null first output means that no tables are wanted and is a success; once it is given, the
    // other pointers are required.
    if (out0 == nullptr)
        return kOvkOk;
    if (out1 == nullptr || out2 == nullptr || in == nullptr || back == nullptr)
        return kOvkFErrGeneral;
    uint8_t* out[3] = {out0, out1, out2};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // Chains three steps into one byte table: byte to level through in, level through the
            // tone curve, and level back to a byte through back. in holds 256 levels per channel,
            // back 4088 bytes per channel; a result above 4087 lies outside back and becomes 255.
            const uint16_t level = in[c * 256 + i];
            const int64_t v = level <= kLevelTop ? m_lut[c][level] : Map(level, c);
            out[c][i] = v <= kLinearTop ? back[c * (kLinearTop + 1) + v] : 255;
        }
    return kOvkOk;
}

// ---- The log ----

void OvkFCMY3::AppendLog(const char* text)
{
    // Null empties the log; PreScan starts and Abort ends with this.
    if (text == nullptr) {
        m_log.Free();
        return;
    }
    const size_t add = strlen(text);
    if (add == 0)
        return;
    const size_t old = m_log.GetData() != nullptr ? strlen(m_log.GetData()) : 0;
    // SetSize takes an int, so a log that would outgrow it stays as it is.
    if (old + add + 1 > static_cast<size_t>(INT32_MAX))
        return;
    OvkZTypedBuffer<char> grown;
    char* data = grown.SetSize(static_cast<int>(old + add + 1), 1);
    if (data == nullptr)
        return;  // no memory: the line is dropped, the log stays whole
    if (old != 0)
        memcpy(data, m_log.GetData(), old);
    // The extra byte carries the terminator along, which the next strlen on the log needs.
    memcpy(data + old, text, add + 1);
    m_log = grown;
}

void OvkFCMY3::Log(const char* format, ...)
{
    // Longer lines are cut to 159 characters. The numbers are printed with %d, so 64-bit values
    // must go through ToInt32 before they are passed in.
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendLog(line);
}

// ---- The analysis ----

int64_t OvkFCMY3::Tone(int64_t x) const
{
    using namespace ovkf_cmy3;
    // The curve for the analysis: brightness, level offset and contrast without colour shifts or
    // shadow lift. It works from m_params directly, because PreScan changes them as it goes and
    // does not rebuild the tables.
    const OvkFCMY3Block& p = m_params;
    int64_t offset;
    // PreScan asks for levels below 0 when it subtracts the activity from the darkest block.
    if (x < 0)
        offset = 0;
    else if (x <= kLevelTop)
        offset = Offset(p.brightness, x);
    else
        offset = kLevelTop;  // beyond white the curve jumps by a full range
    int64_t y = Sat32(x + offset);
    y = Sat32((y < 0 ? 0 : y) + p.levelOffset);
    const int64_t gain = y < 0 || y > kLevelTop ? 256 : Gain(p.contrast, y);
    return Clamp(Contrast(gain, y, p.contrastCenter), 0, 65535);
}

// Samples the picture into a grid of blocks, then derives brightness, contrast, centre, colour and
// shadow lift in that order; the later steps measure through the curve found so far. The caller's
// block is written only on success. m_params is used as working space and the tables are not
// rebuilt, so Setup has to be called with the result before pixels are changed.
OvkZResult OvkFCMY3::PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                             int32_t /*reserved*/)
{
    using namespace ovkf_cmy3;
    AppendLog(nullptr);
    if (description == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult refused = CheckBitsPerPixel(description->bitsPerPixel);
    if (refused != kOvkOk)
        return refused;
    if (pull == nullptr || block == nullptr)
        return kOvkFErrGeneral;
    const int64_t width = description->width, height = description->height;
    OvkFCMY3Block found;
    InitBlock(&found);
    // Too small to analyse: the neutral block is returned without pulling a row.
    if (width <= kSmallestUnanalysed || height <= kSmallestUnanalysed) {
        memcpy(block, &found, sizeof found);
        return kOvkOk;
    }
    const OvkFCMY3PreScanParams& q = m_preScan;
    memset(m_blocks, 0, sizeof m_blocks);
    m_brightest = m_darkest = m_mean = OvkFCMY3BlockStat();

    // Steps: the caller's, or from the window, at most 16 (a window below 1
    // counts as 1).
    const auto derive = [](int32_t step, int64_t size, int32_t window) {
        // With a window of 300, a width of 3000 gives step 10, 6000 gives 20 limited to 16, and
        // 200 gives 0 raised to 1. A step of 0 would never advance the sampling loops.
        return step >= 1 ? step : static_cast<int32_t>(Clamp(size / (window < 1 ? 1 : window), 1, 16));
    };
    const int32_t sx = derive(stepX, width, windowWidth);
    const int32_t sy = derive(stepY, height, windowHeight);

    // Sampling: sums kept wide, then the means into the records.
    const int step = description->bitsPerPixel / 16;
    // Rows are padded to a multiple of 4 bytes: 101 pixels of 6 bytes are 606, rounded up to 608.
    const size_t rowBytes = (static_cast<size_t>(width) * (step * 2) + 3) / 4 * 4;
    OvkZTypedBuffer<uint8_t> rowStore;
    if (rowBytes > static_cast<size_t>(INT32_MAX) || rowStore.SetSize(static_cast<int>(rowBytes), 1) == nullptr)
        return kOvkErrNoMemory;
    const uint16_t* row = reinterpret_cast<const uint16_t*>(rowStore.GetData());
    struct Sums {
        int64_t channel[3];
        int64_t count;
        int64_t activity;
    };
    Sums sums[kBlocks] = {};
    for (int64_t y = 0; y < height; y += sy) {
        OvkZResult r = pull(context, rowStore.GetData());
        if (r != kOvkOk)
            return r;  // a row that did not arrive cannot be measured
        // Scaling before the division spreads the remainder over the grid and keeps the index
        // below kGrid: with 15 blocks and 300 rows, row 299 gives 4485 / 300 = 14.
        const int64_t blockRow = y * kGrid / height;
        for (int64_t x = 0; x < width; x += sx) {
            Sums& s = sums[blockRow * kGrid + x * kGrid / width];
            const uint16_t* px = row + x * step;
            for (int c = 0; c < 3; ++c)
                s.channel[c] += px[c];
            ++s.count;
            if (x > 0) {
                const uint16_t* left = px - step;  // the pixel beside it, not the previous sample
                for (int c = 0; c < 3; ++c)
                    s.activity += Abs(static_cast<int64_t>(px[c]) - left[c]);
            }
        }
        // Rows arrive one after another, so those between two samples are still pulled, without a
        // buffer, to keep y and the source in step.
        for (int64_t skip = y + 1; skip < y + sy && skip < height; ++skip)
            if ((r = pull(context, nullptr)) != kOvkOk)
                return r;
    }

    // Means, brightness, chroma and activity; neutral highlights. A block
    // that the caller's steps left without samples takes no part.
    int64_t neutral[3] = {}, neutralCount = 0, sampled = 0;
    for (int32_t b = 0; b < kBlocks; ++b) {
        OvkFCMY3BlockStat& st = m_blocks[b];
        const Sums& s = sums[b];
        st.count = ToInt32(s.count);
        if (s.count == 0)
            continue;
        ++sampled;
        const int64_t m0 = s.channel[0] / s.count, m1 = s.channel[1] / s.count, m2 = s.channel[2] / s.count;
        const int64_t bright = Brightness(m0, m1, m2);
        st.mean0 = ToInt32(m0);
        st.mean1 = ToInt32(m1);
        st.mean2 = ToInt32(m2);
        st.brightness = ToInt32(bright);
        st.chroma = ToInt32(Chroma(m0, m1, m2, bright));
        // Averaged over channels and samples, then scaled like the chroma. A sum of 60000 over 100
        // samples is 200; at brightness 2000 this becomes 200 x 4087 / 3043 = 268.
        st.activity = ToInt32(s.activity / 3 / s.count * kLinearTop / (bright / 2 + 2043));
        // Nearly colourless bright blocks should be white or grey, so their average shows the cast
        // of the light.
        if (st.chroma < q.chromaLimit && st.brightness > q.brightnessLimit) {
            neutral[0] += m0;
            neutral[1] += m1;
            neutral[2] += m2;
            ++neutralCount;
        }
    }

    // The balance that would make the neutral highlights grey.
    int64_t e[3] = {};
    // Without such a block the balance stays zero and the scores use the means as they are.
    if (neutralCount < 1) {
        Log("Color Correct PreScan: " OVK_CMY3_INVALID "\n");
    } else {
        const int64_t a[3] = {neutral[0] / neutralCount, neutral[1] / neutralCount, neutral[2] / neutralCount};
        Log("Color Correct PreScan: B:%d G:%d R:%d\n", ToInt32(a[0]), ToInt32(a[1]), ToInt32(a[2]));
        // Averages of 2000, 2200 and 2400 have the mean 2200 and give corrections of +200, 0 and
        // -200.
        const int64_t m = (a[0] + a[1] + a[2]) / 3;
        for (int c = 0; c < 3; ++c)
            e[c] = m - a[c];
    }

    // Scores, the brightest and darkest blocks, and the score-weighted mean.
    m_brightest = m_darkest = m_blocks[0];  // block 0 always holds the first sample
    int64_t meanSum[3] = {}, chromaSum = 0, activitySum = 0, scoreSum = 0;
    for (int32_t b = 0; b < kBlocks; ++b) {
        OvkFCMY3BlockStat& st = m_blocks[b];
        if (st.count == 0)
            continue;
        const int64_t b0 = st.mean0 + e[0], b1 = st.mean1 + e[1], b2 = st.mean2 + e[2];
        // Chroma is measured again after the balance, so a cast over the whole picture does not
        // raise the scores.
        const int64_t balanced = Chroma(b0, b1, b2, st.brightness);
        const int64_t weight = kBlockWeight[b / kGrid][b % kGrid];
        // The added 1 lets a block without activity or chroma still count in the weighted mean.
        // With activity 200 at weight 256, chroma 100 at weight 128 and block weight 256, the
        // score is 64000 / 256 + 1 = 251.
        const int64_t score = Sat32((static_cast<int64_t>(st.activity) * q.activityWeight + balanced * q.chromaWeight) *
                                        weight / 256 / 256 +
                                    1);
        st.score = ToInt32(score);
        meanSum[0] += score * st.mean0;
        meanSum[1] += score * st.mean1;
        meanSum[2] += score * st.mean2;
        chromaSum += score * st.chroma;
        activitySum += st.activity;
        scoreSum += score;
        if (st.brightness > m_brightest.brightness)
            m_brightest = st;
        if (st.brightness < m_darkest.brightness)
            m_darkest = st;
    }
    {
        const int64_t m0 = Div(meanSum[0], scoreSum), m1 = Div(meanSum[1], scoreSum), m2 = Div(meanSum[2], scoreSum);
        m_mean.mean0 = ToInt32(m0);
        m_mean.mean1 = ToInt32(m1);
        m_mean.mean2 = ToInt32(m2);
        // Here count holds the sum of the scores, not a number of samples. Means and chroma are
        // weighted by score, while activity and score are plain averages over the sampled blocks.
        m_mean.count = ToInt32(scoreSum);
        m_mean.chroma = ToInt32(Div(chromaSum, scoreSum));
        m_mean.brightness = ToInt32(Brightness(m0, m1, m2));
        m_mean.activity = ToInt32(Div(activitySum, sampled));
        m_mean.score = ToInt32(Div(scoreSum, sampled));
    }

    // A flat picture is left as it is.
    if (static_cast<int64_t>(m_brightest.brightness) - m_darkest.brightness <= q.rangeThreshold) {
        Log("Correct: " OVK_CMY3_INVALID "\n");
        memcpy(block, &found, sizeof found);
        return kOvkOk;
    }

    // Brightness: dark pictures are raised, but not so far that the
    // busiest bright blocks blow out; bright ones are lowered.
    const int64_t L = m_mean.brightness;
    int64_t shift = 0;
    if (L < q.darkTarget) {
        shift = q.darkTarget - L;
        Log("Brightness Correct(1st:Up): Brightness=%d\n", ToInt32(shift));
        int64_t highest = 0;
        // Only blocks scoring above this share of the mean score limit the shift, so unimportant
        // bright areas may clip.
        const int64_t bar = static_cast<int64_t>(q.highlightScoreFraction) * m_mean.score / 256;
        for (int32_t b = 0; b < kBlocks; ++b) {
            const OvkFCMY3BlockStat& st = m_blocks[b];
            if (st.count == 0 || st.score <= bar)
                continue;
            // Estimates the brightest detail of the block from its mean and activity. The cap at
            // 4087 keeps the headroom below from going negative.
            int64_t h = Div(static_cast<int64_t>(st.activity) * 256, q.activityDivisor) + st.brightness;
            h = h < kLinearTop ? h : kLinearTop;
            highest = h > highest ? h : highest;
        }
        // A wanted shift of 400 with a highest estimate of 3800 is cut to 4087 - 3800 = 287.
        shift = shift < kLinearTop - highest ? shift : kLinearTop - highest;
        Log("Brightness Correct(2nd:" OVK_CMY3_HIGHLIGHT "): Brightness=%d\n", ToInt32(shift));
    } else if (L > q.brightTarget) {
        shift = q.brightTarget - L;
        Log("Brightness Correct(1st:Down): Brightness=%d\n", ToInt32(shift));
    }
    found.brightness = ToInt32(Clamp(Sat32(q.brightnessGain * shift / 256), q.brightnessMin, q.brightnessMax));
    Log("Brightness Correct(Final): Brightness=%d\n", found.brightness);

    // Contrast: the spread between the brightest and the darkest block
    // through the new brightness curve.
    m_params = found;
    // The activity widens the range at both ends, because a block's mean hides its extremes.
    // Contrast is still 256 here, so the brightness curve alone is measured.
    const int64_t K = Tone(static_cast<int64_t>(m_brightest.brightness) + m_brightest.activity);
    const int64_t M = Tone(static_cast<int64_t>(m_darkest.brightness) - m_darkest.activity);
    // On this scale 256 is the full range: a difference of 2000 gives 125.
    const int64_t spread = (K - M) * 256 / kLinearTop;
    Log("Contrast Correct(1st): diff=%d, contrast=%d\n", ToInt32(K - M), ToInt32(spread));
    const int64_t spreadDivisor = spread + 1 < 1 ? 1 : spread + 1;  // no spread at all: the strongest change
    int64_t contrast = 256;
    // Between the two limits the contrast stays at 256. With a low limit of 180, a spread of 125
    // asks for 180 x 256 / 126 = 365.
    if (spread < q.contrastLow) {
        contrast = Sat32(static_cast<int64_t>(q.contrastLow) * 256 / spreadDivisor);
        Log("Contrast Correct(2nd:Up): contrast=%d\n", ToInt32(contrast));
    } else if (spread > q.contrastHigh) {
        contrast = Sat32(static_cast<int64_t>(q.contrastHigh) * 256 / spreadDivisor);
        Log("Contrast Correct(2nd:Down): contrast=%d\n", ToInt32(contrast));
    }
    // The gain scales just the departure from 256: at gain 128, 365 becomes (109 x 128 + 65536) /
    // 256 = 310, before the limits apply.
    contrast = Clamp(Sat32((contrast - 256) * q.contrastGain + 65536) / 256, q.contrastMin, q.contrastMax);
    found.contrast = ToInt32(contrast);
    Log("Contrast Correct(Final): contrast=%d\n", found.contrast);

    // The centre: the mean brightness through the brightness curve alone
    // (the parameters still hold contrast 256).
    found.contrastCenter = ToInt32(Tone(L) + q.centerOffset);
    Log("Contrast Center: contrast_center=%d\n", found.contrastCenter);

    // Colour: the neutral highlights under the new curve decide the cast.
    m_params = found;
    int64_t selected[3] = {}, k = 0, dark = 0;
    for (int32_t b = 0; b < kBlocks; ++b) {
        const OvkFCMY3BlockStat& st = m_blocks[b];
        if (st.count == 0)
            continue;
        // The dark share is counted on the original brightness, not on the corrected one.
        if (st.brightness < 512)
            ++dark;
        // Chroma is the measured one, but brightness is taken through the new curve, so the
        // selection can differ from the first set of neutral blocks.
        if (st.chroma < q.chromaLimit && Tone(st.brightness) > q.brightnessLimit) {
            selected[0] += st.mean0;
            selected[1] += st.mean1;
            selected[2] += st.mean2;
            ++k;
        }
    }
    Log("Color Correct: Selected block count=%d/%d\n", ToInt32(k), ToInt32(sampled));
    // Too few neutral blocks would make the cast a matter of chance. With 225 sampled blocks and
    // 10 percent, 2250 / 100 = 22, so at least 23 are needed.
    if (k > 0 && k > static_cast<int64_t>(q.minSelectedPercent) * sampled / 100) {
        const int64_t a[3] = {selected[0] / k, selected[1] / k, selected[2] / k};
        Log("Color Correct: Selected block avarage=(B:%d G:%d R:%d)\n", ToInt32(a[0]), ToInt32(a[1]), ToInt32(a[2]));
        const int64_t m = (a[0] + a[1] + a[2]) / 3;
        // Averages of 2000, 2200 and 2400 at gain 128 give cyan +100, magenta 0 and yellow -100
        // before the offsets. BuildTables subtracts these, so the strong third channel is lowered
        // and the weak first one raised.
        found.cyan = ToInt32(q.cyanOffset + static_cast<int64_t>(q.colorGain) * (a[2] - m) / 256);
        found.magenta = ToInt32(q.magentaOffset + static_cast<int64_t>(q.colorGain) * (a[1] - m) / 256);
        found.yellow = ToInt32(q.yellowOffset + static_cast<int64_t>(q.colorGain) * (a[0] - m) / 256);
        Log("Color Correct: (C:%d M:%d Y:%d)\n", found.cyan, found.magenta, found.yellow);
    } else {
        found.cyan = found.magenta = found.yellow = 0;
        Log("Color Correct: " OVK_CMY3_INVALID "\n");
    }

    // Shadow lift by the share of dark blocks.
    if (q.blackContrastMax > 0 && q.blackPercentLow < q.blackPercentHigh) {
        const int64_t p = Div(dark * 100, sampled);
        if (p > q.blackPercentLow) {
            // Rises linearly between the two percentages: with limits 20 and 70 and a maximum of
            // 100, 45 percent dark blocks give 25 x 100 / 50 = 50. Above the upper limit the next
            // line holds it at the maximum.
            const int64_t lift = (p - q.blackPercentLow) * q.blackContrastMax /
                                 (static_cast<int64_t>(q.blackPercentHigh) - q.blackPercentLow);
            const int64_t qv = lift < q.blackContrastMax ? lift : q.blackContrastMax;
            found.blackContrast = ToInt32(qv);
            found.midLift = ToInt32(qv * q.midLiftPercent / 100);
            found.highLift = ToInt32(qv * q.highLiftPercent / 100);
        } else {
            found.blackContrast = found.midLift = found.highLift = 0;
        }
        Log("Black Contrast: (Percent=%d, black_contrast=%d)\n", ToInt32(p), found.blackContrast);
    } else {
        Log("Black Contrast: " OVK_CMY3_INVALID "\n");
    }
    memcpy(block, &found, sizeof found);
    return kOvkOk;
}
