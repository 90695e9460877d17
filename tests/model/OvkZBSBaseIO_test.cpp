/*
 * Pins down how an OvkZBSBase object is stored as a record and read back, then checks the object's
 * settings in memory. The storage tests share one path: an object is filled, Write puts it into a
 * one-block container and returns the block's bytes, the test checks or edits those bytes at fixed
 * offsets, and Read wraps them in a new container for a second object. A record is a header, an
 * opacity block and an optional appendix found through an offset in the header. Damage to the
 * first two refuses the whole record, while damage to the appendix costs just the appendix.
 */
#include "OvkZBSBase.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"
#include "OvkZImageFileIO.h"
#include "OvkZLookUpTable.h"

#include "FilterTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using filter_test::ReadFirstBlock;
using filter_test::WriteOneBlock;

namespace {
namespace ovkzbs_base_io_test {

// The opacity block starts at this offset, and kHeader + kOpacity is where the appendix of a
// freshly written record starts, so the tests address both parts through these two sizes.
const int kHeader = OvkZBSBase::kRecordHeaderSize;
const int kOpacity = OvkZBSBase::kOpacityBlockSize;

// There is no bounds check: the caller must know that four bytes exist at the offset. The last
// argument must match the one in Put32 and PutD, or edited fields would be read in another byte
// order.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return OvkZByteOrder::GetUInt32(b.data() + at, false);
}

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    OvkZByteOrder::PutUInt32(b->data() + at, v, false);
}

// Writes eight bytes, so a test that edits the factor at 560 ends exactly where the tracking
// factor at 568 begins.
void PutD(std::vector<uint8_t>* b, size_t at, double v)
{
    OvkZByteOrder::PutDouble(b->data() + at, v, false);
}

// An object with every stored field away from its default.
std::unique_ptr<OvkZBSBase> MakeFullObject()
{
    // The checks in this helper are EXPECT ones because gtest's ASSERT macros return without a
    // value, which a function returning an object can't do.
    std::unique_ptr<OvkZBSBase> o(new OvkZBSBase());
    o->SetName("Layer one");
    OvkZZoomTransform t;
    EXPECT_EQ(t.SetScaleW(2.5, 10.25, -3.5), kOvkOk);
    o->SetPlacement(t, nullptr);
    o->SetRenderMode(3);
    o->SetTrackingRenderMode(4);
    o->SetVisible(false);
    o->SetTransparent(true);
    o->SetOwnerTag(17);
    EXPECT_EQ(o->SetFactor(0.5), kOvkOk);
    EXPECT_EQ(o->SetTrackingFactor(2.0), kOvkOk);
    EXPECT_EQ(o->SetSizeLimit(1000, 2000), kOvkOk);
    EXPECT_EQ(o->SetTrackingSizeLimit(300, 400), kOvkOk);
    EXPECT_EQ(o->SetAuxSize(7, 8), kOvkOk);
    EXPECT_EQ(o->SetTrackingAuxSize(-1, 9), kOvkOk);
    OvkZImageFileIOLayerInfo info;
    int32_t quality = 90;
    // Both quality and info are locals that end with this function, yet the record written later
    // must still show 90. The object therefore has to hold its own data by then.
    EXPECT_EQ(info.SetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, &quality, 4), kOvkOk);
    EXPECT_EQ(o->SetLayerInfo(OvkZBSBase::kJpegStorage, &info), kOvkOk);
    o->GetOpacity()->SetOpacityKind(1);
    o->GetOpacity()->SetThreshold(10);
    o->SetOpacityValue(128);
    // Nothing here deletes the appendix, as SetAppendix hands it over to the object.
    OvkZBSAppendix* a = new OvkZBSAppendix();
    const char data[] = "appendix bytes";
    // The size counts the closing zero, 14 characters + 1 = 15, which lets the round trip compare
    // the data as a C string and gives the 15 in the expected record sizes.
    EXPECT_EQ(a->SetData(5, data, int32_t(sizeof data)), kOvkOk);
    o->SetAppendix(a);
    return o;
}

// Returns the block's content as the container gives it back, so offset 0 of the result is the
// first byte of the record and not of the file.
std::vector<uint8_t> Write(OvkZBSBase* o, const std::string& path, bool withCreateNo = true, int32_t kind = -1)
{
    WriteOneBlock(path, [&](OvkZFileFormat* f) {
        EXPECT_EQ(o->WriteTo(f, kind, nullptr, nullptr, nullptr, withCreateNo), kOvkOk);
    });
    return ReadFirstBlock(path);
}

// Reads the first block of a container holding bytes into o.
OvkZResult Read(OvkZBSBase* o, const std::string& path, const std::vector<uint8_t>& bytes, bool restore = true)
{
    // The bytes get a fresh container around them, so an edited or shortened record is still a
    // well-formed block and the failure has to come from the record's own reader. The result is
    // passed on unchecked because several tests expect an error.
    WriteOneBlock(path, bytes);
    OvkZFileFormat f;
    filter_test::OpenFirstBlock(path, &f);
    return o->ReadFrom(&f, nullptr, nullptr, restore);
}

}  // namespace ovkzbs_base_io_test
}  // namespace

// Existing files depend on these offsets. A failure here means the stored form has changed, even
// if writing and reading still agree with each other.
TEST(OvkZBSBaseIO, RecordLayout)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    std::unique_ptr<OvkZBSBase> o = MakeFullObject();
    std::vector<uint8_t> b = Write(o.get(), dir.File("a.mpf"));
    // The appendix adds 12 bytes for its three 32-bit fields (1, 5 and 15, checked below) and then
    // its 15 data bytes.
    ASSERT_EQ(b.size(), size_t(kHeader + kOpacity + 12 + 15));
    EXPECT_EQ(Get32(b, 0), 2u);
    EXPECT_EQ(Get32(b, 4), 816u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), "Layer one");
    EXPECT_EQ(OvkZByteOrder::GetDouble(&b[536], false), 2.5);
    EXPECT_EQ(Get32(b, 544), 3u);
    // The two flags take one byte each, hidden as 0 and transparent as 1, and the next 32-bit
    // field follows at 552.
    EXPECT_EQ(b[548], 0);
    EXPECT_EQ(b[549], 1);
    EXPECT_EQ(Get32(b, 552), 17u);
    // The appendix offset counts from the start of the record, so it equals the combined size of
    // the two parts before it.
    EXPECT_EQ(Get32(b, 556), uint32_t(kHeader + kOpacity));
    EXPECT_EQ(Get32(b, 596), 2u);
    EXPECT_EQ(Get32(b, 600), 90u);
    // The byte at 604 tells whether a creation number was stored; the number itself follows at
    // 608.
    EXPECT_EQ(b[604], 1);
    EXPECT_EQ(int32_t(Get32(b, 608)), o->GetCreateNo());
    // The tail of the header has to be written as zeros. ASSERT ends the test at the first other
    // byte, so a bad tail gives one message instead of one for each byte.
    for (int i = 628; i < kHeader; ++i)
        ASSERT_EQ(b[i], 0) << i;
    // The opacity block.
    EXPECT_EQ(b[kHeader + 0], 2);
    // The opacity block starts with its version byte, here 2, and the opacity comes right after
    // it. Version 1 blocks keep the opacity at the same place.
    EXPECT_EQ(b[kHeader + 1], 128);
    EXPECT_EQ(Get32(b, kHeader + 4), 1u);
    EXPECT_EQ(Get32(b, kHeader + 8), 280u);
    EXPECT_EQ(Get32(b, kHeader + 12), uint32_t(OvkZBSOpacity::kModeOpacity));
    EXPECT_EQ(Get32(b, kHeader + 16), 1u);
    EXPECT_EQ(b[kHeader + 20], 10);
    // The appendix.
    EXPECT_EQ(Get32(b, kHeader + kOpacity), 1u);
    EXPECT_EQ(Get32(b, kHeader + kOpacity + 4), 5u);
    EXPECT_EQ(Get32(b, kHeader + kOpacity + 8), 15u);
}

TEST(OvkZBSBaseIO, RecordsRoundTripByteForByte)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    std::unique_ptr<OvkZBSBase> o = MakeFullObject();
    std::vector<uint8_t> first = Write(o.get(), dir.File("a.mpf"));
    // Starts from defaults, which MakeFullObject avoids, so a field that the reader skips shows up
    // as a difference below.
    OvkZBSBase back;
    ASSERT_EQ(Read(&back, dir.File("b.mpf"), first), kOvkOk);
    EXPECT_STREQ(back.GetName(), "Layer one");
    EXPECT_EQ(back.GetScale(), 2.5);
    EXPECT_EQ(back.GetPosition().x, 10.25);
    EXPECT_EQ(back.GetPosition().y, -3.5);
    EXPECT_FALSE(back.IsVisible());
    EXPECT_TRUE(back.IsTransparent());
    EXPECT_EQ(back.GetOwnerTag(), 17);
    EXPECT_EQ(back.GetFactor(), 0.5);
    EXPECT_EQ(back.GetTrackingFactor(), 2.0);
    OvkZIntPair p;
    ASSERT_EQ(back.GetTrackingSizeLimit(&p), kOvkOk);
    EXPECT_EQ(p.first, 300);
    EXPECT_EQ(p.second, 400);
    ASSERT_EQ(back.GetTrackingAuxSize(&p), kOvkOk);
    EXPECT_EQ(p.first, -1);
    // Equal numbers rely on Read's default of restoring them. Without that, the byte comparison
    // below would fail too, because the number is part of the record.
    EXPECT_EQ(back.GetCreateNo(), o->GetCreateNo());
    EXPECT_EQ(back.GetLayerInfoKind(), 2);
    ASSERT_NE(back.GetAppendix(), nullptr);
    EXPECT_EQ(back.GetAppendix()->GetId(), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(back.GetAppendix()->GetData()), "appendix bytes");
    ASSERT_NE(back.GetOpacity()->PeekSet(), nullptr);
    EXPECT_EQ(back.GetOpacity()->GetOpacity(), 128);
    EXPECT_EQ(back.GetOpacity()->GetThreshold(), 10);
    EXPECT_EQ(back.GetOpacity()->GetOpacityKind(), 1);
    std::vector<uint8_t> second = Write(&back, dir.File("c.mpf"));
    // Comparing whole records also covers stored fields that have no check of their own above,
    // such as the render modes.
    EXPECT_EQ(first, second);

    // The clone writes the same record.
    std::unique_ptr<OvkZBSBase> clone(o->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Write(clone.get(), dir.File("d.mpf")), first);
}

TEST(OvkZBSBaseIO, LongNamesAndUnterminatedNames)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    OvkZBSBase o;
    // The name is longer than its 512-byte field. The object keeps all 600 characters in memory,
    // and the cut happens on writing.
    std::string name(600, 'n');
    o.SetName(name.c_str());
    EXPECT_EQ(std::string(o.GetName()), name);
    std::vector<uint8_t> b = Write(&o, dir.File("a.mpf"));
    // The field covers offsets 8 to 519. Its last byte is kept for the closing zero, so 511
    // characters survive.
    EXPECT_EQ(b[8 + 510], 'n');
    EXPECT_EQ(b[8 + 511], 0);
    OvkZBSBase back;
    ASSERT_EQ(Read(&back, dir.File("b.mpf"), b), kOvkOk);
    EXPECT_EQ(std::string(back.GetName()), std::string(511, 'n'));

    // A name field filled to its last byte ends at the field's end.
    for (int i = 0; i < 512; ++i)
        b[8 + i] = 'x';
    // No zero is left in the field, so a reader that looked for one would run on into the bytes
    // from 520. The name must stop at 512 characters, and the scale stored after it must still
    // read as 1.0.
    ASSERT_EQ(Read(&back, dir.File("c.mpf"), b), kOvkOk);
    EXPECT_EQ(std::string(back.GetName()), std::string(512, 'x'));
    EXPECT_EQ(back.GetScale(), 1.0);
}

TEST(OvkZBSBaseIO, OpaqueObjectsStoreNoTables)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    OvkZBSBase o;
    std::vector<uint8_t> b = Write(&o, dir.File("a.mpf"));
    // This is the field that holds kModeOpacity for a translucent object. Here it carries another
    // mode, and reading the record back leaves the object without a table set.
    EXPECT_EQ(Get32(b, kHeader + 12), 4097u);
    EXPECT_EQ(b[kHeader + 1], 255);
    // An offset of 0 stands for no appendix, which agrees with the record ending right after the
    // opacity block.
    EXPECT_EQ(Get32(b, 556), 0u);
    EXPECT_EQ(Get32(b, 600), 75u);  // no quality in the layer information
    ASSERT_EQ(b.size(), size_t(kHeader + kOpacity));
    OvkZBSBase back;
    // Gives the target a table set first, so the test shows that reading removes old tables and
    // doesn't merely fail to make new ones.
    back.SetOpacityValue(10);
    ASSERT_NE(back.GetOpacity()->PeekSet(), nullptr);
    ASSERT_EQ(Read(&back, dir.File("b.mpf"), b), kOvkOk);
    EXPECT_EQ(back.GetOpacity()->PeekSet(), nullptr);
    EXPECT_EQ(back.GetOpacity()->GetOpacity(), 255);
}

TEST(OvkZBSBaseIO, OlderRecords)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    OvkZBSBase o;
    o.SetName("old");
    std::vector<uint8_t> b = Write(&o, dir.File("a.mpf"));
    // Version 1: the fields from 560 are not taken.
    Put32(&b, 0, 1);
    // A factor of 0 is refused in a version 2 record, so a successful read proves that version 1
    // leaves this field alone.
    PutD(&b, 560, 0.0);
    OvkZBSBase back;
    // Values other than the defaults, set before reading, show that the untouched fields keep what
    // the object had and are not reset.
    ASSERT_EQ(back.SetFactor(3.0), kOvkOk);
    ASSERT_EQ(back.SetSizeLimit(500, 600), kOvkOk);
    ASSERT_EQ(back.SetAuxSize(1, 2), kOvkOk);
    ASSERT_EQ(back.SetLayerInfo(5, nullptr), kOvkOk);
    int32_t own = back.GetCreateNo();
    ASSERT_EQ(Read(&back, dir.File("b.mpf"), b), kOvkOk);
    EXPECT_STREQ(back.GetName(), "old");
    EXPECT_EQ(back.GetFactor(), 3.0);
    OvkZIntPair p;
    ASSERT_EQ(back.GetSizeLimit(&p), kOvkOk);
    EXPECT_EQ(p.first, 500);
    ASSERT_EQ(back.GetAuxSize(&p), kOvkOk);
    EXPECT_EQ(p.second, 2);
    EXPECT_EQ(back.GetLayerInfoKind(), 5);
    // The bytes still hold a creation number and Read asks for it, but it lies beyond 560, so a
    // version 1 record can't deliver it.
    EXPECT_EQ(back.GetCreateNo(), own);

    // An opacity block of version 0 is one byte.
    std::vector<uint8_t> v0(b.begin(), b.begin() + kHeader);
    // The version byte is the whole block here, so the reader must not ask for an opacity or a
    // size after it.
    v0.push_back(0);
    ASSERT_EQ(Read(&back, dir.File("c.mpf"), v0), kOvkOk);

    // Version 1: the opacity and the table set's own form.
    std::vector<uint8_t> v1(b.begin(), b.begin() + kHeader);
    v1.push_back(1);
    v1.push_back(100);
    // The table set's stored form begins with its mode; the rest may stay zero for this test. The
    // block is then one version byte, one opacity byte and kStoredSize bytes of tables.
    std::vector<uint8_t> tables(OvkZLookUpTableSet::kStoredSize, 0);
    OvkZByteOrder::PutUInt32(tables.data(), OvkZBSOpacity::kModeOpacity, false);
    v1.insert(v1.end(), tables.begin(), tables.end());
    ASSERT_EQ(Read(&back, dir.File("d.mpf"), v1), kOvkOk);
    EXPECT_EQ(back.GetOpacity()->GetOpacity(), 100);
    ASSERT_NE(back.GetOpacity()->PeekSet(), nullptr);
    // Cut inside the tables: the table set's reading fails.
    v1.resize(v1.size() - 100);
    EXPECT_NE(Read(&back, dir.File("e.mpf"), v1), kOvkOk);
}

TEST(OvkZBSBaseIO, CreationNumbersAreRestoredOnRequest)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    OvkZBSBase o;
    std::vector<uint8_t> with = Write(&o, dir.File("a.mpf"), true);
    std::vector<uint8_t> without = Write(&o, dir.File("b.mpf"), false);
    EXPECT_EQ(without[604], 0);
    OvkZBSBase back;
    int32_t own = back.GetCreateNo();
    // If the two numbers were equal, the checks below couldn't tell a kept number from a restored
    // one.
    ASSERT_NE(own, o.GetCreateNo());
    // A number is taken over when the record holds one and the caller asks for it. This read lacks
    // the request, the next lacks the number, and the last has both.
    ASSERT_EQ(Read(&back, dir.File("c.mpf"), with, false), kOvkOk);
    EXPECT_EQ(back.GetCreateNo(), own);
    ASSERT_EQ(Read(&back, dir.File("d.mpf"), without, true), kOvkOk);
    EXPECT_EQ(back.GetCreateNo(), own);
    ASSERT_EQ(Read(&back, dir.File("e.mpf"), with, true), kOvkOk);
    EXPECT_EQ(back.GetCreateNo(), o.GetCreateNo());
}

TEST(OvkZBSBaseIO, DamagedRecordsAreRefusedAndChangeNothing)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    std::unique_ptr<OvkZBSBase> o = MakeFullObject();
    const std::vector<uint8_t> good = Write(o.get(), dir.File("a.mpf"));
    // One double column serves both kinds of field, since a double holds each of the 32-bit values
    // used here exactly.
    struct Case {
        const char* what;
        size_t at;
        bool isDouble;
        double value;
        OvkZResult expected;
    };
    // The factor cases lie outside 0.1 to 16 and the size cases below 128, the same limits the
    // setters keep. Version faults have an error code of their own, while bad sizes of the header
    // or opacity block share one.
    const Case kCases[] = {
        {"version 0", 0, false, 0, kOvkErrContainerVersion},
        {"version 3", 0, false, 3, kOvkErrContainerVersion},
        {"header size 0", 4, false, 0, kOvkErrContainerBadBlock},
        {"header size 815", 4, false, 815, kOvkErrContainerBadBlock},
        {"header size past the end", 4, false, 0x7FFFFFFF, kOvkErrContainerBadBlock},
        {"factor 0", 560, true, 0.0, kOvkErrBadArgument},
        {"factor NaN", 560, true, NAN, kOvkErrBadArgument},
        {"tracking factor 17", 568, true, 17.0, kOvkErrBadArgument},
        {"size limit 0", 580, false, 0, kOvkErrBadArgument},
        {"tracking height 127", 592, false, 127, kOvkErrBadArgument},
        {"opacity block size 0", size_t(kHeader + 8), false, 0, kOvkErrContainerBadBlock},
        {"opacity block size -1", size_t(kHeader + 8), false, -1.0, kOvkErrContainerBadBlock},
        {"opacity block past the end", size_t(kHeader + 8), false, 100000, kOvkErrContainerBadBlock},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> b = good;
        // Integer values go through int32_t first because converting a negative double straight to
        // an unsigned type is undefined; -1.0 becomes 0xFFFFFFFF this way. The NaN case is marked
        // as a double and never reaches that conversion.
        if (c.isDouble)
            PutD(&b, c.at, c.value);
        else
            Put32(&b, c.at, uint32_t(int32_t(c.value)));
        OvkZBSBase back;
        // The factor 4.0 and the missing name act as markers. The opacity cases fail after a valid
        // header, so the header's values must not reach the object before the opacity block has
        // been accepted.
        ASSERT_EQ(back.SetFactor(4.0), kOvkOk);
        EXPECT_EQ(Read(&back, dir.File("b.mpf"), b), c.expected) << c.what;
        EXPECT_EQ(back.GetFactor(), 4.0) << c.what;
        EXPECT_EQ(back.GetName(), nullptr) << c.what;
    }

    // Truncated records answer the read's failure.
    for (size_t cut : {size_t(0), size_t(4), size_t(815), size_t(kHeader), size_t(kHeader + 100)}) {
        OvkZBSBase back;
        std::vector<uint8_t> b(good.begin(), good.begin() + long(cut));
        EXPECT_NE(Read(&back, dir.File("c.mpf"), b), kOvkOk) << cut;
    }
}

TEST(OvkZBSBaseIO, DamagedAppendixIsLeftOut)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    std::unique_ptr<OvkZBSBase> o = MakeFullObject();
    const std::vector<uint8_t> good = Write(o.get(), dir.File("a.mpf"));
    const size_t app = size_t(kHeader + kOpacity);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // The sizes and offsets include values that are negative as signed 32-bit numbers, 0xFFFFFFFF
    // being -1, so a check against the end of the block alone would let them through.
    const Case kCases[] = {
        {"appendix version 2", app, 2},
        {"appendix size past the end", app + 8, 0x7FFFFFFF},
        {"appendix size -1", app + 8, 0xFFFFFFFF},
        {"appendix offset past the end", 556, 0x7FFFFFFF},
        {"appendix offset negative", 556, 0x80000000},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> b = good;
        Put32(&b, c.at, c.value);
        OvkZBSBase back;
        // The read still succeeds, and the name shows that the rest of the record was taken over.
        EXPECT_EQ(Read(&back, dir.File("b.mpf"), b), kOvkOk) << c.what;
        EXPECT_EQ(back.GetAppendix(), nullptr) << c.what;
        EXPECT_STREQ(back.GetName(), "Layer one") << c.what;
    }
}

TEST(OvkZBSBaseIO, MutationCorpus)
{
    using namespace ovkzbs_base_io_test;
    corvane_test::TempFolder dir;
    std::unique_ptr<OvkZBSBase> o = MakeFullObject();
    const std::vector<uint8_t> good = Write(o.get(), dir.File("a.mpf"));
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 40, 200);
    int accepted = 0;
    for (const std::vector<uint8_t>& b : corpus) {
        OvkZBSBase back;
        // A refusal is a valid answer to a changed record. What matters is that an accepted one
        // leaves the object within the ranges its setters keep.
        if (Read(&back, dir.File("m.mpf"), b) != kOvkOk)
            continue;
        ++accepted;
        EXPECT_TRUE(OvkZBSBase::IsFactorInRange(back.GetFactor()));
        EXPECT_TRUE(OvkZBSBase::IsFactorInRange(back.GetTrackingFactor()));
        OvkZIntPair p;
        ASSERT_EQ(back.GetSizeLimit(&p), kOvkOk);
        EXPECT_TRUE(OvkZBSBase::IsSizeLimitInRange(p.first, p.second));
        // This comparison also fails for a NaN scale, since NaN is not greater than 0.
        EXPECT_GT(back.GetScale(), 0.0);
    }
    // Without this check the test would pass if the reader refused the whole corpus and no range
    // was ever looked at.
    EXPECT_GT(accepted, 0);
}

TEST(OvkZBSBase, SettingsAcceptTheirRanges)
{
    OvkZBSBase o;
    // Both ends of the range are allowed. A refused value leaves the previous one in place, so
    // 16.0 is still there after the two failed calls.
    EXPECT_EQ(o.SetFactor(0.1), kOvkOk);
    EXPECT_EQ(o.SetFactor(16.0), kOvkOk);
    EXPECT_EQ(o.SetFactor(0.09), kOvkErrBadArgument);
    EXPECT_EQ(o.SetFactor(16.01), kOvkErrBadArgument);
    EXPECT_EQ(o.GetFactor(), 16.0);
    EXPECT_EQ(o.SetTrackingFactor(NAN), kOvkErrBadArgument);
    EXPECT_EQ(o.SetSizeLimit(128, 128), kOvkOk);
    EXPECT_EQ(o.SetSizeLimit(127, 500), kOvkErrBadArgument);
    EXPECT_EQ(o.SetTrackingSizeLimit(500, 127), kOvkErrBadArgument);
    OvkZIntPair p;
    ASSERT_EQ(o.GetSizeLimit(&p), kOvkOk);
    EXPECT_EQ(p.first, 128);
    // A null result pointer gives a different error from a value out of range.
    EXPECT_EQ(o.GetSizeLimit(nullptr), kOvkErrFailed);
    EXPECT_EQ(o.GetTrackingAuxSize(nullptr), kOvkErrFailed);
    ASSERT_EQ(o.GetAuxSize(&p), kOvkOk);
    EXPECT_EQ(p.first, 64);
    EXPECT_EQ(o.SetScale(0.0), kOvkErrBadArgument);
    EXPECT_EQ(o.SetScale(-1.0), kOvkErrBadArgument);
    EXPECT_EQ(o.SetScale(2.0), kOvkOk);
    ASSERT_EQ(o.SetPosition(OvkZPointW(3.4, 5.6)), kOvkOk);
    OvkZZoomTransform t;
    o.GetPlacement(&t, nullptr);
    // Fixed-point values count 65536 as 1.0: scale 2 gives 2 * 65536 = 131072 and its inverse
    // 65536 / 2 = 32768. The whole-number origin is rounded, not cut, so 3.4 becomes 3 and 5.6
    // becomes 6.
    EXPECT_EQ(t.fixedScale, 131072);
    EXPECT_EQ(t.fixedInvScale, 32768);
    EXPECT_EQ(t.intOriginX, 3);
    EXPECT_EQ(t.intOriginY, 6);
}

TEST(OvkZBSBase, TrackingUsesTrackingSettingsUnlessPinned)
{
    OvkZBSBase o;
    ASSERT_EQ(o.SetFactor(2.0), kOvkOk);
    ASSERT_EQ(o.SetTrackingFactor(0.5), kOvkOk);
    EXPECT_EQ(o.GetCurrentFactor(), 2.0);
    // The argument 1 starts a tracking render, which switches the current factor from 2.0 to 0.5.
    // A second start before EndRender is refused and leaves the first in force.
    ASSERT_EQ(o.BeginRender(1), kOvkOk);
    EXPECT_EQ(o.BeginRender(1), kOvkFailed);
    EXPECT_EQ(o.GetCurrentFactor(), 0.5);
    // Pinning brings back the ordinary factor while the tracking render is still running.
    o.Pin();
    EXPECT_EQ(o.GetCurrentFactor(), 2.0);
    o.Unpin();
    ASSERT_EQ(o.EndRender(), kOvkOk);
    EXPECT_EQ(o.GetCurrentFactor(), 2.0);
}

TEST(OvkZBSBase, OpacityTableRules)
{
    OvkZBSBase o;
    EXPECT_EQ(o.GetOpacity()->PeekSet(), nullptr);
    // An opacity below 255 needs tables, so the set appears with this call.
    o.SetOpacityValue(128);
    OvkZLookUpTableSet* set = o.GetOpacity()->PeekSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMode(), uint32_t(OvkZBSOpacity::kModeOpacity));
    const OvkZLookUpTable* alpha = set->GetChannel(3);
    ASSERT_NE(alpha, nullptr);
    // Opaque again with alpha mode 0: the tables go.
    o.SetOpacityValue(255);
    EXPECT_EQ(o.GetOpacity()->PeekSet(), nullptr);
    // With the threshold mode an opaque object keeps its tables.
    o.GetOpacity()->SetOpacityKind(1);
    o.SetOpacityValue(255);
    EXPECT_NE(o.GetOpacity()->PeekSet(), nullptr);
    // This mode drops the tables even though the threshold kind is still set. The keep mode after
    // it leaves things as they are and so doesn't bring a set back.
    o.SetOpacityTableKind(OvkZBSOpacity::kModeNoTables);
    EXPECT_EQ(o.GetOpacity()->PeekSet(), nullptr);
    o.SetOpacityTableKind(OvkZBSOpacity::kModeKeep);
    EXPECT_EQ(o.GetOpacity()->PeekSet(), nullptr);
}

TEST(OvkZBSBase, ClonesKeepTheirSourcesData)
{
    std::unique_ptr<OvkZBSBase> o = ovkzbs_base_io_test::MakeFullObject();
    std::unique_ptr<OvkZBSBase> c(o->Clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetCreateNo(), o->GetCreateNo());
    ASSERT_NE(c->GetAppendix(), nullptr);
    // Different addresses show a deep copy; sharing the appendix or its data would tie the clone
    // to the lifetime of its source.
    EXPECT_NE(c->GetAppendix(), o->GetAppendix());
    EXPECT_NE(c->GetAppendix()->GetData(), o->GetAppendix()->GetData());
    EXPECT_EQ(c->GetAppendix()->GetSize(), 15);
    OvkZImageFileIOLayerInfo* info = nullptr;
    // The caller receives an object of its own through the pointer and has to delete it, as is
    // done below.
    EXPECT_EQ(c->GetLayerInfo(&info), 2);
    ASSERT_NE(info, nullptr);
    int32_t quality = 0;
    EXPECT_EQ(info->GetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, &quality), kOvkOk);
    EXPECT_EQ(quality, 90);
    delete info;
    EXPECT_EQ(c->GetFactor(), 0.5);
    EXPECT_NE(c->GetOpacity()->PeekSet(), o->GetOpacity()->PeekSet());
    int32_t before = c->GetCreateNo();
    // A clone starts with its source's number. Asking for a new one changes the clone alone.
    EXPECT_NE(c->NewCreateNo(), before);
    EXPECT_EQ(o->GetCreateNo(), before);
}

TEST(OvkZBSBase, CreationNumbersAreUniqueAcrossThreads)
{
    const int kThreads = 4, kEach = 2000;
    // The outer vector gets its full size before the threads start, so it doesn't move while they
    // run, and each thread adds to its own inner vector without a lock.
    std::vector<std::vector<int32_t>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes t while earlier threads may
        // still be running.
        threads.emplace_back([&numbers, t]() {
            for (int i = 0; i < kEach; ++i) {
                OvkZBSBase o;
                numbers[size_t(t)].push_back(o.GetCreateNo());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // A set drops duplicates, so one number given out twice would leave fewer than 4 * 2000 = 8000
    // entries.
    std::set<int32_t> all;
    for (const std::vector<int32_t>& v : numbers)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
}

TEST(OvkZBSBase, UpdateBrackets)
{
    OvkZBSBase o;
    o.BeginUpdate();
    EXPECT_TRUE(o.IsUpdating());
    EXPECT_EQ(o.EndUpdate(), 1);
    EXPECT_FALSE(o.IsUpdating());
}
