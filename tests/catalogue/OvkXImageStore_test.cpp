// The reduced-image store (off at load, items found by key on another
// volume) and the element's searches for smaller copies of its picture.
#include <gtest/gtest.h>
#include <objbase.h>
#include <time.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNImageFileIO.h"
#include "OvkNThumbnailCache.h"
#include "OvkXImage.h"
#include "OvkXShellLink.h"
#include "OvkXTccbHost.h"
#include "ThumbnailCacheTestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkx_image_store_test {

// Plants files whose names begin with a store key in a folder mapped as drive S:, then checks that
// the store and the element's search pick them out; a last test does the same for the thumbnail
// cache. MakeKey needs a FILETIME, which this helper builds from the local calendar fields of a
// time_t. SystemTimeToFileTime converts no time zone, so the result holds local time. The tm
// structure counts years from 1900 and months from 0, hence the two additions. The store and the
// file hooks are shared by the whole process, so TearDown resets them.
FILETIME LocalCalendarTime(time_t t)
{
    struct tm f;
    EXPECT_EQ(localtime_s(&f, &t), 0);
    SYSTEMTIME s = {};
    s.wYear = static_cast<WORD>(f.tm_year + 1900);
    s.wMonth = static_cast<WORD>(f.tm_mon + 1);
    s.wDay = static_cast<WORD>(f.tm_mday);
    s.wHour = static_cast<WORD>(f.tm_hour);
    s.wMinute = static_cast<WORD>(f.tm_min);
    s.wSecond = static_cast<WORD>(f.tm_sec);
    FILETIME out = {};
    EXPECT_TRUE(SystemTimeToFileTime(&s, &out));
    return out;
}

class ImageStoreTest : public ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        picture = folder.File("a.iif");
        WriteIif(picture, 4, OvkZRect(0, 0, 20, 12));
    }
    // Runs after a failed assertion too, so an enabled store cannot leak into the test that
    // expects it to be off. Clearing the file hooks drops the host's pointer to a prototype that a
    // test kept on its stack.
    void TearDown() override
    {
        OvkXImageStore::Get().Configure(nullptr, false);
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        CoUninitialize();
        ServicesFixture::TearDown();
    }
    // The file holds the single byte "x", so sizes and flags reported for it can come only from
    // its name.
    void Touch(const std::string& path) { ASSERT_TRUE(corvane_test::WriteWholeFile(path, "x", 1)); }
    std::string picture;
};

TEST_F(ImageStoreTest, TheStoreIsOffAtLoad)
{
    OvkXImageStore& store = OvkXImageStore::Get();
    int32_t t = 1000;
    EXPECT_EQ(store.Find(picture.c_str(), 0, &t, 10), nullptr);
    EXPECT_EQ(store.GetResult(), OvkXImageStore::kOff);
    // The element's search meets the same switch: it returns -1 and adds no records.
    std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(picture.c_str(), nullptr, false));
    ASSERT_NE(e, nullptr);
    std::vector<OvkFImageCacheRecord> records;
    EXPECT_EQ(static_cast<OvkXImageElement*>(e.get())->SearchReducedImages(e->GetPrimaryBody(), &records), -1);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(store.GetResult(), OvkXImageStore::kOff);
}

TEST_F(ImageStoreTest, KeysFollowPathLevelSizeAndTime)
{
    // The low half comes first in a FILETIME. The two times differ by one there, a single step of
    // 100 nanoseconds, and the keys must still differ.
    const FILETIME t1 = {0x12345678, 0x01D00000};
    const FILETIME t2 = {0x12345679, 0x01D00000};
    const std::string k = OvkXImageStore::MakeKey("C:\\Photos\\A.JPG", 1, 1000, t1);
    ASSERT_EQ(k.size(), 9u);
    // Ten digits and the letters A to V make 32 symbols, so each character carries five bits.
    for (char c : k)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V')) << k;
    // The drive letter and the case of the path do not count; the rest does.
    EXPECT_EQ(OvkXImageStore::MakeKey("D:\\photos\\a.jpg", 1, 1000, t1), k);
    // The first six characters change with the path and the level but not with the size: 1001
    // instead of 1000 keeps them and alters only the last three.
    EXPECT_NE(OvkXImageStore::MakeKey("C:\\Photos\\B.JPG", 1, 1000, t1).substr(0, 6), k.substr(0, 6));
    EXPECT_NE(OvkXImageStore::MakeKey("C:\\Photos\\A.JPG", 2, 1000, t1).substr(0, 6), k.substr(0, 6));
    EXPECT_EQ(OvkXImageStore::MakeKey("C:\\Photos\\A.JPG", 1, 1001, t1).substr(0, 6), k.substr(0, 6));
    EXPECT_NE(OvkXImageStore::MakeKey("C:\\Photos\\A.JPG", 1, 1001, t1), k);
    EXPECT_NE(OvkXImageStore::MakeKey("C:\\Photos\\A.JPG", 1, 1000, t2), k);
}

TEST_F(ImageStoreTest, ItemsOnAnotherVolumeAreFound)
{
    corvane_test::TempFolder rootFolder;
    // Files put into rootFolder appear at the root of S:, which gives the store a volume other
    // than the picture's. Without the mapping there is nothing to test, hence the skip.
    cache_test::WineDrive drive('S', rootFolder.Path(), DRIVE_FIXED);
    if (!drive.Ok())
        GTEST_SKIP() << "no Wine drive S:";
    OvkXImageStore& store = OvkXImageStore::Get();

    // A root on the picture's own volume finds nothing.
    store.Configure(folder.Path().c_str(), true);
    int32_t t = 1700000000;
    EXPECT_EQ(store.Find(picture.c_str(), 1, &t, 500), nullptr);
    EXPECT_EQ(store.GetResult(), OvkXImageStore::kSameVolume);

    store.Configure(drive.Root().c_str(), true);
    // Find is given the time and size by its caller, so they need not match the picture on disk.
    // The key has to be built from the same level, 500 bytes and time.
    const std::string key = OvkXImageStore::MakeKey(picture.c_str(), 1, 500, LocalCalendarTime(t));
    // After the key come three digits, a separator and the size; both "_" and "-" must be
    // understood. The name other.jpg lacks the key, so two of the three files are found.
    Touch(rootFolder.File(key + "102_160x120.jpg"));
    Touch(rootFolder.File(key + "201-64x48.jpg"));
    Touch(rootFolder.File("other.jpg"));
    std::unique_ptr<std::vector<std::string>> items = store.Find(picture.c_str(), 1, &t, 500);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->size(), 2u);
    EXPECT_EQ(store.GetResult(), OvkXImageStore::kFound);
    // One second later is a different key, and the items just found no longer match.
    int32_t other = t + 1;
    EXPECT_EQ(store.Find(picture.c_str(), 1, &other, 500), nullptr);

    // Without a time the file is asked: its length and its modification time.
    EXPECT_EQ(store.Find(folder.File("missing.iif").c_str(), 0, nullptr, 0), nullptr);
    EXPECT_EQ(store.GetResult(), OvkXImageStore::kMissing);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(picture.c_str(), GetFileExInfoStandard, &data));
    struct _stat64 status;
    ASSERT_EQ(_stat64(picture.c_str(), &status), 0);
    // Rebuilds the key from what Find reads from the file: its length, and its modification time
    // in whole seconds turned into local calendar fields.
    const std::string fileKey = OvkXImageStore::MakeKey(picture.c_str(), 0, data.nFileSizeLow,
                                                        LocalCalendarTime(status.st_mtime));
    Touch(rootFolder.File(fileKey + "001_20x12.bmp"));
    items = store.Find(picture.c_str(), 0, nullptr, 0);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->size(), 1u);

    // The element's search (level 0, the link's time and size): one record
    // per item with its size and flags.
    const std::string linkKey = OvkXImageStore::MakeKey(picture.c_str(), 0, 500, LocalCalendarTime(t));
    Touch(rootFolder.File(linkKey + "102_160x120.jpg"));
    Touch(rootFolder.File(linkKey + "201-64x48.jpg"));
    std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(picture.c_str(), nullptr, false));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->SetTimeStamp(&t), kOvkOk);
    ASSERT_EQ(e->SetLinkAttribute1(500), kOvkOk);
    std::vector<OvkFImageCacheRecord> records;
    ASSERT_EQ(static_cast<OvkXImageElement*>(e.get())->SearchReducedImages(e->GetPrimaryBody(), &records), 0);
    ASSERT_EQ(records.size(), 2u);
    // The order in which a folder lists its files is not fixed. Both names share the key, so
    // sorting by path puts "102" before "201".
    std::sort(records.begin(), records.end(),
              [](const OvkFImageCacheRecord& a, const OvkFImageCacheRecord& b) { return strcmp(a.path, b.path) < 0; });
    EXPECT_EQ(records[0].rect, OvkZRect(0, 0, 160, 120));
    EXPECT_EQ(records[0].attributeA, 128);  // hexadecimal 02
    EXPECT_EQ(records[0].attributeB, 64);   // level 1
    // The digits "201" swap the values of "102": level 2 gives 128 and hexadecimal 01 gives 64.
    // Mixing up the two attributes would show here.
    EXPECT_EQ(records[1].rect, OvkZRect(0, 0, 64, 48));
    EXPECT_EQ(records[1].attributeA, 64);
    EXPECT_EQ(records[1].attributeB, 128);
    EXPECT_EQ(_stricmp(records[0].path, (drive.Root() + linkKey + "102_160x120.jpg").c_str()), 0) << records[0].path;

    // An inline body searches twice: for its recorded source and for its own
    // link (here the same picture, time and size); the records add up.
    OvkXImageBodyInline body(&t, picture.c_str(), 500);
    records.clear();
    // Each search finds the same two files, so 2 + 2 = 4 also shows that repeated items are kept.
    ASSERT_EQ(static_cast<OvkXImageElement*>(e.get())->SearchReducedImages(&body, &records), 0);
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(static_cast<OvkXImageElement*>(e.get())->SearchReducedImages(nullptr, &records), -1);
}

TEST_F(ImageStoreTest, CachedPreviewsOfLevelZeroDoNotCount)
{
    OvkBMDeviceAccess devices;
    OvkBGIOWAccessAllNoExifDLL writers;
    OvkNImageFileIOWrite writePrototype{&devices, &writers, true};
    OvkXTccbHost::SetImageFileIO(nullptr, &writePrototype);
    OvkXThumbnailServer::Start(folder.File("cache").c_str(), 2000);
    OvkXImageElement element;
    OvkZString entry;
    int32_t flag = 0;
    // With nothing stored yet the lookup fails, which gives the later results a starting point.
    EXPECT_EQ(element.LookupCachedPreview(picture.c_str(), &entry, &flag), -1);

    OvkZTccb* image = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(image, 3, OvkZRect(0, 0, 48, 36)), kOvkOk);
    std::string stored;
    ASSERT_EQ(OvkXThumbnailServer::Store(&stored, picture.c_str(), 0, image, true), 0);
    // The store at level 0 succeeded, yet the lookup still fails; the same image stored at level 1
    // is found with flag 64.
    EXPECT_EQ(element.LookupCachedPreview(picture.c_str(), &entry, &flag), -1);
    ASSERT_EQ(OvkXThumbnailServer::Store(&stored, picture.c_str(), 1, image, true), 0);
    ASSERT_EQ(element.LookupCachedPreview(picture.c_str(), &entry, &flag), 0);
    EXPECT_EQ(flag, 64);
    EXPECT_EQ(std::string(entry), stored);
    // Each Store overwrites the variable stored, so the last comparison below is with the level 2
    // entry. Its flag is 128, twice that of level 1, although level 1 was stored earlier.
    ASSERT_EQ(OvkXThumbnailServer::Store(&stored, picture.c_str(), 2, image, true), 0);

    // A shortcut to the picture finds the picture's entry.
    IShellLinkA* link = OvkXNewShellLink();
    ASSERT_NE(link, nullptr);
    const std::string shortcut = folder.File("a.lnk");
    ASSERT_EQ(OvkXSaveShellLink(link, picture.c_str(), shortcut.c_str(), nullptr), 1);
    link->Release();
    // Cleared so that the 128 can come only from the lookup through the shortcut.
    flag = 0;
    ASSERT_EQ(element.LookupCachedPreview(shortcut.c_str(), &entry, &flag), 0);
    EXPECT_EQ(flag, 128);
    EXPECT_EQ(std::string(entry), stored);
    Delete(image);
}

}  // namespace ovkx_image_store_test
}  // namespace
