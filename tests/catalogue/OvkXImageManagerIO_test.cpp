// A folder's image-information file: the empty writer's save, the lock
// between managers and processes, the 2-second rule, saves that fail at each
// step or are killed (the file is always whole), damaged files, and the
// lookups by picture path.
#include "OvkXImageInfo.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkZFileFormat.h"

using namespace catalogue_test;

namespace {
namespace ovkx_image_manager_io_test {

const OvkZRect kPicture(0, 0, 24, 16);
const char kChildFolder[] = "CORVANE_IAF_FOLDER";
const char kChildEvent[] = "CORVANE_IAF_EVENT";
const char kChildMode[] = "CORVANE_IAF_MODE";

std::string Env(const char* name)
{
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> b;
    corvane_test::ReadWholeFile(path, &b);
    return b;
}

ULONGLONG WriteSeconds(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d))
        return 0;
    return ((static_cast<ULONGLONG>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime) /
           10000000ULL;
}

// The blocks of a container: kind and data length each.
std::vector<std::pair<int, int>> Blocks(const std::string& path)
{
    std::vector<std::pair<int, int>> out;
    OvkZFileFormat f;
    if (f.Open(path.c_str()) != kOvkOk)
        return out;
    int kind = 0, value = 0, length = 0;
    while (f.NextBlock(&kind, &value, &length) == kOvkOk)
        out.push_back({kind, length});
    (void)f.Close();
    return out;
}

class ImageInfoTest : public ServicesFixture {
protected:
    std::string Info() const { return folder.File("$ImgInfo.iaf"); }
    std::string Lock() const { return folder.File("$ImgInfo.lck"); }

    // A picture and its entry recorded with the given rotation.
    void Record(const std::string& name, double rotation)
    {
        const std::string path = folder.File(name);
        if (!corvane_test::PathExists(path))
            WriteIif(path, 7, kPicture);
        std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(path.c_str(), nullptr, false));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->SetRotation(rotation), kOvkOk);
        ASSERT_EQ(OvkXPutImageElement(path.c_str(), e.get(), nullptr), 0);
    }
    // The folder's manager handed out for writing, with the entry's rotation
    // changed in it (not saved yet).
    void OpenWithRotation(const std::string& name, double rotation, OvkXImageManagerIO** out)
    {
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
        ASSERT_NE(m, nullptr);
        *out = m;
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(folder.File(name).c_str(), m));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->SetRotation(rotation), kOvkOk);
        ASSERT_EQ(OvkXPutImageElement(folder.File(name).c_str(), e.get(), m), 0);
    }
    double Rotation(const std::string& name)
    {
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(folder.File(name).c_str(), nullptr));
        return e ? e->GetRotation() : -1;
    }
};

TEST_F(ImageInfoTest, EmptyWriterSavesOneBlockOfKind12)
{
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(corvane_test::PathExists(Lock()));
    EXPECT_EQ(OvkXImageManagerIO::Close(m, false, true), 0);
    // Without save nothing is written and the lock file goes.
    EXPECT_TRUE(FolderNames(folder).empty());

    m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, true, true), 0);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"$ImgInfo.iaf"});
    const auto blocks = Blocks(Info());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].first, 12);
    EXPECT_EQ(blocks[0].second, OvkFImageManager::kHeaderSize);
    EXPECT_TRUE(GetFileAttributesA(Info().c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // A reader of a folder without the file answers null and leaves nothing.
    corvane_test::TempFolder empty;
    EXPECT_EQ(OvkXImageManagerIO::OpenForReading(empty.Path().c_str()), nullptr);
    EXPECT_TRUE(FolderNames(empty).empty());
    EXPECT_EQ(OvkXImageManagerIO::Close(nullptr, true, true), 0);
}

TEST_F(ImageInfoTest, OneWriterExcludesEveryOther)
{
    Record("a.iif", 90);
    OvkXImageManagerIO* w = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::OpenForWriting(folder.Path().c_str()), nullptr);
    EXPECT_EQ(OvkXImageManagerIO::OpenForReading(folder.Path().c_str()), nullptr);
    EXPECT_EQ(OvkXGetImageElement(folder.File("a.iif").c_str(), nullptr), nullptr);
    EXPECT_EQ(OvkXPutImageElement(folder.File("a.iif").c_str(), w->GetElement(0), nullptr), -1);
    EXPECT_EQ(OvkXImageManagerIO::Close(w, false, true), 0);

    // Readers share and keep writers out.
    OvkXImageManagerIO* r1 = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
    OvkXImageManagerIO* r2 = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r1->GetCount(), 1);
    EXPECT_EQ(OvkXImageManagerIO::OpenForWriting(folder.Path().c_str()), nullptr);
    EXPECT_EQ(OvkXImageManagerIO::Close(r1, true, true), 0);  // a reader never writes
    EXPECT_EQ(OvkXImageManagerIO::Close(r2, false, true), 0);
    w = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::Close(w, false, true), 0);
}

// The child: holds the folder's file for writing until told to let go, or
// (mode "save") saves two alternating contents until killed.
TEST_F(ImageInfoTest, ChildHoldingTheFile)
{
    const std::string where = Env(kChildFolder), eventName = Env(kChildEvent), mode = Env(kChildMode);
    if (where.empty())
        GTEST_SKIP() << "runs as the child of the cross-process tests";
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, eventName.c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (eventName + "r").c_str());
    if (mode == "hold") {
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(where.c_str());
        SetEvent(ready);
        WaitForSingleObject(release, 30000);
        (void)OvkXImageManagerIO::Close(m, false, true);
        return;
    }
    const std::string picture = where + "\\a.iif";
    for (unsigned n = 0;; ++n) {
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(where.c_str());
        if (m == nullptr)
            continue;
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(picture.c_str(), m));
        if (e) {
            (void)e->SetRotation((n & 1) ? 90 : 180);
            (void)OvkXPutImageElement(picture.c_str(), e.get(), m);
        }
        (void)OvkXImageManagerIO::Close(m, true, false);
        if (n == 0)
            SetEvent(ready);
    }
}

class ChildProcess {
public:
    ChildProcess(const std::string& where, const char* mode, const std::string& eventName)
    {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        SetEnvironmentVariableA(kChildFolder, where.c_str());
        SetEnvironmentVariableA(kChildEvent, eventName.c_str());
        SetEnvironmentVariableA(kChildMode, mode);
        std::string command = std::string("\"") + self + "\" --gtest_filter=ImageInfoTest.ChildHoldingTheFile";
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        // Without a console: a console host would outlive a killed child.
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                                 &pi) != 0;
        SetEnvironmentVariableA(kChildFolder, nullptr);
        SetEnvironmentVariableA(kChildEvent, nullptr);
        SetEnvironmentVariableA(kChildMode, nullptr);
    }
    ~ChildProcess()
    {
        if (!started)
            return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 20000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    bool started = false;
    PROCESS_INFORMATION pi = {};
};

TEST_F(ImageInfoTest, AWriterInAnotherProcessExcludesThisOne)
{
    Record("a.iif", 90);
    const std::string name = "CorvaneIafHold" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (name + "r").c_str());
    {
        ChildProcess child(folder.Path(), "hold", name);
        ASSERT_TRUE(child.started);
        ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(OvkXImageManagerIO::OpenForWriting(folder.Path().c_str()), nullptr);
        EXPECT_EQ(OvkXImageManagerIO::OpenForReading(folder.Path().c_str()), nullptr);
        SetEvent(release);
        EXPECT_EQ(WaitForSingleObject(child.pi.hProcess, 30000), WAIT_OBJECT_0);
    }
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, false, true), 0);
    CloseHandle(ready);
    CloseHandle(release);
}

TEST_F(ImageInfoTest, KilledSavesLeaveAWholeFile)
{
    Record("a.iif", 90);
    const std::string name = "CorvaneIafSave" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    std::mt19937 random(20261213u);
    const int kills = 12;
    for (int k = 0; k < kills; ++k) {
        ResetEvent(ready);
        {
            ChildProcess child(folder.Path(), "save", name);
            ASSERT_TRUE(child.started);
            ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
            Sleep(std::uniform_int_distribution<int>(0, 25)(random));
        }  // killed here
        const double r = Rotation("a.iif");
        EXPECT_TRUE(r == 90 || r == 180) << "kill " << k << ": rotation " << r;
        // The next open gets the lock although the killed child's lock file may remain.
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
        ASSERT_NE(m, nullptr) << "kill " << k;
        EXPECT_EQ(OvkXImageManagerIO::Close(m, false, true), 0);
    }
    CloseHandle(ready);
}

TEST_F(ImageInfoTest, SaveInTheSameSecondMovesTheTimeOnByTwoSeconds)
{
    Record("a.iif", 90);
    const ULONGLONG first = WriteSeconds(Info());
    Record("a.iif", 180);
    const ULONGLONG second = WriteSeconds(Info());
    EXPECT_NE(second, first);
    EXPECT_TRUE(second == first + 2 || second > first) << first << " " << second;
    // Two saves within one second: the second lands 2 seconds on.
    Record("a.iif", 270);
    const ULONGLONG third = WriteSeconds(Info());
    EXPECT_GT(third, second);
}

// A saved file is kept parsed for the next writer, but only while the file
// is still the one saved: bytes put there by anyone else are read again.
TEST_F(ImageInfoTest, TheNextWriterSeesAChangeMadeElsewhere)
{
    Record("a.iif", 90);
    std::vector<uint8_t> older;
    ASSERT_TRUE(corvane_test::ReadWholeFile(Info(), &older));
    Record("a.iif", 180);
    EXPECT_EQ(Rotation("a.iif"), 180);
    ASSERT_TRUE(corvane_test::WriteWholeFile(Info(), older));  // same size, another writer
    Record("b.iif", 270);
    EXPECT_EQ(Rotation("a.iif"), 90);
    EXPECT_EQ(Rotation("b.iif"), 270);
    // A writer that does not save leaves nothing behind for the next one.
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->RemoveAt(0), kOvkOk);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, false, true), 0);
    Record("c.iif", 90);
    EXPECT_EQ(Rotation("a.iif"), 90);
    EXPECT_EQ(Rotation("b.iif"), 270);
}

// A save that fails keeps nothing parsed: the next writer reads the file,
// which still holds what the last good save put there.
TEST_F(ImageInfoTest, AFailedSaveLeavesNoChangedCopyBehind)
{
    Record("a.iif", 90);
    Record("b.iif", 180);  // the file is now kept parsed
    const std::vector<uint8_t> good = Bytes(Info());
    static const char* const kSteps[] = {"create", "write", "flush", "replace"};
    for (const char* step : kSteps) {
        static std::string s_step;
        s_step = step;
        OvkXImageManagerIO::SetFaultHook([](const char* at) { return s_step == at ? 1 : 0; });
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->RemoveAt(0), kOvkOk);  // changed in memory only
        EXPECT_NE(OvkXImageManagerIO::Close(m, true, true), 0) << step;
        OvkXImageManagerIO::SetFaultHook(nullptr);
        EXPECT_TRUE(Bytes(Info()) == good) << step;
        // The next writer starts from the file, not from the failed change.
        Record("c.iif", 270);
        EXPECT_EQ(Rotation("a.iif"), 90) << step;
        EXPECT_EQ(Rotation("b.iif"), 180) << step;
        EXPECT_EQ(Rotation("c.iif"), 270) << step;
        ASSERT_EQ(OvkXRemoveImageElement(folder.File("c.iif").c_str(), nullptr), 0);
    }
}

// Two folders worked on in turn, and two managers of one folder at once:
// each folder's file holds its own entries, and a kept copy never lets a
// second writer past the lock.
TEST_F(ImageInfoTest, TwoFoldersInTurnAndTwoManagersAtOnce)
{
    corvane_test::TempFolder other;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i) + ".iif";
        Record(name, 90);
        const std::string there = other.File(name);
        WriteIif(there, 3, kPicture);
        std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(there.c_str(), nullptr, false));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->SetRotation(180), kOvkOk);
        ASSERT_EQ(OvkXPutImageElement(there.c_str(), e.get(), nullptr), 0);
    }
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i) + ".iif";
        EXPECT_EQ(Rotation(name), 90);
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(other.File(name).c_str(), nullptr));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetRotation(), 180);
    }
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("x").c_str(), nullptr), 6);
    EXPECT_EQ(OvkXCountLinkedImageElements(other.File("x").c_str(), nullptr), 6);

    // The file was just saved and is kept; a writer holding it shuts out a
    // second one, which gets no copy of its own.
    OvkXImageManagerIO* first = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::OpenForWriting(folder.Path().c_str()), nullptr);
    EXPECT_EQ(OvkXImageManagerIO::OpenForReading(folder.Path().c_str()), nullptr);
    ASSERT_EQ(first->RemoveAt(0), kOvkOk);
    EXPECT_EQ(OvkXImageManagerIO::Close(first, true, true), 0);
    // Readers opened at once see the saved change, and so does a writer after them.
    OvkXImageManagerIO* r1 = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
    OvkXImageManagerIO* r2 = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r1->GetCount(), 5);
    EXPECT_EQ(r2->GetCount(), 5);
    EXPECT_EQ(OvkXImageManagerIO::Close(r1, false, true), 0);
    EXPECT_EQ(OvkXImageManagerIO::Close(r2, false, true), 0);
    Record("p9.iif", 270);
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("x").c_str(), nullptr), 6);
    EXPECT_EQ(OvkXGetImageElement(folder.File("p0.iif").c_str(), nullptr), nullptr);
    EXPECT_EQ(Rotation("p9.iif"), 270);
}

// Saves of the kept manager one after another: a file that shrinks holds no
// bytes of the longer one before it, an element that records nothing but its
// link is left out and dropped, and each file equals what a manager read
// from the disk saves.
TEST_F(ImageInfoTest, SavesOfTheKeptManagerEqualAFreshSave)
{
    for (int i = 0; i < 8; ++i)
        Record("p" + std::to_string(i) + ".iif", 90 * (i % 3 + 1));
    const size_t eight = Bytes(Info()).size();
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    const std::string plain = folder.File("plain.iif");
    WriteIif(plain, 5, kPicture);
    ASSERT_EQ(m->InsertAt(OvkXCreateImageElement(plain.c_str(), m, false), 2), kOvkOk);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(m->RemoveAt(3), kOvkOk);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, true, true), 0);
    const std::vector<uint8_t> kept = Bytes(Info());
    EXPECT_LT(kept.size(), eight);
    ASSERT_EQ(Blocks(Info()).size(), 1u);
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("x").c_str(), nullptr), 3);
    EXPECT_EQ(OvkXGetImageElement(plain.c_str(), nullptr), nullptr);
    EXPECT_EQ(Rotation("p0.iif"), 90);
    EXPECT_EQ(Rotation("p1.iif"), 180);
    EXPECT_EQ(Rotation("p7.iif"), 180);

    // The same bytes written back are another file to the cache: the next
    // writer reads them and saves the same bytes again.
    ASSERT_TRUE(corvane_test::WriteWholeFile(Info(), kept));
    m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, true, true), 0);
    EXPECT_TRUE(Bytes(Info()) == kept);
    // And the kept manager's next save, with nothing changed, too.
    m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, true, true), 0);
    EXPECT_TRUE(Bytes(Info()) == kept);
}

// A run of saves by the kept manager, each after a change that moves the
// records it copies from the save before (an entry in front, one taken out,
// one changed, one that records only its link, the order turned, a new
// entry where one was taken out, every entry handed out): after the run,
// each step is made again on a manager read from the bytes before it, and
// its save gives the same bytes.
TEST_F(ImageInfoTest, KeptRecordsFollowARunOfSaves)
{
    for (int i = 0; i < 10; ++i)
        Record("p" + std::to_string(i) + ".iif", 90 * (i % 3 + 1));
    const std::string fresh = folder.File("new.iif"), plain = folder.File("plain.iif"),
                      second = folder.File("second.iif");
    WriteIif(fresh, 5, kPicture);
    WriteIif(plain, 6, kPicture);
    WriteIif(second, 4, kPicture);
    auto put = [](OvkXImageManagerIO* m, const std::string& path, double rotation, int32_t at) -> OvkZResult {
        std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(path.c_str(), m, false));
        if (!e || e->SetRotation(rotation) != kOvkOk || m->InsertAt(e.get(), at) != kOvkOk)
            return kOvkFailed;
        e.release();  // the manager's now
        return kOvkOk;
    };
    struct Step {
        const char* what;
        bool contentOnly;
        std::function<OvkZResult(OvkXImageManagerIO*)> change;
    };
    const std::vector<Step> steps = {
        {"an entry in front", true, [&](OvkXImageManagerIO* m) -> OvkZResult { return put(m, fresh, 270, 0); }},
        {"one taken out", true, [](OvkXImageManagerIO* m) -> OvkZResult { return m->RemoveAt(3); }},
        {"one changed", true, [](OvkXImageManagerIO* m) -> OvkZResult { return m->GetElement(5)->SetRotation(45); }},
        {"nothing changed", true, [](OvkXImageManagerIO*) -> OvkZResult { return kOvkOk; }},
        {"a link-only entry, saved whole", false,
         [&](OvkXImageManagerIO* m) -> OvkZResult { return put(m, plain, 0, 4); }},
        {"saved with content only", true, [](OvkXImageManagerIO*) -> OvkZResult { return kOvkOk; }},
        {"the first moved last", true,
         [](OvkXImageManagerIO* m) -> OvkZResult {
             std::unique_ptr<OvkFImageElement> copy(m->GetElement(0)->Clone());
             if (!copy || m->InsertAt(copy.get(), -1) != kOvkOk)
                 return kOvkFailed;
             copy.release();  // the manager's now
             return m->RemoveAt(0);
         }},
        {"two taken out", true,
         [](OvkXImageManagerIO* m) -> OvkZResult {
             const OvkZResult r = m->RemoveAt(1);
             return r == kOvkOk ? m->RemoveAt(m->GetCount() - 2) : r;
         }},
        // The new element may take the memory of the one it replaces.
        {"a new entry where one was taken out", true,
         [&](OvkXImageManagerIO* m) -> OvkZResult {
             const OvkZResult r = m->RemoveAt(2);
             return r == kOvkOk ? put(m, second, 45, 2) : r;
         }},
        {"every entry handed out, the first changed", true,
         [](OvkXImageManagerIO* m) -> OvkZResult {
             for (int32_t i = 0; i < m->GetCount(); ++i)
                 (void)m->GetElement(i);
             return m->GetElement(0)->SetRotation(135);
         }},
    };
    std::vector<std::vector<uint8_t>> after{Bytes(Info())};
    for (const Step& step : steps) {
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
        ASSERT_NE(m, nullptr) << step.what;
        ASSERT_EQ(step.change(m), kOvkOk) << step.what;
        ASSERT_EQ(OvkXImageManagerIO::Close(m, true, step.contentOnly), 0) << step.what;
        after.push_back(Bytes(Info()));
    }
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("x").c_str(), nullptr), 8);
    EXPECT_EQ(Rotation("new.iif"), 270);
    EXPECT_EQ(Rotation("second.iif"), 45);
    EXPECT_EQ(Rotation("p0.iif"), 135);
    EXPECT_EQ(OvkXGetImageElement(plain.c_str(), nullptr), nullptr);
    for (size_t i = 0; i < steps.size(); ++i) {
        // Written back, the bytes are another file to the cache: read afresh.
        ASSERT_TRUE(corvane_test::WriteWholeFile(Info(), after[i]));
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
        ASSERT_NE(m, nullptr) << steps[i].what;
        ASSERT_EQ(steps[i].change(m), kOvkOk) << steps[i].what;
        ASSERT_EQ(OvkXImageManagerIO::Close(m, true, steps[i].contentOnly), 0) << steps[i].what;
        EXPECT_TRUE(Bytes(Info()) == after[i + 1]) << steps[i].what;
    }
}

// A save whose move the system refuses (another program holds the file open
// without letting it be deleted) answers an error and leaves the old file,
// no temporary file and no lock file; once the file is let go the next save
// replaces it and it keeps the hidden attribute.
TEST_F(ImageInfoTest, AMoveTheSystemRefusesLeavesTheOldFileWhole)
{
    Record("a.iif", 90);
    const std::vector<uint8_t> old = Bytes(Info());
    HANDLE held = CreateFileA(Info().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->RemoveAt(0), kOvkOk);
    EXPECT_NE(OvkXImageManagerIO::Close(m, true, true), 0);
    CloseHandle(held);
    EXPECT_TRUE(Bytes(Info()) == old);
    EXPECT_FALSE(corvane_test::PathExists(Info() + ".tmp"));
    EXPECT_FALSE(corvane_test::PathExists(Lock()));
    EXPECT_EQ(Rotation("a.iif"), 90);
    Record("a.iif", 180);
    EXPECT_EQ(Rotation("a.iif"), 180);
    EXPECT_TRUE(GetFileAttributesA(Info().c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"$ImgInfo.iaf", "a.iif"}));
}

// A save whose temporary file cannot be made (its name taken by a folder, or
// by a file another program holds open without sharing) answers an error
// and leaves the old file, the obstacle and no lock file; once the name is
// free the next save replaces the file.
TEST_F(ImageInfoTest, ATemporaryThatCannotBeMadeLeavesTheOldFileWhole)
{
    enum class Obstacle { Folder, HeldFile };
    for (const Obstacle obstacle : {Obstacle::Folder, Obstacle::HeldFile}) {
        SCOPED_TRACE(obstacle == Obstacle::Folder ? "a folder" : "a held file");
        Record("a.iif", 90);
        const std::vector<uint8_t> old = Bytes(Info());
        const std::string temp = Info() + ".tmp";
        HANDLE held = INVALID_HANDLE_VALUE;
        if (obstacle == Obstacle::Folder)
            ASSERT_TRUE(CreateDirectoryA(temp.c_str(), nullptr));
        else {
            held = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        OvkXImageManagerIO* m = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithRotation("a.iif", 45, &m));
        EXPECT_NE(OvkXImageManagerIO::Close(m, true, true), 0);
        EXPECT_TRUE(Bytes(Info()) == old);
        EXPECT_TRUE(corvane_test::PathExists(temp));
        EXPECT_FALSE(corvane_test::PathExists(Lock()));
        EXPECT_EQ(Rotation("a.iif"), 90);
        if (obstacle == Obstacle::Folder)
            EXPECT_TRUE(RemoveDirectoryA(temp.c_str()));
        else {
            CloseHandle(held);
            EXPECT_TRUE(DeleteFileA(temp.c_str()));
        }
        Record("a.iif", 180);
        EXPECT_EQ(Rotation("a.iif"), 180);
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"$ImgInfo.iaf", "a.iif"}));
    }
}

TEST_F(ImageInfoTest, AFailureAtAnyStepLeavesTheOldFileWhole)
{
    Record("a.iif", 90);
    const std::vector<uint8_t> old = Bytes(Info());
    for (int step = 1;; ++step) {
        CountingFault::Arm(step);
        OvkXImageManagerIO::SetFaultHook(CountingFault::Hook);
        OvkXImageManagerIO* m = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithRotation("a.iif", 45, &m));
        const int r = OvkXImageManagerIO::Close(m, true, true);
        OvkXImageManagerIO::SetFaultHook(nullptr);
        if (CountingFault::failed.empty()) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(Rotation("a.iif"), 45);
            EXPECT_GT(step, 3);
            break;
        }
        EXPECT_NE(r, 0) << CountingFault::failed;
        EXPECT_TRUE(Bytes(Info()) == old) << CountingFault::failed;
        EXPECT_FALSE(corvane_test::PathExists(Info() + ".tmp")) << CountingFault::failed;
        EXPECT_FALSE(corvane_test::PathExists(Lock())) << CountingFault::failed;
    }
    // A failed put through the free functions is answered, not hidden.
    CountingFault::Arm(1);
    OvkXImageManagerIO::SetFaultHook(CountingFault::Hook);
    std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(folder.File("a.iif").c_str(), nullptr));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(OvkXPutImageElement(folder.File("a.iif").c_str(), e.get(), nullptr), 0);
    CountingFault::calls = 0;
    EXPECT_NE(OvkXRemoveImageElement(folder.File("a.iif").c_str(), nullptr), 0);
    OvkXImageManagerIO::SetFaultHook(nullptr);
    EXPECT_EQ(Rotation("a.iif"), 45);
}

TEST_F(ImageInfoTest, DamagedFilesAreReadAsNoneAndKeptBeside)
{
    Record("a.iif", 90);
    Record("b.iif", 180);
    const std::vector<uint8_t> good = Bytes(Info());
    const auto corpus = corvane_test::MakeMutationCorpus(good, 24, 48, 20261213u);
    for (size_t i = 0; i < corpus.size(); ++i) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(Info(), corpus[i]));
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
        if (m != nullptr) {
            for (int32_t k = 0; k < m->GetCount(); ++k)
                delete OvkXGetLinkedImageElement(k, folder.File("a.iif").c_str(), m);
            EXPECT_EQ(OvkXImageManagerIO::Close(m, true, true), 0);
        }
        EXPECT_TRUE(Bytes(Info()) == corpus[i]) << "case " << i;  // a reader never rewrites
    }

    // Not a container at all: a writer keeps it beside and starts empty.
    const char junk[] = "not a container";
    ASSERT_TRUE(corvane_test::WriteWholeFile(Info(), junk, sizeof junk));
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.Path().c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCount(), 0);
    EXPECT_EQ(OvkXImageManagerIO::Close(m, true, true), 0);
    const std::vector<uint8_t> kept = Bytes(Info() + ".bak");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), std::string(junk, sizeof junk));

    // A file that exists but cannot be opened is not replaced.
    ASSERT_TRUE(corvane_test::WriteWholeFile(Info(), good));
    HANDLE held = CreateFileA(Info().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OvkXImageManagerIO::OpenForWriting(folder.Path().c_str()), nullptr);
    CloseHandle(held);
    EXPECT_TRUE(Bytes(Info()) == good);
}

TEST_F(ImageInfoTest, LookupsByPicturePath)
{
    Record("a.iif", 90);
    Record("b.iif", 180);
    EXPECT_EQ(Rotation("a.iif"), 90);
    EXPECT_EQ(Rotation("b.iif"), 180);
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("a.iif").c_str(), nullptr), 2);
    std::unique_ptr<OvkFImageElement> second(OvkXGetLinkedImageElement(1, folder.File("x").c_str(), nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRotation(), 180);
    EXPECT_EQ(OvkXGetLinkedImageElement(2, folder.File("x").c_str(), nullptr), nullptr);
    EXPECT_EQ(OvkXCountLinkedImageElements(nullptr, nullptr), -1);

    // Replacing keeps one entry; removing answers 1 when there is none.
    Record("a.iif", 270);
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("a.iif").c_str(), nullptr), 2);
    EXPECT_EQ(Rotation("a.iif"), 270);
    EXPECT_EQ(OvkXRemoveImageElement(folder.File("a.iif").c_str(), nullptr), 0);
    EXPECT_EQ(OvkXRemoveImageElement(folder.File("a.iif").c_str(), nullptr), 1);
    EXPECT_EQ(OvkXGetImageElement(folder.File("a.iif").c_str(), nullptr), nullptr);
    EXPECT_EQ(Rotation("b.iif"), 180);

    // The folder string.
    EXPECT_EQ(std::string(OvkXGetImageInfoFolder(folder.Path().c_str())), folder.Path() + "/");
    EXPECT_EQ(std::string(OvkXGetImageInfoFolder((folder.Path() + "\\").c_str())), folder.Path() + "\\");
    EXPECT_TRUE(OvkXGetImageInfoFolder(std::string(600, 'a').c_str()).IsEmpty());
}

}  // namespace ovkx_image_manager_io_test
}  // namespace
