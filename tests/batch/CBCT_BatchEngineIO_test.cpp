// Batch runs through the real engine on small pictures that ImageMagick
// makes: outputs judged by identify and exiftool, the parameter file's
// answer, the steps a batch never applies, and a disk that fills at the
// third of five pictures.
#include "CBCT_BatchEngineIO.h"

#include "../base/EngineHost.h"
#include "BatchDialogSupport.h"
#include "CameraFiles.h"
#include "CBCT_EditData.h"
#include "CBCT_NameRule.h"
#include "OvkEImageServer.h"
#include "OvkETalvornParams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using batch_test::Host;
using batch_test::Listing;
using corvane_test::TempFolder;

namespace {
namespace cbct_batch_engine_io_test {

// Commands given to Host run in a POSIX shell, so a Windows path is converted before it goes into
// one. The callers put single quotes around the result, which keeps spaces whole but would end
// early at an apostrophe in the path.
std::string Unix(const std::string& path)
{
    return corvane_test::UnixPath(path);
}

// Sources made by ImageMagick in one call.
void MakePictures(const TempFolder& folder, const std::string& commands)
{
    // The cd lets the commands name files without a folder, and the && chain ends at the first
    // command that fails. Host then records a failure without ending the test.
    Host("cd '" + Unix(folder.Path()) + "' && " + commands);
}

// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper: the test is
// marked as failed but goes on after the call.
void WriteParameterFile(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, text.data(), text.size()));
}

// What one run reported. outcomes follows the order of the sources and is shorter than the source
// list when the run was stopped or cancelled. messages holds the numbers of the texts raised, as
// decimal strings such as "40016".
struct RunResult {
    std::vector<int> outcomes;
    std::vector<std::string> messages;
};

// Runs one batch job to its end and gathers what it reported. The caller keeps ownership of io and
// of the CBCT_EditData behind it, so both must outlive the call. What compression means depends on
// the format entry. An empty progress function means that nobody cancels.
RunResult RunJob(CBCT_BatchPictureIO* io, const std::vector<std::string>& sources, const std::string& folder,
                 int format, int compression = 1, const char* comment = "", int threads = 1,
                 std::function<bool(int, int)> progress = nullptr)
{
    CBCT_BatchJob job(io);
    job.m_nThreads = threads;
    job.m_fnProgress = std::move(progress);
    RunResult run;
    // Takes the place of the user's view of messages: only the text's number is kept and the
    // string that comes with it is dropped. It writes into the local run without a lock, so it
    // relies on the job raising messages one at a time and none after Run returns.
    job.m_fnMessage = [&](UINT text, const CString&) { run.messages.push_back(std::to_string(text)); };
    CStringArray list;
    for (const std::string& s : sources)
        list.Add(s.c_str());
    CBCT_BatchSettings settings;
    // TempFolder gives its path without a backslash at the end, and the save folder is handed over
    // with one.
    settings.m_strSaveFolder = (folder + "\\").c_str();
    settings.m_nFormat = format;
    settings.m_nCompression = compression;
    settings.m_strComment = comment;
    run.outcomes = job.Run(list, settings);
    return run;
}

}  // namespace cbct_batch_engine_io_test
}  // namespace

TEST(BatchEngine, ParameterFileAnswersWhetherItAdjusts)
{
    TempFolder folder;
    // noAdjustments is 1 when the parameter file changes nothing in a batch and 0 when at least
    // one step applies.
    struct Case {
        const char* text;
        int noAdjustments;
    };
    // The third row has a rotation that is on and still expects 1: a rotation alone does not count
    // as an adjustment. The last two rows differ only in BATFILTER: the FILTER section's APPLY=1
    // is not enough, BATFILTER must be 1 too.
    const Case kCases[] = {
        {"", 1},
        {"[SIZE]\r\nAPPLY=1\r\nSIZE=32\r\n", 0},
        {"[SIZE]\r\nAPPLY=0\r\nSIZE=32\r\n[ROTATE]\r\nAPPLY=1\r\nROTATE=90\r\n", 1},
        {"[NOISE]\r\nAPPLY=1\r\n", 0},
        {"[FILTER]\r\nAPPLY=1\r\nBATFILTER=0\r\n", 1},
        {"[FILTER]\r\nAPPLY=1\r\nBATFILTER=1\r\n", 0},
    };
    for (const Case& c : kCases) {
        // Each case overwrites the same file and reads it into a fresh CBCT_EditData, so no step
        // set by one row can show up in the next.
        const std::string path = folder.File("set.tsf");
        cbct_batch_engine_io_test::WriteParameterFile(path, c.text);
        CBCT_EditData edit;
        EXPECT_EQ(c.noAdjustments, CBCT_BatchEngine::ReadFileParameter(path.c_str(), &edit)) << c.text;
    }
    // A missing file reads as an empty one: no adjustments.
    CBCT_EditData edit;
    EXPECT_EQ(1, CBCT_BatchEngine::ReadFileParameter(folder.File("none.tsf").c_str(), &edit));
}

// Raw sources develop with the parameter file's engine when its raw section
// applies, else with the engine's defaults and the second engine.
TEST(BatchEngine, RawDevelopmentTakesTheFilesEngine)
{
    TempFolder folder;
    // The engine (as output mode) and the saturation expected after DevelopParameters.
    struct Case {
        const char* text;
        int outputMode;
        int saturation;
    };
    // The second and third rows have the same keys and differ only in APPLY. Off, the expected
    // result is 2 and 0 as for an empty file; on, the file's own 1 and 12 come through.
    const Case kCases[] = {
        {"", 2, 0},
        {"[RawParameter]\r\nAPPLY=0\r\nDEVELOPENGINE=1\r\nSATURATION_MODE=12\r\n", 2, 0},
        {"[RawParameter]\r\nAPPLY=1\r\nDEVELOPENGINE=1\r\nSATURATION_MODE=12\r\n", 1, 12},
        {"[RawParameter]\r\nAPPLY=1\r\nDEVELOPENGINE=2\r\n", 2, 0},
        // Outside the two engines: the set's own (the first after a reset).
        {"[RawParameter]\r\nAPPLY=1\r\nDEVELOPENGINE=3\r\n", 1, 0},
    };
    for (const Case& c : kCases) {
        const std::string path = folder.File("set.tsf");
        cbct_batch_engine_io_test::WriteParameterFile(path, c.text);
        CBCT_EditData edit;
        (void)CBCT_BatchEngine::ReadFileParameter(path.c_str(), &edit);
        // Starts with a saturation of 15, a value no row expects, so a DevelopParameters that only
        // changed some fields would be caught by the rows that expect 0.
        OvkETalvornDevelopParameter develop;
        (void)develop.SetSaturation(15);  // replaced whole
        CBCT_BatchEngine::DevelopParameters(edit, &develop);
        // No row expects -1, so a getter that fails without writing its value fails the
        // comparison.
        int mode = -1, saturation = -1;
        (void)develop.GetOutputMode(&mode);
        (void)develop.GetSaturation(&saturation);
        EXPECT_EQ(mode, c.outputMode) << c.text;
        EXPECT_EQ(saturation, c.saturation) << c.text;
    }
}

TEST(BatchEngine, StepsABatchNeverAppliesGoOffWithTheirValuesKept)
{
    CBCT_EditData edit;
    // A reference into edit, not a copy: the values set through it are what ExceptBatFilterMode
    // works on, and the checks after that call read the same object.
    OvkETalvornFilterParameter& f = edit.m_Filter;
    (void)f.SetBrightness(1, 12);
    (void)f.SetContrastOffset(1, -7);
    (void)f.SetGamma(1, 1.5);
    (void)f.SetColorBalance(1, 3, 4, 5, 1);
    (void)f.SetSharpnessLevel(1, 2);
    (void)f.SetHsv(1, 10, 20, 30);
    // A falling table, 255 at index 0 and 0 at index 255. A table reset to the identity would give
    // 0 at index 0, so red[0] == 255 below shows that this one was kept.
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(255 - i);
    (void)f.SetToneTables(1, table, table, table);
    (void)f.SetTrimming(1, OvkZRect(1, 2, 30, 40));
    CBCT_BatchEngine::ExceptBatFilterMode(&edit);

    // on starts as 1, so the first check passes only if the getter really wrote 0.
    unsigned char on = 1, keep = 0;
    int a = 0, b = 0, c = 0;
    double d = 0;
    (void)f.GetBrightness(&on, &a);
    EXPECT_EQ(0, on);
    EXPECT_EQ(12, a);
    (void)f.GetContrastOffset(&on, &a);
    EXPECT_EQ(0, on);
    EXPECT_EQ(-7, a);
    (void)f.GetGamma(&on, &d);
    EXPECT_EQ(0, on);
    EXPECT_DOUBLE_EQ(1.5, d);
    (void)f.GetColorBalance(&on, &a, &b, &c, &keep);
    EXPECT_EQ(0, on);
    // Packs the three one-digit values into one number, 345 here, so that a lost or swapped
    // channel shows in a single comparison.
    EXPECT_EQ(3 * 100 + 4 * 10 + 5, a * 100 + b * 10 + c);
    (void)f.GetSharpnessLevel(&on, &a);
    EXPECT_EQ(0, on);
    EXPECT_EQ(2, a);
    (void)f.GetHsv(&on, &a, &b, &c);
    EXPECT_EQ(0, on);
    EXPECT_EQ(30, c);
    unsigned char red[256], green[256], blue[256];
    (void)f.GetToneTables(&on, red, green, blue);
    EXPECT_EQ(0, on);
    EXPECT_EQ(255, red[0]);
    OvkZRect trim;
    (void)f.GetTrimming(&on, &trim);
    EXPECT_EQ(0, on);
    // Trimming is the exception among these steps: its values are not kept. The rectangle set
    // above reads back with right and bottom 0, where the other steps still give their old
    // numbers.
    EXPECT_EQ(0, trim.right);
    EXPECT_EQ(0, trim.bottom);
}

// Runs each format entry through the real engine and lets outside tools judge the files, so an
// error shared by the engine's writer and reader cannot hide itself.
TEST(BatchEngine, OutputsJudgedByIdentifyAndExiftool)
{
    using namespace cbct_batch_engine_io_test;
    EngineHost host;
    // Ends the test here if the engine did not start; otherwise every case below would fail for
    // that one reason.
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    // wide.jpg has 8 bits a sample and deep.tif has 16, so the cases can show both a reduction and
    // a widening of the depth.
    MakePictures(in, "convert -size 64x48 gradient:red-blue -depth 8 wide.jpg && "
                     "convert -size 30x40 gradient:red-blue -type TrueColor -depth 16 -compress none deep.tif");
    const std::string wide = in.File("wide.jpg");
    const std::string deep = in.File("deep.tif");

    struct Case {
        int entry;
        int compression;
        std::string source;
        const char* output;
        const char* format;    // %m (its start: BMP may be told as BMP3)
        const char* identify;  // %w %h %z
        const char* quality;   // JPEG quality, or null
        const char* text;      // the comment edit's text
        const char* comment;   // exiftool's UserComment, "<none>" without the tag, null: not asked
    };
    // For the JPEG entries the compression picks the quality: 0 gives 99, 1 gives 95, 2 gives 91
    // and -1 gives 75. Entry 2 brings the 16-bit source down to 8 bits, while entry 4 writes the
    // 8-bit JPEG as 16 bits. Entries 1, 3 and 5 are given a comment text and must write no tag.
    // The first row has an empty text and still expects the tag, with an empty value.
    const Case kCases[] = {
        {0, 1, wide, "wide.jpg", "JPEG", "64 48 8", "95", "", ""},
        {0, 2, wide, "wide.jpg", "JPEG", "64 48 8", "91", "A batch day", "A batch day"},
        {1, 0, wide, "wide.jpg", "JPEG", "64 48 8", "99", "A batch day", "<none>"},
        {1, -1, wide, "wide.jpg", "JPEG", "64 48 8", "75", "", nullptr},
        {2, 0, deep, "deep.tif", "TIFF", "30 40 8", nullptr, "A batch day", "A batch day"},
        {3, 0, deep, "deep.tif", "TIFF", "30 40 8", nullptr, "A batch day", "<none>"},
        {4, 0, wide, "wide.tif", "TIFF", "64 48 16", nullptr, "", nullptr},
        {5, 0, deep, "deep.bmp", "BMP", "30 40 8", nullptr, "A batch day", "<none>"},
    };
    for (const Case& c : kCases) {
        // A new folder for each case: several rows write wide.jpg or deep.tif, and a name already
        // taken in the folder would be numbered instead.
        TempFolder target;
        CBCT_EditData edit;
        CBCT_BatchEngineIO io(&edit);
        // Must exist before the run: a message box would otherwise wait for a user and hang the
        // test. It also records each box it answers, and the check at the end of the loop requires
        // that there was none.
        batch_test::MessageBoxAnswerer answerer;
        RunResult run = RunJob(&io, {c.source}, target.Path(), c.entry, c.compression, c.text);
        ASSERT_EQ(std::vector<int>{CBCT_BatchJob::kSaved}, run.outcomes) << c.entry;
        const std::string path = Unix(target.File(c.output));
        // Position 0 means that the answer starts with the expected word, so "BMP3" passes for
        // "BMP". The [0] asks about the first image only, which keeps the answer to one even if
        // the file holds more.
        EXPECT_EQ(0u, Host("identify -format '%m' '" + path + "[0]' 2>/dev/null").find(c.format)) << c.entry;
        EXPECT_EQ(c.identify, Host("identify -format '%w %h %z' '" + path + "[0]' 2>/dev/null")) << c.entry;
        if (c.quality != nullptr) {
            EXPECT_EQ(c.quality, Host("identify -format '%Q' '" + path + "' 2>/dev/null")) << c.entry;
        }
        if (c.comment != nullptr) {
            // Two calls are needed to tell a missing tag from an empty one. With -s exiftool
            // prints the tag's name and value, so no output means no tag. With -s3 it prints the
            // value alone, which is empty in both cases.
            const std::string tag = Host("exiftool -s -UserComment '" + path + "'");
            if (std::string(c.comment) == "<none>") {
                EXPECT_EQ("", tag) << c.entry;
            } else {
                EXPECT_NE(std::string::npos, tag.find("UserComment")) << c.entry << " " << tag;
                EXPECT_EQ(c.comment, Host("exiftool -s3 -UserComment '" + path + "'")) << c.entry;
            }
        }
        EXPECT_TRUE(answerer.Texts().empty()) << c.entry;
    }
}

TEST(BatchEngine, ParameterFileResizesAndUnreadableSourcesAreSkipped)
{
    using namespace cbct_batch_engine_io_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    // Makes two ways of being unreadable: cut.jpg is the first 200 bytes of a real JPEG, and
    // noise.jpg is plain text with a JPEG's name. The third, gone.jpg, is simply never made.
    MakePictures(in, "convert -size 80x60 xc:orange a.jpg && convert -size 20x10 xc:teal b.jpg && "
                     "head -c 200 a.jpg > cut.jpg && printf 'noise' > noise.jpg");
    WriteParameterFile(in.File("size.tsf"), "[SIZE]\r\nAPPLY=1\r\nSIZE=40\r\n");
    CBCT_EditData edit;
    // Returns 0 because the size step applies. Without that the size checks below would mean
    // nothing, so the test ends here if it fails.
    ASSERT_EQ(0, CBCT_BatchEngine::ReadFileParameter(in.File("size.tsf").c_str(), &edit));
    CBCT_BatchEngineIO io(&edit);
    batch_test::MessageBoxAnswerer answerer;
    // The three bad sources stand between two good ones: b.jpg is saved only if the run goes on
    // after each of them.
    RunResult run = RunJob(
        &io, {in.File("a.jpg"), in.File("cut.jpg"), in.File("gone.jpg"), in.File("noise.jpg"), in.File("b.jpg")},
        out.Path(), 0);
    EXPECT_EQ((std::vector<int>{CBCT_BatchJob::kSaved, CBCT_BatchJob::kSkippedRead, CBCT_BatchJob::kSkippedRead,
                                CBCT_BatchJob::kSkippedRead, CBCT_BatchJob::kSaved}),
              run.outcomes);
    // One message for each skipped source, and none for the two that were saved.
    EXPECT_EQ((std::vector<std::string>{"40016", "40016", "40016"}), run.messages);
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.jpg"}), Listing(out.Path()));
    // The long side brought to 40; a smaller picture is not enlarged.
    EXPECT_EQ("40 30", Host("identify -format '%w %h' '" + Unix(out.File("a.jpg")) + "' 2>/dev/null"));
    EXPECT_EQ("20 10", Host("identify -format '%w %h' '" + Unix(out.File("b.jpg")) + "'"));
    // Sources are only read.
    EXPECT_EQ("80 60", Host("identify -format '%w %h' '" + Unix(in.File("a.jpg")) + "'"));
}

// Neither the engine's TIFF reader nor the general loader takes one sample
// of 16 bits: such a TIFF is skipped with 40016 and the run goes on. An
// 8-bit grey TIFF and a 16-bit RGB one are read.
TEST(BatchEngine, SixteenBitGreyTiffsAreSkippedAndTheRunGoesOn)
{
    using namespace cbct_batch_engine_io_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    // The three files separate the two properties: g16 is grey with 16 bits, g8 is grey with 8,
    // and c16 is colour with 16. Only the combination in g16 is refused.
    MakePictures(in, "convert -size 30x20 gradient:black-white -colorspace gray -depth 16 -compress none g16.tif && "
                     "convert -size 30x20 gradient:black-white -colorspace gray -depth 8 -compress none g8.tif && "
                     "convert -size 30x20 gradient:red-blue -depth 16 -compress none c16.tif");
    // Makes sure ImageMagick really wrote one grey channel of 16 bits. Had it chosen another
    // layout, the skip expected below would be tested on the wrong kind of file.
    ASSERT_EQ("16 gray", Host("identify -format '%z %[channels]' '" + Unix(in.File("g16.tif")) + "'"));
    CBCT_EditData edit;
    CBCT_BatchEngineIO io(&edit);
    batch_test::MessageBoxAnswerer answerer;
    RunResult run = RunJob(&io, {in.File("g16.tif"), in.File("g8.tif"), in.File("c16.tif")}, out.Path(), 2);
    EXPECT_EQ((std::vector<int>{CBCT_BatchJob::kSkippedRead, CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved}),
              run.outcomes);
    EXPECT_EQ((std::vector<std::string>{"40016"}), run.messages);
    // Listing sorts by name, so c16.tif comes first although g8.tif was saved before it.
    EXPECT_EQ((std::vector<std::string>{"c16.tif", "g8.tif"}), Listing(out.Path()));
}

TEST(BatchEngine, AFullDiskAtTheThirdOfFiveStopsWithTwoWholeFilesAndNoTemporary)
{
    using namespace cbct_batch_engine_io_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in;
    MakePictures(in, "for n in 1 2 3 4 5; do convert -size 16x12 xc:gray p$n.jpg; done");
    char tempFolder[MAX_PATH] = "";
    GetTempPathA(sizeof(tempFolder), tempFolder);
    // Saves are written to the temporary folder first, and BatchTestApp answers GetTempPathA's
    // folder for that. Comparing its files before and after the run shows anything left behind,
    // but also a file that another program adds or removes there meanwhile.
    const std::vector<std::string> tempBefore = Listing(tempFolder);
    std::vector<std::string> sources;
    for (int n = 1; n <= 5; ++n)
        sources.push_back(in.File("p" + std::to_string(n) + ".jpg"));
    // One thread, and workers that have read and written ahead.
    for (int threads : {1, 4}) {
        TempFolder out;
        // TestApp is one object shared by all tests, so the count starts again at 0 for each pass.
        // The check that brings it to 3 reports no room.
        TestApp().failFreeSpaceAt = 3;
        TestApp().freeSpaceChecks = 0;
        CBCT_EditData edit;
        CBCT_BatchEngineIO io(&edit);
        batch_test::MessageBoxAnswerer answerer;
        // Format 3 writes no comment: only the saves check the disk.
        RunResult run = RunJob(&io, sources, out.Path(), 3, 1, "", threads);
        // Switched off straight after the run, before any assertion, so that no later save meets a
        // full disk. The count only rises from 0 and never equals -1.
        TestApp().failFreeSpaceAt = -1;

        // Three outcomes for five sources: the run ends at the failed save, and pictures 4 and 5
        // get none. With four workers the third check must still belong to the third picture, so
        // the checks have to come in source order even though pictures are read ahead.
        EXPECT_EQ((std::vector<int>{CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved, CBCT_BatchJob::kFailedSave}),
                  run.outcomes)
            << threads;
        EXPECT_EQ(std::vector<std::string>{"40016"}, run.messages) << threads;
        // The third picture leaves no partial p3.tif, and nothing that workers prepared for p4 or
        // p5 may reach the folder.
        EXPECT_EQ((std::vector<std::string>{"p1.tif", "p2.tif"}), Listing(out.Path())) << threads;
        for (const char* name : {"p1.tif", "p2.tif"})
            EXPECT_EQ("TIFF 16 12", Host("identify -format '%m %w %h' '" + Unix(out.File(name)) + "' 2>/dev/null"));
        EXPECT_EQ(tempBefore, Listing(tempFolder)) << threads;
    }
}

// Workers read, filter and write ahead; the names, messages and files come
// out as one thread gives them: numbered names for two sources of one
// name into a folder that holds it, unreadable sources skipped in their
// place, every output byte for byte the same, no temporary file left. A
// cancel at the fourth source leaves exactly the first three.
TEST(BatchEngine, WorkersEndAsOneThreadDoes)
{
    using namespace cbct_batch_engine_io_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in;
    // Each picture gets its own seed, so the seven differ and an output written under another
    // picture's name shows in the byte comparison. The copies in x and y give two sources with the
    // same file name but different contents.
    MakePictures(in, "mkdir -p x y && for n in 1 2 3 4 5 6 7; do convert -size 90x60 -seed $n plasma:fractal "
                     "p$n.jpg; done && cp p1.jpg x/a.jpg && cp p2.jpg y/a.jpg && head -c 300 p3.jpg > cut.jpg");
    WriteParameterFile(in.File("size.tsf"), "[SIZE]\r\nAPPLY=1\r\nSIZE=50\r\n");
    // Twelve sources in all once p1 to p7 are added. p4.jpg is in the list twice, here and from
    // the loop, so its second output must be numbered. The two unreadable ones stand third and
    // fifth, between good ones.
    std::vector<std::string> sources = {in.File("x\\a.jpg"), in.File("p4.jpg"), in.File("cut.jpg"), in.File("y\\a.jpg"),
                                        in.File("gone.jpg")};
    for (int n = 1; n <= 7; ++n)
        sources.push_back(in.File("p" + std::to_string(n) + ".jpg"));
    char tempFolder[MAX_PATH] = "";
    GetTempPathA(sizeof(tempFolder), tempFolder);
    const std::vector<std::string> tempBefore = Listing(tempFolder);

    // All that a run leaves behind; bytes[i] is the content of the file names[i].
    struct Ended {
        RunResult run;
        std::vector<std::string> names;
        std::vector<std::vector<uint8_t>> bytes;
    };
    // Does one whole run in a fresh folder, so that runs differ only in the number of threads and
    // the position of the cancel. cancelAt is counted from 1; -1 matches no position and lets the
    // run finish.
    auto runWith = [&](int threads, int cancelAt) {
        TempFolder out;
        // Puts an a.jpg in the output folder before the run, so that both sources of that name
        // have to step aside. It is listed and compared with the outputs, which would also show if
        // a run overwrote it.
        Host("cp '" + Unix(in.File("p7.jpg")) + "' '" + Unix(out.File("a.jpg")) + "'");
        CBCT_EditData edit;
        EXPECT_EQ(0, CBCT_BatchEngine::ReadFileParameter(in.File("size.tsf").c_str(), &edit));
        CBCT_BatchEngineIO io(&edit);
        batch_test::MessageBoxAnswerer answerer;
        Ended ended;
        // Returning false cancels the run. With cancelAt 4, positions 1 to 3 answer true and the
        // fourth answers false.
        ended.run = RunJob(&io, sources, out.Path(), 1, 1, "", threads,
                           [cancelAt](int position, int) { return position != cancelAt; });
        ended.names = Listing(out.Path());
        for (const std::string& name : ended.names) {
            ended.bytes.emplace_back();
            EXPECT_TRUE(corvane_test::ReadWholeFile(out.File(name), &ended.bytes.back())) << name;
        }
        EXPECT_TRUE(answerer.Texts().empty()) << threads;
        return ended;
    };
    // The one-thread run is the reference. Its outcomes and names are checked against fixed lists
    // first, so the later comparisons cannot pass merely because all runs are wrong in the same
    // way.
    const Ended one = runWith(1, -1);
    EXPECT_EQ((std::vector<int>{CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved, CBCT_BatchJob::kSkippedRead,
                                CBCT_BatchJob::kSaved, CBCT_BatchJob::kSkippedRead, CBCT_BatchJob::kSaved,
                                CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved,
                                CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved}),
              one.run.outcomes);
    // Ten saved pictures and the a.jpg that was there already make eleven files. x\a.jpg becomes
    // a_1.jpg and y\a.jpg becomes a_2.jpg; the first p4.jpg keeps its name and the one from the
    // loop becomes p4_1.jpg.
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "a_1.jpg", "a_2.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg",
                                        "p4_1.jpg", "p5.jpg", "p6.jpg", "p7.jpg"}),
              one.names);
    for (int threads : {2, 4, 8}) {
        const Ended many = runWith(threads, -1);
        EXPECT_EQ(one.run.outcomes, many.run.outcomes) << threads;
        EXPECT_EQ(one.run.messages, many.run.messages) << threads;
        EXPECT_EQ(one.names, many.names) << threads;
        // Compared with == inside EXPECT_TRUE, so a failure prints this short message instead of
        // the bytes of whole pictures.
        EXPECT_TRUE(one.bytes == many.bytes) << threads << ": an output differs from the one-thread run's";
    }
    const Ended cancelledOne = runWith(1, 4);
    const Ended cancelledMany = runWith(4, 4);
    EXPECT_EQ(3u, cancelledOne.run.outcomes.size());
    EXPECT_EQ(cancelledOne.run.outcomes, cancelledMany.run.outcomes);
    // The first three sources are x\a.jpg, p4.jpg and cut.jpg. Two are saved and the third is
    // skipped, so with the a.jpg placed beforehand three files remain. Pictures that workers had
    // ready beyond the cancel must not appear.
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "a_1.jpg", "p4.jpg"}), cancelledMany.names);
    EXPECT_TRUE(cancelledOne.bytes == cancelledMany.bytes);
    // Checked after all six runs, the cancelled ones included: output that a worker wrote ahead
    // and the run never used must be gone from the temporary folder too.
    EXPECT_EQ(tempBefore, Listing(tempFolder));
}

// Feeds damaged variants of one JPEG to a single run. The test does not say which of them must be
// readable, only that each is either saved as a whole file or skipped with no file.
TEST(BatchEngine, MutatedSourcesAreSavedWholeOrSkippedWithoutAFile)
{
    using namespace cbct_batch_engine_io_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    MakePictures(in, "convert -size 24x16 gradient:yellow-purple good.jpg");
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(in.File("good.jpg"), &good));
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 12, 12);
    std::vector<std::string> sources;
    for (size_t i = 0; i < corpus.size(); ++i) {
        // The index in the name ties each output to its source and outcome, and keeps the names
        // distinct so that none is numbered.
        const std::string path = in.File("m" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, corpus[i]));
        sources.push_back(path);
    }
    CBCT_EditData edit;
    CBCT_BatchEngineIO io(&edit);
    batch_test::MessageBoxAnswerer answerer;
    RunResult run = RunJob(&io, sources, out.Path(), 1);
    // The loop below uses one index for both lists. Equal sizes also mean that no damaged source
    // ended the run early.
    ASSERT_EQ(sources.size(), run.outcomes.size());
    const std::vector<std::string> written = Listing(out.Path());
    std::string savedPaths;
    size_t saved = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = "m" + std::to_string(i) + ".jpg";
        const bool present = std::find(written.begin(), written.end(), name) != written.end();
        if (run.outcomes[i] == CBCT_BatchJob::kSaved) {
            EXPECT_TRUE(present) << name;
            savedPaths += " '" + Unix(out.File(name)) + "'";
            ++saved;
        } else {
            // A skipped read is the only other outcome allowed; a failed save would fail here.
            EXPECT_EQ(CBCT_BatchJob::kSkippedRead, run.outcomes[i]) << name;
            EXPECT_FALSE(present) << name;
        }
    }
    // Every saved name was found above, so equal counts mean that the folder holds no file besides
    // the saved ones.
    EXPECT_EQ(saved, written.size());
    // Every output is a whole JPEG (one identify over them all).
    if (saved > 0) {
        // sort and uniq -c fold the answers into one line with a count, such as "   5 JPEG" for
        // five files. A file of another kind would add a second line and fail the comparison,
        // which first drops the leading spaces.
        const std::string kinds = Host("identify -format '%m\\n'" + savedPaths + " 2>/dev/null | sort | uniq -c");
        EXPECT_EQ(std::to_string(saved) + " JPEG", kinds.substr(kinds.find_first_not_of(' '))) << kinds;
    }
    // The sources are only read.
    std::vector<uint8_t> again;
    ASSERT_TRUE(corvane_test::ReadWholeFile(in.File("good.jpg"), &again));
    EXPECT_EQ(good, again);
}

namespace {
namespace cbct_batch_engine_io_test {

// Sets a file's last write to a local date and time.
bool SetLocalWriteTime(const std::string& path, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    // Zeroed first, so the milliseconds are 0. SystemTimeToFileTime ignores the day of the week,
    // which is not set.
    SYSTEMTIME local = {};
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    local.wHour = hour;
    local.wMinute = minute;
    local.wSecond = second;
    // SetFileTime takes UTC, hence the second conversion. LocalFileTimeToFileTime uses the time
    // zone offset in force now, not the one of the date given, so 23:59:58 comes back exactly only
    // for a reader that converts the same way; an hour more would move it into the next day.
    FILETIME localTime, utc;
    if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc))
        return false;
    // The right to write attributes is all SetFileTime needs; the contents are never opened for
    // writing.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The two null pointers leave the creation and last access times as they are.
    const BOOL set = SetFileTime(file, nullptr, nullptr, &utc);
    CloseHandle(file);
    return set != FALSE;
}

}  // namespace cbct_batch_engine_io_test
}  // namespace

// A date item names a picture by its shooting date and an undated one (no
// Exif, or Exif without a date) by its file's last write.
TEST(BatchEngine, UndatedPicturesAreNamedByTheirFilesLastWrite)
{
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in;
    // plain.jpg has no Exif, nodate.jpg has Exif with a maker but no date, and dated.jpg has a
    // shooting date. -overwrite_original keeps exiftool from leaving backup copies in the folder.
    cbct_batch_engine_io_test::MakePictures(
        in, "convert -size 16x12 xc:navy -strip plain.jpg && cp plain.jpg nodate.jpg && "
            "cp plain.jpg dated.jpg && exiftool -q -overwrite_original -Make=Maker nodate.jpg && "
            "exiftool -q -overwrite_original -Make=Maker '-DateTimeOriginal=2021:03:04 05:06:07' dated.jpg");
    struct Case {
        const char* name;
        const char* date;      // layout 0, date only
        const char* dateTime;  // layout 0 with the time
    };
    const Case kCases[] = {
        {"plain.jpg", "19991231", "19991231_235958"},
        {"nodate.jpg", "19991231", "19991231_235958"},
        {"dated.jpg", "20210304", "20210304_050607"},
    };
    CBCT_EditData edit;
    CBCT_BatchEngineIO io(&edit);
    for (const Case& c : kCases) {
        const std::string path = in.File(c.name);
        // Set after exiftool has rewritten the files, since that changes the last write. dated.jpg
        // gets the same time as the others, so its 2021 date can only come from its Exif.
        ASSERT_TRUE(cbct_batch_engine_io_test::SetLocalWriteTime(path, 1999, 12, 31, 23, 59, 58)) << c.name;
        CBCT_NameSource source;
        ASSERT_TRUE(io.ReadRecord(path.c_str(), &source)) << c.name;
        EXPECT_STREQ(CBCT_NameRule::ItemText(kNameItemDate, 0, 4, 0, 0, source, nullptr), c.date) << c.name;
        EXPECT_STREQ(CBCT_NameRule::ItemText(kNameItemDateTime, 0, 4, 0, 0, source, nullptr), c.dateTime) << c.name;
    }

    // A run named by the date rule: the two undated pictures share their
    // files' date, the second numbered.
    TempFolder out;
    // Built here and not through RunJob, which has no way to pass a naming mode or rule.
    CBCT_BatchJob job(&io);
    batch_test::MessageBoxAnswerer answerer;
    CStringArray list;
    for (const char* name : {"plain.jpg", "nodate.jpg", "dated.jpg"})
        list.Add(in.File(name).c_str());
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = (out.Path() + "\\").c_str();
    settings.m_nFormat = 0;
    settings.m_nCompression = 1;
    settings.m_nSaveNameMode = 1;
    // The rule consists of the date item in its first place; both the kind and the effective kind
    // are set by hand here.
    settings.m_rule.m_nKind[0] = settings.m_rule.m_nEffectiveKind[0] = kNameItemDate;
    const std::vector<int> outcomes = job.Run(list, settings);
    EXPECT_EQ((std::vector<int>{CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved, CBCT_BatchJob::kSaved}), outcomes);
    // plain.jpg takes 19991231.jpg, nodate.jpg gets the same name from the rule and becomes
    // 19991231_1.jpg, and dated.jpg follows its shooting date.
    EXPECT_EQ((std::vector<std::string>{"19991231.jpg", "19991231_1.jpg", "20210304.jpg"}), Listing(out.Path()));
}

TEST(BatchEngine, TheEffectFilterFollowsItsModeAndTheBatchSwitch)
{
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in;
    cbct_batch_engine_io_test::MakePictures(in, "convert -size 20x20 xc:olive p.jpg");
    // The state expected in the edit data after filtering; a preset of -1 means that its value is
    // not checked.
    struct Case {
        const char* filter;  // the FILTER section's keys
        int presetOn, preset, mono, sepiaOn;
    };
    // In modes 0 and 1 the preset's number is set even when BATFILTER is 0 and only its switch
    // stays off: the first two rows both expect preset 7, once on and once off. In mode 1
    // monochrome goes on and off together with the preset. Mode 2 turns on sepia and leaves the
    // preset off.
    const Case kCases[] = {
        {"FILTER_MODE=0\r\nCOLOR_FILTER=5\r\nBATFILTER=1", 1, 7, 0, 0},
        {"FILTER_MODE=0\r\nCOLOR_FILTER=5\r\nBATFILTER=0", 0, 7, 0, 0},
        {"FILTER_MODE=1\r\nCOLOR_FILTER=9\r\nMONO=1\r\nBATFILTER=1", 1, 6, 1, 0},
        {"FILTER_MODE=1\r\nCOLOR_FILTER=9\r\nMONO=2\r\nBATFILTER=0", 0, 4, 0, 0},
        {"FILTER_MODE=2\r\nSEPIA=30\r\nBATFILTER=1", 0, -1, 0, 1},
    };
    for (const Case& c : kCases) {
        const std::string set = in.File("set.tsf");
        // The filter keys end without a line break, so the next string begins with one to put
        // [ROTATE] on a line of its own.
        cbct_batch_engine_io_test::WriteParameterFile(
            set, std::string("[FILTER]\r\nAPPLY=1\r\n") + c.filter +
                     "\r\n[ROTATE]\r\nAPPLY=1\r\nROTATE=90\r\n[SIZE]\r\nAPPLY=1\r\nSIZE=10\r\n");
        CBCT_EditData edit;
        (void)CBCT_BatchEngine::ReadFileParameter(set.c_str(), &edit);
        // The test owns both the picture read and the filtered one and deletes each of them, so
        // ParameterLinkFilter must return a new picture and not the one it was given.
        std::unique_ptr<OvkEImageServerTccb> read(CBCT_BatchEngine::ReadFileImage(in.File("p.jpg").c_str(), 0, edit));
        ASSERT_NE(nullptr, read);
        // Takes the edit data by pointer and changes it: the switches checked below are those it
        // leaves behind, not just what the file said.
        std::unique_ptr<OvkEImageServerTccb> filtered(CBCT_BatchEngine::ParameterLinkFilter(&edit, read.get()));
        ASSERT_NE(nullptr, filtered) << c.filter;
        unsigned char on = 0;
        int preset = -1, angle = 0, flip = 0, size = 0, hue = 0;
        (void)edit.m_Filter.GetWhiteBalancePreset(&on, &preset);
        EXPECT_EQ(c.presetOn, on) << c.filter;
        if (c.preset >= 0) {
            EXPECT_EQ(c.preset, preset) << c.filter;
        }
        (void)edit.m_Filter.GetMonochrome(&on);
        EXPECT_EQ(c.mono, on) << c.filter;
        (void)edit.m_Filter.GetSepia(&on, &hue);
        EXPECT_EQ(c.sepiaOn, on) << c.filter;
        (void)edit.m_Filter.GetRotation(&on, &angle, &flip);
        // The rotation's switch is still on after the call, unlike the resize's below.
        EXPECT_EQ(1, on) << c.filter;
        // The resize is switched off again, its size kept; the picture was
        // brought to a long side of 10.
        (void)edit.m_Filter.GetResize(&on, &size);
        EXPECT_EQ(0, on);
        EXPECT_EQ(10, size);
        const OvkZRect bounds = filtered->QueryBounds();
        // The source is a 20 by 20 square, so its long side is 10 after the resize whether or not
        // it was turned.
        EXPECT_EQ(10, std::max(bounds.right - bounds.left, bounds.bottom - bounds.top)) << c.filter;
    }
}

// A camera's JPEG through the batch run: the formats written with Exif keep
// every camera tag and both shooting dates after the comment was written
// into them, and set DateTime to the time of writing; the others carry none.
TEST(BatchEngine, FormatsWithExifKeepTheCamerasTags)
{
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in;
    const std::string camera = in.File("cam.jpg");
    // Without the tools there is no camera file to test with, so the test is skipped rather than
    // failed.
    if (!corvane_test::MakeCameraJpeg(camera, 160, 120, 1))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    std::vector<std::string> names = corvane_test::CameraTagNames();
    names.push_back("ModifyDate");
    names.push_back("UserComment");
    // Read before any run, as the reference for the tags that must survive. The two names added
    // above are compared separately, because the batch changes them.
    const std::map<std::string, std::string> source = corvane_test::ExifToolTags(camera, names);
    struct Case {
        int entry;
        const char* output;
        bool exif;
    };
    // Entries 0 and 2 carry Exif. Entries 1 and 3 write the same kinds of file without it, so the
    // result depends on the entry and not on the extension.
    const Case kCases[] = {{0, "cam.jpg", true},  {1, "cam.jpg", false}, {2, "cam.tif", true},
                           {3, "cam.tif", false}, {4, "cam.tif", false}, {5, "cam.bmp", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.entry);
        TempFolder target;
        CBCT_EditData edit;
        CBCT_BatchEngineIO io(&edit);
        batch_test::MessageBoxAnswerer answerer;
        cbct_batch_engine_io_test::RunResult run = cbct_batch_engine_io_test::RunJob(&io, {camera}, target.Path(),
                                                                                     c.entry, 1, "A walk");
        ASSERT_EQ(std::vector<int>{CBCT_BatchJob::kSaved}, run.outcomes);
        const std::map<std::string, std::string> tags = corvane_test::ExifToolTags(target.File(c.output), names);
        // at() throws for a missing name, so the test makes sure first that every tag asked for
        // has an entry.
        ASSERT_EQ(tags.size(), names.size());
        // A tag that the file does not have is reported as "-", which is what the formats without
        // Exif must give for every camera tag.
        for (const std::string& n : corvane_test::CameraTagNames())
            EXPECT_EQ(tags.at(n), c.exif ? source.at(n) : std::string("-")) << n;
        if (c.exif) {
            EXPECT_EQ(tags.at("UserComment"), "A walk");
            EXPECT_NE(tags.at("ModifyDate"), source.at("ModifyDate"));
        }
    }
}

// Camera pictures taken turned (orientations 3, 6, 8) through the batch run
// with Exif (JPEG and TIFF): the written picture stands as ImageMagick's
// -auto-orient stands the source and its orientation tag says 1.
TEST(BatchEngine, TurnedCameraPicturesAreWrittenUpright)
{
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in;
    const int kOrientations[] = {3, 6, 8};
    std::vector<std::string> sources;
    for (const int o : kOrientations) {
        sources.push_back(in.File("turned" + std::to_string(o) + ".jpg"));
        // The stored picture is 96 by 64 for each orientation; only the tag says how it must be
        // turned to stand upright.
        if (!corvane_test::MakeCameraJpeg(sources.back(), 96, 64, o))
            GTEST_SKIP() << "ImageMagick or exiftool missing";
    }
    // Entries 0 and 2 are the JPEG and the TIFF written with Exif, so both have an orientation tag
    // to check.
    for (const int entry : {0, 2}) {
        SCOPED_TRACE(entry);
        TempFolder target;
        CBCT_EditData edit;
        CBCT_BatchEngineIO io(&edit);
        batch_test::MessageBoxAnswerer answerer;
        cbct_batch_engine_io_test::RunResult run = cbct_batch_engine_io_test::RunJob(&io, sources, target.Path(), entry,
                                                                                     0);
        ASSERT_EQ(std::vector<int>(3, CBCT_BatchJob::kSaved), run.outcomes);
        for (size_t k = 0; k < sources.size(); ++k) {
            const int o = kOrientations[k];
            const std::string output = target.File("turned" + std::to_string(o) + (entry == 0 ? ".jpg" : ".tif"));
            SCOPED_TRACE(output);
            const std::map<std::string, std::string> tags = corvane_test::ExifToolTags(
                output, {"Orientation", "ImageSize", "DateTimeOriginal"});
            ASSERT_EQ(tags.size(), 3u);
            EXPECT_EQ(tags.at("Orientation"), "1");
            // Orientation 3 is a half turn and keeps 96 by 64. Orientations 6 and 8 are quarter
            // turns, so width and height change places.
            EXPECT_EQ(tags.at("ImageSize"), o == 3 ? "96 64" : "64 96");
            EXPECT_EQ(tags.at("DateTimeOriginal"), "2024:06:15 10:20:30");
            std::string difference;
            // ImageMagick turns the source upright by its tag, lays the output over it and gives
            // the mean difference on a scale of 0 to 255. This catches a picture turned the wrong
            // way, which the size alone cannot tell: orientations 6 and 8 give the same size.
            ASSERT_EQ(corvane_test::RunHostCommand("convert " + corvane_test::ShellPath(sources[k]) + " -auto-orient " +
                                                       corvane_test::ShellPath(output) +
                                                       "[0] -depth 8 -alpha off -compose difference -composite "
                                                       "-colorspace gray -format '%[fx:mean*255]' info:",
                                                   &difference),
                      0);
            // Not compared with 0, because saving as JPEG changes the pixels slightly; a mean
            // below 4 of 255 levels is accepted.
            EXPECT_LT(std::atof(difference.c_str()), 4.0) << difference;
        }
    }
}
