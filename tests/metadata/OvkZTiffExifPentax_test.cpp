// Pentax maker notes: the signature, the camera and development values with
// their defaults, colour spaces and matrices, the defect lists, the embedded
// preview written after the directory, and the builders' marks.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "MakerNoteTestSupport.h"
#include "OvkZPixelDefectList.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_pentax_test {

using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::Entry;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// Builds the plan for a file whose make is PENTAX and whose note starts with "AOC", a NUL and the
// byte-order letters twice, MM or II. The note's directory uses the same byte order as the file
// around it. A width above 0 also puts ImageWidth (256) and ImageLength (257) into IFD0; at the
// default of 0 both stay out and the height is ignored.
NotePlan Plan(bool big, const std::vector<Entry>& entries, int width = 0, int height = 0)
{
    NotePlan plan;
    plan.big = big;
    plan.noteBig = big;
    plan.make = "PENTAX";
    plan.header = {'A', 'O', 'C', 0, static_cast<uint8_t>(big ? 'M' : 'I'), static_cast<uint8_t>(big ? 'M' : 'I')};
    plan.entries = entries;
    TiffBytes t(big);
    // PixelDefects depends on this condition: its case without a picture size leaves out both
    // arguments and so gets a file with neither tag.
    if (width > 0)
        plan.ifd0Extra = {t.Long(256, {static_cast<uint32_t>(width)}), t.Long(257, {static_cast<uint32_t>(height)})};
    return plan;
}

// Builds a file from the plan, reads it into a new object and hands that object to the caller. The
// result is checked with EXPECT, because ASSERT needs a function returning void; after a failed
// reading the caller still gets the object, and its own checks then fail too.
std::unique_ptr<OvkZTiffExifPentax> ReadNote(bool big, const std::vector<Entry>& entries, int width = 0, int height = 0)
{
    std::unique_ptr<OvkZTiffExifPentax> exif(new OvkZTiffExifPentax());
    EXPECT_EQ(ReadFromBytes(exif.get(), maker_note_test::BuildTiff(Plan(big, entries, width, height)).tiff), kOvkOk);
    return exif;
}

// Type 8 is SSHORT, so 0xE000 stands for -8192. The count follows the vector, which lets a test
// write a matrix that is one value short.
Entry Matrix(const TiffBytes& t, uint16_t number, const std::vector<uint16_t>& values)
{
    return t.Make(number, 8, static_cast<uint32_t>(values.size()), t.Shorts(values));
}

// On success the result is the place of the directory, 6 bytes into the note. Five bytes are
// refused although the four signature bytes are among them, and so is a wrong fourth byte.
TEST(OvkZTiffExifPentax, Signature)
{
    OvkZTiffExifPentax exif;
    const uint8_t good[6] = {'A', 'O', 'C', 0, 'M', 'M'};
    EXPECT_EQ(exif.FindMakerNoteDirectory(good, 6), 6);
    EXPECT_EQ(exif.FindMakerNoteDirectory(good, 5), -1);
    const uint8_t bad[6] = {'A', 'O', 'C', 1, 'M', 'M'};
    EXPECT_EQ(exif.FindMakerNoteDirectory(bad, 6), -1);
    uint8_t header[6];
    ASSERT_EQ(exif.WriteMakerNoteHeader(header), kOvkOk);
    EXPECT_EQ(memcmp(header, "AOC\0MM", 6), 0);  // a new container is big-endian
}

// Three index steps double the speed, starting at 25: index 6 gives 25 * 2 * 2 = 100 and index 24
// gives 25 * 2^8 = 6400. That is the last valid index; 25 is refused.
TEST(OvkZTiffExifPentax, IsoSpeedFromItsIndex)
{
    const struct {
        int index;  // -2: no tag
        OvkZResult result;
        int iso;
    } cases[] = {{0, kOvkOk, 25}, {3, kOvkOk, 50}, {6, kOvkOk, 100}, {24, kOvkOk, 6400},
                 {25, -1, 7},     {-1, -1, 7},     {-2, -1, 7}};
    for (const auto& c : cases) {
        TiffBytes t(false);
        // Tag 0x0001 keeps the directory from being empty in the case that leaves the ISO tag out.
        std::vector<Entry> entries = {t.Short(0x0001, {0})};
        // An index of -1 becomes 65535 in the unsigned tag, a value far outside the table, while
        // -2 writes no tag. Both must fail in the same way.
        if (c.index != -2)
            entries.push_back(t.Short(0x0014, {static_cast<uint16_t>(c.index)}));
        auto exif = ReadNote(false, entries);
        // The 7 has to survive a failed call, which shows that the output is left alone on
        // failure.
        int iso = 7;
        EXPECT_EQ(exif->GetIsoSpeed(&iso), c.result) << c.index;
        EXPECT_EQ(iso, c.iso) << c.index;
    }
}

// The four values are red, green, green and blue, with 8192 as 1.0. Red and blue are divided by
// green, and green itself by 8192. So {8192, 16384, 16384, 8192} gives red 8192 / 16384 = 0.5,
// blue 0.5 and green 16384 / 8192 = 2.0. A missing, short or zero-green entry gives 1.0 for the
// three gains and still returns kOvkOk.
TEST(OvkZTiffExifPentax, WhiteBalanceGains)
{
    const struct {
        std::vector<uint16_t> values;  // empty: no tag
        double red, blue, green;
    } cases[] = {{{8192, 8192, 8192, 8192}, 1.0, 1.0, 1.0},
                 {{16384, 8192, 8192, 4096}, 2.0, 0.5, 1.0},
                 {{8192, 16384, 16384, 8192}, 0.5, 0.5, 2.0},
                 {{}, 1.0, 1.0, 1.0},
                 {{8192, 8192, 8192}, 1.0, 1.0, 1.0},
                 // No green to divide by: the entry counts as missing.
                 {{8192, 0, 0, 8192}, 1.0, 1.0, 1.0}};
    for (const auto& c : cases) {
        TiffBytes t(true);
        std::vector<Entry> entries = {t.Short(0x0001, {0})};
        if (!c.values.empty()) {
            // Two tags get the same values, so that GetWbGain and GetWbFlash can be held to one
            // expected red.
            entries.push_back(t.Short(0x0201, c.values));
            entries.push_back(t.Short(0x0214, c.values));
        }
        auto exif = ReadNote(true, entries);
        // The variables start at 0, so a 1.0 found later must have been written by the call. The
        // outputs come in the order red, blue, green, not in the order in which the tag stores
        // them.
        double r = 0, b = 0, g = 0;
        ASSERT_EQ(exif->GetWbGain(&r, &b, &g), kOvkOk);
        EXPECT_DOUBLE_EQ(r, c.red);
        EXPECT_DOUBLE_EQ(b, c.blue);
        EXPECT_DOUBLE_EQ(g, c.green);
        ASSERT_EQ(exif->GetWbFlash(&r, &b, &g), kOvkOk);
        EXPECT_DOUBLE_EQ(r, c.red);
        ASSERT_EQ(exif->GetWbShady(&r, &b, &g), kOvkOk);  // no such tag in the note
        EXPECT_EQ(r, 1.0);
    }
}

TEST(OvkZTiffExifPentax, ColorSpacesAndMatrices)
{
    TiffBytes t(false);
    const std::vector<uint16_t> srgb = {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    // Both the sign and the position matter here: the first and last elements differ, so a matrix
    // returned in stored order, or read as unsigned (57344 / 8192 = 7.0), would fail the checks
    // below.
    const std::vector<uint16_t> adobe = {16384, 0, 0, 0, 8192, 0, 0, 0, 0xE000};  // e8 = -1.0, e0 = 2.0
    {
        // sRGB entry of 8 values: the default matrix for both, -1 for sRGB.
        auto exif = ReadNote(
            false, {Matrix(t, 0x0203, {8192, 0, 0, 0, 8192, 0, 0, 0}), Matrix(t, 0x0204, adobe), t.Short(0x0037, {0})});
        // Just m[0] is 42, the rest are 0; it marks the array as untouched when GetColorMatrix
        // fails.
        double a[9], b[9], m[9] = {42};
        ASSERT_EQ(exif->GetColorMatrices(a, b), kOvkOk);
        // One short entry turns both results into the default, even though the Adobe entry is
        // complete. The two matrices are thus used as a pair or not at all by this getter.
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(a[i], OvkZTiffExifPentax::kDefaultColorMatrix[i]);
            EXPECT_EQ(b[i], OvkZTiffExifPentax::kDefaultColorMatrix[i]);
        }
        EXPECT_EQ(exif->GetColorMatrix(m), -1);
        EXPECT_EQ(m[0], 42);
        // The kind follows the selection in tag 0x0037, 0 giving 1 and 1 giving 2, whether or not
        // the matrix that belongs to it can be used.
        EXPECT_EQ(exif->GetColorSpaceKind(), 1);
    }
    {
        // Adobe RGB selected: its matrix, given to the colour transform.
        auto exif = ReadNote(false, {Matrix(t, 0x0203, srgb), Matrix(t, 0x0204, adobe), t.Short(0x0037, {1})});
        EXPECT_EQ(exif->GetColorSpaceUserSelect(), 1);
        EXPECT_EQ(exif->GetColorSpaceKind(), 2);
        double m[9];
        ASSERT_EQ(exif->GetColorMatrix(m), kOvkOk);
        // The getter returns the nine elements in reverse order, so the stored e8 comes first and
        // e0 last.
        EXPECT_EQ(m[0], -1.0);  // e8
        EXPECT_EQ(m[8], 2.0);   // e0
        // Reading the file has already set this matrix, in the same reversed order; no call by the
        // test is needed to carry it over.
        const OvkZMatrix3& output = exif->GetColorTransform()->GetOutputMatrix();
        EXPECT_EQ(output.row[0][0], -1.0);
        EXPECT_EQ(output.row[2][2], 2.0);
        double a[9], b[9];
        ASSERT_EQ(exif->GetColorMatrices(a, b), kOvkOk);
        // The first output is the matrix of tag 0x0203 and the second that of 0x0204, whatever the
        // selection is.
        EXPECT_EQ(a[0], 1.0);
        EXPECT_EQ(b[0], -1.0);
    }
    {
        // A selection of 2 has no matrix; the kind is the base's.
        auto exif = ReadNote(false, {Matrix(t, 0x0203, srgb), Matrix(t, 0x0204, adobe), t.Short(0x0037, {2})});
        double m[9];
        EXPECT_EQ(exif->GetColorMatrix(m), -1);
        EXPECT_EQ(exif->GetColorSpaceKind(), -1);
    }
}

TEST(OvkZTiffExifPentax, CameraValuesAndDefaults)
{
    TiffBytes t(true);
    Bytes tone(4096);
    // The table maps 4096 input levels to bytes, 16 levels to a step: entry 1600 holds 100 and
    // entry 4095 holds 255. The curve points are checked against these two.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<uint8_t>(i / 16);
    // The values are chosen for their sign and scale: 65535 must come back unsigned from one tag,
    // 0xFFFE as -2 from another, and 16384 as a gain of 2.0, since 8192 is 1.0. Tag 0x0034 is left
    // out on purpose.
    auto exif = ReadNote(true, {t.Long(0x0004, {1234}), t.Short(0x0008, {65535}), t.Short(0x000E, {0xFFFE}),
                                t.Bytes(0x0033, 1, {1, 2, 3}), t.Short(0x0035, {3008, 2008}), t.Short(0x0038, {10, 12}),
                                t.Short(0x0039, {3000, 2000}), t.Short(0x003D, {16384}), t.Bytes(0x003F, 1, {5, 6}),
                                t.Short(0x0200, {1, 2, 3, 4}), t.Bytes(0x0402, 1, tone)});
    EXPECT_EQ(exif->GetEmbeddingImageOffset(), 1234);
    int v = 0;
    ASSERT_EQ(exif->GetImagQuality(&v), kOvkOk);
    EXPECT_EQ(v, 65535);
    int16_t s = 0;
    ASSERT_EQ(exif->GetTag000E(&s), kOvkOk);
    EXPECT_EQ(s, -2);
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(exif->GetTag0033(&a, &b, &c), kOvkOk);
    EXPECT_EQ(c, 3);
    // The tag is absent, yet the call succeeds and fills in -1. Other getters, such as
    // GetSensorSize, return -1 for an absent tag and write nothing, so a caller has to know which
    // of the two ways applies.
    ASSERT_EQ(exif->GetTag0034(&a, &b, &c, &d), kOvkOk);
    EXPECT_EQ(d, -1);
    int16_t w = 0, h = 0;
    ASSERT_EQ(exif->GetSensorSize(&w, &h), kOvkOk);
    EXPECT_EQ(w, 3008);
    ASSERT_EQ(exif->GetRawValidImageTopLeft(&w, &h), kOvkOk);
    EXPECT_EQ(h, 12);
    ASSERT_EQ(exif->GetRawValidImageXYSize(&w, &h), kOvkOk);
    EXPECT_EQ(w, 3000);
    EXPECT_EQ(exif->GetDevelopGain(), 2.0);
    uint8_t second = 0;
    ASSERT_EQ(exif->GetTag003F(&a, &second), kOvkOk);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(second, 6);
    uint16_t levels[4];
    ASSERT_EQ(exif->GetObCorrect(levels), kOvkOk);
    EXPECT_EQ(levels[3], 4);
    // The array still holds 4 in its last place from the call before, so the 0 shows that defaults
    // were written.
    ASSERT_EQ(exif->GetZeroLevels(levels), kOvkOk);
    EXPECT_EQ(levels[3], 0);
    // The tone table became the colour transform's tone curve.
    Bytes table(4096);
    ASSERT_EQ(exif->GetToneTbl(table.data()), kOvkOk);
    EXPECT_EQ(table, tone);
    const OvkZCurvePoints& curve = exif->GetColorTransform()->GetToneCurve();
    // There is one curve point for each table byte, with y scaled from 0..255 to 0..1.
    ASSERT_EQ(curve.GetCount(), 4096);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[4095].y, 255 / 255.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[1600].y, 100 / 255.0);

    // An object that has read nothing shows what the getters give without a note. Those that
    // return kOvkOk supply a default; those that return -1 must leave the caller's value, as the
    // 77 and the 9 below show.
    OvkZTiffExifPentax bare;
    EXPECT_EQ(bare.GetEmbeddingImageOffset(), -1);
    ASSERT_EQ(bare.GetImagQuality(&v), kOvkOk);
    EXPECT_EQ(v, -1);
    ASSERT_EQ(bare.GetTag000E(&s), kOvkOk);
    EXPECT_EQ(s, 0);
    w = 77;
    EXPECT_EQ(bare.GetSensorSize(&w, &h), -1);
    EXPECT_EQ(w, 77);
    EXPECT_EQ(bare.GetDevelopGain(), 1.0);
    EXPECT_EQ(bare.GetColorSpaceUserSelect(), -1);
    table.assign(4096, 9);
    EXPECT_EQ(bare.GetToneTbl(table.data()), -1);
    EXPECT_EQ(table[0], 9);
    ASSERT_EQ(bare.GetTag003F(&a, &second), kOvkOk);
    EXPECT_EQ(a, 0);
}

// The white and black lists in the container's byte order.
Bytes DefectList(const TiffBytes& t, const std::vector<uint32_t>& entries, int count = -1)
{
    // The list starts with a 32-bit count. A count of -1 writes the true number; another value
    // lets a test announce more entries than follow, as the black list does with 99 for a single
    // one.
    std::vector<uint32_t> words = {count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(entries.size())};
    words.insert(words.end(), entries.begin(), entries.end());
    return t.Longs(words);
}

// Packs one defect into 32 bits: x in bits 0-11, y in 12-23, the run length in 24-28 and the kind
// in 29-31. Defect(2565, 0, 3, 1) is 0x23000A05. Nothing is masked, so x and y must stay below
// 4096, the run below 32 and the kind below 8.
uint32_t Defect(int x, int y, int run, int kind)
{
    return static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(run) << 24 |
           static_cast<uint32_t>(kind) << 29;
}

TEST(OvkZTiffExifPentax, PixelDefects)
{
    for (bool big : {false, true}) {
        TiffBytes t(big);
        // Kind 1 runs along the row: 2565, 2566 and 2567, which just fits the width of 2568. Kind
        // 3 steps two pixels along the row and kind 4 two rows down, so the run from (20, 20) ends
        // at y 22.
        const std::vector<uint32_t> white = {Defect(2565, 0, 3, 1), Defect(5, 6, 1, 0),   Defect(1, 1, 2, 2),
                                             Defect(10, 10, 2, 3),  Defect(20, 20, 2, 4), Defect(3, 3, 1, 5),
                                             Defect(3, 3, 0, 0)};
        // The black list claims 99 entries but holds one. The parse has to stop at the end of the
        // data and still succeed.
        auto exif = ReadNote(
            big,
            {t.Bytes(0x0400, 7, DefectList(t, white)), t.Bytes(0x0401, 7, DefectList(t, {Defect(7, 7, 1, 0)}, 99))},
            2568, 100);
        OvkZPixelDefectList list;
        ASSERT_EQ(exif->GetPixelDefects(&list), kOvkOk);
        // 3 + 1 + 2 + 2 + 2 (kinds 5 and run 0 skipped), then the black one.
        ASSERT_EQ(list.GetCount(), 11);
        EXPECT_EQ(list.GetAt(0).y, 0);
        // The black defect at row 7 is parsed after the white ones but is not last in the list:
        // the defects end up in row order.
        EXPECT_EQ(list.GetAt(list.GetCount() - 1).y, 22);  // x 20, y 20 + 2
        const auto& rows = list.GetRows();
        // The row table has one element for each picture row, 100 here, including rows without
        // defects.
        ASSERT_EQ(rows.size(), 100u);
        EXPECT_EQ(rows[0].count, 3u);
        EXPECT_EQ(rows[10].count, 2u);  // x 10 and 12
    }
    // In a picture 2566 pixels wide the run passes the edge: the parse ends
    // with -1 after x = 2565; with x at the width it is skipped.
    TiffBytes t(false);
    auto narrow = ReadNote(
        false, {t.Bytes(0x0400, 7, DefectList(t, {Defect(2565, 0, 3, 1)})), t.Bytes(0x0401, 7, DefectList(t, {}))},
        2566, 10);
    OvkZPixelDefectList list;
    EXPECT_EQ(narrow->GetPixelDefects(&list), -1);
    EXPECT_EQ(list.GetCount(), 1);
    auto skipped = ReadNote(
        false, {t.Bytes(0x0400, 7, DefectList(t, {Defect(2565, 0, 3, 1)})), t.Bytes(0x0401, 7, DefectList(t, {}))},
        2565, 10);
    EXPECT_EQ(skipped->GetPixelDefects(&list), kOvkOk);
    // The list held one defect from the call before, so a count of 0 shows that the parse replaces
    // the old contents.
    EXPECT_EQ(list.GetCount(), 0);
    // Missing lists, lists of another type, no picture size, no list.
    auto missing = ReadNote(false, {t.Bytes(0x0400, 7, DefectList(t, {}))}, 100, 100);
    EXPECT_EQ(missing->GetPixelDefects(&list), -1);
    // Type 1 (BYTE) carries the same bytes as type 7 (UNDEFINED) and is still refused.
    auto typed = ReadNote(false, {t.Bytes(0x0400, 1, DefectList(t, {})), t.Bytes(0x0401, 7, DefectList(t, {}))}, 100,
                          100);
    EXPECT_EQ(typed->GetPixelDefects(&list), -1);
    auto sizeless = ReadNote(false, {t.Bytes(0x0400, 7, DefectList(t, {})), t.Bytes(0x0401, 7, DefectList(t, {}))});
    EXPECT_EQ(sizeless->GetPixelDefects(&list), -1);
    EXPECT_EQ(sizeless->GetPixelDefects(nullptr), -1);
}

TEST(OvkZTiffExifPentax, EmbeddedPreviewFollowsTheDirectory)
{
    for (bool big : {false, true}) {
        TiffBytes t(big);
        auto exif = ReadNote(big, {t.Short(0x0008, {1})});
        OvkZTiffExifTag before;
        // Tag 37500 is the MakerNote entry of the Exif directory. It has to be present before the
        // preview is added, or the size checks below would have no note to measure.
        ASSERT_EQ(exif->FindExifTag(&before, 0, 37500, nullptr), kOvkOk);
        Bytes preview(1000);
        for (size_t i = 0; i < preview.size(); ++i)
            preview[i] = static_cast<uint8_t>(i * 7);
        OvkZTypedBuffer<uint8_t> image(1000, 1);
        memcpy(image.GetData(), preview.data(), preview.size());
        // The edges are left 0, top 8, right 160 and bottom 112 in a picture of 160 by 120, which
        // leaves 8 rows above and 120 - 112 = 8 rows below the valid area.
        const OvkZRect valid(0, 8, 160, 112);
        ASSERT_EQ(exif->SetEmbeddingImage(&image, 160, 120, &valid), kOvkOk);
        const Bytes written = maker_note_test::Written(exif.get());

        OvkZTiffExifPentax again;
        ASSERT_EQ(ReadFromBytes(&again, written), kOvkOk);
        OvkZTiffExifTag tag;
        ASSERT_EQ(again.FindMakerNoteTag(&tag, 0x0002), kOvkOk);
        OvkZTypedBuffer<uint16_t> shorts;
        ASSERT_EQ(tag.GetShorts(&shorts), kOvkOk);
        EXPECT_EQ(shorts[0], 160);
        EXPECT_EQ(shorts[1], 120);
        int value = 0;
        ASSERT_EQ(again.GetMakerNoteInteger(&value, 0, 0x0003), kOvkOk);
        EXPECT_EQ(value, 1000);
        ASSERT_EQ(again.FindMakerNoteTag(&tag, 0x003E), kOvkOk);
        ASSERT_EQ(tag.GetShorts(&shorts), kOvkOk);
        // In host memory these bytes are the shorts 8, 8, 0, 0 on a little-endian machine: the
        // bars above and below, and none at the sides. GetShorts returns host order, so one
        // expectation serves both container orders.
        EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(shorts.GetData()),
                        reinterpret_cast<const uint8_t*>(shorts.GetData()) + 8),
                  Bytes({8, 0, 8, 0, 0, 0, 0, 0}));
        // The note grew by the directory's new tags and the 1,000 bytes; the
        // bytes lie where the offset says.
        OvkZTiffExifTag note;
        ASSERT_EQ(again.FindExifTag(&note, 0, 37500, nullptr), kOvkOk);
        // The 6 is the length of the header before the directory.
        EXPECT_EQ(note.GetValueDataSize(), 6 + static_cast<int>(again.GetMakerNoteIfd().GetByteSize()) + 1000);
        const int offset = again.GetEmbeddingImageOffset();
        ASSERT_GT(offset, 0);
        ASSERT_LE(static_cast<size_t>(offset) + 1000, written.size());
        EXPECT_EQ(Bytes(written.begin() + offset, written.begin() + offset + 1000), preview);
        // The distance from the start of the note to the preview equals everything but the last
        // 1000 bytes, so the preview is the last thing in the note.
        EXPECT_EQ(note.GetValueDataSize() - 1000, static_cast<int>(offset - note.GetValueOffset()));
        // Reading keeps the preview, so a second write loses nothing.
        ASSERT_EQ(again.GetEmbeddingImage().GetCount(), 1000);
        OvkZTiffExifPentax third;
        ASSERT_EQ(ReadFromBytes(&third, maker_note_test::Written(&again)), kOvkOk);
        EXPECT_EQ(maker_note_test::NoteTags(third).size(), maker_note_test::NoteTags(again).size());
        EXPECT_EQ(Bytes(third.GetEmbeddingImage().GetData(), third.GetEmbeddingImage().GetData() + 1000), preview);

        // Without a preview the four tags go.
        ASSERT_EQ(again.SetEmbeddingImage(nullptr, 0, 0, nullptr), kOvkOk);
        OvkZTiffExifPentax fourth;
        ASSERT_EQ(ReadFromBytes(&fourth, maker_note_test::Written(&again)), kOvkOk);
        for (int number : {0x0002, 0x0003, 0x0004, 0x003E})
            EXPECT_EQ(fourth.FindMakerNoteTag(nullptr, number), -1) << number;
        EXPECT_EQ(fourth.FindMakerNoteTag(nullptr, 0x0008), kOvkOk);
    }
}

TEST(OvkZTiffExifPentax, BuildersMarkTheWrittenPicture)
{
    TiffBytes t(false);
    auto exif = ReadNote(false, {t.Short(0x0008, {1})}, 16, 8);
    std::unique_ptr<OvkZTiffExif> tiff(
        exif->BuildTiffIfds(16, 8, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr, 0, 1, 1, 0x220));
    ASSERT_TRUE(tiff);
    // The kind is checked before the cast below, because static_cast does not test what the object
    // really is.
    ASSERT_EQ(tiff->GetKind(), 30);
    const OvkZTiffExifPentax* p = static_cast<const OvkZTiffExifPentax*>(tiff.get());
    int quality = 0;
    ASSERT_EQ(p->GetImagQuality(&quality), kOvkOk);
    EXPECT_EQ(quality, 3);
    EXPECT_EQ(p->GetColorSpaceUserSelect(), 1);
    std::unique_ptr<OvkZTiffExif> jpeg(exif->BuildStandardIfds(16, 8, 72, 72, 0, 0, nullptr, 0, 1, 0, 1, 0x220));
    ASSERT_TRUE(jpeg);
    // The pointer does not own its object; it now looks into the second result, which jpeg keeps
    // alive.
    p = static_cast<const OvkZTiffExifPentax*>(jpeg.get());
    ASSERT_EQ(p->GetImagQuality(&quality), kOvkOk);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(p->GetColorSpaceUserSelect(), 0);
    // The source keeps its own values.
    ASSERT_EQ(exif->GetImagQuality(&quality), kOvkOk);
    EXPECT_EQ(quality, 1);
}

}  // namespace ovkz_tiff_exif_pentax_test
}  // namespace
