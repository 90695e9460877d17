#include "OvkNThumbnailCache.h"

#include <windows.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNImageFileIO.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "ThumbnailCacheTestSupport.h"

namespace {
namespace ovkn_thumbnail_cache_test {

using cache_test::FilesOf;
using cache_test::kJan2004;
using cache_test::MakePicture;
using cache_test::WineDrive;

// Both caches answer 2 before their Start: checked before any test starts
// one (the state is process-wide and Start is never undone).
struct BeforeStart {
    int cacheLookup = -1, cacheStore = -1, cacheFile = -1, cacheTransfer = -1, cacheLevel = -1;
    int serverLookup = -1, serverStore = -1;
};
BeforeStart g_before;

class BeforeStartEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        g_before.cacheLookup = OvkNThumbnailCache::Lookup(nullptr, "C:\\a.jpg", -1, false, true);
        g_before.cacheStore = OvkNThumbnailCache::StoreImage(nullptr, "C:\\a.jpg", 1, nullptr, nullptr, nullptr, false);
        g_before.cacheFile = OvkNThumbnailCache::StoreFile(nullptr, "C:\\a.jpg", 1, "C:\\t.jpg", false);
        g_before.cacheTransfer = OvkNThumbnailCache::TransferFolder("C:\\old", temp, true);
        g_before.cacheLevel = OvkNThumbnailCache::GetEntryLevel("UFELUJQSDA.jpg");
        g_before.serverLookup = OvkXThumbnailServer::Lookup(nullptr, "C:\\a.jpg", -1, false, true);
        g_before.serverStore = OvkXThumbnailServer::Store(nullptr, "C:\\a.jpg", 1, nullptr, false);
    }
};
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BeforeStartEnvironment);

TEST(ThumbnailCacheStateTest, EveryOperationButTheLevelAnswersOffBeforeStart)
{
    EXPECT_EQ(g_before.cacheLookup, 2);
    EXPECT_EQ(g_before.cacheStore, 2);
    EXPECT_EQ(g_before.cacheFile, 2);
    EXPECT_EQ(g_before.cacheTransfer, 2);
    EXPECT_EQ(g_before.cacheLevel, 10);
    EXPECT_EQ(g_before.serverLookup, 2);
    EXPECT_EQ(g_before.serverStore, 2);
}

TEST(ThumbnailCacheStateTest, EntryLevels)
{
    EXPECT_EQ(OvkNThumbnailCache::GetEntryLevel("C:\\cache\\UFELUJQSD1.jpg"), 1);
    EXPECT_EQ(OvkNThumbnailCache::GetEntryLevel("UFELUJQSDV.jpg"), 31);
    EXPECT_EQ(OvkNThumbnailCache::GetEntryLevel("C:\\cache\\SHORT.jpg"), -1);
    EXPECT_EQ(OvkXThumbnailServer::GetEntryLevel("UFELUJQSD!.jpg"), -1);
    EXPECT_EQ(OvkXThumbnailServer::GetEntryLevel(nullptr), -1);
}

// A started cache in a folder of its own, pictures on a fixed drive P:, and
// the image-file writing interface installed for the server.
class CacheTest : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        cache = folder.File("cache");
        photos = folder.File("photos");
        ASSERT_TRUE(CreateDirectoryA(photos.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((photos + "\\Photos").c_str(), nullptr));
        OvkNSetDefaultAccesses(&readers, &writers, &devices);
        OvkXTccbHost::SetImageFileIO(nullptr, &writePrototype);
        OvkNThumbnailCache::Start(cache.c_str(), 2000, &writers, &devices);
        OvkXThumbnailServer::Start(cache.c_str(), 2000);
        OvkXThumbnailServer::SetBaseQuality(80);
        OvkXThumbnailServer::SetAllDrives(false);
        image = fx.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(tccb_test::WritePicture(image, 11, OvkZRect(0, 0, 40, 30)), kOvkOk);
    }
    void TearDown() override
    {
        Delete(image);
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        // The accesses are members of this fixture: none may outlive it.
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);
        ServicesFixture::TearDown();
    }
    std::string Entry(const char* name) const { return cache + "\\" + name; }

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
    OvkNImageFileIOWrite writePrototype{&devices, &writers, true};
    std::string cache, photos;
    OvkZTccb* image = nullptr;
};

TEST_F(CacheTest, TheEntryNameOfAKnownPictureAndItsQuality)
{
    WineDrive p('P', photos, DRIVE_FIXED);
    ASSERT_TRUE(p.Ok());
    const std::string picture = "P:\\Photos\\P1010001.JPG";
    ASSERT_TRUE(MakePicture(picture, 1234567));
    std::string out;
    EXPECT_EQ(OvkNThumbnailCache::StoreImage(&out, picture.c_str(), 1, image, nullptr, nullptr, false), 0);
    EXPECT_EQ(out, Entry("UFELUJQSD1.jpg"));
    EXPECT_EQ(FilesOf(cache), std::vector<std::string>{"UFELUJQSD1.jpg"});
    if (corvane_test::HostToolAvailable("identify")) {
        std::string q;
        ASSERT_EQ(corvane_test::RunHostCommand("identify -format %Q '" + corvane_test::UnixPath(out) + "'", &q), 0);
        EXPECT_EQ(q, "90");
    }
    EXPECT_TRUE(cache_test::DjpegDecodes(out));

    // The same name under E:, a drive letter over another folder.
    const std::string other = folder.File("other");
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((other + "\\Photos").c_str(), nullptr));
    WineDrive e('E', other, DRIVE_FIXED);
    ASSERT_TRUE(e.Ok());
    ASSERT_TRUE(MakePicture("E:\\Photos\\P1010001.JPG", 1234567));
    std::string hit;
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, "E:\\Photos\\P1010001.JPG", -1, false, false), 0);
    EXPECT_EQ(hit, Entry("UFELUJQSD1.jpg"));
    // Another time gives other key digits: a miss (and the old entry stays
    // until a lookup of the picture's own key finds something).
    ASSERT_TRUE(MakePicture("E:\\Photos\\P1010001.JPG", 1234567, kJan2004 + 10000000));
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, "E:\\Photos\\P1010001.JPG", -1, false, false), 1);
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, "E:\\Photos\\P1010001.JPG", -1, true, false), 0);  // any version
    // The server at its base quality 80 + 10 for level 1 names it the same.
    ASSERT_TRUE(DeleteFileA(Entry("UFELUJQSD1.jpg").c_str()));
    EXPECT_EQ(OvkXThumbnailServer::Store(&out, picture.c_str(), 1, image, false), 0);
    EXPECT_EQ(out, Entry("UFELUJQSD1.jpg"));
    EXPECT_TRUE(cache_test::DjpegDecodes(out));
}

TEST_F(CacheTest, LevelsAndStoresOverAHigherLevel)
{
    const std::string picture = photos + "\\a.jpg";
    ASSERT_TRUE(MakePicture(picture, 5000));
    std::string zero, two, hit;
    ASSERT_EQ(OvkNThumbnailCache::StoreImage(&zero, picture.c_str(), 0, image, nullptr, nullptr, false), 0);
    two = zero.substr(0, zero.size() - 5) + "2.jpg";
    ASSERT_TRUE(CopyFileA(zero.c_str(), two.c_str(), FALSE));
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, false), 0);
    EXPECT_EQ(hit, two);
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), 0, false, false), 0);
    EXPECT_EQ(hit, zero);
    EXPECT_EQ(OvkNThumbnailCache::GetEntryLevel(hit.c_str()), 0);
    // Level 1 over a level-2 entry: 7 and nothing written; forced: written,
    // and the others go.
    const std::vector<std::string> before = FilesOf(cache);
    EXPECT_EQ(OvkNThumbnailCache::StoreImage(&hit, picture.c_str(), 1, image, nullptr, nullptr, false), 7);
    EXPECT_EQ(FilesOf(cache), before);
    EXPECT_EQ(OvkXThumbnailServer::Store(&hit, picture.c_str(), 1, image, false), 7);
    EXPECT_EQ(OvkNThumbnailCache::StoreImage(&hit, picture.c_str(), 1, image, nullptr, nullptr, true), 0);
    EXPECT_EQ(FilesOf(cache).size(), 1u);
    EXPECT_EQ(OvkNThumbnailCache::GetEntryLevel(FilesOf(cache)[0].c_str()), 1);
    // Bad levels and buffers.
    EXPECT_EQ(OvkNThumbnailCache::StoreImage(&hit, picture.c_str(), -1, image, nullptr, nullptr, true), 5);
    OvkZTccb* empty = fx.section->CreateTccb(4, nullptr, 0);
    EXPECT_EQ(OvkXThumbnailServer::Store(&hit, picture.c_str(), 3, empty, false), 10);
    EXPECT_EQ(OvkXThumbnailServer::Store(&hit, nullptr, 3, image, false), 10);
    Delete(empty);
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, (photos + "\\missing.jpg").c_str(), -1, false, false), 3);
    EXPECT_EQ(
        OvkNThumbnailCache::StoreImage(&hit, (photos + "\\missing.jpg").c_str(), 2, image, nullptr, nullptr, false), 3);
}

// Lookups in a settled cache folder are answered from one reading of it;
// an entry copied in, deleted or renamed beside the cache afterwards is
// still seen at once.
TEST_F(CacheTest, ChangesBesideASettledFolderAreSeenAtOnce)
{
    const std::string picture = photos + "\\b.jpg", other = photos + "\\c.jpg";
    ASSERT_TRUE(MakePicture(picture, 6000));
    ASSERT_TRUE(MakePicture(other, 7000));
    std::string zero, hit;
    ASSERT_EQ(OvkNThumbnailCache::StoreImage(&zero, picture.c_str(), 0, image, nullptr, nullptr, false), 0);
    Sleep(2200);  // the folder settles: lookups read it once
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, false), 0);
        EXPECT_EQ(hit, zero);
        EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, other.c_str(), -1, false, false), 1);
    }
    const std::string two = zero.substr(0, zero.size() - 5) + "2.jpg";
    ASSERT_TRUE(CopyFileA(zero.c_str(), two.c_str(), FALSE));
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, false), 0);
    EXPECT_EQ(hit, two);
    ASSERT_TRUE(DeleteFileA(two.c_str()));
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, false), 0);
    EXPECT_EQ(hit, zero);
    ASSERT_TRUE(DeleteFileA(zero.c_str()));
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, false), 1);
    // A stored entry is found by the next lookup, settled or not.
    ASSERT_EQ(OvkNThumbnailCache::StoreImage(&zero, other.c_str(), 1, image, nullptr, nullptr, false), 0);
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, other.c_str(), -1, false, false), 0);
    EXPECT_EQ(hit, zero);
    // A wildcard is no pattern: no other picture's key is read.
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, (photos + "\\?.jpg").c_str(), -1, false, false), 3);
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, (photos + "\\*.jpg").c_str(), -1, false, false), 3);
}

TEST_F(CacheTest, APictureInTheCacheFolderIsRefused)
{
    const std::string inside = cache + "\\picture.jpg";
    ASSERT_TRUE(MakePicture(inside, 100));
    std::string out;
    EXPECT_EQ(OvkNThumbnailCache::Lookup(&out, inside.c_str(), -1, true, true), 7);
    EXPECT_EQ(OvkNThumbnailCache::StoreImage(&out, inside.c_str(), 1, image, nullptr, nullptr, true), 7);
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&out, inside.c_str(), -1, false, false), 7);
    EXPECT_EQ(OvkXThumbnailServer::Store(&out, (cache + "\\.\\picture.jpg").c_str(), 1, image, true), 7);
}

TEST_F(CacheTest, ForeignFilesTemporariesAndLockedEntries)
{
    const std::string picture = photos + "\\b.jpg";
    ASSERT_TRUE(MakePicture(picture, 777));
    std::string entry, hit;
    ASSERT_EQ(OvkXThumbnailServer::Store(&entry, picture.c_str(), 1, image, false), 0);
    const std::string base = entry.substr(0, entry.size() - 5);  // without level and extension
    // The temporary file of an interrupted store sorts above the entry and
    // matches its pattern, a foreign file and a folder too: none is an entry.
    ASSERT_TRUE(corvane_test::WriteWholeFile(base + "1.1234.tmp.jpg", "half", 4));
    ASSERT_TRUE(corvane_test::WriteWholeFile(base + "9x.jpg", "foreign", 7));
    ASSERT_TRUE(corvane_test::WriteWholeFile(cache + "\\short.jpg", "x", 1));
    ASSERT_TRUE(CreateDirectoryA((base + "7.jpg").c_str(), nullptr));
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, false), 0);
    EXPECT_EQ(hit, entry);
    // A store of a higher level deletes the other entries, never the rest.
    ASSERT_EQ(OvkXThumbnailServer::Store(&hit, picture.c_str(), 2, image, false), 0);
    EXPECT_FALSE(corvane_test::PathExists(entry));
    EXPECT_TRUE(corvane_test::PathExists(base + "9x.jpg"));
    EXPECT_TRUE(corvane_test::PathExists(cache + "\\short.jpg"));
    // A locked entry is still answered (its time stamp is skipped); a read-only one too.
    HANDLE locked = CreateFileA(hit.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    std::string again;
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&again, picture.c_str(), -1, false, false), 0);
    EXPECT_EQ(again, hit);
    // A store of a higher level succeeds; the locked entry cannot be
    // deleted and stays (a failed deletion is no failure of the store).
    EXPECT_EQ(OvkXThumbnailServer::Store(&again, picture.c_str(), 3, image, false), 0);
    CloseHandle(locked);
    EXPECT_TRUE(corvane_test::PathExists(hit));
    EXPECT_TRUE(corvane_test::PathExists(again));
    ASSERT_TRUE(SetFileAttributesA(hit.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&again, picture.c_str(), -1, false, false), 0);
    SetFileAttributesA(hit.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A new Start deletes the leftover temporary file and keeps the rest.
    OvkXThumbnailServer::Start(cache.c_str(), 2000);
    EXPECT_FALSE(corvane_test::PathExists(base + "1.1234.tmp.jpg"));
    EXPECT_TRUE(corvane_test::PathExists(hit));
    EXPECT_TRUE(corvane_test::PathExists(base + "9x.jpg"));
}

// The lookup that also reads the entry: the bytes of the very entry it
// answers and stamps, for both caches; a miss reads nothing; an entry that
// cannot be opened for its stamp is still read, one locked against reading
// is answered without bytes (the caller reads it by name or gives up).
TEST_F(CacheTest, LookupReadAnswersTheBytesOfTheStampedEntry)
{
    const std::string picture = photos + "\\r.jpg", missing = photos + "\\none.jpg";
    ASSERT_TRUE(MakePicture(picture, 4321));
    ASSERT_TRUE(MakePicture(missing, 99));
    std::string entry;
    ASSERT_EQ(OvkXThumbnailServer::Store(&entry, picture.c_str(), 1, image, false), 0);
    std::vector<uint8_t> want;
    ASSERT_TRUE(corvane_test::ReadWholeFile(entry, &want));
    ASSERT_FALSE(want.empty());
    typedef int (*LookupReadFn)(std::string*, std::vector<uint8_t>*, const char*, int, bool, bool);
    const struct {
        const char* name;
        LookupReadFn lookup;
        DWORD attributes;  // of the entry during the lookup
        DWORD share;       // of a handle held on the entry during the lookup (-1: none)
        bool bytes;        // read
        int stamped;       // 1 yes, 0 no, -1 as the system allows
    } cases[] = {
        {"server", &OvkXThumbnailServer::LookupRead, FILE_ATTRIBUTE_NORMAL, DWORD(-1), true, 1},
        {"cache", &OvkNThumbnailCache::LookupRead, FILE_ATTRIBUTE_NORMAL, DWORD(-1), true, 1},
        {"read-only", &OvkXThumbnailServer::LookupRead, FILE_ATTRIBUTE_READONLY, DWORD(-1), true, -1},
        {"held, reading shared", &OvkXThumbnailServer::LookupRead, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, true, -1},
        {"held, nothing shared", &OvkXThumbnailServer::LookupRead, FILE_ATTRIBUTE_NORMAL, 0, false, 0},
    };
    const FILETIME old = {0x12345678u, 0x01C3D000u};  // 2004
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE h = CreateFileA(entry.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
        CloseHandle(h);
        ASSERT_TRUE(SetFileAttributesA(entry.c_str(), c.attributes));
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.share != DWORD(-1)) {
            held = CreateFileA(entry.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        std::string hit;
        std::vector<uint8_t> bytes(3, 0xAB);  // cleared by every call
        EXPECT_EQ(c.lookup(&hit, &bytes, picture.c_str(), -1, false, false), 0);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(hit, entry);
        EXPECT_EQ(bytes, c.bytes ? want : std::vector<uint8_t>());
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(entry.c_str(), GetFileExInfoStandard, &data));
        if (c.stamped >= 0) {
            EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old) != 0, c.stamped == 1);
        }

        std::vector<uint8_t> none(2, 1);
        EXPECT_EQ(c.lookup(&hit, &none, missing.c_str(), -1, false, false), 1);
        EXPECT_TRUE(none.empty());
    }
    // Null bytes: a plain lookup.
    std::string hit;
    EXPECT_EQ(OvkXThumbnailServer::LookupRead(&hit, nullptr, picture.c_str(), -1, false, false), 0);
    EXPECT_EQ(hit, entry);
}

TEST_F(CacheTest, ACacheFolderThatCannotBeMade)
{
    // A file where the folder should be: lookups miss, stores fail, nothing crashes.
    const std::string blocked = folder.File("blocked");
    ASSERT_TRUE(corvane_test::WriteWholeFile(blocked, "file", 4));
    OvkXThumbnailServer::Start((blocked + "\\cache").c_str(), 2000);
    const std::string picture = photos + "\\c.jpg";
    ASSERT_TRUE(MakePicture(picture, 10));
    std::string out;
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&out, picture.c_str(), -1, false, true), 1);
    EXPECT_EQ(OvkXThumbnailServer::Store(&out, picture.c_str(), 1, image, false), 6);
    // No writing interface: every store answers 6.
    OvkXThumbnailServer::Start(cache.c_str(), 2000);
    OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
    EXPECT_EQ(OvkXThumbnailServer::Store(&out, picture.c_str(), 1, image, false), 6);
    EXPECT_EQ(FilesOf(cache).size(), 0u);
}

TEST_F(CacheTest, TrimmingKeepsTheMostRecentlyUsed)
{
    // 2,200 entries with write times one second apart (the oldest first),
    // and two foreign files that trimming never touches.
    ASSERT_TRUE(CreateDirectoryA(cache.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    std::vector<std::string> names;
    for (int i = 0; i < 2200; ++i) {
        char name[32];
        snprintf(name, sizeof name, "%06dAAA1.jpg", 100000 + i);
        names.push_back(name);
        ASSERT_TRUE(corvane_test::WriteWholeFile(Entry(name), "j", 1));
        ASSERT_TRUE(cache_test::SetTimes(Entry(name), kJan2004, kJan2004 + uint64_t(i) * 10000000));
    }
    ASSERT_TRUE(corvane_test::WriteWholeFile(Entry("foreign.txt"), "f", 1));
    ASSERT_TRUE(cache_test::SetTimes(Entry("foreign.txt"), 1, 1));
    OvkXThumbnailServer::Start(cache.c_str(), 2000);  // counts 2,200: nothing goes
    EXPECT_EQ(FilesOf(cache).size(), 2201u);
    const std::string picture = photos + "\\new.jpg";
    ASSERT_TRUE(MakePicture(picture, 99));
    std::string out;
    ASSERT_EQ(OvkXThumbnailServer::Store(&out, picture.c_str(), 1, image, false), 0);  // 2,201: trim
    const std::vector<std::string> left = FilesOf(cache);
    EXPECT_EQ(left.size(), 2001u);
    const std::set<std::string> kept(left.begin(), left.end());
    for (int i = 0; i < 2200; ++i)
        EXPECT_EQ(kept.count(names[i]), i < 201 ? 0u : 1u) << names[i];
    EXPECT_EQ(kept.count("foreign.txt"), 1u);
    EXPECT_EQ(kept.count(out.substr(cache.size() + 1)), 1u);
}

TEST_F(CacheTest, TheAlternativeFolderAndTheDeletionRulesFollowTheDriveKind)
{
    struct Drive {
        char letter;
        unsigned kind;
        const char* name;
    };
    const Drive drives[] = {{'R', DRIVE_CDROM, "cdrom"}, {'S', DRIVE_REMOVABLE, "card"}, {'P', DRIVE_FIXED, "fixed"}};
    for (const Drive& d : drives) {
        const std::string root = folder.File(d.name);
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((root + "\\$Thumbnail").c_str(), nullptr));
        WineDrive drive(d.letter, root, d.kind);
        ASSERT_TRUE(drive.Ok()) << d.name;
        ASSERT_EQ(GetDriveTypeA(drive.Root().c_str()), d.kind) << d.name;
        // Files are made through the folder: a CD-ROM drive letter is read-only.
        const std::string picture = drive.Root() + "DSC0001.JPG";
        ASSERT_TRUE(MakePicture(root + "\\DSC0001.JPG", 4321));
        // An entry of the picture in the medium's own "$Thumbnail" folder.
        std::string entry;
        ASSERT_EQ(OvkXThumbnailServer::Store(&entry, picture.c_str(), 1, image, false), 0);
        const std::string name = entry.substr(cache.size() + 1);
        const std::string travelling = drive.Root() + "$Thumbnail\\" + name;
        ASSERT_TRUE(MoveFileA(entry.c_str(), (root + "\\$Thumbnail\\" + name).c_str()));
        ASSERT_TRUE(cache_test::SetTimes(root + "\\$Thumbnail\\" + name, kJan2004, kJan2004));
        const bool travels = d.kind != DRIVE_FIXED;
        std::string hit;
        EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, true), travels ? 0 : 1) << d.name;
        EXPECT_EQ(OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, true), travels ? 0 : 1) << d.name;
        if (travels) {
            EXPECT_EQ(hit, travelling);
            EXPECT_EQ(cache_test::WriteTimeOf(travelling), kJan2004);  // not stamped
        }
        EXPECT_EQ(OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, false), 1);
        OvkXThumbnailServer::SetAllDrives(true);  // the application's setting: every drive
        EXPECT_EQ(OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, true), 0) << d.name;
        OvkXThumbnailServer::SetAllDrives(false);
        EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, picture.c_str(), -1, false, true), travels ? 0 : 1) << d.name;

        // Levels 1 then 2: the server keeps both off fixed drives; the other
        // cache deletes on every drive.
        std::string one, two;
        ASSERT_EQ(OvkXThumbnailServer::Store(&one, picture.c_str(), 1, image, false), 0);
        ASSERT_EQ(OvkXThumbnailServer::Store(&two, picture.c_str(), 2, image, false), 0);
        EXPECT_EQ(corvane_test::PathExists(one), travels) << d.name;
        EXPECT_EQ(OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, false), 0);
        EXPECT_EQ(hit, two);
        ASSERT_EQ(OvkNThumbnailCache::StoreImage(&hit, picture.c_str(), 3, image, nullptr, nullptr, false), 0);
        EXPECT_FALSE(corvane_test::PathExists(one));
        EXPECT_FALSE(corvane_test::PathExists(two));
        DeleteFileA(hit.c_str());
    }
}

TEST_F(CacheTest, EntriesFollowARenamedTree)
{
    const std::string tree = folder.File("Tree"), moved = folder.File("Moved");
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\sub").c_str(), nullptr));
    const char* files[] = {"\\a.jpg", "\\sub\\b.jpg"};
    for (const char* f : files) {
        ASSERT_TRUE(MakePicture(tree + f, 300));
        std::string out;
        ASSERT_EQ(OvkNThumbnailCache::StoreImage(&out, (tree + f).c_str(), 2, image, nullptr, nullptr, false), 0);
    }
    ASSERT_TRUE(MoveFileA(tree.c_str(), moved.c_str()));
    EXPECT_EQ(OvkNThumbnailCache::TransferFolder(tree.c_str(), (moved + "\\").c_str(), true), 0);
    for (const char* f : files) {
        std::string hit;
        EXPECT_EQ(OvkNThumbnailCache::Lookup(&hit, (moved + f).c_str(), -1, false, false), 0) << f;
        EXPECT_EQ(OvkNThumbnailCache::GetEntryLevel(hit.c_str()), 2);
    }
    EXPECT_EQ(FilesOf(cache).size(), 2u);
    EXPECT_EQ(OvkNThumbnailCache::TransferFolder(tree.c_str(), (moved + "\\a.jpg").c_str(), true), 8);
}

TEST_F(CacheTest, MovesAndCopiesCarryTheBestEntry)
{
    const std::string a = photos + "\\a.jpg", b = photos + "\\b.jpg", c = photos + "\\c.jpg";
    ASSERT_TRUE(MakePicture(a, 1000));
    std::string entry, hit;
    ASSERT_EQ(OvkXThumbnailServer::Store(&entry, a.c_str(), 2, image, false), 0);
    // Moved on disk: the key comes from the new path.
    ASSERT_TRUE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(OvkXThumbnailServer::MoveEntries(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(corvane_test::PathExists(entry));
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&hit, b.c_str(), -1, false, false), 0);
    EXPECT_EQ(OvkXThumbnailServer::GetEntryLevel(hit.c_str()), 2);
    // A newer copy gets its own key; the source keeps its entry.
    ASSERT_TRUE(CopyFileA(b.c_str(), c.c_str(), FALSE));
    ASSERT_TRUE(cache_test::SetTimes(c, kJan2004 + 50000000, kJan2004 + 50000000));
    EXPECT_EQ(OvkXThumbnailServer::CopyEntries(b.c_str(), c.c_str()), 0);
    std::string copied;
    EXPECT_EQ(OvkXThumbnailServer::Lookup(&copied, c.c_str(), -1, false, false), 0);
    EXPECT_NE(copied.substr(copied.size() - 8, 3), hit.substr(hit.size() - 8, 3));
    EXPECT_TRUE(corvane_test::PathExists(hit));
    EXPECT_TRUE(cache_test::DjpegDecodes(copied));
    // A missing file on either side: 3 and nothing touched.
    const std::vector<std::string> before = FilesOf(cache);
    EXPECT_EQ(OvkXThumbnailServer::CopyEntries(b.c_str(), (photos + "\\none.jpg").c_str()), 3);
    EXPECT_EQ(OvkXThumbnailServer::MoveEntries((photos + "\\x.jpg").c_str(), (photos + "\\y.jpg").c_str()), 3);
    EXPECT_EQ(FilesOf(cache), before);
    // A move whose target name exists already: the server deletes the old
    // entry instead of renaming it.
    const std::string bEntry = hit, keep = folder.File("keep.jpg");
    ASSERT_TRUE(CopyFileA(bEntry.c_str(), keep.c_str(), FALSE));
    ASSERT_TRUE(MoveFileA(b.c_str(), a.c_str()));
    ASSERT_EQ(OvkXThumbnailServer::MoveEntries(b.c_str(), a.c_str()), 0);
    std::string aEntry;
    ASSERT_EQ(OvkXThumbnailServer::Lookup(&aEntry, a.c_str(), -1, false, false), 0);
    ASSERT_TRUE(CopyFileA(keep.c_str(), bEntry.c_str(), FALSE));
    ASSERT_TRUE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(OvkXThumbnailServer::MoveEntries(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(corvane_test::PathExists(aEntry));
    EXPECT_TRUE(corvane_test::PathExists(bEntry));
}

}  // namespace ovkn_thumbnail_cache_test
}  // namespace
