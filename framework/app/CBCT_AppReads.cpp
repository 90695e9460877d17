// Background picture reads: the read slots, the read threads and their
// progress callback, and the join at exit.
//
// Lock order: the read-slot lock is the only lock here. It is held while a
// slot, the live list or a published path is read or written, never while a
// window is called, a message posted or the engine runs.
#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "CBCT_EditData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkEServices.h"

#include <process.h>

#include <atomic>
#include <new>

namespace {
namespace cbct_app_reads {

std::atomic<CBCT_ReadEntry> g_readEntryForTest{nullptr};

// The engine by the file's kind.
OvkEImageServerTccb* EngineRead(const char* path, OvkZProgress* progress)
{
    const CString ext = CBCT_Calc::GetEXT(path);
    if (ext.CompareNoCase("trf") == 0 || ext.CompareNoCase("tef") == 0) {
        CBCT_EditData edit;
        (void)CBCT_Calc::GetRawTagParam(path, &edit);
        (void)edit.m_Develop.SetOutputMode(1);
        if (ext.CompareNoCase("trf") == 0)
            return Tal_OvkETalvorn_ReadTRF(path, &edit.m_Develop, 0, 1, -2, 0, progress);
        return Tal_OvkETalvorn_ReadTEF(path, &edit.m_Develop, &edit.m_Filter, &edit.m_Setting, 0, 1, -2, 0, progress,
                                       1);
    }
    return Tal_OvkETalvorn_Read(path, nullptr, 0, 1, -2, 0, progress);
}

void RemoveLive(CArray<CBCT_ReadRecord*, CBCT_ReadRecord*>& live, CBCT_ReadRecord* record)
{
    for (INT_PTR i = 0; i < live.GetSize(); ++i)
        if (live[i] == record) {
            live.RemoveAt(i);
            return;
        }
}

}  // namespace cbct_app_reads
}  // namespace

void CBCT_ApplicationApp::SetReadEntryForTest(CBCT_ReadEntry entry)
{
    using namespace cbct_app_reads;
    g_readEntryForTest.store(entry);
}

void CBCT_ApplicationApp::SetThreadRead(CString path, CWnd* window, int pane)
{
    if (pane < 0 || pane >= kBCT_ReadSlots)
        return;
    CBCT_ReadRecord* record = new (std::nothrow) CBCT_ReadRecord;
    if (record == nullptr)
        return;
    record->m_strPath = path;
    record->m_pWnd = window;
    record->m_hWnd = window != nullptr ? window->GetSafeHwnd() : nullptr;
    record->m_nPane = pane;
    record->m_pApp = this;
    CSingleLock lock(&m_ReadLock, TRUE);
    if (m_pReadSlot[pane] != nullptr) {
        // The old thread deletes its record itself.
        InterlockedExchange(&m_pReadSlot[pane]->m_nStop, 1);
        m_pReadSlot[pane] = nullptr;
    }
    // Started suspended so that the record holds its handle before the
    // thread can end and close it.
    unsigned id = 0;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FileReadThread, record, CREATE_SUSPENDED, &id));
    if (thread == nullptr) {
        delete record;
        return;
    }
    record->m_hThread = thread;
    m_pReadSlot[pane] = record;
    m_LiveReads.Add(record);
    ::SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    ::ResumeThread(thread);
}

void CBCT_ApplicationApp::StopThread(int pane)
{
    if (pane < 0 || pane >= kBCT_ReadSlots)
        return;
    CSingleLock lock(&m_ReadLock, TRUE);
    if (m_pReadSlot[pane] != nullptr)
        InterlockedExchange(&m_pReadSlot[pane]->m_nStop, 1);
}

BOOL CBCT_ApplicationApp::WaitThread(HANDLE thread, DWORD milliseconds)
{
    if (thread == nullptr)
        return TRUE;
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), thread, ::GetCurrentProcess(), &own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return FALSE;
    DWORD code = STILL_ACTIVE;
    BOOL ended = FALSE;
    if (::GetExitCodeThread(own, &code)) {
        DWORD slept = 0;
        for (;;) {
            ::Sleep(50);
            slept += 50;
            if (slept > milliseconds)
                break;
            if (code != STILL_ACTIVE) {
                ended = TRUE;
                break;
            }
            if (!::GetExitCodeThread(own, &code))
                break;
        }
    }
    ::CloseHandle(own);
    return ended;
}

int CBCT_ApplicationApp::IsThreadRun()
{
    CSingleLock lock(&m_ReadLock, TRUE);
    for (int i = 0; i < 5; ++i)
        if (m_pReadSlot[i] != nullptr)
            return 1;
    return 0;
}

BOOL CBCT_ApplicationApp::StopAllReads(DWORD limit)
{
    // Every live read is asked to stop and joined, the replaced ones too:
    // a replaced read may still be inside the engine, and the engine must
    // not be shut down under it.
    BOOL all = TRUE;
    for (int pane = 0; pane < kBCT_ReadSlots; ++pane)
        StopThread(pane);
    for (;;) {
        HANDLE own = nullptr;
        {
            CSingleLock lock(&m_ReadLock, TRUE);
            for (INT_PTR i = 0; i < m_LiveReads.GetSize(); ++i)
                InterlockedExchange(&m_LiveReads[i]->m_nStop, 1);
            for (INT_PTR i = 0; i < m_LiveReads.GetSize() && own == nullptr; ++i) {
                // Duplicated under the lock: the thread closes its own
                // handle when it ends.
                if (!::DuplicateHandle(::GetCurrentProcess(), m_LiveReads[i]->m_hThread, ::GetCurrentProcess(), &own,
                                       0, FALSE, DUPLICATE_SAME_ACCESS))
                    own = nullptr;
            }
            if (own == nullptr) {
                for (int pane = 0; pane < kBCT_ReadSlots; ++pane)
                    m_pReadSlot[pane] = nullptr;
                return all && m_LiveReads.GetSize() == 0;
            }
        }
        const BOOL ended = WaitThread(own, limit);
        if (ended)
            ::WaitForSingleObject(own, INFINITE);  // the last lines after the slot was left
        ::CloseHandle(own);
        if (!ended) {
            // Left behind: the caller must not shut down what it uses.
            CSingleLock lock(&m_ReadLock, TRUE);
            for (int pane = 0; pane < kBCT_ReadSlots; ++pane)
                m_pReadSlot[pane] = nullptr;
            return FALSE;
        }
    }
}

void CBCT_ApplicationApp::PublishPanePath(int pane, const char* path)
{
    if (pane < 0 || pane >= 10)
        return;
    CSingleLock lock(&m_ReadLock, TRUE);
    m_strPanePath[pane] = path != nullptr ? path : "";
}

CString CBCT_ApplicationApp::GetPublishedPanePath(int pane)
{
    if (pane < 0 || pane >= 10)
        return CString();
    CSingleLock lock(&m_ReadLock, TRUE);
    return m_strPanePath[pane];
}

uint8_t CBCT_ApplicationApp::CALLBACK_READ_PROGRESS(int32_t, int32_t, void* data, const OvkZString& text)
{
    CBCT_ReadRecord* record = static_cast<CBCT_ReadRecord*>(data);
    if (record == nullptr)
        return 1;
    CBCT_ApplicationApp* app = record->m_pApp;
    const volatile int* close = app != nullptr ? &app->m_bCloseRequest : nullptr;
    if ((close != nullptr && *close) || InterlockedCompareExchange(&record->m_nStop, 0, 0) != 0)
        return 0;
    const char* chars = text;
    const int length = chars != nullptr ? static_cast<int>(strlen(chars)) : 0;
    if (length == 0)
        return 1;
    if (length < 3)
        return 0;
    const CString path(chars, length - 2);
    const int pane = chars[length - 1] - '0';
    if (pane == 9)
        return 1;
    if (app == nullptr || pane < 0 || pane > 5)
        return 0;
    // Pane 5's path is published only while the full screen is visible.
    const CString shown = app->GetPublishedPanePath(pane);
    return !shown.IsEmpty() && shown.CompareNoCase(path) == 0 ? 1 : 0;
}

UINT __stdcall CBCT_ApplicationApp::FileReadThread(void* data)
{
    using namespace cbct_app_reads;
    CBCT_ReadRecord* record = static_cast<CBCT_ReadRecord*>(data);
    CBCT_ApplicationApp* app = record->m_pApp;
    OvkEImageServerTccb* image = nullptr;
    if (record->m_hWnd != nullptr) {
        CString text;
        text.Format("%s_%d", static_cast<const char*>(record->m_strPath), record->m_nPane);
        OvkEProgressCallback progress;
        progress.SetCallback(&CALLBACK_READ_PROGRESS, record, text);
        CBCT_ReadEntry entry = g_readEntryForTest.load();
        try {
            image = entry != nullptr ? entry(record->m_strPath, &progress) : EngineRead(record->m_strPath, &progress);
        } catch (...) {
            image = nullptr;
        }
        CBCT_ReadResult* result = new (std::nothrow) CBCT_ReadResult;
        if (result != nullptr) {
            result->m_nPane = record->m_nPane;
            result->m_strPath = record->m_strPath;
        }
        if (result == nullptr || !::IsWindow(record->m_hWnd) ||
            !::PostMessageA(record->m_hWnd, WM_BCT_READIMAGEDONE, reinterpret_cast<WPARAM>(image),
                            reinterpret_cast<LPARAM>(result))) {
            delete result;
            delete image;
        }
    }
    HANDLE own = nullptr;
    if (app != nullptr) {
        CSingleLock lock(&app->m_ReadLock, TRUE);
        if (record->m_nPane >= 0 && record->m_nPane < kBCT_ReadSlots && app->m_pReadSlot[record->m_nPane] == record)
            app->m_pReadSlot[record->m_nPane] = nullptr;
        RemoveLive(app->m_LiveReads, record);
        own = record->m_hThread;
    }
    delete record;
    if (own != nullptr)
        ::CloseHandle(own);
    return 0;
}

// ---------------------------------------------------------------------------
// Thumbnail work of the visible grids

void CBCT_ApplicationApp::PouseAllThumb()
{
    CBrowseFrame* frame = DYNAMIC_DOWNCAST(CBrowseFrame, m_pBrowseFrame);
    if (frame == nullptr)
        return;
    CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr && ::IsWindowVisible(grid->GetSafeHwnd()))
        grid->QueueThumbnails();
}

void CBCT_ApplicationApp::StartAllThumb()
{
    CBrowseFrame* frame = DYNAMIC_DOWNCAST(CBrowseFrame, m_pBrowseFrame);
    if (frame == nullptr)
        return;
    CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr && ::IsWindowVisible(grid->GetSafeHwnd()))
        grid->StopThumbnails();
}
