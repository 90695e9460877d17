// The reader facade: its state machine, the steps it takes on its own,
// reading from memory and byte streams, and exceptions inside readers.
#include "OvkBGIORDerive.h"

#include "BmpTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

using bmp_test::Picture;

namespace {
namespace ovkbgior_derive_test {

// Tests declare this before the facade, so that both tables are still alive when the facade is
// destroyed.
struct DeriveAccesses {
    OvkBGIORAccess readers;
    OvkBMDeviceAccess devices;
};

// A reader of a 20 x 10 picture of 24 bits that also offers half the size.
class SizedReader : public OvkBGIOR {
public:
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override
    {
        buffer[0] = 0;
        return 0;
    }
    OvkBResult SetOutputSize(int w, int) override
    {
        // Only the width decides; the height is ignored, because CopyBitmapInfo derives it from
        // the width.
        if (w != 20 && w != 10)
            return -1;
        m_width = w;
        return 0;
    }
    OvkBResult GetImageDimensions(int* w, int* h, int selector) override
    {
        *w = selector == -2 ? 10 : 20;
        *h = selector == -2 ? 5 : 10;
        return 0;
    }
    int GetBitmapInfoSize() override { return 40; }
    OvkBResult CopyBitmapInfo(void* destination) override
    {
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = m_width;
        // Half the width, negated for top-down rows: a width of 20 gives -10 and a width of 10
        // gives -5.
        h.biHeight = -m_width / 2;
        h.biBitCount = 24;
        memcpy(destination, &h, sizeof h);
        return 0;
    }
    void* ReadLines(int count, int* done, void* destination) override
    {
        ++reads;
        *done = count;
        // No pixels are written and the rows never run out; the tests that use this reader look at
        // state and counts, not at picture data.
        return destination;
    }
    OvkBResult StartRead() override { return 0; }
    OvkBResult BeginDecode() override
    {
        // Counting before the base call lets a test see when the facade starts decoding by itself.
        // The base call must stay, since BeginDecode is what caches the geometry.
        ++begins;
        return OvkBGIOR::BeginDecode();
    }
    int GetInfoTextCount() override { return 0; }
    OvkBResult GetInfoText(int, OvkBGAttrValue*) override { return -1; }
    // The exception is deliberate: ExceptionsBecomeCodes uses it through ThrowingReader.
    OvkBResult GetAttribute(uint32_t, OvkBGAttrValue*) override { throw std::runtime_error("attribute"); }
    int GetSizeCount() override { return 2; }

    int begins = 0;
    int reads = 0;

private:
    // Starts at the full size, so the geometry is valid before any SetOutputSize.
    int m_width = 20;
};

// A reader whose geometry and rows throw.
class ThrowingReader : public SizedReader {
public:
    // An int is not derived from std::exception, so a facade that caught only that class would let
    // this one through.
    int GetWidth() override { throw 7; }
    void* ReadLines(int, int*, void*) override { throw std::bad_alloc(); }
};

}  // namespace ovkbgior_derive_test
}  // namespace

TEST(OvkBGIORDerive, NothingOpen)
{
    OvkBGIORDerive f;
    // Closing with nothing open counts as success, so Close needs no check before it.
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.OpenReader(nullptr, nullptr, 0), kOvkBNotOpen);
    EXPECT_EQ(f.LoadImage(0), kOvkBNotOpen);
    EXPECT_EQ(f.UnloadImage(), kOvkBNotOpen);
    char info[64];
    EXPECT_EQ(f.CopyBitmapInfo(info), kOvkBNotOpen);
    EXPECT_EQ(f.StartRead(), kOvkBNotOpen);
    EXPECT_EQ(f.SkipLines(1), kOvkBNotOpen);
    int x, y;
    EXPECT_EQ(f.GetImagePosition(&x, &y), kOvkBNotOpen);
    OvkBGAttrValue v;
    EXPECT_EQ(f.GetAttribute(kOvkBGAttrExtension, &v), kOvkBNotOpen);
    EXPECT_EQ(f.GetInfoText(0, &v), kOvkBNotOpen);
    EXPECT_EQ(f.GetImageDimensions(&x, &y, -1), kOvkBNotOpen);
    // From here to SetPath the answer is kOvkBFailed, not kOvkBNotOpen. A caller that tests for
    // one code only would miss half of the cases.
    EXPECT_EQ(f.EndDecode(), kOvkBFailed);
    EXPECT_EQ(f.BeginDecode(), kOvkBFailed);
    EXPECT_EQ(f.SetRowOrder(1), kOvkBFailed);
    EXPECT_EQ(f.SetPath(nullptr), kOvkBFailed);
    // Getters have no way to return a code and fall back to neutral values: 1 for the row order, 0
    // for counts and sizes, null for pointers.
    EXPECT_EQ(f.GetRowOrder(), 1);
    EXPECT_EQ(f.GetImageCount(), 0);
    EXPECT_EQ(f.GetWidth(), 0);
    EXPECT_EQ(f.GetBitmapInfo(), nullptr);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Reserve(1), 0);
    // On failure the count receives the error code, not a number of rows; the 5 shows that it was
    // overwritten.
    int done = 5;
    EXPECT_EQ(f.ReadLines(1, &done, info), nullptr);
    EXPECT_EQ(done, kOvkBNotOpen);
    EXPECT_EQ(f.ReadLines(1, nullptr, info), nullptr) << "a null count pointer is replaced";
    EXPECT_EQ(f.GetVersion(), 1);
    // The buffer starts full so that the empty name proves that a terminator was written.
    char name[4] = {'x', 'x', 'x', 0};
    EXPECT_EQ(f.GetName(name), 0);
    EXPECT_STREQ(name, "");
}

TEST(OvkBGIORDerive, OpenCloseStateMachine)
{
    corvane_test::TempFolder folder;
    ovkbgior_derive_test::DeriveAccesses a;
    const Picture p = bmp_test::MakePicture(5, 4, 24, 5);
    const std::string file = folder.File("p.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, bmp_test::BmpFileOf(p, false)));
    const std::vector<uint8_t> bytes = bmp_test::BmpFileOf(p, true);

    OvkBGIORDerive f;
    ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, nullptr), 0);
    EXPECT_TRUE(f.GetOpenFlag());
    EXPECT_TRUE(f.IsOpen());
    // A refused second open must not disturb the first one: the picture count below is still
    // answered.
    EXPECT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, nullptr), kOvkBAlreadyOpen);
    EXPECT_EQ(f.OpenMemory(bytes.data(), static_cast<int>(bytes.size()), 0, &a.readers), kOvkBAlreadyOpen);
    EXPECT_EQ(f.GetImageCount(), 1);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_FALSE(f.GetOpenFlag());
    // The reader that Open made is gone after Close, so a pointer taken from GetReader must not be
    // kept beyond it.
    EXPECT_EQ(f.GetReader(), nullptr);
    ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, nullptr), 0) << "open again after Close";
    f.Close();

    // Failed opens leave the facade closed, holding nothing.
    EXPECT_EQ(f.Open(folder.File("missing.bmp").c_str(), &a.devices, &a.readers, nullptr), kOvkBFailed);
    EXPECT_EQ(f.GetReader(), nullptr);
    EXPECT_FALSE(f.GetOpenFlag());
    EXPECT_EQ(f.Open(folder.File("p.jpg").c_str(), &a.devices, &a.readers, nullptr), kOvkBFailed);
    // A null name is a bad argument, while a name that cannot be opened gives kOvkBFailed.
    EXPECT_EQ(f.Open(nullptr, &a.devices, &a.readers, nullptr), kOvkBBadArgument);

    // A null block, a length of 0 and a missing reader table are each refused as bad arguments.
    EXPECT_EQ(f.OpenMemory(nullptr, 10, 0, &a.readers), kOvkBBadArgument);
    EXPECT_EQ(f.OpenMemory(bytes.data(), 0, 0, &a.readers), kOvkBBadArgument);
    EXPECT_EQ(f.OpenMemory(bytes.data(), 10, 0, nullptr), kOvkBBadArgument);
    // Here the block, its length and the table are all good; the 5 in the third argument is what
    // fails, and it gives kOvkBNotOpen, not kOvkBBadArgument.
    EXPECT_EQ(f.OpenMemory(bytes.data(), static_cast<int>(bytes.size()), 5, &a.readers), kOvkBNotOpen);
    EXPECT_EQ(f.OpenStorage(nullptr, 0, &a.readers), kOvkBBadArgument);
    EXPECT_FALSE(f.GetOpenFlag());
}

TEST(OvkBGIORDerive, TakesTheFirstStepsItself)
{
    corvane_test::TempFolder folder;
    ovkbgior_derive_test::DeriveAccesses a;
    const Picture p = bmp_test::MakePicture(6, 3, 8, 6);
    // The upper-case extension must find the same reader as the lower-case one in the test above.
    const std::string file = folder.File("q.BMP");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, bmp_test::BmpFileOf(p, false)));
    {
        OvkBGIORDerive f;
        ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, nullptr), 0);
        // Open alone does not load a picture; that waits for the first call that needs one.
        EXPECT_FALSE(f.IsImageLoaded());
        // GetWidth is therefore not a pure getter: it changes the facade's state, and the explicit
        // LoadImage below fails because the picture is already loaded.
        EXPECT_EQ(f.GetWidth(), 6) << "loads picture 0 and chooses the full size";
        EXPECT_TRUE(f.IsImageLoaded());
        EXPECT_EQ(f.LoadImage(0), kOvkBFailed);
        EXPECT_EQ(f.GetSizeCount(), 1);
        // Asking for the geometry loads and sizes the picture but does not begin decoding.
        EXPECT_EQ(f.EndDecode(), kOvkBFailed) << "not decoding";
    }
    {
        OvkBGIORDerive f;
        ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, nullptr), 0);
        // Six pixels of 8 bits take 6 bytes, padded to 8.
        std::vector<uint8_t> row(8);
        int done = 0;
        ASSERT_NE(f.ReadLines(1, &done, row.data()), nullptr) << "load, size, begin and one row";
        EXPECT_EQ(done, 1);
        EXPECT_EQ(row, p.rows[0]);
        EXPECT_TRUE(f.IsDecoding());
        // Unloading ends decoding as well, so no EndDecode is needed before it.
        EXPECT_EQ(f.UnloadImage(), 0);
        EXPECT_FALSE(f.IsDecoding());
        EXPECT_FALSE(f.IsImageLoaded());
        // Row 2 is the last of the three rows. The request has to go through load, size and begin
        // again, because UnloadImage undid them all.
        ASSERT_NE(f.ReadLinesAt(2, 1, &done, row.data()), nullptr) << "loads again";
        EXPECT_EQ(row, p.rows[2]);
    }
}

TEST(OvkBGIORDerive, ReducedSizeUntilDecodingCachesIt)
{
    // The test owns this reader; it is declared before the facade and detached at the end, so the
    // facade never has to delete it.
    ovkbgior_derive_test::SizedReader reader;
    const char block[16] = {};
    OvkBGIORDerive f;
    f.SetReader(&reader);
    ASSERT_EQ(f.OpenReader(nullptr, block, 16), 0);
    // The width comes from the header that SizedReader fills from m_width, so until decoding
    // begins it follows each SetOutputSize.
    EXPECT_EQ(f.GetWidth(), 20);
    ASSERT_EQ(f.SetOutputSize(10, 5), 0);
    EXPECT_EQ(f.GetWidth(), 10);
    EXPECT_EQ(f.GetHeight(), 5);
    ASSERT_EQ(f.BeginDecode(), 0);
    EXPECT_EQ(reader.begins, 1);
    // The reader itself is at 20 from here on, but the facade goes on answering from the values it
    // cached when decoding began.
    ASSERT_EQ(f.SetOutputSize(20, 10), 0);
    EXPECT_EQ(f.GetWidth(), 10) << "cached by BeginDecode";
    // The new size cleared the decoding flag: the next row request begins again.
    int done = 0;
    char rows[64];
    ASSERT_NE(f.ReadLines(1, &done, rows), nullptr);
    EXPECT_EQ(reader.begins, 2);
    // The second BeginDecode refreshed the cache, so facade and reader agree again.
    EXPECT_EQ(f.GetWidth(), 20);
    EXPECT_EQ(f.EndDecode(), 0);
    EXPECT_EQ(f.GetSizeCount(), 2);
    f.SetReader(nullptr);
}

TEST(OvkBGIORDerive, ExceptionsBecomeCodes)
{
    ovkbgior_derive_test::ThrowingReader reader;
    const char block[16] = {};
    OvkBGIORDerive f;
    f.SetReader(&reader);
    ASSERT_EQ(f.OpenReader(nullptr, block, 16), 0);
    // A geometry getter swallows the exception and answers 0, the same value as with nothing open.
    EXPECT_EQ(f.GetWidth(), 0);
    OvkBGAttrValue v;
    // A std::runtime_error here and the int from GetWidth further down end in the same code, so
    // the code does not tell what was thrown.
    EXPECT_EQ(f.GetAttribute(kOvkBGAttrExtension, &v), kOvkBException);
    int done = 0;
    char rows[64];
    // The failure reaches the caller twice, as a null pointer and as the code in place of the row
    // count.
    EXPECT_EQ(f.ReadLines(1, &done, rows), nullptr);
    EXPECT_EQ(done, kOvkBException);
    EXPECT_EQ(f.BeginDecode(), kOvkBException) << "BeginDecode caches the width, which throws";
    f.SetReader(nullptr);
}

TEST(OvkBGIORDerive, ProgressObjectsReachTheReader)
{
    corvane_test::TempFolder folder;
    ovkbgior_derive_test::DeriveAccesses a;
    const std::string file = folder.File("r.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, bmp_test::BmpFileOf(bmp_test::MakePicture(2, 2, 24, 1), true)));
    // Both objects are declared before the facade, because the last open below is ended only by
    // the facade's destructor.
    OvkBProgress pending, argument;
    OvkBGIORDerive f;
    // No reader exists yet, so the facade holds the object until the next Open.
    EXPECT_EQ(f.SetProgress(&pending), 0);
    ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, nullptr), 0);
    EXPECT_EQ(f.GetProgress(), &pending);
    // Open starts the progress object; the test never calls it directly.
    EXPECT_TRUE(pending.IsStarted());
    f.Close();
    ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, &argument), 0);
    EXPECT_EQ(f.GetProgress(), &argument) << "the pending object was used once";
    f.Close();
    f.SetProgress(&pending);
    ASSERT_EQ(f.Open(file.c_str(), &a.devices, &a.readers, &argument), 0);
    EXPECT_EQ(f.GetProgress(), &argument) << "the argument wins over the pending object";
}

TEST(OvkBGIORDerive, ReadsFromMemoryAndByteStreams)
{
    ovkbgior_derive_test::DeriveAccesses a;
    for (int bits : {1, 8, 16, 24, 32}) {
        const Picture p = bmp_test::MakePicture(11, 6, bits, 40u + bits);
        const std::vector<uint8_t> bytes = bmp_test::BmpFileOf(p, bits % 16 == 0);
        {
            OvkBGIORDerive f;
            // The same vector serves both blocks below and stays alive and unchanged while a
            // facade reads from it.
            ASSERT_EQ(f.OpenMemory(bytes.data(), static_cast<int>(bytes.size()), 0, &a.readers), 0) << bits;
            Picture back;
            ASSERT_EQ(bmp_test::ReadOpenFacade(f, &back), 0);
            EXPECT_EQ(back.rows, p.rows) << bits;
            // The open state is checked before the name is used: x.bmp was never written, yet the
            // answer is kOvkBAlreadyOpen.
            EXPECT_EQ(f.Open("x.bmp", &a.devices, &a.readers, nullptr), kOvkBAlreadyOpen);
            EXPECT_EQ(f.Close(), 0);
            EXPECT_EQ(f.GetReader(), nullptr);
        }
        {
            // The storage belongs to the test and must outlive the facade, so it is declared
            // first.
            OvkZStorageMemBrowse storage(bytes.data(), static_cast<int>(bytes.size()));
            OvkBGIORDerive f;
            ASSERT_EQ(f.OpenStorage(&storage, 0, &a.readers), 0) << bits;
            Picture back;
            ASSERT_EQ(bmp_test::ReadOpenFacade(f, &back), 0);
            EXPECT_EQ(back.rows, p.rows) << bits;
        }  // the destructor closes and deletes the owned stream and reader
    }
}

TEST(OvkBGIORDerive, DefaultAccessesAreSetOnce)
{
    // The defaults are kept as plain pointers for the whole process, hence static objects that do
    // not die with the test.
    static OvkBGIORAccess readers;
    static OvkBGIOWAccess writers;
    static OvkBMDeviceAccess devices;
    static OvkBGIORAccess otherReaders;
    // This passes only if nothing in the process has set the defaults earlier, since the first
    // call wins.
    EXPECT_EQ(OvkBGInitDefaultAccess(&readers, &writers, &devices), 0);
    EXPECT_EQ(OvkBGGetDefaultReaderAccess(), &readers);
    EXPECT_EQ(OvkBGGetDefaultWriterAccess(), &writers);
    EXPECT_EQ(OvkBGGetDefaultDeviceAccess(), &devices);
    // The answer is 0 even though nothing changes, so it does not tell whether the call took
    // effect.
    EXPECT_EQ(OvkBGInitDefaultAccess(&otherReaders, nullptr, nullptr), 0);
    EXPECT_EQ(OvkBGGetDefaultReaderAccess(), &readers) << "later calls change nothing";
    // The setter replaces the default at any time, unlike the call above. The new value stays in
    // force for later tests in the same process.
    EXPECT_EQ(OvkBGSetDefaultReaderAccess(&otherReaders), 0);
    EXPECT_EQ(OvkBGGetDefaultReaderAccess(), &otherReaders);
}
