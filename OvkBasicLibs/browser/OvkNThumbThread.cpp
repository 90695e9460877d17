// The thumbnail worker's queue, its run and the record states it moves.
// The making step (MakeThumbnail) and the default source are in
// OvkNThumbMake.cpp.
//
// States a worker moves (the grid moves the others): 2 -> 3 when it starts
// on a record, 3 -> 1 / 4 / 10 when done, 7 -> 5 when a withdrawal it met
// is reported, 8 -> 6 and 9 -> 2 when a paused or redo head is taken up.
#include "OvkNThumbThread.h"

#include <algorithm>

#include "OvkESourceReaderFactory.h"
#include "OvkNFileData.h"
#include "OvkZFileKind.h"
#include "OvkZObject.h"
#include "OvkZString.h"
#include "BrowserLocal.h"

namespace {
namespace ovkn_thumb_thread {

bool IsJpegName(const OvkNFileData* record)
{
    return IsJpegPath(record->m_strPath.IsEmpty() ? record->m_strName : record->m_strPath);
}

OvkNFileData* At(OvkNPtrArray& queue, int i)
{
    return static_cast<OvkNFileData*>(queue.GetAt(i));
}

}  // namespace ovkn_thumb_thread
}  // namespace

BOOL OvkNIsInternalImageFile(const char* extension)
{
    if (extension == nullptr)
        return FALSE;
    return OvkZFileKind::IsOwnSideFileExt(extension) ? TRUE : FALSE;
}

OvkNThumbThread::OvkNThumbThread() : m_pReleasedEvent(new CEvent(TRUE, TRUE))
{
    Start();
}

OvkNThumbThread::~OvkNThumbThread()
{
    // The threads must be gone before the fields they read: the owner has
    // stopped the worker; join here rather than in the base.
    StopDecoders();
    Join();
    DropAllPrefetch();
    delete m_pReleasedEvent;
}

void OvkNThumbThread::SetJob(const char* folder, const RECT& target, OvkBProgress* progress, OvkBGIORAccess* readers,
                             void* storeTarget)
{
    // Kept with its trailing backslash; a last byte 0x5C that is the second
    // byte of a double-byte character is no separator. No folder stays "".
    m_strJobFolder = folder != nullptr ? folder : "";
    const int n = m_strJobFolder.GetLength();
    if (n > 0 && !(m_strJobFolder[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(m_strJobFolder, n - 1)))
        m_strJobFolder += "\\";
    m_rcTarget = target;
    m_pProgress = progress;
    m_pReaderAccess = readers;
    m_pStoreTarget = storeTarget;
}

void OvkNThumbThread::StartWork()
{
    m_bCancel = 0;
    OvkNThreadBase::StartWork();
}

BOOL OvkNThumbThread::CanRun()
{
    return !m_bAbortCurrent && !IsInterrupted() && !m_bCancel;
}

void OvkNThumbThread::YieldToMouse()
{
    if ((m_asyncKey.GetKeyState(VK_LBUTTON) & 0x8001) != 0 || (m_asyncKey.GetKeyState(VK_RBUTTON) & 0x8001) != 0)
        Sleep(10);
}

// Tells the grid that the worker let go of its records: sets the released
// event when it is not set already and gives the grid its turn.
void OvkNThumbThread::SetReleased()
{
    if (WaitForSingleObject(m_pReleasedEvent->m_hObject, 0) == WAIT_OBJECT_0)
        return;
    m_pReleasedEvent->SetEvent();
    SetThreadPriority(GetCurrentThread(), m_nPriority);
    Sleep(0);
}

int OvkNThumbThread::DoWork()
{
    OvkNAddRunningThumbWorker(1);
    m_bRunActive = 1;
    // Every decoder waiting is woken for the run.
    if (!m_decoders.empty())
        m_decoderWake.WakeAll();
    for (;;) {
        YieldToMouse();
        OvkNFileData* record = TakeNext();
        if (record == nullptr)
            break;
        // The queue moved on: a waiting decoder may claim the next record.
        if (m_nDecodersWaiting > 0)
            m_decoderWake.WakeOne();
        if (IsInterrupted() || m_bCancel) {
            OvkZSemaphoreLock records(&m_lockRecord);
            OvkZSemaphoreLock queue(m_queue.GetLock());
            m_queue.FreeAll();
            m_pCurrent = nullptr;
            break;
        }
        (void)MakeThumbnail();
        // A record dropped part-way has been let go: a grid waiting to take
        // it back need not wait for the end of the run.
        if (m_bAbortCurrent)
            SetReleased();
        m_bAbortCurrent = 0;
    }
    // Results not taken (a record withdrawn, paused or the run interrupted)
    // are dropped with the run.
    m_bRunActive = 0;
    DropAllPrefetch();
    Notify(kOvkNNotifyQueueEnded, 0);
    OvkNAddRunningThumbWorker(-1);
    m_bCancel = 0;
    SetReleased();
    return 0;
}

void OvkNThumbThread::Enqueue(OvkNFileData* record, BOOL lockHeld)
{
    using namespace ovkn_thumb_thread;
    if (record == nullptr)
        return;
    OvkZSemaphoreLock records(lockHeld ? nullptr : &m_lockRecord);
    OvkZSemaphoreLock queue(m_queue.GetLock());
    const int count = m_queue.GetSize();
    if (count == 0 || record->m_nState == kOvkNStatePaused) {
        m_queue.Add(record);
        return;
    }
    const OvkNFileData* head = At(m_queue, 0);
    const int start = head != nullptr && head->m_nState == kOvkNStateMaking ? 1 : 0;
    const int level = record->m_nLevel;
    int i = start;
    if (level == 1) {
        while (i < count && !(At(m_queue, i) != nullptr && At(m_queue, i)->m_nState == kOvkNStatePaused))
            ++i;
    } else {
        const bool headJpeg = head != nullptr && IsJpegName(head);
        for (; i < count; ++i) {
            const OvkNFileData* other = At(m_queue, i);
            if (other == nullptr)
                continue;
            if (other->m_nState == kOvkNStatePaused || other->m_nLevel < level)
                break;
            if (other->m_nLevel == level && !headJpeg && other->m_nFileSize > record->m_nFileSize)
                break;
        }
    }
    m_queue.InsertAt(i, record);
}

BOOL OvkNThumbThread::Requeue(OvkNFileData* record, BOOL bRedoIfBusy, BOOL takeLock)
{
    if (record == nullptr)
        return takeLock;
    OvkZSemaphoreLock records(takeLock ? &m_lockRecord : nullptr);
    OvkZSemaphoreLock queue(m_queue.GetLock());
    const int index = m_queue.Find(record);
    if (index >= 0 && record->m_nState == kOvkNStateMaking) {
        if (bRedoIfBusy)
            record->m_nState = kOvkNStateRemakeAsked;
        return takeLock;
    }
    if (index >= 0)
        m_queue.RemoveAt(index);
    queue.Unlock();  // Enqueue takes the queue lock itself
    Enqueue(record, TRUE);
    return takeLock;
}

BOOL OvkNThumbThread::Withdraw(OvkNFileData* record, BOOL lockHeld, BOOL force)
{
    if (record == nullptr)
        return FALSE;
    OvkZSemaphoreLock records(lockHeld ? nullptr : &m_lockRecord);
    OvkZSemaphoreLock queue(m_queue.GetLock());
    const int index = m_queue.Find(record);
    if (index < 0)
        return FALSE;
    if (record->m_nState == kOvkNStateQueued && (force || record != m_pCurrent)) {
        DropPrefetch(record);
        m_queue.RemoveAt(index);
        record->m_nState = record->m_pThumbnail != nullptr ? kOvkNStateDone : kOvkNStateNone;
        return TRUE;
    }
    record->m_nState = kOvkNStateWithdrawAsked;
    return FALSE;
}

OvkNFileData* OvkNThumbThread::TakeNext()
{
    using namespace ovkn_thumb_thread;
    OvkZSemaphoreLock records(&m_lockRecord);
    for (;;) {
        OvkZSemaphoreLock queue(m_queue.GetLock());
        if (m_queue.GetSize() == 0)
            return nullptr;
        OvkNFileData* head = At(m_queue, 0);
        if (head == nullptr) {
            m_queue.RemoveAt(0);
            continue;
        }
        if (head->m_nState == kOvkNStateMakingPaused)
            head->m_nState = kOvkNStatePaused;
        else if (head->m_nState == kOvkNStateRemakeAsked)
            head->m_nState = kOvkNStateQueued;
        else if (head->m_nState == kOvkNStateMaking)
            // Nothing is being made between two records: this one was paused
            // while made and resumed before its pause was taken up here (the
            // grid puts a record it finds still pausing back to "being
            // made"). It is made again from the start.
            head->m_nState = kOvkNStateQueued;
        if (head->m_nState == kOvkNStatePaused) {
            DropPrefetch(head);
            if (!m_bAbortCurrent && !IsInterrupted() && !m_bCancel) {
                // Wait for the grid to resume it, in rounds of 200 ms, with
                // the locks given back and the grid told that we let go.
                queue.Unlock();
                SetReleased();
                records.Unlock();
                for (int step = 0; step < 2 && CanRun(); ++step)
                    Sleep(100);
                records.Lock();
                continue;
            }
        }
        if (head->m_nState == kOvkNStateQueued && head->m_nLevel > 0) {
            // stays until FinishCurrent
        } else {
            m_queue.RemoveAt(0);
        }
        if (head->m_nState == kOvkNStateWithdrawAsked) {
            head->m_nState = kOvkNStateWithdrawn;
            PostReport(kOvkNNotifyThumbDone, head);
            continue;
        }
        m_pCurrent = head;
        return head;
    }
}

void OvkNThumbThread::FinishCurrent(BOOL lockHeld)
{
    OvkZSemaphoreLock records(lockHeld ? nullptr : &m_lockRecord);
    OvkNFileData* current = m_pCurrent;
    if (current == nullptr)
        return;
    const int state = current->m_nState;
    if (state != kOvkNStateQueued && state != kOvkNStateMakingPaused && state != kOvkNStateRemakeAsked) {
        OvkZSemaphoreLock queue(m_queue.GetLock());
        if (m_queue.GetSize() > 0 && m_queue.GetAt(0) == current)
            m_queue.RemoveAt(0);
        else
            m_queue.RemoveAt(m_queue.Find(current));
    }
    m_pCurrent = nullptr;
}

void OvkNThumbThread::ReportFailure()
{
    bool batch = false;
    {
        OvkZSemaphoreLock records(&m_lockRecord);
        batch = ReportFailureLocked();
    }
    if (batch)
        NotifyBatch();
}

bool OvkNThumbThread::ReportFailureLocked()
{
    OvkNFileData* current = m_pCurrent;
    if (current == nullptr)
        return false;
    int& state = current->m_nState;
    if (state == kOvkNStateWithdrawAsked)
        state = kOvkNStateWithdrawn;
    else if (state == kOvkNStateRemakeAsked)
        state = kOvkNStateQueued;
    else if (state != kOvkNStateQueued && state != kOvkNStateWithdrawn && state != kOvkNStateMakingPaused)
        state = m_bAbortCurrent || IsInterrupted() || m_bCancel ? kOvkNStateInterrupted : kOvkNStateFailed;
    if (state == kOvkNStateMakingPaused)
        return false;
    FinishCurrent(TRUE);
    return GatherReport(kOvkNNotifyThumbFailed, current);
}

void OvkNThumbThread::PostReport(int code, OvkNFileData* record)
{
    if (GatherReport(code, record))
        NotifyBatch();
}

bool OvkNThumbThread::GatherReport(int code, OvkNFileData* record)
{
    if (!m_bBatchReports) {
        Notify(code, reinterpret_cast<LPARAM>(record));
        return false;
    }
    OvkZSemaphoreLock reports(&m_lockReports);
    const bool first = m_reports.empty();
    m_reports.push_back(ThumbReport{record, code});
    return first;
}

void OvkNThumbThread::NotifyBatch()
{
    // One message for all that gather until the owner takes them; an owner
    // that took them before it arrives finds none.
    Notify(kOvkNNotifyThumbBatch, 0);
}

bool OvkNThumbThread::TakeReports(std::vector<ThumbReport>* out, size_t max)
{
    OvkZSemaphoreLock reports(&m_lockReports);
    const size_t n = std::min(max, m_reports.size());
    out->insert(out->end(), m_reports.begin(), m_reports.begin() + long(n));
    m_reports.erase(m_reports.begin(), m_reports.begin() + long(n));
    return !m_reports.empty();
}

void OvkNThumbThread::DropReports(const OvkNFileData* record)
{
    OvkZSemaphoreLock reports(&m_lockReports);
    if (record == nullptr) {
        m_reports.clear();
        return;
    }
    m_reports.erase(std::remove_if(m_reports.begin(), m_reports.end(),
                                   [record](const ThumbReport& r) { return r.record == record; }),
                    m_reports.end());
}

BOOL OvkNThumbThread::ShouldStop()
{
    YieldToMouse();
    if (m_bAbortCurrent || IsInterrupted() || m_bCancel)
        return TRUE;
    OvkZSemaphoreLock records(&m_lockRecord);
    const int state = m_pCurrent != nullptr ? m_pCurrent->m_nState : 0;
    if (state == kOvkNStateWithdrawAsked || state == kOvkNStateMakingPaused || state == kOvkNStateRemakeAsked) {
        m_bAbortCurrent = 1;
        return TRUE;
    }
    return FALSE;
}

void OvkNThumbThread::ReportProgress(int row, int rows)
{
    if (rows <= 0)
        return;
    const int percent = static_cast<int>(int64_t(row) * 100 / rows);
    if (percent != m_nLastPercent && percent % 5 == 0)
        Notify(kOvkNNotifyThumbPercent, percent);
    m_nLastPercent = percent;
}

BOOL OvkNThumbThread::IsImageFile(const char* path)
{
    // The picture readers' extensions, and those of the engine's raw
    // readers that are on (a camera's raw file has no picture reader).
    return OvkNIsSupportedImage(path, m_pReaderAccess, nullptr) || OvkESourceReaderFactory::IsRawPath(path) ? TRUE
                                                                                                           : FALSE;
}
