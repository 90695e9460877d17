// Layer information of image files (indexing, extra-data slots, values never
// set, copies that own their blocks) and the reader's size query.
#include "OvkZImageFileIO.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

// Index -1 addresses the size of the picture as a whole, which exists from the start; indices from
// 0 address images and are valid only below the count set before.
TEST(OvkZImageFileIOLayerInfo, ImageSizes)
{
    OvkZImageFileIOLayerInfo info;
    int32_t w = -1, h = -1;
    EXPECT_EQ(info.SetImageSize(640, 480, -1), kOvkOk);
    EXPECT_EQ(info.SetImageSize(1, 1, 0), kOvkErrFailed);
    ASSERT_EQ(info.SetImageCount(2), kOvkOk);
    EXPECT_EQ(info.GetImageSize(&w, &h, 1), kOvkOk);
    // Images start with size zero until one is set.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(info.SetImageSize(160, 120, 1), kOvkOk);
    EXPECT_EQ(info.SetImageSize(1, 1, 2), kOvkErrFailed);
    EXPECT_EQ(info.SetImageSize(1, 1, -2), kOvkErrFailed);
    // Either output may be null when the caller wants only the other value.
    EXPECT_EQ(info.GetImageSize(&w, nullptr, 1), kOvkOk);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(info.GetImageSize(&w, &h, -1), kOvkOk);
    // The picture's size was set before the image count and is not disturbed by it.
    EXPECT_EQ(h, 480);
    EXPECT_EQ(info.SetImageCount(-3), kOvkErrFailed);
    // A negative count is refused, yet the two images set up before are gone afterwards.
    EXPECT_EQ(info.GetImageCount(), 0);
    info.SetPosition(5, -6);
    int32_t x = 0;
    info.GetPosition(&x, nullptr);
    EXPECT_EQ(x, 5);
}

// Slots 0 to 19 exist. A slot can hold a block of data or merely a size, and the two differ when
// read back.
TEST(OvkZImageFileIOLayerInfo, ExtraDataSlots)
{
    OvkZImageFileIOLayerInfo info;
    const int32_t quality = 95;
    EXPECT_EQ(info.SetExtraData(19, &quality, 4), kOvkOk);
    EXPECT_EQ(info.SetExtraData(20, &quality, 4), kOvkErrBadArgument);
    EXPECT_EQ(info.SetExtraData(-1, &quality, 4), kOvkErrBadArgument);
    // Null data records the size alone: the slot then reports 8 bytes, but there is nothing to
    // read, so fetching it is refused.
    EXPECT_EQ(info.SetExtraData(3, nullptr, 8), kOvkOk);
    EXPECT_EQ(info.GetExtraDataSize(3), 8);
    uint8_t buffer[8] = {};
    EXPECT_EQ(info.GetExtraData(3, buffer), kOvkErrBadArgument);
    // A null destination for a filled slot gives a different error from a bad slot or a slot
    // without data.
    EXPECT_EQ(info.GetExtraData(19, nullptr), kOvkErrFailed);
    EXPECT_EQ(info.GetExtraData(25, buffer), kOvkErrBadArgument);
    EXPECT_EQ(info.GetExtraDataSize(25), 0);
    ASSERT_EQ(info.SetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, &quality, 4), kOvkOk);
    int32_t back = 0;
    // The call takes no buffer length, so the destination must have room for the size the slot
    // reports. Reading index 2 also pins the value of kQualitySlot.
    ASSERT_EQ(info.GetExtraData(2, &back), kOvkOk);
    EXPECT_EQ(back, 95);
}

TEST(OvkZImageFileIOLayerInfo, ValuesNeverSet)
{
    OvkZImageFileIOLayerInfo info;
    uint8_t codec[60];
    int32_t record[3];
    EXPECT_EQ(info.GetCodecInfo(codec), kOvkErrNotSet);
    EXPECT_EQ(info.GetRecord(record), kOvkErrNotSet);
    memset(codec, 0x5A, sizeof codec);
    const int32_t values[3] = {1, 2, 3};
    ASSERT_EQ(info.SetCodecInfo(codec), kOvkOk);
    ASSERT_EQ(info.SetRecord(values), kOvkOk);
    info.SetOption(4);
    // Wiped so that the pattern can only come from the stored copy; checking byte 59 shows that
    // all 60 bytes were kept.
    memset(codec, 0, sizeof codec);
    ASSERT_EQ(info.GetCodecInfo(codec), kOvkOk);
    EXPECT_EQ(codec[59], 0x5A);
    ASSERT_EQ(info.GetRecord(record), kOvkOk);
    EXPECT_EQ(record[2], 3);
    info.Clear();
    EXPECT_EQ(info.GetCodecInfo(codec), kOvkErrNotSet);
    EXPECT_EQ(info.GetRecord(record), kOvkErrNotSet);
    EXPECT_EQ(info.GetOption(), 0);
}

TEST(OvkZImageFileIOLayerInfo, ClonesOwnTheirBlocksAndCopyFromKeepsThePictureSize)
{
    std::unique_ptr<OvkZImageFileIOLayerInfo> a(new OvkZImageFileIOLayerInfo);
    const char text[] = "extra";
    ASSERT_EQ(a->SetExtraData(0, text, sizeof text), kOvkOk);
    ASSERT_EQ(a->SetExtraData(5, nullptr, 12), kOvkOk);
    ASSERT_EQ(a->SetImageCount(1), kOvkOk);
    ASSERT_EQ(a->SetImageSize(30, 20, 0), kOvkOk);
    ASSERT_EQ(a->SetImageSize(300, 200, -1), kOvkOk);
    const int32_t values[3] = {7, 8, 9};
    ASSERT_EQ(a->SetRecord(values), kOvkOk);
    std::unique_ptr<OvkZImageFileIOLayerInfo> b(a->Clone());
    ASSERT_NE(b, nullptr);
    // The original goes before the clone is read, so a block shared between the two would no
    // longer be there.
    a.reset();
    char back[sizeof text] = {};
    ASSERT_EQ(b->GetExtraData(0, back), kOvkOk);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(b->GetExtraDataSize(5), 12);
    int32_t w = 0, h = 0, record[3] = {};
    ASSERT_EQ(b->GetImageSize(&w, &h, -1), kOvkOk);
    EXPECT_EQ(w, 300);
    ASSERT_EQ(b->GetRecord(record), kOvkOk);

    OvkZImageFileIOLayerInfo c;
    ASSERT_EQ(c.SetImageSize(11, 12, -1), kOvkOk);
    // Takes over the images and the extra data, but leaves the target's own picture size at 11 x
    // 12 and does not bring the record along, although b has one.
    c.CopyFrom(*b);
    ASSERT_EQ(c.GetImageSize(&w, &h, -1), kOvkOk);
    EXPECT_EQ(w, 11);
    ASSERT_EQ(c.GetImageSize(&w, &h, 0), kOvkOk);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(c.GetExtraDataSize(0), static_cast<int32_t>(sizeof text));
    EXPECT_EQ(c.GetExtraDataSize(5), 12);
    EXPECT_EQ(c.GetRecord(record), kOvkErrNotSet);
}

namespace {
namespace ovkz_image_file_io_test {

// Stands in for a real file format and counts the calls, so that the test can check that each
// successful open is matched by one close.
class FakeReader : public OvkZImageFileIORead {
public:
    OvkZResult Open(const char* path) override
    {
        ++opens;
        return std::string(path) == "missing" ? -10504 : kOvkOk;
    }
    OvkZImageFileIOLayerInfo* CreateLayerInfo() override { return noInfo ? nullptr : new OvkZImageFileIOLayerInfo; }
    OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t layer) override
    {
        EXPECT_EQ(layer, 0);
        // With no images the information is left untouched, which lets the test see what the size
        // query does when there is nothing to report.
        if (images > 0) {
            EXPECT_EQ(info->SetImageCount(images), kOvkOk);
            EXPECT_EQ(info->SetImageSize(800, 600, 0), kOvkOk);
        }
        return kOvkOk;
    }
    // Information made by CreateLayerInfo is handed back here rather than deleted by the size
    // query itself.
    void DeleteLayerInfo(OvkZImageFileIOLayerInfo* info) override
    {
        ++deletes;
        delete info;
    }
    OvkZResult Close() override
    {
        ++closes;
        return kOvkOk;
    }

    int images = 2;
    bool noInfo = false;
    int opens = 0, closes = 0, deletes = 0;
};

}  // namespace ovkz_image_file_io_test
}  // namespace

TEST(OvkZImageFileIORead, GetFileImageSize)
{
    ovkz_image_file_io_test::FakeReader reader;
    int32_t w = -1, h = -1;
    ASSERT_EQ(reader.GetFileImageSize("x.tif", &w, &h), kOvkOk);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(reader.closes, 1);
    EXPECT_EQ(reader.deletes, 1);
    EXPECT_EQ(reader.GetFileImageSize("missing", &w, &h), -10504);
    // Still 1: a file that failed to open is not closed, and the reader's own error code is passed
    // on unchanged.
    EXPECT_EQ(reader.closes, 1);
    reader.images = 0;
    w = h = -1;
    ASSERT_EQ(reader.GetFileImageSize("x.tif", &w, &h), kOvkOk);
    // Without images the query succeeds but leaves the outputs alone, so callers should preset
    // them.
    EXPECT_EQ(w, -1);
    reader.noInfo = true;
    EXPECT_EQ(reader.GetFileImageSize("x.tif", &w, &h), kOvkFailed);
    // Three opens succeeded: the one with images, the one without and the one where no information
    // could be created. Each was closed, even on the failing path.
    EXPECT_EQ(reader.closes, 3);
}
