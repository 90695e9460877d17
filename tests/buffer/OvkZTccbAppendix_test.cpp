/*
 * Checks a reference-counted holder of six buffer slots and an array of entries, and the cloning
 * of a layer that owns a buffer. SetBuffers duplicates what it is given, so the caller keeps the
 * originals, and the copies share tiles with them. The section's buffer count shows when copies
 * are made and deleted. The holder is created with new and ends with its last Release, after which
 * its pointer must not be used.
 */
#include "OvkZTccbAppendix.h"

#include "OvkZLayer.h"
#include "TccbTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tccb_test::SectionFixture;

namespace {
namespace ovkz_tccb_appendix_test {

// Makes a 4-byte buffer in the section and paints the picture for the seed over 40 x 40 pixels.
// The checks use EXPECT because ASSERT cannot be used in a function that returns a value.
OvkZTccb* MakePicture(OvkZTccbSection* section, uint32_t seed)
{
    OvkZTccb* b = section->CreateTccb(4, nullptr, 0);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(tccb_test::WritePicture(b, seed, OvkZRect(0, 0, 40, 40)), kOvkOk);
    return b;
}

}  // namespace ovkz_tccb_appendix_test
}  // namespace

TEST(OvkZTccbAppendix, HoldsCopiesUntilTheLastRelease)
{
    using namespace ovkz_tccb_appendix_test;
    SectionFixture f;
    OvkZTccb* a = MakePicture(f.section, 1);
    OvkZTccb* b = MakePicture(f.section, 2);
    OvkZTccbAppendix* appendix = new OvkZTccbAppendix();
    OvkZTccb* given[6] = {a, nullptr, b, nullptr, nullptr, nullptr};
    EXPECT_EQ(appendix->SetBuffers(given), 0);
    // Two originals and two copies; the null slots make none.
    EXPECT_EQ(f.section->GetCount(), 4);
    OvkZTccb* copy = appendix->GetBuffer(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(appendix->GetBuffer(1), nullptr);
    EXPECT_EQ(copy->GetTile(0, 0), a->GetTile(0, 0));  // the copy shares the tiles
    EXPECT_TRUE(tccb_test::ReadsPicture(appendix->GetBuffer(2), 2, OvkZRect(0, 0, 40, 40)));

    appendix->AddRef();
    // Release returns 0 here and at the last call alike, so the section's count is what tells
    // whether the copies are gone.
    EXPECT_EQ(appendix->Release(), 0);
    EXPECT_EQ(f.section->GetCount(), 4);  // the second holder keeps them
    EXPECT_TRUE(f.section->IsListed(copy));
    EXPECT_EQ(appendix->Release(), 0);
    EXPECT_EQ(f.section->GetCount(), 2);  // only the originals remain
    EXPECT_TRUE(f.section->IsListed(a) && f.section->IsListed(b));
}

TEST(OvkZTccbAppendix, NullsDeleteEveryCopy)
{
    using namespace ovkz_tccb_appendix_test;
    SectionFixture f;
    OvkZTccb* a = MakePicture(f.section, 3);
    OvkZTccbAppendix* appendix = new OvkZTccbAppendix();
    OvkZTccb* given[6] = {a, a, a, a, a, a};
    EXPECT_EQ(appendix->SetBuffers(given), 0);
    // One original and six separate copies, although all six slots were given the same buffer.
    EXPECT_EQ(f.section->GetCount(), 7);
    OvkZTccb* none[6] = {};
    EXPECT_EQ(appendix->SetBuffers(none), 0);
    EXPECT_EQ(f.section->GetCount(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(appendix->GetBuffer(i), nullptr) << i;
    EXPECT_EQ(appendix->Release(), 0);
}

TEST(OvkZTccbAppendix, ItsOwnCopiesCanBeGivenBack)
{
    using namespace ovkz_tccb_appendix_test;
    SectionFixture f;
    OvkZTccb* a = MakePicture(f.section, 4);
    OvkZTccbAppendix* appendix = new OvkZTccbAppendix();
    OvkZTccb* given[6] = {a, nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(appendix->SetBuffers(given), 0);
    OvkZTccb* held = appendix->GetBuffer(0);
    ASSERT_NE(held, nullptr);
    // Slot 0 keeps a copy of what it held, slot 1 gets one as well.
    OvkZTccb* again[6] = {held, held, nullptr, nullptr, nullptr, nullptr};
    // held is both the source of the new copies and the copy being replaced, so it must not be
    // deleted before it has been duplicated for both slots.
    ASSERT_EQ(appendix->SetBuffers(again), 0);
    EXPECT_FALSE(f.section->IsListed(held));
    ASSERT_NE(appendix->GetBuffer(0), nullptr);
    ASSERT_NE(appendix->GetBuffer(1), nullptr);
    EXPECT_TRUE(tccb_test::ReadsPicture(appendix->GetBuffer(0), 4, OvkZRect(0, 0, 40, 40)));
    EXPECT_TRUE(tccb_test::ReadsPicture(appendix->GetBuffer(1), 4, OvkZRect(0, 0, 40, 40)));
    // The original and the two new copies; the replaced one no longer counts.
    EXPECT_EQ(f.section->GetCount(), 3);
    EXPECT_EQ(appendix->Release(), 0);
    EXPECT_EQ(f.section->GetCount(), 1);
}

TEST(OvkZTccbAppendix, Entries)
{
    OvkZTccbAppendix* appendix = new OvkZTccbAppendix();
    std::vector<OvkZTccbAppendixEntry> e(3);
    // Each value encodes its place, so entry 2, value 11 is 2 * 100 + 11 = 211.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 12; ++k)
            e[i].values[k] = i * 100 + k;
    EXPECT_EQ(appendix->SetEntries(e.data(), 3), 0);
    ASSERT_EQ(appendix->GetEntryCount(), 3);
    EXPECT_NE(appendix->GetEntries(), e.data());
    EXPECT_EQ(appendix->GetEntries()[2].values[11], 211);
    // Memory that cannot be had keeps the old entries and their count.
    EXPECT_EQ(appendix->SetEntries(e.data(), 0x7FFFFFFF), -10003);
    EXPECT_EQ(appendix->GetEntryCount(), 3);
    EXPECT_EQ(appendix->GetEntries()[1].values[0], 100);
    // A null pointer with a nonzero count is refused and the old entries stay. With a count of 0
    // it clears them instead.
    EXPECT_EQ(appendix->SetEntries(nullptr, 2), -10002);
    EXPECT_EQ(appendix->GetEntryCount(), 3);
    EXPECT_EQ(appendix->SetEntries(nullptr, 0), 0);
    EXPECT_EQ(appendix->GetEntryCount(), 0);
    EXPECT_EQ(appendix->GetEntries(), nullptr);
    EXPECT_EQ(appendix->Release(), 0);
}

TEST(OvkZLayer, OwnedBufferIsDuplicatedAndDeleted)
{
    using namespace ovkz_tccb_appendix_test;
    SectionFixture f;
    OvkZTccb* picture = MakePicture(f.section, 4);
    {
        OvkZLayer layer;
        // The layer takes ownership: the picture is deleted with it at the end of the block, which
        // brings the count to 0.
        layer.SetTccb(picture);
        // The clone gets a buffer of its own that shares the picture's tiles, so deleting the
        // clone removes that buffer and leaves the picture listed.
        std::unique_ptr<OvkZLayer> copy(layer.Clone());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->GetTccb(), nullptr);
        EXPECT_NE(copy->GetTccb(), picture);
        EXPECT_EQ(copy->GetTccb()->GetTile(0, 0), picture->GetTile(0, 0));
        EXPECT_EQ(f.section->GetCount(), 2);
        copy.reset();
        EXPECT_EQ(f.section->GetCount(), 1);
        EXPECT_TRUE(f.section->IsListed(picture));
    }
    EXPECT_EQ(f.section->GetCount(), 0);
}
