// Pentax TIFF sources: a grey TIFF of 12 or 16 bits read through the codec
// library's TIFF decoder by path, samples times 16 in kind 40, the "PENTAX"
// note's checks and the bytes of its entries 1 and 2, the end of the rows,
// and refusals of streams that are not files.
#include <gtest/gtest.h>

#include <memory>

#include "CameraRawTestSupport.h"
#include "OvkRawSourceCamera.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

namespace {

using namespace camera_raw_test;
namespace ovk_raw_source_pentax_tiff_test {

// The note: "PENTAX", the version in the file's order, then a directory at
// byte 8 whose offsets count from the note's start.
Bytes PentaxNote(bool big, int version, int entry1Count, int entry2Count)
{
    // The first eight bytes are set aside before any entry is added, so that the offsets count
    // from the note's start. They are overwritten with the name and version once the directory is
    // complete.
    TiffBytes d(big);
    d.Bytes().assign(8, 0);
    std::vector<Entry> entries;
    Bytes one(static_cast<size_t>(entry1Count)), two(static_cast<size_t>(entry2Count));
    // The two entries use separate value ranges, so a byte in the parsed result tells where it
    // came from: nine bytes give 0x10 to 0x18, sixteen give 0x40 to 0x4F.
    for (size_t i = 0; i < one.size(); ++i)
        one[i] = static_cast<uint8_t>(0x10 + i);
    for (size_t i = 0; i < two.size(); ++i)
        two[i] = static_cast<uint8_t>(0x40 + i);
    // A count of zero leaves the entry out altogether; it does not write an empty one.
    if (entry1Count > 0)
        entries.push_back(d.Bytes(1, 1, one));
    if (entry2Count > 0)
        entries.push_back(d.Bytes(2, 1, two));
    // An entry of another number, which keeps the directory from being empty and which a reader of
    // entries 1 and 2 has to pass over.
    entries.push_back(d.Short(3, {7}));
    d.Ifd(entries);
    Bytes note = d.Bytes();
    memcpy(note.data(), "PENTAX", 6);
    // Version 1 is stored as 00 01 in a big-endian note and as 01 00 in a little-endian one. Read
    // in the wrong order it becomes 256.
    note[6] = static_cast<uint8_t>(big ? version >> 8 : version);
    note[7] = static_cast<uint8_t>(big ? version : version >> 8);
    return note;
}

// Writes an uncompressed grey TIFF with one row a strip. The note is taken as finished bytes, so a
// test can damage it or choose its byte order apart from the file's.
Bytes GreyTiff(bool big, int width, int height, int bits, const std::vector<int>& s, const Bytes& note)
{
    RawTiffPlan plan;
    plan.big = big;
    TiffBytes t(big);
    std::vector<uint32_t> offsets, counts;
    for (int y = 0; y < height; ++y) {
        offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
        const std::vector<int> row(s.begin() + static_cast<long>(y) * width,
                                   s.begin() + static_cast<long>(y + 1) * width);
        Bytes stored;
        if (bits == 12) {
            stored = Pack12(row);
            // A 12-bit row ends on a whole byte, as TIFF rows do. Five samples are 60 bits, and
            // (60 + 7) / 8 gives 8 bytes; the resize brings the packed row to that length so that
            // the next strip starts where its offset says.
            stored.resize(static_cast<size_t>((width * 12 + 7) / 8));
        } else {
            // Words of 16 bits follow the file's byte order, unlike the packed 12-bit samples,
            // which are written alike for both orders.
            for (int v : row)
                AddWord(&stored, static_cast<unsigned>(v), big);
        }
        // Taken after the resize, so the byte count matches what is really appended to the data.
        counts.push_back(static_cast<uint32_t>(stored.size()));
        plan.data.insert(plan.data.end(), stored.begin(), stored.end());
    }
    plan.ifd0 = {t.Long(256, {static_cast<uint32_t>(width)}),
                 t.Long(257, {static_cast<uint32_t>(height)}),
                 t.Short(258, {static_cast<uint16_t>(bits)}),
                 t.Short(259, {1}),
                 t.Short(262, {1}),
                 t.Long(273, offsets),
                 t.Short(277, {1}),
                 t.Long(278, {1}),
                 t.Long(279, counts)};
    plan.noteBytes = note;
    plan.withExif = true;
    return BuildRawTiff(plan);
}

std::vector<int> Samples(int count)
{
    // 613 is odd, so the first 4096 values are all different and a misplaced sample shows. They
    // run 17, 630, 1243 and so on, wrapping below 4096, which also keeps a value times 16 within
    // 16 bits.
    std::vector<int> v(static_cast<size_t>(count));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int>((i * 613 + 17) % 4096);
    return v;
}

// A file storage over path, open for reading.
std::unique_ptr<OvkZStorageFile> OpenFile(const std::string& path)
{
    // Ownership goes to the caller. The tests hand the bare pointer to a source declared after it,
    // so the source is destroyed first.
    std::unique_ptr<OvkZStorageFile> file(new OvkZStorageFile(path.c_str()));
    if (file->Open(1) != kOvkOk)
        return nullptr;
    return file;
}

TEST(OvkRawSourcePentax40, GreyTiffSamplesTimesSixteenAndTheEnd)
{
    corvane_test::TempFolder folder;
    struct Case {
        int bits, width;
        bool big;
    };
    // Width 5 at 12 bits ends a row in the middle of a byte, while width 6 fills its nine bytes
    // exactly. Both byte orders occur at each depth.
    for (const Case& c : {Case{12, 5, false}, Case{12, 6, true}, Case{16, 6, false}, Case{16, 3, true}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width << ", big " << c.big);
        const int height = 3;
        const std::vector<int> s = Samples(c.width * height);
        const std::string path = folder.File("pentax.tif");
        ASSERT_TRUE(corvane_test::WriteWholeFile(
            path, GreyTiff(c.big, c.width, height, c.bits, s, PentaxNote(c.big, 1, 9, 16))));
        std::unique_ptr<OvkZStorageFile> file = OpenFile(path);
        ASSERT_NE(file, nullptr);
        OvkRawSourcePentax40 source;
        // Start values other than zero show that Open really writes the offsets.
        int w = 0, h = 0, left = 5, top = 5;
        const OvkRawCropRect crop = {0, 0, 1, 1};
        // A crop is refused even though it lies inside the picture, and the refusal must leave the
        // source fit for the next Open.
        EXPECT_EQ(source.Open(file.get(), &w, &h, &crop, &left, &top), kOvkFailed);
        ASSERT_EQ(source.Open(file.get(), &w, &h, nullptr, &left, &top), kOvkOk);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        // The refused second Open must not disturb the open picture, whose rows are read further
        // down.
        EXPECT_EQ(source.Open(file.get(), &w, &h, nullptr, &left, &top), kOvkFailed);  // open already
        ASSERT_NE(source.GetMakerData(), nullptr);
        // The result joins the two entries: bytes 0 to 8 come from entry 1, and bytes 9 to 24 from
        // entry 2, 9 + 16 = 25 in all.
        EXPECT_EQ(source.GetMakerData()->bytes[0], 0x10);
        EXPECT_EQ(source.GetMakerData()->bytes[8], 0x18);
        EXPECT_EQ(source.GetMakerData()->bytes[9], 0x40);
        EXPECT_EQ(source.GetMakerData()->bytes[24], 0x4F);
        for (int y = 0; y < height; ++y) {
            const uint16_t* row = source.ReadRow();
            ASSERT_NE(row, nullptr) << y;
            // Sample 1 is 630 and arrives as 10080. The largest possible value, 4095 x 16 = 65520,
            // still fits the 16-bit row.
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(row[x], s[static_cast<size_t>(y) * c.width + x] * 16) << x << "," << y;
        }
        EXPECT_EQ(source.ReadRow(), nullptr);
        EXPECT_EQ(source.ReadRow(), nullptr);  // the decoder is closed
        // Running out of rows does not close the source: the first Close still succeeds, and only
        // the second finds nothing open.
        EXPECT_EQ(source.Close(), kOvkOk);
        EXPECT_EQ(source.Close(), kOvkFailed);
    }
}

TEST(OvkRawSourcePentaxTiff, NoteChecksAndShortEntries)
{
    corvane_test::TempFolder folder;
    const std::vector<int> s = Samples(12);
    struct Case {
        const char* name;
        Bytes note;
        bool opens;
    };
    Bytes notPentax = PentaxNote(false, 1, 9, 16);
    notPentax[0] = 'Q';
    Bytes cutNote = PentaxNote(false, 1, 9, 16);
    // The directory's count takes bytes 8 and 9 and the first entry bytes 10 to 21, so 20 bytes
    // end inside that entry.
    cutNote.resize(20);
    const Case cases[] = {
        {"no note", Bytes(), false},
        {"not PENTAX", notPentax, false},
        {"version 2", PentaxNote(false, 2, 9, 16), false},
        {"version in the other order", PentaxNote(true, 1, 9, 16), false},
        {"entries cut off", cutNote, false},
        {"short entries", PentaxNote(false, 1, 4, 8), true},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File("note.tif");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, GreyTiff(false, 4, 3, 16, s, c.note)));
        std::unique_ptr<OvkZStorageFile> file = OpenFile(path);
        ASSERT_NE(file, nullptr);
        OvkRawSourcePentaxTiff source;
        // The comparison yields a bool, so one check serves the notes that must open and those
        // that must be refused.
        EXPECT_EQ(source.Open(file.get(), nullptr, nullptr, nullptr, nullptr, nullptr) == kOvkOk, c.opens) << c.name;
        if (c.opens) {
            ASSERT_NE(source.GetMakerData(), nullptr);
            // Entries of 4 and 8 bytes are shorter than the 9 and 16 the result holds. They do not
            // stop the file from opening, but nothing of them is copied, not even in part.
            for (uint8_t b : source.GetMakerData()->bytes)
                EXPECT_EQ(b, 0) << c.name;
            ASSERT_NE(source.ReadRow(), nullptr);
            // The second row starts at sample 4, the width being 4. This source gives the samples
            // as stored, without the factor 16 of kind 40.
            EXPECT_EQ(source.ReadRow()[0], s[4]);
        }
    }
    // A stream that is not a file has no path to give.
    Bytes bytes = GreyTiff(false, 4, 3, 16, s, PentaxNote(false, 1, 9, 16));
    // The same kind of file with a good note, but held in memory: only the missing path can cause
    // the refusal. A null stream gets a result code of its own.
    FileStream memory(bytes);
    OvkRawSourcePentaxTiff source;
    EXPECT_EQ(source.Open(memory.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkFailed);
    EXPECT_EQ(source.Open(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kOvkRawNoStorage);
}

TEST(OvkRawPentaxMakerData, ParseChecksEveryOffsetAgainstTheNote)
{
    Bytes note = PentaxNote(true, 1, 9, 16);
    OvkRawPentaxMakerData data;
    // The last argument is the TIFF byte order mark, 0x4D4D for MM and 0x4949 for II. Any other
    // value is refused, and ReadUInt16 answers it with 0.
    EXPECT_EQ(data.Parse(note.data(), static_cast<int>(note.size()), 0x4D4D), kOvkOk);
    EXPECT_EQ(data.bytes[0], 0x10);
    EXPECT_EQ(data.Parse(note.data(), static_cast<int>(note.size()), 0x4949), kOvkFailed);  // version reads 256
    EXPECT_EQ(data.Parse(note.data(), static_cast<int>(note.size()), 0x1234), kOvkFailed);
    EXPECT_EQ(OvkRawPentaxMakerData::ReadUInt16(note.data() + 6, 0x1234), 0);
    // Entry 1's values moved past the note's end.
    Bytes bad = note;
    // Entries start at byte 10, after the eight-byte head and the two-byte count, and take 12
    // bytes each. The value offset is at byte 8 of an entry, so 0x7F in its high byte points far
    // past the note.
    for (size_t i = 10; i + 12 <= bad.size(); i += 12) {
        if (bad[i] == 0 && bad[i + 1] == 1) {
            bad[i + 8] = 0x7F;  // offset high byte (big-endian)
            break;
        }
    }
    EXPECT_EQ(data.Parse(bad.data(), static_cast<int>(bad.size()), 0x4D4D), kOvkFailed);
    // Seven bytes cannot hold even the name and the version, which need eight.
    EXPECT_EQ(data.Parse(note.data(), 7, 0x4D4D), kOvkFailed);
}

TEST(OvkRawSourcePentaxTiff, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    corvane_test::TempFolder folder;
    // Seven samples of 12 bits are 84 bits, so each row of the undamaged file is 11 bytes and ends
    // with half a byte unused.
    const Bytes good = GreyTiff(false, 7, 4, 12, Samples(28), PentaxNote(false, 1, 9, 16));
    const std::string path = folder.File("mutated.tif");
    // Every copy goes through a file of its own: a modest corpus.
    for (const Bytes& bad : corvane_test::MakeMutationCorpus(good, 20, 40)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, bad));
        std::unique_ptr<OvkZStorageFile> file = OpenFile(path);
        ASSERT_NE(file, nullptr);
        OvkRawSourcePentax40 source;
        int w = 0, h = 0;
        if (source.Open(file.get(), &w, &h, nullptr, nullptr, nullptr) != kOvkOk)
            continue;
        // Asks for one row more than the height, so the end is tried too. The limit of 64 keeps a
        // damaged, huge height from making the test run long.
        for (int y = 0; y <= h && y < 64; ++y)
            if (source.ReadRow() == nullptr)
                break;
        // Close must succeed after an early stop as well as after the last row.
        EXPECT_EQ(source.Close(), kOvkOk);
    }
}

}  // namespace ovk_raw_source_pentax_tiff_test
}  // namespace
