// Link bodies: reading the linked file when the picture is first needed,
// saving a picture held in memory, relinking, refreshing the rectangle and
// size, disc links, and the link body record in a catalogue that moves.
#include "OvkFImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "OvkZTccbElement.h"
#include "TestSupport.h"

using namespace image_test;
using namespace tccb_test;

namespace {
namespace ovkf_image_body_link_test {

// The two linked files differ in seed, size and time, so a value left over from the wrong file
// shows at once. The body starts on a.jpg: 20 by 10 pixels, 20 * 10 * 4 = 800 bytes, time 4444.
class LinkBodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        files.section = fx.section;
        files.Add("C:\\Pics\\a.jpg", 7, OvkZRect(0, 0, 20, 10), 4444);
        files.Add("C:\\Pics\\b.jpg", 8, OvkZRect(0, 0, 12, 30), 5555);
        element.reset(new FakeElement(&files));
        body = AddPrimaryLink(&files, element.get(), "C:\\Pics\\a.jpg");
    }
    // The element has no package and no turn, so asking for both still gives the plain picture.
    // The caller owns the answer and must pass it to Delete.
    OvkZTccb* Get(bool keep = true) { return body->GetTccb(true, true, 0, keep, nullptr); }
    void Delete(OvkZTccb* b)
    {
        if (b != nullptr) {
            ASSERT_EQ(fx.section->DeleteTccb(b), kOvkOk);
        }
    }

    // The element, declared after the files and the section, is destroyed before them and takes
    // body with it.
    SectionFixture fx;
    FakeFiles files;
    std::unique_ptr<FakeElement> element;
    FakeLinkBody* body = nullptr;  // the element's
};

}  // namespace ovkf_image_body_link_test
using ovkf_image_body_link_test::LinkBodyTest;
}  // namespace

TEST_F(LinkBodyTest, ReadsTheFileOnceWhenFirstNeeded)
{
    OvkZRect r;
    // The rectangle and the file size are known from linking alone; the source stays null until
    // pixels are asked for.
    ASSERT_EQ(body->GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, OvkZRect(0, 0, 20, 10));
    EXPECT_EQ(body->GetStoredFileSize(), 800);
    EXPECT_EQ(body->GetSource(), nullptr);
    const int before = files.accesses;
    OvkZTccb* a = Get();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(ReadsPicture(a, 7, OvkZRect(0, 0, 20, 10)));
    EXPECT_FALSE(body->IsHeldInMemory());
    EXPECT_EQ(body->GetTimeStamp(), 4444);
    ASSERT_NE(body->GetSource(), nullptr);
    // The source remembers the path it was read from.
    EXPECT_STREQ(body->GetSource()->GetSourcePath(), "C:\\Pics\\a.jpg");
    const int after = files.accesses;
    EXPECT_EQ(after - before, 2);  // the read and the file time
    // The second request is served from the kept source, without touching the file. It is a buffer
    // of its own, which is why both a and again are deleted.
    OvkZTccb* again = Get();
    EXPECT_EQ(files.accesses, after);
    Delete(a);
    Delete(again);
    // A body not held in memory gives its picture up and reads it again.
    ASSERT_EQ(body->FreeImages(), kOvkOk);
    EXPECT_EQ(body->GetSource(), nullptr);
    OvkZTccb* third = Get();
    EXPECT_TRUE(ReadsPicture(third, 7, OvkZRect(0, 0, 20, 10)));
    Delete(third);
}

TEST_F(LinkBodyTest, AFileThatCannotBeReadGivesNothing)
{
    const OvkFImageLinkDescriptor missing = Link("C:\\Pics\\missing.jpg");
    // Linking to a file that is not there succeeds; the failure only shows when the picture is
    // asked for.
    ASSERT_EQ(body->SetLink(&missing, true, true), kOvkOk);
    EXPECT_EQ(Get(), nullptr);
    EXPECT_EQ(body->GetSource(), nullptr);
    EXPECT_FALSE(body->IsAvailable(OvkFImageTypes::kAvailableSource, true, true, 0));
    // kAvailableAny is satisfied even here, so it cannot be used to tell whether the file can be
    // read.
    EXPECT_TRUE(body->IsAvailable(OvkFImageTypes::kAvailableAny, true, true, 0));
    OvkZRect r;
    // The rectangle of a.jpg must not survive the new link. The answer 2 is neither kOvkOk nor a
    // filled rectangle, so callers have to compare with kOvkOk.
    EXPECT_EQ(body->GetRect(&r, false, 0), 2);  // no rectangle known
}

TEST_F(LinkBodyTest, RelinkingDropsThePictureOfTheOldFile)
{
    // Loads the picture into the body and throws away only the caller's copy; the checks below
    // need a source that is present.
    Delete(Get());
    // Targets are compared without regard to upper and lower case, so this counts as no change.
    const OvkFImageLinkDescriptor same = Link("c:\\pics\\A.JPG");
    ASSERT_EQ(body->SetLink(&same, true, true), kOvkOk);
    EXPECT_NE(body->GetSource(), nullptr);  // the same file: the picture stays
    const OvkFImageLinkDescriptor other = Link("C:\\Pics\\b.jpg");
    // The time, size and rectangle are those of b.jpg right after the call, before any picture is
    // read: 12 * 30 * 4 = 1440 bytes and time 5555.
    ASSERT_EQ(body->SetLink(&other, true, true), kOvkOk);
    EXPECT_EQ(body->GetSource(), nullptr);
    EXPECT_EQ(body->GetTimeStamp(), 5555);
    EXPECT_EQ(body->GetStoredFileSize(), 12 * 30 * 4);
    OvkZRect r;
    ASSERT_EQ(body->GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, OvkZRect(0, 0, 12, 30));
    OvkZTccb* b = Get();
    EXPECT_TRUE(ReadsPicture(b, 8, OvkZRect(0, 0, 12, 30)));
    Delete(b);
    // A null link is allowed and leaves the body without a target.
    ASSERT_EQ(body->SetLink(nullptr, false, false), kOvkOk);
    EXPECT_FALSE(body->GetLink().HasTarget());
}

TEST_F(LinkBodyTest, RefreshReadsOnlyWhatIsNotKnown)
{
    int before = files.accesses;
    // The rectangle and size are already known, so an unforced refresh has nothing to read; the
    // forced one below goes to the file twice.
    ASSERT_EQ(body->Refresh(false), kOvkOk);
    EXPECT_EQ(files.accesses, before);
    ASSERT_EQ(body->Refresh(true), kOvkOk);
    EXPECT_EQ(files.accesses, before + 2);
    // An empty rectangle makes the fake file 0 bytes long, which Refresh must report as a failure
    // even though the file exists.
    files.Add("C:\\Pics\\empty.jpg", 1, OvkZRect());
    const OvkFImageLinkDescriptor empty = Link("C:\\Pics\\empty.jpg");
    ASSERT_EQ(body->SetLink(&empty, false, false), kOvkOk);
    EXPECT_EQ(body->Refresh(true), kOvkFailed);  // a size of 0
    EXPECT_EQ(body->GetStoredFileSize(), 0);
}

TEST_F(LinkBodyTest, SavingOnlyWhatIsHeldInMemory)
{
    Delete(Get());
    EXPECT_EQ(body->SaveImage(), 1);  // read from its file: nothing to save
    EXPECT_TRUE(files.written.empty());

    OvkZTccb* edited = files.NewBuffer();
    ASSERT_EQ(WritePicture(edited, 9, OvkZRect(0, 0, 20, 10)), kOvkOk);
    // A picture set by the caller exists nowhere else, so the body now counts as held in memory,
    // and that is what makes SaveImage write.
    ASSERT_EQ(body->SetImage(edited), kOvkOk);
    Delete(edited);
    EXPECT_TRUE(body->IsHeldInMemory());
    ASSERT_EQ(body->SaveImage(), kOvkOk);
    ASSERT_EQ(files.written.size(), 1u);
    EXPECT_EQ(files.written[0], "C:\\Pics\\a.jpg");
    // Saving makes the file and the body agree again, so the mark is cleared and a second save
    // answers 1 without writing.
    EXPECT_FALSE(body->IsHeldInMemory());
    EXPECT_EQ(body->SaveImage(), 1);

    FakeLinkBody unlinked(&files);
    OvkZTccb* picture = files.NewBuffer();
    ASSERT_EQ(WritePicture(picture, 9, OvkZRect(0, 0, 2, 2)), kOvkOk);
    ASSERT_EQ(unlinked.SetImage(picture), kOvkOk);
    // There is a picture to save but no path to save it to, which has an answer of its own.
    EXPECT_EQ(unlinked.SaveImage(), OvkFImageTypes::kNoLinkTarget);
    Delete(picture);
    OvkZTccb* empty = files.NewBuffer();
    // An empty buffer is accepted, but it holds no picture. The body is still unlinked and yet the
    // answer is 1, so having nothing to save is decided before the missing target.
    ASSERT_EQ(unlinked.SetImage(empty), kOvkOk);
    EXPECT_EQ(unlinked.SaveImage(), 1);
    Delete(empty);
}

TEST_F(LinkBodyTest, DiscLinks)
{
    EXPECT_FALSE(body->IsDiscLink());
    // A disc link has a name such as FPX followed by twelve digits where a drive letter would
    // stand. It belongs to one disc kind at a time, so the other two questions answer false.
    const OvkFImageLinkDescriptor disc = Link("FPX123456789012:\\dir\\x.fpx");
    ASSERT_EQ(body->SetLink(&disc, false, false), kOvkOk);
    EXPECT_TRUE(body->IsDiscLink());
    EXPECT_TRUE(body->IsFpxLink());
    EXPECT_FALSE(body->IsPcdLink());
    EXPECT_FALSE(body->IsFcdLink());
    // Bodies without a link can be asked too and simply answer false.
    OvkFImageBody plain;
    EXPECT_FALSE(plain.IsDiscLink());
}

TEST_F(LinkBodyTest, ClonesKeepLinkAndAttributes)
{
    // Two different values, one of them negative, would show a swap or a lost sign in the copy.
    ASSERT_EQ(body->SetLinkAttribute1(11), kOvkOk);
    ASSERT_EQ(body->SetLinkAttribute2(-22), kOvkOk);
    std::unique_ptr<OvkFImageBody> clone(body->Clone());
    // AsLink gives the link view of the same object; the clone still owns it, so link must not be
    // deleted or used after the clone.
    OvkFImageBodyLink* link = clone->AsLink();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->GetLink().IsSameTarget(body->GetLink()));
    EXPECT_EQ(link->GetLinkAttribute1(), 11);
    EXPECT_EQ(link->GetLinkAttribute2(), -22);
    EXPECT_EQ(link->GetStoredFileSize(), 800);
    OvkFImageLinkDescriptor d;
    ASSERT_EQ(link->GetLinkDescriptor(&d), kOvkOk);
    EXPECT_STREQ(d.GetPath(true), "C:\\Pics\\a.jpg");
    // A plain body has no link to describe, and says so by failing.
    EXPECT_EQ(OvkFImageBody().GetLinkDescriptor(&d), kOvkFailed);
}

TEST_F(LinkBodyTest, RecordInACatalogueThatMoves)
{
    corvane_test::TempFolder first, second;
    // The picture lies below the catalogue's folder, so the record can store its path relative to
    // that folder.
    const std::string picture = first.File("img\\a.jpg");
    const OvkFImageLinkDescriptor link = Link(picture.c_str());
    ASSERT_EQ(body->SetLink(&link, false, false), kOvkOk);
    ASSERT_EQ(body->SetLinkAttribute1(3), kOvkOk);
    const int32_t time = 777;
    ASSERT_EQ(body->SetTimeStamp(&time), kOvkOk);
    const std::string catalogue = first.File("cat.bin");
    WriteContainer(catalogue,
                   [&](OvkZFileFormat* f) { EXPECT_EQ(body->WriteTo(f, nullptr, OvkFImageWriteArgs()), kOvkOk); });
    const std::vector<uint8_t> bytes = BlockBytes(catalogue);
    // The header takes 36 bytes. The plain body record takes 68, since a time stamp is set: 52
    // plus 16 for the time record. The fixed part of the link descriptor takes 28, and the path
    // follows at byte 132.
    ASSERT_GE(bytes.size(), 36u + 68u + 28u);
    EXPECT_EQ(Get32(bytes, 0), 1);
    EXPECT_EQ(Get32(bytes, 4), 36);
    EXPECT_EQ(Get32(bytes, 8), 36 + 68);
    EXPECT_EQ(Get32(bytes, 12), 3);
    EXPECT_EQ(Get32(bytes, 16), -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 36 + 68 + 28)), "img/a.jpg");

    // The catalogue file now lives in another folder.
    const std::string moved = second.File("cat.bin");
    WriteBlockBytes(moved, bytes);
    FakeLinkBody read(&files);
    {
        // f ends with this block, before the same file is rewritten by the damage cases below.
        OvkZFileFormat f;
        OpenContainer(moved, &f);
        ASSERT_EQ(read.ReadFrom(&f, nullptr, nullptr), kOvkOk);
    }
    // The relative path is joined to the folder the catalogue is read from, not the one it was
    // written in. The picture need not exist there, since reading the record does not open it.
    EXPECT_EQ(std::string(read.GetLink().GetPath(true)), second.File("img\\a.jpg"));
    EXPECT_EQ(read.GetLinkAttribute1(), 3);
    EXPECT_EQ(read.GetTimeStamp(), 777);
    EXPECT_TRUE(read.IsPrimary());

    struct Case {
        size_t at;
        int32_t value;
        OvkZResult expected;
    };
    // The second word locates the plain body record and the third the link descriptor; 0, 20 and
    // -1 fall inside or before the 36-byte header. The last two cases damage the versions of the
    // two inner records, at bytes 36 and 104.
    const Case kCases[] = {
        {0, 2, kOvkErrContainerVersion},           {4, 0, kOvkErrContainerBadBlock},
        {4, 0x7FFFFFFF, kOvkErrContainerBadBlock}, {8, -1, kOvkErrContainerBadBlock},
        {8, 20, kOvkErrContainerBadBlock},         {36, 2, kOvkErrContainerVersion},
        {36 + 68, 2, kOvkErrContainerVersion},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bad = bytes;
        Put32(&bad, c.at, c.value);
        WriteBlockBytes(moved, bad);
        FakeLinkBody b(&files);
        OvkZFileFormat f;
        OpenContainer(moved, &f);
        EXPECT_EQ(b.ReadFrom(&f, nullptr, nullptr), c.expected) << c.at << " " << c.value;
    }
    for (const std::vector<uint8_t>& bad : corvane_test::MakeMutationCorpus(bytes, 16, 150)) {
        WriteBlockBytes(moved, bad);
        FakeLinkBody b(&files);
        OvkZFileFormat f;
        OpenContainer(moved, &f);
        // A mutation may leave the record readable, but a path that gets through must still be a
        // plain file path.
        if (b.ReadFrom(&f, nullptr, nullptr) == kOvkOk && b.GetLink().HasTarget()) {
            EXPECT_TRUE(OvkIsPlainFilePath(b.GetLink().GetPath(true)));
        }
    }
}
