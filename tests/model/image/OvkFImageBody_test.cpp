// Image bodies: the source picture and the derived buffers of the owner's
// edits (which are made, kept, reused and dropped), the rectangle, clones,
// freeing and sharing memory, and the plain body record.
#include "OvkFImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "ImageTestSupport.h"
#include "OvkZTccbElement.h"

using namespace image_test;
using namespace tccb_test;

namespace {
namespace ovkf_image_body_test {

// Width and height differ, so a quarter turn is visible in the size: 24 by 16 becomes 16 by 24.
const OvkZRect kPicture(0, 0, 24, 16);

// The body gets its picture through SetImage and has no file behind it, so this source can never
// be read again. The element owns the body once it is inserted; the pointer here is only for
// looking at it.
class BodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The filters of the test package have to be registered before a package uses them.
        filter_test::Register();
        files.section = fx.section;
        element.reset(new FakeElement(&files));
        body = new OvkFImageBody;
        body->SetPrimary(true);
        ASSERT_EQ(element->InsertBody(body, -1), kOvkOk);
        OvkZTccb* picture = files.NewBuffer();
        ASSERT_EQ(WritePicture(picture, 5, kPicture), kOvkOk);
        ASSERT_EQ(body->SetImage(picture), kOvkOk);
        // The body keeps its picture independently of the caller's buffer, which goes back to the
        // section here.
        ASSERT_EQ(fx.section->DeleteTccb(picture), kOvkOk);
    }
    // Each call gives the element a new package with one inverting filter. Setting an equal
    // package again still counts as a change and drops buffers.
    void SetPackage()
    {
        OvkFPackage package;
        package.Add(filter_test::XorParam::Make(0xFF));
        ASSERT_EQ(element->SetPackage(package), kOvkOk);
    }
    // The buffer GetTccb answers, owned by the test.
    std::unique_ptr<OvkZTccbHolder> Get(bool package, bool geometry, int32_t quality = 0, bool keep = true)
    {
        // The holder gives the buffer back when it is destroyed. A bare Get(...) statement thus
        // frees the caller's copy at once and leaves only what the body chose to keep.
        return std::unique_ptr<OvkZTccbHolder>(
            new OvkZTccbHolder(body->GetTccb(package, geometry, quality, keep, nullptr)));
    }
    std::vector<bool> Flags() const
    {
        // The order is package only, geometry only, then both together; the expected lists in the
        // tests rely on it.
        return {body->HasPackageImage(), body->HasGeometryImage(), body->HasPackageGeometryImage()};
    }

    SectionFixture fx;
    FakeFiles files;
    std::unique_ptr<FakeElement> element;
    OvkFImageBody* body = nullptr;  // the element's
};

std::vector<uint8_t> Inverted(uint32_t seed, int32_t x, int32_t y)
{
    std::vector<uint8_t> p = SeedPixel(seed, x, y, 4);
    // Only the three colour bytes are inverted and the fourth stays: 10 20 30 40 in hexadecimal
    // becomes EF DF CF 40.
    for (int c = 0; c < 3; ++c)
        p[c] ^= 0xFF;
    return p;
}

}  // namespace ovkf_image_body_test
using ovkf_image_body_test::BodyTest;
}  // namespace

TEST_F(BodyTest, NoEditsHandOutACopyAndKeepNothing)
{
    using namespace ovkf_image_body_test;
    auto copy = Get(true, true);
    ASSERT_NE(copy->Get(), nullptr);
    // The caller gets a buffer of its own, so changing or deleting it cannot harm the body's
    // source.
    EXPECT_NE(copy->Get(), body->GetSource()->GetTccb());
    EXPECT_TRUE(ReadsPicture(copy->Get(), 5, kPicture));
    EXPECT_EQ(Flags(), std::vector<bool>({false, false, false}));
    EXPECT_TRUE(body->HasSourceImage());
    EXPECT_TRUE(body->IsHeldInMemory());
}

TEST_F(BodyTest, DerivedBuffersFollowTheEdits)
{
    using namespace ovkf_image_body_test;
    SetPackage();
    {
        auto p = Get(true, true);
        ASSERT_NE(p->Get(), nullptr);
        EXPECT_EQ(PixelOf(p->Get(), 3, 4), Inverted(5, 3, 4));
    }
    // Geometry was asked for as well, but without a turn there is nothing to make, so only the
    // package buffer exists. It outlives the caller's copy, freed just above.
    EXPECT_EQ(Flags(), std::vector<bool>({true, false, false}));
    // The source is not touched by the package.
    EXPECT_TRUE(ReadsPicture(body->GetSource()->GetTccb(), 5, kPicture));

    ASSERT_EQ(element->SetRotation(90), kOvkOk);
    EXPECT_EQ(Flags(), std::vector<bool>({true, false, false}));  // change 12 keeps the package buffer
    {
        auto pg = Get(true, true, 3);
        ASSERT_NE(pg->Get(), nullptr);
        EXPECT_EQ(pg->Get()->GetRect().Width(), kPicture.Height());
        EXPECT_EQ(pg->Get()->GetRect().Height(), kPicture.Width());
    }
    // The combined result is stored in its own buffer. The geometry buffer stays absent because
    // the turned picture without the package was not asked for yet.
    EXPECT_EQ(Flags(), std::vector<bool>({true, false, true}));
    EXPECT_EQ(body->GetBothQuality(), 3);
    {
        auto g = Get(false, true, 3);
        ASSERT_NE(g->Get(), nullptr);
    }
    // All three can exist side by side, each answering a different pair of package and geometry
    // arguments.
    EXPECT_EQ(Flags(), std::vector<bool>({true, true, true}));
    EXPECT_TRUE(body->IsAvailable(OvkFImageTypes::kAvailableReady, true, true, 3));

    // A new package (change 10: bits 2 and 8) drops the package buffers and
    // the geometry buffer.
    SetPackage();
    EXPECT_EQ(Flags(), std::vector<bool>({false, false, false}));
    Get(false, true, 3);
    EXPECT_EQ(Flags(), std::vector<bool>({false, true, false}));
    // Another angle makes the geometry buffer stale. It is dropped at the change itself, not at
    // the next request.
    ASSERT_EQ(element->SetRotation(180), kOvkOk);
    EXPECT_EQ(Flags(), std::vector<bool>({false, false, false}));

    // Not kept: the caller's copy survives, the body holds nothing.
    auto last = Get(true, true, 0, false);
    ASSERT_NE(last->Get(), nullptr);
    // Half a turn maps (x, y) to (23 - x, 15 - y), so the corner (0, 0) shows the source pixel
    // (23, 15). The buffers made on the way are not kept either.
    EXPECT_EQ(PixelOf(last->Get(), 0, 0), Inverted(5, 23, 15));  // half a turn, inverted
    EXPECT_EQ(Flags(), std::vector<bool>({false, false, false}));
}

TEST_F(BodyTest, TinyAnglesAreNoRotation)
{
    // An angle of 1e-11 is treated as zero and makes no buffer, while 2e-10 already counts as a
    // rotation. The limit lies between the two, so rounding noise in an angle costs nothing.
    ASSERT_EQ(element->SetRotation(1e-11), kOvkOk);
    Get(false, true);
    EXPECT_FALSE(body->HasGeometryImage());
    ASSERT_EQ(element->SetRotation(2e-10), kOvkOk);
    Get(false, true);
    EXPECT_TRUE(body->HasGeometryImage());
}

TEST_F(BodyTest, QualityOfTheRotation)
{
    ASSERT_EQ(element->SetRotation(30), kOvkOk);
    Get(false, true, 2);
    ASSERT_TRUE(body->HasGeometryImage());
    // A buffer made at quality 2 satisfies a request for quality 2.
    EXPECT_TRUE(body->IsAvailable(2, false, true, 2));
    // The element has no package: the geometry buffer counts, whatever its quality.
    EXPECT_TRUE(body->IsAvailable(2, true, true, 10));
    // A level the body does not know answers false and is no error.
    EXPECT_FALSE(body->IsAvailable(7, false, false, 0));
    // The buffer at hand has quality 2, which is too low for 10, so it is made again and replaced.
    // The request for 0 that follows must not bring it back down.
    Get(false, true, 10);
    EXPECT_EQ(body->GetGeometryQuality(), 10);
    Get(false, true, 0);  // any quality: the buffer there is taken
    EXPECT_EQ(body->GetGeometryQuality(), 10);
}

TEST_F(BodyTest, MirrorWithoutRotationAndItsChange)
{
    element->SetMirror(true);
    {
        auto m = Get(false, true);
        ASSERT_NE(m->Get(), nullptr);
        // A mirror swaps left and right only: column 0 shows column 24 - 1 - 0 = 23 and the row
        // stays 2. It needs a geometry buffer even without an angle.
        EXPECT_EQ(PixelOf(m->Get(), 0, 2), SeedPixel(5, 23, 2, 4));
    }
    EXPECT_TRUE(body->HasGeometryImage());
    // The geometry argument does not stop a turn.
    {
        auto m = Get(false, false);
        EXPECT_EQ(PixelOf(m->Get(), 0, 2), SeedPixel(5, 23, 2, 4));
    }
    // Taking the mirror back drops the mirrored buffer.
    element->SetMirror(false);
    EXPECT_FALSE(body->HasGeometryImage());
    auto plain = Get(false, true);
    EXPECT_EQ(PixelOf(plain->Get(), 0, 2), SeedPixel(5, 0, 2, 4));
    element->SetFlip(true);
    auto flipped = Get(false, true);
    // A flip swaps top and bottom: row 0 shows row 16 - 1 - 0 = 15, in the same column.
    EXPECT_EQ(PixelOf(flipped->Get(), 0, 0), SeedPixel(5, 0, 15, 4));
}

TEST_F(BodyTest, RectangleAndSetImage)
{
    using namespace ovkf_image_body_test;
    OvkZRect r;
    ASSERT_EQ(body->GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, kPicture);
    const OvkZRect other(1, 2, 3, 4);
    // While a picture is there, its own rectangle rules. The call fails and changes nothing.
    EXPECT_EQ(body->SetRect(&other), kOvkFailed);
    ASSERT_EQ(body->GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, kPicture);
    ASSERT_EQ(element->SetRotation(90), kOvkOk);
    ASSERT_EQ(body->GetRect(&r, true, 0), kOvkOk);
    // With geometry asked for, the rectangle is that of the turned picture, although no turned
    // buffer has been made.
    EXPECT_EQ(r, OvkZRect(0, 0, 16, 24));

    // Setting null answers kOvkFailed and still drops the picture, so this failure must not be
    // read as "nothing changed".
    EXPECT_EQ(body->SetImage(nullptr), kOvkFailed);
    EXPECT_EQ(body->GetSource(), nullptr);
    EXPECT_EQ(body->GetRect(&r, false, 0), 2);
    // Without a picture the rectangle can be set by hand. It describes a size only, so GetTccb
    // below still has nothing to give.
    ASSERT_EQ(body->SetRect(&other), kOvkOk);
    ASSERT_EQ(body->GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, other);
    EXPECT_EQ(body->GetTccb(false, false, 0, true, nullptr), nullptr);
}

TEST_F(BodyTest, ClonesShareTheSourceAndCopyTheirBuffers)
{
    SetPackage();
    // Makes the package buffer first, so that there is a derived buffer for the clone to copy.
    Get(true, false);
    std::unique_ptr<OvkFImageBody> clone(body->Clone());
    ASSERT_NE(clone, nullptr);
    // A clone belongs to no element; here the unique_ptr owns it.
    EXPECT_EQ(clone->GetOwner(), nullptr);
    EXPECT_EQ(clone->GetSource(), body->GetSource());
    // The source is shared by counting: 2 with the clone, and 1 again once it is gone.
    EXPECT_EQ(body->GetSource()->GetRefCount(), 2);
    EXPECT_TRUE(clone->HasPackageImage());
    EXPECT_TRUE(clone->IsPrimary());
    clone.reset();
    EXPECT_EQ(body->GetSource()->GetRefCount(), 1);
    // The clone had its own package buffer, so destroying it leaves this one in place.
    EXPECT_TRUE(body->HasPackageImage());
}

TEST_F(BodyTest, FreeImagesKeepsAPictureHeldInMemory)
{
    SetPackage();
    Get(true, false);
    ASSERT_EQ(body->FreeImages(), kOvkOk);
    EXPECT_EQ(Flags(), std::vector<bool>({false, false, false}));
    // Derived buffers can be made again from the source and are dropped. The source came from
    // SetImage and has no file to come back from, so freeing it would lose the picture.
    EXPECT_NE(body->GetSource(), nullptr);
    EXPECT_EQ(element->FreeImages(), 1);  // nothing left to drop
}

TEST_F(BodyTest, TwinsShareOneSource)
{
    using namespace ovkf_image_body_test;
    OvkFImageBody* twin = new OvkFImageBody;
    ASSERT_EQ(element->InsertBody(twin, -1), kOvkOk);
    OvkZTccb* picture = files.NewBuffer();
    // Same seed and rectangle as the fixture's picture: equal pixels, but a separate source until
    // sharing is asked for.
    ASSERT_EQ(WritePicture(picture, 5, kPicture), kOvkOk);
    ASSERT_EQ(twin->SetImage(picture), kOvkOk);
    ASSERT_EQ(fx.section->DeleteTccb(picture), kOvkOk);
    ASSERT_NE(twin->GetSource(), body->GetSource());
    ASSERT_EQ(twin->ShareImagesWith(body, true, nullptr), kOvkOk);
    EXPECT_EQ(twin->GetSource(), body->GetSource());
    // The two bodies are the only users of the source; the twin's earlier one is let go.
    EXPECT_EQ(body->GetSource()->GetRefCount(), 2);
}

TEST_F(BodyTest, PlainRecord)
{
    using namespace ovkf_image_body_test;
    corvane_test::TempFolder folder;
    const std::string file = folder.File("body.bin");
    body->SetAttributeA(16);
    body->SetAttributeB(-3);
    WriteContainer(file,
                   [&](OvkZFileFormat* f) { EXPECT_EQ(body->WriteTo(f, nullptr, OvkFImageWriteArgs()), kOvkOk); });
    std::vector<uint8_t> bytes = BlockBytes(file);
    ASSERT_EQ(bytes.size(), 52u);  // time stamp -1: no time record
    // The second word is the offset of the time record, and 0 means there is none.
    EXPECT_EQ(Get32(bytes, 4), 0);
    EXPECT_EQ(Get32(bytes, 24), 24);
    EXPECT_EQ(bytes[32], 1);
    EXPECT_EQ(bytes[33], 1);
    OvkFImageBody read;
    {
        OvkZFileFormat f;
        OpenContainer(file, &f);
        ASSERT_EQ(read.ReadFrom(&f, nullptr, nullptr), kOvkOk);
    }
    EXPECT_EQ(read.GetTimeStamp(), -1);
    EXPECT_EQ(read.GetAttributeA(), 16);
    EXPECT_EQ(read.GetAttributeB(), -3);
    EXPECT_TRUE(read.IsPrimary());
    OvkZRect r;
    ASSERT_EQ(read.GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, kPicture);

    const int32_t time = 1234567;
    ASSERT_EQ(body->SetTimeStamp(&time), kOvkOk);
    WriteContainer(file,
                   [&](OvkZFileFormat* f) { EXPECT_EQ(body->WriteTo(f, nullptr, OvkFImageWriteArgs()), kOvkOk); });
    bytes = BlockBytes(file);
    // The time record adds 16 bytes, 52 + 16 = 68, and starts right after the fixed part at byte
    // 52.
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(Get32(bytes, 4), 52);
    {
        OvkZFileFormat f;
        OpenContainer(file, &f);
        // The same object reads a second record, so the time stamp of -1 from the first must be
        // replaced.
        ASSERT_EQ(read.ReadFrom(&f, nullptr, nullptr), kOvkOk);
    }
    EXPECT_EQ(read.GetTimeStamp(), time);

    struct Case {
        size_t at;
        int32_t value;
        OvkZResult expected;
    };
    // Offset 40 falls inside the 52 fixed bytes. Offset 53 leaves 15 of the 16 bytes a time record
    // needs, and -1 is negative. The last case has a valid offset but damages the version of the
    // time record itself.
    const Case kCases[] = {{0, 2, kOvkErrContainerVersion},
                           {4, 40, kOvkErrContainerBadBlock},
                           {4, 53, kOvkErrContainerBadBlock},
                           {4, -1, kOvkErrContainerBadBlock},
                           {52, 2, kOvkErrContainerVersion}};
    for (const Case& c : kCases) {
        std::vector<uint8_t> bad = bytes;
        Put32(&bad, c.at, c.value);
        WriteBlockBytes(file, bad);
        OvkFImageBody b;
        OvkZFileFormat f;
        OpenContainer(file, &f);
        EXPECT_EQ(b.ReadFrom(&f, nullptr, nullptr), c.expected) << c.at << " " << c.value;
        // A refused record must not leave a time behind, even when only the time record was
        // damaged.
        EXPECT_EQ(b.GetTimeStamp(), -1);
    }
}
