/*
 * Tests how the manager sizes its memory pool, creates sections and resolves their directories.
 * Every test that makes sections starts with InitMemory, then has CreateSection open a ".vm0" page
 * file in a temporary folder. Buffers come from a section in three ways: created, duplicated, or
 * read back from a memory stream or a container file. Each way is checked to give the Win32 buffer
 * type and, where a picture was written, its rectangle or contents. The failure cases check that
 * nothing is left behind in the manager's or section's count.
 */
#include "OvkYTccb.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "OvkZFileFormat.h"
#include "OvkZStorage.h"
#include "TccbTestSupport.h"

namespace {
namespace ovky_tccb_test {

// 64-bit, because the table below multiplies it by up to 2048, and 2048 MiB is 2^31 bytes, one
// more than a 32-bit int holds.
const int64_t kMiB = 1024 * 1024;

// True for directories as well as files; false whenever the attributes can't be read, whatever the
// cause.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(OvkYTccbManager, PoolSizeFollowsTheMachinesMemory)
{
    // A negative request means the free memory less that amount. For -200 MiB with 100 free this
    // gives -100, which is raised to the 4 MiB minimum.
    const struct {
        int64_t requested;
        int64_t freeMiB, totalMiB;
        int64_t poolMiB;
    } kCases[] = {
        {-4 * kMiB, 100, 512, 96},                                 // the free memory less 4 MiB
        {80 * kMiB, 30, 128, 52},                                  // more than is free: at most (128 - 24) / 2
        {20 * kMiB, 30, 128, 20},                                  // fits: as asked
        {1 * kMiB, 30, 128, 4},                                    // never below 4 MiB
        {-200 * kMiB, 100, 512, 4}, {900 * kMiB, 100, 2048, 900},  // (2048 - 24) / 2 = 1012 is more than asked
    };
    for (const auto& c : kCases)
        EXPECT_EQ(OvkYTccbManager::PoolBytes(c.requested, c.freeMiB * kMiB, c.totalMiB * kMiB), c.poolMiB * kMiB)
            << c.requested;
}

TEST(OvkYTccbManager, SectionsAreWin32SectionsMakingWin32Buffers)
{
    // Declared before the manager so that it is destroyed after it: the sections' files live in
    // this folder.
    corvane_test::TempFolder folder;
    OvkYTccbManager manager;
    ASSERT_EQ(manager.InitMemory(4 * kMiB, nullptr, 64 * kMiB), kOvkOk);
    // 4 MiB over 1024 blocks makes 4096 bytes a block.
    EXPECT_EQ(manager.GetRealMemory().GetPool().GetCapacity(), 1024);
    EXPECT_EQ(manager.InitMemory(4 * kMiB, nullptr, 64 * kMiB), kOvkErrVmAlreadyInit);

    // With a null page file argument the section gets one of its own, which GetOwnedFileIO returns
    // and its virtual memory uses.
    OvkYTccbSection* s = manager.CreateSection(8192, 0, "Win", folder.Path().c_str(), nullptr, 4096 * 256);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->GetOwnedFileIO(), nullptr);
    EXPECT_EQ(s->GetVirtualMemory()->GetFileIO(), s->GetOwnedFileIO());
    EXPECT_EQ(std::string(s->GetVirtualMemory()->GetSwapPath()), folder.File("Win.vm0"));
    EXPECT_TRUE(Exists(folder.File("Win.vm0")));

    OvkYTccb* b = s->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    // The cast up to the base class makes the dynamic_cast a real run-time check of the object
    // made, whatever pointer type the call returns.
    EXPECT_NE(dynamic_cast<OvkYTccb*>(static_cast<OvkZTccb*>(s->DuplicateTccb(b))), nullptr);
    EXPECT_NE(dynamic_cast<OvkYTccb*>(b->Duplicate()), nullptr);
    ASSERT_EQ(tccb_test::WritePicture(b, 5, OvkZRect(-3, 2, 40, 9)), kOvkOk);
    OvkZRect one(1, 1, 1, 1), two(2, 2, 2, 2);
    // GetRect fills both rectangles and returns its first argument.
    EXPECT_EQ(b->GetRect(&one, &two), &one);
    EXPECT_EQ(one, OvkZRect(-3, 2, 40, 9));
    EXPECT_EQ(two, one);
    OvkYTccb* blank = s->CreateTccb(8, nullptr, 0);
    ASSERT_NE(blank, nullptr);
    // "one" still holds the picture's rectangle here, so the zeros show that an unwritten buffer
    // overwrites it with an empty one.
    EXPECT_EQ(*blank->GetRect(&one), OvkZRect(0, 0, 0, 0));

    // A page file given by the caller stays the caller's.
    OvkYTccbFileIO mine;
    OvkYTccbSection* t = manager.CreateSection(4096, 0, "Given", folder.Path().c_str(), &mine, 4096 * 16);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetOwnedFileIO(), nullptr);
    EXPECT_EQ(t->GetVirtualMemory()->GetFileIO(), &mine);
    EXPECT_EQ(manager.DeleteSection(t), kOvkOk);
    // Deleting the section closes the caller's page file but must not destroy the object, which is
    // a local of this test.
    EXPECT_FALSE(mine.IsOpen());

    // The name is in use: its ".vm0" exists. The page file made for the
    // attempt goes again.
    EXPECT_EQ(manager.CreateSection(4096, 0, "Win", folder.Path().c_str(), nullptr, 4096), nullptr);
    // Only "Win" is left: "Given" was deleted and the refused attempt added nothing.
    EXPECT_EQ(manager.GetSectionCount(), 1);

    EXPECT_EQ(manager.DeleteSection(s), kOvkOk);
    EXPECT_FALSE(Exists(folder.File("Win.vm0")));
}

TEST(OvkYTccbManager, StoredBuffersAreReadAsWin32Buffers)
{
    corvane_test::TempFolder folder;
    OvkYTccbManager manager;
    ASSERT_EQ(manager.InitMemory(4 * kMiB, nullptr, 64 * kMiB), kOvkOk);
    OvkYTccbSection* s = manager.CreateSection(4096, 0, "Read", folder.Path().c_str(), nullptr, 4096 * 256);
    ASSERT_NE(s, nullptr);
    OvkYTccb* b = s->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    const OvkZRect rect(-5, 3, 70, 41);
    ASSERT_EQ(tccb_test::WritePicture(b, 9, rect), kOvkOk);

    // From a storage.
    OvkZStorageMemoryWrite stream;
    ASSERT_EQ(s->WriteTccb(b, &stream, 3, nullptr, nullptr, nullptr), kOvkOk);
    // Writing leaves the position at the end of the data, so the stream is rewound before it is
    // read.
    ASSERT_EQ(stream.Seek(0, kOvkSeekStart), kOvkOk);
    OvkYTccb* fromStorage = s->ReadTccbStorage(&stream, 0, 0, 7, "stored", nullptr, nullptr);
    ASSERT_NE(fromStorage, nullptr);
    EXPECT_NE(dynamic_cast<OvkYTccb*>(static_cast<OvkZTccb*>(fromStorage)), nullptr);
    // b was the section's only buffer until now, so finding the new one at index 0 shows it was
    // put in front.
    EXPECT_EQ(s->GetAt(0), fromStorage);
    EXPECT_EQ(fromStorage->GetKind(), 7);
    EXPECT_EQ(fromStorage->GetRect(), rect);
    EXPECT_TRUE(tccb_test::ReadsPicture(fromStorage, 9, rect));

    // From an open container block.
    const std::string path = folder.File("pic.bin");
    {
        // This writer is closed and goes out of scope before the same path is opened for reading.
        OvkZFileFormat f;
        ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
        ASSERT_EQ(f.BeginBlock(1, 0), kOvkOk);
        ASSERT_EQ(s->WriteTccb(b, &f, 1, nullptr, nullptr, nullptr), kOvkOk);
        ASSERT_EQ(f.EndBlock(), kOvkOk);
        ASSERT_EQ(f.Close(), kOvkOk);
    }
    OvkZFileFormat f;
    ASSERT_EQ(f.Open(path.c_str()), kOvkOk);
    int kind = 0;
    // Steps into the block first, since ReadTccbFile reads from the block that is open.
    ASSERT_EQ(f.NextBlock(&kind, nullptr, nullptr), kOvkOk);
    OvkYTccb* fromFile = s->ReadTccbFile(&f, 0, -1, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_NE(dynamic_cast<OvkYTccb*>(static_cast<OvkZTccb*>(fromFile)), nullptr);
    EXPECT_TRUE(tccb_test::ReadsPicture(fromFile, 9, rect));
    (void)f.Close();

    // A damaged stream makes nothing.
    OvkZStorageMemBrowse cut(stream.GetData(), 100);
    // Taken before the failing read, to show that no half-read buffer stays in the section's list.
    const int count = s->GetCount();
    EXPECT_EQ(s->ReadTccbStorage(&cut, 0, -1, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(s->GetCount(), count);
}

TEST(OvkYTccbManager, DirectoriesAreTakenInFullWithoutTrailingBackslash)
{
    corvane_test::TempFolder folder;
    OvkYTccbManager manager;
    ASSERT_EQ(manager.InitMemory(4 * kMiB, nullptr, 64 * kMiB), kOvkOk);
    OvkYTccbSection* a = manager.CreateSection(4096, 0, "Plain", folder.Path().c_str(), nullptr, 4096);
    // Same folder as above but ending in a backslash; the paths below must still have a single
    // separator before the file name.
    OvkYTccbSection* b = manager.CreateSection(4096, 0, "Slash", (folder.Path() + "\\").c_str(), nullptr, 4096);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::string(a->GetSectionFilePath()), folder.File("Plain.tcs"));
    EXPECT_EQ(std::string(b->GetSectionFilePath()), folder.File("Slash.tcs"));
    EXPECT_EQ(std::string(b->GetVirtualMemory()->GetSwapPath()), folder.File("Slash.vm0"));

    // A relative directory is made full against the current directory; no
    // directory, or one that Win32 cannot make full (too long for the
    // multi-byte calls), means the current directory.
    char current[MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here and put back below.
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    OvkYTccbSection* c = manager.CreateSection(4096, 0, "Here", ".\\", nullptr, 4096);
    OvkYTccbSection* d = manager.CreateSection(4096, 0, "Cwd", nullptr, nullptr, 4096);
    // 520 characters are twice MAX_PATH (260), so the directory can't be made full and "Deep"
    // lands in the current directory, which is the temporary folder at this point.
    const std::string deep = folder.Path() + "\\" + std::string(520, 'd');
    OvkYTccbSection* e = manager.CreateSection(4096, 0, "Deep", deep.c_str(), nullptr, 4096);
    // Restored before the next ASSERT, which would leave the test at once on failure, and because
    // Windows won't remove a folder that is the current directory.
    SetCurrentDirectoryA(current);
    ASSERT_TRUE(c && d && e);
    EXPECT_EQ(std::string(c->GetSectionFilePath()), folder.File("Here.tcs"));
    EXPECT_EQ(std::string(d->GetSectionFilePath()), folder.File("Cwd.tcs"));
    EXPECT_EQ(std::string(e->GetSectionFilePath()), folder.File("Deep.tcs"));

    // A full path that does not fit the field is refused, never cut short.
    char out[16];
    // The path has 23 characters and needs 24 bytes with its terminator; the field has 16.
    EXPECT_FALSE(OvkYTccbManager::FullDirectory("C:\\a\\rather\\long\\folder", out, sizeof out));
    EXPECT_EQ(manager.GetSectionCount(), 5);
}

}  // namespace ovky_tccb_test
}  // namespace
