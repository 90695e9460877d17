// The fast decoder's split decode: the caller of Run decodes the bits of each
// MCU into a ring of coefficient blocks (OvkBHJYCbCr422Decoder.cpp), and the
// process's one helper thread runs the transform and the row routine on them
// in the same order, locking and letting go of the target's tile rows as the
// one-thread decode does; the pixels are the same. Split in this way because
// the two halves cost about the same (a 24-megapixel camera-like picture:
// 62 million cycles of bits against 31 of transforms and 36-58 of colour and
// tile writes, the more when the tiles' memory is fresh).
//
// The helper thread starts on the first split decode and waits between
// decodes; StopHelper (the library's shutdown) ends it. One decode at a time
// holds it; a decode that finds it held, or other full-size decodes running
// (a batch's workers, which keep every core busy already), decodes on its own
// thread alone. The ring is about 1 MB of blocks, kept from decode to decode.
#include "OvkBHJYCbCrPipe.h"

#include <emmintrin.h>

#include <chrono>
#include <new>
#include <string.h>
#include <thread>

namespace {
namespace ovkbhjy_cb_cr_pipeline {

// Pictures that split: at least this many output pixels (-1: none).
std::atomic<int64_t> g_pipelineMinPixels{OvkBHJYCbCr422Decoder::kPipelineMinPixels};
// Bytes of the ring (0: kRingBytes).
std::atomic<int32_t> g_pipelineRingBytes{0};
// Full-size decodes into image buffers running now.
std::atomic<int32_t> g_decodesRunning{0};
// Runs split so far.
std::atomic<int64_t> g_pipelinedRuns{0};
// Asked before a split (null: none): false while the machine's other cores
// have work of the library's own that a helper would take turns with.
std::atomic<bool (*)()> g_splitGate{nullptr};

const int32_t kRingBytes = 512 * 1024;
// The fewest longest records a ring holds: a caller that sleeps until half
// the ring is free always has that much published before it.
const int32_t kMinRingRecords = 4;
// How long a side spins before it sleeps: a hand-over is due within some
// tens of microseconds, and a sleep and a wake cost about as much under Wine.
const std::chrono::microseconds kSpin(50);

// The helper thread and the pipe it serves. Created once, never destroyed:
// a thread object still joinable when statics are destroyed would end the
// process, and at the process's end the thread goes with it.
struct YccHelper {
    OvkBHJYCbCr422Decoder::Pipe pipe;
    std::mutex gate;                // guards claimed, stopping, thread and the ring's memory
    std::condition_variable given;  // claimed became false
    bool claimed = false;
    bool stopping = false;
    std::thread thread;
    int16_t* ringMemory = nullptr;  // owned (aligned new)
    size_t ringCapacity = 0;        // bytes
    bool touchRing = false;         // the thread writes the ring's new pages as it starts
    std::mutex jobLock;             // guards job, decoder, jobDone and stop
    std::condition_variable jobWoken;
    OvkBHJYCbCr422Decoder::Pipe::Job job = nullptr;
    void* decoder = nullptr;  // not owned
    bool jobDone = true;
    bool stop = false;
};

YccHelper& Helper()
{
    static YccHelper* helper = new YccHelper;
    return *helper;
}

void FreeRing(YccHelper& h)
{
    ::operator delete[](h.ringMemory, std::align_val_t(64), std::nothrow);
    h.ringMemory = nullptr;
    h.ringCapacity = 0;
}

// The ring's words for records of up to record words: the size asked for
// (or the default), a power of two so that a position's place in the ring is
// a mask, never less than kMinRingRecords records.
int64_t RingWords(int32_t record)
{
    int64_t words = g_pipelineRingBytes.load() / 2;
    if (words <= 0)
        words = kRingBytes / 2;
    int64_t least = 1024;
    while (least < words || least < int64_t(kMinRingRecords) * record)
        least *= 2;
    return least;
}

// The ring's memory of at least words words (h.gate held); false when it
// cannot be had.
bool EnsureRing(YccHelper& h, int64_t words)
{
    const size_t bytes = static_cast<size_t>(words) * 2;
    if (bytes <= h.ringCapacity)
        return true;
    FreeRing(h);
    h.ringMemory = static_cast<int16_t*>(::operator new[](bytes, std::align_val_t(64), std::nothrow));
    if (h.ringMemory == nullptr)
        return false;
    h.ringCapacity = bytes;
    h.touchRing = true;
    return true;
}

// Spins until ready() or the spin time is over; answers ready().
template <class Ready> bool Spin(Ready ready)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready())
                return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() - start > kSpin)
            return ready();
    }
}

}  // namespace ovkbhjy_cb_cr_pipeline
}  // namespace

// ---------------------------------------------------------------- settings

void OvkBHJYCbCr422Decoder::SetPipelineLimits(int64_t minPixels, int32_t ringBytes)
{
    using namespace ovkbhjy_cb_cr_pipeline;
    g_pipelineMinPixels.store(minPixels < 0 ? -1 : minPixels);
    g_pipelineRingBytes.store(ringBytes > 0 ? ringBytes : 0);
}

void OvkBHJYCbCr422Decoder::SetSplitGate(bool (*mayStart)())
{
    ovkbhjy_cb_cr_pipeline::g_splitGate.store(mayStart);
}

int64_t OvkBHJYCbCr422Decoder::GetPipelinedRuns()
{
    using namespace ovkbhjy_cb_cr_pipeline;
    return g_pipelinedRuns.load();
}

bool OvkBHJYCbCr422Decoder::MayPipeline() const
{
    using namespace ovkbhjy_cb_cr_pipeline;
    const int64_t least = g_pipelineMinPixels.load(std::memory_order_relaxed);
    if (least < 0 || m_tccb == nullptr || m_toDib || m_scale != 1 || m_span != 8 || m_transform == nullptr ||
        static_cast<int64_t>(m_outWidth) * m_outHeight < least)
        return false;
    bool (*const gate)() = g_splitGate.load();
    return gate == nullptr || gate();
}

void OvkBHJYCbCr422Decoder::StartHelper()
{
    using namespace ovkbhjy_cb_cr_pipeline;
    YccHelper& h = Helper();
    try {
        std::lock_guard<std::mutex> gate(h.gate);
        if (h.stopping || h.thread.joinable())
            return;
        // The ring of the largest MCUs, whose new pages the thread writes
        // first, off the first decode's way.
        if (!EnsureRing(h, RingWords(Pipe::RecordWords(6))))
            return;
        h.thread = std::thread(&Pipe::HelperMain);
    } catch (...) {
        // No thread: the first split decode tries again.
    }
}

void OvkBHJYCbCr422Decoder::StopHelper()
{
    using namespace ovkbhjy_cb_cr_pipeline;
    YccHelper& h = Helper();
    std::thread thread;
    {
        std::unique_lock<std::mutex> gate(h.gate);
        // A decode holding the pipe ends first (it waits for the helper
        // itself); no decode or start takes it while it stops.
        h.stopping = true;
        h.given.wait(gate, [&] { return !h.claimed; });
        thread = std::move(h.thread);
        std::lock_guard<std::mutex> job(h.jobLock);
        h.stop = true;
    }
    h.jobWoken.notify_all();
    // Joined with the gate let go: the thread takes it as it starts.
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> gate(h.gate);
    {
        std::lock_guard<std::mutex> job(h.jobLock);
        h.stop = false;
    }
    FreeRing(h);
    h.stopping = false;
}

// ---------------------------------------------------------------- claim

int32_t OvkBHJYCbCr422Decoder::Pipe::EnterDecode()
{
    using namespace ovkbhjy_cb_cr_pipeline;
    return g_decodesRunning.fetch_add(1) + 1;
}

void OvkBHJYCbCr422Decoder::Pipe::LeaveDecode()
{
    using namespace ovkbhjy_cb_cr_pipeline;
    g_decodesRunning.fetch_sub(1);
}

OvkBHJYCbCr422Decoder::Pipe* OvkBHJYCbCr422Decoder::Pipe::Claim(int32_t blocksPerMcu)
{
    using namespace ovkbhjy_cb_cr_pipeline;
    if (blocksPerMcu < 1 || blocksPerMcu > 6)
        return nullptr;
    YccHelper& h = Helper();
    try {
        std::lock_guard<std::mutex> gate(h.gate);
        if (h.claimed || h.stopping)
            return nullptr;
        const int32_t record = RecordWords(blocksPerMcu);
        const int64_t words = RingWords(record);
        if (!EnsureRing(h, words))
            return nullptr;
        if (!h.thread.joinable())
            h.thread = std::thread(&Pipe::HelperMain);
        Pipe& p = h.pipe;
        p.ring = h.ringMemory;
        p.ringWords = words;
        p.ringMask = words - 1;
        p.recordWords = record;
        p.writeAt = 0;
        p.committedAt = 0;
        p.committed = 0;
        p.freedSeen = 0;
        p.decoded.store(0);
        p.freed.store(0);
        p.ended.store(false);
        p.sleeping.store(0);
        p.wantFreed.store(0);
        p.failed.store(false);
        p.started = false;
        h.claimed = true;
        g_pipelinedRuns.fetch_add(1);
        return &p;
    } catch (...) {
        // The thread could not start (or a lock failed): no split.
        return nullptr;
    }
}

// ---------------------------------------------------------------- the caller's side

void OvkBHJYCbCr422Decoder::Pipe::Start(Job job, void* decoder)
{
    ovkbhjy_cb_cr_pipeline::YccHelper& h = ovkbhjy_cb_cr_pipeline::Helper();
    {
        std::lock_guard<std::mutex> guard(h.jobLock);
        h.job = job;
        h.decoder = decoder;
        h.jobDone = false;
    }
    started = true;
    h.jobWoken.notify_all();
}

bool OvkBHJYCbCr422Decoder::Pipe::End()
{
    ovkbhjy_cb_cr_pipeline::YccHelper& h = ovkbhjy_cb_cr_pipeline::Helper();
    bool wrote = true;
    try {
        if (started) {
            decoded.store(committed, std::memory_order_release);
            ended.store(true);
            {
                std::lock_guard<std::mutex> guard(lock);
            }
            woken.notify_all();
            std::unique_lock<std::mutex> job(h.jobLock);
            h.jobWoken.wait(job, [&] { return h.jobDone; });
        }
        started = false;
        wrote = !failed.load();
        std::lock_guard<std::mutex> gate(h.gate);
        h.claimed = false;
    } catch (...) {
        // A lock that failed cannot be waited on either: the pipe stays held.
        return false;
    }
    h.given.notify_all();
    return wrote;
}

void OvkBHJYCbCr422Decoder::Pipe::WaitRoom()
{
    const int64_t need = writeAt + recordWords - ringWords;
    freedSeen = freed.load(std::memory_order_acquire);
    if (freedSeen >= need)
        return;
    // Every record committed is the helper's to take now.
    decoded.store(committed, std::memory_order_release);
    WakeHelper();
    if (ovkbhjy_cb_cr_pipeline::Spin([&] { return freed.load(std::memory_order_acquire) >= need; })) {
        freedSeen = freed.load(std::memory_order_acquire);
        return;
    }
    // Asleep until half the ring is free (one wake for many MCUs), or all of
    // it that the records published so far hold.
    int64_t target = writeAt + recordWords - ringWords / 2;
    if (target > committedAt)
        target = committedAt;
    if (target < need)
        target = need;
    wantFreed.store(target);
    {
        std::unique_lock<std::mutex> guard(lock);
        sleeping.fetch_or(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        woken.wait(guard, [&] { return freed.load(std::memory_order_acquire) >= target; });
        sleeping.fetch_and(~1);
    }
    freedSeen = freed.load(std::memory_order_acquire);
}

void OvkBHJYCbCr422Decoder::Pipe::WakeHelper()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if ((sleeping.load(std::memory_order_acquire) & 2) == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
    }
    woken.notify_all();
}

// ---------------------------------------------------------------- the helper's side

int64_t OvkBHJYCbCr422Decoder::Pipe::WaitDecoded(int64_t next)
{
    const auto ready = [&] { return decoded.load(std::memory_order_acquire) > next || ended.load(); };
    if (!ovkbhjy_cb_cr_pipeline::Spin(ready)) {
        std::unique_lock<std::mutex> guard(lock);
        sleeping.fetch_or(2);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        woken.wait(guard, ready);
        sleeping.fetch_and(~2);
    }
    // After the end no more is published: what there is now is all.
    return decoded.load(std::memory_order_acquire);
}

void OvkBHJYCbCr422Decoder::Pipe::Done(int64_t at)
{
    freed.store(at, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if ((sleeping.load(std::memory_order_acquire) & 1) == 0 || at < wantFreed.load())
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
    }
    woken.notify_all();
}

void OvkBHJYCbCr422Decoder::Pipe::HelperMain()
{
    ovkbhjy_cb_cr_pipeline::YccHelper& h = ovkbhjy_cb_cr_pipeline::Helper();
    try {
        // Fresh pages cost a fault each on the first write (some 5-12 us
        // here): taken on this thread while it waits for its first job.
        std::lock_guard<std::mutex> gate(h.gate);
        if (h.touchRing && h.ringMemory != nullptr && !h.claimed)
            memset(h.ringMemory, 0, h.ringCapacity);
        h.touchRing = false;
    } catch (...) {
        // The pages come as the ring is written.
    }
    std::unique_lock<std::mutex> guard(h.jobLock);
    for (;;) {
        h.jobWoken.wait(guard, [&] { return h.stop || h.job != nullptr; });
        if (h.job == nullptr)
            return;  // stop
        const Job job = h.job;
        void* decoder = h.decoder;
        guard.unlock();
        try {
            job(decoder, &h.pipe);
        } catch (...) {
            // Nothing may leave the thread's entry. The job takes every
            // published MCU; one that broke off leaves the ring to the
            // caller, all counted done.
            h.pipe.failed.store(true);
            h.pipe.Done(INT64_MAX);
        }
        guard.lock();
        h.job = nullptr;
        h.jobDone = true;
        h.jobWoken.notify_all();
    }
}

// ---------------------------------------------------------------- the helper's work

template <int Blocks> void OvkBHJYCbCr422Decoder::PipeJob(void* decoder, Pipe* pipe)
{
    static_cast<OvkBHJYCbCr422Decoder*>(decoder)->PipeWork<Blocks>(pipe);
}

template <int Blocks> void OvkBHJYCbCr422Decoder::PipeWork(Pipe* pipe)
{
    const RowRoutine put = m_rowRoutine;
    const int32_t columns = m_mcusPerRow;
    bool broken = false;
    int64_t next = 0;
    int64_t at = 0;
    for (;;) {
        const int64_t available = pipe->WaitDecoded(next);
        if (available <= next)
            break;
        for (; next < available; ++next) {
            const int16_t* record = pipe->RecordAt(&at);
            pipe->Prefetch(at);
            if (!broken && record[0] != 0) {
                try {
                    // The blocks rebuilt here (the caller keeps none in
                    // pipe mode), then transformed as the one-thread loop
                    // does.
                    const int16_t* list = record + 2;
                    for (int32_t b = 0; b < Blocks; ++b) {
                        int16_t* block = m_coef[b];
                        memset(block, 0, 64 * sizeof(int16_t));
                        const int32_t count = list[0];
                        for (int32_t i = 0; i < count; ++i)
                            block[list[1 + 2 * i]] = list[2 + 2 * i];
                        list += 1 + 2 * count;
                        const int32_t c = Blocks == 1 ? 0 : m_blockComponent[b];
                        m_kernel[c](m_kernelQuant[c], block, m_samples[b]);
                    }
                    (this->*put)(static_cast<int32_t>(next % columns), static_cast<int32_t>(next / columns));
                } catch (...) {
                    // The rest is taken unwritten, so that the caller never
                    // waits for room; the Run fails.
                    broken = true;
                    pipe->failed.store(true);
                }
            }
            at += record[1];
            if ((next & 15) == 15)
                pipe->Done(at);
        }
        pipe->Done(at);
    }
}

template void OvkBHJYCbCr422Decoder::PipeJob<1>(void*, Pipe*);
template void OvkBHJYCbCr422Decoder::PipeJob<3>(void*, Pipe*);
template void OvkBHJYCbCr422Decoder::PipeJob<4>(void*, Pipe*);
template void OvkBHJYCbCr422Decoder::PipeJob<6>(void*, Pipe*);
