/*
 * Prepares what picture benchmarks work on: a folder of generated JPEGs, a started image host with
 * its default accesses, and shell command lines and their output. The pictures are made by one
 * shell script sent through RunCommand, so it runs from the peer helper while one lives. Failures
 * in making pictures, running a command or starting the host end the benchmark through Fail.
 */
#include "PictureBenchSupport.h"

#include <stdio.h>

#include <algorithm>

#include "BenchSupport.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbHost.h"
#include "TestSupport.h"

namespace bench {

std::string OnEveryCore(const std::string& listing, const std::string& tool, int count)
{
    // The share is worked out in the shell, where the core count is known, and rounded up: 10
    // files on 4 cores give (10 + 3) / 4 = 3, so the processes get 3, 3, 3 and 1.
    return "n=$(nproc); " + listing + " | xargs -P $n -n $(( (" + std::to_string(count) + " + n - 1) / n )) " + tool;
}

void MakeCameraPictures(const std::string& folder, int count, int distinct, bool exifThumbnail)
{
    MakeCameraPictures(folder, count, distinct, exifThumbnail, 4000, 3000);
}

void MakeCameraPictures(const std::string& folder, int count, int distinct, bool exifThumbnail, int width, int height)
{
    // 4000 x 3000 is drawn at 400 x 300 and then enlarged; max keeps a tiny size from becoming 0.
    const std::string plasma = std::to_string(std::max(width / 10, 1)) + "x" + std::to_string(std::max(height / 10, 1));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string thumbnail = exifThumbnail ? " && convert base$k.jpg -resize 160x120! -quality 85 t$k.jpg && "
                                                  "exiftool -q -overwrite_original -Make=Corvane "
                                                  "\"-ThumbnailImage<=t$k.jpg\" base$k.jpg"
                                                : "";
    // CORVANE_BENCH_KEEP (a Linux folder): the distinct pictures are made
    // there once, by kind and size, and linked from there in later runs
    // (making them takes minutes on a busy machine).
    char keep[512] = "";
    std::string bases = corvane_test::UnixPath(folder);
    std::string makeBases = "true";
    // The seed depends only on k, so the pictures differ from each other but later runs ask for
    // the same ones. The exit is needed because a loop's status is that of its last round alone.
    const std::string loop = "for k in $(seq 0 " + std::to_string(distinct - 1) + "); do convert -size " + plasma +
                             " -seed $((101+k)) plasma:fractal -resize " + size +
                             "! "
                             "-sampling-factor 2x2 -quality 90 base$k.jpg" +
                             thumbnail + " || exit 1; done";
    if (GetEnvironmentVariableA("CORVANE_BENCH_KEEP", keep, sizeof keep) > 0 && keep[0] == '/') {
        bases = std::string(keep) + "/" + (exifThumbnail ? "exif-" : "plain-") + size + "-" + std::to_string(distinct);
        // The marker is touched last, so a run broken off midway leaves none and the next one
        // makes the pictures again.
        makeBases = "if [ ! -f '" + bases + "/made' ]; then mkdir -p '" + bases + "' && cd '" + bases + "' && " + loop +
                    " && touch made; fi";
    } else {
        makeBases = "cd '" + bases + "' && " + loop;
    }
    // The parentheses keep the first part's cd and exit in a subshell. With 3 distinct pictures
    // IMG_4 links to base1. Hard links need both folders on one file system, and ln fails on a
    // name that already exists.
    const std::string make = "(" + makeBases + ") && cd '" + corvane_test::UnixPath(folder) +
                             "' && mkdir -p photos && for i in $(seq 0 " + std::to_string(count - 1) + "); do ln '" +
                             bases + "'/base$((i % " + std::to_string(distinct) +
                             ")).jpg photos/IMG_$i.JPG || exit 1; done";
    printf("making %d pictures of %d distinct ones...\n", count, distinct);
    fflush(stdout);
    if (bench::RunCommand(make, nullptr, 1800000) != 0)
        Fail("making the pictures");
}

int TempFolderApp::GetCommonFolderPath(int kind, CString& path)
{
    char folder[MAX_PATH] = "";
    // Other kinds, or a failing GetTempPathA, answer 0 and leave path as it was.
    if (kind != 6 || GetTempPathA(sizeof(folder), folder) == 0)
        return 0;
    path = folder;
    return 1;
}

std::string HostOutput(const std::string& command)
{
    std::string output;
    if (bench::RunCommand(command, &output, 1800000) != 0)
        Fail(command.c_str());
    // Takes off every line end at the tail, so blank last lines go too.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

PictureHost::PictureHost(const std::string& swapFolder)
{
    if (OvkXTccbHost::Init(256 << 20, 256u << 20, 0, swapFolder.c_str(), 0, true, 1u << 30) != 0)
        Fail("image host");
    // Reached only with a started host, since Fail does not return.
    OvkNSetDefaultAccesses(&readers, &writers, &devices);
}

}  // namespace bench
