#ifndef CORVANE_VMTESTSUPPORT_H
#define CORVANE_VMTESTSUPPORT_H
// Helpers shared by the virtual-memory tests: block patterns, a page file
// whose transfers can be made to fail and one whose transfers can be held.
#include <atomic>
#include <stdint.h>
#include <string.h>
#include <windows.h>

#include "OvkZMemVirtual.h"

namespace vm_test {

inline uint32_t PatternWord(uint32_t seed, int k)
{
    return seed * 2654435761u + static_cast<uint32_t>(k) * 40503u + (seed >> 3);
}

inline void Fill(uint8_t* frame, uint32_t seed)
{
    for (int k = 0; k < 1024; ++k) {
        const uint32_t w = PatternWord(seed, k);
        memcpy(frame + 4 * k, &w, 4);
    }
}

inline bool Holds(const uint8_t* frame, uint32_t seed)
{
    for (int k = 0; k < 1024; ++k) {
        uint32_t w;
        memcpy(&w, frame + 4 * k, 4);
        if (w != PatternWord(seed, k))
            return false;
    }
    return true;
}

inline bool IsZero(const uint8_t* frame)
{
    for (int k = 0; k < 4096; ++k)
        if (frame[k])
            return false;
    return true;
}

// Writes a pattern into a block through a write lock; the block index may
// change (a shared block becomes a new one). False when the lock failed.
inline bool WritePattern(OvkZMemVirtual* vm, int32_t* index, uint32_t seed)
{
    uint8_t* p = vm->LockWrite(*index);
    if (!p)
        return false;
    Fill(p, seed);
    if (vm->UnlockWrite(index, p, true) == kOvkOk)
        return true;
    (void)vm->UnlockWrite(index, p, false);  // gives the private frame back
    return false;
}

// Whether a block reads back as the pattern (through a read lock).
inline bool ReadsBack(OvkZMemVirtual* vm, int32_t index, uint32_t seed)
{
    const uint8_t* p = vm->LockRead(index);
    if (!p)
        return false;
    const bool ok = Holds(p, seed);
    return vm->UnlockRead(index) == kOvkOk && ok;
}

// The Win32 page file with switches that make reads or writes fail, as a
// full or failing disk would.
class FaultyFileIO : public OvkYTccbFileIO {
public:
    OvkZResult Read(void* buffer, uint32_t length, uint32_t low, uint32_t high) override
    {
        ++reads;
        return failRead ? kOvkErrVmRead : OvkYTccbFileIO::Read(buffer, length, low, high);
    }
    OvkZResult Write(const void* buffer, uint32_t length, uint32_t low, uint32_t high) override
    {
        ++writes;
        return failWrite ? kOvkErrVmWrite : OvkYTccbFileIO::Write(buffer, length, low, high);
    }
    OvkZResult SetLength(uint32_t low, uint32_t high) override
    {
        return failLength ? kOvkErrVmSetLength : OvkYTccbFileIO::SetLength(low, high);
    }
    bool failRead = false;
    bool failWrite = false;
    bool failLength = false;
    int writes = 0;  // Write calls, failed ones included
    int reads = 0;   // Read calls, failed ones included
};

// The Win32 page file whose next read or write, once armed, waits at a gate
// until the test opens it, so that a test can look at the virtual memory
// while a transfer is in flight. With failAtGate, the write held at the gate
// fails once it goes on, as on a full disk.
class GatedFileIO : public OvkYTccbFileIO {
public:
    OvkZResult Read(void* buffer, uint32_t length, uint32_t low, uint32_t high) override
    {
        ++reads;
        Pass(&armRead);
        return OvkYTccbFileIO::Read(buffer, length, low, high);
    }
    OvkZResult Write(const void* buffer, uint32_t length, uint32_t low, uint32_t high) override
    {
        ++writes;
        if (Pass(&armWrite) && failAtGate)
            return kOvkErrVmWrite;
        return OvkYTccbFileIO::Write(buffer, length, low, high);
    }
    // Whether a transfer reached the gate within ms milliseconds.
    bool WaitAtGate(int ms)
    {
        for (int waited = 0; !atGate && waited < ms; ++waited)
            Sleep(1);
        return atGate;
    }

    std::atomic<bool> armRead{false};
    std::atomic<bool> armWrite{false};
    std::atomic<bool> atGate{false};
    std::atomic<bool> open{false};
    std::atomic<bool> failAtGate{false};
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};

private:
    // Whether the transfer was held at the gate.
    bool Pass(std::atomic<bool>* armed)
    {
        bool expected = true;
        if (!armed->compare_exchange_strong(expected, false))
            return false;
        atGate = true;
        while (!open)
            Sleep(1);
        return true;
    }
};

}  // namespace vm_test

#endif
