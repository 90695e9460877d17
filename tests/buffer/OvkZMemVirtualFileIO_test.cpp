/*
 * Checks the page file behind the virtual memory in two kinds, a portable one and one on the Win32
 * file calls. Most tests run the same steps on both through the base class, each in a fresh
 * temporary folder. They follow a file from creation with its full length through transfers at
 * offsets, changes of length, copying and reopening to closing and removal. Offsets and lengths
 * travel as a low and a high 32-bit word. The kinds differ in shrinking, and the exclusive hold on
 * the file is tested for the Win32 kind alone.
 */
#include "OvkZMemVirtualFileIO.h"

#include <gtest/gtest.h>
#include <memory>
#include <string.h>
#include <vector>
#include <windows.h>

#include "TestSupport.h"

namespace {
namespace ovkz_mem_virtual_file_io_test {

// Given as both words of an offset, it means the current position. The Open calls that pass it
// have no particular size to ask for.
const uint32_t kCurrent = 0xFFFFFFFFu;

struct Kind {
    const char* name;
    bool win32;
};
const Kind kKinds[] = {{"portable", false}, {"win32", true}};

// The caller owns the object and uses it through the base class, so the Win32 kind's behaviour is
// reached through virtual calls.
std::unique_ptr<OvkZMemVirtualFileIO> Make(const Kind& k)
{
    if (k.win32)
        return std::unique_ptr<OvkZMemVirtualFileIO>(new OvkYTccbFileIO);
    return std::unique_ptr<OvkZMemVirtualFileIO>(new OvkZMemVirtualFileIO);
}

// Asks the file system by path instead of the page file object, so it also works while the file is
// open or after it is closed. A failed query gives UINT64_MAX, which matches no expected size.
uint64_t SizeOnDisk(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return UINT64_MAX;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The term i >> 8 keeps the pattern from repeating every 256 bytes, as i * 7 alone would: with
// seed 1, byte 0 is 1 and byte 256 is 2. Patterns of neighbouring seeds differ in every byte.
std::vector<uint8_t> Pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return v;
}

TEST(OvkZMemVirtualFileIO, CreateOpenAndCloseReportTheirStates)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        // Declared before the file object and therefore destroyed after it, when the file is no
        // longer open.
        corvane_test::TempFolder folder;
        const std::string path = folder.File("s.vm0");
        auto file = Make(k);
        // Closing a file that is not open has a result code of its own, apart from the one the
        // other calls give.
        EXPECT_EQ(file->Close(), kOvkErrVmFileNotOpenClose);
        uint8_t byte = 0;
        EXPECT_EQ(file->Read(&byte, 1, 0, 0), kOvkErrVmFileNotOpen);
        EXPECT_EQ(file->Write(&byte, 1, 0, 0), kOvkErrVmFileNotOpen);
        EXPECT_EQ(file->Flush(), kOvkErrVmFileNotOpen);
        EXPECT_EQ(file->SetLength(4096, 0), kOvkErrVmFileNotOpen);
        EXPECT_EQ(file->CopyTo(folder.File("c").c_str()), kOvkErrVmFileNotOpen);
        EXPECT_EQ(file->Open(folder.File("missing").c_str(), kCurrent, kCurrent), kOvkErrVmFileMissing);

        ASSERT_EQ(file->Create(path.c_str(), 3 * 4096, 0), kOvkOk);
        // The full length is on disk right after Create, before any block is written.
        EXPECT_EQ(SizeOnDisk(path), 3u * 4096);
        EXPECT_EQ(file->GetSize(), 3u * 4096);
        EXPECT_STREQ(file->GetPath(), path.c_str());
        // The path exists as well, but the object's own open state is reported first.
        EXPECT_EQ(file->Create(path.c_str(), 4096, 0), kOvkErrVmFileOpen);
        EXPECT_EQ(file->Open(path.c_str(), kCurrent, kCurrent), kOvkErrVmFileOpen);

        auto other = Make(k);
        EXPECT_EQ(other->Create(path.c_str(), 4096, 0), kOvkErrVmFileExists);
        EXPECT_EQ(file->Close(), kOvkOk);
        // A size that does not match the file is refused and leaves the object closed, or the next
        // Open could not succeed.
        EXPECT_EQ(other->Open(path.c_str(), 4096, 0), kOvkErrVmFileSize);
        EXPECT_EQ(other->Open(path.c_str(), 3 * 4096, 0), kOvkOk);
        EXPECT_EQ(other->Close(), kOvkOk);
        EXPECT_EQ(other->Remove(path.c_str()), kOvkOk);
        EXPECT_EQ(other->Remove(path.c_str()), kOvkErrVmFileDelete);

        // Longer than the 255 characters that Windows file systems allow for one name.
        const std::string tooLong(600, 'a');
        EXPECT_EQ(file->Create(tooLong.c_str(), 0, 0), kOvkErrVmFileCreate);
    }
}

TEST(OvkZMemVirtualFileIO, ReadsAndWritesWholeBlocksAtOffsets)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        corvane_test::TempFolder folder;
        auto file = Make(k);
        ASSERT_EQ(file->Create(folder.File("s.vm0").c_str(), 4 * 4096, 0), kOvkOk);
        const auto a = Pattern(4096, 1), b = Pattern(4096, 2);
        // Leaves the position at the end of block 2, which is where the next write, without an
        // offset, begins.
        ASSERT_EQ(file->Write(a.data(), 4096, 2 * 4096, 0), kOvkOk);
        ASSERT_EQ(file->Write(b.data(), 4096, kCurrent, kCurrent), kOvkOk);  // block 3
        std::vector<uint8_t> got(4096);
        ASSERT_EQ(file->Read(got.data(), 4096, 3 * 4096, 0), kOvkOk);
        EXPECT_EQ(got, b);
        ASSERT_EQ(file->Read(got.data(), 4096, 2 * 4096, 0), kOvkOk);
        EXPECT_EQ(got, a);
        // The current position follows the last transfer.
        ASSERT_EQ(file->Read(got.data(), 4096, kCurrent, kCurrent), kOvkOk);
        EXPECT_EQ(got, b);
        ASSERT_EQ(file->Read(got.data(), 4096, 0, 0), kOvkOk);
        EXPECT_EQ(got, std::vector<uint8_t>(4096, 0));  // length set by zeros
        // Reading past the end is short.
        EXPECT_EQ(file->Read(got.data(), 4096, 4 * 4096 - 100, 0), kOvkErrVmRead);
        EXPECT_EQ(file->Flush(), kOvkOk);
    }
}

TEST(OvkZMemVirtualFileIO, OffsetsBeyondFourGiBUseTheHighWord)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        corvane_test::TempFolder folder;
        auto file = Make(k);
        // One block long at first. The later write with high word 1 goes to 4,294,967,296 + 4,096
        // = 4,294,971,392, far past this end, and has to extend the file.
        ASSERT_EQ(file->Create(folder.File("s.vm0").c_str(), 4096, 0), kOvkOk);
        const auto a = Pattern(4096, 9), b = Pattern(4096, 10);
        ASSERT_EQ(file->Write(a.data(), 4096, 0, 0), kOvkOk);
        // Block 1,048,577 lies at 4 GiB + 4 KiB (a sparse file).
        ASSERT_EQ(file->Write(b.data(), 4096, 4096, 1), kOvkOk);
        std::vector<uint8_t> got(4096);
        ASSERT_EQ(file->Read(got.data(), 4096, 0, 0), kOvkOk);
        EXPECT_EQ(got, a);
        ASSERT_EQ(file->Read(got.data(), 4096, 4096, 1), kOvkOk);
        EXPECT_EQ(got, b);
        EXPECT_EQ(file->Close(), kOvkOk);
    }
}

TEST(OvkZMemVirtualFileIO, OnlyTheWin32PageFileShrinks)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        corvane_test::TempFolder folder;
        const std::string path = folder.File("s.vm0");
        auto file = Make(k);
        ASSERT_EQ(file->Create(path.c_str(), 4096, 0), kOvkOk);
        EXPECT_EQ(file->SetLength(4096, 0), kOvkOk);  // unchanged
        ASSERT_EQ(file->SetLength(5 * 4096, 0), kOvkOk);
        EXPECT_EQ(file->GetSize(), 5u * 4096);
        // From 5 blocks down to 2. The portable kind refuses, and its recorded size has to stay at
        // 5 blocks.
        const OvkZResult shrink = file->SetLength(2 * 4096, 0);
        if (k.win32) {
            EXPECT_EQ(shrink, kOvkOk);
            EXPECT_EQ(file->GetSize(), 2u * 4096);
        } else {
            EXPECT_EQ(shrink, kOvkErrVmSetLength);
            EXPECT_EQ(file->GetSize(), 5u * 4096);
        }
        EXPECT_EQ(file->Close(), kOvkOk);
        // Checked after closing, to compare the file itself with the size the object reported.
        EXPECT_EQ(SizeOnDisk(path), k.win32 ? 2u * 4096 : 5u * 4096);
    }
}

TEST(OvkZMemVirtualFileIO, CopyToAndReopenKeepTheBytes)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        corvane_test::TempFolder folder;
        auto file = Make(k);
        // An odd length: the last copy piece is short.
        const uint32_t length = 5 * 16384 + 123;
        ASSERT_EQ(file->Create(folder.File("s.vm0").c_str(), length, 0), kOvkOk);
        const auto bytes = Pattern(length, 3);
        ASSERT_EQ(file->Write(bytes.data(), length, 0, 0), kOvkOk);
        const std::string copy = folder.File("copy.vm0");
        ASSERT_TRUE(corvane_test::WriteWholeFile(copy, "old", 3));  // replaced
        // The source is still open here, and the longer copy has to replace the 3 bytes already
        // under that name.
        ASSERT_EQ(file->CopyTo(copy.c_str()), kOvkOk);
        std::vector<uint8_t> got;
        ASSERT_TRUE(corvane_test::ReadWholeFile(copy, &got));
        EXPECT_EQ(got, bytes);

        ASSERT_EQ(file->Reopen(), kOvkOk);
        // The size has to be known again after the file was closed and opened.
        EXPECT_EQ(file->GetSize(), length);
        std::vector<uint8_t> back(length);
        ASSERT_EQ(file->Read(back.data(), length, 0, 0), kOvkOk);
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(file->Close(), kOvkOk);
        // Reopening a closed file opens it and reports the failed close.
        EXPECT_EQ(file->Reopen(), kOvkErrVmFileNotOpenClose);
        // A failure code from Reopen therefore does not mean that the file is closed; the caller
        // has to ask IsOpen.
        EXPECT_TRUE(file->IsOpen());
    }
}

TEST(OvkYTccbFileIO, HoldsItsFileExclusively)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("s.vm0");
    OvkYTccbFileIO file;
    ASSERT_EQ(file.Create(path.c_str(), 4096, 0), kOvkOk);
    // This open allows others to read and write, so its failure comes from the sharing that the
    // page file denies.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    // Reached when the expectation above fails; an open handle would otherwise keep hold of the
    // file.
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    OvkYTccbFileIO second;
    // The file exists, so the answer is the code for a failed open and not the one for a missing
    // file.
    EXPECT_EQ(second.Open(path.c_str(), kCurrent, kCurrent), kOvkErrVmFileCreate);
}

}  // namespace ovkz_mem_virtual_file_io_test
}  // namespace
