// The search's name-and-date pass over 2,000 JPEG pictures in 200 folders
// (the folder walk with the name test, then the date filter reading each
// picture's Exif), beside two peers on the same tree and date range in the
// same run: exiftool's own recursive condition, and a find | exiv2 pipeline
// that prints DateTimeOriginal of every picture. Prints the times and the
// ratios; goal: within 3x the exiv2 pipeline. The result is checked first
// (every other picture lies in the range), so a fast wrong path fails.
#include <windows.h>
#include <stdio.h>

#include <string>

#include "BenchSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgAppSearch.h"
#include "TestSupport.h"

namespace {

const int kFolders = 200;
const int kPerFolder = 10;

class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
};
BenchApp g_app;

// The search with its criteria set as OnOK sets them.
class BenchSearch : public CDlgAppSearch {
public:
    void SetCriteria(const char* pattern, SYSTEMTIME from, SYSTEMTIME to)
    {
        m_bByName = TRUE;
        m_strPattern = pattern;
        m_bByDate = TRUE;
        m_dateFrom = from;
        m_dateTo = to;
    }
};

SYSTEMTIME Day(int year, int month, int day)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(year), t.wMonth = static_cast<WORD>(month), t.wDay = static_cast<WORD>(day);
    return t;
}

}  // namespace

int main()
{
    // The maker's modules (TalExifLib, TalGloss) are built beside the tests.
    SetDllDirectoryA(CORVANE_BINARY_DIR "\\tests");
    corvane_test::TempFolder temp;
    const std::string root = temp.File("tree");
    const std::string unixRoot = corvane_test::UnixPath(root);
    // Pictures of even numbers are shot on 2024-05-01, the others a year before.
    std::string make = "set -e; mkdir -p '" + unixRoot + "'; cd '" + unixRoot +
                       "'; convert -size 64x48 xc:gray base.jpg; "
                       "exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:01 10:00:00' base.jpg; "
                       "cp base.jpg old.jpg; exiftool -q -overwrite_original '-DateTimeOriginal=2023:05:01 10:00:00' "
                       "old.jpg; for f in $(seq 0 " +
                       std::to_string(kFolders - 1) + "); do mkdir d$f; for i in $(seq 0 " +
                       std::to_string(kPerFolder - 1) +
                       "); do if [ $((i % 2)) = 0 ]; then cp base.jpg d$f/IMG_$i.jpg; else cp old.jpg d$f/IMG_$i.jpg; "
                       "fi; done; done; rm base.jpg old.jpg";
    if (corvane_test::RunHostCommand(make) != 0)
        bench::Fail("the picture tree could not be made (ImageMagick, exiftool)");

    double best = 1e9;
    int found = 0;
    for (int run = 0; run < 5; ++run) {
        BenchSearch search;
        search.SetCriteria("*.jpg", Day(2024, 5, 1), Day(2024, 5, 1));
        CStringArray paths;
        CArray<int, int> classes;
        const double start = bench::Now();
        search.FindFiles(root.c_str(), &paths);
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            classes.Add(128);
        search.FilterDate(&paths, &classes);
        const double seconds = bench::Now() - start;
        found = static_cast<int>(paths.GetSize());
        if (seconds < best)
            best = seconds;
    }
    if (found != kFolders * kPerFolder / 2)
        bench::Fail("the search found the wrong pictures");

    const double exiftool = bench::TimeCommand(
        "exiftool -q -q -r -ext jpg -if '$DateTimeOriginal ge \"2024:05:01 00:00:00\" and $DateTimeOriginal le "
        "\"2024:05:01 23:59:59\"' -p '$FileName' '" +
        unixRoot + "' > /dev/null");
    const double exiv2 = bench::TimeCommand("find '" + unixRoot +
                                            "' -iname '*.jpg' -exec exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv {} + "
                                            "| awk '$1 == \"2024:05:01\"' > /dev/null");
    printf("search (name and date, %d pictures in %d folders): %.3f s, %d found\n", kFolders * kPerFolder, kFolders,
           best, found);
    if (exiftool > 0)
        printf("exiftool -r -if: %.3f s (ratio %.2f)\n", exiftool, best / exiftool);
    if (exiv2 > 0)
        printf("find | exiv2: %.3f s (ratio %.2f; goal 3)\n", exiv2, best / exiv2);
    return 0;
}
