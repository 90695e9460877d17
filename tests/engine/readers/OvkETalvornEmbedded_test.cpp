// Embedded pictures through the maker's metadata library (the thumbnail
// turned by the file's and its own orientation, the thumbnail chosen over
// the preview, an image of another type refused through a scripted
// library), the Exif block of a turned JPEG listed back by exiftool, and the
// APP-segment walk judged by exiftool and djpeg.
#include <gtest/gtest.h>

#include "../OutputTestSupport.h"
#include "OvkESourceReader.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornEmbedded.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace ovke_talvorn_embedded_test {

// The three programs are asked for together, so one missing program skips the calling test as a
// whole; the type check below runs convert alone and is skipped without djpeg too.
bool ToolsThere()
{
    return corvane_test::HostToolAvailable("convert") && corvane_test::HostToolAvailable("exiftool") &&
           corvane_test::HostToolAvailable("djpeg");
}

OvkZRect BoundsOf(const OvkZObjRef& holder)
{
    // An empty holder leaves the rectangle as constructed, so a caller expecting a picture gets a
    // failed comparison instead of a read through an empty reference.
    OvkZRect r;
    if (!holder.IsEmpty())
        holder.GetAs<OvkEImageServer>()->GetBounds(&r);
    return r;
}

// A 64 x 48 camera JPEG of the maker with a 16 x 12 thumbnail.
void MakeFileWithThumbnail(const corvane_test::TempFolder& folder, int orientation)
{
    engine_test::MakerNoteValues v;
    v.orientation = orientation;
    // ASSERT macros return from the function they stand in, so they need a void helper, and a
    // failure here ends the helper but not the test that called it.
    ASSERT_TRUE(engine_test::WriteMakerJpeg(folder.File("p.jpg"), v, 64, 48));
    // The thumbnail is written first and put into p.jpg second; && keeps exiftool from running
    // without t.jpg. The <= form takes the tag's value from the file, and -overwrite_original
    // leaves no backup copy beside p.jpg.
    ASSERT_EQ(RunTool(folder, "convert -size 16x12 xc:green t.jpg && "
                              "exiftool -q -overwrite_original '-ThumbnailImage<=t.jpg' p.jpg"),
              0);
}

TEST(OvkETalvornEmbedded, ReadsTheThumbnailTurnedByTheFilesOrientation)
{
    if (!ToolsThere())
        GTEST_SKIP() << "ImageMagick, exiftool or djpeg is missing";
    corvane_test::TempFolder folder;
    MakeFileWithThumbnail(folder, 6);
    const std::string path = folder.File("p.jpg");
    struct Case {
        int32_t flags;
        bool found;
    };
    // The first three flag values must find the thumbnail; 0x1000 and 0 must leave the holder
    // empty.
    for (const Case& c :
         {Case{0xF1, true}, Case{0x01, true}, Case{0xF1 | 0x700, true}, Case{0x1000, false}, Case{0, false}}) {
        OvkZObjRef holder;
        OvkETalvorn_ReadEmbeddedImage(&holder, path.c_str(), c.flags);
        // ASSERT, not EXPECT, because the lines below read through the holder and must not be
        // reached with an empty one.
        ASSERT_EQ(!holder.IsEmpty(), c.found) << c.flags;
        if (!c.found)
            continue;
        // The size does two jobs: 16 x 12 tells the thumbnail from the 64 x 48 picture, and width
        // before height shows that the pixels are handed over unturned. Orientation 6, a quarter
        // turn, is passed on beside them in the settings checked next.
        EXPECT_EQ(BoundsOf(holder), OvkZRect(0, 0, 16, 12)) << c.flags;
        EXPECT_EQ(holder.GetAs<OvkEImageServer>()->GetSettings()->GetOrientation(), 6);
    }
    // The maker's JPEG reader asks the library first; the factory's preview
    // request turns it upright.
    OvkZObjRef reader(new OvkETalvornJpegReader);
    OvkZObjRef preview;
    reader.GetAs<OvkETalvornJpegReader>()->ReadPreviewFile(&preview, path.c_str(), 0xF1);
    // The reader's own preview call also gives the 16 x 12 rectangle, not 12 x 16, for this flag
    // value.
    EXPECT_EQ(BoundsOf(preview), OvkZRect(0, 0, 16, 12));
    OvkZObjRef none;
    // A path with no file behind it must leave the holder empty.
    OvkETalvorn_ReadEmbeddedImage(&none, folder.File("missing.jpg").c_str(), 0xF1);
    EXPECT_TRUE(none.IsEmpty());
}

// ---------------------------------------------------------------- a scripted library

// Property objects whose embedded image reports a chosen type; every other
// answer is a failure.
struct Scripted {
    // Static because the library's entry points are plain functions that create the objects
    // themselves: the test has no instance to hand the answers to, so it sets them here before
    // each read.
    static int32_t s_type;
    static int32_t s_offset;
    static int32_t s_size;
    // GetBytes hands out a pointer into this vector, so it must not be resized while a scripted
    // image is in use.
    static std::vector<uint8_t> s_bytes;
};
int32_t Scripted::s_type = 2;
int32_t Scripted::s_offset = 0;
int32_t Scripted::s_size = 0;
std::vector<uint8_t> Scripted::s_bytes;

// Gives the scripted objects COM-style lifetime. An object starts with one reference, which
// belongs to whoever receives it through the out pointer, and the Release that brings the count to
// zero deletes it. Objects must therefore come from new, never from the stack. The count is a
// plain integer, so one object must not be shared between threads.
template <class I> class Counted : public I {
public:
    // Refuses every interface and clears the out pointer, so code that asks for an optional
    // interface has to manage without it.
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The new count is kept in a local because m_refs no longer exists once the object has
        // deleted itself.
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Virtual so that the delete in Release, which sees a Counted, runs the derived class's
    // destructor as well.
    virtual ~Counted() { }

private:
    uint32_t m_refs = 1;
};

class ScriptedImage : public Counted<ITalEmbeddedImage> {
public:
    // Assignment binds tighter than the comma, so this stores the answer and then returns 0 for
    // success; the getters below use the same form.
    int32_t GetType(int32_t* t) override { return *t = Scripted::s_type, 0; }
    int32_t GetOffset(int32_t* o) override { return *o = Scripted::s_offset, 0; }
    int32_t GetSize(int32_t* s) override { return *s = Scripted::s_size, 0; }
    // The bytes stay the property of Scripted, which is why giving them back has nothing to free.
    int32_t GetBytes(const uint8_t** b) override { return *b = Scripted::s_bytes.data(), 0; }
    int32_t GiveBackBytes() override { return 0; }
};

class ScriptedProperty : public Counted<ITalImgProperty> {
public:
    int32_t GetFileKind(int32_t*) override { return -1; }
    // Orientation 1 means upright, so no turn plays a part in the type, offset and size cases.
    int32_t GetOrientation(int32_t* o) override { return *o = 1, 0; }
    int32_t GetImageSize(int32_t*, int32_t*) override { return -1; }
    int32_t GetRational(int32_t, double*) override { return -1; }
    int32_t GetFlag(int32_t*) override { return -1; }
    int32_t GetDistortionTable(int32_t*, int32_t, int32_t*) override { return -1; }
    int32_t GetDistortionChoice(int32_t*) override { return -1; }
    int32_t GetCameraType(char*, int32_t) override { return -1; }
    // Answers with a new image whichever one is asked for. Its first reference passes to the
    // caller, who has to release it.
    int32_t GetEmbeddedImage(int32_t, ITalEmbeddedImage** out) override
    {
        *out = new ScriptedImage;
        return 0;
    }
    int32_t GetFileMemory(ITalMemory**) override { return -1; }
};

// Adds nothing to Counted, since the file object only has to exist and be released; the property
// function below ignores it.
class ScriptedFile : public Counted<ITalUnknown> { };

// One id can stand for all four in the table because QueryInterface above does not look at it. It
// has static storage, so its address stays good for as long as the table holds it.
const TalIid kNoId = {0, 0, 0, {0}};

// Succeeds for whatever path it is given and reads nothing from it.
int32_t ScriptedOpen(ITalUnknown** out, const char*, int32_t)
{
    *out = new ScriptedFile;
    return 0;
}
int32_t ScriptedProperty5(ITalImgProperty** out, ITalUnknown*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    *out = new ScriptedProperty;
    return 0;
}

// Installs the scripted table for its own lifetime. The destructor takes it out again while api
// still exists, so a later test is not left with a pointer to a dead table, even when an ASSERT
// ends the test early.
struct ScriptedLibrary {
    OvkETalExifApi api;
    ScriptedLibrary()
    {
        api.openFile = &ScriptedOpen;
        api.getProperty = &ScriptedProperty5;
        api.tiffOperatorId = api.tagId = api.exifFileId = api.property2Id = &kNoId;
        OvkESetTalExifApi(&api);
    }
    ~ScriptedLibrary() { OvkESetTalExifApi(nullptr); }
};

TEST(OvkETalvornEmbedded, ChecksTheEmbeddedImagesTypeOffsetAndSize)
{
    if (!ToolsThere())
        GTEST_SKIP() << "ImageMagick, exiftool or djpeg is missing";
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunTool(folder, "convert -size 16x12 xc:green t.jpg"), 0);
    // The scripted bytes are those of the very file that is opened, so offset 0 with the full
    // length describes one valid JPEG, and each refused row departs from that in a single value.
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("t.jpg"), &Scripted::s_bytes));
    const int32_t length = static_cast<int32_t>(Scripted::s_bytes.size());
    const std::string path = folder.File("t.jpg");
    ScriptedLibrary library;
    struct Case {
        int32_t type, offset, size;
        bool found;
    };
    // The two large values probe the range check. With offset 0x7FFFFFFF, adding even a length of
    // 1 exceeds a signed 32-bit integer, so an end computed that way could not be compared with
    // the file size; with size 0x7FFFFFFF and offset 0 the sum still fits but lies far past the
    // end.
    const Case kCases[] = {
        {2, 0, length, true},
        {1, 0, length, false},  // not a JPEG
        {3, 0, length, false},
        {2, -1, length, false},          // negative offset
        {2, 0, -1, false},               // negative size
        {2, 1, length, false},           // runs past the end of the file
        {2, 0x7FFFFFFF, length, false},  // offset past the end
        {2, 0, 0x7FFFFFFF, false},
    };
    for (const Case& c : kCases) {
        Scripted::s_type = c.type;
        Scripted::s_offset = c.offset;
        Scripted::s_size = c.size;
        OvkZObjRef holder;
        OvkETalvorn_ReadEmbeddedImage(&holder, path.c_str(), 0x700);
        // The three values are printed because the cases have no names of their own.
        EXPECT_EQ(!holder.IsEmpty(), c.found) << c.type << " " << c.offset << " " << c.size;
    }
}

// ---------------------------------------------------------------- APP segments

// The markers of a JPEG stream up to the start of scan.
std::vector<int> MarkersOf(const Bytes& jpeg)
{
    std::vector<int> markers;
    // Starts behind the two-byte start-of-image marker, which has no length field.
    size_t at = 2;
    // A step needs four bytes, two of marker and two of length; the walk also ends where no 0xFF
    // stands, so a broken segment chain gives a short list.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int m = jpeg[at + 1];
        markers.push_back(m);
        // Entropy-coded data follows the scan header, where the length-to-length walk no longer
        // applies.
        if (m == 0xDA)
            break;
        // The big-endian length counts its own two bytes but not the marker's, hence the extra 2:
        // an APP0 of length 16 moves the position by 18.
        at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    }
    return markers;
}

Bytes Segment(int marker, const std::string& payload)
{
    // The length field includes itself: the payload "second" has 6 bytes and gets 00 08. A payload
    // may have at most 65533 bytes, as both length bytes are cut to eight bits.
    Bytes s = {0xFF, static_cast<uint8_t>(marker), static_cast<uint8_t>((payload.size() + 2) >> 8),
               static_cast<uint8_t>(payload.size() + 2)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

TEST(OvkETalvornEmbedded, ReplacesTheAppSegments)
{
    if (!ToolsThere())
        GTEST_SKIP() << "ImageMagick, exiftool or djpeg is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(32, 16), 32, 16));
    ASSERT_EQ(RunTool(folder, "cjpeg -outfile base.jpg in.ppm"), 0);  // SOI, APP0, tables...
    Bytes base;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("base.jpg"), &base));
    // Start-of-image and the APP0 marker take four bytes, and the length at offset 4 covers the
    // rest of the segment: with length 16 the next segment begins at 20. The two checks below
    // confirm that APP0 really comes first.
    const size_t afterApp0 = 4 + (base[4] << 8 | base[5]);
    ASSERT_EQ(base[2], 0xFF);
    ASSERT_EQ(base[3], 0xE0);

    // The new block: an Exif TIFF block with Make.
    OvkZTiffExif exif;
    // The directory has to be there before SetMake can put a value into index 0.
    ASSERT_EQ(exif.InsertIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    ASSERT_EQ(exif.SetMake("REPLACED", 0), kOvkOk);
    ASSERT_EQ(exif.SetTiffStream(1), kOvkOk);
    OvkZTypedBuffer<uint8_t> block;
    ASSERT_EQ(exif.WriteToMemory(&block), kOvkOk);
    OvkZJpegAppSegments segments;
    ASSERT_EQ(segments.SetExifData(block.GetData(), block.GetCount()), kOvkOk);

    // The explicit count of 6 keeps the two zero bytes; a string built from the bare literal would
    // end after "Exif".
    const Bytes oldApp1 = Segment(0xE1, std::string("Exif\0\0", 6) + "old");
    struct Case {
        const char* what;
        std::vector<Bytes> inserted;  // after APP0
        std::vector<int> expected;    // markers up to SOS (APP0 first)
    };
    // In the second row the new block takes the place of the first APP1 and the other one stays,
    // so 0xE1 is still listed twice. In the third, 0xE3, 0xEC and 0xEE vanish and the new APP1
    // stands ahead of the kept 0xED.
    const Case kCases[] = {
        {"no APP1", {}, {0xE0, 0xE1}},
        {"two APP1", {oldApp1, Segment(0xE1, "second")}, {0xE0, 0xE1, 0xE1}},
        {"APP13 kept, APP3 and APP12 dropped",
         {Segment(0xE3, "three"), Segment(0xED, "Photoshop 3.0"), Segment(0xEC, "twelve"), Segment(0xEE, "Adobe")},
         {0xE0, 0xE1, 0xED}},
    };
    for (const Case& c : kCases) {
        // Rebuilds the file as start-of-image and APP0, then the case's segments, then the
        // untouched rest, so the cases differ in nothing but what follows APP0.
        Bytes source(base.begin(), base.begin() + static_cast<long>(afterApp0));
        for (const Bytes& s : c.inserted)
            source.insert(source.end(), s.begin(), s.end());
        source.insert(source.end(), base.begin() + static_cast<long>(afterApp0), base.end());
        OvkZStorageMemBrowse in(source.data(), static_cast<int>(source.size()));
        OvkZStorageMemoryWrite out;
        ASSERT_EQ(OvkETalvorn_ReplaceAppSegments(&in, &out, &segments), kOvkOk) << c.what;
        const Bytes result(out.GetData(), out.GetData() + out.GetLength());
        std::vector<int> markers = MarkersOf(result);
        // Only the APP markers matter here; the tables follow unchanged.
        std::vector<int> apps;
        for (int m : markers)
            if (m >= 0xE0 && m <= 0xEF)
                apps.push_back(m);
        EXPECT_EQ(apps, c.expected) << c.what;
        // Byte 1 of a segment is its marker code, so this picks the row with two APP1 segments.
        if (c.inserted.size() == 2 && c.inserted[1][1] == 0xE1) {
            // The second APP1 is copied as it was.
            const std::string text(result.begin(), result.end());
            EXPECT_NE(text.find("second"), std::string::npos);
            EXPECT_EQ(text.find("old"), std::string::npos);
        }
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("out.jpg"), result));
        std::string listing;
        ASSERT_EQ(corvane_test::RunHostCommand(
                      "exiftool -S -Make '" + corvane_test::UnixPath(folder.File("out.jpg")) + "'", &listing),
                  0);
        EXPECT_EQ(engine_test::ExifValue(listing, "Make"), "REPLACED") << c.what;
        // Both files are decoded and their pixels compared byte for byte, which shows that tables
        // and scan data came through the rewrite intact.
        ASSERT_EQ(
            RunTool(folder, "djpeg -pnm out.jpg > out.ppm && djpeg -pnm base.jpg > base.ppm && cmp out.ppm base.ppm"),
            0)
            << c.what;
    }
}

TEST(OvkETalvornEmbedded, BuildsTheExifOfATurnedFile)
{
    if (!ToolsThere())
        GTEST_SKIP() << "ImageMagick, exiftool or djpeg is missing";
    // Run with and without a thumbnail in the source, because the built block must hold a
    // decodable one either way.
    for (bool withThumbnail : {false, true}) {
        corvane_test::TempFolder folder;
        if (withThumbnail) {
            MakeFileWithThumbnail(folder, 1);
        } else {
            engine_test::MakerNoteValues v;
            ASSERT_TRUE(engine_test::WriteMakerJpeg(folder.File("p.jpg"), v, 64, 48));
        }
        const std::string path = folder.File("p.jpg");
        OvkZJpegAppSegments segments;
        // 9 is neither answer, so a flag that the call leaves unwritten fails the checks for 1
        // here and for 0 further down.
        uint8_t built = 9, exifJpeg = 9;
        // The size passed is that of the picture after the quarter turn: 64 x 48 becomes 48 x 64.
        OvkETalvorn_BuildRotatedExif(path.c_str(), 48, 64, 90, &segments, &built, &exifJpeg);
        ASSERT_EQ(exifJpeg, 1);
        ASSERT_EQ(built, 1) << withThumbnail;
        // The scan data is still the unturned source; only its Exif block is exchanged, so the
        // sizes read back below come from the block and not from the pixels.
        Bytes source;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &source));
        OvkZStorageMemBrowse in(source.data(), static_cast<int>(source.size()));
        OvkZStorageMemoryWrite out;
        ASSERT_EQ(OvkETalvorn_ReplaceAppSegments(&in, &out, &segments), kOvkOk);
        ASSERT_TRUE(
            corvane_test::WriteWholeFile(folder.File("out.jpg"), out.GetData(), static_cast<size_t>(out.GetLength())));
        std::string listing;
        // -n prints the orientation as a number, and djpeg fails the chain if the extracted
        // thumbnail is not a whole JPEG.
        ASSERT_EQ(RunTool(folder, "exiftool -S -n -ExifImageWidth -ExifImageHeight -Orientation out.jpg > list.txt && "
                                  "exiftool -b -ThumbnailImage out.jpg > thumb.jpg && djpeg thumb.jpg > /dev/null"),
                  0)
            << withThumbnail;
        listing = engine_test::ReadText(folder.File("list.txt"));
        EXPECT_EQ(engine_test::ExifValue(listing, "ExifImageWidth"), "48") << listing;
        EXPECT_EQ(engine_test::ExifValue(listing, "ExifImageHeight"), "64") << listing;
        // The orientation says how the turned pixels stand: as they are.
        // The file's own thumbnail is turned with them, as a thumbnail made
        // from the turned picture is: taller than wide.
        EXPECT_EQ(engine_test::ExifValue(listing, "Orientation"), "1") << listing;
        int tw = 0, th = 0;
        ASSERT_EQ(RunTool(folder, "identify -format '%w %h' thumb.jpg > size.txt"), 0);
        // Both numbers must be read; otherwise the zeros above would be compared.
        ASSERT_EQ(sscanf(engine_test::ReadText(folder.File("size.txt")).c_str(), "%d %d", &tw, &th), 2);
        // The 16 x 12 thumbnail turned by 90 degrees becomes 12 x 16.
        EXPECT_LT(tw, th) << withThumbnail;
    }
    // Not an Exif JPEG: nothing built.
    corvane_test::TempFolder folder;
    TiffPlan p;
    p.pixels = Bytes(20, 1);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.tif"), BuildTiff(p)));
    OvkZJpegAppSegments segments;
    uint8_t built = 9, exifJpeg = 9;
    // A TIFF must set both flags to 0, replacing the 9s.
    OvkETalvorn_BuildRotatedExif(folder.File("a.tif").c_str(), 4, 5, 90, &segments, &built, &exifJpeg);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(exifJpeg, 0);
}

}  // namespace ovke_talvorn_embedded_test
}  // namespace
