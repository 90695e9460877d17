// The colour-matrix step: the fixed-point and floating-point paths, sector
// selectors, post-gamma tables, luma and colour differences and back.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "OvkFDevelop.h"

namespace {
namespace ovkf_develop_color_test {

void SetMatrix(OvkFDevelopParamBlock* b, int i, const OvkZMatrix3& m)
{
    b->SetMatrix(i, m);
}

struct Pixel {
    uint16_t s[4];
};

std::vector<Pixel> Apply(const OvkFDevelopColorStep& step, std::vector<Pixel> pixels)
{
    step.Apply(&pixels[0].s[0], int32_t(pixels.size()));
    return pixels;
}

const std::vector<Pixel> kPixels = {{{0, 0, 0, 9}},      {{4087, 4087, 4087, 9}}, {{100, 2000, 3000, 9}},
                                    {{65535, 0, 12, 9}}, {{1, 2, 3, 9}},          {{4000, 10, 4087, 9}}};

}  // namespace ovkf_develop_color_test
}  // namespace

TEST(OvkFDevelopColor, IdentityAndNoMatrixChangeNothing)
{
    using namespace ovkf_develop_color_test;
    OvkFDevelopParamBlock b;
    b.matrixCount = 1;
    SetMatrix(&b, 0, OvkZMatrix3::Identity());
    OvkFDevelopColorStep step;
    step.Prepare(b, nullptr, false, false);  // the fixed-point path
    auto out = Apply(step, kPixels);
    for (size_t i = 0; i < kPixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[i].s[c], kPixels[i].s[c]) << i << " " << c;

    b.matrixCount = 0;  // no matrix: the floating path leaves the samples
    step.Prepare(b, nullptr, false, false);
    out = Apply(step, kPixels);
    for (size_t i = 0; i < kPixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[i].s[c], kPixels[i].s[c]) << i << " " << c;
}

TEST(OvkFDevelopColor, LumaChromaThereAndBackOnGrey)
{
    using namespace ovkf_develop_color_test;
    OvkFDevelopParamBlock b;
    b.matrixCount = 1;
    SetMatrix(&b, 0, OvkZMatrix3::Identity());
    OvkFGamma12to12 linear;
    linear.SetInverse(1.0, 1.0, 1.0, 255, 255, 255);  // a post-gamma table that changes nothing
    for (int path = 0; path < 2; ++path) {
        OvkFDevelopColorStep step;
        step.Prepare(b, path == 0 ? nullptr : &linear, true, false);
        for (uint16_t g : {0, 1, 17, 2048, 4000, 4087}) {
            std::vector<Pixel> px = {{{g, g, g, 5}}};
            px = Apply(step, px);
            EXPECT_EQ(px[0].s[0], g) << path;
            EXPECT_EQ(int16_t(px[0].s[1]), 0) << path << " " << g;
            EXPECT_EQ(int16_t(px[0].s[2]), 0) << path << " " << g;
            EXPECT_EQ(px[0].s[3], g) << path;
            px[0].s[0] = 77;  // what the sharpening left in the first place
            OvkFDevelopColorStep::ToBlueGreenRed(&px[0].s[0], 1);
            EXPECT_EQ(px[0].s[0], g);
            EXPECT_EQ(px[0].s[1], g);
            EXPECT_EQ(px[0].s[2], g);
            EXPECT_EQ(px[0].s[3], 77);
        }
    }
    // A colour keeps its colour differences' signs: blue up, red down.
    OvkFDevelopColorStep step;
    step.Prepare(b, nullptr, true, false);
    std::vector<Pixel> px = {{{3000, 1000, 500, 0}}};
    px = Apply(step, px);
    EXPECT_GT(int16_t(px[0].s[1]), 0);
    EXPECT_LT(int16_t(px[0].s[2]), 0);
    OvkFDevelopColorStep::ToBlueGreenRed(&px[0].s[0], 1);
    EXPECT_NEAR(px[0].s[0], 3000, 2);
    EXPECT_NEAR(px[0].s[1], 1000, 2);
    EXPECT_NEAR(px[0].s[2], 500, 2);
}

TEST(OvkFDevelopColor, LimitsSectorsAndPostGamma)
{
    using namespace ovkf_develop_color_test;
    // Fixed point: a negative result gives 0, one above 65535 gives 65535;
    // the AVGC luma is (B + 6 G + 3 R) / 10 of the new values.
    OvkFDevelopParamBlock b;
    b.matrixCount = 1;
    OvkZMatrix3 m = OvkZMatrix3::Zero();
    m.row[0] = OvkZVector3(-1, 0, 0);  // blue -> -blue in channel 0
    m.row[1] = OvkZVector3(0, 40, 0);  // green x 40
    m.row[2] = OvkZVector3(0, 0, 0.5);
    SetMatrix(&b, 0, m);
    OvkFDevelopColorStep step;
    step.Prepare(b, nullptr, false, true);
    std::vector<Pixel> px = Apply(step, {{{100, 2000, 3001, 0}}});
    EXPECT_EQ(px[0].s[0], 0);
    EXPECT_EQ(px[0].s[1], 65535);
    EXPECT_EQ(px[0].s[2], 1500);
    EXPECT_EQ(px[0].s[3], (0 + 6 * 65535 + 3 * 1500) / 10);

    // Two matrices whose selectors take no pixel: black.
    b.matrixCount = 2;
    const OvkZMatrix3 reject = OvkZMatrix3::Identity() * -1.0;
    b.FromMatrix(reject, b.inverseMatrices[0]);
    b.FromMatrix(reject, b.inverseMatrices[1]);
    step.Prepare(b, nullptr, false, false);
    px = Apply(step, {{{100, 2000, 3000, 4}}});
    EXPECT_EQ(px[0].s[0], 0);
    EXPECT_EQ(px[0].s[1], 0);
    EXPECT_EQ(px[0].s[2], 0);
    EXPECT_EQ(px[0].s[3], 4);
    // The second selector takes it: its matrix applies.
    b.FromMatrix(OvkZMatrix3::Identity(), b.inverseMatrices[1]);
    SetMatrix(&b, 1, OvkZMatrix3::Identity() * 2.0);
    step.Prepare(b, nullptr, false, true);
    px = Apply(step, {{{100, 2000, 3000, 4}}});
    EXPECT_EQ(px[0].s[0], 200);
    EXPECT_EQ(px[0].s[2], 6000);
    EXPECT_EQ(px[0].s[3], 4165);  // floor(0.114 x 200 + 0.587 x 4000 + 0.299 x 6000 + 0.5)

    // One matrix with post-gamma 2.2: the floating path; above 4087 gives 4087.
    OvkFGamma12to12 post;
    post.SetInverse(2.2, 2.2, 2.2, 255, 255, 255);
    b.matrixCount = 1;
    SetMatrix(&b, 0, OvkZMatrix3::Identity() * 2.0);
    step.Prepare(b, &post, false, false);
    px = Apply(step, {{{3000, 1000, 0, 0}}});
    EXPECT_EQ(px[0].s[0], 4087);
    EXPECT_EQ(px[0].s[1], post.Lookup(1, 2000));
    EXPECT_EQ(px[0].s[2], 0);
}

TEST(OvkFDevelopColor, SharedMatrixIsBuiltOnce)
{
    const OvkZMatrix3* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i]() { seen[i] = &OvkFDevelopColorStep::LumaChromaMatrix(); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
    }
    EXPECT_EQ(seen[0]->row[1][2], -0.41869);
    EXPECT_EQ(seen[0]->row[0][0], 0.114);
}

// The SSE2 forms of the conversion to luma and colour differences (no
// matrix, no post-gamma) and of the way back against the portable forms:
// random and extreme samples (the clamps of both directions, the signed
// colour differences at their ends), counts around the four-pixel steps.
TEST(OvkFDevelopColor, VectorFormsEqualPortableForms)
{
    using namespace ovkf_develop_color_test;
    OvkFDevelopParamBlock b;
    b.matrixCount = 0;
    OvkFDevelopColorStep vector, portable;
    vector.Prepare(b, nullptr, true, false);
    portable.Prepare(b, nullptr, true, false);
    portable.UseVectorPath(false);
    const uint16_t extremes[] = {0, 1, 2, 4087, 32767, 32768, 32769, 65534, 65535};
    uint32_t seed = 17;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int count = 0; count <= 13; ++count)
        for (int round = 0; round < 40; ++round) {
            std::vector<Pixel> pixels(size_t(count) + 1);
            for (Pixel& p : pixels)
                for (uint16_t& s : p.s) {
                    const uint32_t kind = next() % 4;
                    s = kind == 0   ? extremes[next() % (sizeof extremes / sizeof extremes[0])]
                        : kind == 1 ? uint16_t(next() % 4096)
                                    : uint16_t(next());
                }
            std::vector<Pixel> a = pixels, c = pixels;
            vector.Apply(&a[0].s[0], count);
            portable.Apply(&c[0].s[0], count);
            for (size_t i = 0; i < pixels.size(); ++i)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(a[i].s[k], c[i].s[k]) << "to luma, count " << count << ", pixel " << i << ", " << k;
            a = pixels;
            c = pixels;
            OvkFDevelopColorStep::ToBlueGreenRed(&a[0].s[0], count, true);
            OvkFDevelopColorStep::ToBlueGreenRed(&c[0].s[0], count, false);
            for (size_t i = 0; i < pixels.size(); ++i)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(a[i].s[k], c[i].s[k]) << "back, count " << count << ", pixel " << i << ", " << k;
        }
}
