// Maker note of the program's own cameras: the signature, the camera values
// and their defaults, the three tone tables and the one reading chooses, the
// colour matrix handed to the colour transform, the application-mode
// directory and the listing.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string.h>
#include <string>

#include "MakerNoteTestSupport.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_talvorn_test {

using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::Entry;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// Five letters and a zero byte form the signature; the 5 after them is the version that
// GetVersion() reports for notes built here.
const Bytes kHeader = {'T', 'A', 'L', 'V', 'O', 0, 5, 0};

// Gives the note the same byte order as the file around it. BuildTiff turns the plan into bytes
// later, so a test may still change it before that.
NotePlan Plan(bool big, const std::vector<Entry>& entries)
{
    NotePlan plan;
    plan.big = big;
    plan.noteBig = big;
    plan.make = "TALVORN";
    plan.header = kHeader;
    plan.entries = entries;
    return plan;
}

// Reads a whole TIFF file and not just the note, so what reading sets up beyond the tags, such as
// the colour transform, is there to check. A failed read is reported, but the object is still
// returned.
std::unique_ptr<OvkZTiffExifTalvorn> ReadNote(bool big, const std::vector<Entry>& entries)
{
    std::unique_ptr<OvkZTiffExifTalvorn> exif(new OvkZTiffExifTalvorn());
    EXPECT_EQ(ReadFromBytes(exif.get(), maker_note_test::BuildTiff(Plan(big, entries)).tiff), kOvkOk);
    return exif;
}

// DumpContents hands out its text in pieces. The callback captures nothing and finds the string to
// append to through the context pointer.
std::string Listing(const OvkZTiffExif& exif)
{
    std::string out;
    EXPECT_EQ(exif.DumpContents([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out),
              kOvkOk);
    return out;
}

TEST(OvkZTiffExifTalvorn, SignatureAndVersion)
{
    OvkZTiffExifTalvorn exif;
    const uint8_t good[8] = {'T', 'A', 'L', 'V', 'O', 0, 9, 0x77};
    // The result is the offset at which the directory begins, right after the 8-byte header. Byte
    // 6 is kept as the version; byte 7, here 0x77, has no influence.
    EXPECT_EQ(exif.FindMakerNoteDirectory(good, 8), 8);
    EXPECT_EQ(exif.GetVersion(), 9);
    // One byte short of the header is refused, although the signature itself is complete.
    EXPECT_EQ(exif.FindMakerNoteDirectory(good, 7), -1);
    // The zero after the letters belongs to the signature, so a 1 in its place is refused.
    const uint8_t bad[8] = {'T', 'A', 'L', 'V', 'O', 1, 9, 0};
    EXPECT_EQ(exif.FindMakerNoteDirectory(bad, 8), -1);
    uint8_t header[8];
    // The version is still 9 after the two refused headers. The last byte is written as 0, so the
    // 0x77 that was read does not come back.
    ASSERT_EQ(exif.WriteMakerNoteHeader(header), kOvkOk);
    EXPECT_EQ(Bytes(header, header + 8), Bytes({'T', 'A', 'L', 'V', 'O', 0, 9, 0}));
}

TEST(OvkZTiffExifTalvorn, CameraValues)
{
    for (bool big : {false, true}) {
        TiffBytes t(big);
        Bytes id(32);
        // The letters start again after 26, so the 32 bytes hold no zero that could end the text
        // early.
        for (int i = 0; i < 32; ++i)
            id[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i % 26);
        // The last three values of 0x0206 are negative numbers as 16-bit patterns: 0xFC18 is
        // -1000, 0xF830 is -2000 and 0xF448 is -3000.
        auto exif = ReadNote(big, {
                                      t.Bytes(0x0100, 7, {0xFF, 0xD8, 0xFF, 0xD9}),
                                      t.Long(0x0200, {1, 2, 3}),
                                      t.Short(0x0202, {1}),
                                      t.Rational(0x0205, {45, 2}),
                                      t.Make(0x0206, 8, 6, t.Shorts({1000, 2000, 3000, 0xFC18, 0xF830, 0xF448})),
                                      t.Bytes(0x0209, 7, id),
                                      t.Short(0x100B, {2}),
                                      t.Short(0x1012, {64, 65, 66, 67}),
                                      t.Short(0x1017, {512, 96}),
                                      t.Short(0x1018, {256}),  // one value: missing
                                      t.Short(0x102C, {12}),
                                      t.Long(0x102E, {3008}),
                                      t.Short(0x102F, {2000}),
                                      t.Short(0x103F, {2}),
                                  });
        ASSERT_EQ(exif->GetMakerNoteTagCount(), 14);
        EXPECT_EQ(exif->GetVersion(), 5);
        OvkZTypedBuffer<uint8_t> thumbnail;
        ASSERT_EQ(exif->GetThumbnailFile(&thumbnail), kOvkOk);
        EXPECT_EQ(thumbnail.GetCount(), 4);
        int a = 0, b = 0, c = 0;
        // An output the caller does not want may be null; the first and third of the values 1, 2,
        // 3 still arrive.
        ASSERT_EQ(exif->GetSpecialFunction(&a, nullptr, &c), kOvkOk);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(c, 3);
        int16_t macro = 0, focus = 0;
        ASSERT_EQ(exif->GetMacroMode(&macro), kOvkOk);
        EXPECT_EQ(macro, 1);
        ASSERT_EQ(exif->GetFocusMode(&focus), kOvkOk);
        EXPECT_EQ(focus, 2);
        // The rational comes back as numerator and denominator, not divided to 22.5.
        ASSERT_EQ(exif->GetAngleOfView(&a, &b), kOvkOk);
        EXPECT_EQ(a, 45);
        EXPECT_EQ(b, 2);
        // 32 bytes without a zero byte: all of them.
        OvkZString text;
        ASSERT_EQ(exif->GetCameraId(&text), kOvkOk);
        EXPECT_EQ(text.GetLength(), 32);
        // WBR (512, 96): 2 x 1.5; WBB with one value: 1.0.
        double red = 0, blue = 0;
        // The gain is the product of both values in fixed point: 512 / 256 = 2 and 96 / 64 = 1.5.
        // Blue has just one value and falls back to 1.0 without making the call fail.
        ASSERT_EQ(exif->GetWhiteBalance(&red, &blue), kOvkOk);
        EXPECT_DOUBLE_EQ(red, 3.0);
        EXPECT_DOUBLE_EQ(blue, 1.0);
        uint16_t ob[4];
        ASSERT_EQ(exif->GetObCorrect(ob), kOvkOk);
        EXPECT_EQ(ob[3], 67);
        EXPECT_EQ(exif->GetValidBitsPerPixel(), 12);
        EXPECT_EQ(exif->GetOutputImageWidth(), 3008);
        EXPECT_EQ(exif->GetOutputImageHeight(), 2000);
        EXPECT_EQ(exif->GetNumOfField(), 2);

        double first[6] = {}, second[6] = {};
        int n1 = -1, n2 = -1;
        // Six stored values make two sets of three x, y pairs, and the counts are in pairs. The y
        // values sit at the odd places and are the stored values divided by 10000: 1000 gives 0.1
        // and -2000 gives -0.2. The x of 0.6 is not a stored value.
        ASSERT_EQ(exif->GetDistortion(first, &n1, second, &n2), kOvkOk);
        EXPECT_EQ(n1, 3);
        EXPECT_EQ(n2, 3);
        EXPECT_DOUBLE_EQ(first[0], 0.6);
        EXPECT_DOUBLE_EQ(first[1], 0.1);
        EXPECT_DOUBLE_EQ(first[5], 0.3);
        EXPECT_DOUBLE_EQ(second[3], -0.2);
        // Macro mode 1: the curve of the first three values.
        OvkZCurvePoints curve;
        ASSERT_EQ(exif->GetDistortionCurve(&curve), kOvkOk);
        ASSERT_EQ(curve.GetCount(), 3);
        EXPECT_DOUBLE_EQ(curve.GetPoints()[2].y, 0.3);
    }

    // Defaults of a note without the tags.
    OvkZTiffExifTalvorn bare;
    // This object has read nothing. Getters with a sensible neutral value succeed and return it:
    // gains of 1.0, the unit matrix, tone mode 1 and zero corrections.
    double red = 0, blue = 0, m[9];
    ASSERT_EQ(bare.GetWhiteBalance(&red, &blue), kOvkOk);
    EXPECT_EQ(red, 1.0);
    EXPECT_EQ(blue, 1.0);
    ASSERT_EQ(bare.GetColorMatrix(m), kOvkOk);
    // In a 3 x 3 matrix stored row by row the places 0, 4 and 8 are the diagonal.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], i % 4 == 0 ? 1.0 : 0.0);
    // Filled with ones first, so a zero afterwards shows that the call wrote it.
    uint16_t mode = 0, ob[4] = {1, 1, 1, 1};
    ASSERT_EQ(bare.GetToneMode(&mode), kOvkOk);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(bare.GetObCorrect(ob), kOvkOk);
    EXPECT_EQ(ob[0], 0);
    // These getters return the value itself, so -1 stands for a missing tag and there is no
    // separate result to test.
    EXPECT_EQ(bare.GetOutputImageWidth(), -1);
    EXPECT_EQ(bare.GetNumOfField(), -1);
    // A failing getter leaves its output alone, so a caller can put its own default there before
    // the call.
    int16_t macro = 5;
    EXPECT_EQ(bare.GetMacroMode(&macro), -1);
    EXPECT_EQ(macro, 5);
    OvkZTypedBuffer<uint8_t> thumbnail;
    EXPECT_EQ(bare.GetThumbnailFile(&thumbnail), -1);
    OvkZCurvePoints curve;
    // The curve starts with two points to show that a missing distortion tag empties it and still
    // counts as success.
    const OvkZPointW points[2] = {{0, 0}, {1, 1}};
    ASSERT_EQ(curve.SetPoints(points, 2, false), kOvkOk);
    ASSERT_EQ(bare.GetDistortionCurve(&curve), kOvkOk);
    EXPECT_EQ(curve.GetCount(), 0);
}

TEST(OvkZTiffExifTalvorn, DistortionNeedsExactlySixValues)
{
    // One value too few and one too many are both treated as no distortion data: the call
    // succeeds, the counts are 0 and the array keeps its nines. A null array for the second set is
    // accepted.
    for (int n : {5, 7}) {
        TiffBytes t(false);
        std::vector<uint16_t> values(static_cast<size_t>(n), 100);
        auto exif = ReadNote(false, {t.Make(0x0206, 8, static_cast<uint32_t>(n), t.Shorts(values))});
        double first[6] = {9, 9, 9, 9, 9, 9};
        int n1 = -1, n2 = -1;
        ASSERT_EQ(exif->GetDistortion(first, &n1, nullptr, &n2), kOvkOk);
        EXPECT_EQ(n1, 0);
        EXPECT_EQ(n2, 0);
        EXPECT_EQ(first[0], 9);
    }
    // Without macro mode the second set makes the curve.
    TiffBytes t(false);
    // The values 4000, 5000 and 6000 form the second set, so the first y is 4000 / 10000 = 0.4.
    auto exif = ReadNote(false, {t.Make(0x0206, 8, 6, t.Shorts({1, 2, 3, 4000, 5000, 6000}))});
    OvkZCurvePoints curve;
    ASSERT_EQ(exif->GetDistortionCurve(&curve), kOvkOk);
    ASSERT_EQ(curve.GetCount(), 3);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 0.4);
}

TEST(OvkZTiffExifTalvorn, ColorMatrixIsReadColumnByColumnFromTheEnd)
{
    TiffBytes t(false);
    // 256 stands for 1.0. This matrix looks the same read from either end or transposed, so it
    // proves the scale but not the order.
    auto identity = ReadNote(false, {t.Short(0x1011, {256, 0, 0, 0, 256, 0, 0, 0, 256})});
    double m[9];
    ASSERT_EQ(identity->GetColorMatrix(m), kOvkOk);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], i % 4 == 0 ? 1.0 : 0.0);
    // Eight values are not a matrix; the unit matrix is returned instead of a partly filled one.
    auto eight = ReadNote(false, {t.Short(0x1011, {512, 1, 2, 3, 4, 5, 6, 7})});
    ASSERT_EQ(eight->GetColorMatrix(m), kOvkOk);
    EXPECT_EQ(m[0], 1.0);
    EXPECT_EQ(m[1], 0.0);
    // e0..e8 = 0xFF00 (-1.0), then 1..8 / 256: m[r][c] = e[8 - 3c - r].
    auto values = ReadNote(false, {t.Short(0x1011, {0xFF00, 256, 512, 768, 1024, 1280, 1536, 1792, 2048})});
    ASSERT_EQ(values->GetColorMatrix(m), kOvkOk);
    // For example m[0][1] is e[8 - 3] = e[5] = 1280 / 256 = 5, and m[2][2] is e[0], where 0xFF00
    // is taken as the signed number -256.
    const double expected[9] = {8, 5, 2, 7, 4, 1, 6, 3, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
    // Reading gave it to the colour transform as the camera matrix.
    const OvkZMatrix3& output = values->GetColorTransform()->GetOutputMatrix();
    EXPECT_DOUBLE_EQ(output.row[0][0], 8);
    EXPECT_DOUBLE_EQ(output.row[2][2], -1);
}

TEST(OvkZTiffExifTalvorn, ToneTablesAndTheOneReadingChooses)
{
    // The first eight entries and three samples at the quarter points tell the tables apart;
    // tables 1 and 2 even share the value at 256.
    const struct {
        int table;
        uint16_t head[8];
        uint16_t at256, at512, at768;
    } rows[] = {{0, {0, 0, 1, 2, 4, 7, 11, 17}, 23829, 45025, 57352},
                {1, {0, 0, 2, 4, 8, 15, 24, 32}, 23504, 43654, 56306},
                {2, {0, 6, 22, 45, 74, 111, 148, 192}, 23504, 41862, 55270}};
    for (const auto& r : rows) {
        int count = 0, maximum = 0;
        const uint16_t* table = OvkZTiffExifTalvorn::GetToneTable(&count, &maximum, r.table);
        ASSERT_EQ(count, 1024);
        ASSERT_EQ(maximum, 65535);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(table[i], r.head[i]) << r.table;
        EXPECT_EQ(table[256], r.at256);
        EXPECT_EQ(table[512], r.at512);
        EXPECT_EQ(table[768], r.at768);
        EXPECT_EQ(table[1023], 65535);
        // A table may stay level, as in the two leading zeros, but must not fall, because reading
        // also builds an inverse of the curve.
        for (int i = 1; i < 1024; ++i)
            ASSERT_GE(table[i], table[i - 1]) << r.table << " at " << i;
    }
    // An index outside 0 to 2 gives table 1. That differs from reading a note, where an unknown
    // tone mode leads to table 2. Both output pointers may be null.
    EXPECT_EQ(OvkZTiffExifTalvorn::GetToneTable(nullptr, nullptr, 3),
              OvkZTiffExifTalvorn::GetToneTable(nullptr, nullptr, 1));
    EXPECT_EQ(OvkZTiffExifTalvorn::GetToneTable(nullptr, nullptr, -1),
              OvkZTiffExifTalvorn::GetToneTable(nullptr, nullptr, 1));

    // Tone modes 0..2 choose their table when read, anything else table 2.
    const struct {
        int mode;  // -1: no tag
        int table;
    } modes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0xFFFF, 2}, {-1, 1}};
    // A missing tag counts as mode 1 and so leads to table 1, not to the table for unknown modes.
    for (const auto& m : modes) {
        TiffBytes t(true);
        std::vector<Entry> entries;
        if (m.mode >= 0)
            entries.push_back(t.Short(0x1029, {static_cast<uint16_t>(m.mode)}));
        // Added in each pass, so the note still has an entry when the tone mode is left out.
        entries.push_back(t.Short(0x0001, {0}));
        auto exif = ReadNote(true, entries);
        const OvkZCurvePoints& tone = exif->GetColorTransform()->GetToneCurve();
        ASSERT_EQ(tone.GetCount(), 1024) << m.mode;
        const uint16_t* table = OvkZTiffExifTalvorn::GetToneTable(nullptr, nullptr, m.table);
        // Both axes are scaled to the range 0 to 1: the index by the last index 1023, the entry by
        // the maximum 65535.
        EXPECT_DOUBLE_EQ(tone.GetPoints()[512].y, table[512] / 65535.0) << m.mode;
        EXPECT_DOUBLE_EQ(tone.GetPoints()[512].x, 512 / 1023.0);
        // The whole curve and its inverse, bit for bit as the table's points
        // make them.
        OvkZPointW points[1024];
        // The comparison below is by bytes, so these divisions must be the same as those made when
        // reading. Multiplying by 1 / 1023.0 instead could differ in the last bit.
        for (int i = 0; i < 1024; ++i)
            points[i] = OvkZPointW(i / 1023.0, table[i] / 65535.0);
        OvkZCurvePoints curve, inverse;
        ASSERT_EQ(curve.SetPoints(points, 1024, false), kOvkOk);
        ASSERT_EQ(inverse.SetInverse(curve), kOvkOk);
        const OvkZCurvePoints& read = exif->GetColorTransform()->GetInverseToneCurve();
        ASSERT_EQ(read.GetCount(), inverse.GetCount()) << m.mode;
        EXPECT_EQ(memcmp(tone.GetPoints(), curve.GetPoints(), 1024 * sizeof(OvkZPointW)), 0) << m.mode;
        EXPECT_EQ(memcmp(read.GetPoints(), inverse.GetPoints(), 1024 * sizeof(OvkZPointW)), 0) << m.mode;
        uint16_t mode = 0;
        ASSERT_EQ(exif->GetToneMode(&mode), kOvkOk);
        // The getter returns the stored number unchanged, so 3 and 0xFFFF come back as they are
        // although both used table 2.
        EXPECT_EQ(mode, m.mode >= 0 ? m.mode : 1);
    }
}

// A note whose tag 0x2030 holds the application-mode directory as its value.
Bytes WithApplicationMode(bool big)
{
    TiffBytes t(big);
    // The three LONGs do not fit in their entry and follow the directory, so the directory
    // contains an offset that depends on where it lies.
    const std::vector<Entry> app = {t.Short(0x0100, {3}), t.Long(0x0101, {5600, 1, 2})};
    // Built for place 0 just to learn its size, which is the same wherever the directory is put.
    const Bytes sized = maker_note_test::DirectoryAt(big, 0, app);
    // The offset 0 is a placeholder for the first build, which shows where the note ends up.
    NotePlan plan = Plan(big,
                         {t.Short(0x0001, {1}), TiffBytes::Raw(0x2030, 7, static_cast<uint32_t>(sized.size()), 0)});
    plan.trailer = sized;
    maker_note_test::Built built = maker_note_test::BuildTiff(plan);
    // The trailer's place from the TIFF header, now that it is known.
    const uint32_t at = built.noteOffset + built.noteLength - static_cast<uint32_t>(sized.size());
    // Directory and entry are made again with the true place, counted from the TIFF header. Their
    // sizes have not changed, so the second build puts everything where the first one did and the
    // offset stays right.
    plan.trailer = maker_note_test::DirectoryAt(big, at, app);
    plan.entries[1] = TiffBytes::Raw(0x2030, 7, static_cast<uint32_t>(sized.size()), at);
    built = maker_note_test::BuildTiff(plan);
    return built.tiff;
}

TEST(OvkZTiffExifTalvorn, ApplicationModeDirectoryAndListing)
{
    for (bool big : {false, true}) {
        OvkZTiffExifTalvorn exif;
        ASSERT_EQ(ReadFromBytes(&exif, WithApplicationMode(big)), kOvkOk);
        const OvkZTiffExifIFD& app = exif.GetApplicationModeIfd();
        ASSERT_EQ(app.GetTagCount(), 2);
        int value = 0;
        // The tag holds three values; the integer getter takes the first.
        ASSERT_EQ(app.GetTagInteger(&value, 0x0101), kOvkOk);
        EXPECT_EQ(value, 5600);
        const std::string listing = Listing(exif);
        EXPECT_NE(listing.find("MakerNote IFD [Talvorn] (Tag Count = 2)\n"), std::string::npos);
        // The 42 bytes are 2 for the entry count, 2 x 12 for the entries, 4 for the link to a next
        // directory and 12 for the three LONGs.
        EXPECT_NE(listing.find("ApplicationMode IFD:UNDEFINED[42]"), std::string::npos) << listing;
        EXPECT_NE(listing.find("AppricationMode IFD (Tag Count = 2)\n"), std::string::npos);
        EXPECT_NE(listing.find("AppColorTemp:LONG[3]"), std::string::npos) << listing;

        // A clone answers the same version, tone mode and application-mode tags.
        std::unique_ptr<OvkZTiffExif> clone(exif.Clone());
        // The cast below is not checked at run time and relies on Clone() returning the same class
        // as its source.
        ASSERT_TRUE(clone);
        OvkZTiffExifTalvorn* copy = static_cast<OvkZTiffExifTalvorn*>(clone.get());
        EXPECT_EQ(copy->GetVersion(), 5);
        EXPECT_EQ(copy->GetApplicationModeIfd().GetTagCount(), 2);
        // Equal listings compare the names, types, counts and printed values of both directories
        // at once.
        EXPECT_EQ(Listing(*copy), listing);
        OvkZTiffExifTalvorn assigned;
        ASSERT_EQ(assigned.AssignFrom(exif), kOvkOk);
        EXPECT_EQ(Listing(assigned), listing);
    }

    // Without tag 0x2030: an empty application-mode directory, listed with a
    // count of 0 and no lines after it.
    TiffBytes t(false);
    auto exif = ReadNote(false, {t.Short(0x0001, {1})});
    EXPECT_EQ(exif->GetApplicationModeIfd().GetTagCount(), 0);
    const std::string listing = Listing(*exif);
    const std::string last = "AppricationMode IFD (Tag Count = 0)\n";
    // The sizes are unsigned: with a shorter listing the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(listing.size(), last.size());
    EXPECT_EQ(listing.substr(listing.size() - last.size()), last);

    // The name tables: a null table brings back the class's own.
    EXPECT_EQ(exif->SetMakerNoteTagNames(nullptr), kOvkOk);
    EXPECT_EQ(exif->GetMakerNoteTagNames(), OvkZTiffExifTalvorn::GetTagNames());
    int rows = 0;
    // As in the standard table, a row with tag 0 marks the end and is not counted.
    for (const OvkZTiffExifTagName* row = OvkZTiffExifTalvorn::GetTagNames(); row->tag; ++row)
        ++rows;
    EXPECT_EQ(rows, 89);
}

TEST(OvkZTiffExifTalvorn, ApplicationModeDirectoryOutsideTheFileIsLeftEmpty)
{
    TiffBytes t(false);
    // 30 bytes at 0x7FFFFFF0 lie far beyond the end of this small file. The file as a whole still
    // reads successfully, but the note ends up without any tags, and the good tag 0x0001 is lost
    // with the bad one.
    auto exif = ReadNote(false, {t.Short(0x0001, {1}), TiffBytes::Raw(0x2030, 7, 30, 0x7FFFFFF0)});
    ASSERT_EQ(exif->GetMakerNoteTagCount(), 0);  // the strict note reading refuses the value
    // Here 0x7FFFFFF0 is the value itself, since four bytes fit in the entry. Loading the tag
    // needs nothing outside the file, so both tags are kept.
    auto tolerated = ReadNote(false, {t.Short(0x0001, {1}), TiffBytes::Raw(0x2030, 4, 1, 0x7FFFFFF0)});
    // A LONG of one value is in the entry: the directory would be read there.
    EXPECT_EQ(tolerated->GetMakerNoteTagCount(), 2);
}

}  // namespace ovkz_tiff_exif_talvorn_test
}  // namespace
