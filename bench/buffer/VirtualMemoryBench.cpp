// Throughput of the paged virtual memory: write and read N blocks of 4,096
// bytes (1 GiB by default; the first argument gives MiB, the second the
// pairs of each comparison) through
//   1. plain heap blocks (the reference of the in-memory path),
//   2. the virtual memory with a budget that holds everything,
//   3. the virtual memory with a budget of a quarter of the data, so that
//      three quarters go through the swap file,
//   4. raw 4,096-byte writes and reads of one file in the swap folder (the
//      reference of the swap path).
// Every pass checks the bytes it reads, so a fast wrong path cannot pass.
// The virtual memory and its reference run alternately (at least five
// pairs; the second argument asks for more); medians, ranges and the load
// are printed.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

#include "OvkZMemAlloc.h"
#include "OvkZMemVirtual.h"
#include "OvkZMemVirtualFileIO.h"

#include "BenchSupport.h"

using bench::Now;

namespace {
namespace virtual_memory_bench {

const int kBlock = 4096;

void Fill(uint8_t* p, uint64_t block)
{
    uint64_t* w = reinterpret_cast<uint64_t*>(p);
    for (int k = 0; k < kBlock / 8; ++k)
        w[k] = block * 0x9E3779B97F4A7C15ull + k;
}

bool Check(const uint8_t* p, uint64_t block)
{
    const uint64_t* w = reinterpret_cast<const uint64_t*>(p);
    for (int k = 0; k < kBlock / 8; ++k)
        if (w[k] != block * 0x9E3779B97F4A7C15ull + k)
            return false;
    return true;
}

struct Timing {
    double write = 0;
    double read = 0;
    double Total() const { return write + read; }
};

void Fail(const char* what, uint64_t block)
{
    fprintf(stderr, "FAILED: %s at block %llu\n", what, static_cast<unsigned long long>(block));
    exit(1);
}

Timing Heap(int blocks)
{
    std::vector<uint8_t*> memory(blocks);
    Timing t;
    double start = Now();
    for (int i = 0; i < blocks; ++i) {
        memory[i] = static_cast<uint8_t*>(malloc(kBlock));
        if (!memory[i])
            Fail("heap allocation", i);
        Fill(memory[i], i);
    }
    t.write = Now() - start;
    start = Now();
    for (int i = 0; i < blocks; ++i)
        if (!Check(memory[i], i))
            Fail("heap read", i);
    t.read = Now() - start;
    for (uint8_t* p : memory)
        free(p);
    return t;
}

Timing Virtual(int blocks, int frames, const std::string& folder, int* evictedOut)
{
    OvkYMemAllocReal alloc;  // as the buffer manager installs it
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(static_cast<size_t>(frames + 1) * kBlock);
    OvkZMemVirtualManager manager;
    if (manager.Init(kBlock, frames, &alloc) != kOvkOk)
        Fail("manager start", 0);
    OvkYTccbFileIO file;
    const std::string base = folder + "BenchSection" + std::to_string(GetCurrentProcessId());
    OvkZMemVirtual* vm = manager.CreateMemVirtual(blocks, base.c_str(), &file, 0, blocks);
    if (!vm)
        Fail("context start", 0);
    std::vector<int32_t> index(blocks);
    Timing t;
    double start = Now();
    for (int i = 0; i < blocks; ++i) {
        index[i] = vm->Alloc();
        uint8_t* p = index[i] >= 0 ? vm->LockWrite(index[i]) : nullptr;
        if (!p)
            Fail("write lock", i);
        Fill(p, i);
        if (vm->UnlockWrite(&index[i], p, true) != kOvkOk)
            Fail("write unlock", i);
    }
    t.write = Now() - start;
    *evictedOut = blocks - manager.GetResidentCount();
    start = Now();
    for (int i = 0; i < blocks; ++i) {
        const uint8_t* p = vm->LockRead(index[i]);
        if (!p || !Check(p, i))
            Fail("virtual read", i);
        (void)vm->UnlockRead(index[i]);
    }
    t.read = Now() - start;
    if (manager.DeleteMemVirtual(vm) != kOvkOk)
        Fail("context close", 0);
    return t;
}

Timing RawFile(int blocks, const std::string& folder)
{
    const std::string path = folder + "BenchRaw" + std::to_string(GetCurrentProcessId()) + ".vm0";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        Fail("raw file creation", 0);
    alignas(64) static uint8_t buffer[kBlock];
    Timing t;
    DWORD done = 0;
    double start = Now();
    for (int i = 0; i < blocks; ++i) {
        Fill(buffer, i);
        OVERLAPPED at = {};
        const uint64_t offset = static_cast<uint64_t>(i) * kBlock;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        if (!WriteFile(h, buffer, kBlock, &done, &at) || done != kBlock)
            Fail("raw write", i);
    }
    t.write = Now() - start;
    start = Now();
    for (int i = 0; i < blocks; ++i) {
        OVERLAPPED at = {};
        const uint64_t offset = static_cast<uint64_t>(i) * kBlock;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        if (!ReadFile(h, buffer, kBlock, &done, &at) || done != kBlock || !Check(buffer, i))
            Fail("raw read", i);
    }
    t.read = Now() - start;
    CloseHandle(h);
    return t;
}

// One side's runs: the whole run's seconds, and its write and read phases.
struct Sides {
    bench::Series write, read;

    std::function<double()> Of(const std::function<Timing()>& run)
    {
        return [this, run]() {
            const Timing t = run();
            write.Add(t.write);
            read.Add(t.read);
            return t.Total();
        };
    }
};

void Phases(const char* name, const Sides& s, double mib)
{
    printf("  %s: write median %.3f s, read median %.3f s, %.1f MiB/s\n", name, s.write.Median(), s.read.Median(),
           2 * mib / (s.write.Median() + s.read.Median()));
}

}  // namespace virtual_memory_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace virtual_memory_bench;
    const int mib = argc > 1 ? atoi(argv[1]) : 1024;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    if (mib < 4 || rounds < 1) {
        fprintf(stderr, "usage: bench_VirtualMemoryBench [MiB, at least 4] [rounds]\n");
        return 2;
    }
    const int blocks = mib * (1024 * 1024 / kBlock);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = temp;
    printf("virtual memory: %d MiB in %d blocks of %d bytes; swap folder %s\n", mib, blocks, kBlock, folder.c_str());

    Sides heap, inMemory, swapped, raw;
    const bench::Comparison held = bench::Alternate(inMemory.Of([&]() {
        int evicted = 0;
        const Timing t = Virtual(blocks, blocks, folder, &evicted);
        if (evicted != 0)
            Fail("in-memory run evicted blocks", evicted);
        return t;
    }),
                                                    heap.Of([&]() { return Heap(blocks); }), rounds);
    // File speed under Wine varies from run to run (the host's write-back of
    // a gigabyte of dirty pages can stall a pass for seconds): the swapping
    // run and the raw reference alternate.
    int evicted = 0;
    const bench::Comparison swapping = bench::Alternate(swapped.Of([&]() {
        const Timing t = Virtual(blocks, blocks / 4, folder, &evicted);
        if (evicted < blocks / 2)
            Fail("the budget of a quarter evicted too few blocks", evicted);
        return t;
    }),
                                                        raw.Of([&]() { return RawFile(blocks, folder); }), rounds);
    bench::Report("virtual memory, everything held", "virtual memory", "heap blocks", held, 2.0);
    Phases("virtual memory", inMemory, mib);
    Phases("heap blocks", heap, mib);
    bench::Report("virtual memory, budget 1/4 (" + std::to_string(evicted) + " blocks out)", "virtual memory",
                  "raw swap-folder file", swapping, 1.0);
    Phases("virtual memory", swapped, mib);
    Phases("raw swap-folder file", raw, mib);
    return 0;
}
