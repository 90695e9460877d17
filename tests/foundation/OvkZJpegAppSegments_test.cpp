// OvkZJpegAppSegments: payload layouts, the one-segment limit, ICC profiles
// split over APP2 segments, and segments written into a real JPEG that
// exiftool and djpeg judge.
#include "OvkZJpegAppSegments.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OvkZIptc.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

using corvane_test::ReadWholeFile;
using corvane_test::RunHostCommand;
using corvane_test::TempFolder;
using corvane_test::UnixPath;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkz_jpeg_app_segments_test {

// The helpers build inputs byte by byte, so the expected payloads do not depend on the code under
// test.
typedef std::vector<uint8_t> Bytes;

// Overwrites four bytes in place, most significant first, and does not grow the buffer: at + 4
// must not exceed its size.
void PutBe32(Bytes* b, size_t at, uint32_t v)
{
    (*b)[at] = static_cast<uint8_t>(v >> 24);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 16);
    (*b)[at + 2] = static_cast<uint8_t>(v >> 8);
    (*b)[at + 3] = static_cast<uint8_t>(v);
}

// The buffer grows first, because PutBe32 only writes to bytes that exist.
void AppendBe32(Bytes* b, uint32_t v)
{
    b->resize(b->size() + 4);
    PutBe32(b, b->size() - 4, v);
}

// The length is passed explicitly because the ICC and TIFF pieces contain zero bytes, at which a
// string function would stop.
void Append(Bytes* b, const char* text, size_t n)
{
    b->insert(b->end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + n);
}

// A display profile of exactly `size` bytes (at least 256): the header, a
// description, a white point and a private tag that pads it out.
Bytes MakeIccProfile(size_t size, const std::string& description)
{
    // An ICC profile begins with a 128-byte header; bytes not set below stay zero.
    Bytes p(128, 0);
    Append(&p, "\0\0\0\x03", 4);  // three tags
    // The tag count ends at 132, so the three 12-byte entries fill 132 to 167 and tag data starts
    // at 168. The entries are reserved now and filled in at the end, once the offsets and sizes
    // are known.
    const size_t table = p.size();
    p.resize(table + 3 * 12, 0);
    // Profile version 2.1, then the display class with RGB data and an XYZ connection space. The
    // "acsp" signature at offset 36 is what readers use to recognise a profile.
    memcpy(&p[8], "\x02\x10\0\0", 4);
    memcpy(&p[12], "mntrRGB XYZ ", 12);
    memcpy(&p[36], "acspMSFT", 8);
    // The D50 illuminant as 16.16 numbers: 0xF6D6 / 65536 is 0.9642, Y is 1.0 and 0xD32D / 65536
    // is 0.8249.
    PutBe32(&p, 68, 0xF6D6);
    PutBe32(&p, 72, 0x10000);
    PutBe32(&p, 76, 0xD32D);

    const size_t desc = p.size();
    Append(&p, "desc\0\0\0\0", 8);
    // The count includes the terminating zero, which the next append also copies.
    AppendBe32(&p, static_cast<uint32_t>(description.size()) + 1);
    Append(&p, description.c_str(), description.size() + 1);
    // A version 2 description goes on after its ASCII text with a Unicode language code and count,
    // a script code and count, and a fixed 67-byte Macintosh field, all left empty here.
    p.resize(p.size() + 4 + 4 + 2 + 1 + 67, 0);
    // The size is taken before the alignment bytes are added, since tag data starts on a multiple
    // of four but the padding is not part of the tag.
    const size_t descSize = p.size() - desc;
    while (p.size() % 4)
        p.push_back(0);
    const size_t wtpt = p.size();
    Append(&p, "XYZ \0\0\0\0", 8);
    AppendBe32(&p, 0xF6D6);
    AppendBe32(&p, 0x10000);
    AppendBe32(&p, 0xD32D);
    // The last tag takes up the remaining bytes. The fixed parts and the description must already
    // fit in size, which the expectation below checks before the fill.
    const size_t pad = p.size();
    Append(&p, "data\0\0\0\0\0\0\0\0", 12);
    EXPECT_LE(p.size(), size);
    for (uint32_t i = 0; p.size() < size; ++i)
        p.push_back(static_cast<uint8_t>(i * 7 + 3));

    // The white point takes 20 bytes, 8 of type header and three 4-byte numbers; the padding tag
    // runs to the very end of the profile.
    const struct {
        const char* sig;
        size_t offset, size;
    } tags[3] = {{"desc", desc, descSize}, {"wtpt", wtpt, 20}, {"zpad", pad, size - pad}};
    for (int i = 0; i < 3; ++i) {
        memcpy(&p[table + 12 * i], tags[i].sig, 4);
        PutBe32(&p, table + 12 * i + 4, static_cast<uint32_t>(tags[i].offset));
        PutBe32(&p, table + 12 * i + 8, static_cast<uint32_t>(tags[i].size));
    }
    // The header's first field must equal the real length, because readers compare the two.
    PutBe32(&p, 0, static_cast<uint32_t>(size));
    return p;
}

// A little-endian TIFF structure of exactly 100 bytes: one directory with the
// orientation and an artist text that fills the rest.
Bytes MakeExif100(uint16_t orientation)
{
    // "II" selects little-endian order, 42 is the TIFF mark, the directory starts at offset 8 and
    // holds two entries.
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    // Tag 0x0112 is one 16-bit value and so sits inside the entry itself. Only the low byte is
    // stored, enough for the orientations 1 to 8.
    const uint8_t orient[12] = {0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(orientation), 0, 0, 0};
    t.insert(t.end(), orient, orient + 12);
    // Tag 0x013B is 62 bytes of text, too long for the entry, so it holds the offset 38 instead:
    // 10 bytes of header and count, 24 of entries and 4 for the next-directory offset. 38 + 62
    // gives the 100 bytes.
    const uint8_t artist[12] = {0x3B, 0x01, 2, 0, 62, 0, 0, 0, 38, 0, 0, 0};
    t.insert(t.end(), artist, artist + 12);
    t.resize(t.size() + 4, 0);  // no further directory
    EXPECT_EQ(t.size(), 38u);
    Append(&t, "Corvane Tester", 14);
    // The zeros also end the 14-character artist text inside its 62 declared bytes.
    t.resize(100, 0);
    return t;
}

// IPTC data sets: the record version and a caption.
Bytes MakeIptc(const std::string& caption)
{
    // Each data set is the mark 0x1C, a record number, a data set number, a two-byte big-endian
    // length and the value. Set 2:0 holds the version 4 and 2:120 the caption. Captions must stay
    // under 32,768 bytes, as a set high bit in the length announces the extended form.
    Bytes iptc = {0x1C,
                  2,
                  0,
                  0,
                  2,
                  0,
                  4,
                  0x1C,
                  2,
                  120,
                  static_cast<uint8_t>(caption.size() >> 8),
                  static_cast<uint8_t>(caption.size())};
    Append(&iptc, caption.data(), caption.size());
    return iptc;
}

// A failed read comes back as an empty vector, so the size checks in the tests catch it.
Bytes Payload(const OvkZJpegAppSegments& set, int n, int index = 0)
{
    OvkZTypedBuffer<uint8_t> out;
    if (set.GetSegmentPart(n, index, &out) != kOvkOk)
        return Bytes();
    return Bytes(out.GetData(), out.GetData() + out.GetCount());
}

// The bytes are copied out because the stream and its memory end with this function.
Bytes Written(const OvkZJpegAppSegments& set)
{
    OvkZStorageMemoryWrite stream;
    EXPECT_EQ(set.WriteSegments(&stream), kOvkOk);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetLength());
}

// The segments of a JPEG from SOI up to SOS: marker and payload.
struct Segment {
    int marker;
    Bytes payload;
};
// Stops at SOS, at a byte that is not 0xFF, or at a segment that runs past the end, and returns
// the whole segments found so far. Callers therefore compare counts and sizes to notice damage.
std::vector<Segment> ParseSegments(const Bytes& b, size_t at)
{
    std::vector<Segment> out;
    while (at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xDA) {
        // The length counts its own two bytes but not the marker: a 15-byte payload has length 17,
        // and the next segment begins 19 bytes on.
        const size_t length = static_cast<size_t>(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > b.size())
            break;
        out.push_back({b[at + 1], Bytes(b.begin() + at + 4, b.begin() + at + 2 + length)});
        at += 2 + length;
    }
    return out;
}

// A tiny JPEG made by ImageMagick with the set's segments after its SOI and
// JFIF segment.
bool WriteJpegWith(const OvkZJpegAppSegments& set, const TempFolder& tmp, const std::string& name)
{
    const std::string plain = tmp.File("plain.jpg");
    if (RunHostCommand("convert -size 8x8 xc:red '" + UnixPath(plain) + "'") != 0)
        return false;
    Bytes jpeg;
    if (!ReadWholeFile(plain, &jpeg) || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    // JFIF requires its APP0 segment directly after SOI, so the new segments go behind it. With
    // the usual length of 16 the insertion point is 2 + 2 + 16 = 20.
    size_t at = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        at += 2 + (static_cast<size_t>(jpeg[4]) << 8 | jpeg[5]);
    const Bytes segments = Written(set);
    jpeg.insert(jpeg.begin() + at, segments.begin(), segments.end());
    return WriteWholeFile(tmp.File(name), jpeg);
}

}  // namespace ovkz_jpeg_app_segments_test
}  // namespace

TEST(OvkZJpegAppSegments, IndexesAndEmptyEntries)
{
    using namespace ovkz_jpeg_app_segments_test;
    OvkZJpegAppSegments set;
    OvkZTypedBuffer<uint8_t> out;
    // Three results are kept apart: -1 for an index outside 0 to 15 or a null output, 1 for a
    // valid entry that is empty, and kOvkOk for one that was copied.
    for (int n : {-1, 16, 100})
        EXPECT_EQ(set.GetSegment(n, &out), -1) << n;
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(set.GetSegment(n, &out), 1) << n;
        EXPECT_EQ(set.GetSegmentCount(n), 0) << n;
    }
    EXPECT_EQ(set.GetSegment(0, nullptr), -1);
    EXPECT_EQ(set.SetSegmentData(16, "x", 1), -1);
    EXPECT_EQ(set.GetEntry(16), nullptr);
    // An empty set writes successfully and adds no bytes.
    EXPECT_TRUE(Written(set).empty());
}

TEST(OvkZJpegAppSegments, ExifPayloadAndEmptying)
{
    using namespace ovkz_jpeg_app_segments_test;
    OvkZJpegAppSegments set;
    const Bytes exif = MakeExif100(6);
    ASSERT_EQ(set.SetExifData(exif.data(), static_cast<int>(exif.size())), kOvkOk);
    const Bytes p = Payload(set, 1);
    // The six-byte "Exif" identifier with its two zeros comes before the 100 bytes of TIFF data.
    ASSERT_EQ(p.size(), 106u);
    EXPECT_EQ(0, memcmp(p.data(), "Exif\0\0", 6));
    EXPECT_TRUE(std::equal(exif.begin(), exif.end(), p.begin() + 6));

    // A non-owning output keeps its flag; the copy is still made.
    OvkZTypedBuffer<uint8_t> borrowed(0, 0);
    ASSERT_EQ(set.GetSegment(1, &borrowed), kOvkOk);
    EXPECT_EQ(borrowed.IsOwned(), 0);
    EXPECT_EQ(borrowed.GetCount(), 106);
    EXPECT_EQ(borrowed.Release(), 0);
    // Asking for the entry itself copies nothing.
    auto* self = const_cast<OvkZTypedBuffer<uint8_t>*>(set.GetEntry(1));
    const uint8_t* data = self->GetData();
    EXPECT_EQ(set.GetSegment(1, self), kOvkOk);
    EXPECT_EQ(self->GetData(), data);

    // A zero length or a null pointer is a request to empty the entry and succeeds, even when the
    // other argument looks usable.
    EXPECT_EQ(set.SetExifData(exif.data(), 0), kOvkOk);
    EXPECT_EQ(set.GetSegment(1, &borrowed), 1);
    EXPECT_EQ(set.SetExifData(exif.data(), static_cast<int>(exif.size())), kOvkOk);
    EXPECT_EQ(set.SetExifData(nullptr, 100), kOvkOk);
    EXPECT_EQ(set.GetSegmentCount(1), 0);
}

TEST(OvkZJpegAppSegments, IccPayloadOfOneChunk)
{
    using namespace ovkz_jpeg_app_segments_test;
    OvkZJpegAppSegments set;
    const Bytes profile = MakeIccProfile(3144, "one chunk");
    OvkZTypedBuffer<uint8_t> in(static_cast<int>(profile.size()), 1);
    memcpy(in.GetData(), profile.data(), profile.size());
    ASSERT_EQ(set.SetIccProfileData(&in), kOvkOk);
    const Bytes p = Payload(set, 2);
    // 3,144 profile bytes plus 14 of segment header: the 12-byte identifier with its zero, the
    // chunk number and the chunk count.
    ASSERT_EQ(p.size(), 3158u);
    EXPECT_EQ(0, memcmp(p.data(), "ICC_PROFILE\0", 12));
    EXPECT_EQ(p[12], 1);
    EXPECT_EQ(p[13], 1);
    EXPECT_EQ(set.GetSegmentCount(2), 1);
    OvkZTypedBuffer<uint8_t> back;
    // Reading the profile back strips the 14 header bytes again.
    ASSERT_EQ(set.GetIccProfileData(&back), kOvkOk);
    EXPECT_EQ(Bytes(back.GetData(), back.GetData() + back.GetCount()), profile);

    // A null profile removes the old one, after which both getters report an empty entry.
    EXPECT_EQ(set.SetIccProfileData(nullptr), kOvkOk);
    EXPECT_EQ(set.GetSegment(2, &back), 1);
    EXPECT_EQ(set.GetIccProfileData(&back), 1);
}

// No payload may outgrow one segment: the limits of each setter, and how an
// ICC profile spreads over segments at the chunk edges.
TEST(OvkZJpegAppSegments, SegmentLimitsAndIccChunks)
{
    using namespace ovkz_jpeg_app_segments_test;
    struct Case {
        int n;  // 1 Exif, 2 ICC, else raw payload of that entry
        int length;
        OvkZResult result;
        int segments;
        int lastPayload;
    };
    // The chunk limit is 65,519 bytes: a segment's 16-bit length allows 65,535, less its own two
    // bytes and the 14-byte ICC header.
    const int chunk = kOvkJpegIccChunkMaxData;
    // The rows sit on both sides of each limit. Exif loses six bytes to its identifier, so 65,527
    // is the largest; raw entries may use all 65,533. An ICC profile stops at 255 chunks because
    // number and count are one byte each, and chunk + 1 leaves one byte plus 14 for the second
    // segment.
    const Case cases[] = {
        {1, 65527, kOvkOk, 1, 65533},
        {1, 65528, kOvkErrBadArgument, 0, 0},
        {13, 65533, kOvkOk, 1, 65533},
        {13, 65534, kOvkErrBadArgument, 0, 0},
        {0, 1, kOvkOk, 1, 1},
        {2, 1, kOvkOk, 1, 15},
        {2, chunk, kOvkOk, 1, 65533},
        {2, chunk + 1, kOvkOk, 2, 15},
        {2, 3 * chunk - 7, kOvkOk, 3, 65526},
        {2, 255 * chunk, kOvkOk, 255, 65533},
        {2, 255 * chunk + 1, kOvkErrBadArgument, 0, 0},
    };
    for (const Case& c : cases) {
        // The i / 251 term breaks the 256-byte cycle of i * 13, so that misplaced data is not
        // hidden by a repeating pattern.
        Bytes data(static_cast<size_t>(c.length));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 13 + i / 251);
        OvkZJpegAppSegments set;
        ASSERT_EQ(set.SetSegmentData(c.n, "old", 3), kOvkOk);  // a refusal leaves no stale payload
        OvkZResult r;
        if (c.n == 1) {
            r = set.SetExifData(data.data(), c.length);
        } else if (c.n == 2) {
            OvkZTypedBuffer<uint8_t> profile(c.length, 1);
            memcpy(profile.GetData(), data.data(), data.size());
            r = set.SetIccProfileData(&profile);
        } else {
            r = set.SetSegmentData(c.n, data.data(), c.length);
        }
        const std::string what = "entry " + std::to_string(c.n) + " length " + std::to_string(c.length);
        EXPECT_EQ(r, c.result) << what;
        // For a refused payload the count must be zero, so "old" has been dropped and not kept.
        ASSERT_EQ(set.GetSegmentCount(c.n), c.segments) << what;
        if (c.segments == 0)
            continue;
        // The earlier chunks are full, so the last index shows the remainder: 3 * chunk - 7 leaves
        // chunk - 7 bytes, and with the header 65,526.
        EXPECT_EQ(static_cast<int>(Payload(set, c.n, c.segments - 1).size()), c.lastPayload) << what;
        EXPECT_EQ(set.GetSegmentPart(c.n, c.segments, nullptr), -1);
        if (c.n == 2) {
            for (int i = 0; i < c.segments; ++i) {
                const Bytes p = Payload(set, 2, i);
                ASSERT_LE(p.size(), 65533u);
                // Chunk numbers start at 1, while the index of GetSegmentPart starts at 0.
                EXPECT_EQ(p[12], i + 1) << what;
                EXPECT_EQ(p[13], c.segments) << what;
            }
            OvkZTypedBuffer<uint8_t> back;
            ASSERT_EQ(set.GetIccProfileData(&back), kOvkOk);
            EXPECT_TRUE(back.GetCount() == c.length && memcmp(back.GetData(), data.data(), data.size()) == 0) << what;
        }
        // Every length field written fits and counts itself.
        const Bytes w = Written(set);
        // Parsing starts at offset 0 because WriteSegments puts out the segments alone, without
        // SOI.
        const std::vector<Segment> parsed = ParseSegments(w, 0);
        ASSERT_EQ(static_cast<int>(parsed.size()), c.segments) << what;
        size_t total = 0;
        for (const Segment& s : parsed) {
            EXPECT_EQ(s.marker, 0xE0 + c.n);
            // Four bytes for marker and length come on top of each payload. A total equal to the
            // output size shows that no byte lies between or after the segments.
            total += 4 + s.payload.size();
        }
        EXPECT_EQ(total, w.size());
    }
}

TEST(OvkZJpegAppSegments, ShortWriteIsAnError)
{
    OvkZJpegAppSegments set;
    ASSERT_EQ(set.SetSegmentData(3, "payload", 7), kOvkOk);
    // The segment needs 2 + 2 + 7 = 11 bytes, so it cannot fit in six.
    unsigned char small[6];
    OvkZStorageMemory full(small, sizeof small);
    EXPECT_NE(set.WriteSegments(&full), kOvkOk);
    EXPECT_EQ(set.WriteSegments(nullptr), kOvkErrNoStream);
}

// The ICC and Photoshop segments taken from an Exif object.
TEST(OvkZJpegAppSegments, SegmentsFromAnExifObject)
{
    using namespace ovkz_jpeg_app_segments_test;
    OvkZJpegAppSegments set;
    ASSERT_EQ(set.SetSegmentData(2, "old", 3), kOvkOk);
    ASSERT_EQ(set.SetSegmentData(13, "old", 3), kOvkOk);
    OvkZTiffExif empty;
    // An Exif object without a profile or IPTC data clears the old entries, so data from an
    // earlier picture does not stay in the set.
    EXPECT_EQ(set.SetIccProfile(&empty), kOvkOk);
    EXPECT_EQ(set.SetPhotoshopResources(&empty), kOvkOk);
    EXPECT_EQ(set.GetSegmentCount(2), 0);
    EXPECT_EQ(set.GetSegmentCount(13), 0);
    EXPECT_EQ(set.SetIccProfile(nullptr), kOvkOk);
    EXPECT_EQ(set.SetPhotoshopResources(nullptr), kOvkOk);

    OvkZTiffExif exif;
    const Bytes profile = MakeIccProfile(3144, "from the object");
    ASSERT_EQ(exif.SetIccProfileBytes(profile.data(), static_cast<int>(profile.size())), kOvkOk);
    OvkZIptcRecord iptc;
    const Bytes sets = MakeIptc("object caption");
    ASSERT_EQ(iptc.Parse(sets.data(), static_cast<int>(sets.size())), kOvkOk);
    ASSERT_EQ(exif.SetIptc(&iptc), kOvkOk);
    ASSERT_EQ(set.SetIccProfile(&exif), kOvkOk);
    ASSERT_EQ(set.SetPhotoshopResources(&exif), kOvkOk);
    EXPECT_EQ(Payload(set, 2).size(), 3158u);
    const Bytes ps = Payload(set, 13);
    // Beyond the 14-byte signature and the IPTC bytes there must be room for the resource header.
    ASSERT_GT(ps.size(), 14u + sets.size());
    // The first 20 bytes are the signature with its zero (14), "8BIM" (4) and the resource number
    // 0x0404 (2), which marks IPTC data.
    EXPECT_EQ(0, memcmp(ps.data(),
                        "Photoshop 3.0\0"
                        "8BIM\x04\x04",
                        20));
    // The data sets are searched for rather than read at a fixed offset, as the resource's name
    // and size fields come before them.
    EXPECT_NE(std::search(ps.begin(), ps.end(), sets.begin(), sets.end()), ps.end());
}

// Exif (106-byte APP1), a 3,144-byte ICC profile and a Photoshop IPTC block
// inserted into a real JPEG: djpeg decodes it and exiftool reads every block.
TEST(OvkZJpegAppSegments, RealJpegJudgedByExiftoolAndDjpeg)
{
    using namespace ovkz_jpeg_app_segments_test;
    TempFolder tmp;
    OvkZJpegAppSegments set;
    const Bytes exif = MakeExif100(6);
    ASSERT_EQ(set.SetExifData(exif.data(), static_cast<int>(exif.size())), kOvkOk);
    OvkZTiffExif source;
    const Bytes profile = MakeIccProfile(3144, "Corvane small");
    ASSERT_EQ(source.SetIccProfileBytes(profile.data(), static_cast<int>(profile.size())), kOvkOk);
    OvkZIptcRecord iptc;
    const Bytes sets = MakeIptc("A caption from Corvane");
    ASSERT_EQ(iptc.Parse(sets.data(), static_cast<int>(sets.size())), kOvkOk);
    ASSERT_EQ(source.SetIptc(&iptc), kOvkOk);
    ASSERT_EQ(set.SetIccProfile(&source), kOvkOk);
    ASSERT_EQ(set.SetPhotoshopResources(&source), kOvkOk);
    // The sizes are settled before the file is made, so a later failure points to the writing or
    // placing of the segments.
    ASSERT_EQ(Payload(set, 1).size(), 106u);
    ASSERT_EQ(Payload(set, 2).size(), 3158u);
    ASSERT_TRUE(WriteJpegWith(set, tmp, "all.jpg"));

    const std::string jpeg = UnixPath(tmp.File("all.jpg"));
    std::string out;
    // The decoded picture is thrown away; both the exit code and the empty output count, so a mere
    // message from djpeg fails the test as well.
    EXPECT_EQ(RunHostCommand("djpeg -outfile /dev/null '" + jpeg + "'", &out), 0) << out;
    EXPECT_EQ(out, "");
    // The -n option prints the orientation as the number 6 instead of words. A warning would add a
    // line of its own, so the exact comparison also proves that exiftool gave none.
    ASSERT_EQ(RunHostCommand("exiftool -n -S -Orientation -Artist -ProfileDescription -Caption-Abstract -Warning '" +
                                 jpeg + "'",
                             &out),
              0);
    EXPECT_EQ(out, "Orientation: 6\nArtist: Corvane Tester\nProfileDescription: Corvane small\n"
                   "Caption-Abstract: A caption from Corvane\n");
    const std::string icc = UnixPath(tmp.File("back.icc"));
    // With -b the profile comes out as raw bytes, which allows a comparison byte for byte.
    ASSERT_EQ(RunHostCommand("exiftool -b -ICC_Profile '" + jpeg + "' > '" + icc + "'"), 0);
    Bytes back;
    ASSERT_TRUE(ReadWholeFile(tmp.File("back.icc"), &back));
    EXPECT_TRUE(back == profile) << back.size();
}

// A profile of 150,000 bytes goes over three APP2 segments that exiftool
// puts together again; the file stays a JPEG that djpeg decodes.
TEST(OvkZJpegAppSegments, SplitIccProfileInARealJpeg)
{
    using namespace ovkz_jpeg_app_segments_test;
    TempFolder tmp;
    OvkZJpegAppSegments set;
    const Bytes profile = MakeIccProfile(150000, "Corvane large");
    OvkZTypedBuffer<uint8_t> in(static_cast<int>(profile.size()), 1);
    memcpy(in.GetData(), profile.data(), profile.size());
    ASSERT_EQ(set.SetIccProfileData(&in), kOvkOk);
    // 150,000 bytes fill two chunks of 65,519 and leave 18,962 for the third.
    ASSERT_EQ(set.GetSegmentCount(2), 3);
    ASSERT_TRUE(WriteJpegWith(set, tmp, "big.jpg"));

    const std::string jpeg = UnixPath(tmp.File("big.jpg"));
    std::string out;
    EXPECT_EQ(RunHostCommand("djpeg -outfile /dev/null '" + jpeg + "'", &out), 0) << out;
    EXPECT_EQ(out, "");
    ASSERT_EQ(RunHostCommand("exiftool -S -ProfileDescription -Warning '" + jpeg + "'", &out), 0);
    EXPECT_EQ(out, "ProfileDescription: Corvane large\n");
    const std::string icc = UnixPath(tmp.File("back.icc"));
    ASSERT_EQ(RunHostCommand("exiftool -b -ICC_Profile '" + jpeg + "' > '" + icc + "'"), 0);
    Bytes back;
    ASSERT_TRUE(ReadWholeFile(tmp.File("back.icc"), &back));
    // Equality here shows that another reader joins the chunks in the right order from their
    // numbers.
    EXPECT_TRUE(back == profile) << back.size();
}
