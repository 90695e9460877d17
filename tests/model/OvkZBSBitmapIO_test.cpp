/*
 * Exercises how a bitmap object is stored and read back by working on the raw bytes of one
 * container block. A picture object is written to a file, its block is fetched as a byte vector,
 * and the tests inspect that vector, patch single fields in it or mutate it. The bytes then go
 * into a new file and are read into a fresh object, whose pixels, flags or result code are
 * checked. Every field is found by a fixed offset, so the constants below must match the written
 * layout.
 */
#include "OvkZBSBitmap.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"
#include "OvkZImageFileIO.h"
#include "OvkZKeyTable.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include "../buffer/RasterTestSupport.h"
#include "FilterTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using filter_test::ReadFirstBlock;
using filter_test::WriteOneBlock;
using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

namespace {
namespace ovkzbs_bitmap_io_test {

// Version 2 prefix: five 32-bit values at 0, 4, 8, 12 and 16, then two flag bytes and two zero
// bytes, which makes 24.
const int kPrefix = 24;
const int kCommon = OvkZBSBase::kRecordHeaderSize + OvkZBSBase::kOpacityBlockSize;
// Counted from the start of the common record, so in the block the kind lies at 24 + 596 = 620 and
// the quality at 624.
const int kLayerInfoKind = 596;  // in the common record, the JPEG quality after it

// Does no bounds check: the caller must know that four bytes exist at the offset. The byte order
// flag has to equal the one in Put32.
int32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(OvkZByteOrder::GetUInt32(b.data() + at, false));
}

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    OvkZByteOrder::PutUInt32(b->data() + at, v, false);
}

class BitmapIOTest : public raster_test::SectionFixture {
protected:
    // Channels wrap at 256: with seed 1, x = 37 gives 260, stored as 4. Alpha falls with x and
    // stays above zero for widths up to 255; at width 70 the lowest is 186.
    OvkZTccb* Picture(int w, int h, int seed)
    {
        OvkZTccb* b = Make(4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPx(b, x, y, Px(uint8_t(x * 7 + seed), uint8_t(y * 3), uint8_t(seed), uint8_t(255 - x)));
        return b;
    }

    // The three pictures differ in size and seed, so a mix-up on reading shows in SamePixels.
    // Checks here are EXPECT because gtest's fatal ASSERT needs a function returning void.
    std::unique_ptr<OvkZBSBitmap> MakeFull()
    {
        std::unique_ptr<OvkZBSBitmap> b(new OvkZBSBitmap(Picture(70, 40, 1)));
        b->SetName("picture");
        EXPECT_EQ(b->SetTccb(Picture(20, 10, 2), 1), kOvkOk);
        EXPECT_EQ(b->SetTccbAppendix(Picture(8, 8, 3)), kOvkOk);
        // Flags go to whichever buffer is active, so the switch must surround both setters; the
        // first buffer keeps its own flags.
        b->SetSecondActive(true);
        b->SetVisible(false);  // the second buffer's flags
        b->SetTransparent(false);
        b->SetSecondActive(false);
        EXPECT_EQ(b->SetPosition(OvkZPointW(12, 5)), kOvkOk);
        return b;
    }

    std::vector<uint8_t> Write(OvkZBSBitmap* b, const std::string& name)
    {
        const std::string path = folder.File(name);
        WriteOneBlock(path, [&](OvkZFileFormat* f) {
            OvkZTccbElementSaveTable table;
            EXPECT_EQ(b->WriteTo(f, -1, &table, nullptr, nullptr, true), kOvkOk);
        });
        return ReadFirstBlock(path);
    }

    // Wraps the bytes in a new block, so patched data needs no repair of the file around it. The
    // result is returned unchecked because several tests expect a refusal.
    OvkZResult Read(OvkZBSBitmap* b, const std::vector<uint8_t>& bytes, const std::string& name)
    {
        const std::string path = folder.File(name);
        WriteOneBlock(path, bytes);
        OvkZFileFormat f;
        filter_test::OpenFirstBlock(path, &f);
        OvkZTccbElementSaveTable table;
        return b->ReadFrom(&f, nullptr, &table, true);
    }

    static bool SamePixels(OvkZTccb* a, OvkZTccb* b)
    {
        // Two null buffers also count as different, so an element that was lost on both sides
        // can't pass as equal.
        if (a == nullptr || b == nullptr || a->GetRect() != b->GetRect())
            return false;
        const OvkZRect r = a->GetRect();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (GetPx(a, x, y) != GetPx(b, x, y))
                    return false;
        return true;
    }
};

}  // namespace ovkzbs_bitmap_io_test
using ovkzbs_bitmap_io_test::BitmapIOTest;
}  // namespace

TEST_F(BitmapIOTest, PrefixLayoutAndRoundTrip)
{
    using namespace ovkzbs_bitmap_io_test;
    std::unique_ptr<OvkZBSBitmap> b = MakeFull();
    const std::vector<uint8_t> bytes = Write(b.get(), "a.mpf");
    // Stops the test before the fixed offsets are read from a block that is too short.
    ASSERT_GT(bytes.size(), size_t(kPrefix + kCommon));
    EXPECT_EQ(Get32(bytes, 0), 2);
    EXPECT_EQ(Get32(bytes, 4), kPrefix);
    EXPECT_EQ(Get32(bytes, 8), kPrefix + kCommon);  // no base appendix
    EXPECT_GT(Get32(bytes, 12), Get32(bytes, 8));
    EXPECT_EQ(Get32(bytes, 16), 2);
    EXPECT_EQ(bytes[20], 0);  // second visible
    EXPECT_EQ(bytes[21], 0);  // second transparent
    EXPECT_EQ(bytes[22] | bytes[23], 0);

    // Reading needs buffers to fill, so the target starts with an empty picture instead of
    // nullptr.
    OvkZBSBitmap back(Make(4));
    ASSERT_EQ(Read(&back, bytes, "b.mpf"), kOvkOk);
    EXPECT_STREQ(back.GetName(), "picture");
    EXPECT_TRUE(SamePixels(back.GetTccb(0), b->GetTccb(0)));
    EXPECT_TRUE(SamePixels(back.GetTccb(1), b->GetTccb(1)));
    EXPECT_TRUE(SamePixels(back.GetTccbAppendix(), b->GetTccbAppendix()));
    // The first buffer is still visible, so the stored flags only show while the second is active.
    back.SetSecondActive(true);
    EXPECT_FALSE(back.IsVisible());
    EXPECT_FALSE(back.IsTransparent());
    back.SetSecondActive(false);
    EXPECT_EQ(back.GetPosition().x, 12.0);
    // Written again, the record is the same byte for byte.
    EXPECT_EQ(Write(&back, "c.mpf"), bytes);
}

// An object read as JPEG data at quality 90 keeps that data for an equal or
// higher quality and marks it for encoding again for a lower one.
TEST_F(BitmapIOTest, StoredJpegQualityDecidesOnEncodingAgain)
{
    using namespace ovkzbs_bitmap_io_test;
    auto info = [](int32_t quality) {
        std::unique_ptr<OvkZImageFileIOLayerInfo> i(new OvkZImageFileIOLayerInfo());
        EXPECT_EQ(i->SetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, &quality, 4), kOvkOk);
        return i;
    };
    std::vector<uint8_t> asJpeg;
    {
        // A record of an object stored as JPEG at quality 90: written as
        // plain pixels here (no JPEG encoder in this test), then marked.
        OvkZBSBitmap stored(Picture(16, 16, 5));
        asJpeg = Write(&stored, "j.mpf");
        // Only these two fields change; the pixel data stays plain, which suffices because the
        // test looks at the marking alone.
        Put32(&asJpeg, kPrefix + kLayerInfoKind, OvkZBSBase::kJpegStorage);
        Put32(&asJpeg, kPrefix + kLayerInfoKind + 4, 90);
    }
    struct Case {
        int32_t quality;
        bool reencode;
    };
    for (const Case& c : {Case{95, false}, Case{90, false}, Case{80, true}}) {
        // A new object for each quality, since a mark once set would carry over into the next
        // case.
        OvkZBSBitmap back(Make(4));
        ASSERT_EQ(Read(&back, asJpeg, "r.mpf"), kOvkOk);
        ASSERT_EQ(back.GetLayerInfoKind(), OvkZBSBase::kJpegStorage);
        EXPECT_FALSE(back.NeedsReencode());
        EXPECT_EQ(back.SetLayerInfo(OvkZBSBase::kJpegStorage, info(c.quality).get()), kOvkOk);
        EXPECT_EQ(back.NeedsReencode(), c.reencode) << c.quality;
    }
}

TEST_F(BitmapIOTest, ObjectWithoutElementsStoresNone)
{
    using namespace ovkzbs_bitmap_io_test;
    OvkZBSBitmap empty(nullptr);
    const std::vector<uint8_t> bytes = Write(&empty, "a.mpf");
    // The block ends right after the common record, and zero offsets stand for absent elements.
    EXPECT_EQ(bytes.size(), size_t(kPrefix + kCommon));
    EXPECT_EQ(Get32(bytes, 8), 0);
    EXPECT_EQ(Get32(bytes, 12), 0);
    EXPECT_EQ(Get32(bytes, 16), 0);
    OvkZBSBitmap back(nullptr);
    EXPECT_EQ(Read(&back, bytes, "b.mpf"), kOvkOk);
}

// A record with two elements read into an object made without a second
// element, a count above two or a prefix of another version is refused.
TEST_F(BitmapIOTest, RecordsThatDoNotFitAreRefused)
{
    using namespace ovkzbs_bitmap_io_test;
    std::unique_ptr<OvkZBSBitmap> b = MakeFull();
    const std::vector<uint8_t> bytes = Write(b.get(), "a.mpf");
    {
        OvkZBSBitmap firstOnly(Make(4));
        // Takes away the second buffer, leaving the record's second element nowhere to go.
        ASSERT_EQ(firstOnly.SetTccb(nullptr, 1), kOvkOk);
        EXPECT_EQ(Read(&firstOnly, bytes, "b.mpf"), kOvkErrContainerRead);
    }
    struct Case {
        size_t at;
        uint32_t value;
        OvkZResult expected;
    };
    // Offset 0 holds the version, 16 the element count, and 4, 8 and 12 hold positions in the
    // block. Positions 8 and 4 fall inside the 24-byte prefix, 0x7FFFFFFF lies far past the end,
    // and 0x80000000 is negative as a signed value, as is the count 0xFFFFFFFF (-1).
    const Case cases[] = {
        {0, 3, kOvkErrContainerVersion},
        {0, 0, kOvkErrContainerVersion},
        {16, 3, kOvkErrContainerRead},
        {16, 0xFFFFFFFFu, kOvkErrContainerRead},
        {4, 8, kOvkErrContainerBadBlock},
        {4, 0x7FFFFFFFu, kOvkErrContainerBadBlock},
        {8, 0x80000000u, kOvkErrContainerBadBlock},
        {12, 0x7FFFFFFFu, kOvkErrContainerBadBlock},
        {8, 4, kOvkErrContainerBadBlock},
    };
    for (const Case& c : cases) {
        // Starts from the intact record each time, so exactly one field is wrong per case.
        std::vector<uint8_t> bad = bytes;
        Put32(&bad, c.at, c.value);
        OvkZBSBitmap back(Make(4));
        EXPECT_EQ(Read(&back, bad, "c.mpf"), c.expected) << c.at << " " << c.value;
    }
}

TEST_F(BitmapIOTest, OlderPrefixReadsStoredBuffers)
{
    using namespace ovkzbs_bitmap_io_test;
    // Version 1: prefix, common record, then a stored image buffer.
    OvkZTccb* picture = Picture(30, 20, 4);
    const std::string path = folder.File("old.mpf");
    WriteOneBlock(path, [&](OvkZFileFormat* f) {
        // The fourth value stays zero. The writes below must follow in the order the offsets
        // promise: prefix up to 16, common record, then the buffer at 16 + kCommon.
        std::vector<uint8_t> prefix(16, 0);
        Put32(&prefix, 0, 1);
        Put32(&prefix, 4, 16);
        Put32(&prefix, 8, 16 + kCommon);
        EXPECT_EQ(f->WriteData(prefix.data(), 16), kOvkOk);
        OvkZBSBase common;
        EXPECT_EQ(common.WriteTo(f, -1, nullptr, nullptr, nullptr, true), kOvkOk);
        EXPECT_EQ(section->WriteTccb(picture, f, 0, nullptr, nullptr, nullptr), kOvkOk);
    });
    const std::vector<uint8_t> bytes = ReadFirstBlock(path);
    OvkZBSBitmap back(Make(4));
    ASSERT_EQ(Read(&back, bytes, "b.mpf"), kOvkOk);
    EXPECT_TRUE(SamePixels(back.GetTccb(0), picture));
    // Without a first buffer the stored picture can't be taken in, so the same bytes are refused.
    OvkZBSBitmap none(nullptr);
    EXPECT_EQ(Read(&none, bytes, "c.mpf"), kOvkErrContainerRead);
}

// Either result is fine for a mutated record; what matters is that each read returns.
TEST_F(BitmapIOTest, MutationCorpus)
{
    std::unique_ptr<OvkZBSBitmap> b = MakeFull();
    const std::vector<uint8_t> good = Write(b.get(), "a.mpf");
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 30, 120);
    int accepted = 0;
    for (const std::vector<uint8_t>& bytes : corpus) {
        OvkZBSBitmap back(Make(4));
        if (Read(&back, bytes, "m.mpf") == kOvkOk)
            ++accepted;
    }
    // Guards against a corpus that is refused throughout, which would leave the element reading
    // untested.
    EXPECT_GT(accepted, 0);
}
