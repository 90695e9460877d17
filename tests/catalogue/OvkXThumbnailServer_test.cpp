/*
 * Tests the thumbnail cache on disk by storing and looking up entries while things go wrong or
 * happen at once. Each test starts the server on a cache folder, stores images for picture files
 * and asks Lookup for the entry: 0 means a hit whose path is returned, 1 means none. One test
 * makes the writing fail at chosen steps, one kills a child process that stores without end, and
 * one lets eight threads share the cache. After each, a found entry must be a whole JPEG file, and
 * the first two also check that no temporary file stays.
 */
#include "OvkNThumbnailCache.h"

#include <windows.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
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
#include "WindowTestSupport.h"

namespace {
namespace ovkx_thumbnail_server_test {

using cache_test::FilesOf;
using cache_test::MakePicture;
using cache_test::WineDrive;

// The server started in a folder of its own, with the image-file writer
// installed. A child run of this program takes its folders from the
// environment.
class ServerTest : public catalogue_test::ServicesFixture {
protected:
    // A child run takes both folders from its environment and so works on the parent's cache. It
    // must not create the photo folder, because the parent has done so already and
    // CreateDirectoryA fails on an existing one.
    void SetUp() override
    {
        ServicesFixture::SetUp();
        const char* childCache = getenv("CORVANE_CHILD_CACHE");
        const char* childPhotos = getenv("CORVANE_CHILD_PHOTOS");
        cache = childCache != nullptr ? childCache : folder.File("cache");
        photos = childPhotos != nullptr ? childPhotos : folder.File("photos");
        if (childPhotos == nullptr) {
            ASSERT_TRUE(CreateDirectoryA(photos.c_str(), nullptr));
        }
        OvkXTccbHost::SetImageFileIO(nullptr, &writePrototype);
        OvkXThumbnailServer::Start(cache.c_str(), 2000);
        OvkXThumbnailServer::SetBaseQuality(80);
    }
    // The host holds the address of a member of this fixture, so it is taken back before the
    // fixture goes away.
    void TearDown() override
    {
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        ServicesFixture::TearDown();
    }
    // The size of 48 by 36 is the one Decodes looks for. The buffer belongs to the fixture's
    // section, and the caller deletes it through that section.
    OvkZTccb* MakeImage(uint32_t seed)
    {
        OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
        EXPECT_EQ(tccb_test::WritePicture(b, seed, OvkZRect(0, 0, 48, 36)), kOvkOk);
        return b;
    }
    // Whether the entry is there and decodes whole in our decoder.
    static bool Decodes(const std::string& path)
    {
        // A missing file, a file that does not decode and a picture of another size all give
        // false. The decoded buffer is deleted on both outcomes.
        std::vector<uint8_t> bytes;
        if (!corvane_test::ReadWholeFile(path, &bytes))
            return false;
        OvkZTccb* b = OvkNDecodeJpegToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        const bool ok = b != nullptr && b->GetRect() == OvkZRect(0, 0, 48, 36);
        if (b != nullptr)
            (void)b->GetSection()->DeleteTccb(b);
        return ok;
    }

    // The tables are declared ahead of the prototype that takes their addresses, so they are built
    // before it and destroyed after it.
    OvkBMDeviceAccess devices;
    OvkBGIOWAccessAllNoExifDLL writers;
    OvkNImageFileIOWrite writePrototype{&devices, &writers, true};
    std::string cache, photos;
};

// A server whose writing fails at a chosen step.
class FailingServer : public OvkXThumbnailServer {
public:
    int step = 0;
    // Stands in for the real writing step. Steps 0 to 2 return a nonzero code whatever the base
    // class answers, and differ in what is left on disk: nothing, half a file, or a whole one.
    // Step 3 passes the base result on, and the failure comes from outside.
    int WriteImage(const char* path, OvkZTccb* image, int32_t quality) override
    {
        switch (step) {
        case 0:  // nothing written
            return -1;
        case 1: {  // half a file, then a failure
            // The real file is written first and then cut to half its length, so the remains start
            // like a proper JPEG but end too early.
            const int r = OvkXThumbnailServer::WriteImage(path, image, quality);
            std::vector<uint8_t> bytes;
            corvane_test::ReadWholeFile(path, &bytes);
            bytes.resize(bytes.size() / 2);
            corvane_test::WriteWholeFile(path, bytes);
            return r == 0 ? -5 : r;
        }
        case 2:  // the whole file, then a failure
            return OvkXThumbnailServer::WriteImage(path, image, quality) == 0 ? -5 : -1;
        default:  // a good file whose move into place will fail (the target is locked)
            return OvkXThumbnailServer::WriteImage(path, image, quality);
        }
    }
};

TEST_F(ServerTest, AFailedStoreAtAnyStepLeavesACompleteEntryOrNone)
{
    const std::string picture = photos + "\\p.jpg";
    ASSERT_TRUE(MakePicture(picture, 2048));
    OvkZTccb* image = MakeImage(3);
    for (int step = 0; step < 4; ++step) {
        std::string entry;
        FailingServer server;
        server.step = step;
        if (step == 3) {
            // A good level-1 entry exists and is held open without sharing:
            // the forced level-1 store cannot replace it.
            ASSERT_EQ(OvkXThumbnailServer::Store(&entry, picture.c_str(), 1, image, true), 0);
            // A share mode of 0 refuses other opens, deletion and renaming over the file while the
            // handle is open.
            HANDLE locked = CreateFileA(entry.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(locked, INVALID_HANDLE_VALUE);
            EXPECT_EQ(server.StoreImageEntry(&entry, picture.c_str(), 1, image, true), 6);
            // Closed before the lookup, which has to find the old entry and read it again.
            CloseHandle(locked);
        } else {
            // No entry exists in these rounds, so after the failure the lookup below must answer
            // 1.
            EXPECT_EQ(server.StoreImageEntry(&entry, picture.c_str(), 2, image, true), 6) << step;
        }
        std::string hit;
        const int r = OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, false);
        if (step < 3) {
            EXPECT_EQ(r, 1) << step;
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_TRUE(cache_test::DjpegDecodes(hit));
            // The surviving good entry is removed by hand. After that an empty folder is the right
            // result for all four steps, and any file still there is a leftover.
            ASSERT_TRUE(DeleteFileA(hit.c_str()));
        }
        EXPECT_EQ(FilesOf(cache).size(), 0u) << step;  // no temporary file either
    }
    (void)image->GetSection()->DeleteTccb(image);
}

// Run only as the child of the test below: stores forever until killed.
TEST_F(ServerTest, DISABLED_ChildStoresUntilKilled)
{
    std::vector<OvkZTccb*> images;
    for (uint32_t i = 0; i < 4; ++i)
        images.push_back(MakeImage(i));
    // Cycles through 5 pictures, 3 levels and 4 images, so a combination comes back after 60
    // stores. The forced store writes even when an entry exists, which keeps the process busy
    // writing when the kill comes.
    for (unsigned n = 0;; ++n) {
        const std::string picture = photos + "\\" + std::to_string(n % 5) + ".jpg";
        std::string out;
        (void)OvkXThumbnailServer::Store(&out, picture.c_str(), 1 + int(n % 3), images[n % 4], true);
    }
}

TEST_F(ServerTest, AStoringProcessKilledAtRandomMomentsNeverLeavesABrokenEntry)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(MakePicture(photos + "\\" + std::to_string(i) + ".jpg", 100 + i));
    std::mt19937 random(47);
    for (int round = 0; round < 4; ++round) {
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(corvane_test::StartChildTest("ServerTest.DISABLED_ChildStoresUntilKilled",
                                                 {"CORVANE_CHILD_CACHE=" + cache, "CORVANE_CHILD_PHOTOS=" + photos}, &pi));
        // Wait until it stores, then kill it a little later.
        for (int wait = 0; wait < 600 && FilesOf(cache).empty(); ++wait)
            Sleep(10);
        // The kill comes 20 to 319 ms later. The fixed seed repeats the delays from run to run,
        // though not the exact point the child has reached.
        Sleep(20 + random() % 300);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        for (int i = 0; i < 5; ++i) {
            std::string hit;
            const std::string picture = photos + "\\" + std::to_string(i) + ".jpg";
            const int r = OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, false);
            // Both answers are right: the child may have been killed before it stored this
            // picture. What may not happen is a hit that fails to decode.
            ASSERT_TRUE(r == 0 || r == 1) << r;
            if (r == 0) {
                EXPECT_TRUE(Decodes(hit)) << hit;
                if (round == 0 && i == 0) {
                    EXPECT_TRUE(cache_test::DjpegDecodes(hit));
                }
            }
        }
    }
    // A new start clears what the killed stores left behind.
    OvkXThumbnailServer::Start(cache.c_str(), 2000);
    for (const std::string& name : FilesOf(cache))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The two vectors are filled before the threads start and are only read by them, so they need no
// lock. The counters are changed by several threads and are therefore atomic.
struct Shared {
    std::vector<std::string> pictures;
    std::vector<OvkZTccb*> images;  // one per thread
    std::atomic<int> badAnswers{0};
    std::atomic<int> badStores{0};
    std::atomic<int> stores{0};
};

DWORD WINAPI Worker(void* context)
{
    auto* job = static_cast<std::pair<Shared*, int>*>(context);
    Shared& s = *job->first;
    const int n = static_cast<int>(s.pictures.size());
    // Each picture meets two threads (t and t + 4), in different orders.
    std::vector<int> order;
    // Threads t and t + 4 get the same 125 of the 500 pictures. Thread 1 takes 1, 5, 9 up to 497,
    // and thread 5 goes through them from 497 down to 1, so the two meet on the way.
    for (int k = job->second % 4; k < n; k += 4)
        order.push_back(k);
    if (job->second >= 4)
        std::reverse(order.begin(), order.end());
    for (int index : order) {
        const std::string& picture = s.pictures[index];
        std::string hit;
        const int r = OvkXThumbnailServer::Lookup(&hit, picture.c_str(), -1, false, true);
        if (r == 0) {
            // A JPEG file starts with FF D8 and ends with FF D9. Checking both ends is quick and
            // catches a file that is still being written or was cut short.
            std::vector<uint8_t> bytes;
            if (!corvane_test::ReadWholeFile(hit, &bytes) || bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 ||
                bytes[bytes.size() - 2] != 0xFF || bytes[bytes.size() - 1] != 0xD9)
                ++s.badAnswers;
        } else if (r == 1) {
            std::string out;
            // This store is not forced, and 7 is accepted from it beside 0. Each thread passes its
            // own image, so no buffer is shared between them.
            const int st = OvkXThumbnailServer::Store(&out, picture.c_str(), 1, s.images[job->second], false);
            if (st == 0)
                ++s.stores;
            else if (st != 7)
                ++s.badStores;
        } else {
            ++s.badAnswers;
        }
    }
    return 0;
}

TEST_F(ServerTest, EightThreadsLookUpAndStoreAtOnce)
{
    // Puts the photo folder behind a drive letter reported as fixed. The pictures are created
    // through the folder but looked up and stored by their Q: paths.
    WineDrive fixed('Q', photos, DRIVE_FIXED);
    ASSERT_TRUE(fixed.Ok());
    Shared s;
    for (int i = 0; i < 500; ++i) {
        const std::string name = "IMG_" + std::to_string(i) + ".JPG";
        ASSERT_TRUE(MakePicture(photos + "\\" + name, 1000 + i));
        s.pictures.push_back("Q:\\" + name);
    }
    for (int t = 0; t < 8; ++t)
        s.images.push_back(MakeImage(100 + t));
    // The list is complete before the first thread starts. The threads get pointers to its
    // elements, and a later emplace_back could move them.
    std::vector<std::pair<Shared*, int>> jobs;
    for (int t = 0; t < 8; ++t)
        jobs.emplace_back(&s, t);
    std::vector<HANDLE> threads;
    for (int t = 0; t < 8; ++t)
        threads.push_back(CreateThread(nullptr, 0, Worker, &jobs[t], 0, nullptr));
    // Waits up to four minutes for all eight threads, since they use the job list and the images
    // on this function's stack and in its section.
    EXPECT_EQ(WaitForMultipleObjects(8, threads.data(), TRUE, 240000), WAIT_OBJECT_0);
    for (HANDLE h : threads)
        CloseHandle(h);
    EXPECT_EQ(s.badAnswers.load(), 0);
    EXPECT_EQ(s.badStores.load(), 0);
    // One entry per picture remains on a fixed drive, each decodable.
    const std::vector<std::string> files = FilesOf(cache);
    EXPECT_EQ(files.size(), 500u);
    std::map<std::string, int> perPicture;
    // Counts the entries by the first six characters of their names. With 500 files and 500
    // different beginnings, each beginning occurs exactly once.
    for (const std::string& f : files)
        ++perPicture[f.substr(0, 6)];
    EXPECT_EQ(perPicture.size(), 500u);
    // Decodes every 50th file, 10 of the 500, to keep the test short.
    for (size_t i = 0; i < files.size(); i += 50)
        EXPECT_TRUE(Decodes(cache + "\\" + files[i])) << files[i];
    for (OvkZTccb* b : s.images)
        (void)b->GetSection()->DeleteTccb(b);
}

}  // namespace ovkx_thumbnail_server_test
}  // namespace
