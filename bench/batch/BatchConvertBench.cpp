// The batch run over N camera JPEGs of 12 megapixels (200 by default; the
// first argument gives another count): every picture read, resized to a
// long side of 1,600 and saved as JPEG at quality 95 into a folder of its
// own, beside `mogrify -resize 1600x1600 -quality 95` on the same files
// with all cores (its OpenMP threads, or `xargs -P` over single files,
// whichever is faster). The outputs are checked before the times count.
// The run works on one thread; the time printed is what a worker pool
// would be measured against.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The application object the writer asks for its temporary folder.
class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
    int GetCommonFolderPath(int kind, CString& path) override
    {
        char folder[MAX_PATH] = "";
        if (kind != 6 || GetTempPathA(sizeof(folder), folder) == 0)
            return 0;
        path = folder;
        return 1;
    }
};

BenchApp g_app;

std::string Host(const std::string& command)
{
    std::string output;
    if (corvane_test::RunHostCommand(command, &output) != 0)
        bench::Fail(command.c_str());
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    if (count < 1) {
        fprintf(stderr, "usage: bench_BatchConvertBench [files]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    bench::MakeCameraPictures(folder.Path(), count, 8, false);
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

    const std::string ours = folder.File("ours");
    CreateDirectoryA(ours.c_str(), nullptr);
    CStringArray sources;
    for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "photos\\IMG_%d.JPG", i);
        sources.Add(folder.File(name).c_str());
    }
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = (ours + "\\").c_str();
    settings.m_nFormat = 1;       // JPEG without a comment
    settings.m_nCompression = 1;  // quality 95
    CBCT_BatchEngineIO io(&edit);
    CBCT_BatchJob job(&io);
    job.m_fnMessage = [](UINT text, const CString&) {
        fprintf(stderr, "message %u\n", text);
        bench::Fail("the run reported a failure");
    };
    const double start = Now();
    job.Run(sources, settings);
    const double seconds = Now() - start;
    if (job.Outputs().GetSize() != count)
        bench::Fail("not every picture was saved");
    const std::string first = corvane_test::UnixPath(std::string(static_cast<const char*>(job.Outputs()[0])));
    if (Host("identify -format '%m %w %h %Q' '" + first + "'") != "JPEG 1600 1200 95")
        bench::Fail("the output is not a 1600 x 1200 JPEG of quality 95");

    // mogrify on all cores, two ways; the faster counts.
    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out1 = corvane_test::UnixPath(folder.File("mogrify1"));
    const std::string out2 = corvane_test::UnixPath(folder.File("mogrify2"));
    Host("mkdir -p '" + out1 + "' '" + out2 + "'");
    const double openmp = bench::TimeCommand("mogrify -path '" + out1 + "' -resize 1600x1600 -quality 95 '" + photos +
                                             "'/*.JPG");
    const double xargs = bench::TimeCommand("cd '" + photos + "' && ls *.JPG | xargs -P $(nproc) -n 1 mogrify -path '" +
                                            out2 + "' -resize 1600x1600 -quality 95");
    if (openmp < 0 || xargs < 0)
        bench::Fail("mogrify");
    if (Host("identify -format '%w %h' '" + out1 + "/IMG_0.JPG'") != "1600 1200")
        bench::Fail("mogrify's output");
    const double tool = std::min(openmp, xargs);
    (void)OvkETalvorn_Shutdown();
    printf("batch conversion, %d pictures of 4000 x 3000 to a long side of 1600 at quality 95: ours (one thread) "
           "%.3f s (%.1f files/s), mogrify on all cores %.3f s (OpenMP %.3f s, xargs -P %.3f s), ratio %.2f "
           "(goal below 1)\n",
           count, seconds, count / seconds, tool, openmp, xargs, seconds / tool);
    return 0;
}
