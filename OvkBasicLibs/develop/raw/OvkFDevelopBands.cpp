// Banded development: the developed rows split into horizontal bands, each
// developed on a thread of its own by a pipeline of its own.
//
// A band's pipeline describes the rows from the overlap above the band (or
// from the top) to the bottom of the picture, so that every stage sees
// the picture's true bottom, and its position stages (defect list, shading,
// rescaling) are told where its rows sit. Its first rows are developed
// without the rows above them and differ from a whole run's; the stages'
// windows together reach fewer rows than the overlap, so from the band's
// first row on each row is the whole run's, byte for byte. The band's thread
// develops down to the band's last row and stops.
//
// The caller's raw pull runs on the caller's thread alone, inside the output
// row calls: each call pulls at least one raw row into the raw store and
// goes on pulling while its own row is not developed yet, publishing each
// raw row as it comes, while the bands develop from the rows published so
// far. A call thus returns as soon as its row is there (the first one after
// the rows its band's first row needs), so that a caller's per-row progress
// and cancel keep working; the pull runs ahead of the caller's rows whenever
// the caller waits. The bands write their rows into one output store; each
// output call copies its row out.
#include "OvkFDevelop.h"

#include <string.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <new>

#include "Win32Handles.h"
#include "Win32Locks.h"

struct OvkFDevelop::Bands {
    struct Band {
        Bands* owner = nullptr;  // not owned
        std::unique_ptr<OvkFDevelop> pipeline;
        int32_t first = 0;    // the picture's row of the pipeline's first row
        int32_t start = 0;    // the band's first row
        int32_t end = 0;      // one past its last
        int32_t nextRaw = 0;  // the next raw row the pipeline pulls (the band's thread's own)
        win32::Handle thread;
        // Guarded by the owner's lock.
        int32_t done = 0;            // rows start .. start + done - 1 are in the output store
        OvkZResult result = kOvkOk;  // the band's failure (its rows from start + done on)
    };

    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0;
    Band bands[kMaxThreads];
    bool started = false;
    bool wide = false;    // 16 bits per channel (ProcessRow16), else 8
    size_t rowBytes = 0;  // of an output row
    // The raw store: row y holds width samples when its three channels were
    // alike (compact[y]), else width x 3. A row is written before it is
    // published and not touched again.
    std::unique_ptr<std::unique_ptr<uint16_t[]>[]> raw;
    std::unique_ptr<uint8_t[]> compact;
    std::unique_ptr<uint8_t[]> output;  // height x rowBytes
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;  // a raw row published, a band row done or failed, stop
    // Written under the lock; read without it where a stale value only
    // sends the reader to the lock.
    std::atomic<int32_t> published{0};  // raw rows in the store
    std::atomic<bool> stop{false};
    // Guarded by the lock.
    OvkZResult pullResult = kOvkOk;  // the caller's pull's failure (every row from published on)

    // The band holding picture row y.
    Band& BandOf(int32_t y)
    {
        int32_t k = count - 1;
        while (k > 0 && y < bands[k].start)
            --k;
        return bands[k];
    }

    // A band pipeline's raw pull (context: its Band): waits until the row is
    // published, then copies it out.
    static OvkZResult Pull(void* context, void* row);
    static DWORD WINAPI Run(void* context);
};

namespace {
namespace ovkf_develop_bands {

using Locked = win32::ExclusiveLock;

}  // namespace ovkf_develop_bands
}  // namespace

OvkZResult OvkFDevelop::Bands::Pull(void* context, void* row)
{
    Band* band = static_cast<Band*>(context);
    Bands* b = band->owner;
    const int32_t y = band->nextRaw++;
    if (y >= b->height)
        return kOvkFErrGeneral;  // more rows than the picture has
    if (b->published.load(std::memory_order_acquire) <= y) {
        ovkf_develop_bands::Locked held(&b->lock);
        while (b->published.load(std::memory_order_relaxed) <= y && b->pullResult == kOvkOk &&
               !b->stop.load(std::memory_order_relaxed))
            SleepConditionVariableSRW(&b->changed, &b->lock, INFINITE, 0);
        if (b->published.load(std::memory_order_relaxed) <= y)
            return b->stop.load(std::memory_order_relaxed) ? kOvkFErrGeneral : b->pullResult;
    }
    if (row == nullptr)
        return kOvkOk;
    const uint16_t* in = b->raw[y].get();
    uint16_t* out = static_cast<uint16_t*>(row);
    if (b->compact[y] != 0)
        for (int32_t x = 0; x < b->width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    else
        memcpy(out, in, size_t(b->width) * 6);
    return kOvkOk;
}

DWORD WINAPI OvkFDevelop::Bands::Run(void* context)
{
    Band* band = static_cast<Band*>(context);
    Bands* b = band->owner;
    // The rows above the band go to a scratch row.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[b->rowBytes]);
    OvkZResult r = scratch ? kOvkOk : kOvkErrNoMemory;
    for (int32_t y = band->first; r == kOvkOk && y < band->end; ++y) {
        if (b->stop.load(std::memory_order_relaxed))
            return 0;
        uint8_t* target = y >= band->start ? b->output.get() + size_t(y) * b->rowBytes : scratch.get();
        r = b->wide ? band->pipeline->ProcessRow16(band, target) : band->pipeline->ProcessRow(band, target);
        if (r == kOvkOk && y >= band->start) {
            ovkf_develop_bands::Locked held(&b->lock);
            ++band->done;
            WakeAllConditionVariable(&b->changed);
        }
    }
    if (r != kOvkOk) {
        ovkf_develop_bands::Locked held(&b->lock);
        band->result = r;
        WakeAllConditionVariable(&b->changed);
    }
    return 0;
}

int32_t OvkFDevelop::GetBandCount() const
{
    return m_bands != nullptr ? m_bands->count : 0;
}

OvkZResult OvkFDevelop::BuildBands(const OvkFImageDescription& description)
{
    StopBands();
    if (m_threadCount < 2 || m_block.outputMode != 0 || m_block.reduction != 1 || m_calibration != nullptr)
        return kOvkOk;
    const int32_t height = description.height;
    int32_t count = height / kMinBandRows;
    if (count > m_threadCount)
        count = m_threadCount;
    if (count < 2)
        return kOvkOk;
    std::unique_ptr<Bands> b(new (std::nothrow) Bands);
    if (!b)
        return kOvkErrNoMemory;
    // The chain's fixed windows (five refinement passes included) reach
    // fewer than 24 rows together; the plain final sharpening adds half its
    // kernel beyond 3 x 3 (held in 3 .. 63 lines).
    const int32_t* sharp = m_block.sharpParams;
    int32_t overlap = kBandOverlap;
    if (sharp[0] > 0 && sharp[2] < 0)
        overlap += ((sharp[1] < 3 ? 3 : sharp[1] > 63 ? 63 : sharp[1]) - 3) / 2;
    overlap = (overlap + 1) & ~1;  // even: the colour filter's phase
    b->width = description.width;
    b->height = height;
    b->count = count;
    // Each band pipeline sees the picture's place of its rows: shading
    // about the picture's centre (the image's size stated), the defect list
    // by the rows' top, rescaling by the band's first row in the picture.
    OvkFImageDescription d = description;
    d.imageWidth = description.imageWidth > 0 ? description.imageWidth : description.width;
    d.imageHeight = description.imageHeight > 0 ? description.imageHeight : description.height;
    for (int32_t k = 0; k < count; ++k) {
        Bands::Band& band = b->bands[k];
        band.owner = b.get();
        // Even band starts keep every pipeline's colour filter phase.
        band.start = static_cast<int32_t>(int64_t(height) * k / count) & ~1;
        band.end = k + 1 < count ? static_cast<int32_t>(int64_t(height) * (k + 1) / count) & ~1 : height;
        band.first = band.start > overlap ? band.start - overlap : 0;
        band.nextRaw = band.first;
        band.pipeline.reset(new (std::nothrow) OvkFDevelop);
        if (!band.pipeline)
            return kOvkErrNoMemory;
        OvkFDevelop& p = *band.pipeline;
        p.SetStages(m_stages);
        p.m_bandFirst = band.first;
        p.m_areaHeight = height;
        d.top = description.top + band.first;
        d.height = height - band.first;
        OvkZResult r = p.GetParamInfo(nullptr);
        if (r == kOvkOk)
            r = p.BuildPipeline(&d, nullptr, &Bands::Pull, &m_block, nullptr, m_haveShotInfo ? &m_shotInfo : nullptr);
        if (r != kOvkOk)
            return r;
    }
    m_bands = b.release();
    return kOvkOk;
}

void OvkFDevelop::StopBands()
{
    if (m_bands == nullptr)
        return;
    std::unique_ptr<Bands> b(m_bands);
    m_bands = nullptr;
    {
        ovkf_develop_bands::Locked held(&b->lock);
        b->stop.store(true, std::memory_order_relaxed);
        WakeAllConditionVariable(&b->changed);
    }
    for (int32_t k = 0; k < b->count; ++k)
        if (b->bands[k].thread)
            WaitForSingleObject(b->bands[k].thread.get(), INFINITE);
}

bool OvkFDevelop::StartBands(bool wide)
{
    Bands* b = m_bands;
    if (b->started || m_outputRow != 0)
        return true;
    // Without memory or threads for the bands, the caller's own chain
    // (built beside them and not yet pulled from) develops the rows.
    b->wide = wide;
    b->rowBytes = size_t(b->width) * (wide ? 8 : 4);
    b->output.reset(new (std::nothrow) uint8_t[b->rowBytes * size_t(b->height)]);
    b->raw.reset(new (std::nothrow) std::unique_ptr<uint16_t[]>[size_t(b->height)]);
    b->compact.reset(new (std::nothrow) uint8_t[size_t(b->height)]);
    if (!b->output || !b->raw || !b->compact) {
        StopBands();
        return false;
    }
    for (int32_t k = 0; k < b->count; ++k) {
        b->bands[k].thread.reset(CreateThread(nullptr, 0, &Bands::Run, &b->bands[k], 0, nullptr));
        if (!b->bands[k].thread) {
            StopBands();  // no row published yet: no band has developed any
            return false;
        }
    }
    b->started = true;
    return true;
}

bool OvkFDevelop::PullBandRaw(void* context)
{
    Bands* b = m_bands;
    const int32_t i = b->published.load(std::memory_order_relaxed);  // written by this thread only
    if (i >= b->height)
        return false;
    {
        ovkf_develop_bands::Locked held(&b->lock);
        if (b->pullResult != kOvkOk)
            return false;
    }
    // The row is written before the count that makes it readable moves on.
    uint16_t* pulled = reinterpret_cast<uint16_t*>(m_rawRow.GetData());
    const size_t samples = size_t(b->width) * 3;
    OvkZResult r = m_rawPull != nullptr ? m_rawPull(context, pulled) : kOvkFErrGeneral;
    bool alike = true;
    for (int32_t x = 0; r == kOvkOk && alike && x < b->width; ++x)
        alike = pulled[3 * x] == pulled[3 * x + 1] && pulled[3 * x] == pulled[3 * x + 2];
    if (r == kOvkOk) {
        uint16_t* kept = new (std::nothrow) uint16_t[alike ? size_t(b->width) : samples];
        if (kept == nullptr) {
            r = kOvkErrNoMemory;
        } else if (alike) {
            for (int32_t x = 0; x < b->width; ++x)
                kept[x] = pulled[3 * x];
        } else {
            memcpy(kept, pulled, samples * sizeof(uint16_t));
        }
        b->raw[i].reset(kept);
        b->compact[i] = alike ? 1 : 0;
    }
    ovkf_develop_bands::Locked held(&b->lock);
    if (r != kOvkOk)
        b->pullResult = r;
    else
        b->published.store(i + 1, std::memory_order_release);
    WakeAllConditionVariable(&b->changed);
    return r == kOvkOk;
}

OvkZResult OvkFDevelop::BandRow(void* context, void* row, bool wide, int32_t y)
{
    Bands* b = m_bands;
    if (!b->started || wide != b->wide || y < 0 || y >= b->height)
        return kOvkFErrGeneral;  // the first row first, one of the two row calls for a whole run
    Bands::Band& band = b->BandOf(y);
    // At least one raw row a call keeps the pull going while the caller's
    // rows are ready before it asks; then more while this row is not.
    bool more = PullBandRaw(context);
    for (;;) {
        {
            ovkf_develop_bands::Locked held(&b->lock);
            if (y - band.start < band.done)
                break;
            if (band.result != kOvkOk)
                return band.result;
            if (!more) {
                // Nothing left to pull: the band has every raw row it will get.
                while (y - band.start >= band.done && band.result == kOvkOk)
                    SleepConditionVariableSRW(&b->changed, &b->lock, INFINITE, 0);
                if (y - band.start >= band.done)
                    return band.result;
                break;
            }
        }
        more = PullBandRaw(context);
    }
    memcpy(row, b->output.get() + size_t(y) * b->rowBytes, b->rowBytes);
    return kOvkOk;
}
