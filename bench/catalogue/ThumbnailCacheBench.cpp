// The thumbnail grid of a folder of 2,000 camera JPEGs (three in four with
// an Exif thumbnail), through the preview cache server:
// - cold pass: four worker threads each look a picture up, read its embedded
//   thumbnail or a sized copy (160 x 160), and store it at level 1;
// - warm pass: four workers look every picture up (the lookup reading the
//   entry it stamps) and decode the entry;
// - the floor of the warm pass: the same entries decoded by name, without
//   lookups;
// beside vipsthumbnail given the same 2,000 files in one call, and on every
// core (xargs -P, one process a core). Each round (at least five) runs the
// cold pass over a new empty cache, the two tools (each into an emptied
// folder), the warm pass and the floor; every run is checked (every picture
// answered; each tool's file count). Prints the medians, ranges, ratios,
// the load and each worker's busy share.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNImageFileIO.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbFile.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "OvkZMemVirtual.h"
#include "OvkZTccbSection.h"  // deleting buffers through their section
#include "TestSupport.h"

namespace {
namespace thumbnail_cache_bench {

const int kPictures = 2000;
const int kWorkers = 4;
const int kBox = 160;

struct Pass {
    std::vector<std::string>* pictures = nullptr;
    std::vector<std::string>* entries = nullptr;  // filled by the cold pass, read by the floor
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    int mode = 0;  // 0 cold, 1 warm, 2 decode by name
    double busy[kWorkers] = {};
};

bool DecodeBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    OvkZTccb* b = OvkNDecodeJpegToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    if (b == nullptr)
        return false;
    const bool ok = !b->GetRect().IsEmpty();
    (void)b->GetSection()->DeleteTccb(b);
    return ok;
}

bool DecodeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return corvane_test::ReadWholeFile(path, &bytes) && DecodeBytes(bytes);
}

struct WorkerArgs {
    Pass* pass;
    int index;
};

DWORD WINAPI Worker(void* context)
{
    WorkerArgs* args = static_cast<WorkerArgs*>(context);
    Pass& p = *args->pass;
    double busy = 0;
    for (;;) {
        const int i = p.next.fetch_add(1);
        if (i >= kPictures)
            break;
        const double t0 = bench::Now();
        const std::string& picture = (*p.pictures)[i];
        std::string entry;
        std::vector<uint8_t> bytes;
        bool ok = true;
        if (p.mode == 2) {
            ok = DecodeFile((*p.entries)[i]);
        } else if (OvkXThumbnailServer::LookupRead(&entry, &bytes, picture.c_str(), -1, false, true) == 0) {
            // The lookup read the entry it stamped; the cold pass must miss.
            ok = p.mode == 1 ? (bytes.empty() ? DecodeFile(entry) : DecodeBytes(bytes)) : false;
        } else if (p.mode == 1) {
            ok = false;
        } else {
            int mode = 0;
            OvkZTccb* thumb = OvkNLoadImageToTccb(picture.c_str(), kBox, kBox, &mode, nullptr, nullptr, 0);
            ok = thumb != nullptr && OvkXThumbnailServer::Store(&entry, picture.c_str(), 1, thumb, false) == 0;
            if (thumb != nullptr)
                (void)thumb->GetSection()->DeleteTccb(thumb);
            if (ok)
                (*p.entries)[i] = entry;
        }
        if (!ok)
            ++p.failures;
        busy += bench::Now() - t0;
    }
    p.busy[args->index] = busy;
    return 0;
}

double Run(Pass& pass)
{
    WorkerArgs args[kWorkers];
    HANDLE threads[kWorkers];
    const double t0 = bench::Now();
    for (int w = 0; w < kWorkers; ++w) {
        args[w] = WorkerArgs{&pass, w};
        threads[w] = CreateThread(nullptr, 0, Worker, &args[w], 0, nullptr);
    }
    WaitForMultipleObjects(kWorkers, threads, TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
    const double t = bench::Now() - t0;
    if (pass.failures.load() != 0) {
        fprintf(stderr, "%d pictures failed\n", pass.failures.load());
        bench::Fail("a pass did not answer every picture");
    }
    return t;
}

// The default section's buffers and the blocks its memory holds: a pass
// that leaks buffers leaves the next one evicting to the swap file.
void PrintMemory(const char* after)
{
    OvkZTccbSection* section = OvkXGetDefaultSection();
    OvkZMemVirtual* vm = section != nullptr ? section->GetVirtualMemory() : nullptr;
    if (vm != nullptr)
        printf("  after the %s pass: %d buffers, %d blocks used of %d\n", after, section->GetCount(), vm->GetUsed(),
               vm->GetCount());
}

void PrintBusy(const char* name, const Pass& pass, double wall)
{
    printf("  %s busy:", name);
    for (int w = 0; w < kWorkers; ++w)
        printf(" %.0f%%", 100.0 * pass.busy[w] / wall);
    printf("\n");
}

}  // namespace thumbnail_cache_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace thumbnail_cache_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    corvane_test::TempFolder folder;
    const std::string photos = folder.File("photos");
    CreateDirectoryA(photos.c_str(), nullptr);
    // Three camera-sized pictures, two with Exif thumbnails, copied 2,000 times.
    const std::string u = corvane_test::UnixPath(folder.Path());
    const std::string make =
        "cd '" + u +
        "' && for k in 0 1 2; do convert -size 400x300 -seed $((47+k)) plasma:fractal -resize 2400x1600! "
        "-quality 90 base$k.jpg || exit 1; done && convert base0.jpg -resize 160x107 -quality 85 t0.jpg && "
        "convert base1.jpg -resize 160x107 -quality 85 t1.jpg && "
        "exiftool -q -overwrite_original '-ThumbnailImage<=t0.jpg' base0.jpg && "
        "exiftool -q -overwrite_original '-ThumbnailImage<=t1.jpg' base1.jpg && "
        "for i in $(seq 0 1999); do cp base$((i % 4 == 3 ? 2 : i % 2)).jpg photos/IMG_$i.JPG; done";
    if (bench::RunCommand(make) != 0)
        bench::Fail("making the pictures");

    bench::PictureHost host(folder.Path());
    OvkNImageFileIOWrite writePrototype(&host.devices, &host.writers, true);
    OvkXTccbHost::SetImageFileIO(nullptr, &writePrototype);
    OvkXThumbnailServer::SetBaseQuality(80);
    OvkXThumbnailServer::SetAllDrives(true);

    std::vector<std::string> pictures, entries(kPictures);
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(photos + "\\IMG_" + std::to_string(i) + ".JPG");

    const auto pass = [&](int mode, Pass* p) {
        p->pictures = &pictures;
        p->entries = &entries;
        p->mode = mode;
        return Run(*p);
    };
    std::string files;
    for (int i = 0; i < kPictures; ++i)
        files += " photos/IMG_" + std::to_string(i) + ".JPG";
    const std::string box = std::to_string(kBox);
    const auto tool = [&](const std::string& out, const std::string& command) {
        if (bench::RunCommand("rm -rf '" + u + "/" + out + "' && mkdir '" + u + "/" + out + "'") != 0)
            bench::Fail("the tool's folder");
        const double seconds = bench::TimeCommand("cd '" + u + "' && " + command, 1);
        std::string made;
        if (seconds < 0 || bench::RunCommand("ls '" + u + "/" + out + "' | wc -l", &made) != 0 ||
            atoi(made.c_str()) != kPictures)
            bench::Fail(("vipsthumbnail into " + out).c_str());
        return seconds;
    };
    // The rounds: the cold pass over a new empty cache, the tools, then the
    // warm pass and its floor over that cache.
    bench::Series coldRuns, vipsRuns, vipsAllRuns, warmRuns, floorRuns;
    std::unique_ptr<Pass> cold, warm;
    for (int round = 0; round < bench::kPairs; ++round) {
        OvkXThumbnailServer::Start(folder.File("cache" + std::to_string(round)).c_str(), 2000);
        cold.reset(new Pass);
        coldRuns.Add(pass(0, cold.get()));
        PrintMemory("cold");
        vipsRuns.Add(tool("vips", "vipsthumbnail -s " + box + " -o '" + u + "/vips/%s.jpg'" + files));
        vipsAllRuns.Add(tool("vipsall", bench::OnEveryCore("ls photos/*.JPG",
                                                           "vipsthumbnail -s " + box + " -o '" + u + "/vipsall/%s.jpg'",
                                                           kPictures)));
        warm.reset(new Pass);
        warmRuns.Add(pass(1, warm.get()));
        PrintMemory("warm");
        Pass floor;
        floorRuns.Add(pass(2, &floor));
        printf("round %d: cold %.3f s, warm %.3f s, by name %.3f s\n", round + 1, coldRuns.runs.back(),
               warmRuns.runs.back(), floorRuns.runs.back());
        fflush(stdout);
    }
    if (getenv("CORVANE_BENCH_STEPS") != nullptr) {
        // One thread, the steps of a warm lookup and decode one by one.
        const int n = 200;
        std::vector<uint8_t> bytes;
        double t0 = bench::Now();
        for (int i = 0; i < n; ++i)
            corvane_test::ReadWholeFile(entries[i], &bytes);
        const double read = (bench::Now() - t0) / n;
        t0 = bench::Now();
        for (int i = 0; i < n; ++i) {
            OvkZTccb* b = OvkXCreateImageBuffer(160, 107);
            (void)b->GetSection()->DeleteTccb(b);
        }
        const double buffer = (bench::Now() - t0) / n;
        t0 = bench::Now();
        for (int i = 0; i < n; ++i) {
            OvkZTccb* b = OvkNDecodeJpegToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), false);
            (void)b->GetSection()->DeleteTccb(b);
        }
        const double decode = (bench::Now() - t0) / n;
        t0 = bench::Now();
        std::string entry;
        for (int i = 0; i < n; ++i)
            (void)OvkXThumbnailServer::Lookup(&entry, pictures[i].c_str(), -1, false, true);
        const double lookup = (bench::Now() - t0) / n;
        printf("  one thread: read %.3f ms, buffer %.3f ms, decode %.3f ms, lookup %.3f ms\n", read * 1e3, buffer * 1e3,
               decode * 1e3, lookup * 1e3);
        fflush(stdout);
    }
    const auto compare = [](const bench::Series& ours, const bench::Series& peer) {
        bench::Comparison c;
        c.ours = ours;
        c.peer = peer;
        return c;
    };
    printf("thumbnail cache, %d camera JPEGs (2400 x 1600, 3 in 4 with Exif thumbnails), %d workers\n", kPictures,
           kWorkers);
    const std::string coldTitle = "cold pass (lookup, thumbnail, store)";
    bench::Report(coldTitle, "ours", "vipsthumbnail, one call", compare(coldRuns, vipsRuns), 1.5);
    bench::Report(coldTitle, "ours", "vipsthumbnail on every core", compare(coldRuns, vipsAllRuns), 0);
    PrintBusy("cold (last round)", *cold, coldRuns.runs.back());
    bench::Report("warm pass (lookup, decode; goal < 1 s)", "ours", "entries decoded by name",
                  compare(warmRuns, floorRuns), 1.5);
    PrintBusy("warm (last round)", *warm, warmRuns.runs.back());
    OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
    return 0;
}
