// Coded data held ahead of its head: the file written from it equals the
// encoder's own file with the same set byte for byte (sizes, Exif samplings,
// scan modes, restart markers, tables, sets with and without APP1, at a
// storage's start and after bytes it holds), the encoder's codes and
// take-back on failures, and what it refuses to hold.
#include <string.h>

#include <gtest/gtest.h>

#include "JpegEncodeTestSupport.h"
#include "JpegTestSupport.h"
#include "OvkBHJHeldScan.h"
#include "OvkBHJpegTools.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_held_scan_test {

// A picture in a new buffer of the section.
OvkZTccb* BufferOf(Buffers& buffers, int w, int h, uint32_t seed)
{
    const std::vector<uint8_t> rgb = MakePicture(w, h, 3, seed);
    const Dib d = MakeDib(rgb, w, h, 32, true);
    OvkZTccb* b = buffers.Create();
    if (b == nullptr ||
        b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), d.bits.data(), OvkZArraySize(w, h)) != kOvkOk)
        return nullptr;
    return b;
}

std::vector<uint8_t> Bytes(const OvkZStorageMemoryWrite& m)
{
    return std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetLength());
}

// Sets of segments: none, APP1 alone, APP1 with a profile and resources,
// and a profile without APP1 (the Exif layout then writes no segment).
void FillSet(int kind, OvkZJpegAppSegments* set)
{
    std::vector<uint8_t> exif(300), icc(70000), app13(900);
    for (size_t i = 0; i < exif.size(); ++i)
        exif[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < icc.size(); ++i)
        icc[i] = static_cast<uint8_t>(i * 13 + 1);
    for (size_t i = 0; i < app13.size(); ++i)
        app13[i] = static_cast<uint8_t>(i * 3 + 5);
    OvkZTypedBuffer<uint8_t> profile;
    ASSERT_NE(profile.SetSize(static_cast<int>(icc.size()), 1), nullptr);
    memcpy(profile.GetData(), icc.data(), icc.size());
    if (kind == 1 || kind == 2) {
        ASSERT_EQ(set->SetExifData(exif.data(), static_cast<int>(exif.size())), kOvkOk);
    }
    if (kind >= 2) {
        ASSERT_EQ(set->SetIccProfileData(&profile), kOvkOk);
    }
    if (kind == 2) {
        ASSERT_EQ(set->SetSegmentData(13, app13.data(), static_cast<int>(app13.size())), kOvkOk);
    }
}

// A memory storage that refuses writes once it holds a given count.
class RefusingMemory : public OvkZStorageMemoryWrite {
public:
    explicit RefusingMemory(int allowed) : m_allowed(allowed) { }
    OvkZResult Write(const void* data, int* count) override
    {
        if (GetPosition() + *count > m_allowed) {
            *count = 0;
            return -10601;
        }
        return OvkZStorageMemoryWrite::Write(data, count);
    }

private:
    int m_allowed;
};

}  // namespace ovkbhj_held_scan_test
}  // namespace

TEST(OvkBHJHeldScan, WritesTheEncodersBytes)
{
    using namespace ovkbhj_held_scan_test;
    struct Case {
        int w, h;
        int sampling;
        int scanMode;
        int restartRows;
        bool standard;
        int quality;
    };
    const Case kCases[] = {
        {1, 1, kOvkBHJSamplingExif422, kOvkBHJScanSequential, 0, true, 75},
        {17, 9, kOvkBHJSamplingExif420, kOvkBHJScanSequential, 1, true, 90},
        {77, 53, kOvkBHJSamplingExif422, kOvkBHJScanSequential, 0, false, 75},
        {333, 97, kOvkBHJSamplingExif444, kOvkBHJScanSpectral, 2, true, 50},
        {640, 480, kOvkBHJSamplingExif422, kOvkBHJScanSequential, 0, true, 100},
        {129, 300, kOvkBHJSamplingExif420, kOvkBHJScanSuccessive, 0, false, 75},
        {1100, 1000, kOvkBHJSamplingExif422, kOvkBHJScanSequential, 0, true, 75},
    };
    Buffers buffers;
    for (const Case& c : kCases) {
        OvkZTccb* b = BufferOf(buffers, c.w, c.h, static_cast<uint32_t>(c.w));
        ASSERT_NE(b, nullptr);
        OvkBHJQuantTables q;
        ASSERT_TRUE(q.Init(c.quality));
        OvkBHJHeldScan held;
        ASSERT_EQ(held.Code(b, q, c.sampling, c.scanMode, c.restartRows, true, c.standard), 0) << c.w << "x" << c.h;
        EXPECT_TRUE(held.Matches(b, q, c.sampling, c.scanMode, c.restartRows, true, c.standard));
        EXPECT_GT(held.GetLength(), 100);
        for (int kind = 0; kind < 4; ++kind) {
            for (int start : {0, 1000}) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " set " + std::to_string(kind) + " at " +
                             std::to_string(start));
                OvkZJpegAppSegments set;
                FillSet(kind, &set);
                const std::vector<uint8_t> lead(start, 0x5A);
                OvkZStorageMemoryWrite want, got;
                for (OvkZStorageMemoryWrite* m : {&want, &got}) {
                    if (start > 0) {
                        ASSERT_EQ(m->WriteExact(lead.data(), start), kOvkOk);
                    }
                }
                ASSERT_EQ(OvkBHJpegTools::EncodeTccbWithAppData(b, &want, q, c.sampling, &set, nullptr, c.scanMode,
                                                                c.restartRows, true, c.standard),
                          0);
                ASSERT_EQ(held.Write(&got, &set), 0);
                EXPECT_TRUE(Bytes(got) == Bytes(want));
                EXPECT_EQ(got.GetPosition(), want.GetPosition());
            }
        }
        (void)buffers.section->DeleteTccb(b);
    }
}

TEST(OvkBHJHeldScan, FailuresAnswerTheEncodersCodes)
{
    using namespace ovkbhj_held_scan_test;
    Buffers buffers;
    OvkZTccb* b = BufferOf(buffers, 200, 150, 3);
    ASSERT_NE(b, nullptr);
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.Init(95));
    OvkBHJHeldScan held;
    // Only the Exif layout's coded part is independent of the segments.
    for (int sampling : {kOvkBHJSamplingSource, kOvkBHJSampling420, kOvkBHJSampling422, kOvkBHJSamplingBare422}) {
        EXPECT_EQ(held.Code(b, q, sampling, kOvkBHJScanSequential, 0, true, true), -2) << sampling;
        EXPECT_FALSE(held.IsHeld());
    }
    EXPECT_EQ(held.Code(b, q, kOvkBHJSamplingExif422, 3, 0, true, true), -2);
    EXPECT_EQ(held.Code(nullptr, q, kOvkBHJSamplingExif422, 1, 0, true, true), -1);
    EXPECT_FALSE(held.IsHeld());
    OvkZStorageMemoryWrite memory;
    OvkZJpegAppSegments empty;
    EXPECT_EQ(held.Write(&memory, &empty), -1);
    EXPECT_EQ(memory.GetLength(), 0);

    ASSERT_EQ(held.Code(b, q, kOvkBHJSamplingExif422, kOvkBHJScanSequential, 0, true, true), 0);
    // Other settings or another picture do not match.
    OvkBHJQuantTables other;
    ASSERT_TRUE(other.Init(94));
    EXPECT_FALSE(held.Matches(b, other, kOvkBHJSamplingExif422, 1, 0, true, true));
    EXPECT_FALSE(held.Matches(b, q, kOvkBHJSamplingExif420, 1, 0, true, true));
    EXPECT_FALSE(held.Matches(b, q, kOvkBHJSamplingExif422, 2, 0, true, true));
    EXPECT_FALSE(held.Matches(b, q, kOvkBHJSamplingExif422, 1, 1, true, true));
    EXPECT_FALSE(held.Matches(b, q, kOvkBHJSamplingExif422, 1, 0, false, true));
    EXPECT_FALSE(held.Matches(b, q, kOvkBHJSamplingExif422, 1, 0, true, false));
    OvkZTccb* second = BufferOf(buffers, 200, 150, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(held.Matches(second, q, kOvkBHJSamplingExif422, 1, 0, true, true));

    // A null set: the encoder's code, nothing written.
    EXPECT_EQ(held.Write(&memory, nullptr), -1004);
    EXPECT_EQ(OvkBHJpegTools::EncodeTccbWithAppData(b, &memory, q, kOvkBHJSamplingExif422, nullptr, nullptr, 1, 0, true,
                                                    true),
              -1004);
    EXPECT_EQ(memory.GetLength(), 0);

    // A storage that fills up: the storage's code, and what it held before
    // stays as it was (the failed file's bytes are taken back).
    OvkZJpegAppSegments set;
    FillSet(2, &set);
    for (int allowed : {100, 1024 + 20, 70000, 80000}) {
        RefusingMemory want(allowed), got(allowed);
        ASSERT_EQ(want.WriteExact("held", 4), kOvkOk);
        ASSERT_EQ(got.WriteExact("held", 4), kOvkOk);
        const int16_t wantCode = OvkBHJpegTools::EncodeTccbWithAppData(b, &want, q, kOvkBHJSamplingExif422, &set,
                                                                       nullptr, 1, 0, true, true);
        EXPECT_EQ(wantCode, -10601) << allowed;
        EXPECT_EQ(held.Write(&got, &set), wantCode) << allowed;
        EXPECT_EQ(got.GetLength(), 4) << allowed;
        EXPECT_EQ(got.GetPosition(), 4) << allowed;
        EXPECT_TRUE(Bytes(got) == Bytes(want)) << allowed;
    }
    // The held data serves again after failures, and Clear drops it.
    OvkZStorageMemoryWrite good, encoded;
    ASSERT_EQ(held.Write(&good, &set), 0);
    ASSERT_EQ(
        OvkBHJpegTools::EncodeTccbWithAppData(b, &encoded, q, kOvkBHJSamplingExif422, &set, nullptr, 1, 0, true, true),
        0);
    EXPECT_TRUE(Bytes(good) == Bytes(encoded));
    held.Clear();
    EXPECT_FALSE(held.IsHeld());
    EXPECT_FALSE(held.Matches(b, q, kOvkBHJSamplingExif422, 1, 0, true, true));
    (void)buffers.section->DeleteTccb(second);
    (void)buffers.section->DeleteTccb(b);
}
