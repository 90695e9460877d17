#include "CBCT_View.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_ProgressDlg.h"
#include "CDlgAppPrint.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace {
namespace cbct_view {

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A printer font: the record's height (tenths of a point) made printer
// pixels, then created as a point font for the screen, as the layout
// measured it.
LOGFONTA PrinterFont(CDC* printer, const LOGFONTA& font)
{
    LOGFONTA copy = font;
    copy.lfHeight = -::MulDiv(font.lfHeight, printer->GetDeviceCaps(LOGPIXELSY), 72);
    return copy;
}

// The progress dialog, telling its job when it deletes itself: a dialog
// whose window was made and then destroyed while Create still ran (a
// control that could not be made, no display) has deleted itself by the
// time Create answers FALSE.
class JobProgressDlg : public CBCT_ProgressDlg {
public:
    JobProgressDlg(CWnd* owner, bool* gone) : CBCT_ProgressDlg(owner), m_pGone(gone) { }
    ~JobProgressDlg() override
    {
        if (m_pGone != nullptr)
            *m_pGone = true;
    }
    bool* m_pGone;  // not owned: the job's flag, cleared when the job lets go of the dialog
};

// The job's progress dialog (template 860, type 1: pages counted, cells on
// the bar), modeless and owned by the print dialog. Cancel only sets its
// flag while the job runs: the dialog is told a window to report to (its
// owner, or itself without one), which is what keeps it from closing.
// The window is made by Show, which the job calls once its first drawings
// are under way (making and painting it takes the interface thread a tenth
// of a second and more under Wine); the page and cell given before are
// shown then. The bar is repainted at most every kBarInterval ms (each
// repaint is a round to the display); the last cell given is always shown
// by Finish.
class ProgressDialog : public CBCT_PrintProgress {
public:
    static constexpr double kBarInterval = 0.05;
    ProgressDialog(CWnd* owner, int items, int pages) : m_pOwner(owner), m_nItems(items), m_nPages(pages) { }
    // Makes and shows the window (once).
    void Show()
    {
        if (m_bShown)
            return;
        m_bShown = true;
        auto* dialog = new JobProgressDlg(m_pOwner, &m_bGone);
        dialog->SetDlgType(1);
        dialog->SetProgressMax(m_nItems);
        dialog->SetCountMax(m_nPages);
        dialog->SetParentWnd(m_pOwner);
        if (!dialog->Create(IDD_BCT_PROGRESS, m_pOwner)) {
            // The job goes on without its dialog.
            if (!m_bGone)
                delete dialog;
            return;
        }
        if (m_pOwner == nullptr)
            dialog->SetParentWnd(dialog);
        m_pDialog = dialog;
        m_hWnd = dialog->GetSafeHwnd();
        if (m_nPage > 0)
            dialog->SetCountPos(m_nPage);
        ShowItem();
        dialog->ShowWindow(SW_SHOW);
        Pump();
    }
    ~ProgressDialog() override
    {
        // The finished state; type 1 closes itself there (and the object
        // deletes itself with its window).
        if (Alive()) {
            m_pDialog->m_pGone = nullptr;
            m_pDialog->EndDisp();
        }
    }
    void SetPage(int page) override
    {
        m_nPage = page;
        if (Alive())
            m_pDialog->SetCountPos(page);
    }
    void SetItem(int item) override
    {
        m_nItem = item;
        Refresh();
    }
    bool Cancelled() override
    {
        Refresh();
        Pump();
        // A dialog closed from outside ends the job as Cancel would.
        return m_pDialog != nullptr && (!Alive() || m_pDialog->GetCancel());
    }
    void Finish(int pages, int items) override
    {
        SetPage(pages);
        m_nItem = items;
        if (Alive())
            ShowItem();
        Pump();
    }

private:
    void ShowItem()
    {
        m_pDialog->SetProgressPos(m_nItem);
        m_nShownItem = m_nItem;
        m_shownAt = Seconds();
    }
    // The cell last given, once the bar's interval has passed.
    void Refresh()
    {
        if (m_nItem != m_nShownItem && Alive() && Seconds() - m_shownAt >= kBarInterval)
            ShowItem();
    }
    bool Alive() const { return m_pDialog != nullptr && !m_bGone && ::IsWindow(m_hWnd); }
    void Pump()
    {
        MSG msg;
        while (Alive() && ::PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
            if (!::IsDialogMessageA(m_hWnd, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }

    CWnd* const m_pOwner;  // not owned; may be null
    const int m_nItems;
    const int m_nPages;
    JobProgressDlg* m_pDialog = nullptr;  // deletes itself with its window
    HWND m_hWnd = nullptr;
    bool m_bShown = false;
    bool m_bGone = false;  // the dialog object has deleted itself
    int m_nPage = 0;       // the last page and cell given
    int m_nItem = 0;
    int m_nShownItem = 0;  // the cell the bar shows
    double m_shownAt = 0;  // when the bar was last set (Seconds())
};

// Reads pictures ahead of their drawing, one worker per core, each picture
// reduced to its cell as it is decoded (ReadPrintPictureForCell): the
// distinct pictures of one page, or every picture of a job. The drawing
// takes them in order; a worker holds one picture at a time, and the reduced
// pictures waiting here never run more than `window` beyond the last one
// taken (a job's window is one page), so reading the next page overlaps
// drawing this one within one page of pictures. The first worker is made
// at once and the others by a thread of the prefetch's own (making a thread
// takes milliseconds under Wine, which the job's thread spends starting the
// document instead), so the first picture is read while they are made.
class PagePrefetch {
public:
    struct Job {
        CString path;
        CSize cell;
        int turn;
    };
    using Reader = std::function<bool(const CString& path, CSize cell, int turn, CBCT_PrintPicture* out)>;
    // The workers' read time is added to *readSeconds (may be null) once
    // they have ended.
    PagePrefetch(std::vector<Job> jobs, Reader read, int threads, size_t window = SIZE_MAX,
                 double* readSeconds = nullptr)
        : m_jobs(std::move(jobs)), m_read(std::move(read)), m_window(std::max<size_t>(window, 1)),
          m_results(m_jobs.size()), m_ok(m_jobs.size(), 0), m_done(m_jobs.size(), 0), m_readSeconds(readSeconds),
          m_workers(std::min<int>(std::max(threads, 1), static_cast<int>(m_jobs.size())))
    {
        if (m_workers > 0)
            m_first = std::thread([this] { Work(); });
        if (m_workers > 1) {
            // Without the starter the first worker reads alone.
            try {
                m_starter = std::thread([this] { Start(); });
            } catch (const std::exception&) {
            }
        }
    }
    ~PagePrefetch()
    {
        Stop();
        if (m_starter.joinable())
            m_starter.join();
        if (m_first.joinable())
            m_first.join();
        if (m_readSeconds != nullptr)
            *m_readSeconds += static_cast<double>(m_readNanoseconds.load()) / 1e9;
    }
    PagePrefetch(const PagePrefetch&) = delete;
    PagePrefetch& operator=(const PagePrefetch&) = delete;

    // Whether job k is done (its picture read or refused).
    bool Ready(size_t k)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return k < m_done.size() && m_done[k] != 0;
    }
    // When the first picture was read (Seconds()); 0 while it is not.
    double FirstReadAt()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_firstReadAt;
    }

    // Waits for job k, calling `idle` (the progress dialog's pump, which
    // answers whether the job was cancelled) while it waits. True with the
    // picture; false when it could not be read or (*cancelled) on Cancel.
    bool Take(size_t k, CBCT_PrintPicture* out, const std::function<bool()>& idle, bool* cancelled)
    {
        *cancelled = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_ready.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_done[k] != 0; });
                if (m_done[k]) {
                    *out = std::move(m_results[k]);
                    m_results[k] = CBCT_PrintPicture();
                    if (k + 1 > m_taken) {
                        m_taken = k + 1;
                        m_room.notify_all();
                    }
                    return m_ok[k] != 0;
                }
            }
            // Never pump while holding the lock: a worker may be waiting on it.
            if (idle()) {
                *cancelled = true;
                Stop();
                return false;
            }
        }
    }

private:
    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_room.notify_all();
    }
    // The starter's thread: makes the workers after the first and waits for
    // them to end (a worker it cannot make leaves the reading to fewer).
    void Start()
    {
        std::vector<std::thread> workers;
        for (int t = 1; t < m_workers && !m_stop; ++t) {
            try {
                workers.emplace_back([this] { Work(); });
            } catch (const std::exception&) {
                break;
            }
        }
        if (workers.empty())
            Work();
        for (std::thread& worker : workers)
            worker.join();
    }
    void Work()
    {
        for (size_t k = m_next++; k < m_jobs.size() && !m_stop; k = m_next++) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // Counted from the last picture taken: m_taken + m_window
                // would wrap for an unbounded window (SIZE_MAX).
                m_room.wait(lock, [&] { return m_stop || k < m_taken || k - m_taken < m_window; });
                if (m_stop)
                    return;
            }
            CBCT_PrintPicture picture;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = m_read(m_jobs[k].path, m_jobs[k].cell, m_jobs[k].turn, &picture);
            m_readNanoseconds +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard<std::mutex> lock(m_lock);
            m_results[k] = std::move(picture);
            m_ok[k] = ok ? 1 : 0;
            m_done[k] = 1;
            if (k == 0)
                m_firstReadAt = Seconds();
            m_ready.notify_all();
        }
    }

    const std::vector<Job> m_jobs;
    const Reader m_read;
    std::mutex m_lock;                // guards m_results, m_ok, m_done, m_taken and m_firstReadAt
    std::condition_variable m_ready;  // a picture is done
    std::condition_variable m_room;   // a picture was taken, or the stop
    const size_t m_window;
    size_t m_taken = 0;  // pictures before this one were taken
    double m_firstReadAt = 0;
    std::vector<CBCT_PrintPicture> m_results;
    std::vector<char> m_ok;
    std::vector<char> m_done;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_readNanoseconds{0};
    double* const m_readSeconds;  // not owned
    const int m_workers;
    std::thread m_first;    // the first worker
    std::thread m_starter;  // made after the members above
};

// Makes a page's drawing calls on a thread of its own, in the order they
// are queued, while the interface thread gives the progress dialog each cell
// (a repaint of its bar) and takes the pictures: the printer driver's work
// (Wine's PostScript driver encodes every picture on the calling thread, two
// writes to the spooler for every 16 pixels) then runs beside the dialog
// instead of after it. Only the drawing thread uses the printer context until
// Finish has answered. At most `ahead` drawings wait in the queue, so the
// progress runs at most that many cells (and the one being drawn) before the
// page.
class PageDrawer {
public:
    // The drawing thread's timeline (Seconds()): the start of its first
    // drawing, the end of its last, and its waits for a drawing between the
    // two (summed, and the longest); and each drawing's times.
    struct Timeline {
        double first = 0, last = 0, idle = 0, longest = 0;
        std::vector<CBCT_PrintJobTimes::Drawing> drawings;
    };
    // The timeline goes to *times (not owned) when the thread has ended.
    PageDrawer(size_t ahead, Timeline* times)
        : m_ahead(std::max<size_t>(ahead, 1)), m_out(times), m_thread([this] { Run(); })
    { }
    ~PageDrawer() { Finish(false); }
    PageDrawer(const PageDrawer&) = delete;
    PageDrawer& operator=(const PageDrawer&) = delete;

    // Queues a drawing of `cells` cells; waits while the cells queued and
    // these would pass `ahead` (at least the drawer's own limit), unless the
    // queue is empty (a drawing of more cells than the limit goes alone).
    void Add(std::function<void()> draw, size_t cells = 1, size_t ahead = 0)
    {
        const size_t limit = std::max(ahead, m_ahead);
        const double queued = Seconds();
        std::unique_lock<std::mutex> lock(m_lock);
        m_room.wait(lock, [&] { return m_queue.empty() || m_cells + cells <= limit; });
        m_queue.push_back({std::move(draw), cells, queued});
        m_cells += cells;
        m_work.notify_one();
    }
    // Cells of the drawings queued and not yet started.
    size_t Queued()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_cells;
    }
    // Whether the drawing thread has nothing to draw: no drawing queued
    // and none under way.
    bool Idle()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_queue.empty() && !m_drawing;
    }
    // Ends the drawing thread once the drawings queued have run; with
    // `drop` (a cancelled page) those not started are dropped. The context
    // is the caller's again when it answers.
    void Finish(bool drop)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (drop) {
                m_queue.clear();
                m_cells = 0;
            }
            m_end = true;
            m_work.notify_one();
        }
        if (m_thread.joinable()) {
            m_thread.join();
            *m_out = m_times;
        }
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> draw;
            CBCT_PrintJobTimes::Drawing times;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_work.wait(lock, [&] { return m_end || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                draw = std::move(m_queue.front().draw);
                times.queuedAt = m_queue.front().queuedAt;
                times.cells = static_cast<int>(m_queue.front().cells);
                m_cells -= m_queue.front().cells;
                m_queue.pop_front();
                m_drawing = true;
                m_room.notify_one();
            }
            const double start = Seconds();
            if (m_times.first == 0) {
                m_times.first = start;
            } else {
                m_times.idle += start - m_times.last;
                m_times.longest = std::max(m_times.longest, start - m_times.last);
            }
            // Nothing may leave a thread's entry: a drawing that fails (its
            // memory refused) leaves its cell empty.
            try {
                draw();
            } catch (...) {
            }
            m_times.last = Seconds();
            times.startAt = start;
            times.endAt = m_times.last;
            try {
                m_times.drawings.push_back(times);
            } catch (const std::bad_alloc&) {
            }
            std::lock_guard<std::mutex> lock(m_lock);
            m_drawing = false;
        }
    }

    struct Drawing {
        std::function<void()> draw;
        size_t cells;
        double queuedAt;  // Seconds() when Add was called
    };
    const size_t m_ahead;
    std::mutex m_lock;               // guards m_queue, m_cells, m_drawing and m_end
    std::condition_variable m_work;  // a drawing queued, or the end
    std::condition_variable m_room;  // a drawing taken from the queue
    std::deque<Drawing> m_queue;
    size_t m_cells = 0;  // the cells of the drawings in m_queue
    bool m_end = false;
    bool m_drawing = false;  // a drawing taken from the queue is under way
    Timeline m_times;        // the drawing thread's own until it has ended
    Timeline* const m_out;   // not owned
    std::thread m_thread;    // last: it starts once the members above are made
};

// Cells the progress may run ahead of (see PageDrawer): enough that the
// drawing thread keeps drawing while the job's thread is not given a core
// for a while (tens of milliseconds on a loaded machine). A row of cells
// drawn in one band waits alone when it has more.
constexpr size_t kDrawAhead = 8;
// A job that shows its own progress dialog and reads ahead on workers makes
// the dialog once this many cells wait in the queue (the drawing thread
// draws them while the dialog is made and painted, a tenth of a second and
// more), once its first page is all queued, or kDialogLatest seconds after
// the job's start, whichever comes first. Until then the queue is not
// bounded.
constexpr size_t kCellsBeforeDialog = 24;
constexpr double kDialogLatest = 1.0;

// A whole picture: 32-bit, or 24-bit as PrintPrepareForDrawing gives it.
bool Usable(const CBCT_PrintPicture& p)
{
    const int bits = p.info.bmiHeader.biBitCount;
    const size_t stride = (static_cast<size_t>(p.Width()) * bits / 8 + 3) & ~static_cast<size_t>(3);
    return (bits == 32 || bits == 24) && p.Width() > 0 && p.Height() > 0 && p.pixels.size() >= stride * p.Height();
}

}  // namespace cbct_view
}  // namespace

// The job's read-ahead, and the picture it last gave (a photo's copies may
// run on to the next page: it is read once).
struct CBCT_View::JobReading {
    JobReading(std::vector<cbct_view::PagePrefetch::Job> jobs, cbct_view::PagePrefetch::Reader read, int threads,
               size_t window, double* readSeconds = nullptr)
        : prefetch(std::move(jobs), std::move(read), threads, window, readSeconds)
    { }
    cbct_view::PagePrefetch prefetch;
    // Shared with the drawings queued for the page's drawing thread.
    std::shared_ptr<const CBCT_PrintPicture> picture;
    long long loaded = -1;
    bool have = false;
};

namespace {
namespace cbct_view {

// The reads of pictures from to to (inclusive) of a job, each for the cell
// cellOf(g) gives (the first it fills); the turn follows the record's
// automatic rotation on photo pages.
std::vector<PagePrefetch::Job> ReadJobs(const CStringArray& paths, const CArray<CRect>& cells,
                                        const CBCT_PrintLayoutData& r, int kind, long long from, long long to,
                                        const std::function<int(long long g)>& cellOf)
{
    std::vector<PagePrefetch::Job> jobs;
    const int turn = kind == kPrintKindPhoto && r.m_nAutoRotate ? (r.m_nAutoRotateType != 0 ? 2 : 1) : 0;
    for (long long g = from; g <= to && g < paths.GetSize(); ++g)
        jobs.push_back({paths[static_cast<INT_PTR>(g)], cells[cellOf(g)].Size(), turn});
    return jobs;
}

// The view's reader of a picture for its cell, or the library's.
PagePrefetch::Reader CellReader(const PagePrefetch::Reader& own)
{
    if (own)
        return own;
    return [](const CString& path, CSize cell, int turn, CBCT_PrintPicture* out) {
        return ReadPrintPictureForCell(path, cell, turn, out);
    };
}

// A reader that also leaves each picture in the rows its drawing sends (the
// fitted rectangle's size, 24-bit; PrintPrepareForDrawing), so that the
// drawing thread has nothing to sample or convert. For pages drawn in
// MM_TEXT (device pixels are logical units) whose pictures each fill one
// cell of the size they were read for.
PagePrefetch::Reader PreparingReader(PagePrefetch::Reader read)
{
    return [read = std::move(read)](const CString& path, CSize cell, int turn, CBCT_PrintPicture* out) {
        if (!read(path, cell, turn, out))
            return false;
        if (out->info.bmiHeader.biBitCount == 32 && out->Width() > 0 && out->Height() > 0) {
            const CRect drawn = CBCT_Calc::CalcFittingRect(CRect(CPoint(0, 0), cell),
                                                           CRect(0, 0, out->Width(), out->Height()));
            (void)PrintPrepareForDrawing(out, drawn.Width(), drawn.Height());
        }
        return true;
    };
}

int ReadWorkers(int asked)
{
    return asked > 1 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace cbct_view
}  // namespace

CSize PrintReducedSize(int w, int h, int cw, int ch)
{
    if (cw <= 0 || ch <= 0 || !(cw < w && ch < h))
        return CSize(w, h);
    double s = std::min(static_cast<double>(w) / cw, static_cast<double>(h) / ch);
    if (s == 1.0)
        return CSize(w, h);
    return CSize(static_cast<int>(w / s), static_cast<int>(h / s));
}

void CBCT_View::SetPrintPath(CStringArray* paths, CArray<CRect>* pictureCells, CRect printableArea, CPtrArray* records,
                             int contactLineHeight, CArray<CRect>* textCells)
{
    m_aPrintFileData.clear();
    for (INT_PTR i = 0; records && i < records->GetSize(); ++i) {
        auto copy = std::make_unique<CBCT_FileData>();
        if (const auto* source = static_cast<const CBCT_FileData*>((*records)[i]))
            copy->CopyData(source);
        m_aPrintFileData.push_back(std::move(copy));
    }
    m_aPrintPaths.RemoveAll();
    m_aPrintCells.RemoveAll();
    m_aPrintTextCells.RemoveAll();
    for (INT_PTR i = 0; paths && i < paths->GetSize(); ++i)
        m_aPrintPaths.Add((*paths)[i]);
    for (INT_PTR i = 0; pictureCells && i < pictureCells->GetSize(); ++i)
        m_aPrintCells.Add((*pictureCells)[i]);
    for (INT_PTR i = 0; textCells && i < textCells->GetSize(); ++i)
        m_aPrintTextCells.Add((*textCells)[i]);
    m_rcPrintArea = printableArea;
    m_nContactLineHeight = contactLineHeight;
}

void CBCT_View::OnFilePrint()
{
    using namespace cbct_view;
    if (m_aPrintCells.GetSize() == 0 || m_aPrintPaths.GetSize() == 0)
        return;
    const double called = Seconds();
    CDC printer;
    if (!CreateDefaultPrinterDC(&printer, m_pRecord->m_nOrientation))
        return;
    m_callStart = called;
    PrintDocument(&printer);
}

// One job of PrintDocument: its printer, size and clock, its own reading,
// and the progress it reports to (its own dialog when the caller gave none).
struct CBCT_View::JobRun {
    explicit JobRun(CDC* context) : printer(context), dc(context->GetSafeHdc()) { }
    CDC* const printer;
    const HDC dc;
    double start = 0;  // the job's clock (Seconds()), which its timeline counts from
    int kind = 0;
    int cells = 0;  // cells on a page
    int paths = 0;
    int copies = 1;  // of each picture (photo sheets)
    long long items = 0;
    int pages = 0;
    int last = 0;  // the last answer of StartDoc or EndPage
    std::unique_ptr<JobReading> reading;
    std::unique_ptr<cbct_view::ProgressDialog> dialog;
    CBCT_PrintProgress* progress = nullptr;  // the caller's, or the dialog
};

int CBCT_View::PrintDocument(CDC* printer)
{
    JobRun job(printer);
    StartJobClock(job);
    if (!SizeJob(job))
        return 0;
    StartJobReading(job);
    if (!StartDocument(job))
        return 0;
    StartJobProgress(job);
    const bool complete = PrintPages(job);
    EndDocument(job, complete);
    EndJob(job);
    return m_nPagesPrinted;
}

int CBCT_View::Spool(const std::function<int()>& call)
{
    using namespace cbct_view;
    const double start = Seconds();
    const int result = call();
    m_jobTimes.spooling += Seconds() - start;
    return result;
}

void CBCT_View::StartJobClock(JobRun& job)
{
    using namespace cbct_view;
    m_nPagesPrinted = 0;
    m_nPicturesRead = 0;
    m_jobTimes = CBCT_PrintJobTimes();
    // The job counts from OnFilePrint's call when that made the context.
    job.start = m_callStart > 0 ? m_callStart : Seconds();
    m_callStart = 0;
    m_jobStart = job.start;
    m_jobTimes.contextAt = Seconds() - job.start;
}

bool CBCT_View::SizeJob(JobRun& job)
{
    job.cells = static_cast<int>(m_aPrintCells.GetSize());
    job.paths = static_cast<int>(m_aPrintPaths.GetSize());
    if (job.cells == 0 || job.paths == 0)
        return false;
    job.kind = m_pRecord->m_nPrintKind;
    job.copies = job.kind == kPrintKindPhoto ? std::max(m_pRecord->m_nCopiesPerPicture, 1) : 1;
    job.items = static_cast<long long>(job.paths) * job.copies;
    job.pages = static_cast<int>((job.items + job.cells - 1) / job.cells);
    return true;
}

void CBCT_View::StartJobReading(JobRun& job)
{
    using namespace cbct_view;
    // The job's own reading runs ahead over every picture, within a page of
    // pictures, so the next page is read while this one is drawn and spooled.
    // It starts before the document does: the first pictures are read while
    // the driver starts the document and the progress dialog is made (and
    // stopped after the pictures in hand when the document cannot start).
    // On index and contact sheets (a picture to a cell, its texts apart) the
    // workers also leave each picture in the rows its drawing sends.
    if (m_fnReadPicture || m_nReadThreads == 1)
        return;
    PagePrefetch::Reader read = CellReader(m_fnReadForCell);
    if (job.kind == kPrintKindIndex || job.kind == kPrintKindContact)
        read = PreparingReader(std::move(read));
    const int cells = job.cells, copies = job.copies;
    job.reading = std::make_unique<JobReading>(
        ReadJobs(m_aPrintPaths, m_aPrintCells, *m_pRecord, job.kind, 0, job.paths - 1,
                 [&](long long g) { return static_cast<int>(g * copies % cells); }),
        std::move(read), ReadWorkers(m_nReadThreads), static_cast<size_t>(job.cells), &m_jobTimes.reading);
    m_jobTimes.readersAt = Seconds() - job.start;
}

bool CBCT_View::StartDocument(JobRun& job)
{
    using namespace cbct_view;
    // The document is named by the application title of the resource chain
    // (string 57344), not by the text library.
    char buffer[256] = "";
    CString title = ::LoadStringA(AfxGetResourceHandle(), 57344, buffer, sizeof buffer) > 0 ? buffer : "TALVORN";
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = title;
    // Colour management on the printer follows the printer-profile option.
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    ::SetICMMode(job.dc, app != nullptr && app->GetOptionData().m_nPrinterProfile != 0 ? ICM_ON : ICM_OFF);
    job.last = Spool([&] { return ::StartDocA(job.dc, &info); });
    m_jobTimes.documentAt = Seconds() - job.start;
    if (job.last <= 0) {
        ::SetICMMode(job.dc, ICM_OFF);
        return false;
    }
    return true;
}

void CBCT_View::StartJobProgress(JobRun& job)
{
    using namespace cbct_view;
    // Without a progress of the caller's, the job shows its dialog once the
    // document has started; it goes into its finished state at the end.
    if (m_pProgress == nullptr) {
        CWnd* owner = m_pRecord->m_pPrintDlg;
        if (owner != nullptr && owner->GetSafeHwnd() == nullptr)
            owner = nullptr;
        job.dialog = std::make_unique<ProgressDialog>(owner, static_cast<int>(job.items), job.pages);
        m_fnShowProgress = [dialog = job.dialog.get(), this, start = job.start] {
            dialog->Show();
            m_jobTimes.dialogAt = Seconds() - start;
        };
        // Reading on this thread, the job has nothing to draw meanwhile:
        // the dialog comes at once. Reading ahead, it comes once the first
        // cells are queued (PrintPage).
        if (!job.reading)
            ShowProgress();
    }
    job.progress = m_pProgress ? m_pProgress : job.dialog.get();
    m_pJobProgress = job.progress;
    m_pJobReading = job.reading.get();
}

bool CBCT_View::PrintPages(JobRun& job)
{
    using namespace cbct_view;
    const CPoint origin(-job.printer->GetDeviceCaps(PHYSICALOFFSETX), -job.printer->GetDeviceCaps(PHYSICALOFFSETY));
    for (int p = 0; p < job.pages; ++p) {
        job.progress->SetPage(p + 1);
        if (job.progress->Cancelled())
            break;
        Spool([&] { return ::StartPage(job.dc); });
        if (p == 0)
            m_jobTimes.pageAt = Seconds() - job.start;
        const int previousMap = ::SetMapMode(job.dc, MM_TEXT);
        if (!PrintPage(job.printer, p, origin, job.kind)) {
            Spool([&] { return ::AbortDoc(job.dc); });
            return false;
        }
        PrintHeader(job.printer, p, job.pages, origin);
        ::SetMapMode(job.dc, previousMap);
        job.last = Spool([&] { return ::EndPage(job.dc); });
        m_jobTimes.endPageAt = Seconds() - job.start;
        if (job.last > 0)
            ++m_nPagesPrinted;
    }
    return true;
}

void CBCT_View::EndDocument(JobRun& job, bool complete)
{
    using namespace cbct_view;
    if (complete && job.last > 0) {
        job.progress->Finish(job.pages, static_cast<int>(job.items));
        Spool([&] { return ::EndDoc(job.dc); });
        m_jobTimes.endDocAt = Seconds() - job.start;
    } else {
        // A page cancelled while drawing has aborted the document already.
        if (complete)
            Spool([&] { return ::AbortDoc(job.dc); });
        m_nPagesPrinted = 0;
    }
    ::SetICMMode(job.dc, ICM_OFF);
}

void CBCT_View::EndJob(JobRun& job)
{
    using namespace cbct_view;
    m_pJobReading = nullptr;
    m_fnShowProgress = nullptr;
    if (job.reading != nullptr && job.reading->prefetch.FirstReadAt() > 0)
        m_jobTimes.firstReadAt = job.reading->prefetch.FirstReadAt() - job.start;
    job.reading.reset();
    m_jobTimes.total = Seconds() - job.start;
    m_pJobProgress = nullptr;
    m_aPrintCells.RemoveAll();
}

bool CBCT_View::LoadForCell(int picture, CRect cell, CBCT_PrintPicture* out)
{
    using namespace cbct_view;
    *out = CBCT_PrintPicture();
    const CString& path = m_aPrintPaths[picture];
    auto texts = [&] { SetTextsFromRecord(picture, out); };
    if (!m_fnReadPicture) {
        const int turn = m_pRecord->m_nPrintKind == kPrintKindPhoto && m_pRecord->m_nAutoRotate
                             ? (m_pRecord->m_nAutoRotateType != 0 ? 2 : 1)
                             : 0;
        if (!CellReader(m_fnReadForCell)(path, cell.Size(), turn, out) || !Usable(*out))
            return false;
        ++m_nPicturesRead;
        texts();
        return true;
    }
    if (!m_fnReadPicture(path, out) || !Usable(*out))
        return false;
    ++m_nPicturesRead;
    texts();
    if (m_pRecord->m_nPrintKind == kPrintKindPhoto && m_pRecord->m_nAutoRotate && cell.Width() > 0) {
        double cellRatio = static_cast<double>(cell.Height()) / cell.Width();
        double pictureRatio = static_cast<double>(out->Height()) / out->Width();
        if ((cellRatio > 1 && pictureRatio < 1) || (cellRatio < 1 && pictureRatio > 1))
            PrintTurnPicture(out, m_pRecord->m_nAutoRotateType != 0);
    }
    CSize reduced = PrintReducedSize(out->Width(), out->Height(), cell.Width(), cell.Height());
    if (reduced.cx != out->Width() || reduced.cy != out->Height())
        PrintResamplePicture(out, std::max<int>(reduced.cx, 1), std::max<int>(reduced.cy, 1));
    return true;
}

void CBCT_View::SetTextsFromRecord(int picture, CBCT_PrintPicture* out) const
{
    // The texts come from the view's copy of the file's record.
    if (picture < static_cast<int>(m_aPrintFileData.size())) {
        SetPrintPictureTexts(*m_aPrintFileData[static_cast<size_t>(picture)], out);
        out->fileName = CBCT_Calc::GetFileNameExt(m_aPrintPaths[picture]);
    }
}

// One page of PrintPage: where its pictures come from (the job's reading,
// the page's own read-ahead, or this thread), the drawing thread its cells
// go to, the row of cells being gathered, and the page's share of the job's
// times.
struct CBCT_View::PageRun {
    // This thread's times and the drawing thread's timeline, added to the
    // job's times once the drawer has ended (it is destroyed after it).
    struct Account {
        CBCT_PrintJobTimes& times;
        double origin;
        double waited = 0;      // waiting for pictures still being read
        double progressed = 0;  // giving the progress each cell
        cbct_view::PageDrawer::Timeline drawn;
        ~Account()
        {
            using namespace cbct_view;
            times.waiting += waited;
            times.progress += progressed;
            if (drawn.first == 0)
                return;
            if (times.firstDrawAt == 0)
                times.firstDrawAt = drawn.first - origin;
            times.lastDrawAt = drawn.last - origin;
            times.drawIdle += drawn.idle;
            times.longestIdle = std::max(times.longestIdle, drawn.longest);
            times.pageDrawnAt = Seconds() - origin;
            try {
                for (CBCT_PrintJobTimes::Drawing d : drawn.drawings) {
                    d.queuedAt -= origin;
                    d.startAt -= origin;
                    d.endAt -= origin;
                    times.drawings.push_back(d);
                }
            } catch (const std::bad_alloc&) {
            }
        }
    };
    using Shown = std::pair<int, std::shared_ptr<const CBCT_PrintPicture>>;  // a cell and its picture

    PageRun(CBCT_View& view, CDC* context, int pageNumber, CPoint pageOrigin, int pageKind)
        : printer(context), page(pageNumber), origin(pageOrigin), kind(pageKind),
          cells(static_cast<int>(view.m_aPrintCells.GetSize())), paths(static_cast<int>(view.m_aPrintPaths.GetSize())),
          copies(kind == kPrintKindPhoto ? std::max(view.m_pRecord->m_nCopiesPerPicture, 1) : 1),
          progress(view.m_pProgress      ? *view.m_pProgress
                   : view.m_pJobProgress ? *view.m_pJobProgress
                                         : none),
          account{view.m_jobTimes, view.m_jobStart},
          // Within a job the picture last drawn is the job's, else this page's.
          pageOwn({}, nullptr, 0, 1), reading(view.m_pJobReading ? *view.m_pJobReading : pageOwn),
          first(static_cast<long long>(page) * cells / copies), base(view.m_pJobReading ? 0 : first),
          pageAhead(OwnReadAhead(view, page, kind, cells, copies, first)),
          prefetch(view.m_pJobReading ? &view.m_pJobReading->prefetch : pageAhead.get()),
          drawer(cbct_view::kDrawAhead, &account.drawn),
          // Index and contact sheets of a job (the workers leave each picture
          // in the rows of its rectangle, the page in MM_TEXT) go to the
          // drawing thread a row of cells at a time: the row's pictures
          // composed into one band drawn in one call, then each cell's texts,
          // in the cells' order. A row is the cells in a run with the same
          // top and bottom. The pictures of a row taken while the drawing
          // thread has nothing to draw (the job's first pictures, reads held
          // up) go at once, a part of the row, rather than leave it waiting
          // for the rest.
          byRows(view.m_pJobReading != nullptr && (kind == kPrintKindIndex || kind == kPrintKindContact))
    { }
    // Without a reader of the caller's, workers read the pictures ahead: the
    // job's read-ahead, or (a page drawn on its own, made here) the page's
    // distinct pictures, each once, for the first cell it fills. Null when
    // the job reads ahead or the pictures are read on this thread.
    static std::unique_ptr<cbct_view::PagePrefetch> OwnReadAhead(CBCT_View& view, int page, int kind, int cells,
                                                                 int copies, long long first)
    {
        using namespace cbct_view;
        if (view.m_pJobReading || view.m_fnReadPicture || view.m_nReadThreads == 1)
            return nullptr;
        const long long last = (static_cast<long long>(page) * cells + cells - 1) / copies;
        return std::make_unique<PagePrefetch>(
            ReadJobs(view.m_aPrintPaths, view.m_aPrintCells, *view.m_pRecord, kind, first, last,
                     [&](long long g) { return static_cast<int>(std::max(g * copies - page * cells, 0LL)); }),
            CellReader(view.m_fnReadForCell), ReadWorkers(view.m_nReadThreads), SIZE_MAX, &view.m_jobTimes.reading);
    }
    // The job's picture that fills a cell of the page.
    long long Picture(int cell) const { return (static_cast<long long>(page) * cells + cell) / copies; }
    // Whether the row of cells ends with this cell.
    bool RowEnds(const CArray<CRect>& rects, int cell) const
    {
        return cell + 1 >= cells || rects[cell + 1].top != rects[cell].top ||
               rects[cell + 1].bottom != rects[cell].bottom;
    }
    // A cancelled page: the drawings not started are dropped.
    int Cancel()
    {
        drawer.Finish(true);
        return 0;
    }

    CDC* const printer;
    const int page;
    const CPoint origin;
    const int kind;
    const int cells;
    const int paths;
    const int copies;
    CBCT_PrintProgress none;
    CBCT_PrintProgress& progress;
    Account account;
    JobReading pageOwn;
    JobReading& reading;
    const long long first;  // the page's first picture
    const long long base;   // the read-ahead's first picture
    std::unique_ptr<cbct_view::PagePrefetch> pageAhead;
    cbct_view::PagePrefetch* prefetch;  // not owned: the job's or pageAhead; null reads here
    // Every drawing call of the page goes through the drawer; it has ended
    // (the printer context free again) when PrintPage answers.
    cbct_view::PageDrawer drawer;
    const bool byRows;
    std::vector<Shown> row;
};

int CBCT_View::PrintPage(CDC* printer, int page, CPoint origin, int kind)
{
    using namespace cbct_view;
    if (m_pJobProgress == nullptr)
        m_jobStart = Seconds();
    PageRun run(*this, printer, page, origin, kind);
    for (int i = 0; i < run.cells; ++i) {
        if (CellCancelled(run, i))
            return run.Cancel();
        const long long g = run.Picture(i);
        if (g >= run.paths)
            break;
        // A picture that fills several cells of a photo page is read once.
        if (g != run.reading.loaded && !TakePicture(run, i, g))
            return run.Cancel();
        QueueCell(run, i);
        if (m_fnShowProgress && (run.drawer.Queued() >= kCellsBeforeDialog || Seconds() - m_jobStart >= kDialogLatest))
            ShowProgress();
    }
    QueueRow(run);
    ShowProgress();
    return 1;
}

bool CBCT_View::CellCancelled(PageRun& run, int cell)
{
    using namespace cbct_view;
    const double start = Seconds();
    run.progress.SetItem(run.page * run.cells + cell);
    const bool stop = run.progress.Cancelled();
    run.account.progressed += Seconds() - start;
    return stop;
}

bool CBCT_View::TakePicture(PageRun& run, int cell, long long g)
{
    using namespace cbct_view;
    JobReading& reading = run.reading;
    auto next = std::make_shared<CBCT_PrintPicture>();
    if (run.prefetch) {
        bool cancelled = false;
        const double waitStart = Seconds();
        reading.have = run.prefetch->Take(
            static_cast<size_t>(g - run.base), next.get(),
            [&] {
                if (m_fnShowProgress && Seconds() - m_jobStart >= kDialogLatest)
                    ShowProgress();
                return run.progress.Cancelled();
            },
            &cancelled);
        run.account.waited += Seconds() - waitStart;
        if (cancelled)
            return false;
        reading.have = reading.have && Usable(*next);
        if (reading.have) {
            ++m_nPicturesRead;
            SetTextsFromRecord(static_cast<int>(g), next.get());
        }
    } else {
        // Read here: the drawing waits for the whole read.
        CRect rect = m_aPrintCells[cell];
        rect.OffsetRect(run.origin);
        const double readStart = Seconds();
        reading.have = LoadForCell(static_cast<int>(g), rect, next.get());
        const double read = Seconds() - readStart;
        m_jobTimes.reading += read;
        run.account.waited += read;
    }
    reading.picture = std::move(next);
    reading.loaded = g;
    return true;
}

void CBCT_View::QueueCell(PageRun& run, int cell)
{
    using namespace cbct_view;
    // A picture that vanished or broke leaves its cell empty.
    if (run.reading.have && run.byRows) {
        run.row.emplace_back(cell, run.reading.picture);
    } else if (run.reading.have) {
        run.drawer.Add([this, printer = run.printer, origin = run.origin, kind = run.kind, cell,
                        shown = run.reading.picture] { DrawCell(printer, origin, kind, cell, *shown, false); },
                       1, m_fnShowProgress ? SIZE_MAX : 0);
    }
    if (!run.byRows)
        return;
    const bool rowEnds = run.RowEnds(m_aPrintCells, cell);
    if (rowEnds && m_jobTimes.firstRowAt == 0)
        m_jobTimes.firstRowAt = Seconds() - m_jobStart;
    if (rowEnds || run.drawer.Idle())
        QueueRow(run);
}

void CBCT_View::QueueRow(PageRun& run)
{
    using namespace cbct_view;
    if (run.row.empty())
        return;
    std::vector<const CBCT_PrintPicture*> pictures;
    std::vector<CRect> rects;
    std::vector<char> inBand(run.row.size(), 0);
    for (size_t k = 0; k < run.row.size(); ++k) {
        const CBCT_PrintPicture& p = *run.row[k].second;
        CRect cell = m_aPrintCells[run.row[k].first];
        cell.OffsetRect(run.origin);
        const CRect fitted = CBCT_Calc::CalcFittingRect(cell, CRect(0, 0, p.Width(), p.Height()));
        if (PrintPictureFitsBand(p, fitted)) {
            pictures.push_back(&p);
            rects.push_back(fitted);
            inBand[k] = 1;
        }
    }
    // A band whose memory is refused leaves the row to be drawn picture by
    // picture.
    auto band = std::make_shared<CBCT_PrintBand>();
    bool composed = false;
    try {
        composed = pictures.size() >= 2 && PrintComposeBand(pictures, rects, band.get());
    } catch (const std::bad_alloc&) {
    }
    if (!composed) {
        band.reset();
        std::fill(inBand.begin(), inBand.end(), 0);
    }
    const size_t cells = run.row.size();
    run.drawer.Add(
        [this, printer = run.printer, origin = run.origin, kind = run.kind, shown = std::move(run.row), band, inBand] {
            bool banded = false;
            if (band) {
                const double start = Seconds();
                banded = DrawPrintBand(printer, *band);
                m_jobTimes.pictures += Seconds() - start;
                m_jobTimes.drawing += Seconds() - start;
            }
            for (size_t k = 0; k < shown.size(); ++k)
                DrawCell(printer, origin, kind, shown[k].first, *shown[k].second, banded && inBand[k] != 0);
        },
        cells, m_fnShowProgress ? SIZE_MAX : 0);
    run.row.clear();
}

void CBCT_View::ShowProgress()
{
    if (!m_fnShowProgress)
        return;
    const std::function<void()> show = std::move(m_fnShowProgress);
    m_fnShowProgress = nullptr;
    show();
}

void CBCT_View::DrawCell(CDC* printer, CPoint origin, int kind, int index, const CBCT_PrintPicture& picture,
                         bool pictureDrawn)
{
    using namespace cbct_view;
    const double start = Seconds();
    HDC dc = printer->GetSafeHdc();
    const CBCT_PrintLayoutData& r = *m_pRecord;
    CRect cell = m_aPrintCells[index];
    cell.OffsetRect(origin);
    CRect drawn;
    if (kind == kPrintKindPhoto && r.m_nPrintEntireArea) {
        // The call sets the header's size to the cut copy's and back, and
        // only reads the pixels.
        BITMAPINFO info = picture.info;
        CBCT_Calc::DrawPrictureTrimming(printer, cell, &info, const_cast<BYTE*>(picture.pixels.data()));
        drawn = cell;
    } else {
        drawn = CBCT_Calc::CalcFittingRect(cell, CRect(0, 0, picture.Width(), picture.Height()));
        if (!pictureDrawn) {
            const double drawStart = Seconds();
            DrawPrintPicture(printer, drawn, picture);
            m_jobTimes.pictures += Seconds() - drawStart;
        }
    }
    if (kind == kPrintKindPhoto && r.m_nPrintDate && picture.hasShootingDate) {
        CTime time = picture.shootingDate;
        CString text = CBCT_Calc::GetSystemFormatTime(&time, r.m_nDateFormat == 1 ? 0 : 1, 1);
        CBCT_PrintTextScope scope(printer, PrinterFont(printer, r.m_lfPhotoDate), RGB(0, 0, 0));
        DrawPhotoDate(printer, text, drawn, r.m_nPaper == 1, r.m_nDateShadow != 0, 3, r.m_crPhotoDate);
    } else if (kind == kPrintKindIndex && (r.m_nIndexFileName || r.m_nIndexShootingDate) &&
               index < m_aPrintTextCells.GetSize()) {
        CBCT_PrintTextScope scope(printer, PrinterFont(printer, r.m_lfIndexText), r.m_crIndexText);
        CRect box = m_aPrintTextCells[index];
        box.OffsetRect(origin);
        if (r.m_nIndexFileName) {
            CRect b = box;
            ::DrawTextA(dc, picture.fileName, picture.fileName.GetLength(), &b,
                        DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        if (r.m_nIndexShootingDate) {
            CTime time = picture.shootingDate;
            CString text = picture.hasShootingDate ? CBCT_Calc::GetSystemFormatTime(&time, 0, 0) : CString(" ");
            CRect b = box;
            ::DrawTextA(dc, text, text.GetLength(), &b, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    } else if (kind == kPrintKindContact && index < m_aPrintTextCells.GetSize()) {
        CBCT_PrintTextScope scope(printer, PrinterFont(printer, r.m_lfContactText), r.m_crContactText);
        CRect box = m_aPrintTextCells[index];
        box.OffsetRect(origin);
        DrawContactLines(printer, picture.ContactLines(r.m_dwContactItems), box, m_nContactLineHeight,
                         r.m_nTextPlacement == 1);
    }
    m_jobTimes.drawing += Seconds() - start;
}

int CBCT_View::PrintPhoto(CDC* printer, int page, CPoint origin)
{
    return PrintPage(printer, page, origin, kPrintKindPhoto);
}

int CBCT_View::PrintIndex(CDC* printer, int page, CPoint origin)
{
    return PrintPage(printer, page, origin, kPrintKindIndex);
}

int CBCT_View::PrintContact(CDC* printer, int page, CPoint origin)
{
    return PrintPage(printer, page, origin, kPrintKindContact);
}

int CBCT_View::PrintHeader(CDC* printer, int page, int pages, CPoint origin)
{
    const int kind = m_pRecord->m_nPrintKind;
    if (kind == kPrintKindPhoto || (!m_pRecord->HasHeader(kind) && !m_pRecord->HasFooter(kind)))
        return 0;
    const bool index = kind == kPrintKindIndex;
    CBCT_PrintTextScope scope(
        printer, cbct_view::PrinterFont(printer, index ? m_pRecord->m_lfIndexHeader : m_pRecord->m_lfContactHeader),
        index ? m_pRecord->m_crIndexHeader : m_pRecord->m_crContactHeader);
    CRect area = m_rcPrintArea;
    area.OffsetRect(origin);
    DrawHeaderFooterItems(printer, *m_pRecord, kind, area, page, pages);
    return 1;
}
