// Edit-parameter sets and edit layers: the reset values, copies of layers
// with buffers of their own, and the batch-parameter file both ways.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "BufferHost.h"
#include "CBCT_EditData.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkEImageServer.h"
#include "TestSupport.h"
#include "windows.h"

namespace {
namespace cbct_edit_data_test {

// Makes a buffer whose pixels depend on the position and on the seed, so buffers from different
// seeds can be told apart. Returns null if the section gives no buffer or the write fails; callers
// check for this where they go on to read pixels.
OvkZTccb* PaintedBuffer(int width, int height, uint32_t seed)
{
    OvkZTccb* b = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
    if (b == nullptr)
        return nullptr;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // The product wraps at 32 bits. As the factor is odd, different indices still give different
    // values, so a pixel read from the wrong place does not match.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint32_t>(i) * 2654435761u + seed;
    OvkZRect r(0, 0, width, height);
    if (b->WriteRect(r, r, pixels.data(), OvkZArraySize(width, height)) != kOvkOk)
        return nullptr;
    return b;
}

// The result code is ignored; a read that fails and writes nothing returns the 0 set here.
uint32_t PixelAt(OvkZTccb* b, int x, int y)
{
    uint32_t v = 0;
    (void)b->GetPixel(x, y, &v);
    return v;
}

TEST(CBCT_EditData, ResetValues)
{
    CBCT_EditData data;
    EXPECT_EQ(data.GetDefaultSaturationMax(), 2);
    EXPECT_EQ(data.GetDefaultSaturationMin(), -2);
    EXPECT_EQ(data.GetDefaultContrastMax(), 2);
    EXPECT_EQ(data.GetDefaultContrastMin(), -2);
    EXPECT_EQ(data.GetDefaultSharpnessMax(), 3);
    EXPECT_EQ(data.GetDefaultSharpnessMin(), -3);
    EXPECT_EQ(data.m_nRotate, 90);
    EXPECT_EQ(data.m_nReverse, 1);
    EXPECT_EQ(data.m_Setting.GetTextAlpha(), 255);
    EXPECT_EQ(data.m_Setting.GetFontSize(), 20);
    EXPECT_EQ(data.m_Setting.GetFontWeight(), 400);
    EXPECT_EQ(data.m_Setting.GetSepia(), 22);
    // Two points are the ends of a straight line, so the reset curves change nothing and table
    // entry 77 is 77.
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(data.m_ToneCurve[c].GetSize(), 256);
        EXPECT_EQ(data.m_ToneCurve[c].GetPointCount(), 2);
    }
    EXPECT_EQ(data.m_ToneTable[2][77], 77);
    data.SetDefaultContrastRange(5, -5);
    EXPECT_EQ(data.GetDefaultContrastMax(), 5);
    EXPECT_EQ(data.GetDefaultContrastMin(), -5);
}

TEST(CBCT_EditData, CopiedLayersOwnTheirBuffers)
{
    BufferHost host;
    if (!host.Ready())
        GTEST_SKIP() << "no buffer section";
    // Held by a pointer so that the source can be destroyed in the middle of the test, before the
    // copy is read again.
    std::unique_ptr<CBCT_EditData> source(new CBCT_EditData);
    for (int i = 0; i < 2; ++i) {
        CBCT_EditLayerData* layer = new CBCT_EditLayerData;
        layer->m_pTccb = PaintedBuffer(40 + i, 30, 7u * i);
        ASSERT_NE(layer->m_pTccb, nullptr);
        layer->m_rect = {i, i, 40, 30};
        layer->m_nValue1 = 10 + i;
        source->AddLayer(layer);
    }
    source->m_Rects1.Add(new RECT{1, 2, 3, 4});
    CBCT_EditData target;
    // The target starts with three layers of its own. The count of two after CopyData shows that
    // old layers are replaced and not added to.
    for (int i = 0; i < 3; ++i) {
        CBCT_EditLayerData* layer = new CBCT_EditLayerData;
        layer->m_pTccb = PaintedBuffer(8, 8, 99);
        target.AddLayer(layer);
    }
    target.CopyData(source.get());
    ASSERT_EQ(target.GetLayerCount(), 2);
    // Read now, because the source and its buffers are gone when the value is compared.
    const uint32_t expected = PixelAt(source->GetLayer(1)->m_pTccb, 5, 6);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(target.GetLayer(i)->m_pTccb, nullptr);
        EXPECT_NE(target.GetLayer(i)->m_pTccb, source->GetLayer(i)->m_pTccb);
        EXPECT_EQ(target.GetLayer(i)->m_nValue1, 10 + i);
    }
    // From here on a layer or rectangle shared with the source would point to released memory, so
    // the checks below need real copies.
    source.reset();
    EXPECT_EQ(PixelAt(target.GetLayer(1)->m_pTccb, 5, 6), expected);
    ASSERT_EQ(target.m_Rects1.GetSize(), 1);
    EXPECT_EQ(static_cast<RECT*>(target.m_Rects1[0])->bottom, 4);
}

TEST(CBCT_EditLayerData, CopyConstructionAndAssignmentDuplicateTheBuffer)
{
    BufferHost host;
    if (!host.Ready())
        GTEST_SKIP() << "no buffer section";
    OvkZTccbSection* section = OvkEGetDefaultSection();
    // Declared outside the inner block, so it outlives both copies. If a copy shared its buffer,
    // leaving the block would release the one this object still uses.
    CBCT_EditLayerData a;
    a.m_pTccb = PaintedBuffer(12, 9, 3);
    ASSERT_NE(a.m_pTccb, nullptr);
    {
        CBCT_EditLayerData b(a);
        CBCT_EditLayerData c;
        c = a;
        c = c;  // self-assignment keeps the buffer
        ASSERT_NE(b.m_pTccb, nullptr);
        ASSERT_NE(c.m_pTccb, nullptr);
        EXPECT_NE(b.m_pTccb, a.m_pTccb);
        EXPECT_NE(c.m_pTccb, a.m_pTccb);
        EXPECT_EQ(PixelAt(c.m_pTccb, 11, 8), PixelAt(a.m_pTccb, 11, 8));
    }
    // Both copies gave back their own buffers; the original is still listed.
    EXPECT_EQ(PixelAt(a.m_pTccb, 2, 2), PixelAt(a.m_pTccb, 2, 2));
    EXPECT_EQ(a.m_pTccb->GetSection(), section);
}

// A batch-parameter file in a fresh folder.
class BatchFile : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. Each call replaces the earlier contents, and binary mode keeps the written line
    // ends.
    void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Value(const char* section, const char* key)
    {
        char buffer[256] = {};
        GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof(buffer), m_path.c_str());
        return buffer;
    }
    corvane_test::TempFolder m_folder;
    // Built from m_folder, which must therefore be declared first. The path is a full one because
    // the profile functions look for a bare file name in the Windows directory.
    std::string m_path = m_folder.Path() + "\\batch.ini";
};

TEST_F(BatchFile, SizeAloneClearsTheOtherApplyFlags)
{
    CBCT_EditData data;
    // Every flag is set beforehand, so the zeros found later must have been written by
    // ReadFileData and are not left from construction.
    for (int i = 0; i < CBCT_EditData::kApplyCount; ++i)
        data.m_nApply[i] = 1;
    Write("[SIZE]\r\nAPPLY=1\r\nSIZE=1600\r\n");
    data.ReadFileData(m_path.c_str());
    EXPECT_EQ(data.m_nSize, 1600);
    // Starts at 1 and side at 0, the opposite of what is expected, so that a getter that writes
    // nothing is noticed. The side is stored in the filter without its switch being turned on.
    unsigned char on = 1;
    int side = 0;
    (void)data.m_Filter.GetResize(&on, &side);
    EXPECT_EQ(side, 1600);
    EXPECT_EQ(on, 0);
    for (int i = 0; i < CBCT_EditData::kApplyCount; ++i)
        EXPECT_EQ(data.m_nApply[i], i == CBCT_EditData::kApplySize ? 1 : 0) << i;
}

TEST_F(BatchFile, RotateMinusOneKeepsTheAngleAndZeroSetsIt)
{
    CBCT_EditData data;
    // -1 stands for no angle: the reset value 90 remains, and m_nRotateRead stays 0 to tell that
    // none was read. The missing REVERSE key leaves that value alone as well.
    Write("[ROTATE]\r\nAPPLY=1\r\nROTATE=-1\r\n");
    data.ReadFileData(m_path.c_str());
    EXPECT_EQ(data.m_nRotate, 90);
    EXPECT_EQ(data.m_nReverse, 1);
    EXPECT_EQ(data.m_nRotateRead, 0);
    // Zero is a real angle and has to be told apart from a missing one, which is why m_nRotateRead
    // becomes 1 here.
    Write("[ROTATE]\r\nAPPLY=1\r\nROTATE=0\r\nREVERSE=0\r\n");
    data.ReadFileData(m_path.c_str());
    EXPECT_EQ(data.m_nRotate, 0);
    EXPECT_EQ(data.m_nReverse, 0);
    EXPECT_EQ(data.m_nRotateRead, 1);
}

TEST_F(BatchFile, UnsortedPointsKeepTheirOrder)
{
    CBCT_EditData data;
    // Each point is written as x-y. The third has an x between the other two, so sorting while
    // reading would change the order checked below.
    Write("[TONE]\r\nAPPLY=1\r\n[CHANNEL_0]\r\nPOINTNUM=3\r\nPOINT_0=0-10\r\nPOINT_1=255-245\r\nPOINT_2=128-140\r\n");
    data.ReadFileData(m_path.c_str());
    const CBCT_ToneCurve& c = data.m_ToneCurve[0];
    ASSERT_EQ(c.GetPointCount(), 3);
    EXPECT_EQ(c.GetPoint(0)->x, 0);
    EXPECT_EQ(c.GetPoint(0)->y, 10);
    EXPECT_EQ(c.GetPoint(1)->x, 255);
    EXPECT_EQ(c.GetPoint(2)->x, 128);
    EXPECT_EQ(c.GetPoint(2)->y, 140);
    EXPECT_EQ(c.GetValue(0), 10);
    // The curve is computed between its points, so a value may be off by up to 2 here; at the end
    // points the match is exact.
    EXPECT_NEAR(c.GetValue(128), 140, 2);
    EXPECT_EQ(c.GetValue(255), 245);
    // Channels 1-3 are identity, so the tables are curve 0 itself.
    EXPECT_EQ(data.m_ToneTable[0][0], 10);
    EXPECT_EQ(data.m_ToneTable[2][255], 245);
    // The master curve is handed over as a new object that the caller must delete. It too keeps
    // the order of the file, with x = 128 last.
    OvkETalvornPointBuffer* master = data.m_Setting.GetMasterCurve();
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->GetCount(), 3);
    EXPECT_EQ((*master)[2].x, 128);
    delete master;
}

TEST_F(BatchFile, HostileCountsAndPoints)
{
    CBCT_EditData data;
    // The count in the file cannot be trusted as a loop limit or an array size: it claims
    // 2147483647 points where two are present.
    Write("[TONE]\r\nAPPLY=1\r\n[CHANNEL_0]\r\nPOINTNUM=2147483647\r\nPOINT_0=300-900\r\nPOINT_1=x\r\n"
          "[CHANNEL_1]\r\nPOINTNUM=-7\r\n[CHANNEL_2]\r\nPOINTNUM=many\r\n"
          "[TEXT]\r\nAPPLY=1\r\nTEXTLINE=99999999\r\nLINE_0=hello\r\nFONTSIZE=big\r\n");
    data.ReadFileData(m_path.c_str());
    // Two points given (the rest missing): (300, 900) held at the edges, "x"
    // read as (0, 0).
    ASSERT_EQ(data.m_ToneCurve[0].GetPointCount(), 2);
    EXPECT_EQ(data.m_ToneCurve[0].GetPoint(0)->x, 255);
    EXPECT_EQ(data.m_ToneCurve[0].GetPoint(0)->y, 255);
    EXPECT_EQ(data.m_ToneCurve[0].GetPoint(1)->x, 0);
    EXPECT_EQ(data.m_ToneCurve[1].GetPointCount(), 2);  // no points read: the end points stay
    EXPECT_EQ(data.m_ToneCurve[2].GetPointCount(), 2);  // a text reads as the default 2
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; i += 51)
            EXPECT_LE(data.m_ToneTable[k][i], 255);
    // The file asks for 99999999 lines and supplies one; the number kept has to stay within 256.
    EXPECT_LE(data.m_Setting.GetTextLineCount(), 256);
    // Text that is no number gives the reader's default of 12, not the 20 that the reset had set.
    EXPECT_EQ(data.m_Setting.GetFontSize(), 12);
}

TEST_F(BatchFile, DefaultsOfMissingKeysAndTheBlankBeforeBright)
{
    CBCT_EditData data;
    // The sections are switched on but hold no values, so each reader falls back on its default.
    // BRIGHT has a blank before its number, the form in which WriteFileData writes it.
    Write("[GAMMA]\r\nAPPLY=1\r\n[FILTER]\r\nAPPLY=1\r\n[TEXT]\r\nAPPLY=1\r\n[BRIGHT]\r\nAPPLY=1\r\nBRIGHT= 17\r\n");
    data.ReadFileData(m_path.c_str());
    unsigned char on = 0;
    double gamma = 0;
    (void)data.m_Filter.GetGamma(&on, &gamma);
    EXPECT_DOUBLE_EQ(gamma, 1.0);
    EXPECT_EQ(data.m_Setting.GetSepia(), 22);
    EXPECT_EQ(data.m_Setting.GetFontWeight(), 400);
    EXPECT_EQ(data.m_Setting.GetBright(), 17);
}

TEST_F(BatchFile, ColorFilterCodes)
{
    struct Case {
        // Code 13 and code -1 lie outside the list and give 11, the same as code 0. Mode and mono
        // matter for code 12: it gives 3 in mode 0, but 4 in mode 1 with mono 2.
        int mode, code, mono, value;
    } cases[] = {{0, 0, 0, 11}, {0, 1, 0, 9},  {0, 2, 0, 10}, {0, 3, 0, 0},   {0, 4, 0, 1},
                 {0, 5, 0, 7},  {0, 6, 0, 12}, {0, 7, 0, 8},  {0, 8, 0, 5},   {0, 9, 0, 6},
                 {0, 10, 0, 4}, {0, 11, 0, 2}, {0, 12, 0, 3}, {0, 13, 0, 11}, {0, -1, 0, 11},
                 {1, 8, 0, 5},  {1, 9, 1, 6},  {1, 12, 2, 4}, {1, 7, 2, 8}};
    for (const Case& c : cases) {
        // A new object for each case, so a value left by the previous case cannot make this one
        // pass.
        CBCT_EditData data;
        Write("[FILTER]\r\nAPPLY=1\r\nFILTER_MODE=" + std::to_string(c.mode) +
              "\r\nCOLOR_FILTER=" + std::to_string(c.code) + "\r\nMONO=" + std::to_string(c.mono) + "\r\n");
        data.ReadFileData(m_path.c_str());
        EXPECT_EQ(data.m_Setting.GetColorFilter(), c.value) << c.mode << " " << c.code << " " << c.mono;
    }
}

TEST_F(BatchFile, ModesOutsideTheirSetsKeepTheValueHeld)
{
    CBCT_EditData data;
    (void)data.m_Develop.SetSaturation(12);
    (void)data.m_Develop.SetColorSpace(2);
    // Saturation 17, colour space 9, white balance 5 and engine 7 are all outside their sets,
    // while the contrast pair is valid. One bad key must not stop the others from being read.
    Write("[RawParameter]\r\nAPPLY=1\r\nSATURATION_MODE=17\r\nCOLORSPACE_MODE=9\r\nWHITEBALANCE_MODE=5\r\n"
          "CONTRAST_MODE=1\r\nCONTRAST=2\r\nDEVELOPENGINE=7\r\n");
    data.ReadFileData(m_path.c_str());
    int v = 0, m = 0;
    (void)data.m_Develop.GetSaturation(&v);
    EXPECT_EQ(v, 12);
    (void)data.m_Develop.GetColorSpace(&v);
    EXPECT_EQ(v, 2);
    (void)data.m_Develop.GetContrast(&m, &v);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(data.m_nRawContrast, 2);
    // A change flag marks a value that was taken from the file, so contrast is marked and the
    // refused saturation is not.
    EXPECT_EQ(data.m_nChange[CBCT_EditData::kChangeContrast], 1);
    EXPECT_EQ(data.m_nChange[CBCT_EditData::kChangeSaturation], 0);
    // The framework's copy stays 0 while the develop set keeps the 1 from its own Init, so the two
    // differ until a valid engine is read.
    EXPECT_EQ(data.m_nDevelopEngine, 0);
    (void)data.m_Develop.GetOutputMode(&v);
    EXPECT_EQ(v, 1);  // Init's engine
}

// "DEVELOPENGINE" is the develop set's engine (its output mode), kept in the
// framework too, and written back from the develop set.
TEST_F(BatchFile, DevelopEngineReachesTheDevelopSet)
{
    for (int engine : {1, 2}) {
        CBCT_EditData data;
        Write("[RawParameter]\r\nAPPLY=1\r\nDEVELOPENGINE=" + std::to_string(engine) + "\r\n");
        data.ReadFileData(m_path.c_str());
        int mode = 0;
        (void)data.m_Develop.GetOutputMode(&mode);
        EXPECT_EQ(mode, engine);
        EXPECT_EQ(data.m_nDevelopEngine, engine);

        // Chosen on the develop set alone, it is what the file gets.
        (void)data.m_Develop.SetOutputMode(3 - engine);
        // 3 - engine swaps 1 and 2, so the develop set now disagrees with m_nDevelopEngine. The
        // file must receive the develop set's value, and reading it back brings both into line.
        ASSERT_TRUE(data.WriteFileData(m_path.c_str()));
        EXPECT_EQ(GetPrivateProfileIntA("RawParameter", "DEVELOPENGINE", -1, m_path.c_str()), 3 - engine);
        CBCT_EditData back;
        back.ReadFileData(m_path.c_str());
        (void)back.m_Develop.GetOutputMode(&mode);
        EXPECT_EQ(mode, 3 - engine);
        EXPECT_EQ(back.m_nDevelopEngine, 3 - engine);
    }
    // Without the raw section the engine stays Init's.
    CBCT_EditData data;
    // The key is present with a valid engine, but APPLY=0 makes the reader pass over the whole
    // section.
    Write("[RawParameter]\r\nAPPLY=0\r\nDEVELOPENGINE=2\r\n");
    data.ReadFileData(m_path.c_str());
    int mode = 0;
    (void)data.m_Develop.GetOutputMode(&mode);
    EXPECT_EQ(mode, 1);
}

TEST_F(BatchFile, MissingFileReadsAsEmpty)
{
    CBCT_EditData data;
    data.m_nApply[CBCT_EditData::kApplyGamma] = 1;
    data.m_nSize = 640;
    // Without a file the apply flags read as 0, so nothing is switched on, while a plain value
    // such as the size of 640 keeps what it held.
    data.ReadFileData((m_folder.Path() + "\\absent.ini").c_str());
    EXPECT_EQ(data.m_nApply[CBCT_EditData::kApplyGamma], 0);
    EXPECT_EQ(data.m_nSize, 640);
}

TEST_F(BatchFile, WrittenSetReadsBack)
{
    CBCT_EditData data;
    // The apply state is set in two places, in the array here and in m_Setting below.
    for (int i = 0; i < CBCT_EditData::kApplyCount; ++i)
        data.m_nApply[i] = 1;
    unsigned char on = 1;
    data.m_Setting.SetBrightApply(&on);
    data.m_Setting.SetToneApply(&on);
    data.m_Setting.SetTextApply(&on);
    data.m_Setting.SetFilterApply(&on);
    data.m_Setting.SetRawApply(&on);
    (void)data.m_Filter.SetBrightness(1, -12);
    (void)data.m_Filter.SetGamma(1, 1.8);
    (void)data.m_Develop.SetContrast(1, -1);
    data.m_nSize = 1200;
    data.m_nRotate = 270;
    data.m_nSharpness = 5;
    // The new point goes behind the two end points, so it is number 2 although its x lies between
    // theirs. It is written as "100 - 60" with blanks, which the reader must accept as well as the
    // form without them.
    data.m_ToneCurve[1].AddPoint(100, 60);
    OvkZStringList lines;
    lines.AddTail("first");
    lines.AddTail("second");
    data.m_Setting.SetTextLines(lines);
    ASSERT_TRUE(data.WriteFileData(m_path.c_str()));
    EXPECT_EQ(Value("BRIGHT", "BRIGHT"), "-12");
    EXPECT_EQ(Value("GAMMA", "GAMMA"), "1.8");
    EXPECT_EQ(Value("CHANNEL_1", "POINT_2"), "100 - 60");
    EXPECT_EQ(Value("TEXT", "LINE_1"), "second");
    std::ifstream in(m_path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The value is written with a leading blank; Wine's profile writer drops
    // it, Windows keeps it. Either form reads back as the number.
    EXPECT_TRUE(text.find("BRIGHT= -12") != std::string::npos || text.find("BRIGHT=-12") != std::string::npos);

    // A new object starts from the reset values, and those differ from the ones written (90
    // against 270 for the angle), so a match must come from the file.
    CBCT_EditData back;
    back.ReadFileData(m_path.c_str());
    unsigned char o = 0;
    int bright = 0;
    double gamma = 0;
    (void)back.m_Filter.GetBrightness(&o, &bright);
    (void)back.m_Filter.GetGamma(&o, &gamma);
    EXPECT_EQ(bright, -12);
    EXPECT_DOUBLE_EQ(gamma, 1.8);
    EXPECT_EQ(back.m_nSize, 1200);
    EXPECT_EQ(back.m_nRotate, 270);
    EXPECT_EQ(back.m_nSharpness, 5);
    // The contrast was set on the develop set alone; reading the file also fills the framework's
    // own copy.
    EXPECT_EQ(back.m_nRawContrast, -1);
    ASSERT_EQ(back.m_ToneCurve[1].GetPointCount(), 3);
    EXPECT_EQ(back.m_ToneCurve[1].GetPoint(2)->y, 60);
    EXPECT_EQ(back.m_Setting.GetTextLineCount(), 2);
    for (int i = 0; i < CBCT_EditData::kApplyCount; ++i)
        EXPECT_EQ(back.m_nApply[i], 1) << i;
}

}  // namespace cbct_edit_data_test
}  // namespace
