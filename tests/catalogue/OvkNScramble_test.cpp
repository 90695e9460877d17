// Scrambled pictures: the reader kind of their packed files and their
// decoding into image buffers.
#include "OvkNScramble.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "../buffer/TccbTestSupport.h"
#include "OvkBHJpegTools.h"
#include "OvkXTccbFile.h"
#include "OvkZTccbSection.h"
#include "ReaderTestSupport.h"

// The extension is given without its dot and has to match as a whole, in any letter case. "tif" is
// known while "tiff" is not, and a trailing space is enough to miss. No match, an empty string and
// null share the answer -2, so callers test for that and not for 0, which is the kind of a BMP.
TEST(OvkNScramble, KindByInnerExtension)
{
    struct Case {
        const char* extension;
        int32_t kind;
    };
    const Case cases[] = {{"jpg", 1},  {"JPEG", 1}, {"jpe", 1},   {"JfIf", 1}, {"bmp", 0}, {"BMP", 0},
                          {"TIF", 18}, {"tif", 18}, {"tiff", -2}, {"png", -2}, {"", -2},   {"jpg ", -2}};
    for (const Case& c : cases)
        EXPECT_EQ(OvkNGetScrambledImageKind(c.extension), c.kind) << c.extension;
    EXPECT_EQ(OvkNGetScrambledImageKind(nullptr), -2);
}

namespace {

using namespace catalogue_test;
namespace ovkn_scramble_test {

// Packs pictures in a temporary folder, reads them back and compares them with a plain decode in
// the same section. Returned buffers belong to the test and go back through DeleteTccb.
class ScrambleReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The section is the one service filled in. The reading allocates its result there, which
        // is why the tests delete from fx.section.
        OvkXImageFileServices s;
        s.section = fx.section;
        OvkXSetImageFileServices(s);
    }
    // The services are set for the whole process. Putting empty ones back keeps later tests from
    // using a section that is destroyed with this fixture.
    void TearDown() override { OvkXSetImageFileServices(OvkXImageFileServices()); }
    // The plain decode of a JPEG file by the library's decoder.
    OvkZTccb* Plain(const std::string& path, bool eighth)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
        OvkZTccb* t = fx.section->CreateTccb(4, nullptr, 0);
        // The decoder answers 0 for success. The last argument selects its one-eighth size, used
        // as the reference for reduced reads.
        EXPECT_EQ(OvkBHJpegTools::DecodeMemoryToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), t, eighth), 0);
        return t;
    }
    tccb_test::SectionFixture fx{1024, 4096ull * 16384};
    corvane_test::TempFolder folder;
};

TEST_F(ScrambleReadTest, PackedJpegReadsBackAsItsPlainDecode)
{
    REQUIRE_HOST_TOOLS("convert");
    // The packed name is the picture's name plus a suffix, here in capitals where other tests use
    // small letters, so both spellings have to be accepted.
    const std::string plain = folder.File("a.JPG"), packed = folder.File("a.JPG.$OVKS1");
    ASSERT_EQ(HostMakeJpeg(plain, 120, 90, "-seed 5 plasma:fractal"), 0);
    ASSERT_EQ(PackScrambled(plain, packed, "key text"), kOvkOk);
    // Zero asks for the full size. The variable is passed by address because the reading also
    // reports through it.
    int32_t reduce = 0;
    OvkZTccb* got = OvkNReadScrambledImage(packed.c_str(), &reduce, "key text");
    ASSERT_NE(got, nullptr);
    OvkZTccb* want = Plain(plain, false);
    EXPECT_EQ(got->GetRect(), OvkZRect(0, 0, 120, 90));
    EXPECT_EQ(PackedDib(got), PackedDib(want));
    ASSERT_EQ(fx.section->DeleteTccb(got), kOvkOk);
    ASSERT_EQ(fx.section->DeleteTccb(want), kOvkOk);
    // A wrong key, an empty key, a plain path and a missing file give null.
    EXPECT_EQ(OvkNReadScrambledImage(packed.c_str(), &reduce, "other"), nullptr);
    EXPECT_EQ(OvkNReadScrambledImage(packed.c_str(), &reduce, ""), nullptr);
    EXPECT_EQ(OvkNReadScrambledImage(plain.c_str(), &reduce, "key text"), nullptr);
    EXPECT_EQ(OvkNReadScrambledImage(folder.File("none.jpg.$ovks1").c_str(), &reduce, "key text"), nullptr);
    // "tiff" inside is not read at all; a BMP goes to the reader facade,
    // which needs a reader access (none is set here).
    ASSERT_EQ(PackScrambled(plain, folder.File("a.tiff.$ovks1"), "k"), kOvkOk);
    // The packed data is still a JPEG and the key is right; the extension inside the packed name
    // alone causes the refusal.
    EXPECT_EQ(OvkNReadScrambledImage(folder.File("a.tiff.$ovks1").c_str(), &reduce, "k"), nullptr);
}

// The reduce flag goes in as a wish and comes out as what was done. At 1000 x 800 it is cleared
// and the picture is full size; at 3000 x 2000 it stays 1 and the result is 3000 / 8 = 375 by 2000
// / 8 = 250.
TEST_F(ScrambleReadTest, ReducedReadsOfLargePicturesOnly)
{
    REQUIRE_HOST_TOOLS("convert");
    struct Case {
        int w, h;
        int32_t reduceAfter;
        int outW, outH;
    };
    for (const Case& c : {Case{1000, 800, 0, 1000, 800}, Case{3000, 2000, 1, 375, 250}}) {
        const std::string plain = folder.File("r.jpg"), packed = folder.File("r.jpg.$ovks1");
        ASSERT_EQ(HostMakeJpeg(plain, c.w, c.h, "gradient:navy-orange", 80), 0);
        ASSERT_EQ(PackScrambled(plain, packed, "k"), kOvkOk);
        // Set again in every round, because the first case leaves it at 0 and the second would
        // then ask for the full size.
        int32_t reduce = 1;
        OvkZTccb* got = OvkNReadScrambledImage(packed.c_str(), &reduce, "k");
        ASSERT_NE(got, nullptr) << c.w;
        EXPECT_EQ(reduce, c.reduceAfter) << c.w;
        // The full size, or the decoder's own reduced size.
        OvkZTccb* want = Plain(plain, c.reduceAfter != 0);
        EXPECT_EQ(got->GetRect(), want->GetRect()) << c.w;
        // One pixel of slack in case the decoder rounds; the line before already demands the same
        // rectangle as the plain decode.
        EXPECT_NEAR(got->GetRect().Width(), c.outW, 1) << c.w;
        EXPECT_NEAR(got->GetRect().Height(), c.outH, 1) << c.w;
        ASSERT_EQ(fx.section->DeleteTccb(got), kOvkOk);
        ASSERT_EQ(fx.section->DeleteTccb(want), kOvkOk);
    }
}

// A damaged container may fail or still decode, and both are accepted. What counts is that the
// reading returns and that a buffer it gives can be deleted.
TEST_F(ScrambleReadTest, DamagedContainersGiveNullOrAPicture)
{
    REQUIRE_HOST_TOOLS("convert");
    const std::string packed = folder.File("d.jpg.$ovks1");
    const auto corpus = ScrambledCorpus(folder.File("d.jpg"), packed, 40, 30, "k");
    // With an empty corpus the loop would run zero times and the test would pass without trying
    // anything.
    ASSERT_FALSE(corpus.empty());
    int read = 0;
    for (const auto& m : corpus) {
        // Every damaged version overwrites the same path, so the name, and with it the kind of
        // picture, stays the same throughout.
        ASSERT_TRUE(corvane_test::WriteWholeFile(packed, m));
        int32_t reduce = 0;
        OvkZTccb* got = OvkNReadScrambledImage(packed.c_str(), &reduce, "k");
        if (got != nullptr) {
            ++read;
            // Deleting inside the loop keeps the section from filling up over the corpus.
            ASSERT_EQ(fx.section->DeleteTccb(got), kOvkOk);
        }
    }
    // The count is printed for information and is not checked.
    printf("[ corpus   ] %zu damaged scrambled containers through the scrambled-image reading (%d read)\n",
           corpus.size(), read);
}

}  // namespace ovkn_scramble_test
}  // namespace
