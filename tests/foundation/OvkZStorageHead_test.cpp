// The head of the file read last, kept once per process for the header
// parsers' file stream: no other process of the session can open it (it
// has no name in the session's namespace), and its lock, held by a thread
// that does not let go, never stops a reader, which then reads its file.
#include "../../OvkBasicLibs/foundation/OvkZStorageHead.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "OvkZStorageReadAhead.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace ovkz_storage_head_test {

const char kHeadChild[] = "CORVANE_HEAD_CHILD";

std::vector<unsigned char> HeadPattern(int n)
{
    std::vector<unsigned char> b(static_cast<size_t>(n));
    unsigned int s = 11;
    for (auto& c : b) {
        s = s * 1103515245u + 12345u;
        c = static_cast<unsigned char>(s >> 16);
    }
    return b;
}

// Writes the file with its times an hour back, as a picture of the user's
// is, and waits until the process keeps its head.
bool KeptFile(const std::string& path, const std::vector<unsigned char>& data)
{
    if (!corvane_test::WriteWholeFile(path, data.data(), data.size()))
        return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long hourAgo =
        ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 36000000000ull;
    FILETIME past;
    past.dwLowDateTime = static_cast<DWORD>(hourAgo);
    past.dwHighDateTime = static_cast<DWORD>(hourAgo >> 32);
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    const bool set = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &past);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return set && corvane_test::WaitUntilHeadKept(path);
}

typedef LONG(NTAPI* OpenDirectoryCall)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
typedef LONG(NTAPI* QueryDirectoryCall)(HANDLE, void*, ULONG, BOOLEAN, BOOLEAN, ULONG*, ULONG*);
struct DirectoryEntry {
    UNICODE_STRING name;
    UNICODE_STRING type;
};

// The names of the sections in this session's namespace of named objects
// (what "Local\" names), listed through ntdll; false when it cannot be read.
bool SessionSections(std::vector<std::string>* names)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto open = reinterpret_cast<OpenDirectoryCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenDirectoryObject")));
    const auto query = reinterpret_cast<QueryDirectoryCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryObject")));
    DWORD session = 0;
    if (open == nullptr || query == nullptr || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return false;
    wchar_t path[64];
    swprintf(path, 64, L"\\Sessions\\%lu\\BaseNamedObjects", static_cast<unsigned long>(session));
    UNICODE_STRING name;
    name.Buffer = path;
    name.Length = static_cast<USHORT>(wcslen(path) * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &name;
    HANDLE directory = nullptr;
    if (open(&directory, 0x0001 | 0x0002, &attributes) < 0)  // query and traverse
        return false;
    std::vector<unsigned char> buffer(4096);
    ULONG context = 0, returned = 0;
    for (BOOLEAN restart = TRUE;
         query(directory, buffer.data(), static_cast<ULONG>(buffer.size()), TRUE, restart, &context, &returned) >= 0;
         restart = FALSE) {
        const DirectoryEntry* e = reinterpret_cast<const DirectoryEntry*>(buffer.data());
        const std::wstring type(e->type.Buffer, e->type.Length / sizeof(wchar_t));
        if (type == L"Section")
            names->push_back(std::string(e->name.Buffer, e->name.Buffer + e->name.Length / sizeof(wchar_t)));
    }
    CloseHandle(directory);
    return true;
}

// Reads count bytes at position of the file through the header parsers'
// stream; *handle says whether it opened the file.
bool ReadThroughHead(const std::string& path, int position, int count, std::vector<unsigned char>* got, bool* handle)
{
    OvkZStorageReadFile file;
    if (file.Open(path.c_str()) != kOvkOk)
        return false;
    OvkZStorageReadAhead ahead(&file);
    got->assign(static_cast<size_t>(count), 0);
    const bool ok = ahead.SeekTo(position, kOvkSeekStart) == kOvkOk && ahead.ReadExact(got->data(), count) == kOvkOk;
    *handle = file.HoldsHandle();
    return ok;
}

struct HeldReader {
    std::string path;
    std::vector<unsigned char> got;
    bool handle = false;
    bool ok = false;
};

DWORD WINAPI ReadWhileHeld(void* parameter)
{
    HeldReader* r = static_cast<HeldReader*>(parameter);
    r->ok = ReadThroughHead(r->path, 100, 5000, &r->got, &r->handle);
    return 0;
}

}  // namespace ovkz_storage_head_test
}  // namespace

// The other half of NoOtherProcessCanOpenIt: a process of the same session
// that opens for writing every section whose name carries the parent's
// process id, as one that knew how such names are made would, and writes
// how many it got into the file it is given.
TEST(OvkZStorageHeadChild, DISABLED_OpensTheParentsSections)
{
    using namespace ovkz_storage_head_test;
    char value[MAX_PATH + 32] = {};
    ASSERT_GT(GetEnvironmentVariableA(kHeadChild, value, sizeof value), 0u);
    char* bar = strchr(value, '|');
    ASSERT_NE(bar, nullptr);
    *bar = 0;
    const std::string parent = value, result = bar + 1;
    std::vector<std::string> sections;
    int opened = -1;
    if (SessionSections(&sections)) {
        opened = 0;
        for (const std::string& name : sections) {
            if (name.find(parent) == std::string::npos)
                continue;
            HANDLE section = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, ("Local\\" + name).c_str());
            if (section != nullptr) {
                ++opened;
                CloseHandle(section);
            }
        }
    }
    const std::string text = std::to_string(opened);
    ASSERT_TRUE(corvane_test::WriteWholeFile(result, text.data(), text.size()));
}

TEST(OvkZStorageHead, NoOtherProcessCanOpenIt)
{
    using namespace ovkz_storage_head_test;
    corvane_test::TempFolder folder;
    const std::vector<unsigned char> data = HeadPattern(40000);
    const std::string path = folder.File("kept.bin");
    ASSERT_TRUE(KeptFile(path, data));

    // Nothing in the session's namespace carries the head.
    std::vector<std::string> sections;
    ASSERT_TRUE(SessionSections(&sections));
    for (const std::string& name : sections)
        EXPECT_EQ(name.find("OvkZStorageHead"), std::string::npos) << name;

    // Nor can another process of the session open a section of ours.
    const std::string result = folder.File("opened.txt");
    const std::string value = std::to_string(GetCurrentProcessId()) + "|" + result;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(
        corvane_test::StartChildTest("OvkZStorageHeadChild.*", {std::string(kHeadChild) + "=" + value}, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::vector<uint8_t> answer;
    ASSERT_TRUE(corvane_test::ReadWholeFile(result, &answer));
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "0");

    // The head still answers for the file (once a reader has read as far).
    std::vector<unsigned char> got;
    bool handle = true;
    ASSERT_TRUE(ReadThroughHead(path, 0, 30000, &got, &handle));
    ASSERT_TRUE(ReadThroughHead(path, 0, 30000, &got, &handle));
    EXPECT_FALSE(handle);
    EXPECT_EQ(0, memcmp(got.data(), data.data(), got.size()));
}

// A thread that took the head's lock and stalls: a reader of the kept file
// does without the head, reads its file and answers its bytes; once the
// lock is free the head answers again.
TEST(OvkZStorageHead, AHeldLockCannotStopAReader)
{
    using namespace ovkz_storage_head_test;
    corvane_test::TempFolder folder;
    const std::vector<unsigned char> data = HeadPattern(40000);
    HeldReader reader;
    reader.path = folder.File("held.bin");
    ASSERT_TRUE(KeptFile(reader.path, data));

    OvkZStorageHead::HoldLockForTest(true);
    HANDLE thread = CreateThread(nullptr, 0, &ReadWhileHeld, &reader, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD waited = WaitForSingleObject(thread, 20000);
    // Let go in any case, so that a reader still spinning ends.
    OvkZStorageHead::HoldLockForTest(false);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the reader waited for the held lock";
    ASSERT_TRUE(reader.ok);
    EXPECT_TRUE(reader.handle);
    EXPECT_EQ(0, memcmp(reader.got.data(), data.data() + 100, reader.got.size()));

    std::vector<unsigned char> got;
    bool handle = true;
    ASSERT_TRUE(ReadThroughHead(reader.path, 100, 5000, &got, &handle));
    EXPECT_EQ(0, memcmp(got.data(), data.data() + 100, got.size()));
    ASSERT_TRUE(ReadThroughHead(reader.path, 0, 30000, &got, &handle));
    ASSERT_TRUE(ReadThroughHead(reader.path, 0, 30000, &got, &handle));
    EXPECT_FALSE(handle);
}
