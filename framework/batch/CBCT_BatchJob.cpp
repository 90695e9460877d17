#include "CBCT_BatchJob.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
namespace cbct_batch_job {

const CBCT_BatchFormat kFormats[8] = {
    {".jpg", 3, true, true, 0},   {".jpg", 7, true, false, 1},   {".tif", 0, false, true, 2},
    {".tif", 4, false, false, 3}, {".tif", 5, false, false, 4},  {".bmp", 8, false, false, 5},
    {".trf", -1, false, true, 6}, {".tef", -1, false, false, 7},
};

// Longest composed path a run writes (the length less 5 may not pass 246).
const int kMaxComposedPath = 251;

// The stages of a source that need no output name: its record, and its
// picture read, filtered and prepared for the save. On one thread they run
// when the run asks; with workers they run ahead of the run, at most a few
// sources per worker beyond the one the run waits for, each source into its
// own slot. Pictures the run never takes are released when this goes (the
// workers are joined first).
class SourceStages {
public:
    SourceStages(CBCT_BatchPictureIO* io, const CStringArray& sources, const CBCT_BatchFormat& format, int quality,
                 int threads)
        : m_io(io), m_sources(sources), m_format(format), m_quality(quality),
          m_count(static_cast<int>(sources.GetSize())), m_slots(static_cast<size_t>(m_count))
    {
        if (threads <= 1)
            return;
        m_ahead = 2 * threads;
        m_limit = m_ahead;
        for (int t = 0; t < threads; ++t)
            m_workers.emplace_back([this] { Work(); });
    }
    ~SourceStages()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
        for (Slot& slot : m_slots)
            if (slot.picture != nullptr)
                m_io->ReleasePicture(slot.picture);
    }

    // Waits until source i's stages are done, calling pump every 50 ms
    // meanwhile; false when pump asks to stop.
    bool Wait(int i, const std::function<bool()>& pump)
    {
        if (m_workers.empty())
            return true;
        std::unique_lock<std::mutex> guard(m_lock);
        if (i + m_ahead > m_limit) {
            m_limit = i + m_ahead;
            m_wake.notify_all();
        }
        while (!m_slots[static_cast<size_t>(i)].done) {
            if (m_ready.wait_for(guard, std::chrono::milliseconds(50),
                                 [&] { return m_slots[static_cast<size_t>(i)].done; }))
                break;
            guard.unlock();
            const bool go = pump();
            guard.lock();
            if (!go)
                return false;
        }
        return true;
    }
    // Source i's record (after Wait).
    CBCT_NameSource Record(int i)
    {
        if (m_workers.empty())
            ReadRecord(i, &m_slots[static_cast<size_t>(i)].record);
        std::lock_guard<std::mutex> guard(m_lock);
        return m_slots[static_cast<size_t>(i)].record;
    }
    // Source i's prepared picture, now the caller's (after Wait); null when
    // it could not be read or filtered.
    void* TakePicture(int i)
    {
        if (m_workers.empty())
            return ReadPicture(i);
        std::lock_guard<std::mutex> guard(m_lock);
        void* picture = m_slots[static_cast<size_t>(i)].picture;
        m_slots[static_cast<size_t>(i)].picture = nullptr;
        return picture;
    }
    // Releases source i's picture now (a source skipped before its read; on
    // one thread it was never read).
    void Drop(int i)
    {
        if (m_workers.empty())
            return;
        if (void* picture = TakePicture(i))
            m_io->ReleasePicture(picture);
    }

private:
    struct Slot {
        CBCT_NameSource record;
        void* picture = nullptr;  // owned until taken
        bool done = false;
    };

    void ReadRecord(int i, CBCT_NameSource* record) const
    {
        const CString& source = m_sources[i];
        record->m_strPath = source;
        m_io->ReadRecord(source, record);
        record->m_strPath = source;
    }
    void* ReadPicture(int i) const
    {
        void* picture = m_io->ReadAndFilter(m_sources[i], m_format.entry);
        if (picture != nullptr)
            m_io->PrepareSave(picture, m_format, m_quality);
        return picture;
    }
    void Work()
    {
        for (;;) {
            int k = 0;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [&] { return m_stop || m_next >= m_count || m_next < m_limit; });
                if (m_stop || m_next >= m_count)
                    return;
                k = m_next++;
            }
            CBCT_NameSource record;
            ReadRecord(k, &record);
            void* picture = ReadPicture(k);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                Slot& slot = m_slots[static_cast<size_t>(k)];
                slot.record = record;
                slot.picture = picture;
                slot.done = true;
            }
            m_ready.notify_all();
        }
    }

    CBCT_BatchPictureIO* m_io;  // not owned
    const CStringArray& m_sources;
    const CBCT_BatchFormat& m_format;
    const int m_quality;
    const int m_count;
    int m_ahead = 0;
    std::vector<std::thread> m_workers;
    // Guards the slots, the next source to start, the limit and the stop.
    std::mutex m_lock;
    std::condition_variable m_wake;   // workers: a new limit, or the stop
    std::condition_variable m_ready;  // the run: a slot is done
    std::vector<Slot> m_slots;
    int m_next = 0;   // the next source a worker starts
    int m_limit = 0;  // sources from here on wait
    bool m_stop = false;
};

}  // namespace cbct_batch_job
}  // namespace

const CBCT_BatchFormat* CBCT_GetBatchFormat(int entry)
{
    using namespace cbct_batch_job;
    return entry >= 0 && entry < 8 ? &kFormats[entry] : nullptr;
}

int CBCT_GetBatchQuality(int compressionEntry)
{
    return CBCT_JpegQualityOfEntry(compressionEntry, 75);
}

bool CBCT_BatchPictureIO::ReadRecord(const CString& source, CBCT_NameSource* record)
{
    record->m_strPath = source;
    COleDateTime date;
    if (!CBCT_Calc::GetUpdateTime(source, date, nullptr))
        return false;
    record->m_bHasRecord = TRUE;
    record->m_fileDate = date;
    return true;
}

bool CBCT_BatchPictureIO::WriteComment(const CString&, const CString&)
{
    return true;
}

CString CBCT_BatchJob::GetConvertFileName_Ex(const CBCT_BatchSettings& settings, int kind, int slot, int index,
                                             const CBCT_NameSource* source)
{
    if (source == nullptr)
        return CString();
    const NameConvertionRule& rule = settings.m_rule;
    return CBCT_NameRule::ItemText(kind, rule.m_nSelect[slot], rule.m_nFigures[slot], rule.m_nStartNumber[slot], index,
                                   *source, settings.m_pHistories != nullptr ? &settings.m_pHistories[slot] : nullptr);
}

CString CBCT_BatchJob::GetConvertFileName(const CBCT_BatchSettings& settings, const CString& separator, int index,
                                          int sepNo, const CBCT_NameSource* source)
{
    return CBCT_NameRule::ResolveSeparator(separator, index, sepNo, settings.m_rule, source);
}

CString CBCT_BatchJob::ComposeName(const CBCT_BatchSettings& settings, int index, const CBCT_NameSource& source)
{
    const CBCT_BatchFormat* format = CBCT_GetBatchFormat(settings.m_nFormat);
    CString extension = format != nullptr ? CString(format->extension) : CString();
    if (settings.m_nSaveNameMode == 0)
        return CBCT_Calc::GetFileName(source.m_strPath) + extension;
    const NameConvertionRule& rule = settings.m_rule;
    CString sep1 = GetConvertFileName(settings, rule.m_strSeparator[0], index, 0, &source);
    CString sep2 = GetConvertFileName(settings, rule.m_strSeparator[1], index, 1, &source);
    return CBCT_NameRule::BuildStem(rule, index, source, settings.m_pHistories, sep1, sep2) + extension;
}

CBCT_FolderNames* CBCT_BatchJob::CreateFolderNames(const CString& folder)
{
    return new CBCT_FolderNames(folder);
}

void CBCT_BatchJob::Message(UINT text, const CString& argument)
{
    if (m_fnMessage)
        m_fnMessage(text, argument);
}

std::vector<int> CBCT_BatchJob::Run(const CStringArray& sources, const CBCT_BatchSettings& settings)
{
    using namespace cbct_batch_job;
    std::vector<int> outcomes;
    m_outputs.RemoveAll();
    const CBCT_BatchFormat* format = CBCT_GetBatchFormat(settings.m_nFormat);
    if (format == nullptr || m_pIO == nullptr)
        return outcomes;
    int quality = format->jpeg ? CBCT_GetBatchQuality(settings.m_nCompression) : 75;
    // One listing of the save folder for the whole run.
    std::unique_ptr<CBCT_FolderNames> names(CreateFolderNames(settings.m_strSaveFolder));
    const int count = static_cast<int>(sources.GetSize());
    int threads = m_nThreads > 0 ? m_nThreads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (!m_pIO->SafeOnWorkers())
        threads = 1;
    SourceStages stages(m_pIO, sources, *format, quality, std::min(threads, count));
    for (int i = 0; i < count; ++i) {
        if (m_fnProgress && !m_fnProgress(i + 1, count)) {
            break;  // Cancel: the pictures before are complete
        }
        if (!stages.Wait(i, [&] { return !m_fnProgress || m_fnProgress(i + 1, count); }))
            break;
        const CBCT_NameSource record = stages.Record(i);
        CString name = ComposeName(settings, i, record);
        CString composed = names->Folder() + name;
        if (composed.GetLength() > kMaxComposedPath) {
            stages.Drop(i);
            CString text;
            text.Format(CBCT_ApplicationApp::LoadStringData(40094), static_cast<const char*>(composed));
            Message(40094, text);
            outcomes.push_back(kSkippedPath);
            continue;
        }
        void* picture = stages.TakePicture(i);
        if (picture == nullptr) {
            Message(40016);
            outcomes.push_back(kSkippedRead);
            continue;
        }
        // The name is reserved by an exclusive create right before the save,
        // so a file that appeared since the listing is never replaced.
        HANDLE file = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        CString path = names->Reserve(name, &file, &error);
        if (path.IsEmpty()) {
            m_pIO->ReleasePicture(picture);
            if (error == ERROR_FILE_EXISTS) {
                Message(40016, composed);  // every numbered name is taken: skipped
                outcomes.push_back(kSkippedTaken);
                continue;
            }
            Message(40016, composed);  // the folder refuses the file: the run ends
            outcomes.push_back(kFailedSave);
            break;
        }
        bool saved = m_pIO->Save(picture, path, file, *format, quality, &error);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        m_pIO->ReleasePicture(picture);
        if (!saved) {
            // Only the file this run reserved goes; nothing else is touched.
            DeleteFileA(path);
            names->Remove(CBCT_Calc::GetFileNameExt(path));
            Message(40016, path);
            outcomes.push_back(kFailedSave);
            break;
        }
        if (format->comment)
            m_pIO->WriteComment(path, settings.m_strComment);
        m_outputs.Add(path);  // only once the save succeeded
        outcomes.push_back(kSaved);
        if (format->entry == 6 && settings.m_bRawCopyNotice)
            Message(40035);
    }
    return outcomes;
}
