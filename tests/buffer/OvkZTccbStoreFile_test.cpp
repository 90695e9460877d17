/*
 * Checks picture container files by writing a buffer to disk and reading it back as a second
 * buffer of the same section, so the two can be compared pixel by pixel. A written file holds a
 * preview block of kind 256 followed by the picture block of kind 1, and the helpers open the
 * container themselves to look at each. Damaged files are made by cutting or altering the bytes of
 * a good one. A refused read must return null and leave the section's buffer count unchanged, so a
 * buffer that does get read is deleted before the count is compared.
 */
#include "OvkZTccbSection.h"

#include "OvkZFileFormat.h"
#include "StoreTestSupport.h"
#include "TccbTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

using tccb_test::SectionFixture;

namespace {
namespace ovkz_tccb_store_file_test {

typedef std::vector<uint8_t> Bytes;

// The colour callbacks are set for every test here because a file's preview is stored in mode 2,
// whatever mode the picture itself uses.
struct FileFixture : SectionFixture {
    FileFixture() : SectionFixture(16384, 512ull << 20)
    {
        manager.GetRealMemory().SetAutoExpandLimit(16384);
        section->SetCodecCallbacks(store_test::DecodeColour, store_test::EncodeColour);
    }
    std::string Path(const char* name) { return folder.File(name); }
};

// The kinds and data lengths of the blocks of a container file.
std::vector<std::pair<int, int>> Blocks(const std::string& path)
{
    // An empty list also stands for a file that did not open; the callers' check for two blocks
    // then fails.
    std::vector<std::pair<int, int>> out;
    OvkZFileFormat f;
    if (f.Open(path.c_str()) != kOvkOk)
        return out;
    int kind = 0, length = 0;
    // The first result other than kOvkOk ends the loop, so the end of the file and a damaged block
    // header look the same here.
    while (f.NextBlock(&kind, nullptr, &length) == kOvkOk)
        out.push_back(std::make_pair(kind, length));
    (void)f.Close();
    return out;
}

// The preview: the stored buffer of the block of kind 256.
OvkZTccb* ReadPreview(OvkZTccbSection* section, const std::string& path)
{
    OvkZFileFormat f;
    if (f.Open(path.c_str()) != kOvkOk)
        return nullptr;
    int kind = 0;
    OvkZTccb* preview = nullptr;
    // NextBlock leaves the file at the block's data, so the file object itself serves as the
    // stream. Just the first block is looked at: a file that starts with another kind gives null.
    if (f.NextBlock(&kind, nullptr, nullptr) == kOvkOk && kind == 256)
        preview = section->ReadTccb(&f, 0, -1, 0, nullptr, nullptr, nullptr);
    (void)f.Close();
    return preview;
}

// A big picture: a pattern repeated in every tile, with a smooth area and
// a noisy square of its own (so most tiles are shared once optimised).
OvkZResult WriteBigPicture(OvkZTccb* b, const OvkZRect& rect)
{
    const int w = rect.Width();
    std::vector<uint8_t> v;
    // Works in bands of 32 rows to keep the pixel array small: a width of 3,000 needs 3,000 x 32 x
    // 4 = 384,000 bytes. A height of 2,000 gives 62 full bands and a last one of 16 rows.
    for (int top = rect.top; top < rect.bottom; top += 32) {
        const int bottom = top + 32 < rect.bottom ? top + 32 : rect.bottom;
        v.assign(static_cast<size_t>(w) * (bottom - top) * 4, 0);
        size_t i = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                for (int k = 0; k < 4; ++k) {
                    // The limits 300 and 200 are not multiples of 32, so the tiles along the edge
                    // of the smooth area hold both patterns.
                    if (x < 300 && y < 200)
                        v[i++] = store_test::SmoothByte(x, y, k);
                    else
                        v[i++] = static_cast<uint8_t>(k == 3 ? 255 : ((x & 31) * 8 + (y & 31) * (k + 1)));
                }
        // The source rectangle starts at 0, 0 because the array holds this band alone, while the
        // target rectangle is in picture coordinates.
        OvkZResult r = b->WriteRect(OvkZRect(rect.left, top, rect.right, bottom), OvkZRect(0, 0, w, bottom - top),
                                    v.data(), OvkZArraySize(w, bottom - top));
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

bool Exists(const std::string& path)
{
    // Any failure to get the attributes counts as absent, and a folder of that name would count as
    // present.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace ovkz_tccb_store_file_test
}  // namespace

TEST(OvkZTccbStoreFile, PictureFilesRoundTrip)
{
    using namespace ovkz_tccb_store_file_test;
    struct Case {
        OvkZRect rect;
        int mode;
        OvkZRect preview;
    };
    // The expected previews follow from the smaller of the two scales. 300 x 150 shrinks by 2/3 to
    // 200 x 100, leaving 50 rows above; 100 x 400 halves to 50 x 200, leaving 75 columns on the
    // left; 40 x 20 grows by 5 to 200 x 100.
    const Case kCases[] = {
        {{0, 0, 300, 150}, 0, {0, 50, 200, 150}},
        {{-20, 10, 80, 410}, 1, {75, 0, 125, 200}},
        {{0, 0, 300, 150}, 3, {0, 50, 200, 150}},
        {{5, 5, 45, 25}, 3, {0, 50, 200, 150}},  // smaller pictures are enlarged
    };
    for (const Case& c : kCases) {
        FileFixture f;
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(store_test::WritePicture(b, c.rect, true), 0);
        const std::string path = f.Path("picture.iif");
        ASSERT_EQ(f.section->WriteTccbFile(b, path.c_str(), c.mode, nullptr, nullptr), 0) << c.mode;
        // A successful write must not leave its temporary file next to the result.
        EXPECT_FALSE(Exists(path + ".tmp"));
        std::vector<std::pair<int, int>> blocks = Blocks(path);
        ASSERT_EQ(blocks.size(), 2u);
        // The order matters to ReadPreview, which looks no further than the first block.
        EXPECT_EQ(blocks[0].first, 256);
        EXPECT_EQ(blocks[1].first, 1);

        OvkZRect rect;
        ASSERT_EQ(OvkZTccbSection::ReadTccbFileRect(&rect, path.c_str()), 0);
        EXPECT_EQ(rect, c.rect);
        OvkZTccb* back = f.section->ReadTccbFile(path.c_str(), 1, -1, 0, nullptr, nullptr);
        ASSERT_NE(back, nullptr) << c.mode;
        EXPECT_EQ(back->GetRect(), c.rect);
        // The margin of 8 pixels on each side also compares what both buffers return outside the
        // picture.
        EXPECT_TRUE(store_test::SamePicture(
            b, back, OvkZRect(c.rect.left - 8, c.rect.top - 8, c.rect.right + 8, c.rect.bottom + 8)))
            << c.mode;

        // The preview: the picture fitted into 200 x 200, centred, nearest
        // pixel, stored in mode 2.
        OvkZTccb* preview = ReadPreview(f.section, path);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetRect(), c.preview) << tccb_test::Describe(preview->GetRect());
        // Its pixels are the picture's nearest pixels, alpha restored.
        OvkZZoomTransform zoom;
        ASSERT_EQ(zoom.FitRect(c.rect, OvkZRect(0, 0, 200, 200), 0.0, 1e9), 0);
        // The centre lies inside all the expected previews; the other two points sit a few pixels
        // inside opposite corners, where an error in scale or centring shows most.
        for (OvkZPoint d : {OvkZPoint(100, 100), OvkZPoint(c.preview.left + 3, c.preview.top + 2),
                            OvkZPoint(c.preview.right - 2, c.preview.bottom - 3)}) {
            OvkZPoint from = zoom.UnmapPoint(d);
            EXPECT_EQ(tccb_test::PixelOf(preview, d.x, d.y), tccb_test::PixelOf(b, from.x, from.y))
                << d.x << "," << d.y;
        }
    }
}

TEST(OvkZTccbStoreFile, AFailedWriteLeavesTheOldFile)
{
    using namespace ovkz_tccb_store_file_test;
    FileFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(0, 0, 50, 50), true), 0);
    const std::string path = f.Path("keep.iif");
    ASSERT_EQ(f.section->WriteTccbFile(b, path.c_str(), 3, nullptr, nullptr), 0);
    Bytes before;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &before));
    // Without the colour codec the preview cannot be stored.
    f.section->SetCodecCallbacks(nullptr, nullptr);
    // A different, smaller picture, so that even a partial overwrite would change the bytes
    // compared below.
    OvkZTccb* other = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(other, OvkZRect(0, 0, 20, 20), false), 0);
    // The picture's own mode 3 needs no codec; the error comes from the preview and must fail the
    // whole write.
    EXPECT_EQ(f.section->WriteTccbFile(other, path.c_str(), 3, nullptr, nullptr), -10006);
    Bytes after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Exists(path + ".tmp"));
    // A path in a folder that does not exist.
    EXPECT_NE(f.section->WriteTccbFile(b, f.Path("no\\such\\x.iif").c_str(), 3, nullptr, nullptr), 0);
}

TEST(OvkZTccbStoreFile, ReadingFilesWithoutAPicture)
{
    using namespace ovkz_tccb_store_file_test;
    FileFixture f;
    const std::string path = f.Path("empty.iif");
    OvkZFileFormat w;
    ASSERT_EQ(w.CreateAlways(path.c_str()), 0);
    // An empty block of the preview's kind makes a valid container in which no picture block can
    // be found.
    ASSERT_EQ(w.BeginBlock(256, 0), 0);
    ASSERT_EQ(w.EndBlock(), 0);
    ASSERT_EQ(w.Close(), 0);
    // Four distinct values show that a failed call leaves the caller's rectangle untouched.
    OvkZRect rect(1, 2, 3, 4);
    EXPECT_EQ(OvkZTccbSection::ReadTccbFileRect(&rect, path.c_str()), -10707);
    EXPECT_EQ(rect, OvkZRect(1, 2, 3, 4));
    EXPECT_EQ(f.section->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr), nullptr);
    EXPECT_NE(OvkZTccbSection::ReadTccbFileRect(&rect, f.Path("missing.iif").c_str()), 0);
    EXPECT_EQ(f.section->ReadTccbFile(f.Path("missing.iif").c_str(), 0, -1, 0, nullptr, nullptr), nullptr);
    // A picture block whose header has another version.
    OvkZFileFormat v;
    // Replaces the file of the first half; this works because the earlier writer has been closed.
    ASSERT_EQ(v.CreateAlways(path.c_str()), 0);
    ASSERT_EQ(v.BeginBlock(1, 0), 0);
    Bytes header(48, 0);
    // The first header field is the little-endian version, so this makes it 2 where 1 is expected.
    // The result differs from the one for a missing picture block.
    header[0] = 2;
    ASSERT_EQ(v.WriteData(header.data(), 48), 0);
    ASSERT_EQ(v.EndBlock(), 0);
    ASSERT_EQ(v.Close(), 0);
    EXPECT_EQ(OvkZTccbSection::ReadTccbFileRect(&rect, path.c_str()), -10708);
    EXPECT_EQ(f.section->ReadTccbFile(path.c_str(), 0, -1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(f.section->GetCount(), 0);
}

TEST(OvkZTccbStoreFile, BigPictureAndEveryCut)
{
    using namespace ovkz_tccb_store_file_test;
    FileFixture f;
    const OvkZRect rect(0, 0, 3000, 2000);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(WriteBigPicture(b, rect), 0);
    // Optimising first lets equal tiles share a block, so the file read below contains many
    // references as well as tile records.
    ASSERT_EQ(f.section->Optimize(b), 0);
    const std::string path = f.Path("big.iif");
    ASSERT_EQ(f.section->WriteTccbFile(b, path.c_str(), 3, nullptr, nullptr), 0);
    OvkZTccb* back = f.section->ReadTccbFile(path.c_str(), 1, -1, 0, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetRect(), rect);
    EXPECT_TRUE(store_test::SamePicture(b, back, rect));
    // Removed before the count is taken, so that the count below is the level each refused read
    // must return to.
    ASSERT_EQ(f.section->DeleteTccb(back), 0);

    // The file cut at every 1,000th byte reads as an error each time.
    Bytes whole;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &whole));
    const std::string cutPath = f.Path("cut.iif");
    const int count = f.section->GetCount();
    int cuts = 0;
    // Starts with an empty file and stops short of the full size, so no pass sees the complete
    // file.
    for (size_t cut = 0; cut < whole.size(); cut += 1000, ++cuts) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(cutPath, whole.data(), cut));
        OvkZTccb* read = f.section->ReadTccbFile(cutPath.c_str(), 1, -1, 0, nullptr, nullptr);
        EXPECT_EQ(read, nullptr) << "cut at " << cut;
        if (read != nullptr)
            (void)f.section->DeleteTccb(read);
        ASSERT_EQ(f.section->GetCount(), count) << "cut at " << cut;
    }
    // More than 10 cuts means a file of over 10,000 bytes; a tiny file would make the loop prove
    // little.
    EXPECT_GT(cuts, 10);
    RecordProperty("cuts", cuts);
}

TEST(OvkZTccbStoreFile, MutationCorpus)
{
    using namespace ovkz_tccb_store_file_test;
    FileFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(store_test::WritePicture(b, OvkZRect(-3, -3, 120, 90), true), 0);
    const int count = f.section->GetCount();
    for (int mode : {0, 1, 2, 3}) {
        const std::string path = f.Path("good.iif");
        ASSERT_EQ(f.section->WriteTccbFile(b, path.c_str(), mode, nullptr, nullptr), 0);
        Bytes good;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &good));
        const std::string bad = f.Path("bad.iif");
        // An altered copy may still be readable, so neither outcome is demanded. What must hold is
        // that both readers return and that no buffer is left behind.
        for (const Bytes& copy : corvane_test::MakeMutationCorpus(good, 40, 200, 77u + mode)) {
            ASSERT_TRUE(corvane_test::WriteWholeFile(bad, copy));
            OvkZTccb* read = f.section->ReadTccbFile(bad.c_str(), 1, -1, 0, nullptr, nullptr);
            OvkZRect rect;
            (void)OvkZTccbSection::ReadTccbFileRect(&rect, bad.c_str());
            if (read != nullptr) {
                EXPECT_EQ(f.section->DeleteTccb(read), 0);
            }
            ASSERT_EQ(f.section->GetCount(), count);
        }
    }
}
