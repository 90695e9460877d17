// Nikon: the plain and the header form of the note, the version and white
// balance, the sub-image directory, and the header written back.
#include <gtest/gtest.h>
#include <string.h>

#include "MakerNoteTestSupport.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_nikon_test {

using maker_note_test::Base;
using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::Entry;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// "Nikon", five more bytes, then "II"/"MM", 42 and the directory offset.
Bytes Header(bool big, uint32_t offset = 8)
{
    // Ten bytes come before the embedded TIFF header. Its directory offset counts from byte 10, so
    // the usual offset of 8 puts the directory at 10 + 8 = 18, right after the header.
    Bytes h = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    TiffBytes t(big);
    // The offset is only written into the header and nothing is placed there, so tests can name
    // positions outside the note.
    t.Header(offset);
    h.insert(h.end(), t.Bytes().begin(), t.Bytes().end());
    return h;
}

// Without the header form, `header` and `base` keep their defaults, which gives a note that starts
// with its directory and counts offsets from the file's TIFF header.
NotePlan Plan(bool big, bool headerForm, const std::vector<Entry>& entries)
{
    NotePlan plan;
    plan.big = big;
    plan.noteBig = big;
    plan.make = "NIKON CORPORATION";
    if (headerForm) {
        plan.header = Header(big);
        plan.base = Base::kNotePlus10;
    }
    plan.entries = entries;
    return plan;
}

TEST(OvkZTiffExifNikon, HeaderFormAndPlainForm)
{
    for (bool big : {false, true}) {
        TiffBytes t(big);
        const maker_note_test::Built header = maker_note_test::BuildTiff(Plan(big, true, {t.Short(0x0002, {0, 200})}));
        OvkZTiffExifNikon exif;
        ASSERT_EQ(ReadFromBytes(&exif, header.tiff), kOvkOk);
        // The header result is 18 for the header form, 0 for the plain form and -1 for a refused
        // header.
        EXPECT_EQ(exif.GetHeaderResult(), 18);
        EXPECT_EQ(exif.GetMakerNoteHeaderSize(), 18);
        // Offsets in the note count from the embedded TIFF header, ten bytes into the note.
        EXPECT_EQ(exif.GetMakerNoteBasePosition(), static_cast<int>(header.noteOffset) + 10);
        ASSERT_EQ(exif.GetMakerNoteTagCount(), 1);

        // The same note in a container of the other byte order is refused.
        Bytes swapped = header.tiff;
        // Only the two order letters change. A little-endian file then has a note marked "MM", and
        // a big-endian file one marked "II".
        swapped[header.noteOffset + 10] = swapped[header.noteOffset + 11] = big ? 'I' : 'M';
        OvkZTiffExifNikon refused;
        // A refused note does not fail the file. It shows only in the header result and in the
        // empty tag list.
        ASSERT_EQ(ReadFromBytes(&refused, swapped), kOvkOk);
        EXPECT_EQ(refused.GetHeaderResult(), -1);
        EXPECT_EQ(refused.GetMakerNoteTagCount(), 0);

        // The plain form: a directory at the note's first byte, offsets from
        // the TIFF header.
        const maker_note_test::Built plain = maker_note_test::BuildTiff(Plan(big, false, {t.Long(0x0003, {1, 2, 3})}));
        OvkZTiffExifNikon flat;
        ASSERT_EQ(ReadFromBytes(&flat, plain.tiff), kOvkOk);
        EXPECT_EQ(flat.GetHeaderResult(), 0);
        EXPECT_EQ(flat.GetMakerNoteBasePosition(), 0);
        int value = 0;
        ASSERT_EQ(flat.GetMakerNoteInteger(&value, 0, 3), kOvkOk);
        EXPECT_EQ(value, 1);
    }
}

TEST(OvkZTiffExifNikon, HeaderFieldsAreCheckedBeforeTheyAreRead)
{
    OvkZTiffExifNikon exif;
    // No file is read here, so the container's order has to be set by hand. It is compared with
    // the order named in the note's header.
    ASSERT_EQ(exif.SetByteOrder(1), kOvkOk);
    const Bytes good = Header(true);
    Bytes note = good;
    note.resize(20, 0);
    EXPECT_EQ(exif.FindMakerNoteDirectory(note.data(), static_cast<int>(note.size())), 18);
    // "nikon" in any case.
    note[0] = 'n';
    note[1] = 'I';
    EXPECT_EQ(exif.FindMakerNoteDirectory(note.data(), static_cast<int>(note.size())), 18);
    // A note that ends with its embedded TIFF header, or one byte after it:
    // the header's directory start (the directory itself is the reader's).
    EXPECT_EQ(exif.FindMakerNoteDirectory(note.data(), 18), 18);
    EXPECT_EQ(exif.GetMakerNoteHeaderSize(), 18);
    EXPECT_EQ(exif.FindMakerNoteDirectory(note.data(), 19), 18);
    // Shorter than its embedded TIFF header, or its directory beyond the note.
    EXPECT_EQ(exif.FindMakerNoteDirectory(note.data(), 17), -1);
    // A refused note also clears the header size that the successful calls before it had set to
    // 18.
    EXPECT_EQ(exif.GetMakerNoteHeaderSize(), 0);
    // The directory would start at 10 + 9 = 19, but the note has only 18 bytes.
    const Bytes past = Header(true, 9);
    EXPECT_EQ(exif.FindMakerNoteDirectory(past.data(), static_cast<int>(past.size())), -1);
    Bytes farHeader = Header(true, 0x7FFFFFF0);
    // The padding rules out shortness as the cause, so the refusal must come from the directory
    // offset.
    farHeader.resize(64, 0);
    EXPECT_EQ(exif.FindMakerNoteDirectory(farHeader.data(), static_cast<int>(farHeader.size())), -1);
    // Neither "II" nor "MM".
    note[10] = 'X';
    EXPECT_EQ(exif.FindMakerNoteDirectory(note.data(), static_cast<int>(note.size())), -1);
    // Not "Nikon": the plain form.
    EXPECT_EQ(exif.FindMakerNoteDirectory(reinterpret_cast<const uint8_t*>("Niko"), 4), 0);
    EXPECT_EQ(exif.GetHeaderResult(), 0);
}

TEST(OvkZTiffExifNikon, NoteOfItsHeaderAloneHasAnEmptyDirectory)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        // The note's count cut to its 18 header bytes: the directory that
        // follows in the file lies outside the note and is not read.
        TiffBytes t(big);
        maker_note_test::Built built = maker_note_test::BuildTiff(Plan(big, true, {t.Short(0x0002, {0, 200})}));
        // The cut to 18 bytes makes sense only if the directory starts exactly there.
        ASSERT_EQ(built.directoryOffset, built.noteOffset + 18);
        // The MakerNote entry (tag, type, count, offset) and the next-directory
        // field lie just before the note.
        const uint32_t countField = built.noteOffset - 4 - 4 - 4;
        // Writes 18 in the file's order: the shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16,
        // 24 for little-endian.
        for (int i = 0; i < 4; ++i)
            built.tiff[countField + i] = static_cast<uint8_t>(18u >> (big ? 24 - 8 * i : 8 * i));
        OvkZTiffExifNikon exif;
        ASSERT_EQ(ReadFromBytes(&exif, built.tiff), kOvkOk);
        // The header is accepted although nothing follows it within the note, which keeps this
        // case apart from a refused note.
        EXPECT_EQ(exif.GetHeaderResult(), 18);
        EXPECT_EQ(exif.GetMakerNoteHeaderSize(), 18);
        EXPECT_EQ(exif.GetMakerNoteTagCount(), 0);
    }
}

TEST(OvkZTiffExifNikon, VersionAndWhiteBalance)
{
    // The version may be stored as four ASCII digits or as four plain numbers, and both forms of
    // 0210 give 210. Three bytes, letters or a missing tag give -1. The gains count only for
    // versions 200 and 210 here; version 100 and unknown versions answer 1.0 even though the gains
    // tag is present.
    const struct {
        Bytes version;  // empty: no tag
        bool gains;
        int expected;
        double red, blue;
    } cases[] = {{{'0', '1', '0', '0'}, true, 100, 1.0, 1.0},
                 {{'0', '2', '0', '0'}, true, 200, 1.5, 1.25},
                 {{0, 2, 1, 0}, true, 210, 1.5, 1.25},
                 {{'0', '2', '1', '0'}, false, 210, 1.0, 1.0},
                 {{'0', '2', '1'}, true, -1, 1.0, 1.0},
                 {{'a', 'b', 'c', 'd'}, true, -1, 1.0, 1.0},
                 {{}, true, -1, 1.0, 1.0}};
    for (const auto& c : cases) {
        TiffBytes t(false);
        std::vector<Entry> entries;
        if (!c.version.empty())
            entries.push_back(t.Bytes(0x0001, 7, c.version));
        // The two rationals are 3/2 = 1.5 for red and 5/4 = 1.25 for blue.
        if (c.gains)
            entries.push_back(t.Rational(0x000C, {3, 2, 5, 4}));
        entries.push_back(t.Short(0x0002, {0, 100}));
        OvkZTiffExifNikon exif;
        ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::BuildTiff(Plan(false, false, entries)).tiff), kOvkOk);
        EXPECT_EQ(exif.GetVersion(), c.expected);
        // The variables start at 0, so a result of 1.0 must come from the call. The call succeeds
        // even when there are no usable gains.
        double r = 0, b = 0, g = 0;
        ASSERT_EQ(exif.GetWhiteBalance(&r, &b, &g), kOvkOk);
        EXPECT_EQ(r, c.red);
        EXPECT_EQ(b, c.blue);
        EXPECT_EQ(g, 1.0);
    }
    // An object that has read no file still answers, with scale 1, zero levels and a matrix that
    // has 1 on the diagonal element and 0 on the other element tested.
    OvkZTiffExifNikon exif;
    EXPECT_EQ(exif.GetWhiteBalanceScale(), 1.0);
    uint16_t levels[4] = {1, 1, 1, 1};
    ASSERT_EQ(exif.GetObCorrect(levels), kOvkOk);
    EXPECT_EQ(levels[2], 0);
    double m[9];
    ASSERT_EQ(exif.GetColorMatrix(m), kOvkOk);
    EXPECT_EQ(m[4], 1.0);
    EXPECT_EQ(m[1], 0.0);
}

TEST(OvkZTiffExifNikon, SubImageDirectory)
{
    // Both forms are needed because the offset in tag 0x0011 counts from a different base in each.
    for (bool headerForm : {false, true}) {
        TiffBytes t(true);
        // The sub-image directory follows the note's directory as a trailer.
        const std::vector<Entry> sub = {t.Long(0x0201, {4096}), t.Long(0x0202, {1234})};
        // Built at position 0 only to learn its size, which does not depend on the position.
        const Bytes sized = maker_note_test::DirectoryAt(true, 0, sub);
        NotePlan plan = Plan(true, headerForm, {t.Short(0x0002, {0, 100}), t.Long(0x0011, {0})});
        plan.trailer = sized;
        maker_note_test::Built built = maker_note_test::BuildTiff(plan);
        // The trailer ends the note, so its position in the file is the note's end less the
        // trailer's size.
        const uint32_t trailer = built.noteOffset + built.noteLength - static_cast<uint32_t>(sized.size());
        const uint32_t base = headerForm ? built.noteOffset + 10 : 0;
        // The second build replaces the placeholders with offsets counted from the note's base.
        // The sizes are unchanged, so the positions taken from the first build still hold.
        plan.trailer = maker_note_test::DirectoryAt(true, trailer - base, sub);
        plan.entries[1] = t.Long(0x0011, {trailer - base});
        built = maker_note_test::BuildTiff(plan);

        OvkZStorageMemBrowse stream(built.tiff.data(), static_cast<int>(built.tiff.size()));
        OvkZTiffExifNikon exif;
        ASSERT_EQ(exif.Read(&stream), kOvkOk);
        int at = -1;
        const OvkZTiffExifIFD* ifd = exif.GetSubImageIfd(&at, 0);
        ASSERT_NE(ifd, nullptr) << headerForm;
        // The call gives back the base from which the sub-image offsets count: 0 for the plain
        // form and ten bytes into the note for the header form.
        EXPECT_EQ(at, static_cast<int>(base));
        EXPECT_EQ(ifd->GetTagCount(), 2);
        // There is one sub-image directory, so index 1 gives null. The position pointer may be
        // left out.
        EXPECT_EQ(exif.GetSubImageIfd(nullptr, 1), nullptr);
        int value = 0;
        ASSERT_EQ(exif.GetSubImageInteger(&value, 0, 0x0202), kOvkOk);
        EXPECT_EQ(value, 1234);
        EXPECT_EQ(exif.GetSubImageInteger(&value, 1, 0x0202), -1);
        OvkZTiffExifTag tag;
        int index = -1;
        ASSERT_EQ(exif.FindSubImageTag(&tag, 0, 0x0201, &index), kOvkOk);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(exif.FindSubImageTag(&tag, 0, 0x0203, nullptr), -1);

        std::string out;
        ASSERT_EQ(
            exif.DumpStructure([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out, &stream),
            kOvkOk);
        char line[80];
        // The line covers the directory's 2-byte count field and names positions in the file, not
        // offsets from the note's base.
        snprintf(line, sizeof line, "0x%08x - 0x%08x : SubImageIFD EntryNum(TagCount=2)\n", trailer, trailer + 1);
        EXPECT_NE(out.find(line), std::string::npos) << out;
        // 514 is tag 0x0202 in decimal.
        EXPECT_NE(out.find(": SubImageIFD (  514)"), std::string::npos) << out;
    }
}

TEST(OvkZTiffExifNikon, HeaderFormIsWrittenBackWithItsHeader)
{
    TiffBytes t(true);
    OvkZTiffExifNikon exif;
    // The gains are two rationals of 16 bytes in all, so the note also has a value out of line,
    // whose offset must be written anew from the note's base.
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::BuildTiff(
                                       Plan(true, true, {t.Short(0x0002, {0, 200}), t.Rational(0x000C, {3, 2, 5, 4})}))
                                       .tiff),
              kOvkOk);
    const Bytes written = maker_note_test::Written(&exif);
    OvkZTiffExifNikon again;
    ASSERT_EQ(ReadFromBytes(&again, written), kOvkOk);
    EXPECT_EQ(again.GetHeaderResult(), 18);
    EXPECT_TRUE(maker_note_test::NoteTags(again) == maker_note_test::NoteTags(exif));
    OvkZTiffExifTag note;
    ASSERT_EQ(again.FindExifTag(&note, 0, 37500, nullptr), kOvkOk);
    const Bytes header = Header(true);
    // All 18 bytes are compared, including the five after the name, the order letters and the
    // directory offset of 8.
    EXPECT_EQ(Bytes(note.GetValueData(), note.GetValueData() + 18), header);

    // A container that read no note of its own writes the plain form.
    OvkZTiffExifNikon fresh;
    // The note is stored as tag 37500 of the Exif directory, so a main directory and an Exif
    // directory are put in place before a note tag is set.
    ASSERT_EQ(fresh.InsertIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    ASSERT_EQ(fresh.InsertExifIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    OvkZTiffExifTag tag;
    // The bytes are two rationals in memory order, 18/1 and 70/1 on a little-endian machine. They
    // take 16 bytes and so again lie out of line.
    ASSERT_EQ(tag.SetValues(0x0084, OvkZTiffExifTypeDefine::kTypeRational, "\x12\0\0\0\1\0\0\0\x46\0\0\0\1\0\0\0", 2),
              kOvkOk);
    ASSERT_EQ(fresh.SetMakerNoteTag(tag, 0), kOvkOk);
    // Without a header read from a file the size stays 0, and the note is written from its
    // directory on. Reading it back gives header result 0.
    EXPECT_EQ(fresh.GetMakerNoteHeaderSize(), 0);
    OvkZTiffExifNikon read;
    ASSERT_EQ(ReadFromBytes(&read, maker_note_test::Written(&fresh)), kOvkOk);
    EXPECT_EQ(read.GetHeaderResult(), 0);
    EXPECT_TRUE(maker_note_test::NoteTags(read) == maker_note_test::NoteTags(fresh));
}

}  // namespace ovkz_tiff_exif_nikon_test
}  // namespace
