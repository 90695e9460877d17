// The batch run over N camera JPEGs of 6 megapixels (200 by default; the
// first argument gives another count): every picture read, resized to a
// long side of 1,600 and saved as JPEG at quality 95 into a folder of its
// own, beside `mogrify -resize 1600x1600 -quality 95` on the same files
// with all cores (its OpenMP threads, or `xargs -P` over single files,
// whichever is faster), and `vipsthumbnail -s 1600` at the same quality on
// all cores. The outputs are checked before the times count; ours runs
// before and after the tools, the better run counting.
// The run reads, filters and writes on workers, one per core; a one-thread
// run over the first pictures must give the same files byte for byte, and
// gives the speed-up. Prints the times, the ratio and the cores used (the
// process's processor time over the wall time).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "CBCT_ApplicationApp.h"
#include "CBCT_BatchEngineIO.h"
#include "CBCT_BatchJob.h"
#include "CBCT_EditData.h"
#include "OvkEStartup.h"

#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {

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

// One run over the sources into folder with the given workers; fails the
// benchmark on any message or a missing output. Answers the seconds.
double Run(CBCT_EditData* edit, const CStringArray& sources, const std::string& folder, int threads,
           CStringArray* outputs, double* processor)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = (folder + "\\").c_str();
    settings.m_nFormat = 1;       // JPEG without a comment
    settings.m_nCompression = 1;  // quality 95
    CBCT_BatchEngineIO io(edit);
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

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    if (count < 1) {
        fprintf(stderr, "usage: bench_BatchConvertBench [files]\n");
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
    CStringArray outputs;
    double processor = 0;
    double seconds = Run(&edit, sources, folder.File("ours"), 0, &outputs, &processor);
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

    // mogrify on all cores, two ways; the faster counts.
    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out1 = corvane_test::UnixPath(folder.File("mogrify1"));
    const std::string out2 = corvane_test::UnixPath(folder.File("mogrify2"));
    HostOutput("mkdir -p '" + out1 + "' '" + out2 + "'");
    const double openmp = bench::TimeCommand("mogrify -path '" + out1 + "' -resize 1600x1600 -quality 95 '" + photos +
                                             "'/*.JPG");
    const double xargs = bench::TimeCommand("cd '" + photos + "' && ls *.JPG | xargs -P $(nproc) -n 1 mogrify -path '" +
                                            out2 + "' -resize 1600x1600 -quality 95");
    if (openmp < 0 || xargs < 0)
        bench::Fail("mogrify");
    if (HostOutput("identify -format '%w' '" + out1 + "/IMG_0.JPG'") != "1600")
        bench::Fail("mogrify's output");
    const double tool = std::min(openmp, xargs);

    // vipsthumbnail on all cores, two ways (its own threads over the whole
    // folder, or `xargs -P` over single files); the faster counts.
    const std::string out3 = corvane_test::UnixPath(folder.File("vips1"));
    const std::string out4 = corvane_test::UnixPath(folder.File("vips2"));
    HostOutput("mkdir -p '" + out3 + "' '" + out4 + "'");
    const double vipsOne = bench::TimeCommand("vipsthumbnail -s 1600 -o '" + out3 + "/%s.jpg[Q=95]' '" + photos +
                                              "'/*.JPG");
    const double vipsXargs = bench::TimeCommand("cd '" + photos + "' && ls *.JPG | xargs -P $(nproc) -n 1 "
                                                 "vipsthumbnail -s 1600 -o '" + out4 + "/%s.jpg[Q=95]'");
    if (vipsOne < 0 || vipsXargs < 0)
        bench::Fail("vipsthumbnail");
    if (HostOutput("identify -format '%w' '" + out3 + "/IMG_0.jpg'") != "1600")
        bench::Fail("vipsthumbnail's output");
    const double vips = std::min(vipsOne, vipsXargs);

    // Ours again after the tools, the best of the two runs counting (the
    // machine is shared: the rounds are interleaved).
    double again = 0;
    const double second = Run(&edit, sources, folder.File("ours2"), 0, &outputs, &again);
    if (second < seconds) {
        seconds = second;
        processor = again;
    }
    (void)OvkETalvorn_Shutdown();
    printf("batch conversion, %d pictures of 3000 x 2000 to a long side of 1600 at quality 95: ours (workers) "
           "%.3f s (%.1f files/s, %.1f cores busy), one thread %.2f files/s over %d, mogrify on all cores %.3f s "
           "(OpenMP %.3f s, xargs -P %.3f s), ratio %.2f (goal below 1); vipsthumbnail -s 1600 on all cores "
           "%.3f s (own threads %.3f s, xargs -P %.3f s), ratio %.2f (goal within 1.5)\n",
           count, seconds, count / seconds, processor / seconds, checked / one, checked, tool, openmp, xargs,
           seconds / tool, vips, vipsOne, vipsXargs, seconds / vips);
    return 0;
}
