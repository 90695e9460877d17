/*
 * Runs the raw developer on synthetic files, from choosing a kind and filling its preset to
 * delivering finished rows. Small tests check one step alone, such as the crop, the preset or the
 * pull of a single raw row. The larger ones build a file in memory or on disk, call Develop, Open
 * or OpenEx, read rows until the height is reached or null comes back, and then close. The stream
 * has to outlive the development that reads it. Later tests compare banded output with that of one
 * thread and cancel a development midway.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OvkRawDeveloper.h"
#include "OvkZProgress.h"
#include "RawSourceTestSupport.h"
#include "TestSupport.h"

using namespace raw_source_test;

// Reaches the developer's camera data and pull step, which no public
// operation sets.
class OvkRawDeveloperTestAccess {
public:
    // Fills elements 0, 1 and 3 of the black levels and leaves element 2 as it was. The valid flag
    // is set along with them, and the kind-61 preset then takes its blacks and its clip level from
    // here.
    static void SetCamera(OvkRawDeveloper* d, uint16_t red, uint16_t green, uint16_t blue, int clip)
    {
        d->m_cameraBlackLevels[0] = red;
        d->m_cameraBlackLevels[1] = green;
        d->m_cameraBlackLevels[3] = blue;
        d->m_cameraBlackLevelsValid = 1;
        d->m_cameraClipLevel = clip;
    }
    // Runs one pull without Develop: the developer takes ownership of the source and keeps it
    // after the call. Width is the delivered width, so the row must have room for width times
    // divisor samples of three values each.
    static OvkZResult Pull(OvkRawDeveloper* d, std::unique_ptr<OvkRawSource> source, int width, int divisor,
                           uint16_t* row)
    {
        d->m_source = std::move(source);
        d->m_width = width;
        d->m_divisor = divisor;
        return OvkRawDeveloper::PullDevelop(d, row);
    }
    // The bands of the current development's pipeline (0 on one thread).
    static int32_t BandCount(const OvkRawDeveloper& d)
    {
        // A developer without a pipeline gives -1, which keeps "nothing is being developed" apart
        // from the 0 of a one-thread pipeline.
        return d.m_pipeline != nullptr ? d.m_pipeline->GetBandCount() : -1;
    }
};

namespace {
namespace ovk_raw_developer_test {

// A source of 3,000-sample rows whose sample i is i.
class WideSource : public OvkRawSource {
public:
    // Every call refills the same member array and returns it, so a row is valid only while the
    // source lives. It never returns null, so a pull from it cannot run out of rows.
    const uint16_t* ReadRow() override
    {
        for (int i = 0; i < 3000; ++i)
            m_row[i] = uint16_t(i);
        return m_row;
    }

private:
    uint16_t m_row[3000];
};

// Settings with the shortest chain, which keeps the large layouts quick:
// nearest-neighbour demosaicing, no noise reduction, sharpening, noise cut,
// gain control or line correction.
OvkRawDevelopParams PlainParams(int reduction)
{
    // The reduction is the divisor that tests later expect between the raw size and the delivered
    // size; the result of SetReduction is dropped, so a refused value would only show up as a
    // wrong size.
    OvkRawDevelopParams p;
    p.demosaicSetting = 10;
    p.nrSetting = 0;
    p.sharpenSetting = 0;
    p.noiseCutSetting = 0;
    p.dgcSetting = 0;
    p.tmcSetting = 0;
    (void)p.SetReduction(reduction);
    return p;
}

}  // namespace ovk_raw_developer_test
}  // namespace

TEST(OvkRawDeveloper, KindsFromExtensions)
{
    // The column open is the answer with a false second argument and openEx the one with true. The
    // wider lookup adds kinds: ".rgb" is -1 in the first and 1000 in the second. Letter case does
    // not matter, only the last extension counts ("a.b.trf" is 61), and -1 means no kind was
    // found.
    struct Case {
        const char* path;
        int open, openEx;
    };
    const Case cases[] = {{"C:\\a\\IMG.CRW", 220, 220},
                          {"x.rgb", -1, 1000},
                          {"x.pentax_raw1", -1, 41},
                          {"x.Kyocera_Raw0", 70, 70},
                          {"x.kyocera_def_raw1", 73, 73},
                          {"x.nikon_raw0", 20, 20},
                          {"no_extension", -1, -1},
                          {"a.b.trf", 61, 61},
                          {"x.jpg", -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(OvkRawDeveloper::KindFromPath(c.path, false), c.open) << c.path;
        EXPECT_EQ(OvkRawDeveloper::KindFromPath(c.path, true), c.openEx) << c.path;
    }
}

TEST(OvkRawDeveloper, PathsLongerThanTheBufferAreRefused)
{
    OvkRawDeveloper developer;
    // 3 + 600 + 4 gives 607 characters. The expected -1 is exact here, unlike the check of the
    // missing file below.
    const std::string longPath = "C:\\" + std::string(600, 'a') + ".crw";
    EXPECT_EQ(
        developer.OpenEx(longPath.c_str(), nullptr, -1, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), -1);
    const std::string exact = "C:\\" + std::string(508, 'b') + ".crw";  // 512 with the terminator: too long
    EXPECT_EQ(developer.OpenEx(exact.c_str(), nullptr, -1, nullptr, nullptr, nullptr, false, false, nullptr, nullptr),
              -1);
    // This path is short enough to pass the length check, so the failure comes from the file not
    // being there. Only a nonzero result is required, as the error code is a different matter from
    // the refusal of long paths.
    EXPECT_NE(developer.OpenEx("C:\\no\\such\\file.crw", nullptr, -1, nullptr, nullptr, nullptr, false, false, nullptr,
                               nullptr),
              0);
}

TEST(OvkRawDeveloper, CropWidening)
{
    // The crop is left, top, right, bottom. It is multiplied by the scale first and then widened
    // by 12 on each side: at scale 1, 100 becomes 88 and 300 becomes 312. The top would be 51 - 12
    // = 39 and comes out as the even 40. At scale 2 the same edge is 102 - 12 = 90, so the margin
    // itself is not scaled.
    const int32_t crop[4] = {100, 51, 300, 200};
    OvkRawCropRect out = {};
    OvkRawDeveloper::WidenCrop(crop, 1, &out);
    EXPECT_EQ(out.left, 88);
    EXPECT_EQ(out.top, 40);
    EXPECT_EQ(out.right, 312);
    EXPECT_EQ(out.bottom, 212);
    OvkRawDeveloper::WidenCrop(crop, 2, &out);
    EXPECT_EQ(out.left, 188);
    EXPECT_EQ(out.top, 90);
    EXPECT_EQ(out.right, 612);
    EXPECT_EQ(out.bottom, 412);
}

TEST(OvkRawDeveloper, DivisorTwoPullsTwiceTheDeliveredWidth)
{
    OvkRawDeveloper developer;
    // Room for 3,001 samples of three values, all preset to a marker. A delivered width of 1,500
    // at divisor 2 pulls 3,000 samples, which leaves the last triple as a guard against writing
    // too far.
    std::vector<uint16_t> row(3001 * 3, 0xBEEF);
    ASSERT_EQ(OvkRawDeveloperTestAccess::Pull(&developer, std::make_unique<ovk_raw_developer_test::WideSource>(), 1500,
                                              2, row.data()),
              0);
    EXPECT_EQ(row[0], 0);
    // Index 8999 is the third value of sample 2,999. The source has one value per sample, so this
    // also shows that the value reaches the third place of its triple.
    EXPECT_EQ(row[2999 * 3 + 2], 2999);
    EXPECT_EQ(row[3000 * 3], 0xBEEF);  // nothing past 3,000 samples
}

TEST(OvkRawDeveloper, PointScalesOfKinds40And61)
{
    OvkRawDeveloper developer;
    OvkFDevelopParamBlock block;
    EXPECT_EQ(developer.ApplyKindPreset(&block, 2.0, 1.5, 1.2, 0, 1, 40), 0);
    // Each scale is 65535 divided by the gains of its channel, with the fraction dropped. Green is
    // 65535 / 2.0 = 32767.5, so 32767; blue is 65535 / (2.0 * 1.2) = 27306.25, so 27306; red is
    // 65535 / (2.0 * 1.5) = 21845. Dividing the already shortened 32767 by 1.2 would give 27305,
    // so the order of the rounding matters.
    EXPECT_EQ(block.pointScaleG, 32767);
    EXPECT_EQ(block.pointScaleB, 27306);
    EXPECT_EQ(block.pointScaleR, 21845);
    EXPECT_EQ(block.gainRed, 1.5);
    EXPECT_EQ(block.gainBlue, 1.2);
    EXPECT_EQ(block.gainOverall, 2.0);

    // Kind 61 depends on camera data, which must be in place before the preset is applied. The
    // three blacks differ, so a mix-up of channels would fail the checks below.
    OvkRawDeveloperTestAccess::SetCamera(&developer, 64, 60, 70, 4000);
    OvkFDevelopParamBlock b61;
    EXPECT_EQ(developer.ApplyKindPreset(&b61, 1.0, 1.0, 1.0, 0, 0, 61), 0);
    EXPECT_EQ(b61.blackB, 70);
    EXPECT_EQ(b61.blackG, 60);
    EXPECT_EQ(b61.blackR, 64);
    EXPECT_EQ(b61.pointScaleB, 4000);
    EXPECT_EQ(b61.pointScaleG, 4000);
    EXPECT_NEAR(b61.colorMatrices[0][0][0], 391.0 / 255.0, 1e-12);
    EXPECT_EQ(b61.outCurves[1][0], 0);
    EXPECT_EQ(b61.outCurves[1][4087], 4087);
    EXPECT_EQ(b61.outCurvesOn, 1);
    OvkFDevelopParamBlock b61g;
    EXPECT_EQ(developer.ApplyKindPreset(&b61g, 2.0, 1.0, 1.0, 0, 0, 61), 0);
    // With kind 61 the gain acts on the range above black and not on the whole clip level: (4000 -
    // 70) / 2.0 + 70 = 2035. A plain 4000 / 2.0 would give 2000. With a gain of 1.0 the formula
    // falls back to the clip level, as checked above.
    EXPECT_EQ(b61g.pointScaleB, 2035);
}

TEST(OvkRawDeveloper, PresetTableAndUnknownKinds)
{
    OvkRawDeveloper developer;
    // These kinds have a preset. Each gets a fresh block, so nothing set by one kind can hide a
    // value that the next one fails to set.
    for (int kind : {21, 30, 40, 41, 42, 50, 51, 52, 60, 61, 70, 72, 73, 74, 80, 90, 100, 101, 200, 1000}) {
        OvkFDevelopParamBlock block;
        EXPECT_EQ(developer.ApplyKindPreset(&block, 1.0, 1.0, 1.0, 0, 1, kind), 0) << kind;
        EXPECT_EQ(block.preSharpStrength, 0) << kind;
        EXPECT_EQ(block.refinePasses, 0) << kind;
        EXPECT_EQ(block.nrLevel, kind == 50 ? 2 : 3) << kind;
    }
    // Kinds without a preset are refused with -1, but the gains passed in are still stored in the
    // block while the point scales keep their defaults. Kind 20 is among them although
    // KindFromPath can return it, so a known extension does not promise that the kind develops.
    for (int kind : {20, 0, 10, 71, 22, 999}) {
        OvkFDevelopParamBlock block;
        EXPECT_EQ(developer.ApplyKindPreset(&block, 2.0, 3.0, 4.0, 0, 1, kind), -1) << kind;
        EXPECT_EQ(block.gainOverall, 2.0);
        EXPECT_EQ(block.pointScaleG, 65535);  // the defaults stay
    }
    OvkFDevelopParamBlock b50;
    // The count is taken from a fresh block and compared afterwards: the kind-50 preset writes a
    // matrix but leaves the number of matrices alone, whereas kind 100 sets it to 0.
    const int count = b50.matrixCount;
    EXPECT_EQ(developer.ApplyKindPreset(&b50, 1.0, 1.0, 1.0, 0, 1, 50), 0);
    EXPECT_EQ(b50.matrixCount, count);
    EXPECT_EQ(b50.colorMatrices[0][1][1], 1.4);
    OvkFDevelopParamBlock b100;
    EXPECT_EQ(developer.ApplyKindPreset(&b100, 1.0, 1.0, 1.0, 0, 1, 100), 0);
    EXPECT_EQ(b100.matrixCount, 0);
    EXPECT_EQ(b100.shadingParams.shadingCountR, 32);
    OvkFDevelopParamBlock b52;
    EXPECT_EQ(developer.ApplyKindPreset(&b52, 1.0, 1.0, 1.0, 0, 1, 52), 0);
    EXPECT_EQ(b52.colorMatrices[0][0][1], -0.230441);  // the transpose of the stored table
    EXPECT_EQ(b52.demosaicMethod, 4);
}

TEST(OvkRawDeveloper, NoKindNoSourceAndKind74)
{
    OvkRawDeveloper developer;
    // A header of 2,048 bytes and 2,047 rows of 4,608 bytes. The delivered size expected below is
    // 768 x 511, where 2047 / 4 = 511.75 loses its fraction.
    std::vector<uint8_t> file(2048 + size_t(4608) * 2047, 0x40);
    PictureStream stream(file);
    // One developer goes through all the calls below, so the two refused developments must leave
    // it fit for the one that succeeds. They have distinct results: 55529 when no kind is given,
    // -1 for kind 71, which has no preset.
    const OvkRawDevelopParams params = ovk_raw_developer_test::PlainParams(4);
    EXPECT_EQ(developer.Develop(stream.Get(), false, &params, -1, nullptr, nullptr, nullptr, false, false, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              static_cast<OvkZResult>(55529));
    EXPECT_EQ(developer.Develop(stream.Get(), false, &params, 71, nullptr, nullptr, nullptr, false, false, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              -1);
    // A refused development must leave the stream where it started, so that the caller can try
    // another kind on it.
    EXPECT_EQ(stream.Get()->GetPosition(), kBase);
    int width = 0, height = 0;
    ASSERT_EQ(developer.Develop(stream.Get(), false, &params, 74, &width, &height, nullptr, false, false, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(width, 768);
    EXPECT_EQ(height, 511);
    ASSERT_NE(developer.GetShotInfo(), nullptr);
    EXPECT_EQ(developer.GetSize(&width, &height), 0);
    // A calibration switch without calibration data fails.
    OvkRawDevelopParams calibrated = params;
    (void)calibrated.SetCalibrationSwitch1(1);
    EXPECT_EQ(developer.Develop(stream.Get(), false, &calibrated, 74, nullptr, nullptr, nullptr, false, false, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              -1);
}

TEST(OvkRawDeveloper, FixedLayoutsDevelopEndToEnd)
{
    struct Case {
        int kind, header, rowBytes, width, height, divisor;
    };
    // Each file is exactly header + rowBytes * height bytes long. A row may hold more than the
    // picture uses: kind 90 has 324 bytes for 320 samples. Sizes that the divisor does not divide
    // evenly are cut down, so kind 21 gives 2012 / 4 = 503 by 1322 / 4 = 330.
    const Case cases[] = {
        {21, 62660, 3018, 2012, 1322, 4}, {30, 0, 2624, 1312, 1062, 4},          {41, 0, 6144, 3072, 2020, 4},
        {60, 0, 4512, 2256, 1684, 4},     {80, 2724, 2704, 1352, 978, 2},        {90, 0, 324, 320, 242, 1},
        {100, 3680, 3600, 1798, 1198, 2}, {101, 3680, 3600, 1798, 1198, 2},      {200, 12288, 3264, 1632, 1224, 4},
        {72, 4920, 4920, 2460, 1638, 4},  {70, 2048 + 4608, 4608, 3072, 2046, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        std::vector<uint8_t> file(size_t(c.header) + size_t(c.rowBytes) * c.height);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = uint8_t(0x30 + (i * 7 % 64));
        // The stream is declared before the developer and so is destroyed after it, also when an
        // ASSERT leaves the test early.
        PictureStream stream(file);
        const OvkRawDevelopParams params = ovk_raw_developer_test::PlainParams(c.divisor);
        OvkRawDeveloper developer;
        int width = 0, height = 0, colorSpace = 9;
        ASSERT_EQ(developer.Develop(stream.Get(), false, &params, c.kind, &width, &height, &colorSpace, false, false,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(width, c.width / c.divisor);
        EXPECT_EQ(height, c.height / c.divisor);
        EXPECT_EQ(developer.GetColorSpace(), -1);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = developer.NextRow();
            ASSERT_NE(row, nullptr) << "row " << y;
            // Pixels are four bytes with 255 in the fourth. Looking at the first and the last
            // pixel shows that the row is filled over its whole width.
            EXPECT_EQ(row[3], 255);
            EXPECT_EQ(row[4 * (width - 1) + 3], 255);
        }
        EXPECT_EQ(developer.Close(), 0);
        EXPECT_EQ(stream.Get()->GetPosition(), kBase);
    }
}

TEST(OvkRawDeveloper, RealStageChainsDevelopEndToEnd)
{
    // The real stages with the kind's preset: RD or SP0 demosaicing, noise
    // reduction, sharpening, noise cut, gain control and tone curve, on two
    // small layouts (kind 90 whole, kind 101 at divisor 4).
    struct Case {
        int kind, header, rowBytes, width, height, divisor, demosaic;
    };
    const Case cases[] = {{90, 0, 324, 320, 242, 1, 100}, {101, 3680, 3600, 1798, 1198, 4, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        std::vector<uint8_t> file(size_t(c.header) + size_t(c.rowBytes) * c.height);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = uint8_t(0x30 + (i * 7 % 64));
        PictureStream stream(file);
        // Starts from the shortest chain and switches every stage back on; only the reduction is
        // kept from it.
        OvkRawDevelopParams params = ovk_raw_developer_test::PlainParams(c.divisor);
        params.demosaicSetting = c.demosaic;
        params.nrSetting = 1;
        params.sharpenSetting = 2;
        params.noiseCutSetting = 1;
        params.dgcSetting = 1;
        params.tmcSetting = 1;
        OvkRawDeveloper developer;
        int width = 0, height = 0;
        ASSERT_EQ(developer.Develop(stream.Get(), false, &params, c.kind, &width, &height, nullptr, false, false,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(width, c.width / c.divisor);
        EXPECT_EQ(height, c.height / c.divisor);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = developer.NextRow();
            ASSERT_NE(row, nullptr) << "row " << y;
            EXPECT_EQ(row[3], 255);
        }
        EXPECT_EQ(developer.Close(), 0);
    }
}

TEST(OvkRawDeveloper, SixteenBitRowsAndAFailingSource)
{
    // A kind-200 file cut after 10 rows: the pipeline fails and NextRow16
    // answers null instead of a stale row.
    std::vector<uint8_t> file(12288 + size_t(3264) * 10, 0x22);
    PictureStream stream(file);
    const OvkRawDevelopParams params = ovk_raw_developer_test::PlainParams(1);
    OvkRawDeveloper developer;
    int width = 0, height = 0;
    ASSERT_EQ(developer.Develop(stream.Get(), false, &params, 200, &width, &height, nullptr, false, false, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              0);
    const uint16_t* row = developer.NextRow16();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[3], 65535);
    // Starts at 1 because the row checked above has already been taken. The end must come before
    // the full height, yet at least five rows have to arrive from the ten that exist.
    int rows = 1;
    while (rows < height && developer.NextRow16() != nullptr)
        ++rows;
    EXPECT_LT(rows, height);
    EXPECT_GE(rows, 5);
}

namespace {
namespace ovk_raw_developer_test {

// A kind-90 file (320 x 242) of noisy texture with edges, and settings with
// the kind's whole stage chain.
std::vector<uint8_t> TexturedKind90()
{
    // The texture is the same on every run, since the generator starts from a fixed value. Each
    // byte adds a ramp of 0 to 159, 60 on every other cell of a 19 x 13 checkerboard, and noise of
    // 0 to 15 from the top four bits. The largest sum is 159 + 60 + 15 = 234, so no byte wraps
    // round.
    std::vector<uint8_t> file(size_t(324) * 242);
    uint32_t h = 98;
    for (size_t i = 0; i < file.size(); ++i) {
        h = h * 1664525u + 1013904223u;
        const size_t x = i % 324, y = i / 324;
        file[i] = uint8_t((x * 3 + y * 2) % 160 + (((x / 19) + (y / 13)) % 2) * 60 + (h >> 28));
    }
    return file;
}

OvkRawDevelopParams EveryStage()
{
    OvkRawDevelopParams params = PlainParams(1);
    params.demosaicSetting = 100;
    params.nrSetting = 1;
    params.sharpenSetting = 2;
    params.noiseCutSetting = 1;
    params.dgcSetting = 1;
    params.tmcSetting = 1;
    return params;
}

// Cancelled from the given question on; counts the questions.
class StopAt : public OvkZProgress {
public:
    explicit StopAt(int from) : m_from(from) { }
    // The count goes up before the comparison, so StopAt(1) cancels at the first question and
    // StopAt(61) lets 60 pass. Once reached, the answer stays true.
    bool IsCancelled() override { return ++asked >= m_from; }
    int asked = 0;

private:
    int m_from;
};

// A developer and the stream of its current development.
struct Developing {
    OvkRawDeveloper developer;
    std::unique_ptr<PictureStream> stream;

    // Members are destroyed in reverse order, so the stream would go before the developer that
    // still reads it. Closing here ends the development while both exist.
    ~Developing() { (void)developer.Close(); }
};

// Develops the file on threads (0: the machine's processors) and reads
// rows until the first null; the rows' bytes and the pipeline's bands. The
// development stays open.
std::vector<uint8_t> DevelopRows(const std::vector<uint8_t>& file, int threads, bool wide, OvkZProgress* progress,
                                 int* rows, int32_t* bands, Developing* run)
{
    OvkRawDeveloper* developer = &run->developer;
    (void)developer->Close();  // before the stream it reads goes
    run->stream.reset(new PictureStream(file));
    const OvkRawDevelopParams params = EveryStage();
    // Threads and progress are set anew before every Develop, because the developer is reused. A
    // null progress replaces the one of the run before, which may be about to go out of scope.
    developer->SetThreadCount(threads);
    developer->SetProgress(progress);
    int width = 0, height = 0;
    EXPECT_EQ(developer->Develop(run->stream->Get(), false, &params, 90, &width, &height, nullptr, false, false,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    *bands = OvkRawDeveloperTestAccess::BandCount(*developer);
    // Four channels per pixel, of two bytes each for 16-bit rows and of one byte otherwise.
    const size_t rowBytes = size_t(width) * (wide ? 8 : 4);
    std::vector<uint8_t> out;
    // The count goes up only after a row has been copied, so on a null it holds the number of rows
    // delivered and out holds exactly those rows.
    for (*rows = 0; *rows < height; ++*rows) {
        const uint8_t* row = wide ? reinterpret_cast<const uint8_t*>(developer->NextRow16()) : developer->NextRow();
        if (row == nullptr)
            break;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

}  // namespace ovk_raw_developer_test
}  // namespace

TEST(OvkRawDeveloper, BandsGiveTheRowsOfOneThread)
{
    using namespace ovk_raw_developer_test;
    // 242 rows hold three bands of at least 64 rows: four threads and more
    // develop three.
    const std::vector<uint8_t> file = TexturedKind90();
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit rows" : "8-bit rows");
        Developing run;
        int rows = 0;
        int32_t bands = -1;
        const std::vector<uint8_t> alone = DevelopRows(file, 1, wide, nullptr, &rows, &bands, &run);
        EXPECT_EQ(rows, 242);
        EXPECT_EQ(bands, 0);
        struct Case {
            int threads;
            int32_t bands;
        };
        // Two threads give two bands and three give three. Eight still give three, as 242 / 64
        // leaves room for no more. The bytes must match the one-thread rows exactly, so a band
        // seam may not change a single value.
        for (const Case& c : {Case{2, 2}, Case{3, 3}, Case{8, 3}}) {
            const std::vector<uint8_t> banded = DevelopRows(file, c.threads, wide, nullptr, &rows, &bands, &run);
            EXPECT_EQ(rows, 242) << c.threads << " threads";
            EXPECT_EQ(bands, c.bands) << c.threads << " threads";
            EXPECT_TRUE(banded == alone) << c.threads << " threads";
        }
        // By default, one thread a processor of the machine.
        SYSTEM_INFO info = {};
        GetSystemInfo(&info);
        const std::vector<uint8_t> byDefault = DevelopRows(file, 0, wide, nullptr, &rows, &bands, &run);
        // One processor means no bands, two mean two, and from three on the picture's height is
        // the limit.
        EXPECT_EQ(bands, info.dwNumberOfProcessors < 2 ? 0 : info.dwNumberOfProcessors < 3 ? 2 : 3);
        EXPECT_TRUE(byDefault == alone);
    }
}

TEST(OvkRawDeveloper, ACancelStopsTheRawReadsAndTheRows)
{
    using namespace ovk_raw_developer_test;
    // The progress is asked before each raw row is read, on one thread and
    // in bands (where row calls read raw rows ahead of their own): from the
    // 61st question no raw row is read any more and every row call answers
    // null; the rows delivered before are the whole development's. The next
    // development starts afresh.
    const std::vector<uint8_t> file = TexturedKind90();
    Developing run;
    OvkRawDeveloper& developer = run.developer;
    int rows = 0;
    int32_t bands = -1;
    const std::vector<uint8_t> whole = DevelopRows(file, 1, false, nullptr, &rows, &bands, &run);
    ASSERT_EQ(rows, 242);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        StopAt stop(61);
        const std::vector<uint8_t> cut = DevelopRows(file, threads, false, &stop, &rows, &bands, &run);
        EXPECT_EQ(bands, threads == 1 ? 0 : 3);
        // Exactly 61 questions: 60 answered with no and the one that cancels. The count is checked
        // again after two more row calls, which must return null without asking.
        EXPECT_EQ(stop.asked, 61);
        EXPECT_LT(rows, 61);
        EXPECT_TRUE(developer.IsStopped());
        EXPECT_EQ(developer.NextRow(), nullptr);
        EXPECT_EQ(developer.NextRow16(), nullptr);
        EXPECT_EQ(stop.asked, 61);
        // The three-argument form compares only the length of cut, so whole must be at least as
        // long; it has all 242 rows while cut has fewer than 61.
        EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
        // Cancelled before the first raw row: not even the first row.
        StopAt early(1);
        (void)DevelopRows(file, threads, false, &early, &rows, &bands, &run);
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(early.asked, 1);
        // Besides showing that a stop does not outlast its development, this run sets the progress
        // back to null before stop and early are destroyed at the end of the loop body.
        const std::vector<uint8_t> again = DevelopRows(file, threads, false, nullptr, &rows, &bands, &run);
        EXPECT_FALSE(developer.IsStopped());
        EXPECT_TRUE(again == whole);
    }
}

TEST(OvkRawDeveloper, MutatedFilesDevelopOrFailCleanly)
{
    struct Case {
        int kind;
        size_t size;
    };
    // Small pictures keep the corpus quick: kind 90 at 320 x 242 and kind 70
    // at divisor 8.
    const Case cases[] = {{90, size_t(324) * 242}, {70, 2048 + size_t(4608) * 2047}};
    for (const Case& c : cases) {
        std::vector<uint8_t> good(c.size);
        for (size_t i = 0; i < good.size(); ++i)
            good[i] = uint8_t(i * 13);
        corvane_test::ForEachMutation(good, 5, 5, [&c](const std::vector<uint8_t>& bad) {
            PictureStream stream(bad);
            const OvkRawDevelopParams params = ovk_raw_developer_test::PlainParams(c.kind == 90 ? 1 : 8);
            OvkRawDeveloper developer;
            int width = 0, height = 0;
            // A refusal is an accepted outcome for a damaged file. If the development starts, it
            // may end early, but Close must succeed and put the stream back to its starting
            // position.
            if (developer.Develop(stream.Get(), false, &params, c.kind, &width, &height, nullptr, false, false, nullptr,
                                  nullptr, nullptr, nullptr, nullptr) != 0)
                return;
            int rows = 0;
            while (rows < height && developer.NextRow() != nullptr)
                ++rows;
            EXPECT_LE(rows, height);
            EXPECT_EQ(developer.Close(), 0);
            EXPECT_EQ(stream.Get()->GetPosition(), kBase);
        });
    }
}

TEST(OvkRawDeveloper, RgbFileOpensFromDisk)
{
    // A 352 x 287 ".rgb" file on disk: OpenEx knows the extension, Open
    // does not and answers that the kind is unknown.
    char dir[MAX_PATH];
    // GetTempPathA returns 0 on failure, and the path it writes ends in a backslash, so the file
    // name can be appended directly.
    ASSERT_GT(GetTempPathA(MAX_PATH, dir), 0u);
    const std::string path = std::string(dir) + "corvane_raw_developer.rgb";
    std::vector<uint8_t> file(size_t(352) * 287 * 3);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 13 % 251);
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(fwrite(file.data(), 1, file.size(), out), file.size());
    fclose(out);

    const OvkRawDevelopParams params = ovk_raw_developer_test::PlainParams(1);
    {
        OvkRawDeveloper developer;
        int width = 0, height = 0;
        // A kind of -1 asks for the kind to be found from the extension.
        ASSERT_EQ(developer.OpenEx(path.c_str(), &params, -1, &width, &height, nullptr, false, false, nullptr, nullptr),
                  0);
        EXPECT_EQ(width, 352);
        EXPECT_EQ(height, 287);
        for (int y = 0; y < height; ++y)
            ASSERT_NE(developer.NextRow(), nullptr) << "row " << y;
        EXPECT_EQ(developer.Close(), 0);
    }
    {
        OvkRawDeveloper developer;
        int width = 0, height = 0;
        EXPECT_EQ(developer.Open(path.c_str(), &width, &height, 1.0, 1.0, 1.0, false, false, nullptr, nullptr, -1, 1,
                                 false, 0, nullptr, false, false, false),
                  kOvkRawNoKind);
    }
    {
        // Named explicitly, the kind opens through Open as well.
        OvkRawDeveloper developer;
        int width = 0, height = 0;
        ASSERT_EQ(developer.Open(path.c_str(), &width, &height, 1.0, 1.0, 1.0, false, false, nullptr, nullptr, 1000, 1,
                                 false, 0, nullptr, false, false, false),
                  0);
        EXPECT_EQ(width, 352);
        for (int y = 0; y < height; ++y)
            ASSERT_NE(developer.NextRow(), nullptr) << "row " << y;
        EXPECT_EQ(developer.Close(), 0);
    }
    // Cut to ten rows and to nothing: the developer fails cleanly.
    for (size_t size : {size_t(352) * 3 * 10 + 7, size_t(0)}) {
        SCOPED_TRACE(size);
        out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(fwrite(file.data(), 1, size, out), size);
        fclose(out);
        OvkRawDeveloper developer;
        int width = 0, height = 0;
        if (developer.OpenEx(path.c_str(), &params, -1, &width, &height, nullptr, false, false, nullptr, nullptr) ==
            0) {
            int rows = 0;
            while (rows < height && developer.NextRow() != nullptr)
                ++rows;
            EXPECT_LT(rows, height);
        }
        (void)developer.Close();
    }
    // Windows does not delete a file that is open without delete sharing, so this also shows that
    // the developers have let go of it. An ASSERT that fails earlier skips this step, and the next
    // run overwrites what is left.
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}
