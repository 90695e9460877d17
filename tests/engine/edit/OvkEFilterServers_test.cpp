// The noise-cut and sharpening servers: rows through their filters, the
// parameters they hand on, and the noise-reduced mark on the settings.
#include "OvkEFilterServers.h"

#include "../EngineTestSupport.h"
#include "ChainTestSupport.h"
#include "OvkEImageSettings.h"

#include <gtest/gtest.h>

TEST(OvkENoiseCutServer, SettingsMarkedOnlyWhileTheCutIsActive)
{
    engine_test::PatternServer source(48, OvkZRect(0, 0, 16, 8), 4087);
    OvkENoiseCutServer cut;
    int32_t v[5];
    cut.GetParameters(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], 128);
    EXPECT_EQ(v[1], 30);
    EXPECT_EQ(v[2], 128);
    EXPECT_EQ(v[3], 0);
    EXPECT_EQ(v[4], 30);
    ASSERT_EQ(cut.AttachSource(&source), kOvkOk);

    // Strength 0 and no isolated-pixel strength: inactive, the source's own.
    ASSERT_EQ(cut.SetParameters(0, 30, 128, 0, 30), kOvkOk);
    EXPECT_EQ(cut.GetSettings(), source.GetSettings());

    ASSERT_EQ(cut.SetParameters(64, 30, 128, 0, 30), kOvkOk);
    OvkEImageSettings* marked = cut.GetSettings();
    ASSERT_NE(marked, nullptr);
    EXPECT_NE(marked, source.GetSettings());
    EXPECT_EQ(marked->GetFlag3(), 1);
    EXPECT_EQ(source.GetSettings()->GetFlag3(), 0);

    // Already noise-reduced: never copied.
    source.GetSettings()->SetFlag3(1);
    EXPECT_EQ(cut.GetSettings(), source.GetSettings());
}

TEST(OvkENoiseCutServer, RowsComeThroughTheFilter)
{
    // A flat picture with one speck: the cut changes the speck only.
    std::vector<uint16_t> flat = chain_test::Repeat(24 * 12, 2000, 2000, 2000);
    flat[(5 * 24 + 9) * 3 + 1] = 2600;
    chain_test::Rows48 source(24, 12, flat);
    OvkENoiseCutServer cut;
    ASSERT_EQ(cut.SetParameters(255, 30, 128, 255, 30), kOvkOk);
    ASSERT_EQ(cut.AttachSource(&source), kOvkOk);
    const std::vector<uint16_t> out = chain_test::ReadAll48(&cut);
    ASSERT_EQ(out.size(), flat.size());
    EXPECT_LT(out[(5 * 24 + 9) * 3 + 1], 2600);
    EXPECT_EQ(out[0], 2000);
    EXPECT_EQ(source.rowsServed, 12);
}

TEST(OvkESmartSharpServer, ParametersAndRows)
{
    OvkESmartSharpServer sharp;
    int32_t v[7];
    sharp.GetParameters(v);
    const int32_t defaults[7] = {0, 3, 32, 112, 128, 64, 200};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(v[i], defaults[i]) << i;
    const int32_t set[7] = {1024, 3, 32, 112, 128, 64, 200};
    ASSERT_EQ(sharp.SetParameters(set), kOvkOk);
    EXPECT_EQ(sharp.SetParameters(nullptr), kOvkFailed);

    // An edge gets steeper; flat parts stay.
    std::vector<uint16_t> edge;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint16_t level = x < 10 ? 1000 : 3000;
            edge.insert(edge.end(), {level, level, level});
        }
    chain_test::Rows48 source(20, 10, edge);
    ASSERT_EQ(sharp.AttachSource(&source), kOvkOk);
    const std::vector<uint16_t> out = chain_test::ReadAll48(&sharp);
    ASSERT_EQ(out.size(), edge.size());
    const size_t row = 5 * 20 * 3;
    EXPECT_EQ(out[row + 2 * 3], 1000);
    EXPECT_LE(out[row + 9 * 3], 1000);
    EXPECT_GE(out[row + 10 * 3], 3000);
    EXPECT_NE(out, edge);

    // A source the filter cannot take is refused.
    engine_test::PatternServer narrow(32, OvkZRect(0, 0, 4, 4), 255);
    OvkESmartSharpServer other;
    ASSERT_EQ(other.SetParameters(set), kOvkOk);
    ASSERT_EQ(other.AttachSource(&narrow), kOvkOk);
    EXPECT_NE(other.BeginRows(nullptr, nullptr), kOvkOk);
}
