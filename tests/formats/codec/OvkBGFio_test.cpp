/*
 * Checks the codec's file interface in its several forms: over a memory block, a plain file, a
 * mapped file, and the file layer's read and write streams. The cases share one contract: Seek
 * answers 0 or a failure code, Read and Write answer the count really moved, and a Read without a
 * buffer hands out a pointer instead. Test data come from a ramp whose values give away their
 * offsets, so one byte tells where a read began. The mapping switch outlives the objects that use
 * it, so tests that change it hold a guard which puts the old value back.
 */
#include "OvkBGFio.h"

#include "OvkBGCodec.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkbg_fio_test {

// Byte i holds i + 1, so offset 10 reads as 11. The 256th byte would wrap to 0; the blocks here
// stay at 100 bytes or fewer.
std::vector<uint8_t> Ramp(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), 1);
    return v;
}

// Sets both mapping switches for one test and restores them.
class Mapping {
public:
    // The initializer reads the old value before the body sets the new one.
    explicit Mapping(unsigned char on) : m_old(OvkBGFioGetMapping()) { OvkBGSetFileMapping(on); }
    // A failed ASSERT returns from the test early, and the destructor still restores the switch
    // then.
    ~Mapping() { OvkBGSetFileMapping(m_old); }

private:
    unsigned char m_old;
};

// A read stream that records the origin codes it is asked for.
class OriginSpy : public OvkBMRead {
public:
    OvkBResult Seek(int, int origin) override
    {
        origins.push_back(origin);
        // Only an end seek can fail, and only once fail is set, so one spy serves both the passing
        // and the failing half of its test.
        return origin == kOvkBMSeekEnd && fail ? kOvkBFailed : kOvkBOk;
    }
    int GetSize() override { return -1; }
    std::vector<int> origins;
    bool fail = false;
};

}  // namespace ovkbg_fio_test
}  // namespace

TEST(OvkBGFioMem, ReadSeekAndWriteOnTenBytes)
{
    std::vector<uint8_t> block = ovkbg_fio_test::Ramp(10);
    OvkBGFioMem m(block.data(), 10);
    EXPECT_TRUE(m.IsMemory());
    ASSERT_EQ(m.Seek(4, kOvkBGFioStart), 0);
    uint8_t out[20] = {};
    // From position 4 only 10 - 4 = 6 bytes are left, so the count of 20 is cut to 6.
    EXPECT_EQ(m.Read(out, 20, nullptr), 6u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[5], 10);
    EXPECT_EQ(m.Tell(), 10u);
    // An offset equal to the size is refused: 9 is the last one Seek takes, though reading can
    // leave the position at 10.
    EXPECT_EQ(m.Seek(10, kOvkBGFioStart), -1);
    EXPECT_EQ(m.Tell(), 10u);
    // Starting from 3 shows that a refused seek does not keep the old position but moves it to the
    // end, 10.
    ASSERT_EQ(m.Seek(3, kOvkBGFioStart), 0);
    EXPECT_EQ(m.Seek(-1, kOvkBGFioStart), -1);
    EXPECT_EQ(m.Tell(), 10u);

    // Relative and end origins; any other origin counts from the position.
    ASSERT_EQ(m.Seek(-4, kOvkBGFioEnd), 0);
    EXPECT_EQ(m.Tell(), 6u);
    ASSERT_EQ(m.Seek(1, 7), 0);
    EXPECT_EQ(m.Tell(), 7u);
    // 7 - 8 = -1 lies before the block, so the position goes to the end here too.
    EXPECT_EQ(m.Seek(-8, kOvkBGFioCurrent), -1);
    EXPECT_EQ(m.Tell(), 10u);

    ASSERT_EQ(m.Seek(6, kOvkBGFioStart), 0);
    const uint8_t eight[8] = {90, 91, 92, 93, 94, 95, 96, 97};
    // Four bytes fit from position 6, so 90 to 93 are stored and 94 to 97 are dropped; the block
    // does not grow.
    EXPECT_EQ(m.Write(eight, 8), 4u);
    EXPECT_EQ(block[6], 90);
    EXPECT_EQ(block[9], 93);
    EXPECT_EQ(m.Tell(), 10u);

    // The pointer form points into the block.
    ASSERT_EQ(m.Seek(2, kOvkBGFioStart), 0);
    const void* at = nullptr;
    EXPECT_EQ(m.Read(nullptr, 3, &at), 3u);
    // Equal addresses prove that nothing was copied, so the pointer is good only while the block
    // lives.
    EXPECT_EQ(at, block.data() + 2);
    EXPECT_EQ(m.Read(nullptr, 3, nullptr), 0u) << "neither a buffer nor a pointer out";
}

TEST(OvkBGFioMem, ConstBlockIsNeverWritten)
{
    const std::vector<uint8_t> block = ovkbg_fio_test::Ramp(10);
    OvkBGFioMem m(static_cast<const void*>(block.data()), 10);
    const uint8_t b = 0;
    EXPECT_EQ(m.Write(&b, 1), 0u);
    EXPECT_EQ(block[0], 1);
}

TEST(OvkBGFio, ReadsWritesAndHandsOutItsOwnBuffer)
{
    TempFolder dir;
    const std::string path = dir.File("a.bin");
    ASSERT_TRUE(WriteWholeFile(path, ovkbg_fio_test::Ramp(100)));
    OvkBGFio f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Close(), -1);
    EXPECT_EQ(f.OpenRead(dir.File("missing.bin").c_str()), -1);
    ASSERT_EQ(f.OpenRead(path.c_str()), 0);
    EXPECT_FALSE(f.IsMemory());
    EXPECT_EQ(f.GetSize(), 100u);
    const void* first = nullptr;
    ASSERT_EQ(f.Read(nullptr, 10, &first), 10u);
    // The first pointer is looked at before the next Read, so the test does not depend on its
    // staying valid.
    EXPECT_EQ(static_cast<const uint8_t*>(first)[0], 1);
    const void* second = nullptr;
    ASSERT_EQ(f.Read(nullptr, 10, &second), 10u);
    EXPECT_EQ(static_cast<const uint8_t*>(second)[0], 11);
    EXPECT_EQ(f.Tell(), 20u);
    // A count far beyond the file takes no more than what is left.
    const void* rest = nullptr;
    EXPECT_EQ(f.Read(nullptr, 0x7FFFFFF0u, &rest), 80u);
    EXPECT_EQ(f.Read(nullptr, 10, &rest), 0u) << "at the end";
    ASSERT_EQ(f.Seek(-5, kOvkBGFioEnd), 0);
    uint8_t five[5];
    EXPECT_EQ(f.Read(five, 5, nullptr), 5u);
    EXPECT_EQ(five[4], 100);
    EXPECT_EQ(f.Write(five, 5), 0u) << "opened for reading";
    EXPECT_EQ(f.Close(), 0);
}

TEST(OvkBGFio, CreateReplacesTheTargetOnlyWhenClosed)
{
    using namespace ovkbg_fio_test;
    TempFolder dir;
    const std::string path = dir.File("out.bin");
    ASSERT_TRUE(WriteWholeFile(path, Ramp(3)));
    {
        OvkBGFio f;
        ASSERT_EQ(f.Create(path.c_str()), 0);
        const std::vector<uint8_t> data = Ramp(50);
        EXPECT_EQ(f.Write(data.data(), 50), 50u);
        EXPECT_EQ(f.GetSize(), 50u);
        ASSERT_EQ(f.Seek(10, kOvkBGFioStart), 0);
        uint8_t b = 0;
        EXPECT_EQ(f.Read(&b, 1, nullptr), 1u);
        EXPECT_EQ(b, 11);
        std::vector<uint8_t> before;
        ASSERT_TRUE(ReadWholeFile(path, &before));
        EXPECT_EQ(before.size(), 3u) << "the old file stays until Close";
        // Close is the step that puts the 50 bytes in place of the old 3, so its result matters as
        // much as that of Write.
        EXPECT_EQ(f.Close(), 0);
    }
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadWholeFile(path, &after));
    EXPECT_EQ(after, Ramp(50));
    OvkBGFio bad;
    EXPECT_EQ(bad.Create(dir.File("no\\such\\folder\\x.bin").c_str()), -1);
}

TEST(OvkBGFioMemMap, OpensMappedOrPlainAndRefusesTwice)
{
    using namespace ovkbg_fio_test;
    TempFolder dir;
    const std::string path = dir.File("m.bin");
    const std::string empty = dir.File("empty.bin");
    ASSERT_TRUE(WriteWholeFile(path, Ramp(64)));
    ASSERT_TRUE(WriteWholeFile(empty, nullptr, 0));
    for (unsigned char on : {1, 0}) {
        // Declared before the file object, so it is destroyed after it and the setting holds for
        // the file's whole life.
        Mapping mapping(on);
        OvkBGFioMemMap f;
        EXPECT_EQ(f.Close(), -1) << "nothing open";
        EXPECT_EQ(f.Read(nullptr, 4, nullptr), 0u);
        EXPECT_EQ(f.GetSize(), 0u);
        ASSERT_EQ(f.Open(path.c_str()), 0);
        EXPECT_TRUE(f.IsOpen());
        EXPECT_FALSE(f.IsMemory());
        EXPECT_EQ(f.Open(path.c_str()), -1) << "open twice";
        EXPECT_EQ(f.GetSize(), 64u);
        ASSERT_EQ(f.Seek(60, kOvkBGFioStart), 0);
        const void* at = nullptr;
        EXPECT_EQ(f.Read(nullptr, 10, &at), 4u);
        // Four bytes remain from offset 60; index 3 is offset 63, which holds 64.
        EXPECT_EQ(static_cast<const uint8_t*>(at)[3], 64);
        EXPECT_EQ(f.Write(&at, 1), 0u) << "read only";
        EXPECT_EQ(f.Close(), 0);
        EXPECT_FALSE(f.IsOpen());
        // Also shows that an object can be opened again after Close. With mapping off it goes out
        // of scope still open.
        EXPECT_EQ(f.Open(empty.c_str()), on ? -1 : 0) << "an empty file cannot be mapped";
    }
    OvkBGFioMemMap1 m;
    EXPECT_EQ(m.Open(empty.c_str()), -1);
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(m.Close(), -1);
}

TEST(OvkBReadBGFio, PassesOriginsAndReadsThroughTheStream)
{
    ovkbg_fio_test::OriginSpy spy;
    OvkBReadBGFio fio(&spy);
    EXPECT_EQ(fio.Seek(0, kOvkBGFioStart), 0);
    EXPECT_EQ(fio.Seek(0, kOvkBGFioCurrent), 0);
    EXPECT_EQ(fio.Seek(0, kOvkBGFioEnd), 0);
    EXPECT_EQ(fio.Seek(0, 7), 0);
    // The list keeps call order: the three named origins arrive as the stream's own codes, and the
    // unknown 7 passes through unchanged.
    EXPECT_EQ(spy.origins, (std::vector<int>{kOvkBMSeekStart, kOvkBMSeekCurrent, kOvkBMSeekEnd, 7}));
    spy.fail = true;
    EXPECT_EQ(fio.Seek(0, kOvkBGFioEnd), kOvkBGCannotRead);
    // The spy's size of -1 has to become 0, since as an unsigned count it would be huge.
    EXPECT_EQ(fio.GetSize(), 0u) << "a stream without a size";
    EXPECT_EQ(fio.Write("x", 1), 0u);

    const std::vector<uint8_t> block = ovkbg_fio_test::Ramp(20);
    OvkBMRead_Mem mem;
    ASSERT_EQ(mem.Open(nullptr, block.data(), 20), 0);
    OvkBReadBGFio over(&mem);
    EXPECT_EQ(over.GetSize(), 20u);
    ASSERT_EQ(over.Seek(15, kOvkBGFioStart), 0);
    const void* at = nullptr;
    EXPECT_EQ(over.Read(nullptr, 10, &at), 5u);
    // The stream's pointer comes through uncopied, 15 bytes into the caller's block.
    EXPECT_EQ(at, block.data() + 15);
    EXPECT_EQ(over.Tell(), 20u);
    uint8_t b;
    EXPECT_EQ(over.Read(&b, 1, nullptr), 0u) << "at the end";
}

TEST(OvkBWriteBGFio, WritesThroughTheFileLayersStream)
{
    TempFolder dir;
    const std::string path = dir.File("w.bin");
    OvkBMDevice_MSDOS device;
    OvkBMWrite* stream = device.CreateWrite();
    ASSERT_NE(stream, nullptr);
    OvkBMPathName name;
    name = path.c_str();
    ASSERT_EQ(stream->Create(&name, nullptr, 0), 0);
    {
        // The adapter lives only inside this block. The stream stays open after it and is closed
        // and given back to the device separately.
        OvkBWriteBGFio fio(stream);
        const std::vector<uint8_t> data = ovkbg_fio_test::Ramp(30);
        EXPECT_EQ(fio.Write(data.data(), 30), 30u);
        EXPECT_EQ(fio.Tell(), 30u);
        ASSERT_EQ(fio.Seek(2, kOvkBGFioStart), 0);
        uint8_t b = 0;
        EXPECT_EQ(fio.Read(&b, 1, nullptr), 1u);
        EXPECT_EQ(b, 3);
        EXPECT_EQ(fio.GetSize(), 30u);
    }
    ASSERT_EQ(stream->Close(), 0);
    device.DeleteWrite(stream);
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadWholeFile(path, &back));
    EXPECT_EQ(back, ovkbg_fio_test::Ramp(30));
}

TEST(OvkBGFio, FileLayerSwitchSetsTheCodecSwitch)
{
    using namespace ovkbg_fio_test;
    Mapping keep(1);
    // Set through the file layer and read through the codec; trying both values catches a getter
    // stuck at one of them.
    OvkBGSetFileMapping(0);
    EXPECT_EQ(OvkBGFioGetMapping(), 0);
    OvkBGSetFileMapping(1);
    EXPECT_EQ(OvkBGFioGetMapping(), 1);
}
