// The search's name-and-date pass over 2,000 JPEG pictures in 200 folders
// (the folder walk with the name test, then the date filter reading each
// picture's Exif), beside two peers on the same tree and date range in the
// same run, alternately with ours: a find | exiv2 pipeline that prints
// DateTimeOriginal of every picture (goal: ratio ours / peer at most 2.0), and exiftool's own
// recursive condition. Prints the medians, the ratios, our two stages (the
// walk, the date filter), the search's own stages and the load. Every run's
// result is checked (every other picture lies in the range, and so do the
// peers' lines), so a fast wrong path fails. The dates are read as the
// search reads them by default, on two date workers fed by the walk; the
// search reading them on its own thread must give the same results, path
// for path, and is timed beside it. Then the search beside the bare Win32
// calls it cannot do without (the walk, and each picture opened, read and
// closed), in turn on one thread and with the walk handing the pictures to
// two readers as it hands them to the date workers: the floor of the
// search's reading. Last the search as the dialog runs it, with the wait
// message up, beside the same search without a window. The peers are run
// by a helper process (bench::PeerHelper), so no run of ours comes after a
// process started from its own.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgAppSearch.h"
#include "CDlgBCTMessage.h"
#include "DialogsRes.h"
#include "TestSupport.h"

namespace {
namespace search_bench {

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
    // dateThreads below 0 keeps the search's default.
    void SetCriteria(const char* pattern, SYSTEMTIME from, SYSTEMTIME to, int dateThreads)
    {
        if (dateThreads >= 0)
            m_nDateThreads = dateThreads;
        m_bByName = TRUE;
        m_strPattern = pattern;
        m_bByDate = TRUE;
        m_dateFrom = from;
        m_dateTo = to;
    }
    // The wait message up, as OnOK shows it (owned by no window).
    bool ShowWait()
    {
        m_pMessageDlg = new CDlgBCTMessage(nullptr);
        m_pMessageDlg->InitDlg(nullptr, "search");
        if (!m_pMessageDlg->Create(IDD_BCT_MESSAGE, nullptr)) {
            delete m_pMessageDlg;
            m_pMessageDlg = nullptr;
            return false;
        }
        m_pMessageDlg->ShowWindow(SW_SHOW);
        PumpMessages();
        return true;
    }
    void HideWait()
    {
        if (m_pMessageDlg != nullptr)
            m_pMessageDlg->DestroyWindow();
        m_pMessageDlg = nullptr;
    }
};

// The Win32 calls no search of the tree can do without: the walk of every
// folder (under Wine five server calls a folder), calling picture with each
// file's path as it is found.
void WalkPictures(const std::string& folder, const std::function<void(const std::string&)>& picture)
{
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            WalkPictures(path, picture);
        else
            picture(path);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
}

// And each picture opened, its first 16 KB read and closed (three server
// calls); whether anything was read.
bool ReadPicture(const std::string& path, std::vector<uint8_t>* buffer)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    const bool read = ::ReadFile(file, buffer->data(), static_cast<DWORD>(buffer->size()), &got, nullptr) && got > 0;
    ::CloseHandle(file);
    return read;
}

// Those calls alone, in turn on this thread; the number of pictures read.
int BareCalls(const std::string& root, std::vector<uint8_t>* buffer)
{
    int read = 0;
    WalkPictures(root, [&](const std::string& path) { read += ReadPicture(path, buffer) ? 1 : 0; });
    return read;
}

// The same calls at the search's own concurrency: the walk on this thread
// hands each picture's path on at once to readers that read it (they look
// for new paths without sleeping); the number of pictures read.
int BareCallsOnWorkers(const std::string& root, int readers)
{
    std::vector<std::string> paths;
    paths.reserve(kFolders * kPerFolder);
    SRWLOCK lock = SRWLOCK_INIT;  // guards the paths' vector
    std::atomic<size_t> found{0}, next{0};
    std::atomic<bool> walked{false};
    std::atomic<int> read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t)
        threads.emplace_back([&] {
            std::vector<uint8_t> buffer(16 * 1024);
            for (;;) {
                const size_t n = next.fetch_add(1);
                while (n >= found.load()) {
                    if (walked.load() && n >= found.load())
                        return;
                    SwitchToThread();
                }
                AcquireSRWLockShared(&lock);
                const std::string path = paths[n];
                ReleaseSRWLockShared(&lock);
                if (ReadPicture(path, &buffer))
                    read.fetch_add(1);
            }
        });
    WalkPictures(root, [&](const std::string& path) {
        AcquireSRWLockExclusive(&lock);
        paths.push_back(path);
        ReleaseSRWLockExclusive(&lock);
        found.fetch_add(1);
    });
    walked.store(true);
    for (std::thread& t : threads)
        t.join();
    return read.load();
}

SYSTEMTIME Day(int year, int month, int day)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(year), t.wMonth = static_cast<WORD>(month), t.wDay = static_cast<WORD>(day);
    return t;
}

}  // namespace search_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace search_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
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
    if (bench::RunCommand(make) != 0)
        bench::Fail("the picture tree could not be made (ImageMagick, exiftool)");

    // Our search once: the walk and the date filter timed apart, and the
    // search's own stages added up for each way of reading the dates (the
    // default on two workers, the search's own thread).
    double walkSeconds = 0, filterSeconds = 0;
    CDlgAppSearch::StageTimes stages[2];
    int stageRuns[2] = {0, 0};
    CStringArray lastPaths;
    bool withWait = false;
    const auto searchOn = [&](int dateThreads) {
        BenchSearch search;
        if (withWait && !search.ShowWait())
            bench::Fail("no wait dialog");
        search.SetCriteria("*.jpg", Day(2024, 5, 1), Day(2024, 5, 1), dateThreads);
        const int mode = dateThreads < 0 ? 0 : 1;
        if (!withWait) {  // the stages of the searches without a window
            search.m_pStageTimes = &stages[mode];
            ++stageRuns[mode];
        }
        CStringArray& paths = lastPaths;
        paths.RemoveAll();
        CArray<int, int> classes;
        const double start = bench::Now();
        search.FindFiles(root.c_str(), &paths);
        if (paths.GetSize() != kFolders * kPerFolder)
            bench::Fail("the walk found the wrong pictures");
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            classes.Add(128);
        const double walked = bench::Now();
        search.FilterDate(&paths, &classes);
        const double end = bench::Now();
        if (paths.GetSize() != kFolders * kPerFolder / 2 || classes.GetSize() != paths.GetSize())
            bench::Fail("the search found the wrong pictures");
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            if (paths[i].Find("IMG_") < 0 || (paths[i][paths[i].GetLength() - 5] - '0') % 2 != 0)
                bench::Fail("the search kept a picture of another day");
        search.HideWait();
        walkSeconds += walked - start;
        filterSeconds += end - walked;
        return end - start;
    };
    const auto search = [&]() { return searchOn(-1); };
    const auto oneThread = [&]() { return searchOn(1); };
    // A peer's run: its lines must name every picture of the day.
    // exiv2 names each file before its value when given several.
    // The peers are started by a helper process: a command started from this
    // process would make our next run pay a page fault for every page it
    // writes again (see BenchPeer.h).
    bench::PeerHelper helper;
    const std::string listed = corvane_test::UnixPath(temp.File("peer.txt"));
    const auto peer = [&listed, &helper](const std::string& command) {
        return [command, &listed, &helper]() {
            const double seconds = helper.Time("{ { " + command + "; } > '" + listed + "'; }");
            std::string lines;
            if (seconds < 0 || helper.Run("wc -l < '" + listed + "'", &lines) != 0 ||
                atoi(lines.c_str()) != kFolders * kPerFolder / 2)
                bench::Fail("the peer found the wrong pictures");
            return seconds;
        };
    };
    const std::string exiv2 = "find '" + unixRoot +
                              "' -iname '*.jpg' -exec exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv {} + "
                              "| awk '$(NF - 1) == \"2024:05:01\"'";
    const std::string exiftool =
        "exiftool -q -q -r -ext jpg -if '$DateTimeOriginal ge \"2024:05:01 00:00:00\" and $DateTimeOriginal le "
        "\"2024:05:01 23:59:59\"' -p '$FileName' '" +
        unixRoot + "'";
    (void)search();  // the folders and the files in the system's cache, as for the peers
    CStringArray workerPaths;
    workerPaths.Copy(lastPaths);
    (void)oneThread();
    for (INT_PTR i = 0; i < workerPaths.GetSize(); ++i)
        if (lastPaths[i] != workerPaths[i])
            bench::Fail("the search on workers differs from the one-thread search");
    walkSeconds = filterSeconds = 0;
    stages[0] = stages[1] = CDlgAppSearch::StageTimes();
    stageRuns[0] = stageRuns[1] = 0;
    const bench::Comparison withExiv2 = bench::Alternate(search, peer(exiv2));
    const int runs = static_cast<int>(withExiv2.ours.runs.size());
    bench::Report("search by name and date, " + std::to_string(kFolders * kPerFolder) + " pictures in " +
                      std::to_string(kFolders) + " folders",
                  "ours (walk + date filter)", "find | exiv2", withExiv2, 2.0);
    printf("  our stages, mean of %d runs: walk %.4f s, date filter %.4f s\n", runs, walkSeconds / runs,
           filterSeconds / runs);
    const bench::Comparison withExiftool = bench::Alternate(search, peer(exiftool));
    bench::Report("the same beside exiftool's own condition", "ours (walk + date filter)", "exiftool -r -if",
                  withExiftool, 2.0);
    const bench::Comparison withOneThread = bench::Alternate(search, oneThread);
    bench::Report("the dates read on two workers beside the search's own thread", "ours (workers)",
                  "ours (one thread)", withOneThread, 0);
    // How far the search is from the calls it cannot do without.
    std::vector<uint8_t> buffer(16 * 1024);
    const auto bare = [&root, &buffer]() {
        const double start = bench::Now();
        if (BareCalls(root, &buffer) != kFolders * kPerFolder)
            bench::Fail("the bare calls read the wrong pictures");
        return bench::Now() - start;
    };
    bench::Report("the search beside the bare walk and reads (open, read 16 KB, close)", "ours (workers)",
                  "bare calls", bench::Alternate(search, bare), 0);
    const auto bareOnTwo = [&root]() {
        const double start = bench::Now();
        if (BareCallsOnWorkers(root, 2) != kFolders * kPerFolder)
            bench::Fail("the bare calls on two readers read the wrong pictures");
        return bench::Now() - start;
    };
    bench::Report("the same bare calls, the walk handing each picture to two readers", "ours (workers)",
                  "bare calls on two readers", bench::Alternate(search, bareOnTwo), 0);
    // The search as the dialog runs it, with the wait message up (its
    // queue looked at while the search goes on).
    const auto withWaitMessage = [&]() {
        withWait = true;
        const double seconds = searchOn(-1);
        withWait = false;
        return seconds;
    };
    bench::Report("the search with the wait message up beside the search without it", "ours (wait message up)",
                  "ours (no window)", bench::Alternate(withWaitMessage, search), 0);
    const char* modes[2] = {"two workers", "one thread"};
    for (int m = 0; m < 2; ++m) {
        const CDlgAppSearch::StageTimes& t = stages[m];
        const double n = stageRuns[m] > 0 ? stageRuns[m] : 1;
        printf("  stages (%s), mean of %d runs: walk %.4f, names %.4f, paths %.4f, open %.4f, read %.4f, dates %.4f, "
               "results %.4f s\n",
               modes[m], stageRuns[m], t.walk / n, t.names / n, t.paths / n, t.open / n, t.read / n, t.dates / n,
               t.results / n);
    }
    return 0;
}
