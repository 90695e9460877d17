// The marker stage on streams built here: the marker search, frame headers
// (limits and the guards for damaged factors), DQT, DHT, DRI, SOS, JFIF.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "JpegTestSupport.h"
#include "OvkBHJPEGDecoder.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_markers_test {

// A stream of SOI, the given bytes, EOI.
std::vector<uint8_t> Stream(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> s = {0xFF, 0xD8};
    s.insert(s.end(), body.begin(), body.end());
    s.push_back(0xFF);
    s.push_back(0xD9);
    return s;
}

// The result is a single segment in a vector of its own, so that tests can join several in any
// order before Stream wraps them.
std::vector<uint8_t> WithSegment(int marker, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> s;
    Segment(&s, marker, data);
    return s;
}

// Frame header data: P 8, Y, X, and {id, HV, Tq} per component.
std::vector<uint8_t> Frame(int width, int height, const std::vector<std::array<int, 3>>& components)
{
    // Sizes go in high byte first; the casts keep the low eight bits, so a width of 33 becomes 0,
    // 33. The component count is taken from the list and always agrees with it, which is why a
    // header cut short has to be spelled out as raw bytes.
    std::vector<uint8_t> d = {8,
                              static_cast<uint8_t>(height >> 8),
                              static_cast<uint8_t>(height),
                              static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(width),
                              static_cast<uint8_t>(components.size())};
    for (const auto& c : components)
        for (int v : c)
            d.push_back(static_cast<uint8_t>(v));
    return d;
}

// Holds one stream and one reader at a time. Open replaces both, so a reference it returned
// earlier must not be used after the next call; results are then read through m_reader.
class Markers : public ::testing::Test {
protected:
    // A reader over the stream, past SOI.
    OvkBHJpegReadStorage& Open(const std::vector<uint8_t>& bytes)
    {
        m_stream.reset(new JpegStream(bytes, false));
        m_reader.reset(new OvkBHJpegReadStorage());
        EXPECT_TRUE(m_reader->Open(m_stream->Get()));
        // The tests call the marker steps one by one, so the tables and the step past SOI are done
        // here; JfifSegments goes through ReadHeader instead and uses neither.
        EXPECT_TRUE(m_reader->CreateTables());
        EXPECT_TRUE(m_reader->FindStartOfImage());
        return *m_reader;
    }
    // The error of parsing the frame header of a stream holding one SOF0.
    int FrameError(const std::vector<uint8_t>& frame)
    {
        OvkBHJpegReadStorage& r = Open(Stream(WithSegment(0xC0, frame)));
        EXPECT_EQ(r.ReadMarker(), 0xC0);
        // ErrorOf gives 0 when nothing is thrown. The reader stays in m_reader, so the caller can
        // look at the frame that the parse left behind.
        return ErrorOf([&] { r.ReadFrameHeader(false); });
    }

    // Members are destroyed in reverse order, so at the end of a test the reader goes before the
    // stream it was opened on.
    std::unique_ptr<JpegStream> m_stream;
    std::unique_ptr<OvkBHJpegReadStorage> m_reader;
};

TEST_F(Markers, FillBytesAndStuffedZerosBetweenSegments)
{
    const std::vector<uint8_t> frame = WithSegment(0xC0, Frame(8, 8, {{1, 0x11, 0}}));
    std::vector<uint8_t> body = {0xFF, 0xFF};
    body.insert(body.end(), frame.begin(), frame.end());  // FF FF FF C0
    OvkBHJpegReadStorage& r = Open(Stream(body));
    EXPECT_EQ(r.ReadMarker(), 0xC0);

    // FF 00 is a stuffed data byte, not a marker, so the search has to pass it and the 0x34 and
    // still find the frame header.
    std::vector<uint8_t> stuffed = {0x12, 0xFF, 0x00, 0x34};
    stuffed.insert(stuffed.end(), frame.begin(), frame.end());
    OvkBHJpegReadStorage& s = Open(Stream(stuffed));
    EXPECT_EQ(s.ReadMarker(), 0xC0);

    // More than 1,024 bytes without a marker; then the end of the data.
    OvkBHJpegReadStorage& farStorage = Open(Stream(std::vector<uint8_t>(1100, 0x5A)));
    EXPECT_EQ(ErrorOf([&] { (void)farStorage.ReadMarker(); }), kOvkBHProbNoMarker);
    // Written without Stream, because its closing EOI would be found as a marker and the end of
    // the data would not be reached.
    OvkBHJpegReadStorage& end = Open({0xFF, 0xD8, 0x00, 0x01});
    EXPECT_EQ(ErrorOf([&] { (void)end.ReadMarker(); }), kOvkBHProbEndOfData);
}

TEST_F(Markers, FrameHeaderLimits)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        int error;
    };
    // The factor byte holds H in the high four bits and V in the low four, so 0x20 is H 2, V 0.
    // Blocks per MCU are the sum of H x V: 4 + 1 + 1 = 6 for 4:2:0, which passes, and 9 + 1 + 1 =
    // 11 for the refused case. The last entry announces three components but ends before the first
    // one's table number.
    const Case kCases[] = {
        {"4:2:0", Frame(33, 17, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}), 0},
        {"sampling factor 0", Frame(33, 17, {{1, 0x20, 0}, {2, 0x11, 1}}), kOvkBHErrUnsupported},
        {"sampling factor 5", Frame(33, 17, {{1, 0x51, 0}}), kOvkBHErrUnsupported},
        {"MCU of 32 x 32", Frame(33, 17, {{1, 0x44, 0}, {2, 0x11, 1}}), kOvkBHErrUnsupported},
        {"eleven blocks", Frame(33, 17, {{1, 0x33, 0}, {2, 0x11, 1}, {3, 0x11, 1}}), kOvkBHErrUnsupported},
        {"five components", Frame(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}}),
         kOvkBHErrUnsupported},
        {"quantisation tables 0, 1, 3", Frame(8, 8, {{1, 0x11, 0}, {2, 0x11, 1}, {3, 0x11, 3}}), kOvkBHErrUnsupported},
        {"no components", Frame(8, 8, {}), kOvkBHErrUnsupported},
        {"width 0", Frame(0, 8, {{1, 0x11, 0}}), kOvkBHErrUnsupported},
        {"cut short", {8, 0, 8, 0, 8, 3, 1, 0x11}, kOvkBHErrShortSegment},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameError(c.frame), c.error);
        // A refused header leaves no components for later loops to walk.
        if (c.error != 0) {
            EXPECT_EQ(m_reader->GetFrame().componentCount, 0);
        }
    }
}

TEST_F(Markers, FrameGeometry)
{
    ASSERT_EQ(FrameError(Frame(33, 1, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}})), 0);
    const OvkBHJFrameInfo& f = m_reader->GetFrame();
    // An MCU is 16 pixels wide here, and 33 / 16 rounds up to 3.
    EXPECT_EQ(f.mcusPerRow, 3);
    EXPECT_EQ(f.mcuRows, 1);  // height 1, maxV 2: one MCU row
    EXPECT_EQ(f.blocksPerMcu, 6);
    // The upsampling step is the largest factor in the frame divided by the component's own, 2 /
    // 1.
    EXPECT_EQ(f.components[1].hUpsample, 2);
    EXPECT_EQ(f.components[1].vUpsample, 2);
    EXPECT_EQ(f.colourKind, kOvkBHJColourYCbCr);

    // A lone component is taken one block at a time whatever its factors.
    ASSERT_EQ(FrameError(Frame(33, 17, {{1, 0x22, 0}})), 0);
    // Counted in blocks of 8: 33 / 8 rounds up to 5 and 17 / 8 to 3, where MCUs of 16 would give 3
    // and 2. FrameError has opened a new reader by now, so the frame is fetched again; f describes
    // the earlier one.
    EXPECT_EQ(m_reader->GetFrame().mcusPerRow, 5);
    EXPECT_EQ(m_reader->GetFrame().mcuRows, 3);
    EXPECT_EQ(m_reader->GetFrame().colourKind, kOvkBHJColourGrey);

    ASSERT_EQ(FrameError(Frame(8, 8, {{'R', 0x11, 0}, {'G', 0x11, 0}, {'B', 0x11, 0}})), 0);
    EXPECT_EQ(m_reader->GetFrame().colourKind, kOvkBHJColourRGB);
    // With no other colour information in the stream the kind follows from the ids, and one
    // unexpected id (4 for 3) is enough to lose YCbCr.
    ASSERT_EQ(FrameError(Frame(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {4, 0x11, 0}})), 0);
    EXPECT_EQ(m_reader->GetFrame().colourKind, kOvkBHJColourOther);
}

TEST_F(Markers, QuantisationTables)
{
    std::vector<uint8_t> dqt = {0x11};  // Pq 1, Tq 1: 16-bit values
    for (int k = 0; k < 64; ++k) {
        // The values run from 1000 to 1063, too large for one byte, so a reader that took 8-bit
        // entries or swapped the two bytes would fail the checks below.
        dqt.push_back(static_cast<uint8_t>((1000 + k) >> 8));
        dqt.push_back(static_cast<uint8_t>(1000 + k));
    }
    OvkBHJpegReadStorage& r = Open(Stream(WithSegment(0xDB, dqt)));
    ASSERT_EQ(r.ReadMarker(), 0xDB);
    ASSERT_EQ(ErrorOf([&] { r.ReadQuantTables(); }), 0);
    // Zig-zag order in, natural order kept: value k at position kOvkBHJNaturalOrder[k].
    EXPECT_EQ(r.GetFrame().frameQuant[1][0], 1000);
    EXPECT_EQ(r.GetFrame().frameQuant[1][1], 1001);
    // This check tells the two orders apart: a table kept in zig-zag order would have 1008 here.
    EXPECT_EQ(r.GetFrame().frameQuant[1][8], 1002);
    EXPECT_EQ(r.GetFrame().frameQuant[1][63], 1063);

    struct Case {
        std::vector<uint8_t> dqt;
        int error;
    };
    // The first two entries carry no table values either, yet expect the class and index errors,
    // so those checks have to come before the length check.
    const Case kCases[] = {
        {{0x20}, kOvkBHErrTableClass},             // Pq 2
        {{0x04}, kOvkBHErrTableIndex},             // Tq 4
        {{0x00, 1, 2, 3}, kOvkBHErrShortSegment},  // a table cut short
    };
    for (const Case& c : kCases) {
        OvkBHJpegReadStorage& q = Open(Stream(WithSegment(0xDB, c.dqt)));
        ASSERT_EQ(q.ReadMarker(), 0xDB);
        EXPECT_EQ(ErrorOf([&] { q.ReadQuantTables(); }), c.error);
    }
}

TEST_F(Markers, HuffmanTables)
{
    // Counts are padded with zeros to the 16 code lengths. The number of symbols is passed
    // separately so that it can disagree with the counts.
    auto dht = [](int tcth, const std::vector<int>& counts, int symbols) {
        std::vector<uint8_t> d = {static_cast<uint8_t>(tcth)};
        for (int i = 0; i < 16; ++i)
            d.push_back(static_cast<uint8_t>(i < static_cast<int>(counts.size()) ? counts[i] : 0));
        for (int i = 0; i < symbols; ++i)
            d.push_back(static_cast<uint8_t>(i));
        return d;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> dht;
        int error;
    };
    // In the case above 256 the counts add up to 255 + 2 = 257 and all 257 symbols are present, so
    // only the total can cause the refusal. The last case promises 2 + 3 = 5 symbols and supplies
    // 3.
    const Case kCases[] = {
        {"AC table 1", dht(0x11, {0, 2, 3}, 5), 0},
        {"class 2", dht(0x20, {0, 2}, 2), kOvkBHErrTableClass},
        {"index 4", dht(0x04, {0, 2}, 2), kOvkBHErrTableIndex},
        {"counts above 256", dht(0x00, {0, 0, 0, 0, 0, 0, 0, 0, 255, 2}, 257), kOvkBHErrTableClass},
        {"symbols cut short", dht(0x00, {0, 2, 3}, 3), kOvkBHErrShortSegment},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        OvkBHJpegReadStorage& r = Open(Stream(WithSegment(0xC4, c.dht)));
        ASSERT_EQ(r.ReadMarker(), 0xC4);
        EXPECT_EQ(ErrorOf([&] { r.ReadHuffmanTables(); }), c.error);
        if (c.error == 0) {
            // The count is the highest index plus one, not the number of tables defined: only
            // table 1 was sent.
            EXPECT_EQ(r.GetFrame().acCount, 2);
            EXPECT_TRUE(r.GetAcTables()[1].IsBuilt());
        }
    }
}

TEST_F(Markers, ScanHeader)
{
    const std::vector<uint8_t> frame = WithSegment(0xC0, Frame(16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}));
    auto scan = [&](const std::vector<uint8_t>& sos) {
        std::vector<uint8_t> body = frame;
        const std::vector<uint8_t> s = WithSegment(0xDA, sos);
        body.insert(body.end(), s.begin(), s.end());
        OvkBHJpegReadStorage& r = Open(Stream(body));
        EXPECT_EQ(r.ReadMarker(), 0xC0);
        // The frame header has to be parsed first, because the scan names its components by the
        // ids given there.
        r.ReadFrameHeader(false);
        EXPECT_EQ(r.ReadMarker(), 0xDA);
        return ErrorOf([&] { r.ReadScanHeader(); });
    };
    EXPECT_EQ(scan({2, 1, 0x00, 3, 0x11, 0, 63, 0}), 0);
    // Ids 1 and 3 are components 0 and 2 of the frame, so bits 0 and 2 are set: 1 + 4 = 5.
    EXPECT_EQ(m_reader->GetScan().componentMask, 5u);
    // The DC table number is the high half of the 0x11 that follows id 3.
    EXPECT_EQ(m_reader->GetFrame().components[2].dcTable, 1);
    EXPECT_EQ(scan({1, 9, 0x00, 0, 63, 0}), kOvkBHProbScanComponentId);
    EXPECT_EQ(scan({1, 1}), kOvkBHErrShortSegment);
}

TEST_F(Markers, JfifSegments)
{
    const std::vector<uint8_t> jfxx = WithSegment(0xE0, {'J', 'F', 'X', 'X', 0, 0x10, 1, 2, 3});
    const std::vector<uint8_t> jfif = WithSegment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 200, 0, 100, 0, 0});
    const std::vector<uint8_t> shortJfif = WithSegment(0xE0, {'J', 'F', 'I', 'F', 0, 1});
    // The two segments to be passed over come first, so a reader that stopped at the first APP0
    // would miss the densities.
    std::vector<uint8_t> body = jfxx;
    body.insert(body.end(), shortJfif.begin(), shortJfif.end());
    body.insert(body.end(), jfif.begin(), jfif.end());
    const std::vector<uint8_t> frame = WithSegment(0xC0, Frame(8, 8, {{1, 0x11, 0}}));
    body.insert(body.end(), frame.begin(), frame.end());
    JpegStream stream(Stream(body), false);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    OvkBHJHeaderInfo h;
    // The JFXX and the short JFIF segment are not taken; the full one is.
    ASSERT_TRUE(reader.ReadHeader(&h, false));
    EXPECT_EQ(h.xDensity, 200);
    EXPECT_EQ(h.yDensity, 100);
}

TEST_F(Markers, RestartInterval)
{
    OvkBHJpegReadStorage& r = Open(Stream(WithSegment(0xDD, {0x01, 0x02})));
    ASSERT_EQ(r.ReadMarker(), 0xDD);
    r.ReadRestartInterval();
    // The interval is stored high byte first: 1 * 256 + 2 = 258.
    EXPECT_EQ(r.GetFrame().restartInterval, 0x102);
    OvkBHJpegReadStorage& s = Open(Stream(WithSegment(0xDD, {0x01})));
    ASSERT_EQ(s.ReadMarker(), 0xDD);
    EXPECT_EQ(ErrorOf([&] { s.ReadRestartInterval(); }), kOvkBHErrShortSegment);
}

}  // namespace ovkbhj_markers_test
}  // namespace
