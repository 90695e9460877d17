// The reader and writer bases: open and close through devices and streams,
// the defaults of the interface and the header check.
#include "OvkBGIO.h"

#include "OvkBGAttr.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkb_gio_test {

// The least a reader must supply; it describes a 10 x 3 picture of 24 bits.
class PlainReader : public OvkBGIOR {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override
    {
        // The caller's buffer needs at least 12 bytes: 11 characters and the terminator.
        strcpy(buffer, "PlainReader");
        return 0;
    }
    OvkBResult SetOutputSize(int, int) override { return 0; }
    OvkBResult GetImageDimensions(int* w, int* h, int) override
    {
        *w = 10;
        *h = 3;
        return 0;
    }
    int GetBitmapInfoSize() override { return infoSize; }
    OvkBResult CopyBitmapInfo(void* destination) override
    {
        // Lets a test have a size that looks right and a copy that fails, which is a different
        // path from a size of 0.
        if (copyFails)
            return -1;
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = 10;
        h.biHeight = -3;
        h.biBitCount = static_cast<WORD>(bits);
        memcpy(destination, &h, sizeof h);
        return 0;
    }
    void* ReadLines(int count, int* done, void* destination) override
    {
        // A request is served whole or not at all: at row 2, two more rows would make 4, so it
        // fails and the current row stays at 2.
        if (GetCurrentRow() + count > 3) {
            *done = -1;
            return nullptr;
        }
        SetCurrentRow(GetCurrentRow() + count);
        *done = count;
        // Without a destination the object's own address serves as a non-null sign of success. It
        // is not row data and must not be read.
        return destination ? destination : this;
    }
    OvkBResult StartRead() override
    {
        SetCurrentRow(0);
        return 0;
    }
    int GetInfoTextCount() override { return 0; }
    OvkBResult GetInfoText(int, OvkBGAttrValue*) override { return -1; }
    OvkBResult GetAttribute(uint32_t, OvkBGAttrValue*) override { return -1; }

    // The tests change these three fields to steer the geometry and the failures.
    int infoSize = 40;
    int bits = 24;
    bool copyFails = false;
};

class PlainWriter : public OvkBGIOW {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override
    {
        strcpy(buffer, "PlainWriter");
        return 0;
    }
    int GetInfoTextCount() override { return 0; }
    OvkBResult GetInfoText(int, OvkBGAttrValue*) override { return -1; }
    OvkBResult GetAttribute(uint32_t, OvkBGAttrValue*) override { return -1; }
    // Accepts everything, stores nothing and leaves the count untouched; the tests write through
    // the stream instead.
    OvkBResult WriteLines(int, int*, const void*) override { return 0; }
    OvkBResult SetBitmapInfo(const void*, int) override { return 0; }
};

// Counts what a device hands out and takes back.
class CountingDevice : public OvkBMDevice_Mem {
public:
    OvkBMRead* CreateRead() override
    {
        ++reads;
        return OvkBMDevice_Mem::CreateRead();
    }
    OvkBResult DeleteRead(OvkBMRead* s) override
    {
        --reads;
        return OvkBMDevice_Mem::DeleteRead(s);
    }
    // The number of streams still out, not of calls: it goes up in CreateRead and down in
    // DeleteRead, so 0 after Close means that each one came back.
    int reads = 0;
};

class RecordingProgress : public OvkBProgress {
public:
    OvkBResult Begin() override
    {
        ++begins;
        // Any value other than 0 makes the open fail with that value.
        return beginAnswer;
    }
    OvkBResult End() override
    {
        ++ends;
        return 0;
    }
    int begins = 0;
    int ends = 0;
    OvkBResult beginAnswer = 0;
};

}  // namespace ovkb_gio_test
}  // namespace

TEST(OvkBGIOR, OpensThroughTheDevice)
{
    using namespace ovkb_gio_test;
    const std::vector<uint8_t> block(32, 7);
    PlainReader r;
    // Neither a path, a block nor a stream was given.
    EXPECT_EQ(r.Open(nullptr, nullptr, 0), kOvkBFailed) << "no stream, nothing to open";
    const OvkBMPathName path("C:\\x.bmp");
    EXPECT_EQ(r.Open(&path, nullptr, 0), kOvkBFailed) << "a path without a device";
    EXPECT_FALSE(r.IsOpen());

    // A memory block picks the reader's own memory device, made once.
    ASSERT_EQ(r.Open(nullptr, block.data(), 32), 0);
    EXPECT_TRUE(r.IsOpen());
    // The pointer is kept to show that the second open uses the same device again instead of
    // making another.
    OvkBMDevice* first = r.GetDevice();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(r.GetStream(), nullptr);
    EXPECT_EQ(r.Close(), 0);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.GetStream(), nullptr) << "a stream the reader made goes back at Close";
    ASSERT_EQ(r.Open(nullptr, block.data(), 32), 0);
    EXPECT_EQ(r.GetDevice(), first);
    r.Close();

    // A caller's device makes the stream and takes it back.
    PlainReader r2;
    CountingDevice device;
    r2.SetDevice(&device);
    ASSERT_EQ(r2.Open(nullptr, block.data(), 32), 0);
    EXPECT_EQ(device.reads, 1);
    // Close hands the stream back while the device is still alive; the device is declared after r2
    // and so is destroyed before it.
    r2.Close();
    EXPECT_EQ(device.reads, 0);
    OvkBMPathName out;
    EXPECT_EQ(r2.GetPath(&out), kOvkBFailed) << "Close frees the path";
}

TEST(OvkBGIOR, CallerStreamsStayTheCallers)
{
    using namespace ovkb_gio_test;
    const std::vector<uint8_t> block(8, 1);
    OvkBMRead_Mem stream;
    // The test opens the stream itself; the reader only receives it.
    ASSERT_EQ(stream.Open(nullptr, block.data(), 8), 0);
    PlainReader r;
    RecordingProgress progress;
    r.SetProgress(&progress);
    r.SetStream(&stream);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0) << "a supplied stream needs no device";
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(r.Close(), 0);
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(r.GetStream(), &stream) << "without a device the stream stays set";

    PlainReader refused;
    progress.beginAnswer = 9;
    // This reader shares the stream and the progress object with the first one, which is closed by
    // now.
    refused.SetProgress(&progress);
    refused.SetStream(&stream);
    EXPECT_EQ(refused.Open(nullptr, nullptr, 0), 9) << "the progress object's answer";
    EXPECT_FALSE(refused.IsOpen());
}

TEST(OvkBGIOR, Defaults)
{
    // Nothing is opened in this test, so these are the answers that a derived reader inherits.
    ovkb_gio_test::PlainReader r;
    EXPECT_EQ(r.GetImageCount(), 1);
    EXPECT_EQ(r.GetSizeCount(), 1);
    EXPECT_EQ(r.GetRowOrder(), 1);
    EXPECT_TRUE(r.UsesStream());
    // An unknown order still answers 0, so the result cannot be used to validate the value; the
    // order simply remains 1.
    EXPECT_EQ(r.SetRowOrder(7), 0);
    EXPECT_EQ(r.GetRowOrder(), 1);
    EXPECT_EQ(r.SetRowOrder(2), 0);
    EXPECT_EQ(r.GetRowOrder(), 2);
    int x = 0, y = 0;
    // Both pointers are required; a caller interested in one coordinate must still pass the other.
    EXPECT_EQ(r.GetImagePosition(nullptr, &y), kOvkBBadArgument);
    EXPECT_EQ(r.GetImagePosition(&x, nullptr), kOvkBBadArgument);
    r.SetImagePosition(3, 4);
    EXPECT_EQ(r.GetImagePosition(&x, &y), 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(r.SetAttribute(1, nullptr), kOvkBFailed);
    EXPECT_EQ(r.GetThumbnailSize(), 0);
    EXPECT_EQ(r.CopyThumbnail(nullptr), kOvkBFailed);
    EXPECT_EQ(r.SetBlendColour(nullptr), kOvkBFailed);
    EXPECT_EQ(r.Query23(0), 0);
    EXPECT_EQ(r.Query67(0, 0, 0, 0, 0), kOvkBFailed);
    EXPECT_EQ(r.Query68(0, 0, 0), 0);
    EXPECT_EQ(r.Query71(0, 0, 0), kOvkBFailed);
    EXPECT_EQ(r.SetPath(nullptr), kOvkBBadArgument);

    EXPECT_EQ(r.LoadImage(0), kOvkBNotOpen);
    // The flag alone satisfies LoadImage, which makes the load rules testable without a stream.
    r.SetOpenFlag(true);
    EXPECT_EQ(r.LoadImage(1), kOvkBBadArgument) << "a single picture";
    EXPECT_EQ(r.LoadImage(-1), kOvkBBadArgument);
    EXPECT_EQ(r.LoadImage(0), 0);
    // Loading twice is an error, as is unloading twice below, so the calls have to come in pairs.
    EXPECT_EQ(r.LoadImage(0), kOvkBFailed) << "already loaded";
    EXPECT_TRUE(r.IsImageLoaded());
    EXPECT_EQ(r.UnloadImage(), 0);
    EXPECT_EQ(r.UnloadImage(), kOvkBFailed);

    // Releasing without an earlier Reserve fails.
    EXPECT_EQ(r.Unreserve(), kOvkBFailed);
    EXPECT_EQ(r.Reserve(5), 0);
    EXPECT_EQ(r.Reserve(0), 0);
    EXPECT_EQ(r.GetReserveValue(), 5) << "Reserve (0) keeps the value";
    EXPECT_TRUE(r.IsReserved());
    EXPECT_EQ(r.Unreserve(), 0);

    OvkBProgress* own = r.GetProgress();
    // A null pointer is not taken over: GetProgress answers as it did before.
    r.SetProgress(nullptr);
    EXPECT_EQ(r.GetProgress(), own);
}

TEST(OvkBGIOR, GeometryFromTheBitmapInformation)
{
    struct Case {
        int bits;
        int bytesPerLine;
        int imageBytes;
    };
    // Rows are padded to four bytes: 10 pixels of 24 bits are 30 bytes, so 32 a row and 96 for
    // three. Depths 48 and 2 give a row size of 0, but the image size is still computed: 60 * 3 =
    // 180, and 20 bits padded to 4 bytes, times 3, is 12.
    const Case kCases[] = {{1, 4, 12},    {4, 8, 24},    {8, 12, 36},  {16, 20, 60}, {24, 32, 96},
                           {32, 40, 120}, {64, 80, 240}, {48, 0, 180}, {2, 0, 12}};
    for (const Case& c : kCases) {
        ovkb_gio_test::PlainReader r;
        r.bits = c.bits;
        EXPECT_EQ(r.GetWidth(), 10);
        EXPECT_EQ(r.GetHeight(), 3);
        EXPECT_EQ(r.GetBytesPerLine(), c.bytesPerLine) << c.bits;
        EXPECT_EQ(r.GetImageBytes(), c.imageBytes) << c.bits;
    }
    // One pixel takes 3 bytes and nine single bits take 2; both are padded to 4. Depth 48 answers
    // 0 here as well.
    EXPECT_EQ(OvkBGDefaultRowBytes(1, 24), 4);
    EXPECT_EQ(OvkBGDefaultRowBytes(9, 1), 4);
    EXPECT_EQ(OvkBGDefaultRowBytes(3, 48), 0);

    ovkb_gio_test::PlainReader r;
    void* a = r.GetBitmapInfo();
    void* b = r.GetBitmapInfo();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    // With no header to copy, the geometry falls back to 0 and no error is raised.
    r.infoSize = 0;
    EXPECT_EQ(r.GetBitmapInfo(), nullptr);
    EXPECT_EQ(r.GetHeight(), 0);
    r.infoSize = 40;
    r.copyFails = true;
    EXPECT_EQ(r.GetBitmapInfo(), nullptr);
    EXPECT_EQ(r.GetWidth(), 0);
}

TEST(OvkBGIOR, SkipsRows)
{
    ovkb_gio_test::PlainReader r;
    EXPECT_EQ(r.SkipLines(2), 0);
    EXPECT_EQ(r.GetCurrentRow(), 2);
    // Two rows are already used, and 2 + 4 is more than 3.
    EXPECT_EQ(r.SkipLines(4), kOvkBFailed);
    int done = 0;
    char buffer[8];
    // The reader stands at row 2, and going on from there would need 2 + 2 rows of 3. The call
    // works only because it goes back to the start and skips forward to row 1 first.
    EXPECT_EQ(r.ReadLinesAt(1, 2, &done, buffer), buffer);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(r.ReadLinesAt(3, 1, &done, buffer), nullptr);
}

TEST(OvkBGIOW, ChecksHeaders)
{
    struct Case {
        int width;
        int height;
        bool ok;
    };
    // Width runs from 1 to 32767 and height from -1 to -32767. A positive height, which means
    // bottom-up rows, is refused, as is 32768 in either direction.
    const Case kCases[] = {{1, -1, true}, {32767, -32767, true}, {0, -1, false},  {32768, -1, false},   {1, 1, false},
                           {1, 0, false}, {1, -32768, false},    {-5, -5, false}, {32767, -32767, true}};
    for (const Case& c : kCases) {
        ovkb_gio_test::PlainWriter w;
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = c.width;
        h.biHeight = c.height;
        EXPECT_EQ(w.CheckBitmapInfo(&h), c.ok) << c.width << " x " << c.height;
    }
    ovkb_gio_test::PlainWriter w;
    // A null header is answered with false and is not read.
    EXPECT_FALSE(w.CheckBitmapInfo(nullptr));
}

TEST(OvkBGIOW, OpensAndClosesThroughTheDevice)
{
    using namespace ovkb_gio_test;
    corvane_test::TempFolder folder;
    const OvkBMPathName path(folder.File("w.bin").c_str());
    const char block[4] = {};
    PlainWriter blockOnly;
    // The reader accepts a block without a path; the writer does not.
    EXPECT_EQ(blockOnly.Open(nullptr, block, 4), kOvkBBadArgument) << "a block alone is not enough";
    EXPECT_FALSE(blockOnly.IsOpen());
    PlainWriter w;
    EXPECT_EQ(w.Open(&path, nullptr, 0), kOvkBFailed) << "no device";
    EXPECT_FALSE(w.IsOpen());

    OvkBMDevice_MSDOS device;
    w.SetDevice(&device);
    RecordingProgress progress;
    w.SetProgress(&progress);
    ASSERT_EQ(w.Open(&path, nullptr, 0), 0);
    EXPECT_TRUE(w.IsOpen());
    // One Open raises both flags; further down, IsOpen is already true with only flag A set.
    EXPECT_TRUE(w.GetOpenFlagA());
    EXPECT_TRUE(w.GetOpenFlagB());
    int n = 0;
    // The bytes go straight to the stream, past WriteLines, which does nothing in PlainWriter.
    ASSERT_EQ(w.GetStream()->Write(3, &n, "abc"), 0);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.GetStream(), nullptr);
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);
    ASSERT_EQ(w.OpenExisting(&path, nullptr, 0), 0);
    // OpenExisting keeps the content: the three bytes written before Close are still there.
    EXPECT_EQ(w.GetStream()->GetSize(), 3);
    w.Close();

    // OpenStream keeps the caller's stream; Close closes it but keeps it.
    OvkBMWrite_MSDOS own;
    // OpenStream is given a stream that is already open, since it receives no path to open it
    // with.
    ASSERT_EQ(own.OpenExisting(&path, nullptr, 0), 0);
    ASSERT_EQ(w.OpenStream(&own), 0);
    EXPECT_EQ(w.GetStream(), &own);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(own.IsOpen(), 0) << "closed";

    // Open after SetStream replaces the caller's stream by one of the device.
    OvkBMWrite_MSDOS other;
    // This stream is never opened, and Open puts another in its place. It lives on the stack, so
    // the writer must not delete it.
    w.SetStream(&other);
    ASSERT_EQ(w.Open(&path, nullptr, 0), 0);
    EXPECT_NE(w.GetStream(), &other);
    w.Close();

    PlainWriter flags;
    // No device or stream is involved; the flags alone decide what IsOpen answers.
    flags.SetOpenFlagA(true);
    EXPECT_TRUE(flags.IsOpen());
    flags.SetOpenFlag(false);
    EXPECT_FALSE(flags.IsOpen());
    flags.SetPairFlag(true);
    EXPECT_TRUE(flags.GetPairFlagA());
    EXPECT_TRUE(flags.GetPairFlagB());
    EXPECT_EQ(flags.Query64(), 1);
    EXPECT_EQ(flags.Query58(0), kOvkBFailed);
    // PlainWriter's SetBitmapInfo stores nothing, so there is no header to return and the height
    // falls back to 0.
    EXPECT_EQ(flags.GetBitmapInfo(), nullptr);
    EXPECT_EQ(flags.GetHeight(), 0);
    EXPECT_EQ(flags.GetImageCount(), 1);
}
