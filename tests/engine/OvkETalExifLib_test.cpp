// The maker's metadata library through the engine's loader: files opened by
// path and from memory, the compression test's tag read, embedded pictures
// and objects by identifier.
#include "OvkETalExifLib.h"

#include <string>
#include <vector>

#include "OutputTestSupport.h"

using namespace engine_test;

TEST(OvkETalExifLib, LoadsTheLibraryByOrdinal)
{
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    EXPECT_FALSE(TalIidEqual(*lib->exifFileId, *lib->tagId));
    EXPECT_FALSE(TalIidEqual(*lib->property2Id, *lib->tiffOperatorId));
    ITalUnknown* file = nullptr;
    EXPECT_NE(lib->openFile(&file, nullptr, 4), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(lib->openMemory(&file, "xx", 2), 0);
    void* object = nullptr;
    EXPECT_NE(lib->createObject(lib->property2Id, &object), 0);  // not a class
    EXPECT_EQ(object, nullptr);
}

TEST(OvkETalExifLib, ReadsTheCompressionTagAsTheLzwTestAsksIt)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 16x8 gradient: -compress LZW lzw.tif && "
                            "convert -size 16x8 gradient: -compress None plain.tif"),
              0);
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"lzw.tif", "plain.tif"}) {
        SCOPED_TRACE(name);
        ITalUnknown* file = nullptr;
        ITalImgProperty* property = nullptr;
        ITalTiffOperator* tiff = nullptr;
        ITalTag* tag = nullptr;
        ASSERT_EQ(lib->openFile(&file, folder.File(name).c_str(), 7), 0);
        ASSERT_EQ(lib->getProperty(&property, file, 0, 0, 0, 0, 0), 0);
        void* made = nullptr;
        ASSERT_EQ(property->QueryInterface(*lib->tiffOperatorId, &made), 0);
        tiff = static_cast<ITalTiffOperator*>(made);
        ASSERT_EQ(lib->createObject(lib->tagId, &made), 0);
        tag = static_cast<ITalTag*>(made);
        ASSERT_EQ(tag->SetTag(259), 0);
        TalEntry entry = {0, 0};
        ASSERT_EQ(tiff->FindTag(&entry, tag), 0);
        int32_t value = 0;
        ASSERT_EQ(tiff->GetInteger(entry, &value), 0);
        EXPECT_EQ(value, std::string(name) == "lzw.tif" ? 5 : 1);
        int32_t kind = 0;
        EXPECT_EQ(property->GetFileKind(&kind), 0);
        EXPECT_EQ(kind, kTalKindTiff);
        OvkETalRelease(tag);
        OvkETalRelease(tiff);
        OvkETalRelease(property);
        OvkETalRelease(file);
    }
}

TEST(OvkETalExifLib, GivesTheEmbeddedThumbnailOfAFileInMemory)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 64x48 gradient:red-blue p.jpg && convert -size 16x12 xc:green t.jpg && "
                            "exiftool -q -overwrite_original -Make=TALVORN '-ThumbnailImage<=t.jpg' p.jpg"),
              0);
    std::vector<uint8_t> bytes, thumb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("p.jpg"), &bytes));
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("t.jpg"), &thumb));
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    ITalUnknown* file = nullptr;
    ASSERT_EQ(lib->openMemory(&file, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    ITalImgProperty* property = nullptr;
    ASSERT_EQ(lib->getProperty(&property, file, 0, 0, 0, 0, 0), 0);
    int32_t kind = 0;
    EXPECT_EQ(property->GetFileKind(&kind), 0);
    EXPECT_EQ(kind, kTalKindExifJpeg);
    ITalEmbeddedImage* image = nullptr;
    ASSERT_EQ(property->GetEmbeddedImage(kTalEmbeddedThumbnail, &image), 0);
    int32_t type = 0, size = 0, offset = -1;
    EXPECT_EQ(image->GetType(&type), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(image->GetSize(&size), 0);
    EXPECT_EQ(image->GetOffset(&offset), 0);
    EXPECT_GE(offset, 0);
    const uint8_t* data = nullptr;
    ASSERT_EQ(image->GetBytes(&data), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), thumb);
    EXPECT_EQ(image->GiveBackBytes(), 0);
    OvkETalRelease(image);
    // No large preview in this file.
    EXPECT_NE(property->GetEmbeddedImage(kTalEmbeddedPreview, &image), 0);
    char model[32];
    EXPECT_NE(property->GetCameraType(model, sizeof model), 0);  // no model written
    OvkETalRelease(property);
    OvkETalRelease(file);
}
