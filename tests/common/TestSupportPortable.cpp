// The helpers of TestSupport.h that need no Win32 call: test data paths,
// whole-file I/O through the C run-time, and mutation corpora; they build
// for any system (data paths keep '/' outside Windows).
#include "TestSupport.h"

#include <stdio.h>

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

std::vector<std::vector<uint8_t>> MakeMutationCorpus(const std::vector<uint8_t>& good, size_t truncations, size_t flips,
                                                     uint32_t seed)
{
    std::vector<std::vector<uint8_t>> corpus;
    if (good.empty())
        return corpus;
    std::mt19937 random(seed);
    for (size_t i = 0; i < truncations; ++i) {
        size_t length = i == 0 ? 0 : random() % good.size();
        corpus.emplace_back(good.begin(), good.begin() + length);
    }
    for (size_t i = 0; i < flips; ++i) {
        std::vector<uint8_t> copy = good;
        size_t changes = 1 + random() % 4;
        for (size_t k = 0; k < changes; ++k) {
            size_t at = random() % copy.size();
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
        corpus.push_back(std::move(copy));
    }
    for (std::vector<uint8_t>& hostile : MakeHostileHeaderCorpus(good, 0, kHostileHeaderBytes))
        corpus.push_back(std::move(hostile));
    return corpus;
}

const uint32_t kHostileValues[6] = {0, 1, 0xFFFFFFFFu /* -1 */, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

std::vector<std::vector<uint8_t>> MakeHostileHeaderCorpus(const std::vector<uint8_t>& good, size_t begin, size_t end)
{
    std::vector<std::vector<uint8_t>> corpus;
    for (size_t at = begin; at < end && at + 4 <= good.size(); at += 2) {
        // Copies of one position differ only in the four bytes written.
        std::set<uint32_t> written = {static_cast<uint32_t>(good[at]) | good[at + 1] << 8 | good[at + 2] << 16 |
                                      static_cast<uint32_t>(good[at + 3]) << 24};
        for (bool bigEndian : {false, true})
            for (uint32_t v : kHostileValues) {
                const uint32_t bytes = bigEndian ? (v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24) : v;
                if (!written.insert(bytes).second)
                    continue;
                std::vector<uint8_t> copy = good;
                for (int i = 0; i < 4; ++i)
                    copy[at + i] = static_cast<uint8_t>(bytes >> (8 * i));
                corpus.push_back(std::move(copy));
            }
    }
    return corpus;
}

}  // namespace corvane_test
