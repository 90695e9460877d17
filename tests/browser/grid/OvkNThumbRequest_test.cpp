// Thumbnail requests of the grid: the state table, pausing while the
// worker reads (with a slow fake source), reports, replacement and cut
// marks kept in step with the clipboard.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "OvkNImageInfo.h"
#include "OvkNThumbnailCache.h"
#include "OvkXTccbFile.h"

namespace {
namespace ovkn_thumb_request_test {

using grid_test::AddRecord;
using grid_test::IdleWorker;
using grid_test::LocalFolder;
using grid_test::Scene;

class GridRequest : public catalogue_test::ServicesFixture {
protected:
    grid_test::DefaultAccesses accesses;
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override
    {
        OleUninitialize();
        ServicesFixture::TearDown();
    }
};

bool InQueue(OvkNThumbThread& worker, OvkNFileData* r)
{
    return worker.GetQueue().Find(r) >= 0;
}

TEST_F(GridRequest, StateTable)
{
    IdleWorker worker;  // takes nothing: the states stay as the grid set them
    {
        Scene s(860, 600);
        s.grid.InstallThumbThread(&worker);
        struct Case {
            int state, level, kind;
            int reqLevel, reqKind;
            BOOL force;
            int answer, stateAfter, levelAfter;
            bool queued;
        };
        const Case cases[] = {
            {0, 0, 0, 3, 0, FALSE, 1, 2, 3, true},  {4, 0, 0, 4, 0, FALSE, 1, 2, 4, true},
            {1, 3, 0, 3, 0, FALSE, 1, 1, 3, false}, {1, 3, 0, 3, 1, FALSE, 1, 2, 3, true},
            {1, 3, 1, 2, 1, TRUE, 1, 2, 2, true},   {2, 3, 0, 4, 0, FALSE, 1, 2, 4, true},
            {3, 3, 0, 3, 0, TRUE, 1, 9, 3, true},   {3, 3, 1, 4, 0, FALSE, 1, 3, 3, true},
            {6, 3, 0, 4, 0, FALSE, 1, 6, 4, false}, {5, 3, 0, 4, 2, TRUE, 1, 5, 3, false},
            {7, 3, 0, 4, 2, TRUE, 1, 7, 3, false},
        };
        int n = 0;
        for (const Case& c : cases) {
            OvkNFileData* r = AddRecord(s.grid, "r" + std::to_string(n++) + ".jpg");
            r->m_nState = c.state;
            r->m_nLevel = c.level;
            r->m_nSourceKind = c.kind;
            if (c.state == kOvkNStateQueued || c.state == kOvkNStateMaking)
                worker.Enqueue(r, FALSE);
            EXPECT_EQ(s.grid.RequestThumbnail(r, c.reqLevel, c.reqKind, c.force), c.answer) << n;
            EXPECT_EQ(r->m_nState, c.stateAfter) << "case " << n;
            EXPECT_EQ(r->m_nLevel, c.levelAfter) << "case " << n;
            EXPECT_EQ(InQueue(worker, r), c.queued) << "case " << n;
        }
        // A container becomes state 11 and is not queued; a record not in
        // the grid is refused.
        OvkNFileData* folder = AddRecord(s.grid, "folder");
        folder->m_dwFlags |= kOvkNFlagContainer;
        EXPECT_EQ(s.grid.RequestThumbnail(folder, 3, 0, FALSE), 0);
        EXPECT_EQ(folder->m_nState, kOvkNStateIcon);
        OvkNFileData stray;
        EXPECT_EQ(s.grid.RequestThumbnail(&stray, 3, 0, FALSE), 0);
        // While everything is paused a request queues the record paused.
        s.grid.PauseAll(FALSE);
        OvkNFileData* late = AddRecord(s.grid, "late.jpg");
        s.grid.RequestThumbnail(late, 3, 0, FALSE);
        EXPECT_EQ(late->m_nState, kOvkNStatePaused);
        s.grid.ResumeAll();
        EXPECT_EQ(late->m_nState, kOvkNStateQueued);
        // A record in the cut list is queued paused.
        OvkNFileData* cut = AddRecord(s.grid, "cut.jpg");
        s.grid.GetCutList().AddTail(cut);
        s.grid.RequestThumbnail(cut, 3, 0, FALSE);
        EXPECT_EQ(cut->m_nState, kOvkNStatePaused);
        s.grid.GetCutList().RemoveAll();
        s.grid.StopThumbnails();
        s.grid.RemoveAllFiles();
        s.grid.InstallThumbThread(nullptr);
    }
    worker.Stop();
}

TEST_F(GridRequest, ReportsRemoveWithdrawnItemsAndReplaceThumbnails)
{
    Scene s(860, 600);
    OvkNFileData* first = AddRecord(s.grid, "first.jpg", fx.section, 0x112233, 40, 30);
    OvkNFileData* gone = AddRecord(s.grid, "gone.jpg");
    AddRecord(s.grid, "third.jpg");
    s.Layout();
    // A state-5 report takes its item out and still counts in the progress.
    gone->m_nState = kOvkNStateWithdrawn;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbFailed, reinterpret_cast<LPARAM>(gone));
    EXPECT_EQ(grid_test::Names(s.grid), (std::vector<std::string>{"first.jpg", "third.jpg"}));
    EXPECT_EQ(s.grid.GetFileData(1)->m_nIndex, 1);
    EXPECT_EQ(s.log.Count(kOvkNNotifyProgress), 1);
    EXPECT_EQ(s.grid.GetDoneCount(), 1);
    // Code 33 for index 0 replaces that item's thumbnail like any other.
    OvkNFileData copy;
    copy.m_nIndex = 0;
    copy.m_strShellPath = "C:\\Pictures\\FIRST.JPG";
    copy.m_pThumbnail = grid_test::SolidPicture(fx.section, 30, 20, 0x445566);
    copy.m_nQuality = 2;
    OvkZTccb* old = first->m_pThumbnail;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyReplaceThumb, reinterpret_cast<LPARAM>(&copy));
    ASSERT_NE(first->m_pThumbnail, nullptr);
    EXPECT_NE(first->m_pThumbnail, old);
    EXPECT_EQ(first->m_pThumbnail->GetRect().Width(), 30);
    EXPECT_EQ(first->m_nQuality, 2);
    // With a rotation the copy is turned.
    copy.m_nRotation = 90;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyReplaceThumb, reinterpret_cast<LPARAM>(&copy));
    EXPECT_EQ(first->m_pThumbnail->GetRect().Width(), 20);
    EXPECT_EQ(first->m_pThumbnail->GetRect().Height(), 30);
    // A report of a record that is no longer listed is ignored.
    OvkNFileData stray;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbDone, reinterpret_cast<LPARAM>(&stray));
    EXPECT_EQ(s.grid.GetFileCount(), 2);
}

// A worker that makes nothing but hands the grid reports as its run would.
class GatheringWorker : public IdleWorker {
public:
    using OvkNThumbThread::PostReport;
};

// Gathered reports reach the grid on one message: a withdrawn record
// reported twice leaves once, a finished one is drawn, the progress is sent
// once for the batch; the reports of a record removed before they are taken
// are dropped with it, and a message with nothing gathered does nothing.
TEST_F(GridRequest, GatheredReportsAreHandledTogether)
{
    GatheringWorker worker;
    {
        Scene s(860, 600);
        s.grid.InstallThumbThread(&worker);
        worker.SetOwner(&s.grid);
        worker.SetReportsInBatches(TRUE);
        OvkNFileData* made = AddRecord(s.grid, "made.jpg", fx.section, 0x2040C0, 160, 120);
        OvkNFileData* gone = AddRecord(s.grid, "gone.jpg");
        OvkNFileData* removed = AddRecord(s.grid, "removed.jpg");
        AddRecord(s.grid, "last.jpg");
        s.Drawn();
        s.log.Clear();
        // The cell of the made record is painted over, so that only the
        // report's repaint can bring the thumbnail back.
        HDC dc = GetDC(s.grid.m_hWnd);
        const CRect cell = s.grid.GetItemRect(0);
        FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(s.grid.m_hWnd, dc);
        gone->m_nState = kOvkNStateWithdrawn;
        worker.PostReport(kOvkNNotifyThumbDone, made);
        worker.PostReport(kOvkNNotifyThumbDone, gone);
        worker.PostReport(kOvkNNotifyThumbFailed, removed);
        worker.PostReport(kOvkNNotifyThumbFailed, gone);
        s.grid.LockList();
        s.grid.RemoveFile(removed);
        s.grid.UnlockList();
        s.Pump(100);
        EXPECT_EQ(grid_test::Names(s.grid), (std::vector<std::string>{"made.jpg", "last.jpg"}));
        EXPECT_EQ(s.log.Count(kOvkNNotifyProgress), 1);
        EXPECT_EQ(s.grid.GetDoneCount(), 2);
        const corvane_test::WindowPicture pic = corvane_test::CaptureWindow(s.grid.m_hWnd);
        const CPoint c = grid_test::CentreOf(s.grid.GetThumbnailRect(0, 1, 0));
        EXPECT_EQ(pic.At(c.x, c.y), 0x2040C0u);
        std::vector<OvkNThumbThread::ThumbReport> left;
        EXPECT_FALSE(worker.TakeReports(&left, 10));
        EXPECT_TRUE(left.empty());
        s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbBatch, 0);
        EXPECT_EQ(s.log.Count(kOvkNNotifyProgress), 1);
        EXPECT_EQ(s.grid.GetFileCount(), 2);
        s.grid.InstallThumbThread(nullptr);
    }
    worker.Stop();
}

// A dim gradient with a blue cast, which the automatic correction changes.
OvkZTccb* DimPicture(OvkZTccbSection* section, int w, int h)
{
    OvkZTccb* b = section->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>(40 + x) |
                                                 (static_cast<uint32_t>(20 + (x + y) / 2) << 8) |
                                                 (static_cast<uint32_t>(10 + y / 2) << 16);
    EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
    return b;
}

std::vector<uint32_t> PixelsOf(OvkZTccb* b)
{
    const OvkZRect r = b->GetRect();
    std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * r.Height());
    EXPECT_EQ(b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), px.data(), OvkZArraySize(r.Width(), r.Height())),
              kOvkOk);
    return px;
}

// A finished thumbnail is corrected in its record when the grid corrects
// automatically (flag 0x1 set), and left as it came otherwise.
TEST_F(GridRequest, ReportsCorrectThumbnailsAutomaticallyWhenAsked)
{
    Scene s(860, 600);
    OvkNFileData* on = AddRecord(s.grid, "on.jpg");
    OvkNFileData* off = AddRecord(s.grid, "off.jpg");
    for (OvkNFileData* r : {on, off}) {
        r->m_pThumbnail = DimPicture(fx.section, 64, 48);
        r->m_rcThumbnail = RECT{0, 0, 64, 48};
        r->m_nState = kOvkNStateDone;
    }
    s.Layout();
    OvkZTccb* expected = DimPicture(fx.section, 64, 48);
    ASSERT_TRUE(OvkNAutoCorrectImage(expected, nullptr, 1));
    const std::vector<uint32_t> corrected = PixelsOf(expected), plain = PixelsOf(off->m_pThumbnail);
    ASSERT_NE(corrected, plain);

    s.grid.m_bAutoCorrect = TRUE;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbDone, reinterpret_cast<LPARAM>(on));
    EXPECT_EQ(PixelsOf(on->m_pThumbnail), corrected);
    EXPECT_NE(on->m_dwFlags & kOvkNFlagAutoCorrected, 0u);
    s.grid.m_bAutoCorrect = FALSE;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbDone, reinterpret_cast<LPARAM>(off));
    EXPECT_EQ(PixelsOf(off->m_pThumbnail), plain);
    EXPECT_EQ(off->m_dwFlags & kOvkNFlagAutoCorrected, 0u);
    EXPECT_EQ(s.grid.GetDoneCount(), 2);
    Delete(expected);
}

// A source of pictures of one size, none in the cache and none with an
// embedded thumbnail: every request comes to ReadPicture.
class PictureOnlySource : public OvkNThumbSource {
public:
    PictureOnlySource(int width, int height) : m_width(width), m_height(height) {}
    int Lookup(bool, std::string*, const char*, int) override { return kOvkNCacheMiss; }
    OvkZTccb* ReadEmbedded(const char*, OvkBGIORAccess*, RowHook, void*, bool* stopped) override
    {
        *stopped = false;
        return nullptr;
    }
    bool GetPictureSize(const char*, OvkBGIORAccess*, int* w, int* h) override
    {
        *w = m_width, *h = m_height;
        return true;
    }
    SIZE GetImageSize(const char*, const char*, OvkBGIORAccess*, OvkBProgress*) override
    {
        return SIZE{m_width, m_height};
    }
    int Store(bool, const char*, int, OvkZTccb*, void*) override { return 0; }

private:
    const int m_width, m_height;
};

// A source that reads slowly, row by row, and counts the rows.
class SlowSource : public PictureOnlySource {
public:
    SlowSource() : PictureOnlySource(400, 300) {}
    OvkZTccb* ReadPicture(const char*, OvkBGIORAccess*, int w, int h, bool, RowHook hook, void* user) override
    {
        for (int r = 0; r < kRows; ++r) {
            ++rows;
            reading = true;
            Sleep(10);
            if (hook(user, r, kRows)) {
                reading = false;
                return nullptr;
            }
        }
        reading = false;
        return OvkXCreateImageBuffer(w, h);
    }
    static constexpr int kRows = 1000;  // ten seconds when never stopped
    std::atomic<int> rows{0};
    std::atomic<bool> reading{false};
};

// Lists the folder's one picture into the scene's grid, whose own worker
// reads it through source: the picture's record, or null.
OvkNFileData* ListOnePicture(Scene* s, const LocalFolder& dir, OvkNThumbSource* source)
{
    s->grid.GetThumbThread()->SetSource(source);
    EXPECT_TRUE(s->grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    EXPECT_EQ(s->grid.GetFileCount(), 1);
    return s->grid.GetFileCount() == 1 ? s->grid.GetFileData(0) : nullptr;
}

TEST_F(GridRequest, PauseWithWaitReturnsOnceTheWorkerLetGo)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("slow.bmp", 40, 30));
    SlowSource source;
    Scene s(860, 600, WS_VSCROLL, true);
    OvkNFileData* r = ListOnePicture(&s, dir, &source);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return source.reading.load() && source.rows > 3; }, 5000));
    EXPECT_EQ(r->m_nState, kOvkNStateMaking);
    s.grid.PauseThumbnails(&s.grid.GetSelectionList(), TRUE);  // nothing selected: no wait
    CPtrList list;
    list.AddTail(r);
    s.grid.PauseThumbnails(&list, TRUE);
    // Returned only after the worker let go of the record, long before
    // the picture's end.
    EXPECT_EQ(WaitForSingleObject(s.grid.GetThumbThread()->GetReleasedEvent()->m_hObject, 0), WAIT_OBJECT_0);
    EXPECT_LT(source.rows.load(), SlowSource::kRows);
    EXPECT_TRUE(r->m_nState == kOvkNStatePaused || r->m_nState == kOvkNStateMakingPaused) << r->m_nState;
    EXPECT_EQ(r->m_pThumbnail, nullptr);
    s.grid.StopThumbnails();
}

// A source in which every picture fails to read; it counts the reads.
class FailingSource : public PictureOnlySource {
public:
    FailingSource() : PictureOnlySource(40, 30) {}
    OvkZTccb* ReadPicture(const char*, OvkBGIORAccess*, int, int, bool, RowHook, void*) override
    {
        ++reads;
        return nullptr;
    }
    std::atomic<int> reads{0};
};

TEST_F(GridRequest, AFailedItemInViewIsNotAskedForAgainByItsPaints)
{
    // The paint's requests, with a worker that takes nothing: an item
    // without a thumbnail is asked for at level 4; failed, withdrawn and
    // leaving items are not.
    IdleWorker worker;
    {
        Scene s(860, 600);
        s.grid.InstallThumbThread(&worker);
        const int states[] = {kOvkNStateNone, kOvkNStateFailed, kOvkNStateWithdrawn, kOvkNStateWithdrawAsked};
        std::vector<OvkNFileData*> records;
        for (int state : states) {
            records.push_back(AddRecord(s.grid, "r" + std::to_string(records.size()) + ".jpg"));
            records.back()->m_nState = state;
        }
        for (int round = 0; round < 3; ++round)
            (void)s.Drawn();
        EXPECT_EQ(records[0]->m_nState, kOvkNStateQueued);
        EXPECT_EQ(records[0]->m_nLevel, 4);
        EXPECT_TRUE(InQueue(worker, records[0]));
        for (size_t i = 1; i < records.size(); ++i) {
            EXPECT_EQ(records[i]->m_nState, states[i]) << i;
            EXPECT_FALSE(InQueue(worker, records[i])) << i;
        }
        s.grid.StopThumbnails();
        s.grid.RemoveAllFiles();
        s.grid.InstallThumbThread(nullptr);
    }
    worker.Stop();
    // With the grid's own worker: a picture that cannot be read is read
    // once, reported failed and then left, however often its cell is
    // painted; a new listing asks for it again.
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("unreadable.bmp", 40, 30));
    FailingSource source;
    Scene s(860, 600, WS_VSCROLL, true);
    OvkNFileData* r = ListOnePicture(&s, dir, &source);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(corvane_test::PumpUntil(
        [&] { return s.grid.GetDoneCount() > 0 && s.grid.GetThumbThread()->WaitIdle(FALSE) != 0; }, 10000));
    EXPECT_EQ(r->m_nState, kOvkNStateFailed);
    const int reads = source.reads.load();
    EXPECT_GT(reads, 0);
    for (int round = 0; round < 5; ++round) {
        (void)s.Drawn();
        s.Pump(100);
    }
    EXPECT_EQ(r->m_nState, kOvkNStateFailed);
    EXPECT_EQ(source.reads.load(), reads);
    EXPECT_NE(s.grid.GetThumbThread()->WaitIdle(FALSE), 0);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return source.reads.load() > reads; }, 10000));
    s.grid.StopThumbnails();
}

TEST_F(GridRequest, CopyingAThirdFileClearsTheCutMarks)
{
    LocalFolder dir;
    for (const char* name : {"one.bmp", "two.bmp", "three.bmp"})
        ASSERT_TRUE(dir.WriteBmp(name, 8, 6));
    Scene s(860, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 3);
    auto putFiles = [&](const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& n : names)
            list += dir.File(n) + '\0';
        list += '\0';
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
        DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(block));
        drop->pFiles = sizeof(DROPFILES);
        memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(s.parent));
        EmptyClipboard();
        SetClipboardData(CF_HDROP, block);
        CloseClipboard();
    };
    // Cut: the two selected files are on the clipboard and marked.
    CStringArray two;
    two.Add(dir.File("one.bmp").c_str());
    two.Add(dir.File("two.bmp").c_str());
    s.grid.SetSelectedFiles(&two, TRUE);
    ASSERT_EQ(s.grid.GetSelectionCount(), 2);
    putFiles({"one.bmp", "two.bmp"});
    s.grid.SetCutMarks(TRUE);
    s.Pump(200);
    int cut = 0;
    for (int i = 0; i < 3; ++i)
        cut += s.grid.GetFileData(i)->m_bCut;
    EXPECT_EQ(cut, 2);
    EXPECT_EQ(s.grid.GetCutList().GetCount(), 2);
    // Copy of a third file: both marks go.
    putFiles({"three.bmp"});
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return s.grid.GetCutList().IsEmpty(); }, 3000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.grid.GetFileData(i)->m_bCut, 0);
}

}  // namespace ovkn_thumb_request_test
}  // namespace
