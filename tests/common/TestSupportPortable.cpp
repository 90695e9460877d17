// The helpers of TestSupport.h that need no Win32 call: test data paths,
// whole-file I/O through the C run-time, and mutation corpora; they build
// for any system (data paths keep '/' outside Windows).
#include "TestSupport.h"

#include <stdio.h>

#include <functional>
#include <random>
#include <set>

namespace corvane_test {

std::string DataPath(const std::string& name)
{
    std::string path = CORVANE_SOURCE_DIR "/tests/data/" + name;
#ifdef _WIN32
    for (char& c : path)
        if (c == '/')
            c = '\\';
#endif
    return path;
}

std::string SourceFolder()
{
    return CORVANE_SOURCE_DIR;
}

std::string BuildFolder()
{
    return CORVANE_BINARY_DIR;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out)
{
    out->clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    fclose(f);
    return true;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;  // an empty vector may lend null
    return fclose(f) == 0 && ok;
}

void ForEachMutation(const std::vector<uint8_t>& good, size_t truncations, size_t flips,
                     const std::function<void(const std::vector<uint8_t>&)>& visit, uint32_t seed)
{
    if (good.empty())
        return;
    std::mt19937 random(seed);
    std::vector<uint8_t> copy;
    for (size_t i = 0; i < truncations; ++i) {
        size_t length = i == 0 ? 0 : random() % good.size();
        copy.assign(good.begin(), good.begin() + length);
        visit(copy);
    }
    copy = good;
    for (size_t i = 0; i < flips; ++i) {
        // One working copy: the changed bytes are put back after each visit.
        std::vector<std::pair<size_t, uint8_t>> changed;
        size_t changes = 1 + random() % 4;
        for (size_t k = 0; k < changes; ++k) {
            size_t at = random() % copy.size();
            changed.emplace_back(at, good[at]);
            switch (random() % 3) {
            case 0:
                copy[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                copy[at] = 0xFF;
                break;
            default:
                copy[at] = static_cast<uint8_t>(random());
                break;
            }
        }
        visit(copy);
        for (const std::pair<size_t, uint8_t>& c : changed)
            copy[c.first] = c.second;
    }
    ForEachHostileHeader(good, 0, kHostileHeaderBytes, visit);
}

std::vector<std::vector<uint8_t>> MakeMutationCorpus(const std::vector<uint8_t>& good, size_t truncations, size_t flips,
                                                     uint32_t seed)
{
    std::vector<std::vector<uint8_t>> corpus;
    ForEachMutation(
        good, truncations, flips, [&corpus](const std::vector<uint8_t>& bad) { corpus.push_back(bad); }, seed);
    return corpus;
}

const uint32_t kHostileValues[kHostileValueCount] = {
    0,           1, 0xFFFFFFFFu /* -1 */, 0x7FFFFFFFu, 0x80000000u,
    0x7FFFFFF0u,  // a length near 2^31 that leaves room for the bytes around it
    0x0000FFFFu,  // a 16-bit field at its largest
    0x40004000u,  // two 16-bit sizes of 16,384: 2^28 pixels, within 2^31 bytes, in no small file
};

void ForEachHostileHeader(const std::vector<uint8_t>& good, size_t begin, size_t end,
                          const std::function<void(const std::vector<uint8_t>&)>& visit)
{
    std::vector<uint8_t> copy = good;
    for (size_t at = begin; at < end && at + 4 <= good.size(); at += 2) {
        // Copies of one position differ only in the bytes written.
        std::set<uint32_t> written = {static_cast<uint32_t>(good[at]) | good[at + 1] << 8 | good[at + 2] << 16 |
                                      static_cast<uint32_t>(good[at + 3]) << 24};
        for (bool bigEndian : {false, true})
            for (uint32_t v : kHostileValues) {
                const uint32_t bytes = bigEndian ? (v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24) : v;
                if (!written.insert(bytes).second)
                    continue;
                for (int i = 0; i < 4; ++i)
                    copy[at + i] = static_cast<uint8_t>(bytes >> (8 * i));
                visit(copy);
            }
        // Two 32-bit sizes of 16,384 one after the other (a width and a
        // height whose product fits 2^31 bytes but no small file).
        if (at + 8 <= good.size())
            for (bool bigEndian : {false, true}) {
                for (size_t i = 0; i < 8; ++i)
                    copy[at + i] = (i % 4 == (bigEndian ? 2u : 1u)) ? 0x40 : 0;
                visit(copy);
                for (size_t i = 4; i < 8; ++i)
                    copy[at + i] = good[at + i];
            }
        for (int i = 0; i < 4; ++i)
            copy[at + i] = good[at + i];
    }
}

std::vector<std::vector<uint8_t>> MakeHostileHeaderCorpus(const std::vector<uint8_t>& good, size_t begin, size_t end)
{
    std::vector<std::vector<uint8_t>> corpus;
    ForEachHostileHeader(good, begin, end, [&corpus](const std::vector<uint8_t>& bad) { corpus.push_back(bad); });
    return corpus;
}

}  // namespace corvane_test
