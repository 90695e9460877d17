// The grid's decoding threads: the making step run on several threads at
// once over one worker gives, picture for picture, what one thread gives; a
// folder's thumbnails made by a grid with several decoders equal those made
// by one with none (states, pixels, read values, the order the worker
// reports them in and the cache files' bytes); a grid closed or moved to
// another folder part-way through leaves no thread behind.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkNFileData.h"
#include "OvkNThumbnailCache.h"
#include "OvkNThread.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace decoders_test {

std::vector<uint32_t> PixelsOf(OvkZTccb* image)
{
    std::vector<uint32_t> pixels;
    if (image == nullptr)
        return pixels;
    const OvkZRect r = image->GetRect();
    pixels.resize(size_t(r.Width()) * size_t(r.Height()));
    if (!pixels.empty()) {
        EXPECT_EQ(image->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), pixels.data(),
                                  OvkZArraySize(r.Width(), r.Height())),
                  0);
    }
    return pixels;
}

// Pictures of every route a listed picture can take: plain, turned by its
// Exif values, with a stored thumbnail, progressive, thin, tiny, grey, a
// camera-sized one, one cut short, a file that only claims to be a JPEG,
// and a BMP.
bool MakePictures(const std::string& folder)
{
    const std::string make =
        "cd '" + corvane_test::UnixPath(folder) +
        "' && convert -size 640x480 gradient:red-blue -fill yellow -draw 'circle 320,240 320,120' -quality 90 "
        "plain.jpg"
        " && cp plain.jpg exif.jpg && exiftool -q -overwrite_original -n -Orientation=6"
        " -DateTimeOriginal='2022:05:06 07:08:09' -Model=Testcam exif.jpg"
        " && convert -size 160x120 xc:green -fill white -draw 'rectangle 10,10 80,60' t.jpg"
        " && cp exif.jpg thumb.jpg && exiftool -q -overwrite_original '-ThumbnailImage<=t.jpg' thumb.jpg && rm t.jpg"
        " && convert plain.jpg -interlace Plane -sampling-factor 2x1 prog.jpg"
        " && convert -size 30x900 gradient:white-black thin.jpg"
        " && convert -size 3x2 xc:orange tiny.jpg"
        " && convert -size 200x150 xc:gray -colorspace Gray grey.jpg"
        " && convert -size 400x300 -seed 7 plasma:fractal -resize 1600x1200! -sampling-factor 2x2 -quality 90"
        " camera.jpg"
        " && head -c 30000 prog.jpg > cut.jpg && printf 'not a picture' > fake.jpg";
    if (corvane_test::RunHostCommand(make) != 0)
        return false;
    return thumb_test::WriteBmp(folder + "\\bitmap.bmp", 90, 70, 0x3060C0);
}

const char* const kNames[] = {"plain.jpg", "exif.jpg",   "thumb.jpg", "prog.jpg", "thin.jpg",  "tiny.jpg",
                              "grey.jpg",  "camera.jpg", "cut.jpg",   "fake.jpg", "bitmap.bmp"};

bool ToolsMissing()
{
    return !corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool");
}

// What the making step gave for one job.
struct Made {
    bool failed = false, storable = false, pictureKnown = false;
    int from = 0, level = 0;
    RECT thumbRect = {0, 0, 0, 0}, picture = {0, 0, 0, 0};
    std::vector<uint32_t> pixels;
    bool valuesRead = false;
    int orientation = 0, width = 0, height = 0;
    CString shootDate;
};

bool operator==(const Made& a, const Made& b)
{
    return a.failed == b.failed && a.storable == b.storable && a.pictureKnown == b.pictureKnown && a.from == b.from &&
           a.level == b.level && EqualRect(&a.thumbRect, &b.thumbRect) && EqualRect(&a.picture, &b.picture) &&
           a.pixels == b.pixels && a.valuesRead == b.valuesRead && a.orientation == b.orientation &&
           a.width == b.width && a.height == b.height && a.shootDate == b.shootDate;
}

Made MakeOne(thumb_test::ProducingWorker& worker, const std::string& path, int size)
{
    thumb_test::ProducingWorker::Job job;
    job.path = path.c_str();
    job.isImage = 1;
    job.target = RECT{0, 0, 160, 160};
    job.own[0] = CBCT_ThumbLoadThread::kOrientationUnread;
    job.own[2] = size;
    thumb_test::ProducingWorker::Result result;
    worker.Make(job, &result);
    Made made;
    made.failed = result.failed;
    made.storable = result.storable;
    made.pictureKnown = result.pictureKnown;
    made.from = result.from;
    made.level = result.level;
    made.thumbRect = result.thumbRect;
    made.picture = result.picture;
    made.pixels = PixelsOf(result.image);
    (void)OvkZTccbHolder(result.image).Free();
    CBCT_FileData values;
    made.valuesRead = worker.TakeExifValues(job.path, &values) != FALSE;
    made.orientation = values.m_nOrientation;
    made.width = values.m_nWidth;
    made.height = values.m_nHeight;
    made.shootDate = values.m_strShootDate;
    return made;
}

class DecoderThreads : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        TestApp().GetOptionData().m_nDisplayFileType = 1023;
        TestApp().SetRawDisp(0);
    }
};

// The making step of one worker called by four threads at once, each over
// its own copy of the pictures (the read values are kept by path), at the
// small and the large sizes and with JPEGs read once or apart: every result
// equals, byte for byte, what one thread alone made of the same picture.
TEST_F(DecoderThreads, MakingOnSeveralThreadsGivesWhatOneThreadGives)
{
    if (ToolsMissing())
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    const int kThreads = 4;
    std::vector<std::string> copies;
    for (int t = 0; t < kThreads; ++t) {
        copies.push_back(folder.File("t" + std::to_string(t)));
        ASSERT_TRUE(CreateDirectoryA(copies.back().c_str(), nullptr));
        ASSERT_TRUE(MakePictures(copies.back()));
    }
    thumb_test::EmptyCache cache;
    for (int oneRead : {1, 0}) {
        SCOPED_TRACE(oneRead != 0 ? "read once" : "read apart");
        thumb_test::ProducingWorker worker;
        worker.SetSource(&cache);
        worker.SetJob(copies[0].c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
        worker.m_bOneRead = oneRead;
        struct Task {
            std::string name;
            int size;
        };
        std::vector<Task> tasks;
        for (const char* name : kNames)
            for (int size : {0, 3})
                tasks.push_back(Task{name, size});
        std::vector<Made> alone;
        for (const Task& task : tasks)
            alone.push_back(MakeOne(worker, copies[0] + "\\" + task.name, task.size));
        // Each thread starts at another task, so that different pictures
        // and routes overlap.
        std::vector<std::vector<Made>> together(kThreads, std::vector<Made>(tasks.size()));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (size_t k = 0; k < tasks.size(); ++k) {
                    const size_t i = (k + size_t(t) * 5) % tasks.size();
                    together[t][i] = MakeOne(worker, copies[t] + "\\" + tasks[i].name, tasks[i].size);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        worker.Stop();
        for (size_t i = 0; i < tasks.size(); ++i) {
            SCOPED_TRACE(tasks[i].name + " size " + std::to_string(tasks[i].size));
            for (int t = 0; t < kThreads; ++t)
                EXPECT_TRUE(together[t][i] == alone[i]) << "thread " << t;
        }
        // The pictures that can be made were made.
        EXPECT_FALSE(alone[0].failed);
        EXPECT_FALSE(alone[0].pixels.empty());
    }
}

// What a grid made of a folder: per item (in list order) its state, the
// picture and rectangles of its thumbnail and its read values, the order
// the worker reported the items in, and the cache folder's files.
struct GridOutcome {
    std::vector<std::string> items;
    std::vector<std::string> reported;
    std::map<std::string, std::vector<uint8_t>> cache;
};

std::vector<std::pair<WPARAM, LPARAM>>* g_reports = nullptr;
WNDPROC g_gridProc = nullptr;
OvkNThumbThread* g_worker = nullptr;

LRESULT CALLBACK ReportingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == OvkNGetNotifyMessage() && g_reports != nullptr && (wParam == 1 || wParam == 2))
        g_reports->push_back({wParam, lParam});
    if (message == OvkNGetNotifyMessage() && g_reports != nullptr && g_worker != nullptr &&
        wParam == kOvkNNotifyThumbBatch) {
        // The reports the worker gathered, in their order, each handed to
        // the grid as a report of its own (and so kept above).
        std::vector<OvkNThumbThread::ThumbReport> one;
        for (;;) {
            one.clear();
            (void)g_worker->TakeReports(&one, 1);
            if (one.empty())
                return 0;
            (void)ReportingProc(hwnd, message, WPARAM(one[0].code), reinterpret_cast<LPARAM>(one[0].record));
        }
    }
    return CallWindowProcA(g_gridProc, hwnd, message, wParam, lParam);
}

std::string Describe(OvkNFileData* record)
{
    std::string text = std::string(record->m_strName) + " state " + std::to_string(record->m_nState);
    const RECT& t = record->m_rcThumbnail;
    const RECT& p = record->m_rcImage;
    char rects[160];
    snprintf(rects, sizeof rects, " thumb %ld %ld %ld %ld picture %ld %ld %ld %ld source %d", t.left, t.top, t.right,
             t.bottom, p.left, p.top, p.right, p.bottom, record->m_nSourceKind);
    text += rects;
    if (const CBCT_FileData* values = dynamic_cast<const CBCT_FileData*>(record->m_pAttached))
        text += " values " + std::to_string(values->m_nOrientation) + " " + std::to_string(values->m_nWidth) + "x" +
                std::to_string(values->m_nHeight) + " " + std::string(values->m_strShootDate);
    if (record->m_pThumbnail != nullptr) {
        const OvkZRect r = record->m_pThumbnail->GetRect();
        const std::vector<uint32_t> pixels = PixelsOf(record->m_pThumbnail);
        uint64_t sum = 1469598103934665603ull;
        for (uint32_t v : pixels)
            sum = (sum ^ v) * 1099511628211ull;
        text += " image " + std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + " " + std::to_string(sum);
    }
    return text;
}

std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::string& root, const std::string& prefix = "")
{
    std::map<std::string, std::vector<uint8_t>> files;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const auto inner = FilesUnder(root + "\\" + name, prefix + name + "\\");
            files.insert(inner.begin(), inner.end());
        } else {
            EXPECT_TRUE(corvane_test::ReadWholeFile(root + "\\" + name, &files[prefix + name]));
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return files;
}

// A small grid (a few cells on show, the rest made after them) over the
// folder with the given decoders, into a thumbnail cache of its own, until
// every thumbnail is made.
GridOutcome MakeGrid(const std::string& pictures, const std::string& cache, int decoders)
{
    GridOutcome out;
    OvkXThumbnailServer::Start(cache.c_str(), 10000);
    std::vector<std::pair<WPARAM, LPARAM>> reports;
    {
        GridInWindow w(330, 220, 0);
        w.grid.GetThumbThread()->SetDecoderCount(decoders);
        EXPECT_EQ(w.grid.GetThumbThread()->GetDecoderCount(), decoders);
        g_reports = &reports;
        g_worker = w.grid.GetThumbThread();
        g_gridProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(w.grid.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReportingProc)));
        w.grid.SetFolderInfo(pictures.c_str(), 0);
        const int count = w.grid.GetFileCount();
        EXPECT_GT(count, 10);
        EXPECT_TRUE(corvane_test::PumpUntil(
            [&] { return w.grid.GetFinishedThumbnails() >= count && w.grid.GetThumbThread()->WaitIdle(FALSE); },
            120000));
        w.grid.LockList();
        for (int i = 0; i < w.grid.GetFileCount(); ++i)
            out.items.push_back(Describe(w.grid.GetFileData(i)));
        for (const auto& r : reports) {
            OvkNFileData* record = reinterpret_cast<OvkNFileData*>(r.second);
            out.reported.push_back(std::to_string(r.first) + " " + std::string(record->m_strName));
        }
        w.grid.UnlockList();
        SetWindowLongPtrA(w.grid.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_gridProc));
        g_reports = nullptr;
        g_worker = nullptr;
    }
    out.cache = FilesUnder(cache);
    return out;
}

// A folder's thumbnails made with three decoders and with none: the same
// items in the same states with the same pictures and values, reported in
// the same order (the cells on show first), and the same cache files.
TEST_F(DecoderThreads, SeveralDecodersMakeWhatTheWorkerAloneMakes)
{
    if (ToolsMissing())
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    const std::string pictures = folder.File("pictures");
    ASSERT_TRUE(CreateDirectoryA(pictures.c_str(), nullptr));
    ASSERT_TRUE(MakePictures(pictures));
    // More than the grid shows: copies named to sort among the others.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(pictures) +
                                           "' && for i in 1 2 3 4 5 6 7; do cp camera.jpg c$i.jpg; "
                                           "cp thumb.jpg s$i.jpg; done"),
              0);
    const GridOutcome alone = MakeGrid(pictures, folder.File("cache0"), 0);
    const GridOutcome several = MakeGrid(pictures, folder.File("cache3"), 3);
    EXPECT_EQ(alone.items.size(), several.items.size());
    for (size_t i = 0; i < std::min(alone.items.size(), several.items.size()); ++i)
        EXPECT_EQ(alone.items[i], several.items[i]);
    EXPECT_EQ(alone.reported, several.reported);
    EXPECT_EQ(alone.reported.size(), alone.items.size());
    ASSERT_EQ(alone.cache.size(), several.cache.size());
    EXPECT_GT(alone.cache.size(), size_t(8));
    for (auto a = alone.cache.begin(), b = several.cache.begin(); a != alone.cache.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_TRUE(a->second == b->second) << a->first;
    }
    // The outcomes are those of made thumbnails, not of failures alike.
    int made = 0;
    for (const std::string& item : alone.items)
        made += item.find(" state 1 ") != std::string::npos && item.find(" image ") != std::string::npos;
    EXPECT_GE(made, int(alone.items.size()) - 2);
}

int ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// Grids closed while their decoders are at work, and one moved to another
// folder part-way through (which it then shows whole): every time, once the
// grid is gone, so are its worker and decoders.
TEST_F(DecoderThreads, AGridClosedOrMovedPartWayEndsItsThreads)
{
    if (ToolsMissing())
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    const std::string many = folder.File("many"), few = folder.File("few");
    ASSERT_TRUE(CreateDirectoryA(many.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(few.c_str(), nullptr));
    ASSERT_TRUE(MakePictures(few));
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(many) +
                                           "' && convert -size 300x200 -seed 3 plasma:fractal -resize 2400x1800! "
                                           "-quality 90 a.jpg && for i in $(seq 1 40); do cp a.jpg p$i.jpg; done"),
              0);
    OvkXThumbnailServer::Start(folder.File("cache").c_str(), 10000);
    const auto pump = [](CBCT_ThumbnailWnd& grid, int finished) {
        return corvane_test::PumpUntil([&] { return grid.GetFinishedThumbnails() >= finished; }, 60000);
    };
    // Whatever the first grid starts for the program's life is there
    // before the count is taken.
    {
        GridInWindow w(330, 220, 0);
        w.grid.SetFolderInfo(few.c_str(), 0);
        EXPECT_TRUE(pump(w.grid, w.grid.GetFileCount()));
    }
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        {
            GridInWindow w(330, 220, 0);
            ASSERT_GE(w.grid.GetThumbThread()->GetDecoderCount(), 1);
            w.grid.SetFolderInfo(many.c_str(), 0);
            ASSERT_EQ(w.grid.GetFileCount(), 41);
            // Closed at once, after some thumbnails, or moved elsewhere.
            if (round > 0) {
                EXPECT_TRUE(pump(w.grid, 3 * round));
            }
            EXPECT_LT(w.grid.GetFinishedThumbnails(), 41);
            if (round == 3) {
                w.grid.SetFolderInfo(few.c_str(), 0);
                const int count = w.grid.GetFileCount();
                ASSERT_EQ(count, int(sizeof kNames / sizeof kNames[0]));
                EXPECT_TRUE(corvane_test::PumpUntil(
                    [&] {
                        if (!w.grid.GetThumbThread()->WaitIdle(FALSE))
                            return false;
                        w.grid.LockList();
                        int done = 0;
                        for (int i = 0; i < count; ++i) {
                            const int state = w.grid.GetFileData(i)->m_nState;
                            done += state == kOvkNStateDone || state == kOvkNStateFailed;
                        }
                        w.grid.UnlockList();
                        return done == count;
                    },
                    60000));
            }
        }
        EXPECT_TRUE(corvane_test::PumpUntil([&] { return ThreadsOfThisProcess() <= before; }, 10000))
            << ThreadsOfThisProcess() << " threads, " << before << " before";
    }
}

}  // namespace decoders_test
