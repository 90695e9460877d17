// Inline bodies: made from a link body (reading the picture's own file),
// written into a container and adopted, read back (and read again after
// their picture was freed), shared memory blocks, and damaged records.
#include "OvkFImage.h"

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "OvkZTccbElement.h"
#include "TestSupport.h"

using namespace image_test;
using namespace tccb_test;

namespace {
namespace ovkf_image_body_inline_test {

const OvkZRect kPicture(0, 0, 40, 20);

// Members are destroyed in reverse order, so the element goes before the fake files and the
// section it uses, and the temporary folder goes last. The bodies made inside a test are gone
// before all of these.
class InlineBodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        files.section = fx.section;
        picture = folder.File("pic.jpg");
        // The picture exists only in the fake file table: seed 3, 40 by 20 pixels, file time 9999.
        // ReadsPicture compares against the same seed and rectangle, so these must change
        // together.
        files.Add(picture.c_str(), 3, kPicture, 9999);
        element.reset(new FakeElement(&files));
        link = AddPrimaryLink(&files, element.get(), picture.c_str());
        const int32_t time = 9999;
        // Bodies made from this link take over the time, which the tests expect back as a source
        // time of 9999.
        ASSERT_EQ(link->SetTimeStamp(&time), kOvkOk);
    }
    // Writes the body into a new container named name (adopting with adopt)
    // and answers the record's bytes.
    std::vector<uint8_t> Write(OvkFImageBodyInline* body, const std::string& name, bool adopt)
    {
        OvkFImageWriteArgs args;
        args.adopt = adopt;
        WriteContainer(name, [&](OvkZFileFormat* f) { EXPECT_EQ(body->WriteTo(f, nullptr, args), kOvkOk); });
        return BlockBytes(name);
    }
    OvkZResult Read(OvkFImageBodyInline* body, const std::string& name)
    {
        OvkZFileFormat f;
        OpenContainer(name, &f);
        // The container object ends with this call, so whatever a body reads later, as after
        // FreeImages, cannot go through it.
        return body->ReadFrom(&f, nullptr, nullptr);
    }
    // GetTccb hands its buffer to the caller, who must give it back to the section. Null is
    // accepted because GetTccb answers null when there is no picture.
    void Delete(OvkZTccb* b)
    {
        if (b != nullptr) {
            ASSERT_EQ(fx.section->DeleteTccb(b), kOvkOk);
        }
    }

    corvane_test::TempFolder folder;
    SectionFixture fx;
    FakeFiles files;
    std::string picture;
    std::unique_ptr<FakeElement> element;
    FakeLinkBody* link = nullptr;  // the element's primary body
};

}  // namespace ovkf_image_body_inline_test
using ovkf_image_body_inline_test::InlineBodyTest;
}  // namespace

TEST_F(InlineBodyTest, MadeFromALinkBodyReadsThePicturesFile)
{
    using namespace ovkf_image_body_inline_test;
    FakeInlineBody body(&files, *link);
    // Until it is written, a body made from a link has no range inside a container: length -1,
    // offset 0 and kind 0, with the data file and the source file naming the same picture.
    EXPECT_EQ(body.GetDataLength(), -1);
    EXPECT_EQ(body.GetDataOffset(), 0);
    EXPECT_EQ(body.GetDataKind(), 0);
    EXPECT_EQ(body.GetSourceSize(), 40 * 20 * 4);
    EXPECT_EQ(body.GetSourceTime(), 9999);
    EXPECT_STREQ(body.GetDataFile().GetPath(true), picture.c_str());
    EXPECT_STREQ(body.GetSourceFile().GetPath(true), picture.c_str());
    // Asked before the first GetTccb: the source counts as available while it still has to be read
    // from the file.
    EXPECT_TRUE(body.IsAvailable(OvkFImageTypes::kAvailableSource, false, false, 0));
    OvkZTccb* b = body.GetTccb(false, false, 0, true, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ReadsPicture(b, 3, kPicture));
    // Having read the picture from its file does not make it held in memory, so the body may give
    // it up later.
    EXPECT_FALSE(body.IsHeldInMemory());
    Delete(b);
    EXPECT_FALSE(body.MustKeepInMemory());  // a ".jpg" file can be read again
}

TEST_F(InlineBodyTest, AdoptedWriteAndReadBack)
{
    using namespace ovkf_image_body_inline_test;
    FakeInlineBody body(&files, *link);
    // The adopting body records the name without ".tmp", so the file must be moved to that name
    // before the data can be found there.
    const std::string tmp = folder.File("x.iif.tmp");
    const std::vector<uint8_t> bytes = Write(&body, tmp, true);
    // The record opens with a 32-byte header, followed by a plain body record of 52 bytes. The
    // picture data therefore starts at 32 + 52 = 84, counted from the start of the block.
    ASSERT_GT(bytes.size(), 32u + 52u);
    EXPECT_EQ(Get32(bytes, 0), 2);
    EXPECT_EQ(Get32(bytes, 4), 32);
    const int32_t dataOffset = Get32(bytes, 8);
    EXPECT_EQ(dataOffset, 32 + 52);
    // Word 12 is where the data ends and word 16 is its length. With data from 84 to 1084 they
    // would hold 1084 and 1000.
    EXPECT_EQ(Get32(bytes, 16), Get32(bytes, 12) - dataOffset);
    EXPECT_EQ(Get32(bytes, 20), Get32(bytes, 12));  // the source descriptor follows the data
    EXPECT_EQ(Get32(bytes, 24), 40 * 20 * 4);
    // Word 28 is the end of the source descriptor: 28 fixed bytes, the 7 letters of "pic.jpg" and
    // a closing zero, so 36 bytes after its start. Only the bare name is stored because the
    // picture lies in the container's own folder.
    EXPECT_EQ(Get32(bytes, 28), Get32(bytes, 20) + 28 + static_cast<int32_t>(strlen("pic.jpg")) + 1);
    // Adopted: the data is the container's (named without ".tmp").
    EXPECT_EQ(std::string(body.GetDataFile().GetPath(true)), folder.File("x.iif"));
    EXPECT_EQ(body.GetDataKind(), OvkFImageBodyInline::kDataElement);
    EXPECT_EQ(body.GetDataLength(), Get32(bytes, 16));
    // The record counts its offsets from the block, while the body counts from the start of the
    // file. The two header sizes make up the difference, and leaving them out would read the wrong
    // bytes.
    EXPECT_EQ(body.GetDataOffset(), OvkZFileFormat::kFileHeaderSize + OvkZFileFormat::kBlockHeaderSize + dataOffset);
    EXPECT_EQ(body.GetLastWritePosition(), body.GetDataOffset());
    EXPECT_FALSE(body.IsHeldInMemory());

    ASSERT_TRUE(MoveFileA(tmp.c_str(), folder.File("x.iif").c_str()));
    FakeInlineBody read(&files);
    ASSERT_EQ(Read(&read, folder.File("x.iif")), kOvkOk);
    EXPECT_EQ(read.GetDataKind(), OvkFImageBodyInline::kDataElement);
    EXPECT_EQ(read.GetDataOffset(), body.GetDataOffset());
    EXPECT_EQ(read.GetDataLength(), body.GetDataLength());
    // The stored bare name is joined to the folder of the container being read, which gives the
    // full path again.
    EXPECT_EQ(std::string(read.GetSourceFile().GetPath(true)), picture);
    EXPECT_EQ(read.GetSourceTime(), 9999);
    EXPECT_EQ(read.GetSourceSize(), 40 * 20 * 4);
    // The source is already there before any GetTccb, so ReadFrom decodes the picture itself and
    // does not wait for the first request.
    ASSERT_NE(read.GetSource(), nullptr);
    OvkZTccb* b = read.GetTccb(false, false, 0, true, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ReadsPicture(b, 3, kPicture));
    Delete(b);
    OvkFImageLinkDescriptor d;
    ASSERT_EQ(read.GetLinkDescriptor(&d), kOvkOk);
    EXPECT_EQ(std::string(d.GetPath(true)), picture);

    // Freed, the picture is read again from the container.
    const int before = files.accesses;
    ASSERT_EQ(read.FreeImages(), kOvkOk);
    EXPECT_EQ(read.GetSource(), nullptr);
    b = read.GetTccb(false, false, 0, true, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ReadsPicture(b, 3, kPicture));
    EXPECT_EQ(files.accesses, before);  // not from the picture's own file
    Delete(b);
    EXPECT_FALSE(read.MustKeepInMemory());
    // Data in a container costs one unit for each full 4096 bytes, plus one: 4095 bytes give 1 and
    // 5000 bytes give 2.
    EXPECT_EQ(read.GetWriteUnits(), read.GetDataLength() / 4096 + 1);
}

TEST_F(InlineBodyTest, NamedBodiesAndUnits)
{
    using namespace ovkf_image_body_inline_test;
    const int32_t time = 42;
    FakeInlineBody named(&files);
    // The path comes back with backslashes, and the one time given fills both the body's time
    // stamp and its source time. The length is 0 here, not the -1 of a body made from a link, and
    // this body has to stay in memory although its name ends in ".jpg".
    OvkFImageBodyInline made(&time, "C:/Some/where.jpg", 17);
    EXPECT_TRUE(made.GetDataFile().IsStoredAbsolute());
    EXPECT_STREQ(made.GetSourceFile().GetPath(true), "C:\\Some\\where.jpg");
    EXPECT_EQ(made.GetTimeStamp(), 42);
    EXPECT_EQ(made.GetSourceTime(), 42);
    EXPECT_EQ(made.GetSourceSize(), 17);
    EXPECT_EQ(made.GetDataLength(), 0);
    EXPECT_TRUE(made.MustKeepInMemory());
    EXPECT_EQ(made.GetKind(), OvkFImageTypes::kBodyInline);
    EXPECT_TRUE(made.IsInline());
    // Without a time the body still gets a time stamp other than -1, but the source time stays at
    // -1, which marks it as unknown.
    OvkFImageBodyInline now(nullptr, "C:/x.png", 0);
    EXPECT_NE(now.GetTimeStamp(), -1);
    EXPECT_EQ(now.GetSourceTime(), -1);

    // A picture held in memory costs its height plus one.
    OvkZTccb* p = files.NewBuffer();
    ASSERT_EQ(WritePicture(p, 1, kPicture), kOvkOk);
    // The caller still owns p after SetImage and deletes it next; the body's picture does not
    // depend on that buffer.
    ASSERT_EQ(named.SetImage(p), kOvkOk);
    Delete(p);
    EXPECT_EQ(named.GetWriteUnits(), 21);
    EXPECT_TRUE(named.MustKeepInMemory());
    // The picture's own file: ".png" must stay in memory, ".iif" need not.
    FakeInlineBody own(&files, *link);
    EXPECT_FALSE(own.MustKeepInMemory());
}

TEST_F(InlineBodyTest, MemoryBlocksAreShared)
{
    FakeInlineBody a(&files), b(&files), c(&files);
    const char bytes[] = "0123456789";
    ASSERT_EQ(a.SetMemoryBlock(bytes, 10), kOvkOk);
    ASSERT_EQ(b.SetMemoryBlock(bytes, 10), kOvkOk);
    // Same length as the other two blocks but a different last byte, so a comparison by length
    // alone would wrongly share it.
    ASSERT_EQ(c.SetMemoryBlock("0123456780", 10), kOvkOk);
    ASSERT_NE(a.GetMemoryBlock(), b.GetMemoryBlock());
    // Equal blocks stay separate until sharing is asked for. Then b gives up its own block and
    // refers to a's, which raises the count from 1 to 2.
    ASSERT_EQ(b.ShareImagesWith(&a, false, nullptr), kOvkOk);
    EXPECT_EQ(a.GetMemoryBlock(), b.GetMemoryBlock());
    EXPECT_EQ(a.GetMemoryBlock()->refCount, 2);
    // Blocks that differ are no error: the call succeeds and c keeps its own.
    ASSERT_EQ(c.ShareImagesWith(&a, false, nullptr), kOvkOk);
    EXPECT_NE(c.GetMemoryBlock(), a.GetMemoryBlock());
    // A clone refers to the same block and does not copy it. The count goes 2, 3 with the clone, 2
    // when the clone is destroyed, and 1 once b drops its reference.
    std::unique_ptr<OvkFImageBody> clone(a.Clone());
    EXPECT_EQ(a.GetMemoryBlock()->refCount, 3);
    clone.reset();
    b.DropMemoryBlock();
    EXPECT_EQ(b.GetMemoryBlock(), nullptr);
    EXPECT_EQ(a.GetMemoryBlock()->refCount, 1);
    EXPECT_EQ(a.SetMemoryBlock(nullptr, 5), kOvkErrBadArgument);
}

TEST_F(InlineBodyTest, DamagedRecords)
{
    FakeInlineBody body(&files, *link);
    const std::string name = folder.File("y.iif");
    const std::vector<uint8_t> bytes = Write(&body, name, false);
    // One damage: the 32-bit word at byte offset at is replaced by value, and ReadFrom must answer
    // expected.
    struct Case {
        size_t at;
        int32_t value;
        OvkZResult expected;
    };
    // An unknown kind in word 0 is a version error. Offsets that point into the 32-byte header,
    // past the block or before the data are bad blocks, as is a negative or oversized length. The
    // last case damages the version of the plain body record, which starts at byte 32.
    const Case kCases[] = {
        {0, 3, kOvkErrContainerVersion},
        {0, 0, kOvkErrContainerVersion},
        {4, 8, kOvkErrContainerBadBlock},
        {8, 0x7FFFFFFF, kOvkErrContainerBadBlock},
        {12, 0, kOvkErrContainerBadBlock},
        {16, -5, kOvkErrContainerBadBlock},
        {16, 0x7FFFFFFF, kOvkErrContainerBadBlock},
        {20, 4, kOvkErrContainerBadBlock},
        {28, -1, kOvkErrContainerBadBlock},
        {32, 2, kOvkErrContainerVersion},
    };
    for (const Case& c : kCases) {
        // Each case starts from the intact bytes, so one damage cannot hide the answer to the
        // next.
        std::vector<uint8_t> bad = bytes;
        Put32(&bad, c.at, c.value);
        WriteBlockBytes(name, bad);
        FakeInlineBody b(&files);
        EXPECT_EQ(Read(&b, name), c.expected) << c.at << " " << c.value;
        if (c.at == 0) {
            EXPECT_EQ(b.GetDataKind(), c.value);  // the stored kind is kept
        }
    }
    int read = 0;
    for (const std::vector<uint8_t>& bad : corvane_test::MakeMutationCorpus(bytes, 24, 300)) {
        WriteBlockBytes(name, bad);
        FakeInlineBody b(&files);
        // A mutated record may be refused or accepted. When it is accepted, the picture is asked
        // for as well, so that damaged data also goes through the decoder; null is a fine answer
        // there.
        if (Read(&b, name) == kOvkOk) {
            ++read;
            OvkZTccb* p = b.GetTccb(false, false, 0, false, nullptr);
            Delete(p);
        }
    }
    // If every mutation were refused, the GetTccb call above would never have run and the loop
    // would prove little.
    EXPECT_GT(read, 0);
}

TEST_F(InlineBodyTest, LoadIntoMemory)
{
    FakeInlineBody body(&files, *link);
    // The picture is read; its file's bytes cannot be kept (there is no
    // such file on disk), which the answer reports.
    const OvkZResult r = body.LoadIntoMemory(nullptr);
    EXPECT_NE(body.GetSource(), nullptr);
    // Either outcome is allowed for the file's bytes, but the body must agree with it: held in
    // memory exactly when the answer is not negative.
    EXPECT_EQ(body.IsHeldInMemory(), r >= 0);
    FakeInlineBody nothing(&files);
    // Without a picture and without a file to read one from, the call fails.
    EXPECT_EQ(nothing.LoadIntoMemory(nullptr), kOvkFailed);
    EXPECT_EQ(element->LoadInlineImages(nullptr), 1);  // no inline body
}
