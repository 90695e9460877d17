// A thumbnail grid's first and second visit of a folder of 2,000 camera
// JPEGs (24 distinct 4000 x 3000 4:2:0 pictures under 2,000 names, each
// with a 160 x 120 Exif thumbnail), through one grid's thumbnail worker:
// - embedded pass: the worker takes every Exif thumbnail (cache cold,
//   entries stored at level 0);
// - reduced pass: the same records at level 1, so every picture is read at
//   a reduced size and fitted into 200 x 140 (entries stored at level 1);
// - cache pass: level 0 again, every thumbnail from its cache entry;
// beside vipsthumbnail -s 200x140 (one process, and one a core through
// xargs -P) and ImageMagick's -define jpeg:size=400x280
// -thumbnail 200x140 (mogrify, the batch form of convert) on the same
// folder. Each round (at least five) runs the embedded pass over a new
// empty cache, vipsthumbnail, the reduced pass over another new cache, the
// tools on every core and ImageMagick, then the cache pass; every run is
// checked (each record's thumbnail and level, each tool's file count).
// Prints the medians, ranges, ratios, CPU / wall and the load.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "BrowserBenchSupport.h"
#include "PictureBenchSupport.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNFileData.h"
#include "OvkNThumbThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "TestSupport.h"

namespace {
namespace thumb_worker_bench {

const int kDefaultPictures = 2000;
const int kDistinct = 24;

double CpuSeconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// One run of the worker over every record at the source kind; every record
// must end with a thumbnail of the expected width (0: any).
Timing RunPass(OvkNThumbThread& worker, std::vector<std::unique_ptr<OvkNFileData>>& records, int kind, int expectWidth,
               int expectQuality)
{
    for (auto& r : records) {
        r->m_nSourceKind = kind;
        r->m_nState = kOvkNStateQueued;
        worker.Enqueue(r.get(), FALSE);
    }
    Timing t;
    const double wall0 = bench::Now(), cpu0 = CpuSeconds();
    worker.StartWork();
    worker.WaitIdle(TRUE);
    t.wall = bench::Now() - wall0;
    t.cpu = CpuSeconds() - cpu0;
    for (auto& r : records) {
        if (r->m_nState != kOvkNStateDone || r->m_pThumbnail == nullptr) {
            fprintf(stderr, "%s: state %d\n", static_cast<const char*>(r->m_strPath), r->m_nState);
            bench::Fail("a thumbnail was not made");
        }
        if ((expectWidth != 0 && r->m_pThumbnail->GetRect().Width() != expectWidth) || r->m_nQuality != expectQuality) {
            fprintf(stderr, "%s: width %d quality %d\n", static_cast<const char*>(r->m_strPath),
                    r->m_pThumbnail->GetRect().Width(), r->m_nQuality);
            bench::Fail("a thumbnail of the wrong kind");
        }
    }
    return t;
}

}  // namespace thumb_worker_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace thumb_worker_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    // The picture count may be given as the first argument (a smaller run).
    bench::CameraFolder scene(bench::PictureCount(argc, argv, kDefaultPictures), kDistinct);
    const int kPictures = scene.count;
    const std::string& photos = scene.photos;
    bench::PictureHost& host = scene.host;

    std::vector<std::unique_ptr<OvkNFileData>> records;
    for (int i = 0; i < kPictures; ++i) {
        std::unique_ptr<OvkNFileData> r(new OvkNFileData);
        r->m_strName = ("IMG_" + std::to_string(i) + ".JPG").c_str();
        r->m_strPath = (photos + "\\IMG_" + std::to_string(i) + ".JPG").c_str();
        r->m_nLevel = 4;
        records.push_back(std::move(r));
    }
    int store = 0;
    OvkNThumbThread worker;
    worker.SetJob(photos.c_str(), RECT{0, 0, 200, 140}, nullptr, &host.readers, &store);
    // CORVANE_BENCH_DECODERS: the decoding threads' count (default: one a core).
    const char* decoders = getenv("CORVANE_BENCH_DECODERS");
    worker.SetDecoderCount(decoders != nullptr ? atoi(decoders) : -1);
    printf("one worker and %d decoding threads\n", worker.GetDecoderCount());

    // CORVANE_BENCH_CACHE_ONLY: the cache pass alone, after the embedded pass
    // has filled the cache (no reduced pass, no reference tools).
    const bool cacheOnly = getenv("CORVANE_BENCH_CACHE_ONLY") != nullptr;
    const Timing embedded = RunPass(worker, records, 0, 160, 0);
    printf("  embedded pass %.3f s\n", embedded.wall);
    fflush(stdout);
    // CORVANE_BENCH_DECODER_SWEEP: cache passes with 2, 4, 6 and 8 decoding
    // threads after the embedded pass, in interleaved rounds (the best of
    // each count is printed), and nothing else.
    if (getenv("CORVANE_BENCH_DECODER_SWEEP") != nullptr) {
        const int counts[] = {2, 4, 6, 8};
        double best[4] = {0, 0, 0, 0};
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 4; ++i) {
                worker.SetDecoderCount(counts[i]);
                const Timing t = RunPass(worker, records, 0, 0, 0);
                printf("  round %d, %d decoders: cache pass %.3f s  cpu/wall %.2f\n", round + 1, counts[i], t.wall,
                       t.cpu / t.wall);
                fflush(stdout);
                if (round == 0 || t.wall < best[i])
                    best[i] = t.wall;
            }
        }
        for (int i = 0; i < 4; ++i)
            printf("  %d decoders: best cache pass %.3f s\n", counts[i], best[i]);
        worker.Stop();
        worker.Join();
        return 0;
    }
    if (cacheOnly) {
        for (int round = 0; round < 3; ++round) {
            const Timing t = RunPass(worker, records, 0, 0, 0);
            printf("  cache pass %.3f s  cpu/wall %.2f\n", t.wall, t.cpu / t.wall);
        }
        worker.Stop();
        worker.Join();
        return 0;
    }
    // The rounds: ours and the tools in turn; each of our passes records its
    // CPU share beside its time.
    using Tool = bench::CameraFolder::Tool;
    bench::Series embeddedRuns, reducedRuns, cachedRuns, tools[bench::CameraFolder::kTools];
    double embeddedCpu = embedded.cpu / embedded.wall, reducedCpu = 0, cachedCpu = 0;
    double toolCpu[bench::CameraFolder::kTools] = {};
    const auto tool = [&](Tool which) {
        const bench::ToolTiming t = scene.RunReferenceTool(which);
        tools[which].Add(t.wall);
        toolCpu[which] = t.cpu / t.wall;
    };
    for (int round = 0; round < bench::kPairs; ++round) {
        scene.NewCache();
        const Timing e = RunPass(worker, records, 0, 160, 0);
        embeddedRuns.Add(e.wall);
        embeddedCpu = e.cpu / e.wall;
        tool(bench::CameraFolder::kVips);
        scene.NewCache();
        const Timing r = RunPass(worker, records, 1, 186, 1);
        reducedRuns.Add(r.wall);
        reducedCpu = r.cpu / r.wall;
        tool(bench::CameraFolder::kVipsEveryCore);
        tool(bench::CameraFolder::kImageMagick);
        const Timing c = RunPass(worker, records, 0, 0, 1);
        cachedRuns.Add(c.wall);
        cachedCpu = c.cpu / c.wall;
        printf("  round %d: embedded %.3f s, reduced %.3f s, cache %.3f s\n", round + 1, e.wall, r.wall, c.wall);
        fflush(stdout);
    }
    worker.Stop();
    worker.Join();
    const auto compare = [&](const bench::Series& ours, Tool which) {
        bench::Comparison c;
        c.ours = ours;
        c.peer = tools[which];
        return c;
    };

    printf("thumbnails of %d camera JPEGs (4000 x 3000 4:2:0, 160 x 120 Exif thumbnails) into 200 x 140,"
           " one worker\n",
           kPictures);
    bench::Report("embedded thumbnails, cold cache", "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kVips),
                  compare(embeddedRuns, bench::CameraFolder::kVips), 0.2);
    const std::string reduced = "reduced decode (no thumbnails)";
    bench::Report(reduced, "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kVips),
                  compare(reducedRuns, bench::CameraFolder::kVips), 1.5);
    bench::Report(reduced, "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kVipsEveryCore),
                  compare(reducedRuns, bench::CameraFolder::kVipsEveryCore), 0);
    bench::Report(reduced, "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kImageMagick),
                  compare(reducedRuns, bench::CameraFolder::kImageMagick), 1.0);
    bench::ReportAlone(std::string("second visit from the disk cache (goal < 1 s: ") +
                           bench::Verdict(cachedRuns.Median() < 1.0) + ")",
                       "ours", cachedRuns);
    printf("  cpu/wall of the last round: embedded %.2f, reduced %.2f, cache %.2f; vips %.2f, vips on every core"
           " %.2f, ImageMagick %.2f\n",
           embeddedCpu, reducedCpu, cachedCpu, toolCpu[0], toolCpu[1], toolCpu[2]);
    return 0;
}
