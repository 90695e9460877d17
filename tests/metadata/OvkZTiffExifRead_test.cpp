// Reading TIFF and JPEG streams built in code: the ordinary layouts, the
// corner cases of the marker walk, the thumbnails, and hostile offsets.
#include "OvkZTiffExif.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "MetadataTestSupport.h"
#include "OvkZIptc.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"

namespace {
namespace ovkz_tiff_exif_read_test {

using metadata_test::JpegWith;
using metadata_test::Prefixed;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// IFD0 (Make, Orientation, ExifIFDPointer, GPSInfo) and an Exif directory
// (ExposureTime), and a GPS directory, in the given byte order.
std::vector<uint8_t> SmallTiff(bool big, uint16_t magic = 42)
{
    // Pointers to directories that are not placed yet are written as 0. Ifd notes in the map where
    // the value field of each tag lies, and the fields are filled in once the offsets are known.
    // The other builders in these tests work in the same way.
    TiffBytes t(big);
    t.Header(8, magic);
    std::map<uint16_t, uint32_t> fields;
    t.Ifd({t.Ascii(271, "Maker"), t.Short(274, {6}), t.Long(34665, {0}), t.Long(34853, {0})}, 0, &fields);
    const uint32_t exif = t.Ifd({t.Rational(33434, {1, 125})});
    const uint32_t gps = t.Ifd({t.Bytes(0, 1, {2, 3, 0, 0}), t.Ascii(1, "N")});
    t.Put32At(fields[34665], exif);
    t.Put32At(fields[34853], gps);
    return t.Bytes();
}

// The identifier is "Exif" and two NULs. Its length is passed explicitly because a C string would
// end at the first NUL.
std::vector<uint8_t> ExifApp1(const std::vector<uint8_t>& tiff)
{
    return Prefixed("Exif\0\0", 6, tiff);
}

// The payload is the 12-byte identifier with its NUL, the chunk number, counted from 1, the number
// of chunks, and then the data. The defaults describe a profile that fits into one segment.
std::vector<uint8_t> IccApp2(const std::vector<uint8_t>& data, uint8_t number = 1, uint8_t count = 1)
{
    std::vector<uint8_t> b = Prefixed("ICC_PROFILE\0", 12, {number, count});
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An APP13 payload holding one IPTC data set 2:120 with the text.
std::vector<uint8_t> PhotoshopApp13(const std::string& caption)
{
    // A data set starts with 0x1C, the record and data set numbers and a two-byte big-endian
    // length. The lengths here use just their low byte, so the caption may have at most 250
    // characters: with the 5 bytes before it, that fills the resource size of 255 below.
    std::vector<uint8_t> iptc = {0x1C, 2, 120, 0, static_cast<uint8_t>(caption.size())};
    iptc.insert(iptc.end(), caption.begin(), caption.end());
    // The 22 bytes are the 14 of the signature with its NUL, "8BIM", the resource number 0x0404
    // for IPTC and an empty name padded to two bytes.
    std::vector<uint8_t> b = Prefixed("Photoshop 3.0\0"
                                      "8BIM\x04\x04\0\0",
                                      22, {});
    // The resource size is a four-byte big-endian number.
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(iptc.size()));
    b.insert(b.end(), iptc.begin(), iptc.end());
    // Resource data is padded to an even length, but the padding is not counted in the size
    // written above.
    if (iptc.size() & 1)
        b.push_back(0);
    return b;
}

// Returns the text of data set 2:120, or an empty string when there are no records or no such data
// set. GetIptc hands over a copy that the caller must delete, and the element points into that
// copy, so the text is copied out before the records go.
std::string Caption(const OvkZTiffExif& exif)
{
    std::unique_ptr<OvkZIptcRecord> records(exif.GetIptc());
    const OvkZIptcElem* e = records ? records->FindIptcElem(2, 120) : nullptr;
    return e ? std::string(reinterpret_cast<const char*>(e->GetData())) : std::string();
}

// The plain case, used as a baseline: a bare TIFF has its header at position 0, byte order 0 means
// little-endian, and the three directory families hold one directory each.
TEST(OvkZTiffExifRead, LittleEndianTiff)
{
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, SmallTiff(false)), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 1);
    EXPECT_EQ(exif.GetExifIfdCount(), 1);
    EXPECT_EQ(exif.GetGpsIfdCount(), 1);
    EXPECT_EQ(exif.GetByteOrder(), 0);
    EXPECT_EQ(exif.IsTiffStream(), 1);
    EXPECT_EQ(exif.GetTiffHeaderPosition(), 0u);
    double exposure = 0;
    ASSERT_EQ(exif.GetExifTagReal(&exposure, 0, 33434), kOvkOk);
    EXPECT_DOUBLE_EQ(exposure, 1.0 / 125);
    int orientation = 0;
    ASSERT_EQ(exif.GetTagInteger(&orientation, 0, 274), kOvkOk);
    EXPECT_EQ(orientation, 6);
    // There is no directory 1 in this file, so asking for the tag there must fail.
    EXPECT_EQ(exif.GetTagInteger(&orientation, 1, 274), -1);
    EXPECT_EQ(exif.GetGpsTagCount(0), 2);
    // The file has no BitsPerSample, and the maximum then falls back to that of 8-bit samples.
    EXPECT_EQ(exif.GetColorTransform()->GetMaxValue(), 255.0);
}

TEST(OvkZTiffExifRead, TheSameBytesBehindAnApp1Segment)
{
    const std::vector<uint8_t> app1 = ExifApp1(SmallTiff(true));
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, JpegWith({{0xE1, app1}})), kOvkOk);
    EXPECT_EQ(exif.IsTiffStream(), 0);
    EXPECT_EQ(exif.GetSoiPosition(), 0);
    EXPECT_EQ(exif.GetApp1Position(), 2);
    // The length reported covers the whole segment: the payload, the two marker bytes and the two
    // length bytes.
    EXPECT_EQ(exif.GetApp1Length(), static_cast<int>(app1.size()) + 2 + 2);
    // That is 2 bytes of SOI, 4 of marker and length and 6 of Exif identifier. Offsets inside the
    // TIFF block count from here, not from the start of the stream.
    EXPECT_EQ(exif.GetTiffHeaderPosition(), 12u);
    EXPECT_EQ(exif.GetByteOrder(), 1);
    EXPECT_EQ(exif.GetExifIfdCount(), 1);

    // A JPEG that does not start the stream: every position is the stream's.
    std::vector<uint8_t> shifted(5, 0xAA);
    const std::vector<uint8_t> jpeg = JpegWith({{0xE1, app1}});
    shifted.insert(shifted.end(), jpeg.begin(), jpeg.end());
    OvkZStorageMemBrowse stream(shifted.data(), static_cast<int>(shifted.size()));
    // Reading starts at the current position of the stream, so the caller has to seek to the SOI
    // first. The header then lies at 5 + 12 = 17.
    ASSERT_EQ(stream.SeekTo(5, kOvkSeekStart), kOvkOk);
    OvkZTiffExif moved;
    ASSERT_EQ(moved.Read(&stream), kOvkOk);
    EXPECT_EQ(moved.GetSoiPosition(), 5);
    EXPECT_EQ(moved.GetTiffHeaderPosition(), 17u);
    EXPECT_EQ(moved.GetExifIfdCount(), 1);
}

TEST(OvkZTiffExifRead, ExifInTheSecondApp1)
{
    // An XMP packet also travels in APP1: 29 bytes of identifier with its NUL and 4 of text make
    // 33. It must not be taken for Exif, neither before nor after the real block.
    const std::vector<uint8_t> xmp = Prefixed("http://ns.adobe.com/xap/1.0/\0<x/>", 33, {});
    const std::vector<uint8_t> app1 = ExifApp1(SmallTiff(false));
    const std::vector<uint8_t> jpeg = JpegWith({{0xE1, xmp}, {0xE1, app1}, {0xE1, xmp}});
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, jpeg), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 1);
    // With 33 bytes of XMP this is 2 + 4 + 33 + 4 + 6 = 49. The TIFF header stays with the segment
    // that held Exif, while the APP1 position and length below move on to the last APP1 met.
    EXPECT_EQ(exif.GetTiffHeaderPosition(), 2u + 4 + xmp.size() + 4 + 6);
    // The last APP1 before the scan.
    EXPECT_EQ(exif.GetApp1Position(), static_cast<int>(2 + 4 + xmp.size() + 4 + app1.size()));
    EXPECT_EQ(exif.GetApp1Length(), static_cast<int>(xmp.size()) + 4);
}

// Reading into an object that already holds directories does not clear them when the new JPEG has
// no Exif. What describes the stream itself is replaced: it is no longer a TIFF stream and the
// APP1 position goes back to -1. A caller that reuses an object must expect the old directories.
TEST(OvkZTiffExifRead, JpegWithoutExifKeepsTheDirectories)
{
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, SmallTiff(false)), kOvkOk);
    ASSERT_EQ(ReadFromBytes(&exif, JpegWith({{0xE0, {'J', 'F', 'I', 'F', 0}}})), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 1);
    EXPECT_EQ(exif.GetExifIfdCount(), 1);
    EXPECT_EQ(exif.IsTiffStream(), 0);
    EXPECT_EQ(exif.GetApp1Position(), -1);
    EXPECT_EQ(exif.GetColorTransform()->GetMaxValue(), 255.0);
}

// A classic TIFF has 42 here. Another number does not stop the reading; it is stored and the
// directories are read in the usual layout. The byte-order letters, in contrast, are checked.
TEST(OvkZTiffExifRead, MagicNumberIsKeptAsRead)
{
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, SmallTiff(true, 43)), kOvkOk);
    EXPECT_EQ(exif.GetMagic(), 43);
    std::vector<uint8_t> bad = SmallTiff(false);
    bad[0] = 'X';
    EXPECT_EQ(ReadFromBytes(&exif, bad), -1);
}

// Follows the walk from marker to marker with streams written by hand. The expected result is
// success or failure, together with the number of directories found.
TEST(OvkZTiffExifRead, MarkerWalk)
{
    const std::vector<uint8_t> app1 = ExifApp1(SmallTiff(false));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        int ifds;
    };
    // SOI, an APP0 segment of length 4 holding "ab", then EOI. The walk expects a length after EOI
    // as well, so the stream that ends right there fails, and the same stream with two more bytes
    // succeeds.
    std::vector<uint8_t> eoiOnly = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'a', 'b', 0xFF, 0xD9};
    std::vector<uint8_t> eoiThenLength = eoiOnly;
    eoiThenLength.push_back(0);
    eoiThenLength.push_back(0);
    // A segment length counts its own two bytes, so 0 and 1 cannot occur in a valid file. A proper
    // scan marker follows in both streams, which leaves the length as the reason for the failure.
    std::vector<uint8_t> zeroLength = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x02};
    std::vector<uint8_t> oneLength = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xDA, 0x00, 0x02};
    std::vector<uint8_t> fill = {0xFF, 0xD8, 0xFF, 0xFF, 0xE0, 0x00};
    std::vector<uint8_t> noMarker = {0xFF, 0xD8, 0x12, 0xE0, 0x00, 0x02};
    // The payload is one byte shorter than the six-byte identifier. The segment is passed over and
    // the reading succeeds without directories.
    std::vector<uint8_t> shortExif = JpegWith({{0xE1, {'E', 'x', 'i', 'f', 0}}});
    std::vector<uint8_t> past = JpegWith({{0xE1, app1}});
    // Bytes 0-3 are SOI and the marker, so byte 4 is the high half of the length, which becomes at
    // least 0x7F00.
    past[4] = 0x7F;  // the segment claims more than the stream holds
    const Case kCases[] = {
        {"EOI closing the stream", eoiOnly, false, 0},
        {"EOI with its length", eoiThenLength, true, 0},
        {"scan ends the walk", JpegWith({{0xE1, app1}}), true, 1},
        {"length 0", zeroLength, false, 0},
        {"length 1", oneLength, false, 0},
        {"fill byte", fill, false, 0},
        {"no marker", noMarker, false, 0},
        {"Exif identifier in too short a segment", shortExif, true, 0},
        {"segment past the end", past, false, 0},
    };
    for (const Case& c : kCases) {
        OvkZTiffExif exif;
        const OvkZResult result = ReadFromBytes(&exif, c.bytes);
        EXPECT_EQ(result == kOvkOk, c.ok) << c.what << " " << result;
        EXPECT_EQ(exif.GetIfdCount(), c.ifds) << c.what;
    }
}

TEST(OvkZTiffExifRead, IccProfileAndIptcOfJpegSegments)
{
    const std::vector<uint8_t> first = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<uint8_t> second = {9, 9, 9};
    // The second APP2 has another identifier. It must neither replace the profile nor be joined to
    // it.
    const std::vector<uint8_t> jpeg = JpegWith(
        {{0xE2, IccApp2(first)}, {0xED, PhotoshopApp13("caption")}, {0xE2, Prefixed("FPXR\0", 5, second)}});
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, jpeg), kOvkOk);
    // The profile stays the property of exif, and the pointer is fetched again after the next
    // reading instead of being kept.
    const OvkZTypedBuffer<uint8_t>* icc = exif.GetIccProfile();
    ASSERT_NE(icc, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(icc->GetData(), icc->GetData() + icc->GetCount()), first);
    EXPECT_EQ(Caption(exif), "caption");

    // A TIFF without an ICC entry keeps the profile; without IPTC-NAA it
    // clears the records.
    ASSERT_EQ(ReadFromBytes(&exif, SmallTiff(false)), kOvkOk);
    ASSERT_NE(exif.GetIccProfile(), nullptr);
    EXPECT_EQ(exif.GetIccProfile()->GetCount(), 7);
    EXPECT_EQ(exif.GetIptc(), nullptr);
}

TEST(OvkZTiffExifRead, IptcAndIccOfTiffDirectories)
{
    // The data set is 9 bytes long. As LONG it has to be filled up to 12 bytes, or three values,
    // and the reader must not take the padding for another data set.
    const std::vector<uint8_t> iptc = {0x1C, 2, 120, 0, 4, 't', 'e', 'x', 't'};
    std::vector<uint8_t> padded = iptc;
    padded.resize(12, 0);
    struct Case {
        uint16_t type;
        bool records;
        bool isLong;
    };
    // The types are BYTE, LONG, UNDEFINED and SHORT. The first three give records, and just LONG
    // sets the flag that IsIptcLong returns. SHORT is not accepted for IPTC, but the reading goes
    // on and still finds the profile.
    const Case kCases[] = {{1, true, false}, {4, true, true}, {7, true, false}, {3, false, false}};
    for (const Case& c : kCases) {
        for (int big = 0; big < 2; ++big) {
            TiffBytes t(big);
            t.Header(8);
            metadata_test::Entry e = t.Bytes(33723, c.type, c.type == 4 ? padded : iptc);
            // The count is in units of the type: 3 LONGs for 12 bytes, 4 SHORTs for 8 bytes,
            // otherwise the 9 bytes themselves. The SHORT value is cut to 8 bytes to match.
            e.count = c.type == 4 ? 3 : (c.type == 3 ? 4 : static_cast<uint32_t>(iptc.size()));
            if (c.type == 3)
                e.value.resize(8);
            t.Ifd({e, t.Bytes(34675, 7, {'p', 'r', 'o', 'f', 'i', 'l', 'e'})});
            OvkZTiffExif exif;
            ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk) << c.type;
            EXPECT_EQ(Caption(exif), c.records ? "text" : "") << c.type;
            EXPECT_EQ(exif.IsIptcLong(), c.isLong) << c.type;
            ASSERT_NE(exif.GetIccProfile(), nullptr);
            EXPECT_EQ(exif.GetIccProfile()->GetCount(), 7);
        }
    }
}

TEST(OvkZTiffExifRead, MaximumSampleValue)
{
    struct Case {
        // The entries come from a function because they have to be built by the TiffBytes that
        // will write them; lambdas without captures convert to this pointer type.
        std::vector<metadata_test::Entry> (*entries)(const TiffBytes&);
        double max;
    };
    // The maximum comes from BitsPerSample (258) as 2^n - 1 unless a more specific tag overrides
    // it: 16 bits give 65535 and 32 bits give 4294967295. A depth of 40 is not taken and gives
    // 255.
    const Case kCases[] = {
        {[](const TiffBytes& t) {
             return std::vector<metadata_test::Entry>{t.Short(258, {16, 16, 16})};
         },
         65535.0},
        {[](const TiffBytes& t) { return std::vector<metadata_test::Entry>{t.Short(258, {32})}; }, 4294967295.0},
        {[](const TiffBytes& t) { return std::vector<metadata_test::Entry>{t.Short(258, {40})}; }, 255.0},
        {[](const TiffBytes& t) {
             // MaxSampleValue (281) wins over the bit depth, as with 12-bit data kept in 16-bit
             // samples.
             return std::vector<metadata_test::Entry>{t.Short(258, {16}), t.Short(281, {4095})};
         },
         4095.0},
        {[](const TiffBytes& t) {
             // A MaxSampleValue of 0 is ignored, so the bit depth decides again.
             return std::vector<metadata_test::Entry>{t.Short(258, {16}), t.Short(281, {0})};
         },
         65535.0},
        {[](const TiffBytes& t) {
             // From ReferenceBlackWhite (532) the second value, the white level, is taken.
             return std::vector<metadata_test::Entry>{t.Short(258, {16}), t.Long(532, {0, 1023})};
         },
         1023.0},
        {[](const TiffBytes& t) {
             // With a single value there is no white level to take, and the 8-bit maximum stays.
             return std::vector<metadata_test::Entry>{t.Short(258, {8}), t.Long(532, {0})};
         },
         255.0},
    };
    for (const Case& c : kCases) {
        TiffBytes t(false);
        t.Header(8);
        t.Ifd(c.entries(t));
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk);
        EXPECT_EQ(exif.GetColorTransform()->GetMaxValue(), c.max);
    }
}

// IFD0 and an IFD1 with the given entries; `extra` bytes are appended first.
std::vector<uint8_t> WithIfd1(TiffBytes& t, const std::vector<metadata_test::Entry>& ifd1)
{
    t.Header(8);
    // Receives the position of the next-directory field at the end of IFD0, which is patched as
    // soon as the place of IFD1 is known.
    uint32_t next = 0;
    t.Ifd({t.Short(274, {1})}, 0, nullptr, &next);
    const uint32_t at = t.Ifd(ifd1);
    t.Put32At(next, at);
    return t.Bytes();
}

TEST(OvkZTiffExifRead, JpegThumbnail)
{
    // Header, the thumbnail at 8, then IFD0 and IFD1.
    const std::vector<uint8_t> thumb = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    const uint32_t thumbAt = 8;
    TiffBytes v(false);
    // The first directory comes after the thumbnail, so its offset is not known yet. It is written
    // as 0 and patched at byte 4, where the TIFF header keeps it.
    v.Header(0);
    v.AddBytes(thumb);
    uint32_t next = 0;
    const uint32_t ifd0 = v.Ifd({v.Short(274, {1})}, 0, nullptr, &next);
    v.Put32At(4, ifd0);
    // Compression 6 with the offset (513) and length (514) of a complete JPEG stream is how a JPEG
    // thumbnail is described in IFD1.
    const uint32_t ifd1 = v.Ifd(
        {v.Short(259, {6}), v.Long(513, {thumbAt}), v.Long(514, {static_cast<uint32_t>(thumb.size())})});
    v.Put32At(next, ifd1);

    OvkZTiffExif exif;
    // This has to be set before reading, because the thumbnail is loaded during Read; that is also
    // why a bad thumbnail can make the reading itself fail below.
    ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
    ASSERT_EQ(ReadFromBytes(&exif, v.Bytes()), kOvkOk);
    ASSERT_TRUE(exif.HasJpegThumbnail());
    EXPECT_FALSE(exif.HasRgbThumbnail());
    OvkZTypedBuffer<uint8_t> out;
    ASSERT_EQ(exif.GetThumbnail(&out), kOvkOk);
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetCount()), thumb);
    int w = 0, h = 0;
    // The two kinds exclude each other: the getter for pixels refuses a JPEG thumbnail, just as
    // GetThumbnail refuses pixels in the next test.
    EXPECT_EQ(exif.GetRgbThumbnail(&out, &w, &h), -1);

    // Length 0: nothing loaded, no failure. Beyond the stream: a failure,
    // and nothing allocated for it.
    struct Case {
        uint32_t offset, length;
        OvkZResult result;
        int size;
    };
    // An offset or length with its top bit set is negative as a signed 32-bit number; 0xFFFFFF00
    // and 0xFFFFFFFF count as no thumbnail and do not fail. Large positive values that point past
    // the end do fail.
    const Case kCases[] = {{thumbAt, 0, kOvkOk, 0},
                           {thumbAt, 0x7FFFFFF0u, -1, 0},
                           {0xFFFFFF00u, 7, kOvkOk, 0},
                           {0x00FFFF00u, 7, -1, 0},
                           {thumbAt, 0xFFFFFFFFu, kOvkOk, 0}};
    for (const Case& c : kCases) {
        TiffBytes w1(true);
        std::vector<uint8_t> file = WithIfd1(w1,
                                             {w1.Short(259, {6}), w1.Long(513, {c.offset}), w1.Long(514, {c.length})});
        OvkZTiffExif e;
        ASSERT_EQ(e.SetReadThumbnail(1), kOvkOk);
        EXPECT_EQ(ReadFromBytes(&e, file), c.result) << c.offset << " " << c.length;
        EXPECT_EQ(e.GetThumbnailSize(), c.size);
        // The directories are complete even when the thumbnail failed, since they are read before
        // it.
        EXPECT_EQ(e.GetIfdCount(), 2);
    }
}

TEST(OvkZTiffExifRead, UncompressedThumbnail)
{
    for (int big = 0; big < 2; ++big) {
        const int w = 160, h = 120;
        TiffBytes t(big);
        t.Header(8);
        uint32_t next = 0;
        t.Ifd({t.Short(274, {1})}, 0, nullptr, &next);
        std::vector<uint32_t> strips;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
        // A row is 160 * 3 = 480 bytes, so i / 480 adds the row number to the pattern and rows put
        // in the wrong order are noticed.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 13 + i / 480);
        // Strips stored backwards, so that each row's offset really counts.
        std::vector<uint32_t> at(h);
        for (int row = h - 1; row >= 0; --row) {
            at[row] = t.Size();
            t.AddBytes(std::vector<uint8_t>(pixels.begin() + row * w * 3, pixels.begin() + (row + 1) * w * 3));
        }
        strips.assign(at.begin(), at.end());
        // RowsPerStrip (278) is 1, so the 120 rows need 120 strip offsets. The three samples of 8
        // bits and compression 1 describe plain RGB.
        const uint32_t ifd1 = t.Ifd({t.Short(256, {w}), t.Short(257, {h}), t.Short(258, {8, 8, 8}), t.Short(259, {1}),
                                     t.Long(273, strips), t.Short(277, {3}), t.Short(278, {1})});
        t.Put32At(next, ifd1);
        OvkZTiffExif exif;
        ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
        ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk);
        // 160 * 120 * 3 = 57600 bytes.
        EXPECT_EQ(exif.GetThumbnailSize(), 57600);
        EXPECT_TRUE(exif.HasRgbThumbnail());
        OvkZTypedBuffer<uint8_t> out;
        int ow = 0, oh = 0;
        ASSERT_EQ(exif.GetRgbThumbnail(&out, &ow, &oh), kOvkOk);
        EXPECT_EQ(ow, w);
        EXPECT_EQ(oh, h);
        EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetCount()), pixels);
        EXPECT_EQ(exif.GetThumbnail(&out), -1);
    }

    // Refused: fewer strip offsets than rows need, more pixels than the
    // stream, a strip outside the stream (a failure).
    struct Case {
        const char* what;
        std::vector<metadata_test::Entry> (*entries)(const TiffBytes&);
        OvkZResult result;
    };
    // A description that makes no sense by itself is passed over and the reading succeeds without
    // a thumbnail. A believable one whose data lies outside the stream makes the reading fail.
    const Case kCases[] = {
        {"too few strips",
         [](const TiffBytes& t) {
             // Four rows with one row to a strip need four offsets, but two are given.
             return std::vector<metadata_test::Entry>{t.Short(256, {2}), t.Short(257, {4}),   t.Short(258, {8}),
                                                      t.Short(259, {1}), t.Long(273, {8, 8}), t.Short(277, {3}),
                                                      t.Short(278, {1})};
         },
         kOvkOk},
        {"huge picture",
         [](const TiffBytes& t) {
             // 60000 * 60000 * 3 is 10,800,000,000 bytes, more than 32 bits can hold. The size has
             // to be worked out in a wider type and compared with the stream before memory is
             // taken.
             return std::vector<metadata_test::Entry>{t.Long(256, {60000}), t.Long(257, {60000}), t.Short(258, {8}),
                                                      t.Short(259, {1}),    t.Long(273, {8}),     t.Short(277, {3}),
                                                      t.Long(278, {60000})};
         },
         kOvkOk},
        {"strip outside",
         [](const TiffBytes& t) {
             // Unlike the JPEG offset 0xFFFFFF00 above, this strip offset with its top bit set
             // counts as outside the stream, so the result is -1.
             return std::vector<metadata_test::Entry>{t.Short(256, {2}), t.Short(257, {2}),          t.Short(258, {8}),
                                                      t.Short(259, {1}), t.Long(273, {0xFFFFFFF0u}), t.Short(277, {3}),
                                                      t.Short(278, {2})};
         },
         -1},
        {"rows per strip 0",
         [](const TiffBytes& t) {
             // The number of strips is the height divided by this value, so 0 has to be caught
             // before the division.
             return std::vector<metadata_test::Entry>{t.Short(256, {2}), t.Short(257, {2}), t.Short(258, {8}),
                                                      t.Short(259, {1}), t.Long(273, {8}),  t.Short(277, {3}),
                                                      t.Short(278, {0})};
         },
         kOvkOk},
    };
    for (const Case& c : kCases) {
        TiffBytes t(false);
        const std::vector<uint8_t> file = WithIfd1(t, c.entries(t));
        OvkZTiffExif exif;
        ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
        EXPECT_EQ(ReadFromBytes(&exif, file), c.result) << c.what;
        EXPECT_EQ(exif.GetThumbnailSize(), 0) << c.what;
    }
}

TEST(OvkZTiffExifRead, IfdChainLoopsEnd)
{
    // Variant 0 lets the first directory point to itself, variant 1 lets the second point back to
    // the first, and variant 2 lets the second point to itself. The reader stops at an offset it
    // has already visited and keeps what it has: one, two and two directories.
    for (int variant = 0; variant < 3; ++variant) {
        TiffBytes t(false);
        t.Header(8);
        uint32_t next0 = 0, next1 = 0;
        const uint32_t a = t.Ifd({t.Short(274, {1})}, 0, nullptr, &next0);
        const uint32_t b = t.Ifd({t.Short(274, {2})}, 0, nullptr, &next1);
        t.Put32At(next0, variant == 0 ? a : b);
        t.Put32At(next1, variant == 1 ? a : b);
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk) << variant;
        EXPECT_EQ(exif.GetIfdCount(), variant == 0 ? 1 : 2) << variant;
    }
    // A long chain of distinct empty directories stops at a bound.
    TiffBytes t(true);
    t.Header(8);
    // Each empty directory is a count of 0 and the offset of the next one. No offset repeats, so
    // loop detection cannot end this chain; the fixed bound of 1024 does.
    for (int i = 0; i < 3000; ++i) {
        t.Add16(0);
        // The size is taken before the four bytes of this field are added, so size + 4 is where
        // the next directory starts.
        t.Add32(t.Size() + 4);
    }
    t.Add16(0);
    t.Add32(0);
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 1024);
}

TEST(OvkZTiffExifRead, PointersOfEveryFamily)
{
    TiffBytes t(true);
    t.Header(8);
    std::map<uint16_t, uint32_t> f0, fe;
    // The two SubIFDs values need 8 bytes and so lie outside the entry, while the Exif and GPS
    // pointers fit into their value fields.
    t.Ifd({t.Long(330, {0, 0}), t.Long(34665, {0}), t.Short(34853, {0})}, 0, &f0);
    const uint32_t sub1 = t.Ifd({t.Short(256, {1})});
    const uint32_t sub2 = t.Ifd({t.Short(256, {2})});
    // Interoperability pointer with two values: the directory is where the
    // values lie, so the values are the directory.
    const uint32_t exif = t.Ifd({t.Raw(40965, 4, 2, 0)}, 0, &fe);
    // TIFF directories start at even offsets, so the position is rounded up before it is noted.
    t.Align();
    const uint32_t interop = t.Size();
    // The directory is written by hand: one entry, tag 1, type 2 (ASCII), count 4, the text "R98"
    // with its NUL stored in the value field, and no next directory.
    t.Add16(1);  // a directory of one entry, read as the pointer's two values
    t.Add16(1);
    t.Add16(2);
    t.Add32(4);
    t.AddBytes({'R', '9', '8', 0});
    t.Add32(0);
    const uint32_t gps = t.Ifd({t.Ascii(1, "S")});
    t.Put32At(fe[40965], interop);
    // The two SubIFDs values live out of line, where their field points.
    const uint32_t subValues = OvkZByteOrder::GetUInt32(&t.Bytes()[f0[330]], true);
    t.Put32At(subValues, sub1);
    t.Put32At(subValues + 4, sub2);
    t.Put32At(f0[34665], exif);
    // A SHORT sits in the first two bytes of the value field, which matters in a big-endian file;
    // a 32-bit write would put the offset into the other half. The offset must be below 65536.
    t.Put16At(f0[34853], static_cast<uint16_t>(gps));  // a SHORT pointer is taken too
    OvkZTiffExif e;
    ASSERT_EQ(ReadFromBytes(&e, t.Bytes()), kOvkOk);
    EXPECT_EQ(e.GetSubIfdCount(), 2);
    int width = 0;
    // Index 1 is the second sub-directory. Its width of 2 shows that the order of the pointers is
    // kept.
    ASSERT_EQ(e.GetSubIfdTagInteger(&width, 1, 256), kOvkOk);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(e.GetExifIfdCount(), 1);
    ASSERT_EQ(e.GetInteropIfdCount(), 1);
    OvkZTiffExifTag index;
    ASSERT_EQ(e.FindInteropTag(&index, 0, 1, nullptr), kOvkOk);
    OvkZString text;
    ASSERT_EQ(index.GetAscii(&text), kOvkOk);
    EXPECT_STREQ(text, "R98");
    EXPECT_EQ(e.GetGpsIfdCount(), 1);
    EXPECT_EQ(e.GetGpsTagCount(0), 1);
}

TEST(OvkZTiffExifRead, BadPointersFailTheReading)
{
    struct Case {
        const char* what;
        uint16_t tag;
        uint16_t type;
        uint32_t value;
        OvkZResult result;
    };
    // The wrapping case needs 64-bit arithmetic to be caught: 0xFFFFFFFE + 2 for the entry count
    // is 0 in 32 bits and would pass a check against the end. Type 13 is IFD, an offset just like
    // LONG. A SHORT Exif pointer is ignored, although a SHORT GPS pointer is followed in the test
    // above.
    const Case kCases[] = {
        {"Exif pointer past the end", 34665, 4, 0x00FFFFF0u, -1},
        {"Exif pointer of SHORT type", 34665, 3, 8, kOvkOk},  // passed over
        {"GPS pointer past the end", 34853, 4, 0x7FFFFFFFu, -1},
        {"GPS pointer that wraps", 34853, 4, 0xFFFFFFFEu, -1},
        {"sub pointer past the end", 330, 13, 0x10000u, -1},
    };
    for (const Case& c : kCases) {
        TiffBytes t(false);
        t.Header(8);
        t.Ifd({t.Short(274, {3}), TiffBytes::Raw(c.tag, c.type, 1, c.value)});
        OvkZTiffExif exif;
        EXPECT_EQ(ReadFromBytes(&exif, t.Bytes()), c.result) << c.what;
        EXPECT_EQ(exif.GetIfdCount(), 1) << c.what;  // the chain read before stays
    }
    TiffBytes t(false);
    // The header itself points past the end, so no directory has been read when the failure comes.
    t.Header(0x10000);
    OvkZTiffExif exif;
    EXPECT_EQ(ReadFromBytes(&exif, t.Bytes()), -1);
    EXPECT_EQ(exif.GetIfdCount(), 0);
}

TEST(OvkZTiffExifRead, ReadFileOfAMissingFileFails)
{
    OvkZTiffExif exif;
    // Any negative code will do here, because the storage layer may report its own error instead
    // of -1.
    EXPECT_LT(exif.ReadFile("Z:\\tmp\\no such folder\\none.jpg"), 0);
    EXPECT_EQ(exif.Read(nullptr), -1);
}

// ---------------------------------------------------------------------------
// Directory families and their tag blocks

TEST(OvkZTiffExifFamilies, DirectoryOperations)
{
    OvkZTiffExif exif;
    OvkZTiffExifIFD a, b;
    OvkZTiffExifTag tag;
    ASSERT_EQ(tag.SetShort(256, 1), kOvkOk);
    ASSERT_EQ(a.SetTag(tag), kOvkOk);
    ASSERT_EQ(tag.SetShort(257, 2), kOvkOk);
    ASSERT_EQ(b.SetTag(tag), kOvkOk);

    // An insert position may be at most the number of directories, or -1 to append; the list is
    // still empty, so 1 is refused.
    EXPECT_EQ(exif.InsertIfd(a, 1), -1);
    ASSERT_EQ(exif.InsertIfd(a, -1), kOvkOk);
    // Inserting at 0 moves the first directory to index 1, so tag 257 is found first and tag 256
    // second.
    ASSERT_EQ(exif.InsertIfd(b, 0), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 2);
    // The header value starts at -1, so a 0 must have been written. The parameter is optional, as
    // the null pointers below show.
    int header = -1;
    ASSERT_NE(exif.GetIfdPointer(&header, 0), nullptr);
    EXPECT_EQ(header, 0);
    EXPECT_EQ(exif.GetIfdPointer(nullptr, 2), nullptr);
    EXPECT_EQ(exif.GetIfdPointer(nullptr, 0)->GetTagPointer(0)->GetTag(), 257);
    OvkZTiffExifIFD copy;
    ASSERT_EQ(exif.GetIfd(&copy, 1), kOvkOk);
    EXPECT_EQ(copy.GetTagPointer(0)->GetTag(), 256);
    EXPECT_EQ(exif.GetIfd(&copy, 2), -1);
    ASSERT_EQ(exif.SetIfd(a, 0), kOvkOk);
    EXPECT_EQ(exif.GetIfdPointer(nullptr, 0)->GetTagPointer(0)->GetTag(), 256);
    EXPECT_EQ(exif.SetIfd(a, 5), -1);
    EXPECT_EQ(exif.RemoveIfd(2), -1);
    ASSERT_EQ(exif.RemoveIfd(0), kOvkOk);
    EXPECT_EQ(exif.GetIfdCount(), 1);
    exif.RemoveAllIfds();
    EXPECT_EQ(exif.GetIfdCount(), 0);

    // The four other families take the same insert call, and the sum afterwards shows that each
    // directory went into a list of its own.
    for (int family = 0; family < 4; ++family) {
        OvkZResult r = -1;
        switch (family) {
        case 0:
            r = exif.InsertExifIfd(a, -1);
            break;
        case 1:
            r = exif.InsertInteropIfd(a, -1);
            break;
        case 2:
            r = exif.InsertSubIfd(a, -1);
            break;
        case 3:
            r = exif.InsertGpsIfd(a, -1);
            break;
        }
        EXPECT_EQ(r, kOvkOk);
    }
    EXPECT_EQ(exif.GetExifIfdCount() + exif.GetInteropIfdCount() + exif.GetSubIfdCount() + exif.GetGpsIfdCount(), 4);
    EXPECT_NE(exif.GetSubIfdPointer(nullptr, 0), nullptr);
    EXPECT_NE(exif.GetGpsIfdPointer(nullptr, 0), nullptr);
}

TEST(OvkZTiffExifFamilies, TagBlocks)
{
    OvkZTiffExif exif;
    OvkZTiffExifIFD empty;
    ASSERT_EQ(exif.InsertIfd(empty, -1), kOvkOk);
    ASSERT_EQ(exif.InsertExifIfd(empty, -1), kOvkOk);
    // Removing from an empty directory gives 1, which is neither kOvkOk nor the -1 for a missing
    // directory. A caller that tests for errors has to tell the three apart.
    EXPECT_EQ(exif.RemoveTag(0, 274), 1);   // empty directory
    EXPECT_EQ(exif.RemoveTag(1, 274), -1);  // no such directory
    EXPECT_EQ(exif.GetTagCount(1), -1);

    OvkZTiffExifTag tag;
    ASSERT_EQ(tag.SetShort(274, 6), kOvkOk);
    ASSERT_EQ(exif.SetTag(tag, 0), kOvkOk);
    ASSERT_EQ(tag.SetShort(274, 3), kOvkOk);
    ASSERT_EQ(exif.AddTag(tag, 0), kOvkOk);  // present: unchanged
    int value = 0;
    ASSERT_EQ(exif.GetTagInteger(&value, 0, 274), kOvkOk);
    EXPECT_EQ(value, 6);
    ASSERT_EQ(exif.SetTag(tag, 0), kOvkOk);  // replaced
    ASSERT_EQ(exif.GetTagInteger(&value, 0, 274), kOvkOk);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(tag.SetShort(256, 64), kOvkOk);
    ASSERT_EQ(exif.AddTag(tag, 0), kOvkOk);
    EXPECT_EQ(exif.GetTagCount(0), 2);
    OvkZTiffExifTag out;
    ASSERT_EQ(exif.GetTagAt(&out, 0, 0), kOvkOk);
    // Tag 256 was added after 274 but comes first, since a directory keeps its tags in ascending
    // order of number, as TIFF requires. Positions can therefore shift after an insert, and 274 is
    // found at index 1.
    EXPECT_EQ(out.GetTag(), 256);
    EXPECT_EQ(exif.GetTagAt(&out, 0, 2), -1);
    int index = -1;
    ASSERT_EQ(exif.FindTag(nullptr, 0, 274, &index), kOvkOk);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(exif.SetTagAt(tag, 0, 1), kOvkOk);
    EXPECT_EQ(exif.RemoveTagAt(0, 2), -1);
    ASSERT_EQ(exif.RemoveTagAt(0, 0), kOvkOk);
    EXPECT_EQ(exif.GetTagCount(0), 1);

    // An aperture of 28/5 as RATIONAL (type 5) is read back as 5.6.
    const OvkZTiffExifRational fnumber[1] = {{28, 5}};
    ASSERT_EQ(tag.SetValues(33437, 5, fnumber, 1), kOvkOk);
    ASSERT_EQ(exif.AddExifTag(tag, 0), kOvkOk);
    double real = 0;
    ASSERT_EQ(exif.GetExifTagReal(&real, 0, 33437), kOvkOk);
    EXPECT_DOUBLE_EQ(real, 5.6);
    EXPECT_EQ(exif.GetExifTagReal(&real, 0, 1), -1);
    EXPECT_EQ(exif.RemoveExifTag(0, 33437), kOvkOk);
    // The directory stays after its last tag is gone, so the count is 0 and not the -1 of a
    // missing directory.
    EXPECT_EQ(exif.GetExifTagCount(0), 0);
}

TEST(OvkZTiffExifFamilies, IptcAndIccAccessors)
{
    OvkZTiffExif exif;
    EXPECT_EQ(exif.GetIptc(), nullptr);
    OvkZIptcRecord records;
    const uint8_t data[] = {0x1C, 2, 25, 0, 2, 'o', 'k'};
    ASSERT_EQ(records.Parse(data, sizeof data), kOvkOk);
    ASSERT_EQ(exif.SetIptc(&records), kOvkOk);
    // GetIptc creates a new object at each call and the caller deletes it. Changing that copy does
    // not change the container.
    std::unique_ptr<OvkZIptcRecord> copy(exif.GetIptc());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), &records);
    EXPECT_EQ(copy->GetNumContainers(), 1);
    ASSERT_EQ(exif.SetIptc(nullptr), kOvkOk);
    EXPECT_EQ(exif.GetIptc(), nullptr);
    ASSERT_EQ(exif.SetIptcLong(1), kOvkOk);
    EXPECT_TRUE(exif.IsIptcLong());

    EXPECT_EQ(exif.GetIccProfile(), nullptr);
    ASSERT_EQ(exif.SetIccProfileBytes(data, 5), kOvkOk);
    ASSERT_NE(exif.GetIccProfile(), nullptr);
    EXPECT_EQ(exif.GetIccProfile()->GetCount(), 5);
    // Its own bytes, given back.
    ASSERT_EQ(exif.SetIccProfileBytes(exif.GetIccProfile()->GetData() + 1, 3), kOvkOk);
    EXPECT_EQ(memcmp(exif.GetIccProfile()->GetData(), data + 1, 3), 0);
    // The container's own profile is passed back in; setting it must not empty it first.
    ASSERT_EQ(exif.SetIccProfile(exif.GetIccProfile()), kOvkOk);
    EXPECT_EQ(exif.GetIccProfile()->GetCount(), 3);
    // A length of 0 removes the profile, and the getter returns null again instead of an empty
    // buffer.
    ASSERT_EQ(exif.SetIccProfileBytes(data, 0), kOvkOk);
    EXPECT_EQ(exif.GetIccProfile(), nullptr);
    ASSERT_EQ(exif.SetIccProfile(nullptr), kOvkOk);
    EXPECT_EQ(exif.SetTagNameTable(OvkZTiffExifTag::GetStandardTagNames()), kOvkOk);
    EXPECT_EQ(exif.GetTagNameTable(), OvkZTiffExifTag::GetStandardTagNames());
}

}  // namespace ovkz_tiff_exif_read_test
}  // namespace

namespace {
namespace ovkz_tiff_exif_read_test {

TEST(OvkZTiffExifRead, ValuesOfAllDirectoriesShareOneBound)
{
    // 300 sub-directory pointers to one directory whose tag names a 30,000-byte
    // block: each directory alone is fine, together they would be 9 MB.
    TiffBytes t(false);
    t.Header(8);
    std::map<uint16_t, uint32_t> fields;
    // 300 pointers start as 0 and lie outside the entry; all are later set to the same directory.
    t.Ifd({t.Long(330, std::vector<uint32_t>(300, 0))}, 0, &fields);
    const uint32_t block = t.Size();
    // The block is stored once, so the file stays at about 31 kB although its pointers ask for 300
    // * 30,000 bytes.
    t.AddBytes(std::vector<uint8_t>(30000, 0x5A));
    const uint32_t sub = t.Ifd({TiffBytes::Raw(700, 7, 30000, block)});
    const uint32_t values = OvkZByteOrder::GetUInt32(&t.Bytes()[fields[330]], false);
    for (int i = 0; i < 300; ++i)
        t.Put32At(values + 4 * i, sub);
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk);
    // The bound limits the values that are loaded, not the directories: the 300 are present and
    // the reading succeeds.
    ASSERT_EQ(exif.GetSubIfdCount(), 300);
    int64_t loaded = 0;
    for (int d = 0; d < 300; ++d) {
        const OvkZTiffExifIFD* ifd = exif.GetSubIfdPointer(nullptr, d);
        for (int i = 0; i < ifd->GetTagCount(); ++i)
            loaded += ifd->GetTagPointer(i)->GetValueDataSize();
    }
    EXPECT_GT(loaded, 30000);
    // The limit is four times the file size plus 1 MiB, here about 1.17 million bytes, so roughly
    // 39 of the 300 blocks can be loaded. The check before it makes sure that the bound is not
    // reached after a single block.
    EXPECT_LE(loaded, 4 * static_cast<int64_t>(t.Size()) + (1 << 20));
}

// A container class of a given kind code, as the maker-note classes are.
class KindedExif : public OvkZTiffExif {
public:
    explicit KindedExif(int kind) : m_kind(kind) { }
    int GetKind() const override { return m_kind; }

private:
    int m_kind;
};

TEST(OvkZTiffExifFamilies, KindNamesFollowTheKindCode)
{
    OvkZTiffExif plain;
    EXPECT_EQ(plain.GetKind(), 0);
    EXPECT_STREQ(plain.GetKindName(), "Base");
    // Names exist for exact codes, not for ranges: 15 lies between two known kinds and is unknown,
    // as are -1 and 90.
    const struct {
        int kind;
        const char* name;
    } kCases[] = {{0, "Base"},    {10, "WithMakerNote"}, {20, "Talvorn"}, {30, "Pentax"},
                  {40, "Mamiya"}, {50, "Nikon"},         {60, "Minolta"}, {70, "Fuji"},
                  {80, "Canon"},  {15, "UNKNOWN"},       {-1, "UNKNOWN"}, {90, "UNKNOWN"}};
    for (const auto& c : kCases) {
        KindedExif exif(c.kind);
        // The call goes through the base class, so the right name shows that GetKindName asks the
        // virtual GetKind and not a fixed value.
        const OvkZTiffExif& base = exif;
        EXPECT_STREQ(base.GetKindName(), c.name) << c.kind;
    }
}

// ---------------------------------------------------------------------------
// Pointers of type IFD, IPTC-NAA as LONG, and damaged files read tolerantly

TEST(OvkZTiffExifRead, GpsPointerOfTypeIfdIsFollowed)
{
    for (int big = 0; big < 2; ++big) {
        TiffBytes t(big);
        t.Header(8);
        std::map<uint16_t, uint32_t> fields;
        // Type 13 (IFD) has the same four-byte layout as LONG, and both the Exif and the GPS
        // pointer use it here.
        t.Ifd({t.Short(274, {1}), TiffBytes::Raw(34665, 13, 1, 0), TiffBytes::Raw(34853, 13, 1, 0)}, 0, &fields);
        const uint32_t exif = t.Ifd({t.Rational(33434, {1, 60})});
        const uint32_t gps = t.Ifd({t.Bytes(0, 1, {2, 2, 0, 0}), t.Ascii(1, "N")});
        t.Put32At(fields[34665], exif);
        t.Put32At(fields[34853], gps);
        OvkZTiffExif e;
        ASSERT_EQ(ReadFromBytes(&e, t.Bytes()), kOvkOk) << big;
        EXPECT_EQ(e.GetExifIfdCount(), 1) << big;
        ASSERT_EQ(e.GetGpsIfdCount(), 1) << big;
        EXPECT_EQ(e.GetGpsTagCount(0), 2) << big;
    }
}

// The IPTC-NAA entry of IFD0 in a written block: type, count and value bytes.
struct WrittenIptc {
    // Type 0 and count 0 remain when no entry is found, which no valid entry has, so the
    // comparisons in the test then fail.
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
};

// Looks for the entry in the raw bytes instead of using the container's reader, so that a mistake
// made alike in reading and writing cannot hide. Input that is too short or points outside gives
// an empty result.
WrittenIptc FindWrittenIptc(const std::vector<uint8_t>& b)
{
    WrittenIptc w;
    if (b.size() < 8)
        return w;
    const bool big = b[0] == 'M';
    const uint32_t ifd0 = OvkZByteOrder::GetUInt32(&b[4], big);
    // The sum is made in 64 bits; an offset close to 2^32 would otherwise wrap around and pass the
    // test.
    if (static_cast<uint64_t>(ifd0) + 2 > b.size())
        return w;
    const uint16_t n = OvkZByteOrder::GetUInt16(&b[ifd0], big);
    for (uint16_t i = 0; i < n && ifd0 + 2u + 12u * i + 12u <= b.size(); ++i) {
        const size_t e = ifd0 + 2u + 12u * i;
        if (OvkZByteOrder::GetUInt16(&b[e], big) != 33723)
            continue;
        w.type = OvkZByteOrder::GetUInt16(&b[e + 2], big);
        w.count = OvkZByteOrder::GetUInt32(&b[e + 4], big);
        // A LONG has four bytes; the other types expected for this tag have one.
        const uint64_t size = static_cast<uint64_t>(w.count) * (w.type == 4 ? 4 : 1);
        // Values of up to four bytes lie in the entry itself, 8 bytes after its start. Longer ones
        // lie at the offset stored there.
        const uint64_t at = size <= 4 ? e + 8 : OvkZByteOrder::GetUInt32(&b[e + 8], big);
        if (at + size <= b.size())
            w.bytes.assign(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + size));
    }
    return w;
}

TEST(OvkZTiffExifRead, IptcNaaAsLongKeepsItsBytesThroughReadAndWrite)
{
    // Two data sets, the second with a length whose bytes would change if
    // the stream were swapped as 32-bit numbers; padded to whole LONGs, and
    // with a further LONG of padding as some writers leave.
    const std::vector<uint8_t> tight = {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0, 5, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    std::vector<uint8_t> loose = tight;
    loose.resize(tight.size() + 4, 0);
    // The four rounds combine both paddings with both byte orders: the first two use the tight
    // form, and odd rounds are big-endian.
    for (int c = 0; c < 4; ++c) {
        const std::vector<uint8_t>& iptc = c < 2 ? tight : loose;
        const int big = c % 2;
        TiffBytes t(big);
        t.Header(8);
        metadata_test::Entry entry = t.Bytes(33723, 4, iptc);
        entry.count = static_cast<uint32_t>(iptc.size() / 4);
        t.Ifd({t.Short(256, {1}), t.Short(257, {1}), entry});
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, t.Bytes()), kOvkOk) << big;
        ASSERT_TRUE(exif.IsIptcLong()) << big;
        EXPECT_EQ(Caption(exif), "abcde") << big;
        const OvkZTiffExifIFD* ifd0 = exif.GetIfdPointer(nullptr, 0);
        const OvkZTiffExifTag* read = ifd0 ? ifd0->FindTagPointer(33723) : nullptr;
        ASSERT_NE(read, nullptr) << big;
        ASSERT_EQ(read->GetValueDataSize(), static_cast<int>(iptc.size())) << big;
        // IPTC is a byte stream even when its type says LONG, so the tag has to keep the bytes in
        // file order in both byte orders.
        EXPECT_EQ(memcmp(read->GetValueData(), iptc.data(), iptc.size()), 0) << big;

        OvkZTypedBuffer<uint8_t> out;
        ASSERT_EQ(exif.WriteToMemory(&out), kOvkOk) << big;
        const std::vector<uint8_t> block(out.GetData(), out.GetData() + out.GetCount());
        // The writer keeps the byte order that was read; FindWrittenIptc picks its own order from
        // this letter.
        ASSERT_EQ(block[0], big ? 'M' : 'I');
        const WrittenIptc w = FindWrittenIptc(block);
        EXPECT_EQ(w.type, 4) << big;
        EXPECT_EQ(w.count, iptc.size() / 4) << big;
        EXPECT_TRUE(w.bytes == iptc) << big;

        // And read back again from what was written.
        OvkZTiffExif again;
        // Reading the written block again shows that the LONG flag and the caption survive a full
        // round trip.
        ASSERT_EQ(ReadFromBytes(&again, block), kOvkOk) << big;
        EXPECT_TRUE(again.IsIptcLong()) << big;
        EXPECT_EQ(Caption(again), "abcde") << big;
    }
}

// A TIFF whose secondary directory of the given kind is damaged: IFD0 with
// Make and Exif, GPS and SubIFDs pointers, an Exif directory with an
// interoperability pointer, and IFD1.
enum class Damaged { kNone, kIfd1, kInterop, kGps, kSub, kSubCut };

// Builds a complete, sound file first and then spoils at most one pointer or count, so a failing
// test points to that one place. With kNone the result is a valid file.
std::vector<uint8_t> TiffWithDamaged(bool big, Damaged damaged)
{
    TiffBytes t(big);
    t.Header(8);
    std::map<uint16_t, uint32_t> f0, fe;
    uint32_t next0 = 0;
    t.Ifd({t.Ascii(271, "Maker"), t.Long(330, {0}), t.Long(34665, {0}), t.Long(34853, {0})}, 0, &f0, &next0);
    const uint32_t exif = t.Ifd({t.Rational(33434, {1, 250}), t.Long(40965, {0})}, 0, &fe);
    const uint32_t interop = t.Ifd({t.Ascii(1, "R98")});
    const uint32_t gps = t.Ifd({t.Ascii(1, "N")});
    const uint32_t sub = t.Ifd({t.Short(256, {7})});
    const uint32_t ifd1 = t.Ifd({t.Short(259, {6})});
    // The offset is positive as a signed number and far past the end of this small file.
    const uint32_t bad = 0x00FFFFF0u;
    t.Put32At(f0[34665], exif);
    t.Put32At(f0[34853], damaged == Damaged::kGps ? bad : gps);
    t.Put32At(f0[330], damaged == Damaged::kSub ? bad : sub);
    t.Put32At(fe[40965], damaged == Damaged::kInterop ? bad : interop);
    t.Put32At(next0, damaged == Damaged::kIfd1 ? bad : ifd1);
    if (damaged == Damaged::kSubCut) {
        // The sub-directory claims more entries than the file holds.
        t.Put16At(sub, 0x0400);
    }
    return t.Bytes();
}

TEST(OvkZTiffExifRead, TolerantReadingDropsOneDamagedSecondaryDirectory)
{
    struct Case {
        const char* what;
        Damaged damaged;
        int ifds, interop, gps, sub;
    };
    const Case kCases[] = {
        {"nothing damaged", Damaged::kNone, 2, 1, 1, 1},
        {"IFD1 offset past the end", Damaged::kIfd1, 1, 1, 1, 1},
        {"interoperability offset past the end", Damaged::kInterop, 2, 0, 1, 1},
        {"GPS offset past the end", Damaged::kGps, 2, 1, 0, 1},
        {"sub-directory offset past the end", Damaged::kSub, 2, 1, 1, 0},
        {"sub-directory cut", Damaged::kSubCut, 2, 1, 1, 0},
    };
    for (const Case& c : kCases) {
        for (int big = 0; big < 2; ++big) {
            const std::vector<uint8_t> bytes = TiffWithDamaged(big, c.damaged);
            OvkZTiffExif strict;
            // Strict reading is the default; tolerance has to be switched on before Read.
            EXPECT_FALSE(strict.IsReadTolerant());
            const OvkZResult strictResult = ReadFromBytes(&strict, bytes);
            if (c.damaged == Damaged::kNone)
                EXPECT_EQ(strictResult, kOvkOk);
            else
                EXPECT_NE(strictResult, kOvkOk) << c.what;

            OvkZTiffExif tolerant;
            tolerant.SetReadTolerant(true);
            ASSERT_EQ(ReadFromBytes(&tolerant, bytes), kOvkOk) << c.what << " " << big;
            // Just the family of the damaged directory loses a member. With a bad IFD1 offset the
            // chain ends after IFD0, and the sub-directory that was cut is dropped as a whole
            // instead of being kept in part.
            EXPECT_EQ(tolerant.GetIfdCount(), c.ifds) << c.what;
            EXPECT_EQ(tolerant.GetExifIfdCount(), 1) << c.what;
            EXPECT_EQ(tolerant.GetInteropIfdCount(), c.interop) << c.what;
            EXPECT_EQ(tolerant.GetGpsIfdCount(), c.gps) << c.what;
            EXPECT_EQ(tolerant.GetSubIfdCount(), c.sub) << c.what;
            // Make is in IFD0, so finding it shows that the main directory came through the damage
            // intact.
            OvkZTiffExifTag make;
            EXPECT_EQ(tolerant.FindTag(&make, 0, 271, nullptr), kOvkOk) << c.what;
        }
    }
    // The Exif directory itself is not secondary: a bad pointer to it fails
    // in both modes.
    TiffBytes t(false);
    t.Header(8);
    t.Ifd({t.Short(274, {3}), TiffBytes::Raw(34665, 4, 1, 0x00FFFFF0u)});
    OvkZTiffExif tolerant;
    tolerant.SetReadTolerant(true);
    EXPECT_NE(ReadFromBytes(&tolerant, t.Bytes()), kOvkOk);
}

TEST(OvkZTiffExifRead, TolerantJpegEndingBeforeTheScanKeepsWhatWasRead)
{
    const std::vector<uint8_t> profile = {'p', 'r', 'o', 'f'};
    const std::vector<uint8_t> whole = JpegWith({{0xE1, ExifApp1(SmallTiff(true))},
                                                 {0xE2, IccApp2(profile)},
                                                 {0xED, PhotoshopApp13("cut")},
                                                 {0xDB, std::vector<uint8_t>(65, 1)}},
                                                false);
    // Cut inside the quantisation table, at its length field, and right
    // after the last complete segment.
    const size_t dqt = whole.size() - 69;
    // A cut at dqt + 3 splits the length field, one at dqt + 1 splits the marker itself, and one
    // at dqt leaves whole segments with nothing after them. Strict reading fails in all four cases
    // because it needs to reach the scan.
    for (size_t cut : {whole.size() - 10, dqt + 3, dqt + 1, dqt}) {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        OvkZTiffExif strict;
        EXPECT_NE(ReadFromBytes(&strict, bytes), kOvkOk) << cut;

        OvkZTiffExif tolerant;
        tolerant.SetReadTolerant(true);
        ASSERT_EQ(ReadFromBytes(&tolerant, bytes), kOvkOk) << cut;
        EXPECT_EQ(tolerant.GetIfdCount(), 1) << cut;
        EXPECT_EQ(tolerant.GetGpsIfdCount(), 1) << cut;
        // The Exif block, the profile and the caption come from the three segments before the cut
        // and must be kept unchanged.
        ASSERT_NE(tolerant.GetIccProfile(), nullptr) << cut;
        EXPECT_EQ(tolerant.GetIccProfile()->GetCount(), 4) << cut;
        EXPECT_EQ(Caption(tolerant), "cut") << cut;
    }
    // A malformed marker is no early end: it fails in both modes.
    std::vector<uint8_t> garbage = whole;
    // The table is taken off and four bytes are put where the next marker should be. They do not
    // start with 0xFF, so this is broken data and not a stream that merely stops.
    garbage.resize(whole.size() - 69);
    garbage.push_back(0x12);
    garbage.push_back(0x34);
    garbage.push_back(0x00);
    garbage.push_back(0x04);
    OvkZTiffExif tolerant;
    tolerant.SetReadTolerant(true);
    EXPECT_NE(ReadFromBytes(&tolerant, garbage), kOvkOk);
}

// A memory stream that counts the reads and length queries a reader makes,
// passing for a stream that is not in memory.
class CountingStream : public OvkZStorageMemBrowse {
public:
    CountingStream(const void* data, int length) : OvkZStorageMemBrowse(data, length) { }
    // The reader could treat a memory stream in a special way. Reporting the base kind makes it go
    // through Read and GetLength, where the calls are counted.
    int GetKind() const override { return kOvkStorageBase; }
    OvkZResult Read(void* data, int* count) override
    {
        // Counted before the call is passed on, so a read that fails counts too.
        ++reads;
        return OvkZStorageMemBrowse::Read(data, count);
    }
    int GetLength() const override
    {
        ++lengths;
        return OvkZStorageMemBrowse::GetLength();
    }
    int reads = 0;
    // Mutable because GetLength is const and still has to count.
    mutable int lengths = 0;
};

TEST(OvkZTiffExifRead, StreamIsReadInFewPiecesAndItsLengthAskedOnce)
{
    // An Exif block with many out-of-line values behind an APP0 segment,
    // then 200 kB of other segments before the scan.
    TiffBytes t(false);
    t.Header(8);
    std::vector<metadata_test::Entry> entries;
    // Each text is longer than four bytes, so it lies outside its entry. A reader that fetched the
    // values one by one would need 60 reads or more.
    for (uint16_t k = 0; k < 60; ++k)
        entries.push_back(t.Ascii(static_cast<uint16_t>(0x9000 + k), "value number " + std::to_string(k)));
    std::map<uint16_t, uint32_t> fields;
    t.Ifd({t.Ascii(271, "Maker"), t.Long(34665, {0})}, 0, &fields);
    t.Put32At(fields[34665], t.Ifd(entries));
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> segments = {
        {0xE0, Prefixed("JFIF\0", 5, std::vector<uint8_t>(9, 1))}, {0xE1, ExifApp1(t.Bytes())}};
    // These segments lie after the Exif block and hold nothing the reader wants, so their contents
    // need not be fetched.
    for (int i = 0; i < 4; ++i)
        segments.push_back({0xE5, std::vector<uint8_t>(50000, static_cast<uint8_t>(i))});
    const std::vector<uint8_t> jpeg = JpegWith(segments);

    CountingStream stream(jpeg.data(), static_cast<int>(jpeg.size()));
    OvkZTiffExif exif;
    ASSERT_EQ(exif.Read(&stream), kOvkOk);
    EXPECT_EQ(exif.GetExifTagCount(0), 60);
    // A handful of reads for 60 values and seven markers is possible only with buffering. A change
    // that reads entry by entry fails here even though its results are right.
    EXPECT_LE(stream.reads, 6);
    EXPECT_EQ(stream.lengths, 1);
    // The stream stands where the walk ended, as without the filter.
    OvkZStorageMemBrowse plain(jpeg.data(), static_cast<int>(jpeg.size()));
    OvkZTiffExif same;
    ASSERT_EQ(same.Read(&plain), kOvkOk);
    // Buffering reads ahead, so the stream has to be put back where the walk ended; callers may go
    // on reading from there.
    EXPECT_EQ(stream.Tell(), plain.Tell());
}

}  // namespace ovkz_tiff_exif_read_test
}  // namespace

// A profile split over several APP2 segments comes back whole, its chunks
// joined by their numbers; a set with a missing, repeated or miscounted chunk
// gives no profile, and the rest of the file still reads.
TEST(OvkZTiffExifRead, IccChunksJoinByNumber)
{
    using namespace ovkz_tiff_exif_read_test;
    // The three chunks use different patterns, so joining them in the wrong order gives other
    // bytes. Two chunks make 3024 bytes and three make 3724.
    std::vector<uint8_t> a(1512), b(1512), c(700);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(i * 7);
        b[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<uint8_t>(i * 3 + 2);
    std::vector<uint8_t> whole = a;
    whole.insert(whole.end(), b.begin(), b.end());
    std::vector<uint8_t> three = whole;
    three.insert(three.end(), c.begin(), c.end());
    struct Case {
        const char* what;
        // The segments are listed in stream order, which need not be the order of their chunk
        // numbers.
        std::vector<std::vector<uint8_t>> app2;
        const std::vector<uint8_t>* profile;  // null: none
    };
    // A profile is accepted when the numbers 1 to count each occur once and the segments agree on
    // the count. A partial or doubtful set gives no profile at all, not the part that was found.
    const Case kCases[] = {
        {"two chunks in order", {IccApp2(a, 1, 2), IccApp2(b, 2, 2)}, &whole},
        {"two chunks out of order", {IccApp2(b, 2, 2), IccApp2(a, 1, 2)}, &whole},
        {"three chunks, 3 1 2", {IccApp2(c, 3, 3), IccApp2(a, 1, 3), IccApp2(b, 2, 3)}, &three},
        {"the second chunk missing", {IccApp2(a, 1, 2)}, nullptr},
        {"the first chunk missing", {IccApp2(b, 2, 2)}, nullptr},
        {"a chunk repeated", {IccApp2(a, 1, 2), IccApp2(a, 1, 2), IccApp2(b, 2, 2)}, nullptr},
        {"one chunk twice", {IccApp2(a, 1, 1), IccApp2(b, 1, 1)}, nullptr},
        {"counts that differ", {IccApp2(a, 1, 2), IccApp2(b, 2, 3)}, nullptr},
        {"chunk number 0", {IccApp2(a, 0, 1)}, nullptr},
        {"a number past the count", {IccApp2(a, 1, 1), IccApp2(b, 2, 1)}, nullptr},
    };
    for (const Case& k : kCases) {
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> segments;
        for (const auto& app2 : k.app2)
            segments.push_back({0xE2, app2});
        // This segment follows the profile chunks, so its caption shows that a rejected set does
        // not stop the walk.
        segments.push_back({0xED, PhotoshopApp13("caption")});
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, JpegWith(segments)), kOvkOk) << k.what;
        const OvkZTypedBuffer<uint8_t>* icc = exif.GetIccProfile();
        if (k.profile == nullptr) {
            // Either null or an empty buffer is accepted as having no profile.
            EXPECT_TRUE(icc == nullptr || icc->GetCount() == 0) << k.what;
        } else {
            ASSERT_NE(icc, nullptr) << k.what;
            EXPECT_EQ(std::vector<uint8_t>(icc->GetData(), icc->GetData() + icc->GetCount()), *k.profile) << k.what;
        }
        EXPECT_EQ(Caption(exif), "caption") << k.what;
    }
}

// What our own writer splits comes back whole.
TEST(OvkZTiffExifRead, IccProfilesWrittenInSeveralSegmentsRoundTrip)
{
    using namespace ovkz_tiff_exif_read_test;
    // The lengths cover a small profile, the largest that fits into one chunk, one byte more,
    // which needs a second, and 150001 bytes. A JPEG segment holds at most 65533 bytes, so the
    // last takes three or more.
    for (int length : {3024, kOvkJpegIccChunkMaxData, kOvkJpegIccChunkMaxData + 1, 150001}) {
        OvkZTypedBuffer<uint8_t> profile(length, 1);
        // The first term repeats after 256 bytes; adding i >> 8 shifts the pattern from block to
        // block, so that chunks swapped or dropped show up.
        for (int i = 0; i < length; ++i)
            profile.GetData()[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
        OvkZJpegAppSegments segments;
        ASSERT_EQ(segments.SetIccProfileData(&profile), kOvkOk);
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> app;
        OvkZTypedBuffer<uint8_t> part;
        // The 2 stands for APP2, whose marker byte is 0xE2 below.
        for (int i = 0; i < segments.GetSegmentCount(2); ++i) {
            // The part already contains the identifier and the chunk numbers, so it goes in as the
            // payload without IccApp2. The buffer is reused in the next round, which is why its
            // bytes are copied into the list.
            ASSERT_EQ(segments.GetSegmentPart(2, i, &part), kOvkOk);
            app.push_back({0xE2, std::vector<uint8_t>(part.GetData(), part.GetData() + part.GetCount())});
        }
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, JpegWith(app)), kOvkOk) << length;
        const OvkZTypedBuffer<uint8_t>* icc = exif.GetIccProfile();
        ASSERT_NE(icc, nullptr) << length;
        ASSERT_EQ(icc->GetCount(), length);
        EXPECT_EQ(memcmp(icc->GetData(), profile.GetData(), static_cast<size_t>(length)), 0) << length;
    }
}
