// The image manager: lookup by linked file with and without its index (64
// and 65 elements), keeping the index in step with insertions, removals and
// replacements, and the manager record (own data only, other versions,
// damaged records).
#include "OvkFImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"

using namespace image_test;

namespace {
namespace ovkf_image_manager_test {

// Gives each number its own path, so a test can tell an element by the number it was made with:
// PathOf(3) is C:\P\img3.jpg.
std::string PathOf(int i)
{
    return "C:\\P\\img" + std::to_string(i) + ".jpg";
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { files.section = fx.section; }
    // Returns an element whose only data is its primary link. It belongs to the caller until a
    // manager accepts it, so wherever a refusal is expected the tests hold it in a unique_ptr.
    FakeElement* NewElement(const std::string& path)
    {
        FakeElement* e = new FakeElement(&files);
        AddPrimaryLink(&files, e, path.c_str());
        return e;
    }
    // Tops the list up from its present count, so Fill(64) followed by Fill(65) adds just
    // PathOf(64). The ASSERT inside leaves this helper only, not the test that called it.
    void Fill(FakeManager* m, int count)
    {
        for (int i = m->GetCount(); i < count; ++i)
            ASSERT_EQ(m->InsertAt(NewElement(PathOf(i)), -1), kOvkOk);
    }
    // A lookup is not a pure query: on a long list it can build the index, so the HasIndex checks
    // depend on whether a lookup came before them.
    int32_t Find(FakeManager* m, const std::string& path)
    {
        const OvkFImageLinkDescriptor d = Link(path.c_str());
        return m->FindByLink(&d);
    }
    // Holds only while position i carries PathOf(i). After a change that shifts elements, the
    // tests compare single positions instead.
    void ExpectAllFound(FakeManager* m)
    {
        for (int i = 0; i < m->GetCount(); ++i)
            EXPECT_EQ(Find(m, PathOf(i)), i) << i;
    }

    // Declared before files, so it is constructed first and destroyed last; SetUp hands its
    // section to files.
    tccb_test::SectionFixture fx;
    FakeFiles files;
};

}  // namespace ovkf_image_manager_test
using ovkf_image_manager_test::ManagerTest;
}  // namespace

TEST_F(ManagerTest, IndexAt64And65Elements)
{
    using namespace ovkf_image_manager_test;
    FakeManager m(&files);
    Fill(&m, 64);
    ExpectAllFound(&m);
    // Checked after the lookups, since a lookup is what would have built an index. 64 elements is
    // the longest list still searched directly.
    EXPECT_FALSE(m.HasIndex());
    EXPECT_EQ(Find(&m, "C:\\P\\none.jpg"), -1);
    EXPECT_EQ(m.FindByLink(nullptr), -1);

    Fill(&m, 65);
    ExpectAllFound(&m);
    EXPECT_TRUE(m.HasIndex());
    // The element was inserted as C:\P\img3.jpg, so the index has to ignore the case of letters
    // just as the direct search does.
    EXPECT_EQ(Find(&m, "c:\\p\\IMG3.JPG"), 3);
    EXPECT_EQ(Find(&m, "C:\\P\\none.jpg"), -1);

    // Appending and removing the last element keep the index.
    ASSERT_EQ(m.InsertAt(NewElement(PathOf(65)), -1), kOvkOk);
    EXPECT_TRUE(m.HasIndex());
    ExpectAllFound(&m);
    ASSERT_EQ(m.RemoveAt(-1), kOvkOk);
    EXPECT_TRUE(m.HasIndex());
    EXPECT_EQ(Find(&m, PathOf(65)), -1);

    // Removing from the middle keeps it: the positions behind move back.
    ASSERT_EQ(m.InsertAt(NewElement(PathOf(65)), -1), kOvkOk);
    ASSERT_EQ(m.RemoveAt(10), kOvkOk);
    EXPECT_TRUE(m.HasIndex());
    // 66 elements have become 65, just enough to keep the index. PathOf(11) moves from 11 to 10
    // and PathOf(65) from 65 to 64.
    EXPECT_EQ(Find(&m, PathOf(11)), 10);
    EXPECT_EQ(Find(&m, PathOf(10)), -1);
    EXPECT_EQ(Find(&m, PathOf(65)), 64);

    // So does inserting in the middle or at the head: they move on.
    ASSERT_EQ(m.InsertAt(NewElement(PathOf(10)), 10), kOvkOk);
    EXPECT_TRUE(m.HasIndex());
    // With PathOf(10) back at position 10, position and number agree again, which this check
    // needs.
    ExpectAllFound(&m);
    ASSERT_EQ(m.InsertAt(NewElement("C:\\P\\head.jpg"), 0), kOvkOk);
    EXPECT_TRUE(m.HasIndex());
    EXPECT_EQ(Find(&m, "C:\\P\\head.jpg"), 0);
    // The list now has 67 elements and each PathOf(i) stands at i + 1, so PathOf(65) is at 66.
    EXPECT_EQ(Find(&m, PathOf(0)), 1);
    EXPECT_EQ(Find(&m, PathOf(65)), 66);

    // Elements without data of their own go together; the index is built
    // again at the next lookup.
    for (int i = 0; i < m.GetCount(); ++i) {
        if (i != 0 && i != 6) {  // the head and PathOf(5) keep no more than their links
            ASSERT_EQ(m.GetElement(i)->SetRotation(90), kOvkOk);
        }
    }
    // Takes out positions 0 and 6 of 67, leaving 65, so the next lookup still needs an index.
    // PathOf(6) stood at 7 and has lost two elements before it, which makes 5; PathOf(65) goes
    // from 66 to 64.
    m.RemoveWithoutOwnData();
    EXPECT_EQ(m.GetCount(), 65);
    EXPECT_FALSE(m.HasIndex());
    EXPECT_EQ(Find(&m, PathOf(6)), 5);
    EXPECT_EQ(Find(&m, PathOf(65)), 64);
    EXPECT_EQ(Find(&m, "C:\\P\\head.jpg"), -1);
    EXPECT_TRUE(m.HasIndex());

    // Down to 64 elements the list is searched.
    ASSERT_EQ(m.RemoveAt(0), kOvkOk);
    EXPECT_EQ(Find(&m, PathOf(1)), 0);
    EXPECT_FALSE(m.HasIndex());
}

TEST_F(ManagerTest, TwoElementsLinkedToOneFile)
{
    using namespace ovkf_image_manager_test;
    // 3 elements are searched directly and 70 through the index; both ways must give the same
    // answers.
    for (int count : {3, 70}) {
        FakeManager m(&files);
        Fill(&m, count);
        ASSERT_EQ(m.InsertAt(NewElement(PathOf(1)), -1), kOvkOk);
        // The file is now linked at position 1 and at the end, and the lookup answers the first of
        // them.
        EXPECT_EQ(Find(&m, PathOf(1)), 1) << count;
        // The later twin goes: the earlier one is still found where it is.
        ASSERT_EQ(m.RemoveAt(-1), kOvkOk);
        EXPECT_EQ(Find(&m, PathOf(1)), 1) << count;
        ASSERT_EQ(m.InsertAt(NewElement(PathOf(1)), -1), kOvkOk);
        EXPECT_EQ(Find(&m, PathOf(1)), 1) << count;
        ASSERT_EQ(m.RemoveAt(1), kOvkOk);
        // With the earlier twin gone, the one at the end takes over, moved back by one: for a
        // count of 3 it goes from position 3 to 2.
        EXPECT_EQ(Find(&m, PathOf(1)), m.GetCount() - 1) << count;
    }
}

// In a double-byte code page such as Shift-JIS, 0x83 is a lead byte, and the 0x61 or 0x41 behind
// it belongs to the same character and is not the letter a or A. Folding case byte by byte would
// make both names equal, and both lookups would answer 66.
TEST_F(ManagerTest, NamesDifferingInASecondByteAreTwoFiles)
{
    FakeManager m(&files);
    Fill(&m, 66);
    ASSERT_EQ(m.InsertAt(NewElement("C:\\P\\\x83\x61.jpg"), -1), kOvkOk);
    ASSERT_EQ(m.InsertAt(NewElement("C:\\P\\\x83\x41.jpg"), -1), kOvkOk);
    EXPECT_EQ(Find(&m, "c:\\P\\\x83\x41.JPG"), 67);
    EXPECT_EQ(Find(&m, "C:\\P\\\x83\x61.jpg"), 66);
    EXPECT_TRUE(m.HasIndex());
}

TEST_F(ManagerTest, ReplaceInsertRemoveAtPositions)
{
    using namespace ovkf_image_manager_test;
    FakeManager m(&files);
    std::unique_ptr<FakeElement> spare(NewElement(PathOf(0)));
    EXPECT_EQ(m.ReplaceAt(spare.get(), -1), kOvkFailed);  // a refused element stays the caller's
    // Position -1 means the last element, which an empty list does not have. For InsertAt it means
    // appending, so that works on an empty list too.
    EXPECT_EQ(m.RemoveAt(-1), kOvkFailed);
    EXPECT_EQ(m.GetElement(-1), nullptr);
    std::unique_ptr<FakeElement> refused(NewElement(PathOf(9)));
    EXPECT_EQ(m.InsertAt(refused.get(), 1), kOvkErrListPosition);
    Fill(&m, 66);
    // Made only so that the index exists before the replacements below.
    Find(&m, PathOf(0));
    ASSERT_TRUE(m.HasIndex());
    FakeElement* last = NewElement("C:\\P\\new.jpg");
    ASSERT_EQ(m.ReplaceAt(last, -1), kOvkOk);
    EXPECT_EQ(m.GetCount(), 66);
    EXPECT_EQ(m.GetElement(-1), last);
    EXPECT_TRUE(m.HasIndex());
    EXPECT_EQ(Find(&m, "C:\\P\\new.jpg"), 65);
    // A replacement has to drop the old element's entry as well as add the new one.
    EXPECT_EQ(Find(&m, PathOf(65)), -1);
    ASSERT_EQ(m.ReplaceAt(NewElement("C:\\P\\mid.jpg"), 20), kOvkOk);
    EXPECT_EQ(Find(&m, "C:\\P\\mid.jpg"), 20);
    EXPECT_EQ(Find(&m, PathOf(21)), 21);

    // An element whose primary body is no link has no entry.
    FakeElement* plain = new FakeElement(&files);
    OvkFImageBody* body = new OvkFImageBody;
    body->SetPrimary(true);
    ASSERT_EQ(plain->InsertBody(body, -1), kOvkOk);
    ASSERT_EQ(m.InsertAt(plain, -1), kOvkOk);
    OvkFImageLinkDescriptor none;
    // A descriptor left at its defaults must not match the element that has no link.
    EXPECT_EQ(m.FindByLink(&none), -1);
    EXPECT_EQ(Find(&m, PathOf(30)), 30);
    EXPECT_EQ(Find(&m, "C:\\P\\new.jpg"), 65);
}

TEST_F(ManagerTest, RecordRoundTripAndOwnData)
{
    corvane_test::TempFolder folder;
    const std::string name = folder.File("cat.bin");
    FakeManager m(&files);
    Fill(&m, 3);
    // Gives element 1 the only data beyond a link, so writing own data only has to pick this one
    // out of three.
    ASSERT_EQ(m.GetElement(1)->SetRotation(180), kOvkOk);

    // Own data only: one element written.
    WriteContainer(name, [&](OvkZFileFormat* f) { EXPECT_EQ(m.WriteTo(f, nullptr, true), kOvkOk); });
    std::vector<uint8_t> bytes = BlockBytes(name);
    EXPECT_EQ(Get32(bytes, 4), 1);
    // The field at 8 says where the elements start: 268, right behind the header, whose size shows
    // below in the block that holds nothing else.
    EXPECT_EQ(Get32(bytes, 8), 268);
    FakeManager read(&files);
    {
        // The inner scope ends f before the same file is written again.
        OvkZFileFormat f;
        OpenContainer(name, &f);
        ASSERT_EQ(read.ReadFrom(&f, nullptr), kOvkOk);
    }
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_TRUE(read.GetElement(0)->IsEqual(m.GetElement(1)));

    // Nothing of its own: a header only, with offset 0 and the list's count.
    ASSERT_EQ(m.GetElement(1)->SetRotation(0), kOvkOk);
    WriteContainer(name, [&](OvkZFileFormat* f) { EXPECT_EQ(m.WriteTo(f, nullptr, true), kOvkOk); });
    bytes = BlockBytes(name);
    ASSERT_EQ(bytes.size(), 268u);
    EXPECT_EQ(Get32(bytes, 0), 1);
    EXPECT_EQ(Get32(bytes, 4), 3);
    EXPECT_EQ(Get32(bytes, 8), 0);
    {
        OvkZFileFormat f;
        OpenContainer(name, &f);
        ASSERT_EQ(read.ReadFrom(&f, nullptr), kOvkOk);
    }
    // Offset 0 tells the reader that no elements follow, whatever the count says. The element read
    // earlier stays.
    EXPECT_EQ(read.GetCount(), 1);

    // Everything: read after the elements already there.
    WriteContainer(name, [&](OvkZFileFormat* f) { EXPECT_EQ(m.WriteTo(f, nullptr, false), kOvkOk); });
    const std::vector<uint8_t> all = BlockBytes(name);
    {
        OvkZFileFormat f;
        OpenContainer(name, &f);
        ASSERT_EQ(read.ReadFrom(&f, nullptr), kOvkOk);
    }
    ASSERT_EQ(read.GetCount(), 4);
    // Position 0 still holds the element from the first read, so the three new ones start at 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(read.GetElement(i + 1)->IsEqual(m.GetElement(i))) << i;

    std::vector<uint8_t> v2 = all;
    // The version is the field at 0; records are written with 1.
    Put32(&v2, 0, 2);
    WriteBlockBytes(name, v2);
    FakeManager refused(&files);
    {
        OvkZFileFormat f;
        OpenContainer(name, &f);
        EXPECT_EQ(refused.ReadFrom(&f, nullptr), kOvkErrContainerVersion);
    }
    EXPECT_EQ(refused.GetCount(), 0);

    struct Case {
        size_t at;
        int32_t value;
    };
    // Each case puts one value at one offset: a negative and a huge count at 4, then at 8 a start
    // inside the header, one far past the block and a negative one. 0 is left out because it
    // validly means no elements.
    const Case kCases[] = {{4, -1}, {4, 0x7FFFFFFF}, {8, 4}, {8, 0x7FFFFFFF}, {8, -268}};
    for (const Case& c : kCases) {
        std::vector<uint8_t> bad = all;
        Put32(&bad, c.at, c.value);
        WriteBlockBytes(name, bad);
        FakeManager r(&files);
        OvkZFileFormat f;
        OpenContainer(name, &f);
        EXPECT_EQ(r.ReadFrom(&f, nullptr), kOvkErrContainerBadBlock) << c.at << " " << c.value;
        // A refused record must not leave some of its elements behind.
        EXPECT_EQ(r.GetCount(), 0);
    }
    for (const std::vector<uint8_t>& bad : corvane_test::MakeMutationCorpus(all, 24, 300)) {
        WriteBlockBytes(name, bad);
        FakeManager r(&files);
        OvkZFileFormat f;
        OpenContainer(name, &f);
        const OvkZResult result = r.ReadFrom(&f, nullptr);
        // Some changed copies still read well, so the result is open, but the record holds only
        // three elements and no changed count may yield more.
        EXPECT_LE(r.GetCount(), 3);
        // The size test comes first because a truncated copy may end before the field at 8, which
        // takes up bytes 8 to 11.
        if (result == kOvkOk && bad.size() >= 12 && Get32(bad, 8) != 0) {
            EXPECT_EQ(r.GetCount(), Get32(bad, 4));
        }
    }
}
