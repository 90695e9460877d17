// Filter parameter objects: the factory's table, blocks made from the
// defaults, comparing and cloning, and the stored records: round trips,
// other versions, larger headers, stored blocks of other sizes and hostile
// records.
#include "OvkFBaseParamClass.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkZFileFormat.h"
#include "FilterTestSupport.h"
#include "TestSupport.h"

using namespace filter_test;

namespace {
namespace ovkf_base_param_class_test {

// A second class with the same block, under another id.
class OtherParam : public XorParam {
public:
    // The id is all that sets this class apart from XorParam, so a comparison of block bytes alone
    // could not tell the two apart.
    int32_t GetFilterId() const override { return 1600; }
    static OvkFBaseParamClass* Create(OvkFBaseParamClass*) { return new OtherParam; }
};

// A class whose filter cannot be made.
class NoFilterParam : public XorParam {
public:
    // Without a filter there is nobody to ask for defaults, so an object of this class can get a
    // block only from SetParam.
    OvkFBase* CreateFilter() const override { return nullptr; }
};

// Least significant byte first, whatever the host's own order: 256 becomes 00 01 00 00.
void Put32(std::vector<uint8_t>* v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v->push_back(uint8_t(x >> (8 * i)));
}

// A record built by hand: record header, parameter header, block bytes.
std::vector<uint8_t> Record(uint32_t version, uint32_t headerSize, uint32_t id, uint32_t paramVersion,
                            uint32_t paramHeaderSize, uint32_t blockSize, uint8_t enabled, size_t blockBytes,
                            uint8_t fill)
{
    // The sizes written into the headers and the bytes really appended are separate arguments, so
    // a record can claim more than it holds. Filler bytes 0xEE and 0xDD mark the padding of the
    // two headers.
    std::vector<uint8_t> v;
    Put32(&v, version);
    Put32(&v, headerSize);
    Put32(&v, id);
    // Pads from the 12 bytes written so far to the claimed size: 40 adds 28 filler bytes, 20 adds
    // only 8. A claim below 12 or from 4096 up gets the normal 28 bytes, so an absurd size can
    // neither cut off the fields nor swell the vector.
    v.resize(headerSize >= 12 && headerSize < 4096 ? headerSize : 28, 0xEE);
    Put32(&v, paramVersion);
    Put32(&v, paramHeaderSize);
    Put32(&v, blockSize);
    v.push_back(enabled);
    // Three words and the enabled byte make 13 bytes, so this steps back to where the parameter
    // header starts. Its claimed size is counted from there: 32 adds 19 bytes of filler.
    const size_t at = v.size() - 13;
    v.resize(at + (paramHeaderSize >= 13 && paramHeaderSize < 4096 ? paramHeaderSize : 32), 0xDD);
    // Each byte is one more than the last, wrapping at 256, so a block read from the wrong offset
    // shows in its values.
    for (size_t i = 0; i < blockBytes; ++i)
        v.push_back(uint8_t(fill + i));
    return v;
}

// The member order matters: path is built from folder, so folder must be declared first.
// Destruction runs the other way, so file goes before the folder that holds it.
class Container {
public:
    // One block holding bytes; the container left open at the block's data.
    explicit Container(const std::vector<uint8_t>& bytes) : path(folder.File("c.mpf"))
    {
        WriteOneBlock(path, bytes);
        OpenFirstBlock(path, &file);
    }
    corvane_test::TempFolder folder;
    std::string path;
    OvkZFileFormat file;
};

// Writes objects through WriteObject into one block; answers the block's bytes.
std::vector<uint8_t> Written(const std::vector<OvkFBaseParamClass*>& objects)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("w.mpf");
    // The objects are written back to back into the same block, without anything added between
    // them here, so the answer is the plain sequence of records. The objects stay the caller's.
    WriteOneBlock(path, [&](OvkZFileFormat* w) {
        for (OvkFBaseParamClass* o : objects)
            EXPECT_EQ(OvkFBaseParamClass::WriteObject(o, w), kOvkOk);
    });
    return ReadFirstBlock(path);
}

}  // namespace ovkf_base_param_class_test
}  // namespace

TEST(OvkFBaseParamClass, FactoryTable)
{
    // The factory's table is reached through static functions and outlives a single test, so each
    // test registers its classes before it relies on them.
    Register();
    for (int32_t id : {1002, 1300, 1500, 1600, 2300, 2401, 2500, 2600})
        EXPECT_TRUE(OvkFBaseParamClass::IsKnownFilterId(id)) << id;
    // 2400 lies right beside the known 2401 and 1001 beside 1002, so the lookup has to match ids
    // exactly and not by range.
    for (int32_t id : {0, 2400, 1001, -1})
        EXPECT_FALSE(OvkFBaseParamClass::IsKnownFilterId(id)) << id;
    // An id outside the table is refused even with a working create function; registering fills
    // entries and does not add ids.
    EXPECT_FALSE(OvkFBaseParamClass::RegisterClass(2400, XorParam::Create));
    EXPECT_EQ(OvkFBaseParamClass::CreateById(2400, nullptr), nullptr);
    // A null create function is accepted for a known id and leaves the entry without a class.
    // Being known and being creatable are therefore two different answers.
    ASSERT_TRUE(OvkFBaseParamClass::RegisterClass(1300, nullptr));
    EXPECT_EQ(OvkFBaseParamClass::CreateById(1300, nullptr), nullptr);  // no class registered
    std::unique_ptr<OvkFBaseParamClass> p(OvkFBaseParamClass::CreateById(kTestFilterId, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFilterId(), kTestFilterId);
    EXPECT_FALSE(p->HasBlock());
    EXPECT_TRUE(p->IsEnabled());
}

TEST(OvkFBaseParamClass, BlocksComparingAndCloning)
{
    Register();
    XorParam fresh;
    uint8_t block[kTestBlockSize];
    // EnsureParam does two things: it makes the block when there is none, and it copies the block
    // out. That is why HasBlock turns true below.
    ASSERT_EQ(fresh.EnsureParam(block), kOvkOk);  // the filter's defaults
    EXPECT_EQ(block[0], 0xFF);
    EXPECT_TRUE(fresh.HasBlock());

    std::unique_ptr<XorParam> a(XorParam::Make(7)), b(XorParam::Make(7)), c(XorParam::Make(8));
    EXPECT_TRUE(a->IsEqual(b.get()));
    EXPECT_FALSE(a->IsEqual(c.get()));
    // The enabled flag takes part in the comparison, so a and b differ from here on although their
    // blocks are still the same.
    b->SetEnabled(false);
    EXPECT_FALSE(a->IsEqual(b.get()));
    ovkf_base_param_class_test::OtherParam other;
    uint8_t same[kTestBlockSize] = {};
    ASSERT_EQ(a->EnsureParam(same), kOvkOk);
    ASSERT_EQ(other.SetParam(same), kOvkOk);
    EXPECT_FALSE(a->IsEqual(&other));  // equal blocks, other classes
    XorParam none;                     // no block counts as the defaults
    std::unique_ptr<XorParam> defaults(XorParam::Make(0xFF));
    uint8_t d[kTestBlockSize];
    ASSERT_EQ(defaults->EnsureParam(d), kOvkOk);
    // The default block is 0xFF followed by zeros. Clearing byte 200 brings the block from
    // Make(0xFF) to exactly that, so it can equal an object that has no block.
    d[200] = 0;
    ASSERT_EQ(defaults->SetParam(d), kOvkOk);
    EXPECT_TRUE(none.IsEqual(defaults.get()));

    Register();
    // b has been disabled since the comparison above, so the clone must carry over the flag as
    // well as the block.
    std::unique_ptr<OvkFBaseParamClass> clone(b->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->IsEnabled());
    EXPECT_TRUE(clone->IsEqual(b.get()));

    ovkf_base_param_class_test::NoFilterParam broken;
    EXPECT_EQ(broken.EnsureParam(block), kOvkErrNoMemory);
    EXPECT_FALSE(broken.HasBlock());
    // A block handed in needs no filter. The EnsureParam after it only copies that block, so it
    // succeeds where the first call failed.
    EXPECT_EQ(broken.SetParam(block), kOvkOk);
    EXPECT_EQ(broken.EnsureParam(block), kOvkOk);
}

TEST(OvkFBaseParamClass, RecordsRoundTrip)
{
    using namespace ovkf_base_param_class_test;
    Register();
    std::unique_ptr<XorParam> a(XorParam::Make(0x42, false));
    XorParam fresh;  // never given a block: the defaults are stored
    const std::vector<uint8_t> bytes = Written({a.get(), &fresh});
    // Each record is a 28-byte record header, a 32-byte parameter header and 256 block bytes, 316
    // together and 632 for two.
    ASSERT_EQ(bytes.size(), size_t(2 * (28 + 32 + 256)));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 28);
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), kTestFilterId);
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(bytes[32], 32);
    EXPECT_EQ(bytes[36] | (bytes[37] << 8), 256);
    EXPECT_EQ(bytes[40], 0);  // disabled
    // The block starts after both headers, at 28 + 32 = 60. The second record repeats the layout
    // from offset 316.
    EXPECT_EQ(bytes[60], 0x42);
    EXPECT_EQ(bytes[316 + 60], 0xFF);

    Container c(bytes);
    std::unique_ptr<OvkFBaseParamClass> first(OvkFBaseParamClass::ReadObject(&c.file));
    // The second read starts where the first one stopped, so it succeeds only if ReadObject
    // consumed exactly one whole record.
    std::unique_ptr<OvkFBaseParamClass> second(OvkFBaseParamClass::ReadObject(&c.file));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsEqual(a.get()));
    EXPECT_TRUE(second->IsEqual(&fresh));
}

TEST(OvkFBaseParamClass, HeadersOfOtherVersionsAndSizes)
{
    using namespace ovkf_base_param_class_test;
    Register();
    struct Case {
        std::vector<uint8_t> record;
        bool read;
        uint8_t first;  // block byte 0 of the object read
    };
    // The first row is a good record and the others each bend it in one respect. The rows with
    // larger headers also use their own fill values, so a filler byte taken for block data would
    // not pass. For refused records the last column is not looked at.
    const Case cases[] = {
        {Record(1, 28, 2500, 1, 32, 256, 1, 256, 5), true, 5},
        {Record(2, 28, 2500, 1, 32, 256, 1, 256, 5), false, 0},   // record header of version 2
        {Record(1, 28, 2500, 2, 32, 256, 1, 256, 5), false, 0},   // parameter header of version 2
        {Record(1, 40, 2500, 1, 32, 256, 1, 256, 9), true, 9},    // larger record header: skipped
        {Record(1, 28, 2500, 1, 48, 256, 1, 256, 11), true, 11},  // larger parameter header
        {Record(1, 28, 2400, 1, 32, 256, 1, 256, 5), false, 0},   // unknown id
        {Record(1, 28, 0, 1, 32, 256, 1, 256, 5), false, 0},
        {Record(1, 20, 2500, 1, 32, 256, 1, 256, 5), false, 0},  // header size inside the header
        {Record(1, 28, 2500, 1, 16, 256, 1, 256, 5), false, 0},
        {Record(1, 28, 2500, 1, 32, 0x7FFFFFFF, 1, 256, 5), false, 0},  // hostile block sizes
        {Record(1, 28, 2500, 1, 32, 0xFFFFFFFF, 1, 256, 5), false, 0},
        {Record(1, 28, 2500, 1, 32, 0x80000000, 1, 256, 5), false, 0},
        {Record(1, 28, 2500, 1, 32, 256, 1, 100, 5), false, 0},  // truncated block
    };
    int i = 0;
    for (const Case& c : cases) {
        Container file(c.record);
        std::unique_ptr<OvkFBaseParamClass> o(OvkFBaseParamClass::ReadObject(&file.file));
        EXPECT_EQ(o != nullptr, c.read) << "case " << i;
        if (o) {
            uint8_t block[kTestBlockSize];
            ASSERT_EQ(o->EnsureParam(block), kOvkOk);
            EXPECT_EQ(block[0], c.first) << "case " << i;
        }
        ++i;
    }
    // ReadFrom itself answers 54828 for a parameter header of version 2.
    std::vector<uint8_t> r = Record(1, 28, 2500, 2, 32, 256, 1, 256, 5);
    // Dropping the first 28 bytes removes the record header, because ReadFrom starts at the
    // parameter header. ReadObject answers only null for a refusal; the error code can be seen
    // here.
    Container file(std::vector<uint8_t>(r.begin() + 28, r.end()));
    XorParam p;
    EXPECT_EQ(p.ReadFrom(&file.file), kOvkErrContainerVersion);
}

TEST(OvkFBaseParamClass, StoredBlocksOfAnotherSize)
{
    using namespace ovkf_base_param_class_test;
    Register();
    // 100 stored bytes: those bytes, the rest of the block the defaults
    // (zeros after the first byte); then 300 stored bytes: the first 256,
    // and the reader continues after all 300 with the next record.
    std::vector<uint8_t> bytes = Record(1, 28, 2500, 1, 32, 100, 1, 100, 40);
    const std::vector<uint8_t> longer = Record(1, 28, 2500, 1, 32, 300, 0, 300, 90);
    // This record is the check on the one before it: a reader that stopped after 256 of the 300
    // bytes would take the remaining 44 for a record header.
    const std::vector<uint8_t> last = Record(1, 28, 2500, 1, 32, 256, 1, 256, 3);
    bytes.insert(bytes.end(), longer.begin(), longer.end());
    bytes.insert(bytes.end(), last.begin(), last.end());
    Container c(bytes);
    std::unique_ptr<OvkFBaseParamClass> a(OvkFBaseParamClass::ReadObject(&c.file));
    std::unique_ptr<OvkFBaseParamClass> b(OvkFBaseParamClass::ReadObject(&c.file));
    std::unique_ptr<OvkFBaseParamClass> d(OvkFBaseParamClass::ReadObject(&c.file));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(d, nullptr);
    uint8_t block[kTestBlockSize];
    ASSERT_EQ(a->EnsureParam(block), kOvkOk);
    EXPECT_EQ(block[0], 40);
    // Bytes 0 to 99 come from the record, the last being 40 + 99 = 139. Byte 100 is the first that
    // the record does not supply.
    EXPECT_EQ(block[99], uint8_t(40 + 99));
    EXPECT_EQ(block[100], 0);
    EXPECT_EQ(block[255], 0);
    ASSERT_EQ(b->EnsureParam(block), kOvkOk);
    EXPECT_EQ(block[0], 90);
    // 90 + 255 = 345, which wraps to 89 in a byte.
    EXPECT_EQ(block[255], uint8_t(90 + 255));
    EXPECT_FALSE(b->IsEnabled());
    ASSERT_EQ(d->EnsureParam(block), kOvkOk);
    EXPECT_EQ(block[0], 3);
}

TEST(OvkFBaseParamClass, MutatedRecordsNeverCrash)
{
    using namespace ovkf_base_param_class_test;
    Register();
    std::unique_ptr<XorParam> a(XorParam::Make(0x11)), b(XorParam::Make(0x22));
    const std::vector<uint8_t> good = Written({a.get(), b.get()});
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 40, 200);
    int read = 0;
    for (const std::vector<uint8_t>& bytes : corpus) {
        Container c(bytes);
        // The unchanged input holds two records, so two reads are tried, the second even when the
        // first one answered null.
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<OvkFBaseParamClass> o(OvkFBaseParamClass::ReadObject(&c.file));
            read += o != nullptr;
        }
    }
    // No single input has an expected result; getting through the loop is the test. This count
    // keeps it from passing when every record is refused before its block is reached.
    EXPECT_GT(read, 0);
}
