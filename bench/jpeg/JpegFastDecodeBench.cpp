// The fast decoding path (OvkBHJPEGDecoder::DecodeToTarget), side by side
// with the peers on the same files in the same run:
//   1. a 24-megapixel 4:2:0 baseline JPEG (6000 x 4000, quality 90; the
//      first two arguments change the size) at full size into an image
//      buffer, against djpeg with its SIMD code and with JSIMD_FORCENONE=1;
//      The full size decode goes into a DIB as well: one kept from run to
//      run, and a new one each time (whose first touch of its pages the
//      decode then pays);
//   2. the same file at 1/2, 1/4 and 1/8 into an image buffer, against
//      djpeg -scale 1/2, 1/4 and 1/8;
//   3. a folder of 200 camera-size JPEGs (12 to 24 megapixels; the third
//      argument changes the count) made into 160-pixel thumbnails: a 1/8
//      decode into a DIB and the JFXX thumbnail scaler, against
//      vipsthumbnail -s 160 and djpeg -scale 1/8 over the same files, on
//      one thread and with one worker per core.
// The peers' times are taken by the shell around them, ours around each
// decode, ours and the peers alternately (at least five rounds; medians,
// ranges, ratios against the goals and the load printed). Every timed
// decode into an image buffer is checked against djpeg's pixels at its
// scale, every DIB's size, and each vipsthumbnail run's thumbnail count,
// so a fast wrong path cannot pass.
// A fourth and fifth argument (a scale's divisor and a count) only repeat
// that scale's decoding into an image buffer, for a profiler, and print the
// best time.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>

#include "OvkBHJPEGDecoder.h"
#include "OvkBThumbnail.h"
#include "OvkZDIB.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "JpegBenchSupport.h"
#include "TestSupport.h"

using bench::CheckAgainstPpm;
using bench::Fail;
using bench::MakePhoto;
using bench::Now;
using bench::WritePpm;

namespace {
namespace jpeg_fast_decode_bench {

// One decode of the file into a new image buffer; the seconds. The buffer
// is left to the caller.
double DecodeToBuffer(const std::string& path, OvkZTccbSection* section, int32_t scale, OvkZTccb** out)
{
    const double start = Now();
    OvkBHJpegRead reader;
    if (!reader.Open(path.c_str()))
        Fail("open");
    const uint32_t fill = 0;
    OvkZTccb* b = section->CreateTccb(4, &fill, 4);
    if (b == nullptr)
        Fail("buffer");
    if (!reader.DecodeToTarget(8, nullptr, b, scale, false))
        Fail("decode");
    *out = b;
    return Now() - start;
}

// One decode of the file into a DIB; the seconds. A DIB that holds a
// picture of the size already is reshaped in place, as a viewer showing one
// picture after another reuses its display DIB; a new one is allocated.
double DecodeToDib(const std::string& path, int32_t scale, OvkZDIB* dib)
{
    const double start = Now();
    OvkBHJpegRead reader;
    if (!reader.Open(path.c_str()))
        Fail("open");
    if (!reader.DecodeToTarget(8, dib, nullptr, scale, false))
        Fail("decode");
    return Now() - start;
}

// Seconds spent in the stages of the thumbnails of one thread's pass (when
// asked for): opening the file, the 1/8 decode, the scaling and the rest.
struct Stages {
    double open = 0, decode = 0, scale = 0;
};

// A 160-pixel thumbnail of one file: 1/8 into a DIB, then the scaler.
bool Thumbnail(const std::string& path, Stages* stages = nullptr)
{
    const double t0 = stages != nullptr ? Now() : 0;
    OvkBHJpegRead reader;
    if (!reader.Open(path.c_str()))
        return false;
    const double t1 = stages != nullptr ? Now() : 0;
    OvkZDIB dib;
    if (!reader.DecodeToTarget(0, &dib, nullptr, 8, false))
        return false;
    const double t2 = stages != nullptr ? Now() : 0;
    int left, top, right, bottom;
    dib.GetBorder(&left, &top, &right, &bottom);
    const int w = dib.GetWidth() - right;
    const int h = dib.GetAbsHeight();
    const int tw = w >= h ? 160 : (160 * w + h / 2) / h;
    const int th = w >= h ? (160 * h + w / 2) / w : 160;
    OvkB_Thumbnail scaler;
    if (scaler.Setup(w, dib.GetWidth(), h, tw < 1 ? 1 : tw, th < 1 ? 1 : th) == 0)
        return false;
    for (int y = 0; y < h; ++y)
        if (scaler.PushRow(dib.GetRowPtr(y)) != 0)
            return false;
    unsigned char* result = scaler.TakeResult();
    if (result == nullptr)
        return false;
    free(result);
    if (stages != nullptr) {
        const double t3 = Now();
        stages->open += t1 - t0;
        stages->decode += t2 - t1;
        stages->scale += t3 - t2;
    }
    return true;
}

struct Share {
    const std::vector<std::string>* files;
    int first;
    int step;
    volatile LONG failures;
};

DWORD WINAPI ThumbnailWorker(void* p)
{
    Share* share = static_cast<Share*>(p);
    for (size_t i = static_cast<size_t>(share->first); i < share->files->size(); i += static_cast<size_t>(share->step))
        if (!Thumbnail((*share->files)[i]))
            InterlockedIncrement(&share->failures);
    return 0;
}

// Every file's thumbnail on workers threads; the seconds.
double Thumbnails(const std::vector<std::string>& files, int workers)
{
    const double start = Now();
    std::vector<Share> shares(static_cast<size_t>(workers));
    std::vector<HANDLE> threads;
    for (int t = 0; t < workers; ++t) {
        shares[t] = Share{&files, t, workers, 0};
        if (workers == 1) {
            (void)ThumbnailWorker(&shares[t]);
            continue;
        }
        HANDLE h = CreateThread(nullptr, 0, ThumbnailWorker, &shares[t], 0, nullptr);
        if (h == nullptr)
            Fail("thread");
        threads.push_back(h);
    }
    for (HANDLE h : threads) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    for (const Share& s : shares)
        if (s.failures != 0)
            Fail("thumbnail");
    return Now() - start;
}

}  // namespace jpeg_fast_decode_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace jpeg_fast_decode_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    const int count = argc > 3 ? atoi(argv[3]) : 200;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const int cores = static_cast<int>(system.dwNumberOfProcessors);
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    printf("picture %d x %d, quality 90, 4:2:0; %d thumbnails, %d cores\n", w, h, count, cores);
    if (!WritePpm(folder.File("photo.ppm"), w, h, MakePhoto(w, h)))
        Fail("ppm");
    std::string output;
    if (bench::RunCommand("cd '" + unixFolder +
                              "' && cjpeg -quality 90 -outfile base.jpg photo.ppm && "
                              "djpeg -outfile base.ppm base.jpg && "
                              "djpeg -scale 1/2 -outfile base2.ppm base.jpg && "
                              "djpeg -scale 1/4 -outfile base4.ppm base.jpg && "
                              "djpeg -scale 1/8 -outfile base8.ppm base.jpg && rm photo.ppm",
                          &output) != 0)
        Fail(("cjpeg: " + output).c_str());

    OvkZTccbManager manager;
    const int64_t picture = static_cast<int64_t>(w) * h * 4;
    if (manager.InitRealMem(picture + picture / 4 + (int64_t(16) << 20), nullptr) != kOvkOk)
        Fail("real memory");
    OvkZTccbSection* section = manager.CreateSection(4096 * 16, "JpegFastBench", folder.Path().c_str(), nullptr,
                                                     static_cast<uint64_t>(picture) * 3);
    if (section == nullptr)
        Fail("section");
    const std::string base = folder.File("base.jpg");

    if (argc > 5) {
        double best = 1e30;
        for (int r = atoi(argv[5]); r > 0; --r) {
            OvkZTccb* b = nullptr;
            const double t = DecodeToBuffer(base, section, atoi(argv[4]), &b);
            best = t < best ? t : best;
            (void)section->DeleteTccb(b);
        }
        printf("1/%s: best %.3f s\n", argv[4], best);
        return 0;
    }

    // 1 and 2: the one file at 1/1, 1/2, 1/4 and 1/8 (the halves and
    // quarters are whole pixels of the default size); the reduced
    // transforms are judged with looser limits than the full one. Every
    // timed decode is checked against djpeg's pixels at its scale (untimed).
    const int32_t scales[4] = {1, 2, 4, 8};
    const int limits[4] = {12, 24, 32, 40};
    const double meanLimits[4] = {1.5, 2.5, 3.0, 3.0};
    const auto djpegRun = [&unixFolder](const std::string& options) {
        return [&unixFolder, options]() {
            return bench::TimeCommand("cd '" + unixFolder + "' && " + options + " -outfile /dev/null base.jpg", 1);
        };
    };
    const double mp = static_cast<double>(w) * h / 1e6;
    for (int s = 0; s < 4; ++s) {
        const int32_t k = scales[s];
        const std::string ppm = k == 1 ? "base.ppm" : "base" + std::to_string(k) + ".ppm";
        const std::string peer = k == 1 ? "djpeg" : "djpeg -scale 1/" + std::to_string(k);
        const auto ours = [&, k, s]() {
            OvkZTccb* b = nullptr;
            const double t = DecodeToBuffer(base, section, k, &b);
            CheckAgainstPpm(b, folder.File(ppm), k == 8 ? (w + 7) / 8 : w / k, k == 8 ? (h + 7) / 8 : h / k,
                            peer.c_str(), limits[s], meanLimits[s]);
            (void)section->DeleteTccb(b);
            return t;
        };
        const std::string title = "1/" + std::to_string(k) + " into an image buffer";
        if (k == 1) {
            const std::vector<bench::Comparison> c = bench::AlternateWithPeers(
                ours, {djpegRun("djpeg"), djpegRun("JSIMD_FORCENONE=1 djpeg")});
            bench::Report(title, "ours", "djpeg (SIMD)", c[0], 1.0);
            bench::Report(title, "ours", "djpeg (JSIMD_FORCENONE=1)", c[1], 0);
            printf("  ours %.1f MP/s\n", mp / c[0].ours.Median());
        } else {
            // 1/8 no slower than djpeg; 1/2 and 1/4 shown beside theirs.
            const bench::Comparison c = bench::Alternate(ours, djpegRun(peer));
            bench::Report(title, "ours", peer, c, k == 8 ? 1.0 : 0);
        }
    }
    // Into a new DIB each time (its pages are first touched by the decode),
    // and into one DIB kept from run to run; each run's DIB must hold the
    // picture's size.
    OvkZDIB kept;
    (void)DecodeToDib(base, 1, &kept);
    const auto intoDib = [&](bool fresh) {
        return [&, fresh]() {
            OvkZDIB made;
            OvkZDIB* dib = fresh ? &made : &kept;
            const double t = DecodeToDib(base, 1, dib);
            int left, top, right, bottom;
            dib->GetBorder(&left, &top, &right, &bottom);
            if (dib->GetWidth() - right != w || dib->GetAbsHeight() != h)
                Fail("the DIB's size");
            return t;
        };
    };
    bench::Report("1/1 into a kept DIB", "ours", "djpeg (SIMD)", bench::Alternate(intoDib(false), djpegRun("djpeg")),
                  0);
    bench::Report("1/1 into a new DIB", "ours", "djpeg (SIMD)", bench::Alternate(intoDib(true), djpegRun("djpeg")), 0);

    // 3: the folder. Eight pictures of 12 to 24 megapixels, each linked
    // under count / 8 names.
    const int kDistinct = 8;
    std::string make = "cd '" + unixFolder + "' && mkdir -p folder thumbs && ";
    std::vector<std::string> files;
    double folderMp = 0;
    for (int i = 0; i < kDistinct; ++i) {
        const int32_t fw = 4000 + 2000 * i / (kDistinct - 1);
        const int32_t fh = fw * 2 / 3;
        if (!WritePpm(folder.File("p" + std::to_string(i) + ".ppm"), fw, fh, MakePhoto(fw, fh)))
            Fail("ppm");
        make += "cjpeg -quality 90 -outfile folder/f" + std::to_string(i) + "_0.jpg p" + std::to_string(i) +
                ".ppm && rm p" + std::to_string(i) + ".ppm && ";
        for (int k = i; k < count; k += kDistinct) {
            if (k != i)
                make += "ln folder/f" + std::to_string(i) + "_0.jpg folder/f" + std::to_string(i) + "_" +
                        std::to_string(k) + ".jpg && ";
            files.push_back(
                folder.File("folder\\f" + std::to_string(i) + "_" + std::to_string(k == i ? 0 : k) + ".jpg"));
            folderMp += static_cast<double>(fw) * fh / 1e6;
        }
    }
    make += "true";
    if (bench::RunCommand(make, &output) != 0)
        Fail(("folder: " + output).c_str());
    // Where one thread's pass spends its time.
    Stages stages;
    const double stagedStart = Now();
    for (const std::string& f : files)
        if (!Thumbnail(f, &stages))
            Fail("thumbnail");
    const double staged = Now() - stagedStart;
    printf("one thread's pass %.3f s: open %.3f, 1/8 decode %.3f, scaling %.3f, rest %.3f\n", staged, stages.open,
           stages.decode, stages.scale, staged - stages.open - stages.decode - stages.scale);
    // Ours (one thread, then a worker per core) and the peers alternately:
    // vipsthumbnail into an emptied folder, its thumbnail count checked
    // after each run, and djpeg -scale 1/8 on every file.
    const std::string n = std::to_string(cores);
    // vipsthumbnail's -o names the thumbs folder by its full path: given
    // ../thumbs it wrote no file there.
    const std::string into = "'" + unixFolder + "/thumbs/%s.jpg'";
    const auto vips = [&](int workers) {
        return [&, workers]() {
            std::string out;
            if (bench::RunCommand("cd '" + unixFolder + "' && rm -rf thumbs && mkdir thumbs", &out) != 0)
                Fail("thumbs folder");
            const double t = bench::TimeCommand(
                "cd '" + unixFolder + "/folder' && " +
                    (workers == 1
                         ? "VIPS_CONCURRENCY=1 vipsthumbnail -s 160 -o " + into + " *.jpg"
                         : "ls *.jpg | VIPS_CONCURRENCY=1 xargs -P " + n + " -n 8 vipsthumbnail -s 160 -o " + into),
                1);
            if (bench::RunCommand("ls '" + unixFolder + "/thumbs' | wc -l", &out) != 0 || atoi(out.c_str()) != count)
                Fail(("vipsthumbnail made " + out + " thumbnails").c_str());
            return t;
        };
    };
    const auto djpegs = [&](int workers) {
        return [&, workers]() {
            return bench::TimeCommand(
                "cd '" + unixFolder + "/folder' && " +
                    (workers == 1 ? std::string("for f in *.jpg; do djpeg -scale 1/8 -outfile "
                                                "/dev/null $f || exit 1; done")
                                  : "ls *.jpg | xargs -P " + n + " -I{} djpeg -scale 1/8 -outfile /dev/null {}"),
                1);
        };
    };
    for (int workers : {1, cores}) {
        const std::vector<bench::Comparison> c = bench::AlternateWithPeers(
            [&files, workers]() { return Thumbnails(files, workers); }, {vips(workers), djpegs(workers)});
        const std::string title = "folder of " + std::to_string(count) + " thumbnails, " +
                                  (workers == 1 ? std::string("one thread") : n + " workers");
        bench::Report(title, "ours", "vipsthumbnail -s 160", c[0], 1.0);
        bench::Report(title, "ours", "djpeg -scale 1/8", c[1], 1.0);
        printf("  ours %.1f MP/s\n", folderMp / c[0].ours.Median());
    }
    return 0;
}
