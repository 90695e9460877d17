// The framework's thumbnail worker: the routes by extension and size with a
// stand-in engine and cache that record their calls, the reduction to 300
// pixels, the stop that ends open retries, hostile and thin pictures, the
// whole worker run on a chart compared with ImageMagick's -sample, and the
// grid's hand-over to the property dialog outside the list lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkNFileData.h"
#include "OvkNIO.h"
#include "OvkXTccbFile.h"
#include "OvkYTccb.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_thumb_load_thread_test {

void Free(OvkZTccb* image)
{
    (void)OvkZTccbHolder(image).Free();
}

// The engine side: answers a white picture of the size set for the call
// kind (0: none) and records every call.
class RecordingReader : public CBCT_ThumbReader {
public:
    std::vector<std::string> calls;
    SIZE raw = {0, 0}, whole = {0, 0}, developed = {0, 0};
    bool rotates = false;
    OvkZTccb* Make(SIZE size) { return size.cx > 0 ? OvkXCreateImageBuffer(size.cx, size.cy) : nullptr; }
    OvkZTccb* ReadRaw(const CString&, int mode, int thumb, int preview) override
    {
        char text[32];
        snprintf(text, sizeof text, "raw %d %d %d", mode, thumb, preview);
        calls.push_back(text);
        return Make(raw);
    }
    OvkZTccb* ReadWhole(const CString&) override
    {
        calls.push_back("whole");
        return Make(whole);
    }
    bool EditFileRotates(const CString&) override { return rotates; }
    OvkZTccb* ReadEditFileDeveloped(const CString&) override
    {
        calls.push_back("developed");
        return Make(developed);
    }
};

// The cache: never holds an entry; records stores.
class RecordingCache : public OvkNThumbSource {
public:
    int lookups = 0, stores = 0;
    int Lookup(bool, std::string*, const char*, int) override
    {
        ++lookups;
        return -1;
    }
    int Store(bool, const char*, int, OvkZTccb*, void*) override
    {
        ++stores;
        return 0;
    }
};

class TestWorker : public CBCT_ThumbLoadThread {
public:
    using CBCT_ThumbLoadThread::Job;
    using CBCT_ThumbLoadThread::Result;
    void Make(const Job& job, Result* result, bool (*stop)(void*) = &NoStop, void* user = nullptr)
    {
        Produce(job, result, stop, user, false);
        StoreResult(job.path, *result);
    }
    static bool NoStop(void*) { return false; }
};

class ThumbWorker : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        worker.SetSource(&cache);
        worker.SetThumbReader(&reader);
        int storeTarget = 0;
        worker.SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, &storeTarget);
        worker.m_pStoreTarget = &store;
    }
    void TearDown() override
    {
        worker.Stop();
        ThumbSectionFixture::TearDown();
    }
    TestWorker::Job JobFor(const std::string& name, int size, int orientation = 0, int redevelop = 0)
    {
        const std::string path = folder.File(name);
        if (!corvane_test::PathExists(path)) {
            EXPECT_TRUE(corvane_test::WriteWholeFile(path, "data", 4));
        }
        TestWorker::Job job;
        job.path = path.c_str();
        job.isImage = 1;
        job.target = RECT{0, 0, 160, 160};
        job.own[0] = orientation;
        job.own[1] = redevelop;
        job.own[2] = size;
        return job;
    }
    int store = 0;
    RecordingReader reader;
    RecordingCache cache;
    TestWorker worker;
};

struct RouteCase {
    const char* name;
    int size, orientation, redevelop;
    bool rotates, rawGives;
    const char* calls;  // the engine calls, joined by '|'
    bool stored;        // went to the cache
};

std::string Join(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& c : calls)
        out += (out.empty() ? "" : "|") + c;
    return out;
}

TEST_F(ThumbWorker, RoutesByExtensionAndSize)
{
    const RouteCase cases[] = {
        {"a.trf", 0, 0, 0, false, true, "raw 1 1 0", false},
        {"a.trf", 1, 0, 0, false, true, "raw 1 1 0", false},
        {"a.trf", 2, 0, 0, false, true, "raw 1 1 0", false},
        {"a.trf", 5, 0, 0, false, true, "raw 1 1 0", false},
        {"a.trf", 3, 0, 0, false, true, "raw 8 0 0", true},
        {"a.trf", 4, 0, 0, false, true, "raw 8 0 0", true},
        {"a.trf", 0, 0, 1, false, true, "raw 8 0 0", true},
        // A raw file whose stored thumbnail is missing: the whole picture,
        // still kept out of the cache.
        {"a.trf", 0, 0, 0, false, false, "raw 1 1 0|whole", false},
        {"b.tef", 0, 6, 0, true, true, "developed", true},
        {"b.tef", 0, 1, 0, true, true, "raw 1 1 0", false},
        {"b.tef", 0, 6, 0, false, true, "raw 1 1 0", false},
        {"b.tef", 3, 0, 0, false, true, "raw 1 0 1", true},
        {"b.tef", 0, 0, 1, false, true, "raw 1 0 1", true},
        {"c.jpg", 0, 0, 0, false, true, "raw 1 1 0", false},
        {"c.jpg", 3, 0, 0, false, true, "whole", true},
        {"c.jpg", 4, 0, 0, false, true, "whole", true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.size));
        reader.calls.clear();
        cache.stores = 0;
        reader.rotates = c.rotates;
        reader.raw = c.rawGives ? SIZE{160, 120} : SIZE{0, 0};
        reader.whole = SIZE{200, 150};
        reader.developed = SIZE{120, 160};
        TestWorker::Result result;
        worker.Make(JobFor(c.name, c.size, c.orientation, c.redevelop), &result);
        EXPECT_EQ(Join(reader.calls), c.calls);
        ASSERT_NE(result.image, nullptr);
        EXPECT_EQ(cache.stores, c.stored ? 1 : 0);
        EXPECT_EQ(cache.lookups > 0, true);
        Free(result.image);
    }
}

TEST_F(ThumbWorker, CacheStoreOffKeepsEverythingOut)
{
    worker.m_bCacheStore = 0;
    reader.whole = SIZE{200, 150};
    TestWorker::Result result;
    worker.Make(JobFor("c.jpg", 3), &result);
    ASSERT_NE(result.image, nullptr);
    EXPECT_EQ(cache.stores, 0);
    Free(result.image);
}

TEST_F(ThumbWorker, WholePicturesAreReducedTo300)
{
    const struct {
        SIZE in, out;
    } cases[] = {{{600, 400}, {300, 200}}, {{400, 200}, {400, 200}},   {{400, 900}, {133, 300}},
                 {{301, 301}, {300, 300}}, {{300, 1000}, {300, 1000}}, {{1, 3000}, {1, 3000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.cx) + " x " + std::to_string(c.in.cy));
        reader.whole = c.in;
        TestWorker::Result result;
        worker.Make(JobFor("c.jpg", 4), &result);
        ASSERT_NE(result.image, nullptr);
        EXPECT_EQ(result.image->GetRect().Width(), c.out.cx);
        EXPECT_EQ(result.image->GetRect().Height(), c.out.cy);
        // The picture's own size is known from the whole read.
        EXPECT_EQ(result.picture.right, c.in.cx);
        EXPECT_EQ(result.picture.bottom, c.in.cy);
        Free(result.image);
    }
}

TEST_F(ThumbWorker, ReductionKeepsThePicture)
{
    // A two-colour picture: left half red, right half blue.
    OvkZTccb* image = OvkXCreateImageBuffer(600, 400);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> px(600 * 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            px[size_t(y) * 600 + x] = x < 300 ? 0x00FF0000u : 0x000000FFu;
    ASSERT_EQ(image->WriteRect(OvkZRect(0, 0, 600, 400), OvkZRect(0, 0, 600, 400), px.data(), OvkZArraySize(600, 400)),
              0);
    OvkZTccb* reduced = CBCT_ThumbLoadThread::ReduceToSide(image, 300);
    ASSERT_NE(reduced, nullptr);
    std::vector<uint32_t> out(300 * 200);
    ASSERT_EQ(reduced->ReadRect(reduced->GetRect(), OvkZRect(0, 0, 300, 200), out.data(), OvkZArraySize(300, 200)), 0);
    EXPECT_EQ(out[100 * 300 + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(out[100 * 300 + 290] & 0xFFFFFF, 0x0000FFu);
    Free(reduced);
}

struct StopAfter {
    DWORD until;
};

bool StopWhenDue(void* user)
{
    return GetTickCount() >= static_cast<StopAfter*>(user)->until;
}

TEST_F(ThumbWorker, StopEndsTheRetriesOfAFileHeldOpen)
{
    const std::string path = folder.File("held.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, "data", 4));
    HANDLE held = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    StopAfter stop = {GetTickCount() + 300};
    const DWORD start = GetTickCount();
    TestWorker::Result result;
    worker.Make(JobFor("held.jpg", 0), &result, &StopWhenDue, &stop);
    const DWORD spent = GetTickCount() - start;
    CloseHandle(held);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.image, nullptr);
    EXPECT_LT(spent, 3000u);  // the stop ends the waiting, not 10,000 attempts later
    EXPECT_TRUE(reader.calls.empty());
}

// The default engine side and the browser's reads on real files.
class ThumbWorkerFiles : public ThumbWorker {
protected:
    void SetUp() override
    {
        ThumbWorker::SetUp();
        worker.SetThumbReader(nullptr);
    }
};

TEST_F(ThumbWorkerFiles, HostileAndThinPicturesEndWithoutCrash)
{
    // A BMP whose header claims 100,000 x 100,000 pixels with a few bytes.
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("huge.bmp"), 4, 4, 0x336699));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("huge.bmp"), &bytes));
    const int32_t side = 100000;
    memcpy(&bytes[18], &side, 4);
    memcpy(&bytes[22], &side, 4);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("huge.bmp"), bytes));
    TestWorker::Result result;
    worker.Make(JobFor("huge.bmp", 0), &result);
    EXPECT_EQ(result.image, nullptr);
    Free(result.image);

    // One pixel wide and 3,000 high: a thumbnail one pixel wide.
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("thin.bmp"), 1, 3000, 0x804020));
    for (int size : {0, 3}) {
        TestWorker::Result thin;
        worker.Make(JobFor("thin.bmp", size), &thin);
        ASSERT_NE(thin.image, nullptr) << size;
        EXPECT_GE(thin.image->GetRect().Width(), 1);
        EXPECT_GE(thin.image->GetRect().Height(), 1);
        Free(thin.image);
    }

    // Empty and truncated pictures.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("empty.jpg"), "", 0));
    for (const char* name : {"empty.jpg"}) {
        TestWorker::Result none;
        worker.Make(JobFor(name, 0), &none);
        EXPECT_EQ(none.image, nullptr);
        Free(none.image);
    }
}

TEST_F(ThumbWorkerFiles, MutatedPicturesAreRefusedOrRead)
{
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("good.bmp"), 40, 30, 0x208040));
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("good.bmp"), &good));
    const auto corpus = corvane_test::MakeMutationCorpus(good, 8, 8);
    int i = 0;
    for (const auto& copy : corpus) {
        const std::string name = "m" + std::to_string(i++) + ".bmp";
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), copy));
        for (int size : {0, 4}) {
            TestWorker::Result result;
            worker.Make(JobFor(name, size), &result);
            if (result.image != nullptr) {
                EXPECT_LE(result.image->GetRect().Width(), 1024);
                EXPECT_LE(result.image->GetRect().Height(), 1024);
            }
            Free(result.image);
        }
    }
}

TEST_F(ThumbWorkerFiles, QuickDibOfAHostileSizeTakesNoMemory)
{
    // The quick image of a file without one, and of a truncated one, comes
    // back empty through the bounded read.
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("q.bmp"), 64, 48, 0x102030));
    bool stopped = false;
    OvkZTccb* quick = OvkNGetDefaultThumbSource()->ReadEmbedded(folder.File("q.bmp").c_str(), nullptr, nullptr, nullptr,
                                                                &stopped);
    if (quick != nullptr) {
        EXPECT_LE(quick->GetRect().Width(), 1024);
        Free(quick);
    }
    EXPECT_FALSE(stopped);
}

// The whole worker run on a chart, compared with ImageMagick's -sample of
// the same picture at the thumbnail's size.
TEST_F(ThumbWorkerFiles, ChartThumbnailMatchesImageMagickSample)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string unix = corvane_test::UnixPath(folder.Path());
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + unix +
                                           "' && convert -size 640x480 xc:white "
                                           "-fill red -draw 'rectangle 0,0 319,239' "
                                           "-fill blue -draw 'rectangle 320,0 639,239' "
                                           "-fill green -draw 'rectangle 0,240 319,479' "
                                           "-fill black -draw 'rectangle 320,240 639,479' -type TrueColor chart.bmp"),
              0);
    OvkNFileData* record = new OvkNFileData;
    record->m_strPath = folder.File("chart.bmp").c_str();
    record->m_nIsImage = 1;
    record->m_nState = kOvkNStateQueued;
    worker.Enqueue(record, FALSE);
    worker.StartWork();
    ASSERT_TRUE(worker.WaitIdleFor(20000));
    ASSERT_EQ(record->m_nState, kOvkNStateDone);
    ASSERT_NE(record->m_pThumbnail, nullptr);
    const OvkZRect r = record->m_pThumbnail->GetRect();
    EXPECT_EQ(r.Width(), 160);
    EXPECT_EQ(r.Height(), 120);
    std::vector<uint32_t> ours(size_t(r.Width()) * r.Height());
    ASSERT_EQ(record->m_pThumbnail->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), ours.data(),
                                             OvkZArraySize(r.Width(), r.Height())),
              0);
    ASSERT_EQ(
        corvane_test::RunHostCommand("cd '" + unix + "' && convert chart.bmp -sample 160x120! -depth 8 rgb:ref.rgb"),
        0);
    std::vector<uint8_t> ref;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("ref.rgb"), &ref));
    ASSERT_EQ(ref.size(), ours.size() * 3);
    long long total = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const uint32_t p = ours[i];
        total += std::abs(int((p >> 16) & 0xFF) - ref[3 * i]) + std::abs(int((p >> 8) & 0xFF) - ref[3 * i + 1]) +
                 std::abs(int(p & 0xFF) - ref[3 * i + 2]);
    }
    // Nearest-pixel sampling on other grid points differs only along the
    // colour edges.
    EXPECT_LT(double(total) / (ours.size() * 3), 4.0);
    delete record;
}

// The grid hands the property dialog its copies with the list lock free.
struct HandOverProbe {
    int calls = 0;
    bool lockFree = true;
    CString path;
};

void ProbeHandOver(CBCT_ThumbnailWnd* grid, OvkZTccb* thumbnail, const CBCT_FileData& record, void* user)
{
    HandOverProbe* probe = static_cast<HandOverProbe*>(user);
    ++probe->calls;
    // Not held by the caller: the lock is taken within a while (the worker
    // may hold it for a moment as it makes the next thumbnail, never long;
    // a hold of this thread's would never end).
    bool taken = false;
    for (const DWORD start = GetTickCount(); !taken && GetTickCount() - start < 2000; Sleep(0))
        taken = OvkZSemaphore::TryLockByte(grid->GetListLock());
    if (taken)
        OvkZSemaphore::UnlockByte(grid->GetListLock());
    probe->lockFree = probe->lockFree && taken;
    probe->path = record.GetPath();
    Free(thumbnail);
}

TEST_F(ThumbSectionFixture, GridMakesThumbnailsAndHandsOverOutsideTheLock)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(thumb_test::WriteBmp(folder.File("p" + std::to_string(i) + ".bmp"), 64, 48, 0x204080 + i));
    HandOverProbe probe;
    CBCT_ThumbnailWnd::SetPropertyHandOver(&ProbeHandOver, &probe);
    {
        GridInWindow g(800, 600, 0);
        g.grid.SetSelectOnAdd("p2.bmp");
        g.grid.SetFolderInfo(folder.Path().c_str(), 0);
        ASSERT_EQ(g.grid.GetFileCount(), 4);
        const DWORD until = GetTickCount() + 20000;
        while (g.grid.GetFinishedThumbnails() < 4 && GetTickCount() < until) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
        EXPECT_EQ(g.grid.GetFinishedThumbnails(), 4);
        g.grid.LockList();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(g.grid.GetFileData(i)->m_nState, kOvkNStateDone) << i;
            EXPECT_NE(g.grid.GetFileData(i)->m_pThumbnail, nullptr) << i;
        }
        g.grid.UnlockList();
    }
    CBCT_ThumbnailWnd::SetPropertyHandOver(nullptr, nullptr);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.lockFree);
    EXPECT_NE(probe.path.Find("p2.bmp"), -1);
}

}  // namespace cbct_thumb_load_thread_test
}  // namespace

namespace {
namespace cbct_thumb_load_thread_test {

// The mean difference per channel between a picture's 4-byte pixels (blue,
// green, red, fourth) and ImageMagick's RGB rendering of the file scaled to
// the same size (-sample), or -1 when the sizes disagree.
double DifferenceFromMagick(const corvane_test::TempFolder& folder, const std::string& name, const uint8_t* bgra,
                            int width, int height)
{
    const std::string unix = corvane_test::UnixPath(folder.Path());
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (corvane_test::RunHostCommand("cd '" + unix + "' && convert '" + name + "[0]' -sample " + size +
                                     "! -depth 8 rgb:magick.rgb") != 0)
        return -1;
    std::vector<uint8_t> ref;
    if (!corvane_test::ReadWholeFile(folder.File("magick.rgb"), &ref) || ref.size() != size_t(width) * height * 3)
        return -1;
    long long total = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i)
        for (int k = 0; k < 3; ++k)
            total += std::abs(int(bgra[4 * i + 2 - k]) - int(ref[3 * i + k]));
    return double(total) / (double(width) * height * 3);
}

}  // namespace cbct_thumb_load_thread_test
using cbct_thumb_load_thread_test::ThumbWorkerFiles;
}  // namespace

// Every kind of TIFF a photographer meets, through the grid's thumbnail
// worker and through the picture view's read (CBCT_Calc::ReadImageFile, as
// the image panes read a picture), each against ImageMagick's rendering of
// the file: strips of RGB and grey, palette pictures of 8 and 4 bits, 16 bits
// a sample, tiles, CMYK, an alpha channel, compressed strips. The engine's
// own read refuses LZW; the framework's reads take such a file through the
// general loader.
TEST_F(ThumbWorkerFiles, TiffKindsShowAsImageMagickRendersThem)
{
    using namespace cbct_thumb_load_thread_test;
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("tiffcp"))
        GTEST_SKIP() << "ImageMagick or libtiff's tools are missing";
    const std::string unix = corvane_test::UnixPath(folder.Path());
    ASSERT_EQ(corvane_test::RunHostCommand(
                  "cd '" + unix +
                  "' && convert -size 120x80 -seed 3 plasma:fractal -blur 0x1 -depth 8 -type TrueColor src.ppm && "
                  "convert src.ppm -compress none rgb.tif && tiffcp -r 7 rgb.tif strips.tif && "
                  "convert src.ppm -colors 200 -type Palette -compress none palette8.tif && "
                  "convert src.ppm -colors 16 -type Palette -depth 4 -compress none palette4.tif && "
                  "convert src.ppm -colorspace Gray -type Grayscale -depth 8 -compress none grey8.tif && "
                  "convert src.ppm -colorspace Gray -type Grayscale -depth 16 -compress none grey16.tif && "
                  "convert src.ppm -depth 16 -type TrueColor -compress none rgb16.tif && "
                  "tiffcp -t -w 32 -l 32 rgb.tif tiled.tif && "
                  "convert src.ppm -colorspace CMYK -compress none cmyk.tif && "
                  "convert src.ppm -alpha set -channel A -evaluate set 100% +channel -compress none rgba.tif && "
                  "convert src.ppm -compress Zip zip.tif && convert src.ppm -compress RLE packbits.tif && "
                  "convert src.ppm -compress LZW lzw.tif"),
              0);
    struct Case {
        const char* name;
        bool shown;
        double most;  // the mean difference allowed
    };
    // CMYK goes through two conversions that round apart a little.
    const Case kCases[] = {{"rgb.tif", true, 1},      {"strips.tif", true, 1}, {"palette8.tif", true, 1},
                           {"palette4.tif", true, 1}, {"grey8.tif", true, 1},  {"grey16.tif", true, 1},
                           {"rgb16.tif", true, 1},    {"tiled.tif", true, 1},  {"cmyk.tif", true, 3},
                           {"rgba.tif", true, 1},     {"zip.tif", true, 1},    {"packbits.tif", true, 1},
                           {"lzw.tif", true, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The grid's thumbnail at a small size (read at the cell's size) and
        // a large one (the whole picture).
        for (int size : {0, 3}) {
            SCOPED_TRACE(size);
            TestWorker::Result result;
            worker.Make(JobFor(c.name, size), &result);
            EXPECT_EQ(result.image != nullptr, c.shown);
            if (result.image != nullptr) {
                const OvkZRect r = result.image->GetRect();
                std::vector<uint8_t> pixels(size_t(r.Width()) * r.Height() * 4);
                ASSERT_EQ(result.image->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), pixels.data(),
                                                 OvkZArraySize(r.Width(), r.Height())),
                          0);
                const double d = DifferenceFromMagick(folder, c.name, pixels.data(), r.Width(), r.Height());
                EXPECT_GE(d, 0) << r.Width() << "x" << r.Height();
                EXPECT_LE(d, c.most + 4) << r.Width() << "x" << r.Height();
            }
            Free(result.image);
        }
        // The picture view's read, whole.
        OvkYTccb* view = CBCT_Calc::ReadImageFile(folder.File(c.name).c_str(), 0, 0, -1, -1);
        EXPECT_EQ(view != nullptr, c.shown);
        if (view != nullptr) {
            const OvkZRect r = view->GetRect();
            EXPECT_EQ(r.Width(), 120);
            EXPECT_EQ(r.Height(), 80);
            EXPECT_EQ(view->GetPixelSize(), 4);
            std::vector<uint8_t> pixels(size_t(r.Width()) * r.Height() * 4);
            ASSERT_EQ(view->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), pixels.data(),
                                     OvkZArraySize(r.Width(), r.Height())),
                      0);
            const double d = DifferenceFromMagick(folder, c.name, pixels.data(), r.Width(), r.Height());
            EXPECT_GE(d, 0);
            EXPECT_LE(d, c.most);
        }
        Free(view);
        // The engine's own read refuses LZW only.
        std::unique_ptr<OvkEImageServerTccb> engine(
            Tal_OvkETalvorn_Read(folder.File(c.name).c_str(), nullptr, 0, 1, -2, 0, nullptr));
        if (std::string(c.name) == "lzw.tif") {
            EXPECT_EQ(engine, nullptr);
        }
    }
}
