// The grid's side of its thumbnail worker: queueing, stopping, making
// thumbnails again, the worker's codes 1 and 2 with the property dialog's
// hand-over, the image panes and the grid's commands.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbItemData.h"
#include "CBCT_ThumbLoadThread.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowsePanes.h"
#include "CDlgBCTProperty.h"
#include "CommandRes.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"
#include "OvkNWholeImage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {
namespace cbct_thumb_worker {

CBCT_ThumbnailWnd::PropertyHandOver g_handOver = nullptr;
void* g_handOverUser = nullptr;
CBCT_ThumbnailWnd::ImagePanes* g_imagePanes = nullptr;

// The browse window's property dialog while it shows a file, else null.
CDlgBCTProperty* PropertyDialog(CBCT_ApplicationApp* app)
{
    CAppPropertyView* view = app != nullptr ? dynamic_cast<CAppPropertyView*>(app->GetPropertyView()) : nullptr;
    CDlgBCTProperty* dialog = view != nullptr ? view->GetDialog() : nullptr;
    if (dialog == nullptr || dialog->GetSafeHwnd() == nullptr || dialog->GetBCTFileData()->GetPath().IsEmpty())
        return nullptr;
    return dialog;
}

// Without a receiver of its own the grid hands a finished thumbnail to the
// property dialog, which shows its histogram and the record.
void HandToPropertyDialog(CBCT_ThumbnailWnd*, OvkZTccb* thumbnail, const CBCT_FileData& record, void*)
{
    CDlgBCTProperty* dialog = PropertyDialog(CBCT_ApplicationApp::GetApp());
    if (dialog != nullptr && dialog->GetBCTFileData()->GetPath().CompareNoCase(record.GetPath()) == 0) {
        CBCT_FileData copy(record);
        dialog->SetMainHistPropertyData(thumbnail, &copy, 1);
    }
    if (thumbnail != nullptr)
        (void)OvkZTccbHolder(thumbnail).Free();
}

bool IsPicture(const OvkNFileData* record)
{
    return (record->m_dwFlags & 0x20) == 0 && record->m_nState != 11;
}

}  // namespace cbct_thumb_worker
}  // namespace

void CBCT_ThumbnailWnd::SetPropertyHandOver(PropertyHandOver handOver, void* user)
{
    using namespace cbct_thumb_worker;
    g_handOver = handOver;
    g_handOverUser = user;
}

void CBCT_ThumbnailWnd::SetImagePanes(ImagePanes* panes)
{
    using namespace cbct_thumb_worker;
    g_imagePanes = panes;
}

CBCT_ThumbLoadThread* CBCT_ThumbnailWnd::GetThumbThread() const
{
    return m_pLoadThread;
}

void CBCT_ThumbnailWnd::StopThumbnails()
{
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    if (worker == nullptr)
        return;
    // The interrupt ends the current read at its next row and the run with
    // it; the queue goes with the run.
    worker->Wake(TRUE);
    (void)worker->WaitIdle(TRUE);
    LockList();
    {
        OvkZSemaphoreLock queue(worker->GetQueue().GetLock());
        for (int i = 0; i < worker->GetQueue().GetSize(); ++i) {
            OvkNFileData* record = static_cast<OvkNFileData*>(worker->GetQueue().GetAt(i));
            if (record != nullptr && (record->m_nState == kOvkNStateQueued || record->m_nState == kOvkNStateMaking))
                record->m_nState = kOvkNStateInterrupted;
        }
        worker->GetQueue().FreeAll();
    }
    worker->m_pCurrent = nullptr;
    UnlockList();
}

void CBCT_ThumbnailWnd::QueueThumbnails()
{
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    if (worker == nullptr)
        return;
    const CRect box = GetThumbnailRect(0, 1, 0);
    worker->SetJob(GetFolderPath(), RECT{0, 0, box.Width(), box.Height()}, nullptr, OvkNGetDefaultReaderAccess(),
                   OvkNGetDefaultWriterAccess());
    worker->m_nThumbSize = m_nBCTThumbSize;
    int first = -1, last = -1;
    (void)GetVisibleRange(&first, &last);
    int queued = 0;
    LockList();
    for (size_t i = 0; i < m_arrFiles.size(); ++i) {
        OvkNFileData* record = m_arrFiles[i];
        const int state = record->m_nState;
        if (!cbct_thumb_worker::IsPicture(record) || record->m_pThumbnail != nullptr)
            continue;
        if (state != kOvkNStateNone && state != kOvkNStateInterrupted && state != kOvkNStateWithdrawn)
            continue;
        record->m_nState = kOvkNStateQueued;
        const int index = static_cast<int>(i);
        record->m_nLevel = index >= first && index <= last ? 3 : 2;
        worker->Enqueue(record, TRUE);
        ++queued;
    }
    UnlockList();
    if (queued > 0)
        worker->StartWork();
}

int CBCT_ThumbnailWnd::TakeThumbnailsFrom(CBCT_ThumbnailWnd* source)
{
    if (source == nullptr || source == this)
        return 0;
    // Neither worker may hold a record while pictures change hands.
    source->StopThumbnails();
    StopThumbnails();
    const CRect box = GetThumbnailRect(0, 1, 0);
    const bool sameKind = CBCT_ThumbLoadThread::IsLargeSize(source->m_nBCTThumbSize) ==
                          CBCT_ThumbLoadThread::IsLargeSize(m_nBCTThumbSize);
    // The source's items by path (record fields read under its list lock).
    std::vector<std::pair<CString, OvkNFileData*>> byPath;
    source->LockList();
    for (OvkNFileData* item : source->m_arrFiles)
        byPath.emplace_back(item->m_strPath, item);
    source->UnlockList();
    const auto less = [](const std::pair<CString, OvkNFileData*>& a, const std::pair<CString, OvkNFileData*>& b) {
        return strcmp(a.first, b.first) < 0;
    };
    std::sort(byPath.begin(), byPath.end(), less);
    int taken = 0;
    // Lock order: this grid's list lock, then the source's.
    LockList();
    source->LockList();
    for (OvkNFileData* item : m_arrFiles) {
        if (!cbct_thumb_worker::IsPicture(item))
            continue;
        const std::pair<CString, OvkNFileData*> key(item->m_strPath, nullptr);
        auto at = std::lower_bound(byPath.begin(), byPath.end(), key, less);
        if (at == byPath.end() || at->first != item->m_strPath)
            continue;
        OvkNFileData* from = at->second;
        // The file's values, when the source has read them.
        CBCT_FileData* own = dynamic_cast<CBCT_FileData*>(item->m_pAttached);
        const CBCT_FileData* theirs = dynamic_cast<CBCT_FileData*>(from->m_pAttached);
        if (own != nullptr && theirs != nullptr && IsExifPending(own) && !IsExifPending(theirs) &&
            from->m_timeModified == item->m_timeModified)
            MergeExifValues(own, *theirs);
        // The picture, when it was made for a box this grid can show it in.
        OvkZTccb* picture = from->m_pThumbnail;
        if (picture == nullptr || from->m_nState != kOvkNStateDone || item->m_pThumbnail != nullptr ||
            from->m_timeModified != item->m_timeModified || !sameKind)
            continue;
        const OvkZRect r = picture->GetRect();
        const bool whole = from->m_rcImage.right - from->m_rcImage.left == r.Width();
        if (!whole && r.Width() < box.Width() && r.Height() < box.Height())
            continue;
        item->m_pThumbnail = picture;
        from->m_pThumbnail = nullptr;
        from->m_nState = kOvkNStateNone;
        item->m_rcThumbnail = from->m_rcThumbnail;
        item->m_rcImage = from->m_rcImage;
        item->m_nQuality = from->m_nQuality;
        item->m_nSourceKind = from->m_nSourceKind;
        item->m_nState = kOvkNStateDone;
        ++taken;
    }
    source->UnlockList();
    UnlockList();
    QueueThumbnails();
    if (taken > 0 && m_hWnd != nullptr)
        Invalidate(FALSE);
    return taken;
}

void CBCT_ThumbnailWnd::LowerInvisiblePriority()
{
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    int first = -1, last = -1;
    if (worker == nullptr || !GetVisibleRange(&first, &last))
        return;
    LockList();
    for (int i = 0; i < GetFileCount(); ++i) {
        OvkNFileData* record = m_arrFiles[size_t(i)];
        const int level = i >= first && i <= last ? 3 : 2;
        if (record->m_nState != kOvkNStateQueued || record->m_nLevel == level || record == worker->GetCurrent())
            continue;
        record->m_nLevel = level;
        (void)worker->Requeue(record, FALSE, FALSE);
    }
    UnlockList();
}

BOOL CBCT_ThumbnailWnd::WaitUpdateThread()
{
    if (!m_nUpdateRunning)
        return FALSE;
    HANDLE self = GetCurrentThread();
    SetThreadPriority(self, THREAD_PRIORITY_LOWEST);
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    BOOL finished = FALSE;
    for (int wait = 0; wait < 6001; ++wait) {
        if (!m_nUpdateRunning) {
            finished = TRUE;
            break;
        }
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            Sleep(10);
        }
    }
    SetThreadPriority(self, THREAD_PRIORITY_NORMAL);
    SetCursor(previous);
    return finished;
}

void CBCT_ThumbnailWnd::UpdateThumbnails(CStringArray* paths, const int* swaps)
{
    if (paths == nullptr)
        return;
    CBCT_ThumbLoadThread* worker = m_pLoadThread;
    for (INT_PTR p = 0; p < paths->GetSize(); ++p) {
        const CString path = paths->GetAt(p);
        int width = 0, height = 0;
        if (swaps != nullptr && swaps[p] != 0) {
            const OvkNSize size = OvkNGetImageFileSize(path, nullptr, nullptr);
            width = size.width;
            height = size.height;
        }
        // The file as it is now: its record describes the rewritten file,
        // so that a grid listing it later finds the thumbnail made here
        // current (TakeThumbnailsFrom) and a refresh finds it untouched.
        WIN32_FILE_ATTRIBUTE_DATA info = {};
        const BOOL stated = GetFileAttributesExA(path, GetFileExInfoStandard, &info);
        (void)WaitUpdateThread();
        bool queued = false;
        LockList();
        for (OvkNFileData* record : m_arrFiles) {
            if (record->m_strPath.CompareNoCase(path) != 0)
                continue;
            if (stated) {
                record->m_timeModified = RecordWriteSeconds(info.ftLastWriteTime);
                record->m_nFileSize = static_cast<int>(info.nFileSizeLow);
            }
            if (width > 0 && height > 0) {
                RECT& r = record->m_rcImage;
                if (r.right - r.left <= 0 || r.bottom - r.top <= 0)
                    r = RECT{0, 0, width, height};
                else
                    r = RECT{0, 0, r.bottom - r.top, r.right - r.left};
                if (CBCT_FileData* data = dynamic_cast<CBCT_FileData*>(record->m_pAttached)) {
                    std::swap(data->m_nWidth, data->m_nHeight);
                    data->m_strDisplay[21].Format("%d x %d", data->m_nWidth, data->m_nHeight);
                }
            }
            if (worker == nullptr || !cbct_thumb_worker::IsPicture(record))
                continue;
            // The worker reads the file's Exif values again with the new
            // thumbnail: a turn may have rewritten the orientation the
            // thumbnail is stood upright by.
            SetExifPending(dynamic_cast<CBCT_FileData*>(record->m_pAttached), 1);
            // The old thumbnail stays on show until the new one replaces it.
            if (record->m_nState == kOvkNStateQueued || record->m_nState == kOvkNStateMaking) {
                (void)worker->Requeue(record, TRUE, FALSE);
            } else {
                record->m_nState = kOvkNStateQueued;
                record->m_nLevel = 3;
                record->m_nSourceKind = 1;  // the picture itself, not a cache entry of the old one
                worker->Enqueue(record, TRUE);
            }
            queued = true;
        }
        UnlockList();
        if (queued)
            worker->StartWork();
        if (p == 0)
            Sleep(200);
    }
}

void CBCT_ThumbnailWnd::OnThumbnailNotify(WPARAM code, LPARAM data)
{
    bool cell = false;
    if (!ApplyThumbnailNotify(code, reinterpret_cast<OvkNFileData*>(data), &cell))
        return;
    if (cell)
        PaintArrivals();
    SendThumbProgress();
}

void CBCT_ThumbnailWnd::OnThumbnailBatch()
{
    if (m_pLoadThread == nullptr)
        return;
    // The reports are taken one at a time, oldest first: a record removed
    // by one (a withdrawal) has its later reports dropped with it before
    // they are taken, so every record taken is alive. The cells arrived are
    // painted together and the progress sent once, after the batch; a batch
    // ends after kBatchMilliseconds so that other messages do not wait long.
    const DWORD start = GetTickCount();
    bool cells = false, counted = false;
    std::vector<OvkNThumbThread::ThumbReport> one;
    for (;;) {
        one.clear();
        (void)m_pLoadThread->TakeReports(&one, 1);
        if (one.empty())
            break;
        bool cell = false;
        counted = ApplyThumbnailNotify(WPARAM(one[0].code), one[0].record, &cell) || counted;
        cells = cells || cell;
        if (GetTickCount() - start >= kBatchMilliseconds)
            break;
    }
    // The rest on the next turn of the message loop.
    if (m_pLoadThread->TakeReports(&one, 0) && m_hWnd != nullptr)
        PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbBatch, 0);
    if (cells)
        PaintArrivals();
    if (counted)
        SendThumbProgress();
}

void CBCT_ThumbnailWnd::PaintArrivals()
{
    if (m_hWnd == nullptr)
        return;
    // The cells are painted now, unless other posted messages wait (the
    // next arrivals of a run, input): then the paint after them draws every
    // cell of the run at once, or the arrival that finds a cell waiting
    // kArrivalPaintWait ms does. A paint under Wine costs 5-10 ms however
    // small, and a run of 30 arrivals painted one by one held the window
    // 300 ms.
    const DWORD now = GetTickCount() | 1;
    if (m_dwArrivalWait == 0)
        m_dwArrivalWait = now;
    if (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) == 0 || now - m_dwArrivalWait >= kArrivalPaintWait) {
        UpdateWindow();
        GdiFlush();
        m_dwArrivalWait = 0;
    }
}

void CBCT_ThumbnailWnd::SendThumbProgress()
{
    int queued = 0;
    if (m_pLoadThread != nullptr) {
        OvkZSemaphoreLock lock(m_pLoadThread->GetQueue().GetLock());
        queued = m_pLoadThread->GetQueue().GetSize();
    }
    NotifyParent(kOvkNNotifyProgress, MAKELPARAM(m_nFinishedThumbs, m_nFinishedThumbs + queued));
}

void CBCT_ThumbnailWnd::DeleteOvkNFileData(OvkNFileData* record)
{
    // No gathered report of the worker may be handed out for it afterwards.
    if (m_pLoadThread != nullptr)
        m_pLoadThread->DropReports(record);
    OvkNThumbnailWnd2::DeleteOvkNFileData(record);
}

bool CBCT_ThumbnailWnd::ApplyThumbnailNotify(WPARAM code, OvkNFileData* record, bool* cell)
{
    using namespace cbct_thumb_worker;
    (void)code;
    *cell = false;
    int index = -1;
    int state = 0;
    OvkZTccb* handOverImage = nullptr;
    CBCT_FileData handOverRecord;
    bool handOver = false;
    const int pane = m_pApp != nullptr ? m_pApp->GetBCTCurrentView() : 0;
    // The receiver: the one set, else the property dialog while it shows a
    // file (whose path is read here, before the lock).
    PropertyHandOver receiver = g_handOver;
    void* receiverUser = g_handOverUser;
    CString propertyPath;
    if (receiver == nullptr)
        if (CDlgBCTProperty* dialog = PropertyDialog(m_pApp)) {
            receiver = &HandToPropertyDialog;
            receiverUser = nullptr;
            propertyPath = dialog->GetBCTFileData()->GetPath();
        }
    LockList();
    for (size_t i = 0; i < m_arrFiles.size(); ++i)
        if (m_arrFiles[i] == record) {
            index = static_cast<int>(i);
            break;
        }
    if (index >= 0) {
        state = record->m_nState;
        // The Exif values the worker read with the picture (a listed file's).
        if (CBCT_FileData* own = dynamic_cast<CBCT_FileData*>(record->m_pAttached))
            if (IsExifPending(own) && m_pLoadThread != nullptr) {
                CBCT_FileData read;
                if (m_pLoadThread->TakeExifValues(own->GetPath(), &read))
                    MergeExifValues(own, read);
            }
        const CBCT_FileData* file = dynamic_cast<CBCT_FileData*>(record->m_pAttached);
        if (state == kOvkNStateFailed && record->m_pThumbnail != nullptr &&
            !(file != nullptr && (file->m_nFileType & 64))) {
            (void)OvkZTccbHolder(record->m_pThumbnail).Free();
            record->m_pThumbnail = nullptr;
        }
        // What the property dialog needs is copied here and handed over
        // once the lock is released: the dialog may take its time with it.
        if (receiver != nullptr && m_nThumbFeather != 4 && pane != 6 && pane != 7 && state != 11 &&
            record->m_bSelected && file != nullptr &&
            (propertyPath.IsEmpty() || propertyPath.CompareNoCase(file->GetPath()) == 0)) {
            handOverRecord = *file;
            if (record->m_pThumbnail != nullptr && record->m_pThumbnail->GetSection() != nullptr)
                handOverImage = record->m_pThumbnail->GetSection()->DuplicateTccb(record->m_pThumbnail);
            handOver = true;
        }
    }
    UnlockList();
    if (index < 0)
        return false;
    if (handOver)
        receiver(this, handOverImage, handOverRecord, receiverUser);
    if (state == kOvkNStateWithdrawn) {
        // Withdrawn while being made: the item goes now that the worker let go.
        LockWindow();
        LockList();
        OvkNFileData* removed = nullptr;
        if (index < GetFileCount() && m_arrFiles[size_t(index)] == record) {
            removed = record;
            m_arrFiles.erase(m_arrFiles.begin() + index);
            for (size_t k = size_t(index); k < m_arrFiles.size(); ++k)
                m_arrFiles[k]->m_nIndex = static_cast<int>(k);
        }
        UnlockList();
        UnlockWindow();
        if (removed != nullptr) {
            DeleteOvkNFileData(removed);
            if (m_hWnd != nullptr)
                Invalidate(FALSE);
        }
        return false;
    }
    if (state == kOvkNStateMaking)
        return false;
    if (m_hWnd != nullptr) {
        int first = -1, last = -1;
        if (GetVisibleRange(&first, &last) && index >= first && index <= last) {
            InvalidateRect(GetItemRect(index), FALSE);
            *cell = true;
        }
    }
    ++m_nFinishedThumbs;
    return true;
}

void CBCT_ThumbnailWnd::AddVLBImage()
{
    using namespace cbct_thumb_worker;
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    // The light box has four panes (two in its two-pane layout); the view
    // image and the full screen beyond them are never filled from here.
    const int panes = (status & 0x200) && !(status & 0x400) ? 2 : 4;
    ImagePanes* host = g_imagePanes;
    if (host != nullptr) {
        std::vector<CString> files;
        LockList();
        for (OvkNFileData* item : m_arrFiles)
            if (item->m_bSelected && (item->m_dwFlags & 0x20) == 0 && item->m_nState != 11)
                files.push_back(item->m_strPath);
        UnlockList();
        int pane = host->GetCurrentImage();
        if (pane < 0)
            pane = 0;
        for (const CString& path : files) {
            while (pane < panes && host->IsPinned(pane))
                ++pane;
            if (pane >= panes)
                break;
            CBCT_FileData record;
            if (!GetBCTFileData(&record, path))
                record.SetPath(path);
            host->DisplayImage(pane, path, &record);
            ++pane;
        }
    }
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

BOOL CBCT_ThumbnailWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    if (code != 0)
        return OvkNThumbnailWnd2::OnCmdMsg(id, code, extra, handlerInfo);
    static const struct {
        UINT id, command;
    } kForward[] = {{50043, ID_EDIT_ROTATE_RIGHT},
                    {50044, ID_EDIT_ROTATE_LEFT},
                    {50051, ID_EDIT_CUT},
                    {50052, ID_EDIT_COPY},
                    {50055, ID_FILE_RENAME},
                    {50060, ID_VIEW_THUMB_SIZE_SMALLEST},
                    {50061, ID_VIEW_THUMB_SIZE_SMALL},
                    {50062, ID_VIEW_THUMB_SIZE_MEDIUM},
                    {50063, ID_VIEW_THUMB_SIZE_LARGE},
                    {50064, ID_VIEW_THUMB_SIZE_LARGEST},
                    {50071, ID_VIEW_REFRESH},
                    {50072, ID_VIEW_FULL_SCREEN},
                    {50073, ID_EDIT_SELECT_ALL},
                    {50074, ID_VIEW_SINGLE_IMAGE},
                    {50075, ID_EDIT_OPEN_EDIT_WINDOW},
                    {50076, ID_FILE_MOVE_TO_NEW_FOLDER},
                    {50079, ID_EDIT_COPY_PICTURE},
                    {50080, ID_EDIT_ROTATE_180},
                    {50081, ID_FILE_PROPERTIES},
                    {50082, ID_FILE_RENAME_BY_RULE},
                    {50083, ID_EDIT_BATCH}};
    CWnd* frame = m_pApp != nullptr ? m_pApp->GetBrowseWnd() : nullptr;
    auto forward = [frame](UINT command) {
        if (frame != nullptr && frame->m_hWnd != nullptr)
            ::PostMessageA(frame->m_hWnd, WM_COMMAND, command, 0);
    };
    for (const auto& f : kForward)
        if (f.id == id) {
            forward(f.command);
            return TRUE;
        }
    auto classOfSelection = [this](int classNo) {
        CStringArray paths;
        (void)GetSelectedFiles(&paths);
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            SetClassData(paths[i], classNo);
        if (m_hWnd != nullptr)
            Invalidate(FALSE);
    };
    int type = 0, direction = 0;
    if (m_pApp != nullptr)
        m_pApp->GetThumbSort(type, direction);
    switch (id) {
    case 50038:
        classOfSelection(2);
        return TRUE;
    case 50039:
        classOfSelection(4);
        return TRUE;
    case 50040:
        classOfSelection(8);
        return TRUE;
    case 50078:
        classOfSelection(128);
        return TRUE;
    case 50041:
    case 50042:
        // The collection windows take the selection when they exist; the
        // browse frame routes it to them.
        forward(id);
        return TRUE;
    case 50065:
    case 50066:
    case 50067:
    case 50068:
        if (m_pApp != nullptr)
            m_pApp->SetThumbSort(static_cast<int>(id - 50065), direction);
        return TRUE;
    case 50069:
    case 50070:
        if (m_pApp != nullptr)
            m_pApp->SetThumbSort(type, id == 50069 ? 1 : 0);
        return TRUE;
    case 50077:
        AddVLBImage();
        return TRUE;
    case 50049:
        forward(50049);
        return TRUE;
    case 50053:
        forward(ID_EDIT_PASTE);
        return TRUE;
    default:
        return OvkNThumbnailWnd2::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

void CBCT_ThumbnailWnd::OnSetFocus(CWnd* oldWnd)
{
    OvkNThumbnailWnd2::OnSetFocus(oldWnd);
    int pane = -1;
    switch (m_nThumbFeather) {
    case 0:
        pane = 1;
        break;
    case 1:
        pane = 5;
        break;
    case 2:
        pane = 2;
        break;
    case 3:
        pane = 3;
        break;
    default:
        return;
    }
    if (m_pApp == nullptr || m_pApp->GetBCTCurrentView() == pane)
        return;
    m_pApp->SetBCTCurrentView(pane);
    DropWaitingMessages();
}

void CBCT_ThumbnailWnd::DropWaitingMessages()
{
    // Painting stays: a WM_PAINT is never removed from the queue while the
    // window is invalid, so it is not asked for. The user's input stays
    // too: the focus comes with a press whose release (or second click) may
    // be waiting, and a release dropped here would leave the press armed
    // with the mouse captured, so that the next move starts a drag.
    struct Range {
        UINT first, last;
    };
    static const Range kDropped[] = {{0, WM_PAINT - 1},
                                     {WM_PAINT + 1, WM_NCMOUSEMOVE - 1},
                                     {WM_NCXBUTTONDBLCLK + 1, WM_KEYFIRST - 1},
                                     {WM_KEYLAST + 1, WM_MOUSEMOVE},
                                     {WM_MOUSELAST + 1, 0xFFFFFFFF}};
    MSG msg;
    for (const Range& r : kDropped)
        while (m_hWnd != nullptr && PeekMessageA(&msg, m_hWnd, r.first, r.last, PM_REMOVE | PM_NOYIELD)) {
        }
}
