// The monochrome filter: the three grey modes on every row format against
// a per-pixel reference, set-up refusals, and rows whose pull fails.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../../buffer/TccbTestSupport.h"
#include "OvkFAutoCorrect.h"
#include "OvkFPointFilter.h"
#include "FilterTestSupport.h"

using filter_test::RowDescription;

namespace {
namespace ovkf_mono_test {

// The grey value of channels c0, c1, c2 in a mode (wide: 16-bit samples).
uint32_t Grey(int32_t mode, uint32_t c0, uint32_t c1, uint32_t c2, bool wide)
{
    switch (mode) {
    case 0:
        // The weights add up to 10. Adding 9 makes the 8-bit division round up while the wide one
        // rounds down: (3, 0, 1) sums to 6, giving 15 / 10 = 1 against 6 / 10 = 0. White cannot
        // overflow a byte, since 2559 / 10 is 255.
        return wide ? (c0 + 6 * c1 + 3 * c2) / 10 : (c0 + 6 * c1 + 3 * c2 + 9) / 10;
    case 1:
        return (c0 + c1 + c2) / 3;
    case 2:
        return std::max(c0, std::max(c1, c2));
    default:
        // Cannot be mistaken for a grey, as those end at 65535.
        return ~0u;  // unchanged
    }
}

// Hands out the same row on every pull, or, when answer is not 0, returns that code and leaves the
// output buffer alone.
struct RowSource {
    std::vector<uint8_t> row;
    OvkZResult answer = 0;
    static OvkZResult Pull(void* context, void* out)
    {
        RowSource* s = static_cast<RowSource*>(context);
        if (s->answer != 0)
            return s->answer;
        memcpy(out, s->row.data(), s->row.size());
        return 0;
    }
};

}  // namespace ovkf_mono_test
}  // namespace

TEST(OvkFMono, ModesOnEveryRowFormat)
{
    using namespace ovkf_mono_test;
    const int32_t width = 53;
    for (int32_t bits : {24, 32, 48, 64}) {
        const bool wide = bits > 32;
        const int samples = bits == 24 || bits == 48 ? 3 : 4;
        std::vector<uint8_t> input = tccb_test::MakePixels(bits, OvkZRect(0, 0, width, 1), bits / 8);
        // Edge pixels: (1, 0, 0) and white first.
        memset(input.data(), 0, size_t(2 * bits / 8));
        // Bytes are stored low first, so this one byte makes the first pixel (1, 0, 0) in the wide
        // formats as well.
        input[0] = 1;
        for (int c = 0; c < 3; ++c) {
            if (wide) {
                // Only the three colour samples of the second pixel are filled; a fourth one keeps
                // the 0 from the memset, so a grey written over it would be noticed.
                const uint16_t full = 65535;
                memcpy(&input[size_t(bits / 8) + 2 * c], &full, 2);
            } else {
                input[size_t(bits / 8) + c] = 255;
            }
        }
        // 3 and -1 stand for modes outside 0 to 2: set-up accepts them and the row must come
        // through unchanged.
        for (int32_t mode : {0, 1, 2, 3, -1}) {
            OvkFMono mono;
            OvkFMono::Block block = {};
            block.mode = mode;
            const OvkFImageDescription d = RowDescription(bits, width);
            OvkFImageDescription out;
            // The source holds its own copy, and the filter writes to a separate row, so input
            // remains the reference for the comparison below.
            RowSource source{input};
            ASSERT_EQ(mono.GetParamInfo(nullptr), kOvkOk);
            ASSERT_EQ(mono.Setup(&d, &out, RowSource::Pull, &block), kOvkOk);
            EXPECT_EQ(memcmp(&out, &d, sizeof d), 0);
            std::vector<uint8_t> row(input.size());
            ASSERT_EQ(mono.ProcessRow(&source, row.data()), kOvkOk);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t c[4];
                for (int k = 0; k < samples; ++k) {
                    const size_t i = size_t(x) * samples + k;
                    // Wide samples are put together from bytes, low byte first: 0x34, 0x12 gives
                    // 0x1234.
                    c[k] = wide ? input[2 * i] | (input[2 * i + 1] << 8) : input[i];
                }
                const uint32_t g = Grey(mode, c[0], c[1], c[2], wide);
                for (int k = 0; k < samples; ++k) {
                    const size_t i = size_t(x) * samples + k;
                    const uint32_t got = wide ? row[2 * i] | (row[2 * i + 1] << 8) : row[i];
                    // A fourth sample must pass through in every mode, and the colour samples too
                    // when Grey answers "unchanged".
                    ASSERT_EQ(got, k < 3 && g != ~0u ? g : c[k]) << bits << " mode " << mode << " x " << x;
                }
            }
            if (mode == 0) {
                // (1, 0, 0) rounds up in 8 bits, down in 16; white stays white.
                EXPECT_EQ(row[0], wide ? 0 : 1);
                // For wide rows this sees just the low byte of 65535; the whole sample has been
                // compared in the loop above.
                EXPECT_EQ(row[size_t(bits / 8)], 255);
            }
        }
    }
}

TEST(OvkFMono, SetupRefusalsAndPullFailures)
{
    using namespace ovkf_mono_test;
    OvkFMono mono;
    int32_t info[2] = {};
    EXPECT_EQ(mono.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[1], 260);
    // Filled with a non-zero pattern so that the comparison proves all 260 bytes are written, not
    // only the mode.
    std::vector<uint8_t> block(260, 0xAB);
    EXPECT_EQ(mono.GetDefaultParameter(block.data()), kOvkOk);
    EXPECT_EQ(block, std::vector<uint8_t>(260, 0));
    EXPECT_TRUE(mono.IsPointFilter());
    EXPECT_EQ(mono.PreScan(nullptr, nullptr, nullptr, nullptr, 0), kOvkFErrNotSupported);
    for (int32_t bits : {8, 16, 40, 0})
        EXPECT_EQ(mono.CheckBitsPerPixel(bits), kOvkFErrBitsPerPixel) << bits;

    OvkFImageDescription d = RowDescription(32, 4);
    OvkFImageDescription out;
    memset(&out, 0x5A, sizeof out);
    // The depth is still a valid 32 here, so the flag alone causes the refusal. It is cleared
    // before the depth is spoiled, which gives each error a single cause.
    d.reservedFlag = 1;
    EXPECT_EQ(mono.Setup(&d, &out, RowSource::Pull, nullptr), kOvkFErrReservedFlag);
    d.reservedFlag = 0;
    d.bitsPerPixel = 16;
    EXPECT_EQ(mono.Setup(&d, &out, RowSource::Pull, nullptr), kOvkFErrBitsPerPixel);
    EXPECT_EQ(out.width, 0x5A5A5A5A);                                          // nothing copied after a refusal
    EXPECT_EQ(mono.ProcessRowInPlace(block.data(), 1), kOvkFErrBitsPerPixel);  // not set up

    // A failing pull is answered and the row left as it was; without a
    // pull there is no row to make.
    d.bitsPerPixel = 32;
    // The same object is used after its refusals: a failed Setup must not stop a later good one.
    ASSERT_EQ(mono.Setup(&d, nullptr, RowSource::Pull, nullptr), kOvkOk);
    // Sixteen bytes are the four 32-bit pixels described by d. The source's 9s differ from the
    // row's 77s, so a copy made despite the error would show.
    RowSource failing{std::vector<uint8_t>(16, 9), -10605};
    std::vector<uint8_t> row(16, 77);
    EXPECT_EQ(mono.ProcessRow(&failing, row.data()), -10605);
    EXPECT_EQ(row, std::vector<uint8_t>(16, 77));
    // Set-up accepts a missing pull, because rows can also be changed in place; only ProcessRow,
    // which has to fetch its row, reports the error.
    ASSERT_EQ(mono.Setup(&d, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(mono.ProcessRow(&failing, row.data()), kOvkFErrGeneral);
    EXPECT_EQ(mono.ProcessRowInPlace(row.data(), 0), kOvkOk);
}

TEST(OvkFMono, PictureThroughTheRunner)
{
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 45, 70);
    ASSERT_EQ(tccb_test::WritePicture(b, 31, area), kOvkOk);
    // The expected picture is computed from these bytes, so they must match what WritePicture
    // stored; both calls use the same 31 and area.
    const std::vector<uint8_t> before = tccb_test::MakePixels(31, area, 4);
    for (int32_t mode : {2, 1}) {
        OvkFMono mono;
        OvkFMono::Block block = {};
        block.mode = mode;
        std::vector<uint8_t> want = before;
        // Steps over four-byte pixels and leaves the fourth byte alone. The grey is worked out
        // before the three colours are overwritten, and being at most 255 it fits the cast.
        for (size_t p = 0; p < want.size(); p += 4) {
            const uint32_t g = ovkf_mono_test::Grey(mode, want[p], want[p + 1], want[p + 2], false);
            want[p] = want[p + 1] = want[p + 2] = uint8_t(g);
        }
        // The filter runs on a duplicate so that b keeps the original picture; otherwise mode 1
        // would start from the greys mode 2 had left, while want is built from the unfiltered
        // pixels.
        OvkZTccb* run = f.section->DuplicateTccb(b);
        ASSERT_EQ(OvkFAutoCorrect::Shared().RunFilter(run, &mono, &block, nullptr, nullptr, nullptr, 0, nullptr, false,
                                                      nullptr),
                  kOvkOk);
        std::vector<uint8_t> got(want.size());
        ASSERT_EQ(run->ReadRect(area, area, got.data(), OvkZArraySize(45, 70)), kOvkOk);
        EXPECT_EQ(got, want) << mode;
    }
}
