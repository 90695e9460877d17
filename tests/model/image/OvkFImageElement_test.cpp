// Image elements: edits and what they tell the bodies, own data, the body
// search and its preferences, deriving thumbnail and cache bodies, the
// geometry of the rotation, the body list, and the element record: a set of
// elements written and read back, and damaged records.
#include "OvkFImage.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

using namespace image_test;
using namespace tccb_test;

namespace {
namespace ovkf_image_element_test {

// The members are declared so that fx is built first and destroyed last. This matters because
// files.section points at the section that fx holds, and the fake files and bodies make their
// pictures there. AddLink hands back the raw body so that a test can still reach it after the
// element has taken it over.
class ElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter_test::Register();
        files.section = fx.section;
        // The number identifies the picture: 5 and this rectangle are what ReadsPicture checks
        // when the thumbnail comes back from a container. The sizes are picked so that width,
        // height, longer side and shorter side each lead a search to a different body, while two
        // files share the width 180 to force a tie. Changing a rectangle here changes which body
        // the searches below return.
        files.Add("C:\\P\\main.jpg", 1, OvkZRect(0, 0, 300, 200));
        files.Add("C:\\P\\w120.jpg", 2, OvkZRect(0, 0, 120, 90));
        files.Add("C:\\P\\w180.jpg", 3, OvkZRect(0, 0, 180, 100));
        files.Add("C:\\P\\w180b.jpg", 4, OvkZRect(0, 0, 180, 50));
        files.Add("C:\\P\\thumb.jpg", 5, OvkZRect(0, 0, 160, 120));
    }
    // A link body of a kind linked to path, appended to element.
    FakeLinkBody* AddLink(OvkFImageElement* element, const char* path, int32_t kind = OvkFImageTypes::kBodyLink,
                          int32_t b = 128)
    {
        // The link is set before the body joins the element, so the element receives a body that
        // already has its path. InsertBody takes the body over only when it answers kOvkOk, and
        // position -1 appends it, so bodies stand in the order of the AddLink calls.
        FakeLinkBody* body = new FakeLinkBody(&files, kind);
        const OvkFImageLinkDescriptor d = Link(path);
        EXPECT_EQ(body->SetLink(&d, true, false), kOvkOk);
        body->SetAttributeB(b);
        EXPECT_EQ(element->InsertBody(body, -1), kOvkOk);
        return body;
    }

    SectionFixture fx;
    FakeFiles files;
};

// The lists of accepted values stay at their defaults here and tests fill them in when needed. The
// minimum may be larger than the maximum: the two still span the same range, but the search then
// prefers the largest fit instead of the smallest.
OvkFImageBodyRequest SizeRequest(int32_t mode, int32_t minimum, int32_t maximum)
{
    OvkFImageBodyRequest r;
    r.mode = mode;
    r.minimum = minimum;
    r.maximum = maximum;
    r.availability = OvkFImageTypes::kAvailableAny;
    return r;
}

}  // namespace ovkf_image_element_test
using ovkf_image_element_test::ElementTest;
}  // namespace

TEST_F(ElementTest, RotationIsNormalisedAndToldOnce)
{
    FakeElement e(&files);
    FakeLinkBody* body = AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    // Angles are brought into the range from 0 up to but not including 360: 450 - 360 gives 90,
    // and -90 + 360 gives 270.
    ASSERT_EQ(e.SetRotation(450), kOvkOk);
    EXPECT_DOUBLE_EQ(e.GetRotation(), 90);
    ASSERT_EQ(e.SetRotation(-90), kOvkOk);
    EXPECT_DOUBLE_EQ(e.GetRotation(), 270);
    ASSERT_EQ(e.SetRotation(90), kOvkOk);
    // Asking for the turned picture makes the body keep a geometry image. The picture returned
    // belongs to the caller, and deleting it leaves the kept image in place, which is what the
    // following checks rely on.
    OvkZTccb* turned = body->GetTccb(false, true, 3, true, nullptr);
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(fx.section->DeleteTccb(turned), kOvkOk);
    ASSERT_TRUE(body->HasGeometryImage());
    ASSERT_EQ(e.SetRotation(90 + 360), kOvkOk);  // the same angle: nobody is told
    EXPECT_TRUE(body->HasGeometryImage());
    // A real change of angle must drop the kept image, since it was made for 90 degrees and would
    // otherwise be handed out for 91.
    ASSERT_EQ(e.SetRotation(91), kOvkOk);
    EXPECT_FALSE(body->HasGeometryImage());
    // NaN and infinity cannot be brought into the range, so they are refused and the angle stays
    // at 91.
    EXPECT_EQ(e.SetRotation(NAN), kOvkErrBadArgument);
    EXPECT_EQ(e.SetRotation(INFINITY), kOvkErrBadArgument);
    EXPECT_DOUBLE_EQ(e.GetRotation(), 91);
}

// An element whose only content is a link to its primary file has no data of its own. Mirroring, a
// text or a further body that is not a thumbnail gives it some, and so does a primary body that is
// not a link. Each edit is undone before the next one, so every answer depends on one cause.
TEST_F(ElementTest, OwnData)
{
    FakeElement e(&files);
    EXPECT_FALSE(e.HasOwnData());
    AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    EXPECT_FALSE(e.HasOwnData());
    e.SetMirror(true);
    EXPECT_TRUE(e.HasOwnData());
    e.SetMirror(false);
    ASSERT_TRUE(e.SetText("note"));
    EXPECT_TRUE(e.HasOwnData());
    // An empty text counts as no text: GetText answers null afterwards, not an empty string.
    ASSERT_TRUE(e.SetText(""));
    EXPECT_EQ(e.GetText(), nullptr);
    EXPECT_FALSE(e.HasOwnData());
    AddLink(&e, "C:\\P\\thumb.jpg", OvkFImageTypes::kBodyThumbnail);
    EXPECT_FALSE(e.HasOwnData());  // a thumbnail is no data of the element's own
    AddLink(&e, "C:\\P\\w120.jpg");
    EXPECT_TRUE(e.HasOwnData());

    FakeElement plain(&files);
    // This body is primary like the link above, but it is no link body, so it counts as own data
    // even as the only body.
    OvkFImageBody* body = new OvkFImageBody;
    body->SetPrimary(true);
    ASSERT_EQ(plain.InsertBody(body, -1), kOvkOk);
    EXPECT_TRUE(plain.HasOwnData());
}

// With bodies 300, 120, 180 and 160 wide, the test goes through the order of preference: the
// bounds filter first, then the size closest to the minimum wins, then the larger attribute B,
// then the earlier place in the list. Value lists and the disc switch narrow the candidates before
// that choice.
TEST_F(ElementTest, FindBodyPreferences)
{
    using namespace ovkf_image_element_test;
    FakeElement e(&files);
    FakeLinkBody* primary = AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    FakeLinkBody* w120 = AddLink(&e, "C:\\P\\w120.jpg", OvkFImageTypes::kBodyCache);
    FakeLinkBody* w180 = AddLink(&e, "C:\\P\\w180.jpg", OvkFImageTypes::kBodyCache, 100);
    FakeLinkBody* thumb = AddLink(&e, "C:\\P\\thumb.jpg", OvkFImageTypes::kBodyThumbnail, 7);

    // A default request names no size and yields the primary body.
    EXPECT_EQ(e.FindBody(OvkFImageBodyRequest()), primary);
    EXPECT_EQ(e.GetPrimaryBody(), primary);
    // Widths 120, 180 and 160 lie in 100 to 200, and the smallest wins. The next line swaps the
    // bounds, so the same three candidates give 180.
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindWidth, 100, 200)), w120);
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindWidth, 200, 100)), w180);  // largest first
    // The longer sides are 300, 120, 180 and 160, so nothing lies between 170 and 175.
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindLongerSide, 170, 175)), nullptr);
    // Heights are 200, 90, 100 and 120, and only the thumbnail lies between 110 and 130.
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindHeight, 110, 130)), thumb);
    // The shorter sides are 200, 90, 100 and 120, so the body of 180 by 100 is the only one
    // between 95 and 110.
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindShorterSide, 95, 110)), w180);

    // Equal widths: the larger attribute B wins, then the earlier body.
    FakeLinkBody* w180b = AddLink(&e, "C:\\P\\w180b.jpg", OvkFImageTypes::kBodyCache, 101);
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindWidth, 170, 190)), w180b);
    // With attribute B equal at 100 on both, only the order in the list is left to decide, and
    // w180 was added first.
    w180b->SetAttributeB(100);
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindWidth, 170, 190)), w180);

    // Value lists.
    const int32_t onlyB7[] = {7, -1};
    // The bounds 0 to 1000 let every body through, so the list alone decides. Lists end with -1,
    // and 7 is the attribute B given to the thumbnail only.
    OvkFImageBodyRequest r = SizeRequest(OvkFImageTypes::kFindWidth, 0, 1000);
    r.acceptedB = onlyB7;
    EXPECT_EQ(e.FindBody(r), thumb);
    const int32_t linksOnly[] = {OvkFImageTypes::kBodyLink, -1};
    r = SizeRequest(OvkFImageTypes::kFindWidth, 0, 1000);
    r.acceptedKinds = linksOnly;
    EXPECT_EQ(e.FindBody(r), primary);

    // Bounds of 0 and 0 do not exclude the thumbnail of 160 by 120: this mode chooses by kind, not
    // by size.
    OvkFImageBodyRequest t = SizeRequest(OvkFImageTypes::kFindThumbnail, 0, 0);
    EXPECT_EQ(e.FindBody(t), thumb);
    // The thumbnail's attribute A is not 128, so the list rules out the only candidate.
    const int32_t notThumbnails[] = {128, -1};
    t.acceptedA = notThumbnails;
    EXPECT_EQ(e.FindBody(t), nullptr);

    // Disc links can be skipped.
    FakeLinkBody* disc = AddLink(&e, "PCD123456789012:\\x.pcd");
    // The path is not among the fake files, so the rectangle is set by hand. At 110 wide the disc
    // link comes before w120 in the search from 100 to 200, and skipping disc links brings w120
    // back.
    const OvkZRect small(0, 0, 110, 10);
    ASSERT_EQ(disc->SetRect(&small), kOvkOk);
    r = SizeRequest(OvkFImageTypes::kFindWidth, 100, 200);
    EXPECT_EQ(e.FindBody(r), disc);
    r.skipDiscLinks = true;
    EXPECT_EQ(e.FindBody(r), w120);
}

// A search that finds nothing asks for thumbnails and cache records, at most once in ten seconds.
// The two query counters show whether files were asked at all, which the returned body alone would
// not tell.
TEST_F(ElementTest, DerivingThumbnailAndCacheBodies)
{
    using namespace ovkf_image_element_test;
    FakeElement e(&files);
    AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    files.thumbnails[FakeFiles::Key("C:\\P\\main.jpg")] = "C:\\P\\thumb.jpg";

    // Nothing fits: derive once, then not again within ten seconds.
    OvkFImageBodyRequest r = SizeRequest(OvkFImageTypes::kFindWidth, 10, 20);
    // The answer is null although a thumbnail body gets added: it is 160 wide and still outside 10
    // to 20. The body count below shows that deriving did take place.
    EXPECT_EQ(e.FindBody(r), nullptr);
    EXPECT_EQ(e.thumbnailQueries, 1);
    EXPECT_EQ(e.cacheQueries, 1);
    ASSERT_EQ(e.GetBodyCount(), 2);
    EXPECT_EQ(e.GetBody(1)->GetKind(), OvkFImageTypes::kBodyThumbnail);
    EXPECT_EQ(e.GetBody(1)->GetAttributeB(), 7);
    EXPECT_NE(e.GetLastDeriveTime(), -1);
    EXPECT_EQ(e.FindBody(r), nullptr);
    EXPECT_EQ(e.thumbnailQueries, 1);
    EXPECT_EQ(e.cacheQueries, 1);

    // Deriving first finds the thumbnail already there and adds no other.
    OvkFImageBodyRequest t = SizeRequest(OvkFImageTypes::kFindThumbnail, 0, 0);
    // Deriving first is not held back by the ten seconds: the thumbnail counter rises to 2 right
    // after the earlier search.
    t.deriveFirst = true;
    EXPECT_EQ(e.FindBody(t), e.GetBody(1));
    EXPECT_EQ(e.thumbnailQueries, 2);
    EXPECT_EQ(e.GetBodyCount(), 2);

    // Cache records that fit the bounds become cache bodies.
    OvkFImageCacheRecord small, large, other;
    small.path = "C:\\P\\w120.jpg";
    small.rect = OvkZRect(0, 0, 120, 90);
    large.path = "C:\\P\\w180.jpg";
    large.rect = OvkZRect(0, 0, 180, 100);
    other.path = "C:\\P\\w180b.jpg";
    other.rect = OvkZRect(0, 0, 500, 50);
    files.caches = {small, large, other};
    // Widths 120 and 180 fit and 500 does not, so two bodies are added and the count goes from 2
    // to 4. The answer 1 therefore only says that something was added; it is not the number of
    // bodies.
    EXPECT_EQ(e.CreateCacheBodies(OvkFImageTypes::kFindWidth, 100, 200, nullptr, nullptr), 1);
    EXPECT_EQ(e.GetBodyCount(), 4);
    EXPECT_EQ(e.CreateCacheBodies(OvkFImageTypes::kFindWidth, 100, 200, nullptr, nullptr), 0);  // already there
    EXPECT_EQ(e.GetBodyCount(), 4);
    // Cache bodies are appended in the order of their records, so index 3 is the one 180 wide, the
    // largest fit.
    EXPECT_EQ(e.FindBody(SizeRequest(OvkFImageTypes::kFindWidth, 200, 100)), e.GetBody(3));

    // Formats not accepted, and elements that may not derive.
    FakeElement f(&files);
    AddPrimaryLink(&files, &f, "C:\\P\\main.jpg");
    const int32_t format3[] = {3, -1};
    // The thumbnail on offer is not of an accepted format, so no body is made and the list keeps
    // its single link.
    EXPECT_EQ(f.CreateThumbnailBody(format3), 0);
    EXPECT_EQ(f.GetBodyCount(), 1);
    f.SetMayDerive(false);
    // An element that may not derive answers before it touches the derive time, so the waiting
    // period does not start for an attempt that never happened.
    const int32_t last = f.GetLastDeriveTime();
    EXPECT_EQ(f.CreateThumbnailBody(nullptr), 0);
    EXPECT_EQ(f.GetLastDeriveTime(), last);
}

// The mapped rectangle keeps its top left corner and only its size follows the angle. The source
// is 100 by 50, so a quarter turn gives 50 by 100 and the corners (10, 20, 60, 120). At 45 degrees
// both sides are (100 + 50) * 0.7071 = 106.07, rounded up to 107.
TEST_F(ElementTest, MapRect)
{
    FakeElement e(&files);
    const OvkZRect r(10, 20, 110, 70);
    struct Case {
        double angle;
        OvkZRect expected;
    };
    const Case kCases[] = {
        {0, r},
        {90, OvkZRect(10, 20, 60, 120)},
        {180, r},
        {270, OvkZRect(10, 20, 60, 120)},
        {90 + 5e-9, OvkZRect(10, 20, 60, 120)},  // the turn by a hair less than 270 is a quarter turn
        {45, OvkZRect(10, 20, 10 + 107, 20 + 107)},
    };
    for (const Case& c : kCases) {
        // One element serves all cases, as SetRotation replaces the angle and does not add to it.
        ASSERT_EQ(e.SetRotation(c.angle), kOvkOk);
        OvkZRect out;
        ASSERT_EQ(e.MapRect(&out, r), kOvkOk);
        EXPECT_EQ(out, c.expected) << c.angle << ": " << Describe(out);
    }
    OvkZRect out;
    // The element still stands at 45 degrees here. A rectangle without width comes back unchanged
    // instead of growing through its height of 4.
    const OvkZRect empty(5, 5, 5, 9);
    ASSERT_EQ(e.MapRect(&out, empty), kOvkOk);
    EXPECT_EQ(out, empty);
}

TEST_F(ElementTest, BodyListAndPrimaryValues)
{
    FakeElement e(&files);
    OvkZRect r;
    // Without a primary body the values that belong to it cannot be set, and reading them gives
    // fixed answers: -1 for the time stamp and 0 for the link attribute.
    EXPECT_EQ(e.GetImageRect(&r, false, 0), kOvkFailed);
    EXPECT_EQ(e.SetImageRect(&r), kOvkFailed);
    EXPECT_EQ(e.GetTimeStamp(), -1);
    EXPECT_EQ(e.SetTimeStamp(nullptr), kOvkFailed);
    EXPECT_EQ(e.GetLinkAttribute1(), 0);
    EXPECT_EQ(e.SetLinkAttribute2(5), kOvkFailed);
    // Position -1 means the last body and is accepted on an empty list too, while a real index
    // that does not exist fails.
    EXPECT_EQ(e.RemoveBody(-1), kOvkOk);
    EXPECT_EQ(e.RemoveBody(0), kOvkFailed);

    FakeLinkBody* a = AddLink(&e, "C:\\P\\w120.jpg");
    FakeLinkBody* b = new FakeLinkBody(&files);
    ASSERT_EQ(e.InsertBody(b, 0), kOvkOk);
    std::unique_ptr<OvkFImageBody> refused(new OvkFImageBody);  // a refused body stays the caller's
    EXPECT_EQ(e.InsertBody(refused.get(), 5), kOvkErrListPosition);
    EXPECT_EQ(refused->GetOwner(), nullptr);
    EXPECT_EQ(e.GetBody(0), b);
    EXPECT_EQ(e.GetBody(-1), a);
    EXPECT_EQ(b->GetOwner(), &e);
    // The primary body is found by the flag on the body, not by its place: this one stands last
    // and still serves the element's attribute and rectangle.
    a->SetPrimary(true);
    ASSERT_EQ(e.SetLinkAttribute1(9), kOvkOk);
    EXPECT_EQ(e.GetLinkAttribute1(), 9);
    ASSERT_EQ(e.GetImageRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, OvkZRect(0, 0, 120, 90));
    // This removes the primary body, the last in the list. The body that remains is not promoted,
    // so the element has no primary body any more.
    ASSERT_EQ(e.RemoveBody(-1), kOvkOk);
    EXPECT_EQ(e.GetBodyCount(), 1);
    EXPECT_EQ(e.GetPrimaryBody(), nullptr);
}

TEST_F(ElementTest, CopiesCloneTheirBodies)
{
    FakeElement e(&files);
    AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    ASSERT_EQ(e.SetRotation(30), kOvkOk);
    ASSERT_TRUE(e.SetText("x"));
    std::unique_ptr<OvkFImageElement> copy(e.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsEqual(&e));
    ASSERT_EQ(copy->GetBodyCount(), 1);
    // A copy shares no body with its source: each clone is a separate object whose owner is the
    // copy, so either element can go away first.
    EXPECT_NE(copy->GetBody(0), e.GetBody(0));
    EXPECT_EQ(copy->GetBody(0)->GetOwner(), copy.get());
    EXPECT_EQ(copy->GetLastDeriveTime(), -1);
    EXPECT_EQ(OvkFImageElement().Clone(), nullptr);
}

// The three elements cover a bare link, an element with every edit set, and one with an inline
// body. They are written one after another into one container and must be read back in the same
// order.
TEST_F(ElementTest, ElementsWrittenAndReadBackAreEqual)
{
    corvane_test::TempFolder folder;
    const std::string name = folder.File("cat.bin");
    FakeManager written(&files);

    FakeElement* plain = new FakeElement(&files);
    AddPrimaryLink(&files, plain, "C:\\P\\main.jpg");
    FakeElement* edited = new FakeElement(&files);
    FakeLinkBody* body = AddPrimaryLink(&files, edited, "C:\\P\\w120.jpg");
    const int32_t time = 31337;
    ASSERT_EQ(body->SetTimeStamp(&time), kOvkOk);
    ASSERT_EQ(edited->SetRotation(90), kOvkOk);
    edited->SetMirror(true);
    edited->SetFlip(true);
    // Bytes outside ASCII must come back exactly as they were set.
    ASSERT_TRUE(edited->SetText("\x93\xFA\x96\x7B"));
    OvkFPackage package;
    package.Add(filter_test::XorParam::Make(0x0F));
    ASSERT_EQ(edited->SetPackage(package), kOvkOk);
    AddLink(edited, "C:\\P\\w180.jpg");
    FakeElement* withInline = new FakeElement(&files);
    FakeLinkBody* source = AddPrimaryLink(&files, withInline, "C:\\P\\thumb.jpg");
    FakeInlineBody* copy = new FakeInlineBody(&files, *source);
    ASSERT_EQ(withInline->InsertBody(copy, -1), kOvkOk);
    for (FakeElement* e : {plain, edited, withInline})
        ASSERT_EQ(written.InsertAt(e, -1), kOvkOk);

    OvkFImageWriteArgs adopt;
    adopt.adopt = true;
    WriteContainer(name, [&](OvkZFileFormat* f) {
        // The manager's writer, with the inline body adopting its data.
        int start = 0;
        // A failed ASSERT returns from the lambda only, so the test itself would carry on after
        // WriteContainer.
        ASSERT_EQ(f->Tell(&start), kOvkOk);
        for (int i = 0; i < written.GetCount(); ++i)
            ASSERT_EQ(written.GetElement(i)->WriteTo(f, nullptr, adopt), kOvkOk);
    });
    FakeManager read(&files);
    {
        // The container object ends with this block, so the comparisons and the picture below are
        // served without it.
        OvkZFileFormat f;
        OpenContainer(name, &f);
        // Each ReadFrom starts where the one before it stopped, so an element that read too little
        // or too much would break the next one.
        for (int i = 0; i < 3; ++i) {
            FakeElement* e = new FakeElement(&files);
            ASSERT_EQ(e->ReadFrom(&f, nullptr, nullptr), kOvkOk) << i;
            ASSERT_EQ(read.InsertAt(e, -1), kOvkOk);
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Equality is asked in both directions, since each side runs the comparison with its own
        // data. The check after the loop makes sure that two different elements are told apart.
        EXPECT_TRUE(read.GetElement(i)->IsEqual(written.GetElement(i))) << i;
        EXPECT_TRUE(written.GetElement(i)->IsEqual(read.GetElement(i))) << i;
    }
    EXPECT_FALSE(read.GetElement(0)->IsEqual(read.GetElement(1)));
    OvkFImageElement* back = read.GetElement(1);
    EXPECT_DOUBLE_EQ(back->GetRotation(), 90);
    EXPECT_TRUE(back->IsMirror());
    EXPECT_STREQ(back->GetText(), "\x93\xFA\x96\x7B");
    EXPECT_EQ(back->GetPackageCount(), 1);
    EXPECT_EQ(back->GetTimeStamp(), 31337);
    // Pictures come back through the read bodies.
    OvkFImageBody* inlineBody = read.GetElement(2)->GetBody(1);
    // Index 1 is the inline body, appended behind the primary link. Its picture must be number 5,
    // copied from the thumbnail file it was made from.
    ASSERT_TRUE(inlineBody->IsInline());
    OvkZTccb* picture = inlineBody->GetTccb(false, false, 0, false, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(ReadsPicture(picture, 5, OvkZRect(0, 0, 160, 120)));
    ASSERT_EQ(fx.section->DeleteTccb(picture), kOvkOk);

    // Differences are seen.
    ASSERT_EQ(back->SetRotation(90.0000001), kOvkOk);
    EXPECT_FALSE(back->IsEqual(written.GetElement(1)));
}

TEST_F(ElementTest, RecordLayoutAndDamage)
{
    corvane_test::TempFolder folder;
    const std::string name = folder.File("element.bin");
    FakeElement e(&files);
    AddLink(&e, "C:\\P\\thumb.jpg", OvkFImageTypes::kBodyThumbnail);
    WriteContainer(name, [&](OvkZFileFormat* f) { EXPECT_EQ(e.WriteTo(f, nullptr, OvkFImageWriteArgs()), kOvkOk); });
    std::vector<uint8_t> bytes = BlockBytes(name);
    // Only the fixed header of 56 bytes is left, and the body count at 28 and the offset at 32 are
    // both 0.
    ASSERT_EQ(bytes.size(), 56u);  // a thumbnail is not written
    EXPECT_EQ(Get32(bytes, 28), 0);
    EXPECT_EQ(Get32(bytes, 32), 0);

    AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    ASSERT_TRUE(e.SetText("abc"));
    ASSERT_EQ(e.SetRotation(12.5), kOvkOk);
    OvkFPackage package;
    package.Add(filter_test::XorParam::Make(1));
    ASSERT_EQ(e.SetPackage(package), kOvkOk);
    WriteContainer(name, [&](OvkZFileFormat* f) { EXPECT_EQ(e.WriteTo(f, nullptr, OvkFImageWriteArgs()), kOvkOk); });
    bytes = BlockBytes(name);
    // The text follows the header at 56 and takes 4 bytes, "abc" with its zero, so the next part
    // starts at 56 + 4 = 60. The body count is 1, since the thumbnail is left out again. The
    // offset at 32 leads to the first body, whose record starts with its kind.
    EXPECT_EQ(Get32(bytes, 16), 56);
    EXPECT_EQ(Get32(bytes, 20), 4);
    EXPECT_EQ(Get32(bytes, 24), 60);
    EXPECT_EQ(Get32(bytes, 28), 1);
    const int32_t first = Get32(bytes, 32);
    EXPECT_EQ(Get32(bytes, first), OvkFImageTypes::kBodyLink);

    struct Case {
        size_t at;
        int32_t value;
        OvkZResult expected;
    };
    // Each case replaces one 32-bit value in an otherwise good record. Text offset 20 points into
    // the header, and length 3 covers "abc" without its zero. The huge values would overflow or
    // run far past the end. An unknown body kind has its own answer, kOvkFailed, as the record's
    // structure is intact there.
    const Case kCases[] = {
        {0, 2, kOvkErrContainerVersion},
        {12, 0x7FF80000, kOvkErrContainerBadBlock},  // rotation NaN
        {16, 20, kOvkErrContainerBadBlock},
        {20, 0, kOvkErrContainerBadBlock},
        {20, 0x7FFFFFFF, kOvkErrContainerBadBlock},
        {20, 3, kOvkErrContainerBadBlock},  // no terminating zero
        {24, 3, kOvkErrContainerBadBlock},
        {28, -1, kOvkErrContainerBadBlock},
        {28, 0x7FFFFFFF, kOvkErrContainerBadBlock},
        {32, 1 << 30, kOvkErrContainerBadBlock},
        {static_cast<size_t>(first), 9, kOvkFailed},  // a body kind that cannot be made
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bad = bytes;
        Put32(&bad, c.at, c.value);
        WriteBlockBytes(name, bad);
        FakeElement r(&files);
        OvkZFileFormat f;
        OpenContainer(name, &f);
        EXPECT_EQ(r.ReadFrom(&f, nullptr, nullptr), c.expected) << c.at << " " << c.value;
    }
    // Some altered records still read well. For those the angle must be finite and within 0 to 360
    // even though it came from the file. The final count makes sure this branch was reached at
    // all.
    int good = 0;
    for (const std::vector<uint8_t>& bad : corvane_test::MakeMutationCorpus(bytes, 24, 300)) {
        WriteBlockBytes(name, bad);
        FakeElement r(&files);
        OvkZFileFormat f;
        OpenContainer(name, &f);
        if (r.ReadFrom(&f, nullptr, nullptr) == kOvkOk) {
            ++good;
            EXPECT_TRUE(isfinite(r.GetRotation()));
            EXPECT_GE(r.GetRotation(), 0);
            EXPECT_LT(r.GetRotation(), 360);
        }
    }
    EXPECT_GT(good, 0);
}

TEST_F(ElementTest, FreeImagesOutsideAWidthRange)
{
    FakeElement e(&files);
    FakeLinkBody* wide = AddPrimaryLink(&files, &e, "C:\\P\\main.jpg");
    FakeLinkBody* narrow = AddLink(&e, "C:\\P\\w120.jpg");
    for (FakeLinkBody* b : {wide, narrow}) {
        // Fetching the picture leaves a source image in the body, and it stays there when the
        // returned picture is deleted.
        OvkZTccb* picture = b->GetTccb(false, false, 0, true, nullptr);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(fx.section->DeleteTccb(picture), kOvkOk);
    }
    // The maximum is passed first and the minimum second, the other way round from a body request.
    const int32_t maximum = 200, minimum = 100;
    ASSERT_EQ(e.FreeImagesOutside(&maximum, &minimum), kOvkOk);
    EXPECT_EQ(wide->GetSource(), nullptr);  // 300 wide: above the maximum
    EXPECT_NE(narrow->GetSource(), nullptr);
    // Turned by a quarter, the narrow body is 90 wide: below the minimum.
    ASSERT_EQ(e.SetRotation(90), kOvkOk);
    ASSERT_EQ(e.FreeImagesOutside(&maximum, &minimum), kOvkOk);
    EXPECT_EQ(narrow->GetSource(), nullptr);
    // A body without rectangle ends it with that answer.
    ASSERT_EQ(e.InsertBody(new OvkFImageBody, 0), kOvkOk);
    EXPECT_EQ(e.FreeImagesOutside(&maximum, &minimum), 2);
}
