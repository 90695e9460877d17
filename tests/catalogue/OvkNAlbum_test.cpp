// Album files: the documented example, the reader's edge cases, the write
// lock within and across processes, saves that fail at each step (the album
// stays whole), lying lengths and damaged files.
#include "OvkNAlbum.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CatalogueTestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkn_album_test {

const char kChildFolder[] = "CORVANE_ALBUM_FOLDER";
const char kChildEvent[] = "CORVANE_ALBUM_EVENT";

std::string Env(const char* name)
{
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

// What a plain reader shares: reading and writing, not deletion.
const DWORD kPlainReader = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The album's text, read as other programs may while it is locked (sharing
// as given), or "(unreadable)".
std::string SharedText(const std::string& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "(unreadable)";
    char buffer[4096];
    DWORD got = 0;
    ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(h);
    return std::string(buffer, got);
}

class AlbumTest : public ::testing::Test {
protected:
    std::string Path() const { return folder.File("$album.ovk"); }
    void WriteAlbum(const std::string& text)
    {
        ASSERT_TRUE(corvane_test::WriteWholeFile(Path(), text.data(), text.size()));
    }
    corvane_test::TempFolder folder;
};

TEST_F(AlbumTest, TheDocumentedExample)
{
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    EXPECT_TRUE(GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_HIDDEN);  // made empty and hidden
    EXPECT_EQ(ReadText(Path()), "");
    ASSERT_EQ(a.SetString("P1010001.JPG", "DEGREE", "90"), 0);
    ASSERT_EQ(a.SetString("P1010001.JPG", "COMMENT", "Birthday"), 0);
    ASSERT_EQ(a.SetInt("P1010002.JPG", "DEGREE", 270), 0);
    ASSERT_EQ(a.Unlock(), 0);
    EXPECT_EQ(ReadText(Path()), "[p1010001.jpg]\r\nCOMMENT=Birthday\r\nDEGREE=90\r\n[p1010002.jpg]\r\nDEGREE=270\r\n");
    EXPECT_TRUE(GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(a.SetString("x", "y", "z"), 3);  // no lock: no change
    EXPECT_EQ(a.Close(), 0);

    OvkNAlbumAccess b(folder.Path().c_str());
    EXPECT_EQ(b.GetString("p1010001.JPG", "comment", ""), CString("Birthday"));
    EXPECT_EQ(b.GetInt("P1010002.JPG", "DEGREE", -1), 270);
    EXPECT_EQ(b.GetSectionCount(), 2);
    EXPECT_STREQ(b.GetSectionName(1), "p1010002.jpg");
    EXPECT_EQ(b.GetSectionName(2), nullptr);
}

TEST_F(AlbumTest, ReaderEdgeCases)
{
    WriteAlbum("junk before\r\n[first]\r\nA=1\r\n[IMG_0001.JPG]\n  DEGREE = 90\r\nT=90 \rH=5A\r\nnoequals\r\n"
               "=x\r\n[stamp]\r\n*TIMESTAMP=1\r\n[both]\r\n*TIMESTAMP=2\r\nCOMMENT=c\r\n[img_0001.jpg]\r\nB=2");
    OvkNAlbumAccess a(folder.Path().c_str());
    EXPECT_EQ(a.GetString("Img_0001.Jpg", "DEGREE", ""), CString(" 90"));
    EXPECT_EQ(a.GetInt("IMG_0001.JPG", "DEGREE", -1), 90);
    EXPECT_EQ(a.GetInt("IMG_0001.JPG", "T", -1), 0);
    EXPECT_EQ(a.GetInt("IMG_0001.JPG", "H", -1), 90);
    EXPECT_EQ(a.GetString("IMG_0001.JPG", "B", ""), CString("2"));  // the same section reused
    EXPECT_EQ(a.GetSectionCount(), 4);

    // Setting a value equal to the stored one changes nothing: no write.
    const std::string before = ReadText(Path());
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(a.SetString("first", "A", "1"), 0);
    ASSERT_EQ(a.Unlock(), 0);
    EXPECT_EQ(ReadText(Path()), before);

    // A real change writes: the lone time stamp section goes, the header
    // keeps its first place and is written lower-cased.
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(a.SetString("first", "A", "2"), 0);
    ASSERT_EQ(a.Unlock(), 0);
    EXPECT_EQ(ReadText(Path()), "[first]\r\nA=2\r\n[img_0001.jpg]\r\nB=2\r\nDEGREE= 90\r\nH=5A\r\nT=90 \r\n"
                                "[both]\r\n*TIMESTAMP=2\r\nCOMMENT=c\r\n");

    // Removing a key, a section, everything.
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(a.SetString("first", "A", nullptr), 0);
    ASSERT_EQ(a.SetString("BOTH", nullptr, nullptr), 0);
    ASSERT_EQ(a.Unlock(), 0);
    EXPECT_EQ(a.GetSectionCount(), 2);
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(a.SetString(nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(a.Unlock(), 0);
    EXPECT_EQ(ReadText(Path()), "");
}

TEST_F(AlbumTest, OpeningPaths)
{
    OvkNAlbumAccess a;
    EXPECT_EQ(a.Open((folder.Path() + "\\").c_str()), 0);
    corvane_test::WriteWholeFile(folder.File("f.jpg"), "x", 1);
    EXPECT_EQ(a.Open(folder.File("f.jpg").c_str()), 2);
    EXPECT_EQ(a.Open(folder.File("none").c_str()), 2);
    EXPECT_EQ(a.Lock(), 1);
    EXPECT_EQ(a.Save(), 1);
    EXPECT_EQ(a.Open("C:"), 0);  // a fixed drive's root
    EXPECT_EQ(a.Close(), 0);
}

TEST_F(AlbumTest, ASecondAccessorIsKeptOut)
{
    OvkNAlbumAccess a(folder.Path().c_str()), b(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    EXPECT_EQ(b.Lock(), 3);
    EXPECT_EQ(b.Reload(), 5);
    EXPECT_EQ(b.SetString("s", "k", "v"), 3);
    EXPECT_EQ(b.Save(), 3);
    EXPECT_EQ(b.BeginEnum(true), 0);
    ASSERT_EQ(a.Unlock(), 0);
    EXPECT_EQ(b.Lock(), 0);
    EXPECT_EQ(b.Unlock(), 0);
}

// The child: holds the album's lock until told to let go.
TEST_F(AlbumTest, ChildHoldingTheLock)
{
    const std::string where = Env(kChildFolder), eventName = Env(kChildEvent);
    if (where.empty())
        GTEST_SKIP() << "runs as the child of AnotherProcessIsKeptOut";
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, eventName.c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (eventName + "r").c_str());
    OvkNAlbumAccess a(where.c_str());
    if (a.Lock() == 0)
        (void)a.SetString("child", "K", "V");
    SetEvent(ready);
    WaitForSingleObject(release, 30000);
    (void)a.Unlock();
}

TEST_F(AlbumTest, AnotherProcessIsKeptOut)
{
    const std::string name = "CorvaneAlbum" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (name + "r").c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    SetEnvironmentVariableA(kChildFolder, folder.Path().c_str());
    SetEnvironmentVariableA(kChildEvent, name.c_str());
    std::string command = std::string("\"") + self + "\" --gtest_filter=AlbumTest.ChildHoldingTheLock";
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableA(kChildFolder, nullptr);
    SetEnvironmentVariableA(kChildEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
    {
        OvkNAlbumAccess a(folder.Path().c_str());
        EXPECT_EQ(a.Lock(), 3);
        EXPECT_EQ(a.Reload(), 0);  // reading is allowed
    }
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    CloseHandle(release);
    OvkNAlbumAccess a(folder.Path().c_str());
    EXPECT_EQ(a.GetString("child", "K", ""), CString("V"));
    EXPECT_EQ(a.Lock(), 0);  // the next open gets the lock
}

TEST_F(AlbumTest, AFailedSaveLeavesTheAlbumWhole)
{
    WriteAlbum("[a]\r\nK=1\r\n");
    for (int step = 1;; ++step) {
        CountingFault::Arm(step);
        OvkNAlbumData::SetFaultHook(CountingFault::Hook);
        OvkNAlbumAccess a(folder.Path().c_str());
        ASSERT_EQ(a.Lock(), 0);
        ASSERT_EQ(a.SetString("a", "K", "2"), 0);
        const int r = a.Save();
        OvkNAlbumData::SetFaultHook(nullptr);
        if (CountingFault::failed.empty()) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(SharedText(Path()), "[a]\r\nK=2\r\n");
            EXPECT_GE(step, 4);
            break;
        }
        EXPECT_EQ(r, 4) << CountingFault::failed;
        EXPECT_EQ(SharedText(Path()), "[a]\r\nK=1\r\n") << CountingFault::failed;
        EXPECT_FALSE(corvane_test::PathExists(Path() + ".tmp")) << CountingFault::failed;
        // The lock is still held: nobody else may write meanwhile.
        OvkNAlbumAccess other(folder.Path().c_str());
        EXPECT_EQ(other.Lock(), 3);
        (void)a.CloseDiscard();
    }
    // While a save holds the lock, another process's writer is kept out even
    // after the replace: the album stays opened with writers denied.
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(a.SetString("a", "K", "3"), 0);
    ASSERT_EQ(a.Save(), 0);
    HANDLE h = CreateFileA(Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    EXPECT_EQ(a.Unlock(), 0);
}

TEST_F(AlbumTest, PlainReadersGetInWhileTheLockIsHeld)
{
    WriteAlbum("[a]\r\nK=1\r\n");
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    EXPECT_EQ(SharedText(Path(), kPlainReader), "[a]\r\nK=1\r\n");
    // Also once a save has put the new album in place under the lock.
    ASSERT_EQ(a.SetString("a", "K", "2"), 0);
    ASSERT_EQ(a.Save(), 0);
    EXPECT_EQ(SharedText(Path(), kPlainReader), "[a]\r\nK=2\r\n");
    // Writers stay out.
    HANDLE w = CreateFileA(Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE);
    if (w != INVALID_HANDLE_VALUE)
        CloseHandle(w);
    // A save while such a reader holds the album open cannot replace it:
    // it answers 4 and the album stays as it was, the change kept for the
    // next save.
    HANDLE r = CreateFileA(Path().c_str(), GENERIC_READ, kPlainReader, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    ASSERT_EQ(a.SetString("a", "K", "3"), 0);
    EXPECT_EQ(a.Save(), 4);
    CloseHandle(r);
    EXPECT_EQ(SharedText(Path()), "[a]\r\nK=2\r\n");
    EXPECT_TRUE(a.IsLocked());
    EXPECT_EQ(a.Unlock(), 0);
    EXPECT_EQ(SharedText(Path()), "[a]\r\nK=3\r\n");
}

// The bytes of a literal, zero bytes inside included.
template <size_t N> std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// One zero byte in an album: the rest is read, and no save writes over it.
TEST_F(AlbumTest, AZeroByteNeverCostsTheAlbum)
{
    struct Case {
        const char* what;
        std::string text;
        int p1Degree;  // -1: not readable
        const char* p1Comment;
        int sections;
    };
    const std::string tail = "[p2.jpg]\r\nDEGREE=270\r\n";
    const Case kCases[] = {
        {"in the first key", Bytes("[p1.jpg]\r\nDE\0GREE=90\r\nCOMMENT=a\r\n") + tail, -1, "a", 2},
        {"in a value", Bytes("[p1.jpg]\r\nDEGREE=9\0\r\nCOMMENT=a\r\n") + tail, -1, "a", 2},
        {"in the last item", Bytes("[p1.jpg]\r\nDEGREE=90\r\nCOMMENT=a\0") + "\r\n" + tail, 90, "", 2},
        {"in a section line", Bytes("[p1\0.jpg]\r\nDEGREE=90\r\nCOMMENT=a\r\n") + tail, -1, "", 1},
        {"first in the file", Bytes("\0[p1.jpg]\r\nDEGREE=90\r\n") + tail, -1, "", 1},
        {"at the end", std::string("[p1.jpg]\r\nDEGREE=90\r\nCOMMENT=a\r\n") + tail + std::string(1, '\0'), 90, "a", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(corvane_test::WriteWholeFile(Path(), c.text.data(), c.text.size()));
        OvkNAlbumAccess a(folder.Path().c_str());
        EXPECT_EQ(a.GetSectionCount(), c.sections);
        EXPECT_EQ(a.GetInt("p1.jpg", "DEGREE", -1), c.p1Degree);
        EXPECT_EQ(a.GetString("p1.jpg", "COMMENT", ""), CString(c.p1Comment));
        EXPECT_EQ(a.GetInt("P2.JPG", "DEGREE", -1), 270);
        // Saving refuses; the album's bytes stay as they are.
        ASSERT_EQ(a.Lock(), 0);
        EXPECT_EQ(a.GetInt("P2.JPG", "DEGREE", -1), 270);
        ASSERT_EQ(a.SetInt("p3.jpg", "DEGREE", 90), 0);
        EXPECT_EQ(a.Save(), 4);
        ASSERT_EQ(a.SetString(nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(a.Unlock(), 4);
        EXPECT_EQ(a.Close(), 0);
        std::vector<uint8_t> now;
        ASSERT_TRUE(corvane_test::ReadWholeFile(Path(), &now));
        EXPECT_EQ(std::string(now.begin(), now.end()), c.text);
        EXPECT_FALSE(corvane_test::PathExists(Path() + ".tmp"));
    }
    // Once the damage is gone the album is written again.
    WriteAlbum("[p1.jpg]\r\nDEGREE=90\r\n");
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(a.SetInt("p1.jpg", "DEGREE", 180), 0);
    EXPECT_EQ(a.Unlock(), 0);
    EXPECT_EQ(ReadText(Path()), "[p1.jpg]\r\nDEGREE=180\r\n");
}

TEST_F(AlbumTest, DamagedAlbumsAreReadSafely)
{
    const std::string good = "[a]\r\nK=1\r\nL=2\r\n[b]\r\nM=x\r\n";
    const std::vector<uint8_t> bytes(good.begin(), good.end());
    for (const auto& bad : corvane_test::MakeMutationCorpus(bytes, 16, 48, 20261213u)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(Path(), bad));
        OvkNAlbumAccess a(folder.Path().c_str());
        for (int i = 0; i < a.GetSectionCount(); ++i)
            (void)a.GetString(a.GetSectionName(i), "K", "");
        ASSERT_TRUE(a.BeginEnum(true));
        int n = 0;
        while (a.NextSection() != nullptr)
            ++n;
        EXPECT_LE(n, a.GetSectionCount());
        EXPECT_FALSE(a.IsLocked());
        std::vector<uint8_t> now;
        corvane_test::ReadWholeFile(Path(), &now);
        EXPECT_TRUE(now == bad);  // an enumeration that changed nothing writes nothing
    }
    // Enumeration without include-all passes over special names.
    WriteAlbum("[.hidden]\r\nK=1\r\n[a*b]\r\nK=1\r\n[plain]\r\nK=1\r\n");
    OvkNAlbumAccess a(folder.Path().c_str());
    ASSERT_TRUE(a.BeginEnum(false));
    EXPECT_STREQ(a.NextSection(), "plain");
    EXPECT_EQ(a.NextSection(), nullptr);
    EXPECT_EQ(a.EndEnum(), 0);
}

}  // namespace ovkn_album_test
}  // namespace
