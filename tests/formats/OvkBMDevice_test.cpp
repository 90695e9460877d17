/*
 * Exercises reading, writing and directory listing on memory blocks, disk files and a byte
 * storage. A device creates streams and directory listings, and the tests hand them back to that
 * device for deletion. Most calls answer a code, 0 for success, while Read answers a pointer and
 * reports count and status through its arguments. The main disk reading test runs the same steps
 * with file mapping on and off. The writer test compares the file on disk before and after Close,
 * because that is when new contents take effect.
 */
#include "OvkBMDevice.h"

#include "BmpTestSupport.h"

#include "OvkBMPathName.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {
namespace ovkbm_device_test {

using bmp_test::MappingSwitch;

// Byte i holds i, so a byte read back tells which offset it came from. The sizes used here stay
// below 256, so no value repeats.
std::vector<uint8_t> Ramp(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

}  // namespace ovkbm_device_test
}  // namespace

TEST(OvkBMRead_Mem, SeekTable)
{
    // One seek: a stream of size bytes is first moved to from, then Seek(offset, origin) must
    // answer result and leave Tell at position.
    struct Case {
        int size;
        int from;
        int offset;
        int origin;
        OvkBResult result;
        int position;
    };
    // A target outside the stream is clamped to 0 or to the size and still counts as success: 20 -
    // 25 gives 0, and 20 + 50 gives 30. Offsets from the end are added to the size, so -2 gives
    // 28. An unknown origin is refused and the position stays at 20.
    const Case kCases[] = {
        {30, 20, -5, kOvkBMSeekCurrent, 0, 15}, {30, 20, 50, kOvkBMSeekCurrent, 0, 30},
        {30, 20, -25, kOvkBMSeekCurrent, 0, 0}, {30, 20, -1, kOvkBMSeekStart, 0, 0},
        {3, 0, 5, kOvkBMSeekStart, 0, 3},       {30, 20, -2, kOvkBMSeekEnd, 0, 28},
        {30, 20, 4, kOvkBMSeekEnd, 0, 30},      {30, 20, 0, 3, kOvkBBadArgument, 20},
        {30, 20, 0, -1, kOvkBBadArgument, 20},  {30, 7, 7, kOvkBMSeekStart, 0, 7},
    };
    // The block is longer than any size passed to Open below, so the end of a stream comes from
    // that size and not from the data.
    const std::vector<uint8_t> block = ovkbm_device_test::Ramp(64);
    for (const Case& c : kCases) {
        // A new stream for each case keeps one position from leaking into the next.
        OvkBMRead_Mem s;
        ASSERT_EQ(s.Open(nullptr, block.data(), c.size), 0);
        ASSERT_EQ(s.Seek(c.from, kOvkBMSeekStart), 0);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
        EXPECT_EQ(s.Tell(), c.position) << c.offset << "/" << c.origin;
    }
    OvkBMRead_Mem closed;
    EXPECT_EQ(closed.Seek(0, kOvkBMSeekStart), kOvkBFailed);
    // The size of a stream that is not open is -1, which tells it apart from an empty one.
    EXPECT_EQ(closed.GetSize(), -1);
    OvkBMRead_Mem s;
    ASSERT_EQ(s.Open(nullptr, block.data(), 10), 0);
    EXPECT_EQ(s.SeekTo(4), 0);
    EXPECT_EQ(s.Tell(), 4);
    EXPECT_EQ(s.GetSize(), 10);
}

TEST(OvkBMRead_Mem, ReadsToTheEnd)
{
    const std::vector<uint8_t> block = ovkbm_device_test::Ramp(10);
    OvkBMRead_Mem s;
    // Both start away from the expected values, so the checks prove that a failing Read writes
    // them.
    short status = 99;
    int got = 7;
    EXPECT_EQ(s.Read(4, &got, nullptr, &status), nullptr);
    EXPECT_EQ(status, kOvkBFailed);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(s.Open(nullptr, block.data(), 10), 0);
    const uint8_t* p = static_cast<const uint8_t*>(s.Read(4, &got, nullptr, &status));
    EXPECT_EQ(p, block.data()) << "without a destination the block itself";
    EXPECT_EQ(got, 4);
    uint8_t dst[16] = {};
    // Four of the ten bytes are already read, so a request for 100 succeeds with the remaining 6,
    // values 4 to 9.
    EXPECT_EQ(s.Read(100, &got, dst, &status), dst);
    EXPECT_EQ(got, 6);
    EXPECT_EQ(dst[0], 4);
    EXPECT_EQ(dst[5], 9);
    // End of data is reported only when nothing is left; the short read before it was a success.
    EXPECT_EQ(s.Read(1, &got, dst, &status), nullptr);
    EXPECT_EQ(status, kOvkBEndOfData);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(s.Seek(0, kOvkBMSeekStart), 0);
    // ReadAll answers a code instead of a pointer and does not treat the end as an error: it
    // delivers 10 bytes here, then 0 bytes, both with code 0.
    EXPECT_EQ(s.ReadAll(100, &got, dst), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(s.ReadAll(5, &got, nullptr), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(s.Close(), 0);
}

TEST(OvkBMRead_MSDOS, ReadsMappedAndThroughTheHandle)
{
    using namespace ovkbm_device_test;
    corvane_test::TempFolder folder;
    const std::vector<uint8_t> data = Ramp(200);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("r.bin"), data));
    const OvkBMPathName path(folder.File("r.bin").c_str());
    // Both ways of reading must give the same answers, so one body serves for both.
    for (unsigned char mapping : {1, 0}) {
        // Declared before the device, so it is destroyed after it and the setting holds for the
        // device's whole life.
        MappingSwitch sw(mapping);
        OvkBMDevice_MSDOS device;
        OvkBMRead* s = device.CreateRead();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetOwnerDevice(), &device);
        EXPECT_EQ(s->IsOpen(), 0);
        ASSERT_EQ(s->Open(&path, nullptr, 0), 0) << int(mapping);
        EXPECT_EQ(s->IsOpen(), 1);
        EXPECT_EQ(s->GetSize(), 200);
        ASSERT_EQ(s->Seek(-10, kOvkBMSeekEnd), 0);
        EXPECT_EQ(s->Tell(), 190);
        int got = 0;
        short status = 0;
        // Without a destination the stream supplies the memory itself, in either mode.
        const uint8_t* p = static_cast<const uint8_t*>(s->Read(100, &got, nullptr, &status));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(got, 10) << "cut to the bytes left";
        EXPECT_EQ(p[0], 190);
        EXPECT_EQ(p[9], 199);
        EXPECT_EQ(s->Tell(), 200);
        EXPECT_EQ(s->Read(100, &got, nullptr, &status), nullptr);
        EXPECT_EQ(status, kOvkBEndOfData);
        EXPECT_EQ(got, 0);
        ASSERT_EQ(s->SeekTo(50), 0);
        uint8_t dst[8];
        EXPECT_EQ(s->Read(8, &got, dst, &status), dst);
        // The read began at 50, so the eighth byte is 57.
        EXPECT_EQ(dst[7], 57);
        EXPECT_EQ(s->Seek(0, 9), kOvkBBadArgument);
        EXPECT_EQ(s->Close(), 0);
        // Closing twice is an error, not a harmless repeat.
        EXPECT_EQ(s->Close(), kOvkBFailed);
        EXPECT_EQ(device.DeleteRead(s), 0);
    }
}

TEST(OvkBMRead_MSDOS, EmptyAndMissingFiles)
{
    using namespace ovkbm_device_test;
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("empty.bin"), nullptr, 0));
    const OvkBMPathName empty(folder.File("empty.bin").c_str());
    const OvkBMPathName missing(folder.File("missing.bin").c_str());
    // A stream that was never opened answers as the switch says it would be
    // opened: without a view (mapping on) or without a file (mapping off).
    for (unsigned char on : {1, 0}) {
        MappingSwitch sw(on);
        OvkBMRead_MSDOS s;
        EXPECT_EQ(s.GetSize(), on ? -1 : 0) << "mapping " << int(on);
        EXPECT_EQ(s.Tell(), 0);
        EXPECT_EQ(s.IsOpen(), 0);
        EXPECT_EQ(s.Seek(0, kOvkBMSeekStart), kOvkBFailed);
        int got = 3;
        short status = 0;
        EXPECT_EQ(s.Read(4, &got, nullptr, &status), nullptr);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(status, kOvkBFailed);
    }
    {
        MappingSwitch sw(1);
        OvkBMRead_MSDOS s;
        EXPECT_EQ(s.Open(&empty, nullptr, 0), kOvkBFailed) << "an empty file cannot be mapped";
        EXPECT_EQ(s.Open(&missing, nullptr, 0), kOvkBFailed);
        EXPECT_EQ(s.GetSize(), -1);
    }
    {
        MappingSwitch sw(0);
        OvkBMRead_MSDOS s;
        // Without mapping an empty file does open, and the first read meets the end at once.
        ASSERT_EQ(s.Open(&empty, nullptr, 0), 0);
        int got = 3;
        short status = 0;
        EXPECT_EQ(s.Read(4, &got, nullptr, &status), nullptr);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(status, kOvkBEndOfData);
    }
}

TEST(OvkBMWrite_MSDOS, CreateReplacesTheFileOnlyWhenClosed)
{
    corvane_test::TempFolder folder;
    const std::string file = folder.File("w.bin");
    const OvkBMPathName path(file.c_str());
    // The 17 characters are written without a terminator.
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "original contents", 17));

    OvkBMDevice_MSDOS device;
    {
        // A stream dropped before Close leaves the good file alone.
        OvkBMWrite* w = device.CreateWrite();
        ASSERT_EQ(w->Create(&path, nullptr, 0), 0);
        int n = 0;
        ASSERT_EQ(w->Write(4, &n, "half"), 0);
        // Deleting the stream without Close must throw away the four bytes just written.
        EXPECT_EQ(device.DeleteWrite(w), 0);
        std::vector<uint8_t> now;
        ASSERT_TRUE(corvane_test::ReadWholeFile(file, &now));
        EXPECT_EQ(std::string(now.begin(), now.end()), "original contents");
    }
    OvkBMWrite* w = device.CreateWrite();
    ASSERT_EQ(w->Create(&path, nullptr, 0), 0);
    EXPECT_EQ(w->IsOpen(), 1);
    EXPECT_EQ(w->GetSize(), 0) << "the new file starts empty";
    int n = 0;
    ASSERT_EQ(w->Write(6, &n, "abcdef"), 0);
    EXPECT_EQ(n, 6);
    // Writing in the middle replaces one byte, moves the position to 3 and keeps the tail: abcdef
    // becomes abXdef.
    ASSERT_EQ(w->SeekTo(2), 0);
    ASSERT_EQ(w->Write(1, &n, "X"), 0);
    EXPECT_EQ(w->Tell(), 3);
    // Reading and writing share one position, so it must go back to 0 before the contents can be
    // read.
    ASSERT_EQ(w->Seek(0, kOvkBMSeekStart), 0);
    // Eight zeroed bytes leave a terminator after the six that are read.
    char back[8] = {};
    EXPECT_EQ(w->Read(6, &n, back), back);
    EXPECT_STREQ(back, "abXdef");
    EXPECT_EQ(w->Seek(0, 7), kOvkBBadArgument);
    // A null source is refused, and the file contents checked below show that it changed nothing.
    EXPECT_EQ(w->Write(1, &n, nullptr), kOvkBFailed);
    EXPECT_EQ(w->Close(), 0);
    EXPECT_EQ(w->Close(), kOvkBFailed);
    std::vector<uint8_t> now;
    ASSERT_TRUE(corvane_test::ReadWholeFile(file, &now));
    EXPECT_EQ(std::string(now.begin(), now.end()), "abXdef");

    // A writer can be used again after Close.
    ASSERT_EQ(w->OpenExisting(&path, nullptr, 0), 0);
    EXPECT_EQ(w->GetSize(), 6) << "OpenExisting keeps the contents";
    // Offset 0 from the end puts the next write after the last byte, so it appends.
    ASSERT_EQ(w->Seek(0, kOvkBMSeekEnd), 0);
    ASSERT_EQ(w->Write(1, &n, "!"), 0);
    EXPECT_EQ(w->Close(), 0);
    ASSERT_TRUE(corvane_test::ReadWholeFile(file, &now));
    EXPECT_EQ(std::string(now.begin(), now.end()), "abXdef!");

    // OpenExisting does not create a missing file, and Create does not create a missing folder.
    const OvkBMPathName missing(folder.File("none.bin").c_str());
    EXPECT_EQ(w->OpenExisting(&missing, nullptr, 0), kOvkBFailed);
    const OvkBMPathName noFolder(folder.File("nofolder\\x.bin").c_str());
    EXPECT_EQ(w->Create(&noFolder, nullptr, 0), kOvkBFailed);
    EXPECT_EQ(w->Create(nullptr, nullptr, 0), kOvkBFailed);
    EXPECT_EQ(device.DeleteWrite(w), 0);

    // No file of the writer's own is left behind in the folder.
    OvkBMDir_MSDOS dir;
    // Open lists the folder that holds the path, so a file path will do. A leftover working file
    // would make the count 4.
    ASSERT_EQ(dir.Open(&path, 0, 0), 0);
    EXPECT_EQ(dir.GetCount(), 3) << ". .. and w.bin";
}

TEST(OvkBMDir_MSDOS, ListsTheFolderOfAPath)
{
    corvane_test::TempFolder folder;
    for (const char* name : {"a.jpg", "b.bmp", "c.txt"})
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), "x", 1));
    OvkBMDevice_MSDOS device;
    OvkBMDir* dir = device.CreateDir();
    ASSERT_NE(dir, nullptr);
    // Before Open the listing is empty and Next fails.
    EXPECT_EQ(dir->GetCount(), 0);
    OvkBMPathName entry;
    EXPECT_EQ(dir->Next(&entry), kOvkBFailed);
    // No x.jpg exists; only the directory part of the path matters.
    const OvkBMPathName path(folder.File("x.jpg").c_str());
    ASSERT_EQ(dir->Open(&path, 0, 0), 0);
    EXPECT_EQ(dir->Open(&path, 0, 0), kOvkBFailed) << "already open";
    // The three files plus the entries . and .. make five.
    ASSERT_EQ(dir->GetCount(), 5);
    // A set, because the order of the entries is not part of the check.
    std::set<std::string> names;
    while (dir->Next(&entry) == 0) {
        EXPECT_EQ(entry.CompareDirectory(path), 0);
        names.insert(entry.GetFileName(nullptr));
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.jpg", "b.bmp", "c.txt"}));
    // Unlike the streams, a listing refuses a seek relative to the current entry and does not
    // clamp: indexes run from 0 to 4, so 5 fails.
    EXPECT_EQ(dir->Seek(1, kOvkBMSeekCurrent), kOvkBBadArgument);
    EXPECT_EQ(dir->Seek(5, kOvkBMSeekStart), kOvkBFailed);
    // Index 4 is the last entry, so one Next succeeds and the following one fails.
    ASSERT_EQ(dir->Seek(4, kOvkBMSeekStart), 0);
    EXPECT_EQ(dir->Next(&entry), 0);
    EXPECT_EQ(dir->Next(&entry), kOvkBFailed);
    EXPECT_EQ(dir->Close(), 0);
    EXPECT_EQ(dir->GetCount(), 0);
    const OvkBMPathName none(folder.File("no\\x.jpg").c_str());
    EXPECT_EQ(dir->Open(&none, 0, 0), kOvkBFailed);
    EXPECT_EQ(device.DeleteDir(dir), 0);
}

TEST(OvkBMDevice, NamesAndDeletes)
{
    OvkBMDevice_MSDOS disk;
    OvkBMDevice_Mem mem;
    char name[kOvkBNameMax];
    ASSERT_EQ(disk.GetName(name), 0);
    EXPECT_STREQ(name, "MS-DOS");
    ASSERT_EQ(mem.GetName(name), 0);
    EXPECT_STREQ(name, "Mem");
    EXPECT_EQ(disk.GetVersion(), 769);
    EXPECT_EQ(mem.GetVersion(), 769);
    // The disk device reports a null pointer as a bad argument, while the memory device accepts it
    // for reads and answers 0.
    EXPECT_EQ(disk.DeleteRead(nullptr), kOvkBBadArgument);
    EXPECT_EQ(disk.DeleteWrite(nullptr), kOvkBBadArgument);
    EXPECT_EQ(disk.DeleteDir(nullptr), kOvkBBadArgument);
    EXPECT_EQ(mem.DeleteRead(nullptr), 0);
    // The memory device does hand out a writer; the refusal comes only at Create.
    OvkBMWrite* w = mem.CreateWrite();
    ASSERT_NE(w, nullptr);
    const OvkBMPathName p("x.bin");
    EXPECT_EQ(w->Create(&p, nullptr, 0), kOvkBFailed) << "the memory device writes nothing";
    EXPECT_EQ(mem.DeleteWrite(w), 0);
    // A handler is present before any has been set.
    EXPECT_NE(disk.GetErrorHandler(), nullptr);
    EXPECT_EQ(disk.GetErrorHandler()->Report(1, 2), 0);
    OvkBError other;
    disk.SetErrorHandler(&other);
    // The same address comes back, so the device refers to the caller's handler and not to a copy.
    EXPECT_EQ(disk.GetErrorHandler(), &other);
    mem.SetHeldStream(mem.CreateRead());  // deleted with the device
}

TEST(OvkBMRead_ZStorage, ReadsThroughAByteStream)
{
    const std::vector<uint8_t> data = ovkbm_device_test::Ramp(50);
    // Declared before the stream that reads from it, so it outlives that stream.
    OvkZStorageMemBrowse storage(data.data(), 50);
    OvkBMRead_ZStorage s;
    short status = 0;
    int got = 0;
    EXPECT_EQ(s.Read(4, &got, nullptr, &status), nullptr);
    EXPECT_EQ(status, kOvkBFailed);
    // Without a storage Tell answers -1, where an unopened disk stream answers 0.
    EXPECT_EQ(s.Tell(), -1);
    EXPECT_EQ(s.Attach(nullptr), kOvkBFailed);
    // Attach takes the place of Open, and the stream counts as open from here on.
    ASSERT_EQ(s.Attach(&storage), 0);
    EXPECT_EQ(s.IsOpen(), 1);
    EXPECT_EQ(s.GetSize(), 50);
    const uint8_t* p = static_cast<const uint8_t*>(s.Read(20, &got, nullptr, &status));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 20);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p[19], 19);
    // Five of the 50 bytes remain after position 45, so the request for 10 is cut short.
    ASSERT_EQ(s.Seek(45, kOvkBMSeekStart), 0);
    uint8_t dst[10];
    EXPECT_EQ(s.Read(10, &got, dst, &status), dst);
    EXPECT_EQ(got, 5) << "the storage clamps at its end";
    EXPECT_EQ(s.Read(10, &got, dst, &status), nullptr);
    EXPECT_EQ(status, kOvkBEndOfData);
    EXPECT_EQ(s.Seek(0, 5), kOvkBBadArgument);
    EXPECT_EQ(s.Close(), 0);
}
