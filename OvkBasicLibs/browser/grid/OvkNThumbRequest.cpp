// Thumbnail requests of the grid: queueing records with the worker,
// lowering the requests of items out of view, pausing and resuming, the
// worker's reports, thumbnail replacement, thread priorities and the cut
// marks kept in step with the clipboard.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNDrop.h"
#include "OvkNImageInfo.h"
#include "OvkFImage.h"
#include "OvkNThumbThread.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <memory>
#include <vector>

namespace {
namespace ovkn_thumb_request {

// The longest a pause waits for the worker to let go of a record. The
// worker lets go between rows and while it waits for a file to open, so
// this bound is only met when the worker hangs in a reader.
const DWORD kPauseWaitLimit = 10000;

// Gathered worker reports handled on one message, and the visible cells
// they may invalidate before the message draws them: the interface thread
// stays free between messages.
const int kReportsPerMessage = 64;
const int kCellsPerMessage = 8;

}  // namespace ovkn_thumb_request
}  // namespace

// With m_bInternalKinds set, files of the internal image kinds are not refined. A null record
// gives FALSE.
BOOL OvkNThumbnailWnd2::CanRefineThumbnail(OvkNFileData* record)
{
    if (record == nullptr)
        return FALSE;
    return !(m_bInternalKinds && OvkNIsInternalImageFile(OvkNGetFileExt(record->m_strPath, false).c_str()));
}

// Turns a request into a state change and, where needed, a queue operation. The decision is made
// under the record lock; the calls to the worker follow once it is released. Returns 0 when there
// is nothing to request: an unknown record, no worker, a container, or a finished internal image
// without force. Otherwise it returns 1, even if the record needed no change.
int OvkNThumbnailWnd2::RequestThumbnail(OvkNFileData* record, int level, int sourceKind, BOOL force)
{
    const int index = IndexOf(record);
    if (index < 0 || m_pThumbThread == nullptr)
        return 0;
    LockRecord();
    // Containers are shown with an icon and are not queued.
    if (record->m_dwFlags & kOvkNFlagContainer) {
        record->m_nState = kOvkNStateIcon;
        UnlockRecord();
        return 0;
    }
    const int state0 = record->m_nState;
    UnlockRecord();
    if (m_bInternalKinds && state0 == kOvkNStateDone && !force &&
        OvkNIsInternalImageFile(OvkNGetFileExt(record->m_strPath, false).c_str()))
        return 0;
    bool queue = false, move = false;
    LockRecord();
    switch (record->m_nState) {
    case kOvkNStateNone:
    case kOvkNStateFailed:
        // While the grid is paused, a new record still enters the queue, but in the paused state,
        // so that ResumeThumbnails merely has to change the state. m_bEarlierRequests turns this
        // off.
        record->m_nState = m_bPaused && !m_bEarlierRequests ? kOvkNStatePaused : kOvkNStateQueued;
        queue = true;
        record->m_nLevel = level;
        record->m_nSourceKind = sourceKind;
        break;
    case kOvkNStatePaused:
    case kOvkNStateMakingPaused:
        // A paused record just takes the new wishes and stays paused; resuming it puts it back to
        // work.
        record->m_nLevel = level;
        record->m_nSourceKind = sourceKind;
        break;
    case kOvkNStateDone:
        // A finished thumbnail is made again only by force or for a higher source kind: with kind
        // 1 stored, a request for 2 queues it and another for 1 does nothing.
        if (force || sourceKind > record->m_nSourceKind) {
            record->m_nState = kOvkNStateQueued;
            queue = true;
            record->m_nLevel = level;
            record->m_nSourceKind = sourceKind;
        }
        break;
    case kOvkNStateQueued:
        // The level of a queued record only rises here: a request for 2 lifts level 1 and moves
        // the record, while a request for 1 leaves level 2 alone. LowerPriority is the way down.
        if (level > record->m_nLevel)
            record->m_nLevel = level, move = true;
        // With m_bEarlierRequests set, a higher source kind is stored but does not move the record
        // by itself.
        if (sourceKind > record->m_nSourceKind)
            record->m_nSourceKind = sourceKind, move = !m_bEarlierRequests || move;
        if (force && !m_bEarlierRequests)
            move = true;
        break;
    case kOvkNStateRemakeAsked:
        if (m_bEarlierRequests)
            break;
        [[fallthrough]];
    case kOvkNStateMaking:
        // The worker has this record in hand, so it is not queued a second time; the state records
        // that it must be made again.
        if (force || sourceKind > record->m_nSourceKind) {
            record->m_nState = kOvkNStateRemakeAsked;
            move = true;
            record->m_nLevel = level;
            record->m_nSourceKind = sourceKind;
        }
        break;
    default:
        break;
    }
    UnlockRecord();
    if (move)
        m_pThumbThread->Requeue(record, TRUE, TRUE);
    if (queue) {
        // The list lock guards m_listCut and is held until the record is queued. A record marked
        // as cut goes in paused, so the worker leaves its file alone.
        LockList();
        if (m_listCut.Find(record) != nullptr) {
            LockRecord();
            record->m_nState = kOvkNStatePaused;
            UnlockRecord();
        }
        m_pThumbThread->Enqueue(record, FALSE);
        UnlockList();
    }
    // RequestAllThumbnails starts the worker itself after its loop. Until then only the first
    // queued index and the need to start are noted.
    if (m_bHoldWorkerStart) {
        if (queue && m_nHeldJobIndex < 0)
            m_nHeldJobIndex = index;
        m_bHeldStart |= queue || move;
        return 1;
    }
    if (queue || move)
        StartWorkerIfIdle(queue ? index : -1);
    return 1;
}

// Does nothing while the worker is busy, since a running worker goes on with its queue. An index
// below 0 means that no new record was queued, and the job set earlier stays in force.
void OvkNThumbnailWnd2::StartWorkerIfIdle(int jobIndex)
{
    if (m_pThumbThread == nullptr || !m_pThumbThread->WaitIdle(FALSE))
        return;
    if (jobIndex >= 0) {
        // The target size comes from the item's thumbnail rectangle, moved to the origin. A width
        // below 200 is replaced by 200 x 200: 120 x 90 becomes 200 x 200, while 320 x 240 stays.
        CRect target = GetThumbnailRect(jobIndex, 1, 1);
        target.OffsetRect(-target.left, -target.top);
        if (target.Width() < 200)
            target = CRect(0, 0, 200, 200);
        m_pThumbThread->SetJob(m_strFolder, target, m_pProgress, m_pReaderAccess, m_pCacheStore);
    }
    // The count starts again at 0 with each run, so the progress covers this run alone.
    m_nDone = 0;
    m_bQueuePending = 1;
    m_pThumbThread->StartWork();
}

void OvkNThumbnailWnd2::RequestAllThumbnails(int level, int sourceKind, BOOL force)
{
    // The worker starts once every record is queued: started by the first
    // request, it holds the record lock that each later request waits for
    // (a spin lock that sleeps between tries), milliseconds per record.
    m_bHoldWorkerStart = 1;
    m_bHeldStart = 0;
    m_nHeldJobIndex = -1;
    for (int i = 0; i < GetFileCount(); ++i)
        RequestThumbnail(GetFileData(i), level, sourceKind, force);
    m_bHoldWorkerStart = 0;
    // One start serves the whole loop, and there is none if no request queued or moved a record.
    if (m_bHeldStart)
        StartWorkerIfIdle(m_nHeldJobIndex);
}

void OvkNThumbnailWnd2::LowerInvisiblePriority()
{
    // Only the grid's own worker is touched; with any other worker in use the requests stay as
    // they are.
    if (m_pThumbThread == nullptr || m_pThumbThread != m_pOwnThread)
        return;
    for (int i = 0; i < GetFileCount(); ++i)
        if (i < m_nTopIndex || i > m_nBottomIndex)
            LowerPriority(m_arrFiles[size_t(i)]);
}

// Lowers a queued request by one step and takes it out of the queue if it ends at level 1 or
// below. So level 2 drops to 1 and is withdrawn in the same call, while level 4 drops to 3 and is
// just moved.
void OvkNThumbnailWnd2::LowerPriority(OvkNFileData* record)
{
    if (record == nullptr || m_pThumbThread == nullptr)
        return;
    bool move = false;
    LockRecord();
    if (record->m_nState == kOvkNStateQueued) {
        if (record->m_nLevel == 2)
            record->m_nLevel = 1, move = true;
        else if (record->m_nLevel == 4)
            record->m_nLevel = 3, move = true;
    }
    if (record->m_nLevel <= 1 && record->m_nState == kOvkNStateQueued) {
        m_pThumbThread->Withdraw(record, TRUE, FALSE);
        move = false;
    }
    UnlockRecord();
    if (move)
        m_pThumbThread->Requeue(record, FALSE, TRUE);
}

// Pauses the given records. Queued ones just change state; for one that is being made, the worker
// has to let go first, and with wait set the call stays until it reports that.
void OvkNThumbnailWnd2::PauseThumbnails(CPtrList* records, BOOL wait)
{
    using namespace ovkn_thumb_request;
    if (records == nullptr || m_pThumbThread == nullptr)
        return;
    bool waitDue = false;
    // Working from a copy keeps the loop independent of the caller's list, which may be m_listSel
    // itself.
    std::vector<OvkNFileData*> list;
    for (POSITION pos = records->GetHeadPosition(); pos != nullptr;)
        list.push_back(static_cast<OvkNFileData*>(records->GetNext(pos)));
    for (OvkNFileData* record : list) {
        // IndexOf comes before any access, so a record that has left the grid is skipped unread.
        if (IndexOf(record) < 0)
            continue;
        LockRecord();
        bool move = false;
        if (record->m_nState == kOvkNStateQueued) {
            record->m_nState = kOvkNStatePaused;
            move = true;
        } else if (record->m_nState == kOvkNStateMaking) {
            record->m_nState = kOvkNStateMakingPaused;
            // An old signal is cleared so that the wait below ends on the release asked for now.
            // This happens under the record lock, before the request goes out. The raised priority
            // lets the worker reach that point sooner.
            CEvent* released = m_pThumbThread->GetReleasedEvent();
            if (::WaitForSingleObject(released->m_hObject, 0) == WAIT_OBJECT_0)
                released->ResetEvent();
            if (HANDLE thread = m_pThumbThread->GetThreadHandle())
                ::SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
            move = true;
            waitDue = true;
        }
        if (move)
            m_pThumbThread->Requeue(record, FALSE, FALSE);
        UnlockRecord();
        // Gives up the time slice after the record lock is free, so the worker can take it.
        if (waitDue)
            ::Sleep(0);
    }
    // The result of the wait is not used: after 10 seconds the caller goes on either way.
    if (wait && waitDue) {
        HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        (void)::WaitForSingleObject(m_pThumbThread->GetReleasedEvent()->m_hObject, kPauseWaitLimit);
        ::SetCursor(old);
    }
}

void OvkNThumbnailWnd2::PauseAll(BOOL wait)
{
    CPtrList all;
    for (OvkNFileData* record : m_arrFiles)
        all.AddTail(record);
    PauseThumbnails(&all, wait);
    // From here on RequestThumbnail queues new records as paused.
    m_bPaused = 1;
}

// The reverse of PauseThumbnails: each paused state returns to the one it came from. Records in
// other states are left alone, so resuming twice does no harm.
void OvkNThumbnailWnd2::ResumeThumbnails(CPtrList* records)
{
    if (records == nullptr || m_pThumbThread == nullptr)
        return;
    bool any = false;
    for (POSITION pos = records->GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(records->GetNext(pos));
        if (IndexOf(record) < 0)
            continue;
        LockRecord();
        bool move = false;
        if (record->m_nState == kOvkNStatePaused)
            record->m_nState = kOvkNStateQueued, move = true;
        else if (record->m_nState == kOvkNStateMakingPaused)
            record->m_nState = kOvkNStateMaking, move = true;
        if (move)
            m_pThumbThread->Requeue(record, FALSE, FALSE);
        UnlockRecord();
        any = any || move;
    }
    // An idle worker does not notice the changed states by itself and has to be started again. A
    // busy one finds the records in its queue.
    if (any && m_pThumbThread->WaitIdle(FALSE)) {
        m_nDone = 0;
        m_bQueuePending = 1;
        m_pThumbThread->StartWork();
    }
}

void OvkNThumbnailWnd2::ResumeAll()
{
    CPtrList all;
    for (OvkNFileData* record : m_arrFiles)
        all.AddTail(record);
    ResumeThumbnails(&all);
    m_bPaused = 0;
}

int OvkNThumbnailWnd2::StopThumbnails()
{
    if (m_pThumbThread == nullptr)
        return 1;
    // The cancel flag is set before the wake call, so a worker that was sleeping sees it as soon
    // as it runs. The queue is emptied after the final wait.
    if (!m_pThumbThread->WaitIdle(FALSE)) {
        m_pThumbThread->m_bCancel = 1;
        m_pThumbThread->Wake(TRUE);
        if (m_pThumbThread->WaitIdle(FALSE))
            m_pThumbThread->m_bCancel = 0;
        m_pThumbThread->WaitIdle(TRUE);
    }
    // The record lock is taken before the queue lock and released after it. Other code that needs
    // both must keep this order, or two threads can block each other.
    OvkZSemaphore::LockByte(m_pThumbThread->GetRecordLock());
    {
        OvkZSemaphoreLock queue(m_pThumbThread->GetQueue().GetLock());
        m_pThumbThread->GetQueue().FreeAll();
    }
    OvkZSemaphore::UnlockByte(m_pThumbThread->GetRecordLock());
    return 1;
}

void OvkNThumbnailWnd2::SendProgress()
{
    int queued = 0;
    if (m_pThumbThread != nullptr) {
        LockRecord();
        queued = m_pThumbThread->GetQueue().GetSize();
        UnlockRecord();
    }
    m_progress.done = m_nDone;
    // The total is what is done plus what still waits: 30 done and 70 queued give 100. It grows
    // when more records are queued during the run.
    m_progress.total = m_nDone + queued;
    SendToParent(kOvkNNotifyProgress, reinterpret_cast<LPARAM>(&m_progress));
}

// Handles a single report and draws it at once, unlike OnThumbnailBatch, which draws once for a
// group.
void OvkNThumbnailWnd2::OnThumbnailReport(OvkNFileData* record)
{
    bool done = false;
    if (ApplyThumbnailReport(record, &done)) {
        UpdateWindow();
        ::GdiFlush();
    }
    if (done)
        SendProgress();
}

void OvkNThumbnailWnd2::OnThumbnailBatch()
{
    using namespace ovkn_thumb_request;
    if (m_pThumbThread == nullptr)
        return;
    // Reports are taken one at a time, so that a record removed by one
    // (a withdrawal) has its later reports dropped with it before they are
    // taken: every record taken is alive.
    bool progress = false;
    int handled = 0, cells = 0;
    std::vector<OvkNThumbThread::ThumbReport> one;
    // Reports for items out of view cost little and count only towards the limit of 64; those that
    // invalidate a cell also count towards the limit of 8.
    while (handled < kReportsPerMessage && cells < kCellsPerMessage) {
        one.clear();
        (void)m_pThumbThread->TakeReports(&one, 1);
        if (one.empty())
            break;
        bool done = false;
        cells += ApplyThumbnailReport(one[0].record, &done) ? 1 : 0;
        progress = progress || done;
        ++handled;
    }
    // The rest on the next turn of the message loop.
    if (m_pThumbThread->TakeReports(&one, 0) && m_hWnd != nullptr)
        PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbBatch, 0);
    if (cells > 0) {
        UpdateWindow();
        ::GdiFlush();
    }
    // One progress message covers the whole batch.
    if (progress)
        SendProgress();
}

// Brings the grid in line with the state the worker left in the record. The return value says
// whether a visible cell was invalidated, so the caller knows if it has to draw; done says whether
// the record counts as finished. A withdrawn record is finished but returns false.
bool OvkNThumbnailWnd2::ApplyThumbnailReport(OvkNFileData* record, bool* done)
{
    *done = false;
    if (IndexOf(record) < 0)
        return false;
    LockRecord();
    const int state = record->m_nState;
    // A failed record loses its old thumbnail unless m_bKeepFailedThumbnail is set. The section
    // that made the image also frees it, under the lock, so the worker cannot use it meanwhile.
    if (state == kOvkNStateFailed && record->m_pThumbnail != nullptr && !m_bKeepFailedThumbnail) {
        if (record->m_pThumbnail->GetSection() != nullptr)
            (void)record->m_pThumbnail->GetSection()->DeleteTccb(record->m_pThumbnail);
        record->m_pThumbnail = nullptr;
    }
    UnlockRecord();
    if (state == kOvkNStateWithdrawn) {
        // The record leaves the grid here and must not be touched afterwards.
        LockList();
        RemoveFile(record);
        UnlockList();
        ++m_nDone;
        *done = true;
        return false;
    }
    // The record is still being worked on, so it is neither counted nor drawn yet.
    if (state == kOvkNStateMaking)
        return false;
    if (m_bAutoCorrect) {
        // The worker waits on the record lock while this runs; a thumbnail
        // is small (a few milliseconds).
        LockRecord();
        if (record->m_pThumbnail != nullptr && OvkNAutoCorrectImage(record->m_pThumbnail, nullptr, 1))
            record->m_dwFlags |= kOvkNFlagAutoCorrected;
        UnlockRecord();
    }
    if (m_bImageInfo) {
        LockRecord();
        // The flag is read and cleared in one locked step, so an orientation the worker has read
        // is stored once.
        const bool read = (record->m_dwFlags & kOvkNFlagOrientationRead) != 0;
        record->m_dwFlags &= ~static_cast<DWORD>(kOvkNFlagOrientationRead);
        UnlockRecord();
        if (read)
            StoreReadOrientation(record);
    }
    bool invalidated = false;
    // The index is looked up again, because it decides which cell is repainted.
    const int index = IndexOf(record);
    if (m_hWnd != nullptr && index >= 0) {
        CRect r = GetItemRect(index), client, meet;
        GetClientRect(&client);
        if (meet.IntersectRect(&r, &client)) {
            InvalidateRect(&r, TRUE);
            invalidated = true;
        }
    }
    ++m_nDone;
    *done = true;
    return invalidated;
}

void OvkNThumbnailWnd2::StoreReadOrientation(OvkNFileData* record)
{
    // File work stays outside the record lock: the worker waits on it.
    LockRecord();
    const CString path = record->m_strShellPath;
    UnlockRecord();
    // The stored element is preferred, and the record's own is loaded only if there is none.
    // Either way it is owned here and freed on return. Without an element nothing is stored.
    std::unique_ptr<OvkFImageElement> element(GetImageElement(path, record));
    if (!element)
        element.reset(LoadRecordElement(record));
    if (!element)
        return;
    LockRecord();
    const int reader = record->m_nHasReader;
    const int rotation = record->m_nRotation;
    UnlockRecord();
    (void)element->SetLinkAttribute1(reader == 1 ? 1 : 0);
    (void)element->SetRotation(static_cast<double>(rotation));
    (void)SetImageElement(path, element.get());
}

void OvkNThumbnailWnd2::OnQueueFinished()
{
    if (m_pThumbThread == nullptr)
        return;
    // Records may have been queued while the worker was finishing. It is then started again, and
    // the folder update waits until the queue is really empty.
    LockRecord();
    const int left = m_pThumbThread->GetQueue().GetSize();
    UnlockRecord();
    if (left > 0) {
        m_bQueuePending = 1;
        m_pThumbThread->StartWork();
        return;
    }
    m_bQueuePending = 0;
    ApplyUpdateOrDefer();
}

// Puts a copy of another record's thumbnail into the grid, turned by the source's rotation. The
// source keeps its own image. If the copy cannot be made, the grid's record stays as it was.
void OvkNThumbnailWnd2::ReplaceThumbnail(OvkNFileData* source)
{
    if (source == nullptr)
        return;
    OvkZTccb* old = nullptr;
    int index = -1;
    // The source is locked first and the grid's records second; the locks are released in reverse.
    OvkZSemaphore::LockByte(&source->m_lock);
    const int i = source->m_nIndex;
    if (i >= 0 && i < GetFileCount()) {
        LockRecord();
        OvkNFileData* record = m_arrFiles[size_t(i)];
        // The index may be out of date, so the paths must match, ignoring case, before the record
        // at that position is changed.
        if (OvkZMbcs::CompareNoCase(record->m_strShellPath, source->m_strShellPath) == 0 &&
            source->m_pThumbnail != nullptr && source->m_pThumbnail->GetSection() != nullptr) {
            OvkZTccbSection* section = source->m_pThumbnail->GetSection();
            OvkZTccb* made = nullptr;
            const int rotation = OvkNNormalizeRotation(source->m_nRotation);
            if (rotation != 0) {
                const unsigned char white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                // The rotated picture is drawn into a new white image. If the rotation fails, that
                // image is deleted again, so nothing is left behind.
                made = section->CreateTccb(4, white, 4);
                if (made != nullptr && !OvkNRotateTccb(rotation, source->m_pThumbnail, made, nullptr, nullptr)) {
                    (void)section->DeleteTccb(made);
                    made = nullptr;
                }
            } else {
                made = section->DuplicateTccb(source->m_pThumbnail);
            }
            if (made != nullptr) {
                old = record->m_pThumbnail;
                record->m_pThumbnail = made;
                const OvkZRect r = made->GetRect();
                record->m_rcThumbnail = RECT{0, 0, r.Width(), r.Height()};
                record->m_nQuality = source->m_nQuality;
                // A record in the worker's hands keeps its state, so that its later report is
                // still handled as usual.
                if (record->m_nState != kOvkNStateMaking)
                    record->m_nState = kOvkNStateDone;
                index = i;
            }
        }
        UnlockRecord();
    }
    OvkZSemaphore::UnlockByte(&source->m_lock);
    // The old image is freed after the swap and outside the locks, when the record no longer
    // points to it.
    if (old != nullptr && old->GetSection() != nullptr)
        (void)old->GetSection()->DeleteTccb(old);
    if (index >= 0 && m_hWnd != nullptr)
        InvalidateRect(GetItemRect(index), FALSE);
}

void OvkNThumbnailWnd2::BeginSelectionOperation()
{
    // The pause waits, so the worker has been asked to let go of the selected files before the
    // operation touches them. EndSelectionOperation undoes both steps in reverse order, and it
    // relies on m_listSel still naming the same records.
    BeginFileOperation(4);
    PauseThumbnails(&m_listSel, TRUE);
}

void OvkNThumbnailWnd2::EndSelectionOperation()
{
    ResumeThumbnails(&m_listSel);
    EndFileOperation(4);
}

// First takes the marks off records that are no longer selected, or off the whole list when turned
// off, and resumes their thumbnails. When turned on, it then marks the present selection and
// pauses it. The cut list is rebuilt from nothing each time.
void OvkNThumbnailWnd2::SetCutMarks(BOOL on)
{
    LockList();
    CPtrList collected;
    for (POSITION pos = m_listCut.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listCut.GetNext(pos));
        const int i = IndexOf(record);
        if (i < 0)
            continue;
        LockRecord();
        const bool clear = !on || !record->m_bSelected;
        if (clear)
            record->m_bCut = 0;
        UnlockRecord();
        if (clear) {
            if (m_hWnd != nullptr)
                InvalidateRect(GetItemRect(i), FALSE);
            collected.AddTail(record);
        }
    }
    m_listCut.RemoveAll();
    // The list lock is released while the worker is resumed and taken again for the second half.
    UnlockList();
    ResumeThumbnails(&collected);
    LockList();
    if (on) {
        CPtrList changed;
        for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
            OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
            const int i = IndexOf(record);
            if (i < 0)
                continue;
            LockRecord();
            // Only newly marked records are repainted and paused; the others are paused already.
            // Both kinds go into the new cut list.
            const bool was = record->m_bCut != 0;
            record->m_bCut = 1;
            UnlockRecord();
            if (!was) {
                changed.AddTail(record);
                if (m_hWnd != nullptr)
                    InvalidateRect(GetItemRect(i), FALSE);
            }
            m_listCut.AddTail(record);
        }
        UnlockList();
        PauseThumbnails(&changed, FALSE);
        // Joining the chain sends WM_DRAWCLIPBOARD at once, which checks the
        // marks against the clipboard: no lock may be held here.
        if (!m_bClipboardViewer && m_hWnd != nullptr) {
            m_bClipboardViewer = 1;
            m_hWndNextViewer = ::SetClipboardViewer(m_hWnd);
        }
        return;
    }
    // Without cut marks there is no need to watch the clipboard, so the window leaves the viewer
    // chain and hands its successor back.
    if (m_bClipboardViewer && m_hWnd != nullptr) {
        ::ChangeClipboardChain(m_hWnd, m_hWndNextViewer);
        m_bClipboardViewer = 0;
        m_hWndNextViewer = nullptr;
    }
    UnlockList();
}

void OvkNThumbnailWnd2::OnClipboardChanged()
{
    CStringArray names;
    bool read = false;
    {
        // The inner block lets go of the data object before the marks are changed.
        COleDataObject data;
        if (data.AttachClipboard())
            read = OvkNGetDropFiles(&data, &names, nullptr) && names.GetSize() > 0;
    }
    if (!read) {
        SetCutMarks(FALSE);
    } else {
        // The marks stay only while each cut record is still named on the clipboard. With a and b
        // cut, a clipboard of a, b and c keeps them, and one with only a clears both. A matched
        // name is removed, so it cannot serve two records.
        for (POSITION pos = m_listCut.GetHeadPosition(); pos != nullptr;) {
            OvkNFileData* record = static_cast<OvkNFileData*>(m_listCut.GetNext(pos));
            bool match = false;
            if (IndexOf(record) >= 0) {
                const CString path = FolderWithSlash() + record->m_strName;
                for (INT_PTR k = 0; k < names.GetSize() && !match; ++k) {
                    if (OvkZMbcs::CompareNoCase(path, names[k]) == 0) {
                        names.RemoveAt(k);
                        match = true;
                    }
                }
            }
            if (!match) {
                // SetCutMarks empties m_listCut, which makes pos useless, so the loop has to end
                // here.
                SetCutMarks(FALSE);
                break;
            }
        }
    }
    OvkNFileWnd::OnClipboardChanged();
}
