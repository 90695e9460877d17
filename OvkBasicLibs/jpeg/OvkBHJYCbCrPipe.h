#ifndef OVKBHJYCBCRPIPE_H
#define OVKBHJYCBCRPIPE_H
// The fast decoder's split decode (folder-internal; OvkBHJYCbCrPipeline.cpp):
// the ring between the thread that decodes the bits (the caller of Run) and
// the helper thread that transforms and writes them.
//
// The ring is a stream of MCU records, one after the other in 16-bit words:
// whether the helper writes the MCU (0: a damaged MCU, passed over), the
// record's length in words, then for each block of the MCU the count of its
// coefficients that are not zero and as many pairs of natural position and
// value. A 24-megapixel picture's MCU then takes some 100 bytes instead of
// the 768 of its blocks: the two threads pass far fewer cache lines between
// their cores, and the helper reads the ring in order. A record starts at the
// ring's start again when fewer words than the longest record are left
// before its end; both sides skip alike. Positions are counted in words from
// the first record on, never wrapped.
//
// The caller takes room for MCU m's record (Reserve, waiting while the helper
// still reads what lies there), fills it and publishes it (Commit: decoded
// grows by one); the helper takes the published records in order and counts
// the words it is done with (Done). Each side spins a little before it
// sleeps, and wakes the other only when it sleeps and what it waits for is
// there: most hand-overs cost no system call.
#include <stdint.h>

#include <emmintrin.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "OvkBHJYCbCr422Decoder.h"

struct OvkBHJYCbCr422Decoder::Pipe {
    typedef void (*Job)(void* decoder, Pipe* pipe);

    // The process's pipe and helper thread for one Run of blocksPerMcu
    // blocks an MCU, the helper started if it is not running; null when
    // another Run holds them or the thread or the ring cannot be had.
    static Pipe* Claim(int32_t blocksPerMcu);
    // Full-size decodes into image buffers running now, this one counted
    // (Enter) until Leave: a decode splits only when it runs alone.
    static int32_t EnterDecode();
    static void LeaveDecode();

    // The caller's side. Start hands the job (run once on the helper thread
    // with the decoder) over; End marks the end of the published MCUs, waits
    // until the helper has done every one of them and returned from the job,
    // and gives the pipe back, answering whether the helper wrote all it was
    // given (false: it met a fault). End never throws; a pipe not started is
    // only given back.
    void Start(Job job, void* decoder);
    bool End();
    // Room for the next record (recordWords words), once the helper is done
    // with what lies there.
    int16_t* Reserve()
    {
        const int64_t left = ringWords - (writeAt & ringMask);
        if (left < recordWords)
            writeAt += left;
        if (writeAt + recordWords - freedSeen > ringWords)
            WaitRoom();
        return ring + (writeAt & ringMask);
    }
    // MCU m's record (the next MCU's) at Reserve's room, words long (at least
    // 2); write: whether the helper writes the MCU. Fills the record's head.
    // The count of records published grows every eight records (and at End),
    // so that the line it lies on goes to the helper's core seldom.
    void Commit(int64_t m, int16_t* record, int32_t words, bool write)
    {
        record[0] = write ? 1 : 0;
        record[1] = static_cast<int16_t>(words);
        writeAt += words;
        committedAt = writeAt;
        committed = m + 1;
        if ((committed & 7) == 0) {
            decoded.store(committed, std::memory_order_release);
            if ((committed & 31) == 0)
                WakeHelper();
        }
    }
    // The longest record of an MCU of blocks blocks.
    static int32_t RecordWords(int32_t blocks) { return 2 + blocks * (1 + 2 * 64); }

    // The helper's side: the count of MCUs published, once more than next
    // are or the caller has ended (then it may equal next: nothing more).
    int64_t WaitDecoded(int64_t next);
    // The record at position at (the helper's own count of words), moved
    // past the ring's end as Reserve moves.
    const int16_t* RecordAt(int64_t* at) const
    {
        const int64_t left = ringWords - (*at & ringMask);
        if (left < recordWords)
            *at += left;
        return ring + (*at & ringMask);
    }
    // Asks for the ring's lines some records ahead of at: they come from the
    // caller's core, and a read that waits for each costs more than the
    // transform of the blocks it holds.
    void Prefetch(int64_t at) const
    {
        const char* ahead = reinterpret_cast<const char*>(ring + ((at + kPrefetchWords) & ringMask));
        _mm_prefetch(ahead, _MM_HINT_T0);
        _mm_prefetch(ahead + 64, _MM_HINT_T0);
    }
    static const int64_t kPrefetchWords = 1024;
    // The helper is done with every word before at.
    void Done(int64_t at);
    // The helper met a fault it could not write through: the Run fails.
    std::atomic<bool> failed{false};

    // The helper thread's entry.
    static void HelperMain();

private:
    void WaitRoom();
    void WakeHelper();

    // Each group on a cache line of its own: what the caller writes as it
    // goes, what the helper writes, and the ring's shape, which neither
    // changes during a Run (a line that both read and one writes would move
    // between their cores at every MCU).
    alignas(64) int16_t* ring = nullptr;  // owned by the helper, reused from Run to Run
    int64_t ringWords = 0;                // a power of two
    int64_t ringMask = 0;
    int32_t recordWords = 0;
    alignas(64) int64_t writeAt = 0;  // the caller's own: where the next record goes
    int64_t committedAt = 0;          // the caller's own: the end of the last record
    int64_t committed = 0;            // the caller's own: records committed
    int64_t freedSeen = 0;            // the caller's own: freed as last read
    bool started = false;             // the caller's own
    std::atomic<int64_t> decoded{0};  // records published
    alignas(64) std::atomic<int64_t> freed{0};
    alignas(64) std::atomic<bool> ended{false};
    // Bit 1: the caller sleeps (until freed reaches wantFreed); bit 2: the
    // helper sleeps (until decoded passes its next MCU, or the end).
    std::atomic<int32_t> sleeping{0};
    std::atomic<int64_t> wantFreed{0};
    std::mutex lock;  // guards the sleeps: taken to sleep and to wake a sleeper
    std::condition_variable woken;
};

#endif
