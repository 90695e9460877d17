// The worker's one-read route of JPEG files: the Exif values, the stored
// thumbnail and the picture taken from one read of the file give what the
// separate reads of each give (pictures made by ImageMagick and exiftool,
// cut short and damaged too), and the routines that read a JPEG's head in
// memory never read past the bytes they are given (a guard page after
// them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CBCT_FileData.h"
#include "CBCT_JpegHead.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_one_read_test {

using thumb_test::EmptyCache;
using thumb_test::ProducingWorker;

void Free(OvkZTccb* image)
{
    (void)OvkZTccbHolder(image).Free();
}

std::vector<uint32_t> PixelsOf(OvkZTccb* image)
{
    const OvkZRect r = image->GetRect();
    std::vector<uint32_t> pixels(size_t(r.Width()) * r.Height());
    if (!pixels.empty()) {
        EXPECT_EQ(image->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), pixels.data(),
                                  OvkZArraySize(r.Width(), r.Height())),
                  0);
    }
    return pixels;
}

struct Made {
    ProducingWorker::Result result;
    CBCT_FileData values;
    bool valuesRead = false;
    std::vector<uint32_t> pixels;
};

class OneReadTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        for (ProducingWorker* w : {&one, &two}) {
            w->SetSource(&cache);
            w->SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
        }
        two.m_bOneRead = 0;
    }
    void TearDown() override
    {
        one.Stop();
        two.Stop();
        ThumbSectionFixture::TearDown();
    }
    Made MakeWith(ProducingWorker& worker, const std::string& name, int size, int kind)
    {
        ProducingWorker::Job job;
        job.path = folder.File(name).c_str();
        job.isImage = 1;
        job.sourceKind = kind;
        job.target = RECT{0, 0, 160, 160};
        job.own[0] = CBCT_ThumbLoadThread::kOrientationUnread;
        job.own[2] = size;
        Made made;
        worker.Make(job, &made.result);
        made.valuesRead = worker.TakeExifValues(job.path, &made.values) != FALSE;
        if (made.result.image != nullptr)
            made.pixels = PixelsOf(made.result.image);
        Free(made.result.image);
        made.result.image = nullptr;
        return made;
    }
    // Both routes over one file: the same outcome, image and values. A file
    // cut short or damaged after its frame header may fail to open in the
    // reader the separate reads ask for its size (0 x 0) where the one read
    // takes the size its frame header gives.
    void ExpectSameBothWays(const std::string& name, int size, int kind, bool damaged = false)
    {
        SCOPED_TRACE(name + " size " + std::to_string(size) + " kind " + std::to_string(kind));
        const Made a = MakeWith(one, name, size, kind);
        const Made b = MakeWith(two, name, size, kind);
        EXPECT_EQ(a.result.failed, b.result.failed);
        EXPECT_EQ(a.result.from, b.result.from);
        EXPECT_EQ(a.result.level, b.result.level);
        EXPECT_EQ(a.result.storable, b.result.storable);
        EXPECT_TRUE(EqualRect(&a.result.thumbRect, &b.result.thumbRect));
        EXPECT_EQ(a.pixels.size(), b.pixels.size());
        EXPECT_TRUE(a.pixels == b.pixels);
        ASSERT_EQ(a.valuesRead, b.valuesRead);
        const CBCT_FileData& x = a.values;
        const CBCT_FileData& y = b.values;
        int frameW = 0, frameH = 0;
        std::vector<uint8_t> bytes;
        if (damaged && corvane_test::ReadWholeFile(folder.File(name), &bytes))
            (void)CBCT_JpegHead::FrameSize(bytes.data(), bytes.size(), &frameW, &frameH);
        const bool sizeFromFrame = damaged && b.result.failed && y.m_nWidth == 0 && y.m_nHeight == 0 &&
                                   x.m_nWidth == frameW && x.m_nHeight == frameH;
        if (!sizeFromFrame) {
            EXPECT_EQ(a.result.pictureKnown, b.result.pictureKnown);
            EXPECT_TRUE(EqualRect(&a.result.picture, &b.result.picture));
            EXPECT_EQ(x.m_nWidth, y.m_nWidth);
            EXPECT_EQ(x.m_nHeight, y.m_nHeight);
            EXPECT_STREQ(x.m_strDisplay[21], y.m_strDisplay[21]);
        }
        EXPECT_EQ(x.m_nOrientation, y.m_nOrientation);
        EXPECT_EQ(x.m_nQuickWidth, y.m_nQuickWidth);
        EXPECT_EQ(x.m_nQuickHeight, y.m_nQuickHeight);
        EXPECT_EQ(x.m_nFileType, y.m_nFileType);
        EXPECT_EQ(x.m_nHasShootDate, y.m_nHasShootDate);
        EXPECT_EQ(x.m_nRedevelop, y.m_nRedevelop);
        EXPECT_STREQ(x.m_strShootDate, y.m_strShootDate);
        EXPECT_STREQ(x.m_strExposureTime, y.m_strExposureTime);
        EXPECT_STREQ(x.m_strAperture, y.m_strAperture);
        EXPECT_STREQ(x.m_strIso, y.m_strIso);
        for (int i = 0; i < CBCT_FileData::kDisplayItems; ++i) {
            if (i != 21) {
                EXPECT_STREQ(x.m_strDisplay[i], y.m_strDisplay[i]) << "display item " << i;
            }
        }
    }
    bool MakePictures()
    {
        const std::string make =
            "cd '" + corvane_test::UnixPath(folder.Path()) +
            "' && convert -size 640x480 gradient:red-blue -fill yellow -draw 'circle 320,240 320,120' "
            "-quality 90 plain.jpg"
            " && cp plain.jpg exif.jpg && exiftool -q -overwrite_original -n -Orientation=6"
            " -DateTimeOriginal='2022:05:06 07:08:09' -ExposureTime=0.008 -FNumber=5.6 -ISO=200"
            " -Model=Testcam exif.jpg"
            " && convert -size 160x120 xc:green -fill white -draw 'rectangle 10,10 80,60' t.jpg"
            " && cp exif.jpg thumb.jpg && exiftool -q -overwrite_original '-ThumbnailImage<=t.jpg' thumb.jpg"
            " && convert plain.jpg -interlace Plane -sampling-factor 2x1 prog.jpg"
            " && convert -size 30x900 gradient:white-black thin.jpg"
            " && convert -size 3x2 xc:orange tiny.jpg"
            " && convert -size 200x150 xc:gray -colorspace Gray grey.jpg"
            " && convert -size 400x300 -seed 7 plasma:fractal -resize 4000x3000! -sampling-factor 2x2 -quality 90"
            " camera.jpg";
        return corvane_test::RunHostCommand(make) == 0;
    }

    EmptyCache cache;
    ProducingWorker one, two;
};

TEST_F(OneReadTest, OneReadGivesWhatSeparateReadsGive)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    for (const char* name :
         {"plain.jpg", "exif.jpg", "thumb.jpg", "prog.jpg", "thin.jpg", "tiny.jpg", "grey.jpg", "camera.jpg"})
        for (int size : {0, 2})
            for (int kind : {0, 1, 2})
                ExpectSameBothWays(name, size, kind);
    // What the one read gave, checked on its own.
    const Made exif = MakeWith(one, "exif.jpg", 0, 0);
    ASSERT_TRUE(exif.valuesRead);
    EXPECT_EQ(exif.values.m_nOrientation, 6);
    EXPECT_EQ(exif.values.m_nHasShootDate, 1);
    EXPECT_EQ(exif.values.m_ShootDate.GetYear(), 2022);
    EXPECT_EQ(exif.values.m_nWidth, 640);
    EXPECT_EQ(exif.result.from, kOvkNThumbFromNone);
    EXPECT_EQ(exif.pixels.size(), size_t(160 * 120));
    const Made thumb = MakeWith(one, "thumb.jpg", 0, 0);
    EXPECT_EQ(thumb.result.from, kOvkNThumbFromEmbedded);
    EXPECT_FALSE(thumb.result.storable);
    EXPECT_EQ(thumb.pixels.size(), size_t(160 * 120));
    const Made plain = MakeWith(one, "plain.jpg", 0, 0);
    ASSERT_TRUE(plain.valuesRead);
    EXPECT_EQ(plain.values.m_nWidth, 640);
    EXPECT_EQ(plain.values.m_nHeight, 480);
    EXPECT_EQ(plain.values.m_nHasShootDate, 0);
}

// A worker on the library's own source learns a JPEG's size from the head
// it reads when it opens the file; the one read decodes at that size.
TEST_F(OneReadTest, PicturesOfUnlistedSizeAreMadeOnTheLibrarysOwnSource)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    ProducingWorker own;
    own.SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
    const struct {
        const char* name;
        LONG width, height;
    } cases[] = {{"plain.jpg", 640, 480}, {"prog.jpg", 640, 480}, {"camera.jpg", 4000, 3000}};
    for (const auto& c : cases) {
        for (int size : {0, 2}) {
            SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(size));
            const Made made = MakeWith(own, c.name, size, 0);
            ASSERT_FALSE(made.result.failed);
            EXPECT_TRUE(made.result.pictureKnown);
            EXPECT_EQ(made.result.picture.right, c.width);
            EXPECT_EQ(made.result.picture.bottom, c.height);
            EXPECT_EQ(made.result.thumbRect.right, 160);
            EXPECT_EQ(made.result.thumbRect.bottom, 120);
            // The same pixels as the separate reads give.
            const Made apart = MakeWith(two, c.name, size, 0);
            ASSERT_FALSE(apart.result.failed);
            EXPECT_TRUE(made.pixels == apart.pixels);
        }
    }
    own.Stop();
}

// The worker keeps its read buffer from one picture to the next: a file
// read after a larger one is decoded from its own bytes alone, not from
// what the larger one left behind them.
TEST_F(OneReadTest, APictureReadAfterALargerOneIsDecodedFromItsOwnBytes)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("prog.jpg"), &bytes));
    // Cut inside the scans: what follows the cut decides the picture.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("half.jpg"), bytes.data(), bytes.size() / 2));
    ProducingWorker fresh;
    fresh.SetSource(&cache);
    fresh.SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
    const Made alone = MakeWith(fresh, "half.jpg", 0, 0);
    fresh.Stop();
    for (const char* larger : {"camera.jpg", "prog.jpg"}) {
        SCOPED_TRACE(larger);
        const Made before = MakeWith(one, larger, 0, 0);
        ASSERT_FALSE(before.result.failed);
        const Made after = MakeWith(one, "half.jpg", 0, 0);
        EXPECT_EQ(after.result.failed, alone.result.failed);
        EXPECT_EQ(after.pixels.size(), alone.pixels.size());
        EXPECT_TRUE(after.pixels == alone.pixels);
    }
}

TEST_F(OneReadTest, CutAndDamagedFilesGoAsSeparateReadsGo)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    for (const char* source : {"thumb.jpg", "prog.jpg"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(source), &bytes));
        const int64_t head = CBCT_JpegHead::Length(bytes.data(), bytes.size());
        ASSERT_GT(head, 0);
        const size_t cuts[] = {2,
                               3,
                               20,
                               size_t(head) / 2,
                               size_t(head) - 1,
                               size_t(head),
                               size_t(head) + 64,
                               bytes.size() / 2,
                               bytes.size() - 2};
        int n = 0;
        for (size_t cut : cuts) {
            const std::string name = "cut" + std::to_string(n++) + ".jpg";
            ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), bytes.data(), cut));
            ExpectSameBothWays(name, 0, 0, true);
        }
        // Block lengths made wrong: zero, one, past the end, and the
        // thumbnail's offsets in the Exif block turned to junk.
        for (size_t at = 2; at + 4 < size_t(head) && n < 40;) {
            const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
            for (uint16_t bad : {uint16_t(0), uint16_t(1), uint16_t(0xFFFF)}) {
                std::vector<uint8_t> copy = bytes;
                copy[at + 2] = uint8_t(bad >> 8);
                copy[at + 3] = uint8_t(bad);
                const std::string name = "bad" + std::to_string(n++) + ".jpg";
                ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), copy));
                ExpectSameBothWays(name, 0, 0, true);
            }
            at += 2 + length;
        }
        for (size_t i = 0; i < 12; ++i) {
            std::vector<uint8_t> copy = bytes;
            const size_t at = 30 + i * 37 % size_t(head > 100 ? head - 30 : 1);
            copy[at] ^= 0xFF;
            const std::string name = "flip" + std::to_string(n++) + ".jpg";
            ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), copy));
            ExpectSameBothWays(name, 0, 0, true);
        }
    }
}

// Bytes placed so that they end where a page without access begins.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t capacity)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_span = (capacity + m_page - 1) / m_page * m_page;
        m_base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, m_span + m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (m_base != nullptr)
            VirtualProtect(m_base + m_span, m_page, PAGE_NOACCESS, &old);
    }
    ~GuardedBytes()
    {
        if (m_base != nullptr)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }
    bool Ok() const { return m_base != nullptr; }
    // The first count bytes of data, ending at the guard page.
    const uint8_t* Place(const uint8_t* data, size_t count)
    {
        uint8_t* at = m_base + m_span - count;
        memcpy(at, data, count);
        return at;
    }

private:
    size_t m_page = 4096, m_span = 0;
    uint8_t* m_base = nullptr;
};

TEST_F(OneReadTest, HeadReadsStayWithinTheirBytes)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    for (const char* source : {"thumb.jpg", "plain.jpg"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(source), &bytes));
        const int64_t head = CBCT_JpegHead::Length(bytes.data(), bytes.size());
        ASSERT_GT(head, 0);
        GuardedBytes guarded{static_cast<size_t>(head)};
        ASSERT_TRUE(guarded.Ok());
        int thumbnails = 0;
        for (size_t count = 0; count <= size_t(head); count += count < 64 || size_t(head) - count < 64 ? 1 : 29) {
            const uint8_t* at = guarded.Place(bytes.data(), count);
            const int64_t length = CBCT_JpegHead::Length(at, count);
            EXPECT_EQ(length, count == size_t(head) ? head : 0) << count;
            int w = 0, h = 0;
            (void)CBCT_JpegHead::FrameSize(at, count, &w, &h);
            if (OvkZTccb* t = OvkNReadEmbeddedJpegThumbnail(at, int32_t(count))) {
                ++thumbnails;
                EXPECT_LE(t->GetRect().Width(), 1024);
                Free(t);
            }
            CBCT_FileData record(folder.File(source).c_str());
            EXPECT_EQ(record.ReadExifDataFromJpegHead(at, int(count)), count == size_t(head)) << count;
        }
        if (std::string(source) == "thumb.jpg") {
            EXPECT_GE(thumbnails, 1);
        }
        // The whole head gives the frame's size.
        int w = 0, h = 0;
        EXPECT_TRUE(CBCT_JpegHead::FrameSize(bytes.data(), size_t(head), &w, &h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
    }
}

// The cache: every picture has the one entry file, found by a lookup that
// reads it (counted) or by one that does not; entries read apart counted.
class EntryCache : public OvkNThumbSource {
public:
    std::string entry;
    int lookups = 0, lookupReads = 0, entryReads = 0;
    int Lookup(bool, std::string* found, const char*, int) override
    {
        ++lookups;
        *found = entry;
        return kOvkNCacheFound;
    }
    int LookupRead(bool, std::string* found, std::vector<uint8_t>* bytes, const char*, int) override
    {
        ++lookupReads;
        *found = entry;
        return corvane_test::ReadWholeFile(entry, bytes) ? kOvkNCacheFound : -1;
    }
    int GetEntryLevel(bool, const char*) override { return 1; }
    int Store(bool, const char*, int, OvkZTccb*, void*) override { return 0; }
    OvkZTccb* ReadEntry(const char* path) override
    {
        ++entryReads;
        return OvkNThumbSource::ReadEntry(path);
    }
};

// A hit is decoded from the bytes its lookup read: the entry is not opened
// again, whether the picture's values were known or read with the head.
TEST_F(OneReadTest, CacheHitsAreDecodedFromTheLookupsRead)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    EntryCache hits;
    hits.entry = folder.File("t.jpg");
    OvkZTccb* expected = hits.OvkNThumbSource::ReadEntry(hits.entry.c_str());
    ASSERT_NE(expected, nullptr);
    const std::vector<uint32_t> entryPixels = PixelsOf(expected);
    Free(expected);
    ProducingWorker worker;
    worker.SetSource(&hits);
    worker.SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
    for (int orientation : {CBCT_ThumbLoadThread::kOrientationUnread, 1}) {
        SCOPED_TRACE(orientation);
        hits.lookups = hits.lookupReads = hits.entryReads = 0;
        ProducingWorker::Job job;
        job.path = folder.File("exif.jpg").c_str();
        job.isImage = 1;
        job.sourceKind = 0;
        job.target = RECT{0, 0, 160, 160};
        job.own[0] = orientation;
        job.own[2] = 0;
        ProducingWorker::Result result;
        worker.Make(job, &result);
        ASSERT_FALSE(result.failed);
        EXPECT_EQ(result.from, kOvkNThumbFromCache);
        ASSERT_NE(result.image, nullptr);
        EXPECT_TRUE(PixelsOf(result.image) == entryPixels);
        Free(result.image);
        EXPECT_EQ(hits.lookupReads, 1);
        EXPECT_EQ(hits.lookups, 0);
        EXPECT_EQ(hits.entryReads, 0);
        // Values unread: taken from the head read with the same opening.
        CBCT_FileData values;
        EXPECT_EQ(worker.TakeExifValues(job.path, &values) != FALSE,
                  orientation == CBCT_ThumbLoadThread::kOrientationUnread);
        if (orientation == CBCT_ThumbLoadThread::kOrientationUnread) {
            EXPECT_EQ(values.m_nOrientation, 6);
        }
    }
    worker.Stop();
}

// A worker whose reads are given a stop hook, and which counts the calls
// of the hook.
class HookedWorker : public ProducingWorker {
public:
    void MakeHooked(const Job& job, Result* result, StopHook stop, void* user)
    {
        Produce(job, result, stop, user, false);
    }
};

struct LetGoOnFirstWait {
    HANDLE writer;
    int calls = 0;
    static bool Hook(void* user)
    {
        LetGoOnFirstWait* w = static_cast<LetGoOnFirstWait*>(user);
        if (++w->calls == 1) {
            CloseHandle(w->writer);
            w->writer = INVALID_HANDLE_VALUE;
        }
        return false;
    }
};

// A first visit opens a JPEG once, and that opening shows the file readable
// as the check before it did: a picture another program still writes is
// waited for (the stop hook is asked between the attempts; here the writer
// lets go at the first) and made once it is free, its size taken from the
// head read through the same opening; a missing file fails at once.
TEST_F(OneReadTest, TheOneOpeningWaitsForAWriterAndReadsTheSize)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(MakePictures());
    OvkNThumbStages stages;
    for (int once : {1, 0}) {
        SCOPED_TRACE(once);
        HookedWorker worker;
        worker.m_bOneOpening = once;
        worker.SetStageTimes(&stages);
        worker.SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
        ProducingWorker::Job job;
        job.path = folder.File("thumb.jpg").c_str();
        job.isImage = 1;
        job.sourceKind = 0;
        job.target = RECT{0, 0, 160, 160};
        job.own[0] = CBCT_ThumbLoadThread::kOrientationUnread;
        job.own[2] = 0;
        // Another program holds the file for writing, sharing it with
        // readers and writers.
        LetGoOnFirstWait wait;
        wait.writer = CreateFileA(job.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(wait.writer, INVALID_HANDLE_VALUE);
        for (auto& t : stages.runs)
            t = 0;
        ProducingWorker::Result result;
        worker.MakeHooked(job, &result, &LetGoOnFirstWait::Hook, &wait);
        if (wait.writer != INVALID_HANDLE_VALUE)
            CloseHandle(wait.writer);
        EXPECT_GE(wait.calls, 1);
        ASSERT_FALSE(result.failed);
        EXPECT_EQ(result.from, kOvkNThumbFromEmbedded);
        EXPECT_TRUE(result.pictureKnown);
        EXPECT_EQ(result.picture.right, 640);
        EXPECT_EQ(result.picture.bottom, 480);
        Free(result.image);
        // One opening (the check) and its closing; twice over when asked.
        EXPECT_EQ(stages.runs[OvkNThumbStages::kCheck], 1);
        EXPECT_EQ(stages.runs[OvkNThumbStages::kOpen], once != 0 ? 1 : 2);
        CBCT_FileData values;
        ASSERT_TRUE(worker.TakeExifValues(job.path, &values));
        EXPECT_EQ(values.m_nOrientation, 6);

        job.path = folder.File("missing.jpg").c_str();
        ProducingWorker::Result missing;
        worker.Make(job, &missing);
        EXPECT_TRUE(missing.failed);
        EXPECT_EQ(missing.image, nullptr);
        worker.SetStageTimes(nullptr);
        worker.Stop();
    }
}

TEST(JpegHead, BlockWalkByTable)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t length;
        int width, height;  // 0: no frame size
    };
    const Case cases[] = {
        {{}, -1, 0, 0},  // no bytes at all
        {{0xFF}, 0, 0, 0},
        {{0x00, 0xD8}, -1, 0, 0},
        {{0xFF, 0xD8}, 0, 0, 0},
        {{0xFF, 0xD8, 0xFF}, 0, 0, 0},
        {{0xFF, 0xD8, 0x12, 0x34}, -1, 0, 0},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, 0, 0, 0},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, -1, 0, 0},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00}, 0, 0, 0},
        {{0xFF, 0xD8, 0xFF, 0xD9}, -1, 0, 0},
        {{0xFF, 0xD8, 0xFF, 0xD8}, -1, 0, 0},
        // Fill bytes, a restart marker, then a scan.
        {{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0xDA, 0x00, 0x02}, 10, 0, 0},
        // A frame header, then a scan.
        {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01, 0x2C, 0x01, 0x90, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00,
          0x02},
         19,
         400,
         300},
        // A frame header cut inside its sizes.
        {{0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x01}, 0, 0, 0},
        // A frame of height 0, a huffman table (no frame), then a scan.
        {{0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x02, 0xFF, 0xC1, 0x00, 0x07, 0x08, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00,
          0x02},
         19,
         0,
         0},
        // A scan block longer than the bytes.
        {{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01}, 0, 0, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(CBCT_JpegHead::Length(c.bytes.data(), c.bytes.size()), c.length);
        int w = 0, h = 0;
        EXPECT_EQ(CBCT_JpegHead::FrameSize(c.bytes.data(), c.bytes.size(), &w, &h), c.width > 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    EXPECT_EQ(CBCT_JpegHead::Length(nullptr, 4), -1);
}

}  // namespace cbct_thumb_one_read_test
}  // namespace
