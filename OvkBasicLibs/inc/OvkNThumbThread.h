#ifndef OVKNTHUMBTHREAD_H
#define OVKNTHUMBTHREAD_H
// The thumbnail worker of one grid: a priority queue of per-file records
// that the grid fills, pauses, resumes and withdraws, and a thread that
// takes the head, makes its thumbnail (from the cache, the file's embedded
// thumbnail, or the picture read at a reduced size), stores it in the record
// and posts codes 1, 2, 12 and 31 to the grid.
//
// Locks: the record lock (m_lockRecord) guards the state and level of every
// queued record and m_pCurrent; the queue lock guards the queue. Taken in
// that order whenever both are held. Neither is held across file reading.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "OvkNCatalogueUtil.h"
#include "OvkNThread.h"
#include "OvkYFile.h"

class OvkBGIORAccess;
class OvkBProgress;
class OvkNFileData;
class OvkZTccb;

// Where a thumbnail came from (the source of MakeThumbnail).
enum : int { kOvkNThumbFromNone = 0, kOvkNThumbFromCache = 1, kOvkNThumbFromEmbedded = 2 };

// The reading and caching a worker does, as one replaceable object (the
// worker's default reads through the catalogue reader and the thumbnail
// caches). A source is used by one worker thread at a time.
class OvkNThumbSource {
public:
    virtual ~OvkNThumbSource() = default;
    // Row callback of ReadPicture: true stops the read.
    typedef bool (*RowHook)(void* user, int row, int rows);

    // 0 and the entry's path when the cache holds a thumbnail of the file.
    virtual int Lookup(bool server, std::string* entry, const char* path, int level);
    // Lookup, with a hit's file read whole in the same step when the source
    // can (bytes empty otherwise: the worker then reads the entry by name
    // through ReadEntry). The base answers Lookup and reads nothing.
    virtual int LookupRead(bool server, std::string* entry, std::vector<uint8_t>* bytes, const char* path, int level);
    virtual int GetEntryLevel(bool server, const char* entry);
    // Stores the image as the file's entry at the level.
    virtual int Store(bool server, const char* path, int level, OvkZTccb* image, void* storeTarget);
    // The embedded thumbnail (at most 1,024 pixels each way) in a new
    // buffer of 4-byte pixels; null when there is none, it cannot be read,
    // is refused or the hook stops the copy (stopped is then set).
    virtual OvkZTccb* ReadEmbedded(const char* path, OvkBGIORAccess* readers, RowHook hook, void* user, bool* stopped);
    // A cache entry decoded whole into a new buffer of 4-byte pixels; null
    // when it cannot be (the entry is then read as a picture).
    virtual OvkZTccb* ReadEntry(const char* entry);
    // The picture's pixel size; false when the file cannot be opened.
    virtual bool GetPictureSize(const char* path, OvkBGIORAccess* readers, int* width, int* height);
    // The picture read for a thumbnail of width x height (its stored
    // resolution nearest above), through the zoom filter or by row sampling
    // into a new buffer of that size; null on failure or when the hook
    // stops it.
    virtual OvkZTccb* ReadPicture(const char* path, OvkBGIORAccess* readers, int width, int height, bool zoom,
                                  RowHook hook, void* user);
    // The picture size the record's file reports for a thumbnail made from
    // the cache or an embedded thumbnail.
    virtual SIZE GetImageSize(const char* path, const char* key, OvkBGIORAccess* readers, OvkBProgress* progress);
};

// The worker's default source.
OvkNThumbSource* OvkNGetDefaultThumbSource();

// Whether an extension (with or without its dot) is one of the library's
// own side-file kinds.
BOOL OvkNIsInternalImageFile(const char* extension);

// The frame size of a JPEG from the first bytes of its file: the markers
// are walked from the start of image to the first frame header, which must
// lie within the bytes given. false for anything else (no JPEG, a scan or
// the end before a frame, a frame of height 0, a header cut off).
bool OvkNJpegFrameSize(const uint8_t* bytes, size_t count, int* width, int* height);
// The first bytes of a file open for reading at its start, enough for a
// JPEG's frame size: 16 KB, or up to 128 KB when the frame header is not
// within the first 16 KB; fewer at the end of the file, none when it cannot
// be read. The file position moves past what was read.
void OvkNReadJpegHead(HANDLE file, std::vector<uint8_t>* head);

// The path a listed item's file is opened by: folder + name, the file's own
// case, when it lower-cases to the record's path byte for byte; the path
// itself otherwise. Records keep their paths lower-cased, and under Wine
// every name that differs from the file's own case is looked up by reading
// its whole folder (some 0.5 ms a call in a folder of 2,000 files).
CString OvkNOwnCasePath(const CString& folder, const CString& name, const CString& lowered);

// Where a worker's time goes, picture by picture, for a benchmark: each
// stage's time summed over the worker and its decoding threads (counter
// ticks) and how often it ran. Off unless a worker is given a record: a
// stage then costs the test of a null pointer.
struct OvkNThumbStages {
    enum Stage : int {
        kCheck,           // the opening that shows the file readable (with its head read for the size)
        kLookup,          // the cache lookup
        kOpen,            // the picture's own opening and closing
        kRead,            // its bytes read (the head, and the rest for a decode)
        kValues,          // the Exif values parsed from the head
        kDecodeEmbedded,  // the Exif thumbnail decoded
        kDecodePicture,   // the picture decoded at its reduced size
        kScale,           // a read image reduced to its side or stood upright
        kStore,           // the cache write
        kRecord,          // the worker's turn and record update, and the post
        kCount
    };
    std::atomic<int64_t> ticks[kCount] = {};
    std::atomic<int32_t> runs[kCount] = {};
};

// Adds the time from its making to its end to one stage of a record; does
// nothing when the record is null.
class OvkNStageClock {
public:
    OvkNStageClock(OvkNThumbStages* stages, int stage) : m_stages(stages), m_stage(stage)
    {
        if (m_stages != nullptr)
            QueryPerformanceCounter(&m_start);
    }
    ~OvkNStageClock() { Stop(); }
    // Adds the time so far; the clock then adds nothing more.
    void Stop()
    {
        if (m_stages == nullptr)
            return;
        LARGE_INTEGER end;
        QueryPerformanceCounter(&end);
        m_stages->ticks[m_stage] += end.QuadPart - m_start.QuadPart;
        ++m_stages->runs[m_stage];
        m_stages = nullptr;
    }
    OvkNStageClock(const OvkNStageClock&) = delete;
    OvkNStageClock& operator=(const OvkNStageClock&) = delete;

private:
    OvkNThumbStages* m_stages;  // not owned
    int m_stage;
    LARGE_INTEGER m_start = {};
};

class OvkNThumbThread : public OvkNThreadBase {
public:
    // Starts the thread, which waits for work.
    OvkNThumbThread();
    ~OvkNThumbThread() override;

    // The job: the folder (kept with a trailing backslash), the box
    // thumbnails are fitted into, the progress and reader access handed to
    // the readers, and the cache store target (no storing while null).
    void SetJob(const char* folder, const RECT& target, OvkBProgress* progress, OvkBGIORAccess* readers,
                void* storeTarget);
    // The reading and caching (null: the default); not owned.
    void SetSource(OvkNThumbSource* source) { m_pSource = source; }
    // Decoding threads that read and scale the next queued records (in
    // queue order, into buffers of their own) while the worker makes the
    // current one; the worker alone moves records through their states,
    // stores results and posts. 0 (the default): the worker reads alone;
    // -1: one per processor. Called while no run is going. The source must
    // then be usable from several threads (the default one is). Records
    // handed to the worker stay alive until withdrawn or the run has ended.
    void SetDecoderCount(int count);
    int GetDecoderCount() const { return int(m_decoders.size()); }
    // The record the stages of each picture are timed into (null, the
    // default: none); not owned. Set while no run is going.
    void SetStageTimes(OvkNThumbStages* stages) { m_pStages = stages; }
    OvkNThumbStages* GetStageTimes() const { return m_pStages; }

    // Reports of codes 1 and 2 gathered into batches: rather than one post
    // per record the worker keeps them in order and posts code 81 (lParam
    // 0) when the list stops being empty; the owner takes them with
    // TakeReports, on as many messages as it likes. Off by default (one
    // post per record, as the framework's grid expects). Set while no run
    // is going.
    void SetReportsInBatches(BOOL on) { m_bBatchReports = on; }
    BOOL GetReportsInBatches() const { return m_bBatchReports; }
    struct ThumbReport {
        OvkNFileData* record;  // not owned
        int code;              // 1 or 2
    };
    // Moves up to max gathered reports, oldest first, to the end of out;
    // true when more are left.
    bool TakeReports(std::vector<ThumbReport>* out, size_t max);
    // Forgets the gathered reports of a record about to be deleted (null:
    // those of every record), so that none is handed out after it is gone.
    void DropReports(const OvkNFileData* record);

    void StartWork() override;
    BOOL CanRun() override;
    int DoWork() override;

    // Inserts the record at its place in the queue (by level, then size).
    void Enqueue(OvkNFileData* record, BOOL lockHeld);
    // Moves a queued record to its new place, marks one being made for a
    // remake (bRedoIfBusy), or enqueues one not queued. Answers takeLock.
    BOOL Requeue(OvkNFileData* record, BOOL bRedoIfBusy, BOOL takeLock);
    // Takes a queued record out (TRUE), or marks one that cannot be taken
    // out as withdrawal-requested (7, FALSE).
    BOOL Withdraw(OvkNFileData* record, BOOL lockHeld, BOOL force);
    // The next record to make (it becomes the current one), or null.
    OvkNFileData* TakeNext();
    // Removes the current record from the queue unless it is to stay
    // (states 2, 8, 9), and forgets it.
    void FinishCurrent(BOOL lockHeld);
    // Moves the current record to its failure state and posts code 2
    // (nothing for a paused one, 8).
    void ReportFailure();
    // ReportFailure under the record lock; true when a batch's message is
    // due (GatherReport).
    bool ReportFailureLocked();
    // Between rows: TRUE when the current record is to be dropped.
    BOOL ShouldStop();
    // Posts code 31 when the percent changed and is a multiple of 5.
    void ReportProgress(int row, int rows);
    // A path the picture readers or an engine raw reader that is on claim.
    BOOL IsImageFile(const char* path);
    // Makes the current record; 1 when there was nothing to make.
    virtual int MakeThumbnail();

    // The lock and queue, for the grid (record lock, then queue lock).
    char* GetRecordLock() { return &m_lockRecord; }
    OvkNPtrArray& GetQueue() { return m_queue; }
    OvkNFileData* GetCurrent() const { return m_pCurrent; }
    CEvent* GetReleasedEvent() { return m_pReleasedEvent; }

    char m_lockRecord = 0;
    OvkNPtrArray m_queue;
    OvkNFileData* m_pCurrent = nullptr;  // not owned
    RECT m_rcTarget = {0, 0, 0, 0};
    CString m_strJobFolder;
    OvkBProgress* m_pProgress = nullptr;        // not owned
    OvkBGIORAccess* m_pReaderAccess = nullptr;  // not owned
    void* m_pStoreTarget = nullptr;             // not owned
    volatile LONG m_bAbortCurrent = 0;
    OvkYAsyncKey m_asyncKey;
    int m_nDefaultLevel = 1;
    int m_nLastPercent = 0;
    volatile LONG m_bCancel = 0;
    int m_bAutoCorrect = 0;
    CEvent* m_pReleasedEvent;  // owned; manual-reset, set at construction
    int m_nReserved = 0;
    int m_bServerCache = 0;
    int m_nIOFlags = 1;
    CString m_strScrambleKey;
    // 1: a record whose orientation was never read gets it from the
    // picture's reader before its thumbnail is turned; 0: the owner keeps
    // orientations itself and such a record is only marked as handled.
    int m_bReadOrientation = 1;

    // What a thumbnail is made from: the record's fields taken under the
    // record lock, and the job's box.
    struct Job {
        CString path;
        RECT picture = {0, 0, -1, -1};
        RECT target = {0, 0, 0, 0};
        int sourceKind = 0;
        int isImage = -1;
        DWORD flags = 0;
        int own[3] = {0, 0, 0};  // a derived worker's own values of the record
        // The picture's Exif orientation (1 to 8) when its thumbnail is to
        // stand upright: what is read from the file itself (its embedded
        // thumbnail or the picture) is turned by it and the picture is read
        // at the size that fits the box once turned. A cache entry holds a
        // thumbnail as it was made and is not turned again. 1 (and any
        // value outside 1 to 8) leaves the pictures as stored.
        int orientation = 1;
        bool Same(const Job& other) const;
    };
    // The image found for a job (owned until handed on), or failure.
    struct Result {
        OvkZTccb* image = nullptr;
        RECT thumbRect = {0, 0, 0, 0};
        RECT picture = {0, 0, -1, -1};
        bool pictureKnown = false;
        int level = 0;
        int from = kOvkNThumbFromNone;
        bool storable = true;
        bool failed = false;
        bool stored = false;  // already written to the cache (by a decoder)
    };
    // The image turned by an Exif orientation (1 to 8) into a new buffer of
    // its pixel size at (0, 0), the image deleted; the image itself for 1,
    // any other value or null; null (the image deleted) when the new buffer
    // cannot be made or filled.
    static OvkZTccb* TurnUpright(OvkZTccb* image, int orientation);
    // Called between rows of a read: true stops it. progress: also post
    // code 31 (the worker's own reads only).
    typedef bool (*StopHook)(void* user);
    struct Prefetch;  // a decoder's claim on a record and its result
    // A read's row hook for a job: posts code 31 when asked and answers the
    // job's stop hook (Hook's user is the RowReport).
    struct RowReport {
        OvkNThumbThread* worker;
        StopHook stop;
        void* user;
        bool progress;
        static bool Hook(void* report, int row, int rows);
    };

protected:
    // The job of a record in this worker's box (record lock held).
    virtual Job JobOf(const OvkNFileData* record) const;
    // Finds the image of a job: cache entry, embedded thumbnail or the
    // picture read for the box. No lock is held. Called by the worker and
    // by its decoding threads.
    virtual void Produce(const Job& job, Result* result, StopHook stop, void* user, bool progress);
    // The steps of Produce. The result starts from the job; false (and
    // failed set) when the file is no picture, no plain file or never
    // opens for reading.
    bool PrepareProduce(const Job& job, Result* result, StopHook stop, void* user);
    // PrepareProduce without the opening: the result started from the job;
    // false (and failed set) when the file is no picture or no plain file
    // by its name. The caller then shows the file readable itself
    // (OpenReadable).
    bool PrepareResult(const Job& job, Result* result);
    // Takes a cache entry for the job when its level serves (from, level
    // and the path to read set); readPath is the job's path otherwise.
    // With entryBytes, a hit's file comes back read (when the source could).
    bool LookupCache(const Job& job, Result* result, std::string* readPath, std::vector<uint8_t>* entryBytes = nullptr);
    // The embedded thumbnail at level 0 without a cache entry, else the
    // cache entry or the picture read for the box.
    // entryBytes: the cache entry's file as the lookup read it (decoded
    // instead of reading readPath again), or null or empty.
    void ProduceFromFile(const Job& job, Result* result, const std::string& readPath, StopHook stop, void* user,
                         bool progress, const std::vector<uint8_t>* entryBytes = nullptr);
    // The size a picture of w x h is read at for a box of boxW x boxH: its
    // fit, at least one pixel each way; its own size (and the result not
    // storable) at level 3 or when it is smaller than its fit.
    static SIZE ReadSizeFor(int w, int h, int boxW, int boxH, Result* result);
    // Writes a made image to the cache when the job allows it (not at level
    // 3, not read from the cache, a store target set, read at its box size).
    void StoreResult(const char* path, const Result& result);
    // Posts code 1 or 2 with the record, or gathers it for a batch.
    void PostReport(int code, OvkNFileData* record);
    // PostReport for a caller that holds the record lock: a batch's message
    // (a call to the system's message queue, which may wait) is left to the
    // caller, true when it is due, to be posted with NotifyBatch once the
    // lock is let go.
    bool GatherReport(int code, OvkNFileData* record);
    void NotifyBatch();
    // Sleeps 10 ms while a mouse button is down.
    void YieldToMouse();
    // Waits until the file opens for reading with writers shut out: a file
    // that is missing, a folder or denied fails at once; one held by a
    // writer is retried while the record is still wanted. false when it
    // never opens. With head, the file's first bytes (up to 128 KB) are read
    // into it while it is open.
    bool WaitUntilReadable(const char* path, StopHook stop, void* user, std::vector<uint8_t>* head = nullptr);
    // WaitUntilReadable for a JPEG whose frame size is wanted: the size
    // comes from the head read while the file is open, or, for a file this
    // worker has read before and that is unchanged since (the same length
    // and times, read while it is open with writers shut out), from what
    // that read found, without reading it again. width and height stay 0
    // when the head holds no frame size.
    bool WaitUntilReadableWithSize(const char* path, StopHook stop, void* user, int* width, int* height);
    // The opening of WaitUntilReadable kept open: a handle the caller
    // closes, or INVALID_HANDLE_VALUE when the file never opens.
    static HANDLE OpenReadable(const char* path, StopHook stop, void* user);
    // Keeps a JPEG's frame size found in its head, with the file's length
    // and times at that reading (read while writers were shut out), for
    // WaitUntilReadableWithSize.
    void KeepKnownSize(const char* path, uint64_t length, const FILETIME& written, const FILETIME& created, int width,
                       int height);
    void SetReleased();
    OvkNThumbSource* Source();
    // Whether a source was set (SetSource): it then tells picture sizes.
    bool HasOwnSource() const { return m_pSource != nullptr; }

private:
    static DWORD WINAPI DecoderProc(void* self);
    void DecoderLoop();
    // Drops the claims on a record (null: on all) and deletes finished
    // results; true while a decoder is still on a dropped claim (record
    // lock held).
    bool DropClaims(OvkNFileData* record);
    // Drops the prefetched result of a record (record lock held).
    void DropPrefetch(OvkNFileData* record);
    // Waits for the decoders to let go of every record, then drops all
    // results (no lock held).
    void DropAllPrefetch();
    // Takes the finished result of the record when it was made for the same
    // job (waiting while a decoder is still on it); false when there is none.
    bool TakePrefetch(OvkNFileData* record, const Job& job, Result* result);
    void StopDecoders();

    OvkNThumbSource* m_pSource = nullptr;  // not owned
    OvkNThumbStages* m_pStages = nullptr;  // not owned
    std::vector<Prefetch*> m_prefetch;     // owned; guarded by the record lock
    std::vector<HANDLE> m_decoders;        // owned thread handles
    int m_nDecoderWindow = 2;              // look-ahead of a decoder, set before any starts
    // A wake-up between the worker and its decoders without a call into the
    // system's object server (a condition variable, not an event): a waiter
    // reads the count before it looks at what it waits for and sleeps only
    // while the count is unchanged, so a wake given after its look is never
    // lost; waits keep their timeouts.
    class WakeSignal {
    public:
        LONG Count();
        void Wait(LONG seen, DWORD milliseconds);
        void WakeOne();
        void WakeAll();

    private:
        SRWLOCK m_lock = SRWLOCK_INIT;
        CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
        LONG m_count = 0;  // guarded by m_lock
    };
    WakeSignal m_decoderWake;   // a run started or a record was taken
    WakeSignal m_prefetchDone;  // a decoder left a result for the worker
    volatile LONG m_bDecoderQuit = 0;
    volatile LONG m_bRunActive = 0;
    // Decoders blocked (or about to block) on m_decoderWake: raised with an
    // interlocked increment while the record lock is held, after a look at
    // the queue found nothing to claim, so a worker that changed the queue
    // under that lock and then reads 0 has nobody to wake. The worker wakes
    // a decoder only when one waits.
    volatile LONG m_nDecodersWaiting = 0;
    // The worker waits on m_prefetchDone for a result (record lock).
    volatile LONG m_bWorkerWaiting = 0;
    BOOL m_bBatchReports = FALSE;
    char m_lockReports = 0;              // guards m_reports; taken alone or innermost
    std::vector<ThumbReport> m_reports;  // gathered, oldest first
    // JPEG frame sizes found in heads, by the path the file was opened by,
    // with the file's length and times at that reading. Kept for the
    // worker's life (bounded: emptied when it grows past its limit).
    struct KnownSize {
        uint64_t length = 0;
        FILETIME written = {0, 0};
        FILETIME created = {0, 0};
        int width = 0;
        int height = 0;
    };
    SRWLOCK m_knownSizesLock = SRWLOCK_INIT;
    std::unordered_map<std::string, KnownSize> m_knownSizes;  // guarded by m_knownSizesLock
};

#endif
