// Operation packages: copying and comparing, applying (disabled operations
// skipped), and the stored record: round trips, the empty package, reading
// into a list position, other versions and damaged records.
#include "OvkFPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../buffer/TccbTestSupport.h"
#include "OvkZFileFormat.h"
#include "FilterTestSupport.h"
#include "TestSupport.h"

using namespace filter_test;

namespace {
namespace ovkf_package_test {

OvkFPackage* MakePackage(const char* name, std::vector<std::pair<uint8_t, bool>> ops)
{
    OvkFPackage* p = new OvkFPackage;
    EXPECT_TRUE(p->SetName(name));
    for (const auto& op : ops)
        p->Add(XorParam::Make(op.first, op.second));
    return p;
}

// Writes the package into one block of a new container; the block's bytes.
std::vector<uint8_t> Store(OvkFPackage* p, const std::string& path)
{
    WriteOneBlock(path, [&](OvkZFileFormat* w) { EXPECT_EQ(p->WriteTo(w), kOvkOk); });
    return ReadFirstBlock(path);
}

// Reads a package from a block holding bytes.
OvkZResult Load(const std::vector<uint8_t>& bytes, OvkFPackage* into, int32_t position, const std::string& path)
{
    WriteOneBlock(path, bytes);
    OvkZFileFormat r;
    OpenFirstBlock(path, &r);
    return into->ReadFrom(&r, nullptr, position);
}

}  // namespace ovkf_package_test
}  // namespace

TEST(OvkFPackage, CopyAndCompare)
{
    using namespace ovkf_package_test;
    Register();
    std::unique_ptr<OvkFPackage> a(MakePackage("A", {{1, true}, {2, false}, {3, true}}));
    std::unique_ptr<OvkFPackage> unnamed(MakePackage(nullptr, {{1, true}, {2, false}, {3, true}}));
    std::unique_ptr<OvkFPackage> emptyName(MakePackage("", {{1, true}, {2, false}, {3, true}}));
    EXPECT_FALSE(a->IsEqual(*unnamed));
    EXPECT_TRUE(unnamed->IsEqual(*emptyName));  // an empty name is no name
    EXPECT_EQ(emptyName->GetName(), nullptr);
    OvkFPackage copy;
    copy.Add(XorParam::Make(9));
    ASSERT_EQ(copy.Copy(*a), kOvkOk);
    EXPECT_TRUE(copy.IsEqual(*a));
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_FALSE(copy.GetAt(1)->IsEnabled());
    uint8_t block[kTestBlockSize];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(copy.GetAt(i)->EnsureParam(block), kOvkOk);
        EXPECT_EQ(block[0], i + 1);  // the source's order
    }
    std::unique_ptr<OvkFPackage> clone(a->Clone());
    EXPECT_TRUE(clone->IsEqual(*a));
    std::unique_ptr<OvkFPackage> reordered(MakePackage("A", {{2, false}, {1, true}, {3, true}}));
    EXPECT_FALSE(reordered->IsEqual(*a));
    std::unique_ptr<OvkFPackage> shorter(MakePackage("A", {{1, true}, {2, false}}));
    EXPECT_FALSE(shorter->IsEqual(*a));
}

TEST(OvkFPackage, StoredRecordRoundTrips)
{
    using namespace ovkf_package_test;
    Register();
    corvane_test::TempFolder folder;
    OvkFPackage empty;
    const std::vector<uint8_t> bytes = Store(&empty, folder.File("e.mpf"));
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 28);
    EXPECT_EQ(bytes[8], 0);
    OvkFPackage back;
    EXPECT_EQ(Load(bytes, &back, 0, folder.File("e2.mpf")), kOvkOk);
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_TRUE(back.IsEqual(empty));

    // The disabled operation is stored and compared; the name is not stored.
    std::unique_ptr<OvkFPackage> p(MakePackage("named", {{0x10, true}, {0x20, false}, {0x30, true}}));
    const std::vector<uint8_t> full = Store(p.get(), folder.File("p.mpf"));
    EXPECT_EQ(full.size(), 28u + 3 * (28 + 32 + 256));
    OvkFPackage read;
    ASSERT_EQ(Load(full, &read, 0, folder.File("p2.mpf")), kOvkOk);
    EXPECT_EQ(read.GetName(), nullptr);
    ASSERT_TRUE(read.SetName("named"));
    EXPECT_TRUE(read.IsEqual(*p));
    EXPECT_FALSE(read.GetAt(1)->IsEnabled());

    // Read into position 1 of a list of two: the read ones come in between.
    std::unique_ptr<OvkFPackage> list(MakePackage(nullptr, {{1, true}, {2, true}}));
    ASSERT_EQ(Load(full, list.get(), 1, folder.File("p3.mpf")), kOvkOk);
    ASSERT_EQ(list->GetCount(), 5);
    const uint8_t expected[5] = {1, 0x10, 0x20, 0x30, 2};
    uint8_t block[kTestBlockSize];
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(list->GetAt(i)->EnsureParam(block), kOvkOk);
        EXPECT_EQ(block[0], expected[i]) << i;
    }
    EXPECT_EQ(Load(full, list.get(), 6, folder.File("p4.mpf")), kOvkErrListPosition);
    EXPECT_EQ(list->GetCount(), 5);
}

TEST(OvkFPackage, DamagedRecords)
{
    using namespace ovkf_package_test;
    Register();
    corvane_test::TempFolder folder;
    std::unique_ptr<OvkFPackage> p(MakePackage(nullptr, {{0x10, true}, {0x20, false}, {0x30, true}}));
    const std::vector<uint8_t> good = Store(p.get(), folder.File("g.mpf"));
    std::vector<uint8_t> v2 = good;
    v2[0] = 2;
    OvkFPackage a;
    EXPECT_EQ(Load(v2, &a, 0, folder.File("a.mpf")), kOvkErrContainerVersion);
    EXPECT_EQ(a.GetCount(), 0);
    // The second operation names a filter the factory does not know: the
    // first stays read.
    std::vector<uint8_t> unknown = good;
    unknown[28 + 316 + 8] = 0x60;  // 2400
    unknown[28 + 316 + 9] = 0x09;
    OvkFPackage b;
    EXPECT_EQ(Load(unknown, &b, 0, folder.File("b.mpf")), kOvkFErrGeneral);
    EXPECT_EQ(b.GetCount(), 1);
    // An offset back into the header, hostile counts, truncation.
    std::vector<uint8_t> back = good;
    back[4] = 4;
    OvkFPackage c;
    EXPECT_EQ(Load(back, &c, 0, folder.File("c.mpf")), kOvkErrContainerBadBlock);
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 4u}) {
        std::vector<uint8_t> v = good;
        for (int i = 0; i < 4; ++i)
            v[8 + i] = uint8_t(count >> (8 * i));
        OvkFPackage d;
        EXPECT_NE(Load(v, &d, 0, folder.File("d.mpf")), kOvkOk) << count;
        EXPECT_LE(d.GetCount(), 3);
    }
    int loaded = 0;
    for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(good, 30, 150)) {
        OvkFPackage e;
        loaded += Load(m, &e, 0, folder.File("m.mpf")) == kOvkOk;
    }
    EXPECT_GT(loaded, 0);
}

TEST(OvkFPackage, ApplyRunsTheEnabledOperationsInOrder)
{
    Register();
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 70, 90);
    ASSERT_EQ(tccb_test::WritePicture(b, 8, area), kOvkOk);
    const std::vector<uint8_t> before = tccb_test::MakePixels(8, area, 4);
    // 0x0F, then a disabled 0xF0 (skipped), then 0x33: colour bytes XOR 0x3C.
    std::unique_ptr<OvkFPackage> p(
        ovkf_package_test::MakePackage(nullptr, {{0x0F, true}, {0xF0, false}, {0x33, true}}));
    XorFilter::setups = 0;
    ASSERT_EQ(p->Apply(b, nullptr, nullptr, nullptr, 0, nullptr, false), kOvkOk);
    EXPECT_EQ(XorFilter::setups, 2);
    std::vector<uint8_t> after(before.size());
    ASSERT_EQ(b->ReadRect(area, OvkZRect(0, 0, 70, 90), after.data(), OvkZArraySize(70, 90)), kOvkOk);
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], i % 4 == 3 ? before[i] : uint8_t(before[i] ^ 0x3C)) << i;
    // As the image element calls it: colour channels only, the whole picture.
    ASSERT_EQ(p->Apply(b, nullptr, nullptr, nullptr, 1, nullptr, false), kOvkOk);
    ASSERT_EQ(b->ReadRect(area, OvkZRect(0, 0, 70, 90), after.data(), OvkZArraySize(70, 90)), kOvkOk);
    EXPECT_EQ(after, before);
    OvkFPackage none;
    EXPECT_EQ(none.Apply(b, nullptr, nullptr, nullptr, 0, nullptr, false), kOvkOk);
}
