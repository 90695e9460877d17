// The read-ahead filter against the stream it reads: the same bytes for any
// sequence of seeks and reads, few underlying reads, refused writes and
// seeks before the start; and the file stream it reads headers through,
// with the head it keeps of the file read last.
#include "OvkZStorageReadAhead.h"

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {
namespace ovkz_storage_read_ahead_test {

// A memory stream that counts the calls a reader makes on it, and passes for
// a stream of its own kind (not a memory one).
class CountingStream : public OvkZStorageMemBrowse {
public:
    CountingStream(const void* data, int length) : OvkZStorageMemBrowse(data, length) { }
    int GetKind() const override { return kOvkStorageBase; }
    OvkZResult Read(void* data, int* count) override
    {
        ++reads;
        return OvkZStorageMemBrowse::Read(data, count);
    }
    OvkZResult Seek(int offset, int origin) override
    {
        ++seeks;
        return OvkZStorageMemBrowse::Seek(offset, origin);
    }
    int GetLength() const override
    {
        ++lengths;
        return OvkZStorageMemBrowse::GetLength();
    }
    int reads = 0;
    int seeks = 0;
    mutable int lengths = 0;
};

std::vector<unsigned char> Pattern(int n, unsigned int seed = 7)
{
    std::vector<unsigned char> b(static_cast<size_t>(n));
    unsigned int s = seed;
    for (auto& c : b) {
        s = s * 1103515245u + 12345u;
        c = static_cast<unsigned char>(s >> 16);
    }
    return b;
}

TEST(OvkZStorageReadAhead, AnswersTheSameBytesAsTheStream)
{
    const std::vector<unsigned char> data = Pattern(300000);
    CountingStream under(data.data(), static_cast<int>(data.size()));
    ASSERT_EQ(under.SeekTo(100, kOvkSeekStart), kOvkOk);
    OvkZStorageReadAhead ahead(&under, 4096);
    EXPECT_EQ(ahead.Tell(), 100);
    EXPECT_EQ(ahead.GetLength(), 300000);
    EXPECT_EQ(under.lengths, 1);
    unsigned int s = 99;
    std::vector<unsigned char> got(20000);
    for (int i = 0; i < 2000; ++i) {
        s = s * 1103515245u + 12345u;
        const int at = static_cast<int>((s >> 8) % 300500);
        const int n = static_cast<int>((s >> 4) % (i % 50 == 0 ? 20000 : 64));
        ASSERT_EQ(ahead.SeekTo(at, kOvkSeekStart), kOvkOk);
        int count = n;
        const OvkZResult r = ahead.Read(got.data(), &count);
        const int expected = at >= 300000 ? 0 : (n < 300000 - at ? n : 300000 - at);
        ASSERT_EQ(count, expected) << at << " " << n;
        if (n > 0 && at >= 300000) {
            EXPECT_NE(r, kOvkOk);
        }
        ASSERT_EQ(memcmp(got.data(), data.data() + (at < 300000 ? at : 0), static_cast<size_t>(count)), 0);
        EXPECT_EQ(ahead.Tell(), at + count);
    }
    EXPECT_EQ(under.lengths, 1);  // the length is asked once

    // Seeks from the end and the current position; a target before the start
    // is refused and the position kept.
    ASSERT_EQ(ahead.SeekTo(10, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(ahead.Tell(), 299990);
    ASSERT_EQ(ahead.SeekTo(-5, kOvkSeekCurrent), kOvkOk);
    EXPECT_EQ(ahead.Tell(), 299985);
    EXPECT_NE(ahead.SeekTo(-1, kOvkSeekStart), kOvkOk);
    EXPECT_NE(ahead.SeekTo(-300000, kOvkSeekCurrent), kOvkOk);
    EXPECT_EQ(ahead.Tell(), 299985);
    int count = 1;
    unsigned char byte = 0;
    EXPECT_NE(ahead.Write(&byte, &count), kOvkOk);
    EXPECT_EQ(count, 0);
    EXPECT_NE(ahead.SetLength(5), kOvkOk);
    ASSERT_EQ(ahead.SyncUnderlying(), kOvkOk);
    EXPECT_EQ(under.Tell(), 299985);
}

TEST(OvkZStorageReadAhead, SmallFieldsCostOneReadPerPiece)
{
    const std::vector<unsigned char> data = Pattern(200000);
    CountingStream under(data.data(), static_cast<int>(data.size()));
    OvkZStorageReadAhead ahead(&under);
    // Scattered small reads inside the first piece: one underlying read.
    for (int at : {0, 60000, 12, 4000, 65530, 30000}) {
        unsigned char b[6];
        ASSERT_EQ(ahead.SeekTo(at, kOvkSeekStart), kOvkOk);
        ASSERT_EQ(ahead.ReadExact(b, 6), kOvkOk);
        EXPECT_EQ(memcmp(b, data.data() + at, 6), 0);
    }
    EXPECT_EQ(ahead.GetUnderlyingReads(), 1);
    // Holding a range reads it whole, once.
    EXPECT_TRUE(ahead.Hold(100000, 70000));
    EXPECT_EQ(ahead.GetUnderlyingReads(), 2);
    EXPECT_TRUE(ahead.Hold(120000, 1000));
    EXPECT_EQ(ahead.GetUnderlyingReads(), 2);
    std::vector<unsigned char> big(70000);
    ASSERT_EQ(ahead.SeekTo(100000, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(ahead.ReadExact(big.data(), 70000), kOvkOk);
    EXPECT_EQ(memcmp(big.data(), data.data() + 100000, 70000), 0);
    EXPECT_EQ(ahead.GetUnderlyingReads(), 2);
    // Ranges outside the stream are not held.
    EXPECT_FALSE(ahead.Hold(-1, 10));
    EXPECT_FALSE(ahead.Hold(200000, 10));
    EXPECT_FALSE(ahead.Hold(10, 0));
    EXPECT_EQ(under.lengths, 1);
}

// Filters made one after another (and two at a time) pass their pieces on:
// each answers its own stream's bytes, never those of a piece read before,
// up to its own end.
TEST(OvkZStorageReadAhead, EachFilterAnswersItsOwnStream)
{
    const int kLengths[] = {100000, 10, 65536, 70000, 3, 65535, 200000, 1};
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < sizeof kLengths / sizeof kLengths[0]; ++k) {
            const int n = kLengths[k];
            const std::vector<unsigned char> a = Pattern(n, 11u + static_cast<unsigned>(k));
            const std::vector<unsigned char> b = Pattern(n + 7, 101u + static_cast<unsigned>(k));
            CountingStream underA(a.data(), n), underB(b.data(), n + 7);
            OvkZStorageReadAhead first(&underA);
            // Two filters alive at once in the second round.
            std::unique_ptr<OvkZStorageReadAhead> second(round == 1 ? new OvkZStorageReadAhead(&underB) : nullptr);
            for (int at : {0, n / 2, n - 1, n}) {
                unsigned char got[16] = {};
                int count = 16;
                ASSERT_EQ(first.SeekTo(at, kOvkSeekStart), kOvkOk);
                (void)first.Read(got, &count);
                const int expected = n - at < 16 ? n - at : 16;
                ASSERT_EQ(count, expected) << n << " at " << at;
                EXPECT_EQ(memcmp(got, a.data() + at, static_cast<size_t>(count)), 0) << n << " at " << at;
                if (second) {
                    count = 16;
                    ASSERT_EQ(second->SeekTo(at, kOvkSeekStart), kOvkOk);
                    (void)second->Read(got, &count);
                    ASSERT_EQ(count, n + 7 - at < 16 ? n + 7 - at : 16);
                    EXPECT_EQ(memcmp(got, b.data() + at, static_cast<size_t>(count)), 0) << n << " at " << at;
                }
            }
        }
    }
}

TEST(OvkZStorageReadAhead, EmptyAndMissingStreams)
{
    OvkZStorageReadAhead none(nullptr);
    unsigned char b[4];
    int count = 4;
    EXPECT_NE(none.Read(b, &count), kOvkOk);
    EXPECT_EQ(count, 0);
    EXPECT_NE(none.SyncUnderlying(), kOvkOk);
    CountingStream empty(nullptr, 0);
    OvkZStorageReadAhead ahead(&empty);
    count = 4;
    EXPECT_NE(ahead.Read(b, &count), kOvkOk);
    EXPECT_EQ(count, 0);
    count = 4;
    EXPECT_NE(ahead.Read(nullptr, &count), kOvkOk);
}

// The file stream: the file's bytes at any position, the short read at the
// end and the end itself, refused writes, and the codes of paths that name
// nothing, a folder or a stream already open.
TEST(OvkZStorageReadFile, ReadsTheFileAtAnyPosition)
{
    corvane_test::TempFolder tmp;
    const std::vector<unsigned char> data = Pattern(70000);
    const std::string path = tmp.File("head.bin");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, data.data(), data.size()));
    OvkZStorageReadFile file;
    ASSERT_EQ(file.Open(path.c_str()), kOvkOk);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetKind(), kOvkStorageReadFile);
    EXPECT_EQ(file.GetLength(), 70000);
    const struct {
        int at, count, got;
    } kReads[] = {{0, 12, 12}, {69990, 40, 10}, {35000, 5000, 5000}, {7, 1, 1}, {0, 70000, 70000}};
    for (const auto& r : kReads) {
        ASSERT_EQ(file.SeekTo(r.at, kOvkSeekStart), kOvkOk) << r.at;
        std::vector<unsigned char> got(static_cast<size_t>(r.count));
        int count = r.count;
        ASSERT_EQ(file.Read(got.data(), &count), kOvkOk) << r.at;
        ASSERT_EQ(count, r.got) << r.at;
        EXPECT_EQ(0, memcmp(got.data(), data.data() + r.at, static_cast<size_t>(r.got))) << r.at;
        EXPECT_EQ(file.Tell(), r.at + r.got);
    }
    unsigned char b[4];
    int count = 4;
    EXPECT_EQ(file.Read(b, &count), kOvkErrStreamEnd);
    EXPECT_EQ(count, 0);
    count = 4;
    EXPECT_NE(file.Write(b, &count), kOvkOk);
    EXPECT_EQ(count, 0);
    EXPECT_NE(file.SetLength(10), kOvkOk);
    EXPECT_EQ(file.Open(path.c_str()), kOvkErrFileOpen);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    count = 4;
    EXPECT_EQ(file.Read(b, &count), kOvkErrNoStream);

    // Through a read-ahead filter, as the metadata readers take it.
    ASSERT_EQ(file.Open(path.c_str()), kOvkOk);
    OvkZStorageReadAhead ahead(&file, 4096);
    std::vector<unsigned char> got(3000);
    ASSERT_EQ(ahead.SeekTo(68000, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(ahead.ReadExact(got.data(), 2000), kOvkOk);
    EXPECT_EQ(0, memcmp(got.data(), data.data() + 68000, 2000));
}

// A file being read can be renamed and deleted by others meanwhile (a user
// renaming a picture whose tags a worker reads); the open stream goes on
// reading it.
TEST(OvkZStorageReadFile, OthersMayRenameAndDeleteTheFileMeanwhile)
{
    corvane_test::TempFolder tmp;
    const std::vector<unsigned char> data = Pattern(5000);
    const std::string path = tmp.File("held.bin"), renamed = tmp.File("moved.bin");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, data.data(), data.size()));
    OvkZStorageReadFile file;
    ASSERT_EQ(file.Open(path.c_str()), kOvkOk);
    ASSERT_TRUE(MoveFileA(path.c_str(), renamed.c_str())) << GetLastError();
    std::vector<unsigned char> got(100);
    int count = 100;
    ASSERT_EQ(file.SeekTo(4000, kOvkSeekStart), kOvkOk);
    ASSERT_EQ(file.Read(got.data(), &count), kOvkOk);
    EXPECT_EQ(0, memcmp(got.data(), data.data() + 4000, 100));
    EXPECT_TRUE(DeleteFileA(renamed.c_str())) << GetLastError();
    file.Close();
    EXPECT_EQ(GetFileAttributesA(renamed.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(OvkZStorageReadFile, PathsThatCannotBeRead)
{
    corvane_test::TempFolder tmp;
    const struct {
        std::string path;
        OvkZResult code;
    } kCases[] = {
        {"", kOvkErrFileNotFound},
        {tmp.File("missing.bin"), kOvkErrFileNotFound},
        {tmp.File("none") + corvane_test::TempFolder::kSeparator + "a.bin", kOvkErrFileNotFound},
        {tmp.Path(), kOvkErrFileOpen},
    };
    for (const auto& c : kCases) {
        OvkZStorageReadFile file;
        EXPECT_EQ(file.Open(c.path.c_str()), c.code) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
    }
    OvkZStorageReadFile file;
    EXPECT_EQ(file.Open(nullptr), kOvkErrFileNotFound);
}

// The head kept of the file read last: a second stream over an unchanged
// file answers from it without a handle and opens the file only for a read
// beyond it; a file rewritten between two reads gives its new bytes, also
// when the rewrite keeps its size and sets its last-write time back, and a
// stream whose file changed after it opened answers an error for the bytes
// it has not got, never old ones.
TEST(OvkZStorageReadFile, TheHeadKeptAnswersOnlyForTheUnchangedFile)
{
    corvane_test::TempFolder tmp;
    const std::vector<unsigned char> data = Pattern(300000);
    std::vector<unsigned char> other = data;
    for (size_t i = 0; i < other.size(); i += 97)
        other[i] ^= 0x5A;
    const std::string a = tmp.File("a.bin"), b = tmp.File("b.bin");
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, data.data(), data.size()));
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, data.data(), 5000));
    // Written an hour ago, as a picture of the user's is.
    FILETIME now, past;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long hourAgo =
        ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 36000000000ull;
    past.dwLowDateTime = static_cast<DWORD>(hourAgo);
    past.dwHighDateTime = static_cast<DWORD>(hourAgo >> 32);
    auto setBack = [&past](const std::string& path) {
        HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        const bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &past);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        return ok;
    };
    ASSERT_TRUE(setBack(a));
    ASSERT_TRUE(setBack(b));
    // A file just written is not kept.
    {
        OvkZStorageReadFile fresh;
        ASSERT_TRUE(corvane_test::WriteWholeFile(tmp.File("c.bin"), data.data(), 100));
        ASSERT_EQ(fresh.Open(tmp.File("c.bin").c_str()), kOvkOk);
        std::vector<unsigned char> got(100);
        ASSERT_EQ(fresh.ReadExact(got.data(), 100), kOvkOk);
        OvkZStorageReadFile again;
        ASSERT_EQ(again.Open(tmp.File("c.bin").c_str()), kOvkOk);
        EXPECT_TRUE(again.HoldsHandle());
    }
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(b));
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(a));

    // The first reader reads the head through a read-ahead filter, as the
    // metadata readers do; the next one gets the same bytes from memory.
    auto readHead = [](const std::string& path, int at, int count, std::vector<unsigned char>* got, bool* handle) {
        OvkZStorageReadFile file;
        if (file.Open(path.c_str()) != kOvkOk)
            return false;
        OvkZStorageReadAhead ahead(&file);
        got->assign(static_cast<size_t>(count), 0);
        const bool ok = ahead.SeekTo(at, kOvkSeekStart) == kOvkOk && ahead.ReadExact(got->data(), count) == kOvkOk;
        *handle = file.HoldsHandle();
        return ok;
    };
    std::vector<unsigned char> got;
    bool handle = true;
    ASSERT_TRUE(readHead(a, 0, 100000, &got, &handle));
    EXPECT_EQ(0, memcmp(got.data(), data.data(), got.size()));
    ASSERT_TRUE(readHead(a, 1000, 60000, &got, &handle));
    EXPECT_FALSE(handle);
    EXPECT_EQ(0, memcmp(got.data(), data.data() + 1000, got.size()));
    // Beyond the kept head (256 kB): the file is opened.
    ASSERT_TRUE(readHead(a, 280000, 20000, &got, &handle));
    EXPECT_TRUE(handle);
    EXPECT_EQ(0, memcmp(got.data(), data.data() + 280000, got.size()));

    // Rewritten with the same size and its last-write time set back: read again.
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, other.data(), other.size()));
    ASSERT_TRUE(setBack(a));
    ASSERT_TRUE(readHead(a, 0, 100000, &got, &handle));
    EXPECT_TRUE(handle);
    EXPECT_EQ(0, memcmp(got.data(), other.data(), got.size()));

    // Another file's head takes the place; that file rewritten as usual.
    ASSERT_TRUE(readHead(b, 0, 5000, &got, &handle));
    EXPECT_TRUE(handle);
    ASSERT_TRUE(readHead(b, 0, 5000, &got, &handle));
    EXPECT_FALSE(handle);
    EXPECT_EQ(0, memcmp(got.data(), data.data(), 5000));
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, other.data(), 5000));
    ASSERT_TRUE(readHead(b, 0, 5000, &got, &handle));
    EXPECT_TRUE(handle);
    EXPECT_EQ(0, memcmp(got.data(), other.data(), 5000));
    EXPECT_TRUE(setBack(b));

    // A stream that opened on the kept head, its file rewritten before it
    // reads beyond it: an error, not the old bytes nor a mix.
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(b));
    OvkZStorageReadFile held;
    ASSERT_EQ(held.Open(b.c_str()), kOvkOk);
    EXPECT_FALSE(held.HoldsHandle());
    std::vector<unsigned char> longer(data.begin(), data.begin() + 6000);
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, longer.data(), longer.size()));
    got.assign(100, 0);
    int count = 100;
    EXPECT_EQ(held.Read(got.data(), &count), kOvkErrFileOpen);
    EXPECT_EQ(count, 0);
}

}  // namespace ovkz_storage_read_ahead_test
}  // namespace
