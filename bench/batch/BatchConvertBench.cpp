// The batch run over N camera JPEGs of 6 megapixels (200 by default; the
// first argument gives another count, the second the rounds): every picture
// read, resized to a long side of 1,600 and saved as JPEG at quality 95 into
// a folder of its own, beside `mogrify -resize 1600x1600 -quality 95` on the
// same files with all cores (its OpenMP threads, or `xargs -P` over single
// files, whichever is faster in the round), and `vipsthumbnail -s 1600` at
// the same quality on all cores (its own threads or `xargs -P`, the faster).
// The outputs are checked before the times count. Ours and the peers run in
// turn, round after round (5 by default); prints the median and range of
// each, the ratios of the medians beside their goals, the load and the cores
// kept busy (processor time over wall time, ours and the peers').
// The run reads, filters and writes on workers, one per core; a one-thread
// run over the first pictures must give the same files byte for byte, and
// gives the speed-up. The first two runs (the frame pool growing, then
// grown) time the buffer system's locks (the real-memory manager's, the
// default section's virtual memory, its creation and list locks: per lock
// the acquisitions, the waits and the hold times) and the stages of each
// picture per thread (wall and processor time, their difference waiting).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "CBCT_ApplicationApp.h"
#include "CBCT_BatchEngineIO.h"
#include "CBCT_BatchJob.h"
#include "CBCT_EditData.h"
#include "OvkEStartup.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZMemVirtual.h"
#include "OvkZLockWatch.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {
namespace batch_convert_bench {

bench::TempFolderApp g_app;

// The process's user and kernel time so far, in seconds.
double ProcessorSeconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The stages of a picture the timed run tells apart.
enum Stage { kRecord, kRead, kFilter, kWrite, kPlace, kRelease, kStages };
const char* const kStageNames[kStages] = {"record (metadata read)",  "read and decode",      "resize (filter)",
                                          "encode and write (temp)", "place (run's thread)", "release"};

// This thread's processor time so far (user and kernel), in seconds.
double ThreadSeconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Per thread and stage: the calls, the wall seconds and the thread's
// processor seconds; wall less processor is time spent waiting (locks,
// the file system, the Wine server).
struct StageTimes {
    int calls[kStages] = {};
    double wall[kStages] = {};
    double processor[kStages] = {};
};

// The engine's seam with every stage timed on the thread that runs it.
class TimedIO : public CBCT_BatchEngineIO {
public:
    explicit TimedIO(CBCT_EditData* edit) : CBCT_BatchEngineIO(edit) { }

    bool ReadRecord(const CString& source, CBCT_NameSource* record) override
    {
        return Timed(kRecord, [&] { return CBCT_BatchEngineIO::ReadRecord(source, record); });
    }
    bool Save(void* picture, const CString& path, HANDLE& file, const CBCT_BatchFormat& format, int quality,
              DWORD* error) override
    {
        return Timed(kPlace, [&] { return CBCT_BatchEngineIO::Save(picture, path, file, format, quality, error); });
    }
    void ReleasePicture(void* picture) override
    {
        Timed(kRelease, [&] {
            CBCT_BatchEngineIO::ReleasePicture(picture);
            return 0;
        });
    }
    // Per thread in the order first seen: the run's own thread first.
    std::vector<std::pair<DWORD, StageTimes>> Threads() const { return m_threads; }

protected:
    OvkEImageServerTccb* ReadImage(const CString& source, int format) override
    {
        return Timed(kRead, [&] { return CBCT_BatchEngineIO::ReadImage(source, format); });
    }
    OvkEImageServerTccb* FilterImage(OvkETalvornFilterParameter* filter, OvkEImageServerTccb* image) override
    {
        return Timed(kFilter, [&] { return CBCT_BatchEngineIO::FilterImage(filter, image); });
    }
    CString WriteImageTemp(const CString& path, OvkEImageServerTccb* image, int writeFormat, int thumbnail,
                           int qualityType, int quality) override
    {
        return Timed(kWrite, [&] {
            return CBCT_BatchEngineIO::WriteImageTemp(path, image, writeFormat, thumbnail, qualityType, quality);
        });
    }

private:
    template <class F> auto Timed(Stage stage, F f) -> decltype(f())
    {
        const double wall = Now();
        const double cpu = ThreadSeconds();
        auto result = f();
        const double cpuEnd = ThreadSeconds();
        const double wallEnd = Now();
        const DWORD id = GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = std::find_if(m_threads.begin(), m_threads.end(), [&](const auto& t) { return t.first == id; });
        if (it == m_threads.end()) {
            m_threads.emplace_back(id, StageTimes());
            it = m_threads.end() - 1;
        }
        it->second.calls[stage] += 1;
        it->second.wall[stage] += wallEnd - wall;
        it->second.processor[stage] += cpuEnd - cpu;
        return result;
    }

    std::mutex m_lock;  // guards m_threads (taken after a stage, never around one)
    std::vector<std::pair<DWORD, StageTimes>> m_threads;
};

// Prints per stage the sums over the workers and per worker its busy and
// idle wall time (idle: waiting for the job's queue or its limit).
void PrintStages(const TimedIO& io, double seconds)
{
    const auto threads = io.Threads();
    StageTimes sum;
    for (const auto& t : threads)
        for (int s = 0; s < kStages; ++s) {
            sum.calls[s] += t.second.calls[s];
            sum.wall[s] += t.second.wall[s];
            sum.processor[s] += t.second.processor[s];
        }
    printf("stages over the timed run (%.3f s), summed over the threads:\n", seconds);
    for (int s = 0; s < kStages; ++s)
        printf("  %-26s %5d calls: wall %7.3f s, processor %7.3f s, waiting %7.3f s (%.1f ms a call)\n", kStageNames[s],
               sum.calls[s], sum.wall[s], sum.processor[s], sum.wall[s] - sum.processor[s],
               sum.calls[s] > 0 ? 1e3 * (sum.wall[s] - sum.processor[s]) / sum.calls[s] : 0.0);
    printf("per thread (wall in stages / processor / outside the stages):\n");
    for (const auto& t : threads) {
        double wall = 0, cpu = 0;
        printf("  thread %5lu:", static_cast<unsigned long>(t.first));
        for (int s = 0; s < kStages; ++s) {
            wall += t.second.wall[s];
            cpu += t.second.processor[s];
        }
        printf(" %6.3f s / %6.3f s / %6.3f s; read %.2f, resize %.2f, write %.2f, place %.2f s\n", wall, cpu,
               seconds - wall, t.second.wall[kRead], t.second.wall[kFilter], t.second.wall[kWrite],
               t.second.wall[kPlace]);
    }
}

// One run over the sources into folder with the given workers; fails the
// benchmark on any message or a missing output. Answers the seconds. With
// stages, that seam times the run's stages.
double Run(CBCT_EditData* edit, const CStringArray& sources, const std::string& folder, int threads,
           CStringArray* outputs, double* processor, TimedIO* stages = nullptr)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = (folder + "\\").c_str();
    settings.m_nFormat = 1;       // JPEG without a comment
    settings.m_nCompression = 1;  // quality 95
    CBCT_BatchEngineIO plain(edit);
    CBCT_BatchEngineIO& io = stages != nullptr ? *stages : plain;
    CBCT_BatchJob job(&io);
    job.m_nThreads = threads;
    job.m_fnMessage = [](UINT text, const CString&) {
        fprintf(stderr, "message %u\n", text);
        bench::Fail("the run reported a failure");
    };
    const double cpu = ProcessorSeconds();
    const double start = Now();
    job.Run(sources, settings);
    const double seconds = Now() - start;
    *processor = ProcessorSeconds() - cpu;
    if (job.Outputs().GetSize() != sources.GetSize())
        bench::Fail("not every picture was saved");
    outputs->RemoveAll();
    for (INT_PTR i = 0; i < job.Outputs().GetSize(); ++i)
        outputs->Add(job.Outputs()[i]);
    return seconds;
}

using bench::HostOutput;

// A peer's round: wall seconds and the processor seconds of its processes
// (bash's times of the children), from one run of the command line.
struct PeerTime {
    double wall = -1;
    double processor = 0;
};

PeerTime TimePeer(const std::string& command)
{
    const std::string script = "bash -c 'TIMEFORMAT=\"%R %U %S\"; { time ( " + command +
                               " >/dev/null 2>&1 ) ; } 2>&1 | tail -1'";
    std::string output;
    PeerTime t;
    if (bench::RunCommand(script, &output, 3600u * 1000u) != 0)
        return t;
    double real = 0, user = 0, system = 0;
    if (sscanf(output.c_str(), "%lf %lf %lf", &real, &user, &system) != 3)
        return t;
    t.wall = real;
    t.processor = user + system;
    return t;
}

using bench::Median;

void PrintSeries(const char* what, const std::vector<double>& seconds, const std::vector<double>& cores)
{
    printf("  %-34s median %.3f s, range %.3f-%.3f s, cores busy %.1f (median)\n", what, Median(seconds),
           *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()),
           Median(cores));
}

std::string Load()
{
    return HostOutput("cut -d' ' -f1-3 /proc/loadavg");
}

// Watches the buffer system's locks that every worker passes through.
void WatchLocks()
{
    OvkYTccbSection* section = OvkXTccbHost::GetDefaultSection();
    if (section == nullptr || section->GetVirtualMemory() == nullptr)
        bench::Fail("the image host has no default section");
    (void)OvkZLockWatch::Watch(OvkXTccbHost::GetManager().GetRealMemory().GetLockByte(), "real-memory manager");
    (void)OvkZLockWatch::Watch(section->GetVirtualMemory()->GetLockByte(), "default section's virtual memory");
    (void)OvkZLockWatch::Watch(OvkXTccbHost::GetManager().GetRealMemory().GetPool().GetLockByte(), "frame pool");
    (void)OvkZLockWatch::Watch(section->GetCreateLockByte(), "default section's creation lock");
    (void)OvkZLockWatch::Watch(section->GetListLockByte(), "default section's buffer list");
}

void PrintLocks(double seconds, int threads)
{
    OvkZLockTimes times[OvkZLockWatch::kMaxWatched];
    const int n = OvkZLockWatch::GetTimes(times, OvkZLockWatch::kMaxWatched);
    printf("locks over the timed run (%.3f s on %d workers, %.3f thread-seconds):\n", seconds, threads,
           seconds * threads);
    for (int i = 0; i < n; ++i)
        printf("  %-34s %9llu locks, %8llu waited: wait %.3f s (longest %.2f ms), held %.3f s (longest %.2f ms)\n",
               times[i].name, static_cast<unsigned long long>(times[i].locks),
               static_cast<unsigned long long>(times[i].waited), times[i].waitSeconds, times[i].longestWait * 1e3,
               times[i].holdSeconds, times[i].longestHold * 1e3);
}

// The manager's and the pool's counters, for the difference over a run.
struct MemoryCounters {
    OvkZMemVirtualCounters vm;
    int64_t commits = 0;
    int64_t decommits = 0;
};

MemoryCounters ReadMemoryCounters()
{
    OvkZMemVirtualManager& real = OvkXTccbHost::GetManager().GetRealMemory();
    MemoryCounters c;
    c.vm = real.GetCounters();
    c.commits = real.GetPool().GetCommits();
    c.decommits = real.GetPool().GetDecommits();
    return c;
}

// Page-file transfers, evictions, pool growths, commits and decommits over
// a run: the batch should fit the real-memory budget without the page file.
void PrintMemory(const MemoryCounters& before)
{
    const MemoryCounters after = ReadMemoryCounters();
    const OvkZMemVirtualManager& real = OvkXTccbHost::GetManager().GetRealMemory();
    printf("real memory over the timed run: page-file reads %lld (%lld blocks), writes %lld (%lld blocks), "
           "evictions %lld, pool growths %lld, blocks committed %lld, decommit calls %lld, fast-lock moves to "
           "the head %lld; pool %d frames, %d in use\n",
           static_cast<long long>(after.vm.reads - before.vm.reads),
           static_cast<long long>(after.vm.blocksRead - before.vm.blocksRead),
           static_cast<long long>(after.vm.writes - before.vm.writes),
           static_cast<long long>(after.vm.blocksWritten - before.vm.blocksWritten),
           static_cast<long long>(after.vm.evictions - before.vm.evictions),
           static_cast<long long>(after.vm.growths - before.vm.growths),
           static_cast<long long>(after.commits - before.commits),
           static_cast<long long>(after.decommits - before.decommits),
           static_cast<long long>(after.vm.touches - before.vm.touches), real.GetPool().GetCapacity(),
           real.GetPool().GetUsed());
}

}  // namespace batch_convert_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace batch_convert_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (count < 1 || rounds < 1) {
        fprintf(stderr, "usage: bench_BatchConvertBench [files [rounds]]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    bench::MakeCameraPictures(folder.Path(), count, 8, false, 3000, 2000);
    if (OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) != kOvkOk)
        bench::Fail("starting the image engine");

    // The parameter set: resize to a long side of 1,600.
    const std::string set = folder.File("resize.tsf");
    const std::string text = "[SIZE]\r\nAPPLY=1\r\nSIZE=1600\r\n";
    if (!corvane_test::WriteWholeFile(set, text.data(), text.size()))
        bench::Fail("writing the parameter file");
    CBCT_EditData edit;
    if (CBCT_BatchEngine::ReadFileParameter(set.c_str(), &edit) != 0)
        bench::Fail("the parameter file asks for no resize");

    CStringArray sources;
    for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "photos\\IMG_%d.JPG", i);
        sources.Add(folder.File(name).c_str());
    }
    const std::string loadBefore = Load();
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // The first run, its locks timed.
    WatchLocks();
    CStringArray outputs;
    double processor = 0;
    // The first run grows the buffer system's frame pool; the second finds
    // it grown, as the rounds do. Both are timed.
    for (int pass = 0; pass < 2; ++pass) {
        printf("%s run:\n", pass == 0 ? "first (cold)" : "second (warm)");
        OvkZLockWatch::Reset();
        TimedIO timedIO(&edit);
        const MemoryCounters memory = ReadMemoryCounters();
        const double timed = Run(&edit, sources, folder.File(pass == 0 ? "cold" : "ours"), 0, &outputs, &processor,
                                 &timedIO);
        PrintLocks(timed, std::min(threads, count));
        PrintMemory(memory);
        PrintStages(timedIO, timed);
        printf("cores busy %.1f, load %s\n", processor / timed, Load().c_str());
    }
    OvkZLockWatch::Clear();
    const std::string first = corvane_test::UnixPath(std::string(static_cast<const char*>(outputs[0])));
    const std::string made = HostOutput("identify -format '%m %w %h %Q' '" + first + "'");
    if (made != "JPEG 1600 1066 95" && made != "JPEG 1600 1067 95")
        bench::Fail("the output is not a 1600 x 1067 JPEG of quality 95");
    // One thread over the first pictures: the same files, byte for byte.
    const int checked = std::min(count, 16);
    CStringArray firstSources, oneOutputs;
    for (int i = 0; i < checked; ++i)
        firstSources.Add(sources[i]);
    double oneProcessor = 0;
    const double one = Run(&edit, firstSources, folder.File("one"), 1, &oneOutputs, &oneProcessor);
    for (int i = 0; i < checked; ++i) {
        std::vector<uint8_t> a, b;
        if (!corvane_test::ReadWholeFile(static_cast<const char*>(outputs[i]), &a) ||
            !corvane_test::ReadWholeFile(static_cast<const char*>(oneOutputs[i]), &b) || a != b)
            bench::Fail("a worker's output differs from the one-thread run's");
    }

    // The peers' commands, their outputs checked once.
    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out1 = corvane_test::UnixPath(folder.File("mogrify1"));
    const std::string out2 = corvane_test::UnixPath(folder.File("mogrify2"));
    const std::string out3 = corvane_test::UnixPath(folder.File("vips1"));
    const std::string out4 = corvane_test::UnixPath(folder.File("vips2"));
    HostOutput("mkdir -p '" + out1 + "' '" + out2 + "' '" + out3 + "' '" + out4 + "'");
    const std::string mogrifyOpenMp = "mogrify -path \"" + out1 + "\" -resize 1600x1600 -quality 95 \"" + photos +
                                      "\"/*.JPG";
    const std::string mogrifyXargs = "cd \"" + photos + "\" && ls *.JPG | xargs -P $(nproc) -n 1 mogrify -path \"" +
                                     out2 + "\" -resize 1600x1600 -quality 95";
    const std::string vipsOwn = "vipsthumbnail -s 1600 -o \"" + out3 + "/%s.jpg[Q=95]\" \"" + photos + "\"/*.JPG";
    const std::string vipsXargs = "cd \"" + photos +
                                  "\" && ls *.JPG | xargs -P $(nproc) -n 1 vipsthumbnail -s 1600 -o \"" + out4 +
                                  "/%s.jpg[Q=95]\"";

    // Rounds: ours, mogrify (both ways, the faster counting), vipsthumbnail
    // (both ways, the faster counting), in turn.
    std::vector<double> ours, oursCores, mogrify, mogrifyCores, vips, vipsCores;
    for (int r = 0; r < rounds; ++r) {
        char name[32];
        snprintf(name, sizeof name, "ours%d", r);
        const double seconds = Run(&edit, sources, folder.File(name), 0, &outputs, &processor);
        ours.push_back(seconds);
        oursCores.push_back(processor / seconds);
        HostOutput("rm -rf '" + corvane_test::UnixPath(folder.File(name)) + "'");

        const PeerTime a = TimePeer(mogrifyOpenMp);
        const PeerTime b = TimePeer(mogrifyXargs);
        if (a.wall < 0 || b.wall < 0)
            bench::Fail("mogrify");
        const PeerTime& m = a.wall < b.wall ? a : b;
        mogrify.push_back(m.wall);
        mogrifyCores.push_back(m.processor / m.wall);

        const PeerTime c = TimePeer(vipsOwn);
        const PeerTime d = TimePeer(vipsXargs);
        if (c.wall < 0 || d.wall < 0)
            bench::Fail("vipsthumbnail");
        const PeerTime& v = c.wall < d.wall ? c : d;
        vips.push_back(v.wall);
        vipsCores.push_back(v.processor / v.wall);
    }
    if (HostOutput("identify -format '%w' '" + out1 + "/IMG_0.JPG'") != "1600" ||
        HostOutput("identify -format '%w' '" + out2 + "/IMG_0.JPG'") != "1600")
        bench::Fail("mogrify's output");
    if (HostOutput("identify -format '%w' '" + out3 + "/IMG_0.jpg'") != "1600" ||
        HostOutput("identify -format '%w' '" + out4 + "/IMG_0.jpg'") != "1600")
        bench::Fail("vipsthumbnail's output");
    const std::string loadAfter = Load();
    (void)OvkETalvorn_Shutdown();

    printf("batch conversion, %d pictures of 3000 x 2000 to a long side of 1600 at quality 95, %d rounds in turn, "
           "load %s before, %s after, %d cores:\n",
           count, rounds, loadBefore.c_str(), loadAfter.c_str(), threads);
    PrintSeries("ours (workers)", ours, oursCores);
    PrintSeries("mogrify on all cores", mogrify, mogrifyCores);
    PrintSeries("vipsthumbnail -s 1600 on all cores", vips, vipsCores);
    const double median = Median(ours);
    printf("  ours %.1f files/s, one thread %.2f files/s over %d; ratio ours / mogrify %.2f (goal at most 0.50), "
           "ours / vipsthumbnail %.2f (goal at most 1.20); cores busy %.1f (goal 6 or more)\n",
           count / median, checked / one, checked, median / Median(mogrify), median / Median(vips), Median(oursCores));
    return 0;
}
