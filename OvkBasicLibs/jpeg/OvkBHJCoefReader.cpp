// The encoder's coefficient store: for every block of a component, the
// samples of its picture area from the pixel source, reduced to 8 x 8 when
// the component is divided (the mean of each pair or square, or the sample
// at its top-left), the forward DCT and the quantiser. The whole picture is
// computed once and kept, 128 bytes per block, for the statistics and
// coding passes; or streamed, each block computed when the coder asks for
// it, on the coder's thread or ahead of it by worker threads into a ring of
// MCU rows, each worker taking the rows one tile of the source is tall
// together (MCU column by MCU column, so that each tile is locked once).
#include "OvkBHJCoefReader.h"

#include "OvkBHJError.h"
#include "OvkBHJImageReader.h"

#include <emmintrin.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

OvkBHJCoefReader::OvkBHJCoefReader(const OvkBHJCodingInfo* coding, OvkBHJImageReader* source, int32_t subsampling)
    : m_coding(coding), m_source(source), m_subsampling(subsampling)
{
    for (int32_t i = 0; i < coding->componentCount && i < kOvkBHJMaxComponents; ++i)
        m_fdct[i].SetTable(coding->quant[coding->components[i].quantTable & 3]);
    ShareAreas();
}

void OvkBHJCoefReader::ShareAreas()
{
    ShareAreasWith(m_source);
}

void OvkBHJCoefReader::ShareAreasWith(OvkBHJImageReader* source) const
{
    // Three components from an RGB source: the MCU's pixels are converted
    // once for all of its blocks. Every call also drops the source's planes,
    // so pixels changed between encodings are read again.
    const OvkBHJCodingInfo& c = *m_coding;
    const bool three = c.componentCount == 3 && c.maxH >= 1 && c.maxH <= 2 && c.maxV >= 1 && c.maxV <= 2;
    if (source != nullptr)
        source->SetCodingArea(three ? 8 * c.maxH : 0, three ? 8 * c.maxV : 0);
}

void OvkBHJCoefReader::SetScanGeometry(int32_t component, int32_t h, int32_t v, int32_t mcusPerRow)
{
    m_scanH[component] = h;
    m_scanV[component] = v;
    m_scanMcusPerRow[component] = mcusPerRow;
}

const int16_t* OvkBHJCoefReader::GetMcuBlock(int16_t* buffer, int32_t component, int32_t mcu, int32_t block)
{
    const int32_t h = m_scanH[component], v = m_scanV[component], perRow = m_scanMcusPerRow[component];
    const int32_t column = h * (mcu % perRow) + block % h;
    const int32_t row = block / h + (mcu / perRow) * v;
    return GetBlock(buffer, column, row, component);
}

const int16_t* OvkBHJCoefReader::GetBlock(int16_t* buffer, int32_t column, int32_t row, int32_t component,
                                          int32_t* result)
{
    const int32_t r = ComputeBlock(column, row, component, buffer);
    if (result)
        *result = r;
    return r == 0 ? buffer : nullptr;
}

void OvkBHJCoefReader::AveragePortable(const int32_t* area, int32_t dh, int32_t dv, int32_t out[64])
{
    const int32_t w = 8 * dh;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t* p = area + (y * dv) * w + x * dh;
            if (dh == 2 && dv == 2)
                out[y * 8 + x] = (p[0] + p[1] + p[w] + p[w + 1]) / 4;
            else if (dh == 2)
                out[y * 8 + x] = (p[0] + p[1]) / 2;
            else
                out[y * 8 + x] = (p[0] + p[w]) / 2;
        }
}

void OvkBHJCoefReader::AverageSse2(const int32_t* area, int32_t dh, int32_t dv, int32_t out[64])
{
    const int32_t w = 8 * dh;
    // Division truncating toward zero: a negative sum gets divisor - 1 added
    // before the arithmetic shift.
    const int32_t shift = dh == 2 && dv == 2 ? 2 : 1;
    const __m128i bias = _mm_set1_epi32((1 << shift) - 1);
    auto divide = [&](__m128i sum) {
        return _mm_srai_epi32(_mm_add_epi32(sum, _mm_and_si128(_mm_srai_epi32(sum, 31), bias)), shift);
    };
    for (int32_t y = 0; y < 8; ++y) {
        const int32_t* r0 = area + (y * dv) * w;
        const int32_t* r1 = dv == 2 ? r0 + w : nullptr;
        if (dh == 2) {
            for (int32_t half = 0; half < 2; ++half) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * half));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * half + 4));
                if (r1 != nullptr) {
                    a = _mm_add_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * half)));
                    b = _mm_add_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * half + 4)));
                }
                const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
                const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8 + 4 * half), divide(_mm_add_epi32(even, odd)));
            }
        } else {
            for (int32_t half = 0; half < 2; ++half) {
                const __m128i sum = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * half)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 4 * half)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8 + 4 * half), divide(sum));
            }
        }
    }
}

int32_t OvkBHJCoefReader::ComputeBlockFrom(OvkBHJImageReader* source, int32_t column, int32_t row, int32_t component,
                                           int16_t* out) const
{
    const OvkBHJComponentInfo& c = m_coding->components[component];
    const int32_t dh = c.hUpsample, dv = c.vUpsample;  // 1 or 2, checked by the encoder
    const int32_t w = 8 * dh, h = 8 * dv;
    alignas(16) int32_t area[256];
    alignas(16) int32_t reduced[64];
    const int32_t result = source->GetBlock(column * w, row * h, w, h, component, area);
    if (result != 0)
        return result;
    // An undivided component's area is its block.
    int32_t* samples = area;
    if (dh != 1 || dv != 1) {
        samples = reduced;
        if (m_subsampling == kAverage) {
            AverageSse2(area, dh, dv, samples);
        } else {
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    samples[y * 8 + x] = area[(y * dv) * w + x * dh];
        }
    }
    m_fdct[component].ForwardQuantize(samples, out);
    return 0;
}

// ---------------------------------------------------------------- store

// The workers' shared state. The lock guards next, released, stop and the
// slots' records; a slot's blocks belong to the worker that took its row
// until the row is published, then to the asking thread until it asks for
// a later row (which releases the slot for row + slotCount).
struct OvkBHJCoefReadBuffer::Pipeline {
    struct Slot {
        int32_t row = -1;    // the MCU row whose blocks the slot holds; -1 none
        int32_t result = 0;  // 0, or the source's code for that row
    };
    struct Worker {
        Pipeline* pipeline = nullptr;                // not owned
        std::unique_ptr<OvkBHJImageReader> source;  // the store's source's partner
        HANDLE thread = nullptr;
    };

    ~Pipeline()
    {
        // Every thread has ended (StopWorkers) before its source goes.
        for (int32_t i = 0; i < workerCount; ++i)
            delete workers[i];
        delete[] slots;
        _aligned_free(ring);
    }

    static DWORD WINAPI Run(void* context)
    {
        Worker* w = static_cast<Worker*>(context);
        w->pipeline->Work(w->source.get());
        return 0;
    }

    // Takes the next row while its slot is free, computes it, publishes it.
    void Work(OvkBHJImageReader* source)
    {
        AcquireSRWLockExclusive(&lock);
        for (;;) {
            while (!stop && next < rows && !CanTake())
                SleepConditionVariableSRW(&freed, &lock, INFINITE, 0);
            if (stop || next >= rows)
                break;
            ComputeNext(source);
        }
        ReleaseSRWLockExclusive(&lock);
    }

    // The rows the next take holds: from the next row to the end of its
    // group (groups start at multiples of together), at most to the end.
    int32_t TakeCount() const
    {
        const int32_t end = (next / together + 1) * together;
        return (end < rows ? end : rows) - next;
    }
    // Whether the next take's rows all have free slots (lock held).
    bool CanTake() const { return next < rows && next + TakeCount() - released <= slotCount; }

    // With the lock held and CanTake: takes the next rows, computes them
    // with the lock let go, publishes them (the lock held again).
    void ComputeNext(OvkBHJImageReader* source)
    {
        const int32_t first = next, count = TakeCount();
        next += count;
        ReleaseSRWLockExclusive(&lock);
        int16_t* out[OvkBHJImageReader::kMaxAreaRowsTogether];
        int32_t results[OvkBHJImageReader::kMaxAreaRowsTogether];
        for (int32_t k = 0; k < count; ++k) {
            out[k] = SlotBlocks(first + k);
            results[k] = -1;
        }
        try {
            store->ComputeMcuRows(source, first, count, out, results);
        } catch (...) {
            // Nothing may leave a thread's entry.
            for (int32_t k = 0; k < count; ++k)
                results[k] = -1;
        }
        AcquireSRWLockExclusive(&lock);
        for (int32_t k = 0; k < count; ++k) {
            slots[(first + k) % slotCount].row = first + k;
            slots[(first + k) % slotCount].result = results[k];
        }
        WakeAllConditionVariable(&filled);
    }

    int16_t* SlotBlocks(int32_t row) const { return ring + static_cast<size_t>(row % slotCount) * rowBlocks * 64; }

    const OvkBHJCoefReadBuffer* store = nullptr;  // not owned
    int32_t rows = 0;                              // MCU rows of the picture
    int32_t together = 1;                          // MCU rows taken together (the source's)
    int32_t slotCount = 0;
    size_t rowBlocks = 0;                               // blocks of one MCU row, all components
    size_t componentStart[kOvkBHJMaxComponents] = {};  // a component's first block in a slot
    int16_t* ring = nullptr;                            // owned: slotCount x rowBlocks blocks
    Slot* slots = nullptr;                              // owned
    Worker* workers[kOvkBHJMaxWorkers] = {};            // owned
    int32_t workerCount = 0;
    int32_t running = 0;  // workers whose thread started
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE filled = CONDITION_VARIABLE_INIT;  // a row was published
    CONDITION_VARIABLE freed = CONDITION_VARIABLE_INIT;   // a slot came free, or stop
    int32_t next = 0;      // the next row a worker takes
    int32_t released = 0;  // the asking thread is done with every row below
    bool stop = false;
    // The asking thread's own.
    int32_t current = -1;
    const int16_t* currentBlocks = nullptr;
    int32_t currentResult = 0;
};

OvkBHJCoefReadBuffer::OvkBHJCoefReadBuffer(const OvkBHJCodingInfo* coding, OvkBHJImageReader* source,
                                           int32_t subsampling)
    : OvkBHJCoefReader(coding, source, subsampling)
{ }

OvkBHJCoefReadBuffer::~OvkBHJCoefReadBuffer()
{
    StopWorkers();
    for (int16_t* blocks : m_blocks)
        free(blocks);
}

void OvkBHJCoefReadBuffer::SetGrid()
{
    for (int32_t i = 0; i < m_coding->componentCount; ++i) {
        m_columns[i] = m_coding->h[i] * m_coding->mcusPerRow;
        m_rows[i] = m_coding->v[i] * m_coding->mcuRows;
    }
}

void OvkBHJCoefReadBuffer::Stream(int32_t workers)
{
    StopWorkers();
    m_filled = false;
    for (int16_t*& blocks : m_blocks) {
        free(blocks);
        blocks = nullptr;
    }
    SetGrid();
    ShareAreas();
    m_sourceError = 0;
    m_streaming = true;
    if (workers > 0)
        (void)StartWorkers(workers, 0);
}

int32_t OvkBHJCoefReadBuffer::Workers() const
{
    return m_pipeline != nullptr ? m_pipeline->running : 0;
}

bool OvkBHJCoefReadBuffer::StartWorkers(int32_t workers, int32_t firstRow)
{
    const OvkBHJCodingInfo& c = *m_coding;
    if (m_source == nullptr || c.mcuRows < 2 || c.componentCount < 1 || c.componentCount > kOvkBHJMaxComponents)
        return false;
    workers = workers > kOvkBHJMaxWorkers ? kOvkBHJMaxWorkers : workers;
    // The conversion tables are built here, not first on a worker.
    (void)OvkBHJYccTables::Get();
    std::unique_ptr<Pipeline> p(new (std::nothrow) Pipeline);
    if (!p)
        return false;
    p->store = this;
    p->rows = c.mcuRows;
    p->next = p->released = firstRow;
    for (int32_t i = 0; i < c.componentCount; ++i) {
        p->componentStart[i] = p->rowBlocks;
        p->rowBlocks += static_cast<size_t>(m_columns[i]) * static_cast<size_t>(c.v[i]);
    }
    // Rows taken together as the source reads them best (the ring holds at
    // least two takes, so a take always finds its slots once the asking
    // thread has moved on); four rows a worker, or two takes, keep them
    // busy while the coder catches up.
    const int32_t together = m_source->AreaRowsTogether();
    p->together = together < 1 ? 1 : (together > OvkBHJImageReader::kMaxAreaRowsTogether
                                          ? OvkBHJImageReader::kMaxAreaRowsTogether
                                          : together);
    const int32_t perWorker = 4 > 2 * p->together ? 4 : 2 * p->together;
    const int32_t wanted = perWorker * workers < 8 ? 8 : perWorker * workers;
    p->slotCount = wanted < c.mcuRows ? wanted : c.mcuRows;
    p->ring = static_cast<int16_t*>(
        _aligned_malloc(static_cast<size_t>(p->slotCount) * p->rowBlocks * 64 * sizeof(int16_t), 16));
    p->slots = new (std::nothrow) Pipeline::Slot[p->slotCount];
    if (p->ring == nullptr || p->slots == nullptr)
        return false;
    for (int32_t i = 0; i < workers; ++i) {
        std::unique_ptr<Pipeline::Worker> worker(new (std::nothrow) Pipeline::Worker);
        std::unique_ptr<OvkBHJImageReader> partner(m_source->NewPartner());
        if (!worker || !partner)
            break;
        ShareAreasWith(partner.get());
        worker->pipeline = p.get();
        worker->source = std::move(partner);
        p->workers[p->workerCount++] = worker.release();
    }
    for (int32_t i = 0; i < p->workerCount; ++i) {
        Pipeline::Worker* w = p->workers[i];
        w->thread = CreateThread(nullptr, 0, &Pipeline::Run, w, 0, nullptr);
        if (w->thread == nullptr)
            break;
        ++p->running;
    }
    if (p->running == 0)
        return false;
    m_pipeline = p.release();
    return true;
}

void OvkBHJCoefReadBuffer::StopWorkers()
{
    Pipeline* p = m_pipeline;
    if (p == nullptr)
        return;
    AcquireSRWLockExclusive(&p->lock);
    p->stop = true;
    ReleaseSRWLockExclusive(&p->lock);
    WakeAllConditionVariable(&p->freed);
    // A worker finishes the row in hand and ends; its source and the ring
    // are freed only after every thread has.
    for (int32_t i = 0; i < p->workerCount; ++i) {
        Pipeline::Worker* w = p->workers[i];
        if (w->thread != nullptr) {
            WaitForSingleObject(w->thread, INFINITE);
            CloseHandle(w->thread);
            w->thread = nullptr;
        }
    }
    m_pipeline = nullptr;
    delete p;
}

void OvkBHJCoefReadBuffer::ComputeMcuRows(OvkBHJImageReader* source, int32_t firstRow, int32_t count,
                                          int16_t* const* out, int32_t* results) const
{
    // Fill's order within an MCU: each component's blocks of one MCU
    // together, so that the source converts each MCU's pixels once; the
    // rows' MCUs of one column one after another, so that a source held in
    // tiles takes each tile once for all the rows.
    const OvkBHJCodingInfo& c = *m_coding;
    size_t start[kOvkBHJMaxComponents] = {};
    for (int32_t i = 1; i < c.componentCount; ++i)
        start[i] = start[i - 1] + static_cast<size_t>(m_columns[i - 1]) * static_cast<size_t>(c.v[i - 1]);
    for (int32_t k = 0; k < count; ++k)
        results[k] = 0;
    for (int32_t mcu = 0; mcu < c.mcusPerRow; ++mcu)
        for (int32_t k = 0; k < count; ++k) {
            if (results[k] != 0)
                continue;
            const int32_t mcuRow = firstRow + k;
            for (int32_t i = 0; i < c.componentCount && results[k] == 0; ++i)
                for (int32_t by = 0; by < c.v[i] && results[k] == 0; ++by)
                    for (int32_t bx = 0; bx < c.h[i]; ++bx) {
                        const int32_t column = mcu * c.h[i] + bx;
                        int16_t* block = out[k] + (start[i] + static_cast<size_t>(by) * m_columns[i] + column) * 64;
                        const int32_t result = ComputeBlockFrom(source, column, mcuRow * c.v[i] + by, i, block);
                        if (result != 0) {
                            results[k] = result;
                            break;
                        }
                    }
        }
}

const int16_t* OvkBHJCoefReadBuffer::PipelineBlock(int32_t column, int32_t row, int32_t component, int32_t* result)
{
    Pipeline& p = *m_pipeline;
    const int32_t v = m_coding->v[component];
    const int32_t mcuRow = row / v;
    *result = 0;
    if (mcuRow != p.current) {
        if (mcuRow < p.current) {
            // A second walk (the statistics pass came first): the workers
            // start again from the row asked for; without them the block
            // is computed here from the store's own source.
            const int32_t workers = p.running;
            StopWorkers();
            if (!StartWorkers(workers, mcuRow)) {
                *result = ComputeBlock(column, row, component, m_streamed);
                return *result == 0 ? m_streamed : nullptr;
            }
            return PipelineBlock(column, row, component, result);
        }
        AcquireSRWLockExclusive(&p.lock);
        p.released = mcuRow;
        WakeAllConditionVariable(&p.freed);
        // While its row is not there the coder computes the next free row
        // itself, from the store's own source (no worker reads it): a
        // thread that sleeps waits for the processor again when woken,
        // which on a busy machine costs more than the row.
        const Pipeline::Slot& slot = p.slots[mcuRow % p.slotCount];
        while (slot.row != mcuRow) {
            if (p.CanTake())
                p.ComputeNext(m_source);
            else
                SleepConditionVariableSRW(&p.filled, &p.lock, INFINITE, 0);
        }
        p.currentResult = slot.result;
        ReleaseSRWLockExclusive(&p.lock);
        p.current = mcuRow;
        p.currentBlocks = p.SlotBlocks(mcuRow);
    }
    if (p.currentResult != 0) {
        *result = p.currentResult;
        return nullptr;
    }
    return p.currentBlocks +
           (p.componentStart[component] + static_cast<size_t>(row - mcuRow * v) * m_columns[component] + column) * 64;
}

int32_t OvkBHJCoefReadBuffer::Fill()
{
    StopWorkers();
    m_filled = false;
    m_streaming = false;
    SetGrid();
    ShareAreas();
    const OvkBHJCodingInfo& c = *m_coding;
    for (int32_t i = 0; i < c.componentCount; ++i) {
        const size_t count = static_cast<size_t>(m_columns[i]) * static_cast<size_t>(m_rows[i]);
        free(m_blocks[i]);
        m_blocks[i] = static_cast<int16_t*>(malloc(count * 64 * sizeof(int16_t)));
        if (m_blocks[i] == nullptr)
            return -kOvkBHErrNoMemory;
    }
    // MCU by MCU, every component's blocks of one MCU together (the grid is
    // H MCUs per row by V MCU rows of each component's blocks), so that the
    // source converts each MCU's pixels once.
    for (int32_t mcuRow = 0; mcuRow < c.mcuRows; ++mcuRow)
        for (int32_t mcu = 0; mcu < c.mcusPerRow; ++mcu)
            for (int32_t i = 0; i < c.componentCount; ++i)
                for (int32_t by = 0; by < c.v[i]; ++by)
                    for (int32_t bx = 0; bx < c.h[i]; ++bx) {
                        const int32_t column = mcu * c.h[i] + bx, row = mcuRow * c.v[i] + by;
                        int16_t* out = m_blocks[i] + (static_cast<size_t>(row) * m_columns[i] + column) * 64;
                        const int32_t result = ComputeBlock(column, row, i, out);
                        if (result != 0)
                            return result;
                    }
    m_filled = true;
    return 0;
}

const int16_t* OvkBHJCoefReadBuffer::GetBlock(int16_t*, int32_t column, int32_t row, int32_t component, int32_t* result)
{
    if (result)
        *result = 0;
    if ((!m_filled && !m_streaming) || component < 0 || component >= m_coding->componentCount || column < 0 ||
        row < 0 || column >= m_columns[component] || row >= m_rows[component])
        return nullptr;
    if (m_streaming) {
        int32_t r = m_sourceError;
        const int16_t* block = nullptr;
        if (r == 0) {
            if (m_pipeline != nullptr)
                block = PipelineBlock(column, row, component, &r);
            else if ((r = ComputeBlock(column, row, component, m_streamed)) == 0)
                block = m_streamed;
        }
        if (r != 0) {
            m_sourceError = r;
            if (result)
                *result = r;
            return nullptr;
        }
        return block;
    }
    return m_blocks[component] + (static_cast<size_t>(row) * m_columns[component] + column) * 64;
}
