// The compound-file check: files made by ole32 pass; the same files with a
// loop put into a sector chain, the mini allocation table or the directory
// tree, or with tables pointing past the end, are refused (ole32 itself
// would spin for ever on the loops).
#include "CompoundFileCheck.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <string.h>
#include <string>
#include <vector>

namespace {
namespace compound_file_check_test {

uint32_t Get32(const std::vector<uint8_t>& f, size_t at)
{
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}

void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool AddStream(IStorage* storage, const wchar_t* name, size_t size)
{
    IStream* stream = nullptr;
    if (FAILED(storage->CreateStream(name, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
        return false;
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    ULONG written = 0;
    const bool ok = SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(size), &written)) && written == size;
    stream->Release();
    return ok;
}

// A root holding a storage "Level" with a small stream "Small" (in the mini
// stream) and a large one "Large" (in whole sectors), and a stream "Top".
std::vector<uint8_t> MakeFile(const std::string& path)
{
    std::wstring wide(path.begin(), path.end());
    IStorage* root = nullptr;
    EXPECT_TRUE(SUCCEEDED(
        StgCreateDocfile(wide.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT, 0, &root)));
    if (!root)
        return {};
    IStorage* level = nullptr;
    EXPECT_TRUE(
        SUCCEEDED(root->CreateStorage(L"Level", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &level)));
    EXPECT_TRUE(level && AddStream(level, L"Small", 300));
    EXPECT_TRUE(level && AddStream(level, L"Large", 9000));
    if (level)
        level->Release();
    EXPECT_TRUE(AddStream(root, L"Top", 200));
    root->Release();
    std::vector<uint8_t> f;
    EXPECT_TRUE(corvane_test::ReadWholeFile(path, &f));
    return f;
}

// The directory entry of a name (the directory is the file's first chain
// from the header's directory sector; these files are small enough that it
// lies in one run of sectors ole32 writes in order).
size_t Entry(const std::vector<uint8_t>& f, const wchar_t* name)
{
    const size_t length = wcslen(name) * 2;
    for (size_t at = 512; at + 128 <= f.size(); at += 128)
        if (f[at + 0x40] == length + 2 && memcmp(&f[at], name, length) == 0 && f[at + 0x42] >= 1 && f[at + 0x42] <= 5)
            return at;
    ADD_FAILURE() << "no entry";
    return 0;
}

size_t EntryIndex(const std::vector<uint8_t>& f, size_t at)
{
    // Directory sectors are contiguous in these small files.
    const size_t first = (static_cast<size_t>(Get32(f, 0x30)) + 1) * 512;
    return (at - first) / 128;
}

// The offset of entry n of an allocation table held in the sector whose
// number is at header offset tableAt.
size_t TableEntry(const std::vector<uint8_t>& f, size_t tableAt, uint32_t n)
{
    return (static_cast<size_t>(Get32(f, tableAt)) + 1) * 512 + n * 4;
}

// The last link of a chain in a table (whose first sector is named at
// header offset tableAt).
uint32_t LastLink(const std::vector<uint8_t>& f, size_t tableAt, uint32_t start)
{
    uint32_t n = start;
    for (int guard = 0; guard < 1000 && Get32(f, TableEntry(f, tableAt, n)) != 0xFFFFFFFEu; ++guard)
        n = Get32(f, TableEntry(f, tableAt, n));
    return n;
}

bool Sound(const std::vector<uint8_t>& f)
{
    return CompoundBytesAreSound(f.data(), f.size());
}

}  // namespace compound_file_check_test
}  // namespace

TEST(CompoundFileCheck, FilesOfOle32PassAndLoopsAreRefused)
{
    using namespace compound_file_check_test;
    corvane_test::TempFolder folder;
    const std::string path = folder.File("good.stg");
    const std::vector<uint8_t> good = MakeFile(path);
    ASSERT_GE(good.size(), 1536u);
    EXPECT_TRUE(Sound(good));
    EXPECT_TRUE(CompoundFileIsSound(path.c_str()));
    EXPECT_FALSE(CompoundFileIsSound(folder.File("missing.stg").c_str()));

    const size_t large = Entry(good, L"Large"), small = Entry(good, L"Small"), level = Entry(good, L"Level");
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        // The large stream's chain runs back to its start.
        std::vector<uint8_t> f = good;
        const uint32_t start = Get32(f, large + 0x74);
        Put32(f, TableEntry(f, 0x4C, LastLink(f, 0x4C, start)), start);
        cases.push_back({"sector chain loop", f});
    }
    {
        // The small stream's chain in the mini table runs back to its start.
        std::vector<uint8_t> f = good;
        const uint32_t start = Get32(f, small + 0x74);
        Put32(f, TableEntry(f, 0x3C, LastLink(f, 0x3C, start)), start);
        cases.push_back({"mini chain loop", f});
    }
    {
        // The storage's child is the storage itself.
        std::vector<uint8_t> f = good;
        Put32(f, level + 0x4C, static_cast<uint32_t>(EntryIndex(f, level)));
        cases.push_back({"child loop", f});
    }
    {
        // A sibling link of the large stream leads to the small one's
        // subtree and back.
        std::vector<uint8_t> f = good;
        Put32(f, large + 0x44, static_cast<uint32_t>(EntryIndex(f, small)));
        Put32(f, small + 0x48, static_cast<uint32_t>(EntryIndex(f, large)));
        cases.push_back({"sibling loop", f});
    }
    {
        std::vector<uint8_t> f = good;
        Put32(f, large + 0x48, 0x7FFFFFFF);
        cases.push_back({"sibling out of range", f});
    }
    {
        std::vector<uint8_t> f = good;
        Put32(f, 0x2C, 0xFFFFFFFF);  // allocation-table sectors
        cases.push_back({"table count", f});
    }
    {
        std::vector<uint8_t> f = good;
        Put32(f, 0x30, Get32(f, 0x4C));  // the directory in the table's sector
        cases.push_back({"directory shares a sector", f});
    }
    {
        std::vector<uint8_t> f = good;
        Put32(f, large + 0x78, 100000);  // longer than its chain
        cases.push_back({"stream size", f});
    }
    cases.push_back({"cut after the header", std::vector<uint8_t>(good.begin(), good.begin() + 512)});
    cases.push_back({"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    {
        std::vector<uint8_t> f = good;
        f[0x1E] = 30;  // sector shift
        cases.push_back({"sector shift", f});
    }
    for (const Case& c : cases)
        EXPECT_FALSE(Sound(c.file)) << c.what;
    EXPECT_FALSE(CompoundBytesAreSound(nullptr, 0));
}

TEST(CompoundFileCheck, MutatedFilesAnswerEitherWay)
{
    // Whatever the check answers, it answers: a corpus of damaged copies
    // runs through it, and those it passes open in ole32.
    corvane_test::TempFolder folder;
    const std::vector<uint8_t> good = compound_file_check_test::MakeFile(folder.File("good.stg"));
    ASSERT_FALSE(good.empty());
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 20, 300, 60);
    int passed = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        if (!compound_file_check_test::Sound(corpus[i]))
            continue;
        ++passed;
        const std::string path = folder.File("m" + std::to_string(i) + ".stg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, corpus[i]));
        std::wstring wide(path.begin(), path.end());
        IStorage* root = nullptr;
        if (SUCCEEDED(StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root))) {
            IStorage* level = nullptr;
            if (SUCCEEDED(root->OpenStorage(L"Level", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &level)))
                level->Release();
            root->Release();
        }
    }
    EXPECT_GT(passed, 0);
}
