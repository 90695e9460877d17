/*
 * Checks what image servers share: settings, levels, placement, metadata, reference counts and the
 * reading of rows. Rows are read by BeginRows, one NextRow a row, then EndRows, and EndRows is due
 * even when reading stops early or fails. A processing server forwards these calls to the source
 * it holds by reference and answers with failures or zero values when it has none. Render runs the
 * same row sequence itself and keeps the picture until FreeResult.
 */
#include "OvkEImageServer.h"

#include "EngineTestSupport.h"
#include "OvkZProgress.h"
#include "OvkZTiffExif.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace engine_test;
namespace ovke_image_server_test {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// A server that counts its deletions.
class CountedServer : public PatternServer {
public:
    // The counter belongs to the test and must outlive the server, because the destructor still
    // writes to it.
    explicit CountedServer(std::atomic<int>* deaths)
        : PatternServer(32, OvkZRect(0, 0, 4, 4), 255), m_deaths(deaths) { }
    ~CountedServer() override { ++*m_deaths; }

private:
    std::atomic<int>* m_deaths;
};

// Adds just the type id the base class asks for, so the tests see the base's own forwarding.
class Bare : public OvkEProcessServer {
public:
    int32_t GetTypeId() const override { return 1; }
};

TEST(OvkEImageServer, NewServersCloneTheDefaultSettings)
{
    PatternServer s(32, OvkZRect(0, 0, 2, 2), 255);
    ASSERT_NE(s.GetSettings(), nullptr);
    // A separate object means that changing one server's settings leaves the shared defaults as
    // they were.
    EXPECT_NE(s.GetSettings(), OvkEGetDefaultSettings());
    EXPECT_EQ(s.GetScaleFactor(), 1);
    OvkZZoomTransform t;
    s.GetPlacement(&t);
    EXPECT_EQ(t.scale, 1.0);
    // A scale of 1.0 can be a default or a real setting; this flag tells the two apart.
    EXPECT_FALSE(s.IsPlacementSet());
}

TEST(OvkEImageServer, ClearPixelsByFormat)
{
    PatternServer s(32, OvkZRect(0, 0, 1, 1), 255);
    struct Case {
        int32_t format;
        int bytes;
        bool cleared;
        OvkZResult result;
    };
    // Format 17 is accepted but its pixels stay untouched, whereas 16 is refused with -1. Both
    // leave the bytes alone, so the result is what separates them.
    const Case kCases[] = {{17, 2, false, 0}, {24, 3, true, 0}, {32, 4, true, 0},
                           {48, 6, true, 0},  {64, 8, true, 0}, {16, 2, false, -1}};
    for (const Case& c : kCases) {
        // Three pixels of the widest format take 24 bytes, and one more guards the end. With
        // 24-bit pixels, bytes 0 to 8 are cleared and byte 9 must still be 0xAB.
        std::vector<uint8_t> px(3 * 8 + 1, 0xAB);
        EXPECT_EQ(s.ClearPixels(px.data(), c.format, 3), c.result) << c.format;
        for (int i = 0; i < 3 * c.bytes; ++i)
            ASSERT_EQ(px[i], c.cleared ? 0 : 0xAB) << c.format;
        EXPECT_EQ(px[3 * c.bytes], 0xAB) << "past the pixels";
    }
}

TEST(OvkEImageServer, ScaleFactorsAndPlacement)
{
    PatternServer s(32, OvkZRect(0, 0, 1, 1), 255);
    EXPECT_EQ(s.SetScaleFactor(2), -1);
    EXPECT_EQ(s.SetScaleFactor(1), kOvkOk);
    OvkZZoomTransform set;
    set.scale = 0.25;
    s.SetPlacement(set);
    OvkZZoomTransform t;
    s.GetPlacement(&t);
    EXPECT_EQ(t.scale, 0.25);
}

TEST(OvkEImageServer, ProcessServerWithoutSource)
{
    Bare p;
    // The rectangle starts with real values so that a call that wrote nothing would be noticed;
    // the levels of 9 below serve the same purpose.
    OvkZRect r(1, 2, 3, 4);
    p.GetBounds(&r);
    EXPECT_EQ(r, OvkZRect());
    EXPECT_EQ(p.BeginRows(nullptr, nullptr), -1);
    EXPECT_EQ(p.NextRow(nullptr), -1);
    EXPECT_EQ(p.EndRows(), -1);
    // Without a source the format is 0 while the bits per pixel are -1, so callers cannot test
    // both for the same value.
    EXPECT_EQ(p.GetPixelFormat(), 0);
    EXPECT_EQ(p.GetBitsPerPixel(), -1);
    EXPECT_EQ(p.GetSettings(), nullptr);
    EXPECT_EQ(p.SetSettings(OvkEGetDefaultSettings()), -1);
    OvkELevels l = OvkELevels::All(9);
    p.GetWhiteLevels(&l);
    EXPECT_EQ(l, OvkELevels());
}

TEST(OvkEImageServer, ProcessServerForwardsAndKeepsItsSourceAlive)
{
    std::atomic<int> deaths(0);
    Bare p;
    {
        CountedServer* source = new CountedServer(&deaths);
        ASSERT_EQ(p.SetSource(OvkZObjRef(source)), kOvkOk);
        // The temporary reference is gone by now, so the count of 1 is the one held by the
        // processing server.
        EXPECT_EQ(source->GetRefCount(), 1);
    }
    EXPECT_EQ(deaths.load(), 0);
    EXPECT_EQ(p.GetPixelFormat(), 32);
    // The settings are the source's own object, not a copy, so a change made through either server
    // is seen by both.
    EXPECT_EQ(p.GetSettings(), p.GetSource()->GetSettings());
    Picture out;
    ASSERT_TRUE(ReadRows(&p, &out));
    EXPECT_EQ(out.Width(), 4);
    ASSERT_EQ(p.SetSource(OvkZObjRef()), kOvkOk);  // the old source goes
    EXPECT_EQ(deaths.load(), 1);
}

// Two threads take and drop references on one server many times; the last
// drop deletes it exactly once.
TEST(OvkEImageServer, ReferenceCountsFromTwoThreads)
{
    std::atomic<int> deaths(0);
    CountedServer* server = new CountedServer(&deaths);
    // This reference must exist before the threads start. Without it the count could fall to zero
    // inside a loop and delete the server while the other thread still uses it.
    OvkZObjRef keep(server);
    auto work = [server]() {
        // Each pass raises the count twice and drops both at the closing brace, so a single lost
        // update would leave the final count off 1.
        for (int i = 0; i < 20000; ++i) {
            OvkZObjRef a(server);
            OvkZObjRef b = a;
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(deaths.load(), 0);
    EXPECT_EQ(server->GetRefCount(), 1);
    keep.Release();
    EXPECT_EQ(deaths.load(), 1);
}

TEST(OvkEImageServer, RenderWidensFortyEightBitRows)
{
    PatternServer s(48, OvkZRect(3, 1, 20, 9), 4087);
    // The part reaches past the source's right edge, so the result is cut at 20 and covers 15 x 5
    // pixels.
    const OvkZRect part(5, 2, 30, 7);
    ASSERT_EQ(s.Render(&part, nullptr), kOvkOk);
    OvkZTccb* result = s.GetResultBuffer();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetPixelSize(), 8);
    EXPECT_EQ(result->GetRect(), OvkZRect(5, 2, 20, 7));
    for (int32_t y = 2; y < 7; ++y)
        for (int32_t x = 5; x < 20; ++x) {
            uint16_t px[4];
            ASSERT_EQ(result->GetPixel(x, y, px), kOvkOk);
            // The source has three channels; the fourth one is added by the widening and is not
            // compared.
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(px[k], s.Value(x, y, k));
        }
    EXPECT_EQ(s.begins, 1);
    EXPECT_EQ(s.ends, 1);
    EXPECT_EQ(s.FreeResult(), kOvkOk);
    EXPECT_EQ(s.GetResultBuffer(), nullptr);
    PatternServer deep24(24, OvkZRect(0, 0, 3, 3), 255);
    // Rows of 24 bits cannot be rendered, and the refusal comes after the rows were begun.
    EXPECT_EQ(deep24.Render(nullptr, nullptr), -1);
    EXPECT_EQ(deep24.GetResultBuffer(), nullptr);
    EXPECT_EQ(deep24.ends, 1);  // the rows begun are ended
}

// A progress object that cancels at a given position.
class Cancelling : public OvkZProgress {
public:
    explicit Cancelling(int32_t at) : m_at(at) { }
    // Cancels by position and not by time, which makes the stopping row the same in every run.
    bool IsCancelled() override { return GetPos() >= m_at; }

private:
    int32_t m_at;
};

TEST(OvkEImageServer, CancelledProgressStopsRowsWithOne)
{
    auto image = MakeImage(PatternPicture(OvkZRect(0, 0, 8, 8)));
    ASSERT_TRUE(image);
    Cancelling progress(3);
    ASSERT_EQ(image->BeginRows(nullptr, &progress), kOvkOk);
    std::vector<uint8_t> row(8 * 4);
    OvkZResult status = kOvkOk;
    int rows = 0;
    // The bound of 8 ends the loop even if the cancellation never takes effect. Calls one to three
    // succeed and the fourth returns 1; that call is counted too, hence 4.
    while (status == kOvkOk && rows < 8) {
        status = image->NextRow(row.data());
        ++rows;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(image->EndRows(), kOvkOk);
}

TEST(OvkEImageServer, MetadataIsKeptAsAClone)
{
    PatternServer s(32, OvkZRect(0, 0, 1, 1), 255);
    OvkZTiffExif exif;
    ASSERT_EQ(s.SetMetadata(&exif), kOvkOk);
    ASSERT_NE(s.GetMetadata(), nullptr);
    // The server must not keep this address, since the object is local to the test.
    EXPECT_NE(s.GetMetadata(), &exif);
    // No engine default: null answers -1.
    EXPECT_EQ(s.SetMetadata(nullptr), -1);
}

}  // namespace ovke_image_server_test
}  // namespace
