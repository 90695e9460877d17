// The maker-note base: kinds, the search through the Exif directories, notes
// that are not the maker's or are damaged, the tag operations, the two-pass
// writing and the maker note in the byte map and the listing.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>

#include "MakerNoteTestSupport.h"
#include "OvkZMapAnalize.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovkz_tiff_exif_with_maker_note_test {

using maker_note_test::Base;
using maker_note_test::Bytes;
using maker_note_test::NotePlan;
using metadata_test::Entry;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// A maker class whose answers the test chooses.
class TestNote : public OvkZTiffExifWithMakerNote {
public:
    // Hands out the prepared answers one per call, so a test steers the search note by note. A
    // negative answer rejects the note, kStopSearch ends the search, and zero or more is the place
    // of the directory counted from the note's first byte: {-1, 4} rejects the first note and
    // finds the second one's directory after four bytes.
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override
    {
        ++calls;
        lastLength = length;
        // With no answers left the directory is taken to begin at the note's first byte, which
        // suits notes built by Plain without a header.
        if (answers.empty())
            return 0;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    int GetMakerNoteHeaderSize() const override { return header; }
    OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const override
    {
        // The header must be zero or more when this runs, because the cast turns -1 into the
        // largest size_t. The test that sets -1 expects the build to be refused.
        memset(buffer, 'H', static_cast<size_t>(header));
        return kOvkOk;
    }
    std::vector<int> answers;
    int header = 0;
    int calls = 0;
    int lastLength = 0;
};

// A kind that has no entry among the names, so that GetKindName has to fall back to "UNKNOWN".
class UnknownKind : public TestNote {
public:
    int GetKind() const override { return 99; }
};

// Mixes both places a TIFF value can have: the one SHORT fits into the entry's four-byte field,
// while three LONGs (12 bytes) and the text need space outside the directory. The order given must
// be the one the note is written in.
std::vector<Entry> SomeEntries(bool big)
{
    TiffBytes t(big);
    return {t.Short(0x0001, {7}), t.Long(0x0002, {1, 2, 3}), t.Ascii(0x0003, "text value")};
}

// The plan most tests start from: file and note share one byte order, and the three entries of
// SomeEntries follow the header, if there is one. Tests then change single fields before handing
// it to BuildTiff.
NotePlan Plain(bool big, Bytes header = {})
{
    NotePlan plan;
    plan.big = big;
    plan.noteBig = big;
    plan.make = "Maker";
    plan.header = header;
    plan.entries = SomeEntries(big);
    return plan;
}

// DumpContents delivers its text in pieces; the callback gets the string back through the void
// pointer and appends each piece. A failed dump is reported but the text so far is still returned,
// so the caller's own checks run too.
std::string Listing(const OvkZTiffExif& exif)
{
    std::string out;
    EXPECT_EQ(exif.DumpContents([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out),
              kOvkOk);
    return out;
}

TEST(OvkZTiffExifWithMakerNote, EveryClassAnswersItsKindAndName)
{
    // Each row makes its object through a function, since the classes differ and the loop needs a
    // new object that it can own.
    struct Case {
        std::function<OvkZTiffExif*()> make;
        int kind;
        const char* name;
    };
    const Case cases[] = {
        {[] { return new OvkZTiffExif(); }, 0, "Base"},
        {[] { return new TestNote(); }, 10, "WithMakerNote"},
        {[] { return new OvkZTiffExifTalvorn(); }, 20, "Talvorn"},
        {[] { return new OvkZTiffExifPentax(); }, 30, "Pentax"},
        {[] { return new OvkZTiffExifMamiya(); }, 40, "Mamiya"},
        {[] { return new OvkZTiffExifNikon(); }, 50, "Nikon"},
        {[] { return new OvkZTiffExifMinolta(); }, 60, "Minolta"},
        {[] { return new OvkZTiffExifFuji(); }, 70, "Fuji"},
        {[] { return new OvkZTiffExifCanon(); }, 80, "Canon"},
        {[] { return new UnknownKind(); }, 99, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OvkZTiffExif> exif(c.make());
        EXPECT_EQ(exif->GetKind(), c.kind);
        EXPECT_STREQ(exif->GetKindName(), c.name);
        // A clone is of the same class.
        std::unique_ptr<OvkZTiffExif> clone(exif->Clone());
        ASSERT_TRUE(clone);
        // TestNote and UnknownKind do not override Clone, so a clone of theirs is not asked for
        // its kind. For them and for the base class it is enough that a clone comes back.
        if (c.kind >= 20 && c.kind <= 80) {
            EXPECT_EQ(clone->GetKind(), c.kind);
        }
    }
}

TEST(OvkZTiffExifWithMakerNote, FileWithoutMakerNoteReadsWithAnEmptyNote)
{
    TiffBytes t(false);
    t.Header(8);
    t.Ifd({t.Ascii(271, "Canon")});
    OvkZTiffExifCanon exif;
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::JpegOf(t.Bytes())), kOvkOk);
    EXPECT_EQ(exif.GetMakerNoteTagCount(), 0);
    const std::string listing = Listing(exif);
    const std::string last = "MakerNote IFD [Canon] (Tag Count = 0)\n";
    // Guards the subtraction below: with a shorter listing the unsigned difference would wrap
    // round and substr would throw.
    ASSERT_GE(listing.size(), last.size());
    EXPECT_EQ(listing.substr(listing.size() - last.size()), last);

    // A maker class's own table comes back for null; a class without one
    // leaves the section out.
    ASSERT_EQ(exif.SetMakerNoteTagNames(nullptr), kOvkOk);
    EXPECT_EQ(exif.GetMakerNoteTagNames(), OvkZTiffExifCanon::GetTagNames());
    // TestNote brings no table of tag names, so its section shows up once a table is set, even
    // with a tag count of 0, and goes away again with null.
    TestNote note;
    ASSERT_EQ(ReadFromBytes(&note, maker_note_test::JpegOf(t.Bytes())), kOvkOk);
    EXPECT_EQ(Listing(note).find("MakerNote IFD"), std::string::npos);
    ASSERT_EQ(note.SetMakerNoteTagNames(OvkZTiffExifCanon::GetTagNames()), kOvkOk);
    EXPECT_NE(Listing(note).find("MakerNote IFD [WithMakerNote] (Tag Count = 0)\n"), std::string::npos);
    ASSERT_EQ(note.SetMakerNoteTagNames(nullptr), kOvkOk);
    EXPECT_EQ(Listing(note).find("MakerNote IFD"), std::string::npos);
}

TEST(OvkZTiffExifWithMakerNote, NotesThatAreNotTheMakersOrAreDamagedLeaveTheNoteEmpty)
{
    // A note the class rejects: the file is read, the note stays empty.
    {
        // The note's first bytes are not a header Pentax knows. The directory count below shows
        // that the rest of the file was read nevertheless.
        OvkZTiffExifPentax pentax;
        ASSERT_EQ(ReadFromBytes(&pentax, maker_note_test::BuildTiff(Plain(false, {'X', 'Y', 'Z', 0, 0, 0})).tiff),
                  kOvkOk);
        EXPECT_EQ(pentax.GetMakerNoteTagCount(), 0);
        EXPECT_EQ(pentax.GetIfdCount(), 1);
    }
    // Shorter than the header.
    for (int length : {0, 5, 7}) {
        // The full header takes eight bytes, so the lengths 0, 5 and 7 all cut it short.
        Bytes header = {'T', 'A', 'L', 'V', 'O', 0, 1, 0};
        header.resize(static_cast<size_t>(length));
        // The note is the header alone, or less.
        TiffBytes t(false);
        t.Header(8);
        std::map<uint16_t, uint32_t> fields;
        t.Ifd({t.Ascii(271, "TALVORN"), t.Long(34665, {0})}, 0, &fields);
        t.Align();
        // The pointer was written as 0, because the place of the Exif directory is known only once
        // IFD0 and its values are laid down. After Align the block's size is that place.
        t.Put32At(fields[34665], t.Size());
        // A value of up to four bytes lies in the entry's own field, so length 0 is written as a
        // raw entry with an empty field. Lengths 5 and 7 go outside the directory.
        t.Ifd({length <= 4 ? TiffBytes::Raw(37500, 7, static_cast<uint32_t>(length), 0) : t.Bytes(37500, 7, header)});
        OvkZTiffExifTalvorn talvorn;
        ASSERT_EQ(ReadFromBytes(&talvorn, t.Bytes()), kOvkOk) << length;
        EXPECT_EQ(talvorn.GetMakerNoteTagCount(), 0) << length;
    }
    // A directory that starts beyond the note (Fuji's offset field).
    {
        // The four bytes after the name are a little-endian offset: E8 03 00 00 is 0x03E8, or
        // 1000, far past the end of this small note.
        NotePlan plan = Plain(false, {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0xE8, 0x03, 0, 0});
        plan.base = Base::kNoteStart;
        OvkZTiffExifFuji fuji;
        ASSERT_EQ(ReadFromBytes(&fuji, maker_note_test::BuildTiff(plan).tiff), kOvkOk);
        EXPECT_EQ(fuji.GetMakerNoteTagCount(), 0);
    }
    // A value of the note that lies beyond the file: the strict reading
    // empties the whole note, the file is still read.
    {
        NotePlan plan = Plain(true, {'T', 'A', 'L', 'V', 'O', 0, 1, 0});
        // Four values of type 4 (LONG) take 16 bytes, and the field places them at 0x00FFFFF0,
        // almost 16 MB into a file that is far smaller. The other three entries are sound, yet
        // they are dropped with this one.
        plan.entries.push_back(TiffBytes::Raw(0x0004, 4, 4, 0x00FFFFF0));
        OvkZTiffExifTalvorn talvorn;
        ASSERT_EQ(ReadFromBytes(&talvorn, maker_note_test::BuildTiff(plan).tiff), kOvkOk);
        EXPECT_EQ(talvorn.GetMakerNoteTagCount(), 0);
        EXPECT_EQ(talvorn.GetIfdCount(), 1);
    }
}

// Two Exif directories: the first with a note the class rejects, the second
// with one it takes.
Bytes TwoExifDirectories()
{
    // Built in chain order with pointers patched afterwards: IFD0, then IFD1 linked through next0,
    // then the two Exif directories. Their order in the chain decides which note the search meets
    // first.
    TiffBytes t(false);
    t.Header(8);
    std::map<uint16_t, uint32_t> f0, f1;
    uint32_t next0 = 0;
    t.Ifd({t.Long(34665, {0})}, 0, &f0, &next0);
    t.Align();
    t.Put32At(next0, t.Size());
    t.Ifd({t.Long(34665, {0})}, 0, &f1);
    t.Align();
    t.Put32At(f0[34665], t.Size());
    t.Ifd({t.Bytes(37500, 7, {'N', 'O', 'P', 'E', 0, 0, 0, 0, 0, 0})});
    t.Align();
    t.Put32At(f1[34665], t.Size());
    // The second Exif directory is written by hand because its note must know its own address. A
    // directory with one entry takes 2 bytes for the count, 12 for the entry and 4 for the link,
    // so the value begins 18 bytes on.
    const uint32_t exif = t.Size();
    const uint32_t note = exif + 18;
    // The note's directory is built for the address right behind "GOOD", hence note + 4. The
    // answer 4 in the test below points at the same place.
    const Bytes dir = maker_note_test::DirectoryAt(false, note + 4, {t.Short(0x0042, {42})});
    Bytes value = {'G', 'O', 'O', 'D'};
    value.insert(value.end(), dir.begin(), dir.end());
    // The 18 bytes counted above: entry count, tag 37500, type 7, value size, value offset and an
    // ending link of 0. Adding a field here would move the value away from the address stored in
    // the entry.
    t.Add16(1);
    t.Add16(37500);
    t.Add16(7);
    t.Add32(static_cast<uint32_t>(value.size()));
    t.Add32(note);
    t.Add32(0);
    t.AddBytes(value);
    return t.Bytes();
}

TEST(OvkZTiffExifWithMakerNote, SearchGoesOnAfterARejectedNoteAndEndsOnStop)
{
    const Bytes file = TwoExifDirectories();
    TestNote note;
    // The first answer rejects the note "NOPE", the second says that the directory starts behind
    // "GOOD". Two calls and the value 42 prove that the second note was used.
    note.answers = {-1, 4};
    ASSERT_EQ(ReadFromBytes(&note, file), kOvkOk);
    EXPECT_EQ(note.calls, 2);
    ASSERT_EQ(note.GetMakerNoteTagCount(), 1);
    int value = 0;
    ASSERT_EQ(note.GetMakerNoteInteger(&value, 0, 0x0042), kOvkOk);
    EXPECT_EQ(value, 42);

    // The stop answer ends the search and keeps the note as it was.
    note.answers = {TestNote::kStopSearch};
    // The same object reads again, so the counter has to start anew. The one tag it still holds
    // afterwards comes from the first reading.
    note.calls = 0;
    ASSERT_EQ(ReadFromBytes(&note, file), kOvkOk);
    EXPECT_EQ(note.calls, 1);
    EXPECT_EQ(note.GetMakerNoteTagCount(), 1);

    // A file without any note leaves it as well.
    TiffBytes t(false);
    t.Header(8);
    t.Ifd({t.Short(256, {1})});
    ASSERT_EQ(ReadFromBytes(&note, t.Bytes()), kOvkOk);
    EXPECT_EQ(note.GetMakerNoteTagCount(), 1);
}

TEST(OvkZTiffExifWithMakerNote, TagOperationsTakeOnlyDirectoryZero)
{
    OvkZTiffExifCanon exif;
    // Canon's note is read here without any header in front of its directory.
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::BuildTiff(Plain(true)).tiff), kOvkOk);
    ASSERT_EQ(exif.GetMakerNoteTagCount(), 3);
    int value = 0;
    EXPECT_EQ(exif.GetMakerNoteInteger(&value, 0, 1), kOvkOk);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(exif.GetMakerNoteInteger(&value, 1, 1), -1);
    EXPECT_EQ(exif.GetMakerNoteInteger(&value, 0, 0x0099), -1);
    OvkZTiffExifTag tag;
    // With three tags the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(exif.GetMakerNoteTagAt(&tag, 3), -1);
    EXPECT_EQ(exif.GetMakerNoteTagAt(&tag, -1), -1);
    // A null tag is allowed and merely asks whether the note has tag 2.
    EXPECT_EQ(exif.FindMakerNoteTag(nullptr, 2), kOvkOk);
    EXPECT_EQ(exif.FindMakerNoteTag(&tag, 9), -1);

    ASSERT_EQ(tag.SetShort(0x0001, 9), kOvkOk);
    EXPECT_EQ(exif.SetMakerNoteTag(tag, 1), -1);
    EXPECT_EQ(exif.SetMakerNoteTag(tag, 0), kOvkOk);  // replaces
    // Number 0 is lower than the numbers 1 to 3 already there, so the new tag has to appear at
    // index 0 and the count has to grow to 4.
    ASSERT_EQ(tag.SetShort(0x0000, 5), kOvkOk);
    EXPECT_EQ(exif.SetMakerNoteTag(tag, 0), kOvkOk);  // inserts in order
    ASSERT_EQ(exif.GetMakerNoteTagCount(), 4);
    ASSERT_EQ(exif.GetMakerNoteTagAt(&tag, 0), kOvkOk);
    EXPECT_EQ(tag.GetTag(), 0);
    EXPECT_EQ(exif.GetMakerNoteInteger(&value, 0, 1), kOvkOk);
    EXPECT_EQ(value, 9);

    // Removal has three answers: -1 for a directory other than 0, 1 for a tag that is not there,
    // and kOvkOk for a tag taken out. Only the last call changes the count, from 4 to 3.
    EXPECT_EQ(exif.RemoveMakerNoteTag(1, 2), -1);
    EXPECT_EQ(exif.RemoveMakerNoteTag(0, 0x0077), 1);
    EXPECT_EQ(exif.RemoveMakerNoteTag(0, 2), kOvkOk);
    EXPECT_EQ(exif.GetMakerNoteTagCount(), 3);
}

TEST(OvkZTiffExifWithMakerNote, WrittenNoteReadsBackWithItsTagsAndThePreparedSize)
{
    for (bool big : {false, true}) {
        OvkZTiffExifTalvorn exif;
        ASSERT_EQ(
            ReadFromBytes(&exif, maker_note_test::JpegOf(
                                     maker_note_test::BuildTiff(Plain(big, {'T', 'A', 'L', 'V', 'O', 0, 7, 0})).tiff)),
            kOvkOk);
        ASSERT_EQ(exif.GetMakerNoteTagCount(), 3);
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetShort(0x0001, 1234), kOvkOk);
        ASSERT_EQ(exif.SetMakerNoteTag(tag, 0), kOvkOk);
        // The size is asked for before writing, so it has to include the note that is built anew.
        // A difference would mean that the sizing and the writing pass lay out the note
        // differently.
        const int prepared = exif.PrepareForWrite();
        const Bytes block = maker_note_test::Written(&exif);
        EXPECT_EQ(static_cast<int>(block.size()), prepared);

        OvkZTiffExifTalvorn again;
        ASSERT_EQ(ReadFromBytes(&again, block), kOvkOk);
        EXPECT_EQ(again.GetVersion(), 7);  // the header carries the version read
        EXPECT_TRUE(maker_note_test::NoteTags(again) == maker_note_test::NoteTags(exif));
        int value = 0;
        ASSERT_EQ(again.GetMakerNoteInteger(&value, 0, 1), kOvkOk);
        EXPECT_EQ(value, 1234);
        // The written note begins with the header.
        OvkZTiffExifTag note;
        ASSERT_EQ(again.FindExifTag(&note, 0, 37500, nullptr), kOvkOk);
        // The size is checked first so that the comparison stays within the value. It has to be
        // memcmp, since the header contains zero bytes.
        ASSERT_GE(note.GetValueDataSize(), 8);
        EXPECT_EQ(memcmp(note.GetValueData(), "TALVO\0\7\0", 8), 0);
    }
}

TEST(OvkZTiffExifWithMakerNote, ANoteThatCannotBeBuiltLeavesTheMakerNoteEntry)
{
    // The class takes no note from this file, so the entry is written as read.
    const Bytes file = maker_note_test::BuildTiff(Plain(false, {'X', 'Y', 'Z', 0, 0, 0})).tiff;
    OvkZTiffExifPentax pentax;
    ASSERT_EQ(ReadFromBytes(&pentax, file), kOvkOk);
    OvkZTiffExifTag before;
    ASSERT_EQ(pentax.FindExifTag(&before, 0, 37500, nullptr), kOvkOk);
    // The base class has no maker-note handling, so it shows entry 37500 just as it was written.
    OvkZTiffExif plain;
    ASSERT_EQ(ReadFromBytes(&plain, maker_note_test::Written(&pentax)), kOvkOk);
    OvkZTiffExifTag after;
    ASSERT_EQ(plain.FindExifTag(&after, 0, 37500, nullptr), kOvkOk);
    ASSERT_EQ(after.GetValueDataSize(), before.GetValueDataSize());
    EXPECT_EQ(memcmp(after.GetValueData(), before.GetValueData(), static_cast<size_t>(before.GetValueDataSize())), 0);

    // A negative header size is no header: nothing is built, nothing written
    // before the buffer.
    TestNote note;
    ASSERT_EQ(ReadFromBytes(&note, maker_note_test::BuildTiff(Plain(false)).tiff), kOvkOk);
    ASSERT_EQ(note.GetMakerNoteTagCount(), 3);
    // The note itself has three tags and could be written; the header size alone stops the build.
    note.header = -1;
    OvkZTypedBuffer<uint8_t> data;
    EXPECT_EQ(note.BuildMakerNoteData(&data, 0), -1);
    // Failing to build the note does not fail the write: a block still comes out.
    EXPECT_FALSE(maker_note_test::Written(&note).empty());
}

TEST(OvkZTiffExifWithMakerNote, ByteMapShowsTheNotesDirectoryInPlaceOfItsValue)
{
    const maker_note_test::Built built = maker_note_test::BuildTiff(Plain(false, {'T', 'A', 'L', 'V', 'O', 0, 1, 0}));
    OvkZStorageMemBrowse stream(built.tiff.data(), static_cast<int>(built.tiff.size()));
    OvkZTiffExifTalvorn exif;
    // The container is read from the stream directly, because DumpStructure below is handed the
    // same stream again.
    ASSERT_EQ(exif.Read(&stream), kOvkOk);
    std::string out;
    ASSERT_EQ(
        exif.DumpStructure([](const char* text, void* c) { *static_cast<std::string*>(c) += text; }, &out, &stream),
        kOvkOk);
    char line[96];
    // A directory starts with its two-byte entry count, so the range ends one byte after its
    // offset.
    snprintf(line, sizeof line, "0x%08x - 0x%08x : MakerNote IFD EntryNum(TagCount=3)\n", built.directoryOffset,
             built.directoryOffset + 1);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // The number in brackets is the tag, padded to five places. Tag 3 is the text, which is too
    // long for its entry and therefore also gets a value range of its own.
    EXPECT_NE(out.find(": MakerNote IFD (    3)[0x"), std::string::npos) << out;
    EXPECT_NE(out.find(": MakerNote IFD Value (    3)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exif-IFD0 Value (37500)"), std::string::npos) << out;
    // Only the header's eight bytes are left unreferenced.
    snprintf(line, sizeof line, "0x%08x - 0x%08x : UnReferenced Data (Bytes=8) 54 41 4c 56 4f 00 01 00 \n",
             built.noteOffset, built.noteOffset + 7);
    // The bytes 54 41 4c 56 4f spell "TALVO", followed by 00 01 00. The range runs from the note's
    // offset to seven bytes later.
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

TEST(OvkZTiffExifWithMakerNote, CopiesCarryTheNote)
{
    OvkZTiffExifCanon exif;
    ASSERT_EQ(ReadFromBytes(&exif, maker_note_test::BuildTiff(Plain(false)).tiff), kOvkOk);
    OvkZTiffExifCanon copy(exif);
    EXPECT_TRUE(maker_note_test::NoteTags(copy) == maker_note_test::NoteTags(exif));
    // Starts empty, so whatever it holds after AssignFrom came from the source.
    OvkZTiffExifCanon assigned;
    ASSERT_EQ(assigned.AssignFrom(exif), kOvkOk);
    EXPECT_TRUE(maker_note_test::NoteTags(assigned) == maker_note_test::NoteTags(exif));
    // Compares pointers: the copy has to use the very same name table.
    EXPECT_EQ(assigned.GetMakerNoteTagNames(), exif.GetMakerNoteTagNames());
    EXPECT_EQ(assigned.GetIfdCount(), 1);
}

}  // namespace ovkz_tiff_exif_with_maker_note_test
}  // namespace
