#include "OvkNThumbThread.h"

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../catalogue/CatalogueTestSupport.h"
#include "BrowserTestSupport.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNFileData.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbFile.h"
#include "OvkYBase.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "PictureTestSupport.h"

namespace {
namespace ovkn_thumb_thread_test {

using browser_test::GetSamples;
using browser_test::NotifyWindow;
using browser_test::StopGuard;

// A source that reads nothing: pictures of a chosen size read in a chosen
// number of rows (with a hook per row for the test), an optional embedded
// thumbnail, and a cache in a map.
class FakeSource : public OvkNThumbSource {
public:
    int Lookup(bool, std::string* entry, const char* path, int) override
    {
        ++lookups;
        auto it = cache.find(path);
        if (it == cache.end())
            return kOvkNCacheMiss;
        *entry = it->second.first;
        return kOvkNCacheFound;
    }
    int GetEntryLevel(bool, const char* entry) override
    {
        for (const auto& e : cache)
            if (e.second.first == entry)
                return e.second.second;
        return -1;
    }
    int Store(bool, const char* path, int level, OvkZTccb*, void*) override
    {
        ++stores;
        storedLevel = level;
        storedPath = path;
        return 0;
    }
    OvkZTccb* ReadEmbedded(const char*, OvkBGIORAccess*, RowHook, void*, bool* stopped) override
    {
        *stopped = false;
        ++embeddedReads;
        return embeddedWidth > 0 ? OvkXCreateImageBuffer(embeddedWidth, embeddedHeight) : nullptr;
    }
    bool GetPictureSize(const char* path, OvkBGIORAccess*, int* w, int* h) override
    {
        ++sizeReads;
        sizePath = path;
        *w = width;
        *h = height;
        return width >= 0;
    }
    OvkZTccb* ReadPicture(const char* path, OvkBGIORAccess*, int w, int h, bool zoom, RowHook hook, void* user) override
    {
        ++pictureReads;
        picturePath = path;
        readWidth = w;
        readHeight = h;
        lastZoom = zoom;
        for (int r = 0; r < rows; ++r) {
            if (onRow)
                onRow(r);
            if (hook(user, r, rows))
                return nullptr;
        }
        return fail ? nullptr : OvkXCreateImageBuffer(w, h);
    }
    SIZE GetImageSize(const char*, const char*, OvkBGIORAccess*, OvkBProgress*) override { return SIZE{width, height}; }

    std::map<std::string, std::pair<std::string, int>> cache;  // picture -> entry, level
    int width = 400, height = 300, rows = 3;
    int embeddedWidth = 0, embeddedHeight = 0;
    bool fail = false;
    std::function<void(int)> onRow;
    int lookups = 0, stores = 0, storedLevel = -1, embeddedReads = 0, sizeReads = 0, pictureReads = 0;
    int readWidth = 0, readHeight = 0;
    bool lastZoom = false;
    std::string storedPath, sizePath, picturePath;
};

class ThumbTest : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        OvkNSetDefaultAccesses(&readers, &writers, &devices);
    }
    void TearDown() override
    {
        CoUninitialize();
        ServicesFixture::TearDown();
    }
    // A record of a file in the folder (made with some bytes unless told).
    std::unique_ptr<OvkNFileData> Record(const std::string& name, int level = 4, int size = 100, bool make = true)
    {
        std::unique_ptr<OvkNFileData> r(new OvkNFileData);
        r->m_strName = name.c_str();
        r->m_strPath = files.File(name).c_str();
        r->m_nLevel = level;
        r->m_nFileSize = size;
        r->m_nState = kOvkNStateQueued;
        if (make) {
            EXPECT_TRUE(corvane_test::WriteWholeFile(files.File(name), std::vector<uint8_t>(size_t(size), 1)));
        }
        return r;
    }
    void Prepare(OvkNThumbThread& worker, OvkNThumbSource* source, void* store = nullptr)
    {
        worker.SetOwner(window.Owner());
        worker.SetSource(source);
        worker.SetJob(files.Path().c_str(), RECT{0, 0, 160, 120}, nullptr, &readers, store);
    }
    // Queues the records, runs the worker once and waits for the end of its
    // run (bounded).
    bool Run(OvkNThumbThread& worker, const std::vector<OvkNFileData*>& records, DWORD ms = 10000)
    {
        for (OvkNFileData* r : records) {
            r->m_nState = kOvkNStateQueued;
            worker.Enqueue(r, FALSE);
        }
        const int runs = window.Count(kOvkNNotifyQueueEnded);
        worker.StartWork();
        return window.PumpUntil([&] { return window.Count(kOvkNNotifyQueueEnded) > runs; }, ms) &&
               worker.WaitIdleFor(ms);
    }
    std::vector<LPARAM> Codes(WPARAM code) const { return window.DataOf(code); }

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
    corvane_test::TempFolder files;
    NotifyWindow window;
};

std::string Names(OvkNThumbThread& worker)
{
    std::string out;
    for (int i = 0; i < worker.GetQueue().GetSize(); ++i)
        out += std::string(static_cast<OvkNFileData*>(worker.GetQueue().GetAt(i))->m_strName) + " ";
    return out;
}

TEST_F(ThumbTest, QueueOrder)
{
    struct Entry {
        const char* name;
        int level, size, state;
    };
    struct Case {
        const char* title;
        std::vector<Entry> queue;
        Entry added;
        const char* order;
    };
    const Case kCases[] = {
        {"empty queue", {}, {"n.jpg", 4, 1, 2}, "n.jpg "},
        {"level 1 without a paused record is appended",
         {{"a.jpg", 4, 1, 2}, {"b.jpg", 3, 1, 2}},
         {"n.jpg", 1, 1, 2},
         "a.jpg b.jpg n.jpg "},
        {"level 1 goes before the first paused record",
         {{"a.jpg", 4, 1, 2}, {"b.jpg", 3, 1, 2}, {"p.jpg", 4, 1, 6}, {"q.jpg", 4, 1, 6}},
         {"n.jpg", 1, 1, 2},
         "a.jpg b.jpg n.jpg p.jpg q.jpg "},
        {"higher levels first; equal levels after each other behind a JPEG head",
         {{"a.jpg", 4, 9, 2}, {"b.jpg", 4, 9, 2}, {"c.jpg", 3, 1, 2}},
         {"n.jpg", 4, 1, 2},
         "a.jpg b.jpg n.jpg c.jpg "},
        {"a paused record stops the skipping",
         {{"a.jpg", 4, 1, 2}, {"p.jpg", 4, 1, 6}, {"c.jpg", 4, 1, 2}},
         {"n.jpg", 3, 1, 2},
         "a.jpg n.jpg p.jpg c.jpg "},
        {"a head being made stays first",
         {{"m.jpg", 1, 1, 3}, {"c.jpg", 3, 1, 2}},
         {"n.jpg", 4, 1, 2},
         "m.jpg n.jpg c.jpg "},
        {"behind another head, equal levels go by file size",
         {{"a.tif", 4, 5, 2}, {"b.tif", 4, 50, 2}, {"c.tif", 3, 1, 2}},
         {"n.tif", 4, 20, 2},
         "a.tif n.tif b.tif c.tif "},
        {"a paused record is appended",
         {{"a.jpg", 4, 1, 2}, {"b.jpg", 1, 1, 2}},
         {"n.jpg", 4, 1, 6},
         "a.jpg b.jpg n.jpg "},
    };
    for (const Case& c : kCases) {
        std::vector<std::unique_ptr<OvkNFileData>> records;
        OvkNThumbThread worker;
        StopGuard guard(&worker);
        for (const Entry& e : c.queue) {
            records.push_back(Record(e.name, e.level, e.size, false));
            records.back()->m_nState = e.state;
            worker.GetQueue().Add(records.back().get());
        }
        records.push_back(Record(c.added.name, c.added.level, c.added.size, false));
        records.back()->m_nState = c.added.state;
        worker.Enqueue(records.back().get(), FALSE);
        EXPECT_EQ(Names(worker), c.order) << c.title;
        worker.GetQueue().RemoveAll();
    }
}

// The job's folder is kept with one trailing backslash; a last byte 0x5C
// that is the second byte of a double-byte character (0x95 0x5C) is no
// separator, so it gets one.
TEST(OvkNThumbThreadJob, TheFolderKeepsOneTrailingBackslash)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case kCases[] = {
        {"C:\\Photos", "C:\\Photos\\"},
        {"C:\\Photos\\", "C:\\Photos\\"},
        {"C:", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:\\\x95\x5C", "C:\\\x95\x5C\\"},
        {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},
        {"C:\\\x95\x5C\x5C", "C:\\\x95\x5C\x5C"},
        {"", ""},
    };
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    for (const Case& c : kCases) {
        worker.SetJob(c.given, RECT{0, 0, 160, 120}, nullptr, nullptr, nullptr);
        EXPECT_EQ(std::string(worker.m_strJobFolder), c.kept) << c.given;
    }
    worker.SetJob(nullptr, RECT{0, 0, 160, 120}, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(worker.m_strJobFolder), "");
}

TEST_F(ThumbTest, WithdrawAndRequeueOutsideARun)
{
    std::vector<std::unique_ptr<OvkNFileData>> r;
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        r.push_back(Record(n, 4, 1, false));
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    for (auto& x : r)
        worker.Enqueue(x.get(), FALSE);
    EXPECT_TRUE(worker.Withdraw(r[1].get(), FALSE, FALSE));
    EXPECT_EQ(r[1]->m_nState, kOvkNStateNone);
    EXPECT_EQ(Names(worker), "a.jpg c.jpg ");
    EXPECT_FALSE(worker.Withdraw(r[1].get(), FALSE, FALSE));  // not queued: left alone
    EXPECT_EQ(r[1]->m_nState, kOvkNStateNone);
    r[2]->m_pThumbnail = OvkXCreateImageBuffer(4, 4);
    EXPECT_TRUE(worker.Withdraw(r[2].get(), FALSE, FALSE));
    EXPECT_EQ(r[2]->m_nState, kOvkNStateDone);  // it keeps its thumbnail
    // A record that cannot be taken out (paused) is marked.
    r[0]->m_nState = kOvkNStatePaused;
    EXPECT_FALSE(worker.Withdraw(r[0].get(), FALSE, FALSE));
    EXPECT_EQ(r[0]->m_nState, kOvkNStateWithdrawAsked);
    // Requeue: a record being made is marked for a remake; others move.
    r[0]->m_nState = kOvkNStateMaking;
    EXPECT_TRUE(worker.Requeue(r[0].get(), TRUE, TRUE));
    EXPECT_EQ(r[0]->m_nState, kOvkNStateRemakeAsked);
    r[1]->m_nState = kOvkNStateQueued;
    r[1]->m_nLevel = 9;
    worker.Requeue(r[1].get(), TRUE, TRUE);
    EXPECT_EQ(Names(worker), "b.jpg a.jpg ");
    worker.GetQueue().RemoveAll();
    EXPECT_FALSE(OvkNIsInternalImageFile(nullptr));
    EXPECT_TRUE(OvkNIsInternalImageFile("IIF"));
    EXPECT_TRUE(OvkNIsInternalImageFile(".daf"));
    EXPECT_FALSE(OvkNIsInternalImageFile("jpg"));
}

TEST_F(ThumbTest, ProgressOverSevenRowsPostsOnly85And100)
{
    FakeSource source;
    source.rows = 7;
    std::unique_ptr<OvkNFileData> r = Record("p.jpg");
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source);
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(Codes(kOvkNNotifyThumbPercent), (std::vector<LPARAM>{85, 100}));
    EXPECT_EQ(r->m_nState, kOvkNStateDone);
    EXPECT_EQ(Codes(kOvkNNotifyThumbDone), (std::vector<LPARAM>{LPARAM(r.get())}));
    // The direct form: 14, 28, 42, 57, 71, 85, 100.
    window.received.clear();
    worker.m_nLastPercent = 0;
    for (int row = 1; row <= 7; ++row)
        worker.ReportProgress(row, 7);
    window.PumpFor(20);
    EXPECT_EQ(Codes(kOvkNNotifyThumbPercent), (std::vector<LPARAM>{85, 100}));
    EXPECT_EQ(worker.m_nLastPercent, 100);
}

TEST_F(ThumbTest, StatesAWorkerMoves)
{
    // What the grid does while the picture is being read (at row 1), the
    // state the record ends in and the codes it is reported with.
    enum Action { kNone, kWithdraw, kRedo, kInterrupt, kFailRead };
    struct Case {
        const char* title;
        Action action;
        int state;
        int done, failed;  // codes 1 and 2 for the record
        int reads;         // picture reads
    };
    const Case kCases[] = {
        {"made", kNone, kOvkNStateDone, 1, 0, 1},
        {"withdrawn while made: dropped, 5 and code 2", kWithdraw, kOvkNStateWithdrawn, 0, 1, 1},
        {"remake asked while made: made again", kRedo, kOvkNStateDone, 1, 1, 2},
        {"interrupted", kInterrupt, kOvkNStateInterrupted, 0, 1, 1},
        {"reader failure", kFailRead, kOvkNStateFailed, 0, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        window.received.clear();
        FakeSource source;
        std::unique_ptr<OvkNFileData> r = Record("s.jpg");
        OvkNThumbThread worker;
        StopGuard guard(&worker);
        Prepare(worker, &source);
        source.fail = c.action == kFailRead;
        int calls = 0;
        source.onRow = [&](int row) {
            if (row != 1 || calls++ > 0)
                return;
            if (c.action == kWithdraw)
                worker.Withdraw(r.get(), FALSE, FALSE);
            else if (c.action == kRedo)
                worker.Requeue(r.get(), TRUE, TRUE);
            else if (c.action == kInterrupt)
                worker.Wake(TRUE);
        };
        ASSERT_TRUE(Run(worker, {r.get()}));
        EXPECT_EQ(r->m_nState, c.state);
        int done = 0, failed = 0;
        for (LPARAM p : Codes(kOvkNNotifyThumbDone))
            done += p == LPARAM(r.get());
        for (LPARAM p : Codes(kOvkNNotifyThumbFailed))
            failed += p == LPARAM(r.get());
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(source.pictureReads, c.reads);
        EXPECT_EQ(window.Count(kOvkNNotifyQueueEnded), 1);
        EXPECT_EQ(worker.GetQueue().GetSize(), 0);
        EXPECT_EQ(OvkNGetRunningThumbWorkers(), 0);
    }
}

TEST_F(ThumbTest, AWithdrawalAfterReadingStillStoresAndReportsDone)
{
    // The picture is read whole; the grid withdraws while the worker stores.
    class Source : public FakeSource {
    public:
        int Store(bool server, const char* path, int level, OvkZTccb* image, void* target) override
        {
            worker->Withdraw(record, FALSE, FALSE);
            return FakeSource::Store(server, path, level, image, target);
        }
        OvkNThumbThread* worker = nullptr;
        OvkNFileData* record = nullptr;
    } source;
    std::unique_ptr<OvkNFileData> r = Record("w.jpg");
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source, this);
    source.worker = &worker;
    source.record = r.get();
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(r->m_nState, kOvkNStateWithdrawn);
    EXPECT_NE(r->m_pThumbnail, nullptr);
    EXPECT_EQ(Codes(kOvkNNotifyThumbDone), (std::vector<LPARAM>{LPARAM(r.get())}));
}

TEST_F(ThumbTest, APauseLetsGoWithTheReleasedEventAndResumes)
{
    FakeSource source;
    source.rows = 4;
    std::unique_ptr<OvkNFileData> r = Record("p.jpg");
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source);
    // The grid's handshake: reset the event, raise the worker, mark the
    // record paused while it is made, wait for the event.
    bool paused = false;
    source.onRow = [&](int row) {
        if (row == 1 && !paused) {
            paused = true;
            OvkZSemaphoreLock lock(worker.GetRecordLock());
            worker.GetReleasedEvent()->ResetEvent();
            r->m_nState = kOvkNStateMakingPaused;
        }
    };
    r->m_nState = kOvkNStateQueued;
    worker.Enqueue(r.get(), FALSE);
    worker.StartWork();
    ASSERT_TRUE(window.PumpUntil([&] { return paused; }, 5000));
    EXPECT_EQ(WaitForSingleObject(worker.GetReleasedEvent()->m_hObject, 5000), WAIT_OBJECT_0);
    window.PumpFor(300);
    EXPECT_EQ(window.Count(kOvkNNotifyThumbFailed), 0);  // a pause is not reported
    {
        OvkZSemaphoreLock lock(worker.GetRecordLock());
        EXPECT_EQ(r->m_nState, kOvkNStatePaused);  // taken up as a paused head
        r->m_nState = kOvkNStateQueued;            // resumed
    }
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyQueueEnded) == 1; }, 5000));
    EXPECT_EQ(r->m_nState, kOvkNStateDone);
    EXPECT_EQ(source.pictureReads, 2);
}

// A grid resumes a record it finds still pausing by putting it back to
// "being made"; when the worker had already let go of it, the record waits
// in the queue in that state. The worker, which makes nothing between two
// records, makes it again from the start.
TEST_F(ThumbTest, ARecordResumedBeforeItsPauseWasTakenUpIsMadeAgain)
{
    FakeSource source;
    std::unique_ptr<OvkNFileData> resumed = Record("r.jpg");
    std::unique_ptr<OvkNFileData> next = Record("s.jpg");
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source);
    for (OvkNFileData* r : {resumed.get(), next.get()}) {
        r->m_nState = kOvkNStateQueued;
        worker.Enqueue(r, FALSE);
    }
    {
        OvkZSemaphoreLock lock(worker.GetRecordLock());
        resumed->m_nState = kOvkNStateMaking;
    }
    worker.StartWork();
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyQueueEnded) == 1; }, 5000));
    EXPECT_EQ(resumed->m_nState, kOvkNStateDone);
    EXPECT_NE(resumed->m_pThumbnail, nullptr);
    EXPECT_EQ(next->m_nState, kOvkNStateDone);
    EXPECT_EQ(source.pictureReads, 2);
    EXPECT_EQ(worker.GetQueue().GetSize(), 0);
}

TEST_F(ThumbTest, LevelsSourcesAndTheCache)
{
    FakeSource source;
    std::unique_ptr<OvkNFileData> r = Record("c.jpg");
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source, this);

    // Kind 0 with an embedded thumbnail: no picture read, stored at level 0.
    source.embeddedWidth = 64;
    source.embeddedHeight = 48;
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(source.pictureReads, 0);
    EXPECT_EQ(r->m_nQuality, 0);
    EXPECT_EQ(r->m_rcThumbnail.right, 64);
    EXPECT_EQ(source.storedLevel, 0);
    EXPECT_EQ(r->m_rcImage.right, 400);  // the picture size asked afterwards

    // Kind 0 from the cache: the entry is read, not the picture; not stored.
    source.cache[std::string(r->m_strPath)] = {files.File("ENTRY00001.jpg"), 1};
    const int stores = source.stores;
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(source.picturePath, files.File("ENTRY00001.jpg"));
    EXPECT_EQ(source.stores, stores);
    EXPECT_EQ(r->m_nQuality, 1);

    // Kind 2: a level-1 entry is not good enough; read through the zoom.
    r->m_nSourceKind = 2;
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(source.picturePath, std::string(r->m_strPath));
    EXPECT_TRUE(source.lastZoom);
    EXPECT_EQ(r->m_nQuality, 2);
    EXPECT_EQ(source.readWidth, 160);
    EXPECT_EQ(source.readHeight, 120);

    // Kind 3: never the cache; a picture smaller than the box is read at
    // its own size and not stored.
    r->m_nSourceKind = 3;
    r->m_rcImage = RECT{0, 0, -1, -1};
    source.width = 50;
    source.height = 20;
    const int lookups = source.lookups;
    const int stored = source.stores;
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(source.lookups, lookups);
    EXPECT_EQ(source.stores, stored);
    EXPECT_EQ(source.readWidth, 50);
    EXPECT_EQ(r->m_rcImage.right, 50);

    // A picture one pixel wide fitted into the box: at least one pixel.
    r->m_nSourceKind = 1;
    r->m_rcImage = RECT{0, 0, -1, -1};
    source.cache.clear();
    source.width = 1;
    source.height = 5000;
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(r->m_nState, kOvkNStateDone);
    EXPECT_GE(source.readWidth, 1);
    EXPECT_GE(source.readHeight, 1);
    // No size at all: a clean failure.
    source.width = 0;
    r->m_rcImage = RECT{0, 0, -1, -1};
    ASSERT_TRUE(Run(worker, {r.get()}));
    EXPECT_EQ(r->m_nState, kOvkNStateFailed);
}

// A listed record keeps its path lower-cased; the worker reads its file by
// the folder and the name as listed (the file's own case) when they are
// that path, and by the path itself otherwise (a shortcut's target).
TEST(OwnCasePath, FolderAndNameWhenTheyAreThePath)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* lowered;
        const char* expected;
    } cases[] = {
        {"C:\\Photos\\", "IMG_0001.JPG", "c:\\photos\\img_0001.jpg", "C:\\Photos\\IMG_0001.JPG"},
        {"c:\\photos\\", "img_0001.jpg", "c:\\photos\\img_0001.jpg", "c:\\photos\\img_0001.jpg"},
        // A shortcut's record: its path is the target's.
        {"C:\\Photos\\", "Link.lnk", "d:\\other\\target.jpg", "d:\\other\\target.jpg"},
        {"C:\\Photos\\", "IMG_0001.JPG", "c:\\photos\\img_0002.jpg", "c:\\photos\\img_0002.jpg"},
        {"C:\\Photos\\", "IMG_0001.JPG", "c:\\photos\\img_0001.jpgx", "c:\\photos\\img_0001.jpgx"},
        // Not listed from a folder (no folder or no name kept).
        {"", "IMG_0001.JPG", "img_0001.jpg", "img_0001.jpg"},
        {"C:\\Photos\\", "", "c:\\photos\\", "c:\\photos\\"},
        // Double-byte names keep their trail bytes (0x41 and 0x5C here).
        {"C:\\A\\", "\x83\x41\x95\x5CX.JPG", "c:\\a\\\x83\x41\x95\x5Cx.jpg", "C:\\A\\\x83\x41\x95\x5CX.JPG"},
        {"C:\\A\\", "\x83\x41.JPG", "c:\\a\\\x83\x61.jpg", "c:\\a\\\x83\x61.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(OvkNOwnCasePath(c.folder, c.name, c.lowered)), c.expected) << c.folder << c.name;
}

TEST_F(ThumbTest, AListedRecordIsReadByItsFilesOwnName)
{
    FakeSource source;
    std::unique_ptr<OvkNFileData> listed = Record("Mixed_Case.JPG");
    listed->m_strFolder = (files.Path() + "\\").c_str();
    listed->m_strPath = OvkYBase::MakeLower(listed->m_strPath);
    // A record whose name is not its path's (a shortcut to a picture).
    std::unique_ptr<OvkNFileData> link = Record("Target.JPG");
    link->m_strFolder = (files.Path() + "\\").c_str();
    link->m_strName = "Link.lnk";
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source, this);

    ASSERT_TRUE(Run(worker, {listed.get()}));
    EXPECT_EQ(listed->m_nState, kOvkNStateDone);
    EXPECT_EQ(source.picturePath, files.File("Mixed_Case.JPG"));
    EXPECT_EQ(source.storedPath, files.File("Mixed_Case.JPG"));
    EXPECT_EQ(std::string(listed->m_strPath), std::string(OvkYBase::MakeLower(files.File("Mixed_Case.JPG").c_str())));

    ASSERT_TRUE(Run(worker, {link.get()}));
    EXPECT_EQ(link->m_nState, kOvkNStateDone);
    EXPECT_EQ(source.picturePath, files.File("Target.JPG"));
}

TEST_F(ThumbTest, MissingAndHeldFiles)
{
    FakeSource source;
    std::unique_ptr<OvkNFileData> gone = Record("gone.jpg");
    std::unique_ptr<OvkNFileData> held = Record("held.jpg");
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source);
    // Deleted before making: fails at once.
    DeleteFileA(gone->m_strPath);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(Run(worker, {gone.get()}));
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(gone->m_nState, kOvkNStateFailed);
    EXPECT_EQ(Codes(kOvkNNotifyThumbFailed), (std::vector<LPARAM>{LPARAM(gone.get())}));

    // Held open by a writer: waited for until the grid withdraws it.
    HANDLE writer = CreateFileA(held->m_strPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    held->m_nState = kOvkNStateQueued;
    worker.Enqueue(held.get(), FALSE);
    worker.StartWork();
    window.PumpFor(500);
    EXPECT_EQ(window.Count(kOvkNNotifyQueueEnded), 1);  // still waiting
    worker.GetReleasedEvent()->ResetEvent();
    worker.Withdraw(held.get(), FALSE, FALSE);
    EXPECT_EQ(WaitForSingleObject(worker.GetReleasedEvent()->m_hObject, 3000), WAIT_OBJECT_0);
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyQueueEnded) == 2; }, 3000));
    EXPECT_EQ(held->m_nState, kOvkNStateWithdrawn);
    CloseHandle(writer);
    EXPECT_EQ(source.pictureReads, 0);
}

// The library's own reading of sample pictures: the embedded thumbnail of
// a camera-like JPEG without a full decode, then the cache entry.
class SpySource : public OvkNThumbSource {
public:
    OvkZTccb* ReadEmbedded(const char* path, OvkBGIORAccess* readers, RowHook hook, void* user, bool* stopped) override
    {
        ++embeddedReads;
        return OvkNThumbSource::ReadEmbedded(path, readers, hook, user, stopped);
    }
    OvkZTccb* ReadPicture(const char* path, OvkBGIORAccess* readers, int w, int h, bool zoom, RowHook hook,
                          void* user) override
    {
        ++pictureReads;
        picturePath = path;
        return OvkNThumbSource::ReadPicture(path, readers, w, h, zoom, hook, user);
    }
    OvkZTccb* ReadEntry(const char* entry) override
    {
        ++entryReads;
        entryPath = entry;
        return OvkNThumbSource::ReadEntry(entry);
    }
    int embeddedReads = 0, pictureReads = 0, entryReads = 0;
    std::string picturePath, entryPath;
};

TEST_F(ThumbTest, RealPicturesEmbeddedThumbnailThenCache)
{
    ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    const std::string cache = files.File("cache");
    OvkNThumbnailCache::Start(cache.c_str(), 2000, &writers, &devices);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("camera.jpg"), &bytes));
    ASSERT_TRUE(corvane_test::WriteWholeFile(files.File("camera.jpg"), bytes));
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("exif.jpg"), &bytes));
    ASSERT_TRUE(corvane_test::WriteWholeFile(files.File("turned.jpg"), bytes));
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("thin.jpg"), &bytes));
    ASSERT_TRUE(corvane_test::WriteWholeFile(files.File("thin.jpg"), bytes));

    SpySource source;
    std::unique_ptr<OvkNFileData> camera = Record("camera.jpg", 4, 1, false);
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, &source, this);
    ASSERT_TRUE(Run(worker, {camera.get()}));
    ASSERT_EQ(camera->m_nState, kOvkNStateDone);
    EXPECT_EQ(source.embeddedReads, 1);
    EXPECT_EQ(source.pictureReads, 0);
    ASSERT_NE(camera->m_pThumbnail, nullptr);
    EXPECT_EQ(camera->m_pThumbnail->GetRect().Width(), 64);
    EXPECT_EQ(camera->m_pThumbnail->GetRect().Height(), 48);
    EXPECT_EQ(camera->m_rcImage.right, 320);
    EXPECT_EQ(camera->m_rcImage.bottom, 240);

    // Asked again: the cache entry is decoded, not the picture.
    std::string entry;
    ASSERT_EQ(OvkNThumbnailCache::Lookup(&entry, camera->m_strPath, -1, false, false), kOvkNCacheFound);
    ASSERT_TRUE(Run(worker, {camera.get()}));
    EXPECT_EQ(camera->m_nState, kOvkNStateDone);
    EXPECT_EQ(source.embeddedReads, 1);
    EXPECT_EQ(source.pictureReads, 0);
    EXPECT_EQ(source.entryReads, 1);
    EXPECT_EQ(_stricmp(source.entryPath.c_str(), entry.c_str()), 0) << source.entryPath;
    ASSERT_NE(camera->m_pThumbnail, nullptr);
    EXPECT_EQ(camera->m_pThumbnail->GetRect().Width(), 64);

    // A picture turned by its orientation when the record knows it, and a
    // picture one pixel wide.
    std::unique_ptr<OvkNFileData> turned = Record("turned.jpg", 4, 1, false);
    turned->m_nSourceKind = 3;
    ASSERT_EQ(turned->OpenReader("", 0), 1);
    EXPECT_EQ(turned->m_nRotation, 90);
    std::unique_ptr<OvkNFileData> thin = Record("thin.jpg", 4, 1, false);
    thin->m_nSourceKind = 1;
    ASSERT_TRUE(Run(worker, {turned.get(), thin.get()}));
    EXPECT_EQ(turned->m_nState, kOvkNStateDone);
    ASSERT_NE(turned->m_pThumbnail, nullptr);
    EXPECT_EQ(turned->m_pThumbnail->GetRect().Width(), 240);
    EXPECT_EQ(turned->m_pThumbnail->GetRect().Height(), 320);
    EXPECT_EQ(turned->m_rcThumbnail.right, 240);
    EXPECT_EQ(thin->m_nState, kOvkNStateDone);
    ASSERT_NE(thin->m_pThumbnail, nullptr);
    EXPECT_GE(thin->m_pThumbnail->GetRect().Width(), 1);
    EXPECT_EQ(thin->m_pThumbnail->GetRect().Height(), 120);
}

// The worker's own source takes a cache entry through the lookup that
// stamps it: the thumbnail is the entry's pixels (as a decode of the entry
// by name gives them) and the entry is stamped, with the worker alone and
// with decoding threads.
TEST_F(ThumbTest, DefaultSourceDecodesTheEntryItsLookupRead)
{
    ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    const std::string cache = files.File("cache");
    OvkNThumbnailCache::Start(cache.c_str(), 2000, &writers, &devices);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("camera.jpg"), &bytes));
    ASSERT_TRUE(corvane_test::WriteWholeFile(files.File("entry.jpg"), bytes));
    auto pixels = [](OvkZTccb* b) {
        const OvkZRect r = b->GetRect();
        std::vector<uint32_t> p(size_t(r.Width()) * size_t(r.Height()));
        EXPECT_EQ(b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), p.data(), OvkZArraySize(r.Width(), r.Height())),
                  kOvkOk);
        return p;
    };
    for (int decoders : {0, 2}) {
        SCOPED_TRACE(decoders);
        std::unique_ptr<OvkNFileData> record = Record("entry.jpg", 4, 1, false);
        OvkNThumbThread worker;
        StopGuard guard(&worker);
        int store = 0;
        Prepare(worker, nullptr, &store);
        worker.SetDecoderCount(decoders);
        ASSERT_TRUE(Run(worker, {record.get()}));
        ASSERT_EQ(record->m_nState, kOvkNStateDone);
        std::string entry;
        ASSERT_EQ(OvkNThumbnailCache::Lookup(&entry, record->m_strPath, -1, false, false), kOvkNCacheFound);
        const FILETIME old = {0x12345678u, 0x01C3D000u};
        HANDLE h = CreateFileA(entry.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
        CloseHandle(h);

        ASSERT_TRUE(Run(worker, {record.get()}));
        ASSERT_EQ(record->m_nState, kOvkNStateDone);
        ASSERT_NE(record->m_pThumbnail, nullptr);
        OvkNThumbSource plain;
        OvkZTccb* byName = plain.ReadEntry(entry.c_str());
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(record->m_pThumbnail->GetRect().Width(), byName->GetRect().Width());
        EXPECT_EQ(record->m_pThumbnail->GetRect().Height(), byName->GetRect().Height());
        EXPECT_TRUE(pixels(record->m_pThumbnail) == pixels(byName));
        (void)byName->GetSection()->DeleteTccb(byName);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(entry.c_str(), GetFileExInfoStandard, &data));
        EXPECT_NE(CompareFileTime(&data.ftLastWriteTime, &old), 0);
        ASSERT_TRUE(DeleteFileA(entry.c_str()));
    }
}

// Cache entries read by decoding threads: each thumbnail is a buffer of
// its own holding the entry's pixels (as a decode of the entry by name
// gives them), and once the run has ended the section holds the thumbnails
// and nothing the decoders kept for their work.
TEST_F(ThumbTest, DecodersMakeEntriesIntoBuffersOfTheirOwn)
{
    ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    const std::string cache = files.File("cache");
    OvkNThumbnailCache::Start(cache.c_str(), 2000, &writers, &devices);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("camera.jpg"), &bytes));
    std::vector<std::unique_ptr<OvkNFileData>> records;
    std::vector<OvkNFileData*> queue;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "c" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(corvane_test::WriteWholeFile(files.File(name), bytes));
        records.push_back(Record(name, 4, 1, false));
        queue.push_back(records.back().get());
    }
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    int store = 0;
    Prepare(worker, nullptr, &store);
    worker.SetDecoderCount(3);
    ASSERT_TRUE(Run(worker, queue, 30000));  // the entries are stored
    OvkZTccbSection* section = OvkXGetDefaultSection();
    ASSERT_NE(section, nullptr);
    const int before = section->GetCount();
    ASSERT_TRUE(Run(worker, queue, 30000));  // and read
    std::vector<const OvkZTccb*> seen;
    for (OvkNFileData* r : queue) {
        SCOPED_TRACE(static_cast<const char*>(r->m_strName));
        ASSERT_EQ(r->m_nState, kOvkNStateDone);
        ASSERT_NE(r->m_pThumbnail, nullptr);
        EXPECT_EQ(r->m_pThumbnail->GetPixelSize(), 4);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), r->m_pThumbnail), 0);
        seen.push_back(r->m_pThumbnail);
        std::string entry;
        ASSERT_EQ(OvkNThumbnailCache::Lookup(&entry, r->m_strPath, -1, false, false), kOvkNCacheFound);
        OvkNThumbSource plain;
        OvkZTccbHolder byName(plain.ReadEntry(entry.c_str()));
        ASSERT_NE(byName.Get(), nullptr);
        const OvkZRect rect = byName->GetRect(), made = r->m_pThumbnail->GetRect();
        ASSERT_EQ(made.left, rect.left);
        ASSERT_EQ(made.top, rect.top);
        ASSERT_EQ(made.Width(), rect.Width());
        ASSERT_EQ(made.Height(), rect.Height());
        // One row past the picture reads the fill of each.
        const OvkZRect read(0, 0, rect.Width(), rect.Height() + 1);
        std::vector<uint32_t> ours(size_t(read.Width()) * size_t(read.Height()), 0);
        std::vector<uint32_t> theirs(ours.size(), 0);
        ASSERT_EQ(r->m_pThumbnail->ReadRect(read, OvkZRect(0, 0, read.Width(), read.Height()), ours.data(),
                                            OvkZArraySize(read.Width(), read.Height())),
                  kOvkOk);
        ASSERT_EQ(byName->ReadRect(read, OvkZRect(0, 0, read.Width(), read.Height()), theirs.data(),
                                   OvkZArraySize(read.Width(), read.Height())),
                  kOvkOk);
        EXPECT_TRUE(ours == theirs);
    }
    // Every record's thumbnail was replaced by one of the second run: the
    // count stands where it was once the decoders have seen the run end.
    const DWORD end = GetTickCount() + 5000;
    while (section->GetCount() != before && GetTickCount() < end)
        Sleep(10);
    EXPECT_EQ(section->GetCount(), before);
}

TEST_F(ThumbTest, DamagedFilesFailCleanly)
{
    ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("camera.jpg"), &good));
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 40, 80);
    corpus.push_back(std::vector<uint8_t>());  // an empty file
    std::vector<std::unique_ptr<OvkNFileData>> records;
    std::vector<OvkNFileData*> queue;
    for (size_t i = 0; i < corpus.size(); ++i) {
        const std::string name = "m" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(corvane_test::WriteWholeFile(files.File(name), corpus[i]));
        records.push_back(Record(name, 4, 1, false));
        records.back()->m_nSourceKind = int(i % 2) * 3;  // embedded thumbnail first, or the picture only
        queue.push_back(records.back().get());
    }
    // A scrambled container that no key opens.
    ASSERT_TRUE(corvane_test::WriteWholeFile(files.File("s.jpg.$ovks1"), good));
    records.push_back(Record("s.jpg.$ovks1", 4, 1, false));
    queue.push_back(records.back().get());
    printf("[ corpus   ] %zu damaged pictures\n", corpus.size());

    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, nullptr);
    ASSERT_TRUE(Run(worker, queue, 60000));
    int made = 0, failed = 0;
    for (const auto& r : records) {
        EXPECT_TRUE(r->m_nState == kOvkNStateDone || r->m_nState == kOvkNStateFailed) << r->m_strName;
        made += r->m_nState == kOvkNStateDone;
        failed += r->m_nState == kOvkNStateFailed;
        if (r->m_nState == kOvkNStateDone) {
            ASSERT_NE(r->m_pThumbnail, nullptr);
            EXPECT_GE(r->m_pThumbnail->GetRect().Width(), 1);
        }
    }
    printf("[ corpus   ] %d made, %d failed\n", made, failed);
    EXPECT_EQ(records.back()->m_nState, kOvkNStateFailed);
    EXPECT_EQ(records[records.size() - 2]->m_nState, kOvkNStateFailed);  // the empty file
    EXPECT_EQ(window.Count(kOvkNNotifyThumbDone) + window.Count(kOvkNNotifyThumbFailed), int(records.size()));
}

}  // namespace ovkn_thumb_thread_test
}  // namespace

namespace {
namespace ovkn_thumb_thread_test {

TEST_F(ThumbTest, DecodersReadAheadWhileTheWorkerPostsInQueueOrder)
{
    ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("s420.jpg"), &bytes));
    std::vector<std::unique_ptr<OvkNFileData>> records;
    std::vector<OvkNFileData*> queue;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "d" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(corvane_test::WriteWholeFile(files.File(name), bytes));
        records.push_back(Record(name, 4, 1, false));
        records.back()->m_nSourceKind = 1;
        queue.push_back(records.back().get());
    }
    OvkNThumbThread worker;
    StopGuard guard(&worker);
    Prepare(worker, nullptr);
    worker.SetDecoderCount(3);
    EXPECT_EQ(worker.GetDecoderCount(), 3);
    ASSERT_TRUE(Run(worker, queue, 30000));
    std::vector<LPARAM> expected;
    for (OvkNFileData* r : queue) {
        EXPECT_EQ(r->m_nState, kOvkNStateDone);
        ASSERT_NE(r->m_pThumbnail, nullptr);
        EXPECT_EQ(r->m_pThumbnail->GetRect().Width(), 160);
        EXPECT_EQ(r->m_pThumbnail->GetRect().Height(), 120);
        EXPECT_EQ(r->m_nQuality, 1);
        expected.push_back(LPARAM(r));
    }
    EXPECT_EQ(Codes(kOvkNNotifyThumbDone), expected);

    // Withdrawals and an interrupt during a run drop what was read ahead:
    // nothing is reported twice and the run ends. Record 29 is paused, so
    // the worker stops there (however fast it runs) while the decoders may
    // read the records behind it ahead; those are withdrawn.
    window.received.clear();
    for (OvkNFileData* r : queue) {
        r->m_nState = kOvkNStateQueued;
        worker.Enqueue(r, FALSE);
    }
    {
        OvkZSemaphoreLock lock(worker.GetRecordLock());
        queue[29]->m_nState = kOvkNStatePaused;
    }
    worker.StartWork();
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyThumbDone) >= 29; }, 10000));
    for (int i = 30; i < 40; ++i)
        worker.Withdraw(queue[size_t(i)], FALSE, FALSE);
    window.PumpFor(30);
    worker.Wake(TRUE);
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyQueueEnded) == 1; }, 10000));
    ASSERT_TRUE(worker.WaitIdleFor(5000));
    EXPECT_LE(window.Count(kOvkNNotifyThumbDone) + window.Count(kOvkNNotifyThumbFailed), 30);
    for (int i = 30; i < 40; ++i)
        EXPECT_EQ(queue[size_t(i)]->m_nState, kOvkNStateDone);  // withdrawn with the thumbnail they had
    worker.SetDecoderCount(0);
    EXPECT_EQ(worker.GetDecoderCount(), 0);
}

}  // namespace ovkn_thumb_thread_test
}  // namespace

namespace {
namespace ovkn_thumb_thread_test {

// Marker segments for building heads of JPEG files.
std::vector<uint8_t> Segment(uint8_t marker, size_t payload, uint8_t fill = 0)
{
    std::vector<uint8_t> s = {0xFF, marker, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)};
    s.insert(s.end(), payload, fill);
    return s;
}

std::vector<uint8_t> Frame(uint8_t marker, int width, int height)
{
    std::vector<uint8_t> s = {
        0xFF, marker, 0, 17, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 3};
    s.insert(s.end(), 9, 0x11);
    return s;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(JpegFrameSize, MarkersUpToTheFrameHeader)
{
    const std::vector<uint8_t> soi = {0xFF, 0xD8};
    const std::vector<uint8_t> exif = Segment(0xE1, 65533, 0xFF);  // the longest segment, all 0xFF inside
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        bool ok;
        int width, height;
    };
    const std::vector<uint8_t> whole = Join({soi, exif, Segment(0xDB, 67), Frame(0xC0, 4000, 3000)});
    const Case kCases[] = {
        {"baseline behind a full Exif segment", whole, true, 4000, 3000},
        {"progressive behind tables", Join({soi, Segment(0xC4, 30), Segment(0xDB, 67), Frame(0xC2, 17, 9)}), true, 17,
         9},
        {"fill bytes and a restart-free marker", Join({soi, {0xFF, 0xFF, 0x01}, Frame(0xC1, 1, 65535)}), true, 1,
         65535},
        {"DAC and JPG are no frames", Join({soi, Segment(0xCC, 4), Segment(0xC8, 2), Frame(0xC3, 640, 480)}), true, 640,
         480},
        {"a scan before any frame", Join({soi, Segment(0xDA, 10), Frame(0xC0, 8, 8)}), false, 0, 0},
        {"the end before any frame", Join({soi, {0xFF, 0xD9}, Frame(0xC0, 8, 8)}), false, 0, 0},
        {"height 0 (given later)", Join({soi, Frame(0xC0, 8, 0)}), false, 0, 0},
        {"frame header cut after the height", std::vector<uint8_t>(whole.begin(), whole.end() - 13), false, 0, 0},
        {"segment running past the head", std::vector<uint8_t>(whole.begin(), whole.begin() + 1000), false, 0, 0},
        {"no start of image", Join({{0xFF, 0xD9}, Frame(0xC0, 8, 8)}), false, 0, 0},
        {"a length below 2", Join({soi, {0xFF, 0xE0, 0, 1}, Frame(0xC0, 8, 8)}), false, 0, 0},
        {"a byte that is no marker", Join({soi, {0x00}, Frame(0xC0, 8, 8)}), false, 0, 0},
        {"empty", {}, false, 0, 0},
    };
    for (const Case& c : kCases) {
        int w = -1, h = -1;
        EXPECT_EQ(OvkNJpegFrameSize(c.bytes.data(), c.bytes.size(), &w, &h), c.ok) << c.title;
        if (c.ok) {
            EXPECT_EQ(w, c.width) << c.title;
            EXPECT_EQ(h, c.height) << c.title;
        }
    }
    EXPECT_FALSE(OvkNJpegFrameSize(nullptr, 100, nullptr, nullptr));
}

// A JPEG's head: 16 KB when its frame header is within them, up to 128 KB
// when it is further (or cut by the 16 KB), the whole of a shorter file;
// always the file's own first bytes.
TEST(JpegHead, SixteenKilobytesFirstAndMoreOnlyForAFrameFurtherOn)
{
    const std::vector<uint8_t> soi = {0xFF, 0xD8};
    const std::vector<uint8_t> tail(300 * 1024, 0x55);
    const std::vector<uint8_t> big = Segment(0xE1, 60000);
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        size_t headSize;
        bool found;
    };
    const Case kCases[] = {
        {"frame near the start", Join({soi, Segment(0xDB, 67), Frame(0xC0, 4000, 3000), tail}), 16 * 1024, true},
        {"a file shorter than the first read", Join({soi, Frame(0xC0, 20, 10), std::vector<uint8_t>(400, 1)}),
         2 + 19 + 400, true},
        {"frame header cut by the first read",
         Join({soi, Segment(0xE1, 16384 - 2 - 4 - 5), Frame(0xC0, 640, 480), tail}), 128 * 1024, true},
        {"frame behind a 40 KB segment", Join({soi, Segment(0xE1, 40000), Frame(0xC0, 33, 44), tail}), 128 * 1024,
         true},
        {"frame in a file of 20 KB",
         Join({soi, Segment(0xE1, 17000), Frame(0xC0, 7, 5), std::vector<uint8_t>(3000, 2)}), 2 + 17004 + 19 + 3000,
         true},
        {"frame beyond 128 KB", Join({soi, big, big, big, Frame(0xC0, 8, 8), tail}), 128 * 1024, false},
    };
    corvane_test::TempFolder folder;
    for (const Case& c : kCases) {
        const std::string path = folder.File("head.jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, c.bytes)) << c.title;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.title;
        std::vector<uint8_t> head = {1, 2, 3};
        OvkNReadJpegHead(file, &head);
        CloseHandle(file);
        ASSERT_EQ(head.size(), c.headSize) << c.title;
        EXPECT_TRUE(std::equal(head.begin(), head.end(), c.bytes.begin())) << c.title;
        int w = 0, h = 0;
        EXPECT_EQ(OvkNJpegFrameSize(head.data(), head.size(), &w, &h), c.found) << c.title;
    }
}

// With reports in batches the worker posts code 81 instead of 1 or 2 per
// record; the reports come out in the order made, each once, and those of a
// record dropped before they are taken never do. The picture sizes come
// from the files' heads (equal to the record's own size query); a folder
// named like a picture fails.
TEST_F(ThumbTest, ReportsGatheredIntoBatchesAndSizesFromTheHead)
{
    ASSERT_TRUE(GetSamples().ok) << GetSamples().log;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(GetSamples().File("s420.jpg"), &bytes));
    std::vector<std::unique_ptr<OvkNFileData>> records;
    std::vector<OvkNFileData*> queue;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "b" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(corvane_test::WriteWholeFile(files.File(name), bytes));
        records.push_back(Record(name, 4, 1, false));
        records.back()->m_nSourceKind = 1;
        queue.push_back(records.back().get());
    }
    ASSERT_TRUE(CreateDirectoryA(files.File("folder.jpg").c_str(), nullptr));
    records.push_back(Record("folder.jpg", 4, 1, false));
    records.back()->m_nIsImage = 1;
    queue.push_back(records.back().get());
    const SIZE size = OvkNFileData::GetImageSize(files.File("b0.jpg").c_str(), "", &readers, nullptr);
    ASSERT_GT(size.cx, 0);

    for (int decoders : {0, 2}) {
        OvkNThumbThread worker;
        StopGuard guard(&worker);
        Prepare(worker, nullptr);
        worker.SetReportsInBatches(TRUE);
        worker.SetDecoderCount(decoders);
        window.received.clear();
        for (const auto& r : records) {
            r->m_rcImage = RECT{0, 0, -1, -1};
            (void)OvkZTccbHolder(r->m_pThumbnail).Free();
            r->m_pThumbnail = nullptr;
        }
        ASSERT_TRUE(Run(worker, queue, 30000));
        EXPECT_EQ(window.Count(kOvkNNotifyThumbDone) + window.Count(kOvkNNotifyThumbFailed), 0);
        EXPECT_GE(window.Count(kOvkNNotifyThumbBatch), 1);
        EXPECT_LE(window.Count(kOvkNNotifyThumbBatch), 13);
        worker.DropReports(queue[3]);
        std::vector<OvkNThumbThread::ThumbReport> taken;
        EXPECT_TRUE(worker.TakeReports(&taken, 5));
        EXPECT_FALSE(worker.TakeReports(&taken, 100));
        EXPECT_FALSE(worker.TakeReports(&taken, 100));
        ASSERT_EQ(taken.size(), queue.size() - 1) << decoders;
        size_t k = 0;
        for (size_t i = 0; i < queue.size(); ++i) {
            if (i == 3)
                continue;
            EXPECT_EQ(taken[k].record, queue[i]) << i;
            EXPECT_EQ(taken[k].code, i + 1 == queue.size() ? kOvkNNotifyThumbFailed : kOvkNNotifyThumbDone) << i;
            ++k;
        }
        for (size_t i = 0; i + 1 < queue.size(); ++i) {
            EXPECT_EQ(queue[i]->m_nState, kOvkNStateDone) << i;
            EXPECT_EQ(queue[i]->m_rcImage.right, size.cx) << i;
            EXPECT_EQ(queue[i]->m_rcImage.bottom, size.cy) << i;
        }
        EXPECT_EQ(queue.back()->m_nState, kOvkNStateFailed);
        worker.SetDecoderCount(0);
    }
}

// A worker whose readiness step can be called straight.
class PreparingWorker : public OvkNThumbThread {
public:
    using OvkNThumbThread::PrepareProduce;
};

bool NoStop(void*)
{
    return false;
}

// A JPEG's size for a record whose size is not known: read from the file's
// head the first time, then remembered for the file as long as its length
// and times stay those of that reading (the head is not read again: a
// frame header rewritten in place with the times put back is not seen),
// and read again once either changes. Other workers read the file itself.
TEST(JpegSizeRemembered, WhileTheFilesLengthAndTimesStay)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("p.jpg");
    const std::vector<uint8_t> soi = {0xFF, 0xD8};
    const std::vector<uint8_t> tail(5000, 0x55);
    auto write = [&](int w, int h, size_t tailBytes) {
        return corvane_test::WriteWholeFile(
            path, Join({soi, Segment(0xDB, 67), Frame(0xC0, w, h), std::vector<uint8_t>(tailBytes, 0x55)}));
    };
    auto attributes = [&](WIN32_FILE_ATTRIBUTE_DATA* data) {
        return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, data) != FALSE;
    };
    auto sizeBy = [&](PreparingWorker& worker, int* w, int* h) {
        OvkNThumbThread::Job job;
        job.path = path.c_str();
        job.isImage = 1;
        OvkNThumbThread::Result result;
        const bool ready = worker.PrepareProduce(job, &result, &NoStop, nullptr);
        *w = result.pictureKnown ? int(result.picture.right) : -1;
        *h = result.pictureKnown ? int(result.picture.bottom) : -1;
        return ready;
    };
    PreparingWorker worker;
    StopGuard guard(&worker);
    int w = 0, h = 0;

    ASSERT_TRUE(write(640, 480, tail.size()));
    WIN32_FILE_ATTRIBUTE_DATA first;
    ASSERT_TRUE(attributes(&first));
    ASSERT_TRUE(sizeBy(worker, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // Rewritten in place with the same length and its times put back.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> other = Join({soi, Segment(0xDB, 67), Frame(0xC0, 320, 200), tail});
    DWORD wrote = 0;
    EXPECT_TRUE(WriteFile(file, other.data(), DWORD(other.size()), &wrote, nullptr));
    EXPECT_TRUE(SetFileTime(file, &first.ftCreationTime, nullptr, &first.ftLastWriteTime));
    CloseHandle(file);
    WIN32_FILE_ATTRIBUTE_DATA second;
    ASSERT_TRUE(attributes(&second));
    ASSERT_EQ(second.nFileSizeLow, first.nFileSizeLow);
    ASSERT_EQ(CompareFileTime(&second.ftLastWriteTime, &first.ftLastWriteTime), 0);
    ASSERT_EQ(CompareFileTime(&second.ftCreationTime, &first.ftCreationTime), 0);
    ASSERT_TRUE(sizeBy(worker, &w, &h));
    EXPECT_EQ(w, 640) << "the head was read again";
    EXPECT_EQ(h, 480);
    {
        PreparingWorker fresh;
        StopGuard freshGuard(&fresh);
        ASSERT_TRUE(sizeBy(fresh, &w, &h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 200);
    }

    // A later write time: read again.
    file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER later;
    later.LowPart = first.ftLastWriteTime.dwLowDateTime;
    later.HighPart = first.ftLastWriteTime.dwHighDateTime;
    later.QuadPart += 20000000;  // two seconds
    const FILETIME laterTime = {later.LowPart, later.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &laterTime));
    CloseHandle(file);
    ASSERT_TRUE(sizeBy(worker, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    // Another length with the same write time: read again.
    ASSERT_TRUE(write(33, 44, tail.size() + 1));
    file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &laterTime));
    CloseHandle(file);
    ASSERT_TRUE(sizeBy(worker, &w, &h));
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 44);

    // Gone: the readiness fails, as before.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(sizeBy(worker, &w, &h));
}

}  // namespace ovkn_thumb_thread_test
}  // namespace
