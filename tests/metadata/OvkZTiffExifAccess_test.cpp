// Typed accessors of the container and the Exif orientation functions. The
// orientation table is judged against a model: every orientation as a
// transformation of a small picture with distinct pixels.
#include "OvkZTiffExif.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "MetadataTestSupport.h"

namespace {
namespace ovkz_tiff_exif_access_test {

using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// ---------------------------------------------------------------------------
// Orientation model: a picture as rows of pixel numbers.

typedef std::vector<std::vector<int>> Picture;

// Works on its own copy, so the caller's picture stays as it was; each row is reversed in place
// and the order of the rows is kept.
Picture FlipLeftRight(const Picture& p)
{
    Picture q = p;
    for (auto& row : q)
        std::reverse(row.begin(), row.end());
    return q;
}

Picture FlipTopBottom(const Picture& p)
{
    return Picture(p.rbegin(), p.rend());
}

// Reads p[0] for the width, so the picture needs at least one row and rows of equal length. A 2 x
// 3 picture comes back as 3 x 2.
Picture Transpose(const Picture& p)
{
    Picture q(p[0].size(), std::vector<int>(p.size()));
    for (size_t r = 0; r < p.size(); ++r)
        for (size_t c = 0; c < p[0].size(); ++c)
            q[c][r] = p[r][c];
    return q;
}

// Transposing and then mirroring gives a quarter turn to the right. The sample 0 1 2 / 3 4 5
// transposes to 0 3 / 1 4 / 2 5 and ends as 3 0 / 4 1 / 5 2, with the stored first row down the
// right side.
Picture TurnClockwise(const Picture& p)
{
    return FlipLeftRight(Transpose(p));
}

// What each Exif orientation does to the stored picture to show it upright,
// from where the stored first row and first column end up.
Picture Apply(int orientation, const Picture& p)
{
    switch (orientation) {
    case 1:
        return p;
    case 2:
        return FlipLeftRight(p);  // row 0 top, column 0 right
    case 3:
        return FlipTopBottom(FlipLeftRight(p));  // row 0 bottom, column 0 right
    case 4:
        return FlipTopBottom(p);  // row 0 bottom, column 0 left
    case 5:
        return Transpose(p);  // row 0 left, column 0 top
    case 6:
        return TurnClockwise(p);  // row 0 right, column 0 top
    case 7:
        return FlipTopBottom(FlipLeftRight(Transpose(p)));  // row 0 right, column 0 bottom
    case 8:
        return FlipTopBottom(Transpose(p));  // row 0 left, column 0 bottom
    }
    // A number outside 1..8 gives an empty picture, which equals no transformed sample, so a wrong
    // orientation cannot pass a comparison by accident.
    return {};
}

// Two rows of three distinct numbers, 0 1 2 / 3 4 5. As the sides differ and no pixel repeats, all
// eight orientations give different pictures, and equal pictures therefore mean equal
// orientations.
Picture Sample()
{
    Picture p(2, std::vector<int>(3));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p[r][c] = r * 3 + c;
    return p;
}

TEST(OvkZTiffExifOrientation, ComposeIsApplyingOneThenTheOther)
{
    const Picture p = Sample();
    // All 64 pairs are tried, because composition depends on the order and a table could be right
    // for one order and wrong for the other.
    for (int first = 1; first <= 8; ++first) {
        for (int second = 1; second <= 8; ++second) {
            const int composed = OvkZTiffExif::ComposeOrientation(first, second);
            ASSERT_GE(composed, 1) << first << "," << second;
            EXPECT_EQ(Apply(composed, p), Apply(second, Apply(first, p))) << first << " then " << second;
        }
    }
    // Fixed examples of that order. Mirroring the sample and then turning it gives 5 2 / 4 1 / 3
    // 0, which is orientation 7; turning first and then mirroring gives 0 3 / 1 4 / 2 5, which is
    // orientation 5.
    EXPECT_EQ(OvkZTiffExif::ComposeOrientation(2, 6), 7);
    EXPECT_EQ(OvkZTiffExif::ComposeOrientation(6, 2), 5);
    // One number out of range is enough for -1, on either side; a valid partner does not help.
    const int bad[][2] = {{0, 1}, {1, 9}, {9, 1}, {1, 0}, {-1, 3}, {3, 100}};
    for (const auto& b : bad)
        EXPECT_EQ(OvkZTiffExif::ComposeOrientation(b[0], b[1]), -1) << b[0] << "," << b[1];
}

TEST(OvkZTiffExifOrientation, RotationMatchesTheTransformation)
{
    const Picture p = Sample();
    for (int o = 1; o <= 8; ++o) {
        // Start values the function cannot leave behind unnoticed: 12345 is no multiple of 90, so
        // the check of angle % 90 fails if the angle is not written.
        int angle = 12345;
        uint8_t mirror = 77;
        ASSERT_EQ(OvkZTiffExif::OrientationToRotation(o, &angle, &mirror), kOvkOk);
        // The mirror comes before the turns. With the two swapped, the orientations that combine a
        // mirror with a quarter turn, 5 and 7, would change places.
        Picture q = mirror ? FlipLeftRight(p) : p;
        // Brings a negative angle into 0..359 before counting clockwise quarter turns, since %
        // keeps the sign in C++. For -90 this is (-90 + 360) % 360 / 90 = 3 turns.
        const int turns = ((angle % 360) + 360) % 360 / 90;
        EXPECT_EQ(angle % 90, 0);
        for (int t = 0; t < turns; ++t)
            q = TurnClockwise(q);
        EXPECT_EQ(q, Apply(o, p)) << "orientation " << o;
        // The way back must give the same number for each angle and mirror pair that the forward
        // function hands out; both output pointers may also be null.
        EXPECT_EQ(OvkZTiffExif::RotationToOrientation(angle, mirror), o);
        EXPECT_EQ(OvkZTiffExif::OrientationToRotation(o, nullptr, nullptr), kOvkOk);
    }
    // A refused orientation must leave both outputs at 5. The value 274 is the tag number of
    // Orientation, not an orientation.
    int angle = 5;
    uint8_t mirror = 5;
    for (int o : {0, 9, -1, 274}) {
        EXPECT_EQ(OvkZTiffExif::OrientationToRotation(o, &angle, &mirror), -1);
        EXPECT_EQ(angle, 5);
        EXPECT_EQ(mirror, 5);
    }
    struct Case {
        int angle;
        uint8_t mirror;
        int orientation;
    };
    // -90 and 270 mean the same turn and are both accepted, but angles are not reduced in general:
    // 360 and -180 are refused, as is 45. For 180 with a mirror, the left-right flip followed by a
    // half turn leaves a top-bottom flip, orientation 4.
    const Case cases[] = {{-90, 1, 5},   {270, 0, 8}, {270, 1, 5}, {-90, 0, 8}, {360, 0, -1},
                          {-180, 0, -1}, {45, 0, -1}, {0, 1, 2},   {180, 1, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(OvkZTiffExif::RotationToOrientation(c.angle, c.mirror), c.orientation) << c.angle;
}

TEST(OvkZTiffExifOrientation, ValidAndChecked)
{
    // Runs past both ends of 1..8. The second argument of CheckOrientation picks the answer for an
    // invalid number: 1 gives the upright orientation 1, 0 gives -1. Valid numbers pass through
    // unchanged in both cases.
    for (int v = -2; v <= 10; ++v) {
        const bool valid = v >= 1 && v <= 8;
        EXPECT_EQ(OvkZTiffExif::IsValidOrientation(v), valid ? 1 : 0);
        EXPECT_EQ(OvkZTiffExif::CheckOrientation(v, 1), valid ? v : 1);
        EXPECT_EQ(OvkZTiffExif::CheckOrientation(v, 0), valid ? v : -1);
    }
}

// ---------------------------------------------------------------------------
// Accessors on containers read from TIFF bytes built here.

std::vector<uint8_t> Build(bool big, const std::vector<metadata_test::Entry>& ifd0,
                           const std::vector<metadata_test::Entry>& exif,
                           const std::vector<metadata_test::Entry>& gps = {},
                           const std::vector<metadata_test::Entry>& interop = {})
{
    TiffBytes t(big);
    t.Header(8);
    // Pointer entries are written with 0 first, because the position of the directory they lead to
    // is known only after it has been appended.
    std::vector<metadata_test::Entry> main = ifd0;
    if (!exif.empty())
        main.push_back(t.Long(34665, {0}));
    if (!gps.empty())
        main.push_back(t.Long(34853, {0}));
    // Filled by Ifd with the place of each entry's value field, keyed by tag, so that the zero
    // pointers can be overwritten afterwards.
    std::map<uint16_t, uint32_t> fields;
    t.Ifd(main, 0, &fields);
    if (!exif.empty()) {
        std::vector<metadata_test::Entry> e = exif;
        std::map<uint16_t, uint32_t> exifFields;
        // The Interoperability pointer lives in the Exif directory, so interop entries are written
        // only when exif has entries too; passed without them, they are dropped.
        if (!interop.empty())
            e.push_back(t.Long(40965, {0}));
        // Ifd appends the directory and returns its offset, and Put32At stores that offset in the
        // pointer field left at 0. Both happen in one statement, as arguments are evaluated before
        // the call.
        t.Put32At(fields[34665], t.Ifd(e, 0, &exifFields));
        if (!interop.empty())
            t.Put32At(exifFields[40965], t.Ifd(interop));
    }
    if (!gps.empty())
        t.Put32At(fields[34853], t.Ifd(gps));
    return t.Bytes();
}

TEST(OvkZTiffExifAccess, MissingValues)
{
    // First a container that has read nothing, then one whose only entry is BitsPerSample. Both
    // must give the same answers for missing values, apart from GetBitsPerSample(0).
    for (bool withIfd : {false, true}) {
        OvkZTiffExif exif;
        if (withIfd) {
            TiffBytes t(false);
            ASSERT_EQ(ReadFromBytes(&exif, Build(false, {t.Short(258, {8})}, {})), kOvkOk);
        }
        // The answer for a missing value differs by accessor and callers rely on it: -1e10 for
        // real numbers, 0x80000000 for sizes and speeds, -1 for codes and flags, an empty string
        // for text. ColorSpace gives 65535, the Exif code for uncalibrated.
        EXPECT_EQ(exif.GetExposureTime(), -1e10);
        EXPECT_EQ(exif.GetFNumber(), -1e10);
        EXPECT_EQ(exif.GetIsoSpeed(), static_cast<int>(0x80000000));
        EXPECT_EQ(exif.GetColorSpace(), 65535);
        EXPECT_EQ(exif.GetExposureProgram(), -1);
        EXPECT_EQ(exif.GetPixelXDimension(), static_cast<int>(0x80000000));
        EXPECT_EQ(exif.GetFlash(nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(exif.GetExposureMode(), -1);
        EXPECT_EQ(exif.GetEffectiveExposureTime(), -1e10);
        EXPECT_EQ(exif.GetEffectiveFNumber(), -1e10);
        EXPECT_TRUE(exif.GetExifVersion().IsEmpty());
        EXPECT_TRUE(exif.GetDateTimeOriginal().IsEmpty());
        EXPECT_TRUE(exif.GetSubSecTimeOriginal().IsEmpty());
        EXPECT_TRUE(exif.GetInteropIndex().IsEmpty());
        EXPECT_TRUE(exif.GetInteropVersion().IsEmpty());
        EXPECT_TRUE(exif.GetGpsVersionText().IsEmpty());
        EXPECT_EQ(exif.GetRelatedImageWidth(), -1);
        EXPECT_EQ(exif.GetCfaPatternKind(), -1);
        EXPECT_EQ(exif.GetImageWidth(0), static_cast<int>(0x80000000));
        EXPECT_EQ(exif.GetCompression(0), -1);
        EXPECT_EQ(exif.GetOrientation(0), -1);
        EXPECT_EQ(exif.GetResolutionUnit(0), -1);
        EXPECT_EQ(exif.GetXResolution(0), -1e10);
        EXPECT_EQ(exif.IsReducedResolution(0), -1);
        EXPECT_EQ(exif.GetGpsAltitude(), -1e10);
        EXPECT_EQ(exif.IsGpsAboveSeaLevel(), -1);
        EXPECT_EQ(exif.GetSubIfdImageWidth(0), static_cast<int>(0x80000000));
        EXPECT_EQ(exif.GetSubIfdCompression(0), -1);
        EXPECT_EQ(exif.GetBitsPerSample(0), withIfd ? 8 : static_cast<int>(0x80000000));
        EXPECT_EQ(exif.GetBitsPerSample(1), static_cast<int>(0x80000000));
        int angle = 0;
        uint8_t mirror = 0;
        EXPECT_EQ(exif.GetRotation(&angle, &mirror, 0), -1);
        OvkZString text("keep");
        EXPECT_EQ(exif.GetMake(&text, 0), -1);
        // With no Orientation entry to change, the setter answers 1 and adds nothing. SetMake and
        // SetDateTime behave differently: they insert a missing entry, as
        // SettersReplaceOrInsertInOrder shows.
        EXPECT_EQ(exif.SetOrientation(6, 0), 1);
        EXPECT_EQ(exif.GetOrientation(0), -1);  // nothing added
    }
}

TEST(OvkZTiffExifAccess, ValuesInBothByteOrders)
{
    for (bool big : {false, true}) {
        // Only makes the entries; Build lays them out with a TiffBytes of its own, so both must be
        // given the same byte order.
        TiffBytes t(big);
        const auto bytes = Build(
            big,
            {t.Long(254, {3}), t.Short(256, {640}), t.Long(257, {480}), t.Short(259, {6}), t.Ascii(271, "Maker"),
             t.Ascii(272, "Model X"), t.Short(273, {8}), t.Short(274, {8}), t.Rational(282, {300, 1}),
             t.Short(296, {2}), t.Ascii(305, "Tool 1.0"), t.Long(532, {0, 255, 0, 255, 0, 255})},
            {t.Rational(33434, {0, 1}), t.Rational(33437, {0, 10}), t.Bytes(36864, 7, {'0', '2', '3', '0'}),
             t.Rational(37377, {7, 1}), t.Rational(37378, {4, 1}), t.Short(37385, {0x59}), t.Short(40961, {1}),
             t.Short(41986, {7}), t.Ascii(37521, "42")},
            {t.Bytes(0, 1, {2, 2, 0, 0}), t.Ascii(1, "s"), t.Rational(2, {35, 1, 30, 1, 1, 0}), t.Ascii(3, "W"),
             t.Bytes(5, 1, {0}), t.Rational(6, {85, 2})},
            {t.Ascii(1, "R98"), t.Bytes(2, 7, {'0', '1', '0', '0'}), t.Short(4097, {1024})});
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, bytes), kOvkOk);
        SCOPED_TRACE(big ? "MM" : "II");
        // The stored value is 3, and the answer is the flag in bit 0, not the number itself.
        EXPECT_EQ(exif.IsReducedResolution(0), 1);
        // Width is stored as SHORT and length as LONG; the accessors take either type.
        EXPECT_EQ(exif.GetImageWidth(0), 640);
        EXPECT_EQ(exif.GetImageLength(0), 480);
        EXPECT_EQ(exif.GetCompression(0), 6);
        OvkZString text;
        ASSERT_EQ(exif.GetModel(&text, 0), kOvkOk);
        EXPECT_STREQ(text, "Model X");
        EXPECT_STREQ(exif.GetSoftware(0), "Tool 1.0");
        OvkZTypedBuffer<uint32_t> longs;
        EXPECT_EQ(exif.GetStripOffsets(&longs, 0), -1);  // SHORT offsets count as missing
        ASSERT_EQ(exif.GetReferenceBlackWhite(&longs, 0), kOvkOk);
        EXPECT_EQ(longs.GetCount(), 6);
        EXPECT_EQ(longs[1], 255u);
        int angle = 0;
        // Starts at 1 so that the 0 expected for orientation 8 must have been written by the call.
        uint8_t mirror = 1;
        ASSERT_EQ(exif.GetRotation(&angle, &mirror, 0), kOvkOk);
        EXPECT_EQ(angle, -90);
        EXPECT_EQ(mirror, 0);
        EXPECT_DOUBLE_EQ(exif.GetXResolution(0), 300.0);
        EXPECT_EQ(exif.GetResolutionUnit(0), 2);
        // Exif directory.
        EXPECT_STREQ(exif.GetExifVersion(), "0230");
        // Exposure time from APEX is 2 to the power of -7 = 1/128, and the f-number is 2 to the
        // power of 4/2 = 4.
        EXPECT_DOUBLE_EQ(exif.GetEffectiveExposureTime(), 1.0 / 128);  // ExposureTime 0, ShutterSpeedValue 7
        EXPECT_DOUBLE_EQ(exif.GetEffectiveFNumber(), 4.0);             // FNumber 0, ApertureValue 4
        int mode = -1, function = -1, redEye = -1;
        // 0x59 is 0101 1001 in binary: bits 0..2 give 1, bits 3..4 give mode 3, bit 5 gives
        // function 0 and bit 6 gives red-eye 1.
        EXPECT_EQ(exif.GetFlash(&mode, &function, &redEye), 1);  // 0x59: bits 0..2 = 1
        EXPECT_EQ(mode, 3);
        EXPECT_EQ(function, 0);
        EXPECT_EQ(redEye, 1);
        // The file holds 7, beyond the codes 0..2 that Exif defines, and the accessor answers 3.
        EXPECT_EQ(exif.GetExposureMode(), 3);
        EXPECT_STREQ(exif.GetSubSecTimeOriginal(), "42");
        // Interoperability directory.
        EXPECT_STREQ(exif.GetInteropIndex(), "R98");
        EXPECT_STREQ(exif.GetInteropVersion(), "0100");
        EXPECT_EQ(exif.GetRelatedImageWidth(), 1024);
        EXPECT_EQ(exif.GetRelatedImageLength(), -1);
        // A TIFF file takes its colour space from ColorSpace.
        EXPECT_EQ(exif.GetColorSpaceKind(), 1);
        // GPS directory.
        EXPECT_STREQ(exif.GetGpsVersionText(), "2.2.0.0");
        // The reference is a lower-case "s" here and an upper-case "W" below; both must be
        // recognised, with 1 standing for south and for west.
        EXPECT_EQ(exif.GetGpsLatitudeHemisphere(), 1);
        EXPECT_EQ(exif.GetGpsLongitudeHemisphere(), 1);
        // The seconds are stored as 1/0. Starting from -1 shows that 0.0 was really written and
        // not just left over.
        double d = 0, m = 0, s = -1;
        ASSERT_EQ(exif.GetGpsLatitudeDms(&d, &m, &s), kOvkOk);
        EXPECT_DOUBLE_EQ(d, 35.0);
        EXPECT_DOUBLE_EQ(m, 30.0);
        EXPECT_DOUBLE_EQ(s, 0.0);  // zero denominator
        // The file has the longitude's reference letter but no longitude, so the call fails
        // although the hemisphere was found.
        EXPECT_EQ(exif.GetGpsLongitudeDms(&d, &m, &s), -1);
        EXPECT_EQ(exif.IsGpsAboveSeaLevel(), 0);
        EXPECT_DOUBLE_EQ(exif.GetGpsAltitude(), 42.5);
        OvkZTypedBuffer<OvkZTiffExifRational> rationals;
        ASSERT_EQ(exif.GetGpsLatitude(&rationals), kOvkOk);
        EXPECT_EQ(rationals.GetCount(), 3);
    }
}

TEST(OvkZTiffExifAccess, SettersReplaceOrInsertInOrder)
{
    TiffBytes t(true);
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, Build(true, {t.Short(256, {1}), t.Short(274, {1}), t.Ascii(305, "old")}, {})),
              kOvkOk);
    // The new text is longer than the "old" it replaces, so the entry cannot simply be overwritten
    // at its former size. Make and DateTime are not in the file and have to be inserted.
    ASSERT_EQ(exif.SetSoftware("new software", 0), kOvkOk);
    ASSERT_EQ(exif.SetMake("Maker", 0), kOvkOk);
    // A null text still stores a DateTime. The checks below ask only for the form, 19 characters
    // with a colon after the four-digit year, not for a particular time.
    ASSERT_EQ(exif.SetDateTime(nullptr, 0), kOvkOk);
    ASSERT_EQ(exif.SetOrientation(6, 0), kOvkOk);
    // There is no directory 3, and a setter does not create one.
    EXPECT_EQ(exif.SetMake("x", 3), -1);
    EXPECT_STREQ(exif.GetSoftware(0), "new software");
    EXPECT_EQ(exif.GetOrientation(0), 6);
    const OvkZString when = exif.GetDateTime(0);
    EXPECT_EQ(when.GetLength(), 19);
    EXPECT_EQ(when.GetAt(4), ':');
    // Tag numbers stay ascending: 256, 271, 274, 305, 306.
    const uint16_t expected[] = {256, 271, 274, 305, 306};
    ASSERT_EQ(exif.GetTagCount(0), 5);
    for (int i = 0; i < 5; ++i) {
        OvkZTiffExifTag tag;
        ASSERT_EQ(exif.GetTagAt(&tag, 0, i), kOvkOk);
        EXPECT_EQ(tag.GetTag(), expected[i]);
    }
    OvkZTiffExifTag make;
    ASSERT_EQ(exif.FindTag(&make, 0, 271, nullptr), kOvkOk);
    EXPECT_EQ(make.GetType(), 2u);
    // The count includes the terminating zero: five letters of "Maker" plus one.
    EXPECT_EQ(make.GetCount(), 6u);
}

TEST(OvkZTiffExifAccess, CfaPattern)
{
    // The value is two 16-bit repeat counts, columns and rows, followed by columns * rows colour
    // bytes. A kind of -1 covers both a value that cannot be read and a pattern that is read but
    // not recognised.
    struct Case {
        bool big;
        std::vector<uint8_t> bytes;
        int result, columns, rows, kind;
    };
    // The swapped reading is a second try with narrow conditions. In the third case 0 2 0 2 reads
    // as 512 x 512 in little-endian order, which would need 262144 pattern bytes; as the value has
    // exactly 8 bytes, the counts are taken as 2 x 2 instead.
    const Case cases[] = {
        // Repeat 2 x 2 in the file's order.
        {false, {2, 0, 2, 0, 0, 1, 1, 2}, 0, 2, 2, 0},
        {true, {0, 2, 0, 2, 1, 0, 2, 1}, 0, 2, 2, 1},
        // Written big-endian into a little-endian file by the camera.
        {false, {0, 2, 0, 2, 1, 2, 0, 1}, 0, 2, 2, 2},
        {false, {0, 2, 0, 2, 2, 1, 1, 0, 9}, -1, 0, 0, -1},    // not exactly 8 bytes
        {true, {2, 0, 2, 0, 2, 1, 1, 0}, -1, 0, 0, -1},        // 512 x 512 in a big-endian file
        {false, {3, 0, 2, 0, 0, 1, 2, 1, 2, 0}, 0, 3, 2, -1},  // 3 x 2 is read, not classified
        {false, {2, 0, 2, 0, 0, 1, 1}, -1, 0, 0, -1},          // too few pattern bytes
        {false, {2, 0}, -1, 0, 0, -1},                         // no header
        {false, {2, 0, 2, 0, 0, 0, 0, 0}, 0, 2, 2, -1},        // an unknown 2 x 2 pattern
    };
    for (const Case& c : cases) {
        TiffBytes t(c.big);
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, Build(c.big, {t.Short(256, {1})}, {t.Bytes(41730, 7, c.bytes)})), kOvkOk);
        int columns = 0, rows = 0;
        OvkZTypedBuffer<uint8_t> pattern;
        EXPECT_EQ(exif.GetCfaPattern(&columns, &rows, &pattern), c.result) << c.bytes.size();
        if (c.result == 0) {
            EXPECT_EQ(columns, c.columns);
            EXPECT_EQ(rows, c.rows);
            // Has to stop the test on a mismatch, since the memcmp below reads as many expected
            // bytes as the pattern claims to have. The pattern starts at byte 4, after the two
            // counts.
            ASSERT_EQ(pattern.GetCount(), c.columns * c.rows);
            EXPECT_EQ(memcmp(pattern.GetData(), &c.bytes[4], static_cast<size_t>(pattern.GetCount())), 0);
        }
        EXPECT_EQ(exif.GetCfaPatternKind(), c.kind);
    }
    // Stored as BYTE instead of UNDEFINED: missing.
    TiffBytes t(false);
    OvkZTiffExif exif;
    // The same eight bytes as in the first case, so the type alone causes the failure.
    ASSERT_EQ(ReadFromBytes(&exif, Build(false, {t.Short(256, {1})}, {t.Bytes(41730, 1, {2, 0, 2, 0, 0, 1, 1, 2})})),
              kOvkOk);
    OvkZTypedBuffer<uint8_t> pattern;
    EXPECT_EQ(exif.GetCfaPattern(nullptr, nullptr, &pattern), -1);
}

TEST(OvkZTiffExifAccess, EffectiveValuesPreferTheDirectValueInRange)
{
    struct Case {
        std::vector<uint32_t> exposure, shutter, fnumber, aperture;
        double time, f;
    };
    // In the third case the APEX values give 2 to the power of 0 = 1 second and 2 to the power of
    // 2/2 = 2. In the last, 40 gives about 9e-13 seconds and an f-number of 1048576, which are
    // refused like the direct values, leaving the answer for a missing value.
    const Case cases[] = {
        {{1, 250}, {7, 1}, {28, 10}, {4, 1}, 1.0 / 250, 2.8},
        {{0, 1}, {7, 1}, {0, 1}, {4, 1}, 1.0 / 128, 4.0},
        {{20000, 1}, {0, 1}, {1000, 1}, {2, 1}, 1.0, 2.0},   // out of range: the APEX value
        {{0, 1}, {40, 1}, {1, 100}, {40, 1}, -1e10, -1e10},  // both out of range
    };
    for (const Case& c : cases) {
        TiffBytes t(false);
        OvkZTiffExif exif;
        ASSERT_EQ(ReadFromBytes(&exif, Build(false, {t.Short(256, {1})},
                                             {t.Rational(33434, c.exposure), t.Rational(33437, c.fnumber),
                                              t.Rational(37377, c.shutter), t.Rational(37378, c.aperture)})),
                  kOvkOk);
        // The tolerance is relative to the expected value. It needs fabs because the expected
        // value can be -1e10, and a negative tolerance would make the comparison fail even for
        // equal numbers.
        EXPECT_NEAR(exif.GetEffectiveExposureTime(), c.time, fabs(c.time) * 1e-12);
        EXPECT_NEAR(exif.GetEffectiveFNumber(), c.f, fabs(c.f) * 1e-12);
    }
}

}  // namespace ovkz_tiff_exif_access_test
}  // namespace
