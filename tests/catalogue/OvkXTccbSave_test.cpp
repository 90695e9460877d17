// Saving image buffers through the installed writer: pictures judged by
// djpeg and ImageMagick, the Q0 description file, a failure at every step
// of a save and a saving process killed at random moments (the target is
// always the old or the new file, whole, and no temporary is left behind);
// previews of side files; JPEG-coded blocks of stored buffers; hostile raw
// pairs and side files.
#include "OvkXTccbFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNImageFileIO.h"
#include "OvkXTccbHost.h"
#include "OvkZFileFormat.h"
#include "OvkZImageFileIO.h"
#include "OvkZProgress.h"
#include "ReaderTestSupport.h"

using namespace catalogue_test;
using namespace tccb_test;

namespace {
namespace ovkx_tccb_save_test {

// The binding of the core's writer and reader over the format layer.
struct Binding {
    // The members are initialised in this order and destroyed in reverse. The two prototypes keep
    // company with pointers to the device and format tables above them, so those tables have to
    // come first.
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
    OvkNImageFileIORead readProto{&devices, &readers, true};
    OvkNImageFileIOWrite writeProto{&devices, &writers, true};
};

// Reads a file whole. An unreadable file comes back as an empty vector, the same as an empty one,
// so a comparison of two results proves little unless one of them is known to hold bytes.
std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> b;
    if (!corvane_test::ReadWholeFile(path, &b))
        b.clear();
    return b;
}

class SaveTest : public ServicesFixture {
protected:
    // The base fixture goes first, then the services in force are fetched, changed in two places
    // and set again. That way the other services keep the values they had before.
    void SetUp() override
    {
        ServicesFixture::SetUp();
        OvkXImageFileServices s = OvkXGetImageFileServices();
        s.writer = &io.writeProto;
        m_reader.reset(io.readProto.CreateInstance());
        s.reader = m_reader.get();
        OvkXSetImageFileServices(s);
    }
    // The fault hook is cleared here as well as in the tests, because a failed ASSERT returns from
    // a test at once and could leave the hook set for the next one.
    void TearDown() override
    {
        OvkXSetSaveFaultHook(nullptr);
        ServicesFixture::TearDown();
    }
    // Makes a new buffer holding the picture of the seed; the caller has to Delete it. EXPECT is
    // used since the ASSERT macros can't be used in a function that returns a value.
    OvkZTccb* Picture(uint32_t seed, const OvkZRect& rect)
    {
        OvkZTccb* b = OvkXCreateImageBuffer(0, 0);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(WritePicture(b, seed, rect), kOvkOk);
        return b;
    }
    // Declared before m_reader, so the reader instance is destroyed while the prototypes and
    // tables it was created from still exist.
    Binding io;
    std::unique_ptr<OvkZImageFileIORead> m_reader;
};

// A writer of the Q0 pair as the codec layer writes it: the pixels under
// the path and a description "<name>.fal" beside them.
class Q0Writer : public OvkZImageFileIOWrite {
public:
    OvkZImageFileIOWrite* CreateInstance() override { return new Q0Writer; }
    OvkZResult Open(const char* path) override
    {
        const std::string p(path);
        // Cuts a dot and two letters off the path and adds the new extension: "p.q0" has 4
        // characters, 1 is kept, and the result is "p.fal". The path must therefore end in a
        // three-character extension.
        m_fal = p.substr(0, p.size() - 3) + ".fal";
        m_pixels = fopen(path, "wb");
        return m_pixels != nullptr ? kOvkOk : -1;
    }
    OvkZResult BeginWriteLayer(const OvkZImageFileIOLayerInfo* info, int32_t) override
    {
        return info->GetImageSize(&m_w, &m_h, -1);
    }
    // A row is 4 bytes for each of the m_w pixels, so BeginWriteLayer has to run first to set the
    // width. A short write is reported as a failure.
    OvkZResult WriteLine(const uint8_t* row) override
    {
        return fwrite(row, 4, static_cast<size_t>(m_w), m_pixels) == static_cast<size_t>(m_w) ? kOvkOk : -1;
    }
    OvkZResult Close() override
    {
        if (m_pixels != nullptr)
            fclose(m_pixels);
        // Cleared so that a second Close does not close the same stream twice.
        m_pixels = nullptr;
        FILE* f = fopen(m_fal.c_str(), "wb");
        if (f == nullptr)
            return -1;
        // The size comes from BeginWriteLayer. For 40 by 30 pixels the text is "40", "30" and
        // "32", each followed by CR and LF, which makes 12 bytes.
        fprintf(f, "%d\r\n%d\r\n32\r\n", m_w, m_h);
        return fclose(f) == 0 ? kOvkOk : -1;
    }

private:
    FILE* m_pixels = nullptr;
    std::string m_fal;
    int32_t m_w = 0, m_h = 0;
};

// Swaps the writer alone and keeps the other services. The pointer is handed over as it is, so the
// writer must live as long as saves can use it.
void UseWriter(OvkZImageFileIOWrite* writer)
{
    OvkXImageFileServices s = OvkXGetImageFileServices();
    s.writer = writer;
    OvkXSetImageFileServices(s);
}

// Answers yes from the first question on, so a save that is given this progress stops at the first
// point where it asks.
class Cancel : public OvkZProgress {
public:
    bool IsCancelled() override { return true; }
};

TEST_F(SaveTest, JpegAndBmpThroughTheInstalledWriter)
{
    REQUIRE_HOST_TOOLS("djpeg", "convert");
    OvkZTccb* b = OvkXCreateImageBuffer(0, 0);
    ASSERT_NE(b, nullptr);
    // A smooth picture that JPEG keeps close.
    {
        OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 96, 64), true, 0, false, kOvkChannelAll, nullptr,
                                                    nullptr);
        ASSERT_NE(w, nullptr);
        std::vector<uint8_t> row(96 * 4);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                // The three ramps stay inside a byte: 2x reaches 190, 3y reaches 189, and 200 - x
                // runs from 200 down to 105. No value wraps round, so there is no hard edge that
                // JPEG would blur beyond the tolerance below.
                row[x * 4] = static_cast<uint8_t>(x * 2);
                row[x * 4 + 1] = static_cast<uint8_t>(y * 3);
                row[x * 4 + 2] = static_cast<uint8_t>(200 - x);
                row[x * 4 + 3] = 255;
            }
            ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
        }
        ASSERT_EQ(b->DeleteSequential(w), kOvkOk);
        b->ExtendRect(0, 0, 96, 64);
    }
    const std::string jpg = folder.File("x.jpg"), bmp = folder.File("x.bmp");
    // The two saves differ in nothing but the path, so the extension is what selects JPEG or BMP.
    ASSERT_EQ(OvkXSaveTccbFile(b, jpg.c_str(), nullptr, -1, nullptr), kOvkOk);
    ASSERT_EQ(OvkXSaveTccbFile(b, bmp.c_str(), nullptr, -1, nullptr), kOvkOk);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"x.bmp", "x.jpg"}));
    std::vector<uint8_t> dib = PackedDib(b);
    // The reference is taken from the buffer itself, so the comparisons below measure the save and
    // not the way the rows were put in.
    const Rgb want = RgbOfPackedDib(dib);
    Rgb got;
    ASSERT_TRUE(HostDecodeJpeg(jpg, &got));
    EXPECT_LE(MaxDifference(got, want), 12);
    EXPECT_LT(MeanDifference(got, want), 2.0);
    // The BMP holds the pixels exactly.
    const std::string rgb = folder.File("x.rgb.out");
    // convert is a host program and needs Unix paths. Its raw RGB output at depth 8 has no header,
    // which is why the width and height are filled in by hand below.
    ASSERT_EQ(corvane_test::RunHostCommand("convert '" + corvane_test::UnixPath(bmp) +
                                           "' -depth 8 'rgb:" + corvane_test::UnixPath(rgb) + "'"),
              0);
    Rgb im;
    im.width = 96;
    im.height = 64;
    ASSERT_TRUE(corvane_test::ReadWholeFile(rgb, &im.pixels));
    EXPECT_EQ(MaxDifference(im, want), 0);
    // A cancel answers 1 and leaves the target as it was.
    const std::vector<uint8_t> before = Bytes(jpg);
    // This picture differs from the saved one in size as well as in pixels, so any write to the
    // target would show in the byte comparison.
    OvkZTccb* other = Picture(9, OvkZRect(0, 0, 70, 70));
    Cancel cancel;
    EXPECT_EQ(OvkXSaveTccbFile(other, jpg.c_str(), nullptr, -1, &cancel), 1);
    EXPECT_EQ(Bytes(jpg), before);
    // The extra name is the raw output of convert from above. A temporary left by the cancelled
    // save would make the list longer.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"x.bmp", "x.jpg", "x.rgb.out"}));
    // Without any writer nothing is written.
    OvkXImageFileServices s = OvkXGetImageFileServices();
    s.writer = nullptr;
    OvkXSetImageFileServices(s);
    EXPECT_EQ(OvkXSaveTccbFile(other, folder.File("y.jpg").c_str(), nullptr, -1, nullptr), kOvkXErrCannotSave);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("y.jpg")));
    Delete(other);
    Delete(b);
}

TEST_F(SaveTest, TheQ0DescriptionFollowsItsPixels)
{
    Q0Writer q0Writer;
    UseWriter(&q0Writer);
    OvkZTccb* b = Picture(4, OvkZRect(0, 0, 40, 30));
    const std::string q0 = folder.File("p.q0"), fal = folder.File("p.fal");
    ASSERT_EQ(OvkXSaveTccbFile(b, q0.c_str(), nullptr, -1, nullptr), kOvkOk);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"p.fal", "p.q0"}));
    const std::vector<uint8_t> oldQ0 = Bytes(q0), oldFal = Bytes(fal);
    // Bytes gives an empty vector on a failed read, so without this check the later comparison of
    // the description could pass with no file at all.
    ASSERT_FALSE(oldFal.empty());
    // A failed replace of the pixels keeps the old pair whole.
    OvkZTccb* other = Picture(5, OvkZRect(0, 0, 20, 50));
    // The hook ignores the index, so each replace step of this save fails, whichever file of the
    // pair it is for.
    OvkXSetSaveFaultHook([](OvkXSaveStep step, int32_t) { return step == kOvkXSaveReplace; });
    EXPECT_NE(OvkXSaveTccbFile(other, q0.c_str(), nullptr, -1, nullptr), kOvkOk);
    OvkXSetSaveFaultHook(nullptr);
    EXPECT_EQ(Bytes(q0), oldQ0);
    EXPECT_EQ(Bytes(fal), oldFal);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"p.fal", "p.q0"}));
    // The same save goes through once the hook is gone, which shows that the failed attempt left
    // nothing behind that blocks a later one.
    ASSERT_EQ(OvkXSaveTccbFile(other, q0.c_str(), nullptr, -1, nullptr), kOvkOk);
    // The description holds just the size, so the two pictures need different sizes for this to
    // mean anything: 40 by 30 before, 20 by 50 now.
    EXPECT_NE(Bytes(fal), oldFal);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"p.fal", "p.q0"}));
    Delete(other);
    Delete(b);
}

// The step a fault is injected at, and the index it waits for.
OvkXSaveStep g_step;
int32_t g_index;
// Counts how often the fault really fired. Zero tells the test that the save never reached that
// step and index.
int g_hits;
// The hook is handed nothing but the step and the index, so what to fail and the hit count are
// kept in the globals above; they must be set before the hook is installed.
bool FailAt(OvkXSaveStep step, int32_t index)
{
    if (step != g_step || index != g_index)
        return false;
    ++g_hits;
    return true;
}

// Runs 5 targets, each new and over an old file, against 7 fault points, 70 saves in all. A case
// counts only if its fault fired. Each failed save must leave the folder as it was, names and
// bytes alike.
TEST_F(SaveTest, AFailureAtEveryStepLeavesTheOldFileWhole)
{
    struct Step {
        OvkXSaveStep step;
        int32_t index;
    };
    // The new picture has 50 rows, so the row faults hit the first one (0), one in the middle (33)
    // and the last one (49).
    const Step steps[] = {{kOvkXSaveCreate, 0}, {kOvkXSaveCreate, 1}, {kOvkXSaveRow, 0},    {kOvkXSaveRow, 33},
                          {kOvkXSaveRow, 49},   {kOvkXSaveFlush, 0},  {kOvkXSaveReplace, 0}};
    const char* const targets[] = {"t.bmp", "t.rgb", "t.ipr", "t.q0", "t.jpg"};
    OvkZTccb* oldPicture = Picture(1, OvkZRect(0, 0, 30, 20));
    // The rectangle starts away from the origin: 45 - 5 gives a width of 40 and 56 - 6 a height of
    // 50, the values checked after the save without a fault.
    OvkZTccb* newPicture = Picture(2, OvkZRect(5, 6, 45, 56));
    int cases = 0;
    for (const char* name : targets) {
        for (const bool existed : {false, true}) {
            Q0Writer q0Writer;
            // The cast gives both arms of the conditional a common type; the two writer classes
            // are related only through their base.
            UseWriter(strstr(name, ".q0") != nullptr ? static_cast<OvkZImageFileIOWrite*>(&q0Writer) : &io.writeProto);
            for (const Step& s : steps) {
                // Each fault gets a folder of its own, so what one case leaves behind cannot hide
                // or cause a failure in the next.
                corvane_test::TempFolder place;
                const std::string path = place.File(name);
                if (existed) {
                    ASSERT_EQ(OvkXSaveTccbFile(oldPicture, path.c_str(), nullptr, -1, nullptr), kOvkOk) << name;
                }
                // The state to compare with. For a new target the list is empty, so a failed save
                // must then leave an empty folder.
                const std::vector<std::string> namesBefore = FolderNames(place);
                std::vector<std::vector<uint8_t>> before;
                for (const std::string& n : namesBefore)
                    before.push_back(Bytes(place.File(n)));
                g_step = s.step;
                g_index = s.index;
                g_hits = 0;
                OvkXSetSaveFaultHook(FailAt);
                const OvkZResult r = OvkXSaveTccbFile(newPicture, path.c_str(), nullptr, -1, nullptr);
                // Removed before anything is judged, because the next round may start with a save
                // of the old picture that has to succeed.
                OvkXSetSaveFaultHook(nullptr);
                const std::string what = std::string(name) + (existed ? " over a file" : " new") + ", step " +
                                         std::to_string(s.step) + "/" + std::to_string(s.index);
                // A fault that never fired must not have disturbed the save either, so success is
                // expected and the case is left out of the count.
                if (g_hits == 0) {
                    EXPECT_EQ(r, kOvkOk) << what;  // the step is not one of this format's
                    continue;
                }
                ++cases;
                EXPECT_NE(r, kOvkOk) << what;
                // The old files byte for byte, and nothing else.
                EXPECT_EQ(FolderNames(place), namesBefore) << what;
                for (size_t i = 0; i < namesBefore.size(); ++i)
                    EXPECT_EQ(Bytes(place.File(namesBefore[i])), before[i]) << what << " " << namesBefore[i];
            }
            // Without a fault the new picture takes the target.
            corvane_test::TempFolder place;
            const std::string path = place.File(name);
            if (existed) {
                ASSERT_EQ(OvkXSaveTccbFile(oldPicture, path.c_str(), nullptr, -1, nullptr), kOvkOk);
            }
            ASSERT_EQ(OvkXSaveTccbFile(newPicture, path.c_str(), nullptr, -1, nullptr), kOvkOk) << name;
            // The Q0 pair is judged by its two names and the length of its description, the other
            // formats by the size read back from the file.
            if (strstr(name, ".q0") == nullptr) {
                OvkZRect rect;
                ASSERT_EQ(OvkXGetImageFileRect(&rect, path.c_str()), kOvkOk) << name;
                EXPECT_EQ(rect.Width(), 40) << name;
                EXPECT_EQ(rect.Height(), 50) << name;
            } else {
                EXPECT_EQ(FolderNames(place), std::vector<std::string>({"t.fal", "t.q0"}));
                // "40", "50" and "32" with CR and LF after each: three lines of 4 bytes.
                EXPECT_EQ(Bytes(place.File("t.fal")).size(), 12u);
            }
            for (const std::string& n : FolderNames(place))
                EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
        }
    }
    printf("[ faults   ] %d saves failed at one step each\n", cases);
    // Guards the test itself: if the hook were no longer called, each save would succeed, the
    // cases would be skipped and nothing above would fail.
    EXPECT_GE(cases, 40);
    Delete(newPicture);
    Delete(oldPicture);
}

// ---------------------------------------------------------------- killed saves

const char kLoopTarget[] = "CORVANE_SAVE_LOOP_TARGET";
const char kLoopEvent[] = "CORVANE_SAVE_LOOP_EVENT";

// The call returns the length without the terminator, 0 for an unset variable, or the size needed
// if the buffer is too small. Unset, empty and too long (1024 characters or more) all become an
// empty string here.
std::string Env(const char* name)
{
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Two pictures of one size and different pixels.
OvkZTccb* LoopPicture(int which)
{
    OvkZTccb* b = OvkXCreateImageBuffer(0, 0);
    if (b != nullptr && WritePicture(b, which == 0 ? 11u : 12u, OvkZRect(0, 0, 320, 240)) != kOvkOk)
        return nullptr;
    return b;
}

// The child: saves the two pictures over the target in turn until killed,
// telling the parent through the named event once the first save is done.
TEST_F(SaveTest, ChildSavingInALoop)
{
    // In an ordinary run the variable is unset and the test skips itself. With it set the loop
    // below has no end, and the parent has to kill the process.
    const std::string target = Env(kLoopTarget), event = Env(kLoopEvent);
    if (target.empty())
        GTEST_SKIP() << "runs as the child of KilledSavesLeaveAWholeTarget";
    OvkZTccb* pictures[2] = {LoopPicture(0), LoopPicture(1)};
    ASSERT_NE(pictures[0], nullptr);
    ASSERT_NE(pictures[1], nullptr);
    // EVENT_MODIFY_STATE is the right that SetEvent needs. If the event can't be opened the loop
    // still runs, and the parent notices by its wait timing out.
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, event.c_str());
    // n & 1 alternates 0, 1, 0, 1, so each save replaces the other picture. The unsigned counter
    // may wrap, and the alternation carries on across it.
    for (unsigned n = 0;; ++n) {
        (void)OvkXSaveTccbFile(pictures[n & 1], target.c_str(), nullptr, -1, nullptr);
        if (n == 0 && ready != nullptr)
            SetEvent(ready);
    }
}

TEST_F(SaveTest, KilledSavesLeaveAWholeTarget)
{
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    // The two complete files a save can leave.
    OvkZTccb* a = LoopPicture(0);
    OvkZTccb* b = LoopPicture(1);
    // The reference files come from the same save function as the child's, so a whole target must
    // match one of them byte for byte.
    ASSERT_EQ(OvkXSaveTccbFile(a, folder.File("a.bmp").c_str(), nullptr, -1, nullptr), kOvkOk);
    ASSERT_EQ(OvkXSaveTccbFile(b, folder.File("b.bmp").c_str(), nullptr, -1, nullptr), kOvkOk);
    const std::vector<uint8_t> fileA = Bytes(folder.File("a.bmp")), fileB = Bytes(folder.File("b.bmp"));
    // With equal files isA and isB would both hold, and the comparison could not tell a mixture of
    // the two from a whole file.
    ASSERT_NE(fileA, fileB);
    Delete(a);
    Delete(b);
    const std::string target = folder.File("t.bmp");
    // The target exists before the first child starts, so from the first round on there is an old
    // file that a save replaces.
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, fileA));

    // The process id keeps two test programs running at the same time from sharing one event.
    const std::string eventName = "CorvaneSaveLoop" + std::to_string(GetCurrentProcessId());
    // The event is manual-reset and starts unsignalled: once set it stays set until the ResetEvent
    // at the top of the next round.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);
    // Set in this process because the child is started without an environment block of its own and
    // inherits this one. The target variable is also what turns the child's skip off.
    SetEnvironmentVariableA(kLoopTarget, target.c_str());
    SetEnvironmentVariableA(kLoopEvent, eventName.c_str());
    const std::string command = std::string("\"") + self + "\" --gtest_filter=SaveTest.ChildSavingInALoop";
    std::mt19937 random(20261213u);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // A positive number in the variable sets the number of rounds. Unset or not a number makes
    // atoi return 0, which leaves 20.
    const int kills = atoi(Env("CORVANE_SAVE_KILLS").c_str()) > 0 ? atoi(Env("CORVANE_SAVE_KILLS").c_str()) : 20;
    int asA = 0, asB = 0;
    for (int k = 0; k < kills; ++k) {
        // Without the reset the event would still be set from the round before, and the wait would
        // end before the new child had saved anything.
        ResetEvent(ready);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION pi = {};
        // CreateProcessA takes the command line through a non-const pointer, so each round passes
        // a writable, zero-terminated copy.
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        // Without a console: under Wine a console child gets a console host
        // that outlives a killed child and keeps this program's output open.
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                                   &si, &pi));
        // The result is kept and judged only after the child has been killed and its handles
        // closed, so a child that never reports does not stay running.
        const DWORD waited = WaitForSingleObject(ready, 20000);
        // Then a random moment within a few saves.
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        const double delay = std::uniform_real_distribution<double>(0.0, 0.030)(random);
        // Spins on the performance counter because Sleep is too coarse to spread the kill finely
        // over 0 to 30 ms. Ticks divided by the frequency are seconds: at 10 MHz, 0.030 s is
        // 300000 ticks.
        do
            QueryPerformanceCounter(&now);
        while (static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart < delay);
        TerminateProcess(pi.hProcess, 9);
        // TerminateProcess does not wait for the process to end. The target may be read only when
        // the child is gone and can no longer change it.
        WaitForSingleObject(pi.hProcess, 20000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ASSERT_EQ(waited, WAIT_OBJECT_0) << "the child did not start saving";
        const std::vector<uint8_t> now_ = Bytes(target);
        const bool isA = now_ == fileA, isB = now_ == fileB;
        ASSERT_TRUE(isA || isB) << "kill " << k << ": the target is " << now_.size() << " bytes of neither picture";
        asA += isA;
        asB += isB;
        // A killed save may leave its temporary; the next run starts clean.
        for (const std::string& n : FolderNames(folder))
            if (n.find(".tmp") != std::string::npos)
                DeleteFileA(folder.File(n).c_str());
    }
    // Unset again, so that ChildSavingInALoop skips itself if it runs later in this process
    // instead of looping for ever.
    SetEnvironmentVariableA(kLoopTarget, nullptr);
    SetEnvironmentVariableA(kLoopEvent, nullptr);
    CloseHandle(ready);
    printf("[ killed   ] %d saving processes killed: the target was whole every time (%d first, %d second picture)\n",
           kills, asA, asB);
}

// ---------------------------------------------------------------- side files and blocks

// Writes a container with one block of kind 256 per preview buffer and a
// block of kind 1 between them.
void WriteSideFile(OvkZTccbSection* section, const std::string& path, const std::vector<OvkZTccb*>& previews)
{
    // An ASSERT that fails in this helper returns from the helper alone; the calling test carries
    // on with whatever was written so far.
    OvkZFileFormat f;
    ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
    for (size_t i = 0; i < previews.size(); ++i) {
        ASSERT_EQ(f.BeginBlock(256, 0), kOvkOk);
        ASSERT_EQ(section->WriteTccb(previews[i], &f, 0, nullptr, nullptr, nullptr), kOvkOk);
        ASSERT_EQ(f.EndBlock(), kOvkOk);
        // Each preview is followed by such a block, so three previews give the kinds 256, 1, 256,
        // 1, 256, 1. A reader has to go by the kind, as neither the last block nor each block is a
        // preview. An empty list gives a container without blocks.
        ASSERT_EQ(f.BeginBlock(1, 0), kOvkOk);
        ASSERT_EQ(f.WriteData("x", 1), kOvkOk);
        ASSERT_EQ(f.EndBlock(), kOvkOk);
    }
    ASSERT_EQ(f.Close(), kOvkOk);
}

TEST_F(SaveTest, SideFilePreviews)
{
    std::vector<OvkZTccb*> previews;
    // The widths are 10, 11 and 12, so the rectangle alone tells which of the three previews was
    // returned.
    for (int i = 0; i < 3; ++i)
        previews.push_back(Picture(20 + i, OvkZRect(0, 0, 10 + i, 8)));
    for (const char* name : {"s.dhf", "s.IHF", "s.iif", "s.daf", "s.dlf"})
        WriteSideFile(fx.section, folder.File(name), previews);
    struct Case {
        const char* name;
        int preview;
    };
    // The containers have the same contents; the extension decides which preview is taken. The dhf
    // and IHF names give the last one (index 2), the other three the first one (index 0).
    for (const Case& c : {Case{"s.dhf", 2}, Case{"s.IHF", 2}, Case{"s.iif", 0}, Case{"s.daf", 0}, Case{"s.dlf", 0}}) {
        OvkZTccb* got = OvkXReadSideFilePreview(folder.File(c.name).c_str());
        ASSERT_NE(got, nullptr) << c.name;
        EXPECT_EQ(got->GetRect(), previews[static_cast<size_t>(c.preview)]->GetRect()) << c.name;
        EXPECT_EQ(PixelOf(got, 5, 5), PixelOf(previews[static_cast<size_t>(c.preview)], 5, 5)) << c.name;
        Delete(got);
    }
    // The same bytes under a jpg name are not read as a side file, though the container itself is
    // good.
    ASSERT_TRUE(CopyFileA(folder.File("s.dhf").c_str(), folder.File("s.jpg").c_str(), FALSE));
    EXPECT_EQ(OvkXReadSideFilePreview(folder.File("s.jpg").c_str()), nullptr);
    EXPECT_EQ(OvkXReadSideFilePreview(folder.File("none.dhf").c_str()), nullptr);
    WriteSideFile(fx.section, folder.File("empty.dhf"), {});
    EXPECT_EQ(OvkXReadSideFilePreview(folder.File("empty.dhf").c_str()), nullptr);

    // Damaged block chains give null or a preview, never more.
    const std::vector<uint8_t> good = Bytes(folder.File("s.dhf"));
    auto corpus = corvane_test::MakeMutationCorpus(good, 32, 120);
    const std::string path = folder.File("m.dhf");
    // Counted for the printed line only. A damaged file may or may not still give a preview, so no
    // number is demanded.
    int read = 0;
    for (const auto& m : corpus) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, m));
        OvkZTccb* got = OvkXReadSideFilePreview(path.c_str());
        if (got != nullptr) {
            ++read;
            EXPECT_LE(got->GetRect().Width(), 4096);
            Delete(got);
        }
    }
    printf("[ corpus   ] %zu damaged side files through the preview reading (%d read)\n", corpus.size(), read);
    for (OvkZTccb* p : previews)
        Delete(p);
}

TEST_F(SaveTest, LyingRawPairsAreRefused)
{
    OvkZTccb* b = Picture(3, OvkZRect(0, 0, 20, 10));
    const std::string rgb = folder.File("p.rgb"), ipr = folder.File("p.ipr");
    ASSERT_EQ(OvkXSaveTccbFile(b, rgb.c_str(), nullptr, -1, nullptr), kOvkOk);
    // Saving to the rgb name also wrote the ipr file beside it. Both are kept, so that one half
    // can be damaged while the other stays good.
    const std::vector<uint8_t> goodIpr = Bytes(ipr), goodRgb = Bytes(rgb);
    OvkXImageFileServices s = OvkXGetImageFileServices();
    // The adapter drops the two integers that LoadRgb does not take, and sends each load straight
    // to the raw-pair reader.
    s.loader = [](OvkZTccb* target, const char* path, int32_t mode, uint8_t fourthByte, int32_t, int32_t,
                  OvkZProgress* progress) { return OvkXTccbHost::LoadRgb(target, path, mode, fourthByte, progress); };
    OvkXSetImageFileServices(s);
    int refused = 0;
    auto corpus = corvane_test::MakeMutationCorpus(goodIpr, 19, 60);
    // Hand-made lines for the edges: a missing field, one row too many, negative and zero widths,
    // and numbers that overflow. 65536 times 65536 is 2 to the 32nd, which becomes 0 in 32 bits,
    // and 2147483647 plus 1 leaves the signed range. strlen keeps the terminator out of the file.
    for (const char* line : {"  20   10    0    0 ", "20 10 0", "20 11 0 0", "-20 10 0 0", "2147483647 1 1 0",
                             "65536 65536 0 0", "0 10 0 0", "20 10 2147483647 0"})
        corpus.push_back(std::vector<uint8_t>(line, line + strlen(line)));
    for (const auto& m : corpus) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(ipr, m));
        OvkZTccb* got = LoadPicture(rgb);
        // The rectangle reading is run on each line as well. Its answer is ignored; the point is
        // that the call gets through such input.
        OvkZRect r;
        (void)OvkXGetImageFileRect(&r, ipr.c_str());
        if (got == nullptr)
            ++refused;
        else
            Delete(got);
    }
    // A pixel file of another length than the size line is refused.
    ASSERT_TRUE(corvane_test::WriteWholeFile(ipr, goodIpr));
    // The good size line was put back first, so the three missing bytes are the only thing wrong
    // with the pair.
    ASSERT_TRUE(corvane_test::WriteWholeFile(rgb, goodRgb.data(), goodRgb.size() - 3));
    EXPECT_EQ(LoadPicture(rgb), nullptr);
    printf("[ corpus   ] %zu lying size lines through the raw-pair reading (%d refused)\n", corpus.size(), refused);
    // Not each changed line has to be refused, since some may still state the true size. At least
    // one refusal shows that the check is reached.
    EXPECT_GT(refused, 0);
    Delete(b);
}

// The JPEG coding of stored blocks: a buffer written in mode 2 through the
// binding's JPEG writer and read back decodes within JPEG tolerance.
TEST_F(SaveTest, JpegCodedBlocksRoundTrip)
{
    // Both prototypes are installed before the section gets its codec callbacks, as coding a block
    // needs a writer and decoding it a reader.
    OvkXTccbHost::SetImageFileIO(&io.readProto, &io.writeProto);
    fx.section->SetCodecCallbacks(
        OvkXDecodeTccbBlock, [](OvkZTccb* buffer, void** data, int32_t* length, void* parameter) {
            return OvkXEncodeTccbBlock(buffer, data, length, static_cast<OvkZImageFileIOLayerInfo*>(parameter));
        });
    OvkZTccb* b = OvkXCreateImageBuffer(0, 0);
    ASSERT_NE(b, nullptr);
    // 150 by 110 pixels, placed away from the origin so that the comparison after loading also
    // covers the position.
    const OvkZRect rect(3, 4, 3 + 150, 4 + 110);
    {
        OvkZTccbSequential* w = b->CreateSequential(rect, true, 0, false, kOvkChannelAll, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        std::vector<uint8_t> row(150 * 4);
        for (int y = 0; y < 110; ++y) {
            for (int x = 0; x < 150; ++x) {
                // No ramp leaves the byte range: the first ends at (149 + 109) / 2 = 129, the
                // second runs from 128 - 54 = 74 to 128 + 74 = 202, the third from 255 down to
                // 106.
                row[x * 4] = static_cast<uint8_t>((x + y) / 2);
                row[x * 4 + 1] = static_cast<uint8_t>(128 + (x - y) / 2);
                row[x * 4 + 2] = static_cast<uint8_t>(255 - x);
                row[x * 4 + 3] = 255;
            }
            ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
        }
        ASSERT_EQ(b->DeleteSequential(w), kOvkOk);
        b->ExtendRect(rect);
    }
    const std::string path = folder.File("j.iif");
    // Mode 2 asks for the JPEG-coded blocks; the other saves in these tests pass -1.
    ASSERT_EQ(OvkXSaveTccbFile(b, path.c_str(), nullptr, 2, nullptr), kOvkOk);
    OvkZTccb* back = LoadPicture(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetRect(), rect);
    const Rgb want = RgbOfPackedDib(PackedDib(b)), got = RgbOfPackedDib(PackedDib(back));
    EXPECT_LE(MaxDifference(got, want), 16);
    EXPECT_LT(MeanDifference(got, want), 2.0);
    // The preview block is JPEG-coded too.
    OvkZTccb* preview = OvkXReadSideFilePreview(path.c_str());
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(preview->GetRect().Width(), 0);
    Delete(preview);
    Delete(back);
    Delete(b);
    // The host was given the addresses of members of this fixture, so they are taken back before
    // the fixture is destroyed.
    OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
}

}  // namespace ovkx_tccb_save_test
}  // namespace
